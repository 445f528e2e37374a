// The reader: splitting, values, the vertex role rules and their actions, arcs, lat/lon.
#include <cmath>

#include "usrfmt_test_util.h"

using namespace usrfmt_test;

namespace {

// "%g" keeps six significant digits and drops trailing zeros, so 5.0 prints as "5". The expected
// strings therefore stay short, but a case with a longer east value would compare a rounded one.
std::string number(double v) {
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// The objects read, by the east value of their vertices: "L(1 2~5 3)c" is a closed line
// whose segment from 2 to 3 is an arc of radius 5, "|" ends a part; "Y(...)" a polygon,
// "p4" a point.
std::string describeLines(LiLines *lines, char tag) {
    // Walks the list in its stored order and each line from its first element to its last. Only x
    // is printed, so every record in a case needs its own east value to be recognised in the
    // result.
    std::string out;
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        out += std::string(out.empty() ? "" : " ") + tag + "(";
        bool firstElm = true;
        for (LiElm *e = LiElmGetFirst(l); e; e = LiElmGetNext(l, e)) {
            Point3d p{};
            vLiElmGetP(l, e, &p);
            if (!firstElm) out += " ";
            firstElm = false;
            out += number(p.x);
            double r = 0;
            int large = 0;
            // The radius belongs to the element the arc starts at, so "~5" is written behind that
            // vertex and before the next one. An arc element whose radius cannot be fetched prints
            // like a plain vertex.
            if (LiElmGetType(e) == kLiElmArc2p && boLiElmGet2pArc(l, e, &r, &large)) out += "~" + number(r);
            // Tested apart from the arc: the bar follows the last vertex of a part, as in "L(1| 2
            // 3)", where the part holds vertex 1 alone.
            if (LiElmGetType(e) == kLiElmPartEnd) out += "|";
        }
        out += ")";
        // The closing mark is kept for the line list. Polygons come with the tag 'Y' and print
        // without it, as in "Y(1 2 3)".
        if (tag == 'L' && boLiLineIsPolygon(l)) out += "c";
    }
    return out;
}

// Lines come first, then polygons, then points, whatever the order of the records. A point read
// between two lines thus ends up last: "L(1 2) L(4 5) p3".
std::string describe(ConverterContext *ctx) {
    std::string out = describeLines(ctx->lines, 'L');
    const std::string ys = describeLines(ctx->polygons, 'Y');
    if (!ys.empty()) out += (out.empty() ? "" : " ") + ys;
    for (PoPoint *p = PoPointsGetFirst(ctx->points); p; p = PoPointsGetNext(ctx->points, p)) {
        out += (out.empty() ? "p" : " p") + number(dPoPointGetX(p));
    }
    return out;
}

// The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and
// cannot stand in a function that returns a string. After a failed load the read is still tried,
// and the comparison in the caller fails as well.
std::string readWith(const std::string &ini, const std::string &text) {
    Context rd(false);
    EXPECT_NE(loadFormat(rd, ini), nullptr);
    EXPECT_EQ(readUser(rd, text), 1);
    return describe(rd);
}

// Type 1 is the east and type 9 a running number. There is no north field, since the descriptions
// show the east alone. Tests append further keys to this text, so the section must stay the last
// thing in it.
const std::string kSeqNumber = section({"field0=type:1", "field1=type:9"});
const std::string kIds = section({"field0=type:1", "field1=type:10"});
// The external letter is what the data file holds, the internal number is the role: 2 starts a
// line, 3 continues it, 4 ends it and 1 is a single point. "1 S, 2 M, 3 E, 4 P" gives "L(1 2 3)
// p4".
const std::string kSeqCodes = section({"field0=type:1", "field1=type:5", "seqcode0=internal:2 external:S",
                                       "seqcode1=internal:3 external:M", "seqcode2=internal:4 external:E",
                                       "seqcode3=internal:1 external:P"});

}  // namespace

// Each record is an east value followed by its role value. With running numbers, 1 to 2 continues
// the line, 1 to 3 begins a new part, 1 to 4 joins as if nothing were missing, and a number that
// falls back to 1 starts a new line. A line that would get only one vertex becomes a point, so "1
// 1, 2 1" gives "p1 p2".
TEST(UsrFmtReader, RoleRules) {
    struct Case {
        const char *what;
        std::string ini;
        std::string text;
        const char *objects;
    } cases[] = {
        {"no role field", section({"field0=type:1", "field1=type:2"}), "1 10\n2 20\n", "p1 p2"},
        {"numbers restart", kSeqNumber, "1 1\n2 2\n3 3\n4 1\n5 2\n", "L(1 2 3) L(4 5)"},
        {"a jump of 2 begins a part", kSeqNumber, "1 1\n2 3\n3 4\n", "L(1| 2 3)"},
        {"a larger jump joins", kSeqNumber, "1 1\n2 4\n3 5\n", "L(1 2 3)"},
        {"a last record that continues no line is a point", kSeqNumber, "1 1\n2 1\n", "p1 p2"},
        {"a last record continues its line", kSeqNumber, "1 1\n2 2\n3 3\n", "L(1 2 3)"},
        {"IDs", kIds, "1 A\n2 A\n3 B\n4 B\n5 B\n", "L(1 2) L(3 4 5)"},
        {"IDs of 79 characters", kIds, "1 " + std::string(79, 'x') + "\n2 " + std::string(79, 'x') + "\n",
         "L(1 2)"},
        {"a lone ID between", kIds, "1 A\n2 A\n3 B\n4 A\n5 A\n", "L(1 2) L(4 5) p3"},
        {"LineId appends to its earlier line",
         section({"field0=type:1", "field1=type:21 name:LID"}), "1 A\n2 A\n3 B\n4 B\n5 A\n6 A\n",
         "L(1 2 5 6) L(3 4)"},
        {"LineId without a name starts anew", section({"field0=type:1", "field1=type:21"}),
         "1 A\n2 A\n3 B\n4 B\n5 A\n6 A\n", "L(1 2) L(3 4) L(5 6)"},
        {"sequence codes", kSeqCodes, "1 S\n2 M\n3 E\n4 P\n", "L(1 2 3) p4"},
        {"an unknown code ends the line and is dropped", kSeqCodes, "1 S\n2 M\n3 X\n4 E\n", "L(1 2)"},
        {"point code equal to the start code",
         section({"field0=type:1", "field1=type:5", "seqcode0=internal:1 external:K",
                  "seqcode1=internal:2 external:K", "seqcode2=internal:3 external:M",
                  "seqcode3=internal:4 external:E"}),
         "1 K\n2 M\n3 E\n4 K\n", "L(1 2 3) p4"},
        {"multiline codes interleave lines",
         section({"field0=type:1", "field1=type:6 multilinecode:1", "multiline_start=S", "multiline_end=E",
                  "multiline_endandclose=C"}),
         "1 12S\n2 13S\n3 12\n4 13E\n5 14E\n6 15S\n7 15C\n", "L(1 3) L(2 4) L(6 7)c p5"},
        {"a key may hold the letters of a code",
         section({"field0=type:1", "field1=type:6 multilinecode:1", "multiline_start=S", "multiline_end=E"}),
         "1 S1S\n2 S1E\n", "L(1 2)"},
        {"an empty key is a key once a code stands alone",
         section({"field0=type:1", "field1=type:6 multilinecode:1", "multiline_start=S", "multiline_end=E"}),
         "1 S\n2 \"\"\n3 E\n4 \"\"\n", "L(1 2 3) p4"},
        {"empty and blank lines hold no record", kSeqNumber, "1 1\n2 2\n\n \t \n5 1\n6 2\n\n", "L(1 2) L(5 6)"},
        {"polygons", kSeqNumber + "Polysequence=1\r\n", "1 1\n2 2\n3 3\n", "Y(1 2 3)"},
        {"line points as well", kSeqNumber + "importlinepoints=1\r\n", "1 1\n2 2\n", "L(1 2) p1 p2"},
        {"radius from the previous point",
         section({"field0=type:1", "field1=type:9", "field2=type:8"}), "1 1 0\n2 2 5\n3 3 0\n", "L(1~5 2 3)"},
        {"radius to the next point",
         section({"field0=type:1", "field1=type:9", "field2=type:8", "radtonext=1"}), "1 1 0\n2 2 5\n3 3 0\n",
         "L(1 2~5 3)"},
        {"an arc never runs into the next line",
         section({"field0=type:1", "field1=type:9", "field2=type:8", "radtonext=1"}),
         "1 1 0\n2 2 5\n3 1 0\n4 2 0\n", "L(1 2) L(3 4)"},
    };
    // The radius cases all put the 5 on record 2. By default it bends the segment from 1 to 2;
    // with radtonext=1 it bends the one from 2 to 3, and it is lost when record 2 is the last of
    // its line.
    for (const Case &c : cases) {
        EXPECT_EQ(readWith(c.ini, c.text), c.objects) << c.what;
    }
}

TEST(UsrFmtReader, ValuesAndSplitting) {
    Context rd(false);
    ASSERT_NE(loadFormat(rd, section({"separator=\";\"", "usecomma=1", "field0=type:1 operation_imp:\"* 2\"",
                                      "field1=type:2", "field2=type:3", "field3=type:4 defval:99",
                                      "field4=type:7 name:Owner", "field5=type:16", "field6=type:17",
                                      "field7=type:6"})),
              nullptr);
    // Record 1 has an empty height, code and rotation neighbour cases in one go: the empty height
    // means no height, the empty code takes defval 99, and " Ann " loses its leading blank but
    // keeps the trailing one.
    ASSERT_EQ(readUser(rd, "123,5; 6,25 ;;; Ann ;P 1;90;x\r\n7;8;9;42;;P2;1.5;x\r\n"), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 2u);
    // usecomma lets "123,5" read as 123.5, and the import operation doubles it to 247. The north
    // has no operation and stays 6.25.
    expectPoint(*pPoPointGetP(points[0]), 247, 6.25, kHv2grNoHeight);
    EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "99");
    EXPECT_EQ(pointField(rd, points[0], "Owner"), "Ann ");
    EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P 1");
    EXPECT_NEAR(dPoPointGetRotation(points[0]), M_PI / 2, 1e-12);
    expectPoint(*pPoPointGetP(points[1]), 14, 8, 9);
    EXPECT_EQ(pointField(rd, points[1], "S_FCODE"), "42");
    // "1.5" is written with a point and still reads as 1.5 degrees while usecomma is on, so the
    // option adds the comma and does not replace the point.
    EXPECT_NEAR(dPoPointGetRotation(points[1]), 1.5 * M_PI / 180, 1e-12);

    // Fixed columns up to column 512, right-aligned text without its leading blanks,
    // and a line longer than that read whole, its rest being no line of its own. A
    // record that ends before its north has no position: dropped, never north 0.
    Context fx(false);
    // Positions count from 0. The east takes columns 0 to 4, the text 5 to 10 and the north 500 to
    // 511, which is the last column inside the first 512 characters.
    ASSERT_NE(loadFormat(fx, section({"formated=1", "field0=type:1 pos:0 flen:5", "field1=type:2 pos:500 flen:12",
                                      "field2=type:16 pos:5 flen:6 right_align:\"1\""})),
              nullptr);
    // The pieces must add up: 5 characters for the east, 3 blanks and "P 1" for the text, then 489
    // blanks reach column 500. The nines start right behind the north's 12 digits, so a field read
    // past its width would change the number.
    const std::string longLine = "  12 " + std::string(3, ' ') + "P 1" + std::string(489, ' ') + "123456789012" +
                                 std::string(600, '9');
    ASSERT_EQ(readUser(fx, longLine + "\n3\n"), 1);
    const auto fixed = all(fx->points);
    ASSERT_EQ(fixed.size(), 1u);
    // The height is 0 because this definition has no height field. An empty height field, as in
    // the first half of this test, gives kHv2grNoHeight instead.
    expectPoint(*pPoPointGetP(fixed[0]), 12, 123456789012, 0);
    EXPECT_EQ(pointField(fx, fixed[0], "S_OBJID"), "P 1");
}

TEST(UsrFmtReader, HeaderAndFailures) {
    {
        // The second argument is set in the contexts whose log() is examined afterwards.
        Context rd(false, true);
        ASSERT_NE(loadFormat(rd, kSeqNumber + "headersize=2\r\n"), nullptr);
        // The blank line counts as the second header line, although a blank line among the records
        // holds none. The logged count of 4 includes the header: "head", the blank line and two
        // records.
        EXPECT_EQ(readUser(rd, "head\r\n\r\n1 1\r\n2 2\r\n"), 1);
        EXPECT_EQ(describe(rd), "L(1 2)");
        EXPECT_NE(rd.log().find("Hlv2conv/Read Userdef: parsed 4 lines."), std::string::npos);
    }
    {
        Context rd(false, true);
        ASSERT_NE(loadFormat(rd, kSeqNumber + "headersize=3\r\n"), nullptr);
        // The file has two lines and the header should have three, so "1 1" is taken as header and
        // no object results. That is logged, but the read still returns 1.
        EXPECT_EQ(readUser(rd, "head\r\n1 1\r\n"), 1);
        EXPECT_EQ(describe(rd), "");
        EXPECT_NE(rd.log().find("Hlv2conv/Read Userdef: Failed to skip header."), std::string::npos);
    }
    {
        // A header alone holds no objects: read, not failed.
        Context rd(false, true);
        ASSERT_NE(loadFormat(rd, kSeqNumber + "headersize=1\r\n"), nullptr);
        EXPECT_EQ(readUser(rd, "head\r\n"), 1);
        EXPECT_EQ(describe(rd), "");
        EXPECT_NE(rd.log().find("Hlv2conv/Read Userdef: no records after the header."), std::string::npos);
    }
    {
        Context rd(false);
        rd->currentFormatId = 777;  // no such definition
        // An unknown format id is the one case in this test where the read itself returns 0.
        EXPECT_EQ(readUser(rd, "1 1\n"), 0);
    }
}

// Lines whose latitude or longitude cannot be read or converted keep the east and north
// of their own fields; the log names each, the error callback gets the count.
TEST(UsrFmtReader, LatLonFailuresAreSaid) {
    Context rd(false, true);
    ASSERT_NE(loadFormat(rd, section({"separator=\";\"", "LatLon_useDecimalDegrees=1", "LatLon_EPSG=32632",
                                      "field0=type:1", "field1=type:2", "field2=type:19", "field3=type:20"})),
              nullptr);
    ASSERT_EQ(readUser(rd, "1;2;58.47129043701301;8.81666957016\n3;4;91;8\n5;6;;8\n7;8;58;x\n"), 1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 4u);
    // This is the sample point of the projection tests, given in degrees, so the same UTM zone 32
    // coordinates are expected.
    EXPECT_NEAR(dPoPointGetX(points[0]), 489306.2400, 0.001);
    EXPECT_NEAR(dPoPointGetY(points[0]), 6481196.9180, 0.001);
    expectPoint(*pPoPointGetP(points[1]), 3, 4, 0);
    expectPoint(*pPoPointGetP(points[2]), 5, 6, 0);
    expectPoint(*pPoPointGetP(points[3]), 7, 8, 0);
    ASSERT_EQ(g_errors.size(), 1u);
    // The blank before the 3 keeps a count such as 13 from matching.
    EXPECT_NE(g_errors[0].find(" 3 lines"), std::string::npos) << g_errors[0];
    EXPECT_NE(rd.log().find("line 2: latitude \"91\""), std::string::npos);

    // Without a coordinate system the fields are ignored, and that is said once.
    Context none(false);
    // 25832 is not in the table of coordinate systems, so no conversion is set up and the points
    // keep the east of field0.
    ASSERT_NE(loadFormat(none, section({"LatLon_EPSG=25832", "field0=type:1", "field1=type:19"})), nullptr);
    ASSERT_EQ(readUser(none, "1 58\n2 59\n"), 1);
    EXPECT_EQ(describe(none), "p1 p2");
    EXPECT_EQ(g_errors.size(), 1u);
}

// The fields of delimited lines: split at the whole separator, at runs of blanks for a
// blank one, and quoted values read CSV-style unless the separator holds a quote.
TEST(UsrFmtReader, DelimitedFields) {
    // The line is split into three named text fields, and a value missing at the end of the line
    // reads as empty: "a b" gives "a", "b" and "". A separator of several characters must match
    // whole, so "b:c" survives "::" and "b;c" survives "; ".
    struct Case {
        const char *separator;  // as the file holds it
        std::string line;
        std::vector<std::string> values;
    } cases[] = {
        {"\";\"", "x;\"a;b\";\"say \"\"hi\"\"\"", {"x", "a;b", "say \"hi\""}},
        {"\";\"", "\"a\"b ;  c;", {"ab ", "c", ""}},         // text behind the closing quote stays
        {"\";\"", "\"open;b;c", {"\"open", "b", "c"}},         // no closing quote: read as it stands
        {"\"::\"", "a::b:c::d", {"a", "b:c", "d"}},
        {"\" \"", "a   \"\"  \"b c\"", {"a", "", "b c"}},
        {"", "a b", {"a", "b", ""}},
        {"\"\\\"\"", "\"a\"b c", {"", "a", "b c"}},            // a quote separator quotes nothing
        {"\\t", "a\t b\t\"c\td\"", {"a", "b", "c\td"}},
        {"\"; \"", "a; b;c; d", {"a", "b;c", "d"}},
    };
    for (const Case &c : cases) {
        Context rd(false);
        ASSERT_NE(loadFormat(rd, section({std::string("separator=") + c.separator, "field0=type:7 name:A",
                                          "field1=type:7 name:B", "field2=type:7 name:C"})),
                  nullptr);
        ASSERT_EQ(readUser(rd, c.line + "\r\n"), 1) << c.line;
        const auto points = all(rd->points);
        // The definition has no east or north field, and its record still becomes a point, which
        // carries the values. Only a position field that does not read drops a record.
        ASSERT_EQ(points.size(), 1u) << c.line;
        // The outer parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators of the macro's arguments.
        EXPECT_EQ((std::vector<std::string>{pointField(rd, points[0], "A"), pointField(rd, points[0], "B"),
                                            pointField(rd, points[0], "C")}),
                  c.values)
            << c.separator << " " << c.line;
    }
}

// Numbers with exponents read everywhere, operations too; operations that are none are
// said. An east or north that is no number drops its record; a height, radius or
// rotation that is none is not taken; each said once for the file.
TEST(UsrFmtReader, NumbersAndOperations) {
    Context rd(false, true);
    ASSERT_NE(loadFormat(rd, section({"separator=\";\"", "field0=type:1 operation_imp:\"*1e3\"", "field1=type:2",
                                      "field2=type:3 operation_imp:\"x5\"", "field3=type:8", "field4=type:17"})),
              nullptr);
    ASSERT_EQ(readUser(rd, "1.5e3;2E2;1.0000000001e3;2.5e1;9e1\n-2.5e-1;1234567890e-3;0;;\nabc;2,5;7;;\n"
                           "4;5;x7;1,5;z\n"),
              1);
    const auto points = all(rd->points);
    ASSERT_EQ(points.size(), 3u);
    expectPoint(*pPoPointGetP(points[0]), 1.5e6, 200, 1000.0000001);
    EXPECT_NEAR(dPoPointGetRotation(points[0]), M_PI / 2, 1e-12);
    expectPoint(*pPoPointGetP(points[1]), -250, 1234567.89, 0);
    expectPoint(*pPoPointGetP(points[2]), 4000, 5, kHv2grNoHeight);
    EXPECT_EQ(dPoPointGetRotation(points[2]), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    // Messages count fields from 1, so field 3 is field2 of the definition. Its height is taken
    // unchanged, as the 1000.0000001 of the first point shows.
    EXPECT_NE(g_errors[0].find("the operation \"x5\" of field 3 is no operation and is not applied"),
              std::string::npos)
        << g_errors[0];
    EXPECT_NE(g_errors[0].find("1 records without a position that reads"), std::string::npos) << g_errors[0];
    EXPECT_NE(g_errors[0].find("1 lines hold a height, radius or rotation that is no number"), std::string::npos)
        << g_errors[0];
    EXPECT_NE(rd.log().find("line 3: no position that reads"), std::string::npos);
    // The log counts values, three on this line, while the message to the callback counts lines,
    // hence the 1 there.
    EXPECT_NE(rd.log().find("line 4: 3 values are no numbers"), std::string::npos);

    double n = 0;
    char op = 0;
    // Three results are told apart: 1 for an operation, with its sign and number stored, 0 for
    // blank text, which asks for none, and -1 for text that is no usable operation. Blanks around
    // the sign are allowed.
    EXPECT_EQ(iUsrFmtOperation(" /0", &op, &n), -1);  // a division by zero changes no value
    EXPECT_EQ(iUsrFmtOperation("  ", &op, &n), 0);
    EXPECT_EQ(iUsrFmtOperation("- 1e2", &op, &n), 1);
    EXPECT_EQ(op, '-');
    EXPECT_EQ(n, 100);
}

// The reviewers' files: a record cut short, lines of random bytes and latitudes that do
// not read drop their records (said once), never a point at (0, 0); a format without
// east and north fields never claims to keep them.
TEST(UsrFmtReader, RecordsWithoutAPositionAreDropped) {
    const std::string defs = readFile(std::string(HV_TEST_FIXTURES) + "/userformats/audit_defs.ini");
    struct Case {
        int id;
        const char *file;
        size_t points;
        int lines;
        const char *said;
    } cases[] = {
        {900, "short_record.a90", 9, 12, "1 records without a position that reads"},
        {901, "trailing_garbage.a91", 10, 9, "4 records without a position that reads"},
        {902, "bad_dms.a92", 1, 0, "10 records without a position that reads"},
    };
    for (const Case &c : cases) {
        // The checks below do not all print the file, so the trace adds its name to each failure
        // of this round.
        SCOPED_TRACE(c.file);
        Context rd(false);
        ASSERT_NE(loadFormat(rd, defs, c.id), nullptr);
        ASSERT_EQ(readUser(rd, readFile(std::string(HV_TEST_FIXTURES) + "/userformats/" + c.file)), 1);
        const auto points = all(rd->points);
        EXPECT_EQ(points.size(), c.points);
        // Lines and polygons are counted together, so the expected number does not tell which of
        // the two a file yields.
        EXPECT_EQ(iLiLinesGetCount(rd->lines) + iYgPolygonsGetCount(rd->polygons), c.lines);
        for (PoPoint *p : points) {
            EXPECT_FALSE(dPoPointGetX(p) == 0 && dPoPointGetY(p) == 0) << pointField(rd, p, "S_OBJID");
        }
        // Each round expects one message with its own count, so g_errors must not carry over from
        // the context before.
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        EXPECT_EQ(g_errors[0].find("keep their east and north"), std::string::npos) << g_errors[0];
    }
}

// Records the reader drops are said, and a definition that can read nothing is refused.
TEST(UsrFmtReader, DroppedRecordsAndUselessDefinitionsAreSaid) {
    {
        Context rd(false, true);
        ASSERT_NE(loadFormat(rd, kSeqCodes), nullptr);
        ASSERT_EQ(readUser(rd, "1 S\n2 M\n3 X\n4 E\n5 M\n"), 1);
        EXPECT_EQ(describe(rd), "L(1 2)");
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find("1 records with a sequence code not in the table were dropped; 2 records that "
                                   "continue no line were dropped"),
                  std::string::npos)
            << g_errors[0];
        EXPECT_NE(rd.log().find("line 5: no line is open for this record."), std::string::npos);
    }
    {
        // The filter's choice drops nothing to speak of.
        Context rd(false);
        dropCode(rd, kKindLine, "7");
        ASSERT_NE(loadFormat(rd, kSeqCodes + "field2=type:4\r\n"), nullptr);
        // Only the first record carries the code 7, yet all three vanish: the filtered start takes
        // its line along, and records 2 and 3 must not be reported as continuing no line.
        ASSERT_EQ(readUser(rd, "1 S 7\n2 M\n3 E\n"), 1);
        EXPECT_EQ(describe(rd), "");
        // Reading g_errors[0] is fine here, since gtest evaluates the streamed part only on
        // failure, when the list has an entry.
        EXPECT_TRUE(g_errors.empty()) << g_errors[0];
    }
    struct Case {
        std::string ini;
        int result;
        const char *message;
    } cases[] = {
        {section({"id=None"}), 0, "None: no field of this format can be read: nothing read"},
        {section({"id=NoPos", "formated=1", "field0=type:1", "field1=type:2"}), 0,
         "NoPos: field 1 has no width and is ignored; field 2 has no width and is ignored; no field"},
    };
    for (const Case &c : cases) {
        Context rd(false);
        ASSERT_NE(loadFormat(rd, c.ini), nullptr);
        EXPECT_EQ(readUser(rd, "1 2\n3 4\n"), c.result) << c.message;
        ASSERT_EQ(g_errors.size(), 1u) << c.message;
        // Position 0 and not merely found: the message has to begin with the id of the format. In
        // the fixed-column case each field without flen is named before the format is given up.
        EXPECT_EQ(g_errors[0].find(c.message), 0u) << g_errors[0];
        EXPECT_EQ(iPoPointsGetCount(rd->points), c.result ? 2 : 0) << c.message;
    }
}
