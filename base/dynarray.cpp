/*
 * Stores elements as raw bytes in one heap block behind a separately allocated header. Both append
 * functions make room through resize when needed and then write through putTail, which alone
 * raises the count. Access by index passes inRange before elemAt computes an address. Elements are
 * copied and moved bytewise and dropped without cleanup, so they must be types that tolerate this,
 * and whatever they point to remains the caller's concern.
 */
#include "base/dynarray.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool inRange(const DynArray *array, int32_t index) { return array && index >= 0 && index < array->count; }

// Checks nothing itself; putTail calls it with index equal to count, the slot behind the last
// element. Both factors are widened first, since 100000 elements of 50000 bytes exceed 32 bits.
char *elemAt(const DynArray *array, int32_t index) {
    return static_cast<char *>(array->data) + static_cast<size_t>(index) * static_cast<size_t>(array->elemSize);
}

// Reallocates the storage to capacity elements; false (storage untouched) on failure.
// A source *src that lies inside the old storage (appending a copy of an element of the
// same array) is moved along with it.
bool resize(DynArray *array, int64_t capacity, const void **src) {
    if (capacity > INT32_MAX) return false;
    // The addresses are saved as integers before realloc, because the old pointers may not be used
    // once the block has moved. A null source is never inside.
    auto base = reinterpret_cast<uintptr_t>(array->data);
    auto at = reinterpret_cast<uintptr_t>(*src);
    size_t oldBytes = static_cast<size_t>(array->capacity) * static_cast<size_t>(array->elemSize);
    bool inside = array->data && at >= base && at < base + oldBytes;
    void *p = std::realloc(array->data, static_cast<size_t>(capacity) * static_cast<size_t>(array->elemSize));
    if (!p) return false;
    array->data = p;
    array->capacity = static_cast<int32_t>(capacity);
    if (inside) *src = static_cast<char *>(p) + (at - base);
    return true;
}

// Places n elements from src (zeros for null) behind the last one and counts them.
void *putTail(DynArray *array, const void *src, int32_t n) {
    char *at = elemAt(array, array->count);
    size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(array->elemSize);
    if (src)
        std::memcpy(at, src, bytes);
    else
        std::memset(at, 0, bytes);
    // Capacity is not checked here; the caller must have made room for n elements.
    array->count += n;
    return at;
}

}  // namespace

DynArray *pArrCreate(int32_t elemSize) {
    if (elemSize <= 0) return nullptr;
    // calloc leaves count and capacity 0 and data null, so the first growth acts as a plain
    // allocation.
    auto *array = static_cast<DynArray *>(std::calloc(1, sizeof(DynArray)));
    if (array) array->elemSize = elemSize;
    return array;
}

void *pArrAppend(DynArray *array, const void *src) {
    if (!array || array->count >= INT32_MAX - 1) return nullptr;
    int64_t newCount = int64_t{array->count} + 1;
    // Growth comes one element early: with 31 elements in 32 places, the next append first
    // enlarges the storage to 64.
    if (newCount >= array->capacity) {
        // 32 first, doubling up to 4096 elements, then steps of 4096: the count stays
        // below the capacity after every append.
        int64_t cap = array->capacity;
        while (newCount >= cap) cap = cap == 0 ? 32 : cap <= 4095 ? cap * 2 : cap + 4096;
        if (cap > INT32_MAX) cap = INT32_MAX;
        if (!resize(array, cap, &src)) return nullptr;
    }
    return putTail(array, src, 1);
}

int32_t pArrAppendMany(DynArray *array, const void *block, int32_t n) {
    if (!array || n <= 0) return 0;
    int64_t need = int64_t{array->count} + n;
    if (need > INT32_MAX) return 0;
    // Unlike pArrAppend, this may fill the storage completely: 5 elements into a new array give
    // capacity 5 and count 5, and a following single append doubles it to 10.
    if (need > array->capacity && !resize(array, int64_t{array->capacity} + n, &block)) return 0;
    putTail(array, block, n);
    return n;
}

int boArrGet(const DynArray *array, int32_t index, void *dst) {
    if (!inRange(array, index) || !dst) return 0;
    std::memcpy(dst, elemAt(array, index), static_cast<size_t>(array->elemSize));
    return 1;
}

int boArrSet(DynArray *array, int32_t index, const void *src) {
    if (!inRange(array, index) || !src) return 0;
    // memmove, because src may overlap the element being overwritten.
    std::memmove(elemAt(array, index), src, static_cast<size_t>(array->elemSize));
    return 1;
}

void *pArrGet(const DynArray *array, int32_t index) { return inRange(array, index) ? elemAt(array, index) : nullptr; }

void vArrRemove(DynArray *array, int32_t index) {
    if (!inRange(array, index)) return;
    // Removing index 1 of 4 moves two elements; removing the last moves none. Capacity stays, but
    // pointers to later elements now see their successors.
    size_t after = static_cast<size_t>(array->count - index - 1) * static_cast<size_t>(array->elemSize);
    if (after > 0) std::memmove(elemAt(array, index), elemAt(array, index + 1), after);
    array->count--;
}

void vArrClear(DynArray *array) {
    if (array) array->count = 0;
}

int32_t iArrCount(const DynArray *array) { return array ? array->count : 0; }

int32_t iArrElemSize(const DynArray *array) { return array ? array->elemSize : 0; }

// Can be non-null with count 0, since vArrClear keeps the storage.
void *pArrData(const DynArray *array) { return array ? array->data : nullptr; }

void vArrFree(DynArray *array) {
    if (!array) return;
    // The storage goes first, as its address is held in the header.
    std::free(array->data);
    std::free(array);
}
