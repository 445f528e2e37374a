// The geometry simplifier: curves to chords, shells and meshes to triangles or outlines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cadkit/odgi.h"

namespace {
// The fewest chords for a full turn, scaled down for shorter sweeps, so a coarse deviation cannot
// flatten a circle to a line.
constexpr int kMinPerTurn = 4;
constexpr int kMaxPerCurve = 10000;
}  // namespace

const OdRxClass *OdGiDrawable::desc() {
    static const OdRxClass cls("AcGiDrawable", OdRxObject::desc(), nullptr);
    return &cls;
}

// Without a deviation source the result is 0, which callers take as no tolerance given:
// segmentCount then goes to its maximum for a positive radius, while addNurbs stays at four pieces
// per knot span.
double OdGiGeometrySimplifier::deviationAt(const OdGePoint3d &at) const {
    return deviation_ ? deviation_->deviation(0, at) : 0.0;
}

int OdGiGeometrySimplifier::segmentCount(double radius, double sweep, const OdGePoint3d &at) const {
    sweep = std::fabs(sweep);
    // Written as a negated comparison so that NaN is caught too. The result is at least 1 on every
    // path, which the divisions by n in emitArc and addEllipArc need.
    if (!(sweep > 0) || !std::isfinite(sweep) || !std::isfinite(radius)) return 1;
    // The small subtraction stops rounding noise from adding a chord: a quarter turn gives 4 / 4 =
    // 1, not 2.
    double minimum = std::ceil(kMinPerTurn * sweep / kOd2Pi - 1e-9);
    double dev = deviationAt(at);
    double n = minimum;
    // With radius 100 and deviation 1, the angle is 2 acos(0.99), about 0.283, and a full turn of
    // 6.283 needs 22.2, so 23 chords. A radius within the deviation keeps the minimum.
    if (dev > 0 && radius > dev) {
        // A chord over angle a has sagitta r (1 - cos(a / 2)).
        double a = 2.0 * std::acos(1.0 - dev / radius);
        // A deviation below the double's resolution at this radius gives angle 0.
        n = a > 0 ? std::max(n, std::ceil(sweep / a - 1e-9)) : kMaxPerCurve;
    } else if (radius > 0 && !(dev > 0)) {
        n = kMaxPerCurve;
    }
    // Clamped while still a double, so the conversion to int cannot overflow. The lower bound
    // matters for tiny sweeps, where the ceil above can give 0.
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxPerCurve)));
}

void OdGiGeometrySimplifier::emitArc(const OdGePoint3d &c, const OdGeVector3d &u, const OdGeVector3d &v, double r,
                                     double start, double sweep, OdGiArcType arcType) {
    int n = segmentCount(r, sweep, c);
    std::vector<OdGePoint3d> pts;
    // n chords have n + 1 points, and a sector adds its centre.
    pts.reserve(static_cast<size_t>(n) + 2);
    for (int i = 0; i <= n; ++i) {
        // Each angle is computed from i rather than summed up, so rounding errors do not build up
        // and the last point lies at start + sweep.
        double a = start + sweep * i / n;
        pts.push_back(c + u * (r * std::cos(a)) + v * (r * std::sin(a)));
    }
    if (arcType == kOdGiArcSector) {
        pts.insert(pts.begin(), c);
        addPolygon(static_cast<int>(pts.size()), pts.data());
    } else if (arcType == kOdGiArcChord) {
        addPolygon(static_cast<int>(pts.size()), pts.data());
    } else {
        addPolyline(static_cast<int>(pts.size()), pts.data());
    }
}

void OdGiGeometrySimplifier::addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                       const OdGeVector3d *) {
    // A zero normal has no direction to normalise, so the Z axis takes its place. Taking v as n
    // cross u makes positive angles run counter-clockwise about n.
    OdGeVector3d n = normal.length() > 0 ? normal.normal() : OdGeVector3d::kZAxis;
    OdGeVector3d u = odgeOcsXAxis(n), v = n.crossProduct(u).normal();
    emitArc(center, u, v, radius, 0, kOd2Pi, kOdGiArcSimple);
}

void OdGiGeometrySimplifier::addCircle3P(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3,
                                         const OdGeVector3d *extrusion) {
    OdGePoint3d c;
    double r;
    OdGeVector3d n;
    // When no circle is found, c, r and n are not used and the points are joined by two straight
    // segments.
    if (!odgeCircleThrough(p1, p2, p3, c, r, n)) {
        const OdGePoint3d pts[3] = {p1, p2, p3};
        addPolyline(3, pts);
        return;
    }
    addCircle(c, r, n, extrusion);
}

void OdGiGeometrySimplifier::addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                    const OdGeVector3d &startVector, double sweepAngle, OdGiArcType arcType,
                                    const OdGeVector3d *) {
    OdGeVector3d n = normal.length() > 0 ? normal.normal() : OdGeVector3d::kZAxis;
    OdGeVector3d u = startVector.normal();
    // Tested after normalising, so a zero start vector falls back to the axis derived from the
    // normal.
    if (u.length() == 0) u = odgeOcsXAxis(n);
    OdGeVector3d v = n.crossProduct(u).normal();
    // The start angle is 0 because u already points at the arc's start. A negative sweep runs
    // clockwise; segmentCount uses only its size.
    emitArc(center, u, v, radius, 0, sweepAngle, arcType);
}

void OdGiGeometrySimplifier::addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                                      OdGiArcType arcType, const OdGeVector3d *extrusion) {
    OdGePoint3d c;
    double r;
    OdGeVector3d n;
    if (!odgeCircleThrough(start, middle, end, c, r, n)) {
        const OdGePoint3d pts[3] = {start, middle, end};
        addPolyline(3, pts);
        return;
    }
    // The normal of (start, middle, end) makes the arc run counter-clockwise through middle.
    OdGeVector3d u = (start - c).normal(), v = n.crossProduct(u).normal();
    OdGeVector3d e = end - c;
    double sweep = std::atan2(e.dotProduct(v), e.dotProduct(u));
    // atan2 gives an angle from -pi to pi, so an arc of more than half a turn comes out negative.
    // An end at -90 degrees becomes a sweep of 270.
    if (sweep <= 0) sweep += kOd2Pi;
    addArc(c, r, n, u, sweep, arcType, extrusion);
}

void OdGiGeometrySimplifier::addEllipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType) {
    // The longer axis serves as the radius, so the chord count is that of the enclosing circle and
    // errs on the fine side.
    double r = std::max(arc.majorAxis.length(), arc.minorAxis.length());
    double sweep = arc.endAng - arc.startAng;
    int n = segmentCount(r, sweep, arc.center);
    std::vector<OdGePoint3d> pts;
    for (int i = 0; i <= n; ++i) pts.push_back(arc.evalPoint(arc.startAng + sweep * i / n));
    if (arcType == kOdGiArcSector) pts.insert(pts.begin(), arc.center);
    if (arcType == kOdGiArcSimple)
        addPolyline(static_cast<int>(pts.size()), pts.data());
    else
        addPolygon(static_cast<int>(pts.size()), pts.data());
}

void OdGiGeometrySimplifier::addNurbs(const OdGeNurbCurve3d &curve) {
    // An invalid curve is still shown, by its control polygon; with no control points nothing is
    // drawn.
    if (!curve.isValid()) {
        if (!curve.controlPoints.empty())
            addPolyline(static_cast<int>(curve.controlPoints.size()), curve.controlPoints.data());
        return;
    }
    // Each knot span is cut until the chords' midpoints lie within the deviation of the
    // curve (bounded by the per-curve maximum).
    double dev = deviationAt(curve.controlPoints.front());
    std::vector<double> params;
    // Only the spans inside the curve's domain are visited. With degree 3 and 8 knots, i = 3
    // passes (7 < 8) and i = 4 does not, leaving the single span from knots[3] to knots[4].
    for (size_t i = static_cast<size_t>(curve.degree); i + curve.degree + 1 < curve.knots.size() + 0; ++i) {
        double a = curve.knots[i], b = curve.knots[i + 1];
        // Repeated knots make spans of zero length, which would only add duplicate points.
        if (b <= a) continue;
        // All pieces of a span are halved together, from 4 up to at most 1024, until each passes.
        // The error is measured between the curve at the middle parameter and the middle of the
        // chord.
        int pieces = 4;
        for (;;) {
            bool ok = true;
            for (int k = 0; k < pieces && ok; ++k) {
                double t0 = a + (b - a) * k / pieces, t1 = a + (b - a) * (k + 1) / pieces;
                OdGePoint3d p0 = curve.evalPoint(t0), p1 = curve.evalPoint(t1), pm = curve.evalPoint((t0 + t1) / 2);
                OdGePoint3d chordMid{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, (p0.z + p1.z) / 2};
                if (pm.distanceTo(chordMid) > dev) ok = false;
            }
            if (ok || pieces >= 1024 || !(dev > 0)) break;
            pieces *= 2;
        }
        // Only the start of each piece is stored, because its end is the start of the next. The
        // curve's last parameter is added once after the loop.
        for (int k = 0; k < pieces; ++k) params.push_back(a + (b - a) * k / pieces);
    }
    params.push_back(curve.endParam());
    if (params.size() > static_cast<size_t>(kMaxPerCurve) + 1) {
        std::vector<double> thin;
        // Picks evenly spaced entries and keeps both ends. With 20001 parameters, i = 1 takes
        // index 2 and i = 10000 takes index 20000.
        for (int i = 0; i <= kMaxPerCurve; ++i) thin.push_back(params[i * (params.size() - 1) / kMaxPerCurve]);
        params.swap(thin);
    }
    std::vector<OdGePoint3d> pts;
    for (double t : params) pts.push_back(curve.evalPoint(t));
    addPolyline(static_cast<int>(pts.size()), pts.data());
}

void OdGiGeometrySimplifier::addShell(int numVertices, const OdGePoint3d *vertices, int faceListSize,
                                      const int *faceList) {
    // addTriangle resolves its indices through these members, so they point at this shell while it
    // is drawn. The former values are put back at the end, so a shell drawn within another does
    // not lose the outer one's vertices.
    const OdGePoint3d *savedV = vertices_;
    int savedN = vertexCount_;
    vertices_ = vertices;
    vertexCount_ = numVertices;
    bool shaded = context_ && context_->renderMode() == kOdGiFlatShaded;
    // The list holds a count followed by that many indices, and a negative count marks a hole. {4,
    // 0, 1, 2, 3, -3, 4, 5, 6} is a face of four and a hole of three.
    for (int i = 0; i < faceListSize;) {
        int count = faceList[i++];
        int n = std::abs(count);
        // A count that runs past the list ends the drawing. It must break rather than return, so
        // that the saved vertices are restored below.
        if (n > faceListSize - i) break;
        const int *idx = faceList + i;
        i += n;
        bool valid = true;
        // One index out of range drops the whole face. As i has already moved past it, the next
        // face is still read correctly.
        for (int k = 0; k < n; ++k) valid = valid && idx[k] >= 0 && idx[k] < numVertices;
        if (!valid || n < 2) continue;
        if (shaded) {
            if (count < 0) continue;  // holes are not filled
            // Fans out from the first vertex: four indices give the triangles 0, 1, 2 and 0, 2, 3.
            // A face of two gives none.
            for (int k = 1; k + 1 < n; ++k) {
                const int tri[3] = {idx[0], idx[k], idx[k + 1]};
                addTriangle(tri, nullptr);
            }
        } else {
            std::vector<OdGePoint3d> pts;
            for (int k = 0; k < n; ++k) pts.push_back(vertices[idx[k]]);
            // The first vertex is repeated to close the outline. Holes are outlined here as well,
            // since their sign is only looked at when shading.
            pts.push_back(vertices[idx[0]]);
            addPolyline(static_cast<int>(pts.size()), pts.data());
        }
    }
    vertices_ = savedV;
    vertexCount_ = savedN;
}

void OdGiGeometrySimplifier::addMesh(int rows, int columns, const OdGePoint3d *vertices) {
    if (rows < 1 || columns < 1) return;
    const OdGePoint3d *savedV = vertices_;
    int savedN = vertexCount_;
    vertices_ = vertices;
    vertexCount_ = rows * columns;
    bool shaded = context_ && context_->renderMode() == kOdGiFlatShaded;
    if (shaded) {
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                // Vertices are stored row by row. With 4 columns, r = 1 and c = 2 give a = 6, b =
                // 7, d = 10 and e = 11; the triangles 6, 7, 11 and 6, 11, 10 share a diagonal and
                // turn the same way.
                int a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
                const int t1[3] = {a, b, e}, t2[3] = {a, e, d};
                addTriangle(t1, nullptr);
                addTriangle(t2, nullptr);
            }
    } else {
        // A closed mesh repeats its first row (or column) last: that line is drawn once.
        auto at = [&](int r, int c) { return vertices[static_cast<size_t>(r) * columns + c]; };
        // Meshes with only two rows or columns are never taken as closed in that direction. The
        // comparison below is exact, and the flags count as 0 or 1 in the loop limits: a closed
        // mesh of 5 rows draws 4 row lines.
        bool rowRepeats = rows > 2, colRepeats = columns > 2;
        for (int c = 0; c < columns && rowRepeats; ++c) rowRepeats = at(0, c) == at(rows - 1, c);
        for (int r = 0; r < rows && colRepeats; ++r) colRepeats = at(r, 0) == at(r, columns - 1);
        for (int r = 0; r < rows - rowRepeats; ++r) addPolyline(columns, vertices + static_cast<size_t>(r) * columns);
        std::vector<OdGePoint3d> col(static_cast<size_t>(rows));
        for (int c = 0; c < columns - colRepeats; ++c) {
            // A row lies contiguous in memory and is passed in place, but a column must be
            // gathered first. It includes the repeated last row, which closes the line.
            for (int r = 0; r < rows; ++r) col[r] = vertices[static_cast<size_t>(r) * columns + c];
            addPolyline(rows, col.data());
        }
    }
    vertices_ = savedV;
    vertexCount_ = savedN;
}

void OdGiGeometrySimplifier::addTriangle(const int *indices, const OdGeVector3d *) {
    // Indices mean something only while addShell or addMesh has set the vertices; otherwise
    // nothing is drawn.
    if (!vertices_) return;
    OdGePoint3d pts[3];
    for (int k = 0; k < 3; ++k) {
        if (indices[k] < 0 || indices[k] >= vertexCount_) return;
        pts[k] = vertices_[indices[k]];
    }
    addPolygon(3, pts);
}
