// DSFL: header and tuples, values, record state, lines, surfaces, texts, the read
// extent and the extent entry, each repaired fault as a small file, and a survey that
// reads to the same objects as its KOF twin.
#include "formats/survey/dsfl/dsfl.h"

#include <cmath>

#include "base/geom/geom.h"
#include "core/filter.h"
#include "formats/survey/kof/kof.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

void readDsfl(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.dsfl");
    writeFile(path, text);
    ASSERT_EQ(boDsflOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boDsflRead(rd), 1);
    EXPECT_EQ(boDsflClose(rd), 1);
}

std::vector<int> types(const LiLine *line) {
    std::vector<int> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) out.push_back(LiElmGetType(e));
    return out;
}

// The signed area and vertex count of each part of a polygon.
std::vector<std::pair<double, int>> rings(const YgPolygon *polygon) {
    std::vector<std::pair<double, int>> out;
    LiElm *start = LiElmGetFirst(polygon);
    int count = 0;
    for (LiElm *e = start; e; e = LiElmGetNext(polygon, e)) {
        ++count;
        if (LiElmGetType(e) == kLiElmPartEnd || !LiElmGetNext(polygon, e)) {
            out.emplace_back(dLiLinePartArea(polygon, start), count);
            start = LiElmGetNext(polygon, e);
            count = 0;
        }
    }
    return out;
}

// The attributes of every object of a file as the engine builds them, "name=value;"
// each, in order.
std::vector<std::string> engineAttrs(Context &ctx, const std::string &text) {
    const std::string path = ctx.path("a.dsfl");
    writeFile(path, text);
    std::vector<std::string> out;
    DsflReader *r = pDsflFileOpen(path.c_str());
    EXPECT_NE(r, nullptr);
    int32_t number = 0;
    while (iDsflFileScanObject(r, &number) != kDsflEnd) {
        std::string s;
        for (int i = 0; i < iDsflFileAttrCount(r); ++i)
            s += std::string(sDsflFileAttrName(r, i)) + "=" + sDsflFileAttrValue(r, i) + ";";
        out.push_back(s);
    }
    vDsflFileFree(r);
    return out;
}

}  // namespace

// Axis order, dimension and offset of the header, each turned into host coordinates by
// hand: x = offset x - easting, y = northing + offset y, z = height + offset z in 3D.
TEST(Dsfl, HeaderDecidesHowTuplesBecomeHostPoints) {
    struct Case {
        const char *header;
        const char *point;
        double x, y, z;
    };
    const Case cases[] = {
        {"", "%P 6600000 -500000", 500000, 6600000, kHv2grNoHeight},
        {"%H3 XYZ\n", "%P -500000 6600000 12.5", 500000, 6600000, 12.5},
        {"%H3 NEH\n%H6 100 -200 5\n", "%P 6600000 -500000 10", 500200, 6600100, 15},
        {"%H3 YXA\n", "%P 10 -20 30", 20, 10, kHv2grNoHeight},
        {"%H3 X\n", "%P 20 10", -20, 10, kHv2grNoHeight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        Context rd(false);
        readDsfl(rd, std::string(c.header) + c.point + "\n");
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u);
        expectPoint(*pPoPointGetP(points[0]), c.x, c.y, c.z);
    }
}

// The extent comes from the corners when they span something, else from a scan that
// also sees the object right after a line, and leaves out objects without vertices.
TEST(Dsfl, ExtentFromCornersOrScan) {
    struct Case {
        const char *text;
        double xmin, ymin, xmax, ymax;
    };
    const Case cases[] = {
        {"%H4 10 -20\n%H5 30 -40\n%P 1000 -1000\n", 20, 10, 40, 30},
        {"%H4 10 -20\n%P 1000 -1000\n", 0, 0, 20, 10},
        {"%L1KR 10 -20 30 -40\n%P 50 -60\n%L1KR\n%P 5 -25\n", 20, 5, 60, 50},
        {"%H4 10 -20\n%H5 30 -20\n%F1KR 1 -2 3 -2 3 -4\n", 2, 1, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Context ctx(false);
        const std::string path = ctx.path("e.dsf");
        writeFile(path, c.text);
        double e[4] = {};
        ASSERT_EQ(boDsflGetExtent(ctx, path.c_str(), e), 1);
        EXPECT_EQ(e[0], c.xmin);
        EXPECT_EQ(e[1], c.ymin);
        EXPECT_EQ(e[2], c.xmax);
        EXPECT_EQ(e[3], c.ymax);
    }
    // The scan looks at 5000 record lines at most.
    std::string many;
    for (int i = 0; i < kDsflExtentScanLines; ++i) many += "%P 1 -1\n";
    Context ctx(false);
    const std::string path = ctx.path("many.dsf");
    writeFile(path, many + "%P 100 -100\n");
    double e[4];
    ASSERT_EQ(boDsflGetExtent(ctx, path.c_str(), e), 1);
    EXPECT_EQ(e[2], 1);
    EXPECT_EQ(boDsflGetExtent(ctx, ctx.path("none.dsf").c_str(), e), 0);
    // A file without coordinates has no extent.
    writeFile(path, "%KX\n%D1 a\n%L1KR\n");
    EXPECT_EQ(boDsflGetExtent(ctx, path.c_str(), e), 0);
}

TEST(Dsfl, ValuesDecodeQuotesEndsAndNationalCharacters) {
    struct Case {
        const char *header;
        std::string value;
        std::string want;
    };
    const Case cases[] = {
        {"", "abc def", "abc"},
        {"", "\"abc def\"", "abc def"},
        {"", "\"a\"\"b\"", "a\"b"},
        {"", "ab%cd", "ab"},
        {"", "\"50% off\"", "50% off"},
        {"", "\"x  \"", "x"},
        {"", "\xE6\xD8", "\xE6\xD8"},
        // Only substitutes above "z" count: "[", "\" and "]" stay.
        {"%H0 {|}[\\]\n", "{|}[\\]", "\xE6\xF8\xE5[\\]"},
        {"", std::string(150, 'v'), std::string(99, 'v')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Context rd(false);
        readDsfl(rd, std::string(c.header) + "%D1 " + c.value + "\n%P 1 -1\n");
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(pointField(rd, points[0], "D1"), c.want);
    }
}

// Class, data entries and %R blocks hold from the line that sets them; a selection
// holds for the next object only; "%D" alone clears the entries, which keep the order
// in which they were first given.
TEST(Dsfl, RecordStateGivesTheAttributesInOrder) {
    std::string text =
        "%KVEJ %U12345678901\n"
        "%D1 one\n%D2 two\n"
        "%RN 7\n%ND1 \"r one\"\n%ND3 three\n"
        "%P 1 -1\n"
        "%N 7\n%D2\n%P 2 -2\n"
        "%KBYG\n%D\n%D3 new\n%N 99\n%P 3 -3\n"
        "%D1 again\n%P 4 -4\n";
    Context ctx(false);
    const std::vector<std::string> want = {
        "KLASSE=VEJ;UKLASSE=123456789;D1=one;D2=two;",
        "KLASSE=VEJ;UKLASSE=123456789;D1=one;D1=r one;D3=three;",
        "KLASSE=BYG;UKLASSE=;D3=new;",
        "KLASSE=BYG;UKLASSE=;D1=again;D3=new;",
    };
    EXPECT_EQ(engineAttrs(ctx, text), want);
    // Through the read the later of two equal names is the host field's value.
    Context rd(false);
    readDsfl(rd, text);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(pointField(rd, points[1], "D1"), "r one");

    // Entries beyond the 50th number are ignored.
    text.clear();
    for (int i = 1; i <= 51; ++i) text += "%D" + std::to_string(i) + " v\n";
    text += "%P 1 -1\n";
    const auto many = engineAttrs(ctx, text);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_NE(many[0].find("D50=v;"), std::string::npos);
    EXPECT_EQ(many[0].find("D51"), std::string::npos);
}

TEST(Dsfl, LinesWithPartsArcsAndSplines) {
    Context rd(false);
    readDsfl(rd,
             "%L1KR 0 0 0 -10\n%L2KR 10 -10 10 -20\n%L3KC 10 -20 15 -30 10 -35\n"  // parts, 3-point arc
             "%L1KC 0 0 R 5 0 -10\n"                                              // arc by radius
             "%L1KS H 100 H\n 100 0 0 0 -10 5 -20 0 -30\n"                         // spline begins the line
             "%L1KR 0 0 0 -10\n%L3KS 5 -20\n");                                   // one-point spline
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 4u);

    EXPECT_EQ(types(lines[0]), (std::vector<int>{0, 97, 0, 2, 3, 0}));
    expectParts({vertices(lines[0])},
                {{{0, 0, kHv2grNoHeight}, {10, 0, kHv2grNoHeight}, {10, 10, kHv2grNoHeight},
                  {20, 10, kHv2grNoHeight}, {30, 15, kHv2grNoHeight}, {35, 10, kHv2grNoHeight}}});

    EXPECT_EQ(types(lines[1]), (std::vector<int>{1, 0}));
    double radius = 0;
    ASSERT_EQ(boLiElmGet2pArc(lines[1], LiElmGetFirst(lines[1]), &radius, nullptr), 1);
    EXPECT_EQ(radius, 5);

    const auto spline = vertices(lines[2]);
    ASSERT_GT(spline.size(), 4u);
    expectPoint(spline.front(), 0, 0, kHv2grNoHeight);
    expectPoint(spline.back(), 30, 0, kHv2grNoHeight);

    expectParts({vertices(lines[3])},
                {{{0, 0, kHv2grNoHeight}, {10, 0, kHv2grNoHeight}, {20, 5, kHv2grNoHeight}}});
}

// Rings are oriented by their area sign (counter-clockwise, clockwise for digit 4),
// zero-area rings are dropped, each ring's last vertex ends it with type 97, and no ring
// repeats the vertices of the one before.
TEST(Dsfl, SurfacesRingByRing) {
    Context rd(false);
    readDsfl(rd,
             "%KBYG\n"
             "%F1KR 0 0 10 0 10 -10 0 -10\n"      // clockwise: reversed
             "%F4KR 2 -2 2 -8 8 -8 8 -2\n"        // counter-clockwise: reversed
             "%F2KR 20 -20 20 -30 30 -30\n"       // counter-clockwise: kept
             "%F2KR 40 -40 40 -50\n"              // no area: dropped
             "%P 1 -1\n");
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    YgPolygon *polygon = YgPolygonsGetFirst(rd->polygons);
    EXPECT_EQ(polygonField(rd, polygon, "KLASSE"), "BYG");
    const auto r = rings(polygon);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_DOUBLE_EQ(r[0].first, 100);
    EXPECT_EQ(r[0].second, 4);
    EXPECT_DOUBLE_EQ(r[1].first, -36);
    EXPECT_EQ(r[1].second, 4);
    EXPECT_DOUBLE_EQ(r[2].first, 50);
    EXPECT_EQ(r[2].second, 3);
    EXPECT_EQ(LiElmGetType(LiElmGetLast(polygon)), 0);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
}

// Continuation digits act alike for every element kind: 2 and 4 begin a ring (an arc
// too), 3 continues it (a spline too), and a spline ends at every continuation.
TEST(Dsfl, SurfaceContinuationsActByDigitForEveryKind) {
    Context rd(false);
    readDsfl(rd,
             "%F1KR 0 0 0 -10 10 -10 10 0\n%F2KC 20 -20 15 -25 20 -30\n%F3KR 25 -25\n"
             "%F1KR 0 0 0 -10 10 -10\n%F3KS 10 -5 5 0 0 0\n"
             "%F1KS 0 0 0 -10 10 -10\n%F3KR 10 0\n");
    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_EQ(rings(polygons[0]).size(), 2u);
    EXPECT_EQ(types(polygons[0])[4], kLiElmArc3pStart);

    const auto spliced = rings(polygons[1]);
    ASSERT_EQ(spliced.size(), 1u);
    EXPECT_GT(spliced[0].second, 5);

    const auto last = vertices(polygons[2]);
    ASSERT_GT(last.size(), 3u);
    expectPoint(last.front(), 0, 0, kHv2grNoHeight);
    expectPoint(last.back(), 0, 10, kHv2grNoHeight);
}

TEST(Dsfl, TextsTakeTheCurrentEntryAlignmentAndRotation) {
    const char digits[] = "123456789x";
    std::string text = "%T5 0 -0\n%D1 label\n%VV 100\n";  // no entry yet: skipped
    for (const char *d = digits; *d; ++d) text += std::string("%T") + *d + " 1 -2\n";
    text += "%D1\n%T5 9 -9\n";  // cleared: skipped
    Context rd(false);
    readDsfl(rd, text);
    const auto texts = all(rd->texts);
    ASSERT_EQ(texts.size(), 10u);
    const int want[] = {0x20, 0x24, 0x22, 0x40, 0x44, 0x42, 0, 0x04, 0x02, 0};
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(iTeTextGetAlign(texts[i]), want[i]) << digits[i];
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "label");
    expectPoint(*pTeTextGetP(texts[0]), 2, 1, kHv2grNoHeight);
    EXPECT_DOUBLE_EQ(dTeTextGetRotation(texts[0]), -1.5 * kGeoPi);
}

// Points on the edge of the read extent are taken; lines and surfaces outside it, and
// objects without vertices, are dropped (a dropped surface leaves no polygon behind).
TEST(Dsfl, ReadExtentDropsWhatLiesOutside) {
    Context rd(false);
    rd->readExtent = Rect2d{0, 0, 10, 10};
    rd->readExtentSet = 1;
    readDsfl(rd,
             "%P 10 -10\n%P 10.001 -5\n"
             "%L1KR 20 -20 30 -30\n%L1KR 5 -5 30 -30\n%L1KR\n"
             "%F1KR 20 -20 20 -30 30 -30\n%F1KR 0 0 0 -10 10 -10\n");
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    EXPECT_EQ(lYgPolygonGetID(YgPolygonsGetFirst(rd->polygons)), 2);  // running number
}

// The object filter drops objects before they are numbered; a dropped surface leaves no
// polygon behind.
TEST(Dsfl, FilterDropsObjectsAndTheirPolygons) {
    Context rd(false);
    Profile *profile = rd->currentProfile;
    profile->filter = pGrFilterNew();
    profile->useFilter = 1;
    for (int kind : {kKindPolygon, kKindPoint}) {
        GrFilterPart *part = pGrFilterPart(profile->filter, kind);
        boGr_FilterSetActive(part, 1);
        boGr_FilterSetExclude(part, 1);
        vGr_FilterSetFieldName(part, "KLASSE");
        boGr_FilterAddToList(part, "BYG", "");
    }
    readDsfl(rd, "%KBYG\n%F1KR 0 0 0 -10 10 -10\n%P 1 -1\n%KVEJ\n%F1KR 0 0 0 -10 10 -10\n%P 2 -2\n");
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    EXPECT_EQ(polygonField(rd, YgPolygonsGetFirst(rd->polygons), "KLASSE"), "VEJ");
    EXPECT_EQ(lYgPolygonGetID(YgPolygonsGetFirst(rd->polygons)), 0);
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    EXPECT_EQ(lPoPointGetID(PoPointsGetFirst(rd->points)), 1);
}

// Faults of the format's reading rules, each as the small file that shows it.
TEST(Dsfl, BadInputIsDroppedNotMisread) {
    struct Case {
        const char *what;
        const char *text;
        Parts lines;
        int points;
    };
    const double n = kHv2grNoHeight;
    const Case cases[] = {
        {"a point without a tuple is no line", "%KVEJ\n%L1KR 0 0 0 -10\n%P 5\n%P 1e999 -1\n%P 2 -2\n",
         {{{0, 0, n}, {10, 0, n}}}, 1},
        {"a short key has no element kind", "%L1KR 0 0 0 -10\n%L3\n 5 -20\n", {{{0, 0, n}, {10, 0, n}}}, 0},
        {"an incomplete tuple", "%L1KR 0 0 0 -10 5\n", {{{0, 0, n}, {10, 0, n}}}, 0},
        {"a number beyond a double", "%L1KR 0 0 1e999 -10 5 -20\n", {{{0, 0, n}, {20, 5, n}}}, 0},
        {"an arc cut short", "%L1KR 0 0 0 -10\n%L3KC 0 -10 R\n%P 1 -1\n", {{{0, 0, n}, {10, 0, n}}}, 1},
        // A token that is no number whole is no coordinate, never 0.
        {"a coordinate that is no number", "%L1KR 0 0 0 -10 1x -20 5 -30 6170000,5 -40\n",
         {{{0, 0, n}, {10, 0, n}, {30, 5, n}}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        readDsfl(rd, c.text);
        expectParts(allVertices(rd->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
    }
}

// What cannot be read is dropped and the rest of the object kept: a line goes on after
// a bad arc in a new part, a surface keeps the rings closed before the bad one, the
// lines of an object never become objects of their own; every loss is counted in the
// read's one message.
TEST(Dsfl, DamagedObjectsKeepWhatIsSoundAndSayWhatIsNot) {
    const double n = kHv2grNoHeight;
    struct Case {
        const char *what;
        const char *text;
        Parts lines;
        std::vector<std::vector<std::pair<double, int>>> polygons;  // rings of each
        int points;
        const char *message;  // after "DSFL: <path>: "; empty: none
    };
    const Case cases[] = {
        {"a bad arc in a later ring",
         "%F1KR 0 0 0 -10 10 -10\n%F2KC 20 -20 R\n%P 1 -1\n%F1KR 0 0 0 -10 10 -10\n%F2KC 20 -20 20 -25 nan -30\n"
         "%F3KR 30 -30 40 -30\n%F4KR 2 -2 3 -2 3 -4\n",
         {}, {{{50, 3}}, {{50, 3}, {-1, 3}}}, 1, "2 surface rings dropped"},
        {"the rest of a line after a bad arc", "%KVEJ\n%L1KR 10 -10 20 -20\n%L2KC 5 -5 R\n%L3KR 30 -30 40 -40\n",
         {{{10, 10, n}, {20, 20, n}, {30, 30, n}, {40, 40, n}}}, {}, 0, "1 arc dropped"},
        {"an element without coordinates", "%L1KR\n%L2KR 70 -70 80 -80\n", {{{70, 70, n}, {80, 80, n}}}, {}, 0, ""},
        {"data entries numbered 0 or less", "%D1 a\n%D-5 x\n%P 1 -1\n%D0 y\n%P 2 -2\n", {}, {}, 2,
         "2 records ignored"},
        {"one of each",
         "%H3 NE\n%KX\n%L1KR 10 -10 20 -20 30\n%L1KR 10 -10 1e999 -20 30 -30 nan -40\n%P 10\n%P\n%D1 txt\n%T5 5\n"
         "%L1KC 10 -10 R\n%L2KR 50 -50 60 -60\n%F1KR 0 0 0 -10 10 -10\n%F2KC 0 0 R\n%P 1 -1\n%F1KR 0 0 0 -1\n",
         {{{10, 10, n}, {20, 20, n}}, {{10, 10, n}, {30, 30, n}}, {{50, 50, n}, {60, 60, n}}},
         {{{50, 3}}, {}},
         1,
         "3 vertices dropped; 2 points dropped; 1 text dropped; 1 arc dropped; 2 surface rings dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        readDsfl(rd, c.text);
        expectParts(allVertices(rd->lines), c.lines);
        const auto polygons = all(rd->polygons);
        ASSERT_EQ(polygons.size(), c.polygons.size());
        for (size_t i = 0; i < polygons.size(); ++i) EXPECT_EQ(rings(polygons[i]), c.polygons[i]) << i;
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        if (!*c.message) {
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
            continue;
        }
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], "DSFL: " + rd.path("in.dsfl") + ": " + c.message + " (the log has the details)");
    }
    // The rest after the bad arc begins a new part; ignored data entries leave the
    // others as they are.
    Context rest(false);
    readDsfl(rest, cases[1].text);
    EXPECT_EQ(types(LiLinesGetFirst(rest->lines)), (std::vector<int>{0, 97, 0, 0}));
    Context dneg(false);
    readDsfl(dneg, cases[3].text);
    for (PoPoint *p : all(dneg->points)) EXPECT_EQ(pointField(dneg, p, "D1"), "a");
}

// The reviewers' surfaces whose island goes on over a blank line, and over a line of
// 2000 characters that holds no coordinates: the island keeps every vertex around it and
// stays the surface's ring, and the long line's token is said.
TEST(Dsfl, LinesInsideAContinuedRecord) {
    const struct {
        const char *file;
        const char *message;  // "" for none
    } cases[] = {{"dsfl/blank_in_ring.dsfl", ""}, {"dsfl/long_line_in_ring.dsfl", "1 vertex dropped"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Context rd(false);
        readDsfl(rd, readFile(surveyFixture(c.file)));
        const auto polygons = all(rd->polygons);
        ASSERT_EQ(polygons.size(), 1u);
        const auto r = rings(polygons[0]);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].second, 5);
        EXPECT_EQ(r[1].second, 4);  // three vertices before the line, one after
        if (*c.message) {
            expectSaid({c.message});
        } else {
            EXPECT_TRUE(g_errors.empty()) << saidSoFar();
        }
    }
}

// Random bytes named .dsfl: no objects, and the read says most lines are no DSFL records.
TEST(Dsfl, RandomBytesAreSaidToBeOfAnotherFormat) {
    const std::string bytes = randomBytes(200000, 5);
    Context rd(false);
    readDsfl(rd, bytes);
    EXPECT_EQ(iLiLinesGetCount(rd->lines) + iPoPointsGetCount(rd->points) + iYgPolygonsGetCount(rd->polygons), 0);
    EXPECT_TRUE(said("are no DSFL records: it may be a file of another format")) << saidSoFar();
}

// A 2D file's arcs stay without height; a 3D file's arcs keep theirs, ends and middles.
TEST(Dsfl, ArcHeights) {
    Context flat(false);
    readDsfl(flat, "%L1KC 0 0 R 5 0 -10\n");
    ASSERT_EQ(iLiLinesGetCount(flat->lines), 1);
    LiLine *line = LiLinesGetFirst(flat->lines);
    EXPECT_EQ(boLiLineIs3d(line), 0);
    double h = 0;
    EXPECT_EQ(boLiLineGetHeight(line, &h), 0);

    Context solid(false);
    readDsfl(solid, "%H3 NEZ\n%L1KC 0 0 1 5 -5 2 0 -10 3\n%L1KC 0 0 1 R 5 0 -10 4\n");
    const auto lines = all(solid->lines);
    ASSERT_EQ(lines.size(), 2u);
    expectParts({vertices(lines[0]), vertices(lines[1])}, {{{0, 0, 1}, {5, 5, 2}, {10, 0, 3}}, {{0, 0, 1}, {10, 0, 4}}});
    EXPECT_EQ(types(lines[0]), (std::vector<int>{2, 3, 0}));
}

TEST(Dsfl, LongLinesAreReadWhole) {
    std::string text = "%L1KR";
    for (int i = 0; i < 100; ++i) text += " 6600000.125 -" + std::to_string(500000 + i) + ".375";
    Context rd(false);
    readDsfl(rd, text + "\n");
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    const auto v = vertices(LiLinesGetFirst(rd->lines));
    ASSERT_EQ(v.size(), 100u);
    expectPoint(v.back(), 500099.375, 6600000.125, kHv2grNoHeight);
}

// The engine counts every object start, skipped texts without an entry not included.
TEST(Dsfl, EngineCountsObjectsAndSeeks) {
    Context ctx(false);
    const std::string path = ctx.path("c.dsfl");
    writeFile(path, "%T1 0 0\n%P 1 -1\n%D1 t\n%T1 2 -2\n%KX\n%L1KR 0 0 1 -1\n");
    DsflReader *r = pDsflFileOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    int32_t number = 0;
    EXPECT_EQ(iDsflFileScanObject(r, &number), kDsflPoint);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(iDsflFileScanObject(r, &number), kDsflText);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(iDsflFileAttrCount(r), 3);
    EXPECT_STREQ(sDsflFileAttrName(r, 2), "D1");
    EXPECT_STREQ(sDsflFileAttrValue(r, 9), "");
    EXPECT_EQ(boDsflFileSeekObject(r, 3), 1);
    EXPECT_EQ(r->counter, 3);
    EXPECT_STREQ(sDsflFileAttrValue(r, 0), "X");
    EXPECT_EQ(iDsflFileScanObject(r, &number), kDsflEnd);
    vDsflFileFree(r);
}

TEST(Dsfl, EntriesReadOnly) {
    Context wr(true);
    EXPECT_EQ(boDsflOpen(wr, wr.path("x.dsfl").c_str(), "", 0), 0);
    EXPECT_EQ(boDsflClose(wr), 0);
    Context rd(false);
    EXPECT_EQ(boDsflClose(rd), 0);
    EXPECT_EQ(boDsflOpen(rd, rd.path("missing.dsfl").c_str(), "", 0), 0);
    EXPECT_EQ(boDsflScanAttributes(rd, rd.path("missing.dsfl").c_str(), 0, nullptr), 0);
}

TEST(Dsfl, ScanRecordsEveryAttributeByKind) {
    Context ctx(false);
    const std::string path = ctx.path("s.dsfl");
    writeFile(path, "%KVEJ\n%L1KR 0 0 1 -1\n%KBYG\n%D2 x\n%P 1 -1\n%F1KR 0 0 0 -1 1 -1\n");
    ctx->valueCatalogue = pValCatNew();
    ASSERT_EQ(boDsflScanAttributes(ctx, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *e = pValCatFind(ctx->valueCatalogue, "KLASSE", kKindLine);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(sValCatFirstValue(e), "VEJ");
    e = pValCatFind(ctx->valueCatalogue, "D2", kKindPolygon);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(sValCatFirstValue(e), "x");
    EXPECT_NE(pValCatFind(ctx->valueCatalogue, "KLASSE", kKindPoint), nullptr);
}

// The survey fixture (CR LF) and its LF copy read to the objects worked out by hand, and
// to the same lines, polygons and named points as the same survey written as KOF.
TEST(Dsfl, SurveyReadsLikeItsKofTwin) {
    const std::string dir = std::string(HV_TEST_FIXTURES) + "/dsfl/";
    const std::string text = readFile(dir + "survey.dsfl");
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    std::string lf = text;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);

    Context kof(false);
    {
        const std::string path = dir + "survey.kof";
        ASSERT_EQ(boKofOpen(kof, path.c_str(), "", 0), 1);
        EXPECT_EQ(boKofRead(kof), 1);
        EXPECT_EQ(boKofClose(kof), 1);
    }
    for (const std::string &t : {text, lf}) {
        Context rd(false);
        readDsfl(rd, t);
        const double n = kHv2grNoHeight;
        const Parts lines = {{{500010, 6600010, n}, {500020, 6600010, n}, {500030, 6600020, n}}};
        expectParts(allVertices(rd->lines), lines);
        expectParts(allVertices(kof->lines), lines);
        EXPECT_EQ(lineField(rd, LiLinesGetFirst(rd->lines), "D1"), "Vej \xE6st");
        expectParts(allVertices(rd->polygons), allVertices(kof->polygons));
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
        EXPECT_EQ(vertices(YgPolygonsGetFirst(rd->polygons)).size(), 5u);

        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 2u);
        for (PoPoint *p : points) {
            const std::string name = pointField(rd, p, "D1");
            PoPoint *twin = nullptr;
            for (PoPoint *k : all(kof->points))
                if (pointField(kof, k, "S_OBJID") == name) twin = k;
            ASSERT_NE(twin, nullptr) << name;
            const Point3d &a = *pPoPointGetP(p);
            expectPoint(*pPoPointGetP(twin), a.x, a.y, a.z);
            EXPECT_EQ(pointField(rd, p, "KLASSE"), "SKEL");
            EXPECT_EQ(pointField(rd, p, "UKLASSE"), "A1");
        }
        expectPoint(*pPoPointGetP(points[1]), 500050.5, 6600025.25, n);
    }
}
