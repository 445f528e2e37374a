// Host geometry library: the host's object model of lines, polygons, points, texts,
// triangle nets and point clouds, held in collections and reached through a flat C
// interface of opaque handles (exported with default visibility, as the host's own
// library exports them).
//
// Rules of this library
// ---------------------
// Handles and ownership
// - Every handle is opaque. A collection owns its objects; an object made by a
//   collection's Create call belongs to it until it is deleted from it or the
//   collection is deleted. Free objects (LiLineCreate, YgPolygonCreate, PoPointCreate,
//   TeTextCreate, TrNetCreate) belong to the caller, who frees them with the matching
//   vXxxDelete; the collection Add...ID calls copy them in and leave the original to
//   the caller.
// - A collection is walked in creation order: GetFirst, then GetNext until null.
// - Null handles are accepted everywhere: getters then give 0, -1, null, an empty text
//   or the empty extent, setters do nothing, bo... calls give 0.
// - An element handle belongs to one line; passing it with another line fails the
//   call (0 / nothing done).
//
// Lines and polygons
// - Lines and polygons are one representation: a polygon is a closed line whose parts
//   are its rings. YgPolygon is the same handle type as LiLine, YgElm as LiElm and
//   YgPolygons as LiLines, so every line element call works on polygons. A polygon is
//   always closed; a line is closed when marked (vLiLineSetAsPolygon).
// - A line is a sequence of elements. Each element has a point (x, y, z) and a type
//   that describes the segment starting at it:
//     0  straight to the next element;
//     1  arc by radius to the next element: positive radius runs clockwise from this
//        element's point to the next, negative counter-clockwise; the large-arc flag
//        is 1 when the arc spans more than half a circle;
//     2  start of a three-point arc; the element after it has type 3 and holds the
//        arc's middle point, the element after that is the arc's end;
//     3  the middle point of a three-point arc (its own element, after the type 2);
//     4  clothoid to the next element, with three parameters (a, b, c) kept as given;
//     97 last point of a part: no segment to the next element, which begins a new
//        part (an "invisible" move);
//     98 break point: straight to the next element.
// - A closed line (or polygon) closes every part from its last element back to its
//   first; the closing segment is described by the part's last element (97: straight).
//   A closed line stores no closing double point: boLiLineCheckAndSetAsPolygon can
//   drop it and vLiLineClosedDoublePointsInsert puts it back for writers that want it.
// - Add calls (LiLineAddP and the rest) insert after the given element; a null
//   position appends at the end. They return the new element (the last one they made
//   when they make several), or null on failure. LiLineAddPInvisible gives the element
//   it follows (the current last one when appending) type 97, so the new point begins
//   a new part. A point added directly after a type-2 element that has no middle yet
//   becomes its middle (type 3), so the type may be set before or after the points.
// - Signed areas are positive for counter-clockwise parts (x to the right, y up).
//
// Heights
// - A 3D object keeps a z per element; a 2D object has one common height. A missing
//   height is kHv2grNoHeight (-99999); a height counts when it is above -99998.
//   vLiElmGetP on a 2D line gives the common height as z.
// - Points and texts set in 2D (vPoPointSetP2d, vTeTextSetP2d, TeTextsCreateText) have
//   z = -99999.
//
// Extents
// - Extents are Rect2d in x and y. An empty collection or object has the empty extent:
//   minimums +99999999.9, maximums -99999999.9 (kGeoEmptyMin, kGeoEmptyMax), never
//   (0, 0). Arcs are included with their bulge.
//
// Triangle nets and point clouds
// - A net holds a point array, a triangle array (three corner indices and three
//   neighbour indices each) and up to two per-point integer attributes (type 0
//   "CLASS", type 1 "INTENSITY"). A cloud holds points and attributes only.
// - Every index, count and capacity a reader may take from a file is checked: a point
//   or triangle index must lie in the array or be the next one (which appends); a
//   corner must name an existing point; a neighbour is -1 (none) or a triangle index
//   below kHv2grMaxNetTriangles and reads back as -1 while no such triangle exists.
//   A bad index fails the call and writes nothing. Requested capacities are capped
//   (kHv2grMaxNetPoints, kHv2grMaxNetTriangles) and only reserve room up to a bounded
//   amount, so a hostile count cannot exhaust memory.
//
// Field tables
// - Every collection owns one field table (see platform/hv2gr/vi.h), made with the
//   collection's kind (0 line, 1 point, 2 text, 3 polygon, 4 triangle net, 5 point
//   cloud) and freed with it; deleting an object drops its field values.
//
// Threads: a collection and its objects are used by one thread at a time.
#pragma once

#include <stdint.h>

#include "base/geom/types.h"

#if !defined(HV2GR_API)
#define HV2GR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Handles ------------------------------------------------------------------------

typedef struct LiLines LiLines;  // collection of lines (also of polygons)
typedef struct LiLine LiLine;    // line or polygon
typedef struct LiElm LiElm;      // element of a line or polygon
typedef struct LiLines YgPolygons;
typedef struct LiLine YgPolygon;
typedef struct LiElm YgElm;
typedef struct PoPoints PoPoints;
typedef struct PoPoint PoPoint;
typedef struct TeTexts TeTexts;
typedef struct TeText TeText;
typedef struct TrNets TrNets;
typedef struct TrNet TrNet;
typedef struct PtClouds PtClouds;
typedef struct PtCloud PtCloud;

// ---- Constants ----------------------------------------------------------------------

#define kHv2grNoHeight (-99999.0)
// A height counts when it is above this value.
#define kHv2grHeightLimit (-99998.0)

// Element types.
#define kLiElmStraight 0
#define kLiElmArc2p 1
#define kLiElmArc3pStart 2
#define kLiElmArc3pMiddle 3
#define kLiElmClothoid 4
#define kLiElmPartEnd 97
#define kLiElmBreak 98

// Collection kinds (also the kinds of the field tables).
#define kHv2grKindLine 0
#define kHv2grKindPoint 1
#define kHv2grKindText 2
#define kHv2grKindPolygon 3
#define kHv2grKindNet 4
#define kHv2grKindCloud 5

// Upper bounds of net and cloud arrays.
#define kHv2grMaxNetPoints 16777216
#define kHv2grMaxNetTriangles 33554432

// Per-point attribute types of nets and clouds.
#define kTrNetAttribClass 0
#define kTrNetAttribIntensity 1
#define kTrNetAttribCount 2

// GUID texts are at most 46 characters; a buffer of 48 holds any of them.
#define kHv2grGuidMax 46

// ======================================================================================
// G1 Collections
// ======================================================================================

// owner: 8 the converter's own collections, 0 temporary ones (kept, not interpreted);
// flags: reserved, 0.
HV2GR_API LiLines* LiLinesCreate(int owner, int flags);
HV2GR_API YgPolygons* YgPolygonsCreate(int owner, int flags);
HV2GR_API PoPoints* PoPointsCreate(int owner);
HV2GR_API TeTexts* TeTextsCreate(int owner);
HV2GR_API TrNets* TrNetsCreate(int owner);
HV2GR_API PtClouds* PtCloudsCreate(void);

// Frees the collection with all its objects and its field table (null allowed).
HV2GR_API void vLiLinesDelete(LiLines* lines);
HV2GR_API void vYgPolygonsDelete(YgPolygons* polygons);
HV2GR_API void vPoPointsDelete(PoPoints* points);
HV2GR_API void vTeTextsDelete(TeTexts* texts);
HV2GR_API void vTrNetsDelete(TrNets* nets);
HV2GR_API void vPtCloudsDelete(PtClouds* clouds);

// Deletes every object; the collection and its field names stay.
HV2GR_API void vLiLinesDeleteLines(LiLines* lines);
HV2GR_API void vYgPolygonsDeleteLines(YgPolygons* polygons);
HV2GR_API void vPoPointsDeletePoints(PoPoints* points);
HV2GR_API void vTeTextsDeleteTexts(TeTexts* texts);
HV2GR_API void vTrNetsDeleteNets(TrNets* nets);
HV2GR_API void vPtCloudsDeleteClouds(PtClouds* clouds);

// Removes one object from its collection and frees it (an object of another
// collection is left alone).
HV2GR_API void vLiLinesDeleteLine(LiLines* lines, LiLine* line);
HV2GR_API void vYgPolygonsDeleteLine(YgPolygons* polygons, YgPolygon* polygon);
HV2GR_API void vPoPointsDeletePoint(PoPoints* points, PoPoint* point);
HV2GR_API void vTeTextsDeleteText(TeTexts* texts, TeText* text);
HV2GR_API void vTrNetsDeleteNet(TrNets* nets, TrNet* net);

HV2GR_API int iLiLinesGetCount(const LiLines* lines);
HV2GR_API int iYgPolygonsGetCount(const YgPolygons* polygons);
HV2GR_API int iPoPointsGetCount(const PoPoints* points);
HV2GR_API int iTeTextsGetCount(const TeTexts* texts);
HV2GR_API int iTrNetsGetCount(const TrNets* nets);
HV2GR_API int iPtCloudsGetCount(const PtClouds* clouds);

// Extent of all objects (the empty extent when there is none).
HV2GR_API void vLiLinesGetExtent(const LiLines* lines, Rect2d* rect);
HV2GR_API void vYgPolygonsGetExtent(const YgPolygons* polygons, Rect2d* rect);
HV2GR_API void vPoPointsGetExtent(const PoPoints* points, Rect2d* rect);
HV2GR_API void vTeTextsGetExtent(const TeTexts* texts, Rect2d* rect);
HV2GR_API void vTrNetsGetExtent(const TrNets* nets, Rect2d* rect);
HV2GR_API void vPtCloudsGetExtent(const PtClouds* clouds, Rect2d* rect);

// Walks in creation order; null after the last.
HV2GR_API LiLine* LiLinesGetFirst(const LiLines* lines);
HV2GR_API LiLine* LiLinesGetNext(const LiLines* lines, const LiLine* line);
HV2GR_API YgPolygon* YgPolygonsGetFirst(const YgPolygons* polygons);
HV2GR_API YgPolygon* YgPolygonsGetNext(const YgPolygons* polygons, const YgPolygon* polygon);
HV2GR_API PoPoint* PoPointsGetFirst(const PoPoints* points);
HV2GR_API PoPoint* PoPointsGetNext(const PoPoints* points, const PoPoint* point);
HV2GR_API TeText* TeTextsGetFirst(const TeTexts* texts);
HV2GR_API TeText* TeTextsGetNext(const TeTexts* texts, const TeText* text);
HV2GR_API TrNet* TrNetsGetFirst(const TrNets* nets);
HV2GR_API TrNet* TrNetsGetNext(const TrNets* nets, const TrNet* net);
HV2GR_API PtCloud* PtCloudsGetFirst(const PtClouds* clouds);
HV2GR_API PtCloud* PtCloudsGetNext(const PtClouds* clouds, const PtCloud* cloud);

// Builds the collection's index by id; from then on it is kept up to date, so
// LiLinesFindID answers without a walk. Works for polygon collections too.
HV2GR_API void vLiLinesHashId(LiLines* lines);
// The first line with that id (through the index when built, else by a walk), or null.
HV2GR_API LiLine* LiLinesFindID(const LiLines* lines, int32_t id);

// Copies a free object (or any object) into the collection with the given id; returns
// the copy. The original stays with the caller. A line copied into a polygon
// collection becomes closed.
HV2GR_API LiLine* LiLinesAddLineID(LiLines* lines, const LiLine* line, int32_t id);
HV2GR_API PoPoint* PoPointsAddPointID(PoPoints* points, const PoPoint* point, int32_t id);
HV2GR_API TeText* TeTextsAddTextID(TeTexts* texts, const TeText* text, int32_t id);

// ======================================================================================
// G2 Objects
// ======================================================================================

// New empty line or polygon at the end of the collection; label may be null ("").
HV2GR_API LiLine* LiLinesCreate2dLine(LiLines* lines, int32_t id, const char* label);
HV2GR_API LiLine* LiLinesCreate3dLine(LiLines* lines, int32_t id, const char* label);
HV2GR_API YgPolygon* YgPolygonsCreate2dLine(YgPolygons* polygons, int32_t id,
                                            const char* label);
HV2GR_API YgPolygon* YgPolygonsCreate3dLine(YgPolygons* polygons, int32_t id,
                                            const char* label);
// New point at (x, y, z); label and text (a second text) may be null.
HV2GR_API PoPoint* PoPointsCreatePoint(PoPoints* points, int32_t id, double x, double y,
                                       double z, const char* label, const char* text);
// New text at (x, y) without height; name (a second text, kept) and label (the text
// string) may be null.
HV2GR_API TeText* TeTextsCreateText(TeTexts* texts, int32_t id, double x, double y,
                                    const char* name, const char* label);
HV2GR_API TrNet* TrNetsCreateNet(TrNets* nets, int32_t id, const char* label);
HV2GR_API PtCloud* PtCloudsCreateCloud(PtClouds* clouds, int32_t id, const char* label);

// Free objects, owned by the caller.
HV2GR_API LiLine* LiLineCreate(int32_t id, const char* label, int is3d);
HV2GR_API YgPolygon* YgPolygonCreate(int32_t id, const char* label, int is3d);
HV2GR_API PoPoint* PoPointCreate(int32_t id, double x, double y, double z,
                                 const char* label, const char* text);
HV2GR_API TeText* TeTextCreate(int32_t id, double x, double y, const char* name,
                               const char* label);
HV2GR_API TrNet* TrNetCreate(int32_t id);

// Frees a free object; an object that belongs to a collection is first removed from
// it (its field values dropped). Null allowed.
HV2GR_API void vLiLineDelete(LiLine* line);
HV2GR_API void vYgPolygonDelete(YgPolygon* polygon);
HV2GR_API void vPoPointDelete(PoPoint* point);
HV2GR_API void vTeTextDelete(TeText* text);
HV2GR_API void vTrNetDelete(TrNet* net);

// ======================================================================================
// G3 Object properties
// ======================================================================================

// ---- Ids (the collection keeps its id index current) ---------------------------------
HV2GR_API int32_t lLiLineGetID(const LiLine* line);
HV2GR_API int32_t lYgPolygonGetID(const YgPolygon* polygon);
HV2GR_API int32_t lPoPointGetID(const PoPoint* point);
HV2GR_API int32_t lTeTextGetID(const TeText* text);
HV2GR_API int32_t lTrNetGetID(const TrNet* net);
HV2GR_API int32_t lPtCloudGetID(const PtCloud* cloud);
// collection may be null for a free object; otherwise it must be the object's own.
HV2GR_API void vLiLineSetID(LiLines* lines, LiLine* line, int32_t id);
HV2GR_API void vYgPolygonSetID(YgPolygons* polygons, YgPolygon* polygon, int32_t id);
HV2GR_API void vPoPointSetID(PoPoints* points, PoPoint* point, int32_t id);
HV2GR_API void vTeTextSetID(TeTexts* texts, TeText* text, int32_t id);

// ---- GUIDs: texts of at most 46 characters -------------------------------------------
// Get copies the GUID (bounded, always terminated; "" when none) into buffer of size
// bytes; 48 bytes hold any GUID.
HV2GR_API void vLiLineGetGuid(const LiLine* line, char* buffer, int size);
HV2GR_API void vYgPolygonGetGuid(const YgPolygon* polygon, char* buffer, int size);
HV2GR_API void vPoPointGetGuid(const PoPoint* point, char* buffer, int size);
HV2GR_API void vTeTextGetGuid(const TeText* text, char* buffer, int size);
HV2GR_API void vTrNetGetGuid(const TrNet* net, char* buffer, int size);
HV2GR_API void vPtCloudGetGuid(const PtCloud* cloud, char* buffer, int size);
// Set keeps at most 46 characters; null or "" clears it.
HV2GR_API void vLiLineSetGuid(LiLine* line, const char* guid);
HV2GR_API void vYgPolygonSetGuid(YgPolygon* polygon, const char* guid);
HV2GR_API void vPoPointSetGuid(PoPoint* point, const char* guid);
HV2GR_API void vTeTextSetGuid(TeText* text, const char* guid);
HV2GR_API void vTrNetSetGuid(TrNet* net, const char* guid);

// ---- Labels -------------------------------------------------------------------------
HV2GR_API void vLiLineSetLabel(LiLine* line, const char* label);
HV2GR_API void vYgPolygonSetLabel(YgPolygon* polygon, const char* label);
// The line's name text (its label); "" when none.
HV2GR_API const char* sLiLineGetField(const LiLine* line);
HV2GR_API void vPoPointSetLabel(PoPoint* point, const char* label);
// Offset of the point's label from the point, in map units.
HV2GR_API void vPoPointSetLabelXoffset(PoPoint* point, double dx);
HV2GR_API void vPoPointSetLabelYoffset(PoPoint* point, double dy);
HV2GR_API void vTeTextSetLabel(TeText* text, const char* label);
// The text string; "" when none. Valid until the text changes or is deleted.
HV2GR_API const char* sTeTextGetLabel(const TeText* text);

// One pointer of the caller's per line or polygon (null at creation; not copied).
HV2GR_API void vLiLineSetData(LiLine* line, void* data);
HV2GR_API void* pLiLineGetData(const LiLine* line);

// ---- Lines and polygons: 2D/3D, height, closing ------------------------------------
HV2GR_API int boLiLineIs3d(const LiLine* line);
HV2GR_API int boYgPolygonIs3d(const YgPolygon* polygon);
// Makes the line 2D: the elements' own z values are dropped (set to -99999); the
// common height stays as it was (missing unless set).
HV2GR_API void vLiLineSetAs2d(LiLine* line);
HV2GR_API void vYgPolygonSetAs2d(YgPolygon* polygon);
// Makes the line 2D keeping the elements' z values; the common height becomes the
// first element's z rounded to `decimals` decimals (0 to 9), or stays when the first
// element has no height. 0 for an empty line or a bad decimals value.
HV2GR_API int boLiLineSetAs2dAndPreserveElements(LiLine* line, int decimals);
// Makes the line 3D: elements without a height of their own take the common height.
HV2GR_API void vLiLineSetAs3d(LiLine* line);
// The common height of a 2D object (-99999 clears it); ignored for 3D objects.
HV2GR_API void vLiLineSetHeight(LiLine* line, double height);
HV2GR_API void vYgPolygonSetHeight(YgPolygon* polygon, double height);
// 1 and the height for a 2D object whose height counts; else 0 (height untouched).
HV2GR_API int boLiLineGetHeight(const LiLine* line, double* height);
HV2GR_API int boYgPolygonGetHeight(const YgPolygon* polygon, double* height);

// Marks the line closed (1) or open (0). Polygons stay closed.
HV2GR_API void vLiLineSetAsPolygon(LiLine* line, int closed);
// 1 for a closed line and for every polygon.
HV2GR_API int boLiLineIsPolygon(const LiLine* line);
// When every part of the line has at least three elements and ends on its own first
// point (x and y within 1e-6): marks the line closed, and with removeDouble drops each
// part's closing double point (a ring before the last one whose closing segment is
// curved keeps it, since its type-97 end could not carry the curve); 1. Otherwise 0
// and the line unchanged.
HV2GR_API int boLiLineCheckAndSetAsPolygon(LiLine* line, int removeDouble);
// The same; with compareZ the heights must also agree (within 1e-6) for a 3D line.
HV2GR_API int boLiLineCheckAndSetAsPolygon2(LiLine* line, int removeDouble, int compareZ);
// Closed line: each part gets a copy of its first point appended as its last element
// (unless it already ends there). Open lines are left alone.
HV2GR_API void vLiLineClosedDoublePointsInsert(LiLine* line);
// Drops repeated points of each ring of the polygon: a straight segment of length 0
// (x, y and, for a 3D polygon, z within 1e-6) and a ring's closing double point.
HV2GR_API void vYsPolygRemoveDoublePoints(YgPolygon* polygon);

// ---- Extents, measures --------------------------------------------------------------
HV2GR_API void vLiLineGetExtent(const LiLine* line, Rect2d* rect);
HV2GR_API void vYgPolygonGetExtent(const YgPolygon* polygon, Rect2d* rect);
// whole 1: the line's extent lies inside rect; whole 0: it overlaps rect.
HV2GR_API int boLiLineInsideRect(const LiLine* line, const Rect2d* rect, int whole);
// 1 when a point of the line lies in rect or one of its segments (arcs followed along
// the arc) crosses rect; for a closed line also when rect lies inside it (rings taken
// by the chords between their element points).
HV2GR_API int boLiLineIntersectsExtent(const LiLine* line, const Rect2d* rect);
HV2GR_API int boYgPolygonIntersectsExtent(const YgPolygon* polygon, const Rect2d* rect);
// Plane length along the elements (arcs by their arc length, clothoids by their
// chord); closed lines and polygons include each part's closing segment.
HV2GR_API double dLiLineLength(const LiLine* line);
HV2GR_API double dYgPolygonLength(const YgPolygon* polygon);
// Sum of the parts' signed areas, each part closed (arcs with their segment area);
// absolute 1 gives the sum of the parts' absolute areas instead.
HV2GR_API double dLiLineArea(const LiLine* line, int absolute);
// Signed area of the polygon (sum over its rings); perimeter (may be null) receives
// dYgPolygonLength.
HV2GR_API double dYgPolygonArea(const YgPolygon* polygon, double* perimeter);
// Signed area of the part that begins at partStart (a part's first element).
HV2GR_API double dLiLinePartArea(const LiLine* line, const LiElm* partStart);
// A point inside the polygon's first ring (its middle when the ring is empty of
// area, the first point when there is only one).
HV2GR_API void vYgPolygonReprPoint(const YgPolygon* polygon, Point2d* point);

// ---- Points -------------------------------------------------------------------------
HV2GR_API const Point3d* pPoPointGetP(const PoPoint* point);
HV2GR_API const Point2d* pPoPointGetP2d(const PoPoint* point);
HV2GR_API double dPoPointGetX(const PoPoint* point);
HV2GR_API double dPoPointGetY(const PoPoint* point);
HV2GR_API double dPoPointGetZ(const PoPoint* point);
// Radians counter-clockwise.
HV2GR_API double dPoPointGetRotation(const PoPoint* point);
HV2GR_API void vPoPointSetP(PoPoint* point, const Point3d* xyz);
// x and y; z becomes -99999 (no height).
HV2GR_API void vPoPointSetP2d(PoPoint* point, const Point2d* xy);
HV2GR_API void vPoPointSetX(PoPoint* point, double x);
HV2GR_API void vPoPointSetY(PoPoint* point, double y);
HV2GR_API void vPoPointSetZ(PoPoint* point, double z);
HV2GR_API void vPoPointSetRotation(PoPoint* point, double radians);

// ---- Texts --------------------------------------------------------------------------
HV2GR_API const Point3d* pTeTextGetP(const TeText* text);
HV2GR_API const Point2d* pTeTextGetP2d(const TeText* text);
HV2GR_API double dTeTextGetX(const TeText* text);
HV2GR_API double dTeTextGetY(const TeText* text);
HV2GR_API double dTeTextGetZ(const TeText* text);
HV2GR_API double dTeTextGetRotation(const TeText* text);
// Alignment bits: 2 right, 4 centre (neither: left); 32 top, 64 middle (neither:
// bottom).
HV2GR_API int iTeTextGetAlign(const TeText* text);
HV2GR_API void vTeTextSetAlign(TeText* text, int align);
HV2GR_API void vTeTextSetP(TeText* text, const Point3d* xyz);
HV2GR_API void vTeTextSetP2d(TeText* text, const Point2d* xy);
HV2GR_API void vTeTextSetX(TeText* text, double x);
HV2GR_API void vTeTextSetY(TeText* text, double y);
HV2GR_API void vTeTextSetZ(TeText* text, double z);
HV2GR_API void vTeTextSetRotation(TeText* text, double radians);

// ---- Nets and clouds as objects ------------------------------------------------------
HV2GR_API void vTrNetGetExtent(const TrNet* net, Rect2d* rect);
HV2GR_API void vPtCloudGetExtent(const PtCloud* cloud, Rect2d* rect);

// ---- Element points -----------------------------------------------------------------
HV2GR_API void vLiElmGetP(const LiLine* line, const LiElm* elm, Point3d* xyz);
HV2GR_API void vLiElmGetP2d(const LiLine* line, const LiElm* elm, Point2d* xy);
HV2GR_API void vYgElmGetP(const YgPolygon* polygon, const YgElm* elm, Point3d* xyz);
HV2GR_API void vLiElmSetP(LiLine* line, LiElm* elm, const Point3d* xyz);
// End point of the segment that starts at elm: the next element's point (for a
// three-point arc the point after its middle; for a part's last element of a closed
// line the part's first point); elm's own point when there is none.
HV2GR_API void vLiElmGetEndP(const LiLine* line, const LiElm* elm, Point3d* xyz);

// ======================================================================================
// G4 Elements
// ======================================================================================

// ---- Walking ------------------------------------------------------------------------
HV2GR_API LiElm* LiElmGetFirst(const LiLine* line);
HV2GR_API LiElm* LiElmGetLast(const LiLine* line);
HV2GR_API LiElm* LiElmGetNext(const LiLine* line, const LiElm* elm);
HV2GR_API LiElm* LiElmGetPrev(const LiLine* line, const LiElm* elm);
// The element's type; -1 for null.
HV2GR_API int LiElmGetType(const LiElm* elm);
HV2GR_API YgElm* YgElmGetFirst(const YgPolygon* polygon);
HV2GR_API YgElm* YgElmGetLast(const YgPolygon* polygon);
HV2GR_API YgElm* YgElmGetNext(const YgPolygon* polygon, const YgElm* elm);
HV2GR_API int YgElmGetType(const YgElm* elm);

// ---- Appending (pos: insert after it; null appends) --------------------------------
// Straight element at xyz.
HV2GR_API LiElm* LiLineAddP(LiLine* line, LiElm* pos, const Point3d* xyz);
// Straight element at x, y without height (z -99999).
HV2GR_API LiElm* LiLineAddP2d(LiLine* line, LiElm* pos, const Point2d* xy);
// The element at pos (the last one when appending) gets type 97, then xyz is added:
// it begins a new part.
HV2GR_API LiElm* LiLineAddPInvisible(LiLine* line, LiElm* pos, const Point3d* xyz);
// The element at pos (the last one when appending) becomes an arc by radius to end;
// on an empty line, or with a radius of 0, end is just added as a straight point.
HV2GR_API LiElm* LiLineAddArc2PTo(LiLine* line, LiElm* pos, const Point3d* end,
                                  double radius, int largeArc);
// The element at pos (the last one) becomes the start of a three-point arc through
// middle (a type-3 element) to end; returns the end's element. Null on an empty line.
HV2GR_API LiElm* LiLineAddArc3PTo(LiLine* line, LiElm* pos, const Point3d* middle,
                                  const Point3d* end);
// Three-point arc start -> middle -> end; start is not added again when the element at
// pos (the last one) already lies there (within 1e-9) and ends no part.
HV2GR_API LiElm* LiLineAddArc3P(LiLine* line, LiElm* pos, const Point3d* start,
                                const Point3d* middle, const Point3d* end);
// Arc about centre (z of centre for all points) from angle start over sweep radians
// (positive counter-clockwise), as arc-by-radius elements: one for a sweep below a full
// circle, two half circles for a full one. The start point is reused as for
// LiLineAddArc3P. Returns the arc's end element; null for a radius or sweep of 0.
HV2GR_API LiElm* LiLineAddArcOrCircleByCentrepoint(LiLine* line, LiElm* pos,
                                                   const Point3d* centre, double radius,
                                                   double start, double sweep);
HV2GR_API YgElm* YgPolygonAddP(YgPolygon* polygon, YgElm* pos, const Point3d* xyz);
HV2GR_API YgElm* YgPolygonAddPInvisible(YgPolygon* polygon, YgElm* pos,
                                        const Point3d* xyz);
HV2GR_API YgElm* YgPolygonAddArc2PTo(YgPolygon* polygon, YgElm* pos, const Point3d* end,
                                     double radius, int largeArc);
HV2GR_API YgElm* YgPolygonAddArc3PTo(YgPolygon* polygon, YgElm* pos,
                                     const Point3d* middle, const Point3d* end);
HV2GR_API YgElm* YgPolygonAddArc3P(YgPolygon* polygon, YgElm* pos, const Point3d* start,
                                   const Point3d* middle, const Point3d* end);

// ---- Types, arcs, clothoids ----------------------------------------------------------
// Sets the type (0 to 4, 97, 98; anything else fails). Type 2 turns the next element
// into the type-3 middle; leaving type 2 turns a following type 3 back into 0.
HV2GR_API int boLiElmSetType(LiLine* line, LiElm* elm, int type);
HV2GR_API int boYgElmSetType(YgPolygon* polygon, YgElm* elm, int type);
// The segment from elm to the next element becomes an arc by radius (radius != 0).
HV2GR_API int boLiElmSet2pArc(LiLine* line, LiElm* elm, double radius, int largeArc);
HV2GR_API int boYgElmSet2pArc(YgPolygon* polygon, YgElm* elm, double radius, int largeArc);
// 1 with the signed radius and large-arc flag of a type-1 element.
HV2GR_API int boLiElmGet2pArc(const LiLine* line, const LiElm* elm, double* radius,
                              int* largeArc);
// elm becomes the start of a three-point arc through the next two elements (the first
// of them becomes type 3); 0 when fewer than two elements follow.
HV2GR_API int boLiElmSet3pArc(LiLine* line, LiElm* elm);
// elm becomes type 2 with middle as its type-3 element: the following type-3 element
// is updated, or one is inserted; 0 when elm is the last element.
HV2GR_API int boLiElmSet3pArcP2(LiLine* line, LiElm* elm, const Point3d* middle);
HV2GR_API int boYgElmSet3pArcP2(YgPolygon* polygon, YgElm* elm, const Point3d* middle);
// 1 and the middle point when elm is type 2 followed by its type-3 element.
HV2GR_API int boLiElmGet3pArcP2(const LiLine* line, const LiElm* elm, Point3d* middle);
HV2GR_API int boYgElmGet3pArcP2(const YgPolygon* polygon, const YgElm* elm,
                                Point3d* middle);
HV2GR_API int boLiElmSetClotoide(LiLine* line, LiElm* elm, double a, double b, double c);
HV2GR_API int boLiElmGetClotoide(const LiLine* line, const LiElm* elm, double* a,
                                 double* b, double* c);
// 1 when the segment starting at elm is an arc (type 1, or type 2 through its middle):
// its signed radius and large-arc flag (either pointer may be null). 0 for a type 2
// whose points give no circle of a finite radius (collinear, or so far out that the
// construction overflows).
HV2GR_API int boLiElmGetRadius(const LiLine* line, const LiElm* elm, double* radius,
                               int* largeArc);
HV2GR_API int boYgElmGetRadius(const YgPolygon* polygon, const YgElm* elm, double* radius,
                               int* largeArc);
// Arc data of the arc starting at elm: start angle, radius (positive), centre and
// signed sweep (positive counter-clockwise), all radians. 0 for anything but a valid
// type 1 or 2 element.
HV2GR_API int boLiElmGetStartDelta(const LiLine* line, const LiElm* elm, double* start,
                                   double* radius, Point2d* centre, double* sweep);
// Point at `fraction` (0 to 1) of the segment's length along the segment that starts
// at elm (arcs followed along the arc); 0 for a zero-length segment or a fraction
// outside 0..1.
HV2GR_API int boLiElmGetOffsetPoint(const LiLine* line, const LiElm* elm, double fraction,
                                    Point3d* point);
// Replaces the curved segment (type 1 or 2) that starts at elm by n straight parts
// (n - 1 new elements; a three-point arc's middle element is removed); z runs
// linearly. 0 for other types, n < 1 or n > 100000.
HV2GR_API int boLiElmMakeStraightParts(LiLine* line, LiElm* elm, int n);
// Chords needed so that no chord of an arc of that radius and sweep strays more than
// tolerance from it: at least 1, at most 100000.
HV2GR_API int iGrArcSplitCount(double tolerance, double radius, double sweep);

// ---- Element lists --------------------------------------------------------------------
// Removes every element (the line keeps its other properties).
HV2GR_API void vLiLineDeleteElms(LiLine* line);
HV2GR_API void vYgPolygonDeleteElms(YgPolygon* polygon);
// dst's elements become copies of src's (points as vLiElmGetP gives them). dst == src
// is a no-op success.
HV2GR_API int boLiLineElmsCopy(LiLine* dst, const LiLine* src);
HV2GR_API int boYgPolygonElmsCopy(YgPolygon* dst, const YgPolygon* src);
// Appends copies of src's elements from `from` through `to`; for a closed src, `to`
// before `from` runs over the end back to the start. 0 when either element is not
// src's.
HV2GR_API int boLiLineElmsCopyFromTo(LiLine* dst, const LiLine* src, const LiElm* from,
                                     const LiElm* to);
// dst becomes a copy of src: elements, 2D/3D, height, closed flag, label and GUID
// (dst keeps its id and collection; a polygon stays closed).
HV2GR_API int boLiLineCopy(LiLine* dst, const LiLine* src);
// Appends src's elements to the line; when dst ends where src begins (x and y within
// 1e-6) that point is not repeated and dst's last element takes its segment type.
HV2GR_API int boLiLineAddElements(LiLine* dst, const LiLine* src);
// Appends src's elements (forward or reversed, arcs turned) to the polygon; the caller
// marks ring ends (type 97).
HV2GR_API int boYgPolygonAddElements(YgPolygon* polygon, const LiLine* src);
HV2GR_API int boYgPolygonAddElementsReverse(YgPolygon* polygon, const LiLine* src);
// Reverses the element order; arcs keep their shape (radius sign turned, three-point
// arcs and part ends moved to the right elements).
HV2GR_API void vLiLineReverse(LiLine* line);
HV2GR_API void vYgPolygonReverse(YgPolygon* polygon);
// Reverses each part in place, keeping the order of the parts.
HV2GR_API void vYgPolygonReverseParts(YgPolygon* polygon);
// Orders the parts by falling absolute area, so the outer ring comes first and its
// islands after it; with orient 1 the first part is also made counter-clockwise and
// the others clockwise. Returns the number of parts.
HV2GR_API int iYgPolygonSortPartsForIslands(LiLine* line, int orient);

// ======================================================================================
// G5 Triangle nets and point clouds
// ======================================================================================

HV2GR_API int iTrNetGetPointCount(const TrNet* net);
HV2GR_API int iTrNetGetTriangleCount(const TrNet* net);
HV2GR_API int iPtCloudGetPointCount(const PtCloud* cloud);

// Reserve room for count points / triangles: 0 for a negative count or one above the
// caps; the count of points or triangles itself is not changed.
HV2GR_API int boTrNetExpandPointArray(TrNet* net, int count);
HV2GR_API int boTrNetExpandTringleArray(TrNet* net, int count);
HV2GR_API void vTrNetExpandPointArray(TrNet* net, int count);
HV2GR_API void vTrNetExpandTringleArray(TrNet* net, int count);

// Sets point index (below the count, or equal to it to append; else nothing).
HV2GR_API void vTrNetSetP(TrNet* net, int index, const Point3d* xyz);
HV2GR_API int boTrNetGetP(const TrNet* net, int index, Point3d* xyz);
HV2GR_API int boPtCloudGetP(const PtCloud* cloud, int index, Point3d* xyz);
// Sets triangle index (below the count, or equal to append) to corners a, b, c, which
// must be existing points; neighbours are reset to -1. A bad index does nothing.
HV2GR_API void vTrNetSetTriangle(TrNet* net, int index, int a, int b, int c);
// 1 and the corners of triangle index; 0 past the end.
HV2GR_API int boTrNetGetTriangle(const TrNet* net, int index, int* a, int* b, int* c);
// Neighbour k lies across the edge from corner k to corner k + 1 (mod 3); -1 none.
HV2GR_API int boTrNetSetTriangleNeighbours(TrNet* net, int index, int n1, int n2, int n3);
HV2GR_API int boTrNetGetTriangleNeighbours(const TrNet* net, int index, int* n1, int* n2,
                                           int* n3);
// Computes every triangle's neighbours from shared edges.
HV2GR_API void vTrNetCalcNeighbours(TrNet* net);
// Cleans the net: points closer than tolerance (in x, y and z) are merged into the
// first of them when mergePoints is set; triangles with a repeated corner are always
// dropped; points used by no triangle are dropped when removeUnusedPoints is set (the
// per-point attributes move along); neighbours are recomputed when calcNeighbours is
// set. reserved is 0. 1 on success.
HV2GR_API int boTrNetCleanUpNet(TrNet* net, double tolerance, int removeUnusedPoints,
                                int mergePoints, int calcNeighbours, int reserved);

// Per-point integer attributes (types kTrNetAttribClass, kTrNetAttribIntensity).
// Type from its name (case-insensitive), -1 for an unknown name.
HV2GR_API int iTrNetGetPointAttribTypeFromName(const char* name);
// Name of a type, "" for an unknown one.
HV2GR_API const char* sTrNetGetPointAttribNameFromType(int type);
// Switches the attribute on (every point starts at 0).
HV2GR_API void vTrNetSetUsePointAttrib(TrNet* net, int type);
HV2GR_API int boTrNetGetUsePointAttrib(const TrNet* net, int type);
HV2GR_API int boPtCloudGetUsePointAttrib(const PtCloud* cloud, int type);
// 0 for an attribute not in use, a bad index or type.
HV2GR_API int boTrNetSetPointAttribInt(TrNet* net, int index, int value, int type);
HV2GR_API int iTrNetGetPointAttribInt(const TrNet* net, int index, int type);
HV2GR_API int iPtCloudGetPointAttribInt(const PtCloud* cloud, int index, int type);

// Storage offset (x, y) of the net's points: offset[0] is subtracted from x and
// offset[1] from y when points are written compactly.
HV2GR_API void vTrNetSetCompressedSizeAndOffset(TrNet* net, const double offset[2]);
// The offset proposed for the object: the one set, else the extent's minimum rounded
// down to whole thousands; 1 when it is not (0, 0), else 0 with offset (0, 0).
HV2GR_API int boTrNetGetBestCompressedSizeOffsetByExtent(const TrNet* net, double offset[2]);
HV2GR_API int boPtCloudGetBestCompressedSizeOffsetByExtent(const PtCloud* cloud,
                                                           double offset[2]);
// Moves the net's points, attributes, offset and GUID into the cloud (whose points are
// replaced); the net is left without points and triangles.
HV2GR_API void vTrNetConvertToPointCloud(PtCloud* cloud, TrNet* net);

#ifdef __cplusplus
}
#endif

// Field tables and object filters live in the same library.
#include "platform/hv2gr/vi.h"
#include "platform/hv2gr/grfilter.h"
