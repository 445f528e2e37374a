// Host lines, polygons and points -> KOF rows. Points are collected first; a point that
// coincides with a written vertex gives that vertex row its name and code and is not
// written again on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// Cells of the position index: a thousandth of a unit, centred on the thousandths, far
// above the tolerance of equal points (1e-8). Coordinates written with three decimals
// lie at the middle of their cell, so a point equal to a vertex lies in the vertex's
// cell, or, only for a vertex within a twentieth of a cell of its border, in the cell
// across that border. Beyond 2^45 cells from the origin a coordinate's place in its
// cell is too coarse to tell how near the border it lies, and both neighbours are
// looked at.
constexpr double kCellsPerUnit = 1e3;
constexpr double kCellBorder = 0.05;
constexpr double kFineCells = 35184372088832.0;  // 2^45

// The cell of a coordinate, as a double: beyond the range of 64-bit integers the cells
// simply grow, which never separates equal points.
double dCell(double v) {
    const double c = std::floor(v * kCellsPerUnit + 0.5);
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

uint32_t uTag(uint64_t hash) {
    return static_cast<uint32_t>(hash >> 32);
}

const Point3d &positionOf(const KofPointEntry &entry) {
    return *pPoPointGetP(entry.point);
}

}  // namespace

void KofPointIndex::build(std::vector<KofPointEntry> &points) {
    // At most two thirds of the slots are taken, so probes stay short.
    size_t size = 16;
    while (size < points.size() + points.size() / 2) size *= 2;
    slots_.assign(size, Slot{kNone, 0});
    const size_t mask = size - 1;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point3d &p = positionOf(points[i]);
        points[i].earlier = kNone;
        const uint64_t hash = uCellHash(dCell(p.x), dCell(p.y));
        const uint32_t tag = uTag(hash);
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            Slot &slot = slots_[s];
            if (slot.last == kNone) {
                slot = Slot{static_cast<uint32_t>(i), tag};
                break;
            }
            // Entries come in list order: the newest is its site's last.
            if (slot.tag == tag && boSamePosition(positionOf(points[slot.last]), p)) {
                points[i].earlier = slot.last;
                slot.last = static_cast<uint32_t>(i);
                break;
            }
        }
    }
    built_ = true;
}

long KofPointIndex::lMatch(std::vector<KofPointEntry> &points, const Point3d &p, bool is3d) {
    long best = -1;
    const double cx = dCell(p.x), cy = dCell(p.y);
    const double fx = p.x * kCellsPerUnit - cx, fy = p.y * kCellsPerUnit - cy;
    const bool coarseX = !(std::fabs(p.x * kCellsPerUnit) < kFineCells);
    const bool coarseY = !(std::fabs(p.y * kCellsPerUnit) < kFineCells);
    constexpr double kNearBorder = 0.5 - kCellBorder;
    const double xs[3] = {cx, coarseX || fx < -kNearBorder ? cx - 1 : cx, coarseX || fx > kNearBorder ? cx + 1 : cx};
    const double ys[3] = {cy, coarseY || fy < -kNearBorder ? cy - 1 : cy, coarseY || fy > kNearBorder ? cy + 1 : cy};
    const size_t mask = slots_.size() - 1;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && xs[i] == cx) continue;
        for (int j = 0; j < 3; ++j) {
            if (j > 0 && ys[j] == cy) continue;
            const uint64_t hash = uCellHash(xs[i], ys[j]);
            const uint32_t tag = uTag(hash);
            for (size_t s = hash & mask; slots_[s].last != kNone; s = (s + 1) & mask) {
                const Slot &slot = slots_[s];
                if (slot.tag != tag) continue;
                const Point3d &q = positionOf(points[slot.last]);
                // A point with a height is compared with its height too, also on a 2D
                // line: merged into a vertex without that height, its height would be
                // lost.
                if (!boCnvPointEqual(p, q, is3d || q.z > kHv2grHeightLimit)) continue;
                best = std::max(best, static_cast<long>(slot.last));
                // A site is cleared whole: its last entry still pending means all are.
                if (!points[slot.last].pending) continue;
                for (uint32_t m = slot.last; m != kNone; m = points[m].earlier) points[m].pending = false;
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
    // Every vertex of the part starts with the object's code and no name.
    const KofVertex blank = kofVertex({}, code, nullptr);
    if (state->vertices.capacity() == 0) state->vertices.reserve(20);
    for (LiElm *elm = first; elm; elm = LiElmGetNext(object, elm)) {
        KofVertex &v = state->vertices.emplace_back(blank);
        Point3d p{};
        vLiElmGetP(object, elm, &p);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.radius = radius;
        if (boSurveyEndsPart(elm)) return LiElmGetNext(object, elm);
        radius = dSegmentRadius(object, elm, &arc3Radius);
    }
    // Only the last part can close on a curve: an earlier part ends with type 97.
    if (closed) *closingRadius = radius;
    return nullptr;
}

// Rows are kept and handed to the output a block at a time.
constexpr size_t kRowBlock = 1 << 16;

void vEndRow(KofWriteState *state) {
    state->rows += "\r\n";
    if (state->rows.size() >= kRowBlock) vKofFlushRows(state);
}

void vPutText(KofWriteState *state, const char *row) {
    state->rows += row;
    vEndRow(state);
}

void vWriteRadius(KofWriteState *state, double radius) {
    if (boNumEqual(radius, 0)) return;
    vSurveyAppendF(state->rows, " 08 141 %f", radius);
    vEndRow(state);
}

void vPutPointRow(KofWriteState *state, std::string_view name, std::string_view code, const Point3d &p) {
    vKofAppendPointRow(state->rows, name, code, p);
    if (state->rows.size() >= kRowBlock) vKofFlushRows(state);
}

// The text of an entry's field.
std::string_view svField(const char *field, size_t size) {
    return {field, strnlen(field, size)};
}

// An entry's field filled from text: as much of it as fits, NULs after it.
void vSetField(char *field, size_t size, std::string_view text) {
    const size_t n = std::min(size, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

// Writes the collected vertices between " 09 91" and the closing row; a vertex that
// coincides with collected points takes the last such point's name and code, and none
// of them is written on its own. With repeatFirst the first vertex is written again at
// the end, led by closingRadius.
void vWriteGroup(KofWriteState *state, bool is3d, bool repeatFirst, double closingRadius,
                 const char *endRow) {
    vPutText(state, " 09 91");
    if (!state->points.empty() && !state->index.built()) state->index.build(state->points);
    for (KofVertex &v : state->vertices) {
        const long match = state->points.empty() ? -1 : state->index.lMatch(state->points, pointOf(v), is3d);
        std::string_view name = v.name, code = v.code;
        if (match >= 0) {
            const KofPointEntry &point = state->points[static_cast<size_t>(match)];
            name = svField(point.name, sizeof point.name);
            code = svField(point.code, sizeof point.code);
            // Only the first vertex is written again (repeatFirst), with what it took.
            if (&v == &state->vertices.front()) {
                vSurveyCopy(v.code, kKofCodeSize, code);
                vSurveyCopy(v.name, kKofNameSize, name);
            }
        }
        vWriteRadius(state, v.radius);
        vPutPointRow(state, name, code, pointOf(v));
    }
    if (repeatFirst) {
        vWriteRadius(state, closingRadius);
        const KofVertex &first = state->vertices.front();
        vPutPointRow(state, first.name, first.code, pointOf(first));
    }
    vPutText(state, endRow);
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
                vPutPointRow(state, name, sAttrListLookup(ctx->objectAttrs, "S_FCODE"), *pPoPointGetP(point));
                vCnvCallTick(ctx);
                continue;
            }
            KofPointEntry &entry = state->points.emplace_back();
            entry.point = point;
            vSetField(entry.code, sizeof entry.code, sAttrListLookup(ctx->objectAttrs, "S_FCODE"));
            vSetField(entry.name, sizeof entry.name, name);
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
            if (point.pending) {
                vPutPointRow(state, svField(point.name, sizeof point.name), svField(point.code, sizeof point.code),
                             *pPoPointGetP(point.point));
            }
        }
        state->points = {};
        state->index = KofPointIndex();
        vKofFlushRows(state);
        return boSurveyWriteDone(state->out) && all ? 1 : 0;
    });
}
