/*
 * Implements singly and doubly linked lists, bare node chains and the block pool that the lists
 * may draw from. Most edits go through a slot: findSlot both proves that an element belongs to a
 * chain and yields the pointer to change, at the cost of a walk from the head. makeElem builds the
 * elements of both list types through allocElem, from the heap or from the list's pool, and
 * freeElem must be given the same pool to undo it. Lists hold no lock, while the pool guards its
 * blocks and counters with a mutex that its first allocation creates.
 */
#include "base/lists.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/msg.h"

// Links live inside the callers' own records (as `MyItem *next`, `MyNode *prev`), so
// they are read and written through memcpy: one pointer-sized move, and no aliasing
// assumption about the record type. A "slot" is the address of a stored pointer: a list
// or chain head variable, or an element itself (its next pointer is its first member).

namespace {

constexpr int32_t kLinkSize = static_cast<int32_t>(sizeof(void *));

void *linkGet(const void *slot) {
    void *p;
    std::memcpy(&p, slot, sizeof p);
    return p;
}

void linkSet(void *slot, void *p) { std::memcpy(slot, &p, sizeof p); }

// The DLinkList's previous pointer follows the next pointer.
void *prevSlot(void *elem) { return static_cast<char *>(elem) + kLinkSize; }

// The slot that points at elem, following next pointers from firstSlot; null when elem
// is null or not in the chain.
void *findSlot(void *firstSlot, const void *elem) {
    // For head -> A -> B the slot of A is the head variable and the slot of B is A itself. A
    // caller can therefore use a slot other than firstSlot as the preceding element.
    if (!elem) return nullptr;
    for (void *slot = firstSlot;;) {
        void *n = linkGet(slot);
        if (!n) return nullptr;
        if (n == elem) return slot;
        slot = n;
    }
}

bool inChain(void *firstSlot, const void *elem) { return findSlot(firstSlot, elem) != nullptr; }

// The node at index (from 0) of the chain that starts at first; null past the end.
void *nthNode(void *first, int32_t index) {
    // Without this test a negative index would skip the loop and return the first node.
    if (index < 0) return nullptr;
    void *e = first;
    while (e && index-- > 0) e = linkGet(e);
    return e;
}

// Frees every heap node of the chain that starts at first.
void freeNodes(void *first) {
    while (first) {
        // The link lies inside the block about to be freed, so it has to be read first.
        void *next = linkGet(first);
        std::free(first);
        first = next;
    }
}

// The last slot of a chain (the one holding null).
void *endSlot(void *firstSlot) {
    // An empty chain gives firstSlot back, so storing into the result appends in that case too.
    void *slot = firstSlot;
    for (void *n = linkGet(slot); n; n = linkGet(slot)) slot = n;
    return slot;
}

// ---- Pool internals ---------------------------------------------------------------------

std::mutex *poolLock(MemPool *pool) {
    // Created once, on first use; a thread that loses the race drops its own mutex.
    std::atomic_ref<void *> ref(pool->lock);
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees a fully constructed mutex.
    void *m = ref.load(std::memory_order_acquire);
    if (m) return static_cast<std::mutex *>(m);
    auto *fresh = new (std::nothrow) std::mutex;
    if (!fresh) return nullptr;
    void *expected = nullptr;
    // When the exchange fails it writes the winner's pointer into expected, which is what this
    // thread then returns.
    if (ref.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return static_cast<std::mutex *>(expected);
}

// The pool's lock when one exists: only allocation creates it, and nothing can have been
// handed out (or released) before the first allocation.
std::unique_lock<std::mutex> lockIfAny(MemPool *pool) {
    void *m = std::atomic_ref<void *>(pool->lock).load(std::memory_order_acquire);
    // Without a mutex the guard is empty and its destructor unlocks nothing.
    return m ? std::unique_lock<std::mutex>(*static_cast<std::mutex *>(m)) : std::unique_lock<std::mutex>();
}

void poolRelease(MemPool *pool, int32_t bytes) {
    auto guard = lockIfAny(pool);
    // Adding in 64 bits lets the counter stop at INT32_MAX where a 32-bit sum would overflow; a
    // negative size counts as 0.
    int64_t sum = static_cast<int64_t>(pool->released) + std::max<int32_t>(bytes, 0);
    pool->released = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// ---- Elements ---------------------------------------------------------------------------

void *allocElem(MemPool *pool, int32_t size) {
    // The lists write a link into the first bytes of every element, so anything smaller than a
    // pointer is refused. Both sources below deliver zeroed memory, which makeElem relies on for
    // the bytes that src does not fill.
    if (size < kLinkSize) return nullptr;
    if (pool) return pPoolAlloc(pool, size);
    return std::calloc(1, static_cast<size_t>(size));
}

// size matters only for the pool's counter; a heap element is freed whole whatever is passed.
void freeElem(MemPool *pool, void *elem, int32_t size) {
    if (!elem) return;
    if (pool)
        poolRelease(pool, size);
    else
        std::free(elem);
}

// A new element of max(size, list size) bytes with copySize bytes of src (when given)
// and cleared links (linkBytes of them).
void *makeElem(MemPool *pool, int32_t listSize, int32_t size, const void *src, int32_t copySize,
               int32_t linkBytes) {
    int32_t allocSize = std::max(size, listSize);
    // allocElem checks for one link only; this test also covers the doubly linked list, whose
    // elements must hold two.
    if (allocSize < linkBytes) return nullptr;
    void *elem = allocElem(pool, allocSize);
    if (!elem) return nullptr;
    if (src && copySize > 0) std::memcpy(elem, src, static_cast<size_t>(std::min(copySize, allocSize)));
    // The links are cleared after the copy because src may itself be a list element, and its links
    // would otherwise lead the new element into the other list.
    std::memset(elem, 0, static_cast<size_t>(linkBytes));
    return elem;
}

// ---- SLinkList internals ----------------------------------------------------------------

// Links elem into the slot (the head or an element's next) in front of what it holds.
void sLinkAt(SLinkList *list, void *slot, void *elem) {
    // What the slot holds is read before it is overwritten, or the rest of the list would be lost.
    // A null there means elem goes last, so the tail must follow.
    void *next = linkGet(slot);
    linkSet(elem, next);
    linkSet(slot, elem);
    if (!next) list->tail = elem;
    list->count++;
}

void sUnlinkAt(SLinkList *list, void *slot) {
    void *elem = linkGet(slot);
    void *next = linkGet(elem);
    linkSet(slot, next);
    // Removing the last element makes the one in front of it the tail, and that element is the
    // slot itself. Only when the slot is the head variable is the list now empty.
    if (!next) list->tail = (slot == &list->head) ? nullptr : slot;
    linkSet(elem, nullptr);
    list->count--;
}

// The tail is the slot that holds null, so appending needs no walk; an empty list uses the head
// variable instead.
void sAppend(SLinkList *list, void *elem) {
    sLinkAt(list, list->tail ? list->tail : static_cast<void *>(&list->head), elem);
}

// Element creation shared by pSLinkNew, SLinkNewSizeObj and pSLinkNewObj.
void *sNew(SLinkList *list, int32_t size, void *before, const void *src, int32_t copySize) {
    if (!list) return nullptr;
    void *slot = nullptr;
    if (before) {
        slot = findSlot(&list->head, before);
        // The message does not end the call: slot stays null and the element is appended below.
        if (!slot) iMsgError("SLinkNewSizeObj InsertBefore not found");
    }
    // Created before any link changes, so a failed allocation leaves the list intact.
    void *elem = makeElem(list->pool, list->elemSize, size, src, copySize, kLinkSize);
    if (!elem) return nullptr;
    if (slot)
        sLinkAt(list, slot, elem);
    else
        sAppend(list, elem);
    return elem;
}

// ---- DLinkList internals ----------------------------------------------------------------

void dLinkBefore(DLinkList *list, void *before, void *elem) {
    // before is not checked here; the callers test it with dContains first. A foreign element
    // would have its own neighbours relinked while this list's count grew.
    if (!before) {
        linkSet(elem, nullptr);
        linkSet(prevSlot(elem), list->tail);
        if (list->tail)
            linkSet(list->tail, elem);
        else
            list->head = elem;
        list->tail = elem;
    } else {
        // Must be read before the last store of this branch replaces it. It is null when before is
        // the head, and then elem becomes the head.
        void *prev = linkGet(prevSlot(before));
        linkSet(elem, before);
        linkSet(prevSlot(elem), prev);
        if (prev)
            linkSet(prev, elem);
        else
            list->head = elem;
        linkSet(prevSlot(before), elem);
    }
    list->count++;
}

// The stored previous pointer saves the search that the singly linked list needs, but nothing here
// proves membership. An element that is not linked has null links and would empty the head and
// tail, so callers check dContains first.
void dUnlink(DLinkList *list, void *elem) {
    void *next = linkGet(elem);
    void *prev = linkGet(prevSlot(elem));
    if (prev)
        linkSet(prev, next);
    else
        list->head = next;
    if (next)
        linkSet(prevSlot(next), prev);
    else
        list->tail = prev;
    linkSet(elem, nullptr);
    linkSet(prevSlot(elem), nullptr);
    list->count--;
}

bool dContains(DLinkList *list, const void *elem) { return inChain(&list->head, elem); }

void *dNew(DLinkList *list, void *before, const void *src, int32_t copySize) {
    if (!list) return nullptr;
    // An unknown before turns into an append without a message, unlike in sNew.
    if (before && !dContains(list, before)) before = nullptr;
    void *elem = makeElem(list->pool, list->elemSize, list->elemSize, src, copySize, 2 * kLinkSize);
    if (!elem) return nullptr;
    dLinkBefore(list, before, elem);
    return elem;
}

// Copies everything behind the first linkBytes bytes of an element.
void copyPayload(int32_t elemSize, int32_t linkBytes, void *dst, const void *src) {
    // With 40-byte elements and one 8-byte link, bytes 8 to 39 are copied. The links stay out of
    // it, so both elements keep their places in their lists.
    if (!dst || !src || dst == src || elemSize <= linkBytes) return;
    std::memmove(static_cast<char *>(dst) + linkBytes, static_cast<const char *>(src) + linkBytes,
                 static_cast<size_t>(elemSize - linkBytes));
}

}  // namespace

// ---- SLinkList ----------------------------------------------------------------------------

void vSLinkInit(SLinkList *list, int32_t elemSize, MemPool *pool) {
    // The header is overwritten without looking at it, so elements it still held are not freed; a
    // filled list needs vSLinkFree first.
    if (!list) return;
    *list = SLinkList{};
    list->elemSize = elemSize;
    list->pool = pool;
}

void *pSLinkNew(SLinkList *list, void *before, const void *src) {
    return list ? sNew(list, list->elemSize, before, src, list->elemSize) : nullptr;
}

void *SLinkNewSizeObj(SLinkList *list, int32_t size, void *before, const void *src) {
    // size serves as both element size and copy length, so src must be readable for that many
    // bytes. In a list of 32-byte elements, size 48 allocates and copies 48 bytes, while size 20
    // allocates 32, copies 20 and leaves 12 zero.
    return sNew(list, size, before, src, size);
}

void *pSLinkNewObj(SLinkList *list, void *before, const void *src, int32_t size) {
    if (!list) return nullptr;
    // Only a notice: the element is still created, at the list's own size.
    if (size != list->elemSize) iMsgError("pSLinkNewObj: Wrong size of object in list");
    // A smaller object than the list's elements gives only its own bytes.
    return sNew(list, list->elemSize, before, src, std::min(size, list->elemSize));
}

void *pSLinkNewAfter(SLinkList *list, void *after, const void *src) {
    if (!list) return nullptr;
    // Behind after is after's own next slot; a null after means the head slot.
    void *slot = &list->head;
    // The link is an element's first member, so after can serve directly as the slot behind
    // itself.
    if (after) slot = inChain(&list->head, after) ? after : endSlot(&list->head);
    void *elem = makeElem(list->pool, list->elemSize, list->elemSize, src, list->elemSize, kLinkSize);
    if (!elem) return nullptr;
    sLinkAt(list, slot, elem);
    return elem;
}

int32_t iSLinkCount(const SLinkList *list) { return list ? list->count : 0; }

void *pSLinkGet(const SLinkList *list, int32_t index) { return list ? nthNode(list->head, index) : nullptr; }

void *pSLinkPrev(const SLinkList *list, const void *elem) {
    if (!list) return nullptr;
    if (!elem) return list->tail;
    void *slot = findSlot(const_cast<void **>(&list->head), elem);
    // The head variable is a slot but no element, so the head has no predecessor to return.
    if (!slot || slot == &list->head) return nullptr;
    return slot;
}

// elem must not be linked anywhere: its next pointer is overwritten, which would cut off whatever
// followed it in its old chain.
void vSLinkInsert(SLinkList *list, void *before, void *elem) {
    if (!list || !elem) return;
    if (!before) {
        sAppend(list, elem);
        return;
    }
    if (void *slot = findSlot(&list->head, before)) sLinkAt(list, slot, elem);
}

void vSLinkUnlink(SLinkList *list, void *elem) {
    if (!list) return;
    if (void *slot = findSlot(&list->head, elem)) sUnlinkAt(list, slot);
}

void vSLinkMove(SLinkList *list, void *elem, void *before) {
    if (!list || !elem || elem == before) return;
    void *slot = findSlot(&list->head, elem);
    // Both elements are checked before anything changes; otherwise an unknown before would leave
    // elem unlinked and in no list.
    if (!slot || (before && !inChain(&list->head, before))) return;
    sUnlinkAt(list, slot);
    // The insert searches for before again because unlinking can change its slot: if elem stood
    // directly in front of it, that slot was elem.
    vSLinkInsert(list, before, elem);
}

void vSLinkDelete(SLinkList *list, void *elem) {
    if (!list) return;
    void *slot = findSlot(&list->head, elem);
    if (!slot) return;
    sUnlinkAt(list, slot);
    freeElem(list->pool, elem, list->elemSize);
}

void vSLinkFree(SLinkList *list) {
    if (!list) return;
    if (list->pool) {
        // Pooled elements are not visited; only their total size is booked, so 100 elements of 40
        // bytes add 4000. The product is formed in 64 bits and capped before it is narrowed.
        poolRelease(list->pool,
                    static_cast<int32_t>(std::min<int64_t>(int64_t{list->count} * list->elemSize, INT32_MAX)));
    } else {
        freeNodes(list->head);
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

void vSLinkCopy(const SLinkList *src, SLinkList *dst, MemPool *pool) {
    if (!src || !dst) return;
    // Resets dst before src is read, so the two must be different lists, and elements dst held
    // before are not freed.
    vSLinkInit(dst, src->elemSize, pool);
    for (void *e = src->head; e; e = linkGet(e))
        if (!pSLinkNew(dst, nullptr, e)) return;
}

// Collects the node addresses in an array, sorts the array and relinks the nodes in its order. The
// records themselves do not move, so pointers to them stay valid.
void *pSLinkSortNodes(void *first, LinkCompare compare) {
    if (!compare) return first;
    size_t n = 0;
    for (void *e = first; e; e = linkGet(e)) n++;
    if (n < 2) return first;
    void **nodes = static_cast<void **>(std::malloc(n * sizeof(void *)));
    if (!nodes) return first;
    size_t i = 0;
    for (void *e = first; e; e = linkGet(e)) nodes[i++] = e;
    std::qsort(nodes, n, sizeof(void *), compare);
    for (i = 0; i + 1 < n; i++) linkSet(nodes[i], nodes[i + 1]);
    // The node now last may have had a successor before the sort; leaving that link in place could
    // close the chain into a ring.
    linkSet(nodes[n - 1], nullptr);
    first = nodes[0];
    std::free(nodes);
    return first;
}

void vSLinkSort(SLinkList *list, LinkCompare compare) {
    if (!list || !list->head) return;
    list->head = pSLinkSortNodes(list->head, compare);
    // Sorting changes only the links, so the tail is found again by a walk. The list is not empty
    // here, which means the slot found is a real element.
    list->tail = endSlot(&list->head);
}

// For A B C D and elem C, D is linked to A, B ends the list and C becomes the head, giving C D A
// B. The old tail must be linked before list->tail is replaced. No element is added or removed, so
// count stays as it is.
int vSLinkRotate(SLinkList *list, void *elem) {
    if (!list || !elem || elem == list->head) return 0;
    void *slot = findSlot(&list->head, elem);
    if (!slot) return 0;
    // The old tail links to the old head and the element in front of elem ends the list.
    linkSet(list->tail, list->head);
    linkSet(slot, nullptr);
    list->tail = slot;
    list->head = elem;
    return 1;
}

void vSLinkReverse(SLinkList *list) {
    if (!list) return;
    void *prev = nullptr;
    void *e = list->head;
    // The old head ends up last, so it can be recorded as the tail before the links are turned;
    // for an empty list this is null.
    list->tail = e;
    while (e) {
        // Turning the link destroys the way forward, so the next element is saved first.
        void *next = linkGet(e);
        linkSet(e, prev);
        prev = e;
        e = next;
    }
    list->head = prev;
}

void vSLinkDeleteAt(SLinkList *list, void **link) {
    if (!list || !link) return;
    // vSLinkDelete looks the element up from the head again, so nothing happens if *link is null
    // or leads to an element of another list.
    vSLinkDelete(list, linkGet(link));
}

MemPool *pSLinkGetPool(const SLinkList *list) { return list ? list->pool : nullptr; }

void vSLinkCopyPayload(const SLinkList *list, void *dst, const void *src) {
    if (list) copyPayload(list->elemSize, kLinkSize, dst, src);
}

// ---- DLinkList ----------------------------------------------------------------------------

void vDLinkInit(DLinkList *list, int32_t elemSize, MemPool *pool) {
    if (!list) return;
    *list = DLinkList{};
    list->elemSize = elemSize;
    list->pool = pool;
}

void *pDLinkNew(DLinkList *list, void *before, const void *src) {
    return list ? dNew(list, before, src, list->elemSize) : nullptr;
}

void *pDLinkNewObj(DLinkList *list, void *before, const void *src, int32_t size) {
    if (!list) return nullptr;
    // As in pSLinkNewObj the message does not stop the creation; the copy is limited to the
    // smaller of the two sizes.
    if (size != list->elemSize) iMsgError("pDLinkNewObj: Wrong size of object to copy");
    return dNew(list, before, src, std::min(size, list->elemSize));
}

void *pDLinkInsert(DLinkList *list, void *before, void *elem) {
    if (!list || !elem) return nullptr;
    // elem comes back whether or not it was linked, so the result does not tell the caller which
    // happened.
    if (before && !dContains(list, before)) return elem;
    dLinkBefore(list, before, elem);
    return elem;
}

int32_t iDLinkCount(const DLinkList *list) { return list ? list->count : 0; }

void *pDLinkGet(const DLinkList *list, int32_t index) { return list ? nthNode(list->head, index) : nullptr; }

void *pDLinkGetHead(const DLinkList *list) { return list ? list->head : nullptr; }

void vDLinkUnlink(DLinkList *list, void *elem) {
    if (list && dContains(list, elem)) dUnlink(list, elem);
}

void vDLinkMove(DLinkList *list, void *elem, void *before) {
    if (!list || !elem || elem == before) return;
    // Tested before unlinking, so a refused move leaves the list exactly as it was.
    if (!dContains(list, elem) || (before && !dContains(list, before))) return;
    dUnlink(list, elem);
    dLinkBefore(list, before, elem);
}

void vDLinkDelete(DLinkList *list, void *elem) {
    if (!list || !dContains(list, elem)) return;
    dUnlink(list, elem);
    freeElem(list->pool, elem, list->elemSize);
}

void vDLinkFree(DLinkList *list) {
    if (!list) return;
    // Same release rule as the singly linked list; the layouts agree on head and tail.
    SLinkList s{list->head, list->tail, list->count, list->elemSize, list->pool};
    // Only the next links are followed, so the singly linked routine can do the work. It resets
    // just the temporary header, which is why the real one is cleared afterwards.
    vSLinkFree(&s);
    list->head = list->tail = nullptr;
    list->count = 0;
}

void vDLinkCopy(const DLinkList *src, DLinkList *dst, MemPool *pool) {
    if (!src || !dst) return;
    // dst is reset first, so it must not be the same list as src, and its former elements are not
    // freed.
    vDLinkInit(dst, src->elemSize, pool);
    for (void *e = src->head; e; e = linkGet(e))
        if (!pDLinkNew(dst, nullptr, e)) return;
}

void vDLinkSort(DLinkList *list, LinkCompare compare) {
    if (!list || !list->head) return;
    // The sort handles next links only. The loop below rebuilds every previous pointer from the
    // new order, and its last element becomes the tail.
    list->head = pSLinkSortNodes(list->head, compare);
    void *prev = nullptr;
    for (void *e = list->head; e; e = linkGet(e)) {
        linkSet(prevSlot(e), prev);
        prev = e;
    }
    list->tail = prev;
}

void vDLinkCopyPayload(const DLinkList *list, void *dst, const void *src) {
    if (list) copyPayload(list->elemSize, 2 * kLinkSize, dst, src);
}

// ---- Node chain ---------------------------------------------------------------------------

void *pChainNew(void **head, void *before, int32_t size) {
    if (!head || size < kLinkSize) return nullptr;
    void *node = std::calloc(1, static_cast<size_t>(size));
    if (!node) return nullptr;
    // The node is zeroed and linked nowhere, as vChainInsert requires; a before outside the chain
    // leads to an append there.
    vChainInsert(head, before, node);
    return node;
}

void vChainFree(void **head) {
    if (!head) return;
    freeNodes(linkGet(head));
    linkSet(head, nullptr);
}

void vChainDelete(void **head, void *node) {
    if (!head) return;
    if (void *slot = findSlot(head, node)) {
        // The slot takes over the node's successor while the node can still be read.
        linkSet(slot, linkGet(node));
        std::free(node);
    }
}

int32_t iChainCount(void *const *head) {
    if (!head) return 0;
    int32_t n = 0;
    for (void *e = linkGet(head); e; e = linkGet(e)) n++;
    return n;
}

void *pChainGet(void *const *head, int32_t index) { return head ? nthNode(linkGet(head), index) : nullptr; }

int32_t iChainCopy(void **dstHead, void *const *srcHead, int32_t size) {
    if (!dstHead) return -1;
    // Done before any source node is read, so failures from here on leave an empty chain. The two
    // heads must be different variables, or the source chain would be lost.
    linkSet(dstHead, nullptr);
    if (size < kLinkSize) return -1;
    int32_t n = 0;
    // last is the slot for the next copy, starting with the head variable, so each append is a
    // single store.
    void *last = dstHead;
    for (void *e = srcHead ? linkGet(srcHead) : nullptr; e; e = linkGet(e)) {
        void *node = std::malloc(static_cast<size_t>(size));
        if (!node) {
            vChainFree(dstHead);
            return -1;
        }
        std::memcpy(node, e, static_cast<size_t>(size));
        // The copied bytes include the source's next pointer. Clearing it keeps the new chain
        // terminated after each step, which vChainFree needs if a later allocation fails.
        linkSet(node, nullptr);
        linkSet(last, node);
        last = node;
        n++;
    }
    return n;
}

void vChainInsert(void **head, void *before, void *node) {
    if (!head || !node) return;
    void *slot = before ? findSlot(head, before) : nullptr;
    // The end slot holds null, so the node linked there ends the chain without a special case.
    if (!slot) slot = endSlot(head);
    linkSet(node, linkGet(slot));
    linkSet(slot, node);
}

void vChainUnlink(void **head, void *node) {
    if (!head) return;
    if (void *slot = findSlot(head, node)) {
        linkSet(slot, linkGet(node));
        linkSet(node, nullptr);
    }
}

void vChainMove(void **head, void *node, void *before) {
    if (!head || !node || node == before) return;
    // Checked first because vChainInsert appends when it does not find before, which would turn an
    // invalid move into a move to the end.
    if (!inChain(head, node) || (before && !inChain(head, before))) return;
    vChainUnlink(head, node);
    vChainInsert(head, before, node);
}

// ---- MemPool ------------------------------------------------------------------------------

// A block's data follows its 16-byte header, so pooled records are 16-byte aligned at
// the block start and 8-byte aligned after it (requests are rounded to 8).
struct PoolBlock {
    PoolBlock *next;
    int32_t size;  // data bytes
    int32_t unused;
};
// Block data starts one header behind the block's address, so the header size decides the
// alignment of the first record.
static_assert(sizeof(PoolBlock) == 16);

namespace {

char *blockData(PoolBlock *b) { return reinterpret_cast<char *>(b + 1); }

// The caller must set the pool's current block afterwards, since the old one may be among those
// freed.
void freeBlocksAfter(PoolBlock *b) {
    PoolBlock *n = b->next;
    b->next = nullptr;
    while (n) {
        PoolBlock *next = n->next;
        std::free(n);
        n = next;
    }
}

}  // namespace

void vPoolInit(MemPool *pool, int32_t blockSize) {
    if (!pool) return;
    *pool = MemPool{};
    // With a block size of 0 each request gets a block of its own, exactly as large as the rounded
    // request.
    pool->blockSize = std::max(blockSize, 0);
}

void *pPoolAlloc(MemPool *pool, int32_t size) {
    // The upper limit keeps the rounding below from overflowing.
    if (!pool || size <= 0 || size > INT32_MAX - 7) return nullptr;
    // A request for 13 bytes takes 16, and one for 16 stays 16.
    int32_t need = (size + 7) & ~7;
    std::mutex *m = poolLock(pool);
    if (!m) return nullptr;
    std::lock_guard<std::mutex> guard(*m);
    // With 100 bytes left, a request for 200 opens a new block; the 100 are not used again and
    // count as used in iPoolBytesUsed.
    if (!pool->current || pool->bytesLeft < need) {
        // A request larger than the block size gets a block that it fills completely, so the next
        // request starts another.
        int32_t dataSize = std::max(pool->blockSize, need);
        auto *b = static_cast<PoolBlock *>(std::calloc(1, sizeof(PoolBlock) + static_cast<size_t>(dataSize)));
        if (!b) return nullptr;
        b->size = dataSize;
        if (pool->current)
            pool->current->next = b;
        else
            pool->first = b;
        pool->current = b;
        pool->bytesLeft = dataSize;
    }
    // Bytes not yet handed out are always zero (calloc'd, or zeroed by vPoolFreeTail).
    char *p = blockData(pool->current) + (pool->current->size - pool->bytesLeft);
    // The free part lies at the block's end: with 16384 data bytes and 16368 left, the record
    // starts at offset 16.
    pool->bytesLeft -= need;
    return p;
}

void vPoolFree(MemPool *pool) {
    if (!pool) return;
    PoolBlock *b = pool->first;
    while (b) {
        PoolBlock *next = b->next;
        std::free(b);
        b = next;
    }
    // The mutex is deleted without being taken, so no other thread may use the pool during this
    // call. All records from the pool become invalid here, and lists bound to it must not touch
    // their old elements afterwards.
    delete static_cast<std::mutex *>(pool->lock);
    int32_t blockSize = pool->blockSize;
    *pool = MemPool{};
    // The block size survives the reset, so the pool can serve again at once; its next allocation
    // creates a new lock.
    pool->blockSize = blockSize;
}

void vPoolFreeTail(MemPool *pool, void *mark) {
    if (!pool) return;
    bool outside = false;
    {
        auto guard = lockIfAny(pool);
        PoolBlock *keep = pool->first;  // a null mark keeps the first block, emptied
        int32_t offset = 0;
        if (mark) {
            keep = nullptr;
            auto at = reinterpret_cast<uintptr_t>(mark);
            for (PoolBlock *b = pool->first; b && !keep; b = b->next) {
                auto start = reinterpret_cast<uintptr_t>(blockData(b));
                // The end address counts as inside, so a mark just behind a full block keeps that
                // block whole, with no bytes left.
                if (at >= start && at <= start + static_cast<uintptr_t>(b->size)) {
                    keep = b;
                    // Rounded up so that later requests stay 8-byte aligned.
                    offset = static_cast<int32_t>(std::min<uintptr_t>((at - start + 7) & ~uintptr_t{7},
                                                                      static_cast<uintptr_t>(b->size)));
                }
            }
            outside = !keep;
        }
        // An empty pool with a null mark has no block to keep, so nothing changes and no message
        // follows.
        if (keep) {
            freeBlocksAfter(keep);
            // pPoolAlloc hands out memory without clearing it, so the bytes given back must be
            // zeroed here.
            std::memset(blockData(keep) + offset, 0, static_cast<size_t>(keep->size - offset));
            pool->current = keep;
            pool->bytesLeft = keep->size - offset;
        }
    }
    // Shown outside the lock: the box waits for the user.
    if (outside) iMsgError("Free too much of pool tail?");
}

int32_t iPoolBytesUsed(MemPool *pool) {
    if (!pool) return 0;
    auto guard = lockIfAny(pool);
    int64_t total = 0;
    for (PoolBlock *b = pool->first; b; b = b->next) total += b->size;
    // A full first block of 16384 bytes and 200 bytes taken from the second give 16584. Deleted
    // elements still count, because their memory stays in the blocks.
    return static_cast<int32_t>(std::min<int64_t>(total - pool->bytesLeft, INT32_MAX));
}

int32_t iPoolReleased(MemPool *pool) {
    if (!pool) return 0;
    auto guard = lockIfAny(pool);
    return pool->released;
}
