// Inside of the host geometry model: the records behind the opaque handles of hv2gr.h
// and the hooks the field tables (vi.cpp) use. Not installed, not exported.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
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
// blocks never move.
//
// Every block also has a 32-bit index in its pool, and records link each other by these
// indexes rather than by pointers: an object's index is its slot (its row in the field
// table), and the objects of a collection and the elements of a line form doubly linked
// lists of indexes. A record keeps no index of its own: its predecessor's link (or the
// list's head) gives it. An object knows its collection by the collection's number in
// the process's table of collections. Free objects (LiLineCreate and its twins) are heap records with a
// small head of their own (HvFreeHead) before them; a free line keeps its elements in a
// pool of its own.
//
// What few objects carry (GUIDs, a point's second text, rotation and label offsets, the
// caller's data pointer, clothoid parameters) lives in an HvExtras record made on first
// use and kept aside (a collection's extras table, a free object's head), so a plain
// point costs its coordinates and its links only. Labels, which whole collections of
// points may carry, have a store of their own in the collection (HvLabels): a labelled
// object costs its text and a 32-bit offset; a free object keeps its label in its
// extras.

// No block, no link.
inline constexpr uint32_t kHvNone = 0xFFFFFFFFu;

// Room for more elements at the end of v: the capacity at least doubles when it grows, so
// that making room a little at a time stays linear. Throws like reserve.
template <class V>
void hvReserveMore(V& v, size_t more) {
    if (v.capacity() - v.size() >= more) return;
    v.reserve(std::max(v.size() + more, v.size() * 2));
}

class HvPool {
public:
    // Blocks of blockSize bytes aligned to align (a power of two); the first chunk holds
    // firstChunkBlocks of them (rounded up to a power of two), and chunks double up to
    // 256 KiB, from then on slabs of huge pages shared with the other pools (model.cpp).
    HvPool(size_t blockSize, size_t align, size_t firstChunkBlocks = 64);
    ~HvPool();
    HvPool(const HvPool&) = delete;
    HvPool& operator=(const HvPool&) = delete;

    // A block of blockSize bytes (uninitialised) and its index (when index is not
    // null); null when memory runs out or the indexes are used up.
    void* allocate(uint32_t* index = nullptr);
    // Returns a block of this pool, with its index, for reuse.
    void release(void* block, uint32_t index);
    // The block of an index handed out by allocate and not released since.
    void* at(uint32_t index) const {
        return pages_[index >> pageShift_] + static_cast<size_t>(index & pageMask_) * blockSize_;
    }
    // Frees every chunk: all blocks of the pool are gone, and indexes start again at 0.
    void clear();
    size_t blockSize() const { return blockSize_; }

private:
    struct FreeBlock {
        FreeBlock* next;
        uint32_t index;
    };
    struct Chunk {
        char* base;
        size_t bytes;
        bool mapped;  // a shared slab (else from malloc)
    };
    bool addChunk();

    size_t blockSize_;
    size_t firstChunkBlocks_;
    // Indexes map to blocks page by page: a page is a run of pageMask_ + 1 blocks in one
    // chunk (every chunk holds whole pages), and pages_ has the address of each.
    unsigned pageShift_;
    uint32_t pageMask_;
    std::vector<char*> pages_;
    std::vector<Chunk> chunks_;
    uint32_t nextIndex_ = 0;  // index of the block at cursor_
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

// Asks for the pages of a growing array of hvBigAllocate a few chunks past its end to be
// made ahead on a thread of their own (see model.cpp), so the writer does not wait for
// them: for the array's data, capacity and size in bytes. Nothing for a block from the
// heap. Taking at most kHvFillAheadChunks chunks past the end, a capacity reserved for a
// count from a file costs no more memory than the data that actually comes.
inline constexpr size_t kHvFillAheadChunks = 4;
void hvFillAhead(const void* data, size_t capacityBytes, size_t sizeBytes);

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

// Calls hvFillAhead as the array's data enters each 2 MiB chunk: before a value is added
// at its end.
template <class T>
void hvFillAheadOf(const HvArray<T>& v) {
    constexpr size_t kStep = size_t{2} << 20;
    const size_t capacity = v.capacity() * sizeof(T);
    const size_t size = v.size() * sizeof(T);
    if (capacity >= kStep && size % kStep < sizeof(T)) hvFillAhead(v.data(), capacity, size);
}

// Tags at the start of every collection and object record, so a hook that receives an
// untyped pointer can tell what it holds. An object's tag is the first 16 bits of its
// record, which no collection's tag begins with.
inline constexpr uint32_t kHvCollectionMagic = 0x4C4F4348u;  // "HCOL"
inline constexpr uint16_t kHvObjectMagic = 0x4F48u;          // "HO"

// No slot: a free object, which has no row in any field table of its own.
inline constexpr uint32_t kHvNoSlot = kHvNone;

struct HvObject;
struct HvExtras;

// The labels of a collection's objects: each text (with its terminating zero) in a
// block of a byte store, reached by a 32-bit offset that the object keeps (HvObject,
// HvExtras). Blocks come in a few sizes, and a freed block is reused by the next label of
// its size, so changing and deleting labels never grows the store past what its labels
// once needed at the same time. A label's bytes stay where they are until that label
// changes or goes.
class HvLabels {
public:
    HvLabels();
    ~HvLabels();
    HvLabels(const HvLabels&) = delete;
    HvLabels& operator=(const HvLabels&) = delete;

    // The label at an offset of add or replace.
    const char* at(uint32_t offset) const { return text(offset); }
    // Stores the n bytes at label (no zero among them; n > 0); their offset, or kHvNone
    // when memory or the store's offsets run out. label may be a label of this store.
    uint32_t add(const char* label, size_t n);
    // The label at offset becomes those n bytes: its new offset (offset itself when the
    // block holds them), or kHvNone with the old label kept.
    uint32_t replace(uint32_t offset, const char* label, size_t n);
    // The label at offset goes.
    void remove(uint32_t offset);
    // Every label goes and the store's memory with them.
    void clear();

private:
    // Offsets map to bytes by pages of the store's range: a chunk is a run of whole
    // pages, and a block lies in one chunk.
    static constexpr unsigned kBytePageBits = 12;
    static constexpr uint32_t kBytePage = uint32_t{1} << kBytePageBits;
    // Block sizes: multiples of 8 up to 256 bytes, then powers of two.
    static constexpr size_t kClasses = 32 + 23;

    char* text(uint32_t offset) const { return bytes_[offset >> kBytePageBits] + (offset & (kBytePage - 1)); }
    uint32_t allocate(unsigned cls);
    void release(uint32_t offset, unsigned cls);
    bool addChunk(size_t bytes);

    std::vector<char*> bytes_;
    std::vector<char*> chunks_;
    size_t cursor_ = 0;  // offset of the next unused byte of the newest chunk
    size_t end_ = 0;
    size_t nextChunk_ = kBytePage;
    uint32_t free_[kClasses];  // the first free block of each size, kHvNone for none
};

// The elements of a collection's lines, or of one free line: their blocks, and the radii
// of arcs by radius (few elements have one) by element index.
struct HvElms {
    explicit HvElms(size_t firstChunkBlocks);
    HvPool pool;
    std::unordered_map<uint32_t, double> radii;
};

struct HvCollection {
    uint32_t magic = kHvCollectionMagic;
    int kind = 0;
    int owner = 0;
    uint32_t number = kHvNone;  // in the table of collections
    ViFields* fields = nullptr;
    // The objects in creation order, by slot.
    uint32_t first = kHvNone;
    uint32_t last = kHvNone;
    int count = 0;
    // Blocks of the collection's objects (a block's index is its object's slot) and the
    // elements of its lines (null until used).
    HvPool* objects = nullptr;
    HvElms* elements = nullptr;
    // Extras of the collection's objects, by the index an object keeps; freed entries
    // are null and handed out again.
    std::vector<HvExtras*> extras;
    // The objects' labels (null until one has a label).
    HvLabels* labels = nullptr;
    std::vector<uint32_t> freeExtras;
    // Id index, built by vLiLinesHashId and kept current from then on.
    bool hashed = false;
    std::unordered_map<int32_t, std::vector<HvObject*>> byId;
};

struct HvClothoid {
    double a, b, c;
};

struct HvExtras {
    std::string label;  // a free object's label
    // A pooled object's label: its offset in the collection's label store (kHvNone: none).
    uint32_t labelAt = kHvNone;
    std::string guid;
    std::string text;  // a point's second text, a text's name
    double rotation = 0.0;
    double labelDx = 0.0;
    double labelDy = 0.0;
    void* data = nullptr;
    // Parameters of a line's clothoid elements (those ever set), by element.
    std::unordered_map<const LiElm*, HvClothoid> clothoids;
};

// Object flags.
inline constexpr uint8_t kHvPooled = 1;  // a block of its collection's pool (else free)
// A pooled object whose only extra is its label: its extras word is the label's offset
// in the collection's label store, and it has no extras record.
inline constexpr uint8_t kHvLabelOnly = 2;

// 24 bytes.
struct HvObject {
    uint16_t magic = kHvObjectMagic;
    uint8_t kind = 0;
    uint8_t flags = 0;
    int32_t id = 0;
    // Neighbours in the collection, by slot.
    uint32_t prev = kHvNone;
    uint32_t next = kHvNone;
    // The object's entry in its collection's extras table (kHvNone: no extras), or its
    // label's offset (kHvLabelOnly); a free object keeps its extras in its head.
    uint32_t extras = kHvNone;
    // The collection's number (kHvNone for a free object).
    uint32_t home = kHvNone;
};

// What a free object has besides its record: its extras and, for a line, the pool of
// its elements. It lies kHvFreeHeadBytes before the record, in the same heap block.
struct HvFreeHead {
    HvExtras* extras = nullptr;
    HvElms* elements = nullptr;
};
inline constexpr size_t kHvFreeHeadBytes = 16;
static_assert(sizeof(HvFreeHead) <= kHvFreeHeadBytes);

inline HvFreeHead* hvFreeHead(const HvObject* obj) {
    return reinterpret_cast<HvFreeHead*>(reinterpret_cast<char*>(const_cast<HvObject*>(obj)) - kHvFreeHeadBytes);
}

struct LiLines : HvCollection {};
struct PoPoints : HvCollection {};
struct TeTexts : HvCollection {};
struct TrNets : HvCollection {};
struct PtClouds : HvCollection {};

// 40 bytes: clothoid parameters and radii, which few elements have, are kept aside (the
// line's extras, the radii of HvElms); the neighbours are indexes in the pool of the
// line's elements.
struct LiElm {
    Point3d p{0.0, 0.0, kHv2grNoHeight};
    uint32_t prev = kHvNone;
    uint32_t next = kHvNone;
    uint32_t line = 0;  // the serial of the line it belongs to
    int8_t type = kLiElmStraight;
    int8_t large = 0;  // type 1
};

struct LiLine : HvObject {
    // The elements in order, by index in the line's element pool.
    uint32_t first = kHvNone;
    uint32_t last = kHvNone;
    int count = 0;
    // Tells the line's elements from those of every other line (no two lines made by
    // the process share one until 2^32 lines have been made).
    uint32_t serial = 0;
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

static_assert(sizeof(HvObject) == 24 && sizeof(LiElm) == 40 && sizeof(PoPoint) == 48,
              "the records of the largest collections keep their sizes");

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

// ---- Collections by number, walking by index ------------------------------------------------

// The table of collections: pages of kHvCollectionPage entries, made on first use and
// kept; a page's entries are written only while its collection is made or deleted.
inline constexpr uint32_t kHvCollectionPageBits = 10;
inline constexpr uint32_t kHvCollectionPage = uint32_t{1} << kHvCollectionPageBits;
inline constexpr uint32_t kHvCollectionPages = 1024;
// Exported: the inline readers below (the label of an object, for one) read it from
// outside the library too.
extern HV2GR_API std::atomic<HvCollection**> gHvCollections[kHvCollectionPages];

// Gives the collection a number (kHvNone when the table is full) and takes it back.
uint32_t hvCollectionRegister(HvCollection* coll);
void hvCollectionUnregister(HvCollection* coll);

inline HvCollection* hvCollectionAt(uint32_t number) {
    if (number == kHvNone) return nullptr;
    return gHvCollections[number >> kHvCollectionPageBits].load(std::memory_order_acquire)[number & (kHvCollectionPage - 1)];
}
// The object's collection, null for a free object.
inline HvCollection* hvCollOf(const HvObject* obj) { return hvCollectionAt(obj->home); }

inline HvObject* hvObjectAt(const HvCollection* coll, uint32_t slot) {
    return slot == kHvNone ? nullptr : static_cast<HvObject*>(coll->objects->at(slot));
}
inline HvObject* hvFirstObject(const HvCollection* coll) { return hvObjectAt(coll, coll->first); }
inline HvObject* hvNextObject(const HvCollection* coll, const HvObject* obj) {
    return hvObjectAt(coll, obj->next);
}
// The slot of one of the collection's objects: what its predecessor (or the collection)
// links to.
inline uint32_t hvSlotOf(const HvCollection* coll, const HvObject* obj) {
    return obj->prev != kHvNone ? hvObjectAt(coll, obj->prev)->next : coll->first;
}

// The line's elements and their pool (null while it has none).
inline HvElms* hvElms(const LiLine* line) {
    const HvCollection* coll = hvCollOf(line);
    return coll != nullptr ? coll->elements : hvFreeHead(line)->elements;
}
inline HvPool* hvElmPool(const LiLine* line) {
    HvElms* elms = hvElms(line);
    return elms != nullptr ? &elms->pool : nullptr;
}
inline LiElm* hvElmAt(const LiLine* line, uint32_t index) {
    return index == kHvNone ? nullptr : static_cast<LiElm*>(hvElmPool(line)->at(index));
}
inline LiElm* hvFirst(const LiLine* line) { return hvElmAt(line, line->first); }
inline LiElm* hvLast(const LiLine* line) { return hvElmAt(line, line->last); }
inline LiElm* hvNext(const LiLine* line, const LiElm* elm) { return hvElmAt(line, elm->next); }
inline LiElm* hvPrev(const LiLine* line, const LiElm* elm) { return hvElmAt(line, elm->prev); }
// The index of one of the line's elements: what its predecessor (or the line) links to.
inline uint32_t hvElmIndex(const LiLine* line, const LiElm* elm) {
    return elm->prev != kHvNone ? hvElmAt(line, elm->prev)->next : line->first;
}

// ---- Extras ---------------------------------------------------------------------------

// The object's extras, made on first use; null only when memory runs out.
HvExtras* hvExtras(HvObject* obj);
// The object's extras when it has any, else null.
inline const HvExtras* hvExtrasIf(const HvObject* obj) {
    if (obj->home == kHvNone) return (obj->flags & kHvPooled) != 0 ? nullptr : hvFreeHead(obj)->extras;
    if ((obj->flags & kHvLabelOnly) != 0) return nullptr;
    return obj->extras != kHvNone ? hvCollOf(obj)->extras[obj->extras] : nullptr;
}
inline HvExtras* hvExtrasIf(HvObject* obj) {
    return const_cast<HvExtras*>(hvExtrasIf(static_cast<const HvObject*>(obj)));
}
// Frees the object's extras and label (it has none from then on).
void hvDropExtras(HvObject* obj);
// The extras' texts, "" (and 0) when the object has none.
inline const std::string& hvNoText() {
    static const std::string empty;
    return empty;
}
// The object's label, "" when none (null, or a pooled object out of its collection).
inline const char* hvLabelText(const HvObject* obj) {
    if (obj == nullptr) return "";
    const HvCollection* coll = hvCollOf(obj);
    if (coll != nullptr && (obj->flags & kHvLabelOnly) != 0) return coll->labels->at(obj->extras);
    const HvExtras* x = hvExtrasIf(obj);
    if (x == nullptr) return "";
    if (coll == nullptr) return x->label.c_str();
    return x->labelAt != kHvNone ? coll->labels->at(x->labelAt) : "";
}
inline std::string_view hvLabel(const HvObject* obj) { return hvLabelText(obj); }
inline const std::string& hvGuid(const HvObject* obj) {
    const HvExtras* x = obj != nullptr ? hvExtrasIf(obj) : nullptr;
    return x != nullptr ? x->guid : hvNoText();
}
inline double hvPointRotation(const PoPoint* p) {
    const HvExtras* x = hvExtrasIf(p);
    return x != nullptr ? x->rotation : 0.0;
}
inline double hvPointLabelDx(const PoPoint* p) {
    const HvExtras* x = hvExtrasIf(p);
    return x != nullptr ? x->labelDx : 0.0;
}
inline double hvPointLabelDy(const PoPoint* p) {
    const HvExtras* x = hvExtrasIf(p);
    return x != nullptr ? x->labelDy : 0.0;
}

// ---- Shared inner helpers (model.cpp) ------------------------------------------------

// Doubly linked lists of indexes (objects of a collection, elements of a line); at(i)
// is the record of index i. Links the record of index i after the one of index pos, or
// at the end when pos is kHvNone.
template <class At>
void hvListInsertAfter(uint32_t& first, uint32_t& last, uint32_t pos, uint32_t i, At at) {
    if (pos == kHvNone) pos = last;
    auto* node = at(i);
    node->prev = pos;
    node->next = pos != kHvNone ? at(pos)->next : first;
    if (pos != kHvNone) {
        at(pos)->next = i;
    } else {
        first = i;
    }
    if (node->next != kHvNone) {
        at(node->next)->prev = i;
    } else {
        last = i;
    }
}

template <class At>
void hvListUnlink(uint32_t& first, uint32_t& last, uint32_t i, At at) {
    auto* node = at(i);
    if (node->prev != kHvNone) {
        at(node->prev)->next = node->next;
    } else {
        first = node->next;
    }
    if (node->next != kHvNone) {
        at(node->next)->prev = node->prev;
    } else {
        last = node->prev;
    }
    node->prev = node->next = kHvNone;
}

// Links a new object, a block of the collection's pool with that index (its slot), at
// the end of the collection (id index included).
void hvCollectionAppend(HvCollection* coll, HvObject* obj, uint32_t slot);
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
// Sets the object's label (null or "": none); left as it was when memory runs out.
void hvSetLabel(HvObject* obj, const char* label);

// Extent of any object (the empty extent for an empty one).
void hvObjectExtent(const HvObject* obj, Rect2d* rect);
// Extent of a line or polygon with the bulges of its arcs.
void hvLineExtent(const LiLine* line, Rect2d* rect);
// Frees every element of the line.
void hvLineClearElms(LiLine* line);
// The line changed: its kept extent is dropped.
inline void hvTouch(const LiLine* line) { line->extentValid = false; }
// Clothoid parameters of one of the line's elements ((0, 0, 0) when never set) and
// their setter.
HvClothoid hvClothoidOf(const LiLine* line, const LiElm* elm);
void hvSetClothoid(LiLine* line, LiElm* elm, const HvClothoid& c);
// The radius kept for one of the line's elements (0 when none) and its setter (false
// when memory runs out).
double hvRadiusOf(const LiLine* line, const LiElm* elm);
bool hvSetRadius(LiLine* line, LiElm* elm, double radius);

// ---- Element helpers (elements.cpp) ------------------------------------------------------

// The element belongs to the line.
inline bool hvOwns(const LiLine* line, const LiElm* elm) {
    return line != nullptr && elm != nullptr && elm->line == line->serial;
}
// The element's point as callers see it: a 2D line gives its common height as z.
Point3d hvElmPoint(const LiLine* line, const LiElm* elm);
// New straight element at p after pos (null: at the end).
LiElm* hvInsertAfter(LiLine* line, LiElm* pos, const Point3d& p);
// Unlinks and frees one element.
void hvRemoveElm(LiLine* line, LiElm* elm);
// First element of the part that holds elm.
const LiElm* hvPartStart(const LiLine* line, const LiElm* elm);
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
