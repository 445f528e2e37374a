// The filter dialogs: per object kind whether objects are read at all and whether a
// value filter applies, and one part's filter key, include/exclude choice and list of
// values and ranges, with names and values offered from the scanned sample file.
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

#include <string>

namespace {


// Runs two modal dialogs that edit a GrFilter in place. iCnvRunFilterMain passes its parameters
// through DialogBoxParamA to mainProc, which loads two ticks per object kind and writes them back
// on OK. A Define button opens defineProc on the part of one kind; that dialog writes its key,
// include/exclude choice and rows into the part on its own OK. The file-scope pointers carry the
// parameters between messages, so they hold good only while their dialog runs. Names and values
// come from the context's value catalogue, which a scan replaces.
struct KindRow {
    int objects;
    int active;
    int define;
    int kind;
};
// Ties the three control ids of a row in kMainItems to one object kind. Loading, enabling, saving
// and command handling all loop over it: a click on 1002 matches the second row and opens the
// definition for kKindPolygon. An id changed here has to change in the template too.
constexpr KindRow kKinds[] = {{1020, 1032, 1001, kKindLine},
                              {1029, 1033, 1002, kKindPolygon},
                              {1030, 1034, 1003, kKindPoint},
                              {1031, 1035, 1004, kKindText}};

const WINDLGITEM kMainItems[] = {
    {1132, "BUTTON", "Setup:", kSetupChild | BS_GROUPBOX, 0, 0, 0, 155, 96},
    {1133, "STATIC", "Object type", kSetupLabel, 0, 6, 11, 50, 8},
    {1134, "STATIC", "Filter", kSetupLabel, 0, 87, 11, 50, 8},
    {1020, "BUTTON", "Lines", kSetupCheck, 0, 8, 28, 53, 8},
    {1032, "BUTTON", "", kSetupCheck, 0, 83, 28, 8, 8},
    {1001, "BUTTON", "Define...", kSetupButton, 0, 94, 25, 47, 12},
    {1029, "BUTTON", "Polygons", kSetupCheck, 0, 8, 46, 53, 8},
    {1033, "BUTTON", "", kSetupCheck, 0, 83, 46, 8, 8},
    {1002, "BUTTON", "Define...", kSetupButton, 0, 94, 43, 47, 12},
    {1030, "BUTTON", "Points", kSetupCheck, 0, 8, 63, 53, 8},
    {1034, "BUTTON", "", kSetupCheck, 0, 83, 63, 8, 8},
    {1003, "BUTTON", "Define...", kSetupButton, 0, 94, 60, 47, 12},
    {1031, "BUTTON", "Texts", kSetupCheck, 0, 8, 80, 53, 8},
    {1035, "BUTTON", "", kSetupCheck, 0, 83, 80, 8, 8},
    {1004, "BUTTON", "Define...", kSetupButton, 0, 95, 78, 47, 12},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 3, 98, 47, 12},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 56, 98, 47, 12},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 108, 98, 47, 12},
};
const WINDLGTEMPLATE kMainTemplate = {"FILTER_MAIN", "Filters", kSetupDlgStyle, 0, 0, 0, 162, 114, "MS Sans Serif", 8,
                                      kMainItems, static_cast<int>(sizeof kMainItems / sizeof kMainItems[0])};

// 1001 and 1004 also occur in the main dialog as Define buttons. They don't clash, because each
// dialog has its own procedure. Include and exclude need neighbouring ids, since CheckRadioButton
// works on the range between them.
enum : int { kIdFile = 1090, kIdBrowse = 1001, kIdScan = 1000, kIdKey = 1042, kIdFrom = 1040, kIdTo = 1041,
             kIdInclude = 1120, kIdExclude = 1121, kIdItems = 1102, kIdAdd = 1009, kIdDelete = 1004 };

// CBS_DROPDOWN keeps the edit field open for typing, so a key or value the scan didn't find can
// still be entered. With CBS_SORT a list index says nothing about the catalogue's order.
constexpr DWORD kSortedCombo = kSetupChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT;
// LVS_OWNERDATA means the list view stores no texts itself; it asks for them by LVN_GETDISPINFO,
// which defineProc answers from g_items. WS_GROUP on the include button and on the list bounds the
// radio group.
const WINDLGITEM kDefineItems[] = {
    {1132, "BUTTON", "Attribute source", kSetupChild | BS_GROUPBOX, 0, 2, 3, 240, 41},
    {kIdFile, "STATIC", "", kSetupLabel, 0, 8, 14, 210, 11},
    {kIdBrowse, "BUTTON", "...", kSetupButton, 0, 222, 13, 14, 12},
    {kIdScan, "BUTTON", "Get from file...", kSetupButton, 0, 176, 28, 61, 13},
    {1133, "BUTTON", "Filter definition:", kSetupChild | BS_GROUPBOX, 0, 2, 47, 240, 185},
    {1134, "STATIC", "Filter key", kSetupLabel, 0, 4, 58, 54, 8},
    {kIdKey, "COMBOBOX", "", kSortedCombo, 0, 60, 56, 93, 150},
    {1135, "STATIC", "From:", kSetupLabel, 0, 4, 78, 53, 8},
    {kIdFrom, "COMBOBOX", "", kSortedCombo, 0, 60, 75, 136, 154},
    {1136, "STATIC", "To:", kSetupLabel, 0, 4, 92, 50, 8},
    {kIdTo, "COMBOBOX", "", kSortedCombo, 0, 60, 90, 136, 188},
    {kIdInclude, "BUTTON", "Include list", kSetupChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 107, 77, 10},
    {kIdExclude, "BUTTON", "Exclude list", kSetupChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 107, 107, 82, 10},
    {kIdItems, WC_LISTVIEWA, "", kSetupChild | WS_TABSTOP | WS_GROUP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA, 0, 7, 120,
     182, 104},
    {kIdAdd, "BUTTON", "Add", kSetupButton, 0, 191, 137, 48, 14},
    {kIdDelete, "BUTTON", "Delete", kSetupButton, 0, 191, 155, 48, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 74, 236, 46, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 133, 236, 48, 14},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 187, 236, 52, 14},
};
const WINDLGTEMPLATE kDefineTemplate = {"FILTER_DEFINE", "Filter definition", kSetupDlgStyle, 0, 0, 0, 244, 255,
                                        "MS Sans Serif", 8, kDefineItems,
                                        static_cast<int>(sizeof kDefineItems / sizeof kDefineItems[0])};

struct FilterMainParams {
    ConverterContext *ctx;
    GrFilter *filter;
    int formatId;
};

// Lives on mainProc's stack for the length of the modal call. The part belongs to the filter being
// edited, so changes to it are seen by the main dialog's caller.
struct FilterDefineParams {
    ConverterContext *ctx;
    GrFilterPart *part;
    int kind;
    int formatId;
};

FilterMainParams *g_main = nullptr;
FilterDefineParams *g_define = nullptr;
// Opened in WM_INITDIALOG and closed in WM_DESTROY. Null outside that span, which WM_NOTIFY tests
// before using it.
HlvLv *g_items = nullptr;
// Leaving the key combo writes into the part while the dialog is still open; this copy lets Cancel
// put the former key back.
std::string g_keyAtOpening;

constexpr int kValueSize = kGrFilterTextMax + 1;

// Needs a catalogue: callers come here after testing for one or after a successful scan. The combo
// is emptied first, so a second scan doesn't add the names twice.
void fillKeys(HWND dlg, FilterDefineParams *p) {
    vDlgCbReset(dlg, kIdKey);
    for (ValueCatalogueEntry *e = pValCatFirst(p->ctx->valueCatalogue, p->kind); e; e = pValCatNext(e)) {
        iDlgCbAdd(dlg, kIdKey, sValCatEntryName(e));
    }
}

// Both combos get the same values, as each one found under the key may be either end of a range.
void fillValues(HWND dlg, FilterDefineParams *p, const char *key) {
    vDlgCbReset(dlg, kIdFrom);
    vDlgCbReset(dlg, kIdTo);
    ValueCatalogueEntry *e = pValCatFind(p->ctx->valueCatalogue, key, p->kind);
    for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e)) {
        iDlgCbAdd(dlg, kIdFrom, v);
        iDlgCbAdd(dlg, kIdTo, v);
    }
}

void enableDefine(HWND dlg) { vDlgEnable(dlg, kIdDelete, iHlvLvSelectedGetCount(g_items) > 0); }

// Turns the two fields into one row: "10" and "20" give the range 10 to 20, while "10" alone
// leaves the second column unset. Two empty fields add nothing. The row stays in the list view
// until onOk copies it to the part.
void onAdd(HWND dlg) {
    char from[kValueSize] = "";
    char to[kValueSize] = "";
    GetDlgItemTextA(dlg, kIdFrom, from, sizeof from);
    GetDlgItemTextA(dlg, kIdTo, to, sizeof to);
    if (!from[0] && !to[0]) return;
    // A To value alone is a single value: it goes into the first column.
    HlvLvItem *item = pHlvLvItemAdd(g_items, from[0] ? from : to);
    if (from[0] && to[0]) vHlvLvItemSet(g_items, item, 1, to);
    vHlvLvRefresh(g_items);
}

void onDelete() {
    // Asks for the first selected row again on each pass instead of stepping on from a row that
    // has just been deleted.
    for (HlvLvItem *item = pHlvLvSelectedGetFirst(g_items); item; item = pHlvLvSelectedGetFirst(g_items)) {
        pHlvLvItemDelete(g_items, item);
    }
    vHlvLvRefresh(g_items);
}

// Only chooses the file; reading it is left to onScan. The label is set from the context's own
// copy, and a cancelled or refused choice leaves the old name showing.
void onBrowse(HWND dlg, FilterDefineParams *p) {
    char filter[2048] = "";
    vCnvBuildReadFilter(p->ctx, filter, sizeof filter);
    const char *path = sFileDlgOpen(sHlvPoGetText("Select file to scan:"), kFileDlgMustExist, "", filter, nullptr);
    if (path && *path && boCnvSetFileToScan(p->ctx, path)) SetDlgItemTextA(dlg, kIdFile, p->ctx->fileToScan);
}

void onScan(HWND dlg, FilterDefineParams *p) {
    if (!p->ctx->fileToScan[0] || !boCnvScanFileToScan(dlg, p->ctx, p->ctx->fileToScan)) return;
    // Copied before the combo is refilled, so that the same key can be selected and shown again
    // afterwards.
    const std::string key = sGr_FilterGetFieldName(p->part);
    fillKeys(dlg, p);
    const int n = iDlgCbCount(dlg, kIdKey);
    char item[kValueSize];
    for (int i = 0; i < n && !key.empty(); ++i) {
        vDlgCbGetText(dlg, kIdKey, i, item, sizeof item);
        // rfind with position 0 tests for a prefix: key "ROAD" also selects an entry "ROADTYPE" if
        // that comes first in the sorted list.
        if (std::string(item).rfind(key, 0) == 0) {
            boDlgCbSetSel(dlg, kIdKey, i);
            break;
        }
    }
    fillValues(dlg, p, key.c_str());
    // Comes after the selection, because the selected entry may be longer than the key. The field
    // then shows the exact key, also when no entry matched.
    SetDlgItemTextA(dlg, kIdKey, key.c_str());
}

// Rebuilds the part from the controls. The old list is cleared before the rows are added,
// otherwise the rows loaded at opening would be in it twice. The key is read from the combo's
// text, so a typed one counts even without a catalogue.
void onOk(HWND dlg, FilterDefineParams *p) {
    boGr_FilterSetExclude(p->part, boDlgIsChecked(dlg, kIdExclude));
    vGr_FilterClearList(p->part);
    char key[kValueSize] = "";
    GetDlgItemTextA(dlg, kIdKey, key, sizeof key);
    vGr_FilterSetFieldName(p->part, key);
    for (HlvLvItem *item = pHlvLvGetFirst(g_items); item; item = pHlvLvGetNext(g_items, item)) {
        // Held as a string, so the first column's text doesn't depend on what the next
        // sHlvLvItemGet call does with its result.
        const std::string from = sHlvLvItemGet(g_items, item, 0);
        boGr_FilterAddToList(p->part, from.c_str(), sHlvLvItemGet(g_items, item, 1));
    }
    EndDialog(dlg, 1);
}

INT_PTR CALLBACK defineProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        g_define = reinterpret_cast<FilterDefineParams *>(lParam);
        FilterDefineParams *p = g_define;
        vSetupTemplateTexts(dlg, kDefineTemplate);
        for (int id : {kIdKey, kIdFrom, kIdTo}) vDlgLimitText(dlg, id, kValueSize);
        g_items = pHlvLvOpen(dlg, kIdItems);
        // Both headings are looked up as one text and then split at the semicolons, so a
        // translation must keep the two fields in this order.
        vHlvLvColumnAdd(g_items, sStrGetField(sHlvPoGetText("From;To;"), ';', 0), 120, 0, 0);
        vHlvLvColumnAdd(g_items, sStrGetField(sHlvPoGetText("From;To;"), ';', 1), 120, 0, 0);
        g_keyAtOpening = sGr_FilterGetFieldName(p->part);
        // Without a catalogue the combos just start empty; key and values can still be typed, or a
        // scan can supply them.
        if (p->ctx->valueCatalogue) {
            fillKeys(dlg, p);
            fillValues(dlg, p, g_keyAtOpening.c_str());
        }
        const int n = iGr_FilterCount(p->part);
        char from[kValueSize], to[kValueSize];
        for (int i = 0; i < n; ++i) {
            // An item that can't be read is left out of the list, and since onOk rebuilds the part
            // from the rows, it would then be left out there too.
            if (!boGr_FilterGetItem(p->part, i, from, sizeof from, to, sizeof to)) continue;
            HlvLvItem *item = pHlvLvItemAdd(g_items, from);
            vHlvLvItemSet(g_items, item, 1, to);
        }
        vHlvLvRefresh(g_items);
        SetDlgItemTextA(dlg, kIdKey, g_keyAtOpening.c_str());
        SetDlgItemTextA(dlg, kIdFile, p->ctx->fileToScan);
        CheckRadioButton(dlg, kIdInclude, kIdExclude, boGr_FilterGetExclude(p->part) ? kIdExclude : kIdInclude);
        enableDefine(dlg);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
        // Notifications can arrive before the list is opened or after it is closed, and those of
        // other controls are not handled here.
        if (!g_items || !hdr || hdr->idFrom != static_cast<UINT_PTR>(kIdItems)) return FALSE;
        if (hdr->code == LVN_GETDISPINFOA) {
            vHlvLvDispInfoGet(g_items, lParam);
        } else {
            // Other notifications of the list, a changed selection among them, may alter whether
            // there is something to delete.
            enableDefine(dlg);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        if (!g_define) return FALSE;
        FilterDefineParams *p = g_define;
        switch (LOWORD(wParam)) {
        case kIdKey:
            // Waits until the focus leaves the combo, so the values are looked up once for the
            // finished key and not for every typed letter. Without a catalogue there is nothing to
            // look up, and onOk reads the key itself.
            if (HIWORD(wParam) == CBN_KILLFOCUS && p->ctx->valueCatalogue) {
                char key[kValueSize] = "";
                GetDlgItemTextA(dlg, kIdKey, key, sizeof key);
                vGr_FilterSetFieldName(p->part, key);
                fillValues(dlg, p, key);
            }
            return TRUE;
        case kIdAdd: onAdd(dlg); break;
        case kIdDelete: onDelete(); break;
        case kIdBrowse: onBrowse(dlg, p); break;
        case kIdScan: onScan(dlg, p); break;
        case IDOK: onOk(dlg, p); return TRUE;
        case IDCANCEL:
            // Cancel keeps the part as it was, the key set on leaving its combo included.
            vGr_FilterSetFieldName(p->part, g_keyAtOpening.c_str());
            EndDialog(dlg, 0);
            return TRUE;
        case IDHELP: vCnvShowHelpTopic("DlgFilterDefine", p->ctx); return TRUE;
        default: return FALSE;
        }
        // Reached after Add, Delete, Browse and Scan. OK and Cancel return earlier, as their
        // dialog is already ending.
        enableDefine(dlg);
        return TRUE;
    }
    case WM_CLOSE:
        // Goes through the Cancel command instead of ending the dialog directly, so that the key
        // is restored on this way out as well.
        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_DESTROY:
        vHlvLvClose(g_items);
        g_items = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

// The controls of a row depend on each other from left to right: without objects both the filter
// tick and Define are disabled; with objects but no filter only Define is.
void enableMain(HWND dlg) {
    for (const KindRow &k : kKinds) {
        const int objects = boDlgIsChecked(dlg, k.objects);
        vDlgEnable(dlg, k.active, objects);
        vDlgEnable(dlg, k.define, objects && boDlgIsChecked(dlg, k.active));
    }
}

// Does nothing when the context has no settings file. A failure to open, to set the section or to
// save leads to the same single message, and the dialog's OK goes on regardless.
void saveFileToScan(ConverterContext *ctx) {
    if (!ctx->settingsIniPath[0]) return;
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1);
    bool saved = false;
    if (ini && boHlvInifSetSection(ini, "HlvCnv2")) {
        vHlvInifPutEntry(ini, "FileToScan", ctx->fileToScan);
        saved = boHlvInifSave(ini) != 0;
    }
    vHlvInifClose(ini);
    if (!saved) {
        iMsgErrorOwner(strCnvMessage("The settings could not be saved in %s", ctx->settingsIniPath).c_str(),
                       GetActiveWindow());
    }
}

INT_PTR CALLBACK mainProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        g_main = reinterpret_cast<FilterMainParams *>(lParam);
        vSetupTemplateTexts(dlg, kMainTemplate);
        for (const KindRow &k : kKinds) {
            GrFilterPart *part = pGrFilterPart(g_main->filter, k.kind);
            vDlgCheck(dlg, k.objects, boGr_FilterGetUseObjects(part));
            vDlgCheck(dlg, k.active, boGr_FilterGetActive(part));
        }
        // Has to follow the loop above, because it reads the ticks just set.
        enableMain(dlg);
        return TRUE;
    case WM_COMMAND: {
        if (!g_main) return FALSE;
        const int id = LOWORD(wParam);
        for (const KindRow &k : kKinds) {
            if (id == k.objects || id == k.active) {
                enableMain(dlg);
                return TRUE;
            }
            if (id == k.define) {
                // May live on the stack, since DialogBoxParamA returns only after the inner dialog
                // has ended. Its result isn't needed: by then the part is either rewritten or has
                // its old key back.
                FilterDefineParams params{g_main->ctx, pGrFilterPart(g_main->filter, k.kind), k.kind,
                                          g_main->formatId};
                FilterMainParams *main = g_main;
                DialogBoxParamA(pDlgModuleWithTemplate(&kDefineTemplate), "FILTER_DEFINE", dlg, defineProc,
                                reinterpret_cast<LPARAM>(&params));
                g_define = nullptr;
                // g_main is put back after the inner dialog, so later commands here work on this
                // dialog's own parameters whatever happened to the pointer meanwhile.
                g_main = main;
                return TRUE;
            }
        }
        if (id == IDOK) {
            // Browse in the definition dialog changes the file only in the context; it reaches the
            // settings file here, on the main OK.
            saveFileToScan(g_main->ctx);
            for (const KindRow &k : kKinds) {
                GrFilterPart *part = pGrFilterPart(g_main->filter, k.kind);
                // Both ticks are stored as they stand, a disabled one included, so a filter choice
                // is kept while its objects are switched off.
                boGr_FilterSetActive(part, boDlgIsChecked(dlg, k.active));
                boGr_FilterSetUseObjects(part, boDlgIsChecked(dlg, k.objects));
            }
            EndDialog(dlg, 1);
            return TRUE;
        }
        return iSetupCancelOrHelp(dlg, id, g_main->ctx, "DlgFilter");
    }
    case WM_CLOSE: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int iCnvRunFilterMain(HWND owner, ConverterContext *ctx, GrFilter *filter, int formatId) {
    if (!ctx || !filter) return 0;
    FilterMainParams params{ctx, filter, formatId};
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kMainTemplate), "FILTER_MAIN", owner, mainProc,
                                      reinterpret_cast<LPARAM>(&params));
    g_main = nullptr;
    // DialogBoxParamA gives -1 when the dialog can't be created; comparing with 1 makes that count
    // as a cancel.
    return r == 1 ? 1 : 0;
}
