// The label store of a collection (HvLabels) and setting an object's label.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <new>

#include "platform/hv2gr/model.h"

namespace {

// The block size class of n bytes (n > 0) and the bytes of a block of class cls.
unsigned classOf(size_t n) {
    if (n <= 256) return static_cast<unsigned>((n + 7) / 8 - 1);
    unsigned k = 9;
    while ((size_t{1} << k) < n) ++k;
    return 32 + (k - 9);
}

size_t classBytes(unsigned cls) {
    return cls < 32 ? (size_t{cls} + 1) * 8 : size_t{1} << (cls - 32 + 9);
}

// The store's offsets stay below kHvNone (no offset) by a whole page.
constexpr size_t kStoreLimit = size_t{kHvNone} + 1 - (size_t{1} << 12);

// Largest chunk of the store: chunks grow from one page to this as labels come, so a
// collection with a few labels costs a page, and one with millions a chunk per 256 KiB.
constexpr size_t kMaxChunk = size_t{256} << 10;

}  // namespace

HvLabels::HvLabels() { std::fill(std::begin(free_), std::end(free_), kHvNone); }

HvLabels::~HvLabels() { clear(); }

void HvLabels::clear() {
    for (char* chunk : chunks_) std::free(chunk);
    bytes_.clear();
    bytes_.shrink_to_fit();
    chunks_.clear();
    chunks_.shrink_to_fit();
    cursor_ = end_ = 0;
    nextChunk_ = kBytePage;
    std::fill(std::begin(free_), std::end(free_), kHvNone);
}

bool HvLabels::addChunk(size_t bytes) {
    const size_t size = std::max(nextChunk_, (bytes + kBytePage - 1) / kBytePage * kBytePage);
    const size_t start = bytes_.size() * kBytePage;
    if (size > kStoreLimit - start) return false;
    const size_t pages = size / kBytePage;
    try {
        hvReserveMore(chunks_, 1);
        hvReserveMore(bytes_, pages);
    } catch (...) {
        return false;
    }
    char* chunk = static_cast<char*>(std::malloc(size));
    if (chunk == nullptr) return false;
    chunks_.push_back(chunk);
    for (size_t i = 0; i < pages; ++i) bytes_.push_back(chunk + i * kBytePage);
    cursor_ = start;
    end_ = start + size;
    if (nextChunk_ < kMaxChunk) nextChunk_ *= 2;
    return true;
}

uint32_t HvLabels::allocate(unsigned cls) {
    if (free_[cls] != kHvNone) {
        const uint32_t offset = free_[cls];
        std::memcpy(&free_[cls], text(offset), sizeof(uint32_t));
        return offset;
    }
    const size_t bytes = classBytes(cls);
    // What is left of the newest chunk when a block does not fit is not used.
    if (end_ - cursor_ < bytes && !addChunk(bytes)) return kHvNone;
    const auto offset = static_cast<uint32_t>(cursor_);
    cursor_ += bytes;
    return offset;
}

void HvLabels::release(uint32_t offset, unsigned cls) {
    // A free block keeps the offset of the next free block of its class.
    std::memcpy(text(offset), &free_[cls], sizeof(uint32_t));
    free_[cls] = offset;
}

uint32_t HvLabels::add(const char* label, size_t n) {
    if (n >= (size_t{1} << 31)) return kHvNone;
    const uint32_t offset = allocate(classOf(n + 1));
    if (offset == kHvNone) return kHvNone;
    char* at = text(offset);
    std::memcpy(at, label, n);
    at[n] = '\0';
    return offset;
}

uint32_t HvLabels::replace(uint32_t offset, const char* label, size_t n) {
    if (n < (size_t{1} << 31) && classOf(std::strlen(text(offset)) + 1) == classOf(n + 1)) {
        char* at = text(offset);
        std::memmove(at, label, n);
        at[n] = '\0';
        return offset;
    }
    // The new label is copied before the old one's block is freed: it may be that text.
    const uint32_t fresh = add(label, n);
    if (fresh != kHvNone) remove(offset);
    return fresh;
}

void HvLabels::remove(uint32_t offset) { release(offset, classOf(std::strlen(text(offset)) + 1)); }

void hvSetLabel(HvObject* obj, const char* label) {
    if (obj == nullptr) return;
    HvCollection* coll = hvCollOf(obj);
    if (coll == nullptr) {
        if ((obj->flags & kHvPooled) == 0) hvSetText(obj, &HvExtras::label, label);
        return;
    }
    const size_t n = label != nullptr ? std::strlen(label) : 0;
    // Where the object keeps its label's offset: its extras word while the label is all
    // it has, else its extras record (null: it has neither).
    const bool only = (obj->flags & kHvLabelOnly) != 0;
    HvExtras* x = hvExtrasIf(obj);
    uint32_t* at = only ? &obj->extras : x != nullptr ? &x->labelAt : nullptr;
    if (n == 0) {
        if (at == nullptr || *at == kHvNone) return;
        coll->labels->remove(*at);
        *at = kHvNone;
        if (only) obj->flags = static_cast<uint8_t>(obj->flags & ~kHvLabelOnly);
        return;
    }
    if (coll->labels == nullptr) coll->labels = new (std::nothrow) HvLabels();
    if (coll->labels == nullptr) return;
    if (at == nullptr) {
        const uint32_t offset = coll->labels->add(label, n);
        if (offset == kHvNone) return;
        obj->extras = offset;
        obj->flags = static_cast<uint8_t>(obj->flags | kHvLabelOnly);
        return;
    }
    const uint32_t offset = *at == kHvNone ? coll->labels->add(label, n) : coll->labels->replace(*at, label, n);
    if (offset != kHvNone) *at = offset;
}
