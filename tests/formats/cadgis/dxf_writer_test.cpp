// The DXF writer: group lines and numbers, the fixed file structure (golden files),
// handles, layers, colours, line types, bulges, hatches, texts, failed writes, and
// round trips through our reader.
#include <cmath>
#include <filesystem>
#include <set>

#include "base/geom/geom.h"
#include "dxf_write_util.h"

using namespace dxf_test;

namespace {

std::string goldenDir() {
    return std::string(HV_TEST_FIXTURES) + "/dxf/writer";
}

// Compares with the golden file; HV_UPDATE_GOLDEN=1 writes it afresh.
void expectGolden(const std::string &got, const std::string &name) {
    // Any value of HV_UPDATE_GOLDEN, even 0, rewrites the file, because the code tests just
    // whether the variable is set. The comparison then reads back what was just written, so an
    // update run passes whatever the writer produced; the changed golden files have to be looked
    // at by hand.
    const std::string path = goldenDir() + "/" + name;
    if (std::getenv("HV_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(goldenDir());
        testfiles::writeFile(path, got);
    }
    EXPECT_EQ(got, testfiles::readFile(path)) << name;
}

// Finds the code 9 group that names the variable, then searches the groups after it up to the next
// code 9 or code 0, so a value of the following variable is never taken by mistake. Values keep
// their padding: the handle seed comes back as "    F6". A variable that is absent, or has no
// group of that code, gives "<missing>", which makes a comparison fail with a readable text.
std::string headerValue(const Groups &groups, const char *variable, int code) {
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].code != 9 || groups[i].value != variable) continue;
        for (size_t j = i + 1; j < groups.size() && groups[j].code != 9 && groups[j].code != 0; ++j)
            if (groups[j].code == code) return groups[j].value;
    }
    return "<missing>";
}

// Every group 5 (and 105) value of the file, as numbers.
std::vector<long> handles(const Groups &groups) {
    std::vector<long> out;
    // Values that start with a blank are skipped because $HANDSEED is also a group 5, written with
    // padding. It names the next free handle, not one in use; counting it would raise the highest
    // handle of the one point file from 245 to 246.
    for (const Group &g : groups)
        if ((g.code == 5 || g.code == 105) && !g.value.empty() && g.value[0] != ' ') out.push_back(std::stol(g.value, nullptr, 16));
    return out;
}

// The count nth goes down only on entities of the right type, since && stops before nth-- on the
// others; nth = 1 gives the second match. The pointer refers into the caller's list, so that list
// must outlive it. Too few matches give null.
const Groups *findEntity(const std::vector<Groups> &list, const char *type, size_t nth = 0) {
    for (const Groups &e : list)
        if (value(e, 0) == type && nth-- == 0) return &e;
    return nullptr;
}

}  // namespace

// ---- Group lines and numbers -----------------------------------------------------------

TEST(DxfWriteGroups, RealsIntsStringsAndForeignCodes) {
    // Whole numbers keep one decimal, so 10 becomes "10.0", and other trailing zeros are dropped.
    // 0.03937007874016 is rounded to 0.039370079.
    struct RealCase {
        double value;
        const char *text;
    } reals[] = {{0, "0.0"}, {10, "10.0"}, {1.905, "1.905"}, {0.03937007874016, "0.039370079"}, {-0.3175, "-0.3175"},
                 {50, "50.0"}};
    for (const RealCase &c : reals) EXPECT_EQ(strDxfReal(c.value), c.text) << c.value;

    // Codes are right-aligned to three characters and values to a width that depends on the code:
    // six for 70, 280 and 1070, nine for 90 and 1071. Codes 40 and 330 do not hold integers, so
    // the buffer gets "ERROR" in place of a group.
    struct GroupCase {
        int code;
        int value;
        const char *text;
    } ints[] = {{70, 0, " 70\r\n     0\r\n"},      {90, 1, " 90\r\n        1\r\n"},
                {1071, 2, "1071\r\n        2\r\n"}, {280, 1, "280\r\n     1\r\n"},
                {1070, 278, "1070\r\n   278\r\n"},  {40, 1, "ERROR"},
                {330, 1, "ERROR"}};
    for (const GroupCase &c : ints) {
        DxfWriter w;
        vDxfWriteInt(&w, c.code, c.value);
        EXPECT_EQ(w.buffer, c.text) << c.code;
    }
    // The string writer refuses codes of another kind in the same way: 10 and 1010 are coordinates
    // and 330 is a handle.
    struct StringCase {
        int code;
        const char *text;
    } strings[] = {{0, "  0\r\nX\r\n"}, {9, "  9\r\nX\r\n"},  {100, "100\r\nX\r\n"}, {102, "102\r\nX\r\n"},
                   {1000, "1000\r\nX\r\n"}, {10, "ERROR"}, {330, "ERROR"}, {1010, "ERROR"}};
    for (const StringCase &c : strings) {
        DxfWriter w;
        vDxfWriteString(&w, c.code, "X");
        EXPECT_EQ(w.buffer, c.text) << c.code;
    }
    // Handles are written as upper-case hexadecimal without padding: 246 is F6 and 31 is 1F. The
    // smaller handle written second must not lower the highest one.
    DxfWriter w;
    vDxfWriteHandle(&w, 5, 246);
    vDxfWriteHandle(&w, 330, 31);
    EXPECT_EQ(w.buffer, "  5\r\nF6\r\n330\r\n1F\r\n");
    EXPECT_EQ(w.highestHandle, 246);
}

TEST(DxfWriteGroups, ColoursLineTypesAndBulges) {
    // Red sits in the lowest byte of the colour number, so 255 is pure red (index 1) and 0xFF0000
    // is blue (index 5). The darker mixed values, such as 0x00A0A0 with equal red and green, still
    // go to the basic colours, here yellow (2).
    const std::pair<int32_t, int> colours[] = {
        {255, 1},     {16777215, 252}, {1056816, 9},   {328965, 250}, {0, 250},   {128, 23},
        {0x008000, 121}, {0xC0C0C0, 252}, {0xFF0000, 5}, {0x00FF00, 3}, {0x90A000, 4}, {0x9000A0, 6},
        {0x0000A0, 1}, {0x00A0A0, 2}, {0x00A000, 3}, {0xA00000, 5}};
    for (const auto &[rgb, aci] : colours) EXPECT_EQ(iDxfRgbToAci(rgb), aci) << rgb;

    // Several symbol numbers share one line type, and numbers without a style of their own, the
    // negative one included, fall back to CONTINUOUS.
    const std::pair<int, const char *> types[] = {{1, "DASHED"},     {61, "DASHED"},    {2, "DOTTED"},
                                                  {78, "DOTTED"},    {3, "DASHDOTTED"}, {13, "DASHDOTTED"},
                                                  {4, "DIVIDED"},    {12, "DIVIDED"},   {0, "CONTINUOUS"},
                                                  {5, "CONTINUOUS"}, {-1, "CONTINUOUS"}};
    for (const auto &[symbol, name] : types) EXPECT_STREQ(sDxfLineType(symbol), name) << symbol;

    // The chord is 2 long and s is the signed radius, positive for counter-clockwise. Radius
    // sqrt(2) spans 90 degrees, so the bulge is tan(90/4) = 0.414; the large arc spans 270 degrees
    // and gives tan(270/4) = 2.414. Radius 0.5 is less than half the chord, hence 0. Radius
    // 1.0000004 would strictly give about 0.9991, so the expected 1 shows that near half circles
    // are snapped.
    const Point3d a{0, 0, 0}, b{2, 0, 0};
    struct BulgeCase {
        double s;
        int large;
        double bulge;
    } bulges[] = {
        {1, 0, 1},                               // half circle counter-clockwise
        {-1, 0, -1},                             // clockwise
        {1.0000004, 0, 1},                       // within the half-circle tolerance
        {0.5, 0, 0},                             // no arc fits the chord
        {std::sqrt(2.0), 0, std::tan(kGeoPi / 8)},  // quarter circle
        {std::sqrt(2.0), 1, 1 / std::tan(kGeoPi / 8)},
        {-std::sqrt(2.0), 1, -1 / std::tan(kGeoPi / 8)},
    };
    for (const BulgeCase &c : bulges) EXPECT_NEAR(dDxfBulgeFromArc(a, b, c.s, c.large), c.bulge, 1e-12) << c.s;
    // An empty chord has no arc: no infinite bulge.
    EXPECT_EQ(dDxfBulgeFromArc(a, a, 1, 1), 0);
}

// ---- The file structure ------------------------------------------------------------------

TEST(DxfWriteFile, OnePointGolden) {
    Model m;
    m.point(1, {100, 200, 5});
    Writer w;
    const std::string text = w.write(m);
    expectGolden(text, "one_point.dxf");
    const Groups groups = parseGroups(text);
    EXPECT_EQ(headerValue(groups, "$ACADVER", 1), "AC1014");
    EXPECT_EQ(headerValue(groups, "$DWGCODEPAGE", 3), "ANSI_1252");
    // F6 is 246, one above the highest handle in use, so a program that adds objects can start
    // there without a clash.
    EXPECT_EQ(headerValue(groups, "$HANDSEED", 5), "    F6");
    EXPECT_EQ(headerValue(groups, "$EXTMAX", 20), "200.000000");
    const std::vector<long> h = handles(groups);
    EXPECT_EQ(std::set<long>(h.begin(), h.end()).size(), h.size()) << "a handle twice";
    // 245 is F5. It must stay just below $HANDSEED; a new fixed object in the file moves both
    // numbers and the golden files with them.
    EXPECT_EQ(*std::max_element(h.begin(), h.end()), 245);
    const std::vector<Groups> list = entities(groups);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(value(list[0], 5), "97");  // 151
    // The block records name their layout dictionaries n+92 and n+90 (n = 152).
    EXPECT_NE(text.find("360\r\n0000F4\r\n"), std::string::npos);
    EXPECT_NE(text.find("360\r\n0000F2\r\n"), std::string::npos);
    EXPECT_EQ(text.find("FFFFFF"), std::string::npos);
}

TEST(DxfWriteFile, TwoLayerNamesGolden) {
    Model m;
    // "roads" and "ROADS" must share a layer, as layer names ignore case, and the first spelling
    // wins. The feature code "0" and the line without a code both belong on the standard layer 0,
    // so five objects need just three layers.
    m.point(1, {100, 200, 5}, {{"S_FCODE", "roads"}});
    m.line(2, {{0, 0, 0}, {10, 0, 0}}, {{"S_FCODE", "ROADS"}});
    m.line(3, {{0, 0, 0}, {10, 10, 0}}, {{"S_FCODE", "Water"}});
    m.line(4, {{0, 0, 0}, {10, 5, 0}}, {{"S_FCODE", "0"}});
    m.line(5, {{0, 0, 0}, {5, 5, 0}});
    Writer w({{"attraslayername", "1"}, {"write_layerinfo", "1"}});
    const std::string text = w.write(m);
    expectGolden(text, "two_layers.dxf");
    const Groups groups = parseGroups(text);
    std::vector<std::string> layers;
    for (size_t i = 0; i + 4 < groups.size(); ++i)
        if (groups[i].code == 0 && groups[i].value == "LAYER") layers.push_back(value(Groups(groups.begin() + i, groups.begin() + i + 8), 2));
    EXPECT_EQ(layers, (std::vector<std::string>{"0", "roads", "Water"}));
    // Each POLYLINE is followed by VERTEX and SEQEND entities. Leaving those out makes list[i]
    // match the i-th object added above.
    std::vector<Groups> list;
    for (const Groups &e : entities(groups))
        if (value(e, 0) == "POINT" || value(e, 0) == "POLYLINE") list.push_back(e);
    ASSERT_EQ(list.size(), 5u);
    // Two above the 151 of the one point file, one handle for each added layer. The handles after
    // the layers shift in the same way.
    EXPECT_EQ(value(list[0], 5), "99");  // 153: the layers took 150 and 151, HALVOK 152
    for (const Groups &e : list) EXPECT_FALSE(hasCode(e, 62)) << "write_layerinfo writes no colours";
    EXPECT_EQ(value(list[3], 8), "0");
    EXPECT_EQ(value(list[4], 8), "0");
}

TEST(DxfWriteFile, EmptyDrawingGolden) {
    Model m;
    Writer w;
    const std::string text = w.write(m);
    expectGolden(text, "empty.dxf");
    const Groups groups = parseGroups(text);
    EXPECT_TRUE(entities(groups).empty());
    for (const char *section : {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"}) {
        EXPECT_NE(text.find(std::string("  0\r\nSECTION\r\n  2\r\n") + section + "\r\n"), std::string::npos) << section;
    }
    // The closing group is exactly ten characters long, so this also proves that nothing follows
    // EOF.
    EXPECT_EQ(text.substr(text.size() - 10), "  0\r\nEOF\r\n");
    // One lower than in the one point file, since no entity took a handle.
    EXPECT_EQ(headerValue(groups, "$HANDSEED", 5), "    F5");
}

// ---- Entities ------------------------------------------------------------------------------

TEST(DxfWriteEntities, LayersColoursAndLineTypes) {
    Model m;
    // S_COLOR is an RGB number, so 255 becomes index 1, while Color is already a colour index: 4
    // is written as 4, and 300 is out of range and leaves group 62 out.
    m.line(1, {{0, 0, 1}, {10, 0, 1}}, {{"S_FCODE", "ROAD"}, {"S_COLOR", "255"}, {"S_LINESYMB", "3"}});
    m.line(2, {{0, 0, 1}, {10, 0, 1}}, {{"Color", "300"}, {"LineType", "1"}});
    m.line(3, {{0, 0, 1}, {10, 0, 1}}, {{"S_FCODE", "a<b>:c\r\nd"}, {"Color", "4"}});
    {
        // Converting to 2D makes each line one LWPOLYLINE, so the list has one entry for each
        // line, with no vertices in between. The common height 1 moves into the elevation, group
        // 38. Without attribute layers the feature code is ignored and the layer is LINES.
        const std::vector<Groups> list = writeEntities(m, {{"convto2D", "1"}});
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(value(list[0], 8), "LINES");
        EXPECT_EQ(value(list[0], 62), "1");
        EXPECT_EQ(value(list[0], 6), "DASHDOTTED");
        EXPECT_EQ(value(list[0], 38), "1.000000");
        EXPECT_FALSE(hasCode(list[1], 62)) << "no colour beyond 256";
        EXPECT_EQ(value(list[1], 6), "DASHED");
        EXPECT_EQ(value(list[2], 62), "4");
    }
    // The environment turns the attribute layers on; a name loses what DXF forbids.
    const std::vector<Groups> list = writeEntities(m, {{"convto2D", "1"}}, {{"DXF_ATTRASLAYERNAME", "1"}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(value(list[0], 8), "ROAD");
    EXPECT_EQ(value(list[1], 8), "0");
    // Each forbidden character becomes its own underscore: "<" gives one, ">:" two, and the
    // carriage return and line feed two more.
    EXPECT_EQ(value(list[2], 8), "a_b__c__d");
}

TEST(DxfWriteEntities, ThreeDLinesAndConversionTo2D) {
    struct Case {
        Settings settings;
        std::vector<Point3d> pts;
        const char *type;
    };
    // The first line has one height throughout; the second ends 0.5 higher, which is enough to
    // keep it out of the plain 2D conversion.
    const Point3d flat[] = {{0, 0, 12.5}, {10, 0, 12.5}, {10, 10, 12.5}};
    const Point3d steep[] = {{0, 0, 12.5}, {10, 0, 12.5}, {10, 10, 13}};
    Model m;
    LiLine *a = m.line(1, {flat[0], flat[1], flat[2]});
    LiLine *b = m.line(2, {steep[0], steep[1], steep[2]});
    (void)a;
    (void)b;
    std::vector<Groups> list = writeEntities(m, {{"convto2D", "1"}});
    // The second line is still a 3D POLYLINE, whose vertices are entities too, so the list is
    // longer than two here. With convallto2D it is exactly two.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(value(list[0], 0), "LWPOLYLINE");
    EXPECT_EQ(value(list[0], 38), "12.500000");
    EXPECT_EQ(value(list[1], 0), "POLYLINE");
    list = writeEntities(m, {{"convto2D", "1"}, {"convallto2D", "1"}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(value(list[1], 0), "LWPOLYLINE");
    list = writeEntities(m);
    EXPECT_EQ(value(list[0], 0), "POLYLINE");
}

// A 3D line of two parts is two POLYLINEs (no segment joins the parts), and its arc is
// chords on the arc with z running along it.
TEST(DxfWriteEntities, ThreeDPolylinePerPartWithArcChords) {
    Model m;
    LiLine *l = m.lineParts(1, {{{0, 0, 0}, {10, 0, 10}}, {{100, 0, 0}, {110, 0, 0}}});
    // A positive radius turns clockwise here, the opposite of the sign dDxfBulgeFromArc takes. The
    // chord is 10 long, so radius 5 gives a half circle around (5,0).
    boLiElmSet2pArc(l, LiElmGetFirst(l), 5, 0);  // half circle, clockwise
    const std::vector<Groups> list = writeEntities(m);
    std::vector<std::vector<Point3d>> polylines;
    // A VERTEX is added to the last POLYLINE seen, so this relies on each POLYLINE coming before
    // its vertices.
    for (const Groups &e : list) {
        if (value(e, 0) == "POLYLINE") polylines.emplace_back();
        if (value(e, 0) == "VERTEX")
            polylines.back().push_back({std::stod(value(e, 10)), std::stod(value(e, 20)), std::stod(value(e, 30))});
    }
    ASSERT_EQ(polylines.size(), 2u);
    ASSERT_GT(polylines[0].size(), 10u);
    // The angle around (5,0) falls from 180 to 0 degrees while z climbs from 0 to 10: at the top,
    // (5,5), it is 90 degrees and z is 10 * (1 - 0.5) = 5. The tolerances leave room for the
    // rounding of the written coordinates.
    for (const Point3d &p : polylines[0]) {
        EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 1e-5);
        EXPECT_GE(p.y, -1e-6) << "clockwise from (0,0) to (10,0) runs above the chord";
        EXPECT_NEAR(p.z, 10 * (1 - std::atan2(p.y, p.x - 5) / kGeoPi), 1e-3);
    }
    EXPECT_EQ(polylines[1].size(), 2u);
    // VERTEX and SEQEND entities need handles of their own as well, so the whole list is checked,
    // not just the POLYLINEs.
    std::vector<long> h;
    for (const Groups &e : list) h.push_back(std::stol(value(e, 5), nullptr, 16));
    EXPECT_EQ(std::set<long>(h.begin(), h.end()).size(), h.size());
}

TEST(DxfWriteEntities, PolygonWithIslandAndHatch) {
    Model m;
    YgPolygon *y = YgPolygonsCreate2dLine(m.polygons, 1, "");
    survey_test::addParts(y, {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}}}, false);
    vYgPolygonSetHeight(y, 7.5);
    vAttrSetHostField(pViYFieldsGet(m.polygons), y, "S_HATCHSYMB", "7");
    vAttrSetHostField(pViYFieldsGet(m.polygons), y, "S_HATCHCOLOR", "65280");
    boLiElmSet2pArc(y, LiElmGetNext(y, LiElmGetFirst(y)), -5, 0);  // (10,0) -> (10,10) counter-clockwise
    // One outline for each ring comes first and the hatch last, because the hatch refers to the
    // handles of the outlines.
    const std::vector<Groups> list = writeEntities(m, {}, {{"HATCH_SIZE", "3"}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(value(list[0], 0), "LWPOLYLINE");
    EXPECT_EQ(value(list[0], 90), "4");
    EXPECT_EQ(value(list[0], 70), "  1");
    // Straight segments write no group 42, so the one arc gives one value. Chord 10 with radius 5
    // is a half circle, bulge 1; the stored radius is -5, yet the bulge is positive because both
    // mean counter-clockwise.
    EXPECT_EQ(values(list[0], 42), (std::vector<std::string>{"1.0"}));
    EXPECT_EQ(value(list[1], 90), "3");
    const Groups &hatch = list[2];
    EXPECT_EQ(value(hatch, 0), "HATCH");
    // 65280 is 0x00FF00, pure green, which is index 3.
    EXPECT_EQ(value(hatch, 62), "3");
    // The hatch carries the polygon's height as the z of its elevation point, not as group 38 like
    // the outlines.
    EXPECT_EQ(value(hatch, 30), "7.500000");
    EXPECT_FALSE(hasCode(hatch, 38));
    EXPECT_EQ(value(hatch, 2), "NET");
    EXPECT_EQ(value(hatch, 91), "2");
    // Path type 1 marks the outer ring and 16 the island. The edge counts in group 93 follow the
    // same order, so a reader can tell which edges belong to which path.
    EXPECT_EQ(values(hatch, 92), (std::vector<std::string>{"1", "16"}));
    EXPECT_EQ(values(hatch, 93), (std::vector<std::string>{"4", "3"}));
    // Entry 0 is not a boundary reference; the next two tie the hatch paths to their outlines, in
    // path order.
    EXPECT_EQ(values(hatch, 330)[1], value(list[0], 5));
    EXPECT_EQ(values(hatch, 330)[2], value(list[1], 5));
    // Edge type 1 is a line and 2 an arc. The first four belong to the outer ring, whose second
    // edge is the arc, and the last three to the island.
    EXPECT_EQ(values(hatch, 72), (std::vector<std::string>{"1", "2", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(value(hatch, 73), "1");
    EXPECT_EQ(values(hatch, 53), (std::vector<std::string>{"45.000000", "135.000000"}));
    // Each offset is perpendicular to its line family and scales with HATCH_SIZE: (-3, 3) for the
    // lines at 45 degrees and (-3, -3) for those at 135.
    EXPECT_EQ(values(hatch, 45), (std::vector<std::string>{"-3.000000", "-3.000000"}));
    EXPECT_EQ(values(hatch, 46), (std::vector<std::string>{"3.000000", "-3.000000"}));
}

// The last vertex of a closed line carries the arc of the closing segment, which ends at
// the first vertex of its own part (here the island's), not at the line's first vertex.
TEST(DxfWriteEntities, ArcOnTheClosingSegment) {
    Model m;
    YgPolygon *y = YgPolygonsCreate2dLine(m.polygons, 1, "");
    survey_test::addParts(y, {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}}}, false);
    vAttrSetHostField(pViYFieldsGet(m.polygons), y, "S_HATCHSYMB", "0");
    LiElm *last = LiElmGetFirst(y);
    // Leaves last on the final vertex of the whole polygon, which is the island's (4,4).
    for (LiElm *e = last; e; e = LiElmGetNext(y, e)) last = e;
    // (4,4) -> (2,2), radius 2 counter-clockwise: a quarter circle. Towards (0,0) the chord
    // would be too long for the radius and the arc would be lost.
    ASSERT_TRUE(boLiElmSet2pArc(y, last, -2, 0));
    const std::vector<Groups> list = writeEntities(m);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(hasCode(list[0], 42));
    EXPECT_EQ(value(list[1], 70), "  1");
    // The chord is 2.83 long and the radius 2, so the arc spans 90 degrees and the bulge is
    // tan(22.5 degrees). The chord to (0,0) would be 5.66, longer than the diameter of 4.
    EXPECT_EQ(values(list[1], 42), (std::vector<std::string>{"0.414213562373095"}));
    // The island's hatch path: two line edges and the closing arc.
    const Groups &hatch = list[2];
    EXPECT_EQ(values(hatch, 72), (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "2"}));
    // The edge holds the plain radius; the minus sign of the stored -2 only gives the direction.
    EXPECT_EQ(value(hatch, 40), "2.000000");
}

TEST(DxfWriteEntities, HatchPatternsBySymbol) {
    struct Case {
        const char *symbol;
        const char *pattern;  // null: no HATCH
        const char *angle;
        const char *dx, *dy;
    } cases[] = {
        {"1", nullptr, "", "", ""},          {"", nullptr, "", "", ""},
        {"0", "SOLID", "", "", ""},          {"2", "LINE", "0.000000", "0.000000", "2.000000"},
        {"5", "LINE", "135.000000", "-2.000000", "-2.000000"},
        {"9", "DOTS", "45.000000", "-0.800000", "0.000000"},
        {"13", "LINE", "90.000000", "-6.000000", "0.000000"},
        {"22", "DOTS", "45.000000", "-4.000000", "0.000000"},
        {"40", "DOTS", "45.000000", "-2.000000", "0.000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        Model m;
        m.polygon(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{"S_HATCHSYMB", c.symbol}});
        const std::vector<Groups> list = writeEntities(m, {}, {{"HATCH_SIZE", "0.0005"}});
        const Groups *hatch = findEntity(list, "HATCH");
        if (!c.pattern) {
            EXPECT_EQ(hatch, nullptr);
            continue;
        }
        ASSERT_NE(hatch, nullptr);
        EXPECT_EQ(value(*hatch, 2), c.pattern);
        EXPECT_EQ(value(*hatch, 70), std::string(c.pattern) == "SOLID" ? "1" : "0");
        // A solid fill has no pattern lines, so the angle and offsets of the table are left empty
        // and not compared.
        if (std::string(c.pattern) == "SOLID") {
            EXPECT_FALSE(hasCode(*hatch, 53));
            continue;
        }
        EXPECT_EQ(value(*hatch, 53), c.angle);
        EXPECT_EQ(value(*hatch, 45), c.dx);
        EXPECT_EQ(value(*hatch, 46), c.dy);
    }
    // A NaN compares false with every limit, so a plain "smaller than" test would let it through.
    // It must end at the default 2 with the same message as a small number.
    Writer w({}, {{"HATCH_SIZE", "nan"}});
    Model m;
    m.polygon(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{"S_HATCHSYMB", "2"}});
    const std::string text = w.write(m);
    EXPECT_NE(text.find(" 46\r\n2.000000\r\n"), std::string::npos);
    EXPECT_NE(w.log().find("Hlv2conv: HATCH_SIZE too small ! Using default."), std::string::npos);
}

TEST(DxfWriteEntities, Texts) {
    Model m;
    // The written height is half of S_TEXTHEIGHT, 4 giving 2.000, and the angle changes from
    // radians to degrees. The flags 4 | 0x40 come out as centred (72 = 1) and middle (73 = 2),
    // with the insertion point in group 11.
    addText(m, 1, {10, 20, 0}, "one line", {{"S_TEXTHEIGHT", "4"}}, kGeoPi / 2, 4 | 0x40);
    // Both a real line break and a typed backslash followed by n become \P. Braces and other
    // backslashes have a meaning in MTEXT and are escaped, so they read back as characters.
    addText(m, 2, {600000, 6600000, 0}, "first\r\nsecond\\nthird {x}\\y", {}, 0, 2 | 0x40);
    // The break becomes the two characters \P, so the text is 300 + 2 + 299 = 601 long: two pieces
    // of 250 in group 3 and the remaining 101 in group 1.
    addText(m, 3, {0, 0, 0}, (std::string(300, 'a') + "\n" + std::string(299, 'b')).c_str());
    const std::vector<Groups> list = writeEntities(m);
    ASSERT_EQ(list.size(), 3u);
    const Groups &t = list[0];
    EXPECT_EQ(value(t, 0), "TEXT");
    EXPECT_EQ(value(t, 8), "TEXTS");
    EXPECT_EQ(value(t, 40), "2.000");
    EXPECT_EQ(value(t, 50), "90.000000");
    EXPECT_EQ(value(t, 72), "  1");
    EXPECT_EQ(value(t, 11), "10.000000");
    EXPECT_EQ(value(t, 73), "  2");
    EXPECT_EQ(values(t, 100).back(), "AcDbText");
    const Groups &mt = list[1];
    EXPECT_EQ(value(mt, 0), "MTEXT");
    EXPECT_EQ(value(mt, 1), "first\\Psecond\\Pthird \\{x\\}\\\\y");
    EXPECT_EQ(value(mt, 40), "  1");
    // Middle right: attachment 6; no TEXT alignment groups, which MTEXT reads otherwise.
    EXPECT_EQ(value(mt, 71), "  6");
    // In MTEXT group 72 is the drawing direction, not the alignment it is in TEXT, so exactly one
    // may be present.
    EXPECT_EQ(values(mt, 72), (std::vector<std::string>{"  5"}));
    EXPECT_FALSE(hasCode(mt, 11));
    EXPECT_FALSE(hasCode(mt, 73));
    const Groups &big = list[2];
    const std::vector<std::string> pieces = values(big, 3);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 250u);
    EXPECT_EQ(pieces[1].size(), 250u);
    EXPECT_EQ(value(big, 1).size(), 101u);
    EXPECT_EQ(value(big, 71), "  1");
}

TEST(DxfWriteEntities, PointSymbolsAnnotationsAndHandles) {
    Model m;
    m.point(1, {5, 6, 0}, {{"S_TEXTSTYLE", "x"}, {"S_TEXTSYMB", "65"}, {"S_TEXTHEIGHT", "2"}, {"NAME", "P1"}});
    m.point(2, {7, 8, 0}, {{"S_TEXTSTYLE", "x"}, {"S_TEXTSYMB", "10"}, {"NAME", "P2"}});
    m.line(3, {{0, 0, 0}, {1, 1, 0}});
    addText(m, 4, {1, 1, 0}, "t");
    Writer w({{"useattr_annot", "1"}, {"attr_annot2", "NAME"}});
    // Turns on a second pass over the points, which adds a POINT for those the first pass wrote as
    // a text symbol.
    w->writeTextAndPoint = 1;
    const Groups groups = parseGroups(w.write(m));
    const std::vector<Groups> list = entities(groups);
    std::vector<std::string> types;
    for (const Groups &e : list) types.push_back(value(e, 0));
    // The first pass gives the symbol "A", then the second point with its annotation, the line and
    // the text; the last two entries come from the second pass. The annotation of the first point
    // appears there and not beside its symbol.
    EXPECT_EQ(types, (std::vector<std::string>{"TEXT", "POINT", "TEXT", "POLYLINE", "VERTEX", "VERTEX", "SEQEND",
                                               "TEXT", "POINT", "TEXT"}));
    const Groups &symbol = list[0];
    // Symbol code 65 is the letter A. Its height is again half of S_TEXTHEIGHT, and the true point
    // (5) stands in group 11 while group 10 is moved aside to 6.
    EXPECT_EQ(value(symbol, 1), "A");
    EXPECT_EQ(value(symbol, 40), "1.000");
    EXPECT_EQ(value(symbol, 7), "HALVOK");
    EXPECT_EQ(value(symbol, 10), "6.000000");
    EXPECT_EQ(value(symbol, 72), "  1");
    EXPECT_EQ(value(symbol, 11), "5.000000");
    EXPECT_EQ(value(list[1], 10), "7.000000") << "code 10 is no symbol: a POINT";
    EXPECT_EQ(value(list[2], 1), "P2");
    EXPECT_EQ(value(list[2], 40), "5.000");
    // The second pass writes the symbol point as a POINT with its annotation.
    EXPECT_EQ(value(list[8], 10), "5.000000");
    EXPECT_EQ(value(list[9], 1), "P1");
    // Point 1 is written twice, as a symbol and as a POINT, and each copy needs a handle of its
    // own.
    const std::vector<long> h = handles(groups);
    EXPECT_EQ(std::set<long>(h.begin(), h.end()).size(), h.size()) << "a handle twice";
}

// Triangle nets and point clouds have no DXF entity here: the rest is written, and the
// writer leaves the nets and clouds for the road's own count of what was not written.
TEST(DxfWriteEntities, NetsAndCloudsAreLeftToTheRoad) {
    Writer w;
    Model m;
    m.point(1, {1, 2, 3});
    TrNetsCreateNet(m.nets, 2, "");
    PtCloudsCreateCloud(m.clouds, 3, "");
    PtCloudsCreateCloud(m.clouds, 4, "");
    const std::vector<Groups> list = entities(parseGroups(w.write(m)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(value(list[0], 0), "POINT");
    EXPECT_TRUE(survey_test::g_errors.empty());
}

// A line of one vertex is no polyline; it is said, not dropped silently, and a drawing
// left without entities still reads back as an empty drawing.
TEST(DxfWriteEntities, LinesOfOneVertexAreReported) {
    Writer w;
    Model m;
    m.line(1, {{1, 2, 0}});
    const std::vector<Groups> list = entities(parseGroups(w.write(m)));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(survey_test::g_errors,
              (std::vector<std::string>{"Hlv2conv/DXF: " + w.path("out.dxf") +
                                        ": 1 line with fewer than two vertices not written"}));
}

// What DXF cannot hold is said in one message: clothoids are joined straight, and the
// islands of a polygon without a hatch symbol are closed polylines of their own.
TEST(DxfWriteEntities, ClothoidsAndUnhatchedIslandsAreSaid) {
    Writer w;
    Model m;
    // Created as a 2D line, it is written as one LWPOLYLINE; a 3D line would add its vertices to
    // the count below.
    LiLine *l = LiLinesCreate2dLine(m.lines, 1, "");
    for (const Point3d &p : {Point3d{0, 0, 0}, Point3d{10, 0, 0}, Point3d{20, 5, 0}}) LiLineAddP(l, nullptr, &p);
    boLiElmSetType(l, LiElmGetFirst(l), kLiElmClothoid);
    YgPolygon *y = YgPolygonsCreate2dLine(m.polygons, 2, "");
    survey_test::addParts(y, {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}}}, false);
    const std::vector<Groups> list = entities(parseGroups(w.write(m)));
    EXPECT_EQ(list.size(), 3u);  // the line and the polygon's two rings, no HATCH
    EXPECT_EQ(survey_test::g_errors,
              (std::vector<std::string>{"Hlv2conv/DXF: " + w.path("out.dxf") +
                                        ": 1 clothoid is written as a straight segment; 1 polygon with "
                                        "islands has no hatch symbol (S_HATCHSYMB): its rings are written as closed "
                                        "polylines, and its islands read back as polygons of their own"}));
}

TEST(DxfWriteEntities, FailedWriteIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // On /dev/full opening succeeds and writing fails for lack of space, so the error has to come
    // from the write and the close. The steps are called one by one here to check each result.
    Writer w;
    Model m;
    m.point(1, {1, 2, 3});
    vCnvGrowWriteExtent(w, m.points, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(boDxfOpen(w, "/dev/full", "w", 0), 1);
    EXPECT_EQ(boDxfWrite(w, nullptr, m.points, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(boDxfClose(w), 0);
    EXPECT_EQ(boDxfWrite(w, nullptr, m.points, nullptr, nullptr, nullptr, nullptr), 0) << "no file open";
}
