// KOF coordinate file: fixed-column rows of surveyed points. Every 05 row is a point
// (name, feature code, north, east, height); control rows group the 05 rows that
// follow into a line (09 91 ... 09 99) or a polygon (09 91 ... 09 96); an 08 141 row
// makes the segment to the next 05 row's point an arc of its radius. Rows whose first
// character is "-" are remarks. Every written row ends with CR LF.
//
// 05 row, " 05 %-10.10s %-8.8s %12.3lf%12.3lf" of (name, code, north, east) and
// "%9.3lf" of the height only when it counts (above -99998):
//   1-4 " 05 ", 5-14 name, 15 blank, 16-23 code, 24 blank, 25-36 north, 37-48 east,
//   49-57 height (left out when missing; a missing height reads as -99999).
// Readers look at the first 89 characters of a line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

inline constexpr int kKofCodeSize = 10;  // 9 characters
inline constexpr int kKofNameSize = 12;  // 11 characters

// One entry of a vertex or point list.
struct KofVertex {
    double x;
    double y;
    double z;
    char code[kKofCodeSize];
    char name[kKofNameSize];  // "" when none
    bool pending;             // still to be written as a lone 05 row
    double radius;            // of the arc that ends at this vertex; 0 straight
};

using KofVertexList = std::vector<KofVertex>;

// The state of a file open for writing, in formatState: the output, the vertex list of
// the object being written and the points collected by the write call.
struct KofWriteState {
    FILE *out = nullptr;
    std::string path;  // names the file in messages
    KofVertexList vertices;
    KofVertexList points;
};

// Appends an entry: pending, radius 0, code and name cut to their sizes (null name:
// none).
void vKofListAppend(KofVertexList &list, const Point3d &p, const char *code, const char *name);
// The first entry whose name equals name exactly; null when none.
const KofVertex *pKofListFind(const KofVertexList &list, std::string_view name);

// One 05 row (without its line end).
std::string strKofPointRow(const KofVertex &v);
// Writes the 05 row of v with its CR LF.
void vKofWritePointRow(FILE *out, const KofVertex &v);

// The fields of an 05 row as read: name and code trimmed of blanks and tabs, a height
// column that holds no number (blank, a remark, beyond the end of the row) gives -99999.
struct KofPointRow {
    std::string_view name;
    std::string_view code;
    double north;
    double east;
    double height;
};
KofPointRow kofParsePointRow(std::string_view line);

// Format entries (the format-entry contract of the core's format table).
int boKofOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boKofClose(ConverterContext *ctx);
int boKofRead(ConverterContext *ctx);
int boKofWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boKofScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                        const FormatRow *rows);
