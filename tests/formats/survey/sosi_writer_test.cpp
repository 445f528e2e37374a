// The SOSI writer: heads per version, groups, attributes, nodes, surfaces, layers, the
// theme and product files, round trips through our reader, and the faults it must not
// have.
#include <cmath>
#include <limits>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/timestamp.h"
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SosiWriteRun run(c.env, c.ini);
        writeFile(run.folder("system") + "/sosi_produktspec.ini", readFile(examplesDir() + "/sosi_produktspec.ini"));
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
