// Splines kept as fit data: the cubic through the fit points that the drawing program
// makes of them, for the loaders of every format that stores splines so.
#include <cmath>

#include "platform/cadkit/odge.h"

void odgeSplineFromFit(OdGeNurbCurve3d &c, const std::vector<OdGePoint3d> &q, const OdGeVector3d &d0,
                      const OdGeVector3d &d1, int knotParameter) {
    if (q.size() < 2) return;
    const size_t n = q.size() - 1;  // the last point's index
    std::vector<double> u(n + 1, 0.0);
    for (size_t k = 1; k <= n; ++k) {
        const double chord = q[k].distanceTo(q[k - 1]);
        u[k] = u[k - 1] + (knotParameter == 0 ? chord : knotParameter == 1 ? std::sqrt(chord) : 1.0);
    }
    if (!(u[n] > 0)) return;
    for (double &x : u) x /= u[n];
    c.degree = 3;
    c.knots.assign(4, 0.0);
    for (size_t k = 1; k < n; ++k) c.knots.push_back(u[k]);
    c.knots.insert(c.knots.end(), 4, 1.0);
    const std::vector<double> &U = c.knots;
    // P0 = Q0, P1 and P(n+1) from the derivatives, P(n+2) = Qn; the others from the
    // interior points, each a combination of three neighbouring control points.
    std::vector<OdGePoint3d> p(n + 3);
    p[0] = q[0];
    p[1] = q[0] + d0 * (U[4] / 3.0);
    p[n + 1] = q[n] - d1 * ((1.0 - U[U.size() - 5]) / 3.0);
    p[n + 2] = q[n];
    if (n >= 2) {
        // Rows k = 1 .. n-1: N(k) P(k) + N(k+1) P(k+1) + N(k+2) P(k+2) = Q(k), solved for
        // P(2) .. P(n) as a tridiagonal system.
        const size_t m = n - 1;
        std::vector<double> a(m), b(m), cc(m);
        std::vector<OdGeVector3d> rhs(m);
        for (size_t k = 1; k <= n - 1; ++k) {
            // The basis functions of span k + 3 at u[k] (Cox-de Boor, degree 3).
            const size_t span = k + 3;
            double N[4] = {1, 0, 0, 0}, left[4], right[4];
            for (int j = 1; j <= 3; ++j) {
                left[j] = u[k] - U[span + 1 - j];
                right[j] = U[span + j] - u[k];
                double saved = 0;
                for (int r = 0; r < j; ++r) {
                    const double den = right[r + 1] + left[j - r];
                    const double t = den != 0 ? N[r] / den : 0;
                    N[r] = saved + right[r + 1] * t;
                    saved = left[j - r] * t;
                }
                N[j] = saved;
            }
            // N[0..3] belong to P(span-3) .. P(span) = P(k) .. P(k+3); P(k+3) has 0 at a knot.
            const size_t row = k - 1;
            a[row] = N[0];
            b[row] = N[1];
            cc[row] = N[2];
            rhs[row] = q[k].asVector();
            if (k == 1) rhs[row] = rhs[row] - p[1].asVector() * a[row], a[row] = 0;
            if (k == n - 1) rhs[row] = rhs[row] - p[n + 1].asVector() * cc[row], cc[row] = 0;
        }
        for (size_t i = 1; i < m; ++i) {
            if (b[i - 1] == 0) return;
            const double f = a[i] / b[i - 1];
            b[i] -= f * cc[i - 1];
            rhs[i] = rhs[i] - rhs[i - 1] * f;
        }
        std::vector<OdGeVector3d> x(m);
        for (size_t i = m; i-- > 0;) {
            if (b[i] == 0) return;
            x[i] = (rhs[i] - (i + 1 < m ? x[i + 1] * cc[i] : OdGeVector3d{})) * (1.0 / b[i]);
        }
        for (size_t i = 0; i < m; ++i) p[i + 2] = OdGePoint3d{x[i].x, x[i].y, x[i].z};
    }
    c.controlPoints = std::move(p);
}

namespace {

// The direction of a spline's end at q[0] (or q[n] when reversed), for fit data that
// gives none: that of the five-point estimate, in which the two points before the end
// are taken as the reflection of the next ones, so that only the chords q1 - q0 and
// q2 - q1 count: 3 (q1 - q0) - (q2 - q1). Two points, or a sum of 0, give the chord.
OdGeVector3d estimatedTangent(const std::vector<OdGePoint3d> &q, bool atEnd) {
    const size_t n = q.size() - 1;
    auto at = [&](size_t k) { return atEnd ? q[n - k] : q[k]; };
    const OdGeVector3d first = at(1) - at(0);
    OdGeVector3d v = first;
    if (n >= 2) v = first * 3.0 - (at(2) - at(1));
    if (!(v.length() > 0)) v = first;
    return atEnd ? -v : v;
}

}  // namespace

void odgeSplineFromFitData(OdGeNurbCurve3d &c, const std::vector<OdGePoint3d> &q, const OdGeVector3d &startTangent,
                          const OdGeVector3d &endTangent, int knotParameter) {
    if (q.size() < 2) return;
    double length = 0;
    for (size_t i = 1; i < q.size(); ++i) length += q[i].distanceTo(q[i - 1]);
    auto derivative = [&](OdGeVector3d t, bool atEnd) {
        const double l = t.length();
        if (!(l > 0) || !std::isfinite(l)) t = estimatedTangent(q, atEnd);
        else if (std::fabs(l - 1) > 1e-6) return t;  // the derivative itself
        const double tl = t.length();
        return tl > 0 ? t * (length / tl) : t;
    };
    odgeSplineFromFit(c, q, derivative(startTangent, false), derivative(endTangent, true), knotParameter);
}
