// DSFL format entries: reading only, with the attribute scan and the file extent.
#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/dsfl/dsfl.h"

namespace {

// Connects the DSFL engine to the converter. Opening stores a reader in ctx->formatState, reading
// pulls objects from it one by one into the host collections, and closing frees it, so a read
// needs a successful open first. The attribute scan and the extent query leave formatState alone:
// both open a reader of their own and free it before they return.
DsflReader *readerOf(ConverterContext *ctx) {
    return static_cast<DsflReader *>(ctx->formatState);
}

// The host object of the engine's current object, created in its collection with the
// running number n (a surface's polygon exists already and gets n as its id); null when
// the collection cannot take it.
void *pCreateObject(ConverterContext *ctx, DsflReader *reader, int kind, YgPolygon *polygon, int32_t n) {
    switch (kind) {
    case kDsflLine: {
        LiLine *line = LiLinesCreate3dLine(ctx->lines, n, "");
        if (line) boDsflFileFillLine(reader, line);
        return line;
    }
    case kDsflPoint: {
        PoPoint *point = PoPointsCreatePoint(ctx->points, n, 0, 0, 0, "", "");
        if (point) boDsflFileFillPoint(reader, point);
        return point;
    }
    case kDsflText: {
        TeText *text = TeTextsCreateText(ctx->texts, n, 0, 0, "", "");
        if (text) boDsflFileFillText(reader, text);
        return text;
    }
    default:
        vYgPolygonSetID(ctx->polygons, polygon, n);
        return polygon;
    }
}

ViFields *pFieldsOf(ConverterContext *ctx, int kind) {
    switch (kind) {
    case kDsflLine: return pViLFieldsGet(ctx->lines);
    case kDsflPoint: return pViPFieldsGet(ctx->points);
    case kDsflText: return pViTFieldsGet(ctx->texts);
    default: return pViYFieldsGet(ctx->polygons);
    }
}

}  // namespace

int boDsflOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path || ctx->direction) return 0;
    DsflReader *reader = pDsflFileOpen(path, ctx);
    if (!reader) return 0;
    // Set before the first read, because the engine tests objects against the extent as it meets
    // them and passes over those outside.
    if (ctx->readExtentSet) {
        const double extent[4] = {ctx->readExtent.xmin, ctx->readExtent.ymin, ctx->readExtent.xmax,
                                  ctx->readExtent.ymax};
        vDsflFileSetReadExtent(reader, extent);
    }
    ctx->formatState = reader;
    return 1;
}

int boDsflClose(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    vDsflFileFree(readerOf(ctx));
    // With the pointer cleared, a second close or a later read returns 0 instead of using the
    // freed reader.
    ctx->formatState = nullptr;
    return 1;
}

int boDsflRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    DsflReader *reader = readerOf(ctx);
    AttributeList *list = pAttrListNew(20);
    if (!list) return 0;
    const int result = cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "DSFL", reader->path);
        // n numbers the objects kept, number those the engine has met. If the first of three
        // objects is not selected, the other two get n 0 and 1 while number is 2 and 3.
        int32_t n = 0;
        int32_t number = 0;
        YgPolygon *polygon = nullptr;
        for (int kind; (kind = iDsflFileReadObject(reader, &number, &polygon, ctx->polygons)) != kDsflEnd;) {
            vAttrListClear(list);
            for (int i = 0; i < iDsflFileAttrCount(reader); ++i) {
                const char *name = sDsflFileAttrName(reader, i);
                boAttrListAdd(list, name, sDsflFileAttrValue(reader, i), boCnvIsAttrWanted(ctx, kind, name));
            }
            if (!boCnvIsObjectSelected(ctx, kind, list)) {
                // The engine has already made a surface's polygon in the collection, so a rejected
                // one must be taken out again. Other kinds are created only after the selection
                // and leave nothing to undo.
                if (polygon) vYgPolygonsDeleteLine(ctx->polygons, polygon);
                continue;
            }
            void *object = pCreateObject(ctx, reader, kind, polygon, n);
            // n stays as it is here, so the next object takes the same number and the ids have no
            // gap.
            if (!object) continue;
            boCnvApplyXref(ctx, kind, object, list);
            ++n;
            vAttrListToHostFields(pFieldsOf(ctx, kind), object, list);
            vCnvCallTick(ctx);
        }
        return 1;
    });
    vAttrListFree(list);
    return result;
}

int boDsflScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    // Opened without a context, so the scan logs and counts no loss, and without a read extent, so
    // objects anywhere in the file add their values.
    DsflReader *reader = pDsflFileOpen(path);
    if (!reader) return 0;
    const int result = cnvGuard(0, [&] {
        int32_t number = 0;
        for (int kind; (kind = iDsflFileScanObject(reader, &number)) != kDsflEnd;) {
            for (int i = 0; i < iDsflFileAttrCount(reader); ++i)
                boValCatAdd(ctx->valueCatalogue, sDsflFileAttrName(reader, i), sDsflFileAttrValue(reader, i), kind);
            vCursorBusyStep();
        }
        return 1;
    });
    vDsflFileFree(reader);
    return result;
}

int boDsflGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    DsflReader *reader = pDsflFileOpen(path);
    if (!reader) return 0;
    // When the engine finds no coordinate it returns 0 and leaves the caller's four values
    // untouched.
    const int result = cnvGuard(0, [&] { return boDsflFileGetExtent(reader, extent); });
    vDsflFileFree(reader);
    return result;
}
