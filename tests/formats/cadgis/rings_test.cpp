// Outer rings and holes of one polygon object, by containment, by turn and by hole
// counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../cpu_time.h"
#include "formats/cadgis/common/rings.h"

namespace {

using Ring = std::vector<Point2d>;

// A square of side s at (x, y), counter-clockwise, or clockwise when cw.
Ring square(double x, double y, double s, bool cw) {
    Ring r{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
    if (cw) r = Ring(r.rbegin(), r.rend());
    return r;
}

std::vector<CadgisRing> view(const std::vector<Ring> &rings) {
    std::vector<CadgisRing> out;
    for (const Ring &r : rings) out.push_back({r.data(), r.size()});
    return out;
}

// The places as text: "0 1h 2" with "r" after a ring taken in reverse.
std::string shown(const std::vector<CadgisRingPlace> &places) {
    std::string out;
    for (const CadgisRingPlace &p : places) {
        if (!out.empty()) out += ' ';
        out += std::to_string(p.ring) + (p.hole ? "h" : "") + (p.reverse ? "r" : "");
    }
    return out;
}

}  // namespace

// Each outer ring comes with its holes after it; holes turn against the outer rings.
TEST(CadgisRings, SortedAsEachFileGivesThemMeaning) {
    const Ring big = square(0, 0, 10, false);
    const Ring bigCw = square(0, 0, 10, true);
    const Ring small = square(2, 2, 2, false);
    const Ring smallCw = square(2, 2, 2, true);
    const Ring apart = square(20, 0, 10, true);
    const Ring island = square(2.5, 2.5, 1, false);
    // A hole whose corner touches the outer ring.
    const Ring touching{{0, 0}, {3, 2}, {2, 3}, {0, 0}};
    const struct {
        const char *what;
        std::vector<Ring> rings;
        CadgisRingRule rule;
        const char *want;
    } cases[] = {
        {"MapInfo: a hole turning as its outer ring", {big, small}, CadgisRingRule::Nesting, "0 1hr"},
        {"MapInfo: the hole stored first", {small, big}, CadgisRingRule::Nesting, "1 0hr"},
        {"MapInfo: two squares apart, turning apart", {big, apart}, CadgisRingRule::Nesting, "0 1r"},
        {"MapInfo: an island in a hole is an outer ring", {big, smallCw, island}, CadgisRingRule::Nesting, "0 1h 2"},
        {"MapInfo: a hole touching its outer ring", {big, touching}, CadgisRingRule::Nesting, "0 1hr"},
        {"Shape: clockwise outer, counter-clockwise hole", {bigCw, small}, CadgisRingRule::Clockwise, "0 1h"},
        {"Shape: the hole stored first", {small, bigCw}, CadgisRingRule::Clockwise, "1 0h"},
        {"Shape: a lone counter-clockwise ring beside an outer one", {bigCw, square(20, 0, 1, false)},
         CadgisRingRule::Clockwise, "0 1r"},
        {"Shape: every ring turned the other way", {big, smallCw}, CadgisRingRule::Clockwise, "0 1h"},
        {"one ring is never turned", {big}, CadgisRingRule::Clockwise, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(cadgisSortRings(view(c.rings), c.rule)), c.want);
    }
}

// A native table's hole counts: used when they cover the rings, refused otherwise.
TEST(CadgisRings, HoleCounts) {
    const std::vector<Ring> rings{square(0, 0, 10, false), square(2, 2, 2, false), square(20, 0, 5, true)};
    std::vector<CadgisRingPlace> places;
    ASSERT_TRUE(boCadgisRingsByHoleCounts(view(rings), {1, 0, 0}, &places));
    EXPECT_EQ(shown(places), "0 1hr 2r");
    for (const std::vector<int> &bad : std::vector<std::vector<int>>{{3, 0, 0}, {-1, 0, 0}, {0, 0}}) {
        places.clear();
        EXPECT_FALSE(boCadgisRingsByHoleCounts(view(rings), bad, &places));
        EXPECT_TRUE(places.empty());
    }
}

// One outer ring with 40,000 holes in a row: the grid finds each hole's outer ring
// without comparing every ring with every other.
TEST(CadgisRings, ManyHolesInLinearTime) {
    std::vector<Ring> rings{square(0, 0, 200000, true)};
    for (int i = 0; i < 40000; ++i) rings.push_back(square(1 + 5.0 * i, 1, 2, false));
    const double start = testing_time::cpuSeconds();
    const std::vector<CadgisRingPlace> places = cadgisSortRings(view(rings), CadgisRingRule::Nesting);
    EXPECT_LT(testing_time::cpuSeconds() - start, 5);
    ASSERT_EQ(places.size(), rings.size());
    EXPECT_FALSE(places[0].hole);
    for (size_t i = 1; i < places.size(); ++i) EXPECT_TRUE(places[i].hole && !places[i].reverse);
}
