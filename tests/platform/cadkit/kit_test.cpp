// The CAD kit's core: counted initialisation, the whole-file read, tessellation bounds,
// curves against ezdxf's, extents and the colour palette.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/cadkit/kit_fixtures.h"

namespace {

using kitfx::Recorder;

TEST(KitRuntime, InitialisationIsCounted) {
    int base = odInitializeCount();
    odInitialize(nullptr);
    odInitialize(nullptr);
    odUninitialize();
    EXPECT_EQ(odInitializeCount(), base + 1);
    ExHostAppServices services;
    EXPECT_THROW(services.readFile(OdString(L"/nonexistent/a.dxf")), OdError);
    odUninitialize();
    EXPECT_EQ(odInitializeCount(), base);
    // Without the kit up, nothing is read.
    if (base == 0) {
        EXPECT_THROW(services.readFile(OdString(L"/nonexistent/a.dxf")), OdError);
    }
}

// The whole-file read stops at the first line over its limit wherever the line ends
// fall (LF, CR LF, CR alone) and wherever its 64 KiB blocks end.
TEST(KitRuntime, WholeFileReadStopsAtTheFirstLineOverItsLimit) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cadkit_lines." + std::to_string(::getpid()))).string();
    const std::string ten(10, 'x');
    std::string crossing(65530, '\n');  // a line of ten over the first block's end
    crossing += ten + "\n";
    struct Case {
        std::string bytes;
        int badLine;  // 0: read whole
    };
    const Case cases[] = {
        {ten + "\r\n" + ten + "\n" + ten, 0},
        {ten + "\r" + ten + "\r" + ten + "\r\n", 0},
        {ten + "\r\n" + ten + "y\r\n", 2},
        {ten + "\r" + ten + "\n" + ten + "yy", 2},  // CR alone ends the run, not the line
        {crossing, 0},
        {crossing + ten + "y", 65532},
        {std::string(65536 * 2 + 7, 'x'), 1},
    };
    for (const Case &c : cases) {
        {
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        try {
            EXPECT_EQ(odReadWholeFile(path, 10), c.bytes) << c.bytes.size();
            EXPECT_EQ(c.badLine, 0) << c.bytes.size();
        } catch (const OdError &e) {
            EXPECT_EQ(e.description().utf8(),
                      "Malformed DXF file, line " + std::to_string(c.badLine) + ": longer than 10 characters")
                << c.bytes.size();
        }
    }
    std::filesystem::remove(path);
}

TEST(Tessellation, ChordsKeepTheirSagittaWithinBounds) {
    struct Case {
        double radius, sweep, deviation;
        int min, max;
    } cases[] = {
        {1, kOd2Pi, 0.5, 4, 4},           // coarse deviation: at least 4 per turn
        {1, kOdPi / 2, 10, 1, 1},         // a quarter turn of a tiny circle: one chord
        {1000, kOd2Pi, 0.001, 2000, 2300}, // fine: acos rule
        {1, kOd2Pi, 0, 10000, 10000},     // deviation 0: capped
        {1e9, kOd2Pi, 1e-9, 10000, 10000},
    };
    for (const Case &c : cases) {
        kitfx::FixedDeviationView dev;
        dev.dev = c.deviation;
        Recorder rec;
        rec.setDeviation(&dev);
        int n = rec.segmentCount(c.radius, c.sweep, OdGePoint3d{});
        EXPECT_GE(n, c.min) << c.radius;
        EXPECT_LE(n, c.max) << c.radius;
        double sagitta = c.radius * (1 - std::cos(c.sweep / n / 2));
        if (n < 10000) {
            EXPECT_LE(sagitta, std::max(c.deviation, c.radius * (1 - std::cos(kOdPi / 4))) + 1e-12);
        }
    }
}

TEST(Tessellation, EllipsesAndSplinesStayOnEzdxfsCurves) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("kinds_r2018.dxf"));
    Recorder rec;
    rec.tessellateCurves = true;
    kitfx::drawAll(db.get(), rec, 1, 0.001);
    // Every point of ezdxf's (exact, or finely flattened) curve lies within the
    // deviation of our chords.
    auto within = [](const std::vector<OdGePoint3d> &ours, double x, double y) {
        double best = 1e9;
        for (size_t i = 0; i + 1 < ours.size(); ++i) {
            double ax = ours[i].x, ay = ours[i].y, vx = ours[i + 1].x - ax, vy = ours[i + 1].y - ay;
            double len = vx * vx + vy * vy;
            double t = len > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / len, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - ax - t * vx, y - ay - t * vy));
        }
        return best;
    };
    std::vector<OdGePoint3d> ellipse, spline, fitted;
    for (const auto &p : rec.prims) {
        if (p.kind != "polyline" || p.points.empty()) continue;
        double x = p.points.front().x;
        if (x >= 115 && x <= 125) ellipse = p.points;
        if (x >= 129 && x <= 139) fitted = p.points;
        if (x >= 179 && x <= 189) spline = p.points;
    }
    ASSERT_FALSE(ellipse.empty());
    ASSERT_FALSE(spline.empty());
    // A spline kept as fit points alone is the cubic through them, not a polyline.
    ASSERT_GT(fitted.size(), 4u);
    ASSERT_FALSE(kitfx::facts("fitted").empty());
    for (const auto &q : kitfx::facts("ellipse")) EXPECT_LE(within(ellipse, q[0], q[1]), 0.001 + 1e-9);
    for (const auto &q : kitfx::facts("spline")) EXPECT_LE(within(spline, q[0], q[1]), 0.001 + 1e-4);
    for (const auto &q : kitfx::facts("fitted")) EXPECT_LE(within(fitted, q[0], q[1]), 0.001 + 1e-4);
}

// A hatch edge kept as fit points alone bounds the fill along the cubic through them,
// with nothing to say about it.
TEST(Tessellation, HatchSplineEdgesOfFitPointsFollowTheirCurve) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("hatch_fit.dxf"));
    EXPECT_TRUE(db->loadReport().empty());
    Recorder rec;
    kitfx::drawAll(db.get(), rec, 1);
    std::vector<OdGePoint3d> fill;
    for (const auto &p : rec.prims)
        if (p.points.size() > fill.size()) fill = p.points;
    ASSERT_GT(fill.size(), 5u);
    const auto facts = kitfx::facts("hatchfit");
    ASSERT_FALSE(facts.empty());
    for (const auto &q : facts) {
        double best = 1e9;
        for (size_t i = 0; i + 1 < fill.size(); ++i) {
            const double ax = fill[i].x, ay = fill[i].y, vx = fill[i + 1].x - ax, vy = fill[i + 1].y - ay;
            const double len = vx * vx + vy * vy;
            const double t = len > 0 ? std::clamp(((q[0] - ax) * vx + (q[1] - ay) * vy) / len, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(q[0] - ax - t * vx, q[1] - ay - t * vy));
        }
        EXPECT_LE(best, 0.05) << q[0] << " " << q[1];
    }
}

TEST(KitDatabase, ExtentsAreWorldAndRecomputed) {
    KITFX_REQUIRE();
    OdDbDatabasePtr db = odDxfReadFile(kitfx::path("inverted_ext.dxf"));
    EXPECT_GT(db->getEXTMIN().x, db->getEXTMAX().x);
    db->updateExt(false);
    EXPECT_DOUBLE_EQ(db->getEXTMIN().x, 1);
    EXPECT_DOUBLE_EQ(db->getEXTMAX().y, 4);
    OdDbDatabasePtr empty = odDxfReadFile(kitfx::path("inverted_empty.dxf"));
    empty->updateExt(false);
    EXPECT_GT(empty->getEXTMIN().x, empty->getEXTMAX().x);
    // A reference's extent is that of its contents in the world; a text's is its position.
    OdDbDatabasePtr nested = odDxfReadFile(kitfx::path("nested.dxf"));
    OdGeExtents3d e;
    ASSERT_EQ(static_cast<OdDbEntity *>(nested->modelSpace()->entities()[0].openObject())->getGeomExtents(e), eOk);
    EXPECT_NEAR(e.minPoint().x, 100, 1e-9);
    EXPECT_NEAR(e.maxPoint().x, 106, 1e-9);
    EXPECT_NEAR(e.maxPoint().y, 1, 1e-9);
}

TEST(KitColours, PaletteMatchesEzdxfAndTrueColoursTakeTheNearestIndex) {
    KITFX_REQUIRE();
    auto palette = kitfx::facts("palette");
    ASSERT_EQ(palette.size(), 1u);
    ASSERT_EQ(palette[0].size(), 256u);
    for (int i = 1; i < 256; ++i) {
        unsigned rgb = static_cast<unsigned>(palette[0][static_cast<size_t>(i)]);
        unsigned ours = odcmAcadPalette()[i];
        EXPECT_EQ(((ours & 0xFF) << 16) | (ours & 0xFF00) | ((ours >> 16) & 0xFF), rgb) << i;
    }
    OdCmColor c;
    c.setRGB(250, 5, 5);
    EXPECT_EQ(c.colorIndex(), 1);
    c.setRGB(255, 255, 255);
    EXPECT_EQ(c.colorIndex(), 7);  // 7 and 255 are both white: the lower wins
}

}  // namespace
