// Inside of the host geometry model: the records behind the opaque handles of hv2gr.h
// and the hooks the field tables (vi.cpp) use. Not installed, not exported.
#pragma once

#include <cstdint>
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

// ---- Records --------------------------------------------------------------------------

// Tags at the start of every collection and object record, so a hook that receives an
// untyped pointer can tell what it holds.
inline constexpr uint32_t kHvCollectionMagic = 0x4C4F4348u;  // "HCOL"
inline constexpr uint32_t kHvObjectMagic = 0x4A424F48u;      // "HOBJ"

struct HvObject;

struct HvCollection {
    uint32_t magic = kHvCollectionMagic;
    int kind = 0;
    int owner = 0;
    ViFields* fields = nullptr;
    HvObject* first = nullptr;
    HvObject* last = nullptr;
    int count = 0;
    // Id index, built by vLiLinesHashId and kept current from then on.
    bool hashed = false;
    std::unordered_map<int32_t, std::vector<HvObject*>> byId;
};

struct HvObject {
    uint32_t magic = kHvObjectMagic;
    int kind = 0;
    HvCollection* coll = nullptr;  // null for a free object
    HvObject* prev = nullptr;
    HvObject* next = nullptr;
    int32_t id = 0;
    std::string label;
    std::string guid;
};

struct LiLines : HvCollection {};
struct PoPoints : HvCollection {};
struct TeTexts : HvCollection {};
struct TrNets : HvCollection {};
struct PtClouds : HvCollection {};

struct LiElm {
    LiLine* owner = nullptr;
    LiElm* prev = nullptr;
    LiElm* next = nullptr;
    Point3d p{0.0, 0.0, kHv2grNoHeight};
    int type = kLiElmStraight;
    double radius = 0.0;  // type 1
    int large = 0;        // type 1
    double a = 0.0, b = 0.0, c = 0.0;  // type 4
};

struct LiLine : HvObject {
    LiElm* first = nullptr;
    LiElm* last = nullptr;
    int count = 0;
    bool is3d = true;
    bool closed = false;
    double height = kHv2grNoHeight;
    void* data = nullptr;
};

struct PoPoint : HvObject {
    Point3d p{0.0, 0.0, 0.0};
    Point2d p2{0.0, 0.0};  // mirror of p's x and y for pPoPointGetP2d
    double rotation = 0.0;
    double labelDx = 0.0;
    double labelDy = 0.0;
    std::string text;
};

struct TeText : HvObject {
    Point3d p{0.0, 0.0, kHv2grNoHeight};
    Point2d p2{0.0, 0.0};
    double rotation = 0.0;
    int align = 0;
    std::string name;
};

struct HvTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
};

// Points, triangles and per-point attributes; a cloud simply has no triangles.
struct HvNet : HvObject {
    std::vector<Point3d> points;
    std::vector<HvTriangle> triangles;
    std::vector<int32_t> attrib[kTrNetAttribCount];
    bool useAttrib[kTrNetAttribCount] = {false, false};
    double offset[2] = {0.0, 0.0};
};

struct TrNet : HvNet {};
struct PtCloud : HvNet {};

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

// Links a new object at the end of the collection (id index included).
void hvCollectionAppend(HvCollection* coll, HvObject* obj);
// Unlinks the object from its collection and forgets its field values.
void hvCollectionUnlink(HvObject* obj);
// Changes the id, keeping the collection's index current.
void hvObjectSetId(HvObject* obj, int32_t id);
// Copies a C text into a std::string (null as "").
std::string hvText(const char* s);
// Bounded copy into a caller's buffer (size <= 0: untouched).
void hvCopyOut(const std::string& s, char* buffer, int size);

// Extent of any object (the empty extent for an empty one).
void hvObjectExtent(const HvObject* obj, Rect2d* rect);
// Extent of a line or polygon with the bulges of its arcs.
void hvLineExtent(const LiLine* line, Rect2d* rect);
// Frees every element of the line.
void hvLineClearElms(LiLine* line);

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
