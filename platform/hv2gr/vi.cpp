// Field tables and the common-point tolerance. Rules in vi.h.
#include "platform/hv2gr/vi.h"

#include "platform/hv2gr/model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Built-in fields, the same for every kind; their values come from the object itself.
const char* const kFixedNames[] = {"#ID", "#Label"};
constexpr int kFixedCount = static_cast<int>(sizeof kFixedNames / sizeof kFixedNames[0]);

std::atomic<double> gHitRadius{kViCommonPointHitRadiusDefault};

} // namespace

namespace {

// Where a long text lies in a TextStore: the chunk in the high 16 bits, the offset in the
// chunk in the low 32.
constexpr uint64_t kNoText = ~uint64_t{0};

// The long texts of a field table, one after another in chunks that never move, so a
// text handed out stays where it is until the store is compacted. Texts are never freed
// one by one: the table counts the bytes it let go of and compacts the store when they
// outweigh the rest (see ViFields::maybeCompact).
class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    TextStore(TextStore&& other) noexcept { *this = std::move(other); }
    TextStore& operator=(TextStore&& other) noexcept {
        if (this != &other) {
            clear();
            chunks_ = std::move(other.chunks_);
            used_ = other.used_;
            other.chunks_.clear();
            other.used_ = 0;
        }
        return *this;
    }
    ~TextStore() { clear(); }

    const char* at(uint64_t ref) const { return chunks_[ref >> 32].data + (ref & 0xFFFFFFFFu); }
    char* at(uint64_t ref) { return chunks_[ref >> 32].data + (ref & 0xFFFFFFFFu); }

    // Stores the n bytes at text and a terminator; throws std::bad_alloc when memory or
    // the chunk numbers run out (the store is then unchanged). text may lie in the store.
    uint64_t add(const char* text, size_t n) {
        const size_t need = n + 1;
        if (chunks_.empty() || chunks_.back().size - chunks_.back().used < need) grow(need);
        Chunk& c = chunks_.back();
        char* to = c.data + c.used;
        std::memcpy(to, text, n);
        to[n] = '\0';
        const uint64_t ref = (static_cast<uint64_t>(chunks_.size() - 1) << 32) | c.used;
        c.used += need;
        used_ += need;
        return ref;
    }

    // One chunk of at least bytes for the adds to come (none of them then allocates);
    // false when memory runs out or the size is beyond one chunk.
    bool reserve(size_t bytes) {
        if (bytes > kMaxBigChunk) return false;
        try {
            grow(bytes);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Bytes taken by texts, the ones let go of included.
    size_t used() const { return used_; }

    void clear() {
        for (Chunk& c : chunks_) std::free(c.data);
        chunks_.clear();
        used_ = 0;
    }

private:
    struct Chunk {
        char* data;
        size_t size;
        size_t used;
    };
    // Chunks grow from 4 KiB to 1 MiB (a table with few long texts stays small); a text
    // longer than that gets a chunk of its own size.
    static constexpr size_t kFirstChunk = 4096;
    static constexpr size_t kMaxChunk = size_t{1} << 20;
    static constexpr size_t kMaxBigChunk = 0xFFFFFFFFu;
    static constexpr size_t kMaxChunks = 0xFFFF;

    void grow(size_t need) {
        if (chunks_.size() >= kMaxChunks || need > kMaxBigChunk) throw std::bad_alloc();
        size_t size = chunks_.empty() ? kFirstChunk : std::min(chunks_.back().size * 2, kMaxChunk);
        size = std::max(size, need);
        chunks_.reserve(chunks_.size() + 1);
        char* data = static_cast<char*>(std::malloc(size));
        if (data == nullptr) throw std::bad_alloc();
        chunks_.push_back(Chunk{data, size, 0});
    }

    std::vector<Chunk> chunks_;
    size_t used_ = 0;
};

// One field value in 8 bytes. A text of up to 7 characters lives in the cell itself (most
// values are codes, numbers and names that short; the last byte, 0, ends a text of 7); a
// longer one lives in the table's TextStore and the cell holds its place: kStored in the
// last byte, the place in the 6 bytes before it. A zeroed cell is the empty text.
class ValueCell {
public:
    bool stored() const { return bytes_[kTag] == kStored; }
    bool empty() const { return bytes_[0] == '\0' && bytes_[kTag] != kStored; }
    bool operator==(const ValueCell& other) const { return std::memcmp(bytes_, other.bytes_, kSize) == 0; }
    const char* inlineText() const { return bytes_; }
    uint64_t ref() const {
        uint64_t r = 0;
        for (size_t i = 0; i < kRefBytes; ++i) r |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        return r;
    }

    static constexpr size_t kInlineMax = 7;

    // A cell of the n (at most kInlineMax) characters at text.
    static ValueCell inlined(const char* text, size_t n) {
        ValueCell c;
        std::memcpy(c.bytes_, text, n);
        return c;
    }
    // A cell of the stored text at ref.
    static ValueCell storedAt(uint64_t ref) {
        ValueCell c;
        for (size_t i = 0; i < kRefBytes; ++i) c.bytes_[i] = static_cast<char>((ref >> (8 * i)) & 0xFF);
        c.bytes_[kTag] = kStored;
        return c;
    }

private:
    static constexpr size_t kSize = 8;
    static constexpr size_t kTag = kSize - 1;
    static constexpr size_t kRefBytes = 6;
    static constexpr char kStored = 1;

    char bytes_[kSize] = {};
};
static_assert(sizeof(ValueCell) == 8);
// A stored text with its terminator has room for the 0 byte and the place compaction
// writes over it.
static_assert(ValueCell::kInlineMax + 2 >= 1 + sizeof(uint64_t));

// Slots per block of a column.
constexpr size_t kColumnChunk = 1024;
constexpr size_t kColumnChunkBytes = kColumnChunk * sizeof(ValueCell);

// A block of a column while its slots hold few distinct values (codes, dates, types,
// the id of a line shared by its vertices): a code per slot into a palette of cells,
// code 0 the empty text. The block holds a fifth of the cells of a full block.
struct PaletteBlock {
    static constexpr size_t kEntries = 64;
    ValueCell entries[kEntries];  // entries[0] is the empty text
    uint8_t codes[kColumnChunk];
};
static_assert(PaletteBlock::kEntries <= 256);

// The values of one field, by slot, in blocks of kColumnChunk slots that never move
// while they keep their form: a block begins as a palette and becomes full cells when a
// value finds no room in its palette (texts handed out from it then move, which a
// change of the table may do). The blocks come from the field table's pools, which
// outlive every column.
class Column {
public:
    struct Pools {
        HvPool& full;
        HvPool& palettes;
        size_t& bytes;  // bytes of the blocks the columns hold
    };

    // The cell of slot, null when its block was never made.
    const ValueCell* find(uint32_t slot) const {
        const size_t c = slot / kColumnChunk;
        if (c >= blocks_.size() || blocks_[c].data == nullptr) return nullptr;
        const Block& b = blocks_[c];
        const size_t i = slot % kColumnChunk;
        if (b.full) return &static_cast<const ValueCell*>(b.data)[i];
        const auto* p = static_cast<const PaletteBlock*>(b.data);
        return &p->entries[p->codes[i]];
    }

    // Makes value the cell of slot and returns where it now lies; throws when memory
    // runs out (nothing changed then). An empty value never allocates.
    const ValueCell* put(uint32_t slot, const ValueCell& value, Pools pools) {
        const size_t c = slot / kColumnChunk;
        const size_t i = slot % kColumnChunk;
        if (c >= blocks_.size()) blocks_.resize(c + 1);
        Block& b = blocks_[c];
        if (b.data == nullptr) {
            void* block = pools.palettes.allocate();
            if (block == nullptr) throw std::bad_alloc();
            std::memset(block, 0, sizeof(PaletteBlock));  // empty texts
            b.data = block;
            b.used = 1;
            pools.bytes += sizeof(PaletteBlock);
        }
        if (!b.full) {
            auto* p = static_cast<PaletteBlock*>(b.data);
            for (size_t e = 0; e < b.used; ++e) {
                if (p->entries[e] == value) {
                    p->codes[i] = static_cast<uint8_t>(e);
                    return &p->entries[e];
                }
            }
            if (b.used < PaletteBlock::kEntries) {
                p->entries[b.used] = value;
                p->codes[i] = static_cast<uint8_t>(b.used);
                return &p->entries[b.used++];
            }
            makeFull(b, pools);
        }
        ValueCell* cell = &static_cast<ValueCell*>(b.data)[i];
        *cell = value;
        return cell;
    }

    // Calls f(cell) for every cell that may hold a stored text (a palette's entries,
    // used or not, a full block's cells).
    template <class F>
    void forEachStored(F&& f) {
        for (Block& b : blocks_) {
            if (b.data == nullptr) continue;
            ValueCell* cells = b.full ? static_cast<ValueCell*>(b.data) : static_cast<PaletteBlock*>(b.data)->entries;
            const size_t n = b.full ? kColumnChunk : b.used;
            for (size_t i = 0; i < n; ++i)
                if (cells[i].stored()) f(cells[i]);
        }
    }

    // Every value goes; the blocks go back to their pools.
    void clear(Pools pools) {
        for (Block& b : blocks_) {
            if (b.data == nullptr) continue;
            // Blocks are reached by pointer, never by index.
            (b.full ? pools.full : pools.palettes).release(b.data, kHvNone);
            pools.bytes -= b.full ? kColumnChunkBytes : sizeof(PaletteBlock);
        }
        blocks_.clear();
        lastStored = kNoText;
    }

    // The stored text this column set last: a value equal to it takes the same place, so
    // a run of rows with one long value (a date, a type name) keeps one copy of it.
    uint64_t lastStored = kNoText;

private:
    struct Block {
        void* data = nullptr;
        uint8_t used = 0;  // palette entries in use, the empty one included
        bool full = false;
    };

    static void makeFull(Block& b, Pools pools) {
        void* block = pools.full.allocate();
        if (block == nullptr) throw std::bad_alloc();
        auto* cells = static_cast<ValueCell*>(block);
        const auto* p = static_cast<const PaletteBlock*>(b.data);
        for (size_t i = 0; i < kColumnChunk; ++i) cells[i] = p->entries[p->codes[i]];
        pools.palettes.release(b.data, kHvNone);
        pools.bytes += kColumnChunkBytes - sizeof(PaletteBlock);
        b.data = block;
        b.full = true;
    }

    std::vector<Block> blocks_;
};

// Looks names up by their text without making a std::string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// Values of the collection's own objects are kept by their slot, one column per field;
// any other object (a free one, one of another collection) by its address.
struct ViFields {
    ViFields() = default;
    ViFields(const ViFields&) = delete;
    ViFields& operator=(const ViFields&) = delete;
    ~ViFields() = default;  // the pools and the store free every block and text

    int kind = 0;
    std::vector<std::string> names;
    // Blocks of the columns: the first of each kind is one block, and a table of a
    // million rows takes 2 MiB chunks.
    HvPool fullBlocks{kColumnChunkBytes, alignof(ValueCell), 1};
    HvPool paletteBlocks{sizeof(PaletteBlock), alignof(PaletteBlock), 1};
    size_t blockBytes = 0;        // bytes of the blocks the columns hold
    std::vector<Column> columns;  // one per field; the built-in ones stay empty
    TextStore texts;              // the texts too long for a cell
    size_t dropped = 0;           // bytes of stored texts let go of since the last compaction
    // Per foreign object its values by field index; a vector shorter than the table
    // means empty values for the fields behind it.
    std::unordered_map<const void*, std::vector<std::string>> foreign;
    std::string builtin; // text of the built-in field read last

    Column::Pools pools() { return Column::Pools{fullBlocks, paletteBlocks, blockBytes}; }

    bool validIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < names.size(); }

    const char* text(const ValueCell& cell) const { return cell.stored() ? texts.at(cell.ref()) : cell.inlineText(); }

    const char* get(const void* object, int index) {
        if (!object || !validIndex(index)) return "";
        if (index == 0) return (builtin = std::to_string(hvObjectId(object))).c_str();
        if (index == 1) return (builtin = hvObjectLabel(object)).c_str();
        const uint32_t slot = hvObjectSlot(object, this);
        if (slot != kHvNoSlot) {
            const ValueCell* cell = columns[index].find(slot);
            return cell ? text(*cell) : "";
        }
        auto it = foreign.find(object);
        if (it == foreign.end() || static_cast<size_t>(index) >= it->second.size()) return "";
        return it->second[index].c_str();
    }

    const char* set(const void* object, int index, const char* value) {
        if (!object || index < kFixedCount || !validIndex(index)) return nullptr;
        if (!value) value = "";
        const uint32_t slot = hvObjectSlot(object, this);
        if (slot != kHvNoSlot) {
            Column& column = columns[index];
            const size_t n = std::strlen(value);
            // An empty value where none is set changes nothing: a sparse column (most rows
            // of many tables leave most fields empty) keeps no blocks.
            const ValueCell* old = column.find(slot);
            if (n == 0 && (old == nullptr || old->empty())) return "";
            // The new cell is made before the old one is let go of: value may be its text.
            const ValueCell before = old != nullptr ? *old : ValueCell();
            ValueCell fresh;
            if (n <= ValueCell::kInlineMax) {
                fresh = ValueCell::inlined(value, n);
            } else if (column.lastStored != kNoText && std::strncmp(texts.at(column.lastStored), value, n + 1) == 0) {
                fresh = ValueCell::storedAt(column.lastStored);
            } else {
                column.lastStored = texts.add(value, n);
                fresh = ValueCell::storedAt(column.lastStored);
            }
            const ValueCell* cell = column.put(slot, fresh, pools());
            drop(before);
            maybeCompact();  // moves no cell, only what stored ones hold
            return text(*cell);
        }
        std::vector<std::string>& v = foreign[object];
        if (v.size() <= static_cast<size_t>(index)) v.resize(static_cast<size_t>(index) + 1);
        v[index] = value;
        return v[index].c_str();
    }

    // Counts the stored text of a cell about to change as let go of (when it is shared by
    // a run of cells, each of them counts it: compaction finds out what is still held).
    void drop(const ValueCell& cell) {
        if (cell.stored()) dropped += std::strlen(texts.at(cell.ref())) + 1;
    }

    // Compacts the store when the bytes let go of since the last compaction are at least
    // half of what a compaction walks (the store and the columns' blocks), and 64 KiB or
    // more: the store stays within twice its live texts plus the blocks, and each
    // compaction is paid for by the bytes stored and let go of before it.
    void maybeCompact() {
        constexpr size_t kFloor = size_t{64} << 10;
        if (dropped >= kFloor && 2 * dropped >= texts.used() + blockBytes) compact();
    }

    // Copies the texts cells still hold into a fresh store, each shared text once, and
    // frees the old one. The fresh store is one chunk sized up front, so no copy can fail
    // half-way; when it cannot be had the store stays as it is.
    void compact() {
        TextStore fresh;
        if (!fresh.reserve(texts.used())) return;
        // A text copied already is overwritten by where its copy went: a 0 byte (no
        // stored text begins with one, they are all longer than a cell) and the place.
        const auto moved = [&](uint64_t ref) {
            char* old = texts.at(ref);
            uint64_t to = 0;
            if (old[0] == '\0') {
                std::memcpy(&to, old + 1, sizeof to);
                return to;
            }
            to = fresh.add(old, std::strlen(old));
            old[0] = '\0';
            std::memcpy(old + 1, &to, sizeof to);  // stored texts are longer than 8 bytes
            return to;
        };
        for (Column& c : columns) {
            c.forEachStored([&](ValueCell& cell) { cell = ValueCell::storedAt(moved(cell.ref())); });
            // The last text a column set is shared on only when some cell still holds it.
            if (c.lastStored != kNoText) {
                const char* old = texts.at(c.lastStored);
                uint64_t to = kNoText;
                if (old[0] == '\0') std::memcpy(&to, old + 1, sizeof to);
                c.lastStored = to;
            }
        }
        texts = std::move(fresh);
        dropped = 0;
    }

    // The values of the columns from index from on go.
    void clearColumns(size_t from) {
        for (size_t i = from; i < columns.size(); ++i) {
            columns[i].forEachStored([&](const ValueCell& cell) { drop(cell); });
            columns[i].clear(pools());
        }
    }

    // A deleted object's values go; the store is compacted by the next change of a value,
    // not here, so texts read from the table stay put while objects are deleted.
    void forget(const void* object) {
        const uint32_t slot = hvObjectSlot(object, this);
        if (slot == kHvNoSlot) {
            foreign.erase(object);
            return;
        }
        for (Column& c : columns) {
            const ValueCell* cell = c.find(slot);
            if (cell == nullptr || cell->empty()) continue;
            const ValueCell before = *cell;
            c.put(slot, ValueCell(), pools());  // an empty value allocates nothing
            drop(before);
        }
    }

    // Name -> first index with that name, so lookups stay constant-time while readers add
    // fields one by one (grow by one, then name the new field). Dropping or renaming an
    // indexed name rebuilds it on the next lookup. Unnamed fields stay out of the index:
    // every new field is unnamed for a moment, and "" is looked up by a plain scan.
    mutable std::unordered_map<std::string, int, NameHash, std::equal_to<>> byName;
    mutable bool indexStale = true;

    // After names[index] was set or added.
    void noteName(int index) {
        if (indexStale || names[index].empty()) return;
        try {
            auto [it, inserted] = byName.emplace(names[index], index);
            if (!inserted && it->second > index) it->second = index;
        } catch (...) {
            indexStale = true;
        }
    }

    // Before names[index] changes.
    void forgetName(int index) {
        if (indexStale || names[index].empty()) return;
        auto it = byName.find(std::string_view(names[index]));
        if (it != byName.end() && it->second == index) indexStale = true;
    }

    int indexOf(const char* name) const {
        if (!name) return -1;
        // A table of a few fields (most of them) is looked through faster than hashed.
        if (!*name || names.size() <= kScanFields) return scan(name);
        try {
            if (indexStale) {
                byName.clear();
                for (size_t i = names.size(); i-- > 0;)
                    if (!names[i].empty()) byName[names[i]] = static_cast<int>(i);
                indexStale = false;
            }
            auto it = byName.find(std::string_view(name));
            return it == byName.end() ? -1 : it->second;
        } catch (...) {
            indexStale = true;
            return scan(name);
        }
    }

    static constexpr size_t kScanFields = 8;

    int scan(const char* name) const {
        const std::string_view wanted(name);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == wanted) return static_cast<int>(i);
        return -1;
    }
};

namespace {

ViFields* tableOfKind(const void* collection, int kind) {
    ViFields* f = hvCollectionFields(collection);
    return f && f->kind == kind ? f : nullptr;
}

} // namespace

ViFields* hvViFieldsNew(int objectKind) {
    try {
        auto* f = new ViFields;
        f->kind = objectKind;
        f->names.assign(kFixedNames, kFixedNames + kFixedCount);
        f->columns.resize(kFixedCount);
        return f;
    } catch (...) {
        return nullptr;
    }
}

void hvViFieldsFree(ViFields* fields) { delete fields; }

void hvViFieldsForgetObject(ViFields* fields, const void* object) {
    if (fields) fields->forget(object);
}

void hvViFieldsClearValues(ViFields* fields) {
    if (!fields) return;
    for (Column& c : fields->columns) c.clear(fields->pools());
    fields->fullBlocks.clear();
    fields->paletteBlocks.clear();
    fields->texts.clear();
    fields->dropped = 0;
    fields->foreign.clear();
}

extern "C" {

ViFields* pViLFieldsGet(const LiLines* lines) { return tableOfKind(lines, kHv2grKindLine); }
ViFields* pViPFieldsGet(const PoPoints* points) { return tableOfKind(points, kHv2grKindPoint); }
ViFields* pViTFieldsGet(const TeTexts* texts) { return tableOfKind(texts, kHv2grKindText); }
ViFields* pViYFieldsGet(const YgPolygons* polygons) { return tableOfKind(polygons, kHv2grKindPolygon); }
ViFields* pViNFieldsGet(const TrNets* nets) { return tableOfKind(nets, kHv2grKindNet); }
ViFields* pViCFieldsGet(const PtClouds* clouds) { return tableOfKind(clouds, kHv2grKindCloud); }

int iViFieldsFixedCount(const ViFields* fields) { return fields ? kFixedCount : 0; }

int iViFieldsGetCount(const ViFields* fields) { return fields ? static_cast<int>(fields->names.size()) : 0; }

int iViFieldsSetCount(ViFields* fields, int count) {
    if (!fields) return 0;
    if (count < kFixedCount || count > kViFieldsMax) return static_cast<int>(fields->names.size());
    try {
        const size_t n = static_cast<size_t>(count);
        const size_t old = fields->names.size();
        if (n < old) {
            for (auto& [object, v] : fields->foreign)
                if (v.size() > n) v.resize(n);
            fields->indexStale = true;
        }
        if (n < fields->columns.size()) {
            fields->clearColumns(n);
            fields->maybeCompact();
        }
        fields->columns.resize(n);
        fields->names.resize(n);
        for (size_t i = old; i < n; ++i) fields->noteName(static_cast<int>(i));
    } catch (...) {
        fields->indexStale = true;
    }
    return static_cast<int>(fields->names.size());
}

int iViFieldsIndexByName(const ViFields* fields, const char* name) { return fields ? fields->indexOf(name) : -1; }

const char* sViFieldsGetFieldName(const ViFields* fields, int index) {
    return fields && fields->validIndex(index) ? fields->names[index].c_str() : "";
}

const char* sViFieldsSetFieldName(ViFields* fields, int index, const char* name) {
    if (!fields || !name || index < kFixedCount || !fields->validIndex(index)) return nullptr;
    try {
        fields->forgetName(index);
        fields->names[index] = name;
        fields->noteName(index);
        return fields->names[index].c_str();
    } catch (...) {
        fields->indexStale = true;
        return nullptr;
    }
}

const char* sViFieldsGetField(ViFields* fields, const void* object, int index) {
    if (!fields) return "";
    try {
        return fields->get(object, index);
    } catch (...) {
        return "";
    }
}

const char* sViFieldsGetFieldByName(ViFields* fields, const void* object, const char* name) {
    return fields ? sViFieldsGetField(fields, object, fields->indexOf(name)) : "";
}

const char* sViFieldsSetField(ViFields* fields, const void* object, int index, const char* value) {
    if (!fields) return nullptr;
    try {
        return fields->set(object, index, value);
    } catch (...) {
        return nullptr;
    }
}

int boViFieldsSetOrAddFieldByName(ViFields* fields, const void* object, const char* name, const char* value) {
    if (!fields || !object || !name || !*name) return 0;
    int index = fields->indexOf(name);
    if (index < 0) {
        int count = iViFieldsGetCount(fields);
        if (iViFieldsSetCount(fields, count + 1) != count + 1) return 0;
        if (!sViFieldsSetFieldName(fields, count, name)) {
            iViFieldsSetCount(fields, count);
            return 0;
        }
        index = count;
    }
    return sViFieldsSetField(fields, object, index, value) ? 1 : 0;
}

int boViIsCommonPoint(const Point3d* a, const Point3d* b) {
    if (!a || !b) return 0;
    return std::hypot(a->x - b->x, a->y - b->y) < gHitRadius.load() ? 1 : 0;
}

double dViGetCommonPointHitRadius(void) { return gHitRadius.load(); }

int boViSetCommonPointHitRadius(double radius) {
    if (!std::isfinite(radius) || radius <= 0.0) return 0;
    gHitRadius.store(radius);
    return 1;
}

} // extern "C"
