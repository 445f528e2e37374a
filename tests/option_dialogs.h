// Driver-scripted checks that every format options dialog passes: OK on an empty settings
// file writes the dialog's defaults as an exact section text; a section of non-default
// values is shown and written back unchanged by OK, stale keys going (except where the
// dialog keeps them); Cancel leaves the file byte-identical.
#pragma once

#include "core/context.h"
#include "include/hv2cnv.h"
#include "platform/win/driver.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace optdlg {

// A context over its own temporary personal folder (where hlv2cnv.ini lives).
class TempContext {
public:
    explicit TempContext(bool writing = false) {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("hvoptdlg_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir_ / "personal");
        std::filesystem::create_directories(dir_ / "system");
        ctx_ = pCnvInit2((dir_ / "personal").c_str(), (dir_ / "system").c_str(), "", "", writing ? 1 : 0);
    }
    ~TempContext() {
        pCnvFree(ctx_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempContext(const TempContext &) = delete;
    TempContext &operator=(const TempContext &) = delete;
    operator ConverterContext *() const { return ctx_; }
    ConverterContext *operator->() const { return ctx_; }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    std::string ini() const { return testfiles::readFile(ctx_->settingsIniPath); }
    void setIni(const std::string &text) const { testfiles::writeFile(ctx_->settingsIniPath, text); }

private:
    std::filesystem::path dir_;
    ConverterContext *ctx_ = nullptr;
};

struct DialogCase {
    const char *name;
    std::function<int(ConverterContext *)> open;  // the options entry
    const char *templateName;
    std::string okOnEmpty;     // the whole file after OK on an empty file
    std::string nonDefaults;   // a whole file of one section of non-default values, as OK writes it
    bool keepsOtherKeys = false;
};

inline constexpr const char *kStale = "stale_key=1\r\n";

// OK in the dialog of c on the file text before; the file afterwards.
inline std::string okOn(const DialogCase &c, ConverterContext *ctx, const std::string &before) {
    testfiles::writeFile(ctx->settingsIniPath, before);
    int shown = 0;
    win::onDialog(c.templateName, [&](win::Dialog &d) {
        ++shown;
        EXPECT_TRUE(d.ok()) << c.name;
        EXPECT_FALSE(d.isOpen()) << c.name;
    });
    EXPECT_EQ(c.open(ctx), 1) << c.name;
    EXPECT_EQ(shown, 1) << c.name;
    return testfiles::readFile(ctx->settingsIniPath);
}

inline void checkDialog(const DialogCase &c, ConverterContext *ctx) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(okOn(c, ctx, ""), c.okOnEmpty);

    // Non-default values with a stale key behind them come back as they were.
    const std::string stale = c.nonDefaults + kStale;
    EXPECT_EQ(okOn(c, ctx, stale), c.keepsOtherKeys ? stale : c.nonDefaults);

    // Cancel writes nothing.
    const std::string before = "; a comment\r\n" + c.nonDefaults;
    testfiles::writeFile(ctx->settingsIniPath, before);
    win::onDialog(c.templateName, [&](win::Dialog &d) { EXPECT_TRUE(d.cancel()); });
    EXPECT_EQ(c.open(ctx), 0);
    EXPECT_EQ(testfiles::readFile(ctx->settingsIniPath), before);
}

}  // namespace optdlg
