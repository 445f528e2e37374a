// The SOSI options dialogs' lists and the product-specification list file.
//
// The export options ("EXPOPT_SOSI", section "Cnv_Sosi") offer the coordinate systems,
// versions, vertical datums and units below; the writer reads what they store (see
// sosi_writer.h). Product specifications come from "sosi_produktspec.ini" (personal,
// then common, then system folder): one section per version (sSosiProductSpecSection),
// each key a product name of up to 59 characters, its value the content text of up to
// 9999 characters.
#pragma once

#include "platform/win/win32.h"

struct ConverterContext;

struct SosiCodeName {
    int code;
    const char *name;
};

inline constexpr int kSosiCoordSysCount = 38;
inline constexpr int kSosiVersionCount = 8;
inline constexpr int kSosiVertDatumCount = 12;
inline constexpr int kSosiUnitCount = 5;

// Coordinate systems (code and name, as stored in "coordsys"), in the order offered.
extern const SosiCodeName kSosiCoordSystems[kSosiCoordSysCount];
// Versions (code as stored in "use_otype", name), in the order offered.
extern const SosiCodeName kSosiVersions[kSosiVersionCount];
// Vertical datums: code (stored in "vert_datum") and description; shown as "code: text".
struct SosiVertDatum {
    const char *code;
    const char *description;
};
extern const SosiVertDatum kSosiVertDatums[kSosiVertDatumCount];
// The units of the file's integers ("enhet").
extern const char *const kSosiUnits[kSosiUnitCount];

// Controls of "EXPOPT_SOSI" that the list file fills.
inline constexpr int kSosiIdProduct = 1156;         // combo of product names
inline constexpr int kSosiIdProductContent = 1157;  // edit of the chosen product's content
inline constexpr int kSosiProductNameSize = 60;     // 59 characters
inline constexpr int kSosiProductContentSize = 10000;  // 9999 characters

// Reads "sosi_produktspec.ini" in the version's section. With productName null every
// product name is added to the combo kSosiIdProduct of dlg (1 when the section exists);
// otherwise the content of the product of exactly that name goes into the edit
// kSosiIdProductContent (1 when found, the edit unchanged otherwise). 0 without a list
// file, when it cannot be opened, or for a version without a section.
int vSosiFillProductSpecCombo(HWND dlg, ConverterContext *ctx, const char *productName, int versionCode);
