// MapDat / KSC: golden rows, the patched count, round trips and the row rules.
#include "formats/survey/mapdat/mapdat.h"

#include "core/formats.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

// Runs the whole write road and hands back the bytes. The file is read only after the close, so
// callers compare the finished file, with its count already in the first row. The checks are
// EXPECTs, so a failed step is reported and the text is still returned.
std::string writeMapDat(Context &wr, Model &m) {
    const std::string path = wr.path("out.kor");
    EXPECT_EQ(boMapDatOpen(wr, path.c_str(), "", 0), 1);
    EXPECT_EQ(boMapDatWrite(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(boMapDatClose(wr), 1);
    return readFile(path);
}

// Puts the text in a file of its own and reads that. The read's result is returned instead of
// checked here, so that each test states what it expects, and it is held in a variable because the
// close has to come first.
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
    // The second vertex has no height, which comes out as -999.999 and fills all 8 height columns.
    // The model's points are x then y, but the rows hold north first, so 500000, 6600000 is
    // written as 6600000.000 and then 500000.000.
    m.line(1, {{500000, 6600000, 10}, {500010, 6600010, kHv2grNoHeight}},
           {{"S_FCODE", "1234"}, {"S_OBJID", "L1"}});
    LiLine *flat = LiLinesCreate2dLine(m.lines, 2, "");
    const Point2d a{10, 20}, b{11, 21};
    LiLineAddP2d(flat, nullptr, &a);
    LiLineAddP2d(flat, nullptr, &b);
    vLiLineSetHeight(flat, 5);  // a 2D line's height goes on each of its vertices
    // Both texts are longer than their 8 columns: the 11-character code becomes 12345678 and the
    // 10-character name becomes ABCDEFGH. The cut shows on two rows but is counted once, since the
    // message counts objects and not rows.
    vAttrSetHostField(pViLFieldsGet(m.lines), flat, "S_FCODE", "12345678910");
    vAttrSetHostField(pViLFieldsGet(m.lines), flat, "S_OBJID", "ABCDEFGHIJ");
    // The point has id 7 and no name. Its row gets the name 3, its place among the objects of the
    // file.
    m.point(7, {1, 2, kHv2grNoHeight});
    // The count of 3 is two lines and one point, not the five rows below it. In each row the first
    // four columns are the vertex code: 1 begins a line, 2 goes on with it and 0 is a point.
    EXPECT_EQ(writeMapDat(wr, m),
              "     3DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n"
              "   131L1      1234     6600000.000  500000.000  10.000\r\n"
              "   231L1      1234     6600010.000  500010.000-999.999\r\n"
              "   115ABCDEFGH12345678      20.000      10.000   5.000\r\n"
              "   215ABCDEFGH12345678      21.000      11.000   5.000\r\n"
              "   0293                      2.000       1.000-999.999\r\n");
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 code cut to 8 characters (first at line id 2)", "1 name cut to 8 characters (first at line id 2)"});
}

// A 2D line with one height (as the reviewers' line of /XYH 12.500) keeps it: every
// vertex carries it and the line reads back at that height.
TEST(MapDat, TwoDimensionalLineKeepsItsHeight) {
    Context wr(true);
    Model m;
    LiLine *flat = LiLinesCreate2dLine(m.lines, 1, "");
    for (const Point2d &p : {Point2d{0, 0}, Point2d{10, 0}, Point2d{10, 10}}) LiLineAddP2d(flat, nullptr, &p);
    vLiLineSetHeight(flat, 12.5);
    vAttrSetHostField(pViLFieldsGet(m.lines), flat, "S_FCODE", "100");
    const std::string text = writeMapDat(wr, m);
    EXPECT_TRUE(g_errors.empty()) << saidSoFar();
    // A second context, so that what is compared can only have come from the file's text.
    Context rd(false);
    ASSERT_EQ(readMapDat(rd, text), 1);
    expectParts(allVertices(rd->lines), {{{0, 0, 12.5}, {10, 0, 12.5}, {10, 10, 12.5}}});
}

// North and east take 12 columns, the height 8: a value that needs more is never
// written (its object is left out and said); one that fills them reads back.
TEST(MapDat, ValuesWiderThanTheirColumnsAreLeftOut) {
    const char *wide = "1 point not written: a coordinate is wider than its column (first at point id 1)";
    // The first case fills its columns exactly: -1234567.125 and 12345678.125 take 12 characters
    // and -999.998 takes 8. That height is also one thousandth from the -999.999 that stands for a
    // missing one, and must still read back as a height. The others need at least one character
    // too many, such as -12345678.125 with 13 or -1234.500 with 9.
    expectWidths({{{-1234567.125, 12345678.125, -999.998}, "1", ""},
                  {{1, -12345678.125, 1}, "1", wide},
                  {{12345678.125, 1, -1234.5}, "1", wide},
                  {{1, 1, 12345.678}, "1", wide},
                  {{1e308, 1, 1}, "1", wide}},
                 [](Context &wr, Model &m) { return writeMapDat(wr, m); },
                 [](Context &rd, const std::string &bytes) { EXPECT_EQ(readMapDat(rd, bytes), 1); });
}

// Number texts in the north column: what comes out and what the read says.
TEST(MapDat, NumberTexts) {
    const char *bad = "1 row with a missing or unreadable number, left out (first at line 2)";
    // Most texts are exactly 12 characters, so they fill the north column and leave the rest of
    // the row in place. A nullopt means that no point may come out of the row. The NUL text is
    // built with an explicit length, because a plain C string would end at the NUL, and its
    // literal is split so that the zeros after \0 are not taken into the escape.
    const std::vector<NumberCase> cases = {
        {"exponent", "      6.6e6 ", 6600000, ""},
        {"tab", "\t 6600000.5\t", 6600000.5, ""},
        {"decimal comma", " 6600000,500", std::nullopt, bad},
        {"nan", "         nan", std::nullopt, bad},
        {"inf", "         inf", std::nullopt, bad},
        {"empty", "            ", std::nullopt, bad},
        {"NUL", std::string("  6600\0" "00.000", 12), std::nullopt, bad},
        {"26 digits", "12345678901234567890123456", std::nullopt, bad},  // runs over into east
        {"cut", "#cut", std::nullopt, "1 row cut short by the end of the file, left out (first at line 2)"},
    };
    expectNumbers(
        cases,
        [](const std::string &text) {
            // Vertex code, kind, name and code take 4 + 2 + 8 + 8 = 22 characters, so the text
            // under test starts right where the north column does.
            const std::string head = std::string(kHead) + "   029P1      77      ";
            // "#cut" is a marker and never reaches the file. The row made for it stops two
            // characters short of the end of the east column and has no line end, which gives a
            // message of its own instead of the one for unreadable numbers.
            if (text == "#cut") return head + " 6600000.000  500000.0";
            // A 26-digit north runs over east and the height.
            if (text.size() > 12) return head + text + "\r\n";
            return head + text + "  500000.000  10.000\r\n";
        },
        [](Context &rd, const std::string &bytes) { EXPECT_EQ(readMapDat(rd, bytes), 1); },
        [](ConverterContext *ctx) { return firstPointValue(ctx, 'y'); });
}

TEST(MapDat, BreakPointsGetVertexCode3) {
    Context wr(true);
    Model m;
    LiLine *line = m.line(1, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    // Marks the middle vertex. The first and last keep codes 1 and 2, so only a vertex inside the
    // line shows the 3.
    boLiElmSetType(line, LiElmGetNext(line, LiElmGetFirst(line)), kLiElmBreak);
    const auto rows = crlfLines(writeMapDat(wr, m));
    // Row 0 is the file's first row, so the three vertices are rows 1 to 3. This is an ASSERT
    // because the lines below index into the rows.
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
    // The count stands right-aligned in the first six columns, directly followed by text, so a
    // seventh digit would run into DUMMY-1.
    fputs("     0DUMMY-1 DUMMY-2 ", out);
    EXPECT_EQ(boMapDatPatchCount(out, kMapDatMaxCount + 1), 0);
    // A negative count is refused too, although "-1" would fit in six columns.
    EXPECT_EQ(boMapDatPatchCount(out, -1), 0);
    EXPECT_EQ(boMapDatPatchCount(out, kMapDatMaxCount), 1);
    // Closing flushes the stream, so the patched bytes are in the file before it is read back.
    fclose(out);
    // The refused calls left nothing behind, and the accepted one replaced six characters in place
    // without moving the text after them.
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
    // This point was written without a name, so the 3 is the number the writer put in the name
    // column, now read as an ordinary name.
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
                                 "   0\r\n"                                                // no coordinates
                                 "   231\r\n"
                                 + std::string(400, '1') + "\r\n"),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
    EXPECT_EQ(iPoPointsGetCount(rd->points), 0);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"1 vertex row without a line begun, not read (first at line 2)",
                "1 row of an unknown vertex code, not read (first at line 4)",
                "1 line that is no row of the format, not read (first at line 7)",
                "3 rows with a missing or unreadable number, left out (first at line 8)"});
}

// An empty file, or one of its first row only, holds no objects.
TEST(MapDat, EmptyFilesHoldNoObjects) {
    // The first row is passed over whatever it says, so even a text that is no proper heading
    // gives a successful read.
    for (const char *text : {"", "first row only\r\n"}) {
        Context rd(false);
        EXPECT_EQ(readMapDat(rd, text), 1);
        EXPECT_EQ(iPoPointsGetCount(rd->points) + iLiLinesGetCount(rd->lines), 0);
        EXPECT_TRUE(g_errors.empty()) << saidSoFar();
    }
}

TEST(MapDat, ScanRecordsLineAndPointCodes) {
    Context rd(false);
    // The scan records the values it finds in this catalogue, so it has to be in place before the
    // call.
    rd->valueCatalogue = pValCatNew();
    const std::string path = rd.path("scan.kor");
    // The second and third rows have no coordinates at all. The scan needs only the vertex code
    // and the code column, so the point's 77 is still found.
    writeFile(path, std::string(kHead) + "   131L1      1234            2.0         2.0\r\n"
                                         "   231L1      9999\r\n"
                                         "   029P       77\r\n");
    EXPECT_EQ(boMapDatScanAttributes(rd, path.c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *lines = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindLine);
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(sValCatFirstValue(lines), "1234");
    // The 9999 stands on a row with vertex code 2. A line's code is taken from the row that begins
    // it, so 1234 is the only value.
    EXPECT_EQ(sValCatNextValue(lines), nullptr);
    // Lines and points share the field name S_FCODE, and the kind keeps their values apart.
    ValueCatalogueEntry *points = pValCatFind(rd->valueCatalogue, "S_FCODE", kKindPoint);
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(sValCatFirstValue(points), "77");
    writeFile(path, "");
    // An empty file makes the scan return 0, whereas reading one returns 1.
    EXPECT_EQ(boMapDatScanAttributes(rd, path.c_str(), 0, nullptr), 0);
}

TEST(MapDat, FilteredLineStartSendsItsVerticesNowhere) {
    Context rd(false);
    // The filter has to be set before the read, which decides row by row what to keep.
    dropCode(rd, kKindLine, "9");
    const auto row = [](const char *head) { return std::string(head) + "           1.000       1.000   1.000\r\n"; };
    ASSERT_EQ(readMapDat(rd, std::string(kHead) + row("   131        1") + row("   231        1") +
                                 row("   131        9") + row("   231        9") + row("   331        9")),
              1);
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    // Were the line of code 1 still the current one after the filtered start, the last two rows
    // would be added to it and it would have four vertices.
    EXPECT_EQ(vertices(lines[0]).size(), 2u);
}

namespace {

// Kept outside the test because the hook is a plain function that receives the path and nothing
// else.
std::vector<std::string> g_opened;

void onShellOpen(const char *path) {
    g_opened.emplace_back(path);
}

}  // namespace

// Through the core's roads: the KSC row opens the written file through the core's hook
// (recorded here, never run); the MapDat row does not.
TEST(MapDat, KscRowOpensTheWrittenFileThroughTheCore) {
    // Works on a copy, so the changes below do not touch the core's own table.
    std::vector<FormatRow> rows(pCnvFormatTable(), pCnvFormatTable() + kCnvTableRows);
    for (FormatRow &row : rows) {
        // Both rows get the same five functions, so the two formats share all their reading and
        // writing code here.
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
        // One row for the heading and one for the point, the same for both formats.
        EXPECT_EQ(crlfLines(readFile(path)).size(), 2u);
    }
    // Both settings are taken back before the test ends: the table was given the storage of a
    // local vector, and the hook would go on recording for later tests.
    vCnvSetShellOpenHook(nullptr);
    vCnvTestSetFormatTable(nullptr);
    // Two files were written and closed, but only one open was recorded.
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_NE(g_opened[0].find("out.ksc"), std::string::npos);
}

// Vertex code 1 begins every part of a line, so no segment joins one part's end to the
// next part's start. Each part carries the line's name and code and counts as an object
// of the file; the parts read back as lines of their own with the line's S_FCODE. A
// closed line whose last part end is marked writes the same rows.
TEST(MapDat, EachPartOfALineBeginsWithVertexCodeOne) {
    // The model has one line of 3 + 2 vertices and one point, yet the count is 3 and the point's
    // row is named 3, because each part takes a number. The vertex codes run 1, 2, 2 and then
    // start again with 1, 2.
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
    // The write's result is returned and not checked here, so the shared helper can judge it. The
    // close comes before the return, so the file is finished when the helper gets control back.
    // Polygons are passed as well, which writeMapDat does not do.
    expectNonFiniteLeftOut("kor", [](Context &wr, Model &m, const std::string &path) {
        EXPECT_EQ(boMapDatOpen(wr, path.c_str(), "", 0), 1);
        const int result = boMapDatWrite(wr, m.lines, m.points, nullptr, m.polygons, nullptr, nullptr);
        EXPECT_EQ(boMapDatClose(wr), 1);
        return result;
    });
}
