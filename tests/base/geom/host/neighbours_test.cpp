/*
 * Checks how the outline of one line is split into stretches shared with other lines and gaps
 * between them. Creation filters a line set into candidates and makes a closed working copy of a
 * polygon boundary; the walk then steps along that copy, each answer giving the covering line, its
 * direction and the element where the next step starts. The last tests cover the rule underneath,
 * whether two elements continue each other in a given direction. Comparisons depend on a
 * process-wide hit radius, so the fixture sets it before each test and restores it afterwards.
 */
#include "base/geom/host/neighbours.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

constexpr double kHit = 0.01;

// One answer of iLineNeighboursNext: the covering line (null for a gap), its direction
// and the index of endElem in the start copy.
struct Step {
    LiLine* next;
    int direction;
    int endIndex;
};

class Neighbours : public testing::Test {
protected:
    // The radius is set before any line exists because the tests' distances are chosen relative to
    // it. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(boViSetCommonPointHitRadius(kHit));
        lines_ = LiLinesCreate(8, 0);
    }
    // The set goes first, since its candidates point at lines owned by lines_. It may still be
    // null, as some tests never create one. Restoring the default radius also undoes a change made
    // inside a test.
    void TearDown() override {
        vLineNeighboursFree(set_);
        vLiLinesDelete(lines_);
        boViSetCommonPointHitRadius(kViCommonPointHitRadiusDefault);
    }

    // Builds a flat line of straight segments with a fresh id. A polygon is given without
    // repeating its first point, so its closing side is only implied by the flag.
    LiLine* line(std::initializer_list<Point2d> pts, bool polygon = false) {
        LiLine* l = LiLinesCreate3dLine(lines_, ++lastId_, nullptr);
        for (const Point2d& p : pts) {
            const Point3d q{p.x, p.y, 0.0};
            LiLineAddP(l, nullptr, &q);
        }
        if (polygon) vLiLineSetAsPolygon(l, 1);
        return l;
    }

    LiElm* elem(const LiLine* l, int index) const {
        LiElm* e = LiElmGetFirst(l);
        for (int i = 0; i < index && e != nullptr; ++i) e = LiElmGetNext(l, e);
        return e;
    }

    // Compares element pointers, not coordinates, so the start and the double point of a closed
    // copy keep distinct indices, 0 and 4 for a square. An element of another line, or null, gives
    // -1.
    int indexOf(const LiLine* l, const LiElm* e) const {
        int i = 0;
        for (LiElm* x = LiElmGetFirst(l); x != nullptr; x = LiElmGetNext(l, x), ++i) {
            if (x == e) return i;
        }
        return -1;
    }

    // Every stretch of the start copy, as the polygon writer walks it.
    std::vector<Step> walk() {
        std::vector<Step> out;
        LiLine* b = pLineNeighboursStartLine(set_);
        LiElm* e = LiElmGetFirst(b);
        // The bound stops a step that fails to advance from looping for ever; the surplus steps
        // then show up as a wrong count in expectSteps.
        for (int guard = 0; e != nullptr && guard < 100; ++guard) {
            LiElm* end = nullptr;
            LiLine* next = nullptr;
            int dir = 0;
            // A zero return ends the walk, normally at the last element. The outputs must then be
            // reset to null, null and 1 instead of keeping values from the previous stretch.
            if (!iLineNeighboursNext(set_, b, e, &end, &next, &dir)) {
                EXPECT_EQ(end, nullptr);
                EXPECT_EQ(next, nullptr);
                EXPECT_EQ(dir, 1);
                break;
            }
            out.push_back(Step{next, dir, indexOf(b, end)});
            // Each stretch begins where the last one ended, so the steps cover the copy without
            // holes or overlaps.
            e = end;
        }
        return out;
    }

    LiLines* lines_ = nullptr;
    LineNeighbours* set_ = nullptr;
    int lastId_ = 0;
};

void expectSteps(const std::vector<Step>& got, std::initializer_list<Step> want) {
    // A differing size leaves the function here, which keeps got[i] below in range. Lines are
    // compared by pointer, so a match through a closed copy must still report the caller's own
    // line.
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (const Step& w : want) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].next, w.next);
        EXPECT_EQ(got[i].direction, w.direction);
        EXPECT_EQ(got[i].endIndex, w.endIndex);
        ++i;
    }
}

TEST_F(Neighbours, CandidatesAreFilteredByExtentAndLength) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    LiLine* inside = line({{0, 0}, {10, 0}});
    line({{0, 0}, {0.02, 0}});              // shorter than 0.03
    line({{10, 10}, {11.5, 10}});           // sticks out of the extent grown by 1.0
    LiLine* margin = line({{-1, -1}, {11, 11}});  // just inside the grown extent
    LiLine* ring = line({{2, 2}, {4, 2}, {4, 4}}, true);
    // The boundary is itself in the set but must not become its own candidate. Of the five other
    // lines three remain, in the order of the set.
    set_ = pLineNeighboursCreate(boundary, lines_, 77);
    ASSERT_NE(set_, nullptr);
    EXPECT_EQ(set_->userValue, 77);
    EXPECT_EQ(set_->reserved, nullptr);
    ASSERT_EQ(set_->count, 3);
    EXPECT_EQ(set_->candidates[0], inside);
    EXPECT_EQ(set_->candidates[1], margin);
    EXPECT_EQ(set_->candidates[2], ring);
    // closedCopies runs parallel to candidates, with null for open lines. The candidate entry
    // stays the original ring even when a copy exists.
    EXPECT_EQ(set_->closedCopies[0], nullptr);
    EXPECT_EQ(set_->closedCopies[1], nullptr);
    // The ring's private copy ends on its first point again.
    ASSERT_NE(set_->closedCopies[2], nullptr);
    Point3d first{}, last{};
    vLiElmGetP(set_->closedCopies[2], LiElmGetFirst(set_->closedCopies[2]), &first);
    vLiElmGetP(set_->closedCopies[2], LiElmGetLast(set_->closedCopies[2]), &last);
    EXPECT_EQ(first.x, last.x);
    EXPECT_EQ(first.y, last.y);

    // The start copy is closed with its double point: five elements.
    LiLine* copy = pLineNeighboursStartLine(set_);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, boundary);
    EXPECT_TRUE(boLiLineIsPolygon(copy));
    EXPECT_EQ(indexOf(copy, LiElmGetLast(copy)), 4);
}

TEST_F(Neighbours, CapacityGrowsPastTen) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // The lines reach up to y = 2.2 and are 5 long, so all 23 pass the filter. A capacity of 30
    // shows growth in steps of ten; doubling from 10 would end at 40.
    for (int i = 0; i < 23; ++i) line({{0, 0.1 * i}, {5, 0.1 * i}});
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    ASSERT_NE(set_, nullptr);
    EXPECT_EQ(set_->count, 23);
    EXPECT_EQ(set_->capacity, 30);
}

TEST_F(Neighbours, WalkReportsCoveredStretchesBothWaysAndTheGap) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    LiLine* along = line({{0, 0}, {10, 0}, {10, 10}});  // with the boundary
    LiLine* against = line({{0, 10}, {10, 10}});         // top edge, the other way
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    ASSERT_NE(set_, nullptr);
    // Start copy: 0 (0,0), 1 (10,0), 2 (10,10), 3 (0,10), 4 (0,0).
    expectSteps(walk(), {{along, 1, 2}, {against, -1, 3}, {nullptr, 1, 4}});
}

TEST_F(Neighbours, GapBeforeACoveredStretchEndsWhereTheCoverBegins) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // This line matches only from element 3 to 4. The gap before it has to stop at 3, or the cover
    // would be swallowed.
    LiLine* left = line({{0, 10}, {0, 0}});
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    expectSteps(walk(), {{nullptr, 1, 3}, {left, 1, 4}});
}

TEST_F(Neighbours, UntouchedBoundaryIsOneGap) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // Passes the extent and length filter but shares no point with the boundary, so being a
    // candidate alone must not split the gap.
    line({{3, 3}, {6, 6}});
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    expectSteps(walk(), {{nullptr, 1, 4}});
}

TEST_F(Neighbours, ClosedCandidatesMatchTheWholeRing) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    LiLine* same = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    // Its own form ends at (0, 10); the closing straight segment takes the walk on to
    // the double point.
    expectSteps(walk(), {{same, 1, 4}});
}

TEST_F(Neighbours, ReversedRingMatchesThroughItsClosedCopy) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // Read backwards, the listed points start at (10, 0), while the boundary starts at (0, 0).
    // Only the copy with the repeated first point gives (0, 0), (10, 0), (10, 10), (0, 10), (0,
    // 0), which matches all four sides in one step.
    LiLine* reversed = line({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true);
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    expectSteps(walk(), {{reversed, -1, 4}});
}

TEST_F(Neighbours, LineEndingOnAClosedCopysStartIsNoMatch) {
    // The boundary's last point is where the ring's closed copy begins and ends; a match
    // there would cover nothing and repeat for ever.
    LiLine* boundary = line({{5, 5}, {0, 0}});
    line({{0, 0}, {2, 0}, {2, 2}}, true);
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    // Confirms the ring did pass the filter, so the single gap below results from the matching and
    // not from a missing candidate.
    ASSERT_EQ(set_->count, 1);
    expectSteps(walk(), {{nullptr, 1, 1}});
}

TEST_F(Neighbours, ArcsMustAgreeInRadiusAndSense) {
    LiLine* boundary = LiLinesCreate3dLine(lines_, 100, nullptr);
    const Point3d a{0, 0, 0}, b{10, 0, 0}, c{10, 10, 0};
    LiLineAddP(boundary, nullptr, &a);
    LiLineAddArc2PTo(boundary, nullptr, &b, -6.0, 0);  // counter-clockwise, below
    LiLineAddP(boundary, nullptr, &c);
    // The same arc run the other way has the opposite radius.
    LiLine* back = LiLinesCreate3dLine(lines_, 101, nullptr);
    LiLineAddP(back, nullptr, &b);
    // Run backwards the radius changes sign, so 6.005 is compared with 6 and the difference of
    // 0.005 lies within the hit radius of 0.01.
    LiLineAddArc2PTo(back, nullptr, &a, 6.0 + kHit / 2, 0);
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    ASSERT_EQ(set_->count, 1);
    expectSteps(walk(), {{back, -1, 1}, {nullptr, 1, 2}});
}

TEST_F(Neighbours, NextRejectsAForeignElement) {
    LiLine* boundary = line({{0, 0}, {10, 0}, {10, 10}}, false);
    set_ = pLineNeighboursCreate(boundary, lines_, 0);
    // The three outputs start with values the call must overwrite; this pointer is merely non-null
    // and is never dereferenced.
    LiElm* end = reinterpret_cast<LiElm*>(this);
    LiLine* next = boundary;
    int dir = 5;
    // The element comes from the original boundary, while the walk accepts only elements of the
    // start copy, even though both describe the same point.
    EXPECT_EQ(iLineNeighboursNext(set_, pLineNeighboursStartLine(set_),
                                  LiElmGetFirst(boundary), &end, &next, &dir),
              0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(iLineNeighboursNext(nullptr, boundary, LiElmGetFirst(boundary), &end, &next,
                                  &dir),
              0);
    // Null arguments are tolerated throughout: freeing does nothing, and the other two calls
    // answer null.
    vLineNeighboursFree(nullptr);
    EXPECT_EQ(pLineNeighboursStartLine(nullptr), nullptr);
    EXPECT_EQ(pLineNeighboursCreate(nullptr, lines_, 0), nullptr);
}

// ---- Continuity of two elements -------------------------------------------------------

TEST_F(Neighbours, NearEqualUsesTheHostHitRadius) {
    EXPECT_TRUE(boLineNearEqual(10.0, 10.0 + kHit / 2));
    EXPECT_FALSE(boLineNearEqual(10.0, 10.0 + kHit * 1.5));
    // The same comparison now accepts a difference of 0.5, fifty times the earlier radius, which
    // shows that the radius is read at each call and not stored once.
    ASSERT_TRUE(boViSetCommonPointHitRadius(1.0));
    EXPECT_TRUE(boLineNearEqual(10.0, 10.5));
}

// Two-element lines whose first element has the given type (arcs and clothoids with the
// given parameters).
struct ElemSpec {
    int type;
    double p1 = 0, p2 = 0, p3 = 0;  // radius and large flag, or clothoid a, b, c
};

TEST_F(Neighbours, ElementContinuityTable) {
    // Returns a line together with the element at p1, the one under test. Without a lead-in this
    // is the line's first element; with p0 in front it is the second.
    auto make = [&](const ElemSpec& s, bool leadIn) {
        LiLine* l = LiLinesCreate3dLine(lines_, ++lastId_, nullptr);
        const Point3d p0{-5, 0, 0}, p1{0, 0, 0}, p2{10, 0, 0}, p3{20, 0, 0};
        // A three-point arc's middle element always follows its start element.
        LiElm* lead = leadIn || s.type == kLiElmArc3pMiddle ? LiLineAddP(l, nullptr, &p0)
                                                            : nullptr;
        LiElm* e = LiLineAddP(l, nullptr, &p1);
        LiLineAddP(l, nullptr, &p2);
        LiLineAddP(l, nullptr, &p3);
        switch (s.type) {
            // Only the lead is marked as an arc start; the type of the element after it follows
            // from that, as the check below the switch confirms.
            case kLiElmArc3pMiddle: boLiElmSetType(l, lead, kLiElmArc3pStart); break;
            case kLiElmArc2p: boLiElmSet2pArc(l, e, s.p1, static_cast<int>(s.p2)); break;
            case kLiElmClothoid: boLiElmSetClotoide(l, e, s.p1, s.p2, s.p3); break;
            default: boLiElmSetType(l, e, s.type); break;
        }
        EXPECT_EQ(LiElmGetType(e), s.type);
        return std::pair<LiLine*, LiElm*>(l, e);
    };
    // Radii count as equal within the hit radius: 10.005 matches 10, while 10.02 does not. The
    // large flag has to agree as well.
    const double r = 10.0;
    // With dir -1 elemB is read in reverse. An arc then needs the opposite radius, and a clothoid
    // (1, 2, 3) matches (-2, -1, 3), its first two parameters swapped and negated. If elemB is its
    // line's first element, going backwards accepts even a different arc type or radius, but a
    // pair of breaks is still refused.
    struct Case {
        ElemSpec a, b;
        int dir;
        bool bIsFirst;  // elemB is its line's first element
        int want;
    } cases[] = {
        {{kLiElmStraight}, {kLiElmStraight}, 1, false, 1},
        {{kLiElmStraight}, {kLiElmStraight}, -1, false, 1},
        {{kLiElmPartEnd}, {kLiElmPartEnd}, 1, false, 1},
        {{kLiElmArc3pStart}, {kLiElmArc3pStart}, -1, false, 1},
        {{kLiElmArc3pMiddle}, {kLiElmArc3pMiddle}, 1, false, 0},
        {{kLiElmArc3pMiddle}, {kLiElmArc3pMiddle}, -1, false, 0},
        {{kLiElmBreak}, {kLiElmBreak}, 1, false, 1},
        {{kLiElmBreak}, {kLiElmBreak}, -1, false, 0},
        {{kLiElmBreak}, {kLiElmBreak}, -1, true, 0},  // decided: no first-element rule
        {{kLiElmArc2p, r}, {kLiElmArc2p, r + kHit / 2}, 1, false, 1},
        {{kLiElmArc2p, r}, {kLiElmArc2p, r + kHit * 2}, 1, false, 0},
        {{kLiElmArc2p, r}, {kLiElmArc2p, -r}, -1, false, 1},
        {{kLiElmArc2p, r}, {kLiElmArc2p, r}, -1, false, 0},
        {{kLiElmArc2p, r, 1}, {kLiElmArc2p, r, 0}, 1, false, 0},
        {{kLiElmArc2p, r}, {kLiElmArc2p, r + 1}, -1, true, 1},
        {{kLiElmClothoid, 1, 2, 3}, {kLiElmClothoid, 1, 2, 3}, 1, false, 1},
        {{kLiElmClothoid, 1, 2, 3}, {kLiElmClothoid, 1, 2.5, 3}, 1, false, 0},
        {{kLiElmClothoid, 1, 2, 3}, {kLiElmClothoid, -2, -1, 3}, -1, false, 1},
        {{kLiElmClothoid, 1, 2, 3}, {kLiElmClothoid, 1, 2, 3}, -1, false, 0},
        {{kLiElmStraight}, {kLiElmBreak}, 1, false, 1},  // other types: B a break
        {{kLiElmBreak}, {kLiElmStraight}, 1, false, 0},
        {{kLiElmStraight}, {kLiElmArc2p, r}, -1, true, 1},
        {{kLiElmStraight}, {kLiElmArc2p, r}, -1, false, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        const auto a = make(c.a, false);
        // The lead-in is what keeps elemB from being first, hence the negated flag.
        const auto b = make(c.b, !c.bIsFirst);
        EXPECT_EQ(boLineElemsContinue(a.first, a.second, b.first, b.second, c.dir), c.want);
    }
    const auto a = make({kLiElmStraight}, false);
    // A missing elemA never continues. A missing elemB is refused forwards but accepted backwards.
    EXPECT_EQ(boLineElemsContinue(a.first, nullptr, a.first, a.second, 1), 0);
    EXPECT_EQ(boLineElemsContinue(a.first, a.second, a.first, nullptr, 1), 0);
    EXPECT_EQ(boLineElemsContinue(a.first, a.second, a.first, nullptr, -1), 1);
}

}  // namespace
