// Collection bookkeeping shared by every kind: linking, unlinking, the id index and
// the hooks the field tables use.
#include "platform/hv2gr/model.h"

#include <algorithm>
#include <cstring>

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
    return o != nullptr ? o->label.c_str() : "";
}

void hvCollectionAppend(HvCollection* coll, HvObject* obj) {
    obj->coll = coll;
    hvListInsertAfter(coll->first, coll->last, static_cast<HvObject*>(nullptr), obj);
    ++coll->count;
    indexAdd(coll, obj);
}

void hvCollectionUnlink(HvObject* obj) {
    HvCollection* coll = obj->coll;
    if (coll == nullptr) return;
    indexRemove(coll, obj);
    hvListUnlink(coll->first, coll->last, obj);
    --coll->count;
    if (coll->fields != nullptr) hvViFieldsForgetObject(coll->fields, obj);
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

void hvCopyOut(const std::string& s, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}
