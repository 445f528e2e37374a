// Inside of the host geometry model: the records behind the opaque handles of hv2gr.h
// and the hooks the field tables (vi.cpp) use. Not installed, not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/hv2gr/hv2gr.h"

// ---- Hooks for the field tables ---------------------------------------------------------
// The field table owned by a collection handle of any kind; null for null or for a
// pointer that is not a collection of this library.
ViFields* hvCollectionFields(const void* collection);
// The collection's kind (kHv2grKindLine ... kHv2grKindCloud); -1 for null or a pointer
// that is not a collection.
int hvCollectionKind(const void* collection);
// An object's id and label (a text's string); 0 and "" for null or a pointer that is not
// an object of this library.
int32_t hvObjectId(const void* object);
const char* hvObjectLabel(const void* object);
// The object's row in the field table of its collection: its slot when it is an object
// of the collection that owns fields, else kHvNoSlot.
uint32_t hvObjectSlot(const void* object, const ViFields* fields);

// ---- Storage --------------------------------------------------------------------------
//
// A collection keeps its objects, the elements of its lines and its field values in
// storage of its own: fixed-size blocks carved from large chunks (HvPool), so that a
// collection of millions of points is a few hundred chunks, not millions of heap nodes,
// and emptying or deleting it frees the chunks at once. A freed block is reused by the
// next object of the collection. Handles stay valid until their object is deleted:
// blocks never move. Free objects (LiLineCreate and its twins), and the elements of
// their lines, live on the heap as before.
//
// What few objects carry (labels, GUIDs, a point's second text, rotation and label
// offsets, the caller's data pointer, clothoid parameters) lives in an HvExtras record
// made on first use, so a plain point costs its coordinates and its links only.

class HvPool {
public:
    // Blocks of blockSize bytes aligned to align (a power of two); the first chunk holds
    // firstChunkBlocks of them, and chunks double up to 2 MiB.
    HvPool(size_t blockSize, size_t align, size_t firstChunkBlocks = 64);
    ~HvPool();
    HvPool(const HvPool&) = delete;
    HvPool& operator=(const HvPool&) = delete;

    // A block of blockSize bytes (uninitialised), null when memory runs out.
    void* allocate();
    // Returns a block of this pool for reuse.
    void release(void* block);
    // Frees every chunk: all blocks of the pool are gone.
    void clear();
    size_t blockSize() const { return blockSize_; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        char* base;
        size_t bytes;
        bool mapped;  // a 2 MiB mapping of its own (else from malloc)
    };
    size_t blockSize_;
    size_t firstChunkBlocks_;
    std::vector<Chunk> chunks_;
    char* cursor_ = nullptr;  // the next unused block of the newest chunk
    char* end_ = nullptr;
    size_t nextChunkBlocks_;
    FreeBlock* free_ = nullptr;
};

// Memory for large arrays (the points and triangles of nets): blocks of 2 MiB and more
// are mappings of their own marked for huge pages (see HvPool), smaller ones come from
// the heap. hvBigAllocate throws std::bad_alloc when memory runs out.
void* hvBigAllocate(size_t bytes);
void hvBigFree(void* block, size_t bytes);

template <class T>
struct HvBigAlloc {
    using value_type = T;
    HvBigAlloc() = default;
    template <class U>
    HvBigAlloc(const HvBigAlloc<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(hvBigAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { hvBigFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const HvBigAlloc<U>&) const {
        return true;
    }
};

template <class T>
using HvArray = std::vector<T, HvBigAlloc<T>>;

// Tags at the start of every collection and object record, so a hook that receives an
// untyped pointer can tell what it holds.
inline constexpr uint32_t kHvCollectionMagic = 0x4C4F4348u;  // "HCOL"
inline constexpr uint32_t kHvObjectMagic = 0x4A424F48u;      // "HOBJ"

// No slot: a free object, which has no row in any field table of its own.
inline constexpr uint32_t kHvNoSlot = 0xFFFFFFFFu;

struct HvObject;

struct HvCollection {
    uint32_t magic = kHvCollectionMagic;
    int kind = 0;
    int owner = 0;
    ViFields* fields = nullptr;
    HvObject* first = nullptr;
    HvObject* last = nullptr;
    int count = 0;
    // Blocks of the collection's objects and of its lines' elements (null until used).
    HvPool* objects = nullptr;
    HvPool* elements = nullptr;
    // Field-table rows: every object of the collection has one (its slot); slots of
    // deleted objects are handed out again.
    uint32_t nextSlot = 0;
    std::vector<uint32_t> freeSlots;
    // Id index, built by vLiLinesHashId and kept current from then on.
    bool hashed = false;
    std::unordered_map<int32_t, std::vector<HvObject*>> byId;
};

struct HvClothoid {
    double a, b, c;
};

struct HvExtras {
    std::string label;
    std::string guid;
    std::string text;  // a point's second text, a text's name
    double rotation = 0.0;
    double labelDx = 0.0;
    double labelDy = 0.0;
    void* data = nullptr;
    // Parameters of a line's clothoid elements (those ever set), by element.
    std::unordered_map<const LiElm*, HvClothoid> clothoids;
};

struct HvObject {
    uint32_t magic = kHvObjectMagic;
    uint8_t kind = 0;
    bool pooled = false;  // a block of coll's pool (else a heap object)
    int32_t id = 0;
    uint32_t slot = kHvNoSlot;
    HvCollection* coll = nullptr;  // null for a free object
    HvObject* prev = nullptr;
    HvObject* next = nullptr;
    HvExtras* extras = nullptr;
};

struct LiLines : HvCollection {};
struct PoPoints : HvCollection {};
struct TeTexts : HvCollection {};
struct TrNets : HvCollection {};
struct PtClouds : HvCollection {};

// 64 bytes: clothoid parameters, which few elements have, are kept in the line's
// extras.
struct LiElm {
    LiLine* owner = nullptr;
    LiElm* prev = nullptr;
    LiElm* next = nullptr;
    Point3d p{0.0, 0.0, kHv2grNoHeight};
    double radius = 0.0;  // type 1
    int16_t type = kLiElmStraight;
    int8_t large = 0;  // type 1
};

struct LiLine : HvObject {
    LiElm* first = nullptr;
    LiElm* last = nullptr;
    int count = 0;
    bool is3d = true;
    bool closed = false;
    // The extent with arc bulges, kept from the last time it was asked for until the
    // line changes (every change of its elements or its closed mark drops it).
    mutable bool extentValid = false;
    double height = kHv2grNoHeight;
    mutable Rect2d extent{};
};

// A point's position: pPoPointGetP2d hands out the x and y of the same storage (the
// two records share their first members, so the union may be read through either).
union HvPosition {
    Point3d p3;
    Point2d p2;
};

struct PoPoint : HvObject {
    HvPosition pos{Point3d{0.0, 0.0, 0.0}};
};

struct TeText : HvObject {
    HvPosition pos{Point3d{0.0, 0.0, kHv2grNoHeight}};
    double rotation = 0.0;
    int align = 0;
};

struct HvTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
};

// Points, triangles and per-point attributes; a cloud simply has no triangles.
struct HvNet : HvObject {
    HvArray<Point3d> points;
    HvArray<HvTriangle> triangles;
    HvArray<int32_t> attrib[kTrNetAttribCount];
    bool useAttrib[kTrNetAttribCount] = {false, false};
    double offset[2] = {0.0, 0.0};
};

struct TrNet : HvNet {};
struct PtCloud : HvNet {};

// ---- Extras ---------------------------------------------------------------------------

// The object's extras, made on first use; null only when memory runs out.
HvExtras* hvExtras(HvObject* obj);
// The extras' texts, "" (and 0) when the object has none.
inline const std::string& hvNoText() {
    static const std::string empty;
    return empty;
}
inline const std::string& hvLabel(const HvObject* obj) {
    return obj != nullptr && obj->extras != nullptr ? obj->extras->label : hvNoText();
}
inline const std::string& hvGuid(const HvObject* obj) {
    return obj != nullptr && obj->extras != nullptr ? obj->extras->guid : hvNoText();
}
inline double hvPointRotation(const PoPoint* p) { return p->extras ? p->extras->rotation : 0.0; }
inline double hvPointLabelDx(const PoPoint* p) { return p->extras ? p->extras->labelDx : 0.0; }
inline double hvPointLabelDy(const PoPoint* p) { return p->extras ? p->extras->labelDy : 0.0; }

// ---- Shared inner helpers (model.cpp) ------------------------------------------------

// Doubly linked lists (objects of a collection, elements of a line): links node after
// pos, or at the end when pos is null.
template <class N>
void hvListInsertAfter(N*& first, N*& last, N* pos, N* node) {
    if (pos == nullptr) pos = last;
    node->prev = pos;
    node->next = pos != nullptr ? pos->next : first;
    if (node->prev != nullptr) {
        node->prev->next = node;
    } else {
        first = node;
    }
    if (node->next != nullptr) {
        node->next->prev = node;
    } else {
        last = node;
    }
}

template <class N>
void hvListUnlink(N*& first, N*& last, N* node) {
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        first = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        last = node->prev;
    }
    node->prev = node->next = nullptr;
}

// Links a new object at the end of the collection (id index and field-table slot
// included).
void hvCollectionAppend(HvCollection* coll, HvObject* obj);
// Unlinks the object from its collection and forgets its field values.
void hvCollectionUnlink(HvObject* obj);
// Changes the id, keeping the collection's index current.
void hvObjectSetId(HvObject* obj, int32_t id);
// Copies a C text into a std::string (null as "").
std::string hvText(const char* s);
// Bounded copy into a caller's buffer (size <= 0: untouched).
void hvCopyOut(const std::string& s, char* buffer, int size);
// Sets one of the extras' texts; an empty text on an object without extras makes none.
void hvSetText(HvObject* obj, std::string HvExtras::*member, const char* text);

// Extent of any object (the empty extent for an empty one).
void hvObjectExtent(const HvObject* obj, Rect2d* rect);
// Extent of a line or polygon with the bulges of its arcs.
void hvLineExtent(const LiLine* line, Rect2d* rect);
// Frees every element of the line.
void hvLineClearElms(LiLine* line);
// The line changed: its kept extent is dropped.
inline void hvTouch(const LiLine* line) { line->extentValid = false; }
inline void hvTouch(const LiElm* elm) { hvTouch(elm->owner); }
// Clothoid parameters of an element ((0, 0, 0) when never set) and their setter.
HvClothoid hvClothoidOf(const LiElm* elm);
void hvSetClothoid(LiElm* elm, const HvClothoid& c);

// ---- Element helpers (elements.cpp) ------------------------------------------------------

// The element belongs to the line.
inline bool hvOwns(const LiLine* line, const LiElm* elm) {
    return line != nullptr && elm != nullptr && elm->owner == line;
}
// The element's point as callers see it: a 2D line gives its common height as z.
Point3d hvElmPoint(const LiLine* line, const LiElm* elm);
// New straight element at p after pos (null: at the end).
LiElm* hvInsertAfter(LiLine* line, LiElm* pos, const Point3d& p);
// Unlinks and frees one element.
void hvRemoveElm(LiLine* line, LiElm* elm);
// First element of the part that holds elm.
const LiElm* hvPartStart(const LiElm* elm);
// Element at the far end of the segment that starts at elm (a three-point arc's end
// for type 2; the part's first element for the closing segment of a closed line);
// null when the segment does not exist.
const LiElm* hvSegmentEnd(const LiLine* line, const LiElm* elm);

// Centre form of an arc: radius > 0, start angle and signed sweep (counter-clockwise
// positive), radians.
struct HvArc {
    Point2d centre;
    double radius;
    double start;
    double sweep;
};
// Arc data of the segment that starts at elm (type 1 or 2); false for other segments
// and for arcs the plane geometry cannot form.
bool hvSegmentArc(const LiLine* line, const LiElm* elm, HvArc* arc);
