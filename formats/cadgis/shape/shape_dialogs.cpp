// The option dialogs of "Shape (ESRI)": section "Cnv_Shape" that the writer reads (the
// file suffixes and feature-code field names of the four file sets) and section
// "Cnv_Shape_Import" that the reader reads, both in the context's hlv2cnv.ini.
#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#include "formats/cadgis/shape/shape.h"
#include "ui/options/optiondlg.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// ---- Export -------------------------------------------------------------------------------

enum ExportId {
    // These ids tie an edit control in kExportItems to its row in kExportFields and to the checks
    // in acceptExport. The numbers do not follow the order on screen: polygons stand second but
    // have 1063 and 1075. The check boxes have no names here, so their literal ids must be kept
    // equal in both tables by hand.
    kLinesPfx = 1060, kPointsPfx = 1061, kTextsPfx = 1062, kPolysPfx = 1063,
    kPointsFcode = 1067, kTextsFcode = 1068, kLinesFcode = 1073, kPolysFcode = 1075,
};

// The right group is the left one moved by 122 units (labels from 14 to 136, edits from 56 to
// 178), with rows 15 apart. Both groups end at 7 + 74 = 81 and the check boxes start at 88, so
// another row means moving everything below it.
const WINDLGITEM kExportItems[] = {
    {1132, "BUTTON", "File suffixes", kOptGroupBox, 0, 7, 7, 116, 74},
    {1090, "STATIC", "Lines", kOptLabel, 0, 14, 21, 40, 8},
    {kLinesPfx, "EDIT", "", kOptEditFirst, 0, 56, 19, 60, 12},
    {1093, "STATIC", "Polygons", kOptLabel, 0, 14, 36, 40, 8},
    {kPolysPfx, "EDIT", "", kOptEdit, 0, 56, 34, 60, 12},
    {1091, "STATIC", "Points", kOptLabel, 0, 14, 51, 40, 8},
    {kPointsPfx, "EDIT", "", kOptEdit, 0, 56, 49, 60, 12},
    {1092, "STATIC", "Texts", kOptLabel, 0, 14, 66, 40, 8},
    {kTextsPfx, "EDIT", "", kOptEdit, 0, 56, 64, 60, 12},
    {1133, "BUTTON", "Feature code fieldname", kOptGroupBox, 0, 129, 7, 116, 74},
    {1095, "STATIC", "Lines", kOptLabel, 0, 136, 21, 40, 8},
    {kLinesFcode, "EDIT", "", kOptEdit, 0, 178, 19, 60, 12},
    {1098, "STATIC", "Polygons", kOptLabel, 0, 136, 36, 40, 8},
    {kPolysFcode, "EDIT", "", kOptEdit, 0, 178, 34, 60, 12},
    {1096, "STATIC", "Points", kOptLabel, 0, 136, 51, 40, 8},
    {kPointsFcode, "EDIT", "", kOptEdit, 0, 178, 49, 60, 12},
    {1097, "STATIC", "Texts", kOptLabel, 0, 136, 66, 40, 8},
    {kTextsFcode, "EDIT", "", kOptEdit, 0, 178, 64, 60, 12},
    {1028, "BUTTON", "Convert radiuses", kOptCheck, 0, 7, 88, 200, 10},
    {1022, "BUTTON", "Use 3D Shape", kOptCheck, 0, 7, 101, 200, 10},
    {1023, "BUTTON", "Export height as attribute", kOptCheck, 0, 7, 114, 200, 10},
    {1021, "BUTTON", "Write S_FCODE as numeric", kOptCheck, 0, 7, 127, 200, 10},
    {1020, "BUTTON", "Auto-determine numeric attributes", kOptCheck, 0, 7, 140, 200, 10},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 139, 158, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 195, 158, 50, 14},
};

// The item count follows the array, but the size does not: 252 by 179 leaves 7 units beyond the
// Cancel button, which ends at 195 + 50 = 245 and 158 + 14 = 172.
const WINDLGTEMPLATE kExportTemplate = {"EXPOPT_SHAPE", "Export options for ESRI Shape", kOptDlgStyle, 0, 0, 0,
                                        252, 179, "MS Sans Serif", 8, kExportItems,
                                        static_cast<int>(sizeof kExportItems / sizeof kExportItems[0])};

// The writer keeps 49 characters of a suffix and 14 of a field name.
constexpr int kSuffixSize = 50;
// One more than the 14 characters kept. iShapeFileAddField cuts a field name to 10, so a name that
// fits here can still be shortened in the table.
constexpr int kFcodeSize = 15;

// Each row joins an ini key to a control. The suffix texts given here differ from each other and
// the field names are not empty, so acceptExport passes them unchanged. The sizes are the
// constants acceptExport reads with, which keeps both limits in step.
const OptField kExportFields[] = {
    {.key = "lines_fcode", .kind = OptKind::Text, .id = kLinesFcode, .text = "S_FCODE", .size = kFcodeSize},
    {.key = "polys_fcode", .kind = OptKind::Text, .id = kPolysFcode, .text = "S_FCODE", .size = kFcodeSize},
    {.key = "points_fcode", .kind = OptKind::Text, .id = kPointsFcode, .text = "S_FCODE", .size = kFcodeSize},
    {.key = "texts_fcode", .kind = OptKind::Text, .id = kTextsFcode, .text = "S_FCODE", .size = kFcodeSize},
    {.key = "lines_pfx", .kind = OptKind::Text, .id = kLinesPfx, .text = "_line", .size = kSuffixSize},
    {.key = "polys_pfx", .kind = OptKind::Text, .id = kPolysPfx, .text = "_poly", .size = kSuffixSize},
    {.key = "points_pfx", .kind = OptKind::Text, .id = kPointsPfx, .text = "_point", .size = kSuffixSize},
    {.key = "texts_pfx", .kind = OptKind::Text, .id = kTextsPfx, .text = "_text", .size = kSuffixSize},
    {.key = "use3d", .kind = OptKind::Check, .id = 1022},
    {.key = "useZ_attrib", .kind = OptKind::Check, .id = 1023},
    {.key = "useradius", .kind = OptKind::Check, .id = 1028, .value = 1},
    {.key = "fcode_numeric", .kind = OptKind::Check, .id = 1021, .value = 1},
    {.key = "autonumeric", .kind = OptKind::Check, .id = 1020},
};

// Every feature-code field name is given; the suffixes stay inside the chosen folder and
// differ from each other (as file names do: without regard to case), so that no file set
// overwrites another.
bool acceptExport(HWND dlg) {
    // The first empty name ends the check, with one message for all four. Equal names are
    // accepted, as each belongs to a file set of its own.
    for (int id : {kLinesFcode, kPolysFcode, kPointsFcode, kTextsFcode}) {
        if (strOptGetText(dlg, id, kFcodeSize).empty()) {
            iMsgErrorOwner("ERROR: One or more fcode-fields is empty.", dlg);
            return false;
        }
    }
    // Any order serves here, since every pair gets compared.
    const int suffixIds[] = {kLinesPfx, kPolysPfx, kPointsPfx, kTextsPfx};
    std::string suffixes[4];
    for (int i = 0; i < 4; ++i) {
        // An empty suffix is accepted, but only one of the four: a second would compare equal to
        // the first. boShapeBuildPath then gives the plain file title and ".shp".
        suffixes[i] = strOptGetText(dlg, suffixIds[i], kSuffixSize);
        // boShapeBuildPath puts the suffix directly behind the file title, so a separator in it
        // would turn part of the name into a folder, and a colon has a special meaning in Windows
        // paths.
        if (suffixes[i].find_first_of("/\\:") != std::string::npos) {
            iMsgErrorOwner(sHlvPoGetText("A file suffix must not hold '/', '\\' or ':'."), dlg);
            return false;
        }
        // Looking back only at suffixes already read covers all six pairs once. With "_line" for
        // lines and "_LINE" for polygons, the check fails at i = 1, j = 0.
        for (int j = 0; j < i; ++j) {
            if (strcasecmp(suffixes[i].c_str(), suffixes[j].c_str()) == 0) {
                iMsgErrorOwner(sHlvPoGetText("The four file suffixes must differ from each other."), dlg);
                return false;
            }
        }
    }
    return true;
}

// Keys a user added to the section stay: the section is overwritten, never cleared.
const OptDialog kExportDialog = {&kExportTemplate, "Cnv_Shape", kExportFields,
                                 static_cast<int>(sizeof kExportFields / sizeof kExportFields[0]), OptTexts::All,
                                 false, nullptr, acceptExport};

// ---- Import -------------------------------------------------------------------------------

const WINDLGITEM kImportItems[] = {
    {1020, "BUTTON", "Attribute as Z (height):", kOptCheck, 0, 7, 9, 100, 10},
    {1060, "EDIT", "", kOptEdit, 0, 110, 7, 110, 12},
    {1021, "BUTTON", "Ignore DBF codepage settings", kOptCheck, 0, 7, 25, 200, 10},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 114, 43, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 170, 43, 50, 14},
};

// The size again leaves 7 units beyond the Cancel button: 170 + 50 + 7 = 227 and 43 + 14 + 7 = 64.
const WINDLGTEMPLATE kImportTemplate = {"IMPOPT_SHAPE", "Shape impport options", kOptDlgStyle, 0, 0, 0, 227, 64,
                                        "MS Sans Serif", 8, kImportItems,
                                        static_cast<int>(sizeof kImportItems / sizeof kImportItems[0])};

// The ids 1020, 1021 and 1060 also occur in the export dialog with other meanings, so they hold
// only together with kImportItems.
const OptField kImportFields[] = {
    {.key = "usezfield", .kind = OptKind::Check, .id = 1020},
    {.key = "ignorecodepage", .kind = OptKind::Check, .id = 1021},
    {.key = "zfield", .kind = OptKind::Text, .id = 1060, .size = 30},
};

// The field count is a literal here, unlike in kExportDialog, and must be raised when
// kImportFields gets another row. No accept function is named, so there is no counterpart to
// acceptExport for these entries.
const OptDialog kImportDialog = {&kImportTemplate, "Cnv_Shape_Import", kImportFields, 3, OptTexts::OkOnly};

}  // namespace

// Supplies the dialog description that the plain window-procedure signature has no room for. It
// must be the one iShapeExportOptionsDialog runs, or controls and fields would not belong
// together.
INT_PTR CALLBACK DlgProcExpoptShape(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kExportDialog, dlg, msg, wParam, lParam);
}

// Bound to kImportDialog in the same way, as the partner of iShapeImportOptionsDialog.
INT_PTR CALLBACK DlgProcImpoptShape(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kImportDialog, dlg, msg, wParam, lParam);
}

// The format id and the rows stay unnamed because the options do not depend on them; only the
// context is passed on.
int iShapeExportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kExportDialog, ctx, DlgProcExpoptShape);
}

// Takes the same parameters as the export entry and likewise uses only the context.
int iShapeImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kImportDialog, ctx, DlgProcImpoptShape);
}
