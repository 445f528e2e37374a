// The DGN device, view, geometry sink and element attributes. The view sees every
// element before the kit draws it and decides grouping, cells and point strings.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "oda/oda.h"

// ---- Device ----------------------------------------------------------------------------------

OdGsDevicePtr HlvSimpleDeviceDgn::create(OdaImportTargets *targets, int blockrefMethod, MyDgnServices *services) {
    // Builds the device together with its creator and dumper. The palette set here is a starting
    // value, which vOdaDgnVectorize replaces with the one of the file.
    OdSmartPtr<HlvSimpleDeviceDgn> device(new OdRxObjectImpl<HlvSimpleDeviceDgn>());
    device->setLogicalPalette(oddgDefaultPalette(), 256);
    device->onSize(OdGsDCRect{0, 0, 100, 100});
    // The device owns the creator and deletes it in its destructor; the dumper and the views work
    // with the same raw pointer.
    device->creator = new HlvGeometryCreatorDgn(targets, services, blockrefMethod);
    // A 2D design file has no heights: its objects are 2D.
    device->creator->flat = services && !services->database.isNull() && !services->database->is3d();
    device->dumper = std::make_shared<OdGiConveyorGeometryDumperDgn>(device->creator);
    return OdGsDevicePtr(device.get());
}

// The dumper was built on the creator's pointer, so the device gives up the dumper before it
// deletes the creator.
HlvSimpleDeviceDgn::~HlvSimpleDeviceDgn() {
    dumper.reset();
    delete creator;
}

// The view borrows the creator and the dumper from this device, so it must not draw after the
// device is gone.
OdGsViewPtr HlvSimpleDeviceDgn::makeView(const void *viewInfo, bool perViewLayers) {
    OdSmartPtr<HlvSimpleViewDgn> view(new OdRxObjectImpl<HlvSimpleViewDgn>());
    view->creator = creator;
    view->init(this, viewInfo, perViewLayers);
    view->setDestGeometry(dumper.get());
    return OdGsViewPtr(view.get());
}

// ---- View --------------------------------------------------------------------------------------

double HlvSimpleViewDgn::getMaxDeviation(int, const OdGePoint3d &) const { return creator->maxCircleDeviation(); }

void HlvSimpleViewDgn::attachDumperOutput() {
    // The cast relies on the view having been set up by makeView, which passes an
    // HlvSimpleDeviceDgn to init.
    auto *device = static_cast<HlvSimpleDeviceDgn *>(this->device());
    device->dumper->setDeviation(modelToEyeDeviation());
    device->dumper->setDrawContext(conveyorContext());
}

namespace {

bool isSkipped(const OdGiDrawable *d) {
    return odCast<const OdDgDimension>(d) || odCast<const OdDgDetailingSymbolCellHeader2d>(d) ||
           odCast<const OdDgDetailingSymbolCellHeader3d>(d) || odCast<const OdDgOle2Frame2d>(d) ||
           odCast<const OdDgOle2Frame3d>(d) || odCast<const OdDgLightArea>(d) || odCast<const OdDgLightDistant>(d) ||
           odCast<const OdDgLightOpenSky>(d) || odCast<const OdDgLightPoint>(d) || odCast<const OdDgLightSpot>(d);
}

// The read-extent test of the DWG view: the element's scaled rectangle inside the extent
// (1e-4 to spare) or overlapping it.
bool inReadExtent(const OdDgGraphicsElement *e, const double *re, double f) {
    OdGeExtents3d ext;
    e->getGeomExtents(ext);
    OdGePoint3d mn = ext.minPoint(), mx = ext.maxPoint();
    double r[4] = {mn.x * f, mn.y * f, mx.x * f, mx.y * f};
    const double tol = 1e-4;
    bool inside = r[0] >= re[0] - tol && r[1] >= re[1] - tol && r[2] <= re[2] + tol && r[3] <= re[3] + tol;
    // The inside test alone has the tolerance. With a read extent of 0 to 10 both ways, an element
    // lying wholly at x = 10.00005, y = 5 fails the overlap but passes as inside.
    bool overlaps = r[0] <= re[2] && r[2] >= re[0] && r[1] <= re[3] && r[3] >= re[1];
    return inside || overlaps;
}

// The group's other objects are set aside while a point gets its own attributes.
struct OnlyPointDgn {
    HlvGeometryCreator *c;
    LiLine *line;
    YgPolygon *polygon;
    TeText *text;
    TrNet *net;
    // Saves the four current objects and clears them, so that attributes written meanwhile do not
    // reach them. The current point is not covered: drawElement clears that itself.
    explicit OnlyPointDgn(HlvGeometryCreator *creator)
        : c(creator), line(c->currentLine), polygon(c->currentPolygon), text(c->currentText), net(c->currentNet) {
        c->currentLine = nullptr, c->currentPolygon = nullptr, c->currentText = nullptr, c->currentNet = nullptr;
    }
    // Restoring in the destructor puts the group's objects back on every way out of the scope, an
    // exception included.
    ~OnlyPointDgn() {
        c->currentLine = line, c->currentPolygon = polygon, c->currentText = text, c->currentNet = net;
    }
};

}  // namespace

// Takes one element through the numbered steps. Objects drawn inside a cell may stay current until
// the outermost cell ends, so depth, inBlockRef and hole carry state between nested calls and have
// to be put back on each return.
void HlvSimpleViewDgn::drawElement(const OdGiDrawable *drawable) {
    auto *element = odCast<const OdDgGraphicsElement>(drawable);
    if (!element) {
        // The model (or anything else that is no element) only draws what it holds.
        OdGsBaseVectorizeViewDef::draw(drawable);
        return;
    }
    HlvGeometryCreatorDgn &c = *creator;
    const double f = c.unitFactor();
    OdDgGraphicsElementPtr held(const_cast<OdDgGraphicsElement *>(element));
    // 1. Skipped classes yield nothing; they are counted (once, in the first pass) for
    // the read's message.
    if (isSkipped(drawable)) {
        if (!c.netPass()) ++c.services()->skippedElements;
        return;
    }
    c.progress();
    // 2.
    ++c.depth;
    // True only for the call that switched inBlockRef on. A cell nested in it finds the flag
    // already set and counts as ordinary content, so it neither starts a group nor clears the
    // flag.
    bool topCell = false;
    // 3. Cells by exact class name; B-rep cells.
    const char *cls = drawable->isA()->name();
    const bool cell = std::strcmp(cls, "OdDgCellHeader2d") == 0 || std::strcmp(cls, "OdDgCellHeader3d") == 0;
    const OdDgCellHeader3d *brep = nullptr;
    if (cell) {
        if (!c.inBlockRef) {
            c.inBlockRef = true;
            topCell = true;
        }
        if (auto *cell3d = odCast<const OdDgCellHeader3d>(drawable); cell3d && OdDgBRepEntityPE::cast(cell3d)->type(cell3d))
            brep = cell3d;
    }
    // Each return after the depth was raised has to go through this, or later elements would be
    // taken for content of a cell that has already ended.
    auto leave = [&] {
        --c.depth;
        if (topCell) c.inBlockRef = false;
    };
    // Read extent, as on the DWG road.
    if (const double *re = c.readExtent(); re && !topCell && !inReadExtent(element, re, f)) {
        leave();
        return;
    }
    // 4. Point strings: one host point at the first vertex, with its own attributes.
    if (odCast<const OdDgPointString2d>(drawable) || odCast<const OdDgPointString3d>(drawable)) {
        auto *ps = static_cast<const OdDgMultiVertex *>(element);
        // In the net pass, or without vertices, the point string yields nothing, yet it still ends
        // here and is not drawn by the kit.
        if (!c.netPass() && ps->getVerticesCount() > 0) {
            OdGePoint3d v = ps->getVertexAt(0);
            Point3d p{v.x * f, v.y * f, odCast<const OdDgPointString3d>(drawable) ? v.z * f : 0.0};
            OnlyPointDgn only(&c);
            if (c.createPoint(p)) vOdaDgnSetSymbologyAttributes(held, &c);
            // Cleared by hand, since OnlyPointDgn does not restore it and the point would
            // otherwise stay current for what follows.
            c.currentPoint = nullptr;
        }
        leave();
        return;
    }
    // 5. Top cell.
    if (c.groupLevel == 0 && topCell) {
        // Method 1 leaves the cell out. Method 2 collects its content in a group. Method 3 clears
        // inBlockRef, so that each member ends as an element of its own in step 7, and a nested
        // cell becomes a top cell in turn. Other values draw the content with inBlockRef still
        // set, so it is finished with the cell.
        switch (c.blockRefMethod) {
        case 1: leave(); return;
        case 2: c.startGroup(); break;
        case 3: c.inBlockRef = false; break;
        default: break;
        }
    }
    // 6. Vectorize (a B-rep body through its extension first), with the element's hole
    // flag for the rings it draws.
    const bool holeAround = c.hole;
    // addPolygon reads this flag while the element draws. Nested elements overwrite it, which is
    // why the outer value is saved before and put back after.
    c.hole = element->isHole();
    if (brep) OdDgBRepEntityPE::cast(brep)->worldDraw(brep, this);
    OdGsBaseVectorizeViewDef::draw(drawable);
    c.hole = holeAround;
    // 7. End of the element.
    if (!c.inBlockRef || topCell) {
        vOdaDgnSetAttributesOnEach(held, &c);
        // The net is asked for again after the attributes were set, because the filter may have
        // refused it and left the pointer null.
        if (c.currentNet) boTrNetCleanUpNet(c.currentNet, 0.0001, 0, 1, 0, 0);
        c.endGroup();
        // Without this the next element would write its attributes on the texts of this one too.
        c.texts.clear();
    }
    leave();
}

// ---- Geometry sink -------------------------------------------------------------------------------

void OdGiConveyorGeometryDumperDgn::addPolygon(int n, const OdGePoint3d *points) {
    auto &c = *static_cast<HlvGeometryCreatorDgn *>(creator);
    if (c.netPass() || !c.hasTarget(3) || n < 3) return OdGiConveyorGeometryDumper::addPolygon(n, points);
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const OdGePoint3d &a = points[i], &b = points[(i + 1) % n];
        // Sums up twice the signed area, positive for a counter-clockwise ring. The points (0,0),
        // (4,0), (4,3) give 0 + 12 + 0 = 12, so turn is 1.
        area += a.x * b.y - b.x * a.y;
    }
    const int turn = area > 0 ? 1 : area < 0 ? -1 : 0;
    // No current polygon means that this ring starts a new one, so the direction kept from the
    // previous polygon no longer applies.
    if (!c.currentPolygon) c.outerTurn = 0;
    // The first ring with an area sets the direction and passes unchanged. If it is an outer ring
    // with turn 1, outerTurn becomes 1; a hole that follows has want -1 and is reversed if its own
    // turn is 1. If a hole comes first with turn 1, outerTurn becomes -1.
    const int want = c.outerTurn == 0 ? 0 : c.hole ? -c.outerTurn : c.outerTurn;
    if (c.outerTurn == 0) c.outerTurn = c.hole ? -turn : turn;
    // A ring without area has no direction to correct. As the first ring it leaves outerTurn at 0,
    // so the next one decides.
    if (want == 0 || turn == 0 || turn == want) return OdGiConveyorGeometryDumper::addPolygon(n, points);
    // The input is const, so the ring is turned round in a copy: A, B, C becomes C, B, A.
    const std::vector<OdGePoint3d> reversed(std::make_reverse_iterator(points + n), std::make_reverse_iterator(points));
    OdGiConveyorGeometryDumper::addPolygon(n, reversed.data());
}

void OdGiConveyorGeometryDumperDgn::addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                              const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    // The four points below lie in a plane of constant z, so a tilted or extruded circle is left
    // to the simplifier.
    if (!boOdaAlongZ(normal) || extrusion) {
        OdGiGeometrySimplifier::addCircle(center, radius, normal, extrusion);
        return;
    }
    const double f = creator->unitFactor();
    const Point3d c = ptOdaScaled(center, f);
    const double r = radius * f;
    // The circle is drawn as two half arcs. Centre (0,0) and radius 2 give W (-2,0), N (0,2), E
    // (2,0) and S (0,-2): first W over N to E, then E over S back to W.
    const Point3d W{c.x - r, c.y, c.z}, N{c.x, c.y + r, c.z}, E{c.x + r, c.y, c.z}, S{c.x, c.y - r, c.z};
    // Has to be noted before arcOnLine, which may create the line. A line that was already open
    // belongs to a larger object and is not closed at the end.
    const bool created = !creator->currentLine;
    arcOnLine(W, N, E);
    if (!creator->currentLine) return;
    LiLineAddArc3P(creator->currentLine, nullptr, &E, &S, &W);
    if (created) creator->closeCurrent();
}

void OdGiConveyorGeometryDumperDgn::addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                           const OdGeVector3d &startVector, double sweep, OdGiArcType arcType,
                                           const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    // A full turn would be a three-point arc whose ends coincide, which defines no
    // circle: it is drawn as a circle.
    if (std::fabs(std::fabs(sweep) - kOd2Pi) < 0.00001) {
        addCircle(center, radius, normal, extrusion);
        return;
    }
    if (!boOdaAlongZ(normal) || arcType != kOdGiArcSimple) {
        OdGiGeometrySimplifier::addArc(center, radius, normal, startVector, sweep, arcType, extrusion);
        return;
    }
    arcAboutZ(center, radius, normal, startVector, sweep);
}

void OdGiConveyorGeometryDumperDgn::addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle,
                                             const OdGePoint3d &end, OdGiArcType arcType,
                                             const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(0)) return;
    if (extrusion || arcType != kOdGiArcSimple) {
        OdGiGeometrySimplifier::addArc3P(start, middle, end, arcType, extrusion);
        return;
    }
    const double f = creator->unitFactor();
    // The three points are scaled to the units of the read before they reach the line, as in
    // addCircle.
    arcOnLine(ptOdaScaled(start, f), ptOdaScaled(middle, f), ptOdaScaled(end, f));
}

void OdGiConveyorGeometryDumperDgn::addText(const OdGePoint3d &position, const OdGeVector3d &direction,
                                            const OdGeVector3d &upVector, const wchar_t *message, int length, bool,
                                            const OdGiTextStyle *style, const OdGeVector3d *extrusion) {
    if (creator->netPass() || !creator->hasTarget(2)) return;
    if (!creator->createText()) return;
    // An element can draw several texts while currentText holds just the latest, so they are
    // listed here for vOdaDgnSetAttributesOnEach.
    static_cast<HlvGeometryCreatorDgn *>(creator)->texts.push_back(creator->currentText);
    std::wstring m;
    // A negative length reads up to the terminator; otherwise reading stops at the length or the
    // terminator, whichever comes first. Length 3 of "ABCD" gives "ABC", and a null message gives
    // an empty label.
    for (int i = 0; message && (length < 0 || i < length) && message[i]; ++i) m.push_back(message[i]);
    vTeTextSetLabel(creator->currentText, OdString(m).ansi().c_str());
    Point3d p = ptOdaScaled(position, creator->unitFactor());
    creator->setTextPosition(p);
    // The rotation is set only for text that lies flat, has no extrusion, none of the masked style
    // flags and no %% or \U sequence. A direction of (1,1,0) then gives atan2(1,1), about 0.785
    // radians.
    const bool plain = !(style && (style->flags & 0x96)) && m.find(L"%%") == std::wstring::npos &&
                       m.find(L"\\U") == std::wstring::npos && direction.z == 0 && upVector.z == 0 && !extrusion;
    if (plain) vTeTextSetRotation(creator->currentText, std::atan2(direction.y, direction.x));
}

// ---- Attributes ----------------------------------------------------------------------------------

void vOdaDgnSetAttributesOnEach(const OdSmartPtr<OdDgGraphicsElement> &element, HlvGeometryCreatorDgn *creator) {
    HlvGeometryCreatorDgn &c = *creator;
    LiLine *line = c.currentLine;
    YgPolygon *polygon = c.currentPolygon;
    TrNet *net = c.currentNet;
    // Walked as a copy, so that a change to the creator's list while texts are being filtered
    // cannot upset the loop.
    const std::vector<TeText *> texts = c.texts;
    // One object current at a time, so that the attributes and the filter reach it; an
    // object the filter refuses is deleted (the creator forgets it).
    const auto only = [&](LiLine *l, YgPolygon *y, TeText *t, TrNet *n) {
        c.currentLine = l, c.currentPolygon = y, c.currentText = t, c.currentNet = n;
        const bool kept = vOdaDgnSetSymbologyAttributes(element, &c);
        return kept;
    };
    // A refused object has been deleted, so its pointer is set to null here and is not made
    // current again below.
    if (line && !only(line, nullptr, nullptr, nullptr)) line = nullptr;
    if (polygon && !only(nullptr, polygon, nullptr, nullptr)) polygon = nullptr;
    for (TeText *t : texts) only(nullptr, nullptr, t, nullptr);
    if (net && !only(nullptr, nullptr, nullptr, net)) net = nullptr;
    // The objects that were kept become current again, since drawElement still cleans the net and
    // ends the group after this.
    c.currentLine = line, c.currentPolygon = polygon, c.currentText = nullptr, c.currentNet = net;
}

// Writes the element's symbology on the creator's current object and returns false when
// finishObject refuses that object. Without an element nothing is written and the object stays.
bool vOdaDgnSetSymbologyAttributes(OdSmartPtr<OdDgGraphicsElement> element, HlvGeometryCreatorDgn *creator) {
    if (!element) return true;
    OdaAttrPairs pairs;
    // Each pair goes to the object and into the list, so that finishObject gets the same names and
    // values that were written.
    auto write = [&](const char *name, const std::string &value) {
        creator->setAttribute(name, value);
        pairs.emplace_back(name, value);
    };
    const OdDgGraphicsElement *e = element.get();
    const uint32_t level = e->getLevelEntryId();
    // The level is written only if the element has a database whose level table holds that entry.
    if (OdDgDatabase *db = e->database(); db && db->levelTable()->getAt(level)) write("Level ID", std::to_string(level));
    const uint32_t index = e->getColorIndex();
    // The colour value is left out when it comes from the cell or the level, while the index is
    // written in each case. The mask drops the top byte: 0x01FF0000 is written as 16711680.
    if (index != kOdDgColorByCell && index != kOdDgColorByLevel) write("Color", std::to_string(e->getColor() & 0xFFFFFF));
    write("Color index", std::to_string(index));
    if (index == kOdDgColorByCell) write("Color by cell", "Yes");
    if (index == kOdDgColorByLevel) write("Color by level", "Yes");
    write("Graphics group", std::to_string(e->getGraphicsGroupEntryId()));
    if (e->getLineStyleEntryId() == kOdDgLineStyleByLevel)
        write("LineStyle By Level", "Yes");
    else
        write("Line style", std::to_string(e->getLineStyleEntryId()));
    if (e->getLineWeight() == kOdDgLineWeightByLevel)
        write("Weight By Level", "Yes");
    else
        write("Line weight", std::to_string(e->getLineWeight()));
    // This gives up the function's own copy of the pointer; the caller's is untouched. The raw
    // pointer e was taken from it and should not be used after this line.
    element.release();
    return creator->finishObject(pairs);
}
