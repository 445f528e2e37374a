// Tmod file -> host 3D lines and points, and the scan of its feature codes.
#include "base/num.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/threetab/threetab.h"
#include "formats/survey/tmod/tmod.h"

namespace {

constexpr int kLineSize = 128;      // 127 characters of a line are looked at
constexpr int kScanLineSize = 256;  // the scan looks at 255
constexpr int kDecimals = 2;        // the writer's coordinates carry two decimals
constexpr size_t kRowWidth = 36;    // a written row whose values all fit their fields

// Integers are read whole or not at all: a number beyond 32 bits has run into the
// value after it, and a row holding one is not read.
int boWholeInt(std::string_view text, int32_t *value) {
    return boSurveyScanInt32(text, value) && text.empty();
}

int boWholeFixed(std::string_view text, double *value) {
    return boSurveyScanFixedDecimals(text, kDecimals, value) && text.empty();
}

// The writer's row codes (1, 2, 4, 5) take one digit of their two columns, so a blank
// always stands before them. A digit there belongs to the height ("3.001" is a height
// of three decimals in a row of four values, not 3.00 and the code 1).
bool boBlankBefore(std::string_view text) {
    return !text.empty() && boSurveyIsBlank(text.substr(0, 1));
}

// A row of the written width, read by its columns: values that touch read back.
int boParseColumns(std::string_view line, TmodRow *row) {
    if (line.size() != kRowWidth || !boBlankBefore(svSurveyFrom(line, 35))) return 0;
    TmodRow r{};
    if (!boWholeInt(svSurveyColumns(line, 1, 5), &r.number) ||
        !boWholeFixed(svSurveyColumns(line, 6, 16), &r.x) ||
        !boWholeFixed(svSurveyColumns(line, 17, 26), &r.y) ||
        !boWholeFixed(svSurveyColumns(line, 27, 34), &r.z) ||
        !boWholeInt(svSurveyColumns(line, 35, 36), &r.code)) {
        return 0;
    }
    *row = r;
    return 1;
}

// The coordinates and the row code of a row in the writer's form, after its number:
// the coordinates are told apart by their two decimals.
int boParseWrittenRest(std::string_view rest, int32_t number, TmodRow *row) {
    TmodRow r{};
    r.number = number;
    if (!boSurveyScanFixedDecimals(rest, kDecimals, &r.x) ||
        !boSurveyScanFixedDecimals(rest, kDecimals, &r.y) ||
        !boSurveyScanFixedDecimals(rest, kDecimals, &r.z) || !boBlankBefore(rest) ||
        !boSurveyScanInt32(rest, &r.code) || !boSurveyIsBlank(rest)) {
        return 0;
    }
    *row = r;
    return 1;
}

// A row in the writer's form with a value wider than its field. The number stands in
// columns 1-5 as "%5d" puts it, and an x that fills its 11 columns touches it (a
// zone-prefixed easting, or a missing height that widens the row); a number wider than
// its columns is read from the start of the row (the writer then keeps a blank after it).
int boParseWrittenForm(std::string_view line, TmodRow *row) {
    int32_t number = 0;
    const std::string_view head = svSurveyColumns(line, 1, 5);
    if (head.size() == 5 && boWholeInt(head, &number) &&
        boParseWrittenRest(svSurveyFrom(line, 6), number, row)) {
        return 1;
    }
    return boSurveyScanInt32(line, &number) && boParseWrittenRest(line, number, row);
}

// A value read free-format ends at white space or the row's end: "597,5" or a NUL byte
// within a number makes the row unreadable.
bool boEndsHere(std::string_view rest) {
    return rest.empty() || boSurveyIsBlank(rest.substr(0, 1));
}

int boParseFree(std::string_view line, TmodRow *row) {
    TmodRow r{};
    if (!boSurveyScanInt32(line, &r.number) || !boEndsHere(line) || !boSurveyScanDbl(line, &r.x) ||
        !boEndsHere(line) || !boSurveyScanDbl(line, &r.y) || !boEndsHere(line) ||
        !boSurveyScanDbl(line, &r.z) || !boEndsHere(line) || !boSurveyScanInt32(line, &r.code) ||
        !boEndsHere(line)) {
        return 0;
    }
    *row = r;
    return 1;
}

// What the read leaves out beside the rows it cannot read.
constexpr CnvLossKind kUnknownCode{"row of an unknown row code, not read", "rows of unknown row codes, not read"};
constexpr CnvLossKind kNoLine{"vertex row without a line begun, not read", "vertex rows without a line begun, not read"};

}  // namespace

int boTmodParseRow(std::string_view line, TmodRow *row) {
    const std::string_view trimmed = svSurveyTrimRight(line, " \t");
    return boParseColumns(trimmed, row) || boParseWrittenForm(line, row) || boParseFree(line, row);
}

int boTmodRead(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->in) return 0;
    CnvLedgerEntry entry(ctx, "Tmod", file->path);
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    CnvLedger &ledger = cnvLedger(ctx);
    SurveyLineTally tally(ctx);
    char buffer[kLineSize];
    std::string_view text;
    bool ended = true;
    LiLine *line = nullptr;
    bool lineBegun = false;  // a code-1 row came (kept or not by the filter)
    int32_t objectNo = 1;
    while (boSurveyReadRow(file->in, buffer, kLineSize, &text, &ended)) {
        const int lineNo = iTextRdLineNo(file->in) + (ended ? 0 : 1);
        if (boSurveyIsBlank(text)) continue;
        const std::string where = strCnvMessage("line %d", lineNo);
        TmodRow row{};
        if (!boTmodParseRow(text, &row)) {
            // A line that does not begin with a number is no row at all.
            std::string_view head = text;
            int32_t number = 0;
            if (!boSurveyScanInt(head, &number)) {
                tally.notRow(lineNo);
                continue;
            }
            tally.row();
            if (ended) {
                ledger.count(kSurveyRowBadNumber, where, where + ": a value is missing or no number");
            } else {
                ledger.count(kSurveyRowCut, where, where + ": the file ends inside this row");
            }
            continue;
        }
        tally.row();
        const Point3d p{row.x, row.y, row.z};
        const char *code = sNumIntToStr(row.number);
        switch (row.code) {
            case 1:
                line = nullptr;
                lineBegun = true;
                if (!boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", code)) break;
                vAttrListClear(work);
                boAttrListAdd(work, "S_FCODE", code, 1);
                boCnvApplyXref(ctx, kKindLine, nullptr, work);
                line = LiLinesCreate3dLine(ctx->lines, objectNo++, "");
                vFieldsSetFcode(pViLFieldsGet(ctx->lines), line, sAttrListLookup(work, "S_FCODE"));
                LiLineAddP(line, nullptr, &p);
                break;
            case 2:
            case 4:
                if (line) {
                    LiLineAddP(line, nullptr, &p);
                } else if (!lineBegun) {
                    ledger.count(kNoLine, where, {});
                }
                break;
            case 5: {
                line = nullptr;
                lineBegun = false;
                if (!boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", code)) break;
                vAttrListClear(work);
                boAttrListAdd(work, "S_FCODE", code, 1);
                PoPoint *point = PoPointsCreatePoint(ctx->points, objectNo++, p.x, p.y, p.z, "", "");
                boCnvApplyXref(ctx, kKindPoint, nullptr, work);
                vFieldsSetFcode(pViPFieldsGet(ctx->points), point, sAttrListLookup(work, "S_FCODE"));
                break;
            }
            default:
                ledger.count(kUnknownCode, where, {});
                break;
        }
    }
    tally.finish("Tmod");
    vAttrListFree(work);
    return 1;
}

int boTmodScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 1;
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 1;
    char buffer[kScanLineSize];
    while (boTextRdGetLine(reader, buffer, kScanLineSize)) {
        TmodRow row{};
        if (!boTmodParseRow(buffer, &row)) continue;
        if (row.code == 1 || row.code == 5) {
            boValCatAdd(ctx->valueCatalogue, "S_FCODE", sNumIntToStr(row.number),
                        row.code == 1 ? kKindLine : kKindPoint);
        }
    }
    vTextRdClose(reader);
    return 1;
}
