// The split-record editors: "XREF_SPLITRECORDS" edits the table's user-defined fields
// (split records) with a live preview, "XREF_SPLITFIELD" one field. Both act on the
// table's split-edit copy; the table editor keeps or drops it.
#include "ui/xref/xref_editor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/msg.h"
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/attrlist.h"
#include "core/help.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hlvlib/lv.h"
#include "ui/dialogbase.h"
#include "ui/xref/xref_dlg_util.h"
#include "xref/xref.h"

using xrefui::kKindBoxes;
using xrefui::readText;

namespace {

// Lets the user define how an attribute's value is cut into named fields, by a separator or by
// position and length. The main dialog writes each change directly to the current record of the
// table and then refreshes lists, buttons and preview from it. The field dialog instead works on a
// small exchange record, which is copied to the real field only after OK. Rows of both lists carry
// raw pointers to records or fields, so a list must be refilled whenever one of its objects is
// deleted.
constexpr int kIdSource = 1040;
constexpr int kIdAddRecord = 1000;
constexpr int kIdDeleteRecord = 1001;
constexpr int kIdRecords = 1102;
constexpr int kIdDelimited = 1120;
constexpr int kIdFixed = 1121;
constexpr int kIdTab = 1128;
constexpr int kIdSpace = 1129;
constexpr int kIdOther = 1130;
constexpr int kIdOtherText = 1060;
constexpr int kIdFields = 1103;
constexpr int kIdUp = 1002;
constexpr int kIdDown = 1004;
constexpr int kIdAddField = 1003;
constexpr int kIdEditField = 1007;
constexpr int kIdDeleteField = 1008;
constexpr int kIdSample = 1061;
constexpr int kIdResult = 1062;

// These belong to the field dialog's own window, so 1060 can be the length here and the separator
// text in the records dialog.
constexpr int kIdFieldName = 1073;
constexpr int kIdFieldPos = 1065;
constexpr int kIdFieldLen = 1060;
constexpr int kIdAutoSet = 1020;

// The longest value an attribute holds: no field can start or reach beyond it.
constexpr int kMaxFieldNumber = kXrefValueSize - 1;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// WS_GROUP keeps the two sets of radio buttons apart: Delimited/Fixed-width form one,
// Tab/Space/Other another. Without it a click on Tab would clear Delimited. The record list has no
// LBS_SORT, so the rows keep the table's order.
const WINDLGITEM kRecordItems[] = {
    {1132, "BUTTON", "Source attribute", kChild | BS_GROUPBOX, 0, 6, 6, 174, 228},
    {kIdSource, "COMBOBOX", "", kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL, 0, 12, 18,
     78, 30},
    {kIdAddRecord, "BUTTON", "Add", kButton, 0, 96, 18, 36, 14},
    {kIdDeleteRecord, "BUTTON", "Delete", kButton, 0, 138, 18, 36, 14},
    {kIdRecords, "LISTBOX", "", kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 12, 36, 162, 192},
    {1133, "BUTTON", "Object type", kChild | BS_GROUPBOX, 0, 186, 6, 384, 29},
    {1023, "BUTTON", "Lines", kCheck, 0, 192, 18, 53, 10},
    {1028, "BUTTON", "Polygons", kCheck, 0, 246, 18, 53, 10},
    {1029, "BUTTON", "Points", kCheck, 0, 318, 18, 53, 10},
    {1030, "BUTTON", "Texts", kCheck, 0, 384, 18, 42, 10},
    {1031, "BUTTON", "Triangles", kCheck, 0, 432, 18, 42, 10},
    {1032, "BUTTON", "Pointclouds", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 486, 18, 60, 10},
    {1141, "BUTTON", "Split options", kChild | BS_GROUPBOX, 0, 186, 42, 384, 42},
    {kIdDelimited, "BUTTON", "Delimited", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 191, 54, 91, 10},
    {kIdFixed, "BUTTON", "Fixed-width", kChild | BS_AUTORADIOBUTTON, 0, 191, 67, 99, 10},
    {1135, "STATIC", "Field-separator", kChild | WS_GROUP, 0, 288, 54, 57, 8},
    {kIdTab, "BUTTON", "Tab", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 348, 54, 40, 10},
    {kIdSpace, "BUTTON", "Space", kChild | BS_AUTORADIOBUTTON, 0, 408, 54, 57, 10},
    {kIdOther, "BUTTON", "Other", kChild | BS_AUTORADIOBUTTON, 0, 474, 54, 38, 10},
    {kIdOtherText, "EDIT", "", kEdit | WS_GROUP, 0, 528, 54, 18, 12},
    {1144, "BUTTON", "Field definitions", kChild | BS_GROUPBOX, 0, 186, 90, 384, 144},
    {kIdFields, WC_LISTVIEWA, "",
     kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 0, 192, 102, 306,
     126},
    {kIdUp, "BUTTON", "Move up", kButton, 0, 510, 102, 48, 14},
    {kIdDown, "BUTTON", "Move down", kButton, 0, 510, 120, 48, 14},
    {kIdAddField, "BUTTON", "Add...", kButton, 0, 510, 174, 48, 14},
    {kIdEditField, "BUTTON", "Edit...", kButton, 0, 510, 193, 48, 14},
    {kIdDeleteField, "BUTTON", "Delete", kButton, 0, 510, 210, 48, 14},
    {1145, "BUTTON", "Preview", kChild | BS_GROUPBOX, 0, 6, 234, 564, 48},
    {1137, "STATIC", "Attribute value:", kChild, 0, 12, 246, 35, 8},
    {kIdSample, "EDIT", "", kEdit, 0, 12, 258, 162, 14},
    {1138, "STATIC", "Result:", kChild, 0, 192, 246, 30, 8},
    {kIdResult, "EDIT", "", kEdit | ES_READONLY, 0, 192, 258, 372, 14},
    {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 426, 294, 47, 14},
    {IDCANCEL, "BUTTON", "Cancel", kButton, 0, 474, 294, 47, 14},
    {IDHELP, "BUTTON", "Help", kButton, 0, 522, 294, 47, 14},
};

// ES_NUMBER blocks typed letters but not pasted ones, so the numbers are checked again on OK.
const WINDLGITEM kFieldItems[] = {
    {1136, "STATIC", "Field name", kChild, 0, 6, 8, 48, 8},
    {kIdFieldName, "EDIT", "", kEdit, 0, 72, 6, 114, 12},
    {1133, "STATIC", "Position", kChild, 0, 6, 24, 48, 8},
    {kIdFieldPos, "EDIT", "", kEdit | ES_NUMBER, 0, 72, 24, 24, 12},
    {1138, "STATIC", "(Fixed only)", kChild, 0, 108, 24, 77, 8},
    {1134, "STATIC", "Length", kChild, 0, 6, 42, 48, 8},
    {kIdFieldLen, "EDIT", "", kEdit | ES_NUMBER, 0, 72, 42, 24, 12},
    {1139, "STATIC", "(Fixed only)", kChild, 0, 108, 42, 78, 8},
    {kIdAutoSet, "BUTTON", "Set in result applayer automatically", kCheck, 0, 6, 60, 180, 10},
    {IDOK, "BUTTON", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 90, 84, 46, 13},
    {IDCANCEL, "BUTTON", "Cancel", kButton, 0, 138, 84, 47, 13},
};

// Items with an empty text are fields, combos and lists whose content is set elsewhere.
void setTexts(HWND dlg, const WINDLGITEM *items, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (items[i].text && items[i].text[0]) SetDlgItemTextA(dlg, items[i].id, sHlvPoGetText(items[i].text));
}

// A decimal field: empty reads as 0; anything but digits, or a number above max, fails.
bool readNumber(HWND dlg, int id, int max, int *value) {
    // On failure *value is left as it was.
    const std::string text = readText(dlg, id, 63);
    if (text.empty()) {
        *value = 0;
        return true;
    }
    int v = 0;
    // Comparing end with the end of the text rejects "12a", where parsing stops at the "a". A
    // number too large for an int sets ec, and "-3" parses but fails the test for v < 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > max) return false;
    *value = v;
    return true;
}

}  // namespace

namespace cnv {
namespace {

// Carries one field's settings into the field dialog and back, so that Cancel there leaves the
// real field alone.
struct FieldEditRecord {
    bool add;
    // Set by the caller from the record; when true, position and length have no meaning.
    bool delimited;
    std::string name;
    int position;
    int length;
    bool autoSet;
};

class FieldEditorDlg : public DialogBase {
public:
    // The record is not copied, so it must outlive the dialog.
    explicit FieldEditorDlg(FieldEditRecord *record) : DialogBase("XREF_SPLITFIELD"), record_(record) {}

    void onInitDialog() override {
        SetWindowTextA(hwnd_, sHlvPoGetText(record_->add ? "Add field" : "Edit field"));
        setTexts(hwnd_, kFieldItems, std::size(kFieldItems));
        // Delimited fields are taken by their order in the record, not by place, so these inputs
        // are locked and left empty.
        vDlgEnable(hwnd_, kIdFieldPos, !record_->delimited);
        vDlgEnable(hwnd_, kIdFieldLen, !record_->delimited);
        SetDlgItemTextA(hwnd_, kIdFieldName, record_->name.c_str());
        if (!record_->delimited) {
            SetDlgItemTextA(hwnd_, kIdFieldPos, std::to_string(record_->position).c_str());
            SetDlgItemTextA(hwnd_, kIdFieldLen, std::to_string(record_->length).c_str());
        }
        vDlgCheck(hwnd_, kIdAutoSet, record_->autoSet);
    }

    // Reports the first invalid input and returns false. The exchange record is written only after
    // every check has passed, so it holds no half-accepted input.
    bool onOk() override {
        std::string name = readText(hwnd_, kIdFieldName, 255);
        const size_t first = name.find_first_not_of(" \t\r\n");
        // Trims blanks at both ends: in "  Road " the first kept character is at 2 and the last at
        // 5, so 5 - 2 + 1 = 4 characters remain. A name of blanks alone has no first character and
        // becomes empty.
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        if (name.empty()) {
            iMsgError(sHlvPoGetText("Field name cannot be empty"));
            return false;
        }
        const bool autoSet = boDlgIsChecked(hwnd_, kIdAutoSet) != 0;
        int position = 0, length = 0;
        if (!record_->delimited) {
            // An empty position reads as 0 and is accepted.
            if (!readNumber(hwnd_, kIdFieldPos, kMaxFieldNumber, &position)) {
                iMsgError(sHlvPoGetText("Invalid field position"));
                return false;
            }
            // An empty length also reads as 0, but a field must take at least one character, so it
            // is rejected here.
            if (!readNumber(hwnd_, kIdFieldLen, kMaxFieldNumber, &length) || length < 1) {
                iMsgError(sHlvPoGetText("Invalid field length"));
                return false;
            }
        }
        record_->name = name;
        record_->autoSet = autoSet;
        record_->position = position;
        record_->length = length;
        return true;
    }

private:
    FieldEditRecord *record_;
};

// Shows the table's split records on the left and the current record's options and fields on the
// right. load() switches the right side to another record; the command handlers change the record
// and refresh the parts that depend on it.
class SplitAttributeEditorDlg : public DialogBase {
public:
    explicit SplitAttributeEditorDlg(SplitEditorParams *params)
        : DialogBase("XREF_SPLITRECORDS"), params_(params) {}
    // The two attribute lists are created by preview() and belong to this object, as does the list
    // wrapper.
    ~SplitAttributeEditorDlg() override {
        vAttrListFree(source_);
        vAttrListFree(result_);
        vHlvLvClose(lv_);
    }

    void onInitDialog() override {
        SetWindowTextA(hwnd_, sHlvPoGetText("User field definitions"));
        setTexts(hwnd_, kRecordItems, std::size(kRecordItems));
        std::vector<std::string> names;
        for (const XrefAttributeCatalogEntry *e = params_->sourceCatalogue; e && e->name; ++e) names.push_back(e->name);
        std::sort(names.begin(), names.end());
        // The catalogue may name an attribute in several entries. Sorting puts equal names side by
        // side so that unique can drop the repeats.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string &n : names) iDlgCbAdd(hwnd_, kIdSource, n.c_str());
        vHlvLvClose(lv_);
        lv_ = pHlvLvOpen(hwnd_, kIdFields);
        // The eight extra bytes of each row hold its SplitField pointer, written in fillFields.
        vHlvLvSetExDataSize(lv_, 8);
        vHlvLvColumnAdd(lv_, sHlvPoGetText("Name"), 300, 0, 0);
        vHlvLvColumnAdd(lv_, sHlvPoGetText("Position"), 120, 1, 0);
        vHlvLvColumnAdd(lv_, sHlvPoGetText("Length"), 120, 1, 0);
        vHlvLvColumnAdd(lv_, sHlvPoGetText("Auto set"), 40, 0, 0);
        vHlvLvSingleSelect(lv_);
        fillRecords();
        // With no record to show, load(nullptr) clears and disables the right side.
        if (iDlgLbCount(hwnd_, kIdRecords) == 0) {
            vDlgEnable(hwnd_, kIdDeleteRecord, 0);
            load(nullptr);
        } else {
            // Selecting a row from code is not relied on to send LBN_SELCHANGE, so the record is
            // loaded explicitly.
            vDlgLbSetSel(hwnd_, kIdRecords, 0);
            load(recordAt(0));
        }
        // Stays disabled until the source field holds a name that has no record yet.
        vDlgEnable(hwnd_, kIdAddRecord, 0);
        vDlgShow(hwnd_, 1032, params_->pointClouds);
    }

    // Commands and notifications are handled here first, and every message then still goes to the
    // base class.
    INT_PTR dialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND) command(LOWORD(wParam), HIWORD(wParam));
        else if (msg == WM_NOTIFY) notify(reinterpret_cast<const NMHDR *>(lParam), lParam);
        return DialogBase::dialogProc(msg, wParam, lParam);
    }

private:
    // Gives null when the row does not exist.
    SplitRecord *recordAt(int index) {
        const LRESULT data = SendDlgItemMessageA(hwnd_, kIdRecords, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        return data == LB_ERR ? nullptr : reinterpret_cast<SplitRecord *>(data);
    }

    // Stores the record's pointer with its row, so recordAt needs no search. The refill drops the
    // selection, which the callers set again.
    void fillRecords() {
        vDlgLbReset(hwnd_, kIdRecords);
        for (SplitRecord *r = pXrefTableFirstSplitRecord(params_->table); r; r = pXrefSplitRecordNext(r)) {
            const int at = iDlgLbAdd(hwnd_, kIdRecords, sXrefSplitRecordGetSource(r));
            if (at >= 0)
                SendDlgItemMessageA(hwnd_, kIdRecords, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(r));
        }
    }

    // A record without a delimiter string is fixed-width; there is no separate flag for the mode.
    bool delimited() const { return current_ && sXrefSplitRecordGetDelimiter(current_); }

    // Shows the current record's mode and separator. A delimiter other than a tab or a single
    // space counts as Other and appears in the text field; with no record every button is cleared.
    void checkSeparator() {
        const char *d = current_ ? sXrefSplitRecordGetDelimiter(current_) : nullptr;
        vDlgCheck(hwnd_, kIdDelimited, d != nullptr);
        vDlgCheck(hwnd_, kIdFixed, current_ && !d);
        vDlgCheck(hwnd_, kIdTab, d && strcmp(d, "\t") == 0);
        vDlgCheck(hwnd_, kIdSpace, d && strcmp(d, " ") == 0);
        const bool other = d && strcmp(d, "\t") != 0 && strcmp(d, " ") != 0;
        vDlgCheck(hwnd_, kIdOther, other);
        // Setting the text sends EN_CHANGE before the call returns. The flag stops that from
        // running setSeparator, which would write to the record while it is only being shown.
        loading_ = true;
        SetDlgItemTextA(hwnd_, kIdOtherText, other ? d : "");
        loading_ = false;
    }

    // The order matters: enableControls looks at the Other button, so checkSeparator must have set
    // it before.
    void load(SplitRecord *record) {
        current_ = record;
        for (const auto &b : kKindBoxes) vDlgCheck(hwnd_, b.id, record && boXrefSplitRecordHasKind(record, b.kind));
        checkSeparator();
        fillFields(nullptr);
        enableControls();
        preview();
    }

    // Rebuilds the rows from the current record and selects the one for the given field; null
    // leaves none selected.
    void fillFields(SplitField *select) {
        vHlvLvDeleteAll(lv_);
        if (current_) {
            const bool fixed = !delimited();
            for (SplitField *f = pXrefSplitRecordFirstField(current_); f; f = pXrefSplitFieldNext(f)) {
                HlvLvItem *item = pHlvLvItemAdd(lv_, sXrefSplitFieldGetName(f));
                if (!item) continue;
                *static_cast<SplitField **>(pHlvLvItemGetExDataPointer(lv_, item)) = f;
                // Position and length exist only for fixed-width records, so the columns stay
                // blank for delimited ones.
                if (fixed) {
                    int pos = 0, len = 0;
                    vXrefSplitFieldGetPos(f, &pos, &len);
                    vHlvLvItemSet(lv_, item, 1, std::to_string(pos).c_str());
                    vHlvLvItemSet(lv_, item, 2, std::to_string(len).c_str());
                }
                if (iXrefSplitFieldGetAutoSet(f)) vHlvLvItemSet(lv_, item, 3, "X");
                if (f == select) vHlvLvItemSelect(lv_, item);
            }
        }
        vHlvLvRefresh(lv_);
        // The old selection went with the old rows, so the buttons are set anew.
        enableFieldCommands();
    }

    SplitField *selectedField() {
        HlvLvItem *item = pHlvLvSelectedGetFirst(lv_);
        // Reads back the pointer stored with the row, which is valid as long as the list is
        // refilled after each deletion.
        return item ? *static_cast<SplitField **>(pHlvLvItemGetExDataPointer(lv_, item)) : nullptr;
    }

    // The first field cannot move up nor the last one down, so a record's single field can do
    // neither.
    void enableFieldCommands() {
        SplitField *f = current_ ? selectedField() : nullptr;
        vDlgEnable(hwnd_, kIdDeleteField, f != nullptr);
        vDlgEnable(hwnd_, kIdEditField, f != nullptr);
        vDlgEnable(hwnd_, kIdUp, f && f != pXrefSplitRecordFirstField(current_));
        vDlgEnable(hwnd_, kIdDown, f && f != pXrefSplitRecordLastField(current_));
    }

    void enableControls() {
        const bool on = current_ != nullptr;
        for (const auto &b : kKindBoxes) vDlgEnable(hwnd_, b.id, on);
        vDlgEnable(hwnd_, kIdDelimited, on);
        vDlgEnable(hwnd_, kIdFixed, on);
        vDlgEnable(hwnd_, kIdFields, on);
        vDlgEnable(hwnd_, kIdAddField, on);
        // Separator choices apply to delimited records only, and the free text only while Other is
        // checked.
        const bool sep = on && delimited();
        vDlgEnable(hwnd_, kIdTab, sep);
        vDlgEnable(hwnd_, kIdSpace, sep);
        vDlgEnable(hwnd_, kIdOther, sep);
        vDlgEnable(hwnd_, kIdOtherText, sep && boDlgIsChecked(hwnd_, kIdOther));
        // With a record present these buttons are left alone here: the field buttons depend on the
        // selected row, and Delete is switched on where a record is added.
        if (!on) {
            vDlgEnable(hwnd_, kIdDeleteRecord, 0);
            vDlgEnable(hwnd_, kIdEditField, 0);
            vDlgEnable(hwnd_, kIdDeleteField, 0);
            vDlgEnable(hwnd_, kIdUp, 0);
            vDlgEnable(hwnd_, kIdDown, 0);
        }
    }

    // The table is searched so that a source attribute gets no second record. The comparison is
    // exact, so names differing in case count as different.
    bool sourceTaken(const std::string &name) {
        for (SplitRecord *r = pXrefTableFirstSplitRecord(params_->table); r; r = pXrefSplitRecordNext(r))
            if (name == sXrefSplitRecordGetSource(r)) return true;
        return false;
    }

    void enableAdd(const std::string &name) { vDlgEnable(hwnd_, kIdAddRecord, !name.empty() && !sourceTaken(name)); }

    void preview() {
        if (!current_) {
            SetDlgItemTextA(hwnd_, kIdResult, "");
            return;
        }
        // Created at the first preview, then cleared and reused for the later ones.
        if (!source_) source_ = pAttrListNew(1);
        if (!result_) result_ = pAttrListNew(8);
        if (!source_ || !result_) return;
        vAttrListClear(source_);
        vAttrListClear(result_);
        // The sample text plays the part of the source attribute's value, so the preview goes
        // through the same split call with the record's real settings.
        boAttrListAdd(source_, sXrefSplitRecordGetSource(current_), readText(hwnd_, kIdSample, 255).c_str(), 1);
        // Split as for the first kind the record serves; a record for point clouds only
        // gives nothing.
        for (int kind : {0, 1, 2, 3, 4}) {
            if (!boXrefSplitRecordHasKind(current_, kind)) continue;
            vXrefSplitWithRecord(current_, source_, result_);
            // One kind is enough; going on would add the same fields again for the next kind.
            break;
        }
        // Pairs are joined by blanks, for example "A=1 B=2".
        std::string text;
        for (int i = 0; i < iAttrListCount(result_); ++i) {
            if (i > 0) text += ' ';
            text += std::string(sAttrListGetName(result_, i)) + "=" + sAttrListGetValue(result_, i);
        }
        SetDlgItemTextA(hwnd_, kIdResult, text.c_str());
    }

    // Takes the separator from the buttons into the record. It does nothing while Fixed-width is
    // checked.
    void setSeparator() {
        if (!current_ || !boDlgIsChecked(hwnd_, kIdDelimited)) return;
        // Must be read before the new delimiter is stored, after which the record is no longer
        // fixed-width.
        const bool wasFixed = !delimited();
        std::string sep;
        if (boDlgIsChecked(hwnd_, kIdSpace)) {
            sep = " ";
        } else if (boDlgIsChecked(hwnd_, kIdTab)) {
            sep = "\t";
        } else {
            // Also reached when no separator button is checked, as for a record that was
            // fixed-width until now. Its text field is empty, so the separator becomes a space,
            // and checkSeparator below then marks Space.
            sep = readText(hwnd_, kIdOtherText, 31);
            if (sep.size() > static_cast<size_t>(kXrefDelimSize - 1)) sep.resize(kXrefDelimSize - 1);
            // An empty separator is not stored. For an already delimited record the buttons are
            // not reset, so the user can clear the Other field and type a new text without the
            // choice jumping to Space.
            if (sep.empty()) sep = " ";
        }
        vXrefSplitRecordSetDelimiter(current_, sep.c_str());
        if (wasFixed) {
            // A record that just became delimited shows its separator's choice.
            checkSeparator();
            // The rows must lose their position and length columns.
            fillFields(nullptr);
        }
        enableControls();
        preview();
    }

    // Runs the field dialog on a copy and applies the result to a new field or to the selected
    // one. Cancel leaves the record unchanged.
    void editField(bool add) {
        if (!current_) return;
        SplitField *field = add ? nullptr : selectedField();
        if (!add && !field) return;
        FieldEditRecord rec{add, delimited(), "", 0, 0, false};
        if (field) {
            rec.name = sXrefSplitFieldGetName(field);
            rec.autoSet = iXrefSplitFieldGetAutoSet(field) == 1;
            // Read only for fixed-width records, so for delimited ones the numbers stay 0.
            if (!rec.delimited) vXrefSplitFieldGetPos(field, &rec.position, &rec.length);
        }
        FieldEditorDlg dlg(&rec);
        pDlgModuleWithTemplate(&kXrefSplitFieldTemplate);
        if (dlg.show(hwnd_) == 1) {
            // A new field is created only after OK, so a cancelled Add leaves nothing to remove.
            // An existing field is renamed only if the name really changed.
            if (!field) field = pXrefSplitFieldNew(current_, rec.name.c_str());
            else if (rec.name != sXrefSplitFieldGetName(field)) vXrefSplitFieldSetName(field, rec.name.c_str());
            // Tested again because creating the field can fail.
            if (field) {
                if (!rec.delimited) vXrefSplitFieldSetPos(field, rec.position, rec.length);
                vXrefSplitFieldSetAutoSet(field, rec.autoSet ? 1 : 0);
            }
            // An edited field stays selected after the refill; after an Add no row is.
            fillFields(add ? nullptr : field);
        }
        preview();
    }

    void command(int id, int code) {
        switch (id) {
        case kIdAddRecord: {
            const std::string name = readText(hwnd_, kIdSource, kXrefNameSize - 1);
            // The name is checked again here, whatever the state of the button, so that an empty
            // or already used source gets no record.
            if (name.empty() || sourceTaken(name)) return;
            SplitRecord *r = pXrefSplitRecordNew(params_->table);
            if (!r) return;
            vXrefSplitRecordSetSource(r, name.c_str());
            fillRecords();
            // The unsorted list follows the table's order, and the new record is taken to be its
            // last row.
            vDlgLbSetSel(hwnd_, kIdRecords, iDlgLbCount(hwnd_, kIdRecords) - 1);
            vDlgEnable(hwnd_, kIdDeleteRecord, 1);
            load(r);
            // The name in the source field has just been used, so it cannot be added twice.
            vDlgEnable(hwnd_, kIdAddRecord, 0);
            return;
        }
        case kIdSource:
            if (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE) {
                enableAdd(readText(hwnd_, kIdSource, kXrefNameSize - 1));
            } else if (code == CBN_SELENDOK) {
                // At CBN_SELENDOK the edit part still holds the previous text, so the name is read
                // from the chosen list item. With no item the text stays empty and Add is
                // disabled.
                const int sel = iDlgCbGetSel(hwnd_, kIdSource);
                char text[kXrefNameSize] = "";
                if (sel >= 0) vDlgCbGetText(hwnd_, kIdSource, sel, text, sizeof text);
                enableAdd(text);
            }
            return;
        case kIdDeleteRecord: {
            if (!current_) return;
            // Read before the refill, which drops the selection.
            const int index = iDlgLbGetSel(hwnd_, kIdRecords);
            vXrefSplitRecordDelete(params_->table, current_);
            // Cleared at once because the record it pointed to has been deleted.
            current_ = nullptr;
            fillRecords();
            const int count = iDlgLbCount(hwnd_, kIdRecords);
            if (count > 0) {
                // Selects the record that moved into the gap, or the new last one. Deleting row 2
                // of three leaves two rows, and 2 is clamped to 1; an index of -1 becomes 0.
                const int at = std::clamp(index, 0, count - 1);
                vDlgLbSetSel(hwnd_, kIdRecords, at);
                load(recordAt(at));
            } else {
                vDlgEnable(hwnd_, kIdDeleteRecord, 0);
                // Deleting the last record frees its source name, so Add may become available for
                // the text still in the field.
                enableAdd(readText(hwnd_, kIdSource, kXrefNameSize - 1));
                load(nullptr);
            }
            return;
        }
        case kIdRecords:
            if (code == LBN_SELCHANGE) {
                const int sel = iDlgLbGetSel(hwnd_, kIdRecords);
                if (sel >= 0) load(recordAt(sel));
            }
            return;
        case kIdDelimited:
        case kIdTab:
        case kIdSpace:
        case kIdOther:
            // These buttons share one path, as setSeparator reads the state of the whole group
            // itself.
            if (code == BN_CLICKED) setSeparator();
            return;
        case kIdOtherText:
            if (code == EN_CHANGE && !loading_) setSeparator();
            return;
        case kIdFixed:
            if (code != BN_CLICKED || !current_) return;
            // A null delimiter is what makes the record fixed-width.
            vXrefSplitRecordSetDelimiter(current_, nullptr);
            checkSeparator();
            enableControls();
            // Brings the position and length columns back into the rows.
            fillFields(nullptr);
            preview();
            return;
        case kIdSample:
            if (code == EN_CHANGE) preview();
            return;
        case kIdAddField: editField(true); return;
        case kIdEditField: editField(false); return;
        case kIdDeleteField:
            if (SplitField *f = current_ ? selectedField() : nullptr) {
                vXrefSplitFieldDelete(current_, f);
                // The deleted field's row still holds its pointer, so the list is rebuilt before
                // anything reads it.
                fillFields(nullptr);
                preview();
            }
            return;
        case kIdUp:
        case kIdDown:
            if (SplitField *f = current_ ? selectedField() : nullptr) {
                // Moves by one place, -1 for up and 1 for down. The refill passes f so the field
                // stays selected and can be moved again.
                if (boXrefSplitFieldMove(current_, f, id == kIdUp ? -1 : 1)) fillFields(f);
                preview();
            }
            return;
        case IDHELP: vCnvShowHelpTopic("DlgXrefUserFields", params_->ctx); return;
        default:
            for (const auto &b : kKindBoxes) {
                if (b.id == id && code == BN_CLICKED && current_) {
                    // The kinds go straight to the record. The preview follows because it splits
                    // for the first kind the record has.
                    vXrefSplitRecordSetKind(current_, b.kind, boDlgIsChecked(hwnd_, id));
                    preview();
                }
            }
            return;
        }
    }

    void notify(const NMHDR *hdr, LPARAM lParam) {
        // Notifications can arrive before onInitDialog has opened the list wrapper.
        if (!hdr || hdr->idFrom != kIdFields || !lv_) return;
        // The list is owner-data and asks here for the text of its rows.
        if (hdr->code == LVN_GETDISPINFO) vHlvLvDispInfoGet(lv_, lParam);
        else if (hdr->code == LVN_ITEMCHANGED || hdr->code == NM_CLICK) enableFieldCommands();
        else if (hdr->code == NM_DBLCLK) editField(false);
    }

    // Owned by the caller and needed for as long as the dialog runs.
    SplitEditorParams *params_;
    // The record shown on the right, or null when there is none. It points into the table, so it
    // has to be replaced or cleared when that record is deleted.
    SplitRecord *current_ = nullptr;
    HlvLv *lv_ = nullptr;
    // Input and output of the preview split, null until the first preview.
    AttributeList *source_ = nullptr;
    AttributeList *result_ = nullptr;
    bool loading_ = false;  // 1060 is being set by the dialog itself
};

}  // namespace
}  // namespace cnv

const WINDLGTEMPLATE kXrefSplitRecordsTemplate = {"XREF_SPLITRECORDS", "User field definitions", kFrame, 0, 0, 0, 576,
                                                  316, "MS Sans Serif", 8, kRecordItems,
                                                  static_cast<int>(std::size(kRecordItems))};
const WINDLGTEMPLATE kXrefSplitFieldTemplate = {"XREF_SPLITFIELD", "Add field", kFrame, 0, 0, 0, 192, 106,
                                                "MS Sans Serif", 8, kFieldItems,
                                                static_cast<int>(std::size(kFieldItems))};

int boXrefEditSplitRecords(HWND parent, SplitEditorParams *params) {
    // Without a table there is nothing to edit, and 0 is returned just as for a cancelled dialog.
    if (!params || !params->table) return 0;
    // The template's name matches the one the dialog class hands to DialogBase, and it is passed
    // on before the dialog is shown.
    pDlgModuleWithTemplate(&kXrefSplitRecordsTemplate);
    cnv::SplitAttributeEditorDlg dlg(params);
    return dlg.show(parent) > 0 ? 1 : 0;
}
