// Point-cloud CSV: fields by position with the usual quoting, UTF-8 to Windows-1252,
// every row a point, polylines grouped by ParentId and ordered by Number.
#include "formats/survey/cloudcsv/cloudcsv.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "base/msg.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/kof/kof.h"
#include "platform/hv2gr/model.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

void readCsv(Context &rd, const std::string &text) {
    const std::string path = rd.path("in.csv");
    writeFile(path, text);
    ASSERT_EQ(boCsvCloudOpen(rd, path.c_str(), "", 0), 1);
    EXPECT_EQ(boCsvCloudRead(rd), 1);
    EXPECT_EQ(boCsvCloudClose(rd), 1);
    EXPECT_EQ(rd->formatState, nullptr);
}

const std::string kHeader = "whatever,the,header,says\r\n";

// A data row of 46 columns: id, north, east, height, then Number, Type and ParentId in
// their columns (35, 36, 45) and the code in column 4.
std::string row(const std::string &id, const std::string &n, const std::string &e, const std::string &h,
                const std::string &number = "", const std::string &type = "", const std::string &parent = "",
                const std::string &code = "") {
    std::vector<std::string> c(kCsvCloudColumns);
    c[0] = id;
    c[1] = n;
    c[2] = e;
    c[3] = h;
    c[4] = code;
    c[kCsvCloudNumberColumn] = number;
    c[kCsvCloudTypeColumn] = type;
    c[kCsvCloudParentColumn] = parent;
    std::string out;
    for (size_t i = 0; i < c.size(); ++i) out += (i ? "," : "") + c[i];
    return out + "\r\n";
}

// A polyline vertex at a place of its own (so that no line closes), named by its height.
std::string vertex(const std::string &id, double z, const std::string &number, const std::string &parent = "L") {
    return row(id, std::to_string(z * z), std::to_string(z), std::to_string(z), number, "Polyline", parent);
}

// The vertices' heights, which name the vertices in the polyline tests.
std::vector<std::string> heights(const LiLine *line) {
    std::vector<std::string> out;
    for (const Point3d &p : vertices(line)) out.push_back(std::to_string(p.z));
    return out;
}

// The expected fields as the script wrote them: per row, 46 unescaped values.
std::vector<std::vector<std::string>> expectedFields(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("#row ", 0) == 0) {
            rows.emplace_back();
            continue;
        }
        std::string value;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                value += line[i];
                continue;
            }
            const char e = line[++i];
            value += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        }
        rows.back().push_back(value);
    }
    return rows;
}

}  // namespace

// ---- Cross-check against the files the Python script writes ------------------------

// Python's csv module wrote the file; csv.reader's fields and a KOF file of the points
// say what every point must hold.
TEST(CloudCsv, ReadsWhatPythonsCsvModuleReads) {
    const std::string base = std::string(HV_TEST_FIXTURES) + "/cloudcsv/cloud";
    Context rd(false);
    readCsv(rd, readFile(base + ".csv"));
    expectSaid({"1 row with a missing or unreadable number, left out (first at line 11)"});
    const auto want = expectedFields(readFile(base + ".fields"));
    const auto points = all(rd->points);
    Context kof(false);
    const std::string kofPath = base + ".kof";
    ASSERT_EQ(boKofOpen(kof, kofPath.c_str(), "", 0), 1);
    ASSERT_EQ(boKofRead(kof), 1);
    boKofClose(kof);
    const auto kofPoints = all(kof->points);
    ASSERT_EQ(kofPoints.size(), want.size());
    // A row whose north or east is no number, or whose height is none, makes no point (the
    // file's row E2 of "nan", "1e999" and "abc"); an empty row holds nothing. An empty
    // height is a missing one.
    size_t k = 0;
    for (size_t r = 0; r < want.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        ASSERT_EQ(want[r].size(), static_cast<size_t>(kCsvCloudColumns));
        double v[3];
        const SurveyNum z = eSurveyNumber(want[r][3], &v[2]);
        if (eSurveyNumber(want[r][1], &v[0]) != SurveyNum::kOk || eSurveyNumber(want[r][2], &v[1]) != SurveyNum::kOk ||
            z == SurveyNum::kBad) {
            continue;
        }
        ASSERT_LT(k, points.size());
        EXPECT_EQ(lPoPointGetID(points[k]), static_cast<int32_t>(k));
        for (int c = 0; c < kCsvCloudColumns; ++c) {
            if (c >= 1 && c <= 3) continue;
            EXPECT_EQ(pointField(rd, points[k], kCsvCloudColumnNames[c]), want[r][c]) << kCsvCloudColumnNames[c];
        }
        const Point3d &w = *pPoPointGetP(kofPoints[r]);
        expectPoint(*pPoPointGetP(points[k]), w.x, w.y, z == SurveyNum::kEmpty ? kHv2grNoHeight : w.z);
        ++k;
    }
    EXPECT_EQ(k, points.size());
    // L1 in the order of its Numbers with the fields of its Number 1. The rows of an
    // empty ParentId leave one vertex (E1), which makes no line.
    const auto lines = all(rd->lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lLiLineGetID(lines[0]), 0);
    EXPECT_EQ(lineField(rd, lines[0], "S_OBJID"), "V1");
    EXPECT_EQ(lineField(rd, lines[0], "S_FCODE"), "8001");
    EXPECT_EQ(lineField(rd, lines[0], "Note"), "two\nlines");
    expectParts(allVertices(rd->lines), {{{500001, 6600001, 10.5}, {500002, 6600002, 10.75}, {500003, 6600003, 10.25}}});
    EXPECT_NE(boLiLineIs3d(lines[0]), 0);
}

// The committed files are the script's output (skipped where python3 is missing).
TEST(CloudCsv, CommittedFilesAreTheScriptsOutput) {
    Context tmp(false);
    const std::string script = std::string(HV_TEST_FIXTURES) + "/cloudcsv/make_fixtures.py";
    const int status = std::system(("python3 '" + script + "' '" + tmp.path("") + "' 2>&1").c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
    ASSERT_EQ(status, 0);
    for (const char *name : {"cloud.csv", "cloud.fields", "cloud.kof"}) {
        EXPECT_EQ(readFile(tmp.path(name)), readFile(std::string(HV_TEST_FIXTURES) + "/cloudcsv/" + name))
            << name;
    }
}

// ---- Rows and fields ------------------------------------------------------------------

TEST(CloudCsv, RowsAndFields) {
    const struct {
        const char *what;
        std::string text;
        std::vector<std::vector<std::string>> rows;  // S_OBJID, S_FCODE, DateTime of each point
    } cases[] = {
        {"nothing", "", {}},
        {"a header only", "S_OBJID,north\r\n", {}},
        {"LF, CR LF and CR end rows; the last may lack one", "h\na,,,,b\r\nc,,,,d\re,,,,f",
         {{"a", "b", ""}, {"c", "d", ""}, {"e", "f", ""}}},
        {"empty rows hold nothing", "h\r\n\r\n\na,,,,\r\n", {{"a", "", ""}}},
        {"blanks and tabs around a field go, inside quotes they stay",
         "h\n \ta\t ,,,, \" b \" ,\tc d\t\n", {{"a", " b ", "c d"}}},
        {"quoted commas, doubled quotes and a line break keep later columns in place",
         "h\n\"x,y\",,,,\"say \"\"hi\"\"\",\"two\r\nlines\"\n", {{"x,y", "say \"hi\"", "two\r\nlines"}}},
        {"text after a closing quote is kept", "h\n\"ab\"cd,,,,\"\"\n", {{"abcd", "", ""}}},
        {"a quote inside an unquoted field is a character", "h\nab\"c,,,,d\"\n", {{"ab\"c", "d\"", ""}}},
        {"UTF-8 to Windows-1252", "h\n\xC3\xB8\xE2\x82\xAC,,,,\xC5\x81\xE2\x86\x92,\xC3\x98\n",
         {{"\xF8\x80", "??", "\xD8"}}},
        {"invalid UTF-8", "h\n\xC3,,,,\xFF\xFE,ok\n", {{"?", "??", "ok"}}},
        {"an unclosed quote ends at its line end; the rows after it stay rows",
         "h\na,,,,\"open \"\"x\"\" \r\nb,,,,c\n\"\",,,,\"\"\"\",x\"\"y\n",
         {{"a", "open \"x\" ", ""}, {"b", "c", ""}, {"", "\"", "x\"\"y"}}},
        {"an unclosed quote on the last line", "h\na,,,,\"open", {{"a", "open", ""}}},
        {"a long field is kept whole", "h\n,,,,," + std::string(3000, 'x') + "\n", {{"", "", std::string(3000, 'x')}}},
        {"not CSV at all: no coordinates, no point", std::string("h\n\x01\x02\0\x7F,", 7), {}},
        {"a field across the input's blocks", "h\na,,,," + std::string(70000, 'x') + " ,d\nb,,,,c\n",
         {{"a", std::string(70000, 'x'), "d"}, {"b", "c", ""}}},
        // A row is bounded with its line end: a row one byte shorter is read, one at the
        // bound is left out and the next row read.
        {"a row within the bound", "h\na,,,," + std::string(kTextRdLineMax - 9, 'y') + "\nb,,,,\n",
         {{"a", std::string(kTextRdLineMax - 9, 'y'), ""}, {"b", "", ""}}},
        {"a row at the bound", "h\na,,,," + std::string(kTextRdLineMax - 8, 'y') + "\nb,,,,\n", {{"b", "", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        // Every row of the cases gets the coordinates 1, 2 and 3 in place of its empty ones.
        std::string text = c.text;
        for (size_t at = 0; (at = text.find(",,,,", at)) != std::string::npos; at += 7) text.replace(at, 4, ",1,2,3,");
        readCsv(rd, text);
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), c.rows.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(pointField(rd, points[i], "S_OBJID"), c.rows[i][0]) << i;
            EXPECT_EQ(pointField(rd, points[i], "S_FCODE"), c.rows[i][1]) << i;
            EXPECT_EQ(pointField(rd, points[i], "DateTime"), c.rows[i][2]) << i;
        }
    }
}

// A row whose north or east is missing or no number, or whose height is no number,
// makes no point (never one at 0) and is counted; an empty height is a missing one.
TEST(CloudCsv, CoordinatesAndShortRows) {
    Context rd(false);
    readCsv(rd, kHeader + "a,6600000.5,500000.25,12\r\n" + "b,nan,1e999,-inf\r\n" + "c,12abc, 7 ,\r\n" + "d\r\n" +
                    "e, 6.6e6 ,\t5e5\t,\r\n");
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    expectPoint(*pPoPointGetP(points[0]), 500000.25, 6600000.5, 12);
    expectPoint(*pPoPointGetP(points[1]), 500000, 6600000, kHv2grNoHeight);
    // Every named column is a field of every point, also when the row lacks it.
    ViFields *fields = pViPFieldsGet(rd->points);
    EXPECT_EQ(iViFieldsGetCount(fields) - iViFieldsFixedCount(fields), 43);
    EXPECT_EQ(pointField(rd, points[1], "ParentId"), "");
    EXPECT_NE(iViFieldsIndexByName(fields, "ParentId"), -1);
    ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
    expectSaid({"3 rows with a missing or unreadable number, left out (first at line 3)"});
}

// ---- Polylines --------------------------------------------------------------------------

TEST(CloudCsv, PolylinesByParentIdInTheOrderOfTheirNumbers) {
    const struct {
        const char *what;
        std::string rows;
        std::vector<std::vector<std::string>> lines;  // vertex heights of each line
        size_t points;
    } cases[] = {
        {"Numbers 3, 1, 2", vertex("a", 3, "3") + vertex("b", 1, "1") + vertex("c", 2, "2"),
         {{"1.000000", "2.000000", "3.000000"}}, 3},
        {"two ParentIds, one vertex each: no line", vertex("a", 1, "1", "A") + vertex("b", 2, "2", "B"), {}, 2},
        {"groups in the order of their first row",
         vertex("a", 1, "1", "B") + vertex("b", 2, "1", "A") + vertex("c", 3, "2", "B") + vertex("d", 4, "2", "A"),
         {{"1.000000", "3.000000"}, {"2.000000", "4.000000"}}, 4},
        {"an empty ParentId is a ParentId; other types are no vertices",
         vertex("a", 1, "1", "") + row("x", "1", "1", "9", "0", "Point", "") + vertex("b", 2, "2", ""),
         {{"1.000000", "2.000000"}}, 3},
        {"equal Numbers keep their file order",
         vertex("a", 5, "1") + vertex("b", 4, "1") + vertex("c", 3, "0") + vertex("d", 2, "1"),
         {{"3.000000", "5.000000", "4.000000", "2.000000"}}, 4},
        {"Numbers: sign, blanks, trailing text, no digits",
         vertex("a", 1, " +7x") + vertex("b", 2, "-2") + vertex("c", 3, "abc") + vertex("d", 4, ""),
         {{"2.000000", "3.000000", "4.000000", "1.000000"}}, 4},
        {"a Number falls after lines were made: every line sorted",
         vertex("a", 1, "1", "A") + vertex("s", 9, "1", "S") + vertex("b", 2, "2", "A") + vertex("c", 3, "1", "B") +
             vertex("d", 4, "2", "B") + vertex("e", 5, "0", "A") + vertex("f", 6, "3", "B"),
         {{"5.000000", "1.000000", "2.000000"}, {"3.000000", "4.000000", "6.000000"}}, 7},
        {"a Number outside the integer range joins no line",
         vertex("a", 1, "2") + vertex("b", 2, "2147483648") + vertex("c", 3, "-2147483649") + vertex("d", 4, "1") +
             vertex("e", 5, "-2147483648") + vertex("f", 6, "2147483647"),
         {{"5.000000", "4.000000", "1.000000", "6.000000"}}, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        readCsv(rd, kHeader + c.rows);
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(heights(lines[i]), c.lines[i]) << i;
        EXPECT_EQ(all(rd->points).size(), c.points);
    }
}

// Ids count the lines in the order of their first rows; a ParentId of one vertex makes
// no line and takes no id, whether the Numbers come sorted or not.
TEST(CloudCsv, LinesNumberedInTheOrderOfTheirFirstRows) {
    const std::string sorted = vertex("s", 9, "1", "S") + vertex("a", 1, "1", "A") + vertex("c", 3, "1", "B") +
                               vertex("d", 4, "2", "B") + vertex("b", 2, "2", "A");
    for (const std::string &rows : {sorted, sorted + vertex("e", 5, "0", "A")}) {
        Context rd(false);
        readCsv(rd, kHeader + rows);
        const auto lines = all(rd->lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lLiLineGetID(lines[0]), 0);
        EXPECT_EQ(heights(lines[0]).back(), "2.000000");
        EXPECT_EQ(lLiLineGetID(lines[1]), 1);
        EXPECT_EQ(heights(lines[1]).back(), "4.000000");
    }
}

TEST(CloudCsv, LineFieldsAreThoseOfItsFirstVertex) {
    Context rd(false);
    readCsv(rd, kHeader + row("second", "1", "1", "1", "2", "polyline", "L", "B") +
                    row("first", "2", "2", "2", "1", "POLYLINE", "L", "A"));
    LiLine *line = LiLinesGetFirst(rd->lines);
    EXPECT_EQ(lineField(rd, line, "S_OBJID"), "first");
    EXPECT_EQ(lineField(rd, line, "S_FCODE"), "A");
    EXPECT_EQ(lineField(rd, line, "Number"), "1");
    EXPECT_EQ(lineField(rd, line, "ParentId"), "L");
}

// Problem rows are logged by line and summed in one message.
TEST(CloudCsv, ProblemRowsAreLoggedAndSummed) {
    Context rd(false, true);
    readCsv(rd, kHeader + vertex("a", 1, "1") + vertex("b", 2, "99999999999") + vertex("c", 3, "2") +
                    "d,1,x2,3,\"open\r\nrest,nan\r\ne,1,2,3");
    EXPECT_NE(rd.log().find("line 3: the Number '99999999999' is outside the integer range; the point joins no "
                            "polyline"),
              std::string::npos)
        << rd.log();
    EXPECT_NE(rd.log().find("line 5: a quoted field is not closed before the end of the file"), std::string::npos)
        << rd.log();
    EXPECT_NE(rd.log().find("line 6: a coordinate is missing or no number"), std::string::npos) << rd.log();
    EXPECT_EQ(all(rd->points).size(), 4u);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "CSV UnicontrolCloud: " + rd.path("in.csv") +
                               ": 1 polyline vertex with a Number outside the integer range, in no polyline; 1 row "
                               "with an unclosed quote, ended at its line end; 2 rows with a missing or unreadable "
                               "number, left out (first at line 5) (the log has the details)");
}

TEST(CloudCsv, LevelLinesBecome2dAndClosingLinesClose) {
    const struct {
        const char *what;
        std::vector<double> heights;
        bool is3d;
    } cases[] = {
        {"all at 12.5", {12.5, 12.5, 12.5}, false},
        {"one at 12.6", {12.5, 12.6, 12.5}, true},
        {"within 1e-5 of the first", {12.5, 12.500009, 12.499991}, false},
        {"rising less than 1e-5 per vertex keeps its heights", {12.5, 12.500008, 12.500016, 12.500024}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Context rd(false);
        std::string rows;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            char h[32];
            snprintf(h, sizeof h, "%.6f", c.heights[i]);
            rows += row("v", std::to_string(i), std::to_string(i * i), h, std::to_string(i), "Polyline", "L");
        }
        readCsv(rd, kHeader + rows);
        LiLine *line = LiLinesGetFirst(rd->lines);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(boLiLineIs3d(line) != 0, c.is3d);
        // The elements keep their own heights either way.
        std::vector<double> kept;
        for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) kept.push_back(e->p.z);
        ASSERT_EQ(kept.size(), c.heights.size());
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], c.heights[i], 1e-9);
        double height = 0;
        EXPECT_EQ(boLiLineGetHeight(line, &height), c.is3d ? 0 : 1);
        if (!c.is3d) {
            EXPECT_DOUBLE_EQ(height, 12.5);
        }
    }
    // A polyline whose last vertex repeats the first closes.
    Context rd(false);
    readCsv(rd, kHeader + row("a", "0", "0", "1", "1", "Polyline", "L") + row("b", "0", "10", "1", "2", "Polyline", "L") +
                    row("c", "10", "10", "1", "3", "Polyline", "L") + row("d", "0", "0", "1", "4", "Polyline", "L"));
    LiLine *line = LiLinesGetFirst(rd->lines);
    EXPECT_EQ(boLiLineIsPolygon(line), 1);
    EXPECT_EQ(vertices(line).size(), 3u);
}

// ---- Entries ----------------------------------------------------------------------------

TEST(CloudCsv, Entries) {
    Context wr(true);
    EXPECT_EQ(boCsvCloudOpen(wr, wr.path("out.csv").c_str(), "", 0), 1);
    EXPECT_EQ(wr->formatState, nullptr);
    EXPECT_FALSE(std::filesystem::exists(wr.path("out.csv")));
    EXPECT_EQ(boCsvCloudClose(wr), 1);

    vMsgClearShown();
    Context rd(false);
    EXPECT_EQ(boCsvCloudOpen(rd, rd.path("missing.csv").c_str(), "", 0), 0);
    EXPECT_EQ(strMsgShown(), "Failed to open file");
    EXPECT_EQ(iMsgShownKind(), kMsgError);
    EXPECT_EQ(boCsvCloudRead(rd), 0);
    EXPECT_EQ(boCsvCloudClose(rd), 1);

    // Through the roads: chosen by extension; a writing context is refused by the core.
    const std::string path = rd.path("in.csv");
    writeFile(path, kHeader + vertex("a", 1, "1") + vertex("b", 2, "2"));
    ASSERT_EQ(boCnvChooseFormatByExtension(rd, path.c_str()), 1);
    EXPECT_EQ(iCnvGetCurrentFormatID(rd), 28);
    ASSERT_EQ(boCnvFileOpen(rd, path.c_str(), "r", 0), 1);
    EXPECT_EQ(boCnvFileReadData(rd), 1);
    EXPECT_EQ(boCnvFileClose(rd), 1);
    EXPECT_EQ(all(rd->points).size(), 2u);
    EXPECT_EQ(all(rd->lines).size(), 1u);
    ASSERT_EQ(boCnvChooseFormatByID(wr, 28), 1);
    ASSERT_EQ(boCnvFileOpen(wr, wr.path("out.csv").c_str(), "w", 0), 1);
    testmodel::HostModel m;
    EXPECT_EQ(boCnvFileWriteData3(wr, m.lines, m.points, nullptr, nullptr, nullptr, nullptr), 0);
    // The refused write fails the file: the close puts nothing in place and says so.
    EXPECT_EQ(boCnvFileClose(wr), 0);
    EXPECT_FALSE(std::filesystem::exists(wr.path("out.csv")));
}
