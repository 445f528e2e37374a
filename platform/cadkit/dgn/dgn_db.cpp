// The DGN side of the CAD kit: element classes, their drawing, the database, the
// services and the model-view set-up.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cadkit/oddg.h"

// The descriptor is a function-local static, so it is built on the first call of desc() and that
// one object is returned from then on. Building it calls Parent::desc(), which builds the parent's
// descriptor first, all the way up the chain.
#define ODDG_DEFINE_CLASS(Class, Parent, Name)                                                    \
    const OdRxClass *Class::desc() {                                                              \
        static const OdRxClass cls(Name, Parent::desc(), nullptr);                                \
        return &cls;                                                                              \
    }

// The order of these lines does not matter, since each parent is fetched through a call and not
// through a global that might not be set up yet. A class that declares desc() needs its line here,
// with a parent that has a desc() of its own.
ODDG_DEFINE_CLASS(OdDgElement, OdGiDrawable, "OdDgElement")
ODDG_DEFINE_CLASS(OdDgGraphicsElement, OdDgElement, "OdDgGraphicsElement")
ODDG_DEFINE_CLASS(OdDgMultiVertex, OdDgGraphicsElement, "OdDgMultiVertex")
ODDG_DEFINE_CLASS(OdDgLine, OdDgMultiVertex, "OdDgLine")
ODDG_DEFINE_CLASS(OdDgLineString, OdDgMultiVertex, "OdDgLineString")
ODDG_DEFINE_CLASS(OdDgShape, OdDgMultiVertex, "OdDgShape")
ODDG_DEFINE_CLASS(OdDgCurve, OdDgMultiVertex, "OdDgCurve")
ODDG_DEFINE_CLASS(OdDgPointString2d, OdDgMultiVertex, "OdDgPointString2d")
ODDG_DEFINE_CLASS(OdDgPointString3d, OdDgMultiVertex, "OdDgPointString3d")
ODDG_DEFINE_CLASS(OdDgConic, OdDgGraphicsElement, "OdDgConic")
ODDG_DEFINE_CLASS(OdDgArc, OdDgConic, "OdDgArc")
ODDG_DEFINE_CLASS(OdDgEllipse, OdDgConic, "OdDgEllipse")
ODDG_DEFINE_CLASS(OdDgText, OdDgGraphicsElement, "OdDgText")
ODDG_DEFINE_CLASS(OdDgComplexElement, OdDgGraphicsElement, "OdDgComplexElement")
ODDG_DEFINE_CLASS(OdDgComplexString, OdDgComplexElement, "OdDgComplexString")
ODDG_DEFINE_CLASS(OdDgComplexShape, OdDgComplexElement, "OdDgComplexShape")
ODDG_DEFINE_CLASS(OdDgTextNode, OdDgComplexElement, "OdDgTextNode")
ODDG_DEFINE_CLASS(OdDgCellHeader2d, OdDgComplexElement, "OdDgCellHeader2d")
ODDG_DEFINE_CLASS(OdDgCellHeader3d, OdDgComplexElement, "OdDgCellHeader3d")
ODDG_DEFINE_CLASS(OdDgBSplineCurve, OdDgGraphicsElement, "OdDgBSplineCurve")
ODDG_DEFINE_CLASS(OdDgDimension, OdDgGraphicsElement, "OdDgDimension")
ODDG_DEFINE_CLASS(OdDgDetailingSymbolCellHeader2d, OdDgCellHeader2d, "OdDgDetailingSymbolCellHeader2d")
ODDG_DEFINE_CLASS(OdDgDetailingSymbolCellHeader3d, OdDgCellHeader3d, "OdDgDetailingSymbolCellHeader3d")
ODDG_DEFINE_CLASS(OdDgOle2Frame, OdDgMultiVertex, "OdDgOle2Frame")
ODDG_DEFINE_CLASS(OdDgOle2Frame2d, OdDgOle2Frame, "OdDgOle2Frame2d")
ODDG_DEFINE_CLASS(OdDgOle2Frame3d, OdDgOle2Frame, "OdDgOle2Frame3d")
ODDG_DEFINE_CLASS(OdDgLight, OdDgMultiVertex, "OdDgLight")
ODDG_DEFINE_CLASS(OdDgLightArea, OdDgLight, "OdDgLightArea")
ODDG_DEFINE_CLASS(OdDgLightDistant, OdDgLight, "OdDgLightDistant")
ODDG_DEFINE_CLASS(OdDgLightOpenSky, OdDgLight, "OdDgLightOpenSky")
ODDG_DEFINE_CLASS(OdDgLightPoint, OdDgLight, "OdDgLightPoint")
ODDG_DEFINE_CLASS(OdDgLightSpot, OdDgLight, "OdDgLightSpot")
ODDG_DEFINE_CLASS(OdDgLevelTableRecord, OdRxObject, "OdDgLevelTableRecord")
ODDG_DEFINE_CLASS(OdDgLevelTable, OdRxObject, "OdDgLevelTable")
ODDG_DEFINE_CLASS(OdDgModel, OdGiDrawable, "OdDgModel")
ODDG_DEFINE_CLASS(OdDgView, OdRxObject, "OdDgView")
ODDG_DEFINE_CLASS(OdDgViewGroup, OdRxObject, "OdDgViewGroup")
ODDG_DEFINE_CLASS(OdDgDatabase, OdRxObject, "OdDgDatabase")
ODDG_DEFINE_CLASS(OdGiContextForDgDatabase, OdRxObject, "OdGiContextForDgDatabase")

const uint32_t *oddgDefaultPalette() {
    // Entry 0 white, 1 blue, 2 green, 3 red, 4 yellow, 5 violet, 6 orange, 7 cyan, then
    // the shades of the standard table.
    static const uint32_t kPalette[256] = {
    0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0x007FFF, 0xFFFF00,
    0x404040, 0xC0C0C0, 0x6000FE, 0x00E0A0, 0xA0FE00, 0xA00080, 0xB0B0B0, 0xF0F000,
    0xF0F0F0, 0xF00000, 0x00F000, 0x0000F0, 0x00F0F0, 0xF000F0, 0x007AF0, 0xF0F000,
    0xF0F0F0, 0xF00000, 0x00F000, 0x0000F0, 0x00F0F0, 0xF000F0, 0x007AF0, 0xE1E100,
    0xE1E1E1, 0xE10000, 0x00E100, 0x0000E1, 0x00E1E1, 0xE100E1, 0x0075E1, 0xE1E100,
    0xE1E1E1, 0xE10000, 0x00E100, 0x0000E1, 0x00E1E1, 0xE100E1, 0x0075E1, 0xD2D200,
    0xD2D2D2, 0xD20000, 0x00D200, 0x0000D2, 0x00D2D2, 0xD200D2, 0x0070D2, 0xD2D200,
    0xD2D2D2, 0xD20000, 0x00D200, 0x0000D2, 0x00D2D2, 0xD200D2, 0x0070D2, 0xC3C300,
    0xC3C3C3, 0xC30000, 0x00C300, 0x0000C3, 0x00C3C3, 0xC300C3, 0x006BC3, 0xC3C300,
    0xC3C3C3, 0xC30000, 0x00C300, 0x0000C3, 0x00C3C3, 0xC300C3, 0x006BC3, 0xB4B400,
    0xB4B4B4, 0xB40000, 0x00B400, 0x0000B4, 0x00B4B4, 0xB400B4, 0x0066B4, 0xB4B400,
    0xB4B4B4, 0xB40000, 0x00B400, 0x0000B4, 0x00B4B4, 0xB400B4, 0x0066B4, 0xA5A500,
    0xA5A5A5, 0xA50000, 0x00A500, 0x0000A5, 0x00A5A5, 0xA500A5, 0x0061A5, 0xA5A500,
    0xA5A5A5, 0xA50000, 0x00A500, 0x0000A5, 0x00A5A5, 0xA500A5, 0x0061A5, 0x969600,
    0x969696, 0x960000, 0x009600, 0x000096, 0x009696, 0x960096, 0x005C96, 0x969600,
    0x969696, 0x960000, 0x009600, 0x000096, 0x009696, 0x960096, 0x005C96, 0x878700,
    0x878787, 0x870000, 0x008700, 0x000087, 0x008787, 0x870087, 0x005787, 0x878700,
    0x878787, 0x870000, 0x008700, 0x000087, 0x008787, 0x870087, 0x005787, 0x787800,
    0x787878, 0x780000, 0x007800, 0x000078, 0x007878, 0x780078, 0x005278, 0x787800,
    0x787878, 0x780000, 0x007800, 0x000078, 0x007878, 0x780078, 0x005278, 0x696900,
    0x696969, 0x690000, 0x006900, 0x000069, 0x006969, 0x690069, 0x004D69, 0x696900,
    0x696969, 0x690000, 0x006900, 0x000069, 0x006969, 0x690069, 0x004D69, 0x5A5A00,
    0x5A5A5A, 0x5A0000, 0x005A00, 0x00005A, 0x005A5A, 0x5A005A, 0x00485A, 0x5A5A00,
    0x5A5A5A, 0x5A0000, 0x005A00, 0x00005A, 0x005A5A, 0x5A005A, 0x00485A, 0x4B4B00,
    0x4B4B4B, 0x4B0000, 0x004B00, 0x00004B, 0x004B4B, 0x4B004B, 0x00434B, 0x4B4B00,
    0x4B4B4B, 0x4B0000, 0x004B00, 0x00004B, 0x004B4B, 0x4B004B, 0x00434B, 0x3C3C00,
    0x3C3C3C, 0x3C0000, 0x003C00, 0x00003C, 0x003C3C, 0x3C003C, 0x003E3C, 0x3C3C00,
    0x3C3C3C, 0x3C0000, 0x003C00, 0x00003C, 0x003C3C, 0x3C003C, 0x003E3C, 0x2D2D00,
    0x2D2D2D, 0x2D0000, 0x002D00, 0x00002D, 0x002D2D, 0x2D002D, 0x00392D, 0x2D2D00,
    0x2D2D2D, 0x2D0000, 0x002D00, 0x00002D, 0x002D2D, 0x2D002D, 0x00392D, 0x1E1E00,
    0x1E1E1E, 0x1E0000, 0x001E00, 0x00001E, 0x001E1E, 0x1E001E, 0x00341E, 0x1E1E00,
    0x1E1E1E, 0x1E0000, 0x001E00, 0x00001E, 0x001E1E, 0x1E001E, 0xC0C0C0, 0x64001C,
    };
    // The table is static, so callers may keep the pointer but must not free it. Each value holds
    // red in its low byte, then green, then blue: entry 3, 0x0000FF, is red and entry 1, 0xFF0000,
    // is blue. ToDrawing::add takes the bytes apart in the same order.
    return kPalette;
}

// ---- Elements --------------------------------------------------------------------------------

uint32_t OdDgGraphicsElement::getColor() const {
    // The table has 256 entries, so the index is checked before it is used, and an element without
    // a database has no table to look in. OdDgDatabase::addElement sets the database, so a colour
    // can be asked for only after that. Index 256 already throws.
    if (colorIndex_ > 255 || !database())
        throw OdError(eInvalidInput, OdString(L"Colour index " + std::to_wstring(colorIndex_) +
                                              L" is not in the colour table"));
    return database()->colorTable()[colorIndex_];
}

namespace {
// Collects what an element draws, as points.
class ExtentsDraw : public OdGiWorldDraw, public OdGiWorldGeometry {
public:
    // Holds a meaningful box only once any is true.
    OdGeExtents3d ext;
    bool any = false;
    // The collector is its own geometry, so whatever an element's worldDraw sends to geometry()
    // comes straight back to the methods below.
    OdGiWorldGeometry &geometry() override { return *this; }
    // OdDgComplexShape::worldDraw passes this on to tessellate, so it decides how closely arcs
    // inside a complex shape are followed when extents are taken.
    double deviation() const override { return 0.01; }
    void add(const OdGePoint3d &p) { ext.addPoint(p), any = true; }
    void polyline(int n, const OdGePoint3d *p, const OdGeVector3d *) override { for (int i = 0; i < n; ++i) add(p[i]); }
    void polygon(int n, const OdGePoint3d *p) override { polyline(n, p, nullptr); }
    // Two opposite corners are enough for the box: centre (5, 5, 0) with radius 2 adds (3, 3, 0)
    // and (7, 7, 0).
    void circle(const OdGePoint3d &c, double r, const OdGeVector3d &) override {
        add(c - OdGeVector3d{r, r, 0}), add(c + OdGeVector3d{r, r, 0});
    }
    void circle(const OdGePoint3d &a, const OdGePoint3d &b, const OdGePoint3d &c) override { add(a), add(b), add(c); }
    // An arc counts with the box of its whole circle, so the result does not depend on where the
    // arc starts or how far it sweeps.
    void circularArc(const OdGePoint3d &c, double r, const OdGeVector3d &n, const OdGeVector3d &, double,
                     OdGiArcType) override { circle(c, r, n); }
    void circularArc(const OdGePoint3d &a, const OdGePoint3d &b, const OdGePoint3d &c, OdGiArcType) override {
        add(a), add(b), add(c);
    }
    // Samples 65 points at equal parameter steps; i runs to 64 inclusive so that both ends of the
    // arc are among them.
    void ellipArc(const OdGeEllipArc3d &a, OdGiArcType) override {
        for (int i = 0; i <= 64; ++i) add(a.evalPoint(a.startAng + (a.endAng - a.startAng) * i / 64));
    }
    // With positive weights a NURBS curve stays inside the hull of its control points, so their
    // box encloses the curve, though it may be larger than the curve itself.
    void nurbs(const OdGeNurbCurve3d &c) override { for (const auto &p : c.controlPoints) add(p); }
    // Only the insertion point counts, so a text on its own gives a box of zero size.
    void text(const OdGePoint3d &p, const OdGeVector3d &, const OdGeVector3d &, const wchar_t *, int, bool,
              const OdGiTextStyle *) override { add(p); }
    // The faces are ignored because flat faces cannot reach beyond their own vertices.
    void shell(int n, const OdGePoint3d *p, int, const int *) override { polyline(n, p, nullptr); }
    void mesh(int r, int c, const OdGePoint3d *p) override { polyline(r * c, p, nullptr); }
    // The worldDraw methods in this file set no extrusion and push no transform, so points arrive
    // in model coordinates and these three calls have nothing to do.
    void setExtrusion(double, const OdGeVector3d &) override {}
    void pushModelTransform(const OdGeMatrix3d &) override {}
    void popModelTransform() override {}
    // Goes into the nested drawable with the same collector, so cells inside cells add to one box.
    // Null components are passed over here, which lets the cell headers hand theirs on unchecked.
    void drawNested(const OdGiDrawable *d) override {
        if (d) d->worldDraw(this);
    }
};
}  // namespace

// Draws the element into a collector and returns the box of what it drew. On false, extents is
// left as the caller had it.
bool OdDgGraphicsElement::getGeomExtents(OdGeExtents3d &extents) const {
    ExtentsDraw d;
    worldDraw(&d);
    // A 3D cell with brep set draws nothing in its own worldDraw, so its components are reached
    // through the extension object instead. Without this step such a cell would have no extents.
    if (auto *cell = odCast<const OdDgCellHeader3d>(this); cell && cell->brep)
        OdDgBRepEntityPE::cast(cell)->worldDraw(cell, &d);
    // Point strings draw nothing, but their points are where they lie.
    if (odCast<const OdDgPointString2d>(this) || odCast<const OdDgPointString3d>(this))
        for (const auto &p : static_cast<const OdDgMultiVertex *>(this)->vertices) d.add(p);
    if (!d.any) return false;
    extents = d.ext;
    return true;
}

// An empty vertex list is not an error: nothing is sent to the geometry and the result is still
// true.
bool OdDgMultiVertex::worldDraw(OdGiWorldDraw *wd) const {
    if (!vertices.empty()) wd->geometry().polyline(getVerticesCount(), vertices.data());
    return true;
}

// Overrides the open polyline of the base class with a polygon, which the geometry treats as a
// closed outline.
bool OdDgShape::worldDraw(OdGiWorldDraw *wd) const {
    if (!vertices.empty()) wd->geometry().polygon(getVerticesCount(), vertices.data());
    return true;
}

// The first two and last two vertices of a design file curve only steer its ends and are not on
// it, so they are skipped: of 7 vertices, those at index 2, 3 and 4 are drawn. Four vertices or
// fewer leave nothing to draw. ToDrawing::points and OdDgComplexShape trim in the same way, so the
// three must change together.
bool OdDgCurve::worldDraw(OdGiWorldDraw *wd) const {
    if (vertices.size() > 4) wd->geometry().polyline(getVerticesCount() - 4, vertices.data() + 2);
    return true;
}

// The tolerance is relative to the longer axis: at 1000 the axes may differ by 1e-6. The
// difference is taken with signs, so 5 and -5 do not count as circular, while two zero axes do.
bool OdDgConic::isCircular() const {
    return std::fabs(primaryAxis - secondaryAxis) <= 1e-9 * std::max(std::fabs(primaryAxis), std::fabs(secondaryAxis));
}

// Returns points along the conic, both ends included, spaced so that the chords stay within the
// deviation of a circle with the longer axis as radius.
std::vector<OdGePoint3d> OdDgConic::tessellate(double deviation) const {
    double r = std::max(std::fabs(primaryAxis), std::fabs(secondaryAxis));
    int n = 8;
    // With a deviation of zero the step would be zero, and with one far above the radius acos
    // would be outside its range. Such cases keep the default of 8 segments.
    if (r > 0 && deviation > 0 && deviation < r) {
        // A chord over the angle s departs from its circle by r * (1 - cos(s / 2)), solved here
        // for s. For radius 1 and deviation 0.01 the step is about 0.283, so a full turn needs
        // 22.2 segments, rounded up to 23.
        double step = 2 * std::acos(1 - deviation / r);
        n = static_cast<int>(std::ceil(std::fabs(sweepAngle) / step));
    }
    // At least 4 segments keep a short sweep from collapsing, and at most 4096 bound the size of
    // the result.
    n = std::clamp(n, 4, 4096);
    std::vector<OdGePoint3d> pts;
    // n segments need n + 1 points. After a full turn the last point equals the first only up to
    // rounding.
    for (int i = 0; i <= n; ++i) {
        double t = startAngle + sweepAngle * i / n;
        // The angle is the parameter of the ellipse, not the direction seen from the centre; the
        // two agree only when the axes are equal.
        pts.push_back(center + xAxis * (primaryAxis * std::cos(t)) + yAxis * (secondaryAxis * std::sin(t)));
    }
    return pts;
}

// Chooses the simplest primitive: a circle for a full circular OdDgEllipse, a circular arc for
// other circular conics, and an elliptical arc for the rest. A full OdDgArc still goes out as an
// arc, so its start point is kept.
bool OdDgConic::worldDraw(OdGiWorldDraw *wd) const {
    const bool full = std::fabs(std::fabs(sweepAngle) - kOd2Pi) < 1e-9;
    if (isCircular()) {
        if (full && odCast<const OdDgEllipse>(this)) {
            wd->geometry().circle(center, primaryAxis, normal);
        } else {
            // With equal axes the parameter is also the true angle, so this direction points from
            // the centre to the start of the arc. The sweep is passed on with its sign.
            OdGeVector3d start = xAxis * std::cos(startAngle) + yAxis * std::sin(startAngle);
            wd->geometry().circularArc(center, primaryAxis, normal, start, sweepAngle);
        }
        return true;
    }
    OdGeEllipArc3d arc;
    arc.center = center;
    arc.majorAxis = xAxis * primaryAxis;
    arc.minorAxis = yAxis * secondaryAxis;
    // The elliptical arc is given with rising angles, so a negative sweep starts from its far end:
    // start 1.0 with sweep -0.5 becomes 0.5 to 1.0.
    arc.startAng = sweepAngle < 0 ? startAngle + sweepAngle : startAngle;
    arc.endAng = arc.startAng + std::fabs(sweepAngle);
    wd->geometry().ellipArc(arc);
    return true;
}

// The style is a local object that carries just the height, so the geometry may use its pointer
// only during the call.
bool OdDgText::worldDraw(OdGiWorldDraw *wd) const {
    OdGiTextStyle style;
    style.textSize = height;
    wd->geometry().text(origin, normal, direction, text.c_str(), text.getLength(), false, &style);
    return true;
}

// The components draw straight into the same target one after the other, and their joints are not
// merged as they are in OdDgComplexShape.
bool OdDgComplexString::worldDraw(OdGiWorldDraw *wd) const {
    for (const auto &c : components)
        if (c) c->worldDraw(wd);
    return true;
}

// Joins the points of all components, in their stored order, into one outline, so that the shape
// is a single polygon and not a row of separate pieces. Components that are neither multi-vertex
// elements nor conics add no points.
bool OdDgComplexShape::worldDraw(OdGiWorldDraw *wd) const {
    std::vector<OdGePoint3d> pts;
    for (const auto &c : components) {
        std::vector<OdGePoint3d> part;
        if (auto *mv = odCast<OdDgMultiVertex>(c.get())) {
            part = mv->vertices;
            if (odCast<OdDgCurve>(mv))
                part = part.size() > 4 ? std::vector<OdGePoint3d>(part.begin() + 2, part.end() - 2)
                                       : std::vector<OdGePoint3d>{};
        } else if (auto *conic = odCast<OdDgConic>(c.get())) {
            // The target's own deviation is used, so arcs in the outline are as fine as the target
            // asks for.
            part = conic->tessellate(wd->deviation());
        }
        // Neighbouring components share their joint, which is kept once: (0,0) (1,0) followed by
        // (1,0) (1,1) gives three points. The comparison is made with the last point added, so a
        // return to an earlier point stays in the outline.
        for (const auto &p : part)
            if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    }
    if (!pts.empty()) wd->geometry().polygon(static_cast<int>(pts.size()), pts.data());
    return true;
}

bool OdDgTextNode::worldDraw(OdGiWorldDraw *wd) const {
    for (const auto &c : components)
        if (c) c->worldDraw(wd);
    return true;
}

// Components go through drawNested and not straight to worldDraw, so the geometry decides how each
// nested drawable is handled.
bool OdDgCellHeader2d::worldDraw(OdGiWorldDraw *wd) const {
    for (const auto &c : components) wd->geometry().drawNested(c.get());
    return true;
}

bool OdDgCellHeader3d::worldDraw(OdGiWorldDraw *wd) const {
    // The components of such a cell are drawn by OdDgBRepEntityPE::worldDraw; drawing them here
    // too would show them twice to a caller that uses both.
    if (brep) return true;
    for (const auto &c : components) wd->geometry().drawNested(c.get());
    return true;
}

// One shared object serves every cell, whatever the argument is; callers must not delete it.
OdDgBRepEntityPE *OdDgBRepEntityPE::cast(const OdDgCellHeader3d *) {
    static OdDgBRepEntityPE pe;
    return &pe;
}

// Does not look at the brep flag, so the caller has to test it first, as getGeomExtents does.
bool OdDgBRepEntityPE::worldDraw(const OdDgCellHeader3d *cell, OdGiWorldDraw *wd) const {
    if (!cell) return false;
    for (const auto &c : cell->components) wd->geometry().drawNested(c.get());
    return true;
}

// A curve that is not valid is left out without an error.
bool OdDgBSplineCurve::worldDraw(OdGiWorldDraw *wd) const {
    if (curve.isValid()) wd->geometry().nurbs(curve);
    return true;
}

// ---- Tables, model, database --------------------------------------------------------------------

OdDgLevelTableRecordPtr OdDgLevelTable::getAt(uint32_t entryId) const {
    // An unknown level gives a null pointer, which callers have to test for.
    auto it = records_.find(entryId);
    return it == records_.end() ? OdDgLevelTableRecordPtr() : it->second;
}

void OdDgLevelTable::add(const OdDgLevelTableRecordPtr &record) {
    // Records are keyed by entry id, so a second record with the same id replaces the first. Null
    // records are ignored.
    if (record) records_[record->getEntryId()] = record;
}

bool OdDgModel::worldDraw(OdGiWorldDraw *wd) const {
    for (const auto &e : elements_) wd->geometry().drawNested(e.get());
    return true;
}

OdDgDatabase::OdDgDatabase()
    : model_(new OdRxObjectImpl<OdDgModel>()), levels_(new OdRxObjectImpl<OdDgLevelTable>()) {
    // Each database has its own copy of the palette, so a later setColorTable changes this
    // database alone.
    std::copy(oddgDefaultPalette(), oddgDefaultPalette() + 256, colors_);
}

OdSmartPtr<OdDgDatabase> OdDgDatabase::create() { return OdSmartPtr<OdDgDatabase>(new OdRxObjectImpl<OdDgDatabase>()); }

// The caller must supply 256 entries, in the byte order of oddgDefaultPalette. They are copied, so
// the array need not outlive the call.
void OdDgDatabase::setColorTable(const uint32_t *colors) {
    std::copy(colors, colors + 256, colors_);
    hasTable_ = true;
}

void OdDgDatabase::setMasterUnitName(const std::string &name) {
    unitName_ = name;
    // The code is worked out together with the name so that the two cannot disagree; a name that
    // is not known gives code 0.
    unitCode_ = oddgUnitCode(name);
}

namespace {
// Goes down through complex elements at any depth, because getColor throws for a component that
// has no database of its own. Null elements end the walk.
void adopt(OdDgGraphicsElement *e, OdDgDatabase *db) {
    if (!e) return;
    e->setDatabase(db);
    if (auto *c = odCast<OdDgComplexElement>(e))
        for (const auto &part : c->components) adopt(part.get(), db);
}
}  // namespace

// Components must be in place before this call, since adoption walks through them once; a part put
// in afterwards is not given the database.
void OdDgDatabase::addElement(const OdDgGraphicsElementPtr &e) {
    adopt(e.get(), this);
    model_->add(e);
}

// The codes are those of the drawing variable INSUNITS, which the conversion to a drawing sets
// from the master units. Names must match exactly, case included: "mm" gives 4, while "MM" gives
// 0, the value for no unit.
int oddgUnitCode(const std::string &name) {
    static const struct {
        const char *name;
        int code;
    } kUnits[] = {{"m", 6}, {"mm", 4}, {"cm", 5}, {"dm", 14}, {"km", 7}, {"ft", 2}, {"'", 2},
                  {"in", 1}, {"\"", 1}, {"yd", 10}, {"mi", 3}};
    for (const auto &u : kUnits)
        if (name == u.name) return u.code;
    return 0;
}

// ---- Services and set-up -------------------------------------------------------------------------

OdDgDatabasePtr OdDgHostAppServices::readFile(const OdString &path, int, bool) {
    // The kit must have been initialised before a file is read. The two unnamed parameters have no
    // effect.
    if (odInitializeCount() == 0) throw OdError(eNotInitialized);
    return oddgReadFile(path.ansi());
}

OdSmartPtr<OdGiContextForDgDatabase> OdGiContextForDgDatabase::createObject(OdDgDatabase *db, OdDgView *view) {
    OdSmartPtr<OdGiContextForDgDatabase> c(new OdRxObjectImpl<OdGiContextForDgDatabase>());
    c->db_ = OdDgDatabasePtr(db);
    c->view_ = OdDgViewPtr(view);
    return c;
}

// Gives the device one view of the model and returns that same device. The view element, the
// context and the flag are accepted but not used.
OdGsDevicePtr oddgSetupModelView(OdDgModel *model, OdDgView *, OdGsBaseVectorizeDevice *device,
                                 OdGiContextForDgDatabase *, bool) {
    if (!device) throw OdError(eInvalidInput);
    OdGsViewPtr view = device->createView(nullptr, false);
    // The projection is parallel along the z axis with y upwards, whatever the design file's own
    // views hold.
    view->setView(OdGePoint3d{0, 0, 0}, OdGePoint3d{0, 0, 1}, OdGeVector3d{0, 1, 0}, 1.0, 1.0,
                  OdGsBaseVectorizeViewDef::kParallel);
    // Without a model the view is still created, only empty.
    if (model) view->add(model, nullptr);
    device->addView(view.get());
    return OdGsDevicePtr(device);
}
