// GEO (SBG) object text: rows of at most 999 characters in nested sections, each opened
// by a keyword row and bracketed by "begin" and "end" rows. A file holds a fixed header
// section, a point list, a line list whose lines carry their own vertex points, and
// per-point attribute lists:
//
//   FileHeader "SBG Object Text v2.01", "Coordinate Document"
//   begin
//     FileInfo "Application", "Halvok Terrain"
//     FileInfo "Trovn"
//   end
//   PointList
//   begin
//   <tab>Point "id",north,east,height,"feature code","special code","note"
//   <tab>begin / AttributeList / begin / Attribute "name","value" / end / end
//   end
//   LineList
//   begin
//   <tab>Line "id",polygon flag,"feature code"
//   <tab>begin
//   <tab><tab>PointList
//   <tab><tab>begin ... vertex Point rows with their attribute blocks ... end
//   <tab>end
//   end
//   AttributeList
//
// A row belongs to a keyword when it begins with it after its leading white space
// (case-sensitive prefix, the longer keyword tested first). Fields are taken with the
// base library's field reader by blank or by comma; quoted fields keep their
// separators, and the comma fields of a row whose first item is quoted are counted
// from behind that item, so a comma in an id does not shift them. A vertex whose
// special code is "R" starts an arc to the next vertex whose radius is its note; a line
// whose last vertex repeats its first exactly is closed. Rows are written with CR LF.
//
// Reading passes over empty rows between sections. A file that ends inside a section,
// or a row of 1000 characters or more, ends the read; what was read before becomes
// host objects and the read succeeds, with the cut said through the error callback in
// the read's one message, which also counts the rows that could not be placed (an
// attribute without a point, a vertex before any line).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/ledger.h"
#include "core/stream.h"

// A row holds at most this many characters (its line end not counted).
inline constexpr int kSbgGeoRowMax = 999;

struct SbgGeoPointRecord {
    int32_t number = 0;
    double x = 0;  // east
    double y = 0;  // north
    double z = 0;
    std::string id;
    std::string code;
    std::string special;
    std::string note;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct SbgGeoLineRecord {
    int32_t number = 0;
    std::string polygonFlag;
    std::string id;
    std::string code;
    std::vector<SbgGeoPointRecord> vertices;
};

struct SbgGeoReader {
    TextReader *in = nullptr;
    std::string path;
    // Objects are made as they are read: a point once the rows of its attributes are
    // behind it, a line once its last vertex is. Polygons are made at the end, after
    // every line, so that their vertices follow the lines' in the host's point order.
    LiLines *hostLines = nullptr;
    PoPoints *hostPoints = nullptr;
    YgPolygons *hostPolygons = nullptr;
    SbgGeoPointRecord point;  // the point list's last point, not made yet
    bool pointOpen = false;
    // The line being read; its first vertexCount vertices are its own (the records
    // behind them are kept for their memory).
    SbgGeoLineRecord line;
    size_t vertexCount = 0;
    bool lineOpen = false;
    std::vector<SbgGeoLineRecord> polygons;
    char row[kSbgGeoRowMax + 2] = "";
    int rowNo = 0;         // of the row in row, from 1
    bool rowEnded = true;  // the row in row had its line end
    bool pending = false;  // the row in row is read again by the next row read
    bool ended = false;    // the input ended (or failed): no row follows
    int32_t nextPoint = 1;
    int32_t nextLine = 1;
    int32_t nextPolygon = 1;
    bool useGeoId = true;
    // Indices in the points' field table: the id, Geo_Note, S_FCODE and Geo_SpecialCode
    // fields (found with the first point made), and per attribute place the name and
    // field of the attribute last read there.
    bool pointFieldsFound = false;
    int pointFields[4] = {-1, -1, -1, -1};
    std::vector<std::pair<std::string, int>> attributeFields;
    bool stopped = false;             // the read ended early (a cut file, a long row)
    ConverterContext *ctx = nullptr;  // for log lines; may be null

};

struct SbgGeoWriter {
    FILE *out = nullptr;
    std::string path;
    bool failed = false;  // a write failure was reported
};

// ---- Reading ---------------------------------------------------------------------------

// A reader over the file; null (after an error box) when it cannot be opened.
SbgGeoReader *pSbgGeoFileOpen(const char *path);
void vSbgGeoFileFreeReader(SbgGeoReader *reader);
// flags 0 sends ids to S_OBJID instead of Geo_Id.
void vSbgGeoSetUseGeoId(SbgGeoReader *reader, int flags);
// Reads the sections and makes the host objects of what was read (a collection may be
// null); what could not be read goes to the context's ledger.
void vSbgGeoFileRead(SbgGeoReader *reader, LiLines *lines, PoPoints *points, YgPolygons *polygons);
// 1 when the row, leading white space skipped, begins with the keyword.
int boSbgGeoStartsWith(const char *keyword, const char *row);

// ---- Writing ---------------------------------------------------------------------------

// A writer over the file, created or truncated; null when it cannot be created.
SbgGeoWriter *pSbgGeoFileCreate(const char *path);
// Closes the file; false when the file did not close cleanly.
bool boSbgGeoFileFreeWriter(SbgGeoWriter *writer);
// Writes the lines and points; polygons, texts, nets and clouds are counted as not
// written. False (said through the context) when an object was refused or the file
// could not be written.
bool boSbgGeoFileWrite(ConverterContext *ctx, SbgGeoWriter *writer, LiLines *lines, PoPoints *points,
                       TeTexts *texts, YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);

// ---- Format entries --------------------------------------------------------------------

int boSbgGeoOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boSbgGeoClose(ConverterContext *ctx);
int boSbgGeoRead(ConverterContext *ctx);
int boSbgGeoWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
