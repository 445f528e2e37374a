// The survey lists' number scanner: the double it reads is the one the C library reads
// from the same text, and it stops where the C library stops.
#include "formats/survey/common/survey_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// What strtod reads (the tests run in the C locale), and the rest of the text.
struct Read {
    bool ok;
    double value;
    std::string rest;
};

Read viaStrtod(const std::string &text) {
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return {end != text.c_str(), v, end};
}

Read viaScanner(const std::string &text) {
    std::string_view view(text);
    double v = 0;
    const bool ok = boSurveyScanDbl(view, &v) != 0;
    return {ok, v, std::string(view)};
}

void expectSameRead(const std::string &text) {
    const Read want = viaStrtod(text), got = viaScanner(text);
    ASSERT_EQ(got.ok, want.ok) << text;
    if (!want.ok) return;
    ASSERT_EQ(std::memcmp(&got.value, &want.value, sizeof got.value), 0) << text << ": " << got.value;
    ASSERT_EQ(got.rest, want.rest) << text;
}

}  // namespace

// Plain decimals as the lists write them, with up to 19 digits and beyond, the shapes
// around the point, exponents, signs and zeros, values past 2^53 whose last digits
// round, and text behind the number; no number at all, or none that is finite, is
// refused.
TEST(SurveyScan, DoublesEqualTheCLibrary) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const char *const shapes[] = {"0",          "-0.000",     "+1.5",       "1.",         ".5",
                                  "-.25",       "007.0100",   "6643000.001", "597999.999 12.5",
                                  "1e5",        "1.5E-3x",    "2.5e",       "3e+",        "9007199254740993",
                                  "9007199254740992.5",       "18446744073709551615.5",  "12345678901234567890",
                                  "0.1234567890123456789",    "1234567890.123456789",    "99999999999999999.99",
                                  "1.2.3",      " \t42;",     "5,5",        "-",          ".",
                                  "-.",         "e5"};
    for (const char *s : shapes) expectSameRead(s);
    // What is no finite number is refused, and the text stays where it was.
    for (const char *s : {"inf", "-nan", "1e400", "-1e309"}) {
        const Read got = viaScanner(s);
        EXPECT_FALSE(got.ok) << s;
        EXPECT_EQ(got.rest, s);
    }

    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; ++i) {
        // 1 to 21 digits, the point anywhere among them or absent.
        const int digits = 1 + static_cast<int>(random() % 21);
        const int point = static_cast<int>(random() % (digits + 2));
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // Sometimes a character behind it, among them the neighbours of the digits.
        const char *const behind = "/: x";
        if (random() % 2) text += behind[random() % 4];
        expectSameRead(text);
    }
}

// A number field as the readers take it: one number whole with blanks around it, or
// nothing; anything else is no number (never 0). A fixed column also refuses a number
// that runs on into the next column, unless it ends in the writer's form.
TEST(SurveyScan, NumberFieldsAndColumns) {
    const struct {
        std::string text;
        SurveyNum want;
        double value;
    } fields[] = {
        {" 6643000.500 ", SurveyNum::kOk, 6643000.5},
        {"5.970105e5", SurveyNum::kOk, 597010.5},
        {"\t-12\t", SurveyNum::kOk, -12},
        {"12345678901234567890123456", SurveyNum::kOk, 12345678901234567890123456.0},
        {"", SurveyNum::kEmpty, 0},
        {" \t ", SurveyNum::kEmpty, 0},
        {"6643000,500", SurveyNum::kBad, 0},
        {"abc", SurveyNum::kBad, 0},
        {"nan", SurveyNum::kBad, 0},
        {"inf", SurveyNum::kBad, 0},
        {"1e999", SurveyNum::kBad, 0},
        {"1 2", SurveyNum::kBad, 0},
        {std::string("597\0" "09", 6), SurveyNum::kBad, 0},
    };
    for (const auto &f : fields) {
        double v = -1;
        EXPECT_EQ(eSurveyNumber(f.text, &v), f.want) << f.text;
        if (f.want == SurveyNum::kOk) {
            EXPECT_EQ(v, f.value) << f.text;
        }
    }
    const struct {
        const char *line;
        SurveyNum want;
    } columns[] = {
        {" 6600000.000  500000.000", SurveyNum::kOk},
        {"12345678.125-1234567.125", SurveyNum::kOk},    // touching, the first in the written form
        {"123456789012345678", SurveyNum::kBad},        // runs on over the border
        {" 6600000.00012.5", SurveyNum::kOk},           // three decimals: a number of its own
        {"  6600000.0012.5", SurveyNum::kBad},
        {"", SurveyNum::kEmpty},
    };
    for (const auto &c : columns) {
        double v = 0;
        EXPECT_EQ(eSurveyColumnNumber(c.line, 1, 12, 3, &v), c.want) << c.line;
    }
}

// A value fits its column when "%*.*f" writes it within the width, sign and rounding
// included.
TEST(SurveyScan, ValuesFitTheirColumns) {
    const struct {
        double value;
        int width, decimals;
        bool fits;
    } cases[] = {
        {12345678.125, 12, 3, true},  {-1234567.125, 12, 3, true},  {-12345678.125, 12, 3, false},
        {99999999.9994, 12, 3, true}, {99999999.9996, 12, 3, false}, {1e308, 12, 3, false},
        {-99999.0, 8, 2, false},      {-9999.99, 8, 2, true},       {0.0, 1, 0, true},
        {std::nan(""), 12, 3, false}, {-0.0004, 6, 3, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(boSurveyFitsColumn(c.value, c.width, c.decimals), c.fits) << c.value << " in " << c.width;
    }
}
