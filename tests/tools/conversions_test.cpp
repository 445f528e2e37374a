// Every format that reads and writes converts the bundled sample through the example
// host and back, as a user runs it.
#include <gtest/gtest.h>

#include "testfiles.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome hv2conv(const std::string &args) {
    const std::string cmd = std::string(HV2CONV_PATH) + " " + args + " 2>&1";
    Outcome r;
    FILE *pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The counts of the summary line "... N objects (a lines, b points, c texts, d polygons, ...",
// each noun in the singular for a count of 1.
struct Counts {
    int lines = -1, points = -1, texts = -1, polygons = -1;
};

Counts counts(const std::string &summary) {
    std::smatch m;
    Counts c;
    if (std::regex_search(summary, m,
                          std::regex(R"((\d+) lines?, (\d+) points?, (\d+) texts?, (\d+) polygons?)"))) {
        c.lines = std::stoi(m[1]);
        c.points = std::stoi(m[2]);
        c.texts = std::stoi(m[3]);
        c.polygons = std::stoi(m[4]);
    }
    return c;
}

// The summary's counts are those wanted.
void expectCounts(const std::string &summary, const Counts &want) {
    const Counts n = counts(summary);
    EXPECT_EQ(n.lines, want.lines) << summary;
    EXPECT_EQ(n.points, want.points) << summary;
    EXPECT_EQ(n.texts, want.texts) << summary;
    EXPECT_EQ(n.polygons, want.polygons) << summary;
}

class Conversions : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("hv_conv_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "personal");
        folders = " --personal " + (dir / "personal").string() + " --system " + (dir / "system").string();
        sample = (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "sample.hlv").lexically_normal();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path sample;
    std::string folders;
};

}  // namespace

TEST_F(Conversions, HlvToHlvKeepsEveryObject) {
    const fs::path out = dir / "out.hlv";
    const Outcome r = hv2conv(sample.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    // The producer comes from the writer's own settings, which this run does not have;
    // everything else comes back byte for byte.
    std::string expected = testfiles::readFile(sample.string());
    const std::string producer = "PRODUCER hv2cnv example\r\n";
    const auto at = expected.find(producer);
    ASSERT_NE(at, std::string::npos);
    expected.erase(at, producer.size());
    EXPECT_EQ(testfiles::readFile(out.string()), expected);
}

TEST_F(Conversions, EachFormatWritesTheSampleAndReadsItBack) {
    struct Case {
        const char *ext;
        int polygons;  // polygons that come back (formats without polygons give none)
    };
    // KSC is MapDat's twin whose rows open the written file in the desktop's viewer, so
    // it is left to the format's own tests.
    // KOF keeps the sample polygon's island as a ring of the polygon.
    // GEO holds lines and points only: the polygons are said and not written.
    const Case cases[] = {{"kof", 1}, {"03", 0}, {"tmo", 0}, {"pxy", 0}, {"kor", 0}, {"kfi", 0}, {"geo", 0}, {"sos", 1}};
    for (const Case &c : cases) {
        const fs::path file = dir / (std::string("sample.") + c.ext);
        const fs::path back = dir / (std::string("back_") + c.ext + ".hlv");
        const Outcome out = hv2conv(sample.string() + " " + file.string() + folders);
        ASSERT_EQ(out.status, 0) << c.ext << ": " << out.out;
        const Outcome in = hv2conv(file.string() + " " + back.string() + folders);
        ASSERT_EQ(in.status, 0) << c.ext << ": " << in.out;
        const Counts n = counts(in.out);
        EXPECT_GE(n.lines, 2) << c.ext << ": " << in.out;
        EXPECT_GE(n.points, 2) << c.ext << ": " << in.out;
        EXPECT_EQ(n.polygons, c.polygons) << c.ext << ": " << in.out;
    }
}

TEST_F(Conversions, SemicolonTablesAreWrittenBesideTheTarget) {
    const fs::path out = dir / "tables.txt";
    const Outcome r = hv2conv(sample.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    int tables = 0;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) ++tables;
    EXPECT_GE(tables, 2);
}

// The formats that only read convert their bundled samples to KOF.
TEST_F(Conversions, ReadOnlySamplesConvertToKof) {
    const struct {
        const char *sample;
        int lines, points;
    } cases[] = {{"survey.bnr", 2, 16}, {"cloud.csv", 1, 7}, {"map.sos", 3, 1}};
    for (const auto &c : cases) {
        const fs::path in = sample.parent_path() / c.sample;
        const fs::path out = dir / (std::string(c.sample) + ".kof");
        const Outcome r = hv2conv(in.string() + " " + out.string() + folders);
        ASSERT_EQ(r.status, 0) << c.sample << ": " << r.out;
        const Counts n = counts(r.out);
        EXPECT_EQ(n.lines, c.lines) << c.sample << ": " << r.out;
        EXPECT_EQ(n.points, c.points) << c.sample << ": " << r.out;
        EXPECT_NE(testfiles::readFile(out.string()).find(" 09 91\r\n"), std::string::npos) << c.sample;
    }
}

// The DSFL plan converts to HLV and the GEO survey to KOF, as a user runs them.
TEST_F(Conversions, SurveySamplesConvert) {
    struct Case {
        const char *in, *out;
        Counts want;
    };
    const Case cases[] = {{"plan.dsfl", "plan.hlv", {1, 3, 1, 1}}, {"survey.geo", "survey.kof", {2, 12, 0, 1}},
                          {"quadri_model.gdd", "quadri.hlv", {12, 7, 3, 3}}};
    for (const Case &c : cases) {
        const fs::path in = sample.parent_path() / c.in;
        const Outcome r = hv2conv(in.string() + " " + (dir / c.out).string() + folders);
        ASSERT_EQ(r.status, 0) << c.in << ": " << r.out;
        expectCounts(r.out, c.want);
    }
}

// The SOSI sample's surface, island and two-line text come through to HLV.
TEST_F(Conversions, SosiToHlv) {
    const fs::path in = sample.parent_path() / "map.sos";
    const fs::path out = dir / "modern.hlv";
    const Outcome r = hv2conv(in.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    const Counts n = counts(r.out);
    EXPECT_EQ(n.lines, 3) << r.out;
    EXPECT_EQ(n.points, 1) << r.out;
    EXPECT_EQ(n.texts, 1) << r.out;
    EXPECT_EQ(n.polygons, 1) << r.out;
    const std::string hlv = testfiles::readFile(out.string());
    EXPECT_NE(hlv.find("R\xE5" "dhuset \xD8st"), std::string::npos);
}

// The coordinate system a reader found reaches the writer: a SOSI file read and written
// again keeps its KOORDSYS rather than the settings' default; a mode still decides.
TEST_F(Conversions, SosiWrittenAgainKeepsItsCoordinateSystem) {
    const fs::path in = sample.parent_path() / "map.sos";
    const struct {
        std::string options, koordsys;
    } cases[] = {{"", "...KOORDSYS 22\r\n"}, {"--mode \"EUR89 33\" ", "...KOORDSYS 23\r\n"}};
    for (const auto &c : cases) {
        const fs::path out = dir / "again.sos";
        const Outcome r = hv2conv(c.options + in.string() + " " + out.string() + folders);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(testfiles::readFile(out.string()).find(c.koordsys), std::string::npos) << c.options;
    }
}

// Shape writes one file set per object kind beside the chosen name; each reads back.
TEST_F(Conversions, ShapeSetsArePerKindAndReadBack) {
    const Outcome out = hv2conv(sample.string() + " " + (dir / "out.shp").string() + folders);
    ASSERT_EQ(out.status, 0) << out.out;
    const struct {
        const char *set;
        int lines, points, polygons;
    } cases[] = {{"out_poly", 0, 0, 1}, {"out_line", 2, 0, 0}, {"out_point", 0, 2, 0}, {"out_text", 0, 1, 0}};
    for (const auto &c : cases) {
        const fs::path back = dir / (std::string(c.set) + ".hlv");
        const Outcome in = hv2conv((dir / (std::string(c.set) + ".shp")).string() + " " + back.string() + folders);
        ASSERT_EQ(in.status, 0) << c.set << ": " << in.out;
        const Counts n = counts(in.out);
        EXPECT_EQ(n.lines, c.lines) << c.set << ": " << in.out;
        EXPECT_EQ(n.points, c.points) << c.set << ": " << in.out;
        EXPECT_EQ(n.polygons, c.polygons) << c.set << ": " << in.out;
    }
}

// The DGN version 7 sample converts to HLV when its format is chosen by id (by extension
// a .dgn goes to the ODA row).
TEST_F(Conversions, DgnSampleConvertsToHlv) {
    const fs::path in = sample.parent_path() / "sample.dgn";
    const fs::path out = dir / "sample_dgn.hlv";
    const Outcome r = hv2conv("--from 12 " + in.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    const Counts n = counts(r.out);
    EXPECT_EQ(n.lines, 6) << r.out;
    EXPECT_EQ(n.points, 0) << r.out;
    EXPECT_EQ(n.texts, 1) << r.out;
    EXPECT_EQ(n.polygons, 2) << r.out;
    const std::string hlv = testfiles::readFile(out.string());
    EXPECT_NE(hlv.find("_FIELDNAMES STYLE;WEIGHT;COLOR;LAYER;entitynum;mslink;mscatalog;"), std::string::npos) << hlv;
    EXPECT_NE(hlv.find("Hei"), std::string::npos);
}

// Several inputs go into one SOSI file, a layer each, with the coordinate system of the
// mode text; the file converts back with every object. A format of one layer refuses
// several inputs.
TEST_F(Conversions, SeveralInputsIntoOneSosiFile) {
    const fs::path kof = dir / "sample.kof";
    ASSERT_EQ(hv2conv(sample.string() + " " + kof.string() + folders).status, 0);
    const fs::path map = sample.parent_path() / "map.sos";
    const fs::path out = dir / "layers.sos";
    const Outcome r = hv2conv("--mode \"EUR89 32\" --env SOSI.EXPORTVER=4.5 " + sample.string() + " " + kof.string() +
                              " " + map.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(map.string() + " -> " + out.string()), std::string::npos) << r.out;
    const std::string text = testfiles::readFile(out.string());
    EXPECT_NE(text.find("...KOORDSYS 22\r\n"), std::string::npos);
    // The vertical datum read from map.sos goes with the model to the writer.
    EXPECT_NE(text.find("...VERT-DATUM NN2000\r\n"), std::string::npos);
    size_t layers = 0;
    for (size_t at = text.find("! Nytt datasett starter her"); at != std::string::npos;
         at = text.find("! Nytt datasett starter her", at + 1))
        ++layers;
    EXPECT_EQ(layers, 2u);
    // Points, texts and polygons come back one for one (lines as a curve per piece).
    Counts written{0, 0, 0, 0};
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const Counts c = counts(line);
        if (c.points < 0) continue;
        written.points += c.points;
        written.texts += c.texts;
        written.polygons += c.polygons;
    }
    const Outcome back = hv2conv(out.string() + " " + (dir / "back.hlv").string() + folders);
    ASSERT_EQ(back.status, 0) << back.out;
    const Counts n = counts(back.out);
    EXPECT_EQ(n.points, written.points) << r.out << back.out;
    EXPECT_EQ(n.texts, written.texts) << r.out << back.out;
    EXPECT_EQ(n.polygons, written.polygons) << r.out << back.out;
    EXPECT_GT(n.points, 5) << r.out;

    const Outcome refused = hv2conv(sample.string() + " " + kof.string() + " " + (dir / "two.kof").string() + folders);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("holds one layer"), std::string::npos) << refused.out;
}

// A .dxf reaches the ODA row by its extension, so the DXF reader is chosen by its id.
TEST_F(Conversions, DxfConvertsToHlvByItsId) {
    const fs::path dxf = sample.parent_path() / "sample.dxf";
    const fs::path out = dir / "from_dxf.hlv";
    const Outcome r = hv2conv("--from 2 " + dxf.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    const Counts n = counts(r.out);
    EXPECT_EQ(n.lines, 4) << r.out;
    EXPECT_EQ(n.points, 4) << r.out;
    EXPECT_EQ(n.texts, 1) << r.out;
    EXPECT_EQ(n.polygons, 2) << r.out;
    const std::string hlv = testfiles::readFile(out.string());
    for (const char *part : {"Storgata", "PARCEL", "101", "4100", "6600050"}) EXPECT_NE(hlv.find(part), std::string::npos) << part;
}

// A MIF/MID pair and native MapInfo tables convert to HLV with their attributes.
TEST_F(Conversions, MapInfoToHlv) {
    const struct {
        const char *in;
        Counts want;
        const char *value;
    } cases[] = {
        {"pairing.mif", {6, 2, 1, 2}, "pline below"},
        {"objects.tab", {3, 1, 0, 1}, "Bj\xF8rn"},
        {"texts.tab", {0, 0, 5, 0}, "Turned"},
    };
    for (const auto &c : cases) {
        const fs::path in = fs::path(HV_TEST_FIXTURES) / "mapinfo" / c.in;
        const fs::path out = dir / (std::string(c.in) + ".hlv");
        const Outcome r = hv2conv(in.string() + " " + out.string() + folders);
        ASSERT_EQ(r.status, 0) << c.in << ": " << r.out;
        expectCounts(r.out, c.want);
        EXPECT_NE(testfiles::readFile(out.string()).find(c.value), std::string::npos) << c.in;
    }
}

// A user format defined in the personal folder's cnvusrdef.ini is listed, chosen by its
// extension or its id, written from HLV and read back. Texts come back as points, and
// polygons as lines (a definition reads sequences as one kind); triangle nets are said.
TEST_F(Conversions, UserFormatToAndFromHlv) {
    testfiles::writeFile((dir / "personal" / "cnvusrdef.ini").string(),
                         "[format_500]\r\nid=Survey list\r\nextension=usr\r\nseparator=\";\"\r\n"
                         "H0=east;north;height;code;no;radius\r\nheadersize=1\r\n"
                         "field0=type:1 decimals:3\r\nfield1=type:2 decimals:3\r\nfield2=type:3 decimals:3\r\n"
                         "field3=type:4\r\nfield4=type:9\r\nfield5=type:8 decimals:3\r\n");
    const Outcome list = hv2conv("--list-formats" + folders);
    ASSERT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find("Survey list"), std::string::npos) << list.out;
    for (const std::string &target : {std::string("sample.usr"), std::string("sample.lst --to 500")}) {
        const Outcome out = hv2conv(sample.string() + " " + (dir / target).string() + folders);
        ASSERT_EQ(out.status, 0) << target << ": " << out.out;
        EXPECT_NE(out.out.find("1 triangle net not written"), std::string::npos) << out.out;
    }
    const std::string usr = testfiles::readFile((dir / "sample.usr").string());
    EXPECT_EQ(usr.rfind("east;north;height;code;no;radius\r\n", 0), 0u) << usr;
    EXPECT_EQ(testfiles::readFile((dir / "sample.lst").string()), usr);
    const Outcome back = hv2conv((dir / "sample.usr").string() + " " + (dir / "back.hlv").string() + folders);
    ASSERT_EQ(back.status, 0) << back.out;
    const Counts n = counts(back.out);
    EXPECT_EQ(n.lines, 3) << back.out;
    EXPECT_EQ(n.points, 3) << back.out;
    EXPECT_EQ(n.polygons, 0) << back.out;
}

// A definition whose section names no id of the user formats' range is named as the
// definitions load, once per run (reading and writing load them both), when listing too.
TEST_F(Conversions, UserFormatWithoutAValidIdIsNamedOnce) {
    const std::string defs = (dir / "personal" / "cnvusrdef.ini").string();
    testfiles::writeFile(defs, "[format_12]\r\nid=Low\r\n[mine]\r\nid=Nameless\r\n"
                               "[format_500]\r\nid=Good\r\nextension=gd\r\n");
    const std::string conversion = sample.string() + " " + (dir / "out.kof").string();
    for (const std::string &args : {std::string("--list-formats"), conversion}) {
        const Outcome r = hv2conv(args + folders);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char *section : {"[format_12]", "[mine]"}) {
            const std::string line = defs + ": section " + section + " names no id a user format may have";
            const size_t at = r.out.find(line);
            EXPECT_NE(at, std::string::npos) << args << "\n" << r.out;
            EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << args << "\n" << r.out;
        }
    }
}

// The Oracle export writes a control file and a script per object kind beside the chosen
// name, one loader record per object.
TEST_F(Conversions, SdoPairsArePerKind) {
    const Outcome out = hv2conv(sample.string() + " " + (dir / "out.ctl").string() + folders);
    ASSERT_EQ(out.status, 0) << out.out;
    const struct {
        const char *table;
        size_t records;
    } cases[] = {{"out_line", 2}, {"out_poly", 1}, {"out_point", 2}, {"out_text", 1}};
    for (const auto &c : cases) {
        const std::string ctl = testfiles::readFile((dir / (std::string(c.table) + ".ctl")).string());
        const size_t data = ctl.find("BEGINDATA\r\n");
        ASSERT_NE(data, std::string::npos) << c.table;
        // A physical line beginning with "#" continues the record before it.
        size_t records = 0;
        for (size_t at = data + 11; at < ctl.size(); ++at)
            if (ctl[at - 1] == '\n' && ctl[at] != '#') ++records;
        EXPECT_EQ(records, c.records) << c.table << ":\n" << ctl;
        std::string upper = c.table;
        for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string sql = testfiles::readFile((dir / (std::string(c.table) + ".sql")).string());
        EXPECT_NE(sql.find("CREATE TABLE " + upper + " (\r\n"), std::string::npos) << sql;
        EXPECT_NE(sql.find("CREATE INDEX " + upper + "_IDX ON " + upper + "(GEOM)"), std::string::npos) << sql;
    }
}

// HLV to DXF through the example host; the file reads back through the DXF reader.
TEST_F(Conversions, HlvConvertsToDxfAndBack) {
    const fs::path out = dir / "out.dxf";
    const Outcome r = hv2conv("--to 2 " + sample.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string dxf = testfiles::readFile(out.string());
    EXPECT_NE(dxf.find("AC1014"), std::string::npos);
    const Counts written = counts(r.out);
    const fs::path back = dir / "back.hlv";
    const Outcome in = hv2conv("--from 2 " + out.string() + " " + back.string() + folders);
    ASSERT_EQ(in.status, 0) << in.out;
    const Counts read = counts(in.out);
    EXPECT_EQ(read.lines, written.lines) << in.out;
    EXPECT_EQ(read.points, written.points) << in.out;
    EXPECT_EQ(read.texts, written.texts) << in.out;
    EXPECT_GE(read.polygons, written.polygons) << in.out;
}

// A .dxf converts through the CAD-kit row by its extension: the sample drawing gives the
// golden HLV; the block-reference and render methods act through the environment; files
// the kit cannot read get its text in a box, then "Failed to open".
TEST_F(Conversions, DrawingConvertsThroughTheCadKitRow) {
    const fs::path in = sample.parent_path() / "drawing.dxf";
    const fs::path out = dir / "drawing.hlv";
    const Outcome r = hv2conv(in.string() + " " + out.string() + folders);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(testfiles::readFile(out.string()),
              testfiles::readFile((fs::path(HV_TEST_FIXTURES) / "oda" / "drawing.hlv").string()));
    const struct {
        const char *env;
        Counts want;
    } cases[] = {
        {"--env DWG.BLOCKREFMETOD=1", {4, 3, 1, 1}},
        {"--env DWG.BLOCKREFMETOD=3 --env DWG.RENDERMETHOD=2", {8, 3, 3, 1}},
    };
    for (const auto &c : cases) {
        const Outcome m = hv2conv(std::string(c.env) + " " + in.string() + " " + (dir / "m.hlv").string() + folders);
        ASSERT_EQ(m.status, 0) << c.env << ": " << m.out;
        expectCounts(m.out, c.want);
    }
    const fs::path dwg = dir / "plan.dwg";
    testfiles::writeFile(dwg.string(), std::string("AC1009") + std::string(64, '\0'));
    const Outcome refused = hv2conv(dwg.string() + " " + (dir / "x.hlv").string() + folders);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("Exception Caught: DWG file (AC1009)"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("Failed to open"), std::string::npos) << refused.out;
}

// A version 7 design file converts through both CAD-kit rows: by id through the DGN row
// (as the version 7 reader does: shapes are polygons), and by its extension through the
// DWG/DXF row (shapes are closed lines). A version 8 file gets the kit's text, then
// "Failed to open".
TEST_F(Conversions, DesignFilesConvertThroughBothCadKitRows) {
    const fs::path in = sample.parent_path() / "sample.dgn";
    const struct {
        const char *from;
        Counts want;
    } cases[] = {{"--from 24 ", {6, 0, 1, 2}}, {"", {8, 0, 1, 0}}};
    for (const auto &c : cases) {
        const Outcome r = hv2conv(std::string(c.from) + in.string() + " " + (dir / "dgn.hlv").string() + folders);
        ASSERT_EQ(r.status, 0) << c.from << ": " << r.out;
        expectCounts(r.out, c.want);
    }
    const fs::path v8 = dir / "plan.dgn";
    testfiles::writeFile(v8.string(), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'));
    for (const char *from : {"--from 24 ", ""}) {
        const Outcome refused = hv2conv(std::string(from) + v8.string() + " " + (dir / "x.hlv").string() + folders);
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.out.find("Exception Caught: "), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("version 8"), std::string::npos) << refused.out;
        EXPECT_NE(refused.out.find("Failed to open"), std::string::npos) << refused.out;
    }
}
