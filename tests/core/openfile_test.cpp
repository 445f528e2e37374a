// The file a context has open: it stays with the format that opened it, a second open
// finishes it, and the road opens only paths that fit and inputs that can be read.
#include "fake_format.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <map>

#include "testfiles.h"

using fake::FakeFormatTest;
using fake::rec;

namespace {

using Events = std::vector<std::string>;
namespace fs = std::filesystem;

int pointAttrs(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "1001");
    return 1;
}

PoPoints *onePoint() {
    PoPoints *points = PoPointsCreate(0);
    PoPointsCreatePoint(points, 1, 597000.5, 6643000.25, 12.5, "", "");
    return points;
}

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Choosing another format (by id, or through a profile of another format) while a file
// is open: the file is written and closed by the format that opened it.
TEST_F(FakeFormatTest, AnOpenFileStaysWithTheFormatThatOpenedIt) {
    fake::writeFile(personal + "/cnvprofiles.ini", "[kof_CNVProfile]\r\nFormatId=19\r\n");
    PoPoints *points = onePoint();
    const std::string file = path("out.hlv");
    struct Case {
        const char *how;
        std::function<void(ConverterContext *)> choose;
    };
    const Case cases[] = {
        {"by id", [](ConverterContext *c) { EXPECT_TRUE(boCnvChooseFormatByID(c, 19)); }},
        {"by profile", [](ConverterContext *c) { EXPECT_TRUE(boCnvSetProfile(c, "kof")); }},
        {"an unknown id", [](ConverterContext *c) { EXPECT_FALSE(boCnvChooseFormatByID(c, 99)); }},
    };
    for (const Case &c : cases) {
        rec = fake::Recorder{};
        ConverterContext *ctx = newContext(1);
        vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
        ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
        c.choose(ctx);
        EXPECT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr)) << c.how;
        EXPECT_EQ(boCnvFileClose(ctx), 1) << c.how;
        EXPECT_EQ(rec.events, (Events{"open " + file + "  0", "write points", "point 1 S_FCODE=1001", "close"}))
            << c.how;
        EXPECT_TRUE(rec.errors.empty()) << c.how;
        // The next file goes to the format chosen meanwhile.
        EXPECT_NE(iCnvGetCurrentFormatID(ctx), 18) << c.how;
        pCnvFree(ctx);
    }
    vPoPointsDelete(points);
}

// The same with the real formats: the HLV file is finished by the HLV writer ("[END]"),
// never closed through the KOF entries on the HLV writer's state.
TEST_F(FakeFormatTest, RealFormatChangedWhileWritingFinishesTheFile) {
    vCnvTestSetFormatTable(nullptr);
    PoPoints *points = onePoint();
    const std::string file = path("real.hlv");
    for (const int other : {19, 99}) {
        ConverterContext *ctx = newContext(1);
        vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
        ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
        ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        boCnvChooseFormatByID(ctx, other);
        if (other == 19) {
            EXPECT_EQ(boCnvFileClose(ctx), 1);
        }
        pCnvFree(ctx);  // 99: the free finishes the file left open
        EXPECT_TRUE(endsWith(testfiles::readFile(file), "[END]\r\n")) << other;
    }
    vPoPointsDelete(points);
}

// A second open without a close finishes the first file through its format and frees
// its state (the leak checker of the test build watches the HLV writer's state).
TEST_F(FakeFormatTest, SecondOpenFinishesTheFirstFile) {
    vCnvTestSetFormatTable(nullptr);
    PoPoints *points = onePoint();
    ConverterContext *ctx = newContext(1);
    vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    const std::string first = path("first.hlv"), second = path("second.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, first.c_str(), "", 0));
    ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
    ASSERT_TRUE(boCnvFileOpen(ctx, second.c_str(), "", 0));
    EXPECT_TRUE(endsWith(testfiles::readFile(first), "[END]\r\n"));
    ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
    EXPECT_EQ(boCnvFileClose(ctx), 1);
    EXPECT_TRUE(endsWith(testfiles::readFile(second), "[END]\r\n"));
    EXPECT_EQ(testfiles::readFile(first), testfiles::readFile(second));
    EXPECT_TRUE(rec.errors.empty());
    pCnvFree(ctx);
    vPoPointsDelete(points);
}

namespace {

// Every file below a folder, by its name there.
std::map<std::string, std::string> filesIn(const std::string &dir) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = testfiles::readFile(entry.path());
    return files;
}

// The id and first extension of every writer: the built-in rows and the user format of
// fake::kUserFormatIni.
std::vector<std::pair<int, std::string>> writerRows() {
    std::vector<std::pair<int, std::string>> writers;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (!table[i].open || !table[i].write) continue;
        const std::string exts = table[i].extensions;
        writers.emplace_back(table[i].id, exts.substr(0, exts.find(';')));
    }
    writers.emplace_back(fake::kUserFormatId, "lst");
    return writers;
}

// A writing context of format id with an empty output folder: the point callback set and
// no written file opened in a viewer.
bool startWriter(ConverterContext *ctx, int id, const std::string &folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
    vCnvSetEnv(ctx, "OPEN_WRITTEN_FILE", "0");
    return boCnvChooseFormatByID(ctx, id) != 0;
}

// Files of the process grow to at most `bytes` while it lives: a write past that fails
// (the signal the kernel would send instead is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

}  // namespace

// Every writer, the built-in rows and a user format: another format chosen while its file
// is open and a second open without a close leave the first file exactly as a plain open,
// write and close makes it (finished by its own format, its state freed: the leak checker
// of the test build watches).
TEST_F(FakeFormatTest, EveryWriterFinishesItsFileWhenTheFormatChangesAndASecondOpenComes) {
    vCnvTestSetFormatTable(nullptr);
    fake::writeFile(system + "/cnvusrdef.ini", fake::kUserFormatIni);
    PoPoints *points = onePoint();
    const std::string out = path("out"), second = path("second");
    for (const auto &[id, ext] : writerRows()) {
        SCOPED_TRACE(id);
        const std::string file = out + "/file." + ext;
        rec = fake::Recorder{};
        // The file (or file set) of a plain round.
        ConverterContext *ctx = newContext(1);
        ASSERT_TRUE(startWriter(ctx, id, out));
        ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
        ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        ASSERT_EQ(boCnvFileClose(ctx), 1);
        pCnvFree(ctx);
        const auto plain = filesIn(out);
        ASSERT_FALSE(plain.empty());

        // The same file left open while another format is chosen and a second file opened.
        fs::create_directories(second);
        ctx = newContext(1);
        ASSERT_TRUE(startWriter(ctx, id, out));
        ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
        ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, id == 18 ? 19 : 18));
        ASSERT_TRUE(boCnvFileOpen(ctx, (second + "/next.hlv").c_str(), "", 0));
        EXPECT_EQ(filesIn(out), plain);
        ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        EXPECT_EQ(boCnvFileClose(ctx), 1);
        // The semicolon tables hold the collection's own fields only: the attribute the
        // host hands over besides is said, once per write. A 2D Shape set says the
        // point's height it leaves out, in each round. The others say nothing.
        std::vector<std::string> said;
        size_t heights = 0;
        for (const std::string &e : rec.errors) {
            if (id == 21 && e.find("1 attribute not written: its collection has no field") != std::string::npos) continue;
            if (id == 3 && e.find(": 1 object written without its heights") != std::string::npos) {
                ++heights;
                continue;
            }
            said.push_back(e);
        }
        EXPECT_EQ(heights, id == 3 ? 2u : 0u);
        EXPECT_TRUE(said.empty()) << said.front();
        pCnvFree(ctx);
    }
    vPoPointsDelete(points);
}

// Every writer on a disk that takes no more (a file-size limit makes every write past it
// fail): the write or the close fails with a message, never success.
TEST_F(FakeFormatTest, EveryWriterFailsWhenTheDiskIsFull) {
    vCnvTestSetFormatTable(nullptr);
    fake::writeFile(system + "/cnvusrdef.ini", fake::kUserFormatIni);
    PoPoints *points = PoPointsCreate(0);
    for (int i = 0; i < 2000; ++i) PoPointsCreatePoint(points, i + 1, 597000.5 + i, 6643000.25, 12.5, "", "");
    const std::string out = path("full");
    for (const auto &[id, ext] : writerRows()) {
        SCOPED_TRACE(id);
        rec = fake::Recorder{};
        ConverterContext *ctx = newContext(1);
        ASSERT_TRUE(startWriter(ctx, id, out));
        int written = 0, closed = 0;
        {
            FileSizeLimit limit(4096);
            if (boCnvFileOpen(ctx, (out + "/file." + ext).c_str(), "", 0)) {
                written = boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr);
                closed = boCnvFileClose(ctx);
            }
        }
        EXPECT_FALSE(written && closed);
        EXPECT_FALSE(rec.errors.empty());
        pCnvFree(ctx);
    }
    vPoPointsDelete(points);
}

// An input that is no readable file is an error with its reason, for every reader: a
// folder fails the open; a file whose reads fail (the kernel's own memory file answers
// every read with an input/output error) fails the open or the read, never both succeed,
// and the message gives the system's reason.
TEST_F(FakeFormatTest, UnreadableInputsFailWithTheirReason) {
    vCnvTestSetFormatTable(nullptr);
    fake::writeFile(system + "/cnvusrdef.ini", fake::kUserFormatIni);
    const std::string folder = path("x.kof");
    fs::create_directories(folder);
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 19));
    EXPECT_FALSE(boCnvFileOpen(ctx, folder.c_str(), "", 0));
    EXPECT_EQ(rec.errors, (Events{"ERROR: Failed to open " + folder + " ! (it is a folder, not a file)"}));

    // Every file a reader may open (the companions of a file set too) is the memory file.
    for (const char *ext : {"in", "shp", "shx", "dbf", "gdd", "gdi", "gdh", "gdn", "mif", "mid", "tab", "id", "map", "dat"})
        fs::create_symlink("/proc/self/mem", path(std::string("mem.") + ext));
    // The file a set is opened by: Shape, Quadri, MIF and TAB.
    const std::map<int, std::string> setFile = {{3, "mem.shp"}, {10, "mem.gdd"}, {14, "mem.mif"}, {15, "mem.tab"}};
    std::vector<std::pair<int, std::string>> readers{{fake::kUserFormatId, "user format"}};  // id, name
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i)
        if (table[i].open && table[i].read) readers.emplace_back(table[i].id, table[i].name);
    for (const auto &[id, name] : readers) {
        rec.errors.clear();
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, id)) << name;
        const auto set = setFile.find(id);
        const std::string input = path(set != setFile.end() ? set->second.c_str() : "mem.in");
        const bool opened = boCnvFileOpen(ctx, input.c_str(), "", 0);
        const bool read = opened && boCnvFileReadData(ctx);
        if (opened) boCnvFileClose(ctx);
        EXPECT_FALSE(read) << name;
        ASSERT_FALSE(rec.errors.empty()) << name;
        // KFI opens its own companions by name, which do not exist here.
        if (id != 8) {
            EXPECT_NE(rec.errors.back().find("(Input/output error)"), std::string::npos)
                << name << ": " << rec.errors.back();
        }
    }
    pCnvFree(ctx);
}

// A path that does not fit is refused with a clear message, never cut: nothing is
// opened or created under a cut name.
TEST_F(FakeFormatTest, PathsThatDoNotFitAreRefused) {
    const std::string dir = testfiles::longFolder(path("long"), 250);
    const std::string file = dir + "/" + std::string(268 - dir.size() - 5, 'f') + ".hlv";
    ASSERT_EQ(file.size(), 268u);
    ConverterContext *ctx = newContext(1);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    EXPECT_EQ(rec.errors, (Events{"ERROR: The path is too long (268 characters, at most 255): " + file}));
    EXPECT_TRUE(rec.events.empty());
    pCnvFree(ctx);

    // A personal folder whose settings files do not fit: no settings file and no
    // profiles file at all (never one of a cut name), and the host hears why as soon as
    // it registers its error callback.
    rec = fake::Recorder{};
    ConverterContext *host = pCnvInit2(dir.c_str(), system.c_str(), "", "", 0);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->settingsIniPath, "");
    EXPECT_STREQ(host->personalProfilesPath, "");
    vCnvSetErrorMsgCallback(host, fake::onError);
    ASSERT_EQ(rec.errors.size(), 3u);  // settings, profiles and user-format files
    EXPECT_EQ(rec.errors[0], "ERROR: The path is too long (" + std::to_string(dir.size() + 12) +
                                 " characters, at most 255): " + dir + "/hlv2cnv.ini");
    vCnvSetErrorMsgCallback(host, fake::onError);
    EXPECT_EQ(rec.errors.size(), 3u);  // said once
    ASSERT_TRUE(boCnvChooseFormatByID(host, 18));
    ASSERT_TRUE(boCnvFileOpen(host, path("in.hlv").c_str(), "", 0));
    boCnvFileClose(host);
    pCnvFree(host);
    // Nothing was written beside the folder under a cut name.
    for (const auto &entry : fs::directory_iterator(fs::path(dir).parent_path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();

    // A folder or log file longer than a path member: not used, and said.
    rec = fake::Recorder{};
    const std::string tooLong = dir + "/" + std::string(20, 's');
    host = pCnvInit2(personal.c_str(), tooLong.c_str(), "", (tooLong + ".log").c_str(), 0);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->systemDir, "");
    EXPECT_EQ(host->logOn, 0);
    vCnvSetErrorMsgCallback(host, fake::onError);
    EXPECT_EQ(rec.errors.size(), 2u);
    pCnvFree(host);
}

// A written file of a row that opens it in the desktop's viewer stays closed when the
// host turns that off for batch use.
TEST_F(FakeFormatTest, OpenWrittenFileCanBeTurnedOff) {
    PoPoints *points = onePoint();
    for (const char *value : {"1", "0"}) {
        rec = fake::Recorder{};
        ConverterContext *ctx = newContext(1);
        vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
        vCnvSetEnv(ctx, "OPEN_WRITTEN_FILE", value);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 7));
        ASSERT_TRUE(boCnvFileOpen(ctx, path("map.ksc").c_str(), "", 0));
        ASSERT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        pCnvFree(ctx);  // closes the file
        EXPECT_EQ(rec.shellOpened.size(), std::string(value) == "1" ? 1u : 0u) << value;
    }
    vPoPointsDelete(points);
}
