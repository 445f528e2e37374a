// The example host, run as a user runs it, and the module loaded as a host loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "testfiles.h"

namespace {

struct Outcome {
    int status;
    std::string out;  // standard output and standard error together
};

// Runs the example host with args; prefix goes before the program on the shell's line
// (a "cd" or an environment setting).
Outcome run(const std::string &args, const std::string &prefix = "") {
    const std::string cmd = prefix + HV2CONV_PATH + " " + args + " 2>&1";
    FILE *pipe = popen(cmd.c_str(), "r");
    Outcome r{-1, ""};
    if (!pipe) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Hv2convTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("hv_tools_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "personal");
        folders = " --personal " + (dir_ / "personal").string() + " --system " + (dir_ / "system").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char *name) const { return (dir_ / name).string(); }
    std::string folders;

    // A failed conversion: exit status 1, a line that says why, and no output file.
    struct Failure {
        std::string args;
        std::string said;      // a line of the output
        std::string notSaid;   // never in the output ("" for no check)
        const char *written;   // the output file, never made
    };
    void expectFailure(const Failure &c) const {
        const Outcome r = run(c.args + folders);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said + "\n"), std::string::npos) << c.args << "\n" << r.out;
        if (!c.notSaid.empty()) {
            EXPECT_EQ(r.out.find(c.notSaid), std::string::npos) << c.args << "\n" << r.out;
        }
        EXPECT_FALSE(std::filesystem::exists(path(c.written))) << c.args;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(Hv2convTest, UsageErrorsExitWithTwo) {
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("only-one-file" + folders).status, 2);
    EXPECT_EQ(run("--from x a.hlv b.hlv" + folders).status, 2);
    EXPECT_EQ(run("--env NOEQUALS a.hlv b.hlv" + folders).status, 2);
    EXPECT_EQ(run("--bogus a b" + folders).status, 2);
    EXPECT_EQ(run("--list-formats extra" + folders).status, 2);
    Outcome r = run("--log");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("--log needs a file"), std::string::npos);
    // A format id that is no number, or one the module does not know.
    std::ofstream(path("in.kof")) << " 05 P1         1001      6643000.000  597000.000   10.000\r\n";
    r = run("--to abc " + path("in.kof") + " " + path("out.x") + folders);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("hv2conv: bad format id 'abc'\n"), std::string::npos) << r.out;
    r = run("--to 999 " + path("in.kof") + " " + path("out.x") + folders);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("hv2conv: format id 999 is not known for writing\n"), std::string::npos) << r.out;
    r = run("--from 99 " + path("in.kof") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("hv2conv: format id 99 is not known for reading\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("out.sos")));
}

TEST_F(Hv2convTest, ListsFormatsWithAHeader) {
    Outcome r = run("--list-formats" + folders);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("id         name", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n18         HLV (Halvok)               hlv            yes   yes\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n9          KF85 (Swedish)             k85;kf         yes   no\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n21         Halvok DB(sdv)             txt            no    yes\n"),
              std::string::npos) << r.out;
    // A format whose open tells a missing file in a box is probed without printing it.
    EXPECT_NE(r.out.find("\n28         CSV UnicontrolCloud        csv            yes   no\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1          Sosi                       sos            yes   yes\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n10         Quadri                     gdd            yes   no\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n23         DWG/DXF (ODA)              dwg;dxf;dgn    yes   no\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n24         DGN (ODA)                  dgn            yes   no\n"),
              std::string::npos) << r.out;
    // Listing writes nothing into the personal folder.
    EXPECT_FALSE(std::filesystem::exists(path("personal/hlv2cnv.ini")));
    // The README's table names the built-in formats as the listing does, in its order.
    std::istringstream readme(testfiles::readFile(std::string(HV_TEST_FIXTURES) + "/../../README.md"));
    std::string rows;
    for (std::string line; std::getline(readme, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, std::regex(R"(\| (\d+) \| ([^|]+) \| ([^|]+) \| (yes|no) \| (yes|no) \|.*)")))
            continue;
        char row[256];
        snprintf(row, sizeof row, "%-10s %-26s %-14s %-5s %s\n", m[1].str().c_str(), m[2].str().c_str(),
                 m[3].str().c_str(), m[4].str().c_str(), m[5].str().c_str());
        rows += row;
    }
    const std::string listed = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(listed.substr(0, rows.size()), rows);
}

TEST_F(Hv2convTest, FailedConversionsSayWhyAndExitWithOne) {
    {
        std::ofstream(path("in.kof")) << " 05 P1         1001      6643000.000  597000.000   10.000\r\n";
    }
    std::filesystem::create_directories(path("folder.kof"));
    const Failure reading[] = {
        // A format that cannot read or write says so in words, not with the core's
        // internal text.
        {"--from 21 " + path("in.kof") + " " + path("out.hlv"),
         "hv2conv: Halvok DB(sdv): reading is not available; nothing was written", "", "out.hlv"},
        // What is unknown is named.
        {path("in.unknown") + " " + path("out.sos"), "hv2conv: no format for reading '" + path("in.unknown") + "' (give its id)", "", "out.sos"},
        {"--import-profile nosuch " + path("in.kof") + " " + path("out.sos"), "hv2conv: no reading profile named 'nosuch'", "", "out.sos"},
        // An input that is no file.
        {path("folder.kof") + " " + path("out.hlv"),
         "hv2conv: ERROR: Failed to open " + path("folder.kof") + " ! (it is a folder, not a file)", "", "out.hlv"},
    };
    for (const Failure &c : reading) expectFailure(c);
    // A file the format refuses: the kit's text, then the host's verdict.
    std::ofstream(path("in.dgn")) << "x";
    Outcome r = run("--from 24 " + path("in.dgn") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a DGN version 7 design file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was written"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("out.sos")));
}

TEST_F(Hv2convTest, FailedWritesSayWhatIsNotThere) {
    std::ofstream(path("in.kof")) << " 05 P1         1001      6643000.000  597000.000   10.000\r\n";
    const Failure writing[] = {
        {path("in.kof") + " " + path("out.dsfl"),
         "hv2conv: DSFL (Danish): writing is not available; nothing was written", "not initiated", "out.dsfl"},
        {"--to 9 " + path("in.kof") + " " + path("out.k85"),
         "hv2conv: KF85 (Swedish): writing is not available; nothing was written", "could not be opened",
         "out.k85"},
        {"--export-profile nosuch " + path("in.kof") + " " + path("out.hlv"),
         "hv2conv: no writing profile named 'nosuch'", "could not be opened", "out.hlv"},
    };
    for (const Failure &c : writing) expectFailure(c);
}

// The summary counts what the output holds, as the module counts what its writer wrote;
// what the format cannot hold is said once, in the write's one message, whether the
// writer asks the host for each object or reads the model's field tables itself.
TEST_F(Hv2convTest, SummaryCountsWhatWasWritten) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    const struct {
        const char *out, *missing, *summary;
    } cases[] = {
        {"out.03", "; 1 text, 1 polygon and 1 triangle net not written; ",
         ": 4 objects (2 lines, 2 points, 0 texts, 0 polygons, 0 triangle nets, 0 point clouds)"},
        {"out.pxy", "; 1 text, 1 polygon and 1 triangle net not written; ",
         ": 4 objects (2 lines, 2 points, 0 texts, 0 polygons, 0 triangle nets, 0 point clouds)"},
        {"out.geo", "; 1 text, 1 polygon and 1 triangle net not written; ",
         ": 4 objects (2 lines, 2 points, 0 texts, 0 polygons, 0 triangle nets, 0 point clouds)"},
        {"out.ctl", "hv2conv: SDO: OUT: 1 triangle net not written\n",
         ": 6 objects (2 lines, 2 points, 1 text, 1 polygon, 0 triangle nets, 0 point clouds)"},
    };
    Outcome r;
    for (const auto &c : cases) {
        r = run(sample + " " + path(c.out) + folders);
        ASSERT_EQ(r.status, 0) << r.out;
        std::string missing = c.missing;
        if (const size_t at = missing.find("OUT"); at != std::string::npos) missing.replace(at, 3, path(c.out));
        EXPECT_NE(r.out.find(missing), std::string::npos) << r.out;
        // One message says it: one line of the output names what was not written.
        int lines = 0;
        for (size_t at = 0, end; at < r.out.size(); at = end + 1) {
            end = r.out.find('\n', at);
            if (end == std::string::npos) end = r.out.size();
            lines += r.out.substr(at, end - at).find("not written") != std::string::npos;
        }
        EXPECT_EQ(lines, 1) << r.out;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
    r = run(sample + " " + path("out.hlv") + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("not written"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": 7 objects (2 lines, 2 points, 1 text, 1 polygon, 1 triangle net, 0 point clouds)"),
              std::string::npos) << r.out;
    // Several inputs into one file of layers: each input's line counts what was written
    // of it.
    std::ofstream(path("in.kof")) << " 05 P1         1001      6643000.000  597000.000   10.000\r\n";
    r = run(sample + " " + path("in.kof") + " " + path("out.sos") + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("the format has none"), std::string::npos) << r.out;  // the writer said it
    EXPECT_NE(r.out.find(sample + " -> " + path("out.sos") +
                         ": 6 objects (2 lines, 2 points, 1 text, 1 polygon, 0 triangle nets, 0 point clouds)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(path("in.kof") + " -> " + path("out.sos") +
                         ": 1 object (0 lines, 1 point, 0 texts, 0 polygons, 0 triangle nets, 0 point clouds)"),
              std::string::npos)
        << r.out;
}

// A file of another format read as KOF: the reader says that most of its lines are no
// rows, and no empty output is written; an empty input writes nothing either.
TEST_F(Hv2convTest, NothingReadIsNotWritten) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    Outcome r = run("--from 19 " + sample + " " + path("out.hlv") + folders);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("hv2conv: KOF: " + sample + ": 63 of its 88 lines are no KOF rows: it may be a file of "
                         "another format"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("'" + sample + "' holds no objects that can be written"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("out.hlv")));
    std::ofstream(path("empty.kof")).close();
    r = run(path("empty.kof") + " " + path("out.hlv") + folders);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("holds no objects"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("out.hlv")));
}

// The log names the import of the file read, and nothing for the host's probes of the
// formats (which read without a file).
TEST_F(Hv2convTest, TheLogNamesOnlyTheFileRead) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    ASSERT_EQ(run("--log " + path("log.txt") + " " + sample + " " + path("out.kof") + folders).status, 0);
    const std::string log = testfiles::readFile(path("log.txt"));
    EXPECT_NE(log.find("Starting import:'" + sample + "', format:'HLV (Halvok)'"), std::string::npos) << log;
    EXPECT_EQ(log.find("Starting import:''"), std::string::npos) << log;
}

// "--" ends the options: a file whose name begins with "-" is a file.
TEST_F(Hv2convTest, DoubleDashEndsTheOptions) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    const std::string here = "cd '" + path("") + "' && ";
    EXPECT_EQ(run(folders + " " + sample + " -out.hlv", here).status, 2);  // an unknown option
    const Outcome r = run(folders + " -- " + sample + " -out.hlv", here);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(path("-out.hlv")));
}

// The KSC row opens the written file in the desktop's viewer; --no-viewer keeps it
// closed, for batch use.
TEST_F(Hv2convTest, NoViewerKeepsTheWrittenFileClosed) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    const std::string bin = path("bin"), record = path("opened.txt");
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '[%s]' \"$1\" >> '" + record + "'\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string env = "PATH='" + bin + "':\"$PATH\" ";
    ASSERT_EQ(run("--no-viewer " + sample + " " + path("quiet.ksc") + folders, env).status, 0);
    ASSERT_EQ(run(sample + " " + path("shown.ksc") + folders, env).status, 0);
    for (int i = 0; i < 300 && !std::filesystem::exists(record); ++i) usleep(10000);
    usleep(50000);
    EXPECT_EQ(testfiles::readFile(record), "[" + path("shown.ksc") + "]");
}

// A host loads the module by name and finds every function of the interface.
TEST(Module, LoadsAndResolvesTheInterface) {
    void *module = dlopen(HV2CNV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const char *names[] = {"pCnvInit2", "pCnvFree", "vCnvSetEnv", "sCnvGetEnv", "boCnvFileOpen",
                           "boCnvFileWriteData3", "pCnvGetPtClouds", "boCnvGetFormatInfoById"};
    for (const char *name : names) EXPECT_NE(dlsym(module, name), nullptr) << name;
    // Internal functions are not reachable.
    EXPECT_EQ(dlsym(module, "boCnvSelectFormatById"), nullptr);
    EXPECT_EQ(dlsym(module, "sStrCopyN"), nullptr);

    using Init = void *(*)(const char *, const char *, const char *, const char *, int);
    using GetEnv = const char *(*)(void *, const char *);
    using SetEnv = void (*)(void *, const char *, const char *);
    using Free = void *(*)(void *);
    auto init = reinterpret_cast<Init>(dlsym(module, "pCnvInit2"));
    auto setEnv = reinterpret_cast<SetEnv>(dlsym(module, "vCnvSetEnv"));
    auto getEnv = reinterpret_cast<GetEnv>(dlsym(module, "sCnvGetEnv"));
    auto freeCtx = reinterpret_cast<Free>(dlsym(module, "pCnvFree"));
    const std::string dir = (std::filesystem::temp_directory_path() / "hv_tools_module").string();
    std::filesystem::create_directories(dir);
    void *ctx = init(dir.c_str(), dir.c_str(), "", "", 0);
    ASSERT_NE(ctx, nullptr);
    setEnv(ctx, "SOSI.ENHET", "0.01");
    EXPECT_STREQ(getEnv(ctx, "SOSI.ENHET"), "0.01");
    EXPECT_EQ(freeCtx(ctx), nullptr);
    std::filesystem::remove_all(dir);
    // The module stays loaded, as in a host process.
    (void)module;
}

// A copy of the example host and its libraries in a folder of its own, with the
// given test plug-ins beside the module (each copied under the name given after "=",
// or its own).
std::filesystem::path install(const std::filesystem::path &to, std::initializer_list<const char *> plugins) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    const fs::path bin = fs::path(HV2CONV_PATH).parent_path();
    for (const auto &entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (name == "hv2conv" || entry.path().extension() == ".so") fs::copy_file(entry.path(), to / name);
    }
    for (const std::string plugin : plugins) {
        const size_t eq = plugin.find('=');
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / plugin.substr(0, eq),
                      to / (eq == std::string::npos ? plugin : plugin.substr(eq + 1)));
    }
    return to;
}

// Plug-ins beside the module are listed with the ids the module gives them, an
// export-only one as writing only, one whose extensions built-in formats take first as
// well; one the module refuses is not listed but named with its reason, and one whose
// id another plug-in took is named.
TEST_F(Hv2convTest, ListsThePluginsBesideTheModule) {
    namespace fs = std::filesystem;
    const fs::path installed = install(path("install"), {"cnvpl_rec.so", "cnvpl_exp.so", "cnvpl_bad.so",
                                                        "cnvpl_builtin.so", "cnvpl_builtin.so=cnvpl_rails_export.so",
                                                        "cnvpl_exp.so=cnvpl_roads_export.so"});
    const std::string cmd = (installed / "hv2conv").string() + " --list-formats" + folders + " 2>&1";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(out.find(" Test recorder              tpr;tpx        yes   yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Test export only (export)  tpe            no    yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Test built-in extensions   hlv;kof        yes   yes\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Test rejected"), std::string::npos) << out;
    EXPECT_NE(out.find("hv2conv: ERROR: The plug-in " + (installed / "cnvpl_bad.so").string() +
                       " is rejected: it lacks hlv_get_file_extentions\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("hv2conv: plug-in cnvpl_roads_export.so is not reachable: its id "), std::string::npos) << out;
    EXPECT_NE(out.find(" is the id of cnvpl_rails_export.so\n"), std::string::npos) << out;
}

// A host that loads the module by a relative path and then changes its working folder
// still gets the plug-ins beside the module.
TEST_F(Hv2convTest, ModuleLoadedByARelativePathKeepsItsFolder) {
    namespace fs = std::filesystem;
    install(path("relative/lib"), {"cnvpl_rec.so"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(path("relative").c_str()) != 0) _exit(3);
        void *module = dlopen("lib/hv2cnv.so", RTLD_NOW | RTLD_LOCAL);
        if (!module || chdir("/") != 0) _exit(4);
        using Init = void *(*)(const char *, const char *, const char *, const char *, int);
        using Choose = int (*)(void *, const char *);
        using Free = void *(*)(void *);
        auto init = reinterpret_cast<Init>(dlsym(module, "pCnvInit2"));
        auto choose = reinterpret_cast<Choose>(dlsym(module, "boCnvChooseFormatByExtension"));
        auto freeCtx = reinterpret_cast<Free>(dlsym(module, "pCnvFree"));
        void *ctx = init("", "", "", "", 0);
        const int found = ctx && choose(ctx, "x.tpr");
        freeCtx(ctx);
        _exit(found ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
