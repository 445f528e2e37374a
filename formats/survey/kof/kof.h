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

#include <cstdint>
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

// A point collected by the write call: the host point (its coordinates are read where
// they lie, so a million points cost no copies of them), the code and name it is
// written with (as many characters as the row's columns hold, the rest of the field
// filled with NULs: not terminated when full), and whether it still has to be written
// as a lone 05 row.
inline constexpr size_t kKofEntryCodeSize = 8;
inline constexpr size_t kKofEntryNameSize = 10;
struct KofPointEntry {
    const PoPoint *point;
    uint32_t earlier;  // the entry before it at the same position (KofPointIndex)
    char code[kKofEntryCodeSize];
    char name[kKofEntryNameSize];
    bool pending;
};

// The collected points by position, for matching line and polygon vertices to them
// (kof_writer.cpp). Built when the first vertex is matched.
class KofPointIndex {
public:
    // Indexes every entry of points (which must not change while the index is used;
    // their earlier fields are the index's).
    void build(std::vector<KofPointEntry> &points);
    bool built() const { return built_; }
    // Every entry equal to p (boCnvPointEqual, compared with its height when is3d or
    // when the entry has a height) loses its pending flag; the result is the last of
    // them in list order, -1 when there is none.
    long lMatch(std::vector<KofPointEntry> &points, const Point3d &p, bool is3d);

private:
    // Entries at exactly the same position form one site: a vertex meets each position
    // once, however many points lie there. The table is open-addressed by the hash of a
    // site's cell: a slot holds the site's last entry in list order (kNone: empty) and
    // the upper half of the hash, so a probe reads a point record only when both halves
    // of the hash agree.
    struct Slot {
        uint32_t last;
        uint32_t tag;
    };
    std::vector<Slot> slots_;
    bool built_ = false;
};

// The state of a file open for writing, in formatState: the output, the vertex list of
// the object being written and the points collected by the write call.
struct KofWriteState {
    FILE *out = nullptr;
    std::string path;  // names the file in messages
    KofVertexList vertices;
    std::vector<KofPointEntry> points;
    KofPointIndex index;
    // Rows written but not yet handed to out: they go in blocks (vKofFlushRows).
    std::string rows;
};

// Hands the rows kept in state to its output.
void vKofFlushRows(KofWriteState *state);

// An entry: pending, radius 0, code and name cut to their sizes (null name: none).
KofVertex kofVertex(const Point3d &p, const char *code, const char *name);
// Appends such an entry.
void vKofListAppend(KofVertexList &list, const Point3d &p, const char *code, const char *name);
// The first entry whose name equals name exactly; null when none.
const KofVertex *pKofListFind(const KofVertexList &list, std::string_view name);

// One 05 row (without its line end).
std::string strKofPointRow(const KofVertex &v);
// Appends the 05 row of a point (name and code cut to the row's columns) with its CR LF.
void vKofAppendPointRow(std::string &rows, std::string_view name, std::string_view code, const Point3d &p);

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
