// GeoCad format entries: records -> host points and 3D lines, and the scan of the
// attribute values for the filter dialogs.
#include <string>

#include "base/msg.h"
#include "base/num.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/geocad/geocad.h"

namespace {

constexpr int kObjectNo = 1;  // every object of the file gets this number
constexpr size_t kInfoMax = 999;

GeoCadReader *pReaderOf(ConverterContext *ctx) {
    return static_cast<GeoCadReader *>(ctx->formatState);
}

// The read's one message: a record that claims more bytes than the file holds ends the
// reading (what was made before it stays, and the read succeeds), and what else could
// not be taken as it stands.
void vNoteCut(ConverterContext *ctx, GeoCadReader &reader) {
    if (reader.cutAt >= 0) {
        cnvLedger(ctx).note(strCnvMessage("the record at byte %lld claims more data than the file holds; "
                                               "reading stopped there and what was read before it is kept",
                                               static_cast<long long>(reader.cutAt)), true);
    }
}

// The line being built from consecutive vertex records.
struct GeoCadLines {
    ConverterContext *ctx;
    GeoCadReader &reader;
    AttributeList *list;      // the record's attributes
    AttributeList *lineList;  // the open line's attributes
    bool open = false;
    bool rejected = false;
    LiLine *line = nullptr;
    LiElm *previous = nullptr;        // element of the previous record, null when it made none
    LiElm *beforePrevious = nullptr;  // element of the record before that
    // Start and middle of the last three-point arc: neither may start another arc (in a
    // run of radius-0 arc vertices, the middle of one arc would otherwise start the
    // next and the two would overlap). Its end may start one.
    LiElm *arcStart = nullptr;
    LiElm *arcMiddle = nullptr;
    bool splines = false;
    bool ellipses = false;

    void point(const Point3d &p) {
        vGeoCadAddTextAttributes(&reader, list);
        vGeoCadAddNumberAttributes(&reader, list);
        if (!boCnvIsObjectSelected(ctx, kKindPoint, list)) return;
        PoPoint *point = PoPointsCreatePoint(ctx->points, kObjectNo, p.x, p.y, p.z, "", "");
        boCnvApplyXref(ctx, kKindPoint, point, list);
        vAttrListToHostFields(pViPFieldsGet(ctx->points), point, list);
        // The label offsets are in hundredths, doubled.
        const GeoCadRecord &r = reader.current;
        if (r.value[kGcNorthRel] != 0) {
            vPoPointSetLabel(point, " ");
            vPoPointSetLabelYoffset(point, r.value[kGcNorthRel] / 100.0 * 2);
        }
        if (r.value[kGcEastRel] != 0) {
            vPoPointSetLabel(point, " ");
            vPoPointSetLabelXoffset(point, r.value[kGcEastRel] / 100.0 * 2);
        }
    }

    // The open line gets its host object at its first vertex record, once kept or
    // rejected by the filter.
    void startLineObject(const std::string &code, int32_t kind) {
        vAttrListClear(lineList);
        boAttrListAdd(lineList, "S_FCODE", code.c_str(), 1);
        if (kind == 5) vGeoCadAddTextAttributes(&reader, lineList);
        if (!boCnvIsObjectSelected(ctx, kKindLine, lineList)) {
            rejected = true;
            return;
        }
        line = LiLinesCreate3dLine(ctx->lines, kObjectNo, "");
        boCnvApplyXref(ctx, kKindLine, line, lineList);
        vAttrListToHostFields(pViLFieldsGet(ctx->lines), line, lineList);
    }

    LiElm *vertex(const Point3d &p) {
        LiElm *added = LiLineAddP(line, nullptr, &p);
        if (!previous) return added;
        const GeoCadRecord &prev = reader.previous;
        if (boGeoCadIsRadiusArc(prev)) {
            boLiElmSet2pArc(line, previous, prev.value[kGcRadius] * 0.001, 0);
        } else if (beforePrevious && boGeoCadIsThreePointArc(prev) &&
                   boGeoCadIsThreePointArc(reader.beforePrevious) && beforePrevious != arcStart &&
                   beforePrevious != arcMiddle) {
            boLiElmSet3pArc(line, beforePrevious);
            arcStart = beforePrevious;
            arcMiddle = previous;
        }
        return added;
    }

    void record() {
        vAttrListClear(list);
        const Point3d p = ptGeoCadRecordPoint(&reader);
        const std::string code = strGeoCadFeatureCode(&reader);
        const int32_t kind = reader.current.value[kGcKind];
        const GeoCadRole role = geoCadRole(kind, open);
        if (kind == 2) splines = true;
        if (kind == 6) ellipses = true;
        if (role.vertex && !open) open = true;
        boAttrListAdd(list, "S_FCODE", code.c_str(), 1);
        if (role.point) point(p);
        LiElm *added = nullptr;
        if (role.vertex && !rejected) {
            if (!line) startLineObject(code, kind);
            if (kind != 5 && line) added = vertex(p);
        }
        if (role.lineEnd) {
            if (line && !rejected) boLiLineCheckAndSetAsPolygon(line, 1);
            open = false;
            rejected = false;
            line = nullptr;
            previous = beforePrevious = arcStart = arcMiddle = nullptr;
        } else {
            beforePrevious = previous;
            previous = added;
        }
    }

    void info() const {
        if (!ellipses && !splines) return;
        std::string text;
        if (ellipses) {
            text += sHlvPoGetText("Ellipser funnet i filen. Disse er konvertert til rettlinjer.");
            text += "\n";
        }
        if (splines) text += sHlvPoGetText("Splines funnet i filen. Disse er konvertert til rettlinjer.");
        if (text.size() > kInfoMax) text.resize(kInfoMax);
        vMsgInfo(text.c_str());
    }
};

int readRecords(ConverterContext *ctx, GeoCadReader &reader, AttributeList *list, AttributeList *lineList) {
    CnvLedgerEntry entry(ctx, "GeoCad", reader.path);
    int32_t code = 0;
    if (!boGeoCadReadHeader(ctx, &reader, &code)) return 0;
    if (code > 0) vCnvSetEnvValue(ctx, "SOSI.COSYS", sNumIntToStr(code));
    GeoCadLines lines{ctx, reader, list, lineList};
    while (boGeoCadNextRecord(&reader)) lines.record();
    lines.info();
    vNoteCut(ctx, reader);
    return 1;
}

// The values of the file's points (kind 1) and of the records that open lines (kind 0).
int scanRecords(ConverterContext *ctx, GeoCadReader &reader, AttributeList *list) {
    CnvLedgerEntry entry(ctx, "GeoCad", reader.path);
    if (!boGeoCadReadHeader(ctx, &reader, nullptr)) return 0;
    ValueCatalogue *catalogue = ctx->valueCatalogue;
    bool open = false;
    bool openerOnly = false;  // no vertex record has followed the one that opened the line
    while (boGeoCadNextRecord(&reader)) {
        const std::string code = strGeoCadFeatureCode(&reader);
        const int32_t kind = reader.current.value[kGcKind];
        const GeoCadRole role = geoCadRole(kind, open);
        if (role.point) {
            boValCatAdd(catalogue, "S_FCODE", code.c_str(), kKindPoint);
            vAttrListClear(list);
            vGeoCadAddNumberAttributes(&reader, list);
            vGeoCadAddTextAttributes(&reader, list);
            boValCatAddList(catalogue, list, kKindPoint);
        }
        if (role.vertex) {
            openerOnly = !open;
            open = true;
        }
        if (open && openerOnly) {
            boValCatAdd(catalogue, "S_FCODE", code.c_str(), kKindLine);
            vAttrListClear(list);
            vGeoCadAddTextAttributes(&reader, list);
            boValCatAddList(catalogue, list, kKindLine);
        }
        if (role.lineEnd) open = false;
    }
    vNoteCut(ctx, reader);
    return 1;
}

}  // namespace

int boGeoCadOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path || ctx->direction) return 0;
    GeoCadReader *reader = pGeoCadFileOpen(path);
    if (!reader) return 0;
    ctx->formatState = reader;
    return 1;
}

int boGeoCadClose(ConverterContext *ctx) {
    if (!ctx || ctx->direction) return 0;
    GeoCadReader *reader = pReaderOf(ctx);
    if (!reader) return 0;
    vGeoCadFileFree(&reader);
    ctx->formatState = nullptr;
    return 1;
}

int boGeoCadRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !pReaderOf(ctx)) return 0;
    AttributeList *list = pAttrListNew(3);
    AttributeList *lineList = pAttrListNew(3);
    int result = 0;
    if (list && lineList)
        result = cnvGuard(0, [&] { return readRecords(ctx, *pReaderOf(ctx), list, lineList); });
    vAttrListFree(list);
    vAttrListFree(lineList);
    return result;
}

int boGeoCadScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    GeoCadReader *reader = pGeoCadFileOpen(path);
    if (!reader) return 0;
    AttributeList *list = pAttrListNew(3);
    const int result = list ? cnvGuard(0, [&] { return scanRecords(ctx, *reader, list); }) : 0;
    vAttrListFree(list);
    vGeoCadFileFree(&reader);
    return result;
}
