// The hatch overrule: a hatch draws its boundary loops as plain curves instead of its
// fill, so that the view can turn a closed outline into a host polygon.
#include <cmath>
#include <vector>

#include "oda/oda.h"

bool HlvHatchDrawableOverrule::drawHatchLoops(const OdDbHatch *hatch, OdGiWorldDraw *wd) {
    const double e = hatch->elevation;
    OdGiWorldGeometry &g = wd->geometry();
    // The loops are plane coordinates of the hatch: drawn in its plane, so that a hatch
    // with a turned normal (a mirrored one) lands where the drawing shows it.
    g.pushModelTransform(OdGeMatrix3d::planeToWorld(hatch->normal));
    auto at = [e](const OdGePoint2d &p) { return OdGePoint3d{p.x, p.y, e}; };
    try {
        for (int i = 0; i < hatch->numLoops(); ++i) {
            const OdDbHatch::Loop &loop = hatch->loops[static_cast<size_t>(i)];
            if (loop.type & OdDbHatch::kPolyline) {
                OdSmartPtr<OdDbPolyline> pl(new OdRxObjectImpl<OdDbPolyline>());
                for (size_t j = 0; j < loop.vertices.size(); ++j)
                    pl->addVertexAt(static_cast<int>(j), loop.vertices[j], loop.bulges.empty() ? 0.0 : loop.bulges[j], -1, -1);
                pl->setClosed(true);
                pl->setElevation(e);
                pl->worldDraw(wd);
                continue;
            }
            for (const OdGeCurve2d &c : loop.edges) {
                switch (c.kind) {
                case OdGeEdgeKind::kLineSeg2d: {
                    const OdGePoint3d pts[2] = {at(c.start), at(c.end)};
                    g.polyline(2, pts);
                    break;
                }
                case OdGeEdgeKind::kCircArc2d: {
                    double s = c.startParam(), t = c.endParam();
                    if (c.isClosed()) {
                        OdGePoint3d p[4];
                        for (int k = 0; k < 4; ++k) p[k] = at(c.evalPoint(s + (t - s) * k / 4));
                        g.circle(p[0], p[1], p[2]);
                    } else {
                        g.circularArc(at(c.evalPoint(s)), at(c.evalPoint((s + t) / 2)), at(c.evalPoint(t)), kOdGiArcSimple);
                    }
                    break;
                }
                case OdGeEdgeKind::kEllipArc2d: {
                    OdGeEllipArc3d arc;
                    arc.center = at(c.center);
                    arc.majorAxis = {c.majorAxis.x, c.majorAxis.y, 0};
                    OdGeVector3d minor{-c.majorAxis.y * c.ratio, c.majorAxis.x * c.ratio, 0};
                    // A clockwise edge runs at angle -t (see OdGeCurve2d).
                    arc.minorAxis = c.ccw ? minor : -minor;
                    arc.startAng = c.startParam();
                    arc.endAng = c.endParam();
                    g.ellipArc(arc, kOdGiArcSimple);
                    break;
                }
                case OdGeEdgeKind::kNurbCurve2d: {
                    if (c.drawnThroughFitPoints()) {
                        std::vector<OdGePoint3d> pts;
                        for (const auto &p : c.fitPoints) pts.push_back(at(p));
                        g.polyline(static_cast<int>(pts.size()), pts.data());
                        break;
                    }
                    OdGeNurbCurve3d n;
                    n.degree = c.degree;
                    n.knots = c.knots;
                    n.weights = c.weights;
                    for (const auto &p : c.controlPoints) n.controlPoints.push_back(at(p));
                    n.periodic = false;
                    g.nurbs(n);
                    break;
                }
                }
            }
        }
    } catch (...) {
        g.popModelTransform();
        throw;
    }
    g.popModelTransform();
    return true;
}
