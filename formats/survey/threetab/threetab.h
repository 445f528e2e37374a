// "3-tab": a plain list of numbered points, one a row: record type, point number,
// north, east, height. Rows whose numbers count up by one form a 3D line whose
// S_FCODE is the number of its first row; a row in no such run is a point with its
// number as S_FCODE. Lines and points only; no header and no other attribute.
//
// Row as written (CR LF on disk), " 03  %5d %13.3lf%13.3lf%13.3lf" of (number, y, x, z):
//   1-5 " 03  ", 6-10 number, 11 blank, 12-24 north, 25-37 east, 38-50 height.
// A value wider than its field is written in full, so a coordinate of 13 or more
// characters touches the one before it. Rows are read free-format ("%d %d %lf %lf
// %lf"), except that the three coordinates of a row in the writer's own form (every
// value with exactly three decimals) are split by their decimals, so touching values
// read back as written.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"

// One parsed row. Fields a row lacks keep the values the record already had.
struct Tab3Row {
    int32_t type;
    int32_t number;
    double north;
    double east;
    double height;
};

// Parses line into row; the number of leading integers read (0, 1 or 2; values after
// the second integer are taken as far as they can be read).
int iTab3ParseRow(std::string_view line, Tab3Row *row);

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
