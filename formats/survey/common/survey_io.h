// Plumbing that the survey coordinate lists share: the per-file state of the plain
// list formats, rows written in the C locale with an explicit CR LF, and the
// locale-free number scanners that stand in for sscanf, atoi and atof.
//
// Rows are built completely in memory and written with one call. A value is never cut
// to its printf field: the writers ask boSurveyFitsColumn first and leave out an object
// with a value wider than its column, which the write's message says.
// Files are opened in binary mode: the line end on disk is exactly the "\r\n" written
// here, whatever the platform's text mode would do.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <initializer_list>
#include <vector>

#include "core/attrlist.h"
#include "core/context.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/roads.h"
#include "core/stream.h"

// ---- Output files and their failures -----------------------------------------------
// The core's output helpers (core/output.h) under the names the survey formats use.
inline FILE *pSurveyCreate(const char *path) { return pCnvOutputCreate(path); }
inline bool boSurveyWriteDone(FILE *out) { return boCnvOutputDone(out); }
inline int boSurveyCloseOutput(ConverterContext *ctx, FILE *out, const char *path) {
    return boCnvOutputClose(ctx, out, path);
}

// The open file of a plain list format, kept in the context's formatState from open
// to close: exactly one of out (writing context) and in (reading context) is set; path
// names the file in messages.
struct SurveyFile {
    FILE *out;
    TextReader *in;
    char path[kCnvPathSize];
};

// Opens path by the context's direction: a writing context creates or truncates it,
// a reading one opens a TextReader on it. Null when the file cannot be opened.
SurveyFile *pSurveyFileOpen(const ConverterContext *ctx, const char *path);
// Closes whichever side is open and frees the state; null allowed. 0 when the output's
// writes or its close failed (see boSurveyCloseOutput), else 1.
int boSurveyFileClose(ConverterContext *ctx, SurveyFile *file);
// The open entry of the plain list formats: the state goes into formatState; 1 when
// the file opened.
int boSurveyFileOpenEntry(ConverterContext *ctx, const char *path);
// The close entry: closes and frees formatState, which becomes null; the result of
// boSurveyFileClose.
int boSurveyFileCloseEntry(ConverterContext *ctx);
// The state of an open file, or null.
inline SurveyFile *pSurveyFileOf(ConverterContext *ctx) {
    return ctx ? static_cast<SurveyFile *>(ctx->formatState) : nullptr;
}

// printf-style formatting in the C locale appended to row; the full text is kept
// whatever its length.
void vSurveyAppendF(std::string &row, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The pieces of a row without a format to parse, for the rows written by the million:
// "%*.*lf" of value (the C library's text), and "%-*.*s" of text (cut to width, padded
// with blanks).
void vSurveyAppendFixed(std::string &row, double value, int width, int decimals);
void vSurveyAppendText(std::string &row, std::string_view text, size_t width);
// "%*d" of value: right-aligned in width columns, never cut.
void vSurveyAppendInt(std::string &row, int32_t value, int width);
// Writes row followed by CR LF with one call (a failure stays in out's error flag).
void vSurveyPutLine(FILE *out, const std::string &row);
// vSurveyAppendF into a fresh row, then vSurveyPutLine.
void vSurveyPutRow(FILE *out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The next line of in without its line end; false at the end of input. A line longer
// than kTextRdLineMax is read past but left out: it reads as an empty line, and is
// counted for the road to tell (vTextRdNoteLineLeftOut).
bool boSurveyReadLine(TextReader *in, std::string &line);

// ---- Locale-free scanning -----------------------------------------------------------
// Each scanner consumes from the front of text: white space (as the C locale's isspace)
// is skipped, then the number; on success text is left behind it. On failure text is
// left unchanged and the result is 0.

// An optional sign and decimal digits; values beyond 32 bits saturate.
int boSurveyScanInt(std::string_view &text, int32_t *value);
// The same, but a value beyond 32 bits is refused: a number that ran into the digits of
// the value after it is no number of its own.
int boSurveyScanInt32(std::string_view &text, int32_t *value);
// A finite decimal real as strtod reads it (sign, digits, point, exponent); "inf",
// "nan" and values out of range of a double are refused.
int boSurveyScanDbl(std::string_view &text, double *value);
// A real written with exactly `decimals` digits after its point ("%.3f" output): an
// optional minus, at least one digit, the point and the decimals. A value that touches
// the one before it (no blank between) is told apart by its fixed decimals.
int boSurveyScanFixedDecimals(std::string_view &text, int decimals, double *value);
// 1 when text holds nothing but white space.
int boSurveyIsBlank(std::string_view text);

// atoi and atof without the locale: leading white space skipped, the longest numeric
// prefix read, 0 when there is none.
int32_t iSurveyAtoi(std::string_view text);
double dSurveyAtof(std::string_view text);

// ---- Numbers as a read takes them ---------------------------------------------------
// A coordinate that is missing or no number is never read as 0: the reader leaves its
// row (or vertex) out and counts it (kSurveyRowBadNumber).
enum class SurveyNum { kOk, kEmpty, kBad };
// A field that holds one number with nothing but white space around it: kEmpty when it
// holds nothing else, kBad for anything that is no number or more than one ("abc",
// "nan", "inf", "1e999", "6643000,500", a NUL byte within).
SurveyNum eSurveyNumber(std::string_view field, double *value);
// The number of columns first..last (from 1) of a fixed-column row, as eSurveyNumber
// takes it. Also kBad when the number runs on over the column's end: digits on both
// sides of the border, unless the column ends in the written form (a point and exactly
// `decimals` digits), as a value that fills its column does.
SurveyNum eSurveyColumnNumber(std::string_view line, int first, int last, int decimals, double *value);

// What the survey readers count, each said once per read in its message.
extern const CnvLossKind kSurveyRowBadNumber;  // a row left out: a coordinate missing or no number
extern const CnvLossKind kSurveyLineNoRow;     // a line that is no row of the format
extern const CnvLossKind kSurveyRowCut;        // the last row, cut short by the file's end

// The lines of a read: rows the format knows and lines that are none. Lines that are no
// rows are counted as they come (kSurveyLineNoRow); when they are most of the file,
// finish() says so: the file may be of another format.
class SurveyLineTally {
public:
    explicit SurveyLineTally(ConverterContext *ctx) : ctx_(ctx) {}
    void row() { ++rows_; }
    // Line lineNo (from 1) is no row of the format.
    void notRow(int lineNo);
    long rows() const { return rows_; }
    long others() const { return others_; }
    void finish(const char *format);

private:
    ConverterContext *ctx_;
    long rows_ = 0;
    long others_ = 0;
};

// The next line of in, as boTextRdGetLine reads it into buffer (at most size-1
// characters, the rest of a longer line passed over), as a view that keeps every byte
// of it: a NUL byte stays in the line, where it is no part of any number. *ended says
// whether the line had a line end (a file cut short ends without one). False at the end
// of the input.
bool boSurveyReadRow(TextReader *in, char *buffer, int size, std::string_view *line, bool *ended);

// Columns first..last (counted from 1, inclusive) of a line; the part beyond the end
// of the line is empty.
inline std::string_view svSurveyColumns(std::string_view line, int first, int last) {
    if (first < 1 || last < first || static_cast<size_t>(first) > line.size()) return {};
    return line.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}
// Columns from first (counted from 1) to the end of the line; empty beyond the end.
inline std::string_view svSurveyFrom(std::string_view line, int first) {
    if (first < 1 || static_cast<size_t>(first) > line.size()) return {};
    return line.substr(static_cast<size_t>(first - 1));
}
// text without the characters of set at both ends, or at its end only.
std::string_view svSurveyTrim(std::string_view text, std::string_view set);
std::string_view svSurveyTrimRight(std::string_view text, std::string_view set);

// Copies text into a bounded buffer of size bytes (cut, always terminated).
void vSurveyCopy(char *dst, int size, std::string_view text);

// ---- The writer's per-object steps --------------------------------------------------
// What write(object) did with one object: wrote it (the ledger counts it written), left
// it out (the writer said why), or stopped the walk.
enum class SurveyStep { kWritten, kLeftOut, kStop };

// For each line (point) in collection order: objectAttrs cleared, the host's
// write-attribute callback (0 skips the object), X-ref, then write(object). Lines pass
// through X-ref with the line itself, or with no object when xrefWithObject is false.
// False when a write stopped the walk.
template <class Write>
bool boSurveyWriteLines(ConverterContext *ctx, LiLines *lines, bool xrefWithObject, Write write) {
    CnvLedger &ledger = cnvLedger(ctx);
    for (LiLine *line = LiLinesGetFirst(lines); line; line = LiLinesGetNext(lines, line)) {
        vAttrListClear(ctx->objectAttrs);
        if (!iCnvCallWriteLineAttr(ctx, lines, line)) continue;
        boCnvApplyXref(ctx, kKindLine, xrefWithObject ? line : nullptr, ctx->objectAttrs);
        const SurveyStep step = write(line);
        if (step == SurveyStep::kStop) return false;
        if (step == SurveyStep::kWritten) ledger.written(kKindLine);
    }
    return true;
}

template <class Write>
bool boSurveyWritePoints(ConverterContext *ctx, PoPoints *points, Write write) {
    CnvLedger &ledger = cnvLedger(ctx);
    for (PoPoint *point = PoPointsGetFirst(points); point;
         point = PoPointsGetNext(points, point)) {
        vAttrListClear(ctx->objectAttrs);
        if (!iCnvCallWritePointAttr(ctx, points, point)) continue;
        boCnvApplyXref(ctx, kKindPoint, point, ctx->objectAttrs);
        const SurveyStep step = write(point);
        if (step == SurveyStep::kStop) return false;
        if (step == SurveyStep::kWritten) ledger.written(kKindPoint);
    }
    return true;
}

// A host line or polygon may hold several parts (a polygon's rings, the pieces of a
// line): an element of type 97 ends its part and the element after it begins the next.
// The coordinate lists have no row that says "a further part of the same object", and
// writing the elements as one run would join each part's end to the next part's start
// by a segment that is not there. Their writers therefore write each part as an object
// of its own, in the form the format has for a line, with the object's code and name.
inline bool boSurveyEndsPart(const LiElm *elm) {
    return LiElmGetType(elm) == kLiElmPartEnd;
}

// The index of the field of that name in the table, the field added when it is absent;
// -1 when it cannot be (a null table, an empty name, a full table). A reader looks its
// fields up once this way and sets each object's values by index.
int iSurveyFieldIndex(ViFields *fields, const char *name);

// Coordinates the lists cannot hold. A vertex whose x or y is not a finite number (NaN,
// infinity) has no row text a reader takes back, so its object is refused: the object
// is not written, the write's message counts it (vSurveyLeftOut), the rest of the file
// is written and the write answers 0. A height that is not a finite number is written as
// the format's missing height (ptSurveyWritable gives kHv2grNoHeight for it).
inline bool boSurveyIsFinite(const Point3d &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
// Every element point of a line or polygon is finite in x and y.
bool boSurveyLineIsFinite(const LiLine *line);
// p with a height that is not a finite number replaced by kHv2grNoHeight.
inline Point3d ptSurveyWritable(const Point3d &p) {
    return {p.x, p.y, std::isfinite(p.z) ? p.z : kHv2grNoHeight};
}
// "<format>: <kind> <id> has a coordinate that is not a finite number and is not
// written", said on its own (for a writer that keeps no ledger of its own objects).
void vSurveyReportNotFinite(ConverterContext *ctx, const char *format, const char *kind, int32_t id);
// The writers' test: true, with the object counted in the write's message and *refused
// set, when the line (of the named kind: "line" or "polygon") or point has a coordinate
// that is not finite and is to be left out.
bool boSurveyRefusesLine(ConverterContext *ctx, const char *format, const char *kind, const LiLine *line,
                         bool *refused);
bool boSurveyRefusesPoint(ConverterContext *ctx, const char *format, const PoPoint *point, bool *refused);

// ---- Values and what a writer cannot hold ------------------------------------------
// Whether value written as "%*.*f" (width, decimals) takes at most width characters.
bool boSurveyFitsColumn(double value, int width, int decimals);

// The object kinds' losses of the survey list writers, each said once per write through
// the ledger: objects left out because a value is wider than its column or not a
// finite number (counted with their object kind, so the core's check of what was
// written knows them), and what the formats have no place for.
extern const CnvLossKind kSurveyLineTooWide;
extern const CnvLossKind kSurveyPointTooWide;
extern const CnvLossKind kSurveyPolygonTooWide;
extern const CnvLossKind kSurveyLineNotFinite;
extern const CnvLossKind kSurveyPointNotFinite;
extern const CnvLossKind kSurveyPolygonNotFinite;
// "<kind> <id>: <why>" counted under the kind's object kind.
void vSurveyLeftOut(ConverterContext *ctx, int objectKind, int32_t id, bool notFinite, std::string_view why);

// What the coordinate lists have no row for, said once per write: a point's rotation, a
// clothoid (written by its end points, straight), an arc (where the format has none:
// written as its chord), a line of several parts (written as one line per part), and
// the attributes beyond the format's fields (their names said in a note at finish()).
class SurveyWriteLosses {
public:
    // pointFields, lineFields: the attribute names the format writes for points and for
    // lines and polygons (S_FCODE, S_OBJID, ...); arcs: whether the format holds arcs;
    // closed: whether it holds closed lines (a list that does not writes a closed line
    // open, without its closing segment).
    SurveyWriteLosses(ConverterContext *ctx, const char *format, std::initializer_list<const char *> pointFields,
                      std::initializer_list<const char *> lineFields, bool arcs, bool closed);
    // A point: its rotation, and the attributes of the context's objectAttrs.
    void point(const PoPoint *point);
    // A line or polygon (kind kKindLine or kKindPolygon): its clothoids, its arcs when the
    // format has none, its parts when splitParts (several parts become several objects),
    // its closing when the format has no closed lines, and the attributes of objectAttrs.
    void line(const LiLine *line, int kind, bool splitParts);
    // The same for a writer that takes the objects' own fields rather than objectAttrs.
    void point(const PoPoint *point, ViFields *fields);
    void line(const LiLine *line, int kind, bool splitParts, ViFields *fields);
    // The attributes of objectAttrs beyond the format's fields.
    void attributes(int kind);
    // The object's fields beyond the format's fields.
    void fields(int kind, ViFields *fields, const void *object);
    // Says the names of the attributes not written.
    void finish();

private:
    ConverterContext *ctx_;
    const char *format_;
    std::vector<std::string> fields_[2];  // by points (0) and lines and polygons (1)
    bool arcs_;
    bool closed_;
    std::vector<std::string> unwritten_[3];  // names by points, lines and polygons
    std::vector<std::string> seen_[3];       // the name last met at each place, the same
    void rotation(const PoPoint *point);
    void geometry(const LiLine *line, int kind, bool splitParts);
    void unwritten(int kind, int index, const char *name);  // names by points (0) and lines/polygons (1)
};

// The object's S_FCODE as the number the numbered lists write: 0 when it is missing or
// empty; false when it is no whole number of 32 bits ("ROAD", "12.5", "3000000000"), which
// such a list cannot hold.
bool boSurveyFcodeNumber(const ConverterContext *ctx, int32_t *value);
// The object left out for its S_FCODE, counted under its object kind.
void vSurveyLeftOutForCode(ConverterContext *ctx, int objectKind, int32_t id);
