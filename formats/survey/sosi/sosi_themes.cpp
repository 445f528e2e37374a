// SOSI theme table and product-specification sections.
#include "formats/survey/sosi/sosi_themes.h"

#include <cstring>
#include <new>

#include "base/str.h"
#include "core/stream.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"

namespace {

// Loads a theme table from a semicolon-separated text file and answers lookups from name to code
// and from code and kind to name. Loading fills the entry list and an index of exact names.
// Lookups that need a scan store their answer, misses included, in caches inside the table, so
// even a lookup modifies it and threads sharing one table need their own locking.
constexpr int kLineSize = 256;   // lines are read up to 255 characters
constexpr int kFieldSize = 64;   // a field up to 63 characters
constexpr const char *kUnknown = "Ukjent";

int kindOf(const char *keyword) {
    if (strcmp(keyword, "LTEMA") == 0) return 0;
    if (strcmp(keyword, "PTEMA") == 0) return 1;
    if (strcmp(keyword, "FTEMA") == 0) return 3;
    return -1;
}

// The test for a negative kind keeps a caller's -1 from matching entries whose kind text was not
// recognised.
bool holds(const SosiThemeEntry &e, int32_t code, int kind) {
    if (e.kind < 0 || e.kind != kind) return false;
    return e.last == 0 ? e.first == code : e.first <= code && code <= e.last;
}

}  // namespace

SosiThemeTable *pSosiThemeTableLoad(const char *path) {
    TextReader *reader = path ? pTextRdOpen(path) : nullptr;
    if (!reader) return nullptr;
    auto *table = new (std::nothrow) SosiThemeTable;
    if (!table) {
        vTextRdClose(reader);
        return nullptr;
    }
    char line[kLineSize];
    char field[kFieldSize];
    while (boTextRdGetLine(reader, line, sizeof line)) {
        SosiThemeEntry e{};
        boStrGetField(line, ';', 0, field, sizeof field);
        sStrCopyN(e.name, field, sizeof e.name);
        boStrGetField(line, ';', 1, field, sizeof field);
        e.kind = kindOf(field);
        boStrGetField(line, ';', 2, field, sizeof field);
        e.first = iSurveyAtoi(field);
        boStrGetField(line, ';', 3, field, sizeof field);
        e.last = iSurveyAtoi(field);
        // The index is taken before push_back, so it is the new entry's own position; emplace
        // leaves an existing name alone, so the earliest entry wins.
        table->byName.emplace(e.name, table->entries.size());
        table->entries.push_back(e);
    }
    vTextRdClose(reader);
    return table;
}

void vSosiThemeTableFree(SosiThemeTable *table) {
    delete table;
}

int32_t iSosiThemeCodeByName(SosiThemeTable *table, const char *name) {
    if (!table || !name || !*name) return 0;
    const auto exact = table->byName.find(name);
    if (exact != table->byName.end()) return table->entries[exact->second].first;
    const auto cached = table->nameCache.find(name);
    if (cached != table->nameCache.end()) return cached->second;
    int32_t code = 0;
    for (const SosiThemeEntry &e : table->entries) {
        if (iStrCmpNoCase(e.name, name) == 0) {
            code = e.first;
            break;
        }
    }
    // A miss is stored as 0, so an unknown name costs one scan only.
    table->nameCache.emplace(name, code);
    return code;
}

const char *sSosiThemeNameByCode(SosiThemeTable *table, int32_t code, int kind) {
    if (!table) return kUnknown;
    // The low three bits carry the kind and the rest the code: 7001 gives 56008 for kind 0 and
    // 56011 for kind 3, while 7002 starts at 56016. Widening before the multiplication keeps large
    // codes from overflowing.
    const int64_t key = static_cast<int64_t>(code) * 8 + (kind & 7);
    auto cached = table->codeCache.find(key);
    if (cached == table->codeCache.end()) {
        size_t found = std::string::npos;
        for (size_t i = 0; i < table->entries.size(); ++i) {
            if (holds(table->entries[i], code, kind)) {
                found = i;
                break;
            }
        }
        cached = table->codeCache.emplace(key, found).first;
    }
    // The returned name points into the table's entry, so it must not be used after the table is
    // freed.
    return cached->second == std::string::npos ? kUnknown : table->entries[cached->second].name;
}

// Codes 2 and 3 share a section; an unlisted code gives an empty string, not null.
const char *sSosiProductSpecSection(int versionCode) {
    switch (versionCode) {
    case 2:
    case 3:
        return "Produktspesifikasjoner_40";
    case 4:
        return "Produktspesifikasjoner_43";
    case 5:
        return "Produktspesifikasjoner_45";
    case 6:
        return "Produktspesifikasjoner_46";
    case 50:
        return "Produktspesifikasjoner_50";
    default:
        return "";
    }
}
