// GeometryBuilder: runs and parts, heights, extent, iteration and what it writes into
// host lines.
#include "core/geombuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct BuilderFree {
    void operator()(GeometryBuilder *b) const { vGeoBldFree(b); }
};
using Builder = std::unique_ptr<GeometryBuilder, BuilderFree>;

// Deletes the whole collection. The tests free no line on its own, so a LiLine pointer is used
// just while its collection lives.
struct LinesFree {
    void operator()(LiLines *l) const { vLiLinesDelete(l); }
};
using Lines = std::unique_ptr<LiLines, LinesFree>;

// EXPECT is used because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
Builder newBuilder() {
    Builder b(pGeoBldNew());
    EXPECT_NE(b, nullptr);
    return b;
}

struct Elm {
    int type;
    Point3d p;
};

// Copies type and position of the elements in line order, so that a test can index them instead of
// walking the links.
std::vector<Elm> elements(const LiLine *line) {
    std::vector<Elm> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Elm elm{LiElmGetType(e), {}};
        vLiElmGetP(line, e, &elm.p);
        out.push_back(elm);
    }
    return out;
}

// A type describes what leads on from its element: 0 a straight segment, 1 an arc by radius, 2 a
// three-point arc, whose middle follows as type 3, and 97 an invisible move to the next part.
std::vector<int> types(const LiLine *line) {
    std::vector<int> out;
    for (const Elm &e : elements(line)) out.push_back(e.type);
    return out;
}

TEST(GeomBuilder, HeightsWithinToleranceStayFlat) {
    Builder b = newBuilder();
    vGeoBldAddPoint3d(b.get(), 0, 0, 10.0);
    vGeoBldAddPoint3d(b.get(), 1, 0, 10.000001);
    // This height is 0.000009 off the first one and still counts as equal; the next is 0.00002 off
    // and turns the builder 3D. The common height stays at the first value, 10.0, and does not
    // drift with the later ones.
    vGeoBldAddPoint3d(b.get(), 2, 0, 10.000009);
    EXPECT_EQ(b->is3d, 0);
    EXPECT_DOUBLE_EQ(b->commonHeight, 10.0);
    vGeoBldAddPoint3d(b.get(), 3, 0, 10.00002);
    EXPECT_EQ(b->is3d, 1);

    // Reset must also take back the 3D state, or a reused builder would carry it into the next
    // geometry.
    vGeoBldReset(b.get());
    EXPECT_EQ(b->is3d, 0);
    EXPECT_EQ(b->commonHeight, kGeoBldNoHeight);
    EXPECT_EQ(iGeoBldCount(b.get()), 0);
}

TEST(GeomBuilder, PartBreakBeforeTheFirstVertexKeepsTheCommonHeight) {
    Builder b = newBuilder();
    // The empty part in front must not count as a height of its own, otherwise the first real
    // height would look like a difference.
    vGeoBldNewPart(b.get());
    vGeoBldAddPoint3d(b.get(), 0, 0, 5.0);
    vGeoBldAddPoint3d(b.get(), 1, 0, 5.0);
    EXPECT_EQ(b->is3d, 0);
    EXPECT_DOUBLE_EQ(b->commonHeight, 5.0);
}

TEST(GeomBuilder, FlatThreeDPointsMakeA2dLineWithThatHeight) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    for (int i = 0; i < 3; ++i) vGeoBldAddPoint3d(b.get(), i, 2 * i, 42.5);
    // Created as 3D on purpose: the builder has to switch the line to 2D, not merely leave it as
    // it was.
    LiLine *line = LiLinesCreate3dLine(lines.get(), 1, nullptr);
    EXPECT_EQ(boGeoBldToLine(b.get(), line), 1);
    EXPECT_EQ(boLiLineIs3d(line), 0);
    double h = 0;
    ASSERT_EQ(boLiLineGetHeight(line, &h), 1);
    EXPECT_DOUBLE_EQ(h, 42.5);
    EXPECT_EQ(types(line), (std::vector<int>{0, 0, 0}));
}

TEST(GeomBuilder, DifferingHeightsMakeA3dLineWithEachHeight) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    vGeoBldAddPoint3d(b.get(), 0, 0, 1.0);
    vGeoBldAddPoint3d(b.get(), 1, 0, 2.0);
    // The opposite start: a 2D line that must become 3D, or the two heights would be lost.
    LiLine *line = LiLinesCreate2dLine(lines.get(), 1, nullptr);
    boGeoBldToLine(b.get(), line);
    EXPECT_EQ(boLiLineIs3d(line), 1);
    const auto e = elements(line);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_DOUBLE_EQ(e[0].p.z, 1.0);
    EXPECT_DOUBLE_EQ(e[1].p.z, 2.0);
}

TEST(GeomBuilder, RunsIterateInOrderWithTheirKinds) {
    Builder b = newBuilder();
    for (int i = 0; i < 3; ++i) vGeoBldAddPoint3d(b.get(), i, 0, 0);
    vGeoBldAddArc2P(b.get(), 3, 1, 5.0, 7);
    for (int i = 4; i < 8; ++i) vGeoBldAddPoint3d(b.get(), i, 0, 0);
    // A change of kind starts a new run: points 0 to 2, the arc, points 4 to 7, so three runs hold
    // eight vertices.
    EXPECT_EQ(b->runCount, 3);
    EXPECT_EQ(iGeoBldCount(b.get()), 8);

    std::vector<int> kinds;
    std::vector<double> xs;
    int kind = 0;
    for (int more = boGeoBldFirst(b.get(), &kind); more; more = boGeoBldNext(b.get(), &kind)) {
        kinds.push_back(kind);
        double x = -1, y = -1;
        ASSERT_EQ(boGeoBldCurPoint2d(b.get(), &x, &y), 1);
        xs.push_back(x);
    }
    // Kind 1 is a point with height and kind 3 an arc by radius. Iteration crosses run borders
    // without a gap, as the x values show.
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 1, 3, 1, 1, 1, 1}));
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The flag is kept as 0 or 1.
    EXPECT_EQ(b->data[3 * 24 + 24], 1);
}

TEST(GeomBuilder, EmptyBuilderHasNoIterationNoExtentAndEmitsOnlyTheState) {
    Builder b = newBuilder();
    int kind = 0;
    EXPECT_EQ(boGeoBldFirst(b.get(), &kind), 0);
    // Filled beforehand to show that a failed call leaves the caller's rectangle alone.
    Rect2d r{1, 2, 3, 4};
    EXPECT_EQ(boGeoBldGetExtent(b.get(), &r), 0);
    EXPECT_EQ(r.xmin, 1);
    Lines lines(LiLinesCreate(0, 0));
    LiLine *line = LiLinesCreate3dLine(lines.get(), 1, nullptr);
    EXPECT_EQ(boGeoBldToLine(b.get(), line), 1);
    EXPECT_EQ(boLiLineIs3d(line), 0);
    EXPECT_EQ(LiElmGetFirst(line), nullptr);
}

TEST(GeomBuilder, ExtentIncludesArcEndsAndMiddles) {
    Builder b = newBuilder();
    vGeoBldAddPoint2d(b.get(), 0, 0);
    vGeoBldAddArc3P(b.get(), 5, 9, 10, 0);
    vGeoBldAddArc2P(b.get(), -3, 1, 4.0, 0);
    Rect2d r{};
    ASSERT_EQ(boGeoBldGetExtent(b.get(), &r), 1);
    // The left edge comes from the end of the radius arc, the right edge from the end of the
    // three-point arc, and the top, 9, from that arc's middle. The radius itself does not widen
    // the box.
    EXPECT_EQ(r.xmin, -3);
    EXPECT_EQ(r.ymin, 0);
    EXPECT_EQ(r.xmax, 10);
    EXPECT_EQ(r.ymax, 9);
}

TEST(GeomBuilder, GetPointsGivesArcEndsAndHonoursMax) {
    Builder b = newBuilder();
    vGeoBldAddPoint3d(b.get(), 1, 2, 3);
    vGeoBldAddPoint2d(b.get(), 4, 5);
    vGeoBldAddArc2P(b.get(), 6, 7, 1.0, 0);
    vGeoBldAddArc3P(b.get(), 8, 9, 10, 11);
    vGeoBldAddPoint2d(b.get(), 12, 13);
    Point3d pts[8]{};
    ASSERT_EQ(iGeoBldGetPoints(b.get(), pts, 8), 5);
    // The three-point arc gives its end (10, 11) and not its middle (8, 9); vertices without a
    // height get z 0.
    const double want[5][3] = {{1, 2, 3}, {4, 5, 0}, {6, 7, 0}, {10, 11, 0}, {12, 13, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pts[i].x, want[i][0]) << i;
        EXPECT_EQ(pts[i].y, want[i][1]) << i;
        EXPECT_EQ(pts[i].z, want[i][2]) << i;
    }
    // The return value is the number of points stored, not the number available, so it can't be
    // used to find the size needed.
    EXPECT_EQ(iGeoBldGetPoints(b.get(), pts, 2), 2);
}

TEST(GeomBuilder, TwoPartsEmitAnInvisibleMove) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    vGeoBldAddPoint2d(b.get(), 0, 0);
    vGeoBldAddPoint2d(b.get(), 1, 0);
    vGeoBldNewPart(b.get());
    vGeoBldAddPoint2d(b.get(), 5, 5);
    vGeoBldAddPoint2d(b.get(), 6, 5);
    EXPECT_EQ(b->partCount, 2);
    LiLine *line = LiLinesCreate2dLine(lines.get(), 1, nullptr);
    boGeoBldToLine(b.get(), line);
    // The move is marked on the last vertex of the first part, so no extra element is inserted:
    // four vertices stay four elements.
    EXPECT_EQ(types(line), (std::vector<int>{0, 97, 0, 0}));
}

TEST(GeomBuilder, ArcsEmitTheirElementTypes) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    vGeoBldAddPoint2d(b.get(), 0, 0);
    vGeoBldAddArc2P(b.get(), 10, 0, -5.0, 1);
    vGeoBldAddArc3P(b.get(), 15, 5, 20, 0);
    vGeoBldAddPoint2d(b.get(), 30, 0);
    LiLine *line = LiLinesCreate2dLine(lines.get(), 1, nullptr);
    boGeoBldToLine(b.get(), line);
    // start (arc by radius) -> arc end, which starts a three-point arc -> middle -> end
    // -> plain point.
    EXPECT_EQ(types(line), (std::vector<int>{1, 2, 3, 0, 0}));
    LiElm *first = LiElmGetFirst(line);
    double radius = 0;
    int flag = -1;
    ASSERT_EQ(boLiElmGet2pArc(line, first, &radius, &flag), 1);
    EXPECT_EQ(radius, -5.0);
    EXPECT_EQ(flag, 1);
    Point3d mid{};
    // Arc data is asked for at the element where the arc starts: the radius at the first element,
    // the middle point at the second, which ends one arc and begins the next.
    ASSERT_EQ(boLiElmGet3pArcP2(line, LiElmGetNext(line, first), &mid), 1);
    EXPECT_EQ(mid.x, 15);
    EXPECT_EQ(mid.y, 5);
}

// Arcs with heights keep them: a line of differing heights gets each one, arc ends and
// middles included, and the arc elements keep their types and radius.
TEST(GeomBuilder, ArcsWithHeightsKeepThem) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    vGeoBldAddPoint3d(b.get(), 0, 0, 1.0);
    vGeoBldAddArc2P3d(b.get(), 10, 0, 2.0, -5.0, 1);
    vGeoBldAddArc3P3d(b.get(), {15, 5, 3.0}, {20, 0, 4.0});
    EXPECT_EQ(b->is3d, 1);
    // The middle of a three-point arc is no vertex of its own, so the count is 3 here while the
    // line below gets four elements.
    EXPECT_EQ(iGeoBldCount(b.get()), 3);
    Point3d pts[3];
    ASSERT_EQ(iGeoBldGetPoints(b.get(), pts, 3), 3);
    EXPECT_EQ(pts[2].z, 4.0);
    Rect2d r{};
    ASSERT_EQ(boGeoBldGetExtent(b.get(), &r), 1);
    // The top edge is the arc's middle at y 5; the vertices themselves all lie at y 0.
    EXPECT_EQ(r.ymax, 5);
    LiLine *line = LiLinesCreate3dLine(lines.get(), 1, nullptr);
    boGeoBldToLine(b.get(), line);
    EXPECT_EQ(types(line), (std::vector<int>{1, 2, 3, 0}));
    const auto e = elements(line);
    const double wantZ[4] = {1.0, 2.0, 3.0, 4.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(e[i].p.z, wantZ[i]) << i;
    double radius = 0;
    int flag = 0;
    ASSERT_EQ(boLiElmGet2pArc(line, LiElmGetFirst(line), &radius, &flag), 1);
    EXPECT_EQ(radius, -5.0);
    EXPECT_EQ(flag, 1);

    // The same heights throughout stay one common height of a 2D line.
    vGeoBldReset(b.get());
    vGeoBldAddPoint3d(b.get(), 0, 0, 7.0);
    vGeoBldAddArc3P3d(b.get(), {5, 5, 7.0}, {10, 0, 7.0});
    EXPECT_EQ(b->is3d, 0);
    LiLine *flat = LiLinesCreate3dLine(lines.get(), 2, nullptr);
    boGeoBldToLine(b.get(), flat);
    double height = 0;
    EXPECT_EQ(boLiLineIs3d(flat), 0);
    ASSERT_EQ(boLiLineGetHeight(flat, &height), 1);
    EXPECT_EQ(height, 7.0);
}

TEST(GeomBuilder, Forced3dGivesFlatVerticesTheHeight) {
    Builder b = newBuilder();
    Lines lines(LiLinesCreate(0, 0));
    vGeoBldAddPoint2d(b.get(), 0, 0);
    vGeoBldAddPoint3d(b.get(), 1, 0, 7.0);
    vGeoBldAddArc2P(b.get(), 2, 0, 3.0, 0);
    vGeoBldAddArc3P(b.get(), 3, 1, 4, 0);
    LiLine *line = LiLinesCreate2dLine(lines.get(), 1, nullptr);
    boGeoBldToLine3d(b.get(), line, 12.5);
    EXPECT_EQ(boLiLineIs3d(line), 1);
    const auto e = elements(line);
    ASSERT_EQ(e.size(), 5u);
    // The given height fills in where a vertex has none, arc middle and end included; the point
    // added with 7.0 keeps it.
    const double wantZ[5] = {12.5, 7.0, 12.5, 12.5, 12.5};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(e[i].p.z, wantZ[i]) << i;
}

TEST(GeomBuilder, GrowsPastItsInitialCapacities) {
    Builder b = newBuilder();
    // Alternating kinds make one run per vertex: more runs than the initial 512, and
    // more bytes than the initial 2048; many parts exceed the initial 10.
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0) vGeoBldNewPart(b.get());
        if (i % 2) {
            vGeoBldAddPoint2d(b.get(), i, 0);
        } else {
            vGeoBldAddPoint3d(b.get(), i, 0, 1.0);
        }
    }
    EXPECT_EQ(iGeoBldCount(b.get()), 2000);
    // Breaks fall at 0, 100 and so on up to 1900, which makes 20, and the part open from the start
    // is the 21st.
    EXPECT_EQ(b->partCount, 21);
    std::vector<Point3d> pts(2000);
    ASSERT_EQ(iGeoBldGetPoints(b.get(), pts.data(), 2000), 2000);
    EXPECT_EQ(pts[1999].x, 1999);
    Lines lines(LiLinesCreate(0, 0));
    LiLine *line = LiLinesCreate2dLine(lines.get(), 1, nullptr);
    boGeoBldToLine(b.get(), line);
    const auto t = types(line);
    ASSERT_EQ(t.size(), 2000u);
    int breaks = 0;
    for (int type : t) breaks += type == 97;
    EXPECT_EQ(breaks, 19);  // the first part is empty: no move before its first vertex
}

}  // namespace
