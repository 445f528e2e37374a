// Host lines, polygons and points -> KOF rows. Points are collected first; a point that
// coincides with a written vertex gives that vertex row its name and code and is not
// written again on its own.
#include "base/num.h"
#include "core/attrlist.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kof/kof.h"

namespace {

Point3d pointOf(const KofVertex &v) {
    return {v.x, v.y, v.z};
}

// The radius of the segment that starts at elm, 0 when it is straight. A three-point
// arc's middle is written as a vertex of its own, so both halves of the arc (start to
// middle, middle to end) take the radius of the whole arc: they lie on its circle and
// turn the same way. arc3Radius carries that radius from the start to the middle.
double dSegmentRadius(const LiLine *object, const LiElm *elm, double *arc3Radius) {
    if (LiElmGetType(elm) == kLiElmArc3pMiddle) return *arc3Radius;
    double radius = 0;
    if (!boLiElmGetRadius(object, elm, &radius, nullptr)) radius = 0;
    *arc3Radius = LiElmGetType(elm) == kLiElmArc3pStart ? radius : 0;
    return radius;
}

// The line-or-polygon walk, the same for both kinds since a polygon is a closed line:
// collects the part that begins at first and returns the element after it (null after
// the last part). With closed, *closingRadius is the radius of the segment from the
// part's last element back to its first (0 when straight), else 0.
LiElm *pCollectPart(KofWriteState *state, const LiLine *object, LiElm *first, const char *code,
                    bool closed, double *closingRadius) {
    state->vertices.clear();
    *closingRadius = 0;
    double arc3Radius = 0;
    double radius = 0;  // of the segment that ends at the next element
    for (LiElm *elm = first; elm; elm = LiElmGetNext(object, elm)) {
        Point3d p{};
        vLiElmGetP(object, elm, &p);
        vKofListAppend(state->vertices, p, code, nullptr);
        state->vertices.back().radius = radius;
        if (boSurveyEndsPart(elm)) return LiElmGetNext(object, elm);
        radius = dSegmentRadius(object, elm, &arc3Radius);
    }
    // Only the last part can close on a curve: an earlier part ends with type 97.
    if (closed) *closingRadius = radius;
    return nullptr;
}

void vWriteRadius(KofWriteState *state, double radius) {
    if (!boNumEqual(radius, 0)) vSurveyPutRow(state->out, " 08 141 %f", radius);
}

// Writes the collected vertices between " 09 91" and the closing row; a vertex that
// coincides with collected points takes the last such point's name and code. A point
// with a height is compared with its height too, also on a 2D line: merged into a
// vertex without that height, its height would be lost. With repeatFirst the first
// vertex is written again at the end, led by closingRadius.
void vWriteGroup(KofWriteState *state, bool is3d, bool repeatFirst, double closingRadius,
                 const char *endRow) {
    vSurveyPutRow(state->out, " 09 91");
    for (KofVertex &v : state->vertices) {
        for (KofVertex &point : state->points) {
            const bool withHeight = is3d || point.z > kHv2grHeightLimit;
            if (!boCnvPointEqual(pointOf(v), pointOf(point), withHeight)) continue;
            vSurveyCopy(v.code, kKofCodeSize, point.code);
            vSurveyCopy(v.name, kKofNameSize, point.name);
            point.pending = false;
        }
        vWriteRadius(state, v.radius);
        vKofWritePointRow(state->out, v);
    }
    if (repeatFirst) {
        vWriteRadius(state, closingRadius);
        vKofWritePointRow(state->out, state->vertices.front());
    }
    vSurveyPutRow(state->out, "%s", endRow);
}

bool boEndsDiffer(const KofVertexList &list, bool is3d) {
    return !list.empty() && !boCnvPointEqual(pointOf(list.front()), pointOf(list.back()), is3d);
}

// False when a point was refused (see boSurveyIsFinite).
bool boCollectPoints(ConverterContext *ctx, KofWriteState *state, PoPoints *points) {
    bool refused = false;
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        vAttrListClear(ctx->objectAttrs);
        if (iCnvCallWritePointAttr(ctx, points, point) &&
            !boSurveyRefusesPoint(ctx, "KOF", point, &refused)) {
            boCnvApplyXref(ctx, kKindPoint, point, ctx->objectAttrs);
            const char *name = sAttrListLookup(ctx->objectAttrs, "S_OBJID");
            if (!*name) name = sNumIntToStr(lPoPointGetID(point));
            vKofListAppend(state->points, *pPoPointGetP(point),
                           sAttrListLookup(ctx->objectAttrs, "S_FCODE"), name);
        }
        vCnvCallTick(ctx);
    }
    return !refused;
}

// What differs between the line and the polygon walk.
struct GroupKind {
    int kind;
    int (*is3d)(const LiLine *);
    int (*writeAttr)(ConverterContext *, LiLines *, LiLine *);
};

const GroupKind kLineKind{kKindLine, boLiLineIs3d, iCnvCallWriteLineAttr};
const GroupKind kPolygonKind{kKindPolygon, boYgPolygonIs3d, iCnvCallWritePolygonAttr};

// Lines end with " 09 99", or for a closed line " 09 96" after its first vertex again
// when the last one differs; a polygon gets a copy of its first vertex appended when
// its ends differ, and ends with " 09 96". A group has no row for a further part, so
// each part (a polygon's ring, a piece of a line) is a group of its own with the
// object's code, closed on its own first vertex when the object is closed.
// False when an object was refused (see boSurveyIsFinite).
bool boWriteGroups(ConverterContext *ctx, KofWriteState *state, LiLines *collection,
                   const GroupKind &k) {
    bool refused = false;
    for (LiLine *object = LiLinesGetFirst(collection); object;
         object = LiLinesGetNext(collection, object)) {
        const bool is3d = k.is3d(object) != 0;
        vCnvCallTick(ctx);
        state->vertices.clear();
        vAttrListClear(ctx->objectAttrs);
        if (!k.writeAttr(ctx, collection, object)) continue;
        boCnvApplyXref(ctx, k.kind, object, ctx->objectAttrs);
        if (boSurveyRefusesLine(ctx, "KOF", k.kind == kKindPolygon ? "polygon" : "line", object, &refused))
            continue;
        const char *code = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
        const bool closed = k.kind == kKindPolygon || boLiLineIsPolygon(object) != 0;
        LiElm *part = LiElmGetFirst(object);
        do {
            double closingRadius = 0;
            part = pCollectPart(state, object, part, code, closed, &closingRadius);
            const bool endsDiffer = boEndsDiffer(state->vertices, is3d);
            if (k.kind == kKindPolygon) {
                // The closing vertex keeps the closing segment's arc.
                if (endsDiffer) {
                    const KofVertex first = state->vertices.front();
                    vKofListAppend(state->vertices, pointOf(first), first.code, first.name);
                    state->vertices.back().radius = closingRadius;
                }
                vWriteGroup(state, is3d, false, 0, " 09 96");
            } else {
                vWriteGroup(state, is3d, closed && endsDiffer, closingRadius, closed ? " 09 96" : " 09 99");
            }
        } while (part);
    }
    return !refused;
}

}  // namespace

int boKofWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
               YgPolygons *polygons, TrNets *, PtClouds *) {
    if (!ctx || !ctx->direction || !ctx->formatState) return 0;
    KofWriteState *state = static_cast<KofWriteState *>(ctx->formatState);
    return cnvGuard(0, [&] {
        // Each write call merges and writes the points it was given, and only those.
        state->points.clear();
        bool all = boCollectPoints(ctx, state, points);
        all = boWriteGroups(ctx, state, lines, kLineKind) && all;
        all = boWriteGroups(ctx, state, polygons, kPolygonKind) && all;
        for (const KofVertex &point : state->points) {
            if (point.pending) vKofWritePointRow(state->out, point);
        }
        return boSurveyWriteDone(state->out) && all ? 1 : 0;
    });
}
