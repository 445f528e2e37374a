// KOF: golden rows, point merging, groups, arcs and the reader's row rules.
#include "cpu_time.h"
#include "formats/survey/kof/kof.h"

#include <chrono>
#include <functional>
#include <vector>

#include "survey_test_util.h"

using namespace survey_test;

namespace {

std::string writeKof(Context &wr, Model &m) {
    const std::string path = wr.path("out.kof");
    EXPECT_EQ(boKofOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boKofWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr), 1);
    EXPECT_EQ(boKofClose(wr), 1);
    return readFile(path);
}

void readKof(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.kof");
    writeFile(path, text);
    ASSERT_EQ(boKofOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boKofRead(rd), 1);
    EXPECT_EQ(boKofClose(rd), 1);
}

const char *kRowP1 = " 05 P1         1234      6600000.000  500000.000   10.000";

}  // namespace

// Golden rows checked against Python's "%-10.10s", "%12.3f", "%9.3f" and "%f".
TEST(Kof, WritesLineThenLonePoints) {
    Context wr(true);
    Model m;
    m.line(1, {{500010.25, 6600010.5, 11.5}, {500020, 6600020, kHv2grNoHeight}},
           {{"S_FCODE", "77"}});
    m.point(2, {500000, 6600000, 10}, {{"S_FCODE", "1234"}, {"S_OBJID", "P1"}});
    m.point(42, {1, 2, -3}, {{"S_FCODE", "123456789"}});  // no S_OBJID: its id
    EXPECT_EQ(writeKof(wr, m),
              " 09 91\r\n"
              " 05            77        6600010.500  500010.250   11.500\r\n"
              " 05            77        6600020.000  500020.000\r\n"
              " 09 99\r\n" +
                  std::string(kRowP1) +
                  "\r\n"
                  " 05 42         12345678        2.000       1.000   -3.000\r\n");
}

TEST(Kof, RowLayoutCutsNameAndCode) {
    KofVertexList list;
    vKofListAppend(list, {2, 1, -3}, "123456789xyz", "ABCDEFGHIJKLMNOP");
    const KofVertex &v = list[0];
    EXPECT_STREQ(v.code, "123456789");
    EXPECT_STREQ(v.name, "ABCDEFGHIJK");
    EXPECT_EQ(strKofPointRow(v), " 05 ABCDEFGHIJ 12345678        1.000       2.000   -3.000");
}

// A point on a vertex is written on that vertex's row, with its name and code, and not
// again on its own. The group's first row gives the line its code when read back, so
// it takes only a point of the line's own code; of several points at one vertex the
// vertex takes the last, and the others are written on their own: none is lost. (The
// reviewers' line 4000 with points KUM1 on its first vertex and KUM2 and KUM3 on its
// second.)
TEST(Kof, PointsOnVerticesKeepTheLineAndEveryPoint) {
    Context wr(true);
    Model m;
    m.line(1, {{0, 0, 5}, {10, 0, 5}, {20, 0, 5}}, {{"S_FCODE", "4000"}, {"S_OBJID", "VEG"}});
    m.point(2, {0, 0, 5}, {{"S_FCODE", "1000"}, {"S_OBJID", "KUM1"}});
    m.point(3, {10, 0, 5}, {{"S_FCODE", "1001"}, {"S_OBJID", "KUM2"}});
    m.point(4, {10, 0, 5}, {{"S_FCODE", "1002"}, {"S_OBJID", "KUM3"}});
    m.point(5, {20, 0, 5}, {{"S_FCODE", "4000"}, {"S_OBJID", "END"}});
    m.point(6, {0, 0, 5}, {{"S_FCODE", "4000"}, {"S_OBJID", "START"}});
    EXPECT_EQ(writeKof(wr, m),
              " 09 91\r\n"
              " 05 START      4000            0.000       0.000    5.000\r\n"
              " 05 KUM3       1002            0.000      10.000    5.000\r\n"
              " 05 END        4000            0.000      20.000    5.000\r\n"
              " 09 99\r\n"
              " 05 KUM1       1000            0.000       0.000    5.000\r\n"
              " 05 KUM2       1001            0.000      10.000    5.000\r\n");
    // The line's name has no place in its rows.
    expectSaid({"KOF lines hold no attributes but S_FCODE; not written: S_OBJID"});

    Context rd(false);
    readKof(rd, readFile(wr.path("out.kof")));
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "4000");
    std::vector<std::string> names;
    for (PoPoint *p : all(rd->points)) names.push_back(pointField(rd, p, "S_OBJID"));
    EXPECT_EQ(names, (std::vector<std::string>{"START", "KUM3", "END", "KUM1", "KUM2"}));
}

TEST(Kof, PolygonRoundTripRepeatsTheFirstVertex) {
    Context wr(true);
    Model m;
    m.polygon(1, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}}, {{"S_FCODE", "300"}});
    const std::string text = writeKof(wr, m);
    const auto rows = crlfLines(text);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], " 09 91");
    EXPECT_EQ(rows[4], rows[1]);
    EXPECT_EQ(rows[5], " 09 96");

    Context rd(false);
    readKof(rd, text);
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    YgPolygon *polygon = YgPolygonsGetFirst(rd->polygons);
    EXPECT_EQ(polygonField(rd, polygon, "S_FCODE"), "300");
    const auto v = vertices(polygon);
    ASSERT_EQ(v.size(), 4u);
    expectPoint(v[3], 0, 0, 1);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 4);
}

TEST(Kof, ClosedLineRepeatsItsFirstVertexOnlyWhenOpenEnded) {
    Context wr(true);
    Model m;
    m.line(1, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}}, {}, true);
    m.line(2, {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 0, 1}}, {}, true);
    const auto rows = crlfLines(writeKof(wr, m));
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[4], rows[1]);
    EXPECT_EQ(rows[5], " 09 96");
    EXPECT_EQ(rows[11], " 09 96");
    expectSaid({"2 closed lines written as closed groups, read back as polygons (first at line id 1)"});
}

TEST(Kof, ArcRadiusRoundTrip) {
    Context wr(true);
    Model m;
    LiLine *line = m.line(1, {{0, 0, 1}}, {{"S_FCODE", "5"}});
    const Point3d end{10, 0, 1};
    LiLineAddArc2PTo(line, nullptr, &end, 25, 0);
    const std::string text = writeKof(wr, m);
    const auto rows = crlfLines(text);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], " 08 141 25.000000");

    Context rd(false);
    readKof(rd, text);
    LiLine *read = LiLinesGetFirst(rd->lines);
    ASSERT_NE(read, nullptr);
    double radius = 0;
    ASSERT_EQ(boLiElmGetRadius(read, LiElmGetFirst(read), &radius, nullptr), 1);
    EXPECT_DOUBLE_EQ(radius, 25);
}

// A three-point arc is written as its start, middle and end, both halves with the
// radius of the whole arc: they lie on its circle and read back on it.
TEST(Kof, BothHalvesOfAThreePointArcKeepTheArc) {
    Context wr(true);
    Model m;
    LiLine *line = m.line(1, {}, {{"S_FCODE", "5"}});
    const Point3d start{10, 0, 1}, middle{0, 10, 1}, end{-10, 0, 1};
    LiLineAddArc3P(line, nullptr, &start, &middle, &end);
    const std::string text = writeKof(wr, m);
    const auto rows = crlfLines(text);
    ASSERT_EQ(rows.size(), 7u) << text;
    EXPECT_EQ(rows[2], " 08 141 -10.000000");
    EXPECT_EQ(rows[4], " 08 141 -10.000000");

    Context rd(false);
    readKof(rd, text);
    LiLine *read = LiLinesGetFirst(rd->lines);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(vertices(read).size(), 3u);
    for (LiElm *e = LiElmGetFirst(read); e != LiElmGetLast(read); e = LiElmGetNext(read, e)) {
        double radius = 0;
        ASSERT_EQ(boLiElmGetRadius(read, e, &radius, nullptr), 1);
        EXPECT_DOUBLE_EQ(radius, -10);
    }
}

// The segment that closes a closed line or a polygon may be an arc: the repeated first
// vertex that ends the group takes its radius.
TEST(Kof, ClosingArcKeepsItsRadius) {
    const Point3d a{10, 0, 1}, b{-10, 0, 1}, top{0, 10, 1};
    const auto arcByRadius = [&](LiLine *l) {
        LiLineAddP(l, nullptr, &a);
        LiElm *last = LiLineAddP(l, nullptr, &b);
        boLiElmSet2pArc(l, last, 10, 0);  // clockwise from b over the top back to a
    };
    const auto threePointArc = [&](LiLine *l) {
        LiLineAddP(l, nullptr, &a);
        LiElm *last = LiLineAddP(l, nullptr, &b);
        boLiElmSetType(l, last, kLiElmArc3pStart);
        LiLineAddP(l, nullptr, &top);  // the middle of the arc that closes on a
    };
    const struct {
        const char *what;
        bool polygon;
        std::function<void(LiLine *)> build;
        int arcs;  // segments read back as arcs of radius 10
    } cases[] = {{"closed line, arc by radius", false, arcByRadius, 1},
                 {"polygon, arc by radius", true, arcByRadius, 1},
                 {"closed line, three-point arc", false, threePointArc, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context wr(true);
        Model m;
        LiLine *object = c.polygon ? m.polygon(1, {}) : m.line(1, {}, {}, true);
        c.build(object);
        const std::string text = writeKof(wr, m);
        const auto rows = crlfLines(text);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[rows.size() - 3], " 08 141 10.000000") << text;

        Context rd(false);
        readKof(rd, text);
        YgPolygon *read = YgPolygonsGetFirst(rd->polygons);
        ASSERT_NE(read, nullptr);
        int arcs = 0;
        for (LiElm *e = LiElmGetFirst(read); e != LiElmGetLast(read); e = LiElmGetNext(read, e)) {
            double radius = 0;
            if (boLiElmGetRadius(read, e, &radius, nullptr)) {
                EXPECT_DOUBLE_EQ(radius, 10);
                ++arcs;
            }
        }
        EXPECT_EQ(arcs, c.arcs);
        expectPoint(vertices(read).back(), 10, 0, 1);
    }
}

// A point with a height on a vertex of a 2D line keeps its height: it is not merged
// into the vertex, whose row carries the line's height (none here).
TEST(Kof, PointWithAHeightOnA2dLineKeepsItsHeight) {
    Context wr(true);
    Model m;
    LiLine *line = LiLinesCreate2dLine(m.lines, 1, "");
    const Point2d v0{10, 20}, v1{30, 40};
    LiLineAddP2d(line, nullptr, &v0);
    LiLineAddP2d(line, nullptr, &v1);
    m.point(2, {10, 20, 15}, {{"S_OBJID", "PH"}});
    m.point(3, {30, 40, kHv2grNoHeight}, {{"S_OBJID", "PN"}});  // no height: merged
    const std::string text = writeKof(wr, m);

    Context rd(false);
    readKof(rd, text);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 3u) << text;
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "PN");
    EXPECT_EQ(pointField(rd, points[2], "S_OBJID"), "PH");
    expectPoint(*pPoPointGetP(points[2]), 10, 20, 15);
}

TEST(Kof, ReaderRowRules) {
    struct Case {
        const char *name;
        std::string text;
        int lines;
        std::vector<int> lineVertices;
        int points;
    };
    const std::string p1 = " 05 P1         1234      6600000.000  500000.000   10.000\n";
    const std::string p2 = " 05 P2         1234      6600010.000  500010.000   11.000\n";
    const std::string p3 = " 05 P3         1234      6600020.000  500000.000   12.000\n";
    const Case cases[] = {
        {"an empty file", "", 0, {}, 0},
        {"only 05 rows", p1 + p2, 0, {}, 2},
        {"a line group", " 09 91\n" + p1 + p2 + p3 + " 09 99\n", 1, {3}, 3},
        {"a group open at the end is kept as a line", " 09 91\n" + p1 + p2, 1, {2}, 2},
        {"remark rows are skipped", "-- remark\n 09 91\n-05 x\n" + p1 + p2 + " 09 99\n", 1, {2}, 2},
        {"other codes are ignored", " 01 head\n 09 91\n" + p1 + " 09 55\n" + p2 + " 09 99\n", 1, {2}, 2},
        {"09 91 starts at a named point", p1 + " 09 91 P1\n" + p2 + p3 + " 09 99\n", 1, {3}, 3},
        {"09 99 ends at a named point", p1 + " 09 91\n" + p2 + p3 + " 09 99 P1\n", 1, {3}, 3},
        {"a second 09 91 ends the kept group as a line",
         " 09 91\n" + p1 + p2 + " 09 91\n" + p3 + " 09 99\n", 2, {2, 1}, 3},
        {"blanks after a 09 row's point name", p1 + " 09 91 P1  \n" + p2 + p3 + " 09 99 P1 \n", 1, {4}, 3},
    };
    for (const Case &c : cases) {
        Context rd(false);
        readKof(rd, c.text);
        const auto lines = all(rd->lines);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(static_cast<int>(vertices(lines[i]).size()), c.lineVertices[i]) << c.name;
        }
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points) << c.name;
    }
}

TEST(Kof, PointFieldsAndMissingHeight) {
    Context rd(false);
    readKof(rd,
            std::string(kRowP1) + "\r\n" +
                " 05            77        6600020.000  500020.000\r\n"  // 48 characters
                " 05 SHORT\r\n"                                        // no coordinates
                " 05 X1         7        abc           500020.000\r\n"  // non-numeric north
                " 05 LONG       8               1.000       2.000    3.000" +
                std::string(300, '9') + "\r\n" +
                " 05 R1         7               1.000       2.000 !hj\xF8rne\r\n");  // a remark
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P1");
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "1234");
    expectPoint(*pPoPointGetP(points[0]), 500000, 6600000, 10);
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "");
    EXPECT_EQ(dPoPointGetZ(points[1]), kHv2grNoHeight);
    // Only the first 89 characters count: the height column ends at 57, and the text
    // beyond it is no part of its number.
    expectPoint(*pPoPointGetP(points[2]), 2, 1, 3);
    EXPECT_EQ(lPoPointGetID(points[2]), 2);
    // A height column without a number is a missing height, not 0.
    expectPoint(*pPoPointGetP(points[3]), 2, 1, kHv2grNoHeight);
    // Rows without their coordinates are no points at 0; each is said.
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"2 rows with a missing or unreadable number, left out (first at line 3)",
                "1 height column holding text, read as no height (first at line 6)"});
}

// Number texts in the north column: what comes out and what the read says.
TEST(Kof, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at line 1)";
    const std::vector<NumberCase> cases = {
        {"exponent", "       6.6e6", 6600000, ""},
        {"tab", "\t6600000.5\t ", 6600000.5, ""},
        {"decimal comma", " 6643000,500", std::nullopt, bad},
        {"abc", "         abc", std::nullopt, bad},
        {"nan", "         nan", std::nullopt, bad},
        {"inf", "         inf", std::nullopt, bad},
        {"empty", "            ", std::nullopt, bad},
        {"NUL", std::string("  6600\0" "00.000", 12), std::nullopt, bad},
        {"26 digits", "12345678901234567890123456", std::nullopt, bad},  // runs over east and height
        {"cut", "#cut", std::nullopt, "1 row cut short by the end of the file, left out (first at line 1)"},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            const std::string head = " 05 P          10       ";
            if (text == "#cut") return head + " 6600000.000  500000.0";
            if (text.size() > 12) return head + text + "\r\n";
            return head + text + "  500000.000   10.000\r\n";
        },
        readKof, [](ConverterContext *ctx) { return firstPointValue(ctx, 'y'); });
}

// The reviewers' damaged files: a row cut inside an open group, a NUL byte in a name and
// numbers that are none; no point at (0, 0) or (0, 6600030), the open group kept.
TEST(Kof, DamagedFiles) {
    {
        Context rd(false);
        readKof(rd, readFile(surveyFixture("kof/cut_in_group.kof")));
        expectParts(allVertices(rd->lines), {{{500010, 6600010, 11}, {500020, 6600020, 12}}});
        EXPECT_EQ(lineField(rd, LiLinesGetFirst(rd->lines), "S_FCODE"), "20");
        EXPECT_EQ(iPoPointsGetCount(rd->points), 3);
        ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
        expectSaid({"the file ends inside the group begun at line 2, without its 09 99 or 09 96; it is kept as a line",
                    "1 row cut short by the end of the file, left out (first at line 5)"});
    }
    {
        // The NUL byte stands where a blank of the row was left out: its columns are off by
        // two and hold no numbers.
        Context rd(false);
        readKof(rd, readFile(surveyFixture("kof/nul_in_name.kof")));
        EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
        expectSaid({"1 row with a missing or unreadable number, left out (first at line 2)"});
    }
    {
        // In a row whose columns stand where they belong, the NUL byte ends the name.
        Context rd(false);
        readKof(rd, std::string(" 05 B  \0       10        6600001.000  500001.000   10.000\r\n", 59));
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        PoPoint *b = PoPointsGetFirst(rd->points);
        expectPoint(*pPoPointGetP(b), 500001, 6600001, 10);
        EXPECT_EQ(pointField(rd, b, "S_OBJID"), "B");
        expectSaid({"1 name or code with a NUL byte, cut there (first at line 1)"});
    }
    {
        // Huge numbers are numbers; nan, inf, 1e999 and digits that run on over their
        // column are not.
        Context rd(false);
        readKof(rd, readFile(surveyFixture("kof/huge_numbers.kof")));
        std::vector<std::string> names;
        for (PoPoint *p : all(rd->points)) names.push_back(pointField(rd, p, "S_OBJID"));
        EXPECT_EQ(names, (std::vector<std::string>{"P0", "Q0", "P1", "Q1", "P7", "P8", "OK"}));
        expectSaid({"12 rows with a missing or unreadable number, left out (first at line 5)"});
    }
    {
        Context rd(false);
        readKof(rd, readFile(surveyFixture("kof/bad_numbers.kof")));
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u);
        expectPoint(*pPoPointGetP(points[0]), 597000, 6643000, 10);
        expectSaid({"2 rows with a missing or unreadable number, left out (first at line 1)"});
    }
}

TEST(Kof, RadiusRowOutsideAGroupDoesNotCarry) {
    Context rd(false);
    readKof(rd, " 08 141 25.0\n 05 A 1 0 0 0\n 09 91\n 05 B         1          0.000       0.000\n"
                " 05 C         1          0.000      10.000\n 09 99\n");
    LiLine *line = LiLinesGetFirst(rd->lines);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(boLiElmGetRadius(line, LiElmGetFirst(line), nullptr, nullptr), 0);
}

TEST(Kof, CloseOfAWritingContextWithoutStateFails) {
    Context wr(true);
    EXPECT_EQ(boKofClose(wr), 0);
    EXPECT_EQ(boKofOpen(wr, wr.path("no/such/dir/x.kof").c_str(), "", 0), 0);
}

TEST(Kof, ScanRecordsGroupRowsUnderLinesAndEveryRowUnderPoints) {
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.kof");
    writeFile(path, std::string(kRowP1) + "\n 09 91\n 05 Q         0042       1.000       2.000\n 09 99\n");
    EXPECT_EQ(boKofScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *lineCodes = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindLine);
    ASSERT_NE(lineCodes, nullptr);
    EXPECT_STREQ(sValCatFirstValue(lineCodes), "42");
    EXPECT_EQ(sValCatNextValue(lineCodes), nullptr);
    ValueCatalogueEntry *pointNames = pValCatFind(rd->valueCatalogue, "S_OBJID", kKindPoint);
    ASSERT_NE(pointNames, nullptr);
    EXPECT_STREQ(sValCatFirstValue(pointNames), "P1");
    EXPECT_STREQ(sValCatNextValue(pointNames), "Q");
}

TEST(Kof, FilteredGroupMakesNoLineButItsPoints) {
    Context rd(false);
    dropCode(rd, kKindLine, "1234");
    readKof(rd, " 09 91\n" + std::string(kRowP1) + "\n" + kRowP1 + "\n 09 99\n");
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 2);
}

// A polygon's rings go in one group, one after the other, each back at its first vertex:
// the reader begins an island where a ring comes back to its start, so a polygon with
// a hole comes back as one polygon with its hole (also a closed line, which reads back as
// a polygon). An open line has no row for a further part: each part is a group of its
// own with the line's code, which is said.
TEST(Kof, RingsOfAPolygonAndPartsOfALine) {
    const Parts parts = {{{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}},
                         {{2, 2, 1}, {4, 2, 1}, {4, 4, 1}}};
    const std::vector<std::string> outer = {
        " 05            300             0.000       0.000    1.000",
        " 05            300             0.000      10.000    1.000",
        " 05            300            10.000      10.000    1.000",
        " 05            300            10.000       0.000    1.000"};
    const std::vector<std::string> island = {
        " 05            300             2.000       2.000    1.000",
        " 05            300             2.000       4.000    1.000",
        " 05            300             4.000       4.000    1.000"};
    const auto rows = [](std::vector<std::string> ring, bool closed) {
        if (closed) ring.push_back(ring.front());
        std::string text;
        for (const std::string &row : ring) text += row + "\r\n";
        return text;
    };
    const struct {
        const char *what;
        bool polygon, closed, endLast;
    } cases[] = {{"polygon with an island", true, true, false},
                 {"polygon with every ring's end marked", true, true, true},
                 {"line of two parts", false, false, false},
                 {"closed line of two parts", false, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context wr(true);
        Model m;
        if (c.polygon)
            m.polygonParts(1, parts, {{"S_FCODE", "300"}}, c.endLast);
        else
            m.lineParts(1, parts, {{"S_FCODE", "300"}}, c.closed, c.endLast);
        const std::string text = writeKof(wr, m);
        if (c.closed) {
            EXPECT_EQ(text, " 09 91\r\n" + rows(outer, true) + rows(island, true) + " 09 96\r\n");
            if (c.polygon) {
                EXPECT_TRUE(g_errors.empty()) << saidSoFar();
            } else {
                expectSaid({"1 closed line written as a closed group, read back as a polygon (first at line id 1)"});
            }
        } else {
            EXPECT_EQ(text, " 09 91\r\n" + rows(outer, false) + " 09 99\r\n 09 91\r\n" + rows(island, false) +
                                " 09 99\r\n");
            expectSaid({"1 line of several parts, written as one line per part (first at line id 1)"});
        }

        Context rd(false);
        readKof(rd, text);
        if (c.closed) {
            ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
            EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
            YgPolygon *y = YgPolygonsGetFirst(rd->polygons);
            EXPECT_EQ(polygonField(rd, y, "S_FCODE"), "300");
            Parts got(1);
            for (LiElm *e = LiElmGetFirst(y); e; e = LiElmGetNext(y, e)) {
                Point3d p{};
                vLiElmGetP(y, e, &p);
                got.back().push_back(p);
                if (LiElmGetType(e) == kLiElmPartEnd && LiElmGetNext(y, e)) got.emplace_back();
            }
            Parts want = parts;
            for (auto &part : want) part.push_back(part.front());
            expectParts(got, want);
        } else {
            expectParts(allVertices(rd->lines), parts);
            for (LiLine *line : all(rd->lines)) EXPECT_EQ(lineField(rd, line, "S_FCODE"), "300");
        }
    }
}

// An arc over half a circle is written as two arcs through its middle (a radius row
// gives no more than the radius and its side), so it comes back on its own side; a
// clothoid and a point's rotation have no rows, which is said. (The reviewers' polygon
// with a hole, arc and clothoid.)
TEST(Kof, ArcsOverHalfACircleAndWhatHasNoRows) {
    Context wr(true);
    Model m;
    LiLine *arc = m.line(3, {{200, 0, 1}}, {{"S_FCODE", "300"}});
    const Point3d end{220, 0, 1};
    LiLineAddArc2PTo(arc, nullptr, &end, -15, 1);
    LiLine *clothoid = m.line(4, {{300, 0, 1}, {320, 10, 1}}, {{"S_FCODE", "400"}});
    boLiElmSetClotoide(clothoid, LiElmGetFirst(clothoid), 15, 0, 40);
    PoPoint *p = m.point(5, {400, 0, 1}, {{"S_FCODE", "500"}, {"S_OBJID", "P1"}});
    vPoPointSetRotation(p, M_PI / 4);
    const std::string text = writeKof(wr, m);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 arc over half a circle, written as two arcs through its middle (first at line id 3)",
                "1 clothoid written as a straight segment (first at line id 4)", "1 point rotation not written"});

    // The arc's middle, read back, lies on the far side of the chord, as the arc did.
    Point3d middle{};
    ASSERT_EQ(boLiElmGetOffsetPoint(arc, LiElmGetFirst(arc), 0.5, &middle), 1);
    Context rd(false);
    readKof(rd, text);
    LiLine *read = LiLinesGetFirst(rd->lines);
    ASSERT_NE(read, nullptr);
    const auto v = vertices(read);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[1].x, middle.x, 1e-3);
    EXPECT_NEAR(v[1].y, middle.y, 1e-3);
    for (LiElm *e = LiElmGetFirst(read); e != LiElmGetLast(read); e = LiElmGetNext(read, e)) {
        Point3d half{};
        ASSERT_EQ(boLiElmGetOffsetPoint(read, e, 0.5, &half), 1);
        Point3d want{};
        ASSERT_EQ(boLiElmGetOffsetPoint(arc, LiElmGetFirst(arc), e == LiElmGetFirst(read) ? 0.25 : 0.75, &want), 1);
        EXPECT_NEAR(half.x, want.x, 1e-3);
        EXPECT_NEAR(half.y, want.y, 1e-3);
    }
}

// North and east take 12 columns and the height 9: a value that needs more is never
// written (its object is left out and said); one that fills them reads back. Codes are
// cut to 8 characters and names to 10, which is said.
TEST(Kof, ValuesWiderThanTheirColumnsAreLeftOut) {
    const char *wide = "1 point not written: a coordinate is wider than its column (first at point id 1)";
    expectWidths({{{-1234567.125, 12345678.125, -1234.5}, "1", ""},
                  {{12345678.125, -12345678.125, 1}, "1", wide},  // the reviewers' wide point
                  {{1, 1, 123456.125}, "1", wide},
                  {{1e308, 1, 1}, "1", wide}},
                 [](Context &wr, Model &m) { return writeKof(wr, m); }, readKof);
    Context wr(true);
    Model m;
    m.point(1, {1, 2, 3}, {{"S_FCODE", "123456789"}, {"S_OBJID", "ABCDEFGHIJK"}});
    m.line(2, {{1, 2, 3}, {4, 5, 6}}, {{"S_FCODE", "ABCDEFGHIJ"}});
    writeKof(wr, m);
    expectSaid({"2 codes cut to 8 characters (first at point id 1)", "1 name cut to 10 characters (first at point id 1)"});
}

// Groups find their start and end points by name among every named point read before:
// a file of many groups reads in linear time (a walk over the points per group took
// minutes for a file of a megabyte).
TEST(Kof, ManyGroupsReadInLinearTime) {
    std::string text;
    char row[80];
    for (int i = 0; i < 60000; ++i) {
        std::snprintf(row, sizeof row, " 05 N%-9d %-8s %12.3f%12.3f\n 09 91 X\n", i, "", 1.0 * i, 2.0);
        text += row;
    }
    Context rd(false);
    const double start = testing_time::cpuSeconds();
    readKof(rd, text);
    const double seconds = testing_time::cpuSeconds() - start;
    EXPECT_LT(seconds, 20);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 60000);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 59999);
}

TEST(Kof, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteLeftOut("kof", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boKofOpen(wr, path.c_str(), "", 0), 1);
        const int result = boKofWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boKofClose(wr), 1);
        return result;
    });
}

// A three-point arc over finite but huge coordinates has no radius a double holds: the
// vertices are written as they are, without a radius row of "nan".
TEST(Kof, ArcWhoseRadiusOverflowsGetsNoRadiusRow) {
    Context wr(true);
    Model m;
    LiLine *l = m.line(1, {});
    const double top = std::numeric_limits<double>::max();
    const Point3d start{500000, top, 1}, middle{500010, top, 2}, end{500005, 6600000, 3};
    LiLineAddArc3P(l, nullptr, &start, &middle, &end);
    const std::string text = writeKof(wr, m);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 08 141"), std::string::npos) << text;
}

// A vertex takes the name and code of the last point equal to it (within the point
// tolerance, whichever side of the writer's position index cells each lies), which is
// not written alone; the other equal point, and a point just beyond the tolerance, stay
// lone rows.
TEST(Kof, VertexTakesTheLastEqualPointAcrossIndexCells) {
    const struct {
        double vertex, first, second;  // x of the vertex and of the points A and B
        const char *taker;             // the name the vertex row gets; null: none
    } cases[] = {
        {0.001 - 4e-9, 0.001 + 4e-9, 0.001 - 4e-9, "B"},  // a cell border between them
        {0.001 + 4e-9, 0.001 - 4e-9, 0.001 + 4e-9, "B"},
        {-0.002 + 4e-9, -0.002 - 4e-9, -0.002 + 4e-9, "B"},
        {-0.0, 0.0, 5e-9, "B"},                           // the signed zeros
        {6600000.0005, 6600000.0005 + 4e-9, 6600000.0005 - 4e-9, "B"},
        {0.0005 - 4e-9, 0.0005 + 4e-9, 0.0005 - 4e-9, "B"},
        {-0.0005 + 4e-9, -0.0005 - 4e-9, -0.0005 + 4e-9, "B"},
        {0.001 - 6e-9, 0.001 + 6e-9, 7.0, nullptr},       // A too far, B elsewhere
        {0.001 - 6e-9, 0.001 + 3e-9, 9.0, "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vertex);
        Context wr(true);
        Model m;
        m.line(1, {{50, 50, 1}, {c.vertex, 7, 1}}, {{"S_FCODE", "77"}});
        m.point(2, {c.first, 7, 1}, {{"S_FCODE", "8"}, {"S_OBJID", "A"}});
        m.point(3, {c.second, 7, 1}, {{"S_FCODE", "9"}, {"S_OBJID", "B"}});
        const auto rows = crlfLines(writeKof(wr, m));
        ASSERT_GE(rows.size(), 4u);
        const std::string vertex = rows[2];
        if (c.taker) {
            EXPECT_EQ(vertex.substr(0, 6), std::string(" 05 ") + c.taker + " ");
            EXPECT_EQ(rows.size(), 5u);
        } else {
            EXPECT_EQ(vertex.substr(0, 6), " 05   ");
            EXPECT_EQ(rows.size(), 6u);
        }
    }
}

// Matching vertices with points goes through an index: many points on many vertices
// write in linear time (a comparison of every vertex with every point took minutes for
// a hundred thousand of each).
TEST(Kof, ManyPointsOnManyVerticesWriteInLinearTime) {
    Context wr(true);
    Model m;
    constexpr int kCount = 40000;
    std::vector<Point3d> vertices;
    for (int i = 0; i < kCount; ++i) {
        const Point3d p{500000.0 + i * 0.25, 6600000.0 + (i % 7) * 0.5, 10.0};
        vertices.push_back(p);
        m.point(i, p, {{"S_OBJID", "P" + std::to_string(i)}, {"S_FCODE", "1"}});
    }
    for (int i = 0; i < kCount; i += 20) {
        m.lineParts(kCount + i, {std::vector<Point3d>(vertices.begin() + i, vertices.begin() + i + 20)},
                    {{"S_FCODE", "1"}});
    }
    const auto start = std::chrono::steady_clock::now();
    const auto rows = crlfLines(writeKof(wr, m));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10);
    // Every point went into a line: 20 vertices and two group rows per line.
    EXPECT_EQ(rows.size(), static_cast<size_t>(kCount / 20 * 22));
    EXPECT_EQ(rows[1].substr(0, 7), " 05 P0 ");
}

namespace {

int pointsButEveryThird(ConverterContext *ctx, void *collection, void *object) {
    if (lPoPointGetID(static_cast<const PoPoint *>(object)) % 3 == 0) return 0;
    return pointAttrs(ctx, collection, object);
}

std::string pointRow(const std::string &name, const std::string &code, const Point3d &p) {
    char row[128];
    std::snprintf(row, sizeof row, " 05 %-10.10s %-8.8s %12.3f%12.3f%9.3f", name.c_str(), code.c_str(), p.y, p.x,
                  p.z);
    return row;
}

}  // namespace

// The writer keeps each point's name and code until the end of the call: vertices take
// them in any order and the rest are written alone afterwards, whatever the names
// (shared beginnings, longer than the columns, none) and however many codes there are,
// with points left out by the host among them.
TEST(Kof, VerticesAndLonePointsKeepTheirNamesAndCodes) {
    Context wr(true);
    vCnvSetWritePointAttrCallBack(wr, pointsButEveryThird);
    Model m;
    constexpr int kCount = 300;
    std::vector<Point3d> at;
    std::vector<std::string> names, codes;
    for (int i = 0; i < kCount; ++i) {
        const Point3d p{100.0 + i, 200.0 + 2 * i, 5.0};
        const std::string stem = "P" + std::to_string(i / 4);
        const std::string name[] = {stem, stem + "A", "P", ""};
        names.push_back(i % 7 == 1 ? "LONGERNAME" + std::to_string(i) : name[i % 4]);
        codes.push_back(i % 11 == 0 ? "123456789" : "C" + std::to_string(i % 200));
        Fields fields{{"S_FCODE", codes.back()}};
        if (!names.back().empty()) fields.emplace_back("S_OBJID", names.back());
        at.push_back(p);
        m.point(i, p, fields);
        if (names.back().empty()) names.back() = std::to_string(i);
    }
    Parts line(1);
    for (int i = 0; i < kCount; i += 2) line[0].push_back(at[static_cast<size_t>(i)]);
    m.lineParts(kCount, line, {{"S_FCODE", "77"}});

    std::vector<std::string> expected{" 09 91"};
    for (int i = 0; i < kCount; i += 2) {
        const bool left = i % 3 == 0;
        expected.push_back(pointRow(left ? "" : names[static_cast<size_t>(i)], left ? "77" : codes[static_cast<size_t>(i)],
                                    at[static_cast<size_t>(i)]));
    }
    expected.emplace_back(" 09 99");
    for (int i = 1; i < kCount; i += 2) {
        const size_t k = static_cast<size_t>(i);
        if (i % 3 != 0) expected.push_back(pointRow(names[k], codes[k], at[k]));
    }
    EXPECT_EQ(crlfLines(writeKof(wr, m)), expected);
}
