// Elements of lines and polygons: walks over every element type, arcs by radius with
// both signs and the large-arc flag, three-point arcs and their type-3 middle, parts,
// reversing, straightening and element-list operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/hv2gr/hv2gr.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Point3d P(double x, double y, double z = 0.0) {
    return Point3d{x, y, z};
}

// An element's type describes the segment that leaves it, up to the next element. The lists in
// these tests read: 0 straight, 1 arc by radius, 2 and 3 start and middle of a three-point arc, 4
// clothoid, 97 end of a part, 98 break.
std::vector<int> typesOf(const LiLine* line) {
    std::vector<int> t;
    for (LiElm* e = LiElmGetFirst(line); e != nullptr; e = LiElmGetNext(line, e)) {
        t.push_back(LiElmGetType(e));
    }
    return t;
}

std::vector<Point3d> pointsOf(const LiLine* line) {
    std::vector<Point3d> v;
    for (LiElm* e = LiElmGetFirst(line); e != nullptr; e = LiElmGetNext(line, e)) {
        Point3d p;
        vLiElmGetP(line, e, &p);
        v.push_back(p);
    }
    return v;
}

// The line is free, not in a collection, so the caller has to delete it.
LiLine* lineOf(std::initializer_list<Point3d> pts, int is3d = 1) {
    LiLine* l = LiLineCreate(0, nullptr, is3d);
    for (const Point3d& p : pts) LiLineAddP(l, nullptr, &p);
    return l;
}

TEST(Hv2grElements, WalkOverEveryElementType) {
    LiLine* line = LiLineCreate(1, "", 1);
    Point3d a = P(0, 0), b = P(10, 0), c = P(15, 5), d = P(20, 0), e = P(30, 0), f = P(40, 0),
            g = P(50, 0);
    LiLineAddP(line, nullptr, &a);
    LiLineAddArc2PTo(line, nullptr, &b, 5.0, 0);
    // The line already ends at b, so b becomes the arc's start, c its middle and d its end. The
    // call returns the end element, d.
    LiElm* end3p = LiLineAddArc3P(line, nullptr, &b, &c, &d);  // starts at b: not repeated
    LiLineAddP(line, nullptr, &e);
    // The clothoid values sit on d and describe the segment from d to e.
    ASSERT_EQ(boLiElmSetClotoide(line, end3p, 1.5, 2.5, 3.5), 1);
    // Adding f invisibly marks the element before it, e, as a part end (97) and returns f's own
    // element.
    LiElm* fe = LiLineAddPInvisible(line, nullptr, &f);
    LiLineAddP(line, nullptr, &g);
    // f is turned into a break only after g follows it. The types from a to g are then 1, 2, 3, 4,
    // 97, 98, 0.
    ASSERT_EQ(boLiElmSetType(line, fe, kLiElmBreak), 1);

    EXPECT_EQ(typesOf(line), (std::vector<int>{1, 2, 3, 4, 97, 98, 0}));
    std::vector<Point3d> pts = pointsOf(line);
    ASSERT_EQ(pts.size(), 7u);
    // The arc's middle c is walked like any other element, so it is the third point.
    EXPECT_DOUBLE_EQ(pts[2].x, 15);
    EXPECT_DOUBLE_EQ(pts[6].x, 50);

    // Backwards too.
    std::vector<int> back;
    for (LiElm* x = LiElmGetLast(line); x != nullptr; x = LiElmGetPrev(line, x)) {
        back.push_back(LiElmGetType(x));
    }
    EXPECT_EQ(back, (std::vector<int>{0, 98, 97, 4, 3, 2, 1}));

    double ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(boLiElmGetClotoide(line, end3p, &ca, &cb, &cc), 1);
    EXPECT_DOUBLE_EQ(ca, 1.5);
    EXPECT_DOUBLE_EQ(cb, 2.5);
    EXPECT_DOUBLE_EQ(cc, 3.5);
    // The first element is an arc by radius, so it has no clothoid values to give.
    EXPECT_EQ(boLiElmGetClotoide(line, LiElmGetFirst(line), &ca, &cb, &cc), 0);

    // Types outside the model are refused.
    EXPECT_EQ(boLiElmSetType(line, fe, 5), 0);
    EXPECT_EQ(boLiElmSetType(line, fe, 99), 0);
    // A refused type leaves the element as it was.
    EXPECT_EQ(LiElmGetType(fe), kLiElmBreak);
    EXPECT_EQ(LiElmGetType(nullptr), -1);
    vLiLineDelete(line);
}

// Lines of one collection keep their elements in shared storage, free lines in storage
// of their own: an element is refused by every line but its own in either case.
TEST(Hv2grElements, ElementOfAnotherLineFails) {
    LiLines* one = LiLinesCreate(0, 0);
    LiLines* two = LiLinesCreate(0, 0);
    // The makers ignore their argument. It is there so that the three lambdas fit one function
    // type.
    const auto freeLine = [](LiLines*) { return LiLineCreate(0, nullptr, 1); };
    const auto lineOfOne = [&](LiLines*) { return LiLinesCreate3dLine(one, 0, ""); };
    const auto lineOfTwo = [&](LiLines*) { return LiLinesCreate3dLine(two, 0, ""); };
    using Make = std::function<LiLine*(LiLines*)>;
    const struct {
        const char* what;
        Make makeA, makeB;
    } cases[] = {
        {"two free lines", freeLine, freeLine},
        {"two lines of one collection", lineOfOne, lineOfOne},
        {"lines of two collections", lineOfOne, lineOfTwo},
        {"a free line and a collection's", freeLine, lineOfTwo},
        {"a collection's and a free line", lineOfTwo, freeLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiLine* a = c.makeA(nullptr);
        LiLine* b = c.makeB(nullptr);
        // Line a gets x 0 and 1, line b gets x 5 and 6, so a point that lands in the wrong line is
        // visible.
        for (const Point3d& p : {P(0, 0), P(1, 0)}) LiLineAddP(a, nullptr, &p);
        for (const Point3d& p : {P(5, 5), P(6, 5)}) LiLineAddP(b, nullptr, &p);
        LiElm* eb = LiElmGetFirst(b);
        Point3d p = P(9, 9);
        // The foreign element is refused as a position: nothing is inserted and null comes back.
        // The size of 2 checked below confirms it.
        EXPECT_EQ(LiLineAddP(a, eb, &p), nullptr);
        EXPECT_EQ(boLiElmSetType(a, eb, 97), 0);
        EXPECT_EQ(boLiElmSet2pArc(a, eb, 3.0, 0), 0);
        EXPECT_EQ(LiElmGetNext(a, eb), nullptr);
        EXPECT_EQ(LiElmGetPrev(a, LiElmGetLast(b)), nullptr);
        // Starting from -1 shows that the getter writes a zero point for a foreign element and
        // does not leave the output alone.
        Point3d q = P(-1, -1, -1);
        vLiElmGetP(a, eb, &q);
        EXPECT_DOUBLE_EQ(q.x, 0.0);
        EXPECT_EQ(typesOf(a).size(), 2u);
        // None of the refused calls may have changed the line that really owns the element.
        EXPECT_EQ(typesOf(b), (std::vector<int>{0, 0}));
        EXPECT_EQ(pointsOf(b).front().x, 5.0);
        // This delete works for free lines and for members, which it also unlinks, so both
        // collections are empty when they are deleted at the end.
        vLiLineDelete(a);
        vLiLineDelete(b);
    }
    vLiLinesDelete(one);
    vLiLinesDelete(two);
}

TEST(Hv2grElements, AddInsertsAfterTheGivenElementAndNullAppends) {
    LiLine* line = lineOf({P(0, 0), P(2, 0)});
    LiElm* first = LiElmGetFirst(line);
    // mid goes between x = 0 and x = 2 and end goes last, so each x ends up equal to its index.
    Point3d mid = P(1, 0), end = P(3, 0);
    LiElm* m = LiLineAddP(line, first, &mid);
    LiElm* e = LiLineAddP(line, nullptr, &end);
    EXPECT_EQ(LiElmGetNext(line, first), m);
    EXPECT_EQ(LiElmGetLast(line), e);
    std::vector<Point3d> pts = pointsOf(line);
    ASSERT_EQ(pts.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(pts[static_cast<size_t>(i)].x, i);
    vLiLineDelete(line);
}

// Half the chord is 3 and the radius 5, so the centre lies sqrt(25 - 9) = 4 from the chord. The
// middle point is 5 from the centre: radius 5 without the flag has its centre at y = -4 and its
// middle at -4 + 5 = 1, and with the flag 4 + 5 = 9.
struct ArcCase {
    double radius;
    int large;
    double centreY;  // chord (0,0) -> (6,0), radius 5: centre at (3, +-4)
    double midY;     // the arc's middle point
};

TEST(Hv2grElements, ArcByRadiusRoundTripsWithBothSignsAndTheLargeFlag) {
    // Positive radius runs clockwise: the small arc bulges to the left of the chord.
    const ArcCase cases[] = {
        {5.0, 0, -4.0, 1.0},
        {5.0, 1, 4.0, 9.0},
        {-5.0, 0, 4.0, -1.0},
        {-5.0, 1, -4.0, -9.0},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " large " << c.large);
        LiLine* line = LiLineCreate(0, nullptr, 1);
        Point3d a = P(0, 0, 10), b = P(6, 0, 20);
        // The start element carries the radius and flag, so the calls below ask ea and not the end
        // point.
        LiElm* ea = LiLineAddP(line, nullptr, &a);
        LiLineAddArc2PTo(line, nullptr, &b, c.radius, c.large);

        double r = 0;
        int large = -1;
        ASSERT_EQ(boLiElmGet2pArc(line, ea, &r, &large), 1);
        EXPECT_DOUBLE_EQ(r, c.radius);
        EXPECT_EQ(large, c.large);
        r = 0;
        large = -1;
        // This getter serves three-point arcs as well, by working the radius out. For an arc by
        // radius it has to repeat the stored values, sign included.
        ASSERT_EQ(boLiElmGetRadius(line, ea, &r, &large), 1);
        EXPECT_DOUBLE_EQ(r, c.radius);
        EXPECT_EQ(large, c.large);

        double start = 0, radius = 0, sweep = 0;
        Point2d centre{};
        ASSERT_EQ(boLiElmGetStartDelta(line, ea, &start, &radius, &centre, &sweep), 1);
        EXPECT_NEAR(radius, 5.0, 1e-9);
        EXPECT_NEAR(centre.x, 3.0, 1e-9);
        EXPECT_NEAR(centre.y, c.centreY, 1e-9);
        // The radius returned above is positive for both directions; the direction is found only
        // in the sign of the sweep.
        EXPECT_EQ(sweep < 0, c.radius > 0);  // clockwise sweeps are negative
        // The flag picks the arc of more than half a turn.
        EXPECT_EQ(std::fabs(sweep) > kPi, c.large == 1);

        Point3d m;
        ASSERT_EQ(boLiElmGetOffsetPoint(line, ea, 0.5, &m), 1);
        EXPECT_NEAR(m.x, 3.0, 1e-9);
        EXPECT_NEAR(m.y, c.midY, 1e-9);
        // Height is interpolated along the arc, so halfway between 10 and 20 it is 15.
        EXPECT_NEAR(m.z, 15.0, 1e-9);

        // Length is measured in plan: radius times sweep, with the height difference of 10 left
        // out.
        double arcLen = 5.0 * std::fabs(sweep);
        EXPECT_NEAR(dLiLineLength(line), arcLen, 1e-9);
        Rect2d ext;
        vLiLineGetExtent(line, &ext);
        // The extent has to include the bulge, not just the end points, which both lie at y = 0.
        EXPECT_NEAR(c.midY > 0 ? ext.ymax : ext.ymin, c.midY, 1e-9);

        // Set on a plain element gives the same answers.
        LiLine* other = lineOf({a, b});
        // The radius can also be set on a straight segment whose end point already exists.
        ASSERT_EQ(boLiElmSet2pArc(other, LiElmGetFirst(other), c.radius, c.large), 1);
        EXPECT_NEAR(dLiLineLength(other), arcLen, 1e-9);
        vLiLineDelete(other);
        vLiLineDelete(line);
    }
}

TEST(Hv2grElements, ArcByRadiusRefusesZeroAndReadsOnlyArcs) {
    LiLine* line = lineOf({P(0, 0), P(6, 0)});
    LiElm* e = LiElmGetFirst(line);
    EXPECT_EQ(boLiElmSet2pArc(line, e, 0.0, 0), 0);
    EXPECT_EQ(boLiElmSet2pArc(line, e, NAN, 0), 0);
    // After the refused radii the element must still be straight.
    EXPECT_EQ(LiElmGetType(e), kLiElmStraight);
    double r = 0;
    // The flag output may be null when only the radius is wanted.
    EXPECT_EQ(boLiElmGet2pArc(line, e, &r, nullptr), 0);
    EXPECT_EQ(boLiElmGetRadius(line, e, &r, nullptr), 0);
    EXPECT_EQ(boLiElmGetStartDelta(line, e, nullptr, nullptr, nullptr, nullptr), 0);
    // A radius shorter than half the chord cannot be drawn: no arc data.
    ASSERT_EQ(boLiElmSet2pArc(line, e, 1.0, 0), 1);
    // The chord is 6 long, so a radius under 3 cannot span it. The value 1 is nevertheless stored,
    // and this getter reports it.
    EXPECT_EQ(boLiElmGetRadius(line, e, &r, nullptr), 1);
    // The last element of an open line starts no segment.
    ASSERT_EQ(boLiElmSet2pArc(line, LiElmGetLast(line), 4.0, 0), 1);
    EXPECT_EQ(boLiElmGetStartDelta(line, LiElmGetLast(line), nullptr, nullptr, nullptr,
                                   nullptr),
              0);
    // The last element of a closed line marked as a three-point arc's start has no
    // middle after it: no radius.
    vLiLineSetAsPolygon(line, 1);
    ASSERT_EQ(boLiElmSetType(line, LiElmGetLast(line), kLiElmArc3pStart), 1);
    EXPECT_EQ(boLiElmGetRadius(line, LiElmGetLast(line), &r, nullptr), 0);
    vLiLineDelete(line);
}

TEST(Hv2grElements, ThreePointArcMiddleIsItsOwnElement) {
    LiLine* line = lineOf({P(0, 0), P(10, 0), P(20, 0)});
    LiElm* first = LiElmGetFirst(line);
    Point3d m1 = P(5, 5), m2 = P(5, -5);
    // The element after first is a plain point, so a new middle is put in and the line grows from
    // 3 to 4 elements.
    ASSERT_EQ(boLiElmSet3pArcP2(line, first, &m1), 1);  // inserted
    EXPECT_EQ(typesOf(line), (std::vector<int>{2, 3, 0, 0}));
    Point3d got;
    ASSERT_EQ(boLiElmGet3pArcP2(line, first, &got), 1);
    EXPECT_DOUBLE_EQ(got.y, 5);
    // Now a middle already follows, so it is moved and the count stays 4.
    ASSERT_EQ(boLiElmSet3pArcP2(line, first, &m2), 1);  // updated in place
    EXPECT_EQ(typesOf(line).size(), 4u);
    ASSERT_EQ(boLiElmGet3pArcP2(line, first, &got), 1);
    EXPECT_DOUBLE_EQ(got.y, -5);
    // The question must go to the arc's start; the middle itself does not answer it.
    EXPECT_EQ(boLiElmGet3pArcP2(line, LiElmGetNext(line, first), &got), 0);
    // The last element of an open line has no end point to draw an arc to.
    EXPECT_EQ(boLiElmSet3pArcP2(line, LiElmGetLast(line), &m1), 0);

    // Over (5, -5) from west to east turns counter-clockwise: negative radius.
    double r = 0;
    int large = -1;
    // The circle through (0,0), (5,-5) and (10,0) has its centre at (5,0) and radius 5. Exactly
    // half a turn does not count as large.
    ASSERT_EQ(boLiElmGetRadius(line, first, &r, &large), 1);
    EXPECT_NEAR(r, -5.0, 1e-9);
    EXPECT_EQ(large, 0);
    // The half circle gives 5 pi and the straight segment from (10,0) to (20,0) gives 10.
    EXPECT_NEAR(dLiLineLength(line), 5.0 * kPi + 10.0, 1e-9);

    // Giving up type 2 gives up the middle's role; taking it again makes the next the
    // middle.
    ASSERT_EQ(boLiElmSetType(line, first, 0), 1);
    // The old middle stays in the line as an ordinary point, so there are still four elements.
    EXPECT_EQ(typesOf(line), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_EQ(boLiElmSetType(line, first, 2), 1);
    EXPECT_EQ(typesOf(line), (std::vector<int>{2, 3, 0, 0}));

    // boLiElmSet3pArc needs two elements after it.
    EXPECT_EQ(boLiElmSet3pArc(line, LiElmGetPrev(line, LiElmGetLast(line))), 0);
    vLiLineDelete(line);

    LiLine* l2 = lineOf({P(0, 0), P(5, 5), P(10, 0)});
    ASSERT_EQ(boLiElmSet3pArc(l2, LiElmGetFirst(l2)), 1);
    EXPECT_EQ(typesOf(l2), (std::vector<int>{2, 3, 0}));
    ASSERT_EQ(boLiElmGetRadius(l2, LiElmGetFirst(l2), &r, &large), 1);
    // Over (5,5) the arc runs clockwise, so the radius is positive.
    EXPECT_NEAR(r, 5.0, 1e-9);
    vLiLineDelete(l2);

    // The type may come before the points: the next point added is the middle.
    LiLine* l3 = lineOf({P(0, 0)}, 0);
    // Type 2 is accepted on a lone point. The next point added then gets type 3 by itself, and the
    // one after it is the plain end.
    ASSERT_EQ(boLiElmSetType(l3, LiElmGetFirst(l3), 2), 1);
    Point2d mid2{5, 5}, end2{10, 0};
    LiLineAddP2d(l3, nullptr, &mid2);
    LiLineAddP2d(l3, nullptr, &end2);
    EXPECT_EQ(typesOf(l3), (std::vector<int>{2, 3, 0}));
    EXPECT_NEAR(dLiLineLength(l3), 5.0 * kPi, 1e-9);
    vLiLineDelete(l3);
}

TEST(Hv2grElements, AddArc3PToAndArc3PMakeStartMiddleEnd) {
    LiLine* line = LiLineCreate(0, nullptr, 1);
    Point3d s = P(0, 0), m = P(5, 5), e = P(10, 0);
    EXPECT_EQ(LiLineAddArc3PTo(line, nullptr, &m, &e), nullptr);  // nothing to start from
    LiLineAddP(line, nullptr, &s);
    LiElm* end = LiLineAddArc3PTo(line, nullptr, &m, &e);
    ASSERT_NE(end, nullptr);
    // The returned element is the arc's end, not its middle.
    EXPECT_EQ(end, LiElmGetLast(line));
    EXPECT_EQ(typesOf(line), (std::vector<int>{2, 3, 0}));

    // A start somewhere else is added; after a part end it is added even in place.
    Point3d s2 = P(20, 0), m2 = P(25, 5), e2 = P(30, 0);
    // The line ends at (10,0) and this arc starts at (20,0), so the start is added as an element,
    // with a straight segment leading to it.
    LiLineAddArc3P(line, nullptr, &s2, &m2, &e2);
    EXPECT_EQ(typesOf(line), (std::vector<int>{2, 3, 0, 2, 3, 0}));
    ASSERT_EQ(boLiElmSetType(line, LiElmGetLast(line), 97), 1);
    // The arc starts at (30,0), where the line ends. That element now closes a part and cannot
    // also start a segment, so the point is added again.
    LiLineAddArc3P(line, nullptr, &e2, &m2, &s2);
    EXPECT_EQ(typesOf(line), (std::vector<int>{2, 3, 0, 2, 3, 97, 2, 3, 0}));
    vLiLineDelete(line);
}

TEST(Hv2grElements, InvisiblePointsBeginParts) {
    LiLine* line = LiLineCreate(0, nullptr, 1);
    Point3d a = P(0, 0), b = P(1, 0), c = P(5, 5), d = P(6, 5);
    LiLineAddPInvisible(line, nullptr, &a);  // first point: nothing to mark
    LiLineAddP(line, nullptr, &b);
    // The mark goes on the element before the new point: b becomes 97, and c starts the second
    // part.
    LiLineAddPInvisible(line, nullptr, &c);
    LiLineAddP(line, nullptr, &d);
    EXPECT_EQ(typesOf(line), (std::vector<int>{0, 97, 0, 0}));
    // Parts do not join: the length is that of the two parts.
    EXPECT_DOUBLE_EQ(dLiLineLength(line), 2.0);
    // With a position, that element ends its part.
    Point3d x = P(0.5, 3);
    // The first element gets the 97, and x follows it as the start of a new part running to b.
    LiLineAddPInvisible(line, LiElmGetFirst(line), &x);
    EXPECT_EQ(typesOf(line), (std::vector<int>{97, 0, 97, 0, 0}));

    // Polygons: rings, with the island's area taken off.
    YgPolygon* poly = YgPolygonCreate(0, nullptr, 0);
    // The outer ring runs counter-clockwise and has area 100. The island below runs clockwise and
    // has area -4.
    for (Point3d p : {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}) YgPolygonAddP(poly, nullptr, &p);
    Point3d i0 = P(2, 2);
    YgPolygonAddPInvisible(poly, nullptr, &i0);
    for (Point3d p : {P(2, 4), P(4, 4), P(4, 2)}) YgPolygonAddP(poly, nullptr, &p);
    EXPECT_EQ(typesOf(poly), (std::vector<int>{0, 0, 0, 97, 0, 0, 0, 0}));
    // The signed areas add up to 100 - 4 = 96.
    EXPECT_DOUBLE_EQ(dYgPolygonArea(poly, nullptr), 96.0);
    double perimeter = 0;
    dYgPolygonArea(poly, &perimeter);
    // The perimeter counts both rings, closing segments included: 40 + 8.
    EXPECT_DOUBLE_EQ(perimeter, 48.0);
    // With 1 as the second argument the parts add up without their signs: 100 + 4.
    EXPECT_DOUBLE_EQ(dLiLineArea(poly, 1), 104.0);
    // The 97 stands on the outer ring's last element, so the island starts one element after it.
    LiElm* island = YgElmGetFirst(poly);
    while (YgElmGetType(island) != 97) island = YgElmGetNext(poly, island);
    island = YgElmGetNext(poly, island);
    EXPECT_DOUBLE_EQ(dLiLinePartArea(poly, island), -4.0);
    EXPECT_DOUBLE_EQ(dLiLinePartArea(poly, YgElmGetFirst(poly)), 100.0);
    vYgPolygonDelete(poly);
    vLiLineDelete(line);
}

TEST(Hv2grElements, CircleByCentrePointAndArcByCentre) {
    LiLine* line = LiLineCreate(0, nullptr, 1);
    Point3d centre = P(5, 5, 7);
    // A zero radius is refused and must leave the line empty, as the type list further down shows.
    EXPECT_EQ(LiLineAddArcOrCircleByCentrepoint(line, nullptr, &centre, 0.0, 0, 2 * kPi),
              nullptr);
    LiElm* e = LiLineAddArcOrCircleByCentrepoint(line, nullptr, &centre, 2.0, 0.0, 2 * kPi);
    ASSERT_NE(e, nullptr);
    // A full circle is stored as two arcs and an end point. A single arc would start and end at
    // the same point, and its radius alone would not fix a centre.
    EXPECT_EQ(typesOf(line), (std::vector<int>{1, 1, 0}));
    // With radius 2 the circumference is 2 pi r = 4 pi, and the area pi r squared is 4 pi too.
    EXPECT_NEAR(dLiLineLength(line), 4 * kPi, 1e-9);
    EXPECT_NEAR(dLiLineArea(line, 0), 4 * kPi, 1e-9);  // counter-clockwise: positive
    Rect2d r;
    vLiLineGetExtent(line, &r);
    EXPECT_NEAR(r.xmin, 3, 1e-9);
    EXPECT_NEAR(r.ymax, 7, 1e-9);
    Point3d p;
    vLiElmGetP(line, e, &p);
    // Angle 0 puts the element at x = 5 + 2, and its height comes from the centre point.
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_DOUBLE_EQ(p.z, 7);
    vLiLineDelete(line);

    // A quarter arc clockwise from the top: continues from a point already there.
    LiLine* arc = lineOf({P(5, 7, 7)});
    // The last two arguments are the start angle and the sweep. The start, (5,7), is already the
    // line's last point and is not repeated; a quarter turn clockwise ends at angle 0, which is
    // (7,5).
    LiLineAddArcOrCircleByCentrepoint(arc, nullptr, &centre, 2.0, kPi / 2, -kPi / 2);
    EXPECT_EQ(typesOf(arc), (std::vector<int>{1, 0}));
    double rad = 0;
    ASSERT_EQ(boLiElmGet2pArc(arc, LiElmGetFirst(arc), &rad, nullptr), 1);
    // A clockwise arc is stored with a positive radius.
    EXPECT_DOUBLE_EQ(rad, 2.0);
    vLiElmGetP(arc, LiElmGetLast(arc), &p);
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_NEAR(p.y, 5, 1e-9);
    vLiLineDelete(arc);
}

TEST(Hv2grElements, ReverseKeepsTheShape) {
    // (0,0) -arc r 5-> (6,0) -3p via (9,3)-> (12,0) -> (20,0)
    LiLine* line = LiLineCreate(0, nullptr, 1);
    Point3d a = P(0, 0), b = P(6, 0), c = P(9, 3), d = P(12, 0), e = P(20, 0);
    LiLineAddP(line, nullptr, &a);
    LiLineAddArc2PTo(line, nullptr, &b, 5.0, 0);
    LiLineAddArc3PTo(line, nullptr, &c, &d);
    LiLineAddP(line, nullptr, &e);
    ASSERT_EQ(typesOf(line), (std::vector<int>{1, 2, 3, 0, 0}));
    double len = dLiLineLength(line);
    Rect2d before;
    vLiLineGetExtent(line, &before);

    vLiLineReverse(line);
    // Each type moves to the other end of its segment. Backwards the line runs straight from
    // (20,0), then from (12,0) over (9,3), then by radius from (6,0), which gives 0, 2, 3, 1, 0.
    EXPECT_EQ(typesOf(line), (std::vector<int>{0, 2, 3, 1, 0}));
    double r = 0;
    ASSERT_EQ(boLiElmGet2pArc(line, LiElmGetPrev(line, LiElmGetLast(line)), &r, nullptr), 1);
    // The same curve run the other way turns the other way, so the radius changes sign.
    EXPECT_DOUBLE_EQ(r, -5.0);
    Point3d mid;
    // The arc now starts at the second element, while its middle point is the same as before.
    ASSERT_EQ(boLiElmGet3pArcP2(line, LiElmGetNext(line, LiElmGetFirst(line)), &mid), 1);
    EXPECT_DOUBLE_EQ(mid.x, 9);
    EXPECT_NEAR(dLiLineLength(line), len, 1e-9);
    Rect2d after;
    vLiLineGetExtent(line, &after);
    EXPECT_NEAR(after.ymax, before.ymax, 1e-9);
    EXPECT_NEAR(after.ymin, before.ymin, 1e-9);

    // Reversing twice must restore the types and the radius sign.
    vLiLineReverse(line);
    EXPECT_EQ(typesOf(line), (std::vector<int>{1, 2, 3, 0, 0}));
    ASSERT_EQ(boLiElmGet2pArc(line, LiElmGetFirst(line), &r, nullptr), 1);
    EXPECT_DOUBLE_EQ(r, 5.0);
    vLiLineDelete(line);

    // A closed ring whose closing segment is a three-point arc (its double point
    // dropped on closing) keeps that arc, turned round, through both reversals.
    LiLine* ring = lineOf({P(0, 0), P(10, 0), P(10, 10)});
    Point3d ringMid = P(-5, 5), ringEnd = P(0, 0);
    LiLineAddArc3PTo(ring, nullptr, &ringMid, &ringEnd);
    // The arc ends on the ring's first point. Closing drops that repeated end, so the middle (type
    // 3) is the last element and the arc ends at the first one.
    ASSERT_EQ(boLiLineCheckAndSetAsPolygon(ring, 1), 1);
    ASSERT_EQ(typesOf(ring), (std::vector<int>{0, 0, 2, 3}));
    const double ringLen = dLiLineLength(ring), ringArea = dLiLineArea(ring, 0);
    vLiLineGetExtent(ring, &before);
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        vLiLineReverse(ring);
        // First the arc runs from the ring's first point through its middle.
        if (turn == 1) {
            // The closing arc used to end at the first point, so the reversed ring begins with it:
            // start, middle, then two straight segments.
            EXPECT_EQ(typesOf(ring), (std::vector<int>{2, 3, 0, 0}));
        }
        EXPECT_NEAR(dLiLineLength(ring), ringLen, 1e-9);
        // The area's sign follows the direction of the ring, so it flips on the first turn and
        // comes back on the second.
        EXPECT_NEAR(dLiLineArea(ring, 0), turn == 1 ? -ringArea : ringArea, 1e-9);
        vLiLineGetExtent(ring, &after);
        EXPECT_NEAR(after.xmin, before.xmin, 1e-9);
        EXPECT_NEAR(after.ymax, before.ymax, 1e-9);
    }
    vLiLineDelete(ring);
}

TEST(Hv2grElements, ReverseTurnsPartsAndReversePartsKeepsTheirOrder) {
    YgPolygon* poly = YgPolygonCreate(0, nullptr, 1);
    for (Point3d p : {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}) YgPolygonAddP(poly, nullptr, &p);
    Point3d i0 = P(2, 2);
    YgPolygonAddPInvisible(poly, nullptr, &i0);
    for (Point3d p : {P(4, 2), P(4, 4)}) YgPolygonAddP(poly, nullptr, &p);
    double area = dYgPolygonArea(poly, nullptr);  // 100 + 2 (both counter-clockwise)
    EXPECT_DOUBLE_EQ(area, 102.0);

    // Each ring is turned within its own place: the four outer elements still come first, and only
    // the sign of the area changes.
    vYgPolygonReverseParts(poly);
    EXPECT_EQ(typesOf(poly), (std::vector<int>{0, 0, 0, 97, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(dYgPolygonArea(poly, nullptr), -102.0);
    Point3d p;
    vYgElmGetP(poly, YgElmGetFirst(poly), &p);
    EXPECT_DOUBLE_EQ(p.y, 10);  // (0,10) now leads the outer ring

    vYgPolygonReverse(poly);  // parts swap: the island comes first
    EXPECT_EQ(typesOf(poly), (std::vector<int>{0, 0, 97, 0, 0, 0, 0}));
    // Both rings are turned once more, so the area is positive again.
    EXPECT_DOUBLE_EQ(dYgPolygonArea(poly, nullptr), 102.0);

    // Sorting for islands puts the outer ring first and turns the island round.
    EXPECT_EQ(iYgPolygonSortPartsForIslands(poly, 1), 2);
    EXPECT_EQ(typesOf(poly), (std::vector<int>{0, 0, 0, 97, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(dYgPolygonArea(poly, nullptr), 98.0);
    EXPECT_DOUBLE_EQ(dLiLinePartArea(poly, YgElmGetFirst(poly)), 100.0);
    vYgPolygonDelete(poly);
}

TEST(Hv2grElements, MakeStraightPartsReplacesTheArc) {
    LiLine* line = lineOf({P(0, 0, 0)});
    Point3d end = P(10, 0, 8);
    LiLineAddArc2PTo(line, nullptr, &end, -5.0, 0);  // half circle below the chord
    LiElm* first = LiElmGetFirst(line);
    // Zero parts is refused and the arc stays.
    EXPECT_EQ(boLiElmMakeStraightParts(line, first, 0), 0);
    // Four parts put three new points between the ends, 45 degrees apart on the circle around
    // (5,0).
    ASSERT_EQ(boLiElmMakeStraightParts(line, first, 4), 1);
    EXPECT_EQ(typesOf(line), (std::vector<int>{0, 0, 0, 0, 0}));
    std::vector<Point3d> pts = pointsOf(line);
    for (const Point3d& p : pts) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5.0, 1e-9);
    // The middle one of the five points is the bottom of the half circle, with half of the height
    // 8.
    EXPECT_NEAR(pts[2].y, -5.0, 1e-9);
    EXPECT_NEAR(pts[2].z, 4.0, 1e-9);
    EXPECT_EQ(boLiElmMakeStraightParts(line, first, 2), 0);  // straight now
    vLiLineDelete(line);

    LiLine* l3 = lineOf({P(0, 0), P(5, 5), P(10, 0)});
    ASSERT_EQ(boLiElmSet3pArc(l3, LiElmGetFirst(l3)), 1);
    // The old middle element is replaced, not kept beside the new points. Two parts need one
    // division point, which falls on the old middle (5,5), so there are still three points.
    ASSERT_EQ(boLiElmMakeStraightParts(l3, LiElmGetFirst(l3), 2), 1);
    pts = pointsOf(l3);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1].x, 5, 1e-9);
    EXPECT_NEAR(pts[1].y, 5, 1e-9);
    EXPECT_EQ(typesOf(l3), (std::vector<int>{0, 0, 0}));
    vLiLineDelete(l3);
}

TEST(Hv2grElements, ArcSplitCount) {
    // A chord may stray from the arc by at most tol, which allows an angle of 2 acos(1 - tol /
    // radius) per part. For tol 0.02 and radius 10 that is about 0.1265, and 2 pi / 0.1265 = 49.7
    // rounds up to 50. A tolerance above the diameter, a zero or NaN radius and a zero sweep give
    // 1 part; a zero tolerance stops at 100000.
    struct Case {
        double tol, radius, sweep;
        int expected;
    } const cases[] = {
        {0.02, 10.0, 2 * kPi, 50},  // chord angle 2 acos(0.998)
        {0.02, -10.0, -2 * kPi, 50},
        {30.0, 10.0, 2 * kPi, 1},
        {0.02, 0.0, 1.0, 1},
        {0.02, 10.0, 0.0, 1},
        {0.0, 10.0, 1.0, 100000},
        {0.02, NAN, 1.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iGrArcSplitCount(c.tol, c.radius, c.sweep), c.expected)
            << c.tol << " " << c.radius << " " << c.sweep;
    }
}

TEST(Hv2grElements, ElementListOperations) {
    // Joining: a common point is not repeated and keeps the joined segment's type.
    LiLine* dst = lineOf({P(0, 0), P(5, 0)});
    LiLine* src = lineOf({P(5, 0), P(8, 0), P(9, 1)});
    ASSERT_EQ(boLiElmSet2pArc(src, LiElmGetFirst(src), 2.0, 0), 1);
    // src starts at (5,0), where dst ends. That point is kept once and takes over the arc type, so
    // 2 + 3 points give 4 elements.
    ASSERT_EQ(boLiLineAddElements(dst, src), 1);
    EXPECT_EQ(typesOf(dst), (std::vector<int>{0, 1, 0, 0}));

    // Copying a range; a closed source runs over its start.
    LiLine* ring = lineOf({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
    // This is the third corner, (10,10).
    LiElm* e2 = LiElmGetNext(ring, LiElmGetNext(ring, LiElmGetFirst(ring)));
    LiLine* piece = LiLineCreate(0, nullptr, 1);
    // The first element lies before e2, so in an open line the range would run backwards and is
    // refused.
    EXPECT_EQ(boLiLineElmsCopyFromTo(piece, ring, e2, LiElmGetFirst(ring)), 0);  // open
    vLiLineSetAsPolygon(ring, 1);
    // Once closed, the range passes the end of the list and goes on at the start: (10,10), (0,10),
    // (0,0).
    ASSERT_EQ(boLiLineElmsCopyFromTo(piece, ring, e2, LiElmGetFirst(ring)), 1);
    std::vector<Point3d> pts = pointsOf(piece);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].y, 10);
    EXPECT_DOUBLE_EQ(pts[2].x, 0);
    // The start element belongs to src and not to ring, so the copy is refused.
    EXPECT_EQ(boLiLineElmsCopyFromTo(piece, ring, LiElmGetFirst(src), e2), 0);

    // Whole copies.
    ASSERT_EQ(boLiLineElmsCopy(piece, src), 1);
    // The copied elements replace the three from the ring and are not added to them.
    EXPECT_EQ(typesOf(piece), (std::vector<int>{1, 0, 0}));
    vLiLineDeleteElms(piece);
    EXPECT_EQ(LiElmGetFirst(piece), nullptr);

    LiLine* flat = LiLineCreate(3, "name", 0);
    vLiLineSetHeight(flat, 12.5);
    Point2d q{1, 1};
    LiLineAddP2d(flat, nullptr, &q);
    vLiLineSetAsPolygon(flat, 1);
    // Unlike the element copy above, this takes over the 2D state, the closed state, the height
    // and the name. The id is left out: piece keeps 0, not 3.
    ASSERT_EQ(boLiLineCopy(piece, flat), 1);
    EXPECT_EQ(boLiLineIs3d(piece), 0);
    EXPECT_EQ(boLiLineIsPolygon(piece), 1);
    double h = 0;
    ASSERT_EQ(boLiLineGetHeight(piece, &h), 1);
    EXPECT_DOUBLE_EQ(h, 12.5);
    EXPECT_STREQ(sLiLineGetField(piece), "name");
    EXPECT_EQ(lLiLineGetID(piece), 0);

    // Into a polygon, forward and reversed.
    YgPolygon* poly = YgPolygonCreate(0, nullptr, 1);
    ASSERT_EQ(boYgPolygonAddElements(poly, src), 1);
    // The reversed copy starts at (9,1), where poly now ends. Marking the end of the part first
    // keeps the two runs apart, so the point is held twice and six elements result.
    ASSERT_EQ(boYgElmSetType(poly, YgElmGetLast(poly), 97), 1);
    ASSERT_EQ(boYgPolygonAddElementsReverse(poly, src), 1);
    EXPECT_EQ(typesOf(poly), (std::vector<int>{1, 0, 97, 0, 1, 0}));
    double r = 0;
    // In the reversed copy the arc is the last segment, so the element before the last carries it,
    // with the sign of its radius changed.
    ASSERT_EQ(boYgElmGetRadius(poly, LiElmGetPrev(poly, YgElmGetLast(poly)), &r, nullptr), 1);
    EXPECT_DOUBLE_EQ(r, -2.0);

    vLiLineDelete(dst);
    vLiLineDelete(src);
    vLiLineDelete(ring);
    vLiLineDelete(piece);
    vLiLineDelete(flat);
    vYgPolygonDelete(poly);
}

}  // namespace

namespace {

// Repeated points of a polygon's rings go: zero-length straight segments and the closing
// double point; an arc's points and a second ring stay.
TEST(PolygonDoublePoints, RepeatedStraightPointsAndClosingPointsGo) {
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    YgPolygon *p = YgPolygonsCreate3dLine(polygons, 0, "");
    // The ring holds (1,0) twice in a row and ends on its first point. Removing both repeats
    // leaves four of the six points.
    const Point3d ring[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (const Point3d &q : ring) YgPolygonAddP(p, nullptr, &q);
    const Point3d island[] = {{0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.4, 0.4, 0}};
    // This puts the part-end mark on the ring's closing point, the very one to be removed, so the
    // mark has to pass to (0,1) or the two rings would run together.
    YgPolygonAddPInvisible(p, nullptr, &island[0]);
    YgPolygonAddP(p, nullptr, &island[1]);
    YgPolygonAddP(p, nullptr, &island[2]);
    vYsPolygRemoveDoublePoints(p);
    std::vector<std::pair<double, int>> got;
    for (YgElm *e = YgElmGetFirst(p); e; e = YgElmGetNext(p, e)) {
        Point3d q;
        vYgElmGetP(p, e, &q);
        // Position and type are packed into one pair, with x + 10 y as the position: (1,1) becomes
        // 11 and (0.4, 0.2) becomes 2.4.
        got.emplace_back(q.x + 10 * q.y, YgElmGetType(e));
    }
    const std::vector<std::pair<double, int>> want = {{0, 0}, {1, 0}, {11, 0}, {10, kLiElmPartEnd}, {2.2, 0}, {2.4, 0}, {4.4, 0}};
    EXPECT_EQ(got, want);
    // A null polygon is accepted and nothing happens.
    vYsPolygRemoveDoublePoints(nullptr);
    vYgPolygonsDelete(polygons);
}

}  // namespace
