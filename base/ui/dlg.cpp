// Module instance, resource strings and the control helpers.
#include "base/ui/dlg.h"

#include "base/num.h"
#include "base/str.h"

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Null until vDlgSetInstance is called; pDlgModuleWithTemplate then uses a registered module
// instead, while sDlgLoadString passes the null on to LoadStringA.
HINSTANCE g_instance = nullptr;

// An item of a combo box or list box, read whole (its length asked first) and then cut
// to the caller's buffer; a failed read gives an empty text.
void readItem(HWND dlg, int id, int index, UINT lenMsg, UINT textMsg, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return;
    // Emptied first, so each later return leaves a terminated text.
    out[0] = '\0';
    LRESULT len = SendDlgItemMessageA(dlg, id, lenMsg, static_cast<WPARAM>(index), 0);
    // A message to a missing control answers 0, which would pass for an item of length 0;
    // GetDlgItem tells the two apart.
    if (len < 0 || !GetDlgItem(dlg, id))
        return;
    // The text message carries no buffer size, so the buffer is sized from the length just asked,
    // plus one for the terminator.
    std::string item(static_cast<size_t>(len) + 1, '\0');
    if (SendDlgItemMessageA(dlg, id, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data())) < 0)
        return;
    sStrCopyN(out, item.c_str(), outSize);
}

// A count message (CB_GETCOUNT, LB_GETCOUNT): 0 on error or without the control.
int countOf(HWND dlg, int id, UINT msg)
{
    LRESULT n = SendDlgItemMessageA(dlg, id, msg, 0, 0);
    return n < 0 ? 0 : static_cast<int>(n);
}

// A current-selection message: -1 (CB_ERR, LB_ERR) without the control.
int selectionOf(HWND dlg, int id, UINT msg)
{
    // Without this check a missing control would answer 0, the index of the first item.
    if (!GetDlgItem(dlg, id))
        return -1;
    return static_cast<int>(SendDlgItemMessageA(dlg, id, msg, 0, 0));
}

// CB_SELECTSTRING / LB_SELECTSTRING from the start: 1 when an item was selected.
int selectString(HWND dlg, int id, UINT msg, const char* text)
{
    if (!GetDlgItem(dlg, id))
        return 0;
    // Start index -1 searches the whole list from the top. The control matches by prefix and
    // ignores case, so "met" selects an item "Metre"; the select-or-add helpers inherit this rule.
    return SendDlgItemMessageA(dlg, id, msg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) >= 0 ? 1 : 0;
}

}  // namespace

void vDlgSetInstance(HINSTANCE instance)
{
    g_instance = instance;
}

HINSTANCE pDlgGetInstance()
{
    return g_instance;
}

HINSTANCE pDlgModuleWithTemplate(const WINDLGTEMPLATE* tmpl)
{
    // The templates registered so far, each with the instance that holds it.
    static std::vector<std::pair<const WINDLGTEMPLATE*, HINSTANCE>> registered;
    HINSTANCE module = g_instance ? g_instance : pWinModuleRegister("hv2cnv");
    for (const auto& [t, m] : registered) {
        // The module is part of the key: a template registered under the fallback module is
        // registered again once vDlgSetInstance has supplied another one.
        if (t == tmpl && m == module)
            return module;
    }
    // Recorded only after the add succeeded, so a failed one is tried again at the next call. A
    // null template just yields the module.
    if (tmpl && boWinModuleAddDialog(module, tmpl))
        registered.emplace_back(tmpl, module);
    return module;
}

const char* sDlgLoadString(int id)
{
    char* buf = sStrScratchAlloc(256);
    // LoadStringA also returns 0 for an empty string resource, which therefore shows as "?:<id>"
    // too.
    if (LoadStringA(g_instance, static_cast<UINT>(id), buf, 256) <= 0)
        sStrPrintfN(buf, 256, "?:%d", id);
    return buf;
}

const char* sDlgLoadStringOem(int id)
{
    // The cast is allowed because the text lies in writable scratch memory, not in the resource;
    // CharToOemA may convert in place.
    char* text = const_cast<char*>(sDlgLoadString(id));
    CharToOemA(text, text);
    return text;
}

void vDlgSetUserData(HWND hwnd, void* value)
{
    // Each window has one such slot, so a second call replaces the first pointer.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(value));
}

void* pDlgGetUserData(HWND hwnd)
{
    return reinterpret_cast<void*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

const char* sDlgGetText(HWND dlg, int id)
{
    char* buf = sStrScratchAlloc(400);
    // Keeps the result a valid empty text when the control does not exist.
    buf[0] = '\0';
    GetDlgItemTextA(dlg, id, buf, 400);
    return buf;
}

void vDlgSetText(HWND dlg, int id, const char* text)
{
    SetDlgItemTextA(dlg, id, text);
}

int boDlgGetInt(HWND dlg, int id, int* value)
{
    BOOL ok = FALSE;
    int v = static_cast<int>(GetDlgItemInt(dlg, id, &ok, TRUE));
    if (value)
        *value = v;
    // GetDlgItemInt gives 0 on failure, so a nonzero value proves success and ok only separates a
    // typed 0 from no number: "0" returns 1, "abc" returns 0. In both cases *value has been set to
    // 0.
    return v != 0 ? 1 : (ok ? 1 : 0);
}

int iDlgGetInt(HWND dlg, int id)
{
    int v = 0;
    // A result of 0 may be a typed 0 or a failure; boDlgGetInt tells which.
    return boDlgGetInt(dlg, id, &v) ? v : 0;
}

int boDlgGetDouble(HWND dlg, int id, double* value)
{
    char buf[20] = "";
    // At most 19 characters of the control's text reach the parser.
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    double v = 0;
    int ok = boNumParseDblComma(buf, &v);
    // Written even when parsing failed, so the return value decides whether it counts.
    if (value)
        *value = v;
    return ok;
}

double dDlgGetDouble(HWND dlg, int id)
{
    double v = 0;
    return boDlgGetDouble(dlg, id, &v) ? v : 0.0;
}

void vDlgSetDouble(HWND dlg, int id, int decimals, double value)
{
    char buf[100];
    sStrPrintfN(buf, sizeof buf, "%.*lf", decimals, value);
    // With 3 decimals, 2.5 is printed as "2.500" and shown as "2.5".
    SetDlgItemTextA(dlg, id, sNumStripZeros(buf));
}

int boDlgIsChecked(HWND dlg, int id)
{
    // A three-state box in its indeterminate state counts as not checked.
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0;
}

void vDlgCheck(HWND dlg, int id, int checked)
{
    CheckDlgButton(dlg, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void vDlgEnable(HWND dlg, int id, int enable)
{
    EnableWindow(GetDlgItem(dlg, id), enable ? TRUE : FALSE);
}

int boDlgIsEnabled(HWND dlg, int id)
{
    return IsWindowEnabled(GetDlgItem(dlg, id)) ? 1 : 0;
}

void vDlgShow(HWND dlg, int id, int show)
{
    ShowWindow(GetDlgItem(dlg, id), show ? SW_SHOW : SW_HIDE);
}

void vDlgLimitText(HWND dlg, int id, int size)
{
    HWND item = GetDlgItem(dlg, id);
    // Sizes below 1 are refused because size - 1 would turn negative and become a huge limit as
    // WPARAM.
    if (!item || size < 1) return;
    char cls[16] = "";
    GetClassNameA(item, cls, sizeof cls);
    // A combo box has its own limit message. Window class names ignore case, hence the comparison
    // without case.
    const UINT msg = strcasecmp(cls, "ComboBox") == 0 ? CB_LIMITTEXT : EM_LIMITTEXT;
    SendMessageA(item, msg, static_cast<WPARAM>(size - 1), 0);
}

int boDlgRedraw(HWND dlg, int id)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return 0;
    // Only marks the control, background included, for repainting; the drawing happens when its
    // paint message is handled.
    InvalidateRect(c, nullptr, TRUE);
    return 1;
}

// ---- combo boxes ----

int iDlgCbAdd(HWND dlg, int id, const char* text)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void vDlgCbReset(HWND dlg, int id)
{
    SendDlgItemMessageA(dlg, id, CB_RESETCONTENT, 0, 0);
}

void vDlgCbDelete(HWND dlg, int id, int index)
{
    SendDlgItemMessageA(dlg, id, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

int iDlgCbCount(HWND dlg, int id)
{
    return countOf(dlg, id, CB_GETCOUNT);
}

int iDlgCbGetSel(HWND dlg, int id)
{
    return selectionOf(dlg, id, CB_GETCURSEL);
}

int boDlgCbSetSel(HWND dlg, int id, int index)
{
    // A missing control would answer 0, which differs from CB_ERR and would look like success.
    // Index -1 clears the selection, but the control answers CB_ERR for it, so the result is 0.
    if (!GetDlgItem(dlg, id))
        return 0;
    return SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR ? 1 : 0;
}

int boDlgCbSelectString(HWND dlg, int id, const char* text)
{
    return selectString(dlg, id, CB_SELECTSTRING, text);
}

void vDlgCbSelectOrAdd(HWND dlg, int id, const char* text)
{
    if (boDlgCbSelectString(dlg, id, text))
        return;
    iDlgCbAdd(dlg, id, text);
    // Adding does not select, and a sorted combo may put the item anywhere, so it is searched for
    // again.
    boDlgCbSelectString(dlg, id, text);
}

void vDlgCbGetText(HWND dlg, int id, int index, char* out, int outSize)
{
    readItem(dlg, id, index, CB_GETLBTEXTLEN, CB_GETLBTEXT, out, outSize);
}

int iDlgCbFitDropWidth(HWND dlg, int id)
{
    HWND combo = GetDlgItem(dlg, id);
    int n = iDlgCbCount(dlg, id);
    if (!combo || n == 0)
        return 0;
    HDC dc = GetDC(combo);
    // Widths are measured in this stock font, whatever font the combo itself uses.
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        LRESULT len = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (len < 0)
            continue;
        std::string item(static_cast<size_t>(len) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        SIZE size{0, 0};
        GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(len), &size);
        // Widened by 14 percent and truncated: 110 pixels become 125.
        int w = static_cast<int>(size.cx * 1.14);
        if (w > widest)
            widest = w;
    }
    // The device context gets its former font back before it is released.
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    int current = static_cast<int>(SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0));
    // The list never gets narrower: with a current width of 120 and a widest item of 90 it stays
    // 120.
    int width = widest > current ? widest : current;
    if (width > 0)
        SendMessageA(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
    return width;
}

// ---- list boxes ----

int iDlgLbAdd(HWND dlg, int id, const char* text)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void vDlgLbReset(HWND dlg, int id)
{
    SendDlgItemMessageA(dlg, id, LB_RESETCONTENT, 0, 0);
}

void vDlgLbDelete(HWND dlg, int id, int index)
{
    SendDlgItemMessageA(dlg, id, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void vDlgLbSetSel(HWND dlg, int id, int index)
{
    SendDlgItemMessageA(dlg, id, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int iDlgLbCount(HWND dlg, int id)
{
    return countOf(dlg, id, LB_GETCOUNT);
}

int iDlgLbGetSel(HWND dlg, int id)
{
    return selectionOf(dlg, id, LB_GETCURSEL);
}

int iDlgLbSelCount(HWND dlg, int id)
{
    // Meant for multiple-selection boxes: a single-selection box answers LB_ERR (-1), a missing
    // control 0.
    return static_cast<int>(SendDlgItemMessageA(dlg, id, LB_GETSELCOUNT, 0, 0));
}

int iDlgLbIsSelected(HWND dlg, int id, int index)
{
    if (!GetDlgItem(dlg, id))
        return -1;
    LRESULT r = SendDlgItemMessageA(dlg, id, LB_GETSEL, static_cast<WPARAM>(index), 0);
    // Three results: 1 selected, 0 not selected, -1 for a bad index or, by the check above, a
    // missing control.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int boDlgLbReplace(HWND dlg, int id, int index, const char* text)
{
    SendDlgItemMessageA(dlg, id, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // LB_INSERTSTRING does not sort, so the new text takes the old position even in a sorted box.
    // With three items, index 3 deletes nothing and appends, giving 1; index 5 fails both steps
    // and gives 0. Selection and item data of the old entry are not carried over.
    LRESULT r = SendDlgItemMessageA(dlg, id, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return GetDlgItem(dlg, id) && r >= 0 ? 1 : 0;
}

int boDlgLbSelectString(HWND dlg, int id, const char* text)
{
    return selectString(dlg, id, LB_SELECTSTRING, text);
}

int boDlgLbSelectOrAdd(HWND dlg, int id, const char* text)
{
    if (boDlgLbSelectString(dlg, id, text))
        return 1;
    iDlgLbAdd(dlg, id, text);
    // Gives 0 when the text could not be added, so the result tells whether an item is now
    // selected.
    return boDlgLbSelectString(dlg, id, text);
}

void vDlgLbGetText(HWND dlg, int id, int index, char* out, int outSize)
{
    readItem(dlg, id, index, LB_GETTEXTLEN, LB_GETTEXT, out, outSize);
}
