// GeometryBuilder: packed vertex runs, extent and heights, iteration, and emission into
// host lines.
#include "core/geombuilder.h"

#include <cstdlib>
#include <cstring>

#include "base/geom/geom.h"
#include "base/num.h"

namespace {

// The data block starts at 2048 bytes and the other two arrays are counted in elements. A reset
// keeps whatever capacity was reached, so growth happens only when an object is larger than those
// before it.
constexpr int kInitialParts = 10;
constexpr int kInitialRuns = 512;
constexpr int kInitialData = 2048;

// Bytes of one vertex of a kind.
int kindSize(int kind) {
    // Sizes are multiples of 8. The two-point arcs spend their last 8 bytes on a single direction
    // byte, so kind 3 takes 3 * 8 + 8 = 32. Adding, copying, iterating and emitting all step
    // through the data with these sizes, so a layout change must be made here too.
    switch (kind) {
    case kGeoBldPoint3d: return 24;
    case kGeoBldPoint2d: return 16;
    case kGeoBldArc2P: return 32;
    case kGeoBldArc3P: return 32;
    case kGeoBldArc2P3d: return 40;
    case kGeoBldArc3P3d: return 48;
    // A part marker has no data, so walking over one leaves the byte offset where it is.
    default: return 0;
    }
}

// Grows a calloc'ed array by doubling until it holds `needed` elements; false when
// memory runs out (the array is then unchanged).
template <class T>
bool growArray(T **array, int *capacity, int needed) {
    if (needed <= *capacity) return true;
    // A capacity of 0 counts as 1, because doubling 0 would never end the loop. Asking for 11
    // elements with a capacity of 10 gives 20.
    int cap = *capacity > 0 ? *capacity : 1;
    while (cap < needed) cap *= 2;
    // The result goes into its own pointer, since a failed realloc leaves the old block allocated
    // and the builder still has to own it. Added elements are not zeroed; callers fill a slot
    // before they count it.
    void *grown = realloc(*array, static_cast<size_t>(cap) * sizeof(T));
    if (!grown) return false;
    *array = static_cast<T *>(grown);
    *capacity = cap;
    return true;
}

double readDouble(const unsigned char *p, int index) {
    // index counts doubles, not bytes: index 2 reads bytes 16 to 23. Copying the bytes avoids
    // reading the byte block through a double pointer.
    double v;
    memcpy(&v, p + index * 8, sizeof v);
    return v;
}

void writeDouble(unsigned char *p, int index, double v) {
    memcpy(p + index * 8, &v, sizeof v);
}

bool appendRun(GeometryBuilder *b, int kind, int count) {
    // Growing may move the run array, so a pointer or reference to a run taken before this call
    // must not be used after it.
    if (!growArray(&b->runs, &b->runCapacity, b->runCount + 1)) return false;
    b->runs[b->runCount].kind = static_cast<uint8_t>(kind);
    b->runs[b->runCount].count = count;
    ++b->runCount;
    return true;
}

// Reserves the bytes of one vertex of the kind and counts it in the runs; the data
// pointer for the caller to fill, null when memory runs out (nothing counted then).
unsigned char *addVertex(GeometryBuilder *b, int kind) {
    const int size = kindSize(kind);
    // The block doubles before an append would reach its capacity.
    if (b->dataUsed + size >= b->dataCapacity) {
        int cap = b->dataCapacity > 0 ? b->dataCapacity : kInitialData;
        while (b->dataUsed + size >= cap) cap *= 2;
        void *grown = realloc(b->data, static_cast<size_t>(cap));
        if (!grown) return nullptr;
        b->data = static_cast<unsigned char *>(grown);
        b->dataCapacity = cap;
    }
    GeoBldRun *last = b->runCount > 0 ? &b->runs[b->runCount - 1] : nullptr;
    // Runs never merge across a part break, because vGeoBldNewPart has put a marker between them
    // and the marker is then the last run.
    if (last && last->kind == kind) {
        ++last->count;
    } else if (last && last->kind == kGeoBldPart) {
        // The first vertex of a part takes over the marker's run, so the index kept in partStarts
        // stays right. After a reset runs[0] is {99, 0}; two 2D points make it {2, 2}; a new part
        // appends {99, 0}, which a 3D point turns into {1, 1}.
        last->kind = static_cast<uint8_t>(kind);
        last->count = 1;
    } else if (!appendRun(b, kind, 1)) {
        return nullptr;
    }
    unsigned char *p = b->data + b->dataUsed;
    // The block may be reused after a reset or come from realloc, so old bytes are cleared. This
    // also sets the unused bytes behind an arc's direction byte to 0.
    memset(p, 0, static_cast<size_t>(size));
    b->dataUsed += size;
    return p;
}

void addToExtent(GeometryBuilder *b, double x, double y) {
    vGeoRectAddPoint(&b->extent, Point2d{x, y});
}

// The point a vertex adds: a three-point arc its end point; z for the kinds with heights.
Point3d vertexPoint(int kind, const unsigned char *p) {
    // The end point follows the middle: doubles 2 and 3 in the flat arc, 3 to 5 in the one with
    // heights.
    if (kind == kGeoBldArc3P) return Point3d{readDouble(p, 2), readDouble(p, 3), 0.0};
    if (kind == kGeoBldArc3P3d) return Point3d{readDouble(p, 3), readDouble(p, 4), readDouble(p, 5)};
    // Double 2 is a height only in kinds 1 and 5. In a flat two-point arc the same place holds the
    // radius, which must not come out as z.
    const double z = kind == kGeoBldPoint3d || kind == kGeoBldArc2P3d ? readDouble(p, 2) : 0.0;
    return Point3d{readDouble(p, 0), readDouble(p, 1), z};
}

// A height of a vertex with one: the first vertex since the reset gives the common height,
// a later one that differs makes the builder 3D. first tells whether the builder held no
// vertex before this one was added.
void noteHeight(GeometryBuilder *b, double z, bool first) {
    // If a 2D vertex came first, commonHeight is still kGeoBldNoHeight when the first height
    // arrives. A 3D point at z 5 is then compared with -99999, differs, and makes the builder 3D.
    if (first) {
        b->commonHeight = z;
        b->is3d = 0;
    } else if (!boNumEqual(z, b->commonHeight)) {
        b->is3d = 1;
    }
}

}  // namespace

GeometryBuilder *pGeoBldNew() {
    auto *b = static_cast<GeometryBuilder *>(calloc(1, sizeof(GeometryBuilder)));
    if (!b) return nullptr;
    b->partStarts = static_cast<int *>(calloc(kInitialParts, sizeof(int)));
    b->runs = static_cast<GeoBldRun *>(calloc(kInitialRuns, sizeof(GeoBldRun)));
    b->data = static_cast<unsigned char *>(calloc(kInitialData, 1));
    // calloc left the pointers null, so vGeoBldFree can release a half-built builder: free does
    // nothing for those that were not allocated.
    if (!b->partStarts || !b->runs || !b->data) {
        vGeoBldFree(b);
        return nullptr;
    }
    b->partCapacity = kInitialParts;
    b->runCapacity = kInitialRuns;
    b->dataCapacity = kInitialData;
    vGeoBldReset(b);
    return b;
}

void vGeoBldFree(GeometryBuilder *builder) {
    if (!builder) return;
    free(builder->partStarts);
    free(builder->runs);
    free(builder->data);
    free(builder);
}

void vGeoBldReset(GeometryBuilder *builder) {
    if (!builder) return;
    // Only the counters go back and the buffers stay allocated for the next object. Part 0 exists
    // from the start with a marker at run 0, which is why the first vertex needs no
    // vGeoBldNewPart.
    builder->partCount = 1;
    builder->partStarts[0] = 0;
    builder->runCount = 1;
    builder->runs[0] = GeoBldRun{kGeoBldPart, 0};
    builder->dataUsed = 0;
    builder->is3d = 0;
    builder->commonHeight = kGeoBldNoHeight;
    vGeoRectSetEmpty(&builder->extent);
    builder->iterRun = builder->iterIndex = builder->iterOffset = 0;
}

void vGeoBldNewPart(GeometryBuilder *builder) {
    if (!builder) return;
    // Room for the part start is secured before the marker is appended. In the other order a
    // failure here would leave a marker run that no part start points to.
    if (!growArray(&builder->partStarts, &builder->partCapacity, builder->partCount + 1)) return;
    if (!appendRun(builder, kGeoBldPart, 0)) return;
    // The part starts at the marker just appended, which is the last run. Two calls in a row leave
    // an empty part, whose marker stays in the runs.
    builder->partStarts[builder->partCount++] = builder->runCount - 1;
}

void vGeoBldAddPoint3d(GeometryBuilder *builder, double x, double y, double z) {
    if (!builder) return;
    // The first vertex since the reset gives the common height. (Told by the vertex
    // data, not the runs, so a part break before the first vertex does not make the
    // object 3D; and without a walk over the runs, so a long line stays linear.)
    const bool first = builder->dataUsed == 0;
    unsigned char *p = addVertex(builder, kGeoBldPoint3d);
    if (!p) return;
    writeDouble(p, 0, x);
    writeDouble(p, 1, y);
    writeDouble(p, 2, z);
    addToExtent(builder, x, y);
    noteHeight(builder, z, first);
}

void vGeoBldAddPoint2d(GeometryBuilder *builder, double x, double y) {
    if (!builder) return;
    unsigned char *p = addVertex(builder, kGeoBldPoint2d);
    if (!p) return;
    writeDouble(p, 0, x);
    writeDouble(p, 1, y);
    addToExtent(builder, x, y);
}

void vGeoBldAddArc2P(GeometryBuilder *builder, double x, double y, double radius, int flag) {
    if (!builder) return;
    unsigned char *p = addVertex(builder, kGeoBldArc2P);
    if (!p) return;
    writeDouble(p, 0, x);
    writeDouble(p, 1, y);
    writeDouble(p, 2, radius);
    // The direction byte follows the three doubles, at 3 * 8 = 24. boGeoBldEmit reads it from the
    // same place.
    p[24] = flag ? 1 : 0;
    addToExtent(builder, x, y);
}

void vGeoBldAddArc3P(GeometryBuilder *builder, double midX, double midY, double endX,
                     double endY) {
    if (!builder) return;
    unsigned char *p = addVertex(builder, kGeoBldArc3P);
    if (!p) return;
    writeDouble(p, 0, midX);
    writeDouble(p, 1, midY);
    writeDouble(p, 2, endX);
    writeDouble(p, 3, endY);
    // The extent takes in the middle and end points themselves, not the curve between them.
    addToExtent(builder, midX, midY);
    addToExtent(builder, endX, endY);
}

void vGeoBldAddArc2P3d(GeometryBuilder *builder, double x, double y, double z, double radius,
                       int flag) {
    if (!builder) return;
    // This must be read before addVertex, which raises dataUsed; afterwards the test would never
    // hold.
    const bool first = builder->dataUsed == 0;
    unsigned char *p = addVertex(builder, kGeoBldArc2P3d);
    if (!p) return;
    writeDouble(p, 0, x);
    writeDouble(p, 1, y);
    writeDouble(p, 2, z);
    writeDouble(p, 3, radius);
    // The height moves everything behind it by 8 bytes, so the radius is double 3 and the
    // direction byte lies at 32.
    p[32] = flag ? 1 : 0;
    addToExtent(builder, x, y);
    noteHeight(builder, z, first);
}

void vGeoBldAddArc3P3d(GeometryBuilder *builder, const Point3d &mid, const Point3d &end) {
    if (!builder) return;
    const bool first = builder->dataUsed == 0;
    unsigned char *p = addVertex(builder, kGeoBldArc3P3d);
    if (!p) return;
    const double values[] = {mid.x, mid.y, mid.z, end.x, end.y, end.z};
    for (int i = 0; i < 6; ++i) writeDouble(p, i, values[i]);
    addToExtent(builder, mid.x, mid.y);
    addToExtent(builder, end.x, end.y);
    // Only the middle can set the common height; the end is always compared with it. A first arc
    // with middle z 3 and end z 4 sets the common height to 3 and makes the builder 3D at once.
    noteHeight(builder, mid.z, first);
    noteHeight(builder, end.z, false);
}

int iGeoBldCount(const GeometryBuilder *builder) {
    if (!builder) return 0;
    int n = 0;
    // Markers have count 0 and add nothing. A three-point arc counts as one vertex although it
    // brings two points.
    for (int r = 0; r < builder->runCount; ++r) n += builder->runs[r].count;
    return n;
}

int boGeoBldGetExtent(const GeometryBuilder *builder, Rect2d *rect) {
    if (!builder || !rect || iGeoBldCount(builder) == 0) return 0;
    *rect = builder->extent;
    return 1;
}

int iGeoBldGetPoints(const GeometryBuilder *builder, Point3d *points, int max) {
    if (!builder || !points || max <= 0) return 0;
    int n = 0;
    int offset = 0;
    for (int r = 0; r < builder->runCount && n < max; ++r) {
        const GeoBldRun &run = builder->runs[r];
        const int size = kindSize(run.kind);
        for (int i = 0; i < run.count && n < max; ++i) {
            points[n++] = vertexPoint(run.kind, builder->data + offset);
            offset += size;
        }
    }
    return n;
}

int boGeoBldFirst(GeometryBuilder *builder, int *kind) {
    if (!builder || builder->runCount == 0 || builder->dataUsed == 0) return 0;
    builder->iterRun = builder->iterIndex = builder->iterOffset = 0;
    // This is kind 99 when a part break came before the first vertex, since run 0 then kept its
    // marker.
    if (kind) *kind = builder->runs[0].kind;
    return 1;
}

int boGeoBldNext(GeometryBuilder *builder, int *kind) {
    if (!builder || builder->iterRun >= builder->runCount) return 0;
    const GeoBldRun &run = builder->runs[builder->iterRun];
    // The offset moves by the size of the vertex being left, so it must be advanced before iterRun
    // changes.
    builder->iterOffset += kindSize(run.kind);
    // A marker's count is 0, so the first step leaves it. Parts that received a vertex no longer
    // have a marker, so kind 99 shows only for empty parts. Runs {2, 2} and {1, 1} give the kinds
    // 2, 2, 1 and then 0 for the end.
    if (++builder->iterIndex >= run.count) {
        ++builder->iterRun;
        builder->iterIndex = 0;
    }
    if (builder->iterRun >= builder->runCount) return 0;
    if (kind) *kind = builder->runs[builder->iterRun].kind;
    return 1;
}

int boGeoBldCurPoint3d(const GeometryBuilder *builder, double *x, double *y, double *z) {
    if (!builder || builder->iterRun >= builder->runCount) return 0;
    const GeoBldRun &run = builder->runs[builder->iterRun];
    if (run.kind == kGeoBldPart || builder->iterIndex >= run.count) return 0;
    const Point3d p = vertexPoint(run.kind, builder->data + builder->iterOffset);
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (z) *z = p.z;
    return 1;
}

int boGeoBldCurPoint2d(const GeometryBuilder *builder, double *x, double *y) {
    return boGeoBldCurPoint3d(builder, x, y, nullptr);
}

int boGeoBldEmit(const GeometryBuilder *builder, LiLine *line, int force3d, double height) {
    if (!builder || !line) return 1;
    const bool as3d = force3d || builder->is3d;
    if (as3d) {
        vLiLineSetAs3d(line);
    } else {
        vLiLineSetAs2d(line);
        if (builder->commonHeight > kHv2grHeightLimit) vLiLineSetHeight(line, builder->commonHeight);
    }
    // Height of the vertices that carry none of their own: the forced height, else none
    // (a 3D line then shows them without height rather than at a false height of 0).
    const double flatZ = force3d ? height : kHv2grNoHeight;
    // Adds a point that has no height of its own. Callers pass force3d as withZ, so without
    // forcing it goes in through the 2D call even when the line is 3D.
    auto add = [&](double x, double y, bool withZ) -> LiElm * {
        if (withZ) {
            const Point3d p{x, y, flatZ};
            return LiLineAddP(line, nullptr, &p);
        }
        const Point2d p{x, y};
        return LiLineAddP2d(line, nullptr, &p);
    };

    // The offset runs on through all parts and is never set back, because the vertices of all
    // parts lie in one block in the order they were added.
    int offset = 0;
    for (int part = 0; part < builder->partCount; ++part) {
        const int firstRun = builder->partStarts[part];
        // With part starts 0 and 1 and three runs, part 0 is run 0 and part 1 is runs 1 and 2.
        const int endRun = part + 1 < builder->partCount ? builder->partStarts[part + 1]
                                                         : builder->runCount;
        bool firstOfPart = true;
        for (int r = firstRun; r < endRun; ++r) {
            const GeoBldRun &run = builder->runs[r];
            const int size = kindSize(run.kind);
            for (int i = 0; i < run.count; ++i, offset += size) {
                const unsigned char *p = builder->data + offset;
                // The last element of the previous part ends it with an invisible move.
                LiElm *before = LiElmGetLast(line);
                switch (run.kind) {
                case kGeoBldPoint3d: {
                    const Point3d xyz{readDouble(p, 0), readDouble(p, 1), readDouble(p, 2)};
                    LiLineAddP(line, nullptr, &xyz);
                    break;
                }
                case kGeoBldPoint2d:
                    add(readDouble(p, 0), readDouble(p, 1), force3d);
                    break;
                case kGeoBldArc2P: {
                    // The arc call takes a 3D end in every case: the forced height, no height in a
                    // line that is 3D because of other vertices, or 0 in a 2D line.
                    const Point3d end{readDouble(p, 0), readDouble(p, 1),
                                      force3d ? height : (as3d ? kHv2grNoHeight : 0.0)};
                    LiLineAddArc2PTo(line, nullptr, &end, readDouble(p, 2), p[24]);
                    break;
                }
                case kGeoBldArc3P:
                    add(readDouble(p, 0), readDouble(p, 1), force3d);
                    add(readDouble(p, 2), readDouble(p, 3), force3d);
                    // The arc starts at the element that was last before the two adds. Fetched
                    // after them, it would be the arc's own end.
                    if (before) boLiElmSetType(line, before, kLiElmArc3pStart);
                    break;
                case kGeoBldArc2P3d: {
                    const Point3d end{readDouble(p, 0), readDouble(p, 1), readDouble(p, 2)};
                    LiLineAddArc2PTo(line, nullptr, &end, readDouble(p, 3), p[32]);
                    break;
                }
                case kGeoBldArc3P3d: {
                    const Point3d mid{readDouble(p, 0), readDouble(p, 1), readDouble(p, 2)};
                    const Point3d end{readDouble(p, 3), readDouble(p, 4), readDouble(p, 5)};
                    LiLineAddP(line, nullptr, &mid);
                    LiLineAddP(line, nullptr, &end);
                    if (before) boLiElmSetType(line, before, kLiElmArc3pStart);
                    break;
                }
                default:
                    break;
                }
                // In part 0 the element before belongs to what the line already held, so it is not
                // made a part end. Empty parts never get here; the next part with a vertex marks
                // the break once.
                if (firstOfPart && part > 0 && before) boLiElmSetType(line, before, kLiElmPartEnd);
                firstOfPart = false;
            }
        }
    }
    return 1;
}

int boGeoBldToLine(const GeometryBuilder *builder, LiLine *line) {
    return boGeoBldEmit(builder, line, 0, 0.0);
}

int boGeoBldToLine3d(const GeometryBuilder *builder, LiLine *line, double height) {
    return boGeoBldEmit(builder, line, 1, height);
}
