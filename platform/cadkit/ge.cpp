// Geometry of the CAD kit: transforms, the arbitrary-axis rule, extents, circles through
// three points and curve evaluation.
#include <algorithm>
#include <cmath>

#include "platform/cadkit/odge.h"

// Builds and applies affine transforms, grows bounding boxes, fits a circle through three points,
// and evaluates NURBS curves and 2D hatch edges. Matrices act on column vectors, with axes in the
// first three columns and translation in the fourth; the builders fill in a default-constructed
// matrix and rely on it being the identity. A hatch edge is walked from startParam to endParam,
// and its NURBS form is lifted to z = 0 and handed to OdGeNurbCurve3d, whose evalPoint expects
// isValid to have passed.
OdGeMatrix3d OdGeMatrix3d::translation(const OdGeVector3d &v) {
    OdGeMatrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
}

OdGeMatrix3d OdGeMatrix3d::scaling(double sx, double sy, double sz) {
    OdGeMatrix3d m;
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    m.entry[2][2] = sz;
    return m;
}

// Axis-angle rotation in radians, right-handed about the axis. A quarter turn about z gives c = 0,
// s = 1, t = 1, so (1,0,0) goes to (0,1,0). The axis is normalised first because the formula holds
// only for unit length.
OdGeMatrix3d OdGeMatrix3d::rotation(double angle, const OdGeVector3d &axis) {
    OdGeVector3d a = axis.normal();
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    OdGeMatrix3d m;
    m.entry[0][0] = t * a.x * a.x + c;
    m.entry[0][1] = t * a.x * a.y - s * a.z;
    m.entry[0][2] = t * a.x * a.z + s * a.y;
    m.entry[1][0] = t * a.x * a.y + s * a.z;
    m.entry[1][1] = t * a.y * a.y + c;
    m.entry[1][2] = t * a.y * a.z - s * a.x;
    m.entry[2][0] = t * a.x * a.z - s * a.y;
    m.entry[2][1] = t * a.y * a.z + s * a.x;
    m.entry[2][2] = t * a.z * a.z + c;
    return m;
}

// Maps local coordinates to world ones. The axes are copied as given, so scale or skew in them
// carries into the result.
OdGeMatrix3d OdGeMatrix3d::alignCoordSys(const OdGePoint3d &o, const OdGeVector3d &x, const OdGeVector3d &y,
                                         const OdGeVector3d &z) {
    OdGeMatrix3d m;
    const OdGeVector3d cols[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        m.entry[0][j] = cols[j].x;
        m.entry[1][j] = cols[j].y;
        m.entry[2][j] = cols[j].z;
    }
    m.entry[0][3] = o.x;
    m.entry[1][3] = o.y;
    m.entry[2][3] = o.z;
    return m;
}

OdGeVector3d odgeOcsXAxis(const OdGeVector3d &normal) {
    // The DXF reference's arbitrary-axis rule: near the z axis the x axis comes from
    // world y, elsewhere from world z.
    OdGeVector3d n = normal.normal();
    // Both x and y must be under the limit. That close to z, the cross product with world z would
    // nearly vanish and give an unstable direction.
    constexpr double kLimit = 1.0 / 64.0;
    OdGeVector3d ax = (std::fabs(n.x) < kLimit && std::fabs(n.y) < kLimit) ? OdGeVector3d::kYAxis.crossProduct(n)
                                                                          : OdGeVector3d::kZAxis.crossProduct(n);
    return ax.normal();
}

OdGeMatrix3d OdGeMatrix3d::planeToWorld(const OdGeVector3d &normal) {
    OdGeVector3d n = normal.normal();
    // A zero normal falls back to world z, which yields the identity frame instead of collapsed
    // axes.
    if (n.length() == 0) n = OdGeVector3d::kZAxis;
    OdGeVector3d ax = odgeOcsXAxis(n);
    // n cross ax keeps the frame right-handed. For n = (0,0,-1), ax is (-1,0,0) and ay is (0,1,0),
    // so plane x runs against world x.
    OdGeVector3d ay = n.crossProduct(ax).normal();
    return alignCoordSys(OdGePoint3d{}, ax, ay, n);
}

// In a * b the right operand acts first: transforming by the product equals transforming by b,
// then by a.
OdGeMatrix3d OdGeMatrix3d::operator*(const OdGeMatrix3d &o) const {
    OdGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += entry[i][k] * o.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

// The bottom row is ignored and there is no divide by w, so projective matrices are not supported.
OdGePoint3d OdGeMatrix3d::transform(const OdGePoint3d &p) const {
    return {entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3],
            entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3],
            entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3]};
}

// Directions skip the translation column. The result is not renormalised.
OdGeVector3d OdGeMatrix3d::transform(const OdGeVector3d &v) const {
    return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z,
            entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
            entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
}

// Compares exactly, so a matrix that is the identity only up to rounding returns false.
bool OdGeMatrix3d::isIdentity() const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (entry[i][j] != (i == j ? 1.0 : 0.0)) return false;
    return true;
}

// Determinant of the linear part: negative when the transform mirrors, zero when it flattens
// space.
double OdGeMatrix3d::det3() const {
    const auto &e = entry;
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

void OdGeExtents3d::addPoint(const OdGePoint3d &p) {
    min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
    max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
}

void OdGeExtents3d::addExt(const OdGeExtents3d &e) {
    // The corners of an empty box are not real points; adding them would corrupt this box.
    if (!e.isValidExtents()) return;
    addPoint(e.min_);
    addPoint(e.max_);
}

bool odgeCircleThrough(const OdGePoint3d &a, const OdGePoint3d &b, const OdGePoint3d &c, OdGePoint3d &centre,
                       double &radius, OdGeVector3d &normal) {
    OdGeVector3d u = b - a, v = c - a;
    OdGeVector3d n = u.crossProduct(v);
    double nn = n.dotProduct(n);
    // nn is |u|²|v|² times the squared sine of the angle between them, so the test is relative for
    // large triangles and absolute for small ones. Collinear or coincident points fail, as does
    // NaN through the negated comparison, and the outputs stay untouched.
    if (!(nn > 1e-24 * std::max(1.0, u.dotProduct(u) * v.dotProduct(v)))) return false;
    // Centre = a + ((|u|^2 v - |v|^2 u) x n) / (2 |n|^2).
    OdGeVector3d w = (v * u.dotProduct(u) - u * v.dotProduct(v)).crossProduct(n) * (1.0 / (2 * nn));
    centre = a + w;
    radius = w.length();
    normal = n.normal();
    return true;
}

// ---- NURBS --------------------------------------------------------------------------------

bool OdGeNurbCurve3d::isValid() const {
    size_t n = controlPoints.size();
    // Must come first, since the later checks index knots. Degree 3 with 4 control points needs 8
    // knots.
    if (degree < 1 || n < static_cast<size_t>(degree) + 1 || knots.size() != n + degree + 1) return false;
    if (!weights.empty() && weights.size() != n) return false;
    for (size_t i = 1; i < knots.size(); ++i)
        if (!(knots[i] >= knots[i - 1])) return false;
    return endParam() > startParam();
}

OdGePoint3d OdGeNurbCurve3d::evalPoint(double t) const {
    // De Boor on homogeneous points.
    const int p = degree;
    const int n = static_cast<int>(controlPoints.size());
    t = std::clamp(t, startParam(), endParam());
    // Finds the span holding t. Stopping at n - 1 puts the end parameter in the last span, and >=
    // steps past repeated knots. With degree 2, four points and knots 0 0 0 1 2 2 2, t = 1 and t =
    // 2 both give k = 3.
    int k = p;
    while (k < n - 1 && t >= knots[k + 1]) ++k;
    struct H {
        double x, y, z, w;
    };
    std::vector<H> d(p + 1);
    for (int j = 0; j <= p; ++j) {
        const OdGePoint3d &c = controlPoints[j + k - p];
        double w = weights.empty() ? 1.0 : weights[j + k - p];
        d[j] = {c.x * w, c.y * w, c.z * w, w};
    }
    // j runs downward so that d[j - 1] still holds the previous round's value when d[j] is
    // overwritten.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            double den = knots[j + 1 + k - r] - knots[j + k - p];
            // Coinciding knots make den zero; the guard avoids the division and takes d[j - 1]
            // whole.
            double a = den > 0 ? (t - knots[j + k - p]) / den : 0.0;
            d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                    (1 - a) * d[j - 1].z + a * d[j].z, (1 - a) * d[j - 1].w + a * d[j].w};
        }
    double w = d[p].w != 0 ? d[p].w : 1.0;
    return {d[p].x / w, d[p].y / w, d[p].z / w};
}

// ---- Hatch edges ------------------------------------------------------------------------------

namespace {
// The parameter of the point at angle a on an ellipse of minor-to-major ratio r: the
// ellipse's points are (cos t, r sin t) in its axes, so t = atan2(sin a / r, cos a).
// Hatch edges store angles; an angle of a whole turn keeps its turn.
double ellipseParam(double angle, double ratio) {
    // A non-positive ratio would break the division below, and for a circle angle and parameter
    // coincide.
    if (!(ratio > 0) || ratio == 1) return angle;
    const double turns = std::floor(angle / kOd2Pi);
    double t = std::atan2(std::sin(angle) / ratio, std::cos(angle));
    // atan2 can return negative values; shifting them up a turn matches the floor used for turns.
    // At ratio 0.5, 45 degrees becomes about 63.4, and -90 degrees stays -90.
    if (t < 0) t += kOd2Pi;
    return t + turns * kOd2Pi;
}
}  // namespace

double OdGeCurve2d::startParam() const {
    switch (kind) {
    case OdGeEdgeKind::kLineSeg2d: return 0;
    case OdGeEdgeKind::kCircArc2d: return startAng;
    case OdGeEdgeKind::kEllipArc2d: return ellipseParam(startAng, ratio);
    case OdGeEdgeKind::kNurbCurve2d: return knots.empty() ? 0 : knots[degree];
    }
    return 0;
}

double OdGeCurve2d::endParam() const {
    switch (kind) {
    case OdGeEdgeKind::kLineSeg2d: return 1;
    case OdGeEdgeKind::kCircArc2d:
    case OdGeEdgeKind::kEllipArc2d: {
        // The parameter runs up from start to end. A clockwise edge stores complementary
        // angles (360 - angle), so its point at parameter t lies at angle -t.
        const bool ellipse = kind == OdGeEdgeKind::kEllipArc2d;
        // Both ends are converted before unwrapping, so they are compared in the same measure. The
        // end is then raised above the start: 350 to 10 degrees becomes 350 to 370, and equal ends
        // become a full turn.
        double s = ellipse ? ellipseParam(startAng, ratio) : startAng;
        double e = ellipse ? ellipseParam(endAng, ratio) : endAng;
        while (e <= s) e += kOd2Pi;
        // Pins a sweep of a turn or more to exactly one turn, which isClosed depends on.
        if (std::fabs(endAng - startAng) >= kOd2Pi - 1e-10) e = s + kOd2Pi;
        return e;
    }
    case OdGeEdgeKind::kNurbCurve2d: return knots.empty() ? 1 : knots[knots.size() - 1 - degree];
    }
    return 1;
}

// True only when the control-point definition is missing or invalid; a valid one takes precedence
// over the fit points.
bool OdGeCurve2d::drawnThroughFitPoints() const {
    if (kind != OdGeEdgeKind::kNurbCurve2d || fitPoints.size() < 2) return false;
    OdGeNurbCurve3d c;
    c.degree = degree;
    c.knots = knots;
    c.weights = weights;
    for (const auto &p : controlPoints) c.controlPoints.push_back({p.x, p.y, 0});
    return controlPoints.empty() || !c.isValid();
}

// Lines and NURBS edges report false even if their ends meet.
bool OdGeCurve2d::isClosed() const {
    if (kind != OdGeEdgeKind::kCircArc2d && kind != OdGeEdgeKind::kEllipArc2d) return false;
    return std::fabs(endParam() - startParam() - kOd2Pi) < 1e-10;
}

// Lines and arcs extrapolate outside their range, while NURBS edges clamp t. For ellipses t is the
// ellipse parameter, not the angle.
OdGePoint2d OdGeCurve2d::evalPoint(double t) const {
    switch (kind) {
    case OdGeEdgeKind::kLineSeg2d: return {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t};
    case OdGeEdgeKind::kCircArc2d: {
        double a = ccw ? t : -t;
        return {center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
    }
    case OdGeEdgeKind::kEllipArc2d: {
        double a = ccw ? t : -t;
        // The major axis turned 90 degrees counterclockwise and scaled: major (4,0) with ratio 0.5
        // gives (0,2).
        OdGeVector2d minor{-majorAxis.y * ratio, majorAxis.x * ratio};
        return {center.x + majorAxis.x * std::cos(a) + minor.x * std::sin(a),
                center.y + majorAxis.y * std::cos(a) + minor.y * std::sin(a)};
    }
    case OdGeEdgeKind::kNurbCurve2d: {
        OdGeNurbCurve3d c;
        c.degree = degree;
        c.knots = knots;
        c.weights = weights;
        for (const auto &p : controlPoints) c.controlPoints.push_back({p.x, p.y, 0});
        // Fit points are not consulted here, so an edge for which drawnThroughFitPoints is true
        // yields a constant point.
        if (!c.isValid()) return controlPoints.empty() ? OdGePoint2d{} : controlPoints.front();
        OdGePoint3d p = c.evalPoint(t);
        return {p.x, p.y};
    }
    }
    return {};
}
