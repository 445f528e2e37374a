// Collection bookkeeping shared by every kind: linking, unlinking, the id index and
// the hooks the field tables use.
#include "platform/hv2gr/model.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <sys/mman.h>

#include "base/thread.h"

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
    return o != nullptr ? hvLabelText(o) : "";
}

uint32_t hvObjectSlot(const void* object, const ViFields* fields) {
    const HvObject* o = asObject(object);
    const HvCollection* coll = o != nullptr ? hvCollOf(o) : nullptr;
    if (coll == nullptr || fields == nullptr || coll->fields != fields) return kHvNoSlot;
    return hvSlotOf(coll, o);
}

// ---- The table of collections ---------------------------------------------------------------

std::atomic<HvCollection**> gHvCollections[kHvCollectionPages];

namespace {

std::mutex gCollectionsLock;
uint32_t gCollectionsUsed = 0;          // numbers handed out so far
std::vector<uint32_t> gCollectionsFree;  // numbers given back

}  // namespace

uint32_t hvCollectionRegister(HvCollection* coll) {
    std::lock_guard<std::mutex> lock(gCollectionsLock);
    uint32_t number;
    if (!gCollectionsFree.empty()) {
        number = gCollectionsFree.back();
        gCollectionsFree.pop_back();
    } else {
        if (gCollectionsUsed >= kHvCollectionPages * kHvCollectionPage) return kHvNone;
        // Room for every number to come back, so that giving one back cannot fail.
        try {
            if (gCollectionsFree.capacity() <= gCollectionsUsed) {
                gCollectionsFree.reserve(std::max<size_t>(gCollectionsUsed + 1, gCollectionsFree.capacity() * 2));
            }
        } catch (...) {
            return kHvNone;
        }
        std::atomic<HvCollection**>& page = gHvCollections[gCollectionsUsed >> kHvCollectionPageBits];
        if (page.load(std::memory_order_relaxed) == nullptr) {
            // Pages stay for the life of the process: a page never goes away while some
            // thread may read it.
            auto* entries = new (std::nothrow) HvCollection*[kHvCollectionPage]();
            if (entries == nullptr) return kHvNone;
            page.store(entries, std::memory_order_release);
        }
        number = gCollectionsUsed++;
    }
    gHvCollections[number >> kHvCollectionPageBits].load(std::memory_order_relaxed)[number & (kHvCollectionPage - 1)] = coll;
    coll->number = number;
    return number;
}

void hvCollectionUnregister(HvCollection* coll) {
    if (coll->number == kHvNone) return;
    std::lock_guard<std::mutex> lock(gCollectionsLock);
    gHvCollections[coll->number >> kHvCollectionPageBits].load(std::memory_order_relaxed)[coll->number & (kHvCollectionPage - 1)] =
        nullptr;
    gCollectionsFree.push_back(coll->number);
    coll->number = kHvNone;
}

// ---- Linking -------------------------------------------------------------------------------

void hvCollectionAppend(HvCollection* coll, HvObject* obj, uint32_t slot) {
    obj->home = coll->number;
    hvListInsertAfter(coll->first, coll->last, kHvNone, slot,
                      [coll](uint32_t i) { return hvObjectAt(coll, i); });
    ++coll->count;
    indexAdd(coll, obj);
}

void hvCollectionUnlink(HvObject* obj) {
    HvCollection* coll = hvCollOf(obj);
    if (coll == nullptr) return;
    indexRemove(coll, obj);
    // The field values go while the object still has its slot.
    if (coll->fields != nullptr) hvViFieldsForgetObject(coll->fields, obj);
    hvListUnlink(coll->first, coll->last, hvSlotOf(coll, obj), [coll](uint32_t i) { return hvObjectAt(coll, i); });
    --coll->count;
    obj->home = kHvNone;
}

void hvObjectSetId(HvObject* obj, int32_t id) {
    HvCollection* coll = hvCollOf(obj);
    if (coll != nullptr) indexRemove(coll, obj);
    obj->id = id;
    if (coll != nullptr) indexAdd(coll, obj);
}

std::string hvText(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

HvExtras* hvExtras(HvObject* obj) {
    if (HvExtras* x = hvExtrasIf(obj)) return x;
    HvCollection* coll = hvCollOf(obj);
    if (coll == nullptr) {
        // A pooled object out of its collection is on its way out: it gets none.
        if ((obj->flags & kHvPooled) != 0) return nullptr;
        return hvFreeHead(obj)->extras = new (std::nothrow) HvExtras();
    }
    // The entry is found (or made) first, so that running out of memory leaves nothing
    // half done. An object with a label only moves the label's offset into the record.
    uint32_t index;
    if (!coll->freeExtras.empty()) {
        index = coll->freeExtras.back();
    } else {
        if (coll->extras.size() >= kHvNone) return nullptr;
        try {
            coll->extras.push_back(nullptr);
        } catch (...) {
            return nullptr;
        }
        index = static_cast<uint32_t>(coll->extras.size() - 1);
    }
    auto* x = new (std::nothrow) HvExtras();
    if (x == nullptr) {
        if (coll->freeExtras.empty()) coll->extras.pop_back();
        return nullptr;
    }
    if (!coll->freeExtras.empty()) coll->freeExtras.pop_back();
    coll->extras[index] = x;
    if ((obj->flags & kHvLabelOnly) != 0) {
        x->labelAt = obj->extras;
        obj->flags = static_cast<uint8_t>(obj->flags & ~kHvLabelOnly);
    }
    obj->extras = index;
    return x;
}

void hvDropExtras(HvObject* obj) {
    HvCollection* coll = hvCollOf(obj);
    if (coll == nullptr) {
        if ((obj->flags & kHvPooled) != 0) return;
        delete hvFreeHead(obj)->extras;
        hvFreeHead(obj)->extras = nullptr;
        return;
    }
    if ((obj->flags & kHvLabelOnly) != 0) {
        coll->labels->remove(obj->extras);
        obj->flags = static_cast<uint8_t>(obj->flags & ~kHvLabelOnly);
        obj->extras = kHvNone;
        return;
    }
    if (obj->extras == kHvNone) return;
    if (const uint32_t label = coll->extras[obj->extras]->labelAt; label != kHvNone) coll->labels->remove(label);
    delete coll->extras[obj->extras];
    coll->extras[obj->extras] = nullptr;
    // An entry that cannot be kept for reuse is simply not handed out again.
    try {
        coll->freeExtras.push_back(obj->extras);
    } catch (...) {
    }
    obj->extras = kHvNone;
}

void hvSetText(HvObject* obj, std::string HvExtras::*member, const char* text) {
    if (obj == nullptr) return;
    if ((text == nullptr || *text == '\0') && hvExtrasIf(obj) == nullptr) return;
    HvExtras* x = hvExtras(obj);
    if (x == nullptr) return;
    try {
        x->*member = hvText(text);
    } catch (...) {
    }
}

// ---- HvPool -----------------------------------------------------------------------------

namespace {

// Huge pages: a 2 MiB mapping aligned to 2 MiB and marked for huge pages costs one page
// fault instead of 512, which is most of the time of filling memory on a virtual machine.
// The kernel may ignore the mark; the memory works either way.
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

// ---- Pages made ahead -------------------------------------------------------------------
//
// The first write to a page of a new mapping stops the writer while the kernel finds and
// clears the page; on a virtual machine whose host takes back the memory a guest frees,
// that is most of the time of filling memory. A thread of the library's own makes such
// pages present ahead of use with MADV_POPULATE_WRITE, which leaves a page that is
// already there as it is, so the owner may write into the range meanwhile. It works for
// arrays that ask for it as they grow (hvFillAhead), a few chunks ahead of their end,
// and keeps two mappings made ahead for the slab arena. Where the kernel lacks the call,
// nothing is made ahead and the memory works the same.
class PageFiller {
public:
    // Makes the pages of [from, to) of the mapping at base present (from and to are
    // multiples of kFullChunk past base).
    void fill(char* base, char* from, char* to) {
        if (!available_.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> lock(lock_);
        if (!start()) return;
        for (Job& job : jobs_) {
            if (job.base == base) {
                job.to = std::max(job.to, to);
                wake_.notify_one();
                return;
            }
        }
        try {
            jobs_.push_back(Job{base, from, to});
        } catch (...) {
            return;  // the pages come on first write instead
        }
        wake_.notify_one();
    }

    // Returns once no filling of the mapping at base is queued or under way: called
    // before the mapping goes.
    void forget(char* base) {
        std::unique_lock<std::mutex> lock(lock_);
        if (!started_) return;
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->base == base) {
                jobs_.erase(it);
                break;
            }
        }
        done_.wait(lock, [&] { return busy_ != base; });
    }

    // A mapping of kFullChunk made ahead, or null; asks for more.
    char* takeMapping() {
        if (!available_.load(std::memory_order_relaxed)) return nullptr;
        std::lock_guard<std::mutex> lock(lock_);
        if (!start()) return nullptr;
        char* m = nullptr;
        if (readyCount_ > 0) {
            m = ready_[0];
            ready_[0] = ready_[--readyCount_];
        }
        wantMappings_ = true;
        wake_.notify_one();
        return m;
    }

private:
    struct Job {
        char* base;  // the mapping's start, which names the job
        char* next;  // the first page not yet made
        char* to;    // the end of what is asked for
    };

    // Starts the thread on first use; false when there is none. Called under the lock.
    bool start() {
        if (started_) return true;
        try {
            // The filler is never destroyed, so its thread never outlives it.
            tThreadStart([this] { run(); }).detach();
        } catch (...) {
            available_.store(false, std::memory_order_relaxed);
            return false;
        }
        started_ = true;
        return true;
    }

    // False when the kernel has no such call.
    static bool populate(char* from, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
        return madvise(from, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
        (void)from;
        (void)bytes;
        return false;
#endif
    }

    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty() || (wantMappings_ && readyCount_ < kReady); });
            bool ok = true;
            // A pool that finds no mapping ready waits for the kernel itself, so making
            // one comes before the arrays' pages, which are asked for well ahead.
            const bool mapping = wantMappings_ && (readyCount_ == 0 || jobs_.empty());
            if (!mapping) {
                // A step of the oldest job; a finished job goes, and comes again with the
                // array's next request.
                Job& job = jobs_.front();
                char* const base = job.base;
                char* const from = job.next;
                const size_t step = std::min(kFullChunk, static_cast<size_t>(job.to - from));
                job.next += step;
                if (job.next >= job.to) jobs_.erase(jobs_.begin());
                busy_ = base;
                lock.unlock();
                if (step > 0) ok = populate(from, step);
                lock.lock();
                busy_ = nullptr;
                done_.notify_all();
            } else {
                lock.unlock();
                char* m = mapHuge(kFullChunk);
                if (m != nullptr) ok = populate(m, kFullChunk);
                lock.lock();
                if (m == nullptr) {
                    wantMappings_ = false;  // none to be had: until the next take
                } else {
                    ready_[readyCount_++] = m;
                }
            }
            if (!ok) available_.store(false, std::memory_order_relaxed);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Job> jobs_;  // a few: the arrays growing at the time
    char* busy_ = nullptr;  // the mapping of the step under way
    // Mappings made ahead for the slab arena: kept by the process once the arena has
    // asked for one, so a few MiB at most.
    static constexpr int kReady = 2;
    char* ready_[kReady] = {};
    int readyCount_ = 0;
    bool wantMappings_ = false;
    bool started_ = false;
    std::atomic<bool> available_{true};
};

// Never destroyed, like the slab arena.
PageFiller& pageFiller() {
    static PageFiller* filler = new PageFiller();
    return *filler;
}

// The pools' chunks past their first few are slabs of kSlab bytes carved from huge
// mappings shared by every pool of the process. A huge page is resident as a whole from
// its first use, so a pool with 2 MiB chunks of its own would keep up to 2 MiB unused at
// its end; with shared slabs a pool keeps at most a slab unused, and the process at most
// the unused slabs of one mapping.
constexpr size_t kSlab = size_t{256} << 10;
constexpr unsigned kSlabsPerMapping = kFullChunk / kSlab;
static_assert(kSlabsPerMapping == 8, "a mapping's slabs are the bits of a byte");

class SlabArena {
public:
    // A slab (kSlab bytes aligned to kSlab); null when memory runs out.
    char* take() {
        std::lock_guard<std::mutex> lock(lock_);
        // Mappings that may have a free slab, newest last; entries of mappings since
        // filled or unmapped are dropped as they come up.
        while (!partial_.empty()) {
            const uintptr_t base = partial_.back();
            auto it = used_.find(base);
            if (it == used_.end() || it->second == kAll) {
                partial_.pop_back();
                continue;
            }
            unsigned i = 0;
            while ((it->second >> i) & 1u) ++i;
            it->second = static_cast<uint8_t>(it->second | (1u << i));
            if (it->second == kAll) partial_.pop_back();
            return reinterpret_cast<char*>(base) + i * kSlab;
        }
        char* m = spare_;
        if (m == nullptr) m = pageFiller().takeMapping();
        if (m == nullptr) m = mapHuge(kFullChunk);
        if (m == nullptr) return nullptr;
        // A mapping that cannot be listed is kept for the next take.
        spare_ = m;
        try {
            hvReserveMore(partial_, 1);
            used_.emplace(reinterpret_cast<uintptr_t>(m), uint8_t{1});
        } catch (...) {
            return nullptr;
        }
        spare_ = nullptr;
        partial_.push_back(reinterpret_cast<uintptr_t>(m));
        return m;
    }

    // Gives back a slab of take. A mapping with no slab in use is unmapped, but for one
    // kept for the next take (a pool emptied and filled again maps nothing anew).
    void give(char* slab) {
        std::lock_guard<std::mutex> lock(lock_);
        const auto at = reinterpret_cast<uintptr_t>(slab);
        const uintptr_t base = at & ~uintptr_t{kFullChunk - 1};
        auto it = used_.find(base);
        if (it == used_.end()) return;
        const bool wasFull = it->second == kAll;
        it->second = static_cast<uint8_t>(it->second & ~(1u << ((at - base) / kSlab)));
        if (it->second == 0) {
            used_.erase(it);
            if (spare_ == nullptr) {
                spare_ = reinterpret_cast<char*>(base);
            } else {
                munmap(reinterpret_cast<char*>(base), kFullChunk);
            }
            return;
        }
        // A slab that cannot be listed is simply not handed out again until the
        // mapping's others come back.
        if (wasFull) {
            try {
                partial_.push_back(base);
            } catch (...) {
            }
        }
    }

private:
    static constexpr uint8_t kAll = 0xFF;
    std::mutex lock_;
    std::unordered_map<uintptr_t, uint8_t> used_;  // by mapping: its slabs in use
    std::vector<uintptr_t> partial_;
    char* spare_ = nullptr;  // an unused mapping kept
};

// Never destroyed: pools of collections that outlive the statics still give back to it.
SlabArena& slabArena() {
    static SlabArena* arena = new SlabArena();
    return *arena;
}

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
        pageFiller().forget(static_cast<char*>(block));
        munmap(block, hugeBytes(bytes));
        return;
    }
    ::operator delete(block);
}

void hvFillAhead(const void* data, size_t capacityBytes, size_t sizeBytes) {
    if (data == nullptr || capacityBytes < kFullChunk || sizeBytes >= capacityBytes) return;
    // Blocks of this size are the mappings of hvBigAllocate, aligned to kFullChunk.
    char* base = static_cast<char*>(const_cast<void*>(data));
    const size_t end = hugeBytes(capacityBytes);
    const size_t from = (sizeBytes / kFullChunk + 1) * kFullChunk;
    const size_t to = std::min(end, from + kHvFillAheadChunks * kFullChunk);
    if (from >= to) return;
    pageFiller().fill(base, base + from, base + to);
}

namespace {

// The power of two at or above n (n at most 2^31).
size_t ceilPow2(size_t n) {
    size_t p = 1;
    while (p < n) p *= 2;
    return p;
}

unsigned log2Of(size_t pow2) {
    unsigned k = 0;
    while ((size_t{1} << k) < pow2) ++k;
    return k;
}

}  // namespace

HvPool::HvPool(size_t blockSize, size_t align, size_t firstChunkBlocks)
    : blockSize_((std::max(blockSize, sizeof(FreeBlock)) + std::max(align, alignof(FreeBlock)) - 1) /
                 std::max(align, alignof(FreeBlock)) * std::max(align, alignof(FreeBlock))),
      firstChunkBlocks_(ceilPow2(std::clamp<size_t>(firstChunkBlocks, 1, size_t{1} << 16))),
      pageShift_(log2Of(firstChunkBlocks_)),
      pageMask_(static_cast<uint32_t>(firstChunkBlocks_ - 1)),
      nextChunkBlocks_(firstChunkBlocks_) {}

HvPool::~HvPool() { clear(); }

bool HvPool::addChunk() {
    const size_t pageBlocks = size_t{pageMask_} + 1;
    const size_t pageBytes = blockSize_ * pageBlocks;
    // The first chunks come from the heap, doubling, until one would take a slab: a pool
    // of a few objects maps nothing.
    Chunk chunk{nullptr, nextChunkBlocks_ * blockSize_, false};
    if (chunk.bytes < kSlab) {
        nextChunkBlocks_ *= 2;
    } else if (pageBytes <= kSlab) {
        chunk.base = slabArena().take();
        chunk.mapped = chunk.base != nullptr;
        // Whole pages only: the tail of the slab that holds no page stays unused.
        if (chunk.mapped) chunk.bytes = kSlab / pageBytes * pageBytes;
    }
    const size_t pages = chunk.bytes / pageBytes;
    if (pages > (size_t{kHvNone} - nextIndex_) / pageBlocks) {
        if (chunk.mapped) slabArena().give(chunk.base);
        return false;  // the indexes are used up
    }
    try {
        hvReserveMore(chunks_, 1);
        hvReserveMore(pages_, pages);
    } catch (...) {
        if (chunk.mapped) slabArena().give(chunk.base);
        return false;
    }
    if (chunk.base == nullptr) chunk.base = static_cast<char*>(std::malloc(chunk.bytes));
    if (chunk.base == nullptr) return false;
    chunks_.push_back(chunk);
    for (size_t i = 0; i < pages; ++i) pages_.push_back(chunk.base + i * pageBytes);
    cursor_ = chunk.base;
    end_ = chunk.base + pages * pageBytes;
    return true;
}

void* HvPool::allocate(uint32_t* index) {
    if (free_ != nullptr) {
        FreeBlock* b = free_;
        free_ = b->next;
        if (index != nullptr) *index = b->index;
        return b;
    }
    if (cursor_ == end_ && !addChunk()) return nullptr;
    void* b = cursor_;
    cursor_ += blockSize_;
    if (index != nullptr) *index = nextIndex_;
    ++nextIndex_;
    return b;
}

void HvPool::release(void* block, uint32_t index) {
    if (block == nullptr) return;
    auto* b = static_cast<FreeBlock*>(block);
    b->next = free_;
    b->index = index;
    free_ = b;
}

void HvPool::clear() {
    for (const Chunk& c : chunks_) {
        if (c.mapped) {
            slabArena().give(c.base);
        } else {
            std::free(c.base);
        }
    }
    chunks_.clear();
    pages_.clear();
    nextIndex_ = 0;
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
