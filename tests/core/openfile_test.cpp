// The file a context has open: it stays with the format that opened it, a second open
// finishes it, and the road opens only paths that fit and inputs that can be read.
#include "fake_format.h"

#include <sys/stat.h>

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

// An input that is no readable file is an error with its reason, for every reader: a
// folder fails the open; a file whose reads fail (the kernel's own memory file answers
// every read with an input/output error) fails the open or the read, never both succeed,
// and the message gives the system's reason.
TEST_F(FakeFormatTest, UnreadableInputsFailWithTheirReason) {
    vCnvTestSetFormatTable(nullptr);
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
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (!table[i].open || !table[i].read) continue;
        rec.errors.clear();
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, table[i].id));
        const auto set = setFile.find(table[i].id);
        const std::string input = path(set != setFile.end() ? set->second.c_str() : "mem.in");
        const bool opened = boCnvFileOpen(ctx, input.c_str(), "", 0);
        const bool read = opened && boCnvFileReadData(ctx);
        if (opened) boCnvFileClose(ctx);
        EXPECT_FALSE(read) << table[i].name;
        ASSERT_FALSE(rec.errors.empty()) << table[i].name;
        // KFI opens its own companions by name, which do not exist here.
        if (table[i].id != 8) {
            EXPECT_NE(rec.errors.back().find("(Input/output error)"), std::string::npos)
                << table[i].name << ": " << rec.errors.back();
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
        EXPECT_EQ(rec.shellOpened.size(), std::string(value) == "1" ? 1u : 0u) << value;
        pCnvFree(ctx);
    }
    vPoPointsDelete(points);
}
