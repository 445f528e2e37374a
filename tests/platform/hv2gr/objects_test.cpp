// Object properties: point and text positions, GUIDs, the common height of 2D objects,
// closing lines, and the measures and rectangle tests of lines and polygons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hv2gr/hv2gr.h"

namespace {

Point3d P(double x, double y, double z = 0.0) {
    return Point3d{x, y, z};
}

// Builds a line outside any collection, so the caller must delete it. The null place argument
// appends, which keeps the elements in the order of the list.
LiLine* lineOf(std::initializer_list<Point3d> pts, int is3d = 1) {
    LiLine* l = LiLineCreate(0, nullptr, is3d);
    for (const Point3d& p : pts) LiLineAddP(l, nullptr, &p);
    return l;
}

// Counts stored elements only. The segment that closes a polygon is not an element of its own, so
// a closed square counts four.
int countOf(const LiLine* line) {
    int n = 0;
    for (LiElm* e = LiElmGetFirst(line); e != nullptr; e = LiElmGetNext(line, e)) ++n;
    return n;
}

TEST(Hv2grObjects, PointsAndTextsKeepTheirPositions) {
    PoPoints* points = PoPointsCreate(8);
    PoPoint* pt = PoPointsCreatePoint(points, 3, 1, 2, 3, "lbl", "");
    const Point3d* p = pPoPointGetP(pt);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->z, 3);
    Point2d xy{7, 8};
    vPoPointSetP2d(pt, &xy);
    EXPECT_DOUBLE_EQ(dPoPointGetZ(pt), -99999.0);  // 2D: no height
    // Setting one coordinate leaves the others alone: y is still 8 from the 2D position, and
    // setting z gives the point a height again.
    vPoPointSetX(pt, 9);
    vPoPointSetZ(pt, 4);
    EXPECT_DOUBLE_EQ(pPoPointGetP2d(pt)->x, 9);
    EXPECT_DOUBLE_EQ(pPoPointGetP2d(pt)->y, 8);
    EXPECT_DOUBLE_EQ(dPoPointGetX(pt), 9);
    EXPECT_DOUBLE_EQ(dPoPointGetY(pt), 8);
    EXPECT_DOUBLE_EQ(dPoPointGetZ(pt), 4);
    vPoPointSetRotation(pt, 1.25);
    EXPECT_DOUBLE_EQ(dPoPointGetRotation(pt), 1.25);
    vPoPointSetID(points, pt, 11);
    EXPECT_EQ(lPoPointGetID(pt), 11);

    TeTexts* texts = TeTextsCreate(0);
    TeText* t = TeTextsCreateText(texts, 4, 10, 20, "", "Hello");
    EXPECT_STREQ(sTeTextGetLabel(t), "Hello");
    // A text created from x and y alone starts with -99999 as its height, the same value a point
    // gets from a 2D position.
    EXPECT_DOUBLE_EQ(dTeTextGetZ(t), -99999.0);
    Point3d tp = P(1, 2, 3);
    vTeTextSetP(t, &tp);
    vTeTextSetY(t, 5);
    EXPECT_DOUBLE_EQ(pTeTextGetP2d(t)->y, 5);
    EXPECT_DOUBLE_EQ(dTeTextGetX(t), 1);
    EXPECT_DOUBLE_EQ(dTeTextGetZ(t), 3);
    EXPECT_DOUBLE_EQ(pTeTextGetP(t)->y, 5);
    // The alignment is kept as given, with both bits: 4 + 64 = 68.
    vTeTextSetAlign(t, 4 | 64);
    EXPECT_EQ(iTeTextGetAlign(t), 68);
    vTeTextSetRotation(t, -0.5);
    EXPECT_DOUBLE_EQ(dTeTextGetRotation(t), -0.5);
    // A null label clears the text, and the getter then answers with an empty string rather than
    // null.
    vTeTextSetLabel(t, nullptr);
    EXPECT_STREQ(sTeTextGetLabel(t), "");

    // Null handles answer with neutral values.
    EXPECT_EQ(pPoPointGetP(nullptr), nullptr);
    EXPECT_STREQ(sTeTextGetLabel(nullptr), "");
    vPoPointSetP(nullptr, &tp);

    // The point and the text belong to their collections, so deleting those is the only clean-up.
    vPoPointsDelete(points);
    vTeTextsDelete(texts);
}

TEST(Hv2grObjects, GuidIsBoundedBothWays) {
    LiLine* line = LiLineCreate(0, nullptr, 1);
    char buf[48];
    vLiLineGetGuid(line, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    std::string longGuid(60, 'g');
    vLiLineSetGuid(line, longGuid.c_str());
    vLiLineGetGuid(line, buf, sizeof buf);
    // The stored GUID is cut at 46 characters, which fits the 48-byte buffer, so the loss happens
    // on setting and not on reading.
    EXPECT_EQ(std::string(buf), std::string(46, 'g'));
    // The array starts without a terminator, so the comparison holds only if the getter writes one
    // after the four characters that fit.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    vLiLineGetGuid(line, small, sizeof small);
    EXPECT_STREQ(small, "gggg");
    vLiLineGetGuid(line, small, 0);  // size 0: untouched
    EXPECT_STREQ(small, "gggg");
    vLiLineSetGuid(line, "");
    vLiLineGetGuid(line, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    vLiLineDelete(line);
}

TEST(Hv2grObjects, TwoDimensionalObjectsHaveOneCommonHeight) {
    // In a 2D line the heights 5 and 6 of the added points are not used. Until a common height is
    // set, each element reads -99999.
    LiLine* flat = LiLineCreate(0, nullptr, 0);
    Point3d a = P(0, 0, 5), b = P(1, 0, 6);
    LiLineAddP(flat, nullptr, &a);
    LiLineAddP(flat, nullptr, &b);
    double h = 0;
    EXPECT_EQ(boLiLineGetHeight(flat, &h), 0);  // missing height
    Point3d got;
    vLiElmGetP(flat, LiElmGetFirst(flat), &got);
    EXPECT_DOUBLE_EQ(got.z, -99999.0);

    vLiLineSetHeight(flat, 12.5);
    ASSERT_EQ(boLiLineGetHeight(flat, &h), 1);
    EXPECT_DOUBLE_EQ(h, 12.5);
    // The common height is read through the elements too, though none of them was changed.
    vLiElmGetP(flat, LiElmGetLast(flat), &got);
    EXPECT_DOUBLE_EQ(got.z, 12.5);

    // This is half a unit from the missing-height value -99999 and is still treated as missing.
    vLiLineSetHeight(flat, -99998.5);  // does not count
    EXPECT_EQ(boLiLineGetHeight(flat, &h), 0);

    // A 3D line has no common height.
    LiLine* line = lineOf({P(0, 0, 1), P(1, 1, 2)});
    // On a 3D line the call changes nothing: the last element keeps its own height of 2.
    vLiLineSetHeight(line, 7);
    EXPECT_EQ(boLiLineGetHeight(line, &h), 0);
    vLiElmGetP(line, LiElmGetLast(line), &got);
    EXPECT_DOUBLE_EQ(got.z, 2);

    // 2D keeping the elements: the height is the first one's, rounded; back to 3D the
    // elements still have their own.
    ASSERT_EQ(boLiLineSetAs2dAndPreserveElements(line, 3), 1);
    // With three decimals 1.00049 rounds to 1.000, so the expected common height is exactly 1. The
    // conversion is repeated on a line that is already 2D and must succeed again.
    Point3d c = P(0, 0, 1.00049);
    vLiElmSetP(line, LiElmGetFirst(line), &c);
    ASSERT_EQ(boLiLineSetAs2dAndPreserveElements(line, 3), 1);
    EXPECT_EQ(boLiLineIs3d(line), 0);
    ASSERT_EQ(boLiLineGetHeight(line, &h), 1);
    EXPECT_DOUBLE_EQ(h, 1.0);
    vLiLineSetAs3d(line);
    vLiElmGetP(line, LiElmGetLast(line), &got);
    EXPECT_DOUBLE_EQ(got.z, 2);
    // Ten decimals are refused.
    EXPECT_EQ(boLiLineSetAs2dAndPreserveElements(line, 10), 0);

    // Plain 2D drops the elements' heights; 3D again gives them the common height.
    vLiLineSetAs2d(line);
    vLiLineSetHeight(line, 40);
    vLiLineSetAs3d(line);
    vLiElmGetP(line, LiElmGetFirst(line), &got);
    EXPECT_DOUBLE_EQ(got.z, 40);

    // A polygon without elements can hold a common height as well.
    YgPolygon* poly = YgPolygonCreate(0, nullptr, 1);
    vYgPolygonSetAs2d(poly);
    vYgPolygonSetHeight(poly, 3.5);
    EXPECT_EQ(boYgPolygonIs3d(poly), 0);
    ASSERT_EQ(boYgPolygonGetHeight(poly, &h), 1);
    EXPECT_DOUBLE_EQ(h, 3.5);

    vLiLineDelete(flat);
    vLiLineDelete(line);
    vYgPolygonDelete(poly);
}

TEST(Hv2grObjects, CheckAndSetAsPolygon) {
    // Each inner vector is one ring. The expected value is both the return value and the polygon
    // mark afterwards. For "two rings" 4 + 4 points lose one double each and leave 6, while for
    // "second ring open" all 4 + 3 = 7 stay, because a refused check removes nothing, not even
    // from the ring that does close.
    struct Case {
        const char* what;
        std::vector<std::vector<Point3d>> parts;
        int removeDouble;
        int expected;
        int countAfter;
    } const cases[] = {
        {"open", {{P(0, 0), P(1, 0), P(1, 1)}}, 1, 0, 3},
        {"closes", {{P(0, 0), P(1, 0), P(1, 1), P(0, 0)}}, 1, 1, 3},
        {"closes, double kept", {{P(0, 0), P(1, 0), P(1, 1), P(0, 0)}}, 0, 1, 4},
        {"too short", {{P(0, 0), P(0, 0)}}, 1, 0, 2},
        {"two rings",
         {{P(0, 0), P(4, 0), P(4, 4), P(0, 0)}, {P(1, 1), P(2, 1), P(2, 2), P(1, 1)}},
         1,
         1,
         6},
        {"second ring open",
         {{P(0, 0), P(4, 0), P(4, 4), P(0, 0)}, {P(1, 1), P(2, 1), P(2, 2)}},
         1,
         0,
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiLine* line = LiLineCreate(0, nullptr, 1);
        for (size_t i = 0; i < c.parts.size(); ++i) {
            for (size_t k = 0; k < c.parts[i].size(); ++k) {
                const Point3d& p = c.parts[i][k];
                // An invisible point starts a new part, so the first point of each later ring is
                // added this way and no segment joins the rings.
                if (k == 0 && i > 0) {
                    LiLineAddPInvisible(line, nullptr, &p);
                } else {
                    LiLineAddP(line, nullptr, &p);
                }
            }
        }
        EXPECT_EQ(boLiLineCheckAndSetAsPolygon(line, c.removeDouble), c.expected);
        EXPECT_EQ(boLiLineIsPolygon(line), c.expected);
        EXPECT_EQ(countOf(line), c.countAfter);
        vLiLineDelete(line);
    }

    // The second form may also ask for the heights to agree.
    LiLine* line = lineOf({P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 0, 2)});
    // The end points agree in x and y but have heights 1 and 2. The first call refuses and leaves
    // all four elements, so the second, which ignores heights, still finds the double point to
    // remove.
    EXPECT_EQ(boLiLineCheckAndSetAsPolygon2(line, 1, 1), 0);
    EXPECT_EQ(boLiLineCheckAndSetAsPolygon2(line, 1, 0), 1);
    EXPECT_EQ(countOf(line), 3);
    vLiLineDelete(line);
}

TEST(Hv2grObjects, ClosedLinesMeasureTheirClosingSegment) {
    LiLine* line = lineOf({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
    EXPECT_DOUBLE_EQ(dLiLineLength(line), 30.0);
    EXPECT_DOUBLE_EQ(dLiLineArea(line, 0), 100.0);  // an open part is closed by a chord
    // Closing adds the fourth side without adding an element: 30 + 10 = 40.
    vLiLineSetAsPolygon(line, 1);
    EXPECT_DOUBLE_EQ(dLiLineLength(line), 40.0);
    vLiLineReverse(line);
    // Area is signed, positive when the ring runs counterclockwise, so reversing gives -100. The
    // flag 1 asks for the size without the sign.
    EXPECT_DOUBLE_EQ(dLiLineArea(line, 0), -100.0);
    EXPECT_DOUBLE_EQ(dLiLineArea(line, 1), 100.0);

    // The closing double point comes back for writers that want it, once.
    vLiLineClosedDoublePointsInsert(line);
    EXPECT_EQ(countOf(line), 5);
    Point3d first, last;
    vLiElmGetP(line, LiElmGetFirst(line), &first);
    vLiElmGetP(line, LiElmGetLast(line), &last);
    EXPECT_DOUBLE_EQ(first.x, last.x);
    EXPECT_DOUBLE_EQ(first.y, last.y);
    // A second call finds the double point already there and adds nothing. The length stays 40
    // because the segment from the double point back to the start has no length.
    vLiLineClosedDoublePointsInsert(line);
    EXPECT_EQ(countOf(line), 5);
    EXPECT_DOUBLE_EQ(dLiLineLength(line), 40.0);

    // A closing arc: the last element's segment runs back to the start.
    LiLine* half = lineOf({P(0, 0), P(10, 0)});
    // Two elements are enough for a closed shape when one segment is an arc. Radius 5 on a chord
    // of 10 is a half circle, with area 25π / 2 = 12.5π and arc length 5π.
    vLiLineSetAsPolygon(half, 1);
    ASSERT_EQ(boLiElmSet2pArc(half, LiElmGetLast(half), 5.0, 0), 1);
    // East along y = 0, then clockwise back over the bottom: a clockwise half disc.
    EXPECT_NEAR(dLiLineArea(half, 0), -12.5 * 3.14159265358979323846, 1e-9);
    EXPECT_NEAR(dLiLineLength(half), 10.0 + 5.0 * 3.14159265358979323846, 1e-9);
    // Reversed, the closing arc moves to the new last element and turns round.
    vLiLineReverse(half);
    EXPECT_EQ(LiElmGetType(LiElmGetFirst(half)), kLiElmStraight);
    EXPECT_NEAR(dLiLineArea(half, 0), 12.5 * 3.14159265358979323846, 1e-9);
    // Reversing twice restores the order, so the last element starts at (10, 0) again and its arc
    // ends at the first point, x = 0.
    vLiLineReverse(half);
    Point3d endP;
    vLiElmGetEndP(half, LiElmGetLast(half), &endP);
    EXPECT_DOUBLE_EQ(endP.x, 0);
    vLiLineSetAsPolygon(half, 0);
    vLiElmGetEndP(half, LiElmGetLast(half), &endP);
    EXPECT_DOUBLE_EQ(endP.x, 10);  // open: no segment, its own point

    vLiLineDelete(line);
    vLiLineDelete(half);
}

// An extent asked for once follows every later change of the line: moved points, new
// and removed elements, arcs, the closed mark, reversing and copying.
TEST(Hv2grObjects, ExtentFollowsEveryChange) {
    LiLines* lines = LiLinesCreate(8, 0);
    LiLine* line = LiLinesCreate3dLine(lines, 1, "");
    const Point3d a = P(0, 0), b = P(10, 0);
    LiLineAddP(line, nullptr, &a);
    LiElm* second = LiLineAddP(line, nullptr, &b);
    // Captures the line variable by reference, so after the line is deleted and replaced below,
    // the same lambda measures the new one.
    auto extent = [&] {
        Rect2d r;
        vLiLineGetExtent(line, &r);
        return r;
    };
    // This first query comes before any change, so an extent remembered from it would be stale in
    // each later check.
    EXPECT_DOUBLE_EQ(extent().xmax, 10);
    const Point3d moved = P(20, 5);
    vLiElmSetP(line, second, &moved);
    EXPECT_DOUBLE_EQ(extent().xmax, 20);
    EXPECT_DOUBLE_EQ(extent().ymax, 5);
    vLiElmSetP(line, second, &b);
    // A half circle below the chord from (0, 0) to (10, 0) (clockwise seen from the start).
    ASSERT_EQ(boLiElmSet2pArc(line, LiElmGetFirst(line), 5.0, 0), 1);
    // The chord is the full diameter, so the bulge reaches one radius, 5, above it. The value is
    // computed, hence the tolerance.
    EXPECT_NEAR(extent().ymax, 5, 1e-9);
    ASSERT_EQ(boLiElmSetType(line, LiElmGetFirst(line), kLiElmStraight), 1);
    EXPECT_NEAR(extent().ymax, 0, 1e-9);
    const Point3d c = P(0, -30);
    LiElm* third = LiLineAddP(line, nullptr, &c);
    EXPECT_DOUBLE_EQ(extent().ymin, -30);
    // Closed, the last element's arc runs back to the start.
    ASSERT_EQ(boLiElmSet2pArc(line, third, 15.0, 0), 1);
    // While the line is open the last element has no segment, so its arc adds nothing and xmin is
    // 0. Once closed, the arc runs clockwise from (0, -30) up to (0, 0) and bulges 15 to the left.
    const double open = extent().xmin;
    vLiLineSetAsPolygon(line, 1);
    EXPECT_LT(extent().xmin, open - 1);
    vLiLineSetAsPolygon(line, 0);
    EXPECT_DOUBLE_EQ(extent().xmin, open);
    vLiLinesDeleteLine(lines, line);
    // The new line in the same collection must not start with the extent of the deleted one. Its
    // single point at the origin gives xmax 0.
    line = LiLinesCreate3dLine(lines, 2, "");
    LiLineAddP(line, nullptr, &a);
    EXPECT_DOUBLE_EQ(extent().xmax, 0);
    LiLine* other = lineOf({P(-7, 1), P(3, 4)});
    // The copy replaces the elements of a line whose extent was just asked for, so the old result
    // must go with them.
    ASSERT_EQ(boLiLineCopy(line, other), 1);
    EXPECT_DOUBLE_EQ(extent().xmin, -7);
    vLiLineDeleteElms(line);
    // An empty line answers with a reversed rectangle, xmin above xmax. Callers have to test for
    // that before using the bounds.
    EXPECT_GT(extent().xmin, extent().xmax);
    // This line stands outside the collection and needs its own delete.
    vLiLineDelete(other);
    vLiLinesDelete(lines);
}

TEST(Hv2grObjects, RectangleTests) {
    LiLine* diag = lineOf({P(0, 0), P(10, 10)});
    Rect2d beside{6, 0, 10, 3};  // inside the line's extent, off the line
    Rect2d onIt{4, 4, 5, 5};
    Rect2d around{-1, -1, 11, 11};
    Rect2d far{20, 20, 30, 30};
    // With flag 0 an overlap of the extents is enough. The intersection test follows the line
    // itself: from x = 6 on, the diagonal is at y = 6 or more, above the rectangle's top at 3.
    EXPECT_EQ(boLiLineInsideRect(diag, &beside, 0), 1);
    EXPECT_EQ(boLiLineIntersectsExtent(diag, &beside), 0);
    EXPECT_EQ(boLiLineIntersectsExtent(diag, &onIt), 1);
    // With flag 1 the whole line must lie in the rectangle, so a rectangle on the line fails and
    // only the one around it passes.
    EXPECT_EQ(boLiLineInsideRect(diag, &onIt, 1), 0);
    EXPECT_EQ(boLiLineInsideRect(diag, &around, 1), 1);
    EXPECT_EQ(boLiLineInsideRect(diag, &far, 0), 0);
    EXPECT_EQ(boLiLineIntersectsExtent(diag, &far), 0);

    YgPolygon* poly = YgPolygonCreate(0, nullptr, 1);
    for (Point3d p : {P(0, 0), P(100, 0), P(100, 100), P(0, 100)}) YgPolygonAddP(poly, nullptr, &p);
    // The edges run along 0 and 100 and never touch this rectangle, so only a test of the area can
    // find it.
    Rect2d inner{40, 40, 60, 60};
    // An arc's bulge reaches a rectangle its chord misses.
    LiLine* bow = lineOf({P(0, 0)});
    Point3d bowEnd = P(10, 0);
    LiLineAddArc2PTo(bow, nullptr, &bowEnd, 5.0, 0);  // clockwise: over the top
    // The arc peaks at (5, 5), the middle of this rectangle, while the chord along y = 0 passes
    // beneath it.
    Rect2d top{4, 4, 6, 6};
    EXPECT_EQ(boLiLineIntersectsExtent(bow, &top), 1);
    Rect2d below{4, -6, 6, -4};
    EXPECT_EQ(boLiLineIntersectsExtent(bow, &below), 0);
    vLiLineDelete(bow);

    Rect2d outside{120, 0, 130, 10};
    EXPECT_EQ(boYgPolygonIntersectsExtent(poly, &inner), 1);  // lies inside the area
    EXPECT_EQ(boYgPolygonIntersectsExtent(poly, &outside), 0);
    vYgPolygonDelete(poly);
    vLiLineDelete(diag);
}

TEST(Hv2grObjects, RepresentativePointLiesInside) {
    YgPolygon* u = YgPolygonCreate(0, nullptr, 0);
    for (Point3d p : {P(0, 0), P(10, 0), P(10, 10), P(7, 10), P(7, 2), P(3, 2), P(3, 10),
                      P(0, 10)}) {
        YgPolygonAddP(u, nullptr, &p);
    }
    Point2d r;
    vYgPolygonReprPoint(u, &r);
    // At half height, y = 5, the outline is crossed at x = 0, 3, 7 and 10, so the inside runs from
    // 0 to 3 and from 7 to 10. The middle of the first stretch is 1.5, whereas the centre of the
    // extent, (5, 5), falls into the notch.
    EXPECT_DOUBLE_EQ(r.x, 1.5);  // in the left arm, not in the notch
    EXPECT_DOUBLE_EQ(r.y, 5.0);
    vYgPolygonDelete(u);

    YgPolygon* holed = YgPolygonCreate(0, nullptr, 0);
    for (Point3d p : {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}) YgPolygonAddP(holed, nullptr, &p);
    Point3d h0 = P(2, 2);
    // The invisible point starts the second ring, which cuts out the island. At y = 5 the inside
    // is then 0 to 2 and 8 to 10, and the middle of the first stretch is 1.
    YgPolygonAddPInvisible(holed, nullptr, &h0);
    for (Point3d p : {P(2, 8), P(8, 8), P(8, 2)}) YgPolygonAddP(holed, nullptr, &p);
    vYgPolygonReprPoint(holed, &r);
    EXPECT_DOUBLE_EQ(r.x, 1.0);  // beside the island
    vYgPolygonDelete(holed);

    YgPolygon* empty = YgPolygonCreate(0, nullptr, 0);
    // Starting from 5 shows that an empty polygon still writes a result instead of leaving the
    // variable alone.
    r = Point2d{5, 5};
    vYgPolygonReprPoint(empty, &r);
    EXPECT_DOUBLE_EQ(r.x, 0.0);
    vYgPolygonDelete(empty);
}

TEST(Hv2grObjects, LabelsAndDataSlot) {
    LiLines* lines = LiLinesCreate(8, 0);
    LiLine* line = LiLinesCreate3dLine(lines, 1, "first");
    EXPECT_STREQ(sLiLineGetField(line), "first");
    vLiLineSetLabel(line, "renamed");
    EXPECT_STREQ(sLiLineGetField(line), "renamed");
    int marker = 0;
    EXPECT_EQ(pLiLineGetData(line), nullptr);
    // The slot holds a bare pointer, here to a local variable, so deleting the collection must not
    // free it.
    vLiLineSetData(line, &marker);
    EXPECT_EQ(pLiLineGetData(line), &marker);
    vLiLinesDelete(lines);
}

// The labels of a collection's objects share one store: changed, dropped and deleted
// labels leave their room to later ones of any length, and no object's label ever shows
// another's bytes, whether the object carries other extras (a GUID) or not; a label
// copied from another (or from itself) arrives whole.
TEST(Hv2grObjects, LabelsOfManyObjectsStayTheirOwn) {
    TeTexts* texts = TeTextsCreate(0);
    const std::string huge(300000, 'h');  // larger than any chunk of the store
    // The label depends only on index and round, and each round moves to another kind of label.
    // Index 2 goes from 252 letters to "1", then "T2", then a name ending in 17, so lengths grow
    // and shrink in the same object. Index 388 gets the huge label in round 0.
    auto labelOf = [&](size_t i, int round) -> std::string {
        switch ((i + 2 * static_cast<size_t>(round)) % 5) {
            case 0: return "";
            case 1: return "T" + std::to_string(i);
            case 2: return std::string(250 + i % 20, static_cast<char>('a' + i % 26));
            case 3: return i % 97 == 0 ? huge : "Sk\xF8yen " + std::to_string(i * 7 + static_cast<size_t>(round));
            default: return std::to_string(round);
        }
    };
    std::vector<TeText*> made;
    std::vector<std::string> want;
    for (size_t i = 0; i < 3000; ++i) {
        want.push_back(labelOf(i, 0));
        made.push_back(TeTextsCreateText(texts, static_cast<int32_t>(i), 1, 2, "", want.back().c_str()));
        // Indices 4, 15, 26 and so on carry a GUID as well as a label. Index 26 is copied at the
        // end to check that both arrive.
        if (i % 11 == 4) vTeTextSetGuid(made.back(), "G");
    }
    const char* first = sTeTextGetLabel(made[1]);  // made[1] is never changed below
    for (int round = 1; round <= 3; ++round) {
        // Starting at 2 keeps made[1] untouched. Its remainder by 7 is 1, so round 1 would
        // otherwise delete it and leave the saved label pointer dangling.
        for (size_t i = 2; i < made.size(); ++i) {
            if (made[i] == nullptr) continue;
            if (i % 7 == static_cast<size_t>(round)) {
                vTeTextsDeleteText(texts, made[i]);
                made[i] = nullptr;
            } else if (i % 3 != 0) {
                want[i] = labelOf(i, round);
                vTeTextSetLabel(made[i], want[i].c_str());
            }
        }
        // New texts are created after the deletions of the round, so their labels can move into
        // the room set free. They take part in the changes of later rounds.
        for (size_t i = 0; i < 500; ++i) {
            want.push_back(labelOf(i * 3 + 1, round));
            made.push_back(TeTextsCreateText(texts, 0, 0, 0, nullptr, want.back().c_str()));
        }
        // From round 2 on made[2] has been deleted and is null, so this passes a null handle to
        // both functions.
        vTeTextSetLabel(made[2], sTeTextGetLabel(made[2]));
        // The source text lies in the same store that has to make room for the copy. In round 3 it
        // is the huge label, so the store may have to grow while that text is still needed.
        vTeTextSetLabel(made[4], sTeTextGetLabel(made[97]));
        want[4] = want[97];
        for (size_t i = 0; i < made.size(); ++i) {
            if (made[i] == nullptr) continue;
            ASSERT_EQ(sTeTextGetLabel(made[i]), want[i]) << i << " in round " << round;
        }
    }
    // Compares addresses, not texts: the bytes of an untouched label must not move while thousands
    // of others come and go.
    EXPECT_EQ(sTeTextGetLabel(made[1]), first);
    EXPECT_STREQ(first, "T1");

    TeTexts* other = TeTextsCreate(0);
    const TeText* copy = TeTextsAddTextID(other, made[97], 5);
    const TeText* withGuid = TeTextsAddTextID(other, made[26], 6);
    // Emptying the source collection first shows that the copies hold their labels and GUID in
    // their own collection. The emptied one stays usable, as the texts created in it below show.
    vTeTextsDeleteTexts(texts);
    EXPECT_EQ(sTeTextGetLabel(copy), want[97]);
    EXPECT_EQ(sTeTextGetLabel(withGuid), want[26]);
    char guid[8] = "";
    vTeTextGetGuid(withGuid, guid, sizeof guid);
    EXPECT_STREQ(guid, "G");
    EXPECT_STREQ(sTeTextGetLabel(TeTextsCreateText(texts, 1, 0, 0, nullptr, nullptr)), "");
    EXPECT_STREQ(sTeTextGetLabel(TeTextsCreateText(texts, 2, 0, 0, nullptr, "again")), "again");
    vTeTextsDelete(texts);
    vTeTextsDelete(other);
}

}  // namespace

TEST(Hv2grObjects, ExtentsOfCoordinatesBeyondTheEmptyMarker) {
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    // Coordinates in the billions lie outside any smaller finite start value, so the first point
    // has to set all four bounds. If an extent kept such a start value, xmin and ymin would come
    // out too small.
    const Point3d a{5e9, 2e9, 0}, b{5e9 + 10, 2e9 + 20, 0};
    LiLineAddP(line, nullptr, &a);
    LiLineAddP(line, nullptr, &b);
    Rect2d object{}, all{};
    vLiLineGetExtent(line, &object);
    vLiLinesGetExtent(lines, &all);
    // The line's own extent and the collection's must agree. Exact comparison works because a
    // double holds these whole numbers without rounding.
    for (const Rect2d &r : {object, all}) {
        EXPECT_EQ(r.xmin, 5e9);
        EXPECT_EQ(r.ymin, 2e9);
        EXPECT_EQ(r.xmax, 5e9 + 10);
        EXPECT_EQ(r.ymax, 2e9 + 20);
    }
    vLiLinesDelete(lines);
}
