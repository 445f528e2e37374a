// The CAD-kit import of DWG/DXF drawings (format row 23 "DWG/DXF (ODA)").
//
// The read entry does not walk the drawing itself: it has the kit vectorize the model
// space into a view of our own (HlvSimpleView), whose device's geometry sink
// (OdGiConveyorGeometryDumper) builds host objects through the geometry creator
// (HlvGeometryCreator). The view groups what one entity draws into one host object and
// has the attribute collector set its fields and run the object filter.
//
// Kit text reaches the user in error boxes with fixed English texts ("\nException
// Caught: %ls\n", "DwgDirect Error: ..."), never through the host's error callback.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/path.h"
#include "core/context.h"
#include "core/formats.h"
#include "platform/cadkit/oddg.h"
#include "platform/cadkit/odgs.h"
#include "platform/hv2gr/hv2gr.h"

// ---- Format entries (row 23) ------------------------------------------------------------

int boOdaDwgOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boOdaDwgClose(ConverterContext *ctx);
int boOdaDwgRead(ConverterContext *ctx);
int boOdaDwgScanAttributes(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows);
int boOdaDwgGetExtent(ConverterContext *ctx, const char *path, double *extent);

// ---- Services and settings -----------------------------------------------------------------

// The five host collections a read fills; each null when its kind is not wanted.
struct OdaImportTargets {
    LiLines *lines;
    PoPoints *points;
    TeTexts *texts;
    YgPolygons *polygons;
    TrNets *nets;
};

// (attribute pairs, kind, user data) -> nonzero to keep the object.
using OdaAttrPairs = std::vector<std::pair<std::string, std::string>>;
using OdaObjectFilterFn = int (*)(const OdaAttrPairs &pairs, int kind, void *user);
// (name, value, kind, host object, user data) -> 1 when translated.
using OdaTranslateFn = int (*)(std::string &name, std::string &value, int kind, void *object, void *user);
using OdaProgressFn = void (*)(void *user);
using OdaSubmitFn = int (*)(int kind, void *object, void *user);

// The import fields the vectorizing side reads during a read; the DWG and DGN services
// objects both carry them.
struct OdaImportFields {
    double unitFactor = 1.0;  // metres per drawing unit
    double maxCircleDeviation = 0.001;
    OdaObjectFilterFn objectFilterCallback = nullptr;
    void *objectFilterUser = nullptr;
    OdaTranslateFn attributeTranslateCallback = nullptr;
    void *attributeTranslateUser = nullptr;
    OdaProgressFn progressCallback = nullptr;
    void *progressUser = nullptr;
    OdaSubmitFn objectSubmitCallback = nullptr;  // no operation sets it
    void *objectSubmitUser = nullptr;
    int renderMethod = 1;
    bool netPass = false;
    const double *readExtent = nullptr;  // min x, min y, max x, max y
    int hatchOutlines = 0;               // hatches read as their outlines, without their fill
    // What a read left out or changed, for its one message: entities drawn as nothing,
    // by their DXF name; references skipped because their block contains itself, or
    // because they lie inside as many others as the kit draws; ACIS entities with curved
    // edges drawn straight; letters of texts and attributes the host's code page lacks,
    // and diameter signs given as the nearest letter.
    std::map<std::string, int> leftOut;
    int cyclicReferences = 0;
    int deepReferences = 0;
    int straightenedAcis = 0;
    size_t lettersLost = 0;
    int diameterSigns = 0;

    void setUnitFactor(double f) { unitFactor = f; }
    void setReadExtent(const double *extent) { readExtent = extent; }
    void setObjectFilterCallback(OdaObjectFilterFn fn, void *user) { objectFilterCallback = fn, objectFilterUser = user; }
    void setAttributeTranslateCallback(OdaTranslateFn fn, void *user) { attributeTranslateCallback = fn, attributeTranslateUser = user; }
    void setProgressCallback(OdaProgressFn fn, void *user) { progressCallback = fn, progressUser = user; }
    void setMaxCircleDeviation(double d) { maxCircleDeviation = d; }
    void setRenderMethod(int m) { renderMethod = m; }
};

// One DWG or DXF file carried through the kit: kit services, the database, the unit
// factor and the import fields the vectorizing side reads.
class MyServices : public ExSystemServices, public ExHostAppServices, public OdaImportFields {
public:
    ~MyServices() override;

    OdDbDatabasePtr database;

    // Triangulation setters: the "ModelerGeometry" module's process-wide parameters
    // (a failure is shown in an error box and the read goes on).
    void setNormalTolerance(double degrees);
    void setSurfaceTolerance(double tolerance);
    void setDistanceBetweenKnots(int knots);
};

// Changes the process-wide triangulation parameters of a modeller module: nothing
// without the module; a kit error is shown as "<prefix> Error: Could not set <what>: ..."
// and the read goes on.
void vOdaChangeTriangulation(const char *module, const char *errorPrefix, const char *what,
                             const std::function<void(wrTriangulationParams &)> &change);

// Metres per drawing unit of an INSUNITS code; 1.0 for unknown codes.
double dOdaDwgUnitFactor(int insunits);

// "\nException Caught: %ls\n" with the kit's description, and the text for any other
// exception, in error boxes.
void vOdaShowKitError(const OdError &e);
void vOdaShowUnknownError();

// Runs the opening steps of a services object (true when a database came back). A kit
// error, or any other, is shown in a box; without a database the object is closed and
// none is returned.
// Runs body; a kit error or any other is shown in a box. False after an error.
template <class Body>
bool boOdaGuarded(Body body) {
    try {
        body();
        return true;
    } catch (const OdError &e) {
        vOdaShowKitError(e);
    } catch (...) {
        vOdaShowUnknownError();
    }
    return false;
}

template <class Services, class Steps>
Services *pOdaOpenGuarded(Services *services, Steps steps, void (*close)(Services *)) {
    bool opened = false;
    boOdaGuarded([&] { opened = steps(); });
    // A file the kit could not read is a failed read for the road, with its reason.
    if (const int readError = odTakeReadFailure()) vPathNoteReadFailure(readError);
    if (opened) return services;
    close(services);
    return nullptr;
}

// Registers the kit's static modules and our assertion handler. Harmless to repeat.
OdAssertFunc vOdaInstallAssertHandler();
void vOdaKitAssertHandler(const char *expression, const char *file, int line);
// Null when the kit refuses the file (reported in an error box) or reads nothing.
MyServices *pOdaDwgOpenSession(const char *path);
// 1 with the extent (min x, min y, max x, max y) in drawing units; 0 when it stays
// inverted after a recomputation.
int boOdaDwgGetFileExtents(MyServices *services, double *extent);
void vOdaDwgVectorize(MyServices *services, OdaImportTargets *targets, int blockrefMethod);
// The device at (0, 0)-(1000, 1000), then the drawing passes of the render method: one
// (3 flat shaded for method 1, else 1 wireframe), and for method 3 a second, shaded one
// with netPass set.
void vOdaRunPasses(OdGsBaseVectorizeDevice *device, OdaImportFields *fields);
void vOdaDwgCloseSession(MyServices *services);

// Per-file state of row 23.
struct OdaDwgImportState {
    MyServices *services;
    int unitoverride;
    int blockref_method;
    int render_method;
    double unitfactor;
    double circlesegmentation;
    double maxcircledeviation;
    double surfacetolerance;
    int distanceBetweenKnots;
};

int boOdaDwgFilterObject(const OdaAttrPairs &pairs, int kind, void *ctx);
int boOdaDwgTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *ctx);
void iOdaDwgTick(void *ctx);

// ---- Geometry creator ---------------------------------------------------------------------

class HlvGeometryCreator {
public:
    virtual ~HlvGeometryCreator() = default;
    virtual bool acceptObject(const OdaAttrPairs &attributes, int kind) = 0;
    virtual bool translateAttribute(std::string &name, std::string &value, int kind, void *object) = 0;
    virtual double unitFactor() const = 0;
    virtual double maxCircleDeviation() const = 0;
    virtual bool netPass() const = 0;
    virtual int renderMethod() const = 0;
    virtual const double *readExtent() const = 0;
    virtual void progress() = 0;
    virtual bool hasSubmitCallback() const = 0;
    virtual int submit(int kind, void *object) = 0;
    // Counts letters of a text the host's code page lacks (lost) and diameter signs
    // given as the nearest letter.
    virtual void countTextLoss(size_t lost, int diameters) { (void)lost, (void)diameters; }

    // A kit text as the host's text (Windows-1252): the diameter sign, which the page
    // lacks, becomes the nearest letter it holds (O with stroke); other letters it
    // lacks become '?'. Both are counted when there is an object for the text.
    std::string hostText(const OdString &text);

    bool createPoint(const Point3d &p);
    bool createLine();
    bool createPolygon();
    bool createText();
    bool createTriangleNet(int pointCapacity, int triangleCapacity);
    // Places the current text (in 2D when the drawing is flat).
    void setTextPosition(const Point3d &p);

    bool isSameAsLastPoint(LiLine *object, LiElm *element, const Point3d &p) const;
    void addPoint(const Point3d &p, bool newPart);
    void addPoints(int count, const OdGePoint3d *vertices, bool newPart);
    void addArc3P(const Point3d &start, const Point3d &middle, const Point3d &end, bool newPart);
    void addCircle(const Point3d &centre, double radius, bool newPart);
    void addTriangle(int a, int b, int c);

    void closeCurrent();
    bool convertLineToPolygon();
    bool finishObject(const OdaAttrPairs &attributes);
    void setAttribute(const std::string &name, const std::string &value);
    bool submitObjects();

    void startGroup() { groupLevel = depth; }
    void endGroup();
    // Forgets the current objects and the group's objects (they stay in their
    // collections).
    void resetGroup() { endGroup(); }
    // Whether the collection of a kind (0 line, 1 point, 2 text, 3 polygon, 4 net) exists.
    bool hasTarget(int kind) const;

    OdaImportTargets *targets = nullptr;
    PoPoint *currentPoint = nullptr;
    LiLine *currentLine = nullptr;
    YgPolygon *currentPolygon = nullptr;
    TeText *currentText = nullptr;
    TrNet *currentNet = nullptr;
    int kind = -1;
    int netPointBase = 0;
    int triangleCount = 0;
    int depth = 0;
    int groupLevel = 0;
    bool inBlockRef = false;
    bool hatchPending = false;
    int blockRefMethod = 2;
    const OdDbEntity *currentBlockRef = nullptr;
    // Every host object made since the group began, with its kind (texts do not merge,
    // so a group may make several). With wholeGroup set, they all get the entity's
    // attributes and each one meets the filter; without it only the first current
    // object does.
    std::vector<std::pair<int, void *>> groupObjects;
    bool wholeGroup = false;
    // A drawing without heights (a 2D design file): points, texts, lines and polygons
    // are made as 2D objects.
    bool flat = false;
    // The references drawn around the entity whose attributes are collected, outermost
    // first, for what it takes from them (layer 0, colour and line type by block).
    std::vector<const OdDbEntity *> enclosingRefs;
    // The colour numbers of layers for entities coloured by layer, by layer name.
    std::unordered_map<std::wstring, std::string> layerColours;

private:
    // The object being appended to (line for kind 0, polygon for kind 3), or null.
    LiLine *appendTarget() const;
    // The first existing current object in the order line, polygon, point, text, net,
    // with its kind and field table.
    void *firstObject(int &objKind) const;
    // Removes an object from the group's objects (deleted, or replaced).
    void forget(void *object);
    // Deletes one host object of a kind from its collection.
    void deleteObject(int kind, void *object);
};

// A creator bound to the import fields of a services object.
class HlvGeometryCreatorFields : public HlvGeometryCreator {
public:
    HlvGeometryCreatorFields(OdaImportTargets *t, OdaImportFields *s, int blockrefMethod) : fields_(s) {
        targets = t;
        blockRefMethod = blockrefMethod;
    }
    bool acceptObject(const OdaAttrPairs &attributes, int kind) override;
    bool translateAttribute(std::string &name, std::string &value, int kind, void *object) override;
    double unitFactor() const override { return fields_->unitFactor; }
    double maxCircleDeviation() const override { return fields_->maxCircleDeviation; }
    bool netPass() const override { return fields_->netPass; }
    int renderMethod() const override { return fields_->renderMethod; }
    const double *readExtent() const override { return fields_->readExtent; }
    void progress() override {
        if (fields_->progressCallback) fields_->progressCallback(fields_->progressUser);
    }
    bool hasSubmitCallback() const override { return fields_->objectSubmitCallback != nullptr; }
    int submit(int kind, void *object) override {
        return fields_->objectSubmitCallback(kind, object, fields_->objectSubmitUser);
    }
    void countTextLoss(size_t lost, int diameters) override {
        fields_->lettersLost += lost;
        fields_->diameterSigns += diameters;
    }

private:
    OdaImportFields *fields_;
};

class HlvGeometryCreatorDwg : public HlvGeometryCreatorFields {
public:
    HlvGeometryCreatorDwg(OdaImportTargets *t, MyServices *s, int blockrefMethod)
        : HlvGeometryCreatorFields(t, s, blockrefMethod), services_(s) {
        wholeGroup = true;
    }
    MyServices *services() const { return services_; }

private:
    MyServices *services_;
};

// ---- Geometry sink --------------------------------------------------------------------------

class OdGiConveyorGeometryDumper : public OdGiGeometrySimplifier {
public:
    explicit OdGiConveyorGeometryDumper(HlvGeometryCreator *creator) : creator(creator) {}
    void addMesh(int rows, int columns, const OdGePoint3d *vertices) override;
    void addShell(int numVertices, const OdGePoint3d *vertices, int faceListSize, const int *faceList) override;
    void addCircle3P(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3,
                     const OdGeVector3d *extrusion) override;
    void addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                   const OdGeVector3d *extrusion) override;
    void addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end, OdGiArcType arcType,
                  const OdGeVector3d *extrusion) override;
    void addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal, const OdGeVector3d &startVector,
                double sweepAngle, OdGiArcType arcType, const OdGeVector3d *extrusion) override;
    void addText(const OdGePoint3d &position, const OdGeVector3d &direction, const OdGeVector3d &upVector,
                 const wchar_t *message, int length, bool raw, const OdGiTextStyle *style,
                 const OdGeVector3d *extrusion) override;
    void addPolyline(int numPoints, const OdGePoint3d *points) override;
    void addPolygon(int numPoints, const OdGePoint3d *points) override;
    void addTriangle(const int *indices, const OdGeVector3d *normal) override;

    HlvGeometryCreator *creator;

protected:
    bool shadedNets() const { return creator->netPass() || creator->renderMethod() == 1; }
    void circleOnLine(const Point3d &centre, double radius);
    void arcOnLine(const Point3d &start, const Point3d &middle, const Point3d &end);
    // A simple arc about Z as a three-point arc, centre and radius scaled, the sweep's
    // sign by the normal's z.
    void arcAboutZ(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                   const OdGeVector3d &startVector, double sweep);
    // The points of a shell or mesh into the current net (made first when there is none,
    // grown when there is), so that the triangles the simplifier sends back find them.
    void addNetPoints(int count, int triangles, const OdGePoint3d *vertices);
};

// ---- Hatch overrule -------------------------------------------------------------------------

class HlvHatchDrawableOverrule : public OdGiDrawableOverrule {
public:
    bool isApplicable(const OdRxObject *object) const override { return handlesHatch(object); }
    bool worldDraw(const OdGiDrawable *drawable, OdGiWorldDraw *wd) override {
        return drawHatchLoops(static_cast<const OdDbHatch *>(drawable), wd);
    }
    bool handlesHatch(const OdRxObject *) const { return true; }
    bool drawHatchLoops(const OdDbHatch *hatch, OdGiWorldDraw *wd);
};

// ---- Device and view --------------------------------------------------------------------------

class HlvSimpleDevice : public OdGsBaseVectorizeDevice {
public:
    static OdGsDevicePtr create(OdaImportTargets *targets, int blockrefMethod, MyServices *services);
    ~HlvSimpleDevice() override;
    OdGsViewPtr makeView(const void *viewInfo, bool perViewLayers) override;

    std::shared_ptr<OdGiConveyorGeometryDumper> dumper;
    HlvGeometryCreatorDwg *creator = nullptr;
    MyServices *services = nullptr;
};

class HlvSimpleView : public OdGsBaseVectorizeViewDef {
public:
    void draw(const OdGiDrawable *drawable) override { drawEntity(drawable); }
    void drawEntity(const OdGiDrawable *drawable);
    double getMaxDeviation(int type, const OdGePoint3d &at) const override;
    bool regenAbort() const override { return false; }
    void attachDumperOutput() override;

    HlvGeometryCreatorDwg *creator = nullptr;
};

// ---- Geometry sinks' helpers ---------------------------------------------------------------------

// A kit point as a host point, every coordinate times the unit factor f.
inline Point3d ptOdaScaled(const OdGePoint3d &p, double f) { return {p.x * f, p.y * f, p.z * f}; }
// The host's alignment bits of a text aligned as OdGiTextStyle says.
int iOdaHostTextAlign(int horizontal, int vertical);
// The normal lies along z (within 1e-5): the primitive lies in a plane parallel to xy.
inline bool boOdaAlongZ(const OdGeVector3d &n) { return std::fabs(n.x) < 0.00001 && std::fabs(n.y) < 0.00001; }

// ---- Attributes ---------------------------------------------------------------------------------

// Writes the entity's attributes on the creator's current object and runs the filter;
// false when the filter refused the object (and the creator deleted it).
bool boOdaDwgCollectEntityAttributes(OdSmartPtr<OdDbEntity> entity, HlvGeometryCreatorDwg *creator);
// One attribute of an entity as text: 1 layer, 2 line type, 3 colour number, 4 block
// name, 5 text style, 6 handle; any other code becomes 0 and gives "".
std::string sOdaDwgEntityAttribute(const OdDbEntity *entity, int &code);
// The text of a property value by its variant type.
std::string sOdaDwgVariantText(const AECVariant &value, const AecDbPropertySet *set, int index);

// ---- Settings shared by both rows ------------------------------------------------------------

// The eight import keys of a section, with the two "DWG." environment keys.
struct OdaImportSettings {
    int unitoverride = 0, blockref_method = 2, render_method = 3, distanceBetweenKnots = 4;
    double unitfactor = 1, circlesegmentation = 16, maxcircledeviation = 0.001, surfacetolerance = 0.001;
};
void vOdaReadImportSettings(ConverterContext *ctx, const char *section, OdaImportSettings &settings);
// Whether a unit override applies: on, with a positive finite factor (else logged).
bool boOdaUsableUnitOverride(ConverterContext *ctx, int unitoverride, double unitfactor);
struct Profile;
const Profile *pOdaProfile(ConverterContext *ctx);
// The context's collections of the kinds in use.
OdaImportTargets sOdaTargets(ConverterContext *ctx);

// ---- DGN: format entries (row 24) ---------------------------------------------------------------

int boOdaDgnOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boOdaDgnClose(ConverterContext *ctx);
int boOdaDgnRead(ConverterContext *ctx);
int boOdaDgnScanAttributes(ConverterContext *ctx, const char *path, int rowIndex, const FormatRow *rows);
int boOdaDgnGetExtent(ConverterContext *ctx, const char *path, double *extent);

// One DGN file carried through the kit's DGN layer.
class MyDgnServices : public OdExDgnSystemServices, public OdExDgnHostAppServices, public OdaImportFields {
public:
    ~MyDgnServices() override;

    OdDgDatabasePtr database;
    std::string path;  // of the design file, for messages
    // Elements of the classes the view passes over (dimensions, detailing symbols, OLE
    // frames, lights), counted by the vectorize run for the read's message.
    int skippedElements = 0;

    // Triangulation setters on "TG_ModelerGeometry": without that module they change
    // nothing, silently.
    void setNormalTolerance(double degrees);
    void setSurfaceTolerance(double tolerance);
    void setDistanceBetweenKnots(int knots);
};

MyDgnServices *pOdaDgnOpenSession(const char *path);
// Metres per master unit of a unit code; 1.0 above 20.
double dOdaDgnUnitFactor(int code);
void vOdaDgnVectorize(MyDgnServices *services, OdaImportTargets *targets, int blockrefMethod);
void vOdaDgnCloseSession(MyDgnServices *services);
// The device palette of a database: its 256 colours, the model's background in entry
// 255, and on a white background every other white entry black.
void vOdaDgnDevicePalette(const OdDgDatabase *db, uint32_t palette[256]);

// Per-file state of row 24.
struct OdaDgnImportState {
    MyDgnServices *services;
    int unitoverride;
    int distanceBetweenKnots;
    double circlesegmentation;
    double maxcircledeviation;
    double surfacetolerance;
    double unitfactor;
    int blockref_method;
    int render_method;
};

int boOdaDgnFilterObject(const OdaAttrPairs &pairs, int kind, void *ctx);
int boOdaDgnTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *ctx);
void iOdaDgnTick(void *ctx);

class HlvGeometryCreatorDgn : public HlvGeometryCreatorFields {
public:
    HlvGeometryCreatorDgn(OdaImportTargets *t, MyDgnServices *s, int blockrefMethod)
        : HlvGeometryCreatorFields(t, s, blockrefMethod), services_(s) {}
    MyDgnServices *services() const { return services_; }

    // The texts made since the element (or the grouped cell) began: a text node and a
    // cell make several, and each gets the element's attributes.
    std::vector<TeText *> texts;
    // Whether the closed element being drawn is a hole (its hole flag), and how the
    // current polygon's outer rings turn (the sign of their area; 0 before its first).
    bool hole = false;
    int outerTurn = 0;

private:
    MyDgnServices *services_;
};

// The DGN geometry sink: as the DWG one but for circles (two three-point arcs), arcs,
// texts and meshes.
class OdGiConveyorGeometryDumperDgn : public OdGiConveyorGeometryDumper {
public:
    using OdGiConveyorGeometryDumper::OdGiConveyorGeometryDumper;
    void addMesh(int rows, int columns, const OdGePoint3d *vertices) override {
        OdGiGeometrySimplifier::addMesh(rows, columns, vertices);
    }
    // Circles through three points come here through the base's entry.
    void addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                   const OdGeVector3d *extrusion) override;
    void addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end, OdGiArcType arcType,
                  const OdGeVector3d *extrusion) override;
    void addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal, const OdGeVector3d &startVector,
                double sweepAngle, OdGiArcType arcType, const OdGeVector3d *extrusion) override;
    void addText(const OdGePoint3d &position, const OdGeVector3d &direction, const OdGeVector3d &upVector,
                 const wchar_t *message, int length, bool raw, const OdGiTextStyle *style,
                 const OdGeVector3d *extrusion) override;
    // A ring joins the current polygon turning as its outer rings do, or the other way
    // when it is a hole.
    void addPolygon(int n, const OdGePoint3d *points) override;
};

class HlvSimpleDeviceDgn : public OdGsBaseVectorizeDevice {
public:
    static OdGsDevicePtr create(OdaImportTargets *targets, int blockrefMethod, MyDgnServices *services);
    ~HlvSimpleDeviceDgn() override;
    OdGsViewPtr makeView(const void *viewInfo, bool perViewLayers) override;

    std::shared_ptr<OdGiConveyorGeometryDumperDgn> dumper;
    HlvGeometryCreatorDgn *creator = nullptr;
    uint32_t background = 0;
};

class HlvSimpleViewDgn : public OdGsBaseVectorizeViewDef {
public:
    void draw(const OdGiDrawable *drawable) override { drawElement(drawable); }
    void drawElement(const OdGiDrawable *drawable);
    double getMaxDeviation(int type, const OdGePoint3d &at) const override;
    bool regenAbort() const override { return false; }
    void attachDumperOutput() override;

    HlvGeometryCreatorDgn *creator = nullptr;
};

// Writes the element's level and symbology on the creator's current object and runs
// the object filter on them; false when the filter refused the object (and the creator
// deleted it).
bool vOdaDgnSetSymbologyAttributes(OdSmartPtr<OdDgGraphicsElement> element, HlvGeometryCreatorDgn *creator);
// The same on every object the element (or the grouped cell) made: its line, polygon and
// net and each of its texts, each filtered on its own.
void vOdaDgnSetAttributesOnEach(const OdSmartPtr<OdDgGraphicsElement> &element, HlvGeometryCreatorDgn *creator);
// After a read: what the row could not take (a file cut short, elements the kit or the
// view passes over, a file of no graphic elements), in one message through the error
// callback.
void vOdaDgnReportRead(ConverterContext *ctx, const MyDgnServices *services);
