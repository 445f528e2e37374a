// Host lines and points -> MapDat / KSC rows.
#include <cmath>
#include <string>

#include "base/num.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/mapdat/mapdat.h"

namespace {

struct ObjectHead {
    std::string name;
    std::string code;
};

// Code and name of the object just handed over; the name falls back to the object's
// running count.
ObjectHead headOf(const ConverterContext *ctx, int32_t count) {
    ObjectHead head;
    head.code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
    char name[9];
    sStrCopyN(name, sAttrListLookup(ctx->objectAttrs, "S_OBJID"), sizeof name);
    head.name = *name ? name : sNumIntToStr(count);
    return head;
}

// "%4d%2d%-8.8s%-8.8s%12.3lf%12.3lf%8.3lf" of (vertex code, type, name, code, north,
// east, height), piece by piece.
void vPutRow(FILE *out, int vertexCode, int type, const ObjectHead &head, const Point3d &p,
             bool heightCounts) {
    const double z = heightCounts && std::isfinite(p.z) && p.z > kHv2grHeightLimit ? p.z : kMapDatNoHeight;
    thread_local std::string row;
    row.clear();
    vSurveyAppendInt(row, vertexCode, 4);
    vSurveyAppendInt(row, type, 2);
    vSurveyAppendText(row, head.name, 8);
    vSurveyAppendText(row, head.code, 8);
    vSurveyAppendFixed(row, p.y, 12, 3);
    vSurveyAppendFixed(row, p.x, 12, 3);
    vSurveyAppendFixed(row, z, 8, 3);
    vSurveyPutLine(out, row);
}

}  // namespace

int boMapDatPatchCount(FILE *out, int32_t count) {
    if (!out || count < 0 || count > kMapDatMaxCount) return 0;
    if (fseek(out, 0, SEEK_SET) != 0) return 0;
    const bool written = fprintf(out, "%6ld", static_cast<long>(count)) == 6;
    return fseek(out, 0, SEEK_END) == 0 && written ? 1 : 0;
}

int boMapDatWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
                  YgPolygons *, TrNets *, PtClouds *) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->out) return 0;
    // The KSC row writes the same rows: its messages name it.
    const char *format = iCnvActiveFormatId(ctx) == kKscFormatId ? "KSC" : "MapDat";
    vSurveyPutRow(file->out, "%6d%16s%12.3lf%12.3lf%8.3lf", 0, "DUMMY-1 DUMMY-2 ", -9999999.999,
                  -9999999.999, kMapDatNoHeight);
    int32_t count = 0;
    // The count is patched into six characters at the end: an object that would need a
    // seventh is refused before anything of it is written.
    const auto roomFor = [&](int32_t objects) {
        if (objects <= kMapDatMaxCount - count) return true;
        vCnvReportErrorF(ctx, "%s: more than %d objects do not fit the count of the file's first row", format,
                         static_cast<int>(kMapDatMaxCount));
        return false;
    };
    bool refused = false;
    const bool linesDone = boSurveyWriteLines(ctx, lines, true, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, format, "line", line, &refused)) return SurveyStep::kLeftOut;
        // Every part starts with vertex code 1 and is counted as an object of the file;
        // all parts carry the line's name and code.
        int32_t parts = 1;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            if (boSurveyEndsPart(elm) && LiElmGetNext(line, elm)) ++parts;
        }
        if (!roomFor(parts)) return SurveyStep::kStop;
        const ObjectHead head = headOf(ctx, ++count);
        count += parts - 1;
        const bool is3d = boLiLineIs3d(line) != 0;
        const int type = (is3d ? 29 : 13) + (head.code.empty() ? 0 : 2);
        bool startsPart = true;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            const int vertexCode = startsPart ? 1 : LiElmGetType(elm) == kLiElmBreak ? 3 : 2;
            vPutRow(file->out, vertexCode, type, head, p, is3d);
            startsPart = boSurveyEndsPart(elm);
        }
        return SurveyStep::kWritten;
    });
    const bool pointsDone = linesDone && boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, format, point, &refused)) return SurveyStep::kLeftOut;
        if (!roomFor(1)) return SurveyStep::kStop;
        const ObjectHead head = headOf(ctx, ++count);
        vPutRow(file->out, 0, head.code.empty() ? 29 : 31, head, *pPoPointGetP(point), true);
        return SurveyStep::kWritten;
    });
    // Rows already written stay in the file and go out, so the file ends whole.
    const bool counted = pointsDone && boMapDatPatchCount(file->out, count);
    return boSurveyWriteDone(file->out) && counted && !refused ? 1 : 0;
}
