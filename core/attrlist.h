// Attribute lists: the one container of named attribute values that readers, writers,
// the object filter, the cross-reference table, the environment and the host exchange.
// Also StringArray (growable array of fixed-size texts), the helpers that copy a list
// into the named fields of a host object, and a few small text and point helpers.
//
// Items keep insertion order and names need not be unique (lookups take the first).
// Names hold at most 59 characters and values at most 9999; longer texts are cut,
// never rejected. An item is about 10 KB, so lists are cleared and reused per object:
// vAttrListClear keeps the memory. Pointers returned by the getters stay valid only
// until the next append.
#pragma once

#include "base/geom/types.h"
#include "platform/hv2gr/vi.h"

inline constexpr int kAttrNameSize = 60;
inline constexpr int kAttrValueSize = 10000;

struct AttributeItem {
    int flag;  // 1: to be set as a host field; 0: carried but not set
    char name[kAttrNameSize];
    char value[kAttrValueSize];
};

struct AttributeList {
    int capacity;
    int count;
    AttributeItem *items;
};

// New empty list with room for capacity items (0 allowed); null when memory runs out.
AttributeList *pAttrListNew(int capacity);
// New list holding a copy of every item, capacity = count.
AttributeList *pAttrListDup(const AttributeList *list);
void vAttrListFree(AttributeList *list);
void vAttrListClear(AttributeList *list);
// Clears dst and appends a copy of every item of src.
void vAttrListCopy(AttributeList *dst, const AttributeList *src);
// Appends an item (texts cut); the capacity doubles when full (0 becomes 1). 1; 0 only
// when memory runs out.
int boAttrListAdd(AttributeList *list, const char *name, const char *value, int flag);
int iAttrListCount(const AttributeList *list);
// Index of the first item with exactly that name (case-sensitive), -1 when none.
int iAttrListIndexOf(const AttributeList *list, const char *name);
// Index of the first item with that name and value; a value "*" matches any value.
int iAttrListFindPair(const AttributeList *list, const char *name, const char *value);
// "" / 0 for an index outside the list.
const char *sAttrListGetName(const AttributeList *list, int index);
const char *sAttrListGetValue(const AttributeList *list, int index);
int iAttrListGetFlag(const AttributeList *list, int index);
// Value of the first item with exactly that name; "" when none (never null).
const char *sAttrListLookup(const AttributeList *list, const char *name);
// 1 after the change, 0 for an index outside the list.
int boAttrListSetName(AttributeList *list, const char *name, int index);
int boAttrListSetValue(AttributeList *list, const char *value, int index);
// The value becomes the first length characters of src (at most 9999; a terminator in
// src ends it early).
int boAttrListSetValueN(AttributeList *list, const char *src, int length, int index);

// ---- StringArray --------------------------------------------------------------------

struct StringArray {
    int elementSize;  // bytes per element, terminator included
    int count;
    int capacity;
    char *data;  // capacity * elementSize bytes
};

StringArray *pStrArrayNew(int capacity, int elementSize);
// Appends text cut to elementSize-1 characters; one free element always remains.
void vStrArrayAdd(StringArray *array, const char *text);
int boStrArrayContains(const StringArray *array, const char *text);
int iStrArrayCount(const StringArray *array);
// Null at or past count.
const char *sStrArrayGet(const StringArray *array, int index);
void vStrArrayClear(StringArray *array);
void vStrArrayFree(StringArray *array);

// ---- Host fields --------------------------------------------------------------------

// Sets one named field of a host object; a name the field list lacks is added first
// (so every object of the collection gets that field, empty for the others).
void vAttrSetHostField(ViFields *fields, void *object, const char *name, const char *value);
// vAttrSetHostField for every item with a nonzero flag, in list order.
void vAttrListToHostFields(ViFields *fields, void *object, const AttributeList *list);
// Copies every attribute field (after the fixed ones) of the source object into the
// same-named field of the destination object, adding names the destination lacks.
void vAttrCopyHostFields(ViFields *srcFields, ViFields *dstFields, void *srcObject,
                         void *dstObject);

// ---- Small helpers ------------------------------------------------------------------

// 1 when the coordinates each differ by at most 1e-8.
int boCnvPoint2dEqual(const Point2d &a, const Point2d &b);
int boCnvPoint3dEqual(const Point3d &a, const Point3d &b);
int boCnvPointEqual(const Point3d &a, const Point3d &b, int is3d);
// Every ',' becomes '.' in place, and the other way round.
void vCnvDecimalCommaToPoint(char *text);
void vCnvDecimalPointToComma(char *text);
// Bounded copy of src into buffer (unless they are the same), then the buffer is
// converted in place from the Windows code page to the OEM one, or back.
void vCnvAnsiToOemCopy(const char *src, char *buffer, int size);
void vCnvOemToAnsiCopy(const char *src, char *buffer, int size);
