// Hash index over objects the caller owns, keyed by a field inside each object.
//
// The table stores only the objects' addresses; nodes come from the table's own pool,
// so adding costs no heap allocation per entry and clearing frees a few blocks. Equal
// keys are all kept, in the order they were added.
#pragma once

#include <cstdint>

#include "base/lists.h"

// Key kinds: what lies at the key offset of each stored object.
inline constexpr int32_t kHashKeyTextPtr = -1;  // a pointer to a text (null counts as "")
inline constexpr int32_t kHashKeyText = 0;      // the text itself
inline constexpr int32_t kHashKeyU16 = 2;       // an unsigned 16-bit number
inline constexpr int32_t kHashKeyU32 = 4;       // a 32-bit number
// Any other kind n > 0: n raw bytes.

struct HashNode {
    HashNode *next;
    void *object;
};

struct HashTable {
    int32_t keyOffset;    // byte offset of the key inside each stored object
    int32_t keyKind;      // see the kinds above
    int32_t bucketCount;  // always odd
    MemPool pool;         // the nodes, 16384-byte blocks
    HashNode **buckets;   // one chain head per bucket
};

// A new empty table. buckets <= 0 gives 8191 buckets; an even count is lowered by one.
// Null for a negative key offset or a kind below -1, and after the error "Out of mem"
// when memory runs out.
HashTable *pHashCreate(int32_t buckets, int32_t keyOffset, int32_t keyKind);

// Adds object under its key, at the end of its bucket's chain. Nothing is added when no
// node can be allocated.
void vHashAdd(HashTable *table, void *object);

// The object added first whose key equals key, or null. key is a text for the text kinds
// (null counts as "") and the address of the key bytes otherwise.
void *pHashFind(HashTable *table, const void *key);

// Unlinks the node of object; when object itself is not stored, the first node whose key
// equals object's key.
void vHashRemove(HashTable *table, const void *object);

// Frees all nodes and empties every bucket; the table stays usable.
void vHashClear(HashTable *table);

// Clears and frees the table and sets *table to null.
void vHashDestroy(HashTable **table);

// ELF hash; every byte counts as a signed 8-bit value. The result lies below 2^28.
int32_t iHashString(const char *text);
int32_t iHashBytes(const void *data, int32_t len);

// The bucket of key (given as for pHashFind) under keyKind.
int32_t iHashBucket(const HashTable *table, int32_t keyKind, const void *key);

// Shows an information box with the chain-length statistics.
void vHashShowStatistics(const HashTable *table);
