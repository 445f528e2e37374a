// Services, the drawing context, devices and views of the CAD kit.
#include <cmath>

#include <fstream>

#include "platform/cadkit/oddg.h"
#include "platform/cadkit/odgs.h"

// Turns the drawables given to a view into primitives in world coordinates, and picks the reader
// for a drawing file. A device updates its views in order; a view passes its drawables to
// drawNested, which drops hidden, cyclic or too deeply nested ones, and then to draw, which runs
// an overrule or the drawable's own worldDraw. That code calls back into the view's primitives,
// which apply the top of transforms_ and send the result to dest_. The stacks transforms_,
// references_ and drawStack_ describe the current nesting and must be back at their old depth when
// a drawable ends, even by an exception.
const OdRxClass *OdGiContextForDbDatabase::desc() {
    static const OdRxClass cls("OdGiContextForDbDatabase", OdRxObject::desc(),
                               []() -> OdRxObject * { return new OdRxObjectImpl<OdGiContextForDbDatabase>(); });
    return &cls;
}
namespace {
// Registered by name when the library loads.
[[maybe_unused]] const OdRxClass *const kContextClass = OdGiContextForDbDatabase::desc();
}  // namespace

// The registered name has no "Def" at its end, unlike the C++ type, and null stands where the
// context class above passes its factory.
const OdRxClass *OdGsBaseVectorizeViewDef::desc() {
    static const OdRxClass cls("OdGsBaseVectorizeView", OdRxObject::desc(), nullptr);
    return &cls;
}
const OdRxClass *OdGsBaseVectorizeDevice::desc() {
    static const OdRxClass cls("OdGsBaseVectorizeDevice", OdRxObject::desc(), nullptr);
    return &cls;
}

// The format is decided by content, never by the file's extension. DXF has no test of its own: it
// takes whatever the two checks decline, including a path that could not be opened, so errors for
// those come from the DXF reader.
OdDbDatabasePtr ExHostAppServices::readFile(const OdString &path, bool, bool, int, const OdString &) {
    if (odInitializeCount() == 0) throw OdError(eNotInitialized);
    // A version 7 design file (its first element a type-9 header on level 8) is read by
    // the kit's DGN side ("TG_Dgn7IO") as a drawing.
    std::ifstream in(path.ansi(), std::ios::binary);
    unsigned char head[2] = {0, 0};
    // The masks leave out the top two bits of the first byte and the top bit of the second, so C8
    // 89 matches just as 08 09 does. A DWG file cannot match: its "A" is 0x41, and 0x41 & 0x3F is
    // 1, not 8.
    if (in && in.read(reinterpret_cast<char *>(head), 2) && (head[0] & 0x3F) == 0x08 && (head[1] & 0x7F) == 0x09) {
        return oddgReadAsDrawing(path.ansi());
    }
    // A DWG file starts with its release id ("AC1015").
    char id[6] = {};
    // A file shorter than two bytes has left the stream in a failed state, in which seekg would do
    // nothing; the state has to be cleared before going back to the start.
    in.clear();
    in.seekg(0);
    if (in && in.read(id, sizeof id) && odDwgSignature(std::string_view(id, sizeof id))) return odDwgReadFile(path.ansi());
    return odDxfReadFile(path.ansi());
}

void OdGiContextForDbDatabase::setDatabase(OdDbDatabase *db, bool) { db_ = OdDbDatabasePtr(db); }

// ---- View -------------------------------------------------------------------------------------

void OdGsBaseVectorizeViewDef::init(OdGsBaseVectorizeDevice *device, const void *, bool) { device_ = device; }

void OdGsBaseVectorizeViewDef::setView(const OdGePoint3d &, const OdGePoint3d &, const OdGeVector3d &, double, double,
                                       Projection) {
    // The kit draws in world coordinates: the view's camera does not change the output.
}

// Null is ignored. Nothing checks for duplicates, so a drawable added twice is drawn twice.
void OdGsBaseVectorizeViewDef::add(OdGiDrawable *drawable, void *) {
    if (drawable) drawables_.push_back(drawable);
}

// The top entry is already the product of all the pushed matrices, so no multiplication is needed
// here. With nothing pushed, model and world coordinates are the same.
OdGeMatrix3d OdGsBaseVectorizeViewDef::getModelToWorldTransform() const {
    return transforms_.empty() ? OdGeMatrix3d() : transforms_.back();
}

double OdGsBaseVectorizeViewDef::getMaxDeviation(int, const OdGePoint3d &) const { return 0.001; }

double OdGsBaseVectorizeViewDef::deviation() const { return getMaxDeviation(0, OdGePoint3d{}); }

void OdGsBaseVectorizeViewDef::update() {
    // Comes before the walk because the primitives below return at once while dest_ is null.
    attachDumperOutput();
    for (OdGiDrawable *d : drawables_) {
        // A block record is walked here instead of through its own worldDraw, so that erased
        // entities are left out and an abort can be noticed between two entities.
        if (auto *block = odCast<OdDbBlockTableRecord>(d)) {
            for (const OdDbObjectId &id : block->entities()) {
                // Ends the whole update, not just this block: drawables later in the list are not
                // drawn either.
                if (regenAbort()) return;
                if (!id.isErased()) drawNested(id.openObject());
            }
        } else {
            drawNested(d);
        }
    }
}

// Works from the innermost reference outwards and stops at the first layer other than 0. An entity
// on 0, in a reference on 0, in a reference on WALLS, is judged by WALLS; if all are on 0, layer 0
// itself decides. An entity without a database counts as visible.
bool OdGsBaseVectorizeViewDef::layerVisible(const OdDbEntity *entity) const {
    OdDbDatabase *db = entity->database();
    if (!db) return true;
    OdString layer = entity->layer();
    // Inside a reference, layer 0 takes the reference's own (effective) layer.
    for (auto it = references_.rbegin(); it != references_.rend() && layer == OdString(L"0"); ++it) layer = (*it)->layer();
    // A layer name missing from the table gives no record, and the entity is then drawn.
    auto *rec = odCast<OdDbLayerTableRecord>(db->layerTable()->getAt(layer).openObject());
    return !rec || (!rec->isOff() && !rec->isFrozen());
}

namespace {
// The block a reference, a dimension or a multileader draws; null for other drawables.
OdDbObjectId blockDrawnBy(const OdGiDrawable *drawable) {
    // Also covers the classes derived from a block reference, such as OdDbMInsertBlock and
    // OdDbTable.
    if (auto *ref = odCast<const OdDbBlockReference>(drawable)) return ref->blockTableRecord();
    if (auto *dim = odCast<const OdDbDimension>(drawable)) return dim->block;
    if (auto *leader = odCast<const OdDbMLeader>(drawable)) return leader->block;
    return OdDbObjectId();
}
}  // namespace

// The checks run before the entity joins references_. If it were pushed earlier, it would find its
// own block there and be skipped as a cycle, and a reference on layer 0 would be resolved against
// itself. Since a hidden reference returns here, its contents are not drawn, whatever their own
// layers.
void OdGsBaseVectorizeViewDef::drawNested(const OdGiDrawable *drawable) {
    if (!drawable) return;
    auto *entity = odCast<const OdDbEntity>(drawable);
    if (entity && (!entity->visible() || !layerVisible(entity))) return;
    const OdDbObjectId block = blockDrawnBy(drawable);
    // Decided by type and not by the block id: a dimension or multileader without a block has a
    // null id but still goes on the stack, so that what it draws itself can inherit its layer.
    const bool drawsBlock = entity && (odCast<const OdDbBlockReference>(drawable) || odCast<const OdDbDimension>(drawable) ||
                                       odCast<const OdDbMLeader>(drawable));
    if (!block.isNull()) {
        // A block that is being drawn already would draw itself again without end.
        for (const OdDbEntity *outer : references_)
            if (blockDrawnBy(outer) == block) {
                // Catches indirect cycles too: with A holding B and B holding A, the inner A is
                // dropped and counted while the rest of B is still drawn.
                ++skippedReferences_;
                return;
            }
        // With 64 references open, the next one is dropped, so 64 levels are drawn and the 65th is
        // counted.
        if (references_.size() >= static_cast<size_t>(kOdDbMaxNesting)) {
            ++skippedDeepReferences_;
            return;
        }
    }
    if (drawsBlock) references_.push_back(entity);
    try {
        draw(drawable);
    } catch (...) {
        // Without this pop, a caller that catches the error and draws on would resolve layer 0
        // through a reference that has ended, and take its block for a cycle.
        if (drawsBlock) references_.pop_back();
        throw;
    }
    if (drawsBlock) references_.pop_back();
}

void OdGsBaseVectorizeViewDef::draw(const OdGiDrawable *drawable) {
    drawStack_.push_back(drawable);
    size_t depth = transforms_.size();
    try {
        if (OdGiDrawableOverrule *o = OdRxOverrule::findDrawableOverrule(drawable))
            o->worldDraw(drawable, this);
        else
            drawable->worldDraw(this);
    } catch (...) {
        // A worldDraw that threw between a push and its pop leaves extra matrices behind. On a
        // normal return nothing is trimmed, so a drawable must pop what it pushed.
        transforms_.resize(depth);
        drawStack_.pop_back();
        throw;
    }
    drawStack_.pop_back();
}

// ---- Primitives to world ------------------------------------------------------------------------

namespace {
// True when m maps the plane of (u, v) without distortion: images orthogonal and of one
// length.
bool isSimilarity(const OdGeVector3d &U, const OdGeVector3d &V) {
    double lu = U.length(), lv = V.length();
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(lu > 0) || !(lv > 0)) return false;
    // Both tolerances are relative, so tiny and huge circles are judged alike. Images of lengths 2
    // and 1 differ by 1, far above 2e-10, and fail.
    return std::fabs(lu - lv) <= 1e-10 * lu && std::fabs(U.dotProduct(V)) <= 1e-10 * lu * lv;
}
}  // namespace

// The result points into store, which therefore has to outlive the call that receives it. A
// thickness of 5 along Z under a uniform scale of 2 gives (0, 0, 10).
const OdGeVector3d *OdGsBaseVectorizeViewDef::extrusion(OdGeVector3d &store, const OdGeVector3d &) const {
    if (thickness_ == 0) return nullptr;
    store = getModelToWorldTransform().transform(thicknessNormal_.normal() * thickness_);
    return &store;
}

void OdGsBaseVectorizeViewDef::setExtrusion(double thickness, const OdGeVector3d &normal) {
    // An infinite or NaN thickness becomes 0, which extrusion reports as null. The value stays set
    // until the next call; draw does not reset it.
    thickness_ = std::isfinite(thickness) ? thickness : 0;
    thicknessNormal_ = normal;
}

void OdGsBaseVectorizeViewDef::pushModelTransform(const OdGeMatrix3d &m) {
    // The new matrix goes on the right, so it acts on a point first and the outer ones after it:
    // with a shift of 10 in x outside and a scale of 2 pushed inside, x = 1 becomes 2 and then 12.
    transforms_.push_back(getModelToWorldTransform() * m);
}

void OdGsBaseVectorizeViewDef::popModelTransform() {
    if (!transforms_.empty()) transforms_.pop_back();
}

void OdGsBaseVectorizeViewDef::polyline(int n, const OdGePoint3d *points, const OdGeVector3d *) {
    if (!dest_ || n <= 0) return;
    const OdGeMatrix3d m = getModelToWorldTransform();
    world_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) world_[static_cast<size_t>(i)] = m.transform(points[i]);
    // world_ is one buffer shared with polygon, so these points last only until the next polyline
    // or polygon call.
    dest_->addPolyline(n, world_.data());
}

void OdGsBaseVectorizeViewDef::polygon(int n, const OdGePoint3d *points) {
    if (!dest_ || n <= 0) return;
    const OdGeMatrix3d m = getModelToWorldTransform();
    world_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) world_[static_cast<size_t>(i)] = m.transform(points[i]);
    dest_->addPolygon(n, world_.data());
}

void OdGsBaseVectorizeViewDef::circle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal) {
    if (!dest_) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    OdGeVector3d n = normal.length() > 0 ? normal.normal() : OdGeVector3d::kZAxis;
    OdGeVector3d u = odgeOcsXAxis(n), v = n.crossProduct(u).normal();
    // The images of two perpendicular radii show what the transform does to the circle. Radius 2
    // under a scale of (3, 1, 1) about Z gives lengths 6 and 2, hence an ellipse. A zero radius
    // takes the ellipse branch as well, since isSimilarity refuses zero lengths.
    OdGeVector3d U = m.transform(u * radius), V = m.transform(v * radius), store;
    if (isSimilarity(U, V)) {
        // Taking the normal from the images makes it follow a mirroring transform: with x negated,
        // a circle about +Z comes out about -Z.
        dest_->addCircle(m.transform(center), U.length(), U.crossProduct(V).normal(), extrusion(store, n));
    } else {
        OdGeEllipArc3d e;
        e.center = m.transform(center);
        // Under a shear the two images are not perpendicular, and the second may be the longer
        // one.
        e.majorAxis = U;
        e.minorAxis = V;
        dest_->addEllipArc(e, kOdGiArcSimple);
    }
}

void OdGsBaseVectorizeViewDef::circle(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3) {
    if (!dest_) return;
    OdGePoint3d c;
    double r;
    OdGeVector3d n;
    // Points that define no circle are still drawn, as two straight segments.
    if (!odgeCircleThrough(p1, p2, p3, c, r, n)) {
        const OdGePoint3d pts[3] = {p1, p2, p3};
        polyline(3, pts, nullptr);
        return;
    }
    OdGeMatrix3d m = getModelToWorldTransform();
    OdGeVector3d u = (p1 - c).normal(), v = n.crossProduct(u);
    OdGeVector3d store;
    // Unit vectors are enough here, as only the shape of the image matters. The fallback passes
    // model coordinates because the other overload applies the transform itself.
    if (isSimilarity(m.transform(u), m.transform(v)))
        dest_->addCircle3P(m.transform(p1), m.transform(p2), m.transform(p3), extrusion(store, n));
    else
        circle(c, r, n);
}

void OdGsBaseVectorizeViewDef::circularArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                                           const OdGeVector3d &startVector, double sweep, OdGiArcType arcType) {
    if (!dest_) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    OdGeVector3d n = normal.length() > 0 ? normal.normal() : OdGeVector3d::kZAxis;
    OdGeVector3d u = startVector.normal();
    if (u.length() == 0) u = odgeOcsXAxis(n);
    OdGeVector3d v = n.crossProduct(u).normal();
    // A clockwise arc becomes a counterclockwise one about the opposite normal. With normal Z,
    // start X and sweep -90 degrees, v turns from Y to -Y and the sweep becomes +90: the same arc.
    if (sweep < 0) {
        v = -v;
        sweep = -sweep;
    }
    OdGeVector3d U = m.transform(u * radius), V = m.transform(v * radius);
    OdGePoint3d c = m.transform(center);
    OdGeVector3d store;
    if (isSimilarity(U, V)) {
        dest_->addArc(c, U.length(), U.crossProduct(V).normal(), U.normal(), sweep, arcType, extrusion(store, n));
    } else {
        OdGeEllipArc3d e;
        e.center = c;
        e.majorAxis = U;
        e.minorAxis = V;
        // The first axis is the image of the start vector, so the arc begins at parameter 0. A
        // linear map keeps the parameter of each point, so the sweep needs no correction.
        e.startAng = 0;
        e.endAng = sweep;
        dest_->addEllipArc(e, arcType);
    }
}

void OdGsBaseVectorizeViewDef::circularArc(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                                           OdGiArcType arcType) {
    if (!dest_) return;
    OdGePoint3d c;
    double r;
    OdGeVector3d n;
    if (!odgeCircleThrough(start, middle, end, c, r, n)) {
        const OdGePoint3d pts[3] = {start, middle, end};
        polyline(3, pts, nullptr);
        return;
    }
    OdGeMatrix3d m = getModelToWorldTransform();
    OdGeVector3d u = (start - c).normal(), v = n.crossProduct(u);
    OdGeVector3d store;
    if (isSimilarity(m.transform(u), m.transform(v))) {
        dest_->addArc3P(m.transform(start), m.transform(middle), m.transform(end), arcType, extrusion(store, n));
    } else {
        OdGeVector3d e = end - c;
        double sweep = std::atan2(e.dotProduct(v), e.dotProduct(u));
        // atan2 gives at most half a turn either way, while the arc has to run forward from start
        // through middle. For start (1, 0), middle (0, 1) and end (0, -1) about +Z, it gives -90
        // degrees, which becomes 270.
        if (sweep <= 0) sweep += kOd2Pi;
        circularArc(c, r, n, u, sweep, arcType);
    }
}

void OdGsBaseVectorizeViewDef::ellipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType) {
    if (!dest_) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    // The copy keeps the start and end angles, which stay valid because both axes go through the
    // same matrix.
    OdGeEllipArc3d w = arc;
    w.center = m.transform(arc.center);
    w.majorAxis = m.transform(arc.majorAxis);
    w.minorAxis = m.transform(arc.minorAxis);
    dest_->addEllipArc(w, arcType);
}

void OdGsBaseVectorizeViewDef::nurbs(const OdGeNurbCurve3d &curve) {
    if (!dest_) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    OdGeNurbCurve3d w = curve;
    // Moving the control points is enough: an affine map of a NURBS curve is the curve of the
    // mapped control points.
    for (auto &p : w.controlPoints) p = m.transform(p);
    dest_->addNurbs(w);
}

void OdGsBaseVectorizeViewDef::text(const OdGePoint3d &position, const OdGeVector3d &normal,
                                    const OdGeVector3d &direction, const wchar_t *message, int length, bool raw,
                                    const OdGiTextStyle *style) {
    if (!dest_) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    // With normal Z and direction X this is Y. Neither vector is normalized after the transform,
    // so their lengths carry its scale and their angle any shear.
    OdGeVector3d up = normal.normal().crossProduct(direction);
    dest_->addText(m.transform(position), m.transform(direction), m.transform(up), message, length, raw, style, nullptr);
}

void OdGsBaseVectorizeViewDef::shell(int numVertices, const OdGePoint3d *vertices, int faceListSize,
                                     const int *faceList) {
    if (!dest_ || numVertices <= 0) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    // The caller's vertices are const, so a copy is transformed. Order and count stay the same,
    // which keeps the indices in faceList valid.
    std::vector<OdGePoint3d> w(vertices, vertices + numVertices);
    for (auto &p : w) p = m.transform(p);
    dest_->addShell(numVertices, w.data(), faceListSize, faceList);
}

void OdGsBaseVectorizeViewDef::mesh(int rows, int columns, const OdGePoint3d *vertices) {
    if (!dest_ || rows <= 0 || columns <= 0) return;
    OdGeMatrix3d m = getModelToWorldTransform();
    // The cast comes before the product so that it is not computed in int: 50000 by 50000 is 2.5
    // billion, more than a 32-bit int holds.
    std::vector<OdGePoint3d> w(vertices, vertices + static_cast<size_t>(rows) * columns);
    for (auto &p : w) p = m.transform(p);
    dest_->addMesh(rows, columns, w.data());
}

// ---- Device -------------------------------------------------------------------------------------

OdGsBaseVectorizeDevice::~OdGsBaseVectorizeDevice() = default;

void OdGsBaseVectorizeDevice::setLogicalPalette(const uint32_t *palette, int count) {
    // The entries are copied, and a zero or negative count empties the palette.
    palette_.assign(palette, palette + (count > 0 ? count : 0));
}

void OdGsBaseVectorizeDevice::addView(OdGsBaseVectorizeViewDef *view) {
    if (view) views_.emplace_back(view);
}

// Views are drawn in the order they were added; an exception from one leaves the later ones
// undrawn.
void OdGsBaseVectorizeDevice::update() {
    for (auto &v : views_) v->update();
}

// The new view knows its device but is not in views_: until addView is called with it, update does
// not draw it.
OdGsViewPtr OdGsBaseVectorizeDevice::makeView(const void *viewInfo, bool perViewLayers) {
    OdGsViewPtr view(new OdRxObjectImpl<OdGsBaseVectorizeViewDef>());
    view->init(this, viewInfo, perViewLayers);
    return view;
}
