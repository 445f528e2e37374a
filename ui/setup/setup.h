// The settings dialogs: the setup dialog on a working copy of a profile, the saving and
// deleting of profiles, the attribute selection and filter dialogs it opens, and the
// picker of settings files in the system, common and personal folders.
//
// Every dialog is modal and owned by its caller's window; one setup dialog is open at a
// time. Texts pass through the host's text lookup when a dialog opens, except where a
// function says otherwise.
#pragma once

#include "base/ui/msgbox.h"
#include "core/context.h"
#include "platform/win/win32.h"

struct AttributeSelection;

// ---- Setup dialog -------------------------------------------------------------------

// What the setup dialog hands back when it ends with 1.
enum SetupAction {
    kSetupActionNone = 0,
    kSetupActionDelete = 1,
    kSetupActionSaveAsNew = 2,
    kSetupActionStore = 3,
};

struct SetupDialogState {
    ConverterContext *ctx;
    Profile copy;  // the working copy; its filter and selection are owned by the caller
    int action;
};

// Runs SETUP_IMPORT or SETUP_EXPORT (by the context's direction) on the state, owned by
// the active window: 1 when the caller has to act on state->action, else 0.
int iCnvRunSetupDialog(SetupDialogState *state);
INT_PTR CALLBACK DlgProcSetup(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Formats usable in the context's direction (table rows in use with the direction's
// entry, then usable plug-ins, then the user formats importable or exportable in the
// direction), each item carrying its format id.
void vCnvFillDirectionFormatCombo(HWND dlg, int control, ConverterContext *ctx);

// ---- Profile save and delete ----------------------------------------------------------

inline constexpr int kSaveProfileNameSize = 100;

struct SaveProfileParams {
    char name[kSaveProfileNameSize];
    int systemProfile;
    int super;
};

// SAVE_PROFILE owned by owner: 1 on OK (name and flag filled in), 0 on Cancel.
int iCnvRunSaveProfileDialog(HWND owner, SaveProfileParams *params);
// GET_PATH owned by the active window: 2 common or 3 personal, 0 when cancelled.
int iCnvChooseLocation(ConverterContext *ctx, int proposedLocation);
// 1 when name may be stored as a new profile's name: not empty after trimming, not one of
// the reserved names, and nothing that would change the ini sections it is stored in.
int boCnvIsValidProfileName(const char *name);

// ---- Attribute selection and filter dialogs ------------------------------------------

// ATTRIBS_MAIN owned by owner on the selection (kinds 0 to 3); 1 on OK.
int iCnvRunAttribsMain(HWND owner, int formatId, ConverterContext *ctx,
                       AttributeSelection *selection);
// FILTER_MAIN owned by owner on the filter; 1 on OK.
int iCnvRunFilterMain(HWND owner, ConverterContext *ctx, GrFilter *filter, int formatId);
// Scans path into a new value catalogue of the context under the busy cursor (pump
// window dlg). A path that is not an existing regular file is reported with an error box
// and leaves the catalogue as it was; 0 then.
int boCnvScanFileToScan(HWND dlg, ConverterContext *ctx, const char *path);
// Sets the context's file to scan; a path longer than 255 characters is refused with an
// error box (0), never cut.
int boCnvSetFileToScan(ConverterContext *ctx, const char *path);

// ---- System-file picker -------------------------------------------------------------

inline constexpr int kSysFileResultSize = 257;

struct SysFileDialogState {
    char folders[3][kCnvPathSize];  // system, personal, common (may be empty)
    char title[50];
    char pattern[30];
    char result[kSysFileResultSize];
    int folder;  // 1 system, 2 common, 3 personal
    int super;
};

// Lets the user pick or type a file name in one of the three folders: the name (scratch
// ring) and the folder through *folder; null when cancelled (*folder left as it was).
const char *sCnvSelectSysFile(const char *title, const char *systemDir, const char *personalDir,
                              const char *commonDir, const char *pattern, int *folder, int super);
INT_PTR CALLBACK DlgProcSelectsysfile(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Fills the list box with the entries of the folder matching the pattern (directories
// too); 0 and an empty list when the folder is empty.
int iCnvFillSysFileList(SysFileDialogState *state, HWND dlg, int listBox, int folder,
                        const char *pattern);
// 1 when name is a plain file name: not empty, no folder part ('/', '\', ':') and not
// "." or "..": it stays inside the folder it is joined to.
int boCnvIsPlainFileName(const char *name);

// ---- Editors of other areas, reached through hooks -------------------------------------

// The table editor for an X-ref table: path (shown as its name too), the context's file
// to scan, and the table's location as the editor's mode (the common location is
// read-only without the super-user switch). The result of the editor; a test may install
// its own editor in its place.
struct XrefEditorRequest {
    ConverterContext *ctx;
    const char *path;
    const char *fileToScan;
    int mode;
};
using XrefEditorHook = int (*)(HWND owner, const XrefEditorRequest &request);
// The list dialog of user-defined formats on the context: 1 when it ended with OK.
using UserFormatsDialogHook = int (*)(HWND owner, ConverterContext *ctx);

// Install an editor in place of the built-in one (null: the built-in one; for the user
// formats: the USERDEF list); the previous hook is returned.
XrefEditorHook pCnvSetXrefEditorHook(XrefEditorHook hook);
UserFormatsDialogHook pCnvSetUserFormatsDialogHook(UserFormatsDialogHook hook);
int iCnvOpenXrefEditor(HWND owner, const XrefEditorRequest &request);
int iCnvOpenUserFormatsDialog(HWND owner, ConverterContext *ctx);

// ---- Shared helpers ------------------------------------------------------------------

// Styles of the dialog templates.
inline constexpr DWORD kSetupDlgStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
inline constexpr DWORD kSetupChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kSetupButton = kSetupChild | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kSetupCheck = kSetupChild | WS_TABSTOP | BS_AUTOCHECKBOX;
inline constexpr DWORD kSetupLabel = kSetupChild | SS_LEFT;
inline constexpr DWORD kSetupRadio = kSetupChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
inline constexpr DWORD kSetupGroup = kSetupChild | BS_GROUPBOX;
inline constexpr DWORD kSetupEdit = kSetupChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// Boxes owned by the active window; english goes through the text lookup first.
void vSetupError(const char *english);
void vSetupInfo(const char *english);
int boSetupAsk(const char *text, int defaultYes);  // text as shown (already looked up)
// SetDlgItemTextA of the looked-up text.
void vSetupText(HWND dlg, int id, const char *english);
// The template's caption and every control text of it, looked up.
void vSetupTemplateTexts(HWND dlg, const WINDLGTEMPLATE &t);
// Cancel (ends the dialog with 0) and Help (shows the topic): TRUE when id was one of them.
INT_PTR iSetupCancelOrHelp(HWND dlg, int id, ConverterContext *ctx, const char *helpTopic);
// 1 when path names an existing regular file.
int boSetupIsRegularFile(const char *path);
