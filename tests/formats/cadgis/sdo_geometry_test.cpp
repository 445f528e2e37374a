// Host lines and polygons as MDSYS.SDO_GEOMETRY: geometry types, element triplets and
// ordinates, compound elements, arcs, ring turn and closing.
#include "formats/survey/survey_test_util.h"

#include <functional>
#include <string>
#include <vector>

#include "formats/cadgis/sdo/sdo.h"

using namespace survey_test;

namespace {

using Build = std::function<LiLine *(Model &)>;

// A 2D line (or polygon) of the collection from points, each segment straight.
LiLine *line2d(LiLines *collection, bool polygon, std::initializer_list<Point2d> points) {
    LiLine *l = polygon ? YgPolygonsCreate2dLine(collection, 1, "") : LiLinesCreate2dLine(collection, 1, "");
    for (const Point2d &p : points) LiLineAddP2d(l, nullptr, &p);
    return l;
}

// The next point as a new part.
void newPart(LiLine *l, Point2d p) {
    const Point3d xyz{p.x, p.y, kHv2grNoHeight};
    LiLineAddPInvisible(l, nullptr, &xyz);
}

void arcTo(LiLine *l, Point2d end, double radius) {
    const Point3d xyz{end.x, end.y, kHv2grNoHeight};
    LiLineAddArc2PTo(l, nullptr, &xyz, radius, 0);
}

void arc3To(LiLine *l, Point2d mid, Point2d end) {
    const Point3d m{mid.x, mid.y, kHv2grNoHeight}, e{end.x, end.y, kHv2grNoHeight};
    LiLineAddArc3PTo(l, nullptr, &m, &e);
}

void to(LiLine *l, Point2d p) {
    LiLineAddP2d(l, nullptr, &p);
}

// The geometry of an object of the model: a polygon when it is one of the model's.
SdoGeometry encode(const Model &m, const LiLine *l, int useZ = 0) {
    bool polygon = false;
    for (YgPolygon *y = YgPolygonsGetFirst(m.polygons); y && !polygon; y = YgPolygonsGetNext(m.polygons, y))
        polygon = y == l;
    SdoGeometry g;
    vSdoEncodeGeometry(l, useZ, polygon, &g);
    return g;
}

// The written vertices of each element (x, y), split at the element offsets of simple
// elements (compound headers left out).
std::vector<std::vector<Point2d>> rings(const SdoGeometry &g, int dims) {
    std::vector<std::vector<Point2d>> out;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < g.elemInfo.size(); i += 3) {
        const int64_t type = g.elemInfo[i + 1];
        if (type == 1003 || type == 2003 || type == 1005 || type == 2005) starts.push_back(static_cast<size_t>(g.elemInfo[i] - 1));
    }
    for (size_t r = 0; r < starts.size(); ++r) {
        const size_t end = r + 1 < starts.size() ? starts[r + 1] : g.ordinates.size();
        std::vector<Point2d> ring;
        for (size_t k = starts[r]; k + 1 < end; k += static_cast<size_t>(dims)) ring.push_back({g.ordinates[k], g.ordinates[k + 1]});
        out.push_back(ring);
    }
    return out;
}

double signedArea(const std::vector<Point2d> &ring) {
    double sum = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return sum / 2;
}

const std::initializer_list<Point2d> kSquareCcw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::initializer_list<Point2d> kSquareCw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

}  // namespace

// The element cases: each object's geometry type, triplets and ordinate count; ordinates
// given where their values show the rule.
TEST(SdoGeometry, ElementTriplets) {
    struct Case {
        const char *name;
        Build build;
        int useZ;
        int gtype;
        std::vector<int64_t> elemInfo;
        size_t ordinates;
        std::vector<double> some;  // the first ordinates, when given
    };
    const Case cases[] = {
        {"three straight vertices", [](Model &m) { return line2d(m.lines, false, {{0, 0}, {10, 0}, {10, 10}}); }, 0, 2002,
         {1, 2, 1}, 6, {0, 0, 10, 0, 10, 10}},
        // The middle of a three-point arc is its own element: walked again as a straight
        // segment it would repeat the arc's end.
        {"straight, three-point arc, straight",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}, {10, 0}});
             arc3To(l, {15, 5}, {20, 0});
             to(l, {30, 0});
             return l;
         },
         0, 2002, {1, 4, 3, 1, 2, 1, 3, 2, 2, 7, 2, 1}, 10, {0, 0, 10, 0, 15, 5, 20, 0, 30, 0}},
        {"arc by radius: its middle at half its length",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}});
             arcTo(l, {10, 0}, -5);
             return l;
         },
         0, 2002, {1, 2, 2}, 6, {0, 0, 5, -5, 10, 0}},
        {"an arc shorter than 0.03 is straight",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}});
             arcTo(l, {0.02, 0}, 0.011);
             return l;
         },
         0, 2002, {1, 2, 1}, 4, {}},
        // The short arc after a longer one opens a straight run at the longer arc's end.
        {"a short arc after a longer arc",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}});
             arcTo(l, {10, 0}, -5);
             arcTo(l, {10.02, 0}, 0.011);
             return l;
         },
         0, 2002, {1, 4, 2, 1, 2, 2, 5, 2, 1}, 8, {}},
        {"a three-point arc through collinear points goes through its middle",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}});
             arc3To(l, {5, 0}, {10, 0});
             return l;
         },
         0, 2002, {1, 2, 1}, 6, {0, 0, 5, 0, 10, 0}},
        {"two parts",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}, {1, 0}});
             newPart(l, {2, 0});
             to(l, {3, 0});
             return l;
         },
         0, 2006, {1, 2, 1, 5, 2, 1}, 8, {}},
        {"a break point ends no part",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}, {1, 0}, {2, 0}});
             boLiElmSetType(l, LiElmGetNext(l, LiElmGetFirst(l)), kLiElmBreak);
             return l;
         },
         0, 2002, {1, 2, 1}, 6, {}},
        {"a clothoid goes as its chord",
         [](Model &m) {
             LiLine *l = line2d(m.lines, false, {{0, 0}, {10, 0}});
             boLiElmSetClotoide(l, LiElmGetFirst(l), 100, 0, 50);
             return l;
         },
         0, 2002, {1, 2, 1}, 4, {}},
        {"3D: z per vertex, 0 for none",
         [](Model &m) { return m.line(1, {{0, 0, 5}, {10, 0, kHv2grNoHeight}}); }, 1, 3002, {1, 2, 1}, 6,
         {0, 0, 5, 10, 0, 0}},
        {"polygon with an island", [](Model &m) {
             LiLine *y = line2d(m.polygons, true, kSquareCcw);
             newPart(y, {2, 2});
             to(y, {2, 4});
             to(y, {4, 4});
             to(y, {4, 2});
             return y;
         },
         0, 2003, {1, 1003, 1, 11, 2003, 1}, 20, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 2, 2, 2, 4, 4, 4}},
        {"one ring, 3D", [](Model &m) { return line2d(m.polygons, true, kSquareCw); }, 1, 3003, {1, 1003, 1}, 15, {}},
        {"two exteriors", [](Model &m) {
             LiLine *y = line2d(m.polygons, true, kSquareCcw);
             newPart(y, {20, 0});
             to(y, {30, 0});
             to(y, {30, 10});
             return y;
         },
         0, 2007, {1, 1003, 1, 11, 1003, 1}, 18, {}},
        // A stored closing point, or one within 0.0001, is the ring's one closing point.
        {"closing point stored", [](Model &m) { return line2d(m.polygons, true, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}); }, 0,
         2003, {1, 1003, 1}, 8, {0, 0, 10, 0, 10, 10, 0, 0}},
        {"closing point within 0.0001",
         [](Model &m) { return line2d(m.polygons, true, {{0, 0}, {10, 0}, {10, 10}, {0.00005, -0.00005}}); }, 0, 2003,
         {1, 1003, 1}, 8, {0, 0, 10, 0, 10, 10, 0, 0}},
        {"a ring of two arcs",
         [](Model &m) {
             LiLine *y = line2d(m.polygons, true, {{0, 0}});
             arcTo(y, {10, 0}, -5);
             boLiElmSet2pArc(y, LiElmGetLast(y), -5, 0);
             return y;
         },
         0, 2003, {1, 1003, 2}, 10, {0, 0, 5, -5, 10, 0, 5, 5, 0, 0}},
        {"a ring of straight segments and an arc",
         [](Model &m) {
             LiLine *y = line2d(m.polygons, true, {{0, 0}, {10, 0}});
             arc3To(y, {15, 5}, {10, 10});
             to(y, {0, 10});
             return y;
         },
         0, 2003, {1, 1005, 3, 1, 2, 1, 3, 2, 2, 7, 2, 1}, 12, {0, 0, 10, 0, 15, 5, 10, 10, 0, 10, 0, 0}},
        {"a closed line stays a line, back at its first vertex", [](Model &m) {
             LiLine *l = line2d(m.lines, false, kSquareCcw);
             vLiLineSetAsPolygon(l, 1);
             return l;
         },
         0, 2002, {1, 2, 1}, 10, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        const SdoGeometry g = encode(m, c.build(m), c.useZ);
        EXPECT_FALSE(g.degenerate);
        EXPECT_EQ(g.gtype, c.gtype);
        EXPECT_EQ(g.elemInfo, c.elemInfo);
        EXPECT_EQ(g.ordinates.size(), c.ordinates);
        for (size_t i = 0; i < c.some.size() && i < g.ordinates.size(); ++i)
            EXPECT_NEAR(g.ordinates[i], c.some[i], 1e-9) << "ordinate " << i;
    }
}

// Whichever way the rings were digitised, the first one is exterior and runs
// counter-clockwise, an island runs clockwise; a one-ring polygon is never typed as a
// polygon without exterior.
TEST(SdoGeometry, RingsRunAsOracleWants) {
    for (const bool outerCcw : {true, false}) {
        for (const bool island : {false, true}) {
            SCOPED_TRACE(std::string(outerCcw ? "counter-clockwise" : "clockwise") + (island ? " with island" : ""));
            Model m;
            LiLine *y = line2d(m.polygons, true, outerCcw ? kSquareCcw : kSquareCw);
            if (island) {
                // The island turns the other way than its exterior.
                const std::vector<Point2d> hole = outerCcw ? std::vector<Point2d>{{2, 2}, {2, 4}, {4, 4}, {4, 2}}
                                                           : std::vector<Point2d>{{2, 2}, {4, 2}, {4, 4}, {2, 4}};
                newPart(y, hole[0]);
                for (size_t i = 1; i < hole.size(); ++i) to(y, hole[i]);
            }
            const std::vector<Point3d> before = vertices(y);
            const SdoGeometry g = encode(m, y);
            EXPECT_EQ(g.gtype, 2003);
            ASSERT_EQ(g.elemInfo.size(), island ? 6u : 3u);
            EXPECT_EQ(g.elemInfo[1], 1003);
            const auto written = rings(g, 2);
            ASSERT_EQ(written.size(), island ? 2u : 1u);
            EXPECT_GT(signedArea(written[0]), 0);
            if (island) {
                EXPECT_EQ(g.elemInfo[4], 2003);
                EXPECT_LT(signedArea(written[1]), 0);
            }
            for (const auto &ring : written) {
                EXPECT_EQ(ring.front().x, ring.back().x);
                EXPECT_EQ(ring.front().y, ring.back().y);
            }
            // The host's object is as it was.
            const std::vector<Point3d> after = vertices(y);
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) expectPoint(after[i], before[i].x, before[i].y, before[i].z);
        }
    }
}

// Lines of fewer than two vertices and rings of fewer than three corners are too small
// for their element.
TEST(SdoGeometry, TooSmallForTheirElement) {
    const struct {
        const char *what;
        bool polygon;
        std::vector<Point2d> points;
        bool degenerate;
    } cases[] = {
        {"a line of one vertex", false, {{1, 1}}, true},
        {"a line of two vertices", false, {{1, 1}, {2, 2}}, false},
        {"a polygon of two vertices", true, {{1, 1}, {2, 2}}, true},
        {"a polygon of two vertices and its closing one", true, {{1, 1}, {2, 2}, {1, 1}}, true},
        {"a triangle", true, {{0, 0}, {1, 0}, {0, 1}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        LiLine *l = c.polygon ? YgPolygonsCreate2dLine(m.polygons, 1, "") : LiLinesCreate2dLine(m.lines, 1, "");
        for (const Point2d &p : c.points) to(l, p);
        EXPECT_EQ(encode(m, l).degenerate, c.degenerate);
    }
}
