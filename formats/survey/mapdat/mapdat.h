// MapDat and KSC coordinate file (one format under two table rows): a first row that
// is no data, then one fixed-column row per vertex whose vertex code starts a line
// (1), continues it (2, or 3 at a break point) or stands for a lone point (0).
//
// Vertex row, "%4d%2d%-8.8s%-8.8s%12.3lf%12.3lf%8.3lf" of (vertex code, object type,
// name, feature code, north, east, height), 54 characters and CR LF:
//   1-4 vertex code, 5-6 object type (written only), 7-14 name (S_OBJID), 15-22
//   feature code (S_FCODE), 23-34 north, 35-46 east, 47-54 height.
// Object types: 13 a 2D line, 29 a 3D line or a point, plus 2 when S_FCODE is set.
// A missing height is written as -999.999, and that height is read back as missing;
// a 2D line's common height is written on each of its vertices. A coordinate wider
// than its column is never written: its object is left out and said.
// First row: "%6d%16s%12.3lf%12.3lf%8.3lf" of (count, "DUMMY-1 DUMMY-2 ", -9999999.999,
// -9999999.999, -999.999); the count of written objects is patched into its first six
// characters when the write ends, so it may not exceed six digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/context.h"

// The height the writer gives a vertex without one; the reader takes it as missing.
inline constexpr double kMapDatNoHeight = -999.999;

// The largest object count the first row's six characters hold.
inline constexpr int32_t kMapDatMaxCount = 999999;
// The format table's id of the KSC row, which shares these entries with MapDat's.
inline constexpr int kKscFormatId = 7;

// One vertex row as read. name and code view into the line.
struct MapDatRow {
    int32_t code;
    std::string_view name;
    std::string_view fcode;
    double north;
    double east;
    double height;
};

// What a line is to the reader: no row (its vertex-code column holds no number: an
// empty or foreign line), a row whose north or east is missing or no number, or whose
// height is no number (an empty height column is a missing height), or a whole row.
// A number that runs over its column into the next one is no number.
enum class MapDatLine { kNoRow, kBad, kRow };
MapDatLine eMapDatParseRow(std::string_view line, MapDatRow *row);

// Writes count over the first six characters of the file's first row; 0, and nothing
// written, when count does not fit them.
int boMapDatPatchCount(FILE *out, int32_t count);

// The name the read's or write's message goes under: the KSC row's when that row is
// the one in use, else "MapDat".
const char *sMapDatSource(const ConverterContext *ctx);

// Format entries of both rows (the format-entry contract of the core's format table).
int boMapDatOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boMapDatClose(ConverterContext *ctx);
int boMapDatRead(ConverterContext *ctx);
int boMapDatWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boMapDatScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                           const FormatRow *rows);
