// Semicolon table export through the exported interface: table placement, golden rows
// (vertex numbering with gaps, chord counts, rotation text), and the refusals.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "kfi_fixture.h"

using family::errors;
using family::FamilyTest;
using family::hostAttrs;
using family::putAttrs;
using family::readFile;

namespace {

void addColumns(ViFields *fields, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        int n = iViFieldsGetCount(fields);
        iViFieldsSetCount(fields, n + 1);
        sViFieldsSetFieldName(fields, n, name);
    }
}

// The table's lines, each without its CR LF; a line that lacks CR LF keeps a marker.
std::vector<std::string> rows(const std::string &file) {
    std::vector<std::string> out;
    const std::string text = readFile(file);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

using Rows = std::vector<std::string>;

class SdvTest : public FamilyTest {
protected:
    ConverterContext *openSdv(const std::string &chosen) {
        ConverterContext *ctx = newContext(1);
        EXPECT_TRUE(boCnvChooseFormatByID(ctx, 21));
        vCnvSetWriteLineAttrCallBack(ctx, putAttrs);
        vCnvSetWritePointAttrCallBack(ctx, putAttrs);
        vCnvSetWritePolygonAttrCallBack(ctx, putAttrs);
        vCnvSetWriteTextAttrCallBack(ctx, putAttrs);
        EXPECT_TRUE(boCnvFileOpen(ctx, chosen.c_str(), "", 0));
        return ctx;
    }

    // Writes the collections to the tables beside the chosen file of the test's folder.
    void writeTables(const std::string &chosen, LiLines *lines, PoPoints *points, TeTexts *texts = nullptr) {
        ConverterContext *ctx = openSdv(path(chosen));
        ASSERT_TRUE(boCnvFileWriteData3(ctx, lines, points, texts, nullptr, nullptr, nullptr));
        boCnvFileClose(ctx);
        pCnvFree(ctx);
    }
};

}  // namespace

TEST_F(SdvTest, PointAndTextTablesHoldTheirColumns) {
    PoPoints *points = PoPointsCreate(0);
    addColumns(pViPFieldsGet(points), {"S_FCODE", "NOTE"});
    PoPoint *a = PoPointsCreatePoint(points, 1, 1.5, 2, 3, "", "");
    PoPoint *skipped = PoPointsCreatePoint(points, 2, 9, 9, 9, "", "");
    PoPoint *b = PoPointsCreatePoint(points, 3, -4.25, 0.0000004, kHv2grNoHeight, "", "");
    hostAttrs[a] = {{"NOTE", "hello"}, {"NOT_A_COLUMN", "dropped"}, {"S_FCODE", "K1"}};
    hostAttrs[b] = {{"S_FCODE", "K2"}};
    (void)skipped;
    PoPoints *bare = PoPointsCreate(0);
    hostAttrs[PoPointsCreatePoint(bare, 1, 0, 0, 0, "", "")] = {{"S_FCODE", "x"}};

    TeTexts *texts = TeTextsCreate(0);
    addColumns(pViTFieldsGet(texts), {"S_FCODE"});
    TeText *t = TeTextsCreateText(texts, 1, 10, 20, "", "Hello world");
    vTeTextSetRotation(t, M_PI / 2);
    vTeTextSetAlign(t, 36);
    hostAttrs[t] = {{"S_FCODE", "T1"}};
    vPoPointSetRotation(a, 0.5);

    ConverterContext *ctx = openSdv(path("export.txt"));
    ASSERT_TRUE(boCnvFileWriteData3(ctx, nullptr, points, texts, nullptr, nullptr, nullptr));
    boCnvFileClose(ctx);
    // What the tables have no column for is said once for the write.
    ASSERT_EQ(errors.size(), 1u);
    for (const char *part : {"1 attribute not written: its collection has no field of its name (first at point row 1)",
                             "1 point rotation not written", "1 text alignment not written"})
        EXPECT_NE(errors[0].find(part), std::string::npos) << part << "\n" << errors[0];
    errors.clear();
    EXPECT_EQ(rows(path("export_points.txt")),
              (Rows{"ID;X;Y;Z;S_FCODE;NOTE", "1;1.500000;2.000000;3.000000;K1;hello",
                    "2;-4.250000;0.000000;-99999.000000;K2;"}));
    EXPECT_EQ(rows(path("export_texts.txt")),
              (Rows{"ID;X;Y;S_ROT;S_TEXT;S_FCODE", "1;10.000000;20.000000;90.000;Hello world;T1"}));
    EXPECT_FALSE(exists("export.txt"));
    EXPECT_FALSE(exists("export_lines_geom.txt"));

    // No attribute fields: the rows end with the ";" after z.
    ASSERT_TRUE(boCnvFileOpen(ctx, path("bare.txt").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileWriteData3(ctx, nullptr, bare, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(ctx);
    EXPECT_EQ(rows(path("bare_points.txt")), (Rows{"ID;X;Y;Z;", "1;0.000000;0.000000;0.000000;"}));
    ASSERT_EQ(errors.size(), 1u);  // the attribute without a column
    EXPECT_NE(errors[0].find("1 attribute not written"), std::string::npos) << errors[0];
    pCnvFree(ctx);
    vPoPointsDelete(points);
    vPoPointsDelete(bare);
    vTeTextsDelete(texts);
}

// A line's parts take the gap as a polygon's rings do: numbered straight on, the parts
// would read back as one polyline with a segment joining them.
TEST_F(SdvTest, VertexNumbersLeaveAGapBeforeEachFurtherPartOrRing) {
    const Point3d r[] = {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {1, 1, 2}, {2, 1, 2}, {2, 2, 2}};
    LiLines *lines = LiLinesCreate(0, 0);
    addColumns(pViLFieldsGet(lines), {"S_OBJID"});
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    YgPolygon *poly = YgPolygonsCreate3dLine(polygons, 1, "");
    for (int i = 0; i < 7; ++i) {
        if (i == 4) {
            LiLineAddPInvisible(line, nullptr, &r[i]);
            YgPolygonAddPInvisible(poly, nullptr, &r[i]);
        } else {
            LiLineAddP(line, nullptr, &r[i]);
            YgPolygonAddP(poly, nullptr, &r[i]);
        }
    }
    hostAttrs[line] = {{"S_OBJID", "L1"}};
    hostAttrs[poly] = {};

    ConverterContext *ctx = openSdv(path("v.txt"));
    ASSERT_TRUE(boCnvFileWriteData3(ctx, lines, nullptr, nullptr, polygons, nullptr, nullptr));
    boCnvFileClose(ctx);
    pCnvFree(ctx);
    EXPECT_EQ(rows(path("v_lines_geom.txt")),
              (Rows{"ID;LNO;X;Y;Z", "1;0;0.000000;0.000000;1.000000", "1;1;4.000000;0.000000;1.000000",
                    "1;2;4.000000;4.000000;1.000000", "1;3;0.000000;4.000000;1.000000",
                    "1;5;1.000000;1.000000;2.000000", "1;6;2.000000;1.000000;2.000000",
                    "1;7;2.000000;2.000000;2.000000"}));
    EXPECT_EQ(rows(path("v_lines_attr.txt")), (Rows{"ID;S_OBJID", "1;L1"}));
    Rows poly_rows = rows(path("v_poly_geom.txt"));
    ASSERT_EQ(poly_rows.size(), 8u);
    const char *lno[] = {"0", "1", "2", "3", "5", "6", "7"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(poly_rows[i + 1].substr(0, 2 + std::strlen(lno[i])), std::string("1;") + lno[i]);
    EXPECT_EQ(rows(path("v_poly_attr.txt")), (Rows{"ID;", "1;"}));
    vLiLinesDelete(lines);
    vYgPolygonsDelete(polygons);
}

// The vertex table of lines holds plain polylines: a closed line ends each part with
// its first vertex again (unless it ends there already), and a closing arc becomes
// chords like any other arc.
TEST_F(SdvTest, ClosedLinesEndOnTheirFirstVertex) {
    const Point3d a{0, 0, 0}, b{4, 0, 0}, c{4, 4, 0}, d{0, 4, 0};
    const struct {
        const char *what;
        std::vector<Point3d> pts;
        bool closingArc;
        size_t rows;  // vertex rows
    } cases[] = {{"square", {a, b, c, d}, false, 5},
                 {"square ending on its first vertex", {a, b, c, d, a}, false, 5},
                 {"closing arc", {a, b, c, d}, true, 4 + static_cast<size_t>(iSdvArcParts(2, M_PI))}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        LiLines *lines = LiLinesCreate(0, 0);
        LiLine *line = LiLinesCreate3dLine(lines, 1, "");
        for (const Point3d &p : k.pts) LiLineAddP(line, nullptr, &p);
        vLiLineSetAsPolygon(line, 1);
        // A half circle of radius 2 from (0, 4) back to (0, 0), bulging to the left.
        if (k.closingArc) boLiElmSet2pArc(line, LiElmGetLast(line), -2, 0);
        hostAttrs[line] = {};
        writeTables("c.txt", lines, nullptr);
        Rows geom = rows(path("c_lines_geom.txt"));
        ASSERT_EQ(geom.size(), 1 + k.rows);
        EXPECT_EQ(geom[4], "1;3;0.000000;4.000000;0.000000");
        EXPECT_EQ(geom.back(), "1;" + std::to_string(k.rows - 1) + ";0.000000;0.000000;0.000000");
        if (k.closingArc) {
            EXPECT_EQ(geom[5].substr(0, 5), "1;4;-");  // the arc bulges to x < 0
        }
        vLiLinesDelete(lines);
    }
}

// Values, column names and text strings holding ";", a double quote or a line break are
// quoted with their quotes doubled, so every row keeps its columns; a quoted value cut at
// the row's bound keeps its closing quote.
TEST_F(SdvTest, ValuesWithSeparatorsAreQuoted) {
    PoPoints *points = PoPointsCreate(0);
    addColumns(pViPFieldsGet(points), {"NOTE", "A;B", "LONG"});
    PoPoint *a = PoPointsCreatePoint(points, 1, 1, 2, 3, "", "");
    hostAttrs[a] = {{"NOTE", "x;y"}, {"A;B", "say \"hi\"\nbye"}, {"LONG", "plain"}};
    PoPoint *b = PoPointsCreatePoint(points, 2, 1, 2, 3, "", "");
    hostAttrs[b] = {{"NOTE", "plain"}, {"LONG", std::string(2000, 'v') + ";"}};
    TeTexts *texts = TeTextsCreate(0);
    hostAttrs[TeTextsCreateText(texts, 1, 10, 20, "", "one;two")] = {};

    writeTables("q.txt", nullptr, points, texts);
    Rows out = rows(path("q_points.txt"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "ID;X;Y;Z;NOTE;\"A;B\";LONG");
    EXPECT_EQ(out[1], "1;1.000000;2.000000;3.000000;\"x;y\";\"say \"\"hi\"\"\nbye\";plain");
    const std::string head = "2;1.000000;2.000000;3.000000;plain;;\"";
    EXPECT_EQ(out[2], head + std::string(1023 - head.size() - 1, 'v') + "\"");
    EXPECT_EQ(rows(path("q_texts.txt"))[1], "1;10.000000;20.000000;0.000;\"one;two\";");
    vPoPointsDelete(points);
    vTeTextsDelete(texts);
}

TEST(SdvArcs, ChordCountsFollowRadiusAndSweep) {
    struct Case {
        double radius, sweep;
        int parts;
    };
    const Case cases[] = {
        {24, M_PI / 2, 13},   // k = 53
        {-24, -M_PI / 2, 13},
        {0.1, M_PI, 8},       // k = 16, the minimum
        {1000, 0.001, 1},     // never below one
        {1e300, 2 * M_PI, 100000},
        {NAN, M_PI, 8},
    };
    for (const Case &c : cases) EXPECT_EQ(iSdvArcParts(c.radius, c.sweep), c.parts) << c.radius;
}

TEST_F(SdvTest, CurvesBecomeChordsAndAClothoidDoesNotStopTheRest) {
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    const Point3d a{0, 0, 0}, b{10, 0, 0}, c{34, 24, 0};
    LiElm *ea = LiLineAddP(line, nullptr, &a);
    LiLineAddP(line, nullptr, &b);
    // A quarter circle of radius 24, counter-clockwise about (10, 24).
    LiLineAddArc2PTo(line, nullptr, &c, -24, 0);
    ASSERT_TRUE(boLiElmSetClotoide(line, ea, 1, 1, 1));
    hostAttrs[line] = {};
    writeTables("arc.txt", lines, nullptr);
    Rows geom = rows(path("arc_lines_geom.txt"));
    // Header, the clothoid's two points and 13 chords after the arc's start.
    ASSERT_EQ(geom.size(), 1u + 2 + 13);
    EXPECT_EQ(geom[1], "1;0;0.000000;0.000000;0.000000");
    EXPECT_EQ(geom[2], "1;1;10.000000;0.000000;0.000000");
    EXPECT_EQ(geom.back(), "1;14;34.000000;24.000000;0.000000");
    // The host's own line is left curved; the write said the straightening.
    EXPECT_EQ(LiElmGetType(LiElmGetNext(line, ea)), kLiElmArc2p);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("1 line or polygon whose arcs and clothoids are written as straight parts"),
              std::string::npos)
        << errors[0];
    vLiLinesDelete(lines);
}

TEST_F(SdvTest, TablesArePlacedWithThePathJoin) {
    LiLines *lines = LiLinesCreate(0, 0);
    // A dotted title stays whole; an empty but given collection still gets its files.
    ConverterContext *ctx = openSdv(path("my.data.txt"));
    ASSERT_TRUE(boCnvFileWriteData3(ctx, lines, nullptr, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(ctx);
    EXPECT_EQ(rows(path("my.data_lines_geom.txt")), (Rows{"ID;LNO;X;Y;Z"}));
    EXPECT_EQ(rows(path("my.data_lines_attr.txt")), (Rows{"ID;"}));
    EXPECT_FALSE(exists("my.data_poly_geom.txt"));

    // A bare file name puts the tables in the current folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(path(""));
    ASSERT_TRUE(boCnvFileOpen(ctx, "bare.txt", "", 0));
    EXPECT_TRUE(boCnvFileWriteData3(ctx, lines, nullptr, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(ctx);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(exists("bare_lines_geom.txt"));
    pCnvFree(ctx);
    vLiLinesDelete(lines);
}

// A chosen path whose tables do not fit is refused with a clear message, never written
// to cut names (which would all be one).
TEST_F(SdvTest, TablesThatDoNotFitAreRefused) {
    const std::string dir = testfiles::longFolder(path("long"), 240);
    const std::string chosen = dir + "/" + std::string(250 - dir.size() - 5, 't') + ".txt";
    ASSERT_EQ(chosen.size(), 250u);
    LiLines *lines = LiLinesCreate(0, 0);
    ConverterContext *ctx = openSdv(chosen);
    EXPECT_FALSE(boCnvFileWriteData3(ctx, lines, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "ERROR: The path is too long (261 characters, at most 255): " +
                                  chosen.substr(0, chosen.size() - 4) + "_lines_geom.txt");
    boCnvFileClose(ctx);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    pCnvFree(ctx);
    vLiLinesDelete(lines);
}

TEST_F(SdvTest, RefusalsReturnZero) {
    LiLines *lines = LiLinesCreate(0, 0);
    ConverterContext *ctx = openSdv(path("x.txt"));
    EXPECT_FALSE(boCnvFileWriteData3(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(ctx);
    // A table that cannot be created.
    errors.clear();
    ASSERT_TRUE(boCnvFileOpen(ctx, path("no/such/folder/x.txt").c_str(), "", 0));
    EXPECT_FALSE(boCnvFileWriteData3(ctx, lines, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Could not create"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("x_lines_geom.txt"), std::string::npos) << errors[0];
    boCnvFileClose(ctx);
    pCnvFree(ctx);

    // A reading context can neither open nor close the format.
    ctx = newContext(0);
    EXPECT_EQ(boSdvOpen(ctx, path("x.txt").c_str(), "", 0), 0);
    EXPECT_EQ(boSdvClose(ctx), 0);
    pCnvFree(ctx);
    vLiLinesDelete(lines);
}
