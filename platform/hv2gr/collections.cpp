// Collections and whole objects: creating, copying in, walking, counting, extents and
// deleting.
#include <atomic>
#include <new>

#include "base/geom/geom.h"
#include "platform/hv2gr/model.h"

namespace {

// Creates, fills, walks, measures and frees collections of lines, polygons, points, texts, nets
// and clouds, as well as objects that stand alone. The C functions further down are mostly thin
// typed wrappers over shared helpers working on HvCollection and HvObject. An object made in a
// collection is a block of that collection's pool and is linked into its chain; one made without a
// collection is a heap record behind an HvFreeHead. The kHvPooled flag tells the two apart when
// the object is freed, and its kind selects the type it is cast to, so both must be right from
// creation on.
template <class C>
C* newCollection(int kind, int owner) {
    C* c = new (std::nothrow) C();
    if (c == nullptr) return nullptr;
    c->kind = kind;
    c->owner = owner;
    // At this point the collection owns nothing else, so a plain delete is enough when
    // registration fails.
    if (hvCollectionRegister(c) == kHvNone) {
        delete c;
        return nullptr;
    }
    c->fields = hvViFieldsNew(kind);
    return c;
}

// A new object record of type T: a block of the collection's pool (its index in *slot),
// or a heap record behind its head for a free object (coll null). Null when memory runs
// out.
template <class T>
T* makeObject(HvCollection* coll, uint32_t* slot) {
    if (coll == nullptr) {
        // The record starts kHvFreeHeadBytes into the block, so that offset must be enough for its
        // alignment.
        static_assert(alignof(T) <= kHvFreeHeadBytes);
        void* raw = ::operator new(kHvFreeHeadBytes + sizeof(T), std::nothrow);
        if (raw == nullptr) return nullptr;
        new (raw) HvFreeHead();
        return new (static_cast<char*>(raw) + kHvFreeHeadBytes) T();
    }
    // The pool is made with the first object, so a collection that never held one has a null pool;
    // the code that clears and frees tests for that.
    if (coll->objects == nullptr) coll->objects = new (std::nothrow) HvPool(sizeof(T), alignof(T));
    void* block = coll->objects != nullptr ? coll->objects->allocate(slot) : nullptr;
    if (block == nullptr) return nullptr;
    T* obj = new (block) T();
    // endObject chooses between the pool and the heap by this flag. For a free object the flag is
    // not set and *slot keeps the caller's kHvNone.
    obj->flags = kHvPooled;
    return obj;
}

// Ends the record of an object that no longer belongs to a collection; home is the
// collection whose pool holds it when it is pooled, slot its index there.
template <class T>
void endObject(T* obj, HvCollection* home, uint32_t slot) {
    if ((obj->flags & kHvPooled) == 0) {
        // The head is found from the object's address and lies at the start of the heap block, so
        // it is the head, not obj, that goes to operator delete. The elements of a free line hang
        // on the head and are deleted with it.
        HvFreeHead* head = hvFreeHead(obj);
        obj->~T();
        delete head->elements;
        head->~HvFreeHead();
        ::operator delete(head);
        return;
    }
    obj->~T();
    // The destructor has already run; the pool only takes back the storage, under the slot that
    // freeObject looked up.
    if (home != nullptr && home->objects != nullptr) home->objects->release(obj, slot);
}

// Unlinks (when in a collection) and frees one object of any kind.
void freeObject(HvObject* obj) {
    if (obj == nullptr) return;
    // Home and slot are read while the object is still linked, because endObject needs them after
    // hvCollectionUnlink has taken it out of the collection.
    HvCollection* home = hvCollOf(obj);
    const uint32_t slot = home != nullptr ? hvSlotOf(home, obj) : kHvNone;
    // A line's elements go back to their pool, and the extras to the table of the
    // collection, while the object still knows them.
    if (obj->kind == kHv2grKindLine || obj->kind == kHv2grKindPolygon) hvLineClearElms(static_cast<LiLine*>(obj));
    hvDropExtras(obj);
    hvCollectionUnlink(obj);
    // The cast to the concrete type makes endObject run the matching destructor. Lines and
    // polygons share the LiLine record.
    switch (obj->kind) {
        case kHv2grKindLine:
        case kHv2grKindPolygon:
            endObject(static_cast<LiLine*>(obj), home, slot);
            break;
        case kHv2grKindPoint:
            endObject(static_cast<PoPoint*>(obj), home, slot);
            break;
        case kHv2grKindText:
            endObject(static_cast<TeText*>(obj), home, slot);
            break;
        case kHv2grKindNet:
            endObject(static_cast<TrNet*>(obj), home, slot);
            break;
        case kHv2grKindCloud:
            endObject(static_cast<PtCloud*>(obj), home, slot);
            break;
        default:
            break;
    }
}

// Every object goes at once: their records and elements are blocks of the collection's
// pools, which are freed whole; only what lives outside them (extras, the arrays of
// nets) is freed one by one.
void clearCollection(HvCollection* c) {
    if (c == nullptr) return;
    if (c->kind == kHv2grKindNet || c->kind == kHv2grKindCloud) {
        for (HvObject* o = hvFirstObject(c); o != nullptr; o = hvNextObject(c, o)) {
            static_cast<HvNet*>(o)->~HvNet();
        }
    }
    // The collection owns these extras through raw pointers, so they are deleted before the vector
    // is emptied.
    for (HvExtras* x : c->extras) delete x;
    if (c->labels != nullptr) c->labels->clear();
    c->extras.clear();
    c->extras.shrink_to_fit();
    c->freeExtras.clear();
    c->freeExtras.shrink_to_fit();
    // The chain ends are reset together with the pool they refer to, so a walk after clearing
    // finds no object.
    c->first = c->last = kHvNone;
    c->count = 0;
    // The pools are emptied but kept, so the collection can be filled again; deleteCollection is
    // what deletes them.
    if (c->objects != nullptr) c->objects->clear();
    if (c->elements != nullptr) {
        c->elements->pool.clear();
        c->elements->radii.clear();
    }
    // The index holds pointers to the objects and must not outlive them.
    c->byId.clear();
    if (c->fields != nullptr) hvViFieldsClearValues(c->fields);
}

// Frees everything the collection holds but not the record itself: the caller deletes that through
// its concrete type. Clearing comes first because it still uses the pools, the label store and the
// fields.
void deleteCollection(HvCollection* c) {
    if (c == nullptr) return;
    clearCollection(c);
    hvViFieldsFree(c->fields);
    c->fields = nullptr;
    delete c->objects;
    delete c->elements;
    delete c->labels;
    c->labels = nullptr;
    c->objects = nullptr;
    c->elements = nullptr;
    hvCollectionUnregister(c);
    c->magic = 0;
}

// Removes obj when it belongs to c (the kinds agree by construction).
void deleteMember(HvCollection* c, HvObject* obj) {
    // An object whose home is another collection is left alone, so a mismatched pair of arguments
    // changes nothing.
    if (c == nullptr || obj == nullptr || obj->home != c->number) return;
    freeObject(obj);
}

int countOf(const HvCollection* c) {
    return c != nullptr ? c->count : 0;
}

HvObject* firstOf(const HvCollection* c) {
    return c != nullptr ? hvFirstObject(c) : nullptr;
}

HvObject* nextOf(const HvCollection* c, const HvObject* obj) {
    // obj is read here, so it must still exist: a loop that deletes as it walks has to fetch the
    // next object before deleting the current one.
    if (c == nullptr || obj == nullptr || obj->home != c->number) return nullptr;
    return hvNextObject(c, obj);
}

void extentOf(const HvCollection* c, Rect2d* rect) {
    if (rect == nullptr) return;
    // Emptied before the collection is tested, so a null or empty collection yields an empty
    // rectangle and not the caller's old values.
    vGeoRectSetEmpty(rect);
    if (c == nullptr) return;
    for (const HvObject* o = hvFirstObject(c); o != nullptr; o = hvNextObject(c, o)) {
        Rect2d r;
        hvObjectExtent(o, &r);
        // An object without points comes back with xmin above xmax and is skipped. A single point
        // at x = 3 has xmin and xmax both 3, which passes because the test allows equality.
        if (r.xmin <= r.xmax) vGeoRectUnion(rect, r);
    }
}

// Serials tell the elements of one line from those of any other; 0 is none.
std::atomic<uint32_t> gLineSerial{0};

// fetch_add returns the old value, so the first serial is 1. When the counter wraps from
// 4294967295, s becomes 0 and the second call gives 1 instead. Relaxed order is enough because
// only the number itself matters, not the order of other memory accesses.
uint32_t nextLineSerial() {
    uint32_t s = gLineSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return s != 0 ? s : gLineSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A new line of the given kind: in coll (appended) or free (coll null).
LiLine* newLine(HvCollection* coll, int kind, int32_t id, const char* label, bool is3d) {
    uint32_t slot = kHvNone;
    LiLine* line = makeObject<LiLine>(coll, &slot);
    if (line == nullptr) return nullptr;
    line->kind = static_cast<uint8_t>(kind);
    line->id = id;
    line->is3d = is3d;
    // Being closed follows from the kind alone; callers don't pass it.
    line->closed = kind == kHv2grKindPolygon;
    line->serial = nextLineSerial();
    // Linking comes before the label: hvSetLabel gets only the object, and the label of a
    // collection's object belongs in that collection's store.
    if (coll != nullptr) hvCollectionAppend(coll, line, slot);
    hvSetLabel(line, label);
    return line;
}

LiLine* createLine(LiLines* lines, int32_t id, const char* label, bool is3d) {
    if (lines == nullptr) return nullptr;
    // The collection's kind decides the object's kind, so one function serves both lines and
    // polygons.
    int kind = lines->kind == kHv2grKindPolygon ? kHv2grKindPolygon : kHv2grKindLine;
    return newLine(lines, kind, id, label, is3d);
}

PoPoint* newPoint(HvCollection* coll, int32_t id, double x, double y, double z, const char* label,
                  const char* text) {
    uint32_t slot = kHvNone;
    PoPoint* pt = makeObject<PoPoint>(coll, &slot);
    if (pt == nullptr) return nullptr;
    pt->kind = kHv2grKindPoint;
    pt->id = id;
    pt->pos.p3 = Point3d{x, y, z};
    if (coll != nullptr) hvCollectionAppend(coll, pt, slot);
    hvSetLabel(pt, label);
    hvSetText(pt, &HvExtras::text, text);
    return pt;
}

TeText* newText(HvCollection* coll, int32_t id, double x, double y, const char* name, const char* label) {
    uint32_t slot = kHvNone;
    TeText* t = makeObject<TeText>(coll, &slot);
    if (t == nullptr) return nullptr;
    t->kind = kHv2grKindText;
    t->id = id;
    // A text made from x and y has no height; copyIn overwrites the whole position afterwards when
    // its source has one.
    t->pos.p3 = Point3d{x, y, kHv2grNoHeight};
    if (coll != nullptr) hvCollectionAppend(coll, t, slot);
    // The name is kept in the same extras member as a point's text, which lets copyExtras serve
    // both kinds.
    hvSetText(t, &HvExtras::text, name);
    hvSetLabel(t, label);
    return t;
}

// Copies what a point or text carries besides its links into copy, a new pooled object
// without extras or label.
void copyExtras(HvObject* copy, const HvObject* obj) {
    // A source without extras leaves the copy without them too, instead of giving it an empty
    // record.
    if (const HvExtras* from = hvExtrasIf(obj)) {
        if (HvExtras* x = hvExtras(copy)) {
            try {
                *x = *from;
            } catch (...) {
            }
            // The copy's label goes into its own collection's store.
            std::string().swap(x->label);
            // The assignment also brought over the source's label position, which means nothing in
            // the copy's collection.
            x->labelAt = kHvNone;
        }
    }
    // Comes last because assigning the extras would overwrite a label set earlier. It is done even
    // when the source has no extras.
    hvSetLabel(copy, hvLabelText(obj));
}

PoPoint* copyIn(HvCollection* coll, const PoPoint* obj, int32_t id) {
    if (coll == nullptr || obj == nullptr) return nullptr;
    const Point3d& p = obj->pos.p3;
    // Label and text are passed as null because copyExtras supplies them from the source. The copy
    // gets the caller's id, not the source's.
    PoPoint* copy = newPoint(coll, id, p.x, p.y, p.z, nullptr, nullptr);
    if (copy != nullptr) copyExtras(copy, obj);
    return copy;
}

TeText* copyIn(HvCollection* coll, const TeText* obj, int32_t id) {
    if (coll == nullptr || obj == nullptr) return nullptr;
    TeText* copy = newText(coll, id, obj->pos.p3.x, obj->pos.p3.y, nullptr, nullptr);
    if (copy == nullptr) return nullptr;
    // newText set the height to kHv2grNoHeight; this restores the source's z along with x and y.
    copy->pos.p3 = obj->pos.p3;
    copy->rotation = obj->rotation;
    copy->align = obj->align;
    copyExtras(copy, obj);
    return copy;
}

// Makes nets and clouds, which differ in record type and kind. N and kind must agree, since
// freeObject later picks the type to destroy by the kind.
template <class N>
N* newNet(HvCollection* coll, int kind, int32_t id, const char* label) {
    uint32_t slot = kHvNone;
    N* n = makeObject<N>(coll, &slot);
    if (n == nullptr) return nullptr;
    n->kind = static_cast<uint8_t>(kind);
    n->id = id;
    if (coll != nullptr) hvCollectionAppend(coll, n, slot);
    hvSetLabel(n, label);
    return n;
}

}  // namespace

// ---- Object extents (all kinds) --------------------------------------------------------

void hvObjectExtent(const HvObject* obj, Rect2d* rect) {
    // rect is written without a null test, unlike in extentOf, so the caller must pass a real one.
    // A null object or one of an unknown kind leaves it empty.
    vGeoRectSetEmpty(rect);
    if (obj == nullptr) return;
    switch (obj->kind) {
        case kHv2grKindLine:
        case kHv2grKindPolygon:
            hvLineExtent(static_cast<const LiLine*>(obj), rect);
            break;
        case kHv2grKindPoint: {
            const auto* p = static_cast<const PoPoint*>(obj);
            vGeoRectAddPoint(rect, p->pos.p3);
            break;
        }
        case kHv2grKindText: {
            const auto* t = static_cast<const TeText*>(obj);
            vGeoRectAddPoint(rect, t->pos.p3);
            break;
        }
        case kHv2grKindNet:
        case kHv2grKindCloud:
            // Nets and clouds both keep their points in the HvNet part, so one cast covers the two
            // kinds.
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
    // The flags argument is accepted but has no effect.
    return newCollection<LiLines>(kHv2grKindLine, owner);
}
YgPolygons* YgPolygonsCreate(int owner, int /*flags*/) {
    // A polygon collection is a LiLines with another kind, and that kind is what makes its lines
    // closed.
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
    // Clouds take no owner from the caller; it is set to 0.
    return newCollection<PtClouds>(kHv2grKindCloud, 0);
}

// Null is accepted: deleteCollection returns at once and delete ignores it. Pointers to lines of
// this collection are invalid afterwards.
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

// Unlike the Delete functions above, these empty the collection and leave it usable; pointers to
// its former objects become invalid.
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
// The count is kept in the collection, so no walk is needed; a null collection counts as 0.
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

// Start of a walk that LiLinesGetNext continues until it returns null; an empty or null collection
// gives null here. The cast holds because a collection's objects all have its kind.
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
    // Rebuilt from nothing, so calling this again does not list a line twice.
    lines->byId.clear();
    for (HvObject* o = hvFirstObject(lines); o != nullptr; o = hvNextObject(lines, o)) {
        // Ids may repeat, so each id has a list in chain order. With ids 7, 3, 7 the list for 7
        // holds the first and third lines, and its front is the one a plain walk would find first.
        lines->byId[o->id].push_back(o);
    }
    // Set only after the index is filled; from here on LiLinesFindID uses the index alone and no
    // longer walks the chain.
    lines->hashed = true;
}

LiLine* LiLinesFindID(const LiLines* lines, int32_t id) {
    if (lines == nullptr) return nullptr;
    if (lines->hashed) {
        auto it = lines->byId.find(id);
        // An id whose list is empty counts as not found, which also keeps front() from being
        // called on an empty vector.
        if (it == lines->byId.end() || it->second.empty()) return nullptr;
        return static_cast<LiLine*>(it->second.front());
    }
    // Without the index the first match in chain order wins, at a cost that grows with the number
    // of lines.
    for (HvObject* o = hvFirstObject(lines); o != nullptr; o = hvNextObject(lines, o)) {
        if (o->id == id) return static_cast<LiLine*>(o);
    }
    return nullptr;
}

// ---- Creating objects ----------------------------------------------------------------------

LiLine* LiLinesCreate2dLine(LiLines* lines, int32_t id, const char* label) {
    // The 2d and 3d variants differ only in the is3d flag stored in the line.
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
    // This test is needed: newPoint takes a null collection as a request for a free object, which
    // would then belong to nobody the caller knows of.
    if (points == nullptr) return nullptr;
    return newPoint(points, id, x, y, z, label, text);
}

TeText* TeTextsCreateText(TeTexts* texts, int32_t id, double x, double y, const char* name,
                          const char* label) {
    if (texts == nullptr) return nullptr;
    return newText(texts, id, x, y, name, label);
}

TrNet* TrNetsCreateNet(TrNets* nets, int32_t id, const char* label) {
    // As with points, a null collection must stop here or newNet would make a free net.
    if (nets == nullptr) return nullptr;
    return newNet<TrNet>(nets, kHv2grKindNet, id, label);
}

PtCloud* PtCloudsCreateCloud(PtClouds* clouds, int32_t id, const char* label) {
    if (clouds == nullptr) return nullptr;
    return newNet<PtCloud>(clouds, kHv2grKindCloud, id, label);
}

LiLine* LiLineCreate(int32_t id, const char* label, int is3d) {
    // The null collection makes a free line that no walk or count includes; the caller owns it and
    // ends it with vLiLineDelete.
    return newLine(nullptr, kHv2grKindLine, id, label, is3d != 0);
}
YgPolygon* YgPolygonCreate(int32_t id, const char* label, int is3d) {
    return newLine(nullptr, kHv2grKindPolygon, id, label, is3d != 0);
}
PoPoint* PoPointCreate(int32_t id, double x, double y, double z, const char* label,
                       const char* text) {
    return newPoint(nullptr, id, x, y, z, label, text);
}
TeText* TeTextCreate(int32_t id, double x, double y, const char* name, const char* label) {
    return newText(nullptr, id, x, y, name, label);
}
TrNet* TrNetCreate(int32_t id) {
    // A free net starts without a label, unlike one made in a collection.
    return newNet<TrNet>(nullptr, kHv2grKindNet, id, nullptr);
}

// Takes free objects and members of a collection alike: freeObject looks up the home itself and
// unlinks the object where needed. Null is ignored. No collection is passed, so nothing checks
// which one the object belongs to.
void vLiLineDelete(LiLine* line) { freeObject(line); }
void vYgPolygonDelete(YgPolygon* polygon) { freeObject(polygon); }
void vPoPointDelete(PoPoint* point) { freeObject(point); }
void vTeTextDelete(TeText* text) { freeObject(text); }
void vTrNetDelete(TrNet* net) { freeObject(net); }

// ---- Copying free objects in ------------------------------------------------------------------

LiLine* LiLinesAddLineID(LiLines* lines, const LiLine* line, int32_t id) {
    if (lines == nullptr || line == nullptr) return nullptr;
    // The copy is made with the source's is3d but with the kind of the target collection.
    LiLine* copy = createLine(lines, id, nullptr, line->is3d);
    if (copy == nullptr) return nullptr;
    if (!boLiLineCopy(copy, line)) {
        // The copy is already linked into lines, so it has to go through freeObject, which unlinks
        // it and returns its block to the pool.
        freeObject(copy);
        return nullptr;
    }
    return copy;
}

PoPoint* PoPointsAddPointID(PoPoints* points, const PoPoint* point, int32_t id) {
    // The source is only read and stays with its owner; copyIn returns null when either pointer is
    // null.
    return copyIn(points, point, id);
}

TeText* TeTextsAddTextID(TeTexts* texts, const TeText* text, int32_t id) {
    return copyIn(texts, text, id);
}

}  // extern "C"
