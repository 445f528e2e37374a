// SOSI themes and object types: the theme table that translates between the numeric
// theme code of an object (the value of "..LTEMA", "..PTEMA", "..TTEMA" or "..FTEMA",
// held by the host as S_FCODE) and its object-type name ("..OBJTYPE"), and the
// sections of the product-specification file.
//
// The theme table is a text file the user may edit, one entry a line (at most 255
// characters), four fields separated by ";":
//   name;kind;first;last
//   Veg;LTEMA;7001;7099      lines with codes 7001 to 7099 are "Veg"
//   Bygning;FTEMA;4000;0     surfaces with code 4000 alone (last 0: the first code only)
// The kind is LTEMA (lines), PTEMA (points) or FTEMA (surfaces); any other text, TTEMA
// included, gives an entry that no lookup by code matches. Names keep their first 32
// characters. "sosi_otypes.cfg" serves SOSI 3.x and "sosi_otypes_v4.cfg" 4.0 and later;
// the writer finds them in the personal, common or system folder.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr int kSosiThemeNameSize = 33;

struct SosiThemeEntry {
    int32_t first;
    int32_t last;
    char name[kSosiThemeNameSize];
    int32_t kind;  // 0 line, 1 point, 3 surface; -1 none
};

struct SosiThemeTable {
    std::vector<SosiThemeEntry> entries;  // one per line of the file, in file order
    std::unordered_map<std::string, size_t> byName;  // the earliest entry of each name
    // Answers already given, so that many objects of one code scan the entries once.
    std::unordered_map<int64_t, size_t> codeCache;  // (code, kind) -> entry, or npos
    std::unordered_map<std::string, int32_t> nameCache;
};

// The table of a file, or null when the file cannot be opened.
SosiThemeTable *pSosiThemeTableLoad(const char *path);
void vSosiThemeTableFree(SosiThemeTable *table);
// The first code of the entry with that name: an exact match first, else the first
// entry whose name matches ignoring case; 0 for an empty name or none.
int32_t iSosiThemeCodeByName(SosiThemeTable *table, const char *name);
// The name of the first entry (file order) of that kind whose codes hold code: an
// entry with last 0 holds its first code alone, others first..last. "Ukjent" when none.
const char *sSosiThemeNameByCode(SosiThemeTable *table, int32_t code, int kind);
