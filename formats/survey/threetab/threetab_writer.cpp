// Host lines and points -> 3-tab rows.
#include <string>

#include "formats/survey/common/survey_io.h"
#include "formats/survey/threetab/threetab.h"

namespace {

// With three decimals and the point, 13 columns leave 9 characters for the sign and whole digits:
// 999999999.999 and -99999999.999 just fit.
constexpr int kWidth = 13;  // of a coordinate
constexpr int kDecimals = 3;

// The rows carry the objects by their numbers alone: what the numbers cannot keep apart
// is said.
constexpr CnvLossKind kJoined{"object whose first number follows the row before it, read back joined to it",
                              "objects whose first number follows the row before them, read back joined to it"};
constexpr CnvLossKind kLoneVertex{"line of one vertex, read back as a point", "lines of one vertex, read back as points"};
constexpr CnvLossKind kNumbersPastRange{"line not written: its vertex numbers run past 2147483647",
                                        "lines not written: their vertex numbers run past 2147483647", kKindLine};

// " 03  %5d %13.3lf%13.3lf%13.3lf" of (number, north, east, height), piece by piece.
void vPutRow(FILE *out, int32_t number, const Point3d &p) {
    // The same conversion as in boFits, so the value measured there is the value printed here.
    const Point3d w = ptSurveyWritable(p);
    thread_local std::string row;
    row.assign(" 03  ");
    vSurveyAppendInt(row, number, 5);
    row += ' ';
    // North goes first, so y is written before x; the reader takes the columns back in that order.
    vSurveyAppendFixed(row, w.y, kWidth, kDecimals);
    vSurveyAppendFixed(row, w.x, kWidth, kDecimals);
    vSurveyAppendFixed(row, w.z, kWidth, kDecimals);
    vSurveyPutLine(out, row);
}

bool boFits(const Point3d &p) {
    const Point3d w = ptSurveyWritable(p);
    return boSurveyFitsColumn(w.x, kWidth, kDecimals) && boSurveyFitsColumn(w.y, kWidth, kDecimals) &&
           boSurveyFitsColumn(w.z, kWidth, kDecimals);
}

}  // namespace

// Lines go out first, then points, as one sequence of rows that shares the last number written.
// The result is 0 without an open output, after a failed write or when an object was refused; an
// object left out for its code, width or numbers does not set refused.
int boTab3Write(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
                YgPolygons *, TrNets *, PtClouds *) {
    SurveyFile *file = pSurveyFileOf(ctx);
    if (!file || !file->out) return 0;
    CnvLedgerEntry entry(ctx, "3-tab", file->path);
    CnvLedger &ledger = cnvLedger(ctx);
    SurveyWriteLosses losses(ctx, "3-tab", {"S_FCODE"}, {"S_FCODE"}, false, false);
    bool refused = false;
    // The number of the last row written: a row numbered one more continues its run.
    bool anyRow = false;
    int32_t last = 0;
    // Writes a row and remembers its number. Only an object's first row is tested for joining,
    // since later rows of a line are meant to follow on. Point 8 written right after point 7 is
    // counted: the reader makes one line of them with S_FCODE 7.
    const auto put = [&](int32_t number, const Point3d &p, const char *kind, int32_t id, bool first) {
        // Widened to 64 bits because last may be 2147483647.
        if (first && anyRow && static_cast<int64_t>(last) + 1 == number) {
            ledger.count(kJoined, strCnvMessage("%s id %d", kind, static_cast<int>(id)), {});
        }
        vPutRow(file->out, number, p);
        anyRow = true;
        last = number;
    };
    boSurveyWriteLines(ctx, lines, true, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, "3-tab", "line", line, &refused)) return SurveyStep::kLeftOut;
        const int32_t id = lLiLineGetID(line);
        int32_t fcode = 0;
        if (!boSurveyFcodeNumber(ctx, &fcode)) {
            vSurveyLeftOutForCode(ctx, kKindLine, id);
            return SurveyStep::kLeftOut;
        }
        // Each part counts up from S_FCODE again: the drop in number ends the run, and the
        // part reads back as a line of its own with the line's S_FCODE.
        int64_t inPart = 0;
        bool lone = false;
        // This pass checks every vertex before the second one writes any, so a line left out
        // leaves no rows behind.
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            if (!boFits(p)) {
                vSurveyLeftOut(ctx, kKindLine, id, false, "a coordinate is wider than its 13 columns");
                return SurveyStep::kLeftOut;
            }
            // With S_FCODE 2147483646 the third vertex of a part would need 2147483648, so the
            // whole line is left out.
            if (static_cast<int64_t>(fcode) + inPart > INT32_MAX) {
                ledger.count(kNumbersPastRange, strCnvMessage("line id %d", static_cast<int>(id)), {});
                return SurveyStep::kLeftOut;
            }
            const bool ends = boSurveyEndsPart(elm) || !LiElmGetNext(line, elm);
            // A part that ends on its first vertex gives a single row, which belongs to no run.
            lone = lone || (inPart == 0 && ends);
            inPart = ends ? 0 : inPart + 1;
        }
        if (lone) ledger.count(kLoneVertex, strCnvMessage("line id %d", static_cast<int>(id)), {});
        losses.line(line, kKindLine, true);
        int32_t number = fcode;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            // Later parts need no join test: they restart at fcode, which is never above the last
            // number written.
            put(number, p, "line", id, elm == LiElmGetFirst(line));
            // Parts of three and two vertices with S_FCODE 100 give 100, 101, 102, 100, 101. The
            // number stays put after the last vertex, as adding one there could overflow at
            // 2147483647.
            number = boSurveyEndsPart(elm) ? fcode : number + (LiElmGetNext(line, elm) ? 1 : 0);
        }
        return SurveyStep::kWritten;
    });
    boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, "3-tab", point, &refused)) return SurveyStep::kLeftOut;
        const int32_t id = lPoPointGetID(point);
        int32_t fcode = 0;
        if (!boSurveyFcodeNumber(ctx, &fcode)) {
            vSurveyLeftOutForCode(ctx, kKindPoint, id);
            return SurveyStep::kLeftOut;
        }
        if (!boFits(*pPoPointGetP(point))) {
            vSurveyLeftOut(ctx, kKindPoint, id, false, "a coordinate is wider than its 13 columns");
            return SurveyStep::kLeftOut;
        }
        losses.point(point);
        put(fcode, *pPoPointGetP(point), "point", id, true);
        return SurveyStep::kWritten;
    });
    losses.finish();
    // The output is finished first, even when an object was refused.
    return boSurveyWriteDone(file->out) && !refused ? 1 : 0;
}
