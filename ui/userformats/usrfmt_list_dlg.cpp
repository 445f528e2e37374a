// The list of editable user-defined formats, and the layout dialog as the core's format
// settings open it. Both save every definition to the editable cnvusrdef.ini on OK.
#include "base/ui/dlg.h"
#include "core/help.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"
#include "ui/userformats/usrfmt_dialogs.h"
#include "userformats/usrfmt.h"

namespace {

enum : int { kIdList = 1102, kIdNew = 1000, kIdEdit = 1007, kIdDelete = 1008 };

// The list box has no LBS_SORT, and must not get it: a row number is used as the index for
// pUsrFmtFindByIndex.
const WINDLGITEM kItems[] = {
    {kIdList, "LISTBOX", "", kSetupChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 0, 6, 6, 150, 110},
    {kIdNew, "BUTTON", "New...", kSetupButton, 0, 164, 6, 56, 14},
    {kIdEdit, "BUTTON", "Edit...", kSetupButton, 0, 164, 24, 56, 14},
    {kIdDelete, "BUTTON", "Delete...", kSetupButton, 0, 164, 42, 56, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 56, 122, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 112, 122, 50, 14},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 168, 122, 50, 14},
};
const WINDLGTEMPLATE kTemplate = {"USERDEF", "Userdefined formats", kSetupDlgStyle, 0, 0, 0, 226, 142, "MS Sans Serif",
                                  8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

// The dialog's context and the editable definitions as they were when it opened.
struct ListState {
    ConverterContext *ctx;
    // Deep copies with null projections, owned by this state until restore moves them into the
    // context.
    SLinkList saved;
};

void enableEdit(HWND dlg) { vDlgEnable(dlg, kIdEdit, iDlgLbGetSel(dlg, kIdList) >= 0); }

// Resetting the list box drops its selection, so Edit is updated along with it and goes off until
// a row is chosen.
void refill(HWND dlg, ConverterContext *ctx) {
    vUsrFmtFillFormatList(dlg, kIdList, ctx);
    enableEdit(dlg);
}

// Contents go first, while the nodes are still there to walk; vSLinkFree then takes the nodes.
void freeSaved(ListState *s) {
    for (auto *uf = static_cast<UserFormat *>(s->saved.head); uf; uf = uf->next) boUsrFmtReleaseContents(uf);
    vSLinkFree(&s->saved);
}

// Cancel: the editable definitions become the ones kept at opening again, so nothing
// deleted, added or changed meanwhile reaches a later save.
void restore(ListState *s) {
    ConverterContext *ctx = s->ctx;
    // Asks for index 0 again after a deletion, because the next definition has moved up into that
    // place.
    for (UserFormat *uf = pUsrFmtFindByIndex(ctx, 0); uf; uf = pUsrFmtFindByIndex(ctx, 0)) vUsrFmtDelete(ctx, uf);
    while (auto *uf = static_cast<UserFormat *>(s->saved.head)) {
        // The node itself moves, so it must leave the saved list before its link is reused.
        // Afterwards that list is empty and freeSaved finds nothing to release. The context then
        // holds other objects than before, so pointers to the old definitions must not be kept
        // across a Cancel.
        vSLinkUnlink(&s->saved, uf);
        vSLinkInsert(&ctx->userFormats, nullptr, uf);
        boUsrFmtInitProj(uf);
    }
}

// Returns 0 so that a caller can report and return the failure in one expression.
int reportSaveFailure(ConverterContext *ctx) {
    iMsgErrorOwner(strCnvMessage("ERROR: Failed to write %s", ctx->userDefPath).c_str(), GetActiveWindow());
    return 0;
}

void editSelected(HWND dlg, ListState *s) {
    UserFormat *format = pUsrFmtFindByIndex(s->ctx, iDlgLbGetSel(dlg, kIdList));
    if (!format) return;
    // 3 decimals and the dummy type are what the first Add in the layout dialog starts with.
    UsrFmtLayoutParams params{s->ctx, format, 3, kUfDummy};
    if (iUsrFmtRunLayoutDialog(dlg, &params) == 1) refill(dlg, s->ctx);
}

void onCommand(HWND dlg, ListState *s, int id, int code) {
    ConverterContext *ctx = s->ctx;
    switch (id) {
    case kIdList:
        if (code == LBN_DBLCLK) editSelected(dlg, s);
        enableEdit(dlg);
        return;
    case kIdNew: {
        UsrFmtLayoutParams params{ctx, nullptr, 3, kUfDummy};
        iUsrFmtRunLayoutDialog(dlg, &params);
        // Fills the list whether or not a format was added; after a cancelled New this just clears
        // the selection.
        refill(dlg, ctx);
        return;
    }
    case kIdEdit: editSelected(dlg, s); return;
    case kIdDelete: {
        // Delete stays enabled without a selection, so a missing format is caught here, before the
        // question.
        UserFormat *format = pUsrFmtFindByIndex(ctx, iDlgLbGetSel(dlg, kIdList));
        if (format && boSetupAsk("Are you sure you want to delete the format ?", 1)) {
            vUsrFmtDelete(ctx, format);
            refill(dlg, ctx);
        }
        return;
    }
    case IDOK:
        // A failed save leaves the dialog open with the edits intact, so the user can try again or
        // cancel.
        if (boUsrFmtSaveAll(ctx))
            EndDialog(dlg, 1);
        else
            reportSaveFailure(ctx);
        return;
    case IDCANCEL:
        restore(s);
        EndDialog(dlg, 0);
        return;
    case IDHELP: vCnvShowHelpTopic("DlgUsrdefList", ctx); return;
    default: return;
    }
}

}  // namespace

INT_PTR CALLBACK DlgProcUserdef(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *s = static_cast<ListState *>(pDlgGetUserData(dlg));
    switch (msg) {
    case WM_INITDIALOG: {
        s = new ListState{reinterpret_cast<ConverterContext *>(lParam), {}};
        vDlgSetUserData(dlg, s);
        // The element size is that of UserFormat because restore hands these nodes to
        // ctx->userFormats.
        vSLinkInit(&s->saved, sizeof(UserFormat), nullptr);
        for (UserFormat *uf = pUsrFmtFindByIndex(s->ctx, 0); uf; uf = uf->next) {
            // Read-only definitions are passed over, as they are not edited here and restore does
            // not put them back.
            if (uf->readOnly) continue;
            auto *copy = static_cast<UserFormat *>(pSLinkNew(&s->saved, nullptr, nullptr));
            if (copy) vUsrFmtCopyDefinition(copy, uf);
        }
        vSetupTemplateTexts(dlg, kTemplate);
        refill(dlg, s->ctx);
        return TRUE;
    }
    case WM_COMMAND:
        if (!s) return FALSE;
        onCommand(dlg, s, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        // Closing the window undoes the changes just as Cancel does.
        if (s) restore(s);
        EndDialog(dlg, 0);
        return TRUE;
    case WM_DESTROY:
        if (s) {
            freeSaved(s);
            delete s;
            vDlgSetUserData(dlg, nullptr);
        }
        return FALSE;
    default:
        return FALSE;
    }
}

int iUsrFmtRunListDialog(HWND owner, ConverterContext *ctx) {
    if (!ctx) return 0;
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kTemplate), kTemplate.name, owner, DlgProcUserdef,
                                      reinterpret_cast<LPARAM>(ctx));
    return r == 1 ? 1 : 0;
}

void vUsrFmtFillFormatList(HWND hwnd, int listBoxId, ConverterContext *ctx) {
    vDlgLbReset(hwnd, listBoxId);
    // Adds the names in index order up to the first index without a format, which keeps row n
    // equal to pUsrFmtFindByIndex(ctx, n).
    for (int n = 0;; ++n) {
        const UserFormat *uf = pUsrFmtFindByIndex(ctx, n);
        if (!uf) break;
        iDlgLbAdd(hwnd, listBoxId, uf->name);
    }
}

// Saves right after OK, unlike the list dialog, which saves when it is itself closed with OK. A
// result of 0 stands for a cancelled dialog as well as a failed save.
int boUsrFmtShowLayoutDialog(ConverterContext *ctx, UserFormat *format) {
    if (!ctx || !format) return 0;
    UsrFmtLayoutParams params{ctx, format, 3, kUfDummy};
    if (iUsrFmtRunLayoutDialog(GetActiveWindow(), &params) != 1) return 0;
    return boUsrFmtSaveAll(ctx) ? 1 : reportSaveFailure(ctx);
}
