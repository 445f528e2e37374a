// PXY point file ("XYZ-COORD-FILE"): a two-line header and fixed-column rows of named
// points. Lines travel as runs of points whose dotted numeric names count up by one in
// their last digit (12.01, 12.02, ...): reading turns such runs into 3D lines and
// every other row into a point with S_OBJID, S_FCODE and S_REMARK; writing gives each
// line's vertices consecutive names so that the lines come back.
//
// Header (75 characters a line): "{0:14}  ,{1:5},{2:10},{3:40}," of ("XYZ-COORD-FILE",
// "V1.00", the UTC date "yyyy-mm-dd", "") and "{0:40},,{1:32}," of two empty texts.
// Point row, "{0:13} {1:<12.4f} {2:<12.4f} {3:>10.4f} {4:8} {5:1} {6:12}{7:1}" of
// (name, north, east, height, code, flag, remark, ","):
//   1-13 name, 15-26 north, 28-39 east, 41-50 height, 52-59 code, 61 flag,
//   63-74 remark, 75 ",".
// No value leaves its columns: a text longer than its field is cut to it, a number is
// written with fewer decimals when four do not fit, and an object with a coordinate
// that does not fit even without decimals is not written; the writer says what it
// changed. A height that does not count (at most -99998) is written as -99999.000.
// The reader takes the same columns; lines of any length are read whole. A row whose
// separator before the north, east or height column is not blank holds a value that
// ran over its columns (a file from elsewhere), and is skipped. Every line ends with
// CR LF on disk.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/stream.h"
#include "formats/survey/common/survey_io.h"

struct PxyPointRecord {
    std::string name;
    double x = 0;  // east
    double y = 0;  // north
    double z = 0;  // height
    std::string code;
    char flag = ' ';  // read from column 61, not used further
    std::string remark;
};

// A row the reader could not take: its line number (from 1) and why: the coordinate
// column that held no number, or the separator column that was not blank.
struct PxyRowError {
    int lineNo;
    const char *column;  // "north", "east" or "height"; null for a separator
    int separator;       // the column (from 1) that should have been blank
};

// What the writer changed so that every value keeps its columns: per column, how many
// values and the first of them as it was and as written.
struct PxyFitNote {
    const char *column;  // "name", "north", ...
    int width;
    int count = 0;
    std::string first;
    std::string written;
};

// A host object the writer left out: its kind ("point", "line"), id, and whether for a
// coordinate that is not a finite number (else one too wide for its column).
struct PxyRefused {
    const char *kind;
    int32_t id;
    bool notFinite;
};

struct PxyFileRecord {
    std::string fileType;
    std::string version;
    std::string date;
    std::string headerLine2;
    // The rows read, kept in blocks (millions of them grow without moving); with take
    // set, each row goes to take as it is read and none is kept.
    std::deque<PxyPointRecord> points;
    std::function<void(PxyPointRecord &&)> take;
    std::vector<PxyRowError> errors;
    // Writing: host objects left out, and the values changed to keep their columns.
    std::vector<PxyRefused> refused;
    std::vector<PxyFitNote> notes;
    // Writing: the host's points and lines whose rows were made.
    long pointsWritten = 0;
    long linesWritten = 0;
};

// The per-file state in formatState from open to close: the input (reading) or the
// output (writing), the record of the file last read and the path for messages.
struct PxyState {
    TextReader *in = nullptr;
    FILE *out = nullptr;
    PxyFileRecord record;
    std::string path;
};

// ---- The file ----------------------------------------------------------------------

// Header and rows of the whole input; a missing input gives an empty record.
PxyFileRecord pPxyFileRead(TextReader *in);
void vPxyReadHeader(TextReader *in, PxyFileRecord &record);
// Every further line is a point row; blank lines are passed over, and a row without a
// number in one of its coordinate columns is left out and listed in record.errors.
// With record.take set, the lines are read on a thread of their own and the rows
// handed to take on the calling thread, in order.
void vPxyReadPointRows(TextReader *in, PxyFileRecord &record, int firstLineNo);
// A row taken: to record.take, or kept in record.points.
void vPxyKeepRow(PxyFileRecord &record, PxyPointRecord &&point);
// One point row; null when it is taken, else the name of the coordinate column that
// holds no number (columns beyond the end of the row count as empty), or "separator"
// with *separator the column that is not blank.
const char *sPxyParsePointRow(std::string_view line, PxyPointRecord *point, int *separator = nullptr);

// The header lines and a point row. Always true: a failed write stays in the stream's
// error flag, which the write entry tests.
bool boPxyFileWriteHeader(FILE *out);
bool boPxyFileWritePoint(FILE *out, const PxyPointRecord &point);
// The rows that make hands to its sink, written to out one after another as
// boPxyFileWritePoint writes them. They are formatted and written on a thread of their
// own while make goes on; every row is out when the call returns.
using PxyRowSink = std::function<void(const PxyPointRecord &)>;
void vPxyWriteRows(FILE *out, const std::function<void(const PxyRowSink &)> &make);
// The header lines for a date, and a point row, without line ends.
std::string strPxyHeaderLine1(int year, int month, int day);
std::string strPxyHeaderLine2();
// The row of a point; every value within its columns (texts cut, numbers with as many
// of their four decimals as fit, a height that does not count as -99999).
std::string strPxyPointRow(const PxyPointRecord &point);
// The same row appended to row.
void vPxyAppendPointRow(std::string &row, const PxyPointRecord &point);
// A number as its column takes it: four decimals, or fewer when they do not fit width;
// false when it does not fit even without decimals.
bool boPxyNumberText(double value, int width, std::string *text);
// Today's date in UTC: year, month (1-12), day.
void vPxyTodayUtc(int *year, int *month, int *day);

// ---- Point-name runs ---------------------------------------------------------------

// The name holds a "." and, with its first "." read as "0", only decimal digits.
bool boPxyNameIsNumeric(std::string_view name);
// b follows a in the last digit, with at most one carry ("1.09" -> "1.10"); b may have
// more characters in front ("1.05" -> "11.06").
bool boPxyNameIsSuccessor(std::string_view a, std::string_view b);
// b is a with the digits after its "." counted up by one, any number of carries but
// none into the "." and the same length ("1.099" -> "1.100"): the names the writer gives
// the vertices of an unnamed line of more than 99 vertices.
bool boPxyNameFollowsInDecimals(std::string_view a, std::string_view b);
// p starts or continues a run with q: dotted numeric names, q the successor of p by
// either of the two rules above.
bool boPxyIsConsecutivePair(const PxyPointRecord &p, const PxyPointRecord *q);
// The last character goes up by one; a "9" becomes "0" and carries into the character
// before it. A carry past the first character puts a "1" in front ("99" -> "100").
void vPxyNameIncrement(std::string &name);

// Host objects from the rows as they come: runs become 3D lines (id 1, labelled with
// the run's first name), other rows points (id 0) with S_OBJID, S_FCODE and S_REMARK.
// A row waits for the next one, which tells whether it starts a run; finish() makes
// what the last row is.
class PxyObjectBuilder {
public:
    explicit PxyObjectBuilder(ConverterContext *ctx);
    void add(PxyPointRecord &&row);
    void finish();

private:
    void point(const PxyPointRecord &row);
    ConverterContext *ctx_;
    ViFields *fields_;
    PxyPointRecord waiting_;
    bool hasWaiting_ = false;
    bool fieldsFound_ = false;
    int field_[3] = {-1, -1, -1};  // S_OBJID, S_FCODE, S_REMARK
    LiLine *line_ = nullptr;  // the run waiting_ ends, while it may go on
};
// The first vertex name of the n-th unnamed line: "n.01" for up to 99 names (a name for
// each vertex and one left out between parts), and one more decimal for each tenfold
// beyond ("n.001" for 100 to 999), so that counting up never carries into the "." and
// each part of the line reads back as one run.
std::string strPxyUnnamedLineBase(int number, size_t nameCount);
// Rows from the host's points (their own fields) and lines (vertices named from the
// line's name, or from strPxyUnnamedLineBase for an unnamed line; one name is left out
// between the parts of a line, which read back as lines of their own), each handed to
// row as it is made, points first. An object with a vertex whose x or y is not a finite
// number, or does not fit its column, is left out and named in record.refused; a height
// that is not a finite number becomes kHv2grNoHeight. Texts longer than their columns
// are cut and numbers that need it lose decimals, each counted in record.notes. False,
// and no row, when neither collection is given.
// What the rows cannot hold beyond that (a point's rotation and fields other than
// S_OBJID, S_FCODE and S_REMARK; a line's fields, arcs, clothoids, parts and closing)
// goes to losses when given.
bool boPxyMakeRows(PoPoints *points, LiLines *lines, PxyFileRecord &record,
                   const std::function<void(const PxyPointRecord &)> &row, SurveyWriteLosses *losses = nullptr);

// ---- Format entries (the format-entry contract of the core's format table) ----------

int boPxyOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boPxyClose(ConverterContext *ctx);
int boPxyRead(ConverterContext *ctx);
int boPxyWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boPxyExportSetup(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int boPxyImportSetup(ConverterContext *ctx, int formatId, const FormatRow *rows, int rowCount);
int boPxyScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                        const FormatRow *rows);
int boPxyGetExtent(ConverterContext *ctx, const char *path, double extent[4]);
// Makes section current in the context's settings file (read only; the format keeps no
// settings of its own).
void vPxySelectIniSection(ConverterContext *ctx, const char *section);
