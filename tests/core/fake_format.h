// A recording fake format for driving the roads, installed through the core's test
// seam in place of the entries of two built-in rows: "HLV (Halvok)" (id 18) gets all
// eight entries and "KSC (Old - Ver. 7)" (id 7, which opens written files with the
// desktop's program) gets open, close and write. Every call is recorded, and every
// entry's result can be set to fail.
#pragma once

#include "testfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/str.h"
#include "core/context.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/help.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "include/hv2cnv.h"

namespace fake {

struct Recorder {
    std::vector<std::string> events;
    std::vector<std::string> errors;
    std::vector<std::string> shellOpened;
    std::vector<std::string> docs;
    int ticks = 0;
    int openResult = 1;
    int closeResult = 1;
    int readResult = 1;
    int writeResult = 1;
    // Objects the fake reader finds in its "file": kind and attributes.
    struct Object {
        int kind;
        std::vector<std::pair<std::string, std::string>> attrs;
        double x, y;
    };
    std::vector<Object> objects;
    // A reader that takes none of the road's per-object steps: every object with every
    // attribute flagged to become a host field, whatever the switches and the profile.
    bool plainReader = false;
    // Objects of these kinds the writer takes but neither writes nor says (-1: none).
    int silentlyDropped = -1;
    // A loss the reader counts for every object it reads (none when empty).
    std::string readLoss;
};

inline Recorder rec;

// A user format for the system folder's cnvusrdef.ini: code, east, north and height,
// parted by spaces.
constexpr int kUserFormatId = 500;
inline const char *const kUserFormatIni =
    "[format_500]\r\nid=Own list\r\nseparator=\" \"\r\nextension=lst\r\nimport=1\r\nexport=1\r\n"
    "field0=type:4\r\nfield1=type:1\r\nfield2=type:2\r\nfield3=type:3\r\n";

inline void onError(const char *message) {
    rec.errors.emplace_back(message);
}

inline void onTick(ConverterContext *) {
    ++rec.ticks;
}

inline void onShellOpen(const char *path) {
    rec.shellOpened.emplace_back(path);
}

inline void onDoc(const char *topic) {
    rec.docs.emplace_back(topic);
}

inline int open(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    rec.events.push_back(std::string("open ") + path + " " + mode + " " + std::to_string(flags));
    if (rec.openResult) ctx->formatState = &rec;
    return rec.openResult;
}

inline int close(ConverterContext *ctx) {
    rec.events.push_back(ctx->formatState ? "close" : "close without state");
    ctx->formatState = nullptr;
    return rec.closeResult;
}

// The reader steps of the roads: tick, attributes flagged by the profile, object
// filter, X-ref before the object exists, create the object with its fields.
inline int read(ConverterContext *ctx) {
    rec.events.push_back("read");
    AttributeList *list = pAttrListNew(4);
    int number = 0;
    for (const Recorder::Object &obj : rec.objects) {
        ++number;
        vCnvCallTick(ctx);
        vAttrListClear(list);
        for (const auto &[name, value] : obj.attrs) {
            boAttrListAdd(list, name.c_str(), value.c_str(),
                          rec.plainReader ? 1 : boCnvIsAttrWanted(ctx, obj.kind, name.c_str()));
        }
        if (!rec.plainReader && !boCnvIsObjectSelected(ctx, obj.kind, list)) continue;
        boCnvApplyXref(ctx, obj.kind, nullptr, list);
        if (obj.kind == kKindPoint) {
            PoPoint *p = PoPointsCreatePoint(ctx->points, number, obj.x, obj.y, 0, "", "");
            vAttrListToHostFields(pViPFieldsGet(ctx->points), p, list);
        } else if (obj.kind == kKindLine) {
            LiLine *l = LiLinesCreate2dLine(ctx->lines, number, "");
            const Point2d a{obj.x, obj.y}, b{obj.x + 1, obj.y + 1};
            LiLineAddP2d(l, nullptr, &a);
            LiLineAddP2d(l, nullptr, &b);
            vAttrListToHostFields(pViLFieldsGet(ctx->lines), l, list);
        }
    }
    vAttrListFree(list);
    static constexpr CnvLossKind kLoss{"object changed", "objects changed"};
    if (!rec.readLoss.empty()) {
        for (size_t i = 0; i < rec.objects.size(); ++i) cnvLedger(ctx).count(kLoss, rec.readLoss);
    }
    if (!rec.readResult) vCnvReportError(ctx, "fake: bad record at line 3");
    return rec.readResult;
}

inline std::string attrsText(const AttributeList *list) {
    std::string text;
    for (int i = 0; i < iAttrListCount(list); ++i) {
        text += std::string(" ") + sAttrListGetName(list, i) + "=" + sAttrListGetValue(list, i);
    }
    return text;
}

// The writer steps: tick, clear the list, the host's callback (0 skips), X-ref, write.
inline int write(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                 YgPolygons *polygons, TrNets *nets, PtClouds *clouds) {
    std::ostringstream head;
    head << "write" << (lines ? " lines" : "") << (points ? " points" : "")
         << (texts ? " texts" : "") << (polygons ? " polygons" : "") << (nets ? " nets" : "")
         << (clouds ? " clouds" : "");
    rec.events.push_back(head.str());
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
        vCnvCallTick(ctx);
        vAttrListClear(ctx->objectAttrs);
        if (!iCnvCallWritePointAttr(ctx, points, p)) continue;
        boCnvApplyXref(ctx, kKindPoint, p, ctx->objectAttrs);
        rec.events.push_back("point " + std::to_string(lPoPointGetID(p)) + attrsText(ctx->objectAttrs));
        if (rec.silentlyDropped != kKindPoint) cnvLedger(ctx).written(kKindPoint);
    }
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        vCnvCallTick(ctx);
        vAttrListClear(ctx->objectAttrs);
        if (!iCnvCallWriteLineAttr(ctx, lines, l)) continue;
        boCnvApplyXref(ctx, kKindLine, l, ctx->objectAttrs);
        rec.events.push_back("line " + std::to_string(lLiLineGetID(l)) + attrsText(ctx->objectAttrs));
        if (rec.silentlyDropped != kKindLine) cnvLedger(ctx).written(kKindLine);
    }
    return rec.writeResult;
}

inline int exportOptions(ConverterContext *, int id, const FormatRow *, int count) {
    rec.events.push_back("exportOptions " + std::to_string(id) + " " + std::to_string(count));
    return 7;
}

inline int importOptions(ConverterContext *, int id, const FormatRow *, int count) {
    rec.events.push_back("importOptions " + std::to_string(id) + " " + std::to_string(count));
    return 8;
}

inline int scan(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows) {
    rec.events.push_back(std::string("scan ") + path + " " + std::to_string(rowIndex) + " " +
                         std::to_string(rows[rowIndex].id));
    boValCatAdd(ctx->valueCatalogue, "S_FCODE", "1001", kKindPoint);
    return 1;
}

inline int extent(ConverterContext *, const char *path, double ext[4]) {
    rec.events.push_back(std::string("extent ") + path);
    ext[0] = 1;
    ext[1] = 2;
    ext[2] = 3;
    ext[3] = 4;
    return 1;
}

// The built-in table's rows (ids, names, extensions, flags) with no real entries, and
// the fake's entries in the HLV and KSC rows: the core's tests never depend on which
// format modules are built.
inline std::vector<FormatRow> makeTable() {
    std::vector<FormatRow> rows(pCnvFormatTable(), pCnvFormatTable() + kCnvTableRows);
    for (FormatRow &row : rows) {
        row.open = nullptr;
        row.close = nullptr;
        row.read = nullptr;
        row.write = nullptr;
        row.exportOptions = nullptr;
        row.importOptions = nullptr;
        row.scanAttributes = nullptr;
        row.getExtent = nullptr;
        if (row.id == 18) {
            row.open = open;
            row.close = close;
            row.read = read;
            row.write = write;
            row.exportOptions = exportOptions;
            row.importOptions = importOptions;
            row.scanAttributes = scan;
            row.getExtent = extent;
        } else if (row.id == 7) {
            row.open = open;
            row.close = close;
            row.write = write;
        }
    }
    return rows;
}

using testfiles::readFile;
using testfiles::writeFile;

// A fresh folder tree (personal, system, common) per test, the fake format installed,
// the shell hook recording, the recorder cleared.
class FakeFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec = Recorder{};
        root_ = std::filesystem::temp_directory_path() /
                ("hv_core_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        personal = (root_ / "personal").string();
        system = (root_ / "system").string();
        common = (root_ / "common").string();
        for (const std::string &d : {personal, system, common}) std::filesystem::create_directories(d);
        table_ = makeTable();
        vCnvTestSetFormatTable(table_.data());
        // The fake reader takes its objects from the recorder, but the road opens only
        // an input that is a file it can read and that is not empty (an empty one holds
        // no objects, whatever its format).
        writeFile(path("in.hlv"), "x");
        vCnvSetShellOpenHook(onShellOpen);
    }

    void TearDown() override {
        vCnvSetShellOpenHook(nullptr);
        vCnvTestSetFormatTable(nullptr);
        std::filesystem::remove_all(root_);
    }

    // A context with the error and tick callbacks registered.
    ConverterContext *newContext(int exportFlag, const char *logFile = "") {
        ConverterContext *ctx =
            pCnvInit2(personal.c_str(), system.c_str(), common.c_str(), logFile, exportFlag);
        vCnvSetErrorMsgCallback(ctx, onError);
        vCnvSetTickCallBack(ctx, onTick);
        return ctx;
    }

    std::string path(const std::string &name) const { return (root_ / name).string(); }

    std::string personal, system, common;

private:
    std::filesystem::path root_;
    std::vector<FormatRow> table_;
};

}  // namespace fake
