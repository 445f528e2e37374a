// Curve densification: a smooth curve known only by its points (and, where the format
// has them, its directions at both ends) becomes short straight pieces on a host line.
//
// Two control points are placed per segment so that the curve runs smoothly near every
// point; a uniform clamped quadratic B-spline over that control polygon is sampled at
// evenly spaced parameters (between 4 and 100 samples, whatever the length) and the
// samples are appended to the line. The curve's first point is never appended: the
// caller's line already ends there. The last appended point is exactly the curve's last
// point.
//
// Every routine computes all samples before it touches the line, so a failure
// (too few points, no memory) leaves the line unchanged and returns null.
#pragma once

#include <vector>

#include "base/geom/types.h"
#include "platform/hv2gr/hv2gr.h"

// Smooth curve through pts[0] .. pts[n-1] leaving pts[0] in direction startDir and
// arriving at pts[n-1] in direction endDir (radians): a phantom point is put behind the
// start and beyond the end, each one segment length away, and the n + 2 points are
// smoothed by pLineSmooth. A direction that is not a finite number steers nothing (its
// phantom coincides with the end point). Null when n < 2.
LiElm* pLineSmoothDirs(LiLine* line, double startDir, double endDir, const Point3d* pts,
                       int n, double step);

// Smooth curve from pts[1] to pts[n-2]; the first and last points only steer the end
// directions. Densified into the line with pLineSplineDensify; null when n < 4.
LiElm* pLineSmooth(LiLine* line, const Point3d* pts, int n, double step);

// Appends samples 1 .. N-1 of the quadratic B-spline over the m control points to the
// line (LiLineAddP); returns the element of sample 1, null when m < 3 or nothing could
// be added. step is the wanted sample distance; a step that is not above 0 asks for the
// densest sampling.
LiElm* pLineSplineDensify(LiLine* line, const Point3d* ctrl, int m, double step);

// ---- Building blocks (pure; what the routines above append) ---------------------------

// The control polygon of pLineSmooth for n >= 4 points: pts[1], two control points per
// four-point window, pts[n-2] (2n - 4 points). Empty for n < 4.
std::vector<Point3d> lineSmoothControlPolygon(const Point3d* pts, int n);

// Number of samples N of the spline over m control points: the larger of m and
// trunc(0.25 D / step) with D the space distance first to last control point, then
// between 4 and 100.
int iLineSplineSampleCount(const Point3d* ctrl, int m, double step);

// All N samples, sample 0 (the first control point) included; empty when m < 3.
std::vector<Point3d> lineSplineSamples(const Point3d* ctrl, int m, double step);
