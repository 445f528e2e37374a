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

namespace {

// The C locale's isspace, independent of the process locale.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');  // blank, or one of \t \n \v \f \r
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    return text.substr(i);
}

void vAppendV(std::string &row, const char *format, va_list args) {
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int needed = iNumVsnprintfC(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return;
    if (needed < static_cast<int>(sizeof small)) {
        row.append(small, static_cast<size_t>(needed));
        return;
    }
    std::string big(static_cast<size_t>(needed) + 1, '\0');
    iNumVsnprintfC(big.data(), needed + 1, format, args);
    row.append(big.data(), static_cast<size_t>(needed));
}

}  // namespace

SurveyFile *pSurveyFileOpen(const ConverterContext *ctx, const char *path) {
    if (!ctx || !path) return nullptr;
    SurveyFile *file = static_cast<SurveyFile *>(calloc(1, sizeof(SurveyFile)));
    if (!file) return nullptr;
    vSurveyCopy(file->path, kCnvPathSize, path);
    if (ctx->direction) {
        file->out = pSurveyCreate(path);
    } else {
        file->in = pTextRdOpen(path);
    }
    if (!file->out && !file->in) {
        free(file);
        return nullptr;
    }
    return file;
}

int boSurveyFileClose(ConverterContext *ctx, SurveyFile *file) {
    if (!file) return 1;
    const int ok = boSurveyCloseOutput(ctx, file->out, file->path);
    vTextRdClose(file->in);
    free(file);
    return ok;
}

int boSurveyFileOpenEntry(ConverterContext *ctx, const char *path) {
    SurveyFile *file = pSurveyFileOpen(ctx, path);
    if (!file) return 0;
    ctx->formatState = file;
    return 1;
}

int boSurveyFileCloseEntry(ConverterContext *ctx) {
    if (!ctx) return 0;
    const int ok = boSurveyFileClose(ctx, pSurveyFileOf(ctx));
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
    if (text.size() > width) text = text.substr(0, width);
    row.append(text);
    row.append(width - text.size(), ' ');
}

void vSurveyAppendInt(std::string &row, int32_t value, int width) {
    char text[kNumIntTextSize];
    const int n = iNumIntFastWrite(text, value);
    if (width > n) row.append(static_cast<size_t>(width - n), ' ');
    row.append(text, static_cast<size_t>(n));
}

void vSurveyPutLine(FILE *out, const std::string &row) {
    if (!out) return;
    // One write per row; the line's memory stays for the next row.
    thread_local std::string line;
    line.assign(row);
    line += "\r\n";
    fwrite(line.data(), 1, line.size(), out);
}

void vSurveyPutRow(FILE *out, const char *format, ...) {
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
    std::string_view p = skipSpace(text);
    size_t i = 0;
    bool negative = false;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    const size_t digits = i;
    int64_t magnitude = 0;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    *overflow = false;
    for (; i < p.size() && isDigit(p[i]); ++i) {
        const int64_t next = magnitude * 10 + (p[i] - '0');
        if (next > limit) *overflow = true;
        magnitude = std::min(limit, next);
    }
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
    for (; p < end && isDigit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
    ptrdiff_t digits = p - first;
    ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char *point = ++p;
        for (; p < end && isDigit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
        decimals = p - point;
        digits += decimals;
    }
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
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars takes no sign of its own here, and nothing but digits or a point may
    // start the number (no "inf", "nan").
    if (p >= end || !(isDigit(*p) || *p == '.')) return 0;
    double v = 0;
    const char *stop = nullptr;
    if (!boQuickDecimal(p, end, &v, &stop)) {
        const auto [behind, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || !std::isfinite(v)) return 0;
        stop = behind;
    }
    *value = negative ? -v : v;
    text = std::string_view(stop, static_cast<size_t>(end - stop));
    return 1;
}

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
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    if (n > 0) memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

bool boSurveyLineIsFinite(const LiLine *line) {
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

bool boSurveyRefusesLine(ConverterContext *ctx, const char *format, const char *kind, const LiLine *line,
                         bool *refused) {
    if (boSurveyLineIsFinite(line)) return false;
    vSurveyReportNotFinite(ctx, format, kind, lLiLineGetID(line));
    *refused = true;
    return true;
}

bool boSurveyRefusesPoint(ConverterContext *ctx, const char *format, const PoPoint *point, bool *refused) {
    if (boSurveyIsFinite(*pPoPointGetP(point))) return false;
    vSurveyReportNotFinite(ctx, format, "point", lPoPointGetID(point));
    *refused = true;
    return true;
}

int iSurveyFieldIndex(ViFields *fields, const char *name) {
    if (!fields || !name || !*name) return -1;
    const int index = iViFieldsIndexByName(fields, name);
    if (index >= 0) return index;
    const int count = iViFieldsGetCount(fields);
    if (iViFieldsSetCount(fields, count + 1) != count + 1) return -1;
    if (!sViFieldsSetFieldName(fields, count, name)) {
        iViFieldsSetCount(fields, count);
        return -1;
    }
    return count;
}
