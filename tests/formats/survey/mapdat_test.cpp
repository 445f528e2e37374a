// MapDat / KSC: golden rows, the patched count, round trips and the row rules.
#include "formats/survey/mapdat/mapdat.h"

#include "core/formats.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

std::string writeMapDat(Context &wr, Model &m) {
    const std::string path = wr.path("out.kor");
    EXPECT_EQ(boMapDatOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boMapDatWrite(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boMapDatClose(wr), 1);
    return readFile(path);
}

int readMapDat(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.kor");
    writeFile(path, text);
    EXPECT_EQ(boMapDatOpen(rd, path.c_str(), "", 0), 1);
    const int result = boMapDatRead(rd);
    EXPECT_EQ(boMapDatClose(rd), 1);
    return result;
}

const char *kHead = "     0DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n";

}  // namespace

// Golden rows checked against Python's "%4d%2d%-8.8s%-8.8s%12.3f%12.3f%8.3f".
TEST(MapDat, WritesFixedColumnsAndPatchesTheCount) {
    Context wr(true);
    Model m;
    m.line(1, {{500000, 6600000, 10}, {500010, 6600010, kHv2grNoHeight}},
           {{"S_FCODE", "1234"}, {"S_OBJID", "L1"}});
    LiLine *flat = LiLinesCreate2dLine(m.lines, 2, "");
    const Point2d a{10, 20}, b{11, 21};
    LiLineAddP2d(flat, nullptr, &a);
    LiLineAddP2d(flat, nullptr, &b);
    vLiLineSetHeight(flat, 5);  // a 2D line's heights are not written
    vAttrSetHostField(pViLFieldsGet(m.lines), flat, "S_FCODE", "12345678910");
    vAttrSetHostField(pViLFieldsGet(m.lines), flat, "S_OBJID", "ABCDEFGHIJ");
    m.point(7, {1, 2, kHv2grNoHeight});
    EXPECT_EQ(writeMapDat(wr, m),
              "     3DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n"
              "   131L1      1234     6600000.000  500000.000  10.000\r\n"
              "   231L1      1234     6600010.000  500010.000-999.999\r\n"
              "   115ABCDEFGH12345678      20.000      10.000-999.999\r\n"
              "   215ABCDEFGH12345678      21.000      11.000-999.999\r\n"
              "   0293                      2.000       1.000-999.999\r\n");
}

TEST(MapDat, BreakPointsGetVertexCode3) {
    Context wr(true);
    Model m;
    LiLine *line = m.line(1, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    boLiElmSetType(line, LiElmGetNext(line, LiElmGetFirst(line)), kLiElmBreak);
    const auto rows = crlfLines(writeMapDat(wr, m));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].substr(0, 6), "   129");
    EXPECT_EQ(rows[2].substr(0, 6), "   329");
    EXPECT_EQ(rows[3].substr(0, 6), "   229");
}

TEST(MapDat, CountThatDoesNotFitIsRefused) {
    Context wr(true);
    const std::string path = wr.path("count.kor");
    FILE *out = fopen(path.c_str(), "wb+");
    ASSERT_NE(out, nullptr);
    fputs("     0DUMMY-1 DUMMY-2 ", out);
    EXPECT_EQ(boMapDatPatchCount(out, kMapDatMaxCount + 1), 0);
    EXPECT_EQ(boMapDatPatchCount(out, -1), 0);
    EXPECT_EQ(boMapDatPatchCount(out, kMapDatMaxCount), 1);
    fclose(out);
    EXPECT_EQ(readFile(path), "999999DUMMY-1 DUMMY-2 ");
}

TEST(MapDat, RoundTrip) {
    Context wr(true);
    Model m;
    m.line(1, {{500000, 6600000, 10}, {500010, 6600010, 11}, {500020, 6600000, 12}},
           {{"S_FCODE", "1234"}, {"S_OBJID", "L1"}});
    m.point(2, {1, 2, 3}, {{"S_FCODE", "77"}, {"S_OBJID", "P1"}});
    m.point(3, {4, 5, kHv2grNoHeight});
    const std::string text = writeMapDat(wr, m);

    Context rd(false);
    ASSERT_EQ(readMapDat(rd, text), 1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "1234");
    EXPECT_EQ(lineField(rd, lines[0], "S_OBJID"), "");  // a line's name is not read
    const auto v = vertices(lines[0]);
    ASSERT_EQ(v.size(), 3u);
    expectPoint(v[2], 500020, 6600000, 12);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "77");
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P1");
    EXPECT_EQ(pointField(rd, points[1], "S_OBJID"), "3");
    // The writer's missing height reads back as missing, not as a height of -999.999.
    expectPoint(*pPoPointGetP(points[1]), 4, 5, kHv2grNoHeight);
    EXPECT_EQ(lLiLineGetID(lines[0]), 1);
    EXPECT_EQ(lPoPointGetID(points[1]), 3);
}

TEST(MapDat, ReaderRowRules) {
    Context rd(false);
    ASSERT_EQ(readMapDat(rd, std::string(kHead) +
                                 "   231X       1           1.000       1.000   1.000\r\n"  // no line yet
                                 "   131L1      1           2.000       2.000   2.000\r\n"
                                 "   9311                   3.000       3.000   3.000\r\n"  // unknown code
                                 "   331L1      1           4.000       4.000   4.000\r\n"
                                 "\r\n"                                                    // no code: skipped
                                 "text\r\n"
                                 "   0\r\n"                                                // short: at 0,0,0
                                 "   231\r\n"                                              // after a point: nowhere
                                 + std::string(400, '1') + "\r\n"),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), 0, 0, 0);
}

TEST(MapDat, EmptyFileFailsTheRead) {
    Context rd(false);
    EXPECT_EQ(readMapDat(rd, ""), 0);
    EXPECT_EQ(readMapDat(rd, "first row only\r\n"), 1);
}

TEST(MapDat, ScanRecordsLineAndPointCodes) {
    Context rd(false);
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.kor");
    writeFile(path, std::string(kHead) + "   131L1      1234            2.0         2.0\r\n"
                                         "   231L1      9999\r\n"
                                         "   029P       77\r\n");
    EXPECT_EQ(boMapDatScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *lines = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindLine);
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(sValCatFirstValue(lines), "1234");
    EXPECT_EQ(sValCatNextValue(lines), nullptr);
    ValueCatalogueEntry *points = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindPoint);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(sValCatFirstValue(points), "77");
    writeFile(path, "");
    EXPECT_EQ(boMapDatScanAttributes(rd, path.c_str(), 0, nullptr), 0);
}

TEST(MapDat, FilteredLineStartSendsItsVerticesNowhere) {
    Context rd(false);
    dropCode(rd, kKindLine, "9");
    ASSERT_EQ(readMapDat(rd, std::string(kHead) + "   131        1\r\n   231        1\r\n"
                                                  "   131        9\r\n   231        9\r\n   331        9\r\n"),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
}

namespace {

std::vector<std::string> g_opened;

void onShellOpen(const char *path) {
    g_opened.emplace_back(path);
}

}  // namespace

// Through the core's roads: the KSC row opens the written file through the core's hook
// (recorded here, never run); the MapDat row does not.
TEST(MapDat, KscRowOpensTheWrittenFileThroughTheCore) {
    std::vector<FormatRow> rows(pCnvFormatTable(), pCnvFormatTable() + kCnvTableRows);
    for (FormatRow &row : rows) {
        if (row.id == 13 || row.id == 7) {
            row.open = boMapDatOpen;
            row.close = boMapDatClose;
            row.read = boMapDatRead;
            row.write = boMapDatWrite;
            row.scanAttributes = boMapDatScanAttributes;
        }
    }
    vCnvTestSetFormatTable(rows.data());
    vCnvSetShellOpenHook(onShellOpen);
    g_opened.clear();
    for (const int id : {13, 7}) {
        Context wr(true);
        Model m;
        m.point(1, {1, 2, 3});
        const std::string path = wr.path(id == 7 ? "out.ksc" : "out.kor");
        ASSERT_EQ(boCnvChooseFormatByID(wr, id), 1);
        ASSERT_EQ(boCnvFileOpen(wr, path.c_str(), "", 0), 1);
        EXPECT_EQ(boCnvFileWriteData(wr, nullptr, m.points, nullptr, nullptr), 1);
        EXPECT_EQ(boCnvFileClose(wr), 1);
        EXPECT_EQ(crlfLines(readFile(path)).size(), 2u);
    }
    vCnvSetShellOpenHook(nullptr);
    vCnvTestSetFormatTable(nullptr);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_NE(g_opened[0].find("out.ksc"), std::string::npos);
}

// Vertex code 1 begins every part of a line, so no segment joins one part's end to the
// next part's start. Each part carries the line's name and code and counts as an object
// of the file; the parts read back as lines of their own with the line's S_FCODE. A
// closed line whose last part end is marked writes the same rows.
TEST(MapDat, EachPartOfALineBeginsWithVertexCodeOne) {
    expectPartsWrittenApart(
        "12",
        "     3DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n"
        "   1311       12             2.000       1.000   3.000\r\n"
        "   2311       12             5.000       4.000   6.000\r\n"
        "   2311       12             8.000       7.000   9.000\r\n"
        "   1311       12            11.000      10.000  12.000\r\n"
        "   2311       12            14.000      13.000  15.000\r\n"
        "   0293                     21.000      20.000  22.000\r\n",
        [](Context &wr, Model &m) { return writeMapDat(wr, m); },
        [](Context &rd, const std::string &text) {
            EXPECT_EQ(readMapDat(rd, text), 1);
            EXPECT_EQ(iPoPointsGetCount(rd->points), 1);
        },
        [](Model &m) { m.point(2, {20, 21, 22}); });
}

TEST(MapDat, NonFiniteCoordinatesAreRefused) {
    expectNonFiniteRefused("kor", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boMapDatOpen(wr, path.c_str(), "", 0), 1);
        const int result = boMapDatWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boMapDatClose(wr), 1);
        return result;
    });
}
