// Contiguous growable array of fixed-size elements.
//
// Element addresses change whenever the array grows, so callers keep indexes, not
// pointers, across appends.
#pragma once

#include <cstdint>

struct DynArray {
    int32_t elemSize;  // bytes per element
    int32_t capacity;  // elements the storage holds
    int32_t count;     // elements in use
    void *data;        // null before the first append
};

// A new empty array; null when elemSize <= 0 or memory runs out.
DynArray *pArrCreate(int32_t elemSize);

// The address of the new last element, copied from src (zero-filled for a null src).
// Before the count reaches the capacity the storage grows: to 32 elements from 0, then
// doubling while the capacity is at most 4095, then by 4096. Null, with the array
// unchanged, when it cannot grow.
void *pArrAppend(DynArray *array, const void *src);

// Appends n elements from block (zero-filled for a null block); a capacity that is short
// grows by n. Returns n, or 0 (array unchanged) for n <= 0 or when it cannot grow.
int32_t pArrAppendMany(DynArray *array, const void *block, int32_t n);

// 1 with element index copied to dst / overwritten from src; 0 for an index outside
// 0..count-1.
int boArrGet(const DynArray *array, int32_t index, void *dst);
int boArrSet(DynArray *array, int32_t index, const void *src);

// The element's address; null for an index outside 0..count-1.
void *pArrGet(const DynArray *array, int32_t index);

// Removes element index, moving the following ones down one place; nothing for an
// index outside 0..count-1.
void vArrRemove(DynArray *array, int32_t index);

// Count 0, storage kept.
void vArrClear(DynArray *array);

int32_t iArrCount(const DynArray *array);
int32_t iArrElemSize(const DynArray *array);
void *pArrData(const DynArray *array);

// Frees storage and header.
void vArrFree(DynArray *array);
