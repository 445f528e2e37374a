// Latitude/longitude text, the table of coordinate systems and the conversions through
// it, checked against GeographicLib's and PROJ's own tools (recorded, and live when the
// tools are installed).
#include <cmath>
#include <cstdio>
#include <memory>

#include "usrfmt_test_util.h"

using namespace usrfmt_test;

namespace {

constexpr double kRad = 0.017453292519943295;
// The sample point of the layout previews.
constexpr double kLat = 1.020516536015751;
constexpr double kLon = 0.1538799130596852;

LatLonFormat dms(int decimals = 2, bool letterFirst = false, const char *deg = "\xB0") {
    LatLonFormat f{};
    f.numDecimals = decimals;
    f.letterFirst = letterFirst ? 1 : 0;
    sStrCopyN(f.degSign, deg, sizeof f.degSign);
    sStrCopyN(f.minSign, "'", sizeof f.minSign);
    sStrCopyN(f.secSign, "\"", sizeof f.secSign);
    return f;
}

// The DMS form with the letter first and the given signs.
LatLonFormat dmsSigns(const char *deg, const char *min, const char *sec, int decimals = 2, bool letterFirst = true) {
    LatLonFormat f = dms(decimals, letterFirst, deg);
    sStrCopyN(f.minSign, min, sizeof f.minSign);
    sStrCopyN(f.secSign, sec, sizeof f.secSign);
    return f;
}

std::string lat(const LatLonFormat &f, double radians) {
    char out[100];
    boLatLonFormatLat(&f, radians, out, sizeof out);
    return out;
}

std::string lon(const LatLonFormat &f, double radians) {
    char out[100];
    boLatLonFormatLon(&f, radians, out, sizeof out);
    return out;
}

// The output of a command, "" when it cannot run.
std::string run(const std::string &command) {
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out;
}

bool have(const char *tool) {
    return !run(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

// A definition with a Latitude and a Longitude field in the system of epsg.
UserFormat *withSystem(Context &c, int epsg) {
    UserFormat *uf = loadFormat(c, section({"LatLon_EPSG=" + std::to_string(epsg), "field0=type:19", "field1=type:20"}));
    EXPECT_NE(uf, nullptr);
    EXPECT_EQ(boUsrFmtInitProj(uf), 1);
    return uf;
}

struct Projected {
    int epsg;
    double east;
    double north;
};
// GeographicLib 2.1: GeoConvert -u -p 4 -z 32 and -z 33; TransverseMercatorProj -l 8.5
// -k 1 with NTM's false origin (100000, 1000000 at 58 N) for zone 8.
const Projected kSample[] = {
    {32632, 489306.2400, 6481196.9180},
    {32633, 139640.7826, 6497781.7076},
    {5108, 118478.8651, 1052536.7008},
};

}  // namespace

TEST(UsrFmtProjCs, TableRowsAndLookups) {
    const ProjCsRow *t = pProjCsTable();
    int rows = 0;
    while (t[rows].name) ++rows;
    EXPECT_EQ(rows, 86);
    EXPECT_STREQ(t[0].name, "ETRS89 / UTM zone 1N");
    EXPECT_EQ(t[0].epsg, 32601);
    EXPECT_STREQ(t[0].definition, "+proj=utm +zone=1 +datum=WGS84 +units=m +no_defs");
    EXPECT_STREQ(t[59].name, "ETRS89 / UTM zone 60N");
    EXPECT_EQ(t[59].epsg, 32660);
    EXPECT_STREQ(t[60].name, "ETRS89 / NTM zone 5");
    EXPECT_EQ(t[60].epsg, 5105);
    EXPECT_STREQ(t[60].definition,
                 "+proj=tmerc +lat_0=58 +lon_0=5.5 +k=1 +x_0=100000 +y_0=1000000 +ellps=GRS80 "
                 "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs");
    EXPECT_STREQ(t[85].name, "ETRS89 / NTM zone 30");
    EXPECT_EQ(t[85].epsg, 5130);
    EXPECT_STREQ(pProjCsFindByEpsg(32632)->name, "ETRS89 / UTM zone 32N");
    EXPECT_STREQ(pProjCsFindByEpsg(5110)->name, "ETRS89 / NTM zone 10");
    EXPECT_EQ(pProjCsFindByEpsg(25832), nullptr);
    EXPECT_EQ(pProjCsFindByName("ETRS89 / NTM zone 10")->epsg, 5110);
    EXPECT_EQ(pProjCsFindByName("ETRS89 / NTM zone 10 "), nullptr);
}

TEST(UsrFmtLatLon, Texts) {
    LatLonFormat decimal{};
    decimal.useDecimalDegrees = 1;
    decimal.numDecimals = 2;
    struct Case {
        LatLonFormat fmt;
        bool isLat;
        double radians;
        const char *text;
    } cases[] = {
        {dms(), true, kLat, "58\xB0" "28'16.65\"N"},
        {decimal, true, kLat, "58.47"},
        {decimal, false, -10.5 * kRad, "-10.50"},
        {dms(), false, -0.5 * kRad, "0\xB0" "30'0.00\"W"},
        {dms(0, true, "d"), false, kLon, "E8d49'0\""},
        {dms(2, true, ""), true, -kLat, "S5828'16.65\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.isLat ? lat(c.fmt, c.radians) : lon(c.fmt, c.radians), c.text);
    }
}

// Seconds that print as 60 carry into the minutes and the degrees, as PROJ's cs2cs -w2
// prints them; the other texts are unchanged. Recorded from cs2cs (PROJ 9.1), which
// leaves out zero minutes and seconds.
TEST(UsrFmtLatLon, DmsAgreesWithCs2cs) {
    struct Case {
        double degrees;
        const char *cs2cs;
        const char *ours;
    } cases[] = {
        {58.47129043701301, "58d28'16.65\"", "58d28'16.65\""},
        {59.999999, "60d", "60d0'0.00\""},
        {10.99999999, "11d", "11d0'0.00\""},
        {0.5, "0d30'", "0d30'0.00\""},
        {33.5000001, "33d30'", "33d30'0.00\""},
        {8.81666957016, "8d49'0.01\"", "8d49'0.01\""},
        {0.0000013889, "0d0'0.01\"", "0d0'0.01\""},
        {12.3456789, "12d20'44.44\"", "12d20'44.44\""},
        {1.99999999, "2d", "2d0'0.00\""},
        {45.1234567, "45d7'24.44\"", "45d7'24.44\""},
        {89.9999999, "90d", "90d0'0.00\""},
    };
    const LatLonFormat f = dms(2, false, "d");
    std::string input;
    for (const Case &c : cases) {
        EXPECT_EQ(lat(f, c.degrees * kRad), std::string(c.ours) + "N") << c.degrees;
        EXPECT_EQ(lon(f, -c.degrees * kRad), std::string(c.ours) + "W") << c.degrees;
        char line[80];
        snprintf(line, sizeof line, "%.17g %.17g\n", c.degrees, c.degrees);
        input += line;
    }
    if (!have("cs2cs")) GTEST_SKIP() << "cs2cs is not installed";
    const std::string out = run("printf '" + input +
                                "' | cs2cs -w2 +proj=longlat +datum=WGS84 +no_defs +to +proj=longlat "
                                "+datum=WGS84 +no_defs");
    std::istringstream rows(out);
    for (const Case &c : cases) {
        std::string row;
        ASSERT_TRUE(std::getline(rows, row));
        EXPECT_EQ(row.substr(0, row.find('\t')), std::string(c.cs2cs) + "E") << c.degrees;
    }
}

TEST(UsrFmtLatLon, Parsing) {
    LatLonFormat decimal{};
    decimal.useDecimalDegrees = 1;
    struct Case {
        LatLonFormat fmt;
        bool isLat;
        const char *text;
        bool ok;
        double degrees;
    } cases[] = {
        {decimal, true, "-10.5", true, -10.5},
        {decimal, true, "", false, 0},            // no number is no angle of 0
        {decimal, false, "east", false, 0},
        {dms(), true, "58\xB0" "28'16.65\"N", true, 58.47129166666667},
        {dms(), false, "0\xB0" "30'0\"W", true, -0.5},
        {dms(), true, "-58\xB0" "28'16.65\"N", false, 0},  // a minus sign is no south
        {dms(), true, "58\xB0" "28'16.65\"", false, 0},    // no letter
        {dms(), true, "58\xB0" "28'16.65\"E", false, 0},   // a longitude's letter
        {dms(), true, "58 28'16.65\"N", false, 0},          // no degree sign
        {dms(2, true), true, "N 58\xB0" "28'16.65\"", false, 0},  // blank after the letter
        {dms(2, true), true, "S58\xB0" "28'16.65\"", true, -58.47129166666667},
        {dms(2, true), true, "N58\xB0" "28'16.65", true, 58.47129166666667},  // sign cut at the end
        {decimal, true, "1.5e1", true, 15},
        {decimal, true, "91", false, 0},       // beyond the pole
        {decimal, false, "-180.5", false, 0},
        {decimal, true, "58.4N", false, 0},   // more than a number
        {dmsSigns("d", "m", "s"), true, "N59d30m0s", true, 59.5},
        {dmsSigns("d", "m", "s"), true, "N59.5d0m0s", false, 0},  // degrees are whole
        {dmsSigns("d", "m", "s"), true, "N59d7.5m0s", false, 0},  // and so are minutes
        {dmsSigns("d", "m", "s"), true, "N59d75m0s", false, 0},   // below 60
        {dmsSigns("d", "m", "s"), true, "N59d0m60s", false, 0},
        {dmsSigns("d", "m", "s"), true, "N91d0m0s", false, 0},
        {dmsSigns("d", "m", "s"), false, "W180d0m0s", true, -180},
        {dmsSigns("d", "m", "s"), true, "N59d0m0sx", false, 0},   // more than an angle
        {dmsSigns("", "m", "s"), true, "N5930m0s", true, 59.5},
        {dmsSigns("", "m", "s"), true, "N30m0s", false, 0},      // no digits left for the degrees
    };
    for (const Case &c : cases) {
        double radians = 42;
        const int ok = c.isLat ? boLatLonParseLat(&c.fmt, c.text, &radians) : boLatLonParseLon(&c.fmt, c.text, &radians);
        EXPECT_EQ(ok, c.ok ? 1 : 0) << c.text;
        EXPECT_NEAR(radians, c.ok ? c.degrees * kRad : 42, 1e-12) << c.text;
    }
}

// Every DMS text the writer makes reads back, whichever signs are empty: the numbers
// behind an empty sign have two digits, so that the reader sees where they begin.
TEST(UsrFmtLatLon, DmsTextsReadBackWithEmptySigns) {
    const char *signs[][3] = {{"d", "'", "\""}, {"", "'", "\""}, {"d", "", "\""}, {"d", "'", ""},
                              {"", "", "\""},  {"", "", ""},     {"D", "M", ""}};
    const double degrees[] = {0.0001, 5.0833, 58.47129043701301, 89.99999, 0, 9.999999999};
    for (const auto &sign : signs) {
        for (int decimals : {0, 2, 5}) {
            for (bool letterFirst : {false, true}) {
                const LatLonFormat f = dmsSigns(sign[0], sign[1], sign[2], decimals, letterFirst);
                for (double d : degrees) {
                    for (double value : {d, -d, 179.9 - d}) {
                        const bool isLat = std::fabs(value) <= 90;
                        const std::string text = isLat ? lat(f, value * kRad) : lon(f, value * kRad);
                        double back = 42;
                        const int ok = isLat ? boLatLonParseLat(&f, text.c_str(), &back)
                                             : boLatLonParseLon(&f, text.c_str(), &back);
                        ASSERT_EQ(ok, 1) << text;
                        // Half a unit of the last decimal of the seconds.
                        EXPECT_NEAR(back / kRad, value, 0.5 * std::pow(10.0, -decimals) / 3600 + 1e-12) << text;
                    }
                }
            }
        }
    }
}

TEST(UsrFmtProj, SamplePointBothWaysWithinAMillimetre) {
    for (const Projected &s : kSample) {
        Context c(false);
        UserFormat *uf = withSystem(c, s.epsg);
        ASSERT_TRUE(boUsrFmtHasProj(uf)) << s.epsg;
        double east = 0;
        double north = 0;
        ASSERT_EQ(boUsrFmtFromLatLon(uf, kLat, kLon, &east, &north), 1);
        EXPECT_NEAR(east, s.east, 0.001) << s.epsg;
        EXPECT_NEAR(north, s.north, 0.001) << s.epsg;
        double xyz[3] = {s.east, s.north, 123.4};
        ASSERT_EQ(boUsrFmtToLatLon(uf, xyz), 1);
        // A millimetre is about 1.6e-10 radians.
        EXPECT_NEAR(xyz[0], kLat, 1.6e-10) << s.epsg;
        EXPECT_NEAR(xyz[1], kLon, 3e-10) << s.epsg;
        EXPECT_EQ(xyz[2], 123.4);
    }
}

// More points and zones against GeographicLib, where it is installed.
TEST(UsrFmtProj, AgreesWithGeographicLib) {
    if (!have("GeoConvert")) GTEST_SKIP() << "GeoConvert is not installed";
    const double points[][2] = {{59.9, 10.75}, {62.47, 6.15}, {69.65, 18.96}, {58.0, 5.5}};
    for (const auto &pt : points) {
        const int natural = static_cast<int>(std::floor((pt[1] + 180) / 6)) + 1;
        for (int zone : {natural, natural + 1}) {
            Context c(false);
            UserFormat *uf = withSystem(c, 32600 + zone);
            char cmd[160];
            snprintf(cmd, sizeof cmd, "echo '%.12f %.12f' | GeoConvert -u -p 4 -z %d", pt[0], pt[1], zone);
            double e = 0;
            double n = 0;
            char hemi[8];
            ASSERT_EQ(sscanf(run(cmd).c_str(), "%7s %lf %lf", hemi, &e, &n), 3) << cmd;
            double east = 0;
            double north = 0;
            ASSERT_EQ(boUsrFmtFromLatLon(uf, pt[0] * kRad, pt[1] * kRad, &east, &north), 1);
            EXPECT_NEAR(east, e, 0.001) << cmd;
            EXPECT_NEAR(north, n, 0.001) << cmd;
        }
    }
}

TEST(UsrFmtProj, NoSystemMeansNoHandles) {
    Context c(false);
    for (int epsg : {0, 25832}) {
        UserFormat *uf = loadFormat(c, section({"LatLon_EPSG=" + std::to_string(epsg), "field0=type:19"}));
        EXPECT_EQ(boUsrFmtInitProj(uf), 1);
        EXPECT_EQ(uf->projSource, nullptr);
        EXPECT_EQ(uf->projTarget, nullptr);
        double xyz[3] = {1, 2, 3};
        EXPECT_EQ(boUsrFmtToLatLon(uf, xyz), 0);
        EXPECT_EQ(xyz[0], 0);
    }
    // Without a Latitude or Longitude field nothing is set up.
    UserFormat *plain = loadFormat(c, section({"field0=type:1"}));
    EXPECT_EQ(boUsrFmtInitProj(plain), 0);
    EXPECT_EQ(plain->projSource, nullptr);
}

TEST(UsrFmtProj, ALatitudeBeyondThePoleFails) {
    Context c(false);
    UserFormat *uf = withSystem(c, 32632);
    double east = 7;
    double north = 8;
    EXPECT_EQ(boUsrFmtFromLatLon(uf, 91 * kRad, 0, &east, &north), 0);
    EXPECT_EQ(east, 7);
    EXPECT_EQ(north, 8);
    double xyz[3] = {HUGE_VAL, 1, 0};
    EXPECT_EQ(boUsrFmtToLatLon(uf, xyz), 0);
}
