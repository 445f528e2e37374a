// The example host, run as a user runs it, and the module loaded as a host loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string out;  // standard output and standard error together
};

Outcome run(const std::string &args) {
    const std::string cmd = std::string(HV2CONV_PATH) + " " + args + " 2>&1";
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
}

TEST_F(Hv2convTest, FailedConversionsSayWhyAndExitWithOne) {
    {
        std::ofstream(path("in.dgn")) << "x";
    }
    // A file the format refuses: the kit's text, then the host's verdict.
    Outcome r = run("--from 24 " + path("in.dgn") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a DGN version 7 design file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing was written"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path("out.sos")));

    r = run(path("in.unknown") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no format for reading"), std::string::npos) << r.out;

    r = run("--import-profile nosuch " + path("in.sos") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no reading profile named 'nosuch'"), std::string::npos) << r.out;

    r = run("--from 99 " + path("in.sos") + " " + path("out.sos") + folders);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("format id 99 is not known for reading"), std::string::npos) << r.out;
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

// Plug-ins beside the module are listed with the ids the module gives them, an
// export-only one as writing only; one the module refuses is not listed.
TEST_F(Hv2convTest, ListsThePluginsBesideTheModule) {
    namespace fs = std::filesystem;
    const fs::path install = path("install");
    fs::create_directories(install);
    const fs::path bin = fs::path(HV2CONV_PATH).parent_path();
    for (const auto &entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (name == "hv2conv" || entry.path().extension() == ".so")
            fs::copy_file(entry.path(), install / name);
    }
    for (const char *plugin : {"cnvpl_rec.so", "cnvpl_exp.so", "cnvpl_bad.so"})
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / plugin, install / plugin);
    const std::string cmd = (install / "hv2conv").string() + " --list-formats" + folders + " 2>&1";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    EXPECT_NE(out.find(" Test recorder              tpr;tpx        yes   yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Test export only (export)  tpe            no    yes\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("bad"), std::string::npos) << out;
}
