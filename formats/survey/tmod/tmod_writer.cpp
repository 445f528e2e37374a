// Host lines and points -> Tmod rows.
#include <string>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/tmod/tmod.h"

namespace {

// "%5d%11.2lf%10.2lf%8.2lf%2d" of (number, x, y, z, code), piece by piece.
void vPutRow(FILE *out, int32_t number, const Point3d &p, int code) {
    const Point3d w = ptSurveyWritable(p);
    thread_local std::string row;
    row.clear();
    vSurveyAppendInt(row, number, 5);
    // A number wider than its 5 columns and an x that fills its 11 would run into one
    // another with no way to tell where the number ends: a blank keeps them apart.
    const size_t x = row.size();
    vSurveyAppendFixed(row, w.x, 11, 2);
    if (x > 5 && row[x] != ' ') row.insert(x, 1, ' ');
    vSurveyAppendFixed(row, w.y, 10, 2);
    vSurveyAppendFixed(row, w.z, 8, 2);
    vSurveyAppendInt(row, code, 2);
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
        if (boSurveyRefusesLine(ctx, "Tmod", "line", line, &refused)) return SurveyStep::kLeftOut;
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
        return SurveyStep::kWritten;
    });
    boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, "Tmod", point, &refused)) return SurveyStep::kLeftOut;
        vPutRow(file->out, iSurveyFcodeNumber(ctx), *pPoPointGetP(point), 5);
        return SurveyStep::kWritten;
    });
    return boSurveyWriteDone(file->out) && !refused ? 1 : 0;
}
