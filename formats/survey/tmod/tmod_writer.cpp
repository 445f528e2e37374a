// Host lines and points -> Tmod rows.
#include <string>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/tmod/tmod.h"

namespace {

void vPutRow(FILE *out, int32_t number, const Point3d &p, int code) {
    const Point3d w = ptSurveyWritable(p);
    std::string row;
    vSurveyAppendF(row, "%5d", static_cast<int>(number));
    // A number wider than its 5 columns and an x that fills its 11 would run into one
    // another with no way to tell where the number ends: a blank keeps them apart.
    std::string x;
    vSurveyAppendF(x, "%11.2lf", w.x);
    if (row.size() > 5 && x[0] != ' ') row += ' ';
    row += x;
    vSurveyAppendF(row, "%10.2lf%8.2lf%2d", w.y, w.z, code);
    vSurveyPutLine(out, row);
}

}  // namespace

int boTmodWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
                YgPolygons *, TrNets *, PtClouds *) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->out) return 0;
    // Lines pass through X-ref before the object is looked at, points with it.
    bool refused = false;
    boSurveyWriteLines(ctx, lines, false, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, "Tmod", "line", line, &refused)) return true;
        const int32_t number = iSurveyFcodeNumber(ctx);
        // Every part starts with row code 1, so it reads back as a line of its own.
        bool startsPart = true;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            const int code = startsPart ? 1 : LiElmGetType(elm) == kLiElmBreak ? 4 : 2;
            vPutRow(file->out, number, p, code);
            startsPart = boSurveyEndsPart(elm);
        }
        return true;
    });
    boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, "Tmod", point, &refused)) return true;
        vPutRow(file->out, iSurveyFcodeNumber(ctx), *pPoPointGetP(point), 5);
        return true;
    });
    return boSurveyWriteDone(file->out) && !refused ? 1 : 0;
}
