// Host lines and polygons -> MDSYS.SDO_GEOMETRY element triplets and ordinates (rules in
// sdo.h). The object is only read: each part is first taken into a list of segments of
// our own, where rings are turned and short arcs made straight without touching the
// host's elements.
#include <cmath>
#include <vector>

#include "formats/cadgis/sdo/sdo.h"

namespace {

// Arcs shorter than this are written as straight segments.
constexpr double kShortArc = 0.03;
// A ring whose last vertex lies this close to its first (in x and y) is closed by it.
constexpr double kClosing = 0.0001;

struct Segment {
    bool arc;
    Point3d mid;  // arcs only
    Point3d end;
};

struct Part {
    Point3d start{};
    std::vector<Segment> segments;
    double area = 0;  // signed, positive counter-clockwise
};

bool finite(const Point3d &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool near(const Point3d &a, const Point3d &b) {
    return std::fabs(a.x - b.x) <= kClosing && std::fabs(a.y - b.y) <= kClosing;
}

bool same(const Point3d &a, const Point3d &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

const Point3d &current(const Part &part) {
    return part.segments.empty() ? part.start : part.segments.back().end;
}

void straight(Part &part, const Point3d &end) {
    part.segments.push_back({false, {}, end});
}

// The arc's length when the library can describe it, else 0.
double arcLength(const LiLine *line, const LiElm *elm) {
    double start = 0, radius = 0, sweep = 0;
    Point2d centre{};
    if (!boLiElmGetStartDelta(line, elm, &start, &radius, &centre, &sweep)) return 0;
    const double length = radius * std::fabs(sweep);
    return std::isfinite(length) ? length : 0;
}

// The segment that starts at elm (of the given type), appended to the part.
void addSegment(const LiLine *line, const LiElm *elm, int type, Part &part) {
    Point3d end{};
    vLiElmGetEndP(line, elm, &end);
    Point3d mid{};
    if (type == kLiElmArc2p) {
        const double length = arcLength(line, elm);
        if (length >= kShortArc && boLiElmGetOffsetPoint(line, elm, 0.5, &mid) && finite(mid)) {
            part.segments.push_back({true, mid, end});
            return;
        }
    } else if (type == kLiElmArc3pStart && boLiElmGet3pArcP2(line, elm, &mid)) {
        const double length = arcLength(line, elm);
        if (length >= kShortArc) {
            part.segments.push_back({true, mid, end});
            return;
        }
        // No circle goes through the three points (or the arc is short): straight
        // through the middle, which is a vertex of the object.
        if (length == 0) {
            if (!same(mid, current(part))) straight(part, mid);
            if (!same(end, mid)) straight(part, end);
            return;
        }
    }
    straight(part, end);
}

// The parts of the object, each with its segments; the closing segment of a ring
// included, a closing segment within kClosing dropped and the ring closed on its first
// point exactly.
std::vector<Part> readParts(const LiLine *line, bool closed) {
    std::vector<Part> parts;
    LiElm *first = LiElmGetFirst(line);
    while (first) {
        Part part;
        vLiElmGetP(line, first, &part.start);
        part.area = dLiLinePartArea(line, first);
        bool afterArcStart = false;
        for (LiElm *elm = first;;) {
            LiElm *next = LiElmGetNext(line, elm);
            const int type = LiElmGetType(elm);
            const bool last = type == kLiElmPartEnd || !next;
            // A three-point arc's middle is its own element; the arc's start has taken it.
            const bool middle = type == kLiElmArc3pMiddle && afterArcStart;
            afterArcStart = type == kLiElmArc3pStart;
            if (!middle && last && closed) {
                Point3d end{};
                vLiElmGetEndP(line, elm, &end);
                if (near(current(part), end)) {
                    if (!part.segments.empty()) part.segments.back().end = end;
                } else {
                    addSegment(line, elm, type, part);
                }
            } else if (!middle && !last) {
                addSegment(line, elm, type, part);
            }
            if (last) {
                first = next;
                break;
            }
            elm = next;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The same path walked the other way: arcs keep their middle.
void reverse(Part &part) {
    if (part.segments.empty()) return;
    std::vector<Segment> turned;
    turned.reserve(part.segments.size());
    for (size_t i = part.segments.size(); i-- > 0;) {
        Segment s = part.segments[i];
        s.end = i == 0 ? part.start : part.segments[i - 1].end;
        turned.push_back(s);
    }
    part.start = part.segments.back().end;
    part.segments = std::move(turned);
    part.area = -part.area;
}

class Encoder {
public:
    Encoder(bool useZ, SdoGeometry &g) : useZ_(useZ), g_(g) {}

    // One part: elementType is the type of a simple element (2 line, 1003 exterior and
    // 2003 interior ring); a compound one takes 4, 1005 or 2005.
    void part(const Part &p, int elementType) {
        bool straights = false;
        bool arcs = false;
        for (const Segment &s : p.segments) (s.arc ? arcs : straights) = true;
        const bool compound = straights && arcs;
        size_t header = 0;
        if (compound) {
            header = g_.elemInfo.size();
            const int compoundType = elementType == 2 ? 4 : elementType + 2;
            triplet(nextOffset(), compoundType, 0);
        }
        const int simpleType = compound ? 2 : elementType;
        bool arcRun = !p.segments.empty() && p.segments.front().arc;
        triplet(nextOffset(), simpleType, arcRun ? 2 : 1);
        vertex(p.start);
        int64_t runs = 1;
        for (const Segment &s : p.segments) {
            if (s.arc != arcRun) {
                arcRun = s.arc;
                triplet(nextOffset() - dims(), simpleType, arcRun ? 2 : 1);
                ++runs;
            }
            if (s.arc) vertex(s.mid);
            vertex(s.end);
        }
        if (compound) g_.elemInfo[header + 2] = runs;
    }

private:
    int64_t dims() const { return useZ_ ? 3 : 2; }
    int64_t nextOffset() const { return static_cast<int64_t>(g_.ordinates.size()) + 1; }

    void triplet(int64_t offset, int64_t type, int64_t interpretation) {
        g_.elemInfo.push_back(offset);
        g_.elemInfo.push_back(type);
        g_.elemInfo.push_back(interpretation);
    }

    void vertex(const Point3d &p) {
        g_.ordinates.push_back(p.x);
        g_.ordinates.push_back(p.y);
        if (useZ_) g_.ordinates.push_back(std::isfinite(p.z) && p.z > kHv2grHeightLimit ? p.z : 0.0);
    }

    bool useZ_;
    SdoGeometry &g_;
};

int sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

int boSdoLineIsFinite(const LiLine *object) {
    for (LiElm *e = LiElmGetFirst(object); e; e = LiElmGetNext(object, e)) {
        Point3d p{};
        vLiElmGetP(object, e, &p);
        if (!finite(p)) return 0;
    }
    return 1;
}

void vSdoEncodeGeometry(const LiLine *object, int useZ, int polygon, SdoGeometry *geometry) {
    SdoGeometry &g = *geometry;
    g = SdoGeometry{};
    // A closed line keeps its closing segment whichever table it goes to.
    std::vector<Part> parts = readParts(object, polygon || boLiLineIsPolygon(object));
    Encoder encoder(useZ != 0, g);
    const int base = useZ ? 3000 : 2000;
    if (!polygon) {
        bool partEnd = false;
        for (LiElm *e = LiElmGetFirst(object); e && !partEnd; e = LiElmGetNext(object, e))
            partEnd = LiElmGetType(e) == kLiElmPartEnd;
        g.gtype = base + (partEnd ? 6 : 2);
        for (const Part &p : parts) {
            g.degenerate = g.degenerate || p.segments.empty();
            encoder.part(p, 2);
        }
        g.degenerate = g.degenerate || parts.empty();
        return;
    }
    // The first ring is exterior whatever its turn; a later one is interior when it
    // turns the other way.
    const int firstSign = parts.empty() ? 0 : sign(parts.front().area);
    bool severalExteriors = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        Part &p = parts[i];
        // Four vertices at least, the closing one among them (an arc gives two).
        size_t vertices = 1;
        for (const Segment &seg : p.segments) vertices += seg.arc ? 2 : 1;
        g.degenerate = g.degenerate || vertices < 4;
        const int s = sign(p.area);
        const bool interior = i > 0 && firstSign != 0 && s != 0 && s != firstSign;
        if (i > 0 && !interior) severalExteriors = true;
        if (interior ? s > 0 : s < 0) reverse(p);
        encoder.part(p, interior ? 2003 : 1003);
    }
    g.degenerate = g.degenerate || parts.empty();
    g.gtype = base + (severalExteriors ? 7 : 3);
}
