// ESRI Shape file sets: one base name, the geometry in ".shp", its record index in
// ".shx", the attributes in a dBASE III table ".dbf", and the companion texts ".prj"
// (coordinate-system text) and ".cpg" (code-page name).
//
// Byte order: the file code, the file length, the record numbers, the content lengths
// and the index offsets are big-endian; every other integer and every double is
// little-endian. Lengths and offsets count 16-bit words.
//
// .shp / .shx header (100 bytes):
//   0  file code 9994 (big)       24 file length in words (big)   28 version 1000
//   32 shape type                 36 xmin, ymin, xmax, ymax        68 zmin, zmax
//   84 mmin, mmax
// .shp record: number from 1 (big), content length in words (big), then the content:
//   point       type, x, y [, z, m]
//   poly*       type, box (4 doubles), parts, points, part starts, x/y pairs
//               [, zmin, zmax, z per point [, mmin, mmax, m per point]]
// .shx record: offset of the .shp record header in words (big), content length (big).
// .dbf: 32-byte header (version, date, record count, header length, record length,
// language driver at 29), 32-byte field descriptors (name of 11 bytes, type letter,
// width at 16, decimals at 17), 0x0D, the records (a deletion flag, then each field's
// bytes), 0x1A.
//
// The engine below knows nothing of the converter: it works on host objects and named
// field values and tells its messages to a callback. The format entries that the core
// calls come at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpnamed.h"
#include "base/geom/types.h"
#include "base/path.h"
#include "core/context.h"
#include "core/ledger.h"
#include "platform/win/win32.h"
#include "formats/cadgis/common/columns.h"
#include "platform/hv2gr/hv2gr.h"

// Shape types the engine reads (the Z twins are these plus 10).
inline constexpr int kShapePoint = 1;
inline constexpr int kShapePolyline = 3;
inline constexpr int kShapePolygon = 5;
inline constexpr int kShapeMultiPoint = 8;

// dBASE limits the engine keeps to: a character field holds 1 to 254 bytes; the writer
// defines at most 245 fields (the reader takes every field a table has).
inline constexpr int kShapeMaxWidth = 254;
inline constexpr int kShapeMaxFields = 245;
// Decimals a number value is reprinted with at most (a double holds no more).
inline constexpr int kShapeMaxDecimals = 15;

// A message of the engine: the user's context and the text.
using ShapeMsgFn = void (*)(void *user, const char *text);

// ---- Writer ----------------------------------------------------------------------------

// One dBASE field being written: its 32-byte descriptor, the name it was given (the
// setters look it up by this name) and the value of the current record, exactly width
// bytes.
struct ShapeDbfField {
    unsigned char descriptor[32];
    std::string fullName;
    size_t offset;  // of the field's bytes in the writer's row
    char type;
    int width;
    int decimals;
};

// The local date written into the .dbf header: 1 with year (four digits), month and day,
// 0 when no date can be had (the date bytes are then 0). Tests install a fixed one.
using ShapeClockFn = int (*)(int *year, int *month, int *day);
// Installs the date source (null: the local clock); returns the one installed before.
ShapeClockFn pShapeFileSetClock(ShapeClockFn clock);

// Why an object was not written.
enum class ShapeSkip { None, NoPoints, FewPoints, NotFinite };

struct ShapeFileWriter {
    FILE *shp = nullptr;
    FILE *shx = nullptr;
    FILE *dbf = nullptr;
    char basePath[kPathSize] = {};
    int shapeType = 0;  // 1, 3 or 5
    int hasZ = 0;
    int straighten = 0;
    ShapeMsgFn msg = nullptr;
    void *msgUser = nullptr;
    int skipped = 0;
    int records = 0;
    int64_t shpOffset = 100;  // bytes
    bool started = false;     // reserved headers and descriptors written
    Rect2d extent{};  // of the records written
    double zmin = 0;
    double zmax = 0;
    std::vector<ShapeDbfField> fields;
    // The .dbf row being built: the deletion mark ' ' and every field's bytes, each
    // blank until set.
    std::string row = " ";
    CadgisNameSet names;  // the dBASE names given out
    // The record being built.
    std::vector<Point2d> points;
    std::vector<double> z;
    std::vector<int32_t> parts;
    LiLine *scratchLine = nullptr;        // free 3D objects that take straightened copies
    YgPolygon *scratchPolygon = nullptr;
    // The first write error ("" while none): every later write is left out and the
    // close fails with it.
    std::string error;
    // Why the last object was not written.
    ShapeSkip lastSkip = ShapeSkip::None;
    // Where values cut or marked as not fitting are counted (none: not counted).
    CnvLedger *ledger = nullptr;
};

// Creates the set's .shp, .shx and .dbf (basePath's extension replaced), first removing
// any file of the set's name with one of the extensions shp, shx, dbf, prj, cpg, sbn,
// sbx or qix in any case, so that no companion of an earlier set describes the new
// data. Null (nothing left open) when a path does not fit or a file cannot be created;
// why, when given, gets the reason.
ShapeFileWriter *pShapeFileCreate(const char *basePath, int shapeType, int hasZ,
                                  std::string *why = nullptr);
// Defines a field (all before the first record) and returns its index. The name is
// made a dBASE name: "A" in front unless it begins with an ASCII letter, each of
// ! + - : ; ? made "_", cut to 10, and a number put at its end while another field has
// that name ignoring case. "D": width 8, no decimals; "N": width and decimals as given;
// any other type letter: the width, no decimals. Widths are kept to 1..254 and the
// decimals to 0..width-1 (0..15). -1 when the table holds kShapeMaxFields fields.
int iShapeFileAddField(ShapeFileWriter *writer, const char *name, char type, int width,
                       int decimals);
// The value of the next record, by the name the field was defined with (the first
// field of that name; 0 when there is none) or by index (0 outside the table): a
// double "%*.*f" right-aligned; an integer's digits left-aligned; a text left-aligned.
// Shorter values are padded with blanks; a longer text is cut to the width and a
// number too wide fills the field with '*' (both counted into the writer's ledger). A
// field that gets no value is written blank.
int boShapeFileSetDouble(ShapeFileWriter *writer, const char *name, double value);
int boShapeFileSetInt(ShapeFileWriter *writer, const char *name, int64_t value);
int boShapeFileSetText(ShapeFileWriter *writer, const char *name, const char *text);
int boShapeFileSetDoubleAt(ShapeFileWriter *writer, int index, double value);
int boShapeFileSetIntAt(ShapeFileWriter *writer, int index, int64_t value);
int boShapeFileSetTextAt(ShapeFileWriter *writer, int index, const char *text);
// An integer given as text ("  -007" gives "-7"): its digits, however many, without a
// detour through a binary integer; a text that is no integer is written as it is.
int boShapeFileSetIntTextAt(ShapeFileWriter *writer, int index, const char *text);
// The integer digits of text, normalised (blanks, "+" and leading zeros dropped, "-0"
// made "0"); "" when text is not an optional sign and digits between blanks.
std::string strShapeIntegerDigits(const char *text);
// The same digits of a text of known length into out (its text replaced); false, with
// out as it was, when text is no integer.
bool strShapeIntegerDigitsTo(std::string_view text, std::string &out);
// A record of the file's type: 1 when written; 0 when the object does not fit the
// type, was skipped (lastSkip says why: a line without points, a polygon of two
// points or fewer, a coordinate that is no finite number) or a write failed. A point
// with z carries the format's no-data measure.
int boShapeFileWritePoint(ShapeFileWriter *writer, const Point3d *xyz);
int boShapeFileWriteLine(ShapeFileWriter *writer, const LiLine *line);
int boShapeFileWritePolygon(ShapeFileWriter *writer, const YgPolygon *polygon);
// Writes the set's .prj holding exactly text (nothing for an empty text); 0 with the
// writer's error set when it cannot be written.
int boShapeFileWritePrj(ShapeFileWriter *writer, const char *text);
// Writes the set's .cpg holding text.
int boShapeFileWriteCpg(ShapeFileWriter *writer, const char *text);
void vShapeFileSetMsgCallback(ShapeFileWriter *writer, ShapeMsgFn fn, void *user);
void vShapeFileSetStraighten(ShapeFileWriter *writer, int on);
// Finishes the files (headers, the .dbf end) and frees the writer: 1, or 0 when any
// write failed, with why (when given) set to the first failure.
int boShapeFileClose(ShapeFileWriter *writer, std::string *why = nullptr);
// Chords of an arc of that radius and sweep (radians): 16 or more for a full circle,
// growing with the square root of the radius; at least 1 and at most 100000.
int iShapeArcChords(double radius, double sweep);

// ---- Reader ----------------------------------------------------------------------------

struct ShapeReadField {
    unsigned char descriptor[32];
    std::string name;
    std::string value;
    int offset;  // of the field's bytes inside a record, after the deletion flag
    int width;
    int decimals;
    char type;
    bool blank;  // the current value was all blanks
};

struct ShapeFileReader {
    FILE *shp = nullptr;
    FILE *shx = nullptr;
    FILE *dbf = nullptr;  // none when the set has no .dbf: records come without attributes
    // Where each file's stream stands (-1: not known); a read there needs no seek, which
    // costs a system call even inside the stream's buffer.
    int64_t shpAt = -1;
    int64_t shxAt = -1;
    int64_t dbfAt = -1;
    std::string path;
    int64_t shpHeaderLength = 0;  // bytes, as the .shp header gives it
    int64_t shxLength = 0;        // bytes, from the header, never beyond the file
    int64_t shpFileSize = 0;      // bytes on disk
    int64_t dbfSize = 0;
    int baseType = 0;  // 1, 3, 5 or 8
    int hasZ = 0;
    bool measured = false;  // types 21, 23, 25, 28: x and y (and z) are read, the measures not
    unsigned char shpHeader[100] = {};
    unsigned char dbfHeader[32] = {};
    std::string cpg;
    std::string prj;
    // The code page of the table's texts: the one the .cpg names, else the one of the
    // language driver (byte 29), else the OEM page. Names are always converted, values
    // unless the ignore switch is on and there is no .cpg.
    CpNamedDecoder codePage;
    bool convert = false;
    std::string unknownCodePage;  // what named a page that cannot be converted ("" when none)
    std::vector<ShapeReadField> fields;
    // The block of the .dbf file the rows are parsed from, and its offset in the file.
    std::vector<unsigned char> dbfBlock;
    int64_t dbfBlockAt = 0;
    int64_t recordLength = 0;
    int64_t firstRecord = 0;
    int64_t dbfRecords = 0;           // rows the .dbf header counts, never beyond the file
    int64_t dbfHeaderLength = 0;      // where the .dbf header puts the first row (0: not usable)
    int64_t shxPos = 100;
    // The end of the last record taken: where the next one lies when the .shp is
    // followed by itself.
    int64_t shpNext = 100;
    bool followShp = false;  // the index has no more entries: the .shp's own records follow
    int indexRecords = 0;    // records the index gave
    int fromShp = 0;         // records found in the .shp behind the index's last one
    int64_t trailing = 0;    // bytes after the .shp's last record that are no record
    bool beyondHeader = false;  // a record was read past the length the .shp header gives
    bool opened = false;        // the notes of the open are in the ledger
    int recordIndex = 0;
    int nullShapes = 0;
    int shortNulls = 0;  // point records too short to hold a point (passed over, not NULL shapes)
    bool ended = false;
    // The current record.
    int type = 0;
    Rect2d box{};
    Point3d point{};
    std::vector<int32_t> parts;
    std::vector<Point3d> points;
    int ignoreCodePage = 0;
    bool extentSet = false;
    Rect2d extent{};
    ShapeMsgFn sink = nullptr;
    void *sinkUser = nullptr;
    // Where what the reading leaves out is counted and said (none: not said).
    CnvLedger *ledger = nullptr;
};

// The code page a dBASE language driver (byte 29 of the header) names, as CpNamedDecoder
// takes it; null for 0 and for drivers not in the table. 0x57 is the ANSI page.
const char *sShapeLanguageDriverPage(int ldid);

// Opens the set of path (".shx" and ".dbf" found whatever the case of their
// extension), its code-page and coordinate-system texts, the headers and the field
// descriptors. The .dbf header's length gives where the field list ends and the first
// row begins. A set without a .dbf opens without fields. Null when the .shp or .shx is
// missing, or a file is no file of a known type and version (multipatch sets
// included); why, when given, gets the reason.
ShapeFileReader *pShapeFileOpen(const char *path, std::string *why = nullptr);
void vShapeFileFree(ShapeFileReader *reader);
// The next record: 1 with its geometry and attribute values current; 0 at the end or
// where the table ends. The index gives each record's place; where an entry disagrees
// with the .shp, and after the index's last entry, the .shp's own records are followed.
// Records of a type the file may not hold, damaged records and records whose row is
// marked deleted are passed over (counted into the ledger, when one is set). Measured
// types give their x and y (and z). A number field keeps the digits it holds (an
// exponent written out, decimals up to the field's count added); a number or date field
// that holds no value (blanks, '*', a date of zeros) gives an empty value.
int iShapeFileReadRecord(ShapeFileReader *reader);
// The current record into a host object: 1, or 0 when the file's type is not the one
// the call serves. A polygon's rings are sorted as the format describes them: clockwise
// rings are outer rings, a counter-clockwise ring is a hole of the smallest outer ring
// around it (and an outer ring turned when it lies in none); each outer ring comes
// with its holes after it, whatever the order stored.
int boShapeFileFillPoint(ShapeFileReader *reader, PoPoint *point);
int boShapeFileFillLine(ShapeFileReader *reader, LiLine *line);
int boShapeFileFillPolygon(ShapeFileReader *reader, YgPolygon *polygon);
int iShapeFileFieldCount(const ShapeFileReader *reader);
const char *sShapeFileFieldName(const ShapeFileReader *reader, int index);
const char *sShapeFileFieldValue(const ShapeFileReader *reader, int index);
// 1 when the field is a number field whose current value was all blanks (no value).
int boShapeFileFieldIsBlankNumber(const ShapeFileReader *reader, int index);
int iShapeFileType(const ShapeFileReader *reader);
int boShapeFileHasZ(const ShapeFileReader *reader);
const char *sShapeFilePrjText(const ShapeFileReader *reader);
int boShapeFileGetExtent(const ShapeFileReader *reader, Rect2d *rect);
void vShapeFileSetIgnoreCodePage(ShapeFileReader *reader, int on);
void vShapeFileSetMsgSink(ShapeFileReader *reader, ShapeMsgFn fn, void *user);
void vShapeFileSetReadExtent(ShapeFileReader *reader, const Rect2d *rect);
// The ledger the reading counts what it leaves out into (null: none). The open's own
// findings (no .dbf, measures, a header that disagrees with its file) go in at the first
// record read; what the end of the reading finds, at the end.
void vShapeFileSetLedger(ShapeFileReader *reader, CnvLedger *ledger);

// ---- Format entries ----------------------------------------------------------------------

// out = the folder of path, "/" (none without a folder), path's file title, suffix and
// ".shp". 0 with out empty when that does not fit size-1 characters.
int boShapeBuildPath(const char *path, const char *suffix, char *out, int size);

int boShapeOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boShapeClose(ConverterContext *ctx);
int boShapeRead(ConverterContext *ctx);
int boShapeWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                 YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boShapeScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                          const FormatRow *rows);
int boShapeGetExtent(ConverterContext *ctx, const char *path, double extent[4]);

// The option dialogs "EXPOPT_SHAPE" (section "Cnv_Shape") and "IMPOPT_SHAPE" (section
// "Cnv_Shape_Import") of hlv2cnv.ini (shape_dialogs.cpp): 1 on OK, 0 on Cancel.
int iShapeExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int iShapeImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
INT_PTR CALLBACK DlgProcExpoptShape(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcImpoptShape(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
