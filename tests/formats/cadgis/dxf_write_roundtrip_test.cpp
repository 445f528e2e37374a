// Written DXF files read back through our reader and through two independent tools
// (ezdxf and GDAL's DXF driver) with the same data. A test whose tool is missing is
// skipped.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/geom/geom.h"
#include "formats/cadgis/dxf/dxf_groups.h"
#include "formats/cadgis/dxf/dxf_read.h"
#include "dxf_write_util.h"

using namespace dxf_test;

namespace {

// Both ezdxf tests first import the module with this same interpreter, so a machine without the
// interpreter or without ezdxf skips them.
const char *kPython = "/usr/bin/python3";

// True only when the shell reports exit status 0, so a missing program and a failing one both
// count as not available.
bool runs(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// stdout of a command; stderr goes to errors when given.
std::string capture(const std::string &command, std::string *errors = nullptr) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // error file.
    const std::string errFile = std::filesystem::temp_directory_path() / ("dxfw_err_" + std::to_string(::getpid()));
    std::string out;
    if (FILE *p = ::popen((command + " 2>" + errFile).c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    // The error text has to be fetched before the file is removed, and after pclose, which waits
    // for the command to end.
    if (errors) *errors = testfiles::readFile(errFile);
    std::filesystem::remove(errFile);
    return out;
}

// A drawing of every kind: a 2D line with arcs both ways, a 3D line, a polygon with an
// island and a hatch, a rotated text, a multi-line text and two points.
void fill(Model &m) {
    LiLine *l = LiLinesCreate2dLine(m.lines, 1, "");
    const Point3d pts[] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 5, 0}};
    for (const Point3d &p : pts) LiLineAddP(l, nullptr, &p);
    vLiLineSetHeight(l, 4.5);
    LiElm *e = LiElmGetFirst(l);
    // The arc belongs to the element where its segment starts. Radius 5 over the chord of 10 from
    // (0,0) to (10,0) is exactly a half circle; a positive radius turns clockwise, a negative one
    // counter-clockwise.
    boLiElmSet2pArc(l, e, 5, 0);                       // half circle, clockwise
    boLiElmSet2pArc(l, LiElmGetNext(l, e), -8, 1);     // large, counter-clockwise
    vAttrSetHostField(pViLFieldsGet(m.lines), l, "S_FCODE", "ROAD");
    // This symbol is what the tests later look for as line type DOTTED.
    vAttrSetHostField(pViLFieldsGet(m.lines), l, "S_LINESYMB", "2");
    m.line(2, {{0, 0, 1}, {5, 5, 2}, {10, 0, 3}}, {{"Color", "5"}});
    YgPolygon *y = YgPolygonsCreate2dLine(m.polygons, 3, "");
    survey_test::addParts(y, {{{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}},
                              {{120, 120, 0}, {140, 120, 0}, {140, 140, 0}}},
                          false);
    vYgPolygonSetHeight(y, 7.5);
    // Second vertex of the outer ring: the side from (200,100) to (200,200) has chord 100, so
    // radius 50 makes it a half circle, counter-clockwise by its sign.
    boYgElmSet2pArc(y, LiElmGetNext(y, LiElmGetFirst(y)), -50, 0);
    vAttrSetHostField(pViYFieldsGet(m.polygons), y, "S_HATCHSYMB", "2");
    vAttrSetHostField(pViYFieldsGet(m.polygons), y, "S_COLOR", "255");
    addText(m, 4, {600000, 6600000, 0}, "rotated", {{"S_TEXTHEIGHT", "4"}}, 0.5);
    // The line break makes this an MTEXT, and the braces are formatting characters there, so the
    // label also exercises escaping. The alignment bits come out as attachment point 5, middle
    // centre.
    addText(m, 5, {600010, 6600010, 0}, "two\r\nlines {x}", {}, 0, 4 | 0x40);
    m.point(6, {50, 60, 70});
    m.point(7, {51, 61, 71}, {{"S_FCODE", "TREE"}});
}

}  // namespace

// Lines, arcs, polygons with islands, texts and points come back as they were written;
// flipxy on both sides gives the same objects.
TEST(DxfWriteRoundTrip, ThroughOurReader) {
    for (const char *flip : {"0", "1"}) {
        SCOPED_TRACE(std::string("flipxy ") + flip);
        Model m;
        fill(m);
        Writer w({{"flipxy", flip}});
        const std::string file = w.path("out.dxf");
        w.write(m);
        Reader r({{"flipxy", flip}});
        // The reader has a folder of its own, so it is given the path in the writer's folder
        // instead of going through read().
        ASSERT_EQ(r.readFile(file), 1);

        std::vector<LiLine *> lines = all(r->lines);
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<Elm> a = elms(lines[0]);
        const std::vector<Elm> want = elms(LiLinesGetFirst(m.lines));
        ASSERT_EQ(a.size(), want.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // The height set on the 2D line travels as the entity's elevation and returns as z of
            // every vertex, so 4.5 is expected here and not the z of the model's points.
            expectNear(a[i].p, {want[i].p.x, want[i].p.y, 4.5}, 1e-6);
            EXPECT_EQ(a[i].type, want[i].type) << i;
            // DXF stores a bulge, not a radius, so the reader derives it again: chord 10 with
            // bulge -1 gives 10 * (1 + 1) / (4 * 1) = 5.
            EXPECT_NEAR(a[i].radius, want[i].radius, 1e-5) << i;
            EXPECT_EQ(a[i].large, want[i].large) << i;
        }
        EXPECT_EQ(lineField(r, lines[0], "LineType"), "DOTTED");
        const std::vector<Point3d> v3 = survey_test::vertices(lines[1]);
        ASSERT_EQ(v3.size(), 3u);
        expectNear(v3[2], {10, 0, 3}, 1e-6);

        // Each ring's LWPOLYLINE is a polygon; the HATCH gives one more with both rings.
        std::vector<YgPolygon *> polygons;
        for (YgPolygon *y = YgPolygonsGetFirst(r->polygons); y; y = YgPolygonsGetNext(r->polygons, y))
            polygons.push_back(y);
        ASSERT_EQ(polygons.size(), 3u);
        EXPECT_EQ(elms(polygons[0]).size(), 4u);
        const std::vector<Elm> ring = elms(polygons[2]);
        // Four vertices of the outer ring and three of the island in one polygon. Index 3 closes
        // the first part and index 4 starts the island.
        ASSERT_EQ(ring.size(), 7u);
        expectNear(ring[1].p, {200, 100, 7.5}, 1e-6);
        EXPECT_NEAR(ring[1].radius, -50, 1e-5);
        EXPECT_EQ(ring[3].type, kLiElmPartEnd);
        expectNear(ring[4].p, {120, 120, 7.5}, 1e-6);
        EXPECT_NEAR(elms(polygons[0])[1].radius, -50, 1e-5);

        std::vector<TeText *> texts = all(r->texts);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_STREQ(sTeTextGetLabel(texts[0]), "rotated");
        EXPECT_NEAR(dTeTextGetRotation(texts[0]), 0.5, 1e-6);
        EXPECT_NEAR(dTeTextGetX(texts[0]), 600000, 1e-6);
        EXPECT_STREQ(sTeTextGetLabel(texts[1]), "two\r\nlines {x}");
        EXPECT_NEAR(dTeTextGetY(texts[1]), 6600010, 1e-6);
        std::vector<PoPoint *> points = all(r->points);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(dPoPointGetX(points[1]), 51, 1e-9);
        EXPECT_NEAR(dPoPointGetZ(points[1]), 71, 1e-9);
    }
}

// An arc's radius comes back to the last of its own digits (the bulge carries 15).
TEST(DxfWriteRoundTrip, RadiiKeepTheirDigits) {
    Model m;
    LiLine *l = LiLinesCreate2dLine(m.lines, 1, "");
    for (const Point3d &p : {Point3d{0, 0, 0}, Point3d{30, 30, 0}, Point3d{60, 0, 0}}) LiLineAddP(l, nullptr, &p);
    boLiElmSet2pArc(l, LiElmGetFirst(l), 30, 0);
    // Both chords are about 42.43 long, so each arc is close to a quarter circle with a bulge near
    // 0.414214. Rounding the bulge to those six decimals would move the radius by about 2e-5, far
    // beyond the tolerance of 3e-8; the extra 0.000001 here must therefore survive too.
    boLiElmSet2pArc(l, LiElmGetNext(l, LiElmGetFirst(l)), -30.000001, 0);
    Writer w;
    const std::string file = w.path("out.dxf");
    w.write(m);
    Reader r;
    ASSERT_EQ(r.readFile(file), 1);
    const std::vector<Elm> back = elms(LiLinesGetFirst(r->lines));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[0].radius, 30, 30e-9);
    EXPECT_NEAR(back[1].radius, -30.000001, 30e-9);
}

// A single line longer than a TEXT value holds is written as MTEXT in pieces and reads
// back whole; one of exactly that length stays a TEXT.
TEST(DxfWriteRoundTrip, LongTextsReadBackWhole) {
    const std::string longest(kDxfTextValueMax, 'a');
    std::string big;
    // Braces and backslashes recur throughout, so escapes are spread over the whole text. The
    // length is 10 * 9 + 70 * 10 = 790 characters, more than three pieces of 250 hold.
    for (int i = 0; i < 80; ++i) big += "word{" + std::to_string(i) + "}\\ ";
    ASSERT_GT(big.size(), 600u);
    Model m;
    addText(m, 1, {0, 0, 0}, longest.c_str());
    addText(m, 2, {5, 5, 0}, (longest + "b").c_str(), {}, 0.25);
    addText(m, 3, {9, 9, 0}, big.c_str());
    Writer w;
    const std::vector<Groups> list = entities(parseGroups(w.write(m)));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(value(list[0], 0), "TEXT");
    EXPECT_EQ(value(list[1], 0), "MTEXT");
    EXPECT_EQ(value(list[2], 0), "MTEXT");
    Reader r;
    ASSERT_EQ(r.readFile(w.path("out.dxf")), 1);
    const std::vector<TeText *> texts = all(r->texts);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::string(sTeTextGetLabel(texts[0])), longest);
    EXPECT_EQ(std::string(sTeTextGetLabel(texts[1])), longest + "b");
    EXPECT_NEAR(dTeTextGetRotation(texts[1]), 0.25, 1e-6);
    EXPECT_NEAR(dTeTextGetX(texts[1]), 5, 1e-6);
    EXPECT_EQ(std::string(sTeTextGetLabel(texts[2])), big);
}

// An MTEXT of any length is written whole in its pieces (ezdxf reads it all back); our
// reader keeps 131071 bytes of it and logs the cut, and a text of exactly that many
// escaped bytes comes back whole without a word.
TEST(DxfWriteRoundTrip, VeryLongTextsAreWrittenWholeAndACutOnReadingIsLogged) {
    // Plain letters need no escaping, so the label's length is also its length in the file: 131071
    // bytes, the most the reader keeps.
    const std::string fits(kDxfTextBufferSize - 1, 'a');
    // Every backslash is written escaped: 140004 bytes in the file.
    const std::string over = std::string(70000, '\\') + "tail";
    Model m;
    addText(m, 1, {0, 0, 0}, fits.c_str());
    addText(m, 2, {5, 5, 0}, over.c_str());
    Writer w;
    const std::vector<Groups> list = entities(parseGroups(w.write(m)));
    ASSERT_EQ(list.size(), 2u);
    std::string written;
    // Group 3 carries the full pieces and group 1 the remainder, so they are joined in that order.
    // Here 560 pieces of 250 take the 140000 backslashes, which leaves "tail" for group 1.
    for (const std::string &piece : values(list[1], 3)) {
        EXPECT_EQ(piece.size(), 250u);
        written += piece;
    }
    written += value(list[1], 1);
    EXPECT_EQ(written, std::string(140000, '\\') + "tail");

    Reader r;
    ASSERT_EQ(r.readFile(w.path("out.dxf")), 1);
    const std::vector<TeText *> texts = all(r->texts);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::string(sTeTextGetLabel(texts[0])), fits);
    const std::string cut = sTeTextGetLabel(texts[1]);
    // Each backslash takes two bytes in the file, so the 131071 bytes kept hold 65535 whole pairs;
    // the odd last byte is half a pair and yields no character.
    EXPECT_EQ(cut.size(), (kDxfTextBufferSize - 1) / 2);
    EXPECT_EQ(cut, over.substr(0, cut.size()));
    const std::string log = r.log();
    const std::string said = "an MTEXT's text is longer than 131071 bytes; the rest is not read.";
    // This must be asserted first: with no message in the log, find and rfind would both return
    // npos and the comparison below would hold.
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said));  // once, for the long text only

    // The skip stands after the checks of our own reader, so those still run on a machine without
    // ezdxf.
    if (!runs(std::string(kPython) + " -c 'import ezdxf'")) GTEST_SKIP() << "ezdxf is not installed";
    const std::string lengths =
        capture(std::string(kPython) + " -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
                                       "print([len(t.plain_text()) for t in d.modelspace().query(\"MTEXT\")])' " +
                w.path("out.dxf"));
    // Counted in characters after unescaping: 70000 backslashes plus the 4 letters of "tail" give
    // 70004, so nothing was cut in the file itself.
    EXPECT_EQ(lengths, "[131071, 70004]\n");
}

// Compares the written entities with the text rows a fixture script prints for them, which catches
// errors that our writer and reader would share and so hide from each other.
TEST(DxfWriteRoundTrip, ThroughEzdxf) {
    if (!runs(std::string(kPython) + " -c 'import ezdxf'")) GTEST_SKIP() << "ezdxf is not installed";
    Model m;
    fill(m);
    // With this setting the S_FCODE values ROAD and TREE become layer names, which the rows below
    // expect; objects without the field show layer 0.
    Writer w({{"attraslayername", "1"}});
    w->writeTextAndPoint = 1;
    w.write(m);
    const std::string view = capture(std::string(kPython) + " " + HV_TEST_FIXTURES + "/dxf/writer/ezdxf_view.py " +
                                     w.path("out.dxf"));
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < view.size()) {
        const size_t end = view.find('\n', at);
        // When the last line has no line end, end is npos and substr takes the rest. A final line
        // end adds no empty row.
        rows.push_back(view.substr(at, end - at));
        at = end == std::string::npos ? view.size() : end + 1;
    }
    // A script that fails may print nothing, and rows[0] must not be read then.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "problems 0 0 0 0") << view;
    // A bulge is the tangent of a quarter of the arc's angle, negative for clockwise: tan(180 / 4
    // degrees) = 1.
    const double b1 = -1;                              // half circle clockwise
    // The small arc spans 2 * asin(10 / 16), about 77.4 degrees, with bulge 0.351. The large arc
    // is the rest of the circle, and its quarter angle complements the small one's to 90 degrees,
    // so its bulge is the reciprocal, about 2.849.
    const double b2 = 1 / std::tan(std::asin(10.0 / 16.0) / 2);  // large counter-clockwise, chord 10, r 8
    char want[256];
    std::snprintf(want, sizeof want, "LWPOLYLINE|ROAD|256|DOTTED|elev=4.500000 closed=0 0.000000,0.000000,%.6f 10.000000,0.000000,%.6f 20.000000,0.000000,0.000000 30.000000,5.000000,0.000000",
                  b1, b2);
    EXPECT_TRUE(has(rows, want)) << view;
    EXPECT_TRUE(has(rows, "POLYLINE|0|5|CONTINUOUS|0.000000,0.000000,1.000000 5.000000,5.000000,2.000000 10.000000,0.000000,3.000000")) << view;
    EXPECT_TRUE(has(rows, "LWPOLYLINE|0|1|CONTINUOUS|elev=7.500000 closed=1 100.000000,100.000000,0.000000 200.000000,100.000000,")) << view;
    // The expected text breaks off at the arc edge and the next check resumes at its direction
    // flag, so the arc's own numbers are not compared.
    EXPECT_TRUE(has(rows, "HATCH|0|256|BYLAYER|LINE elev=7.500000 L100.000000,100.000000>200.000000,100.000000;A")) << view;
    EXPECT_TRUE(has(rows, "ccw1;L200.000000,200.000000>100.000000,200.000000;L100.000000,200.000000>100.000000,100.000000 / L120.000000,120.000000>140.000000,120.000000")) << view;
    // The rotation is set in radians and written in degrees: 0.5 * 180 / pi = 28.647890.
    EXPECT_TRUE(has(rows, "TEXT|0|256|BYLAYER|rotated at=600000.000000,6600000.000000,0.000000 rot=28.647890")) << view;
    // The row holds a backslash and an n for the line break, which keeps the entity on one row.
    EXPECT_TRUE(has(rows, "MTEXT|0|256|BYLAYER|two\\nlines {x} at=600010.000000,6600010.000000,0.000000 rot=0.000000 attach=5")) << view;
    EXPECT_TRUE(has(rows, "POINT|TREE|256|BYLAYER|51.000000,61.000000,71.000000")) << view;
}

// Runs without attraslayername, so the line is expected on layer LINES although its S_FCODE is
// ROAD.
TEST(DxfWriteRoundTrip, ThroughGdal) {
    if (!runs("ogrinfo --version")) GTEST_SKIP() << "GDAL is not installed";
    Model m;
    fill(m);
    Writer w;
    w.write(m);
    std::string errors;
    const std::string info = capture("ogrinfo -al -q " + w.path("out.dxf"), &errors);
    // A warning GDAL prints while reading the file also fails the test, even when the geometry
    // comes out right.
    EXPECT_EQ(errors, "");
    EXPECT_NE(info.find("Layer (String) = LINES"), std::string::npos) << info;
    EXPECT_NE(info.find("Linetype (String) = DOTTED"), std::string::npos) << info;
    // Only the first vertex is compared, because GDAL replaces the arc that starts there by a run
    // of short segments. The polygon below likewise stops where its arc begins.
    EXPECT_NE(info.find("LINESTRING Z (0.0 0.0 4.5,"), std::string::npos) << info;
    EXPECT_NE(info.find("LINESTRING Z (0 0 1,5 5 2,10 0 3)"), std::string::npos) << info;
    EXPECT_NE(info.find("POLYGON Z ((100 100 7.5,200 100 7.5,"), std::string::npos) << info;
    EXPECT_NE(info.find("Text (String) = rotated"), std::string::npos) << info;
    EXPECT_NE(info.find("a:28.6,"), std::string::npos) << info;
    EXPECT_NE(info.find("t:\"two\nlines {x}\",s:1g,p:5"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT Z (50 60 70)"), std::string::npos) << info;
}
