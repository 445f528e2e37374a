// CAD kit drawing: drawables, the world-draw geometry they draw into, the conveyor
// geometry that receives primitives, the geometry simplifier that tessellates what a
// sink does not take, and drawable overrules.
//
// Tessellation keeps every chord's sagitta within the deviation that the simplifier's
// deviation source reports, with at least 4 chords per full turn and at most 10,000 per
// curve (also for a deviation of 0). Shells come back as triangles when the draw
// context is flat shaded (render mode 3) and as closed face outlines otherwise; meshes
// as two triangles per cell, or as their rows and columns.
#pragma once

#include <map>
#include <vector>

#include "platform/cadkit/odge.h"

class OdGiWorldDraw;
class OdGiDrawable;

enum OdGiArcType { kOdGiArcSimple = 0, kOdGiArcSector = 1, kOdGiArcChord = 2 };

// Render modes of a view (OdGsView::RenderMode keeps the same numbers).
enum OdGiRenderMode { kOdGiWireframe = 1, kOdGiFlatShaded = 3 };

// What a drawing pass is for: lines to display, or surfaces to shade.
enum OdGiRegenType { kOdGiStandardDisplay = 2, kOdGiHideOrShadeCommand = 3 };

struct OdGiTextStyle {
    double textSize = 1.0;
    int flags = 0;
    // Where the text stands relative to its position, as a TEXT's groups 72 and 73 say:
    // horizontal 0 left, 1 centre, 2 right, 4 middle (centred both ways); vertical 0
    // baseline, 1 bottom, 2 middle, 3 top.
    int horizontalMode = 0, verticalMode = 0;
};

class CADKIT_API OdGiDeviation {
public:
    virtual ~OdGiDeviation() = default;
    // The largest chord deviation at a point (type 0: curves).
    virtual double deviation(int type, const OdGePoint3d &at) const = 0;
};

class CADKIT_API OdGiConveyorContext {
public:
    virtual ~OdGiConveyorContext() = default;
    virtual int renderMode() const = 0;
};

// The receiving end of a conveyor: every primitive in world coordinates.
class CADKIT_API OdGiConveyorGeometry {
public:
    virtual ~OdGiConveyorGeometry() = default;
    virtual void addMesh(int rows, int columns, const OdGePoint3d *vertices) = 0;
    // faceList: per face a vertex count (negative for a hole) and that many indices.
    virtual void addShell(int numVertices, const OdGePoint3d *vertices, int faceListSize,
                          const int *faceList) = 0;
    virtual void addCircle3P(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3,
                             const OdGeVector3d *extrusion) = 0;
    virtual void addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                           const OdGeVector3d *extrusion) = 0;
    virtual void addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                          OdGiArcType arcType, const OdGeVector3d *extrusion) = 0;
    virtual void addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                        const OdGeVector3d &startVector, double sweepAngle, OdGiArcType arcType,
                        const OdGeVector3d *extrusion) = 0;
    virtual void addEllipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType) = 0;
    virtual void addNurbs(const OdGeNurbCurve3d &curve) = 0;
    virtual void addText(const OdGePoint3d &position, const OdGeVector3d &direction,
                         const OdGeVector3d &upVector, const wchar_t *message, int length, bool raw,
                         const OdGiTextStyle *style, const OdGeVector3d *extrusion) = 0;
    virtual void addPolyline(int numPoints, const OdGePoint3d *points) = 0;
    virtual void addPolygon(int numPoints, const OdGePoint3d *points) = 0;
    // Indices into the vertices of the shell or mesh being simplified.
    virtual void addTriangle(const int *indices, const OdGeVector3d *normal) = 0;
};

// Tessellates what a sink leaves to it and sends the pieces back through the sink's own
// addPolyline, addPolygon and addTriangle.
class CADKIT_API OdGiGeometrySimplifier : public OdGiConveyorGeometry {
public:
    void setDeviation(const OdGiDeviation *deviation) { deviation_ = deviation; }
    void setDrawContext(const OdGiConveyorContext *context) { context_ = context; }
    const OdGiConveyorContext *drawContext() const { return context_; }
    // The chord count for a sweep at a radius, by the rules above.
    int segmentCount(double radius, double sweep, const OdGePoint3d &at) const;

    void addMesh(int rows, int columns, const OdGePoint3d *vertices) override;
    void addShell(int numVertices, const OdGePoint3d *vertices, int faceListSize, const int *faceList) override;
    void addCircle3P(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3,
                     const OdGeVector3d *extrusion) override;
    void addCircle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                   const OdGeVector3d *extrusion) override;
    void addArc3P(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                  OdGiArcType arcType, const OdGeVector3d *extrusion) override;
    void addArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                const OdGeVector3d &startVector, double sweepAngle, OdGiArcType arcType,
                const OdGeVector3d *extrusion) override;
    void addEllipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType) override;
    void addNurbs(const OdGeNurbCurve3d &curve) override;
    // Text is not tessellated: the base drops it.
    void addText(const OdGePoint3d &, const OdGeVector3d &, const OdGeVector3d &, const wchar_t *, int, bool,
                 const OdGiTextStyle *, const OdGeVector3d *) override {}
    void addPolyline(int, const OdGePoint3d *) override {}
    void addPolygon(int, const OdGePoint3d *) override {}
    // A triangle of the current shell or mesh, as a polygon.
    void addTriangle(const int *indices, const OdGeVector3d *normal) override;

protected:
    double deviationAt(const OdGePoint3d &at) const;

private:
    void emitArc(const OdGePoint3d &center, const OdGeVector3d &u, const OdGeVector3d &v, double radius,
                 double start, double sweep, OdGiArcType arcType);
    const OdGiDeviation *deviation_ = nullptr;
    const OdGiConveyorContext *context_ = nullptr;
    const OdGePoint3d *vertices_ = nullptr;  // of the shell or mesh being simplified
    int vertexCount_ = 0;
};

// What drawables draw into: the model transform stack and the primitives (in the
// drawable's own coordinates; the receiver applies the transform).
class CADKIT_API OdGiWorldGeometry {
public:
    virtual ~OdGiWorldGeometry() = default;
    virtual void polyline(int n, const OdGePoint3d *points, const OdGeVector3d *normal = nullptr) = 0;
    virtual void polygon(int n, const OdGePoint3d *points) = 0;
    virtual void circle(const OdGePoint3d &center, double radius, const OdGeVector3d &normal) = 0;
    virtual void circle(const OdGePoint3d &p1, const OdGePoint3d &p2, const OdGePoint3d &p3) = 0;
    virtual void circularArc(const OdGePoint3d &center, double radius, const OdGeVector3d &normal,
                             const OdGeVector3d &startVector, double sweep,
                             OdGiArcType arcType = kOdGiArcSimple) = 0;
    virtual void circularArc(const OdGePoint3d &start, const OdGePoint3d &middle, const OdGePoint3d &end,
                             OdGiArcType arcType = kOdGiArcSimple) = 0;
    virtual void ellipArc(const OdGeEllipArc3d &arc, OdGiArcType arcType = kOdGiArcSimple) = 0;
    virtual void nurbs(const OdGeNurbCurve3d &curve) = 0;
    virtual void text(const OdGePoint3d &position, const OdGeVector3d &normal, const OdGeVector3d &direction,
                      const wchar_t *message, int length, bool raw, const OdGiTextStyle *style) = 0;
    virtual void shell(int numVertices, const OdGePoint3d *vertices, int faceListSize, const int *faceList) = 0;
    virtual void mesh(int rows, int columns, const OdGePoint3d *vertices) = 0;
    // Thickness given to circles and arcs drawn next (0: none).
    virtual void setExtrusion(double thickness, const OdGeVector3d &normal) = 0;
    virtual void pushModelTransform(const OdGeMatrix3d &m) = 0;
    virtual void popModelTransform() = 0;
    // A nested drawable: it comes back through the vectorizer's draw.
    virtual void drawNested(const OdGiDrawable *drawable) = 0;
};

class CADKIT_API OdGiWorldDraw {
public:
    virtual ~OdGiWorldDraw() = default;
    virtual OdGiWorldGeometry &geometry() = 0;
    virtual double deviation() const = 0;
    virtual OdGiRegenType regenType() const { return kOdGiStandardDisplay; }
};

class CADKIT_API OdGiDrawable : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdGiDrawable)
    // True when the drawable drew itself completely.
    virtual bool worldDraw(OdGiWorldDraw *wd) const = 0;
};

// Draws instead of the drawables of the classes it is registered for. It leaves the
// registry when destroyed.
class CADKIT_API OdGiDrawableOverrule : public OdRxObject {
public:
    ~OdGiDrawableOverrule() override;
    virtual bool isApplicable(const OdRxObject *object) const = 0;
    virtual bool worldDraw(const OdGiDrawable *drawable, OdGiWorldDraw *wd) = 0;
};

class CADKIT_API OdRxOverrule {
public:
    static void addOverrule(const OdRxClass *cls, OdGiDrawableOverrule *overrule);
    static void removeOverrule(const OdRxClass *cls, OdGiDrawableOverrule *overrule);
    static void setIsOverruling(bool on);
    static bool isOverruling();
    // The applicable overrule of the object's class or a parent class, or null.
    static OdGiDrawableOverrule *findDrawableOverrule(const OdRxObject *object);
};
