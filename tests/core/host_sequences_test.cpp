// Host call sequences over real formats, as a host may get them wrong: what each call
// returns and says, what the collections hold and what is on disk after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/formats.h"
#include "include/hv2cnv.h"
#include "testfiles.h"
#include "tests/fuzz/fuzz_roads.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

std::vector<std::string> g_said;

void onError(const char *message) {
    g_said.emplace_back(message ? message : "");
}

std::string sample() {
    return (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "map.sos").lexically_normal().string();
}

// One call: 'O' open, 'R' read, 'W' write (what map.sos holds), 'C' close; its result,
// and a text its messages hold ("" when it says nothing).
struct Step {
    char call;
    int result;
    const char *said;
};

struct Sequence {
    const char *name;
    int direction;    // 0: reads map.sos; 1: writes over a target that holds "OLD"
    int formatId;
    bool callbacks;   // writing: the write-attribute callbacks are registered
    std::vector<Step> steps;
    int reads;        // reading: how many times the collections hold the file's objects
    bool replaced;    // writing: the target holds the written file, not "OLD"
};

const Sequence kSequences[] = {
    {"refused write, then close (SOSI)", 1, 1, false,
     {{'O', 1, ""}, {'W', 0, "Missing callback for lines"}, {'C', 0, ""}}, 0, false},
    {"refused write, then close (KOF)", 1, 19, false,
     {{'O', 1, ""}, {'W', 0, "Missing callback for lines"}, {'C', 0, ""}}, 0, false},
    {"write, then close", 1, 19, true, {{'O', 1, ""}, {'W', 1, ""}, {'C', 1, ""}}, 0, true},
    {"write and close before open", 1, 19, true,
     {{'W', 0, "ERROR: Cannot write: no file is open"}, {'C', 0, "ERROR: Cannot close: no file is open"}}, 0,
     false},
    {"write after close", 1, 1, true,
     {{'O', 1, ""}, {'W', 1, ""}, {'C', 1, ""}, {'W', 0, "no file is open"}, {'C', 0, "no file is open"}}, 0, true},
    {"read twice", 0, 1, false,
     {{'O', 1, ""}, {'R', 1, ""}, {'R', 0, "has already been read; open it again"}, {'C', 1, ""}}, 1, false},
    {"read and close before open", 0, 1, false,
     {{'R', 0, "ERROR: Cannot read: no file is open"}, {'C', 0, "ERROR: Cannot close: no file is open"}}, 0,
     false},
    {"read after close", 0, 1, false, {{'O', 1, ""}, {'C', 1, ""}, {'R', 0, "no file is open"}}, 0, false},
    {"open again, read again", 0, 1, false,
     {{'O', 1, ""}, {'R', 1, ""}, {'O', 1, ""}, {'R', 1, ""}, {'C', 1, ""}}, 2, false},
};

TEST(HostSequences, ReturnSayAndLeaveOnDisk) {
    fuzz::RunDir dir("host_sequences");
    auto context = [&](int direction) {
        ConverterContext *ctx = pCnvInit2(dir.personal().c_str(), dir.path("system").c_str(), "", "", direction);
        vCnvSetErrorMsgCallback(ctx, onError);
        return ctx;
    };
    ConverterContext *model = context(0);
    ASSERT_EQ(boCnvChooseFormatByID(model, 1), 1);
    ASSERT_EQ(boCnvFileOpen(model, sample().c_str(), "", 0), 1);
    ASSERT_EQ(boCnvFileReadData(model), 1);
    ASSERT_EQ(boCnvFileClose(model), 1);
    const int objects = fuzz::objectCount(model);
    ASSERT_GT(objects, 0);

    for (const Sequence &s : kSequences) {
        SCOPED_TRACE(s.name);
        const std::string target = dir.path(s.formatId == 1 ? "target.sos" : "target.kof");
        writeFile(target, "OLD");
        ConverterContext *ctx = context(s.direction);
        if (s.callbacks) fuzz::setPutAll(ctx);
        vCnvSetEnv(ctx, "OPEN_WRITTEN_FILE", "0");
        ASSERT_EQ(boCnvChooseFormatByID(ctx, s.formatId), 1);
        for (const Step &step : s.steps) {
            SCOPED_TRACE(std::string("call ") + step.call);
            g_said.clear();
            int result = -1;
            switch (step.call) {
            case 'O':
                result = boCnvFileOpen(ctx, (s.direction ? target : sample()).c_str(), "", 0);
                break;
            case 'R':
                result = boCnvFileReadData(ctx);
                break;
            case 'W':
                result = boCnvFileWriteData3(ctx, pCnvGetLines(model), pCnvGetPoints(model), pCnvGetTexts(model),
                                             pCnvGetPolygons(model), nullptr, nullptr);
                break;
            case 'C':
                result = boCnvFileClose(ctx);
                break;
            }
            EXPECT_EQ(result, step.result);
            std::string said;
            for (const std::string &m : g_said) said += m + "\n";
            if (*step.said) {
                EXPECT_NE(said.find(step.said), std::string::npos) << said;
            }
            // A call in the wrong order names what is missing, never a file name that is
            // not there.
            EXPECT_EQ(said.find("Failed to read  "), std::string::npos) << said;
        }
        if (s.direction) {
            const std::string onDisk = readFile(target);
            EXPECT_EQ(onDisk != "OLD", s.replaced) << onDisk.substr(0, 80);
            EXPECT_GT(onDisk.size(), 0u);
        } else {
            EXPECT_EQ(fuzz::objectCount(ctx), s.reads * objects);
        }
        pCnvFree(ctx);
    }
    pCnvFree(model);
}

}  // namespace

namespace {

// What a host reads by name beside the roads (a file's extent, its attribute values)
// refuses what is no regular file at once, as the open does: /dev/zero would never end.
TEST(HostSequences, ExtentsAndScansRefuseWhatIsNoRegularFile) {
    fuzz::RunDir dir("host_sequences_devices");
    const std::string zero = dir.path("zero.sos");
    fs::create_symlink("/dev/zero", zero);
    ConverterContext *ctx = pCnvInit2(dir.personal().c_str(), dir.path("system").c_str(), "", "", 0);
    vCnvSetErrorMsgCallback(ctx, onError);
    ASSERT_EQ(boCnvChooseFormatByID(ctx, 1), 1);
    g_said.clear();
    double extent[4];
    EXPECT_EQ(boCnvGetFileExtent(ctx, zero.c_str(), extent), 0);
    EXPECT_EQ(boCnvScanFileAttributes(ctx, zero.c_str()), 0);
    EXPECT_EQ(boCnvFileOpen(ctx, zero.c_str(), "", 0), 0);
    const std::string said = "ERROR: Failed to open " + zero + " ! (it is not a regular file)";
    EXPECT_EQ(g_said, (std::vector<std::string>{said, said, said}));
    pCnvFree(ctx);
}

}  // namespace
