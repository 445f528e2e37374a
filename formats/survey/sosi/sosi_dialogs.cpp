// The SOSI options dialogs: "EXPOPT_SOSI" edits section "Cnv_Sosi" of the personal
// hlv2cnv.ini that the writer reads, "IMPOPT_SOSI" the switch of "Cnv_Sosi_Import" that
// the reader reads. Only the buttons are translated; the other texts are the format's
// own Norwegian.
#include <algorithm>
#include <string>

#include "base/ui/dlg.h"
#include "core/context.h"
#include "core/help.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/sosi/sosi_options.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/win32.h"
#include "ui/options/optiondlg.h"

namespace {

// ---- "EXPOPT_SOSI" ------------------------------------------------------------------

constexpr const char *kExportSection = "Cnv_Sosi";

constexpr int kIdNullOrigo = 1020;
constexpr int kIdLineResolve = 1021;
constexpr int kIdOnlyXy = 1022;
constexpr int kIdUtf8 = 1023;
constexpr int kIdOwner = 1076;
constexpr int kIdUnit = 1077;
constexpr int kIdKommune = 1100;
constexpr int kIdCoordSys = 1101;
constexpr int kIdHeadLines = 1104;
constexpr int kIdMethod = 1105;
constexpr int kIdAccuracy = 1107;
constexpr int kIdProducer = 1108;
// initExport hands this id and kIdUndefined to CheckRadioButton as the first and last of a range,
// so the two must stay in ascending order with no other button's id between them.
constexpr int kIdFromList = 1120;
constexpr int kIdUndefined = 1121;
constexpr int kIdCoordGroup = 1132;
constexpr int kIdVisibility = 1143;
constexpr int kIdProductActive = 1158;
constexpr int kIdVersion = 1159;
constexpr int kIdVertDatum = 1160;

// Texts are written back with the bound they are read with (the writer reads up to
// 9999 characters); product names and contents have their own (sosi_options.h).
constexpr int kTextSize = 1024;       // 1023 characters
constexpr int kHeadLinesSize = 8192;  // 8191 characters in all

constexpr DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// A drop list takes no typed text, so the selected row alone tells the value, and -1 means that no
// row is selected. The product combo uses CBS_DROPDOWN instead, which lets the user type a name
// that is not listed.
constexpr DWORD kDropList = kTab | CBS_DROPDOWNLIST | WS_VSCROLL;

// The order of the rows is also the tab order. WS_GROUP on the version combo closes the group of
// the two radio buttons, so the arrow keys do not run on into the controls after them. The heights
// of the combos include the dropped-down list. A hex escape in a text takes in any hex digits that
// follow it, so split the string literal if the next letter is one of a to f.
const WINDLGITEM kExportItems[] = {
    {kIdCoordGroup, "BUTTON", "Koord-sys:", kOptGroupBox, 0, 7, 4, 170, 44},
    {kIdFromList, "BUTTON", "Fra liste: ", kOptRadioFirst, 0, 14, 16, 52, 10},
    {kIdCoordSys, "COMBOBOX", "", kDropList, 0, 68, 15, 102, 160},
    {kIdUndefined, "BUTTON", "Udefinert", kOptRadio, 0, 14, 32, 60, 10},
    {-1, "STATIC", "SOSI-Versjon:", kOptLabel, 0, 186, 8, 50, 8},
    {kIdVersion, "COMBOBOX", "", kDropList | WS_GROUP, 0, 238, 6, 110, 120},
    {-1, "STATIC", "Enhet:", kOptLabel, 0, 186, 24, 50, 8},
    {kIdUnit, "COMBOBOX", "", kDropList, 0, 238, 22, 60, 100},
    {-1, "STATIC", "Vert. datum:", kOptLabel, 0, 186, 40, 50, 8},
    {kIdVertDatum, "COMBOBOX", "", kDropList, 0, 238, 38, 110, 140},
    {kIdNullOrigo, "BUTTON", "Sett origo to (0,0)", kOptCheck, 0, 7, 54, 110, 10},
    {kIdOnlyXy, "BUTTON", "Plandata u/h\xF8yder", kOptCheck, 0, 120, 54, 110, 10},
    {kIdUtf8, "BUTTON", "Tegnsett UTF-8", kOptCheck, 0, 238, 54, 110, 10},
    {-1, "STATIC", "M\xE5lemetode: ", kOptLabel, 0, 7, 72, 50, 8},
    {kIdMethod, "EDIT", "", kOptEdit, 0, 60, 70, 110, 12},
    {-1, "STATIC", "Synbarhet:", kOptLabel, 0, 186, 72, 50, 8},
    {kIdVisibility, "EDIT", "", kOptEdit, 0, 238, 70, 110, 12},
    {-1, "STATIC", "Kommunenr:", kOptLabel, 0, 7, 88, 50, 8},
    {kIdKommune, "EDIT", "", kOptEdit, 0, 60, 86, 110, 12},
    {-1, "STATIC", "N\xF8yaktighet:", kOptLabel, 0, 186, 88, 50, 8},
    {kIdAccuracy, "EDIT", "", kOptEdit, 0, 238, 86, 110, 12},
    {-1, "STATIC", "Eier:", kOptLabel, 0, 7, 104, 50, 8},
    {kIdOwner, "EDIT", "", kOptEdit, 0, 60, 102, 110, 12},
    {-1, "STATIC", "Produsent:", kOptLabel, 0, 186, 104, 50, 8},
    {kIdProducer, "EDIT", "", kOptEdit, 0, 238, 102, 110, 12},
    {-1, "STATIC", "Tilleggsinfo: (merknader, DEF osv):", kOptLabel, 0, 7, 122, 200, 8},
    {kIdHeadLines, "EDIT", "",
     kTab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 7, 132, 341, 44},
    {-1, "BUTTON", "Produktspesifikasjon", kOptGroupBox, 0, 7, 182, 341, 50},
    {-1, "STATIC", "Produkt", kOptLabel, 0, 14, 196, 40, 8},
    {kSosiIdProduct, "COMBOBOX", "", kTab | CBS_DROPDOWN | WS_VSCROLL | CBS_AUTOHSCROLL, 0, 56, 194, 150, 120},
    {kIdProductActive, "BUTTON", "Legg til i SOSI-hode", kOptCheck, 0, 220, 195, 120, 10},
    {-1, "STATIC", "Innhold", kOptLabel, 0, 14, 214, 40, 8},
    {kSosiIdProductContent, "EDIT", "", kOptEdit, 0, 56, 212, 285, 12},
    {kIdLineResolve, "BUTTON",
     "Finn koblinger mellom linje og polygon (m\xE5lebrev/plandata).\nAdvarsel: Kan f\xF8re til h\xF8yt "
     "tidsforbruk ved store datamengder!",
     kOptCheck | BS_MULTILINE, 0, 7, 238, 341, 20},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 186, 264, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 242, 264, 50, 14},
    {IDHELP, "BUTTON", "Help", kOptCancel, 0, 298, 264, 50, 14},
};

const WINDLGTEMPLATE kExportTemplate = {
    "EXPOPT_SOSI", "Oppsett for SOSI eksport", kOptDlgStyle, 0, 0, 0, 355,
    285, "MS Sans Serif", 8, kExportItems, static_cast<int>(sizeof kExportItems / sizeof kExportItems[0])};

// The keys that are plain controls, in the order OK writes them: the switches first,
// the texts in two runs around "enhet" (see saveExport).
const OptField kExportFields[] = {
    {.key = "nullorigo", .kind = OptKind::Check, .id = kIdNullOrigo},
    {.key = "export_only_xy", .kind = OptKind::Check, .id = kIdOnlyXy},
    {.key = "export_utf8", .kind = OptKind::Check, .id = kIdUtf8, .value = 1},
    {.key = "lineresolv", .kind = OptKind::Check, .id = kIdLineResolve},
    {.key = "productSpec_Active", .kind = OptKind::Check, .id = kIdProductActive},
    {.key = "eier", .kind = OptKind::Text, .id = kIdOwner, .size = kTextSize},
    {.key = "produsent", .kind = OptKind::Text, .id = kIdProducer, .size = kTextSize},
    {.key = "kommnr", .kind = OptKind::Text, .id = kIdKommune, .size = kTextSize},
    {.key = "metode", .kind = OptKind::Text, .id = kIdMethod, .size = kTextSize},
    {.key = "noyaktighet", .kind = OptKind::Text, .id = kIdAccuracy, .size = kTextSize},
    {.key = "synbarhet", .kind = OptKind::Text, .id = kIdVisibility, .size = kTextSize},
    {.key = "productSpec_Produkt", .kind = OptKind::Text, .id = kSosiIdProduct, .size = kSosiProductNameSize},
    {.key = "productSpec_Innhold", .kind = OptKind::Text, .id = kSosiIdProductContent,
     .size = kSosiProductContentSize},
};
// putExport cuts kExportFields by position: rows 0 to 4 are the switches, rows 5 to 8 the texts
// before "enhet", and rows 9 to 12 the remaining texts. A row added to or moved between these runs
// needs this count or the next one changed too, or the keys are written in another order.
constexpr int kSwitchCount = 5;
constexpr int kTextsBeforeUnit = 4;
constexpr int kExportFieldCount = static_cast<int>(sizeof kExportFields / sizeof kExportFields[0]);

// What the open dialog keeps beside its controls (one options dialog is open at a time).
// A stored coordinate system, unit or vertical datum that its list does not hold shows
// no entry and is written back as it was.
struct ExportState {
    // Borrowed from the WM_INITDIALOG parameter; the dialog does not free it.
    ConverterContext *ctx = nullptr;
    // The code of the version, not its row in the combo. enableExportControls and versionChosen
    // compare it with 0, 1, 2 and 81.
    int version = 0;
    int undefCosys = 0;
    // The same default that initExport uses when "coordsys" is missing from the section.
    int coordsys = 3;
    std::string unit;
    // Holds the bare code; initExport cuts off a colon and whatever follows it.
    std::string vertDatum;
};
// Outlives the dialog, so initExport resets it before anything else reads it.
ExportState g_export;

// The combos are filled in table order and have no CBS_SORT style, so a table index serves
// directly as a combo row. The first match wins; an unknown code gives -1, which leaves the combo
// without a selection.
int rowOfCode(const SosiCodeName *rows, int count, int code) {
    for (int i = 0; i < count; ++i) {
        if (rows[i].code == code) return i;
    }
    return -1;
}

// The combo entry of a vertical datum: row 0 is the empty entry, then the list. The code
// is matched whole, so "10" finds none rather than "101".
int vertDatumRow(const std::string &code) {
    if (code.empty()) return 0;
    for (int i = 0; i < kSosiVertDatumCount; ++i) {
        // The empty entry shifts the list by one: the code at index 4 is combo row 5, and
        // putExport subtracts the one again.
        if (code == kSosiVertDatums[i].code) return i + 1;
    }
    // Must differ from 0: for -1 putExport writes the stored code back, for 0 it writes no datum.
    return -1;
}

// The head lines as the edit shows them: comment lines first, as "! text", then the
// head lines as they are, joined by CR LF and bounded as the edit is.
std::string headLines(const OptSectionReader &in) {
    std::string out;
    // Both kinds end up in one text, and putExport stores each line under "headinfo_". A comment
    // keeps its meaning there only through the "! " put in front of it here: "merknad_1" with the
    // text "Test" is shown, and later stored, as "! Test".
    for (const auto &[prefix, lead] : {std::pair{"merknad_", "! "}, std::pair{"headinfo_", ""}}) {
        for (int i = 1;; ++i) {
            const std::string key = prefix + std::to_string(i);
            // Numbering starts at 1 and ends at the first missing key: with entries 1, 2 and 4 the
            // loop stops at 3 and the fourth is not shown.
            if (!in.has(key.c_str())) break;
            if (!out.empty()) out += "\r\n";
            out += lead + in.getText(key.c_str(), "", kTextSize);
        }
    }
    // The bound counts the CR LF pairs too, so a long text may end in the middle of a line.
    if (out.size() > kHeadLinesSize - 1) out.resize(kHeadLinesSize - 1);
    return out;
}

// Run at the end of initExport and after commands that do not return early, so the controls follow
// g_export without each handler having to know which of them depend on it.
void enableExportControls(HWND dlg) {
    const int v = g_export.version;
    // Only the list is greyed. Its selection stays, and putExport still writes "coordsys" beside
    // "undef_cosys", so the choice is there again when the user goes back to the list.
    vDlgEnable(dlg, kIdCoordSys, !g_export.undefCosys);
    // The two sets exclude each other: codes 0 and 1 open these four texts, codes from 2 up open
    // the product fields instead.
    for (int id : {kIdKommune, kIdMethod, kIdAccuracy, kIdVisibility}) vDlgEnable(dlg, id, v == 0 || v == 1);
    for (int id : {kSosiIdProduct, kSosiIdProductContent, kIdProductActive}) vDlgEnable(dlg, id, v >= 2);
}

// The order matters: lists are filled before a row is selected in them, the section is read before
// the product list is filled for its version, and the enabling comes last because it depends on
// the values read.
void initExport(HWND dlg, ConverterContext *ctx) {
    g_export = ExportState{};
    g_export.ctx = ctx;
    SetDlgItemTextA(dlg, IDOK, sHlvPoGetText("OK"));
    SetDlgItemTextA(dlg, IDCANCEL, sHlvPoGetText("Cancel"));
    SetDlgItemTextA(dlg, IDHELP, sHlvPoGetText("Help"));
    for (const SosiCodeName &row : kSosiCoordSystems) iDlgCbAdd(dlg, kIdCoordSys, row.name);
    for (const SosiCodeName &row : kSosiVersions) iDlgCbAdd(dlg, kIdVersion, row.name);
    for (const char *unit : kSosiUnits) iDlgCbAdd(dlg, kIdUnit, unit);
    // This blank entry lets the user choose no datum, and is the reason why vertDatumRow and
    // putExport count from one.
    iDlgCbAdd(dlg, kIdVertDatum, "");
    for (const SosiVertDatum &row : kSosiVertDatums) {
        iDlgCbAdd(dlg, kIdVertDatum, (std::string(row.code) + ": " + row.description).c_str());
    }

    OptSectionReader in(ctx->settingsIniPath, kExportSection);
    g_export.undefCosys = in.getInt("undef_cosys", 0) != 0;
    g_export.coordsys = in.getInt("coordsys", 3);
    g_export.version = in.getInt("use_otype", 0);
    g_export.unit = in.getText("enhet", "0.001", kTextSize);
    g_export.vertDatum = in.getText("vert_datum", "", kTextSize);
    // The list shows "code: description", and a stored value of that form is cut back to its code.
    // Without a colon, find gives npos and substr keeps the whole text.
    g_export.vertDatum = g_export.vertDatum.substr(0, g_export.vertDatum.find(':'));
    CheckRadioButton(dlg, kIdFromList, kIdUndefined, g_export.undefCosys ? kIdUndefined : kIdFromList);
    boDlgCbSetSel(dlg, kIdCoordSys, rowOfCode(kSosiCoordSystems, kSosiCoordSysCount, g_export.coordsys));
    boDlgCbSetSel(dlg, kIdVersion, rowOfCode(kSosiVersions, kSosiVersionCount, g_export.version));
    // Comparing with a std::string compares characters, not pointers. The match is on the text and
    // not on the number: a stored "0.0010" does not match "0.001", shows no entry and is kept as
    // it is.
    const auto unit = std::find(std::begin(kSosiUnits), std::end(kSosiUnits), g_export.unit);
    boDlgCbSetSel(dlg, kIdUnit, unit == std::end(kSosiUnits) ? -1 : static_cast<int>(unit - std::begin(kSosiUnits)));
    boDlgCbSetSel(dlg, kIdVertDatum, vertDatumRow(g_export.vertDatum));
    vDlgLimitText(dlg, kIdHeadLines, kHeadLinesSize);
    SetDlgItemTextA(dlg, kIdHeadLines, headLines(in).c_str());
    // The product names first: the stored name then goes into the combo's edit.
    vSosiFillProductSpecCombo(dlg, ctx, nullptr, g_export.version);
    vOptLoadFields(dlg, ctx->settingsIniPath, kExportSection, kExportFields, kExportFieldCount);
    // Any non-empty value of the variable hides the box, whatever it says. The control and its row
    // in kExportFields remain, so putExport still includes "lineresolv".
    if (*sCnvGetEnv(ctx, "SOSI.LINERESOLVE")) vDlgShow(dlg, kIdLineResolve, 0);
    enableExportControls(dlg);
}

// Runs when the user picks another version. The unit is set again each time, so a unit picked
// before the version is replaced.
void versionChosen(HWND dlg) {
    const int row = iDlgCbGetSel(dlg, kIdVersion);
    // Without a valid row the old version, products and unit stay as they are.
    if (row < 0 || row >= kSosiVersionCount) return;
    g_export.version = kSosiVersions[row].code;
    // The product list depends on the version, so name and content are emptied along with it;
    // otherwise a product of the previous version would be saved under the new one. For codes 0
    // and 1 the texts stay, greyed by enableExportControls.
    if (g_export.version >= 2) {
        vDlgCbReset(dlg, kSosiIdProduct);
        SetDlgItemTextA(dlg, kSosiIdProduct, "");
        SetDlgItemTextA(dlg, kSosiIdProductContent, "");
        vSosiFillProductSpecCombo(dlg, g_export.ctx, nullptr, g_export.version);
    }
    boDlgCbSelectString(dlg, kIdUnit, g_export.version == 81 ? "0.01" : "0.001");
}

void productChosen(HWND dlg) {
    const int row = iDlgCbGetSel(dlg, kSosiIdProduct);
    if (row < 0) return;
    char name[kSosiProductNameSize];
    // When CBN_SELCHANGE arrives, the combo's edit part still shows the previous text, so the name
    // is fetched from the list by its row.
    vDlgCbGetText(dlg, kSosiIdProduct, row, name, sizeof name);
    // The chosen name is passed along here, where the calls that only fill the list for a version
    // pass nullptr.
    vSosiFillProductSpecCombo(dlg, g_export.ctx, name, g_export.version);
}

// Writes the section's keys from the controls, falling back on g_export where a combo has no
// selection, so that pressing OK does not lose a stored value which its list lacks.
void putExport(HWND dlg, Inif *ini) {
    vOptPutFields(dlg, ini, kExportFields, kSwitchCount);
    const int datumRow = iDlgCbGetSel(dlg, kIdVertDatum);
    // No selection keeps the stored code, the blank row 0 gives an empty text, and row 5 gives the
    // code at index 4.
    const std::string datum = datumRow < 0 ? g_export.vertDatum
                              : datumRow == 0 || datumRow > kSosiVertDatumCount ? ""
                                                                               : kSosiVertDatums[datumRow - 1].code;
    // An empty datum is left out and not written as an empty value; initExport reads a missing key
    // as empty as well.
    if (!datum.empty()) vHlvInifPutEntry(ini, "vert_datum", datum.c_str());
    const int coordRow = iDlgCbGetSel(dlg, kIdCoordSys);
    vHlvInifPutInt(ini, "coordsys",
                   coordRow >= 0 && coordRow < kSosiCoordSysCount ? kSosiCoordSystems[coordRow].code : g_export.coordsys);
    // Taken from g_export, which the radio buttons' clicks keep current, and not from the
    // controls.
    vHlvInifPutInt(ini, "undef_cosys", g_export.undefCosys);
    const int versionRow = iDlgCbGetSel(dlg, kIdVersion);
    vHlvInifPutInt(ini, "use_otype",
                   versionRow >= 0 && versionRow < kSosiVersionCount ? kSosiVersions[versionRow].code : g_export.version);
    vOptPutFields(dlg, ini, kExportFields + kSwitchCount, kTextsBeforeUnit);
    const int unitRow = iDlgCbGetSel(dlg, kIdUnit);
    vHlvInifPutEntry(ini, "enhet", unitRow >= 0 && unitRow < kSosiUnitCount ? kSosiUnits[unitRow] : g_export.unit.c_str());
    const int rest = kSwitchCount + kTextsBeforeUnit;
    // The rest starts at row 5 + 4 = 9 and has 13 - 9 = 4 rows.
    vOptPutFields(dlg, ini, kExportFields + rest, kExportFieldCount - rest);
    const std::string lines = strOptGetText(dlg, kIdHeadLines, kHeadLinesSize);
    int n = 0;
    // CR and LF each end a piece, so a CR LF pair yields an empty piece that is skipped, as blank
    // lines are. "a", a blank line and "b" become headinfo_1 = "a" and headinfo_2 = "b".
    for (size_t start = 0; start < lines.size();) {
        // The last line has no line end and find_first_of gives npos. Without the min, end + 1
        // would wrap to 0 and the loop would start over.
        const size_t end = std::min(lines.find_first_of("\r\n", start), lines.size());
        if (end > start) {
            // The number rises only when a line is written, so no gap arises at which headLines
            // would stop reading.
            vHlvInifPutEntry(ini, ("headinfo_" + std::to_string(++n)).c_str(), lines.substr(start, end - start).c_str());
        }
        start = end + 1;
    }
}

}  // namespace

INT_PTR CALLBACK DlgProcExpoptSosi(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // lParam is the context given to iOptRunDialog; it must reach g_export before a command is
        // handled, since OK, Help and the product list use it.
        initExport(dlg, reinterpret_cast<ConverterContext *>(lParam));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        switch (id) {
        case IDOK:
            // The dialog closes only when the section was written. After a failure it stays open
            // with the user's input.
            if (boOptWriteSection(dlg, g_export.ctx->settingsIniPath, kExportSection, true,
                                  [&](Inif *ini) { putExport(dlg, ini); })) {
                EndDialog(dlg, 1);
            }
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case IDHELP:
            vCnvShowHelpTopic("DlgSosiExpOpts", g_export.ctx);
            return TRUE;
        case kIdFromList:
        case kIdUndefined:
            if (code == BN_CLICKED) g_export.undefCosys = id == kIdUndefined;
            break;
        case kIdVersion:
            // The notification code is checked because the combo also sends commands for focus
            // changes and for dropping the list, and those must not reset the unit and the
            // products.
            if (code == CBN_SELCHANGE) versionChosen(dlg);
            break;
        case kSosiIdProduct:
            if (code == CBN_SELCHANGE) productChosen(dlg);
            break;
        default:
            break;
        }
        // Reached by the cases that break out of the switch; OK, Cancel and Help return before it.
        enableExportControls(dlg);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

namespace {

// ---- "IMPOPT_SOSI" ------------------------------------------------------------------

constexpr const char *kImportSection = "Cnv_Sosi_Import";
// The same number as kIdNullOrigo, which is no conflict: control ids need to be unique only within
// one dialog.
constexpr int kIdFlatTable = 1020;

const WINDLGITEM kImportItems[] = {
    {kIdFlatTable, "BUTTON", "Konverter attributter til \"flat tabell\"", kOptCheck, 0, 7, 7, 170, 10},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 71, 26, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 127, 26, 50, 14},
};

const WINDLGTEMPLATE kImportTemplate = {
    "IMPOPT_SOSI", "Opsjoner for lesing av SOSI", kOptDlgStyle, 0, 0, 0, 184, 47,
    "MS Sans Serif", 8, kImportItems, static_cast<int>(sizeof kImportItems / sizeof kImportItems[0])};

// The number of rows is written out as 1 where the fields are loaded, where they are saved and in
// iSosiImportOptionsDialog; a second row needs all three changed.
const OptField kImportFields[] = {
    {.key = "use_subattribs", .kind = OptKind::Check, .id = kIdFlatTable},
};

}  // namespace

// Only the Cancel button's text is looked up, so the table-run dialog procedure, which
// looks up OK, is not used.
INT_PTR CALLBACK DlgProcImpoptSosi(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *ctx = reinterpret_cast<ConverterContext *>(lParam);
        // Commands arrive without the context, so it is attached to the window here. The OK branch
        // asks pOptContext for it, and this dialog needs no global state.
        vDlgSetUserData(dlg, ctx);
        SetDlgItemTextA(dlg, IDCANCEL, sHlvPoGetText("Cancel"));
        vOptLoadFields(dlg, ctx->settingsIniPath, kImportSection, kImportFields, 1);
        // With the path switch set the reader splits compound attributes anyway.
        vDlgEnable(dlg, kIdFlatTable, iSurveyAtoi(sCnvGetEnv(ctx, "SOSI.IMPORTATTRIBUTESWITHPATH")) == 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (boOptWriteSection(dlg, pOptContext(dlg)->settingsIniPath, kImportSection, true,
                                  [&](Inif *ini) { vOptPutFields(dlg, ini, kImportFields, 1); })) {
                EndDialog(dlg, 1);
            }
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        // FALSE leaves other commands, such as clicks on the check box, to the default handling.
        return FALSE;
    default:
        return FALSE;
    }
}

// The unnamed parameters are not used. The OptDialog is a temporary that lives until iOptRunDialog
// returns, so a pointer to it must not be kept beyond the call.
int iSosiExportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(OptDialog{&kExportTemplate, kExportSection, kExportFields, kExportFieldCount}, ctx,
                         DlgProcExpoptSosi);
}

int iSosiImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(OptDialog{&kImportTemplate, kImportSection, kImportFields, 1}, ctx, DlgProcImpoptSosi);
}
