// 3-tab file -> host 3D lines and points, and the scan of its feature codes.
#include <string>

#include "base/num.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/threetab/threetab.h"

namespace {

// At most 255 characters of a line are looked at.
constexpr int kLineSize = 256;
// The writer's coordinates carry exactly three decimals.
constexpr int kDecimals = 3;

bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A number read ends the row or is followed by white space: "597,5" or "597" and a NUL
// byte are no number of their own.
bool endsHere(std::string_view rest) {
    return rest.empty() || isWhite(rest.front());
}

// The three coordinates of a row in the writer's form: exactly three values of three
// decimals each and nothing after them. 0 leaves the row untouched.
int boParseWrittenCoords(std::string_view rest, Tab3Row *row) {
    double v[3];
    for (double &value : v) {
        if (!boSurveyScanFixedDecimals(rest, kDecimals, &value)) return 0;
    }
    if (!boSurveyIsBlank(rest)) return 0;
    row->north = v[0];
    row->east = v[1];
    row->height = v[2];
    return 1;
}

void vAddVertex(LiLine *line, const Tab3Row &row) {
    const Point3d p{row.east, row.north, row.height};
    LiLineAddP(line, nullptr, &p);
}

// a + 1 == b without overflow at the top of the 32-bit range.
bool boFollows(int32_t a, int32_t b) {
    return static_cast<int64_t>(a) + 1 == static_cast<int64_t>(b);
}

// The rows of a file in order: runs of numbers that count up by one become lines, every
// other row a point.
struct Tab3Reading {
    ConverterContext *ctx;
    AttributeList *work;
    Tab3Row prev{};
    bool havePrev = false;
    int32_t objectNo = 0;
    bool inRun = false;
    bool keep = false;
    LiLine *line = nullptr;

    // A row that belongs to no run becomes a point, when the filter keeps its number.
    void point(const Tab3Row &row) {
        const char *value = sNumIntToStr(row.number);
        if (!boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", value)) return;
        vAttrListClear(work);
        boAttrListAdd(work, "S_FCODE", value, 1);
        boCnvApplyXref(ctx, kKindPoint, nullptr, work);
        PoPoint *p = PoPointsCreatePoint(ctx->points, objectNo++, row.east, row.north, row.height, "", "");
        vFieldsSetFcode(pViPFieldsGet(ctx->points), p, sAttrListLookup(work, "S_FCODE"));
    }

    void add(const Tab3Row &row) {
        if (!havePrev) {
            prev = row;
            havePrev = true;
            return;
        }
        if (boFollows(prev.number, row.number)) {
            if (!inRun) {
                inRun = true;
                line = nullptr;
                const char *value = sNumIntToStr(prev.number);
                keep = boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", value) != 0;
                vAttrListClear(work);
                boAttrListAdd(work, "S_FCODE", value, 1);
                boCnvApplyXref(ctx, kKindLine, nullptr, work);
            }
            if (keep) {
                if (!line) {
                    line = LiLinesCreate3dLine(ctx->lines, objectNo++, "");
                    vFieldsSetFcode(pViLFieldsGet(ctx->lines), line, sAttrListLookup(work, "S_FCODE"));
                }
                vAddVertex(line, prev);
            }
        } else {
            end();
        }
        prev = row;
    }

    // The row before ends whatever it belonged to.
    void end() {
        if (inRun) {
            if (keep && line) vAddVertex(line, prev);
        } else {
            point(prev);
        }
        inRun = false;
        keep = false;
        line = nullptr;
    }

    void finish() {
        if (havePrev) end();
    }
};

}  // namespace

void vFieldsSetFcode(ViFields *fields, void *object, const char *value) {
    vAttrSetHostField(fields, object, "S_FCODE", value);
}

Tab3Parse tab3ParseRow(std::string_view line, Tab3Row *row) {
    Tab3Parse parse{Tab3Line::kNoRow, 0, false};
    int32_t type = 0, number = 0;
    if (!boSurveyScanInt(line, &type)) return parse;
    parse.integers = 1;
    parse.kind = Tab3Line::kBad;
    if (!endsHere(line) || !boSurveyScanInt32(line, &number) || !endsHere(line)) return parse;
    parse.integers = 2;
    row->type = type;
    row->number = number;
    if (boParseWrittenCoords(line, row)) {
        parse.kind = Tab3Line::kRow;
        parse.written = true;
        return parse;
    }
    // Free format.
    double v[3];
    int n = 0;
    for (; n < 3 && !boSurveyIsBlank(line); ++n) {
        if (!boSurveyScanDbl(line, &v[n]) || !endsHere(line)) return parse;
    }
    if (n == 0) {
        parse.kind = Tab3Line::kNumbered;
        return parse;
    }
    if (n < 3) return parse;
    row->north = v[0];
    row->east = v[1];
    row->height = v[2];
    parse.kind = Tab3Line::kRow;
    return parse;
}

int boTab3Read(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->in) return 0;
    CnvLedgerEntry entry(ctx, "3-tab", file->path);
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    Tab3Reading reading{ctx, work};
    SurveyLineTally tally(ctx);
    CnvLedger &ledger = cnvLedger(ctx);
    char buffer[kLineSize];
    std::string_view text;
    bool ended = true;
    bool allWritten = true;  // every row so far is in the writer's form
    while (boSurveyReadRow(file->in, buffer, kLineSize, &text, &ended)) {
        const int lineNo = iTextRdLineNo(file->in) + (ended ? 0 : 1);
        const std::string where = strCnvMessage("line %d", lineNo);
        Tab3Row row = reading.prev;
        const Tab3Parse parse = tab3ParseRow(text, &row);
        if (parse.kind == Tab3Line::kNoRow) {
            if (!boSurveyIsBlank(text)) tally.notRow(lineNo);
            continue;
        }
        tally.row();
        // A last line without its line end was cut when it is no whole row, or when it
        // leaves the writer's form that every row before it kept ("12.5" of "12.500").
        if (!ended && (parse.kind != Tab3Line::kRow || (allWritten && !parse.written))) {
            ledger.count(kSurveyRowCut, where, where + ": the file ends inside this row");
            break;
        }
        allWritten = allWritten && parse.written;
        if (parse.kind == Tab3Line::kBad || (parse.kind == Tab3Line::kNumbered && !reading.havePrev)) {
            ledger.count(kSurveyRowBadNumber, where,
                         where + (parse.kind == Tab3Line::kBad ? ": a number is missing or no number"
                                                               : ": a first row without coordinates"));
            continue;
        }
        reading.add(row);
    }
    reading.finish();
    tally.finish("3-tab");
    vAttrListFree(work);
    return 1;
}

int boTab3ScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 0;
    char buffer[kLineSize];
    Tab3Row row{};
    if (!boTextRdGetLine(reader, buffer, kLineSize) || tab3ParseRow(buffer, &row).integers < 2) {
        vTextRdClose(reader);
        return 0;
    }
    bool inRun = false;
    bool continued = false;
    while (boTextRdGetLine(reader, buffer, kLineSize)) {
        const int32_t previous = row.number;
        if (tab3ParseRow(buffer, &row).integers < 2) {
            vTextRdClose(reader);
            return 0;
        }
        continued = boFollows(previous, row.number);
        if (!inRun) {
            boValCatAdd(ctx->valueCatalogue, "S_FCODE", sNumIntToStr(previous),
                        continued ? kKindLine : kKindPoint);
        }
        inRun = continued;
    }
    if (!continued) {
        boValCatAdd(ctx->valueCatalogue, "S_FCODE", sNumIntToStr(row.number), kKindPoint);
    }
    vTextRdClose(reader);
    return 1;
}
