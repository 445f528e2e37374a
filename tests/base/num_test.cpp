#include "base/num.h"
#include "comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string fast(double value, int decimals) {
    char buf[400];
    char *end = nullptr;
    sNumDblToStrFast(buf, sizeof buf, value, decimals, &end);
    EXPECT_EQ(end, buf + std::strlen(buf));
    return buf;
}

TEST(NumFastWriter, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {123.456, 2, "123.46"},
        {123.456, 0, "123"},
        {123.456, 8, "123.456"},
        {123.456, 12, "123.456"},  // more than 8 decimals count as 8
        {1.05, 3, "1.05"},
        {2.0, 3, "2"},
        {0.1, 3, "0.1"},
        {-1.5, 1, "-1.5"},
        {5.007, 3, "5.007"},       // zeros before other digits stay
        {10.01, 2, "10.01"},
        {0.0005, 3, "0"},          // rounds with 0.499999, not 0.5
        {0.0015, 3, "0.001"},      // %.3f would give 0.002
        {100.5, 0, "100"},
        {100.6, 0, "101"},
        {-0.0001, 3, "-0"},
        {-0.0, 3, "0"},
        {2.7, -3, "3"},            // negative decimals count as 0
        {2147483647.0, 0, "2147483647"},
        {-2147483647.0, 2, "-2147483647"},
        // Beyond a 32-bit integer part: the exact fixed text, trailing zeros stripped.
        {2147483647.6, 0, "2147483648"},
        {3e9, 2, "3000000000"},
        {-3e9, 2, "-3000000000"},
        {5000000000.25, 2, "5000000000.25"},
        {1e20, 1, "100000000000000000000"},
        {inf, 2, "inf"},
        {-inf, 2, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fast(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
}

TEST(NumFastWriter, StaysInsideTheBuffer) {
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    char *end = nullptr;
    sNumDblToStrFast(buf, 4, 123.456, 2, &end);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(end, buf + 3);
    EXPECT_EQ(buf[4], 'X');
    // The fallback text of the largest double is hundreds of characters long.
    char small[21];
    sNumDblToStrFast(small, sizeof small, -1.7e308, 8, nullptr);
    EXPECT_EQ(std::strlen(small), 20u);
    EXPECT_EQ(small[0], '-');
}

TEST(NumFastWriter, IntegerTable) {
    struct Case {
        int32_t value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1000000, "1000000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const Case &c : cases) {
        char buf[12];
        char *end = nullptr;
        EXPECT_STREQ(sNumIntToStrFast(buf, sizeof buf, c.value, &end), c.text);
        EXPECT_EQ(end, buf + std::strlen(c.text));
        EXPECT_STREQ(sNumIntToStr(c.value), c.text);
    }
    // Every count of digits, at both of its edges, and the integer parts of the double
    // writer likewise.
    for (int64_t p = 1; p <= INT32_MAX; p *= 10) {
        for (int64_t v : {p - 1, p, -p, 1 - p}) {
            char buf[12];
            EXPECT_EQ(sNumIntToStrFast(buf, sizeof buf, static_cast<int32_t>(v), nullptr), std::to_string(v));
            EXPECT_EQ(fast(static_cast<double>(v) + (v < 0 ? -0.25 : 0.25), 2), std::to_string(v) + ".25");
        }
    }
}

// Text written by the fast writer reads back within half a unit of the last decimal,
// and the reader agrees with the C library on that text.
TEST(NumFastPair, RoundTripFromValue) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (int i = 0; i < 16667; ++i) {
        double v = dist(rng);
        int d = i % 9;
        std::string text = fast(v, d);
        const char *end = nullptr;
        double back = dNumParseDbl(text.c_str(), &end);
        ASSERT_EQ(*end, '\0') << text;
        ASSERT_LE(std::fabs(back - v), 0.5 * std::pow(10.0, -d) + 1e-9) << v << " " << d << " " << text;
        ASSERT_NEAR(back, std::strtod(text.c_str(), nullptr), 1e-9) << text;
    }
}

// A canonical decimal text read and written again with its own number of decimals is
// the same text: the 0.499999 addend absorbs the reader's binary error.
TEST(NumFastPair, RoundTripFromText) {
    std::mt19937 rng(777);
    for (int i = 0; i < 16667; ++i) {
        int d = static_cast<int>(rng() % 9);
        std::string text = (rng() % 2) ? "-" : "";
        // At most 14 significant digits, well inside a double's precision.
        uint64_t intRange = 100000000;
        for (int k = 0; k < d - 6; ++k) intRange /= 10;
        text += std::to_string(rng() % intRange);
        if (d > 0) {
            text += '.';
            for (int k = 0; k < d - 1; ++k) text += static_cast<char>('0' + rng() % 10);
            text += static_cast<char>('1' + rng() % 9);
        }
        if (text == "-0") continue;
        double v = dNumParseDbl(text.c_str(), nullptr);
        ASSERT_EQ(fast(v, d), text);
    }
}

// Number texts as files hold them: exponents and tabs are numbers and blanks; a comma,
// "nan", "inf" and an empty or cut text are no numbers (end == text), never a silent 0.
TEST(NumParse, DoubleTable) {
    struct Case {
        const char *text;
        double value;
        int endOffset;  // 0: no number
    } cases[] = {
        {"12.5", 12.5, 4},
        {"-3.25x", -3.25, 5},
        {".5", 0.5, 2},
        {"7.", 7.0, 2},
        {"-0.5", -0.5, 4},
        {"-.5", -0.5, 3},
        {"  -0.25", -0.25, 7},
        {"+2.5", 2.5, 4},
        {"7. 5", 7.0, 2},              // the fraction starts right after the point
        {"5.970105e5", 597010.5, 10},  // exponents
        {"6.64302025E6 x", 6643020.25, 12},
        {"25e-2", 0.25, 5},
        {"1e", 1.0, 1},                // an exponent needs a digit
        {"1e+;", 1.0, 1},
        {"\t597010.5", 597010.5, 9},   // a tab is a blank
        {"597010,5", 597010.0, 6},     // a comma ends the number: the caller sees ","
        {"12345678901234567890123456", 1.2345678901234568e25, 26},
        {"1.0000000001", 1.0000000001, 12},  // ten fraction digits: strtod
        {"12345678901.5", 12345678901.5, 13},
        {"1e-400", 0.0, 6},            // below the range: 0
        {"abc", 0.0, 0},
        {"nan", 0.0, 0},
        {"inf", 0.0, 0},
        {"-inf", 0.0, 0},
        {"0x1p3", 0.0, 1},             // "0", then "x"
        {"", 0.0, 0},
        {"  \t", 0.0, 0},
        {"-", 0.0, 0},
        {"- 5", 0.0, 0},
        {".", 0.0, 0},
    };
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_DOUBLE_EQ(dNumParseDbl(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
    // Beyond the range of a double: an infinity of its sign, for the caller to refuse.
    const char *end = nullptr;
    EXPECT_EQ(dNumParseDbl("-1e400 5", &end), -HUGE_VAL);
    EXPECT_EQ(*end, ' ');
    char mutableText[] = "3.5;";
    char *mend = nullptr;
    EXPECT_DOUBLE_EQ(dNumParseDbl(mutableText, &mend), 3.5);
    EXPECT_EQ(*mend, ';');
}

TEST(NumParse, IntegerTable) {
    struct Case {
        const char *text;
        int32_t value;
        int endOffset;
    } cases[] = {
        {"  -42abc", -42, 5},
        {"+7", 7, 2},
        {"999999999", 999999999, 9},
        {"12345678901", INT32_MAX, 11},  // saturates like the Windows strtol
        {"-12345678901", INT32_MIN, 12},
        {"2147483648", INT32_MAX, 10},
        {"-2147483648", INT32_MIN, 11},
        {"2147483647", INT32_MAX, 10},
        {"x", 0, 0},
        {"  -x", 0, 3},                  // end where the digits would start
        {"\t-7", -7, 3},                  // a tab is a blank
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(iNumParseInt(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
}

TEST(NumParse, CommaAndNumberTests) {
    struct Case {
        const char *text;
        int ok;
        double value;
    } cases[] = {
        {" 3,5", 1, 3.5},
        {"-,5", 1, -0.5},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1,5,7", 1, 1.5},  // only the first comma
        {"2.25", 1, 2.25},
        {"12345678901234567,89", 1, 12345678901234567.8},  // first 19 characters
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(boNumParseDblComma(c.text, &v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    EXPECT_DOUBLE_EQ(dNumAtofComma("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(dNumAtofComma(" -2,25e1"), -22.5);
    EXPECT_DOUBLE_EQ(dNumAtofComma("x"), 0.0);

    struct NumberCase {
        const char *text;
        int result;
    } numbers[] = {
        {"", 1},    {"12", 1},  {" -1.5", 1}, {"+.5", 1},  {"5.", 1},
        {".", 0},   {"-", 0},   {"  ", 0},    {"1.2.3", 0}, {"1 ", 0},
        {"1e5", 0}, {"1,5", 0},
    };
    for (const NumberCase &c : numbers) EXPECT_EQ(boNumIsNumber(c.text), c.result) << c.text;
}

TEST(NumWriters, StandardTexts) {
    EXPECT_STREQ(sNumDblToStr(1.23456, 2), "1.23");
    EXPECT_STREQ(sNumDblToStr(2.5, 0), "2");  // the exact binary half rounds to even
    EXPECT_STREQ(sNumDblToStr(-0.0, 1), "-0.0");
    EXPECT_STREQ(sNumDblToStr(1.5, -1), "1.500000");
    // A text longer than 29 characters is cut, never written past the scratch block.
    EXPECT_STREQ(sNumDblToStr(1e30, 2), "10000000000000000198846248386");

    struct StripCase {
        const char *in;
        const char *out;
    } strips[] = {
        {"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"},  {"10.10", "10.1"},
        {"0.0", "0"},     {"-0.000", "-0"}, {".0", "."},   {"", ""},
    };
    for (const StripCase &c : strips) {
        char buf[16];
        std::strcpy(buf, c.in);
        EXPECT_STREQ(sNumStripZeros(buf), c.out) << c.in;
    }

    auto localized = [](std::string text) {
        for (char &ch : text) {
            if (ch == '.') ch = cNumLocaleDecimalSep();
        }
        return text;
    };
    char buf[32];
    EXPECT_EQ(sNumDblToStrLocale(3.14159, 8, 2, buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), localized("    3.14"));
    sNumDblToStrLocale(2.5, 0, 3, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), localized("2.5"));
    sNumDblToStrLocale(2.0, 0, 3, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "2");
    sNumDblToStrLocale(2.6, 0, 0, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), "3");
    sNumDblToStrLocale(123456.789, 0, 3, buf, 5);
    EXPECT_EQ(std::string(buf), "1234");
}

int iFormatC(char *buf, int size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = iNumVsnprintfC(buf, size, format, args);
    va_end(args);
    return n;
}

// The process locale may use a decimal comma; number text must not notice.
TEST(NumWriters, IgnoreTheProcessLocale) {
    testlocale::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma available";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale is in force
    EXPECT_STREQ(sNumDblToStr(1.5, 2), "1.50");
    EXPECT_EQ(fast(1e10, 2), "10000000000");
    EXPECT_DOUBLE_EQ(dNumParseDbl("1.00000000005", nullptr), 1.00000000005);
    EXPECT_DOUBLE_EQ(dNumParseDbl("5.970105e5", nullptr), 597010.5);
    double v = 0;
    EXPECT_EQ(boNumParseDblComma("2,5", &v), 1);
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_DOUBLE_EQ(dNumAtofComma("3,25"), 3.25);
    char buf[32];
    EXPECT_EQ(iFormatC(buf, sizeof buf, "%.2f|%d", 2.5, 7), 6);
    EXPECT_STREQ(buf, "2.50|7");
    // The process locale is untouched afterwards.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
}

// What the C library writes for the same format and arguments (the test runs in the
// C locale).
template <class... Args>
std::string printfText(const char *format, Args... args) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

template <class... Args>
std::string ourText(const char *format, Args... args) {
    char buf[2048];
    iFormatC(buf, sizeof buf, format, args...);
    return buf;
}

// Every format the writers give a double to, over the values they meet: coordinates,
// heights, radii and clothoid parameters, and the edges of rounding (halves at the last
// digit, exact binary halves, their neighbours), signed zeros, large and tiny values and
// the values that are no numbers.
TEST(NumWriters, FixedTextEqualsTheCLibrary) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The writers' formats see every value, the other shapes of the fast path a part.
    const char *const formats[] = {"%12.3lf", "%9.3lf", "%13.3lf", "%11.2lf", "%10.2lf", "%8.2lf", "%8.3lf",
                                   "%9.3f",   "%f",     "%lf",     "%.6lf",   "%.3lf",   "%.2lf"};
    const char *const shapes[] = {"%.4f", "%.0f", "%-12.3f", "%012.3f", "%*.*f"};
    std::mt19937_64 random(20240531);
    std::vector<double> values;
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    for (int i = 0; i < 16667; ++i) {
        values.push_back(uniform(-1e7, 1e7));                            // coordinates
        values.push_back(uniform(-500, 9000));                           // heights
        values.push_back(std::copysign(uniform(1e-3, 1e6), uniform(-1, 1)));  // radii
        // Whole thousandths and their halves, the ties of "%.3f" and "%.2f".
        const double thousandths = std::floor(uniform(-1e9, 1e9));
        values.push_back(thousandths / 1000.0);
        values.push_back((thousandths + 0.5) / 1000.0);
        values.push_back((thousandths + 0.5) / 100.0);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.0625, -0.0625, 0.0005, 0.0015, -0.0005,
                            1e15, -1e15, 1e15 + 0.5, 1e16, 1e22, 1e300, -1e300, 1e-300, 4.9e-324, 0.49999999999999994,
                            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), inf, -inf,
                            std::nan(""), -std::nan(""), 99999999.9, -99999.0};
    for (double e : edges) {
        values.push_back(e);
        values.push_back(std::nextafter(e, inf));
        values.push_back(std::nextafter(e, -inf));
    }
    for (const char *format : formats) {
        for (double v : values) ASSERT_EQ(ourText(format, v), printfText(format, v)) << format << " " << v;
    }
    for (const char *format : shapes) {
        const bool star = std::strcmp(format, "%*.*f") == 0;
        for (size_t i = 0; i < values.size(); i += 7) {
            const double v = values[values.size() - 1 - i];  // the edges included
            if (star) {
                ASSERT_EQ(ourText(format, 14, 5, v), printfText(format, 14, 5, v)) << v;
            } else {
                ASSERT_EQ(ourText(format, v), printfText(format, v)) << format << " " << v;
            }
        }
    }
}

// Every precision the quick road takes (0 to 9 decimals) at its edges: ties at the last
// digit and their neighbours, where the scaled value must go the exact way, and values
// just below and above the scaled magnitude where the quick road ends.
TEST(NumWriters, FixedTextAtEveryPrecisionEqualsTheCLibrary) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(7);
    const double inf = std::numeric_limits<double>::infinity();
    for (int d = 0; d <= 9; ++d) {
        const double scale = std::pow(10.0, d);
        std::vector<double> values;
        for (int i = 0; i < 2000; ++i) {
            const double whole = static_cast<double>(random() % 100000000000ull);
            for (double v : {(whole + 0.5) / scale, (whole + 0.25) / scale, whole / scale}) {
                values.push_back(v);
                values.push_back(-v);
                values.push_back(std::nextafter(v, inf));
                values.push_back(std::nextafter(v, -inf));
            }
        }
        // Ties of scaled magnitudes from 2^30 to 2^62, below and beyond the quick road.
        for (int e = 30; e <= 62; ++e) {
            const double whole = std::ldexp(1.0, e) + static_cast<double>(random() % 1024);
            values.push_back((whole + 0.5) / scale);
            values.push_back(std::nextafter((whole + 0.5) / scale, inf));
            values.push_back(std::nextafter((whole + 0.5) / scale, -inf));
        }
        for (double edge : {0x1p43, 0x1p43 - 0.5, 0x1p43 + 1.5, 0x1p43 - 1.0}) {
            values.push_back(edge / scale);
            values.push_back(std::nextafter(edge / scale, inf));
            values.push_back(std::nextafter(edge / scale, -inf));
        }
        for (double v : values) ASSERT_EQ(ourText("%.*f", d, v), printfText("%.*f", d, v)) << d << " " << v;
    }
}

// The rows the writers build from several values, and the rest of what the fast path
// formats: widths and precisions of texts and integers, flags, "*", "%%", and a buffer
// too small for the text; formats it leaves to the C library read the same.
TEST(NumWriters, FormattedRowsEqualTheCLibrary) {
    const long long big = 9000000000LL;
    const struct {
        std::string ours, theirs;
    } rows[] = {
        {ourText(" 05 %-10.10s %-8.8s %12.3lf%12.3lf", "ABCDEFGHIJKL", "8710", 6643000.1235, -597000.0005),
         printfText(" 05 %-10.10s %-8.8s %12.3lf%12.3lf", "ABCDEFGHIJKL", "8710", 6643000.1235, -597000.0005)},
        {ourText("%4d%2d%-8.8s%-8.8s%12.3lf%12.3lf%8.3lf", -12, 345, "", "x", 1.0, -2.0, 1e9),
         printfText("%4d%2d%-8.8s%-8.8s%12.3lf%12.3lf%8.3lf", -12, 345, "", "x", 1.0, -2.0, 1e9)},
        {ourText(" 03  %5d %13.3lf%13.3lf%13.3lf", 2147483647, 0.0, -0.0, 12.3456),
         printfText(" 03  %5d %13.3lf%13.3lf%13.3lf", 2147483647, 0.0, -0.0, 12.3456)},
        {ourText("%d;%lf;%lf;%lf;", -2147483647 - 1, 1.0, 2.5, -3.25),
         printfText("%d;%lf;%lf;%lf;", -2147483647 - 1, 1.0, 2.5, -3.25)},
        {ourText("%-*s%-*s%s|%*d|%-5c|%%|%05d|%-05d|%ld|%lld", 6, "ab", -4, "c", "d", -6, 42, 'q', -42, 7, 123456789L, big),
         printfText("%-*s%-*s%s|%*d|%-5c|%%|%05d|%-05d|%ld|%lld", 6, "ab", -4, "c", "d", -6, 42, 'q', -42, 7, 123456789L, big)},
        {ourText("%.*s|%.0s|%3.1s|%F|%10F|%010f", 3, "abcdef", "gone", "xyz", -std::numeric_limits<double>::infinity(),
                 std::nan(""), -1.5),
         printfText("%.*s|%.0s|%3.1s|%F|%10F|%010f", 3, "abcdef", "gone", "xyz", -std::numeric_limits<double>::infinity(),
                    std::nan(""), -1.5)},
        // Left to the C library.
        {ourText("%e|%g|%x|%+d|% d|%5.2d|%s", 1234.5, 0.0001, 255, 3, 4, 5, static_cast<const char *>(nullptr)),
         printfText("%e|%g|%x|%+d|% d|%5.2d|%s", 1234.5, 0.0001, 255, 3, 4, 5, static_cast<const char *>(nullptr))},
    };
    for (const auto &row : rows) EXPECT_EQ(row.ours, row.theirs);

    // The count is that of the whole text, the buffer holds what fits, terminated.
    char small[8];
    EXPECT_EQ(iFormatC(small, sizeof small, "%12.3f|%s", 1.5, "tail"), 17);
    EXPECT_STREQ(small, "       ");
    EXPECT_EQ(iFormatC(small, 1, "%d", 12345), 5);
    EXPECT_STREQ(small, "");
}

TEST(NumCompare, EqualZeroAndSteps) {
    EXPECT_EQ(boNumEqual(1.0, 1.000009), 1);
    EXPECT_EQ(boNumEqual(1.000009, 1.0), 1);
    EXPECT_EQ(boNumEqual(1.0, 1.00001), 0);  // a little above 1e-5 in binary
    EXPECT_EQ(boNumEqual(-5.0, -5.0), 1);

    EXPECT_EQ(boNumIsZero(0.0), 1);
    EXPECT_EQ(boNumIsZero(1.7e-300), 1);
    EXPECT_EQ(boNumIsZero(-1.7e-300), 1);
    EXPECT_EQ(boNumIsZero(2e-300), 0);
    EXPECT_EQ(boNumIsZero(-1e-10), 0);

    struct Case {
        double value, step, result;
    } cases[] = {
        {2.5, 1, 3},  {-2.5, 1, -3},   {2.4, 1, 2},     {7.3, 0.5, 7.5},
        {-7.2, 0.5, -7}, {0.0, 0.25, 0}, {5.3, 0, 5.3},  // a zero step keeps the value
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(dNumRoundStep(c.value, c.step), c.result) << c.value << " by " << c.step;
    }
}

}  // namespace
