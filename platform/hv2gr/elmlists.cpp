// Whole element lists: emptying, copying, appending, reversing, closing and ordering
// the parts of lines and polygons.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/hv2gr/model.h"

namespace {

// Distance within which two points count as one when a part is tested for closing or
// two element lists are joined.
constexpr double kCloseTol = 1e-6;

// What an element says about the segment that starts at it.
struct SegData {
    int type = kLiElmStraight;
    double radius = 0.0;
    int large = 0;
    double a = 0.0, b = 0.0, c = 0.0;
};

SegData dataOf(const LiLine* line, const LiElm* e) {
    const HvClothoid k = hvClothoidOf(line, e);
    return SegData{e->type, hvRadiusOf(line, e), e->large, k.a, k.b, k.c};
}

void setData(LiLine* line, LiElm* e, const SegData& d) {
    hvTouch(line);
    e->type = static_cast<int8_t>(d.type);
    hvSetRadius(line, e, d.radius);
    e->large = static_cast<int8_t>(d.large);
    hvSetClothoid(line, e, HvClothoid{d.a, d.b, d.c});
}

// The same segment run the other way: an arc turns the other way round, a clothoid's
// end radii change places (and sides). Anything without a shape of its own is straight.
SegData reversedSeg(const SegData& d) {
    SegData r;
    if (d.type == kLiElmArc2p) {
        r.type = kLiElmArc2p;
        r.radius = -d.radius;
        r.large = d.large;
    } else if (d.type == kLiElmClothoid) {
        r.type = kLiElmClothoid;
        r.a = -d.b;
        r.b = -d.a;
        r.c = d.c;
    }
    return r;
}

bool samePlace(const Point3d& p, const Point3d& q, bool withZ) {
    return std::fabs(p.x - q.x) <= kCloseTol && std::fabs(p.y - q.y) <= kCloseTol &&
           (!withZ || std::fabs(p.z - q.z) <= kCloseTol);
}

using Parts = std::vector<std::vector<LiElm*>>;

Parts splitParts(LiLine* line) {
    Parts parts;
    std::vector<LiElm*> cur;
    for (LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) {
        cur.push_back(e);
        if (e->type == kLiElmPartEnd || e->next == kHvNone) {
            parts.push_back(std::move(cur));
            cur.clear();
        }
    }
    return parts;
}

// Reverses one part: the nodes change order and take the data of the segment that now
// starts at them; the part's new last node gets the reversed closing segment of a
// closed line (else straight).
void reversePart(LiLine* line, bool closed, std::vector<LiElm*>& v) {
    size_t n = v.size();
    if (n == 0) return;
    // A closed part whose closing segment is a three-point arc (its last two elements
    // are the arc's start and middle) runs, reversed, from its first element through
    // that middle: the first element stays first so that the middle can follow it.
    const bool closingArc3p = closed && n >= 3 && v[n - 2]->type == kLiElmArc3pStart &&
                              v[n - 1]->type == kLiElmArc3pMiddle;
    std::vector<SegData> data(n);  // new data, indexed like v
    for (size_t j = 1; j < n; ++j) {
        // v[j] now starts the segment back to v[j - 1].
        const LiElm* before = v[j - 1];
        SegData d;
        if (before->type == kLiElmArc3pStart && v[j]->type == kLiElmArc3pMiddle) {
            d.type = kLiElmArc3pMiddle;
        } else if (before->type == kLiElmArc3pMiddle && j >= 2 &&
                   v[j - 2]->type == kLiElmArc3pStart) {
            d.type = kLiElmArc3pStart;
        } else {
            d = reversedSeg(dataOf(line, before));
            if (d.type == kLiElmStraight && v[j]->type == kLiElmBreak) d.type = kLiElmBreak;
        }
        data[j] = d;
    }
    data[0] = closed ? reversedSeg(dataOf(line, v[n - 1])) : SegData{};
    if (closingArc3p) data[0].type = kLiElmArc3pStart;
    for (size_t j = 0; j < n; ++j) setData(line, v[j], data[j]);
    std::reverse(v.begin(), v.end());
    if (closingArc3p) std::rotate(v.begin(), v.end() - 1, v.end());
}

// Relinks the line from its parts in the given order: every part but the final one
// ends with a type-97 element; the final one ends as computed, or with 97 when the line
// ended with a part-end mark before.
void relink(LiLine* line, const Parts& parts, bool trailingEnd) {
    hvTouch(line);
    // The elements' indexes, taken while the links still hold.
    std::vector<std::vector<uint32_t>> index(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        for (const LiElm* e : parts[i]) index[i].push_back(hvElmIndex(line, e));
    }
    LiElm* prev = nullptr;
    uint32_t prevIndex = kHvNone;
    line->first = kHvNone;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        for (size_t k = 0; k < part.size(); ++k) {
            LiElm* e = part[k];
            e->prev = prevIndex;
            if (prev != nullptr) {
                prev->next = index[i][k];
            } else {
                line->first = index[i][k];
            }
            prev = e;
            prevIndex = index[i][k];
        }
        if (part.empty()) continue;
        LiElm* last = part.back();
        if (i + 1 < parts.size()) {
            last->type = kLiElmPartEnd;
        } else if (trailingEnd) {
            last->type = kLiElmPartEnd;
        } else if (last->type == kLiElmPartEnd) {
            last->type = kLiElmStraight;
        }
    }
    if (prev != nullptr) prev->next = kHvNone;
    line->last = prevIndex;
}

bool endsWithPartEnd(const LiLine* line) {
    const LiElm* last = hvLast(line);
    return last != nullptr && last->type == kLiElmPartEnd;
}

// Reverses every part; with reorder the parts also change places, which reverses the
// whole line.
void reverseParts(LiLine* line, bool reorder) {
    if (line == nullptr || line->first == kHvNone) return;
    bool trailing = endsWithPartEnd(line);
    bool closed = boLiLineIsPolygon(line) != 0;
    Parts parts = splitParts(line);
    for (auto& part : parts) reversePart(line, closed, part);
    if (reorder) std::reverse(parts.begin(), parts.end());
    relink(line, parts, trailing);
}

// Appends copies of src's elements [from, to] (to included) to dst; raw keeps the
// stored z, otherwise z is what vLiElmGetP gives.
bool appendCopies(LiLine* dst, const LiLine* src, const std::vector<const LiElm*>& elms,
                  bool raw) {
    for (const LiElm* s : elms) {
        Point3d p = raw ? s->p : hvElmPoint(src, s);
        LiElm* e = hvInsertAfter(dst, nullptr, p);
        if (e == nullptr) return false;
        setData(dst, e, dataOf(src, s));
    }
    return true;
}

std::vector<const LiElm*> allElms(const LiLine* line) {
    std::vector<const LiElm*> v;
    for (const LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) v.push_back(e);
    return v;
}

bool replaceElms(LiLine* dst, const LiLine* src, bool raw) {
    if (dst == src) return true;
    std::vector<const LiElm*> v = allElms(src);
    hvLineClearElms(dst);
    return appendCopies(dst, src, v, raw);
}

// Appends src (optionally reversed) to the polygon without joining anything.
bool appendToPolygon(LiLine* polygon, const LiLine* src, bool reversed) {
    if (polygon == nullptr || src == nullptr) return false;
    LiLine* tmp = LiLineCreate(0, nullptr, src->is3d ? 1 : 0);
    if (tmp == nullptr) return false;
    tmp->height = src->height;
    tmp->closed = boLiLineIsPolygon(src) != 0;
    bool ok = replaceElms(tmp, src, false);
    if (ok && reversed) reverseParts(tmp, true);
    ok = ok && appendCopies(polygon, tmp, allElms(tmp), true);
    vLiLineDelete(tmp);
    return ok;
}

int checkAndClose(LiLine* line, int removeDouble, bool compareZ) {
    if (line == nullptr || line->first == kHvNone) return 0;
    Parts parts = splitParts(line);
    bool withZ = compareZ && line->is3d;
    for (const auto& part : parts) {
        if (part.size() < 3) return 0;
        if (!samePlace(part.front()->p, part.back()->p, withZ)) return 0;
    }
    line->closed = true;
    hvTouch(line);
    if (removeDouble == 0) return 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto& part = parts[i];
        bool final = i + 1 == parts.size();
        LiElm* before = part[part.size() - 2];
        // A ring before the final one must end in a type-97 element, which would drop
        // the shape of a curved closing segment: such a ring keeps its double point.
        if (!final && before->type != kLiElmStraight && before->type != kLiElmBreak) continue;
        hvRemoveElm(line, part.back());
        if (!final) before->type = kLiElmPartEnd;
    }
    return 1;
}

}  // namespace

extern "C" {

void vLiLineDeleteElms(LiLine* line) {
    if (line != nullptr) hvLineClearElms(line);
}
void vYgPolygonDeleteElms(YgPolygon* polygon) { vLiLineDeleteElms(polygon); }

int boLiLineElmsCopy(LiLine* dst, const LiLine* src) {
    if (dst == nullptr || src == nullptr) return 0;
    return replaceElms(dst, src, false) ? 1 : 0;
}
int boYgPolygonElmsCopy(YgPolygon* dst, const YgPolygon* src) {
    return boLiLineElmsCopy(dst, src);
}

int boLiLineElmsCopyFromTo(LiLine* dst, const LiLine* src, const LiElm* from, const LiElm* to) {
    if (dst == nullptr || !hvOwns(src, from) || !hvOwns(src, to)) return 0;
    std::vector<const LiElm*> v;
    const LiElm* e = from;
    for (; e != nullptr; e = hvNext(src, e)) {
        v.push_back(e);
        if (e == to) break;
    }
    if (e == nullptr) {
        // to lies before from: only a closed line runs on over its start.
        if (!boLiLineIsPolygon(src)) return 0;
        for (e = hvFirst(src); e != nullptr; e = hvNext(src, e)) {
            v.push_back(e);
            if (e == to) break;
        }
    }
    size_t first = static_cast<size_t>(dst->count);
    if (!appendCopies(dst, src, v, false)) return 0;
    // The copy ends at to: a part-end mark there would only split off nothing.
    if (dst->count > static_cast<int>(first) && hvLast(dst)->type == kLiElmPartEnd) {
        hvTouch(dst);
        hvLast(dst)->type = kLiElmStraight;
    }
    return 1;
}

int boLiLineCopy(LiLine* dst, const LiLine* src) {
    if (dst == nullptr || src == nullptr) return 0;
    if (dst == src) return 1;
    if (!replaceElms(dst, src, true)) return 0;
    dst->is3d = src->is3d;
    dst->height = src->height;
    dst->closed = dst->kind == kHv2grKindPolygon || boLiLineIsPolygon(src) != 0;
    hvTouch(dst);
    // Copies first: src's texts may be dst's own.
    const std::string label(hvLabel(src)), guid = hvGuid(src);
    hvSetLabel(dst, label.c_str());
    hvSetText(dst, &HvExtras::guid, guid.c_str());
    return 1;
}

int boLiLineAddElements(LiLine* dst, const LiLine* src) {
    if (dst == nullptr || src == nullptr) return 0;
    std::vector<const LiElm*> v = allElms(src);  // taken first: src may be dst
    if (v.empty()) return 1;
    size_t from = 0;
    LiElm* last = hvLast(dst);
    if (last != nullptr && last->type != kLiElmPartEnd &&
        samePlace(last->p, v[0]->p, false)) {
        setData(dst, last, dataOf(src, v[0]));
        from = 1;
    }
    std::vector<const LiElm*> rest(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
    return appendCopies(dst, src, rest, false) ? 1 : 0;
}

int boYgPolygonAddElements(YgPolygon* polygon, const LiLine* src) {
    return appendToPolygon(polygon, src, false) ? 1 : 0;
}
int boYgPolygonAddElementsReverse(YgPolygon* polygon, const LiLine* src) {
    return appendToPolygon(polygon, src, true) ? 1 : 0;
}

void vLiLineReverse(LiLine* line) { reverseParts(line, true); }
void vYgPolygonReverse(YgPolygon* polygon) { vLiLineReverse(polygon); }
void vYgPolygonReverseParts(YgPolygon* polygon) { reverseParts(polygon, false); }

int iYgPolygonSortPartsForIslands(LiLine* line, int orient) {
    if (line == nullptr || line->first == kHvNone) return 0;
    bool trailing = endsWithPartEnd(line);
    bool closed = boLiLineIsPolygon(line) != 0;
    Parts parts = splitParts(line);
    std::vector<double> area(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) area[i] = dLiLinePartArea(line, parts[i].front());
    std::vector<size_t> order(parts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::fabs(area[a]) > std::fabs(area[b]);
    });
    Parts sorted;
    for (size_t k = 0; k < order.size(); ++k) {
        auto part = parts[order[k]];
        double a = area[order[k]];
        if (orient != 0 && ((k == 0 && a < 0.0) || (k > 0 && a > 0.0))) reversePart(line, closed, part);
        sorted.push_back(std::move(part));
    }
    relink(line, sorted, trailing);
    return static_cast<int>(sorted.size());
}

int boLiLineCheckAndSetAsPolygon(LiLine* line, int removeDouble) {
    return checkAndClose(line, removeDouble, false);
}
int boLiLineCheckAndSetAsPolygon2(LiLine* line, int removeDouble, int compareZ) {
    return checkAndClose(line, removeDouble, compareZ != 0);
}

void vLiLineClosedDoublePointsInsert(LiLine* line) {
    if (line == nullptr || !boLiLineIsPolygon(line)) return;
    Parts parts = splitParts(line);
    for (auto& part : parts) {
        LiElm* first = part.front();
        LiElm* last = part.back();
        if (part.size() < 2 || samePlace(first->p, last->p, line->is3d)) continue;
        LiElm* e = hvInsertAfter(line, last, first->p);
        if (e == nullptr) return;
        if (last->type == kLiElmPartEnd) {
            hvTouch(line);
            last->type = kLiElmStraight;
            e->type = kLiElmPartEnd;
        }
    }
}

void vYsPolygRemoveDoublePoints(YgPolygon* polygon) {
    if (polygon == nullptr) return;
    Parts parts = splitParts(polygon);
    for (auto& part : parts) {
        // A straight segment of length 0 inside the part: its end takes over the start's
        // place and keeps the segment type that follows it.
        for (size_t i = 1; i < part.size(); ++i) {
            LiElm* prev = part[i - 1];
            LiElm* e = part[i];
            if ((prev->type == kLiElmStraight || prev->type == kLiElmBreak) && samePlace(prev->p, e->p, polygon->is3d)) {
                prev->type = e->type;
                hvRemoveElm(polygon, e);
                part.erase(part.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
            }
        }
        // The closing double point: the ring closes by itself.
        if (part.size() > 3 && samePlace(part.front()->p, part.back()->p, polygon->is3d)) {
            LiElm* before = part[part.size() - 2];
            if (before->type == kLiElmStraight || before->type == kLiElmBreak) {
                before->type = part.back()->type;
                hvRemoveElm(polygon, part.back());
            }
        }
    }
}

}  // extern "C"
