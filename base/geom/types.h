// Plain coordinate and extent records shared by the module and the host stand-ins.
// All coordinates are doubles; angles are radians counter-clockwise from +x.
#pragma once

struct Point2d {
    double x;
    double y;
};

struct Point3d {
    double x;
    double y;
    double z;
};

// Closed plane rectangle.
struct Rect2d {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

// Closed space box.
struct Box3d {
    double xmin;
    double ymin;
    double zmin;
    double xmax;
    double ymax;
    double zmax;
};

// 4x4 transform, row by row (m[i][j] is value 4i+j). Points are row vectors, so the
// translation sits in row 3 and a product a*b applies a first, then b.
struct Matrix4 {
    double m[4][4];
};

// An extent that has received no point yet: every minimum above every maximum, so the
// first point added makes the extent that point.
inline constexpr double kGeoEmptyMin = 99999999.9;
inline constexpr double kGeoEmptyMax = -99999999.9;
