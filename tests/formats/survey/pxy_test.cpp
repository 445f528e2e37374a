// PXY: golden header and rows, name runs, round trips and malformed rows.
#include "formats/survey/pxy/pxy.h"

#include "survey_test_util.h"

using namespace survey_test;

namespace {

std::string writePxy(Context &wr, LiLines *lines, PoPoints *points) {
    const std::string path = wr.path("out.pxy");
    EXPECT_EQ(boPxyOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boPxyWrite(wr, lines, points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boPxyClose(wr), 1);
    return readFile(path);
}

void readPxyFile(Context &rd, const std::string &path) {
    ASSERT_EQ(boPxyOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boPxyRead(rd), 1);
    EXPECT_EQ(boPxyClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
}

void readPxy(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.pxy");
    writeFile(path, text);
    readPxyFile(rd, path);
}

std::string header() {
    return strPxyHeaderLine1(2026, 12, 15) + "\r\n" + strPxyHeaderLine2() + "\r\n";
}

std::string padded13(const std::string &name) {
    return name + std::string(13 - name.size(), ' ');
}

std::string crlfJoin(const std::vector<std::string> &rows) {
    std::string text;
    for (const std::string &row : rows) text += row + "\r\n";
    return text;
}

std::string today() {
    int y = 0, m = 0, d = 0;
    vPxyTodayUtc(&y, &m, &d);
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

}  // namespace

// Golden lines checked against Python's str.format with the same layouts.
TEST(Pxy, GoldenHeaderAndRows) {
    EXPECT_EQ(strPxyHeaderLine1(2026, 12, 15),
              "XYZ-COORD-FILE  ,V1.00,2026-12-15,                                        ,");
    EXPECT_EQ(strPxyHeaderLine2(),
              "                                        ,,                                ,");
    PxyPointRecord p;
    p.name = "1.01";
    p.x = 500000;
    p.y = 6600000;
    p.z = 10;
    EXPECT_EQ(strPxyPointRow(p),
              "1.01          6600000.0000 500000.0000     10.0000                        ,");
    p = {"ABCDEFGHIJKLM", 1234567.1234, 6600000.12345, -12.5, "KODE1", 'X', "remark text"};
    EXPECT_EQ(strPxyPointRow(p),
              "ABCDEFGHIJKLM 6600000.1234 1234567.1234   -12.5000 KODE1    X remark text ,");
    // Windows-1252 texts are padded by bytes, whatever they would mean as UTF-8.
    p = {"\xC3\x85S", 1, 2, 3, "\xC3\x85", ' ', ""};
    const std::string row = strPxyPointRow(p);
    EXPECT_EQ(row.size(), 75u);
    EXPECT_EQ(row.substr(0, 14), "\xC3\x85S" + std::string(11, ' '));
}

TEST(Pxy, RowColumnsAreTheWritersColumns) {
    // A 12-character east and a 13-character name read back whole.
    PxyPointRecord p{"ABCDEFGHIJKLM", 1234567.1234, 6600000.5, 10, "C", 'F', "R"};
    PxyPointRecord back;
    ASSERT_EQ(sPxyParsePointRow(strPxyPointRow(p), &back), nullptr);
    EXPECT_EQ(back.name, "ABCDEFGHIJKLM");
    EXPECT_DOUBLE_EQ(back.x, 1234567.1234);
    EXPECT_DOUBLE_EQ(back.y, 6600000.5);
    EXPECT_DOUBLE_EQ(back.z, 10);
    EXPECT_EQ(back.code, "C");
    EXPECT_EQ(back.flag, 'F');
    EXPECT_EQ(back.remark, "R");
}

// No value leaves its columns: texts are cut, a number loses decimals it has no room
// for, a missing height is written so that it fits, and each change is said once per
// column. Every row stays 75 characters and reads back as written.
TEST(Pxy, NoValueLeavesItsColumns) {
    const struct {
        const char *what;
        Point3d p;
        Fields fields;
        Point3d back;
        Fields fieldsBack;
        std::vector<std::string> said;
    } cases[] = {
        {"a name longer than 13 characters",
         {599667.952, 6615798.981, 12.5},
         {{"S_OBJID", "GRENSEPUNKT-0042"}},
         {599667.952, 6615798.981, 12.5},
         {{"S_OBJID", "GRENSEPUNKT-0"}},
         {"1 text cut to fit its column"}},
        {"a missing height",
         {500000, 6600000, kHv2grNoHeight},
         {{"S_OBJID", "P1"}, {"S_FCODE", "KUM"}, {"S_REMARK", "R"}},
         {500000, 6600000, kHv2grNoHeight},
         {{"S_FCODE", "KUM"}, {"S_REMARK", "R"}},
         {}},
        {"an east of eight integer digits",
         {32512345.6789, 6600000, 1},
         {{"S_OBJID", "P1"}},
         {32512345.679, 6600000, 1},
         {},
         {"1 coordinate written with fewer decimals to fit its column"}},
        {"a long code and remark",
         {1, 2, 3},
         {{"S_OBJID", "P1"}, {"S_FCODE", "KODE12345"}, {"S_REMARK", "a remark that runs on"}},
         {1, 2, 3},
         {{"S_FCODE", "KODE1234"}, {"S_REMARK", "a remark tha"}},
         {"2 texts cut to fit their columns"}},
        {"numbers at the edges of their columns",
         {9999998.99999, -999999.99996, 99999.99996},
         {{"S_OBJID", "P1"}},
         {9999999, -1000000, 100000},
         {},
         {"2 coordinates written with fewer decimals to fit their columns"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context wr(true);
        Model m;
        m.point(1, c.p, c.fields);
        const auto rows = crlfLines(writePxy(wr, nullptr, m.points));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2].size(), 75u) << rows[2];
        // What was changed is said in the write's one message, each case in the log.
        ASSERT_EQ(g_errors.size(), c.said.empty() ? 0u : 1u) << saidSoFar();
        for (const std::string &part : c.said) EXPECT_TRUE(said(part)) << part << ": " << saidSoFar();

        Context rd(false);
        readPxy(rd, crlfJoin(rows));
        EXPECT_TRUE(g_errors.empty());
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u);
        expectPoint(*pPoPointGetP(points[0]), c.back.x, c.back.y, c.back.z);
        for (const auto &[name, value] : c.fieldsBack) EXPECT_EQ(pointField(rd, points[0], name.c_str()), value);
    }
}

// A coordinate too wide for its column even without decimals: the object is left out
// and said in the write's message; the rest is written.
TEST(Pxy, CoordinateTooWideForItsColumnIsLeftOut) {
    Context wr(true);
    Model m;
    m.point(3, {1e13, 6600000, 1});
    m.point(4, {1, 2, 3});
    const std::string path = wr.path("out.pxy");
    ASSERT_EQ(boPxyOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boPxyWrite(wr, nullptr, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boPxyClose(wr), 1);
    EXPECT_EQ(crlfLines(readFile(path)).size(), 3u);
    ASSERT_EQ(g_errors.size(), 1u);
    expectSaid({"1 point not written: a coordinate is wider than its column (first at point id 3)"});
}

// What the rows have no place for is said once in the write's message: a point's
// rotation and fields beyond its name, code and remark; a line's code and fields, its
// arcs and clothoids (its vertices are written), its parts and its closing.
TEST(Pxy, WhatTheRowsHaveNoPlaceForIsSaid) {
    Context wr(true);
    Model m;
    PoPoint *p = m.point(1, {1, 2, 3}, {{"S_OBJID", "P1"}, {"Owner", "Kari"}});
    vPoPointSetRotation(p, 1.0);
    LiLine *l = m.line(2, {{0, 0, 1}}, {{"S_FCODE", "100"}}, true);
    const Point3d end{10, 0, 1};
    LiLineAddArc2PTo(l, nullptr, &end, 25, 0);
    const Point3d top{10, 10, 1};
    LiLineAddP(l, nullptr, &top);
    boLiElmSetClotoide(l, LiElmGetNext(l, LiElmGetFirst(l)), 1, 2, 3);
    writePxy(wr, m.lines, m.points);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 point rotation not written", "1 arc written as its chord (first at line id 2)",
                "1 clothoid written as a straight segment (first at line id 2)",
                "1 closed line written open (first at line id 2)",
                "PXY points hold no attributes but S_OBJID, S_FCODE, S_REMARK; not written: Owner",
                "PXY lines hold no attributes; not written: S_FCODE"});
}

TEST(Pxy, MalformedRows) {
    struct Case {
        std::string line;
        const char *column;  // null: taken
    };
    const std::string good = "1.01          6600000.0000 500000.0000     10.0000";
    const Case cases[] = {
        {good, nullptr},                             // ends after the height: taken
        {good.substr(0, 45), nullptr},               // height column cut short but numeric
        {good.substr(0, 38), "height"},              // no height column at all
        {"P1", "north"},                             // only a name
        {"P1            abc          500000.0000     10.0000", "north"},
        {"P1            6600000.0000 xyz              10.0000", "east"},
        {"P1            6600000.0000 500000.0000     -", "height"},
        {good + std::string(5000, '#'), nullptr},    // overlong: one row
        // a value that ran over its columns: the separator before the next is not blank
        {"GRENSEPUNKT-0042 6615798.9810 599667.9520    12.5000", "separator"},
        {"P1            66157981.9810 599667.9520     12.5000", "separator"},
        {"P1            6615798.9810 5996671.95200    12.5000", "separator"},
    };
    for (const Case &c : cases) {
        PxyPointRecord p;
        const char *column = sPxyParsePointRow(c.line, &p);
        if (c.column) {
            ASSERT_NE(column, nullptr) << c.line;
            EXPECT_STREQ(column, c.column) << c.line;
        } else {
            EXPECT_EQ(column, nullptr) << c.line;
        }
    }
}

TEST(Pxy, BadRowsAreReportedAndSkipped) {
    Context rd(false);
    readPxy(rd, header() + "1.01          6600000.0000 500000.0000     10.0000\r\n" + "P2\r\n" +
                    "\r\n" +  // blank: passed over
                    "P3            6600000.0000 500000.0000     x\r\n" +
                    "P4            6600001.0000 500001.0000     11.0000 " + std::string(4000, 'r') +
                    "\r\n");
    EXPECT_EQ(iPoPointsGetCount(rd->points), 2);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_TRUE(said("in.pxy: 2 rows with a missing or unreadable number, left out (first at line 4)"))
        << saidSoFar();
}

// Bad rows are summed in the read's one message, however many there are; the log has
// each.
TEST(Pxy, ManyBadRowsAreSummedUp) {
    std::string text = header();
    for (int i = 0; i < 20; ++i) text += "P" + std::to_string(i) + "\r\n";
    Context rd(false, true);
    readPxy(rd, text + "1.01          6600000.0000 500000.0000     10.0000\r\n");
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_TRUE(said("20 rows with a missing or unreadable number, left out (first at line 3)")) << saidSoFar();
    EXPECT_NE(rd.log().find("line 7: no number in the north column"), std::string::npos) << rd.log();
}

// A file of its header only holds no objects and says nothing.
TEST(Pxy, HeaderOnlyHoldsNoObjects) {
    Context rd(false);
    readPxyFile(rd, surveyFixture("pxy/header_only.pxy"));
    EXPECT_EQ(iPoPointsGetCount(rd->points) + iLiLinesGetCount(rd->lines), 0);
    EXPECT_TRUE(g_errors.empty()) << saidSoFar();
}

TEST(Pxy, NameRules) {
    for (const char *name : {"12.03", "5.", ".", "0.0"}) EXPECT_TRUE(boPxyNameIsNumeric(name)) << name;
    for (const char *name : {"A1.2", "1.2.3", "12", ""}) EXPECT_FALSE(boPxyNameIsNumeric(name)) << name;

    const std::pair<const char *, const char *> successors[] = {
        {"1.01", "1.02"}, {"1.09", "1.10"}, {"1.05", "11.06"}, {"7.01", "7.02"}};
    for (const auto &[a, b] : successors) EXPECT_TRUE(boPxyNameIsSuccessor(a, b)) << a << " " << b;
    const std::pair<const char *, const char *> others[] = {
        {"1.9", "1.10"}, {"1.99", "2.00"}, {"7.02", "9.01"}, {"11.05", "1.06"}, {"1.01", "1.03"},
        {"9", "0"}, {"", "1"}};
    for (const auto &[a, b] : others) EXPECT_FALSE(boPxyNameIsSuccessor(a, b)) << a << " " << b;
    // The unnamed long lines' names: every carry inside the decimals, none into the ".".
    const std::pair<const char *, const char *> inDecimals[] = {
        {"1.099", "1.100"}, {"1.0999", "1.1000"}, {"12.009", "12.010"}, {"1.01", "1.02"}};
    for (const auto &[a, b] : inDecimals) EXPECT_TRUE(boPxyNameFollowsInDecimals(a, b)) << a << " " << b;
    const std::pair<const char *, const char *> notInDecimals[] = {
        {"1.99", "2.00"}, {"1.9", "1.10"}, {"1.099", "2.100"}, {"1.999", "1.000"},
        {"1.", "1."},     {"12", "13"},    {"1.099", "11.100"}};
    for (const auto &[a, b] : notInDecimals) EXPECT_FALSE(boPxyNameFollowsInDecimals(a, b)) << a << " " << b;

    const std::pair<const char *, const char *> increments[] = {
        {"1.01", "1.02"}, {"1.09", "1.10"}, {"P9", "Q0"}, {"1.99", "1/00"},
        {"9", "10"},      {"99", "100"},    {"", "1"},    {"A\xFF", "B0"}};
    for (const auto &[from, to] : increments) {
        std::string name = from;
        vPxyNameIncrement(name);
        EXPECT_EQ(name, to) << from;
    }
}

TEST(Pxy, RoundTripOfLinesAndPoints) {
    Context wr(true);
    Model m;
    m.point(5, {500000, 6600000, 10}, {{"S_OBJID", "ABCDEFGHIJKLM"}, {"S_FCODE", "KUM"}, {"S_REMARK", "ok"}});
    m.point(6, {1234567.1234, 6600000.5, 12}, {{"S_OBJID", "1.00"}});  // joins the first line
    m.line(1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m.line(2, {{10, 20, 30}, {40, 50, 60}});
    LiLine *named = m.line(3, {{0, 0, 0}, {1, 1, 1}});
    vLiLineSetLabel(named, "P1");  // "P1", "P2": not numeric, so two points
    const std::string text = writePxy(wr, m.lines, m.points);
    const auto rows = crlfLines(text);
    ASSERT_EQ(rows.size(), 2u + 9u);
    for (const auto &row : rows) EXPECT_EQ(row.size(), 75u);
    EXPECT_EQ(rows[0].substr(0, 34), "XYZ-COORD-FILE  ,V1.00," + today() + ",");
    EXPECT_EQ(rows[4].substr(0, 4), "1.01");
    EXPECT_EQ(rows[7].substr(0, 4), "2.01");

    Context rd(false);
    readPxy(rd, text);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    const auto first = vertices(lines[0]);
    ASSERT_EQ(first.size(), 4u);
    expectPoint(first[0], 1234567.1234, 6600000.5, 12);
    expectPoint(first[3], 7, 8, 9);
    EXPECT_EQ(vertices(lines[1]).size(), 2u);
    EXPECT_EQ(lLiLineGetID(lines[0]), 1);
    EXPECT_EQ(lLiLineGetID(lines[1]), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "ABCDEFGHIJKLM");
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "KUM");
    EXPECT_EQ(pointField(rd, points[0], "S_REMARK"), "ok");
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "P1");
    EXPECT_EQ(lPoPointGetID(points[2]), 0);
}

// An unnamed line of up to 99 vertices keeps the names "n.01" to "n.99"; a longer one
// gets a decimal more for each tenfold, so that it reads back as one line whatever its
// length, and the next unnamed line still starts at "n+1.01".
TEST(Pxy, UnnamedLinesOfAnyLengthReadBackWhole) {
    struct Case {
        int vertices;
        const char *first;
        const char *last;
    };
    const Case cases[] = {
        {99, "1.01", "1.99"}, {100, "1.001", "1.100"}, {150, "1.001", "1.150"}, {1000, "1.0001", "1.1000"}};
    for (const Case &c : cases) {
        Context wr(true);
        Model m;
        LiLine *line = LiLinesCreate3dLine(m.lines, 1, "");
        for (int i = 0; i < c.vertices; ++i) {
            const Point3d p{static_cast<double>(i), 0, 0};
            LiLineAddP(line, nullptr, &p);
        }
        m.line(2, {{1, 2, 3}, {4, 5, 6}});
        const auto rows = crlfLines(writePxy(wr, m.lines, nullptr));
        ASSERT_EQ(rows.size(), 2u + c.vertices + 2u) << c.vertices;
        EXPECT_EQ(rows[2].substr(0, 14), padded13(c.first) + " ") << c.vertices;
        EXPECT_EQ(rows[1 + c.vertices].substr(0, 14), padded13(c.last) + " ") << c.vertices;
        EXPECT_EQ(rows[2 + c.vertices].substr(0, 5), "2.01 ") << c.vertices;

        Context rd(false);
        readPxy(rd, crlfJoin(rows));
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), 2u) << c.vertices;
        EXPECT_EQ(vertices(lines[0]).size(), static_cast<size_t>(c.vertices)) << c.vertices;
        EXPECT_EQ(vertices(lines[1]).size(), 2u) << c.vertices;
        EXPECT_EQ(iPoPointsGetCount(rd->points), 0) << c.vertices;
    }
}

// Files of thousands of rows, written and read through the entries: the rows come out
// in order, a run of names goes on from one batch of rows to the next, and a bad row
// keeps its line number.
TEST(Pxy, ThousandsOfRowsInOrder) {
    constexpr int kPoints = 5000, kVertices = 4500;
    Context wr(true);
    Model m;
    for (int i = 0; i < kPoints; ++i)
        m.point(i, {500000.0 + i, 6600000.0 + i, i % 100 * 1.0}, {{"S_OBJID", "P" + std::to_string(i)}});
    LiLine *l = m.line(1, {});
    for (int i = 0; i < kVertices; ++i) {
        const Point3d p{1000.0 + i, 2000.0, 3};
        LiLineAddP(l, nullptr, &p);
    }
    std::vector<std::string> rows = crlfLines(writePxy(wr, m.lines, m.points));
    ASSERT_EQ(rows.size(), 2u + kPoints + kVertices);
    for (int i = 0; i < kPoints; i += 7) {
        PxyPointRecord point;
        point.name = "P" + std::to_string(i);
        point.x = 500000.0 + i;
        point.y = 6600000.0 + i;
        point.z = i % 100;
        EXPECT_EQ(rows[2 + i], strPxyPointRow(point));
    }
    EXPECT_EQ(rows[2 + kPoints].substr(0, 7), "1.0001 ");
    EXPECT_EQ(rows.back().substr(0, 7), "1.4500 ");

    // Two rows spoilt: a point's, and a vertex's, which splits the line in two.
    rows[2500] = "P";
    rows[2 + kPoints + 2000] = "1.2001";
    Context rd(false);
    readPxy(rd, crlfJoin(rows));
    EXPECT_EQ(iPoPointsGetCount(rd->points), kPoints - 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(vertices(lines[0]).size(), 2000u);
    EXPECT_EQ(vertices(lines[1]).size(), static_cast<size_t>(kVertices - 2001));
    expectPoint(vertices(lines[1]).back(), 1000.0 + kVertices - 1, 2000, 3);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_TRUE(said("2 rows with a missing or unreadable number, left out (first at line 2501)")) << saidSoFar();
}

// A line too long to keep is left out and counted on the thread that reads the file,
// where the road asks for the count, whichever thread read the line.
TEST(Pxy, LineTooLongIsCountedForTheRoad) {
    const std::string row = "P1            6600000.0000 500000.0000     10.0000";
    Context rd(false);
    const unsigned before = uTextRdLinesLeftOut();
    readPxy(rd, header() + row + std::string(kTextRdLineMax + 8192, 'r') + "\r\n" + row + "\r\n");
    EXPECT_EQ(uTextRdLinesLeftOut() - before, 1u);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
}

TEST(Pxy, HeaderReadsBack) {
    Context wr(true);
    Model m;
    const std::string path = wr.path("h.pxy");
    writeFile(path, writePxy(wr, nullptr, m.points));
    TextReader *in = pTextRdOpen(path.c_str());
    const PxyFileRecord record = pPxyFileRead(in);
    vTextRdClose(in);
    EXPECT_EQ(record.fileType, "XYZ-COORD-FILE");
    EXPECT_EQ(record.version, "V1.00");
    EXPECT_EQ(record.date, today());
    EXPECT_EQ(record.headerLine2, std::string(39, ' '));
    EXPECT_TRUE(record.points.empty());

    const PxyFileRecord none = pPxyFileRead(nullptr);
    EXPECT_TRUE(none.fileType.empty() && none.points.empty());
}

TEST(Pxy, WritingNothingAndEntriesWithoutWork) {
    Context wr(true);
    Model m;
    EXPECT_EQ(writePxy(wr, nullptr, nullptr), "");
    EXPECT_EQ(crlfLines(writePxy(wr, nullptr, m.points)).size(), 2u);
    double extent[4] = {1, 2, 3, 4};
    EXPECT_EQ(boPxyGetExtent(wr, "x.pxy", extent), 0);
    EXPECT_EQ(extent[3], 4);
    EXPECT_EQ(boPxyExportSetup(wr, 27, nullptr, 0), 1);
    EXPECT_EQ(boPxyImportSetup(wr, 27, nullptr, 0), 1);
    EXPECT_EQ(boPxyScanAttributes(wr, "x.pxy", 0, nullptr), 1);
    EXPECT_EQ(boPxyOpen(wr, wr.path("no/such/dir/x.pxy").c_str(), "", 0), 0);
    EXPECT_EQ(wr->formatState, nullptr);
}

// A 13-character name, a 12-character east, a remark longer than its field and a row
// too short for its coordinates.
TEST(Pxy, FixtureWithWideColumns) {
    Context rd(false);
    readPxyFile(rd, std::string(HV_TEST_FIXTURES) + "/pxy/wide_columns.pxy");
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "BOUNDARYPOST1");
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "KUM");
    EXPECT_EQ(pointField(rd, points[0], "S_REMARK"), "long remark");
    expectPoint(*pPoPointGetP(points[0]), 1234567.1234, 6600000.5, 10);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
    ASSERT_EQ(g_errors.size(), 1u);
    // Its digits stand across the name and north columns.
    EXPECT_TRUE(said("1 row with a value run over its column, left out (first at line 6)")) << saidSoFar();
}

// One name is left out between the parts of a line: the run breaks there, so no
// segment joins one part's end to the next part's start, every name stays unique, and
// each part reads back as a line of its own. The left-out name counts when an unnamed
// line's decimals are chosen (50 + 49 vertices take 100 names).
TEST(Pxy, EachPartOfALineIsARunOfItsOwn) {
    const auto run = [](int n, double y) {
        std::vector<Point3d> part;
        for (int i = 0; i < n; ++i) part.push_back({static_cast<double>(i), y, 1});
        return part;
    };
    struct Case {
        const char *name;
        Parts parts;
        bool closed, endLast;
        std::vector<std::string> names;  // of every row, then of the unnamed line after it
    };
    const Case cases[] = {
        {"", {run(3, 0), run(2, 1)}, false, false, {"1.01", "1.02", "1.03", "1.05", "1.06", "2.01", "2.02"}},
        {"", {run(3, 0), run(2, 1)}, true, true, {"1.01", "1.02", "1.03", "1.05", "1.06", "2.01", "2.02"}},
        {"5.08", {run(2, 0), run(2, 1), run(2, 2)}, false, false,
         {"5.08", "5.09", "5.11", "5.12", "5.14", "5.15", "1.01", "1.02"}},
        {"", {run(50, 0), run(49, 1)}, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " parts " + std::to_string(c.parts.size()));
        Context wr(true);
        Model m;
        LiLine *line = m.lineParts(1, c.parts, {}, c.closed, c.endLast);
        vLiLineSetLabel(line, c.name);
        m.line(2, {{7, 8, 9}, {10, 11, 12}});
        const auto rows = crlfLines(writePxy(wr, m.lines, nullptr));
        for (size_t i = 0; i < c.names.size() && i + 2 < rows.size(); ++i) {
            EXPECT_EQ(rows[i + 2].substr(0, 14), padded13(c.names[i]) + " ") << i;
        }
        if (c.names.empty()) {  // the long case: "1.001" to "1.050", then "1.052" on
            EXPECT_EQ(rows[2].substr(0, 6), "1.001 ");
            EXPECT_EQ(rows[52].substr(0, 6), "1.052 ");
            EXPECT_EQ(rows[100].substr(0, 6), "1.100 ");
        }

        Context rd(false);
        readPxy(rd, crlfJoin(rows));
        Parts want = c.parts;
        want.push_back({{7, 8, 9}, {10, 11, 12}});
        expectParts(allVertices(rd->lines), want);
        EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
    }
}

TEST(Pxy, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteLeftOut("pxy", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boPxyOpen(wr, path.c_str(), "", 0), 1);
        const int result = boPxyWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boPxyClose(wr), 1);
        return result;
    });
}
