// Measures of lines and polygons: extents with arc bulges, lengths, signed areas,
// rectangle tests and a representative inner point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

// Works out extents, lengths, areas and hit tests by walking the linked elements of a line. A line
// is a chain of parts, and a part runs up to its end marker or the end of the chain. The extent's
// arc pass, the length, the area and the rectangle hit test share one segment walker, which hands
// each segment to a callback as two points plus an arc when it is curved. Point-in-polygon and the
// inner point instead use plain rings of element points, where arcs count as chords. The extent is
// cached in the line itself.
bool isPartLast(const LiElm* e) {
    return e->type == kLiElmPartEnd || e->next == kHvNone;
}

// The middle element of a three-point arc: its segment is part of the arc before it.
bool isArcMiddle(const LiLine* line, const LiElm* e) {
    return e->type == kLiElmArc3pMiddle && e->prev != kHvNone && hvPrev(line, e)->type == kLiElmArc3pStart;
}

// Calls f(p1, p2, arc or null) for every segment of the part that begins at start, the
// closing segment of a closed line included; closeOpen adds a straight closing chord
// for an open line. Returns the part's last element.
template <class F>
const LiElm* forEachSegmentOfPart(const LiLine* line, const LiElm* start, bool closeOpen, F f) {
    // The walker needs start to be the first element of a part. The arc handed to f is a local of
    // the loop, so f must not keep the pointer.
    bool closed = boLiLineIsPolygon(line) != 0;
    const LiElm* e = start;
    for (;; e = hvNext(line, e)) {
        if (!isArcMiddle(line, e)) {
            const LiElm* end = hvSegmentEnd(line, e);
            if (end != nullptr) {
                HvArc arc;
                bool isArc = hvSegmentArc(line, e, &arc);
                f(hvElmPoint(line, e), hvElmPoint(line, end), isArc ? &arc : nullptr);
            }
        }
        if (isPartLast(e)) break;
    }
    // A part of a single element has nothing to close, hence the test against start.
    if (closeOpen && !closed && e != start) {
        f(hvElmPoint(line, e), hvElmPoint(line, start), nullptr);
    }
    return e;
}

template <class F>
void forEachSegment(const LiLine* line, bool closeOpen, F f) {
    const LiElm* start = hvFirst(line);
    while (start != nullptr) {
        const LiElm* last = forEachSegmentOfPart(line, start, closeOpen, f);
        start = hvNext(line, last);
    }
}

// Twice the signed area swept by a segment about the origin o (coordinates are taken
// relative to o so that large map coordinates keep their precision).
double segmentArea2(const Point3d& a, const Point3d& b, const HvArc* arc, const Point2d& o) {
    // The straight case is the cross product of both ends: from (1,0) to (1,1) about the origin it
    // gives 1, twice the triangle's 0.5.
    if (arc == nullptr) {
        return (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    // Integral of x dy - y dx along the arc.
    double cx = arc->centre.x - o.x, cy = arc->centre.y - o.y, r = arc->radius;
    // The sweep is signed, so counter-clockwise arcs add and clockwise ones subtract. A quarter
    // circle of radius 2 centred on o gives 4 * pi/2 = 2 pi, twice the sector's pi.
    double t1 = arc->start, t2 = arc->start + arc->sweep;
    return cx * r * (std::sin(t2) - std::sin(t1)) - cy * r * (std::cos(t2) - std::cos(t1)) +
           r * r * arc->sweep;
}

double segmentLength(const Point3d& a, const Point3d& b, const HvArc* arc) {
    if (arc != nullptr) return arc->radius * std::fabs(arc->sweep);
    return dGeoDistXY(a.x, a.y, b.x, b.y);
}

// The closing chord is requested because the sum is an area only for a closed loop, and then the
// choice of origin does not affect it. The square (0,0), (2,0), (2,2), (0,2) sums 0 + 4 + 4 + 0 =
// 8 and returns 4; walked the other way it returns -4.
double partArea(const LiLine* line, const LiElm* start) {
    Point2d o{start->p.x, start->p.y};
    double sum = 0.0;
    forEachSegmentOfPart(line, start, true, [&](const Point3d& a, const Point3d& b,
                                                const HvArc* arc) {
        sum += segmentArea2(a, b, arc, o);
    });
    return sum / 2.0;
}

// Liang-Barsky: does the segment a-b meet the closed rectangle?
bool segmentMeetsRect(const Point3d& a, const Point3d& b, const Rect2d& r) {
    // t0 to t1 is the stretch of the segment still inside all sides tested so far. From (-1,1) to
    // (3,1) against 0..2 in both axes, the left side raises t0 to 0.25 and the right side lowers
    // t1 to 0.75, so it meets.
    double t0 = 0.0, t1 = 1.0;
    double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.xmin, r.xmax - a.x, a.y - r.ymin, r.ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so only its position counts. A segment of zero
        // length takes this branch four times and becomes a point test.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    return true;
}

// Element points of every part as closed rings of chords.
std::vector<std::vector<Point2d>> rings(const LiLine* line) {
    std::vector<std::vector<Point2d>> out;
    std::vector<Point2d> cur;
    for (const LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) {
        cur.push_back(Point2d{e->p.x, e->p.y});
        // The last element of the chain also ends a part, so no points are left in cur and a line
        // with elements yields at least one non-empty ring.
        if (isPartLast(e)) {
            out.push_back(std::move(cur));
            cur.clear();
        }
    }
    return out;
}

// Crossings of the horizontal line at y with every ring edge (half-open in y).
std::vector<double> crossings(const std::vector<std::vector<Point2d>>& rs, double y) {
    std::vector<double> xs;
    for (const auto& ring : rs) {
        size_t n = ring.size();
        for (size_t i = 0; i < n && n > 1; ++i) {
            const Point2d& a = ring[i];
            const Point2d& b = ring[(i + 1) % n];
            // Counting only one end of each edge keeps a vertex passed by two edges from being
            // counted twice, and skips horizontal edges, which would divide by zero. The triangle
            // (0,0), (4,0), (2,4) at y = 0 gives 0 and 4. Each ring adds an even number of
            // crossings.
            if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
                xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

// Even-odd rule over all rings together, so a point in an island has two crossings to its left and
// counts as outside.
bool pointInRings(const std::vector<std::vector<Point2d>>& rs, const Point2d& p) {
    std::vector<double> xs = crossings(rs, p.y);
    size_t left = 0;
    for (double x : xs) {
        if (x < p.x) ++left;
    }
    return (left % 2) == 1;
}

}  // namespace

// Writes the cache through a const line, so code that changes elements has to clear extentValid or
// the old extent is returned.
void hvLineExtent(const LiLine* line, Rect2d* rect) {
    if (line->extentValid) {
        *rect = line->extent;
        return;
    }
    vGeoRectSetEmpty(rect);
    bool curved = false;
    for (const LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) {
        vGeoRectAddPoint(rect, e->p);
        curved = curved || e->type == kLiElmArc2p || e->type == kLiElmArc3pStart;
    }
    // Element points alone miss the bulge of an arc, so a second walk adds each arc's own extent.
    if (curved) {
        forEachSegment(line, false, [&](const Point3d&, const Point3d&, const HvArc* arc) {
            if (arc == nullptr) return;
            Rect2d r;
            vGeoArcExtent(arc->centre, arc->radius, dGeoAngleNormalize(arc->start), arc->sweep, &r);
            vGeoRectUnion(rect, r);
        });
    }
    line->extent = *rect;
    line->extentValid = true;
}

extern "C" {

int boLiLineInsideRect(const LiLine* line, const Rect2d* rect, int whole) {
    if (line == nullptr || rect == nullptr || line->first == kHvNone) return 0;
    Rect2d e;
    hvLineExtent(line, &e);
    if (whole != 0) {
        return e.xmin >= rect->xmin && e.xmax <= rect->xmax && e.ymin >= rect->ymin &&
                       e.ymax <= rect->ymax
                   ? 1
                   : 0;
    }
    // Compares extents only: the diagonal from (0,0) to (10,10) passes for the rectangle 8..9 by
    // 1..2 although it never touches it.
    return boGeoRectOverlaps(e, *rect) ? 1 : 0;
}

int boLiLineIntersectsExtent(const LiLine* line, const Rect2d* rect) {
    if (line == nullptr || rect == nullptr || line->first == kHvNone) return 0;
    if (rect->xmin > rect->xmax || rect->ymin > rect->ymax) return 0;
    bool hit = false;
    forEachSegment(line, false, [&](const Point3d& a, const Point3d& b, const HvArc* arc) {
        // The walker cannot be stopped early, so the remaining segments are just skipped.
        if (hit) return;
        if (arc == nullptr) {
            hit = segmentMeetsRect(a, b, *rect);
            return;
        }
        // An arc is followed by chords of at most pi/32 each.
        int n = static_cast<int>(std::ceil(std::fabs(arc->sweep) / (kGeoPi / 32.0)));
        Point3d prev = a;
        for (int k = 1; k <= n && !hit; ++k) {
            double t = arc->start + arc->sweep * k / n;
            Point3d cur{arc->centre.x + arc->radius * std::cos(t),
                        arc->centre.y + arc->radius * std::sin(t), 0.0};
            hit = segmentMeetsRect(prev, cur, *rect);
            prev = cur;
        }
    });
    if (hit) return 1;
    // Needed for a part with a single element, which may have no segment to test.
    for (const LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) {
        if (boGeoRectHasPoint(e->p.x, e->p.y, *rect)) return 1;
    }
    // Reached when nothing on the boundary was hit, as with a small rectangle deep inside a large
    // polygon. With straight edges it then lies wholly inside or wholly outside, so its centre
    // decides.
    if (boLiLineIsPolygon(line)) {
        Point2d centre{(rect->xmin + rect->xmax) / 2.0, (rect->ymin + rect->ymax) / 2.0};
        if (pointInRings(rings(line), centre)) return 1;
    }
    return 0;
}

int boYgPolygonIntersectsExtent(const YgPolygon* polygon, const Rect2d* rect) {
    return boLiLineIntersectsExtent(polygon, rect);
}

double dLiLineLength(const LiLine* line) {
    if (line == nullptr) return 0.0;
    double sum = 0.0;
    forEachSegment(line, false, [&](const Point3d& a, const Point3d& b, const HvArc* arc) {
        sum += segmentLength(a, b, arc);
    });
    return sum;
}

double dYgPolygonLength(const YgPolygon* polygon) {
    return dLiLineLength(polygon);
}

// Parts are summed with their sign, so an island wound against its outer ring is subtracted: 100
// and -9 give 91, or 109 when absolute is set.
double dLiLineArea(const LiLine* line, int absolute) {
    if (line == nullptr) return 0.0;
    double sum = 0.0;
    for (const LiElm* s = hvFirst(line); s != nullptr;) {
        double a = partArea(line, s);
        sum += absolute != 0 ? std::fabs(a) : a;
        while (!isPartLast(s)) s = hvNext(line, s);
        s = hvNext(line, s);
    }
    return sum;
}

// The perimeter is optional and covers every part, islands included.
double dYgPolygonArea(const YgPolygon* polygon, double* perimeter) {
    if (perimeter != nullptr) *perimeter = dYgPolygonLength(polygon);
    return dLiLineArea(polygon, 0);
}

// The walk goes from partStart to the end of its part, so pass the part's first element. An
// element the line does not own gives 0.
double dLiLinePartArea(const LiLine* line, const LiElm* partStart) {
    if (!hvOwns(line, partStart)) return 0.0;
    return partArea(line, partStart);
}

// The answer falls back in steps: (0,0) without elements, the first point of the first ring when
// it has under three points or the scan finds no crossings, otherwise the middle of the widest
// stretch.
void vYgPolygonReprPoint(const YgPolygon* polygon, Point2d* point) {
    if (point == nullptr) return;
    *point = Point2d{0.0, 0.0};
    if (polygon == nullptr || polygon->first == kHvNone) return;
    auto rs = rings(polygon);
    const auto& outer = rs.front();
    *point = outer.front();
    if (outer.size() < 3) return;
    double ymin = outer[0].y, ymax = outer[0].y;
    for (const Point2d& p : outer) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // The widest inside stretch of the middle scan line (islands cut it too).
    double y = (ymin + ymax) / 2.0;
    std::vector<double> xs = crossings(rs, y);
    double best = -1.0;
    // Sorted crossings pair up as entry and exit. A square 0..10 with an island 2..5 gives 0, 2,
    // 5, 10, so the stretches are 2 and 5 wide and x becomes 7.5.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        double w = xs[i + 1] - xs[i];
        if (w > best) {
            best = w;
            *point = Point2d{(xs[i] + xs[i + 1]) / 2.0, y};
        }
    }
}

}  // extern "C"
