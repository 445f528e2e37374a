// MapDat / KSC file -> host 3D lines and points, and the scan of its feature codes.
#include <cmath>
#include <string>

#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/mapdat/mapdat.h"
#include "formats/survey/threetab/threetab.h"

namespace {

constexpr int kLineSize = 256;  // 255 characters of a line are looked at
constexpr size_t kRowWidth = 54;  // the columns of a vertex row
constexpr int kDecimals = 3;      // of the writer's coordinates

std::string_view field(std::string_view line, int first, int last) {
    return svSurveyTrimRight(svSurveyColumns(line, first, last), " ");
}

}  // namespace

MapDatLine eMapDatParseRow(std::string_view line, MapDatRow *row) {
    std::string_view code = svSurveyColumns(line, 1, 4);
    if (!boSurveyScanInt(code, &row->code)) return MapDatLine::kNoRow;
    row->name = field(line, 7, 14);
    row->fcode = field(line, 15, 22);
    if (eSurveyColumnNumber(line, 23, 34, kDecimals, &row->north) != SurveyNum::kOk ||
        eSurveyColumnNumber(line, 35, 46, kDecimals, &row->east) != SurveyNum::kOk) {
        return MapDatLine::kBad;
    }
    switch (eSurveyColumnNumber(line, 47, 54, kDecimals, &row->height)) {
    case SurveyNum::kBad: return MapDatLine::kBad;
    case SurveyNum::kEmpty: row->height = kHv2grNoHeight; break;
    case SurveyNum::kOk:
        // The column holds three decimals: the writer's missing height is read as missing.
        if (std::fabs(row->height - kMapDatNoHeight) < 0.0005) row->height = kHv2grNoHeight;
        break;
    }
    return MapDatLine::kRow;
}

namespace {

// Rows the read leaves out beside those it cannot read.
constexpr CnvLossKind kUnknownCode{"row of an unknown vertex code, not read",
                                   "rows of unknown vertex codes, not read"};
constexpr CnvLossKind kNoLine{"vertex row without a line begun, not read", "vertex rows without a line begun, not read"};

}  // namespace

int boMapDatRead(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->in) return 0;
    CnvLedgerEntry entry(ctx, sMapDatSource(ctx), file->path);
    CnvLedger &ledger = cnvLedger(ctx);
    char buffer[kLineSize];
    std::string_view text;
    bool ended = true;
    // The first row is no data; an empty file holds no objects.
    if (!boSurveyReadRow(file->in, buffer, kLineSize, &text, &ended)) return 1;
    // The writer's first row counts the objects (rows of vertex code 0 or 1) that follow.
    std::string_view head = svSurveyColumns(text, 1, 6);
    int32_t counted = 0;
    if (!boSurveyScanInt32(head, &counted) || !boSurveyIsBlank(head)) counted = 0;
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    SurveyLineTally tally(ctx);
    LiLine *line = nullptr;
    bool lineBegun = false;  // a code-1 row came (kept or not by the filter)
    int32_t objectNo = 1;
    int32_t found = 0;  // objects begun, whatever the filter kept
    bool cut = false;
    while (boSurveyReadRow(file->in, buffer, kLineSize, &text, &ended)) {
        const int lineNo = iTextRdLineNo(file->in) + (ended ? 0 : 1);
        const std::string where = strCnvMessage("line %d", lineNo);
        MapDatRow row{};
        const MapDatLine kind = eMapDatParseRow(text, &row);
        if (kind == MapDatLine::kNoRow) {
            if (!boSurveyIsBlank(text)) tally.notRow(lineNo);
            continue;
        }
        tally.row();
        // A last row without its line end and shorter than a row was cut: its values are
        // not the file's.
        if (!ended && text.size() < kRowWidth) {
            ledger.count(kSurveyRowCut, where, where + ": the file ends inside this row");
            cut = true;
            break;
        }
        if (kind == MapDatLine::kBad) {
            ledger.count(kSurveyRowBadNumber, where, where + ": a coordinate is missing or no number");
            if (row.code == 0 || row.code == 1) {
                // The vertex rows after a line's first row that is left out go to no line,
                // and are counted so.
                ++found;
                line = nullptr;
                lineBegun = false;
            }
            continue;
        }
        if (row.code == 0 || row.code == 1) ++found;
        const Point3d p{row.east, row.north, row.height};
        const std::string fcode(row.fcode);
        switch (row.code) {
            case 0: {
                line = nullptr;
                lineBegun = false;
                if (!boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", fcode.c_str())) break;
                vAttrListClear(work);
                boAttrListAdd(work, "S_FCODE", fcode.c_str(), 1);
                boAttrListAdd(work, "S_OBJID", std::string(row.name).c_str(), 1);
                PoPoint *point = PoPointsCreatePoint(ctx->points, objectNo++, p.x, p.y, p.z, "", "");
                boCnvApplyXref(ctx, kKindPoint, point, work);
                vAttrListToHostFields(pViPFieldsGet(ctx->points), point, work);
                break;
            }
            case 1:
                line = nullptr;
                lineBegun = true;
                if (!boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", fcode.c_str())) break;
                vAttrListClear(work);
                boAttrListAdd(work, "S_FCODE", fcode.c_str(), 1);
                line = LiLinesCreate3dLine(ctx->lines, objectNo++, "");
                boCnvApplyXref(ctx, kKindLine, line, work);
                vFieldsSetFcode(pViLFieldsGet(ctx->lines), line, sAttrListLookup(work, "S_FCODE"));
                LiLineAddP(line, nullptr, &p);
                break;
            case 2:
            case 3:
                if (line) {
                    LiLineAddP(line, nullptr, &p);
                } else if (!lineBegun) {
                    ledger.count(kNoLine, where, {});
                }
                break;
            default:
                ledger.count(kUnknownCode, where, {});
                break;
        }
    }
    vAttrListFree(work);
    if (!cut && found < counted) {
        ledger.note(strCnvMessage("the file is cut short: %d of the %d objects its first row counts are read",
                                  static_cast<int>(found), static_cast<int>(counted)));
    }
    tally.finish(sMapDatSource(ctx));
    return 1;
}

int boMapDatScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 0;
    char buffer[kLineSize];
    if (!boTextRdGetLine(reader, buffer, kLineSize)) {
        vTextRdClose(reader);
        return 0;
    }
    while (boTextRdGetLine(reader, buffer, kLineSize)) {
        MapDatRow row{};
        if (eMapDatParseRow(buffer, &row) == MapDatLine::kNoRow || (row.code != 0 && row.code != 1)) continue;
        boValCatAdd(ctx->valueCatalogue, "S_FCODE", std::string(row.fcode).c_str(),
                    row.code == 0 ? kKindPoint : kKindLine);
    }
    vTextRdClose(reader);
    return 1;
}
