// CAD kit services and vectorization: the example system and host services, kit
// initialisation, the drawing context, devices and views.
//
// A view's update draws each entity of the model space through the view's virtual draw,
// in file order. The base draw skips entities on off or frozen layers (layer 0 inside a
// reference follows the reference), lets a registered overrule draw instead of the
// entity, and sends the primitives, transformed to world coordinates, to the output
// conveyor's destination; nested drawables come back through draw. A reference whose
// block is being drawn already (a block that contains itself), and one nested inside
// kOdDbMaxNesting others, is skipped and counted.
// Under a transform that is not a similarity in the circle's plane, circles and arcs
// become elliptical arcs.
#pragma once

#include <vector>

#include "platform/cadkit/oddb.h"

// ---- Services ------------------------------------------------------------------------------

class CADKIT_API OdDbHostAppProgressMeter {
public:
    void disableOutput(bool disable) { disabled_ = disable; }
    bool isOutputDisabled() const { return disabled_; }

private:
    bool disabled_ = false;
};

class CADKIT_API ExSystemServices : public OdRxObject {
public:
    ~ExSystemServices() override = default;
};

class CADKIT_API ExHostAppServices {
public:
    virtual ~ExHostAppServices() = default;
    // The "MtMode" registry variable.
    int16_t mtMode() const { return mtMode_; }
    void setMtMode(int16_t v) { mtMode_ = v; }
    OdDbHostAppProgressMeter &progressMeter() { return meter_; }
    // Reads a drawing: DXF, ASCII or binary (odDxfReadFile); every other file is
    // refused with an OdError naming what it is. The two flags, share mode and password
    // are accepted for the call's shape and change nothing.
    OdDbDatabasePtr readFile(const OdString &path, bool allowCPConversion = false, bool partialLoad = false,
                             int shareMode = 64, const OdString &password = OdString());

private:
    int16_t mtMode_ = 0;
    OdDbHostAppProgressMeter meter_;
};

// Counted: the kit stays up until the last uninitialise.
CADKIT_API void odInitialize(ExSystemServices *services);
CADKIT_API void odUninitialize();
CADKIT_API void odgsInitialize();
CADKIT_API void odgsUninitialize();
CADKIT_API int odInitializeCount();

// ---- Drawing context -------------------------------------------------------------------------

class CADKIT_API OdGiContextForDbDatabase : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdGiContextForDbDatabase)
    void setDatabase(OdDbDatabase *db, bool holdReference = true);
    OdDbDatabase *database() const { return db_.get(); }

private:
    OdDbDatabasePtr db_;
};

// ---- Device and view ----------------------------------------------------------------------

struct OdGsDCRect {
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

class OdGsBaseVectorizeDevice;

class CADKIT_API OdGsBaseVectorizeViewDef : public OdRxObject, public OdGiWorldDraw, protected OdGiWorldGeometry,
                                            public OdGiDeviation, public OdGiConveyorContext {
public:
    ODRX_DECLARE_MEMBERS(OdGsBaseVectorizeViewDef)
    enum RenderMode { kWireframe = 1, kFlatShaded = 3 };
    enum Projection { kParallel = 0, kPerspective = 1 };

    void init(OdGsBaseVectorizeDevice *device, const void *viewInfo, bool perViewLayers);
    OdGsBaseVectorizeDevice *device() const { return device_; }
    void setView(const OdGePoint3d &position, const OdGePoint3d &target, const OdGeVector3d &up,
                 double fieldWidth, double fieldHeight, Projection projection);
    void setMode(RenderMode mode) { mode_ = mode; }
    RenderMode mode() const { return mode_; }
    int renderMode() const override { return mode_; }
    // The drawables the view draws (a block table record draws its entities).
    void add(OdGiDrawable *drawable, void *model);
    // The destination of the output conveyor.
    void setDestGeometry(OdGiConveyorGeometry *dest) { dest_ = dest; }
    OdGiConveyorGeometry *destGeometry() const { return dest_; }
    // The current model-to-world transform.
    OdGeMatrix3d getModelToWorldTransform() const;
    // The deviation source of the model-to-eye stage.
    const OdGiDeviation *modelToEyeDeviation() const { return this; }
    OdGiConveyorContext *conveyorContext() { return this; }
    const OdGiDrawable *currentDrawable() const { return drawStack_.empty() ? nullptr : drawStack_.back(); }
    // The references (block references, dimensions, multileaders) being drawn around the
    // current drawable, outermost first.
    const std::vector<const OdDbEntity *> &enclosingReferences() const { return references_; }
    // References skipped because their block was being drawn already (a block that
    // contains itself, directly or through others), since the view was made.
    int skippedReferences() const { return skippedReferences_; }
    // References skipped because they lie inside kOdDbMaxNesting others, since the view
    // was made.
    int skippedDeepReferences() const { return skippedDeepReferences_; }

    // One drawing pass over the added drawables.
    void update();

    // Draws one drawable (overrides see each one first and call this base to draw it).
    // Top-level entities and nested drawables both come here, unless their layer is off
    // or frozen.
    virtual void draw(const OdGiDrawable *drawable);
    virtual double getMaxDeviation(int type, const OdGePoint3d &at) const;
    // Start of a pass: the base connects nothing; overrides hook their output here.
    virtual void attachDumperOutput() {}
    // True when the pass is to be abandoned.
    virtual bool regenAbort() const { return false; }

    OdGiWorldGeometry &geometry() override { return *this; }
    double deviation() const override;
    OdGiRegenType regenType() const override {
        return mode_ == kFlatShaded ? kOdGiHideOrShadeCommand : kOdGiStandardDisplay;
    }
    double deviation(int type, const OdGePoint3d &at) const override { return getMaxDeviation(type, at); }

protected:
    void polyline(int n, const OdGePoint3d *points, const OdGeVector3d *normal) override;
    void polygon(int n, const OdGePoint3d *points) override;
    void circle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal) override;
    void circle(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3) override;
    void circularArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                     const OdGeVector3d &startVector, double sweep, OdGiArcType arcType) override;
    void circularArc(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                     OdGiArcType arcType) override;
    void ellipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType) override;
    void nurbs(const OdGeNurbCurve3d &curve) override;
    void text(const OdGePoint3d &position, const OdGeVector3d &normal, const OdGeVector3d &direction,
              const wchar_t *message, int length, bool raw, const OdGiTextStyle *style) override;
    void shell(int numVertices, const OdGePoint3d *vertices, int faceListSize, const int *faceList) override;
    void mesh(int rows, int columns, const OdGePoint3d *vertices) override;
    void setExtrusion(double thickness, const OdGeVector3d &normal) override;
    void pushModelTransform(const OdGeMatrix3d &m) override;
    void popModelTransform() override;
    void drawNested(const OdGiDrawable *drawable) override;

private:
    bool layerVisible(const OdDbEntity *entity) const;
    const OdGeVector3d *extrusion(OdGeVector3d &store, const OdGeVector3d &normal) const;
    OdGsBaseVectorizeDevice *device_ = nullptr;
    RenderMode mode_ = kWireframe;
    std::vector<OdGiDrawable *> drawables_;
    std::vector<OdGeMatrix3d> transforms_;
    // The world points of the primitive being passed on, kept from one to the next.
    std::vector<OdGePoint3d> world_;
    std::vector<const OdGiDrawable *> drawStack_;
    // The block references being drawn, for entities on layer 0 and for references that
    // would draw a block inside itself.
    std::vector<const OdDbEntity *> references_;
    int skippedReferences_ = 0;
    int skippedDeepReferences_ = 0;
    OdGiConveyorGeometry *dest_ = nullptr;
    double thickness_ = 0;
    OdGeVector3d thicknessNormal_;
};
using OdGsViewPtr = OdSmartPtr<OdGsBaseVectorizeViewDef>;

class CADKIT_API OdGsBaseVectorizeDevice : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdGsBaseVectorizeDevice)
    ~OdGsBaseVectorizeDevice() override;
    void setLogicalPalette(const uint32_t *palette, int count);
    const std::vector<uint32_t> &logicalPalette() const { return palette_; }
    void onSize(const OdGsDCRect &rect) { rect_ = rect; }
    OdGsDCRect size() const { return rect_; }
    void setUserGiContext(OdGiContextForDbDatabase *context) { context_ = context; }
    OdGiContextForDbDatabase *userGiContext() const { return context_.get(); }
    // Creates a view through makeView.
    OdGsViewPtr createView(const void *viewInfo, bool perViewLayers) { return makeView(viewInfo, perViewLayers); }
    void addView(OdGsBaseVectorizeViewDef *view);
    int numViews() const { return static_cast<int>(views_.size()); }
    OdGsBaseVectorizeViewDef *viewAt(int i) const { return views_[i].get(); }
    // One pass of every view.
    virtual void update();
    virtual OdGsViewPtr makeView(const void *viewInfo, bool perViewLayers);

private:
    std::vector<uint32_t> palette_;
    OdGsDCRect rect_;
    OdSmartPtr<OdGiContextForDbDatabase> context_;
    std::vector<OdGsViewPtr> views_;
};
using OdGsDevicePtr = OdSmartPtr<OdGsBaseVectorizeDevice>;
