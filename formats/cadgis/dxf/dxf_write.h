// The DXF writer's insides: the per-file state, the group writers, the fixed file
// structure around the entities and the entity writers.
//
// The file is ASCII DXF of release 14 ($ACADVER "AC1014") with the CLASSES and OBJECTS
// sections a release-2000 reader expects. Its order: HEADER, CLASSES, TABLES, BLOCKS,
// ENTITIES, OBJECTS, "EOF". Every group is two lines, the code right-aligned in three
// columns and the value, each ended by CR LF.
//
// Handles. The tables, blocks and dictionaries have fixed handles below 150. A counter
// starting at 150 gives, in the order of writing, the extra LAYER entries, the HALVOK
// text style and the entities; with n its value after the last entity, the OBJECTS
// section takes n+12 to n+93. $HANDSEED and the two block records' dictionary handles
// are not known before the end: they are written as place holders of fixed width and
// filled in after "EOF" without changing the file's length. A handle must fit the six
// columns kept for them (at most FFFFFF), else the write fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/geom/types.h"
#include "core/context.h"
#include "formats/cadgis/dxf/dxf_vertex.h"

// The first handle of the counter.
inline constexpr int64_t kDxfFirstHandle = 150;
// The largest handle the six-column place holders hold.
inline constexpr int64_t kDxfMaxHandle = 0xFFFFFF;
// Layer and line type names are cut to this many characters.
inline constexpr size_t kDxfMaxNameLength = 79;
// A height at or below this is the host's mark for "no height".
inline constexpr double kDxfNoHeightLimit = -99998.0;

struct DxfExportSettings {
    int flipxy = 0;
    int useattrAnnot = 0;
    std::string attrAnnot[3];  // at most 29 characters each
    int writeLayerinfo = 0;
    int attraslayername = 0;
    std::string layerAttr = "S_FCODE";  // at most 59 characters
    int convto2D = 0;
    int convallto2D = 0;
    double hatchSize = 2.0;
};
// Section "Cnv_DXF_Export" of the context's hlv2cnv.ini and the environment keys
// DXF_ATTRASLAYERNAME and HATCH_SIZE (a HATCH_SIZE that is too small or no number is
// logged and replaced by 2.0).
DxfExportSettings dxfExportSettings(ConverterContext *ctx);

// The host line or polygon being written.
struct DxfPolyline {
    DxfVertexArray vertices;  // closed flag: the polyline's
    std::string layer;
    int color = -1;         // ACI, -1 none
    int hatchColor = -1;    // ACI, -1 none
    double height = -99999.0;
    std::string lineType;
    int hatchSymbol = -1;   // -1 none
    double hatchSize = 2.0;
};
void vDxfPolylineReset(DxfPolyline *polyline);

// The file-wide state of one write.
struct DxfWriter {
    FILE *out = nullptr;
    // Groups are collected here and go to out in large blocks; flushed counts the bytes
    // already in out, so flushed + buffer.size() is the file offset of the next byte.
    std::string buffer;
    int64_t flushed = 0;
    std::string xmin, ymin, xmax, ymax;  // extent texts ("%lf")
    double centreX = 0, centreY = 0, viewHeight = 0;
    // Layer names for the LAYER table, in the order met; upper-cased copies make the
    // lookup linear and case-blind.
    std::vector<std::string> layerNames;
    std::unordered_set<std::string> layerKeys;
    int64_t counter = kDxfFirstHandle;
    int64_t lastTaken = 0;     // the handle the counter last gave
    int64_t highestHandle = 0;
    int64_t handseedOffset = -1;
    int64_t modelDictOffset = -1;
    int64_t paperDictOffset = -1;
    int64_t modelDict = 0, paperDict = 0;  // n+92, n+90
    std::string textBuffer;   // escaped MTEXT text
    DxfPolyline polyline;
    DxfExportSettings settings;
};

// The per-file state of an open DXF output: the writer record and the path for messages.
struct DxfOutput {
    DxfWriter writer;
    std::string path;
};

// ---- Group writers -------------------------------------------------------------------

// "%3d" of code, CR LF, value, CR LF.
void vDxfPut(DxfWriter *w, int code, std::string_view value);
// Reals with six decimals, other decimals for text heights.
void vDxfPutReal(DxfWriter *w, int code, double value, int decimals = 6);
// A bulge with 15 significant digits, so that the radius it gives keeps its own digits
// (six decimals would leave it off in the sixth place).
std::string strDxfBulge(double bulge);
// "%.9lf" with trailing zeros removed down to one digit after the point.
std::string strDxfReal(double value);
void vDxfWriteReal(DxfWriter *w, int code, double value);
// Codes 90 to 99 and 1071 as "%9d"; 60 to 79, 170 to 179, 270 to 289 and 1060 to 1070
// as "%6d"; any other code writes only the text "ERROR".
void vDxfWriteInt(DxfWriter *w, int code, int value);
// Codes up to 9, 100, 102 and 1000 to 1009; any other code writes only "ERROR".
void vDxfWriteString(DxfWriter *w, int code, std::string_view text);
// Upper-case hexadecimal without leading zeros; remembers the highest handle.
void vDxfWriteHandle(DxfWriter *w, int code, int64_t handle);
// The groups every entity but VERTEX and SEQEND begins with: 0 type, 5 handle, 330 the
// model space's block record (1F), 100 "AcDbEntity", 8 layer.
void vDxfEntityStart(DxfWriter *w, std::string_view type, int64_t handle, std::string_view layer);
// 102 "{ACAD_REACTORS", 330 owner, 102 "}".
void vDxfWriteReactors(DxfWriter *w, int64_t owner);
void vDxfWritePoint2d(DxfWriter *w, int code, double x, double y);
void vDxfWritePoint3d(DxfWriter *w, int code, double x, double y, double z);
std::string sDxfHandleText(int64_t handle);
// Group 5 with the handle, remembered as the highest when it is.
void vDxfPutHandle(DxfWriter *w, int64_t handle);

// Handles from the counter: points, their annotations and table entries take its
// current value and then increase it, every other entity increases it first. A
// "current" take right after an "increase first" one would repeat that handle; it
// skips ahead instead.
int64_t lDxfTakeCurrent(DxfWriter *w);
int64_t lDxfTakeNext(DxfWriter *w);

// ---- File structure -------------------------------------------------------------------

// HEADER, CLASSES, TABLES and BLOCKS, then the start of the ENTITIES section.
void vDxfWriteHead(DxfWriter *w);
// The end of ENTITIES, OBJECTS and "EOF".
void vDxfWriteTail(DxfWriter *w);
// Writes what is buffered, fills in the place holders and flushes. False when a write
// failed.
bool boDxfFinish(DxfWriter *w);
// The HATCH of the polyline's vertices (nothing for hatch symbol 1 or negative).
void vDxfWriteHatch(DxfWriter *w, const DxfPolyline &polyline);

// ---- Entities ----------------------------------------------------------------------------

// The ACI number of an RGB value r + 256 g + 65536 b.
int iDxfRgbToAci(int32_t rgb);
// The bulge of the arc from p1 to p2 with signed radius s (positive counter-clockwise);
// 0 when no arc fits the chord or the chord is empty.
double dDxfBulgeFromArc(const Point3d &p1, const Point3d &p2, double s, int large);
// The line type of an S_LINESYMB or LineType number.
const char *sDxfLineType(int symbol);
// A name as a layer name: cut to 79 characters, characters DXF forbids in names (and
// control characters) replaced by '_'.
std::string strDxfLayerName(std::string_view name);
// Remembers a layer name for the LAYER table unless one equal without case ("0"
// included) is known.
void vDxfAddLayerName(DxfWriter *w, std::string_view name);

// Writes the host objects; 0 with a message when a handle does not fit. Triangle nets and
// point clouds are not written: their counts are reported.
int boDxfWriteFile(ConverterContext *ctx, DxfOutput *output, LiLines *lines, PoPoints *points,
                   TeTexts *texts, YgPolygons *polygons, TrNets *nets, PtClouds *clouds);
