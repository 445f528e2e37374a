// Collection bookkeeping shared by every kind: linking, unlinking, the id index and
// the hooks the field tables use.
#include "platform/hv2gr/model.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

const HvCollection* asCollection(const void* p) {
    if (p == nullptr) return nullptr;
    // Every collection and object record starts with its tag (first member of the
    // first base), so reading it through either view is reading the same word.
    const auto* c = static_cast<const HvCollection*>(p);
    return c->magic == kHvCollectionMagic ? c : nullptr;
}

const HvObject* asObject(const void* p) {
    if (p == nullptr) return nullptr;
    const auto* o = static_cast<const HvObject*>(p);
    return o->magic == kHvObjectMagic ? o : nullptr;
}

void indexAdd(HvCollection* coll, HvObject* obj) {
    if (coll->hashed) coll->byId[obj->id].push_back(obj);
}

void indexRemove(HvCollection* coll, HvObject* obj) {
    if (!coll->hashed) return;
    auto it = coll->byId.find(obj->id);
    if (it == coll->byId.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), obj), v.end());
    if (v.empty()) coll->byId.erase(it);
}

}  // namespace

ViFields* hvCollectionFields(const void* collection) {
    const HvCollection* c = asCollection(collection);
    return c != nullptr ? c->fields : nullptr;
}

int hvCollectionKind(const void* collection) {
    const HvCollection* c = asCollection(collection);
    return c != nullptr ? c->kind : -1;
}

int32_t hvObjectId(const void* object) {
    const HvObject* o = asObject(object);
    return o != nullptr ? o->id : 0;
}

const char* hvObjectLabel(const void* object) {
    const HvObject* o = asObject(object);
    return o != nullptr ? hvLabel(o).c_str() : "";
}

uint32_t hvObjectSlot(const void* object, const ViFields* fields) {
    const HvObject* o = asObject(object);
    if (o == nullptr || fields == nullptr || o->coll == nullptr || o->coll->fields != fields) return kHvNoSlot;
    return o->slot;
}

void hvCollectionAppend(HvCollection* coll, HvObject* obj) {
    obj->coll = coll;
    hvListInsertAfter(coll->first, coll->last, static_cast<HvObject*>(nullptr), obj);
    ++coll->count;
    if (!coll->freeSlots.empty()) {
        obj->slot = coll->freeSlots.back();
        coll->freeSlots.pop_back();
    } else {
        obj->slot = coll->nextSlot++;
    }
    indexAdd(coll, obj);
}

void hvCollectionUnlink(HvObject* obj) {
    HvCollection* coll = obj->coll;
    if (coll == nullptr) return;
    indexRemove(coll, obj);
    hvListUnlink(coll->first, coll->last, obj);
    --coll->count;
    if (coll->fields != nullptr) hvViFieldsForgetObject(coll->fields, obj);
    // A slot that cannot be kept for reuse is simply not handed out again.
    try {
        coll->freeSlots.push_back(obj->slot);
    } catch (...) {
    }
    obj->slot = kHvNoSlot;
    obj->coll = nullptr;
}

void hvObjectSetId(HvObject* obj, int32_t id) {
    if (obj->coll != nullptr) indexRemove(obj->coll, obj);
    obj->id = id;
    if (obj->coll != nullptr) indexAdd(obj->coll, obj);
}

std::string hvText(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

HvExtras* hvExtras(HvObject* obj) {
    if (obj->extras == nullptr) obj->extras = new (std::nothrow) HvExtras();
    return obj->extras;
}

void hvSetText(HvObject* obj, std::string HvExtras::*member, const char* text) {
    if (obj == nullptr) return;
    if ((text == nullptr || *text == '\0') && obj->extras == nullptr) return;
    HvExtras* x = hvExtras(obj);
    if (x == nullptr) return;
    try {
        x->*member = hvText(text);
    } catch (...) {
    }
}

// ---- HvPool -----------------------------------------------------------------------------

namespace {

// Full-size chunks are 2 MiB mappings aligned to 2 MiB and marked for huge pages: a
// collection of millions of objects then costs one page fault per 2 MiB instead of one
// per 4 KiB, which is most of the time of filling it on a virtual machine. The kernel
// may ignore the mark; the chunk works either way.
constexpr size_t kFullChunk = size_t{2} << 20;

// A mapping of bytes (a multiple of kFullChunk) aligned to kFullChunk and marked for
// huge pages; null when there is none.
char* mapHuge(size_t bytes) {
    if (bytes > SIZE_MAX - kFullChunk) return nullptr;
    const size_t span = bytes + kFullChunk;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    char* raw = static_cast<char*>(m);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kFullChunk - 1) & ~(kFullChunk - 1));
    // The parts before and after the aligned range go back at once.
    if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
    char* tail = base + bytes;
    if (tail < raw + span) munmap(tail, static_cast<size_t>(raw + span - tail));
#if defined(MADV_HUGEPAGE)
    madvise(base, bytes, MADV_HUGEPAGE);
#endif
    return base;
}

char* mapFullChunk() { return mapHuge(kFullChunk); }

size_t hugeBytes(size_t bytes) { return (bytes + kFullChunk - 1) / kFullChunk * kFullChunk; }

}  // namespace

void* hvBigAllocate(size_t bytes) {
    if (bytes >= kFullChunk) {
        if (bytes > SIZE_MAX - kFullChunk) throw std::bad_alloc();
        // The size alone tells hvBigFree how a block was made: no heap fallback here.
        if (char* m = mapHuge(hugeBytes(bytes))) return m;
        throw std::bad_alloc();
    }
    return ::operator new(bytes);
}

void hvBigFree(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes >= kFullChunk) {
        munmap(block, hugeBytes(bytes));
        return;
    }
    ::operator delete(block);
}

HvPool::HvPool(size_t blockSize, size_t align, size_t firstChunkBlocks)
    : blockSize_((std::max(blockSize, sizeof(FreeBlock)) + std::max(align, alignof(FreeBlock)) - 1) /
                 std::max(align, alignof(FreeBlock)) * std::max(align, alignof(FreeBlock))),
      firstChunkBlocks_(std::max<size_t>(firstChunkBlocks, 1)),
      nextChunkBlocks_(firstChunkBlocks_) {}

HvPool::~HvPool() { clear(); }

void* HvPool::allocate() {
    if (free_ != nullptr) {
        FreeBlock* b = free_;
        free_ = b->next;
        return b;
    }
    if (static_cast<size_t>(end_ - cursor_) < blockSize_) {
        if (chunks_.size() == chunks_.capacity()) {
            try {
                chunks_.reserve(chunks_.empty() ? 16 : chunks_.size() * 2);
            } catch (...) {
                return nullptr;
            }
        }
        Chunk chunk{nullptr, nextChunkBlocks_ * blockSize_, false};
        if (chunk.bytes < kFullChunk) {
            nextChunkBlocks_ *= 2;
        } else if (blockSize_ <= kFullChunk) {
            chunk.base = mapFullChunk();
            chunk.mapped = chunk.base != nullptr;
            if (chunk.mapped) chunk.bytes = kFullChunk;
        }
        if (chunk.base == nullptr) chunk.base = static_cast<char*>(std::malloc(chunk.bytes));
        if (chunk.base == nullptr) return nullptr;
        chunks_.push_back(chunk);
        cursor_ = chunk.base;
        end_ = chunk.base + chunk.bytes;
    }
    void* b = cursor_;
    cursor_ += blockSize_;
    return b;
}

void HvPool::release(void* block) {
    if (block == nullptr) return;
    auto* b = static_cast<FreeBlock*>(block);
    b->next = free_;
    free_ = b;
}

void HvPool::clear() {
    for (const Chunk& c : chunks_) {
        if (c.mapped) {
            munmap(c.base, c.bytes);
        } else {
            std::free(c.base);
        }
    }
    chunks_.clear();
    cursor_ = end_ = nullptr;
    free_ = nullptr;
    nextChunkBlocks_ = firstChunkBlocks_;
}

void hvCopyOut(const std::string& s, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}
