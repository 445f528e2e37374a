/*
 * Turns the local clock into stamp texts, and stamp texts back into numbers or seconds since 1970.
 * The functions that read the clock share boLocalNow and fall back to 1980.01.01 and 00:00:00 when
 * it fails. Parsing goes from boScanInt, one number at a time, through boTimeParse to lTimeParse,
 * which adds mktime. Numbers are not checked against the calendar: month 13 passes boTimeParse,
 * and mktime carries it into the next year.
 */
#include "base/timestamp.h"

#include <cctype>
#include <climits>
#include <ctime>
#include <initializer_list>

#include "base/str.h"

namespace {

constexpr int kStampSize = 20;  // "yyyy.mm.dd_hh:mm:ss" and the terminator

// The local calendar time now; false when the clock cannot be read.
bool boLocalNow(std::tm *tm) {
    std::time_t now = std::time(nullptr);
    return now != static_cast<std::time_t>(-1) && localtime_r(&now, tm) != nullptr;
}

void vSetIf(int *out, int value) {
    if (out) *out = value;
}

// One "%d" conversion as scanf reads it: white space, an optional sign, digits. The
// value saturates at the int limits instead of overflowing. False when no digit.
bool boScanInt(const char *&p, int *value) {
    const char *q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool negative = false;
    if (*q == '-' || *q == '+') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long magnitude = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        // Once past INT_MAX the magnitude stops growing, so it stays far inside long long, while
        // the loop still consumes the remaining digits.
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*q - '0');
    }
    // The negative limit is one larger than INT_MAX and is formed in long long, so "-2147483648"
    // gives exactly INT_MIN.
    if (magnitude > INT_MAX) magnitude = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    // The caller's position moves only on success.
    p = q;
    return true;
}

}  // namespace

void vTimeGetDate(int *year, int *month, int *day) {
    std::tm tm{};
    bool ok = boLocalNow(&tm);
    vSetIf(year, ok ? tm.tm_year + 1900 : 1980);
    vSetIf(month, ok ? tm.tm_mon + 1 : 1);
    vSetIf(day, ok ? tm.tm_mday : 1);
}

void vTimeGetTime(int *hour, int *minute, int *second) {
    std::tm tm{};
    bool ok = boLocalNow(&tm);
    vSetIf(hour, ok ? tm.tm_hour : 0);
    vSetIf(minute, ok ? tm.tm_min : 0);
    vSetIf(second, ok ? tm.tm_sec : 0);
}

char *sTimeToday() {
    int year, month, day;
    vTimeGetDate(&year, &month, &day);
    char *out = sStrScratchAlloc(kStampSize);
    return out ? sStrPrintfN(out, kStampSize, "%04d.%02d.%02d", year, month, day) : nullptr;
}

char *sTimeNow() {
    std::tm tm{};
    if (!boLocalNow(&tm)) return sTimeFormat(1980, 1, 1, 0, 0, 0);
    return sTimeFormat(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

char *sTimeFormat(int year, int month, int day, int hour, int minute, int second) {
    char *out = sStrScratchAlloc(kStampSize);
    return out ? sStrPrintfN(out, kStampSize, "%04d.%02d.%02d_%02d:%02d:%02d", year, month,
                             day, hour, minute, second)
               : nullptr;
}

int boTimeParse(const char *text, int *year, int *month, int *day, int *hour, int *minute,
                int *second, int *dateOnly) {
    // The numbers of "%d.%d.%d_%d:%d:%d" and the literal that precedes each one.
    static const char kSeparators[6] = {'\0', '.', '.', '_', ':', ':'};
    int v[6] = {};
    int found = 0;
    const char *p = text ? text : "";
    while (found < 6) {
        if (found > 0) {
            // The separator must follow the number directly, but boScanInt skips white space after
            // it: "2024. 5.3" is read, "2024 .5.3" stops after the year.
            if (*p != kSeparators[found]) break;
            ++p;
        }
        if (!boScanInt(p, &v[found])) break;
        ++found;
    }
    if (found < 3) {
        for (int *out : {year, month, day, hour, minute, second, dateOnly}) vSetIf(out, 0);
        return 0;
    }
    // With four numbers the hour was already read and is dropped here: "2024.5.3_14" gives 0:00:00
    // and dateOnly 1.
    if (found < 5) v[3] = v[4] = 0;
    if (found < 6) v[5] = 0;
    vSetIf(year, v[0]);
    vSetIf(month, v[1]);
    vSetIf(day, v[2]);
    vSetIf(hour, v[3]);
    vSetIf(minute, v[4]);
    vSetIf(second, v[5]);
    vSetIf(dateOnly, found < 5 ? 1 : 0);
    return 1;
}

int32_t lTimeParse(const char *text) {
    std::tm tm{};
    if (!boTimeParse(text, &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                     &tm.tm_sec, nullptr)) {
        return -1;
    }
    // tm counts years from 1900 and months from 0; values near INT_MIN cannot be moved.
    if (tm.tm_year < INT_MIN + 1900 || tm.tm_mon == INT_MIN) return -1;
    // "2024.05.03" arrives as 2024 and 5 and becomes 124 and 4.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = 0;
    std::time_t t = std::mktime(&tm);
    // mktime reports failure as -1, so the second before 1970 cannot be told from an error either.
    if (t == static_cast<std::time_t>(-1) || t < INT32_MIN || t > INT32_MAX) return -1;
    return static_cast<int32_t>(t);
}
