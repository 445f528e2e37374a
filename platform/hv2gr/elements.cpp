// Elements of lines and polygons: walking, appending, element types, arcs and
// clothoids, and the arc helpers built on the plane geometry.
#include <cmath>
#include <new>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

// Most chords one arc may be cut into; bounds the work a caller's count can cause.
constexpr int kMaxChords = 100000;
// Distance below which a start point counts as the point already there.
constexpr double kSamePoint = 1e-9;

// Takes one unbroken range of type codes plus two marks tested by name, so a new type between
// kLiElmStraight and kLiElmClothoid is let through without a change here.
bool validType(int type) {
    return (type >= kLiElmStraight && type <= kLiElmClothoid) || type == kLiElmPartEnd ||
           type == kLiElmBreak;
}

Point2d xy(const Point3d& p) {
    return Point2d{p.x, p.y};
}

// Null counts as not finite, and z is not looked at.
bool finitePoint(const Point3d* p) {
    return p != nullptr && std::isfinite(p->x) && std::isfinite(p->y);
}

// Changes an element's type keeping the three-point arc pairs whole: a type 2 makes
// its next element the type-3 middle, a type 2 given up turns its middle back into a
// plain vertex.
void setType(LiLine* line, LiElm* elm, int type) {
    hvTouch(line);
    LiElm* next = hvNext(line, elm);
    // Reset only when the neighbour really is a middle, so that a following vertex with a type of
    // its own keeps it.
    if (elm->type == kLiElmArc3pStart && type != kLiElmArc3pStart && next != nullptr &&
        next->type == kLiElmArc3pMiddle) {
        next->type = kLiElmStraight;
    }
    // A stored radius or clothoid stays behind when the type changes; boLiElmGet2pArc and
    // boLiElmGetClotoide test the type before they read one.
    elm->type = static_cast<int8_t>(type);
    // Without a next element the start waits, and hvInsertAfter turns the next point added after
    // it into the middle.
    if (type == kLiElmArc3pStart && next != nullptr) next->type = kLiElmArc3pMiddle;
}

// The element at pos, or the last one when pos is null (the element an Add call
// continues from).
LiElm* continueFrom(LiLine* line, LiElm* pos) {
    return pos != nullptr ? pos : hvLast(line);
}

// A null pos is valid and means the end of the line. Callers test this before continueFrom, which
// reads the line when pos is null.
bool posValid(const LiLine* line, const LiElm* pos) {
    return line != nullptr && (pos == nullptr || hvOwns(line, pos));
}

// z counts only on a 3D line, because elsewhere hvElmPoint replaces the stored z with the line's
// height.
bool samePlace(const LiLine* line, const LiElm* elm, const Point3d& p) {
    if (std::fabs(elm->p.x - p.x) > kSamePoint || std::fabs(elm->p.y - p.y) > kSamePoint) {
        return false;
    }
    return !line->is3d || std::fabs(elm->p.z - p.z) <= kSamePoint;
}

// The element to start an arc from: the one at pos (or the last) when it already lies
// at start and ends no part, else a new element at start.
LiElm* arcStart(LiLine* line, LiElm* pos, const Point3d& start) {
    LiElm* prev = continueFrom(line, pos);
    // A part-end element is not reused even at the same place: setting the arc's type on it would
    // wipe out the mark and tie the arc to the finished part.
    if (prev != nullptr && prev->type != kLiElmPartEnd && samePlace(line, prev, start)) {
        return prev;
    }
    return hvInsertAfter(line, pos, start);
}

// Adds both points before it touches startElm's type, so a failed insertion leaves the start as it
// was. Returns the end element, from which the next Add call can continue.
LiElm* addArc3pAfter(LiLine* line, LiElm* startElm, const Point3d& middle,
                     const Point3d& end) {
    LiElm* mid = hvInsertAfter(line, startElm, middle);
    if (mid == nullptr) return nullptr;
    LiElm* last = hvInsertAfter(line, mid, end);
    if (last == nullptr) {
        // Without its end point the middle would stay behind as an extra vertex.
        hvRemoveElm(line, mid);
        return nullptr;
    }
    // This also marks mid as the middle, since mid now directly follows startElm.
    setType(line, startElm, kLiElmArc3pStart);
    return last;
}

bool setArc(LiLine* line, LiElm* elm, double radius, int largeArc) {
    // The radius is stored first because that step can fail; the type and the large flag change
    // only once it is held.
    if (!hvSetRadius(line, elm, radius)) return false;
    setType(line, elm, kLiElmArc2p);
    elm->large = largeArc != 0 ? 1 : 0;
    return true;
}

Point3d lerp(const Point3d& a, const Point3d& b, double t) {
    return Point3d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A z not above kHv2grHeightLimit counts as missing. Two known heights are interpolated, so 10 and
// 20 at t 0.25 give 12.5 if both lie above the limit; a single known height holds along the whole
// segment, and with none the result is kHv2grNoHeight.
double lerpZ(double z1, double z2, double t) {
    bool h1 = z1 > kHv2grHeightLimit, h2 = z2 > kHv2grHeightLimit;
    if (h1 && h2) return z1 + (z2 - z1) * t;
    return h1 ? z1 : (h2 ? z2 : kHv2grNoHeight);
}

// The angle is in radians from the x axis, counter-clockwise: centre (1, 1), radius 2 and a
// quarter turn give (1, 3).
Point3d onArc(const HvArc& arc, double angle, double z) {
    return Point3d{arc.centre.x + arc.radius * std::cos(angle),
                   arc.centre.y + arc.radius * std::sin(angle), z};
}

}  // namespace

// ---- Inner helpers ---------------------------------------------------------------------------

Point3d hvElmPoint(const LiLine* line, const LiElm* elm) {
    // The stored z is left alone and merely overridden in the copy, so it shows again if the line
    // becomes 3D.
    Point3d p = elm->p;
    if (!line->is3d) p.z = line->height;
    return p;
}

HvElms::HvElms(size_t firstChunkBlocks) : pool(sizeof(LiElm), alignof(LiElm), firstChunkBlocks) {}

// Elements of a collection's line are blocks of the collection's element pool; those of
// a free line are blocks of the line's own.
HvPool* elementPool(LiLine* line) {
    HvCollection* coll = hvCollOf(line);
    // A reference, so that a pool created below is kept by its owner, the collection or the head
    // of the free line, and found again on the next call.
    HvElms*& elms = coll != nullptr ? coll->elements : hvFreeHead(line)->elements;
    // A free line is mostly a scratch line of a few elements: its chunks start small.
    if (elms == nullptr) elms = new (std::nothrow) HvElms(coll != nullptr ? 64 : 8);
    return elms != nullptr ? &elms->pool : nullptr;
}

// What is kept aside for the element of that index goes with it.
void forgetElm(HvElms* elms, uint32_t index) {
    // Radii are keyed by element index, so an entry left behind would be read as the radius of the
    // next element to get that index.
    if (!elms->radii.empty()) elms->radii.erase(index);
}

// Takes an element that is already unlinked. Clothoids are keyed by its address and radii by its
// index, so both entries must go before the block is given back.
void freeElm(LiLine* line, LiElm* elm, uint32_t index) {
    if (HvExtras* x = hvExtrasIf(line)) x->clothoids.erase(elm);
    HvElms* elms = hvElms(line);
    forgetElm(elms, index);
    elms->pool.release(elm, index);
}

// Inserts after pos, or at the end when pos is null. Returns null, with the list unchanged, when
// pos is not the line's or no block can be had.
LiElm* hvInsertAfter(LiLine* line, LiElm* pos, const Point3d& p) {
    if (!posValid(line, pos)) return nullptr;
    HvPool* pool = elementPool(line);
    uint32_t index = kHvNone;
    void* block = pool != nullptr ? pool->allocate(&index) : nullptr;
    if (block == nullptr) return nullptr;
    auto* e = new (block) LiElm();
    hvTouch(line);
    e->line = line->serial;
    e->p = p;
    // The links are pool indexes rather than pointers, so the list helper is given a function that
    // turns an index into its element.
    hvListInsertAfter(line->first, line->last, pos != nullptr ? hvElmIndex(line, pos) : kHvNone, index,
                      [pool](uint32_t i) { return static_cast<LiElm*>(pool->at(i)); });
    ++line->count;
    // A three-point arc start still waiting for its middle takes the next point added
    // after it as that middle, whichever comes first: the point or the type 2.
    const LiElm* prev = hvPrev(line, e);
    const LiElm* next = hvNext(line, e);
    if (prev != nullptr && prev->type == kLiElmArc3pStart && (next == nullptr || next->type != kLiElmArc3pMiddle)) {
        e->type = kLiElmArc3pMiddle;
    }
    return e;
}

// Does nothing for an element the line does not own. The neighbours' types stay as they are, so
// code that removes an arc's middle must also change the arc's start, as boLiElmMakeStraightParts
// does.
void hvRemoveElm(LiLine* line, LiElm* elm) {
    if (!hvOwns(line, elm)) return;
    hvTouch(line);
    HvPool* pool = hvElmPool(line);
    const uint32_t index = hvElmIndex(line, elm);
    hvListUnlink(line->first, line->last, index, [pool](uint32_t i) { return static_cast<LiElm*>(pool->at(i)); });
    --line->count;
    freeElm(line, elm, index);
}

void hvLineClearElms(LiLine* line) {
    hvTouch(line);
    if (HvExtras* x = hvExtrasIf(line)) x->clothoids.clear();
    HvElms* elms = hvElms(line);
    for (uint32_t i = line->first; i != kHvNone;) {
        void* e = elms->pool.at(i);
        // Read before the release, after which the block must no longer be used.
        const uint32_t next = static_cast<LiElm*>(e)->next;
        // Radii go one at a time because in a collection the same map also serves the other lines,
        // while the clothoids cleared above are held per line.
        forgetElm(elms, i);
        elms->pool.release(e, i);
        i = next;
    }
    line->first = line->last = kHvNone;
    line->count = 0;
}

// Three zeros stand for nothing stored, which is why hvSetClothoid can drop an all-zero entry and
// still have it read back unchanged.
HvClothoid hvClothoidOf(const LiLine* line, const LiElm* elm) {
    const HvExtras* x = hvExtrasIf(line);
    if (x == nullptr) return HvClothoid{0.0, 0.0, 0.0};
    auto it = x->clothoids.find(elm);
    return it != x->clothoids.end() ? it->second : HvClothoid{0.0, 0.0, 0.0};
}

void hvSetClothoid(LiLine* line, LiElm* elm, const HvClothoid& c) {
    hvTouch(line);
    if (c.a == 0.0 && c.b == 0.0 && c.c == 0.0) {
        if (HvExtras* x = hvExtrasIf(line)) x->clothoids.erase(elm);
        return;
    }
    HvExtras* x = hvExtras(line);
    if (x == nullptr) return;
    try {
        x->clothoids[elm] = c;
    } catch (...) {
    }
}

// Gives the radius with its sign, or 0 when none is stored. elm must belong to line, as the lookup
// goes by its index alone.
double hvRadiusOf(const LiLine* line, const LiElm* elm) {
    const HvElms* elms = hvElms(line);
    if (elms->radii.empty()) return 0.0;
    auto it = elms->radii.find(hvElmIndex(line, elm));
    return it != elms->radii.end() ? it->second : 0.0;
}

bool hvSetRadius(LiLine* line, LiElm* elm, double radius) {
    HvElms* elms = hvElms(line);
    hvTouch(line);
    // Zero is stored as no entry, which hvRadiusOf reads back as 0; this path needs no memory.
    if (radius == 0.0) {
        if (!elms->radii.empty()) elms->radii.erase(hvElmIndex(line, elm));
        return true;
    }
    // Growing the map can throw; the failure becomes a false result, which setArc uses to leave
    // the type alone.
    try {
        elms->radii[hvElmIndex(line, elm)] = radius;
    } catch (...) {
        return false;
    }
    return true;
}

// Walks back until the previous element ends a part or there is none; elm's own type is not looked
// at. With A, B, C (part end), D, E, the start for C is A and for E is D. The cost grows with the
// length of the part.
const LiElm* hvPartStart(const LiLine* line, const LiElm* elm) {
    for (const LiElm* prev = hvPrev(line, elm); prev != nullptr && prev->type != kLiElmPartEnd;
         prev = hvPrev(line, elm)) {
        elm = prev;
    }
    return elm;
}

// Finds the element where the segment starting at elm ends, or null if there is no such segment.
// For a three-point arc S, M, E the answer for S is E, since M is stepped over. The last element
// of a part leads back to the part's start on a closed line and normally gives null on an open
// one.
const LiElm* hvSegmentEnd(const LiLine* line, const LiElm* elm) {
    const LiElm* partEnd = elm;  // the element whose successor would begin the segment's end
    const LiElm* next = hvNext(line, elm);
    if (elm->type == kLiElmArc3pStart && next != nullptr && next->type == kLiElmArc3pMiddle) {
        partEnd = next;
    }
    const LiElm* end = nullptr;
    const LiElm* afterPartEnd = partEnd == elm ? next : hvNext(line, partEnd);
    // The element after a part end belongs to another part, so it must not be taken as the end.
    if (partEnd->type != kLiElmPartEnd && afterPartEnd != nullptr) {
        end = afterPartEnd;
    } else if (boLiLineIsPolygon(line)) {
        end = hvPartStart(line, elm);  // the closing segment back to the part's start
    } else if (partEnd != elm) {
        end = partEnd;  // a three-point arc without its end: straight to the middle
    }
    // A closed part of one element would close onto itself, and that is no segment.
    return end == elm ? nullptr : end;
}

// Returns false for a segment that is not an arc as well as for an arc that cannot be built, and
// *arc may be read only after true. boLiElmGetOffsetPoint then falls back to the straight chord.
bool hvSegmentArc(const LiLine* line, const LiElm* elm, HvArc* arc) {
    const LiElm* end = hvSegmentEnd(line, elm);
    if (end == nullptr) return false;
    Point2d p1 = xy(elm->p), p2 = xy(end->p);
    if (elm->type == kLiElmArc2p) {
        const double radius = hvRadiusOf(line, elm);
        if (radius == 0.0 || !std::isfinite(radius)) return false;
        return boGeoArcFromChord(p1, p2, radius, elm->large, &arc->centre, &arc->radius,
                                 &arc->start, &arc->sweep) &&
               arc->radius > 0.0;
    }
    const LiElm* next = hvNext(line, elm);
    // When the arc lacks its end, hvSegmentEnd returns the middle itself; next != end keeps such a
    // pair from being used as three points.
    if (elm->type == kLiElmArc3pStart && next != nullptr && next != end && next->type == kLiElmArc3pMiddle) {
        return boGeoArcFrom3Points(p1, xy(next->p), p2, &arc->centre, &arc->radius,
                                   &arc->start, &arc->sweep) &&
               arc->radius > 0.0;
    }
    return false;
}

extern "C" {

// ---- Walking ---------------------------------------------------------------------------------

LiElm* LiElmGetFirst(const LiLine* line) { return line != nullptr ? hvFirst(line) : nullptr; }
LiElm* LiElmGetLast(const LiLine* line) { return line != nullptr ? hvLast(line) : nullptr; }
LiElm* LiElmGetNext(const LiLine* line, const LiElm* elm) {
    // The links are indexes into the line's own pool, so an element of another line gives null
    // instead of being followed there.
    return hvOwns(line, elm) ? hvNext(line, elm) : nullptr;
}
LiElm* LiElmGetPrev(const LiLine* line, const LiElm* elm) {
    return hvOwns(line, elm) ? hvPrev(line, elm) : nullptr;
}
int LiElmGetType(const LiElm* elm) { return elm != nullptr ? elm->type : -1; }
// The polygon calls pass their arguments on unchanged, so YgPolygon and YgElm have to stay
// interchangeable with LiLine and LiElm.
YgElm* YgElmGetFirst(const YgPolygon* polygon) { return LiElmGetFirst(polygon); }
YgElm* YgElmGetLast(const YgPolygon* polygon) { return LiElmGetLast(polygon); }
YgElm* YgElmGetNext(const YgPolygon* polygon, const YgElm* elm) {
    return LiElmGetNext(polygon, elm);
}
int YgElmGetType(const YgElm* elm) { return LiElmGetType(elm); }

// ---- Element points ------------------------------------------------------------------------

void vLiElmGetP(const LiLine* line, const LiElm* elm, Point3d* xyz) {
    // For an element that is not the line's own, xyz is still filled, with the origin and
    // kHv2grNoHeight.
    if (xyz == nullptr) return;
    *xyz = hvOwns(line, elm) ? hvElmPoint(line, elm) : Point3d{0.0, 0.0, kHv2grNoHeight};
}
void vLiElmGetP2d(const LiLine* line, const LiElm* elm, Point2d* p) {
    if (p == nullptr) return;
    *p = hvOwns(line, elm) ? xy(elm->p) : Point2d{0.0, 0.0};
}
void vYgElmGetP(const YgPolygon* polygon, const YgElm* elm, Point3d* xyz) {
    vLiElmGetP(polygon, elm, xyz);
}
void vLiElmSetP(LiLine* line, LiElm* elm, const Point3d* xyz) {
    if (hvOwns(line, elm) && xyz != nullptr) {
        hvTouch(line);
        // z is stored as given, but on a line that is not 3D vLiElmGetP goes on returning the
        // line's height.
        elm->p = *xyz;
    }
}
void vLiElmGetEndP(const LiLine* line, const LiElm* elm, Point3d* xyz) {
    if (xyz == nullptr) return;
    if (!hvOwns(line, elm)) {
        *xyz = Point3d{0.0, 0.0, kHv2grNoHeight};
        return;
    }
    // An element that starts no segment, such as the last vertex of an open line, gives its own
    // point.
    const LiElm* end = hvSegmentEnd(line, elm);
    *xyz = hvElmPoint(line, end != nullptr ? end : elm);
}

// ---- Appending ---------------------------------------------------------------------------------

LiElm* LiLineAddP(LiLine* line, LiElm* pos, const Point3d* xyz) {
    if (xyz == nullptr) return nullptr;
    return hvInsertAfter(line, pos, *xyz);
}

LiElm* LiLineAddP2d(LiLine* line, LiElm* pos, const Point2d* p) {
    if (p == nullptr) return nullptr;
    // The point carries kHv2grNoHeight, which keeps lerpZ from treating its z as a real height.
    return hvInsertAfter(line, pos, Point3d{p->x, p->y, kHv2grNoHeight});
}

LiElm* LiLineAddPInvisible(LiLine* line, LiElm* pos, const Point3d* xyz) {
    if (xyz == nullptr || !posValid(line, pos)) return nullptr;
    // Looked up before the insertion; afterwards a null pos would lead to the new element itself.
    LiElm* prev = continueFrom(line, pos);
    LiElm* e = hvInsertAfter(line, pos, *xyz);
    // The mark on the previous element is what leaves the gap: no segment runs from it to e, which
    // begins a new part. If the insertion had made e the middle of a waiting three-point start,
    // setType turns it back into a plain vertex. The first point of an empty line has nothing to
    // end.
    if (e != nullptr && prev != nullptr) setType(line, prev, kLiElmPartEnd);
    return e;
}

LiElm* LiLineAddArc2PTo(LiLine* line, LiElm* pos, const Point3d* end, double radius,
                        int largeArc) {
    if (end == nullptr || !posValid(line, pos)) return nullptr;
    LiElm* prev = continueFrom(line, pos);
    LiElm* e = hvInsertAfter(line, pos, *end);
    // With a zero or non-finite radius the point is still added and prev keeps its type. On an
    // empty line the call just places the first point.
    if (e != nullptr && prev != nullptr && radius != 0.0 && std::isfinite(radius)) {
        setArc(line, prev, radius, largeArc);
    }
    return e;
}

LiElm* LiLineAddArc3PTo(LiLine* line, LiElm* pos, const Point3d* middle, const Point3d* end) {
    if (middle == nullptr || end == nullptr || !posValid(line, pos)) return nullptr;
    LiElm* prev = continueFrom(line, pos);
    // The arc starts at an existing element, so an empty line is refused; LiLineAddArc3P brings
    // its own start point.
    if (prev == nullptr) return nullptr;
    return addArc3pAfter(line, prev, *middle, *end);
}

LiElm* LiLineAddArc3P(LiLine* line, LiElm* pos, const Point3d* start, const Point3d* middle,
                      const Point3d* end) {
    if (start == nullptr || middle == nullptr || end == nullptr || !posValid(line, pos)) {
        return nullptr;
    }
    // Arcs added in a chain share one element where the end of one is the start of the next,
    // instead of getting a double point.
    LiElm* s = arcStart(line, pos, *start);
    if (s == nullptr) return nullptr;
    return addArc3pAfter(line, s, *middle, *end);
}

LiElm* LiLineAddArcOrCircleByCentrepoint(LiLine* line, LiElm* pos, const Point3d* centre,
                                         double radius, double start, double sweep) {
    if (!finitePoint(centre) || !posValid(line, pos)) return nullptr;
    // The sign of the radius is dropped here, since the direction comes from the sign of sweep.
    double r = std::fabs(radius);
    if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(start) || !std::isfinite(sweep) ||
        sweep == 0.0) {
        return nullptr;
    }
    // A full circle cannot be one chord-form arc (its ends coincide): two half circles.
    if (std::fabs(sweep) >= kGeoTwoPi - 1e-9) {
        double dir = sweep > 0.0 ? 1.0 : -1.0;
        // In the stored form a negative radius means counter-clockwise, which is a positive sweep.
        double signedR = sweep > 0.0 ? -r : r;
        Point3d p1 = onArc(HvArc{xy(*centre), r, 0.0, 0.0}, start, centre->z);
        // The opposite point of the circle. Centre (0, 0), radius 5, start 0 and sweep two pi give
        // (5, 0), about (-5, 0) and (5, 0) again, with radius -5 on both halves. A larger sweep
        // still gives one circle.
        Point3d p2 = onArc(HvArc{xy(*centre), r, 0.0, 0.0}, start + dir * kGeoPi, centre->z);
        LiElm* s = arcStart(line, pos, p1);
        if (s == nullptr) return nullptr;
        LiElm* half = hvInsertAfter(line, s, p2);
        if (half == nullptr) return nullptr;
        LiElm* e = hvInsertAfter(line, half, p1);
        if (e == nullptr) return nullptr;
        setArc(line, s, signedR, 0);
        setArc(line, half, signedR, 0);
        return e;
    }
    Point3d p1 = *centre, p2 = *centre;  // the arc ends keep the centre's z
    double signedR = 0.0;
    int large = 0;
    // Only the ends, the signed radius and the large flag are kept on the line; hvSegmentArc works
    // the centre out again from them.
    boGeoArcEnds(*centre, r, start, sweep, &p1, &p2, &signedR, &large);
    LiElm* s = arcStart(line, pos, p1);
    if (s == nullptr) return nullptr;
    LiElm* e = hvInsertAfter(line, s, p2);
    if (e == nullptr) return nullptr;
    setArc(line, s, signedR, large);
    return e;
}

YgElm* YgPolygonAddP(YgPolygon* polygon, YgElm* pos, const Point3d* xyz) {
    return LiLineAddP(polygon, pos, xyz);
}
YgElm* YgPolygonAddPInvisible(YgPolygon* polygon, YgElm* pos, const Point3d* xyz) {
    return LiLineAddPInvisible(polygon, pos, xyz);
}
YgElm* YgPolygonAddArc2PTo(YgPolygon* polygon, YgElm* pos, const Point3d* end, double radius,
                           int largeArc) {
    return LiLineAddArc2PTo(polygon, pos, end, radius, largeArc);
}
YgElm* YgPolygonAddArc3PTo(YgPolygon* polygon, YgElm* pos, const Point3d* middle,
                           const Point3d* end) {
    return LiLineAddArc3PTo(polygon, pos, middle, end);
}
YgElm* YgPolygonAddArc3P(YgPolygon* polygon, YgElm* pos, const Point3d* start,
                         const Point3d* middle, const Point3d* end) {
    return LiLineAddArc3P(polygon, pos, start, middle, end);
}

// ---- Types, arcs, clothoids ------------------------------------------------------------------

int boLiElmSetType(LiLine* line, LiElm* elm, int type) {
    if (!hvOwns(line, elm) || !validType(type)) return 0;
    // Only the type changes: an element made kLiElmArc2p here without a stored radius has no arc
    // for hvSegmentArc until boLiElmSet2pArc gives it one.
    setType(line, elm, type);
    return 1;
}
int boYgElmSetType(YgPolygon* polygon, YgElm* elm, int type) {
    return boLiElmSetType(polygon, elm, type);
}

int boLiElmSet2pArc(LiLine* line, LiElm* elm, double radius, int largeArc) {
    if (!hvOwns(line, elm) || radius == 0.0 || !std::isfinite(radius)) return 0;
    return setArc(line, elm, radius, largeArc) ? 1 : 0;
}
int boYgElmSet2pArc(YgPolygon* polygon, YgElm* elm, double radius, int largeArc) {
    return boLiElmSet2pArc(polygon, elm, radius, largeArc);
}

int boLiElmGet2pArc(const LiLine* line, const LiElm* elm, double* radius, int* largeArc) {
    if (!hvOwns(line, elm) || elm->type != kLiElmArc2p) return 0;
    // The radius keeps its sign, which carries the direction of the arc.
    if (radius != nullptr) *radius = hvRadiusOf(line, elm);
    if (largeArc != nullptr) *largeArc = elm->large;
    return 1;
}

int boLiElmSet3pArc(LiLine* line, LiElm* elm) {
    // The middle and the end must both follow elm in the list. The search does not run on over the
    // start of a closed line.
    if (!hvOwns(line, elm) || elm->next == kHvNone || hvNext(line, elm)->next == kHvNone) return 0;
    setType(line, elm, kLiElmArc3pStart);
    return 1;
}

int boLiElmSet3pArcP2(LiLine* line, LiElm* elm, const Point3d* middle) {
    if (!hvOwns(line, elm) || middle == nullptr || elm->next == kHvNone) return 0;
    hvTouch(line);
    LiElm* next = hvNext(line, elm);
    // An existing middle is moved, not doubled. From A, B a first call with M gives A, M, B; a
    // second call with N gives A, N, B.
    if (next->type == kLiElmArc3pMiddle) {
        next->p = *middle;
    } else if ((next = hvInsertAfter(line, elm, *middle)) == nullptr) {
        return 0;
    }
    elm->type = kLiElmArc3pStart;
    next->type = kLiElmArc3pMiddle;
    return 1;
}
int boYgElmSet3pArcP2(YgPolygon* polygon, YgElm* elm, const Point3d* middle) {
    return boLiElmSet3pArcP2(polygon, elm, middle);
}

int boLiElmGet3pArcP2(const LiLine* line, const LiElm* elm, Point3d* middle) {
    const LiElm* next = hvOwns(line, elm) ? hvNext(line, elm) : nullptr;
    // next is null for a foreign element too, so elm's type is read only once it is known to be
    // the line's.
    if (next == nullptr || elm->type != kLiElmArc3pStart || next->type != kLiElmArc3pMiddle) return 0;
    if (middle != nullptr) *middle = hvElmPoint(line, next);
    return 1;
}
int boYgElmGet3pArcP2(const YgPolygon* polygon, const YgElm* elm, Point3d* middle) {
    return boLiElmGet3pArcP2(polygon, elm, middle);
}

int boLiElmSetClotoide(LiLine* line, LiElm* elm, double a, double b, double c) {
    if (!hvOwns(line, elm)) return 0;
    // If elm started a three-point arc, this also turns its middle back into a plain vertex.
    setType(line, elm, kLiElmClothoid);
    hvSetClothoid(line, elm, HvClothoid{a, b, c});
    return 1;
}

int boLiElmGetClotoide(const LiLine* line, const LiElm* elm, double* a, double* b, double* c) {
    if (!hvOwns(line, elm) || elm->type != kLiElmClothoid) return 0;
    const HvClothoid k = hvClothoidOf(line, elm);
    if (a != nullptr) *a = k.a;
    if (b != nullptr) *b = k.b;
    if (c != nullptr) *c = k.c;
    return 1;
}

int boLiElmGetRadius(const LiLine* line, const LiElm* elm, double* radius, int* largeArc) {
    if (!hvOwns(line, elm)) return 0;
    // Gathered in locals, so the caller's variables stay untouched when the result is 0.
    double r = 0.0;
    int large = 0;
    if (elm->type == kLiElmArc2p) {
        // The stored value is passed on as it is: signed, and 0 if no radius was ever set.
        r = hvRadiusOf(line, elm);
        large = elm->large;
    } else if (elm->type == kLiElmArc3pStart) {
        const LiElm* end = hvSegmentEnd(line, elm);
        const LiElm* next = hvNext(line, elm);
        // A start without a middle after it (the last element of a closed line) has no arc.
        if (end == nullptr || next == nullptr || next == end || next->type != kLiElmArc3pMiddle) return 0;
        Point2d centre;
        // Points near the ends of the double range overflow the circle's construction:
        // a radius that is not a finite number is no arc a caller can use.
        if (!boGeoCircleFrom3Points(xy(elm->p), xy(next->p), xy(end->p), &r, &large,
                                    &centre) ||
            !std::isfinite(r)) {
            return 0;
        }
    } else {
        return 0;
    }
    if (radius != nullptr) *radius = r;
    if (largeArc != nullptr) *largeArc = large;
    return 1;
}
int boYgElmGetRadius(const YgPolygon* polygon, const YgElm* elm, double* radius,
                     int* largeArc) {
    return boLiElmGetRadius(polygon, elm, radius, largeArc);
}

int boLiElmGetStartDelta(const LiLine* line, const LiElm* elm, double* start, double* radius,
                         Point2d* centre, double* sweep) {
    if (!hvOwns(line, elm)) return 0;
    HvArc arc;
    // Here the radius is positive and the direction lies in the sign of sweep, so the arc's end is
    // at angle start + sweep.
    if (!hvSegmentArc(line, elm, &arc)) return 0;
    if (start != nullptr) *start = arc.start;
    if (radius != nullptr) *radius = arc.radius;
    if (centre != nullptr) *centre = arc.centre;
    if (sweep != nullptr) *sweep = arc.sweep;
    return 1;
}

int boLiElmGetOffsetPoint(const LiLine* line, const LiElm* elm, double fraction,
                          Point3d* point) {
    // The range test is written as a negation so that a NaN fraction is refused as well.
    if (!hvOwns(line, elm) || point == nullptr || !(fraction >= 0.0 && fraction <= 1.0)) {
        return 0;
    }
    const LiElm* end = hvSegmentEnd(line, elm);
    if (end == nullptr) return 0;
    Point3d p1 = hvElmPoint(line, elm), p2 = hvElmPoint(line, end);
    HvArc arc;
    if (hvSegmentArc(line, elm, &arc)) {
        // Radius times sweep is the arc's length; without length there is no point to give.
        if (arc.radius * std::fabs(arc.sweep) <= 0.0) return 0;
        *point = onArc(arc, arc.start + arc.sweep * fraction, lerpZ(p1.z, p2.z, fraction));
        return 1;
    }
    if (dGeoDistXY(p1.x, p1.y, p2.x, p2.y) <= 0.0) return 0;
    *point = lerp(p1, p2, fraction);
    // lerp has also blended the z values, which means nothing if one is missing, so lerpZ sets z
    // again.
    point->z = lerpZ(p1.z, p2.z, fraction);
    return 1;
}

int boLiElmMakeStraightParts(LiLine* line, LiElm* elm, int n) {
    if (!hvOwns(line, elm) || n < 1 || n > kMaxChords) return 0;
    if (elm->type != kLiElmArc2p && elm->type != kLiElmArc3pStart) return 0;
    HvArc arc;
    // The arc and its end are worked out while the type and the middle are still in place, as both
    // depend on them.
    if (!hvSegmentArc(line, elm, &arc)) return 0;
    const LiElm* end = hvSegmentEnd(line, elm);
    double z1 = elm->p.z, z2 = end->p.z;
    if (elm->type == kLiElmArc3pStart) hvRemoveElm(line, hvNext(line, elm));
    hvTouch(line);
    // This must come before the insertions: after a type still marking a three-point start,
    // hvInsertAfter would make the first new point an arc middle.
    elm->type = kLiElmStraight;
    LiElm* at = elm;
    // n chords need n - 1 new points, because elm and the end stay. Four chords over a sweep of pi
    // / 2 put points at 1/4, 2/4 and 3/4 of it; n = 1 adds none.
    for (int k = 1; k < n; ++k) {
        double t = static_cast<double>(k) / n;
        LiElm* e = hvInsertAfter(line, at, onArc(arc, arc.start + arc.sweep * t, lerpZ(z1, z2, t)));
        if (e == nullptr) return 0;
        at = e;
    }
    return 1;
}

// Gives the number of chords that keeps each within tolerance of the arc, from 1 to kMaxChords.
// Radius 10, tolerance 0.1 and sweep pi / 2 give c = 0.99, a step of about 0.283 and a quotient of
// about 5.55, so 6 chords.
int iGrArcSplitCount(double tolerance, double radius, double sweep) {
    double r = std::fabs(radius), s = std::fabs(sweep);
    if (!std::isfinite(r) || !std::isfinite(s) || r <= 0.0 || s <= 0.0) return 1;
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return kMaxChords;
    // A chord over the angle a strays r (1 - cos(a / 2)) from its arc.
    double c = 1.0 - tolerance / r;
    // A tolerance above the diameter would take c out of acos's domain and give NaN; held at -1,
    // one step is a full turn.
    if (c < -1.0) c = -1.0;
    double step = 2.0 * std::acos(c);
    // A tolerance tiny against the radius rounds c to 1 and the step to 0, which must not be
    // divided by.
    if (step <= 0.0) return kMaxChords;
    // The small deduction keeps rounding noise from costing a chord: a quotient of 4.0000000001
    // gives 4, not 5.
    double n = std::ceil(s / step - 1e-9);
    if (n < 1.0) return 1;
    // Compared while still a double, because converting a value too large for int is undefined.
    return n > kMaxChords ? kMaxChords : static_cast<int>(n);
}

}  // extern "C"
