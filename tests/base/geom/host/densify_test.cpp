/*
 * Exercises the turning of sparse points into a dense quadratic curve, first through pure
 * functions and then on host lines. Smoothing derives a control polygon from the input points, a
 * sample count follows from the polygon's end-to-end distance and the step, and the clamped spline
 * is evaluated at that many places. The fixture tests append those samples to a line that already
 * holds the curve's first point, so a curve of 11 samples adds 10 elements. Inner samples are
 * compared within a tolerance, while the ends must match exactly.
 */
#include "base/geom/host/densify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/geom/geom.h"

namespace {

void expectNear3(const Point3d& p, const Point3d& want, double tol = 1e-12) {
    EXPECT_NEAR(p.x, want.x, tol);
    EXPECT_NEAR(p.y, want.y, tol);
    EXPECT_NEAR(p.z, want.z, tol);
}

// Compares without tolerance, for curve ends that must reproduce the input point bit for bit in
// value; a rounding error from evaluating the spline there would fail.
void expectEq3(const Point3d& p, const Point3d& want) {
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
    EXPECT_EQ(p.z, want.z);
}

// ---- Pure parts ---------------------------------------------------------------------

TEST(SplineSamples, CountIsBoundedByFourAndHundred) {
    // Only the distance between the first and last control point enters the count. The first array
    // spans 1000, while the second returns to (2, 0, 0) and spans 2 although its path is longer.
    // The third has no extent in plan, so its 40 comes from z alone.
    const Point3d far[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {1000, 0, 0}};
    const Point3d near[5] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {2, 0, 0}};
    const Point3d tilted[3] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 40}};
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wanted count is trunc(0.25 * D / step), raised to at least m and at least 4, then capped
    // at 100. For D = 40, m = 3 and step 100 the formula gives 0, m would allow 3, and the floor
    // makes it 4.
    struct Case {
        const Point3d* ctrl;
        int m;
        double step;
        int want;
    } cases[] = {
        {far, 5, 1.0, 100},     // trunc(250) capped
        {near, 5, 1.0, 5},      // m wins over trunc(0.5) = 0
        {far, 5, 25.0, 10},     // trunc(0.25 * 1000 / 25)
        {tilted, 3, 1.0, 10},   // space distance (z counts)
        {tilted, 3, 100.0, 4},  // at least 4
        {far, 5, 0.0, 100},     // no step: densest
        {far, 5, -3.0, 100},
        {far, 5, nan, 100},
        {far, 5, inf, 5},
        {far, 5, 1e-300, 100},  // 0.25 D / step overflows an int
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iLineSplineSampleCount(c.ctrl, c.m, c.step), c.want) << c.m << " " << c.step;
    }
}

// Expected values from de Boor's algorithm in exact rational arithmetic (an independent
// evaluation of the same clamped quadratic spline, knots 0 0 0 1 2 3 3 3).
TEST(SplineSamples, MatchAnIndependentEvaluation) {
    const Point3d ctrl[5] = {{0, 0, 0}, {1, 2, 1}, {3, 3, 2}, {4, 1, 3}, {6, 0, 4}};
    // D = sqrt(52) = 7.21, step 0.25: trunc(7.21) = 7 samples at t = 0, 1/2, ..., 5/2.
    const std::vector<Point3d> s = lineSplineSamples(ctrl, 5, 0.25);
    // The inner knots give a quick check by hand: at t = 1 the curve passes half-way between
    // ctrl[1] and ctrl[2], which is (2, 2.5, 1.5), the third entry.
    const Point3d want[7] = {{0, 0, 0},         {1, 1.625, 0.875},    {2, 2.5, 1.5},
                             {2.875, 2.625, 2}, {3.5, 2, 2.5},        {4.375, 1, 3.125},
                             {6, 0, 4}};
    ASSERT_EQ(s.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        expectNear3(s[i], want[i]);
    }
    expectEq3(s.front(), ctrl[0]);
    expectEq3(s.back(), ctrl[4]);
    // A quadratic needs three control points, so two give an empty result instead of a straight
    // line.
    EXPECT_TRUE(lineSplineSamples(ctrl, 2, 1.0).empty());
}

TEST(SmoothControlPolygon, TwoPointsPerWindow) {
    // Segment lengths 5, 10, 13 and 4 (3-4-5 and 5-12-13 triangles).
    const Point3d pts[5] = {{0, 0, 10}, {3, 4, 11}, {3, 14, 12}, {8, 26, 13}, {8, 30, 14}};
    // Traced for the second result: the first two segment midpoints are (1.5, 2) and (3, 9).
    // Lengths 5 and 10 put the weighted point a third of the way along their chord, at (2,
    // 4.3333). Half the way from there to (3, 9) is (0.5, 2.3333), and added to pts[1] this gives
    // (3.5, 6.3333). The z of each result is that of the input point it belongs to.
    const std::vector<Point3d> c = lineSmoothControlPolygon(pts, 5);
    // Computed independently from the construction (midpoints, length-weighted
    // points on the midpoint chords, half-way lean).
    const Point3d want[6] = {{3, 4, 11},
                             {3.5, 6.3333333333333339, 11},
                             {2.4565217391304346, 11.608695652173914, 12},
                             {3.7065217391304346, 17.108695652173914, 12},
                             {7.0441176470588234, 22.941176470588236, 13},
                             {8, 26, 13}};
    ASSERT_EQ(c.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectNear3(c[i], want[i]);
    }
    // Each window spans four points, so three are too few.
    EXPECT_TRUE(lineSmoothControlPolygon(pts, 3).empty());
}

TEST(SmoothControlPolygon, CoincidentPointsStayFinite) {
    // Neighbouring segments of length zero make the sum in the length weighting zero, where a
    // plain division would yield NaN.
    const Point3d pts[6] = {{5, 5, 1}, {5, 5, 1}, {5, 5, 1}, {5, 5, 1}, {6, 5, 1}, {6, 5, 1}};
    for (const Point3d& p : lineSmoothControlPolygon(pts, 6)) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// ---- On host lines ------------------------------------------------------------------

class DensifyOnLine : public testing::Test {
protected:
    // Only the set is deleted in TearDown; line_ is created inside it and must not be used
    // afterwards.
    void SetUp() override {
        lines_ = LiLinesCreate(0, 0);
        line_ = LiLinesCreate3dLine(lines_, 1, nullptr);
    }
    void TearDown() override { vLiLinesDelete(lines_); }

    std::vector<Point3d> points() const {
        std::vector<Point3d> out;
        for (LiElm* e = LiElmGetFirst(line_); e != nullptr; e = LiElmGetNext(line_, e)) {
            Point3d p{};
            vLiElmGetP(line_, e, &p);
            out.push_back(p);
        }
        return out;
    }

    void expectAllFinite() const {
        for (const Point3d& p : points()) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }

    LiLines* lines_ = nullptr;
    LiLine* line_ = nullptr;
};

TEST_F(DensifyOnLine, SmoothingAppendsTheSplineSamplesAfterTheFirstPoint) {
    const Point3d pts[5] = {{0, 0, 10}, {3, 4, 11}, {3, 14, 12}, {8, 26, 13}, {8, 30, 14}};
    // The curve starts at pts[1], not pts[0]: the outer points only shape the tangents. The line
    // therefore has to hold pts[1] before the call.
    LiLineAddP(line_, nullptr, &pts[1]);
    LiElm* first = pLineSmooth(line_, pts, 5, 0.5);
    ASSERT_NE(first, nullptr);
    // The returned element is the first appended one, directly behind the point the line held
    // before.
    EXPECT_EQ(first, LiElmGetNext(line_, LiElmGetFirst(line_)));
    // 6 control points over D = 22.65 with step 0.5: trunc(11.3) = 11 samples, the
    // first of them already on the line. Expected values by de Boor in exact arithmetic
    // over the control polygon checked above.
    const Point3d want[11] = {{3, 4, 11},
                              {3.2365217391304348, 5.9153623188405797, 11.08},
                              {3.1460869565217391, 7.9281159420289864, 11.32},
                              {2.8154347826086954, 10.030579710144929, 11.68},
                              {2.7649999999999997, 12.176666666666668, 11.92},
                              {3.0815217391304346, 14.358695652173914, 12},
                              {3.7485294117647059, 16.585294117647059, 12.08},
                              {4.7495524296675189, 18.865089514066497, 12.32},
                              {6.0143222506393856, 21.197135549872122, 12.68},
                              {7.1212276214833761, 23.575754475703324, 12.92},
                              {8, 26, 13}};
    const std::vector<Point3d> got = points();
    ASSERT_EQ(got.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        expectNear3(got[i], want[i], 1e-9);
    }
    expectEq3(got.back(), pts[3]);  // exactly the last point of the curve
}

TEST_F(DensifyOnLine, TooFewPointsLeaveTheLineUnchanged) {
    const Point3d pts[3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    LiLineAddP(line_, nullptr, &pts[0]);
    // The minimum differs per call: four points for smoothing, two when directions supply the
    // outer points, three for a bare control polygon. Below it the result is null and nothing is
    // appended.
    EXPECT_EQ(pLineSmooth(line_, pts, 3, 1.0), nullptr);
    EXPECT_EQ(pLineSmoothDirs(line_, 0.0, 0.0, pts, 1, 1.0), nullptr);
    EXPECT_EQ(pLineSplineDensify(line_, pts, 2, 1.0), nullptr);
    EXPECT_EQ(points().size(), 1u);
}

TEST_F(DensifyOnLine, TwoPointsWithDirectionsBecomeAFourPointSmoothing) {
    const Point3d pts[2] = {{100, 200, 5}, {110, 200, 7}};
    LiLineAddP(line_, nullptr, &pts[0]);
    // Both directions along the chord: phantoms at (90, 200) and (120, 200), so the
    // whole curve stays on the chord.
    ASSERT_NE(pLineSmoothDirs(line_, 0.0, 0.0, pts, 2, 1.0), nullptr);
    const std::vector<Point3d> got = points();
    // Control polygon of 4 points over D = 10.2 with step 1: max(4, trunc(2.5)) = 4.
    ASSERT_EQ(got.size(), 4u);
    expectEq3(got.front(), pts[0]);
    EXPECT_NE(got[1].x, pts[0].x);  // the first real point is not appended again
    // Strictly growing x also rules out repeated samples and a curve that doubles back.
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].y, 200.0, 1e-12);
        EXPECT_GT(got[i].x, got[i - 1].x);
    }
    expectEq3(got.back(), pts[1]);
}

TEST_F(DensifyOnLine, DirectionsSteerTheEnds) {
    const Point3d pts[2] = {{0, 0, 0}, {10, 0, 0}};
    LiLineAddP(line_, nullptr, &pts[0]);
    // Leaving upwards and arriving downwards: the curve bulges above the chord.
    ASSERT_NE(pLineSmoothDirs(line_, kGeoPi / 2, -kGeoPi / 2, pts, 2, 0.1), nullptr);
    // The phantoms lie at (0, -10) and (10, -10), which moves the inner control points to (1.25,
    // 1.25) and (8.75, 1.25), above the chord. D = 10 with step 0.1 gives 25 samples.
    const std::vector<Point3d> got = points();
    ASSERT_GT(got.size(), 4u);
    // Both ends are left out because they lie on the chord itself, at y = 0.
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_GT(got[i].y, 0.0) << i;
    expectEq3(got.back(), pts[1]);
}

TEST_F(DensifyOnLine, DegenerateInputWritesNoNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With all points equal the distance is 0, so the sample count falls back to its lower bounds
    // and the curve collapses onto one point.
    const Point3d same[5] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    LiLineAddP(line_, nullptr, &same[0]);
    EXPECT_NE(pLineSmooth(line_, same, 5, 1.0), nullptr);
    EXPECT_NE(pLineSmoothDirs(line_, nan, 0.5, same, 2, 1.0), nullptr);
    const Point3d pts[4] = {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}, {9, 1, 0}};
    EXPECT_NE(pLineSplineDensify(line_, pts, 4, 0.0), nullptr);
    EXPECT_NE(pLineSplineDensify(line_, pts, 4, -1.0), nullptr);
    // A direction or step that is not finite must still produce a curve, not a refusal. All these
    // calls append to the same line, so one check at the end covers their output.
    EXPECT_NE(pLineSmoothDirs(line_, 0.0, std::numeric_limits<double>::infinity(), pts, 4,
                              nan),
              nullptr);
    expectAllFinite();
}

TEST_F(DensifyOnLine, SplineDensifyCapsAtHundredSamples) {
    // D = 1000 with step 1 asks for 250 samples, well past the cap; the last one must still land
    // on the final control point.
    const Point3d ctrl[5] = {{0, 0, 0}, {250, 40, 0}, {500, -40, 0}, {750, 40, 0},
                             {1000, 0, 0}};
    LiLineAddP(line_, nullptr, &ctrl[0]);
    ASSERT_NE(pLineSplineDensify(line_, ctrl, 5, 1.0), nullptr);
    const std::vector<Point3d> got = points();
    ASSERT_EQ(got.size(), 100u);  // the held first point and samples 1 .. 99
    expectEq3(got.back(), ctrl[4]);
}

}  // namespace
