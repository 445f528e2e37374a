/*
 * Checks the intrusive single and double lists, the bare node chains and the memory pool that can
 * supply list elements. Elements carry their links as their first members, so the list code can
 * work on any struct through void pointers and an element size. Most list tests build elements
 * valued 0, 1, 2 and so on with fill, change the list, then compare the order through values,
 * which also checks the head, tail and count kept in the list header. A recurring rule is that an
 * element of another list must never damage the list it is passed to. The pool tests follow the
 * used and released byte counts through rounding, new blocks, partial frees and use by several
 * threads.
 */
#include "base/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/msg.h"

namespace {

// The link must stay the first member, because the list code treats an element's address as the
// address of its next pointer. The tag lies behind the value and shows how much of a payload was
// copied.
struct Item {
    Item *next;
    int32_t value;
    char tag[4];
};

// Both links come first, next before prev; everything behind them is payload that copies and
// payload transfers may touch.
struct DItem {
    DItem *next;
    DItem *prev;
    int32_t value;
};

// Values in list order, after checking the header's invariants.
std::vector<int> values(const SLinkList &list) {
    std::vector<int> out;
    const Item *last = nullptr;
    for (auto *e = static_cast<const Item *>(list.head); e; e = e->next) {
        out.push_back(e->value);
        last = e;
    }
    // The last element reached by the links must be the stored tail; on an empty list both are
    // null. A stale tail would make the next append write into the wrong element.
    EXPECT_EQ(list.tail, last);
    EXPECT_EQ(list.count, static_cast<int32_t>(out.size()));
    return out;
}

std::vector<int> values(const DLinkList &list) {
    std::vector<int> out;
    const DItem *prev = nullptr;
    for (auto *e = static_cast<const DItem *>(list.head); e; e = e->next) {
        // Each element must point back to the one just visited, and the head back to null, so a
        // wrong link in either direction shows up.
        EXPECT_EQ(e->prev, prev) << "at value " << e->value;
        out.push_back(e->value);
        prev = e;
    }
    EXPECT_EQ(list.tail, prev);
    EXPECT_EQ(list.count, static_cast<int32_t>(out.size()));
    return out;
}

// Appends n elements valued 0 to n - 1 through the given creation function and returns the first
// of them. A null position means the end of the list, and the local source object can be reused
// because its bytes are copied.
template <class List, class Elem>
Elem *fill(List &list, int n, void *(*make)(List *, void *, const void *)) {
    Elem *first = nullptr;
    for (int i = 0; i < n; i++) {
        Elem e{};
        e.value = i;
        auto *p = static_cast<Elem *>(make(&list, nullptr, &e));
        if (!first) first = p;
    }
    return first;
}

// Each test gets an empty heap list of Item and a one-element second list whose element
// is a stranger to the first.
class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        vMsgClearShown();
        vSLinkInit(&list, sizeof(Item), nullptr);
        vSLinkInit(&other, sizeof(Item), nullptr);
        stranger = fill<SLinkList, Item>(other, 1, pSLinkNew);
    }
    void TearDown() override {
        // The second list must come out of each test unchanged, which proves that passing its
        // element to the first list neither relinked nor freed it.
        EXPECT_EQ(values(other), std::vector<int>{0});
        vSLinkFree(&list);
        vSLinkFree(&other);
    }

    SLinkList list, other;
    // Owned by the second list and freed with it, so tests only lend it out as a foreign element.
    Item *stranger = nullptr;
};

TEST_F(Lists, SLinkNewCopiesSourceAndClearsItsLink) {
    // The source carries a made-up link address. If it were copied along with the payload, the
    // next walk over the list would follow it.
    Item src{reinterpret_cast<Item *>(0x1234), 7, {'a', 'b', 'c', 0}};
    auto *e = static_cast<Item *>(pSLinkNew(&list, nullptr, &src));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->value, 7);
    EXPECT_STREQ(e->tag, "abc");
    // Without a source object the new element is all zero bytes, and giving e as the position puts
    // it in front of e.
    auto *zero = static_cast<Item *>(pSLinkNew(&list, e, nullptr));
    EXPECT_EQ(zero->value, 0);
    EXPECT_EQ(values(list), (std::vector<int>{0, 7}));
    vSLinkFree(&list);
    EXPECT_EQ(values(list), std::vector<int>{});
}

TEST_F(Lists, SLinkGetAndPrev) {
    auto *head = fill<SLinkList, Item>(list, 3, pSLinkNew);
    EXPECT_EQ(iSLinkCount(&list), 3);
    EXPECT_EQ(pSLinkGet(&list, 0), head);
    EXPECT_EQ(static_cast<Item *>(pSLinkGet(&list, 2))->value, 2);
    EXPECT_EQ(pSLinkGet(&list, 3), nullptr);
    EXPECT_EQ(pSLinkGet(&list, -1), nullptr);
    // Null stands for the position behind the last element, so its predecessor is the tail. The
    // head and a foreign element both give null, so null alone does not tell them apart.
    EXPECT_EQ(pSLinkPrev(&list, nullptr), list.tail);
    EXPECT_EQ(pSLinkPrev(&list, head), nullptr);
    EXPECT_EQ(pSLinkPrev(&list, list.tail), head->next);
    EXPECT_EQ(pSLinkPrev(&list, stranger), nullptr);
}

TEST_F(Lists, SLinkNewBeforeForeignElementAppendsWithError) {
    fill<SLinkList, Item>(list, 2, pSLinkNew);
    Item src{nullptr, 9, {}};
    auto *e = pSLinkNew(&list, stranger, &src);
    // The new element is not dropped when its position is unknown: it goes to the end, and the
    // error is only reported.
    EXPECT_EQ(list.tail, e);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(strMsgShown(), "SLinkNewSizeObj InsertBefore not found");
    EXPECT_EQ(iMsgShownKind(), kMsgError);
}

TEST_F(Lists, SLinkNewObjWithSmallerObjectTakesOnlyItsBytes) {
    struct Small {
        void *next;
        int32_t value;
    };
    auto *small = new Small{nullptr, 5};  // heap, so reading past it would be caught
    // On a 64-bit build this passes 16 - 4 = 12 bytes, just the link and the value. The element
    // still has the list's full size, and the part not covered by the source must be zero, as the
    // tag shows.
    auto *e = static_cast<Item *>(pSLinkNewObj(&list, nullptr, small, sizeof(Small) - 4));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, 5);
    EXPECT_EQ(e->tag[0], 0);
    EXPECT_EQ(strMsgShown(), "pSLinkNewObj: Wrong size of object in list");
    delete small;
    vSLinkFree(&list);
}

TEST_F(Lists, SLinkNewSizeObjGivesAtLeastTheListSize) {
    // A short element would be over-read by a later copy of the list.
    auto *e = static_cast<Item *>(SLinkNewSizeObj(&list, sizeof(void *), nullptr, nullptr));
    ASSERT_NE(e, nullptr);
    // With only the requested pointer-sized allocation this write would already land behind the
    // element.
    e->value = 3;
    SLinkList copy;
    vSLinkCopy(&list, &copy, nullptr);
    EXPECT_EQ(values(copy), std::vector<int>{3});
    vSLinkFree(&copy);
    vSLinkFree(&list);
    EXPECT_EQ(SLinkNewSizeObj(nullptr, 16, nullptr, nullptr), nullptr);
    SLinkList tiny;
    vSLinkInit(&tiny, 2, nullptr);  // smaller than a link
    // An element that cannot hold its own link could not be chained, so creation fails with null.
    EXPECT_EQ(pSLinkNew(&tiny, nullptr, nullptr), nullptr);
}

TEST_F(Lists, SLinkMove) {
    // Elements 0..4; move element `elem` in front of element `before` (-1: the end).
    struct Case {
        int elem, before;
        std::vector<int> expected;
    } cases[] = {
        {4, 0, {4, 0, 1, 2, 3}},   // the tail becomes head, its predecessor the tail
        {0, -1, {1, 2, 3, 4, 0}},  // head to the end
        {0, 1, {0, 1, 2, 3, 4}},   // already in place
        {2, 2, {0, 1, 2, 3, 4}},   // in front of itself: nothing
        {1, 4, {0, 2, 3, 1, 4}},
        {3, 1, {0, 3, 1, 2, 4}},
        {4, -1, {0, 1, 2, 3, 4}},  // tail to the end
    };
    for (const Case &c : cases) {
        fill<SLinkList, Item>(list, 5, pSLinkNew);
        // Both positions are looked up before the move, since the indexes refer to the original
        // order 0 to 4.
        void *elem = pSLinkGet(&list, c.elem);
        void *before = c.before < 0 ? nullptr : pSLinkGet(&list, c.before);
        vSLinkMove(&list, elem, before);
        EXPECT_EQ(values(list), c.expected) << c.elem << " before " << c.before;
        // An element moved away from the middle or the head still carries its old link; left in
        // place at the end, it would tie the list into a loop.
        EXPECT_EQ(static_cast<Item *>(list.tail)->next, nullptr);
        vSLinkFree(&list);
    }
}

TEST_F(Lists, SLinkMoveWithForeignElementsChangesNothing) {
    fill<SLinkList, Item>(list, 3, pSLinkNew);
    vSLinkMove(&list, pSLinkGet(&list, 1), stranger);  // would otherwise drop element 1
    // A foreign element and a null element are both ignored, so the order and the header stay as
    // they were.
    vSLinkMove(&list, stranger, nullptr);
    vSLinkMove(&list, nullptr, nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(Lists, SLinkInsertUnlinkDelete) {
    fill<SLinkList, Item>(list, 4, pSLinkNew);

    auto *tail = static_cast<Item *>(list.tail);
    vSLinkUnlink(&list, tail);
    // Unlinking clears the element's own link and does not free it; from here the test holds it
    // until it is inserted again.
    EXPECT_EQ(tail->next, nullptr);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
    // Unlike creation, which appends when the position is foreign, inserting an existing element
    // leaves it out, and the caller still holds it.
    vSLinkInsert(&list, stranger, tail);  // before not in the list: stays unlinked
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
    vSLinkInsert(&list, list.head, tail);
    EXPECT_EQ(values(list), (std::vector<int>{3, 0, 1, 2}));

    vSLinkDelete(&list, stranger);  // not in the list: nothing
    vSLinkUnlink(&list, stranger);
    // Deleting the tail, value 2, forces the list to find a new last element; deleting the head,
    // value 3, moves the start to value 0.
    vSLinkDelete(&list, list.tail);
    vSLinkDelete(&list, list.head);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1}));
    // Because next is the first member, the address of element 0 is also the address of the link
    // that leads to element 1.
    void **link = reinterpret_cast<void **>(list.head);  // element 0's next: element 1
    vSLinkDeleteAt(&list, link);
    EXPECT_EQ(values(list), std::vector<int>{0});
    // The head field is itself a link, so deleting through it removes the first element. This
    // empties the list, and the tail must become null as well.
    vSLinkDeleteAt(&list, &list.head);
    EXPECT_EQ(values(list), std::vector<int>{});
}

TEST_F(Lists, SLinkNewAfter) {
    Item src{nullptr, 0, {}};
    for (int v : {1, 2}) {
        src.value = v;
        // A null position means in front of everything, so adding 1 and then 2 gives 2, 1. Value 3
        // then goes behind the tail and 4 behind the head, giving 2, 4, 1, 3; the foreign position
        // finally appends 5.
        pSLinkNewAfter(&list, nullptr, &src);  // new head each time
    }
    src.value = 3;
    pSLinkNewAfter(&list, list.tail, &src);
    src.value = 4;
    pSLinkNewAfter(&list, list.head, &src);
    src.value = 5;
    pSLinkNewAfter(&list, stranger, &src);
    EXPECT_EQ(values(list), (std::vector<int>{2, 4, 1, 3, 5}));
}

// The sort passes the addresses of element pointers, as qsort does for an array of pointers, so
// each argument is dereferenced once to reach the element. Two comparisons are used because
// subtracting the values could overflow.
int compareItems(const void *a, const void *b) {
    const Item *x = *static_cast<const Item *const *>(a);
    const Item *y = *static_cast<const Item *const *>(b);
    return (x->value > y->value) - (x->value < y->value);
}

int compareDItems(const void *a, const void *b) {
    const DItem *x = *static_cast<const DItem *const *>(a);
    const DItem *y = *static_cast<const DItem *const *>(b);
    return (x->value > y->value) - (x->value < y->value);
}

TEST_F(Lists, SLinkSort) {
    // Covers an empty list, a single element, and duplicate and negative values. Only values are
    // compared, so nothing is said about the order of equal elements.
    for (const std::vector<int> &in : {std::vector<int>{}, {5}, {3, 1, 2}, {2, 2, 1, 9, -4, 0}}) {
        for (int v : in) {
            Item e{nullptr, v, {}};
            pSLinkNew(&list, nullptr, &e);
        }
        vSLinkSort(&list, compareItems);
        std::vector<int> expected = in;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values(list), expected);
        vSLinkFree(&list);
    }
}

TEST_F(Lists, SLinkRotateReverseCopyPayload) {
    fill<SLinkList, Item>(list, 4, pSLinkNew);
    // The result tells whether anything changed: making the head the first element is no rotation
    // and gives 0.
    EXPECT_EQ(vSLinkRotate(&list, list.head), 0);
    EXPECT_EQ(vSLinkRotate(&list, pSLinkGet(&list, 2)), 1);
    EXPECT_EQ(values(list), (std::vector<int>{2, 3, 0, 1}));
    // The list is 2, 3, 0, 1 here, so starting at the tail moves just the last element to the
    // front.
    EXPECT_EQ(vSLinkRotate(&list, list.tail), 1);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 0}));
    vSLinkReverse(&list);
    EXPECT_EQ(values(list), (std::vector<int>{0, 3, 2, 1}));

    auto *a = static_cast<Item *>(list.head);
    auto *b = static_cast<Item *>(list.tail);
    std::memcpy(b->tag, "xyz", 4);
    // The target comes before the source: a takes value and tag from b, while its own link stays,
    // since copying b's null link would cut the list off behind a.
    vSLinkCopyPayload(&list, a, b);
    EXPECT_EQ(a->value, 1);
    EXPECT_STREQ(a->tag, "xyz");
    EXPECT_EQ(values(list), (std::vector<int>{1, 3, 2, 1}));  // links untouched

    SLinkList copy;
    vSLinkCopy(&list, &copy, nullptr);
    EXPECT_EQ(values(copy), (std::vector<int>{1, 3, 2, 1}));
    // The copy has elements of its own, which is why both lists are freed separately.
    EXPECT_NE(copy.head, list.head);
    vSLinkFree(&copy);
    vSLinkFree(&list);
}

TEST_F(Lists, PooledListReleasesInsteadOfFreeing) {
    MemPool pool;
    vPoolInit(&pool, 1024);
    SLinkList pooled;
    vSLinkInit(&pooled, sizeof(Item), &pool);
    EXPECT_EQ(pSLinkGetPool(&pooled), &pool);
    fill<SLinkList, Item>(pooled, 10, pSLinkNew);
    // This holds because the item size is a multiple of 8; the pool rounds other sizes up.
    EXPECT_EQ(iPoolBytesUsed(&pool), 10 * static_cast<int>(sizeof(Item)));
    vSLinkDelete(&pooled, pooled.head);
    EXPECT_EQ(iPoolReleased(&pool), static_cast<int>(sizeof(Item)));
    vSLinkFree(&pooled);
    // The one element deleted earlier and the nine freed here add up to ten releases. Releasing
    // only counts bytes; the memory goes back when the pool itself is freed.
    EXPECT_EQ(iPoolReleased(&pool), 10 * static_cast<int>(sizeof(Item)));
    EXPECT_EQ(iPoolBytesUsed(&pool), 10 * static_cast<int>(sizeof(Item)));  // nothing returned
    vPoolFree(&pool);
    EXPECT_EQ(iPoolReleased(&pool), 0);
}

TEST_F(Lists, DLinkKeepsPreviousLinks) {
    DLinkList dlist, dother;
    vDLinkInit(&dlist, sizeof(DItem), nullptr);
    vDLinkInit(&dother, sizeof(DItem), nullptr);
    fill<DLinkList, DItem>(dlist, 4, pDLinkNew);
    auto *dstranger = fill<DLinkList, DItem>(dother, 1, pDLinkNew);
    EXPECT_EQ(iDLinkCount(&dlist), 4);
    EXPECT_EQ(pDLinkGetHead(&dlist), dlist.head);
    EXPECT_EQ(static_cast<DItem *>(pDLinkGet(&dlist, 3)), dlist.tail);
    EXPECT_EQ(pDLinkGet(&dlist, 4), nullptr);

    // Both links hold invalid addresses that must not survive the copy; values would trip over
    // them on its next walk.
    DItem src{reinterpret_cast<DItem *>(1), reinterpret_cast<DItem *>(2), 9};
    auto *e = static_cast<DItem *>(pDLinkNew(&dlist, dlist.head, &src));
    EXPECT_EQ(e->value, 9);
    EXPECT_EQ(values(dlist), (std::vector<int>{9, 0, 1, 2, 3}));
    pDLinkNew(&dlist, dstranger, &src);  // a foreign before appends
    EXPECT_EQ(values(dlist), (std::vector<int>{9, 0, 1, 2, 3, 9}));

    // Starting from 9, 0, 1, 2, 3, 9, the tail goes to the front, giving 9, 9, 0, 1, 2, 3; then
    // index 2, value 0, goes to the end.
    vDLinkMove(&dlist, dlist.tail, dlist.head);
    vDLinkMove(&dlist, pDLinkGet(&dlist, 2), nullptr);
    vDLinkMove(&dlist, pDLinkGet(&dlist, 1), dstranger);  // nothing
    EXPECT_EQ(values(dlist), (std::vector<int>{9, 9, 1, 2, 3, 0}));

    auto *mid = static_cast<DItem *>(pDLinkGet(&dlist, 2));
    vDLinkUnlink(&dlist, mid);
    EXPECT_EQ(mid->next, nullptr);
    EXPECT_EQ(mid->prev, nullptr);
    // The function returns the element it was given even when it was not linked, so the result is
    // no sign of success.
    EXPECT_EQ(pDLinkInsert(&dlist, dstranger, mid), mid);  // stays unlinked
    EXPECT_EQ(values(dlist), (std::vector<int>{9, 9, 2, 3, 0}));
    // A null position appends value 1. Deleting the head and the tail below then removes a 9 and
    // this same element, leaving 9, 2, 3, 0.
    EXPECT_EQ(pDLinkInsert(&dlist, nullptr, mid), mid);
    EXPECT_EQ(pDLinkInsert(&dlist, nullptr, nullptr), nullptr);
    vDLinkDelete(&dlist, dlist.head);
    vDLinkDelete(&dlist, dlist.tail);
    vDLinkDelete(&dlist, dstranger);
    EXPECT_EQ(values(dlist), (std::vector<int>{9, 2, 3, 0}));

    vDLinkSort(&dlist, compareDItems);
    EXPECT_EQ(values(dlist), (std::vector<int>{0, 2, 3, 9}));

    DLinkList copy;
    vDLinkCopy(&dlist, &copy, nullptr);
    EXPECT_EQ(values(copy), (std::vector<int>{0, 2, 3, 9}));
    // The head takes over the tail's value 9 but keeps its own two links, as the order and the
    // back links checked in values show.
    vDLinkCopyPayload(&copy, copy.head, copy.tail);
    EXPECT_EQ(values(copy), (std::vector<int>{9, 2, 3, 9}));

    EXPECT_NE(pDLinkNewObj(&dlist, nullptr, &src, 3), nullptr);
    EXPECT_EQ(strMsgShown(), "pDLinkNewObj: Wrong size of object to copy");
    EXPECT_EQ(static_cast<DItem *>(dlist.tail)->value, 0);  // only 3 bytes, all link bytes

    vDLinkFree(&copy);
    vDLinkFree(&dlist);
    vDLinkFree(&dother);
    EXPECT_EQ(values(dlist), std::vector<int>{});
}

// A chain has no header, only a pointer to its first node, so no tail or count is stored. Each
// function takes the address of that pointer in order to replace it when the first node changes.
TEST_F(Lists, NodeChainHeldInAnyPointer) {
    struct Node {
        Node *next;
        int32_t value;
    };
    Node *head = nullptr;
    void **h = reinterpret_cast<void **>(&head);
    auto chain = [&] {
        std::vector<int> out;
        for (Node *n = head; n; n = n->next) out.push_back(n->value);
        // The library's count is compared with the walk on every check, so it is tested after each
        // change below.
        EXPECT_EQ(iChainCount(h), static_cast<int32_t>(out.size()));
        return out;
    };
    for (int v = 0; v < 3; v++) static_cast<Node *>(pChainNew(h, nullptr, sizeof(Node)))->value = v;
    static_cast<Node *>(pChainNew(h, head, sizeof(Node)))->value = 7;
    EXPECT_EQ(chain(), (std::vector<int>{7, 0, 1, 2}));
    EXPECT_EQ(pChainNew(h, nullptr, 4), nullptr);  // smaller than a link
    EXPECT_EQ(static_cast<Node *>(pChainGet(h, 3))->value, 2);
    EXPECT_EQ(pChainGet(h, 4), nullptr);
    EXPECT_EQ(pChainGet(h, -1), nullptr);

    // Value 7 goes from the front to the end, which must also update head. The next move takes it
    // from index 3 to in front of index 1.
    vChainMove(h, head, nullptr);
    EXPECT_EQ(chain(), (std::vector<int>{0, 1, 2, 7}));
    vChainMove(h, pChainGet(h, 3), pChainGet(h, 1));
    EXPECT_EQ(chain(), (std::vector<int>{0, 7, 1, 2}));

    Node *copy = nullptr;
    EXPECT_EQ(iChainCopy(reinterpret_cast<void **>(&copy), h, sizeof(Node)), 4);
    EXPECT_EQ(copy->next->value, 7);

    // Lives on the stack, so an attempt to free it would be an error at once.
    Node outsider{nullptr, 99};
    vChainDelete(h, &outsider);  // not in the chain: nothing (and never freed)
    vChainUnlink(h, &outsider);
    vChainMove(h, head, &outsider);
    // Index 3 is value 2 and the head is value 0, so 7 and 1 remain.
    vChainDelete(h, pChainGet(h, 3));
    vChainDelete(h, head);
    EXPECT_EQ(chain(), (std::vector<int>{7, 1}));

    vChainFree(h);
    EXPECT_EQ(head, nullptr);
    // The copied nodes form a chain of their own and survive the freeing of the first one.
    vChainFree(reinterpret_cast<void **>(&copy));
    EXPECT_EQ(copy, nullptr);
}

TEST_F(Lists, PoolRoundsToEightAndSizesBigBlocksToTheRequest) {
    MemPool pool;
    vPoolInit(&pool, 64);
    // Each 5-byte request takes 8 bytes, so the second piece starts 8 behind the first and 16
    // bytes count as used.
    auto *a = static_cast<char *>(pPoolAlloc(&pool, 5));
    auto *b = static_cast<char *>(pPoolAlloc(&pool, 5));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(iPoolBytesUsed(&pool), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    // 100 bytes do not fit the 48 left: a block of exactly 104, the old rest given up.
    auto *big = static_cast<unsigned char *>(pPoolAlloc(&pool, 100));
    ASSERT_NE(big, nullptr);
    for (int i = 0; i < 104; i++) EXPECT_EQ(big[i], 0);
    // The first block counts with its full 64 bytes although only 16 were handed out, because its
    // rest can no longer be used.
    EXPECT_EQ(iPoolBytesUsed(&pool), 64 + 104);
    // The big block is full, so the next small request opens a normal block.
    pPoolAlloc(&pool, 8);
    EXPECT_EQ(iPoolBytesUsed(&pool), 64 + 104 + 8);
    EXPECT_EQ(pPoolAlloc(&pool, 0), nullptr);
    EXPECT_EQ(pPoolAlloc(&pool, -3), nullptr);
    // INT32_MAX cannot be rounded up to a multiple of 8 within 32 bits, so the request must be
    // refused before the sum overflows.
    EXPECT_EQ(pPoolAlloc(&pool, INT32_MAX), nullptr);
    vPoolFree(&pool);
    EXPECT_EQ(iPoolBytesUsed(&pool), 0);
    EXPECT_NE(pPoolAlloc(&pool, 8), nullptr);  // usable again after a free
    vPoolFree(&pool);
}

TEST_F(Lists, PoolFreeTailReusesZeroedMemory) {
    MemPool pool;
    vPoolInit(&pool, 64);
    auto *first = static_cast<char *>(pPoolAlloc(&pool, 16));
    auto *mark = static_cast<char *>(pPoolAlloc(&pool, 16));
    // Fills the piece with non-zero bytes so that the later zero checks prove it was cleared, not
    // merely untouched.
    std::memset(mark, 0xAB, 16);
    // Mark in the current block: the part from the mark on is free again, zeroed.
    vPoolFreeTail(&pool, mark);
    EXPECT_EQ(iPoolBytesUsed(&pool), 16);
    auto *again = static_cast<unsigned char *>(pPoolAlloc(&pool, 16));
    EXPECT_EQ(static_cast<void *>(again), static_cast<void *>(mark));
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[15], 0);

    // Mark in an earlier block: later blocks go, that block continues from the mark.
    pPoolAlloc(&pool, 64);
    pPoolAlloc(&pool, 64);
    EXPECT_EQ(iPoolBytesUsed(&pool), 3 * 64);
    vPoolFreeTail(&pool, again);
    // Only the 16 bytes in front of the mark still count; the two later blocks are gone.
    EXPECT_EQ(iPoolBytesUsed(&pool), 16);
    EXPECT_EQ(pPoolAlloc(&pool, 8), static_cast<void *>(again));

    // A mark outside the pool changes nothing.
    char outside[8];
    vPoolFreeTail(&pool, outside);
    EXPECT_EQ(strMsgShown(), "Free too much of pool tail?");
    EXPECT_EQ(iPoolBytesUsed(&pool), 24);

    // A null mark keeps only the first block, emptied.
    pPoolAlloc(&pool, 64);
    vPoolFreeTail(&pool, nullptr);
    EXPECT_EQ(iPoolBytesUsed(&pool), 0);
    // Getting the very first address again shows that the block was kept and is filled from its
    // start.
    EXPECT_EQ(pPoolAlloc(&pool, 8), static_cast<void *>(first));
    vPoolFree(&pool);
}

TEST_F(Lists, PoolServesSeveralThreads) {
    MemPool pool;
    vPoolInit(&pool, 256);
    constexpr int kThreads = 4, kEach = 2000;
    // One result vector per thread, created before the threads start, so each thread appends only
    // to its own and needs no lock.
    std::vector<std::vector<int32_t *>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; i++) {
                auto *p = static_cast<int32_t *>(pPoolAlloc(&pool, 12));
                // Every 12-byte piece is filled with its thread's number, so pieces that overlap
                // between threads show a wrong number later. A null result is stored and reported
                // after the joins.
                if (p) p[0] = p[1] = p[2] = t;
                got[t].push_back(p);
            }
        });
    }
    for (auto &th : threads) th.join();
    std::set<int32_t *> all;
    for (int t = 0; t < kThreads; t++) {
        for (int32_t *p : got[t]) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p[2], t);  // no other thread wrote into this piece
            all.insert(p);
        }
    }
    // Distinct addresses for all 8000 requests rule out a piece handed out twice, even to the same
    // thread.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    vPoolFree(&pool);
}

}  // namespace
