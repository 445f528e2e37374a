// Shared plumbing of the survey coordinate lists.
#include "formats/survey/common/survey_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/num.h"
#include "base/str.h"
#include "core/roads.h"

namespace {

// The C locale's isspace, independent of the process locale.
bool isSpace(char c) {
    // The range test works because \t, \n, \v, \f and \r are the consecutive codes 9 to 13. A byte
    // above 127 matches neither half, whether char is signed or not.
    return c == ' ' || (c >= '\t' && c <= '\r');  // blank, or one of \t \n \v \f \r
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // A text of nothing but white space leaves i equal to the size, where substr still gives a
    // valid empty view.
    return text.substr(i);
}

// Tries a buffer on the stack first and turns to the heap when the text does not fit, so short
// rows need no allocation for the formatting. Shared by vSurveyAppendF and vSurveyPutRow.
void vAppendV(std::string &row, const char *format, va_list args) {
    char small[256];
    va_list copy;
    // The first formatting uses up the list it is given. It gets the copy, so that args is still
    // unread if the text has to be formatted a second time.
    va_copy(copy, args);
    const int needed = iNumVsnprintfC(small, sizeof small, format, copy);
    va_end(copy);
    // A negative count means the formatting failed: the row stays as it was and the caller is not
    // told.
    if (needed < 0) return;
    // The count leaves out the closing NUL. 255 characters still fit the 256 bytes, while 256
    // characters would have been cut and take the path below.
    if (needed < static_cast<int>(sizeof small)) {
        row.append(small, static_cast<size_t>(needed));
        return;
    }
    // One byte more than the text for the NUL that the formatter writes; the append below leaves
    // that byte out of the row.
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    iNumVsnprintfC(big.data(), needed + 1, format, args);
    row.append(big.data(), static_cast<size_t>(needed));
}

}  // namespace

SurveyFile *pSurveyFileOpen(const ConverterContext *ctx, const char *path) {
    if (!ctx || !path) return nullptr;
    // The zeroed memory matters: the side that is not opened must stay null for the test below and
    // for boSurveyFileClose. SurveyFile has to remain a plain struct, since no constructor runs
    // here and free() ends it.
    SurveyFile *file = static_cast<SurveyFile *>(calloc(1, sizeof(SurveyFile)));
    if (!file) return nullptr;
    vSurveyCopy(file->path, kCnvPathSize, path);
    if (ctx->direction) {
        file->out = pSurveyCreate(path);
    } else {
        file->in = pTextRdOpen(path);
    }
    // One side was tried, so both being null means that the open failed. The state is freed here
    // and the caller has nothing to close.
    if (!file->out && !file->in) {
        free(file);
        return nullptr;
    }
    return file;
}

int boSurveyFileClose(ConverterContext *ctx, SurveyFile *file) {
    if (!file) return 1;
    // The output is closed before the state is freed because file->path is still needed to name
    // the file. The result is kept in ok, as the file pointer is gone by the time it is returned.
    const int ok = boSurveyCloseOutput(ctx, file->out, file->path);
    vTextRdClose(file->in);
    free(file);
    return ok;
}

int boSurveyFileOpenEntry(ConverterContext *ctx, const char *path) {
    SurveyFile *file = pSurveyFileOpen(ctx, path);
    // A null ctx ends here too, since pSurveyFileOpen gives null for it; that is why ctx can be
    // used below without a test of its own. On failure formatState is left untouched.
    if (!file) return 0;
    ctx->formatState = file;
    return 1;
}

int boSurveyFileCloseEntry(ConverterContext *ctx) {
    if (!ctx) return 0;
    const int ok = boSurveyFileClose(ctx, pSurveyFileOf(ctx));
    // The state was freed by the call above, so the pointer must not outlive it. A second close
    // then finds null and answers 1.
    ctx->formatState = nullptr;
    return ok;
}

bool boSurveyReadLine(TextReader *in, std::string &line) {
    return boTextRdGetLongLine(in, line);
}

void vSurveyAppendF(std::string &row, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vAppendV(row, format, args);
    va_end(args);
}

void vSurveyAppendFixed(std::string &row, double value, int width, int decimals) {
    char text[kNumFixedTextSize];
    row.append(text, static_cast<size_t>(iNumFormatFixed(text, value, width, decimals)));
}

void vSurveyAppendText(std::string &row, std::string_view text, size_t width) {
    // The cut has to come before the padding: width - text.size() is unsigned and would wrap to a
    // huge count for a longer text. With width 4, "ABCDEF" becomes "ABCD" and "AB" becomes "AB"
    // and two blanks.
    if (text.size() > width) text = text.substr(0, width);
    row.append(text);
    row.append(width - text.size(), ' ');
}

void vSurveyAppendInt(std::string &row, int32_t value, int width) {
    char text[kNumIntTextSize];
    const int n = iNumIntFastWrite(text, value);
    // For -42 in width 5, n is 3 and two blanks go in front. For 1234 in width 2 nothing is padded
    // and all four digits are written, which moves the columns behind it to the right.
    if (width > n) row.append(static_cast<size_t>(width - n), ' ');
    row.append(text, static_cast<size_t>(n));
}

void vSurveyPutLine(FILE *out, const std::string &row) {
    if (!out) return;
    // One write per row; the line's memory stays for the next row.
    thread_local std::string line;
    // Row and line end are joined in this buffer so that a single fwrite carries both. assign()
    // replaces the previous row but can reuse its memory.
    line.assign(row);
    line += "\r\n";
    fwrite(line.data(), 1, line.size(), out);
}

void vSurveyPutRow(FILE *out, const char *format, ...) {
    // This buffer is a different one from the buffer in vSurveyPutLine, so the row handed over
    // there is not overwritten while it is copied. It is cleared on entry because it still holds
    // the thread's previous row.
    thread_local std::string row;
    row.clear();
    va_list args;
    va_start(args, format);
    vAppendV(row, format, args);
    va_end(args);
    vSurveyPutLine(out, row);
}

namespace {

// An optional sign and digits, saturated to 32 bits; *overflow says whether it was.
int scanInt(std::string_view &text, int32_t *value, bool *overflow) {
    // The scan works on a copy of the view. text moves on at the very end, so a failure leaves
    // both it and *value unchanged.
    std::string_view p = skipSpace(text);
    size_t i = 0;
    bool negative = false;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    const size_t digits = i;
    int64_t magnitude = 0;
    // The negative side reaches one further than the positive one, so "-2147483648" is read
    // without counting as an overflow.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    *overflow = false;
    for (; i < p.size() && isDigit(p[i]); ++i) {
        // The step is done in 64 bits and magnitude is held at limit after each digit, so next
        // stays near 2.1e10 at most and cannot overflow however many digits follow. "2147483648"
        // gives next = 2147483648, above the limit: the overflow is noted and 2147483647 kept. The
        // remaining digits are still consumed.
        const int64_t next = magnitude * 10 + (p[i] - '0');
        if (next > limit) *overflow = true;
        magnitude = std::min(limit, next);
    }
    // A lone sign, or no digit at all, is no number.
    if (i == digits) return 0;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    text = p.substr(i);
    return 1;
}

}  // namespace

int boSurveyScanInt(std::string_view &text, int32_t *value) {
    bool overflow = false;
    return scanInt(text, value, &overflow);
}

int boSurveyScanInt32(std::string_view &text, int32_t *value) {
    // Scanning a copy keeps the promise that a refused number leaves text where it was: scanInt
    // itself succeeds on an overflow and would already have moved the view behind the digits.
    std::string_view rest = text;
    int32_t v = 0;
    bool overflow = false;
    if (!scanInt(rest, &v, &overflow) || overflow) return 0;
    *value = v;
    text = rest;
    return 1;
}

namespace {

// The plain decimals the files are full of ("6643000.123"): digits with an optional
// point, no exponent, at most 19 digits. Read as a whole number m with f decimals, the
// value is m / 10^f, and when m < 2^53 and f <= 19 both are exact doubles, so the one
// correctly rounded division gives the double nearest the text, as from_chars does.
// False when the text is of another shape (the caller then takes from_chars); else
// *value is set and *stop points behind the number.
bool boQuickDecimal(const char *p, const char *end, double *value, const char **stop) {
    static constexpr double kPow10[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    constexpr ptrdiff_t kMaxDigits = 19;  // their whole number fits 64 bits
    // Unsigned arithmetic: a longer run of digits wraps harmlessly and is refused below.
    uint64_t m = 0;
    const char *first = p;
    // For "6643000.123" this loop gives m = 6643000; the loop behind the point carries on to
    // 6643000123 with decimals = 3, and the value is 6643000123 / 1000.
    for (; p < end && isDigit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
    ptrdiff_t digits = p - first;
    ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char *point = ++p;
        for (; p < end && isDigit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
        decimals = p - point;
        digits += decimals;
    }
    // The digit count is tested along with m because a longer run may have wrapped to a small m
    // that looks valid. Leading zeros count as digits, so a long run of them also goes to
    // from_chars. An 'e' behind the digits may begin an exponent, which is left to from_chars as
    // well.
    if (digits == 0 || digits > kMaxDigits || (p < end && (*p == 'e' || *p == 'E')) || m > (uint64_t{1} << 53))
        return false;
    *value = static_cast<double>(m) / kPow10[decimals];
    *stop = p;
    return true;
}

}  // namespace

int boSurveyScanDbl(std::string_view &text, double *value) {
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    bool negative = false;
    // A single sign is taken here and applied to the result at the end. A second one, as in "+-5",
    // fails the next test.
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars takes no sign of its own here, and nothing but digits or a point may
    // start the number (no "inf", "nan").
    if (p >= end || !(isDigit(*p) || *p == '.')) return 0;
    double v = 0;
    const char *stop = nullptr;
    // Both ways leave v without a sign and stop behind the number, so the code after them need not
    // know which was taken. from_chars reports a value out of the range of a double as an error,
    // which refuses the text.
    if (!boQuickDecimal(p, end, &v, &stop)) {
        const auto [behind, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || !std::isfinite(v)) return 0;
        stop = behind;
    }
    *value = negative ? -v : v;
    text = std::string_view(stop, static_cast<size_t>(end - stop));
    return 1;
}

// With 3 decimals, "123.4567890.123" gives 123.456 and leaves "7890.123" for the next call, where
// a plain real scan would have taken 123.4567890. The shape is checked first by hand, and the
// number is then read by boSurveyScanDbl. A leading plus is refused.
int boSurveyScanFixedDecimals(std::string_view &text, int decimals, double *value) {
    std::string_view p = skipSpace(text);
    size_t i = 0;
    if (i < p.size() && p[i] == '-') ++i;
    const size_t intStart = i;
    while (i < p.size() && isDigit(p[i])) ++i;
    if (i == intStart || i >= p.size() || p[i] != '.') return 0;
    ++i;
    for (int k = 0; k < decimals; ++k, ++i) {
        if (i >= p.size() || !isDigit(p[i])) return 0;
    }
    // The view ends at the last wanted decimal, so boSurveyScanDbl cannot read on into the digits
    // or the exponent that may follow. Its being empty afterwards confirms that the whole piece
    // was the number.
    std::string_view number = p.substr(0, i);
    if (!boSurveyScanDbl(number, value) || !number.empty()) return 0;
    text = p.substr(i);
    return 1;
}

int boSurveyIsBlank(std::string_view text) {
    return skipSpace(text).empty() ? 1 : 0;
}

int32_t iSurveyAtoi(std::string_view text) {
    int32_t v = 0;
    // A value beyond 32 bits comes back as the nearest limit, not as 0, because boSurveyScanInt
    // saturates. A result of 0 does not tell a missing number from a written zero.
    return boSurveyScanInt(text, &v) ? v : 0;
}

double dSurveyAtof(std::string_view text) {
    double v = 0;
    return boSurveyScanDbl(text, &v) ? v : 0.0;
}

namespace {

// A character of a trim set: the sets are a few characters, looked through directly.
bool boInSet(char c, std::string_view set) {
    for (char s : set) {
        if (c == s) return true;
    }
    return false;
}

}  // namespace

// The result is a view into the caller's characters, valid as long as they are. A text made up of
// set characters alone gives an empty view.
std::string_view svSurveyTrimRight(std::string_view text, std::string_view set) {
    size_t end = text.size();
    while (end > 0 && boInSet(text[end - 1], set)) --end;
    return text.substr(0, end);
}

std::string_view svSurveyTrim(std::string_view text, std::string_view set) {
    size_t first = 0;
    while (first < text.size() && boInSet(text[first], set)) ++first;
    return svSurveyTrimRight(text.substr(first), set);
}

void vSurveyCopy(char *dst, int size, std::string_view text) {
    if (!dst || size < 1) return;
    // One byte is kept back for the NUL: with size 4, "ABCDE" is stored as "ABC".
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

bool boSurveyLineIsFinite(const LiLine *line) {
    // A line without elements passes. Heights are not looked at, since boSurveyIsFinite tests x
    // and y alone.
    for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
        Point3d p{};
        vLiElmGetP(line, elm, &p);
        if (!boSurveyIsFinite(p)) return false;
    }
    return true;
}

void vSurveyReportNotFinite(ConverterContext *ctx, const char *format, const char *kind, int32_t id) {
    vCnvReportErrorF(ctx, "%s: %s %d has a coordinate that is not a finite number and is not written",
                     format, kind, static_cast<int>(id));
}

// The format name is not used. A kind other than "polygon" is counted as a line. *refused is set
// but never cleared here, so a writer can set one flag to false before its walk and read it after
// the last object.
bool boSurveyRefusesLine(ConverterContext *ctx, const char *, const char *kind, const LiLine *line,
                         bool *refused) {
    if (boSurveyLineIsFinite(line)) return false;
    const bool polygon = std::string_view(kind) == "polygon";
    vSurveyLeftOut(ctx, polygon ? kKindPolygon : kKindLine, lLiLineGetID(line), true,
                   "a coordinate is not a finite number");
    *refused = true;
    return true;
}

// Works as boSurveyRefusesLine does, with the point's single position tested; *refused is left
// alone when the point passes.
bool boSurveyRefusesPoint(ConverterContext *ctx, const char *, const PoPoint *point, bool *refused) {
    if (boSurveyIsFinite(*pPoPointGetP(point))) return false;
    vSurveyLeftOut(ctx, kKindPoint, lPoPointGetID(point), true, "a coordinate is not a finite number");
    *refused = true;
    return true;
}

// ---- Numbers as a read takes them ---------------------------------------------------

SurveyNum eSurveyNumber(std::string_view field, double *value) {
    std::string_view text = field;
    if (boSurveyIsBlank(text)) return SurveyNum::kEmpty;
    double v = 0;
    // The second test catches what follows a number: "6643000,500" scans as 6643000 and leaves
    // ",500", so the field is bad. *value is set on kOk alone.
    if (!boSurveyScanDbl(text, &v) || !boSurveyIsBlank(text)) return SurveyNum::kBad;
    *value = v;
    return SurveyNum::kOk;
}

namespace {

bool isNumberChar(char c) {
    return isDigit(c) || c == '.';
}

// The column's text ends in a point and exactly `decimals` digits.
bool endsInWrittenForm(std::string_view text, int decimals) {
    // The size test keeps the subtraction below from wrapping. For "1234.567" with 3 decimals the
    // point is looked for at 8 - 3 - 1 = 4, where it stands.
    if (decimals < 0 || text.size() < static_cast<size_t>(decimals) + 1) return false;
    const size_t point = text.size() - static_cast<size_t>(decimals) - 1;
    if (text[point] != '.') return false;
    for (size_t i = point + 1; i < text.size(); ++i) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

}  // namespace

SurveyNum eSurveyColumnNumber(std::string_view line, int first, int last, int decimals, double *value) {
    const std::string_view column = svSurveyColumns(line, first, last);
    const SurveyNum got = eSurveyNumber(column, value);
    if (got != SurveyNum::kOk) return got;
    // Take columns 1 to 8 holding "1234.567" with an 8 in column 9. With 3 decimals the column is
    // in its written form and the 8 belongs to the next value: kOk. With 2 decimals it is not, and
    // the number is taken to run on: kBad. *value has been set by then, so callers must go by the
    // result.
    const size_t behind = static_cast<size_t>(last);  // the first column after it, from 0
    if (behind < line.size() && isNumberChar(line[behind]) && isNumberChar(column.back()) &&
        !endsInWrittenForm(column, decimals)) {
        return SurveyNum::kBad;
    }
    return SurveyNum::kOk;
}

// Each kind carries its wording for one case and for several. The extern declarations in the
// header make these constants visible to the readers; a const at namespace scope would otherwise
// be private to its file.
const CnvLossKind kSurveyRowBadNumber{"row with a missing or unreadable number, left out",
                                      "rows with a missing or unreadable number, left out"};
const CnvLossKind kSurveyRowCut{"row cut short by the end of the file, left out",
                                "rows cut short by the end of the file, left out"};
const CnvLossKind kSurveyLineNoRow{"line that is no row of the format, not read",
                                   "lines that are no rows of the format, not read"};

void SurveyLineTally::notRow(int lineNo) {
    ++others_;
    cnvLedger(ctx_).count(kSurveyLineNoRow, strCnvMessage("line %d", lineNo), {});
}

void SurveyLineTally::finish(const char *format) {
    // Says nothing for an even split. With 3 rows and 4 other lines the note reads 4 of its 7
    // lines. It depends on the reader having called row() for each line it accepted.
    if (others_ == 0 || others_ <= rows_) return;
    cnvLedger(ctx_).note(strCnvMessage("%ld of its %ld lines are no %s rows: it may be a file of another format",
                                       others_, others_ + rows_, format));
}

bool boSurveyReadRow(TextReader *in, char *buffer, int size, std::string_view *line, bool *ended) {
    // The line number is taken before and after the read: it moves on when a line end was
    // consumed, which is how a last line cut short is told from a complete one.
    const int before = iTextRdLineNo(in);
    int length = 0;
    if (!boTextRdGetLineBytes(in, buffer, size, &length)) return false;
    *line = std::string_view(buffer, static_cast<size_t>(length));
    *ended = iTextRdLineNo(in) != before;
    return true;
}

// ---- Values and what a writer cannot hold ------------------------------------------

bool boSurveyFitsColumn(double value, int width, int decimals) {
    // The width bound belongs to the text buffer below, which has kNumFixedTextSize characters.
    if (!std::isfinite(value) || width < 1 || decimals < 0 || width >= kNumFixedTextSize) return false;
    // Most values lie well inside the column: they are told without formatting. A
    // positive value has width - decimals - 1 digits before its point, a negative one a
    // digit fewer for its sign.
    const int digits = width - decimals - 1;
    const double magnitude = std::fabs(value);
    if (digits >= 2 && digits <= 18) {
        double limit = 1;
        for (int i = 1; i < digits; ++i) limit *= 10;  // 10^(digits-1): room for the sign too
        if (magnitude < limit * 0.999) return true;
        if (magnitude > limit * 10.001) return false;
    }
    char text[kNumFixedTextSize];
    // Width 0 asks for the text without padding, so its length is the room the value needs, with
    // rounding included. With width 10 and 3 decimals, 999999.9996 becomes "1000000.000", 11
    // characters, and does not fit although its integer part has just six digits.
    return iNumFormatFixed(text, value, 0, decimals) <= width;
}

const CnvLossKind kSurveyLineTooWide{"line not written: a coordinate is wider than its column",
                                     "lines not written: a coordinate is wider than its column", kKindLine};
const CnvLossKind kSurveyPointTooWide{"point not written: a coordinate is wider than its column",
                                      "points not written: a coordinate is wider than its column", kKindPoint};
const CnvLossKind kSurveyPolygonTooWide{"polygon not written: a coordinate is wider than its column",
                                        "polygons not written: a coordinate is wider than its column",
                                        kKindPolygon};
const CnvLossKind kSurveyLineNotFinite{"line not written: a coordinate is not a finite number",
                                       "lines not written: a coordinate is not a finite number", kKindLine};
const CnvLossKind kSurveyPointNotFinite{"point not written: a coordinate is not a finite number",
                                        "points not written: a coordinate is not a finite number", kKindPoint};
const CnvLossKind kSurveyPolygonNotFinite{"polygon not written: a coordinate is not a finite number",
                                          "polygons not written: a coordinate is not a finite number",
                                          kKindPolygon};

namespace {

// Kinds other than point and polygon are called a line, the same default that vSurveyLeftOut takes
// when it picks the loss.
const char *objectName(int objectKind) {
    switch (objectKind) {
    case kKindPoint: return "point";
    case kKindPolygon: return "polygon";
    default: return "line";
    }
}

}  // namespace

// Chooses the loss by object kind and reason, then counts it with the object's name and a full
// sentence made from why. It only reports: leaving the object out is up to the caller.
void vSurveyLeftOut(ConverterContext *ctx, int objectKind, int32_t id, bool notFinite, std::string_view why) {
    const CnvLossKind *kind = nullptr;
    switch (objectKind) {
    case kKindPoint: kind = notFinite ? &kSurveyPointNotFinite : &kSurveyPointTooWide; break;
    case kKindPolygon: kind = notFinite ? &kSurveyPolygonNotFinite : &kSurveyPolygonTooWide; break;
    default: kind = notFinite ? &kSurveyLineNotFinite : &kSurveyLineTooWide; break;
    }
    const std::string where = strCnvMessage("%s id %d", objectName(objectKind), static_cast<int>(id));
    cnvLedger(ctx).count(*kind, where, where + ": " + std::string(why));
}

namespace {

const CnvLossKind kLineBadCode{"line not written: its S_FCODE is no whole number of 32 bits",
                               "lines not written: their S_FCODE is no whole number of 32 bits", kKindLine};
const CnvLossKind kPointBadCode{"point not written: its S_FCODE is no whole number of 32 bits",
                                "points not written: their S_FCODE is no whole number of 32 bits", kKindPoint};

}  // namespace

bool boSurveyFcodeNumber(const ConverterContext *ctx, int32_t *value) {
    std::string_view text = sAttrListLookup(ctx->objectAttrs, "S_FCODE");
    if (boSurveyIsBlank(text)) {
        *value = 0;
        return true;
    }
    // "12.5" scans as 12 and leaves ".5", so the answer is false although *value now holds 12;
    // callers must not use it then. "3000000000" is already refused by the scan and leaves *value
    // alone.
    return boSurveyScanInt32(text, value) && boSurveyIsBlank(text);
}

void vSurveyLeftOutForCode(ConverterContext *ctx, int objectKind, int32_t id) {
    const std::string where = strCnvMessage("%s id %d", objectName(objectKind), static_cast<int>(id));
    // The code is looked up again in objectAttrs for the message, so this has to be called while
    // the object's attributes are still in the context, before the walk clears them for the next
    // one.
    cnvLedger(ctx).count(objectKind == kKindPoint ? kPointBadCode : kLineBadCode, where,
                         where + ": its S_FCODE '" + std::string(sAttrListLookup(ctx->objectAttrs, "S_FCODE")) +
                             "' is no whole number of 32 bits");
}

// ---- What a writer has no place for --------------------------------------------------

namespace {

// Unlike the kinds above, these name no object kind: the object itself is still written and just a
// property of it is lost.
const CnvLossKind kRotationLost{"point rotation not written", "point rotations not written"};
const CnvLossKind kClothoidStraight{"clothoid written as a straight segment", "clothoids written as straight segments"};
const CnvLossKind kArcAsChord{"arc written as its chord", "arcs written as their chords"};
const CnvLossKind kPartsSplit{"line of several parts, written as one line per part",
                              "lines of several parts, written as one line per part"};
const CnvLossKind kClosedOpen{"closed line written open", "closed lines written open"};

}  // namespace

// The field names are copied, but format and ctx are kept as pointers and must stay valid until
// finish() has run.
SurveyWriteLosses::SurveyWriteLosses(ConverterContext *ctx, const char *format,
                                     std::initializer_list<const char *> pointFields,
                                     std::initializer_list<const char *> lineFields, bool arcs, bool closed)
    : ctx_(ctx), format_(format), fields_{{pointFields.begin(), pointFields.end()}, {lineFields.begin(), lineFields.end()}},
      arcs_(arcs), closed_(closed) {}

void SurveyWriteLosses::rotation(const PoPoint *point) {
    const double rotation = dPoPointGetRotation(point);
    // NaN compares unequal to 0, so it needs its own test to be treated as no rotation.
    if (rotation != 0 && !std::isnan(rotation)) {
        cnvLedger(ctx_).count(kRotationLost, strCnvMessage("point id %d", static_cast<int>(lPoPointGetID(point))), {});
    }
}

void SurveyWriteLosses::point(const PoPoint *point) {
    rotation(point);
    attributes(kKindPoint);
}

void SurveyWriteLosses::point(const PoPoint *point, ViFields *fields) {
    rotation(point);
    // The parameter hides the method of the same name, hence this->.
    this->fields(kKindPoint, fields, point);
}

void SurveyWriteLosses::geometry(const LiLine *line, int kind, bool splitParts) {
    // Most lines lose nothing: the place is only made for a case.
    const auto count = [&](const CnvLossKind &loss) {
        cnvLedger(ctx_).count(loss, strCnvMessage("%s id %d", objectName(kind), static_cast<int>(lLiLineGetID(line))),
                              {});
    };
    int parts = 1;
    for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
        const LiElm *next = LiElmGetNext(line, elm);
        switch (LiElmGetType(elm)) {
        case kLiElmClothoid:
            if (next) count(kClothoidStraight);
            break;
        case kLiElmArc2p:
        case kLiElmArc3pStart:
            // An arc needs a segment to lose its shape on: the last element has one when the line
            // closes back to its start, as a polygon does.
            if (!arcs_ && (next || boLiLineIsPolygon(line))) count(kArcAsChord);
            break;
        case kLiElmPartEnd:
            // A part end with nothing behind it begins no further part, so a line that merely
            // finishes with one still counts as a single part.
            if (next) ++parts;
            break;
        default:
            break;
        }
    }
    // Counted once for the line, however many parts it has, whereas clothoids and arcs above are
    // counted one by one.
    if (splitParts && parts > 1) count(kPartsSplit);
    if (!closed_ && kind == kKindLine && boLiLineIsPolygon(line) && LiElmGetFirst(line) != LiElmGetLast(line))
        count(kClosedOpen);
}

void SurveyWriteLosses::line(const LiLine *line, int kind, bool splitParts) {
    geometry(line, kind, splitParts);
    attributes(kind);
}

void SurveyWriteLosses::line(const LiLine *line, int kind, bool splitParts, ViFields *fields) {
    geometry(line, kind, splitParts);
    this->fields(kind, fields, line);
}

void SurveyWriteLosses::unwritten(int kind, int index, const char *name) {
    // Points, lines and polygons collect their names apart, but lines and polygons share one list
    // of held fields, so slots 1 and 2 both look in fields_[1].
    const int slot = kind == kKindPoint ? 0 : kind == kKindPolygon ? 2 : 1;
    // The objects of a collection mostly give their attributes in the same order: a name
    // met at the same place before is passed over with one comparison.
    std::vector<std::string> &seen = seen_[slot];
    const auto at = static_cast<size_t>(index);
    if (at < seen.size() && seen[at] == name) return;
    if (at >= seen.size()) seen.resize(at + 1);
    // The name is remembered before it is known whether the format holds it, so held names also
    // take the short way next time. If the order of attributes changes, the searches below run
    // again and still keep a name from being listed twice.
    seen[at] = name;
    const std::vector<std::string> &held = fields_[slot == 0 ? 0 : 1];
    if (std::find(held.begin(), held.end(), name) != held.end()) return;
    std::vector<std::string> &names = unwritten_[slot];
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.emplace_back(name);
}

void SurveyWriteLosses::attributes(int kind) {
    const AttributeList *list = ctx_->objectAttrs;
    for (int i = 0; i < iAttrListCount(list); ++i) {
        // An attribute with an empty value loses nothing by not being written and is passed over.
        // The index is the place that unwritten() compares by.
        if (*sAttrListGetValue(list, i)) unwritten(kind, i, sAttrListGetName(list, i));
    }
}

void SurveyWriteLosses::fields(int kind, ViFields *fields, const void *object) {
    // The leading fields, up to iViFieldsFixedCount, are not reported; the walk begins with the
    // first one after them.
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        if (*sViFieldsGetField(fields, object, i)) unwritten(kind, i, sViFieldsGetFieldName(fields, i));
    }
}

void SurveyWriteLosses::finish() {
    const char *what[3] = {"points", "lines", "polygons"};
    // One note for each kind that lost names, none for the others. With 15 names the note lists
    // the first 12 and ends in "and 3 more". The objects must all have been passed in before this
    // is called, since names met later would not be said.
    for (int k = 0; k < 3; ++k) {
        if (unwritten_[k].empty()) continue;
        std::string held;
        for (const std::string &f : fields_[k == 0 ? 0 : 1]) held += (held.empty() ? "" : ", ") + f;
        // A list of many names is said by its first ones and how many more there are.
        constexpr size_t kNamesSaid = 12;
        std::string names;
        for (size_t i = 0; i < unwritten_[k].size() && i < kNamesSaid; ++i)
            names += (names.empty() ? "" : ", ") + unwritten_[k][i];
        if (unwritten_[k].size() > kNamesSaid)
            names += strCnvMessage(" and %d more", static_cast<int>(unwritten_[k].size() - kNamesSaid));
        cnvLedger(ctx_).note(held.empty() ? strCnvMessage("%s %s hold no attributes; not written: %s", format_,
                                                          what[k], names.c_str())
                                          : strCnvMessage("%s %s hold no attributes but %s; not written: %s", format_,
                                                          what[k], held.c_str(), names.c_str()));
    }
}

int iSurveyFieldIndex(ViFields *fields, const char *name) {
    if (!fields || !name || !*name) return -1;
    const int index = iViFieldsIndexByName(fields, name);
    if (index >= 0) return index;
    const int count = iViFieldsGetCount(fields);
    // The new field goes to the end: a table of 5 grows to 6 and the new index is 5, the old
    // count. Existing indexes stay valid.
    if (iViFieldsSetCount(fields, count + 1) != count + 1) return -1;
    if (!sViFieldsSetFieldName(fields, count, name)) {
        // Takes the added field back when it cannot be named, so that a failed call leaves no
        // nameless field in the table.
        iViFieldsSetCount(fields, count);
        return -1;
    }
    return count;
}
