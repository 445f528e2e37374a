// Boxes, control texts and the hooks through which the setup dialog reaches the editors
// of other areas.
#include "base/ui/msgbox.h"
#include "core/help.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"
#include "ui/userformats/usrfmt_dialogs.h"
#include "ui/xref/xref_editor.h"

#include <sys/stat.h>
#include <strings.h>
#include <cstring>

namespace {

// While this is null, iCnvOpenXrefEditor runs the built-in XREF_TABLE dialog; a hook replaces it
// completely.
XrefEditorHook g_xrefEditor = nullptr;
UserFormatsDialogHook g_userFormatsDialog = nullptr;

}  // namespace

void vSetupError(const char *english) { iMsgErrorOwner(sHlvPoGetText(english), GetActiveWindow()); }

void vSetupInfo(const char *english) { iMsgInfoOwner(sHlvPoGetText(english), GetActiveWindow()); }

// The text is shown as passed, unlike in the two boxes above, so callers look it up or compose it
// first.
int boSetupAsk(const char *text, int defaultYes) { return boMsgYesNoOwner(text, defaultYes, GetActiveWindow()); }

void vSetupText(HWND dlg, int id, const char *english) { SetDlgItemTextA(dlg, id, sHlvPoGetText(english)); }

void vSetupTemplateTexts(HWND dlg, const WINDLGTEMPLATE &t) {
    SetWindowTextA(dlg, sHlvPoGetText(t.caption));
    for (int i = 0; i < t.itemCount; ++i) {
        // Items with no text or with id -1 are skipped, since -1 does not single out one control.
        if (t.items[i].text[0] && t.items[i].id != -1) vSetupText(dlg, t.items[i].id, t.items[i].text);
    }
}

// TRUE means the command was handled here; on FALSE the calling dialog goes on with its own ids.
// Cancel ends the dialog with 0.
INT_PTR iSetupCancelOrHelp(HWND dlg, int id, ConverterContext *ctx, const char *helpTopic) {
    if (id == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    if (id == IDHELP) {
        vCnvShowHelpTopic(helpTopic, ctx);
        return TRUE;
    }
    return FALSE;
}

// A null or empty path, a failed stat and a directory all give 0. stat follows links, so a link to
// a regular file counts as one.
int boSetupIsRegularFile(const char *path) {
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

// "a.xrt" passes, while "sub/a.xrt", "..\a.xrt" and "c:a.xrt" are refused. The names "." and ".."
// contain no separator and need their own test.
int boCnvIsPlainFileName(const char *name) {
    if (!name || !*name) return 0;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    return strpbrk(name, "/\\:") == nullptr;
}

// The previous hook is returned so that a caller can put it back; passing null restores the
// built-in editor.
XrefEditorHook pCnvSetXrefEditorHook(XrefEditorHook hook) {
    XrefEditorHook before = g_xrefEditor;
    g_xrefEditor = hook;
    return before;
}

UserFormatsDialogHook pCnvSetUserFormatsDialogHook(UserFormatsDialogHook hook) {
    UserFormatsDialogHook before = g_userFormatsDialog;
    g_userFormatsDialog = hook;
    return before;
}

int iCnvOpenXrefEditor(HWND owner, const XrefEditorRequest &request) {
    if (g_xrefEditor) return g_xrefEditor(owner, request);
    // The plain rule template, no point clouds, user fields, catalogues or engine; the
    // table's location is the editor's mode (common tables read-only without SUPER).
    XrefTableEditorParams params{};
    params.ctx = request.ctx;
    params.path = request.path;
    params.shownName = request.path;
    params.fileToScan = request.fileToScan;
    params.mode = request.mode;
    // params lives on this stack frame, which is enough because the modal call returns after the
    // dialog has closed.
    return static_cast<int>(DialogBoxParamA(pXrefEditorInstance(), "XREF_TABLE", owner, DlgProcXrefTable,
                                            reinterpret_cast<LPARAM>(&params)));
}

int iCnvOpenUserFormatsDialog(HWND owner, ConverterContext *ctx) {
    return g_userFormatsDialog ? g_userFormatsDialog(owner, ctx) : iUsrFmtRunListDialog(owner, ctx);
}
