// Triangle nets and point clouds: point and triangle arrays, neighbours, per-point
// attributes, storage offsets and clean-up. Every index that may come from a file is
// checked before it is used.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

// Room reserved in advance is capped here; arrays beyond it grow with the data that
// actually arrives. Large arrays are mappings whose pages cost memory only once
// written, so a hostile count costs address space, not memory.
constexpr int kReserveCap = 1 << 22;
// Grid of the proposed storage offset.
constexpr double kOffsetGrid = 1000.0;

// Indexed by attribute type, so the order here is the numbering: CLASS is type 0 and INTENSITY is
// type 1. Names are kept in upper case because the lookup by name folds only the caller's letters.
const char* const kAttribNames[kTrNetAttribCount] = {"CLASS", "INTENSITY"};

bool validAttrib(int type) {
    return type >= 0 && type < kTrNetAttribCount;
}

// A null net counts as empty, so an index test against this count also rejects null. The cast to
// int holds as long as points are appended through vTrNetSetP, which stops at kHv2grMaxNetPoints.
int pointCount(const HvNet* n) {
    return n != nullptr ? static_cast<int>(n->points.size()) : 0;
}

int triangleCount(const HvNet* n) {
    return n != nullptr ? static_cast<int>(n->triangles.size()) : 0;
}

// Only capacity changes here, not the number of points or triangles. A count above cap is refused,
// while one between kReserveCap and cap succeeds with less room than asked: 5,000,000 within cap
// reserves 4,194,304 (1 << 22), and push_back grows the array from there. So true means the count
// is acceptable, not that all of its memory is in hand.
bool reserve(HvNet* n, int count, int cap, bool points) {
    if (n == nullptr || count < 0 || count > cap) return false;
    size_t want = static_cast<size_t>(count < kReserveCap ? count : kReserveCap);
    try {
        if (points) {
            n->points.reserve(want);
        } else {
            n->triangles.reserve(want);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A null xyz is allowed and turns the call into a plain test of the index.
bool getPoint(const HvNet* n, int index, Point3d* xyz) {
    if (n == nullptr || index < 0 || index >= pointCount(n)) return false;
    if (xyz != nullptr) *xyz = n->points[static_cast<size_t>(index)];
    return true;
}

// The gate for the attribute arrays: type is range-checked before it indexes useAttrib, and a
// false result also covers a null net, so callers may dereference n after a true one.
bool useAttrib(const HvNet* n, int type) {
    return n != nullptr && validAttrib(type) && n->useAttrib[type];
}

// Gives 0 for an attribute not in use and for a bad index, which a caller cannot tell from a
// stored 0 without asking for the use flag and the count.
int getAttrib(const HvNet* n, int index, int type) {
    if (!useAttrib(n, type) || index < 0 || index >= pointCount(n)) return 0;
    return n->attrib[type][static_cast<size_t>(index)];
}

// An offset set on the net wins; otherwise one is derived from the lower left corner of the
// extent. The output is zeroed first, so a false result leaves (0, 0) in it whenever offset is not
// null.
bool offsetByExtent(const HvNet* n, double offset[2]) {
    if (offset == nullptr) return false;
    offset[0] = offset[1] = 0.0;
    if (n == nullptr) return false;
    // (0, 0) stands for "not set", so one non-zero component is enough to take the stored pair.
    if (n->offset[0] != 0.0 || n->offset[1] != 0.0) {
        offset[0] = n->offset[0];
        offset[1] = n->offset[1];
        return true;
    }
    if (n->points.empty()) return false;
    Rect2d r;
    hvObjectExtent(n, &r);
    // Rounding down, not towards zero, keeps the offset at or below the minimum: xmin 451234.5
    // gives 451000, and xmin -250 gives -1000, so coordinates less the offset do not turn
    // negative.
    double ox = std::floor(r.xmin / kOffsetGrid) * kOffsetGrid;
    double oy = std::floor(r.ymin / kOffsetGrid) * kOffsetGrid;
    // An extent that starts in the first grid cell on both axes gives (0, 0), which would shift
    // nothing, so it is reported as no offset.
    if (!std::isfinite(ox) || !std::isfinite(oy) || (ox == 0.0 && oy == 0.0)) return false;
    offset[0] = ox;
    offset[1] = oy;
    return true;
}

// Keeps the per-point attribute arrays as long as the point array.
void syncAttribs(HvNet* n) {
    // New entries are filled with 0. Arrays of attributes not in use are left alone;
    // vTrNetSetUsePointAttrib sizes them when they are switched on.
    for (int t = 0; t < kTrNetAttribCount; ++t) {
        if (n->useAttrib[t]) n->attrib[t].resize(n->points.size(), 0);
    }
}

bool cornerValid(const HvNet* n, int c) {
    return c >= 0 && c < pointCount(n);
}

// Representative of every point after merging points within tol of each other (in x,
// y and z) into the first of them; a grid of tol-sized cells keeps it near linear.
std::vector<int32_t> mergeMap(const HvNet* n, double tol) {
    size_t count = n->points.size();
    std::vector<int32_t> rep(count);
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    std::map<Key, std::vector<int32_t>> grid;
    // With cells as wide as tol, two points within tol are at most one cell apart on each axis, so
    // the 27 cells around a point hold all candidates. For tol 0.5, x 0.9 lies in cell 1 and x 1.1
    // in cell 2, yet they merge. A tol of 0 would divide by zero, so cells are then 1 wide and
    // only equal coordinates pass the comparison below.
    double cell = tol > 0.0 ? tol : 1.0;
    auto keyOf = [&](const Point3d& p) {
        return Key{static_cast<int64_t>(std::floor(p.x / cell)),
                   static_cast<int64_t>(std::floor(p.y / cell)),
                   static_cast<int64_t>(std::floor(p.z / cell))};
    };
    for (size_t i = 0; i < count; ++i) {
        const Point3d& p = n->points[i];
        rep[i] = static_cast<int32_t>(i);
        // Such a point stays its own representative and is not filed, so nothing merges into it.
        // The test comes before keyOf because converting a NaN, or a double beyond the range of
        // int64_t, is undefined; below 1e15 the cell numbers are exact and the steps of one cell
        // cannot overflow.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            std::fabs(p.x / cell) > 1e15 || std::fabs(p.y / cell) > 1e15 ||
            std::fabs(p.z / cell) > 1e15) {
            continue;
        }
        Key k = keyOf(p);
        bool found = false;
        for (int64_t dx = -1; dx <= 1 && !found; ++dx) {
            for (int64_t dy = -1; dy <= 1 && !found; ++dy) {
                for (int64_t dz = -1; dz <= 1 && !found; ++dz) {
                    auto it = grid.find(Key{std::get<0>(k) + dx, std::get<1>(k) + dy,
                                            std::get<2>(k) + dz});
                    if (it == grid.end()) continue;
                    for (int32_t j : it->second) {
                        const Point3d& q = n->points[static_cast<size_t>(j)];
                        if (std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol &&
                            std::fabs(p.z - q.z) <= tol) {
                            rep[i] = j;
                            found = true;
                            break;
                        }
                    }
                }
            }
        }
        // Only representatives are filed, so rep[j] == j for each j found above and one lookup
        // resolves a point, without chains. Merging therefore does not spread: with tol 1 and x at
        // 0, 0.8 and 1.6, the second joins the first, but the third stays, being 1.6 away from the
        // only filed point.
        if (!found) grid[k].push_back(static_cast<int32_t>(i));
    }
    return rep;
}

}  // namespace

extern "C" {

// ---- Sizes and capacities ------------------------------------------------------------------

int iTrNetGetPointCount(const TrNet* net) { return pointCount(net); }
int iTrNetGetTriangleCount(const TrNet* net) { return triangleCount(net); }
int iPtCloudGetPointCount(const PtCloud* cloud) { return pointCount(cloud); }

// Makes room only; the points themselves still have to be added in order with vTrNetSetP.
int boTrNetExpandPointArray(TrNet* net, int count) {
    return reserve(net, count, kHv2grMaxNetPoints, true) ? 1 : 0;
}
int boTrNetExpandTringleArray(TrNet* net, int count) {
    return reserve(net, count, kHv2grMaxNetTriangles, false) ? 1 : 0;
}
void vTrNetExpandPointArray(TrNet* net, int count) { boTrNetExpandPointArray(net, count); }
void vTrNetExpandTringleArray(TrNet* net, int count) { boTrNetExpandTringleArray(net, count); }

// ---- Points ----------------------------------------------------------------------------------

void vTrNetSetP(TrNet* net, int index, const Point3d* xyz) {
    // Replaces an existing point or, when index equals the count, appends one. A larger index is
    // ignored, so a net must be filled in the order 0, 1, 2 and so on, without gaps.
    if (net == nullptr || xyz == nullptr || index < 0) return;
    int count = pointCount(net);
    if (index < count) {
        net->points[static_cast<size_t>(index)] = *xyz;
        return;
    }
    if (index != count || count >= kHv2grMaxNetPoints) return;
    // Has to come before push_back: it looks at the size as it is before the new value is added.
    hvFillAheadOf(net->points);
    try {
        net->points.push_back(*xyz);
        syncAttribs(net);
    } catch (const std::bad_alloc&) {
        // Takes the new point off again when an attribute array could not grow with it. Otherwise
        // the count would admit an index that the attribute arrays do not hold.
        net->points.resize(static_cast<size_t>(count));
    }
}

int boTrNetGetP(const TrNet* net, int index, Point3d* xyz) {
    return getPoint(net, index, xyz) ? 1 : 0;
}
int boPtCloudGetP(const PtCloud* cloud, int index, Point3d* xyz) {
    return getPoint(cloud, index, xyz) ? 1 : 0;
}

// ---- Triangles -----------------------------------------------------------------------------

void vTrNetSetTriangle(TrNet* net, int index, int a, int b, int c) {
    if (net == nullptr || index < 0) return;
    // Corners must name points already in the net, so points are set before the triangles that use
    // them. The clean-up relies on this when it indexes its tables by corner.
    if (!cornerValid(net, a) || !cornerValid(net, b) || !cornerValid(net, c)) return;
    // Overwriting a triangle also drops its neighbours, so they have to be set or calculated after
    // it.
    HvTriangle t{{a, b, c}, {-1, -1, -1}};
    int count = triangleCount(net);
    if (index < count) {
        net->triangles[static_cast<size_t>(index)] = t;
        return;
    }
    if (index != count || count >= kHv2grMaxNetTriangles) return;
    hvFillAheadOf(net->triangles);
    // A failed push_back leaves the array as it was, so the triangle is simply not added; the
    // unchanged triangle count is the only sign of it.
    try {
        net->triangles.push_back(t);
    } catch (const std::bad_alloc&) {
    }
}

int boTrNetGetTriangle(const TrNet* net, int index, int* a, int* b, int* c) {
    if (net == nullptr || index < 0 || index >= triangleCount(net)) return 0;
    const HvTriangle& t = net->triangles[static_cast<size_t>(index)];
    if (a != nullptr) *a = t.corner[0];
    if (b != nullptr) *b = t.corner[1];
    if (c != nullptr) *c = t.corner[2];
    return 1;
}

// Neighbour k lies across the edge from corner k to corner (k + 1) % 3, the same order
// vTrNetCalcNeighbours uses; -1 means none. A neighbour may name a triangle not added yet, as when
// triangles arrive one by one, so the bound is the largest net allowed and not the current count.
int boTrNetSetTriangleNeighbours(TrNet* net, int index, int n1, int n2, int n3) {
    if (net == nullptr || index < 0 || index >= triangleCount(net)) return 0;
    const int nb[3] = {n1, n2, n3};
    // All three are checked before one is stored, so a refused call leaves the triangle unchanged.
    for (int v : nb) {
        if (v < -1 || v >= kHv2grMaxNetTriangles) return 0;
    }
    HvTriangle& t = net->triangles[static_cast<size_t>(index)];
    for (int k = 0; k < 3; ++k) t.neighbour[k] = nb[k];
    return 1;
}

int boTrNetGetTriangleNeighbours(const TrNet* net, int index, int* n1, int* n2, int* n3) {
    if (net == nullptr || index < 0 || index >= triangleCount(net)) return 0;
    const HvTriangle& t = net->triangles[static_cast<size_t>(index)];
    int* out[3] = {n1, n2, n3};
    // Tested on reading against the current count, so a neighbour stored ahead of its triangle
    // shows as -1 until that triangle has been added.
    int count = triangleCount(net);
    for (int k = 0; k < 3; ++k) {
        // A neighbour read from a file may name a triangle that never came.
        int v = t.neighbour[k];
        if (out[k] != nullptr) *out[k] = v >= 0 && v < count ? v : -1;
    }
    return 1;
}

// Triangles that share an edge are neighbours across it. Every edge is filed under its
// lower corner in a list per corner, linked through the neighbour fields themselves (an
// edge's own field is where its link waits until its corner's turn comes), so the only
// extra memory is one list head per point. The edges of one corner are then sorted by
// their other corner, and the first two triangles of an edge, in triangle order, become
// neighbours. An edge of more than two triangles gives the others none.
void vTrNetCalcNeighbours(TrNet* net) {
    if (net == nullptr) return;
    auto clear = [&] {
        for (HvTriangle& t : net->triangles) {
            for (int k = 0; k < 3; ++k) t.neighbour[k] = -1;
        }
    };
    const size_t points = net->points.size();
    const size_t edges = net->triangles.size() * 3;
    // Edges are numbered in int32_t as 3 * triangle + k, so a net whose edge count does not fit
    // gets no neighbours at all.
    if (edges == 0 || edges > static_cast<size_t>(INT32_MAX)) {
        clear();
        return;
    }
    HvArray<int32_t> head;
    try {
        head.assign(points, -1);
    } catch (const std::bad_alloc&) {
        clear();
        return;  // the net keeps no neighbours
    }
    HvTriangle* tri = net->triangles.data();
    // The field of edge e: edge 7 is neighbour 1 of triangle 2, across its corners 1 and 2. During
    // the passes below it holds either the next edge of a list or a final result.
    auto link = [&](int32_t e) -> int32_t& { return tri[e / 3].neighbour[e % 3]; };
    auto low = [&](int32_t e) {
        const HvTriangle& t = tri[e / 3];
        return std::min(t.corner[e % 3], t.corner[(e % 3 + 1) % 3]);
    };
    auto high = [&](int32_t e) {
        const HvTriangle& t = tri[e / 3];
        return std::max(t.corner[e % 3], t.corner[(e % 3 + 1) % 3]);
    };
    // Filed from the last edge back, so every list runs in triangle order.
    for (int32_t e = static_cast<int32_t>(edges) - 1; e >= 0; --e) {
        const int32_t p = low(e);
        if (p < 0 || static_cast<size_t>(p) >= points) {
            link(e) = -1;  // a corner the net does not hold: no neighbour
            continue;
        }
        // Overwrites whatever neighbour was stored before, so the old values need no clearing
        // first. For triangles (0,1,2) and (0,2,3) the edges 5, 3, 2 and 0 are filed under corner
        // 0, and its list then reads 0, 2, 3, 5.
        link(e) = head[static_cast<size_t>(p)];
        head[static_cast<size_t>(p)] = e;
    }
    // Edges of one corner, with their other corners: a handful for a corner of a normal
    // net, sorted by insertion; a corner of very many triangles takes the stable sort.
    struct Filed {
        int32_t edge;
        int32_t other;
    };
    std::vector<Filed> list;
    try {
        list.reserve(64);
    } catch (const std::bad_alloc&) {
        clear();
        return;
    }
    for (size_t p = 0; p < points; ++p) {
        list.clear();
        for (int32_t e = head[p]; e >= 0;) {
            // The link is read before the field becomes -1, the result for an edge without a
            // partner. An edge is in the list of its lower corner only, so once that list is
            // walked its field can take a triangle number without being followed as a link.
            int32_t& field = link(e);
            const int32_t next = field;
            field = -1;
            try {
                list.push_back({e, high(e)});
            } catch (const std::bad_alloc&) {
                // Results already found are wiped too, so a net ends up with all its neighbours or
                // with none.
                clear();  // lists not yet walked still hold links
                return;
            }
            e = next;
        }
        const size_t n = list.size();
        if (n < 2) continue;
        if (n <= 32) {
            for (size_t i = 1; i < n; ++i) {
                const Filed f = list[i];
                size_t j = i;
                // The strict comparison keeps edges with the same other corner in triangle order,
                // which the pairing below depends on; the stable sort does the same for long
                // lists.
                for (; j > 0 && list[j - 1].other > f.other; --j) list[j] = list[j - 1];
                list[j] = f;
            }
        } else {
            std::stable_sort(list.begin(), list.end(),
                             [](const Filed& a, const Filed& b) { return a.other < b.other; });
        }
        // Edges with the same other corner now stand side by side. In the example of corner 0,
        // edges 0, 2, 3 and 5 have other corners 1, 2, 2 and 3, so edges 2 and 3 pair up: triangle
        // 0 gets neighbour 3 / 3 = 1 and triangle 1 gets neighbour 2 / 3 = 0.
        for (size_t i = 0; i < n;) {
            size_t next = i + 1;
            while (next < n && list[next].other == list[i].other) ++next;
            if (next - i >= 2) {
                const int32_t a = list[i].edge, b = list[i + 1].edge;
                link(a) = b / 3;
                link(b) = a / 3;
            }
            i = next;
        }
    }
}

// Works in a fixed order: merge points, drop collapsed triangles, renumber neighbours, remove
// unused points, recalculate neighbours. Merging only redirects corners; the merged points stay in
// the array unless removeUnusedPoints is set as well. The result is 0 for a bad tolerance or when
// memory runs out.
int boTrNetCleanUpNet(TrNet* net, double tolerance, int removeUnusedPoints, int mergePoints,
                      int calcNeighbours, int /*reserved*/) {
    if (net == nullptr || !std::isfinite(tolerance) || tolerance < 0.0) return 0;
    try {
        size_t np = net->points.size();
        std::vector<int32_t> rep;
        if (mergePoints != 0) {
            rep = mergeMap(net, tolerance);
        } else {
            rep.resize(np);
            for (size_t i = 0; i < np; ++i) rep[i] = static_cast<int32_t>(i);
        }
        // Triangles: corners to their representatives, degenerate ones dropped.
        std::vector<int32_t> triMap(net->triangles.size(), -1);
        HvArray<HvTriangle> kept;
        kept.reserve(net->triangles.size());
        for (size_t i = 0; i < net->triangles.size(); ++i) {
            HvTriangle t = net->triangles[i];
            for (int k = 0; k < 3; ++k) t.corner[k] = rep[static_cast<size_t>(t.corner[k])];
            // Merging can pull two corners onto one point; such a triangle has no area and keeps
            // -1 in triMap.
            if (t.corner[0] == t.corner[1] || t.corner[1] == t.corner[2] ||
                t.corner[0] == t.corner[2]) {
                continue;
            }
            triMap[i] = static_cast<int32_t>(kept.size());
            kept.push_back(t);
        }
        // A pass of its own, because a neighbour may come later in the array and triMap is
        // complete only now. If triangle 1 of three was dropped, triMap is 0, -1, 1: neighbour 2
        // becomes 1, and neighbour 1 becomes none.
        for (HvTriangle& t : kept) {
            for (int k = 0; k < 3; ++k) {
                int32_t v = t.neighbour[k];
                t.neighbour[k] = v >= 0 && static_cast<size_t>(v) < triMap.size()
                                     ? triMap[static_cast<size_t>(v)]
                                     : -1;
            }
        }
        net->triangles = std::move(kept);
        if (removeUnusedPoints != 0) {
            // First a mark (0 for a point some triangle uses, -1 otherwise), then the point's new
            // index. It is allocated before any point moves. Without triangles no point is marked
            // and all of them go.
            std::vector<int32_t> newIndex(np, -1);
            for (const HvTriangle& t : net->triangles) {
                for (int k = 0; k < 3; ++k) newIndex[static_cast<size_t>(t.corner[k])] = 0;
            }
            int32_t next = 0;
            for (size_t i = 0; i < np; ++i) {
                if (newIndex[i] < 0) continue;
                newIndex[i] = next;
                // Moving in place is possible because next is at most i, so no point is
                // overwritten before it has been read. With points 0, 2 and 3 of four in use, 2
                // moves to 1 and 3 to 2. The attributes move in step with their points.
                net->points[static_cast<size_t>(next)] = net->points[i];
                for (int a = 0; a < kTrNetAttribCount; ++a) {
                    if (net->useAttrib[a]) {
                        net->attrib[a][static_cast<size_t>(next)] = net->attrib[a][i];
                    }
                }
                ++next;
            }
            net->points.resize(static_cast<size_t>(next));
            syncAttribs(net);
            for (HvTriangle& t : net->triangles) {
                for (int k = 0; k < 3; ++k) {
                    t.corner[k] = newIndex[static_cast<size_t>(t.corner[k])];
                }
            }
        }
        // Comes last because triangles that had separate copies of a point share an edge only
        // after the merge, and because the calculation needs the final corner numbers.
        if (calcNeighbours != 0) vTrNetCalcNeighbours(net);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// ---- Per-point attributes --------------------------------------------------------------------

int iTrNetGetPointAttribTypeFromName(const char* name) {
    // Gives the type for a name regardless of the case of ASCII letters ("Intensity" gives 1), and
    // -1 for null or an unknown name.
    if (name == nullptr) return -1;
    for (int t = 0; t < kTrNetAttribCount; ++t) {
        const char* n = kAttribNames[t];
        size_t len = std::strlen(n);
        // Equal lengths also keep the loop below within both strings.
        if (std::strlen(name) != len) continue;
        bool same = true;
        for (size_t i = 0; i < len && same; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == n[i];
        }
        if (same) return t;
    }
    return -1;
}

// The texts are static, so the caller does not free them; an unknown type gives "".
const char* sTrNetGetPointAttribNameFromType(int type) {
    return validAttrib(type) ? kAttribNames[type] : "";
}

void vTrNetSetUsePointAttrib(TrNet* net, int type) {
    // An attribute already in use is left as it is, so a repeated call does not reset its values
    // to 0.
    if (net == nullptr || !validAttrib(type) || net->useAttrib[type]) return;
    try {
        net->attrib[type].assign(net->points.size(), 0);
        // Set only after the array has its full length, so the flag guarantees one value per point
        // to the functions that index the array after useAttrib.
        net->useAttrib[type] = true;
    } catch (const std::bad_alloc&) {
        net->attrib[type].clear();
    }
}

int boTrNetGetUsePointAttrib(const TrNet* net, int type) { return useAttrib(net, type) ? 1 : 0; }
int boPtCloudGetUsePointAttrib(const PtCloud* cloud, int type) {
    return useAttrib(cloud, type) ? 1 : 0;
}

// The attribute must first be switched on with vTrNetSetUsePointAttrib; until then the value is
// refused with 0.
int boTrNetSetPointAttribInt(TrNet* net, int index, int value, int type) {
    if (!useAttrib(net, type) || index < 0 || index >= pointCount(net)) return 0;
    net->attrib[type][static_cast<size_t>(index)] = value;
    return 1;
}

int iTrNetGetPointAttribInt(const TrNet* net, int index, int type) {
    return getAttrib(net, index, type);
}
int iPtCloudGetPointAttribInt(const PtCloud* cloud, int index, int type) {
    return getAttrib(cloud, index, type);
}

// ---- Storage offset, conversion -------------------------------------------------------------

void vTrNetSetCompressedSizeAndOffset(TrNet* net, const double offset[2]) {
    if (net == nullptr || offset == nullptr) return;
    // One component that is not finite rejects the pair, and the old offset stays. Setting (0, 0)
    // returns to the offset derived from the extent. The points themselves are not changed.
    if (!std::isfinite(offset[0]) || !std::isfinite(offset[1])) return;
    net->offset[0] = offset[0];
    net->offset[1] = offset[1];
}

int boTrNetGetBestCompressedSizeOffsetByExtent(const TrNet* net, double offset[2]) {
    return offsetByExtent(net, offset) ? 1 : 0;
}
int boPtCloudGetBestCompressedSizeOffsetByExtent(const PtCloud* cloud, double offset[2]) {
    return offsetByExtent(cloud, offset) ? 1 : 0;
}

// The cloud takes over the point and attribute arrays without copying, and whatever it held in
// them is replaced. The net remains as an object, but without points, triangles or attributes in
// use.
void vTrNetConvertToPointCloud(PtCloud* cloud, TrNet* net) {
    if (cloud == nullptr || net == nullptr) return;
    cloud->points = std::move(net->points);
    for (int t = 0; t < kTrNetAttribCount; ++t) {
        cloud->attrib[t] = std::move(net->attrib[t]);
        cloud->useAttrib[t] = net->useAttrib[t];
        // A moved-from vector is valid but its content is not specified, so it is emptied
        // explicitly, as the points are below.
        net->attrib[t].clear();
        net->useAttrib[t] = false;
    }
    cloud->offset[0] = net->offset[0];
    cloud->offset[1] = net->offset[1];
    // A net without a GUID leaves the cloud's own in place.
    if (!hvGuid(net).empty()) {
        const std::string guid = hvGuid(net);
        hvSetText(cloud, &HvExtras::guid, guid.c_str());
    }
    net->points.clear();
    net->triangles.clear();
}

}  // extern "C"
