// Tmod: golden rows, round trips (UTM northings included) and the row forms read.
#include "formats/survey/tmod/tmod.h"

#include "survey_test_util.h"

using namespace survey_test;

namespace {

std::string writeTmod(Context &wr, Model &m) {
    const std::string path = wr.path("out.tmo");
    EXPECT_EQ(boTmodOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boTmodWrite(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boTmodClose(wr), 1);
    return readFile(path);
}

void readTmodFile(Context &rd, const std::string &path) {
    ASSERT_EQ(boTmodOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boTmodRead(rd), 1);
    EXPECT_EQ(boTmodClose(rd), 1);
}

void readTmod(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.tmo");
    writeFile(path, text);
    readTmodFile(rd, path);
}

}  // namespace

// Golden rows checked against Python's "%5d%11.2f%10.2f%8.2f%2d".
TEST(Tmod, WritesFixedColumnsWithCrLf) {
    Context wr(true);
    Model m;
    LiLine *line = m.line(1, {{500000, 6600000, 10.5}, {500010.25, 6600010, 11}, {1, 2, 3}});
    boLiElmSetType(line, LiElmGetNext(line, LiElmGetFirst(line)), kLiElmBreak);
    m.point(2, {1500, 2500, 10}, {{"S_FCODE", "1234"}});
    EXPECT_EQ(writeTmod(wr, m),
              "    0  500000.006600000.00   10.50 1\r\n"
              "    0  500010.256600010.00   11.00 4\r\n"
              "    0       1.00      2.00    3.00 2\r\n"
              " 1234    1500.00   2500.00   10.00 5\r\n");
}

// Every UTM northing fills its ten columns and touches the east value before it; the
// writer's own rows read back all the same.
TEST(Tmod, RoundTripWithTouchingValues) {
    Context wr(true);
    Model m;
    m.line(1, {{500000, 6600000, 10.5}, {500010.25, 6600010, 11}, {500020, 6600020, 12}},
           {{"S_FCODE", "42"}});
    m.point(2, {12345678.9, -123456.78, -1234.5}, {{"S_FCODE", "7"}});
    m.point(3, {1500, 2500, 10});
    const std::string text = writeTmod(wr, m);
    EXPECT_NE(text.find("    712345678.90-123456.78-1234.50 5\r\n"), std::string::npos);

    Context rd(false);
    readTmod(rd, text);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "42");
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    expectPoint(v[0], 500000, 6600000, 10.5);
    expectPoint(v[1], 500010.25, 6600010, 11);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 12345678.9, -123456.78, -1234.5);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "7");
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "0");
    EXPECT_EQ(lLiLineGetID(lines[0]), 1);
    EXPECT_EQ(lPoPointGetID(points[1]), 3);
}

// A zone-prefixed easting fills all 11 columns of x and touches the number; a missing
// height widens the row to 37 characters. A number wider than its 5 columns keeps a
// blank before such an x. All read back.
TEST(Tmod, RowsWiderThanTheirColumnsReadBack) {
    Context wr(true);
    Model m;
    m.point(1, {32512345.67, 6615798.98, kHv2grNoHeight}, {{"S_FCODE", "1234"}});
    m.point(2, {32512345.67, 6615798.98, 10}, {{"S_FCODE", "123456"}});
    const std::string text = writeTmod(wr, m);
    EXPECT_EQ(text,
              " 123432512345.676615798.98-99999.00 5\r\n"
              "123456 32512345.676615798.98   10.00 5\r\n");

    Context rd(false);
    readTmod(rd, text);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 32512345.67, 6615798.98, kHv2grNoHeight);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "1234");
    expectPoint(*pPoPointGetP(points[1]), 32512345.67, 6615798.98, 10);
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "123456");
}

TEST(Tmod, RowForms) {
    struct Case {
        const char *line;
        int ok;
        TmodRow want;
    };
    const Case cases[] = {
        {" 1234    1500.00   2500.00   10.00 5", 1, {1234, 1500, 2500, 10, 5}},
        {"    0  500000.006600000.00   10.50 1", 1, {0, 500000, 6600000, 10.5, 1}},
        {"    0  500000.006600000.00   10.50 1   ", 1, {0, 500000, 6600000, 10.5, 1}},
        // wider than the fields: told apart by the two decimals
        {"    0  500000.0012345678.00123456.00 2", 1, {0, 500000, 12345678, 123456, 2}},
        // an x that fills its 11 columns touches the number in columns 1-5
        {" 123432512345.676615798.98-99999.00 5", 1, {1234, 32512345.67, 6615798.98, -99999, 5}},
        {"123456 32512345.676615798.98   10.00 5", 1, {123456, 32512345.67, 6615798.98, 10, 5}},
        // free format, any decimals
        {"12 1.5 2.25 3 4", 1, {12, 1.5, 2.25, 3, 4}},
        // a number beyond 32 bits is no number
        {"123432512345.67 1 2 3 5", 0, {}},
        {"12 1.5 2.25 3 4294967301", 0, {}},
        {"12\t1e3 -2 +3 5", 1, {12, 1000, -2, 3, 5}},
        // fewer than five values, or not numbers: skipped
        {"12 1.5 2.25 3", 0, {}},
        // a height of more decimals is no height touching a row code: four values
        {"12 1.00 2.00 3.001", 0, {}},
        {"   12    1500.00   2500.00   10.0005", 0, {}},  // 36 characters
        {"    0  500000.006600000.00   10.005", 0, {}},
        {"", 0, {}},
        {"abc 1 2 3 4", 0, {}},
        {"1 2 x 3 4", 0, {}},
        {"1 nan 2 3 4", 0, {}},
    };
    for (const Case &c : cases) {
        TmodRow row{};
        ASSERT_EQ(boTmodParseRow(c.line, &row), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(row.number, c.want.number) << c.line;
        EXPECT_DOUBLE_EQ(row.x, c.want.x) << c.line;
        EXPECT_DOUBLE_EQ(row.y, c.want.y) << c.line;
        EXPECT_DOUBLE_EQ(row.z, c.want.z) << c.line;
        EXPECT_EQ(row.code, c.want.code) << c.line;
    }
}

TEST(Tmod, ReaderCodes) {
    Context rd(false);
    readTmod(rd,
             "5 1 1 1 2\n"             // code 2 before any line: ignored
             "5 1 1 1 1\n5 2 2 2 2\n5 3 3 3 4\n"  // one line, code 4 an ordinary vertex
             "6 1 1 1 9\n"             // unknown code: ignored, the line stays current
             "5 4 4 4 2\n"
             "8 9 9 9 5\n"             // a point ends the line
             "5 5 5 5 2\n"             // goes nowhere
             "short row\n" +
                 std::string(300, '7') + "\n");
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vertices(lines[0]).size(), 4u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "5");
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), "S_FCODE"), "8");
    // The rows that went nowhere are said in the read's one message.
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"2 vertex rows without a line begun, not read (first at line 1)",
                "1 row of an unknown row code, not read (first at line 5)",
                "1 line that is no row of the format, not read (first at line 9)",
                "1 row with a missing or unreadable number, left out (first at line 10)"});
}

// Number texts in the x column: what comes out and what the read says.
TEST(Tmod, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at line 1)";
    const std::vector<NumberCase> cases = {
        {"exponent", "1.5e3", 1500, ""},
        {"tab", "\t1500\t", 1500, ""},
        {"26 digits", "12345678901234567890123456", 12345678901234567890123456.0, ""},
        {"decimal comma", "1500,5", std::nullopt, bad},
        {"nan", "nan", std::nullopt, bad},
        {"inf", "inf", std::nullopt, bad},
        {"empty", "", std::nullopt, bad},
        {"NUL", std::string("15\0" "00", 5), std::nullopt, bad},
        {"cut", "#cut", std::nullopt, "1 row cut short by the end of the file, left out (first at line 1)"},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            if (text == "#cut") return std::string(" 1234    1500.00   2500.00   10");
            return " 1234 " + text + " 2500.00 10.00 5\r\n";
        },
        readTmod, [](ConverterContext *ctx) { return firstPointValue(ctx, 'x'); });
}

// The reviewers' file whose rows are cut: the last, without its line end, is said too.
TEST(Tmod, CutRowsAreSaid) {
    Context rd(false);
    readTmodFile(rd, surveyFixture("tmod/cut_rows.tmo"));
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 row cut short by the end of the file, left out (first at line 5)"});
}

// x takes 11 columns, y 10 and the height 8: a value that needs more is never written
// (its object is left out and said); a missing height is written as -99999.00, which
// reads back by its decimals. A code past 32 bits or no number is said.
TEST(Tmod, ValuesWiderThanTheirColumnsAreLeftOut) {
    const char *wide = "1 point not written: a coordinate is wider than its column (first at point id 1)";
    const char *code = "1 point not written: its S_FCODE is no whole number of 32 bits (first at point id 1)";
    expectWidths({{{12345678.12, 1234567.12, 9999.99}, "1", ""},
                  {{1, 1, kHv2grNoHeight}, "1", ""},
                  {{123456789.12, 1, 1}, "1", wide},
                  {{1, 12345678.12, 1}, "1", wide},
                  {{1, 1, 100000}, "1", wide},
                  {{1, 1e308, 1}, "1", wide},
                  {{1, 1, 1}, "3000000000", code},
                  {{1, 1, 1}, "12a", code}},
                 [](Context &wr, Model &m) { return writeTmod(wr, m); }, readTmod);
}

TEST(Tmod, ScanRecordsLineStartsAndPoints) {
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.tmo");
    writeFile(path, "5 1 1 1 1\n5 2 2 2 2\n8 9 9 9 5\nbad\n");
    EXPECT_EQ(boTmodScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *lines = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindLine);
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(sValCatFirstValue(lines), "5");
    EXPECT_EQ(sValCatNextValue(lines), nullptr);
    ValueCatalogueEntry *points = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindPoint);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(sValCatFirstValue(points), "8");
    EXPECT_EQ(boTmodScanAttributes(rd, rd.path("missing.tmo").c_str(), 0, nullptr), 1);
}

// A file of UTM rows whose northings touch the east values.
TEST(Tmod, FixtureWithUtmNorthings) {
    Context rd(false);
    readTmodFile(rd, std::string(HV_TEST_FIXTURES) + "/tmod/utm_northings.tmo");
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "4200");
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    expectPoint(v[2], 512345.5, 7654321.25, 1234.5);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), 499999.99, 6599999.99, -3.25);
}

TEST(Tmod, FilteredLineStartSendsItsVerticesNowhere) {
    Context rd(false);
    dropCode(rd, kKindLine, "9");
    readTmod(rd, "5 0 0 0 1\n5 1 1 1 2\n9 2 2 2 1\n9 3 3 3 2\n9 4 4 4 4\n");
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
}

// Row code 1 begins every part of a line, so no segment joins one part's end to the
// next part's start: the parts read back as lines of their own with the line's
// S_FCODE. A closed line whose last part end is marked writes the same rows.
TEST(Tmod, EachPartOfALineBeginsWithRowCodeOne) {
    expectPartsWrittenApart(
        "7",
        "    7       1.00      2.00    3.00 1\r\n"
        "    7       4.00      5.00    6.00 2\r\n"
        "    7       7.00      8.00    9.00 2\r\n"
        "    7      10.00     11.00   12.00 1\r\n"
        "    7      13.00     14.00   15.00 2\r\n",
        [](Context &wr, Model &m) { return writeTmod(wr, m); }, readTmod, [](Model &) {});
}

TEST(Tmod, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteLeftOut("tmo", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boTmodOpen(wr, path.c_str(), "", 0), 1);
        const int result = boTmodWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boTmodClose(wr), 1);
        return result;
    });
}
