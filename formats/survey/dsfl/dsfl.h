// DSFL: a line-oriented map exchange text. Every record line starts (after blanks) with
// "%" and a letter; the token it starts is its key. Other lines continue the record
// before them with further numbers or values. "%B" lines are skipped wherever lines are
// read, and lines are read whole, whatever their length.
//
// Header (%H lines at the start of the file): %H0 the six characters that stand for
// the Danish letters ae, o-slash, a-ring and their capitals in values; %H3 the axis code ("N"/"Y" north first, "X" east first;
// third character "Z" or "H": 3D); %H4 and %H5 the corners of the extent; %H6 the
// offset added to every later tuple.
//
// A tuple is two numbers, three in a 3D file; host x = offset x - easting (the easting
// is negated), host y = northing + offset y, host z = third number + offset z in a 3D
// file, else 0. A tuple that ends early or holds a number that is not finite ("1e999")
// is dropped: a vertex, a point or a text; an arc that cannot be read is dropped and
// its line goes on in a new part, while a surface drops the ring it is in. Each loss is
// logged by line and counted, and the read ends with one message that sums them.
//
// Records: %K class and subclass, %D data entries, %RN blocks of %ND items and %N (the
// block for the next object), %VV text rotation, and the objects %L (line), %F (surface),
// %P (point) and %T (text of the current data entry). Lines and surfaces are elements
// continued by %L2/%L3/%L4 (%F2/%F3/%F4): the kind at position 4 of the key (R straight,
// S spline with H start and end directions in gon, C arc by radius or by three points);
// the digit 2 or 4 begins a new part (a new ring of a surface), 3 continues.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/geom/types.h"
#include "core/context.h"
#include "core/geombuilder.h"
#include "core/stream.h"

inline constexpr int kDsflMaxDataEntries = 50;
inline constexpr int kDsflValueSize = 100;      // data entries and %R items: 99 characters
inline constexpr int kDsflClassSize = 10;       // class and subclass: 9 characters
inline constexpr int kDsflAttrNameSize = 15;    // 14 characters
inline constexpr int kDsflAttrValueSize = 256;  // 255 characters
// The extent scan looks at no more record lines than this.
inline constexpr int kDsflExtentScanLines = 5000;

// Object kinds of the engine (the host's codes).
enum DsflKind { kDsflLine = 0, kDsflPoint = 1, kDsflText = 2, kDsflPolygon = 3, kDsflEnd = -1 };

struct DsflDataEntry {
    int32_t number;
    bool set;
    char value[kDsflValueSize];  // decoded
};

struct DsflRItem {
    int32_t number;
    char value[kDsflValueSize];  // raw, decoded when the attributes are built
};

struct DsflRRecord {
    int32_t number;
    std::vector<DsflRItem> items;
};

struct DsflAttr {
    char name[kDsflAttrNameSize];
    char value[kDsflAttrValueSize];
};

struct DsflReader {
    TextReader *in = nullptr;
    std::string path;
    ConverterContext *ctx = nullptr;  // for log lines; may be null
    std::string line;                 // the current line
    bool pending = false;             // line read but not consumed: the next take gives it
    int lineNo = 0;                   // of the current line, from 1

    unsigned char national[6];
    bool eastFirst = false;
    bool is3d = false;
    Point3d offset{0, 0, 0};

    Rect2d extent{};
    bool extentKnown = false;
    Rect2d readExtent{};
    bool readExtentSet = false;

    int32_t counter = 0;
    int kind = kDsflLine;

    char klass[kDsflClassSize] = "";
    char subclass[kDsflClassSize] = "";
    std::vector<DsflDataEntry> data;  // in the order of their first value
    int current = -1;                 // index of the current data entry, -1 none
    std::vector<DsflRRecord> records;
    // Record number -> index in records (the first of that number): an %N selection
    // finds its block without a walk over every block read before.
    std::unordered_map<int32_t, size_t> recordIndex;
    int selected = -1;  // index of the %R block of the next object, -1 none

    Point3d position{0, 0, 0};  // of a point or text
    char align = '7';
    double rotation = 0;  // radians; kept for later texts

    std::vector<DsflAttr> attrs;
    GeometryBuilder *builder = nullptr;

    // Record lines met between objects and lines that no record takes; a file of little
    // else than the latter is said to be of another format, perhaps, once at its end.
    long recordLines = 0;
    long strayLines = 0;
    bool tallied = false;
};

// ---- The engine ------------------------------------------------------------------------

// A reader over the file with its header read; null when the file cannot be opened.
// Log lines (dropped tuples) go to ctx's log when a context is given.
DsflReader *pDsflFileOpen(const char *path, ConverterContext *ctx = nullptr);
void vDsflFileFree(DsflReader *reader);
void vDsflFileSetReadExtent(DsflReader *reader, const double extent[4]);
// The extent of the file: from the header's corners, else from a scan of at most 5000
// record lines (the reader is rewound afterwards). 1, or 0 when the scan met no
// coordinate (a file without objects has no extent).
int boDsflFileGetExtent(DsflReader *reader, double extent[4]);
// The next object's kind (DsflKind) with its geometry read and attributes built; number
// = the object counter. A surface's polygon is created in polygons and handed back. -1
// at the end of the file.
int iDsflFileReadObject(DsflReader *reader, int32_t *number, YgPolygon **polygon, YgPolygons *polygons);
// The same without host polygons: a surface is parsed into the builder like a line.
int iDsflFileScanObject(DsflReader *reader, int32_t *number);
int boDsflFileFillLine(DsflReader *reader, LiLine *line);
int boDsflFileFillPoint(DsflReader *reader, PoPoint *point);
int boDsflFileFillText(DsflReader *reader, TeText *text);
int iDsflFileAttrCount(const DsflReader *reader);
// "" when i is out of range.
const char *sDsflFileAttrName(const DsflReader *reader, int i);
const char *sDsflFileAttrValue(const DsflReader *reader, int i);
// Reads on, keeping class, data entries and %R blocks up to date, to the start of the
// n-th object (its attributes built) or the end of the file. 1.
int boDsflFileSeekObject(DsflReader *reader, int32_t n);

// The value at src decoded into dst of size bytes: quotes switch quoting (not copied;
// two inside quotes give one), outside quotes a blank or "%" ends it, the six national
// characters above "z" become the six Danish letters (Windows-1252 E6 F8 E5 C6 D8 C5),
// trailing blanks are cut.
void vDsflDecodeValue(const DsflReader *reader, std::string_view src, char *dst, int size);
// The host alignment bits of a %T digit.
int iDsflTextAlign(char digit);

// ---- Format entries --------------------------------------------------------------------

int boDsflOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boDsflClose(ConverterContext *ctx);
int boDsflRead(ConverterContext *ctx);
int boDsflScanAttributes(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows);
int boDsflGetExtent(ConverterContext *ctx, const char *path, double extent[4]);
