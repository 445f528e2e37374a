// The helpers the MapInfo and DGN readers share.
#include "formats/cadgis/common/mapinfo_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
