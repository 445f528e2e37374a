// CAD kit, DGN side: design-file databases, their graphic elements, the services that
// read them and the drawing set-up of a model view.
//
// - The kit reads DGN version 7 design files with its own decoder (dgn/dgn_loader.cpp).
//   Coordinates are kept in master units: the units per master unit and the global
//   origin are applied when the file is read.
// - Elements draw in world coordinates. A cell draws its components as nested
//   drawables; a complex chain, complex shape or text node draws its components itself.
// - Colours are 0x00BBGGRR (red + 256 x green + 65536 x blue).
// - Classes that a version 7 file cannot hold (detailing symbols, OLE frames, lights,
//   B-rep cells) are made only through the building API below.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cadkit/odgs.h"

class OdDgDatabase;

// Special symbology values.
inline constexpr uint32_t kOdDgColorByLevel = 0xFFFFFFFFu;
inline constexpr uint32_t kOdDgColorByCell = 0xFFFFFFFEu;
inline constexpr int32_t kOdDgLineStyleByLevel = 0x7FFFFFFF;
inline constexpr int32_t kOdDgLineStyleByCell = 0x7FFFFFFE;
inline constexpr uint32_t kOdDgLineWeightByLevel = 0xFFFFFFFFu;
inline constexpr uint32_t kOdDgLineWeightByCell = 0xFFFFFFFEu;

// The default colour table of version 7 design files.
CADKIT_API const uint32_t *oddgDefaultPalette();

// ---- Elements -------------------------------------------------------------------------------

class CADKIT_API OdDgElement : public OdGiDrawable {
public:
    ODRX_DECLARE_MEMBERS(OdDgElement)
    OdDgDatabase *database() const { return database_; }
    void setDatabase(OdDgDatabase *db) { database_ = db; }
    // The element's number in the file (from 1 in file order), 0 when built in memory.
    uint32_t elementNumber() const { return number_; }
    void setElementNumber(uint32_t n) { number_ = n; }
    // Byte offset in the file.
    int64_t fileOffset() const { return offset_; }
    void setFileOffset(int64_t o) { offset_ = o; }
    bool worldDraw(OdGiWorldDraw *) const override { return true; }

private:
    OdDgDatabase *database_ = nullptr;
    uint32_t number_ = 0;
    int64_t offset_ = 0;
};
using OdDgElementPtr = OdSmartPtr<OdDgElement>;

class CADKIT_API OdDgGraphicsElement : public OdDgElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgGraphicsElement)
    uint32_t getLevelEntryId() const { return level_; }
    void setLevelEntryId(uint32_t l) { level_ = l; }
    uint32_t getColorIndex() const { return colorIndex_; }
    void setColorIndex(uint32_t c) { colorIndex_ = c; }
    // The colour of the index from the database's colour table; OdError for an index
    // the table does not hold (by level, by cell, or no database).
    uint32_t getColor() const;
    uint32_t getGraphicsGroupEntryId() const { return group_; }
    void setGraphicsGroupEntryId(uint32_t g) { group_ = g; }
    int32_t getLineStyleEntryId() const { return style_; }
    void setLineStyleEntryId(int32_t s) { style_ = s; }
    uint32_t getLineWeight() const { return weight_; }
    void setLineWeight(uint32_t w) { weight_ = w; }
    bool is3d() const { return is3d_; }
    void set3d(bool v) { is3d_ = v; }
    // The hole flag of a closed element (a shape, complex shape or ellipse): it is a hole
    // of the area it lies in (a cell's outer shape).
    bool isHole() const { return hole_; }
    void setHole(bool v) { hole_ = v; }
    // Geometry extents (false when the element draws nothing).
    bool getGeomExtents(OdGeExtents3d &extents) const;

private:
    uint32_t level_ = 0, colorIndex_ = 0, group_ = 0, weight_ = 0;
    int32_t style_ = 0;
    bool is3d_ = false, hole_ = false;
};
using OdDgGraphicsElementPtr = OdSmartPtr<OdDgGraphicsElement>;

// Line (type 3), line string (4), point string (22): the vertices.
class CADKIT_API OdDgMultiVertex : public OdDgGraphicsElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgMultiVertex)
    std::vector<OdGePoint3d> vertices;
    int getVerticesCount() const { return static_cast<int>(vertices.size()); }
    OdGePoint3d getVertexAt(int i) const { return vertices.at(static_cast<size_t>(i)); }
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

#define ODDG_SIMPLE_CLASS(Class, Base)                                                      \
    class CADKIT_API Class : public Base {                                                  \
    public:                                                                                 \
        ODRX_DECLARE_MEMBERS(Class)                                                         \
    };

ODDG_SIMPLE_CLASS(OdDgLine, OdDgMultiVertex)
ODDG_SIMPLE_CLASS(OdDgLineString, OdDgMultiVertex)

// Shape (type 6): one closed polygon.
class CADKIT_API OdDgShape : public OdDgMultiVertex {
public:
    ODRX_DECLARE_MEMBERS(OdDgShape)
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Curve (type 11): the first two and last two points only shape the ends.
class CADKIT_API OdDgCurve : public OdDgMultiVertex {
public:
    ODRX_DECLARE_MEMBERS(OdDgCurve)
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Point strings draw nothing of their own.
class CADKIT_API OdDgPointString2d : public OdDgMultiVertex {
public:
    ODRX_DECLARE_MEMBERS(OdDgPointString2d)
    bool worldDraw(OdGiWorldDraw *) const override { return true; }
};
class CADKIT_API OdDgPointString3d : public OdDgMultiVertex {
public:
    ODRX_DECLARE_MEMBERS(OdDgPointString3d)
    bool worldDraw(OdGiWorldDraw *) const override { return true; }
};

// Arc (16) and ellipse (15): centre, the two semi-axes, the rotation of the primary
// axis in the element's plane (the rows of rotation are the plane's x, y and normal),
// start and sweep in radians (an ellipse sweeps the full turn).
class CADKIT_API OdDgConic : public OdDgGraphicsElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgConic)
    OdGePoint3d center;
    double primaryAxis = 0, secondaryAxis = 0;
    OdGeVector3d xAxis{1, 0, 0}, yAxis{0, 1, 0}, normal{0, 0, 1};
    double startAngle = 0, sweepAngle = kOd2Pi;
    bool isCircular() const;
    // Points along it, ends included, at most the deviation from it.
    std::vector<OdGePoint3d> tessellate(double deviation) const;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};
ODDG_SIMPLE_CLASS(OdDgArc, OdDgConic)
ODDG_SIMPLE_CLASS(OdDgEllipse, OdDgConic)

class CADKIT_API OdDgText : public OdDgGraphicsElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgText)
    OdGePoint3d origin;
    OdGeVector3d direction{1, 0, 0}, normal{0, 0, 1};
    double height = 1, length = 1;
    int font = 0, justification = 0;
    OdString text;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Complex headers: components in order.
class CADKIT_API OdDgComplexElement : public OdDgGraphicsElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgComplexElement)
    std::vector<OdDgGraphicsElementPtr> components;
    void add(const OdDgGraphicsElementPtr &e) { components.push_back(e); }
};

// Complex chain (12): its components drawn in order, as one.
class CADKIT_API OdDgComplexString : public OdDgComplexElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgComplexString)
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Complex shape (14): one polygon; arcs are tessellated into it.
class CADKIT_API OdDgComplexShape : public OdDgComplexElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgComplexShape)
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Text node (7): its texts.
class CADKIT_API OdDgTextNode : public OdDgComplexElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgTextNode)
    OdGePoint3d origin;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Cell header (2): components as nested drawables.
class CADKIT_API OdDgCellHeader2d : public OdDgComplexElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgCellHeader2d)
    OdString name;
    OdGePoint3d origin;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};
class CADKIT_API OdDgCellHeader3d : public OdDgComplexElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgCellHeader3d)
    OdString name;
    OdGePoint3d origin;
    // Built as a B-rep body: it draws nothing itself (see OdDgBRepEntityPE).
    bool brep = false;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// The B-rep protocol extension of 3D cells.
class CADKIT_API OdDgBRepEntityPE {
public:
    // The extension of a 3D cell (one for every cell).
    static OdDgBRepEntityPE *cast(const OdDgCellHeader3d *cell);
    // Non-zero when the cell is a B-rep body.
    int type(const OdDgCellHeader3d *cell) const { return cell && cell->brep ? 1 : 0; }
    // Draws a B-rep cell's components as nested drawables.
    bool worldDraw(const OdDgCellHeader3d *cell, OdGiWorldDraw *wd) const;
};

// B-spline curve (27 with its poles 21, knots 26 and weights 28).
class CADKIT_API OdDgBSplineCurve : public OdDgGraphicsElement {
public:
    ODRX_DECLARE_MEMBERS(OdDgBSplineCurve)
    OdGeNurbCurve3d curve;
    bool worldDraw(OdGiWorldDraw *wd) const override;
};

// Dimension (33): draws nothing of its own.
ODDG_SIMPLE_CLASS(OdDgDimension, OdDgGraphicsElement)

// Classes a version 7 file cannot hold; they draw their points as a polyline.
ODDG_SIMPLE_CLASS(OdDgDetailingSymbolCellHeader2d, OdDgCellHeader2d)
ODDG_SIMPLE_CLASS(OdDgDetailingSymbolCellHeader3d, OdDgCellHeader3d)
ODDG_SIMPLE_CLASS(OdDgOle2Frame, OdDgMultiVertex)
ODDG_SIMPLE_CLASS(OdDgOle2Frame2d, OdDgOle2Frame)
ODDG_SIMPLE_CLASS(OdDgOle2Frame3d, OdDgOle2Frame)
ODDG_SIMPLE_CLASS(OdDgLight, OdDgMultiVertex)
ODDG_SIMPLE_CLASS(OdDgLightArea, OdDgLight)
ODDG_SIMPLE_CLASS(OdDgLightDistant, OdDgLight)
ODDG_SIMPLE_CLASS(OdDgLightOpenSky, OdDgLight)
ODDG_SIMPLE_CLASS(OdDgLightPoint, OdDgLight)
ODDG_SIMPLE_CLASS(OdDgLightSpot, OdDgLight)

#undef ODDG_SIMPLE_CLASS

// ---- Tables, model, views --------------------------------------------------------------------

class CADKIT_API OdDgLevelTableRecord : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDgLevelTableRecord)
    uint32_t getEntryId() const { return id_; }
    void setEntryId(uint32_t id) { id_ = id; }
    const OdString &getName() const { return name_; }
    void setName(const OdString &n) { name_ = n; }

private:
    uint32_t id_ = 0;
    OdString name_;
};
using OdDgLevelTableRecordPtr = OdSmartPtr<OdDgLevelTableRecord>;

class CADKIT_API OdDgLevelTable : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDgLevelTable)
    // The level of that entry id; empty when there is none.
    OdDgLevelTableRecordPtr getAt(uint32_t entryId) const;
    void add(const OdDgLevelTableRecordPtr &record);
    const std::map<uint32_t, OdDgLevelTableRecordPtr> &records() const { return records_; }

private:
    std::map<uint32_t, OdDgLevelTableRecordPtr> records_;
};

// The active model: background and graphic elements in file order. Draws its elements
// as nested drawables.
class CADKIT_API OdDgModel : public OdGiDrawable {
public:
    ODRX_DECLARE_MEMBERS(OdDgModel)
    uint32_t getBackground() const { return background_; }
    void setBackground(uint32_t c) { background_ = c; }
    const std::vector<OdDgGraphicsElementPtr> &elements() const { return elements_; }
    void add(const OdDgGraphicsElementPtr &e) { elements_.push_back(e); }
    bool worldDraw(OdGiWorldDraw *wd) const override;

private:
    uint32_t background_ = 0;
    std::vector<OdDgGraphicsElementPtr> elements_;
};
using OdDgModelPtr = OdSmartPtr<OdDgModel>;

class CADKIT_API OdDgView : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDgView)
    bool getVisibleFlag() const { return visible_; }
    void setVisibleFlag(bool v) { visible_ = v; }
    int getIndex() const { return index_; }
    void setIndex(int i) { index_ = i; }

private:
    bool visible_ = false;
    int index_ = 0;
};
using OdDgViewPtr = OdSmartPtr<OdDgView>;

// The view group: its elements in order (views, or anything a program puts there).
class CADKIT_API OdDgViewGroup : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDgViewGroup)
    std::vector<OdSmartPtr<OdRxObject>> elements;
};
using OdDgViewGroupPtr = OdSmartPtr<OdDgViewGroup>;

// ---- Database -----------------------------------------------------------------------------------

class CADKIT_API OdDgDatabase : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdDgDatabase)
    OdDgDatabase();

    // Master units in the DXF numbering ("m" 6, "mm" 4 ... any other name 0).
    int getMasterUnits() const { return unitCode_; }
    void setMasterUnits(int code) { unitCode_ = code; }
    const std::string &masterUnitName() const { return unitName_; }
    void setMasterUnitName(const std::string &name);
    bool is3d() const { return is3d_; }
    void set3d(bool v) { is3d_ = v; }
    // Positional units per master unit, and the global origin in positional units.
    double uorPerMaster = 1;
    OdGePoint3d globalOrigin;

    // The 256 colours; the file's colour table or the default palette.
    const uint32_t *colorTable() const { return colors_; }
    void setColorTable(const uint32_t *colors);
    bool hasColorTable() const { return hasTable_; }

    OdDgModel *activeModel() const { return model_.get(); }
    // The active view group, null when there is none.
    OdDgViewGroup *activeViewGroup() const { return views_.get(); }
    void setActiveViewGroup(const OdDgViewGroupPtr &g) { views_ = g; }
    OdDgLevelTable *levelTable() const { return levels_.get(); }

    // Adds an element to the active model (its database becomes this one, components
    // included).
    void addElement(const OdDgGraphicsElementPtr &e);

    // What the decoder could not read, for its user to say (the kit's own record): the
    // offset of the element inside which the file ends (-1 when it does not), the
    // graphic elements of kinds the decoder does not read (cones, B-spline surfaces, 3D
    // surfaces and solids, shared cells, multi-lines; components not counted), and the
    // elements whose own data is broken (a count beyond the element, fields cut short),
    // each left out with its components: why, one text each.
    int64_t cutShortAt = -1;
    int elementsNotRead = 0;
    std::vector<std::string> brokenElements;
    static OdSmartPtr<OdDgDatabase> create();

private:
    int unitCode_ = 0;
    std::string unitName_;
    bool is3d_ = false;
    uint32_t colors_[256];
    bool hasTable_ = false;
    OdDgModelPtr model_;
    OdDgViewGroupPtr views_;
    OdSmartPtr<OdDgLevelTable> levels_;
};
using OdDgDatabasePtr = OdSmartPtr<OdDgDatabase>;

// The unit code of a master-unit name.
CADKIT_API int oddgUnitCode(const std::string &name);

// ---- Reading ---------------------------------------------------------------------------------

// Reads a DGN version 7 design file. Everything else (version 8, DWG, DXF, cell
// libraries, other files) and malformed files raise OdError with a description that
// names what was found (and the element's offset for a malformed file). A file that
// ends inside an element gives the elements before that one, the database saying where
// (cutShortAt); an element whose own data is broken is left out and said
// (brokenElements).
CADKIT_API OdDgDatabasePtr oddgReadFile(const std::string &path);
CADKIT_API OdDgDatabasePtr oddgReadBuffer(std::string_view data, const std::string &name);

// "TG_Dgn7IO": a version 7 design file as a drawing database (levels as layers, cells
// as blocks, element numbers as handles, group and weight as "DGN" extended data).
CADKIT_API OdDbDatabasePtr oddgReadAsDrawing(const std::string &path);
CADKIT_API OdDbDatabasePtr oddgDrawingFromDgn(const OdDgDatabase &dgn);

// ---- Services and drawing set-up --------------------------------------------------------------

class CADKIT_API OdDgHostAppProgressMeter : public OdDbHostAppProgressMeter {};

class CADKIT_API OdExDgnSystemServices : public ExSystemServices {};

class CADKIT_API OdDgHostAppServices {
public:
    virtual ~OdDgHostAppServices() = default;
    OdDgHostAppProgressMeter &progressMeter() { return meter_; }
    // Reads a design file (see oddgReadFile); needs the kit initialised. The share mode
    // and the flag change nothing.
    OdDgDatabasePtr readFile(const OdString &path, int shareMode = 64, bool partialLoad = false);

private:
    OdDgHostAppProgressMeter meter_;
};

class CADKIT_API OdExDgnHostAppServices : public OdDgHostAppServices {};

class CADKIT_API OdGiContextForDgDatabase : public OdRxObject {
public:
    ODRX_DECLARE_MEMBERS(OdGiContextForDgDatabase)
    static OdSmartPtr<OdGiContextForDgDatabase> createObject(OdDgDatabase *db, OdDgView *view);
    OdDgDatabase *database() const { return db_.get(); }
    OdDgView *view() const { return view_.get(); }

private:
    OdDgDatabasePtr db_;
    OdDgViewPtr view_;
};

// Puts a view of the model on the device: a new view of the device drawing the model,
// added to the device. Returns the device.
CADKIT_API OdGsDevicePtr oddgSetupModelView(OdDgModel *model, OdDgView *view, OdGsBaseVectorizeDevice *device,
                                            OdGiContextForDgDatabase *context, bool setupCamera);
