// The import options dialog of "MIF (Mapinfo)" and "TAB (Mapinfo)": the height column of
// section "Cnv_MIFTAB_Import" of the context's hlv2cnv.ini, which both readers take.
#include "formats/cadgis/mapinfo/mapinfo.h"
#include "ui/options/optiondlg.h"

namespace {

const WINDLGITEM kItems[] = {
    {1020, "BUTTON", "Attribute as Z (height):", kOptCheck, 0, 7, 9, 100, 10},
    {1060, "EDIT", "", kOptEdit, 0, 110, 7, 110, 12},
    {IDOK, "BUTTON", "OK", kOptOk, 0, 114, 27, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kOptCancel, 0, 170, 27, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {"IMPOPT_MIFTAB", "MIF/TAB Options", kOptDlgStyle, 0, 0, 0, 227, 48,
                                  "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

const OptField kFields[] = {
    {.key = "use_attrZ", .kind = OptKind::Check, .id = 1020},
    {.key = "attrZ_name", .kind = OptKind::Text, .id = 1060, .size = kMifZNameSize},
};

const OptDialog kDialog = {&kTemplate, "Cnv_MIFTAB_Import", kFields, 2, OptTexts::OkOnly};

}  // namespace

INT_PTR CALLBACK DlgProcImpoptMiftab(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDialog, dlg, msg, wParam, lParam);
}

int iMifTabImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDialog, ctx, DlgProcImpoptMiftab);
}
