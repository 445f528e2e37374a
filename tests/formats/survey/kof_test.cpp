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

TEST(Kof, PointOnAVertexIsWrittenInsideTheLine) {
    Context wr(true);
    Model m;
    m.line(1, {{10, 20, 1}, {30, 40, 2}}, {{"S_FCODE", "77"}});
    m.point(2, {10, 20, 1}, {{"S_FCODE", "9"}, {"S_OBJID", "PX"}});
    const std::string text = writeKof(wr, m);
    EXPECT_EQ(crlfLines(text).size(), 4u);  // 09 91, two vertices, 09 99
    EXPECT_NE(text.find(" 05 PX         9 "), std::string::npos);

    Context rd(false);
    readKof(rd, text);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "9");
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "PX");
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "");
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
        {"only 05 rows", p1 + p2, 0, {}, 2},
        {"a line group", " 09 91\n" + p1 + p2 + p3 + " 09 99\n", 1, {3}, 3},
        {"a group open at the end makes no line", " 09 91\n" + p1 + p2, 0, {}, 2},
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
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P1");
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "1234");
    expectPoint(*pPoPointGetP(points[0]), 500000, 6600000, 10);
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "");
    EXPECT_EQ(dPoPointGetZ(points[1]), kHv2grNoHeight);
    EXPECT_EQ(pointField(rd, points[2], "S_OBJID"), "SHORT");
    expectPoint(*pPoPointGetP(points[2]), 0, 0, kHv2grNoHeight);
    expectPoint(*pPoPointGetP(points[3]), 500020, 0, kHv2grNoHeight);
    // Only the first 89 characters count: the height column ends at 57.
    expectPoint(*pPoPointGetP(points[4]), 2, 1, 3);
    EXPECT_EQ(lPoPointGetID(points[4]), 4);
    // A height column without a number is a missing height, not 0.
    expectPoint(*pPoPointGetP(points[5]), 2, 1, kHv2grNoHeight);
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

// A group has no row for a further part: each part (a polygon's ring, a piece of a
// line) is a group of its own with the object's code, closed on its own first vertex
// when the object is closed, so no segment joins one part's end to the next part's
// start. A polygon with an island reads back as two polygons.
TEST(Kof, EachPartIsAGroupOfItsOwn) {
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
    const auto group = [](std::vector<std::string> rows, bool closed) {
        if (closed) rows.push_back(rows.front());
        std::string text = " 09 91\r\n";
        for (const std::string &row : rows) text += row + "\r\n";
        return text + (closed ? " 09 96\r\n" : " 09 99\r\n");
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
        EXPECT_EQ(text, group(outer, c.closed) + group(island, c.closed));

        Context rd(false);
        readKof(rd, text);
        Parts want = parts;
        if (c.closed) {
            for (auto &part : want) part.push_back(part.front());
        }
        LiLines *read = c.closed ? rd->polygons : rd->lines;
        EXPECT_EQ(iLiLinesGetCount(c.closed ? rd->lines : rd->polygons), 0);
        expectParts(allVertices(read), want);
        for (LiLine *object : all(read)) {
            EXPECT_EQ(c.closed ? polygonField(rd, object, "S_FCODE") : lineField(rd, object, "S_FCODE"),
                      "300");
        }
    }
}

// Groups find their start and end points by name among every named point read before:
// a file of many groups reads in linear time (a walk over the points per group took
// minutes for a file of a megabyte).
TEST(Kof, ManyGroupsReadInLinearTime) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += " 05 N" + std::to_string(i) + "\n 09 91 X\n";
    Context rd(false);
    const double start = testing_time::cpuSeconds();
    readKof(rd, text);
    const double seconds = testing_time::cpuSeconds() - start;
    EXPECT_LT(seconds, 20);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 60000);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 59999);
}

TEST(Kof, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteRefused("kof", [](Context &wr, Model &m, const std::string &path) {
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
// tolerance, whichever side of the writer's position index cells each lies), and none of
// those points is written alone; a point just beyond the tolerance stays a lone row.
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
        {5e10, 5e10, 5e10, "B"},                          // beyond the index's fine cells
        {0.001 - 6e-9, 0.001 + 6e-9, 7.0, nullptr},       // A too far, B elsewhere
        {0.001 - 6e-9, 0.001 + 3e-9, 9.0, "A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vertex);
        Context wr(true);
        Model m;
        m.line(1, {{c.vertex, 7, 1}, {50, 50, 1}}, {{"S_FCODE", "77"}});
        m.point(2, {c.first, 7, 1}, {{"S_FCODE", "8"}, {"S_OBJID", "A"}});
        m.point(3, {c.second, 7, 1}, {{"S_FCODE", "9"}, {"S_OBJID", "B"}});
        const auto rows = crlfLines(writeKof(wr, m));
        ASSERT_GE(rows.size(), 4u);
        const std::string vertex = rows[1];
        if (c.taker) {
            EXPECT_EQ(vertex.substr(0, 6), std::string(" 05 ") + c.taker + " ");
            const size_t lone = c.taker[0] == 'A' ? 1 : 0;  // B lies elsewhere when A takes it
            EXPECT_EQ(rows.size(), 4u + lone);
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
        m.point(i, p, {{"S_OBJID", "P" + std::to_string(i)}});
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
