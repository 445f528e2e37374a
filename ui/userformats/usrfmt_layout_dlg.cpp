// The layout dialog of one user-defined format: a working copy of the definition, its
// field list, and a preview of a sample record formatted as the writer would write it.
#include "base/str.h"
#include "base/ui/dlg.h"
#include "core/help.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hlvlib/lv.h"
#include "ui/setup/setup.h"
#include "ui/userformats/usrfmt_dialogs.h"
#include "ui/xref/xref_dlg_util.h"
#include "userformats/usrfmt.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using xrefui::readText;

// CheckRadioButton clears the whole range from its first to its last id, so the radio sets 1120 to
// 1121, 1122 to 1123, 1124 to 1125, 1126 to 1127 and 1128 to 1130 must stay unbroken and free of
// other controls.
enum : int {
    kIdName = 1061, kIdExt = 1062, kIdImportable = 1020, kIdExportable = 1021, kIdFixed = 1120, kIdDelimited = 1121,
    kIdTab = 1128, kIdSpace = 1129, kIdOther = 1130, kIdSeparator = 1060, kIdReclen = 1074, kIdHeadersize = 1064,
    kIdHeader = 1012, kIdComma = 1037, kIdExtFirst = 1022, kIdAttrFirst = 1036, kIdLinePoints = 1023,
    kIdSeqCodes = 1001, kIdMultiCodes = 1005, kIdObjCodes = 1009, kIdLines = 1126, kIdPolygons = 1127,
    kIdRadToNext = 1122, kIdRadFromPrev = 1123, kIdRadNull = 1124, kIdRadBlank = 1125, kIdLatLon = 1003,
    kIdPreviewLabel = 1140, kIdPreview = 1091, kIdFields = 1103, kIdUp = 1002, kIdDown = 1004, kIdAdd = 1000,
    kIdEdit = 1007, kIdDelete = 1008, kIdGeneral = 1132,
};

constexpr DWORD kEdit = kSetupEdit;
constexpr DWORD kRadio = kSetupRadio;
constexpr DWORD kGroup = kSetupGroup;

// WS_GROUP on the first button of a radio set parts it from the set before, and on the separator
// edit it ends the Tab, Space and Other set. LVS_OWNERDATA makes the field list ask for its text
// with LVN_GETDISPINFO, which DlgProcUserdefLayout answers.
const WINDLGITEM kItems[] = {
    {kIdGeneral, "BUTTON", "General", kGroup, 0, 4, 2, 392, 128},
    {1200, "STATIC", "Format name:", kSetupLabel, 0, 10, 14, 56, 8},
    {kIdName, "EDIT", "", kEdit, 0, 70, 12, 120, 12},
    {1201, "STATIC", "File extension", kSetupLabel, 0, 200, 14, 56, 8},
    {kIdExt, "EDIT", "", kEdit, 0, 260, 12, 40, 12},
    {kIdImportable, "BUTTON", "Importable", kSetupCheck, 0, 310, 12, 70, 10},
    {kIdExportable, "BUTTON", "Exportable", kSetupCheck, 0, 310, 24, 70, 10},
    {kIdFixed, "BUTTON", "Formatted ASCII", kRadio | WS_GROUP, 0, 10, 30, 90, 10},
    {kIdDelimited, "BUTTON", "Unfomatted ASCII", kRadio, 0, 10, 42, 90, 10},
    {1202, "STATIC", "Field separator:", kSetupLabel, 0, 110, 30, 60, 8},
    {kIdTab, "BUTTON", "Tab", kRadio | WS_GROUP, 0, 110, 42, 30, 10},
    {kIdSpace, "BUTTON", "Space", kRadio, 0, 142, 42, 34, 10},
    {kIdOther, "BUTTON", "Other", kRadio, 0, 178, 42, 32, 10},
    {kIdSeparator, "EDIT", "", kEdit | WS_GROUP, 0, 212, 40, 24, 12},
    {1203, "STATIC", "Record len:", kSetupLabel, 0, 10, 58, 50, 8},
    {kIdReclen, "EDIT", "", kEdit, 0, 62, 56, 30, 12},
    {1204, "STATIC", "Header offset:", kSetupLabel, 0, 100, 58, 56, 8},
    {kIdHeadersize, "EDIT", "", kEdit, 0, 158, 56, 30, 12},
    {kIdHeader, "BUTTON", "Custom header...", kSetupButton, 0, 196, 56, 70, 14},
    {kIdComma, "BUTTON", "Use comma's as decimal-token", kSetupCheck, 0, 10, 74, 150, 10},
    {kIdExtFirst, "BUTTON", "Export extent on first point in seq.only", kSetupCheck, 0, 10, 86, 180, 10},
    {kIdAttrFirst, "BUTTON", "Export attributes on first point in seq.only", kSetupCheck, 0, 10, 98, 180, 10},
    {kIdLinePoints, "BUTTON", "Import linepoints as singlepoints also", kSetupCheck, 0, 10, 110, 180, 10},
    {kIdSeqCodes, "BUTTON", "Edit sequence codes...", kSetupButton, 0, 200, 74, 90, 14},
    {kIdMultiCodes, "BUTTON", "Edit multiline codes...", kSetupButton, 0, 200, 90, 90, 14},
    {kIdObjCodes, "BUTTON", "Edit object codes...", kSetupButton, 0, 200, 106, 90, 14},
    {kIdLines, "BUTTON", "Lines", kRadio | WS_GROUP, 0, 300, 74, 60, 10},
    {kIdPolygons, "BUTTON", "Polygons", kRadio, 0, 300, 86, 60, 10},
    {1205, "STATIC", "Radius options:", kSetupLabel, 0, 10, 136, 60, 8},
    {kIdRadToNext, "BUTTON", "Radius to next point", kRadio | WS_GROUP, 0, 10, 148, 100, 10},
    {kIdRadFromPrev, "BUTTON", "Radius from previous point", kRadio, 0, 10, 160, 110, 10},
    {kIdRadNull, "BUTTON", "Null (ex.  0.00)", kRadio | WS_GROUP, 0, 130, 148, 80, 10},
    {kIdRadBlank, "BUTTON", "Blank (space)", kRadio, 0, 130, 160, 80, 10},
    {kIdLatLon, "BUTTON", "Latitude/longitude..", kSetupButton | WS_GROUP, 0, 230, 148, 80, 14},
    {kIdPreviewLabel, "STATIC", "Preview:", kSetupLabel, 0, 10, 178, 40, 8},
    {kIdPreview, "STATIC", "", kSetupLabel | WS_BORDER, 0, 52, 176, 344, 12},
    {kIdFields, "SysListView32", "", kSetupChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
     0, 4, 194, 330, 110},
    {kIdUp, "BUTTON", "Move up", kSetupButton, 0, 340, 194, 56, 14},
    {kIdDown, "BUTTON", "Move down", kSetupButton, 0, 340, 210, 56, 14},
    {kIdAdd, "BUTTON", "Add...", kSetupButton, 0, 340, 236, 56, 14},
    {kIdEdit, "BUTTON", "Edit...", kSetupButton, 0, 340, 252, 56, 14},
    {kIdDelete, "BUTTON", "Delete", kSetupButton, 0, 340, 268, 56, 14},
    {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 232, 310, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, 288, 310, 50, 14},
    {IDHELP, "BUTTON", "Help", kSetupButton, 0, 344, 310, 50, 14},
};
const WINDLGTEMPLATE kTemplate = {"USERDEF_LAYOUT", "Userdefined formats - layout", kSetupDlgStyle, 0, 0, 0, 400, 330,
                                  "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

// The open dialog: one at a time.
UsrFmtLayoutParams *g_params = nullptr;
// Owns its field nodes and header until WM_DESTROY releases them. Its name and extension go stale
// while the user types, because those two edits are read at OK and not by readControls.
UserFormat g_work{};
HlvLv *g_lv = nullptr;
AttributeList *g_attrs = nullptr;

// A negative index gives null, so the -1 of selectedIndex can be passed straight in and callers
// test just the pointer.
UserFormatField *fieldAt(int index) {
    return index < 0 ? nullptr : static_cast<UserFormatField *>(pSLinkGet(&g_work.fields, index));
}

// Rows stand in the order of g_work.fields, so the row index is also the position in the linked
// list. Without a selection the result is -1.
int selectedIndex() {
    HlvLvItem *item = pHlvLvSelectedGetFirst(g_lv);
    return item ? iHlvLvItemIndexGet(g_lv, item) : -1;
}

int countFields(int (*test)(const UserFormatField *)) {
    int n = 0;
    for (auto *f = static_cast<UserFormatField *>(g_work.fields.head); f; f = f->next) n += test(f);
    return n;
}

int multilineCount() {
    return countFields([](const UserFormatField *f) { return f->multilinecode ? 1 : 0; });
}

// TAB as backslash t and a backslash doubled, as the separator edit shows them.
std::string escapedSeparator(const char *separator) {
    // Doubling the backslash keeps two separators apart that would otherwise look the same: one
    // TAB is shown as \t, a real backslash followed by the letter t as \\t. takeTypedSeparator
    // goes the other way.
    std::string out;
    for (const char *p = separator; *p; ++p) {
        if (*p == '\t')
            out += "\\t";
        else if (*p == '\\')
            out += "\\\\";
        else
            out += *p;
    }
    return out;
}

// Stores first, then shows. Setting the text makes the edit send EN_CHANGE, which enters onCommand
// again before this call returns; if the edit is still enabled, takeTypedSeparator reads the
// escaped text back into the same separator.
void setSeparator(HWND dlg, const char *separator) {
    sStrCopyN(g_work.separator, separator, kUsrFmtSepSize);
    SetDlgItemTextA(dlg, kIdSeparator, escapedSeparator(g_work.separator).c_str());
}

// The separator typed with Other chosen: 4 characters, escapes replaced.
void takeTypedSeparator(HWND dlg) {
    char text[kUsrFmtSepSize];
    sStrCopyN(text, readText(dlg, kIdSeparator, kUsrFmtSepSize - 1).c_str(), sizeof text);
    vUsrFmtUnescapeSeparator(text);
    sStrCopyN(g_work.separator, text, kUsrFmtSepSize);
}

// Derives the state of the dependent controls from the working copy, the Other radio and the
// selected row, so it has to run after a change of these. With 3 fields and row 2 selected, Move
// up is enabled and Move down is not, since 2 < 3 - 1 is false. With no selection sel is -1 and
// the four row buttons are off.
void enableControls(HWND dlg) {
    const int sel = selectedIndex();
    const int count = iSLinkCount(&g_work.fields);
    vDlgEnable(dlg, kIdSeparator, !g_work.formated && boDlgIsChecked(dlg, kIdOther));
    vDlgEnable(dlg, kIdReclen, g_work.formated);
    vDlgEnable(dlg, kIdSeqCodes, boUsrFmtHasFieldType(&g_work, kUfSeqCode));
    vDlgEnable(dlg, kIdMultiCodes, multilineCount() == 1);
    vDlgEnable(dlg, kIdObjCodes, boUsrFmtHasFieldType(&g_work, kUfObjType));
    const int radius = boUsrFmtHasFieldType(&g_work, kUfRadius);
    for (int id : {kIdRadToNext, kIdRadFromPrev, kIdRadNull, kIdRadBlank}) vDlgEnable(dlg, id, radius);
    vDlgEnable(dlg, kIdLatLon,
               boUsrFmtHasFieldType(&g_work, kUfLatitude) || boUsrFmtHasFieldType(&g_work, kUfLongitude));
    vDlgEnable(dlg, kIdUp, sel > 0);
    vDlgEnable(dlg, kIdDown, sel >= 0 && sel < count - 1);
    vDlgEnable(dlg, kIdEdit, sel >= 0);
    vDlgEnable(dlg, kIdDelete, sel >= 0);
}

void showPreview(HWND dlg) { SetDlgItemTextA(dlg, kIdPreview, strUsrFmtPreview(&g_work, g_attrs).c_str()); }

// After a change of the fields: the list (with row select selected), the coordinate
// systems and the preview attributes.
void fieldsChanged(int select) {
    // Filling deletes the old rows, so the row is selected after the fill. The sample attributes
    // are rebuilt here too, because they take their names from the fields.
    vUsrFmtFillFieldList(&g_work, g_lv);
    vHlvLvItemSelect(g_lv, select >= 0 ? pHlvLvItemFindByIndex(g_lv, select) : nullptr);
    vHlvLvRefresh(g_lv);
    boUsrFmtInitProj(&g_work);
    vUsrFmtFillPreviewAttrs(g_attrs, &g_work);
}

// The values of the boxes, radios and number edits into the working copy.
void readControls(HWND dlg) {
    // Takes the numbers as typed; checkDefinition tests the record length later, so g_work may for
    // a while hold a length that OK will refuse. Name, extension and separator are not read here:
    // the first two wait for OK, the separator follows its edit and radios.
    g_work.importable = boDlgIsChecked(dlg, kIdImportable);
    g_work.exportable = boDlgIsChecked(dlg, kIdExportable);
    g_work.formated = boDlgIsChecked(dlg, kIdFixed);
    g_work.reclen = iDlgGetInt(dlg, kIdReclen);
    g_work.headersize = iDlgGetInt(dlg, kIdHeadersize);
    g_work.usecomma = boDlgIsChecked(dlg, kIdComma);
    g_work.extfirstlineonly = boDlgIsChecked(dlg, kIdExtFirst);
    g_work.attrfirstlineonly = boDlgIsChecked(dlg, kIdAttrFirst);
    g_work.importlinepoints = boDlgIsChecked(dlg, kIdLinePoints);
    g_work.Polysequence = boDlgIsChecked(dlg, kIdPolygons);
    g_work.radtonext = boDlgIsChecked(dlg, kIdRadToNext);
    g_work.blankrad = boDlgIsChecked(dlg, kIdRadBlank);
}

void onInit(HWND dlg, UsrFmtLayoutParams *params) {
    g_params = params;
    g_work = UserFormat{};
    // A new format has no source to copy, so its empty field list must be initialised here. With a
    // source, vUsrFmtCopyDefinition initialises the list again itself.
    vSLinkInit(&g_work.fields, sizeof(UserFormatField), nullptr);
    if (params->format) vUsrFmtCopyDefinition(&g_work, params->format);
    g_work.next = nullptr;
    boUsrFmtInitProj(&g_work);
    vSetupTemplateTexts(dlg, kTemplate);
    // The sizes count the terminating zero: kUsrFmtNameMax + 1 here goes with the kUsrFmtNameMax
    // characters that onOk reads.
    const struct { int id, size; } limits[] = {{kIdName, kUsrFmtNameMax + 1}, {kIdExt, kUsrFmtExtMax + 1},
                                               {kIdSeparator, kUsrFmtSepSize}, {kIdReclen, 7}, {kIdHeadersize, 7}};
    for (const auto &l : limits) vDlgLimitText(dlg, l.id, l.size);
    SetDlgItemTextA(dlg, kIdName, g_work.name);
    SetDlgItemTextA(dlg, kIdExt, g_work.extension);
    vDlgCheck(dlg, kIdImportable, g_work.importable);
    vDlgCheck(dlg, kIdExportable, g_work.exportable);
    CheckRadioButton(dlg, kIdFixed, kIdDelimited, g_work.formated ? kIdFixed : kIdDelimited);
    // Tab and Space match when the separator is exactly that one character. Two spaces, or the
    // empty separator of a new format, count as Other.
    const int sepRadio = strcmp(g_work.separator, "\t") == 0 ? kIdTab
                         : strcmp(g_work.separator, " ") == 0 ? kIdSpace
                                                              : kIdOther;
    CheckRadioButton(dlg, kIdTab, kIdOther, sepRadio);
    SetDlgItemTextA(dlg, kIdSeparator, escapedSeparator(g_work.separator).c_str());
    SetDlgItemInt(dlg, kIdReclen, static_cast<UINT>(g_work.reclen), TRUE);
    SetDlgItemInt(dlg, kIdHeadersize, static_cast<UINT>(g_work.headersize), TRUE);
    vDlgCheck(dlg, kIdComma, g_work.usecomma);
    vDlgCheck(dlg, kIdExtFirst, g_work.extfirstlineonly);
    vDlgCheck(dlg, kIdAttrFirst, g_work.attrfirstlineonly);
    vDlgCheck(dlg, kIdLinePoints, g_work.importlinepoints);
    CheckRadioButton(dlg, kIdLines, kIdPolygons, g_work.Polysequence ? kIdPolygons : kIdLines);
    CheckRadioButton(dlg, kIdRadToNext, kIdRadFromPrev, g_work.radtonext ? kIdRadToNext : kIdRadFromPrev);
    CheckRadioButton(dlg, kIdRadNull, kIdRadBlank, g_work.blankrad ? kIdRadBlank : kIdRadNull);
    g_lv = pHlvLvOpen(dlg, kIdFields);
    vHlvLvSingleSelect(g_lv);
    const int widths[4] = {70, 60, 60, 230};
    xrefui::addColumns(g_lv, "Type;Fieldpos;Fieldlen.;Misc;", 99, widths, 4);
    g_attrs = pAttrListNew(8);
    fieldsChanged(-1);
    enableControls(dlg);
    showPreview(dlg);
}

// Edits a scratch field and adds a node to the list after OK, so Cancel leaves the working copy's
// fields as they were.
void onAddField(HWND dlg) {
    UserFormatField scratch{};
    scratch.type = g_params->newFieldType;
    scratch.decimals = g_params->newFieldDecimals;
    if (iUsrFmtRunSubDialog(dlg, "USERDEF_FIELD", &scratch) != 1) return;
    UserFormatField *added = pUsrFmtAddField(&g_work);
    if (!added) return;
    // The field joins the list before its follow-up dialogs, which look at the fields.
    scratch.next = nullptr;
    *added = scratch;
    // Remembered for the next Add: after a field with 2 decimals the next one starts at 2, while
    // the starting type stays as the caller set it.
    g_params->newFieldDecimals = added->decimals;
    // One follow-up at most: a sequence code field that is also marked as multiline gets the
    // multiline dialog, as that test comes first.
    if (added->multilinecode)
        iUsrFmtRunSubDialog(dlg, "USERDEF_MULTILINECODES", &g_work);
    else if (added->type == kUfSeqCode)
        iUsrFmtRunSubDialog(dlg, "USERDEF_SEQCODES", &g_work);
    fieldsChanged(iSLinkCount(&g_work.fields) - 1);
}

void onEditField(HWND dlg) {
    const int sel = selectedIndex();
    UserFormatField *field = fieldAt(sel);
    if (!field) return;
    UserFormatField copy = *field;
    if (iUsrFmtRunSubDialog(dlg, "USERDEF_FIELD", &copy) != 1) return;
    // Both are noted before the field is overwritten, so that the follow-up dialog opens when the
    // field becomes multiline or sequence coded and not on later edits.
    const bool wasMultiline = field->multilinecode != 0;
    const bool wasSeqCode = field->type == kUfSeqCode;
    // The node is overwritten in place, link included, so the copy must carry the current next or
    // the rest of the list would be cut off.
    copy.next = field->next;
    *field = copy;
    if (field->multilinecode && !wasMultiline)
        iUsrFmtRunSubDialog(dlg, "USERDEF_MULTILINECODES", &g_work);
    else if (field->type == kUfSeqCode && !wasSeqCode)
        iUsrFmtRunSubDialog(dlg, "USERDEF_SEQCODES", &g_work);
    fieldsChanged(sel);
}

void onDeleteField() {
    const int sel = selectedIndex();
    UserFormatField *field = fieldAt(sel);
    if (!field) return;
    vSLinkDelete(&g_work.fields, field);
    const int count = iSLinkCount(&g_work.fields);
    // Keeps the row number, which now holds the field after the deleted one. Deleting row 2 of 3
    // leaves 2 fields and selects row 1; deleting the sole field gives 0 - 1 = -1, no selection.
    fieldsChanged(sel < count ? sel : count - 1);
}

// Both directions use the same step, putting the second argument of vSLinkMove in front of the
// third. For A B C with B selected, up puts B in front of A; down puts C in front of B, which
// gives A C B with row 2 selected.
void onMoveField(bool up) {
    const int sel = selectedIndex();
    UserFormatField *field = fieldAt(sel);
    if (!field) return;
    if (up) {
        if (sel == 0) return;
        vSLinkMove(&g_work.fields, field, fieldAt(sel - 1));
        fieldsChanged(sel - 1);
    } else {
        if (!field->next) return;
        vSLinkMove(&g_work.fields, field->next, field);
        fieldsChanged(sel + 1);
    }
}

// The checks of OK, each with its box; false keeps the dialog open.
bool checkDefinition(HWND dlg) {
    if (g_work.reclen > kUsrFmtMaxColumns) {
        vSetupError("ERROR: Max record-len is 512 characters !!");
        return false;
    }
    // Read from the edit, as readControls does not update g_work.name.
    if (readText(dlg, kIdName, kUsrFmtNameMax).empty()) {
        vSetupError("You must specify a name !!");
        return false;
    }
    const int multiline = multilineCount();
    if (multiline > 1) {
        vSetupError("You can only use one of the fields for multiline coding!");
        return false;
    }
    if (multiline == 1 && boUsrFmtHasFieldType(&g_work, kUfSeqCode)) {
        vSetupError("You can't combine multiline coding and sequence coding!");
        return false;
    }
    // The one check the user can override: a yes lets OK go on, a no keeps the dialog open.
    if (boUsrFmtHasFieldType(&g_work, kUfId) && boUsrFmtHasFieldType(&g_work, kUfLineId)) {
        const char *ask = sHlvPoGetText(
            "You can't combine Id fields and LineId fields when reading file. May cause undefined behaviour when "
            "creating lines!\nContinue Anyway?");
        if (!boSetupAsk(ask, 1)) return false;
    }
    return true;
}

// Writes the working copy into the context's list, in place for an existing format and as a new
// entry otherwise. No definition in the context changes before the checks pass, so Cancel has
// nothing to undo.
void onOk(HWND dlg) {
    readControls(dlg);
    if (!checkDefinition(dlg)) return;
    ConverterContext *ctx = g_params->ctx;
    UserFormat *target = g_params->format;
    int id = 0;
    int readOnly = 0;
    if (target) {
        // Kept aside and put back below, because the copy overwrites the whole struct.
        id = target->id;
        readOnly = target->readOnly;
        // Released before the copy, since vUsrFmtCopyDefinition overwrites the field list and
        // header pointer without freeing them.
        boUsrFmtReleaseContents(target);
    } else {
        id = iUsrFmtNewId(ctx);
        target = static_cast<UserFormat *>(pSLinkNew(&ctx->userFormats, nullptr, nullptr));
        if (!target) return;
    }
    // Gives the target its own fields and header, so releasing g_work at WM_DESTROY does not touch
    // them. The projections come out null and are built by boUsrFmtInitProj below.
    vUsrFmtCopyDefinition(target, &g_work);
    target->id = id;
    target->readOnly = readOnly;
    sStrCopyN(target->name, readText(dlg, kIdName, kUsrFmtNameMax).c_str(), kUsrFmtNameSize);
    // Extensions are matched without their dot: ".csv" is taken as "csv".
    std::string extension = readText(dlg, kIdExt, kUsrFmtExtMax);
    // For .csv the first other character is at 1, so one character goes. For dots alone
    // find_first_not_of gives npos, and the minimum with the size erases the whole text. Dots
    // further in stay, as in tar.gz.
    extension.erase(0, std::min(extension.find_first_not_of('.'), extension.size()));
    sStrCopyN(target->extension, extension.c_str(), kUsrFmtExtSize);
    boUsrFmtInitProj(target);
    g_params->format = target;
    EndDialog(dlg, 1);
}

// Takes over the controls before acting, so the handlers work on what the dialog shows, and
// refreshes buttons and preview afterwards. OK, Cancel and Help return without that refresh, as do
// separator notifications that are ignored.
void onCommand(HWND dlg, int id, int code) {
    readControls(dlg);
    switch (id) {
    case IDOK: onOk(dlg); return;
    case IDCANCEL: EndDialog(dlg, 0); return;
    case IDHELP: vCnvShowHelpTopic("DlgUsrdefDef", g_params->ctx); return;
    case kIdTab: setSeparator(dlg, "\t"); break;
    case kIdSpace: setSeparator(dlg, " "); break;
    // Other starts from a semicolon. Coming from Tab or Space the edit is still disabled here, so
    // its EN_CHANGE is ignored; enableControls then opens it for an unformatted format.
    case kIdOther: setSeparator(dlg, ";"); break;
    case kIdSeparator:
        // Focus notifications arrive under this id too, and text the program sets while the edit
        // is disabled must not be taken as typed.
        if (code != EN_CHANGE || !boDlgIsEnabled(dlg, kIdSeparator)) return;
        takeTypedSeparator(dlg);
        break;
    case kIdHeader: iUsrFmtRunSubDialog(dlg, "USERDEF_HEADER", &g_work); break;
    case kIdSeqCodes: iUsrFmtRunSubDialog(dlg, "USERDEF_SEQCODES", &g_work); break;
    case kIdMultiCodes:
        // The Misc column shows these codes, so the rows are filled again and the same one is
        // selected.
        if (iUsrFmtRunSubDialog(dlg, "USERDEF_MULTILINECODES", &g_work) == 1) fieldsChanged(selectedIndex());
        break;
    case kIdObjCodes: iUsrFmtRunSubDialog(dlg, "USERDEF_OBJCODES", &g_work); break;
    case kIdLatLon:
        if (iUsrFmtRunSubDialog(dlg, "USERDEF_LATLON", &g_work) == 1) boUsrFmtInitProj(&g_work);
        break;
    case kIdAdd: onAddField(dlg); break;
    case kIdEdit: onEditField(dlg); break;
    case kIdDelete: onDeleteField(); break;
    case kIdUp: onMoveField(true); break;
    case kIdDown: onMoveField(false); break;
    default: break;
    }
    enableControls(dlg);
    showPreview(dlg);
}

}  // namespace

INT_PTR CALLBACK DlgProcUserdefLayout(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        onInit(dlg, reinterpret_cast<UsrFmtLayoutParams *>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!g_params) return FALSE;
        onCommand(dlg, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto *hdr = reinterpret_cast<const NMHDR *>(lParam);
        if (!g_lv || !hdr || hdr->idFrom != kIdFields) return FALSE;
        if (hdr->code == LVN_GETDISPINFO) {
            vHlvLvDispInfoGet(g_lv, lParam);
            return TRUE;
        }
        // A double click obeys the state of the Edit button, so it does nothing without a selected
        // row. Other notifications go on to the refresh below, which is how a new selection
        // reaches the buttons.
        if (hdr->code == NM_DBLCLK && boDlgIsEnabled(dlg, kIdEdit)) onEditField(dlg);
        enableControls(dlg);
        showPreview(dlg);
        return TRUE;
    }
    case WM_CLOSE:
        EndDialog(dlg, 0);
        return TRUE;
    case WM_DESTROY:
        // Runs for OK and Cancel alike. Clearing g_params at the end is what lets
        // iUsrFmtRunLayoutDialog open the dialog again.
        vHlvLvClose(g_lv);
        g_lv = nullptr;
        vAttrListFree(g_attrs);
        g_attrs = nullptr;
        boUsrFmtReleaseContents(&g_work);
        g_params = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

// Refuses a second layout dialog while g_params is set, because the working copy and list view are
// single statics. Returns 1 after OK; Cancel and the -1 of a failed DialogBoxParamA both become 0.
int iUsrFmtRunLayoutDialog(HWND owner, UsrFmtLayoutParams *params) {
    if (!params || !params->ctx || g_params) return 0;
    const INT_PTR r = DialogBoxParamA(pDlgModuleWithTemplate(&kTemplate), kTemplate.name, owner, DlgProcUserdefLayout,
                                      reinterpret_cast<LPARAM>(params));
    return r == 1 ? 1 : 0;
}

// Writes one row per field in list order, which is what lets a row index serve as a field index. A
// null format leaves the list empty.
void vUsrFmtFillFieldList(const UserFormat *format, HlvLv *listView) {
    if (!listView) return;
    vHlvLvDeleteAll(listView);
    if (!format) return;
    const std::string words = sHlvPoGetText("Default val.;Decimals;Name;Multiline code");
    std::string item[4];
    size_t at = 0;
    // Cuts the text at its semicolons. In the English text the first is at 12, so the first word
    // is characters 0 to 11 and the next search starts at 13. The last word runs to the end; a
    // text with too few words leaves the remaining items empty.
    for (auto &w : item) {
        const size_t end = words.find(';', at);
        w = words.substr(std::min(at, words.size()), end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? words.size() : end + 1;
    }
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        HlvLvItem *row = pHlvLvItemAdd(listView, sUsrFmtFieldTypeName(f->type).c_str());
        vHlvLvItemSet(listView, row, 1, std::to_string(f->pos).c_str());
        vHlvLvItemSet(listView, row, 2, std::to_string(f->flen).c_str());
        std::string misc;
        switch (f->type) {
        case kUfEast:
        case kUfNorth:
        case kUfHeight:
        case kUfRadius:
        case kUfRotation: misc = item[1] + ": " + std::to_string(f->decimals); break;
        case kUfFcode:
        case kUfDummy:
            if (f->defval[0]) misc = item[0] + ": " + f->defval;
            break;
        case kUfAttribute:
        case kUfLineId:
            misc = item[2] + ": " + f->name + "  ";
            if (f->defval[0]) misc += item[0] + ": " + f->defval + " ";
            break;
        default: break;
        }
        if (f->multilinecode) {
            // The codes belong to the format, not the field: with codes 1, 2 and 3 this adds
            // Multiline code:(1 , 2, 3).
            misc += item[3] + ":(" + format->multilineStart + " , " + format->multilineEnd + ", " +
                    format->multilineEndAndClose + ")";
        }
        vHlvLvItemSet(listView, row, 3, misc.c_str());
    }
}

// An attribute field's name is also its sample value, so a field named STREET has STREET to show.
// Clearing first keeps the names of deleted fields out.
void vUsrFmtFillPreviewAttrs(AttributeList *attrList, const UserFormat *format) {
    if (!attrList) return;
    vAttrListClear(attrList);
    boAttrListAdd(attrList, "S_FCODE", "fcode", 1);
    boAttrListAdd(attrList, "S_OBJID", "pid", 1);
    if (!format) return;
    for (auto *f = static_cast<const UserFormatField *>(format->fields.head); f; f = f->next) {
        if (f->type == kUfAttribute) boAttrListAdd(attrList, f->name, f->name, 1);
    }
}

std::string strUsrFmtPreview(const UserFormat *format, const AttributeList *attrs) {
    if (!format) return "";
    UserFormatRecord r{};
    // The long fractions make the decimals setting visible: rounded to 2 decimals the first
    // coordinate ends in .01, to 4 in .0123.
    r.p = {6172839.012345679, 4958477.098765432, 33333.333333333};
    r.extent[0] = -100;
    r.extent[1] = -100;
    r.extent[2] = 100;
    r.extent[3] = 100;
    r.rotation = 1.5707963267948966;
    sStrCopyN(r.label, "TEXT", sizeof r.label);
    r.hasRotation = 1;
    r.role = 1;
    r.seqNumber = 7;
    r.radius = 9.99999999999;
    sStrCopyN(r.idText, "ID", sizeof r.idText);
    r.objType = boUsrFmtHasFieldType(format, kUfRotation) || boUsrFmtHasFieldType(format, kUfLabel) ? kKindText : 0;
    double xyz[3] = {r.p.x, r.p.y, r.p.z};
    // Converts in place: on success the first two numbers are latitude and longitude instead of
    // coordinates. Otherwise latLonOk stays 0.
    if (boUsrFmtToLatLon(format, xyz)) {
        r.latLonOk = 1;
        r.lat = xyz[0];
        r.lon = xyz[1];
    }
    // The whole record is formatted, so the shown part is what the writer writes there.
    std::string out;
    if (format->formated) {
        vUsrFmtFormatFixed(format, &r, kUsrFmtMaxColumns, attrs, out, -1);
        out.resize(std::min<size_t>(out.size(), 100));
    } else {
        vUsrFmtFormatDelimited(format, &r, attrs, out, kUsrFmtDelimitedSize, -1);
        out.resize(std::min<size_t>(out.size(), 256));
    }
    return out;
}

// Makes a deep copy of a definition. What dst held is not freed, so it must be empty or already
// released. The projections are left null, and a caller that needs them runs boUsrFmtInitProj
// afterwards.
void vUsrFmtCopyDefinition(UserFormat *dst, const UserFormat *src) {
    if (!dst || !src || dst == src) return;
    UserFormat *next = dst->next;
    // Brings id and readOnly along with the other plain values, but also src's pointers. The lines
    // below replace these, or both formats would own the same header and fields.
    memcpy(static_cast<void *>(dst), src, sizeof *dst);
    dst->next = next;
    dst->header = nullptr;
    dst->projSource = nullptr;
    dst->projTarget = nullptr;
    if (src->header) sStrHeapAssign(&dst->header, src->header);
    vSLinkInit(&dst->fields, sizeof(UserFormatField), nullptr);
    for (auto *f = static_cast<const UserFormatField *>(src->fields.head); f; f = f->next) {
        auto *copy = static_cast<UserFormatField *>(pSLinkNew(&dst->fields, nullptr, f));
        if (!copy) break;
    }
}
