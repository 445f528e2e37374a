// Host lines and points -> Tmod rows.
#include <string>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/tmod/tmod.h"

namespace {

// The coordinate columns: x, y, z; two decimals each.
constexpr int kXWidth = 11;
constexpr int kYWidth = 10;
constexpr int kZWidth = 8;
constexpr int kDecimals = 2;

// "%5d%11.2lf%10.2lf%8.2lf%2d" of (number, x, y, z, code), piece by piece.
void vPutRow(FILE *out, int32_t number, const Point3d &p, int code) {
    const Point3d w = ptSurveyWritable(p);
    thread_local std::string row;
    row.clear();
    vSurveyAppendInt(row, number, 5);
    // A number wider than its 5 columns and an x that fills its 11 would run into one
    // another with no way to tell where the number ends: a blank keeps them apart.
    const size_t x = row.size();
    vSurveyAppendFixed(row, w.x, kXWidth, kDecimals);
    if (x > 5 && row[x] != ' ') row.insert(x, 1, ' ');
    vSurveyAppendFixed(row, w.y, kYWidth, kDecimals);
    vSurveyAppendFixed(row, w.z, kZWidth, kDecimals);
    vSurveyAppendInt(row, code, 2);
    vSurveyPutLine(out, row);
}

// Every coordinate fits its column; a missing height is written as -99999.00, a column
// wider than its own, which the reader takes back by its two decimals.
bool boFits(const Point3d &p) {
    const Point3d w = ptSurveyWritable(p);
    return boSurveyFitsColumn(w.x, kXWidth, kDecimals) && boSurveyFitsColumn(w.y, kYWidth, kDecimals) &&
           (w.z <= kHv2grHeightLimit || boSurveyFitsColumn(w.z, kZWidth, kDecimals));
}

constexpr const char *kTooWide = "a coordinate is wider than its column (x 11, y 10, height 8)";

}  // namespace

int boTmodWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
                YgPolygons *, TrNets *, PtClouds *) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->out) return 0;
    CnvLedgerEntry entry(ctx, "Tmod", file->path);
    SurveyWriteLosses losses(ctx, "Tmod", {"S_FCODE"}, {"S_FCODE"}, false, false);
    // Lines pass through X-ref before the object is looked at, points with it.
    bool refused = false;
    boSurveyWriteLines(ctx, lines, false, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, "Tmod", "line", line, &refused)) return SurveyStep::kLeftOut;
        const int32_t id = lLiLineGetID(line);
        int32_t number = 0;
        if (!boSurveyFcodeNumber(ctx, &number)) {
            vSurveyLeftOutForCode(ctx, kKindLine, id);
            return SurveyStep::kLeftOut;
        }
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            if (!boFits(p)) {
                vSurveyLeftOut(ctx, kKindLine, id, false, kTooWide);
                return SurveyStep::kLeftOut;
            }
        }
        losses.line(line, kKindLine, true);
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
        const int32_t id = lPoPointGetID(point);
        int32_t number = 0;
        if (!boSurveyFcodeNumber(ctx, &number)) {
            vSurveyLeftOutForCode(ctx, kKindPoint, id);
            return SurveyStep::kLeftOut;
        }
        if (!boFits(*pPoPointGetP(point))) {
            vSurveyLeftOut(ctx, kKindPoint, id, false, kTooWide);
            return SurveyStep::kLeftOut;
        }
        losses.point(point);
        vPutRow(file->out, number, *pPoPointGetP(point), 5);
        return SurveyStep::kWritten;
    });
    losses.finish();
    return boSurveyWriteDone(file->out) && !refused ? 1 : 0;
}
