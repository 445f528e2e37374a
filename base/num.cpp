#include "base/num.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "base/str.h"

namespace {

// The fast writer rounds with 0.499999 in the last kept digit, not 0.5, so a value that
// sits a hair below a half never rounds up through binary noise of the input.
constexpr double kRoundAddend[9] = {0.499999,   0.0499999,   0.00499999,
                                    0.000499999, 4.99999e-5, 4.99999e-6,
                                    4.99999e-7, 4.99999e-8,  4.99999e-9};
constexpr int32_t kDecimalMultiplier[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
// Row n is 10^-n; row 0 is 0 because a fraction of no characters adds nothing.
constexpr double kFractionScale[10] = {0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};

constexpr int kFastMaxDecimals = 8;
// The integer part of the fast writer is a 32-bit integer.
constexpr double kFastLimit = 2147483648.0;
// The longest fraction or integer part read digit by digit: 9 digits fit 32 bits.
constexpr int kParseMaxDigits = 9;

// Room for "%.*f" of any double: at most 309 integer digits, and the exact binary
// fraction ends after 1074 decimals, so more decimals only add zeros.
constexpr int kFixedTextSize = 1500;
constexpr int kFixedMaxPrecision = 1100;

// "%.*f" of value in the C locale into out (kFixedTextSize bytes); a precision above
// kFixedMaxPrecision counts as that. Returns the length.
int iFormatFixed(char *out, double value, int precision) {
    if (std::isnan(value)) {
        // printf writes "-nan" for a NaN with the sign bit set.
        std::strcpy(out, std::signbit(value) ? "-nan" : "nan");
        return static_cast<int>(std::strlen(out));
    }
    if (precision > kFixedMaxPrecision) precision = kFixedMaxPrecision;
    auto res = std::to_chars(out, out + kFixedTextSize - 1, value, std::chars_format::fixed,
                             precision);
    if (res.ec != std::errc()) res.ptr = out;
    *res.ptr = '\0';
    return static_cast<int>(res.ptr - out);
}

// Copies text into buf bounded by size and sets end at the terminator.
char *sCopyOut(char *buf, int size, const char *text, char **end) {
    if (!buf || size <= 0) {
        if (end) *end = buf;
        return buf;
    }
    sStrCopyN(buf, text, size);
    if (end) *end = buf + std::strlen(buf);
    return buf;
}

// Writes the digits of magnitude into out (no terminator) and returns the count.
int iWriteDigits(char *out, uint32_t magnitude) {
    char rev[10];
    int n = 0;
    do {
        rev[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
    return n;
}

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

double dStrtodC(const char *text, const char **end) {
    char *e = nullptr;
    locale_t loc = cLocale();
    double v = loc ? strtod_l(text, &e, loc) : std::strtod(text, &e);
    if (end) *end = e;
    return v;
}

bool boIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Writers ------------------------------------------------------------------------

char *sNumDblToStr(double value, int decimals) {
    constexpr int kMaxChars = 29;
    if (decimals < 0) decimals = 6;
    char text[kFixedTextSize];
    iFormatFixed(text, value, decimals);
    char *out = sStrScratchAlloc(kMaxChars + 1);
    return out ? sStrCopyN(out, text, kMaxChars + 1) : nullptr;
}

char *sNumIntToStr(int32_t value) {
    char *out = sStrScratchAlloc(12);
    return out ? sNumIntToStrFast(out, 12, value, nullptr) : nullptr;
}

char *sNumIntToStrFast(char *buf, int size, int32_t value, char **end) {
    char text[12];
    int n = 0;
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        text[n++] = '-';
        magnitude = 0u - magnitude;
    }
    n += iWriteDigits(text + n, magnitude);
    text[n] = '\0';
    return sCopyOut(buf, size, text, end);
}

char *sNumDblToStrFast(char *buf, int size, double value, int decimals, char **end) {
    int d = decimals < 0 ? 0 : (decimals > kFastMaxDecimals ? kFastMaxDecimals : decimals);
    char text[kFixedTextSize];
    double magnitude = std::fabs(value) + kRoundAddend[d];
    if (!(magnitude < kFastLimit)) {
        // NaN, infinity or an integer part beyond 32 bits.
        iFormatFixed(text, value, d);
        sNumStripZeros(text);
        return sCopyOut(buf, size, text, end);
    }
    int n = 0;
    if (value < 0) text[n++] = '-';
    auto intPart = static_cast<int32_t>(magnitude);
    n += iWriteDigits(text + n, static_cast<uint32_t>(intPart));
    auto f = static_cast<int32_t>((magnitude - intPart) * kDecimalMultiplier[d]);
    if (f != 0) {
        // d digits of f, leading zeros kept, trailing zeros dropped.
        char digits[kFastMaxDecimals];
        int last = -1;
        for (int i = d - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + f % 10);
            f /= 10;
            if (last < 0 && digits[i] != '0') last = i;
        }
        text[n++] = '.';
        for (int i = 0; i <= last; ++i) text[n++] = digits[i];
    }
    text[n] = '\0';
    return sCopyOut(buf, size, text, end);
}

char cNumLocaleDecimalSep() {
    static const char sep = [] {
        char c = '.';
        locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (user) {
            const char *radix = nl_langinfo_l(RADIXCHAR, user);
            if (radix && radix[0] > 0 && radix[1] == '\0') c = radix[0];
            freelocale(user);
        }
        return c;
    }();
    return sep;
}

char *sNumDblToStrLocale(double value, int width, int precision, char *buf, int size) {
    if (!buf || size <= 0) return buf;
    char text[kFixedTextSize];
    // A negative precision is printf's default of 6 decimals, and strips nothing.
    int len = iFormatFixed(text, value, precision < 0 ? 6 : precision);
    if (width > 0) {
        // Right-aligned in width columns, like "%*.*lf".
        int pad = width - len;
        if (pad > 0) {
            if (pad > kFixedTextSize - 1 - len) pad = kFixedTextSize - 1 - len;
            std::memmove(text + pad, text, static_cast<size_t>(len) + 1);
            std::memset(text, ' ', static_cast<size_t>(pad));
        }
    } else if (precision > 0) {
        sNumStripZeros(text);
    }
    if (char *point = std::strchr(text, '.')) *point = cNumLocaleDecimalSep();
    return sStrCopyN(buf, text, size);
}

int iNumVsnprintfC(char *buf, int size, const char *format, va_list args) {
    if (!buf || size <= 0) return 0;
    locale_t loc = cLocale();
    locale_t old = loc ? uselocale(loc) : static_cast<locale_t>(nullptr);
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format ? format : "", args);
    if (old) uselocale(old);
    if (n < 0) buf[0] = '\0';
    return n;
}

char *sNumStripZeros(char *text) {
    if (!text || !std::strchr(text, '.')) return text;
    size_t len = std::strlen(text);
    while (len > 1 && text[len - 1] == '0') --len;
    if (len > 1 && text[len - 1] == '.') --len;
    text[len] = '\0';
    return text;
}

// ---- Readers ------------------------------------------------------------------------

int32_t iNumParseInt(const char *text, const char **end) {
    if (!text) {
        if (end) *end = text;
        return 0;
    }
    const char *p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Up to 9 digits fit 32 bits directly; a longer run saturates at the 32-bit limits
    // as the Windows strtol does, and its end is still behind the last digit.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    const char *digits = p;
    for (; boIsDigit(*p); ++p) {
        if (magnitude < limit) {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > limit) magnitude = limit;
        }
    }
    if (end) *end = p;
    if (p == digits) return 0;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double dNumParseDbl(const char *text, const char **end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    const char *intEnd = nullptr;
    int32_t intPart = iNumParseInt(text, &intEnd);
    // A long integer part would saturate as an int; the standard conversion reads it.
    const char *digits = intEnd;
    while (digits > text && boIsDigit(digits[-1])) --digits;
    if (intEnd - digits > kParseMaxDigits) return dStrtodC(text, end);
    if (*intEnd != '.') {
        if (end) *end = intEnd;
        return intPart;
    }
    // Only digits directly behind the point count as the fraction: "7. 5" is 7.
    const char *frac = intEnd + 1;
    const char *p = frac;
    int32_t f = 0;
    while (boIsDigit(*p) && p - frac <= kParseMaxDigits) {
        if (p - frac < kParseMaxDigits) f = f * 10 + (*p - '0');
        ++p;
    }
    int n = static_cast<int>(p - frac);
    if (n > kParseMaxDigits) return dStrtodC(text, end);
    if (end) *end = p;
    double fraction = f * kFractionScale[n];
    if (intPart < 0) return intPart - fraction;
    if (intPart > 0) return intPart + fraction;
    const char *first = text;
    while (*first == ' ') ++first;
    return *first == '-' ? -fraction : fraction;
}

int boNumParseDblComma(const char *text, double *value) {
    constexpr int kMaxChars = 19;
    char buf[kMaxChars + 1];
    sStrCopyN(buf, text ? text : "", sizeof buf);
    if (char *comma = std::strchr(buf, ',')) *comma = '.';
    const char *p = buf;
    while (*p == ' ' || *p == '-' || *p == '.') ++p;
    if (!boIsDigit(*p)) {
        if (value) *value = 0.0;
        return 0;
    }
    if (value) *value = dStrtodC(buf, nullptr);
    return 1;
}

double dNumAtofComma(const char *text) {
    constexpr int kMaxChars = 127;
    char buf[kMaxChars + 1];
    sStrCopyN(buf, text ? text : "", sizeof buf);
    for (char *p = buf; *p; ++p) {
        if (*p == ',') *p = '.';
    }
    return dStrtodC(buf, nullptr);
}

int boNumIsNumber(const char *text) {
    if (!text || !*text) return 1;
    const char *p = text;
    while (*p == ' ') ++p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    int points = 0;
    for (; *p; ++p) {
        if (boIsDigit(*p)) {
            ++digits;
        } else if (*p == '.' && points == 0) {
            ++points;
        } else {
            return 0;
        }
    }
    return digits > 0 ? 1 : 0;
}

// ---- Comparison and rounding --------------------------------------------------------

int boNumEqual(double a, double b) { return std::fabs(b - a) < 1e-5 ? 1 : 0; }

int boNumIsZero(double x) { return (x >= -1.7e-300 && x <= 1.7e-300) ? 1 : 0; }

double dNumRoundStep(double value, double step) {
    if (step == 0.0) return value;
    if (value >= 0) return std::floor(value / step + 0.5) * step;
    return std::ceil(value / step - 0.5) * step;
}
