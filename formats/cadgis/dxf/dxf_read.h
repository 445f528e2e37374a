// The DXF reader's insides: the per-file state, the coordinate spaces an entity's
// points pass through, text decoding and the entity readers.
//
// Coordinates. An entity's points pass, in this order, through
//   1. its object coordinate system (OCS) to world coordinates, for the entities whose
//      points DXF stores in the OCS (TEXT, INSERT, CIRCLE, ARC, SOLID, LWPOLYLINE, 2D
//      POLYLINE, HATCH), by the arbitrary-axis rule from the extrusion direction;
//   2. the drawing's UCS ($UCSORG, $UCSXDIR, $UCSYDIR), a rigid motion from world
//      coordinates into the UCS, when all three variables are present and usable;
//   3. the unit scaling (1/1000 for millimetres).
// Radii only scale. Where the entity's plane, seen in the output plan, faces down,
// every turning sense reverses (arcs, bulges, hatch edges); where it stands tilted,
// arcs are replaced by chords first, since the plan view of a tilted arc is no arc.
// The reader builds each line in the entity's own coordinates and maps it once, when
// it is complete.
//
// Text. Files of version AC1021 or later are UTF-8; older ones are taken as
// Windows-1252. "\U+XXXX" stands for one character in either. Every text, tag and
// attribute value reaches the host in Windows-1252 ('?' for a character it lacks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/geom/types.h"
#include "core/attrlist.h"
#include "core/context.h"
#include "core/stream.h"
#include "formats/cadgis/dxf/dxf_groups.h"
#include "formats/cadgis/dxf/dxf_header.h"
#include "formats/cadgis/dxf/dxf_vertex.h"

// The MTEXT text (all its groups 3 and 1 together) is cut to one byte less than this,
// with a log line.
inline constexpr size_t kDxfTextBufferSize = 131072;
// Attribute items kept per entity; the rest are left out with a log line.
inline constexpr int kDxfMaxAttributes = 1000;
// The first line of a binary DXF file.
inline constexpr std::string_view kDxfBinarySentinel = "AutoCAD Binary DXF";

struct DxfImportSettings {
    int unit = 2;
    int usepoly = 1;
    int usefcode = 0;
    int flipxy = 0;
    int textaspoint = 0;
};
// Section "Cnv_DXF_Import" of the context's hlv2cnv.ini; the defaults where a key or
// the file is missing.
DxfImportSettings dxfImportSettings(ConverterContext *ctx);

// ---- Text -------------------------------------------------------------------------

// raw (UTF-8 when utf8, else Windows-1252) with each "\U+XXXX" made its character, in
// Windows-1252.
std::string strDxfToAnsi(std::string_view raw, bool utf8);
// The plain text of an MTEXT's raw text: formatting codes removed, "\P" and "\N" as
// CR LF, "\~" a blank, "\S" stackings as their text, braces dropped, "\\", "\{" and
// "\}" the character itself; in Windows-1252.
std::string strDxfMTextPlain(std::string_view raw, bool utf8);

// ---- Coordinate spaces ------------------------------------------------------------

struct DxfSpace {
    Matrix4 ucs;         // world -> UCS; the identity unless a usable UCS was read
    bool ucsOn = false;  // a usable UCS was read
    double scale = 1;    // 0.001 when coordinates are millimetres
};

// The identity UCS and the scale of the unit setting.
void vDxfSpaceInit(DxfSpace *space, int unit);
// The rigid motion p -> ((p - o).X, (p - o).Y, (p - o).Z) with X = xAxis normalised,
// Y = yAxis made orthogonal to X and normalised, Z = X x Y. False (ucs untouched) when
// an axis is zero or the axes are parallel.
bool boDxfUcsMatrix(const Point3d &origin, const Point3d &xAxis, const Point3d &yAxis,
                    Matrix4 *ucs);

// One entity's way from its own coordinates into the output plan.
struct DxfFrame {
    bool ocs;         // the arbitrary-axis step applies
    Point3d ax, ay, az;
    bool tilted;      // the entity's plane does not lie flat in the output plan
    bool mirrored;    // it lies flat but faces down: turning senses reverse
};
// The frame of an entity with this extrusion direction (zero counts as (0, 0, 1));
// useOcs false for entities whose points are world points.
DxfFrame dxfFrame(const DxfSpace &space, const Point3d &extrusion, bool useOcs);
Point3d dxfMapPoint(const DxfSpace &space, const DxfFrame &frame, const Point3d &p);
// A signed host radius: scaled, negated when the frame is mirrored.
double dxfMapRadius(const DxfSpace &space, const DxfFrame &frame, double radius);
// The plan angle of a direction given by its angle in the entity's plane.
double dxfMapAngle(const DxfSpace &space, const DxfFrame &frame, double angle);
// The plan angle of a world direction vector (through the UCS only).
double dxfMapDirection(const DxfSpace &space, const Point3d &direction);
// Maps every element of a line built in the entity's coordinates: arcs become chords
// when the frame is tilted, points are mapped, radii scaled and turned.
void vDxfMapLine(const DxfSpace &space, const DxfFrame &frame, LiLine *line);
// Exchanges x and y of every element (and three-point arc middle) and negates arc
// radii.
void vDxfFlipLine(LiLine *line);

// Appends the vertices of array (the entity's own coordinates, z as given) to line,
// each segment after a vertex with a bulge made an arc. A closed array whose last
// vertex has a bulge gets the closing arc back to its first vertex; with closeStraight
// a closed array without one gets a straight closing point. firstInvisible: the first
// vertex begins a new part of line.
void vDxfBuildBulgeLine(LiLine *line, const DxfVertexArray &array, bool closeStraight,
                        bool firstInvisible);

// ---- The reader -------------------------------------------------------------------

// A text or MTEXT as read: its mapped position and rotation and its label.
struct DxfTextItem {
    Point3d position{};
    double rotation = 0;
    bool rotated = false;
    std::string label;
};

// Per-file state of a reading context (the format's slot between open and close), and
// the scan's state over its own file.
struct DxfReader {
    DxfReader() = default;
    ~DxfReader() { vTextRdClose(text); }
    DxfReader(const DxfReader &) = delete;
    DxfReader &operator=(const DxfReader &) = delete;

    TextReader *text = nullptr;  // owned
    ConverterContext *ctx = nullptr;
    DxfImportSettings settings;
    DxfSpace space{};
    bool utf8 = false;
    // Code of the last group-0 value read; -1 before the first, 0 at ENDSEC or the end.
    int entity = kDxfUnknown;
    AttributeList *attrs = nullptr;  // the current entity's attributes
    bool closed = false;             // the current polyline or hatch is closed
    DxfVertexArray vertices;
    std::string raw;                 // MTEXT text being gathered
    int32_t objectNo = 0;

    // The group just read.
    int code = -1;
    char value[kDxfValueLineSize] = {};

    // The current entity.
    Point3d extrusion{0, 0, 1};
    bool paper = false;       // group 67 = 1
    bool layerNamed = false;  // a layer group with a name was collected
    bool attrsCut = false;    // attributes beyond kDxfMaxAttributes were left out
    bool ended = false;       // the input ended inside it
    bool cutShort = false;    // the input ended inside an entity (once per read)
    bool badNumber = false;
    int badCode = 0;
    int badLine = 0;
    std::string badValue;

    // Reads the next group; false at the end of the input.
    bool next();
    // The next group of the current entity: true for one of its groups; false at the
    // group 0 that ends it (entity becomes that value's code) and at the end of the
    // input (entity 0, the entity marked ended and the panic line logged).
    bool nextInEntity();
    // The value as a finite number; anything else marks the entity bad and gives 0.
    double number();
    // The value as an integer (blanks, sign, digits; anything else 0).
    int32_t integer() const;
    // Groups every entity reader treats alike: 67, 210-230 and the attribute
    // collection of the codes the reader does not use itself.
    void common();
    // The attribute of a collected group code, if it has one.
    void collect();
    // Appends an item (flag 1) to the entity's attributes, within kDxfMaxAttributes.
    void addAttribute(const char *name, const char *content);
    // Resets the per-entity state and empties the attribute list.
    void beginEntity();
    // An entity reader's result: 0 in paper space, at the end of the input, or with a
    // value that is no number (logged); else 1.
    int finish();
    // Groups 10 + index, 20 + index and 30 + index into p: true when the group is one
    // of them.
    bool pointGroup(Point3d &p, int index = 0);
    // Groups 10 (a new vertex), 20, 30 and 42 of polyline vertices: true when the group
    // is one of them. Before the current vertex has started (its 10) they go nowhere.
    bool vertexGroup(bool started);
    // Reads over the groups up to the next group 0.
    void skipEntity();
    // One log line, when the context logs.
    void log(const char *line) const;

    // Sections. Reads up to the group after the one that names ENTITIES (true) or to
    // the end (false); the HEADER is read into header when one is given.
    bool findEntities(DxfHeader *header);
    // The text encoding and the UCS of a read header (with log lines for a foreign code
    // page and an unusable UCS).
    void useHeader(const DxfHeader &header);

    // Entity readers (all consume their groups up to and including the next group 0).
    int readText(DxfTextItem &item);
    int readMText(DxfTextItem &item);
    int readPoint(Point3d &p);
    int readInsert(Point3d &p);
    int readLine(LiLine *line);
    int readCircle(LiLine *line);
    int readArc(LiLine *line);
    int readSolid(LiLine *line);
    int readLwPolyline(LiLine *line);
    int readPolyline(LiLine *line);
    int readHatch(LiLine *line);

    // Whole runs.
    int readEntities();
    int scanEntities();
};

// A whole read of the open file into the context's collections (the body of
// boDxfRead), and a whole scan of text (not closed) into its value catalogue.
int boDxfReadFile(ConverterContext *ctx, DxfReader *reader);
int boDxfScanFile(ConverterContext *ctx, TextReader *text);

// The panic line written to the log when the input ends inside an entity.
inline constexpr const char *kDxfPanic = "Hlv2conv->ReadDXF: panic ! quit.";
