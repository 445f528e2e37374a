// Shared set-up of the HLV tests: a fresh folder per test, the HLV entries installed in
// their format-table row through the core's test seam, the host's error callback
// recorded, a write-attribute callback that hands over an object's host fields, and
// conversions through the core's roads to and from files.
#pragma once

#include "host_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats.h"
#include "formats/family/hlv_entries.h"
#include "formats/family/hlvascii.h"
#include "include/hv2cnv.h"
#include "tests/formats/family/kfi_fixture.h"

namespace hlvtest {

inline constexpr int kHlvId = 18;

// The suite's shared helpers: the recorded error messages and whole-file reads and
// writes.
using family::errors;
using family::onError;
using family::readFile;
using family::writeFile;

inline std::string fixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/hlv/" + name;
}

// Text lines joined with CR LF, each line ended.
inline std::string crlf(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) s += l + "\r\n";
    return s;
}

inline ViFields *fieldsOf(void *collection, int kind) {
    switch (kind) {
    case 0: return pViLFieldsGet(static_cast<LiLines *>(collection));
    case 1: return pViPFieldsGet(static_cast<PoPoints *>(collection));
    case 2: return pViTFieldsGet(static_cast<TeTexts *>(collection));
    case 3: return pViYFieldsGet(static_cast<YgPolygons *>(collection));
    case 4: return pViNFieldsGet(static_cast<TrNets *>(collection));
    default: return pViCFieldsGet(static_cast<PtClouds *>(collection));
    }
}

// Hands every non-empty attribute field of the object to the context.
template <int Kind>
int putHostFields(ConverterContext *ctx, void *collection, void *object) {
    ViFields *f = fieldsOf(collection, Kind);
    for (int i = iViFieldsFixedCount(f); i < iViFieldsGetCount(f); ++i) {
        const char *v = sViFieldsGetField(f, object, i);
        if (v && v[0]) vCnvPutAttr(ctx, sViFieldsGetFieldName(f, i), v);
    }
    return 1;
}

// A reading engine over a text in memory, freed with the object; first() finds a layer
// and reads its first object header.
struct MemFile {
    std::string text;
    HlvAsciiFile *f;
    HlvAsciiLayer *layer = nullptr;
    int32_t id = 0;
    explicit MemFile(std::string bytes)
        : text(std::move(bytes)), f(pHlvAsciiFileOpenMemory(text.data(), static_cast<int64_t>(text.size()))) {}
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    ~MemFile() { vHlvAsciiFileFree(f); }
    // The kind of the layer's first object, -1 without layer or object.
    int first(const char *name, int kind) {
        layer = f ? pHlvAsciiFileFindLayer(f, name, kind) : nullptr;
        return layer ? next() : -1;
    }
    int next() { return iHlvAsciiFileNextObject(f, layer, &id); }
};

// The six collections of one model, owned by the test.
using Model = testmodel::HostModel;

class HlvTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    FormatRow table[kCnvTableRows];

    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::temp_directory_path() / ("hlv_test_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const FormatRow *rows = pCnvFormatTable();
        for (int i = 0; i < kCnvTableRows; ++i) {
            table[i] = rows[i];
            if (table[i].id == kHlvId) {
                table[i].open = boHlvAsciiOpen;
                table[i].close = boHlvAsciiClose;
                table[i].read = boHlvAsciiRead;
                table[i].write = boHlvAsciiWrite;
                table[i].scanAttributes = boHlvAsciiScanAttributes;
            }
        }
        vCnvTestSetFormatTable(table);
        errors.clear();
    }

    void TearDown() override {
        vCnvTestSetFormatTable(nullptr);
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string &name) const {
        return (dir / name).string();
    }

    ConverterContext *newContext(int exportFlag) {
        std::string d = dir.string();
        ConverterContext *ctx = pCnvInit2(d.c_str(), d.c_str(), nullptr, nullptr, exportFlag);
        vCnvSetErrorMsgCallback(ctx, onError);
        if (exportFlag) {
            vCnvSetWriteLineAttrCallBack(ctx, putHostFields<0>);
            vCnvSetWritePointAttrCallBack(ctx, putHostFields<1>);
            vCnvSetWriteTextAttrCallBack(ctx, putHostFields<2>);
            vCnvSetWritePolygonAttrCallBack(ctx, putHostFields<3>);
            vCnvSetWriteTrNetAttrCallBack(ctx, putHostFields<4>);
            vCnvSetWritePtCloudAttrCallBack(ctx, putHostFields<5>);
        }
        boCnvChooseFormatByID(ctx, kHlvId);
        return ctx;
    }

    // Writes the collections (any may be null) to a file through the export road.
    int writeModel(const std::string &file, LiLines *lines, PoPoints *points, TeTexts *texts,
                   YgPolygons *polygons, TrNets *nets, PtClouds *clouds,
                   ConverterContext *ctx = nullptr) {
        bool own = !ctx;
        if (own) ctx = newContext(1);
        int ok = boCnvFileOpen(ctx, file.c_str(), "w", 0);
        if (ok) ok = boCnvFileWriteData3(ctx, lines, points, texts, polygons, nets, clouds);
        int closed = boCnvFileClose(ctx);
        if (own) pCnvFree(ctx);
        return ok && closed;
    }

    int writeModel(const std::string &file, const Model &m) {
        return writeModel(file, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds);
    }

    // A reading context that has read the file (null when the open failed).
    ConverterContext *readFileCtx(const std::string &file, int *readOk = nullptr) {
        ConverterContext *ctx = newContext(0);
        int ok = boCnvFileOpen(ctx, file.c_str(), "r", 0);
        if (ok) ok = boCnvFileReadData(ctx);
        boCnvFileClose(ctx);
        if (readOk) *readOk = ok;
        return ctx;
    }
};

}  // namespace hlvtest
