/*
 * Indexes objects that the caller owns by a key read from inside each object, chaining the entries
 * that share a bucket. storedKey and lookupKey bring the stored and the searched key to one form,
 * iHashBucket turns that form into a bucket number, and adding, finding and removing then walk
 * that bucket's chain. Removal works out the bucket again from the object's present bytes, so a
 * key must stay unchanged while its object is indexed. The nodes live in the table's pool and go
 * back together on clear or destroy, while the objects are left untouched.
 */
#include "base/hash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/msg.h"
#include "base/str.h"

namespace {

constexpr int32_t kDefaultBuckets = 8192;
// With 8-byte pointers a node takes 16 bytes, so one block serves 1024 additions.
constexpr int32_t kNodeBlockSize = 16384;

bool isTextKind(int32_t kind) { return kind == kHashKeyTextPtr || kind == kHashKeyText; }

// Bytes compared for the number and raw kinds.
size_t keyBytes(int32_t kind) { return static_cast<size_t>(kind); }

// What pHashFind would receive for the key stored in object: the text for the text
// kinds, the address of the key bytes otherwise.
const void *storedKey(const HashTable *table, const void *object) {
    // The text pointer is copied out bytewise because keyOffset need not be a multiple of the
    // pointer's alignment.
    const char *at = static_cast<const char *>(object) + table->keyOffset;
    if (table->keyKind == kHashKeyTextPtr) {
        const char *text;
        std::memcpy(&text, at, sizeof text);
        return text ? text : "";
    }
    return at;
}

bool keysEqual(int32_t kind, const void *a, const void *b) {
    if (isTextKind(kind)) return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
    return std::memcmp(a, b, keyBytes(kind)) == 0;
}

// A caller's lookup key in the form storedKey gives; null when it cannot match.
const void *lookupKey(int32_t kind, const void *key) {
    // Mirrors storedKey, so a null search text finds an object whose text pointer is null as well
    // as one whose text is empty. For the other kinds null stays null, and pHashFind stops before
    // memcmp could read it.
    if (isTextKind(kind)) return key ? key : "";
    return key;
}

}  // namespace

// Each step shifts by one hex digit and adds the byte: "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
int32_t iHashBytes(const void *data, int32_t len) {
    if (!data || len <= 0) return 0;
    const auto *p = static_cast<const unsigned char *>(data);
    uint32_t h = 0;
    for (int32_t i = 0; i < len; i++) {
        // Bytes are taken as signed 8-bit values, so letters above 0x7F subtract.
        int32_t c = static_cast<int8_t>(p[i]);
        h = (h << 4) + static_cast<uint32_t>(c);
        // The top hex digit is folded into bits 4 to 7 and then cleared, so the next shift loses
        // nothing: 0x12345678 becomes 0x02345668.
        uint32_t g = h & 0xF0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    // The top four bits are always clear here, so the value fits a positive int32.
    return static_cast<int32_t>(h);
}

int32_t iHashString(const char *text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    return iHashBytes(text, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

// Number keys are used as their own hash: with 8191 buckets the 32-bit key 8200 lands in bucket 9.
// The remainder is taken unsigned, so values above INT32_MAX still give an index from 0 to
// bucketCount - 1. A null text hashes to 0 just as "" does, which keeps both in one bucket.
int32_t iHashBucket(const HashTable *table, int32_t keyKind, const void *key) {
    if (!table || table->bucketCount <= 0) return 0;
    uint32_t h = 0;
    if (isTextKind(keyKind)) {
        h = static_cast<uint32_t>(iHashString(static_cast<const char *>(key)));
    } else if (key && keyKind == kHashKeyU16) {
        uint16_t v;
        std::memcpy(&v, key, sizeof v);
        h = v;
    } else if (key && keyKind == kHashKeyU32) {
        std::memcpy(&h, key, sizeof h);
    } else if (key && keyKind > 0) {
        h = static_cast<uint32_t>(iHashBytes(key, keyKind));
    }
    return static_cast<int32_t>(h % static_cast<uint32_t>(table->bucketCount));
}

HashTable *pHashCreate(int32_t buckets, int32_t keyOffset, int32_t keyKind) {
    if (keyOffset < 0 || keyKind < kHashKeyTextPtr) return nullptr;
    // An odd count spreads the small multiples that number keys often are.
    if (buckets <= 0) buckets = kDefaultBuckets;
    // The smallest even count is 2, so lowering it leaves at least one bucket.
    if (buckets % 2 == 0) buckets--;
    auto *table = static_cast<HashTable *>(std::calloc(1, sizeof(HashTable)));
    HashNode **heads = table ? static_cast<HashNode **>(std::calloc(static_cast<size_t>(buckets), sizeof(HashNode *)))
                             : nullptr;
    // One test covers both allocations, since heads is also null when the table itself could not
    // be had; free accepts the null.
    if (!heads) {
        std::free(table);
        iMsgError("Out of mem");
        return nullptr;
    }
    table->keyOffset = keyOffset;
    table->keyKind = keyKind;
    table->bucketCount = buckets;
    table->buckets = heads;
    vPoolInit(&table->pool, kNodeBlockSize);
    return table;
}

// The node is obtained before the chain is touched, so a failed allocation leaves the table as it
// was. Duplicates are not looked for: an object added twice has two nodes and needs two removals.
void vHashAdd(HashTable *table, void *object) {
    if (!table || !object) return;
    auto *node = static_cast<HashNode *>(pPoolAlloc(&table->pool, sizeof(HashNode)));
    if (!node) return;
    node->object = object;
    node->next = nullptr;
    // link is the address of a pointer, either the bucket head or some node's next, so one store
    // serves empty and filled chains alike.
    HashNode **link = &table->buckets[iHashBucket(table, table->keyKind, storedKey(table, object))];
    while (*link) link = &(*link)->next;
    *link = node;
}

void *pHashFind(HashTable *table, const void *key) {
    if (!table) return nullptr;
    key = lookupKey(table->keyKind, key);
    if (!key) return nullptr;
    for (HashNode *n = table->buckets[iHashBucket(table, table->keyKind, key)]; n; n = n->next)
        if (keysEqual(table->keyKind, storedKey(table, n->object), key)) return n->object;
    return nullptr;
}

// The key is read from object itself, so object must still be readable here: remove it from the
// table before freeing it.
void vHashRemove(HashTable *table, const void *object) {
    if (!table || !object) return;
    const void *key = storedKey(table, object);
    HashNode **first = &table->buckets[iHashBucket(table, table->keyKind, key)];
    // The object's own node first: dropping another object's node under the same key
    // would leave this one indexed after its owner has freed it.
    HashNode **hit = nullptr;
    for (HashNode **link = first; *link && !hit; link = &(*link)->next)
        if ((*link)->object == object) hit = link;
    for (HashNode **link = first; *link && !hit; link = &(*link)->next)
        if (keysEqual(table->keyKind, storedKey(table, (*link)->object), key)) hit = link;
    // The node's memory stays in the pool until the table is cleared.
    if (hit) *hit = (*hit)->next;
}

void vHashClear(HashTable *table) {
    if (!table) return;
    vPoolFree(&table->pool);
    // The heads still point into the freed blocks at this stage; without zeroing them the next
    // lookup would walk released nodes.
    std::memset(table->buckets, 0, static_cast<size_t>(table->bucketCount) * sizeof(HashNode *));
}

void vHashDestroy(HashTable **table) {
    if (!table || !*table) return;
    // The pool's header and lock pointer sit inside the table, so the pool must go before the
    // table's memory does.
    vPoolFree(&(*table)->pool);
    std::free((*table)->buckets);
    std::free(*table);
    *table = nullptr;
}

void vHashShowStatistics(const HashTable *table) {
    if (!table) return;
    // Upper bounds of the length classes: a chain of 9 counts under 10 and one of 15 under 20. A
    // chain longer than the last bound enters no class but still counts in the total.
    static constexpr int32_t kBounds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 40, 100, 1000, 10000, 100000};
    constexpr int kClasses = sizeof kBounds / sizeof kBounds[0];
    int32_t inClass[kClasses] = {};
    int64_t total = 0;
    int32_t used = 0;
    for (int32_t b = 0; b < table->bucketCount; b++) {
        int32_t len = 0;
        for (const HashNode *n = table->buckets[b]; n; n = n->next) len++;
        total += len;
        if (len > 0) used++;
        for (int c = 0; c < kClasses; c++) {
            if (len <= kBounds[c]) {
                inClass[c]++;
                break;
            }
        }
    }
    char text[1024];
    sStrPrintfN(text, sizeof text, "Hash statistics:\nTable size:%d\nTotal:%d\n", table->bucketCount,
                static_cast<int>(total > INT32_MAX ? INT32_MAX : total));
    for (int c = 0; c < kClasses; c++) {
        char line[40];
        sStrPrintfN(line, sizeof line, "%5d- %d\n", kBounds[c], inClass[c]);
        sStrCatN(text, line, sizeof text);
    }
    // The average is taken over the filled buckets only: 6 objects in 4 of 8191 buckets show 1.50
    // and 0.05%. The test also keeps an empty table from dividing by zero.
    if (used > 0) {
        char line[80];
        sStrPrintfN(line, sizeof line, "Average chain %.2lf\nSlots used %.2lf%%",
                    static_cast<double>(total) / used, used * 100.0 / table->bucketCount);
        sStrCatN(text, line, sizeof text);
    }
    // The finished text contains a percent sign, so it is passed as an argument and not as the
    // format.
    vMsgInfo(sStrPrintfTls("%s", text));
}
