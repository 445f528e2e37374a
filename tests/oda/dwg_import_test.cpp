// The DWG/DXF row through the CAD kit: settings and environment keys, units and
// extents, render and block-reference methods, the view's grouping, the sink, hatch
// outlines, attributes and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/msg.h"
#include "formats/survey/survey_test_util.h"
#include "oda/oda.h"
#include "tests/oda/oda_test_util.h"
#include "platform/cadkit/kit_fixtures.h"
#include "xref/xref.h"

using namespace survey_test;

namespace {

// Writes each pair as a group code line followed by its value line, so {0, "LINE"} becomes
// "0\nLINE\n". The pairs keep their order and codes may repeat, which vertex lists need: an
// LWPOLYLINE gives codes 10 and 20 once per vertex.
std::string dxf(std::initializer_list<std::pair<int, std::string>> groups) {
    std::string s;
    for (const auto &[c, v] : groups) s += std::to_string(c) + "\n" + v + "\n";
    return s;
}

// A drawing of the given tables, blocks and entities (R2000 text).
std::string drawing(const std::string &entities, const std::string &blocks = "", const std::string &header = "") {
    // The header argument is spliced into the HEADER section before its ENDSEC, so it must hold
    // bare groups such as 9 $INSUNITS, 70 4. The layer table gives L3 colour 3 and REF colour 5,
    // and the by-layer colours expected further down rest on those two numbers. Without a header
    // argument the drawing states no $INSUNITS.
    return dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}}) + header +
           dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {5, "10"},
                {2, "L3"}, {62, "3"}, {0, "LAYER"}, {5, "11"}, {2, "REF"}, {62, "5"}, {0, "ENDTAB"}, {0, "ENDSEC"},
                {0, "SECTION"}, {2, "BLOCKS"}}) +
           blocks + dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + entities + dxf({{0, "ENDSEC"}, {0, "EOF"}});
}

// std::to_string prints six decimals, so 2.00005 reaches the file as 2.000050. A coordinate that
// needs finer steps than 0.000001 would be rounded before the reader sees it.
std::string line(double x1, double y1, double x2, double y2, const std::string &layer = "0") {
    return dxf({{0, "LINE"}, {8, layer}, {10, std::to_string(x1)}, {20, std::to_string(y1)}, {30, "0"},
                {11, std::to_string(x2)}, {21, std::to_string(y2)}, {31, "0"}});
}
std::string circle(double x, double y, double r, const std::string &layer = "0") {
    return dxf({{0, "CIRCLE"}, {8, layer}, {10, std::to_string(x)}, {20, std::to_string(y)}, {30, "0"}, {40, std::to_string(r)}});
}
// The base point is the origin, so a reference shifts the body by exactly its insertion point: a
// circle at x 10 in a block inserted at x 100 lands at 110.
std::string block(const std::string &name, const std::string &body) {
    return dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}) + body + dxf({{0, "ENDBLK"}});
}
// The scale goes to x and y (groups 41 and 42) and z is left unstated. The default layer REF
// differs from the layers used inside the blocks, so a result shows whether its layer came from
// the reference or from the part.
std::string insert(const std::string &name, double x, double y, double scale = 1, const std::string &layer = "REF") {
    return dxf({{0, "INSERT"}, {8, layer}, {2, name}, {10, std::to_string(x)}, {20, std::to_string(y)}, {30, "0"},
                {41, std::to_string(scale)}, {42, std::to_string(scale)}});
}

// Opens, reads and closes data as in.dxf through the row's entries.
int readDxf(Context &rd, const std::string &data, const std::string &name = "in.dxf") {
    // Returns -1 when the open fails, otherwise what the read returned, so callers can tell a
    // refused file from a failed read. The close is checked with EXPECT and runs even after a
    // failed read, and it must leave formatState null so that the context can open another file.
    const std::string path = rd.path(name);
    writeFile(path, data);
    if (!boOdaDwgOpen(rd, path.c_str(), "", 0)) return -1;
    int r = boOdaDwgRead(rd);
    EXPECT_EQ(boOdaDwgClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
    return r;
}

std::string field(ViFields *fields, const void *object, const char *name) {
    const char *v = sViFieldsGetFieldByName(fields, object, name);
    return v ? v : "<none>";
}

// Counts a part end only when another element follows it, so a closing part end at the tail does
// not add a part. A line with no part ends, or with no elements at all, counts as one part.
int parts(const LiLine *l) {
    int n = 1;
    for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e))
        if (LiElmGetType(e) == kLiElmPartEnd && LiElmGetNext(l, e)) ++n;
    return n;
}

// The environment value replaces the ini value only when it reads as a number above 0. With
// render_method=3 in the ini, "2" gives 2; with render_method=1, "x" leaves 1; with neither
// usable, as for "0", "-2" or "abc" over an ini without the key, the result is the default 3.
TEST(OdaSettings, EnvironmentKeysWinOnlyAbove0) {
    struct Case {
        const char *ini, *env;
        int expected;
    } cases[] = {{"", nullptr, 3}, {"render_method=1\n", nullptr, 1}, {"", "0", 3}, {"", "-2", 3},
                 {"", "abc", 3},   {"render_method=3\n", "2", 2},    {"render_method=1\n", "x", 1}};
    for (const Case &c : cases) {
        Context rd(false);
        // The ini has to be in place before the open, because the settings are checked on the
        // state the open creates. It also carries blockref_method=3, which the environment's 1
        // must beat, and unitoverride=5, which is expected to come out as 1.
        writeFile(rd.path("personal/hlv2cnv.ini"), std::string("[Cnv_DWGDIRECT_Import]\n") + c.ini +
                                                        "blockref_method=3\nunitoverride=5\n");
        if (c.env) vCnvSetEnv(rd, "DWG.RENDERMETHOD", c.env);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", "1");
        std::string path = rd.path("a.dxf");
        writeFile(path, drawing(line(0, 0, 1, 1)));
        ASSERT_EQ(boOdaDwgOpen(rd, path.c_str(), "", 0), 1);
        // The state exists only between open and close, so it is inspected here and not after a
        // full readDxf, which closes the file itself.
        auto *s = static_cast<OdaDwgImportState *>(rd->formatState);
        EXPECT_EQ(s->render_method, c.expected) << c.ini << " / " << (c.env ? c.env : "-");
        EXPECT_EQ(s->blockref_method, 1);
        EXPECT_EQ(s->unitoverride, 1);
        // The ini sets none of these three, so the values are the built-in defaults.
        EXPECT_DOUBLE_EQ(s->circlesegmentation, 16);
        EXPECT_DOUBLE_EQ(s->maxcircledeviation, 0.001);
        EXPECT_EQ(s->distanceBetweenKnots, 4);
        EXPECT_EQ(boOdaDwgClose(rd), 1);
    }
    // Close without a state does nothing.
    Context rd(false);
    EXPECT_EQ(boOdaDwgClose(rd), 1);
}

// A .dxf to write reaches this row by its extension; it only reads, and says which
// row writes DXF.
TEST(OdaOpen, AWriteIsRefusedNamingTheRowThatWritesDxf) {
    // The context is set up for writing, and the refusal must come from the "w" mode: the open
    // returns 0 and leaves exactly one message, which points the user to the format that can do
    // the job.
    Context wr(true);
    EXPECT_EQ(boOdaDwgOpen(wr, wr.path("out.dxf").c_str(), "w", 0), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("DXF files are written by the DXF (Autocad) format, id 2 (hv2conv --to 2)"),
              std::string::npos)
        << g_errors[0];
}

// The factors are metres per drawing unit: code 4, millimetres, gives 0.001 and code 6 gives 1.
// Code 0 and codes outside the table, here 25 and -1, fall back to 1, which leaves the coordinates
// as they are.
TEST(OdaUnits, EveryCodeHasItsSize) {
    struct Case {
        int code;
        double factor;
    } cases[] = {{0, 1.0},     {4, 0.001},   {6, 1.0},     {9, 2.54e-5},  {11, 1e-10},
                 {18, 1.495978707e11}, {19, 9.4607304725808e15}, {20, 3.0856775814913673e16},
                 {21, 0.3048006096012192}, {22, 0.0254000508001016}, {23, 0.9144018288036576},
                 {24, 1609.3472186944373}, {25, 1.0}, {-1, 1.0}};
    // The ratio is compared instead of the difference because the factors run from 1e-10 to 3e16.
    // An absolute tolerance of 1e-12 would be far too strict for the parsec and would hide a one
    // percent error in the smallest unit.
    for (const Case &c : cases) EXPECT_NEAR(dOdaDwgUnitFactor(c.code) / c.factor, 1.0, 1e-12) << c.code;
}

TEST(OdaUnits, AgreeWithEzdxfsTable) {
    KITFX_REQUIRE();
    // ezdxf's light year and parsec follow other definitions than the IAU sizes used
    // here; its other entries are rounded to about ten digits.
    for (const auto &row : kitfx::facts("unit")) {
        int code = static_cast<int>(row[0]);
        if (code == 19 || code == 20) continue;
        // The table holds units per metre, the reciprocal of the factor, so the product must be 1:
        // for millimetres 0.001 times 1000.
        EXPECT_NEAR(dOdaDwgUnitFactor(code) * row[1], 1.0, 1e-8) << code;
    }
}

// The four numbers are xmin, ymin, xmax and ymax, already in metres. An inverted extent in the
// header is worked out again without a message when that is possible; otherwise the call returns 0
// and shows why.
TEST(OdaExtent, IsScaledAsAReadWouldAndRecomputedOnce) {
    KITFX_REQUIRE();
    vMsgClearShown();
    Context ctx(false);
    double e[4] = {0, 0, 0, 0};
    // INSUNITS 4: millimetres, so the line to (1000, 1000) ends at (1, 1).
    ASSERT_EQ(boOdaDwgGetExtent(ctx, kitfx::path("units_4.dxf").c_str(), e), 1);
    EXPECT_NEAR(e[2], 1.0, 1e-12);
    EXPECT_NEAR(e[3], 1.0, 1e-12);
    ASSERT_EQ(boOdaDwgGetExtent(ctx, kitfx::path("inverted_ext.dxf").c_str(), e), 1);
    // Nothing may have been shown up to here. That also lets the exact comparison below see the
    // failure text alone, since the shown messages were cleared only at the start.
    EXPECT_EQ(iMsgShownCount(), 0);
    EXPECT_DOUBLE_EQ(e[0], 1);
    EXPECT_DOUBLE_EQ(e[3], 4);
    EXPECT_EQ(boOdaDwgGetExtent(ctx, kitfx::path("inverted_empty.dxf").c_str(), e), 0);
    EXPECT_EQ(strMsgShown(), "DwgDirect Error: Invalid file extent, EXTMAX < EXTMIN\nBailing out");
    // During an open file of the same context: the file stays open and readable.
    std::string path = kitfx::path("kinds_r2018.dxf");
    // The extent query comes between the open and the read of another file on the same context. It
    // must therefore keep its own state: if it replaced or freed the context's formatState, the
    // read after it would no longer have the file opened here.
    ASSERT_EQ(boOdaDwgOpen(ctx, path.c_str(), "", 0), 1);
    ASSERT_EQ(boOdaDwgGetExtent(ctx, kitfx::path("units_4.dxf").c_str(), e), 1);
    ASSERT_EQ(boOdaDwgRead(ctx), 1);
    EXPECT_GT(iLiLinesGetCount(ctx->lines), 0);
    EXPECT_EQ(boOdaDwgClose(ctx), 1);
}

// The drawing states no units, so its own factor is 1 and x stays 5. A valid override of 1 makes
// the same 5 come out as 0.005, while 0 and -3 are refused with a line in the log and the file's
// units stand.
TEST(OdaUnits, ABadOverrideFactorKeepsTheFilesUnits) {
    struct Case {
        const char *factor;
        double x;
    } cases[] = {{"1", 0.005}, {"0", 5.0}, {"-3", 5.0}};
    for (const Case &c : cases) {
        // The second argument is true here because the message is looked up through rd.log()
        // below.
        Context rd(false, true);
        writeFile(rd.path("personal/hlv2cnv.ini"),
                  std::string("[Cnv_DWGDIRECT_Import]\nunitoverride=1\nunitfactor=") + c.factor + "\n");
        ASSERT_EQ(readDxf(rd, drawing(line(5, 0, 6, 0))), 1);
        Point3d p;
        vLiElmGetP(LiLinesGetFirst(rd->lines), LiElmGetFirst(LiLinesGetFirst(rd->lines)), &p);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.factor;
        if (c.x == 5.0) {
            EXPECT_NE(rd.log().find("unitfactor is not a positive number"), std::string::npos);
        }
    }
}

// Methods 1 and 3 each give the four nets and method 2 gives none, while the outlines as lines
// come with methods 2 and 3. Method 3 thus acts as both passes together, and the point count of 2
// shows that running two passes does not bring the points in twice.
TEST(OdaRead, RenderMethodsChooseThePasses) {
    KITFX_REQUIRE();
    struct Case {
        const char *method;
        int nets, lines;
    } cases[] = {{"1", 4, 14}, {"2", 0, 14 + 3}, {"3", 4, 14 + 3}};
    for (const Case &c : cases) {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.RENDERMETHOD", c.method);
        std::string data = testfiles::readFile(kitfx::path("kinds_r2018.dxf"));
        ASSERT_EQ(readDxf(rd, data), 1);
        EXPECT_EQ(iTrNetsGetCount(rd->trNets), c.nets) << c.method;
        // Wireframe passes bring the polyface, the mesh and the 3DFACE as face outlines
        // (without a net collection they would be dropped).
        EXPECT_GE(iLiLinesGetCount(rd->lines), c.method[0] == '1' ? 1 : 14) << c.method;
        EXPECT_EQ(iPoPointsGetCount(rd->points), 2) << c.method;  // the point and the circle's centre
    }
}

TEST(OdaRead, AClosedPolygonMeshIsOneNetAllRound) {
    // A 3 x 4 mesh closed in both directions (a torus of 12 points): 24 triangles on
    // 12 points, the wrap-around cells sharing the points of the first row and column.
    std::string data = dxf({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "49"}, {71, "3"}, {72, "4"}});
    // In the header above, flag 49 is 1 + 16 + 32: closed in M, a polygon mesh, closed in N, with
    // M 3 and N 4. The vertices must follow row by row with n running fastest, and 64 marks each
    // as a mesh vertex.
    for (int m = 0; m < 3; ++m)
        for (int n = 0; n < 4; ++n)
            data += dxf({{0, "VERTEX"}, {8, "0"}, {10, std::to_string(n * 10)}, {20, std::to_string(m * 10)},
                         {30, std::to_string(m * n)}, {70, "64"}});
    data += dxf({{0, "SEQEND"}, {8, "0"}});
    Context rd(false);
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "1");
    ASSERT_EQ(readDxf(rd, drawing(data)), 1);
    ASSERT_EQ(iTrNetsGetCount(rd->trNets), 1);
    // Closed both ways there are 3 x 4 = 12 cells of two triangles, hence 24; an open mesh would
    // have 2 x 3 = 6 cells and 12 triangles. If the wrap-around cells added their own copies of
    // the first row and column, the point count would rise to 4 x 5 = 20.
    EXPECT_EQ(iTrNetGetPointCount(TrNetsGetFirst(rd->trNets)), 12);
    EXPECT_EQ(iTrNetGetTriangleCount(TrNetsGetFirst(rd->trNets)), 24);
}

// The same reference is read three ways. Method 1 leaves a point at the insertion, method 2 groups
// the block's outlines into one line of several parts, and method 3 makes a separate object of
// each part. In each case BlockRef names the block.
TEST(OdaRead, BlockReferenceMethods) {
    const std::string blocks = block("B", line(0, 0, 1, 0, "L3") + line(5, 0, 6, 0) + circle(10, 0, 1));
    const std::string data = drawing(insert("B", 100, 0), blocks);
    {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", "1");
        ASSERT_EQ(readDxf(rd, data), 1);
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 0);
        // The point stands at the insertion point, x 100, and nothing of the block's contents is
        // imported.
        EXPECT_DOUBLE_EQ(pPoPointGetP(PoPointsGetFirst(rd->points))->x, 100);
        EXPECT_EQ(field(pViPFieldsGet(rd->points), PoPointsGetFirst(rd->points), "BlockRef"), "B");
    }
    {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", "2");
        ASSERT_EQ(readDxf(rd, data), 1);
        ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
        LiLine *l = LiLinesGetFirst(rd->lines);
        // The parts are the two lines and the circle. The circle's centre, which becomes a point
        // under method 3, is not made here.
        EXPECT_EQ(parts(l), 3);
        EXPECT_TRUE(boLiLineIsPolygon(l));
        // The grouped line has one set of attributes, and they are the reference's: its layer is
        // REF although the first part lies on L3.
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, "Layer"), "REF");
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, "BlockRef"), "B");
    }
    {
        Context rd(false);
        vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", "3");
        ASSERT_EQ(readDxf(rd, data), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), 3);
        ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
        // The one point is the circle's centre, 10 in the block plus the insertion at 100.
        EXPECT_DOUBLE_EQ(pPoPointGetP(PoPointsGetFirst(rd->points))->x, 110);
        LiLine *first = LiLinesGetFirst(rd->lines);
        // A part with a real layer of its own keeps it, and its colour 3 comes from that layer,
        // not from REF, whose colour is 5.
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), first, "Layer"), "L3");
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), first, "Color"), "3");
        EXPECT_EQ(field(pViLFieldsGet(rd->lines), first, "BlockRef"), "B");
    }
}

// Every object an entity makes carries its attributes: each line of a split MTEXT, and
// under method 3 each part of a reference, with layer 0 and the by-block colour and
// line type taken from the reference (through nested references too).
TEST(OdaRead, EveryObjectOfAnEntityCarriesItsAttributes) {
    // The C++ literal holds a single backslash, so the file carries one\Ptwo. \P is MTEXT's
    // paragraph break, which is why this one entity yields two texts.
    const std::string mtext = dxf({{0, "MTEXT"}, {5, "1A"}, {8, "L3"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "one\\Ptwo"}});
    const std::string byBlock = dxf({{0, "LINE"}, {8, "0"}, {62, "0"}, {6, "ByBlock"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
    const std::string text = dxf({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "t"}});
    // The nested reference is itself on layer 0 with by-block colour and line type. The line
    // inside IN can therefore get REF, 5 and DASHED only if the values are passed down from the
    // outer reference through this one.
    const std::string inner =
        dxf({{0, "INSERT"}, {8, "0"}, {62, "0"}, {6, "ByBlock"}, {2, "IN"}, {10, "5"}, {20, "0"}, {30, "0"}});
    const std::string blocks = block("B", byBlock + text + inner) + block("IN", byBlock);
    const std::string outer = dxf({{0, "INSERT"}, {5, "2B"}, {8, "REF"}, {62, "5"}, {6, "DASHED"}, {2, "B"}, {10, "100"},
                                   {20, "0"}, {30, "0"}});
    Context rd(false);
    vCnvSetEnv(rd, "DWG.BLOCKREFMETOD", "3");
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd, drawing(mtext + outer, blocks)), 1);
    ViFields *tf = pViTFieldsGet(rd->texts);
    // Three texts: two from the split MTEXT and the "t" inside block B. The MTEXT comes first in
    // the entities, so its pieces are the first two in the collection.
    ASSERT_EQ(iTeTextsGetCount(rd->texts), 3);
    TeText *first = TeTextsGetFirst(rd->texts), *second = TeTextsGetNext(rd->texts, first);
    for (TeText *t : {first, second}) {
        EXPECT_EQ(field(tf, t, "Layer"), "L3");
        EXPECT_EQ(field(tf, t, "Acad_ID"), "1A");
    }
    TeText *part = TeTextsGetNext(rd->texts, second);
    EXPECT_EQ(field(tf, part, "Layer"), "REF");
    EXPECT_EQ(field(tf, part, "Color"), "5");  // by layer: REF's colour
    EXPECT_EQ(field(tf, part, "BlockRef"), "B");
    ViFields *lf = pViLFieldsGet(rd->lines);
    // One line comes straight from B and one from IN inside it; both must show the outer
    // reference's values.
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 2);
    for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l)) {
        EXPECT_EQ(field(lf, l, "Layer"), "REF");
        EXPECT_EQ(field(lf, l, "Color"), "5");
        // DASHED is stated only on the outer reference, so this is the check that cannot pass by
        // way of the layer: the colour 5 belongs to both the reference and its layer REF.
        EXPECT_EQ(field(lf, l, "Linetype"), "DASHED");
    }
}

// A point cannot be a part of a line, so when a reference is grouped its points become objects of
// their own. They keep the layer they have in the block, while the grouped line takes the
// reference's. No method key is set, so this also holds the default to grouping.
TEST(OdaRead, PointsInAGroupedReferenceKeepTheirOwnAttributes) {
    // The point sits in block coordinates (1, 0); the reference at (100, 0) with scale
    // 2 places it at (102, 0).
    const std::string point = dxf({{0, "POINT"}, {8, "L3"}, {10, "1"}, {20, "0"}, {30, "0"}});
    const std::string data = drawing(insert("B", 100, 0, 2), block("B", line(0, 0, 1, 0) + point));
    Context rd(false);
    ASSERT_EQ(readDxf(rd, data), 1);
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    PoPoint *p = PoPointsGetFirst(rd->points);
    EXPECT_DOUBLE_EQ(pPoPointGetP(p)->x, 102);
    EXPECT_EQ(field(pViPFieldsGet(rd->points), p, "Layer"), "L3");
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), LiLinesGetFirst(rd->lines), "Layer"), "REF");
}

// Reading a hatch marks its outline to become a polygon. When the read extent drops that outline,
// the mark must go with it, or the next outline would become a polygon too. The square is closed
// on purpose: being closed alone must still give a line.
TEST(OdaRead, ADroppedHatchLeavesTheNextOutlineALine) {
    const std::string hatch = dxf({{0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"},
                                   {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "2"}, {72, "0"},
                                   {73, "1"}, {93, "3"}, {10, "500"}, {20, "500"}, {10, "501"}, {20, "500"},
                                   {10, "501"}, {20, "501"}, {97, "0"}, {75, "0"}, {76, "1"}, {98, "0"}});
    const std::string square = dxf({{0, "LWPOLYLINE"}, {8, "0"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "1"},
                                    {20, "0"}, {10, "1"}, {20, "1"}, {10, "0"}, {20, "1"}});
    Context rd(false);
    // The hatch lies near (500, 500), outside this window, and the square from 0 to 1 lies inside
    // it. The extent has to be set before the read for the hatch to be dropped.
    const double extent[4] = {-1, -1, 2, 2};
    ASSERT_EQ(boCnvSetReadExtent(rd, extent), 1);
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd, drawing(hatch + square)), 1);
    EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), 0);
    EXPECT_EQ(iLiLinesGetCount(rd->lines), 1);
}

// The window is x 0 to 2 and y -1 to 1. A line and a point both start at x 2.00005, and only the
// point survives, so the tolerance of the point test must not be expected of lines.
TEST(OdaRead, ReadExtentKeepsWhatTouchesIt) {
    const std::string point = dxf({{0, "POINT"}, {8, "0"}, {10, "2.00005"}, {20, "0"}, {30, "0"}});
    const std::string data =
        drawing(line(0, 0, 1, 0) + line(2.00005, 0, 3, 0) + point + line(5, 5, 6, 6) + line(-1, 0.5, 0.5, 0.5));
    Context rd(false);
    const double extent[4] = {0, -1, 2, 1};
    ASSERT_EQ(boCnvSetReadExtent(rd, extent), 1);
    ASSERT_EQ(readDxf(rd, data), 1);
    // Kept: the line inside and the one partly inside; dropped: the line beyond the
    // edge and the one far outside. The point 0.00005 beyond the edge is kept (the
    // inside test allows 1e-4).
    EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
    std::vector<double> starts;
    for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l)) {
        Point3d p;
        vLiElmGetP(l, LiElmGetFirst(l), &p);
        starts.push_back(p.x);
    }
    // The start at -1 shows that a line partly inside is kept whole and not clipped at the
    // window's edge. The comparison also fixes the order, which is that of the file.
    EXPECT_EQ(starts, (std::vector<double>{0, -1}));
}

// Each hatch becomes one polygon holding its loops as parts, with the elevation and the normal
// applied to the vertices.
TEST(OdaRead, HatchOutlinesBecomePolygonsInTheirPlane) {
    KITFX_REQUIRE();
    Context rd(false, true);
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd, testfiles::readFile(kitfx::path("hatches.dxf"))), 1);
    ASSERT_EQ(iYgPolygonsGetCount(rd->polygons), 4);
    // The fills are not imported, and the log says so once.
    EXPECT_NE(rd.log().find("4 hatches are read as their outlines; their fill patterns"), std::string::npos) << rd.log();
    YgPolygon *second = YgPolygonsGetNext(rd->polygons, YgPolygonsGetFirst(rd->polygons));
    // Elevation 5 reaches every vertex of the edge loop.
    for (LiElm *e = LiElmGetFirst(second); e; e = LiElmGetNext(second, e)) {
        Point3d p;
        vLiElmGetP(second, e, &p);
        EXPECT_DOUBLE_EQ(p.z, 5);
    }
    EXPECT_GT(dLiLineArea(second, 0), 0);
    // The last hatch: an outer ring and a full circle as its island.
    YgPolygon *last = second;
    while (YgPolygonsGetNext(rd->polygons, last)) last = YgPolygonsGetNext(rd->polygons, last);
    EXPECT_EQ(parts(last), 2);
    // A hatch with a turned normal lands where it is drawn: OCS x runs to world -x.
    const std::string mirrored = dxf({{0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"},
                                      {230, "-1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "2"}, {72, "0"},
                                      {73, "1"}, {93, "3"}, {10, "10"}, {20, "0"}, {10, "11"}, {20, "0"}, {10, "11"},
                                      {20, "1"}, {97, "0"}, {75, "0"}, {76, "1"}, {98, "0"}});
    Context rd2(false);
    vCnvSetEnv(rd2, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd2, drawing(mirrored)), 1);
    ASSERT_EQ(iYgPolygonsGetCount(rd2->polygons), 1);
    Rect2d r;
    vLiLineGetExtent(YgPolygonsGetFirst(rd2->polygons), &r);
    // With the normal (0, 0, -1) the x axis is reversed, so x 10 to 11 becomes -10 to -11 and the
    // largest drawn x gives the smallest world x. Ignoring the normal would leave the polygon at
    // 10 to 11.
    EXPECT_NEAR(r.xmin, -11, 1e-9);
    EXPECT_NEAR(r.xmax, -10, 1e-9);
}

// The drawing is in millimetres, so lengths shrink by 0.001 on the way in. An arc arrives as three
// vertices, start, middle and end: the quarter circle of radius 1 has its middle at cos 45
// degrees, 0.7071 units or 0.0007071 m.
TEST(OdaDumper, ArcsCirclesAndTexts) {
    const std::string data = drawing(
        dxf({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}) +
        dxf({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "90"}, {210, "0"},
             {220, "0"}, {230, "-1"}}) +
        dxf({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}, {1, "%%cABC"}, {50, "90"}}) +
        dxf({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1"}, {1, "A%%cB %%d%%p%%uU%%u%%O%%k"}}) +
        circle(5000, 0, 1000),
        "", dxf({{9, "$INSUNITS"}, {70, "4"}}));
    Context rd(false);
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd, data), 1);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 3);
    LiLine *a = LiLinesGetFirst(rd->lines);
    auto pa = vertices(a);
    ASSERT_EQ(pa.size(), 3u);
    EXPECT_NEAR(pa[1].x, 0.7071067811865476e-3, 1e-12);
    EXPECT_NEAR(pa[2].y, 0.001, 1e-12);
    // The mirrored arc runs from (-1, 0) clockwise seen from above: middle in the upper left.
    auto pb = vertices(LiLinesGetNext(rd->lines, a));
    ASSERT_EQ(pb.size(), 3u);
    // The normal (0, 0, -1) reverses x but leaves y, so the arc's start (1, 0) lands at (-1, 0)
    // and its middle at (-0.7071, 0.7071), before the scaling to metres.
    EXPECT_NEAR(pb[0].x, -0.001, 1e-12);
    EXPECT_NEAR(pb[1].y, 0.7071067811865476e-3, 1e-12);
    // The circle of radius 1000 at (5000, 0) in millimetres: radius 1 at (5, 0), closed.
    LiLine *c = LiLinesGetNext(rd->lines, LiLinesGetNext(rd->lines, a));
    Rect2d r;
    vLiLineGetExtent(c, &r);
    EXPECT_NEAR(r.xmin, 4, 1e-9);
    EXPECT_NEAR(r.xmax, 6, 1e-9);
    EXPECT_TRUE(boLiLineIsPolygon(c));
    // Control codes: the diameter sign has no Windows-1252 form and becomes its nearest
    // letter, said once per read; the toggles go wherever they stand.
    TeText *t = TeTextsGetFirst(rd->texts);
    // The literal is split after \xD8 because a hex escape takes every hex digit that follows, and
    // A, B and C are hex digits. The same goes for the B in the second label.
    EXPECT_STREQ(sTeTextGetLabel(t), "\xD8" "ABC");
    // The file gives the rotation as 90 degrees, and the label holds it in radians.
    EXPECT_NEAR(dTeTextGetRotation(t), kOdPi / 2, 1e-12);
    // %%d and %%p become the degree and plus-minus signs, while %%u, %%O and %%k vanish without
    // leaving a character.
    EXPECT_STREQ(sTeTextGetLabel(TeTextsGetNext(rd->texts, t)), "A\xD8" "B \xB0\xB1U");
    // Each of the two texts holds one diameter sign, yet there is a single message with the total
    // of 2: the signs are counted during the read and reported together.
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("2 diameter signs are written as the letter \xD8"), std::string::npos) << g_errors[0];
}

// The lines differ in where their colour comes from, and the fourth also carries extended data,
// whose strings of the form NAME_value become fields named after the application.
TEST(OdaAttributes, FixedTextsColoursHandlesAndExtendedData) {
    const std::string data = drawing(
        dxf({{0, "LINE"}, {5, "1F2"}, {8, "L3"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}) +
        dxf({{0, "LINE"}, {5, "1F3"}, {8, "NOSUCH"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}) +
        dxf({{0, "LINE"}, {5, "1F4"}, {8, "L3"}, {62, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}) +
        dxf({{0, "LINE"}, {5, "1F5"}, {8, "L3"}, {420, "16711680"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
             {1001, "APP"}, {1002, "{"}, {1000, "NAME_Road_1"}, {1000, "NOUNDERSCORE"}, {1000, "EMPTY_"},
             {1002, "}"}, {1000, "X_1"}, {1001, "OTHER"}, {1000, "Y_2"}}) +
        dxf({{0, "MTEXT"}, {5, "1F6"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "m"}}));
    Context rd(false);
    ASSERT_EQ(readDxf(rd, data), 1);
    ViFields *f = pViLFieldsGet(rd->lines);
    // 1F2 takes colour 3 from its layer L3. 1F3 names a layer the drawing lacks, so by-layer stays
    // as 256. 1F4 is by-block with no block around it and stays 0. 1F5 has the true colour
    // 16711680, which is 0xFF0000, pure red, and becomes index 1.
    struct Row {
        const char *handle, *colour;
    } rows[] = {{"1F2", "3"}, {"1F3", "256"}, {"1F4", "0"}, {"1F5", "1"}};
    LiLine *l = LiLinesGetFirst(rd->lines);
    for (const Row &r : rows) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(field(f, l, "Acad_ID"), r.handle);
        EXPECT_EQ(field(f, l, "Color"), r.colour) << r.handle;
        EXPECT_EQ(field(f, l, "Linetype"), "ByLayer");
        l = LiLinesGetNext(rd->lines, l);
    }
    LiLine *x = LiLinesGetFirst(rd->lines);
    for (int i = 0; i < 3; ++i) x = LiLinesGetNext(rd->lines, x);
    // The string is cut at its first underscore, so NAME_Road_1 gives the field NAME with the
    // value Road_1 and the later underscore stays in the value. X_1 stands after the closing brace
    // and still belongs to APP.
    EXPECT_EQ(field(f, x, "APP.NAME"), "Road_1");
    EXPECT_EQ(field(f, x, "APP.X"), "1");
    std::vector<std::string> names;
    // The names are taken from the field list that the lines share. Asking field() for one line's
    // value would not show whether an unwanted field had been created.
    for (int i = 0; i < iViFieldsGetCount(f); ++i) names.push_back(sViFieldsGetFieldName(f, i));
    for (const char *absent : {"APP.NOUNDERSCORE", "APP.EMPTY", "OTHER.Y"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    EXPECT_EQ(field(pViTFieldsGet(rd->texts), TeTextsGetFirst(rd->texts), "TextStyle"), "");
    // With no entity the text is empty and the code passed by reference keeps its old value; 9 is
    // there to show that it was not overwritten.
    int code = 9;
    EXPECT_EQ(sOdaDwgEntityAttribute(nullptr, code), "");
    EXPECT_EQ(code, 9);
}

// Builds a line, a property set definition and a set that points to it, linked by object ids, so
// each object joins the database before its id is taken. The set itself gets no values: what is
// collected comes from the definition, or for an automatic property from the extension.
TEST(OdaAttributes, PropertySetsBuiltInMemory) {
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    OdSmartPtr<OdDbLine> ln(static_cast<OdDbLine *>(odrxCreateObject("AcDbLine").get()));
    ln->end = {1, 0, 0};
    db->addObject(ln);
    db->modelSpace()->appendEntity(ln.get());
    // Definitions live in a dictionary under their names; the entity's extension
    // dictionary holds its sets under "AEC_PROPERTY_SETS".
    auto dict = [&] {
        OdSmartPtr<OdDbDictionary> d(static_cast<OdDbDictionary *>(odrxCreateObject("AcDbDictionary").get()));
        db->addObject(d);
        return d;
    };
    auto defs = dict(), xdict = dict(), sets = dict();
    OdSmartPtr<AecDbPropertySetDef> def(static_cast<AecDbPropertySetDef *>(odrxCreateObject("AecDbPropertySetDef").get()));
    db->addObject(def);
    defs->setAt(L"Doors", def->objectId());
    // The definition holds no name of its own here. "Doors" is only its key in this dictionary, so
    // the owner link is the way from the definition back to the prefix used in names such as
    // Doors.Width.
    def->setOwnerId(defs->objectId());
    AECVariant v;
    // Takes the value by copy, so v can be set anew for each call. The order of the calls fixes
    // the indices: Width 0, Fire 1, List 2, Formula 3, Auto 4. The checks below address Formula as
    // 3.
    auto prop = [&](const wchar_t *name, bool automatic, AECVariant value) {
        AecDbPropertySetDef::Property p;
        p.name = name;
        p.automatic = automatic;
        p.value = value;
        def->properties.push_back(p);
    };
    v.setDouble(2.5), prop(L"Width", false, v);
    v.setBool(true), prop(L"Fire", false, v);
    v.setArray(), prop(L"List", false, v);
    v.setText(L"RESULT=\""), prop(L"Formula", false, v);
    prop(L"Auto", true, AECVariant());
    OdSmartPtr<AecDbPropertySet> set(static_cast<AecDbPropertySet *>(odrxCreateObject("AecDbPropertySet").get()));
    db->addObject(set);
    set->definition = def->objectId();
    sets->setAt(L"S1", set->objectId());
    xdict->setAt(L"AEC_PROPERTY_SETS", sets->objectId());
    ln->setExtensionDictionary(xdict->objectId());
    OdSmartPtr<AECPropertyExtensionBase> ext(new OdRxObjectImpl<AECPropertyExtensionBase>());
    v.setInt32(-7);
    // The automatic property is empty in the definition, and its value is looked up in the
    // extension by name. The key must therefore match the property's name exactly.
    ext->values[L"Auto"] = v;
    db->setPropertyExtension(ln.get(), ext);
    // An empty value read again through the definition: RESULT="x" gives x, and exactly
    // RESULT=" gives nothing.
    AECVariant empty;
    EXPECT_EQ(sOdaDwgVariantText(empty, set.get(), 3), "");
    def->properties[3].value.setText(L"RESULT=\"x\"");
    EXPECT_EQ(sOdaDwgVariantText(empty, set.get(), 3), "x");
    // Puts the bare prefix back, because the collected Formula at the end is compared with it.
    def->properties[3].value.setText(L"RESULT=\"");

    testmodel::HostModel model;
    OdStaticRxObject<MyServices> services;
    // Only lines have a collection here. The other four targets are null, so the creator may make
    // nothing but lines in this setup.
    OdaImportTargets targets{model.lines, nullptr, nullptr, nullptr, nullptr};
    HlvGeometryCreatorDwg creator(&targets, &services, 2);
    // The line must exist before the attributes are collected, since they are written to the
    // object the creator has just made.
    ASSERT_TRUE(creator.createLine());
    ASSERT_TRUE(boOdaDwgCollectEntityAttributes(OdSmartPtr<OdDbEntity>(ln.get()), &creator));
    ViFields *f = pViLFieldsGet(model.lines);
    LiLine *l = LiLinesGetFirst(model.lines);
    // Numbers are written with six decimals, so 2.5 reads 2.500000, and the true of Fire below
    // becomes 1.
    EXPECT_EQ(field(f, l, "Doors.Width"), "2.500000");
    EXPECT_EQ(field(f, l, "Doors.Fire"), "1");
    EXPECT_EQ(field(f, l, "Doors.List"), "Array element - Not implemented yet");
    // The value is not empty, so it is passed on as it stands. The RESULT= prefix is taken off
    // only when an empty value is read through the definition, as checked above.
    EXPECT_EQ(field(f, l, "Doors.Formula"), "RESULT=\"");
    EXPECT_EQ(field(f, l, "Doors.Auto"), "-7");
}

// Drives the geometry creator without a drawing: first how vertices join into parts, then how the
// filter and the translation act on what was made. The steps build on one another, since they
// share one creator and its collections.
TEST(OdaCreator, PartsDuplicatesAndTheFilter) {
    testmodel::HostModel model;
    OdStaticRxObject<MyServices> services;
    OdaImportTargets targets{model.lines, model.points, model.texts, model.polygons, model.nets};
    HlvGeometryCreatorDwg c(&targets, &services, 2);
    ASSERT_TRUE(c.createLine());
    const OdGePoint3d a[2] = {{0, 0, 0}, {1, 0, 0}}, b[2] = {{1, 0, 0}, {2, 0, 0}}, d[2] = {{5, 0, 0}, {6, 0, 0}};
    // The last argument asks for a new part. b asks for one but begins at (1, 0, 0), where a
    // ended, so it continues the same part; d begins at (5, 0, 0), away from the end at 2, and
    // does open a second.
    c.addPoints(2, a, false);
    c.addPoints(2, b, true);
    EXPECT_EQ(parts(c.currentLine), 1);
    c.addPoints(2, d, true);
    EXPECT_EQ(parts(c.currentLine), 2);
    // 0.000005 is the same point; 0.00001 is not.
    const OdGePoint3d near1[1] = {{6.000005, 0, 0}}, near2[1] = {{6.00002, 0, 0}};
    // The elements are counted before and after instead of against a fixed number, because part
    // ends are elements too. near1 lies 0.000005 from the last vertex at x 6 and is dropped, near2
    // lies 0.00002 from it and is added, so the count grows by one.
    int before = 0;
    for (LiElm *e = LiElmGetFirst(c.currentLine); e; e = LiElmGetNext(c.currentLine, e)) ++before;
    c.addPoints(1, near1, false);
    c.addPoints(1, near2, false);
    int after = 0;
    for (LiElm *e = LiElmGetFirst(c.currentLine); e; e = LiElmGetNext(c.currentLine, e)) ++after;
    EXPECT_EQ(after, before + 1);
    // A first vertex at the origin is kept.
    ASSERT_TRUE(c.createPolygon());
    const OdGePoint3d origin[1] = {{0, 0, 0}};
    c.addPoints(1, origin, false);
    // If the first vertex were compared with a last point that starts out as zeros, the origin
    // would pass for a duplicate and be lost.
    EXPECT_NE(YgElmGetFirst(c.currentPolygon), nullptr);
    // A triangle with no net is dropped.
    c.addTriangle(0, 1, 2);
    EXPECT_EQ(iTrNetsGetCount(model.nets), 0);
    // Every object the group made meets the filter as its kind: lines refused, polygons
    // kept.
    services.setObjectFilterCallback([](const OdaAttrPairs &, int kind, void *) { return kind == 0 ? 0 : 1; }, nullptr);
    EXPECT_TRUE(c.finishObject({}));
    EXPECT_EQ(iLiLinesGetCount(model.lines), 0);
    EXPECT_EQ(iYgPolygonsGetCount(model.polygons), 1);
    services.setObjectFilterCallback([](const OdaAttrPairs &, int, void *) { return 0; }, nullptr);
    // The polygon kept by the first call still belongs to the group and meets the new filter. With
    // it refused nothing remains, so the result is false.
    EXPECT_FALSE(c.finishObject({}));
    EXPECT_EQ(iYgPolygonsGetCount(model.polygons), 0);
    // The earlier polygon has just been removed, so the attribute below needs a new one to land
    // on.
    ASSERT_TRUE(c.createPolygon());
    // A translation that renames "Layer".
    services.setAttributeTranslateCallback(
        [](std::string &name, std::string &, int, void *, void *) {
            if (name == "Layer") name = "LAG";
            return 1;
        },
        nullptr);
    c.setAttribute("Layer", "X");
    EXPECT_EQ(field(pViYFieldsGet(model.polygons), c.currentPolygon, "LAG"), "X");
    // No submit callback: nothing changes.
    EXPECT_FALSE(c.submitObjects());
    EXPECT_EQ(iYgPolygonsGetCount(model.polygons), 1);
}

// The rule matches any Layer value through "*" and carries that value over to LAG, so a line on L3
// ends with LAG = L3. It is set for lines alone, and the point with the same layer shows that
// other kinds pass untouched.
TEST(OdaRead, TheProfilesXrefTableRenamesLayer) {
    // An import rule for lines that renames "Layer" to "LAG"; points are left alone.
    XrefTable *table = pXrefTableNew();
    XrefRule *rule = pXrefRuleNew(table);
    rule->direction = 1;
    vXrefRuleSetKind(rule, kKindLine, 1);
    vXrefRuleAddCondition(rule, "Layer", "*", kXrefOpEqual);
    vXrefRuleAddOperation(rule, "LAG", "*");
    vXrefTableCompile(table, 1);
    Context rd(false);
    // Both the table and the profile's useXref are set before the read, as the renaming takes
    // place while the objects are being made.
    rd->xrefTable = table;
    rd->defaultProfile.useXref = 1;
    ASSERT_EQ(readDxf(rd, drawing(line(0, 0, 1, 0, "L3") + dxf({{0, "POINT"}, {8, "L3"}, {10, "1"}, {20, "2"}, {30, "0"}}))), 1);
    // The context outlives the table, so its pointer is cleared before the table is freed. The
    // lines were renamed during the read and no longer need it.
    rd->xrefTable = nullptr;
    vXrefTableFree(table);
    ASSERT_EQ(iLiLinesGetCount(rd->lines), 1);
    LiLine *l = LiLinesGetFirst(rd->lines);
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, "LAG"), "L3");
    EXPECT_NE(field(pViLFieldsGet(rd->lines), l, "Layer"), "L3");
    EXPECT_EQ(field(pViLFieldsGet(rd->lines), l, "Color"), "3");
    ASSERT_EQ(iPoPointsGetCount(rd->points), 1);
    EXPECT_EQ(field(pViPFieldsGet(rd->points), PoPointsGetFirst(rd->points), "Layer"), "L3");
}

// Only the model space is imported: the entities of the paper space layouts (the active
// one's in ENTITIES with group 67, the others' in their blocks) are counted in the read's
// message.
TEST(OdaRead, PaperSpaceEntitiesAreCountedAsLeftOut) {
    // In the last case the three entities are the line with group 67 plus the line and the circle
    // in *Paper_Space0. Two layouts are counted, not three, because *Paper_Space1 is empty. The
    // second case holds the message to its singular wording.
    struct Case {
        std::string entities, blocks;
        int lines;
        const char *said;  // "" for no message
    } cases[] = {
        {line(0, 0, 1, 1), "", 1, ""},
        {line(0, 0, 1, 1) + dxf({{0, "LINE"}, {67, "1"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}}), "", 1,
         "DWG/DXF import: 1 entity in paper space (1 layout) is left out: only the model space is imported"},
        {line(0, 0, 1, 1) + dxf({{0, "LINE"}, {67, "1"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}}),
         block("*Paper_Space0", line(0, 0, 2, 2) + circle(1, 1, 1)) + block("*Paper_Space1", ""), 1,
         "DWG/DXF import: 3 entities in paper space (2 layouts) are left out: only the model space is imported"},
    };
    for (const Case &c : cases) {
        Context rd(false);
        ASSERT_EQ(readDxf(rd, drawing(c.entities, c.blocks)), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        if (*c.said) {
            // Compares the whole list, so a second message would fail as well as a wrong one.
            EXPECT_EQ(g_errors, std::vector<std::string>{c.said});
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
    }
}

// The three contents share the name x.dwg, so the kind of file must be recognised from its first
// bytes and not from the extension.
TEST(OdaOpen, ForeignFilesShowTheKitsTextAndFail) {
    KITFX_REQUIRE();
    struct Case {
        std::string data;
        const char *says;
    } cases[] = {{"AC1009" + std::string(30, '\0'), "DWG file (AC1009) of release R11/R12 is not supported"},
                 {"AutoCAD Binary DXF\r\nxx", "binary DXF sentinel is broken"},
                 {std::string("\x08\x09\xFE\x02", 4) + std::string(40, '\0'), "malformed design file"}};
    for (const Case &c : cases) {
        // Cleared for each case, so the text checked below cannot come from the case before.
        vMsgClearShown();
        Context rd(false);
        EXPECT_EQ(readDxf(rd, c.data, "x.dwg"), -1);
        std::string shown = strMsgShown();
        // rfind with position 0 looks at the beginning only, so this is a test that the shown text
        // starts with the prefix.
        EXPECT_EQ(shown.rfind("\nException Caught: ", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    }
}

TEST(OdaRead, TheObjectFilterActsInAttributeModes1And3Only) {
    // The two lines differ in layer, L3 and 0, so a filter on Layer = L3 has one object to pick
    // out and one to tell it from. The shared helper runs the read through the lambda.
    const std::string data = drawing(line(0, 0, 1, 0, "L3") + line(0, 0, 2, 0));
    oda_test::expectFilterActsInModes1And3("Layer", "L3", [&](Context &rd) { return readDxf(rd, data); });
}

TEST(OdaServices, AssertionsGoToABoxAndProgressTicksPerDrawable) {
    vMsgClearShown();
    vOdaInstallAssertHandler();
    odAssert("x > 0", "kit.cpp", 7);
    EXPECT_EQ(strMsgShown(), "Assertion failed: x > 0\nfile: kit.cpp\nline 7");
    // The callback is a plain function pointer, so its lambda can capture nothing, and a static
    // counter is what it can reach. The counter is set to 0 again below because a static keeps its
    // value when the test is repeated in one process.
    static int ticks = 0;
    ticks = 0;
    Context rd(false);
    vCnvSetTickCallBack(rd, [](ConverterContext *) { ++ticks; });
    // One method keeps the drawing to one pass, so that each drawable is counted once.
    vCnvSetEnv(rd, "DWG.RENDERMETHOD", "2");
    ASSERT_EQ(readDxf(rd, drawing(line(0, 0, 1, 0) + insert("B", 0, 0), block("B", line(0, 0, 1, 1)))), 1);
    EXPECT_EQ(ticks, 3);  // two top-level entities and the one inside the reference
}

// The scan takes a path and opens the file itself, without boOdaDwgOpen before it. The catalogue
// must be hung on the context first, as that is where the values are collected. A file that does
// not exist gives 0.
TEST(OdaScan, CollectsTheFourTextsByKind) {
    const std::string data = drawing(line(0, 0, 1, 0, "L3") + insert("B", 0, 0), block("B", circle(0, 0, 1)));
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    std::string path = rd.path("s.dxf");
    writeFile(path, data);
    ASSERT_EQ(boOdaDwgScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    EXPECT_NE(pValCatFind(rd->valueCatalogue, "Layer", 0), nullptr);
    EXPECT_NE(pValCatFind(rd->valueCatalogue, "BlockRef", 0), nullptr);
    EXPECT_EQ(boOdaDwgScanAttributes(rd, rd.path("missing.dxf").c_str(), 0, nullptr), 0);
}

}  // namespace
