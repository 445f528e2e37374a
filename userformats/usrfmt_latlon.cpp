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
// minutes, and 60 minutes into the degrees, so that no text reads 59'60".
void formatDms(const LatLonFormat *fmt, double radians, char *out, int size, char positive,
               char negative) {
    const int decimals = fmt->numDecimals;
    int deg = 0;
    int min = 0;
    double sec = 0;
    vLatLonSplitDms(radians, &deg, &min, &sec);
    std::string secText = fmt::format("{:.{}f}", sec, decimals);
    if (dNumParseDbl(secText.c_str(), nullptr) >= 60.0) {
        secText = fmt::format("{:.{}f}", 0.0, decimals);
        if (++min >= 60) {
            min = 0;
            ++deg;
        }
    }
    const char letter = radians < 0 ? negative : positive;
    std::string text;
    if (fmt->letterFirst) text += letter;
    text += fmt::format("{}{}{}{}{}{}", deg, fmt->degSign, min, fmt->minSign, secText, fmt->secSign);
    if (!fmt->letterFirst) text += letter;
    put(out, size, text);
}

// The first character that is neither a digit nor a point.
const char *skipNumber(const char *text) {
    while ((*text >= '0' && *text <= '9') || *text == '.') ++text;
    return text;
}

// The text behind sign; the match holds where the text ends first. Null on a mismatch.
const char *matchSign(const char *text, const char *sign) {
    for (; *sign; ++sign) {
        if (!*text) return text;
        if (*text != *sign) return nullptr;
        ++text;
    }
    return text;
}

int parseDms(const LatLonFormat *fmt, const char *text, char positive, char negative,
             double *radians) {
    const char *p = text;
    char letter = 0;
    if (fmt->letterFirst) {
        if (*p != positive && *p != negative) return 0;
        letter = *p++;
    }
    const int deg = iNumParseInt(p, nullptr);
    if (!(p = matchSign(skipNumber(p), fmt->degSign))) return 0;
    const int min = iNumParseInt(p, nullptr);
    if (!(p = matchSign(skipNumber(p), fmt->minSign))) return 0;
    const double sec = dNumParseDbl(p, nullptr);
    if (!(p = matchSign(skipNumber(p), fmt->secSign))) return 0;
    if (!fmt->letterFirst) {
        if (*p != positive && *p != negative) return 0;
        letter = *p;
    }
    double value = (sec / 60 + min) / 60 + deg;
    if (letter == negative) value = -value;
    *radians = value * kRadPerDeg;
    return 1;
}

// A decimal text: a number must be there (an empty or other text is no angle of 0).
int parseDecimal(const char *text, double *radians) {
    const char *end = nullptr;
    const double degrees = dNumParseDbl(text, &end);
    const char *start = text;
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '+' || *start == '-') ++start;
    if (!(*start >= '0' && *start <= '9') && !(*start == '.' && start[1] >= '0' && start[1] <= '9'))
        return 0;
    if (!std::isfinite(degrees) || end == text) return 0;
    *radians = degrees * kRadPerDeg;
    return 1;
}

int parseAngle(const LatLonFormat *fmt, const char *text, char positive, char negative,
               double *radians) {
    if (!fmt || !text || !radians) return 0;
    return fmt->useDecimalDegrees ? parseDecimal(text, radians)
                                  : parseDms(fmt, text, positive, negative, radians);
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
    return parseAngle(fmt, text, 'N', 'S', radians);
}

int boLatLonParseLon(const LatLonFormat *fmt, const char *text, double *radians) {
    return parseAngle(fmt, text, 'E', 'W', radians);
}
