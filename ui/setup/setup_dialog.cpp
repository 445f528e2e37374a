// The setup dialog: one procedure for the import and the export template, editing a
// working copy of a profile. It hands an action back to the caller (delete, save as new,
// store); the only files it writes itself are new, empty X-ref tables made by "File...".
#include "base/path.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/help.h"
#include "core/roads.h"
#include "core/usrfmt.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"
#include "xref/xref.h"

#include <cstring>
#include <string>

namespace {

// Both templates use the same ids for the controls they share, so one set of handlers serves both.
// The three attribute radios must stay consecutive, 1120 to 1122, because CheckRadioButton is
// given the first and last id as a range.
enum : int {
    kIdFormatLabel = 1136,
    kIdFormat = 1040,
    kIdFormatSettings = 1002,
    kIdFilterGroup = 1132,
    kIdUseFilter = 1020,
    kIdEditFilter = 1001,
    kIdAttrGroup = 1133,
    kIdReadAll = 1120,
    kIdReadNone = 1121,
    kIdFromList = 1122,
    kIdEditList = 1011,
    kIdUseXref = 1022,
    kIdXrefFrame = 1135,
    kIdFileLabel = 1134,
    kIdXrefPath = 1137,
    kIdXrefFile = 1007,
    kIdEditTable = 1008,
    kIdLocation = 1138,
    kIdDelete = 1000,
    kIdSaveAs = 1004,
    kIdUserFormats = 1003,
};

constexpr DWORD kRadio = kSetupRadio;
constexpr DWORD kGroup = kSetupGroup;
// CBS_DROPDOWNLIST allows no free typing, so a selection is one of the filled items and carries a
// format id as item data.
constexpr DWORD kCombo = kSetupChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The order of the items is also the tab order. WS_GROUP on "Read all" starts the radio group and
// WS_GROUP on "Edit list..." ends it, so a control put between them would join the group. The
// location frame has no text here because onInit composes it.
const WINDLGITEM kImportItems[] = {
    {kIdFormatLabel, "STATIC", "Format:", kSetupLabel, 0, 7, 6, 46, 8},
    {kIdFormat, "COMBOBOX", "", kCombo, 0, 70, 4, 118, 199},
    {kIdFormatSettings, "BUTTON", "Format settings...", kSetupButton, 0, 193, 4, 79, 12},
    {kIdFilterGroup, "BUTTON", "Filter", kGroup, 0, 2, 26, 126, 50},
    {kIdUseFilter, "BUTTON", "Enable filter", kSetupCheck, 0, 8, 39, 91, 8},
    {kIdEditFilter, "BUTTON", "Edit filter", kSetupButton, 0, 71, 58, 50, 14},
    {kIdAttrGroup, "BUTTON", "Attributes", kGroup, 0, 133, 26, 141, 50},
    {kIdReadAll, "BUTTON", "Read all", kRadio | WS_GROUP, 0, 139, 37, 97, 10},
    {kIdReadNone, "BUTTON", "Read none", kRadio, 0, 139, 49, 68, 10},
    {kIdFromList, "BUTTON", "From list", kRadio, 0, 139, 61, 64, 10},
    {kIdEditList, "BUTTON", "Edit list...", kSetupButton | WS_GROUP, 0, 210, 58, 60, 14},
    {kIdUseXref, "BUTTON", "X-ref table:", kSetupCheck, 0, 2, 80, 52, 8},
    {kIdXrefFrame, "BUTTON", "", kGroup, 0, 2, 80, 272, 45},
    {kIdFileLabel, "STATIC", "File:", kSetupLabel, 0, 10, 92, 31, 8},
    {kIdXrefPath, "STATIC", "", kSetupLabel, 0, 49, 91, 164, 12},
    {kIdXrefFile, "BUTTON", "File...", kSetupButton, 0, 219, 90, 43, 13},
    {kIdEditTable, "BUTTON", "Edit table...", kSetupButton, 0, 9, 106, 57, 12},
    {kIdLocation, "BUTTON", "", kGroup, 0, 2, 129, 272, 33},
    {kIdDelete, "BUTTON", "Delete this profile", kSetupButton, 0, 25, 141, 93, 14},
    {kIdSaveAs, "BUTTON", "Save profile as...", kSetupButton, 0, 135, 141, 93, 14},
    {kIdUserFormats, "BUTTON", "Userdefined formats...", kSetupButton, 0, 4, 169, 87, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 141, 184, 42, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 186, 184, 42, 14},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 230, 184, 42, 14},
};

// The export template has no filter, attribute or location controls, which is why code touching
// those first tests ctx->direction.
const WINDLGITEM kExportItems[] = {
    {kIdFormatLabel, "STATIC", "Format:", kSetupLabel, 0, 7, 6, 46, 8},
    {kIdFormat, "COMBOBOX", "", kCombo, 0, 70, 4, 118, 199},
    {kIdFormatSettings, "BUTTON", "Format settings...", kSetupButton, 0, 193, 4, 79, 12},
    {kIdUseXref, "BUTTON", "X-ref table:", kSetupCheck, 0, 2, 23, 52, 8},
    {kIdXrefFrame, "BUTTON", "", kGroup, 0, 2, 23, 272, 45},
    {kIdFileLabel, "STATIC", "File:", kSetupLabel, 0, 10, 35, 31, 8},
    {kIdXrefPath, "STATIC", "", kSetupLabel, 0, 49, 34, 164, 12},
    {kIdXrefFile, "BUTTON", "File...", kSetupButton, 0, 219, 33, 44, 13},
    {kIdEditTable, "BUTTON", "Edit table...", kSetupButton, 0, 9, 49, 57, 12},
    {kIdDelete, "BUTTON", "Delete this profile", kSetupButton, 0, 4, 78, 93, 14},
    {kIdSaveAs, "BUTTON", "Save profile as...", kSetupButton, 0, 4, 96, 93, 14},
    {kIdUserFormats, "BUTTON", "Userdefined formats...", kSetupButton, 0, 185, 78, 87, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 128, 109, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 180, 109, 50, 14},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 232, 109, 42, 14},
};

const WINDLGTEMPLATE kImportTemplate = {
    "SETUP_IMPORT", "Settings", kSetupDlgStyle, 0, 0, 0, 275, 202, "MS Sans Serif", 8,
    kImportItems, static_cast<int>(sizeof kImportItems / sizeof kImportItems[0])};
const WINDLGTEMPLATE kExportTemplate = {
    "SETUP_EXPORT", "Settings", kSetupDlgStyle, 0, 0, 0, 276, 127, "MS Sans Serif", 8,
    kExportItems, static_cast<int>(sizeof kExportItems / sizeof kExportItems[0])};

// The open dialog's state: one setup dialog at a time.
SetupDialogState *g_state = nullptr;

// An empty profile name marks the default profile. It cannot be deleted, skips the location check
// in onOk and has its X-ref, filter and attribute controls disabled.
bool isDefault(const SetupDialogState *s) { return s->copy.profileName[0] == '\0'; }

const char *locationWord(int location) {
    switch (location) {
    case kLocationSystem: return "System";
    case kLocationCommon: return "Common";
    case kLocationPersonal: return "Private";
    default: return "<none>";
    }
}

// The X-ref file of the copy as a path, or null when it cannot be a table of one of the
// three folders: the name comes from cnvprofiles.ini and a folder part or a location
// without a folder would reach outside them (or into the working directory).
const char *xrefPath(SetupDialogState *s) {
    const Profile &p = s->copy;
    // The range test relies on the system location being the lowest of the three constants and the
    // personal one the highest. It must come before the choice of dir, whose last branch would
    // take any other value as personal.
    if (p.xrefLocation < kLocationSystem || p.xrefLocation > kLocationPersonal) return nullptr;
    if (!boCnvIsPlainFileName(p.xrefFile)) return nullptr;
    const char *dir = p.xrefLocation == kLocationSystem   ? s->ctx->systemDir
                      : p.xrefLocation == kLocationCommon ? s->ctx->commonDir
                                                          : s->ctx->personalDir;
    // The 1 is the separator, and >= leaves room for the terminator: a folder of 20 characters and
    // a name of 9 make 30, so the size must be at least 31. An empty folder is refused because the
    // path would then be relative.
    if (!*dir || strlen(dir) + 1 + strlen(p.xrefFile) >= kCnvPathSize) return nullptr;
    return sCnvLocationFilePath(s->ctx, p.xrefLocation, p.xrefFile);
}

// This is for display: when no path can be formed, the bare file name is shown instead. Opening
// the table goes through xrefPath, which checks the location and the name first.
void showXrefPath(HWND dlg, SetupDialogState *s) {
    if (!s->copy.xrefFile[0]) {
        SetDlgItemTextA(dlg, kIdXrefPath, "");
        return;
    }
    const char *path = sCnvLocationFilePath(s->ctx, s->copy.xrefLocation, s->copy.xrefFile);
    SetDlgItemTextA(dlg, kIdXrefPath, path ? path : s->copy.xrefFile);
}

// Looks for the item whose data equals formatId and otherwise takes the first item with id 1. With
// ids 4, 1, 7 in the list, 7 selects item 2 and 9 selects item 1. If neither is found, -1 is
// passed as the selection. Only the combo is changed here, not the copy's formatId.
void selectFormat(HWND dlg, int formatId) {
    const int n = iDlgCbCount(dlg, kIdFormat);
    int fallback = -1;
    for (int i = 0; i < n; ++i) {
        const auto id = static_cast<int>(SendDlgItemMessageA(dlg, kIdFormat, CB_GETITEMDATA, i, 0));
        if (id == formatId) {
            boDlgCbSetSel(dlg, kIdFormat, i);
            return;
        }
        if (id == 1 && fallback < 0) fallback = i;
    }
    boDlgCbSetSel(dlg, kIdFormat, fallback);
}

// Derives the state of the controls from the working copy and, for the filter button, from the
// check box itself. It therefore has to run after onInit has filled the controls and after each
// command that changes one of these values.
void enableControls(HWND dlg, SetupDialogState *s) {
    ConverterContext *ctx = s->ctx;
    const Profile &p = s->copy;
    const int capability = ctx->direction ? 4 : 3;
    vDlgEnable(dlg, kIdFormatSettings, boCnvFormatHasCapability(ctx, p.formatId, capability));
    // The default profile keeps the format, "Save profile as..." and user format controls. The
    // early return matters: the lines below would enable some of the buttons again.
    if (isDefault(s)) {
        const int off[] = {kIdFormatLabel, kIdFilterGroup, kIdUseFilter, kIdEditFilter,
                           kIdAttrGroup,   kIdReadAll,     kIdReadNone,  kIdFromList,
                           kIdEditList,    kIdUseXref,     kIdXrefFrame, kIdFileLabel,
                           kIdXrefPath,    kIdXrefFile,    kIdEditTable, kIdDelete};
        for (int id : off) vDlgEnable(dlg, id, 0);
        return;
    }
    if (!ctx->direction) {
        vDlgEnable(dlg, kIdEditFilter, boDlgIsChecked(dlg, kIdUseFilter));
        vDlgEnable(dlg, kIdEditList, p.attrMode == kAttrModeSelection);
    }
    // Editing needs a chosen file as well as the check mark. With the box checked and no file yet,
    // "File..." is enabled and "Edit table..." is not, so the user has to choose a table first.
    vDlgEnable(dlg, kIdEditTable, p.useXref && p.xrefFile[0]);
    vDlgEnable(dlg, kIdXrefFile, p.useXref);
    vDlgEnable(dlg, kIdXrefPath, p.useXref);
}

// g_state is set before any control is filled, because WM_COMMAND is ignored while it is null.
// enableControls comes last since it reads the filter check box set just above it.
void onInit(HWND dlg, SetupDialogState *s) {
    g_state = s;
    ConverterContext *ctx = s->ctx;
    Profile &p = s->copy;
    std::string caption = std::string(sHlvPoGetText("Settings:")) + " " + p.profileName;
    SetWindowTextA(dlg, caption.c_str());
    // The ids left out are the format combo, the X-ref frame, the X-ref path and the location
    // frame. Their template text is empty, and what they show is filled in at run time or stays
    // blank.
    const int ids[] = {kIdFormatLabel, kIdFormatSettings, kIdFilterGroup, kIdUseFilter,
                       kIdEditFilter,  kIdAttrGroup,      kIdReadAll,     kIdReadNone,
                       kIdFromList,    kIdEditList,       kIdUseXref,     kIdFileLabel,
                       kIdXrefFile,    kIdEditTable,      kIdDelete,      kIdSaveAs,
                       kIdUserFormats, IDOK,              IDCANCEL,       IDHELP};
    const WINDLGTEMPLATE &t = ctx->direction ? kExportTemplate : kImportTemplate;
    // The texts are taken from the template matching the direction. An id that exists only in the
    // import template finds no item when exporting and is passed over.
    for (int id : ids) {
        for (int i = 0; i < t.itemCount; ++i) {
            if (t.items[i].id == id) vSetupText(dlg, id, t.items[i].text);
        }
    }
    if (!ctx->direction) {
        const char *ini = sProfIniPath(ctx, p.location);
        char folder[kPathSize] = "";
        // Without a path to the ini file the folder stays empty, and the frame text ends in "()".
        if (ini && *ini) sPathDirN(ini, folder, sizeof folder);
        char text[512];
        sStrPrintfN(text, sizeof text, "%s %s (%s)", sHlvPoGetText("Location:"),
                    sHlvPoGetText(locationWord(p.location)), folder);
        SetDlgItemTextA(dlg, kIdLocation, text);
    }
    vCnvFillDirectionFormatCombo(dlg, kIdFormat, ctx);
    selectFormat(dlg, p.formatId);
    if (!ctx->direction) {
        // A mode other than none or selection is shown as "Read all". The copy keeps its value
        // until a radio button is clicked.
        const int radio = p.attrMode == kAttrModeNone        ? kIdReadNone
                          : p.attrMode == kAttrModeSelection ? kIdFromList
                                                             : kIdReadAll;
        CheckRadioButton(dlg, kIdReadAll, kIdFromList, radio);
        vDlgCheck(dlg, kIdUseFilter, p.useFilter);
    }
    vDlgCheck(dlg, kIdUseXref, p.useXref);
    showXrefPath(dlg, s);
    enableControls(dlg, s);
}

// Returning without EndDialog keeps the dialog open, so a refused user can still save under
// another name or cancel. A named profile passes when it is personal, or common with super set; a
// system profile is refused even with super.
void onOk(HWND dlg, SetupDialogState *s) {
    if (!isDefault(s)) {
        switch (s->copy.location) {
        case kLocationSystem:
            vSetupInfo("This is a system-profile and can not be altered.");
            return;
        case kLocationCommon:
            if (!s->ctx->super) {
                vSetupInfo("You must be super-user to change this profile.");
                return;
            }
            break;
        case kLocationPersonal: break;
        default: return;
        }
    }
    // Nothing is stored here. The action tells the caller what to do once the dialog has ended
    // with 1, so it has to be set before that.
    s->action = kSetupActionStore;
    EndDialog(dlg, 1);
}

// Follows the same location rules as onOk, then asks. The deletion itself is left to the caller
// through the action.
void onDelete(HWND dlg, SetupDialogState *s) {
    if (isDefault(s)) return;
    switch (s->copy.location) {
    case kLocationSystem:
        vSetupInfo("This is a system-profile and can not be deleted.");
        return;
    case kLocationCommon:
        if (!s->ctx->super) {
            vSetupError("You must be super-user to delete this profile !");
            return;
        }
        break;
    case kLocationPersonal: break;
    default: return;
    }
    // The question is looked up here because boSetupAsk shows its text unchanged. The 1 makes Yes
    // the default answer.
    if (boSetupAsk(sHlvPoGetText("Are you sure you want to delete this profile ?"), 1)) {
        s->action = kSetupActionDelete;
        EndDialog(dlg, 1);
    }
}

// Asks for a name in a dialog of its own and hands the copy back under that name. If that dialog
// is cancelled or the name is invalid, the setup dialog stays open with the copy unchanged.
void onSaveAs(HWND dlg, SetupDialogState *s) {
    SaveProfileParams params{};
    params.super = s->ctx->super;
    if (iCnvRunSaveProfileDialog(dlg, &params) != 1) return;
    // Blanks are trimmed before the check so that the name tested is the name stored.
    sStrTrimBlanks(params.name);
    if (!boCnvIsValidProfileName(params.name)) {
        iMsgErrorOwner("You must enter a valid name.", GetActiveWindow());
        return;
    }
    // The new name replaces the old one in the copy, so a copy of the default profile becomes a
    // named one from here on.
    sStrCopyN(s->copy.profileName, params.name, kProfNameSize);
    s->action = kSetupActionSaveAsNew;
    EndDialog(dlg, 1);
}

// Turns the picked name into an ".xrt" name, checks that it fits, and offers to create the table
// if it does not exist. The copy is changed in the last steps alone, so every early return leaves
// the previous table in place.
void onChooseXrefFile(HWND dlg, SetupDialogState *s) {
    ConverterContext *ctx = s->ctx;
    int folder = kLocationPersonal;
    const char *chosen = sCnvSelectSysFile("Select X-ref file:", ctx->systemDir, ctx->personalDir,
                                           ctx->commonDir, "*.xrt", &folder, ctx->super);
    // Null means the picker was cancelled or failed; an empty string means OK was pressed without
    // a name. Both leave the copy as it was.
    if (!chosen || !*chosen) return;
    char name[kPathSize];
    sStrCopyN(name, chosen, sizeof name);
    // The ".xrt" form and the joined path must fit whole: a cut name would be another file.
    std::string withExt = name;
    // The extension is cut before ".xrt" is added, so "roads.txt" and "roads" both become
    // "roads.xrt". dot - name is the number of characters before the dot.
    if (const char *dot = sPathExtDot(name)) withExt.resize(static_cast<size_t>(dot - name));
    withExt += ".xrt";
    const char *dir = folder == kLocationSystem   ? ctx->systemDir
                      : folder == kLocationCommon ? ctx->commonDir
                                                  : ctx->personalDir;
    if (!boCnvIsPlainFileName(withExt.c_str()) || !*dir) return;
    // Two limits apply: the profile's field for the bare name and the buffer for the joined path.
    // Both sizes include the terminator, hence >=; a name of 9 characters needs a field of at
    // least 10.
    if (withExt.size() >= kProfXrefFileSize || strlen(dir) + 1 + withExt.size() >= kCnvPathSize) {
        iMsgErrorOwner(strCnvMessage("The name %s is too long.", withExt.c_str()).c_str(), GetActiveWindow());
        return;
    }
    std::string path = sCnvLocationFilePath(ctx, folder, withExt.c_str());
    // The rights are checked only when the file has to be created. A table that already exists in
    // the system or common folder can be chosen by anyone.
    if (!boPathExists(path.c_str())) {
        if (folder == kLocationSystem && !ctx->super) {
            vCnvReportErrorText(ctx, "You have to be super-user to write to the \\sys-didrectory.");
            return;
        }
        if (folder == kLocationCommon && !ctx->super) {
            vCnvReportErrorText(ctx, "You have to be super-user to write to the common directory.");
            return;
        }
        const std::string ask = strCnvMessage("The X-ref table %s does not exist. Create a new?", path.c_str());
        if (!boSetupAsk(ask.c_str(), 1)) return;
        XrefTable *table = pXrefTableNew();
        // The new table is written at once, still empty, so that the name put into the profile
        // refers to a file on disk. The table object is released before the result is examined,
        // which covers success and failure alike.
        const int written = table && boXrefTableWrite(table, path.c_str());
        vXrefTableFree(table);
        if (!written) {
            iMsgErrorOwner(strCnvMessage("The X-ref table %s could not be written.", path.c_str()).c_str(),
                           GetActiveWindow());
            return;
        }
    }
    // File name and location are changed together because the path is formed from both; changing
    // one alone would point to another file.
    sStrCopyN(s->copy.xrefFile, withExt.c_str(), kProfXrefFileSize);
    s->copy.xrefLocation = folder;
    showXrefPath(dlg, s);
}

void onEditTable(HWND dlg, SetupDialogState *s) {
    if (!s->copy.xrefFile[0]) return;
    const char *found = xrefPath(s);
    // xrefPath gives null for a bad name or location and boSetupIsRegularFile accepts null, so
    // this one test covers those cases as well as a missing file.
    if (!boSetupIsRegularFile(found)) {
        vCnvReportErrorF(s->ctx, "ERROR: Cant locate '%s'", s->copy.xrefFile);
        return;
    }
    // The request holds a plain pointer into this string, so the string has to live until the
    // modal editor returns.
    const std::string path = found;
    // The location doubles as the editor's mode, which decides whether the table may be changed.
    XrefEditorRequest request{s->ctx, path.c_str(), s->ctx->fileToScan, s->copy.xrefLocation};
    iCnvOpenXrefEditor(dlg, request);
}

// The format id is the item's data, not its position in the list. With no selection, -1 is stored.
void onFormatChanged(HWND dlg, SetupDialogState *s) {
    const int sel = iDlgCbGetSel(dlg, kIdFormat);
    s->copy.formatId = sel < 0 ? -1 : static_cast<int>(SendDlgItemMessageA(dlg, kIdFormat, CB_GETITEMDATA, sel, 0));
}

// Cases that break go on to enableControls, because they may have changed something it reads.
// Cases that return have ended the dialog, changed nothing that affects the controls, or were
// refused.
void onCommand(HWND dlg, SetupDialogState *s, int id, int code) {
    ConverterContext *ctx = s->ctx;
    switch (id) {
    case IDOK: onOk(dlg, s); return;
    case IDCANCEL: EndDialog(dlg, 0); return;
    case IDHELP: vCnvShowHelpTopic("DlgSetup", ctx); return;
    case kIdDelete: onDelete(dlg, s); return;
    case kIdEditFilter:
        // The filter is created on first use, so a copy without one keeps null until this button
        // is pressed. The new object is attached to the copy before the filter dialog runs and
        // stays there however that dialog ends.
        if (!s->copy.filter) s->copy.filter = pGrFilterNew();
        iCnvRunFilterMain(dlg, ctx, s->copy.filter, s->copy.formatId);
        break;
    case kIdFormatSettings: iCnvShowFormatSetup(ctx, s->copy.formatId); return;
    case kIdUserFormats:
        iCnvOpenUserFormatsDialog(dlg, ctx);
        // The definitions may have changed, so the list is built anew. Refilling empties the
        // combo, and the format has to be selected again afterwards.
        vCnvFillDirectionFormatCombo(dlg, kIdFormat, ctx);
        selectFormat(dlg, s->copy.formatId);
        break;
    case kIdSaveAs: onSaveAs(dlg, s); return;
    case kIdXrefFile: onChooseXrefFile(dlg, s); break;
    case kIdEditTable: onEditTable(dlg, s); return;
    case kIdEditList:
        // As with the filter, the selection list is created on first use and then belongs to the
        // copy.
        if (!s->copy.selection) s->copy.selection = pAttrSelNew();
        iCnvRunAttribsMain(dlg, s->copy.formatId, ctx, s->copy.selection);
        break;
    case kIdUseFilter: s->copy.useFilter = boDlgIsChecked(dlg, kIdUseFilter); break;
    case kIdUseXref: s->copy.useXref = boDlgIsChecked(dlg, kIdUseXref); break;
    case kIdFormat:
        // A combo box also reports events such as focus and opening; only a changed selection
        // alters the format.
        if (code != CBN_SELCHANGE) return;
        onFormatChanged(dlg, s);
        break;
    case kIdReadAll: s->copy.attrMode = kAttrModeAll; break;
    case kIdReadNone: s->copy.attrMode = kAttrModeNone; break;
    // The enableControls call after the switch then turns on "Edit list...", which the other two
    // modes turn off.
    case kIdFromList: s->copy.attrMode = kAttrModeSelection; break;
    default: return;
    }
    enableControls(dlg, s);
}

}  // namespace

// Fills the combo with the formats usable in the current direction and stores each format's id as
// item data. selectFormat and onFormatChanged depend on that data. No item is selected here, so
// callers do that next.
void vCnvFillDirectionFormatCombo(HWND dlg, int control, ConverterContext *ctx) {
    vDlgCbReset(dlg, control);
    const int n = iCnvFormatCount(ctx);
    for (int i = 0; i < n; ++i) {
        const int id = iCnvFormatIdByIndex(ctx, i);
        const char *name = sCnvFormatName(ctx, id);
        if (!name) continue;
        // A user format is offered only in the direction its definition allows.
        if (const UserFormat *uf = pUsrFmtFind(ctx, id); uf && !(ctx->direction ? uf->exportable : uf->importable))
            continue;
        // The data is attached at the index returned by the add, not at i, since skipped formats
        // make the two differ: if the second of three is skipped, the third has i = 2 but is item
        // 1. A negative index means the add failed.
        const int item = iDlgCbAdd(dlg, control, name);
        if (item >= 0) SendDlgItemMessageA(dlg, control, CB_SETITEMDATA, item, id);
    }
}

INT_PTR CALLBACK DlgProcSetup(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        onInit(dlg, reinterpret_cast<SetupDialogState *>(lParam));
        return TRUE;
    case WM_COMMAND:
        // Commands that arrive before WM_INITDIALOG or after WM_DESTROY find no state and are left
        // alone.
        if (!g_state) return FALSE;
        onCommand(dlg, g_state, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    // Closing the window counts as Cancel: the result is 0 and no action is set.
    case WM_CLOSE:
        EndDialog(dlg, 0);
        return TRUE;
    case WM_DESTROY:
        g_state = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

int iCnvRunSetupDialog(SetupDialogState *state) {
    if (!state || !state->ctx) return 0;
    // onInit tests the direction in the same way to find its texts, so both places must pick the
    // same template.
    const WINDLGTEMPLATE &t = state->ctx->direction ? kExportTemplate : kImportTemplate;
    const INT_PTR result = DialogBoxParamA(pDlgModuleWithTemplate(&t), t.name, GetActiveWindow(),
                                           DlgProcSetup, reinterpret_cast<LPARAM>(state));
    g_state = nullptr;
    // Only 1 counts as success. Cancel gives 0 and a dialog that could not be created gives -1,
    // and callers see 0 for both. The action in the state is meaningful when 1 is returned.
    return result == 1 ? 1 : 0;
}
