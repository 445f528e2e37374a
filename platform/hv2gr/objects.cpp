// Plain object properties: ids, GUIDs, labels, heights, 2D/3D, the closed mark, and the
// positions of points and texts.
#include <cmath>
#include <cstring>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

// Reads and writes plain properties of lines, polygons, points, texts, nets and clouds behind a C
// interface. The exported functions are mostly thin: they reject null objects, then use the small
// templates and helpers at the top or the model's own functions. Polygon functions often forward
// to their line counterparts, because a polygon pointer converts to a line pointer. Some
// properties sit in the object itself, while GUIDs, point label offsets, point rotation and line
// data sit in an extras record that is made on demand. Whether a line is 2D or 3D decides which
// height counts: the one on the line or those of its vertices.
constexpr size_t kGuidMax = kHv2grGuidMax;

void setGuid(HvObject* obj, const char* guid) {
    if (obj == nullptr) return;
    // A GUID longer than kGuidMax is cut to its first kGuidMax bytes rather than refused. Shorter
    // ones, and null, go to hvSetText as they came.
    if (guid != nullptr && strlen(guid) > kGuidMax) {
        const std::string g(guid, kGuidMax);
        hvSetText(obj, &HvExtras::guid, g.c_str());
    } else {
        hvSetText(obj, &HvExtras::guid, guid);
    }
}

void getGuid(const HvObject* obj, char* buffer, int size) {
    hvCopyOut(hvGuid(obj), buffer, size);
}

// Null gives 0, so a caller can't tell a missing object from one whose id is 0.
int32_t idOf(const HvObject* obj) {
    return obj != nullptr ? obj->id : 0;
}

// Sets the id when coll is null (free object) or the object's own collection.
void setId(HvCollection* coll, HvObject* obj, int32_t id) {
    if (obj == nullptr) return;
    // An object that belongs to another collection keeps its id, and the caller gets no sign of it
    // because the setters return nothing.
    if (coll != nullptr && obj->home != coll->number) return;
    hvObjectSetId(obj, id);
}

// Tells a real height from a missing one: NaN, infinities and anything at or below
// kHv2grHeightLimit don't count, the limit itself included.
bool heightCounts(double h) {
    return std::isfinite(h) && h > kHv2grHeightLimit;
}

template <class T>
void setPos(T* obj, double x, double y, double z) {
    // Replaces all three coordinates at once, so a 2D caller has to pass the z that marks a
    // missing height.
    obj->pos.p3 = Point3d{x, y, z};
}

// The extras of a point, made on first use; null for a null point or when memory runs
// out.
HvExtras* pointExtras(PoPoint* point) {
    return point != nullptr ? hvExtras(point) : nullptr;
}

}  // namespace

extern "C" {

// ---- Ids ------------------------------------------------------------------------------------

int32_t lLiLineGetID(const LiLine* line) { return idOf(line); }
int32_t lYgPolygonGetID(const YgPolygon* polygon) { return idOf(polygon); }
int32_t lPoPointGetID(const PoPoint* point) { return idOf(point); }
int32_t lTeTextGetID(const TeText* text) { return idOf(text); }
int32_t lTrNetGetID(const TrNet* net) { return idOf(net); }
int32_t lPtCloudGetID(const PtCloud* cloud) { return idOf(cloud); }

void vLiLineSetID(LiLines* lines, LiLine* line, int32_t id) { setId(lines, line, id); }
void vYgPolygonSetID(YgPolygons* polygons, YgPolygon* polygon, int32_t id) {
    setId(polygons, polygon, id);
}
void vPoPointSetID(PoPoints* points, PoPoint* point, int32_t id) { setId(points, point, id); }
void vTeTextSetID(TeTexts* texts, TeText* text, int32_t id) { setId(texts, text, id); }

// ---- GUIDs ----------------------------------------------------------------------------------

void vLiLineGetGuid(const LiLine* line, char* buffer, int size) { getGuid(line, buffer, size); }
void vYgPolygonGetGuid(const YgPolygon* polygon, char* buffer, int size) {
    getGuid(polygon, buffer, size);
}
void vPoPointGetGuid(const PoPoint* point, char* buffer, int size) {
    getGuid(point, buffer, size);
}
void vTeTextGetGuid(const TeText* text, char* buffer, int size) { getGuid(text, buffer, size); }
void vTrNetGetGuid(const TrNet* net, char* buffer, int size) { getGuid(net, buffer, size); }
void vPtCloudGetGuid(const PtCloud* cloud, char* buffer, int size) {
    getGuid(cloud, buffer, size);
}

void vLiLineSetGuid(LiLine* line, const char* guid) { setGuid(line, guid); }
void vYgPolygonSetGuid(YgPolygon* polygon, const char* guid) { setGuid(polygon, guid); }
void vPoPointSetGuid(PoPoint* point, const char* guid) { setGuid(point, guid); }
void vTeTextSetGuid(TeText* text, const char* guid) { setGuid(text, guid); }
void vTrNetSetGuid(TrNet* net, const char* guid) { setGuid(net, guid); }

// ---- Labels and the data slot ---------------------------------------------------------------

void vLiLineSetLabel(LiLine* line, const char* label) {
    hvSetLabel(line, label);
}
void vYgPolygonSetLabel(YgPolygon* polygon, const char* label) {
    vLiLineSetLabel(polygon, label);
}
const char* sLiLineGetField(const LiLine* line) {
    return hvLabelText(line);
}
void vPoPointSetLabel(PoPoint* point, const char* label) {
    hvSetLabel(point, label);
}
void vPoPointSetLabelXoffset(PoPoint* point, double dx) {
    // A zero offset on a point without extras is dropped, so setting the default costs no memory.
    // Once extras exist, zero is written like any other value and replaces the old offset.
    if (point == nullptr || (dx == 0.0 && hvExtrasIf(point) == nullptr)) return;
    if (HvExtras* x = pointExtras(point)) x->labelDx = dx;
}
void vPoPointSetLabelYoffset(PoPoint* point, double dy) {
    if (point == nullptr || (dy == 0.0 && hvExtrasIf(point) == nullptr)) return;
    if (HvExtras* x = pointExtras(point)) x->labelDy = dy;
}
void vTeTextSetLabel(TeText* text, const char* label) {
    hvSetLabel(text, label);
}
const char* sTeTextGetLabel(const TeText* text) {
    return hvLabelText(text);
}

void vLiLineSetData(LiLine* line, void* data) {
    // Clearing the slot of a line without extras makes none. The pointer is stored as it is, and
    // nothing here frees it, so what it points to stays the caller's concern.
    if (line == nullptr || (data == nullptr && hvExtrasIf(line) == nullptr)) return;
    if (HvExtras* x = hvExtras(line)) x->data = data;
}
void* pLiLineGetData(const LiLine* line) {
    // Reads through hvExtrasIf, so asking for the data never creates extras.
    const HvExtras* x = line != nullptr ? hvExtrasIf(line) : nullptr;
    return x != nullptr ? x->data : nullptr;
}

// ---- 2D/3D and heights ---------------------------------------------------------------------

int boLiLineIs3d(const LiLine* line) { return line != nullptr && line->is3d ? 1 : 0; }
int boYgPolygonIs3d(const YgPolygon* polygon) { return boLiLineIs3d(polygon); }

// Overwrites the z of each vertex, so the old vertex heights are lost. The line's own height is
// left as it was.
void vLiLineSetAs2d(LiLine* line) {
    if (line == nullptr) return;
    line->is3d = false;
    for (LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) e->p.z = kHv2grNoHeight;
}
void vYgPolygonSetAs2d(YgPolygon* polygon) { vLiLineSetAs2d(polygon); }

int boLiLineSetAs2dAndPreserveElements(LiLine* line, int decimals) {
    if (line == nullptr || line->first == kHvNone || decimals < 0 || decimals > 9) return 0;
    line->is3d = false;
    double z = hvFirst(line)->p.z;
    if (heightCounts(z)) {
        double k = std::pow(10.0, decimals);
        // With z 12.3456 and 2 decimals, k is 100, 1234.56 rounds to 1235 and the height becomes
        // 12.35.
        double r = std::round(z * k) / k;
        // A huge z can overflow when multiplied by k; the unrounded z is used then, so the height
        // stays finite.
        line->height = std::isfinite(r) ? r : z;
    }
    return 1;
}

void vLiLineSetAs3d(LiLine* line) {
    if (line == nullptr) return;
    if (!line->is3d) {
        for (LiElm* e = hvFirst(line); e != nullptr; e = hvNext(line, e)) {
            // Only vertices without a height of their own take the line's, so heights kept by
            // boLiLineSetAs2dAndPreserveElements come back unchanged, while those wiped by
            // vLiLineSetAs2d become the line's height.
            if (!heightCounts(e->p.z)) e->p.z = line->height;
        }
    }
    line->is3d = true;
}

void vLiLineSetHeight(LiLine* line, double height) {
    // A 3D line carries its heights on the vertices, so the call is ignored for it.
    if (line == nullptr || line->is3d) return;
    // Every value that doesn't count is stored as the same kHv2grNoHeight, which is how a caller
    // removes the height.
    line->height = heightCounts(height) ? height : kHv2grNoHeight;
}
void vYgPolygonSetHeight(YgPolygon* polygon, double height) {
    vLiLineSetHeight(polygon, height);
}

// Returns 1 only for a 2D line with a height that counts. Otherwise *height is left untouched, and
// height may be null when only the answer matters.
int boLiLineGetHeight(const LiLine* line, double* height) {
    if (line == nullptr || line->is3d || !heightCounts(line->height)) return 0;
    if (height != nullptr) *height = line->height;
    return 1;
}
int boYgPolygonGetHeight(const YgPolygon* polygon, double* height) {
    return boLiLineGetHeight(polygon, height);
}

// ---- Closed mark ----------------------------------------------------------------------------

void vLiLineSetAsPolygon(LiLine* line, int closed) {
    if (line == nullptr) return;
    // An object of polygon kind stays closed even when closed is 0; only other lines can be opened
    // again.
    line->closed = line->kind == kHv2grKindPolygon || closed != 0;
    hvTouch(line);
}

int boLiLineIsPolygon(const LiLine* line) {
    // The kind is tested as well as the mark, so a polygon answers 1 whatever its mark holds.
    return line != nullptr && (line->closed || line->kind == kHv2grKindPolygon) ? 1 : 0;
}

// ---- Points ---------------------------------------------------------------------------------

const Point3d* pPoPointGetP(const PoPoint* point) {
    // Points into the object, not at a copy: later setter calls show through it, and it must not
    // outlive the point.
    return point != nullptr ? &point->pos.p3 : nullptr;
}
const Point2d* pPoPointGetP2d(const PoPoint* point) {
    // The setters here write p3 alone, so this view depends on p2 sharing its x and y with p3.
    return point != nullptr ? &point->pos.p2 : nullptr;
}
double dPoPointGetX(const PoPoint* point) { return point != nullptr ? point->pos.p3.x : 0.0; }
double dPoPointGetY(const PoPoint* point) { return point != nullptr ? point->pos.p3.y : 0.0; }
double dPoPointGetZ(const PoPoint* point) {
    // A null point reports a missing height, unlike X and Y, which fall back to 0.0.
    return point != nullptr ? point->pos.p3.z : kHv2grNoHeight;
}
double dPoPointGetRotation(const PoPoint* point) {
    return point != nullptr ? hvPointRotation(point) : 0.0;
}
void vPoPointSetP(PoPoint* point, const Point3d* xyz) {
    if (point != nullptr && xyz != nullptr) setPos(point, xyz->x, xyz->y, xyz->z);
}
void vPoPointSetP2d(PoPoint* point, const Point2d* xy) {
    // Setting a 2D position also discards any z the point had.
    if (point != nullptr && xy != nullptr) setPos(point, xy->x, xy->y, kHv2grNoHeight);
}
void vPoPointSetX(PoPoint* point, double x) {
    if (point != nullptr) point->pos.p3.x = x;
}
void vPoPointSetY(PoPoint* point, double y) {
    if (point != nullptr) point->pos.p3.y = y;
}
void vPoPointSetZ(PoPoint* point, double z) {
    if (point != nullptr) point->pos.p3.z = z;
}
void vPoPointSetRotation(PoPoint* point, double radians) {
    // Point rotation lives in the extras, so zero is skipped when there are none, as with the
    // label offsets. A text keeps its rotation in the object itself and needs no such test.
    if (point == nullptr || (radians == 0.0 && hvExtrasIf(point) == nullptr)) return;
    if (HvExtras* x = pointExtras(point)) x->rotation = radians;
}

// ---- Texts ----------------------------------------------------------------------------------

const Point3d* pTeTextGetP(const TeText* text) { return text != nullptr ? &text->pos.p3 : nullptr; }
const Point2d* pTeTextGetP2d(const TeText* text) {
    return text != nullptr ? &text->pos.p2 : nullptr;
}
double dTeTextGetX(const TeText* text) { return text != nullptr ? text->pos.p3.x : 0.0; }
double dTeTextGetY(const TeText* text) { return text != nullptr ? text->pos.p3.y : 0.0; }
double dTeTextGetZ(const TeText* text) { return text != nullptr ? text->pos.p3.z : kHv2grNoHeight; }
double dTeTextGetRotation(const TeText* text) { return text != nullptr ? text->rotation : 0.0; }
int iTeTextGetAlign(const TeText* text) { return text != nullptr ? text->align : 0; }
void vTeTextSetAlign(TeText* text, int align) {
    if (text != nullptr) text->align = align;
}
void vTeTextSetP(TeText* text, const Point3d* xyz) {
    if (text != nullptr && xyz != nullptr) setPos(text, xyz->x, xyz->y, xyz->z);
}
void vTeTextSetP2d(TeText* text, const Point2d* xy) {
    // As with points, the 2D setter replaces the old z with kHv2grNoHeight; vTeTextSetX and
    // vTeTextSetY leave z alone.
    if (text != nullptr && xy != nullptr) setPos(text, xy->x, xy->y, kHv2grNoHeight);
}
void vTeTextSetX(TeText* text, double x) {
    if (text != nullptr) text->pos.p3.x = x;
}
void vTeTextSetY(TeText* text, double y) {
    if (text != nullptr) text->pos.p3.y = y;
}
void vTeTextSetZ(TeText* text, double z) {
    if (text != nullptr) text->pos.p3.z = z;
}
void vTeTextSetRotation(TeText* text, double radians) {
    if (text != nullptr) text->rotation = radians;
}

// ---- Object extents --------------------------------------------------------------------------

void vLiLineGetExtent(const LiLine* line, Rect2d* rect) {
    // Only the output pointer is checked here; a null line is passed on to hvObjectExtent.
    if (rect != nullptr) hvObjectExtent(line, rect);
}
void vYgPolygonGetExtent(const YgPolygon* polygon, Rect2d* rect) {
    vLiLineGetExtent(polygon, rect);
}
void vTrNetGetExtent(const TrNet* net, Rect2d* rect) {
    if (rect != nullptr) hvObjectExtent(net, rect);
}
void vPtCloudGetExtent(const PtCloud* cloud, Rect2d* rect) {
    if (rect != nullptr) hvObjectExtent(cloud, rect);
}

}  // extern "C"
