// The X-ref rule editor: one procedure for the plain template "XREF_RECORD" (edit
// fields) and the extended "XREF_RECORD_3" (lists fed from the host's attribute
// catalogues, expressions, distribution).
#include "ui/xref/xref_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/dynarray.h"
#include "base/msg.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/context.h"
#include "core/help.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hlvlib/lv.h"
#include "xref/expr.h"
#include "ui/xref/xref_dlg_util.h"
#include "xref/xref.h"

using xrefui::cut;
using xrefui::kKindBoxes;
using xrefui::readText;

namespace {

// Edits one cross-reference rule in place: the Add, Change and Delete buttons change the rule's
// conditions and operations at once, and the list concerned is then refilled from the rule. Cancel
// can undo this because a snapshot is taken at opening and put back. Description, AND/OR mode,
// import flag and object kinds work the other way: they stay in the controls until OK stores them.
// The checked kinds form a bit set that filters the catalogue entries offered in the drop-downs,
// which are filled when first opened. The state is module-level, so the procedure serves one open
// dialog at a time.
constexpr int kIdDescr = 1065;
constexpr int kIdImport = 1120;
constexpr int kIdExport = 1121;
constexpr int kIdCondName = 1060;
constexpr int kIdOperator = 1040;
constexpr int kIdCondValue = 1061;
constexpr int kIdAndOr = 1041;
constexpr int kIdCondList = 1102;
constexpr int kIdCondAdd = 1000;
constexpr int kIdCondDelete = 1001;
constexpr int kIdCondChange = 1004;
constexpr int kIdTarget = 1062;
constexpr int kIdOpValue = 1063;
constexpr int kIdDistribution = 1021;
constexpr int kIdFx = 1020;
constexpr int kIdField = 1064;
constexpr int kIdAddField = 1006;
constexpr int kIdFunction = 1066;
constexpr int kIdAddFunction = 1008;
constexpr int kIdOpList = 1103;
constexpr int kIdOpAdd = 1002;
constexpr int kIdOpDelete = 1003;
constexpr int kIdOpChange = 1005;

// The position in this array is the operator code stored in a condition, so code 3 is "!=".
// Reordering the entries would change the meaning of the codes in existing rules.
constexpr int kOperatorCount = 5;
constexpr const char *kOperators[kOperatorCount] = {"=", "<", ">", "!=", "%"};

// One less than the size of the value buffers, which leaves room for the ending zero.
constexpr int kValueMax = kXrefValueSize - 1;  // 9999 characters
// Limits what a value field displays, not what the rule stores: the uncut value is kept beside the
// shown text.
constexpr int kShownMax = 255;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCombo = kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL;
// LVS_OWNERDATA means the control keeps no row text of its own. It asks for it with
// LVN_GETDISPINFO, which the dialog procedure must answer.
constexpr DWORD kList = kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
constexpr DWORD kFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Controls found in both layouts have the same ids, so one procedure can address either. The name
// and value fields are plain edits here, which is why combo box messages to them are guarded by a
// test of extendedTemplate.
const WINDLGITEM kPlainItems[] = {
    {1132, "STATIC", "Description", kChild, 0, 5, 5, 49, 8},
    {kIdDescr, "EDIT", "", kEdit, 0, 59, 3, 81, 12},
    {kIdImport, "BUTTON", "Used with import", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 147, 2, 93, 10},
    {kIdExport, "BUTTON", "Used with export", kChild | BS_AUTORADIOBUTTON, 0, 147, 11, 93, 10},
    {1133, "BUTTON", "Object type", kChild | WS_GROUP | BS_GROUPBOX, 0, 3, 21, 303, 23},
    {1023, "BUTTON", "Lines", kCheck, 0, 6, 30, 53, 10},
    {1028, "BUTTON", "Polygons", kCheck, 0, 60, 30, 53, 10},
    {1029, "BUTTON", "Points", kCheck, 0, 126, 30, 53, 10},
    {1030, "BUTTON", "Texts", kCheck, 0, 186, 30, 42, 10},
    {1031, "BUTTON", "Triangles", kCheck, 0, 240, 30, 42, 10},
    {1090, "BUTTON", "Attribute-values to match:", kChild | BS_GROUPBOX, 0, 3, 48, 303, 85},
    {kIdCondName, "EDIT", "", kEdit, 0, 8, 58, 118, 12},
    {kIdOperator, "COMBOBOX", "", kCombo, 0, 134, 58, 27, 75},
    {kIdCondValue, "EDIT", "", kEdit, 0, 165, 58, 81, 12},
    {kIdAndOr, "COMBOBOX", "", kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 255, 54, 48, 59},
    {kIdCondList, WC_LISTVIEWA, "", kList, 0, 8, 73, 238, 56},
    {kIdCondAdd, "BUTTON", "Add", kButton, 0, 253, 74, 50, 14},
    {kIdCondDelete, "BUTTON", "Delete", kButton, 0, 253, 92, 50, 14},
    {kIdCondChange, "BUTTON", "Change", kButton, 0, 253, 111, 50, 14},
    {1091, "BUTTON", "Attribute-values to set:", kChild | BS_GROUPBOX, 0, 3, 135, 303, 92},
    {kIdTarget, "EDIT", "", kEdit, 0, 8, 148, 114, 12},
    {-1, "STATIC", "=", kChild, 0, 125, 149, 8, 8},
    {kIdOpValue, "EDIT", "", kEdit, 0, 133, 148, 113, 12},
    {kIdOpList, WC_LISTVIEWA, "", kList, 0, 8, 165, 238, 56},
    {kIdOpAdd, "BUTTON", "Add", kButton, 0, 252, 166, 50, 14},
    {kIdOpDelete, "BUTTON", "Delete", kButton, 0, 252, 184, 50, 14},
    {kIdOpChange, "BUTTON", "Change", kButton, 0, 252, 203, 50, 14},
    {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 150, 228, 47, 14},
    {IDCANCEL, "BUTTON", "Cancel", kButton, 0, 204, 228, 47, 14},
    {IDHELP, "BUTTON", "Help", kButton, 0, 258, 228, 47, 14},
};

// "Pointclouds" is created without WS_VISIBLE; onInit shows it when the caller's pointClouds flag
// is set. The name and value fields are combo boxes without CBS_SORT, so their items stay in the
// order in which the fill methods add them.
const WINDLGITEM kExtendedItems[] = {
    {1132, "STATIC", "Description", kChild, 0, 12, 3, 49, 8},
    {kIdDescr, "EDIT", "", kEdit, 0, 67, 4, 81, 12},
    {kIdImport, "BUTTON", "Used with import", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 154, 0, 93, 10},
    {kIdExport, "BUTTON", "Used with export", kChild | BS_AUTORADIOBUTTON, 0, 154, 9, 93, 10},
    {1133, "BUTTON", "Object type", kChild | WS_GROUP | BS_GROUPBOX, 0, 6, 18, 396, 29},
    {1023, "BUTTON", "Lines", kCheck, 0, 12, 30, 53, 10},
    {1028, "BUTTON", "Polygons", kCheck, 0, 66, 30, 53, 10},
    {1029, "BUTTON", "Points", kCheck, 0, 138, 30, 53, 10},
    {1030, "BUTTON", "Texts", kCheck, 0, 204, 30, 42, 10},
    {1031, "BUTTON", "Triangles", kCheck, 0, 264, 30, 42, 10},
    {1032, "BUTTON", "Pointclouds", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 330, 30, 60, 10},
    {1090, "BUTTON", "Attribute-values to match:", kChild | BS_GROUPBOX, 0, 6, 48, 396, 114},
    {kIdCondName, "COMBOBOX", "", kCombo, 0, 12, 60, 120, 12},
    {kIdOperator, "COMBOBOX", "", kCombo, 0, 138, 60, 27, 75},
    {kIdCondValue, "COMBOBOX", "", kCombo, 0, 168, 60, 174, 12},
    {kIdAndOr, "COMBOBOX", "", kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 350, 60, 48, 59},
    {kIdCondList, WC_LISTVIEWA, "", kList, 0, 12, 78, 330, 78},
    {kIdCondAdd, "BUTTON", "Add", kButton, 0, 348, 80, 50, 14},
    {kIdCondDelete, "BUTTON", "Delete", kButton, 0, 348, 98, 50, 14},
    {kIdCondChange, "BUTTON", "Change", kButton, 0, 348, 117, 50, 14},
    {1091, "BUTTON", "Attribute-values to set:", kChild | BS_GROUPBOX, 0, 6, 168, 396, 162},
    {kIdTarget, "COMBOBOX", "", kCombo, 0, 11, 181, 121, 12},
    {-1, "STATIC", "=", kChild, 0, 138, 180, 8, 8},
    {kIdOpValue, "COMBOBOX", "", kCombo, 0, 150, 180, 186, 12},
    {kIdDistribution, "BUTTON", "Distribution applayer", kCheck, 0, 12, 198, 120, 10},
    {kIdFx, "BUTTON", "fx", kCheck | BS_PUSHLIKE, 0, 150, 216, 24, 14},
    {kIdField, "COMBOBOX", "", kCombo, 0, 180, 198, 84, 12},
    {kIdAddField, "BUTTON", "Add field", kButton, 0, 270, 198, 66, 14},
    {kIdFunction, "COMBOBOX", "", kCombo | CBS_SORT, 0, 180, 216, 84, 12},
    {kIdAddFunction, "BUTTON", "Add function", kButton, 0, 270, 216, 66, 14},
    {kIdOpList, WC_LISTVIEWA, "", kList, 0, 12, 234, 325, 90},
    {kIdOpAdd, "BUTTON", "Add", kButton, 0, 348, 234, 50, 14},
    {kIdOpDelete, "BUTTON", "Delete", kButton, 0, 349, 252, 50, 14},
    {kIdOpChange, "BUTTON", "Change", kButton, 0, 349, 271, 50, 14},
    {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 246, 336, 47, 14},
    {IDCANCEL, "BUTTON", "Cancel", kButton, 0, 300, 336, 47, 14},
    {IDHELP, "BUTTON", "Help", kButton, 0, 354, 336, 47, 14},
};

// A value field's catalogue side: the bare values of its list's items, the name the
// list was filled for, and what a row click put in the field.
struct ValueField {
    int id;
    // The field whose text selects the catalogue entry that supplies this field's values.
    int nameId;
    bool target;  // the target catalogue (operations), else the source catalogue
    // Each combo item's data is an index into this vector, because the item's text may also carry
    // a description and may have been cut.
    std::vector<std::string> bare;
    std::string filledFor;
    // Kept apart from filledFor because a change of object kinds makes the list stale even when
    // the name is the same.
    bool filled = false;
    std::string shownText;  // the field's text as the showing rule put it
    std::string shownValue; // the value behind it
};

// Copies of the rule's conditions and operations, held by value so that they outlive the deletion
// of the originals.
struct Snapshot {
    struct Condition {
        std::string name, value;
        int op;
    };
    struct Operation {
        std::string target, value;
        // Nonzero marks a distribution, which is put back without a target name.
        int distribution;
    };
    std::vector<Condition> conditions;
    std::vector<Operation> operations;
};

// Module-level while the dialog is open.
XrefRuleEditorState *g_state = nullptr;
// Both list wrappers are opened in onInit and closed and cleared on WM_DESTROY.
HlvLv *g_condLv = nullptr;
HlvLv *g_opLv = nullptr;
// One bit for each checked object kind, 1 << kind: kinds 0 and 2 together give 1 + 4 = 5.
int g_kindSet = 0;
// The kind set each name list was last filled for. No kind set equals -1, so the first drop-down
// after opening fills the list.
int g_namesFilledFor[3] = {-1, -1, -1};  // 1060, 1064, 1062
// Entry 0 is the condition's value and entry 1 the operation's; the code below uses these indexes
// as literals.
ValueField g_values[2] = {{kIdCondValue, kIdCondName, false, {}, {}, false, {}, {}},
                          {kIdOpValue, kIdTarget, true, {}, {}, false, {}, {}}};
// Taken in onInit before any edit is possible, and read back on Cancel.
Snapshot g_snapshot;

// The result may be null, so the loops over it test the pointer before the first entry.
const XrefAttributeCatalogEntry *catalogue(bool target) {
    return target ? g_state->targetCatalogue : g_state->sourceCatalogue;
}

// The range test must come before the shift, since shifting by a negative count is undefined. With
// a set of 5 (binary 101), kind 2 is in the set and kind 1 is not.
bool inSet(int32_t kind) { return kind >= 0 && kind <= 5 && (g_kindSet & (1 << kind)); }

// Walks a list of texts each ended by a zero byte, the list ended by an empty text.
const char *nextText(const char *p) { return p + strlen(p) + 1; }

// The description of value under name in the catalogue, "" when none.
std::string describe(const XrefAttributeCatalogEntry *cat, const std::string &name, const std::string &value) {
    // The catalogue is an array ended by an entry with a null name. The same name may occur in
    // several entries, so the search goes on until one yields a description.
    for (const XrefAttributeCatalogEntry *e = cat; e && e->name; ++e) {
        if (!inSet(e->kind) || name != e->name || !e->values || !e->texts) continue;
        // The descriptions run parallel to the values: t must advance once for each value passed,
        // or a value would get its neighbour's text.
        const char *t = e->texts;
        for (const char *v = e->values; *v; v = nextText(v)) {
            if (value == v) {
                // An empty text here means the descriptions ran out before this value. The break
                // leaves this entry only, so a later entry of the same name can still supply one.
                if (*t) return t;
                break;
            }
            if (*t) t = nextText(t);  // the descriptions end before the values: none left
        }
    }
    return "";
}

// Drops the combo's selection before setting the text. Otherwise readValue would find the old item
// still selected and return its value instead of the new text. Plain edit fields have no selection
// of this kind, hence the test.
void setComboText(HWND dlg, int id, const std::string &text) {
    if (g_state->extendedTemplate) SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetDlgItemTextA(dlg, id, text.c_str());
}

// The showing rule: the value with its description, cut to 255 characters; what was
// shown is remembered, so that reading it back gives the value itself.
void showValue(HWND dlg, ValueField &f, const std::string &value, const std::string &name) {
    std::string text = value;
    if (g_state->extendedTemplate) {
        // A value "12" described as "Road" is shown as "12 Road"; readValue turns that text back
        // into "12".
        const std::string d = describe(catalogue(f.target), name, value);
        if (!d.empty()) text += " " + d;
    }
    text = cut(text, kShownMax);
    setComboText(dlg, f.id, text);
    // The text is remembered after cutting, because the comparison in readValue is made against
    // what the field really holds.
    f.shownText = text;
    f.shownValue = value;
}

// The reading rule: a chosen list item's bare value, else the text as typed (or the
// value behind a shown text).
std::string readValue(HWND dlg, const ValueField &f) {
    // Without a catalogue there are no items with indexes into bare, so the text alone counts.
    if (g_state->extendedTemplate && catalogue(f.target)) {
        const LRESULT sel = SendDlgItemMessageA(dlg, f.id, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when no item is selected, as after setComboText.
        if (sel >= 0) {
            const LRESULT index = SendDlgItemMessageA(dlg, f.id, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
            // The item data is checked against the vector's size before use, so an item without a
            // valid index falls through to the text.
            if (index >= 0 && static_cast<size_t>(index) < f.bare.size()) return f.bare[static_cast<size_t>(index)];
        }
    }
    const std::string text = readText(dlg, f.id, kValueMax);
    // An unchanged shown text stands for the value behind it. Once the user alters a single
    // character the whole text is taken as typed, including what was the description.
    if (!f.shownText.empty() && text == f.shownText) return f.shownValue;
    return text;
}

// CB_RESETCONTENT also empties the edit part of the combo, so the user's text is read first and
// put back afterwards.
void resetCombo(HWND dlg, int id) {
    const std::string text = readText(dlg, id, kValueMax);
    SendDlgItemMessageA(dlg, id, CB_RESETCONTENT, 0, 0);
    SetDlgItemTextA(dlg, id, text.c_str());
}

// Names of the catalogue entries of the set; with split fields of the table's records
// whose source is among them. Sorted by byte value, each once.
void fillNames(HWND dlg, int id, int slot, bool target) {
    // Reopening the drop-down with the same kinds checked keeps the list. A changed set differs
    // from the stored one and causes a refill.
    if (g_namesFilledFor[slot] == g_kindSet) return;
    g_namesFilledFor[slot] = g_kindSet;
    resetCombo(dlg, id);
    // With no kind checked no entry can match, so the list is left empty.
    if (!g_kindSet) return;
    std::vector<std::string> names;
    for (const XrefAttributeCatalogEntry *e = catalogue(target); e && e->name; ++e)
        if (inSet(e->kind)) names.push_back(e->name);
    // Split fields are produced from source attributes, so they are offered for conditions and
    // field references but not for targets.
    if (!target && g_state->table) {
        // The array holds pointers into the strings of names, so names must not change until the
        // results have been copied out. If the array cannot be created, the catalogue names are
        // listed alone.
        DynArray *array = pArrCreate(sizeof(const char *));
        if (array) {
            for (const std::string &n : names) {
                const char *p = n.c_str();
                pArrAppend(array, &p);
            }
            vXrefAddSplitFieldNames(g_state->table, array, g_kindSet);
            // Copied into strings before the array is freed and before names, which owns some of
            // the texts pointed to, is replaced.
            std::vector<std::string> all;
            for (int i = 0; i < iArrCount(array); ++i) all.push_back(*static_cast<const char **>(pArrGet(array, i)));
            vArrFree(array);
            names = std::move(all);
        }
    }
    // Sorting must come first because std::unique removes only equal neighbours.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &n : names) SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
}

// The values the catalogue lists for the name in the paired field, with descriptions.
void fillValues(HWND dlg, ValueField &f) {
    const std::string name = readText(dlg, f.nameId, kXrefNameSize - 1);
    // The list depends on the name and on the kinds. A new name is noticed here, while a click on
    // a kind box clears the filled flag.
    if (f.filled && f.filledFor == name) return;
    f.filled = true;
    f.filledFor = name;
    resetCombo(dlg, f.id);
    // Must be emptied together with the combo, since the new items number their data from 0 again.
    f.bare.clear();
    std::vector<std::pair<std::string, std::string>> items;  // value, description
    for (const XrefAttributeCatalogEntry *e = catalogue(f.target); e && e->name; ++e) {
        if (name != e->name || !e->values || !inSet(e->kind)) continue;
        // Stays null when the entry has no descriptions, and stops at the ending empty text when
        // there are fewer descriptions than values. The remaining values then get an empty
        // description.
        const char *t = e->texts;
        for (const char *v = e->values; *v; v = nextText(v)) {
            std::string d = t && *t ? t : "";
            items.emplace_back(v, d);
            if (t && *t) t = nextText(t);
        }
    }
    // The sort is stable so that equal values keep catalogue order and the first one's description
    // wins. From (2, b), (1, a), (2, c) the list becomes "1 a" and "2 b".
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && items[i].first == items[i - 1].first) continue;
        const std::string shown = cut(items[i].second.empty() ? items[i].first : items[i].first + " " + items[i].second,
                                      kShownMax);
        const LRESULT at = SendDlgItemMessageA(dlg, f.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        // An item that could not be added gets no entry in bare, which keeps the indexes in step
        // with the list.
        if (at < 0) continue;
        // The size before the push is the index the value is about to take.
        SendDlgItemMessageA(dlg, f.id, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(f.bare.size()));
        f.bare.push_back(items[i].first);
    }
}

// Must run after every change of the kind boxes, as the catalogue filter looks at g_kindSet and
// not at the controls. Boxes of kinds 0 and 3 give 1 + 8 = 9.
void readKindSet(HWND dlg) {
    g_kindSet = 0;
    for (const auto &b : kKindBoxes)
        if (boDlgIsChecked(dlg, b.id)) g_kindSet |= 1 << b.kind;
}

// Gives -1 unless exactly one row is selected. Callers use the row number directly as the index in
// the rule, which relies on the lists being filled in the rule's order.
int selectedIndex(HlvLv *lv) {
    if (iHlvLvSelectedGetCount(lv) != 1) return -1;
    return iHlvLvItemIndexGet(lv, pHlvLvSelectedGetFirst(lv));
}

// AND/OR has a meaning only between two conditions or more. Delete and Change need a selected row,
// so this is called again after each change of selection or of the rule.
void enableCommands(HWND dlg) {
    vDlgEnable(dlg, kIdAndOr, iXrefRuleConditionCount(g_state->rule) > 1);
    const bool cond = selectedIndex(g_condLv) >= 0;
    vDlgEnable(dlg, kIdCondDelete, cond);
    vDlgEnable(dlg, kIdCondChange, cond);
    const bool op = selectedIndex(g_opLv) >= 0;
    vDlgEnable(dlg, kIdOpDelete, op);
    vDlgEnable(dlg, kIdOpChange, op);
}

// Functions can be inserted only while the value is marked as an expression.
void followFx(HWND dlg) {
    const bool fx = boDlgIsChecked(dlg, kIdFx);
    vDlgEnable(dlg, kIdAddFunction, fx);
    vDlgEnable(dlg, kIdFunction, fx);
}

// Rebuilds the rows from the rule rather than patching one, so the row numbers match the rule's
// indexes again after an add or a delete.
void fillConditions() {
    vHlvLvDeleteAll(g_condLv);
    char name[kXrefNameSize];
    // A reusable buffer of the full value size. It is read through c_str() so that the text ends
    // at the first zero and not at the buffer's end.
    std::string value(kXrefValueSize, '\0');
    int op = 0;
    // The index has no separate count to stop at: the loop ends when the rule reports no condition
    // at i.
    for (int i = 0; boXrefRuleGetCondition(g_state->rule, name, sizeof name, value.data(), kXrefValueSize, &op, i); ++i) {
        HlvLvItem *item = pHlvLvItemAdd(g_condLv, name);
        if (!item) continue;
        char symbol[10];
        // An operator code outside the table is shown as "?".
        boXrefOperatorText(op, symbol, sizeof symbol);
        vHlvLvItemSet(g_condLv, item, 1, symbol);
        vHlvLvItemSet(g_condLv, item, 2, value.c_str());
    }
    vHlvLvRefresh(g_condLv);
}

void fillOperations() {
    vHlvLvDeleteAll(g_opLv);
    char target[kXrefNameSize];
    std::string value(kXrefValueSize, '\0');
    int distribution = 0;
    for (int i = 0;
         boXrefRuleGetOperation(g_state->rule, target, sizeof target, &distribution, value.data(), kXrefValueSize, i);
         ++i) {
        // A distribution has no target to show, so a label takes the place of the name.
        HlvLvItem *item = pHlvLvItemAdd(g_opLv, distribution ? sHlvPoGetText("(Distribution applayer)") : target);
        if (!item) continue;
        vHlvLvItemSet(g_opLv, item, 1, value.c_str());
    }
    vHlvLvRefresh(g_opLv);
}

void takeSnapshot() {
    // Starts from an empty snapshot, as the module-level one still holds what the previous dialog
    // left in it.
    g_snapshot = Snapshot{};
    char name[kXrefNameSize];
    // The values are pushed as c_str(), so each saved string has the length of its text and not of
    // this buffer.
    std::string value(kXrefValueSize, '\0');
    int op = 0;
    for (int i = 0; boXrefRuleGetCondition(g_state->rule, name, sizeof name, value.data(), kXrefValueSize, &op, i); ++i)
        g_snapshot.conditions.push_back({name, value.c_str(), op});
    int distribution = 0;
    for (int i = 0;
         boXrefRuleGetOperation(g_state->rule, name, sizeof name, &distribution, value.data(), kXrefValueSize, i); ++i)
        g_snapshot.operations.push_back({name, value.c_str(), distribution});
}

// Cancel leaves the rule's conditions and operations as they were at opening.
void restoreSnapshot() {
    XrefRule *rule = g_state->rule;
    // Deleting at index 0 moves the next condition up, so repeating it until it fails empties the
    // list.
    while (boXrefRuleDeleteCondition(rule, 0)) {
    }
    while (boXrefRuleDeleteOperation(rule, 0)) {
    }
    // Put back in the saved order, since list rows and rule indexes go by position.
    for (const auto &c : g_snapshot.conditions) vXrefRuleAddCondition(rule, c.name.c_str(), c.value.c_str(), c.op);
    for (const auto &o : g_snapshot.operations) {
        if (o.distribution)
            vXrefRuleAddDistribution(rule, o.value.c_str());
        else
            vXrefRuleAddOperation(rule, o.target.c_str(), o.value.c_str());
    }
}

// lv is a reference to the caller's pointer, so the wrapper opened here ends up in g_condLv or
// g_opLv.
void openList(HWND dlg, HlvLv *&lv, int id, const char *titles, const int *widths, int columns) {
    lv = pHlvLvOpen(dlg, id);
    vHlvLvSetExDataSize(lv, 8);
    vHlvLvSingleSelect(lv);
    xrefui::addColumns(lv, titles, 199, widths, columns);
}

void onInit(HWND dlg, XrefRuleEditorState *state) {
    // Set before anything else, because the helpers called below reach the rule and the template
    // kind through it.
    g_state = state;
    g_kindSet = 0;
    // The controls are new and empty, so what was remembered about an earlier dialog's lists must
    // be dropped. A stale match would leave a drop-down unfilled.
    for (int &n : g_namesFilledFor) n = -1;
    for (ValueField &f : g_values) {
        f.bare.clear();
        f.filled = false;
        f.filledFor.clear();
        f.shownText.clear();
        f.shownValue.clear();
    }
    takeSnapshot();
    SetWindowTextA(dlg, sHlvPoGetText("Edit X-ref item"));
    const WINDLGITEM *items = state->extendedTemplate ? kExtendedItems : kPlainItems;
    const size_t count = state->extendedTemplate ? std::size(kExtendedItems) : std::size(kPlainItems);
    // Items without text are fields the user fills, and id -1 marks a static sign that is not
    // addressed again, so both are skipped.
    for (size_t i = 0; i < count; ++i)
        if (items[i].text && items[i].text[0] && items[i].id != -1)
            SetDlgItemTextA(dlg, items[i].id, sHlvPoGetText(items[i].text));
    // The extended layout does not offer the import/export choice. As the import box is left
    // unchecked, OK stores the import flag as 0.
    if (state->extendedTemplate) {
        vDlgEnable(dlg, kIdImport, 0);
        vDlgEnable(dlg, kIdExport, 0);
        vDlgCheck(dlg, kIdImport, 0);
        vDlgCheck(dlg, kIdExport, 0);
    }
    vDlgShow(dlg, 1032, state->pointClouds);
    const int condWidths[3] = {100, 30, 140};
    const int opWidths[2] = {250, 250};
    openList(dlg, g_condLv, kIdCondList, "Name;Opr;Value", condWidths, 3);
    openList(dlg, g_opLv, kIdOpList, "Name;Value", opWidths, 2);
    // Both words are translated as one string and split at the semicolon. If a translation has no
    // semicolon, its whole text becomes the first entry and "OR" the second.
    char andOr[64];
    sStrCopyN(andOr, sHlvPoGetText("AND;OR"), sizeof andOr);
    char *semi = strchr(andOr, ';');
    if (semi) *semi = 0;
    iDlgCbAdd(dlg, kIdAndOr, andOr);
    iDlgCbAdd(dlg, kIdAndOr, semi ? semi + 1 : "OR");
    // Entry 0 is AND and entry 1 is OR; onOk relies on the same order when it stores the mode.
    boDlgCbSetSel(dlg, kIdAndOr, iXrefRuleGetMode(state->rule) == kXrefModeOr ? 1 : 0);
    for (const char *op : kOperators) iDlgCbAdd(dlg, kIdOperator, op);
    boDlgCbSetSel(dlg, kIdOperator, 0);
    if (!state->extendedTemplate) {
        vDlgCheck(dlg, kIdImport, iXrefRuleGetImport(state->rule) ? 1 : 0);
        vDlgCheck(dlg, kIdExport, iXrefRuleGetImport(state->rule) ? 0 : 1);
    }
    // An expression engine is optional; without one the function list stays empty.
    if (state->engine && state->extendedTemplate)
        for (int i = 0; i < iExprGetFunctionCount(state->engine); ++i)
            if (const char *name = sExprGetFunctionName(state->engine, i)) iDlgCbAdd(dlg, kIdFunction, name);
    // A new rule starts with the kinds kept in the state, which onOk updates, so the choice can
    // carry over from one added rule to the next. An existing rule is shown from its own data.
    if (state->add) {
        for (int i = 0; i < 6; ++i) vDlgCheck(dlg, kKindBoxes[i].id, state->kinds[i]);
    } else {
        fillConditions();
        fillOperations();
        SetDlgItemTextA(dlg, kIdDescr, sXrefRuleGetDescription(state->rule));
        for (const auto &b : kKindBoxes) vDlgCheck(dlg, b.id, boXrefRuleHasKind(state->rule, b.kind));
    }
    // Has to follow the checking of the kind boxes, from which it takes the set.
    readKindSet(dlg);
    followFx(dlg);
    // WM_INITDIALOG returns FALSE so that Windows leaves the focus here.
    SetFocus(GetDlgItem(dlg, kIdCondValue));
    enableCommands(dlg);
}

// Copies the clicked row into the entry fields for editing. It reads from the rule because the
// list shows an operator symbol or a distribution label instead of the stored data.
void onRowClick(HWND dlg, int listId) {
    if (listId == kIdCondList) {
        const int index = selectedIndex(g_condLv);
        if (index < 0) return;
        char name[kXrefNameSize];
        std::string value(kXrefValueSize, '\0');
        int op = 0;
        if (!boXrefRuleGetCondition(g_state->rule, name, sizeof name, value.data(), kXrefValueSize, &op, index)) return;
        setComboText(dlg, kIdCondName, name);
        showValue(dlg, g_values[0], value.c_str(), name);
        // For a code outside the table the operator field keeps its present content.
        if (op >= 0 && op < kOperatorCount) {
            boDlgCbSetSel(dlg, kIdOperator, op);
            SetDlgItemTextA(dlg, kIdOperator, kOperators[op]);
        }
    } else {
        const int index = selectedIndex(g_opLv);
        if (index < 0) return;
        char target[kXrefNameSize];
        std::string value(kXrefValueSize, '\0');
        int distribution = 0;
        if (!boXrefRuleGetOperation(g_state->rule, target, sizeof target, &distribution, value.data(), kXrefValueSize,
                                    index))
            return;
        vDlgCheck(dlg, kIdDistribution, distribution);
        // A distribution takes no target, so the field is locked just as when the user checks the
        // box.
        vDlgEnable(dlg, kIdTarget, !distribution);
        setComboText(dlg, kIdTarget, target);
        showValue(dlg, g_values[1], value.c_str(), target);
        // A leading "=" is what marks a value as an expression; the fx box only mirrors it. For an
        // empty value the first character is the ending zero, so the box is cleared.
        vDlgCheck(dlg, kIdFx, value[0] == '=');
        followFx(dlg);
    }
}

void error(const std::string &text) { iMsgError(text.c_str()); }

// Checks the entry fields, then adds a condition or overwrites the selected one. The rule stays
// untouched when a check fails.
void onCondition(HWND dlg, bool change) {
    const std::string name = readText(dlg, kIdCondName, kXrefNameSize - 1);
    const std::string value = readValue(dlg, g_values[0]);
    // The whole typed text is compared: "!=x" is no operator.
    const std::string opText = readText(dlg, kIdOperator, 63);
    if (name.empty()) {
        error(sHlvPoGetText("ERROR: Attribute name must be specified"));
        return;
    }
    const int op = iXrefOperatorIndex(opText.c_str());
    if (op < 0) {
        error(strCnvMessage("ERROR: operator '%s' not understood", opText.c_str()));
        return;
    }
    if (change) {
        const int index = selectedIndex(g_condLv);
        // With no selected row, or when the rule refuses the change, nothing happens and no
        // message is shown.
        if (index < 0 || !boXrefRuleSetCondition(g_state->rule, name.c_str(), value.c_str(), op, index)) return;
    } else {
        vXrefRuleAddCondition(g_state->rule, name.c_str(), value.c_str(), op);
    }
    fillConditions();
}

void onOperation(HWND dlg, bool change) {
    // The plain layout has no distribution box, so its operations need a target name.
    const bool distribution = g_state->extendedTemplate && boDlgIsChecked(dlg, kIdDistribution);
    std::string name;
    if (!distribution) {
        name = readText(dlg, kIdTarget, kXrefNameSize - 1);
        if (name.empty()) {
            error(sHlvPoGetText("ERROR: Attribute name must be specified"));
            return;
        }
    }
    const std::string value = readValue(dlg, g_values[1]);
    // Indexing an empty string gives a zero character, so an empty value counts as plain text.
    // Without an engine expressions are stored unchecked.
    if (g_state->engine && value[0] == '=') {
        // Old errors are cleared first so that message 0 belongs to this check.
        vExprClearErrors(g_state->engine);
        // The "=" is a marker and not part of the expression, so "=a+b" is checked as "a+b".
        if (!boExprCheck(g_state->engine, value.c_str() + 1)) {
            const char *message = sExprGetErrorMessage(g_state->engine, 0);
            error(strCnvMessage("Expression error: %s", cut(message ? message : "", 511).c_str()));
            return;
        }
    }
    if (change) {
        const int index = selectedIndex(g_opLv);
        if (index < 0) return;
        if (distribution)
            boXrefRuleSetDistribution(g_state->rule, value.c_str(), index);
        else
            boXrefRuleSetOperation(g_state->rule, name.c_str(), value.c_str(), index);
    } else if (distribution) {
        vXrefRuleAddDistribution(g_state->rule, value.c_str());
    } else {
        vXrefRuleAddOperation(g_state->rule, name.c_str(), value.c_str());
    }
    fillOperations();
}

// Puts text in the operation's value field; an insertion that does not fit changes
// nothing.
void setOpValue(HWND dlg, const std::string &value) {
    if (value.size() > static_cast<size_t>(kValueMax)) return;
    // Setting the text this way also drops a selected list item, which would otherwise hide the
    // new text from readValue.
    setComboText(dlg, kIdOpValue, value);
}

// Appends to the end of the value, not at the caret. Field "Width" added to "=2*" gives
// "=2*%Width%", while a function name is added as it stands. Reading through readValue keeps a
// shown description out of the result.
void onInsert(HWND dlg, int sourceId, bool asField) {
    const std::string name = readText(dlg, sourceId, 63);
    if (name.empty()) return;
    setOpValue(dlg, readValue(dlg, g_values[1]) + (asField ? "%" + name + "%" : name));
}

// Adds or removes the leading "=", so "a+b" becomes "=a+b" and back. A value that already agrees
// with the box is left alone, so no second "=" is added.
void onFx(HWND dlg) {
    std::string value = readValue(dlg, g_values[1]);
    const bool fx = boDlgIsChecked(dlg, kIdFx);
    if (fx && value[0] != '=')
        setOpValue(dlg, "=" + value);
    else if (!fx && value[0] == '=')
        setOpValue(dlg, value.substr(1));
    followFx(dlg);
}

void onOk(HWND dlg) {
    ConverterContext *ctx = g_state->ctx;
    // The scan file name is remembered in the settings file only when a path is set and the
    // context is not in system mode. A failure to open the file does not stop the OK.
    if (ctx && ctx->settingsIniPath[0] && !ctx->systemMode) {
        if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 1)) {
            boHlvInifSetSection(ini, "HlvCnv2");
            vHlvInifPutEntry(ini, "FileToScan", g_state->fileToScan ? g_state->fileToScan : "");
            boHlvInifSave(ini);
            vHlvInifClose(ini);
        }
    }
    XrefRule *rule = g_state->rule;
    // Only the import side is stored; export is simply its absence.
    vXrefRuleSetImport(rule, boDlgIsChecked(dlg, kIdImport) ? 1 : 0);
    // No selection gives an index below 1 and is therefore stored as AND.
    vXrefRuleSetMode(rule, iDlgCbGetSel(dlg, kIdAndOr) > 0 ? kXrefModeOr : kXrefModeAnd);
    vXrefRuleSetDescription(rule, readText(dlg, kIdDescr, 99).c_str());
    for (int i = 0; i < 6; ++i) {
        const int on = boDlgIsChecked(dlg, kKindBoxes[i].id) ? 1 : 0;
        vXrefRuleSetKind(rule, kKindBoxes[i].kind, on);
        // Also kept in the caller's state, from which onInit checks the boxes for the next added
        // rule.
        g_state->kinds[i] = on;
    }
    // Conditions and operations need no saving here, as the buttons have already written them to
    // the rule.
    EndDialog(dlg, 1);
}

// Lets the default branch of WM_COMMAND tell the kind boxes from ids it does not handle.
bool isKindBox(int id) {
    for (const auto &b : kKindBoxes)
        if (b.id == id) return true;
    return false;
}

}  // namespace

const WINDLGTEMPLATE kXrefRecordTemplate = {"XREF_RECORD", "Edit X-ref item", kFrame, 0, 0, 0, 312, 248,
                                            "MS Sans Serif", 8, kPlainItems,
                                            static_cast<int>(std::size(kPlainItems))};
const WINDLGTEMPLATE kXrefRecord3Template = {"XREF_RECORD_3", "Edit X-ref item", kFrame, 0, 0, 0, 408, 358,
                                             "MS Sans Serif", 8, kExtendedItems,
                                             static_cast<int>(std::size(kExtendedItems))};

// Matches the whole text exactly, so " =" or "==" gives -1, as does null.
int iXrefOperatorIndex(const char *text) {
    if (!text) return -1;
    for (int i = 0; i < kOperatorCount; ++i)
        if (strcmp(text, kOperators[i]) == 0) return i;
    return -1;
}

// Fills the buffer in either case: an unknown index yields "?" and the result 0.
int boXrefOperatorText(int index, char *buffer, int size) {
    const bool known = index >= 0 && index < kOperatorCount;
    sStrCopyN(buffer, known ? kOperators[index] : "?", size);
    return known ? 1 : 0;
}

INT_PTR CALLBACK DlgProcXrefRecord(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        onInit(dlg, reinterpret_cast<XrefRuleEditorState *>(lParam));
        // FALSE keeps the focus that onInit has set.
        return FALSE;
    case WM_NOTIFY: {
        const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
        if (!hdr || (hdr->idFrom != kIdCondList && hdr->idFrom != kIdOpList)) return FALSE;
        HlvLv *lv = hdr->idFrom == kIdCondList ? g_condLv : g_opLv;
        // The owner-data list asks for its row texts here; left unanswered, the rows would show no
        // text.
        if (hdr->code == LVN_GETDISPINFO) {
            vHlvLvDispInfoGet(lv, lParam);
        } else if (hdr->code == NM_CLICK) {
            onRowClick(dlg, static_cast<int>(hdr->idFrom));
            enableCommands(dlg);
        } else if (hdr->code == LVN_ITEMCHANGED) {
            // Covers selection changes that come without a click, such as with the arrow keys.
            enableCommands(dlg);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        // Controls can send WM_COMMAND before the first WM_INITDIALOG has set the state.
        if (!g_state) return FALSE;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        const bool extended = g_state->extendedTemplate != 0;
        // Lists are filled at the moment they open, so they reflect the kinds and the name as they
        // are then.
        if (extended && code == CBN_DROPDOWN) {
            if (id == kIdCondName) fillNames(dlg, id, 0, false);
            else if (id == kIdField) fillNames(dlg, id, 1, false);
            else if (id == kIdTarget) fillNames(dlg, id, 2, true);
            else if (id == kIdCondValue) fillValues(dlg, g_values[0]);
            else if (id == kIdOpValue) fillValues(dlg, g_values[1]);
            return TRUE;
        }
        // On CBN_SELCHANGE the edit part still shows the old text. readValue looks at the selected
        // item first and so already gets the new value.
        if (extended && id == kIdOpValue && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
            vDlgCheck(dlg, kIdFx, readValue(dlg, g_values[1])[0] == '=');
            followFx(dlg);
            return TRUE;
        }
        switch (id) {
        case kIdCondAdd: onCondition(dlg, false); break;
        case kIdCondChange: onCondition(dlg, true); break;
        case kIdCondDelete:
            if (boXrefRuleDeleteCondition(g_state->rule, selectedIndex(g_condLv))) fillConditions();
            break;
        case kIdOpAdd: onOperation(dlg, false); break;
        case kIdOpChange: onOperation(dlg, true); break;
        case kIdOpDelete:
            if (boXrefRuleDeleteOperation(g_state->rule, selectedIndex(g_opLv))) fillOperations();
            break;
        case kIdAddField:
            // The field and function pickers exist only in the extended layout.
            if (extended) onInsert(dlg, kIdField, true);
            break;
        case kIdAddFunction:
            if (extended) onInsert(dlg, kIdFunction, false);
            break;
        case kIdFx:
            if (extended && code == BN_CLICKED) onFx(dlg);
            break;
        case kIdDistribution:
            if (extended && code == BN_CLICKED) vDlgEnable(dlg, kIdTarget, !boDlgIsChecked(dlg, kIdDistribution));
            break;
        // The dialog is ending, so this returns without the update of the buttons below.
        case IDOK: onOk(dlg); return TRUE;
        case IDCANCEL:
            // The rule must be put back before the dialog ends, since the edits were made directly
            // in it.
            restoreSnapshot();
            EndDialog(dlg, 0);
            return TRUE;
        case IDHELP: vCnvShowHelpTopic("DlgXrefItem", g_state->ctx); return TRUE;
        default:
            if (isKindBox(id) && code == BN_CLICKED) {
                // The value lists are marked stale by hand. The name lists need no mark, as
                // fillNames compares the new set with the one it last used.
                readKindSet(dlg);
                g_values[0].filled = false;
                g_values[1].filled = false;
                break;
            }
            return FALSE;
        }
        // Reached after the commands that may have changed the rule or the selection.
        enableCommands(dlg);
        return TRUE;
    }
    // The wrappers belong to this dialog's controls, so they are closed with it and the pointers
    // cleared.
    case WM_DESTROY:
        vHlvLvClose(g_condLv);
        vHlvLvClose(g_opLv);
        g_condLv = g_opLv = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
