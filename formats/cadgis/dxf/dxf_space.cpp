// DXF coordinate spaces (OCS, UCS, unit) and the lines built from polyline vertices.
#include <algorithm>
#include <cmath>

#include "base/geom/geom.h"
#include "base/num.h"
#include "formats/cadgis/dxf/dxf_read.h"
#include "platform/hv2gr/hv2gr.h"

namespace {

// Below this a plan component of a plane's normal counts as 0 (the tolerance with which
// an extrusion counts as the world's z axis).
constexpr double kFlatTolerance = 0.00001;
// Bulges of smaller magnitude are straight segments.
constexpr double kBulgeMin = 1e-7;
constexpr double kChordTolerance = kDxfChordTolerance;
// Halvings of a NURBS span while its chords stray too far: 2^12 chords at most.
constexpr int kNurbsDepth = 12;

// p through the linear part of m (no translation).
Point3d linear(const Matrix4 &m, const Point3d &p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]};
}

Point3d combine(const Point3d &ax, const Point3d &ay, const Point3d &az, const Point3d &p) {
    return {p.x * ax.x + p.y * ay.x + p.z * az.x, p.x * ax.y + p.y * ay.y + p.z * az.y,
            p.x * ax.z + p.y * ay.z + p.z * az.z};
}

// The direction of a vector in the entity's plane, in the world.
Point3d toWorld(const DxfFrame &frame, const Point3d &v) {
    return frame.ocs ? combine(frame.ax, frame.ay, frame.az, v) : v;
}

// v scaled to length 1 (scaled by its largest component first, so that no square
// overflows); false, v unchanged, when it is zero or not finite.
bool unitVector(Point3d *v) {
    const double big = std::fmax(std::fabs(v->x), std::fmax(std::fabs(v->y), std::fabs(v->z)));
    if (!std::isfinite(big) || big == 0) return false;
    Point3d u{v->x / big, v->y / big, v->z / big};
    if (!boGeoNormalize3d(&u)) return false;
    *v = u;
    return true;
}

// The point at t of a NURBS curve by de Boor's scheme in homogeneous coordinates; span
// is the knot interval [knots[span], knots[span + 1]) that holds t.
Point3d nurbsPoint(int p, const std::vector<double> &u, const std::vector<Point3d> &c, const std::vector<double> &w,
                   size_t span, double t) {
    double d[32][4];
    for (int j = 0; j <= p; ++j) {
        const size_t i = span - static_cast<size_t>(p) + static_cast<size_t>(j);
        const double wi = w.empty() ? 1.0 : w[i];
        d[j][0] = c[i].x * wi, d[j][1] = c[i].y * wi, d[j][2] = c[i].z * wi, d[j][3] = wi;
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const size_t i = span - static_cast<size_t>(p) + static_cast<size_t>(j);
            const double den = u[i + static_cast<size_t>(p) + 1 - static_cast<size_t>(r)] - u[i];
            const double a = den > 0 ? (t - u[i]) / den : 0;
            for (int k = 0; k < 4; ++k) d[j][k] = (1 - a) * d[j - 1][k] + a * d[j][k];
        }
    }
    const double h = d[p][3] != 0 ? d[p][3] : 1;
    return {d[p][0] / h, d[p][1] / h, d[p][2] / h};
}

double chordDistance(const Point3d &p, const Point3d &a, const Point3d &b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = dx * dx + dy * dy;
    double t = l > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l : 0;
    t = std::fmin(1, std::fmax(0, t));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

}  // namespace

std::vector<Point3d> dxfEllipsePoints(const Point3d &centre, const Point3d &major, double ratio, double start,
                                      double end, bool ccw) {
    // The parameter of the point at angle a: the ellipse's points are (cos t, r sin t)
    // in its axes, so t = atan2(sin a / r, cos a).
    const auto param = [ratio](double a) {
        if (!(ratio > 0) || ratio == 1) return a;
        return std::atan2(std::sin(a) / ratio, std::cos(a));
    };
    const double full = end - start >= kGeoTwoPi - 1e-9;
    const double t0 = param(start);
    double sweep = full ? kGeoTwoPi : param(end) - t0;
    while (!full && sweep <= 0) sweep += kGeoTwoPi;
    const Point3d minor{-major.y * ratio, major.x * ratio, 0};
    const double radius = std::hypot(major.x, major.y);
    const int n = std::max(2, iGrArcSplitCount(kChordTolerance, radius, sweep));
    std::vector<Point3d> out;
    out.reserve(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        double t = t0 + sweep * k / n;
        if (!ccw) t = -t;
        out.push_back({centre.x + major.x * std::cos(t) + minor.x * std::sin(t),
                       centre.y + major.y * std::cos(t) + minor.y * std::sin(t), centre.z});
    }
    return out;
}

std::vector<Point3d> dxfNurbsPoints(int degree, const std::vector<double> &knots, const std::vector<Point3d> &control,
                                    const std::vector<double> &weights) {
    std::vector<Point3d> out;
    const size_t n = control.size();
    if (degree < 1 || degree > 30 || n < static_cast<size_t>(degree) + 1 || knots.size() != n + degree + 1 ||
        (!weights.empty() && weights.size() != n))
        return out;
    for (size_t i = 1; i < knots.size(); ++i)
        if (!(knots[i] >= knots[i - 1]) || !std::isfinite(knots[i])) return out;
    const size_t p = static_cast<size_t>(degree);
    // Each non-empty span from the first to the last parameter, halved while the point
    // halfway strays from the chord.
    for (size_t span = p; span < n; ++span) {
        const double a = knots[span], b = knots[span + 1];
        if (!(b > a)) continue;
        if (out.empty()) out.push_back(nurbsPoint(degree, knots, control, weights, span, a));
        // Depth-first over [a, b], the left half first.
        struct Piece {
            double t0, t1;
            Point3d p0, p1;
            int depth;
        };
        std::vector<Piece> todo;
        const Point3d pb = nurbsPoint(degree, knots, control, weights, span, b);
        todo.push_back({a, b, out.back(), pb, 0});
        while (!todo.empty()) {
            Piece piece = todo.back();
            todo.pop_back();
            const double tm = (piece.t0 + piece.t1) / 2;
            const Point3d pm = nurbsPoint(degree, knots, control, weights, span, tm);
            // Quarter points too: a symmetric bulge can pass the middle on the chord.
            const Point3d q1 = nurbsPoint(degree, knots, control, weights, span, (piece.t0 + tm) / 2);
            const Point3d q3 = nurbsPoint(degree, knots, control, weights, span, (tm + piece.t1) / 2);
            const double err = std::fmax(chordDistance(pm, piece.p0, piece.p1),
                                         std::fmax(chordDistance(q1, piece.p0, piece.p1), chordDistance(q3, piece.p0, piece.p1)));
            if (err > kChordTolerance && piece.depth < kNurbsDepth) {
                todo.push_back({tm, piece.t1, pm, piece.p1, piece.depth + 1});
                todo.push_back({piece.t0, tm, piece.p0, pm, piece.depth + 1});
            } else {
                out.push_back(piece.p1);
            }
        }
    }
    return out;
}

void vDxfSpaceInit(DxfSpace *space, int unit) {
    vGeoMatIdentity(&space->ucs);
    space->ucsOn = false;
    space->scale = unit == 1 ? 0.001 : 1.0;
}

bool boDxfUcsMatrix(const Point3d &origin, const Point3d &xAxis, const Point3d &yAxis,
                    Matrix4 *ucs) {
    Point3d x = xAxis;
    Point3d y = yAxis;
    if (!unitVector(&x) || !unitVector(&y)) return false;
    // Y made orthogonal to X; what is left of it must not vanish (parallel axes).
    const double along = dGeoDot3d(y, x);
    y = {y.x - along * x.x, y.y - along * x.y, y.z - along * x.z};
    if (std::sqrt(dGeoDot3d(y, y)) < 1e-9 || !unitVector(&y)) return false;
    Point3d z{};
    vGeoCross3d(&z, x, y);
    vGeoMatIdentity(ucs);
    const Point3d axes[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        ucs->m[0][j] = axes[j].x;
        ucs->m[1][j] = axes[j].y;
        ucs->m[2][j] = axes[j].z;
        ucs->m[3][j] = -dGeoDot3d(origin, axes[j]);
    }
    return true;
}

DxfFrame dxfFrame(const DxfSpace &space, const Point3d &extrusion, bool useOcs) {
    DxfFrame frame{};
    frame.ax = {1, 0, 0};
    frame.ay = {0, 1, 0};
    frame.az = {0, 0, 1};
    Point3d n = extrusion;
    if (!unitVector(&n)) n = {0, 0, 1};  // a zero extrusion is the default one
    frame.ocs = useOcs && !(boNumEqual(n.x, 0) && boNumEqual(n.y, 0) && boNumEqual(n.z, 1));
    if (frame.ocs) {
        // The arbitrary-axis rule of the DXF reference.
        constexpr double kLimit = 1.0 / 64.0;
        const Point3d w = std::fabs(n.x) < kLimit && std::fabs(n.y) < kLimit ? Point3d{0, 1, 0}
                                                                             : Point3d{0, 0, 1};
        vGeoCross3d(&frame.ax, w, n);
        boGeoNormalize3d(&frame.ax);
        vGeoCross3d(&frame.ay, n, frame.ax);
        boGeoNormalize3d(&frame.ay);
        frame.az = n;
    }
    const Point3d normal = linear(space.ucs, frame.az);
    frame.tilted = std::fabs(normal.x) >= kFlatTolerance || std::fabs(normal.y) >= kFlatTolerance;
    frame.mirrored = !frame.tilted && normal.z < 0;
    return frame;
}

Point3d dxfMapPoint(const DxfSpace &space, const DxfFrame &frame, const Point3d &p) {
    Point3d q = frame.ocs ? combine(frame.ax, frame.ay, frame.az, p) : p;
    vGeoMatTransform(space.ucs, q, &q);
    return {q.x * space.scale, q.y * space.scale, q.z * space.scale};
}

double dxfMapRadius(const DxfSpace &space, const DxfFrame &frame, double radius) {
    return (frame.mirrored ? -radius : radius) * space.scale;
}

double dxfMapAngle(const DxfSpace &space, const DxfFrame &frame, double angle) {
    if (!frame.ocs && !space.ucsOn) return angle;  // the file's value as it is
    return dxfMapDirection(space, toWorld(frame, {std::cos(angle), std::sin(angle), 0}));
}

double dxfMapDirection(const DxfSpace &space, const Point3d &direction) {
    const Point3d d = linear(space.ucs, direction);
    return std::atan2(d.y, d.x);
}

void vDxfMapLine(const DxfSpace &space, const DxfFrame &frame, LiLine *line) {
    if (frame.tilted) {
        for (LiElm *e = LiElmGetFirst(line); e;) {
            LiElm *next = LiElmGetNext(line, e);
            const int type = LiElmGetType(e);
            double start = 0, radius = 0, sweep = 0;
            Point2d centre{};
            if ((type == kLiElmArc2p || type == kLiElmArc3pStart) &&
                boLiElmGetStartDelta(line, e, &start, &radius, &centre, &sweep)) {
                // The chords lie in the entity's plane: their points keep the plane's z
                // (the elevation), whatever the host makes of heights it does not
                // take for heights.
                if (type == kLiElmArc3pStart) next = LiElmGetNext(line, next);
                Point3d a{}, b{};
                vLiElmGetP(line, e, &a);
                if (next) vLiElmGetP(line, next, &b);
                else b = a;
                const int n = iGrArcSplitCount(kChordTolerance, radius, sweep);
                if (boLiElmMakeStraightParts(line, e, n)) {
                    int k = 1;
                    for (LiElm *c = LiElmGetNext(line, e); c && c != next; c = LiElmGetNext(line, c), ++k) {
                        Point3d p{};
                        vLiElmGetP(line, c, &p);
                        p.z = a.z + (b.z - a.z) * k / n;
                        vLiElmSetP(line, c, &p);
                    }
                }
            }
            e = next;
        }
    }
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        p = dxfMapPoint(space, frame, p);
        vLiElmSetP(line, e, &p);
        double radius = 0;
        int large = 0;
        if (LiElmGetType(e) == kLiElmArc2p && boLiElmGet2pArc(line, e, &radius, &large)) {
            boLiElmSet2pArc(line, e, dxfMapRadius(space, frame, radius), large);
        }
    }
}

void vDxfFlipLine(LiLine *line) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        p = {p.y, p.x, p.z};
        vLiElmSetP(line, e, &p);
        const int type = LiElmGetType(e);
        double radius = 0;
        int large = 0;
        if (type == kLiElmArc2p && boLiElmGet2pArc(line, e, &radius, &large)) {
            boLiElmSet2pArc(line, e, -radius, large);
        } else if (type == kLiElmArc3pStart) {
            Point3d middle{};
            if (boLiElmGet3pArcP2(line, e, &middle)) {
                middle = {middle.y, middle.x, middle.z};
                boLiElmSet3pArcP2(line, e, &middle);
                e = LiElmGetNext(line, e);  // the middle element is done
            }
        }
    }
}

void vDxfBuildBulgeLine(LiLine *line, const DxfVertexArray &array, bool closeStraight,
                        bool firstInvisible) {
    const auto arcTo = [line](LiElm *from, const DxfVertex &a, const DxfVertex &b) {
        if (!from || std::fabs(a.bulge) <= kBulgeMin) return;
        // The chord d and the bulge b = tan(sweep / 4) give the radius
        // d / (2 sin(sweep / 2)); a positive bulge turns counter-clockwise, which the
        // host's arcs write as a negative radius.
        const double d = dGeoDistXY(a.x, a.y, b.x, b.y);
        const double r = d / (2 * std::sin(2 * std::atan(a.bulge)));
        if (std::isfinite(r) && r != 0) boLiElmSet2pArc(line, from, -r, std::fabs(a.bulge) > 1);
    };
    const std::vector<DxfVertex> &v = array.vertices;
    LiElm *previous = nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
        const Point3d p{v[i].x, v[i].y, v[i].z};
        LiElm *e = i == 0 && firstInvisible ? LiLineAddPInvisible(line, nullptr, &p)
                                            : LiLineAddP(line, nullptr, &p);
        if (i > 0) arcTo(previous, v[i - 1], v[i]);
        previous = e;
    }
    if (!array.closed || v.empty()) return;
    const Point3d first{v[0].x, v[0].y, v[0].z};
    if (std::fabs(v.back().bulge) > kBulgeMin) {
        LiLineAddP(line, nullptr, &first);
        arcTo(previous, v.back(), v[0]);
    } else if (closeStraight) {
        LiLineAddP(line, nullptr, &first);
    }
}
