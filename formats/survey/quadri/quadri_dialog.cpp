// The import options dialog of "Quadri": the two switches of section
// "Cnv_QUADRI_Import" of the context's hlv2cnv.ini that the read entry takes.
#include "base/msg.h"
#include "base/ui/dlg.h"
#include "core/roads.h"
#include "core/setupseam.h"
#include "formats/survey/quadri/quadri.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/win32.h"

namespace {

constexpr int kIdSplit = 1020;
constexpr int kIdVertexPoints = 1021;
constexpr const char *kSection = "Cnv_QUADRI_Import";
constexpr const char *kTitle = "Quadri impport options";

const WINDLGITEM kItems[] = {
    {kIdSplit, "BUTTON", "Split attributes", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 7, 170, 10},
    {kIdVertexPoints, "BUTTON", "Read line vertices as single points",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 21, 170, 10},
    {IDOK, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 71, 38, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 127, 38, 50, 14},
};

const WINDLGTEMPLATE kTemplate = {
    "IMPOPT_QUADRI", kTitle, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 184, 59,
    "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto *ctx = reinterpret_cast<ConverterContext *>(lParam);
        vDlgSetUserData(dlg, ctx);
        SetWindowTextA(dlg, sHlvPoGetText(kTitle));
        SetDlgItemTextA(dlg, kIdSplit, sHlvPoGetText("Split attributes"));
        SetDlgItemTextA(dlg, kIdVertexPoints, sHlvPoGetText("Read line vertices as single points"));
        SetDlgItemTextA(dlg, IDOK, sHlvPoGetText("OK"));
        SetDlgItemTextA(dlg, IDCANCEL, sHlvPoGetText("Cancel"));
        int split = 0;
        int vertexPoints = 0;
        if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
            if (boHlvInifSetSection(ini, kSection)) {
                split = boCnvIniReadFlag(ini, "use_split_attr");
                vertexPoints = boCnvIniReadFlag(ini, "line_vertices_as_points");
            }
            vHlvInifClose(ini);
        }
        vDlgCheck(dlg, kIdSplit, split);
        vDlgCheck(dlg, kIdVertexPoints, vertexPoints);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto *ctx = static_cast<ConverterContext *>(pDlgGetUserData(dlg));
            bool saved = false;
            if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1)) {
                boHlvInifSetSection(ini, kSection);
                vHlvInifClearSection(ini);
                vHlvInifPutInt(ini, "use_split_attr", boDlgIsChecked(dlg, kIdSplit) ? 1 : 0);
                vHlvInifPutInt(ini, "line_vertices_as_points", boDlgIsChecked(dlg, kIdVertexPoints) ? 1 : 0);
                saved = boHlvInifSave(ini) != 0;
                vHlvInifClose(ini);
            }
            if (!saved) {
                // Not saved: the dialog says so and reports no change.
                iMsgError(strCnvMessage("The settings could not be saved in %s", ctx->settingsIniPath).c_str());
            }
            EndDialog(dlg, saved ? 1 : 0);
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

int iQuadriImportOptionsDialog(ConverterContext *ctx, int, const FormatRow *, int) {
    if (!ctx) return 0;
    return static_cast<int>(DialogBoxParamA(pDlgModuleWithTemplate(&kTemplate), "IMPOPT_QUADRI", GetActiveWindow(), dialogProc,
                                            reinterpret_cast<LPARAM>(ctx)));
}
