// The dialogs the layout dialog opens on its working copy: one field, the header,
// latitude/longitude text, multiline codes, object codes and sequence codes. Each edits
// what it is given only on OK.
#include "base/str.h"
#include "base/num.h"
#include "base/ui/dlg.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "ui/setup/setup.h"
#include "ui/userformats/usrfmt_dialogs.h"
#include "ui/xref/xref_dlg_util.h"
#include "userformats/usrfmt.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using xrefui::readText;

constexpr DWORD kEdit = kSetupEdit;
// kList lets the user choose from the items; kTyped also has an edit part and so sends
// CBN_EDITCHANGE as well as CBN_SELCHANGE.
constexpr DWORD kList = kSetupChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kTyped = kSetupChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
constexpr DWORD kRadio = kSetupRadio;
constexpr DWORD kGroup = kSetupGroup;
constexpr WINDLGITEM kOk = {IDOK, "BUTTON", "OK", kSetupChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 50, 14};

// A template from its items with OK and Cancel in the bottom right corner.
template <size_t N>
struct Template {
    // Two places more than the dialog's own items, for OK and Cancel. The template below points
    // into this array, so a Template must stay where it was built: a copy would still point at the
    // items of the first object.
    WINDLGITEM items[N + 2];
    WINDLGTEMPLATE t;
    Template(const char *name, const char *caption, short cx, short cy, const WINDLGITEM (&own)[N]) : items{}, t{} {
        for (size_t i = 0; i < N; ++i) items[i] = own[i];
        items[N] = kOk;
        // Worked out from the dialog size: the field dialog is 240 by 206, so OK stands at 132,
        // 186 and Cancel at 186, 186. Both are 50 wide, which leaves a gap of 4 between them and 4
        // to the right edge.
        items[N].x = static_cast<short>(cx - 108);
        items[N].y = static_cast<short>(cy - 20);
        items[N + 1] = {IDCANCEL, "BUTTON", "Cancel", kSetupButton, 0, static_cast<short>(cx - 54),
                        static_cast<short>(cy - 20), 50, 14};
        t = {name, caption, kSetupDlgStyle, 0, 0, 0, cx, cy, "MS Sans Serif", 8, items, static_cast<int>(N + 2)};
    }
};

// ---- USERDEF_FIELD ----------------------------------------------------------------------

enum : int {
    // The numbers are unique within one dialog. 1060 and 1061 are the length and decimals here and
    // text edits in other dialogs of this group, so an id means something just together with its
    // window.
    kIdType = 1040, kIdPos = 1065, kIdLen = 1060, kIdDecimals = 1061, kIdName = 1073, kIdDefval = 1062,
    kIdRight = 1020, kIdRadians = 1021, kIdMultiline = 1022, kIdOpGroup = 1142, kIdOpImp = 1063,
    kIdOpExp = 1064, kIdOpImpLabel = 1210, kIdOpExpLabel = 1211,
};

const WINDLGITEM kFieldItems[] = {
    {1200, "STATIC", "Field type:", kSetupLabel, 0, 6, 8, 60, 8},
    {kIdType, "COMBOBOX", "", kList, 0, 70, 6, 110, 200},
    {1201, "STATIC", "Field pos:", kSetupLabel, 0, 6, 26, 60, 8},
    {kIdPos, "EDIT", "", kEdit, 0, 70, 24, 40, 12},
    {1202, "STATIC", "(Formated only)", kSetupLabel, 0, 116, 26, 70, 8},
    {1203, "STATIC", "Field len:", kSetupLabel, 0, 6, 42, 60, 8},
    {kIdLen, "EDIT", "", kEdit, 0, 70, 40, 40, 12},
    {1204, "STATIC", "(Formated only)", kSetupLabel, 0, 116, 42, 70, 8},
    {1205, "STATIC", "Decimals:", kSetupLabel, 0, 6, 58, 60, 8},
    {kIdDecimals, "EDIT", "", kEdit, 0, 70, 56, 40, 12},
    {1206, "STATIC", "(export only)", kSetupLabel, 0, 116, 58, 70, 8},
    {1207, "STATIC", "Name:", kSetupLabel, 0, 6, 74, 60, 8},
    {kIdName, "EDIT", "", kEdit, 0, 70, 72, 110, 12},
    {1208, "STATIC", "Default value:", kSetupLabel, 0, 6, 90, 60, 8},
    {kIdDefval, "EDIT", "", kEdit, 0, 70, 88, 110, 12},
    {1209, "STATIC", "(export only)", kSetupLabel, 0, 186, 90, 50, 8},
    {kIdRight, "BUTTON", "Align to right (formated only)", kSetupCheck, 0, 6, 106, 170, 10},
    {kIdRadians, "BUTTON", "Rotation in radians", kSetupCheck, 0, 6, 118, 170, 10},
    {kIdMultiline, "BUTTON", "Use as multiline code", kSetupCheck, 0, 6, 130, 170, 10},
    {kIdOpGroup, "BUTTON", "Additional operation:", kGroup, 0, 4, 144, 232, 34},
    {kIdOpImpLabel, "STATIC", "Import:", kSetupLabel, 0, 10, 158, 30, 8},
    {kIdOpImp, "EDIT", "", kEdit, 0, 42, 156, 70, 12},
    {kIdOpExpLabel, "STATIC", "Export:", kSetupLabel, 0, 120, 158, 30, 8},
    {kIdOpExp, "EDIT", "", kEdit, 0, 152, 156, 70, 12},
};
const Template kField("USERDEF_FIELD", "Edit field", 240, 206, kFieldItems);

bool typeIn(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

void enableField(HWND dlg) {
    // The combo holds the types from 1 upwards, so type is the index plus 1. Without a selection
    // type becomes 0, which lies outside the listed types and switches the type-dependent controls
    // off.
    const int sel = iDlgCbGetSel(dlg, kIdType);
    const int type = sel < 0 ? 0 : sel + 1;
    vDlgEnable(dlg, kIdDecimals, typeIn(type, {kUfEast, kUfNorth, kUfHeight, kUfRadius, kUfMinX, kUfMaxX, kUfMinY,
                                               kUfMaxY, kUfRotation, kUfLatitude, kUfLongitude}));
    vDlgEnable(dlg, kIdName, typeIn(type, {kUfAttribute, kUfLineId}));
    vDlgEnable(dlg, kIdRadians, type == kUfRotation);
    // The import and export operations apply to coordinates and heights, so both edits and their
    // labels follow the same test.
    const int ops = typeIn(type, {kUfEast, kUfNorth, kUfHeight, kUfLatitude, kUfLongitude});
    for (int id : {kIdOpImp, kIdOpExp, kIdOpImpLabel, kIdOpExpLabel}) vDlgEnable(dlg, id, ops);
}

void initField(HWND dlg, UserFormatField *f) {
    vSetupTemplateTexts(dlg, kField.t);
    // Adds the names in the order of the type numbers, which enableField and storeField depend on
    // when they turn an index back into a type. A new type needs the limit 21 raised here and in
    // sUsrFmtFieldTypeName.
    for (int type = 1; type <= 21; ++type) iDlgCbAdd(dlg, kIdType, sUsrFmtFieldTypeName(type).c_str());
    // A type outside 1 to 21 shows no selection, and storeField then leaves f->type as it was.
    boDlgCbSetSel(dlg, kIdType, f->type >= 1 && f->type <= 21 ? f->type - 1 : -1);
    const struct { int id, size; } limits[] = {{kIdPos, 7}, {kIdLen, 7}, {kIdDecimals, 4},
                                               {kIdName, kUsrFmtDefvalSize}, {kIdDefval, kUsrFmtDefvalSize},
                                               {kIdOpImp, kUsrFmtOperationSize}, {kIdOpExp, kUsrFmtOperationSize}};
    for (const auto &l : limits) vDlgLimitText(dlg, l.id, l.size);
    SetDlgItemInt(dlg, kIdPos, static_cast<UINT>(f->pos), TRUE);
    SetDlgItemInt(dlg, kIdLen, static_cast<UINT>(f->flen), TRUE);
    SetDlgItemInt(dlg, kIdDecimals, static_cast<UINT>(f->decimals), TRUE);
    SetDlgItemTextA(dlg, kIdName, f->name);
    SetDlgItemTextA(dlg, kIdDefval, f->defval);
    SetDlgItemTextA(dlg, kIdOpImp, f->operation_imp);
    SetDlgItemTextA(dlg, kIdOpExp, f->operation_exp);
    vDlgCheck(dlg, kIdRight, f->right_align);
    vDlgCheck(dlg, kIdRadians, f->radians);
    vDlgCheck(dlg, kIdMultiline, f->multilinecode);
    // Comes last because it reads the type selected above.
    enableField(dlg);
}

// Tests the position and length before the first write, so a refused OK leaves the field
// untouched. Position 500 with length 12 ends at 512 and passes, length 13 does not. The sum is
// taken in 64 bits, so two large numbers cannot overflow into a small one.
bool storeField(HWND dlg, UserFormatField *f) {
    const int pos = iDlgGetInt(dlg, kIdPos);
    const int len = iDlgGetInt(dlg, kIdLen);
    // Columns start at 0 and a field never ends past the record: the writer relies on it.
    if (pos < 0 || len < 0 || static_cast<int64_t>(pos) + len > kUsrFmtMaxColumns) {
        iMsgErrorOwner("ERROR: Field pos. + field len can be max 512 !", dlg);
        return false;
    }
    const int sel = iDlgCbGetSel(dlg, kIdType);
    if (sel >= 0) f->type = sel + 1;
    const int decimals = iDlgGetInt(dlg, kIdDecimals);
    // Out-of-range decimals are pulled to the nearest limit without a message: -1 becomes 0.
    f->decimals = decimals < 0 ? 0 : decimals > kUsrFmtMaxDecimals ? kUsrFmtMaxDecimals : decimals;
    f->flen = len;
    f->pos = pos;
    // The texts are stored also when their edit is disabled for the chosen type, so a name or
    // operation stays with the field if the type is changed and later changed back.
    sStrCopyN(f->defval, readText(dlg, kIdDefval, kUsrFmtDefvalSize - 1).c_str(), kUsrFmtDefvalSize);
    sStrCopyN(f->name, readText(dlg, kIdName, kUsrFmtDefvalSize - 1).c_str(), kUsrFmtDefvalSize);
    sStrCopyN(f->operation_imp, readText(dlg, kIdOpImp, kUsrFmtOperationSize - 1).c_str(), kUsrFmtOperationSize);
    sStrCopyN(f->operation_exp, readText(dlg, kIdOpExp, kUsrFmtOperationSize - 1).c_str(), kUsrFmtOperationSize);
    f->right_align = boDlgIsChecked(dlg, kIdRight);
    f->radians = boDlgIsChecked(dlg, kIdRadians);
    f->multilinecode = boDlgIsChecked(dlg, kIdMultiline);
    return true;
}

// ---- USERDEF_HEADER ---------------------------------------------------------------------

constexpr int kHeaderMax = 32767;

// ES_WANTRETURN makes Enter start a new line in the header; without it Enter would press the
// default button, OK.
const WINDLGITEM kHeaderItems[] = {
    {1060, "EDIT", "", kSetupChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
     0, 4, 4, 292, 120},
};
const Template kHeader("USERDEF_HEADER", "Edit header", 300, 150, kHeaderItems);

// ---- USERDEF_LATLON ---------------------------------------------------------------------

enum : int {
    kIdCs = 1040, kIdDecDeg = 1120, kIdDms = 1121, kIdLetter = 1020, kIdDeg = 1041, kIdMin = 1042, kIdSec = 1043,
    kIdNumDec = 1044, kIdLatPreview = 1132, kIdLonPreview = 1133,
};

const WINDLGITEM kLatLonItems[] = {
    {1134, "STATIC", "From/to coordsys:", kSetupLabel, 0, 6, 8, 70, 8},
    {kIdCs, "COMBOBOX", "", kList, 0, 80, 6, 170, 200},
    {kIdDecDeg, "BUTTON", "Use decimal degrees", kRadio | WS_GROUP, 0, 6, 24, 120, 10},
    {kIdDms, "BUTTON", "DMS - Degrees/minutes/seconds", kRadio, 0, 6, 36, 140, 10},
    {kIdLetter, "BUTTON", "Prefix N-S/E-W", kSetupCheck | WS_GROUP, 0, 6, 50, 120, 10},
    {1137, "STATIC", "Degrees prefix:", kSetupLabel, 0, 6, 66, 70, 8},
    {kIdDeg, "COMBOBOX", "", kTyped, 0, 80, 64, 40, 60},
    {1138, "STATIC", "Minutes prefix:", kSetupLabel, 0, 6, 82, 70, 8},
    {kIdMin, "COMBOBOX", "", kTyped, 0, 80, 80, 40, 60},
    {1139, "STATIC", "Seconds prefix:", kSetupLabel, 0, 6, 98, 70, 8},
    {kIdSec, "COMBOBOX", "", kTyped, 0, 80, 96, 40, 60},
    {1140, "STATIC", "Number of decimals:", kSetupLabel, 0, 6, 114, 70, 8},
    {kIdNumDec, "COMBOBOX", "", kTyped, 0, 80, 112, 40, 120},
    {1135, "STATIC", "lat. preview:", kSetupLabel, 0, 6, 132, 70, 8},
    {kIdLatPreview, "STATIC", "", kSetupLabel, 0, 80, 132, 170, 8},
    {1136, "STATIC", "lon. preview:", kSetupLabel, 0, 6, 146, 70, 8},
    {kIdLonPreview, "STATIC", "", kSetupLabel, 0, 80, 146, 170, 8},
};
const Template kLatLon("USERDEF_LATLON", "Latitude / Longitude options", 260, 186, kLatLonItems);

// The edited copy of the working copy's settings.
struct LatLonEdit {
    // The target of the edit. It is read when the dialog opens and written at OK; in between the
    // changes go to epsg and fmt, so Cancel just drops them.
    UserFormat *work;
    int epsg;
    LatLonFormat fmt;
};

struct SignCombo {
    int id;
    const char *items[3];
};
const SignCombo kSigns[] = {{kIdDeg, {"\xB0", "d", "D"}}, {kIdMin, {"'", "m", "M"}}, {kIdSec, {"\"", "s", "S"}}};

// Gives the buffer inside fmt that belongs to a combo, so one piece of code serves the three
// signs. Other ids would end up at secSign, so callers pass just kIdDeg, kIdMin or kIdSec. Writes
// must stay within kUsrFmtSignSize.
char *signOf(LatLonFormat &fmt, int id) {
    return id == kIdDeg ? fmt.degSign : id == kIdMin ? fmt.minSign : fmt.secSign;
}

// Selects the item equal to text, case and all ("d" and "D" are different signs), or
// adds it when missing.
void selectOrAdd(HWND dlg, int id, const char *text) {
    // Compares the items itself because the combo box's own exact search ignores case and would
    // take d for D. A sign the user once typed is not among the fixed items and is added at the
    // end.
    const int n = iDlgCbCount(dlg, id);
    char item[kUsrFmtSignSize + 1];
    for (int i = 0; i < n; ++i) {
        vDlgCbGetText(dlg, id, i, item, sizeof item);
        if (strcmp(item, text) == 0) {
            boDlgCbSetSel(dlg, id, i);
            return;
        }
    }
    boDlgCbSetSel(dlg, id, iDlgCbAdd(dlg, id, text));
}

// Shows the preview from the edited copy, then switches the letter and sign controls, which apply
// to degrees, minutes and seconds. The number of decimals stays available in both forms.
void latLonChanged(HWND dlg, const LatLonEdit *e) {
    vUsrFmtShowLatLonPreview(dlg, &e->fmt);
    const int dms = !e->fmt.useDecimalDegrees;
    for (int id : {kIdLetter, kIdDeg, kIdMin, kIdSec}) vDlgEnable(dlg, id, dms);
}

void initLatLon(HWND dlg, LatLonEdit *e) {
    vSetupTemplateTexts(dlg, kLatLon.t);
    int selected = 0;
    int n = 0;
    // The table ends at a row without a name. Rows are added in table order, so that latLonCommand
    // can use the combo index as the table index. When no row has the current code, row 0 is shown
    // and e->epsg keeps its value until another row is chosen.
    for (const ProjCsRow *row = pProjCsTable(); row->name; ++row, ++n) {
        iDlgCbAdd(dlg, kIdCs, row->name);
        if (row->epsg == e->epsg) selected = n;
    }
    boDlgCbSetSel(dlg, kIdCs, selected);
    CheckRadioButton(dlg, kIdDecDeg, kIdDms, e->fmt.useDecimalDegrees ? kIdDecDeg : kIdDms);
    vDlgCheck(dlg, kIdLetter, e->fmt.letterFirst);
    for (const SignCombo &s : kSigns) {
        for (const char *item : s.items) iDlgCbAdd(dlg, s.id, item);
        vDlgLimitText(dlg, s.id, kUsrFmtSignSize);
        // Runs after the fixed items are in, so that a sign among them is selected and not added
        // twice.
        selectOrAdd(dlg, s.id, signOf(e->fmt, s.id));
    }
    for (int d = 0; d <= kUsrFmtMaxLatLonDecimals; ++d) iDlgCbAdd(dlg, kIdNumDec, std::to_string(d).c_str());
    vDlgLimitText(dlg, kIdNumDec, 4);
    selectOrAdd(dlg, kIdNumDec, std::to_string(e->fmt.numDecimals).c_str());
    latLonChanged(dlg, e);
}

// The text a combo shows after a notification: the chosen item, else what was typed.
std::string comboText(HWND dlg, int id, int code, int max) {
    // At CBN_SELCHANGE the edit part still has the old text, so the new one is fetched by its
    // index. At CBN_EDITCHANGE the edit part is already up to date and can be read directly.
    if (code == CBN_SELCHANGE) {
        const int sel = iDlgCbGetSel(dlg, id);
        // Has room for max characters and the terminating zero; the text is then cut at its first
        // zero. With nothing selected it stays empty.
        std::string text(static_cast<size_t>(max) + 1, '\0');
        if (sel >= 0) vDlgCbGetText(dlg, id, sel, text.data(), max + 1);
        text.resize(strlen(text.c_str()));
        return text;
    }
    return readText(dlg, id, max);
}

void latLonCommand(HWND dlg, LatLonEdit *e, int id, int code) {
    switch (id) {
    case kIdCs:
        if (code == CBN_SELCHANGE) {
            const int sel = iDlgCbGetSel(dlg, kIdCs);
            if (sel >= 0) e->epsg = pProjCsTable()[sel].epsg;
        }
        break;
    case kIdDecDeg:
    case kIdDms: e->fmt.useDecimalDegrees = boDlgIsChecked(dlg, kIdDecDeg); break;
    case kIdLetter: e->fmt.letterFirst = boDlgIsChecked(dlg, kIdLetter); break;
    case kIdDeg:
    case kIdMin:
    case kIdSec:
        // Focus and dropdown notifications come with the same id and return here, so the preview
        // is redrawn for real changes.
        if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return;
        sStrCopyN(signOf(e->fmt, id), comboText(dlg, id, code, kUsrFmtSignSize - 1).c_str(), kUsrFmtSignSize);
        break;
    case kIdNumDec: {
        if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return;
        const std::string text = comboText(dlg, id, code, 3);
        const int value = iNumParseInt(text.c_str(), nullptr);
        // The value is clamped to 0 and kUsrFmtMaxLatLonDecimals. After typing 12 the upper limit
        // is stored and the combo is corrected to show 10, while a negative number is stored as 0
        // and its text is left alone.
        e->fmt.numDecimals = value < 0 ? 0 : value > kUsrFmtMaxLatLonDecimals ? kUsrFmtMaxLatLonDecimals : value;
        if (value > kUsrFmtMaxLatLonDecimals) SetDlgItemTextA(dlg, kIdNumDec, "10");
        break;
    }
    default: return;
    }
    latLonChanged(dlg, e);
}

// ---- USERDEF_MULTILINECODES and USERDEF_OBJCODES -----------------------------------------

const WINDLGITEM kMultiItems[] = {
    {1200, "STATIC", "Pattern for start line:", kSetupLabel, 0, 6, 8, 110, 8},
    {1060, "EDIT", "", kEdit, 0, 120, 6, 60, 12},
    {1201, "STATIC", "Pattern for end line:", kSetupLabel, 0, 6, 24, 110, 8},
    {1061, "EDIT", "", kEdit, 0, 120, 22, 60, 12},
    {1202, "STATIC", "Pattern for end and close line:", kSetupLabel, 0, 6, 40, 110, 8},
    {1062, "EDIT", "", kEdit, 0, 120, 38, 60, 12},
};
const Template kMulti("USERDEF_MULTILINECODES", "Multiline codes (Swedish method)", 190, 80, kMultiItems);

const WINDLGITEM kObjItems[] = {
    {1200, "STATIC", "Line:", kSetupLabel, 0, 6, 8, 50, 8},
    {1060, "EDIT", "", kEdit, 0, 60, 6, 90, 12},
    {1201, "STATIC", "Polygon:", kSetupLabel, 0, 6, 24, 50, 8},
    {1061, "EDIT", "", kEdit, 0, 60, 22, 90, 12},
    {1202, "STATIC", "Point:", kSetupLabel, 0, 6, 40, 50, 8},
    {1065, "EDIT", "", kEdit, 0, 60, 38, 90, 12},
};
const Template kObj("USERDEF_OBJCODES", "Object codes:", 170, 80, kObjItems);

// An edit per text of the definition.
struct TextField {
    int id;
    // Points into the UserFormat being edited, so a TextField is valid no longer than that format.
    // size is the whole buffer with its terminating zero, which is why storeTexts reads size - 1
    // characters.
    char *text;
    int size;
};

void showTexts(HWND dlg, const TextField *fields, int n) {
    for (int i = 0; i < n; ++i) {
        vDlgLimitText(dlg, fields[i].id, fields[i].size);
        SetDlgItemTextA(dlg, fields[i].id, fields[i].text);
    }
}

void storeTexts(HWND dlg, const TextField *fields, int n) {
    for (int i = 0; i < n; ++i)
        sStrCopyN(fields[i].text, readText(dlg, fields[i].id, fields[i].size - 1).c_str(), fields[i].size);
}

// Wraps the array because a function cannot return a bare one. The pointers inside lead to the
// format, so a temporary TextFields is enough for showTexts and storeTexts.
struct TextFields {
    TextField f[3];
};

// Ties the edits of kMultiItems to their buffers. textsProc calls it once to show and once to
// store, so both directions use the same pairing.
TextFields multiFields(UserFormat *w) {
    return {{{1060, w->multilineStart, kUsrFmtMultiCodeSize},
             {1061, w->multilineEnd, kUsrFmtMultiCodeSize},
             {1062, w->multilineEndAndClose, kUsrFmtMultiCodeSize}}};
}

TextFields objFields(UserFormat *w) {
    return {{{1060, w->objCodeLine, kUsrFmtObjCodeSize},
             {1061, w->objCodePoly, kUsrFmtObjCodeSize},
             {1065, w->objCodePoint, kUsrFmtObjCodeSize}}};
}

// ---- USERDEF_SEQCODES -------------------------------------------------------------------

const int kSeqEdits[kUsrFmtSeqCodes] = {1060, 1061, 1065, 1069, 1070, 1063, 1066, 1067, 1071, 1072};
// Row i of the dialog is kSeqEdits[i] with kSeqCombos[i]. The ids have gaps, 1042 for one, so a
// row cannot be worked out by adding to the first id.
const int kSeqCombos[kUsrFmtSeqCodes] = {1040, 1041, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050};

const WINDLGITEM kSeqItems[] = {
    {1200, "STATIC", "External:", kSetupLabel, 0, 6, 6, 80, 8},
    {1201, "STATIC", "Internal:", kSetupLabel, 0, 92, 6, 100, 8},
    {1060, "EDIT", "", kEdit, 0, 6, 20, 80, 12},   {1040, "COMBOBOX", "", kList, 0, 92, 20, 110, 100},
    {1061, "EDIT", "", kEdit, 0, 6, 36, 80, 12},   {1041, "COMBOBOX", "", kList, 0, 92, 36, 110, 100},
    {1065, "EDIT", "", kEdit, 0, 6, 52, 80, 12},   {1043, "COMBOBOX", "", kList, 0, 92, 52, 110, 100},
    {1069, "EDIT", "", kEdit, 0, 6, 68, 80, 12},   {1044, "COMBOBOX", "", kList, 0, 92, 68, 110, 100},
    {1070, "EDIT", "", kEdit, 0, 6, 84, 80, 12},   {1045, "COMBOBOX", "", kList, 0, 92, 84, 110, 100},
    {1063, "EDIT", "", kEdit, 0, 6, 100, 80, 12},  {1046, "COMBOBOX", "", kList, 0, 92, 100, 110, 100},
    {1066, "EDIT", "", kEdit, 0, 6, 116, 80, 12},  {1047, "COMBOBOX", "", kList, 0, 92, 116, 110, 100},
    {1067, "EDIT", "", kEdit, 0, 6, 132, 80, 12},  {1048, "COMBOBOX", "", kList, 0, 92, 132, 110, 100},
    {1071, "EDIT", "", kEdit, 0, 6, 148, 80, 12},  {1049, "COMBOBOX", "", kList, 0, 92, 148, 110, 100},
    {1072, "EDIT", "", kEdit, 0, 6, 164, 80, 12},  {1050, "COMBOBOX", "", kList, 0, 92, 164, 110, 100},
};
const Template kSeq("USERDEF_SEQCODES", "Sequence codes", 210, 204, kSeqItems);

void initSeq(HWND dlg, const UserFormat *w) {
    vSetupTemplateTexts(dlg, kSeq.t);
    // The names stand in the order of the internal role numbers from 0 up, so the combo index is
    // the role that storeSeq writes. A translation has to keep that order.
    const std::string roles = sHlvPoGetText("<none>;Singlepoint;Startpoint;Interm. point;Last point;Last point (closed line)");
    for (int row = 0; row < kUsrFmtSeqCodes; ++row) {
        size_t at = 0;
        for (int role = 0; role <= kUfRoleLastClosed; ++role) {
            // In the English text the first semicolon is at 6, so role 0 gets characters 0 to 5
            // and the search goes on at 7. The last name has no semicolon and takes the rest.
            const size_t end = roles.find(';', at);
            iDlgCbAdd(dlg, kSeqCombos[row], roles.substr(at, end == std::string::npos ? end : end - at).c_str());
            at = end == std::string::npos ? roles.size() : end + 1;
        }
        const int role = w->seqcodes[row].internal;
        // A role outside the range leaves the combo without a selection; if the row is stored like
        // that, its role becomes 0.
        boDlgCbSetSel(dlg, kSeqCombos[row], role >= 0 && role <= kUfRoleLastClosed ? role : -1);
        vDlgLimitText(dlg, kSeqEdits[row], kUsrFmtSeqExtSize);
        SetDlgItemTextA(dlg, kSeqEdits[row], w->seqcodes[row].external);
    }
}

// Closes gaps: rows without an external code are skipped and later ones move up. With rows 0 and 2
// filled in, the table gets entries 0 and 1, and the rest stay zero. A role chosen beside an empty
// code is dropped.
void storeSeq(HWND dlg, UserFormat *w) {
    UserFormatSeqCode table[kUsrFmtSeqCodes] = {};
    int n = 0;
    for (int row = 0; row < kUsrFmtSeqCodes; ++row) {
        const std::string ext = readText(dlg, kSeqEdits[row], kUsrFmtSeqExtSize - 1);
        if (ext.empty()) continue;
        const int sel = iDlgCbGetSel(dlg, kSeqCombos[row]);
        table[n].internal = sel < 0 ? 0 : sel;
        sStrCopyN(table[n].external, ext.c_str(), kUsrFmtSeqExtSize);
        ++n;
    }
    // Replaces the table as a whole, so codes the user has cleared do not linger behind the new
    // ones.
    memcpy(w->seqcodes, table, sizeof table);
}

// ---- the procedures ---------------------------------------------------------------------

// Ends the dialog on OK (when store agrees) and Cancel; TRUE when it did.
template <typename Store>
INT_PTR endOnOkOrCancel(HWND dlg, int id, Store store) {
    // A store that returns false, such as storeField after its error message, keeps the dialog
    // open. The result is TRUE even so, because the command has been dealt with.
    if (id == IDOK) {
        if (store()) EndDialog(dlg, 1);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

// Handles what is left over in the dialog procedures: WM_CLOSE ends like Cancel, and other
// messages are reported as not handled.
INT_PTR closeOn(HWND dlg, UINT msg) {
    if (msg != WM_CLOSE) return FALSE;
    EndDialog(dlg, 0);
    return TRUE;
}

// The procedure of a dialog on the working copy: init shows it, store keeps it on OK.
template <typename Init, typename Store>
INT_PTR workingCopyProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, Init init, Store store) {
    if (msg == WM_INITDIALOG) {
        auto *w = reinterpret_cast<UserFormat *>(lParam);
        // Keeps the pointer with the window for the later OK. The dialog does not own it; the
        // caller's format must live until the modal call returns.
        vDlgSetUserData(dlg, w);
        init(w);
        return TRUE;
    }
    auto *w = static_cast<UserFormat *>(pDlgGetUserData(dlg));
    // The pointer is still null for messages that come before WM_INITDIALOG, so commands are not
    // passed to store then.
    if (msg != WM_COMMAND || !w) return closeOn(dlg, msg);
    return endOnOkOrCancel(dlg, LOWORD(wParam), [&] { return store(w); });
}

// A dialog of three texts of the working copy.
INT_PTR textsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, const WINDLGTEMPLATE &t,
                  TextFields (*fieldsOf)(UserFormat *)) {
    return workingCopyProc(
        dlg, msg, wParam, lParam,
        [&](UserFormat *w) {
            vSetupTemplateTexts(dlg, t);
            showTexts(dlg, fieldsOf(w).f, 3);
        },
        [&](UserFormat *w) {
            storeTexts(dlg, fieldsOf(w).f, 3);
            return true;
        });
}

// Looks through the six templates above; a new dialog has to be entered here and in procByName. An
// unknown name gives null, and iUsrFmtRunSubDialog then opens nothing.
const WINDLGTEMPLATE *templateByName(const char *name) {
    for (const WINDLGTEMPLATE *t : {&kField.t, &kHeader.t, &kLatLon.t, &kMulti.t, &kObj.t, &kSeq.t})
        if (strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// The last return needs no test because iUsrFmtRunSubDialog has already found the name among the
// templates, and USERDEF_SEQCODES is the one left over. Without that order an unknown name would
// get the sequence code procedure.
DLGPROC procByName(const char *name) {
    if (strcmp(name, "USERDEF_FIELD") == 0) return DlgProcUserdefField;
    if (strcmp(name, "USERDEF_HEADER") == 0) return DlgProcUserdefHeader;
    if (strcmp(name, "USERDEF_LATLON") == 0) return DlgProcUserdefLatlon;
    if (strcmp(name, "USERDEF_MULTILINECODES") == 0) return DlgProcUserdefMultilinecodes;
    if (strcmp(name, "USERDEF_OBJCODES") == 0) return DlgProcUserdefObjcodes;
    return DlgProcUserdefSeqcodes;
}

}  // namespace

// What param must point to depends on the name: a UserFormatField for USERDEF_FIELD, a UserFormat
// for the other five. The type is lost in the void pointer, so a wrong pair is not caught. 1 means
// OK; Cancel and a refused call give 0 and a failed DialogBoxParamA gives -1, so callers compare
// with 1.
INT_PTR iUsrFmtRunSubDialog(HWND owner, const char *name, void *param) {
    const WINDLGTEMPLATE *t = name ? templateByName(name) : nullptr;
    if (!t || !param) return 0;
    return DialogBoxParamA(pDlgModuleWithTemplate(t), t->name, owner, procByName(name), reinterpret_cast<LPARAM>(param));
}

INT_PTR CALLBACK DlgProcUserdefField(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        vDlgSetUserData(dlg, reinterpret_cast<void *>(lParam));
        initField(dlg, reinterpret_cast<UserFormatField *>(lParam));
        return TRUE;
    }
    auto *f = static_cast<UserFormatField *>(pDlgGetUserData(dlg));
    if (msg != WM_COMMAND || !f) return closeOn(dlg, msg);
    const int id = LOWORD(wParam);
    // A new type changes which controls make sense, not their contents; the field itself is not
    // written before OK.
    if (id == kIdType && HIWORD(wParam) == CBN_SELCHANGE) {
        enableField(dlg);
        return TRUE;
    }
    return endOnOkOrCancel(dlg, id, [&] { return storeField(dlg, f); });
}

INT_PTR CALLBACK DlgProcUserdefHeader(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return workingCopyProc(
        dlg, msg, wParam, lParam,
        [&](UserFormat *w) {
            vSetupTemplateTexts(dlg, kHeader.t);
            // The extra 1 is for the terminating zero; at OK kHeaderMax characters are read.
            vDlgLimitText(dlg, 1060, kHeaderMax + 1);
            SetDlgItemTextA(dlg, 1060, w->header ? w->header : "");
        },
        [&](UserFormat *w) {
            const std::string text = readText(dlg, 1060, kHeaderMax);
            // An empty text frees the header, so a format without a custom header has a null
            // pointer and not an empty string.
            if (text.empty())
                vStrHeapFree(&w->header);
            else
                sStrHeapAssign(&w->header, text.c_str());
            return true;
        });
}

INT_PTR CALLBACK DlgProcUserdefLatlon(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto *w = reinterpret_cast<UserFormat *>(lParam);
        // Needs a state of its own, because the preview follows the edits while the format must
        // stay unchanged until OK. The object belongs to the window and is deleted at WM_DESTROY.
        auto *e = new LatLonEdit{w, w->LatLon_EPSG, w->latLon};
        vDlgSetUserData(dlg, e);
        initLatLon(dlg, e);
        return TRUE;
    }
    auto *e = static_cast<LatLonEdit *>(pDlgGetUserData(dlg));
    // Tested before the null check below, so that the state is freed however the dialog ends.
    // Deleting a null pointer is harmless.
    if (msg == WM_DESTROY) {
        delete e;
        vDlgSetUserData(dlg, nullptr);
        return FALSE;
    }
    if (msg != WM_COMMAND || !e) return closeOn(dlg, msg);
    const int id = LOWORD(wParam);
    const INT_PTR ended = endOnOkOrCancel(dlg, id, [&] {
        // System and text form are written together. The projections of the working copy are not
        // touched here; the layout dialog rebuilds them when this dialog returns 1.
        e->work->LatLon_EPSG = e->epsg;
        e->work->latLon = e->fmt;
        return true;
    });
    // Commands other than OK and Cancel are edits of the settings. After OK or Cancel this is
    // skipped, as the dialog is already ending.
    if (!ended) latLonCommand(dlg, e, id, HIWORD(wParam));
    return TRUE;
}

INT_PTR CALLBACK DlgProcUserdefMultilinecodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return textsProc(dlg, msg, wParam, lParam, kMulti.t, multiFields);
}

INT_PTR CALLBACK DlgProcUserdefObjcodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return textsProc(dlg, msg, wParam, lParam, kObj.t, objFields);
}

INT_PTR CALLBACK DlgProcUserdefSeqcodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return workingCopyProc(
        dlg, msg, wParam, lParam, [&](UserFormat *w) { initSeq(dlg, w); },
        [&](UserFormat *w) {
            storeSeq(dlg, w);
            return true;
        });
}

// The place of a name in the list is its type number, so the order must match the field type
// constants, also in a translation. Numbers outside 1 to 21 give an empty string.
std::string sUsrFmtFieldTypeName(int type) {
    if (type < 1 || type > 21) return "";
    const std::string names = sHlvPoGetText(
        "East;North;Height;Fcode;SeqCode;dummyfield;Attribute;Radius;Seq.Number;ID;ObjType;MinX;MaxX;MinY;MaxY;"
        "PointName;Rotation;Label(texts);Latitude;Longitude;LineId");
    size_t at = 0;
    // Steps over type - 1 semicolons. For type 3 in the English text they are at 4 and 10, so at
    // goes from 0 to 5 to 11, and the next semicolon at 17 gives the 6 characters of Height. If
    // the text runs out of names, at becomes npos and the result is empty.
    for (int i = 1; i < type && at != std::string::npos; ++i) {
        at = names.find(';', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "";
    const size_t end = names.find(';', at);
    return names.substr(at, end == std::string::npos ? end : end - at);
}

void vUsrFmtShowLatLonPreview(HWND hwnd, const LatLonFormat *latLonFormat) {
    // The sample point near 58.47 N, 8.82 E.
    constexpr double kLat = 1.020516536015751;
    // Both angles are in radians: 0.15388 times 180 / pi is about 8.82 degrees.
    constexpr double kLon = 0.1538799130596852;
    char lat[kUsrFmtLatLonTextSize] = "";
    char lon[kUsrFmtLatLonTextSize] = "";
    boLatLonFormatLat(latLonFormat, kLat, lat, sizeof lat);
    boLatLonFormatLon(latLonFormat, kLon, lon, sizeof lon);
    // The window must be the latitude and longitude dialog or another one with controls of these
    // two ids, since the texts are set by id.
    SetDlgItemTextA(hwnd, kIdLatPreview, strCnvMessage("lat: %s", lat).c_str());
    SetDlgItemTextA(hwnd, kIdLonPreview, strCnvMessage("lon: %s", lon).c_str());
}
