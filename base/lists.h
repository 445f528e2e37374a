// Intrusive lists of fixed-size records and the block pool they may draw from.
//
// A list owns its elements. Each element is one allocation of the list's element size
// whose first member(s) are the links, the caller's payload following them:
//
//     struct MyItem { MyItem *next; int32_t value; char name[20]; };   // SLinkList
//     struct MyNode { MyNode *next; MyNode *prev; double x, y; };       // DLinkList
//
// Elements come zero-filled from the heap, or from a MemPool when the list is bound to
// one. Pool memory is never given back piecemeal: deleting a pooled element only adds
// its size to the pool's released-bytes counter; the memory returns with vPoolFree.
//
// Lists are not locked (one thread per list). A pool locks its own allocations, so
// several lists in several threads may share one pool.
#pragma once

#include <cstdint>

struct MemPool;

// ---- SLinkList -----------------------------------------------------------------------

// Invariants: head is null exactly when tail is null; tail's next is null; count is the
// number of elements in the chain. head and tail point at the caller's element records.
struct SLinkList {
    void *head;
    void *tail;
    int32_t count;
    int32_t elemSize;  // bytes per element, links included
    MemPool *pool;     // null: elements live on the heap
};

// Qsort-style compare: receives pointers to the two element pointers.
using LinkCompare = int (*)(const void *a, const void *b);

// Clears the header and sets element size and pool.
void vSLinkInit(SLinkList *list, int32_t elemSize, MemPool *pool);

// A new zero-filled element (its bytes copied from src when src is given, then the link
// cleared), linked in front of before, or appended when before is null. Null when
// memory runs out.
void *pSLinkNew(SLinkList *list, void *before, const void *src);

// pSLinkNew with an explicit size: the element gets max(size, the list's element size)
// bytes and src gives size of them. A before that is not in the list shows the error
// "SLinkNewSizeObj InsertBefore not found" and the element is appended.
void *SLinkNewSizeObj(SLinkList *list, int32_t size, void *before, const void *src);

// pSLinkNew after the error "pSLinkNewObj: Wrong size of object in list" when size is
// not the list's element size; at most size bytes are taken from src.
void *pSLinkNewObj(SLinkList *list, void *before, const void *src, int32_t size);

// A new element linked behind after, or as the new head when after is null; appended
// when after is not in the list.
void *pSLinkNewAfter(SLinkList *list, void *after, const void *src);

int32_t iSLinkCount(const SLinkList *list);

// The element at index (from 0); null for a negative index or past the end.
void *pSLinkGet(const SLinkList *list, int32_t index);

// The element in front of elem; the tail for a null elem; null for the head or an
// element that is not in the list.
void *pSLinkPrev(const SLinkList *list, const void *elem);

// Links an existing, unlinked element in front of before, or at the end when before is
// null. A before that is not in the list leaves elem unlinked.
void vSLinkInsert(SLinkList *list, void *before, void *elem);

// Unlinks elem without freeing it; nothing when it is not in the list.
void vSLinkUnlink(SLinkList *list, void *elem);

// Moves elem in front of before (to the end for null). Nothing when elem is null, equal
// to before, or either of them is not in the list.
void vSLinkMove(SLinkList *list, void *elem, void *before);

// Unlinks and frees elem; nothing when it is not in the list.
void vSLinkDelete(SLinkList *list, void *elem);

// Frees every element and empties the list (element size and pool kept).
void vSLinkFree(SLinkList *list);

// Initialises dst with src's element size and the given pool, then appends a copy of
// every element of src. Stops at the first element that cannot be allocated.
void vSLinkCopy(const SLinkList *src, SLinkList *dst, MemPool *pool);

// Sorts the list with compare (equal elements in no particular order).
void vSLinkSort(SLinkList *list, LinkCompare compare);

// Sorts a bare chain and returns its new first node; the chain is returned unchanged
// when it has fewer than 2 nodes or memory runs out.
void *pSLinkSortNodes(void *first, LinkCompare compare);

// Makes elem the head, keeping the cyclic order; 0 when elem is already the head or is
// not in the list, else 1.
int vSLinkRotate(SLinkList *list, void *elem);

// Reverses the order in place.
void vSLinkReverse(SLinkList *list);

// Unlinks and frees the element that *link points to (link is &list->head or the next
// member of an element of the list).
void vSLinkDeleteAt(SLinkList *list, void **link);

MemPool *pSLinkGetPool(const SLinkList *list);

// Copies the payload (the bytes behind the link) of src into dst; both are elements of
// list's size.
void vSLinkCopyPayload(const SLinkList *list, void *dst, const void *src);

// ---- DLinkList -----------------------------------------------------------------------

// Invariants as for SLinkList, and head->prev is null and each element's prev is the
// element whose next points to it.
struct DLinkList {
    void *head;
    void *tail;
    int32_t count;
    int32_t elemSize;
    MemPool *pool;
};

void vDLinkInit(DLinkList *list, int32_t elemSize, MemPool *pool);

// A new element (zero-filled or copied from src, links cleared) in front of before, or
// appended when before is null or not in the list. Null when memory runs out.
void *pDLinkNew(DLinkList *list, void *before, const void *src);

// pDLinkNew after the error "pDLinkNewObj: Wrong size of object to copy" when size is
// not the list's element size; at most size bytes are taken from src.
void *pDLinkNewObj(DLinkList *list, void *before, const void *src, int32_t size);

// Links an existing, unlinked element in front of before (at the end for null) and
// returns it; null for a null elem. A before that is not in the list leaves elem
// unlinked.
void *pDLinkInsert(DLinkList *list, void *before, void *elem);

int32_t iDLinkCount(const DLinkList *list);
void *pDLinkGet(const DLinkList *list, int32_t index);
void *pDLinkGetHead(const DLinkList *list);

// Unlinks elem without freeing it; nothing when it is not in the list.
void vDLinkUnlink(DLinkList *list, void *elem);

// Moves elem in front of before (to the end for null); nothing when elem is null, equal
// to before, or either of them is not in the list.
void vDLinkMove(DLinkList *list, void *elem, void *before);

// Unlinks and frees elem; nothing when it is not in the list.
void vDLinkDelete(DLinkList *list, void *elem);

void vDLinkFree(DLinkList *list);
void vDLinkCopy(const DLinkList *src, DLinkList *dst, MemPool *pool);
void vDLinkSort(DLinkList *list, LinkCompare compare);

// Copies the payload (the bytes behind both links) of src into dst.
void vDLinkCopyPayload(const DLinkList *list, void *dst, const void *src);

// ---- Node chain ----------------------------------------------------------------------
// A bare singly linked chain whose head pointer the caller holds. The head variable acts
// as the first link, so any structure whose first member is a pointer can hold a chain.
// Nodes are heap blocks that begin with the next pointer.

// A zero-filled node of size bytes in front of before, or appended (also when before
// is not in the chain). Null when memory runs out or size is smaller than a link.
void *pChainNew(void **head, void *before, int32_t size);

// Frees every node and sets *head to null.
void vChainFree(void **head);

// Unlinks and frees node; nothing when it is not in the chain.
void vChainDelete(void **head, void *node);

int32_t iChainCount(void *const *head);
void *pChainGet(void *const *head, int32_t index);

// *dstHead becomes a new chain of heap nodes of size bytes each, copied from the first
// size bytes of every node of srcHead. Returns the number of nodes, or -1 (and an empty
// *dstHead) when memory runs out or size is smaller than a link.
int32_t iChainCopy(void **dstHead, void *const *srcHead, int32_t size);

// Links an unlinked node in front of before (at the end for null or a before that is
// not in the chain).
void vChainInsert(void **head, void *before, void *node);

// Unlinks node without freeing it; nothing when it is not in the chain.
void vChainUnlink(void **head, void *node);

// Moves node in front of before (to the end for null); nothing when node is null,
// equal to before, or either of them is not in the chain.
void vChainMove(void **head, void *node, void *before);

// ---- MemPool -------------------------------------------------------------------------

struct PoolBlock;

// The pool is itself the first link of its block chain; blocks are appended, so the
// current block is always the last one.
struct MemPool {
    PoolBlock *first;
    int32_t blockSize;   // data bytes of a new block
    int32_t bytesLeft;   // free bytes at the end of the current block
    PoolBlock *current;
    int32_t released;    // bytes of elements deleted from pooled lists
    void *lock;          // a mutex, created on first allocation, deleted by vPoolFree
};

// Sets the block size (a negative one counts as 0) and empties the pool. The pool must
// not hold blocks.
void vPoolInit(MemPool *pool, int32_t blockSize);

// size rounded up to a multiple of 8 bytes of zero-filled memory. A request that does
// not fit in the current block starts a new block of max(blockSize, size) data bytes
// (the rest of the old one is given up). Null when memory runs out or size <= 0.
void *pPoolAlloc(MemPool *pool, int32_t size);

// Frees every block, resets the counters and deletes the lock.
void vPoolFree(MemPool *pool);

// Gives back everything handed out from mark on, zeroed for reuse: a mark in the
// current block frees that block from the mark on; a mark in an earlier block makes it
// current from the mark on and frees the blocks after it; a null mark keeps only the
// first block, emptied. A mark that lies in no block of the pool shows the error
// "Free too much of pool tail?" and changes nothing.
void vPoolFreeTail(MemPool *pool, void *mark);

// Bytes handed out or given up: the data bytes of all blocks minus the bytes left in
// the current one (capped at INT32_MAX).
int32_t iPoolBytesUsed(MemPool *pool);

// The released-bytes counter.
int32_t iPoolReleased(MemPool *pool);
