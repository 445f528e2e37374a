// Quadri model reader: a set of four binary files with one base name, read into host
// points, 3D lines, texts and 3D polygons (the format is never written).
//
//   gdh  object file: a 40-byte head (words, the north and east origin as doubles, the
//        model extent as float offsets) and from byte 2048 one 56-byte record per
//        object; an object's number is the word offset of its record.
//   gdd  data file: vertex chains (20-byte short or 32-byte long records) and chain
//        records {next, code, body} that carry attributes, texts, arcs and the
//        boundary references of surfaces.
//   gdn  name file: a B-tree of object names and a tree of spatial grid cells.
//   gdi  index file: the chains that connect grid cells to object numbers.
//
// Every number is little-endian at any byte position (the files are packed), except
// the record number of a name-index entry, which is big-endian. A link counts 4-byte
// words from the start of its file; 0 means none. Stored coordinates are offsets, north
// first: host x = east + eastOrigin, host y = north + northOrigin.
//
// Everything read from the files is checked before use: a link must lie in 1 .. words-1
// of its file with its whole record inside the words the head promises, an object
// number must be a record start of the object area, a chain may not come back to a
// record it passed (one visited set per walk, so a walk costs what it reads), a tree
// node holds 0 to 20 entries and a name lookup goes at most 64 levels down. A fault
// ends the object it belongs to (it is skipped, with a log line) or the index record
// that holds it; a failing system read ends the read.
//
// Texts are code page 865: the six letters æ ø å Æ Ø Å become ISO 8859-1, every other
// byte is kept. Names compare as their raw 24 bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/context.h"
#include "core/geombuilder.h"
#include "platform/win/win32.h"

inline constexpr int kQuadriNameSize = 24;
inline constexpr int kQuadriObjectSize = 56;
inline constexpr int32_t kQuadriFirstObject = 512;  // byte 2048
inline constexpr int kQuadriObjectWords = 14;
inline constexpr int kQuadriOwnSlots = 60;
inline constexpr int kQuadriSelectionSlots = 20;
inline constexpr int kQuadriFreeNames = 100;
inline constexpr int kQuadriFreeNameMax = 29;
inline constexpr int kQuadriTextMax = 255;
// Below this a height is missing.
inline constexpr double kQuadriHeightLimit = -999.0;

// Kinds that iQuadriFileNextObject returns (0: no more objects).
enum QuadriKind {
    kQuadriNone = 0,
    kQuadriPoint = 1,
    kQuadriLine = 2,
    kQuadriText = 3,
    kQuadriPolygon = 4,
    kQuadriOther = 5,
};

// Object types of the object record.
enum QuadriType {
    kQuadriTypePoint = 1,
    kQuadriTypeLine = 2,
    kQuadriTypeLine3 = 3,
    kQuadriTypePointExtra = 7,
    kQuadriTypeText = 8,
    kQuadriTypeLineFree = 9,
    kQuadriTypeSurface = 10,
    kQuadriTypeIsland = 99,
};

using QuadriErrorCallback = void (*)(const char *message);
// A log line (fault of an object, what was dropped); user data as given to the setter.
using QuadriLogCallback = void (*)(void *userData, const char *text);
using QuadriPolygonCallback = void (*)(YgPolygon *polygon, void *userData);

// One file of the set, read by random access through a small block cache.
struct QuadriFile {
    int fd = -1;
    const char *tag = "";  // "GDD", "GDI", "GDH", "GDN"
    int64_t length = 0;    // bytes on disk
    int32_t words = 0;     // of the head: bytes 0 .. words * 4 are what may be read
    // Direct-mapped cache of 4 KiB blocks, as many as the file has up to 16; the bytes
    // are taken when the head is sound and never cleared (a block's size says what
    // it holds).
    static constexpr int kBlockSize = 4096;
    static constexpr int kBlocks = 16;
    struct Block {
        int64_t index = -1;
        int size = 0;
    };
    std::vector<Block> cache;
    std::unique_ptr<unsigned char[]> bytes;
};

// The object record as read.
struct QuadriObject {
    int32_t layer = 0;
    int32_t theme = 0;
    char name[kQuadriNameSize] = {};  // raw, blank-padded
    int32_t firstVertex = 0;
    int32_t lastVertex = 0;
    int32_t attrLink = 0;
    int type = 0;
    int flags = 0;

    bool named() const { return name[0] != ' '; }
    bool deleted() const { return (flags & 0x400) != 0; }
};

struct QuadriVertex {
    int32_t link = 0;
    double north = 0;
    double east = 0;
    double height = 0;
    int32_t next = 0;
    int32_t extra = 0;
};

// A code-4 record: the text and the stored offsets of its anchor and direction point.
struct QuadriText {
    std::string text;
    double anchorNorth = 0, anchorEast = 0, dirNorth = 0, dirEast = 0;
};

// Value slots: the reader's own list (60 slots, every attribute while there is room)
// and the four selections (the names the profile selects). A value holds at most the
// 9,999 characters of an attribute list item. A selection counts the slots it filled,
// so a name met twice (a value in two records) takes no room from the others.
struct QuadriSlot {
    std::string name;
    std::string value;
    bool hit = false;  // selection: matched since the object began
};
struct QuadriSlotList {
    std::vector<QuadriSlot> slots;
    int used = 0;
    int capacity = 0;
};

// Polygon assembly.
struct QuadriBoundary {
    std::string name;       // 24 raw bytes
    LiLine *line = nullptr;  // a host line or one of the internal collection
    bool lookedUp = false;  // the name index was asked for it once
};
struct QuadriRef {
    QuadriBoundary *boundary;
    int32_t direction;  // 0 stored order, 1 reversed, 2 stored order as a new ring
};
struct QuadriDeferred {
    std::vector<QuadriRef> refs;
    YgPolygon *polygon;
    std::string name;
    int32_t objectNumber;
};
struct QuadriIsland {
    std::vector<QuadriRef> refs;
    YgPolygon *ring;  // free polygon that collects the island's ring
    std::string name;
    int32_t objectNumber;
};
struct QuadriSurfaceRef {
    std::string name;
    int mark;  // 1 named by a line and not seen, 2 its own record was seen
};

// Visits per walk: a link met twice within one walk is a loop. The stamps stay between
// walks, so no walk pays for clearing what an earlier one saw.
class QuadriWalk {
public:
    void begin() { ++walk_; }
    // What a link is to the current walk.
    enum Seen { kNew, kEarlierWalk, kThisWalk };
    Seen visit(int32_t link) {
        auto [it, added] = seen_.try_emplace(link, walk_);
        if (added) return kNew;
        if (it->second == walk_) return kThisWalk;
        it->second = walk_;
        return kEarlierWalk;
    }

private:
    std::unordered_map<int32_t, uint32_t> seen_;
    uint32_t walk_ = 0;
};

struct QuadriReader {
    std::string path;  // the base path as given, never cut
    QuadriFile gdd, gdi, gdh, gdn;

    // Heads.
    float cellSize = 0;
    double northOrigin = 0, eastOrigin = 0;
    float minNorth = 0, minEast = 0, maxNorth = 0, maxEast = 0;
    int32_t nameRootHolder = 0;     // gdn link of the word that holds the name-index root
    int32_t spatialRootHolder = 0;  // gdn link of the word that holds the spatial root

    // The current object.
    QuadriObject object;
    int32_t objectNumber = 0;
    int attrStep = 0;
    int slotCursor = 0;

    // Sequence.
    // 0 not started, 1 main pass, 2 referenced surfaces, 3 finished, 4 deferred surfaces
    // completed.
    int stage = 0;
    bool indexed = false;
    int64_t nextPosition = 0;  // sequential: byte position of the next record
    std::vector<int32_t> objectNumbers;
    size_t objectCursor = 0;
    int subState = 0;  // 0 normal, 1/2 text of a point, 3/4 reference point, 5 vertex points

    // Targets (null: the kind is not wanted).
    LiLines *lines = nullptr;
    PoPoints *points = nullptr;
    TeTexts *texts = nullptr;
    YgPolygons *polygons = nullptr;

    // Attributes.
    QuadriSlotList own;
    QuadriSlotList selections[4];  // kind codes 1 point, 2 line, 3 text, 4 polygon
    bool qualitySeen = false;
    std::vector<std::string> freeNames;
    bool freeNamesFullLogged = false;

    // Settings.
    double noHeight = -99999.0;
    bool vertexPoints = false;
    bool splitQuality = false;
    Rect2d readExtent{};
    bool readExtentSet = false;
    QuadriErrorCallback errorCallback = nullptr;
    QuadriLogCallback logCallback = nullptr;
    void *logUser = nullptr;
    QuadriPolygonCallback polygonCallback = nullptr;
    void *polygonUser = nullptr;

    // The pending text of a point.
    double pendingX = 0, pendingY = 0, pendingRotation = 0;
    std::string pendingText;

    // Polygon assembly.
    std::deque<QuadriBoundary> boundaries;
    std::unordered_map<std::string, QuadriBoundary *> boundaryIndex;
    std::vector<QuadriRef> refs;
    std::vector<QuadriDeferred> deferred;
    std::deque<QuadriIsland> islands;
    std::unordered_map<std::string, QuadriIsland *> islandIndex;
    std::deque<QuadriSurfaceRef> surfaceRefs;
    std::unordered_map<std::string, QuadriSurfaceRef *> surfaceIndex;
    LiLines *internalLines = nullptr;

    // Vertex points of the current line.
    std::vector<QuadriVertex> vertexList;
    int vertexCursor = -1;
    int lineType = 0;  // type of the line whose vertex points are delivered

    GeometryBuilder *builder = nullptr;

    // Walks.
    QuadriWalk vertexWalk, chainWalk, indexChainWalk, nodeWalk;

    // Objects skipped or read without a damaged part (each counted once), and faults of
    // index records; objectFault marks the current object's.
    std::unordered_set<int32_t> faultedObjects;
    int indexFaults = 0;
    bool objectFault = false;
    // The object whose full list was logged last.
    int32_t ownFullObject = -1;
    // A failing system read: the read ends with this text.
    std::string ioError;
    // Files of the set cut short (the words their heads give not all there), said by the
    // read: what they hold is read.
    std::vector<std::string> cuts;
};

// ---- Engine (formats/survey/quadri/quadri_file.cpp) ---------------------------------

// Opens the four files of the set of path (its extension replaced by gdd, gdi, gdh
// and gdn) and checks their heads; null on failure. Unsound heads report "Fatal error:
// The Quadri %s file is corrupt." to the error callback (when given), a file that is
// missing or cannot be opened "Quadri: <its name>: <the system's text>", and one too
// short for its head (an empty one too) names the file the same way. why, when given,
// gets the reason of the failure for the log.
QuadriReader *pQuadriFileOpen(const char *path, QuadriErrorCallback errorCallback,
                              std::string *why = nullptr);
void vQuadriFileFree(QuadriReader *reader);
// min x, min y, max x, max y of the model from the gdh head; 1.
int boQuadriFileGetExtent(QuadriReader *reader, double extent[4]);
void vQuadriFileSetTargets(QuadriReader *reader, LiLines *lines, PoPoints *points,
                           TeTexts *texts, YgPolygons *polygons);
void vQuadriFileSetReadExtent(QuadriReader *reader, const double extent[4]);
void vQuadriFileSetNoHeight(QuadriReader *reader, double value);
void vQuadriFileSetVertexPoints(QuadriReader *reader, int flag);
void vQuadriFileSetSplitQuality(QuadriReader *reader, int flag);
// The names selected for a kind (1 point, 2 line, 3 text, 4 polygon), at most capacity
// of them; "S_FCODE" is taken as "TEMA".
void vQuadriFileSetAttrSelection(QuadriReader *reader, int kind, const std::vector<std::string> &names,
                                 int capacity);
void vQuadriFileSetErrorCallback(QuadriReader *reader, QuadriErrorCallback callback);
void vQuadriFileSetLogCallback(QuadriReader *reader, QuadriLogCallback callback, void *userData);
void vQuadriFileSetPolygonCallback(QuadriReader *reader, QuadriPolygonCallback callback,
                                   void *userData);
// The kind of the next object (0 when there are none) and its object number.
int iQuadriFileNextObject(QuadriReader *reader, int32_t *objectNumber);
int boQuadriFileFillPoint(QuadriReader *reader, PoPoint *point);
int boQuadriFileFillLine(QuadriReader *reader, LiLine *line);
int boQuadriFileFillText(QuadriReader *reader, TeText *text);
int boQuadriFileFillPolygon(QuadriReader *reader, YgPolygon *polygon, int *deferred);
// 1 and the next attribute of the current object (name cut to nameSize-1, value to
// valueSize-1 characters); 0 after the last.
int boQuadriFileNextAttr(QuadriReader *reader, char *name, int nameSize, char *value,
                         int valueSize);
// Makes the record at objectNumber current when its type fits the kind (1: type 1 or
// 10; 2: 2 or 3; 3: 1 or 8; 4: 10); 0 when it does not or cannot be read.
int boQuadriFileReadObjectAt(QuadriReader *reader, int kind, int32_t objectNumber);

// The letters of code page 865 that ISO 8859-1 has, converted in place (n bytes, or up
// to the terminator when n is negative).
void vQuadriOemToLatin1(char *text, int n = -1);

// ---- Internal: shared by the engine's files -----------------------------------------

// Byte helpers at any position.
int32_t iQuadriLe32(const unsigned char *p);
float fQuadriLeF32(const unsigned char *p);
double dQuadriLeF64(const unsigned char *p);

// Reads len bytes at byte position pos of the file into out. false when they lie
// outside the words of the head (a fault of the caller's record) or the system read
// fails (reader->ioError is set).
bool boQuadriRead(QuadriReader *reader, QuadriFile &file, int64_t pos, int len, void *out);
// A link of the file whose record of size bytes fits.
bool boQuadriLinkFits(const QuadriFile &file, int32_t link, int size);
// Notes a fault of an object (or of an index record, objectNumber -1): a log line; each
// object is counted once. Marks the current object's fault when it is that one, so
// that it is skipped.
void vQuadriFault(QuadriReader *reader, int32_t objectNumber, const std::string &what);
// The same for an object that is delivered without the part named, or left out on
// purpose: logged and counted, not marked.
void vQuadriDamage(QuadriReader *reader, int32_t objectNumber, const std::string &what);
// How many objects and index records were skipped or damaged.
int iQuadriFaultCount(const QuadriReader *reader);
void vQuadriLog(QuadriReader *reader, const std::string &text);

// What a chain walk's step answers.
enum QuadriStep {
    kQuadriStop = 0,
    kQuadriContinue = 1,
    kQuadriStepFault = -1,  // the step noted a fault
};

// Walks the chain records from link (0: none): for each record fn(link, next, code),
// which answers a QuadriStep, until the chain ends (next 0 or the record's own link).
// false on a fault (noted for objectNumber).
template <class F>
bool boQuadriWalkChain(QuadriReader *reader, int32_t objectNumber, int32_t link, F &&fn);

// The code-4 record at link; false on a fault (noted).
bool boQuadriReadText(QuadriReader *reader, int32_t objectNumber, int32_t link, QuadriText &out);
// The single vertex at link: the short form, else the long form; false when neither is
// valid (lastLink is the object's last-vertex link).
bool boQuadriReadSingleVertex(QuadriReader *reader, int32_t link, int32_t lastLink, QuadriVertex &out);
// The object record at an object number; false when it is no record start or cannot
// be read.
bool boQuadriReadObject(QuadriReader *reader, int32_t objectNumber, QuadriObject &out);
bool boQuadriIsObjectNumber(const QuadriReader *reader, int64_t objectNumber);
// Builds the line geometry of the object into line; vertexPoints collects the vertices
// that carry attributes. false on a fault (noted), with the line untouched.
bool boQuadriBuildLine(QuadriReader *reader, LiLine *line, const QuadriObject &record,
                       int32_t objectNumber, bool vertexPoints);
// The object number under name in the name index; 0 when not found.
int32_t iQuadriNameLookup(QuadriReader *reader, const char *name, int32_t forObject);

// ---- Attributes (formats/survey/quadri/quadri_attrs.cpp) ----------------------------

struct QuadriQuality {
    int32_t method, accuracy, visibility;
};
void vQuadriDecodeQuality(QuadriQuality *out, int32_t packed);
void vQuadriQualityToAttrs(QuadriReader *reader, QuadriSlotList &list, int32_t packed,
                           bool selectMode);
// The value of the slot for name (null when none is obtained).
std::string *pQuadriSlotFind(QuadriSlotList &list, const char *name, bool selectMode);
// Decodes the chain from link into list; false on a fault (noted).
bool boQuadriDecodeChain(QuadriReader *reader, int32_t link, QuadriSlotList &list,
                         bool selectMode, bool skipCode18);
// The free-name table's entry for name (stored when new); null when the table is full.
const std::string *pQuadriFreeAttrName(QuadriReader *reader, const std::string &name);
// Prepares the selection of a kind (1..4) for the current object; decodeAlways as the
// lines of types 2 and 3 want it.
void vQuadriPrepareSelection(QuadriReader *reader, int kind, bool decodeAlways);
// Resets the attribute sequence of the current object.
void vQuadriResetAttrs(QuadriReader *reader);
// Empties a selection's values.
void vQuadriClearSelection(QuadriSlotList &selection);

// ---- Polygon assembly (formats/survey/quadri/quadri_polygons.cpp) -------------------

QuadriBoundary *pQuadriRegisterBoundary(QuadriReader *reader, const char *name, LiLine *line);
// The code-5 references of the current object into reader->refs; 1 when there is one.
// A fault leaves none.
int boQuadriReadBoundaryRefs(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber);
void vQuadriMarkSurface(QuadriReader *reader, const char *name, int seen);
// An island from the current object record (type 99) when it has references.
void vQuadriAddIsland(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber);
// A named line of type 2 or 3 kept in the internal collection for the polygons.
LiLine *pQuadriInternalLine(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber);
void vQuadriCompletePolygons(QuadriReader *reader);

// ---- Format entries (formats/survey/quadri/quadri_entries.cpp) -----------------------

int boQuadriOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boQuadriClose(ConverterContext *ctx);
int boQuadriRead(ConverterContext *ctx);
int boQuadriScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                           const FormatRow *rows);
int boQuadriGetExtent(ConverterContext *ctx, const char *path, double extent[4]);
// The import options dialog "IMPOPT_QUADRI": "use_split_attr" and
// "line_vertices_as_points" of section "Cnv_QUADRI_Import" (quadri_dialog.cpp).
int iQuadriImportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows,
                               int rowCount);
INT_PTR CALLBACK DlgProcImpoptQuadri(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Template body -------------------------------------------------------------------

template <class F>
bool boQuadriWalkChain(QuadriReader *reader, int32_t objectNumber, int32_t link, F &&fn) {
    if (link == 0) return true;
    reader->chainWalk.begin();
    for (;;) {
        if (!boQuadriLinkFits(reader->gdd, link, 8)) {
            vQuadriFault(reader, objectNumber, "a chain link " + std::to_string(link) + " lies outside the data file");
            return false;
        }
        if (reader->chainWalk.visit(link) == QuadriWalk::kThisWalk) {
            vQuadriFault(reader, objectNumber, "a chain comes back to its record at link " + std::to_string(link));
            return false;
        }
        unsigned char head[8];
        if (!boQuadriRead(reader, reader->gdd, int64_t{link} * 4, 8, head)) {
            vQuadriFault(reader, objectNumber, "a chain record cannot be read");
            return false;
        }
        const int32_t next = iQuadriLe32(head);
        const int32_t code = iQuadriLe32(head + 4);
        const int step = fn(link, next, code);
        if (step == kQuadriStepFault) return false;
        if (step == kQuadriStop || next == 0 || next == link) return true;
        link = next;
    }
}
