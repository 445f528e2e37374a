// The SOSI options dialogs' lists and the product-specification list file.
#include "formats/survey/sosi/sosi_options.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/ui/dlg.h"
#include "core/context.h"
#include "formats/survey/sosi/sosi.h"
#include "platform/hlvlib/hlvlib.h"

// Holds the constant lists that the SOSI options dialogs offer, and fills the dialog's product
// controls from the specification list file. One function serves two uses: without a product name
// it adds the names of the version's section to the combo, and with a chosen name it walks the
// same section again and puts that product's content in the edit. The file is opened and closed
// within the call, so no state is kept between the two.
const SosiCodeName kSosiCoordSystems[kSosiCoordSysCount] = {
    {1, "NGO I"},
    {2, "NGO II"},
    {3, "NGO III"},
    {4, "NGO IV"},
    {5, "NGO V"},
    {6, "NGO VI"},
    {7, "NGO VII"},
    {8, "NGO VIII"},
    {9, "NGO 48"},
    {21, "EUREF89 UTM 31"},
    {22, "EUREF89 UTM 32"},
    {23, "EUREF89 UTM 33"},
    {24, "EUREF89 UTM 34"},
    {25, "EUREF89 UTM 35"},
    {26, "EUREF89 UTM 36"},
    {31, "ED50 UTM31"},
    {32, "ED50 UTM32"},
    {33, "ED50 UTM33"},
    {34, "ED50 UTM34"},
    {35, "ED50 UTM35"},
    {36, "ED50 UTM36"},
    {50, "ED50 Geogr."},
    {51, "NGO 56A"},
    {52, "NGO 56B"},
    {53, "NGO 64A"},
    {54, "NGO 64B"},
    {72, "WGS72 Geogr."},
    {84, "WGS84 Geogr."},
    {101, "OSLO"},
    {102, "B\xC6RUM"},
    {103, "ASKER"},
    {104, "LILLEHAMMER"},
    {105, "DRAMMEN"},
    {106, "BERGEN/ASK\xD8Y"},
    {107, "TRONDHEIM"},
    {108, "BOD\xD8"},
    {109, "Kristiansund"},
    {110, "\xC5lesund"},
};

// The count in the header fixes the array's size: an entry too few still compiles and leaves a
// last one with code 0 and a null name, so change both together.
const SosiCodeName kSosiVersions[kSosiVersionCount] = {
    {0, "3.0 (med TEMA)"},
    {1, "3.4 (med ObjType)"},
    {2, "4.0 (for FKB)"},
    {3, "4.2 (for plandata)"},
    {4, "4.3 (for plandata)"},
    {5, "4.5 (for FKB / plandata)"},
    {50, "5.0 (for FKB)"},
    {81, "8.1 (for NVDB)"},
};

const SosiVertDatum kSosiVertDatums[kSosiVertDatumCount] = {
    {"NN54", "Norsk Null av 1954"},
    {"NN2000", "Norsk Null av 2000"},
    {"101", "Lokalt nett, Oslo"},
    {"102", "Lokalt nett, B\xE6rum"},
    {"103", "Lokalt nett, Asker"},
    {"104", "Lokalt nett, Lillehammer"},
    {"105", "Lokalt nett, Drammen"},
    {"106", "Lokalt nett, Bergen/Ask\xF8y"},
    {"107", "Lokalt nett, Trondheim"},
    {"108", "Lokalt nett, Bod\xF8"},
    {"109", "Lokalt nett, Kristiansund"},
    {"110", "Lokalt nett, \xC5lesund"},
};

const char *const kSosiUnits[kSosiUnitCount] = {"1", "0.1", "0.01", "0.001", "0.0001"};

namespace {

// Closes the list file on each return from the search, also from inside the loop.
struct IniCloser {
    Inif *ini;
    ~IniCloser() { vHlvInifClose(ini); }
};

}  // namespace

int vSosiFillProductSpecCombo(HWND dlg, ConverterContext *ctx, const char *productName, int versionCode) {
    if (!ctx) return 0;
    const char *section = sSosiProductSpecSection(versionCode);
    if (!*section) return 0;
    const char *found = sCnvFindLocationFile(ctx, "sosi_produktspec.ini", nullptr);
    if (!found) return 0;
    const std::string path = found;  // the scratch ring may be reused below
    IniCloser file{pHlvInifOpen(path.c_str(), 0)};
    if (!file.ini || !boHlvInifSetSection(file.ini, section)) return 0;
    char name[kSosiProductNameSize];
    std::vector<char> content(kSosiProductContentSize);
    const int contentSize = static_cast<int>(content.size());
    for (int more = boHlvInifGetFirstEntry(file.ini, name, sizeof name, content.data(), contentSize); more;
         more = boHlvInifGetNextEntry(file.ini, name, sizeof name, content.data(), contentSize)) {
        // Listing walks the section to its end, while a search stops at the first entry whose name
        // matches exactly, case included.
        if (!productName) {
            iDlgCbAdd(dlg, kSosiIdProduct, name);
        } else if (std::strcmp(name, productName) == 0) {
            SetDlgItemTextA(dlg, kSosiIdProductContent, content.data());
            return 1;
        }
    }
    // Reaching the end means success for a listing, even of an empty section, but "not found" for
    // a search.
    return productName ? 0 : 1;
}
