// Collection bookkeeping shared by every kind: linking, unlinking, the id index and
// the hooks the field tables use.
#include "platform/hv2gr/model.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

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

HvPool::HvPool(size_t blockSize)
    : blockSize_((std::max(blockSize, sizeof(FreeBlock)) + alignof(std::max_align_t) - 1) /
                 alignof(std::max_align_t) * alignof(std::max_align_t)) {}

HvPool::~HvPool() { clear(); }

void* HvPool::allocate() {
    if (free_ != nullptr) {
        FreeBlock* b = free_;
        free_ = b->next;
        return b;
    }
    if (cursor_ == end_) {
        const size_t bytes = nextChunkBlocks_ * blockSize_;
        char* chunk = static_cast<char*>(std::malloc(bytes));
        if (chunk == nullptr) return nullptr;
        try {
            chunks_.push_back(chunk);
        } catch (...) {
            std::free(chunk);
            return nullptr;
        }
        cursor_ = chunk;
        end_ = chunk + bytes;
        if (nextChunkBlocks_ * blockSize_ < (size_t{1} << 20)) nextChunkBlocks_ *= 2;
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
    for (char* c : chunks_) std::free(c);
    chunks_.clear();
    cursor_ = end_ = nullptr;
    free_ = nullptr;
    nextChunkBlocks_ = 64;
}

void hvCopyOut(const std::string& s, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}
