/*
 * Checks the time stamp functions in both directions: numbers to text, the clock to text and
 * numbers, and text back to numbers or to seconds since 1970. Clock readings are compared with
 * localtime_r, while parsing runs through tables of texts and expected results. Tests that turn a
 * text into seconds first create a TimeZone object, because the result depends on the process-wide
 * TZ setting. Its destructor puts the old setting back when the test body ends.
 */
#include "base/timestamp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace {

// Runs the test body under a fixed time zone and restores the old one.
class TimeZone {
public:
    explicit TimeZone(const char *tz) {
        const char *old = std::getenv("TZ");
        // An unset TZ and an empty one are different settings, so the flag is kept apart from the
        // text.
        hadOld_ = old != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(TimeStamp, FormatOfGivenValues) {
    EXPECT_STREQ(sTimeFormat(2024, 3, 5, 7, 8, 9), "2024.03.05_07:08:09");
    EXPECT_STREQ(sTimeFormat(1999, 12, 31, 23, 59, 59), "1999.12.31_23:59:59");
    // Out-of-range values stay within the 19 characters.
    EXPECT_STREQ(sTimeFormat(123456, 1, 1, 0, 0, 0), "123456.01.01_00:00:");
}

TEST(TimeStamp, TodayAndNowMatchTheClock) {
    // The clock may tick between the readings, so a spoiled attempt is repeated, up to three
    // times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::string today = sTimeToday();
        std::string stamp = sTimeNow();
        int y, mo, d, h, mi, s;
        vTimeGetDate(&y, &mo, &d);
        vTimeGetTime(&h, &mi, &s);
        // This test comes before the expectations, so readings from two different seconds are
        // dropped and not reported as failures.
        if (std::time(nullptr) != now) continue;  // a second passed: read again
        char expect[32];
        std::snprintf(expect, sizeof expect, "%04d.%02d.%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday);
        EXPECT_EQ(today, expect);
        EXPECT_EQ(y, tm.tm_year + 1900);
        EXPECT_EQ(mo, tm.tm_mon + 1);
        EXPECT_EQ(d, tm.tm_mday);
        EXPECT_EQ(h, tm.tm_hour);
        EXPECT_EQ(mi, tm.tm_min);
        EXPECT_EQ(s, tm.tm_sec);
        EXPECT_EQ(stamp, std::string(sTimeFormat(y, mo, d, h, mi, s)));
        return;
    }
    FAIL() << "the clock kept moving";
}

TEST(TimeStamp, ParseTable) {
    struct Case {
        const char *text;
        int ok;
        int v[6];
        int dateOnly;
    } cases[] = {
        {"2024.03.05_07:08:09", 1, {2024, 3, 5, 7, 8, 9}, 0},
        {"2024.3.5", 1, {2024, 3, 5, 0, 0, 0}, 1},
        {"2024.03.05_07:08", 1, {2024, 3, 5, 7, 8, 0}, 0},
        {"2024.03.05_07", 1, {2024, 3, 5, 0, 0, 0}, 1},
        {"2024.03.05 07:08:09", 1, {2024, 3, 5, 0, 0, 0}, 1},  // '_' is required
        {" 2024. 3. 5", 1, {2024, 3, 5, 0, 0, 0}, 1},         // like scanf's %d
        {"2024.03", 0, {0, 0, 0, 0, 0, 0}, 0},
        {"", 0, {0, 0, 0, 0, 0, 0}, 0},
        {"99999999999.1.1", 1, {INT_MAX, 1, 1, 0, 0, 0}, 1},  // saturates, no overflow
    };
    for (const Case &c : cases) {
        // Starting from -1 shows that a failed parse writes zeros: "2024.03" gives six zeros, not
        // 2024 and 3.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        int dateOnly = -1;
        EXPECT_EQ(boTimeParse(c.text, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &dateOnly), c.ok)
            << c.text;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], c.v[i]) << c.text << " number " << i;
        EXPECT_EQ(dateOnly, c.dateOnly) << c.text;
    }
    // Output pointers may be null, even all of them, and so may the text, which then counts as a
    // failed parse.
    EXPECT_EQ(boTimeParse(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    int year = 0;
    EXPECT_EQ(boTimeParse("2024.1.2", &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(year, 2024);
}

TEST(TimeStamp, SecondsSince1970) {
    TimeZone utc("UTC0");
    struct Case {
        const char *text;
        int32_t seconds;
    } cases[] = {
        {"1970.01.01_00:00:00", 0},
        {"2024.03.05_07:08:09", 1709622489},
        {"2024.03.05", 1709596800},        // midnight of the date
        {"2024.03.05_07:08", 1709622480},  // five numbers keep hour and minute
        {"2040.01.01", -1},                // beyond 32 bits
        {"2024.03", -1},
        {"-2147483648.-2147483648.1", -1},
    };
    // 07:08:09 adds 25200 + 480 + 9 = 25689 seconds to midnight, 1709596800, which gives
    // 1709622489.
    for (const Case &c : cases) EXPECT_EQ(lTimeParse(c.text), c.seconds) << c.text;
}

TEST(TimeStamp, DaylightSavingIsNotApplied) {
    // Central European time with summer time; the stamp is read as standard time.
    TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    // Midnight UTC would be 1719792000; standard time is one hour ahead, so 3600 is taken off.
    // Applying summer time would take off 7200.
    EXPECT_EQ(lTimeParse("2024.07.01"), 1719788400);
    EXPECT_EQ(lTimeParse("2024.01.01"), 1704063600);
}

}  // namespace
