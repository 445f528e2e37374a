// Conversions on four threads at once, each thread with contexts of its own, write the
// same files and say the same errors as the same conversions run one after another:
// every reader and writer, a user format, a plug-in and the CAD kit's rows keep what a
// conversion changes in its context. The CI also runs this suite built with
// ThreadSanitizer (.ci/run), which reports any state two threads touch unguarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/plugin.h"
#include "include/hv2cnv.h"
#include "testfiles.h"
#include "tests/fuzz/fuzz_roads.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;

constexpr int kThreads = 4;
constexpr int kUserFormatId = 600;
constexpr int kHlvId = 18;

// A delimited user format that reads and writes, with latitude and longitude, so that
// its coordinate transformation runs too.
constexpr const char *kUserFormats =
    "[format_600]\r\nid=Threads list\r\nseparator=\";\"\r\nextension=tl\r\nimport=1\r\nexport=1\r\n"
    "LatLon_EPSG=32632\r\nLatLon_useDecimalDegrees=1\r\nLatLon_numDecimals=7\r\n"
    "field0=type:16\r\nfield1=type:4\r\nfield2=type:1 decimals:3\r\nfield3=type:2 decimals:3\r\n"
    "field4=type:19 decimals:7\r\nfield5=type:20 decimals:7\r\n";

// The errors said on this thread since the last take.
thread_local std::vector<std::string> t_errors;

void onError(const char *message) {
    t_errors.emplace_back(message ? message : "");
}

std::string fixture(const std::string &name) {
    return (fs::path(HV_TEST_FIXTURES) / name).string();
}

std::string example(const std::string &name) {
    return (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / name).lexically_normal().string();
}

// The settings folders every context shares (as one user's conversions share them), the
// folder a run writes to and the serial run's folder (which the readers read).
struct Folders {
    std::string personal, system, out, serial;
};

ConverterContext *newContext(const Folders &f, int exportFlag) {
    ConverterContext *ctx = pCnvInit2(f.personal.c_str(), f.system.c_str(), "", "", exportFlag);
    vCnvSetErrorMsgCallback(ctx, onError);
    return ctx;
}

// The import road over path; the context keeps what was read (the caller frees it).
ConverterContext *readModel(const Folders &f, int formatId, const std::string &path, int *result) {
    ConverterContext *ctx = newContext(f, 0);
    *result = -1;
    if (boCnvChooseFormatByID(ctx, formatId) && boCnvFileOpen(ctx, path.c_str(), "r", 0)) {
        *result = boCnvFileReadData(ctx);
        if (!boCnvFileClose(ctx)) *result = -2;
    }
    return ctx;
}

// The export road of what model read; -1 when the open failed, -2 when the close did.
int writeModel(const Folders &f, ConverterContext *model, int formatId, const std::string &path) {
    ConverterContext *ctx = newContext(f, 1);
    fuzz::setPutAll(ctx);
    vCnvSetEnv(ctx, "OPEN_WRITTEN_FILE", "0");
    int result = -1;
    if (boCnvChooseFormatByID(ctx, formatId) && boCnvFileOpen(ctx, path.c_str(), "w", 0)) {
        // A plug-in holds no nets or clouds (and fails a write that brings any).
        const bool plugin = formatId >= 2000;
        result = boCnvFileWriteData3(ctx, pCnvGetLines(model), pCnvGetPoints(model), pCnvGetTexts(model),
                                     pCnvGetPolygons(model), plugin ? nullptr : pCnvGetTrNets(model),
                                     plugin ? nullptr : pCnvGetPtClouds(model));
        if (!boCnvFileClose(ctx) && result == 1) result = -2;
    }
    pCnvFree(ctx);
    return result;
}

// What a task did, with the run's folder and the serial one put as "RUN" (in the serial
// run they are one), so that runs compare.
std::string outcome(const Folders &f, const std::string &what, int result) {
    std::string text = what + ": " + std::to_string(result);
    for (std::string e : t_errors) {
        for (const std::string &folder : {f.out, f.serial})
            for (size_t at; (at = e.find(folder + "/")) != std::string::npos;) e.replace(at, folder.size(), "RUN");
        text += "\n  " + e;
    }
    t_errors.clear();
    return text;
}

// One conversion of the suite, run in a run's folder; its outcome.
using Task = std::function<std::string(const Folders &)>;

// The bundled sample written in formatId to name.
Task writeTask(int formatId, const std::string &name) {
    return [=](const Folders &f) {
        int read = 0;
        ConverterContext *model = readModel(f, kHlvId, example("sample.hlv"), &read);
        const int written = read == 1 ? writeModel(f, model, formatId, f.out + "/" + name) : -3;
        pCnvFree(model);
        return outcome(f, "write " + name, written);
    };
}

// input read through formatId and written as HLV text to name, so that what was read
// compares as bytes. ownCopy reads a copy in the run's folder: the test plug-in appends
// its calls to a file beside what it reads (begun anew here).
Task readTask(int formatId, const std::string &input, const std::string &name, bool ownCopy = false) {
    return [=](const Folders &f) {
        std::string path = input;
        if (ownCopy) {
            path = f.out + "/in_" + fs::path(input).filename().string();
            fs::copy_file(input, path, fs::copy_options::overwrite_existing);
            fs::remove(path + ".calls");
        }
        int read = 0;
        ConverterContext *model = readModel(f, formatId, path, &read);
        const int written = writeModel(f, model, kHlvId, f.out + "/" + name);
        pCnvFree(model);
        return outcome(f, "read " + name, read * 10 + written);
    };
}

class ConversionsOnThreads : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("hv_threads_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "personal");
        fs::create_directories(root_ / "system");
        testfiles::writeFile((root_ / "personal" / "cnvusrdef.ini").string(), kUserFormats);
        // The plug-in that reads and writes, alone in its folder; the folder is set before
        // any thread starts and left alone while they run.
        fs::create_directories(root_ / "plugins");
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / "cnvpl_rec.so", root_ / "plugins" / "cnvpl_rec.so");
        vPluginSetTestFolder((root_ / "plugins").c_str());
        pluginId_ = iPluginIdFromPath((root_ / "plugins" / "cnvpl_rec.so").c_str());
    }
    void TearDown() override {
        vPluginSetTestFolder(nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    Folders folders(const std::string &run) const {
        fs::create_directories(root_ / run);
        return {(root_ / "personal").string(), (root_ / "system").string(), (root_ / run).string(),
                (root_ / "serial").string()};
    }

    // Every writer, then every reader (of a fixture, or of what a writer wrote in the
    // serial run, whose folder stays unchanged while the threads run).
    std::vector<Task> tasks(const std::string &written) const {
        struct Out {
            int id;
            const char *name;
        };
        const Out writes[] = {{8, "w.kfi"},  {2, "w.dxf"},  {3, "w.shp"},  {4, "w.03"},  {1, "w.sos"},
                              {13, "w.kor"}, {7, "w.ksc"},  {6, "w.tmo"},  {11, "w.ctl"}, {18, "w.hlv"},
                              {19, "w.kof"}, {21, "w.txt"}, {25, "w.geo"}, {27, "w.pxy"},
                              {kUserFormatId, "w.tl"}, {pluginId_, "w.tpr"}};
        std::vector<Task> out;
        for (const Out &w : writes) {
            out.push_back(writeTask(w.id, w.name));
            // The formats that also read take back what they wrote (the Shape writer
            // names its sets by kind).
            const std::string file = w.id == 3 ? "w_line.shp" : w.name;
            if (w.id != 11 && w.id != 21)
                out.push_back(readTask(w.id, written + "/" + file, std::string("r") + w.name + ".hlv",
                                       w.id == pluginId_));
        }
        struct In {
            int id;
            std::string path;
            const char *name;
        };
        const In reads[] = {
            {1, example("map.sos"), "map_sos.hlv"},
            {2, example("sample.dxf"), "sample_dxf.hlv"},
            {9, fixture("kf85/cut_row.k85"), "k85.hlv"},
            {10, example("quadri_model.gdd"), "quadri.hlv"},
            {12, example("sample.dgn"), "dgn7.hlv"},
            {14, fixture("mapinfo/objects.mif"), "mif.hlv"},
            {15, fixture("mapinfo/objects.tab"), "tab.hlv"},
            {20, example("plan.dsfl"), "dsfl.hlv"},
            {22, example("survey.bnr"), "bnr.hlv"},
            {28, example("cloud.csv"), "cloud.hlv"},
            {23, fixture("dwg/cut_AC1015.dwg"), "oda_dwg.hlv"},
            {23, example("drawing.dxf"), "oda_dxf.hlv"},
            {24, example("sample.dgn"), "oda_dgn.hlv"},
        };
        for (const In &r : reads) out.push_back(readTask(r.id, r.path, r.name));
        return out;
    }

    fs::path root_;
    int pluginId_ = 0;
};

// Every file of a run's folder, by name.
std::vector<std::pair<std::string, std::string>> filesOf(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &e : fs::directory_iterator(dir)) files.emplace_back(e.path().filename(), readFile(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(ConversionsOnThreads, GiveTheFilesOfTheSerialRuns) {
    const Folders serial = folders("serial");
    const std::vector<Task> all = tasks(serial.out);
    std::vector<std::string> expected;
    for (const Task &t : all) expected.push_back(t(serial));
    // The suite converts: a run where everything fails alike would prove nothing.
    for (const std::string &e : expected) EXPECT_NE(e.find(": 1"), std::string::npos) << e;
    const auto serialFiles = filesOf(serial.out);

    // Two passes: in the first the threads start every conversion together, so that the
    // same reader or writer runs on all of them at once; in the second each thread starts
    // elsewhere in the list, so that different ones overlap.
    for (const bool lockstep : {true, false}) {
        SCOPED_TRACE(lockstep ? "together" : "staggered");
        std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(all.size()));
        std::barrier together(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k) {
            threads.emplace_back([&, k] {
                const Folders mine = folders("thread" + std::to_string(k));
                const size_t shift = lockstep ? 0 : static_cast<size_t>(k) * all.size() / kThreads;
                for (size_t i = 0; i < all.size(); ++i) {
                    if (lockstep) together.arrive_and_wait();
                    const size_t task = (i + shift) % all.size();
                    got[k][task] = all[task](mine);
                }
            });
        }
        for (std::thread &t : threads) t.join();

        for (int k = 0; k < kThreads; ++k) {
            SCOPED_TRACE("thread " + std::to_string(k));
            EXPECT_EQ(got[k], expected);
            const auto files = filesOf(folders("thread" + std::to_string(k)).out);
            ASSERT_EQ(files.size(), serialFiles.size());
            for (size_t i = 0; i < files.size(); ++i) {
                EXPECT_EQ(files[i].first, serialFiles[i].first);
                EXPECT_TRUE(files[i].second == serialFiles[i].second) << files[i].first << " differs";
            }
        }
    }
}

}  // namespace
