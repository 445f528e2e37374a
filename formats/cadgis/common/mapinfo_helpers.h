// Helpers that the MapInfo readers (MIF/MID and TAB) and the DGN version 7 reader share.
#pragma once

#include "base/geom/types.h"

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

// The next word of a line being taken apart in place: blanks and tabs before it are
// skipped, the word runs to the next blank or tab, which is overwritten by a
// terminator, and *cursor moves behind it. At the end of the text *cursor stays on its
// terminator, so every later call gives an empty word.
char *sMapInfoNextToken(char **cursor);

// An arc of an ellipse about (centreX, centreY): the start angle and the sweep in
// degrees, counter-clockwise, measured as polar angles from the centre (see
// vMapInfoTabEllipsePoint); the semi-axes along x and y; the turn of the whole ellipse
// in whole degrees.
struct ArcParams {
    double startAngle;
    double sweep;
    double semiAxisX;
    double semiAxisY;
    int rotation;
    double centreX;
    double centreY;
};

// n points along the arc into out (n Point2d): the first on the start angle, the last
// on start + sweep, evenly spread in angle between. A sweep below 0.0001 degrees in
// size is a full turn (360), so the first and the last point then coincide. 0 with
// nothing written when n is below 2.
int boMapInfoArcPoints(const ArcParams *params, int n, Point2d *out);

// Points of an arc sampled by the MapInfo readers at most.
inline constexpr int kMapInfoMaxArcPoints = 30;

// The arc of the ellipse inscribed in the rectangle of the corners (x1, y1) and (x2,
// y2), given in any order, from the start angle counter-clockwise to the end angle
// (degrees, polar angles from the centre). The sweep lies in (0, 360] for an end angle
// below the start one; equal angles give 0, which boMapInfoArcPoints samples as a full
// turn. The centre and the semi-axes are found without overflow for any finite corners.
void vMapInfoBoxArc(double x1, double y1, double x2, double y2, double startAngle, double endAngle,
                    ArcParams *out);
// The number of points an arc is sampled with: the chords iGrArcSplitCount gives for
// a 0.02 tolerance on a full circle as wide as the ellipse's longer axis, at most
// kMapInfoMaxArcPoints.
int iMapInfoArcPointCount(const ArcParams *params);

// A finite number at the start of text, after blanks and tabs and an optional "+" (the
// rest of the text is not looked at); 0 when it holds none. Never the process locale.
int boMapInfoNumber(const char *text, double *value);
