// Plane and space geometry on caller-owned values: angles, distances, polar moves,
// circles and arcs, line intersection, 4x4 transforms, rectangles and boxes.
//
// Conventions:
//  - Angles are radians, counter-clockwise from +x.
//  - Flags are 1/0 (bool) unless stated.
//  - Constructors return their first argument so that calls chain.
//  - Output pointers must not be null unless the comment says "may be null".
//  - Arcs come in two descriptions:
//      centre form: centre, radius (> 0), start angle and signed sweep
//                   (sweep > 0 counter-clockwise, < 0 clockwise);
//      chord form:  two end points, a signed radius (> 0 clockwise from the first
//                   to the second end point, < 0 counter-clockwise) and a large-arc
//                   flag (1 when the sweep exceeds a half circle).
//  - Matrix4 maps row vectors: x' = x m[0][0] + y m[1][0] + z m[2][0] + m[3][0]
//    (y', z' with columns 1 and 2; column 3 takes no part); a*b applies a, then b.
//
// Nothing here allocates or keeps state; every routine is thread-safe.
#pragma once

#include <cmath>

#include "base/geom/types.h"

inline constexpr double kGeoPi = 3.14159265358979323846;
inline constexpr double kGeoTwoPi = 2.0 * kGeoPi;

// ---- Points and their constructors ------------------------------------------------

Point2d* vGeoPoint2dInit(Point2d* pt, double x, double y);
Point2d* vGeoPoint2dInitF(Point2d* pt, float x, float y);
Point2d* vGeoPoint2dInitZero(Point2d* pt);
Point2d* vGeoPoint2dCopy(Point2d* dst, const Point2d& src);
Point3d* vGeoPoint3dInit(Point3d* pt, double x, double y, double z);
Point3d* vGeoPoint3dInitZero(Point3d* pt);
Point3d* vGeoPoint3dCopy(Point3d* dst, const Point3d& src);
// (x, y, 0).
Point3d* vGeoPoint3dFrom2d(Point3d* dst, const Point2d& src);

// ---- Angles, directions, distances -------------------------------------------------

// atan2(y2 - y1, x2 - x1) in -pi..pi; 0 when both |dx| and |dy| are below 1e-4.
double dGeoDirection(double x1, double y1, double x2, double y2);
double dGeoDirection2p(const Point2d& p1, const Point2d& p2);

// The counter-clockwise turn from `from` to `to`: full turns are added to `to` while it
// lies below `from`, then to - from is returned (never negative; a `to` already above
// `from` is not reduced). Non-finite input gives 0.
double dGeoAngleSweepCCW(double from, double to);

// The angle brought into (-pi, pi]. Non-finite input gives 0.
double dGeoAngleNormalize(double angle);

// a - b with both angles first raised into 0..2pi when negative, then folded into
// -pi..pi by one full turn. Non-finite input gives 0.
double dGeoAngleDiff(double a, double b);

double dGeoDistXY(double x1, double y1, double x2, double y2);
double dGeoDist2d(const Point2d& p1, const Point2d& p2);
double dGeoDist3d(const Point3d& p1, const Point3d& p2);

// ---- Moves and rotations -----------------------------------------------------------

// x += dist cos(angle), y += dist sin(angle).
void vGeoPolarMove(double* x, double* y, double dist, double angle);
void vGeoPointPolarMove(Point2d* pt, double dist, double angle);
// Moves x and y; z is unchanged.
void vGeoPointPolarMove(Point3d* pt, double dist, double angle);

// Rotates pt counter-clockwise about centre.
void vGeoRotate(Point2d* pt, const Point2d& centre, double angle);

// pt = origin + k (pt - origin).
void vGeoPointScale(Point2d* pt, const Point2d& origin, double k);

// ---- Circles and arcs (plane) ------------------------------------------------------

// Centre of the circle through three points (perpendicular bisectors intersected).
// 0 with centre (0, 0) when the points are collinear or coincide.
bool boGeoCircleCentre3p(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                         Point2d* centre);

// Centre form of the arc start -> mid -> end. On failure startAngle = sweep = 0,
// radius untouched, centre (0, 0).
bool boGeoArcFrom3Points(const Point2d& start, const Point2d& mid, const Point2d& end,
                         Point2d* centre, double* radius, double* startAngle,
                         double* sweep);

// Chord form (signed radius, large-arc flag) of the arc p1 -> p2 -> p3, and its centre.
// On failure (collinear points): centre = midpoint of p1-p2, radius = half their
// distance (positive), largeArc = 0.
bool boGeoCircleFrom3Points(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                            double* signedRadius, int* largeArc, Point2d* centre);

// Centre of an arc in chord form. A chord up to 0.1 (in r^2 - (s/2)^2) longer than the
// diameter is taken as a half circle (centre = chord midpoint); a longer one fails with
// centre = p1 moved |r| towards p2.
bool boGeoCircleCentre2p(const Point2d& p1, const Point2d& p2, double signedRadius,
                         int largeArc, Point2d* centre);

// Centre form of an arc in chord form. On failure only the centre is written (see
// boGeoCircleCentre2p). A chord accepted as a half circle although it is longer than
// the diameter gives radius = half the chord, so that both ends lie on the arc.
bool boGeoArcFromChord(const Point2d& p1, const Point2d& p2, double signedRadius,
                       int largeArc, Point2d* centre, double* radius, double* startAngle,
                       double* sweep);

// Chord form of an arc in centre form; always 1. signedRadius = -radius for a
// counter-clockwise sweep (> 0), +radius otherwise; largeArc = |sweep| > pi.
bool boGeoArcEnds(const Point2d& centre, double radius, double startAngle, double sweep,
                  Point2d* p1, Point2d* p2, double* signedRadius, int* largeArc);
// The same on space points: x and y of p1 and p2 as above, their z unchanged.
bool boGeoArcEnds(const Point3d& centre, double radius, double startAngle, double sweep,
                  Point3d* p1, Point3d* p2, double* signedRadius, int* largeArc);

// Extent of an arc in centre form (start angle expected in -pi..pi).
void vGeoArcExtent(const Point2d& centre, double radius, double startAngle, double sweep,
                   Rect2d* rect);

// ---- Lines -------------------------------------------------------------------------

// Parameter t along p1 -> p2 of the meeting point with the line p3 - p4; 0 when the
// lines are parallel.
bool boGeoLineIntersectParam(double x1, double y1, double x2, double y2, double x3,
                             double y3, double x4, double y4, double* t);

// Meeting point of the infinite lines p1 - p2 and p3 - p4 (pt may be null); 0 when
// either line is shorter than 0.001 (|dx| + |dy|) or they are parallel.
bool boGeoLineIntersect(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                        const Point2d& p4, Point2d* pt);

// Segment crossing: 1 when the segments p1-p2 and p3-p4 cross (each segment holds its
// first point, not its last), 0 when the lines meet outside them, -1 when a segment is
// too short or they are parallel. pt (may be null) gets the meeting point of the lines.
int iGeoSegmentCross(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                     const Point2d& p4, Point2d* pt);

// ---- Space vectors and matrices ----------------------------------------------------

// out = a x b (out may be a or b); returns out.
Point3d* vGeoCross3d(Point3d* out, const Point3d& a, const Point3d& b);
double dGeoDot3d(const Point3d& a, const Point3d& b);
// 1 with v scaled to length 1; 0 and v = (0, 0, 1) when its length is below 1e-9.
bool boGeoNormalize3d(Point3d* v);

Matrix4* vGeoMatIdentity(Matrix4* m);
// out = a * b, computed in a temporary so that out may be a or b.
Matrix4* vGeoMatMultiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
// Identity with row 3 = (tx, ty, tz, 1).
Matrix4* vGeoMatTranslation(Matrix4* m, double tx, double ty, double tz);
Matrix4* vGeoMatScale(Matrix4* m, double sx, double sy, double sz);
// Rotations by angle about the x, y and z axes (row-vector convention).
Matrix4* vGeoMatRotX(Matrix4* m, double angle);
Matrix4* vGeoMatRotY(Matrix4* m, double angle);
Matrix4* vGeoMatRotZ(Matrix4* m, double angle);
// m = Rx(ax) * Ry(ay) * Rz(az).
Matrix4* vGeoMatRotXYZ(Matrix4* m, double ax, double ay, double az);
// Gauss-Jordan inverse (out may be m). 0 when m is singular (out then untouched).
bool boGeoMatInverse(Matrix4* out, const Matrix4& m);
// dst = src mapped by m (src and dst may be the same point).
void vGeoMatTransform(const Matrix4& m, const Point3d& src, Point3d* dst);
// A plane point (z = 0) or three values mapped by m.
void vGeoMatTransform(const Matrix4& m, const Point2d& src, Point3d* dst);
void vGeoMatTransform(const Matrix4& m, double x, double y, double z, Point3d* dst);

// ---- Rectangles --------------------------------------------------------------------

// Every minimum kGeoEmptyMin, every maximum kGeoEmptyMax: the first point added makes
// the rectangle that point.
Rect2d* vGeoRectSetEmpty(Rect2d* rect);
Rect2d* vGeoRectInit(Rect2d* rect, double xmin, double ymin, double xmax, double ymax);
// Empty, then both points added.
Rect2d* vGeoRectFrom2Points(Rect2d* rect, const Point2d& p1, const Point2d& p2);

// xmin <= x <= xmax and ymin <= y <= ymax (edges count, no tolerance).
bool boGeoRectHasPoint(double x, double y, const Rect2d& rect);
bool boGeoRectHasPoint(const Point2d& pt, const Rect2d& rect);
bool boGeoRectHasPoint(const Rect2d& rect, const Point2d& pt);

// inner lies in outer, each side allowed to stick out by up to 1e-4; 0 when either
// rectangle is inverted in x.
bool boGeoRectInside(const Rect2d& inner, const Rect2d& outer);
bool boGeoRectContains(const Rect2d& outer, const Rect2d& inner);
// The closed rectangles overlap (touching edges count, no tolerance).
bool boGeoRectOverlaps(const Rect2d& a, const Rect2d& b);
// 1 when they overlap, then out (may be null, may be a or b) = their intersection.
// out is untouched on 0.
bool boGeoRectIntersect(const Rect2d& a, const Rect2d& b, Rect2d* out);
bool boGeoRectIntersectSelf(Rect2d* rect, const Rect2d& other);
// One axis of a union. An axis whose minimum lies above its maximum has received no
// point yet (the empty extent), so the other side's values are taken whole: a plain
// min/max would keep the empty marker as the minimum of coordinates beyond it.
inline void vGeoUnionAxis(double aMin, double aMax, double bMin, double bMax, double* outMin, double* outMax) {
    if (aMin > aMax) {
        *outMin = bMin;
        *outMax = bMax;
    } else if (bMin > bMax) {
        *outMin = aMin;
        *outMax = aMax;
    } else {
        *outMin = std::fmin(aMin, bMin);
        *outMax = std::fmax(aMax, bMax);
    }
}
// out (may be a or b) = the smallest rectangle holding both. Inline: extents of
// collections of millions of objects are joined through it.
inline void vGeoRectUnion(const Rect2d& a, const Rect2d& b, Rect2d* out) {
    Rect2d r;
    vGeoUnionAxis(a.xmin, a.xmax, b.xmin, b.xmax, &r.xmin, &r.xmax);
    vGeoUnionAxis(a.ymin, a.ymax, b.ymin, b.ymax, &r.ymin, &r.ymax);
    *out = r;
}
inline void vGeoRectUnion(Rect2d* rect, const Rect2d& other) { vGeoRectUnion(*rect, other, rect); }
// rect extended to hold (x, y). An axis whose minimum lies above its maximum has received
// no point yet (the empty extent) and takes the coordinate whole; otherwise the sides move
// as std::fmin and std::fmax move them (a NaN moves nothing). Inline: extents of millions
// of points are taken through it.
inline void vGeoRectAddXY(Rect2d* rect, double x, double y) {
    auto axis = [](double& lo, double& hi, double v) {
        if (lo > hi) {
            lo = hi = v;
        } else {
            if (v < lo || lo != lo) lo = v;
            if (v > hi || hi != hi) hi = v;
        }
    };
    axis(rect->xmin, rect->xmax, x);
    axis(rect->ymin, rect->ymax, y);
}
// out (may be rect) = rect extended to hold pt.
inline void vGeoRectAddPoint(const Rect2d& rect, const Point2d& pt, Rect2d* out) {
    Rect2d r = rect;
    vGeoRectAddXY(&r, pt.x, pt.y);
    *out = r;
}
inline void vGeoRectAddPoint(Rect2d* rect, const Point2d& pt) { vGeoRectAddXY(rect, pt.x, pt.y); }
inline void vGeoRectAddPoint(Rect2d* rect, const Point3d& pt) { vGeoRectAddXY(rect, pt.x, pt.y); }
// xmin, ymin -= d; xmax, ymax += d (d may be negative).
void vGeoRectGrow(Rect2d* rect, double d);
// Each half-extent about the centre multiplied by k.
void vGeoRectScale(Rect2d* rect, double k);
double dGeoRectWidth(const Rect2d& rect);
double dGeoRectHeight(const Rect2d& rect);
double dGeoRectArea(const Rect2d& rect);
// 1 for a rectangle that received no point: a minimum >= 99999999.9, an extent below
// -1e-6, or width and height both 0 (1e-5 equality).
bool boGeoRectIsUnset(const Rect2d& rect);

// ---- Boxes -------------------------------------------------------------------------

Box3d* vGeoBoxSetEmpty(Box3d* box);
Box3d* vGeoBoxInit(Box3d* box, double xmin, double ymin, double zmin, double xmax,
                   double ymax, double zmax);
Box3d* vGeoBoxFrom2Points(Box3d* box, const Point3d& p1, const Point3d& p2);
void vGeoBoxAddPoint(Box3d* box, const Point3d& pt);
// Inside on all three axes, faces included.
bool boGeoBoxHasPoint(const Box3d& box, const Point3d& pt);
double dGeoBoxWidth(const Box3d& box);
double dGeoBoxHeight(const Box3d& box);
double dGeoBoxDepth(const Box3d& box);
// 1 when a minimum >= 99999999.9, an extent is below -1e-6, or all three extents are 0
// (1e-5 equality).
bool boGeoBoxIsUnset(const Box3d& box);
