/*
 * Drives an untyped array whose elements are copied in and out as blocks of a size fixed at
 * creation. Appending may move the storage, while removing and clearing leave it in place, so
 * pointers to elements hold only until the next growth. Bad indexes and null arrays are answered
 * with 0 or null. Two helpers build arrays of numbered points and read the numbers back, so one
 * comparison shows both order and content.
 */
#include "base/dynarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Pt {
    double x, y;
    int32_t id;
};

// The caller owns the result and must release it with vArrFree.
DynArray *withIds(int n) {
    DynArray *a = pArrCreate(sizeof(Pt));
    for (int i = 0; i < n; i++) {
        Pt p{i * 1.0, -i * 1.0, i};
        pArrAppend(a, &p);
    }
    return a;
}

std::vector<int> ids(const DynArray *a) {
    std::vector<int> out;
    for (int i = 0; i < iArrCount(a); i++) out.push_back(static_cast<const Pt *>(pArrGet(a, i))->id);
    return out;
}

TEST(DynArray, CapacityGrowsBy32ThenDoublingThenSteps) {
    // Capacity after the n-th append: the count always stays below it.
    struct {
        // Growth comes as soon as the count reaches the capacity: append 32 fills 32 places and
        // moves to 64. From 8192 the step is 4096, giving 12288 and then 16384.
        int appends, capacity;
    } steps[] = {{1, 32},     {31, 32},    {32, 64},     {63, 64},     {64, 128},
                 {2047, 2048}, {2048, 4096}, {4095, 4096}, {4096, 8192}, {8192, 12288},
                 {12288, 16384}};
    DynArray *a = pArrCreate(sizeof(int32_t));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pArrData(a), nullptr);
    EXPECT_EQ(a->capacity, 0);
    int done = 0;
    for (const auto &s : steps) {
        while (done < s.appends) {
            int32_t v = done++;
            ASSERT_NE(pArrAppend(a, &v), nullptr);
        }
        EXPECT_EQ(a->capacity, s.capacity) << "after " << s.appends;
    }
    // The contents survived every move of the storage.
    const auto *data = static_cast<const int32_t *>(pArrData(a));
    for (int i = 0; i < done; i++) ASSERT_EQ(data[i], i);
    vArrFree(a);
}

TEST(DynArray, GetSetAndBadIndexes) {
    DynArray *a = withIds(3);
    EXPECT_EQ(iArrCount(a), 3);
    EXPECT_EQ(iArrElemSize(a), static_cast<int32_t>(sizeof(Pt)));
    Pt p{};
    EXPECT_EQ(boArrGet(a, 2, &p), 1);
    EXPECT_EQ(p.id, 2);
    EXPECT_EQ(p.y, -2.0);
    Pt q{7.5, 8.5, 42};
    EXPECT_EQ(boArrSet(a, 0, &q), 1);
    EXPECT_EQ(static_cast<Pt *>(pArrGet(a, 0))->x, 7.5);
    for (int32_t bad : {-1, 3, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(boArrGet(a, bad, &p), 0) << bad;
        EXPECT_EQ(boArrSet(a, bad, &q), 0) << bad;
        EXPECT_EQ(pArrGet(a, bad), nullptr) << bad;
        // Removing at a bad index returns nothing to test; the ids compared after the loop show
        // that it changed nothing.
        vArrRemove(a, bad);
    }
    EXPECT_EQ(ids(a), (std::vector<int>{42, 1, 2}));
    EXPECT_EQ(pArrCreate(0), nullptr);
    EXPECT_EQ(pArrCreate(-4), nullptr);
    EXPECT_EQ(iArrCount(nullptr), 0);
    EXPECT_EQ(pArrGet(nullptr, 0), nullptr);
    vArrFree(a);
}

TEST(DynArray, RemoveMovesFollowingElementsDown) {
    struct {
        int index;
        std::vector<int> expected;
    } cases[] = {{0, {1, 2, 3, 4}}, {2, {0, 1, 3, 4}}, {4, {0, 1, 2, 3}}};
    for (const auto &c : cases) {
        DynArray *a = withIds(5);
        void *storage = pArrData(a);
        vArrRemove(a, c.index);
        EXPECT_EQ(ids(a), c.expected) << c.index;
        EXPECT_EQ(pArrData(a), storage);
        vArrFree(a);
    }
}

TEST(DynArray, ClearKeepsStorage) {
    DynArray *a = withIds(40);
    void *storage = pArrData(a);
    vArrClear(a);
    EXPECT_EQ(iArrCount(a), 0);
    EXPECT_EQ(a->capacity, 64);
    EXPECT_EQ(pArrData(a), storage);
    EXPECT_EQ(pArrGet(a, 0), nullptr);
    Pt p{0, 0, 9};
    // The append returns the address of the new element, which equals the storage here because the
    // cleared array puts it at index 0.
    EXPECT_EQ(pArrAppend(a, &p), storage);
    vArrFree(a);
}

TEST(DynArray, AppendManyAndNullSources) {
    DynArray *a = withIds(2);
    Pt block[3] = {{0, 0, 10}, {0, 0, 11}, {0, 0, 12}};
    EXPECT_EQ(pArrAppendMany(a, block, 3), 3);
    EXPECT_EQ(pArrAppendMany(a, block, 0), 0);
    EXPECT_EQ(pArrAppendMany(a, block, -2), 0);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1, 10, 11, 12}));
    // Short capacity grows by exactly n.
    EXPECT_EQ(pArrAppendMany(a, nullptr, 40), 40);
    // Five elements plus 40 make 45, more than the 32 places, and the result is 72, not the 64
    // that doubling would give.
    EXPECT_EQ(a->capacity, 32 + 40);
    EXPECT_EQ(static_cast<Pt *>(pArrGet(a, 44))->id, 0);
    auto *z = static_cast<Pt *>(pArrAppend(a, nullptr));
    EXPECT_EQ(z->id, 0);
    EXPECT_EQ(z->x, 0.0);
    vArrFree(a);
}

TEST(DynArray, AppendCopyOfOwnElementAcrossGrowth) {
    DynArray *a = withIds(31);  // the next append moves the storage
    ASSERT_EQ(a->capacity, 32);
    // The source lies inside the storage that this append replaces, so its bytes must be copied
    // before the old block is gone.
    auto *copy = static_cast<Pt *>(pArrAppend(a, pArrGet(a, 5)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(a->capacity, 64);
    EXPECT_EQ(copy->id, 5);
    EXPECT_EQ(copy->y, -5.0);
    vArrFree(a);
}

}  // namespace
