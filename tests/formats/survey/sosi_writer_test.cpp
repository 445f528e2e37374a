// The SOSI writer: heads per version, groups, attributes, nodes, surfaces, layers, the
// theme and product files, round trips through our reader, and the faults it must not
// have.
#include <cmath>
#include <limits>
#include <set>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/timestamp.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/sosi/sosi_themes.h"
#include "sosi_test_util.h"

using namespace survey_test;
using namespace sosi_test;

namespace {

const char *const kThemesV4 =
    "Veg;LTEMA;7001;7099\r\n"
    "Bygningsavgrensning;LTEMA;4001;0\r\n"
    "Fastmerke;PTEMA;4301;0\r\n"
    "RpJuridiskPunkt;PTEMA;9300;0\r\n"
    "Bygning;FTEMA;4000;0\r\n"
    "Stedsnavn;TTEMA;1000;1999\r\n";

std::string examplesDir() {
    return (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples").lexically_normal().string();
}

// Lines of text from the line after the one equal to from, up to (without) the first
// that begins with until.
std::vector<std::string> between(const std::string &text, const std::string &from, const std::string &until) {
    const std::vector<std::string> lines = crlfLines(text);
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &l : lines) {
        if (in && l.rfind(until, 0) == 0) break;
        if (in) out.push_back(l);
        if (l == from) in = true;
    }
    return out;
}

std::string lineStarting(const std::string &text, const std::string &prefix) {
    for (const std::string &l : crlfLines(text)) {
        if (l.rfind(prefix, 0) == 0) return l;
    }
    return "";
}

std::string today() {
    int y = 0, m = 0, d = 0;
    vTimeGetDate(&y, &m, &d);
    char text[16];
    snprintf(text, sizeof text, "%04d%02d%02d", y % 100 + 2000, m, d);
    return text;
}

// One point with a height and a name, the model of the head tests.
void onePoint(Model &m) {
    m.point(1, {500010, 6600020, 15.5}, {{"NAVN", "Kum 7"}});
}

}  // namespace

// The whole file of one point with every head setting that adds lines.
TEST(SosiWrite, GoldenHead) {
    SosiWriteRun run({{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYSVER", "NN2000:2016"}},
                     {{"eier", "Kartverket \"Nord\""},
                      {"produsent", "Oppm\xE5lingskontoret"},
                      {"merknad_1", "F\xF8rste merknad"},
                      {"merknad_2", "andre"},
                      {"merknad_4", "not read: merknad_3 is missing"},
                      {"headinfo_1", "..PROSJEKT 17"}});
    Model m;
    onePoint(m);
    EXPECT_EQ(run.write(m), crlf(".HODE\n"
                                 "..TEGNSETT ISO8859-1\n"
                                 "..SOSI-VERSJON 4.5\n"
                                 "..SOSI-NIV\xC5 2 !!!!!!!!!!!\n"
                                 "..TRANSPAR\n"
                                 "...KOORDSYS 3\n"
                                 "...ORIGO-N\xD8 6600020 500010\n"
                                 "...ENHET 0.0010\n"
                                 "...VERT-DATUM NN2000\n"
                                 "..OMR\xC5"
                                 "DE\n"
                                 "...MIN-N\xD8 6600019 500009 !!!!!!!!!!!!!!!!!!!!\n"
                                 "...MAX-N\xD8 6600021 500011 !!!!!!!!!!!!!!!!!!!!\n"
                                 "..EIER 'Kartverket \"Nord\"'\n"
                                 "..PRODUSENT \"Oppm\xE5lingskontoret\"\n"
                                 "!  F\xF8rste merknad\n"
                                 "!  andre\n"
                                 "..PROSJEKT 17\n"
                                 ".PUNKT 1:\n"
                                 "..NAVN \"Kum 7\"\n"
                                 "..N\xD8H\n"
                                 "0 0 15500\n"
                                 ".SLUTT\n"));
}

// Per version and head setting: the lines between ".HODE" and the level line, the
// coordinate system and origin, and the lines after the area up to the first group.
TEST(SosiWrite, HeadPerVersionAndSetting) {
    struct Case {
        const char *name;
        SosiWriteRun::Env env;
        SosiWriteRun::Env ini;
        const char *mode;
        std::vector<std::string> top;
        const char *cosys;
        const char *origin;
        std::vector<std::string> tail;
    };
    const std::string date = "..DATO " + today();
    const Case cases[] = {
        {"3.0", {{"SOSI.EXPORTVER", "3.0"}}, {{"kommnr", "0602"}, {"metode", "82"}, {"synbarhet", "0"}}, "",
         {"..TEGNSETT ANSI", "..SOSI-VERSJON 3.0"}, "3", "6600020 500010",
         {"..KOMM 0602", date, "..KVALITET 82 * 0 * *"}},
        {"3.4", {{"SOSI.EXPORTVER", "3.4"}}, {}, "", {"..TEGNSETT ANSI", "..SOSI-VERSJON 3.4"}, "3",
         "6600020 500010", {date, "..KVALITET * * * * *"}},
        {"4.0 with a product from the file", {{"SOSI.EXPORTVER", "4.0"}, {"SOSI.PRODUCTSPEC", "Kommunekart"}}, {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.0"}, "3", "6600020 500010",
         {"..INNHOLD", "...PRODUKTSPEK Kommunekart 4.0"}},
        {"4.2", {{"SOSI.EXPORTVER", "4.2"}}, {}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.2"}, "3",
         "6600020 500010", {}},
        {"4.3 with the ini's product", {{"SOSI.EXPORTVER", "4.3"}},
         {{"productSpec_Active", "1"}, {"productSpec_Innhold", "SOSI 4.3 egen"}}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.3"}, "3", "6600020 500010",
         {"..INNHOLD", "...PRODUKTSPEK SOSI 4.3 egen"}},
        {"4.4 is 4.3", {{"SOSI.EXPORTVER", "4.4"}}, {}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.3"}, "3",
         "6600020 500010", {}},
        {"4.5 with a product", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.PRODUCTSPEC", "Kommunekart"}}, {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "3", "6600020 500010", {"..OBJEKTKATALOG  FKB 4.5"}},
        {"5.0, product not in the file", {{"SOSI.EXPORTVER", "5.0"}, {"SOSI.PRODUCTSPEC", "Ukjent produkt"}},
         {{"productSpec_Innhold", "FKB 5.0 egen"}}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 5.0"}, "3",
         "6600020 500010", {"..OBJEKTKATALOG  FKB 5.0 egen"}},
        {"6.0 is 5.0", {{"SOSI.EXPORTVER", "6.0"}}, {}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 5.0"}, "3",
         "6600020 500010", {}},
        {"use_otype 50", {}, {{"use_otype", "50"}}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 5.0"}, "3",
         "6600020 500010", {}},
        {"8.1 with NVDB", {{"SOSI.EXPORTVER", "8.1"}, {"SOSI.NVDB_HANDLING", "1"}, {"SOSI.NVDB_VERSION", "2.21"},
                           {"SOSI.PRODUCTSPEC", "Kommunekart"}},
         {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 8.1", "..SOSINVDB-FORMAT-VERSJON 1.0", "..DATAKATALOGVERSJON 2.21"},
         "3", "6600020 500010", {}},
        {"use_otype outside the codes", {}, {{"use_otype", "7"}}, "", {}, "3", "6600020 500010",
         {date, "..KVALITET * * * * *"}},
        {"UTF-8", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.EXPORTUTF8", "1"}}, {}, "",
         {"..TEGNSETT UTF-8", "..SOSI-VERSJON 4.5"}, "3", "6600020 500010", {}},
        {"undef_cosys", {{"SOSI.EXPORTVER", "4.5"}}, {{"undef_cosys", "1"}}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"},
         "41", "6600020 500010", {}},
        {"coordsys", {{"SOSI.EXPORTVER", "4.5"}}, {{"coordsys", "23"}}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"},
         "23", "6600020 500010", {}},
        {"mode text", {{"SOSI.EXPORTVER", "4.5"}}, {{"undef_cosys", "1"}}, "EUR89 32",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "22", "6600020 500010", {}},
        {"unknown mode text", {{"SOSI.EXPORTVER", "4.5"}}, {}, "EUR89 99", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"},
         "3", "6600020 500010", {}},
        {"null origin", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.NULLORIGO", "1"}}, {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "3", "0 0", {}},
        // The system a reader found goes on unless the mode text names one.
        {"the reader's system", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYS", "22"}}, {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "22", "6600020 500010", {}},
        {"the reader's system when undefined", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYS", "22"}},
         {{"undef_cosys", "1"}, {"coordsys", "23"}}, "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "22",
         "6600020 500010", {}},
        {"the reader's over a saved coordsys", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYS", "22"}}, {{"coordsys", "23"}},
         "", {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "22", "6600020 500010", {}},
        {"mode text over the reader's", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYS", "23"}}, {}, "EUR89 32",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "22", "6600020 500010", {}},
        {"the reader's that is no system", {{"SOSI.EXPORTVER", "4.5"}, {"SOSI.COSYS", "22x"}}, {}, "",
         {"..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5"}, "3", "6600020 500010", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SosiWriteRun run(c.env, c.ini);
        writeFile(run.folder("system") + "/sosi_produktspec.ini", readFile(examplesDir() + "/sosi_products.ini"));
        Model m;
        onePoint(m);
        std::string text = run.write(m, c.mode);
        ASSERT_FALSE(text.empty()) << (g_errors.empty() ? "" : g_errors[0]);
        if (c.env.count("SOSI.EXPORTUTF8")) {
            EXPECT_NE(text.find("...ORIGO-N\xC3\x98 "), std::string::npos);
            text = strCpFromUtf8(CodePage::Ansi, text);
        }
        EXPECT_EQ(between(text, ".HODE", "..SOSI-NIV"), c.top);
        EXPECT_EQ(lineStarting(text, "...KOORDSYS"), std::string("...KOORDSYS ") + c.cosys);
        EXPECT_EQ(lineStarting(text, "...ORIGO-N\xD8"), std::string("...ORIGO-N\xD8 ") + c.origin);
        const std::string maxLine = lineStarting(text, "...MAX-N\xD8");
        EXPECT_EQ(between(text, maxLine, ".PUNKT"), c.tail);
    }
}

namespace {

// A line of a straight run, a half-circle arc and a straight run (id 1, a road), a
// building with an island (10), a survey mark at the line's end (20), a rotated
// two-line text (30); unit 1 and origin 0 0, so file numbers are world numbers.
void richModel(Model &m) {
    LiLine *road = m.line(1, {{0, 0, 0}, {100, 0, 0}}, {{"S_FCODE", "7050"}, {"NAVN", "Storgata"}});
    vLiLineSetAs2d(road);
    const Point3d arcEnd{200, 0, 0}, last{300, 0, 0};
    LiLineAddArc2PTo(road, nullptr, &arcEnd, -50, 0);
    LiLineAddP(road, nullptr, &last);
    m.polygonParts(10, {{{0, 100, 0}, {100, 100, 0}, {100, 200, 0}, {0, 200, 0}},
                        {{25, 125, 0}, {75, 125, 0}, {75, 175, 0}, {25, 175, 0}}},
                   {{"S_FCODE", "4000"}});
    vYgPolygonSetAs2d(YgPolygonsGetFirst(m.polygons));
    m.point(20, {300, 0, 12}, {{"S_FCODE", "4301"}});
    addText(m, 30, 50, 60, "Storgata\nnord", 0.5);
}

const SosiWriteRun::Env kPlain{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", "1"}, {"SOSI.NULLORIGO", "1"}};

}  // namespace

// Groups of every kind in 4.5 with a theme table: object types, a BUEP through the
// arc's middle between two curves, node marks where groups join and on the mark, the
// surface's references after its boundary curves, and a rotated text.
TEST(SosiWrite, GoldenBody) {
    SosiWriteRun run(kPlain);
    writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
    Model m;
    richModel(m);
    const std::string text = run.write(m);
    const std::string body = text.substr(text.find(".KURVE 1:"));
    EXPECT_EQ(body, crlf(".KURVE 1:\n"
                         "..OBJTYPE Veg\n"
                         "..LTEMA 7050\n"
                         "..NAVN Storgata\n"
                         "..N\xD8\n"
                         "0 0 \n"
                         "0 100 ...KP 1\n"
                         ".BUEP 2:\n"
                         "..OBJTYPE Veg\n"
                         "..LTEMA 7050\n"
                         "..NAVN Storgata\n"
                         "..N\xD8\n"
                         "0 100 ...KP 1\n"
                         "..N\xD8\n"
                         "-50 150 \n"
                         "0 200 ...KP 1\n"
                         ".KURVE 3:\n"
                         "..OBJTYPE Veg\n"
                         "..LTEMA 7050\n"
                         "..NAVN Storgata\n"
                         "..N\xD8\n"
                         "0 200 ...KP 1\n"
                         "..N\xD8\n"
                         "0 300 ...KP 1\n"
                         ".KURVE 4:\n"
                         "..OBJTYPE Ukjent\n"
                         "..LTEMA 4000\n"
                         "..N\xD8\n"
                         "100 0 ...KP 1\n"
                         "..N\xD8\n"
                         "100 100 \n"
                         "200 100 \n"
                         "200 0 \n"
                         "100 0 ...KP 1\n"
                         ".KURVE 5:\n"
                         "..OBJTYPE Ukjent\n"
                         "..LTEMA 4000\n"
                         "..N\xD8\n"
                         "125 25 ...KP 1\n"
                         "..N\xD8\n"
                         "125 75 \n"
                         "175 75 \n"
                         "175 25 \n"
                         "125 25 ...KP 1\n"
                         ".FLATE 6:\n"
                         "..OBJTYPE Bygning\n"
                         "..FTEMA 4000\n"
                         "..REF  :4 (:5)\n"
                         "..N\xD8\n"
                         "150 12\n"
                         ".PUNKT 7:\n"
                         "..OBJTYPE Fastmerke\n"
                         "..PTEMA 4301\n"
                         "..N\xD8H\n"
                         "0 300 12 ...KP 1\n"
                         ".TEKST 8:\n"
                         "..OBJTYPE Ukjent\n"
                         "..STRENG \"Storgata\"\n"
                         "..STRENG \"nord\"\n"
                         "..N\xD8\n"
                         "60 50\n"
                         "60 50\n"
                         "779 1366\n"
                         ".SLUTT\n"));
    EXPECT_NE(text.find("..SOSI-NIV\xC5 4 !"), std::string::npos);
    // The road of three curves reads back as three lines: said.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "SOSI: " + run.out() +
                               ": 1 line written as several curves (at its arcs, clothoids, parts or break points) "
                               "(first at line 1) (the log has the details)");
}

// SOSI 3.0 writes ".LINJE" and ".BUE" groups with theme lines and no object types; its
// nodes are part starts and arc ends. 4.0 writes ".KURVE" groups with object types and
// the theme lines of the codes the objects carry.
TEST(SosiWrite, OldAndNewGroups) {
    for (const char *version : {"3.0", "4.0"}) {
        SCOPED_TRACE(version);
        SosiWriteRun::Env env = kPlain;
        env["SOSI.EXPORTVER"] = version;
        SosiWriteRun run(env);
        writeFile(run.folder("system") + "/sosi_otypes.cfg", kThemesV4);
        writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
        Model m;
        richModel(m);
        const std::string text = run.write(m);
        if (std::string(version) == "3.0") {
            EXPECT_EQ(group(text, ".LINJE 1:"),
                      (std::vector<std::string>{".LINJE 1:", "..LTEMA 7050", "..NAVN Storgata", "..N\xD8", "0 0 ",
                                                "0 100 ...KP 1"}));
            EXPECT_EQ(group(text, ".BUE 2:"),
                      (std::vector<std::string>{".BUE 2:", "..LTEMA 7050", "..NAVN Storgata", "..RADIUS -50.000",
                                                "..N\xD8", "0 100 ...KP 1", "..N\xD8", "0 200 ...KP 1"}));
            EXPECT_EQ(group(text, ".PUNKT 7:"), (std::vector<std::string>{".PUNKT 7:", "..PTEMA 4301", "..N\xD8H", "0 300 12"}));
            EXPECT_EQ(group(text, ".FLATE 6:")[1], "..FTEMA 4000");
            EXPECT_EQ(text.find("OBJTYPE"), std::string::npos);
        } else {
            EXPECT_NE(text.find(".KURVE 1:"), std::string::npos);
            EXPECT_NE(text.find(".BUEP 2:"), std::string::npos);
            EXPECT_EQ(group(text, ".KURVE 1:")[1], "..OBJTYPE Veg");
            EXPECT_EQ(group(text, ".KURVE 1:")[2], "..LTEMA 7050");
        }
    }
}

// An arc whose sagitta is below 2 file units is a straight two-point curve; from 2 on
// it is a ".BUEP" through the arc's middle.
TEST(SosiWrite, FlatArcsAreCurves) {
    const struct {
        double radius;
        const char *first;
    } cases[] = {{1000, ".KURVE 1:"}, {600, ".BUEP 1:"}};  // sagittas 1.25 and 2.09
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radius);
        SosiWriteRun run(kPlain);
        Model m;
        LiLine *l = m.line(1, {{0, 0, 0}});
        vLiLineSetAs2d(l);
        const Point3d end{100, 0, 0};
        LiLineAddArc2PTo(l, nullptr, &end, c.radius, 0);
        const std::vector<std::string> g = group(run.write(m), c.first);
        ASSERT_FALSE(g.empty());
        EXPECT_EQ(g.back(), "0 100 ...KP 1");
        EXPECT_EQ(g.size(), std::string(c.first) == ".BUEP 1:" ? 6u : 5u);
    }
}

// References: the outer ring's curves, the island in parentheses, ten serials a line
// (an island that would start an eleventh opens the next line).
TEST(SosiWrite, SurfaceReferences) {
    const struct {
        int breaks;  // break points on the outer ring: its curves are breaks + 1
        const char *refs;
    } cases[] = {{1, "..REF  :1 :2 (:3)"}, {9, "..REF  :1 :2 :3 :4 :5 :6 :7 :8 :9 :10\r\n(:11)"},
                 {10, "..REF  :1 :2 :3 :4 :5 :6 :7 :8 :9 :10\r\n :11 (:12)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.breaks);
        SosiWriteRun run(kPlain);
        Model m;
        YgPolygon *y = m.polygon(1, {});
        for (int i = 0; i <= c.breaks + 1; ++i) {
            const Point3d p{static_cast<double>(i * 10), i % 2 == 0 ? 0.0 : 5.0, 0};
            YgElm *e = YgPolygonAddP(y, nullptr, &p);
            if (i > 0 && i <= c.breaks) boYgElmSetType(y, e, kLiElmBreak);
        }
        const Point3d top{0, 100, 0};
        YgPolygonAddP(y, nullptr, &top);
        const Parts island = {{{1, 50, 0}, {9, 50, 0}, {9, 60, 0}}};
        const Point3d i0 = island[0][0];
        YgPolygonAddPInvisible(y, nullptr, &i0);
        for (size_t i = 1; i < island[0].size(); ++i) YgPolygonAddP(y, nullptr, &island[0][i]);
        const std::string text = run.write(m);
        const size_t at = text.find("..REF ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at, text.find("\r\n..N", at) - at), c.refs);
    }
}

// A text's and a symbol's direction come back within 0.01 degrees at any unit: the
// direction point lies where its whole file units keep the angle. A text turned by
// nothing the reader would see has one position line.
TEST(SosiWrite, RotationsSurviveAtAnyUnit) {
    constexpr double kHundredthDegree = 0.01 * kGeoPi / 180;
    for (const char *unit : {"0.001", "0.01", "1"}) {
        for (const double rotation : {0.0, 1e-7, 0.0009, 0.3, 0.5, 1.234567, -2.0, 3.1}) {
            SCOPED_TRACE(std::string(unit) + " " + std::to_string(rotation));
            SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", unit}});
            writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
            Model m;
            addText(m, 1, 1000.125, 2000.5, "T", rotation);
            PoPoint *symbol = m.point(2, {1010.5, 2010.25, kHv2grNoHeight}, {{"S_FCODE", "9300"}});
            vPoPointSetRotation(symbol, rotation);
            const std::string text = run.write(m);
            const std::vector<std::string> g = group(text, ".TEKST 2:");  // after the symbol
            const size_t positions = g.end() - std::find(g.begin(), g.end(), "..N\xD8") - 1;
            EXPECT_EQ(positions, std::fabs(rotation) > 1e-6 ? 3u : 1u);
            SosiRun back;
            ASSERT_EQ(back.read(text), 1);
            TeText *t = TeTextsGetFirst(back->texts);
            ASSERT_NE(t, nullptr);
            const double half = std::stod(unit) / 2 + 1e-9;  // positions are whole file units
            EXPECT_NEAR(dTeTextGetX(t), 1000.125, half);
            EXPECT_NEAR(dTeTextGetY(t), 2000.5, half);
            EXPECT_NEAR(dGeoAngleDiff(dTeTextGetRotation(t), rotation), 0, kHundredthDegree);
            PoPoint *p = PoPointsGetFirst(back->points);
            ASSERT_NE(p, nullptr);
            EXPECT_NEAR(dGeoAngleDiff(dPoPointGetRotation(p), rotation), 0, kHundredthDegree);
        }
    }
}

// Three layers into one file, the second far wider than the first, whatever the host
// says of the layers written: one head, each later layer after three comment lines in
// place of the last ".SLUTT", serials going on, the head's area patched to all layers
// (even when the host empties its write extent between them) and its level to the
// highest. Everything reads back.
TEST(SosiWrite, Layers) {
    enum Count { kHost, kStale, kMissing, kEmptied };
    for (const Count how : {kHost, kStale, kMissing, kEmptied}) {
        SCOPED_TRACE(how);
        SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}});
        Model a, b, c;
        a.point(1, {1000, 2000, 5});
        b.line(2, {{-3e9, -3e9, 1}, {3e9, 3e9, 2}});
        c.polygon(3, {{1500, 2500, 0}, {1600, 2500, 0}, {1600, 2600, 0}});
        ASSERT_EQ(run.open(), 1);
        const Model *layers[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            if (how == kHost) vCnvMultiLayersExportSetWrittenLayersCount(run, i);
            if (how == kStale) vCnvMultiLayersExportSetWrittenLayersCount(run, i == 0 ? 5 : 0);
            if (how == kEmptied && i > 0) boCnvFileClearData(run);
            ASSERT_EQ(run.layer(*layers[i]), 1) << (g_errors.empty() ? "" : g_errors[0]);
        }
        ASSERT_EQ(run.close(), 1);
        const std::string text = run.text();
        EXPECT_EQ(text.find(".HODE"), 0u);
        EXPECT_EQ(text.find(".HODE", 1), std::string::npos);
        const std::string separator = crlf(std::string(60, '!') + "\n! Nytt datasett starter her\n" +
                                           std::string(60, '!') + "\n");
        EXPECT_NE(text.find(separator + ".KURVE 2:"), std::string::npos);
        EXPECT_NE(text.find(separator + ".KURVE 3:"), std::string::npos);
        EXPECT_EQ(text.find(".SLUTT"), text.size() - 8);
        EXPECT_EQ(lineStarting(text, "...MIN-N\xD8"), "...MIN-N\xD8 -2147483648 -2147483648 !!!!!!!!!");
        EXPECT_EQ(lineStarting(text, "...MAX-N\xD8"), "...MAX-N\xD8 2147483647 2147483647 !!!!!!!!!!!");
        EXPECT_EQ(lineStarting(text, "..SOSI-NIV\xC5"), "..SOSI-NIV\xC5 4 !!!!!!!!!!!");
        EXPECT_EQ(lineStarting(text, "...ORIGO-N\xD8"), "...ORIGO-N\xD8 2000 1000");

        SosiRun back;
        ASSERT_EQ(back.read(text), 1);
        ASSERT_EQ(iPoPointsGetCount(back->points), 1);
        expectPoint(*pPoPointGetP(PoPointsGetFirst(back->points)), 1000, 2000, 5);
        const Parts lines = allVertices(back->lines);
        ASSERT_EQ(lines.size(), 2u);  // the line and the polygon's boundary
        expectParts({lines[0]}, {{{-3e9, -3e9, 1}, {3e9, 3e9, 2}}});
        ASSERT_EQ(iYgPolygonsGetCount(back->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(back->polygons)), (XY{{1500, 2500}, {1600, 2500}, {1600, 2600}}));
    }
}

namespace {

// The attribute lines of the group of one point whose host hands over fields as they
// are (a name twice included), written in a version with the V4 theme table; the
// write's messages stay in g_errors.
std::vector<std::string> pointAttributeLines(const char *version, const Fields &fields,
                                             const SosiWriteRun::Env &more = {}) {
    SosiWriteRun::Env env = kPlain;
    env["SOSI.EXPORTVER"] = version;
    for (const auto &[k, v] : more) env[k] = v;
    SosiWriteRun run(env);
    writeFile(run.folder("system") + "/sosi_otypes.cfg", kThemesV4);
    writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
    writeFile(run.folder("system") + "/sosi_produktspec.ini", readFile(examplesDir() + "/sosi_products.ini"));
    Model m;
    PoPointsCreatePoint(m.points, 1, 10, 20, kHv2grNoHeight, "", "");
    vCnvSetUdata(run, const_cast<Fields *>(&fields));
    vCnvSetWritePointAttrCallBack(run, [](ConverterContext *ctx, void *, void *) {
        for (const auto &[k, v] : *static_cast<const Fields *>(pCnvGetUdata(ctx))) vCnvPutAttr(ctx, k.c_str(), v.c_str());
        return 1;
    });
    const std::vector<std::string> g = group(run.write(m), ".PUNKT 1:");
    if (g.size() < 3) return {"(no group)"};
    return std::vector<std::string>(g.begin() + 1, g.end() - 2);
}

}  // namespace

// The attribute lines of one point's group by version: object type and theme, compound
// attributes joined or one line per element, dotted names nested, quoting, yes/no, the
// NVDB rules and the quality from standard fields.
TEST(SosiWrite, AttributeLines) {
    struct Case {
        const char *name;
        const char *version;
        Fields fields;
        std::vector<std::string> lines;
        SosiWriteRun::Env env = {};
    };
    const Case cases[] = {
        {"theme by the table (3.4)", "3.4", {{"S_FCODE", "4301"}}, {"..OBJTYPE Fastmerke", "..PTEMA 4301"}},
        {"theme code of four digits", "3.0", {{"S_FCODE", "12"}}, {"..PTEMA 0012"}},
        {"code from the object type", "3.4", {{"OBJTYPE", "fastmerke"}}, {"..OBJTYPE fastmerke", "..PTEMA 4301"}},
        {"unknown code", "4.5", {{"S_FCODE", "4302"}}, {"..OBJTYPE Ukjent", "..PTEMA 4302"}},
        {"quality joined below 5.0", "3.4", {{"M\xC5LEMETODE", "82"}, {"SYNBARHET", "0"}},
         {"..OBJTYPE Ukjent", "..KVALITET 82 * 0"}},
        {"quality a line each from 5.0", "5.0", {{"M\xC5LEMETODE", "82"}, {"SYNBARHET", "0"}},
         {"..OBJTYPE Ukjent", "..M\xC5LEMETODE 82", "..SYNBARHET 0"}},
        {"dotted names nest", "5.0",
         {{"KVALITET.M\xC5LEMETODE", "82"}, {"KVALITET.N\xD8YAKTIGHET", "200"}, {"NAVN", "x"}, {"KVALITET.SYNBARHET", "0"},
          {"A B.C D.E", "v w"}},
         {"..OBJTYPE Ukjent", "..KVALITET", "...M\xC5LEMETODE 82", "...N\xD8YAKTIGHET 200", "..NAVN x", "..KVALITET",
          "...SYNBARHET 0", "..A_B", "...C_D", "....E \"v w\""}},
        // Below 5.0 a compound attribute is one line however the host holds its
        // elements: by path, under a heading (a blank value and dotted names), as its
        // own value, or a mix; a second value of one element follows on a line of its own.
        {"compound by path joined below 5.0", "4.5",
         {{"KVALITET.M\xC5LEMETODE", "82"}, {"NAVN", "x"}, {"KVALITET.SYNBARHET", "0"}, {"A B.C D.E", "v w"}},
         {"..OBJTYPE Ukjent", "..NAVN x", "..A_B", "...C_D", "....E \"v w\"", "..KVALITET 82 * 0"}},
        {"compound under a heading joined below 5.0", "4.5",
         {{"KVALITET", " "}, {".M\xC5LEMETODE", "82"}, {".N\xD8YAKTIGHET", "200"}, {"FMTYPE", " "}, {".BOLTTYPE", "3"}},
         {"..OBJTYPE Ukjent", "..KVALITET 82 200", "..FMTYPE 3"}},
        {"compound value and elements joined below 5.0", "3.4",
         {{"KVALITET", "82 200"}, {"H-M\xC5LEMETODE", "11"}, {"M\xC5LEMETODE", "83"}},
         {"..OBJTYPE Ukjent", "..KVALITET 82 200 * 11", "..M\xC5LEMETODE 83"}},
        {"values with blanks and group values", "4.5", {{"NAVN", "\xD8vre Eiker"}, {"GID", "12/34"}, {"TID", "2024 5"}},
         {"..OBJTYPE Ukjent", "..NAVN \"\xD8vre Eiker\"", "..TID 2024 5", "..GID 12 34"}},
        {"an element with a blank is quoted", "4.5", {{"SKRETSNAVN", "\xD8vre Eiker"}, {"SKRETSNR", "12"}},
         {"..OBJTYPE Ukjent", "..SKRETS 12 \"\xD8vre Eiker\""}},
        {"absent elements", "4.5", {{"FNR", "3"}, {"GNR", "5"}, {"GNR", "6"}},
         {"..OBJTYPE Ukjent", "..GID 5 * 3", "..GNR 6"}},
        // An element alone (and its repeats) is an attribute of its own: PTYPE beside no
        // other element of FMID is no FMID.
        {"elements alone stay themselves", "4.0", {{"PTYPE", "L"}, {"FMIDGML", "D32"}, {"SKRETSNAVN", "X"}, {"GNR", "5"}, {"GNR", "6"}},
         {"..OBJTYPE Ukjent", "..FMIDGML D32", "..GNR 5", "..GNR 6", "..SKRETSNAVN X", "..PTYPE L"}},
        {"quotes", "4.5",
         {{"NAVN", "O'Brien"}, {"A", "Sa \"x\""}, {"B", "Sam's \"bar\""}, {"C", "'q'"}, {"STRENG", "s"}},
         {"..OBJTYPE Ukjent", "..NAVN O'Brien", "..A 'Sa \"x\"'", "..B \"Sam's \"\"bar\"\"\"", "..C \"'q'\"",
          "..STRENG \"s\""}},
        // A value of several lines is an attribute the file gave more than once.
        {"line breaks", "4.5", {{"NAVN", "a\r\nb\rc\nd e"}}, {"..OBJTYPE Ukjent", "..NAVN a", "..NAVN b", "..NAVN c", "..NAVN \"d e\""}},
        // An attribute without a value keeps its line without one; an empty field is none.
        {"skipped names and empty values", "4.5",
         {{"S_OBJID", "7"}, {"", "x"}, {"TOM", ""}, {"objtype", "Kum"}, {"BLANK", " "}, {"LINES", "\n"}},
         {"..OBJTYPE Kum", "..BLANK"}},
        {"a value that begins with ! is quoted", "4.5", {{"NAVN", "!x"}}, {"..OBJTYPE Ukjent", "..NAVN \"!x\""}},
        {"yes and no from 5.0", "5.0",
         {{"OMTVISTET", "1"}, {"AVKLARTEIERE", "ja"}, {"HARKULTURMINNE", "0"}, {"X.AVKLARTANDELER", "nei"},
          {"HARGRUNNFORURENSING", ""}},
         {"..OBJTYPE Ukjent", "..OMTVISTET JA", "..AVKLARTEIERE JA", "..HARKULTURMINNE NEI", "..X",
          "...AVKLARTANDELER NEI"}},
        {"yes and no before 5.0", "4.5", {{"OMTVISTET", "1"}}, {"..OBJTYPE Ukjent", "..OMTVISTET 1"}},
        {"Arealplan form", "4.5", {{"KOMM", "0602"}, {"PLANID", "12"}},
         {"..OBJTYPE Ukjent", "..NASJONALAREALPLANID", "...KOMM 0602", "...PLANID 12"},
         {{"SOSI.PRODUCTSPEC", "Arealplan"}}},
        {"vertical extent only with product 4.6", "4.5", {{"VERTIKALH\xD8YDE", "3"}, {"N\xD8YAKTIGHETVERTIKALH\xD8YDE", "1"}},
         {"..OBJTYPE Ukjent", "..VERTIKALUTSTREKNING 3 1"}, {{"SOSI.PRODUCTSPEC", "Arealplan"}}},
        {"vertical extent an attribute without it", "4.5", {{"VERTIKALH\xD8YDE", "3"}},
         {"..OBJTYPE Ukjent", "..VERTIKALH\xD8YDE 3"}},
        {"NVDB in 8.1", "8.1", {{"NVDB_OBJTYPE", "Fartsgrense"}, {"FART_2", "50"}, {"S_FCODE", "7"}},
         {"..OBJTYPE Fartsgrense", "..PTEMA 0007", "..FART_2 50"}, {{"SOSI.NVDB_HANDLING", "1"}}},
        {"the object's own type in 8.1", "8.1", {{"OBJTYPE", "Kum"}, {"S_FCODE", "7"}}, {"..OBJTYPE Kum", "..PTEMA 0007"}},
        {"NVDB copies outside 8.1", "4.5", {{"NVDB_OBJTYPE", "x"}, {"FART_2", "50"}, {"FART_0", "60"}, {"FART_A", "1"}},
         {"..OBJTYPE Ukjent", "..FART_0 60", "..FART_A 1"}, {{"SOSI.NVDB_HANDLING", "1"}}},
        {"quality from standard fields", "4.5", {{"S_MEASURINGMETHOD", "82"}, {"S_H-ACCURACY", "10"}},
         {"..OBJTYPE Ukjent", "..KVALITET 82 * * * 10 "}, {{"SOSI.USE_LINEPOINTATTRS", "1"}}},
        {"no second quality", "4.5", {{"S_MEASURINGMETHOD", "82"}, {"N\xD8YAKTIGHET", "5"}, {"SYNBARHET", "0"}},
         {"..OBJTYPE Ukjent", "..KVALITET * 5 0"}, {{"SOSI.USE_LINEPOINTATTRS", "1"}}},
        {"a lone element is no quality", "4.5", {{"S_MEASURINGMETHOD", "82"}, {"N\xD8YAKTIGHET", "5"}},
         {"..OBJTYPE Ukjent", "..N\xD8YAKTIGHET 5", "..KVALITET 82 * * * * "}, {{"SOSI.USE_LINEPOINTATTRS", "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pointAttributeLines(c.version, c.fields, c.env), c.lines);
    }
}

// A theme code that is not a number is never changed into one: it is the object type
// where the object has none and the version has object types, else it is not written;
// an object type 3.0 cannot hold is not written either. A write says each once.
TEST(SosiWrite, ThemeCodesThatAreNotNumbers) {
    const struct {
        const char *name;
        const char *version;
        Fields fields;
        std::vector<std::string> lines;
        const char *said;
    } cases[] = {
        {"as the object type", "4.5", {{"S_FCODE", "4212A"}}, {"..OBJTYPE 4212A"},
         "1 theme code that is not a number, written as the object's type (OBJTYPE) (first at point 1: 4212A)"},
        {"among codes that are numbers", "4.5", {{"S_FCODE", "4301\nRAMM\n12"}},
         {"..OBJTYPE RAMM", "..PTEMA 4301", "..PTEMA 0012"}, "1 theme code that is not a number, written as"},
        {"in a version without object types", "3.0", {{"S_FCODE", "RAMM"}}, {},
         "1 theme code that is not a number, not written (first at point 1: RAMM)"},
        {"an object type of its own", "3.4", {{"S_FCODE", "RAMM"}, {"OBJTYPE", "Kum"}}, {"..OBJTYPE Kum"},
         "1 theme code that is not a number, not written"},
        {"an object type of its own in 4.5", "4.5", {{"S_FCODE", "RAMM"}, {"OBJTYPE", "Kum"}}, {"..OBJTYPE Kum"},
         "1 theme code that is not a number, not written"},
        {"an object type 3.0 has no place for", "3.0", {{"S_FCODE", "12"}, {"OBJTYPE", "Kum"}}, {"..PTEMA 0012"},
         "1 object type (OBJTYPE) the version has no place for, not written (first at point 1: Kum)"},
        {"a number between blanks", "3.0", {{"S_FCODE", " 12 "}}, {"..PTEMA 0012"}, ""},
        {"a theme line that had no code", "3.0", {{"S_FCODE", " "}, {"NAVN", "x"}}, {"..NAVN x"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pointAttributeLines(c.version, c.fields), c.lines);
        if (*c.said) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
    }
}

// The theme table: codes by kind and range, names in other letter case, entries no
// lookup by code matches; and the product sections per version code.
TEST(SosiThemes, LookupsAndProductSections) {
    SosiRun dir;
    const std::string path = dir.path("themes.cfg");
    writeFile(path, std::string(kThemesV4) + "Ukjent2;XTEMA;5\r\n;;;\r\nLang" + std::string(40, 'x') + ";PTEMA;77;0\r\n");
    SosiThemeTable *t = pSosiThemeTableLoad(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->entries.size(), 9u);
    EXPECT_STREQ(sSosiThemeNameByCode(t, 7050, kKindLine), "Veg");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 7050, kKindPoint), "Ukjent");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 7099, kKindLine), "Veg");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 4000, kKindPolygon), "Bygning");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 4001, kKindPolygon), "Ukjent");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 1500, kKindText), "Ukjent");
    EXPECT_STREQ(sSosiThemeNameByCode(t, 5, -1), "Ukjent");
    EXPECT_EQ(std::string(sSosiThemeNameByCode(t, 77, kKindPoint)), "Lang" + std::string(28, 'x'));
    EXPECT_EQ(iSosiThemeCodeByName(t, "Fastmerke"), 4301);
    EXPECT_EQ(iSosiThemeCodeByName(t, "BYGNING"), 4000);
    EXPECT_EQ(iSosiThemeCodeByName(t, "Stedsnavn"), 1000);
    EXPECT_EQ(iSosiThemeCodeByName(t, ""), 0);
    EXPECT_EQ(iSosiThemeCodeByName(t, "Ingen"), 0);
    vSosiThemeTableFree(t);
    EXPECT_EQ(pSosiThemeTableLoad(dir.path("missing.cfg").c_str()), nullptr);

    const struct {
        int code;
        const char *section;
    } sections[] = {{0, ""}, {1, ""}, {2, "Produktspesifikasjoner_40"}, {3, "Produktspesifikasjoner_40"},
                    {4, "Produktspesifikasjoner_43"}, {5, "Produktspesifikasjoner_45"},
                    {6, "Produktspesifikasjoner_46"}, {50, "Produktspesifikasjoner_50"}, {81, ""}, {-1, ""}};
    for (const auto &s : sections) EXPECT_STREQ(sSosiProductSpecSection(s.code), s.section) << s.code;
}

// The theme file is taken from the personal, then the common, then the system folder;
// without one (or without the folders to look in) the log says so and the objects go
// out without object types from the table.
TEST(SosiWrite, ConfigurationFiles) {
    const struct {
        const char *name;
        std::vector<const char *> folders;  // where a table naming 4301 "In<folder>" lies
        const char *objtype;
        const char *log;
    } cases[] = {
        {"personal first", {"system", "common", "personal"}, "..OBJTYPE Inpersonal", nullptr},
        {"common before system", {"system", "common"}, "..OBJTYPE Incommon", nullptr},
        {"system", {"system"}, "..OBJTYPE Insystem", nullptr},
        // Without one the object keeps its code and has no type to be given.
        {"none", {}, "..PTEMA 4301",
         "SOSI: no object-type table sosi_otypes_v4.cfg in the personal, common or system folder: objects are "
         "written with the object types and theme codes they carry, none is looked up"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SosiWriteRun run(kPlain);
        for (const char *folder : c.folders) {
            writeFile(run.folder(folder) + "/sosi_otypes_v4.cfg", std::string("In") + folder + ";PTEMA;4301;0\r\n");
        }
        Model m;
        m.point(1, {1, 2, kHv2grNoHeight}, {{"S_FCODE", "4301"}, {"NAVN", "x"}});
        EXPECT_EQ(group(run.write(m), ".PUNKT 1:")[1], c.objtype);
        if (c.log) {
            EXPECT_TRUE(run.logged(c.log)) << run.log();
        }
    }
    // Folders missing from the context.
    for (const bool personal : {false, true}) {
        const fs::path dir = fs::temp_directory_path() / ("hvsosi_nodirs_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string log = (dir / "log.txt").string();
        ConverterContext *ctx = pCnvInit2(personal ? dir.c_str() : "", personal ? "" : dir.c_str(), "", log.c_str(), 1);
        vCnvSetEnv(ctx, "SOSI.EXPORTVER", "4.5");
        vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
        Model m;
        m.point(1, {1, 2, kHv2grNoHeight});
        ASSERT_EQ(boCnvChooseFormatByID(ctx, 1), 1);
        ASSERT_EQ(boCnvFileOpen(ctx, (dir / "out.sos").c_str(), "", 0), 1);
        EXPECT_EQ(boCnvFileWriteData(ctx, nullptr, m.points, nullptr, nullptr), 1);
        EXPECT_EQ(boCnvFileClose(ctx), 1);
        pCnvFree(ctx);
        vLogSetFile("");
        EXPECT_NE(readFile(log).find(personal ? "SOSI: SysPath not set !" : "SOSI: WorkPath not set !"),
                  std::string::npos);
        fs::remove_all(dir);
    }
}

namespace {

// The plane radius of the arc that starts at a line's first element.
double firstRadius(const LiLine *line) {
    double radius = 0;
    boLiElmGetRadius(line, LiElmGetFirst(line), &radius, nullptr);
    return radius;
}

}  // namespace

// Every geometry kind written and read back through our reader, in an 8-bit character
// set of SOSI 3.4 and 4.5 and in UTF-8: heights (one lost part way), both arc kinds,
// clothoids, parts, closed lines, a surface with an island, points in 2D and 3D, a
// symbol's direction, labels with quotes and line breaks, and attribute values.
TEST(SosiWrite, RoundTrips) {
    const struct {
        const char *name;
        SosiWriteRun::Env env;
    } cases[] = {{"3.4 ANSI", {{"SOSI.EXPORTVER", "3.4"}}},
                 {"4.5 ISO8859-1", {{"SOSI.EXPORTVER", "4.5"}}},
                 {"5.0 UTF-8", {{"SOSI.EXPORTVER", "5.0"}, {"SOSI.EXPORTUTF8", "1"}}}};
    const std::string name = "\xC6s\xF8y \xD8rn \xC5sen";
    const std::string label = "Say \"hi\"\nO'Brien\r\nline3";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SosiWriteRun run(c.env);
        writeFile(run.folder("system") + "/sosi_otypes.cfg", kThemesV4);
        writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
        const bool v5 = std::string(c.name).rfind("5.0", 0) == 0;
        Model m;
        // 1: 3D with a vertex without height between two with.
        m.line(1, {{1000, 2000, 10}, {1010, 2000, 11}, {1020, 2005, kHv2grNoHeight}, {1030, 2005, 12}},
               {{"NAVN", name}, {"KVALITET.M\xC5LEMETODE", "82"}, {"KVALITET.N\xD8YAKTIGHET", "200"},
                {"SKRETSNR", "12"}, {"SKRETSNAVN", "\xD8vre Eiker"}, {"OMTVISTET", "1"}});
        // 2: 2D with a height: a straight run, an arc by radius, a straight run.
        LiLine *l2 = m.line(2, {{1000, 2100, 0}, {1100, 2100, 0}});
        vLiLineSetAs2d(l2);
        vLiLineSetHeight(l2, 7.5);
        const Point3d arcEnd{1200, 2100, 0}, after{1300, 2100, 0};
        LiLineAddArc2PTo(l2, nullptr, &arcEnd, 50, 0);
        LiLineAddP(l2, nullptr, &after);
        // 3: a three-point arc, then a straight segment.
        LiLine *l3 = m.line(3, {});
        const Point3d s{1000, 2300, 1}, mid{1050, 2350, 2}, e{1100, 2300, 3}, tail{1150, 2300, 4};
        LiLineAddArc3P(l3, nullptr, &s, &mid, &e);
        LiLineAddP(l3, nullptr, &tail);
        // 4: a clothoid.
        LiLine *l4 = m.line(4, {{1000, 2400, 0}, {1100, 2420, 0}});
        vLiLineSetAs2d(l4);
        boLiElmSetClotoide(l4, LiElmGetFirst(l4), 150.5, 0, 80.25);
        // 5: two parts; 6: closed.
        m.lineParts(5, {{{1000, 2500, 0}, {1010, 2500, 0}}, {{1020, 2500, 0}, {1030, 2510, 0}}});
        m.line(6, {{1000, 2600, 0}, {1010, 2600, 0}, {1010, 2610, 0}}, {}, true);
        m.polygonParts(10, {{{1000, 2700, 0}, {1100, 2700, 0}, {1100, 2800, 0}, {1000, 2800, 0}},
                            {{1020, 2720, 0}, {1040, 2720, 0}, {1040, 2740, 0}}},
                       {{"NAVN", name}});
        m.point(20, {1000, 2000, 15.25}, {{"NAVN", name}});
        m.point(21, {1005, 2001, kHv2grNoHeight});
        PoPoint *symbol = m.point(22, {1200, 2200, kHv2grNoHeight}, {{"S_FCODE", "9300"}});
        vPoPointSetRotation(symbol, 0.7);
        addText(m, 30, 1050, 2050, label.c_str(), 1.0, {{"NAVN", name}});
        const std::string text = run.write(m);
        ASSERT_FALSE(text.empty()) << (g_errors.empty() ? "" : g_errors[0]);

        SosiRun back(SosiRun::Env{{"SOSI.IMPORTATTRIBUTESWITHPATH", "1"}});
        ASSERT_EQ(back.read(text), 1);
        const std::vector<LiLine *> lines = survey_test::all(back->lines);
        ASSERT_EQ(lines.size(), 12u);  // 1, 2 in three, 3 in two, 4, 5 in two, 6, two boundary curves
        EXPECT_TRUE(boLiLineIs3d(lines[0]));
        const auto v1 = vertices(lines[0]);
        ASSERT_EQ(v1.size(), 4u);
        expectPoint(v1[0], 1000, 2000, 10);
        expectPoint(v1[1], 1010, 2000, 11);
        expectPoint(v1[2], 1020, 2005, kHv2grNoHeight);
        expectPoint(v1[3], 1030, 2005, 12);
        EXPECT_EQ(lineField(back, lines[0], "NAVN"), name);
        EXPECT_EQ(lineField(back, lines[0], "KVALITET.M\xC5LEMETODE"), "82");
        EXPECT_EQ(lineField(back, lines[0], "KVALITET.N\xD8YAKTIGHET"), "200");
        // From 5.0 each element is a line of its own.
        EXPECT_EQ(lineField(back, lines[0], v5 ? "SKRETSNR" : "SKRETS.SKRETSNR"), "12");
        EXPECT_EQ(lineField(back, lines[0], v5 ? "SKRETSNAVN" : "SKRETS.SKRETSNAVN"), "\xD8vre Eiker");
        EXPECT_EQ(lineField(back, lines[0], "OMTVISTET"), v5 ? "JA" : "1");
        for (int i = 1; i <= 3; ++i) {
            double h = 0;
            EXPECT_TRUE(boLiLineGetHeight(lines[i], &h) && h == 7.5) << i;
        }
        EXPECT_EQ(xy(lines[1]), (XY{{1000, 2100}, {1100, 2100}}));
        EXPECT_EQ(xy(lines[2]), (XY{{1100, 2100}, {1200, 2100}}));
        EXPECT_EQ(LiElmGetType(LiElmGetFirst(lines[2])), kLiElmArc2p);
        EXPECT_NEAR(firstRadius(lines[2]), 50, 0.01);
        EXPECT_EQ(xy(lines[3]), (XY{{1200, 2100}, {1300, 2100}}));
        // The three-point arc: its ends (never its end twice) and its circle.
        EXPECT_EQ(xy(lines[4]), (XY{{1000, 2300}, {1100, 2300}}));
        EXPECT_NEAR(std::fabs(firstRadius(lines[4])), 50, 0.01);
        EXPECT_EQ(vertices(lines[4])[1].z, 3);
        EXPECT_EQ(xy(lines[5]), (XY{{1100, 2300}, {1150, 2300}}));
        double a = 0, b = 0, k = 0;
        ASSERT_TRUE(boLiElmGetClotoide(lines[6], LiElmGetFirst(lines[6]), &a, &b, &k));
        EXPECT_EQ(a, 150.5);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(k, 80.25);
        EXPECT_EQ(xy(lines[7]), (XY{{1000, 2500}, {1010, 2500}}));
        EXPECT_EQ(xy(lines[8]), (XY{{1020, 2500}, {1030, 2510}}));
        // The closed line comes back closed, not open with a closing vertex.
        EXPECT_EQ(xy(lines[9]), (XY{{1000, 2600}, {1010, 2600}, {1010, 2610}}));
        EXPECT_TRUE(boLiLineIsPolygon(lines[9]));

        ASSERT_EQ(iYgPolygonsGetCount(back->polygons), 1);
        YgPolygon *y = YgPolygonsGetFirst(back->polygons);
        EXPECT_EQ(types(y), (std::vector<int>{0, 0, 0, 97, 0, 0, 0}));
        EXPECT_EQ(xy(y), (XY{{1000, 2700}, {1100, 2700}, {1100, 2800}, {1000, 2800}, {1020, 2720}, {1040, 2720},
                             {1040, 2740}}));
        EXPECT_EQ(polygonField(back, y, "NAVN"), name);

        const auto points = survey_test::all(back->points);
        ASSERT_EQ(points.size(), 3u);
        expectPoint(*pPoPointGetP(points[0]), 1000, 2000, 15.25);
        expectPoint(*pPoPointGetP(points[1]), 1005, 2001, kHv2grNoHeight);
        expectPoint(*pPoPointGetP(points[2]), 1200, 2200, kHv2grNoHeight);
        EXPECT_EQ(pointField(back, points[0], "NAVN"), name);
        // A turned point is a symbol in every version: its direction comes back.
        EXPECT_NEAR(dPoPointGetRotation(points[2]), 0.7, 0.005);

        const auto texts = all(back->texts);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(std::string(sTeTextGetLabel(texts[0])), "Say \"hi\"\nO'Brien\nline3");
        EXPECT_NEAR(dTeTextGetRotation(texts[0]), 1.0, 0.005);
        EXPECT_EQ(sViFieldsGetFieldByName(pViTFieldsGet(back->texts), texts[0], "NAVN"), name);
    }
}

namespace {

// Host callbacks for one collection of lines and polygons: lines take the open objects
// whose S_FCODE is not "nei", polygons the closed ones; both hand over every field.
int linesOpenOnly(ConverterContext *ctx, void *collection, void *object) {
    auto *lines = static_cast<LiLines *>(collection);
    auto *line = static_cast<LiLine *>(object);
    if (boLiLineIsPolygon(line) || std::string(sViFieldsGetFieldByName(pViLFieldsGet(lines), line, "S_FCODE")) == "nei")
        return 0;
    return lineAttrs(ctx, collection, object);
}

int polygonsClosedOnly(ConverterContext *ctx, void *collection, void *object) {
    if (!boLiLineIsPolygon(static_cast<LiLine *>(object))) return 0;
    putFields(ctx, pViLFieldsGet(static_cast<LiLines *>(collection)), object);
    return 1;
}

}  // namespace

// Over the lines, a boundary stretch of no length (the repeated vertex where two lines
// meet) gets no curve and no reference.
TEST(SosiWrite, NoCurveOfNoLengthOnABoundary) {
    SosiWriteRun run({{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", "1"}, {"SOSI.NULLORIGO", "1"},
                      {"SOSI.LINERESOLVE", "1"}});
    Model m;
    m.line(7, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    m.line(9, {{100, 100, 0}, {0, 100, 0}});
    m.polygon(1, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, 0}, {0, 100, 0}});
    const std::string text = run.write(m);
    // Curves 1 and 2 are the lines, 3 the stretch from (0, 100) back to the start.
    EXPECT_EQ(group(text, ".KURVE 3:"), (std::vector<std::string>{".KURVE 3:", "..N\xD8H", "100 0 0 ", "0 0 0 "}));
    EXPECT_EQ(group(text, ".FLATE 4:").at(1), "..REF  :1 :2 :3");
    EXPECT_EQ(text.find(".KURVE 4:"), std::string::npos);
    SosiRun back;
    ASSERT_EQ(back.read(text), 1);
    ASSERT_EQ(iYgPolygonsGetCount(back->polygons), 1);
    EXPECT_EQ(xy(YgPolygonsGetFirst(back->polygons)), (XY{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}

// Surfaces three ways: their own boundary curves; over the written lines (lineresolv),
// where a stretch no line covers gets a curve once and a later surface along it refers
// to that curve, and two lines of one number each keep their own curves; and from one
// collection that holds both lines and polygons.
TEST(SosiWrite, SurfaceModes) {
    const XY island{{20, 20}, {40, 20}, {40, 40}};
    // Over the lines: two lines of one number make the outer ring, the island has none,
    // and a second polygon is the island itself.
    {
        SosiWriteRun run({{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", "1"}, {"SOSI.NULLORIGO", "1"},
                          {"SOSI.LINERESOLVE", "1"}});
        Model m;
        m.line(7, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
        m.line(7, {{100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
        m.polygonParts(1, {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{20, 20, 0}, {40, 20, 0}, {40, 40, 0}}},
                       {{"NAVN", "a"}});
        m.polygon(2, {{20, 20, 0}, {40, 20, 0}, {40, 40, 0}}, {{"NAVN", "b"}});
        const std::string text = run.write(m);
        EXPECT_EQ(group(text, ".FLATE 4:"),
                  (std::vector<std::string>{".FLATE 4:", "..NAVN a", "..REF  :1 :2 (:3)", "..N\xD8", "50 50"}));
        EXPECT_EQ(group(text, ".FLATE 5:")[2], "..REF  :3");
        // The island's own curve carries only the object type, here none.
        EXPECT_EQ(group(text, ".KURVE 3:")[1], "..N\xD8H");
        EXPECT_EQ(text.find(".KURVE 6:"), std::string::npos);
        SosiRun back;
        ASSERT_EQ(back.read(text), 1);
        ASSERT_EQ(iYgPolygonsGetCount(back->polygons), 2);
        // The outer ring's two curves meet in one vertex.
        YgPolygon *first = YgPolygonsGetFirst(back->polygons);
        EXPECT_EQ(xy(first), (XY{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {20, 20}, {40, 20}, {40, 40}}));
        EXPECT_EQ(types(first), (std::vector<int>{0, 0, 0, 97, 0, 0, 0}));
        EXPECT_EQ(xy(YgPolygonsGetNext(back->polygons, first)), island);
    }
    // One collection for lines and polygons, plain and over the lines.
    for (const char *resolve : {"0", "1"}) {
        SCOPED_TRACE(resolve);
        SosiWriteRun run({{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", "1"}, {"SOSI.NULLORIGO", "1"},
                          {"SOSI.LINERESOLVE", resolve}});
        vCnvSetWriteLineAttrCallBack(run, linesOpenOnly);
        vCnvSetWritePolygonAttrCallBack(run, polygonsClosedOnly);
        Model m;
        m.line(1, {{0, 0, 0}, {50, 50, 0}}, {{"NAVN", "veg"}});
        m.line(2, {{200, 0, 0}, {250, 50, 0}}, {{"S_FCODE", "nei"}});
        m.line(3, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, {{"NAVN", "hus"}}, true);
        ASSERT_EQ(run.open(), 1);
        ASSERT_EQ(boCnvFileWriteData(run, m.lines, nullptr, nullptr, m.lines), 1);
        ASSERT_EQ(run.close(), 1);
        const std::string text = run.text();
        EXPECT_EQ(group(text, ".KURVE 1:")[1], "..NAVN veg");
        EXPECT_EQ(group(text, ".KURVE 2:")[1], std::string(resolve) == "1" ? "..NAVN hus" : "..N\xD8");
        EXPECT_EQ(group(text, ".FLATE 3:")[1], "..NAVN hus");
        EXPECT_EQ(group(text, ".FLATE 3:")[2], "..REF  :2");
        SosiRun back;
        ASSERT_EQ(back.read(text), 1);
        ASSERT_EQ(iYgPolygonsGetCount(back->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(back->polygons)), (XY{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    }
}

// The unit: one that is not a number above 0 is refused before anything is written;
// any other is stated with the decimals it needs, and coordinates keep it.
TEST(SosiWrite, Units) {
    const struct {
        const char *unit;
        const char *line;  // null: refused
    } cases[] = {{"0", nullptr},      {"-0.01", nullptr},  {"x", nullptr},
                 {"0.01cm", nullptr}, {"inf", nullptr},    {"0.01", "...ENHET 0.0100"},
                 {"0.00001", "...ENHET 0.00001"}, {"1e-7", "...ENHET 0.0000001"}, {"2.5", "...ENHET 2.5000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.ENHET", c.unit}});
        Model m;
        m.point(1, {500000.12345, 6600000.5, kHv2grNoHeight});
        m.point(2, {500001.00001, 6600001.25, kHv2grNoHeight});
        const std::string text = run.write(m);
        if (!c.line) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(run.text(), "");
            ASSERT_GE(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(std::string("the unit (ENHET) '") + c.unit + "' is not a number above 0"),
                      std::string::npos)
                << g_errors[0];
            continue;
        }
        EXPECT_EQ(lineStarting(text, "...ENHET"), c.line);
        EXPECT_TRUE(g_errors.empty());
        SosiRun back;
        ASSERT_EQ(back.read(text), 1);
        const double unit = dSurveyAtof(c.unit);
        const auto points = survey_test::all(back->points);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(dPoPointGetX(points[1]), 500001.00001, unit / 2 + 1e-9);
        EXPECT_NEAR(dPoPointGetY(points[1]), 6600001.25, unit / 2 + 1e-9);
    }
}

// What must not go wrong: long values in UTF-8 are never cut, the object type of the
// host goes out without a theme table, and objects with values the file cannot hold are
// left out one by one and said, a rotation that is no number is left off its object.
// (A full disk: write_errors_test.cpp.)
TEST(SosiWrite, Faults) {
    {
        SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.EXPORTUTF8", "1"}});
        Model m;
        const std::string value(6000, '\xC6');
        m.point(1, {1, 2, kHv2grNoHeight}, {{"NAVN", value}, {"OBJTYPE", "Kum"}});
        addText(m, 2, 1, 2, std::string(6000, '\xD8').c_str());
        const std::string text = strCpFromUtf8(CodePage::Ansi, run.write(m));
        EXPECT_NE(text.find("\r\n..NAVN " + value + "\r\n"), std::string::npos);
        EXPECT_NE(text.find("\r\n..STRENG \"" + std::string(6000, '\xD8') + "\"\r\n"), std::string::npos);
        EXPECT_EQ(group(text, ".PUNKT 1:")[1], "..OBJTYPE Kum");
    }
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Unit 0.001: 1e308 is finite in the world but not in the file, and 1e16 metres
        // are 1e19 file units, beyond the whole numbers a reader takes back.
        SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.NULLORIGO", "1"}});
        Model m;
        m.line(1, {{0, 0, 0}, {1e308, 0, 0}});
        LiLine *clothoid = m.line(2, {{0, 0, 0}, {10, 0, 0}});
        boLiElmSetClotoide(clothoid, LiElmGetFirst(clothoid), nan, 1, 1);
        m.line(3, {{0, 0, 0}, {10, 10, 0}});
        m.line(8, {{0, 0, 0}, {10, 0, 1e16}});
        addText(m, 4, 1, 2, "t", nan);
        PoPoint *symbol = m.point(5, {3, 4, 0}, {{"OBJTYPE", "RpJuridiskPunkt"}});
        vPoPointSetRotation(symbol, nan);
        m.point(6, {1e16, 0, 0});
        m.point(7, {inf, 0, 0});
        writeFile(run.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
        // The rest is written and put in place; what the file cannot hold is said once.
        const std::string text = run.write(m);
        EXPECT_EQ(group(text, ".KURVE 1:"), (std::vector<std::string>{".KURVE 1:", "..OBJTYPE Ukjent", "..N\xD8H",
                                                                        "0 0 0 ...KP 1", "..N\xD8H", "10000 10000 0 "}));
        EXPECT_EQ(text.find(".KURVE 2:"), std::string::npos);
        EXPECT_EQ(group(text, ".PUNKT 2:"),
                  (std::vector<std::string>{".PUNKT 2:", "..OBJTYPE RpJuridiskPunkt", "..N\xD8H", "4000 3000 0"}));
        EXPECT_EQ(group(text, ".TEKST 3:"),
                  (std::vector<std::string>{".TEKST 3:", "..OBJTYPE Ukjent", "..STRENG \"t\"", "..N\xD8", "2000 1000"}));
        EXPECT_EQ(text.find("SYMBOL"), std::string::npos);
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], "SOSI: " + run.out() +
                                   ": 3 lines not written: a coordinate, radius or clothoid value the file cannot hold "
                                   "(first at line 1); 2 rotations that are not finite numbers, written without them "
                                   "(first at point 5); 2 points not written: a coordinate the file cannot hold "
                                   "(first at point 6) (the log has the details)");
        SosiRun back;
        ASSERT_EQ(back.read(text), 1);
        EXPECT_EQ(back.said(), "");
        EXPECT_EQ(iLiLinesGetCount(back->lines), 1);
        EXPECT_EQ(iPoPointsGetCount(back->points), 1);
        EXPECT_EQ(iTeTextsGetCount(back->texts), 1);
    }
}

// SOSI 3.x with point information on line vertices: a point on a line's vertex goes out
// as that vertex's information (and not again on its own), which the reader turns back
// into the point; a large arc says so.
TEST(SosiWrite, LinePointInformationAndLargeArcs) {
    SosiWriteRun run(SosiWriteRun::Env{{"SOSI.EXPORTVER", "3.4"}, {"SOSI.ENHET", "1"}, {"SOSI.NULLORIGO", "1"},
                                       {"SOSI.USE_LINEPOINTATTRS", "1"}});
    Model m;
    LiLine *l = m.line(1, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {{"S_FCODE", "7001"}});
    vLiLineSetAs2d(l);
    const Point3d end{20, 20, 0};
    LiLineAddArc2PTo(l, nullptr, &end, -15, 1);
    m.point(2, {10, 0, kHv2grNoHeight}, {{"S_FCODE", "4300"}, {"PNR", "a.b.12.d"}, {"NAVN", "x"}});
    m.point(3, {50, 50, kHv2grNoHeight}, {{"S_FCODE", "4300"}});
    const std::string text = run.write(m);
    EXPECT_EQ(group(text, ".LINJE 1:"),
              (std::vector<std::string>{".LINJE 1:", "..LTEMA 7001", "..N\xD8", "0 0 ", "0 10 ...PTEMA 4300 ...PNR 12 ",
                                        "..N\xD8", "0 20 ...KP 1"}));
    EXPECT_EQ(group(text, ".BUE 2:"), (std::vector<std::string>{".BUE 2:", "..LTEMA 7001", "..RADIUS -15.000",
                                                                 "..STORBUE 1", "..N\xD8", "0 20 ...KP 1", "..N\xD8",
                                                                 "20 20 ...KP 1"}));
    // Only the point off the line is a group of its own.
    EXPECT_EQ(group(text, ".PUNKT 3:").back(), "50 50");
    EXPECT_EQ(text.find(".PUNKT", text.find(".PUNKT 3:") + 1), std::string::npos);
    SosiRun back(SosiRun::Env{{"SOSI.USE_LINEPOINTATTRS", "1"}});
    ASSERT_EQ(back.read(text), 1);
    const auto points = survey_test::all(back->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 10, 0, kHv2grNoHeight);
    EXPECT_EQ(pointField(back, points[0], "S_FCODE"), "4300");
    EXPECT_EQ(pointField(back, points[0], "PNR"), "12");
    int large = 0;
    LiLine *arc = survey_test::all(back->lines).at(1);
    ASSERT_TRUE(boLiElmGet2pArc(arc, LiElmGetFirst(arc), nullptr, &large));
    EXPECT_EQ(large, 1);
}

namespace {

constexpr int kHlvFormat = 18;

// The objects of a context written by a writing context to path in a format.
void writeAs(SosiWriteRun &writer, int format, const std::string &path, ConverterContext *from) {
    ASSERT_EQ(boCnvChooseFormatByID(writer, format), 1);
    ASSERT_EQ(boCnvFileOpen(writer, path.c_str(), "", 0), 1);
    EXPECT_EQ(boCnvFileWriteData(writer, from->lines, from->points, from->texts, from->polygons), 1)
        << (g_errors.empty() ? "" : g_errors[0]);
    ASSERT_EQ(boCnvFileClose(writer), 1);
}

std::map<std::string, std::string> fieldsOf(ViFields *fields, const void *object) {
    std::map<std::string, std::string> out;
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const std::string value = sViFieldsGetField(fields, object, i);
        if (!value.empty()) out[sViFieldsGetFieldName(fields, i)] = value;
    }
    return out;
}

void expectSameVertices(const LiLine *got, const LiLine *want) {
    const auto g = vertices(got), w = vertices(want);
    ASSERT_EQ(g.size(), w.size());
    for (size_t i = 0; i < g.size(); ++i) expectPoint(g[i], w[i].x, w[i].y, w[i].z);
    EXPECT_EQ(types(got), types(want));
    EXPECT_EQ(boLiLineIsPolygon(got), boLiLineIsPolygon(want));
}

// The objects of two reads side by side: for each kind the same number, the same
// fields (less those of want named in lost), vertices, rotations and labels.
void expectSameObjects(ConverterContext *got, ConverterContext *want, const std::set<std::string> &lost) {
    const auto fields = [&](ViFields *f, const void *object, bool less) {
        auto out = fieldsOf(f, object);
        if (less) {
            for (const std::string &name : lost) out.erase(name);
        }
        return out;
    };
    // Lines and polygons alike: vertices, element types and fields.
    const auto curves = [&](const std::vector<LiLine *> &a, const std::vector<LiLine *> &b, ViFields *fa, ViFields *fb) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            expectSameVertices(a[i], b[i]);
            EXPECT_EQ(fields(fa, a[i], false), fields(fb, b[i], true));
        }
    };
    curves(survey_test::all(got->lines), survey_test::all(want->lines), pViLFieldsGet(got->lines),
           pViLFieldsGet(want->lines));
    curves(survey_test::all(got->polygons), survey_test::all(want->polygons), pViYFieldsGet(got->polygons),
           pViYFieldsGet(want->polygons));
    const auto points = survey_test::all(got->points), wantPoints = survey_test::all(want->points);
    ASSERT_EQ(points.size(), wantPoints.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const Point3d &w = *pPoPointGetP(wantPoints[i]);
        expectPoint(*pPoPointGetP(points[i]), w.x, w.y, w.z);
        EXPECT_NEAR(dGeoAngleDiff(dPoPointGetRotation(points[i]), dPoPointGetRotation(wantPoints[i])), 0,
                    0.01 * kGeoPi / 180);
        EXPECT_EQ(fields(pViPFieldsGet(got->points), points[i], false),
                  fields(pViPFieldsGet(want->points), wantPoints[i], true));
    }
    const auto texts = survey_test::all(got->texts), wantTexts = survey_test::all(want->texts);
    ASSERT_EQ(texts.size(), wantTexts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(sTeTextGetLabel(texts[i]), sTeTextGetLabel(wantTexts[i]));
        EXPECT_NEAR(dTeTextGetX(texts[i]), dTeTextGetX(wantTexts[i]), 1e-9);
        EXPECT_NEAR(dTeTextGetY(texts[i]), dTeTextGetY(wantTexts[i]), 1e-9);
        EXPECT_NEAR(dGeoAngleDiff(dTeTextGetRotation(texts[i]), dTeTextGetRotation(wantTexts[i])), 0,
                    0.01 * kGeoPi / 180);
        EXPECT_EQ(fields(pViTFieldsGet(got->texts), texts[i], false),
                  fields(pViTFieldsGet(want->texts), wantTexts[i], true));
    }
}

}  // namespace

// SOSI -> HLV -> SOSI keeps the objects, their vertices, values and rotations: closed
// curves, arcs, heights, a surface with an island over the curves, a repeated value, a
// compound value, quotes, a symbol and a text turned by odd angles.
TEST(SosiWrite, RoundTripThroughHlv) {
    const std::string input = crlf(
        ".HODE\n..TEGNSETT ISO8859-1\n..SOSI-VERSJON 4.5\n..SOSI-NIV\xC5 4\n...KOORDSYS 22\n"
        "...ORIGO-N\xD8 6600000 500000\n...ENHET 0.01\n"
        ".KURVE 1:\n..OBJTYPE Veg\n..NAVN a\n..NAVN \"b c\"\n..KVALITET 82 200\n..N\xD8\n0 0\n1000 0\n1000 2000\n"
        ".KURVE 2:\n..OBJTYPE Veg\n..MERKNAD \"Andre \"\"sitat\"\" ! ikke kommentar\"\n..N\xD8H\n0 0 1050\n-500 300 1100\n"
        ".BUEP 3:\n..OBJTYPE Veg\n..N\xD8\n3000 0\n3500 500\n3000 1000\n"
        ".KURVE 4:\n..OBJTYPE Grense\n..N\xD8\n5000 5000\n5000 9000\n9000 9000\n"
        ".KURVE 5:\n..OBJTYPE Grense\n..N\xD8\n9000 9000\n9000 5000\n5000 5000\n"
        ".KURVE 6:\n..OBJTYPE Grense\n..N\xD8\n6000 6000\n6000 7000\n7000 7000\n6000 6000\n"
        ".FLATE 10:\n..OBJTYPE Bygning\n..NAVN \"R\xE5" "dhuset \xD8st\"\n..REF :4 :5 (:6)\n..N\xD8\n5500 5500\n"
        ".PUNKT 20:\n..OBJTYPE Fastmerke\n..N\xD8H\n100 200 1234\n"
        ".SYMBOL 21:\n..OBJTYPE RpJuridiskPunkt\n..N\xD8\n200 300\n200 300\n1200 2037\n"
        ".TEKST 30:\n..OBJTYPE Stedsnavn\n..STRENG \"Storgata\"\n..STRENG \"nord\"\n..N\xD8\n400 400\n400 400\n1387 559\n"
        ".SLUTT\n");
    const SosiWriteRun::Env env{{"SOSI.EXPORTVER", "4.5"}, {"SOSI.LINERESOLVE", "1"}};
    SosiRun first;
    ASSERT_EQ(first.read(input), 1);
    ASSERT_EQ(first.said(), "");
    SosiWriteRun toHlv(env);
    writeAs(toHlv, kHlvFormat, toHlv.folder("personal") + "/model.hlv", first);
    SosiRun hlv;
    ASSERT_EQ(boCnvChooseFormatByID(hlv, kHlvFormat), 1);
    ASSERT_EQ(boCnvFileOpen(hlv, (toHlv.folder("personal") + "/model.hlv").c_str(), "r", 0), 1);
    ASSERT_EQ(boCnvFileReadData(hlv), 1);
    boCnvFileClose(hlv);
    SosiWriteRun toSosi(env);
    writeFile(toSosi.folder("system") + "/sosi_otypes_v4.cfg", kThemesV4);
    // The host hands the system the first read found to the writing context.
    vCnvSetEnv(toSosi, "SOSI.COSYS", sCnvGetEnv(first, "SOSI.COSYS"));
    writeAs(toSosi, 1, toSosi.out(), hlv);
    SosiRun back;
    ASSERT_EQ(back.read(toSosi.text()), 1);
    EXPECT_EQ(back.said(), "");
    // The coordinate system the first read found is the one written.
    EXPECT_NE(toSosi.text().find("...KOORDSYS 22\r\n"), std::string::npos);

    expectSameObjects(back, first, {});
    const auto lines = survey_test::all(back->lines);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lineField(back, lines[0], "NAVN"), "a\nb c");
    EXPECT_EQ(lineField(back, lines[1], "MERKNAD"), "Andre \"sitat\" ! ikke kommentar");
    EXPECT_EQ(iYgPolygonsGetCount(back->polygons), 1);
    const auto points = survey_test::all(back->points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_GT(std::fabs(dPoPointGetRotation(points[1])), 0.1);
    EXPECT_EQ(iTeTextsGetCount(back->texts), 1);
}


// Files from the field read, written in every version and read again, as a host does
// it (the coordinate system handed from reader to writer) and without an object-type
// table: every theme code of a curve with three, the object types, a symbol's direction,
// a PTYPE of its own beside a compound that lists it, compound values with blanks and a
// three-vertex text come back; KOORDSYS stays. SOSI 3.0 has no object types: it says
// how many it could not write, and the rest comes back.
TEST(SosiWrite, FieldFilesThroughEveryVersion) {
    const struct {
        const char *file;
        int types;  // objects with an object type
    } files[] = {{"ltema_repeat.sos", 1}, {"objtype_symbol.sos", 2}, {"ptype.sos", 1}, {"compound_spaces.sos", 2},
                 {"text3.sos", 1}};
    const char *const versions[] = {"3.0", "3.4", "4.0", "4.5", "5.0", "8.1"};
    // Compounds read as they stand (a heading with its elements under it comes back as
    // one line below 5.0, the same values in another form) and by path.
    for (const bool withPath : {false, true}) {
        const SosiRun::Env readEnv = withPath ? SosiRun::Env{{"SOSI.IMPORTATTRIBUTESWITHPATH", "1"}} : SosiRun::Env{};
        for (const auto &f : files) {
            if (!withPath && std::string(f.file) == "compound_spaces.sos") continue;
            SosiRun first(readEnv);
            ASSERT_EQ(first.read(fixture(f.file)), 1);
            EXPECT_EQ(first.said(), "");
            for (const char *version : versions) {
                SCOPED_TRACE(std::string(f.file) + " in " + version + (withPath ? " by path" : ""));
                SosiWriteRun out(SosiWriteRun::Env{{"SOSI.EXPORTVER", version}, {"SOSI.COSYS", sCnvGetEnv(first, "SOSI.COSYS")}});
                g_errors.clear();
                writeAs(out, 1, out.out(), first);
                const bool typeless = std::string(version) == "3.0";
                if (typeless) {
                    ASSERT_EQ(g_errors.size(), 1u);
                    const std::string n = std::to_string(f.types);
                    EXPECT_NE(g_errors[0].find(n + (f.types == 1 ? " object type" : " object types") +
                                               " (OBJTYPE) the version has no place for"),
                              std::string::npos)
                        << g_errors[0];
                } else {
                    EXPECT_TRUE(g_errors.empty()) << g_errors[0];
                }
                const std::string text = out.text();
                EXPECT_NE(text.find("\r\n...KOORDSYS 22\r\n"), std::string::npos);
                SosiRun back(readEnv);
                ASSERT_EQ(back.read(text), 1);
                EXPECT_EQ(back.said(), "");
                expectSameObjects(back, first, typeless ? std::set<std::string>{"OBJTYPE"} : std::set<std::string>{});
            }
        }
    }
    // What the files hold that the round trips keep.
    SosiRun themes, symbol, ptype;
    ASSERT_EQ(themes.read(fixture("ltema_repeat.sos")), 1);
    EXPECT_EQ(lineField(themes, LiLinesGetFirst(themes->lines), "S_FCODE"), "4002\n4003\n4011");
    ASSERT_EQ(symbol.read(fixture("objtype_symbol.sos")), 1);
    EXPECT_NEAR(dPoPointGetRotation(PoPointsGetFirst(symbol->points)), kGeoPi / 2, 1e-12);
    ASSERT_EQ(ptype.read(fixture("ptype.sos")), 1);
    EXPECT_EQ(pointField(ptype, PoPointsGetFirst(ptype->points), "PTYPE"), "L");
}

// The mode text names the coordinate system by the code table's names or the options
// dialog's, in any case and with or without the blank before a zone; a text that names
// none is said with what is written instead, and a geographic system over metres is
// said as the label it is.
TEST(SosiWrite, ModeTexts) {
    const struct {
        const char *mode;
        SosiWriteRun::Env env;
        SosiWriteRun::Env ini;
        bool degrees;  // the point in degrees, else in metres
        int cosys;
        const char *said;
    } cases[] = {
        {"EUR89 32", {}, {}, false, 22, ""},
        {"eur89 32", {}, {}, false, 22, ""},
        {"EUREF89 UTM 32", {}, {}, false, 22, ""},
        {"euref89 utm32", {}, {}, false, 22, ""},
        {"ETRS89 33", {}, {}, false, 23, ""},
        {"ED50 UTM 33", {}, {}, false, 33, ""},
        {"ngo iv", {}, {}, false, 4, ""},
        {"b\xE6rum", {}, {}, false, 102, ""},
        {"EUREF89 UTM 32", {{"SOSI.COSYS", "23"}}, {}, false, 22, ""},
        {"", {}, {}, false, 3, ""},
        {"EUREF89 UTM 99", {}, {}, false, 3,
         "the mode text 'EUREF89 UTM 99' names no coordinate system known here; KOORDSYS 3 (the default, NGO III) is written"},
        {"Lokalt", {{"SOSI.COSYS", "22"}}, {{"coordsys", "23"}}, false, 22, "KOORDSYS 22 (the input's) is written"},
        {"Lokalt", {}, {{"coordsys", "23"}}, false, 23, "KOORDSYS 23 (the settings') is written"},
        {"Lokalt", {}, {{"undef_cosys", "1"}}, false, 41, "KOORDSYS 41 (undefined, as the settings say) is written"},
        {"WGS84", {}, {}, false, 84,
         "KOORDSYS 84 names degrees of latitude and longitude, but the coordinates are not degrees (east 500010 to "
         "500010): the system is written as a label, the coordinates are not transformed"},
        {"WGS84 Geogr.", {}, {}, true, 84, ""},
        {"", {{"SOSI.COSYS", "84"}}, {}, false, 84, "KOORDSYS 84 names degrees"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.mode + "'");
        SosiWriteRun::Env env = c.env;
        env["SOSI.EXPORTVER"] = "4.5";
        SosiWriteRun run(env, c.ini);
        Model m;
        if (c.degrees) {
            m.point(1, {10.75, 59.9, kHv2grNoHeight});
        } else {
            onePoint(m);
        }
        const std::string text = run.write(m, c.mode);
        EXPECT_EQ(lineStarting(text, "...KOORDSYS"), "...KOORDSYS " + std::to_string(c.cosys));
        if (*c.said) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        } else {
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
        }
    }
}

// The coordinate system and the vertical datum a read found go on to the write (the
// host hands the environment keys over) ahead of those the settings saved.
TEST(SosiWrite, TheInputsSystemAndDatum) {
    SosiRun first;
    ASSERT_EQ(first.read(crlf(".HODE\n..TEGNSETT ISO8859-1\n..SOSI-VERSJON 4.5\n..SOSI-NIV\xC5 4\n..TRANSPAR\n"
                              "...KOORDSYS 23\n...VERT-DATUM NN2000\n...ORIGO-N\xD8 0 0\n...ENHET 0.01\n"
                              ".PUNKT 1:\n..OBJTYPE Kum\n..N\xD8H\n100 200 300\n.SLUTT\n")),
              1);
    SosiWriteRun out(SosiWriteRun::Env{{"SOSI.EXPORTVER", "4.5"},
                                       {"SOSI.COSYS", sCnvGetEnv(first, "SOSI.COSYS")},
                                       {"SOSI.COSYSVER", sCnvGetEnv(first, "SOSI.COSYSVER")}},
                     {{"coordsys", "22"}, {"vert_datum", "NN54"}});
    writeAs(out, 1, out.out(), first);
    EXPECT_EQ(lineStarting(out.text(), "...KOORDSYS"), "...KOORDSYS 23");
    EXPECT_EQ(lineStarting(out.text(), "...VERT-DATUM"), "...VERT-DATUM NN2000");
}
