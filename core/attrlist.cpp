// Attribute lists, string arrays, host field helpers and small helpers.
#include "core/attrlist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/str.h"

namespace {

// Shared guard of the indexed getters and setters. It tests against count, not capacity, so items
// left behind by vAttrListClear cannot be reached, and a null list counts as having no valid
// index.
bool validIndex(const AttributeList *list, int index) {
    return list && index >= 0 && index < list->count;
}

}  // namespace

AttributeList *pAttrListNew(int capacity) {
    if (capacity < 0) capacity = 0;
    // calloc zeroes count and items, so a list made with capacity 0 has a null items pointer until
    // boAttrListAdd allocates the first block.
    auto *list = static_cast<AttributeList *>(calloc(1, sizeof(AttributeList)));
    if (!list) return nullptr;
    if (capacity > 0) {
        list->items = static_cast<AttributeItem *>(calloc(capacity, sizeof(AttributeItem)));
        if (!list->items) {
            free(list);
            return nullptr;
        }
    }
    list->capacity = capacity;
    return list;
}

AttributeList *pAttrListDup(const AttributeList *list) {
    if (!list) return nullptr;
    AttributeList *copy = pAttrListNew(list->count);
    if (!copy) return nullptr;
    // The items hold their texts inline, so one block copy duplicates names, values and flags with
    // no pointers shared between the lists. An empty source is skipped because items may be null
    // on both sides.
    if (list->count > 0) memcpy(copy->items, list->items, sizeof(AttributeItem) * list->count);
    copy->count = list->count;
    return copy;
}

void vAttrListFree(AttributeList *list) {
    if (!list) return;
    // One block holds all items and their texts, so nothing has to be freed per item.
    free(list->items);
    free(list);
}

void vAttrListClear(AttributeList *list) {
    if (list) list->count = 0;
}

void vAttrListCopy(AttributeList *dst, const AttributeList *src) {
    // Copying a list onto itself must stop here: the clear below would set the shared count to 0
    // and lose every item.
    if (!dst || dst == src) return;
    vAttrListClear(dst);
    if (!src) return;
    for (int i = 0; i < src->count; ++i) {
        const AttributeItem &it = src->items[i];
        // When growing fails, dst keeps the items appended so far, a leading part of src. The
        // caller gets no sign of it except the count.
        if (!boAttrListAdd(dst, it.name, it.value, it.flag)) return;
    }
}

// Growing may move the items block, so name and value must not point into this same list.
int boAttrListAdd(AttributeList *list, const char *name, const char *value, int flag) {
    if (!list) return 0;
    if (list->count >= list->capacity) {
        // Keeps the doubling within int: a capacity of 2^30 doubled would overflow.
        if (list->capacity > (1 << 29)) return 0;
        int capacity = list->capacity == 0 ? 1 : list->capacity * 2;
        void *grown = realloc(list->items, sizeof(AttributeItem) * static_cast<size_t>(capacity));
        // A failed realloc leaves the old block in place, so the list is still valid and
        // unchanged. That is why items and capacity are assigned only after this test.
        if (!grown) return 0;
        list->items = static_cast<AttributeItem *>(grown);
        list->capacity = capacity;
    }
    // The slot may still hold an older item from before a clear, so flag, name and value are all
    // written before count makes it visible.
    AttributeItem &it = list->items[list->count];
    it.flag = flag;
    sStrCopyN(it.name, name ? name : "", kAttrNameSize);
    sStrCopyN(it.value, value ? value : "", kAttrValueSize);
    ++list->count;
    return 1;
}

int iAttrListCount(const AttributeList *list) {
    return list ? list->count : 0;
}

int iAttrListIndexOf(const AttributeList *list, const char *name) {
    if (!list || !name) return -1;
    for (int i = 0; i < list->count; ++i) {
        if (strcmp(list->items[i].name, name) == 0) return i;
    }
    return -1;
}

int iAttrListFindPair(const AttributeList *list, const char *name, const char *value) {
    if (!list || !name || !value) return -1;
    // The asterisk is a wildcard only as the searched value. With items A=1 and A=2, searching A
    // with "*" gives index 0, and searching A with "2" gives index 1.
    const bool any = strcmp(value, "*") == 0;
    for (int i = 0; i < list->count; ++i) {
        const AttributeItem &it = list->items[i];
        if (strcmp(it.name, name) == 0 && (any || strcmp(it.value, value) == 0)) return i;
    }
    return -1;
}

const char *sAttrListGetName(const AttributeList *list, int index) {
    return validIndex(list, index) ? list->items[index].name : "";
}

const char *sAttrListGetValue(const AttributeList *list, int index) {
    return validIndex(list, index) ? list->items[index].value : "";
}

int iAttrListGetFlag(const AttributeList *list, int index) {
    return validIndex(list, index) ? list->items[index].flag : 0;
}

const char *sAttrListLookup(const AttributeList *list, const char *name) {
    // A null list or name also gives -1 here, so this one test covers every failed lookup.
    int i = iAttrListIndexOf(list, name);
    return i < 0 ? "" : list->items[i].value;
}

int boAttrListSetName(AttributeList *list, const char *name, int index) {
    if (!validIndex(list, index)) return 0;
    sStrCopyN(list->items[index].name, name ? name : "", kAttrNameSize);
    return 1;
}

int boAttrListSetValue(AttributeList *list, const char *value, int index) {
    if (!validIndex(list, index)) return 0;
    sStrCopyN(list->items[index].value, value ? value : "", kAttrValueSize);
    return 1;
}

int boAttrListSetValueN(AttributeList *list, const char *src, int length, int index) {
    if (!validIndex(list, index)) return 0;
    char *value = list->items[index].value;
    int n = 0;
    if (src) {
        // The length is tested before src[n] is read, so src needs no terminator within its first
        // length characters. For example, "AB12" with length 2 stores "AB"; a null src or a length
        // of 0 or less stores an empty value.
        while (n < length && n < kAttrValueSize - 1 && src[n] != '\0') {
            value[n] = src[n];
            ++n;
        }
    }
    value[n] = '\0';
    return 1;
}

// ---- StringArray --------------------------------------------------------------------

StringArray *pStrArrayNew(int capacity, int elementSize) {
    // At least 1, because vStrArrayAdd grows by doubling and a capacity of 0 would stay 0.
    if (capacity < 1) capacity = 1;
    if (elementSize < 1) elementSize = 1;
    auto *array = static_cast<StringArray *>(calloc(1, sizeof(StringArray)));
    if (!array) return nullptr;
    array->data = static_cast<char *>(calloc(capacity, elementSize));
    if (!array->data) {
        free(array);
        return nullptr;
    }
    array->elementSize = elementSize;
    array->capacity = capacity;
    return array;
}

void vStrArrayAdd(StringArray *array, const char *text) {
    if (!array) return;
    // The new count reaching the capacity doubles it, so one free element remains.
    if (array->count + 1 >= array->capacity) {
        // Dividing by the element size bounds the bytes, not just the elements: at most 2^29
        // before doubling and 2^30 after. Past the limit the text is dropped, which shows only in
        // the unchanged count.
        if (array->capacity > (1 << 29) / array->elementSize) return;
        // With capacity 4 and count 3, the array grows to 8 before the fourth text is stored.
        int capacity = array->capacity * 2;
        void *grown = realloc(array->data, static_cast<size_t>(capacity) * array->elementSize);
        if (!grown) return;
        array->data = static_cast<char *>(grown);
        array->capacity = capacity;
    }
    sStrCopyN(array->data + static_cast<size_t>(array->count) * array->elementSize,
              text ? text : "", array->elementSize);
    ++array->count;
}

int boStrArrayContains(const StringArray *array, const char *text) {
    if (!array || !text) return 0;
    for (int i = 0; i < array->count; ++i) {
        // Compares with the stored, cut text, so a search text longer than elementSize-1
        // characters is not found even if it was added.
        if (strcmp(array->data + static_cast<size_t>(i) * array->elementSize, text) == 0) return 1;
    }
    return 0;
}

int iStrArrayCount(const StringArray *array) {
    return array ? array->count : 0;
}

const char *sStrArrayGet(const StringArray *array, int index) {
    // Null rather than "" lets a caller tell the end of the array from a stored empty text.
    if (!array || index < 0 || index >= array->count) return nullptr;
    return array->data + static_cast<size_t>(index) * array->elementSize;
}

void vStrArrayClear(StringArray *array) {
    if (array) array->count = 0;
}

void vStrArrayFree(StringArray *array) {
    if (!array) return;
    free(array->data);
    free(array);
}

// ---- Host fields --------------------------------------------------------------------

void vAttrSetHostField(ViFields *fields, void *object, const char *name, const char *value) {
    if (!fields || !object || !name) return;
    int index = iViFieldsIndexByName(fields, name);
    if (index < 0) {
        // The new field goes last: with 5 fields its index is 5 and the count becomes 6. If the
        // count cannot be raised, the value is not set.
        index = iViFieldsGetCount(fields);
        if (iViFieldsSetCount(fields, index + 1) != index + 1) return;
        // The name must be set so that the next lookup finds this field instead of adding another.
        sViFieldsSetFieldName(fields, index, name);
    }
    sViFieldsSetField(fields, object, index, value ? value : "");
}

void vAttrListToHostFields(ViFields *fields, void *object, const AttributeList *list) {
    if (!list) return;
    for (int i = 0; i < list->count; ++i) {
        const AttributeItem &it = list->items[i];
        // Fields are found by name, so when two flagged items share a name the later value stands.
        if (it.flag) vAttrSetHostField(fields, object, it.name, it.value);
    }
}

void vAttrCopyHostFields(ViFields *srcFields, ViFields *dstFields, void *srcObject,
                         void *dstObject) {
    if (!srcFields || !dstFields || !srcObject || !dstObject) return;
    // Read once, so fields appended during the loop are not visited when both tables are the same.
    const int count = iViFieldsGetCount(srcFields);
    for (int i = iViFieldsFixedCount(srcFields); i < count; ++i) {
        // Copies: texts of a table move when a table changes, and both may be one.
        const std::string name = sViFieldsGetFieldName(srcFields, i);
        const std::string value = sViFieldsGetField(srcFields, srcObject, i);
        vAttrSetHostField(dstFields, dstObject, name.c_str(), value.c_str());
    }
}

// ---- Small helpers ------------------------------------------------------------------

namespace {
constexpr double kPointTolerance = 1e-8;
}

int boCnvPoint2dEqual(const Point2d &a, const Point2d &b) {
    // The tolerance applies per axis, not to the distance, and equality does not chain: x values
    // 0, 0.8e-8 and 1.6e-8 match their neighbours, but the first and last differ.
    return std::fabs(a.x - b.x) <= kPointTolerance && std::fabs(a.y - b.y) <= kPointTolerance;
}

int boCnvPoint3dEqual(const Point3d &a, const Point3d &b) {
    return std::fabs(a.x - b.x) <= kPointTolerance && std::fabs(a.y - b.y) <= kPointTolerance &&
           std::fabs(a.z - b.z) <= kPointTolerance;
}

int boCnvPointEqual(const Point3d &a, const Point3d &b, int is3d) {
    if (is3d) return boCnvPoint3dEqual(a, b);
    // Drops z, so (1, 2, 5) and (1, 2, 9) are equal when is3d is 0.
    return boCnvPoint2dEqual(Point2d{a.x, a.y}, Point2d{b.x, b.y});
}

void vCnvDecimalCommaToPoint(char *text) {
    for (char *p = text; p && *p; ++p) {
        // Replaces each comma without parsing numbers, so "1.234,5" becomes "1.234.5".
        if (*p == ',') *p = '.';
    }
}

void vCnvDecimalPointToComma(char *text) {
    for (char *p = text; p && *p; ++p) {
        if (*p == '.') *p = ',';
    }
}

void vCnvAnsiToOemCopy(const char *src, char *buffer, int size) {
    if (!buffer || size <= 0) return;
    // When src is the buffer itself, it must already hold a terminated text, since size is not
    // applied to it. A null src gives an empty text.
    if (src != buffer) sStrCopyN(buffer, src ? src : "", size);
    vCpAnsiToOem(buffer, buffer, strlen(buffer));
}

void vCnvOemToAnsiCopy(const char *src, char *buffer, int size) {
    if (!buffer || size <= 0) return;
    // Same rule as in vCnvAnsiToOemCopy: the copy cuts to size first, and the length converted is
    // that of the cut text.
    if (src != buffer) sStrCopyN(buffer, src ? src : "", size);
    vCpOemToAnsi(buffer, buffer, strlen(buffer));
}
