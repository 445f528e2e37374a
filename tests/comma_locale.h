// A process locale with a decimal comma for tests that prove number text ignores it.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace testlocale {

// Sets LC_NUMERIC to a locale with a decimal comma, building one with localedef in a
// temporary folder when none is installed; restores "C" and removes the folder when it
// goes out of scope. ok() is false when neither can be done on this machine.
class CommaLocale {
public:
    CommaLocale() {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            ok_ = true;
            return;
        }
        char tmpl[] = "/tmp/hvlocale_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir_ = tmpl;
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        setenv("LOCPATH", dir_.c_str(), 1);
        ok_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!dir_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    std::string dir_;
};

}  // namespace testlocale
