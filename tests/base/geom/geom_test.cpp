/*
 * Exercises plane and space geometry: angles, moves, arcs, line crossings, 4x4 matrices,
 * rectangles and boxes. Arcs appear in three forms, by centre with start and signed sweep, by two
 * ends with signed radius and large flag, and by three points, and the tests carry the same arc
 * from one form to another. A positive sweep runs counter-clockwise, and the chord form marks that
 * direction with a negative radius. Many functions write through pointers, so outputs are often
 * preset to values that reveal whether a refused call touched them.
 */
#include "base/geom/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = kGeoPi;
constexpr double kTol = 1e-9;

// The difference of two angles brought into (-pi, pi].
double angleGap(double a, double b) { return dGeoAngleNormalize(a - b); }

void expectPoint(const Point2d& p, double x, double y, double tol = kTol) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// A tolerance of 0 demands exact equality, used where the expected edges are numbers that a double
// holds exactly.
void expectRect(const Rect2d& r, double xmin, double ymin, double xmax, double ymax,
                double tol = kTol) {
    EXPECT_NEAR(r.xmin, xmin, tol);
    EXPECT_NEAR(r.ymin, ymin, tol);
    EXPECT_NEAR(r.xmax, xmax, tol);
    EXPECT_NEAR(r.ymax, ymax, tol);
}

// ---- Angles and directions ----------------------------------------------------------

TEST(GeoAngles, DirectionIgnoresPointsCloserThanTheTolerance) {
    // An offset of 0.00005 on both axes counts as the same point and gives direction 0, while
    // 0.0002 on both axes gives the true 45 degrees.
    EXPECT_EQ(dGeoDirection(10.0, 20.0, 10.00005, 20.00005), 0.0);
    EXPECT_NEAR(dGeoDirection(10.0, 20.0, 10.0002, 20.0002), kPi / 4, 1e-9);
    EXPECT_NEAR(dGeoDirection2p(Point2d{0, 0}, Point2d{-1, 0}), kPi, kTol);
    EXPECT_NEAR(dGeoDirection2p(Point2d{0, 0}, Point2d{0, -2}), -kPi / 2, kTol);
}

TEST(GeoAngles, SweepCcwIsTheCounterClockwiseTurn) {
    // When the target lies below the start, whole turns are added until the difference is no
    // longer negative: 0.5 to 0.2 is -0.3, which becomes 2 pi - 0.3, about 5.98.
    struct Case {
        double from, to, want;
    } cases[] = {
        {0.5, 0.2, 2 * kPi - 0.3},
        {0.2, 0.5, 0.3},
        {1.0, 1.0, 0.0},
        {3.0, -3.0, 2 * kPi - 6.0},
        {0.0, 10.0, 10.0},                  // a target above is not reduced
        {0.0, -20 * kPi - 0.25, 2 * kPi - 0.25},  // many turns away
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(dGeoAngleSweepCCW(c.from, c.to), c.want, 1e-9) << c.from << " " << c.to;
    }
}

TEST(GeoAngles, NonFiniteAndHugeAnglesGiveDefinedResults) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(dGeoAngleSweepCCW(nan, 1.0), 0.0);
    EXPECT_EQ(dGeoAngleSweepCCW(0.0, -inf), 0.0);
    EXPECT_EQ(dGeoAngleNormalize(nan), 0.0);
    EXPECT_EQ(dGeoAngleNormalize(inf), 0.0);
    EXPECT_EQ(dGeoAngleDiff(nan, 0.0), 0.0);
    // At 1e17 neighbouring doubles are 16 apart, more than a full turn, so no particular angle can
    // be expected and only the range is checked. Adding one turn at a time to -1e300 would not
    // even change the value, so a loop doing that would not end.
    for (double a : {1e300, -1e300, 1e17, -4e9}) {
        const double s = dGeoAngleSweepCCW(0.0, a);
        EXPECT_TRUE(s >= 0.0 && std::isfinite(s)) << a;
        const double n = dGeoAngleNormalize(a);
        EXPECT_TRUE(n > -kPi && n <= kPi) << a;
    }
    EXPECT_GE(dGeoAngleSweepCCW(0.0, -1e300), 0.0);
    // The upper bound is asked of a negative target only, because a target above the start keeps
    // its extra turns.
    EXPECT_LT(dGeoAngleSweepCCW(0.0, -1e300), 2 * kPi);
}

TEST(GeoAngles, NormalizeAndDifference) {
    struct Case {
        double in, want;
    } norm[] = {
        {kPi, kPi}, {-kPi, kPi}, {1.5 * kPi, -0.5 * kPi}, {-1.5 * kPi, 0.5 * kPi},
        {0.25, 0.25}, {2000 * kPi + 0.5, 0.5}, {-11 * kPi + 0.5, -kPi + 0.5},
    };
    // The range is open at -pi and closed at pi, so -pi comes out as pi. Whole turns are taken off
    // in one go: -11 pi + 0.5 plus five turns is -pi + 0.5.
    for (const Case& c : norm) {
        EXPECT_NEAR(dGeoAngleNormalize(c.in), c.want, 1e-9) << c.in;
    }
    struct Diff {
        double a, b, want;
    } diffs[] = {
        {0.1, -0.1, 0.2},     // across the cut at 0
        {-0.1, 0.1, -0.2},
        {3.0, -3.0, 6.0 - 2 * kPi},
        {1.0, 0.5, 0.5},
    };
    for (const Diff& d : diffs) {
        // The result is a - b by the short way round: 3.0 - (-3.0) = 6.0 is more than half a turn,
        // so it becomes 6 - 2 pi, about -0.28.
        EXPECT_NEAR(dGeoAngleDiff(d.a, d.b), d.want, 1e-12) << d.a << " " << d.b;
    }
}

TEST(GeoAngles, Distances) {
    EXPECT_DOUBLE_EQ(dGeoDistXY(1, 1, 4, 5), 5.0);
    EXPECT_DOUBLE_EQ(dGeoDist2d(Point2d{1, 1}, Point2d{4, 5}), 5.0);
    EXPECT_DOUBLE_EQ(dGeoDist3d(Point3d{0, 0, 0}, Point3d{2, 3, 6}), 7.0);
}

// ---- Moves and rotations ------------------------------------------------------------

TEST(GeoMoves, PolarMovesRotationAndScale) {
    double x = 1.0, y = 2.0;
    // The distance comes before the angle: two units in direction pi / 2 take (1, 2) to (1, 4).
    vGeoPolarMove(&x, &y, 2.0, kPi / 2);
    EXPECT_NEAR(x, 1.0, kTol);
    EXPECT_NEAR(y, 4.0, kTol);

    Point3d p3{1.0, 1.0, 7.5};
    vGeoPointPolarMove(&p3, 3.0, kPi);
    EXPECT_NEAR(p3.x, -2.0, kTol);
    EXPECT_NEAR(p3.y, 1.0, kTol);
    EXPECT_EQ(p3.z, 7.5);

    Point2d p{2.0, 1.0};
    vGeoRotate(&p, Point2d{1.0, 1.0}, kPi / 2);
    expectPoint(p, 1.0, 2.0);

    Point2d q{3.0, 5.0};
    // The factor works on the offset from the centre: (3, 5) lies (2, 4) from (1, 1), half of that
    // is (1, 2), and the point lands on (2, 3).
    vGeoPointScale(&q, Point2d{1.0, 1.0}, 0.5);
    expectPoint(q, 2.0, 3.0);
}

TEST(GeoPoints, ConstructorsReturnTheirFirstArgument) {
    Point2d p{};
    EXPECT_EQ(vGeoPoint2dInit(&p, 1, 2), &p);
    // Both values are exact as float, so widening them to double loses nothing.
    EXPECT_EQ(vGeoPoint2dInitF(&p, 1.5f, -2.25f), &p);
    expectPoint(p, 1.5, -2.25);
    Point3d q{};
    EXPECT_EQ(vGeoPoint3dFrom2d(&q, p), &q);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(vGeoPoint3dInit(&q, 1, 2, 3)->z, 3.0);
    EXPECT_EQ(vGeoPoint3dInitZero(&q)->x, 0.0);
}

// ---- Circles and arcs ---------------------------------------------------------------

// Three points on the circle centre (3, -2), radius 5.
Point2d onCircle(double angle) {
    return Point2d{3.0 + 5.0 * std::cos(angle), -2.0 + 5.0 * std::sin(angle)};
}

TEST(GeoArcs, ThreePointsOnAKnownCircleInBothOrders) {
    struct Case {
        double a, b, c;      // angles of start, middle and end
        // The middle point decides the direction. From 0.0 by 4.0 to 2.0, a counter-clockwise turn
        // would reach 2.0 before 4.0, so the arc must run clockwise, with sweep -(2 pi - 2), about
        // -4.28.
        double sweep;        // expected centre-form sweep
        double signedRadius;
        // Set when the arc is longer than half a circle: a sweep of 2.2 gives 0 and one of 4.0
        // gives 1, whatever the direction.
        int largeArc;
    } cases[] = {
        {0.3, 1.2, 2.5, 2.2, -5.0, 0},              // counter-clockwise, small
        {2.5, 1.2, 0.3, -2.2, 5.0, 0},              // the same arc backwards
        {0.0, 2.0, 4.0, 4.0, -5.0, 1},              // counter-clockwise, large
        {4.0, 2.0, 0.0, -4.0, 5.0, 1},
        {0.0, 4.0, 2.0, -(2 * kPi - 2.0), 5.0, 1},  // clockwise the long way
        {2.0, 4.0, 0.0, 2 * kPi - 2.0, -5.0, 1},
        {-3.0, 3.0, 2.0, -(2 * kPi - 5.0), 5.0, 0}, // crosses the cut at pi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        const Point2d p1 = onCircle(c.a), p2 = onCircle(c.b), p3 = onCircle(c.c);
        Point2d centre{};
        ASSERT_TRUE(boGeoCircleCentre3p(p1, p2, p3, &centre));
        expectPoint(centre, 3.0, -2.0, 1e-9);

        double radius = 0, start = 0, sweep = 0;
        ASSERT_TRUE(boGeoArcFrom3Points(p1, p2, p3, &centre, &radius, &start, &sweep));
        EXPECT_NEAR(radius, 5.0, 1e-9);
        // Compared as a gap because a start of 4.0 and one of 4.0 - 2 pi are the same point on the
        // circle.
        EXPECT_NEAR(angleGap(start, c.a), 0.0, 1e-9);
        EXPECT_NEAR(sweep, c.sweep, 1e-9);

        double r = 0;
        // Neither 0 nor 1, so a flag that was not written cannot match an expected value.
        int large = -1;
        ASSERT_TRUE(boGeoCircleFrom3Points(p1, p2, p3, &r, &large, &centre));
        expectPoint(centre, 3.0, -2.0, 1e-9);
        EXPECT_NEAR(r, c.signedRadius, 1e-9);
        EXPECT_EQ(large, c.largeArc);
    }
}

TEST(GeoArcs, CollinearPointsGiveTheDocumentedFallbacks) {
    // Each function has its own answer for points on one line. The plain centre becomes (0, 0);
    // the centre form zeroes start and sweep but leaves the radius at 42; the chord form takes the
    // circle with a and b as a diameter, centre (1, 1) and radius sqrt(8) / 2 = 1.414, and ignores
    // c.
    const Point2d a{0, 0}, b{2, 2}, c{5, 5};
    Point2d centre{9, 9};
    EXPECT_FALSE(boGeoCircleCentre3p(a, b, c, &centre));
    expectPoint(centre, 0.0, 0.0);

    double radius = 42, start = 1, sweep = 1;
    EXPECT_FALSE(boGeoArcFrom3Points(a, b, c, &centre, &radius, &start, &sweep));
    EXPECT_EQ(radius, 42.0);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(sweep, 0.0);

    double r = 0;
    int large = 1;
    EXPECT_FALSE(boGeoCircleFrom3Points(a, b, c, &r, &large, &centre));
    expectPoint(centre, 1.0, 1.0);
    EXPECT_NEAR(r, std::sqrt(2.0), kTol);
    EXPECT_EQ(large, 0);
}

TEST(GeoArcs, ChordFormTable) {
    // Distance from the centre to the chord when the chord is 2 long and the radius 2: sqrt(2 * 2
    // - 1 * 1). The half angle is asin(1 / 2) = pi / 6, hence a small sweep of pi / 3 and a large
    // one of 5 pi / 3. With radius 1 the distance is 0, the centre sits on the chord's midpoint
    // and both values of the flag give the same arc.
    const double h = std::sqrt(3.0);
    struct Case {
        double r;
        int large;
        double cx, cy, sweep;
    } cases[] = {
        {2.0, 0, 1.0, -h, -kPi / 3},         // clockwise small: centre right of chord
        {2.0, 1, 1.0, h, -5 * kPi / 3},      // clockwise large
        {-2.0, 0, 1.0, h, kPi / 3},          // counter-clockwise small
        {-2.0, 1, 1.0, -h, 5 * kPi / 3},     // counter-clockwise large
        {1.0, 0, 1.0, 0.0, -kPi},            // half circles: the sign alone decides
        {-1.0, 0, 1.0, 0.0, kPi},
        {1.0, 1, 1.0, 0.0, -kPi},
        {-1.0, 1, 1.0, 0.0, kPi},
    };
    const Point2d p1{0, 0}, p2{2, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.large);
        Point2d centre{};
        ASSERT_TRUE(boGeoCircleCentre2p(p1, p2, c.r, c.large, &centre));
        expectPoint(centre, c.cx, c.cy);
        double radius = 0, start = 0, sweep = 0;
        ASSERT_TRUE(boGeoArcFromChord(p1, p2, c.r, c.large, &centre, &radius, &start, &sweep));
        expectPoint(centre, c.cx, c.cy);
        // The sign of the chord form's radius moves into the sweep, and the radius handed back is
        // positive.
        EXPECT_NEAR(radius, std::fabs(c.r), kTol);
        EXPECT_NEAR(sweep, c.sweep, 1e-9);
        EXPECT_NEAR(angleGap(start, dGeoDirection2p(centre, p1)), 0.0, kTol);
    }
}

TEST(GeoArcs, ChordLongerThanTheDiameter) {
    const Point2d p1{10, 0};
    // 2.1 long with radius 1: 0.1025 short, fails with the point |r| along the chord.
    Point2d centre{};
    double radius = -7, start = -7, sweep = -7;
    // The shortfall is half the chord squared minus the radius squared: 1.05 * 1.05 - 1 = 0.1025
    // here, and 1.045 * 1.045 - 1 = 0.092025 for the shorter chord below. The limit for accepting
    // a chord lies between the two.
    EXPECT_FALSE(boGeoCircleCentre2p(p1, Point2d{12.1, 0}, 1.0, 0, &centre));
    expectPoint(centre, 11.0, 0.0);
    EXPECT_FALSE(boGeoArcFromChord(p1, Point2d{12.1, 0}, 1.0, 0, &centre, &radius, &start,
                                   &sweep));
    // Still the preset values, so a caller must not read radius or sweep after a refusal.
    EXPECT_EQ(radius, -7.0);
    EXPECT_EQ(sweep, -7.0);

    // 2.09 long: 0.092025 short, taken as a half circle about the chord's midpoint, with
    // the radius that puts both ends on the arc.
    const Point2d p2{12.09, 0};
    EXPECT_TRUE(boGeoCircleCentre2p(p1, p2, 1.0, 0, &centre));
    expectPoint(centre, 11.045, 0.0);
    ASSERT_TRUE(boGeoArcFromChord(p1, p2, 1.0, 0, &centre, &radius, &start, &sweep));
    expectPoint(centre, 11.045, 0.0);
    EXPECT_NEAR(radius, 1.045, kTol);
    EXPECT_NEAR(sweep, -kPi, kTol);
    EXPECT_NEAR(dGeoDist2d(centre, p1), radius, kTol);
}

TEST(GeoArcs, CentreFormThroughChordFormAndBack) {
    // Both directions, arcs below and above half a circle, and exactly half, where the radius sign
    // alone can tell the two arcs apart.
    const double sweeps[] = {0.3, -0.3, 1.5, -2.9, kPi, -kPi, 3.3, -4.0, 6.0, -6.1};
    const double starts[] = {0.0, 1.0, -2.5, kPi, -kPi / 2};
    const Point2d centres[] = {{0, 0}, {1000.5, -250.25}, {-3, 7}};
    for (const Point2d& c : centres) {
        for (double a : starts) {
            for (double s : sweeps) {
                SCOPED_TRACE(testing::Message() << a << " " << s);
                const double radius = 12.5;
                Point2d p1{}, p2{};
                double r = 0;
                int large = -1;
                ASSERT_TRUE(boGeoArcEnds(c, radius, a, s, &p1, &p2, &r, &large));
                EXPECT_EQ(r, s > 0 ? -radius : radius);
                // The comparison is strict, so a sweep of exactly pi or -pi counts as small.
                EXPECT_EQ(large, std::fabs(s) > kPi ? 1 : 0);

                Point2d centre{};
                double radius2 = 0, start2 = 0, sweep2 = 0;
                ASSERT_TRUE(boGeoArcFromChord(p1, p2, r, large, &centre, &radius2, &start2,
                                              &sweep2));
                // A half circle's centre comes from the square root of a rounding
                // residue, hence the looser bound.
                expectPoint(centre, c.x, c.y, 1e-6);
                EXPECT_NEAR(radius2, radius, 1e-6);
                EXPECT_NEAR(angleGap(start2, a), 0.0, 1e-6);
                EXPECT_NEAR(sweep2, s, 1e-6);

                // And through three points of the same arc.
                Point2d mid = c;
                // The point starts at the centre and moves out at half the sweep, which puts it on
                // the arc itself and not on the other part of the circle. That is how three points
                // can tell a sweep of 6.0 from its short complement.
                vGeoPointPolarMove(&mid, radius, a + s / 2);
                double r3 = 0;
                int large3 = -1;
                ASSERT_TRUE(boGeoCircleFrom3Points(p1, mid, p2, &r3, &large3, &centre));
                EXPECT_NEAR(r3, r, 1e-6);
                // Exactly half a circle is large or not by rounding.
                if (std::fabs(s) != kPi) {
                    EXPECT_EQ(large3, large);
                }
                double radius3 = 0, start3 = 0, sweep3 = 0;
                ASSERT_TRUE(boGeoArcFrom3Points(p1, mid, p2, &centre, &radius3, &start3,
                                                &sweep3));
                EXPECT_NEAR(sweep3, s, 1e-9);
            }
        }
    }
}

TEST(GeoArcs, ArcEndsOnSpacePointsKeepZ) {
    Point3d p1{0, 0, 4.0}, p2{0, 0, 5.0};
    double r = 0;
    int large = -1;
    // Only x and y are computed: the ends keep their own z of 4 and 5, and the centre's 99 goes
    // nowhere. The sweep is clockwise, so r comes back positive.
    EXPECT_TRUE(boGeoArcEnds(Point3d{1, 1, 99}, 2.0, 0.0, -kPi / 2, &p1, &p2, &r, &large));
    EXPECT_NEAR(p1.x, 3.0, kTol);
    EXPECT_NEAR(p1.y, 1.0, kTol);
    EXPECT_NEAR(p2.x, 1.0, kTol);
    EXPECT_NEAR(p2.y, -1.0, kTol);
    EXPECT_EQ(p1.z, 4.0);
    EXPECT_EQ(p2.z, 5.0);
    EXPECT_EQ(r, 2.0);
    EXPECT_EQ(large, 0);
}

TEST(GeoArcs, ExtentTable) {
    struct Case {
        double start, sweep;
        // The extent spans both ends plus each axis direction the arc passes. The first row is a
        // quarter from (1, 0) to (0, 1), so its ends are enough. The last row runs from 0.1 to 2
        // pi - 0.1 and misses angle 0, so its xmax is cos(0.1), about 0.995, while the other three
        // sides reach the full radius.
        double xmin, ymin, xmax, ymax;
    } cases[] = {
        {0.0, kPi / 2, 0.0, 0.0, 1.0, 1.0},
        {0.0, 0.0, 1.0, 0.0, 1.0, 0.0},
        {kPi / 2 + 0.1, -kPi, std::cos(kPi / 2 + 0.1), std::sin(-kPi / 2 + 0.1), 1.0, 1.0},
        {-2.0, 1.0, std::cos(-2.0), -1.0, std::cos(-1.0), std::sin(-1.0)},  // passes -pi/2
        {3.0, 5.0, -1.0, -1.0, 1.0, 1.0},    // passes pi, 3pi/2, 2pi and 5pi/2
        {-3.0, -5.0, -1.0, -1.0, 1.0, 1.0},  // passes -pi, -3pi/2, -2pi and -5pi/2
        {0.1, 2 * kPi - 0.2, -1.0, -1.0, std::cos(0.1), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.sweep);
        Rect2d r{};
        vGeoArcExtent(Point2d{0, 0}, 1.0, c.start, c.sweep, &r);
        expectRect(r, c.xmin, c.ymin, c.xmax, c.ymax);
    }
    Rect2d r{};
    vGeoArcExtent(Point2d{10, 20}, 2.0, kPi, -kPi, &r);  // upper half circle, clockwise
    expectRect(r, 8.0, 20.0, 12.0, 22.0);
}

// ---- Lines --------------------------------------------------------------------------

TEST(GeoLines, IntersectionOfInfiniteLines) {
    // The lines y = x and y = 4 - x meet at (2, 2), outside all four given points, which serve
    // only to fix the lines.
    Point2d pt{};
    EXPECT_TRUE(boGeoLineIntersect(Point2d{0, 0}, Point2d{1, 1}, Point2d{0, 4},
                                   Point2d{1, 3}, &pt));
    expectPoint(pt, 2.0, 2.0);
    // With a null output the call still answers whether the lines meet.
    EXPECT_TRUE(boGeoLineIntersect(Point2d{0, 0}, Point2d{1, 1}, Point2d{0, 4},
                                   Point2d{1, 3}, nullptr));
    // parallel
    EXPECT_FALSE(boGeoLineIntersect(Point2d{0, 0}, Point2d{1, 1}, Point2d{0, 1},
                                    Point2d{1, 2}, &pt));
    // a line 0.0005 long
    EXPECT_FALSE(boGeoLineIntersect(Point2d{0, 0}, Point2d{0.0005, 0}, Point2d{0, -1},
                                    Point2d{0, 1}, &pt));

    double t = 0;
    EXPECT_TRUE(boGeoLineIntersectParam(0, 0, 4, 0, 1, -1, 1, 1, &t));
    // The parameter is the fraction along the first line: the crossing at x = 1 on a line from 0
    // to 4 gives 0.25.
    EXPECT_NEAR(t, 0.25, kTol);
    // Nearly parallel (den = 2e-7) with a small numerator still meets...
    EXPECT_TRUE(boGeoLineIntersectParam(0, 0, 1, 0, 0, 0, 1, 2e-7, &t));
    // ...but not with a large one, nor with a vanishing denominator.
    EXPECT_FALSE(boGeoLineIntersectParam(0, 0, 1, 0, 0, 10, 1, 10 + 2e-7, &t));
    // The directions (1, 0) and (1, 1e-10) have a cross product of 1e-10, which is refused even
    // though the numerator is 0, as it was for the accepted 2e-7.
    EXPECT_FALSE(boGeoLineIntersectParam(0, 0, 1, 0, 0, 0, 1, 1e-10, &t));
}

TEST(GeoLines, SegmentCrossingTable) {
    struct Case {
        Point2d p1, p2, p3, p4;
        // 1 is a crossing within both segments, 0 a meeting point outside them, and -1 no usable
        // meeting point. A segment holds its start but not its end: the third row meets at x = 2,
        // the end of the first segment, and gives 0. In a chain of segments a crossing at a shared
        // corner thus belongs to one segment, not two.
        int want;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},        // crossing in the middle
        {{0, 0}, {2, 0}, {0, 0}, {0, 2}, 1},        // at both start points
        {{0, 0}, {2, 0}, {2, -1}, {2, 1}, 0},       // at the end of the first
        {{0, 0}, {2, 0}, {1, 1}, {1, 0}, 0},        // at the end of the second
        {{0, 0}, {2, 0}, {3, -1}, {3, 1}, 0},       // lines meet outside
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, -1},       // parallel
        {{0, 0}, {0.0004, 0}, {0, -1}, {0, 1}, -1}, // too short
    };
    for (const Case& c : cases) {
        Point2d pt{-99, -99};
        EXPECT_EQ(iGeoSegmentCross(c.p1, c.p2, c.p3, c.p4, &pt), c.want)
            << c.p1.x << "," << c.p1.y << " " << c.p3.x << "," << c.p3.y;
    }
    Point2d pt{};
    EXPECT_EQ(iGeoSegmentCross(Point2d{0, 0}, Point2d{2, 0}, Point2d{3, -1}, Point2d{3, 1},
                               &pt),
              0);
    expectPoint(pt, 3.0, 0.0);  // the lines' meeting point is written even outside
}

// ---- Space vectors and matrices -----------------------------------------------------

void expectPoint3(const Point3d& p, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expectMatrixNear(const Matrix4& a, const Matrix4& b, double tol) {
    for (int i = 0; i < 4; ++i) {
        // The difference is absolute for each element, so the tolerance has to suit the size of
        // the entries.
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
    }
}

TEST(GeoSpace, CrossDotAndNormalize) {
    Point3d a{1, 0, 0}, b{0, 1, 0};
    // Writing x of the result into a before z is computed would lose the 1 that z = a.x * b.y
    // needs, so the result must be complete before it is stored.
    vGeoCross3d(&a, a, b);  // out may be an input
    expectPoint3(a, 0, 0, 1);
    EXPECT_EQ(dGeoDot3d(Point3d{1, 2, 3}, Point3d{4, -5, 6}), 12.0);

    Point3d v{3, 0, 4};
    EXPECT_TRUE(boGeoNormalize3d(&v));
    expectPoint3(v, 0.6, 0, 0.8);
    Point3d tiny{1e-10, 0, 0};
    // A vector too short to have a direction is replaced by the unit z axis, so the caller holds a
    // unit vector even when the answer is false.
    EXPECT_FALSE(boGeoNormalize3d(&tiny));
    expectPoint3(tiny, 0, 0, 1);
    Point3d bad{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    // Comparisons with NaN are false, so a check that merely asks whether the length is too small
    // would let this one through.
    EXPECT_FALSE(boGeoNormalize3d(&bad));
    expectPoint3(bad, 0, 0, 1);
}

TEST(GeoSpace, TranslationAndRotationConventions) {
    Matrix4 m{};
    vGeoMatTranslation(&m, 1, 2, 3);
    // The shift sits in the bottom row, which means that points are multiplied as row vectors from
    // the left.
    EXPECT_EQ(m.m[3][2], 3.0);
    EXPECT_EQ(m.m[3][3], 1.0);
    Point3d p{0, 0, 0};
    vGeoMatTransform(m, p, &p);
    expectPoint3(p, 1, 2, 3);

    // Each rotation turns counter-clockwise seen from its positive axis.
    vGeoMatRotZ(&m, kPi / 2);
    // With row vectors, row 0 is where the x axis goes, so a 1 in m[0][1] sends x to y. The same
    // reading gives y to z for m[1][2] and z to x for m[2][0].
    EXPECT_EQ(m.m[0][1], 1.0);
    vGeoMatTransform(m, Point3d{1, 0, 0}, &p);
    expectPoint3(p, 0, 1, 0);
    vGeoMatRotX(&m, kPi / 2);
    EXPECT_EQ(m.m[1][2], 1.0);
    vGeoMatTransform(m, Point3d{0, 1, 0}, &p);
    expectPoint3(p, 0, 0, 1);
    vGeoMatRotY(&m, kPi / 2);
    EXPECT_EQ(m.m[2][0], 1.0);
    EXPECT_EQ(m.m[0][2], -1.0);
    vGeoMatTransform(m, Point3d{0, 0, 1}, &p);
    expectPoint3(p, 1, 0, 0);

    vGeoMatScale(&m, 2, 3, 4);
    // A plane point is taken with z = 0, so the z scale of 4 has nothing to act on.
    vGeoMatTransform(m, Point2d{1, 1}, &p);
    expectPoint3(p, 2, 3, 0);
    vGeoMatTransform(m, 1, 1, 1, &p);
    expectPoint3(p, 2, 3, 4);
}

TEST(GeoSpace, ProductsApplyTheLeftMatrixFirst) {
    Matrix4 t{}, rz{}, m{};
    vGeoMatTranslation(&t, 5, 0, 0);
    vGeoMatRotZ(&rz, kPi / 2);
    // The order shows in the result: (1, 0, 0) moves to (6, 0, 0) and turns to (0, 6, 0), whereas
    // turning first would end at (5, 1, 0).
    vGeoMatMultiply(&m, t, rz);  // translate, then rotate
    Point3d p{};
    vGeoMatTransform(m, Point3d{1, 0, 0}, &p);
    expectPoint3(p, 0, 6, 0);
    vGeoMatMultiply(&t, t, t);  // out may be an input
    EXPECT_EQ(t.m[3][0], 10.0);

    // Rx * Ry * Rz applies x, then y, then z.
    const double ax = 0.3, ay = -1.1, az = 2.0;
    Matrix4 r{}, rx{}, ry{};
    vGeoMatRotXYZ(&r, ax, ay, az);
    vGeoMatRotX(&rx, ax);
    vGeoMatRotY(&ry, ay);
    vGeoMatRotZ(&rz, az);
    Point3d step{1, 2, 3}, all{};
    // The combined matrix must be applied first, because the three calls after it overwrite step
    // in place.
    vGeoMatTransform(r, step, &all);
    vGeoMatTransform(rx, step, &step);
    vGeoMatTransform(ry, step, &step);
    vGeoMatTransform(rz, step, &step);
    expectPoint3(all, step.x, step.y, step.z);
}

TEST(GeoSpace, Inverse) {
    Matrix4 id{}, a{}, b{}, m{}, inv{}, prod{};
    vGeoMatIdentity(&id);
    vGeoMatRotXYZ(&a, 0.4, 0.2, -0.7);
    vGeoMatScale(&b, 2, 0.5, 3);
    vGeoMatMultiply(&m, a, b);
    vGeoMatTranslation(&b, 100, -200, 5);
    vGeoMatMultiply(&m, m, b);
    ASSERT_TRUE(boGeoMatInverse(&inv, m));
    vGeoMatMultiply(&prod, m, inv);
    expectMatrixNear(prod, id, 1e-12);

    // A zero pivot is mended by swapping rows: swapping x and y is its own inverse.
    Matrix4 swapXY{};
    vGeoMatIdentity(&swapXY);
    swapXY.m[0][0] = swapXY.m[1][1] = 0.0;
    swapXY.m[0][1] = swapXY.m[1][0] = 1.0;
    ASSERT_TRUE(boGeoMatInverse(&inv, swapXY));
    expectMatrixNear(inv, swapXY, 0.0);

    // Small but real scales still invert.
    vGeoMatScale(&m, 1e-6, 1e-6, 1e-6);
    // The determinant is 1e-18, so a singularity test on the determinant alone would wrongly
    // refuse this matrix.
    ASSERT_TRUE(boGeoMatInverse(&m, m));  // out may be the input
    EXPECT_NEAR(m.m[0][0], 1e6, 1e-3);

    // A zero pivot whose only replacement is small: the swap still happens.
    Matrix4 smallSwap = swapXY;
    smallSwap.m[0][1] = smallSwap.m[1][0] = 1e-6;
    ASSERT_TRUE(boGeoMatInverse(&inv, smallSwap));
    vGeoMatMultiply(&prod, smallSwap, inv);
    expectMatrixNear(prod, id, 1e-9);

    // A singular matrix is refused and leaves out untouched.
    vGeoMatScale(&m, 1, 0, 1);
    // The identity serves as a known content to compare with after the refusal; a scale of 0 in y
    // flattens all points and has no inverse.
    inv = id;
    EXPECT_FALSE(boGeoMatInverse(&inv, m));
    expectMatrixNear(inv, id, 0.0);
}

// ---- Rectangles and boxes -----------------------------------------------------------

TEST(GeoRects, EmptyExtentTakesTheFirstPoint) {
    Rect2d r{};
    vGeoRectSetEmpty(&r);
    // Both an empty extent and one holding a single point count as unset, so this test cannot tell
    // whether a point has been added.
    EXPECT_TRUE(boGeoRectIsUnset(r));
    vGeoRectAddPoint(&r, Point2d{3, 4});
    expectRect(r, 3, 4, 3, 4, 0.0);
    EXPECT_TRUE(boGeoRectIsUnset(r));  // width and height both 0
    vGeoRectAddPoint(&r, Point3d{5, 4, 9});
    expectRect(r, 3, 4, 5, 4, 0.0);
    EXPECT_FALSE(boGeoRectIsUnset(r));

    Rect2d empty{}, u{};
    vGeoRectSetEmpty(&empty);
    // An empty side adds nothing, so the union is the other rectangle unchanged.
    vGeoRectUnion(empty, r, &u);
    expectRect(u, 3, 4, 5, 4, 0.0);
    vGeoRectUnion(&u, Rect2d{0, 0, 1, 1});
    expectRect(u, 0, 0, 5, 4, 0.0);

    vGeoRectFrom2Points(&r, Point2d{5, -1}, Point2d{2, 3});
    expectRect(r, 2, -1, 5, 3, 0.0);
    Rect2d out{};
    // The form with a separate output leaves its input rectangle alone, which the second check on
    // r confirms.
    vGeoRectAddPoint(r, Point2d{6, 0}, &out);
    expectRect(out, 2, -1, 6, 3, 0.0);
    expectRect(r, 2, -1, 5, 3, 0.0);

    // Coordinates beyond the empty marker's magnitude still make the extent.
    Rect2d far{};
    vGeoRectSetEmpty(&far);
    // A plain minimum between a smaller finite marker and 5e9 would keep the marker as xmin, so
    // the first point has to replace all four edges.
    vGeoRectAddPoint(&far, Point2d{5e9, -3e9});
    expectRect(far, 5e9, -3e9, 5e9, -3e9, 0.0);
    Rect2d farUnion{};
    vGeoRectSetEmpty(&farUnion);
    vGeoRectUnion(farUnion, far, &farUnion);
    expectRect(farUnion, 5e9, -3e9, 5e9, -3e9, 0.0);
    Box3d box{};
    vGeoBoxSetEmpty(&box);
    vGeoBoxAddPoint(&box, Point3d{2e8, 1, -2e8});
    EXPECT_EQ(box.xmin, 2e8);
    EXPECT_EQ(box.zmax, -2e8);

    // A clearly negative side makes a rectangle unset even when the other is positive: -0.001
    // does, while -1e-7 passes as rounding. A single side of 0 is accepted.
    EXPECT_TRUE(boGeoRectIsUnset(Rect2d{0, 0, 1, -0.001}));
    EXPECT_FALSE(boGeoRectIsUnset(Rect2d{0, 0, 0, 1}));
    EXPECT_FALSE(boGeoRectIsUnset(Rect2d{0, 0, 1, -1e-7}));
}

TEST(GeoRects, PointTestsCountEdges) {
    const Rect2d r{0, 0, 2, 1};
    EXPECT_TRUE(boGeoRectHasPoint(2.0, 1.0, r));
    EXPECT_TRUE(boGeoRectHasPoint(Point2d{0, 0.5}, r));
    EXPECT_TRUE(boGeoRectHasPoint(r, Point2d{1, 0}));
    // Edges count, but there is no tolerance here, unlike in the test of one rectangle inside
    // another.
    EXPECT_FALSE(boGeoRectHasPoint(2.0000001, 1.0, r));
    EXPECT_FALSE(boGeoRectHasPoint(r, Point2d{1, -1e-12}));
}

TEST(GeoRects, InsideAllowsTheTolerance) {
    const Rect2d outer{0, 0, 10, 10};
    // Overshoot of 0.00009 on two sides is accepted, and 0.0002 on one side is not.
    EXPECT_TRUE(boGeoRectInside(Rect2d{-0.00009, 1, 10.00009, 9}, outer));
    EXPECT_FALSE(boGeoRectInside(Rect2d{-0.0002, 1, 5, 9}, outer));
    EXPECT_FALSE(boGeoRectInside(Rect2d{1, 1, 5, 10.0002}, outer));
    EXPECT_TRUE(boGeoRectContains(outer, Rect2d{0, 0, 10, 10}));
    EXPECT_FALSE(boGeoRectContains(Rect2d{1, 1, 5, 5}, outer));
    // Comparing edge by edge would accept this one, since 5 >= 0 and 4 <= 10, so inverted
    // rectangles need a check of their own.
    EXPECT_FALSE(boGeoRectInside(Rect2d{5, 1, 4, 2}, outer));  // inner inverted in x
    EXPECT_FALSE(boGeoRectInside(Rect2d{1, 1, 2, 2}, Rect2d{10, 0, 0, 10}));
}

TEST(GeoRects, OverlapAndIntersection) {
    const Rect2d a{0, 0, 2, 2};
    EXPECT_TRUE(boGeoRectOverlaps(a, Rect2d{2, 0, 3, 1}));  // a shared edge
    EXPECT_TRUE(boGeoRectOverlaps(a, Rect2d{2, 2, 3, 3}));  // a shared corner
    EXPECT_FALSE(boGeoRectOverlaps(a, Rect2d{2.001, 0, 3, 1}));
    EXPECT_FALSE(boGeoRectOverlaps(a, Rect2d{0, -3, 2, -0.5}));
    // An inverted rectangle holds nothing, even where its corners surround others.
    EXPECT_FALSE(boGeoRectOverlaps(Rect2d{1, 0, 0, 1}, Rect2d{-5, -5, 5, 5}));
    Rect2d empty{};
    vGeoRectSetEmpty(&empty);
    EXPECT_FALSE(boGeoRectOverlaps(empty, a));

    Rect2d out{7, 7, 7, 7};
    // When there is no overlap the output keeps its old content, so the return value must be
    // tested before out is used.
    EXPECT_FALSE(boGeoRectIntersect(a, Rect2d{3, 3, 4, 4}, &out));
    expectRect(out, 7, 7, 7, 7, 0.0);
    // The result takes the larger of the minima and the smaller of the maxima: x from max(0, 1) to
    // min(2, 5), y from max(0, -1) to min(2, 1.5).
    EXPECT_TRUE(boGeoRectIntersect(a, Rect2d{1, -1, 5, 1.5}, &out));
    expectRect(out, 1, 0, 2, 1.5, 0.0);
    EXPECT_TRUE(boGeoRectIntersect(a, Rect2d{1, 1, 5, 5}, nullptr));
    Rect2d self = a;
    EXPECT_TRUE(boGeoRectIntersectSelf(&self, Rect2d{1, 1, 5, 5}));
    expectRect(self, 1, 1, 2, 2, 0.0);
}

TEST(GeoRects, GrowScaleAndMeasures) {
    Rect2d r{0, 0, 4, 2};
    EXPECT_EQ(dGeoRectWidth(r), 4.0);
    EXPECT_EQ(dGeoRectHeight(r), 2.0);
    EXPECT_EQ(dGeoRectArea(r), 8.0);
    // The distance applies to each side, so a width of 4 becomes 6; a negative distance shrinks
    // the rectangle.
    vGeoRectGrow(&r, 1.0);
    expectRect(r, -1, -1, 5, 3, 0.0);
    vGeoRectGrow(&r, -0.5);
    expectRect(r, -0.5, -0.5, 4.5, 2.5, 0.0);
    // Scaling keeps the centre: x runs from -0.5 to 4.5 about 2, and the half width of 2.5 doubles
    // to 5, giving -3 to 7.
    vGeoRectScale(&r, 2.0);
    expectRect(r, -3, -2, 7, 4, 0.0);
}

TEST(GeoBoxes, EmptyAddContainsAndUnset) {
    Box3d b{};
    vGeoBoxSetEmpty(&b);
    EXPECT_TRUE(boGeoBoxIsUnset(b));
    vGeoBoxAddPoint(&b, Point3d{1, 2, 3});
    EXPECT_TRUE(boGeoBoxIsUnset(b));
    vGeoBoxAddPoint(&b, Point3d{1, 2, 5});
    EXPECT_FALSE(boGeoBoxIsUnset(b));  // depth alone is enough
    EXPECT_EQ(dGeoBoxDepth(b), 2.0);
    EXPECT_EQ(dGeoBoxWidth(b), 0.0);
    EXPECT_EQ(dGeoBoxHeight(b), 0.0);
    EXPECT_TRUE(boGeoBoxHasPoint(b, Point3d{1, 2, 5}));
    EXPECT_FALSE(boGeoBoxHasPoint(b, Point3d{1, 2, 5.1}));

    // Corners may come in any order, as minimum and maximum are picked for each axis separately.
    vGeoBoxFrom2Points(&b, Point3d{4, 0, 1}, Point3d{0, 4, -1});
    EXPECT_EQ(b.xmin, 0.0);
    EXPECT_EQ(b.zmin, -1.0);
    EXPECT_EQ(b.ymax, 4.0);
    // Unlike the two-point form, this one stores the limits as given, so zmax stays below zmin and
    // the box is unset despite a width and height of 1.
    EXPECT_TRUE(boGeoBoxIsUnset(*vGeoBoxInit(&b, 0, 0, 0, 1, 1, -0.01)));
}

}  // namespace
