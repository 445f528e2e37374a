// Helpers that the MapInfo readers and the DGN version 7 reader share.
#include "formats/cadgis/common/mapinfo_helpers.h"

#include <cmath>

void vMapInfoTabEllipsePoint(double a, double b, double rotation, double angle, double *x,
                             double *y) {
    a = std::fabs(a);
    b = std::fabs(b);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // r = a b / sqrt(a^2 s^2 + b^2 c^2), divided through by the larger semi-axis so that
    // nothing overflows: r never exceeds that semi-axis.
    const double big = std::fmax(a, b);
    double r = 0;
    if (big > 0) {
        const double denominator = a >= b ? std::hypot(s, b / big * c) : std::hypot(a / big * s, c);
        // 0 only on a flat ellipse whose ray runs exactly along its non-zero axis: the
        // ray meets the segment at its end.
        r = denominator > 0 ? std::fmin(a, b) / denominator : big;
    }
    const double cr = std::cos(rotation);
    const double sr = std::sin(rotation);
    if (x) *x = r * c * cr - r * s * sr;
    if (y) *y = r * s * cr + r * c * sr;
}
