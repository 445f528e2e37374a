// "3-tab": a plain list of numbered points, one a row: record type, point number,
// north, east, height. Rows whose numbers count up by one form a 3D line whose
// S_FCODE is the number of its first row; a row in no such run is a point with its
// number as S_FCODE. Lines and points only; no header and no other attribute.
//
// Row as written (CR LF on disk), " 03  %5d %13.3lf%13.3lf%13.3lf" of (number, y, x, z):
//   1-5 " 03  ", 6-10 number, 11 blank, 12-24 north, 25-37 east, 38-50 height.
// A coordinate of 13 characters touches the one before it; a wider one is not written
// (its object is left out and said). Rows are read free-format ("%d %d %lf %lf %lf"),
// except that the three coordinates of a row in the writer's own form (every value
// with exactly three decimals) are split by their decimals, so touching values read
// back as written. A row with a number missing or no number is left out and counted,
// never read as 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"

// One parsed row.
struct Tab3Row {
    int32_t type;
    int32_t number;
    double north;
    double east;
    double height;
};

// What a line is to the reader.
enum class Tab3Line {
    kNoRow,     // it does not begin with an integer: a remark, or no 3-tab at all
    kBad,       // a row with its point number or a coordinate missing or no number
    kNumbered,  // the record type and the point number alone: the coordinates of the
                // row before it are taken
    kRow,       // a whole row
};
struct Tab3Parse {
    Tab3Line kind;
    int integers;  // leading integers read: 0, 1 or 2
    bool written;  // the coordinates are in the writer's form (three decimals each)
};

// Parses line into row (its coordinates only for a whole row). Every value is a whole
// number ended by white space or the row's end: "597,5", "nan", a NUL byte within make
// the row bad; text after the three coordinates is passed over.
Tab3Parse tab3ParseRow(std::string_view line, Tab3Row *row);

// Sets the object's S_FCODE in a host field table, adding the field when the table
// lacks it. The MapDat/KSC and Tmod readers set their codes with it too.
void vFieldsSetFcode(ViFields *fields, void *object, const char *value);

// Format entries (the format-entry contract of the core's format table).
int boTab3Open(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boTab3Close(ConverterContext *ctx);
int boTab3Read(ConverterContext *ctx);
int boTab3Write(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boTab3ScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
