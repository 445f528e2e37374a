// Collections and whole objects: creating, copying in, walking, counting, extents and
// deleting.
#include <new>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

template <class C>
C* newCollection(int kind, int owner) {
    C* c = new (std::nothrow) C();
    if (c == nullptr) return nullptr;
    c->kind = kind;
    c->owner = owner;
    c->fields = hvViFieldsNew(kind);
    return c;
}

// Unlinks (when in a collection) and frees one object of any kind.
void freeObject(HvObject* obj) {
    if (obj == nullptr) return;
    hvCollectionUnlink(obj);
    switch (obj->kind) {
        case kHv2grKindLine:
        case kHv2grKindPolygon: {
            auto* line = static_cast<LiLine*>(obj);
            hvLineClearElms(line);
            delete line;
            break;
        }
        case kHv2grKindPoint:
            delete static_cast<PoPoint*>(obj);
            break;
        case kHv2grKindText:
            delete static_cast<TeText*>(obj);
            break;
        case kHv2grKindNet:
            delete static_cast<TrNet*>(obj);
            break;
        case kHv2grKindCloud:
            delete static_cast<PtCloud*>(obj);
            break;
        default:
            break;
    }
}

void clearCollection(HvCollection* c) {
    if (c == nullptr) return;
    while (c->first != nullptr) freeObject(c->first);
}

void deleteCollection(HvCollection* c) {
    if (c == nullptr) return;
    clearCollection(c);
    hvViFieldsFree(c->fields);
    c->fields = nullptr;
    c->magic = 0;
}

// Removes obj when it belongs to c (the kinds agree by construction).
void deleteMember(HvCollection* c, HvObject* obj) {
    if (c == nullptr || obj == nullptr || obj->coll != c) return;
    freeObject(obj);
}

int countOf(const HvCollection* c) {
    return c != nullptr ? c->count : 0;
}

HvObject* firstOf(const HvCollection* c) {
    return c != nullptr ? c->first : nullptr;
}

HvObject* nextOf(const HvCollection* c, const HvObject* obj) {
    if (c == nullptr || obj == nullptr || obj->coll != c) return nullptr;
    return obj->next;
}

void extentOf(const HvCollection* c, Rect2d* rect) {
    if (rect == nullptr) return;
    vGeoRectSetEmpty(rect);
    if (c == nullptr) return;
    for (const HvObject* o = c->first; o != nullptr; o = o->next) {
        Rect2d r;
        hvObjectExtent(o, &r);
        if (r.xmin <= r.xmax) vGeoRectUnion(rect, r);
    }
}

LiLine* newLine(int kind, int32_t id, const char* label, bool is3d) {
    LiLine* line = new (std::nothrow) LiLine();
    if (line == nullptr) return nullptr;
    line->kind = kind;
    line->id = id;
    line->label = hvText(label);
    line->is3d = is3d;
    line->closed = kind == kHv2grKindPolygon;
    return line;
}

LiLine* createLine(LiLines* lines, int32_t id, const char* label, bool is3d) {
    if (lines == nullptr) return nullptr;
    int kind = lines->kind == kHv2grKindPolygon ? kHv2grKindPolygon : kHv2grKindLine;
    LiLine* line = newLine(kind, id, label, is3d);
    if (line != nullptr) hvCollectionAppend(lines, line);
    return line;
}

PoPoint* newPoint(int32_t id, double x, double y, double z, const char* label,
                  const char* text) {
    PoPoint* pt = new (std::nothrow) PoPoint();
    if (pt == nullptr) return nullptr;
    pt->kind = kHv2grKindPoint;
    pt->id = id;
    pt->p = Point3d{x, y, z};
    pt->p2 = Point2d{x, y};
    pt->label = hvText(label);
    pt->text = hvText(text);
    return pt;
}

TeText* newText(int32_t id, double x, double y, const char* name, const char* label) {
    TeText* t = new (std::nothrow) TeText();
    if (t == nullptr) return nullptr;
    t->kind = kHv2grKindText;
    t->id = id;
    t->p = Point3d{x, y, kHv2grNoHeight};
    t->p2 = Point2d{x, y};
    t->name = hvText(name);
    t->label = hvText(label);
    return t;
}

// Copies a point or text into the collection under a new id.
template <class T>
T* copyIn(HvCollection* coll, const T* obj, int32_t id) {
    if (coll == nullptr || obj == nullptr) return nullptr;
    T* copy = new (std::nothrow) T(*obj);
    if (copy == nullptr) return nullptr;
    copy->coll = nullptr;
    copy->prev = copy->next = nullptr;
    copy->id = id;
    hvCollectionAppend(coll, copy);
    return copy;
}

template <class N>
N* newNet(int kind, int32_t id, const char* label) {
    N* n = new (std::nothrow) N();
    if (n == nullptr) return nullptr;
    n->kind = kind;
    n->id = id;
    n->label = hvText(label);
    return n;
}

}  // namespace

// ---- Object extents (all kinds) --------------------------------------------------------

void hvObjectExtent(const HvObject* obj, Rect2d* rect) {
    vGeoRectSetEmpty(rect);
    if (obj == nullptr) return;
    switch (obj->kind) {
        case kHv2grKindLine:
        case kHv2grKindPolygon:
            hvLineExtent(static_cast<const LiLine*>(obj), rect);
            break;
        case kHv2grKindPoint: {
            const auto* p = static_cast<const PoPoint*>(obj);
            vGeoRectAddPoint(rect, p->p2);
            break;
        }
        case kHv2grKindText: {
            const auto* t = static_cast<const TeText*>(obj);
            vGeoRectAddPoint(rect, t->p2);
            break;
        }
        case kHv2grKindNet:
        case kHv2grKindCloud:
            for (const Point3d& p : static_cast<const HvNet*>(obj)->points) {
                vGeoRectAddPoint(rect, p);
            }
            break;
        default:
            break;
    }
}

extern "C" {

// ---- Creating and deleting collections --------------------------------------------------

LiLines* LiLinesCreate(int owner, int /*flags*/) {
    return newCollection<LiLines>(kHv2grKindLine, owner);
}
YgPolygons* YgPolygonsCreate(int owner, int /*flags*/) {
    return newCollection<LiLines>(kHv2grKindPolygon, owner);
}
PoPoints* PoPointsCreate(int owner) {
    return newCollection<PoPoints>(kHv2grKindPoint, owner);
}
TeTexts* TeTextsCreate(int owner) {
    return newCollection<TeTexts>(kHv2grKindText, owner);
}
TrNets* TrNetsCreate(int owner) {
    return newCollection<TrNets>(kHv2grKindNet, owner);
}
PtClouds* PtCloudsCreate(void) {
    return newCollection<PtClouds>(kHv2grKindCloud, 0);
}

void vLiLinesDelete(LiLines* lines) {
    deleteCollection(lines);
    delete lines;
}
void vYgPolygonsDelete(YgPolygons* polygons) {
    vLiLinesDelete(polygons);
}
void vPoPointsDelete(PoPoints* points) {
    deleteCollection(points);
    delete points;
}
void vTeTextsDelete(TeTexts* texts) {
    deleteCollection(texts);
    delete texts;
}
void vTrNetsDelete(TrNets* nets) {
    deleteCollection(nets);
    delete nets;
}
void vPtCloudsDelete(PtClouds* clouds) {
    deleteCollection(clouds);
    delete clouds;
}

void vLiLinesDeleteLines(LiLines* lines) { clearCollection(lines); }
void vYgPolygonsDeleteLines(YgPolygons* polygons) { clearCollection(polygons); }
void vPoPointsDeletePoints(PoPoints* points) { clearCollection(points); }
void vTeTextsDeleteTexts(TeTexts* texts) { clearCollection(texts); }
void vTrNetsDeleteNets(TrNets* nets) { clearCollection(nets); }
void vPtCloudsDeleteClouds(PtClouds* clouds) { clearCollection(clouds); }

void vLiLinesDeleteLine(LiLines* lines, LiLine* line) { deleteMember(lines, line); }
void vYgPolygonsDeleteLine(YgPolygons* polygons, YgPolygon* polygon) {
    deleteMember(polygons, polygon);
}
void vPoPointsDeletePoint(PoPoints* points, PoPoint* point) { deleteMember(points, point); }
void vTeTextsDeleteText(TeTexts* texts, TeText* text) { deleteMember(texts, text); }
void vTrNetsDeleteNet(TrNets* nets, TrNet* net) { deleteMember(nets, net); }

// ---- Counting, extents, walking ---------------------------------------------------------

int iLiLinesGetCount(const LiLines* lines) { return countOf(lines); }
int iYgPolygonsGetCount(const YgPolygons* polygons) { return countOf(polygons); }
int iPoPointsGetCount(const PoPoints* points) { return countOf(points); }
int iTeTextsGetCount(const TeTexts* texts) { return countOf(texts); }
int iTrNetsGetCount(const TrNets* nets) { return countOf(nets); }
int iPtCloudsGetCount(const PtClouds* clouds) { return countOf(clouds); }

void vLiLinesGetExtent(const LiLines* lines, Rect2d* rect) { extentOf(lines, rect); }
void vYgPolygonsGetExtent(const YgPolygons* polygons, Rect2d* rect) {
    extentOf(polygons, rect);
}
void vPoPointsGetExtent(const PoPoints* points, Rect2d* rect) { extentOf(points, rect); }
void vTeTextsGetExtent(const TeTexts* texts, Rect2d* rect) { extentOf(texts, rect); }
void vTrNetsGetExtent(const TrNets* nets, Rect2d* rect) { extentOf(nets, rect); }
void vPtCloudsGetExtent(const PtClouds* clouds, Rect2d* rect) { extentOf(clouds, rect); }

LiLine* LiLinesGetFirst(const LiLines* lines) {
    return static_cast<LiLine*>(firstOf(lines));
}
LiLine* LiLinesGetNext(const LiLines* lines, const LiLine* line) {
    return static_cast<LiLine*>(nextOf(lines, line));
}
YgPolygon* YgPolygonsGetFirst(const YgPolygons* polygons) {
    return LiLinesGetFirst(polygons);
}
YgPolygon* YgPolygonsGetNext(const YgPolygons* polygons, const YgPolygon* polygon) {
    return LiLinesGetNext(polygons, polygon);
}
PoPoint* PoPointsGetFirst(const PoPoints* points) {
    return static_cast<PoPoint*>(firstOf(points));
}
PoPoint* PoPointsGetNext(const PoPoints* points, const PoPoint* point) {
    return static_cast<PoPoint*>(nextOf(points, point));
}
TeText* TeTextsGetFirst(const TeTexts* texts) {
    return static_cast<TeText*>(firstOf(texts));
}
TeText* TeTextsGetNext(const TeTexts* texts, const TeText* text) {
    return static_cast<TeText*>(nextOf(texts, text));
}
TrNet* TrNetsGetFirst(const TrNets* nets) {
    return static_cast<TrNet*>(firstOf(nets));
}
TrNet* TrNetsGetNext(const TrNets* nets, const TrNet* net) {
    return static_cast<TrNet*>(nextOf(nets, net));
}
PtCloud* PtCloudsGetFirst(const PtClouds* clouds) {
    return static_cast<PtCloud*>(firstOf(clouds));
}
PtCloud* PtCloudsGetNext(const PtClouds* clouds, const PtCloud* cloud) {
    return static_cast<PtCloud*>(nextOf(clouds, cloud));
}

// ---- Id index -----------------------------------------------------------------------------

void vLiLinesHashId(LiLines* lines) {
    if (lines == nullptr) return;
    lines->byId.clear();
    for (HvObject* o = lines->first; o != nullptr; o = o->next) lines->byId[o->id].push_back(o);
    lines->hashed = true;
}

LiLine* LiLinesFindID(const LiLines* lines, int32_t id) {
    if (lines == nullptr) return nullptr;
    if (lines->hashed) {
        auto it = lines->byId.find(id);
        if (it == lines->byId.end() || it->second.empty()) return nullptr;
        return static_cast<LiLine*>(it->second.front());
    }
    for (HvObject* o = lines->first; o != nullptr; o = o->next) {
        if (o->id == id) return static_cast<LiLine*>(o);
    }
    return nullptr;
}

// ---- Creating objects ----------------------------------------------------------------------

LiLine* LiLinesCreate2dLine(LiLines* lines, int32_t id, const char* label) {
    return createLine(lines, id, label, false);
}
LiLine* LiLinesCreate3dLine(LiLines* lines, int32_t id, const char* label) {
    return createLine(lines, id, label, true);
}
YgPolygon* YgPolygonsCreate2dLine(YgPolygons* polygons, int32_t id, const char* label) {
    return createLine(polygons, id, label, false);
}
YgPolygon* YgPolygonsCreate3dLine(YgPolygons* polygons, int32_t id, const char* label) {
    return createLine(polygons, id, label, true);
}

PoPoint* PoPointsCreatePoint(PoPoints* points, int32_t id, double x, double y, double z,
                             const char* label, const char* text) {
    if (points == nullptr) return nullptr;
    PoPoint* pt = newPoint(id, x, y, z, label, text);
    if (pt != nullptr) hvCollectionAppend(points, pt);
    return pt;
}

TeText* TeTextsCreateText(TeTexts* texts, int32_t id, double x, double y, const char* name,
                          const char* label) {
    if (texts == nullptr) return nullptr;
    TeText* t = newText(id, x, y, name, label);
    if (t != nullptr) hvCollectionAppend(texts, t);
    return t;
}

TrNet* TrNetsCreateNet(TrNets* nets, int32_t id, const char* label) {
    if (nets == nullptr) return nullptr;
    TrNet* n = newNet<TrNet>(kHv2grKindNet, id, label);
    if (n != nullptr) hvCollectionAppend(nets, n);
    return n;
}

PtCloud* PtCloudsCreateCloud(PtClouds* clouds, int32_t id, const char* label) {
    if (clouds == nullptr) return nullptr;
    PtCloud* c = newNet<PtCloud>(kHv2grKindCloud, id, label);
    if (c != nullptr) hvCollectionAppend(clouds, c);
    return c;
}

LiLine* LiLineCreate(int32_t id, const char* label, int is3d) {
    return newLine(kHv2grKindLine, id, label, is3d != 0);
}
YgPolygon* YgPolygonCreate(int32_t id, const char* label, int is3d) {
    return newLine(kHv2grKindPolygon, id, label, is3d != 0);
}
PoPoint* PoPointCreate(int32_t id, double x, double y, double z, const char* label,
                       const char* text) {
    return newPoint(id, x, y, z, label, text);
}
TeText* TeTextCreate(int32_t id, double x, double y, const char* name, const char* label) {
    return newText(id, x, y, name, label);
}
TrNet* TrNetCreate(int32_t id) {
    return newNet<TrNet>(kHv2grKindNet, id, nullptr);
}

void vLiLineDelete(LiLine* line) { freeObject(line); }
void vYgPolygonDelete(YgPolygon* polygon) { freeObject(polygon); }
void vPoPointDelete(PoPoint* point) { freeObject(point); }
void vTeTextDelete(TeText* text) { freeObject(text); }
void vTrNetDelete(TrNet* net) { freeObject(net); }

// ---- Copying free objects in ------------------------------------------------------------------

LiLine* LiLinesAddLineID(LiLines* lines, const LiLine* line, int32_t id) {
    if (lines == nullptr || line == nullptr) return nullptr;
    LiLine* copy = createLine(lines, id, nullptr, line->is3d);
    if (copy == nullptr) return nullptr;
    if (!boLiLineCopy(copy, line)) {
        freeObject(copy);
        return nullptr;
    }
    return copy;
}

PoPoint* PoPointsAddPointID(PoPoints* points, const PoPoint* point, int32_t id) {
    return copyIn(points, point, id);
}

TeText* TeTextsAddTextID(TeTexts* texts, const TeText* text, int32_t id) {
    return copyIn(texts, text, id);
}

}  // extern "C"
