// GEO (SBG) format entries. The reader or writer lives in formatState from open to close;
// neither uses the object filter, the cross-reference table or the write-attribute
// callbacks: every object of the file is read, every line and point given is written.
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/geo/geo.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// The format's section of the settings file is selected; it holds no key yet.
void touchSettings(ConverterContext *ctx, const char *section) {
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        boHlvInifSetSection(ini, section);
        vHlvInifClose(ini);
    }
}

}  // namespace

int boSbgGeoOpen(ConverterContext *ctx, const char *path, const char *, int flags) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        if (ctx->direction) {
            touchSettings(ctx, "Cnv_SbgGeo_Export");
            SbgGeoWriter *writer = pSbgGeoFileCreate(path);
            if (!writer) return 0;
            ctx->formatState = writer;
            return 1;
        }
        touchSettings(ctx, "Cnv_SbgGeo_Import");
        SbgGeoReader *reader = pSbgGeoFileOpen(path);
        if (!reader) return 0;
        reader->ctx = ctx;
        vSbgGeoSetUseGeoId(reader, flags);
        ctx->formatState = reader;
        return 1;
    });
}

int boSbgGeoClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    int result = 1;
    if (ctx->direction) {
        SbgGeoWriter *writer = static_cast<SbgGeoWriter *>(ctx->formatState);
        const bool reported = writer && writer->failed;
        const std::string path = writer ? writer->path : std::string();
        // A write that failed leaves an incomplete file, whatever the close says.
        if (!boSbgGeoFileFreeWriter(writer) || reported) {
            if (!reported) vCnvReportErrorF(ctx, "GEO (SBG): could not write %s", path.c_str());
            result = 0;
        }
    } else {
        vSbgGeoFileFreeReader(static_cast<SbgGeoReader *>(ctx->formatState));
    }
    ctx->formatState = nullptr;
    return result;
}

int boSbgGeoRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    SbgGeoReader *reader = static_cast<SbgGeoReader *>(ctx->formatState);
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "GEO (SBG)", reader->path);
        vSbgGeoFileRead(reader, ctx->lines, ctx->points, ctx->polygons);
        return 1;
    });
}

int boSbgGeoWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx || !ctx->direction || !ctx->formatState) return 0;
    SbgGeoWriter *writer = static_cast<SbgGeoWriter *>(ctx->formatState);
    return cnvGuard(0, [&] {
        return boSbgGeoFileWrite(ctx, writer, lines, points, texts, polygons, trNets, ptClouds) ? 1 : 0;
    });
}
