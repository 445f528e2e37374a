// The export options dialog of "SDO (bulk-loader file)": section "Cnv_SDO_Export" of the
// context's hlv2cnv.ini, which the writer reads.
#include "base/ui/msgbox.h"
#include "formats/cadgis/sdo/sdo.h"
#include "ui/options/optiondlg.h"

#include <string>

namespace {

constexpr int kSrid = 1060;
constexpr int kSridSize = 20;  // the writer keeps 19 characters

const WINDLGITEM kItems[] = {
    {1020, "BUTTON", "Use Z-coordinates", kOptCheck, 0, 7, 7, 200, 10},
    {1021, "BUTTON", "Add \"EXIT\" to SQL-file", kOptCheck, 0, 7, 20, 200, 10},
    {1090, "STATIC", "SDO_SRID:", kOptLabel, 0, 7, 37, 50, 8},
    {kSrid, "EDIT", "", kOptEdit | ES_NUMBER, 0, 60, 35, 100, 12},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 54, 55, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 110, 55, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {"EXPOPT_SDO", "SDO export options", kOptDlgStyle, 0, 0, 0, 167, 76,
                                  "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

const OptField kFields[] = {
    {.key = "useX", .kind = OptKind::Check, .id = 1020},
    {.key = "add_exit", .kind = OptKind::Check, .id = 1021},
    {.key = "SRID", .kind = OptKind::Text, .id = kSrid, .size = kSridSize},
};

// The SRID goes into the SQL script as it stands: digits only (or none).
bool accept(HWND dlg) {
    const std::string srid = strOptGetText(dlg, kSrid, kSridSize);
    if (srid.find_first_not_of("0123456789") == std::string::npos) return true;
    iMsgErrorOwner(sHlvPoGetText("The SDO_SRID must consist of digits only."), dlg);
    return false;
}

const OptDialog kDialog = {&kTemplate, "Cnv_SDO_Export", kFields, 3, OptTexts::All, true, nullptr, accept};

}  // namespace

INT_PTR CALLBACK DlgProcExpoptSdo(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDialog, dlg, msg, wParam, lParam);
}

int iSdoExportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDialog, ctx, DlgProcExpoptSdo);
}
