// The SOSI reader's state: what one open file keeps from open to close, the state of
// the group being read, and the surface-reference machinery that the main pass and the
// pre-scan share (sosi_surfaces.cpp).
//
// Surfaces (".FLATE") and routes (".TRASE") have no coordinates of their own: their
// "..REF" lists name the serials of the curves that bound or form them. A pre-scan
// learns which curves wanted surfaces and routes need (and, with a read extent, where
// each curve lies), so that the main pass reads those curves even when the filter, the
// read extent or a switched-off line kind rejects them: such curves go into a private
// collection and are deleted when the read ends. After the last group the surfaces are
// assembled into host polygons and the routes into host lines.
//
// An island may also be given as a reference to another surface ("(:500)" naming a
// ".FLATE"): that surface's outer boundary is the island.
//
// Every lookup sees only this read's objects: an earlier file read into the same
// context never lends a curve to a surface, and the read-extent clean-up never touches
// its lines.
//
// What a read cannot take as the file gives it (a missing ".SLUTT", letters the ANSI
// page lacks, coordinates that are no numbers, objects without coordinates, references
// to nothing, texts longer than the host holds) is counted in the context's ledger and
// said in one message at its end; the log has the details.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/geombuilder.h"
#include "core/ledger.h"
#include "formats/survey/sosi/sosi_head.h"

// A curve's serial and the extent of its vertices (the pre-scan's table).
struct SosiLineExtent {
    int32_t serial;
    Rect2d extent;
};

// What one read could not take as the file gave it (the ledger's kinds; the first case
// is placed at its line or its object).
inline constexpr CnvLossKind kSosiCutText{"name, value or text longer than a field holds, cut",
                                          "names, values or texts longer than a field holds, cut"};
inline constexpr CnvLossKind kSosiCutGroup{"group with more than 500 attribute lines, the rest left out",
                                           "groups with more than 500 attribute lines, the rest left out"};
inline constexpr CnvLossKind kSosiLostLetters{"letter the ANSI code page lacks, read as '?'",
                                              "letters the ANSI code page lacks, read as '?'"};
// By host kind: objects whose coordinates could not be read (none given, a circle
// without radius, a surface or route whose curves give no boundary).
inline constexpr CnvLossKind kSosiNoCoordinates[5] = {
    {"line whose coordinates could not be read, left out", "lines whose coordinates could not be read, left out"},
    {"point whose coordinates could not be read, left out", "points whose coordinates could not be read, left out"},
    {"text whose coordinates could not be read, left out", "texts whose coordinates could not be read, left out"},
    {"surface whose coordinates could not be read, left out",
     "surfaces whose coordinates could not be read, left out"},
    {"triangle net whose coordinates could not be read, left out",
     "triangle nets whose coordinates could not be read, left out"},
};
// A coordinate line that is no numbers or numbers beyond 64 bits: the vertex is left
// out of a line or a swarm (a point of a ".PUNKT"), or the whole object is left out
// where each vertex has its own meaning (arcs, circles, clothoids, texts, symbols) or
// too few are left for it.
inline constexpr CnvLossKind kSosiBadVertex{
    "vertex whose coordinates are no numbers or out of range, left out",
    "vertices whose coordinates are no numbers or out of range, left out"};
inline constexpr CnvLossKind kSosiBadObject{
    "object with coordinates that are no numbers or out of range, left out",
    "objects with coordinates that are no numbers or out of range, left out"};
inline constexpr CnvLossKind kSosiMissingRef{"reference to a serial the file does not hold, passed over",
                                             "references to serials the file does not hold, passed over"};

// A curve made by the main pass under its serial; private: in the read's own lines;
// straight: of a LINJE or KURVE group. line is null once the read deleted it.
struct SosiCurveRef {
    int32_t serial;
    bool isPrivate;
    bool straight;
    LiLine *line;
};

// A surface's outer boundary: its serial and its references in outerRefs.
struct SosiOuterRun {
    int32_t serial;
    uint32_t first;
    uint32_t count;
};

// A surface or route that passed the pre-scan: its serial and references.
struct SosiSurfaceRec {
    int32_t serial;
    std::vector<int32_t> refs;
};

// An object made by the main pass that waits for its references: count of them from
// first on in the state's pendingRefs.
template <class Object>
struct SosiPending {
    Object *object;
    uint32_t first;
    uint32_t count;
};

// The state of the group being read, reset at every level-1 line.
struct SosiGroup {
    int kind = -1;  // host kind: 0 line, 1 point, 2 text, 3 polygon, 4 net; -1 ignored
    int code = kSosiUnknown;  // the level-1 keyword's code
    int32_t serial = 0;
    bool selected = false;
    bool referenced = false;  // a curve a wanted surface or route needs
    int lastCode = kSosiUnknown;
    bool has3d = false;
    double height = kHv2grNoHeight;  // "..H\xD8YDE"
    bool hasHeight = false;
    char heightText[25] = {};
    double unit = 1;
    double unitH = 0;  // "ENHET-H" of the head or the group; 0: heights use unit
    double unitD = 0;  // "ENHET-D" likewise for depths
    double radius = 0;
    int largeArc = 0;
    double klotrad1 = 0;
    double klotrad2 = 0;
    double klotpar = 0;
    SosiRefList refs;
    std::string label;  // the STRENG lines of a text, joined by line feeds
    AttributeList *attrs = nullptr;
    AttributeList *split = nullptr;  // attrs with compound attributes split
    AttributeList *joined = nullptr;  // an attribute given twice as one, values by line feeds
                                      // (made when a group first needs it)
    bool attrsCut = false;  // attribute lines beyond kSosiGroupAttrMax were left out
    GeometryBuilder *builder = nullptr;
    // Coordinate lines of the group that could not be read, and the file line of the
    // first.
    int badVertices = 0;
    size_t firstBadLine = 0;
    std::string firstBad;  // its text, as a message shows it
    bool counting = false;  // the main pass counts its losses; the pre-scan does not
    size_t line = 0;        // the file line being read (for the ledger's places)
};

// Plane positions of the points this read made, for the line-point rule ("a point
// already stands there"): cells of 1e-6 with their neighbours looked at, so a position
// is found without a walk over every point.
class SosiPointIndex {
public:
    bool contains(const Point2d &p) const;
    void add(const Point2d &p);

private:
    static int64_t cell(double v);
    std::unordered_map<uint64_t, std::vector<Point2d>> cells_;
};

struct SosiReaderState {
    TextReader *reader = nullptr;
    std::string path;
    int useSubattribs = 0;
    int linePointAttrs = 0;
    SosiHead head{};
    int headFlags = 0;
    AttributeList *pointAttrs = nullptr;  // the point information of one data line

    // Pre-scan tables, sorted by serial (signed) and searched by binary search.
    std::vector<SosiLineExtent> lineExtents;
    std::vector<SosiSurfaceRec> surfaces;
    std::vector<int32_t> refSerials;
    bool refSerialsMade = false;
    // The outer boundary (references up to the first island) of every surface: runs of
    // outerRefs, sorted by serial at the end of the pre-scan (the file's first of a
    // serial first). An island that names a surface takes it.
    std::vector<SosiOuterRun> surfaceOuter;
    std::vector<int32_t> outerRefs;

    // This read's objects.
    LiLines *privateLines = nullptr;  // curves only surfaces or routes need
    // Every curve made, in the context's lines or the private ones, in file order;
    // sorted by serial after the main pass (vSosiIndexCurves), so that a surface finds
    // its curves by binary search (a walk would take quadratic time in a file of many
    // surfaces), at 16 bytes a curve.
    std::vector<SosiCurveRef> curves;
    std::vector<SosiPending<YgPolygon>> pendingPolygons;
    std::vector<SosiPending<LiLine>> pendingRoutes;
    std::vector<int32_t> pendingRefs;  // the references of both, one after another
    SosiPointIndex pointIndex;
    size_t lineNumber = 0;  // of the line a pass over the file is at, from 1
};

// ---- Shared by the main pass and the pre-scan ----------------------------------------

// Lines cut at kSosiLineMax and letters lost to the ANSI page, into the ledger.
void vSosiCountLineLosses(ConverterContext *ctx, size_t cutLines, size_t lostLetters);
// "line 12": the ledger's place of a file line.
std::string strSosiLinePlace(size_t line);

// Attribute lines kept per group. An attribute item takes 10 KB whatever its length, so
// a group of endless attribute lines would take memory by the hundredfold of the file;
// real objects carry a few dozen. Lines beyond the bound are left out with a log line.
inline constexpr int kSosiGroupAttrMax = 500;
static_assert(kSosiGroupAttrMax == 500, "kSosiCutGroup names the bound");

// A group that is a curve a surface or route may reference.
inline bool boSosiIsCurve(int code) {
    switch (code) {
    case kSosiLinje:
    case kSosiKurve:
    case kSosiBue:
    case kSosiBuep:
    case kSosiSirkel:
    case kSosiSirkelp:
    case kSosiKlotoide:
        return true;
    default:
        return false;
    }
}

// The lines of the file from its start, read with the head's character set and parsed;
// comments and levels above 9 are passed over; state.lineNumber follows them.
// handle(line, level, code, keyword, value) returns false to stop. With a context the
// lines' own losses (cut lines, lost letters) go to its ledger.
template <class Handle>
void vSosiForEachLine(SosiReaderState &state, ConverterContext *counting, Handle handle) {
    std::string line, keyword, value;
    SosiLines lines;
    vSosiLinesStart(lines, state.reader, state.head);
    while (boSosiLinesNext(lines, line)) {
        state.lineNumber = lines.number;
        int level = 0;
        const int code = iSosiParseLine(line, &level, keyword, value);
        if (level < 0 || level > 9) continue;
        if (!handle(line.c_str(), level, code, keyword.c_str(), value.c_str())) break;
    }
    if (counting) vSosiCountLineLosses(counting, lines.cut, lines.charset.lost());
}

// Resets the group for a new level-1 line (keyword code, value) with the head's units.
void vSosiGroupReset(SosiGroup &group, int code, const char *value, const SosiHead &head);
// The attribute list of the group as the filter, the X-ref table and the fields see it
// (split when the state splits compound attributes; an attribute given more than once
// as one item whose values are joined by line feeds, in order); it lives until the
// group's reset.
AttributeList *pSosiGroupAttrs(ConverterContext *ctx, const SosiReaderState &state,
                                     SosiGroup &group);
// The filter's verdict on a group whose kind is used: the object filter on its
// attributes (on any one value of an attribute given more than once), else (for a
// group no surface needs) the filter on its height.
bool boSosiGroupJudge(ConverterContext *ctx, SosiGroup &group, const AttributeList *list);
// Handles "..H\xD8YDE", "..ENHET", "..ENHET-H", "..ENHET-D", the clothoid values,
// RADIUS and STORBUE; 1 when the line was one of them.
int boSosiGroupProperty(SosiGroup &group, int code, const char *keyword, const char *value);
// Gathers an attribute line (level 2 to 9) of a group: themes as S_FCODE (the first
// only), KVALITET split into standard fields with SOSI.SPLITKVALITET, deeper levels with
// their path when asked; an empty value is stored as one blank. Beyond
// kSosiGroupAttrMax lines nothing more is kept (logged once per group). A name or
// value longer than an attribute holds is cut there and counted (main pass).
void vSosiGroupGather(ConverterContext *ctx, SosiGroup &group, int level, int code,
                      const char *keyword, const char *value);
// The world point of a coordinate record under the keyword code (N\xD8, N\xD8H, N\xD8D):
// the plane by the group's unit, a height by ENHET-H and a depth by ENHET-D when given.
Point3d sSosiGroupWorld(const SosiReaderState &state, const SosiGroup &group,
                        const SosiCoordRecord &record, int code);
// The vertex of a coordinate record added to the group's builder (3D under N\xD8H or
// N\xD8D when its height is above -999).
void vSosiGroupAddVertex(const SosiReaderState &state, SosiGroup &group,
                         const SosiCoordRecord &record, int code);

// ---- Surface references (sosi_surfaces.cpp) ------------------------------------------

// The pre-scan: a full pass that fills lineExtents (with a read extent), the surfaces
// and routes that pass the filter, and refSerials. The reader is rewound at the end.
void vSosiPrescan(ConverterContext *ctx, SosiReaderState &state);
// 1 and the union extent of the referenced curves found in lineExtents; 0 when none.
int boSosiSurfaceExtent(const SosiReaderState &state, const std::vector<int32_t> &refs,
                        Rect2d *extent);
// The outer boundary of the surface of a serial (the pre-scan's), or null.
const SosiOuterRun *pSosiFindOuter(const SosiReaderState &state, int32_t serial);
// 1 when a wanted surface or route references the serial.
int boSosiRefSerialWanted(const SosiReaderState &state, int32_t serial);
// After the last group: polygons from their curves, then routes.
void vSosiAssemblePolygons(ConverterContext *ctx, SosiReaderState &state);
void vSosiAssembleTrase(ConverterContext *ctx, SosiReaderState &state);
// Sorts the curves made by the main pass for pSosiFindLine; once, after that pass.
void vSosiIndexCurves(SosiReaderState &state);
// The curve of a serial made by this read (context first, then private, each the first
// of the file), or null.
LiLine *pSosiFindLine(const SosiReaderState &state, int32_t serial);
// Reads the attribute fields (after the fixed ones) with non-empty values of a host
// object into list (flag 1).
void vSosiFieldsToAttrList(ViFields *fields, AttributeList *list, const void *object);
