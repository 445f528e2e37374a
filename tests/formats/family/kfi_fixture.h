// Shared set-up of the family tests: a fresh folder per test, the KFI and SDV entries
// installed in their format-table rows through the core's test seam, the host's error
// callback recorded, and small file helpers.
#pragma once

#include "testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/msg.h"
#include "core/formats.h"
#include "formats/family/kfi_entries.h"
#include "formats/family/sdv_export.h"
#include "include/hv2cnv.h"

namespace family {

inline std::vector<std::string> errors;

inline void onError(const char *message) {
    errors.emplace_back(message);
}

// The host's attributes per object for the write-attribute callbacks; an object not
// listed is not written.
using Attrs = std::vector<std::pair<std::string, std::string>>;
inline std::map<const void *, Attrs> hostAttrs;

inline int putAttrs(ConverterContext *ctx, void *, void *object) {
    auto it = hostAttrs.find(object);
    if (it == hostAttrs.end()) return 0;
    for (const auto &[name, value] : it->second) vCnvPutAttr(ctx, name.c_str(), value.c_str());
    return 1;
}

using testfiles::readFile;
using testfiles::writeFile;

class FamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        errors.clear();
        vMsgClearShown();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("hv_family_" + std::string(info->test_suite_name()) + "_" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "personal");
        std::filesystem::create_directories(root_ / "system");
        table_.assign(pCnvFormatTable(), pCnvFormatTable() + kCnvTableRows);
        for (FormatRow &row : table_) {
            if (row.id == 8) {
                row.open = boKfiOpen;
                row.close = boKfiClose;
                row.read = boKfiRead;
                row.write = boKfiWrite;
                row.scanAttributes = boKfiScanAttributes;
            } else if (row.id == 21) {
                row.open = boSdvOpen;
                row.close = boSdvClose;
                row.write = boSdvWrite;
            }
        }
        vCnvTestSetFormatTable(table_.data());
    }

    void TearDown() override {
        hostAttrs.clear();
        vCnvTestSetFormatTable(nullptr);
        std::filesystem::remove_all(root_);
    }

    // A context of the direction (0 reading, 1 writing) with the error callback set.
    ConverterContext *newContext(int exportFlag) {
        ConverterContext *ctx = pCnvInit2(path("personal").c_str(), path("system").c_str(), "",
                                          "", exportFlag);
        vCnvSetErrorMsgCallback(ctx, onError);
        return ctx;
    }

    std::string path(const std::string &name) const { return (root_ / name).string(); }
    bool exists(const std::string &name) const { return std::filesystem::exists(root_ / name); }

private:
    std::filesystem::path root_;
    std::vector<FormatRow> table_;
};

}  // namespace family
