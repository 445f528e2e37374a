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

// A row that belongs to no run becomes a point, when the filter keeps its number.
void vMakePoint(ConverterContext *ctx, AttributeList *work, const Tab3Row &row,
                int32_t *objectNo) {
    const char *value = sNumIntToStr(row.number);
    if (!boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", value)) return;
    vAttrListClear(work);
    boAttrListAdd(work, "S_FCODE", value, 1);
    boCnvApplyXref(ctx, kKindPoint, nullptr, work);
    PoPoint *point = PoPointsCreatePoint(ctx->points, (*objectNo)++, row.east, row.north,
                                         row.height, "", "");
    vFieldsSetFcode(pViPFieldsGet(ctx->points), point, sAttrListLookup(work, "S_FCODE"));
}

// Whether a line without a line end, the last of the file, was cut: it was when it
// lacks a coordinate, or when it is not in the writer's form and every row before it
// was. allWritten is kept up to date by every line passed in.
bool boCutRow(std::string_view line, bool ended, bool *allWritten) {
    int32_t value;
    if (!boSurveyScanInt(line, &value)) return false;  // no row: a remark
    if (!boSurveyScanInt(line, &value)) return !ended;
    Tab3Row row{};
    const bool written = boParseWrittenCoords(line, &row) != 0;
    int coords = 0;
    for (double v; coords < 3 && boSurveyScanDbl(line, &v);) ++coords;
    const bool cut = !ended && (coords < 3 || (*allWritten && !written));
    *allWritten = *allWritten && written;
    return cut;
}

// "3-tab: <file> is cut short in line <n>: that row is left out".
void vReportCut(ConverterContext *ctx, const SurveyFile *file) {
    vCnvReportErrorF(ctx, "3-tab: %s is cut short in line %d: that row is left out", file->path,
                     iTextRdLineNo(file->in) + 1);
}

// a + 1 == b without overflow at the top of the 32-bit range.
bool boFollows(int32_t a, int32_t b) {
    return static_cast<int64_t>(a) + 1 == static_cast<int64_t>(b);
}

}  // namespace

void vFieldsSetFcode(ViFields *fields, void *object, const char *value) {
    vAttrSetHostField(fields, object, "S_FCODE", value);
}

int iTab3ParseRow(std::string_view line, Tab3Row *row) {
    if (!boSurveyScanInt(line, &row->type)) return 0;
    if (!boSurveyScanInt(line, &row->number)) return 1;
    if (boParseWrittenCoords(line, row)) return 2;
    // Free format: fields are taken as far as they can be read.
    if (boSurveyScanDbl(line, &row->north) && boSurveyScanDbl(line, &row->east)) {
        boSurveyScanDbl(line, &row->height);
    }
    return 2;
}

int boTab3Read(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->in) return 0;
    char buffer[kLineSize];
    Tab3Row cur{};
    bool allWritten = true;
    int lineNo = iTextRdLineNo(file->in);
    if (!boTextRdGetLine(file->in, buffer, kLineSize)) return 0;
    if (boCutRow(buffer, iTextRdLineNo(file->in) != lineNo, &allWritten)) {
        vReportCut(ctx, file);
        return 1;
    }
    if (!iTab3ParseRow(buffer, &cur)) return 0;

    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    Tab3Row prev{};
    int32_t objectNo = 0;
    bool inRun = false;
    bool keep = false;
    bool continued = false;  // the current row continued a run
    LiLine *line = nullptr;
    for (lineNo = iTextRdLineNo(file->in); boTextRdGetLine(file->in, buffer, kLineSize);
         lineNo = iTextRdLineNo(file->in)) {
        if (boCutRow(buffer, iTextRdLineNo(file->in) != lineNo, &allWritten)) {
            vReportCut(ctx, file);
            break;
        }
        Tab3Row next = cur;
        if (!iTab3ParseRow(buffer, &next)) continue;  // remarks, empty lines
        prev = cur;
        cur = next;
        if (boFollows(prev.number, cur.number)) {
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
                    vFieldsSetFcode(pViLFieldsGet(ctx->lines), line,
                                    sAttrListLookup(work, "S_FCODE"));
                }
                vAddVertex(line, prev);
            }
            continued = true;
            continue;
        }
        if (inRun) {
            if (keep && line) vAddVertex(line, prev);
        } else {
            vMakePoint(ctx, work, prev, &objectNo);
        }
        inRun = false;
        keep = false;
        line = nullptr;
        continued = false;
    }
    if (continued) {
        if (keep && line) vAddVertex(line, cur);
    } else {
        vMakePoint(ctx, work, cur, &objectNo);
    }
    vAttrListFree(work);
    return 1;
}

int boTab3ScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return 0;
    char buffer[kLineSize];
    Tab3Row row{};
    if (!boTextRdGetLine(reader, buffer, kLineSize) || iTab3ParseRow(buffer, &row) < 2) {
        vTextRdClose(reader);
        return 0;
    }
    bool inRun = false;
    bool continued = false;
    while (boTextRdGetLine(reader, buffer, kLineSize)) {
        const int32_t previous = row.number;
        if (iTab3ParseRow(buffer, &row) < 2) {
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
