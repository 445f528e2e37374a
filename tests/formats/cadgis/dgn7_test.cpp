// DGN version 7 files: numbers, units and origin, the element types, complex elements,
// cells and text nodes, symbology and linkages, the attribute scan, files that claim
// more than they hold, and GDAL's view of the same files.
#include "formats/cadgis/dgn7/dgn7.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/geom/geom.h"
#include "dgn7_builder.h"
#include "formats/survey/survey_test_util.h"

using namespace survey_test;
using namespace dgnbuild;

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double degrees) {
    return degrees * kPi / 180;
}

// Opens, reads and closes the bytes as in.dgn; the read's result.
int readDgn(Context &rd, const std::string &bytes) {
    const std::string path = rd.path("in.dgn");
    writeFile(path, bytes);
    // Opening has to succeed even for bytes that are no design file. The refusal cases below get
    // their 0 from boDgn7Read, so a check moved from the read into the open would fail here first.
    EXPECT_EQ(boDgn7Open(rd, path.c_str(), "", 0), 1);
    const int result = boDgn7Read(rd);
    // Closing is expected to return 1 whether the read returned 1 or 0, and to leave formatState
    // null. A read that fails must therefore leave the state in place for the close to take down.
    EXPECT_EQ(boDgn7Close(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return result;
}

// Sets the type and body and leaves the other members at their defaults. The body starts after the
// 36-byte display header, so a body offset of 22 is byte 58 of the element. Level, symbology,
// linkages and the complex, deleted and hole bits are chained on by the callers.
Element el(int type, const std::string &body) {
    Element e;
    e.type = type;
    e.body = body;
    return e;
}

// A line body is two bare points, without the vertex count that vertexList puts before line
// strings and shapes. In 2D that makes 36 + 2 * 8 = 52 bytes, the length that the messages about
// damaged lines speak of.
Element line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return el(kDgn7Line, points({{x1, y1}, {x2, y2}}));
}

// Gives one entry per vertex, for the segment that leaves it. The last vertex has no segment after
// it and shows as straight, so a circle of two half circles reads as arc, arc, straight.
std::vector<int> types(const LiLine *l) {
    std::vector<int> out;
    for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e)) out.push_back(LiElmGetType(e));
    return out;
}

// Adds up the three containers, so an object that turns up as the wrong kind still changes the
// count.
int objects(ConverterContext *ctx) {
    return iLiLinesGetCount(ctx->lines) + iYgPolygonsGetCount(ctx->polygons) + iTeTextsGetCount(ctx->texts);
}

// A point within a millionth of (x, y, z): the file's turns are 32-bit fractions.
void expectNear(const Point3d &got, double x, double y, double z) {
    EXPECT_NEAR(got.x, x, 1e-6);
    EXPECT_NEAR(got.y, y, 1e-6);
    EXPECT_NEAR(got.z, z, 1e-6);
}

// Each point lies on the ellipse of centre (cx, cy), semi-axes a and b, turned by rot.
void expectOnEllipse(const std::vector<Point3d> &pts, double cx, double cy, double a, double b, double rot,
                     double tolerance = 1e-9) {
    // Takes the offset from the centre, turns it back by rot and puts it into the ellipse
    // equation. With centre (100, 50), axes 20 and 10 and no turn, the point (120, 50) gives u =
    // 20, v = 0 and 400/400 = 1. The tolerance applies to this quotient, not to a distance. An
    // empty list passes without a check, so a caller that depends on the number of points has to
    // assert it.
    for (const Point3d &p : pts) {
        const double dx = p.x - cx;
        const double dy = p.y - cy;
        const double u = dx * std::cos(rot) + dy * std::sin(rot);
        const double v = -dx * std::sin(rot) + dy * std::cos(rot);
        EXPECT_NEAR(u * u / (a * a) + v * v / (b * b), 1.0, tolerance) << p.x << " " << p.y;
    }
}

}  // namespace

// ---- Numbers --------------------------------------------------------------------------

TEST(Dgn7Numbers, VaxDoublesBecomeIeee) {
    // Takes the four 16-bit words in file order. The first one holds the sign, the 8 exponent bits
    // and the top 7 bits of the fraction; the other three carry the rest of the fraction, highest
    // first.
    const auto raw = [](uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
        return w16(w0) + w16(w1) + w16(w2) + w16(w3);
    };
    // In the stored form the exponent is biased by 128 and the fraction lies between 0.5 and 1.
    // 0x4080 has exponent bits 129 and an empty fraction, so it is 0.5 * 2^(129-128) = 1, and
    // 0xC080 is the same with the sign bit set. In 0x807F the exponent bits are 0 while sign and
    // fraction bits are set, so the exponent has to be looked at before a number is put together.
    // 1.5e38 and -3e-38 lie near the ends of what an 8-bit exponent can hold.
    const struct {
        const char *what;
        std::string vax;
        double want;
    } cases[] = {
        {"zero", vax(0), 0},
        {"one as stored", raw(0x4080, 0, 0, 0), 1},
        {"minus one as stored", raw(0xC080, 0, 0, 0), -1},
        {"0.1 as stored", raw(0x3ECC, 0xCCCC, 0xCCCC, 0xCCCD), 0.1},
        {"a bit shifted out is jammed into the lowest", raw(0x4080, 0, 0, 1), std::nextafter(1.0, 2.0)},
        {"exponent 0 is 0 whatever the fraction", raw(0x807F, 0xFFFF, 1, 2), 0},
        {"one", vax(1), 1},
        {"minus one", vax(-1), -1},
        {"0.1", vax(0.1), 0.1},
        {"very large", vax(1.5e38), 1.5e38},
        {"very small", vax(-3e-38), -3e-38},
        {"plain", vax(1234567.875), 1234567.875},
    };
    for (const auto &c : cases) {
        // A start value that no case expects, so a conversion that writes nothing fails, also in
        // the cases that want 0.
        double got = -42;
        vDgn7VaxToIeee(reinterpret_cast<const uint8_t *>(c.vax.data()), &got);
        EXPECT_DOUBLE_EQ(got, c.want) << c.what;
    }
}

TEST(Dgn7Numbers, LongsKeepTheHighWordFirstAndTheirSign) {
    // The two 16-bit words stand high word first, but the bytes inside a word stand low byte
    // first. 01 00 02 00 is thus the words 0x0001 and 0x0002, or 0x00010002, and FF FF FE FF is
    // 0xFFFF and 0xFFFE, or -2. The explicit length 4 is needed because the first literal contains
    // zero bytes, where a plain string constructor would stop.
    const struct {
        std::string bytes;
        int32_t want;
    } cases[] = {{std::string("\x01\x00\x02\x00", 4), 0x00010002},
                 {std::string("\xFF\xFF\xFE\xFF", 4), -2},
                 {i32(-123456789), -123456789},
                 {i32(2147483647), 2147483647}};
    for (const auto &c : cases) EXPECT_EQ(iDgn7Int32(reinterpret_cast<const uint8_t *>(c.bytes.data())), c.want);
}

// ---- Units, origin and dimension ------------------------------------------------------

TEST(Dgn7Read, UnitsOriginAndDimensionPlaceEveryPoint) {
    // A stored number is divided by subunits times positional units, and the origin comes off in
    // the same scale. With 10 and 1000 the divisor is 10000, so the stored x 10000 with origin
    // 1000000 becomes 1 - 100 = -99. A count of 0 gives scale 1 instead of a division by zero.
    // With 100000 and 100000 the divisor is 10^10, and 2000000000 becomes 0.2. In a 2D file z is
    // -99999, the host's mark for no height.
    const struct {
        const char *what;
        std::string header;
        bool is3d;
        Points stored;
        std::vector<Point3d> want;
    } cases[] = {
        {"10 subunits of 1000 units", designHeader(10, 1000), false, {{0, 0}, {10000, 20000}}, {{0, 0, -99999}, {1, 2, -99999}}},
        {"no units: scale 1", designHeader(0, 1000), false, {{5, 6}, {-7, 8}}, {{5, 6, -99999}, {-7, 8, -99999}}},
        {"the global origin is taken off", designHeader(10, 1000, false, 1000000, 2000000), false,
         {{10000, 20000}, {0, 0}}, {{-99, -198, -99999}, {-100, -200, -99999}}},
        {"3D", designHeader(10, 1000, true), true, {{0, 0, 0}, {10000, 20000, 30000}}, {{0, 0, 0}, {1, 2, 3}}},
        {"3D with an origin in z", designHeader(10, 1000, true, 0, 0, 300000), true,
         {{0, 0, 0}, {10000, 20000, 30000}}, {{0, 0, -30}, {1, 2, -27}}},
        // The product of the two counts does not fit 32 bits.
        {"large unit counts", designHeader(100000, 100000), false, {{2000000000, 0}, {0, 0}}, {{0.2, 0, -99999}, {0, 0, -99999}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        // The same points go in once as a line and once as a shape, whose bodies differ by the
        // vertex count in front. Both must come out with equal coordinates, so the two ways of
        // reading points cannot drift apart.
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Line, points(c.stored)), el(kDgn7Shape, vertexList(c.stored))}, c.header)),
                  1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
        const LiLine *l = LiLinesGetFirst(rd->lines);
        const LiLine *y = YgPolygonsGetFirst(rd->polygons);
        EXPECT_EQ(boLiLineIs3d(l), c.is3d);
        EXPECT_EQ(boYgPolygonIs3d(y), c.is3d);
        // IDs start at 1 for the first object read.
        EXPECT_EQ(lLiLineGetID(l), 1);
        expectParts({vertices(l), vertices(y)}, {c.want, c.want});
    }
}

// ---- Symbology and linkages -----------------------------------------------------------

TEST(Dgn7Read, SymbologyAndLinkagesBecomeAttributes) {
    // The first database linkage gives mscatalog and mslink without a number, and the following
    // ones add 1, 2 and so on. DMRS gives entitynum, and mslink only if its link is not 0;
    // 0x012345 reads as 74565. The frame value 0x12345678 = 305419896 is written low word first,
    // the opposite of the coordinates. A user linkage with an unknown id is passed over, while a
    // linkage of another kind ends the walk, so the second DMRS after it must leave no trace.
    const struct {
        const char *what;
        std::string linkages;
        Fields want;
        // Names that must have no column in the field table; a column with an empty value would
        // not do.
        std::vector<std::string> absent;
    } cases[] = {
        {"symbology only", "", {{"STYLE", "1"}, {"WEIGHT", "2"}, {"COLOR", "3"}, {"LAYER", "5"}}, {"mslink", "entitynum"}},
        {"two database linkages", databaseLinkage(0x5E62, 7, 70000) + databaseLinkage(0x1971, -2, 12),
         {{"mscatalog", "7"}, {"mslink", "70000"}, {"mscatalog1", "-2"}, {"mslink1", "12"}}, {"mscatalog2"}},
        {"every database id", databaseLinkage(0x3848, 1, 1) + databaseLinkage(0x4F58, 2, 2) +
                                  databaseLinkage(0x6091, 3, 3) + databaseLinkage(0x71FB, 4, 4),
         {{"mslink", "1"}, {"mslink1", "2"}, {"mslink2", "3"}, {"mscatalog3", "4"}}, {}},
        {"DMRS", dmrs(9, 0x012345), {{"entitynum", "9"}, {"mslink", "74565"}}, {}},
        {"DMRS without a link", dmrs(9, 0), {{"entitynum", "9"}}, {"mslink"}},
        {"frame, fill colour, association",
         userLinkage(0x20, w16(0x5678) + w16(0x1234)) + userLinkage(0x41, std::string(4, '\0') + "\x11") +
             userLinkage(0x7D2F, le32(99)) + userLinkage(0x1234, "whatever"),
         {{"mslink_frame", "305419896"}, {"FILLCOLOR", "17"}, {"ASSOC_ID", "99"}}, {"mslink"}},
        {"a linkage of another kind ends them", dmrs(4, 0) + w16(0x2222) + std::string(14, '\0') + dmrs(5, 6),
         {{"entitynum", "4"}}, {"mslink"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        // The components of sym are colour, weight and style in that order, as the first case
        // shows with 3, 2 and 1.
        ASSERT_EQ(readDgn(rd, file({line(0, 0, 1, 1).lvl(5).sym(3, 2, 1).link(c.linkages)})), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        const LiLine *l = LiLinesGetFirst(rd->lines);
        for (const auto &[name, value] : c.want) EXPECT_EQ(lineField(rd, l, name.c_str()), value) << name;
        for (const std::string &name : c.absent)
            EXPECT_LT(iViFieldsIndexByName(pViLFieldsGet(rd->lines), name.c_str()), 0) << name;
    }
}

// ---- Arcs and ellipses ------------------------------------------------------------------

TEST(Dgn7Read, CircularArcsAreTwoPointArcs) {
    // The first two cases reach the same arc in different ways, 45.5 + 0 and 40 + 5.5 degrees. The
    // third ends at 45.5 - 270 = -224.5, which is the same direction as 135.5. The three therefore
    // share their end points, and only the radius sign and the large flag tell the short arc from
    // the long one. The radius is negative for a counterclockwise sweep and positive for a
    // clockwise one.
    const struct {
        const char *what;
        double start, sweep, rotation;
        double radius;  // signed as the host keeps it
        // 1 if the arc covers more than a half circle, else 0.
        int large;
        double endAngle;
    } cases[] = {
        {"start 45.5 degrees keeps its half degree", 45.5, 90, 0, -10, 0, 135.5},
        {"the rotation adds to the start", 40, 90, 5.5, -10, 0, 135.5},
        {"clockwise over more than a half circle", 45.5, -270, 0, 10, 1, -224.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Arc, arcBody(c.start, c.sweep, 10, 10, c.rotation, 100, 50))})), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        const LiLine *l = LiLinesGetFirst(rd->lines);
        EXPECT_FALSE(boLiLineIs3d(l));
        const double a1 = rad(45.5);
        const double a2 = rad(c.endAngle);
        expectParts({vertices(l)}, {{{100 + 10 * std::cos(a1), 50 + 10 * std::sin(a1), -99999},
                                     {100 + 10 * std::cos(a2), 50 + 10 * std::sin(a2), -99999}}});
        // Neither 0 nor -1 is expected by a case, so a getter that returns true but leaves its
        // outputs alone is caught.
        double radius = 0;
        int large = -1;
        ASSERT_TRUE(boLiElmGet2pArc(l, LiElmGetFirst(l), &radius, &large));
        EXPECT_NEAR(radius, c.radius, 1e-12);
        EXPECT_EQ(large, c.large);
    }
}

TEST(Dgn7Read, EllipticalArcsAndEllipsesAreSampledByPolarAngle) {
    // An elliptical arc: 20 points from 0 to 90 degrees, each at its polar angle.
    {
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Arc, arcBody(0, 90, 20, 10, 0, 100, 50))})), 1);
        const auto pts = vertices(LiLinesGetFirst(rd->lines));
        ASSERT_EQ(pts.size(), 20u);
        expectOnEllipse(pts, 100, 50, 20, 10, 0);
        // The steps are equal in the angle seen from the centre, 90/19 degrees each, and not in
        // the ellipse's own parameter. The two differ between the axes: the parameter 45 degrees
        // on axes 20 and 10 gives the point (14.14, 7.07), which is seen at about 26.6 degrees.
        for (size_t i = 0; i < pts.size(); ++i)
            EXPECT_NEAR(std::atan2(pts[i].y - 50, pts[i].x - 100), rad(90.0 * i / 19), 1e-12) << i;
        expectPoint(pts.front(), 120, 50, -99999);
        EXPECT_NEAR(pts.back().x, 100, 1e-12);
        EXPECT_NEAR(pts.back().y, 60, 1e-12);
    }
    // An ellipse turned by 30 degrees: 25 points around, the first and last on the
    // primary axis.
    {
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Ellipse, ellipseBody(20, 10, 30, 100, 50))})), 1);
        const auto pts = vertices(LiLinesGetFirst(rd->lines));
        ASSERT_EQ(pts.size(), 25u);
        expectOnEllipse(pts, 100, 50, 20, 10, rad(30));
        // The first point is the end of the primary axis, turned with the ellipse: (100 + 20 cos
        // 30, 50 + 20 sin 30) = (117.32, 60).
        expectPoint(pts.front(), 100 + 20 * std::cos(rad(30)), 50 + 20 * std::sin(rad(30)), -99999);
        expectPoint(pts.back(), pts.front().x, pts.front().y, -99999);
    }
    // Axes within 0.001: a circle of two half circles from its left point.
    {
        Context rd(false);
        // 5 and 5.0005 differ by 0.0005, which is under the limit of 0.001. The ellipse then
        // counts as a circle with the primary axis as its radius, and the rotation of 30 degrees
        // no longer has any influence on where it starts.
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Ellipse, ellipseBody(5, 5.0005, 30, 100, 50))}, designHeader(1, 1))),
                  1);
        const LiLine *l = LiLinesGetFirst(rd->lines);
        expectParts({vertices(l)}, {{{95, 50, -99999}, {105, 50, -99999}, {95, 50, -99999}}});
        // Three vertices are needed for two arcs, because the closing vertex repeats the first
        // one. An arc from a point to itself would have no chord to fix its centre by.
        EXPECT_EQ(types(l), (std::vector<int>{kLiElmArc2p, kLiElmArc2p, kLiElmStraight}));
        double radius = 0;
        int large = -1;
        ASSERT_TRUE(boLiElmGet2pArc(l, LiElmGetFirst(l), &radius, &large));
        EXPECT_DOUBLE_EQ(radius, 5);
        // A sweep of exactly a half circle is not counted as large.
        EXPECT_EQ(large, 0);
    }
    // Axes and centre follow the units and the origin like every point.
    {
        Context rd(false);
        // The divisor is 10 * 10 = 100. The axes 200 and 100 become 2 and 1, and the centre
        // becomes ((1000 - 500) / 100, 500 / 100) = (5, 5). The origin is taken off the centre but
        // must not touch the axes, which are lengths.
        ASSERT_EQ(readDgn(rd, file({el(kDgn7Ellipse, ellipseBody(200, 100, 0, 1000, 500))},
                                   designHeader(10, 10, false, 500, 0))),
                  1);
        expectOnEllipse(vertices(LiLinesGetFirst(rd->lines)), 5, 5, 2, 1, 0);
    }
}

// ---- Element types and complex elements --------------------------------------------------

TEST(Dgn7Read, LineStringsCurvesAndComplexElements) {
    // The closing vertex is stored and is expected back, so a square has five vertices both in the
    // file and in the polygon.
    const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Element textNode = el(kDgn7TextNode, std::string(20, '\0'));
    const Element cell = el(kDgn7CellHeader, std::string(56, '\0'));
    // Bit by bit these cases fix how elements are grouped. A chain drops the start of a component
    // when it equals the end so far, which turns 2 + 3 stored points into 4 vertices, and keeps
    // both points when there is a gap. The component count includes deleted components and kinds
    // that a chain cannot use. Components beyond the count are consumed too, and do not come in as
    // lines of their own.
    const struct {
        const char *what;
        std::vector<Element> elements;
        // An empty inner list stands for a line that exists but has no vertices, as the curve of 4
        // points gives. An empty outer list means that there is no line.
        Parts lines;
        Parts polygons;
        std::vector<std::string> texts;
        // Set by the last case alone. Its second header states units of 1 by 1 and a 3D file, so
        // if the reader took it up, the line after it would end at 20000 instead of 2. The
        // substr(36) there removes the display header, which el() writes itself.
        bool units = false;  // 10 subunits of 1000 units; else scale 1
    } cases[] = {
        {"line string and B-spline poles", {el(kDgn7LineString, vertexList({{1, 2}, {3, 4}, {5, 6}})),
                                            el(kDgn7BsplinePole, vertexList({{7, 8}, {9, 10}}))},
         {{{1, 2, -99999}, {3, 4, -99999}, {5, 6, -99999}}, {{7, 8, -99999}, {9, 10, -99999}}}, {}, {}},
        {"a curve of 6 points keeps its middle two",
         {el(kDgn7Curve, vertexList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}))},
         {{{2, 2, -99999}, {3, 3, -99999}}}, {}, {}},
        {"a curve of 4 points keeps none", {el(kDgn7Curve, vertexList({{0, 0}, {1, 1}, {2, 2}, {3, 3}}))}, {{}}, {}, {}},
        {"a chain joins a line and a line string into four vertices",
         {el(kDgn7ComplexChain, complexBody(2)), line(0, 0, 1, 0).cx(),
          el(kDgn7LineString, vertexList({{1, 0}, {2, 0}, {2, 1}})).cx()},
         {{{0, 0, -99999}, {1, 0, -99999}, {2, 0, -99999}, {2, 1, -99999}}}, {}, {}},
        {"a gap between components keeps both ends; curves give their middle",
         {el(kDgn7ComplexChain, complexBody(2)), line(0, 0, 1, 0).cx(),
          el(kDgn7Curve, vertexList({{9, 9}, {9, 9}, {5, 0}, {6, 0}, {9, 9}, {9, 9}})).cx()},
         {{{0, 0, -99999}, {1, 0, -99999}, {5, 0, -99999}, {6, 0, -99999}}}, {}, {}},
        {"a complex shape is one polygon",
         {el(kDgn7ComplexShape, complexBody(2)), el(kDgn7LineString, vertexList({{0, 0}, {10, 0}, {10, 10}})).cx(),
          el(kDgn7LineString, vertexList({{10, 10}, {0, 10}, {0, 0}})).cx()},
         {}, {{{0, 0, -99999}, {10, 0, -99999}, {10, 10, -99999}, {0, 10, -99999}, {0, 0, -99999}}}, {}},
        {"deleted components and other types are passed over",
         {el(kDgn7ComplexChain, complexBody(4)), line(0, 0, 1, 0).cx(), line(5, 5, 6, 6).cx().del(),
          el(kDgn7Shape, vertexList(square)).cx(), line(1, 0, 2, 0).cx()},
         {{{0, 0, -99999}, {1, 0, -99999}, {2, 0, -99999}}}, {}, {}},
        {"components past the count are still not read alone",
         {el(kDgn7ComplexChain, complexBody(1)), line(0, 0, 1, 0).cx(), line(1, 0, 2, 0).cx()},
         {{{0, 0, -99999}, {1, 0, -99999}}}, {}, {}},
        {"the elements of a cell come in as elements of their own",
         {cell, line(0, 0, 1, 0).cx(), el(kDgn7Shape, vertexList(square)).cx(),
          el(kDgn7Text, textBody(3, 4, 0, "in cell")).cx()},
         {{{0, 0, -99999}, {1, 0, -99999}}},
         {{{0, 0, -99999}, {10, 0, -99999}, {10, 10, -99999}, {0, 10, -99999}, {0, 0, -99999}}}, {"in cell"}},
        {"a text node's texts are read, other components not",
         {textNode, el(kDgn7Text, textBody(0, 0, 0, "A")).cx(), el(kDgn7Text, textBody(0, 0, 0, "B")).cx(),
          line(0, 0, 1, 0).cx()},
         {}, {}, {"A", "B"}},
        {"deleted elements are passed over",
         {line(0, 0, 1, 0).del(), el(kDgn7Text, textBody(0, 0, 0, "gone")).del(), line(2, 2, 3, 3)},
         {{{2, 2, -99999}, {3, 3, -99999}}}, {}, {}},
        {"a second design-file header changes nothing",
         {line(0, 0, 10000, 0), el(kDgn7DesignHeader, designHeader(1, 1, true).substr(36)),
          line(0, 0, 20000, 0)},
         {{{0, 0, -99999}, {1, 0, -99999}}, {{0, 0, -99999}, {2, 0, -99999}}}, {}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file(c.elements, c.units ? designHeader(10, 1000) : designHeader(1, 1))), 1);
        expectParts(allVertices(rd->lines), c.lines);
        expectParts(allVertices(rd->polygons), c.polygons);
        std::vector<std::string> labels;
        // Labels are collected in file order, so the comparison also fixes the order of the texts.
        for (TeText *t : all(rd->texts)) labels.push_back(sTeTextGetLabel(t));
        EXPECT_EQ(labels, c.texts);
    }
}

TEST(Dgn7Read, ChainArcsJoinTheirNeighbours) {
    // The parts meet end to start. The circular arc about (10, 10) runs from -90 to 0 degrees,
    // from (10, 0) to (20, 10). The elliptical one about (30, 10), with axes 10 and 5, runs from
    // 180 down to 90 degrees, from (20, 10) to (30, 15).
    const std::vector<Element> chain = {el(kDgn7ComplexChain, complexBody(3)), line(0, 0, 10, 0).cx(),
                                        el(kDgn7Arc, arcBody(-90, 90, 10, 10, 0, 10, 10)).cx(),
                                        el(kDgn7Arc, arcBody(180, -90, 10, 5, 0, 30, 10)).cx()};
    {
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file(chain, designHeader(1, 1))), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        const LiLine *l = LiLinesGetFirst(rd->lines);
        const auto pts = vertices(l);
        // The line, the circular arc as one two-point arc, the elliptical arc's 20
        // samples joined at its start.
        ASSERT_EQ(pts.size(), 22u);
        expectPoint(pts[0], 0, 0, -99999);
        expectPoint(pts[1], 10, 0, -99999);
        expectPoint(pts[2], 20, 10, -99999);
        EXPECT_NEAR(pts[21].x, 30, 1e-9);
        EXPECT_NEAR(pts[21].y, 15, 1e-9);
        // Starts at index 3 because vertex 2 is shared with the circular arc and has already been
        // checked.
        expectOnEllipse({pts.begin() + 3, pts.end()}, 30, 10, 10, 5, 0);
        const auto t = types(l);
        EXPECT_EQ(t[0], kLiElmStraight);
        EXPECT_EQ(t[1], kLiElmArc2p);
        EXPECT_EQ(t[2], kLiElmStraight);
        double radius = 0;
        int large = -1;
        // The second element is the arc, the one that leaves vertex 1. Its radius is negative
        // because it runs counterclockwise, the same rule as for an arc that stands alone.
        ASSERT_TRUE(boLiElmGet2pArc(l, LiElmGetNext(l, LiElmGetFirst(l)), &radius, &large));
        EXPECT_DOUBLE_EQ(radius, -10);
        EXPECT_EQ(large, 0);
    }
    // In a 3D file arc components are passed over.
    {
        std::vector<Element> chain3d = chain;
        // The line has to be built again with three coordinates per point, because a 3D file
        // stores z with each vertex. The arcs keep their 2D bodies, which does no harm as they are
        // passed over, and the chain still comes out with its line.
        chain3d[1] = el(kDgn7Line, points({{0, 0, 1}, {10, 0, 2}})).cx();
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file(chain3d, designHeader(1, 1, true))), 1);
        expectParts(allVertices(rd->lines), {{{0, 0, 1}, {10, 0, 2}}});
        EXPECT_TRUE(boLiLineIs3d(LiLinesGetFirst(rd->lines)));
    }
}

TEST(Dgn7Read, TextsTakeOriginCharactersAndRotation) {
    Context rd(false);
    // The first origin is ((1005000 - 1000000) / 10000, 20000 / 10000) = (0.5, 2). The second
    // label is given with its length, 5, because a plain literal would end at the NUL and the file
    // would not contain the characters after it.
    ASSERT_EQ(readDgn(rd, file({el(kDgn7Text, textBody(1005000, 20000, 30, "Hei")).lvl(7),
                                el(kDgn7Text, textBody(0, 0, -90, std::string("Ab\0cd", 5)))},
                               designHeader(10, 1000, false, 1000000, 0))),
              1);
    const auto texts = all(rd->texts);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Hei");
    EXPECT_NEAR(dTeTextGetX(texts[0]), 0.5, 1e-12);
    EXPECT_NEAR(dTeTextGetY(texts[0]), 2, 1e-12);
    EXPECT_DOUBLE_EQ(dTeTextGetZ(texts[0]), -99999);
    EXPECT_NEAR(dTeTextGetRotation(texts[0]), kPi / 6, 1e-12);
    EXPECT_EQ(lTeTextGetID(texts[0]), 1);
    EXPECT_EQ(textField(rd, texts[0], "LAYER"), "7");
    // A NUL ends the label.
    EXPECT_STREQ(sTeTextGetLabel(texts[1]), "Ab");
    // A negative angle stays negative and is not brought into the range 0 to 360 degrees.
    EXPECT_NEAR(dTeTextGetRotation(texts[1]), -kPi / 2, 1e-12);
}

// 3D files: texts, arcs and ellipses as in 2D files, their turn read from the quaternion
// as writers store it (a text written at 45 degrees reads at 45); an arc in a level
// plane keeps its centre's z, one in a plane stood up is sampled in that plane.
TEST(Dgn7Read, ThreeDFilesTakeTextsArcsAndEllipses) {
    Context rd(false);
    // The same three kinds as in 2D, with a turn about z of 45, 90 and 0 degrees, an arc whose
    // plane is stood up and a plain 3D line. Texts go into their own container, so four lines are
    // expected, in the order arc, ellipse, upright arc, line.
    ASSERT_EQ(readDgn(rd, file({el(kDgn7Text, text3dBody(10, 20, 30, quaternion(45), "Tekst")),
                                el(kDgn7Arc, arc3dBody(0, 90, 2, 2, quaternion(90), 100, 0, 7)),
                                el(kDgn7Ellipse, ellipse3dBody(4, 2, quaternion(0), 0, 0, 3)),
                                el(kDgn7Arc, arc3dBody(0, 180, 2, 2, quaternion(0, true), 0, 0, 0)),
                                el(kDgn7Line, points({{0, 0, 0}, {1, 1, 1}}))},
                               designHeader(1, 1, true))),
              1);
    // The message after << is evaluated only when the check fails, and then g_errors has at least
    // one entry. That is why front() may stand here although the list is normally empty.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    const auto texts = all(rd->texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Tekst");
    expectPoint(*pTeTextGetP(texts[0]), 10, 20, 30);
    EXPECT_NEAR(dTeTextGetRotation(texts[0]), rad(45), 1e-6);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 4u);
    for (LiLine *l : lines) EXPECT_TRUE(boLiLineIs3d(l));
    // The arc turned by 90 degrees runs from (100, 2) to (98, 0) at z 7.
    const std::vector<Point3d> arc = vertices(lines[0]);
    ASSERT_EQ(arc.size(), 2u);
    // Unturned, the arc would start at (2, 0) from its centre and end at (0, 2). The turn by 90
    // degrees makes these (0, 2) and (-2, 0), and the centre (100, 0, 7) moves them to the points
    // expected here.
    expectNear(arc[0], 100, 2, 7);
    expectNear(arc[1], 98, 0, 7);
    const std::vector<Point3d> ellipse = vertices(lines[1]);
    ASSERT_EQ(ellipse.size(), 25u);
    expectOnEllipse(ellipse, 0, 0, 4, 2, 0);
    for (const Point3d &p : ellipse) EXPECT_DOUBLE_EQ(p.z, 3);
    // Stood up about x: the half circle runs from (2, 0, 0) over (0, 0, 2) to (-2, 0, 0).
    const std::vector<Point3d> upright = vertices(lines[2]);
    ASSERT_EQ(upright.size(), 20u);
    expectNear(upright.front(), 2, 0, 0);
    expectNear(upright.back(), -2, 0, 0);
    // The points must lie in the plane y = 0 and at distance 2 from the centre. The last check
    // settles the side: a turn in the opposite sense would send the half circle through (0, 0, -2)
    // and still satisfy the first two.
    for (const Point3d &p : upright) {
        EXPECT_NEAR(p.y, 0, 1e-6);
        EXPECT_NEAR(p.x * p.x + p.z * p.z, 4, 1e-6);
        EXPECT_GE(p.z, -1e-6);
    }
}

// 16-bit texts (behind the mark 0xFF 0xFD) come into the ANSI page; a letter it lacks
// becomes '?' and is said once.
TEST(Dgn7Read, SixteenBitTexts) {
    Context rd(false);
    // The values are UTF-16 units. 0xC6 and 0xD8 keep their codes in the ANSI page, the euro sign
    // 0x20AC has the code 0x80 there, and the Cyrillic 0x0416 has none.
    ASSERT_EQ(readDgn(rd, file({el(kDgn7Text, textBody(5, 5, 0, text16({0xC6, 0xD8, ' ', 0x20AC, 'a', 0x0416})))})), 1);
    const auto texts = all(rd->texts);
    ASSERT_EQ(texts.size(), 1u);
    // The literal is split after \x80 because a hexadecimal escape takes in as many hex digits as
    // follow, and the letter a is one of them.
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "\xC6\xD8 \x80" "a?");
    // The replacement is reported through the error list although the read returns 1, so a message
    // there does not by itself mean a failed read.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("1 letter that the ANSI code page cannot hold became '?'"), std::string::npos)
        << g_errors[0];
}

TEST(Dgn7Read, KindSwitchesAndTheObjectFilterChoose) {
    // The chain is put on level 5 by its header, while its component is given no level here. The
    // filter case below can therefore tell which of the two decides about the chain.
    const std::string bytes = file({line(0, 0, 1, 1).lvl(5), line(0, 0, 2, 2).lvl(6),
                                    el(kDgn7ComplexChain, complexBody(1)).lvl(5), line(0, 0, 3, 3).cx(),
                                    el(kDgn7Shape, vertexList({{0, 0}, {1, 0}, {1, 1}, {0, 0}})).lvl(5)});
    {
        Context rd(false);
        // The switch covers the lines that come from complex chains as well, and leaves polygons
        // alone.
        vCnvSetEnv(rd, "USE_LINES", "0");
        ASSERT_EQ(readDgn(rd, bytes), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    }
    {
        // Lines on level 5 are dropped; the polygon's part of the filter is inactive.
        Context rd(false);
        Profile *profile = rd->currentProfile;
        profile->filter = pGrFilterNew();
        profile->useFilter = 1;
        GrFilterPart *part = pGrFilterPart(profile->filter, kKindLine);
        boGr_FilterSetActive(part, 1);
        // Turns the list from values to keep into values to drop. Of the three line objects the
        // level 5 line and the level 5 chain go, and the level 6 line is what remains. The shape
        // is on level 5 too, but the part set up here belongs to lines.
        boGr_FilterSetExclude(part, 1);
        vGr_FilterSetFieldName(part, "LAYER");
        boGr_FilterAddToList(part, "5", "");
        ASSERT_EQ(readDgn(rd, bytes), 1);
        expectParts(allVertices(rd->lines), {{{0, 0, -99999}, {2, 2, -99999}}});
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 1);
    }
}

// ---- Files that are no design files, and elements that claim more than they hold ------

TEST(Dgn7Read, FilesWithoutADesignHeaderAreRefused) {
    std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Filled up to 1536 bytes, the size of a whole design header, so that the length cannot be the
    // cause of the refusal. The case cut to 512 bytes shows that the signature is looked at before
    // any length is checked.
    ole.resize(1536, '\0');
    std::string deletedHeader = designHeader(1, 1);
    // The top bit of byte 1 marks an element as deleted. The header is otherwise complete, so this
    // bit is the sole cause of the refusal.
    deletedHeader[1] = static_cast<char>(deletedHeader[1] | 0x80);
    const std::string notDgn = "does not begin with a design-file header; it is not a DGN version 7 file";
    // The short header states its length correctly: (1200 - 4) / 2 = 598 words follow the first 4
    // bytes, which makes 1200 bytes in the file. It is refused because the fields the reader needs
    // lie behind its end, not because the file was cut. That sets it apart from the case cut at
    // 1000 bytes, where the length promised is not there.
    const struct {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"OLE compound file (version 8)", ole, "This is a DGN V8 file, not yet supported!"},
        {"OLE file shorter than its first element claims", ole.substr(0, 512), "This is a DGN V8 file, not yet supported!"},
        {"first element a line", file({line(0, 0, 1, 1)}).substr(1536), notDgn},
        {"empty file", "", notDgn},
        {"end mark first", kEndOfDesign + std::string(40, '\0'), notDgn},
        {"header cut short", designHeader(1, 1).substr(0, 1000), notDgn},
        {"header too short for its origin", w16(0x0908) + w16((1200 - 4) / 2) + std::string(1196, '\0'), notDgn},
        {"deleted header", deletedHeader + line(0, 0, 1, 1).bytes(), notDgn},
        {"text file", "0 0 10 10\r\n20 20 30 30\r\n" + std::string(40, ' '), notDgn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        EXPECT_EQ(readDgn(rd, c.bytes), 0);
        EXPECT_EQ(objects(rd), 0);
        // One message and no more. The refusal must not be followed by further messages about
        // elements.
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.message), std::string::npos) << g_errors[0];
    }
}

// Each damaged element is left out with a log line and counted in the read's one
// message; a file cut inside an element keeps what was read before the cut and says so.
TEST(Dgn7Read, ElementsThatClaimMoreThanTheyHoldAreLeftOutAndSaid) {
    // Joins the bytes of the elements without a header or end mark, so that the caller can put
    // them behind a good line.
    const auto bytesOf = [](const std::vector<Element> &elements) {
        std::string out;
        for (const Element &e : elements) out += e.bytes();
        return out;
    };
    Element shortLine = line(0, 0, 1, 1);
    // A 2D line needs 16 bytes for its two points. 12 bytes hold one point and half of the next,
    // which gives 48 bytes in all where 52 are required.
    shortLine.body.resize(12);
    Element tooManyChars = el(kDgn7Text, textBody(0, 0, 0, "abc"));
    // Raises the character count from 3 to 10 while the body keeps its three characters.
    tooManyChars.body[22] = 10;
    Element noDisplay = el(kDgn7Line, "");
    noDisplay.display = false;
    // The attribute index (bytes 30-31) pointing 200 bytes past the display header.
    std::string badIndex = line(0, 0, 1, 1).link(dmrs(1, 0)).bytes();
    // The index counts 16-bit words from the end of the display header, so 100 means 200 bytes. It
    // is patched into the finished bytes because it is not part of the element's body.
    badIndex.replace(30, 2, w16(100));
    const struct {
        const char *what;
        std::string bad;  // raw bytes after a good line; the end mark follows unless cut
        // Includes the good line in front, so 1 means that the damaged element gave nothing. The
        // chain with one short component gives 2, since the chain is kept with what its other
        // component holds. The chain that ends early gives 3: the good line, the chain, and the
        // line that does not belong to it.
        int objects;
        // Text expected in the log. An empty one means that nothing is to be said, except for the
        // cut files, whose message is checked separately. A missing or too large component count
        // is thus no damage: the chain just ends where its components do.
        std::string log;
        bool cut = false;
    } cases[] = {
        {"vertex count beyond the element", bytesOf({el(kDgn7LineString, w16(5) + points({{0, 0}, {1, 1}, {2, 2}}))}), 1,
         "(type 4) claims 5 vertices but has room for 3; it is skipped"},
        {"more than 101 vertices", bytesOf({el(kDgn7Shape, vertexList(Points(102, {1, 1})))}), 1,
         "(type 6) claims 102 vertices, more than 101"},
        {"character count beyond the element", bytesOf({tooManyChars}), 1, "(type 17) claims 10 characters"},
        {"line without its second point", bytesOf({shortLine}), 1, "(type 3) is shorter than its fields (52 bytes)"},
        {"arc without its origin", bytesOf({el(kDgn7Arc, arcBody(0, 90, 1, 1, 0, 0, 0).substr(0, 40))}), 1,
         "(type 16) is shorter than its fields (80 bytes)"},
        {"element without a display header", bytesOf({noDisplay}), 1, "(type 3) is shorter than its display header"},
        {"words to follow 0", w16(0x0300) + w16(0) + bytesOf({line(0, 0, 2, 2)}), 2,
         "(type 3) is shorter than its display header"},
        {"attribute index past the element", badIndex, 1, "has an attribute index (100) past its end"},
        {"a linkage past the element's end", bytesOf({line(0, 0, 1, 1).link(databaseLinkage(0x5E62, 1, 2).substr(0, 10))}),
         1, "has a linkage at byte 52 that runs past its end"},
        {"zero semi-axis", bytesOf({el(kDgn7Ellipse, ellipseBody(0, 5, 0, 0, 0))}), 1,
         "(type 15) has a semi-axis of 0 or less"},
        {"negative semi-axis", bytesOf({el(kDgn7Arc, arcBody(0, 90, 5, -1, 0, 0, 0))}), 1, "has a semi-axis of 0 or less"},
        {"chain component too short", bytesOf({el(kDgn7ComplexChain, complexBody(2)), line(0, 0, 1, 0).cx(), shortLine.cx()}),
         2, "(type 3) is shorter than its fields"},
        {"component count beyond the file", bytesOf({el(kDgn7ComplexChain, complexBody(50)), line(0, 0, 1, 0).cx()}), 2, ""},
        {"a chain ends at an element without the complex bit",
         bytesOf({el(kDgn7ComplexChain, complexBody(3)), line(0, 0, 1, 0).cx(), line(5, 5, 6, 6)}), 3, ""},
        {"an element cut by the end of the file", line(0, 0, 1, 1).bytes().substr(0, 40), 1, "", true},
        {"a header cut by the end of the file", line(0, 0, 1, 1).bytes().substr(0, 20), 1, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false, true);
        // The good line comes first in order to show that damage further on does not cost what was
        // already read. A cut file gets no end mark, because bytes after the cut would make the
        // element look complete again.
        const std::string bytes = designHeader(1, 1) + line(0, 0, 5, 5).bytes() + c.bad + (c.cut ? "" : kEndOfDesign);
        EXPECT_EQ(readDgn(rd, bytes), 1);
        EXPECT_EQ(objects(rd), c.objects);
        EXPECT_NE(rd.log().find(c.log), std::string::npos) << rd.log();
        // The damaged bytes begin after the header and the good line, at 1536 + 52 = 1588, and
        // that is the position the message has to name.
        const size_t bad = 1536 + line(0, 0, 5, 5).bytes().size();
        if (c.cut) {
            EXPECT_EQ(g_errors, std::vector<std::string>{"DGN: " + rd.path("in.dgn") + ": the file ends inside the "
                                                         "element at byte " + std::to_string(bad) +
                                                         "; what was read before it is kept"});
        } else if (!c.log.empty()) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find("1 damaged element was left out (the element at byte "),
                      std::string::npos)
                << g_errors[0];
            // The message repeats the reason from the log without its ending "; it is skipped".
            // Where a case has no such ending, find gives npos and substr takes the whole text.
            EXPECT_NE(g_errors[0].find(c.log.substr(0, c.log.find("; it is skipped"))), std::string::npos)
                << g_errors[0];
        } else {
            EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        }
    }
}

// A file of only its design-file header reads as 0 objects and says nothing (an empty
// input); elements of kinds the reader does not take are counted in the read's one
// message.
TEST(Dgn7Read, EmptyFilesAndKindsNotTakenAreSaid) {
    // A null said means a silent read. Deleted elements count neither as damage nor as kinds not
    // taken, so a file of nothing else is as quiet as an empty one. The two unknown kinds, 22 and
    // 33, are summed into one message.
    const struct {
        const char *what;
        std::vector<Element> elements;
        const char *said;
    } cases[] = {
        {"only the header", {}, nullptr},
        {"only deleted elements", {line(0, 0, 1, 1).del()}, nullptr},
        {"a point string and a dimension", {el(22, vertexList({{0, 0}, {1, 1}})), el(33, ""), line(0, 0, 1, 1)},
         "2 elements of kinds the reader does not take"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file(c.elements)), 1);
        ASSERT_EQ(g_errors.size(), c.said ? 1u : 0u);
        if (!c.said) continue;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test of the prefix.
        EXPECT_EQ(g_errors[0].rfind("DGN: " + rd.path("in.dgn") + ": ", 0), 0u) << g_errors[0];
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
    }
}

// ---- The attribute scan -----------------------------------------------------------------

namespace {

// Gives an empty list if the catalogue has no entry for this name and kind. The values are sorted
// as strings, so a caller must write its expected levels in that order: 10 and 12 come before 4.
std::vector<std::string> scanned(ConverterContext *ctx, const char *name, int kind) {
    std::vector<std::string> out;
    ValueCatalogueEntry *entry = pValCatFind(ctx->valueCatalogue, name, kind);
    for (const char *v = entry ? sValCatFirstValue(entry) : nullptr; v; v = sValCatNextValue(entry)) out.emplace_back(v);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Dgn7Scan, CollectsTheValuesOfEveryKindWithoutKindChecks) {
    // The levels tell where a value came from. Lines give 1, the chain 4, the ellipse 10 and the
    // cell's member 12. The levels 9 of the chain's component, 11 of the deleted line, 20 of the
    // cell header and 13 of the line with the cut linkage must not turn up.
    const std::vector<Element> elements = {
        line(0, 0, 1, 1).lvl(1).link(dmrs(3, 0)),
        el(kDgn7Shape, vertexList({{0, 0}, {1, 0}, {1, 1}, {0, 0}})).lvl(2),
        el(kDgn7Text, textBody(0, 0, 0, "t")).lvl(3),
        el(kDgn7ComplexChain, complexBody(1)).lvl(4),
        line(0, 0, 1, 0).lvl(9).cx(),
        el(kDgn7Ellipse, ellipseBody(2, 1, 0, 0, 0)).lvl(10),
        line(0, 0, 1, 1).lvl(11).del(),
        el(kDgn7CellHeader, std::string(56, '\0')).lvl(20),
        line(0, 0, 1, 1).lvl(12).cx(),
        line(0, 0, 1, 1).lvl(13).link(databaseLinkage(0x5E62, 1, 2).substr(0, 8)),
    };
    Context sc(false, true);
    sc->valueCatalogue = pValCatNew();
    // The scan is expected to collect the values of lines all the same, because the kind switches
    // apply to the read and not to the scan.
    vCnvSetEnv(sc, "USE_LINES", "0");
    const std::string path = sc.path("scan.dgn");
    writeFile(path, file(elements));
    ASSERT_EQ(boDgn7ScanAttributes(sc, path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(scanned(sc, "LAYER", kKindLine), (std::vector<std::string>{"1", "10", "12", "4"}));
    EXPECT_EQ(scanned(sc, "entitynum", kKindLine), (std::vector<std::string>{"3"}));
    EXPECT_EQ(scanned(sc, "LAYER", kKindPolygon), (std::vector<std::string>{"2"}));
    EXPECT_EQ(scanned(sc, "LAYER", kKindText), (std::vector<std::string>{"3"}));
    // The element whose linkage runs past its end gives nothing, and says so.
    EXPECT_NE(sc.log().find("(type 3) has a linkage at byte 52 that runs past its end"), std::string::npos)
        << sc.log();

    // 3D files: texts and ellipses are scanned as in 2D files.
    Context sc3(false);
    sc3->valueCatalogue = pValCatNew();
    // The text body is nothing but zeros and the ellipse has the body of a 2D file. Their levels
    // must be found anyway, since the scan needs no geometry.
    writeFile(path, file({el(kDgn7Text, std::string(60, '\0')).lvl(3), el(kDgn7Ellipse, ellipseBody(2, 1, 0, 0, 0)).lvl(10)},
                         designHeader(1, 1, true)));
    ASSERT_EQ(boDgn7ScanAttributes(sc3, path.c_str(), 0, nullptr), 1);
    EXPECT_EQ(scanned(sc3, "LAYER", kKindText), (std::vector<std::string>{"3"}));
    EXPECT_EQ(scanned(sc3, "LAYER", kKindLine), (std::vector<std::string>{"10"}));

    // A file that cannot be opened, and one that is no design file.
    Context bad(false);
    EXPECT_EQ(boDgn7ScanAttributes(bad, sc.path("missing.dgn").c_str(), 0, nullptr), 0);
    writeFile(path, std::string("\xD0\xCF\x11\xE0", 4) + std::string(2000, '\0'));
    EXPECT_EQ(boDgn7ScanAttributes(bad, path.c_str(), 0, nullptr), 0);
    // Two scans have failed by now but only the second one left a message. A missing file makes
    // the scan return 0 without a word, unlike boDgn7Open, which reports it.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("it is not a DGN version 7 file"), std::string::npos);
}

// ---- Open and close ---------------------------------------------------------------------

TEST(Dgn7Open, WritingIsRefusedAndMissingFilesFail) {
    Context wr(true);
    const std::string path = wr.path("out.dgn");
    EXPECT_EQ(boDgn7Open(wr, path.c_str(), "", 0), 0);
    EXPECT_EQ(g_errors, (std::vector<std::string>{"Writing DGN not supported"}));
    EXPECT_EQ(wr->formatState, nullptr);
    // After a refused open there is no state to take down, and the close answers 0 instead of
    // touching a null pointer.
    EXPECT_EQ(boDgn7Close(wr), 0);

    // The exact comparison of g_errors further down counts on a new Context beginning with an
    // empty list; otherwise the message about writing would still be in it.
    Context rd(false);
    EXPECT_EQ(boDgn7Open(rd, rd.path("missing.dgn").c_str(), "", 0), 0);
    EXPECT_EQ(rd->formatState, nullptr);
    EXPECT_EQ(g_errors, (std::vector<std::string>{"DGN: " + rd.path("missing.dgn") + " cannot be opened"}));
    // A read without a successful open before it has to return 0 and must cope with a null
    // formatState.
    EXPECT_EQ(boDgn7Read(rd), 0);
}

// ---- The bundled sample, and what GDAL makes of DGN files -------------------------------

namespace {

std::string examplesDir() {
    return std::string(HV_TEST_FIXTURES) + "/../../examples";
}

// Master units m become positional units with 10 subunits of 1000 units and the global
// origin (100, 200).
int32_t ux(double m) {
    // This is the reader's conversion the other way round: 10 becomes (10 + 100) * 10000 =
    // 1100000, and the reader gets back 1100000 / 10000 - 100 = 10. Rounding matters because a
    // product that falls just under a whole number would otherwise lose a unit. The result must
    // fit 32 bits, which allows about 214748 master units, the origin included.
    return static_cast<int32_t>(std::lround((m + 100) * 10000));
}
int32_t uy(double m) {
    return static_cast<int32_t>(std::lround((m + 200) * 10000));
}

// The bundled sample: one element of every type the reader takes, with symbology and
// linkages.
std::string sampleFile() {
    const auto pts = [](std::initializer_list<std::pair<double, double>> m) {
        Points out;
        for (const auto &[x, y] : m) out.push_back({ux(x), uy(y)});
        return out;
    };
    // Points go through ux and uy, but axes are lengths and are written in stored units without
    // the origin: 50000 is a radius of 5, and 40000 and 20000 are semi-axes of 4 and 2. The units
    // and origin in the header at the end must agree with the constants in ux and uy. A change to
    // any element changes the bytes that the committed sample is compared with.
    return file(
        {
            el(kDgn7Line, points(pts({{0, 0}, {10, 5}}))).lvl(5).sym(3, 2, 1).link(dmrs(7, 70000)),
            el(kDgn7LineString, vertexList(pts({{0, 10}, {5, 12}, {10, 10}, {15, 12}})))
                .lvl(1)
                .sym(1, 1, 0)
                .link(databaseLinkage(0x5E62, 3, 1001)),
            el(kDgn7Shape, vertexList(pts({{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}})))
                .lvl(2)
                .sym(2, 0, 0)
                .link(databaseLinkage(0x1971, 4, 1002)),
            el(kDgn7ComplexChain, complexBody(2)).lvl(3),
            el(kDgn7Line, points(pts({{40, 0}, {45, 0}}))).lvl(3).cx(),
            el(kDgn7LineString, vertexList(pts({{45, 0}, {45, 5}, {50, 5}}))).lvl(3).cx(),
            el(kDgn7ComplexShape, complexBody(2)).lvl(4),
            el(kDgn7LineString, vertexList(pts({{60, 0}, {70, 0}, {70, 10}}))).lvl(4).cx(),
            el(kDgn7LineString, vertexList(pts({{70, 10}, {60, 10}, {60, 0}}))).lvl(4).cx(),
            el(kDgn7Arc, arcBody(45.5, 90, 50000, 50000, 0, ux(85), uy(5))).lvl(6),
            el(kDgn7Ellipse, ellipseBody(40000, 20000, 30, ux(100), uy(5))).lvl(7),
            el(kDgn7Text, textBody(ux(0), uy(20), 30, "Hei")).lvl(8),
            el(kDgn7Curve, vertexList(pts({{0, 30}, {2, 31}, {4, 30}, {6, 31}, {8, 30}, {10, 31}}))).lvl(9),
        },
        designHeader(10, 1000, false, 1000000, 2000000));
}

// Reads the file through the host's import road with the format chosen by id.
void importDgn(Context &rd, const std::string &path) {
    // The order is fixed: format first, then open, read and close. A failed ASSERT leaves this
    // function but not its caller, which goes on with whatever rd holds by then.
    ASSERT_EQ(boCnvChooseFormatByID(rd, 12), 1);
    ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "r", 0), 1);
    ASSERT_EQ(boCnvFileReadData(rd), 1);
    ASSERT_EQ(boCnvFileClose(rd), 1);
}

bool haveOgrinfo() {
    // The shell's own lookup is used, so the tool is found by the same search path that popen uses
    // later.
    return std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
}

// The points of a WKT text (every part, consecutive repeats dropped).
std::vector<Point3d> wktPoints(const std::string &wkt) {
    std::vector<Point3d> out;
    // Cuts off the geometry's name. Without a bracket, as in an empty geometry, find gives npos;
    // the min turns that into the length of the text, and the body is then empty instead of substr
    // throwing.
    std::string body = wkt.substr(std::min(wkt.find('('), wkt.size()));
    // With the brackets blanked, the rings run together into one list, since the commas between
    // them still separate points: "((0 0,1 0),(2 2,3 2))" gives four points.
    for (char &ch : body)
        if (ch == '(' || ch == ')') ch = ' ';
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find(',', start);
        if (end == std::string::npos) end = body.size();
        std::vector<double> v;
        const char *p = body.c_str() + start;
        const char *stop = body.c_str() + end;
        while (p < stop) {
            while (p < stop && *p == ' ') ++p;
            if (p >= stop) break;
            double d = 0;
            // from_chars reads a decimal point whatever the locale is, but does not skip blanks,
            // which is why the loop above does so first.
            const auto r = std::from_chars(p, stop, d);
            if (r.ec != std::errc()) break;
            v.push_back(d);
            p = r.ptr;
        }
        if (v.size() >= 2) {
            // A missing third number becomes -99999, the same mark the reader uses for 2D points,
            // so both sides can be compared without a special case. Repeats are dropped between
            // neighbours only, so the closing point of a ring stays.
            const Point3d pt{v[0], v[1], v.size() > 2 ? v[2] : -99999};
            if (out.empty() || out.back().x != pt.x || out.back().y != pt.y || out.back().z != pt.z) out.push_back(pt);
        }
        start = end + 1;
    }
    return out;
}

struct GdalFeature {
    std::map<std::string, std::string> fields;
    std::string style;  // the OGR style string
    std::vector<Point3d> points;
};

// ogrinfo's features of the file, in file order.
std::vector<GdalFeature> ogrinfo(const std::string &path) {
    std::string text;
    // Errors of the tool are thrown away. If it cannot run or prints nothing, the list stays empty
    // and the caller's comparison of counts fails.
    if (FILE *p = popen(("ogrinfo -al -q '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    std::vector<GdalFeature> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string lineText = text.substr(start, end - start);
        start = end + 1;
        // A feature begins with this line, and the indented lines below it belong to it. What
        // comes before the first feature, or has no indent, is skipped.
        if (lineText.rfind("OGRFeature(", 0) == 0) {
            out.emplace_back();
            continue;
        }
        if (out.empty() || lineText.rfind("  ", 0) != 0) continue;
        const std::string item = lineText.substr(2);
        const size_t eq = item.find(" = ");
        const size_t paren = item.find(" (");
        // A field reads like "Level (Integer) = 5", with the type in brackets before the equals
        // sign, and is stored as Level with the value 5. Testing the order of the two marks keeps
        // out lines whose brackets stand in the value. What has no equals sign and begins with a
        // capital is taken as the geometry, for example "LINESTRING (0 0,10 5)".
        if (eq != std::string::npos && paren != std::string::npos && paren < eq) {
            out.back().fields[item.substr(0, paren)] = item.substr(eq + 3);
        } else if (item.rfind("Style = ", 0) == 0) {
            out.back().style = item.substr(8);
        } else if (eq == std::string::npos && !item.empty() && std::isupper(static_cast<unsigned char>(item[0]))) {
            out.back().points = wktPoints(item);
        }
    }
    return out;
}

}  // namespace

// The committed sample is this builder's output: to write it again, run
//   HV_DGN7_SAMPLE=examples/sample.dgn cadgis_tests --gtest_filter=Dgn7Sample.*
TEST(Dgn7Sample, CommittedSampleIsTheBuildersOutput) {
    // The writing comes before the comparison, so a run that rewrites the committed file also
    // passes. The comparison is byte by byte: any change to sampleFile or to the builder's output
    // fails here until the sample is written again.
    if (const char *out = std::getenv("HV_DGN7_SAMPLE")) writeFile(out, sampleFile());
    EXPECT_EQ(readFile(examplesDir() + "/sample.dgn"), sampleFile());
}

// The ellipse of the sample (centre, semi-axes, rotation in degrees).
struct EllipseParams {
    // Files without an ellipse leave these at 0. A file that does have one must pass its values,
    // since axes of 0 cannot satisfy the ellipse equation.
    double cx, cy, a, b, rotation;
};

// GDAL reads every element of the file with the same level, symbology, DMRS values, text
// and geometry as we do. GDAL strokes arcs and ellipses itself: a circular arc is
// compared by its ends and radius, an ellipse by points on the same ellipse; curves by
// their attributes only.
void expectGdalReadsAsWeDo(const std::string &path, const EllipseParams &ellipse = {}) {
    const std::vector<GdalFeature> features = ogrinfo(path);
    Context rd(false);
    importDgn(rd, path);
    const auto lines = all(rd->lines);
    const auto polygons = all(rd->polygons);
    const auto texts = all(rd->texts);
    // Complex elements count once on both sides, without their components. This has to hold before
    // the walk below can pair features with objects.
    ASSERT_EQ(features.size(), lines.size() + polygons.size() + texts.size());
    // GDAL lists the features in file order with the kinds mixed, while the host keeps lines,
    // polygons and texts apart. One position per kind is enough to pair them, as long as each
    // container keeps the file order.
    size_t nextLine = 0, nextPolygon = 0, nextText = 0;
    for (const GdalFeature &f : features) {
        const int type = std::stoi(f.fields.at("Type"));
        SCOPED_TRACE("type " + std::to_string(type));
        ViFields *fields = nullptr;
        const void *object = nullptr;
        const LiLine *l = nullptr;
        std::vector<Point3d> ours;
        if (type == kDgn7Shape || type == kDgn7ComplexShape) {
            ASSERT_LT(nextPolygon, polygons.size());
            fields = pViYFieldsGet(rd->polygons);
            object = l = polygons[nextPolygon++];
        } else if (type == kDgn7Text) {
            ASSERT_LT(nextText, texts.size());
            const TeText *t = texts[nextText++];
            fields = pViTFieldsGet(rd->texts);
            object = t;
            EXPECT_EQ(f.fields.at("Text"), sTeTextGetLabel(t));
            ours = {{dTeTextGetX(t), dTeTextGetY(t), dTeTextGetZ(t)}};
            // GDAL gives the angle in the style string in degrees, ours is in radians; pi/6 is
            // looked for as "a:30".
            EXPECT_NE(f.style.find("a:" + std::to_string(std::lround(dTeTextGetRotation(t) * 180 / kPi))),
                      std::string::npos)
                << f.style;
        } else {
            ASSERT_LT(nextLine, lines.size());
            fields = pViLFieldsGet(rd->lines);
            object = l = lines[nextLine++];
        }
        if (l) ours = vertices(l);
        // Reads from the table and the object chosen above, so it must come after the branch for
        // the kind.
        const auto field = [&](const char *name) { return std::string(sViFieldsGetFieldByName(fields, object, name)); };
        EXPECT_EQ(f.fields.at("Level"), field("LAYER"));
        EXPECT_EQ(f.fields.at("ColorIndex"), field("COLOR"));
        EXPECT_EQ(f.fields.at("Weight"), field("WEIGHT"));
        EXPECT_EQ(f.fields.at("Style"), field("STYLE"));
        // GDAL gives a database user linkage's catalogue as its EntityNum.
        if (f.fields.count("EntityNum")) {
            // In the sample the first line has a DMRS linkage and gives entitynum 7, while the
            // line string has a database linkage and gives its catalogue, 3.
            EXPECT_EQ(f.fields.at("EntityNum"), field("entitynum").empty() ? field("mscatalog") : field("entitynum"));
        }
        if (f.fields.count("MSLink")) {
            EXPECT_EQ(f.fields.at("MSLink"), field("mslink"));
        }
        const std::vector<Point3d> &theirs = f.points;
        ASSERT_FALSE(theirs.empty());
        if (type == kDgn7Arc) {
            ASSERT_EQ(ours.size(), 2u);
            expectPoint(theirs.front(), ours[0].x, ours[0].y, -99999);
            expectPoint(theirs.back(), ours[1].x, ours[1].y, -99999);
            double radius = 0;
            int large = 0;
            ASSERT_TRUE(boLiElmGet2pArc(l, LiElmGetFirst(l), &radius, &large));
            Point2d centre{};
            // Our arc is two end points and a radius, and two circles of that radius pass through
            // the same two points. The sign of the radius and the large flag pick the centre. If
            // either were wrong, GDAL's points would lie off this circle even though the ends
            // agree.
            ASSERT_TRUE(boGeoCircleCentre2p({ours[0].x, ours[0].y}, {ours[1].x, ours[1].y}, radius, large, &centre));
            for (const Point3d &p : theirs) EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), std::fabs(radius), 1e-6);
        } else if (type == kDgn7Ellipse) {
            const double rot = rad(ellipse.rotation);
            expectOnEllipse(theirs, ellipse.cx, ellipse.cy, ellipse.a, ellipse.b, rot, 1e-6);
            expectOnEllipse(ours, ellipse.cx, ellipse.cy, ellipse.a, ellipse.b, rot);
        } else if (type != kDgn7Curve) {
            expectParts({ours}, {theirs});
        }
    }
}

TEST(Dgn7Gdal, GdalReadsOurSampleAndItsOwnFilesAsWeDo) {
    if (!haveOgrinfo()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    {
        SCOPED_TRACE("sample");
        expectGdalReadsAsWeDo(examplesDir() + "/sample.dgn", {100, 5, 4, 2, 30});
    }
    for (const char *name : {"gdal_2d", "gdal_3d"}) {
        SCOPED_TRACE(name);
        expectGdalReadsAsWeDo(std::string(HV_TEST_FIXTURES) + "/dgn7/" + name + ".dgn");
    }
}

// GDAL's writer (make_gdal.sh) turned the CSV files into DGN files: line strings,
// shapes, complex chains and shapes of more than 101 vertices and a text. Read back, every
// vertex is the CSV's, within the grid of 1/10000 master unit that GDAL cuts them to.
TEST(Dgn7Gdal, FilesGdalWroteGiveTheCoordinatesItWasGiven) {
    for (const char *name : {"gdal_2d", "gdal_3d"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(HV_TEST_FIXTURES) + "/dgn7/" + name;
        Parts lines, polygons;
        std::vector<Point3d> textAt;
        const std::string csv = readFile(base + ".csv");
        // Starts after the heading line of the CSV. The geometry is the first column and stands in
        // quotes, so it runs from character 1 up to the next quote.
        for (size_t start = csv.find('\n') + 1; start < csv.size();) {
            size_t end = csv.find('\n', start);
            if (end == std::string::npos) end = csv.size();
            const std::string row = csv.substr(start, end - start);
            start = end + 1;
            const std::string wkt = row.substr(1, row.find('"', 1) - 1);
            if (wkt.rfind("LINESTRING", 0) == 0) lines.push_back(wktPoints(wkt));
            if (wkt.rfind("POLYGON", 0) == 0) polygons.push_back(wktPoints(wkt));
            // A single text is expected, so a later POINT row would replace an earlier one; lines
            // and polygons are collected in the order of their rows.
            if (wkt.rfind("POINT", 0) == 0) textAt = wktPoints(wkt);
        }
        Context rd(false);
        importDgn(rd, base + ".dgn");
        const Parts gotLines = allVertices(rd->lines);
        const Parts gotPolygons = allVertices(rd->polygons);
        // Cutting to a grid, unlike rounding, can move a coordinate by almost a full step: 0.12349
        // becomes 0.1234. The tolerance is therefore one step of 1e-4, with a little more for the
        // arithmetic.
        constexpr double kGrid = 1e-4 + 1e-9;
        // The ASSERTs leave only this lambda, so a mismatch among the lines does not keep the
        // polygons from being compared. Checking the sizes first keeps the indexing within both
        // lists.
        const auto near = [](const Parts &got, const Parts &want) {
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i].size(), want[i].size()) << "object " << i;
                for (size_t j = 0; j < want[i].size(); ++j) {
                    EXPECT_NEAR(got[i][j].x, want[i][j].x, kGrid) << i << "/" << j;
                    EXPECT_NEAR(got[i][j].y, want[i][j].y, kGrid) << i << "/" << j;
                    EXPECT_NEAR(got[i][j].z, want[i][j].z, kGrid) << i << "/" << j;
                }
            }
        };
        near(gotLines, lines);
        near(gotPolygons, polygons);
        // Every element carries GDAL's database linkage.
        for (LiLine *l : all(rd->lines)) EXPECT_EQ(lineField(rd, l, "mslink"), "0");
        const auto texts = all(rd->texts);
        ASSERT_EQ(texts.size(), textAt.size());
        if (!texts.empty()) {
            EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Hei");
            EXPECT_NEAR(dTeTextGetX(texts[0]), textAt[0].x, 1e-6);
            EXPECT_NEAR(dTeTextGetY(texts[0]), textAt[0].y, 1e-6);
            EXPECT_NEAR(dTeTextGetRotation(texts[0]), rad(30), 1e-9);
        }
    }
}

// ---- Cells of shapes with the hole flag ----------------------------------------------------

namespace {

// The signed areas of the chords of a polygon's rings.
std::vector<double> ringAreas(const LiLine *polygon) {
    // The shoelace sum, positive for a ring that turns counterclockwise and negative for a
    // clockwise one. The index wraps around, so the ring may be closed or open: where the last
    // point repeats the first, the extra term is 0. A 10 by 10 square gives 100 or -100.
    std::vector<double> out;
    for (const std::vector<Point3d> &r : partsOf(polygon)) {
        double sum = 0;
        for (size_t i = 0; i < r.size(); ++i) sum += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
        out.push_back(sum / 2);
    }
    return out;
}

}  // namespace

// A cell's shape with the hole flag is a hole of the cell's outer shape, turning against
// it; members after a complex shape in a cell are read; nested cells keep their own
// holes; a hole in a cell without an outer shape is a polygon of its own, and said.
TEST(Dgn7Read, CellShapesWithTheHoleFlagAreHoles) {
    const Points outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // Having the same turn as the outer ring, it has to be reversed by the reader. If it were
    // stored the other way round, the check of the signs would pass without the reader doing
    // anything.
    const Points hole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};  // wound as the outer ring
    const Points outer2 = {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}};
    const Points hole2 = {{22, 2}, {24, 2}, {24, 4}, {22, 4}, {22, 2}};
    const Element cell = el(kDgn7CellHeader, std::string(56, '\0'));
    const Element shape = el(kDgn7Shape, vertexList(outer)).cx();
    const Element holeShape = el(kDgn7Shape, vertexList(hole)).cx().holeFlag();
    const Element shape2 = el(kDgn7Shape, vertexList(outer2)).cx();
    const Element holeShape2 = el(kDgn7Shape, vertexList(hole2)).cx().holeFlag();
    // All members carry the same complex bit, so the inner cell is told apart by its length. Its
    // header is given the size of one shape and one hole, and the shape after these belongs to the
    // outer cell again.
    const Element inner = el(kDgn7CellHeader, cellBody(shape.bytes().size() + holeShape.bytes().size())).cx();
    const struct {
        const char *what;
        std::vector<Element> elements;
        // The outer ring is expected first even where the hole stands before it in the file, as in
        // the first case. With two outer shapes, two holes put into the same polygon would show as
        // three rings in one and a single ring in the other.
        std::vector<std::vector<double>> areas;  // of each polygon's rings
        int lines;
        const char *said;  // "" for no message
    } cases[] = {
        {"a shape and its hole", {cell, holeShape, shape}, {{100, -4}}, 0, ""},
        {"two cells, two polygons", {cell, shape, holeShape, cell, shape2, holeShape2}, {{100, -4}, {100, -4}}, 0, ""},
        {"a complex shape, its hole and a line after them",
         {cell, el(kDgn7ComplexShape, complexBody(2)).cx(),
          el(kDgn7LineString, vertexList({{0, 0}, {10, 0}, {10, 10}})).cx(),
          el(kDgn7LineString, vertexList({{10, 10}, {0, 10}, {0, 0}})).cx(), holeShape, line(0, 0, 1, 1).cx()},
         {{100, -4}},
         1,
         ""},
        {"two outer shapes, each hole goes to the one it lies in", {cell, shape, shape2, holeShape2, holeShape},
         {{100, -4}, {100, -4}}, 0, ""},
        {"a cell in a cell keeps its holes", {cell, inner, shape, holeShape, shape2, holeShape2}, {{100, -4}, {100, -4}},
         0, ""},
        {"a hole without an outer shape", {cell, holeShape}, {{4}}, 0,
         "1 shape with the hole flag in a cell without an outer shape read as a polygon"},
        {"a hole outside a cell is a polygon",
         {el(kDgn7Shape, vertexList(outer)), el(kDgn7Shape, vertexList(hole)).holeFlag()}, {{100}, {4}}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        ASSERT_EQ(readDgn(rd, file(c.elements, designHeader(1, 1))), 1);
        std::vector<std::vector<double>> areas;
        for (YgPolygon *y : all(rd->polygons)) areas.push_back(ringAreas(y));
        // Rings are compared by size, each hole turning against the ring before it.
        ASSERT_EQ(areas.size(), c.areas.size());
        for (size_t i = 0; i < areas.size(); ++i) {
            ASSERT_EQ(areas[i].size(), c.areas[i].size()) << i;
            for (size_t k = 0; k < areas[i].size(); ++k)
                EXPECT_NEAR(std::fabs(areas[i][k]), std::fabs(c.areas[i][k]), 1e-9) << i << "/" << k;
            // Only the turn of one ring against the other is fixed. Which of them is positive is
            // left open, and that is why the sizes above are compared without their signs.
            if (areas[i].size() > 1) {
                EXPECT_LT(areas[i][0] * areas[i][1], 0) << i;
            }
        }
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        if (!*c.said) {
            EXPECT_TRUE(g_errors.empty()) << g_errors.front();
        } else {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        }
    }
}

// A file from the field: a cell of a complex shape (a ring of line strings) and a hole,
// and a cell of a shape and a hole. GDAL reads the four shapes as four polygons; we read
// two, each outer ring with its hole, of the same vertices.
TEST(Dgn7Read, CellsOfAFileFromTheField) {
    const std::string path = std::string(HV_TEST_FIXTURES) + "/dgn7/cell_holes.dgn";
    Context rd(false);
    importDgn(rd, path);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    const auto polygons = all(rd->polygons);
    ASSERT_EQ(polygons.size(), 2u);
    const std::vector<double> first = ringAreas(polygons[0]);
    const std::vector<double> second = ringAreas(polygons[1]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NEAR(std::fabs(second[0]), 100, 1e-6);
    EXPECT_NEAR(std::fabs(second[1]), 4, 1e-6);
    EXPECT_LT(first[0] * first[1], 0);
    EXPECT_LT(second[0] * second[1], 0);
    // Without the tool the checks on our own reading still count, and the test ends here as passed
    // instead of being skipped.
    if (!haveOgrinfo()) return;
    const std::vector<GdalFeature> gdal = ogrinfo(path);
    ASSERT_EQ(gdal.size(), 4u);
    const Parts ours[2] = {partsOf(polygons[0]), partsOf(polygons[1])};
    for (size_t f = 0; f < 4; ++f) {
        SCOPED_TRACE("feature " + std::to_string(f));
        std::vector<Point3d> want = gdal[f].points;
        // GDAL's features 0 to 3 are our polygon 0 with rings 0 and 1, then polygon 1 with rings 0
        // and 1. This relies on each cell of the file holding its outer shape before its hole.
        std::vector<Point3d> got = ours[f / 2][f % 2];
        ASSERT_EQ(got.size(), want.size());
        // A hole may have been turned: compare as sets of corners.
        const auto less = [](const Point3d &a, const Point3d &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
        std::sort(got.begin(), got.end(), less);
        std::sort(want.begin(), want.end(), less);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-6);
            EXPECT_NEAR(got[i].y, want[i].y, 1e-6);
        }
    }
}
