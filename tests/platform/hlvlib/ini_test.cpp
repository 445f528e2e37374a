/*
 * Runs the pHlvInif calls of the library against real files in a scratch folder that is made
 * afresh for each test. The usual path is to open a handle for writing, set a current section, put
 * entries and let the handle's scope end; closing saves, so the bytes on disk are compared after
 * the inner block. Reading goes through a handle opened with 0. The current section is state
 * inside the handle: entry calls that take no section name work on the one last set or walked to.
 * Expected files are spelled out byte for byte, so order, blanks and CR LF count.
 */
#include "cpu_time.h"
#include "platform/hlvlib/hlvlib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Closing a writing handle saves it, so the point where an IniPtr dies decides when the file
// changes. unique_ptr does not call the deleter for null, so a failed open closes nothing.
struct IniCloser {
    void operator()(Inif* ini) const { vHlvInifClose(ini); }
};
using IniPtr = std::unique_ptr<Inif, IniCloser>;

// With forWriting 1 a missing file is created and the handle can read as well; with 0 a missing
// file gives a null pointer.
IniPtr openIni(const fs::path& p, int forWriting) { return IniPtr(pHlvInifOpen(p.c_str(), forWriting)); }

// Binary mode keeps CR LF as it is on disk. A file that cannot be opened reads as an empty string,
// so an empty result alone does not prove that the file exists.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole contents. The stream is closed on return, so a handle opened next sees the
// full text.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class IniTest : public ::testing::Test {
protected:
    // Process id and test name keep parallel runs apart; remove_all clears what a run that never
    // reached TearDown may have left under the same name.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) / ("hlvini_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "settings.ini";
    }
    // Runs after the handles local to the test body are closed, so no late save meets a missing
    // folder.
    void TearDown() override { fs::remove_all(dir); }

    // The odd default tells a missing key from a key with an empty value, which gives "".
    std::string entry(Inif* ini, const char* key, const char* def = "<none>") {
        char buf[256];
        boHlvInifGetEntry(ini, key, def, buf, sizeof buf);
        return buf;
    }
    // Walking the sections moves the handle's current section, so a caller must set its section
    // again before it touches entries.
    std::vector<std::string> sectionNames(Inif* ini) {
        std::vector<std::string> names;
        char buf[128];
        for (int ok = boHlvInifGetFirstSection(ini); ok; ok = boHlvInifGetNextSection(ini)) {
            vHlvInifGetSectionName(ini, buf, sizeof buf);
            names.push_back(buf);
        }
        return names;
    }
    // Lists the current section in stored order. Key and value are joined untrimmed, so blanks
    // kept in a value show up in the comparison.
    std::vector<std::string> entries(Inif* ini) {
        std::vector<std::string> out;
        char k[128], v[256];
        for (int ok = boHlvInifGetFirstEntry(ini, k, sizeof k, v, sizeof v); ok;
             ok = boHlvInifGetNextEntry(ini, k, sizeof k, v, sizeof v))
            out.push_back(std::string(k) + "=" + v);
        return out;
    }
    // The order of a directory listing is unspecified; the tests compare it only where a single
    // name is expected.
    std::vector<std::string> dirListing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    fs::path path;
};

// Golden bytes of a written file, then the same contents read back in order.
TEST_F(IniTest, WriteThenReadKeepsOrderQuotesAndRawBytes) {
    // The quotes and the trailing blank belong to the value and must come back unchanged.
    const char* quoted = "\"Name with blanks\" \"Second\" ";
    // Bytes above 0x7F that are not valid UTF-8, so a conversion on the way in or out would show.
    const char* eightBit = "\xC6\xD8\xC5 \xE6\xF8\xE5 C:\\Data\\file.kfi";
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(ini);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Zeta_CNVProfile"));
        // An empty value still gets its line, "Xref_file=".
        vHlvInifPutEntry(ini.get(), "Xref_file", "");
        vHlvInifPutInt(ini.get(), "FormatId", 18);
        vHlvInifPutEntry(ini.get(), "LineAttrs", quoted);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Alpha"));
        vHlvInifPutEntry(ini.get(), "Path", eightBit);
        vHlvInifPutDouble(ini.get(), "Tolerance", 0.1);
        vHlvInifPutInt(ini.get(), "Negative", -42);
        // Names its own section: AttrMode goes to the end of the first section while Alpha stays
        // current, as the next put shows.
        vHlvInifPutStr(ini.get(), "Zeta_CNVProfile", "AttrMode", "3");
        // A key put again takes the new value at its old place, ahead of Tolerance, and adds no
        // second line.
        vHlvInifPutEntry(ini.get(), "Path", "changed in place");
    }
    EXPECT_EQ(readBytes(path), std::string("[Zeta_CNVProfile]\r\n"
                                           "Xref_file=\r\n"
                                           "FormatId=18\r\n"
                                           "LineAttrs=\"Name with blanks\" \"Second\" \r\n"
                                           "AttrMode=3\r\n"
                                           "[Alpha]\r\n"
                                           "Path=changed in place\r\n"
                                           "Tolerance=0.1\r\n"
                                           "Negative=-42\r\n"));

    {
        // A second writing session loads what the first one saved and changes one value; the rest
        // must survive the rewrite.
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Alpha"));
        vHlvInifPutEntry(ini.get(), "Path", eightBit);
    }
    IniPtr ini = openIni(path, 0);
    ASSERT_TRUE(ini);
    EXPECT_EQ(sectionNames(ini.get()), (std::vector<std::string>{"Zeta_CNVProfile", "Alpha"}));
    // Needed because sectionNames has moved the current section.
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Zeta_CNVProfile"));
    EXPECT_EQ(entries(ini.get()), (std::vector<std::string>{"Xref_file=", "FormatId=18",
                                                            std::string("LineAttrs=") + quoted, "AttrMode=3"}));
    EXPECT_EQ(iHlvInifGetInt(ini.get(), "FormatId", 1), 18);
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Alpha"));
    EXPECT_EQ(entry(ini.get(), "Path"), eightBit);
    // Compared exactly: the text 0.1 must parse to the very double that was put.
    EXPECT_EQ(dHlvInifGetDouble(ini.get(), "Tolerance", 9.0), 0.1);
    EXPECT_EQ(iHlvInifGetInt(ini.get(), "Negative", 0), -42);
}

TEST_F(IniTest, ReadsEveryLineEnding) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        std::string e(eol);
        // The doubled line end makes a blank line, which must not become an entry, and the last
        // line has no line end at all, yet c=3 must be read.
        writeBytes(path, "[One]" + e + "a=1" + e + e + "b=x y" + e + "[Two]" + e + "c=3");
        IniPtr ini = openIni(path, 0);
        ASSERT_TRUE(ini);
        EXPECT_EQ(sectionNames(ini.get()), (std::vector<std::string>{"One", "Two"}));
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "One"));
        EXPECT_EQ(entries(ini.get()), (std::vector<std::string>{"a=1", "b=x y"}));
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Two"));
        EXPECT_EQ(entry(ini.get(), "c"), "3");
    }
}

// Section and key names fold Windows-1252 capitals (Æ/æ, Å/å) as well as ASCII ones.
TEST_F(IniTest, NamesCompareCaseInsensitively) {
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Profil_\xC6\xC5"));
        vHlvInifPutEntry(ini.get(), "UseFilter", "1");
        // The same name in other case finds the existing section, so the put below replaces
        // UseFilter instead of adding a second entry.
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "PROFIL_\xE6\xE5"));
        vHlvInifPutEntry(ini.get(), "usefilter", "0");
    }
    // The spelling used first stays in the file, for the section and for the key.
    EXPECT_EQ(readBytes(path), "[Profil_\xC6\xC5]\r\nUseFilter=0\r\n");
    IniPtr ini = openIni(path, 0);
    EXPECT_TRUE(boHlvInifSetSection(ini.get(), "profil_\xE6\xC5"));
    EXPECT_EQ(entry(ini.get(), "USEFILTER"), "0");
    char buf[64];
    // Access by section name folds in the same way as boHlvInifSetSection.
    EXPECT_TRUE(boHlvInifGetStr(ini.get(), "pRoFiL_\xC6\xE5", "UseFilter", "", buf, sizeof buf));
    // Folding is byte-wise: a different letter is a different name.
    EXPECT_FALSE(boHlvInifSetSection(ini.get(), "Profil_\xC6\xC4"));
}

TEST_F(IniTest, ClearedAndNewEmptySectionsAreDroppedOnSave) {
    // [Empty] has no entries from the start, to set it apart from sections that are emptied or
    // created through the handle.
    writeBytes(path, "[Keep]\r\nk=1\r\n[Old_CNVProfile]\r\nFormatId=3\r\n[Empty]\r\n[Other]\r\nx=2\r\n");
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Old_CNVProfile"));
        vHlvInifClearSection(ini.get());
        // Clearing shows at once in the handle, while the file changes when the handle closes.
        EXPECT_EQ(entries(ini.get()), std::vector<std::string>{});
        // Setting an unknown section on a writing handle creates it in memory; with no entry put
        // into it, it never reaches the file.
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "NeverFilled"));
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Other"));
        vHlvInifClearSection(ini.get());
        vHlvInifPutEntry(ini.get(), "y", "3"); // refilled after clearing: kept
    }
    // [Empty] survives because it was already empty when read; Old_CNVProfile and NeverFilled are
    // gone.
    EXPECT_EQ(readBytes(path), "[Keep]\r\nk=1\r\n[Empty]\r\n[Other]\r\ny=3\r\n");

    {
        IniPtr ini = openIni(path, 1);
        // Removes the sections and with them the current one, so calls that rely on it find
        // nothing until a section is set again.
        vHlvInifClearAll(ini.get());
        EXPECT_EQ(sectionNames(ini.get()), std::vector<std::string>{});
        EXPECT_EQ(entry(ini.get(), "k", "def"), "def"); // no current section
        vHlvInifPutEntry(ini.get(), "k", "lost");        // nowhere to go
        // Works without a current section, since it names and creates its own.
        vHlvInifPutStr(ini.get(), "Fresh", "a", "b");
    }
    EXPECT_EQ(readBytes(path), "[Fresh]\r\na=b\r\n");
}

// Saving replaces the file by rename: a reader holding the old file sees it whole, and
// no temporary file stays behind, neither after success nor after a failed save.
TEST_F(IniTest, SaveReplacesTheFileInOnePiece) {
    writeBytes(path, "[S]\r\nold=1\r\n");
    // Opened before the save and read after it: this stream stays on the old file, and writing in
    // place would change what it reads.
    std::ifstream oldReader(path, std::ios::binary);
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "S"));
        vHlvInifClearSection(ini.get());
        vHlvInifPutEntry(ini.get(), "new", "2");
    }
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oldReader), {}), "[S]\r\nold=1\r\n");
    EXPECT_EQ(readBytes(path), "[S]\r\nnew=2\r\n");
    EXPECT_EQ(dirListing(), std::vector<std::string>{"settings.ini"});

    // The target turns into a folder while the handle is open: rename fails, the folder
    // stays as it is and the temporary file is removed.
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(ini);
        // Leaves an unsaved change in the handle, so that closing has to try the rename onto what
        // is by then a folder.
        vHlvInifPutStr(ini.get(), "S", "more", "3");
        fs::remove(path);
        fs::create_directory(path);
    }
    EXPECT_TRUE(fs::is_directory(path));
    // A temporary file left by the failed save would be a second name here.
    EXPECT_EQ(dirListing(), std::vector<std::string>{"settings.ini"});
}

// Storing what the file already says writes nothing: the file is the same file after
// (its inode), while a real change replaces it.
TEST_F(IniTest, SaveLeavesAFileThatHoldsTheTextAlone) {
    writeBytes(path, "[S]\r\nk=1\r\n");
    // Gives 0 when the file cannot be examined. The path is looked up anew on each call, so a
    // replaced file shows its new number.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    {
        IniPtr ini = openIni(path, 1);
        vHlvInifPutStr(ini.get(), "S", "k", "1");
        // Success means that the file holds the text, not that something was written: 1 is
        // returned although the inode stays.
        EXPECT_EQ(boHlvInifSave(ini.get()), 1);
        EXPECT_EQ(inode(), before);
        // Cleared and filled again with the same entry: still the same text.
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "S"));
        vHlvInifClearSection(ini.get());
        vHlvInifPutEntry(ini.get(), "k", "1");
    }
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(readBytes(path), "[S]\r\nk=1\r\n");
    {
        IniPtr ini = openIni(path, 1);
        vHlvInifPutStr(ini.get(), "S", "k", "2");
    }
    // The new file is written beside the old one before the rename, so both exist for a moment and
    // cannot share an inode number.
    EXPECT_NE(inode(), before);
    EXPECT_EQ(readBytes(path), "[S]\r\nk=2\r\n");
    EXPECT_EQ(dirListing(), std::vector<std::string>{"settings.ini"});
}

// A caller that must know whether its settings reached the disk saves before closing.
TEST_F(IniTest, SaveTellsWhetherTheFileWasWritten) {
    // A null handle counts as a failed save.
    EXPECT_EQ(boHlvInifSave(nullptr), 0);
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(ini);
        EXPECT_EQ(boHlvInifSave(ini.get()), 1) << "nothing to save";
        vHlvInifPutStr(ini.get(), "S", "k", "1");
        EXPECT_EQ(boHlvInifSave(ini.get()), 1);
        // Read while the handle is still open: an explicit save does not wait for the close.
        EXPECT_EQ(readBytes(path), "[S]\r\nk=1\r\n");
        // The target turns into a folder: the save fails and says so.
        vHlvInifPutStr(ini.get(), "S", "k", "2");
        fs::remove(path);
        fs::create_directory(path);
        EXPECT_EQ(boHlvInifSave(ini.get()), 0);
    }
    // The handle was closed with its change still unsaved; the folder must outlast that as well as
    // the failed save.
    EXPECT_TRUE(fs::is_directory(path));
    // The folder is empty, so remove takes it away and frees the path for a file.
    fs::remove(path);
    writeBytes(path, "[A]\nk=1\n");
    IniPtr reading = openIni(path, 0);
    vHlvInifPutEntry(reading.get(), "k", "2");
    EXPECT_EQ(boHlvInifSave(reading.get()), 1) << "a reading handle has nothing to save";
    // The bare LF is a second sign that nothing was written, as a save would have turned it into
    // CR LF.
    EXPECT_EQ(readBytes(path), "[A]\nk=1\n");
}

TEST_F(IniTest, OpeningRules) {
    EXPECT_FALSE(openIni(path, 0)) << "reading a missing file";
    // Opening for writing creates the file but not the folder it is to lie in.
    EXPECT_FALSE(openIni(dir / "no_such_folder" / "x.ini", 1));
    EXPECT_FALSE(pHlvInifOpen(nullptr, 0));
    {
        IniPtr ini = openIni(path, 1);
        ASSERT_TRUE(ini);
        EXPECT_TRUE(fs::exists(path)) << "opening for writing creates the file";
    }
    EXPECT_EQ(readBytes(path), "");

    // A reading handle never writes, and does not create sections.
    writeBytes(path, "[A]\nk=1\n");
    {
        IniPtr ini = openIni(path, 0);
        // After this refusal the lookup of k gives the default, although [A] holds that key: there
        // is no fallback to another section.
        EXPECT_FALSE(boHlvInifSetSection(ini.get(), "Missing"));
        EXPECT_EQ(entry(ini.get(), "k", "def"), "def");
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "A"));
        // Neither the put nor the clear below may reach the file, and closing must not save them.
        vHlvInifPutEntry(ini.get(), "k", "2");
        vHlvInifClearAll(ini.get());
    }
    EXPECT_EQ(readBytes(path), "[A]\nk=1\n");
    // Closing null is allowed and does nothing.
    vHlvInifClose(nullptr);
}

TEST_F(IniTest, NumbersAndDefaults) {
    writeBytes(path, "[N]\nplain=12\nblank= -7\nplus=+5\ntail=12abc\nword=abc\nbig=99999999999\n"
                     "empty=\nd1=1.5\nd2=-2e3\nd3=nan\nd4=.25\n");
    IniPtr ini = openIni(path, 0);
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "N"));
    // The fallback 99 is no value in the file, so 99 means that the default was used. Reading
    // stops at the first character that is not part of the number: 12abc gives 12, while abc and
    // an empty value have no digits and give 99. 99999999999 is held at the largest int,
    // 2147483647.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"plain", 12}, {"blank", -7}, {"plus", 5},  {"tail", 12},
                {"word", 99},  {"big", 2147483647}, {"empty", 99}, {"missing", 99}};
    for (const auto& c : ints) EXPECT_EQ(iHlvInifGetInt(ini.get(), c.key, 99), c.expected) << c.key;
    // The fallback is 7.0 here. The text nan is refused like a word, while exponents (-2e3 is
    // -2000) and a missing leading zero (.25) are read.
    struct DblCase {
        const char* key;
        double expected;
    } dbls[] = {{"d1", 1.5}, {"d2", -2000.0}, {"d3", 7.0}, {"d4", 0.25}, {"word", 7.0}, {"missing", 7.0}};
    for (const auto& c : dbls) EXPECT_EQ(dHlvInifGetDouble(ini.get(), c.key, 7.0), c.expected) << c.key;

    // Closes the reading handle before the same file is opened for writing.
    ini.reset();
    // Values that need care in text: 5e-324 is the smallest positive double, and 2/3 needs up to
    // 17 digits. They are compared exactly below, so rounding to fewer digits would fail.
    const double values[] = {0.1, 1e300, -123456.789, 5e-324, 2.0 / 3.0};
    const char *const kKeys[] = {"v0", "v1", "v2", "v3", "v4"};
    {
        IniPtr w = openIni(path, 1);
        ASSERT_TRUE(boHlvInifSetSection(w.get(), "N"));
        for (int i = 0; i < 5; ++i) vHlvInifPutDouble(w.get(), kKeys[i], values[i]);
    }
    IniPtr r = openIni(path, 0);
    ASSERT_TRUE(boHlvInifSetSection(r.get(), "N"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dHlvInifGetDouble(r.get(), kKeys[i], 0.0), values[i]);
}

TEST_F(IniTest, BuffersAreBoundedAndTerminated) {
    writeBytes(path, "[Section]\nkey=abcdef\n");
    IniPtr ini = openIni(path, 0);
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "Section"));
    char buf[8];
    // Four bytes hold three characters and the terminator, so abcdef comes back as abc. The result
    // is still true: it tells that the key exists, not that the value fitted.
    EXPECT_TRUE(boHlvInifGetEntry(ini.get(), "key", "", buf, 4));
    EXPECT_STREQ(buf, "abc");
    std::memcpy(buf, "XXXXXXX", 8);
    // With size 0 not even a terminator may be written; the X pattern must stay whole.
    EXPECT_TRUE(boHlvInifGetEntry(ini.get(), "key", "", buf, 0));
    EXPECT_STREQ(buf, "XXXXXXX");
    // A default is cut like a stored value, to seven characters in eight bytes, and the false
    // result tells that the key was missing.
    EXPECT_FALSE(boHlvInifGetEntry(ini.get(), "nokey", "defaultlong", buf, sizeof buf));
    EXPECT_STREQ(buf, "default");
    vHlvInifGetSectionName(ini.get(), buf, 5);
    EXPECT_STREQ(buf, "Sect");
    // Key and value have separate limits, here two characters each. The entry counts as found, and
    // being the only one it has no successor.
    char k[3], v[3];
    EXPECT_TRUE(boHlvInifGetFirstEntry(ini.get(), k, sizeof k, v, sizeof v));
    EXPECT_STREQ(k, "ke");
    EXPECT_STREQ(v, "ab");
    EXPECT_FALSE(boHlvInifGetNextEntry(ini.get(), k, sizeof k, v, sizeof v));
}

// Nothing a caller passes can inject a line or a section into the file.
TEST_F(IniTest, RefusesNamesAndValuesThatWouldBreakLines) {
    {
        IniPtr ini = openIni(path, 1);
        // A closing bracket would end the header early, and a line break would split it in two.
        EXPECT_FALSE(boHlvInifSetSection(ini.get(), "Bad]Name"));
        EXPECT_FALSE(boHlvInifSetSection(ini.get(), "Bad\r\nName"));
        EXPECT_FALSE(boHlvInifSetSection(ini.get(), ""));
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "S"));
        // This would read back as key a with value b, and the next key as a section header; such
        // keys and the empty one are dropped.
        vHlvInifPutEntry(ini.get(), "a=b", "1");
        vHlvInifPutEntry(ini.get(), "[X]", "1");
        vHlvInifPutEntry(ini.get(), "", "1");
        // Each CR and each LF becomes one blank, hence two blanks before [Injected] and one after
        // it.
        vHlvInifPutEntry(ini.get(), "k", "line1\r\n[Injected]\nx=1");
        // A value may hold equals signs, since a line is split at the first one.
        vHlvInifPutEntry(ini.get(), "q", "a=b=c");
        // A null value is stored as an empty one, giving the line n=.
        vHlvInifPutEntry(ini.get(), "n", nullptr);
    }
    EXPECT_EQ(readBytes(path), "[S]\r\nk=line1  [Injected] x=1\r\nq=a=b=c\r\nn=\r\n");
    IniPtr ini = openIni(path, 0);
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "S"));
    EXPECT_EQ(entry(ini.get(), "q"), "a=b=c");
}

// Lines a hand-edited file may hold survive a rewrite; a section named twice is one.
TEST_F(IniTest, KeepsForeignLinesAndJoinsRepeatedSections) {
    writeBytes(path, "; header comment\n[A]\n; note\n key = value \n[B]\nb=1\n[a]\nsecond=2\n");
    {
        IniPtr ini = openIni(path, 1);
        // [a] counts as [A] again, so it adds no third name.
        EXPECT_EQ(sectionNames(ini.get()), (std::vector<std::string>{"A", "B"}));
        ASSERT_TRUE(boHlvInifSetSection(ini.get(), "A"));
        // Blanks around the key go, those of the value stay: " key = value " becomes key and "
        // value ". The comment line is no entry.
        EXPECT_EQ(entries(ini.get()), (std::vector<std::string>{"key= value ", "second=2"}));
        vHlvInifPutEntry(ini.get(), "added", "3");
    }
    // Comments keep their places, second=2 has moved up into the first [A] ahead of the new key,
    // and the line ends are now CR LF.
    EXPECT_EQ(readBytes(path), "; header comment\r\n[A]\r\n; note\r\nkey= value \r\nsecond=2\r\nadded=3\r\n"
                               "[B]\r\nb=1\r\n");
}

TEST_F(IniTest, NamedSectionAccessLeavesTheCurrentSection) {
    writeBytes(path, "[A]\nk=a\n[B]\nk=b\n");
    IniPtr ini = openIni(path, 1);
    ASSERT_TRUE(boHlvInifSetSection(ini.get(), "A"));
    char buf[16];
    EXPECT_TRUE(boHlvInifGetStr(ini.get(), "B", "k", "", buf, sizeof buf));
    EXPECT_STREQ(buf, "b");
    // Reading from an unknown section gives the default; the put below creates that section.
    EXPECT_FALSE(boHlvInifGetStr(ini.get(), "C", "k", "none", buf, sizeof buf));
    EXPECT_STREQ(buf, "none");
    vHlvInifPutStr(ini.get(), "C", "k", "c");
    EXPECT_EQ(entry(ini.get(), "k"), "a");
    vHlvInifGetSectionName(ini.get(), buf, sizeof buf);
    EXPECT_STREQ(buf, "A");
    // The walk goes on from the current section A, not from B or C, which were only reached by
    // name.
    EXPECT_TRUE(boHlvInifGetNextSection(ini.get()));
    vHlvInifGetSectionName(ini.get(), buf, sizeof buf);
    EXPECT_STREQ(buf, "B");
}

} // namespace

// A file of very many sections opens, and a section of very many keys is written and
// read, in time proportional to its size (each new name was compared with every one
// before it: minutes for a megabyte); a name found again, in any case, still joins the
// first section of that name, and a key written again keeps its place.
TEST_F(IniTest, ManySectionsAndKeysInLinearTime) {
    std::string text;
    for (int i = 0; i < 150000; ++i) text += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    // Repeats the name of an early section in other case after all the others, so the lookup has
    // to join it to [s7].
    text += "[S7]\r\nx=late\r\n";
    const fs::path p = dir / "many.ini";
    writeBytes(p, text);
    // Taken after the input is written, so building the text does not count.
    const double start = testing_time::cpuSeconds();
    IniPtr ini = openIni(p, 0);
    ASSERT_TRUE(ini);
    char buf[32];
    EXPECT_EQ(boHlvInifGetStr(ini.get(), "s149999", "k", "", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "149999");
    EXPECT_EQ(boHlvInifGetStr(ini.get(), "s7", "x", "", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "late");
    const fs::path keys = dir / "keys.ini";
    {
        IniPtr w = openIni(keys, 1);
        ASSERT_TRUE(boHlvInifSetSection(w.get(), "K"));
        // 150000 distinct keys; comparing each with all before it would take about 11 billion
        // comparisons.
        for (int i = 0; i < 150000; ++i) vHlvInifPutEntry(w.get(), ("k" + std::to_string(i)).c_str(), "1");
        // Matches k0, the very first key, and must replace its value where it stands.
        vHlvInifPutEntry(w.get(), "K0", "again");
    }
    IniPtr r = openIni(keys, 0);
    ASSERT_TRUE(boHlvInifSetSection(r.get(), "k"));
    EXPECT_EQ(boHlvInifGetEntry(r.get(), "k149999", "", buf, sizeof buf), 1);
    char key[16];
    ASSERT_EQ(boHlvInifGetFirstEntry(r.get(), key, sizeof key, buf, sizeof buf), 1);
    // The first entry keeps its place and its first spelling; only the value is new.
    EXPECT_STREQ(key, "k0");
    EXPECT_STREQ(buf, "again");
    const double seconds = testing_time::cpuSeconds() - start;
    // One limit for the whole run from opening the first file to the last read, wide enough for
    // slow machines.
    EXPECT_LT(seconds, 20);
}
