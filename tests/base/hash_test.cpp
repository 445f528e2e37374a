/*
 * Checks the base hash table: how it sizes itself, hashes and compares keys, removes and clears
 * nodes, and prints its statistics. A table is created from a requested bucket count, the offset
 * of the key inside the caller's objects and a key kind; objects are then added by address and
 * looked up by key. The table keeps pointers to objects on the test's stack or in a vector, so
 * they must outlive it and stay in place. Kind -1 is a pointer to text, 0 is text inside the
 * object, and a positive kind is the key's size in bytes.
 */
#include "base/hash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/msg.h"

namespace {

struct Named {
    int32_t id;
    const char *name;  // key kind -1
};

struct Inline {
    int32_t id;
    char name[12];  // key kind 0
};

// The leading pad keeps every key field away from offset 0, so a table that ignored its key offset
// would read the wrong bytes.
struct Numbered {
    char pad[3];
    uint16_t small;  // key kind 2
    uint32_t big;    // key kind 4
    char raw[3];     // key kind 3
};

TEST(Hash, BucketCountIsOdd) {
    // An even request drops to the odd number below it, 1000 to 999 and 2 to 1, while zero and
    // negative requests get the default of 8191.
    struct {
        int32_t requested, expected;
    } cases[] = {{0, 8191}, {-5, 8191}, {1000, 999}, {101, 101}, {2, 1}, {1, 1}};
    for (const auto &c : cases) {
        HashTable *t = pHashCreate(c.requested, 0, kHashKeyU32);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->bucketCount, c.expected) << c.requested;
        vHashDestroy(&t);
        EXPECT_EQ(t, nullptr);
    }
    // A negative key offset and a key kind below -1 are refused with null.
    EXPECT_EQ(pHashCreate(0, -1, kHashKeyU32), nullptr);
    EXPECT_EQ(pHashCreate(0, 0, -2), nullptr);
}

// Each step shifts the hash left by four bits and adds a byte, so "AB" gives 65 * 16 + 66 = 1106.
// Byte 0xC5 is added as -59, which is 0xFFFFFFC5; folding the top four bits back in turns C5 into
// 35 and clears them, leaving 0x0FFFFF35.
TEST(Hash, ElfHashOfSignedBytes) {
    struct {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"", 0},
        {"A", 65},
        {"AB", 1106},
        {"printf", 0x077905A6},      // the value the ELF ABI documents
        {"\xC5", 0x0FFFFF35},        // a byte above 0x7F counts as negative
        {"\xD8ST\xC5S", 0x0F227F53},
        {"abcdefghijklmnop", 0x0BB9A310},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(iHashString(c.text), c.expected) << c.text;
        EXPECT_EQ(iHashBytes(c.text, static_cast<int32_t>(std::strlen(c.text))), c.expected) << c.text;
    }
    EXPECT_EQ(iHashString(nullptr), 0);
    EXPECT_EQ(iHashBytes("abc", -1), 0);
    EXPECT_EQ(iHashBytes(nullptr, 4), 0);
}

TEST(Hash, TextPointerKeysCollideFindFirstAndClear) {
    // One bucket: every key collides, so lookups must compare the keys.
    HashTable *t = pHashCreate(2, offsetof(Named, name), kHashKeyTextPtr);
    ASSERT_EQ(t->bucketCount, 1);
    Named a{1, "P1"}, b{2, "P2"}, a2{3, "P1"}, none{4, nullptr};
    // a and a2 share the key "P1" in the same chain; the lookup must return a, which was added
    // first.
    for (Named *n : {&a, &b, &a2, &none}) vHashAdd(t, n);
    EXPECT_EQ(pHashFind(t, "P1"), &a);
    EXPECT_EQ(pHashFind(t, "P2"), &b);
    EXPECT_EQ(pHashFind(t, "p1"), nullptr);  // case matters
    EXPECT_EQ(pHashFind(t, ""), &none);      // a null key text counts as ""
    EXPECT_EQ(pHashFind(t, nullptr), &none);
    EXPECT_EQ(iHashBucket(t, kHashKeyTextPtr, "P1"), 0);

    vHashClear(t);
    EXPECT_EQ(pHashFind(t, "P1"), nullptr);
    EXPECT_EQ(pHashFind(t, "P2"), nullptr);
    vHashAdd(t, &b);  // usable after clearing
    EXPECT_EQ(pHashFind(t, "P2"), &b);
    vHashDestroy(&t);
    vHashDestroy(&t);  // already null: nothing
}

TEST(Hash, RemoveTakesTheObjectsOwnNodeFirst) {
    HashTable *t = pHashCreate(7, offsetof(Named, name), kHashKeyTextPtr);
    Named a{1, "K"}, b{2, "K"}, c{3, "L"};
    vHashAdd(t, &a);
    vHashAdd(t, &b);
    vHashAdd(t, &c);
    vHashRemove(t, &b);  // b is stored: its own node goes, a stays
    EXPECT_EQ(pHashFind(t, "K"), &a);
    Named probe{0, "K"};  // not stored: the first node with its key goes
    // The probe has its own address, so removal has to fall back to comparing keys and takes a's
    // node.
    vHashRemove(t, &probe);
    EXPECT_EQ(pHashFind(t, "K"), nullptr);
    vHashRemove(t, &probe);  // nothing left under "K": nothing happens
    EXPECT_EQ(pHashFind(t, "L"), &c);
    vHashDestroy(&t);
}

TEST(Hash, InlineNumberAndRawKeys) {
    HashTable *text = pHashCreate(5, offsetof(Inline, name), kHashKeyText);
    Inline i1{1, "ABC"}, i2{2, "ABD"};
    vHashAdd(text, &i1);
    vHashAdd(text, &i2);
    EXPECT_EQ(pHashFind(text, "ABD"), &i2);
    // "AB" is a prefix of both stored names, so the comparison must reach the end of the text.
    EXPECT_EQ(pHashFind(text, "AB"), nullptr);
    vHashDestroy(&text);

    HashTable *small = pHashCreate(3, offsetof(Numbered, small), kHashKeyU16);
    HashTable *big = pHashCreate(3, offsetof(Numbered, big), kHashKeyU32);
    HashTable *raw = pHashCreate(3, offsetof(Numbered, raw), 3);
    Numbered n1{}, n2{};
    n1.small = 7;
    n2.small = 10;  // same bucket as 7 modulo 3
    n1.big = 0xFFFFFFF0u;
    n2.big = 4;
    std::memcpy(n1.raw, "\x01\x02\x03", 3);
    std::memcpy(n2.raw, "\x01\x02\x04", 3);
    // The same two objects sit in three tables at once, each table reading a different field as
    // its key.
    for (HashTable *t : {small, big, raw}) {
        vHashAdd(t, &n1);
        vHashAdd(t, &n2);
    }
    uint16_t k16 = 10;
    uint32_t k32 = 0xFFFFFFF0u;
    EXPECT_EQ(iHashBucket(small, kHashKeyU16, &k16), 1);
    // The key must be reduced as unsigned: 0xFFFFFFF0 % 3 is 0, while the same bits taken as -16
    // would give -1, no valid bucket.
    EXPECT_EQ(iHashBucket(big, kHashKeyU32, &k32), static_cast<int32_t>(0xFFFFFFF0u % 3));
    EXPECT_EQ(pHashFind(small, &k16), &n2);
    EXPECT_EQ(pHashFind(big, &k32), &n1);
    EXPECT_EQ(pHashFind(raw, "\x01\x02\x04"), &n2);
    EXPECT_EQ(pHashFind(raw, "\x01\x02\x05"), nullptr);
    // A null key finds nothing in a number table, unlike a text table, where it stands for "".
    EXPECT_EQ(pHashFind(big, nullptr), nullptr);
    for (HashTable *t : {small, big, raw}) vHashDestroy(&t);
}

TEST(Hash, ManyNamesAllFound) {
    constexpr int kCount = 30000;  // more than a node block holds
    // Sized once up front, because the table stores addresses into this vector and growth would
    // move the objects.
    std::vector<Inline> objects(kCount);
    HashTable *t = pHashCreate(0, offsetof(Inline, name), kHashKeyText);
    for (int i = 0; i < kCount; i++) {
        objects[i].id = i;
        std::snprintf(objects[i].name, sizeof objects[i].name, "P%d", i);
        vHashAdd(t, &objects[i]);
    }
    for (int i = 0; i < kCount; i += 7) ASSERT_EQ(pHashFind(t, objects[i].name), &objects[i]);
    EXPECT_EQ(pHashFind(t, "P30000"), nullptr);
    vHashDestroy(&t);
}

TEST(Hash, StatisticsText) {
    HashTable *t = pHashCreate(3, offsetof(Numbered, big), kHashKeyU32);
    vMsgClearShown();
    vHashShowStatistics(t);
    EXPECT_EQ(iMsgShownKind(), kMsgInfo);
    std::string emptyText = strMsgShown();
    EXPECT_EQ(emptyText.rfind("Hash statistics:\nTable size:3\nTotal:0\n    0- 3\n    1- 0\n", 0), 0u);
    // With no slot in use there is no chain length to average, so the line is left out.
    EXPECT_EQ(emptyText.find("Average"), std::string::npos);

    // Keys 0, 3, 6 in bucket 0 and 1, 4 in bucket 1; bucket 2 stays empty.
    Numbered objects[5] = {};
    uint32_t keys[5] = {0, 1, 3, 4, 6};
    for (int i = 0; i < 5; i++) {
        objects[i].big = keys[i];
        vHashAdd(t, &objects[i]);
    }
    vHashShowStatistics(t);
    // The average counts used slots only: 5 objects / 2 chains = 2.50, and 2 of 3 slots used is
    // 66.67%.
    EXPECT_EQ(strMsgShown(),
              "Hash statistics:\nTable size:3\nTotal:5\n"
              "    0- 1\n    1- 0\n    2- 1\n    3- 1\n    4- 0\n    5- 0\n    6- 0\n    7- 0\n"
              "    8- 0\n   10- 0\n   20- 0\n   40- 0\n  100- 0\n 1000- 0\n10000- 0\n100000- 0\n"
              "Average chain 2.50\nSlots used 66.67%");
    vHashDestroy(&t);
}

}  // namespace
