// The picker of settings files: a name typed or chosen among the files of the system,
// common or personal folder that match a pattern, and the deleting of such a file where
// the caller's rights allow it. Its texts are the template's own, not looked up.
#include "base/path.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"

#include <unistd.h>

#include <cstring>

namespace {

// kIdSys, kIdData and kIdWork must stay consecutive, since CheckRadioButton receives the first and
// last as a range.
enum : int {
    kIdGroup = 200,
    kIdSys = 1120,
    kIdData = 1121,
    kIdWork = 1122,
    kIdNameLabel = 101,
    kIdName = 1060,
    kIdList = 1102,
    kIdDelete = 1000,
};


// WS_GROUP on "Sys" starts the radio group and WS_GROUP on the name field ends it. LBS_NOTIFY is
// what makes the list box report selections and double clicks, on which onCommand depends.
const WINDLGITEM kItems[] = {
    {kIdGroup, "BUTTON", "Directory for file storage", kSetupChild | BS_GROUPBOX, 0, 3, 0, 194, 46},
    {kIdSys, "BUTTON", "Sys", kSetupChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 6, 11, 149, 10},
    {kIdData, "BUTTON", "Data", kSetupChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 6, 22, 149, 10},
    {kIdWork, "BUTTON", "Work", kSetupChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 6, 33, 149, 10},
    {kIdNameLabel, "STATIC", "File name:", kSetupChild | SS_LEFT, 0, 2, 51, 54, 8},
    {kIdName, "EDIT", "", kSetupChild | WS_TABSTOP | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL, 0, 2, 59, 149, 12},
    {kIdList, "LISTBOX", "", kSetupChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_SORT | LBS_NOTIFY, 0, 6, 72, 147, 91},
    {kIdDelete, "BUTTON", "&Delete", kSetupChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 158, 58, 40, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 158, 112, 40, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 158, 129, 40, 14},
    {IDHELP, "BUTTON", "Help", kSetupChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 158, 146, 40, 14},
};
const WINDLGTEMPLATE kTemplate = {"SELECTSYSFILE", "", DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                  0, 0, 0, 201, 174, "MS Sans Serif", 8, kItems,
                                  static_cast<int>(sizeof kItems / sizeof kItems[0])};

// The folder of a choice: 1 system, 2 common, 3 personal.
const char *folderOf(const SysFileDialogState *s, int folder) {
    // The array is ordered system, personal, common, unlike the location values: common is 2 and
    // uses index 2, but personal is 3 and uses index 1. An unknown location gives an empty folder,
    // which callers treat as none.
    switch (folder) {
    case kLocationSystem: return s->folders[0];
    case kLocationCommon: return s->folders[2];
    case kLocationPersonal: return s->folders[1];
    default: return "";
    }
}

// Personal always, common with the super-user switch, system never.
bool mayDelete(const SysFileDialogState *s) {
    return s->folder == kLocationPersonal || (s->folder == kLocationCommon && s->super);
}

// The "Data" choice is available only if a common folder was given. Delete needs a name in the
// field and the right to delete in the chosen folder, so this runs after either of them changes.
void enableControls(HWND dlg, const SysFileDialogState *s) {
    vDlgEnable(dlg, kIdData, s->folders[2][0] != '\0');
    char name[kSysFileResultSize] = "";
    GetDlgItemTextA(dlg, kIdName, name, sizeof name);
    vDlgEnable(dlg, kIdDelete, name[0] && mayDelete(s));
}

// The name field, refused (null) when it is empty, too long or not a plain file name.
bool typedName(HWND dlg, char *out, int size) {
    // The buffer is larger than any accepted length, so a name cut by the read is still seen as
    // too long. If kSysFileResultSize were 100, callers would pass 99: up to 98 characters are
    // accepted, while the buffer holds 100.
    char name[kSysFileResultSize + 1] = "";
    GetDlgItemTextA(dlg, kIdName, name, sizeof name);
    if (!name[0] || static_cast<int>(strlen(name)) >= size || !boCnvIsPlainFileName(name)) return false;
    sStrCopyN(out, name, size);
    return true;
}

void onDelete(HWND dlg, SysFileDialogState *s) {
    // The rights are tested here again and do not rest on the button being disabled.
    if (!mayDelete(s)) return;
    const char *dir = folderOf(s, s->folder);
    char name[kSysFileResultSize];
    if (!*dir || !typedName(dlg, name, kSysFileResultSize - 1)) return;
    // The joined path has to fit whole, since a cut path would name another file to unlink.
    if (strlen(dir) + 1 + strlen(name) >= kCnvPathSize) return;
    // The 0 makes No the default answer.
    if (!boSetupAsk(sHlvPoGetText("Delete this file ?"), 0)) return;
    char path[kCnvPathSize];
    sPathJoinN(dir, name, path, sizeof path);
    ::unlink(path);
    // The list is read from the folder again, so it shows what is on disk whether or not the file
    // could be removed.
    iCnvFillSysFileList(s, dlg, kIdList, s->folder, s->pattern);
    SetDlgItemTextA(dlg, kIdName, "");
    enableControls(dlg, s);
}

void onCommand(HWND dlg, SysFileDialogState *s, int id, int code) {
    switch (id) {
    case kIdSys:
    case kIdData:
    case kIdWork:
        // The folder has to be set before enableControls runs below, because the right to delete
        // depends on it.
        s->folder = id == kIdSys ? kLocationSystem : id == kIdData ? kLocationCommon : kLocationPersonal;
        iCnvFillSysFileList(s, dlg, kIdList, s->folder, s->pattern);
        break;
    case kIdList: {
        if (code == LBN_DBLCLK) {
            // The first click of the pair has already put the name into the field through
            // LBN_SELCHANGE. OK is posted, not handled directly, so that the list box finishes its
            // own message before the dialog ends.
            PostMessageA(dlg, WM_COMMAND, IDOK, 0);
            return;
        }
        if (code != LBN_SELCHANGE) return;
        const int sel = iDlgLbGetSel(dlg, kIdList);
        if (sel < 0) return;
        vDlgLbGetText(dlg, kIdList, sel, s->result, sizeof s->result);
        SetDlgItemTextA(dlg, kIdName, sPathFileName(s->result));
        break;
    }
    case kIdName:
        // Typing changes whether there is a name to delete, so each change leads on to
        // enableControls.
        if (code != EN_CHANGE) return;
        break;
    case kIdDelete: onDelete(dlg, s); return;
    case IDOK: {
        char name[kSysFileResultSize] = "";
        GetDlgItemTextA(dlg, kIdName, name, sizeof name);
        if (name[0]) {
            // A name reaching outside the folder is refused; the dialog stays open.
            if (!typedName(dlg, s->result, kSysFileResultSize - 1)) return;
        }
        EndDialog(dlg, 1);
        return;
    }
    case IDCANCEL: EndDialog(dlg, 0); return;
    default: return;
    }
    enableControls(dlg, s);
}

}  // namespace

// Returns 0 when there is no state or no folder and 1 once the folder has been searched, even if
// nothing matched. The list is cleared first, so no names of the previous folder remain in either
// case.
int iCnvFillSysFileList(SysFileDialogState *state, HWND dlg, int listBox, int folder, const char *pattern) {
    vDlgLbReset(dlg, listBox);
    const char *dir = state ? folderOf(state, folder) : "";
    if (!*dir) return 0;
    char search[kPathSize];
    // A null pattern lists everything through "*.*"; an empty one is passed on as it is.
    sPathJoinN(dir, pattern ? pattern : "*.*", search, sizeof search);
    char path[kPathSize];
    for (DirSearch *it = pPathFindFirst(search, kPathFindDirs | kPathFindHidden, path, sizeof path); it;
         it = pPathFindNext(it, path, sizeof path)) {
        iDlgLbAdd(dlg, listBox, pPathFindData(it)->name);
    }
    return 1;
}

INT_PTR CALLBACK DlgProcSelectsysfile(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The state is kept with the window, and this is null until WM_INITDIALOG has stored it.
    auto *s = static_cast<SysFileDialogState *>(pDlgGetUserData(dlg));
    switch (msg) {
    case WM_INITDIALOG:
        s = reinterpret_cast<SysFileDialogState *>(lParam);
        // This must precede the filling of the name field: setting its text sends EN_CHANGE, which
        // is handled only if the state can be found.
        vDlgSetUserData(dlg, s);
        SetWindowTextA(dlg, s->title);
        // "Work" stands for the personal folder, matching the folder set by sCnvSelectSysFile and
        // the list filled below.
        CheckRadioButton(dlg, kIdSys, kIdWork, kIdWork);
        vDlgLimitText(dlg, kIdName, kSysFileResultSize);
        SetDlgItemTextA(dlg, kIdName, sPathFileName(s->result));
        iCnvFillSysFileList(s, dlg, kIdList, kLocationPersonal, s->pattern);
        enableControls(dlg, s);
        return TRUE;
    case WM_COMMAND:
        if (s) onCommand(dlg, s, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        EndDialog(dlg, 0);
        return TRUE;
    default: return FALSE;
    }
}

// Runs the picker modally and returns the chosen name without its folder, which is reported
// through folder. After a cancel or a failure the result is null and *folder is left untouched.
const char *sCnvSelectSysFile(const char *title, const char *systemDir, const char *personalDir,
                              const char *commonDir, const char *pattern, int *folder, int super) {
    SysFileDialogState s{};
    // A null folder becomes an empty string, which the rest of the picker takes as "no such
    // folder".
    sStrCopyN(s.folders[0], systemDir ? systemDir : "", kCnvPathSize);
    sStrCopyN(s.folders[1], personalDir ? personalDir : "", kCnvPathSize);
    sStrCopyN(s.folders[2], commonDir ? commonDir : "", kCnvPathSize);
    sStrCopyN(s.title, title ? title : "", sizeof s.title);
    sStrCopyN(s.pattern, pattern ? pattern : "", sizeof s.pattern);
    s.folder = kLocationPersonal;
    s.super = super;
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kTemplate), "SELECTSYSFILE", GetActiveWindow(),
                                      DlgProcSelectsysfile, reinterpret_cast<LPARAM>(&s));
    if (r != 1) return nullptr;
    if (folder) *folder = s.folder;
    // The state is a local variable, so the name is duplicated before it goes out of scope.
    return sStrScratchDup(s.result);
}
