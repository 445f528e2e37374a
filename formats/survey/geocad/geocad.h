// GeoCad binary survey file ("binaer version 5"), read only: field-survey measurements
// as a fixed header and a stream of variable-length records. All numbers are
// little-endian; texts are 8-bit, fixed length, ended early by a NUL and trimmed of
// trailing blanks.
//
// Header: 16 records of 80 bytes (1280 bytes).
//   record 1, bytes 0-15   "binaer version 5"
//   record 2, up to NUL    coordinate-system name ("NE UTM32 EUREF89", ...)
//   record 2, bytes 30-42  north threshold, decimal text (empty: 0)
//   record 2, bytes 43-55  north addend, decimal text (empty: 0)
//   record 2, byte 57      'n' switches feature-code decoding on
//   records 3-16           not used
//
// Body record: a 32-bit presence word, then the fields whose bit is set, in bit order,
// packed without gaps (bits 23-31 are ignored). A field that is left out keeps the value
// it had after the previous record (0 before the first): that is how the file leaves
// out unchanged values. When the record's kind (given or kept) is 4, an 80-byte line
// text follows the fields; every other record has an empty line text.
//
//   bit bytes  field                 bit bytes  field
//   0   4      feature code (chars)  12  4      GC_ACC
//   1   2      kind                  13  4      GC_DB
//   2   4      north, millimetres    14  12     GC_TXT1 (chars)
//   3   4      east, millimetres     15  12     GC_TXT2 (chars)
//   4   4      height, millimetres   16  12     GC_TXT3 (chars)
//   5   4      arc radius, mm        17  2      GC_COL
//   6   2      GC_SDIR               18  1      GC_LTYPE  (unsigned)
//   7   2      GC_SSIZE - 32500      19  1      GC_LTHICK (unsigned)
//   8   2      GC_TDIR               20  1      GC_MFIND  (unsigned)
//   9   2      GC_TSIZE - 32500      21  1      GC_HSYS   (unsigned)
//   10  2      GC_NREL, label dy     22  1      GC_FONT   (unsigned)
//   11  2      GC_EREL, label dx
// Integers of 2 and 4 bytes are signed. Bits 7 and 9 are stored minus 32500: the reader
// adds 32500 back in 16-bit arithmetic (stored 267 gives 32767, higher values wrap).
//
// Kinds: 1 line vertex, 2 spline vertex and 6 ellipse vertex (straight segments), 3 arc
// vertex (its radius makes the segment to the next vertex an arc; two radius-0 arc
// vertices in a row make a three-point arc), 4 point with a line text, 5 line start
// without a vertex, 9 last vertex of the open line; every kind but 5 is also a point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/attrlist.h"
#include "core/context.h"
#include "core/ledger.h"

inline constexpr int kGeoCadHeaderRecords = 16;
inline constexpr int kGeoCadHeaderRecordSize = 80;
inline constexpr int kGeoCadFields = 23;
inline constexpr int kGeoCadLineTextSize = 80;
inline constexpr int kGeoCadTextSize = 12;

// Bits of the fields the reader uses by name.
enum GeoCadBit {
    kGcCode = 0,
    kGcKind = 1,
    kGcNorth = 2,
    kGcEast = 3,
    kGcHeight = 4,
    kGcRadius = 5,
    kGcSymbolSize = 7,
    kGcTextSize = 9,
    kGcNorthRel = 10,
    kGcEastRel = 11,
    kGcText1 = 14,
};

// One body record as it stands after the fields given so far: numbers by bit (the
// code and text bits hold 0 there), the feature code's 4 bytes, the three texts
// trimmed, and this record's own line text.
struct GeoCadRecord {
    int32_t value[kGeoCadFields];
    char code[4];
    char text[3][kGeoCadTextSize + 1];
    char lineText[kGeoCadLineTextSize + 1];
};

// An open file: the current record, the one before it and the one before that, and
// what the header said.
struct GeoCadReader {
    FILE *file = nullptr;
    std::string path;
    int64_t offset = 0;  // bytes taken from the file so far
    // Byte offset of a record that claims more data than the file holds; -1 while none.
    int64_t cutAt = -1;
    GeoCadRecord current{};
    GeoCadRecord previous{};
    GeoCadRecord beforePrevious{};
    double northThreshold = 0;
    double northAddend = 0;
    bool decodeCodes = false;
};

// Opens path for binary reading: a fresh reader (the header is not read yet), or null
// when the file cannot be opened.
GeoCadReader *pGeoCadFileOpen(const char *path);
// Closes the file, frees the reader and sets the variable to null.
void vGeoCadFileFree(GeoCadReader **reader);

// Reads the 16 header records. A first record without the version text shows
// "Not able to read version: ..." and a header cut short "Unexpected end of file"
// (error boxes); both give 0. A threshold or addend that is not a finite number counts
// as 0 and is noted in the context's ledger. cosysCode, when given, gets the coordinate-system code of
// the name (0 when the name has none).
int boGeoCadReadHeader(ConverterContext *ctx, GeoCadReader *reader, int32_t *cosysCode);
// Reads the next body record into current (previous and beforePrevious move up one).
// 1, or 0 at the end of the file; a record cut short also gives 0 and sets cutAt.
int boGeoCadNextRecord(GeoCadReader *reader);
// The current record's point in metres: x east, y north (plus the addend when above
// the threshold), z height.
Point3d ptGeoCadRecordPoint(const GeoCadReader *reader);
// The current record's feature code (see the decoding rules in geocad_file.cpp).
std::string strGeoCadFeatureCode(const GeoCadReader *reader);
// The feature code of 4 code bytes, decoded or not.
std::string strGeoCadDecodeCode(const char code[4], bool decode);
// The coordinate-system table's name for the name in a header record (length bytes),
// or "" when the name is not known or has no code.
const char *sGeoCadCoordSysToSosi(const char *record, int length);
// A fixed-length text field: up to the first NUL within length (at most 200) bytes,
// trailing blanks removed.
std::string strGeoCadTextField(const char *bytes, int length);

// Append the current record's text attributes (GC_TXT1 to GC_TXT3, GC_LTEXT, each when
// not empty) or number attributes (GC_SDIR to GC_FONT, each when not 0) with flag 1.
void vGeoCadAddTextAttributes(const GeoCadReader *reader, AttributeList *list);
void vGeoCadAddNumberAttributes(const GeoCadReader *reader, AttributeList *list);

// Kind 3 with a radius (an arc by radius to the next vertex) / with radius 0 (a
// three-point arc when two come in a row).
inline bool boGeoCadIsRadiusArc(const GeoCadRecord &r) {
    return r.value[kGcKind] == 3 && r.value[kGcRadius] != 0;
}
inline bool boGeoCadIsThreePointArc(const GeoCadRecord &r) {
    return r.value[kGcKind] == 3 && r.value[kGcRadius] == 0;
}

// What a record of a kind does: adds a vertex to the open line (or opens one), is a
// point, ends the open line.
struct GeoCadRole {
    bool vertex;
    bool point;
    bool lineEnd;
};
GeoCadRole geoCadRole(int32_t kind, bool lineOpen);

// Format entries (the format-entry contract of the core's format table).
int boGeoCadOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boGeoCadClose(ConverterContext *ctx);
int boGeoCadRead(ConverterContext *ctx);
int boGeoCadScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                           const FormatRow *rows);
