// CAD kit database: drawings as the DXF loader reads them (or as a program builds them),
// with their tables, blocks, entities, dictionaries and extended data.
//
// - The database owns its objects; OdDbObjectId is a plain reference to one of them and
//   stays valid while the database lives.
// - Entity geometry is kept in world coordinates: the loader turns OCS points into world
//   points and keeps the normal.
// - Extents: OdDbEntity::getGeomExtents draws the entity into an extents collector, so
//   extents are what would be drawn (a text's extent is its position).
// - Classes the kit does not model stay as opaque objects or opaque entities that keep
//   their common data and draw nothing.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cadkit/odgi.h"

class OdDbDatabase;
class OdDbObject;

using OdUInt64 = uint64_t;

class CADKIT_API OdDbHandle {
public:
    OdDbHandle() = default;
    OdDbHandle(OdUInt64 v) : value_(v) {}
    OdUInt64 value() const { return value_; }
    bool isNull() const { return value_ == 0; }
    // Upper-case hexadecimal without leading zeros ("0" for the null handle).
    std::string ascii() const;

private:
    OdUInt64 value_ = 0;
};

class CADKIT_API OdDbObjectId {
public:
    OdDbObjectId() = default;
    explicit OdDbObjectId(OdDbObject *object) : object_(object) {}
    bool isNull() const { return object_ == nullptr; }
    bool isErased() const;
    OdDbObject *openObject() const { return object_; }
    // The object, or OdError(eNotInDatabase) for a null id.
    OdDbObject *safeOpenObject() const;
    bool operator==(const OdDbObjectId &o) const { return object_ == o.object_; }

private:
    OdDbObject *object_ = nullptr;
};

// ---- Colours ---------------------------------------------------------------------------

class CADKIT_API OdCmColor {
public:
    enum ColorMethod { kByLayer = 0xC0, kByBlock = 0xC1, kByColor = 0xC2, kByACI = 0xC3, kForeground = 0xC5, kNone = 0xC8 };
    ColorMethod colorMethod() const { return method_; }
    bool isByLayer() const { return method_ == kByLayer; }
    bool isByBlock() const { return method_ == kByBlock; }
    // The colour index: 0 by block, 256 by layer, 1-255, 7 foreground, 257 none; a true
    // colour gives the nearest palette index in 1-255 by RGB distance (lowest on ties).
    int colorIndex() const;
    void setColorIndex(int index);
    void setRGB(int r, int g, int b);
    void setColorMethod(ColorMethod m) { method_ = m; }
    unsigned rgb() const { return rgb_; }

private:
    ColorMethod method_ = kByLayer;
    int index_ = 256;
    unsigned rgb_ = 0;
};

// The standard 256-entry palette as 0x00BBGGRR (entry 0 unused, black).
CADKIT_API const uint32_t *odcmAcadPalette();
// Nearest entry in 1-255 to an RGB colour by squared distance; the lowest index on ties.
CADKIT_API int odcmNearestIndex(int r, int g, int b);

// ---- Extended data ---------------------------------------------------------------------

class CADKIT_API OdResBuf : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdResBuf)
    int restype() const { return code_; }
    void setRestype(int code) { code_ = code; }
    const OdString &getString() const { return string_; }
    void setString(const OdString &s) { string_ = s; }
    double getDouble() const { return number_; }
    void setDouble(double d) { number_ = d; }
    OdGePoint3d getPoint3d() const { return point_; }
    void setPoint3d(const OdGePoint3d &p) { point_ = p; }
    OdSmartPtr<OdResBuf> next() const { return next_; }
    void setNext(const OdSmartPtr<OdResBuf> &n) { next_ = n; }
    static OdSmartPtr<OdResBuf> newRb(int code);

private:
    int code_ = 0;
    OdString string_;
    double number_ = 0;
    OdGePoint3d point_;
    OdSmartPtr<OdResBuf> next_;
};
using OdResBufPtr = OdSmartPtr<OdResBuf>;

// ---- Objects ---------------------------------------------------------------------------

class CADKIT_API OdDbObject : public OdGiDrawable {
public:
    ODRX_DECLARE_MEMBERS(OdDbObject)
    OdDbObjectId objectId() const { return OdDbObjectId(const_cast<OdDbObject *>(this)); }
    OdDbDatabase *database() const { return database_; }
    OdDbHandle getDbHandle() const { return handle_; }
    OdDbObjectId ownerId() const { return owner_; }
    void setOwnerId(OdDbObjectId id) { owner_ = id; }
    bool isErased() const { return erased_; }
    void erase(bool yes = true) { erased_ = yes; }
    // Extended data of all applications, as one chain (null when none).
    OdResBufPtr xData() const { return xdata_; }
    void setXData(const OdResBufPtr &chain) { xdata_ = chain; }
    OdDbObjectId extensionDictionary() const { return extDict_; }
    void setExtensionDictionary(OdDbObjectId id) { extDict_ = id; }
    bool worldDraw(OdGiWorldDraw *) const override { return true; }
    // The DXF name as read ("LINE", "ACAD_TABLE" ...): of every entity a loader reads, and
    // of objects the kit does not model.
    const std::string &dxfName() const;
    void setDxfName(std::string name);
    ~OdDbObject() override;
    OdDbObject() = default;
    OdDbObject(const OdDbObject &) = delete;
    OdDbObject &operator=(const OdDbObject &) = delete;

private:
    friend class OdDbDatabase;
    OdDbDatabase *database_ = nullptr;
    OdDbHandle handle_;
    OdDbObjectId owner_;
    OdDbObjectId extDict_;
    OdResBufPtr xdata_;
    bool erased_ = false;
    // The DXF name: one of the kinds the kit knows, shared by all objects, or a name of
    // its own (ownName_), held here.
    bool ownName_ = false;
    const std::string *dxfName_ = nullptr;
};
using OdDbObjectPtr = OdSmartPtr<OdDbObject>;

class CADKIT_API OdDbDictionary : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbDictionary)
    OdDbObjectId getAt(const OdString &name) const;
    void setAt(const OdString &name, OdDbObjectId id);
    // Name under which id is stored; empty when it is not.
    OdString nameAt(OdDbObjectId id) const;
    // Entries in sorted key order.
    const std::map<std::wstring, OdDbObjectId> &entries() const { return entries_; }

private:
    std::map<std::wstring, OdDbObjectId> entries_;
};

class CADKIT_API OdDbXrecord : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbXrecord)
    OdResBufPtr rbChain() const { return data_; }
    void setFromRbChain(const OdResBufPtr &chain) { data_ = chain; }

private:
    OdResBufPtr data_;
};

// ---- Symbol tables ---------------------------------------------------------------------

class CADKIT_API OdDbSymbolTableRecord : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbSymbolTableRecord)
    const OdString &getName() const { return name_; }
    void setName(const OdString &name) { name_ = name; }

private:
    OdString name_;
};

class CADKIT_API OdDbLayerTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbLayerTableRecord)
    OdCmColor color() const { return color_; }
    void setColor(const OdCmColor &c) { color_ = c; }
    bool isOff() const { return off_; }
    void setIsOff(bool v) { off_ = v; }
    bool isFrozen() const { return frozen_; }
    void setIsFrozen(bool v) { frozen_ = v; }
    const OdString &linetypeName() const { return linetype_; }
    void setLinetypeName(const OdString &n) { linetype_ = n; }

private:
    OdCmColor color_;
    bool off_ = false, frozen_ = false;
    OdString linetype_;
};

class CADKIT_API OdDbLinetypeTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbLinetypeTableRecord)
};
class CADKIT_API OdDbTextStyleTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbTextStyleTableRecord)
};
class CADKIT_API OdDbRegAppTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbRegAppTableRecord)
};
// A dimension style: the sizes of what dimensions and tolerances draw.
class CADKIT_API OdDbDimStyleTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbDimStyleTableRecord)
    double dimtxt = 0.18, dimscale = 1, dimgap = 0.09;
    int dimdec = 4;
};

class OdDbEntity;

class CADKIT_API OdDbBlockTableRecord : public OdDbSymbolTableRecord {
public:
    ODRX_DECLARE_MEMBERS(OdDbBlockTableRecord)
    OdGePoint3d origin() const { return origin_; }
    void setOrigin(const OdGePoint3d &p) { origin_ = p; }
    const std::vector<OdDbObjectId> &entities() const { return entities_; }
    // Adds an entity to this block (it must belong to the same database).
    void appendEntity(OdDbEntity *entity);
    // Draws every entity through the draw's nested draw.
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    OdGePoint3d origin_;
    std::vector<OdDbObjectId> entities_;
};

// A symbol table: records in file order, looked up by name without regard to case.
class CADKIT_API OdDbSymbolTable : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbSymbolTable)
    const std::vector<OdDbObjectId> &records() const { return records_; }
    OdDbObjectId getAt(const OdString &name) const;
    void add(OdDbSymbolTableRecord *record);

private:
    std::vector<OdDbObjectId> records_;
    std::map<std::wstring, OdDbObjectId> byName_;
};

// ---- Entities --------------------------------------------------------------------------

class CADKIT_API OdDbEntity : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbEntity)
    const OdString &layer() const { return layer_; }
    void setLayer(const OdString &l) { layer_ = l; }
    // "ByLayer" until one is set.
    const OdString &linetype() const { return linetype_ ? *linetype_ : byLayer(); }
    void setLinetype(const OdString &l) { linetype_ = std::make_unique<OdString>(l); }
    OdCmColor color() const { return color_; }
    void setColor(const OdCmColor &c) { color_ = c; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // World extents of what the entity draws; eInvalidExtents when it draws nothing.
    OdResult getGeomExtents(OdGeExtents3d &extents) const;
    // The DXF name of a kind the kit keeps but does not draw (infinite lines, images,
    // underlays, shapes, classes it does not model), for a caller that counts what a
    // drawing left out; empty for every kind that draws.
    virtual std::string notDrawnKind() const { return std::string(); }

private:
    OdString layer_{L"0"};
    static const OdString &byLayer();
    std::unique_ptr<OdString> linetype_;  // null for the default (most entities keep it)
    OdCmColor color_;
    bool visible_ = true;
};
using OdDbEntityPtr = OdSmartPtr<OdDbEntity>;

// An entity of a class the kit does not model: common data only, draws nothing.
class CADKIT_API OdDbOpaqueEntity : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbOpaqueEntity)
    std::string notDrawnKind() const override { return dxfName().empty() ? "unknown entity" : dxfName(); }
};

class CADKIT_API OdDbLine : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbLine)
    OdGePoint3d start, end;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbPoint : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbPoint)
    OdGePoint3d position() const { return position_; }
    void setPosition(const OdGePoint3d &p) { position_ = p; }
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    OdGePoint3d position_;
};

class CADKIT_API OdDbCurve : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbCurve)
    OdGeVector3d normal{0, 0, 1};
    double thickness = 0;
};

class CADKIT_API OdDbCircle : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbCircle)
    OdGePoint3d center() const { return center_; }
    void setCenter(const OdGePoint3d &c) { center_ = c; }
    double radius = 0;
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    OdGePoint3d center_;
};

class CADKIT_API OdDbArc : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbArc)
    OdGePoint3d center;
    double radius = 0, startAngle = 0, endAngle = 0;  // in the OCS of the normal
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbEllipse : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbEllipse)
    OdGePoint3d center;
    OdGeVector3d majorAxis;
    double ratio = 1, startParam = 0, endParam = kOd2Pi;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbSpline : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbSpline)
    OdGeNurbCurve3d curve;
    std::vector<OdGePoint3d> fitPoints;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// LWPOLYLINE: vertices in the polyline's plane (OCS x and y, at its elevation about its
// normal), bulges about the normal. Bulges and widths are kept only for a polyline that
// has any.
class CADKIT_API OdDbPolyline : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbPolyline)
    struct Vertex {
        OdGePoint3d point;
        double bulge = 0, startWidth = 0, endWidth = 0;
    };
    struct Widths {
        double start = 0, end = 0;
    };
    std::vector<OdGePoint2d> points;
    double elevation = 0;
    bool closed = false;
    size_t numVerts() const { return points.size(); }
    double bulgeAt(size_t i) const { return extra_ && !extra_->bulges.empty() ? extra_->bulges[i] : 0.0; }
    Widths widthsAt(size_t i) const { return extra_ && !extra_->widths.empty() ? extra_->widths[i] : Widths{}; }
    // The vertex in world coordinates.
    OdGePoint3d pointAt(size_t i) const;
    // Adds a vertex in the polyline's plane at the end, or at index.
    void appendVertex(const OdGePoint2d &p, double bulge = 0, double startWidth = 0, double endWidth = 0);
    void addVertexAt(int index, const OdGePoint2d &p, double bulge, double startWidth, double endWidth);
    void setClosed(bool c) { closed = c; }
    void setElevation(double e) { elevation = e; }
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    // Bulges and widths, one per vertex, of a polyline that has any.
    struct Extra {
        std::vector<double> bulges;
        std::vector<Widths> widths;
    };
    std::unique_ptr<Extra> extra_;
};

// POLYLINE of every kind. 2D ones keep bulges; polyface meshes keep their faces (vertex
// numbers from 1, negative for invisible edges); polygon meshes keep m x n vertices.
class CADKIT_API OdDbPolylineEntity : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbPolylineEntity)
    enum Kind { k2d, k3d, kPolyFace, kPolygonMesh };
    Kind kind = k2d;
    std::vector<OdDbPolyline::Vertex> vertices;
    std::vector<std::vector<int>> faces;
    int meshM = 0, meshN = 0;
    bool closedM = false, closedN = false;
    bool closed = false;
    // The kind and closure a POLYLINE's flags give (DXF group 70, as DWG keeps them): 8 3D,
    // 16 polygon mesh, 64 polyface mesh; 1 closed (in M for a mesh), 32 closed in N.
    void setFromFlags(int flags) {
        closed = closedM = flags & 1;
        closedN = flags & 32;
        kind = flags & 64 ? kPolyFace : flags & 16 ? kPolygonMesh : flags & 8 ? k3d : k2d;
    }
    bool worldDraw(OdGiWorldDraw *wd) const override;
};
class CADKIT_API OdDb2dPolyline : public OdDbPolylineEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDb2dPolyline)
};
class CADKIT_API OdDb3dPolyline : public OdDbPolylineEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDb3dPolyline)
};
class CADKIT_API OdDbPolyFaceMesh : public OdDbPolylineEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbPolyFaceMesh)
};
class CADKIT_API OdDbPolygonMesh : public OdDbPolylineEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbPolygonMesh)
};

class OdDbTextStyleTableRecord;

class CADKIT_API OdDbText : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbText)
    OdGePoint3d position, alignmentPoint;
    OdGeVector3d normal{0, 0, 1};
    double height = 1, rotation = 0;
    int horizontalMode = 0, verticalMode = 0;
    OdString text;
    OdDbObjectId textStyle() const { return style_; }
    void setTextStyle(OdDbObjectId id) { style_ = id; }
    const OdString &textString() const { return text; }
    // Where the text is drawn from: point 10 when left on the baseline and for aligned
    // and fitted texts (horizontal modes 3 and 5, which run from point 10 to point 11),
    // else point 11, the point the alignment refers to.
    OdGePoint3d drawPoint() const;
    // The alignment the text is drawn with (left on the baseline for aligned and fitted
    // texts), in the terms of OdGiTextStyle.
    void drawAlignment(int &horizontal, int &vertical) const;
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    OdDbObjectId style_;
};

class CADKIT_API OdDbAttributeDefinition : public OdDbText {
public:
    ODRX_DECLARE_MEMBERS(OdDbAttributeDefinition)
    OdString tag, prompt;
    bool invisible = false;
    const OdString &getTag() const { return tag; }
    // The tag is drawn, at the top level only.
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbAttribute : public OdDbText {
public:
    ODRX_DECLARE_MEMBERS(OdDbAttribute)
    OdString tag;
    bool invisible = false;
    const OdString &getTag() const { return tag; }
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbMText : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbMText)
    OdGePoint3d location;
    OdGeVector3d normal{0, 0, 1}, direction{1, 0, 0};
    double height = 1, lineSpacing = 1;
    OdString contents;
    // The lines without formatting codes.
    std::vector<std::wstring> plainLines() const;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbBlockReference : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbBlockReference)
    OdDbObjectId blockTableRecord() const { return block_; }
    void setBlockTableRecord(OdDbObjectId id) { block_ = id; }
    OdGePoint3d position() const { return position_; }
    void setPosition(const OdGePoint3d &p) { position_ = p; }
    OdGeVector3d scale{1, 1, 1}, normal{0, 0, 1};
    double rotation = 0;
    // Block coordinates to world: base point, scale, rotation, OCS, insertion point.
    virtual OdGeMatrix3d blockTransform() const;
    const std::vector<OdDbObjectId> &attributes() const { return attributes_; }
    void appendAttribute(OdDbAttribute *attribute);
    bool worldDraw(OdGiWorldDraw *wd) const override;

protected:
    void drawBlock(OdGiWorldDraw *wd, const OdGeMatrix3d &m) const;
    void drawAttributes(OdGiWorldDraw *wd) const;

private:
    OdDbObjectId block_;
    OdGePoint3d position_;
    std::vector<OdDbObjectId> attributes_;
};

class CADKIT_API OdDbMInsertBlock : public OdDbBlockReference {
public:
    ODRX_DECLARE_MEMBERS(OdDbMInsertBlock)
    int columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// DIMENSION: drawn through its block; without one, from its definition points: the
// dimension and extension lines of a linear or aligned one, the leader line of a
// radius, diameter or ordinate one, the two legs of an angular one, and the text.
// ARC_DIMENSION and LARGE_RADIAL_DIMENSION (arc length and jogged radius dimensions)
// are drawn through their block only: without one they draw nothing and say so.
class CADKIT_API OdDbDimension : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbDimension)
    // The types of group 70 (its low three bits), and the two kinds of their own (never
    // in group 70).
    enum Type {
        kRotated = 0, kAligned = 1, kAngular = 2, kDiameter = 3, kRadius = 4, kAngular3Point = 5, kOrdinate = 6,
        kArcLength = 8, kLargeRadial = 9
    };
    OdDbObjectId block;
    int type = kRotated;             // group 70 & 7
    OdGePoint3d defPoint;            // 10: on the dimension line
    OdGePoint3d textPoint;           // 11: middle of the text
    OdGePoint3d defPoint2, defPoint3, defPoint4, arcPoint;  // 13, 14, 15, 16
    OdGeVector3d normal{0, 0, 1};
    double rotation = 0;             // 50: of the dimension line of a rotated one
    double textRotation = 0;         // 53
    double measurement = -1;         // 42; negative when not stored
    OdString textOverride;           // 1: "" the measurement, "<>" in it stands for it
    double textHeight = 0.18;        // from the dimension style
    int decimals = 4;                // of the measurement
    // The text the dimension shows: the override with "<>" replaced by the measurement,
    // or the measurement.
    OdString displayText() const;
    bool worldDraw(OdGiWorldDraw *wd) const override;
    std::string notDrawnKind() const override;

private:
    bool drawnByBlockOnly() const { return type == kArcLength || type == kLargeRadial; }
    void drawFromPoints(OdGiWorldDraw *wd) const;
};

class CADKIT_API OdDbLeader : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbLeader)
    std::vector<OdGePoint3d> vertices;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// SOLID, TRACE and 3DFACE: up to four corners (world), drawn as a polygon or a shell.
class CADKIT_API OdDbSolid : public OdDbCurve {
public:
    ODRX_DECLARE_MEMBERS(OdDbSolid)
    OdGePoint3d corners[4];
    bool worldDraw(OdGiWorldDraw *wd) const override;
};
class CADKIT_API OdDbTrace : public OdDbSolid {
public:
    ODRX_DECLARE_MEMBERS(OdDbTrace)
};
class CADKIT_API OdDbFace : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbFace)
    OdGePoint3d corners[4];
    bool worldDraw(OdGiWorldDraw *wd) const override;
};
class CADKIT_API OdDbSubDMesh : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbSubDMesh)
    std::vector<OdGePoint3d> vertices;
    std::vector<int> faceList;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

class CADKIT_API OdDbHatch : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbHatch)
    enum LoopType { kExternal = 1, kPolyline = 2, kDerived = 4, kTextbox = 8, kOutermost = 16 };
    struct Loop {
        int type = 0;
        std::vector<OdGePoint2d> vertices;  // polyline loops
        std::vector<double> bulges;         // empty when the loop has none
        std::vector<OdGeCurve2d> edges;     // edge loops
    };
    std::vector<Loop> loops;
    double elevation = 0;
    OdGeVector3d normal{0, 0, 1};
    bool solidFill = false;
    int numLoops() const { return static_cast<int>(loops.size()); }
    int loopTypeAt(int i) const { return loops[i].type; }
    // The hatch plane (OCS at the elevation) to world.
    OdGeMatrix3d planeToWorld() const;
    // Its own drawing: the loops as filled polygons.
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// ---- Annotations and references the kit keeps -------------------------------------------

// XLINE and RAY: lines through a base point along a unit direction, infinite both ways
// or one way; not drawn.
class CADKIT_API OdDbXline : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbXline)
    OdGePoint3d basePoint;
    OdGeVector3d direction{1, 0, 0};
    std::string notDrawnKind() const override { return "XLINE"; }
};
class CADKIT_API OdDbRay : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbRay)
    OdGePoint3d basePoint;
    OdGeVector3d direction{1, 0, 0};
    std::string notDrawnKind() const override { return "RAY"; }
};

// SHAPE: a shape of a shape file, by name (DXF) or number (DWG); not drawn, since the
// kit holds no shape files.
class CADKIT_API OdDbShape : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbShape)
    OdGePoint3d position;
    OdGeVector3d normal{0, 0, 1};
    double size = 1, rotation = 0, widthFactor = 1, oblique = 0, thickness = 0;
    OdString name;
    int shapeNumber = 0;
    std::string notDrawnKind() const override { return "SHAPE"; }
};

// IMAGE: a raster in the plane of u and v, pixel (i, j) at origin + i u + j v (the
// image's lower left corner is at (-0.5, -0.5)); its clip boundary is in pixels, a
// rectangle by two corners (clip type 1) or a polygon (type 2). Not drawn.
class CADKIT_API OdDbRasterImage : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbRasterImage)
    OdGePoint3d origin;
    OdGeVector3d u{1, 0, 0}, v{0, 1, 0};
    double width = 1, height = 1;  // in pixels
    int clipType = 1;
    bool clipped = false;
    std::vector<OdGePoint2d> clip;
    OdDbObjectId imageDef;
    // The clip boundary (the whole image when there is none) in world coordinates,
    // closed (its first point repeated).
    std::vector<OdGePoint3d> boundary() const;
    std::string notDrawnKind() const override { return "IMAGE"; }
};

// WIPEOUT: an image without a raster; drawn as its boundary.
class CADKIT_API OdDbWipeout : public OdDbRasterImage {
public:
    ODRX_DECLARE_MEMBERS(OdDbWipeout)
    std::string notDrawnKind() const override { return std::string(); }
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// PDF, DWF and DGN underlays: a reference to a page of another file; not drawn.
class CADKIT_API OdDbUnderlayReference : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbUnderlayReference)
    OdGePoint3d position;
    OdGeVector3d scale{1, 1, 1}, normal{0, 0, 1};
    double rotation = 0;
    std::vector<OdGePoint2d> clip;
    OdDbObjectId definition;
    std::string notDrawnKind() const override { return dxfName().empty() ? "UNDERLAY" : dxfName(); }
};
class CADKIT_API OdDbPdfReference : public OdDbUnderlayReference {
public:
    ODRX_DECLARE_MEMBERS(OdDbPdfReference)
};
class CADKIT_API OdDbDwfReference : public OdDbUnderlayReference {
public:
    ODRX_DECLARE_MEMBERS(OdDbDwfReference)
};
class CADKIT_API OdDbDgnReference : public OdDbUnderlayReference {
public:
    ODRX_DECLARE_MEMBERS(OdDbDgnReference)
};

// MLINE: parallel lines along its vertices. At each vertex every element lies on the
// miter line, at the first of the element's parameters (the distance along the miter
// direction); the element's further parameters (its breaks) are not drawn.
class CADKIT_API OdDbMline : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbMline)
    struct Vertex {
        OdGePoint3d point;
        OdGeVector3d direction{1, 0, 0}, miter{0, 1, 0};
        std::vector<std::vector<double>> elementParams;  // per element
    };
    std::vector<Vertex> vertices;
    OdGeVector3d normal{0, 0, 1};
    double scale = 1;
    int justification = 0, elements = 0;
    bool closed = false;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// ACAD_TABLE: a table drawn through its block (its lines and cell texts), placed like
// a block reference.
class CADKIT_API OdDbTable : public OdDbBlockReference {
public:
    ODRX_DECLARE_MEMBERS(OdDbTable)
};

// TOLERANCE: a feature control frame. Its text holds rows (a line feed between them) of
// cells ("%%v" between them); symbols of the GDT font ("{\Fgdt;j}") stand in the
// cells. Drawn as a frame around each row's cells, at its text height and gap, and the
// cells' texts; the location is the left end of the first row's middle line.
class CADKIT_API OdDbFcf : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbFcf)
    OdGePoint3d location;
    OdGeVector3d direction{1, 0, 0}, normal{0, 0, 1};
    OdString text;
    double textHeight = 0.18, gap = 0.09;  // from the dimension style
    // The rows of cells as they are shown (GDT symbols as their characters).
    std::vector<std::vector<std::wstring>> cells() const;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// MULTILEADER: leaders (each of leader lines ending at the leader's connection point,
// and a dogleg from there; without the dogleg the lines run on to where it would end)
// and its content, a text or a block. Arrowheads are not drawn; spline leaders are
// drawn through their points.
class CADKIT_API OdDbMLeader : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbMLeader)
    struct Leader {
        OdGePoint3d connection;  // where its lines end (the last leader point)
        OdGeVector3d doglegDirection{1, 0, 0};
        double doglegLength = 0;
        std::vector<std::vector<OdGePoint3d>> lines;
    };
    std::vector<Leader> leaders;
    OdGeVector3d normal{0, 0, 1};
    bool hasDogleg = true;
    // Text content.
    bool hasText = false;
    OdString text;  // MTEXT contents
    OdGePoint3d textLocation;
    OdGeVector3d textDirection{1, 0, 0};
    double textHeight = 1, lineSpacing = 1;
    int textAttachment = 1;  // MTEXT attachment 1-9
    // Block content.
    OdDbObjectId block;
    OdGePoint3d blockPosition;
    OdGeVector3d blockScale{1, 1, 1};
    double blockRotation = 0;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// REGION, 3DSOLID and BODY: ACIS geometry, as SAT text (decoded) or SAB bytes. Drawn as
// the edges of the ACIS body (straight and elliptical edges as themselves, other curves
// as the straight line between their ends); an entity whose data the kit cannot read
// draws nothing and says so through notDrawnKind.
class CADKIT_API OdDbModelerGeometry : public OdDbEntity {
public:
    ODRX_DECLARE_MEMBERS(OdDbModelerGeometry)
    std::string acis;        // the ACIS data: SAT text, or SAB bytes when binary
    bool binary = false;
    std::string notDrawnKind() const override;
    bool worldDraw(OdGiWorldDraw *wd) const override;
    // How many of its edges lie on curves other than lines and ellipses (drawn as the
    // straight line between their ends).
    int approximatedEdges() const;
};
class CADKIT_API OdDbRegion : public OdDbModelerGeometry {
public:
    ODRX_DECLARE_MEMBERS(OdDbRegion)
};
class CADKIT_API OdDb3dSolid : public OdDbModelerGeometry {
public:
    ODRX_DECLARE_MEMBERS(OdDb3dSolid)
};
class CADKIT_API OdDbBody : public OdDbModelerGeometry {
public:
    ODRX_DECLARE_MEMBERS(OdDbBody)
};

// The text of a TEXT, ATTRIB or MTEXT with its control codes applied: "%%d", "%%p" and
// "%%c" become the degree, plus-minus and diameter signs, and the "%%u", "%%o" and
// "%%k" switches (underline, overline, strike-through) are removed.
CADKIT_API OdString odDbApplyControlCodes(const OdString &text);
// Draws the entities of a block (its attribute definitions left out) placed by m.
CADKIT_API void odDbDrawBlockContents(OdGiWorldDraw *wd, OdDbObjectId block, const OdGeMatrix3d &m);
// How deep references (block references, dimensions, multileaders) nest when they are
// drawn: a reference inside as many others is not drawn. A block inside itself is
// stopped before; the bound keeps a deep chain of blocks from exhausting the stack.
inline constexpr int kOdDbMaxNesting = 64;
// The lines of an MTEXT's contents without its formatting codes (control codes applied).
CADKIT_API std::vector<std::wstring> odDbMTextLines(const OdString &contents);

// ---- Property sets -----------------------------------------------------------------------

class CADKIT_API AECVariant {
public:
    enum Type { kEmpty, kText, kBool, kInt32, kDouble, kArray };
    Type type() const { return type_; }
    const OdString &text() const { return text_; }
    uint8_t boolByte() const { return b_; }
    int32_t int32() const { return i_; }
    double dbl() const { return d_; }
    void clear() { *this = AECVariant(); }
    void setText(const OdString &t) { type_ = kText; text_ = t; }
    void setBool(bool b) { type_ = kBool; b_ = b ? 1 : 0; }
    void setInt32(int32_t i) { type_ = kInt32; i_ = i; }
    void setDouble(double d) { type_ = kDouble; d_ = d; }
    void setArray() { type_ = kArray; }

private:
    Type type_ = kEmpty;
    OdString text_;
    uint8_t b_ = 0;
    int32_t i_ = 0;
    double d_ = 0;
};

class CADKIT_API AecDbPropertySetDef : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(AecDbPropertySetDef)
    struct Property {
        OdString name;
        bool automatic = false;
        AECVariant value;  // the value the definition gives for a manual property
    };
    std::vector<Property> properties;
    int propertyCount() const { return static_cast<int>(properties.size()); }
};

class CADKIT_API AecDbPropertySet : public OdDbObject {
public:
    ODRX_DECLARE_MEMBERS(AecDbPropertySet)
    OdDbObjectId definition;
    // The value of the property at index through the definition.
    AECVariant valueAt(int index) const;
};

// The automatic properties of one entity, looked up by name.
class CADKIT_API AECPropertyExtensionBase : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(AECPropertyExtensionBase)
    std::map<std::wstring, AECVariant> values;
    AECVariant value(const OdString &name) const;
};

// ---- Database ----------------------------------------------------------------------------

// What a loader left out of a file it otherwise read: the records it skipped, counted
// by their kind, the first reasons (for a log), notes on what it read otherwise than
// the file says, and where the file ended early. A loader refuses only a file whose
// structure it cannot follow.
class CADKIT_API OdDbLoadReport {
public:
    static constexpr size_t kMaxReasons = 20;
    // A record of kind ("LINE", "SPLINE", "LAYER") was skipped for reason.
    void skip(const std::string &kind, const std::string &reason);
    void note(const std::string &text) { notes_.push_back(text); }
    // The file ends early; where says where ("inside the ENTITIES section after 12
    // entities").
    void setCut(const std::string &where) { cut_ = where; }
    const std::map<std::string, int> &skipped() const { return skipped_; }
    int skippedCount() const;
    const std::vector<std::string> &reasons() const { return reasons_; }
    const std::vector<std::string> &notes() const { return notes_; }
    const std::string &cut() const { return cut_; }
    bool empty() const { return skipped_.empty() && notes_.empty() && cut_.empty(); }

private:
    std::map<std::string, int> skipped_;
    std::vector<std::string> reasons_;
    std::vector<std::string> notes_;
    std::string cut_;
};

class CADKIT_API OdDbDatabase : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDbDatabase)
    OdDbDatabase();
    ~OdDbDatabase() override;

    int getINSUNITS() const { return insunits_; }
    void setINSUNITS(int v) { insunits_ = v; }
    OdGePoint3d getEXTMIN() const { return extmin_; }
    OdGePoint3d getEXTMAX() const { return extmax_; }
    void setEXTMIN(const OdGePoint3d &p) { extmin_ = p; }
    void setEXTMAX(const OdGePoint3d &p) { extmax_ = p; }
    // Recomputes EXTMIN/EXTMAX from the model space's visible entities; without any the
    // extents stay inverted (1e20 / -1e20).
    void updateExt(bool exact);
    const std::string &version() const { return version_; }
    void setVersion(std::string v) { version_ = std::move(v); }
    OdDbHandle handseed() const { return handseed_; }
    // Objects added without a handle get handles from here on (never below the next
    // free one).
    void setHandseed(OdDbHandle h) {
        if (h.value() > handseed_.value()) handseed_ = h;
    }
    // Gives an object of this database another handle (one not in use).
    void setObjectHandle(OdDbObject *object, OdDbHandle handle);

    OdDbSymbolTable *layerTable() const { return layers_; }
    OdDbSymbolTable *linetypeTable() const { return linetypes_; }
    OdDbSymbolTable *textStyleTable() const { return styles_; }
    OdDbSymbolTable *blockTable() const { return blocks_; }
    OdDbSymbolTable *regAppTable() const { return regapps_; }
    OdDbSymbolTable *dimStyleTable() const { return dimstyles_; }
    // The header's dimension sizes, for dimensions whose style is not in the table.
    double getDIMTXT() const { return dimtxt_; }
    void setDIMTXT(double v) { dimtxt_ = v; }
    double getDIMSCALE() const { return dimscale_; }
    void setDIMSCALE(double v) { dimscale_ = v; }
    double getDIMGAP() const { return dimgap_; }
    void setDIMGAP(double v) { dimgap_ = v; }
    int getDIMDEC() const { return dimdec_; }
    void setDIMDEC(int v) { dimdec_ = v; }
    // What the loader left out of the file.
    OdDbLoadReport &loadReport() { return report_; }
    const OdDbLoadReport &loadReport() const { return report_; }
    OdDbDictionary *namedObjectsDictionary() const { return nod_; }
    OdDbObjectId getModelSpaceId() const;
    OdDbBlockTableRecord *modelSpace() const;

    // Takes an object into the database: handle 0 gets the next free one. Returns the
    // object's id; a handle already in use is an OdError.
    OdDbObjectId addObject(const OdDbObjectPtr &object, OdDbHandle handle = OdDbHandle());
    // The object with that handle, or a null id.
    OdDbObjectId getOdDbObjectId(OdDbHandle handle) const;

    // The automatic property extension registered for an entity (null when none).
    AECPropertyExtensionBase *propertyExtension(const OdDbEntity *entity) const;
    void setPropertyExtension(const OdDbEntity *entity, const OdSmartPtr<AECPropertyExtensionBase> &ext);

private:
    int insunits_ = 0;
    OdGePoint3d extmin_{1e20, 1e20, 1e20}, extmax_{-1e20, -1e20, -1e20};
    std::string version_ = "AC1032";
    OdDbHandle handseed_{1};
    std::vector<OdDbObjectPtr> objects_;
    std::unordered_map<OdUInt64, OdDbObject *> byHandle_;
    OdDbSymbolTable *layers_, *linetypes_, *styles_, *blocks_, *regapps_, *dimstyles_;
    double dimtxt_ = 0.18, dimscale_ = 1, dimgap_ = 0.09;
    int dimdec_ = 4;
    OdDbLoadReport report_;
    OdDbDictionary *nod_;
    std::map<const OdDbEntity *, OdSmartPtr<AECPropertyExtensionBase>> extensions_;
};
using OdDbDatabasePtr = OdSmartPtr<OdDbDatabase>;

// Creates an object of a kit class by its DXF reference class name, or null.
CADKIT_API OdDbObjectPtr odrxCreateObject(std::string_view className);

// The property-set dictionary of an entity: what its extension dictionary holds under
// "AEC_PROPERTY_SETS" (not created); null when missing.
CADKIT_API OdDbDictionary *aecPropertySets(const OdDbObject *object);

// ---- Loading -----------------------------------------------------------------------------

// A text with its \U+XXXX escapes (letters a DXF or DWG file's code page lacks) decoded.
CADKIT_API OdString odDecodeUnicodeEscapes(const OdString &text);

// Reads a DXF file, ASCII or binary. Refusals and files whose structure is broken raise
// OdError with a description that names what was found (and the line number, or the
// byte offset of a binary file); a record that cannot be read is skipped and a file cut
// short keeps what came before the cut, both told in the database's load report.
CADKIT_API OdDbDatabasePtr odDxfReadFile(const std::string &path);
CADKIT_API OdDbDatabasePtr odDxfReadBuffer(std::string_view data, const std::string &name);

// Reads a DWG file of releases R13 (AC1012) to 2018 (AC1032). Older releases are
// refused naming their release; a broken structure is OdError(eMalformedDwg) naming the
// section; objects that cannot be decoded are left out and counted in the load report.
CADKIT_API OdDbDatabasePtr odDwgReadFile(const std::string &path);
CADKIT_API OdDbDatabasePtr odDwgReadBuffer(std::string_view data, const std::string &name);
// True when data starts with the release id of a DWG file ("AC1015", "AC2.10", ...).
CADKIT_API bool odDwgSignature(std::string_view data);
