// Polyline vertices as the DXF reader and writer keep them between the file and the
// host's lines.
#pragma once

#include <vector>

// DxfVertex flags.
inline constexpr int kDxfVertexLargeArc = 2;  // the arc that starts here spans over a half circle
inline constexpr int kDxfVertexPartEnd = 4;   // last vertex of a part

struct DxfVertex {
    double x;
    double y;
    double z;
    int flags;         // kDxfVertexLargeArc, kDxfVertexPartEnd
    double bulge;      // DXF group 42: tan(sweep / 4), positive counter-clockwise
    double radius;     // signed as the host's arcs: negative counter-clockwise
    int ownerHandle;   // handle of the LWPOLYLINE the vertex was written in
};

// The vertices of the polyline or boundary path being read or written. The first
// append reserves room for 10 vertices; growth doubles the room; clearing keeps it.
struct DxfVertexArray {
    std::vector<DxfVertex> vertices;
    bool closed = false;
};

// Appends a zero-filled vertex and returns it (valid until the next append).
DxfVertex &vDxfVertexAppend(DxfVertexArray &array);
// Count 0 and open; the memory stays.
void vDxfVertexClear(DxfVertexArray &array);
int iDxfVertexCount(const DxfVertexArray &array);
