#include "base/geom/geom.h"

#include <cmath>
#include <utility>

#include "base/num.h"

namespace {

constexpr double kHalfPi = kGeoPi / 2.0;

// Two points closer than this on both axes have no direction.
constexpr double kDirectionEps = 1e-4;
// Length of the helper segments that stand for the perpendicular bisectors.
constexpr double kBisectorLength = 100.0;
// A chord may exceed the diameter by this much (in r^2 - (s/2)^2) and still count as a
// half circle: the end points of foreign files are rounded.
constexpr double kChordSlack = 0.1;
// Lines shorter than this (|dx| + |dy|) have no usable direction.
constexpr double kMinLineLength = 0.001;
// Rectangles may stick out of their container by this much and still lie inside.
constexpr double kRectInsideSlack = 1e-4;
// Extent sentinels: a minimum at or above this never received a point.
constexpr double kUnsetMin = kGeoEmptyMin;
constexpr double kUnsetNegativeExtent = -1e-6;

// Loops that add full turns run at most this many times; further turns are removed with
// fmod so that a huge angle costs no more than a small one.
constexpr int kMaxTurnSteps = 4;

Point2d midpoint(const Point2d& a, const Point2d& b) {
    return Point2d{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

Point2d polar(const Point2d& from, double dist, double angle) {
    Point2d p = from;
    vGeoPointPolarMove(&p, dist, angle);
    return p;
}

// Perpendicular bisector of a-b as a segment from the midpoint, kBisectorLength long.
void bisector(const Point2d& a, const Point2d& b, Point2d* from, Point2d* to) {
    *from = midpoint(a, b);
    *to = polar(*from, kBisectorLength, dGeoDirection2p(a, b) + kHalfPi);
}

bool tooShort(const Point2d& a, const Point2d& b) {
    return std::fabs(b.x - a.x) + std::fabs(b.y - a.y) < kMinLineLength;
}

// The point of the circle (centre, radius) in direction quarter * pi/2, exactly on the
// axis (no cos/sin rounding).
Point2d quarterPoint(const Point2d& centre, double radius, int quarter) {
    switch (((quarter % 4) + 4) % 4) {
        case 0: return Point2d{centre.x + radius, centre.y};
        case 1: return Point2d{centre.x, centre.y + radius};
        case 2: return Point2d{centre.x - radius, centre.y};
        default: return Point2d{centre.x, centre.y - radius};
    }
}

void extendRect(Rect2d* r, double x, double y) {
    if (x < r->xmin) r->xmin = x;
    if (y < r->ymin) r->ymin = y;
    if (x > r->xmax) r->xmax = x;
    if (y > r->ymax) r->ymax = y;
}

}  // namespace

// ---- Points ------------------------------------------------------------------------

Point2d* vGeoPoint2dInit(Point2d* pt, double x, double y) {
    pt->x = x;
    pt->y = y;
    return pt;
}

Point2d* vGeoPoint2dInitF(Point2d* pt, float x, float y) {
    return vGeoPoint2dInit(pt, static_cast<double>(x), static_cast<double>(y));
}

Point2d* vGeoPoint2dInitZero(Point2d* pt) { return vGeoPoint2dInit(pt, 0.0, 0.0); }

Point2d* vGeoPoint2dCopy(Point2d* dst, const Point2d& src) {
    *dst = src;
    return dst;
}

Point3d* vGeoPoint3dInit(Point3d* pt, double x, double y, double z) {
    pt->x = x;
    pt->y = y;
    pt->z = z;
    return pt;
}

Point3d* vGeoPoint3dInitZero(Point3d* pt) { return vGeoPoint3dInit(pt, 0.0, 0.0, 0.0); }

Point3d* vGeoPoint3dCopy(Point3d* dst, const Point3d& src) {
    *dst = src;
    return dst;
}

Point3d* vGeoPoint3dFrom2d(Point3d* dst, const Point2d& src) {
    return vGeoPoint3dInit(dst, src.x, src.y, 0.0);
}

// ---- Angles, directions, distances -------------------------------------------------

double dGeoDirection(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (std::fabs(dx) < kDirectionEps && std::fabs(dy) < kDirectionEps) return 0.0;
    return std::atan2(dy, dx);
}

double dGeoDirection2p(const Point2d& p1, const Point2d& p2) {
    return dGeoDirection(p1.x, p1.y, p2.x, p2.y);
}

double dGeoAngleSweepCCW(double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return 0.0;
    // Turn by turn for the usual one or two turns, so that results match the plain
    // additions bit for bit; fmod for anything further away.
    for (int i = 0; i < kMaxTurnSteps && to < from; ++i) to += kGeoTwoPi;
    if (to >= from) return to - from;
    double d = std::fmod(to - from, kGeoTwoPi) + kGeoTwoPi;
    if (d >= kGeoTwoPi) d -= kGeoTwoPi;
    return d;
}

double dGeoAngleNormalize(double angle) {
    if (!std::isfinite(angle)) return 0.0;
    for (int i = 0; i < kMaxTurnSteps && angle <= -kGeoPi; ++i) angle += kGeoTwoPi;
    for (int i = 0; i < kMaxTurnSteps && angle > kGeoPi; ++i) angle -= kGeoTwoPi;
    if (angle > -kGeoPi && angle <= kGeoPi) return angle;
    // Far outside: fold into [0, 2pi), then into (-pi, pi].
    angle = std::fmod(angle, kGeoTwoPi);
    if (angle < 0.0) angle += kGeoTwoPi;
    if (angle > kGeoPi) angle -= kGeoTwoPi;
    return angle;
}

double dGeoAngleDiff(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return 0.0;
    if (a < 0.0) a += kGeoTwoPi;
    if (b < 0.0) b += kGeoTwoPi;
    double d = a - b;
    if (d > kGeoPi) {
        d -= kGeoTwoPi;
    } else if (d < -kGeoPi) {
        d += kGeoTwoPi;
    }
    return d;
}

double dGeoDistXY(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

double dGeoDist2d(const Point2d& p1, const Point2d& p2) {
    return dGeoDistXY(p1.x, p1.y, p2.x, p2.y);
}

double dGeoDist3d(const Point3d& p1, const Point3d& p2) {
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double dz = p2.z - p1.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Moves and rotations -----------------------------------------------------------

void vGeoPolarMove(double* x, double* y, double dist, double angle) {
    *x += dist * std::cos(angle);
    *y += dist * std::sin(angle);
}

void vGeoPointPolarMove(Point2d* pt, double dist, double angle) {
    vGeoPolarMove(&pt->x, &pt->y, dist, angle);
}

void vGeoPointPolarMove(Point3d* pt, double dist, double angle) {
    vGeoPolarMove(&pt->x, &pt->y, dist, angle);
}

void vGeoRotate(Point2d* pt, const Point2d& centre, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double dx = pt->x - centre.x;
    const double dy = pt->y - centre.y;
    pt->x = c * dx - s * dy + centre.x;
    pt->y = s * dx + c * dy + centre.y;
}

void vGeoPointScale(Point2d* pt, const Point2d& origin, double k) {
    pt->x = origin.x + k * (pt->x - origin.x);
    pt->y = origin.y + k * (pt->y - origin.y);
}

// ---- Circles and arcs --------------------------------------------------------------

bool boGeoCircleCentre3p(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                         Point2d* centre) {
    Point2d a1, a2, b1, b2;
    bisector(p1, p2, &a1, &a2);
    bisector(p2, p3, &b1, &b2);
    if (!boGeoLineIntersect(a1, a2, b1, b2, centre)) {
        *centre = Point2d{0.0, 0.0};
        return false;
    }
    return true;
}

bool boGeoArcFrom3Points(const Point2d& start, const Point2d& mid, const Point2d& end,
                         Point2d* centre, double* radius, double* startAngle,
                         double* sweep) {
    if (!boGeoCircleCentre3p(start, mid, end, centre)) {
        *startAngle = 0.0;
        *sweep = 0.0;
        return false;
    }
    *radius = dGeoDist2d(*centre, start);
    const double a = dGeoDirection2p(*centre, start);
    const double b = dGeoDirection2p(*centre, end);
    const double c = dGeoDirection2p(*centre, mid);
    double d = dGeoAngleSweepCCW(a, b);
    const double e = dGeoAngleSweepCCW(a, c);
    // The middle point is not on the counter-clockwise way from start to end: the arc
    // runs the other way round.
    if (e > d) d -= kGeoTwoPi;
    *startAngle = a;
    *sweep = d;
    return true;
}

bool boGeoCircleFrom3Points(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                            double* signedRadius, int* largeArc, Point2d* centre) {
    if (!boGeoCircleCentre3p(p1, p2, p3, centre)) {
        *centre = midpoint(p1, p2);
        *signedRadius = dGeoDist2d(p1, p2) / 2.0;
        *largeArc = 0;
        return false;
    }
    double r = dGeoDist2d(*centre, p1);
    // Turn the end points so that the middle point lies at angle 0; the signs of the end
    // directions then tell the turning sense and the sweep.
    const double turn = -dGeoDirection2p(*centre, p2);
    Point2d q1 = p1;
    Point2d q3 = p3;
    vGeoRotate(&q1, *centre, turn);
    vGeoRotate(&q3, *centre, turn);
    const double l = dGeoDirection2p(*centre, q1);
    const double m = dGeoDirection2p(*centre, q3);
    int large = 0;
    if (l > 0.0 && m > 0.0) {
        large = 1;
        if (l > m) r = -r;
    } else if (l < 0.0 && m < 0.0) {
        large = 1;
        if (l > m) r = -r;
    } else if (l < 0.0 && m >= 0.0) {
        r = -r;
        large = std::fabs(l) + std::fabs(m) > kGeoPi ? 1 : 0;
    } else {
        large = std::fabs(l) + std::fabs(m) > kGeoPi ? 1 : 0;
    }
    *signedRadius = r;
    *largeArc = large;
    return true;
}

namespace {

// The centre of a chord-form arc, and whether the chord had to be taken as a half circle
// although it is a little longer than the diameter.
bool chordCentre(const Point2d& p1, const Point2d& p2, double r, int largeArc,
                 Point2d* centre, bool* clamped) {
    const double s = dGeoDist2d(p1, p2);
    double h2 = r * r - (s / 2.0) * (s / 2.0);
    *clamped = false;
    if (h2 < 0.0) {
        if (h2 < -kChordSlack) {
            *centre = polar(p1, std::fabs(r), dGeoDirection2p(p1, p2));
            return false;
        }
        h2 = 0.0;
        *clamped = true;
    }
    double angle = dGeoDirection2p(p1, p2);
    // Clockwise small arcs and counter-clockwise large arcs have their centre to the
    // right of the chord.
    if ((r >= 0.0 && largeArc == 0) || (r < 0.0 && largeArc == 1)) {
        angle -= kHalfPi;
    } else {
        angle += kHalfPi;
    }
    *centre = polar(midpoint(p1, p2), std::sqrt(h2), angle);
    return true;
}

}  // namespace

bool boGeoCircleCentre2p(const Point2d& p1, const Point2d& p2, double signedRadius,
                         int largeArc, Point2d* centre) {
    bool clamped = false;
    return chordCentre(p1, p2, signedRadius, largeArc, centre, &clamped);
}

bool boGeoArcFromChord(const Point2d& p1, const Point2d& p2, double signedRadius,
                       int largeArc, Point2d* centre, double* radius, double* startAngle,
                       double* sweep) {
    bool clamped = false;
    if (!chordCentre(p1, p2, signedRadius, largeArc, centre, &clamped)) return false;
    const double a = dGeoDirection2p(*centre, p1);
    double c = dGeoDirection2p(*centre, p2) - a;
    const double d = std::fabs(c);
    if (std::fabs(d - kGeoPi) < 1e-5) {
        // A half circle: the sign of the radius alone gives the sense.
        c = signedRadius > 0.0 ? -d : d;
    } else if ((largeArc != 0 && d < kGeoPi) || (largeArc == 0 && d > kGeoPi)) {
        c = c >= 0.0 ? c - kGeoTwoPi : c + kGeoTwoPi;
    }
    *startAngle = a;
    *sweep = c;
    // A chord taken as a half circle has its ends half a chord from the centre, not |r|.
    *radius = clamped ? dGeoDist2d(p1, p2) / 2.0 : std::fabs(signedRadius);
    return true;
}

bool boGeoArcEnds(const Point2d& centre, double radius, double startAngle, double sweep,
                  Point2d* p1, Point2d* p2, double* signedRadius, int* largeArc) {
    *p1 = polar(centre, radius, startAngle);
    *p2 = polar(centre, radius, startAngle + sweep);
    *signedRadius = sweep > 0.0 ? -radius : radius;
    *largeArc = std::fabs(sweep) > kGeoPi ? 1 : 0;
    return true;
}

bool boGeoArcEnds(const Point3d& centre, double radius, double startAngle, double sweep,
                  Point3d* p1, Point3d* p2, double* signedRadius, int* largeArc) {
    Point2d a, b;
    boGeoArcEnds(Point2d{centre.x, centre.y}, radius, startAngle, sweep, &a, &b,
                 signedRadius, largeArc);
    p1->x = a.x;
    p1->y = a.y;
    p2->x = b.x;
    p2->y = b.y;
    return true;
}

void vGeoArcExtent(const Point2d& centre, double radius, double startAngle, double sweep,
                   Rect2d* rect) {
    Point2d p1, p2;
    double r = 0.0;
    int large = 0;
    boGeoArcEnds(centre, radius, startAngle, sweep, &p1, &p2, &r, &large);
    vGeoRectFrom2Points(rect, p1, p2);
    // Every axis direction (a multiple of pi/2) strictly between the start and the end
    // angle brings the circle's extreme point on that axis into the extent. Start angles
    // in -pi..pi with sweeps up to a full turn need quarters -5..5.
    const double e = startAngle + sweep;
    const double lo = sweep >= 0.0 ? startAngle : e;
    const double hi = sweep >= 0.0 ? e : startAngle;
    for (int q = -8; q <= 8; ++q) {
        const double dir = q * kHalfPi;
        if (lo < dir && dir < hi) {
            const Point2d ext = quarterPoint(centre, radius, q);
            extendRect(rect, ext.x, ext.y);
        }
    }
}

// ---- Lines -------------------------------------------------------------------------

bool boGeoLineIntersectParam(double x1, double y1, double x2, double y2, double x3,
                             double y3, double x4, double y4, double* t) {
    const double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    const double num = (x1 - x3) * (y4 - y3) - (y1 - y3) * (x4 - x3);
    // A nearly parallel pair still meets when the numerator is small too; only a truly
    // vanishing denominator is always parallel.
    if (std::fabs(den) < 1e-6 && (std::fabs(num) > 1.0 || std::fabs(den) < 1e-9)) {
        return false;
    }
    *t = -num / den;
    return true;
}

bool boGeoLineIntersect(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                        const Point2d& p4, Point2d* pt) {
    if (tooShort(p1, p2) || tooShort(p3, p4)) return false;
    double t = 0.0;
    if (!boGeoLineIntersectParam(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, &t)) {
        return false;
    }
    if (pt != nullptr) {
        *pt = Point2d{p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y)};
    }
    return true;
}

int iGeoSegmentCross(const Point2d& p1, const Point2d& p2, const Point2d& p3,
                     const Point2d& p4, Point2d* pt) {
    if (tooShort(p1, p2) || tooShort(p3, p4)) return -1;
    double t1 = 0.0;
    if (!boGeoLineIntersectParam(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, &t1)) {
        return -1;
    }
    if (pt != nullptr) {
        *pt = Point2d{p1.x + t1 * (p2.x - p1.x), p1.y + t1 * (p2.y - p1.y)};
    }
    double t2 = 0.0;
    if (!boGeoLineIntersectParam(p3.x, p3.y, p4.x, p4.y, p1.x, p1.y, p2.x, p2.y, &t2)) {
        return -1;
    }
    // Each segment holds its first point but not its last, so that a chain of segments
    // reports a crossing at a shared vertex once.
    const bool on1 = t1 >= 0.0 && t1 < 1.0;
    const bool on2 = t2 >= 0.0 && t2 < 1.0;
    return on1 && on2 ? 1 : 0;
}

// ---- Space vectors and matrices ----------------------------------------------------

Point3d* vGeoCross3d(Point3d* out, const Point3d& a, const Point3d& b) {
    const Point3d r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    *out = r;
    return out;
}

double dGeoDot3d(const Point3d& a, const Point3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool boGeoNormalize3d(Point3d* v) {
    const double len = std::sqrt(dGeoDot3d(*v, *v));
    // !(len >= eps) also sends a NaN vector to the fallback.
    if (!(len >= 1e-9)) {
        vGeoPoint3dInit(v, 0.0, 0.0, 1.0);
        return false;
    }
    v->x /= len;
    v->y /= len;
    v->z /= len;
    return true;
}

Matrix4* vGeoMatIdentity(Matrix4* m) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m->m[i][j] = i == j ? 1.0 : 0.0;
    }
    return m;
}

Matrix4* vGeoMatMultiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    }
    *out = r;
    return out;
}

Matrix4* vGeoMatTranslation(Matrix4* m, double tx, double ty, double tz) {
    vGeoMatIdentity(m);
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
    return m;
}

Matrix4* vGeoMatScale(Matrix4* m, double sx, double sy, double sz) {
    vGeoMatIdentity(m);
    m->m[0][0] = sx;
    m->m[1][1] = sy;
    m->m[2][2] = sz;
    return m;
}

namespace {

// Identity with the rotation by angle written into the plane of axes i and j
// (row-vector convention: m[i][j] = sin, m[j][i] = -sin).
Matrix4* planeRotation(Matrix4* m, int i, int j, double angle) {
    vGeoMatIdentity(m);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    m->m[i][i] = c;
    m->m[j][j] = c;
    m->m[i][j] = s;
    m->m[j][i] = -s;
    return m;
}

}  // namespace

Matrix4* vGeoMatRotX(Matrix4* m, double angle) { return planeRotation(m, 1, 2, angle); }

// About y the sine sits in m[2][0] and -sine in m[0][2].
Matrix4* vGeoMatRotY(Matrix4* m, double angle) { return planeRotation(m, 2, 0, angle); }

Matrix4* vGeoMatRotZ(Matrix4* m, double angle) { return planeRotation(m, 0, 1, angle); }

Matrix4* vGeoMatRotXYZ(Matrix4* m, double ax, double ay, double az) {
    Matrix4 rx, ry, rz;
    vGeoMatRotX(&rx, ax);
    vGeoMatRotY(&ry, ay);
    vGeoMatRotZ(&rz, az);
    vGeoMatMultiply(m, rx, ry);
    return vGeoMatMultiply(m, *m, rz);
}

bool boGeoMatInverse(Matrix4* out, const Matrix4& m) {
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        if (boNumEqual(a[col][col], 0.0)) {
            // A (near) zero pivot: swap in the first later row with a usable entry. An
            // exact zero pivot takes any later non-zero entry rather than none, so a
            // matrix of small scales (millimetres to kilometres) still inverts.
            int swapRow = -1;
            for (int r = col + 1; r < 4 && swapRow < 0; ++r) {
                if (!boNumEqual(a[r][col], 0.0)) swapRow = r;
            }
            for (int r = col + 1; r < 4 && swapRow < 0 && a[col][col] == 0.0; ++r) {
                if (a[r][col] != 0.0) swapRow = r;
            }
            if (swapRow >= 0) {
                for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[swapRow][j]);
            }
        }
        // A small pivot that no row could replace still divides correctly; only an exact
        // zero (or a non-finite value) means the matrix has no inverse.
        const double pivot = a[col][col];
        if (pivot == 0.0 || !std::isfinite(pivot)) return false;
        for (int j = 0; j < 8; ++j) a[col][j] /= pivot;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out->m[i][j] = a[i][j + 4];
    }
    return true;
}

void vGeoMatTransform(const Matrix4& m, double x, double y, double z, Point3d* dst) {
    dst->x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    dst->y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    dst->z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

void vGeoMatTransform(const Matrix4& m, const Point3d& src, Point3d* dst) {
    // Values are read before dst is written, so src and dst may be one point.
    vGeoMatTransform(m, src.x, src.y, src.z, dst);
}

void vGeoMatTransform(const Matrix4& m, const Point2d& src, Point3d* dst) {
    vGeoMatTransform(m, src.x, src.y, 0.0, dst);
}

// ---- Rectangles --------------------------------------------------------------------

Rect2d* vGeoRectSetEmpty(Rect2d* rect) {
    return vGeoRectInit(rect, kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax);
}

Rect2d* vGeoRectInit(Rect2d* rect, double xmin, double ymin, double xmax, double ymax) {
    rect->xmin = xmin;
    rect->ymin = ymin;
    rect->xmax = xmax;
    rect->ymax = ymax;
    return rect;
}

Rect2d* vGeoRectFrom2Points(Rect2d* rect, const Point2d& p1, const Point2d& p2) {
    vGeoRectSetEmpty(rect);
    vGeoRectAddPoint(rect, p1);
    vGeoRectAddPoint(rect, p2);
    return rect;
}

bool boGeoRectHasPoint(double x, double y, const Rect2d& rect) {
    return rect.xmin <= x && x <= rect.xmax && rect.ymin <= y && y <= rect.ymax;
}

bool boGeoRectHasPoint(const Point2d& pt, const Rect2d& rect) {
    return boGeoRectHasPoint(pt.x, pt.y, rect);
}

bool boGeoRectHasPoint(const Rect2d& rect, const Point2d& pt) {
    return boGeoRectHasPoint(pt.x, pt.y, rect);
}

bool boGeoRectInside(const Rect2d& inner, const Rect2d& outer) {
    if (inner.xmax < inner.xmin || outer.xmax < outer.xmin) return false;
    return !(inner.xmin < outer.xmin - kRectInsideSlack ||
             inner.ymin < outer.ymin - kRectInsideSlack ||
             inner.xmax > outer.xmax + kRectInsideSlack ||
             inner.ymax > outer.ymax + kRectInsideSlack);
}

bool boGeoRectContains(const Rect2d& outer, const Rect2d& inner) {
    return boGeoRectInside(inner, outer);
}

bool boGeoRectOverlaps(const Rect2d& a, const Rect2d& b) {
    // An inverted rectangle (an empty extent among them) holds no point, so it overlaps
    // nothing.
    if (a.xmax < a.xmin || a.ymax < a.ymin || b.xmax < b.xmin || b.ymax < b.ymin) {
        return false;
    }
    return !(a.xmin > b.xmax || a.ymin > b.ymax || b.xmin > a.xmax || b.ymin > a.ymax);
}

bool boGeoRectIntersect(const Rect2d& a, const Rect2d& b, Rect2d* out) {
    if (!boGeoRectOverlaps(a, b)) return false;
    if (out != nullptr) {
        const Rect2d r{std::fmax(a.xmin, b.xmin), std::fmax(a.ymin, b.ymin),
                       std::fmin(a.xmax, b.xmax), std::fmin(a.ymax, b.ymax)};
        *out = r;
    }
    return true;
}

bool boGeoRectIntersectSelf(Rect2d* rect, const Rect2d& other) {
    return boGeoRectIntersect(*rect, other, rect);
}

void vGeoRectGrow(Rect2d* rect, double d) {
    rect->xmin -= d;
    rect->ymin -= d;
    rect->xmax += d;
    rect->ymax += d;
}

void vGeoRectScale(Rect2d* rect, double k) {
    const double cx = (rect->xmin + rect->xmax) / 2.0;
    const double cy = (rect->ymin + rect->ymax) / 2.0;
    const double hw = (rect->xmax - rect->xmin) / 2.0 * k;
    const double hh = (rect->ymax - rect->ymin) / 2.0 * k;
    vGeoRectInit(rect, cx - hw, cy - hh, cx + hw, cy + hh);
}

double dGeoRectWidth(const Rect2d& rect) { return rect.xmax - rect.xmin; }

double dGeoRectHeight(const Rect2d& rect) { return rect.ymax - rect.ymin; }

double dGeoRectArea(const Rect2d& rect) { return dGeoRectWidth(rect) * dGeoRectHeight(rect); }

bool boGeoRectIsUnset(const Rect2d& rect) {
    const double w = dGeoRectWidth(rect);
    const double h = dGeoRectHeight(rect);
    if (rect.xmin >= kUnsetMin || rect.ymin >= kUnsetMin) return true;
    if (w < kUnsetNegativeExtent || h < kUnsetNegativeExtent) return true;
    return boNumEqual(w, 0.0) && boNumEqual(h, 0.0);
}

// ---- Boxes -------------------------------------------------------------------------

Box3d* vGeoBoxSetEmpty(Box3d* box) {
    return vGeoBoxInit(box, kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax,
                       kGeoEmptyMax, kGeoEmptyMax);
}

Box3d* vGeoBoxInit(Box3d* box, double xmin, double ymin, double zmin, double xmax,
                   double ymax, double zmax) {
    box->xmin = xmin;
    box->ymin = ymin;
    box->zmin = zmin;
    box->xmax = xmax;
    box->ymax = ymax;
    box->zmax = zmax;
    return box;
}

Box3d* vGeoBoxFrom2Points(Box3d* box, const Point3d& p1, const Point3d& p2) {
    vGeoBoxSetEmpty(box);
    vGeoBoxAddPoint(box, p1);
    vGeoBoxAddPoint(box, p2);
    return box;
}

void vGeoBoxAddPoint(Box3d* box, const Point3d& pt) {
    vGeoUnionAxis(box->xmin, box->xmax, pt.x, pt.x, &box->xmin, &box->xmax);
    vGeoUnionAxis(box->ymin, box->ymax, pt.y, pt.y, &box->ymin, &box->ymax);
    vGeoUnionAxis(box->zmin, box->zmax, pt.z, pt.z, &box->zmin, &box->zmax);
}

bool boGeoBoxHasPoint(const Box3d& box, const Point3d& pt) {
    return box.xmin <= pt.x && pt.x <= box.xmax && box.ymin <= pt.y && pt.y <= box.ymax &&
           box.zmin <= pt.z && pt.z <= box.zmax;
}

double dGeoBoxWidth(const Box3d& box) { return box.xmax - box.xmin; }

double dGeoBoxHeight(const Box3d& box) { return box.ymax - box.ymin; }

double dGeoBoxDepth(const Box3d& box) { return box.zmax - box.zmin; }

bool boGeoBoxIsUnset(const Box3d& box) {
    const double w = dGeoBoxWidth(box);
    const double h = dGeoBoxHeight(box);
    const double d = dGeoBoxDepth(box);
    if (box.xmin >= kUnsetMin || box.ymin >= kUnsetMin || box.zmin >= kUnsetMin) {
        return true;
    }
    if (w < kUnsetNegativeExtent || h < kUnsetNegativeExtent || d < kUnsetNegativeExtent) {
        return true;
    }
    return boNumEqual(w, 0.0) && boNumEqual(h, 0.0) && boNumEqual(d, 0.0);
}
