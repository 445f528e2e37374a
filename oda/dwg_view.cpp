// The DWG device and view: the view sees every drawable before the kit draws it and
// decides grouping, points, block references, hatches and the read extent.
#include <cmath>
#include <mutex>
#include <string>

#include "oda/oda.h"

// ---- Device ----------------------------------------------------------------------------------

OdGsDevicePtr HlvSimpleDevice::create(OdaImportTargets *targets, int blockrefMethod, MyServices *services) {
    OdSmartPtr<HlvSimpleDevice> device(new OdRxObjectImpl<HlvSimpleDevice>());
    device->setLogicalPalette(odcmAcadPalette(), 256);
    device->onSize(OdGsDCRect{0, 0, 100, 100});
    device->services = services;
    device->creator = new HlvGeometryCreatorDwg(targets, services, blockrefMethod);
    // The overrule keeps no state: one serves every drawing of the process, registered
    // once and never removed, so a drawing on one thread never meets an overrule that
    // another thread's device has just destroyed.
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Never destroyed, as the kit's registry that holds it.
        auto *hatchOverrule = new OdStaticRxObject<HlvHatchDrawableOverrule>();
        OdRxOverrule::addOverrule(OdDbHatch::desc(), hatchOverrule);
        OdRxOverrule::setIsOverruling(true);
    });
    device->dumper = std::make_shared<OdGiConveyorGeometryDumper>(device->creator);
    return OdGsDevicePtr(device.get());
}

HlvSimpleDevice::~HlvSimpleDevice() {
    dumper.reset();
    delete creator;
}

OdGsViewPtr HlvSimpleDevice::makeView(const void *viewInfo, bool perViewLayers) {
    OdSmartPtr<HlvSimpleView> view(new OdRxObjectImpl<HlvSimpleView>());
    view->creator = creator;
    view->init(this, viewInfo, perViewLayers);
    view->setDestGeometry(dumper.get());
    return OdGsViewPtr(view.get());
}

// ---- View --------------------------------------------------------------------------------------

double HlvSimpleView::getMaxDeviation(int, const OdGePoint3d &) const { return creator->maxCircleDeviation(); }

void HlvSimpleView::attachDumperOutput() {
    auto *device = static_cast<HlvSimpleDevice *>(this->device());
    device->dumper->setDeviation(modelToEyeDeviation());
    device->dumper->setDrawContext(conveyorContext());
}

namespace {

// World extents of the entity where it is drawn now (inside a reference, its contents
// are in block coordinates: the current transform places them).
OdGeExtents3d worldExtents(const OdDbEntity *entity, const OdGeMatrix3d &m) {
    OdGeExtents3d ext;
    OdGeExtents3d own;
    if (entity->getGeomExtents(own) != eOk) return ext;
    OdGePoint3d a = own.minPoint(), b = own.maxPoint();
    for (int i = 0; i < 8; ++i)
        ext.addPoint(m.transform(OdGePoint3d{i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z}));
    return ext;
}

// The creator's host point alone gets the attributes and the filter: the group's other
// objects are set aside for the time of the call.
struct OnlyPoint {
    HlvGeometryCreator *c;
    LiLine *line;
    YgPolygon *polygon;
    TeText *text;
    TrNet *net;
    std::vector<std::pair<int, void *>> group;
    explicit OnlyPoint(HlvGeometryCreator *creator)
        : c(creator), line(c->currentLine), polygon(c->currentPolygon), text(c->currentText), net(c->currentNet) {
        c->currentLine = nullptr;
        c->currentPolygon = nullptr;
        c->currentText = nullptr;
        c->currentNet = nullptr;
        group.swap(c->groupObjects);
    }
    ~OnlyPoint() {
        c->currentLine = line;
        c->currentPolygon = polygon;
        c->currentText = text;
        c->currentNet = net;
        c->groupObjects.swap(group);
    }
};

}  // namespace

void HlvSimpleView::drawEntity(const OdGiDrawable *drawable) {
    HlvGeometryCreatorDwg &c = *creator;
    const double f = c.unitFactor();
    // 1. Progress, once per drawable.
    c.progress();
    // 2.
    ++c.depth;
    bool topLevel = false;
    bool setHatch = false;
    auto *entity = odCast<const OdDbEntity>(drawable);
    // The entity's attributes, with what it takes from the references around it.
    auto collect = [&](const OdDbEntity *e) {
        c.enclosingRefs = enclosingReferences();
        if (!c.enclosingRefs.empty() && c.enclosingRefs.back() == e) c.enclosingRefs.pop_back();
        return boOdaDwgCollectEntityAttributes(OdSmartPtr<OdDbEntity>(const_cast<OdDbEntity *>(e)), &c);
    };
    // What the kit keeps but cannot draw is counted once, in the first pass.
    if (entity && !c.netPass()) {
        const std::string kind = entity->notDrawnKind();
        if (!kind.empty()) ++c.services()->leftOut[kind];
        if (auto *acis = odCast<const OdDbModelerGeometry>(entity); acis && kind.empty() && acis->approximatedEdges() > 0)
            ++c.services()->straightenedAcis;
    }
    // 3. Classify.
    if (odCast<const OdDbBlockReference>(drawable)) {
        if (!c.inBlockRef) {
            c.inBlockRef = true;
            topLevel = true;
        }
    } else if (odCast<const OdDbHatch>(drawable)) {
        if (c.renderMethod() == 1 || c.netPass()) {
            --c.depth;
            return;
        }
        c.hatchPending = true;
        setHatch = true;
    }
    // 4. Read-extent filter (world extents, scaled).
    if (const double *re = c.readExtent(); re && entity) {
        OdGeExtents3d ext = worldExtents(entity, getModelToWorldTransform());
        OdGePoint3d mn = ext.minPoint(), mx = ext.maxPoint();
        Rect2d r{mn.x * f, mn.y * f, mx.x * f, mx.y * f};
        Rect2d extent{re[0], re[1], re[2], re[3]};
        const double tol = 1e-4;
        bool inside = r.xmin >= extent.xmin - tol && r.ymin >= extent.ymin - tol && r.xmax <= extent.xmax + tol &&
                      r.ymax <= extent.ymax + tol;
        bool overlaps = r.xmin <= extent.xmax && r.xmax >= extent.xmin && r.ymin <= extent.ymax && r.ymax >= extent.ymin;
        if (!inside && !overlaps && !topLevel) {
            // An early return clears what this call set.
            if (setHatch) c.hatchPending = false;
            --c.depth;
            return;
        }
    }
    // 5. Point entities: a host point, never vectorized or grouped.
    if (auto *point = odCast<const OdDbPoint>(drawable); point && !c.netPass()) {
        OdGePoint3d p = point->position();
        if (c.inBlockRef) p = getModelToWorldTransform().transform(p);
        if (c.hasTarget(1)) {
            OnlyPoint only(&c);
            if (c.createPoint(ptOdaScaled(p, f)) && collect(point)) c.submitObjects();
        }
        c.currentPoint = nullptr;
        --c.depth;
        return;
    }
    // 6. Grouping.
    if (c.groupLevel == 0 && entity) {
        if (topLevel) {
            c.currentBlockRef = entity;
            auto *ref = static_cast<const OdDbBlockReference *>(entity);
            if (c.blockRefMethod == 1) {
                if (!c.netPass()) {
                    if (c.createPoint(ptOdaScaled(ref->position(), f)) && collect(entity)) c.submitObjects();
                }
                c.inBlockRef = false;
                c.currentBlockRef = nullptr;
                c.resetGroup();
                --c.depth;
                return;
            }
            if (c.blockRefMethod == 2) c.startGroup();
        } else {
            c.startGroup();
            if (auto *circle = odCast<const OdDbCircle>(entity); circle && !c.netPass()) {
                OdGePoint3d centre = circle->center();
                if (c.inBlockRef) centre = getModelToWorldTransform().transform(centre);
                OnlyPoint only(&c);
                if (c.createPoint(ptOdaScaled(centre, f)) && collect(entity)) c.submitObjects();
                c.currentPoint = nullptr;
            }
        }
    }
    // 7. Vectorize. Lines, polylines, circles and arcs draw only curves, which the pass
    // for nets does not take: there they are not drawn at all.
    const bool curvesOnly = odCast<const OdDbLine>(drawable) || odCast<const OdDbPolyline>(drawable) ||
                            odCast<const OdDbCircle>(drawable) || odCast<const OdDbArc>(drawable);
    try {
        if (!c.netPass() || !curvesOnly) OdGsBaseVectorizeViewDef::draw(drawable);
    } catch (const OdError &e) {
        odPrintConsoleString(L"\nException Caught: %ls\n", e.description().c_str());
    } catch (...) {
        odPrintConsoleString(L"\nUnknown Exception Caught\n");
    }
    // 8. A hatch's closed outline becomes a polygon.
    if (c.hatchPending) {
        // The closing test is the conversion's own (a second test would fail on the
        // line it has just closed).
        if (c.currentLine && c.hasTarget(3)) c.convertLineToPolygon();
        c.hatchPending = false;
        ++c.services()->hatchOutlines;
    }
    // 9. End of the group: attributes for what it made (a group that made nothing, as
    // most do in the pass for nets, has nothing to set them on or to filter).
    if (c.groupLevel == c.depth && entity && !c.groupObjects.empty()) {
        if (collect(entity)) {
            if (c.currentNet) boTrNetCleanUpNet(c.currentNet, 0.0001, 0, 1, 0, 0);
            c.submitObjects();
        }
    }
    // 10.
    --c.depth;
    if (c.depth < c.groupLevel) c.endGroup();
    // 11.
    if (topLevel) {
        c.inBlockRef = false;
        c.currentBlockRef = nullptr;
    }
}
