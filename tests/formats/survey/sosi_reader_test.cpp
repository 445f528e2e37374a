// SOSI reading through the host's import road: groups, heads, character sets, surfaces,
// routes, the filter, the read extent, attribute modes, the scan and the extent entry.
#include "formats/survey/sosi/sosi.h"

#include <cmath>
#include <functional>
#include <map>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/log.h"
#include "platform/hlvlib/hlvlib.h"
#include "sosi_test_util.h"

using namespace survey_test;
using namespace sosi_test;

namespace {

// The log lines a read gives for an incomplete head, one per missing part.
// ModernFileGivesEveryKind requires that none of them appears; the later tests name the single
// line they expect.
const char *kHeadMissing[] = {"SOSI: Filen mangler HODE", "SOSI: Filen mangler SLUTT", "SOSI: Filen mangler ENHET",
                              "SOSI: Filen mangler ORIGO", "SOSI: Filen mangler NIVAA"};

}  // namespace

// Reads one complete file and checks each kind of object it gives, then the head values left in
// the run's environment. Coordinates in the file stand north first, while the expected values here
// stand x (east) first, so 6600000 is the second number of a pair.
TEST(SosiRead, ModernFileGivesEveryKind) {
    SosiRun run;
    ASSERT_EQ(run.read(fixture("modern_45.sos")), 1);
    for (const char *m : kHeadMissing) EXPECT_FALSE(run.logged(m)) << m;

    // Curves: ENHET 0.01 and the origin.
    ASSERT_EQ(iLiLinesGetCount(run->lines), 3);
    EXPECT_EQ(xy(lineById(run, 1)), (XY{{500000, 6600000}, {501000, 6600000}, {501000, 6601000}}));
    EXPECT_EQ(lineField(run, lineById(run, 1), "OBJTYPE"), "Bygningsavgrensning");
    EXPECT_EQ(lineField(run, lineById(run, 1), "KVALITET"), "82 200");

    // The surface precedes its curves; its island follows a type-97 end; the two
    // curves of its outer ring meet in one vertex.
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
    YgPolygon *y = YgPolygonsGetFirst(run->polygons);
    EXPECT_EQ(lYgPolygonGetID(y), 10);
    // The literal is split after \xE5 because a hex escape takes in every hex digit that follows:
    // written in one piece, the "d" of "dhuset" would become part of the escape.
    EXPECT_EQ(polygonField(run, y, "NAVN"), "R\xE5" "dhuset \xD8st");
    // The vertices of a surface come as one flat list, ring after ring: four of the outer ring,
    // then four of the island. No ring repeats its first vertex at its end.
    EXPECT_EQ(xy(y), (XY{{500000, 6600000}, {501000, 6600000}, {501000, 6601000}, {500000, 6601000},
                         {500200, 6600200}, {500400, 6600200}, {500400, 6600400}, {500200, 6600400}}));
    // Index 3 is the last vertex of the outer ring. This mark is what tells where the island
    // begins, since the flat list itself shows no break.
    EXPECT_EQ(types(y)[3], kLiElmPartEnd);
    // An empty message matters as much as the values: a read that took the whole file has nothing
    // to report.
    EXPECT_EQ(run.said(), "");

    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), 500678.9, 6600123.45, 10.5);
    EXPECT_EQ(pointField(run, points[0], "NAVN"), "Kum 7");

    const auto texts = all(run->texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Storgata\nnord");
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[0]), 500004);
    EXPECT_DOUBLE_EQ(dTeTextGetY(texts[0]), 6600003);

    // Values of the head outlive the read as environment entries of the run, where later code can
    // ask for them. They are held as ANSI text, so the Norwegian letter is the single byte \xD8.
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.COSYS"), "22");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.COSYSVER"), "NN2000");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.PRODUCER"), "Kartkontoret \xD8st");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.QUALITY"), "82 200");
}

// Covers the older group kinds. Curved shapes come back as lines whose elements carry an arc or
// clothoid type, a symbol as a rotated point, and a route as a line put together from the curves
// it refers to.
TEST(SosiRead, OldFileGivesArcsCirclesClothoidsSymbolsAndRoutes) {
    SosiRun run;
    ASSERT_EQ(run.read(fixture("old_3x.sos")), 1);
    EXPECT_FALSE(run.logged("Filen mangler"));

    LiLine *bue = lineById(run, 3);
    // The type stands on the vertex where the element starts, so a line of one arc has two
    // entries: the arc, then a plain end vertex.
    EXPECT_EQ(types(bue), (std::vector<int>{kLiElmArc2p, kLiElmStraight}));
    double r = 0;
    int large = 0;
    ASSERT_EQ(boLiElmGet2pArc(bue, LiElmGetFirst(bue), &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 5);
    // Two end points and a radius fit both a short and a long arc. The flag tells which one is
    // meant, so losing it would change the shape while ends and radius still matched.
    EXPECT_EQ(large, 1);

    // BUEP: an arc by radius through the middle point (5, 5) from (0, 0) to (10, 0).
    LiLine *buep = lineById(run, 4);
    // The middle point of the group shapes the arc but is not kept as a vertex. From (0, 0), (5,
    // 5) and (10, 0) follow the centre (5, 0) and the radius 5.
    EXPECT_EQ(xy(buep), (XY{{0, 0}, {10, 0}}));
    ASSERT_EQ(boLiElmGet2pArc(buep, LiElmGetFirst(buep), &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 5);
    Point3d mid{};
    // Radius and ends would also fit the half circle through (5, -5). The point halfway along the
    // element shows that the arc bends to the side of the given middle point.
    ASSERT_EQ(boLiElmGetOffsetPoint(buep, LiElmGetFirst(buep), 0.5, &mid), 1);
    EXPECT_NEAR(mid.x, 5, 1e-9);
    EXPECT_NEAR(mid.y, 5, 1e-9);

    // SIRKEL: centre (100, 200), radius 5, the centre's height.
    LiLine *circle = lineById(run, 5);
    // The circle is stored as two half arcs, from 100 - 5 = 95 to 100 + 5 = 105 and back, at the
    // centre's y of 200. A single arc with both ends in the same point would leave its centre
    // open.
    EXPECT_EQ(xy(circle), (XY{{95, 200}, {105, 200}, {95, 200}}));
    EXPECT_EQ(types(circle), (std::vector<int>{kLiElmArc2p, kLiElmArc2p, kLiElmStraight}));
    // The length catches what the vertices cannot: with a wrong side or a wrong long/short choice
    // the vertices would be unchanged, but the two arcs would no longer add up to 2 * pi * 5.
    EXPECT_NEAR(dLiLineLength(circle), 2 * kGeoPi * 5, 1e-9);
    expectPoint(vertices(circle)[0], 95, 200, 12.34);

    // SIRKELP: the whole circle through the three points, back to the first one.
    LiLine *circleP = lineById(run, 6);
    EXPECT_EQ(xy(circleP).back(), (std::pair<double, double>{0, 0}));
    EXPECT_NEAR(dLiLineLength(circleP), 2 * kGeoPi * 5, 1e-9);

    LiLine *klot = lineById(run, 7);
    double a = 0, b = 0, c = 0;
    ASSERT_EQ(boLiElmGetClotoide(klot, LiElmGetFirst(klot), &a, &b, &c), 1);
    EXPECT_EQ(std::vector<double>({a, b, c}), std::vector<double>({100, 200, 50}));

    // SYMBOL: one point turned towards its third vertex.
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), 10, 10, kHv2grNoHeight);
    // The angle is in radians, counted from the x axis towards the y axis, so a symbol turned due
    // north has pi / 2.
    EXPECT_NEAR(dPoPointGetRotation(points[0]), kGeoPi / 2, 1e-12);
    EXPECT_EQ(pointField(run, points[0], "S_FCODE"), "4301");

    // TRASE :1 :-2: line 1, then line 2 backwards, joined at their common point.
    LiLine *route = lineById(run, 9);
    EXPECT_EQ(xy(route), (XY{{0, 0}, {10, 0}, {10, 20}}));
    EXPECT_EQ(lineField(run, route, "S_FCODE"), "3010");
    EXPECT_EQ(xy(lineById(run, 2)), (XY{{10, 20}, {10, 0}}));  // used backwards, kept as it is
    EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
}

// Small rules of single groups, gathered in one file: repeated themes, an attribute without a
// value, a sub-attribute, the height -999, where a text is placed and how it is turned, and a
// RADIUS that must not leak into the next group.
TEST(SosiRead, GroupDetails) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".PUNKT 1:\n..PTEMA 4301\n..PTEMA 4302\n..NAVN\n..NYTT\n...DYP 3\n..N\xD8H\n1 2 -999\n"
                           ".KURVE 2:\n..N\xD8H\n0 0 5\n0 10 -999\n10 10 7\n"
                           ".TEKST 3:\n..SNAVN x\n...SNAVN Elva\n..N\xD8\n0 0\n1 1\n2 1\n"
                           ".TEKST 4:\n..N\xD8\n0 0\n0 1\n"
                           ".BUE 5:\n..RADIUS 5\n..N\xD8\n0 0\n0 10\n"
                           ".BUE 6:\n..N\xD8\n0 0\n0 10\n")),
              1);
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(run, points[0], "S_FCODE"), "4301\n4302");  // every theme, as any repeat
    // An attribute that is present without a value gives one blank. That keeps it apart from an
    // attribute the group does not have, which reads as an empty string.
    EXPECT_EQ(pointField(run, points[0], "NAVN"), " ");
    // The two leading dots of a keyword are dropped from the field name. A three-dot sub-attribute
    // therefore keeps one dot, and "...DYP" becomes ".DYP".
    EXPECT_EQ(pointField(run, points[0], ".DYP"), "3");
    expectPoint(*pPoPointGetP(points[0]), 2, 1, kHv2grNoHeight);  // -999: no height

    LiLine *curve = lineById(run, 2);
    // One vertex without a height does not make the curve flat: it stays 3D, and just that vertex
    // carries the no-height value.
    EXPECT_TRUE(boLiLineIs3d(curve));
    EXPECT_EQ(vertices(curve)[1].z, kHv2grNoHeight);

    const auto texts = all(run->texts);
    ASSERT_EQ(texts.size(), 2u);
    // The group has both "..SNAVN x" and "...SNAVN Elva"; the label comes from the three-dot line.
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Elva");
    // With three vertices the second one places the text. The line "1 1" gives x = 1, where the
    // first vertex would give 0.
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[0]), 1);
    // The direction runs from the second vertex (1, 1) to the third, which is "2 1" in the file
    // and so x = 1, y = 2. That is straight north, hence pi / 2.
    EXPECT_NEAR(dTeTextGetRotation(texts[0]), kGeoPi / 2, 1e-12);  // towards the third
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[1]), 1);  // two vertices: the second

    // RADIUS starts at 0 in every group: BUE 6 stays straight.
    EXPECT_EQ(types(lineById(run, 5))[0], kLiElmArc2p);
    EXPECT_EQ(types(lineById(run, 6))[0], kLiElmStraight);
}

// Each case leaves out a part of the file's frame and states the result, the number of lines kept
// and the log lines. A missing head part or end mark is logged and the read still succeeds, but a
// file that stops right after its head gives 0. An empty file is no failure: it gives 1 and no
// objects.
TEST(SosiRead, BrokenFilesGiveWhatWasReadAndTheirLogLines) {
    const struct {
        const char *what;
        std::string text;
        int result;
        int lines;
        std::vector<const char *> logged;
    } cases[] = {
        {"no SLUTT: the last group is kept", crlf(".HODE\n..SOSI-NIV\xC5 4\n...ENHET 1\n...ORIGO-N\xD8 0 0\n"
                                                  ".KURVE 1:\n..N\xD8\n0 0\n1 1\n.KURVE 2:\n..N\xD8\n0 0\n1 1\n"),
         1, 2, {"SOSI: Filen mangler SLUTT"}},
        {"no SLUTT after one group cut in its last line", crlf(".HODE\n...ENHET 1\n.KURVE 1:\n..N\xD8\n0 0\n1 1\n") + "5",
         1, 1, {"SOSI: Filen mangler SLUTT"}},
        {"head only", crlf(".HODE\n...ENHET 1\n.SLUTT\n"), 1, 0, {"SOSI: Filen mangler ORIGO", "SOSI: Filen mangler NIVAA"}},
        {"no group after the head", crlf(".HODE\n...ENHET 1\n"), 0, 0, {}},
        {"empty file: it holds no objects", "", 1, 0, {}},
        {"no HODE", crlf("..SOSI-NIV\xC5 4\n...ENHET 1\n...ORIGO-N\xD8 0 0\n.KURVE 1:\n..N\xD8\n0 0\n1 1\n.SLUTT\n"), 1, 1,
         {"SOSI: Filen mangler HODE"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        // The result and the count are judged without stopping the case, so that a wrong result
        // still shows which log lines came with it.
        EXPECT_EQ(run.read(c.text), c.result);
        EXPECT_EQ(iLiLinesGetCount(run->lines), c.lines);
        for (const char *m : c.logged) EXPECT_TRUE(run.logged(m)) << m << "\n" << run.log();
        // A file cut short says so in the read's one message.
        const bool cut = c.result == 1 && !c.text.empty() && c.text.find(".SLUTT") == std::string::npos;
        EXPECT_EQ(run.said().find("the file ends without .SLUTT; what stood before the end is kept") !=
                      std::string::npos,
                  cut)
            << run.said();
    }
}

// A missing or unusable unit is 1 with the log line, never 0; a bad group unit keeps
// the head's; an origin with decimals keeps them; long digit runs saturate.
TEST(SosiRead, UnitsAndOriginsThatDoNotCollapseCoordinates) {
    const struct {
        const char *what;
        std::string head;
        std::string group;
        // Where the point "20 10" must land, as origin plus unit times number, with north first in
        // the file. Origin "100 200" and unit 1 give x = 200 + 10 = 210 and y = 100 + 20 = 120.
        // Origin "6600000.5 500000.25" and unit 0.01 give x = 500000.25 + 0.10 and y = 6600000.5 +
        // 0.20.
        double x, y;
        // True where the head's own unit is missing or unusable. A bad group unit is expected to
        // be silent, because the head's unit takes its place.
        bool unitLogged;
    } cases[] = {
        {"no unit", "...ORIGO-N\xD8 100 200\n", "", 210, 120, true},
        {"zero unit", "...ENHET 0\n...ORIGO-N\xD8 100 200\n", "", 210, 120, true},
        {"negative unit", "...ENHET -0.01\n...ORIGO-N\xD8 100 200\n", "", 210, 120, true},
        {"text unit", "...ENHET cm\n...ORIGO-N\xD8 100 200\n", "", 210, 120, true},
        {"decimal origin", "...ENHET 0.01\n...ORIGO-N\xD8 6600000.5 500000.25\n", "", 500000.35, 6600000.7, false},
        {"bad group unit", "...ENHET 0.01\n...ORIGO-N\xD8 0 0\n", "..ENHET 0\n", 0.1, 0.2, false},
        {"good group unit", "...ENHET 0.01\n...ORIGO-N\xD8 0 0\n", "..ENHET 1\n", 10, 20, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        // The head is written out here instead of coming from sos(), since the unit and the origin
        // are what the cases vary. The group's own lines go before its coordinate keyword, so that
        // a group unit is known when the numbers are read.
        ASSERT_EQ(run.read(crlf(".HODE\n..SOSI-NIV\xC5 4\n" + c.head + ".PUNKT 1:\n" + c.group + "..N\xD8\n20 10\n.SLUTT\n")), 1);
        const auto points = survey_test::all(run->points);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(dPoPointGetX(points[0]), c.x, 1e-6);
        EXPECT_NEAR(dPoPointGetY(points[0]), c.y, 1e-6);
        EXPECT_EQ(run.logged("SOSI: Filen mangler ENHET"), c.unitLogged);
    }
    // A serial beyond 32 bits saturates; a coordinate takes all of 64 bits (one more
    // digit is out of range, CoordinatesThatAreNoNumbers).
    SosiRun run;
    // The largest 64-bit number stands first on its line, so it is the north value and is checked
    // as y.
    ASSERT_EQ(run.read(sos(".PUNKT 99999999999999:\n..N\xD8\n9223372036854775807 -5\n")), 1);
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(lPoPointGetID(points[0]), INT32_MAX);
    EXPECT_DOUBLE_EQ(dPoPointGetY(points[0]), static_cast<double>(INT64_MAX));
}

// Writes the same small file in different character sets and expects the same ANSI name from each.
// The set is found from TEGNSETT, from a byte-order mark, or by a guess from the bytes of the
// head, and the log has to show a guess exactly where one was needed.
TEST(SosiRead, CharacterSets) {
    // oe: the letter \xD8 as the file's character set writes it, in a value and in the
    // keyword "..N\xD8".
    const auto file = [](const std::string &head, const std::string &oe) {
        // Having the letter in the keyword as well makes the test strict: if the bytes are decoded
        // wrongly, the coordinate keyword is not recognised and there is no point at all, not just
        // a wrong name.
        return crlf(head + "...ENHET 1\n.PUNKT 1:\n..NAVN " + oe + "st\n..N" + oe + "\n0 0\n.SLUTT\n");
    };
    // The UTF-8 form of U+00D8, the letter that is \xD8 in ANSI.
    const std::string utf8 = "\xC3\x98";
    const struct {
        const char *what;
        std::string text;
        const char *guess;  // the "guessing" log line, or null
    } cases[] = {
        {"ISO8859-1", file(".HODE\n..TEGNSETT ISO8859-1\n", "\xD8"), nullptr},
        {"ANSI", file(".HODE\n..TEGNSETT ANSI\n", "\xD8"), nullptr},
        {"DOSN8", file(".HODE\n..TEGNSETT DOSN8\n", "\x9D"), nullptr},
        {"ND7", file(".HODE\n..TEGNSETT ND7\n", "\\"), nullptr},
        {"DECN7", file(".HODE\n..TEGNSETT DECN7\n", "\\"), nullptr},
        {"UTF-8", file(".HODE\n..TEGNSETT UTF-8\n", utf8), nullptr},
        {"byte-order mark", "\xEF\xBB\xBF" + file(".HODE\n", utf8), nullptr},
        {"byte-order mark before the head lines", "\xEF\xBB\xBF" + file("..TEGNSETT UTF-8\n.HODE\n", utf8), nullptr},
        {"guess DOSN8", file(".HODE\n..NAVN \x9D\n", "\x9D"), "guessing DOSN8"},
        {"guess ANSI", file(".HODE\n..NAVN \xD8\n", "\xD8"), "guessing ANSI"},
        {"guess DECN7", file(".HODE\n..NAVN [x]\n", "\\"), "guessing DECN7"},
        // The whole head is looked through for TEGNSETT before any guess.
        {"TEGNSETT after a guessing byte", file(".HODE\n..NAVN [x]\n..TEGNSETT DOSN8\n", "\x9D"), nullptr},
        {"TEGNSETT after UTF-8 letters", file(".HODE\n..NAVN \xC3\x98\n..TEGNSETT UTF-8\n", utf8), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        ASSERT_EQ(run.read(c.text), 1);
        const auto points = survey_test::all(run->points);
        ASSERT_EQ(points.size(), 1u);
        // The expected bytes are the same for each case: fields hold ANSI text whatever the file
        // was written in.
        EXPECT_EQ(pointField(run, points[0], "NAVN"), "\xD8st");
        // A byte-order mark stands directly before the first keyword. If it were left in the text,
        // .HODE would not be recognised and this line would be logged.
        EXPECT_FALSE(run.logged("Filen mangler HODE"));
        if (c.guess) {
            EXPECT_TRUE(run.logged(std::string("Hlv2conv/SOSI: Could not find TEGNSETT, ") + c.guess)) << run.log();
        } else {
            // Naming the set anywhere in the head, or marking the file with a byte-order mark,
            // must keep the guess out of the log, even after bytes that would have led to one.
            EXPECT_FALSE(run.logged("guessing"));
        }
    }
    {
        // A set no table and no code page knows: read as ANSI, and said.
        SosiRun unknown;
        ASSERT_EQ(unknown.read(file(".HODE\n..TEGNSETT KLINGON-8\n", "\xD8")), 1);
        EXPECT_EQ(pointField(unknown, survey_test::all(unknown->points)[0], "NAVN"), "\xD8st");
        EXPECT_NE(unknown.said().find("TEGNSETT KLINGON-8 names no character set known here; the text was read as ANSI"),
                  std::string::npos)
            << unknown.said();
    }
    // The last guessing byte decides, and the guess logged is the one used.
    SosiRun run;
    // "[" on its own leads to DECN7, as the table above shows, and the later \x9D to DOSN8. The
    // name comes out right just if the second one wins.
    ASSERT_EQ(run.read(file(".HODE\n..A [\n..B \x9D\n", "\x9D")), 1);
    EXPECT_FALSE(run.logged("guessing DECN7"));
    EXPECT_TRUE(run.logged("guessing DOSN8"));
    EXPECT_EQ(pointField(run, survey_test::all(run->points)[0], "NAVN"), "\xD8st");
}

// Surfaces and routes keep their curves whatever rejects the curves themselves.
TEST(SosiRead, SurfaceCurvesAreReadWhenLinesAreOffOrFiltered) {
    // Surface and route stand before the curves they refer to, so the reader has to find curves 7
    // and 8 further down the file. Curve 7 has code 100 and the route 3000, which lets a filter
    // take one and leave the other.
    const std::string text = sos(".FLATE 1:\n..FTEMA 2000\n..REF :7 :8\n..N\xD8\n1 1\n"
                                 ".TRASE 2:\n..LTEMA 3000\n..REF :7\n"
                                 ".KURVE 7:\n..LTEMA 100\n..N\xD8\n0 0\n0 10\n10 10\n"
                                 ".KURVE 8:\n..LTEMA 100\n..N\xD8\n10 10\n0 0\n");
    // Curve 7 gives (0, 0), (10, 0), (10, 10), and curve 8 leads from there back to the start. The
    // joint (10, 10) is written once and the closing (0, 0) dropped, so three vertices remain.
    const XY ring{{0, 0}, {10, 0}, {10, 10}};
    // The pre-scan reads with the head's character set: a UTF-8 file marked only by its
    // byte-order mark keeps its surface too (its curves' "..N\xD8" lines place them in
    // the read extent).
    std::string utf8 = "\xEF\xBB\xBF" + strCpToUtf8(CodePage::Ansi, text);
    // Takes out the whole TEGNSETT line, which is 22 bytes with its CR and LF. Otherwise the head
    // would name a single-byte set for a text that is now UTF-8, and the byte-order mark would not
    // be the one sign of it.
    utf8.erase(utf8.find("..TEGNSETT ISO8859-1\r\n"), 22);
    for (const std::string &file : {text, utf8}) {
        // With lines switched off neither the curves nor the route reach the run's lines, so the
        // expected count is 0, yet the surface must still get its ring.
        SosiRun run(SosiRun::Env{{"USE_LINES", "0"}});
        const double extent[4] = {-100, -100, 100, 100};
        boCnvSetReadExtent(run, extent);
        ASSERT_EQ(run.read(file), 1);
        EXPECT_EQ(iLiLinesGetCount(run->lines), 0);
        ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    }
    {
        SosiRun run;
        // Rejects code 100, which both curves have. The route passes with its own code 3000 and is
        // built from a curve that is itself left out.
        dropCode(run, kKindLine, "100");
        ASSERT_EQ(run.read(text), 1);
        ASSERT_EQ(iLiLinesGetCount(run->lines), 1);  // the route only
        EXPECT_EQ(xy(lineById(run, 2)), (XY{{0, 0}, {10, 0}, {10, 10}}));
        ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    }
    {
        // A surface at SOSI-NIV\xC5 2 whose references resolve is read all the same.
        SosiRun run;
        std::string low = text;
        // Swaps the level digit in place: the six bytes are "NIV", the letter \xC5, a blank and
        // the digit.
        low.replace(low.find("NIV\xC5 4"), 6, "NIV\xC5 2");
        ASSERT_EQ(run.read(low), 1);
        ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    }
}

// Four surfaces share a few curves. The first uses one backwards, the second has one missing
// reference among good ones, the third has nothing but missing ones, and the fourth goes on with
// its islands in parentheses over further lines.
TEST(SosiRead, SurfaceReferencesEdgeCases) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".FLATE 1:\n..REF :7 :-8\n"
                           ".FLATE 2:\n..REF :7 :55 :-8\n"
                           ".FLATE 3:\n..REF :55 :56\n"
                           ".FLATE 4:\n..REF :7 :-8\n(:9 :10)\n.. (:11)\n"
                           ".KURVE 7:\n..N\xD8\n0 0\n0 10\n10 10\n"
                           ".KURVE 8:\n..N\xD8\n0 0\n10 10\n"
                           ".KURVE 9:\n..N\xD8\n2 2\n2 4\n4 4\n"
                           ".KURVE 10:\n..N\xD8\n4 4\n2 2\n"
                           ".KURVE 11:\n..N\xD8\n6 6\n6 7\n7 7\n6 6\n")),
              1);
    // :-8 appends 8 backwards; 8 itself keeps its direction.
    const XY ring{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    EXPECT_EQ(xy(lineById(run, 8)), (XY{{0, 0}, {10, 10}}));
    // A missing serial is logged and the ring built from the rest; a surface of only
    // missing curves is deleted. The read says both once.
    EXPECT_TRUE(run.logged("SOSI read (polygons): ERROR: Could not find ref'ed line (ID 55)"));
    EXPECT_TRUE(run.logged("SOSI read (polygons): ERROR: Could not find ref'ed line (ID 56)"));
    // The three are 55 in surface 2, then 55 and 56 in surface 3. The same serial counts again for
    // each surface that names it, and the message gives just the first place.
    EXPECT_NE(run.said().find("3 references to serials the file does not hold, passed over (first at surface 2, reference 55)"),
              std::string::npos)
        << run.said();
    EXPECT_NE(run.said().find("1 surface whose coordinates could not be read, left out (first at surface 3)"),
              std::string::npos);
    // Surface 3 is gone, so stepping from the first surface gives 1, 2 and 4.
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 3);
    YgPolygon *second = YgPolygonsGetNext(run->polygons, YgPolygonsGetFirst(run->polygons));
    EXPECT_EQ(xy(second), ring);
    // Islands: each ring's closing double point goes, a type 97 ends each ring.
    YgPolygon *islands = YgPolygonsGetNext(run->polygons, second);
    EXPECT_EQ(lYgPolygonGetID(islands), 4);
    EXPECT_EQ(xy(islands), (XY{{0, 0}, {10, 0}, {10, 10}, {2, 2}, {4, 2}, {4, 4}, {6, 6}, {7, 6}, {7, 7}}));
    // The 97s are at indexes 2 and 5, the last vertices of the first two rings. The third ring
    // ends with the list itself.
    EXPECT_EQ(types(islands), (std::vector<int>{0, 0, 97, 0, 0, 97, 0, 0, 0}));
}

// Curve 7 lies within the extent and curve 8 near (1000, 1000) outside it. Surfaces 1 and 2 both
// give (1, 1) as their own point, which is inside, so just the curves can tell them apart: surface
// 2 and route 4 have to go with curve 8.
TEST(SosiRead, ReadExtentJudgesSurfacesAndRoutesByTheirCurves) {
    const std::string text = sos(".FLATE 1:\n..REF :7\n..N\xD8\n1 1\n"
                                 ".FLATE 2:\n..REF :8\n..N\xD8\n1 1\n"
                                 ".TRASE 3:\n..REF :7\n"
                                 ".TRASE 4:\n..REF :8\n"
                                 ".KURVE 7:\n..N\xD8\n0 0\n0 10\n10 10\n0 0\n"
                                 ".KURVE 8:\n..N\xD8\n1000 1000\n1000 1010\n1010 1010\n1000 1000\n"
                                 ".PUNKT 9:\n..N\xD8\n2 2\n"
                                 ".PUNKT 10:\n..N\xD8\n2000 2000\n");
    SosiRun run;
    // The order is smallest x, smallest y, largest x, largest y.
    const double extent[4] = {-5, -5, 50, 50};
    boCnvSetReadExtent(run, extent);
    ASSERT_EQ(run.read(text), 1);
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
    EXPECT_EQ(lYgPolygonGetID(YgPolygonsGetFirst(run->polygons)), 1);
    EXPECT_NE(lineById(run, 3), nullptr);
    EXPECT_EQ(lineById(run, 4), nullptr);
    EXPECT_NE(lineById(run, 7), nullptr);
    EXPECT_EQ(lineById(run, 8), nullptr);
    ASSERT_EQ(iPoPointsGetCount(run->points), 1);
}

// A second file read into the same context neither borrows the first one's curves nor
// loses its lines to its read extent.
TEST(SosiRead, LookupsSeeOnlyTheirOwnFile) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".KURVE 7:\n..N\xD8\n5000 5000\n5000 5010\n5010 5010\n5000 5000\n"), "a.sos"), 1);
    const double extent[4] = {-5, -5, 50, 50};
    // The extent is set after the first read on purpose. Set earlier, it would have rejected the
    // curve at (5000, 5000), and there would be no curve 7 in the run for the second file to
    // borrow by mistake.
    boCnvSetReadExtent(run, extent);
    ASSERT_EQ(run.read(sos(".FLATE 1:\n..REF :7\n..N\xD8\n1 1\n.KURVE 8:\n..N\xD8\n0 0\n1 1\n"), "b.sos"), 1);
    EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
    EXPECT_TRUE(run.logged("Could not find ref'ed line (ID 7)"));
    // Curve 7 of the first file, though it lies outside the extent set later, and curve 8 of the
    // second.
    EXPECT_EQ(iLiLinesGetCount(run->lines), 2);
}

// A route with no curve left is deleted with its missing-reference lines.
TEST(SosiRead, RouteWithoutCurvesIsDeleted) {
    SosiRun run;
    // Route 3 refers to a serial that is not in the file, and route 4 has no references at all.
    // Neither leaves an empty line behind: the one line is curve 7.
    ASSERT_EQ(run.read(sos(".TRASE 3:\n..REF :70\n.TRASE 4:\n.KURVE 7:\n..N\xD8\n0 0\n1 1\n")), 1);
    EXPECT_EQ(iLiLinesGetCount(run->lines), 1);
    EXPECT_TRUE(run.logged("Could not find ref'ed line (ID 70)"));
}

// Circles with a missing part, and circles given by three points. Circle 2 stands right after one
// with RADIUS 5, so a radius kept from the group before would show up as an extra circle.
TEST(SosiRead, CircleFaults) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".SIRKEL 1:\n..RADIUS 5\n..N\xD8\n0 0\n"
                           ".SIRKEL 2:\n..N\xD8\n0 0\n"
                           ".SIRKELP 3:\n..N\xD8\n0 0\n10 10\n0 20\n"
                           ".SIRKELP 4:\n..N\xD8\n0 0\n3 1\n0 20\n")),
              1);
    EXPECT_EQ(vertices(lineById(run, 1))[0].z, kHv2grNoHeight);
    EXPECT_EQ(lineById(run, 2), nullptr);  // RADIUS does not carry over
    EXPECT_TRUE(run.logged("SOSI read: SIRKEL 2 has no centre or no positive RADIUS, skipped"));
    // The closing arc lies on the circle through the three points, whichever arc the
    // first one is: the closed line is the whole circle.
    EXPECT_NEAR(dLiLineLength(lineById(run, 3)), 2 * kGeoPi * 10, 1e-6);
    double start = 0, radius = 0, sweep = 0;
    Point2d centre{};
    // The points (0, 0), (1, 3) and (20, 0) have their centre near (10, -1.67), below the chord.
    // The first arc is thus the short one and the closing arc has to be the long one; two short
    // arcs would fall short of the circumference.
    LiLine *four = lineById(run, 4);
    // The radius is taken from the arc that was read, so the length below is checked against the
    // line's own circle and not against a rounded constant.
    ASSERT_EQ(boLiElmGetStartDelta(four, LiElmGetFirst(four), &start, &radius, &centre, &sweep), 1);
    EXPECT_NEAR(dLiLineLength(four), 2 * kGeoPi * radius, 1e-6);
}

// With this setting the numbers of KVALITET go to separate fields by their position, and the
// KVALITET field itself is not made. Point 2 has "*" in the place of the accuracy and nothing for
// the height, so its deviations stay empty.
TEST(SosiRead, SplitKvalitet) {
    SosiRun run(SosiRun::Env{{"SOSI.SPLITKVALITET", "1"}});
    ASSERT_EQ(run.read(sos(".PUNKT 1:\n..KVALITET 82 200 0 11 300\n..N\xD8\n0 0\n"
                           ".PUNKT 2:\n..KVALITET 82 * 0\n..N\xD8\n0 0\n"
                           ".KURVE 3:\n..KVALITET 82 200\n..N\xD8\n0 0\n1 1\n")),
              1);
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(pointField(run, points[0], "S_MEASURINGMETHOD"), "82");
    EXPECT_EQ(pointField(run, points[0], "S_VISIBILITY"), "0");
    EXPECT_EQ(pointField(run, points[0], "S_H-MEASURINGMETHOD"), "11");
    // The accuracy 200 is divided by 100 to give 2, and then by the square root of 2 for each of
    // the two axes: 1.41421. The height accuracy 300 is one axis alone and becomes 3.00000.
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_X"), "1.41421");
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_Y"), "1.41421");
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_Z"), "3.00000");
    EXPECT_EQ(pointField(run, points[0], "KVALITET"), "");
    EXPECT_EQ(pointField(run, points[1], "S_STD_DEV_X"), "");
    EXPECT_EQ(pointField(run, points[1], "S_STD_DEV_Z"), "");
    EXPECT_EQ(lineField(run, lineById(run, 3), "S_MEASURINGMETHOD"), "82");
    // The curve has the same "82 200" as point 1 but gets its measuring method without a
    // deviation.
    EXPECT_EQ(lineField(run, lineById(run, 3), "S_STD_DEV_X"), "");
}

// One group read in three ways: sub-values left together, split into fields with plain names, and
// split with the parent's name in front. An expected empty string means that the field must not be
// filled in that mode, so the checks also show that the modes do not mix.
TEST(SosiRead, AttributeModes) {
    // The quoted value is given in single quotes; read as it stands it comes back in double
    // quotes, as the first case expects.
    const std::string text = sos(".PUNKT 1:\n..KVALITET 82 200\n..SKRETS 12 '\xD8vre Eiker'\n..FMTYPE\n...BOLTTYPE 3\n"
                                 "...MATERIALE 4\n..NAVN x\n..N\xD8\n0 0\n");
    const struct {
        const char *what;
        std::map<std::string, std::string> env;
        const char *ini;
        Fields want;
    } cases[] = {
        {"as read", {}, nullptr,
         {{"KVALITET", "82 200"}, {"SKRETS", "12 \"\xD8vre Eiker\""}, {"FMTYPE", " "}, {".BOLTTYPE", "3"}, {"NAVN", "x"}}},
        {"split by the ini", {}, "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\n",
         {{"M\xC5LEMETODE", "82"}, {"N\xD8YAKTIGHET", "200"}, {"SKRETSNAVN", "\xD8vre Eiker"}, {"BOLTTYPE", "3"},
          {"MATERIALE", "4"}, {"FMTYPE", ""}}},
        {"split with path", {{"SOSI.IMPORTATTRIBUTESWITHPATH", "1"}}, nullptr,
         {{"KVALITET.M\xC5LEMETODE", "82"}, {"SKRETS.SKRETSNR", "12"}, {"FMTYPE.BOLTTYPE", "3"},
          {"FMTYPE.MATERIALE", "4"}, {"KVALITET", ""}, {"M\xC5LEMETODE", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run(c.env);
        // The file goes into the run's own directory, so the run must exist first, and it has to
        // be written before the read that is to obey it.
        if (c.ini) writeFile(run.path("personal/hlv2cnv.ini"), c.ini);
        ASSERT_EQ(run.read(text), 1);
        const auto points = survey_test::all(run->points);
        ASSERT_EQ(points.size(), 1u);
        for (const auto &[name, value] : c.want) EXPECT_EQ(pointField(run, points[0], name.c_str()), value) << name;
    }
    // A selection of the profile: only the listed fields.
    SosiRun run;
    survey_test::chooseAttribute(run, "NAVN", kKindPoint);
    ASSERT_EQ(run.read(text), 1);
    ViFields *fields = pViPFieldsGet(run->points);
    // The fields every point layer has are subtracted, which leaves those the file brought in.
    // KVALITET, SKRETS and the others must not even be created, not just stay empty.
    EXPECT_EQ(iViFieldsGetCount(fields) - iViFieldsFixedCount(fields), 1);
    EXPECT_EQ(pointField(run, survey_test::all(run->points)[0], "NAVN"), "x");
}

// Attributes written behind the coordinates of a vertex can turn that vertex into a point of its
// own, and a swarm can become either points or one triangle net. The two blocks read the same text
// under different settings.
TEST(SosiRead, LinePointsAndSwarms) {
    const std::string text = sos(".KURVE 1:\n..N\xD8\n0 0 ...PTEMA 4301 ...GRPNR 12\n0 10 ...KP 1\n10 10 ...GRPNR 5\n"
                                 "20 20 ...HREF 3\n.PUNKT 2:\n..N\xD8\n10 0\n"
                                 ".KURVE 3:\n..N\xD8\n10 0 ...PTEMA 9\n"
                                 ".SVERM 4:\n..N\xD8H\n1 2 3\n4 5 6\n");
    {
        SosiRun run(SosiRun::Env{{"SOSI.USE_LINEPOINTATTRS", "1"}});
        ASSERT_EQ(run.read(text), 1);
        const auto points = survey_test::all(run->points);
        // Two line points (KP alone and no PTEMA/GRPNR give none), the PUNKT, the swarm's
        // two; the second (0, 10) finds a point already there.
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(pointField(run, points[0], "S_FCODE"), "4301");
        EXPECT_EQ(pointField(run, points[0], "GRPNR"), "12");
        EXPECT_EQ(lPoPointGetID(points[0]), 1);
        // This vertex has a GRPNR but no PTEMA, so it gets the code 999 in place of one.
        EXPECT_EQ(pointField(run, points[1], "S_FCODE"), "999");
        expectPoint(*pPoPointGetP(points[1]), 10, 10, kHv2grNoHeight);
        // Making points must not take vertices from the curve: all four stay, with the attributes
        // cut off their lines.
        EXPECT_EQ(xy(lineById(run, 1)).size(), 4u);
        expectPoint(*pPoPointGetP(points[4]), 5, 4, 6);
    }
    {
        // Without the line point setting the curves give no points, so the single point is PUNKT
        // 2. The swarm's two points go into the net and not into the point layer.
        SosiRun run(SosiRun::Env{{"IMPORT_POINTCLOUD_AS_TRIANGLENET", "1"}, {"USE_TRIANGLENETS", "1"}});
        ASSERT_EQ(run.read(text), 1);
        EXPECT_EQ(iPoPointsGetCount(run->points), 1);
        ASSERT_EQ(iTrNetsGetCount(run->trNets), 1);
        EXPECT_EQ(iTrNetGetPointCount(TrNetsGetFirst(run->trNets)), 2);
    }
}

// The filter is pointed at the height field instead of the code, and a curve is judged by its
// HØYDE value. Curve 1 with 25 is taken and curve 2 with 30 is not.
TEST(SosiRead, HeightFilterFallback) {
    SosiRun run;
    dropCode(run, kKindLine, "100");
    GrFilterPart *part = pGrFilterPart(run->currentProfile->filter, kKindLine);
    vGr_FilterSetFieldName(part, "H\xD8YDE");
    // Turns the list from values to reject into values to take. Without this the 25 added next
    // would throw out curve 1.
    boGr_FilterSetExclude(part, 0);
    boGr_FilterAddToList(part, "25", "");
    ASSERT_EQ(run.read(sos(".KURVE 1:\n..H\xD8YDE 25\n..N\xD8\n0 0\n1 1\n.KURVE 2:\n..H\xD8YDE 30\n..N\xD8\n0 0\n1 1\n")), 1);
    ASSERT_EQ(iLiLinesGetCount(run->lines), 1);
    double h = 0;
    // The same attribute also becomes the height of the line itself.
    ASSERT_EQ(boLiLineGetHeight(lineById(run, 1), &h), 1);
    EXPECT_DOUBLE_EQ(h, 25);
}

// Two entries that look into a file without a normal read: one collects the values of each
// attribute for a catalogue, the other gives the area covered. Both are expected to return 0 for a
// file that holds a head and nothing more.
TEST(SosiRead, ScanAndExtent) {
    SosiRun run;
    // The scan puts what it finds into this catalogue, so it has to be there before the call.
    run->valueCatalogue = pValCatNew();
    const std::string path = run.path("scan.sos");
    writeFile(path, fixture("modern_45.sos"));
    ASSERT_EQ(boSosiScanAttributes(run, path.c_str(), 0, nullptr), 1);
    // Lists the catalogue's values for one attribute name and one kind of object. A name that was
    // not found gives an empty list, which the checks on STRENG and REF rely on.
    const auto values = [&](const char *name, int kind) {
        std::vector<std::string> out;
        ValueCatalogueEntry *e = pValCatFind(run->valueCatalogue, name, kind);
        for (const char *v = e ? sValCatFirstValue(e) : nullptr; v; v = sValCatNextValue(e)) out.push_back(v);
        return out;
    };
    EXPECT_EQ(values("OBJTYPE", kKindLine), (std::vector<std::string>{"Bygningsavgrensning"}));
    EXPECT_EQ(values("OBJTYPE", kKindPolygon), (std::vector<std::string>{"Bygning"}));
    EXPECT_EQ(values("NAVN", kKindPoint), (std::vector<std::string>{"Kum 7"}));
    EXPECT_EQ(values("OBJTYPE", kKindText), (std::vector<std::string>{"Stedsnavn"}));
    // The text of a label and the references of a surface are not attributes to choose values
    // from, so the scan leaves them out.
    EXPECT_TRUE(values("STRENG", kKindText).empty());
    EXPECT_TRUE(values("REF", kKindPolygon).empty());

    double extent[4] = {};
    ASSERT_EQ(boSosiGetExtent(run, path.c_str(), extent), 1);
    EXPECT_EQ(std::vector<double>(extent, extent + 4), (std::vector<double>{500000, 6600000, 501000, 6601000}));
    writeFile(path, crlf(".HODE\n...ENHET 1\n"));
    EXPECT_EQ(boSosiGetExtent(run, path.c_str(), extent), 0);
    EXPECT_EQ(boSosiScanAttributes(run, path.c_str(), 0, nullptr), 0);
}

// Attribute items are large, so a group keeps a bounded number of attribute lines.
TEST(SosiRead, AttributeLinesPerGroupAreBounded) {
    std::string body = ".PUNKT 7:\n";
    // The names run from A0 to A599, so A499 is the 500th line and the last one kept. The
    // coordinate lines follow after all 600 and must still be read: the limit drops attributes,
    // not the object.
    for (int i = 0; i < 600; ++i) body += "..A" + std::to_string(i) + " v\n";
    body += "..N\xD8\n0 0\n";
    SosiRun run;
    ASSERT_EQ(run.read(sos(body)), 1);
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(pointField(run, points[0], "A499"), "v");
    EXPECT_EQ(pointField(run, points[0], "A500"), "");
    EXPECT_TRUE(run.logged("SOSI read: group 7 has more than 500 attribute lines; the rest are left out"));
}

namespace {

// The text between the first pair of double quotes on the line that begins with prefix.
std::string quotedOn(const std::string &text, const std::string &prefix) {
    // The line is found by the line end before it, so it cannot be the first line of the text. The
    // closing quote is simply the next one, which means the value must not hold doubled quotes.
    const size_t at = text.find("\r\n" + prefix);
    const size_t open = text.find('"', at);
    return text.substr(open + 1, text.find('"', open + 1) - open - 1);
}

// The expected name in ANSI bytes. The fixtures hold it in different character sets, and each read
// has to come back to these bytes.
const std::string kBjornoya = "\xC6\xD8\xC5\xE6\xF8\xE5 Bj\xF8rn\xF8ya";

}  // namespace

// Files as other programs write them: each read whole, with what it could not take said
// in the read's one message.
TEST(SosiRead, FilesFromTheField) {
    const std::string bom = fixture("utf8_bom_without_tegnsett.sos");
    // Drops the three bytes of the byte-order mark, so the text is still UTF-8 but nothing in it
    // says so.
    std::string underIso = bom.substr(3);
    // Adds a TEGNSETT line that contradicts the text, right after the file's first line. The bytes
    // of the letters are left as they are.
    underIso.insert(underIso.find("\r\n") + 2, "..TEGNSETT ISO8859-1\r\n");
    const struct {
        const char *what;
        std::string text;
        const char *said;  // a part of the read's message; "" when it says nothing
        // The checks that belong to one case, run after its read. The field is a function so that
        // cases with points, texts, lines or surfaces can share one loop.
        std::function<void(SosiRun &)> check;
    } cases[] = {
        {"UTF-8 by its byte-order mark", bom, "",
         [](SosiRun &run) {
             const auto points = survey_test::all(run->points);
             ASSERT_EQ(points.size(), 1u);
             expectPoint(*pPoPointGetP(points[0]), 500010, 6600010, kHv2grNoHeight);
             EXPECT_EQ(pointField(run, points[0], "NAVN"), kBjornoya);
         }},
        {"UTF-8 without TEGNSETT or mark", bom.substr(3), "",
         [](SosiRun &run) {
             ASSERT_EQ(iPoPointsGetCount(run->points), 1);
             EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), kBjornoya);
             EXPECT_TRUE(run.logged("Could not find TEGNSETT, guessing UTF-8"));
         }},
        {"UTF-8 under a single-byte TEGNSETT", underIso,
         "TEGNSETT says ISO8859-1, but the text is UTF-8 and was read as UTF-8",
         [](SosiRun &run) {
             ASSERT_EQ(iPoPointsGetCount(run->points), 1);
             expectPoint(*pPoPointGetP(PoPointsGetFirst(run->points)), 500010, 6600010, kHv2grNoHeight);
             EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), kBjornoya);
         }},
        {"UTF-8 letters outside the ANSI page", fixture("utf8_letters_outside_ansi.sos"),
         "4 letters the ANSI code page lacks, read as '?'",
         [](SosiRun &run) {
             ASSERT_EQ(iPoPointsGetCount(run->points), 1);
             // One "?" for each letter without an ANSI form, so the length of the name is kept and
             // the four match the count in the message.
             EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), "???? Bj\xF8rn\xF8ya");
         }},
        {"ISO8859-10 of the Sami letters", fixture("iso8859_10_sami.sos"),
         "2 letters the ANSI code page lacks, read as '?'",
         [](SosiRun &run) {
             ASSERT_EQ(iPoPointsGetCount(run->points), 1);
             // ANSI does have some of these letters, at \x8A, \x8E and \x9A, so they must be
             // converted and not replaced; two are left as "?".
             EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), "??\x8A\x8E K\xE1r\xE1\x9Ajohka");
         }},
        {"DOSN8 without TEGNSETT", fixture("dosn8_without_tegnsett.sos"), "",
         [](SosiRun &run) {
             ASSERT_EQ(iPoPointsGetCount(run->points), 1);
             EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), kBjornoya);
             EXPECT_TRUE(run.logged("Could not find TEGNSETT, guessing DOSN8"));
         }},
        {"comments after keywords, values and numbers", fixture("trailing_comments.sos"), "",
         [](SosiRun &run) {
             const auto points = survey_test::all(run->points);
             ASSERT_EQ(points.size(), 2u);
             expectPoint(*pPoPointGetP(points[0]), 500010, 6600010, kHv2grNoHeight);
             EXPECT_EQ(pointField(run, points[0], "OBJTYPE"), "Veg");
             // A "!" starts a comment in these files, but it can also be part of a value: this
             // name keeps its own, and so does "Veg!nocomment" on the second point.
             EXPECT_EQ(pointField(run, points[0], "NAVN"), "Tom ! Jerry");
             EXPECT_EQ(pointField(run, points[0], "MERKNAD"), "enkle anf\xF8rsler");
             // A value far over the old 511 characters, whole.
             EXPECT_EQ(pointField(run, points[0], "LANG"), quotedOn(fixture("trailing_comments.sos"), "..LANG"));
             EXPECT_GT(pointField(run, points[0], "LANG").size(), 1000u);
             EXPECT_EQ(pointField(run, points[1], "OBJTYPE"), "Veg!nocomment");
         }},
        {"tabs between keywords, values and numbers", fixture("tabs_as_blanks.sos"), "",
         [](SosiRun &run) {
             const auto points = survey_test::all(run->points);
             ASSERT_EQ(points.size(), 2u);
             for (PoPoint *p : points) {
                 expectPoint(*pPoPointGetP(p), 500020, 6600010, kHv2grNoHeight);
                 EXPECT_EQ(pointField(run, p, "OBJTYPE"), "Veg");
             }
         }},
        {"doubled quotes, symbols, a swarm and a route", fixture("quoted_texts.sos"), "",
         [](SosiRun &run) {
             const auto texts = all(run->texts);
             ASSERT_EQ(texts.size(), 2u);
             EXPECT_STREQ(sTeTextGetLabel(texts[0]), "F\xF8rste linje\nAndre \"sitat\" linje");
             EXPECT_NEAR(dTeTextGetRotation(texts[0]), kGeoPi / 4, 1e-12);
             EXPECT_STREQ(sTeTextGetLabel(texts[1]), "Enkel");
             const auto points = survey_test::all(run->points);
             ASSERT_EQ(points.size(), 5u);  // two symbols, three swarm points
             EXPECT_NEAR(dPoPointGetRotation(points[0]), 0, 1e-12);
             expectPoint(*pPoPointGetP(points[4]), 500003, 6600003, 3);
             EXPECT_EQ(xy(lineById(run, 8)), (XY{{500000, 6600000}, {500010, 6600000}, {500020, 6600000}}));
         }},
        {"heights in ENHET-H", fixture("height_unit.sos"), "",
         [](SosiRun &run) {
             const auto z = [&](int id) {
                 std::vector<double> out;
                 for (const Point3d &p : vertices(lineById(run, id))) out.push_back(p.z);
                 return out;
             };
             const std::vector<double> one = z(1);
             ASSERT_EQ(one.size(), 3u);
             EXPECT_DOUBLE_EQ(one[0], 1);
             EXPECT_DOUBLE_EQ(one[1], -99.9);
             EXPECT_DOUBLE_EQ(one[2], 1.2);
             EXPECT_EQ(z(2), (std::vector<double>{0.5, 0.6}));
             double h = 0;
             EXPECT_TRUE(boLiLineGetHeight(lineById(run, 3), &h) && h == 25.5);  // a group's height is metres
             const auto points = survey_test::all(run->points);
             ASSERT_EQ(points.size(), 3u);
             EXPECT_DOUBLE_EQ(pPoPointGetP(points[0])->z, 3);
             EXPECT_DOUBLE_EQ(pPoPointGetP(points[2])->z, 12.25);
         }},
        {"a surface at SOSI-NIV\xC5 3", fixture("surface_at_level3.sos"), "",
         [](SosiRun &run) {
             ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
             EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), (XY{{500000, 6600000}, {500010, 6600000}, {500010, 6600010}}));
             // Its curve ends where it starts: a closed line without the closing vertex.
             EXPECT_TRUE(boLiLineIsPolygon(lineById(run, 1)));
             EXPECT_EQ(xy(lineById(run, 1)).size(), 3u);
         }},
        {"references on lines of their own, islands, arcs and one missing", fixture("surface_references.sos"),
         "1 reference to a serial the file does not hold, passed over (first at surface 14, reference 99)",
         [](SosiRun &run) {
             ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 6);
             // The vertex count of each surface in file order. The count asserted above keeps the
             // index below within this list.
             const std::vector<size_t> sizes{12, 8, 2, 2, 8, 8};
             size_t i = 0;
             for (YgPolygon *y = YgPolygonsGetFirst(run->polygons); y; y = YgPolygonsGetNext(run->polygons, y)) {
                 EXPECT_EQ(xy(y).size(), sizes[i++]) << lYgPolygonGetID(y);
             }
             // An arc and a chord: the ring of two curves meets in one vertex at each end.
             YgPolygon *half = YgPolygonsGetNext(run->polygons, YgPolygonsGetNext(run->polygons, YgPolygonsGetFirst(run->polygons)));
             // Two vertices are enough for this ring: the first starts the arc, the second starts
             // the chord back to it.
             EXPECT_EQ(types(half), (std::vector<int>{kLiElmArc2p, kLiElmStraight}));
         }},
        {"a long producer and a long text", fixture("long_producer_and_text.sos"), "",
         [](SosiRun &run) {
             const std::string file = fixture("long_producer_and_text.sos");
             EXPECT_EQ(sCnvGetEnv(run, "SOSI.PRODUCER"), quotedOn(file, "..PRODUSENT"));
             ASSERT_EQ(iTeTextsGetCount(run->texts), 1);
             EXPECT_EQ(sTeTextGetLabel(TeTextsGetFirst(run->texts)), quotedOn(file, "..STRENG"));
             EXPECT_GT(quotedOn(file, "..STRENG").size(), 2000u);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        ASSERT_EQ(run.read(c.text), 1);
        // An ASSERT that fails in here leaves just the check function, not the test, so the
        // message below is still examined and the remaining cases still run.
        c.check(run);
        if (*c.said) {
            EXPECT_NE(run.said().find(c.said), std::string::npos) << run.said();
        } else {
            // A case without an expected message demands silence: an unforeseen complaint about a
            // file that can be read whole is a failure too.
            EXPECT_EQ(run.said(), "");
        }
    }
}

// An island given as a reference to another surface takes that surface's outer
// boundary, turned round for a negative reference, even when the filter rejects the
// other surface and every curve; a surface never takes itself.
TEST(SosiRead, IslandsThatNameASurface) {
    // Surface 500 is the island of the first two, once forwards and once turned. It has an island
    // of its own, curve 10, which must not come along: just the outer ring of curves 8 and 9 is
    // taken. Surface 3 names itself.
    const std::string text = sos(".FLATE 1:\n..FTEMA 1\n..REF :7 (:500)\n..N\xD8\n1 1\n"
                                 ".FLATE 2:\n..FTEMA 1\n..REF :7 (:-500)\n..N\xD8\n1 1\n"
                                 ".FLATE 3:\n..FTEMA 1\n..REF :7 (:3)\n..N\xD8\n1 1\n"
                                 ".FLATE 500:\n..FTEMA 2\n..REF :8 :9 (:10)\n..N\xD8\n3 3\n"
                                 ".KURVE 7:\n..N\xD8\n0 0\n0 10\n10 10\n10 0\n0 0\n"
                                 ".KURVE 8:\n..N\xD8\n2 2\n2 4\n4 4\n"
                                 ".KURVE 9:\n..N\xD8\n4 4\n4 2\n2 2\n"
                                 ".KURVE 10:\n..N\xD8\n6 6\n6 8\n8 8\n6 6\n");
    SosiRun run;
    dropCode(run, kKindPolygon, "2");
    dropCode(run, kKindLine, "x");  // the curves have no code: the filter takes none
    ASSERT_EQ(run.read(text), 1);
    EXPECT_EQ(iLiLinesGetCount(run->lines), 0);
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 3);
    YgPolygon *one = YgPolygonsGetFirst(run->polygons);
    // Curve 7 without its closing vertex, the outer ring that all three surfaces share.
    const XY outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    XY want = outer;
    for (const auto &p : XY{{2, 2}, {4, 2}, {4, 4}, {2, 4}}) want.push_back(p);
    EXPECT_EQ(xy(one), want);
    EXPECT_EQ(types(one)[3], kLiElmPartEnd);
    XY turned = outer;
    // The turned ring starts at the same vertex (2, 2) and runs the other way round, so a mere
    // change of the starting point would not pass.
    for (const auto &p : XY{{2, 2}, {2, 4}, {4, 4}, {4, 2}}) turned.push_back(p);
    YgPolygon *two = YgPolygonsGetNext(run->polygons, one);
    EXPECT_EQ(xy(two), turned);
    YgPolygon *three = YgPolygonsGetNext(run->polygons, two);
    EXPECT_EQ(xy(three), outer);
    // The surface's reference to itself is reported in the same way as a serial that is missing
    // from the file.
    EXPECT_NE(run.said().find("1 reference to a serial the file does not hold, passed over (first at surface 3, reference 3)"),
              std::string::npos)
        << run.said();
}

// A line, point, text or surface whose coordinates could not be read is not made, and
// the read says how many of each were left out.
TEST(SosiRead, ObjectsWithoutCoordinatesAreNotMade) {
    SosiRun run;
    // Two kinds of failure are mixed on purpose: groups with no coordinate lines, and curve 2,
    // whose line holds words. Surface 5 and route 6 have references that do resolve to groups, but
    // to groups without a usable vertex.
    ASSERT_EQ(run.read(sos(".KURVE 1:\n..OBJTYPE a\n"
                           ".KURVE 2:\n..N\xD8\nnorth east\n"
                           ".PUNKT 3:\n..N\xD8H\n"
                           ".TEKST 4:\n..STRENG \"x\"\n"
                           ".FLATE 5:\n..REF :1\n"
                           ".TRASE 6:\n..REF :2\n"
                           ".KURVE 7:\n..N\xD8\n0 0\n1 1\n")),
              1);
    EXPECT_EQ(iLiLinesGetCount(run->lines), 1);
    EXPECT_NE(lineById(run, 7), nullptr);
    EXPECT_EQ(iPoPointsGetCount(run->points), 0);
    EXPECT_EQ(iTeTextsGetCount(run->texts), 0);
    EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
    // Curve 2's line holds no numbers: said as such.
    for (const char *part : {"2 lines whose coordinates could not be read, left out (first at line 6)",
                             "1 object with coordinates that are no numbers or out of range, left out (first at line 10)",
                             "1 point whose coordinates", "1 text whose coordinates", "1 surface whose coordinates"}) {
        EXPECT_NE(run.said().find(part), std::string::npos) << part << "\n" << run.said();
    }
}

// Lines are read whole: a reference line far over 5000 characters keeps every curve,
// a value over 511 characters every letter. A value longer than a field holds is cut
// there and said.
TEST(SosiRead, LongLinesAreReadWhole) {
    // Each of the 1200 short curves runs one unit along the x axis, and one more curve goes up and
    // back to close the ring.
    constexpr int kCurves = 1200;
    std::string body = ".FLATE 1:\n..REF";
    for (int i = 1; i <= kCurves + 1; ++i) body += " :" + std::to_string(i);
    body += "\n..NAVN \"" + std::string(3000, 'n') + "\"\n..MERKNAD " + std::string(12000, 'm') + "\n..N\xD8\n1 1\n";
    for (int i = 1; i <= kCurves; ++i) {
        body += ".KURVE " + std::to_string(i) + ":\n..N\xD8\n0 " + std::to_string(i - 1) + "\n0 " + std::to_string(i) + "\n";
    }
    body += ".KURVE " + std::to_string(kCurves + 1) + ":\n..N\xD8\n0 " + std::to_string(kCurves) + "\n10 " +
            std::to_string(kCurves) + "\n10 0\n0 0\n";
    // Guards the test itself: with fewer curves the reference line could drop below the length
    // this test is about and still pass.
    ASSERT_GT(body.find("\n..NAVN"), 5000u);
    SosiRun run;
    ASSERT_EQ(run.read(sos(body)), 1);
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
    YgPolygon *y = YgPolygonsGetFirst(run->polygons);
    // The curves along the axis give 1201 different vertices, x from 0 to 1200. The last curve
    // adds (1200, 10) and (0, 10), and its end at (0, 0) closes the ring: 1203 in all, which is
    // kCurves + 3.
    EXPECT_EQ(xy(y).size(), static_cast<size_t>(kCurves + 3));
    EXPECT_EQ(polygonField(run, y, "NAVN"), std::string(3000, 'n'));
    // The field's size includes the terminating zero, so one letter less than that fits. The 3000
    // letters of NAVN are below the limit, and the message therefore counts one cut value.
    EXPECT_EQ(polygonField(run, y, "MERKNAD"), std::string(kAttrValueSize - 1, 'm'));
    EXPECT_NE(run.said().find("1 name, value or text longer than a field holds, cut"), std::string::npos)
        << run.said();
}

// An attribute given twice in one group keeps both values, in order, one a line.
TEST(SosiRead, RepeatedAttributesKeepEveryValue) {
    for (const char *withPath : {"0", "1"}) {
        SCOPED_TRACE(withPath);
        SosiRun run(SosiRun::Env{{"SOSI.IMPORTATTRIBUTESWITHPATH", withPath}});
        // ADRESSE stands between the first two names to show that repeats are joined by their name
        // and need not follow each other. The quotes around "b c" are gone from the joined value.
        ASSERT_EQ(run.read(sos(".PUNKT 1:\n..NAVN a\n..ADRESSE x\n..NAVN \"b c\"\n..NAVN d\n..N\xD8\n0 0\n")), 1);
        ASSERT_EQ(iPoPointsGetCount(run->points), 1);
        EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "NAVN"), "a\nb c\nd");
        EXPECT_EQ(pointField(run, PoPointsGetFirst(run->points), "ADRESSE"), "x");
    }
    // A filter that takes one of the curve's themes takes the curve.
    for (const char *code : {"4003", "4011", "9999"}) {
        SCOPED_TRACE(code);
        SosiRun run;
        dropCode(run, kKindLine, code);
        // Makes the code just entered the one to take instead of the one to reject. A curve with
        // several themes passes when one of them matches, and 9999 is the counter-check that
        // matches none.
        boGr_FilterSetExclude(pGrFilterPart(run->currentProfile->filter, kKindLine), 0);
        ASSERT_EQ(run.read(fixture("ltema_repeat.sos")), 1);
        EXPECT_EQ(iLiLinesGetCount(run->lines), std::string(code) == "9999" ? 0 : 1);
    }
}

// The third number of a coordinate line: heights by ENHET-H and depths by ENHET-D of the
// head or the group when given, else by the unit of the plane.
TEST(SosiRead, HeightAndDepthUnits) {
    const struct {
        const char *what;
        // Lines added to the head or the group, and the coordinate keyword. The depth keyword is
        // written as two literals because D is a hex digit and would otherwise be taken into the
        // escape \xD8.
        std::string head, group, keyword;
        // The raw third number is 1000 in each case, so this shows the unit in force: 0.01 gives
        // 10, 0.001 gives 1, and 0.1 gives 100. A group ENHET of 1 does not displace the head's
        // ENHET-H of 0.001, and an ENHET-H of 0 falls back to 0.01.
        double z;
    } cases[] = {
        {"ENHET", "", "", "N\xD8H", 10},
        {"head ENHET-H", "...ENHET-H 0.001\n", "", "N\xD8H", 1},
        {"group ENHET-H", "", "..ENHET-H 0.1\n", "N\xD8H", 100},
        {"group ENHET over head ENHET-H", "...ENHET-H 0.001\n", "..ENHET 1\n", "N\xD8H", 1},
        {"ENHET-H leaves depths", "...ENHET-H 0.001\n", "", "N\xD8" "D", 10},
        {"head ENHET-D", "...ENHET-D 0.1\n", "", "N\xD8" "D", 100},
        {"unusable ENHET-H", "...ENHET-H 0\n", "", "N\xD8H", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        ASSERT_EQ(run.read(crlf(".HODE\n..SOSI-NIV\xC5 4\n...ORIGO-N\xD8 0 0\n...ENHET 0.01\n" + c.head + ".PUNKT 1:\n" +
                                c.group + ".." + c.keyword + "\n100 200 1000\n.SLUTT\n")),
                  1);
        ASSERT_EQ(iPoPointsGetCount(run->points), 1);
        EXPECT_DOUBLE_EQ(pPoPointGetP(PoPointsGetFirst(run->points))->z, c.z);
    }
}

// A curve that ends where it starts is a closed line without the closing vertex; one
// whose ends differ in height only stays open with both.
TEST(SosiRead, ClosedCurvesAreClosedLines) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".KURVE 1:\n..N\xD8\n0 0\n0 10\n10 10\n0 0\n"
                           ".KURVE 2:\n..N\xD8H\n0 0 1\n0 10 1\n10 10 1\n0 0 2\n")),
              1);
    EXPECT_TRUE(boLiLineIsPolygon(lineById(run, 1)));
    EXPECT_EQ(xy(lineById(run, 1)), (XY{{0, 0}, {10, 0}, {10, 10}}));
    // The last vertex equals the first in the plane, but the heights are 1 and 2. Closing the line
    // would lose one of them.
    EXPECT_FALSE(boLiLineIsPolygon(lineById(run, 2)));
    EXPECT_EQ(xy(lineById(run, 2)).size(), 4u);
}

// A coordinate line that holds no numbers, or numbers beyond 64 bits, is never read as
// another number: a curve or a swarm keeps its other vertices, an object whose vertices
// each mean something (an arc, a text, a symbol, a point) or that keeps too few is left
// out, and the read says so once. A height line without its height is a vertex without
// one.
TEST(SosiRead, CoordinatesThatAreNoNumbers) {
    // The count goes in front, so this serves for a single lost vertex; for more the message says
    // "vertices", and those cases spell it out.
    const std::string vertexLost = "vertex whose coordinates are no numbers or out of range, left out";
    const std::string objectLost = "1 object with coordinates that are no numbers or out of range, left out";
    // The cases differ in what a bad line costs. A curve or swarm loses one vertex, an arc or
    // symbol is lost as a whole, and a curve left with a single vertex goes too. A missing height
    // and a blank line cost nothing and are not reported.
    const struct {
        const char *what;
        std::string body;
        int lines;
        int points;
        XY kept;  // the vertices of the line, or the points
        std::string said;
    } cases[] = {
        {"nan", ".KURVE 1:\n..N\xD8\n0 0\nnan 5\n10 10\n", 1, 0, {{0, 0}, {10, 10}}, "1 " + vertexLost + " (first at line 9)"},
        {"26 digits", ".KURVE 1:\n..N\xD8\n0 0\n12345678901234567890123456 5\n10 10\n", 1, 0, {{0, 0}, {10, 10}},
         "1 " + vertexLost},
        {"a decimal, an exponent, a comma", ".KURVE 1:\n..N\xD8\n0 0\n5.5 6\n5e3 6\n5,5 6\n10 10\n", 1, 0,
         {{0, 0}, {10, 10}}, "3 vertices whose"},
        {"minus signs", ".KURVE 1:\n..N\xD8\n0 0\n12-34 5\n- 5\n10 10\n", 1, 0, {{0, 0}, {10, 10}}, "2 vertices whose"},
        {"one number", ".KURVE 1:\n..N\xD8\n0 0\n5\n10 10\n", 1, 0, {{0, 0}, {10, 10}}, "1 " + vertexLost},
        {"a height that is no number", ".KURVE 1:\n..N\xD8H\n0 0 1\n5 5 nan\n10 10 2\n", 1, 0, {{0, 0}, {10, 10}},
         "1 " + vertexLost},
        {"a height line without its height", ".KURVE 1:\n..N\xD8H\n0 0 1\n5 5\n10 10 2\n", 1, 0,
         {{0, 0}, {5, 5}, {10, 10}}, ""},
        {"a curve left with one vertex", ".KURVE 1:\n..N\xD8\n0 0\ninf 5\n", 0, 0, {}, objectLost},
        {"an arc", ".BUEP 1:\n..N\xD8\n0 0\nnan 5\n10 0\n", 0, 0, {}, objectLost},
        {"a point on its keyword line", ".PUNKT 1:\n..N\xD8 nan 5\n", 0, 0, {}, objectLost},
        {"a symbol's direction", ".SYMBOL 1:\n..N\xD8\n0 0\n0 0\n99999999999999999999 0\n", 0, 0, {}, objectLost},
        {"a swarm", ".SVERM 1:\n..N\xD8\n0 0\nx y\n2 2\n", 0, 2, {{0, 0}, {2, 2}}, "1 " + vertexLost},
        {"a blank line is no vertex", ".KURVE 1:\n..N\xD8\n0 0\n   \n10 10\n", 1, 0, {{0, 0}, {10, 10}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        ASSERT_EQ(run.read(sos(c.body)), 1);
        EXPECT_EQ(iLiLinesGetCount(run->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(run->points), c.points);
        EXPECT_EQ(iTeTextsGetCount(run->texts), 0);
        if (c.lines) {
            // Compares the vertices themselves and not just their number, so a bad line read as
            // some other number would be noticed.
            EXPECT_EQ(xy(LiLinesGetFirst(run->lines)), c.kept);
        }
        if (c.points) {
            XY got;
            for (PoPoint *p : all(run->points)) got.emplace_back(pPoPointGetP(p)->x, pPoPointGetP(p)->y);
            EXPECT_EQ(got, c.kept);
        }
        if (c.said.empty()) {
            EXPECT_EQ(run.said(), "");
        } else {
            EXPECT_NE(run.said().find(c.said), std::string::npos) << run.said();
        }
    }
    // A text needs its position and its direction.
    SosiRun text;
    // The second vertex, which places the text, is readable; it is the third, giving the
    // direction, that holds "nan". The text is still left out and not made with a made-up angle.
    ASSERT_EQ(text.read(sos(".TEKST 1:\n..STRENG \"a\"\n..N\xD8\n0 0\n0 0\nnan 1\n")), 1);
    EXPECT_EQ(iTeTextsGetCount(text->texts), 0);
    EXPECT_NE(text.said().find(objectLost), std::string::npos) << text.said();
}
