// Semicolon table export (format id 21, "Halvok DB(sdv)", extension "txt", write only).
//
// The host's points, texts, lines and polygons go to plain semicolon-separated tables
// beside the chosen path, named after its title with a suffix per table: "_points",
// "_texts", "_lines_geom", "_lines_attr", "_poly_geom", "_poly_attr", each with ".txt"
// (the chosen file itself is not written). Lines end with CR LF; numbers are written in
// the C locale. Curved segments are replaced by straight chords first, so the vertex
// tables hold plain polylines; a closed line's parts end on their first vertex again.
// A value, column name or text string holding ";", a double quote or a line break is
// written in double quotes with its quotes doubled.
#pragma once

#include "core/context.h"

// 1 in a writing context (the path is kept in formatState), 0 in a reading one.
int boSdvOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
// 1 in a writing context after freeing formatState, 0 in a reading one.
int boSdvClose(ConverterContext *ctx);
// Writes the tables of every collection given (triangle nets and point clouds are
// ignored). 0 when none of the four is given, or when a table cannot be created or
// written (with a message to the error callback).
int boSdvWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);

// Replaces every arc by radius and three-point arc of the line or polygon by straight
// chords (iSdvArcParts of them). An element whose arc data the host cannot give (a
// clothoid, for one) stays as it is and the walk goes on.
void vSdvStraightenArcs(LiLine *line);
// Chords for an arc: k = 2.2244 x sqrt(|radius| x 24) per full circle, at least 16;
// the sweep's share of k rounded, at least 1 and at most 100000.
int iSdvArcParts(double radius, double sweep);
