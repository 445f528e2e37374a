// MapInfo tables, read only: the interchange pair MIF/MID and the native table of four
// files (TAB, MAP, ID, DAT).
//
// MIF/MID: a text header (VERSION, CHARSET, DELIMITER, COORDSYS, COLUMNS with one line
// per column, DATA), then one object per keyword line (POINT, LINE, PLINE, REGION, ARC,
// TEXT, RECT, ROUNDRECT, ELLIPSE, NONE, MULTIPOINT, COLLECTION) with its parameter
// lines and style lines (PEN, BRUSH, SYMBOL, FONT, ANGLE, ...). The .mid holds one row
// per object, its values split at the delimiter; a quoted value keeps delimiters and
// line breaks (the row then runs over several lines) and doubles its quotes. Texts are
// in the character set the CHARSET line names.
//
// Native table, every number little-endian:
//   .tab  text: "Definition Table", "Type NATIVE|LINKED|DBF", "Fields n" and n field
//         lines "name type ..."
//   .id   one int32 per row: the .map address of the row's object, 0 or less for none
//   .dat  dBASE-like: header length (int16 at 8), record length (int16 at 10), 32-byte
//         descriptors from 32 with the width at 16; a record is a flag byte and the
//         fields in their binary or text forms
//   .map  header at 256: block size (int16 at 262), bounds (4 int32 at 272), quadrant
//         (byte at 353), scales and displacements (doubles at 368, 376, 384, 392).
//         Blocks of that size: object blocks (type 2, centre at 4 and 8) and coordinate
//         blocks (type 3, next block's address at 4, data from 8).
// An object: type byte, row id (int32), then its own layout (tab_reader.cpp). Types whose
// number divided by 3 leaves 1 store int16 offsets from a centre, the others int32.
//
// The engines below know nothing of the converter; the format entries at the end do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpnamed.h"
#include "base/geom/types.h"
#include "core/context.h"
#include "core/geombuilder.h"
#include "core/stream.h"
#include "platform/win/win32.h"
#include "platform/hv2gr/hv2gr.h"

// ---- Character sets -------------------------------------------------------------------

// The character set a MIF header or a table definition names ("WindowsLatin1",
// "CodePage865", "ISO8859_1", "Neutral" ...), bringing the file's texts into the ANSI
// page. "Neutral" and a file without a name convert nothing.
struct MapInfoCharset {
    CpNamedDecoder decoder;
    bool convert = false;
    std::string unknown;  // a name that names no page we can convert ("" otherwise)

    void set(std::string_view name);
    std::string toAnsi(std::string_view text) { return convert ? decoder.toAnsi(text) : std::string(text); }
    // Letters the ANSI page cannot hold, made '?' so far.
    size_t lost() const { return convert ? decoder.lost() : 0; }
};

// The code-page name CpNamedDecoder takes for a MapInfo character-set name: "" for
// "Neutral" (nothing to convert), the name itself for one it may know by its own
// spelling ("WindowsLatin1", "CodePage850", "ISO8859_1").
std::string strMapInfoCharsetPage(std::string_view charset);

// ---- MIF/MID ----------------------------------------------------------------------------

// Object types (the keyword's number; 0 none).
enum MifType {
    kMifNone = 0,
    kMifPoint = 1,
    kMifLine = 2,
    kMifPline = 3,
    kMifRegion = 4,
    kMifArc = 5,
    kMifText = 6,
    kMifRect = 7,
    kMifRoundRect = 8,
    kMifEllipse = 9,
    // Objects that take a row but give no host object (a collection's region and line
    // parts do, sharing its row).
    kMifNoGeometry = 10,
    kMifMultiPoint = 11,
    kMifCollection = 12,
};

inline constexpr int kMifZNameSize = 30;  // 29 characters

struct MifColumn {
    std::string name;
    std::string value;
};

struct MifFileReader {
    std::string path;  // of the .mif, for messages
    TextReader *mif = nullptr;
    TextReader *mid = nullptr;  // none when the .mid cannot be opened
    char delimiter = '\t';
    std::vector<MifColumn> columns;
    int headerLines = 0;  // lines up to and including DATA: where objects begin
    // 2: read a new line next; 1: the line in the buffer is still to be examined.
    int lineState = 2;
    std::string line;
    int keywordLineNo = 0;
    int type = kMifNone;
    // Parts of the current COLLECTION still to come: they share its row.
    int collectionParts = 0;
    // The current object's .mid row: its physical lines joined (with a line feed) while
    // a quoted value runs on.
    std::string row;
    bool rowRead = false;  // a .mid row belongs to the current object
    bool split = false;
    GeometryBuilder *builder = nullptr;
    std::vector<std::vector<Point2d>> rings;  // a region's rings as stored
    Point2d position{};
    bool hasPosition = false;
    bool ready = false;
    std::string text;
    double rotation = 0;  // radians
    char zName[kMifZNameSize] = {};
    double height = 0;
    bool heightFound = false;
    Rect2d readExtent{};
    bool readExtentSet = false;
    MapInfoCharset charset;
    size_t namesLost = 0;  // letters of the column names made '?'
    // The current object's parameters: the .mif ended where a line was still due (the
    // object is cut), and why a region's rings do not match their counts ("" when they
    // do).
    bool cut = false;
    std::string regionFault;
    // What the walk met, for the read's message.
    int64_t objects = 0;     // object keywords, a collection's parts not counted
    int64_t noGeometry = 0;  // NONE
    int64_t untaken = 0;     // rounded rectangles and multipoints
    int64_t unreadable = 0;  // objects whose coordinates could not be read (left out)
    int firstUnreadable = 0;  // the keyword line of the first
    int64_t badRegions = 0;   // regions whose point counts do not match their lines (left out)
    int firstBadRegion = 0;
    std::string firstRegionFault;
    int cutAt = 0;            // the keyword line of the object the .mif's end cut (0: none)
    std::string cutKeyword;
    int64_t rowsMissing = 0;  // objects that found no .mid row
    bool unclosedQuote = false;  // the .mid ended inside a quoted value
};

MifFileReader *pMifFileOpen(const char *path);
void vMifFileFree(MifFileReader *reader);
// 1 with the next object current; 0 at the end. lineNumber (may be null) gets the
// number of .mif lines before the keyword line, minus one. Objects whose coordinates
// cannot be read, regions whose rings do not hold the points their counts say, and an
// object the .mif's end cuts are left out (counted).
int boMifFileNextObject(MifFileReader *reader, int *lineNumber);
// The host kind of the current object; -1 for one that gives no host object.
int iMifFileObjectKind(const MifFileReader *reader);
int iMifFileAttrCount(const MifFileReader *reader);
// Column i's name and the current object's value (null past the end). The first of
// these calls after boMifFileNextObject splits the object's .mid row.
const char *sMifFileColumnName(MifFileReader *reader, int i);
const char *sMifFileColumnValue(MifFileReader *reader, int i);
// The current object into a host object of its kind: 1, or 0 when the object is of
// another kind or was filled already.
int boMifFileFillLine(MifFileReader *reader, LiLine *line);
int boMifFileFillPolygon(MifFileReader *reader, YgPolygon *polygon);
int boMifFileFillPoint(MifFileReader *reader, PoPoint *point);
int boMifFileFillText(MifFileReader *reader, TeText *text);
// The column whose value gives the objects' height (case-sensitive; empty: none).
void vMifFileSetZAttribute(MifFileReader *reader, const char *name);
void vMifFileSetReadExtent(MifFileReader *reader, const Rect2d *rect);
// The extent of every object of the pair; the reading then starts again at the first
// object. 1.
int boMifFileGetExtent(MifFileReader *reader, Rect2d *rect);
// After the last object: the .mid rows that no object took (empty lines not counted).
int64_t lMifFileRowsLeft(MifFileReader *reader);
// Splits one .mid row at the delimiter into values: blanks around a value are dropped;
// a value that begins with a double quote runs to its closing quote, keeps delimiters,
// blanks and line breaks inside, and takes a doubled quote as one quote.
std::vector<std::string> vecMifSplitRow(std::string_view row, char delimiter);
// Whether a .mid row ends inside a quoted value (its next line belongs to it).
bool boMifRowOpen(std::string_view row, char delimiter);
// The same, followed piece by piece: a row joined from many lines is scanned once.
struct MifRowQuotes {
    bool quoted = false;
    bool valueStart = true;
    // Takes the next piece of the row; true while the row is inside a quoted value.
    bool feed(std::string_view piece, char delimiter);
};
// A TEXT string as stored between its quotes (the rest of the line from behind the
// opening quote): a doubled quote is one quote, "\n" a line break and "\\" a backslash;
// the string ends at the first single quote or at the end.
std::string strMifTextString(std::string_view stored);

// ---- Native table ---------------------------------------------------------------------------

// Field type codes of the table definition.
enum TabFieldType {
    kTabFieldUnknown = 0,
    kTabChar = 1,
    kTabInteger = 2,
    kTabSmallInt = 3,
    kTabDecimal = 4,
    kTabFloat = 5,
    kTabDate = 6,
    kTabLogical = 7,
    kTabDateTime = 8,
    kTabTime = 9,
    kTabLargeInt = 10,
};

enum TabTableType { kTabNative = 0, kTabLinked = 1, kTabDbf = 2 };

struct TabField {
    std::string name;  // 99 characters at most
    int type = kTabFieldUnknown;
    std::string typeWord;  // as the definition spells it
    int width = 0;
    std::string value;  // 255 characters at most
};

// The .map header values the reader uses.
struct TabMapHeader {
    int blockSize = 0;
    int32_t bounds[4] = {};  // xmin, ymin, xmax, ymax in integers
    int quadrant = 0;
    double scaleX = 0;
    double scaleY = 0;
    double displacementX = 0;
    double displacementY = 0;
};

// One section of a polyline or region: its vertices are vertices[first, first+count).
struct TabSection {
    int64_t count;
    int32_t holes;
    int64_t first;
};

struct MapInfoTabReader {
    FILE *id = nullptr;
    FILE *map = nullptr;
    FILE *dat = nullptr;
    TextReader *tab = nullptr;
    std::string path;
    int64_t mapSize = 0;
    int64_t datSize = 0;
    TabMapHeader header;
    // The current block, held whole.
    int64_t blockIndex = -1;
    std::vector<unsigned char> block;
    int blockType = 0;
    int32_t blockCentreX = 0;
    int32_t blockCentreY = 0;
    int64_t nextBlock = 0;
    int position = 0;  // inside the block
    // Blocks met since the last seek: a chain that comes back to one of them loops.
    std::vector<int64_t> chain;
    bool shortRead = false;
    // The current object.
    int type = 0;
    int32_t rowId = 0;
    int64_t rowNumber = 0;          // from 1, counting every .id entry
    std::vector<Point2d> vertices;  // map coordinates
    std::vector<TabSection> sections;
    Point2d at{};                   // a point's or text's position
    Point2d corners[2] = {};        // an arc's or ellipse's rectangle
    Rect2d bounds{};                // the object's bounding rectangle, minima first
    int32_t startAngle = 0;         // arcs: whole degrees after the quadrant rules
    int32_t endAngle = 0;
    int32_t textAngle = 0;          // tenths of a degree
    std::string text;
    bool ready = false;
    // Objects left out as damaged, and the first one's reason.
    int damaged = 0;
    std::string firstDamage;
    // What the walk met, for the read's message.
    int64_t objects = 0;        // rows with an object in the geometry file
    int64_t noGeometry = 0;     // rows without an object
    int64_t deletedRows = 0;    // rows marked deleted
    int64_t firstDeletedRow = 0;
    int64_t untaken = 0;        // objects of types that give no host object
    int64_t rowsPastDat = 0;    // rows whose attribute record lies past the .dat's end
    // The table.
    bool definitionFound = false;  // "Definition Table" with a "Fields" line
    MapInfoCharset charset;
    size_t namesLost = 0;  // letters of the field names made '?'
    int tableType = kTabNative;
    std::vector<TabField> fields;
    int headerLength = 0;
    int recordLength = 0;
    int64_t datRecords = 0;    // the rows the .dat header counts
    int datFields = 0;         // the fields the .dat header describes
    bool widthsKnown = false;  // the .dat header fits the field count
    bool widthsFit = false;    // and the widths fit in a record
    std::vector<unsigned char> record;
    int64_t recordRow = 0;   // the row whose record is in record (0: none)
    size_t recordGot = 0;    // the bytes of it the .dat held
    int64_t datAt = -1;      // where the .dat stands after the last record read (-1: unknown)
    bool recordDecoded = false;
    char zName[kMifZNameSize] = {};
    Rect2d readExtent{};
    bool readExtentSet = false;
};

// Opens the four files of path's table (each found whatever the case of its
// extension), reads the .map header, the table definition and the .dat header. Null
// when a file is missing or the header is unusable; why (when given) gets the reason.
MapInfoTabReader *pMapInfoTabFileOpen(const char *path, std::string *why = nullptr);
void vMapInfoTabFileFree(MapInfoTabReader *reader);
// 1 with the next object current; 0 at the end of the row index. rowId (may be null)
// gets the object's row id.
int boMapInfoTabFileNextObject(MapInfoTabReader *reader, int32_t *rowId);
int iMapInfoTabFileObjectKind(const MapInfoTabReader *reader);
int iMapInfoTabFileAttrCount(const MapInfoTabReader *reader);
// Field i's name and the current row's value (null past the end); the first of these
// calls for an object decodes its attribute record.
const char *sMapInfoTabFieldName(MapInfoTabReader *reader, int i);
const char *sMapInfoTabFieldValue(MapInfoTabReader *reader, int i);
int boMapInfoTabFileFillLine(MapInfoTabReader *reader, LiLine *line);
int boMapInfoTabFileFillPolygon(MapInfoTabReader *reader, YgPolygon *polygon);
int boMapInfoTabFileFillPoint(MapInfoTabReader *reader, PoPoint *point);
int boMapInfoTabFileFillText(MapInfoTabReader *reader, TeText *text);
void vMapInfoTabFileSetZAttribute(MapInfoTabReader *reader, const char *name);
void vMapInfoTabFileSetReadExtent(MapInfoTabReader *reader, const Rect2d *rect);
// The header bounds in map coordinates, minima first. 1.
int boMapInfoTabFileGetExtent(const MapInfoTabReader *reader, Rect2d *rect);

// Integer to map coordinates by the header's scales, displacements and quadrant.
void vMapInfoTabToMap(const TabMapHeader *header, int64_t ix, int64_t iy, double *x, double *y);
// An arc's stored angles (tenths of a degree) as the whole degrees the arc is sampled
// from, after the quadrant rules.
void vMapInfoTabArcAngles(int quadrant, int startTenths, int endTenths, int32_t *start, int32_t *end);
// The value of one field of a native record from its bytes (width bytes at p). Floats
// keep every digit they hold (at least three decimals); dates are YYYYMMDD, times
// hhmmssmmm and date-times both together, as the MIF form of the table writes them; a
// date or time that holds no value gives "".
std::string strMapInfoTabFieldValue(int type, const unsigned char *p, int width);
// The position of a text, the start of its base line, from the box that holds the
// turned text (map coordinates), its height and its angle in degrees (both MapInfo
// files store the box of the turned text, the MIF its height as the box's).
void vMapInfoTabTextPosition(const Rect2d *box, double height, double angleDegrees, Point2d *at);

// ---- Format entries ----------------------------------------------------------------------

int boMifOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boMifClose(ConverterContext *ctx);
int boMifRead(ConverterContext *ctx);
int boMifScanAttributes(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows);
int boMifGetExtent(ConverterContext *ctx, const char *path, double extent[4]);

int boMapInfoTabOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boMapInfoTabClose(ConverterContext *ctx);
int boMapInfoTabRead(ConverterContext *ctx);
int boMapInfoTabScanAttributes(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows);
int boMapInfoTabGetExtent(ConverterContext *ctx, const char *path, double extent[4]);

// The import options dialog "IMPOPT_MIFTAB" of both MapInfo rows (section
// "Cnv_MIFTAB_Import" of hlv2cnv.ini, mapinfo_dialog.cpp): 1 on OK, 0 on Cancel.
int iMifTabImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
INT_PTR CALLBACK DlgProcImpoptMiftab(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
