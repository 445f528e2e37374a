// A converter context over its own system, common and personal folders for the settings
// dialog tests, with the error callback's texts recorded.
#pragma once

#include "core/context.h"
#include "include/hv2cnv.h"
#include "platform/win/testing.h"
#include "testfiles.h"

#include <unistd.h>


#include <filesystem>
#include <string>
#include <vector>

namespace setuptest {

inline const std::string &sampleHlv() {
    static const std::string path =
        (std::filesystem::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "sample.hlv").lexically_normal().string();
    return path;
}

// A fresh window layer with COM for the file dialogs.
class DialogTest : public win::testing::LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
};


inline std::vector<std::string> &errors() {
    static std::vector<std::string> list;
    return list;
}

inline void recordError(const char *text) { errors().push_back(text ? text : ""); }

class Env {
public:
    // Profile files are written before the context loads them.
    struct Files {
        std::string system, common, personal;
    };
    explicit Env(bool writing = false, bool super = false, const Files &files = {}, bool withCommon = true) {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("hvsetup_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        for (const char *d : {"system", "common", "personal"}) std::filesystem::create_directories(dir_ / d);
        if (!files.system.empty()) testfiles::writeFile(path("system/cnvprofiles.ini"), files.system);
        if (!files.common.empty()) testfiles::writeFile(path("common/cnvprofiles.ini"), files.common);
        if (!files.personal.empty()) testfiles::writeFile(path("personal/cnvprofiles.ini"), files.personal);
        writing_ = writing;
        super_ = super;
        withCommon_ = withCommon;
        open();
    }
    ~Env() {
        pCnvFree(ctx_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

    // A new context over the same folders: what the next session of the host sees.
    void reopen() {
        pCnvFree(ctx_);
        open();
    }

    std::string path(const std::string &rel) const { return (dir_ / rel).string(); }
    std::string read(const std::string &rel) const { return testfiles::readFile(path(rel)); }
    ConverterContext *operator->() const { return ctx_; }
    operator ConverterContext *() const { return ctx_; }

private:
    void open() {
        ctx_ = pCnvInit2(path("personal").c_str(), path("system").c_str(),
                         withCommon_ ? path("common").c_str() : "", "", writing_ ? 1 : 0);
        vCnvSetErrorMsgCallback(ctx_, recordError);
        if (super_) vCnvSetEnv(ctx_, "SUPER", "1");
        errors().clear();
    }
    std::filesystem::path dir_;
    ConverterContext *ctx_ = nullptr;
    bool writing_ = false, super_ = false, withCommon_ = true;
};

// One profile's "_CNVProfile" section in the file form.
inline std::string profileSection(const std::string &name, int formatId = 1, const std::string &xref = "",
                                  int useXref = 0) {
    return "[" + name + "_CNVProfile]\r\nXref_file=" + xref + "\r\nFormatId=" + std::to_string(formatId) +
           "\r\nUseXref=" + std::to_string(useXref) + "\r\nUseFilter=0\r\nAttrMode=1\r\n";
}

}  // namespace setuptest
