#include "base/geom/host/densify.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/geom/geom.h"

namespace {

// How far the control points lean towards the neighbouring segments.
constexpr double kSmoothness = 0.5;
// Order of the B-spline (degree 2).
constexpr int kOrder = 3;
constexpr int kMinSamples = 4;
constexpr int kMaxSamples = 100;

// Knot i of the clamped uniform knot vector over m control points:
// 0, 0, 0, 1, 2, ..., m-3, m-2, m-2, m-2.
double knot(int i, int m) {
    if (i < kOrder) return 0.0;
    if (i <= m - 1) return static_cast<double>(i - 2);
    return static_cast<double>(m - 2);
}

// Cox-de Boor: basis function i of order k at t; a term whose denominator is 0 is
// dropped.
double basis(int i, int k, double t, int m) {
    if (k == 1) return knot(i, m) <= t && t < knot(i + 1, m) ? 1.0 : 0.0;
    double v = 0.0;
    const double d1 = knot(i + k - 1, m) - knot(i, m);
    if (d1 != 0.0) v += (t - knot(i, m)) / d1 * basis(i, k - 1, t, m);
    const double d2 = knot(i + k, m) - knot(i + 1, m);
    if (d2 != 0.0) v += (knot(i + k, m) - t) / d2 * basis(i + 1, k - 1, t, m);
    return v;
}

// The spline point at t in [0, m-2). Only the kOrder basis functions whose support holds
// t can be non-zero, so only they are summed.
Point3d splinePoint(const Point3d* ctrl, int m, double t) {
    // Span j holds t: knot(j) <= t < knot(j+1), j in 2 .. m-1.
    const int j = std::clamp(static_cast<int>(std::floor(t)) + 2, kOrder - 1, m - 1);
    Point3d p{0.0, 0.0, 0.0};
    for (int i = std::max(0, j - 2); i <= j && i < m; ++i) {
        const double b = basis(i, kOrder, t, m);
        p.x += b * ctrl[i].x;
        p.y += b * ctrl[i].y;
        p.z += b * ctrl[i].z;
    }
    return p;
}

Point3d midXY(const Point3d& a, const Point3d& b) {
    return Point3d{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0};
}

double distXY(const Point3d& a, const Point3d& b) { return dGeoDistXY(a.x, a.y, b.x, b.y); }

// d1 / (d1 + d2), or 0 when both segments have no length (their midpoints then
// coincide and any ratio gives the same point).
double share(double d1, double d2) {
    const double sum = d1 + d2;
    return sum > 0.0 ? d1 / sum : 0.0;
}

// The point moved dist in direction dir, or the point itself for a direction that is
// not a number.
Point3d phantom(const Point3d& from, double dist, double dir) {
    Point3d p = from;
    if (std::isfinite(dir)) vGeoPointPolarMove(&p, dist, dir);
    return p;
}

LiElm* appendSamples(LiLine* line, const std::vector<Point3d>& samples) {
    if (samples.size() < 2) return nullptr;
    LiElm* first = nullptr;
    for (size_t i = 1; i < samples.size(); ++i) {
        LiElm* e = LiLineAddP(line, nullptr, &samples[i]);
        if (i == 1) first = e;
    }
    return first;
}

}  // namespace

std::vector<Point3d> lineSmoothControlPolygon(const Point3d* pts, int n) {
    std::vector<Point3d> out;
    if (pts == nullptr || n < 4) return out;
    out.reserve(2 * static_cast<size_t>(n) - 4);
    out.push_back(pts[1]);
    for (int k = 0; k + 3 < n; ++k) {
        const Point3d& p0 = pts[k];
        const Point3d& p1 = pts[k + 1];
        const Point3d& p2 = pts[k + 2];
        const Point3d& p3 = pts[k + 3];
        const double d1 = distXY(p0, p1);
        const double d2 = distXY(p1, p2);
        const double d3 = distXY(p2, p3);
        const Point3d m01 = midXY(p0, p1);
        const Point3d m12 = midXY(p1, p2);
        const Point3d m23 = midXY(p2, p3);
        const double f1 = share(d1, d2);
        const double f2 = share(d2, d3);
        const double b1x = m01.x + f1 * (m12.x - m01.x);
        const double b1y = m01.y + f1 * (m12.y - m01.y);
        const double b2x = m12.x + f2 * (m23.x - m12.x);
        const double b2y = m12.y + f2 * (m23.y - m12.y);
        out.push_back(Point3d{p1.x + kSmoothness * (m12.x - b1x),
                              p1.y + kSmoothness * (m12.y - b1y), p1.z});
        out.push_back(Point3d{p2.x + kSmoothness * (m12.x - b2x),
                              p2.y + kSmoothness * (m12.y - b2y), p2.z});
    }
    out.push_back(pts[n - 2]);
    return out;
}

int iLineSplineSampleCount(const Point3d* ctrl, int m, double step) {
    if (ctrl == nullptr || m < 1) return kMinSamples;
    const double q = 0.25 * dGeoDist3d(ctrl[0], ctrl[m - 1]) / step;
    // A step of 0 or less (or no number) is the limit of ever smaller steps: the
    // densest sampling. The bound is applied before the conversion to int.
    int n = kMaxSamples;
    if (step > 0.0 && q < kMaxSamples) n = std::max(m, static_cast<int>(q));
    return std::clamp(n, kMinSamples, kMaxSamples);
}

std::vector<Point3d> lineSplineSamples(const Point3d* ctrl, int m, double step) {
    std::vector<Point3d> out;
    if (ctrl == nullptr || m < kOrder) return out;
    const int n = iLineSplineSampleCount(ctrl, m, step);
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i + 1 < n; ++i) {
        const double t = static_cast<double>(i) * (m - 2) / (n - 1);
        out.push_back(splinePoint(ctrl, m, t));
    }
    // The end is the last control point itself, not a value computed near it.
    out.push_back(ctrl[m - 1]);
    return out;
}

LiElm* pLineSplineDensify(LiLine* line, const Point3d* ctrl, int m, double step) {
    try {
        return appendSamples(line, lineSplineSamples(ctrl, m, step));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

LiElm* pLineSmooth(LiLine* line, const Point3d* pts, int n, double step) {
    try {
        const std::vector<Point3d> ctrl = lineSmoothControlPolygon(pts, n);
        if (ctrl.empty()) return nullptr;
        return pLineSplineDensify(line, ctrl.data(), static_cast<int>(ctrl.size()), step);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

LiElm* pLineSmoothDirs(LiLine* line, double startDir, double endDir, const Point3d* pts,
                       int n, double step) {
    if (pts == nullptr || n < 2) return nullptr;
    try {
        std::vector<Point3d> work(static_cast<size_t>(n) + 2);
        // Behind the start along the start direction, beyond the end along the end
        // direction, each one segment length away; z as the point moved from.
        work[0] = phantom(pts[0], distXY(pts[0], pts[1]), startDir + kGeoPi);
        std::copy(pts, pts + n, work.begin() + 1);
        work[n + 1] = phantom(pts[n - 1], distXY(pts[n - 2], pts[n - 1]), endDir);
        return pLineSmooth(line, work.data(), n + 2, step);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
