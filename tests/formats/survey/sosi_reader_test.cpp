// SOSI reading through the host's import road: groups, heads, character sets, surfaces,
// routes, the filter, the read extent, attribute modes, the scan and the extent entry.
#include "formats/survey/sosi/sosi.h"

#include <cmath>
#include <map>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/log.h"
#include "platform/hlvlib/hlvlib.h"
#include "sosi_test_util.h"

using namespace survey_test;
using namespace sosi_test;

namespace {

const char *kHeadMissing[] = {"SOSI: Filen mangler HODE", "SOSI: Filen mangler SLUTT", "SOSI: Filen mangler ENHET",
                              "SOSI: Filen mangler ORIGO", "SOSI: Filen mangler NIVAA"};

}  // namespace

TEST(SosiRead, ModernFileGivesEveryKind) {
    SosiRun run;
    ASSERT_EQ(run.read(fixture("modern_45.sos")), 1);
    for (const char *m : kHeadMissing) EXPECT_FALSE(run.logged(m)) << m;

    // Curves: ENHET 0.01 and the origin.
    ASSERT_EQ(iLiLinesGetCount(run->lines), 3);
    EXPECT_EQ(xy(lineById(run, 1)), (XY{{500000, 6600000}, {501000, 6600000}, {501000, 6601000}}));
    EXPECT_EQ(lineField(run, lineById(run, 1), "OBJTYPE"), "Bygningsavgrensning");
    EXPECT_EQ(lineField(run, lineById(run, 1), "KVALITET"), "82 200");

    // The surface precedes its curves; its island follows a type-97 end.
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
    YgPolygon *y = YgPolygonsGetFirst(run->polygons);
    EXPECT_EQ(lYgPolygonGetID(y), 10);
    EXPECT_EQ(polygonField(run, y, "NAVN"), "R\xE5" "dhuset \xD8st");
    EXPECT_EQ(xy(y), (XY{{500000, 6600000}, {501000, 6600000}, {501000, 6601000}, {501000, 6601000},
                         {500000, 6601000}, {500200, 6600200}, {500400, 6600200}, {500400, 6600400},
                         {500200, 6600400}}));
    EXPECT_EQ(types(y)[4], kLiElmPartEnd);

    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    expectPoint(*pPoPointGetP(points[0]), 500678.9, 6600123.45, 10.5);
    EXPECT_EQ(pointField(run, points[0], "NAVN"), "Kum 7");

    const auto texts = all(run->texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Storgata\nnord");
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[0]), 500004);
    EXPECT_DOUBLE_EQ(dTeTextGetY(texts[0]), 6600003);

    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.COSYS"), "22");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.COSYSVER"), "NN2000");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.PRODUCER"), "Kartkontoret \xD8st");
    EXPECT_STREQ(sCnvGetEnv(run, "SOSI.QUALITY"), "82 200");
}

TEST(SosiRead, OldFileGivesArcsCirclesClothoidsSymbolsAndRoutes) {
    SosiRun run;
    ASSERT_EQ(run.read(fixture("old_3x.sos")), 1);
    EXPECT_FALSE(run.logged("Filen mangler"));

    LiLine *bue = lineById(run, 3);
    EXPECT_EQ(types(bue), (std::vector<int>{kLiElmArc2p, kLiElmStraight}));
    double r = 0;
    int large = 0;
    ASSERT_EQ(boLiElmGet2pArc(bue, LiElmGetFirst(bue), &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 5);
    EXPECT_EQ(large, 1);

    // BUEP: an arc by radius through the middle point (5, 5) from (0, 0) to (10, 0).
    LiLine *buep = lineById(run, 4);
    EXPECT_EQ(xy(buep), (XY{{0, 0}, {10, 0}}));
    ASSERT_EQ(boLiElmGet2pArc(buep, LiElmGetFirst(buep), &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 5);
    Point3d mid{};
    ASSERT_EQ(boLiElmGetOffsetPoint(buep, LiElmGetFirst(buep), 0.5, &mid), 1);
    EXPECT_NEAR(mid.x, 5, 1e-9);
    EXPECT_NEAR(mid.y, 5, 1e-9);

    // SIRKEL: centre (100, 200), radius 5, the centre's height.
    LiLine *circle = lineById(run, 5);
    EXPECT_EQ(xy(circle), (XY{{95, 200}, {105, 200}, {95, 200}}));
    EXPECT_EQ(types(circle), (std::vector<int>{kLiElmArc2p, kLiElmArc2p, kLiElmStraight}));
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
    EXPECT_NEAR(dPoPointGetRotation(points[0]), kGeoPi / 2, 1e-12);
    EXPECT_EQ(pointField(run, points[0], "S_FCODE"), "4301");

    // TRASE :1 :-2: line 1, then line 2 backwards, joined at their common point.
    LiLine *route = lineById(run, 9);
    EXPECT_EQ(xy(route), (XY{{0, 0}, {10, 0}, {10, 20}}));
    EXPECT_EQ(lineField(run, route, "S_FCODE"), "3010");
    EXPECT_EQ(xy(lineById(run, 2)), (XY{{10, 20}, {10, 0}}));  // used backwards, kept as it is
    EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
}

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
    EXPECT_EQ(pointField(run, points[0], "S_FCODE"), "4301");
    EXPECT_EQ(pointField(run, points[0], "NAVN"), " ");
    EXPECT_EQ(pointField(run, points[0], ".DYP"), "3");
    expectPoint(*pPoPointGetP(points[0]), 2, 1, kHv2grNoHeight);  // -999: no height

    LiLine *curve = lineById(run, 2);
    EXPECT_TRUE(boLiLineIs3d(curve));
    EXPECT_EQ(vertices(curve)[1].z, kHv2grNoHeight);

    const auto texts = all(run->texts);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(sTeTextGetLabel(texts[0]), "Elva");
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[0]), 1);
    EXPECT_NEAR(dTeTextGetRotation(texts[0]), kGeoPi / 2, 1e-12);  // towards the third
    EXPECT_DOUBLE_EQ(dTeTextGetX(texts[1]), 1);  // two vertices: the second

    // RADIUS starts at 0 in every group: BUE 6 stays straight.
    EXPECT_EQ(types(lineById(run, 5))[0], kLiElmArc2p);
    EXPECT_EQ(types(lineById(run, 6))[0], kLiElmStraight);
}

TEST(SosiRead, BrokenFilesGiveWhatWasReadAndTheirLogLines) {
    const struct {
        const char *what;
        std::string text;
        int result;
        int lines;
        std::vector<const char *> logged;
    } cases[] = {
        {"no SLUTT: the last group is not finished", crlf(".HODE\n..SOSI-NIV\xC5 4\n...ENHET 1\n...ORIGO-N\xD8 0 0\n"
                                                          ".KURVE 1:\n..N\xD8\n0 0\n1 1\n.KURVE 2:\n..N\xD8\n0 0\n1 1\n"),
         1, 1, {"SOSI: Filen mangler SLUTT"}},
        {"head only", crlf(".HODE\n...ENHET 1\n.SLUTT\n"), 1, 0, {"SOSI: Filen mangler ORIGO", "SOSI: Filen mangler NIVAA"}},
        {"no group after the head", crlf(".HODE\n...ENHET 1\n"), 0, 0, {}},
        {"empty file", "", 0, 0, {}},
        {"no HODE", crlf("..SOSI-NIV\xC5 4\n...ENHET 1\n...ORIGO-N\xD8 0 0\n.KURVE 1:\n..N\xD8\n0 0\n1 1\n.SLUTT\n"), 1, 1,
         {"SOSI: Filen mangler HODE"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        EXPECT_EQ(run.read(c.text), c.result);
        EXPECT_EQ(iLiLinesGetCount(run->lines), c.lines);
        for (const char *m : c.logged) EXPECT_TRUE(run.logged(m)) << m << "\n" << run.log();
    }
}

// A missing or unusable unit is 1 with the log line, never 0; a bad group unit keeps
// the head's; an origin with decimals keeps them; long digit runs saturate.
TEST(SosiRead, UnitsAndOriginsThatDoNotCollapseCoordinates) {
    const struct {
        const char *what;
        std::string head;
        std::string group;
        double x, y;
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
        ASSERT_EQ(run.read(crlf(".HODE\n..SOSI-NIV\xC5 4\n" + c.head + ".PUNKT 1:\n" + c.group + "..N\xD8\n20 10\n.SLUTT\n")), 1);
        const auto points = survey_test::all(run->points);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_NEAR(dPoPointGetX(points[0]), c.x, 1e-6);
        EXPECT_NEAR(dPoPointGetY(points[0]), c.y, 1e-6);
        EXPECT_EQ(run.logged("SOSI: Filen mangler ENHET"), c.unitLogged);
    }
    SosiRun run;
    ASSERT_EQ(run.read(sos(".PUNKT 99999999999999:\n..N\xD8\n99999999999999999999999 -5\n")), 1);
    const auto points = survey_test::all(run->points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(lPoPointGetID(points[0]), INT32_MAX);
    EXPECT_DOUBLE_EQ(dPoPointGetY(points[0]), static_cast<double>(INT64_MAX));
}

TEST(SosiRead, CharacterSets) {
    // oe: the letter \xD8 as the file's character set writes it, in a value and in the
    // keyword "..N\xD8".
    const auto file = [](const std::string &head, const std::string &oe) {
        return crlf(head + "...ENHET 1\n.PUNKT 1:\n..NAVN " + oe + "st\n..N" + oe + "\n0 0\n.SLUTT\n");
    };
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SosiRun run;
        ASSERT_EQ(run.read(c.text), 1);
        const auto points = survey_test::all(run->points);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(pointField(run, points[0], "NAVN"), "\xD8st");
        EXPECT_FALSE(run.logged("Filen mangler HODE"));
        if (c.guess) {
            EXPECT_TRUE(run.logged(std::string("Hlv2conv/SOSI: Could not find TEGNSETT, ") + c.guess)) << run.log();
        } else {
            EXPECT_FALSE(run.logged("guessing"));
        }
    }
    // Only the first guess is logged; the last guessing byte decides.
    SosiRun run;
    ASSERT_EQ(run.read(file(".HODE\n..A [\n..B \x9D\n", "\x9D")), 1);
    EXPECT_TRUE(run.logged("guessing DECN7"));
    EXPECT_FALSE(run.logged("guessing DOSN8"));
    EXPECT_EQ(pointField(run, survey_test::all(run->points)[0], "NAVN"), "\xD8st");
}

// Surfaces and routes keep their curves whatever rejects the curves themselves.
TEST(SosiRead, SurfaceCurvesAreReadWhenLinesAreOffOrFiltered) {
    const std::string text = sos(".FLATE 1:\n..FTEMA 2000\n..REF :7 :8\n..N\xD8\n1 1\n"
                                 ".TRASE 2:\n..LTEMA 3000\n..REF :7\n"
                                 ".KURVE 7:\n..LTEMA 100\n..N\xD8\n0 0\n0 10\n10 10\n"
                                 ".KURVE 8:\n..LTEMA 100\n..N\xD8\n10 10\n0 0\n");
    const XY ring{{0, 0}, {10, 0}, {10, 10}, {10, 10}};
    // The pre-scan reads with the head's character set: a UTF-8 file marked only by its
    // byte-order mark keeps its surface too (its curves' "..N\xD8" lines place them in
    // the read extent).
    std::string utf8 = "\xEF\xBB\xBF" + strCpToUtf8(CodePage::Ansi, text);
    utf8.erase(utf8.find("..TEGNSETT ISO8859-1\r\n"), 22);
    for (const std::string &file : {text, utf8}) {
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
        dropCode(run, kKindLine, "100");
        ASSERT_EQ(run.read(text), 1);
        ASSERT_EQ(iLiLinesGetCount(run->lines), 1);  // the route only
        EXPECT_EQ(xy(lineById(run, 2)), (XY{{0, 0}, {10, 0}, {10, 10}}));
        ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 1);
        EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    }
    {
        // SOSI-NIVÅ 2: no surfaces.
        SosiRun run;
        std::string low = text;
        low.replace(low.find("NIV\xC5 4"), 6, "NIV\xC5 2");
        ASSERT_EQ(run.read(low), 1);
        EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
    }
}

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
    const XY ring{{0, 0}, {10, 0}, {10, 10}, {10, 10}};
    EXPECT_EQ(xy(YgPolygonsGetFirst(run->polygons)), ring);
    EXPECT_EQ(xy(lineById(run, 8)), (XY{{0, 0}, {10, 10}}));
    // A missing serial is logged and the ring built from the rest; a surface of only
    // missing curves is deleted.
    EXPECT_TRUE(run.logged("SOSI read (polygons): ERROR: Could not find ref'ed line (ID 55)"));
    EXPECT_TRUE(run.logged("SOSI read (polygons): ERROR: Could not find ref'ed line (ID 56)"));
    ASSERT_EQ(iYgPolygonsGetCount(run->polygons), 3);
    YgPolygon *second = YgPolygonsGetNext(run->polygons, YgPolygonsGetFirst(run->polygons));
    EXPECT_EQ(xy(second), ring);
    // Islands: each ring's closing double point goes, a type 97 ends each ring.
    YgPolygon *islands = YgPolygonsGetNext(run->polygons, second);
    EXPECT_EQ(lYgPolygonGetID(islands), 4);
    EXPECT_EQ(xy(islands), (XY{{0, 0}, {10, 0}, {10, 10}, {10, 10}, {2, 2}, {4, 2}, {4, 4}, {4, 4}, {6, 6}, {7, 6}, {7, 7}}));
    EXPECT_EQ(types(islands), (std::vector<int>{0, 0, 0, 97, 0, 0, 0, 97, 0, 0, 0}));
}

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
    boCnvSetReadExtent(run, extent);
    ASSERT_EQ(run.read(sos(".FLATE 1:\n..REF :7\n..N\xD8\n1 1\n.KURVE 8:\n..N\xD8\n0 0\n1 1\n"), "b.sos"), 1);
    EXPECT_EQ(iYgPolygonsGetCount(run->polygons), 0);
    EXPECT_TRUE(run.logged("Could not find ref'ed line (ID 7)"));
    EXPECT_EQ(iLiLinesGetCount(run->lines), 2);
}

// A route with no curve left is deleted with its missing-reference lines.
TEST(SosiRead, RouteWithoutCurvesIsDeleted) {
    SosiRun run;
    ASSERT_EQ(run.read(sos(".TRASE 3:\n..REF :70\n.TRASE 4:\n.KURVE 7:\n..N\xD8\n0 0\n1 1\n")), 1);
    EXPECT_EQ(iLiLinesGetCount(run->lines), 1);
    EXPECT_TRUE(run.logged("Could not find ref'ed line (ID 70)"));
}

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
    LiLine *four = lineById(run, 4);
    ASSERT_EQ(boLiElmGetStartDelta(four, LiElmGetFirst(four), &start, &radius, &centre, &sweep), 1);
    EXPECT_NEAR(dLiLineLength(four), 2 * kGeoPi * radius, 1e-6);
}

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
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_X"), "1.41421");
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_Y"), "1.41421");
    EXPECT_EQ(pointField(run, points[0], "S_STD_DEV_Z"), "3.00000");
    EXPECT_EQ(pointField(run, points[0], "KVALITET"), "");
    EXPECT_EQ(pointField(run, points[1], "S_STD_DEV_X"), "");
    EXPECT_EQ(pointField(run, points[1], "S_STD_DEV_Z"), "");
    EXPECT_EQ(lineField(run, lineById(run, 3), "S_MEASURINGMETHOD"), "82");
    EXPECT_EQ(lineField(run, lineById(run, 3), "S_STD_DEV_X"), "");
}

TEST(SosiRead, AttributeModes) {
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
    EXPECT_EQ(iViFieldsGetCount(fields) - iViFieldsFixedCount(fields), 1);
    EXPECT_EQ(pointField(run, survey_test::all(run->points)[0], "NAVN"), "x");
}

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
        EXPECT_EQ(pointField(run, points[1], "S_FCODE"), "999");
        expectPoint(*pPoPointGetP(points[1]), 10, 10, kHv2grNoHeight);
        EXPECT_EQ(xy(lineById(run, 1)).size(), 4u);
        expectPoint(*pPoPointGetP(points[4]), 5, 4, 6);
    }
    {
        SosiRun run(SosiRun::Env{{"IMPORT_POINTCLOUD_AS_TRIANGLENET", "1"}, {"USE_TRIANGLENETS", "1"}});
        ASSERT_EQ(run.read(text), 1);
        EXPECT_EQ(iPoPointsGetCount(run->points), 1);
        ASSERT_EQ(iTrNetsGetCount(run->trNets), 1);
        EXPECT_EQ(iTrNetGetPointCount(TrNetsGetFirst(run->trNets)), 2);
    }
}

TEST(SosiRead, HeightFilterFallback) {
    SosiRun run;
    dropCode(run, kKindLine, "100");
    GrFilterPart *part = pGrFilterPart(run->currentProfile->filter, kKindLine);
    vGr_FilterSetFieldName(part, "H\xD8YDE");
    boGr_FilterSetExclude(part, 0);
    boGr_FilterAddToList(part, "25", "");
    ASSERT_EQ(run.read(sos(".KURVE 1:\n..H\xD8YDE 25\n..N\xD8\n0 0\n1 1\n.KURVE 2:\n..H\xD8YDE 30\n..N\xD8\n0 0\n1 1\n")), 1);
    ASSERT_EQ(iLiLinesGetCount(run->lines), 1);
    double h = 0;
    ASSERT_EQ(boLiLineGetHeight(lineById(run, 1), &h), 1);
    EXPECT_DOUBLE_EQ(h, 25);
}

TEST(SosiRead, ScanAndExtent) {
    SosiRun run;
    run->valueCatalogue = pValCatNew();
    const std::string path = run.path("scan.sos");
    writeFile(path, fixture("modern_45.sos"));
    ASSERT_EQ(boSosiScanAttributes(run, path.c_str(), 0, nullptr), 1);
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
