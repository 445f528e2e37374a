// DXF reading: sections, settings, every entity reader, coordinate spaces, texts,
// object kinds, attribute choice and bad input, on small hand-written files.
#include "formats/cadgis/dxf/dxf.h"
#include "formats/cadgis/dxf/dxf_read.h"

#include <cmath>

#include "dxf_test_util.h"

using namespace dxf_test;

namespace {

// Rotations come back in radians while the drawings give degrees, so expected angles are written
// as fractions of this, such as kPi / 2 for a group 50 of 90.
constexpr double kPi = 3.14159265358979323846;

// Adds up all four collections, so a test that expects an entity to be dropped also notices when
// it turns up as some other kind. The tests pass their Reader straight in, which converts to the
// context pointer.
int objectCount(ConverterContext *ctx) {
    return iLiLinesGetCount(ctx->lines) + iPoPointsGetCount(ctx->points) +
           iTeTextsGetCount(ctx->texts) + iYgPolygonsGetCount(ctx->polygons);
}

// The one line (or polygon) of a collection.
LiLine *only(LiLines *lines) {
    // A wrong count is recorded without stopping the test, and the first object is still returned,
    // so the comparison that follows can show what was read instead.
    EXPECT_EQ(iLiLinesGetCount(lines), 1);
    return LiLinesGetFirst(lines);
}

// Compares shapes element by element. Each element holds the start of its segment, and the segment
// runs to the point of the next one. Radius and size flag mean something for arcs alone, so they
// are compared there and nowhere else.
void expectElms(const LiLine *line, const std::vector<Elm> &want) {
    const std::vector<Elm> got = elms(line);
    // The sizes must agree before the loop, because it indexes both vectors by the wanted size. As
    // a fatal check in a helper it leaves this function, while the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Adds the element's index to each failure inside the loop; without it a mismatch in a
        // long outline could not be told apart from its neighbours.
        SCOPED_TRACE("element " + std::to_string(i));
        expectNear(got[i].p, want[i].p, 1e-9);
        EXPECT_EQ(got[i].type, want[i].type);
        if (want[i].type == kLiElmArc2p) {
            EXPECT_NEAR(got[i].radius, want[i].radius, 1e-9);
            EXPECT_EQ(got[i].large, want[i].large);
        }
    }
}

Elm at(double x, double y, double z = 0) {
    return {{x, y, z}, kLiElmStraight, 0, 0};
}
// The point is where the arc starts; it ends at the next element's point. The sign of the radius
// gives the sense: negative turns counter-clockwise, positive clockwise. Two ends and a radius
// still fit two arcs, so large is 1 when the arc covers more than half a circle.
Elm arc(double x, double y, double z, double radius, int large = 0) {
    return {{x, y, z}, kLiElmArc2p, radius, large};
}
// Marks the last vertex of one part of a polygon with several parts. It is a real corner with its
// own coordinates and no extra separator point: a four-corner outer ring is three plain elements
// followed by this one.
Elm partEnd(double x, double y, double z = 0) {
    return {{x, y, z}, kLiElmPartEnd, 0, 0};
}

// Header variables in the "code value|code value" shorthand of the test files. The origin is (10,
// 20, 5) and the axes stay parallel to the world's, so world (11, 22, 3) becomes (1, 2, -2).
const char *kUcsShifted = "9 $UCSORG|10 10|20 20|30 5|9 $UCSXDIR|10 1|20 0|30 0|9 $UCSYDIR|10 0|20 1|30 0";
// Here the X axis points along world +y and the Y axis along world -x. A point's new x is its old
// y and its new y is minus its old x: (11, 22, 3) becomes (22, -11, 3).
const char *kUcsTurned = "9 $UCSORG|10 0|20 0|30 0|9 $UCSXDIR|10 0|20 1|30 0|9 $UCSYDIR|10 -1|20 0|30 0";

}  // namespace

// Exercises the two lowest layers directly, without a drawing around them: the lookup of entity
// names and the reading of one code and value pair. The entity readers rest on both, so a failure
// here explains failures further down.
TEST(DxfRead, EntityNamesAndGroups) {
    EXPECT_EQ(iDxfEntityCode("LWPOLYLINE"), 6);
    EXPECT_EQ(iDxfEntityCode("$EXTMAX"), 11);
    // ENDSEC has code 0 while an unknown name gives -1, so a caller can tell the end of a section
    // from an entity it does not know.
    EXPECT_EQ(iDxfEntityCode("ENDSEC"), 0);
    EXPECT_EQ(iDxfEntityCode("line"), -1);  // names are case-sensitive
    EXPECT_EQ(iDxfEntityCode("LINE "), -1);

    // Codes right-aligned or not, values untrimmed and cut (and said) at 4096
    // characters, a negative code kept apart from the end of the input, a missing value
    // line.
    const std::string text = "  10\r\n 1.5 \r\n" + std::string("1\n") + std::string(5000, 'v') +
                             "\n-5\nx\n 8\nL\n20\n";
    TextReader *reader = pTextRdOpenMemory(text.data(), static_cast<int64_t>(text.size()));
    char value[kDxfValueLineSize];
    bool cut = false;
    EXPECT_EQ(iDxfReadGroup(reader, value, &cut), 10);
    EXPECT_STREQ(value, " 1.5 ");
    EXPECT_FALSE(cut);
    EXPECT_EQ(iDxfReadGroup(reader, value, &cut), 1);
    EXPECT_EQ(std::string(value), std::string(4096, 'v'));
    EXPECT_TRUE(cut);
    // Two groups are four lines. The count shows that the cut value was still consumed up to its
    // line end; had the remaining 904 characters been left in the input, they would be taken for
    // the next group code.
    EXPECT_EQ(iTextRdLineNo(reader), 4);
    // A negative code gets its own return value because -1 already means that the input has ended.
    // Returning the code as it stands would let a "-1" line in a file stop the reading early.
    EXPECT_EQ(iDxfReadGroup(reader, value), kDxfGroupNegative);
    EXPECT_EQ(iDxfReadGroup(reader, value), 8);
    EXPECT_STREQ(value, "L");
    // Code 20 is there but its value line is not. Half a group counts as the end of the input, so
    // a caller does not see a code with a stale value.
    EXPECT_EQ(iDxfReadGroup(reader, value), -1);
    vTextRdClose(reader);
}

// Checks how sections are found and what the read reports. A drawing without usable entities still
// gives result 1, and the difference is told by the message, so each case fixes the result, the
// object count and the message together.
TEST(DxfRead, SectionsAndResult) {
    struct Case {
        const char *name;
        std::string text;
        int result;
        int objects;
        const char *said;  // the read's one message ("" for none)
    };
    const char *noEntities = "Hlv2conv/DXF: the drawing has no ENTITIES section (or ends before it)";
    // In the last case the message counts 3DFACE and SPLINE but not VERTEX, SEQEND or $EXTMIN: a
    // stray vertex, an end marker and a header name are passed over without being reported as lost
    // entities.
    const Case cases[] = {
        {"a HEADER and no ENTITIES", groups("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|0 ENDSEC|0 EOF"), 1, 0, noEntities},
        {"an empty ENTITIES section", file(""), 1, 0, ""},
        {"no sections at all", "hello\nworld\n", 1, 0, "Hlv2conv/DXF: no DXF section was found; the file is no DXF drawing"},
        {"the file ends inside the HEADER", groups("0 SECTION|2 HEADER|9 $UCSORG|10 1"), 1, 0, noEntities},
        {"the file ends after the ENTITIES name", groups("0 SECTION|2 ENTITIES"), 1, 0,
         "Hlv2conv/DXF: the drawing ends inside the ENTITIES section after 0 entities"},
        {"BLOCKS and TABLES are not read",
         groups("0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 ENDTAB|0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|2 B|"
                "0 LINE|10 0|0 ENDBLK|0 ENDSEC") + file("0 POINT|10 1"), 1, 1, ""},
        {"a SECTION whose next group is no name arms nothing",
         groups("0 SECTION|999 note|2 ENTITIES|0 POINT|10 1|0 ENDSEC|0 EOF"), 1, 0, noEntities},
        {"paper space is dropped", file("0 LINE|67 1|10 0|0 LINE|67 0|10 5"), 1, 1, ""},
        {"entities without a reader are passed over, and counted",
         file("0 3DFACE|10 1|0 SPLINE|10 2|0 VERTEX|10 3|0 SEQEND|0 $EXTMIN|0 POINT|10 3"), 1, 1,
         "Hlv2conv/DXF: 2 entities of kinds this format does not read are left out (1 3DFACE, 1 SPLINE; the "
         "DWG/DXF (ODA) format, --from 23, reads more kinds)"},
    };
    for (const Case &c : cases) {
        // Runs each text with both kinds of line end, since a CR left on a value would spoil the
        // comparison with names such as ENTITIES or LINE.
        for (bool crlfEnds : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlfEnds ? " (CR LF)" : " (LF)"));
            Reader rd;
            EXPECT_EQ(rd.read(crlfEnds ? crlf(c.text) : c.text), c.result);
            EXPECT_EQ(objectCount(rd), c.objects);
            // Compares the whole list of messages instead of searching it, so a second message, or
            // one where none is due, fails the case too.
            EXPECT_EQ(g_errors, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        }
    }
}

namespace {
// The tick callback receives the context and nothing of the test's own, so the count has to live
// outside the test. It is set to zero before the read, which keeps earlier reads out of it.
int g_ticks = 0;
void onTick(ConverterContext *) {
    ++g_ticks;
}
}  // namespace

TEST(DxfRead, EveryEntityTicks) {
    Reader rd;
    vCnvSetTickCallBack(rd, onTick);
    g_ticks = 0;
    ASSERT_EQ(rd.read(file("0 POINT|10 1|0 SPLINE|10 2|0 LINE|67 1|0 TEXT|1 t")), 1);
    // The four ticks are POINT, the SPLINE that has no reader, the LINE in paper space and TEXT.
    // Progress follows the entities met in the file, including those that leave no object behind.
    EXPECT_EQ(g_ticks, 4);
}

TEST(DxfRead, AttributesOfAnEntity) {
    struct Case {
        const char *usefcode;
        const char *layerName;
    };
    // The setting usefcode changes the name under which the layer is stored, from Layer to
    // S_FCODE, and leaves its value and the other attributes as they are. The same checks
    // therefore run twice with a different field name.
    for (const Case &c : {Case{"0", "Layer"}, Case{"1", "S_FCODE"}}) {
        SCOPED_TRACE(c.layerName);
        Reader rd({{"usefcode", c.usefcode}});
        // The first layer that names one wins; values are trimmed; codes without an
        // attribute are ignored.
        ASSERT_EQ(rd.read(file("0 LINE|5 2A|8 |8  WALL |8 ROOF|6 DASHED|62 3|39 0.5|48 2|999 note|"
                               "10 1|20 2|30 3|11 4|21 5|31 6")), 1);
        LiLine *line = only(rd->lines);
        EXPECT_TRUE(boLiLineIs3d(line));
        expectElms(line, {at(1, 2, 3), at(4, 5, 6)});
        EXPECT_EQ(lineField(rd, line, c.layerName), "WALL");
        EXPECT_EQ(lineField(rd, line, "Handle"), "2A");
        EXPECT_EQ(lineField(rd, line, "LineType"), "DASHED");
        EXPECT_EQ(lineField(rd, line, "Color"), "3");
        EXPECT_EQ(lineField(rd, line, "Thickness"), "0.5");
        EXPECT_EQ(lineField(rd, line, "LineTypeScale"), "2");
    }
}

// With flipxy the x and y of each point change places and z stays. Swapping two axes mirrors the
// drawing, so things with a direction must change with it and not just their coordinates.
TEST(DxfRead, FlipXy) {
    Reader rd({{"flipxy", "1"}});
    ASSERT_EQ(rd.read(file("0 POINT|10 1|20 2|30 3|0 ARC|10 0|20 0|40 1|50 0|51 90|0 TEXT|1 T|10 5|20 6")), 1);
    expectNear(*pPoPointGetP(PoPointsGetFirst(rd->points)), {2, 1, 3});
    // Unflipped, the arc runs counter-clockwise from (1, 0) to (0, 1) with radius -1. Swapped, it
    // runs from (0, 1) to (1, 0), and the mirror turns it clockwise, hence radius +1. Keeping the
    // sign would draw the arc on the other side of its chord.
    expectElms(only(rd->lines), {arc(0, 1, 0, 1), at(1, 0, 0)});
    const Point3d *t = pTeTextGetP(TeTextsGetFirst(rd->texts));
    EXPECT_DOUBLE_EQ(t->x, 6);
    EXPECT_DOUBLE_EQ(t->y, 5);
}

// Unit 1 divides lengths by 1000. Radii and elevations are lengths as well as coordinates, and
// each reaches its object by a different way, so one entity of each sort is scaled here.
TEST(DxfRead, MillimetresBecomeMetres) {
    Reader rd({{"unit", "1"}});
    ASSERT_EQ(rd.read(file("0 POINT|10 1000|20 2000|30 3000|"
                           "0 CIRCLE|10 1000|20 0|30 500|40 500|"
                           "0 ARC|10 0|20 0|40 2000|50 0|51 90|"
                           "0 LWPOLYLINE|38 5000|70 1|10 0|20 0|42 1|10 2000|20 0|42 1")),
              1);
    expectNear(*pPoPointGetP(PoPointsGetFirst(rd->points)), {1, 2, 3});
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    // Centre (1000, 0, 500) with radius 500 becomes centre (1, 0, 0.5) with radius 0.5. The circle
    // starts at its leftmost point, x = 1 - 0.5, goes to x = 1.5 and comes back.
    expectElms(lines[0], {arc(0.5, 0, 0.5, 0.5), arc(1.5, 0, 0.5, 0.5), at(0.5, 0, 0.5)});
    expectElms(lines[1], {arc(2, 0, 0, -2), at(0, 2, 0)});
    // The polyline's bulge arcs, its closing arc included, and its elevation.
    YgPolygon *polygon = only(rd->polygons);
    // Both segments have bulge 1 over a chord of 2, which is a half circle of radius 1. The
    // closing arc is followed by an element at the first vertex, whereas the straight-sided
    // outline in ClosedPolylinesAndUsePoly gets none.
    expectElms(polygon, {arc(0, 0, 5, -1), arc(2, 0, 5, -1), at(0, 0, 5)});
    double height = 0;
    ASSERT_TRUE(boYgPolygonGetHeight(polygon, &height));
    EXPECT_DOUBLE_EQ(height, 5);
}

TEST(DxfRead, Bulges) {
    // A bulge is the tangent of a quarter of the arc's angle, so 1.5 stands for 4 * atan(1.5),
    // about 225 degrees. The radius is the chord divided by twice the sine of half that angle: 2 /
    // (2 * 0.923), about 1.083. Being over 180 degrees, this arc also needs the large flag.
    const double r15 = 2 / (2 * std::sin(2 * std::atan(1.5)));
    struct Case {
        const char *name;
        std::string entity;
        Elm first;
        Elm second;
    };
    // An extrusion of (0, 0, -1) shows the plane from below. The arbitrary-axis rule then maps (x,
    // y) to (-x, y), so vertex (2, 0) lands on (-2, 0) and a counter-clockwise bulge comes out
    // clockwise. Only the extrusion's direction counts, so its length must not scale the points.
    const Case cases[] = {
        {"bulge 1: a half circle counter-clockwise", "10 0|20 0|42 1|10 2|20 0", arc(0, 0, 0, -1), at(2, 0)},
        {"bulge 1.5: over a half circle", "10 0|20 0|42 1.5|10 2|20 0", arc(0, 0, 0, -r15, 1), at(2, 0)},
        {"bulge -1: clockwise", "10 0|20 0|42 -1|10 2|20 0", arc(0, 0, 0, 1), at(2, 0)},
        {"a bulge on the last vertex of an open line is no arc", "10 0|20 0|10 2|20 0|42 1", at(0, 0), at(2, 0)},
        {"seen from below the sense turns", "10 0|20 0|42 1|10 2|20 0|230 -1", arc(0, 0, 0, 1), at(-2, 0)},
        {"a longer extrusion is the same direction", "10 0|20 0|42 1|10 2|20 0|230 -2", arc(0, 0, 0, 1), at(-2, 0)},
        {"a zero extrusion is the default", "10 0|20 0|42 1|10 2|20 0|210 0|220 0|230 0", arc(0, 0, 0, -1), at(2, 0)},
        {"groups before the first 10 have no vertex", "20 5|42 1|10 0|20 0|10 2|20 0", at(0, 0), at(2, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file("0 LWPOLYLINE|" + c.entity)), 1);
        LiLine *line = only(rd->lines);
        EXPECT_FALSE(boLiLineIs3d(line));
        double height = 0;
        EXPECT_FALSE(boLiLineGetHeight(line, &height));  // no group 38: no height
        Elm first = c.first, second = c.second;
        // The table writes its points with z 0 to stay readable. A 2D line without a height
        // carries kHv2grNoHeight in each z, so the wanted elements get that value before the
        // comparison.
        first.p.z = second.p.z = kHv2grNoHeight;
        expectElms(line, {first, second});
    }
}

TEST(DxfRead, ClosedPolylinesAndUsePoly) {
    // Flag 70 1 closes the three vertices. The drawing has no group that repeats the first one, so
    // the closing side exists through the flag alone.
    const std::string square = "0 LWPOLYLINE|70 1|10 0|20 0|10 1|20 0|10 1|20 1";
    const std::vector<Elm> corners = {at(0, 0, kHv2grNoHeight), at(1, 0, kHv2grNoHeight),
                                      at(1, 1, kHv2grNoHeight)};
    {
        Reader rd;
        ASSERT_EQ(rd.read(file(square)), 1);
        expectElms(only(rd->polygons), corners);  // no closing vertex is added
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
    }
    {
        // By default a closed polyline becomes a polygon. With usepoly 0 it stays among the lines
        // and has to be marked as closed there, or its last side, from (1, 1) back to (0, 0),
        // would be lost.
        Reader rd({{"usepoly", "0"}});
        ASSERT_EQ(rd.read(file(square)), 1);
        LiLine *line = only(rd->lines);
        EXPECT_TRUE(boLiLineIsPolygon(line));
        expectElms(line, corners);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 0);
    }
}

TEST(DxfRead, Polylines) {
    struct Case {
        const char *name;
        std::string entity;
        bool is3d;
        bool closed;
        double height;  // of a 2D line; kHv2grNoHeight: none
        std::vector<Elm> elms;
    };
    const double none = kHv2grNoHeight;
    // A closed line keeps no closing double point: its closing segment belongs to its
    // last element.
    const Case cases[] = {
        {"a 2D polyline lies at the header's elevation, whatever its vertices say",
         "0 POLYLINE|66 1|10 0|20 0|30 7.5|70 0|0 VERTEX|10 1|20 2|30 0|0 VERTEX|10 3|20 4|30 0|0 SEQEND",
         false, false, 7.5, {at(1, 2, 7.5), at(3, 4, 7.5)}},
        {"a 2D polyline at elevation 0 has no height",
         "0 POLYLINE|70 0|0 VERTEX|10 1|20 2|30 9|0 VERTEX|10 3|20 4|30 9|0 SEQEND",
         false, false, none, {at(1, 2, none), at(3, 4, none)}},
        {"a 3D polyline keeps its vertices' z",
         "0 POLYLINE|70 8|10 0|20 0|30 0|0 VERTEX|70 32|10 1|20 2|30 3|0 VERTEX|70 32|10 4|20 5|30 6|0 SEQEND",
         true, false, none, {at(1, 2, 3), at(4, 5, 6)}},
        {"a closed 3D polyline closes straight",
         "0 POLYLINE|70 9|0 VERTEX|10 0|20 0|30 1|0 VERTEX|10 4|20 0|30 2|0 VERTEX|10 4|20 4|30 3|0 SEQEND",
         true, true, none, {at(0, 0, 1), at(4, 0, 2), at(4, 4, 3)}},
        {"a closed polyline closes with its last bulge's arc",
         "0 POLYLINE|70 1|0 VERTEX|10 0|20 0|0 VERTEX|10 2|20 0|42 1|0 SEQEND",
         false, true, none, {at(0, 0, none), arc(2, 0, none, -1)}},
        {"spline frame points are no vertices",
         "0 POLYLINE|70 0|0 VERTEX|70 16|10 9|20 9|0 VERTEX|10 1|20 1|0 VERTEX|70 8|10 2|20 2|0 SEQEND",
         false, false, none, {at(1, 1, none), at(2, 2, none)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting usepoly to 0 keeps closed polylines among the lines, so open and closed cases
        // can be checked through the same collection.
        Reader rd({{"usepoly", "0"}});
        ASSERT_EQ(rd.read(file(c.entity + "|0 POINT|10 1")), 1);
        LiLine *line = only(rd->lines);
        EXPECT_EQ(boLiLineIs3d(line), c.is3d);
        EXPECT_EQ(boLiLineIsPolygon(line), c.closed);
        // Starts as the value that stands for no height and the call's result is not checked, so a
        // line without a height compares equal to the none of its case.
        double height = none;
        boLiLineGetHeight(line, &height);
        EXPECT_DOUBLE_EQ(height, c.height);
        expectElms(line, c.elms);
        EXPECT_EQ(iPoPointsGetCount(rd->points), 1);  // the entity after it is read
    }
}

TEST(DxfRead, PolylineAttributesAndMeshes) {
    Reader rd;
    // The vertex and the SEQEND carry groups 5 and 8 of their own, with the same codes as the
    // header's. The two later polylines are meshes, flagged 16 and 64, and must add no line, which
    // the single-line check below confirms.
    ASSERT_EQ(rd.read(file("0 POLYLINE|5 2A|8 P|62 4|70 0|0 VERTEX|5 2B|8 V|10 1|20 1|0 VERTEX|10 2|20 2|"
                           "0 SEQEND|5 2C|8 S|"
                           "0 POLYLINE|70 16|71 2|72 2|0 VERTEX|10 0|20 0|0 SEQEND|"
                           "0 POLYLINE|70 64|0 VERTEX|70 192|10 0|20 0|0 VERTEX|70 128|71 1|0 SEQEND")),
              1);
    // The header's handle and layer, never those of its vertices or its end marker.
    LiLine *line = only(rd->lines);
    EXPECT_EQ(lineField(rd, line, "Handle"), "2A");
    EXPECT_EQ(lineField(rd, line, "Layer"), "P");
    EXPECT_EQ(lineField(rd, line, "Color"), "4");
    // Meshes are said to be left out.
    EXPECT_NE(rd.log().find("mesh (POLYLINE) is not read"), std::string::npos) << rd.log();
}

TEST(DxfRead, InsertIsAPointWithItsAttribs) {
    Reader rd;
    // The ATTRIB entities after an INSERT become fields of its point: group 2 gives the field's
    // name and group 1 its value, both trimmed. Group 66 announces them and SEQEND ends them,
    // after which the second INSERT must start afresh.
    ASSERT_EQ(rd.read(file("0 INSERT|5 1F|8 TREES|2 BLOCKNAME|10 10|20 20|30 1|41 2|42 2|43 2|50 45|66 1|"
                           "0 ATTRIB|8 TREES|2 NR|1 17|10 0|20 0|"
                           "0 ATTRIB|2  TYPE |1  oak |"
                           "0 ATTRIB|2 EMPTY|1 |"
                           "0 SEQEND|"
                           "0 INSERT|2 B|10 10|20 20|30 1|230 -1")),
              1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectNear(*pPoPointGetP(points[0]), {10, 20, 1});
    EXPECT_EQ(pointField(rd, points[0], "NR"), "17");
    EXPECT_EQ(pointField(rd, points[0], "TYPE"), "oak");
    EXPECT_EQ(pointField(rd, points[0], "Handle"), "1F");
    EXPECT_EQ(pointField(rd, points[0], "Layer"), "TREES");
    ViFields *fields = pViPFieldsGet(rd->points);
    // A negative index means the collection has no such field at all. An ATTRIB without a value
    // thus adds no empty column, which checking the point's value alone would not show.
    EXPECT_LT(iViFieldsIndexByName(fields, "EMPTY"), 0);
    EXPECT_LT(iViFieldsIndexByName(fields, "LineWidth"), 0);  // 43 is the z scale here
    // The insertion point is an OCS point.
    expectNear(*pPoPointGetP(points[1]), {-10, 20, -1});
}

TEST(DxfRead, Texts) {
    const std::string text = "0 TEXT|8 T|7 STANDARD|1 Hello world|10 5|20 6|30 0|40 2.5|50 90";
    {
        Reader rd;
        ASSERT_EQ(rd.read(file(text + "|0 TEXT|1 below|10 5|20 6|230 -1")), 1);
        const auto texts = all(rd->texts);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Hello world");
        expectNear(*pTeTextGetP(texts[0]), {5, 6, 0});
        EXPECT_DOUBLE_EQ(dTeTextGetRotation(texts[0]), kPi / 2);
        EXPECT_EQ(textField(rd, texts[0], "TextStyle"), "STANDARD");
        // Seen from below, x and the direction of the baseline mirror.
        expectNear(*pTeTextGetP(texts[1]), {-5, 6, 0});
        // The text has no group 50, so its baseline runs along +x, which seen from below is -x.
        // That direction may come out as +pi or as -pi, and the absolute value accepts both.
        EXPECT_NEAR(std::fabs(dTeTextGetRotation(texts[1])), kPi, 1e-12);
    }
    {
        // With textaspoint a TEXT becomes a point that keeps position, rotation and attributes,
        // and its string moves to the field STRING because a point has no label.
        Reader rd({{"textaspoint", "1"}});
        ASSERT_EQ(rd.read(file(text)), 1);
        EXPECT_EQ(iTeTextsGetCount(rd->texts), 0);
        PoPoint *point = PoPointsGetFirst(rd->points);
        ASSERT_NE(point, nullptr);
        expectNear(*pPoPointGetP(point), {5, 6, 0});
        EXPECT_DOUBLE_EQ(dPoPointGetRotation(point), kPi / 2);
        EXPECT_EQ(pointField(rd, point, "STRING"), "Hello world");
        EXPECT_EQ(pointField(rd, point, "Layer"), "T");
    }
}

TEST(DxfRead, MText) {
    struct Case {
        const char *name;
        std::string entity;
        Point3d position;
        bool rotated;
        double rotation;
        const char *label;
    };
    // In the second case the direction vector (0, 1) gives 90 degrees and overrules the 30 of
    // group 50. In the last one the chunk of group 3 ends in "One" and group 1 goes on with "
    // two": that leading space must survive, or the words would run together.
    const Case cases[] = {
        {"rotation is group 50 in degrees", "10 1|20 2|50 30|1 A", {1, 2, 0}, true, kPi / 6, "A"},
        {"a direction wins over the rotation", "10 1|20 2|11 0|21 1|50 30|1 A", {1, 2, 0}, true, kPi / 2, "A"},
        {"the insertion is a world point", "10 1|20 2|210 0|220 0|230 -1|1 A", {1, 2, 0}, false, 0, "A"},
        {"group 101 ends the entity's own groups",
         "10 1|20 2|1 A|101 Embedded Object|10 99|20 99|1 B|50 45", {1, 2, 0}, false, 0, "A"},
        {"chunks in file order, cleaned", "10 1|20 2|3 {\\fArial;One|1  two\\Pthree}", {1, 2, 0}, false, 0,
         "One two\r\nthree"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file("0 MTEXT|" + c.entity)), 1);
        TeText *text = TeTextsGetFirst(rd->texts);
        ASSERT_NE(text, nullptr);
        expectNear(*pTeTextGetP(text), c.position);
        // Cases not marked as rotated expect 0. For the one with group 101 this shows that the 50
        // behind it was not taken as the text's own angle.
        EXPECT_NEAR(dTeTextGetRotation(text), c.rotated ? c.rotation : 0, 1e-12);
        EXPECT_STREQ(sTeTextGetLabel(text), c.label);
    }
}

TEST(DxfRead, MTextCleaning) {
    struct Case {
        const char *raw;
        const char *plain;
    };
    // Codes such as \H, \C or \f take an argument up to the semicolon and vanish with it, so one
    // that is never closed swallows the rest. \L, \O and \K have no argument. \S drops its code
    // but keeps the fraction. An unknown code loses the backslash and its letter and nothing more.
    const Case cases[] = {
        {"{\\fArial|b0|i0|c0|p34;Hello\\PWorld}", "Hello\r\nWorld"},
        {"\\H2.5;Big \\H0.5x;small", "Big small"},
        {"\\A1;\\C1;\\c255;\\Q15;\\T1.1;\\W0.8;\\pxi-3,l3;\\FTimes|b1;x", "x"},
        {"\\S1/2; \\S1^ 2; \\S1#2;", "1/2 1^ 2 1#2"},
        {"\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike"},
        {"a\\Nb\\Pc", "a\r\nb\r\nc"},
        {"a\\~b", "a b"},
        {"\\\\ \\{ \\}", "\\ { }"},
        {"\\U+00C5ge \\U+00e6 \\U+03A9", "\xC5ge \xE6 ?"},
        {"end\\", "end"},
        {"\\fArial without an end", ""},
        {"\\Xunknown", "unknown"},
    };
    for (const Case &c : cases) EXPECT_EQ(strDxfMTextPlain(c.raw, false), c.plain) << c.raw;
    // The second argument says whether the raw text is UTF-8. If so, it is turned into the ANSI
    // code page, where the euro sign is the single byte 0x80. If not, the bytes are already in
    // that code page and pass through unchanged, as the next check shows.
    EXPECT_EQ(strDxfMTextPlain("\xC3\x98l \xE2\x82\xAC", true), "\xD8l \x80");
    EXPECT_EQ(strDxfMTextPlain("\xD8l", false), "\xD8l");
}

TEST(DxfRead, Hatches) {
    // Group 30 of the head is the hatch's elevation and 210 to 230 its extrusion. The boundary
    // paths follow, then the tail with the pattern groups, which must not be mistaken for more
    // boundary.
    const std::string head = "0 HATCH|8 H|10 0|20 0|30 0|210 0|220 0|230 1|2 SOLID|70 1|71 0|";
    const std::string tail = "75 0|76 1|98 0";
    // One path of four edges: two lines, an arc and a line. With group 73 at 0 the arc's angles
    // are counted clockwise, so 270 around centre (4, 2) with radius 2 is the point (4, 4) and 90
    // is (4, 0). Read as ordinary angles, the arc would start at the wrong end and break the
    // outline.
    const std::string dShape = "91 1|92 1|93 4|72 1|10 0|20 0|11 0|21 4|72 1|10 0|20 4|11 4|21 4|"
                               "72 2|10 4|20 2|40 2|50 270|51 90|73 0|72 1|10 4|20 0|11 0|21 0|97 0|";
    struct Case {
        const char *name;
        std::string entity;
        std::vector<Elm> elms;
    };
    // The codes 72 and 73 change meaning with the path. In a polyline path, flagged by bit 2 of
    // group 92, they tell of bulges and closure; in an edge path they give the kind of edge and
    // the turning sense. A reader has to know the path type before it interprets them.
    const Case cases[] = {
        {"an outer and an inner polyline path: one polygon of two parts",
         "91 2|92 7|72 0|73 1|93 4|10 0|20 0|10 10|20 0|10 10|20 10|10 0|20 10|97 0|"
         "92 7|72 0|73 1|93 3|10 2|20 2|42 1|10 4|20 2|10 4|20 4|97 0|",
         {at(0, 0), at(10, 0), at(10, 10), partEnd(0, 10), arc(2, 2, 0, -1), at(4, 2), at(4, 4)}},
        {"a full circle edge: two half circles",
         "91 1|92 1|93 1|72 2|10 5|20 5|40 2|50 0|51 360|73 1|97 0|",
         {arc(7, 5, 0, -2), arc(3, 5, 0, -2), at(7, 5)}},
        {"line edges give their start points, a clockwise arc turns clockwise", dShape,
         {at(0, 0), at(0, 4), arc(4, 4, 0, 2), at(4, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file(head + c.entity + tail)), 1);
        YgPolygon *polygon = only(rd->polygons);
        EXPECT_FALSE(boYgPolygonIs3d(polygon));
        EXPECT_EQ(polygonField(rd, polygon, "Layer"), "H");
        std::vector<Elm> want = c.elms;
        // Unlike a polyline without an elevation, a hatch at 0 does have a height, so its z values
        // are 0 and not kHv2grNoHeight.
        for (Elm &e : want) e.p.z = 0;  // elevation 0 is a height
        const std::vector<Elm> got = elms(polygon);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("element " + std::to_string(i));
            expectNear(got[i].p, want[i].p);
            if (want[i].type == kLiElmArc2p) {
                EXPECT_NEAR(got[i].radius, want[i].radius, 1e-9);
            }
            if (want[i].type == kLiElmPartEnd) {
                EXPECT_EQ(got[i].type, kLiElmPartEnd);
            }
        }
    }
    // Seen from below the arc edges turn the other way too.
    Reader rd;
    ASSERT_EQ(rd.read(file("0 HATCH|10 0|20 0|30 0|210 0|220 0|230 -1|2 SOLID|70 1|71 0|" + dShape + tail)), 1);
    // The outline of dShape with x mirrored: (4, 4) becomes (-4, 4), and the clockwise arc of
    // radius 2 becomes counter-clockwise, -2.
    expectElms(only(rd->polygons), {at(0, 0), at(0, 4), arc(-4, 4, 0, -2), at(-4, 0)});
}

// A 2D object's height is stored apart from its points, so unit and extrusion must be applied to
// it as they are to a z. For example 7000 in millimetres gives 7, and 7 seen from below gives -7.
TEST(DxfRead, HeightsGoThroughTheSameMapAsZ) {
    struct Case {
        const char *name;
        const char *unit;
        std::string entity;
        double height;
    };
    const Case cases[] = {
        {"LWPOLYLINE elevation in metres", "2", "0 LWPOLYLINE|38 7|10 0|20 0|10 1|20 0", 7},
        {"LWPOLYLINE elevation in millimetres", "1", "0 LWPOLYLINE|38 7000|10 0|20 0|10 1|20 0", 7},
        {"LWPOLYLINE elevation seen from below", "2", "0 LWPOLYLINE|38 7|10 0|20 0|10 1|20 0|230 -1", -7},
        {"HATCH elevation in millimetres", "1",
         "0 HATCH|10 0|20 0|30 7000|2 SOLID|91 1|92 2|93 3|10 0|20 0|10 1|20 0|10 1|20 1|97 0", 7},
        {"HATCH elevation seen from below", "2",
         "0 HATCH|10 0|20 0|30 7|230 -1|2 SOLID|91 1|92 2|93 3|10 0|20 0|10 1|20 0|10 1|20 1|97 0", -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd({{"unit", c.unit}, {"usepoly", "0"}});
        ASSERT_EQ(rd.read(file(c.entity)), 1);
        LiLine *line = LiLinesGetFirst(rd->lines);
        // The polylines here are open and end up among the lines, while the hatches end up among
        // the polygons. The same height call serves both, so the check takes whichever collection
        // has an object.
        if (!line) line = LiLinesGetFirst(rd->polygons);
        ASSERT_NE(line, nullptr);
        double height = 0;
        ASSERT_TRUE(boLiLineGetHeight(line, &height));
        EXPECT_DOUBLE_EQ(height, c.height);
    }
}

TEST(DxfRead, CirclesArcsAndSolids) {
    struct Case {
        const char *name;
        std::string entity;
        std::vector<Elm> elms;
    };
    // The arc from 350 to 190 degrees passes through 0 and covers 200 degrees, which makes it a
    // large one; subtracting the angles without adding 360 would give -160. A SOLID stores its
    // last two corners crosswise, so following the file order 1, 2, 3, 4 would draw a bow tie
    // instead of a square.
    const Case cases[] = {
        {"a circle is two clockwise half circles at the centre's height",
         "0 CIRCLE|10 1|20 2|30 3|40 1", {arc(0, 2, 3, 1), arc(2, 2, 3, 1), at(0, 2, 3)}},
        {"an arc runs counter-clockwise, its ends at the centre's height",
         "0 ARC|10 0|20 0|30 4|40 1|50 0|51 90", {arc(1, 0, 4, -1), at(0, 1, 4)}},
        {"an arc over a half circle", "0 ARC|10 0|20 0|40 1|50 350|51 190",
         {arc(std::cos(350 * kPi / 180), std::sin(350 * kPi / 180), 0, -1, 1),
          at(std::cos(190 * kPi / 180), std::sin(190 * kPi / 180), 0)}},
        {"an arc seen from below turns clockwise", "0 ARC|10 0|20 0|30 4|40 1|50 0|51 90|230 -1",
         {arc(-1, 0, -4, 1), at(0, 1, -4)}},
        {"a solid runs round its corners 1, 2, 4, 3 back to 1",
         "0 SOLID|10 0|20 0|11 1|21 0|12 0|22 1|13 1|23 1", {at(0, 0), at(1, 0), at(1, 1), at(0, 1), at(0, 0)}},
        {"a triangular solid takes its repeated corner once",
         "0 SOLID|10 0|20 0|11 1|21 0|12 0|22 1|13 0|23 1", {at(0, 0), at(1, 0), at(0, 1), at(0, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file(c.entity)), 1);
        LiLine *line = only(rd->lines);
        EXPECT_TRUE(boLiLineIs3d(line));
        expectElms(line, c.elms);
    }
    // A solid without its fourth corner is no solid.
    Reader rd;
    // The groups 13 and 23 are absent, which is different from a triangular solid, where they
    // repeat the third corner. The entity is dropped and the read still succeeds.
    ASSERT_EQ(rd.read(file("0 SOLID|10 0|20 0|11 1|21 0|12 0|22 1")), 1);
    EXPECT_EQ(objectCount(rd), 0);
}

// A circle in a plane that stands upright (extrusion along x) is a ring of chords in
// that plane: OCS (x, y, z) is world (z, x, y) by the arbitrary-axis rule.
TEST(DxfRead, TiltedPlanesGiveChords) {
    Reader rd;
    // An arc element has a radius but no plane of its own, so a curve in an upright plane has to
    // be broken into straight pieces. A circle and a bulge are both tried, since each starts from
    // different groups.
    ASSERT_EQ(rd.read(file("0 CIRCLE|10 0|20 0|30 5|40 1|210 1|220 0|230 0|"
                           "0 LWPOLYLINE|10 0|20 0|42 1|10 2|20 0|210 1|220 0|230 0")),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 2u);
    for (LiLine *line : lines) {
        EXPECT_TRUE(boLiLineIs3d(line));
        const std::vector<Elm> got = elms(line);
        // Nine points are at least eight chords, the least accepted for the half circle of the
        // bulge. The exact number is left open so the division can be made finer without changing
        // this test.
        EXPECT_GE(got.size(), 9u);
        for (const Elm &e : got) EXPECT_EQ(e.type, kLiElmStraight);
    }
    for (const Elm &e : elms(lines[0])) {
        EXPECT_NEAR(e.p.x, 5, 1e-12);
        EXPECT_NEAR(std::hypot(e.p.y, e.p.z), 1, 1e-12);
    }
    // The bulge runs over the chord from OCS (0, 0) to (2, 0), so its circle has centre (1, 0) and
    // radius 1. In the world that centre lies at y = 1, z = 0, which is why 1 is taken from y.
    for (const Elm &e : elms(lines[1])) {
        EXPECT_NEAR(e.p.x, 0, 1e-12);
        EXPECT_NEAR(std::hypot(e.p.y - 1, e.p.z), 1, 1e-12);
        EXPECT_LE(e.p.z, 1e-12);  // counter-clockwise from (0, 0) to (2, 0) runs below the chord
    }
}

TEST(DxfRead, VerticesNeedAFirstX) {
    Reader rd;
    // An x in group 10 is what opens a vertex. None of these four entities has one, be it through
    // y and bulge alone, no VERTEX at all, a VERTEX without x, or a hatch path of 0 vertices. The
    // POINT at the end proves that the reader finds its place again.
    ASSERT_EQ(rd.read(file("0 LWPOLYLINE|70 1|20 5|42 1|0 POLYLINE|70 0|0 SEQEND|"
                           "0 POLYLINE|70 0|0 VERTEX|20 1|30 2|42 1|0 SEQEND|"
                           "0 HATCH|30 0|91 1|92 2|93 0|97 0|75 0|0 POINT|10 1")),
              1);
    EXPECT_EQ(objectCount(rd), 1);
}

TEST(DxfRead, UserCoordinateSystem) {
    struct Case {
        const char *name;
        std::string header;
        Point3d point;
        Point3d line0;
        double textRotation;
        bool logged;
    };
    // Parallel or zero axes span no plane, so the system is ignored with a log line and world
    // coordinates stay. An origin without axes is ignored silently. Axes (1, 0) and (1, 1) are
    // usable: the second is straightened to (0, 1), which leaves (11, 22, 3) as it was.
    const Case cases[] = {
        {"a moved origin moves x, y and z", kUcsShifted, {1, 2, -2}, {-10, -20, -5}, kPi / 2, false},
        {"axes turned by 90 degrees", kUcsTurned, {22, -11, 3}, {0, 0, 0}, 0, false},
        {"parallel axes", "9 $UCSORG|10 5|20 5|30 0|9 $UCSXDIR|10 1|20 0|30 0|9 $UCSYDIR|10 2|20 0|30 0",
         {11, 22, 3}, {0, 0, 0}, kPi / 2, true},
        {"a zero axis", "9 $UCSORG|10 5|9 $UCSXDIR|10 0|20 0|30 0|9 $UCSYDIR|10 0|20 1|30 0", {11, 22, 3},
         {0, 0, 0}, kPi / 2, true},
        {"only the origin", "9 $UCSORG|10 5|20 5|30 5", {11, 22, 3}, {0, 0, 0}, kPi / 2, false},
        {"a Y axis not at a right angle is made one", "9 $UCSXDIR|10 1|20 0|30 0|9 $UCSYDIR|10 1|20 1|30 0|9 $UCSORG",
         {11, 22, 3}, {0, 0, 0}, kPi / 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file("0 POINT|10 11|20 22|30 3|0 LINE|10 0|20 0|30 0|11 1|21 0|31 0|"
                               "0 TEXT|1 t|10 0|20 0|50 90",
                               c.header)),
                  1);
        expectNear(*pPoPointGetP(PoPointsGetFirst(rd->points)), c.point);
        expectNear(elms(only(rd->lines))[0].p, c.line0);
        EXPECT_NEAR(dTeTextGetRotation(TeTextsGetFirst(rd->texts)), c.textRotation, 1e-12);
        // Compares presence with the flag in both directions, so a usable header that logs the
        // complaint fails as surely as an unusable one that does not.
        EXPECT_EQ(rd.log().find("UCS of the header is not usable") != std::string::npos, c.logged) << rd.log();
    }
    // MTEXT is mapped like every entity, its rotation turned with the axes.
    Reader rd;
    ASSERT_EQ(rd.read(file("0 MTEXT|10 11|20 22|50 90|1 m", kUcsTurned)), 1);
    TeText *text = TeTextsGetFirst(rd->texts);
    expectNear(*pTeTextGetP(text), {22, -11, 0});
    // The text points along world +y, 90 degrees, and that is the X axis of the turned system, so
    // its rotation there is 0.
    EXPECT_NEAR(dTeTextGetRotation(text), 0, 1e-12);
}

TEST(DxfRead, TextEncodings) {
    struct Case {
        const char *name;
        std::string header;
        std::string text;
        std::string layer;
        const char *label;
        const char *layerName;
        const char *said;  // in the read's message, or null when there is none
    };
    // Each text is written twice, as a TEXT and as an ATTRIB, and so is each layer string, as
    // layer and as tag. The counts in the messages follow: one omega gives 2, and one c caron in
    // the text plus one in the layer gives 4. "\U+9" lacks its four digits and stays as it is.
    const Case cases[] = {
        {"AC1021 and later are UTF-8", "9 $ACADVER|1 AC1021",
         "\xC3\x98st \\U+00C5s \xCE\xA9", "L\xC3\xA6", "\xD8st \xC5s ?", "L\xE6",
         "2 letters that the ANSI code page lacks became '?'"},
        {"AC1032 is UTF-8 too", "9 $ACADVER|1 AC1032", "\xE2\x82\xAC", "L", "\x80", "L", nullptr},
        {"AC1015 is Windows-1252", "9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_1252",
         "\xD8st \\U+00c5s \\U+9", "L\\U+00E6", "\xD8st \xC5s \\U+9", "L\xE6", nullptr},
        // Windows-1250: S caron stands where 1252 has it, c caron has no place there.
        {"another code page is decoded", "9 $ACADVER|1 AC1015|9 $DWGCODEPAGE|3 ANSI_1250", "\x8A\xE8", "L\xE8",
         "\x8A?", "L?", "4 letters that the ANSI code page lacks became '?'"},
        {"control codes", "9 $ACADVER|1 AC1015", "%%c5 %%d%%p%%uU%%U%%o%%K", "L", "\xD8" "5 \xB0\xB1U", "L",
         "2 diameter signs are written as the letter \xD8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd;
        ASSERT_EQ(rd.read(file("0 TEXT|8 " + c.layer + "|1 " + c.text + "|10 0|20 0|"
                               "0 INSERT|10 0|20 0|66 1|0 ATTRIB|2 " + c.layer + "|1 " + c.text + "|0 SEQEND",
                               c.header)),
                  1);
        TeText *text = TeTextsGetFirst(rd->texts);
        EXPECT_STREQ(sTeTextGetLabel(text), c.label);
        EXPECT_EQ(textField(rd, text, "Layer"), c.layerName);
        // The layer string doubles as the ATTRIB's tag, so this finds the field only if names are
        // decoded in the same way as values.
        EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), c.layerName), c.label);
        if (c.said) {
            // The read may say just one thing here: letters or signs that were replaced are
            // counted and reported together, not once per place.
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
    }
}

TEST(DxfRead, BadInput) {
    {
        // A binary file is refused with a message, not read as an empty success.
        Reader rd;
        // The length is given because the signature ends in a zero byte, at which a plain C string
        // would stop: 18 letters and spaces, CR, LF, 0x1A and 0 make 22.
        const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(64, '\0');
        EXPECT_EQ(rd.read(binary), 0);
        EXPECT_TRUE(has(g_errors, "is a binary DXF file; this format reads ASCII DXF files only, the DWG/DXF (ODA) "
                                  "format (--from 23) reads binary ones"))
            << g_errors.size();
    }
    {
        // A DWG drawing is named as one, with the format that reads it.
        Reader rd;
        EXPECT_EQ(rd.read(testfiles::readFile(HV_TEST_FIXTURES "/dwg/sample_AC1015.dwg")), 0);
        EXPECT_TRUE(has(g_errors, "is a DWG drawing, not a DXF file; the DWG/DXF (ODA) format (--from 23) reads DWG "
                                  "drawings."))
            << g_errors.size();
    }
    {
        // Values that are no finite number drop their entity; the next one is read.
        Reader rd;
        // The bad values cover a word, "nan", a number too large for a double, an empty value and
        // a decimal comma. The last POINT shows the forms that are accepted: a plus sign, no digit
        // before the point, and an exponent.
        ASSERT_EQ(rd.read(file("0 POINT|10 abc|20 1|0 POINT|10 nan|0 LINE|10 1e999|0 CIRCLE|40 |"
                               "0 ARC|40 1|50 1,5|0 POINT|10 +2|20 -.5|30 1e2")),
                  1);
        EXPECT_EQ(objectCount(rd), 1);
        expectNear(*pPoPointGetP(PoPointsGetFirst(rd->points)), {2, -0.5, 100});
        const std::string log = rd.log();
        EXPECT_NE(log.find("line 8: the value \"abc\" of group 10 is not a number, the entity is not read."),
                  std::string::npos)
            << log;
        for (const char *value : {"\"nan\"", "\"1e999\"", "\"\" of group 40", "\"1,5\""})
            EXPECT_NE(log.find(value), std::string::npos) << value;
    }
    {
        // The input ends inside an entity: what was read before stays, the user is told
        // and the log keeps its line.
        Reader rd;
        // The LINE breaks off at a code without a value and is not stored, since its end point was
        // never read. The result is still 1 because the POINT before it is complete.
        EXPECT_EQ(rd.read(groups("0 SECTION|2 ENTITIES|0 POINT|10 1|0 LINE|10 0|20")), 1);
        EXPECT_EQ(objectCount(rd), 1);
        EXPECT_NE(rd.log().find("Hlv2conv->ReadDXF: panic ! quit."), std::string::npos);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], "Hlv2conv/DXF: the drawing ends inside the ENTITIES section after 1 entity");
    }
    {
        // A TEXT of 300 characters is kept whole; a value longer than the line buffer
        // is cut, and said, without losing the groups' pairing; garbage and negative
        // codes are groups of no meaning.
        Reader rd;
        // The odd groups sit inside a POINT between its ordinary ones: a negative code, a code
        // that is no number and one too large for an int. Each must use up its own value line, or
        // the pairs after it would shift and the second POINT would be missed.
        ASSERT_EQ(rd.read(file("0 TEXT|1 " + std::string(300, 'x') + "|10 1|20 2|0 TEXT|1 " + std::string(5000, 'y') +
                               "|10 3|0 POINT|-1 x|abc|10 1|20 2|99999999999 y|0 POINT|10 3")),
                  1);
        const auto texts = all(rd->texts);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(std::string(sTeTextGetLabel(texts[0])), std::string(300, 'x'));
        expectNear(*pTeTextGetP(texts[0]), {1, 2, 0});
        EXPECT_EQ(std::string(sTeTextGetLabel(texts[1])), std::string(4096, 'y'));
        EXPECT_EQ(iPoPointsGetCount(rd->points), 2);
        EXPECT_TRUE(has(g_errors, "1 value longer than 4096 characters is cut there")) << g_errors.size();
    }
}

// Every attribute item takes about 10 KB, so a small file of many repeated groups must
// not make as many items.
TEST(DxfRead, RepeatedGroupsAreBounded) {
    std::string many = "0 POINT|10 1";
    // Group 5 is repeated with the values 0 to 2999, three times the limit, so the value that
    // survives tells how many items were taken.
    for (int i = 0; i < 3000; ++i) many += "|5 " + std::to_string(i);
    Reader rd;
    ASSERT_EQ(rd.read(file(many + "|0 POINT|5 X")), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    // For handles the last item kept wins. Counting from 0, the item at the limit has the value
    // kDxfMaxAttributes - 1; a higher one would mean the limit was passed.
    EXPECT_EQ(pointField(rd, points[0], "Handle"), std::to_string(kDxfMaxAttributes - 1));
    // The limit counts per entity, so the POINT after the overfull one gets its handle as usual.
    EXPECT_EQ(pointField(rd, points[1], "Handle"), "X");
    EXPECT_NE(rd.log().find("an entity has more than 1000 attributes; the rest are not read."), std::string::npos);
}

TEST(DxfRead, ObjectKindsInUse) {
    // With all kinds in use this gives two of each: LINE and the open polyline, POINT and INSERT,
    // TEXT and MTEXT, the closed polyline and HATCH. The rows below show what each switch takes
    // away from that.
    const std::string text = file("0 LINE|10 0|11 1|0 POINT|10 1|0 INSERT|10 2|0 TEXT|1 t|0 MTEXT|1 m|"
                                  "0 LWPOLYLINE|70 1|10 0|20 0|10 1|20 0|10 1|20 1|"
                                  "0 LWPOLYLINE|10 0|20 0|10 1|20 0|"
                                  "0 HATCH|91 1|92 2|93 3|10 0|20 0|10 1|20 0|10 1|20 1|97 0");
    struct Case {
        const char *key;
        const char *textaspoint;
        int lines, points, texts, polygons;
    };
    // The setting textaspoint affects TEXT and not MTEXT. With points off, the TEXT is lost as a
    // point and the MTEXT remains, 1 text. With texts off, the TEXT survives as a third point and
    // the MTEXT is dropped.
    const Case cases[] = {
        {"USE_LINES", "0", 0, 2, 2, 2},
        {"USE_POLYGONS", "0", 2, 2, 2, 0},  // a closed polyline is not read as a line instead
        {"USE_POINTS", "0", 2, 0, 2, 2},
        {"USE_POINTS", "1", 2, 0, 1, 2},
        {"USE_TEXTS", "0", 2, 2, 0, 2},
        {"USE_TEXTS", "1", 2, 3, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " textaspoint " + c.textaspoint);
        Reader rd({{"textaspoint", c.textaspoint}}, {{c.key, "0"}});
        ASSERT_EQ(rd.read(text), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.points);
        EXPECT_EQ(iTeTextsGetCount(rd->texts), c.texts);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), c.polygons);
    }
}

TEST(DxfRead, ChosenAttributesAndXref) {
    const std::string text = file("0 LINE|8 WALL|62 1|10 0|11 1|0 LINE|8 ROOF|62 2|10 0|11 1|0 POINT|8 WALL|62 3");
    {
        // Attribute mode 3: only the names chosen for the kind.
        Reader rd;
        // The choice is made for lines alone, so the same layer group on the POINT must not bring
        // up a Layer field there.
        survey_test::chooseAttribute(rd, "Layer", kKindLine);
        ASSERT_EQ(rd.read(text), 1);
        ViFields *lineFields = pViLFieldsGet(rd->lines);
        EXPECT_GE(iViFieldsIndexByName(lineFields, "Layer"), 0);
        EXPECT_LT(iViFieldsIndexByName(lineFields, "Color"), 0);
        EXPECT_LT(iViFieldsIndexByName(pViPFieldsGet(rd->points), "Layer"), 0);
    }
    {
        // An X-ref rule sees the attributes before the object joins its collection.
        Reader rd({}, {{"XREF_TABLE", "walls.xrt"}});
        // The rule applies to lines whose Layer is WALL and gives them S_FCODE 1234. The drawing
        // has a line that matches, a line on another layer and a point on WALL, so layer and
        // object kind are each tested by one object that must stay untouched.
        testfiles::writeFile(rd.path("system/walls.xrt"),
                             "[Xref_Info]\r\nversion=3\r\n[Xref0]\r\ndescr=Walls\r\notypes=L\r\noperation=0\r\n"
                             "import=1\r\nmatch1=name:\"Layer\" val:\"WALL\" opr:\"0\"\r\n"
                             "operation1=name:\"S_FCODE\" val:\"1234\"\r\n");
        ASSERT_EQ(rd.read(text), 1);
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "1234");
        EXPECT_EQ(lineField(rd, lines[1], "S_FCODE"), "");
        EXPECT_EQ(pointField(rd, PoPointsGetFirst(rd->points), "S_FCODE"), "");
    }
}

TEST(DxfRead, ScanCollectsValuesPerKind) {
    Reader rd({{"usefcode", "1"}});
    // The scan puts what it finds into this catalogue of the context, so it has to exist before
    // the first scan. It is kept for the later scans in this test, which add to it.
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.dxf");
    testfiles::writeFile(path, file("0 LINE|8 WALL|62 1|0 POLYLINE|8 ROAD|0 VERTEX|8 V|10 0|0 SEQEND|"
                                    "0 POINT|8 P|0 TEXT|8 T|0 MTEXT|8 M|0 HATCH|8 H|"
                                    "0 INSERT|8 I|0 SOLID|8 S|0 CIRCLE|8 WALL|62 2"));
    ASSERT_EQ(boDxfScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    const auto values = [&](const char *name, int kind) { return catalogueValues(rd, name, kind); };
    using V = std::vector<std::string>;
    EXPECT_EQ(values("S_FCODE", kKindLine), (V{"WALL", "ROAD"}));
    EXPECT_EQ(values("Color", kKindLine), (V{"1", "2"}));
    EXPECT_EQ(values("S_FCODE", kKindPoint), (V{"P"}));
    EXPECT_EQ(values("S_FCODE", kKindText), (V{"T", "M"}));
    EXPECT_EQ(values("S_FCODE", kKindPolygon), (V{"H"}));
    // With usefcode on, layers are filed under S_FCODE, and no entry under the other name may
    // appear beside it.
    EXPECT_EQ(pValCatFind(rd->valueCatalogue, "Layer", kKindLine), nullptr);

    // The values of a UTF-8 file are offered as the read gives them.
    testfiles::writeFile(path, file("0 POINT|8 \xC3\x98st", "9 $ACADVER|1 AC1024"));
    ASSERT_EQ(boDxfScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    // P is left from the first scan and the new value is added behind it, already turned from
    // UTF-8 into the ANSI code page. A value offered in another encoding would not match what a
    // read later stores.
    EXPECT_EQ(values("S_FCODE", kKindPoint), (V{"P", "\xD8st"}));

    testfiles::writeFile(path, file(""));
    // A drawing without entities is a successful scan with nothing found. The two checks after it
    // give 0, for a file that is no ASCII DXF and for one that does not exist.
    EXPECT_EQ(boDxfScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    testfiles::writeFile(path, "AutoCAD Binary DXF\r\n");
    EXPECT_EQ(boDxfScanAttributes(rd, path.c_str(), 0, nullptr), 0);
    EXPECT_EQ(boDxfScanAttributes(rd, rd.path("missing.dxf").c_str(), 0, nullptr), 0);
}
