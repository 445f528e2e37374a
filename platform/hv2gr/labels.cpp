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
    for (uint32_t* page : slots_) delete[] page;
    for (char* chunk : chunks_) std::free(chunk);
    slots_.clear();
    slots_.shrink_to_fit();
    bytes_.clear();
    bytes_.shrink_to_fit();
    chunks_.clear();
    chunks_.shrink_to_fit();
    cursor_ = end_ = 0;
    nextChunk_ = kBytePage;
    std::fill(std::begin(free_), std::end(free_), kHvNone);
}

uint32_t* HvLabels::entry(uint32_t slot) {
    const size_t page = slot >> kSlotPageBits;
    try {
        if (page >= slots_.size()) slots_.resize(page + 1, nullptr);
    } catch (...) {
        return nullptr;
    }
    if (slots_[page] == nullptr) {
        auto* entries = new (std::nothrow) uint32_t[kSlotPage];
        if (entries == nullptr) return nullptr;
        std::fill(entries, entries + kSlotPage, kHvNone);
        slots_[page] = entries;
    }
    return &slots_[page][slot & (kSlotPage - 1)];
}

bool HvLabels::addChunk(size_t bytes) {
    const size_t size = std::max(nextChunk_, (bytes + kBytePage - 1) / kBytePage * kBytePage);
    const size_t start = bytes_.size() * kBytePage;
    if (size > kStoreLimit - start) return false;
    const size_t pages = size / kBytePage;
    try {
        chunks_.reserve(chunks_.size() + 1);
        bytes_.reserve(bytes_.size() + pages);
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

bool HvLabels::set(uint32_t slot, const char* label, size_t n) {
    if (n >= (size_t{1} << 31)) return false;
    uint32_t* e = entry(slot);
    if (e == nullptr) return false;
    const unsigned cls = classOf(n + 1);
    const uint32_t old = *e;
    if (old != kHvNone && classOf(std::strlen(text(old)) + 1) == cls) {
        char* at = text(old);
        std::memmove(at, label, n);
        at[n] = '\0';
        return true;
    }
    const uint32_t offset = allocate(cls);
    if (offset == kHvNone) return false;
    char* at = text(offset);
    std::memcpy(at, label, n);
    at[n] = '\0';
    if (old != kHvNone) release(old, classOf(std::strlen(text(old)) + 1));
    *e = offset;
    return true;
}

void HvLabels::drop(uint32_t slot) {
    const size_t page = slot >> kSlotPageBits;
    if (page >= slots_.size() || slots_[page] == nullptr) return;
    uint32_t& e = slots_[page][slot & (kSlotPage - 1)];
    if (e == kHvNone) return;
    release(e, classOf(std::strlen(text(e)) + 1));
    e = kHvNone;
}

void hvSetLabel(HvObject* obj, const char* label) {
    if (obj == nullptr) return;
    HvCollection* coll = hvCollOf(obj);
    if (coll == nullptr) {
        if ((obj->flags & kHvPooled) == 0) hvSetText(obj, &HvExtras::label, label);
        return;
    }
    const size_t n = label != nullptr ? std::strlen(label) : 0;
    const uint32_t slot = hvSlotOf(coll, obj);
    if (n == 0) {
        if (coll->labels != nullptr) coll->labels->drop(slot);
        return;
    }
    if (coll->labels == nullptr) coll->labels = new (std::nothrow) HvLabels();
    if (coll->labels != nullptr) coll->labels->set(slot, label, n);
}
