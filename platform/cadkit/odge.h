// CAD kit geometry: points, vectors, transforms, extents and the curves that drawings
// and hatch boundaries use. Transforms act on column vectors (p' = M * p); a product
// a * b applies b first.
#pragma once

#include <cmath>
#include <vector>

#include "platform/cadkit/odrx.h"

inline constexpr double kOdPi = 3.14159265358979323846;
inline constexpr double kOd2Pi = 2.0 * kOdPi;

struct OdGeVector3d;

struct OdGePoint2d {
    double x = 0, y = 0;
};
struct OdGeVector2d {
    double x = 0, y = 0;
};

struct OdGeVector3d {
    double x = 0, y = 0, z = 0;
    OdGeVector3d operator+(const OdGeVector3d &o) const { return {x + o.x, y + o.y, z + o.z}; }
    OdGeVector3d operator-(const OdGeVector3d &o) const { return {x - o.x, y - o.y, z - o.z}; }
    OdGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    OdGeVector3d operator-() const { return {-x, -y, -z}; }
    double dotProduct(const OdGeVector3d &o) const { return x * o.x + y * o.y + z * o.z; }
    OdGeVector3d crossProduct(const OdGeVector3d &o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // The unit vector; the zero vector stays zero.
    OdGeVector3d normal() const {
        double l = length();
        return l > 0 ? OdGeVector3d{x / l, y / l, z / l} : *this;
    }
    static const OdGeVector3d kXAxis, kYAxis, kZAxis;
};
inline const OdGeVector3d OdGeVector3d::kXAxis{1, 0, 0};
inline const OdGeVector3d OdGeVector3d::kYAxis{0, 1, 0};
inline const OdGeVector3d OdGeVector3d::kZAxis{0, 0, 1};

struct OdGePoint3d {
    double x = 0, y = 0, z = 0;
    OdGePoint3d operator+(const OdGeVector3d &v) const { return {x + v.x, y + v.y, z + v.z}; }
    OdGePoint3d operator-(const OdGeVector3d &v) const { return {x - v.x, y - v.y, z - v.z}; }
    OdGeVector3d operator-(const OdGePoint3d &p) const { return {x - p.x, y - p.y, z - p.z}; }
    OdGeVector3d asVector() const { return {x, y, z}; }
    double distanceTo(const OdGePoint3d &p) const { return (*this - p).length(); }
    bool operator==(const OdGePoint3d &o) const { return x == o.x && y == o.y && z == o.z; }
};

class CADKIT_API OdGeMatrix3d {
public:
    double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static OdGeMatrix3d translation(const OdGeVector3d &v);
    static OdGeMatrix3d scaling(double sx, double sy, double sz);
    static OdGeMatrix3d rotation(double angle, const OdGeVector3d &axis);
    // The columns are the axes and the origin: a coordinate system into the world.
    static OdGeMatrix3d alignCoordSys(const OdGePoint3d &origin, const OdGeVector3d &x,
                                      const OdGeVector3d &y, const OdGeVector3d &z);
    // The arbitrary-axis plane of a normal (the DXF object coordinate system) to world.
    static OdGeMatrix3d planeToWorld(const OdGeVector3d &normal);
    OdGeMatrix3d operator*(const OdGeMatrix3d &o) const;
    OdGePoint3d transform(const OdGePoint3d &p) const;
    OdGeVector3d transform(const OdGeVector3d &v) const;
    bool isIdentity() const;
    double det3() const;
};

// The arbitrary-axis rule: the OCS x axis of a normal.
CADKIT_API OdGeVector3d odgeOcsXAxis(const OdGeVector3d &normal);

class CADKIT_API OdGeExtents3d {
public:
    OdGePoint3d minPoint() const { return min_; }
    OdGePoint3d maxPoint() const { return max_; }
    bool isValidExtents() const { return min_.x <= max_.x && min_.y <= max_.y && min_.z <= max_.z; }
    void set(const OdGePoint3d &mn, const OdGePoint3d &mx) { min_ = mn; max_ = mx; }
    void addPoint(const OdGePoint3d &p);
    void addExt(const OdGeExtents3d &e);

private:
    OdGePoint3d min_{1e20, 1e20, 1e20};
    OdGePoint3d max_{-1e20, -1e20, -1e20};
};

// The circle through three points: false when they are collinear or coincide.
CADKIT_API bool odgeCircleThrough(const OdGePoint3d &a, const OdGePoint3d &b, const OdGePoint3d &c,
                                  OdGePoint3d &centre, double &radius, OdGeVector3d &normal);

// Elliptical arc: centre + cos(t) * majorAxis + sin(t) * minorAxis for t from startAng
// to endAng (endAng above startAng). The axes may be any conjugate pair, which is what
// a circle becomes under a non-uniform transform.
struct OdGeEllipArc3d {
    OdGePoint3d center;
    OdGeVector3d majorAxis, minorAxis;
    double startAng = 0, endAng = kOd2Pi;
    OdGePoint3d evalPoint(double t) const {
        return center + majorAxis * std::cos(t) + minorAxis * std::sin(t);
    }
};

// Non-uniform rational B-spline; weights empty means all 1.
struct CADKIT_API OdGeNurbCurve3d {
    int degree = 3;
    std::vector<double> knots;
    std::vector<OdGePoint3d> controlPoints;
    std::vector<double> weights;
    bool periodic = false;
    // False when the knot vector does not fit degree and control points.
    bool isValid() const;
    double startParam() const { return knots[degree]; }
    double endParam() const { return knots[knots.size() - 1 - degree]; }
    OdGePoint3d evalPoint(double t) const;
};

// The cubic through the fit points q with end derivatives d0 and d1, as control points
// and knots: the global interpolation, its parameters in [0, 1] by the spline's knot
// parameter (0 chord length, 1 its square root, else uniform).
CADKIT_API void odgeSplineFromFit(OdGeNurbCurve3d &c, const std::vector<OdGePoint3d> &q, const OdGeVector3d &d0,
                                 const OdGeVector3d &d1, int knotParameter);
// The curve of a spline kept as fit data, as the program makes it: the cubic through q
// (odgeSplineFromFit) whose end derivatives run along the stored tangents with the
// length of all chords of q together. The format stores the tangents as unit vectors; a
// zero one is estimated from the points at its end (the five-point estimate), and one
// of another length, as some writers store, is taken as the derivative itself.
CADKIT_API void odgeSplineFromFitData(OdGeNurbCurve3d &c, const std::vector<OdGePoint3d> &q,
                                      const OdGeVector3d &startTangent, const OdGeVector3d &endTangent,
                                     int knotParameter);

// Hatch boundary edges in the hatch's plane.
enum class OdGeEdgeKind { kLineSeg2d = 1, kCircArc2d = 2, kEllipArc2d = 3, kNurbCurve2d = 4 };

struct CADKIT_API OdGeCurve2d {
    OdGeEdgeKind kind = OdGeEdgeKind::kLineSeg2d;
    // Line: start, end. Arc: centre, radius, start/end angle (radians), counter-clockwise
    // flag. Ellipse: centre, major axis (end point relative to the centre), minor-to-major
    // ratio, start/end angle (radians, as the file stores them: the angle of the point,
    // not its parameter), counter-clockwise flag. Spline: degree, knots, control points,
    // weights.
    OdGePoint2d start, end, center;
    OdGeVector2d majorAxis;
    double radius = 0, ratio = 1, startAng = 0, endAng = 0;
    bool ccw = true;
    int degree = 3;
    std::vector<double> knots;
    std::vector<OdGePoint2d> controlPoints;
    std::vector<double> weights;
    // A spline's fit points: what is drawn (straight through them) when its knots and
    // control points do not make a curve.
    std::vector<OdGePoint2d> fitPoints;
    // A spline edge drawn through its fit points.
    bool drawnThroughFitPoints() const;
    // Parameter interval and evaluation (arcs by angle, ellipses by the parameter of
    // their angles).
    double startParam() const;
    double endParam() const;
    OdGePoint2d evalPoint(double t) const;
    // A full circle (by the kit's tolerance of 1e-10 on the sweep).
    bool isClosed() const;
};
