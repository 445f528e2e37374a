// Helpers that the MapInfo readers (MIF/MID and TAB) and the DGN version 7 reader share.
#pragma once

// The point of an ellipse centred at the origin with semi-axes a (along x) and b (along
// y), turned by rotation (radians, counter-clockwise), where the ray from the centre at
// the polar angle `angle` (radians, measured before the turn) meets the ellipse. This is
// the polar angle of the point as seen from the centre, not the parametric angle of
// x = a cos t, y = b sin t: the two agree only on the axes and on circles.
//
// The polar radius is r = a b / sqrt(a^2 sin^2 + b^2 cos^2). An ellipse flattened to a
// segment (one semi-axis 0) has a ray exactly along its other axis where that formula
// divides 0 by 0: the point is then the end of the segment on that ray, and the centre
// when both semi-axes are 0. Semi-axes count by their size (a sign is ignored). The
// result is finite whenever a, b, rotation and angle are.
void vMapInfoTabEllipsePoint(double a, double b, double rotation, double angle, double *x,
                             double *y);
