// GEO (SBG): golden bytes of a written model, write-then-read round trips, the reader's
// sections and rows, and what the format cannot hold said on the road.
#include "formats/survey/geo/geo.h"

#include "base/msg.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

std::string writeGeo(Context &wr, Model &m, int expected = 1) {
    const std::string path = wr.path("out.geo");
    EXPECT_EQ(boSbgGeoOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boSbgGeoWrite(wr, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds), expected);
    EXPECT_EQ(boSbgGeoClose(wr), 1);
    return readFile(path);
}

// The read's result; flags as the host passes them to the open (1: ids in Geo_Id).
int readGeo(Context &rd, const std::string &text, int flags = 1) {
    const std::string path = rd.path("in.geo");
    writeFile(path, text);
    EXPECT_EQ(boSbgGeoOpen(rd, path.c_str(), "", flags), 1);
    const int result = boSbgGeoRead(rd);
    EXPECT_EQ(boSbgGeoClose(rd), 1);
    return result;
}

// Rows joined with CR LF, each ended by one.
std::string rows(std::initializer_list<std::string> list) {
    std::string out;
    for (const std::string &r : list) out += r + "\r\n";
    return out;
}

const std::string kHeader = rows({"FileHeader \"SBG Object Text v2.01\", \"Coordinate Document\"", "begin",
                                  "  FileInfo \"Application\", \"Halvok Terrain\"", "  FileInfo \"Trovn\"", "end"});

// A point with an extra attribute in the point list; a line whose first vertex lies on
// a second point and starts an arc, and two vertices without a point.
struct Golden : Model {
    Golden() {
        point(1, {500000, 6600000, 10},
              {{"Geo_Id", "A1"}, {"S_FCODE", "100"}, {"Geo_SpecialCode", ""}, {"Geo_Note", "n1"}, {"Owner", "me"}});
        point(2, {500010, 6600010, 11}, {{"Geo_Id", "B2"}, {"S_FCODE", "200"}});
        LiLine *l = line(7, {{500010, 6600010, 11}}, {{"S_FCODE", "300"}});
        const Point3d end{500020, 6600010, 12};
        LiLineAddArc2PTo(l, nullptr, &end, 25, 0);
        const Point3d last{500030, 6600020, 13};
        LiLineAddP(l, nullptr, &last);
    }
};

const std::string kGoldenText =
    kHeader + rows({"PointList", "begin",
                    "\tPoint \"A1\",6600000.000000,500000.000000,10.000000,\"100\",\"\",\"n1\"",
                    "\tbegin", "\t\tAttributeList", "\t\tbegin", "\t\t\tAttribute \"Owner\",\"me\"", "\t\tend",
                    "\tend", "end", "LineList", "begin", "\tLine \"7\",0,\"300\"", "\tbegin", "\t\tPointList",
                    "\t\tbegin", "\t\t\tPoint \"B2\",6600010.000000,500010.000000,11.000000,\"200\",\"R\",\"25\"",
                    "\t\t\tbegin", "\t\t\t\tAttributeList", "\t\t\t\tbegin", "\t\t\t\t\tAttribute \"Owner\",\"\"",
                    "\t\t\t\tend", "\t\t\tend", "\t\t\tPoint \"\",6600010.000000,500020.000000,12.000000,\"\",\"\",\"\"",
                    "\t\t\tPoint \"\",6600020.000000,500030.000000,13.000000,\"\",\"\",\"\"", "\t\tend", "\tend",
                    "end", "AttributeList"});

std::vector<int> types(const LiLine *line) {
    std::vector<int> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) out.push_back(LiElmGetType(e));
    return out;
}

double radiusAt(const LiLine *line, int index) {
    LiElm *e = LiElmGetFirst(line);
    for (int i = 0; i < index; ++i) e = LiElmGetNext(line, e);
    double r = 0;
    return boLiElmGet2pArc(line, e, &r, nullptr) ? r : 0;
}

}  // namespace

TEST(Geo, WritesGoldenRows) {
    Context wr(true);
    Golden m;
    EXPECT_EQ(writeGeo(wr, m), kGoldenText);
}

// The golden file read back: the listed point once, every vertex row (matched or not)
// as a further point, the line with its arc, id and code.
TEST(Geo, GoldenReadsBack) {
    Context rd(false);
    ASSERT_EQ(readGeo(rd, kGoldenText), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 4u);
    expectPoint(*pPoPointGetP(points[0]), 500000, 6600000, 10);
    EXPECT_EQ(pointField(rd, points[0], "Geo_Id"), "A1");
    EXPECT_EQ(pointField(rd, points[0], "Geo_Note"), "n1");
    EXPECT_EQ(pointField(rd, points[0], "Owner"), "me");
    EXPECT_EQ(pointField(rd, points[1], "Geo_Id"), "B2");
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "200");
    EXPECT_EQ(lPoPointGetID(points[3]), 4);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "Geo_Id"), "7");
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "300");
    expectParts({vertices(lines[0])}, {{{500010, 6600010, 11}, {500020, 6600010, 12}, {500030, 6600020, 13}}});
    EXPECT_EQ(radiusAt(lines[0], 0), 25);
    EXPECT_EQ(radiusAt(lines[0], 1), 0);
}

// Arcs by radius keep their sign, a three-point arc comes back as the same arc by
// radius, a closed line comes back closed (its closing arc too), and a line of two
// parts as two lines.
TEST(Geo, LinesRoundTrip) {
    Context wr(true);
    Model m;
    LiLine *a = m.line(1, {{0, 0, 1}}, {{"S_FCODE", "10"}});
    const Point3d a1{10, 0, 2};
    LiLineAddArc2PTo(a, nullptr, &a1, -12.5, 0);
    const Point3d mid{25, 5, 4}, a3{30, 0, 5};
    LiLineAddArc3PTo(a, nullptr, &mid, &a3);
    LiLine *closed = m.line(2, {{100, 0, 1}, {110, 0, 1}, {110, 10, 1}}, {{"Geo_Id", "ring"}}, true);
    boLiElmSet2pArc(closed, LiElmGetLast(closed), 8, 0);
    m.lineParts(3, {{{200, 0, 0}, {210, 0, 0}}, {{220, 0, 0}, {230, 0, 0}}}, {{"S_FCODE", "30"}});
    const std::string text = writeGeo(wr, m);

    Context rd(false);
    ASSERT_EQ(readGeo(rd, text), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 4u);
    expectParts({vertices(lines[0])}, {{{0, 0, 1}, {10, 0, 2}, {30, 0, 5}}});
    EXPECT_EQ(radiusAt(lines[0], 0), -12.5);
    double want = 0;
    ASSERT_EQ(boLiElmGetRadius(a, LiElmGetNext(a, LiElmGetFirst(a)), &want, nullptr), 1);
    EXPECT_EQ(radiusAt(lines[0], 1), want);

    EXPECT_EQ(boLiLineIsPolygon(lines[1]), 1);
    EXPECT_EQ(vertices(lines[1]).size(), 3u);
    EXPECT_EQ(radiusAt(lines[1], 2), 8);
    EXPECT_EQ(lineField(rd, lines[1], "Geo_Id"), "ring");

    expectParts({vertices(lines[2]), vertices(lines[3])}, {{{200, 0, 0}, {210, 0, 0}}, {{220, 0, 0}, {230, 0, 0}}});
    EXPECT_EQ(lineField(rd, lines[2], "Geo_Id"), "3");
    EXPECT_EQ(lineField(rd, lines[3], "S_FCODE"), "30");
}

// What the format cannot mark stays a chord, said in the log and counted in the write's
// message: a large arc, and an arc whose start lies on a point with a special code of
// its own (which the vertex keeps).
TEST(Geo, ArcsTheFormatCannotMarkStayChords) {
    Context wr(true, true);
    Model m;
    LiLine *large = m.line(1, {{0, 0, 0}});
    const Point3d end{10, 0, 0};
    LiLineAddArc2PTo(large, nullptr, &end, 6, 1);
    LiLine *marked = m.line(2, {{50, 0, 0}});
    const Point3d end2{60, 0, 0};
    LiLineAddArc2PTo(marked, nullptr, &end2, 6, 0);
    m.point(3, {50, 0, 0}, {{"Geo_SpecialCode", "K"}});
    const std::string text = writeGeo(wr, m);
    const std::string said = wr.log();
    EXPECT_NE(said.find("line 1: an arc the format cannot mark is written as its chords"), std::string::npos) << said;
    EXPECT_NE(said.find("line 2: the vertex on point 3 keeps that point's special code"), std::string::npos) << said;
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GEO (SBG): " + wr.path("out.geo") + ": 2 arcs written as their chords (the log has the "
                           "details)");

    Context rd(false);
    ASSERT_EQ(readGeo(rd, text), 1);
    for (LiLine *line : all(rd->lines)) EXPECT_EQ(types(line), (std::vector<int>{0, 0}));
    EXPECT_EQ(pointField(rd, all(rd->points)[2], "Geo_SpecialCode"), "K");
}

// Points with every kind of value travel whole; values the format cannot hold are
// changed as little as it takes, each with a log line.
TEST(Geo, PointValuesRoundTrip) {
    Context wr(true, true);
    Model m;
    const std::string longNote(2000, 'n');
    m.point(1, {1.5, 2.25, -99999}, {{"Geo_Id", "a,b \xE6"}, {"S_FCODE", "c,1"}, {"Geo_Note", longNote}});
    m.point(2, {3, 4, 5}, {{"Geo_Id", "q\"uote"}, {"Geo_SpecialCode", "x\r\ny"}, {"S_OBJID", "P 2"}});
    const std::string text = writeGeo(wr, m);
    for (const std::string &row : crlfLines(text)) EXPECT_LE(row.size(), 999u);
    const std::string said = wr.log();
    EXPECT_NE(said.find("point 1, Geo_Note: the value is cut"), std::string::npos) << said;
    EXPECT_NE(said.find("point 2, Geo_Id: a double quote is written as an apostrophe"), std::string::npos) << said;
    EXPECT_NE(said.find("point 2, Geo_SpecialCode: a line end is written as a blank"), std::string::npos) << said;
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find(": 1 value cut to fit a row; 1 value with a double quote, written with an apostrophe; 1 "
                               "value with a line end, written with a blank (the log"),
              std::string::npos)
        << g_errors[0];

    Context rd(false);
    ASSERT_EQ(readGeo(rd, text), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 1.5, 2.25, -99999);
    EXPECT_EQ(pointField(rd, points[0], "Geo_Id"), "a,b \xE6");
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "c,1");
    const std::string note = pointField(rd, points[0], "Geo_Note");
    EXPECT_GT(note.size(), 900u);
    EXPECT_EQ(note, longNote.substr(0, note.size()));
    EXPECT_EQ(pointField(rd, points[1], "Geo_Id"), "q'uote");
    EXPECT_EQ(pointField(rd, points[1], "Geo_SpecialCode"), "x  y");
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "P 2");
}

// A point's id is its Geo_Id, else its host id. What the format cannot hold is written
// as near as it can be, and every change reaches the user in the write's one message.
TEST(Geo, ChangesAreSaidInOneMessage) {
    Context wr(true, true);
    Model m;
    vPoPointSetRotation(m.point(17, {1, 2, 3}), 0.5);
    m.point(18, {4, 5, 6}, {{"Geo_Id", "x\"y"}});
    m.lineParts(3, {{{0, 0, 0}, {10, 0, 0}}, {{20, 0, 0}, {30, 0, 0}}});
    LiLine *large = m.line(4, {{50, 0, 0}});
    const Point3d end{60, 0, 0};
    LiLineAddArc2PTo(large, nullptr, &end, 6, 1);
    LiLine *clothoid = m.line(5, {{70, 0, 0}, {80, 0, 0}});
    ASSERT_EQ(boLiElmSetClotoide(clothoid, LiElmGetFirst(clothoid), 10, 20, 5), 1);
    const std::string text = writeGeo(wr, m);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GEO (SBG): " + wr.path("out.geo") +
                               ": 1 point rotation not written; 1 value with a double quote, written with an "
                               "apostrophe; 1 line of several parts, written as one Line per part; 1 arc written as "
                               "its chord; 1 clothoid written as a straight segment (the log has the details)");
    const std::string log = wr.log();
    for (const char *line : {"point 17: its rotation is not written", "point 18, Geo_Id: a double quote",
                             "line 3: its 2 parts are written as 2 Lines", "line 4: an arc the format cannot mark",
                             "line 5: a clothoid is written as a straight segment"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    Context rd(false);
    ASSERT_EQ(readGeo(rd, text), 1);
    const auto points = all(rd->points);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(pointField(rd, points[0], "Geo_Id"), "17");
    EXPECT_EQ(pointField(rd, points[1], "Geo_Id"), "x'y");
    EXPECT_EQ(all(rd->lines).size(), 4u);
}

// Only the first of two points at the same position is taken by a vertex; a line
// without vertices is written with an empty point list; polygons, texts, nets and
// clouds are left for the road to count as not written, and line attributes other than
// the two a Line row holds are named.
TEST(Geo, WhatIsMatchedAndWhatIsNotWritten) {
    Context wr(true);
    Model m;
    m.point(1, {5, 5, 5}, {{"Geo_Id", "first"}});
    m.point(2, {5, 5, 5}, {{"Geo_Id", "second"}});
    m.line(3, {{5, 5, 5}, {6, 6, 6}}, {{"S_OBJID", "L3"}});
    m.line(4, {});
    m.polygon(5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    TeTextsCreateText(m.texts, 6, 0, 0, "", "t");
    const std::string text = writeGeo(wr, m);
    const auto r = crlfLines(text);
    EXPECT_NE(text.find("\tPoint \"second\""), std::string::npos);
    EXPECT_EQ(text.find("\tPoint \"first\""), text.find("\t\t\tPoint \"first\"") + 2);
    EXPECT_NE(text.find("\tLine \"4\",0,\"\"\r\n\tbegin\r\n\t\tPointList\r\n\tend\r\n"), std::string::npos);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GEO (SBG): " + wr.path("out.geo") +
                               ": lines hold no attributes but Geo_Id and S_FCODE; not written: S_OBJID");
}

// Enough points that the position index fills long runs and wraps at its end: every
// point a vertex lies on leaves the point list for its vertex, each other point stays
// listed, and a second point at a taken position stays listed too.
TEST(Geo, ManyPointsEachFoundByItsVertex) {
    Context wr(true);
    Model m;
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
        const Point3d p{500000.0 + i % 61, 6600000.0 + i / 61, static_cast<double>(i % 7)};
        m.point(i, p, {{"Geo_Id", "P" + std::to_string(i)}});
        if (i % 10 == 0) m.point(kCount + i, p, {{"Geo_Id", "D" + std::to_string(i)}});
    }
    LiLine *l = m.line(1, {});
    for (int i = 0; i < kCount; i += 3) {
        const Point3d p{500000.0 + i % 61, 6600000.0 + i / 61, static_cast<double>(i % 7)};
        LiLineAddP(l, nullptr, &p);
    }
    const std::string text = writeGeo(wr, m);
    int listed = 0, vertices = 0;
    for (const std::string &r : crlfLines(text)) {
        if (r.rfind("\tPoint \"", 0) == 0) {
            const int i = std::stoi(r.substr(9));
            EXPECT_TRUE(r[8] == 'D' || i % 3 != 0) << r;
            ++listed;
        } else if (r.rfind("\t\t\tPoint \"P", 0) == 0) {
            EXPECT_EQ(std::stoi(r.substr(11)) % 3, 0) << r;
            ++vertices;
        }
    }
    EXPECT_EQ(vertices, kCount / 3);
    EXPECT_EQ(listed, kCount - kCount / 3 + kCount / 10);
}

TEST(Geo, RefusesCoordinatesThatAreNotFinite) {
    expectNonFiniteLeftOut("geo", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boSbgGeoOpen(wr, path.c_str(), "", 0), 1);
        const int result = boSbgGeoWrite(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(boSbgGeoClose(wr), 1);
        return result;
    });
}

TEST(Geo, FailedOpensAndWrites) {
    Context wr(true);
    Golden m;
    ASSERT_EQ(boSbgGeoOpen(wr, "/dev/full", "", 0), 1);
    EXPECT_EQ(boSbgGeoWrite(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(boSbgGeoClose(wr), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "GEO (SBG): could not write /dev/full");
    EXPECT_EQ(boSbgGeoOpen(wr, wr.path("no/such/dir/x.geo").c_str(), "", 0), 0);

    Context rd(false);
    vMsgClearShown();
    const std::string missing = rd.path("missing.geo");
    EXPECT_EQ(boSbgGeoOpen(rd, missing.c_str(), "", 1), 0);
    EXPECT_EQ(strMsgShown(), "\nError opening file " + missing + "\n");
    EXPECT_EQ(boSbgGeoClose(rd), 1);
}

// Sections come in their order, each keyword row right after the previous section's
// end (empty rows between are passed over); a missing "begin" makes a section absent,
// rows of other keywords are passed over.
TEST(Geo, SectionsAndTheirOrder) {
    const std::string point = "Point \"p\",2,1,3,\"\",\"\",\"\"";
    const std::string line = "Line \"l\",0,\"9\"";
    struct Case {
        const char *what;
        std::string text;
        int points, lines;
        const char *message = "";
    };
    const Case cases[] = {
        {"no file header", rows({"PointList", "begin", point, "end", "LineList", "begin", line, "begin",
                                 "PointList", "begin", point, point, "end", "end", "end"}),
         3, 1},
        {"line list first", rows({"LineList", "begin", "end", "PointList", "begin", point, "end"}), 0, 0},
        {"point list without begin", kHeader + rows({"PointList", "LineList", "begin", line, "end"}), 0, 1},
        {"empty rows between sections", kHeader + rows({"", "PointList", " ", "begin", point, "end", "", "\t",
                                                       "LineList", "begin", line, "end"}),
         1, 1},
        // A row after a list's end does not hide the list after it: it is passed over.
        {"a row between sections", kHeader + rows({"PointList", "begin", point, "end", "x", "LineList", "begin",
                                                   line, "end"}),
         1, 1, "1 row of no kind the lists hold, passed over (first at row 10)"},
        // A Point row without its coordinates is no point at 0.
        {"other rows", kHeader + rows({"PointList", "begin", "Pointless x", "Something", point, "end"}), 1, 0,
         "1 row with a missing or unreadable number, left out (first at row 8)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        EXPECT_EQ(readGeo(rd, c.text), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        if (*c.message) expectSaid({c.message});
    }
}

// The reviewers' files: a row cut by the file's end is no point at x = 50, and an "end"
// too many inside the point list does not lose what follows it.
TEST(Geo, DamagedFiles) {
    {
        Context rd(false);
        EXPECT_EQ(readGeo(rd, readFile(surveyFixture("geo/cut_row.geo"))), 1);
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        expectPoint(*pPoPointGetP(PoPointsGetFirst(rd->points)), 500000, 6600000, 10);
        ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
        expectSaid({"the file ends inside its PointList section after row 4",
                    "1 row cut short by the end of the file, left out (first at row 4)"});
    }
    {
        Context rd(false);
        EXPECT_EQ(readGeo(rd, readFile(surveyFixture("geo/repeated_end.geo"))), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points), 4);  // A, B and the line's two vertices
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
        ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
        expectSaid({"1 \"end\" row after its section had ended, passed over (first at row 5)"});
    }
}

// Number texts in a Point row's north field: what comes out and what the read says.
TEST(Geo, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at row 3)";
    const std::vector<NumberCase> cases = {
        {"exponent", "6.6e6", 6600000, ""},
        {"tab", "\t6600000\t", 6600000, ""},
        {"26 digits", "12345678901234567890123456", 12345678901234567890123456.0, ""},
        {"nan", "nan", std::nullopt, bad},
        {"inf", "inf", std::nullopt, bad},
        {"empty", "", std::nullopt, bad},
        {"no number", "6600000x", std::nullopt, bad},
        {"NUL", std::string("660\0" "0000", 8), std::nullopt, bad},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            return "PointList\r\nbegin\r\n\tPoint \"A\"," + text + ",500000,10,\"1\",\"\",\"\"\r\nend\r\n";
        },
        [](Context &rd, const std::string &bytes) { EXPECT_EQ(readGeo(rd, bytes), 1); },
        [](ConverterContext *ctx) { return firstPointValue(ctx, 'y'); });
}

// The reader's rows: a polygon flag "1", the "R" special code (exactly), a repeated
// first vertex, ids that hold commas, open flags 0 and LF line ends.
TEST(Geo, ReaderRows) {
    const std::string text = "PointList\nbegin\n"
                              "\tPoint \"a,b\",6600000.5,500000.25,7,\"c\",\"\",\"\"\n"
                              "end\nLineList\nbegin\n"
                              "Line \"y\",1,\"\"\nbegin\nPointList\nbegin\n"
                              "Point \"\",0,0,0,\"f\",\"\",\"\"\nPoint \"\",0,10,0,\"\",\"\",\"\"\n"
                              "Point \"\",10,10,0,\"\",\"\",\"\"\nend\nend\n"
                              "Line \"l\",0,\"\"\nbegin\nPointList\nbegin\n"
                              "Point \"\",0,0,0,\"first\",\"R\",\"12.5\"\nPoint \"\",0,10,0,\"\",\"r\",\"3\"\n"
                              "Point \"\",10,10,0,\"\",\"R1\",\"4\"\nPoint \"\",10,0,0,\"\",\"\",\"\"\n"
                              "Point \"\",0,0,0,\"\",\"\",\"\"\nend\nend\n"
                              "Line \"one\",0,\"\"\nbegin\nPointList\nbegin\nPoint \"\",1,1,1,\"\",\"\",\"\"\nend\nend\n"
                              "end\n";
    Context rd(false);
    ASSERT_EQ(readGeo(rd, text, 0), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 10u);
    expectPoint(*pPoPointGetP(points[0]), 500000.25, 6600000.5, 7);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "a,b");
    EXPECT_EQ(iViFieldsIndexByName(pViPFieldsGet(rd->points), "Geo_Id"), -1);

    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    YgPolygon *polygon = YgPolygonsGetFirst(rd->polygons);
    EXPECT_EQ(vertices(polygon).size(), 3u);
    EXPECT_EQ(polygonField(rd, polygon, "S_OBJID"), "y");
    EXPECT_EQ(polygonField(rd, polygon, "S_FCODE"), "");

    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    // One counter numbers points and vertices in file order.
    EXPECT_EQ(lPoPointGetID(points[6]), 10);
    EXPECT_EQ(lPoPointGetID(points[7]), 2);
    EXPECT_EQ(boLiLineIsPolygon(lines[0]), 1);
    EXPECT_EQ(vertices(lines[0]).size(), 4u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "first");
    EXPECT_EQ(radiusAt(lines[0], 0), 12.5);
    EXPECT_EQ(radiusAt(lines[0], 1), 0);
    EXPECT_EQ(radiusAt(lines[0], 2), 0);
    // A line of one vertex keeps it.
    EXPECT_EQ(vertices(lines[1]).size(), 1u);
    EXPECT_EQ(boLiLineIsPolygon(lines[1]), 0);
}

// Attributes of several points under names that change place from point to point, and
// ids and values in the forms a row may give them (an id without quotes runs to the next
// blank): each value lands in its own field, the fields in the order their names first
// came.
TEST(Geo, AttributesAndQuotedValues) {
    const std::string text = rows({"PointList", "begin",
                                   "Point \"\ta b \t\",1,2,3,\"c\",\"\",\"\"", "begin", "AttributeList", "begin",
                                   "Attribute \"A\",\"1\"", "Attribute \"B\", \" 2\t\"", "end", "end",
                                   "Point  plain,4,5,6,\"\",\"\",\"\"", "begin", "AttributeList", "begin",
                                   "Attribute \"B\",\"3\"", "Attribute \"A\",4", "end", "end",
                                   "Point \"\",7,8,9,\"\",\"\",\"\"", "begin", "AttributeList", "begin",
                                   "Attribute \"C\",\"5\"", "Attribute \"\",\"lost\"", "end", "end", "end"});
    Context rd(false);
    ASSERT_EQ(readGeo(rd, text), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 3u);
    const struct {
        size_t point;
        const char *field, *value;
    } cases[] = {
        {0, "Geo_Id", "a b"}, {0, "A", "1"}, {0, "B", " 2"}, {0, "C", ""},
        {1, "Geo_Id", "plain,4,5,6,\"\",\"\",\"\""}, {1, "A", "4"}, {1, "B", "3"},
        {2, "Geo_Id", ""}, {2, "A", ""}, {2, "C", "5"},
    };
    for (const auto &c : cases) EXPECT_EQ(pointField(rd, points[c.point], c.field), c.value) << c.field;
    expectPoint(*pPoPointGetP(points[1]), 5, 4, 6);
    ViFields *fields = pViPFieldsGet(rd->points);
    std::vector<std::string> names;
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i)
        names.push_back(sViFieldsGetFieldName(fields, i));
    EXPECT_EQ(names, (std::vector<std::string>{"Geo_Id", "Geo_Note", "S_FCODE", "Geo_SpecialCode", "A", "B", "C"}));
}

// A row of 1000 characters or more, or the end of the file inside a section, ends the
// read; what was read before becomes objects, and the read succeeds with one message
// naming where it stopped. Rows that cannot be placed are counted in it.
TEST(Geo, ReadStopsAtALongRowOrAnOpenSection) {
    const std::string point = "Point \"p\",2,1,3,\"\",\"\",\"\"";
    const std::string fits = "Point \"" + std::string(999 - 23, 'x') + "\",2,1,3,\"\",\"\",\"\"";
    ASSERT_EQ(fits.size(), 999u);
    const std::string line = "Line \"l\",0,\"9\"";
    struct Case {
        std::string text;
        int points, lines;
        const char *error;  // empty: none
    };
    const Case cases[] = {
        {rows({"PointList", "begin", point, fits, "end"}), 2, 0, ""},
        {rows({"PointList", "begin", point, fits + "y", point, "end"}), 1, 0,
         "row 4 has 1000 characters or more, more than a row may hold; the read ends there; what was read before "
         "it is kept (the log"},
        {rows({"PointList", "begin", point}), 1, 0,
         "the file ends inside its PointList section after row 3; what was read before it is kept (the log"},
        {rows({"FileHeader", "begin", "x"}), 0, 0, "the file ends inside its FileHeader section"},
        {rows({"PointList", "begin", "end", "LineList", "begin", line, "begin", "PointList", "begin", point, point}), 2,
         1, "the file ends inside its LineList section after row 11"},
        {rows({"PointList", "begin", "Attribute \"a\",\"b\"", point, "end", "LineList", "begin", point, line,
               "end"}),
         1, 1, ": 2 rows left out: attributes without a point or vertices before any line (the log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        Context rd(false);
        EXPECT_EQ(readGeo(rd, c.text), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        if (!*c.error) {
            EXPECT_TRUE(g_errors.empty());
            continue;
        }
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0].find("GEO (SBG): " + rd.path("in.geo") + ": "), 0u) << g_errors[0];
        EXPECT_NE(g_errors[0].find(c.error), std::string::npos) << g_errors[0];
    }
}
