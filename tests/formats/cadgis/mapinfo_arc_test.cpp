// The word splitter and the arc sampling the MapInfo readers share.
#include "formats/cadgis/common/mapinfo_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Words end at blanks and tabs; the end of the text gives empty words from then on.
TEST(MapInfoNextToken, SplitsAtBlanksAndTabsInPlace) {
    char line[] = "  Pline\tMULTIPLE  2 ";
    char *cursor = line;
    std::vector<std::string> words;
    for (int i = 0; i < 5; ++i) words.emplace_back(sMapInfoNextToken(&cursor));
    EXPECT_EQ(words, (std::vector<std::string>{"Pline", "MULTIPLE", "2", "", ""}));
    EXPECT_EQ(*cursor, '\0');
    char empty[] = "";
    cursor = empty;
    EXPECT_STREQ(sMapInfoNextToken(&cursor), "");
    EXPECT_EQ(cursor, empty);
}

// The first and last points lie on the start and end angles; a sweep of (nearly) 0 is a
// full turn; fewer than two points write nothing.
TEST(MapInfoArcPoints, EndsOnTheAnglesAndFullTurns) {
    Point2d pts[8];
    const ArcParams quarter{0, 90, 10, 5, 0, 100, 200};
    ASSERT_EQ(boMapInfoArcPoints(&quarter, 3, pts), 1);
    EXPECT_NEAR(pts[0].x, 110, 1e-12);
    EXPECT_NEAR(pts[0].y, 200, 1e-12);
    EXPECT_NEAR(pts[2].x, 100, 1e-12);
    EXPECT_NEAR(pts[2].y, 205, 1e-12);
    // The middle point lies on the ray at 45 degrees (polar, not parametric).
    EXPECT_NEAR(pts[1].x - 100, pts[1].y - 200, 1e-12);

    const ArcParams none{30, 0.00001, 10, 10, 0, 0, 0};
    ASSERT_EQ(boMapInfoArcPoints(&none, 5, pts), 1);
    EXPECT_NEAR(pts[0].x, pts[4].x, 1e-9);
    EXPECT_NEAR(pts[0].y, pts[4].y, 1e-9);
    EXPECT_NEAR(pts[2].x, -pts[0].x, 1e-9);  // half way round

    const ArcParams turned{0, 90, 10, 5, 90, 0, 0};
    ASSERT_EQ(boMapInfoArcPoints(&turned, 2, pts), 1);
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_NEAR(pts[0].y, 10, 1e-12);

    Point2d untouched[2] = {{7, 7}, {7, 7}};
    EXPECT_EQ(boMapInfoArcPoints(&quarter, 1, untouched), 0);
    EXPECT_EQ(untouched[0].x, 7);
}

// The arc in a rectangle: centre and semi-axes whatever corner comes first, and a
// counter-clockwise sweep also where the end angle is below the start one.
TEST(MapInfoBoxArc, CentreAxesAndSweep) {
    const struct {
        double x1, y1, x2, y2, a, b;
        double cx, cy, sa, sb, sweep;
    } cases[] = {
        {0, 0, 20, 10, 0, 90, 10, 5, 10, 5, 90},
        {20, 10, 0, 0, 0, 90, 10, 5, 10, 5, 90},
        {0, 0, 20, 10, 270, 90, 10, 5, 10, 5, 180},
        {0, 0, 20, 10, 90, -990, 10, 5, 10, 5, 360},
        {0, 0, 20, 10, 0, 360, 10, 5, 10, 5, 360},
        {-1e308, -1e308, 1e308, 1e308, 10, 20, 0, 0, 1e308, 1e308, 10},
    };
    for (const auto &c : cases) {
        ArcParams p{};
        vMapInfoBoxArc(c.x1, c.y1, c.x2, c.y2, c.a, c.b, &p);
        EXPECT_EQ(p.centreX, c.cx);
        EXPECT_EQ(p.centreY, c.cy);
        EXPECT_EQ(p.semiAxisX, c.sa);
        EXPECT_EQ(p.semiAxisY, c.sb);
        EXPECT_NEAR(p.sweep, c.sweep, 1e-9) << c.a << " to " << c.b;
        EXPECT_EQ(p.startAngle, c.a);
        EXPECT_GE(iMapInfoArcPointCount(&p), 1);
        EXPECT_LE(iMapInfoArcPointCount(&p), kMapInfoMaxArcPoints);
    }
}
