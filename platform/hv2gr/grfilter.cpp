// Object filters: per kind switches and a value test on one field. Rules in grfilter.h.
#include "platform/hv2gr/grfilter.h"

#include "base/num.h"
#include "base/str.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Decides by field value whether an object is taken, and keeps those settings in an ini section. A
// filter owns one part per kind, and callers change a part through the pointer they get from the
// filter. A lookup uses only the part's items and its exclude flag. Reading selects the section,
// gathers all item keys in one walk, builds a fresh filter from them and only then replaces the
// caller's. Functions that may allocate catch exceptions, so none leave through the C interface.
struct GrFilterPart {
    bool useObjects = true;
    bool active = false;
    bool exclude = false;
    std::string fieldName;
    std::vector<std::pair<std::string, std::string>> items; // (From, To)
};

// The parts lie inside the filter, so part pointers stay valid when it is copied into or read
// again, and end with its deletion.
struct GrFilter {
    std::array<GrFilterPart, kGrFilterPartCount> parts;
};

namespace {

// Key prefixes per part; the first four keys "<Kind>UseObjects" are read by profiles.
const char* const kKindKey[kGrFilterPartCount] = {"Line", "Point", "Text", "Polygon", "Net", "Cloud"};

// The limit counts bytes, and null becomes an empty text.
std::string cut(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > static_cast<size_t>(kGrFilterTextMax)) s.resize(kGrFilterTextMax);
    return s;
}

void copyOut(char* buffer, int size, const std::string& text) {
    if (buffer && size > 0) sStrCopyN(buffer, text.c_str(), size);
}

// A text that reads as a number (blanks around allowed): 1 and *value.
bool asNumber(const std::string& text, double* value) {
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return false;
    std::string t(s);
    if (!boNumIsNumber(t.c_str())) return false;
    *value = dNumParseDbl(t.c_str(), nullptr);
    return true;
}

// One text that is no number moves the whole test to text order. Value 9.5 matches From "10", To
// "9" as the numbers 9 to 10, while value "9" with From "10", To "9a" is compared as text and
// matches too, since "10" sorts before "9".
bool itemMatches(const std::string& from, const std::string& to, const std::string& value) {
    const std::string& high = to.empty() ? from : to;
    double v, lo, hi;
    if (asNumber(value, &v) && asNumber(from, &lo) && asNumber(high, &hi)) {
        if (lo > hi) std::swap(lo, hi);
        return lo <= v && v <= hi;
    }
    const char* a = from.c_str();
    const char* b = high.c_str();
    // Swaps only the local pointers; the stored item keeps its order.
    if (iStrCmpNoCase(a, b) > 0) std::swap(a, b);
    return iStrCmpNoCase(a, value.c_str()) <= 0 && iStrCmpNoCase(value.c_str(), b) <= 0;
}

std::string sectionName(const char* name) { return std::string(name ? name : "") + "Filter"; }

std::string key(int kind, const char* what) { return std::string(kKindKey[kind]) + what; }

std::string itemKey(int kind, const char* what, int i) { return key(kind, what) + std::to_string(i); }

// Item keys "<Kind>From<i>" / "<Kind>To<i>" of the current section, gathered in one walk
// so a long or hostile section costs one pass, not one search per item.
// As with every key, the first of a repeated key counts.
struct ReadItem {
    // The flags tell a key that is present but empty from one that is absent, which matters
    // because an item with an empty From is still an item.
    std::string from, to;
    bool hasFrom = false, hasTo = false;
};
using ItemMap = std::map<int, ReadItem>;

// Walks the current section, so the caller must have selected it. "LineFrom12" is split into the
// kind "Line", the side "From" and the index 12.
void gatherItems(Inif* ini, std::array<ItemMap, kGrFilterPartCount>& items) {
    char k[64], v[kGrFilterTextMax + 1];
    for (int ok = boHlvInifGetFirstEntry(ini, k, sizeof k, v, sizeof v); ok;
         ok = boHlvInifGetNextEntry(ini, k, sizeof k, v, sizeof v)) {
        const std::string_view key = k;
        // A key that fills the buffer may have lost its tail, and a shortened number would land on
        // the wrong item.
        if (key.size() + 1 >= sizeof k) continue; // cut: not one of ours
        for (int kind = 0; kind < kGrFilterPartCount; ++kind) {
            const size_t n = std::strlen(kKindKey[kind]);
            if (key.size() <= n || iStrNCmpNoCase(k, kKindKey[kind], static_cast<int>(n)) != 0) continue;
            std::string_view rest = key.substr(n);
            // Requires more than the word itself, so a bare "LineFrom" without a number is passed
            // over.
            bool isFrom = rest.size() > 4 && iStrNCmpNoCase(rest.data(), "From", 4) == 0;
            bool isTo = !isFrom && rest.size() > 2 && iStrNCmpNoCase(rest.data(), "To", 2) == 0;
            if (!isFrom && !isTo) continue;
            rest.remove_prefix(isFrom ? 4 : 2);
            int index = 0;
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
            // The number must run to the end of the key, so "LineFrom1x" is refused, and the upper
            // bound keeps the map small whatever the section holds.
            if (ec != std::errc() || end != rest.data() + rest.size() || index < 1 || index > kGrFilterMaxItems)
                continue;
            ReadItem& item = items[kind][index];
            bool& seen = isFrom ? item.hasFrom : item.hasTo;
            // "LineFrom1" and "LineFrom01" reach the same slot, and the earlier one keeps it.
            if (!seen) (isFrom ? item.from : item.to) = v;
            seen = true;
        }
    }
}

// Takes the switches and the count from the current section and the items from the gathered map.
// Without a Count key the count is 0 and item keys have no effect.
void readPart(Inif* ini, int kind, const ItemMap& items, GrFilterPart& part) {
    part = GrFilterPart{};
    part.useObjects = iHlvInifGetInt(ini, key(kind, "UseObjects").c_str(), 1) != 0;
    part.active = iHlvInifGetInt(ini, key(kind, "Active").c_str(), 0) != 0;
    part.exclude = iHlvInifGetInt(ini, key(kind, "Exclude").c_str(), 0) != 0;
    char buf[kGrFilterTextMax + 1];
    boHlvInifGetEntry(ini, key(kind, "Field").c_str(), "", buf, sizeof buf);
    part.fieldName = buf;
    const int count = iHlvInifGetInt(ini, key(kind, "Count").c_str(), 0);
    // An item needs its From key; one without it is skipped.
    for (const auto& [index, item] : items) {
        // The map is ordered by index, so the first index past the count ends the list. Gaps close
        // up: with Count 3 and only items 1 and 3 present, the part gets two items, which a later
        // write numbers 1 and 2.
        if (index > count) break;
        if (item.hasFrom) part.items.emplace_back(item.from, item.to);
    }
}

// Count is written from the list itself and items are numbered from 1 without gaps, which is the
// form readPart expects.
void writePart(Inif* ini, int kind, const GrFilterPart& part) {
    vHlvInifPutInt(ini, key(kind, "UseObjects").c_str(), part.useObjects ? 1 : 0);
    vHlvInifPutInt(ini, key(kind, "Active").c_str(), part.active ? 1 : 0);
    vHlvInifPutInt(ini, key(kind, "Exclude").c_str(), part.exclude ? 1 : 0);
    vHlvInifPutEntry(ini, key(kind, "Field").c_str(), part.fieldName.c_str());
    vHlvInifPutInt(ini, key(kind, "Count").c_str(), static_cast<int>(part.items.size()));
    int i = 0;
    for (const auto& [from, to] : part.items) {
        ++i;
        vHlvInifPutEntry(ini, itemKey(kind, "From", i).c_str(), from.c_str());
        vHlvInifPutEntry(ini, itemKey(kind, "To", i).c_str(), to.c_str());
    }
}

// Lets unique_ptr close the handle on every way out; it is not called for a null handle.
struct IniCloser {
    void operator()(Inif* ini) const { vHlvInifClose(ini); }
};

} // namespace

extern "C" {

GrFilter* pGrFilterNew(void) {
    try {
        return new GrFilter;
    } catch (...) {
        return nullptr;
    }
}

void vGrFilterDelete(GrFilter* filter) { delete filter; }

void vGrFilterCopy(GrFilter* dest, const GrFilter* source) {
    if (!dest || !source || dest == source) return;
    try {
        // The copy that may run out of memory is made aside, so on failure dest keeps its old
        // content.
        GrFilter copy = *source;
        *dest = std::move(copy);
    } catch (...) {
    }
}

GrFilterPart* pGrFilterPart(GrFilter* filter, int kind) {
    if (!filter || kind < 0 || kind >= kGrFilterPartCount) return nullptr;
    return &filter->parts[kind];
}

int boGrFilterReadInif(GrFilter* filter, Inif* ini, const char* name) {
    if (!filter || !ini) return 0;
    try {
        if (!boHlvInifSetSection(ini, sectionName(name).c_str())) return 0;
        std::array<ItemMap, kGrFilterPartCount> items;
        gatherItems(ini, items);
        // Filled completely before it replaces the caller's filter, so an exception halfway leaves
        // that one as it was.
        GrFilter read;
        for (int kind = 0; kind < kGrFilterPartCount; ++kind) readPart(ini, kind, items[kind], read.parts[kind]);
        *filter = std::move(read);
        return 1;
    } catch (...) {
        return 0;
    }
}

int boGrFilterWriteInif(const GrFilter* filter, Inif* ini, const char* name) {
    if (!ini) return 0;
    try {
        // The section must be selected before it is cleared, since clearing and the writes that
        // follow act on the current section.
        if (!boHlvInifSetSection(ini, sectionName(name).c_str())) return 0;
        // Rewritten whole, so no item of a longer earlier list stays behind.
        vHlvInifClearSection(ini);
        if (filter)
            for (int kind = 0; kind < kGrFilterPartCount; ++kind) writePart(ini, kind, filter->parts[kind]);
        return 1;
    } catch (...) {
        return 0;
    }
}

int boGrFilterReadFile(GrFilter* filter, const char* path, const char* name) {
    if (!filter) return 0;
    std::unique_ptr<Inif, IniCloser> ini(pHlvInifOpen(path, 0));
    return ini ? boGrFilterReadInif(filter, ini.get(), name) : 0;
}

// A null filter is passed on rather than refused, because writing it is the way to empty the
// section.
int boGrFilterWriteFile(const GrFilter* filter, const char* path, const char* name) {
    std::unique_ptr<Inif, IniCloser> ini(pHlvInifOpen(path, 1));
    return ini ? boGrFilterWriteInif(filter, ini.get(), name) : 0;
}

int boGr_FilterGetUseObjects(const GrFilterPart* part) { return part && part->useObjects ? 1 : 0; }

int boGr_FilterSetUseObjects(GrFilterPart* part, int useObjects) {
    if (!part) return 0;
    part->useObjects = useObjects != 0;
    return 1;
}

int boGr_FilterGetActive(const GrFilterPart* part) { return part && part->active ? 1 : 0; }

int boGr_FilterSetActive(GrFilterPart* part, int active) {
    if (!part) return 0;
    part->active = active != 0;
    return 1;
}

int boGr_FilterGetExclude(const GrFilterPart* part) { return part && part->exclude ? 1 : 0; }

int boGr_FilterSetExclude(GrFilterPart* part, int exclude) {
    if (!part) return 0;
    part->exclude = exclude != 0;
    return 1;
}

// The text belongs to the part. Copy it if it must outlast a new field name, a re-read or the
// filter's deletion.
const char* sGr_FilterGetFieldName(const GrFilterPart* part) { return part ? part->fieldName.c_str() : ""; }

void vGr_FilterSetFieldName(GrFilterPart* part, const char* name) {
    if (!part) return;
    try {
        part->fieldName = cut(name);
    } catch (...) {
    }
}

int iGr_FilterCount(const GrFilterPart* part) { return part ? static_cast<int>(part->items.size()) : 0; }

// Counts items from 0, unlike the ini keys, which start at 1. Either buffer may be null or of size
// 0 when that text is not wanted.
int boGr_FilterGetItem(const GrFilterPart* part, int index, char* from, int fromSize, char* to, int toSize) {
    static const std::string empty;
    bool ok = part && index >= 0 && static_cast<size_t>(index) < part->items.size();
    copyOut(from, fromSize, ok ? part->items[index].first : empty);
    copyOut(to, toSize, ok ? part->items[index].second : empty);
    return ok ? 1 : 0;
}

// An empty From is accepted, unlike a null one; with an empty To as well, the item matches only an
// empty value.
int boGr_FilterAddToList(GrFilterPart* part, const char* from, const char* to) {
    if (!part || !from || part->items.size() >= static_cast<size_t>(kGrFilterMaxItems)) return 0;
    try {
        part->items.emplace_back(cut(from), cut(to));
        return 1;
    } catch (...) {
        return 0;
    }
}

void vGr_FilterClearList(GrFilterPart* part) {
    if (part) part->items.clear();
}

// Does not look at useObjects or active, so callers test those first. In an exclude part with the
// single item "5", the value "5.0" matches as a number and gives 0, while "6" gives 1.
int boGr_FilterLookup(const GrFilterPart* part, const char* value) {
    if (!part) return 0;
    try {
        const std::string v = value ? value : "";
        bool matched = std::any_of(part->items.begin(), part->items.end(),
                                   [&](const auto& item) { return itemMatches(item.first, item.second, v); });
        // Comparing the two flags reverses the match for an exclude part and leaves it as it is
        // otherwise.
        return matched != part->exclude ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
