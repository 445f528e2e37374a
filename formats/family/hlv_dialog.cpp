// The export options dialog of "HLV (Halvok)": the producer written into the head of
// every exported file, kept as key "Producer" of section "Cnv_HLV_Export" of the
// context's hlv2cnv.ini.
#include "base/str.h"
#include "base/ui/dlg.h"
#include "formats/family/hlv_entries.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/win32.h"

namespace {

constexpr int kIdProducer = 1060;
constexpr int kProducerSize = 512;  // 511 characters
constexpr const char *kSection = "Cnv_HLV_Export";

const WINDLGITEM kItems[] = {
    {-1, "STATIC", "Producer:", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 9, 44, 8},
    {kIdProducer, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 54, 7,
     180, 12},
    {IDOK, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 128, 28, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 184, 28, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {
    "EXPOPT_HLV", "HLV export options", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
    241, 49, "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *ctx = reinterpret_cast<ConverterContext *>(lParam);
        vDlgSetUserData(dlg, ctx);
        SetWindowTextA(dlg, sHlvPoGetText("HLV export options"));
        SetDlgItemTextA(dlg, IDOK, sHlvPoGetText("OK"));
        SetDlgItemTextA(dlg, IDCANCEL, sHlvPoGetText("Cancel"));
        char producer[kProducerSize] = "";
        if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
            if (boHlvInifSetSection(ini, kSection))
                boHlvInifGetEntry(ini, "Producer", "", producer, sizeof producer);
            vHlvInifClose(ini);
        }
        SetDlgItemTextA(dlg, kIdProducer, producer);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto *ctx = static_cast<ConverterContext *>(pDlgGetUserData(dlg));
            char producer[kProducerSize] = "";
            GetDlgItemTextA(dlg, kIdProducer, producer, sizeof producer);
            if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1)) {
                boHlvInifSetSection(ini, kSection);
                vHlvInifClearSection(ini);
                vHlvInifPutEntry(ini, "Producer", producer);
                vHlvInifClose(ini);
            }
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int iHlvAsciiExportOptionsDialog(ConverterContext *ctx, int formatId, const FormatRow *rows,
                                 int rowCount) {
    (void)formatId;
    (void)rows;
    (void)rowCount;
    if (!ctx) return 0;
    return static_cast<int>(
        DialogBoxParamA(pDlgModuleWithTemplate(&kTemplate), "EXPOPT_HLV", GetActiveWindow(), dialogProc, reinterpret_cast<LPARAM>(ctx)));
}
