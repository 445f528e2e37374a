// The writer: object order, roles, numbers, the two record layouts, and round trips
// through our reader.
#include <cmath>

#include "usrfmt_test_util.h"

using namespace usrfmt_test;

namespace {

int textAttrs(ConverterContext *, void *, void *) {
    return 1;
}

// A writing context with the definition of ini current.
struct Writer {
    Context c{true};
    UserFormat *uf = nullptr;
    explicit Writer(const std::string &ini) {
        vCnvSetWriteTextAttrCallBack(c, textAttrs);
        uf = loadFormat(c, ini);
        EXPECT_NE(uf, nullptr);
    }
    std::vector<std::string> rows(Model &m) { return crlfLines(writeUser(c, m)); }
};

const std::string kCodes = "obj_code_line=L\r\nobj_code_poly=F\r\nobj_code_point=P\r\n";

}  // namespace

TEST(UsrFmtWriter, ObjectOrderAndRunningNumbers) {
    Writer w(section({"field0=type:11", "field1=type:10 defval:100", "field2=type:1 decimals:1", "field3=type:18",
                      "obj_code_line=L", "obj_code_poly=F", "obj_code_point=P"}));
    Model m;
    m.polygon(1, {{7, 0, 0}, {8, 0, 0}, {9, 1, 0}});
    m.line(2, {{5, 0, 0}, {6, 0, 0}});
    TeTextsCreateText(m.texts, 3, 4, 0, nullptr, "Label one");
    m.point(4, {3, 0, 0});
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"P 100 3.0 ", "?? 101 4.0 Label one", "L 102 5.0 ",
                                                   "L 102 6.0 ", "F 103 7.0 ", "F 103 8.0 ", "F 103 9.0 "}));
    // Without coordinate fields a line is one record.
    Writer none(section({"field0=type:10", "field1=type:9"}));
    Model two;
    two.line(1, {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
    EXPECT_EQ(none.rows(two), (std::vector<std::string>{"1 1"}));
}

TEST(UsrFmtWriter, RolesAndSequenceNumbers) {
    const std::string codes = section({"field0=type:5", "field1=type:9", "field2=type:1 decimals:0",
                                       "seqcode0=internal:2 external:S",
                                       "seqcode1=internal:3 external:M", "seqcode2=internal:4 external:E",
                                       "seqcode3=internal:5 external:C"});
    Writer w(codes);
    Model m;
    m.line(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, true);
    m.line(2, {{0, 0, 0}, {1, 0, 0}});
    m.polygonParts(3, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}});
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"S 1 0", "M 2 1", "C 3 1", "S 1 0", "E 2 1", "S 1 0", "M 2 4",
                                                   "E 3 4", "S 5 1", "M 6 2", "C 7 2"}));
    // A line of two parts is numbered as a polygon is, so that it reads back in parts.
    Writer seq(section({"field0=type:1 decimals:0", "field1=type:9"}));
    Model parts;
    parts.lineParts(1, {{{1, 0, 0}, {2, 0, 0}}, {{3, 0, 0}, {4, 0, 0}}});
    EXPECT_EQ(seq.rows(parts), (std::vector<std::string>{"1 1", "2 2", "3 4", "4 5"}));
    Context rd(false);
    ASSERT_NE(loadFormat(rd, section({"field0=type:1 decimals:0", "field1=type:9"})), nullptr);
    ASSERT_EQ(readUser(rd, writeUser(seq.c, parts)), 1);
    expectParts(allVertices(rd->lines), {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}});
    EXPECT_EQ(LiElmGetType(LiElmGetNext(LiLinesGetFirst(rd->lines), LiElmGetFirst(LiLinesGetFirst(rd->lines)))),
              kLiElmPartEnd);
    // Without end codes the last vertex carries the intermediate code; a delimited
    // record whose role has no code says so, a fixed one stays blank.
    Writer open(section({"field0=type:5", "field1=type:9", "field2=type:1 decimals:0",
                         "seqcode0=internal:2 external:S",
                         "seqcode1=internal:3 external:M"}));
    Model one;
    one.line(1, {{0, 0, 0}, {1, 0, 0}});
    one.point(2, {0, 0, 0});
    EXPECT_EQ(open.rows(one), (std::vector<std::string>{"<NO SEQ.CODES FOUND> 1 0", "S 1 0", "M 2 1"}));
    Writer fixed(section({"formated=1", "field0=type:5 pos:0 flen:2", "field1=type:9 pos:2 flen:2",
                          "seqcode0=internal:2 external:S"}));
    Model pt;
    pt.point(1, {0, 0, 0});
    EXPECT_EQ(fixed.rows(pt), (std::vector<std::string>{"  1 "}));
}

TEST(UsrFmtWriter, FirstLineOnlyAttributesAndExtents) {
    for (int firstOnly : {1, 0}) {
        Writer w(section({"separator=\";\"", "field0=type:4", "field1=type:7 name:Owner", "field2=type:12 decimals:0",
                          "field3=type:21 name:LID defval:none", "field4=type:2 decimals:0",
                          "attrfirstlineonly=" + std::to_string(firstOnly),
                          "extfirstlineonly=" + std::to_string(firstOnly)}));
        Model m;
        m.line(1, {{1, 0, 0}, {3, 0, 0}}, {{"S_FCODE", "12"}, {"Owner", "Ann"}});
        m.point(2, {5, 0, 0}, {{"S_FCODE", "7"}});
        const std::vector<std::string> want =
            firstOnly ? std::vector<std::string>{"7;;5;;0", "12;Ann;1;none;0", ";;;;0"}
                      : std::vector<std::string>{"7;;5;;0", "12;Ann;1;none;0", "12;Ann;1;none;0"};
        EXPECT_EQ(w.rows(m), want) << firstOnly;
    }
}

TEST(UsrFmtWriter, NumbersCommaAndAlignment) {
    Writer w(section({"formated=1", "usecomma=1", "field0=type:1 pos:0 flen:6 decimals:1",
                      "field1=type:12 pos:6 flen:6 decimals:1", "field2=type:17 pos:12 flen:6 decimals:1",
                      "field3=type:6 pos:18 flen:5 defval:1234567 right_align:\"1\"",
                      "field4=type:6 pos:23 flen:5 defval:1234567", "field5=type:2 pos:28 flen:4 decimals:1 "
                                                                   "operation_exp:\"/ 4\"",
                      "reclen=40"}));
    Model m;
    PoPoint *p = m.point(1, {12.5, 10, 0});
    vPoPointSetRotation(p, M_PI / 2);
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"12,5  12.5  90.0  34567123452,5         "}));
    Writer d(section({"usecomma=1", "field0=type:1 decimals:1", "field1=type:12 decimals:1",
                      "field2=type:17 decimals:1 radians:\"1\""}));
    Model n;
    vPoPointSetRotation(n.point(1, {12.5, 10, 0}), 0.25);
    EXPECT_EQ(d.rows(n), (std::vector<std::string>{"12,5 12.5 0.2"}));
}

TEST(UsrFmtWriter, RadiusRules) {
    const std::string base = "field0=type:1 decimals:0\r\nfield1=type:8 decimals:1\r\n";
    Model m;
    LiLine *l = m.line(1, {{0, 0, 0}});
    const Point3d b{10, 0, 0};
    const Point3d c{20, 0, 0};
    LiLineAddArc2PTo(l, nullptr, &b, 6, 0);
    LiLineAddP(l, nullptr, &c);
    Writer from(section({}) + base);
    EXPECT_EQ(from.rows(m), (std::vector<std::string>{"0 0.0", "10 6.0", "20 0.0"}));
    Writer to(section({"radtonext=1"}) + base);
    EXPECT_EQ(to.rows(m), (std::vector<std::string>{"0 6.0", "10 0.0", "20 0.0"}));
    Writer blank(section({"radtonext=1", "blankrad=1"}) + base);
    EXPECT_EQ(blank.rows(m), (std::vector<std::string>{"0 6.0", "10 ", "20 "}));
}

TEST(UsrFmtWriter, HeaderMultilineCodesAndLineEndsInValues) {
    Writer w(section({"separator=\";\"", "H0=first", "H1=", "H2=third", "headersize=3", "field0=type:10 multilinecode:1",
                      "field1=type:1 decimals:0", "field2=type:7 name:Note", "multiline_start=S", "multiline_end=E",
                      "field3=type:5"}));
    Model m;
    m.line(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{"Note", "two\r\nlines"}});
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"first", "", "third", "1S;0;two  lines;<NO SEQ.CODES FOUND>",
                                                   "1;1;;<NO SEQ.CODES FOUND>", "1E;2;;<NO SEQ.CODES FOUND>"}));
}

TEST(UsrFmtWriter, FailuresAreSaid) {
    Writer w(section({"field0=type:1"}));
    Model m;
    m.point(1, {1, 2, 3});
    if (FILE *full = fopen("/dev/full", "w")) {
        fclose(full);
        ASSERT_EQ(boUsrFmtOpen(w.c, "/dev/full", "", 0), 1);
        g_errors.clear();
        const int wrote = boUsrFmtWrite(w.c, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr);
        const int closed = boUsrFmtClose(w.c);
        EXPECT_EQ(wrote && closed, 0);
        EXPECT_EQ(g_errors.size(), 1u);
    }
    w.c->currentFormatId = 777;
    const std::string path = w.c.path("x.txt");
    ASSERT_EQ(boUsrFmtOpen(w.c, path.c_str(), "", 0), 1);
    EXPECT_EQ(boUsrFmtWrite(w.c, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr), 0);
    EXPECT_EQ(boUsrFmtClose(w.c), 1);
    EXPECT_EQ(readFile(path), "");
}

// Without a coordinate system Latitude and Longitude fields are written empty, said once.
TEST(UsrFmtWriter, LatLonWithoutASystemIsEmpty) {
    Writer w(section({"LatLon_EPSG=0", "separator=\";\"", "field0=type:19", "field1=type:1 decimals:0"}));
    Model m;
    m.point(1, {1, 2, 3});
    m.point(2, {4, 5, 6});
    g_errors.clear();
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{";1", ";4"}));
    EXPECT_EQ(g_errors.size(), 1u);
}

// What the writer writes, our reader reads back.
TEST(UsrFmtWriter, RoundTrips) {
    struct Case {
        const char *what;
        std::string ini;
        double tolerance;
    } cases[] = {
        {"delimited", section({"separator=\";\"", "field0=type:1 decimals:3", "field1=type:2 decimals:3",
                               "field2=type:3 decimals:3", "field3=type:9", "field4=type:8 decimals:3",
                               "field5=type:4", "field6=type:16", "Polysequence=1"}),
         0.0005},
        {"fixed with comma", section({"formated=1", "usecomma=1", "field0=type:9 pos:0 flen:5",
                                      "field1=type:1 pos:5 flen:14 decimals:3 right_align:\"1\"",
                                      "field2=type:2 pos:19 flen:14 decimals:3", "field3=type:3 pos:33 flen:10 decimals:3",
                                      "field4=type:8 pos:43 flen:10 decimals:3", "field5=type:4 pos:53 flen:6",
                                      "field6=type:16 pos:59 flen:10", "radtonext=1", "Polysequence=1"}),
         0.0005},
        {"latitude and longitude in DMS", section({"separator=\";\"", "field0=type:19", "field1=type:20",
                                                   "field2=type:3 decimals:3", "field3=type:9", "field4=type:8 decimals:3",
                                                   "field5=type:4", "field6=type:16", "LatLon_numDecimals=5",
                                                   "Polysequence=1"}),
         0.001},
        {"latitude and longitude in decimal degrees",
         section({"formated=1", "usecomma=1", "LatLon_useDecimalDegrees=1", "LatLon_numDecimals=10",
                  "LatLon_EPSG=5110", "field0=type:19 pos:0 flen:16", "field1=type:20 pos:16 flen:16",
                  "field2=type:3 pos:32 flen:10 decimals:3", "field3=type:9 pos:42 flen:4",
                  "field4=type:8 pos:46 flen:10 decimals:3", "field5=type:4 pos:56 flen:6",
                  "field6=type:16 pos:62 flen:10", "Polysequence=1"}),
         0.001},
    };
    for (const Case &c : cases) {
        Writer w(c.ini);
        Model m;
        m.point(1, {500100.25, 6600200.5, 12.25}, {{"S_FCODE", "3"}, {"S_OBJID", "P 1"}});
        YgPolygon *y = m.polygonParts(2, {{{500000, 6600000, 1}, {500040, 6600000, 2}, {500040, 6600040, 3}},
                                           {{500010, 6600010, 4}, {500020, 6600010, 5}, {500020, 6600020, 6}}},
                                      {{"S_FCODE", "77"}});
        boYgElmSet2pArc(y, YgElmGetFirst(y), 30, 0);
        const std::string text = writeUser(w.c, m);

        Context rd(false);
        ASSERT_NE(loadFormat(rd, c.ini), nullptr);
        ASSERT_EQ(readUser(rd, text), 1) << c.what;
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u) << c.what << "\n" << text;
        EXPECT_NEAR(dPoPointGetX(points[0]), 500100.25, c.tolerance) << c.what;
        EXPECT_NEAR(dPoPointGetY(points[0]), 6600200.5, c.tolerance) << c.what;
        EXPECT_NEAR(dPoPointGetZ(points[0]), 12.25, 0.0005) << c.what;
        EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "3") << c.what;
        EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P 1") << c.what;
        YgPolygon *back = YgPolygonsGetFirst(rd->polygons);
        ASSERT_NE(back, nullptr) << c.what << "\n" << text;
        EXPECT_EQ(polygonField(rd, back, "S_FCODE"), "77") << c.what;
        std::vector<int> types;
        std::vector<Point3d> got;
        for (YgElm *e = YgElmGetFirst(back); e; e = YgElmGetNext(back, e)) {
            types.push_back(YgElmGetType(e));
            Point3d p{};
            vYgElmGetP(back, e, &p);
            got.push_back(p);
        }
        EXPECT_EQ(types, (std::vector<int>{kLiElmArc2p, 0, kLiElmPartEnd, 0, 0, 0})) << c.what << "\n" << text;
        ASSERT_EQ(got.size(), 6u);
        EXPECT_NEAR(got[4].x, 500020, c.tolerance) << c.what;
        EXPECT_NEAR(got[4].y, 6600010, c.tolerance) << c.what;
        EXPECT_NEAR(got[5].z, 6, 0.0005) << c.what;
        double radius = 0;
        EXPECT_TRUE(boYgElmGetRadius(back, YgElmGetFirst(back), &radius, nullptr));
        EXPECT_NEAR(radius, 30, 0.0005) << c.what;
    }
}
