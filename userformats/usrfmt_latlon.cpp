// Latitude/longitude text and the table of coordinate systems a definition converts
// through.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/num.h"
#include "base/str.h"
#include "userformats/usrfmt.h"
#include "userformats/usrfmt_proj.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr const char *kGeographic = "+proj=longlat +datum=WGS84 +no_defs";

struct Table {
    std::vector<std::string> texts;
    std::vector<ProjCsRow> rows;
    Table() {
        texts.reserve(2 * 86);
        for (int z = 1; z <= 60; ++z) {
            texts.push_back(fmt::format("ETRS89 / UTM zone {}N", z));
            texts.push_back(fmt::format("+proj=utm +zone={} +datum=WGS84 +units=m +no_defs", z));
        }
        for (int z = 5; z <= 30; ++z) {
            texts.push_back(fmt::format("ETRS89 / NTM zone {}", z));
            texts.push_back(fmt::format(
                "+proj=tmerc +lat_0=58 +lon_0={}.5 +k=1 +x_0=100000 +y_0=1000000 +ellps=GRS80 "
                "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
                z));
        }
        for (size_t i = 0; i < texts.size(); i += 2) {
            const int n = static_cast<int>(i / 2);
            const int epsg = n < 60 ? 32601 + n : 5105 + (n - 60);
            rows.push_back({texts[i].c_str(), epsg, texts[i + 1].c_str()});
        }
        rows.push_back({nullptr, 0, nullptr});
    }
};

void put(char *out, int size, const std::string &text) {
    if (out && size > 0) sStrCopyN(out, text.c_str(), size);
}

int formatDecimal(const LatLonFormat *fmt, double radians, char *out, int size) {
    put(out, size, fmt::format("{:.{}f}", radians * kDegPerRad, fmt->numDecimals));
    return 1;
}

// Degrees, minutes and seconds as printed: seconds that print as 60 carry into the
// minutes, and 60 minutes into the degrees, so that no text reads 59'60". Where a sign
// is empty, the number after it is printed with two digits before its point, so that
// the reader can tell where one number ends and the next begins (5912'30.5" for 59
// degrees, 12 minutes and 30.5 seconds with an empty degree sign).
void formatDms(const LatLonFormat *fmt, double radians, char *out, int size, char positive,
               char negative) {
    const int decimals = fmt->numDecimals;
    const bool padMin = !*fmt->degSign;
    const bool padSec = !*fmt->minSign;
    int deg = 0;
    int min = 0;
    double sec = 0;
    vLatLonSplitDms(radians, &deg, &min, &sec);
    const int secWidth = padSec ? (decimals > 0 ? decimals + 3 : 2) : 0;
    std::string secText = fmt::format("{:0{}.{}f}", sec, secWidth, decimals);
    if (dNumParseDbl(secText.c_str(), nullptr) >= 60.0) {
        secText = fmt::format("{:0{}.{}f}", 0.0, secWidth, decimals);
        if (++min >= 60) {
            min = 0;
            ++deg;
        }
    }
    const char letter = radians < 0 ? negative : positive;
    std::string text;
    if (fmt->letterFirst) text += letter;
    text += fmt::format("{}{}{:0{}}{}{}{}", deg, fmt->degSign, min, padMin ? 2 : 0, fmt->minSign, secText,
                        fmt->secSign);
    if (!fmt->letterFirst) text += letter;
    put(out, size, text);
}

int digitRun(const char *text) {
    int n = 0;
    while (text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

// The value of n digits (n is small: the runs read here are checked first).
int digitsValue(const char *text, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

// The text behind sign; the match also holds where the text ends first (a sign left off
// at the end). Null on a mismatch.
const char *matchSign(const char *text, const char *sign) {
    for (; *sign; ++sign) {
        if (!*text) return text;
        if (*text != *sign) return nullptr;
        ++text;
    }
    return text;
}

// Degrees and minutes are whole numbers, minutes and seconds below 60, and the angle
// within its range (90 degrees for a latitude, 180 for a longitude); the forms of
// formatDms, empty signs included, read back. With the letter first, a text may stop
// after any of its numbers or signs: what is left off reads as 0.
int parseDms(const LatLonFormat *fmt, const char *text, char positive, char negative, double limit,
             double *radians) {
    // Runs of more than 9 digits are no degrees or minutes of an angle (and would not
    // fit an int).
    constexpr int kMaxRun = 9;
    const char *p = text;
    char letter = 0;
    if (fmt->letterFirst) {
        if (*p != positive && *p != negative) return 0;
        letter = *p++;
    }
    int deg = 0;
    int min = 0;
    double sec = 0;
    bool minutesRead = false;
    bool secondsNext = false;  // the digits of the seconds follow without a sign between
    int n = digitRun(p);
    if (!*fmt->degSign) {
        // Two digits of minutes (and two of seconds without a minutes sign) end the run.
        const int tail = *fmt->minSign ? 2 : 4;
        if (n <= tail || n - tail > kMaxRun) return 0;
        deg = digitsValue(p, n - tail);
        min = digitsValue(p + n - tail, 2);
        p += n - tail + 2;
        minutesRead = true;
        secondsNext = tail == 4;
    } else {
        if (n == 0 || n > kMaxRun) return 0;
        deg = digitsValue(p, n);
        p += n;
        if (*p == '.' || !(p = matchSign(p, fmt->degSign))) return 0;
    }
    if (!minutesRead && *p) {
        n = digitRun(p);
        const int tail = *fmt->minSign ? 0 : 2;
        if (n <= tail || n - tail > kMaxRun) return 0;
        min = digitsValue(p, n - tail);
        p += n - tail;
        secondsNext = tail == 2;
    }
    if (!secondsNext) {
        if (*p == '.' || !(p = matchSign(p, fmt->minSign))) return 0;
    }
    if (*p) {
        const char *start = p;
        n = digitRun(p);
        p += n;
        if (*p == '.') {
            const int fraction = digitRun(p + 1);
            n += fraction;
            p += 1 + fraction;
        }
        if (n == 0) return 0;
        sec = dNumParseDbl(std::string(start, p).c_str(), nullptr);
    }
    if (!(p = matchSign(p, fmt->secSign))) return 0;
    if (!fmt->letterFirst) {
        if (*p != positive && *p != negative) return 0;
        letter = *p++;
    }
    while (*p == ' ') ++p;
    if (*p || min >= 60 || sec >= 60) return 0;
    double value = (sec / 60 + min) / 60 + deg;
    if (value > limit) return 0;
    if (letter == negative) value = -value;
    *radians = value * kRadPerDeg;
    return 1;
}

// A decimal text: the whole text is one number (an empty or other text is no angle of
// 0), within the angle's range.
int parseDecimal(const char *text, double limit, double *radians) {
    double degrees = 0;
    if (!boUsrFmtParseNumber(text, &degrees) || !(std::fabs(degrees) <= limit)) return 0;
    *radians = degrees * kRadPerDeg;
    return 1;
}

int parseAngle(const LatLonFormat *fmt, const char *text, char positive, char negative, double limit,
               double *radians) {
    if (!fmt || !text || !radians) return 0;
    return fmt->useDecimalDegrees ? parseDecimal(text, limit, radians)
                                  : parseDms(fmt, text, positive, negative, limit, radians);
}

}  // namespace

const ProjCsRow *pProjCsTable() {
    static const Table table;
    return table.rows.data();
}

const ProjCsRow *pProjCsFindByName(const char *name) {
    if (!name) return nullptr;
    for (const ProjCsRow *row = pProjCsTable(); row->name; ++row) {
        if (strcmp(row->name, name) == 0) return row;
    }
    return nullptr;
}

const ProjCsRow *pProjCsFindByEpsg(int epsg) {
    for (const ProjCsRow *row = pProjCsTable(); row->name; ++row) {
        if (row->epsg == epsg) return row;
    }
    return nullptr;
}

int boUsrFmtFreeProj(UserFormat *format) {
    if (!format) return 1;
    vUsrProjFree(format->projSource);
    vUsrProjFree(format->projTarget);
    format->projSource = nullptr;
    format->projTarget = nullptr;
    return 1;
}

int boUsrFmtInitProj(UserFormat *format) {
    if (!format) return 0;
    boUsrFmtFreeProj(format);
    if (!boUsrFmtHasFieldType(format, kUfLatitude) && !boUsrFmtHasFieldType(format, kUfLongitude))
        return 0;
    if (const ProjCsRow *row = pProjCsFindByEpsg(format->LatLon_EPSG)) {
        format->projSource = pUsrProjInit(row->definition);
        format->projTarget = pUsrProjInit(kGeographic);
        // One handle alone converts nothing.
        if (!format->projSource || !format->projTarget) boUsrFmtFreeProj(format);
    }
    return 1;
}

int boUsrFmtToLatLon(const UserFormat *format, double xyz[3]) {
    if (!boUsrFmtHasProj(format)) {
        xyz[0] = 0;
        xyz[1] = 0;
        return 0;
    }
    double x = xyz[0];
    double y = xyz[1];
    if (iUsrProjTransform(format->projSource, format->projTarget, 1, 1, &x, &y, nullptr) != 0) return 0;
    xyz[0] = y;
    xyz[1] = x;
    return 1;
}

int boUsrFmtFromLatLon(const UserFormat *format, double lat, double lon, double *east,
                       double *north) {
    if (!boUsrFmtHasProj(format)) return 0;
    double x = lon;
    double y = lat;
    if (iUsrProjTransform(format->projTarget, format->projSource, 1, 1, &x, &y, nullptr) != 0) return 0;
    *east = x;
    *north = y;
    return 1;
}

void vLatLonSplitDms(double radians, int *deg, int *min, double *sec) {
    double v = std::fabs(radians) * kDegPerRad;
    // Angles beyond any a position has are held to a range an int takes.
    if (!(v < 1e9)) v = std::isfinite(v) ? 1e9 : 0;
    const double d = std::floor(v);
    const double f = (v - d) * 60;
    const double m = std::floor(f);
    *deg = static_cast<int>(d);
    *min = static_cast<int>(m);
    *sec = (f - m) * 60;
}

int boLatLonFormatLat(const LatLonFormat *fmt, double radians, char *out, int size) {
    if (!fmt) return 0;
    if (fmt->useDecimalDegrees) return formatDecimal(fmt, radians, out, size);
    formatDms(fmt, radians, out, size, 'N', 'S');
    return 1;
}

int boLatLonFormatLon(const LatLonFormat *fmt, double radians, char *out, int size) {
    if (!fmt) return 0;
    if (fmt->useDecimalDegrees) return formatDecimal(fmt, radians, out, size);
    formatDms(fmt, radians, out, size, 'E', 'W');
    return 1;
}

int boLatLonParseLat(const LatLonFormat *fmt, const char *text, double *radians) {
    return parseAngle(fmt, text, 'N', 'S', 90, radians);
}

int boLatLonParseLon(const LatLonFormat *fmt, const char *text, double *radians) {
    return parseAngle(fmt, text, 'E', 'W', 180, radians);
}
