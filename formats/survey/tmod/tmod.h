// Tmod coordinate list: one row per vertex or point, with a feature-code number (the
// object's S_FCODE), x, y, height and a row code: 1 starts a 3D line, 2 continues it,
// 4 continues it at a break point, 5 is a lone point. No header, no other attribute.
//
// Row as written (CR LF on disk), "%5d%11.2lf%10.2lf%8.2lf%2d" of (number, x, y, z,
// code): 1-5 number, 6-16 x, 17-26 y, 27-34 z, 35-36 row code; 36 characters when
// every value fits its field. A value wider than its field is written in full and
// touches the value before it (every UTM northing, 6600000.00, fills its 10 columns),
// except that a number wider than its 5 columns keeps a blank before an x that fills
// its 11 (the two could not be told apart).
// Reading takes a row of exactly the written width by its columns, a row whose three
// coordinates carry the writer's two decimals by those decimals (its number in columns
// 1-5 as "%5d" puts it, or else from the start of the row), and any other row
// free-format ("%d%lf%lf%lf%d"); a row without all five values, or with an integer
// beyond 32 bits, is skipped. The first two forms want the blank the writer puts before
// its one-digit row code.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"

struct TmodRow {
    int32_t number;
    double x;
    double y;
    double z;
    int32_t code;
};

// 1 and the row's five values; 0 when the line does not hold all five.
int boTmodParseRow(std::string_view line, TmodRow *row);

// Format entries (the format-entry contract of the core's format table; the table
// lists no scan entry for this format, but it is offered).
int boTmodOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boTmodClose(ConverterContext *ctx);
int boTmodRead(ConverterContext *ctx);
int boTmodWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boTmodScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
