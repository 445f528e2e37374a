// The import options dialog of "Quadri": the two switches of section
// "Cnv_QUADRI_Import" of the context's hlv2cnv.ini that the read entry takes (it reads
// them with boCnvIniReadFlag, which is how the dialog's check boxes read them too).
#include "formats/survey/quadri/quadri.h"
#include "platform/win/win32.h"
#include "ui/options/optiondlg.h"

namespace {

constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

const WINDLGITEM kItems[] = {
    {1020, "BUTTON", "Split attributes", kCheck, 0, 7, 7, 170, 10},
    {1021, "BUTTON", "Read line vertices as single points", kCheck, 0, 7, 21, 170, 10},
    {IDOK, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 71, 38, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 127, 38, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {
    "IMPOPT_QUADRI", "Quadri impport options", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 184, 59,
    "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

const OptField kFields[] = {
    {.key = "use_split_attr", .kind = OptKind::Check, .id = 1020},
    {.key = "line_vertices_as_points", .kind = OptKind::Check, .id = 1021},
};

const OptDialog kDialog = {&kTemplate, "Cnv_QUADRI_Import", kFields, 2, OptTexts::TitleAndOk};

}  // namespace

INT_PTR CALLBACK DlgProcImpoptQuadri(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDialog, dlg, msg, wParam, lParam);
}

int iQuadriImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDialog, ctx, DlgProcImpoptQuadri);
}
