// GeometryBuilder: the vertex buffer that readers fill while they parse an object whose
// host kind is not known yet. It holds parts of straight vertices (2D or 3D), two-point
// arc ends and three-point arcs, tracks their extent and whether their heights differ,
// can be walked vertex by vertex, and finally writes everything into a host line or
// polygon with the right element types. A reader makes one builder per file, resets it
// before every object and frees it at close.
//
// Storage: vertices of one kind that follow each other form one run {kind, count}; their
// data lie packed in one byte block without per-vertex headers, so a line of thousands
// of points costs one run and no allocation per vertex once the block has grown.
//
//   kind 1  3D point                    x, y, z                         24 bytes
//   kind 2  2D point                    x, y                            16 bytes
//   kind 3  end of a two-point arc      x, y, radius, direction byte    32 bytes
//   kind 4  three-point arc             middle x, y, end x, y           32 bytes
//   kind 5  end of a two-point arc, 3D  x, y, z, radius, direction byte 40 bytes
//   kind 6  three-point arc, 3D         middle x, y, z, end x, y, z     48 bytes
//   kind 99 part marker                 (no data; its run has count 0)
//
// Invariants: every vertex belongs to exactly one run; the runs of part j run from
// partStarts[j] up to the next part's first run (the last part: up to runCount).
// No operation reports failure: when memory runs out the vertex is dropped.
#pragma once

#include <cstdint>

#include "base/geom/types.h"
#include "platform/hv2gr/hv2gr.h"

enum GeoBldKind {
    kGeoBldPoint3d = 1,
    kGeoBldPoint2d = 2,
    kGeoBldArc2P = 3,
    kGeoBldArc3P = 4,
    kGeoBldArc2P3d = 5,
    kGeoBldArc3P3d = 6,
    kGeoBldPart = 99,
};

// commonHeight before the first 3D vertex.
inline constexpr double kGeoBldNoHeight = -99999.0;

struct GeoBldRun {
    uint8_t kind;
    int count;
};

struct GeometryBuilder {
    int *partStarts;  // first run of each part
    int partCapacity;
    int partCount;
    GeoBldRun *runs;
    int runCapacity;
    int runCount;
    unsigned char *data;
    int dataUsed;
    int dataCapacity;
    int is3d;             // 1 once a 3D vertex's height differs from commonHeight
    double commonHeight;  // height of the first 3D vertex; kGeoBldNoHeight means none
    Rect2d extent;        // every point added, arc ends and middles included
    int iterRun;
    int iterIndex;
    int iterOffset;
};

// A new builder in the reset state; null when memory runs out.
GeometryBuilder *pGeoBldNew();
void vGeoBldFree(GeometryBuilder *builder);
// One empty part, no vertices, no common height, 2D, empty extent.
void vGeoBldReset(GeometryBuilder *builder);
// The next vertex begins a new part.
void vGeoBldNewPart(GeometryBuilder *builder);

// The first vertex after a reset sets the common height; a later 3D vertex whose height
// differs from it by 1e-5 or more makes the builder 3D. 2D vertices and arcs never touch
// the heights.
void vGeoBldAddPoint3d(GeometryBuilder *builder, double x, double y, double z);
void vGeoBldAddPoint2d(GeometryBuilder *builder, double x, double y);
// A two-point arc from the previous vertex to (x, y): signed radius and direction flag
// (any nonzero flag is stored as 1).
void vGeoBldAddArc2P(GeometryBuilder *builder, double x, double y, double radius, int flag);
// A three-point arc from the previous vertex through the middle to the end.
void vGeoBldAddArc3P(GeometryBuilder *builder, double midX, double midY, double endX,
                     double endY);
// The same arcs with heights: the end (and the middle) keep their z, which counts for
// the common height and the 3D switch as a 3D vertex's does.
void vGeoBldAddArc2P3d(GeometryBuilder *builder, double x, double y, double z, double radius,
                       int flag);
void vGeoBldAddArc3P3d(GeometryBuilder *builder, const Point3d &mid, const Point3d &end);

// Total number of vertices.
int iGeoBldCount(const GeometryBuilder *builder);
// 1 and the extent of every point added; 0 (rect untouched) while the builder holds no
// vertex.
int boGeoBldGetExtent(const GeometryBuilder *builder, Rect2d *rect);
// Copies at most max vertices into points, in order: kinds 1 and 5 x, y, z; kinds 2 and 3
// x, y, 0; kind 4 its end point x, y, 0 and kind 6 its end point x, y, z (the middle is
// not a vertex). Returns the number.
int iGeoBldGetPoints(const GeometryBuilder *builder, Point3d *points, int max);

// Iteration over the runs' positions. First: 0 when the builder holds no vertex, else 1
// and the kind of the first run. Next: 1 and the kind at the next position, 0 past the
// last. A part marker between parts shows as one position of kind 99 that has no point.
int boGeoBldFirst(GeometryBuilder *builder, int *kind);
int boGeoBldNext(GeometryBuilder *builder, int *kind);
// The point at the iteration position, as iGeoBldGetPoints gives it. 0 (outputs
// untouched) at a part marker or past the end.
int boGeoBldCurPoint3d(const GeometryBuilder *builder, double *x, double *y, double *z);
int boGeoBldCurPoint2d(const GeometryBuilder *builder, double *x, double *y);

// Writes the builder into a host line or polygon (polygons are lines in the host model),
// appending at its end; always 1.
//   - The line becomes 3D when force3d is set or the heights differ; otherwise 2D with
//     the common height when there is one.
//   - Kind 1 adds x, y, z; kind 2 adds x, y (with z = height when forced 3D); kind 3 adds
//     its end as a two-point arc from the element before; kind 4 adds the middle and the
//     end and makes the element before the start of a three-point arc; kinds 5 and 6 as
//     3 and 4 with their own heights.
//   - The first vertex of every part after the first ends the previous part: the element
//     before it gets type 97 (an invisible move).
int boGeoBldEmit(const GeometryBuilder *builder, LiLine *line, int force3d, double height);
// boGeoBldEmit, not forced.
int boGeoBldToLine(const GeometryBuilder *builder, LiLine *line);
// boGeoBldEmit, forced 3D with that height for vertices that carry none.
int boGeoBldToLine3d(const GeometryBuilder *builder, LiLine *line, double height);
