// The writer: object order, roles, numbers, the two record layouts, and round trips
// through our reader.
#include <cmath>

#include "usrfmt_test_util.h"

using namespace usrfmt_test;

namespace {

// Writer installs this as the text-attribute callback of its context. It looks at none of its
// arguments and gives the same answer, 1, whatever text is passed.
int textAttrs(ConverterContext *, void *, void *) {
    return 1;
}

// A writing context with the definition of ini current.
struct Writer {
    // Built with true for writing, where the tests build their reading contexts with false. The
    // definition behind uf is loaded into this context, so uf is of use only as long as c lives.
    Context c{true};
    UserFormat *uf = nullptr;
    // A failed load is recorded with EXPECT because gtest's ASSERT macros return from the
    // function, which a constructor does not allow. The test therefore runs on with a null uf and
    // no new current format.
    explicit Writer(const std::string &ini) {
        vCnvSetWriteTextAttrCallBack(c, textAttrs);
        uf = loadFormat(c, ini);
        EXPECT_NE(uf, nullptr);
    }
    // Goes through writeUser, which opens, writes and closes in that order and expects 1 from each
    // step. A test in which the write must fail therefore calls the three entries itself.
    std::vector<std::string> rows(Model &m) { return crlfLines(writeUser(c, m)); }
};

const std::string kCodes = "obj_code_line=L\r\nobj_code_poly=F\r\nobj_code_point=P\r\n";

}  // namespace

// The objects are added in the reverse of the expected order, with x values that run from 3 to 9
// in the order they should come out. Points come first, then texts, lines and polygons, whatever
// the order of creation.
TEST(UsrFmtWriter, ObjectOrderAndRunningNumbers) {
    Writer w(section({"field0=type:11", "field1=type:10 defval:100", "field2=type:1 decimals:1", "field3=type:18",
                      "obj_code_line=L", "obj_code_poly=F", "obj_code_point=P"}));
    Model m;
    m.polygon(1, {{7, 0, 0}, {8, 0, 0}, {9, 1, 0}});
    m.line(2, {{5, 0, 0}, {6, 0, 0}});
    TeTextsCreateText(m.texts, 3, 4, 0, nullptr, "Label one");
    m.point(4, {3, 0, 0});
    // With a blank separator an empty value is written as "" and one with blanks quoted,
    // since runs of blanks count as one separator.
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"P 100 3.0 \"\"", "?? 101 4.0 \"Label one\"", "L 102 5.0 \"\"",
                                                   "L 102 6.0 \"\"", "F 103 7.0 \"\"", "F 103 8.0 \"\"",
                                                   "F 103 9.0 \"\""}));
    // Without coordinate fields a line is one record.
    Writer none(section({"field0=type:10", "field1=type:9"}));
    Model two;
    two.line(1, {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
    EXPECT_EQ(none.rows(two), (std::vector<std::string>{"1 1"}));
}

// The type:5 field writes the external code for a vertex's role, and type:9 its number within the
// object. The x value at the end of each row tells which vertex it is.
TEST(UsrFmtWriter, RolesAndSequenceNumbers) {
    const std::string codes = section({"field0=type:5", "field1=type:9", "field2=type:1 decimals:0",
                                       "seqcode0=internal:2 external:S",
                                       "seqcode1=internal:3 external:M", "seqcode2=internal:4 external:E",
                                       "seqcode3=internal:5 external:C"});
    Writer w(codes);
    Model m;
    // The last argument closes the line, so its third record gets C, while the open line after it
    // ends in E.
    m.line(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, true);
    m.line(2, {{0, 0, 0}, {1, 0, 0}});
    // The number skips one between parts: the first part takes 1 to 3 and the second starts at 5,
    // not 4. The first part ends with E, and the closing code C comes on the last record of the
    // whole polygon.
    m.polygonParts(3, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}});
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"S 1 0", "M 2 1", "C 3 1", "S 1 0", "E 2 1", "S 1 0", "M 2 4",
                                                   "E 3 4", "S 5 1", "M 6 2", "C 7 2"}));
    // A line of two parts is numbered as a polygon is, so that it reads back in parts.
    Writer seq(section({"field0=type:1 decimals:0", "field1=type:9"}));
    Model parts;
    // The same gap shows here without role codes: 1 and 2, then 4 and 5. The missing 3 is what the
    // file has to mark the break between the parts.
    parts.lineParts(1, {{{1, 0, 0}, {2, 0, 0}}, {{3, 0, 0}, {4, 0, 0}}});
    EXPECT_EQ(seq.rows(parts), (std::vector<std::string>{"1 1", "2 2", "3 4", "4 5"}));
    Context rd(false);
    ASSERT_NE(loadFormat(rd, section({"field0=type:1 decimals:0", "field1=type:9"})), nullptr);
    ASSERT_EQ(readUser(rd, writeUser(seq.c, parts)), 1);
    // All four vertices come back in one line object. The break is not a second line but the type
    // of the second element, which the next check looks at.
    expectParts(allVertices(rd->lines), {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}});
    EXPECT_EQ(LiElmGetType(LiElmGetNext(LiLinesGetFirst(rd->lines), LiElmGetFirst(LiLinesGetFirst(rd->lines)))),
              kLiElmPartEnd);
    // Without end codes the last vertex carries the intermediate code; a delimited
    // record whose role has no code says so, a fixed one stays blank.
    Writer open(section({"field0=type:5", "field1=type:9", "field2=type:1 decimals:0",
                         "seqcode0=internal:2 external:S",
                         "seqcode1=internal:3 external:M"}));
    Model one;
    one.line(1, {{0, 0, 0}, {1, 0, 0}});
    one.point(2, {0, 0, 0});
    // The point is written before the line although it was added after it. Its placeholder text
    // holds blanks, so under the blank separator it is quoted.
    EXPECT_EQ(open.rows(one), (std::vector<std::string>{"\"<NO SEQ.CODES FOUND>\" 1 0", "S 1 0", "M 2 1"}));
    Writer fixed(section({"formated=1", "field0=type:5 pos:0 flen:2", "field1=type:9 pos:2 flen:2",
                          "seqcode0=internal:2 external:S"}));
    Model pt;
    pt.point(1, {0, 0, 0});
    // The row is four columns wide: two blanks for the missing role code, then the number 1 padded
    // to its width of 2. The fixed layout keeps the columns in place where the delimited one
    // writes a placeholder.
    EXPECT_EQ(fixed.rows(pt), (std::vector<std::string>{"  1 "}));
}

// With attrfirstlineonly, attributes appear on a line's first record only; the LineId
// field is written on every record, as the reader needs it to join them.
TEST(UsrFmtWriter, FirstLineOnlyAttributesAndExtents) {
    for (int firstOnly : {1, 0}) {
        // Both settings are switched together, one for the attributes and one for the extent field
        // (type:12). For the line from x 1 to x 3 the extent field writes 1, the lowest x.
        Writer w(section({"separator=\";\"", "field0=type:4", "field1=type:7 name:Owner", "field2=type:12 decimals:0",
                          "field3=type:21 name:LID defval:none", "field4=type:2 decimals:0",
                          "attrfirstlineonly=" + std::to_string(firstOnly),
                          "extfirstlineonly=" + std::to_string(firstOnly)}));
        Model m;
        // Neither object has a LID attribute, so the LineId field falls back to its defval, none.
        // It does so on the line's second record too, even where Fcode, Owner and extent are left
        // empty.
        m.line(1, {{1, 0, 0}, {3, 0, 0}}, {{"S_FCODE", "12"}, {"Owner", "Ann"}});
        m.point(2, {5, 0, 0}, {{"S_FCODE", "7"}});
        const std::vector<std::string> want =
            firstOnly ? std::vector<std::string>{"7;;5;;0", "12;Ann;1;none;0", ";;;none;0"}
                      : std::vector<std::string>{"7;;5;;0", "12;Ann;1;none;0", "12;Ann;1;none;0"};
        EXPECT_EQ(w.rows(m), want) << firstOnly;
    }
}

// The comma replaces the decimal point in the two coordinate fields, types 1 and 2, but not in the
// extent (type:12) or the rotation (type:17). The delimited definition further down shows the same
// split.
TEST(UsrFmtWriter, NumbersCommaAndAlignment) {
    Writer w(section({"formated=1", "usecomma=1", "field0=type:1 pos:0 flen:6 decimals:1",
                      "field1=type:12 pos:6 flen:6 decimals:1", "field2=type:17 pos:12 flen:6 decimals:1",
                      "field3=type:6 pos:18 flen:5 defval:1234567 right_align:\"1\"",
                      "field4=type:6 pos:23 flen:5 defval:1234567", "field5=type:2 pos:28 flen:4 decimals:1 "
                                                                   "operation_exp:\"/ 4\"",
                      "reclen=40"}));
    Model m;
    PoPoint *p = m.point(1, {12.5, 10, 0});
    vPoPointSetRotation(p, M_PI / 2);
    // A text too long for its five columns is cut at the side away from its alignment: 1234567
    // gives 34567 when aligned right and 12345 when aligned left. The north 10 is divided by 4 and
    // written as 2,5. The fields end at column 32, and blanks fill the record to its reclen of 40.
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"12,5  12.5  90.0  34567123452,5         "}));
    Writer d(section({"usecomma=1", "field0=type:1 decimals:1", "field1=type:12 decimals:1",
                      "field2=type:17 decimals:1 radians:\"1\""}));
    Model n;
    // With radians set the value is written unconverted; in degrees it would be 14.3. 0.25 is
    // exact in binary and lies halfway between two one-decimal values, so it is rounded to the
    // even digit, 0.2.
    vPoPointSetRotation(n.point(1, {12.5, 10, 0}), 0.25);
    EXPECT_EQ(d.rows(n), (std::vector<std::string>{"12,5 12.5 0.2"}));
}

TEST(UsrFmtWriter, RadiusRules) {
    // These keys are appended after the section's own, which works because section ends each line
    // with a line end and a definition runs on until the next header.
    const std::string base = "field0=type:1 decimals:0\r\nfield1=type:8 decimals:1\r\n";
    Model m;
    LiLine *l = m.line(1, {{0, 0, 0}});
    const Point3d b{10, 0, 0};
    const Point3d c{20, 0, 0};
    // The arc runs from x 0 to x 10, so its radius must be at least half the chord, 5; 6 meets
    // that.
    LiLineAddArc2PTo(l, nullptr, &b, 6, 0);
    LiLineAddP(l, nullptr, &c);
    Writer from(section({}) + base);
    // By default the radius stands on the record where the arc ends, x 10. With radtonext it moves
    // to the record where the arc starts, x 0, and blankrad turns the zero radii into empty
    // values, quoted because the separator is blank.
    EXPECT_EQ(from.rows(m), (std::vector<std::string>{"0 0.0", "10 6.0", "20 0.0"}));
    Writer to(section({"radtonext=1"}) + base);
    EXPECT_EQ(to.rows(m), (std::vector<std::string>{"0 6.0", "10 0.0", "20 0.0"}));
    Writer blank(section({"radtonext=1", "blankrad=1"}) + base);
    EXPECT_EQ(blank.rows(m), (std::vector<std::string>{"0 6.0", "10 \"\"", "20 \"\""}));
}

// The multiline field gets S on the first record, nothing on the middle one and E on the last. The
// empty H1 still takes up a header line, so that the header keeps its three lines.
TEST(UsrFmtWriter, HeaderMultilineCodesAndLineEndsInValues) {
    Writer w(section({"separator=\";\"", "H0=first", "H1=", "H2=third", "headersize=3", "field0=type:10 multilinecode:1",
                      "field1=type:1 decimals:0", "field2=type:7 name:Note", "multiline_start=S", "multiline_end=E",
                      "field3=type:5"}));
    Model m;
    // The carriage return and the line feed each become a blank, so the value is written with two.
    // Note is empty after the first record although this definition does not set
    // attrfirstlineonly.
    m.line(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{"Note", "two\r\nlines"}});
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{"first", "", "third", "1S;0;two  lines;<NO SEQ.CODES FOUND>",
                                                   "1;1;;<NO SEQ.CODES FOUND>", "1E;2;;<NO SEQ.CODES FOUND>"}));
}

TEST(UsrFmtWriter, FailuresAreSaid) {
    Writer w(section({"field0=type:1"}));
    Model m;
    m.point(1, {1, 2, 3});
    // Opening the device first skips this part on systems that do not have it. On Linux each write
    // to it fails as if the disk were full.
    if (FILE *full = fopen("/dev/full", "w")) {
        fclose(full);
        ASSERT_EQ(boUsrFmtOpen(w.c, "/dev/full", "", 0), 1);
        g_errors.clear();
        const int wrote = boUsrFmtWrite(w.c, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr);
        const int closed = boUsrFmtClose(w.c);
        // Output may be buffered, so the failure can show in the write or not until the close.
        // Either may return 0, but the two together must leave exactly one message.
        EXPECT_EQ(wrote && closed, 0);
        EXPECT_EQ(g_errors.size(), 1u);
    }
    // No definition has this id. Opening still succeeds and creates the file; it is the write that
    // returns 0, and the close after it must still succeed and leave the file empty.
    w.c->currentFormatId = 777;
    const std::string path = w.c.path("x.txt");
    ASSERT_EQ(boUsrFmtOpen(w.c, path.c_str(), "", 0), 1);
    EXPECT_EQ(boUsrFmtWrite(w.c, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr), 0);
    EXPECT_EQ(boUsrFmtClose(w.c), 1);
    EXPECT_EQ(readFile(path), "");
}

// Without a coordinate system Latitude and Longitude fields are written empty, said once.
TEST(UsrFmtWriter, LatLonWithoutASystemIsEmpty) {
    Writer w(section({"LatLon_EPSG=0", "separator=\";\"", "field0=type:19", "field1=type:1 decimals:0"}));
    Model m;
    m.point(1, {1, 2, 3});
    m.point(2, {4, 5, 6});
    g_errors.clear();
    EXPECT_EQ(w.rows(m), (std::vector<std::string>{";1", ";4"}));
    // Two points lack their latitude, yet one message covers both. The empty value keeps its
    // separator, so the east value stays in the second field.
    EXPECT_EQ(g_errors.size(), 1u);
}

// What a file cannot hold as it is, the writer says in one message per write: values
// cut to their columns, line ends in values, curves written simpler, parts that will
// not come apart again.
TEST(UsrFmtWriter, WhatCannotBeWrittenIsSaid) {
    Model m;
    m.point(1, {123.25, 0, 0}, {{"S_OBJID", "two\nlines"}});
    TeTextsCreateText(m.texts, 2, 1, 1, nullptr, std::string(60, 'L').c_str());
    LiLine *l = m.line(3, {{0, 0, 0}});
    const Point3d p1{10, 0, 0}, p2{20, 10, 0}, p3{30, 0, 0}, p4{40, 0, 0}, p5{50, 0, 0};
    LiLineAddArc2PTo(l, nullptr, &p1, 6, 1);  // more than half a circle
    // A three-point arc adds both its middle and its end point as vertices. The line therefore has
    // six vertices, which with the point, the text and the polygon's six make the 14 rows expected
    // below.
    LiLineAddArc3PTo(l, nullptr, &p2, &p3);
    LiLineAddP(l, nullptr, &p4);
    // This must come before p5 is added, as it counts back from the last element. While p4 is
    // last, the element before it is p3, and an element's type describes the segment that starts
    // there, so the clothoid runs from p3 to p4.
    boLiElmSetClotoide(l, LiElmGetPrev(l, LiElmGetLast(l)), 1, 2, 3);
    LiLineAddP(l, nullptr, &p5);
    YgPolygon *y = m.polygonParts(4, {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}});
    // A radius is written on the record that ends the arc, and this arc ends at the part's first
    // vertex, which gets no second record. It is thus the fourth of the simplified curves,
    // although the format has a Radius field.
    boYgElmSet2pArc(y, YgElmGetLast(y), 3, 0);  // the arc that closes the polygon

    Writer w(section({"id=Fixed", "formated=1", "field0=type:1 pos:0 flen:6 decimals:2", "field1=type:16 pos:6 flen:12",
                      "field2=type:18 pos:18 flen:60", "field3=type:8 pos:80 flen:4 decimals:0", "field4=type:5 pos:84 flen:1",
                      "seqcode0=internal:2 external:S", "seqcode1=internal:3 external:M", "seqcode2=internal:4 external:E"}));
    g_errors.clear();
    const std::vector<std::string> rows = w.rows(m);
    ASSERT_EQ(rows.size(), 14u);
    // The east value fills its six columns exactly, so the next value follows with nothing
    // between. The line feed in that value has become one blank.
    EXPECT_EQ(rows[0].substr(0, 18), "123.25two lines   ");
    ASSERT_EQ(g_errors.size(), 1u);
    const std::string &said = g_errors[0];
    for (const char *part : {"Fixed: ", "1 values did not fit their columns and were cut",
                             "1 records held line ends in values, written as blanks",
                             "4 curved segments were simplified (1 arcs of more than half a circle written as the "
                             "shorter arc, 1 three-point arcs and 1 clothoids as straight segments, 1 arcs as straight "
                             "segments for want of a Radius field or of a record to end them)",
                             "1 lines and polygons have several parts"}) {
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    }
    // A definition without a field to write writes nothing, and says so.
    Writer none(section({"id=Empty", "formated=1", "field0=type:1"}));
    const std::string path = none.c.path("none.txt");
    ASSERT_EQ(boUsrFmtOpen(none.c, path.c_str(), "", 0), 1);
    g_errors.clear();
    EXPECT_EQ(boUsrFmtWrite(none.c, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr), 0);
    EXPECT_EQ(boUsrFmtClose(none.c), 1);
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(g_errors, (std::vector<std::string>{"Empty: field 1 has no width and is ignored; no field of this format "
                                                  "can be written: nothing written"}));
}

// A number cut to its fixed columns would read back as another number: its object is
// left out whole and said, whatever the field's alignment; what fits reads back as written.
TEST(UsrFmtWriter, NumbersWiderThanTheirColumnsLeaveTheirObjectOut) {
    // Cut text loses its head or its tail depending on the alignment, and a number cut either way
    // would still look like a number. Both alignments must therefore lead to the same rows and
    // messages.
    for (const char *align : {"0", "1"}) {
        const std::string ini =
            section({"id=Wide", "formated=1", std::string("field0=type:1 pos:0 flen:8 decimals:2 right_align:\"") + align + "\"",
                     "field1=type:2 pos:8 flen:10 decimals:2", "field2=type:9 pos:18 flen:3"});
        Writer w(ini);
        Model m;
        m.point(1, {12345.25, 1, 0});   // all 8 columns
        m.point(2, {123456.25, 2, 0});  // one over
        m.point(3, {1e308, 3, 0});      // far over
        // The sign takes a column too: -1234.25 is exactly eight characters and is kept.
        m.point(4, {-1234.25, 4, 0});
        m.line(5, {{1, 5, 0}, {123456789, 5, 0}, {3, 5, 0}});  // one vertex over: the whole line
        m.line(6, {{1, 6, 0}, {2, 6, 0}});
        g_errors.clear();
        const std::string text = writeUser(w.c, m);
        EXPECT_EQ(g_errors, (std::vector<std::string>{"Wide: 2 points not written: numbers wider than their columns "
                                                      "(first at record 2); 1 line not written: a number wider than "
                                                      "its columns (first at record 5) (the log has the details)"}))
            << align;
        EXPECT_EQ(crlfLines(text).size(), 4u) << text;

        Context rd(false);
        ASSERT_NE(loadFormat(rd, ini), nullptr);
        ASSERT_EQ(readUser(rd, text), 1) << align;
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 2u) << text;
        // Exact comparison works here because quarters have an exact binary form and two decimals
        // write them in full.
        EXPECT_EQ(dPoPointGetX(points[0]), 12345.25);
        EXPECT_EQ(dPoPointGetX(points[1]), -1234.25);
        EXPECT_EQ(dPoPointGetY(points[1]), 4);
        expectParts(allVertices(rd->lines), {{{1, 6, 0}, {2, 6, 0}}});
    }
}

// Rotations, labels and attribute values that no field of the format writes are said;
// with fields for them nothing is.
TEST(UsrFmtWriter, ValuesWithoutAFieldAreSaid) {
    Model m;
    // The attribute with an empty value loses nothing, so it is not counted: the message speaks of
    // two values, S_FCODE and NAVN. The text has no rotation either, which leaves one rotation to
    // report.
    vPoPointSetRotation(m.point(1, {1, 0, 0}, {{"S_FCODE", "7"}, {"NAVN", "Ola"}, {"EMPTY", ""}}), 0.5);
    TeTextsCreateText(m.texts, 2, 1, 1, nullptr, "Label");
    Writer none(section({"id=None", "separator=\";\"", "field0=type:1 decimals:0"}));
    g_errors.clear();
    EXPECT_EQ(none.rows(m), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(g_errors, (std::vector<std::string>{"None: 1 rotations of points and texts not written: this format has "
                                                  "no Rotation field; 1 text labels not written: this format has no "
                                                  "Label field; 2 attribute values not written: no field of this "
                                                  "format writes their attributes"}));
    Writer all(section({"id=All", "separator=\";\"", "field0=type:1 decimals:0", "field1=type:17 decimals:0",
                        "field2=type:18", "field3=type:4", "field4=type:7 name:NAVN"}));
    g_errors.clear();
    // The rotation of 0.5 radians is 28.6 degrees, written as 29. EMPTY has no field in this
    // definition either, and still nothing is said.
    EXPECT_EQ(all.rows(m), (std::vector<std::string>{"1;29;;7;Ola", "1;0;Label;;"}));
    EXPECT_EQ(g_errors, std::vector<std::string>{});
}

// Values that read back otherwise are said: a value that holds a separator made of a
// quote, a multiline value that ends in a multiline code, LineIds empty or shared.
TEST(UsrFmtWriter, ValuesThatWouldReadBackOtherwiseAreSaid) {
    Model m;
    // This point troubles both definitions below: the quote in its name is the separator of the
    // first, and the final S of its Fcode is the start code of the second.
    m.point(1, {1, 0, 0}, {{"S_OBJID", "a\"b"}, {"S_FCODE", "12S"}});
    m.point(2, {2, 0, 0}, {{"S_OBJID", "ab"}, {"S_FCODE", "12"}});
    Writer q(section({"id=Quote", "separator=\"\\\"\"", "field0=type:16", "field1=type:1 decimals:0"}));
    g_errors.clear();
    // The point's name is given up rather than quoted, so the row starts with the separator
    // itself. The second name holds no quote and is written as it is.
    EXPECT_EQ(q.rows(m), (std::vector<std::string>{"\"1", "ab\"2"}));
    EXPECT_EQ(g_errors, (std::vector<std::string>{"Quote: 1 values held the separator, which cannot be quoted as it "
                                                  "holds a double quote itself: they were written empty; 2 attribute "
                                                  "values not written: no field of this format writes their "
                                                  "attributes"}));
    Writer ml(section({"id=Multi", "separator=\";\"", "field0=type:4 multilinecode:1", "field1=type:1 decimals:0",
                       "multiline_start=S", "multiline_end=E"}));
    g_errors.clear();
    // The value is written unchanged, and the message is the only sign that a reader would take
    // 12S for the value 12 with a start code.
    EXPECT_EQ(ml.rows(m), (std::vector<std::string>{"12S;1", "12;2"}));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_NE(g_errors[0].find("1 values of the multiline field end in a multiline code"), std::string::npos);

    Model lines;
    lines.line(1, {{0, 0, 0}, {1, 0, 0}}, {{"LID", "A"}});
    lines.line(2, {{2, 0, 0}, {3, 0, 0}}, {{"LID", ""}});
    lines.line(3, {{4, 0, 0}, {5, 0, 0}}, {{"LID", "A"}});
    Writer lid(section({"id=Lid", "separator=\";\"", "field0=type:21 name:LID", "field1=type:1 decimals:0"}));
    g_errors.clear();
    // All six records are still written with their ids as given. The writer reports the clash but
    // changes no value to avoid it.
    EXPECT_EQ(lid.rows(lines), (std::vector<std::string>{"A;0", "A;1", ";2", ";3", "A;4", "A;5"}));
    EXPECT_EQ(g_errors, (std::vector<std::string>{"Lid: 1 lines and polygons have an empty LineId and read back as "
                                                  "points; 1 lines and polygons share their LineId with an earlier "
                                                  "one and read back joined to it"}));
}

// The reader makes every sequence a polygon (Polysequence=1) or a line, closed only by a
// code for it: what then comes back as the other kind, or open, is said once.
TEST(UsrFmtWriter, KindsThatReadBackOtherwiseAreSaid) {
    Model m;
    m.line(1, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}});
    m.line(2, {{20, 0, 1}, {30, 0, 1}, {30, 10, 1}}, {}, true);
    m.polygon(3, {{50, 0, 1}, {60, 0, 1}, {60, 10, 1}});
    const std::string fields = "field0=type:9\r\nfield1=type:1 decimals:0\r\nfield2=type:2 decimals:0\r\n";
    struct Case {
        const char *keys;
        const char *said;
        int lines, polygons;  // read back by the reader's own rules, none closed
    } cases[] = {
        {"Polysequence=0", "1 polygons read back as open lines", 3, 0},
        {"Polysequence=0", "1 closed lines read back open", 3, 0},
        {"Polysequence=1", "1 open lines read back as polygons", 0, 3},
        {"Polysequence=1", "1 closed lines read back as polygons", 0, 3},
    };
    // Each definition is run twice, once for each phrase of its message, as one message holds
    // both.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        const std::string ini = section({"id=Seq", "separator=\";\"", c.keys}) + fields;
        Writer w(ini);
        g_errors.clear();
        const std::vector<std::string> rows = w.rows(m);
        ASSERT_EQ(rows.size(), 9u);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].find(c.said), std::string::npos) << g_errors[0];
        std::string text;
        // crlfLines has taken the line ends off, so they are put back to rebuild the file's text
        // for the reader. Writing the model a second time is not needed.
        for (const std::string &r : rows) text += r + "\r\n";
        Context rd(false);
        ASSERT_NE(loadFormat(rd, ini), nullptr);
        ASSERT_EQ(readUser(rd, text), 1);
        EXPECT_EQ(iLiLinesGetCount(rd->lines), c.lines);
        EXPECT_EQ(iYgPolygonsGetCount(rd->polygons), c.polygons);
        // The definition has no code for a closed line's last point, so the closed line and the
        // polygon must both come back open when sequences are read as lines.
        for (LiLine *l = LiLinesGetFirst(rd->lines); l; l = LiLinesGetNext(rd->lines, l))
            EXPECT_FALSE(boLiLineIsPolygon(l));
    }
}

// What the writer writes, our reader reads back.
TEST(UsrFmtWriter, RoundTrips) {
    struct Case {
        const char *what;
        std::string ini;
        double tolerance;
    } cases[] = {
        {"delimited", section({"separator=\";\"", "field0=type:1 decimals:3", "field1=type:2 decimals:3",
                               "field2=type:3 decimals:3", "field3=type:9", "field4=type:8 decimals:3",
                               "field5=type:4", "field6=type:16", "Polysequence=1"}),
         0.0005},
        {"fixed with comma", section({"formated=1", "usecomma=1", "field0=type:9 pos:0 flen:5",
                                      "field1=type:1 pos:5 flen:14 decimals:3 right_align:\"1\"",
                                      "field2=type:2 pos:19 flen:14 decimals:3", "field3=type:3 pos:33 flen:10 decimals:3",
                                      "field4=type:8 pos:43 flen:10 decimals:3", "field5=type:4 pos:53 flen:6",
                                      "field6=type:16 pos:59 flen:10", "radtonext=1", "Polysequence=1"}),
         0.0005},
        {"latitude and longitude in DMS", section({"separator=\";\"", "field0=type:19", "field1=type:20",
                                                   "field2=type:3 decimals:3", "field3=type:9", "field4=type:8 decimals:3",
                                                   "field5=type:4", "field6=type:16", "LatLon_numDecimals=5",
                                                   "Polysequence=1"}),
         0.001},
        {"latitude and longitude in decimal degrees",
         section({"formated=1", "usecomma=1", "LatLon_useDecimalDegrees=1", "LatLon_numDecimals=10",
                  "LatLon_EPSG=5110", "field0=type:19 pos:0 flen:16", "field1=type:20 pos:16 flen:16",
                  "field2=type:3 pos:32 flen:10 decimals:3", "field3=type:9 pos:42 flen:4",
                  "field4=type:8 pos:46 flen:10 decimals:3", "field5=type:4 pos:56 flen:6",
                  "field6=type:16 pos:62 flen:10", "Polysequence=1"}),
         0.001},
    };
    // The same ini text drives the writer and the reader. Coordinates written with three decimals
    // may be off by half a unit, 0.0005. Five decimals of a second, at about 31 m a second, come
    // to some 0.00016 m, well within the 0.001 allowed for latitude and longitude.
    for (const Case &c : cases) {
        Writer w(c.ini);
        Model m;
        m.point(1, {500100.25, 6600200.5, 12.25}, {{"S_FCODE", "3"}, {"S_OBJID", "P 1"}});
        YgPolygon *y = m.polygonParts(2, {{{500000, 6600000, 1}, {500040, 6600000, 2}, {500040, 6600040, 3}},
                                           {{500010, 6600010, 4}, {500020, 6600010, 5}, {500020, 6600020, 6}}},
                                      {{"S_FCODE", "77"}});
        // The arc belongs to the element it starts from and spans the 40 units to the second
        // vertex, so a radius of 30 is more than the half chord of 20 that it needs.
        boYgElmSet2pArc(y, YgElmGetFirst(y), 30, 0);
        const std::string text = writeUser(w.c, m);

        Context rd(false);
        ASSERT_NE(loadFormat(rd, c.ini), nullptr);
        ASSERT_EQ(readUser(rd, text), 1) << c.what;
        const auto points = all(rd->points);
        ASSERT_EQ(points.size(), 1u) << c.what << "\n" << text;
        EXPECT_NEAR(dPoPointGetX(points[0]), 500100.25, c.tolerance) << c.what;
        EXPECT_NEAR(dPoPointGetY(points[0]), 6600200.5, c.tolerance) << c.what;
        EXPECT_NEAR(dPoPointGetZ(points[0]), 12.25, 0.0005) << c.what;
        EXPECT_EQ(pointField(rd, points[0], "S_FCODE"), "3") << c.what;
        EXPECT_EQ(pointField(rd, points[0], "S_OBJID"), "P 1") << c.what;
        YgPolygon *back = YgPolygonsGetFirst(rd->polygons);
        ASSERT_NE(back, nullptr) << c.what << "\n" << text;
        EXPECT_EQ(polygonField(rd, back, "S_FCODE"), "77") << c.what;
        std::vector<int> types;
        std::vector<Point3d> got;
        for (YgElm *e = YgElmGetFirst(back); e; e = YgElmGetNext(back, e)) {
            types.push_back(YgElmGetType(e));
            Point3d p{};
            vYgElmGetP(back, e, &p);
            got.push_back(p);
        }
        // The arc is back on the first element, whether the radius was written on the end record
        // or, with radtonext, on the start record. The third element carries the part break, which
        // does not add a vertex: there are still six.
        EXPECT_EQ(types, (std::vector<int>{kLiElmArc2p, 0, kLiElmPartEnd, 0, 0, 0})) << c.what << "\n" << text;
        ASSERT_EQ(got.size(), 6u);
        // The fifth vertex is the second of the inner part, so these checks show that order and
        // coordinates hold beyond the part break as well.
        EXPECT_NEAR(got[4].x, 500020, c.tolerance) << c.what;
        EXPECT_NEAR(got[4].y, 6600010, c.tolerance) << c.what;
        EXPECT_NEAR(got[5].z, 6, 0.0005) << c.what;
        double radius = 0;
        EXPECT_TRUE(boYgElmGetRadius(back, YgElmGetFirst(back), &radius, nullptr));
        EXPECT_NEAR(radius, 30, 0.0005) << c.what;
    }
}
