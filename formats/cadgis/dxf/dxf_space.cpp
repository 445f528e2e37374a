// DXF coordinate spaces (OCS, UCS, unit) and the lines built from polyline vertices.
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
// Largest distance of a chord from the arc it replaces, in drawing units.
constexpr double kChordTolerance = 0.01;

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

}  // namespace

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
                boLiElmMakeStraightParts(line, e, iGrArcSplitCount(kChordTolerance, radius, sweep));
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
