// Coordinate-system code table: the short coordinate-system names of the family's files
// (the KFI header, for one) mapped to SOSI coordinate-system codes and, where one
// exists, EPSG codes.
//
// Rows are searched from the first and the first match wins. Codes repeat (the EUR89 and
// ETRS89 zones share 21 to 27, and local systems share 101, 105, 106 and 107), and many
// rows have no EPSG code (0).
#pragma once

#include <cstdint>

struct CoordSysRow {
    int32_t code;
    int32_t epsg;      // 0 = none
    const char *name;  // null only in the terminating row
};

inline constexpr int kCoordSysRows = 74;

// kCoordSysRows rows followed by the terminating row {0, 0, null}.
extern const CoordSysRow CoordSysTable[kCoordSysRows + 1];

// The code of the first row whose name equals name exactly (case-sensitive); 0 when none.
int32_t iCoordSysCodeByName(const char *name);

// The EPSG code of the first row with that name; 0 when none.
int32_t iCoordSysEpsgByName(const char *name);

// The EPSG code of the first row with that code; 0 when none and for code 0.
int32_t iCoordSysEpsgByCode(int32_t code);

// The name of the first row with that code; "" when none.
const char *sCoordSysNameByCode(int32_t code);

// The name of the first row with that EPSG code; "" when none. EPSG 0 finds the first
// row without one, "UTM31".
const char *sCoordSysNameByEpsg(int32_t epsg);
