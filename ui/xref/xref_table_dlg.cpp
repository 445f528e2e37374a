// The X-ref table editor "XREF_TABLE": the rules of one table file as a list, with the
// commands that add, edit, delete, copy and reorder them, the split-record editor, and
// saving.
#include "ui/xref/xref_editor.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/msg.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/context.h"
#include "core/help.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hlvlib/lv.h"
#include "ui/xref/xref_dlg_util.h"
#include "xref/xref.h"

using xrefui::cut;

namespace {

// These ids tie the items in kTableItems to the code that enables them and to the WM_COMMAND cases
// in DlgProcXrefTable. kIdList is also what WM_NOTIFY is filtered by.
constexpr int kIdList = 1102;
constexpr int kIdAdd = 1007;
constexpr int kIdDelete = 1008;
constexpr int kIdEdit = 1010;
constexpr int kIdDuplicate = 1011;
constexpr int kIdUp = 1001;
constexpr int kIdDown = 1002;
constexpr int kIdUserFields = 1000;
constexpr int kIdIndicator = 1020;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The list is LVS_OWNERDATA, so it keeps no text of its own and asks for it through
// LVN_GETDISPINFO. The user fields button and the indicator lack WS_VISIBLE because onInit decides
// whether they show. The indicator is a plain BS_CHECKBOX, which does not toggle itself when
// clicked.
const WINDLGITEM kTableItems[] = {
    {kIdList, WC_LISTVIEWA, "",
     kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 0, 5, 6, 496, 307},
    {kIdAdd, "BUTTON", "Add...", kButton, 0, 507, 22, 50, 14},
    {kIdDelete, "BUTTON", "Delete...", kButton, 0, 507, 43, 50, 14},
    {kIdEdit, "BUTTON", "Edit...", kButton, 0, 507, 64, 50, 14},
    {kIdDuplicate, "BUTTON", "Duplicate", kButton, 0, 507, 85, 50, 14},
    {kIdUp, "BUTTON", "Move up", kButton, 0, 507, 124, 50, 14},
    {kIdDown, "BUTTON", "Move down", kButton, 0, 507, 143, 50, 14},
    {kIdUserFields, "BUTTON", "User defined fields...", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 18, 318, 114, 14},
    {kIdIndicator, "BUTTON", "", WS_CHILD | BS_CHECKBOX, 0, 7, 320, 8, 10},
    {IDOK, "BUTTON", "Save and exit", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 384, 318, 79, 14},
    {IDCANCEL, "BUTTON", "Cancel", kButton, 0, 468, 318, 42, 14},
    {IDHELP, "BUTTON", "Help", kButton, 0, 516, 318, 42, 14},
};

// Module-level while the dialog is open: dialogs are modal and open one at a time.
XrefTableEditorParams *g_params = nullptr;
// Created by onInit and freed on WM_DESTROY. While it is null, DlgProcXrefTable ignores every
// WM_COMMAND.
XrefTable *g_table = nullptr;
// Null until onInit has opened the list and again after WM_DESTROY; WM_NOTIFY is ignored in both
// spans.
HlvLv *g_lv = nullptr;
// One state serves every run of the rule editor. onInit clears it for each new dialog, and
// prepareRuleState refills it before each run.
XrefRuleEditorState g_ruleState{};

// Each row's extra data holds one XrefRule pointer, written by vXrefTableFillList. The row only
// borrows the rule from g_table, so a row must be removed or refilled once its rule is deleted.
XrefRule *rowRule(HlvLvItem *item) {
    if (!item) return nullptr;
    return *static_cast<XrefRule **>(pHlvLvItemGetExDataPointer(g_lv, item));
}

bool super(const XrefTableEditorParams *p) { return p->ctx && p->ctx->super; }

// Only a personal table, or a common one with the super-user switch, may be written.
bool maySave(const XrefTableEditorParams *p) {
    return p->mode == kXrefModePersonal || (p->mode == kXrefModeCommon && super(p));
}

// The caption reads "X-ref table:  name", with a trailing "*" once something has changed. It takes
// the name from g_params, which must therefore be set first.
void setCaption(HWND dlg, bool changed) {
    const std::string name = cut(g_params->shownName ? g_params->shownName : "", 255);
    const std::string text = cut(strCnvMessage(changed ? "%s:  %s*" : "%s:  %s",
                                               sHlvPoGetText("X-ref table"), name.c_str()),
                                 511);
    SetWindowTextA(dlg, text.c_str());
}

// The flag lives in the caller's params and nothing here clears it again, not even a save. The
// dialog result tells the outcome instead: 1 comes only after a successful save.
void markChanged(HWND dlg) {
    g_params->changed = 1;
    setCaption(dlg, true);
}

// Recomputes every command button from the current selection, so it has to run after anything that
// alters the selection or the rows. Only saving depends on maySave; the other commands work on the
// table in memory.
void enableCommands(HWND dlg) {
    vDlgEnable(dlg, IDOK, maySave(g_params));
    const int s = iHlvLvSelectedGetCount(g_lv);
    bool automatic = false;
    // A single automatic rule in the selection is enough to disable Delete for the whole
    // selection.
    for (HlvLvItem *it = pHlvLvSelectedGetFirst(g_lv); it; it = pHlvLvSelectedGetNext(g_lv, it))
        if (XrefRule *rule = rowRule(it); rule && iXrefRuleIsAuto(rule)) automatic = true;
    const bool one = s == 1 && !automatic;
    const int index = one ? iHlvLvItemIndexGet(g_lv, pHlvLvSelectedGetFirst(g_lv)) : -1;
    vDlgEnable(dlg, kIdDelete, s >= 1 && !automatic);
    vDlgEnable(dlg, kIdEdit, one);
    vDlgEnable(dlg, kIdDuplicate, one);
    vDlgEnable(dlg, kIdUp, one && index > 0);
    // With three rows, index 0 allows only down, index 1 both ways, and index 2 only up, since 2 <
    // 3 - 1 fails.
    vDlgEnable(dlg, kIdDown, one && index >= 0 && index < iHlvLvGetCount(g_lv) - 1);
}

void updateIndicator(HWND dlg) { vDlgCheck(dlg, kIdIndicator, boXrefTableHasSplitRecords(g_table)); }

// The single selected rule that the rule commands act on, or null.
XrefRule *selectedRule() {
    // The same test as "one" in enableCommands, made again here so that the handlers do not depend
    // on the state of the buttons.
    if (iHlvLvSelectedGetCount(g_lv) != 1) return nullptr;
    XrefRule *rule = rowRule(pHlvLvSelectedGetFirst(g_lv));
    return rule && !iXrefRuleIsAuto(rule) ? rule : nullptr;
}

// "add" is 1 for a rule just created by onAdd and 0 for one that was already in the table.
void prepareRuleState(XrefRule *rule, int add) {
    g_ruleState.add = add;
    g_ruleState.extendedTemplate = g_params->extendedTemplate;
    g_ruleState.pointClouds = g_params->pointClouds;
    g_ruleState.table = g_table;
    g_ruleState.rule = rule;
    g_ruleState.engine = g_params->engine;
    g_ruleState.fileToScan = g_params->fileToScan;
    g_ruleState.ctx = g_params->ctx;
    g_ruleState.sourceCatalogue = g_params->sourceCatalogue;
    g_ruleState.targetCatalogue = g_params->targetCatalogue;
}

// The editor is modal, so g_ruleState stays valid for its whole run. Callers take only 1 as
// accepted; the 0 or -1 that DialogBoxParamA gives on failure thus counts as a cancel.
INT_PTR runRuleEditor(HWND dlg) {
    return DialogBoxParamA(pXrefEditorInstance(), sXrefRecordTemplateName(g_params), dlg, DlgProcXrefRecord,
                           reinterpret_cast<LPARAM>(&g_ruleState));
}

// Writes the table; on failure says so and gives false (the dialog stays open).
bool save() {
    if (boXrefTableWrite(g_table, g_params->path)) return true;
    const std::string path = cut(g_params->path ? g_params->path : "", 259);
    iMsgError(strCnvMessage("ERROR: Could not save the X-ref table %s", path.c_str()).c_str());
    return false;
}

// The rule is made in the table before the editor opens, because the editor needs a rule to work
// on. Any result but 1 deletes it again, so a cancelled add leaves no empty rule behind.
void onAdd(HWND dlg) {
    XrefRule *rule = pXrefRuleNew(g_table);
    if (!rule) return;
    prepareRuleState(rule, 1);
    if (runRuleEditor(dlg) == 1) {
        vXrefTableFillList(dlg, g_table, g_lv, rule);
        markChanged(dlg);
    } else {
        vXrefRuleDelete(g_table, rule);
    }
}

void onEdit(HWND dlg) {
    XrefRule *rule = selectedRule();
    if (!rule) return;
    prepareRuleState(rule, 0);
    if (runRuleEditor(dlg) != 1) return;
    HlvLvItem *item = pHlvLvSelectedGetFirst(g_lv);
    // An edit does not change the order of the rules, so the row is updated in place: column 0
    // here, columns 1 to 4 by vXrefRuleSummary.
    vHlvLvItemSet(g_lv, item, 0, sXrefRuleGetDescription(rule));
    vXrefRuleSummary(item, g_lv, rule);
    vHlvLvRefresh(g_lv);
    markChanged(dlg);
}

void onDelete(HWND dlg) {
    // The selected rows are collected first, because stepping on from a row that has just been
    // deleted would use a dead item.
    std::vector<HlvLvItem *> rows;
    for (HlvLvItem *it = pHlvLvSelectedGetFirst(g_lv); it; it = pHlvLvSelectedGetNext(g_lv, it))
        rows.push_back(it);
    bool any = false;
    for (HlvLvItem *it : rows) {
        XrefRule *rule = rowRule(it);
        if (!rule || iXrefRuleIsAuto(rule)) continue;
        // The rule pointer is read from the row before either is deleted. Rule and row go
        // together, so no row is left pointing at a freed rule.
        vXrefRuleDelete(g_table, rule);
        pHlvLvItemDelete(g_lv, it);
        any = true;
    }
    // If nothing was deleted, the table must not be marked as changed.
    if (!any) return;
    vHlvLvRefresh(g_lv);
    markChanged(dlg);
}

void onDuplicate(HWND dlg) {
    XrefRule *rule = selectedRule();
    if (!rule) return;
    XrefRule *copy = pXrefRuleDuplicate(g_table, rule);
    if (!copy) return;
    vXrefTableFillList(dlg, g_table, g_lv, copy);
    markChanged(dlg);
}

// "up" is 1 for up and 0 for down. When boXrefRuleMove refuses, the list and the changed mark stay
// as they are; otherwise the list is rebuilt from the table's new order with the moved rule
// selected again.
void onMove(HWND dlg, int up) {
    XrefRule *rule = selectedRule();
    if (!rule || !boXrefRuleMove(g_table, rule, up)) return;
    vXrefTableFillList(dlg, g_table, g_lv, rule);
    markChanged(dlg);
}

// Once boXrefSplitEditBegin succeeds, exactly one commit or cancel must follow, whichever way the
// split-record editor ends.
void onUserFields(HWND dlg) {
    if (!boXrefSplitEditBegin(g_table)) return;
    SplitEditorParams sp{g_params->ctx, g_table, g_params->sourceCatalogue, g_params->pointClouds};
    if (boXrefEditSplitRecords(dlg, &sp)) {
        boXrefSplitEditCommit(g_table);
        // Runs after the commit and before the refill, so that the list also shows the automatic
        // rules this call adds.
        iXrefAddAutoRules(g_table);
        vXrefTableFillList(dlg, g_table, g_lv, nullptr);
        updateIndicator(dlg);
        markChanged(dlg);
    } else {
        boXrefSplitEditCancel(g_table);
    }
}

// Changes to a table that may not be saved are dropped without a question, as the offer to save
// could not be kept.
void onCancel(HWND dlg) {
    if (!g_params->changed || !maySave(g_params)) {
        EndDialog(dlg, 0);
        return;
    }
    const int answer = iMsgYesNoCancel(sHlvPoGetText("Do you want to save changes ?"), 0);
    // Answer 1 saves and closes, but a failed save keeps the dialog open with the changes intact.
    // Answer 0 closes without saving, and any other answer returns to the dialog.
    if (answer == 1) {
        if (save()) EndDialog(dlg, 1);
    } else if (answer == 0) {
        EndDialog(dlg, 0);
    }
}

bool onInit(HWND dlg, XrefTableEditorParams *params) {
    g_params = params;
    g_ruleState = XrefRuleEditorState{};
    setCaption(dlg, false);
    // Replaces the template texts with their translations. Items with an empty text, the list and
    // the indicator, are skipped.
    for (const WINDLGITEM &item : kTableItems)
        if (item.text && item.text[0]) SetDlgItemTextA(dlg, item.id, sHlvPoGetText(item.text));
    g_table = pXrefTableNew();
    // Without a table, a path or a readable file there is nothing to edit, so the dialog ends with
    // 0 before the list is opened.
    if (!g_table || !params->path || !params->path[0] || iXrefTableRead(g_table, params->path) == -1) {
        vXrefTableFree(g_table);
        // Cleared so that WM_DESTROY does not pass the freed table on a second time.
        g_table = nullptr;
        EndDialog(dlg, 0);
        return false;
    }
    // Must come before the list is filled. It does not count as a change, so the caption stays
    // without "*".
    iXrefAddAutoRules(g_table);
    vDlgShow(dlg, kIdUserFields, params->userFields);
    vDlgShow(dlg, kIdIndicator, params->userFields);
    g_lv = pHlvLvOpen(dlg, kIdList);
    // Room for the one XrefRule pointer that each row carries; it has to be set before the first
    // row is added.
    vHlvLvSetExDataSize(g_lv, 8);
    // One width for each of the five column names below, in the same order.
    const int widths[5] = {150, 250, 250, 50, 100};
    xrefui::addColumns(g_lv, "Description;From;To;Objs;Imp/Exp;", 149, widths, 5);
    vXrefTableFillList(dlg, g_table, g_lv, nullptr);
    vHlvLvRefresh(g_lv);
    // What the file holds but reading left out (a rule with an entry too long) is not in
    // the list, and saving would drop it from the file: the user hears it first.
    if (iXrefTableNoteCount(g_table) > 0) {
        std::string text = sHlvPoGetText(
            "WARNING: Parts of this table could not be read and are not shown; saving the table removes them "
            "from the file:");
        for (int i = 0; i < iXrefTableNoteCount(g_table); ++i) text += std::string("\n") + sXrefTableNote(g_table, i);
        vMsgInfo(text.c_str());
    }
    // These warnings do not close the dialog: the table can still be viewed, while enableCommands
    // keeps "Save and exit" disabled. The second one is reached by modes that are neither personal
    // nor common.
    if (params->mode == kXrefModeCommon && !super(params))
        vMsgInfo(sHlvPoGetText("WARNING: You must be super-user to alter this table."));
    else if (!maySave(params))
        vMsgInfo(sHlvPoGetText("WARNING: This x-ref table is a system-table and can not be altered."));
    updateIndicator(dlg);
    enableCommands(dlg);
    return true;
}

}  // namespace

const WINDLGTEMPLATE kXrefTableTemplate = {
    "XREF_TABLE", "X-ref table", kFrame, 0, 0, 0, 564, 340, "MS Sans Serif", 8, kTableItems,
    static_cast<int>(sizeof kTableItems / sizeof kTableItems[0])};

// Null params give the plain "XREF_RECORD" template.
const char *sXrefRecordTemplateName(const XrefTableEditorParams *params) {
    return params && params->extendedTemplate ? "XREF_RECORD_3" : "XREF_RECORD";
}

// Hands over the five editor templates before the handle is used to open a dialog by name. It runs
// again for each rule editor, so the calls have to bear repeating.
HINSTANCE pXrefEditorInstance() {
    pDlgModuleWithTemplate(&kXrefTableTemplate);
    pDlgModuleWithTemplate(&kXrefRecordTemplate);
    pDlgModuleWithTemplate(&kXrefRecord3Template);
    pDlgModuleWithTemplate(&kXrefSplitRecordsTemplate);
    return pDlgModuleWithTemplate(&kXrefSplitFieldTemplate);
}

// Fills columns 1 to 4; column 0, the description, is left to the caller. Two conditions A and B
// with the values 1 and 2, and "=" as operator text, give "A=1 AND B=2", or " OR " between them in
// that mode.
void vXrefRuleSummary(HlvLvItem *row, HlvLv *lv, const XrefRule *rule) {
    std::string from;
    char name[kXrefNameSize];
    char target[kXrefNameSize];
    // Kept between calls so that filling a long list does not allocate a large buffer for every
    // row. Conditions and operations share it, so each value is copied out before the next one is
    // fetched.
    static thread_local std::string value;
    value.assign(kXrefValueSize, '\0');
    const char *join = iXrefRuleGetMode(rule) == kXrefModeOr ? " OR " : " AND ";
    int op = 0;
    for (int i = 0; boXrefRuleGetCondition(rule, name, sizeof name, value.data(), kXrefValueSize, &op, i); ++i) {
        char symbol[10];
        boXrefOperatorText(op, symbol, sizeof symbol);
        if (i > 0) from += join;
        from += cut(name, 511) + symbol + cut(value.c_str(), 511);
        // The column is cut to 255 characters below, so further conditions could not be seen.
        if (from.size() > 255) break;
    }
    std::string to;
    int distribution = 0;
    for (int i = 0; boXrefRuleGetOperation(rule, target, sizeof target, &distribution, value.data(), kXrefValueSize, i);
         ++i) {
        if (i > 0) to += ", ";
        const std::string v = cut(value.c_str(), 511);
        // A distribution shows only its value and leaves the target name out; an ordinary
        // operation shows "target=value". Several are joined by commas.
        to += distribution ? strCnvMessage("Distribute to %s", v.c_str()) : std::string(target) + "=" + v;
        if (to.size() > 255) break;
    }
    // Letters in the order lines, polygons, points, texts, triangle nets, point clouds.
    static const struct {
        int kind;
        char letter;
    } kLetters[] = {{0, 'L'}, {3, 'Y'}, {1, 'P'}, {2, 'T'}, {4, 'N'}, {5, 'C'}};
    std::string objs;
    // The letters follow the order of kLetters, not the kind numbers: a rule with kinds 1 and 3
    // shows "YP".
    for (const auto &l : kLetters)
        if (boXrefRuleHasKind(rule, l.kind)) objs += l.letter;
    vHlvLvItemSet(lv, row, 1, cut(from, 255).c_str());
    vHlvLvItemSet(lv, row, 2, cut(to, 255).c_str());
    vHlvLvItemSet(lv, row, 3, objs.c_str());
    vHlvLvItemSet(lv, row, 4, iXrefRuleGetImport(rule) ? "Import" : "Export");
}

// Compares pointers, not contents, so a duplicate is told apart from its original. If no row holds
// the rule, the selection is left alone.
void vXrefTableSelectRule(HlvLv *lv, const XrefRule *rule) {
    for (HlvLvItem *it = pHlvLvGetFirst(lv); it; it = pHlvLvGetNext(lv, it)) {
        if (*static_cast<XrefRule **>(pHlvLvItemGetExDataPointer(lv, it)) == rule) {
            vHlvLvItemSelect(lv, it);
            return;
        }
    }
}

// Rebuilds all rows in table order, which keeps row indexes in step with rule order for the move
// buttons. Deleting the rows loses the selection, so callers pass the rule that should be selected
// afterwards, or null for none.
void vXrefTableFillList(HWND, XrefTable *table, HlvLv *lv, const XrefRule *select) {
    vHlvLvDeleteAll(lv);
    for (XrefRule *rule = pXrefTableFirstRule(table); rule; rule = pXrefRuleNext(rule)) {
        // Automatic rules show a fixed text instead of their description.
        HlvLvItem *item = pHlvLvItemAdd(lv, iXrefRuleIsAuto(rule) ? sHlvPoGetText("(auto)")
                                                                   : sXrefRuleGetDescription(rule));
        if (!item) continue;
        *static_cast<XrefRule **>(pHlvLvItemGetExDataPointer(lv, item)) = rule;
        vXrefRuleSummary(item, lv, rule);
    }
    if (select) vXrefTableSelectRule(lv, select);
    vHlvLvRefresh(lv);
}

// WM_INITDIALOG loads the table and fills the list, WM_COMMAND runs one handler per button, and
// WM_DESTROY releases everything. Handlers change g_table first and then bring the list into line
// with it.
INT_PTR CALLBACK DlgProcXrefTable(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        onInit(dlg, reinterpret_cast<XrefTableEditorParams *>(lParam));
        // FALSE tells Windows not to set the default keyboard focus itself.
        return FALSE;
    case WM_NOTIFY: {
        const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
        // The list can send notifications before onInit has stored g_lv, and these must not reach
        // the code below.
        if (!g_lv || !hdr || hdr->idFrom != kIdList) return FALSE;
        if (hdr->code == LVN_GETDISPINFO) {
            vHlvLvDispInfoGet(g_lv, lParam);
        } else if (hdr->code == NM_CLICK || hdr->code == LVN_ITEMCHANGED) {
            // LVN_ITEMCHANGED also covers selection by keyboard, which sends no NM_CLICK.
            enableCommands(dlg);
        } else if (hdr->code == NM_DBLCLK) {
            // A double click edits what "Edit..." would, and nothing where it is disabled.
            if (boDlgIsEnabled(dlg, kIdEdit)) SendMessageA(dlg, WM_COMMAND, kIdEdit, 0);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        // Messages can still arrive after onInit has failed, when there is no table for the
        // handlers to work on.
        if (!g_table) return FALSE;
        switch (LOWORD(wParam)) {
        case kIdAdd: onAdd(dlg); break;
        case kIdEdit: onEdit(dlg); break;
        case kIdDelete: onDelete(dlg); break;
        case kIdDuplicate: onDuplicate(dlg); break;
        case kIdUp: onMove(dlg, 1); break;
        case kIdDown: onMove(dlg, 0); break;
        case kIdUserFields: onUserFields(dlg); break;
        case IDOK:
            // The right to save is tested here as well, independent of the button's state. If
            // writing fails, the dialog stays open.
            if (maySave(g_params) && save()) EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            onCancel(dlg);
            return TRUE;
        case IDHELP:
            vCnvShowHelpTopic("DlgXref", g_params->ctx);
            return TRUE;
        default:
            return FALSE;
        }
        // Reached after the editing commands only, since they may have changed the rows or the
        // selection. The cases that return earlier leave both alone.
        enableCommands(dlg);
        return TRUE;
    }
    case WM_DESTROY:
        // The list goes before the table because its rows point at rules that the table owns.
        vHlvLvClose(g_lv);
        g_lv = nullptr;
        vXrefTableFree(g_table);
        g_table = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
