// The benchmark's inputs rich in attributes: every object carries a row of typed fields
// (texts of 10 to 40 characters, integers, reals, dates, some of them empty), as files
// from the field do. Each generator prints "<objects> <bytes> <value bytes>": the points
// and vertices written, the size of the files, and the bytes of the attribute values the
// objects hold (the characters of each non-empty value without its padding).
#pragma once

namespace bench {

// A Shape set of POINTS points (PATH.shp with .shx, .dbf and .cpg) with twelve fields,
// laid out as ogr2ogr writes a table from CSV: texts in fields 80 wide, integers in 10,
// reals as N(24,15), dates as D.
int genShapeAttrs(long points, const char *path);
// MIF and its MID table of POLYGONS regions of six corners with the same twelve fields.
int genMifAttrs(long polygons, const char *path);
// A SOSI file (ANSI, unit 0.01) of OBJECTS objects, three in four points and the rest
// curves of five vertices, each with eight attributes, a compound one among them.
int genSosiAttrs(long objects, const char *path);
// An HLV file of OBJECTS objects, three in four points and the rest lines of five
// vertices, each with ten fields; CSV, when given, is its twin for ogr2ogr.
int genHlvAttrs(long objects, const char *path, const char *csvPath);

}  // namespace bench
