// Helpers that the MapInfo readers and the DGN version 7 reader share.
#include "formats/cadgis/common/mapinfo_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/hv2gr/hv2gr.h"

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

char *sMapInfoNextToken(char **cursor) {
    char *p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    char *word = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    if (*p) *p++ = '\0';
    *cursor = p;
    return word;
}

int boMapInfoArcPoints(const ArcParams *params, int n, Point2d *out) {
    if (!params || !out || n < 2) return 0;
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double sweep = std::fabs(params->sweep) < 0.0001 ? 360.0 : params->sweep;
    const double rotation = params->rotation * kRadians;
    for (int i = 0; i < n; ++i) {
        // The last point takes the end angle itself, free of rounding in the steps.
        const double angle = i == n - 1 ? params->startAngle + sweep : params->startAngle + sweep * i / (n - 1);
        double x = 0;
        double y = 0;
        vMapInfoTabEllipsePoint(params->semiAxisX, params->semiAxisY, rotation, angle * kRadians, &x, &y);
        out[i] = Point2d{params->centreX + x, params->centreY + y};
    }
    return 1;
}

void vMapInfoBoxArc(double x1, double y1, double x2, double y2, double startAngle, double endAngle,
                    ArcParams *out) {
    double sweep = endAngle - startAngle;
    if (sweep < 0) sweep = std::fmod(sweep, 360.0) + 360.0;
    *out = ArcParams{startAngle,
                     sweep,
                     std::fabs(x2 / 2 - x1 / 2),
                     std::fabs(y2 / 2 - y1 / 2),
                     0,
                     x1 / 2 + x2 / 2,
                     y1 / 2 + y2 / 2};
}

int iMapInfoArcPointCount(const ArcParams *params) {
    const double side = 2 * std::fmax(std::fabs(params->semiAxisX), std::fabs(params->semiAxisY));
    return std::min(iGrArcSplitCount(0.02, side, 2 * std::numbers::pi), kMapInfoMaxArcPoints);
}

int boMapInfoNumber(const char *text, double *value) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), *value);
    return ec == std::errc() && end != text && std::isfinite(*value);
}
