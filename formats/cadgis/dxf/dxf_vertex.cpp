// DXF vertex arrays.
#include "formats/cadgis/dxf/dxf_vertex.h"

// Grows, empties and counts one reusable vertex array; clearing keeps the capacity, so the
// reservation is made before the first append alone.
DxfVertex &vDxfVertexAppend(DxfVertexArray &array) {
    if (array.vertices.capacity() == 0) array.vertices.reserve(10);
    array.vertices.push_back(DxfVertex{});
    return array.vertices.back();
}

void vDxfVertexClear(DxfVertexArray &array) {
    array.vertices.clear();
    array.closed = false;
}

int iDxfVertexCount(const DxfVertexArray &array) {
    return static_cast<int>(array.vertices.size());
}
