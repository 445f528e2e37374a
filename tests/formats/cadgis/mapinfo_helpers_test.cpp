// The helpers the MapInfo and DGN readers share.
#include "formats/cadgis/common/mapinfo_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The point lies on the ray at the polar angle (not the parametric one), on the ellipse,
// turned by the rotation; flat ellipses give finite points.
TEST(MapInfoEllipsePoint, PointsLieOnTheRayOfThePolarAngle) {
    const double r45 = 2 / std::sqrt(2.5);  // a = 2, b = 1 at 45 degrees: ab / sqrt(a^2/2 + b^2/2)
    const struct {
        const char *what;
        double a, b, rotation, angle;
        double x, y;
    } cases[] = {
        {"circle", 3, 3, 0, kPi / 3, 1.5, 3 * std::sqrt(3.0) / 2},
        {"on the primary axis", 2, 1, 0, 0, 2, 0},
        {"on the secondary axis", 2, 1, 0, kPi / 2, 0, 1},
        {"polar, not parametric", 2, 1, 0, kPi / 4, r45 / std::sqrt(2.0), r45 / std::sqrt(2.0)},
        {"turned by 90 degrees", 2, 1, kPi / 2, 0, 0, 2},
        {"semi-axes count by their size", -2, -1, 0, kPi / 4, r45 / std::sqrt(2.0), r45 / std::sqrt(2.0)},
        {"flat: the ray along its axis meets the end", 10, 0, 0, 0, 10, 0},
        {"flat: another ray meets the centre", 10, 0, 0, 1, 0, 0},
        {"flat along y", 0, 5, 0, 0, 0, 0},
        {"no size at all", 0, 0, 0.3, 0, 0, 0},
        {"large semi-axes do not overflow", 1e300, 5e299, 0, kPi / 2, 0, 5e299},
    };
    for (const auto &c : cases) {
        double x = std::numeric_limits<double>::quiet_NaN();
        double y = x;
        vMapInfoTabEllipsePoint(c.a, c.b, c.rotation, c.angle, &x, &y);
        const double scale = std::fmax(1, std::fmax(std::fabs(c.a), std::fabs(c.b)));
        EXPECT_NEAR(x, c.x, 1e-12 * scale) << c.what;
        EXPECT_NEAR(y, c.y, 1e-12 * scale) << c.what;
    }
}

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
