// How the kit draws dimensions without a block, multilines, tolerances, multileaders,
// wipeouts and the boundaries of images.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cadkit/oddb.h"

namespace {

// The angle is in radians, counted from the x axis that planeToWorld gives the plane, so the
// result is a unit vector in world coordinates. With the normal along Z, an angle of pi/2 gives
// (0, 1, 0).
OdGeVector3d inPlane(const OdGeVector3d &normal, double angle) {
    return OdGeMatrix3d::planeToWorld(normal).transform(OdGeVector3d{std::cos(angle), std::sin(angle), 0});
}

void line(OdGiWorldDraw *wd, const OdGePoint3d &a, const OdGePoint3d &b) {
    const OdGePoint3d pts[2] = {a, b};
    wd->geometry().polyline(2, pts);
}

// Paths of fewer than two points draw nothing, so callers can pass whatever they collected without
// checking its size first.
void polyline(OdGiWorldDraw *wd, const std::vector<OdGePoint3d> &pts) {
    if (pts.size() >= 2) wd->geometry().polyline(static_cast<int>(pts.size()), pts.data());
}

// Lines of text from a position downwards (the first line's baseline at position), as
// an MTEXT draws them.
void textLines(OdGiWorldDraw *wd, const std::vector<std::wstring> &lines, const OdGePoint3d &position,
               const OdGeVector3d &normal, const OdGeVector3d &direction, double height, double spacing,
               int horizontal = 0, int vertical = 0) {
    // Both axes are brought to unit length, because the line offsets below are distances in
    // drawing units.
    const OdGeVector3d dir = direction.normal();
    const OdGeVector3d up = normal.normal().crossProduct(dir).normal();
    OdGiTextStyle style;
    style.textSize = height;
    style.horizontalMode = horizontal;
    style.verticalMode = vertical;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The baselines lie 5/3 of the text height apart, times the spacing factor. Height 3 with
        // spacing 1 gives steps of 5, so the third line sits 10 below position.
        const OdGePoint3d p = position - up * (height * spacing * 5.0 / 3.0 * static_cast<double>(i));
        wd->geometry().text(p, normal, dir, lines[i].c_str(), static_cast<int>(lines[i].size()), false, &style);
    }
}

// The GDT font's letters as the symbols they show.
wchar_t gdtSymbol(wchar_t c) {
    switch (c) {
    case L'a': return L'\u2220';  // angularity
    case L'b': return L'\u22A5';  // perpendicularity
    case L'c': return L'\u23E5';  // flatness
    case L'd': return L'\u2313';  // profile of a surface
    case L'e': return L'\u25CB';  // circularity
    case L'f': return L'\u2225';  // parallelism
    case L'g': return L'\u232D';  // cylindricity
    case L'h': return L'\u2197';  // circular runout
    case L'i': return L'\u232F';  // symmetry
    case L'j': return L'\u2316';  // position
    case L'k': return L'\u2312';  // profile of a line
    case L'l': return L'\u24C1';  // least material condition
    case L'm': return L'\u24C2';  // maximum material condition
    case L'n': return L'\u2300';  // diameter
    case L'p': return L'\u24C5';  // projected tolerance zone
    case L'r': return L'\u25CE';  // concentricity
    case L's': return L'\u24C8';  // regardless of feature size
    case L't': return L'\u2330';  // total runout
    case L'u': return L'\u23E4';  // straightness
    // Digits, capitals and other letters without a symbol pass through unchanged.
    default: return c;
    }
}

}  // namespace

// ---- Dimensions ---------------------------------------------------------------------------

OdString OdDbDimension::displayText() const {
    // A stored measurement of zero or more is used as it is; a negative one means the value has to
    // be worked out from the definition points.
    double value = measurement;
    const bool angular = type == kAngular || type == kAngular3Point;
    if (value < 0) {
        switch (type) {
        case kRotated: {
            const OdGeVector3d d = inPlane(normal, rotation);
            // Only the distance along the rotated direction counts. Points (0, 0) and (3, 4) with
            // rotation 0 measure 3, while an aligned dimension between them measures 5.
            value = std::fabs((defPoint3 - defPoint2).dotProduct(d));
            break;
        }
        case kAligned: value = defPoint3.distanceTo(defPoint2); break;
        case kDiameter: value = defPoint4.distanceTo(defPoint); break;
        case kRadius: value = defPoint4.distanceTo(defPoint); break;
        default: value = 0; break;
        }
    }
    char buf[64];
    // Angles are held in radians and shown in whole degrees, whatever decimals says; pi/2 becomes
    // 90 with the degree sign, written as the single ANSI byte B0 that fromAnsi has to convert.
    // Lengths use decimals, held to 0 to 8.
    if (angular)
        std::snprintf(buf, sizeof buf, "%.0f\xB0", value * 180.0 / kOdPi);
    else
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 8), value);
    const OdString measured = OdString::fromAnsi(buf);
    const std::wstring &o = textOverride.wide();
    if (o.empty()) return measured;
    if (o == L" ") return OdString();  // a single blank hides the text
    std::wstring out = o;
    // The first <> in the override stands for the measured value, so "<> typ" with 25.00 gives
    // "25.00 typ". An override without it replaces the measurement entirely.
    const size_t at = out.find(L"<>");
    if (at != std::wstring::npos) out.replace(at, 2, measured.wide());
    return OdString(std::move(out));
}

void OdDbDimension::drawFromPoints(OdGiWorldDraw *wd) const {
    // This is the text's fallback direction. The linear and radial cases replace it with the
    // direction of the line they draw; the angular and ordinate ones keep it.
    OdGeVector3d along = inPlane(normal, rotation);
    switch (type) {
    case kRotated:
    case kAligned: {
        if (type == kAligned) along = (defPoint3 - defPoint2).normal();
        // The dimension line runs through point 10; the extension lines from the
        // measured points to it.
        const OdGePoint3d p1 = defPoint + along * (defPoint2 - defPoint).dotProduct(along);
        // Each measured point is projected onto the dimension line. With defPoint (0, 5),
        // direction (1, 0) and defPoint3 (10, 2), the dot product is 10 and the foot is (10, 5).
        const OdGePoint3d p2 = defPoint + along * (defPoint3 - defPoint).dotProduct(along);
        line(wd, p1, p2);
        line(wd, defPoint2, p1);
        line(wd, defPoint3, p2);
        // When both feet coincide there is no direction to normalise, so the earlier one stays.
        if (p1.distanceTo(p2) > 0) along = (p2 - p1).normal();
        break;
    }
    case kAngular:
        line(wd, defPoint2, defPoint3);
        line(wd, defPoint, defPoint4);
        break;
    case kAngular3Point:
        line(wd, defPoint4, defPoint2);
        line(wd, defPoint4, defPoint3);
        break;
    case kDiameter:
    case kRadius:
        line(wd, defPoint, defPoint4);
        if (defPoint.distanceTo(defPoint4) > 0) along = (defPoint4 - defPoint).normal();
        break;
    case kOrdinate:
        line(wd, defPoint2, defPoint3);
        break;
    default: break;
    }
    const OdString shown = displayText();
    if (shown.isEmpty()) return;
    // A textRotation of zero means the text follows the dimension; any other value is an angle in
    // the dimension's plane and takes precedence.
    const OdGeVector3d direction = textRotation != 0 ? inPlane(normal, textRotation) : along;
    // Middle of the text at point 11, one line below another.
    const std::vector<std::wstring> lines = odDbMTextLines(shown);
    textLines(wd, lines, textPoint, normal, direction, textHeight, 1.0, 4, 2);
}

// ---- Multilines ---------------------------------------------------------------------------

bool OdDbMline::worldDraw(OdGiWorldDraw *wd) const {
    if (vertices.empty()) return true;
    size_t count = 0;
    // The vertex with the most elements sets the number of lines, so the loop below must cope with
    // vertices that hold fewer.
    for (const Vertex &v : vertices) count = std::max(count, v.elementParams.size());
    for (size_t e = 0; e < count; ++e) {
        std::vector<OdGePoint3d> pts;
        for (const Vertex &v : vertices) {
            // An element's first parameter is its distance along the miter. If a vertex has none
            // for this element, the line passes through the vertex itself.
            const double offset = e < v.elementParams.size() && !v.elementParams[e].empty() ? v.elementParams[e][0] : 0;
            pts.push_back(v.point + v.miter * offset);
        }
        // Closing needs at least three points; with two, the line would only run back over itself.
        if (closed && pts.size() > 2) pts.push_back(pts.front());
        // A single vertex is sent directly, since the polyline helper drops paths that short.
        if (pts.size() == 1) wd->geometry().polyline(1, pts.data());
        polyline(wd, pts);
    }
    return true;
}

// ---- Feature control frames ---------------------------------------------------------------

std::vector<std::vector<std::wstring>> OdDbFcf::cells() const {
    // There is always a current row with a current cell, so back() is valid from the first
    // character on. Empty text therefore returns one row holding one empty cell.
    std::vector<std::vector<std::wstring>> rows(1, std::vector<std::wstring>(1));
    const std::wstring &s = text.wide();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'\n') {
            rows.emplace_back(1);
        } else if (s.compare(i, 3, L"%%v") == 0 || s.compare(i, 3, L"%%V") == 0) {
            rows.back().emplace_back();
            // Together with the loop's own step this passes the three characters of the separator.
            // For example, {\Fgdt;j}%%v0.5%%vA splits into the position symbol, 0.5 and A.
            i += 2;
        } else if (s.compare(i, 7, L"{\\Fgdt;") == 0 || s.compare(i, 7, L"{\\fgdt;") == 0) {
            // A symbol of the GDT font up to the closing brace.
            size_t k = i + 7;
            for (; k < s.size() && s[k] != L'}'; ++k) rows.back().back().push_back(gdtSymbol(s[k]));
            // The loop's increment then steps over the closing brace; if there is none, k is at
            // the end of the text and the loop finishes.
            i = k;
        } else if (s[i] == L'{' || s[i] == L'}') {
            continue;
        } else {
            rows.back().back().push_back(s[i]);
        }
    }
    // Control codes are applied only after splitting, cell by cell, when the %%v separators have
    // already been taken out.
    for (auto &row : rows)
        for (auto &cell : row) cell = odDbApplyControlCodes(OdString(cell)).wide();
    return rows;
}

bool OdDbFcf::worldDraw(OdGiWorldDraw *wd) const {
    const OdGeVector3d x = direction.normal();
    const OdGeVector3d y = normal.normal().crossProduct(x).normal();
    // A row is the text height plus one gap above and one below, so rows stacked at this distance
    // share their borders.
    const double h = textHeight, rowHeight = textHeight + 2 * gap;
    const auto rows = cells();
    for (size_t r = 0; r < rows.size(); ++r) {
        // The middle line of row r.
        const OdGePoint3d middle = location - y * (rowHeight * static_cast<double>(r));
        double at = 0;
        for (const std::wstring &cell : rows[r]) {
            // Empty cells get no box and take up no width, so the next cell moves up against the
            // previous one.
            if (cell.empty()) continue;
            // A cell as wide as its letters, at about one text height each, and a gap
            // on both sides.
            const double width = 2 * gap + h * static_cast<double>(cell.size());
            const OdGePoint3d bl = middle + x * at - y * (rowHeight / 2);
            // The first corner is repeated at the end to close the box. With height 2.5, gap 1 and
            // three characters it is 9.5 wide.
            const OdGePoint3d box[5] = {bl, bl + x * width, bl + x * width + y * rowHeight, bl + y * rowHeight, bl};
            wd->geometry().polyline(5, box);
            OdGiTextStyle style;
            style.textSize = h;
            style.verticalMode = 2;
            const OdGePoint3d p = middle + x * (at + gap);
            wd->geometry().text(p, normal, x, cell.c_str(), static_cast<int>(cell.size()), false, &style);
            at += width;
        }
    }
    return true;
}

// ---- Multileaders -------------------------------------------------------------------------

bool OdDbMLeader::worldDraw(OdGiWorldDraw *wd) const {
    for (const Leader &leader : leaders) {
        // Without its dogleg a leader's lines run on to where the dogleg would end.
        const OdGePoint3d landing = leader.connection + leader.doglegDirection.normal() * leader.doglegLength;
        for (const auto &points : leader.lines) {
            std::vector<OdGePoint3d> pts = points;
            // The lines stop at the connection when a dogleg follows, which is then drawn once per
            // leader below, not once per line.
            pts.push_back(hasDogleg ? leader.connection : landing);
            polyline(wd, pts);
        }
        if (hasDogleg && leader.doglegLength != 0) line(wd, leader.connection, landing);
    }
    if (hasText) {
        const std::vector<std::wstring> lines = odDbMTextLines(text);
        textLines(wd, lines, textLocation, normal, textDirection, textHeight, lineSpacing);
    }
    if (!block.isNull()) {
        OdGePoint3d base;
        if (auto *b = odCast<OdDbBlockTableRecord>(block.openObject())) base = b->origin();
        // The factors act from right to left: the block's base point moves to the origin, then
        // come scale, rotation, the turn into the plane and the shift to blockPosition. Scaling or
        // rotating before the base is removed would displace the block.
        const OdGeMatrix3d m = OdGeMatrix3d::translation(blockPosition.asVector()) * OdGeMatrix3d::planeToWorld(normal) *
                               OdGeMatrix3d::rotation(blockRotation, OdGeVector3d::kZAxis) *
                               OdGeMatrix3d::scaling(blockScale.x, blockScale.y, blockScale.z) *
                               OdGeMatrix3d::translation(-base.asVector());
        odDbDrawBlockContents(wd, block, m);
    }
    return true;
}

// ---- Images and wipeouts ------------------------------------------------------------------

std::vector<OdGePoint3d> OdDbRasterImage::boundary() const {
    // Clip points count pixels from the image's upper left corner downwards.
    std::vector<OdGePoint2d> path = clip;
    // Whole numbers are pixel centres, so the full image reaches half a pixel beyond the first and
    // last ones. This default also guarantees the two points read below.
    if (!clipped || path.size() < 2) path = {{-0.5, -0.5}, {width - 0.5, height - 0.5}};
    // Two points, or clipType 1, describe a rectangle by opposite corners; the other two are
    // filled in so that the outline runs round it.
    if (path.size() == 2 || clipType == 1) {
        const OdGePoint2d a = path.front(), b = path[1];
        path = {a, {b.x, a.y}, b, {a.x, b.y}};
    }
    // This shift cancels the half pixels: clip point (-0.5, -0.5) lands on origin + v * height,
    // and (width - 0.5, height - 0.5) on origin + u * width. The term height - p.y turns the
    // downward pixel rows into the upward v direction.
    const OdGePoint3d corner = origin + u * 0.5 - v * 0.5;
    std::vector<OdGePoint3d> out;
    for (const OdGePoint2d &p : path) out.push_back(corner + u * p.x + v * (height - p.y));
    // A path that already ends where it began is left alone, which avoids a zero-length last
    // segment.
    if (!out.empty() && !(out.front() == out.back())) out.push_back(out.front());
    return out;
}

// Draws the closed outline from boundary(), which has at least four corners even when no clip is
// set.
bool OdDbWipeout::worldDraw(OdGiWorldDraw *wd) const {
    polyline(wd, boundary());
    return true;
}
