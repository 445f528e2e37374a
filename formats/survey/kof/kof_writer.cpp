// Host lines, polygons and points -> KOF rows. Points are collected first; a point that
// coincides with a written vertex gives that vertex row its name and code and is not
// written again on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Cells of the position index: a thousandth of a unit, far above the tolerance of equal
// points (1e-8), so a point equal to a vertex lies in the vertex's cell or, for a vertex
// within a twentieth of a cell of its border, in the cell across that border. Beyond
// 2^45 cells from the origin a coordinate's cell fraction is too coarse to tell how near
// the border it lies, and both neighbours are looked at.
constexpr double kCellsPerUnit = 1e3;
constexpr double kCellBorder = 0.05;
constexpr double kFineCells = 35184372088832.0;  // 2^45

// The cell of a coordinate, as a double: beyond the range of 64-bit integers the cells
// simply grow, which never separates equal points.
double dCell(double v) {
    const double c = std::floor(v * kCellsPerUnit);
    return c == 0.0 ? 0.0 : c;  // -0.0 and 0.0 are one cell
}

uint64_t uCellHash(double cx, double cy) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &cx, sizeof a);
    std::memcpy(&b, &cy, sizeof b);
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

bool boSamePosition(const Point3d &a, const Point3d &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

void KofPointIndex::build(const std::vector<KofPointEntry> &points) {
    sites_.clear();
    sites_.reserve(points.size());
    next_.assign(points.size(), kNone);
    size_t buckets = 16;
    while (buckets < points.size() * 2) buckets *= 2;
    buckets_.assign(buckets, kNone);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point3d &p = *pPoPointGetP(points[i].point);
        uint32_t &head = buckets_[uCellHash(dCell(p.x), dCell(p.y)) & (buckets_.size() - 1)];
        uint32_t site = head;
        while (site != kNone && !boSamePosition(sites_[site].p, p)) site = sites_[site].nextInBucket;
        if (site == kNone) {
            sites_.push_back(Site{p, static_cast<uint32_t>(i), static_cast<uint32_t>(i), head, false});
            head = static_cast<uint32_t>(sites_.size() - 1);
            continue;
        }
        // Entries are added in list order: the newest is the site's last, and goes at
        // the end of its chain.
        next_[sites_[site].last] = static_cast<uint32_t>(i);
        sites_[site].last = static_cast<uint32_t>(i);
    }
    built_ = true;
}

long KofPointIndex::lMatch(std::vector<KofPointEntry> &points, const Point3d &p, bool is3d) {
    long best = -1;
    const double cx = dCell(p.x), cy = dCell(p.y);
    const double fx = p.x * kCellsPerUnit - cx, fy = p.y * kCellsPerUnit - cy;
    const bool coarseX = !(std::fabs(p.x * kCellsPerUnit) < kFineCells);
    const bool coarseY = !(std::fabs(p.y * kCellsPerUnit) < kFineCells);
    const double xs[3] = {cx, coarseX || fx < kCellBorder ? cx - 1 : cx, coarseX || fx > 1 - kCellBorder ? cx + 1 : cx};
    const double ys[3] = {cy, coarseY || fy < kCellBorder ? cy - 1 : cy, coarseY || fy > 1 - kCellBorder ? cy + 1 : cy};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && xs[i] == cx) continue;
        for (int j = 0; j < 3; ++j) {
            if (j > 0 && ys[j] == cy) continue;
            for (uint32_t s = buckets_[uCellHash(xs[i], ys[j]) & (buckets_.size() - 1)]; s != kNone;
                 s = sites_[s].nextInBucket) {
                Site &site = sites_[s];
                const Point3d &q = site.p;
                // A point with a height is compared with its height too, also on a 2D
                // line: merged into a vertex without that height, its height would be
                // lost.
                if (!boCnvPointEqual(p, q, is3d || q.z > kHv2grHeightLimit)) continue;
                best = std::max(best, static_cast<long>(site.last));
                if (site.cleared) continue;
                for (uint32_t m = site.first; m != kNone; m = next_[m]) points[m].pending = false;
                site.cleared = true;
            }
        }
    }
    return best;
}

namespace {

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

void vPutPointRow(KofWriteState *state, const char *name, const char *code, const Point3d &p) {
    state->row.clear();
    vKofAppendPointRow(state->row, name, code, p);
    vSurveyPutLine(state->out, state->row);
}

// Writes the collected vertices between " 09 91" and the closing row; a vertex that
// coincides with collected points takes the last such point's name and code, and none
// of them is written on its own. With repeatFirst the first vertex is written again at
// the end, led by closingRadius.
void vWriteGroup(KofWriteState *state, bool is3d, bool repeatFirst, double closingRadius,
                 const char *endRow) {
    vSurveyPutRow(state->out, " 09 91");
    if (!state->points.empty() && !state->index.built()) state->index.build(state->points);
    for (KofVertex &v : state->vertices) {
        const long match = state->points.empty() ? -1 : state->index.lMatch(state->points, pointOf(v), is3d);
        if (match >= 0) {
            const KofPointEntry &point = state->points[static_cast<size_t>(match)];
            vSurveyCopy(v.code, kKofCodeSize, point.code);
            vSurveyCopy(v.name, kKofNameSize, point.name);
        }
        vWriteRadius(state, v.radius);
        vPutPointRow(state, v.name, v.code, pointOf(v));
    }
    if (repeatFirst) {
        vWriteRadius(state, closingRadius);
        const KofVertex &first = state->vertices.front();
        vPutPointRow(state, first.name, first.code, pointOf(first));
    }
    vSurveyPutRow(state->out, "%s", endRow);
}

bool boEndsDiffer(const KofVertexList &list, bool is3d) {
    return !list.empty() && !boCnvPointEqual(pointOf(list.front()), pointOf(list.back()), is3d);
}

// False when a point was refused (see boSurveyIsFinite). With direct, no line or
// polygon is written by this call, so nothing can merge with a point: each is written
// as it comes, in the order the collection would write them.
bool boCollectPoints(ConverterContext *ctx, KofWriteState *state, PoPoints *points, bool direct) {
    bool refused = false;
    if (!direct) state->points.reserve(static_cast<size_t>(std::max(0, iPoPointsGetCount(points))));
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        vAttrListClear(ctx->objectAttrs);
        if (iCnvCallWritePointAttr(ctx, points, point) &&
            !boSurveyRefusesPoint(ctx, "KOF", point, &refused)) {
            boCnvApplyXref(ctx, kKindPoint, point, ctx->objectAttrs);
            const char *name = sAttrListLookup(ctx->objectAttrs, "S_OBJID");
            if (!*name) name = sNumIntToStr(lPoPointGetID(point));
            if (direct) {
                char code[kKofCodeSize], cut[kKofNameSize];
                vSurveyCopy(code, kKofCodeSize, sAttrListLookup(ctx->objectAttrs, "S_FCODE"));
                vSurveyCopy(cut, kKofNameSize, name);
                vPutPointRow(state, cut, code, *pPoPointGetP(point));
                vCnvCallTick(ctx);
                continue;
            }
            KofPointEntry &entry = state->points.emplace_back();
            entry.point = point;
            vSurveyCopy(entry.code, kKofCodeSize, sAttrListLookup(ctx->objectAttrs, "S_FCODE"));
            vSurveyCopy(entry.name, kKofNameSize, name);
            entry.pending = true;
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
        state->index = KofPointIndex();
        const bool direct = !LiLinesGetFirst(lines) && !LiLinesGetFirst(polygons);
        bool all = boCollectPoints(ctx, state, points, direct);
        all = boWriteGroups(ctx, state, lines, kLineKind) && all;
        all = boWriteGroups(ctx, state, polygons, kPolygonKind) && all;
        for (const KofPointEntry &point : state->points) {
            if (point.pending) vPutPointRow(state, point.name, point.code, *pPoPointGetP(point.point));
        }
        state->points = {};
        state->index = KofPointIndex();
        return boSurveyWriteDone(state->out) && all ? 1 : 0;
    });
}
