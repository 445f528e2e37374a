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

std::string_view field(std::string_view line, int first, int last) {
    return svSurveyTrimRight(svSurveyColumns(line, first, last), " ");
}

}  // namespace

int boMapDatParseRow(std::string_view line, MapDatRow *row) {
    std::string_view code = svSurveyColumns(line, 1, 4);
    if (!boSurveyScanInt(code, &row->code)) return 0;
    row->name = field(line, 7, 14);
    row->fcode = field(line, 15, 22);
    row->north = dSurveyAtof(svSurveyColumns(line, 23, 34));
    row->east = dSurveyAtof(svSurveyColumns(line, 35, 46));
    row->height = dSurveyAtof(svSurveyColumns(line, 47, 54));
    // The column holds three decimals: the writer's missing height is read as missing.
    if (std::fabs(row->height - kMapDatNoHeight) < 0.0005) row->height = kHv2grNoHeight;
    return 1;
}

int boMapDatRead(ConverterContext *ctx) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->in) return 0;
    char buffer[kLineSize];
    if (!boTextRdGetLine(file->in, buffer, kLineSize)) return 0;  // the first row: no data
    // The writer's first row counts the objects (rows of vertex code 0 or 1) that follow.
    std::string_view head = svSurveyColumns(buffer, 1, 6);
    int32_t counted = 0;
    if (!boSurveyScanInt32(head, &counted) || !boSurveyIsBlank(head)) counted = 0;
    AttributeList *work = pAttrListNew(3);
    if (!work) return 0;
    LiLine *line = nullptr;
    int32_t objectNo = 1;
    int32_t found = 0;  // objects begun, whatever the filter kept
    bool cut = false;
    for (int lineNo = iTextRdLineNo(file->in); boTextRdGetLine(file->in, buffer, kLineSize);
         lineNo = iTextRdLineNo(file->in)) {
        MapDatRow row{};
        if (!boMapDatParseRow(buffer, &row)) continue;
        // A last row without its line end and shorter than a row was cut: its values are not
        // the file's.
        if (iTextRdLineNo(file->in) == lineNo && std::string_view(buffer).size() < kRowWidth) {
            cut = true;
            break;
        }
        if (row.code == 0 || row.code == 1) ++found;
        const Point3d p{row.east, row.north, row.height};
        const std::string fcode(row.fcode);
        switch (row.code) {
            case 0: {
                line = nullptr;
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
                if (line) LiLineAddP(line, nullptr, &p);
                break;
            default:
                break;
        }
    }
    vAttrListFree(work);
    if (cut) {
        vCnvReportErrorF(ctx, "MapDat: %s is cut short in line %d: that row is left out", file->path,
                         iTextRdLineNo(file->in) + 1);
    } else if (found < counted) {
        vCnvReportErrorF(ctx, "MapDat: %s is cut short: %d of the %d objects its first row counts are read",
                         file->path, static_cast<int>(found), static_cast<int>(counted));
    }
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
        if (!boMapDatParseRow(buffer, &row) || (row.code != 0 && row.code != 1)) continue;
        boValCatAdd(ctx->valueCatalogue, "S_FCODE", std::string(row.fcode).c_str(),
                    row.code == 0 ? kKindPoint : kKindLine);
    }
    vTextRdClose(reader);
    return 1;
}
