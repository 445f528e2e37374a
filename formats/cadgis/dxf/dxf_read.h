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
// Text. Files of version AC1021 or later are UTF-8; older ones are in the code page
// their $DWGCODEPAGE names (Windows-1252 when it names none or one we cannot read).
// "\U+XXXX" stands for one character in any. Every text, tag and attribute value reaches
// the host in Windows-1252 ('?' for a character it lacks, counted); in texts and
// attribute values the control codes "%%d", "%%p", "%%c" become their signs (the
// diameter sign as the nearest letter 1252 holds) and "%%u", "%%o", "%%k" go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpnamed.h"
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

// How a file's texts are decoded, and what decoding into Windows-1252 changed.
struct DxfTextCodec {
    bool utf8 = false;
    CpNamedDecoder *page = nullptr;  // the file's code page when not 1252 (before AC1021)
    size_t lost = 0;                 // letters 1252 lacks, given as '?'
    int diameters = 0;               // diameter signs given as the letter O with stroke
};

// raw with each "\U+XXXX" made its character, in Windows-1252.
std::string strDxfToAnsi(std::string_view raw, DxfTextCodec &codec);
std::string strDxfToAnsi(std::string_view raw, bool utf8);
// The same with the control codes of texts applied (TEXT and ATTRIB values).
std::string strDxfTextToAnsi(std::string_view raw, DxfTextCodec &codec);
// The plain text of an MTEXT's raw text: control codes applied, formatting codes
// removed, "\P" and "\N" as CR LF, "\~" a blank, "\S" stackings as their text, braces
// dropped, "\\", "\{" and "\}" the character itself; in Windows-1252.
std::string strDxfMTextPlain(std::string_view raw, DxfTextCodec &codec);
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

// The points of an elliptical arc in its plane, its chords within kDxfChordTolerance:
// centre, major axis (the end point relative to the centre), minor-to-major ratio,
// start and end angles (radians; the angles of the points, not the parameters), and
// the turning sense (a clockwise edge stores its angles as their complements, as
// hatch edges do). A whole turn when end - start reaches 2 pi.
std::vector<Point3d> dxfEllipsePoints(const Point3d &centre, const Point3d &major, double ratio, double start,
                                      double end, bool ccw);
// The points of a NURBS curve (weights empty: all 1) from its first to its last
// parameter, its chords within kDxfChordTolerance; empty when the knots do not fit
// the degree and the control points.
std::vector<Point3d> dxfNurbsPoints(int degree, const std::vector<double> &knots, const std::vector<Point3d> &control,
                                    const std::vector<double> &weights);
// Largest distance of a chord from the curve it replaces, in drawing units.
inline constexpr double kDxfChordTolerance = 0.01;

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
    DxfTextCodec codec;
    std::unique_ptr<CpNamedDecoder> page;  // codec's page, owned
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

    // What the read left out or changed, said once when it ends.
    struct Notes {
        std::map<std::string, int> notRead;  // entity kinds without a reader here
        int meshes = 0;                      // polygon and polyface meshes
        int badValues = 0;                   // entities with a value that is no number
        int unfitSplines = 0;                // hatches with a spline edge that does not fit
        int fitSplines = 0;                  // spline edges drawn through their fit points
        int notFinite = 0;                   // entities mapped to coordinates out of range
        int longValues = 0;                  // value lines cut at kDxfValueLineSize
        int longMTexts = 0;                  // MTEXT texts cut at kDxfTextBufferSize
        int attrsCut = 0;                    // entities with attributes beyond the bound
        int entities = 0;                    // entities read whole
        bool ended = false;                  // the input ended inside the ENTITIES section
    } notes;

    // The current entity.
    Point3d extrusion{0, 0, 1};
    bool paper = false;       // group 67 = 1
    bool layerNamed = false;  // a layer group with a name was collected
    bool attrsCut = false;    // attributes beyond kDxfMaxAttributes were left out
    bool ended = false;       // the input ended inside it
    bool badNumber = false;
    bool unfitSpline = false;  // a hatch's spline edge whose knots do not fit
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
    // Reads over the groups up to the next group 0; true when they put the entity in
    // paper space.
    bool skipEntity();
    // One log line, when the context logs.
    void log(const char *line) const;

    // Sections. Reads up to the group after the one that names ENTITIES (true) or to
    // the end (false); the HEADER is read into header when one is given.
    bool findEntities(DxfHeader *header);
    bool sawSection = false;  // findEntities met a "0 SECTION"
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

// The one message of a read: what it left out or changed ("" when nothing).
std::string strDxfReadNotes(const DxfReader &reader);

// A whole read of the open file into the context's collections (the body of
// boDxfRead), and a whole scan of text (not closed) into its value catalogue.
int boDxfReadFile(ConverterContext *ctx, DxfReader *reader);
int boDxfScanFile(ConverterContext *ctx, TextReader *text);

// The panic line written to the log when the input ends inside an entity.
inline constexpr const char *kDxfPanic = "Hlv2conv->ReadDXF: panic ! quit.";
