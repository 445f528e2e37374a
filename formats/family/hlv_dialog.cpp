// The export options dialog of "HLV (Halvok)": the producer written into the head of
// every exported file, kept as key "Producer" of section "Cnv_HLV_Export" of the
// context's hlv2cnv.ini.
#include "formats/family/hlv_entries.h"
#include "platform/win/win32.h"
#include "ui/options/optiondlg.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const WINDLGITEM kItems[] = {
    {1090, "STATIC", "Producer name:", kChild | SS_LEFT, 0, 7, 9, 54, 8},
    {1060, "EDIT", "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 64, 7, 170, 12},
    {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 128, 28, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 184, 28, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {
    "EXPOPT_HLV", "HLV export options", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
    241, 49, "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

const OptField kFields[] = {
    {.key = "Producer", .kind = OptKind::Text, .id = 1060, .size = 512},
};

const OptDialog kDialog = {&kTemplate, "Cnv_HLV_Export", kFields, 1};

}  // namespace

INT_PTR CALLBACK DlgProcExpoptHlv(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return iOptDialogProc(kDialog, dlg, msg, wParam, lParam);
}

int iHlvAsciiExportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    return iOptRunDialog(kDialog, ctx, DlgProcExpoptHlv);
}
