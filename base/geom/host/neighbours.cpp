#include "base/geom/host/neighbours.h"

#include <cmath>
#include <cstdlib>

#include "base/geom/geom.h"

namespace {

// Candidates are looked for within the start line's extent grown by this much.
constexpr double kSearchMargin = 1.0;
// Lines shorter than this cannot carry a boundary stretch.
constexpr double kMinCandidateLength = 0.03;
constexpr int kCapacityStep = 10;

// A private copy of src in the set's collection; for a polygon it is closed and gets
// its closing double point, so that element walks meet the first point again at the end.
LiLine* privateCopy(LiLines* lines, const LiLine* src) {
    LiLine* copy = LiLinesAddLineID(lines, src, lLiLineGetID(src));
    if (copy != nullptr && boLiLineIsPolygon(src)) {
        vLiLineSetAsPolygon(copy, 1);
        vLiLineClosedDoublePointsInsert(copy);
    }
    return copy;
}

bool grow(LineNeighbours* set) {
    const int capacity = set->capacity + kCapacityStep;
    const size_t bytes = sizeof(LiLine*) * static_cast<size_t>(capacity);
    auto* candidates = static_cast<LiLine**>(std::realloc(set->candidates, bytes));
    if (candidates == nullptr) return false;
    set->candidates = candidates;
    auto* closed = static_cast<LiLine**>(std::realloc(set->closedCopies, bytes));
    if (closed == nullptr) return false;
    set->closedCopies = closed;
    set->capacity = capacity;
    return true;
}

bool addCandidate(LineNeighbours* set, LiLine* line) {
    if (set->count == set->capacity && !grow(set)) return false;
    LiLine* closed = nullptr;
    if (boLiLineIsPolygon(line)) {
        closed = privateCopy(set->lines, line);
        if (closed == nullptr) return false;
    }
    set->candidates[set->count] = line;
    set->closedCopies[set->count] = closed;
    ++set->count;
    return true;
}

Point3d pointOf(const LiLine* line, const LiElm* elm) {
    Point3d p{0.0, 0.0, 0.0};
    vLiElmGetP(line, elm, &p);
    return p;
}

bool common(const LiLine* lineA, const LiElm* a, const LiLine* lineB, const LiElm* b) {
    const Point3d pa = pointOf(lineA, a);
    const Point3d pb = pointOf(lineB, b);
    return boViIsCommonPoint(&pa, &pb) != 0;
}

// elem as an element of line, or null when it is not one.
LiElm* findElement(const LiLine* line, const LiElm* elem) {
    if (elem == nullptr) return nullptr;
    for (LiElm* e = LiElmGetFirst(line); e != nullptr; e = LiElmGetNext(line, e)) {
        if (e == elem) return e;
    }
    return nullptr;
}

// A polygon's own form stores no closing double point, so a match that ended on its
// last stored point may go one element further when line's next point closes the ring
// (at the candidate's end point `ringEnd`) over a straight segment.
LiElm* closeRing(const LiLine* line, LiElm* end, const LiLine* candidate,
                 const LiLine* form, const LiElm* ringEnd) {
    if (!boLiLineIsPolygon(candidate) || LiElmGetType(end) != kLiElmStraight) return end;
    LiElm* next = LiElmGetNext(line, end);
    if (next != nullptr && common(line, next, form, ringEnd)) return next;
    return end;
}

// Candidate form `form` run forwards along line from q: its first point at q, then each
// connection continuing line's and each following point coinciding, until the candidate
// runs out. The last matched element of line, or null.
LiElm* matchForwards(const LiLine* line, LiElm* q, const LiLine* form) {
    const LiElm* c = LiElmGetFirst(form);
    if (c == nullptr || !common(line, q, form, c)) return nullptr;
    LiElm* l = q;
    for (;;) {
        const LiElm* nc = LiElmGetNext(form, c);
        if (nc == nullptr) return l;
        LiElm* nl = LiElmGetNext(line, l);
        if (nl == nullptr) return nullptr;
        if (!boLineElemsContinue(line, l, form, c, 1)) return nullptr;
        if (!common(line, nl, form, nc)) return nullptr;
        l = nl;
        c = nc;
    }
}

// Candidate form run backwards along line from q: its last point at q; line's
// connections are compared with the candidate's previous ones, line's next point with
// the candidate's previous point, until the candidate runs out. The last matched
// element of line, or null.
LiElm* matchBackwards(const LiLine* line, LiElm* q, const LiLine* form) {
    const LiElm* c = LiElmGetLast(form);
    if (c == nullptr || LiElmGetPrev(form, c) == nullptr) return nullptr;
    if (!common(line, q, form, c)) return nullptr;
    LiElm* l = q;
    for (;;) {
        const LiElm* pc = LiElmGetPrev(form, c);
        if (pc == nullptr) return l;
        LiElm* nl = LiElmGetNext(line, l);
        // Line ending first is no match, even where its last point lies on the
        // candidate's first point (a closed copy begins and ends there): such a match
        // would make no progress and hand the caller the same start again.
        if (nl == nullptr) return nullptr;
        if (!boLineElemsContinue(line, l, form, pc, -1)) return nullptr;
        if (!common(line, nl, form, pc)) return nullptr;
        l = nl;
        c = pc;
    }
}

struct Match {
    LiElm* end;
    LiLine* line;
    int direction;
};

// Tries every candidate at q: own forms first, then closed copies; each candidate
// forwards, then backwards.
bool matchAt(const LineNeighbours* set, const LiLine* line, LiElm* q, Match* out) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < set->count; ++i) {
            LiLine* candidate = set->candidates[i];
            const LiLine* form = pass == 0 ? candidate : set->closedCopies[i];
            if (form == nullptr) continue;
            if (LiElm* end = matchForwards(line, q, form)) {
                *out = Match{closeRing(line, end, candidate, form, LiElmGetFirst(form)),
                             candidate, 1};
                return true;
            }
            if (LiElm* end = matchBackwards(line, q, form)) {
                *out = Match{closeRing(line, end, candidate, form, LiElmGetLast(form)),
                             candidate, -1};
                return true;
            }
        }
    }
    return false;
}

bool readArc(const LiLine* line, const LiElm* elm, double* radius, int* large) {
    return boLiElmGet2pArc(line, elm, radius, large) != 0;
}

bool readClothoid(const LiLine* line, const LiElm* elm, double v[3]) {
    return boLiElmGetClotoide(line, elm, &v[0], &v[1], &v[2]) != 0;
}

// Equal types: 1 or 0 when the pair decides, -1 when it falls back to the general rule
// (an arc or clothoid pair that cannot be read or does not match).
int sameTypeContinues(const LiLine* lineA, const LiElm* elemA, const LiLine* lineB,
                      const LiElm* elemB, int type, int dir) {
    switch (type) {
        case kLiElmStraight:
        case kLiElmArc3pStart:
        case kLiElmPartEnd:
            return 1;
        case kLiElmBreak:
            return dir == 1 ? 1 : 0;
        case kLiElmArc2p: {
            double rA = 0.0, rB = 0.0;
            int largeA = 0, largeB = 0;
            if (readArc(lineA, elemA, &rA, &largeA) && readArc(lineB, elemB, &rB, &largeB) &&
                largeA == largeB && boLineNearEqual(rA, dir == 1 ? rB : -rB)) {
                return 1;
            }
            return -1;
        }
        case kLiElmClothoid: {
            double a[3] = {0.0, 0.0, 0.0}, b[3] = {0.0, 0.0, 0.0};
            if (!readClothoid(lineA, elemA, a) || !readClothoid(lineB, elemB, b)) return -1;
            // Run backwards, a clothoid swaps its start and end parameters with signs
            // turned.
            const bool match = dir == 1 ? boLineNearEqual(a[0], b[0]) &&
                                              boLineNearEqual(a[1], b[1]) &&
                                              boLineNearEqual(a[2], b[2])
                                        : boLineNearEqual(a[0], -b[1]) &&
                                              boLineNearEqual(a[1], -b[0]) &&
                                              boLineNearEqual(a[2], b[2]);
            return match ? 1 : -1;
        }
        default:
            // A three-point arc's middle element (and any unknown type) never continues.
            return 0;
    }
}

}  // namespace

int boLineNearEqual(double a, double b) {
    return std::fabs(a - b) < dViGetCommonPointHitRadius() ? 1 : 0;
}

int boLineElemsContinue(const LiLine* lineA, const LiElm* elemA, const LiLine* lineB,
                        const LiElm* elemB, int dir) {
    if (elemA == nullptr) return 0;
    if (elemB == nullptr) return dir < 0 ? 1 : 0;
    const int typeA = LiElmGetType(elemA);
    const int typeB = LiElmGetType(elemB);
    if (typeA == typeB) {
        const int same = sameTypeContinues(lineA, elemA, lineB, elemB, typeA, dir);
        if (same >= 0) return same;
    }
    if (dir < 1) return LiElmGetFirst(lineB) == elemB ? 1 : 0;
    return typeB == kLiElmBreak ? 1 : 0;
}

namespace {

// A set with its start copy and no candidates yet; rect receives the search rectangle.
LineNeighbours* newSet(const LiLine* line, int userValue, Rect2d* rect) {
    if (line == nullptr) return nullptr;
    auto* set = static_cast<LineNeighbours*>(std::calloc(1, sizeof(LineNeighbours)));
    if (set == nullptr) return nullptr;
    set->userValue = userValue;
    set->lines = LiLinesCreate(0, 0);
    if (set->lines == nullptr) {
        vLineNeighboursFree(set);
        return nullptr;
    }
    set->startCopy = privateCopy(set->lines, line);
    if (set->startCopy == nullptr) {
        vLineNeighboursFree(set);
        return nullptr;
    }
    vLiLineGetExtent(line, rect);
    vGeoRectGrow(rect, kSearchMargin);
    return set;
}

// Adds c when it can carry a stretch of line; false when memory runs out.
bool consider(LineNeighbours* set, const LiLine* line, const Rect2d& rect, LiLine* c) {
    if (c == nullptr || c == line) return true;
    if (!boLiLineInsideRect(c, &rect, 1) || dLiLineLength(c) < kMinCandidateLength) return true;
    return addCandidate(set, c);
}

}  // namespace

LineNeighbours* pLineNeighboursCreate(const LiLine* line, const LiLines* lines,
                                      int userValue) {
    Rect2d rect{};
    LineNeighbours* set = newSet(line, userValue, &rect);
    if (set == nullptr) return nullptr;
    for (LiLine* c = LiLinesGetFirst(lines); c != nullptr; c = LiLinesGetNext(lines, c)) {
        if (!consider(set, line, rect, c)) {
            vLineNeighboursFree(set);
            return nullptr;
        }
    }
    return set;
}

LineNeighbours* pLineNeighboursCreateFrom(const LiLine* line, LiLine* const* candidates,
                                          int count, int userValue) {
    Rect2d rect{};
    LineNeighbours* set = newSet(line, userValue, &rect);
    if (set == nullptr) return nullptr;
    for (int i = 0; candidates != nullptr && i < count; ++i) {
        if (!consider(set, line, rect, candidates[i])) {
            vLineNeighboursFree(set);
            return nullptr;
        }
    }
    return set;
}

LiLine* pLineNeighboursStartLine(const LineNeighbours* set) {
    return set != nullptr ? set->startCopy : nullptr;
}

int iLineNeighboursNext(const LineNeighbours* set, const LiLine* line, const LiElm* elem,
                        LiElm** endElem, LiLine** nextLine, int* direction) {
    // Outputs the caller did not ask for go to locals.
    LiElm* endLocal = nullptr;
    LiLine* nextLocal = nullptr;
    int dirLocal = 1;
    if (endElem == nullptr) endElem = &endLocal;
    if (nextLine == nullptr) nextLine = &nextLocal;
    if (direction == nullptr) direction = &dirLocal;
    *endElem = nullptr;
    *nextLine = nullptr;
    *direction = 1;
    LiElm* start = set != nullptr && line != nullptr ? findElement(line, elem) : nullptr;
    if (start == nullptr) return 0;

    LiElm* uncovered = nullptr;
    for (LiElm* q = start; q != nullptr; q = LiElmGetNext(line, q)) {
        Match m{};
        if (matchAt(set, line, q, &m)) {
            if (uncovered != nullptr) {
                // Report the uncovered stretch up to here; the match is found again when
                // the caller goes on from q.
                *endElem = q;
                return 1;
            }
            *endElem = m.end;
            *nextLine = m.line;
            *direction = m.direction;
            return 1;
        }
        if (uncovered == nullptr) uncovered = q;
    }
    LiElm* last = LiElmGetLast(line);
    if (uncovered != nullptr && uncovered != last) {
        *endElem = last;
        return 1;
    }
    return 0;
}

void vLineNeighboursFree(LineNeighbours* set) {
    if (set == nullptr) return;
    vLiLinesDelete(set->lines);
    std::free(set->candidates);
    std::free(set->closedCopies);
    std::free(set);
}
