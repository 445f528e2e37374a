/*
 * Translates between coordinate-system names, codes and EPSG numbers by scanning one constant
 * table from the top. The public functions pick a row through firstRow, directly or by way of
 * rowByName or rowByCode, and return one field of it, or 0 or "" when no row matches. Since codes
 * repeat, going through a code can lose the original row: "ETRS89 32" has EPSG 25832, but its code
 * 22 leads back to "EUR89 32" and 32632. New rows therefore have to be placed with the first match
 * in mind.
 */
#include "base/cscode.h"

#include <cstring>

// Order matters: lookups by code or EPSG take the first row, so the EUR89 zones answer
// for codes 21 to 27 and "OSLO", "DRAMMEN", "BGHALV" and "TRONDHEI" for the shared
// local codes.
const CoordSysRow CoordSysTable[kCoordSysRows + 1] = {
    {1, 27391, "NGO I"},
    {2, 27392, "NGO II"},
    {3, 27393, "NGO III"},
    {4, 27394, "NGO IV"},
    {5, 27395, "NGO V"},
    {6, 27396, "NGO VI"},
    {7, 27397, "NGO VII"},
    {8, 27398, "NGO VIII"},
    {21, 32631, "EUR89 31"},
    {22, 32632, "EUR89 32"},
    {23, 32633, "EUR89 33"},
    {24, 32634, "EUR89 34"},
    {25, 32635, "EUR89 35"},
    {26, 32636, "EUR89 36"},
    {27, 32637, "EUR89 37"},
    {21, 25831, "ETRS89 31"},
    {22, 25832, "ETRS89 32"},
    {23, 25833, "ETRS89 33"},
    {24, 25834, "ETRS89 34"},
    {25, 25835, "ETRS89 35"},
    {26, 25836, "ETRS89 36"},
    {27, 25837, "ETRS89 37"},
    {31, 0, "UTM31"},
    {32, 0, "UTM32"},
    {33, 0, "UTM33"},
    {34, 0, "UTM34"},
    {35, 0, "UTM35"},
    {36, 0, "UTM36"},
    {37, 0, "UTM37"},
    {51, 0, "NGO 56A"},
    {52, 0, "NGO 56B"},
    {53, 0, "NGO 64A"},
    {54, 0, "NGO 64B"},
    {84, 0, "WGS84"},
    {101, 0, "OSLO"},
    {101, 0, "OSLOLOK"},
    {102, 0, "BAERUM"},
    {103, 0, "ASKER"},
    {104, 0, "LILLEHAM"},
    {105, 0, "DRAMMEN"},
    {105, 0, "DRMENLOK"},
    {106, 0, "BGHALV"},
    {106, 0, "BGHOS"},
    {107, 0, "TRONDHEI"},
    {107, 0, "TRHLOK"},
    {108, 0, "BLOK"},
    {109, 0, "KRSUND"},
    {110, 0, "AALESUND"},
    {205, 5105, "NTM05"},
    {206, 5106, "NTM06"},
    {207, 5107, "NTM07"},
    {208, 5108, "NTM08"},
    {209, 5109, "NTM09"},
    {210, 5110, "NTM10"},
    {211, 5111, "NTM11"},
    {212, 5112, "NTM12"},
    {213, 5113, "NTM13"},
    {214, 5114, "NTM14"},
    {215, 5115, "NTM15"},
    {216, 5116, "NTM16"},
    {217, 5117, "NTM17"},
    {218, 5118, "NTM18"},
    {219, 5119, "NTM19"},
    {220, 5120, "NTM20"},
    {221, 5121, "NTM21"},
    {222, 5122, "NTM22"},
    {223, 5123, "NTM23"},
    {224, 5124, "NTM24"},
    {225, 5125, "NTM25"},
    {226, 5126, "NTM26"},
    {227, 5127, "NTM27"},
    {228, 5128, "NTM28"},
    {229, 5129, "NTM29"},
    {230, 5130, "NTM30"},
    {0, 0, nullptr},
};

namespace {

// The first row that matches, or null; the terminating row never matches.
template <class Match>
const CoordSysRow *firstRow(Match match) {
    // The null name ends the scan, so match is handed real rows only and may read the name freely.
    for (const CoordSysRow *r = CoordSysTable; r->name; r++)
        if (match(*r)) return r;
    return nullptr;
}

const CoordSysRow *rowByName(const char *name) {
    // strcmp must not receive a null pointer, so a null name counts as not found.
    if (!name) return nullptr;
    return firstRow([name](const CoordSysRow &r) { return std::strcmp(r.name, name) == 0; });
}

const CoordSysRow *rowByCode(int32_t code) {
    return firstRow([code](const CoordSysRow &r) { return r.code == code; });
}

}  // namespace

int32_t iCoordSysCodeByName(const char *name) {
    const CoordSysRow *r = rowByName(name);
    return r ? r->code : 0;
}

// 0 has two meanings here: the name is unknown, or its row has no EPSG code, as with "UTM32".
int32_t iCoordSysEpsgByName(const char *name) {
    const CoordSysRow *r = rowByName(name);
    return r ? r->epsg : 0;
}

// For a shared code the earlier row decides: 21 gives 32631, not 25831.
int32_t iCoordSysEpsgByCode(int32_t code) {
    const CoordSysRow *r = rowByCode(code);
    return r ? r->epsg : 0;
}

// The result points to constant text, either in the table or the empty literal, so the caller must
// not free it.
const char *sCoordSysNameByCode(int32_t code) {
    const CoordSysRow *r = rowByCode(code);
    return r ? r->name : "";
}

// Nonzero EPSG numbers occur once each in the table, so this direction keeps the zones apart:
// 25833 gives "ETRS89 33", although code 23 gives "EUR89 33".
const char *sCoordSysNameByEpsg(int32_t epsg) {
    const CoordSysRow *r = firstRow([epsg](const CoordSysRow &row) { return row.epsg == epsg; });
    return r ? r->name : "";
}
