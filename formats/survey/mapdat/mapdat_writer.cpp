// Host lines and points -> MapDat / KSC rows.
#include <cmath>
#include <string>

#include "base/num.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/mapdat/mapdat.h"

namespace {

constexpr int kTextWidth = 8;     // name and code
constexpr int kCoordWidth = 12;   // north and east
constexpr int kHeightWidth = 8;
constexpr int kDecimals = 3;

constexpr CnvLossKind kNameCut{"name cut to 8 characters", "names cut to 8 characters"};
constexpr CnvLossKind kCodeCut{"code cut to 8 characters", "codes cut to 8 characters"};

struct ObjectHead {
    std::string name;
    std::string code;
};

// Code and name of the object just handed over; the name falls back to the object's
// running count. Both are cut to their 8 columns, which is said.
ObjectHead headOf(ConverterContext *ctx, int32_t count, const std::string &where) {
    ObjectHead head;
    head.code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
    head.name = sAttrListLookup(ctx->objectAttrs, "S_OBJID");
    if (head.code.size() > kTextWidth) {
        cnvLedger(ctx).count(kCodeCut, where, where + ": code '" + head.code + "' cut to 8 characters");
        head.code.resize(kTextWidth);
    }
    if (head.name.size() > kTextWidth) {
        cnvLedger(ctx).count(kNameCut, where, where + ": name '" + head.name + "' cut to 8 characters");
        head.name.resize(kTextWidth);
    }
    if (head.name.empty()) head.name = sNumIntToStr(count);
    return head;
}

// The height a vertex row carries: its own (a 2D line's common height on each vertex),
// or the format's missing height.
double dHeightOf(const Point3d &p) {
    return std::isfinite(p.z) && p.z > kHv2grHeightLimit ? p.z : kMapDatNoHeight;
}

bool boFits(const Point3d &p) {
    return boSurveyFitsColumn(p.y, kCoordWidth, kDecimals) && boSurveyFitsColumn(p.x, kCoordWidth, kDecimals) &&
           boSurveyFitsColumn(dHeightOf(p), kHeightWidth, kDecimals);
}

constexpr const char *kTooWide = "a coordinate is wider than its column (north and east 12, height 8)";

// "%4d%2d%-8.8s%-8.8s%12.3lf%12.3lf%8.3lf" of (vertex code, type, name, code, north,
// east, height), piece by piece.
void vPutRow(FILE *out, int vertexCode, int type, const ObjectHead &head, const Point3d &p) {
    thread_local std::string row;
    row.clear();
    vSurveyAppendInt(row, vertexCode, 4);
    vSurveyAppendInt(row, type, 2);
    vSurveyAppendText(row, head.name, kTextWidth);
    vSurveyAppendText(row, head.code, kTextWidth);
    vSurveyAppendFixed(row, p.y, kCoordWidth, kDecimals);
    vSurveyAppendFixed(row, p.x, kCoordWidth, kDecimals);
    vSurveyAppendFixed(row, dHeightOf(p), kHeightWidth, kDecimals);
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
    const char *source = sMapDatSource(ctx);
    CnvLedgerEntry entry(ctx, source, file->path);
    SurveyWriteLosses losses(ctx, source, {"S_FCODE", "S_OBJID"}, {"S_FCODE", "S_OBJID"}, false, false);
    vSurveyPutRow(file->out, "%6d%16s%12.3lf%12.3lf%8.3lf", 0, "DUMMY-1 DUMMY-2 ", -9999999.999,
                  -9999999.999, kMapDatNoHeight);
    int32_t count = 0;
    // The count is patched into six characters at the end: an object that would need a
    // seventh is refused before anything of it is written, and the walk stops there.
    const auto roomFor = [&](int32_t objects) {
        if (objects <= kMapDatMaxCount - count) return true;
        cnvLedger(ctx).note(strCnvMessage("more than %d objects do not fit the count of the file's first row; "
                                          "the objects after the first %d are not written",
                                          static_cast<int>(kMapDatMaxCount), static_cast<int>(count)));
        return false;
    };
    bool refused = false;
    const bool linesDone = boSurveyWriteLines(ctx, lines, true, [&](LiLine *line) {
        if (boSurveyRefusesLine(ctx, source, "line", line, &refused)) return SurveyStep::kLeftOut;
        const int32_t id = lLiLineGetID(line);
        // Every part starts with vertex code 1 and is counted as an object of the file;
        // all parts carry the line's name and code.
        int32_t parts = 1;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            if (boSurveyEndsPart(elm) && LiElmGetNext(line, elm)) ++parts;
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            if (!boFits(p)) {
                vSurveyLeftOut(ctx, kKindLine, id, false, kTooWide);
                return SurveyStep::kLeftOut;
            }
        }
        if (!roomFor(parts)) return SurveyStep::kStop;
        losses.line(line, kKindLine, true);
        const ObjectHead head = headOf(ctx, ++count, strCnvMessage("line id %d", static_cast<int>(id)));
        count += parts - 1;
        const bool is3d = boLiLineIs3d(line) != 0;
        const int type = (is3d ? 29 : 13) + (head.code.empty() ? 0 : 2);
        bool startsPart = true;
        for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
            Point3d p{};
            vLiElmGetP(line, elm, &p);
            const int vertexCode = startsPart ? 1 : LiElmGetType(elm) == kLiElmBreak ? 3 : 2;
            vPutRow(file->out, vertexCode, type, head, p);
            startsPart = boSurveyEndsPart(elm);
        }
        return SurveyStep::kWritten;
    });
    const bool pointsDone = linesDone && boSurveyWritePoints(ctx, points, [&](PoPoint *point) {
        if (boSurveyRefusesPoint(ctx, source, point, &refused)) return SurveyStep::kLeftOut;
        const int32_t id = lPoPointGetID(point);
        if (!boFits(*pPoPointGetP(point))) {
            vSurveyLeftOut(ctx, kKindPoint, id, false, kTooWide);
            return SurveyStep::kLeftOut;
        }
        if (!roomFor(1)) return SurveyStep::kStop;
        losses.point(point);
        const ObjectHead head = headOf(ctx, ++count, strCnvMessage("point id %d", static_cast<int>(id)));
        vPutRow(file->out, 0, head.code.empty() ? 29 : 31, head, *pPoPointGetP(point));
        return SurveyStep::kWritten;
    });
    losses.finish();
    // Rows already written stay in the file and go out, so the file ends whole.
    const bool counted = pointsDone && boMapDatPatchCount(file->out, count);
    return boSurveyWriteDone(file->out) && counted && !refused ? 1 : 0;
}
