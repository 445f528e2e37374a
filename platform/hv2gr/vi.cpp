// Field tables and the common-point tolerance. Rules in vi.h.
#include "platform/hv2gr/vi.h"

#include "platform/hv2gr/model.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Built-in fields, the same for every kind; their values come from the object itself.
const char* const kFixedNames[] = {"#ID", "#Label"};
constexpr int kFixedCount = static_cast<int>(sizeof kFixedNames / sizeof kFixedNames[0]);

std::atomic<double> gHitRadius{kViCommonPointHitRadiusDefault};

} // namespace

namespace {

// One field value. A text of up to 11 characters lives in the cell itself (most values
// are codes and names that short), a longer one in a heap block the cell points to. The
// last byte tells them apart: 0 for a text in the cell (its terminator when it is 11
// long), kHeap for a heap block. A zeroed cell is the empty text.
class ValueCell {
public:
    const char* text() const { return bytes_[kTag] == kHeap ? heapText() : bytes_; }

    // Stores value (n characters); value may be this cell's own text. False when memory
    // runs out (the cell is unchanged).
    bool set(const char* value, size_t n) {
        if (n < kSize) {
            char copy[kSize];
            std::memcpy(copy, value, n);
            copy[n] = '\0';
            release();
            std::memcpy(bytes_, copy, n + 1);
            bytes_[kTag] = 0;
            return true;
        }
        char* block = static_cast<char*>(std::malloc(n + 1));
        if (block == nullptr) return false;
        std::memcpy(block, value, n);
        block[n] = '\0';
        release();
        std::memcpy(bytes_, &block, sizeof block);
        bytes_[kTag] = kHeap;
        return true;
    }

    // Back to the empty text.
    void release() {
        if (bytes_[kTag] == kHeap) std::free(heapText());
        std::memset(bytes_, 0, kSize);
    }

private:
    static constexpr size_t kSize = 12;
    static constexpr size_t kTag = kSize - 1;
    static constexpr char kHeap = 1;

    char* heapText() const {
        char* block = nullptr;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }

    char bytes_[kSize];
};

// Cells per block of a column.
constexpr size_t kColumnChunk = 1024;

// The values of one field, by slot, in blocks of kColumnChunk cells that never move
// (texts handed out stay where they are until their cell changes). The blocks come
// from the field table's pool, which outlives every column.
class Column {
public:
    // The cell of slot, null when none was ever made.
    ValueCell* find(uint32_t slot) const {
        const size_t c = slot / kColumnChunk;
        return c < chunks_.size() && chunks_[c] ? &chunks_[c][slot % kColumnChunk] : nullptr;
    }
    // The cell of slot, made (empty) when missing; throws when memory runs out.
    ValueCell* at(uint32_t slot, HvPool& pool) {
        const size_t c = slot / kColumnChunk;
        if (c >= chunks_.size()) chunks_.resize(c + 1);
        if (!chunks_[c]) {
            void* block = pool.allocate();
            if (block == nullptr) throw std::bad_alloc();
            std::memset(block, 0, kColumnChunk * sizeof(ValueCell));  // empty texts
            chunks_[c] = static_cast<ValueCell*>(block);
        }
        return &chunks_[c][slot % kColumnChunk];
    }
    // Every value goes; the blocks go back to pool.
    void clear(HvPool& pool) {
        for (ValueCell* chunk : chunks_) {
            if (chunk == nullptr) continue;
            for (size_t i = 0; i < kColumnChunk; ++i) chunk[i].release();
            pool.release(chunk, kHvNone);  // cells are reached by pointer, never by index
        }
        chunks_.clear();
    }

private:
    std::vector<ValueCell*> chunks_;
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
    ~ViFields() { clearColumns(0); }

    int kind = 0;
    std::vector<std::string> names;
    // Blocks of the columns' cells: the first is one block, and a table of a million
    // rows takes 2 MiB chunks.
    HvPool cells{kColumnChunk * sizeof(ValueCell), alignof(ValueCell), 1};
    std::vector<Column> columns;  // one per field; the built-in ones stay empty
    // Per foreign object its values by field index; a vector shorter than the table
    // means empty values for the fields behind it.
    std::unordered_map<const void*, std::vector<std::string>> foreign;
    std::string builtin; // text of the built-in field read last

    bool validIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < names.size(); }

    const char* get(const void* object, int index) {
        if (!object || !validIndex(index)) return "";
        if (index == 0) return (builtin = std::to_string(hvObjectId(object))).c_str();
        if (index == 1) return (builtin = hvObjectLabel(object)).c_str();
        const uint32_t slot = hvObjectSlot(object, this);
        if (slot != kHvNoSlot) {
            const ValueCell* cell = columns[index].find(slot);
            return cell ? cell->text() : "";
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
            // An empty value where none was ever set makes no cell: a sparse column (most
            // rows of many tables leave most fields empty) keeps no blocks.
            if (!*value) {
                ValueCell* cell = columns[index].find(slot);
                if (!cell) return "";
                return cell->set(value, 0) ? cell->text() : nullptr;
            }
            ValueCell* cell = columns[index].at(slot, cells);
            return cell->set(value, std::strlen(value)) ? cell->text() : nullptr;
        }
        std::vector<std::string>& v = foreign[object];
        if (v.size() <= static_cast<size_t>(index)) v.resize(static_cast<size_t>(index) + 1);
        v[index] = value;
        return v[index].c_str();
    }

    // The values of the columns from index from on go.
    void clearColumns(size_t from) {
        for (size_t i = from; i < columns.size(); ++i) columns[i].clear(cells);
    }

    void forget(const void* object) {
        const uint32_t slot = hvObjectSlot(object, this);
        if (slot == kHvNoSlot) {
            foreign.erase(object);
            return;
        }
        for (Column& c : columns) {
            if (ValueCell* cell = c.find(slot)) cell->release();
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
    fields->clearColumns(0);
    fields->cells.clear();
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
        if (n < fields->columns.size()) fields->clearColumns(n);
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
