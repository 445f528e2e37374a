#include "base/num.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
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
constexpr int kFixedTextSize = kNumFixedTextSize;
constexpr int kFixedMaxPrecision = 1100;
// Decimals of the formats without a C library call ("%.*f" up to this many).
constexpr int kFastMaxFixedPrecision = 100;

// Pairs of digits "00" to "99", for writing two digits a step.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The "%.*f" text of a finite value with at most 9 decimals whose scaled magnitude
// stays below 2^63, by integer arithmetic: value = m * 2^e exactly, so value * 10^d is
// the fraction (m * 10^d) / 2^-e, rounded to the nearest whole number and a tie to the
// even one, as the C library rounds. Returns the length, or -1 outside that range (the
// caller then takes std::to_chars, which gives the same text, only slower).
int iFormatFixedSmall(char *out, double value, int decimals) {
    static constexpr uint64_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9 || !std::isfinite(value)) return -1;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = exponent == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int e = exponent == 0 ? -1074 : exponent - 1075;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[decimals];
    uint64_t n = 0;
    if (e >= 0) {
        if (e > 10 || (scaled << e) >> 63 != 0) return -1;
        n = static_cast<uint64_t>(scaled << e);
    } else {
        const int k = -e;
        if (k < 127) {
            const unsigned __int128 q = scaled >> k;
            const unsigned __int128 r = scaled - (q << k);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
            if (q >> 63 != 0) return -1;
            n = static_cast<uint64_t>(q);
            if (r > half || (r == half && (n & 1) != 0)) ++n;
        }
        // Beyond that the value lies below 2^-43 of a last digit: it rounds to 0.
    }
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (len <= decimals) digits[len++] = '0';  // "0.00x" has its leading zeros
    int o = 0;
    if (negative) out[o++] = '-';
    for (int i = len - 1; i >= decimals; --i) out[o++] = digits[i];
    if (decimals > 0) {
        out[o++] = '.';
        for (int i = decimals - 1; i >= 0; --i) out[o++] = digits[i];
    }
    out[o] = '\0';
    return o;
}

// The quick road to the same text for values whose scaled magnitude stays below 2^43
// (coordinates with their usual decimals): value * 10^decimals is formed in a double,
// whose one rounding moves it by less than 2^-10, so unless its fraction lies within
// 2^-8 of a half the nearest whole number of the exact product is that of the rounded
// one. Returns -1 when it cannot tell (the caller then takes the exact road).
int iFormatFixedQuick(char *out, double value, int decimals) {
    static constexpr double kScale[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals < 0 || decimals > 9) return -1;
    const double scaled = std::fabs(value) * kScale[decimals];
    if (!(scaled < 0x1p43)) return -1;  // NaN and infinity too
    uint64_t n = static_cast<uint64_t>(scaled);  // its floor: scaled is not negative
    const double fraction = scaled - static_cast<double>(n);  // exact
    if (std::fabs(fraction - 0.5) < 0x1p-8) return -1;
    if (fraction > 0.5) ++n;
    // Laid down from the last digit back, two at a time: the decimals, the point, the
    // whole part.
    char text[32];
    char *p = text + sizeof text;
    int d = decimals;
    for (; d >= 2; d -= 2) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (d > 0) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    if (decimals > 0) *--p = '.';
    for (; n >= 100; n /= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    if (std::signbit(value)) *--p = '-';
    const int len = static_cast<int>(text + sizeof text - p);
    std::memcpy(out, p, static_cast<size_t>(len));
    out[len] = '\0';
    return len;
}

// "%.*f" of value in the C locale into out (kFixedTextSize bytes); a precision above
// kFixedMaxPrecision counts as that. Returns the length.
int iFormatFixed(char *out, double value, int precision) {
    const int quick = iFormatFixedQuick(out, value, precision);
    if (quick >= 0) return quick;
    const int small = iFormatFixedSmall(out, value, precision);
    if (small >= 0) return small;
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

// Writes the digits of magnitude so that they end just before end; returns their start.
char *pWriteDigitsBack(char *end, uint32_t magnitude) {
    while (magnitude >= 100) {
        const uint32_t pair = magnitude % 100;
        magnitude /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--end = static_cast<char>('0' + magnitude);
    }
    return end;
}

// Copies the len characters at text into buf bounded by size, terminates it and sets
// end at the terminator.
char *sPutOut(char *buf, int size, const char *text, int len, char **end) {
    if (!buf || size <= 0) {
        if (end) *end = buf;
        return buf;
    }
    if (len > size - 1) len = size - 1;
    std::memcpy(buf, text, static_cast<size_t>(len));
    buf[len] = '\0';
    if (end) *end = buf + len;
    return buf;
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

// Blanks before a number: spaces and tabs.
bool boIsBlank(char c) { return c == ' ' || c == '\t'; }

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

int iNumFormatFixed(char *out, double value, int width, int decimals) {
    if (!out) return 0;
    if (decimals < 0) decimals = 0;
    if (decimals > kFastMaxFixedPrecision) decimals = kFastMaxFixedPrecision;
    int len = iFormatFixed(out, value, decimals);
    if (width > len && width < kNumFixedTextSize) {
        std::memmove(out + (width - len), out, static_cast<size_t>(len) + 1);
        std::memset(out, ' ', static_cast<size_t>(width - len));
        len = width;
    }
    return len;
}

char *sNumIntToStr(int32_t value) {
    char *out = sStrScratchAlloc(12);
    return out ? sNumIntToStrFast(out, 12, value, nullptr) : nullptr;
}

namespace {

// Number of decimal digits of magnitude (1 for 0).
int iDigitCount(uint32_t magnitude) {
    int n = 1;
    while (magnitude >= 10000) {
        magnitude /= 10000;
        n += 4;
    }
    if (magnitude >= 1000) return n + 3;
    if (magnitude >= 100) return n + 2;
    if (magnitude >= 10) return n + 1;
    return n;
}

}  // namespace

int iNumIntFastWrite(char *out, int32_t value) {
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    uint32_t magnitude = static_cast<uint32_t>(value);
    char *o = out;
    if (value < 0) {
        magnitude = 0u - magnitude;
        *o++ = '-';
    }
    o += iDigitCount(magnitude);
    pWriteDigitsBack(o, magnitude);
    return static_cast<int>(o - out);
}

char *sNumIntToStrFast(char *buf, int size, int32_t value, char **end) {
    char text[kNumIntTextSize];
    const int len = iNumIntFastWrite(text, value);
    return sPutOut(buf, size, text, len, end);
}

int iNumDblFastWrite(char *out, double value, int decimals) {
    int d = decimals < 0 ? 0 : (decimals > kFastMaxDecimals ? kFastMaxDecimals : decimals);
    double magnitude = std::fabs(value) + kRoundAddend[d];
    if (!(magnitude < kFastLimit)) {
        // NaN, infinity or an integer part beyond 32 bits.
        iFormatFixed(out, value, d);
        sNumStripZeros(out);
        return static_cast<int>(std::strlen(out));
    }
    auto intPart = static_cast<uint32_t>(magnitude);
    auto f = static_cast<uint32_t>((magnitude - intPart) * kDecimalMultiplier[d]);
    // Written in order: the sign, the integer part, and the fraction's digits without
    // their trailing zeros behind a point (none when they are all zeros); each number
    // is laid down from its last digit back.
    char *o = out;
    if (value < 0) *o++ = '-';
    o += iDigitCount(intPart);
    pWriteDigitsBack(o, intPart);
    if (f != 0) {
        int digits = d;
        while (f % 100 == 0) {
            f /= 100;
            digits -= 2;
        }
        if (f % 10 == 0) {
            f /= 10;
            --digits;
        }
        *o++ = '.';
        o += digits;
        char *t = o;
        while (digits >= 2) {
            t -= 2;
            std::memcpy(t, kDigitPairs + 2 * (f % 100), 2);
            f /= 100;
            digits -= 2;
        }
        if (digits > 0) *--t = static_cast<char>('0' + f % 10);
    }
    return static_cast<int>(o - out);
}

char *sNumDblToStrFast(char *buf, int size, double value, int decimals, char **end) {
    char text[kNumFixedTextSize];
    const int len = iNumDblFastWrite(text, value, decimals);
    return sPutOut(buf, size, text, len, end);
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

namespace {

// ---- printf without the C library for the common conversions ---------------------------
//
// Rows of the survey lists and of the object files are made of "%-10.10s", "%12.3lf",
// "%5d" and their like; the C library formats a double through multiple-precision
// arithmetic, many times slower than std::to_chars, which gives the same exactly rounded
// digits. These conversions are formatted here: flags "-" and "0", a width and a
// precision (digits or "*"), and d/i (int, long, long long), s, c and f/F (double), and
// "%%". Any other format goes to vsnprintf whole, so the text never depends on which
// path made it.

struct Conversion {
    bool left = false;
    bool zero = false;
    int width = -1;      // -1 none, -2 taken from the arguments
    int precision = -1;  // the same
    char length = 0;     // 0, 'l' long, 'L' long long
    char type = 0;
};

constexpr int kFastFieldMax = 4096;  // longer widths and precisions go to vsnprintf

// Reads the number at *p (at most kFastFieldMax); -1 when it is larger.
int readField(const char *&p) {
    int v = 0;
    while (boIsDigit(*p)) {
        v = v * 10 + (*p++ - '0');
        if (v > kFastFieldMax) return -1;
    }
    return v;
}

// The conversion that follows a "%" at p; the character after it, or null when this
// path does not format it.
const char *parseConversion(const char *p, Conversion &c) {
    c = Conversion{};
    for (;; ++p) {
        if (*p == '-') {
            c.left = true;
        } else if (*p == '0') {
            c.zero = true;
        } else {
            break;
        }
    }
    if (*p == '*') {
        c.width = -2;
        ++p;
    } else if (boIsDigit(*p)) {
        if ((c.width = readField(p)) < 0) return nullptr;
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            c.precision = -2;
            ++p;
        } else if ((c.precision = readField(p)) < 0) {
            return nullptr;
        }
    }
    if (*p == 'l') {
        ++p;
        c.length = 'l';
        if (*p == 'l') {
            ++p;
            c.length = 'L';
        }
    }
    c.type = *p;
    switch (c.type) {
        case 'd':
        case 'i':
            if (c.precision != -1) return nullptr;
            break;
        case 'f':
        case 'F':
            if (c.length == 'L' || c.precision > kFastMaxFixedPrecision) return nullptr;
            break;
        case 's':
        case 'c':
            if (c.length != 0 || c.zero || (c.type == 'c' && c.precision != -1)) return nullptr;
            break;
        default:
            return nullptr;
    }
    return p + 1;
}

// The text so far: at most cap - 1 characters stored, every character counted.
struct FormatOut {
    char *buf;
    size_t cap;
    size_t n = 0;

    void put(const char *text, size_t len) {
        if (n < cap - 1) {
            const size_t room = cap - 1 - n;
            std::memcpy(buf + n, text, len < room ? len : room);
        }
        n += len;
    }
    void fill(char ch, size_t count) {
        if (n < cap - 1) {
            const size_t room = cap - 1 - n;
            std::memset(buf + n, ch, count < room ? count : room);
        }
        n += count;
    }
};

// A field's text in its width: padded left (or right with "-"); zeros go after the sign.
void putField(FormatOut &out, const Conversion &c, const char *text, size_t len, bool zeroPad) {
    const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
    const size_t pad = width > len ? width - len : 0;
    if (c.left) {
        out.put(text, len);
        out.fill(' ', pad);
    } else if (zeroPad && !c.left) {
        const size_t sign = len > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        out.put(text, sign);
        out.fill('0', pad);
        out.put(text + sign, len - sign);
    } else {
        out.fill(' ', pad);
        out.put(text, len);
    }
}

// -1 after the first conversion this path does not take (nothing is consumed then that
// the caller's own copy of the arguments still needs); else the vsnprintf result.
int iFastFormat(char *buf, size_t cap, const char *format, va_list args) {
    // The whole format is checked first, so no argument is taken for a format that ends
    // up in vsnprintf.
    Conversion c;
    for (const char *p = format; *p;) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        if (!(p = parseConversion(p, c))) return -1;
    }
    FormatOut out{buf, cap};
    for (const char *p = format; *p;) {
        const char *lit = p;
        while (*p && *p != '%') ++p;
        out.put(lit, static_cast<size_t>(p - lit));
        if (!*p) break;
        ++p;
        if (*p == '%') {
            out.put("%", 1);
            ++p;
            continue;
        }
        p = parseConversion(p, c);
        if (c.width == -2) {
            c.width = va_arg(args, int);
            if (c.width < 0) {
                c.left = true;
                c.width = c.width < -kFastFieldMax ? kFastFieldMax + 1 : -c.width;
            }
            if (c.width > kFastFieldMax) return -1;
        }
        if (c.precision == -2) {
            c.precision = va_arg(args, int);
            if (c.precision < 0) c.precision = -1;  // as if none was given
            if (c.precision > kFastFieldMax) return -1;
        }
        switch (c.type) {
            case 'd':
            case 'i': {
                long long v = c.length == 'L' ? va_arg(args, long long)
                              : c.length == 'l' ? va_arg(args, long)
                                                : va_arg(args, int);
                char text[24];
                const auto res = std::to_chars(text, text + sizeof text, v);
                putField(out, c, text, static_cast<size_t>(res.ptr - text), c.zero);
                break;
            }
            case 'f':
            case 'F': {
                if (c.precision > kFastMaxFixedPrecision) return -1;
                const double v = va_arg(args, double);
                char text[kFixedTextSize];
                size_t len = static_cast<size_t>(iFormatFixed(text, v, c.precision < 0 ? 6 : c.precision));
                const bool finite = std::isfinite(v);
                if (!finite && c.type == 'F') {
                    for (size_t i = 0; i < len; ++i)
                        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
                }
                putField(out, c, text, len, c.zero && finite);
                break;
            }
            case 's': {
                const char *text = va_arg(args, const char *);
                if (!text) return -1;  // the C library's own words for a null text
                const size_t len = c.precision >= 0 ? strnlen(text, static_cast<size_t>(c.precision))
                                                    : std::strlen(text);
                putField(out, c, text, len, false);
                break;
            }
            case 'c': {
                const char ch = static_cast<char>(va_arg(args, int));
                putField(out, c, &ch, 1, false);
                break;
            }
            default:
                return -1;
        }
    }
    if (out.n > static_cast<size_t>(INT32_MAX)) return -1;
    buf[out.n < cap ? out.n : cap - 1] = '\0';
    return static_cast<int>(out.n);
}

}  // namespace

int iNumVsnprintfC(char *buf, int size, const char *format, va_list args) {
    if (!buf || size <= 0) return 0;
    if (!format) {
        buf[0] = '\0';
        return 0;
    }
    {
        va_list copy;
        va_copy(copy, args);
        const int n = iFastFormat(buf, static_cast<size_t>(size), format, copy);
        va_end(copy);
        if (n >= 0) return n;
    }
    locale_t loc = cLocale();
    locale_t old = loc ? uselocale(loc) : static_cast<locale_t>(nullptr);
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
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
    while (boIsBlank(*p)) ++p;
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
    if (end) *end = text;
    if (!text) return 0.0;
    const char *p = text;
    while (boIsBlank(*p)) ++p;
    const char *first = p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // The integer part and the fraction digits directly behind the point ("7. 5" is 7),
    // each of up to 9 digits read here; longer ones and an exponent go to the standard
    // conversion of the number's own characters, so it never sees "inf", "nan" or hex.
    const char *digits = p;
    int32_t magnitude = 0;
    for (; boIsDigit(*p); ++p) {
        if (p - digits < kParseMaxDigits) magnitude = magnitude * 10 + (*p - '0');
    }
    const char *intEnd = p;
    const char *frac = p;
    int32_t f = 0;
    if (*p == '.') {
        frac = ++p;
        for (; boIsDigit(*p); ++p) {
            if (p - frac < kParseMaxDigits) f = f * 10 + (*p - '0');
        }
    }
    if (intEnd == digits && p == frac) return 0.0;  // no digit: no number
    // An exponent counts only with a digit: "1e" and "1e+" are 1, followed by the "e".
    const char *mantissaEnd = p;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '-' || *q == '+') ++q;
        if (boIsDigit(*q)) {
            while (boIsDigit(*q)) ++q;
            p = q;
        }
    }
    if (end) *end = p;
    if (intEnd - digits > kParseMaxDigits || mantissaEnd - frac > kParseMaxDigits || p != mantissaEnd) {
        // An overflow gives an infinity and an underflow 0, as the standard conversion
        // does; callers that want a finite number test for it.
        const std::string number(first, p);
        const double v = dStrtodC(number.c_str(), nullptr);
        return v == 0.0 ? 0.0 : v;
    }
    const double value = magnitude + f * kFractionScale[mantissaEnd - frac];
    return negative && value != 0.0 ? -value : value;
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
