// boCnvRunSetup: the setup dialog on a working copy of the current profile, then the
// action it hands back carried out on the profile list and the location's
// cnvprofiles.ini; and the two small dialogs that ask for a new profile's name and for
// the location a super-user stores a profile in.
#include "base/path.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/formats.h"
#include "core/roads.h"
#include "core/setupseam.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"

#include <cstring>
#include <string>

namespace {


// Lets the user edit a copy of the current profile and then deletes, adds or overwrites a profile.
// boCnvRunSetup makes the copy, runs the setup dialog and hands the copy to deleteProfile,
// saveAsNew or store according to the action that comes back. These keep the profile list and the
// ini file in step: when the main write fails, the list stays as it was or is put back, and the
// result is 0. The two small dialogs keep their parameters in the dialog's user data, so they need
// no file-scope state.
enum : int { kIdNameLabel = 1090, kIdName = 1060, kIdSystemProfile = 1020, kIdPersonal = 1120, kIdCommon = 1121 };

const WINDLGITEM kSaveItems[] = {
    {kIdNameLabel, "STATIC", "Profile name:", kSetupChild | SS_LEFT, 0, 3, 6, 47, 8},
    {kIdName, "EDIT", "", kSetupChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 57, 4, 77, 14},
    {kIdSystemProfile, "BUTTON", "System profile", kSetupChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 3, 22, 113, 10},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 31, 36, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 85, 36, 50, 14},
};
const WINDLGTEMPLATE kSaveTemplate = {"SAVE_PROFILE", "Save profile", kSetupDlgStyle, 0, 0, 0, 140, 56, "MS Sans Serif", 8,
                                      kSaveItems, static_cast<int>(sizeof kSaveItems / sizeof kSaveItems[0])};

// The radio buttons are almost as wide as the dialog, because the folder path is appended to their
// text at opening.
const WINDLGITEM kPathItems[] = {
    {kIdPersonal, "BUTTON", "Personal", kSetupChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 9, 479, 10},
    {kIdCommon, "BUTTON", "Common", kSetupChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 7, 24, 479, 10},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 384, 40, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 436, 40, 50, 14},
};
const WINDLGTEMPLATE kPathTemplate = {"GET_PATH", "Select location:", kSetupDlgStyle, 0, 0, 0, 493, 59, "MS Sans Serif", 8,
                                      kPathItems, static_cast<int>(sizeof kPathItems / sizeof kPathItems[0])};

// The user data is filled in WM_INITDIALOG; until then params is not usable, and no other case
// before that touches it. The caller's struct is written on OK alone, so Cancel leaves the name as
// it was.
INT_PTR CALLBACK saveProfileProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *params = static_cast<SaveProfileParams *>(pDlgGetUserData(dlg));
    switch (msg) {
    case WM_INITDIALOG:
        params = reinterpret_cast<SaveProfileParams *>(lParam);
        vDlgSetUserData(dlg, params);
        SetWindowTextA(dlg, sHlvPoGetText("Save profile"));
        for (const WINDLGITEM &item : kSaveItems) {
            // The name field is passed over, as it shows the profile's name and not a text to be
            // looked up.
            if (item.id != kIdName) vSetupText(dlg, item.id, item.text);
        }
        vDlgLimitText(dlg, kIdName, kSaveProfileNameSize);
        SetDlgItemTextA(dlg, kIdName, params->name);
        vDlgCheck(dlg, kIdSystemProfile, params->systemProfile);
        // The box is hidden but still loaded and read back, so the flag comes out of the dialog as
        // it went in.
        vDlgShow(dlg, kIdSystemProfile, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            GetDlgItemTextA(dlg, kIdName, params->name, kSaveProfileNameSize);
            params->systemProfile = boDlgIsChecked(dlg, kIdSystemProfile);
            EndDialog(dlg, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// location goes in as the proposal and comes out as the choice, with 0 for a cancelled dialog.
struct GetPathParams {
    ConverterContext *ctx;
    int location;
};

// Gives an empty string when the location has no ini path; the dialog then shows empty brackets
// after the name.
std::string profileFolder(ConverterContext *ctx, int location) {
    const char *ini = sProfIniPath(ctx, location);
    char folder[kPathSize] = "";
    if (ini && *ini) sPathDirN(ini, folder, sizeof folder);
    return folder;
}

INT_PTR CALLBACK getPathProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto *params = static_cast<GetPathParams *>(pDlgGetUserData(dlg));
    switch (msg) {
    case WM_INITDIALOG: {
        params = reinterpret_cast<GetPathParams *>(lParam);
        vDlgSetUserData(dlg, params);
        SetWindowTextA(dlg, sHlvPoGetText("Select location:"));
        const std::string personal =
            std::string(sHlvPoGetText("Personal")) + " (" + profileFolder(params->ctx, kLocationPersonal) + ")";
        const std::string common =
            std::string(sHlvPoGetText("Common")) + " (" + profileFolder(params->ctx, kLocationCommon) + ")";
        SetDlgItemTextA(dlg, kIdPersonal, personal.c_str());
        SetDlgItemTextA(dlg, kIdCommon, common.c_str());
        vSetupText(dlg, IDOK, "OK");
        vSetupText(dlg, IDCANCEL, "Cancel");
        // Any proposal other than common becomes personal. The field and the radio button agree
        // from the start, so OK without a click returns a valid location.
        if (params->location != kLocationCommon) params->location = kLocationPersonal;
        CheckRadioButton(dlg, kIdPersonal, kIdCommon, params->location == kLocationCommon ? kIdCommon : kIdPersonal);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // Each click is stored at once, which is why OK has nothing left to read.
        case kIdPersonal: params->location = kLocationPersonal; return TRUE;
        case kIdCommon: params->location = kLocationCommon; return TRUE;
        case IDOK: EndDialog(dlg, 1); return TRUE;
        case IDCANCEL:
            params->location = 0;
            EndDialog(dlg, 0);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// Where a profile is written: a super-user with a common profile file chooses, anyone
// else writes the personal file. 0 when the choice was cancelled.
int storeLocation(ConverterContext *ctx) {
    if (ctx->super && ctx->commonProfilesPath[0]) return iCnvChooseLocation(ctx, kLocationPersonal);
    return kLocationPersonal;
}

// The text must hold one %s for the ini path. A missing path is shown as an empty string.
void reportNotWritten(const char *english, ConverterContext *ctx, int location) {
    const char *path = sProfIniPath(ctx, location);
    iMsgErrorOwner(strCnvMessage(english, path ? path : "").c_str(), GetActiveWindow());
}

// Looks through the whole list whatever the location, so a new personal profile can't take the
// name of a system or common one.
bool nameTaken(ConverterContext *ctx, const char *name) {
    // cnvprofiles.ini finds sections ignoring case: "roads" would overwrite "Roads".
    for (auto *p = static_cast<Profile *>(ctx->profiles.head); p; p = p->next) {
        if (iStrCmpNoCase(p->profileName, name) == 0) return true;
    }
    return false;
}

int deleteProfile(ConverterContext *ctx) {
    Profile *current = ctx->currentProfile;
    bool listed = false;
    // Only an entry of the list may be unlinked below. The default profile is a member of the
    // context, so when it is current and not in the list, the function ends here.
    for (auto *p = static_cast<Profile *>(ctx->profiles.head); p; p = p->next) listed = listed || p == current;
    if (!listed) return 0;
    switch (current->location) {
    case kLocationSystem: vSetupError("Cant delete system/factory profiles !"); return 0;
    case kLocationCommon:
        if (!ctx->super) {
            vSetupError("You must be super-user to delete this profile !");
            return 0;
        }
        break;
    case kLocationPersonal: break;
    default: return 0;
    }
    const char *path = sProfIniPath(ctx, current->location);
    if (path && *path) {
        // The file comes first: if it can't be changed, the profile stays in the list, instead of
        // vanishing now and coming back at the next load.
        if (!boProfDeleteFromFile(ctx, current->profileName, current->location)) {
            reportNotWritten("The profile could not be deleted from %s", ctx, current->location);
            return 0;
        }
    } else {
        iMsgErrorOwner("ERROR!", GetActiveWindow());
    }
    vProfClear(current);
    vSLinkDelete(&ctx->profiles, current);
    // The current pointer still refers to the entry just removed. The default profile is part of
    // the context and so can always take its place.
    ctx->currentProfile = &ctx->defaultProfile;
    return 1;
}

// Adds the entry to the list first and takes it out again if the file can't be written. The new
// profile isn't made current here.
int saveAsNew(ConverterContext *ctx, Profile *copy) {
    // Trimmed in place before the checks, so that " Roads " is compared and stored as "Roads".
    sStrTrimBlanks(copy->profileName);
    if (!boCnvIsValidProfileName(copy->profileName)) return 0;
    if (nameTaken(ctx, copy->profileName)) {
        vCnvReportErrorText(ctx, "ERROR: Profile-name already exists.");
        return 0;
    }
    const int location = storeLocation(ctx);
    if (!location) return 0;
    auto *created = static_cast<Profile *>(pSLinkNew(&ctx->profiles, nullptr, nullptr));
    if (!created) return 0;
    // The name is copied on its own beside vProfCopy, as it is in store and boCnvRunSetup.
    sStrCopyN(created->profileName, copy->profileName, kProfNameSize);
    vProfCopy(copy, created);
    created->location = location;
    if (!boProfSaveToLocation(ctx, created, location)) {
        reportNotWritten("The profile could not be saved in %s", ctx, location);
        // Undoes the new entry in the order deleteProfile uses: first what the profile holds, then
        // its place in the list.
        vProfClear(created);
        vSLinkDelete(&ctx->profiles, created);
        return 0;
    }
    return 1;
}

int store(ConverterContext *ctx, Profile *copy) {
    Profile *current = ctx->currentProfile;
    // The default profile and an unnamed one have no name to be stored under. They take over the
    // format id alone, and no file is written.
    if (current == &ctx->defaultProfile || !current->profileName[0]) {
        current->formatId = copy->formatId;
        return 1;
    }
    const int location = storeLocation(ctx);
    if (!location) return 0;
    // Written first from a copy: a failed write leaves the profile as it was.
    Profile stored{};
    sStrCopyN(stored.profileName, current->profileName, kProfNameSize);
    vProfCopy(copy, &stored);
    stored.location = location;
    if (!boProfSaveToLocation(ctx, &stored, location)) {
        reportNotWritten("The profile could not be saved in %s", ctx, location);
        vProfClear(&stored);
        return 0;
    }
    // Read before current is overwritten, because the test below compares the old location with
    // the new one.
    const int former = current->location;
    vProfCopy(&stored, current);
    vProfClear(&stored);
    // The personal file loads first: a personal copy left behind would hide the stored
    // common profile at the next load.
    if (former == kLocationPersonal && location == kLocationCommon &&
        !boProfDeleteFromFile(ctx, current->profileName, kLocationPersonal)) {
        reportNotWritten("The profile could not be deleted from %s", ctx, kLocationPersonal);
    }
    // Done after the copy, so the format is selected by the id that was just stored.
    boCnvSelectFormatById(ctx, current->formatId);
    return 1;
}

}  // namespace

int boCnvIsValidProfileName(const char *name) {
    if (!name) return 0;
    std::string trimmed = name;
    const size_t first = trimmed.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    // For two blanks, "Roads" and one blank, first is 2 and the last letter is at 6, so 6 - 2 + 1
    // = 5 characters are kept.
    trimmed = trimmed.substr(first, trimmed.find_last_not_of(" \t") - first + 1);
    // The name buffers are filled with kProfNameSize as their size, terminating zero included, so
    // a name of exactly that length would already be cut.
    if (trimmed.size() >= kProfNameSize) return 0;
    if (iStrCmpNoCase(trimmed.c_str(), "hlv2conv_import") == 0 || iStrCmpNoCase(trimmed.c_str(), "hlv2conv_export") == 0)
        return 0;
    // Such names would not come back from the ini sections they are stored in.
    std::string upper = trimmed;
    // Converts plain ASCII letters only, 'a' (97) to 'A' (65), which leaves other bytes alone and
    // doesn't depend on the locale. The search below thus ignores case.
    for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.find("_CNVPROFILE") != std::string::npos) return 0;
    // A "]" would end the section header early, and a line break would split it over two lines.
    return trimmed.find_first_of("]\r\n") == std::string::npos;
}

int iCnvRunSaveProfileDialog(HWND owner, SaveProfileParams *params) {
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kSaveTemplate), "SAVE_PROFILE", owner, saveProfileProc,
                                      reinterpret_cast<LPARAM>(params));
    return r == 1 ? 1 : 0;
}

// Returns the choice only for a dialog ended with OK; a cancel and a dialog that couldn't be
// created both give 0, which callers take as "don't store".
int iCnvChooseLocation(ConverterContext *ctx, int proposedLocation) {
    GetPathParams params{ctx, proposedLocation};
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kPathTemplate), "GET_PATH", GetActiveWindow(),
                                      getPathProc, reinterpret_cast<LPARAM>(&params));
    return r == 1 ? params.location : 0;
}

int boCnvRunSetup(ConverterContext *ctx) {
    if (!ctx || !ctx->currentProfile) return 0;
    // Zeroed first, so the action starts as kSetupActionNone and the copy is empty before
    // vProfCopy fills it.
    SetupDialogState state{};
    state.ctx = ctx;
    vProfCopy(ctx->currentProfile, &state.copy);
    sStrCopyN(state.copy.profileName, ctx->currentProfile->profileName, kProfNameSize);
    int result = 0;
    if (iCnvRunSetupDialog(&state) == 1) {
        switch (state.action) {
        case kSetupActionDelete: result = deleteProfile(ctx); break;
        case kSetupActionSaveAsNew: result = saveAsNew(ctx, &state.copy); break;
        case kSetupActionStore: result = store(ctx, &state.copy); break;
        default: break;
        }
    }
    // Reached on every way out of the dialog. It has to stay behind the switch, because saveAsNew
    // and store still read from the copy.
    vProfClear(&state.copy);
    return result;
}
