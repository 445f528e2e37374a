// Oracle export format entries: open keeps the chosen path, write makes one file pair per
// non-empty kind, close forgets the path. Reading is refused.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/path.h"
#include "base/str.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/cadgis/sdo/sdo.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// The setting's buffer: longer than any SRID, so that a longer text is refused and not
// cut into another number.
constexpr int kSridReadSize = 256;
constexpr size_t kSridMax = 19;

constexpr CnvLossKind kSmallLine{"line with fewer than two vertices not written",
                                 "lines with fewer than two vertices not written", kKindLine};
constexpr CnvLossKind kSmallPolygon{"polygon with fewer than three corners not written",
                                    "polygons with fewer than three corners not written", kKindPolygon};

// The state of an open export, in formatState.
struct SdoExportState {
    std::string path;
};

SdoExportState *stateOf(ConverterContext *ctx) {
    return static_cast<SdoExportState *>(ctx->formatState);
}

int writeTables(ConverterContext *ctx, const std::string &path, LiLines *lines, PoPoints *points, TeTexts *texts,
                YgPolygons *polygons, TrNets *nets, PtClouds *clouds) {
    SdoSettings settings;
    std::string why;
    if (!boSdoReadSettings(ctx, &settings, &why)) {
        vCnvReportError(ctx, why.c_str());
        return 0;
    }
    const SdoTable all[] = {
        {kKindLine, "_line", iLiLinesGetCount(lines) > 0 ? lines : nullptr},
        {kKindPolygon, "_poly", iYgPolygonsGetCount(polygons) > 0 ? polygons : nullptr},
        {kKindPoint, "_point", iPoPointsGetCount(points) > 0 ? points : nullptr},
        {kKindText, "_text", iTeTextsGetCount(texts) > 0 ? texts : nullptr},
    };
    // Every name is settled before a file is made: one that does not fit fails the
    // write whole.
    for (const SdoTable &t : all) {
        std::string file;
        if (t.collection && !boSdoFilePath(path, t.suffix, "ctl", &file)) {
            vCnvReportErrorF(ctx, "SDO: the name of the files %s with suffix %s is too long", path.c_str(), t.suffix);
            return 0;
        }
    }
    // The tables hold lines, polygons, points and texts: the road says the other kinds as
    // handed and not written.
    (void)nets, (void)clouds;
    int result = 1;
    int tooSmall[2] = {0, 0};  // lines, polygons
    for (const SdoTable &t : all) {
        if (!t.collection) continue;
        bool stop = false;
        int small = 0;
        if (!iSdoWriteTable(ctx, path, settings, t, &stop, &small)) result = 0;
        if (t.kind == kKindLine || t.kind == kKindPolygon) tooSmall[t.kind == kKindPolygon] = small;
        if (stop) return 0;
    }
    cnvLedger(ctx).count(kSmallLine, {}, {}, tooSmall[0]);
    cnvLedger(ctx).count(kSmallPolygon, {}, {}, tooSmall[1]);
    return result;
}

}  // namespace

int boSdoReadSettings(ConverterContext *ctx, SdoSettings *settings, std::string *why) {
    *settings = SdoSettings{};
    char srid[kSridReadSize] = {};
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        if (boHlvInifSetSection(ini, "Cnv_SDO_Export")) {
            settings->useX = iHlvInifGetInt(ini, "useX", 0) != 0;
            settings->addExit = iHlvInifGetInt(ini, "add_exit", 0) != 0;
            boHlvInifGetEntry(ini, "SRID", "", srid, kSridReadSize);
        }
        vHlvInifClose(ini);
    }
    // The SRID is written into every record as it stands: only a whole number may go
    // there (text would shift the record's fields or load as something else).
    std::string_view text = srid;
    const size_t begin = text.find_first_not_of(" \t");
    text = begin == std::string_view::npos ? std::string_view() : text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    const bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!text.empty() && (!whole || text.size() > kSridMax || std::strlen(srid) >= kSridReadSize - 1)) {
        if (why) *why = strCnvMessage("SDO: the SRID '%s' of the export settings is not a whole number of at most "
                                      "19 characters; nothing is written",
                                      srid);
        return 0;
    }
    settings->srid = std::string(text);
    return 1;
}

int boSdoOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path) return 0;
    if (!ctx->direction) {
        vCnvReportErrorText(ctx, "Reading SDO-files not supported....");
        return 0;
    }
    if (std::strlen(path) > static_cast<size_t>(kCnvPathSize - 1)) {
        vCnvReportErrorF(ctx, "SDO: the path %s is too long", path);
        return 0;
    }
    return cnvGuard(0, [&] {
        ctx->formatState = new SdoExportState{path};
        return 1;
    });
}

int boSdoClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (!ctx->direction || !ctx->formatState) {
        vCnvReportError(ctx, "SDO: Somebody did a booboo.");
        return 0;
    }
    delete stateOf(ctx);
    ctx->formatState = nullptr;
    return 1;
}

int boSdoWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons,
               TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx || !ctx->direction || !ctx->formatState) return 0;
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, "SDO", stateOf(ctx)->path);
        return writeTables(ctx, stateOf(ctx)->path, lines, points, texts, polygons, trNets, ptClouds);
    });
}
