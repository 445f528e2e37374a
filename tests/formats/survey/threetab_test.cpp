// 3-tab: golden rows, round trips and the reader's run rules.
#include "formats/survey/threetab/threetab.h"

#include "survey_test_util.h"

using namespace survey_test;

namespace {

// Writes the model through the 3-tab entries and returns the file's bytes.
std::string writeTab3(Context &wr, Model &m, const std::string &name = "out.03") {
    const std::string path = wr.path(name);
    EXPECT_EQ(boTab3Open(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boTab3Write(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boTab3Close(wr), 1);
    return readFile(path);
}

// Reads text through the 3-tab entries into rd's collections; the read entry's result.
int readTab3(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.03");
    writeFile(path, text);
    EXPECT_EQ(boTab3Open(rd, path.c_str(), "", 0), 1);
    const int result = boTab3Read(rd);
    EXPECT_EQ(boTab3Close(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return result;
}

}  // namespace

// Golden rows checked against Python's "%13.3f" formatting.
TEST(Tab3, WritesFixedColumnsWithCrLf) {
    Context wr(true);
    Model m;
    m.line(1, {{500000.25, 6600000.5, 1.5}, {500001, 6600001, 2}}, {{"S_FCODE", "100"}});
    m.point(2, {500000, 6600000, 10});
    EXPECT_EQ(writeTab3(wr, m),
              " 03    100   6600000.500   500000.250        1.500\r\n"
              " 03    101   6600001.000   500001.000        2.000\r\n"
              " 03      0   6600000.000   500000.000       10.000\r\n");
}

TEST(Tab3, RoundTripOfLinesAndPoints) {
    Context wr(true);
    Model m;
    m.line(1, {{500000, 6600000, 10}, {500010, 6600010, 11}, {500020, 6600005, 12}},
           {{"S_FCODE", "100"}});
    m.line(2, {{1, 2, 3}, {4, 5, 6}});  // no S_FCODE: numbered 0, 1
    m.point(3, {500000, 6600000, 10});  // number 0: does not follow the line's last (1)
    m.point(4, {7, 8, 9}, {{"S_FCODE", "500"}});
    const std::string text = writeTab3(wr, m);

    Context rd(false);
    ASSERT_EQ(readTab3(rd, text), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "100");
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    expectPoint(v[2], 500020, 6600005, 12);
    EXPECT_EQ(boLiLineIs3d(lines[0]), 1);
    EXPECT_EQ(lineField(rd, lines[1], "S_FCODE"), "0");
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 500000, 6600000, 10);
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "500");
    // Lines and points share the running object number.
    EXPECT_EQ(lLiLineGetID(lines[0]), 0);
    EXPECT_EQ(lLiLineGetID(lines[1]), 1);
    EXPECT_EQ(lPoPointGetID(points[0]), 2);
}

// The numbers carry the objects: a one-vertex line comes back as a point, points whose
// numbers follow each other as a line, and a point numbered one past a line's last
// vertex as that line's last vertex.
TEST(Tab3, WrittenNumbersDecideWhatReadsBack) {
    Context wr(true);
    Model m;
    m.line(1, {{1, 1, 1}}, {{"S_FCODE", "50"}});
    m.line(2, {{2, 2, 2}, {3, 3, 3}}, {{"S_FCODE", "100"}});
    m.point(3, {4, 4, 4}, {{"S_FCODE", "102"}});
    m.point(4, {5, 5, 5}, {{"S_FCODE", "7"}});
    m.point(5, {6, 6, 6}, {{"S_FCODE", "8"}});
    Context rd(false);
    ASSERT_EQ(readTab3(rd, writeTab3(wr, m)), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "100");
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    expectPoint(v[2], 4, 4, 4);
    EXPECT_EQ(lineField(rd, lines[1], "S_FCODE"), "7");
    EXPECT_EQ(vertices(lines[1]).size(), 2u);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "50");
    expectPoint(*pPoPointGetP(points[0]), 1, 1, 1);
}

// Values of 13 or more characters touch the value before them; the reader splits them
// by their three decimals, so the writer's own rows read back.
TEST(Tab3, TouchingValuesReadBack) {
    Context wr(true);
    Model m;
    m.point(1, {-98765432.5, 123456789.125, -12345678.75}, {{"S_FCODE", "102"}});
    const std::string text = writeTab3(wr, m);
    EXPECT_EQ(text, " 03    102 123456789.125-98765432.500-12345678.750\r\n");

    Context rd(false);
    ASSERT_EQ(readTab3(rd, text), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), -98765432.5, 123456789.125, -12345678.75);
}

TEST(Tab3, RowParsing) {
    struct Case {
        const char *line;
        Tab3Line kind;
        Tab3Row want;  // for kRow (the coordinates) and kNumbered (type and number)
    };
    const Case cases[] = {
        {" 03      7   6600000.000   500000.000       10.000", Tab3Line::kRow, {3, 7, 6600000, 500000, 10}},
        // free format: any record type, fewer decimals, tabs, exponents, text behind
        {"9 8 1.5\t2.25 3", Tab3Line::kRow, {9, 8, 1.5, 2.25, 3}},
        {"9 8 6.6e6 5e5 1 remark", Tab3Line::kRow, {9, 8, 6600000, 500000, 1}},
        // the record type and the number alone take the coordinates of the row before
        {"3 9", Tab3Line::kNumbered, {3, 9, -1, -2, -3}},
        // a row with some of its coordinates, or one that is no number, is bad
        {"3 9 4.5", Tab3Line::kBad, {}},
        {"3 9 abc 1.0 2.0", Tab3Line::kBad, {}},
        {"3 9 597,5 1.0 2.0", Tab3Line::kBad, {}},
        {"3 9 nan 1.0 2.0", Tab3Line::kBad, {}},
        {"3", Tab3Line::kBad, {}},
        {"3 99999999999 1 2 3", Tab3Line::kBad, {}},
        {"remark", Tab3Line::kNoRow, {}},
        {"", Tab3Line::kNoRow, {}},
    };
    for (const Case &c : cases) {
        Tab3Row row{-5, -4, -1, -2, -3};
        EXPECT_EQ(tab3ParseRow(c.line, &row).kind, c.kind) << c.line;
        if (c.kind != Tab3Line::kRow && c.kind != Tab3Line::kNumbered) continue;
        EXPECT_EQ(row.type, c.want.type) << c.line;
        EXPECT_EQ(row.number, c.want.number) << c.line;
        EXPECT_EQ(row.north, c.want.north) << c.line;
        EXPECT_EQ(row.east, c.want.east) << c.line;
        EXPECT_EQ(row.height, c.want.height) << c.line;
    }
}

// Number texts in the north column: what comes out and what the read says. A number
// missing or no number leaves its row out and is counted, never read as 0; a NUL byte
// inside a number makes it no number (not a number cut there).
TEST(Tab3, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at line 1)";
    const std::vector<NumberCase> cases = {
        {"exponent", "6.6e6", 6600000, ""},
        {"tab", "\t6600000\t", 6600000, ""},
        {"26 digits", "12345678901234567890123456", 12345678901234567890123456.0, ""},
        {"decimal comma", "6600000,5", std::nullopt, bad},
        {"nan", "nan", std::nullopt, bad},
        {"inf", "inf", std::nullopt, bad},
        {"empty", "", std::nullopt, bad},
        {"NUL", std::string("597\0" "09", 6), std::nullopt, bad},
        {"cut", "#cut", std::nullopt, "1 row cut short by the end of the file, left out (first at line 1)"},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            if (text == "#cut") return std::string(" 03      7   6600000.000   500000.000       10.0");
            return "3 7 " + text + " 500000 10\r\n";
        },
        [](Context &rd, const std::string &bytes) { EXPECT_EQ(readTab3(rd, bytes), 1); },
        [](ConverterContext *ctx) { return firstPointValue(ctx, 'y'); });
}

TEST(Tab3, RunsAndLoneRows) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<int> lineSizes;  // vertices per line, in order
        int points;
    };
    const std::string longTail(400, 'x');
    const Case cases[] = {
        {"two consecutive points make a line", "3 7 1 1 1\r\n3 8 2 2 2\r\n", {2}, 0},
        {"one row is a point, also number 1", "3 1 1 1 1\r\n", {}, 1},
        {"a remark inside a run is skipped", "3 7 1 1 1\n* remark\n\n3 8 2 2 2\n3 9 3 3 3\n", {3}, 0},
        {"a number that does not follow ends the run", "3 7 1 1 1\n3 8 2 2 2\n3 20 5 5 5\n3 30 6 6 6", {2}, 2},
        {"an overlong row is cut, not split", "3 7 1 1 1 " + longTail + "\n3 8 2 2 2\n", {2}, 0},
        {"CR line ends", "3 7 1 1 1\r3 8 2 2 2\r", {2}, 0},
        {"no overflow at the top of the range", "3 2147483647 1 1 1\n3 -2147483648 2 2 2\n", {}, 2},
    };
    for (const Case &c : cases) {
        Context rd(false);
        ASSERT_EQ(readTab3(rd, c.text), 1) << c.name;
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), c.lineSizes.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(vertices(lines[i]).size(), static_cast<size_t>(c.lineSizes[i])) << c.name;
        }
        EXPECT_EQ(all(rd->points).size(), static_cast<size_t>(c.points)) << c.name;
    }
}

TEST(Tab3, RowWithoutCoordinatesTakesThePreviousOnes) {
    Context rd(false);
    ASSERT_EQ(readTab3(rd, "3 5 10 20 30\n3 7\n"), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[1]), 20, 10, 30);
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "7");
}

// An empty file holds no objects; lines that are no rows are counted, and a file of
// little else is said to be of another format, perhaps.
TEST(Tab3, EmptyFilesAndLinesThatAreNoRows) {
    const struct {
        const char *what;
        std::string text;
        int points;
        std::vector<const char *> message;
    } cases[] = {
        {"empty", "", 0, {}},
        {"a blank line", "\r\n", 0, {}},
        {"a remark first", "remark\n3 1 1 1 1\n", 1, {"1 line that is no row of the format, not read (first at line 1)"}},
        {"garbage", "\x8f\x01zz\nqq\n3 1 1 1 1\n", 1,
         {"2 of its 3 lines are no 3-tab rows: it may be a file of another format",
          "2 lines that are no rows of the format, not read (first at line 1)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        EXPECT_EQ(readTab3(rd, c.text), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        EXPECT_EQ(g_errors.size(), c.message.empty() ? 0u : 1u) << saidSoFar();
        for (const char *m : c.message) EXPECT_TRUE(said(m)) << m << ": " << saidSoFar();
    }
}

TEST(Tab3, OpenFailsForAMissingFile) {
    Context rd(false);
    EXPECT_EQ(boTab3Open(rd, rd.path("missing.03").c_str(), "", 0), 0);
    EXPECT_EQ(rd->formatState, nullptr);
}

TEST(Tab3, ScanRecordsRunStartsAndLoneRows) {
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.03");
    writeFile(path, "3 7 1 1 1\n3 8 2 2 2\n3 9 3 3 3\n3 20 4 4 4\n3 30 5 5 5\n");
    EXPECT_EQ(boTab3ScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *lines = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindLine);
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(sValCatFirstValue(lines), "7");
    EXPECT_EQ(sValCatNextValue(lines), nullptr);
    ValueCatalogueEntry *points = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindPoint);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(sValCatFirstValue(points), "20");
    EXPECT_STREQ(sValCatNextValue(points), "30");

    writeFile(path, "3 7 1 1 1\n3\n");
    EXPECT_EQ(boTab3ScanAttributes(rd, path.c_str(), 0, nullptr), 0);
}

TEST(Tab3, FilteredRunMakesNothing) {
    Context rd(false);
    dropCode(rd, kKindLine, "7");
    ASSERT_EQ(readTab3(rd, "3 7 1 1 1\n3 8 2 2 2\n3 9 3 3 3\n3 20 4 4 4\n3 21 5 5 5\n3 40 6 6 6\n"), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "20");
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
}

// Each part of a line counts up from S_FCODE again, so no segment joins one part's end
// to the next part's start: the parts read back as lines of their own, both with the
// line's S_FCODE. A closed line whose last part end is marked writes the same rows.
TEST(Tab3, EachPartOfALineIsARunOfItsOwn) {
    expectPartsWrittenApart(
        "100",
        " 03    100         2.000        1.000        3.000\r\n"
        " 03    101         5.000        4.000        6.000\r\n"
        " 03    102         8.000        7.000        9.000\r\n"
        " 03    100        11.000       10.000       12.000\r\n"
        " 03    101        14.000       13.000       15.000\r\n",
        [](Context &wr, Model &m) { return writeTab3(wr, m); },
        [](Context &rd, const std::string &text) {
            EXPECT_EQ(readTab3(rd, text), 1);
            EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
        },
        [](Model &) {});
}

TEST(Tab3, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteLeftOut("03", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boTab3Open(wr, path.c_str(), "", 0), 1);
        const int result = boTab3Write(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boTab3Close(wr), 1);
        return result;
    });
}

// A coordinate takes at most 13 columns: a value that needs more is never written
// (its object is left out and said); one that fills them touches the value before it
// and reads back.
TEST(Tab3, ValuesWiderThanTheirColumnsAreLeftOut) {
    const char *wide = "1 point not written: a coordinate is wider than its column (first at point id 1)";
    expectWidths({{{500000, 999999999.999, 10}, "7", ""},
                  {{-99999999.999, 1, 1}, "7", ""},
                  {{500000, 1234567890.125, 10}, "7", wide},
                  {{500000, 1e308, 10}, "7", wide}},
                 [](Context &wr, Model &m) { return writeTab3(wr, m); },
                 [](Context &rd, const std::string &bytes) { EXPECT_EQ(readTab3(rd, bytes), 1); });
}

// Rows carry the objects by their numbers alone: objects whose numbers run on from the
// row before read back joined, a line of one vertex as a point, and a code that is no
// number of 32 bits cannot be written; each is said. What the rows have no place for
// is said too.
TEST(Tab3, WhatTheNumbersCannotKeepApartIsSaid) {
    Context wr(true);
    Model m;
    // As the reviewers' file: lines 100 and 103 and points 7, 8 and 9.
    m.line(1, {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}}, {{"S_FCODE", "100"}, {"S_OBJID", "L1"}});
    m.line(2, {{0, 50, 2}, {10, 50, 2}}, {{"S_FCODE", "103"}});
    m.line(3, {{5, 5, 5}}, {{"S_FCODE", "500"}});
    m.line(4, {{5, 5, 5}, {6, 6, 6}}, {{"S_FCODE", "ROAD"}});
    m.line(5, {{5, 5, 5}, {6, 6, 6}}, {{"S_FCODE", "2147483647"}});
    m.point(6, {100, 100, 0}, {{"S_FCODE", "7"}});
    m.point(7, {200, 200, 0}, {{"S_FCODE", "8"}});
    m.point(8, {300, 300, 0}, {{"S_FCODE", "9"}});
    m.point(9, {300, 300, 0}, {{"S_FCODE", "3000000000"}});
    vPoPointSetRotation(PoPointsGetFirst(m.points), 1.0);
    const std::string text = writeTab3(wr, m);
    EXPECT_EQ(text, readFile(surveyFixture("threetab/adjacent_codes.03")).substr(0, 5 * 52) +
                        " 03    500         5.000        5.000        5.000\r\n" +
                        readFile(surveyFixture("threetab/adjacent_codes.03")).substr(5 * 52));
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"3 objects whose first number follows the row before them, read back joined to it (first at line id 2)",
                "1 line of one vertex, read back as a point (first at line id 3)",
                "1 line not written: its S_FCODE is no whole number of 32 bits (first at line id 4)",
                "1 line not written: its vertex numbers run past 2147483647 (first at line id 5)",
                "1 point not written: its S_FCODE is no whole number of 32 bits (first at point id 9)",
                "1 point rotation not written", "3-tab lines hold no attributes but S_FCODE; not written: S_OBJID"});
    Context rd(false);
    ASSERT_EQ(readTab3(rd, text), 1);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 2);  // 100-104 joined, 7-9 joined
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);  // the line of one vertex
}
