// The attribute selection dialogs: per object kind whether the profile's list of
// attribute names applies, and the names themselves, typed or picked from the names
// found by scanning a sample file (the context's file to scan and value catalogue,
// shared with the filter dialogs). Also the scanning of that file.
#include "base/path.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "base/ui/filedlg.h"
#include "base/ui/msgbox.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/help.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"

#include <cstring>

namespace {


// ATTRIBS_MAIN: per kind its check box and "Choose..." button.
struct KindRow {
    int check;
    int choose;
    // The key under which the selection and the value catalogue keep this kind's names.
    int kind;
};
// enableMain and mainProc loop over this table instead of naming controls. A new kind needs a row
// here and two items in kMainItems with the same ids.
constexpr KindRow kKinds[] = {{1020, 1000, kKindLine}, {1021, 1007, kKindPolygon}, {1024, 1008, kKindPoint},
                              {1027, 1010, kKindText}};

const WINDLGITEM kMainItems[] = {
    {1020, "BUTTON", "Lines", kSetupCheck, 0, 3, 5, 58, 10},
    {1000, "BUTTON", "Choose...", kSetupButton, 0, 108, 2, 62, 12},
    {1021, "BUTTON", "Polygons", kSetupCheck, 0, 3, 21, 58, 10},
    {1007, "BUTTON", "Choose...", kSetupButton, 0, 108, 18, 62, 12},
    {1024, "BUTTON", "Points", kSetupCheck, 0, 3, 37, 58, 10},
    {1008, "BUTTON", "Choose...", kSetupButton, 0, 108, 34, 62, 12},
    {1027, "BUTTON", "Texts", kSetupCheck, 0, 3, 53, 58, 10},
    {1010, "BUTTON", "Choose...", kSetupButton, 0, 108, 51, 62, 12},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 71, 52, 13},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 61, 71, 52, 13},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 118, 71, 52, 13},
};
const WINDLGTEMPLATE kMainTemplate = {"ATTRIBS_MAIN", "Attribute filter", kSetupDlgStyle, 0, 0, 0, 177, 87, "MS Sans Serif", 8,
                                      kMainItems, static_cast<int>(sizeof kMainItems / sizeof kMainItems[0])};

enum : int { kIdSourceGroup = 1132, kIdFile = 1090, kIdBrowse = 1001, kIdScan = 1014, kIdName = 1040, kIdList = 1102,
             kIdAdd = 1005, kIdRemove = 1006 };

// The combo box's height of 137 includes its dropped list, which is why it overlaps the list box
// below. The frame with id -1 is never addressed by the code.
const WINDLGITEM kChooseItems[] = {
    {kIdSourceGroup, "BUTTON", "Source file:", kSetupChild | BS_GROUPBOX, 0, 1, 0, 213, 37},
    {kIdFile, "STATIC", "", kSetupChild | SS_LEFT, 0, 7, 9, 184, 10},
    {kIdBrowse, "BUTTON", "...", kSetupButton, 0, 195, 8, 16, 11},
    {kIdScan, "BUTTON", "Get from file", kSetupButton, 0, 138, 22, 68, 11},
    {-1, "BUTTON", "", kSetupChild | BS_GROUPBOX, 0, 1, 40, 213, 149},
    {kIdName, "COMBOBOX", "", kSetupChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 14, 50, 107, 137},
    {kIdList, "LISTBOX", "", kSetupChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_SORT | LBS_NOTIFY, 0, 15, 68, 92, 113},
    {kIdAdd, "BUTTON", "Add", kSetupButton, 0, 115, 68, 50, 14},
    {kIdRemove, "BUTTON", "Remove", kSetupButton, 0, 115, 86, 50, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 43, 192, 51, 12},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 101, 192, 51, 12},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 161, 192, 51, 12},
};
const WINDLGTEMPLATE kChooseTemplate = {"ATTRIBS_CHOOSE", "Attribute filter", kSetupDlgStyle, 0, 0, 0, 218, 209,
                                        "MS Sans Serif", 8, kChooseItems,
                                        static_cast<int>(sizeof kChooseItems / sizeof kChooseItems[0])};

struct AttribsMainParams {
    int formatId;
    ConverterContext *ctx;
    // Borrowed from the caller and changed in place, so there is no separate step that copies a
    // result back.
    AttributeSelection *selection;
};

struct AttribsChooseParams {
    ConverterContext *ctx;
    int kind;
    int formatId;
    AttributeSelection *selection;
};

// Set from WM_INITDIALOG's parameter and cleared once the modal call returns, because the
// parameters live on the caller's stack. The procedures test these pointers since a WM_COMMAND can
// arrive before they are set.
AttribsMainParams *g_main = nullptr;
AttribsChooseParams *g_choose = nullptr;

void fillNames(HWND dlg, ConverterContext *ctx, int kind) {
    // Emptied first, so that a new scan replaces the offered names instead of adding to them.
    vDlgCbReset(dlg, kIdName);
    if (!ctx->valueCatalogue) return;
    for (ValueCatalogueEntry *e = pValCatFirst(ctx->valueCatalogue, kind); e; e = pValCatNext(e)) {
        iDlgCbAdd(dlg, kIdName, sValCatEntryName(e));
    }
}

void chooseFileToScan(HWND dlg, AttribsChooseParams *p) {
    // The file dialog's filter is built from the format's extensions, so without a format, or for
    // one that has no extensions, no dialog is opened.
    if (p->formatId <= 0) return;
    const char *extensions = sCnvFormatExtensions(p->ctx, p->formatId);
    if (!extensions || !*extensions) return;
    char filter[1024] = "";
    const char *name = sCnvFormatName(p->ctx, p->formatId);
    vCnvAppendFileFilter(name ? name : "", extensions, filter, sizeof filter);
    const char *path = sFileDlgOpen(sHlvPoGetText("Select file to scan:"), kFileDlgMustExist, "", filter, nullptr);
    // The label is set from the context only after the path was accepted, so a cancelled dialog or
    // a path that is too long leaves the old file shown. Only the path is taken here; the file is
    // read when "Get from file" is pressed.
    if (path && *path && boCnvSetFileToScan(p->ctx, path)) SetDlgItemTextA(dlg, kIdFile, p->ctx->fileToScan);
}

void onAdd(HWND dlg) {
    char name[kAttrNameSize] = "";
    // Cuts a longer entry to kAttrNameSize - 1 characters, the same bound as item below, so the
    // two can be compared whole.
    GetDlgItemTextA(dlg, kIdName, name, sizeof name);
    if (!name[0]) return;
    const int n = iDlgLbCount(dlg, kIdList);
    char item[kAttrNameSize];
    for (int i = 0; i < n; ++i) {
        vDlgLbGetText(dlg, kIdList, i, item, sizeof item);
        // A sorted list box does not refuse duplicates itself. The comparison is case-sensitive:
        // "Name" and "NAME" can both be listed.
        if (strcmp(item, name) == 0) return;
    }
    iDlgLbAdd(dlg, kIdList, name);
}

void onRemove(HWND dlg) {
    const int sel = iDlgLbGetSel(dlg, kIdList);
    if (sel < 0) return;
    vDlgLbDelete(dlg, kIdList, sel);
    // Selects the neighbour above so that Remove can be pressed repeatedly: deleting index 2
    // selects 1, deleting index 0 selects the new first entry. An empty list gets no selection.
    if (iDlgLbCount(dlg, kIdList) > 0) vDlgLbSetSel(dlg, kIdList, sel > 0 ? sel - 1 : 0);
}

INT_PTR CALLBACK chooseProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        g_choose = reinterpret_cast<AttribsChooseParams *>(lParam);
        ConverterContext *ctx = g_choose->ctx;
        vSetupTemplateTexts(dlg, kChooseTemplate);
        vDlgLimitText(dlg, kIdName, kAttrNameSize);
        if (ctx->fileToScan[0]) {
            char ext[50];
            sPathExtN(ctx->fileToScan, ext, sizeof ext);
            // The file to scan outlives this dialog, so it may belong to another format. If its
            // extension does not lead to the context's current format, the path and the catalogue
            // are dropped together, since names gathered from that file would not fit.
            if (iCnvFindFormatByExtension(ctx, ext) != iCnvCurrentFormatId(ctx)) {
                ctx->fileToScan[0] = '\0';
                vValCatFree(ctx->valueCatalogue);
                // Replaced at once, so the context is not left holding the freed catalogue.
                ctx->valueCatalogue = pValCatNew();
            }
        }
        // The list box holds the names already selected, the combo box those found by scanning.
        // The two are independent: a selected name need not occur in the scanned file.
        for (AttrSelNode *n = pAttrSelFirst(g_choose->selection, g_choose->kind); n; n = pAttrSelNext(n)) {
            iDlgLbAdd(dlg, kIdList, sAttrSelNodeName(n));
        }
        // Has to follow the format check above, which may have exchanged the catalogue this walks
        // through.
        fillNames(dlg, ctx, g_choose->kind);
        SetDlgItemTextA(dlg, kIdFile, ctx->fileToScan);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!g_choose) return FALSE;
        AttribsChooseParams *p = g_choose;
        switch (LOWORD(wParam)) {
        case kIdBrowse: chooseFileToScan(dlg, p); return TRUE;
        case kIdScan:
            // The scan is tried only with a format and a file. When it returns 0 the catalogue has
            // not been touched, so the names on offer stay as they were.
            if (p->formatId > 0 && p->ctx->fileToScan[0] && boCnvScanFileToScan(dlg, p->ctx, p->ctx->fileToScan)) {
                fillNames(dlg, p->ctx, p->kind);
            }
            return TRUE;
        case kIdAdd: onAdd(dlg); return TRUE;
        case kIdRemove: onRemove(dlg); return TRUE;
        case IDOK: {
            // The kind's names are rebuilt from the list box, which is how removed names
            // disappear. Up to this point Add and Remove have changed only the list box, so Cancel
            // has nothing to undo.
            vAttrSelClearKind(p->selection, p->kind);
            const int n = iDlgLbCount(dlg, kIdList);
            char name[kAttrNameSize];
            for (int i = 0; i < n; ++i) {
                vDlgLbGetText(dlg, kIdList, i, name, sizeof name);
                // Names loaded at opening did not go through onAdd's duplicate test, so the
                // selection is asked again before each is added.
                if (!boAttrSelContains(p->selection, name, p->kind)) boAttrSelAdd(p->selection, name, p->kind);
            }
            EndDialog(dlg, 1);
            return TRUE;
        }
        default: return iSetupCancelOrHelp(dlg, LOWORD(wParam), p->ctx, "DlgAttrFilterChoose");
        }
    }
    case WM_CLOSE: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

void enableMain(HWND dlg) {
    // Unticking a kind only disables its button; its names stay in the selection.
    for (const KindRow &k : kKinds) vDlgEnable(dlg, k.choose, boDlgIsChecked(dlg, k.check));
}

INT_PTR CALLBACK mainProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        g_main = reinterpret_cast<AttribsMainParams *>(lParam);
        vSetupTemplateTexts(dlg, kMainTemplate);
        for (const KindRow &k : kKinds) vDlgCheck(dlg, k.check, iAttrSelGetUse(g_main->selection, k.kind));
        enableMain(dlg);
        return TRUE;
    case WM_COMMAND: {
        if (!g_main) return FALSE;
        const int id = LOWORD(wParam);
        for (const KindRow &k : kKinds) {
            if (id == k.check) {
                // Changes only which buttons are enabled; the ticks reach the selection on OK.
                enableMain(dlg);
                return TRUE;
            }
            if (id == k.choose) {
                // Can live on this stack frame because DialogBoxParamA returns only after the
                // inner dialog has ended.
                AttribsChooseParams params{g_main->ctx, k.kind, g_main->formatId, g_main->selection};
                AttribsMainParams *main = g_main;
                DialogBoxParamA(pDlgModuleWithTemplate(&kChooseTemplate), "ATTRIBS_CHOOSE", dlg, chooseProc,
                                reinterpret_cast<LPARAM>(&params));
                g_choose = nullptr;
                // iCnvRunAttribsMain sets g_main to null when it ends. Putting the saved pointer
                // back keeps this dialog working if another run took place inside the nested
                // message loop.
                g_main = main;
                return TRUE;
            }
        }
        if (id == IDOK) {
            // Written for every kind, ticked or not, so that an unticked box switches its list
            // off.
            for (const KindRow &k : kKinds) boAttrSelSetUse(g_main->selection, k.kind, boDlgIsChecked(dlg, k.check));
            EndDialog(dlg, 1);
            return TRUE;
        }
        return iSetupCancelOrHelp(dlg, id, g_main->ctx, "DlgAttrFilter");
    }
    case WM_CLOSE: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int iCnvRunAttribsMain(HWND owner, int formatId, ConverterContext *ctx, AttributeSelection *selection) {
    if (!ctx || !selection) return 0;
    AttribsMainParams params{formatId, ctx, selection};
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kMainTemplate), "ATTRIBS_MAIN", owner, mainProc,
                                      reinterpret_cast<LPARAM>(&params));
    g_main = nullptr;
    // Cancel's 0 and the -1 of a dialog that could not be created both come out as 0.
    return r == 1 ? 1 : 0;
}

int boCnvSetFileToScan(ConverterContext *ctx, const char *path) {
    // The terminator needs a place too: if kCnvPathSize were 260, a path of 259 characters would
    // pass and one of 260 would be refused. It is refused rather than cut, since a shortened path
    // would name a different file.
    if (!path || strlen(path) >= kCnvPathSize) {
        iMsgErrorOwner(strCnvMessage("The file name is too long: %s", path ? path : "").c_str(), GetActiveWindow());
        return 0;
    }
    sStrCopyN(ctx->fileToScan, path, kCnvPathSize);
    return 1;
}

int boCnvScanFileToScan(HWND dlg, ConverterContext *ctx, const char *path) {
    // Tested before the catalogue is freed, so a missing file does not cost the names from the
    // last scan.
    if (!boSetupIsRegularFile(path)) {
        iMsgErrorOwner(strCnvMessage("ERROR: Cant locate '%s'", path ? path : "").c_str(), GetActiveWindow());
        return 0;
    }
    vValCatFree(ctx->valueCatalogue);
    // Each scan starts with an empty catalogue, so names from the previous file do not mix with
    // the new ones.
    ctx->valueCatalogue = pValCatNew();
    vCursorSetPumpWindow(dlg);
    // Paired with vCursorBusyEnd below; a return added between them would leave the busy state on.
    vCursorBusyStart(2000);
    boCnvScanFileAttributes(ctx, path);
    vCursorBusyEnd();
    return 1;
}
