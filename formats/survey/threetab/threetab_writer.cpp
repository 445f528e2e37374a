// Host lines and points -> 3-tab rows.
#include <string>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/threetab/threetab.h"

namespace {

// " 03  %5d %13.3lf%13.3lf%13.3lf" of (number, north, east, height), piece by piece.
void vPutRow(FILE *out, int32_t number, const Point3d &p) {
    const Point3d w = ptSurveyWritable(p);
    thread_local std::string row;
    row.assign(" 03  ");
    vSurveyAppendInt(row, number, 5);
    row += ' ';
    vSurveyAppendFixed(row, w.y, 13, 3);
    vSurveyAppendFixed(row, w.x, 13, 3);
    vSurveyAppendFixed(row, w.z, 13, 3);
    vSurveyPutLine(out, row);
}

// Vertex numbers count up from the line's S_FCODE; past the top of the 32-bit range
// they wrap as the 32-bit integer they are written from.
int32_t iNextNumber(int32_t number) {
    return static_cast<int32_t>(static_cast<uint32_t>(number) + 1u);
}

}  // namespace

int boTab3Write(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
                YgPolygons *, TrNets *, PtClouds *) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->out) return 0;
    bool refused = false;
    boSurveyWriteLines(ctx, lines, true, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, "3-tab", "line", line, &refused)) return SurveyStep::kLeftOut;
        // Each part counts up from S_FCODE again: the drop in number ends the run, and the
        // part reads back as a line of its own with the line's S_FCODE.
        const int32_t fcode = iSurveyFcodeNumber(ctx);
        int32_t number = fcode;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            vPutRow(file->out, number, p);
            number = boSurveyEndsPart(elm) ? fcode : iNextNumber(number);
        }
        return SurveyStep::kWritten;
    });
    boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, "3-tab", point, &refused)) return SurveyStep::kLeftOut;
        vPutRow(file->out, iSurveyFcodeNumber(ctx), *pPoPointGetP(point));
        return SurveyStep::kWritten;
    });
    return boSurveyWriteDone(file->out) && !refused ? 1 : 0;
}
