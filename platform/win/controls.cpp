// The standard controls of the headless layer: static, button, edit, combo box, list box,
// list view and (bare) tree view, with the Win32 messages and return values.
#include "platform/win/internal.h"

#include <algorithm>
#include <cstring>

namespace winimpl {

// Emulates the messages of standard Win32 controls on in-memory window state. controlProc is the
// entry: it answers text and font queries itself, then switches on the window's kind, and the
// procedure for that kind reads and writes the fields of the window object. Combo and list boxes
// share the item helpers, so both follow the same index and selection rules. List views keep rows
// and columns instead, and an owner-data list view gets its cell texts from its parent through
// lvCellText. Pointers carried in message arguments are dereferenced directly, so they must point
// to valid structures or NUL-terminated text.
static const char* textArg(LPARAM l)
{
    return l ? reinterpret_cast<const char*>(l) : "";
}

// Copies at most size - 1 characters, adds the NUL and returns the count without it. With size 5,
// "abcdef" is stored as "abcd" and the result is 4.
static LRESULT copyOut(const std::string& text, WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    // Size 0 has to leave here, because the unsigned size - 1 below would wrap to a huge count.
    if (!out || size == 0)
        return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// EM_LIMITTEXT / CB_LIMITTEXT: 0, or anything above the largest limit, means the largest.
static int textLimit(WPARAM w)
{
    // This is 2^31 - 2, so the cast to int below cannot overflow.
    constexpr WPARAM kLargest = 0x7FFFFFFE;
    return static_cast<int>(w == 0 || w > kLargest ? kLargest : w);
}

// With either style the selection lives in the selected flag of the items; without them curSel
// alone holds it. The two are not kept in step, so the selection messages must ask here which one
// counts.
static bool isMultiSel(HWND h)
{
    return (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// The combo type is a two-bit number, not a set of flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Testing for a nonzero style & 3 would accept all three, hence the
// comparison.
static bool isDropList(HWND h)
{
    return h->kind == WinKind::ComboBox && (h->style & 3) == CBS_DROPDOWNLIST;
}

// A drop-down list has no free text: it shows its selected item, or nothing without a selection,
// and h->text is ignored. Other windows return h->text.
static std::string windowText(HWND h)
{
    if (isDropList(h))
        return h->curSel >= 0 && h->curSel < static_cast<int>(h->items.size()) ? h->items[h->curSel].text : "";
    return h->text;
}

static int count(HWND h)
{
    return static_cast<int>(h->items.size());
}

// Index of the first item from start + 1 on (wrapping) that matches; -1 when none.
static int findItem(HWND h, WPARAM start, const std::string& text, bool exact)
{
    int n = count(h);
    if (n == 0)
        return -1;
    // An out-of-range start, -1 included, begins at item 0. With 3 items and start 1 the order is
    // 2, 0, 1, so the start item is tried last. With start 2, first becomes 3 and the modulo below
    // brings it back to 0.
    int first = static_cast<int>(static_cast<INT_PTR>(start));
    first = (first < 0 || first >= n) ? 0 : first + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const std::string& t = h->items[i].text;
        if (exact ? cmpNoCase(t, text) == 0 : startsNoCase(t, text))
            return i;
    }
    return -1;
}

// Needs an index from 0 to the item count, which the callers ensure. A selection at or behind the
// new item moves up so that it stays on the same item: curSel 2 with an insert at 1 becomes 3. The
// -1 of no selection is below any valid index and stays.
static int insertItem(HWND h, int index, const std::string& text)
{
    WinListItem item;
    item.text = text;
    h->items.insert(h->items.begin() + index, item);
    if (h->curSel >= index)
        ++h->curSel;
    return index;
}

// Scans past the items that compare lower or equal, so a duplicate lands behind those already
// there. The result is the sorted place only while the items are in order, which inserting at a
// given index does not preserve.
static int sortedPosition(HWND h, const std::string& text)
{
    int i = 0;
    while (i < count(h) && cmpNoCase(h->items[i].text, text) <= 0)
        ++i;
    return i;
}

// LB_ADDSTRING / CB_ADDSTRING: in sorted place when the control sorts, else at the end.
static LRESULT addString(HWND h, bool sorted, LPARAM l)
{
    std::string t = textArg(l);
    return insertItem(h, sorted ? sortedPosition(h, t) : count(h), t);
}

// LB_INSERTSTRING / CB_INSERTSTRING: at the index, -1 for the end; never sorted.
static LRESULT insertString(HWND h, WPARAM w, LPARAM l)
{
    // WPARAM is unsigned, so a caller's -1 arrives as a huge value; the casts turn it back into -1
    // for the tests below.
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    if (i == -1)
        i = count(h);
    // An index equal to the count is valid and appends.
    if (i < 0 || i > count(h))
        return -1;
    return insertItem(h, i, textArg(l));
}

// The length excludes the NUL, so a buffer for itemText needs one byte more.
static LRESULT itemLength(HWND h, WPARAM w)
{
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    return (i < 0 || i >= count(h)) ? -1 : static_cast<LRESULT>(h->items[static_cast<size_t>(i)].text.size());
}

// Serves the get and set messages of both controls. The -1 for a bad index looks the same as a
// stored value of -1.
static LRESULT itemData(HWND h, bool set, WPARAM w, LPARAM l)
{
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    if (i < 0 || i >= count(h))
        return -1;
    if (!set)
        return h->items[static_cast<size_t>(i)].data;
    h->items[static_cast<size_t>(i)].data = l;
    return TRUE;
}

// Returns the number of items left. Deleting the selected item clears the selection; deleting one
// before it shifts curSel down, so curSel 3 becomes 2 when item 1 goes.
static LRESULT deleteItem(HWND h, WPARAM w)
{
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    if (i < 0 || i >= count(h))
        return -1;
    h->items.erase(h->items.begin() + i);
    if (h->curSel == i)
        h->curSel = -1;
    else if (h->curSel > i)
        --h->curSel;
    return count(h);
}

static LRESULT itemText(HWND h, WPARAM w, LPARAM l)
{
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    if (i < 0 || i >= count(h))
        return -1;
    // As on Windows the buffer must hold the whole item (ask ..._GETLBTEXTLEN first).
    const std::string& t = h->items[i].text;
    // A null buffer skips the copy, and the length is still returned.
    if (l) {
        std::memcpy(reinterpret_cast<char*>(l), t.c_str(), t.size() + 1);
    }
    return static_cast<LRESULT>(t.size());
}

// The helpers report failure as -1, which is the value of CB_ERR, so their results go back
// unchanged. A message that selects an item sets curSel and text together, so that an editable
// combo box also shows the chosen item.
static LRESULT comboProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case CB_ADDSTRING:
        return addString(h, (h->style & CBS_SORT) != 0, l);
    case CB_INSERTSTRING:
        return insertString(h, w, l);
    case CB_DELETESTRING:
        return deleteItem(h, w);
    case CB_GETCOUNT:
        return count(h);
    case CB_GETCURSEL:
        return h->curSel;
    case CB_SETCURSEL: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // Passing -1 is the normal way to clear the selection, and like Windows it still answers
        // CB_ERR. Any other bad index clears the selection and the text too.
        if (i < 0 || i >= count(h)) {
            h->curSel = -1;
            h->text.clear();
            return CB_ERR;
        }
        h->curSel = i;
        h->text = h->items[i].text;
        return i;
    }
    case CB_GETLBTEXT:
        return itemText(h, w, l);
    case CB_GETLBTEXTLEN:
        return itemLength(h, w);
    case CB_RESETCONTENT:
        h->items.clear();
        h->curSel = -1;
        h->text.clear();
        return CB_OKAY;
    case CB_FINDSTRING:
        return findItem(h, w, textArg(l), false);
    case CB_FINDSTRINGEXACT:
        return findItem(h, w, textArg(l), true);
    case CB_SELECTSTRING: {
        // The search comes before any change, so a miss leaves the selection and the text as they
        // were.
        int i = findItem(h, w, textArg(l), false);
        if (i < 0)
            return CB_ERR;
        h->curSel = i;
        h->text = h->items[i].text;
        return i;
    }
    case CB_SETITEMDATA:
    case CB_GETITEMDATA:
        return itemData(h, msg == CB_SETITEMDATA, w, l);
    case CB_SETDROPPEDWIDTH: {
        // The list is never narrower than the control: asking for 80 on a control 120 wide stores
        // and returns 120.
        int minimum = h->rect.right - h->rect.left;
        h->droppedWidth = std::max(static_cast<int>(w), minimum);
        return h->droppedWidth;
    }
    case CB_GETDROPPEDWIDTH:
        return h->droppedWidth;
    case CB_SHOWDROPDOWN:
        h->dropped = w != 0;
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return h->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
        h->limit = textLimit(w);
        return TRUE;
    case WM_SETTEXT: {
        std::string t = textArg(l);
        // A drop-down list accepts only the text of one of its items; the start of -1 searches
        // from item 0, and a miss changes nothing. Other combo boxes take any text and keep curSel
        // as it is.
        if (isDropList(h)) {
            int i = findItem(h, static_cast<WPARAM>(-1), t, true);
            if (i < 0)
                return CB_ERR;
            h->curSel = i;
        }
        h->text = t;
        return TRUE;
    }
    default:
        return 0;
    }
}

static LRESULT listBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Many messages pass an item index in w, but not all: for LB_SETSEL w is the on/off flag, and
    // for LB_GETSELITEMS it is the capacity of the output array.
    int i = static_cast<int>(static_cast<INT_PTR>(w));
    switch (msg) {
    case LB_ADDSTRING:
        return addString(h, (h->style & LBS_SORT) != 0, l);
    case LB_INSERTSTRING:
        return insertString(h, w, l);
    case LB_DELETESTRING:
        return deleteItem(h, w);
    case LB_RESETCONTENT:
        h->items.clear();
        h->curSel = -1;
        h->caret = 0;
        return LB_OKAY;
    case LB_GETCOUNT:
        return count(h);
    case LB_SETCURSEL:
        if (isMultiSel(h))
            return LB_ERR;
        if (i < 0 || i >= count(h)) {
            // Clearing with -1 still answers LB_ERR, as on Windows. Unlike in the combo box, any
            // other bad index leaves the selection alone.
            if (i == -1)
                h->curSel = -1;
            return LB_ERR;
        }
        h->curSel = i;
        h->caret = i;
        return i;
    case LB_GETCURSEL:
        // With multiple selection the answer is the caret item, whether or not it is selected.
        if (isMultiSel(h))
            return count(h) > 0 ? h->caret : LB_ERR;
        return h->curSel;
    case LB_GETSEL:
        if (i < 0 || i >= count(h))
            return LB_ERR;
        return isMultiSel(h) ? (h->items[i].selected ? 1 : 0) : (h->curSel == i ? 1 : 0);
    case LB_SETSEL: {
        if (!isMultiSel(h))
            return LB_ERR;
        // The arguments are the other way round here: l holds the index and w the new state. An
        // index of -1 applies the state to all items.
        int idx = static_cast<int>(l);
        if (idx == -1) {
            for (auto& it : h->items)
                it.selected = w != 0;
            return LB_OKAY;
        }
        if (idx < 0 || idx >= count(h))
            return LB_ERR;
        h->items[idx].selected = w != 0;
        return LB_OKAY;
    }
    case LB_GETSELCOUNT:
        if (!isMultiSel(h))
            return LB_ERR;
        return std::count_if(h->items.begin(), h->items.end(), [](const WinListItem& it) { return it.selected; });
    case LB_GETSELITEMS: {
        if (!isMultiSel(h))
            return LB_ERR;
        int* out = reinterpret_cast<int*>(l);
        int n = 0;
        // The loop stops at the caller's capacity i, so the result can be smaller than
        // LB_GETSELCOUNT. With items 1, 3 and 5 selected and i = 2, it writes 1 and 3 and returns
        // 2.
        for (int k = 0; k < count(h) && n < i; ++k)
            if (h->items[k].selected)
                out[n++] = k;
        return n;
    }
    case LB_GETTEXT:
        return itemText(h, w, l);
    case LB_GETTEXTLEN:
        return itemLength(h, w);
    case LB_SELECTSTRING: {
        if (isMultiSel(h))
            return LB_ERR;
        int k = findItem(h, w, textArg(l), false);
        if (k < 0)
            return LB_ERR;
        h->curSel = k;
        h->caret = k;
        return k;
    }
    case LB_FINDSTRING:
        return findItem(h, w, textArg(l), false);
    case LB_FINDSTRINGEXACT:
        return findItem(h, w, textArg(l), true);
    case LB_SETITEMDATA:
    case LB_GETITEMDATA:
        return itemData(h, msg == LB_SETITEMDATA, w, l);
    case LB_SETTOPINDEX:
        // No scroll position is kept: the index is only checked, and LB_GETTOPINDEX stays 0. The
        // max lets index 0 pass on an empty list.
        return (i < 0 || i >= std::max(count(h), 1)) ? LB_ERR : LB_OKAY;
    case LB_GETTOPINDEX:
        return 0;
    case LB_SETCARETINDEX:
        if (i < 0 || i >= count(h))
            return LB_ERR;
        h->caret = i;
        return LB_OKAY;
    case LB_GETCARETINDEX:
        return h->caret;
    default:
        return 0;
    }
}

// With this style the rows serve for the count and the state, not for texts. Insertion and
// LVM_FINDITEMA are refused, and LVM_SETITEMCOUNT sets the number of rows.
static bool ownerData(HWND h)
{
    return (h->style & LVS_OWNERDATA) != 0;
}

static int rowCount(HWND h)
{
    return static_cast<int>(h->rows.size());
}

// Cells are created on demand: setting column 2 of a row with one text grows it to three, with
// column 1 empty. A row may thus hold fewer texts than there are columns, so readers must check
// the size. A null text stores "".
static void setCell(WinLvRow& row, int column, const char* text)
{
    if (column < 0)
        return;
    if (static_cast<int>(row.texts.size()) <= column)
        row.texts.resize(static_cast<size_t>(column) + 1);
    row.texts[static_cast<size_t>(column)] = text ? text : "";
}

// Gives a copy of the text, or "" for a window that is not alive, a bad index or a cell never set.
// LVM_GETITEMA and LVM_GETITEMTEXTA read through it too, so they also work on owner-data list
// views.
std::string lvCellText(HWND lv, int row, int column)
{
    if (!alive(lv) || row < 0 || row >= rowCount(lv) || column < 0)
        return "";
    if (!ownerData(lv)) {
        const WinLvRow& r = lv->rows[static_cast<size_t>(row)];
        return column < static_cast<int>(r.texts.size()) ? r.texts[static_cast<size_t>(column)] : "";
    }
    // An owner-data list view holds no texts: it asks its parent for each one it shows.
    char buffer[260] = "";
    NMLVDISPINFOA info{};
    info.hdr.code = LVN_GETDISPINFOA;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    // The parent may fill this buffer or point pszText at a text of its own; the tests after the
    // call tell the two apart. The buffer starts empty, so a notification left unanswered yields
    // "".
    info.item.pszText = buffer;
    info.item.cchTextMax = static_cast<int>(sizeof buffer);
    sendNotify(lv, &info.hdr);
    if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACKA)
        return "";
    // strnlen keeps the read inside the buffer even if the parent filled all 260 bytes without a
    // NUL. A text of the parent's own is read up to its NUL and copied, so it need not outlive
    // this call.
    if (info.item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    return info.item.pszText;
}

// Stops at the first row that belongs behind text, so equal rows keep their order of insertion.
// Ascending, "b" among "a" and "c" gives 1. If both sort styles are set, ascending wins.
static int sortedRow(HWND h, const std::string& text)
{
    bool descending = (h->style & LVS_SORTDESCENDING) && !(h->style & LVS_SORTASCENDING);
    int i = 0;
    while (i < rowCount(h)) {
        const std::string t = h->rows[static_cast<size_t>(i)].texts.empty() ? "" : h->rows[static_cast<size_t>(i)].texts[0];
        int c = cmpNoCase(t, text);
        if (descending ? c < 0 : c > 0)
            break;
        ++i;
    }
    return i;
}

static LRESULT listViewProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Depending on the message this is a column, a row, a row count or unused; LVM_INSERTITEMA,
    // LVM_SETITEMA and LVM_GETITEMA take the row from their structure instead. The structure's
    // mask tells which of its members take part.
    int index = static_cast<int>(static_cast<INT_PTR>(w));
    switch (msg) {
    case LVM_INSERTCOLUMNA: {
        const LVCOLUMNA* c = reinterpret_cast<const LVCOLUMNA*>(l);
        if (!c || index < 0)
            return -1;
        WinLvColumn col;
        if (c->mask & LVCF_TEXT)
            col.title = c->pszText ? c->pszText : "";
        if (c->mask & LVCF_WIDTH)
            col.width = c->cx;
        if (c->mask & LVCF_FMT)
            col.fmt = c->fmt;
        // An index past the end appends, and the caller gets back the position really used.
        index = std::min(index, static_cast<int>(h->columns.size()));
        h->columns.insert(h->columns.begin() + index, col);
        return index;
    }
    case LVM_GETCOLUMNA: {
        LVCOLUMNA* c = reinterpret_cast<LVCOLUMNA*>(l);
        if (!c || index < 0 || index >= static_cast<int>(h->columns.size()))
            return FALSE;
        const WinLvColumn& col = h->columns[static_cast<size_t>(index)];
        // cchTextMax is signed, and a negative value would turn into a huge WPARAM; clamped to 0,
        // it makes copyOut write nothing.
        if (c->mask & LVCF_TEXT)
            copyOut(col.title, static_cast<WPARAM>(std::max(c->cchTextMax, 0)), reinterpret_cast<LPARAM>(c->pszText));
        if (c->mask & LVCF_WIDTH)
            c->cx = col.width;
        if (c->mask & LVCF_FMT)
            c->fmt = col.fmt;
        return TRUE;
    }
    case LVM_SETCOLUMNA: {
        const LVCOLUMNA* c = reinterpret_cast<const LVCOLUMNA*>(l);
        if (!c || index < 0 || index >= static_cast<int>(h->columns.size()))
            return FALSE;
        WinLvColumn& col = h->columns[static_cast<size_t>(index)];
        if (c->mask & LVCF_TEXT)
            col.title = c->pszText ? c->pszText : "";
        if (c->mask & LVCF_WIDTH)
            col.width = c->cx;
        if (c->mask & LVCF_FMT)
            col.fmt = c->fmt;
        return TRUE;
    }
    case LVM_DELETECOLUMN:
        if (index < 0 || index >= static_cast<int>(h->columns.size()))
            return FALSE;
        h->columns.erase(h->columns.begin() + index);
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return (index < 0 || index >= static_cast<int>(h->columns.size())) ? 0 : h->columns[static_cast<size_t>(index)].width;
    case LVM_SETCOLUMNWIDTH:
        if (index < 0 || index >= static_cast<int>(h->columns.size()))
            return FALSE;
        h->columns[static_cast<size_t>(index)].width = static_cast<int>(l);
        return TRUE;
    case LVM_INSERTITEMA: {
        const LVITEMA* it = reinterpret_cast<const LVITEMA*>(l);
        // A row is created through its first column only; the texts of further columns are set
        // afterwards.
        if (!it || ownerData(h) || it->iItem < 0 || it->iSubItem != 0)
            return -1;
        WinLvRow row;
        // LPSTR_TEXTCALLBACKA is a marker value, not a readable pointer, so it must be ruled out
        // before setCell reads the text.
        if ((it->mask & LVIF_TEXT) && it->pszText != LPSTR_TEXTCALLBACKA)
            setCell(row, 0, it->pszText);
        if (it->mask & LVIF_PARAM)
            row.param = it->lParam;
        if (it->mask & LVIF_STATE)
            row.state = it->state & it->stateMask;
        int at = std::min(it->iItem, rowCount(h));
        // A sort style overrides the requested position, so callers must use the returned index to
        // address the new row.
        if (h->style & (LVS_SORTASCENDING | LVS_SORTDESCENDING))
            at = sortedRow(h, row.texts.empty() ? "" : row.texts[0]);
        h->rows.insert(h->rows.begin() + at, row);
        return at;
    }
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA: {
        const LVITEMA* it = reinterpret_cast<const LVITEMA*>(l);
        // LVM_SETITEMA names the row in the structure, LVM_SETITEMTEXTA in w. A null structure
        // gives row -1, or is caught by the test below, before anything is read from it.
        int row = msg == LVM_SETITEMA ? (it ? it->iItem : -1) : index;
        if (!it || row < 0 || row >= rowCount(h))
            return FALSE;
        WinLvRow& r = h->rows[static_cast<size_t>(row)];
        if (msg == LVM_SETITEMTEXTA || (it->mask & LVIF_TEXT)) {
            if (!ownerData(h) && it->pszText != LPSTR_TEXTCALLBACKA)
                setCell(r, it->iSubItem, it->pszText);
        }
        // The parameter and the state belong to the whole row, so they are taken only through
        // subitem 0.
        if (msg == LVM_SETITEMA && it->iSubItem == 0) {
            if (it->mask & LVIF_PARAM)
                r.param = it->lParam;
            // Only the bits named in stateMask change: state 3 with stateMask 2 and a new state of
            // 0 becomes 1.
            if (it->mask & LVIF_STATE)
                r.state = (r.state & ~it->stateMask) | (it->state & it->stateMask);
        }
        return TRUE;
    }
    case LVM_GETITEMA:
    case LVM_GETITEMTEXTA: {
        LVITEMA* it = reinterpret_cast<LVITEMA*>(l);
        int row = msg == LVM_GETITEMA ? (it ? it->iItem : -1) : index;
        if (!it || row < 0 || row >= rowCount(h))
            return msg == LVM_GETITEMA ? FALSE : 0;
        const WinLvRow& r = h->rows[static_cast<size_t>(row)];
        LRESULT n = 0;
        if (msg == LVM_GETITEMTEXTA || (it->mask & LVIF_TEXT))
            n = copyOut(lvCellText(h, row, it->iSubItem), static_cast<WPARAM>(std::max(it->cchTextMax, 0)),
                        reinterpret_cast<LPARAM>(it->pszText));
        if (msg == LVM_GETITEMTEXTA)
            return n;
        if (it->mask & LVIF_PARAM)
            it->lParam = r.param;
        if (it->mask & LVIF_STATE)
            it->state = r.state & it->stateMask;
        return TRUE;
    }
    case LVM_DELETEITEM:
        if (index < 0 || index >= rowCount(h))
            return FALSE;
        h->rows.erase(h->rows.begin() + index);
        return TRUE;
    case LVM_DELETEALLITEMS:
        h->rows.clear();
        return TRUE;
    case LVM_GETITEMCOUNT:
        return rowCount(h);
    case LVM_SETITEMCOUNT:
        // For owner data this creates the rows: growing adds blank ones, shrinking drops the last
        // ones with their state. For other list views the count is only a hint and changes
        // nothing.
        if (ownerData(h)) {
            if (index < 0)
                return FALSE;
            h->rows.resize(static_cast<size_t>(index));
        }
        return TRUE;
    case LVM_GETNEXTITEM: {
        UINT flags = static_cast<UINT>(LOWORD(l));
        // Only the selected and focused flags filter, and a row must meet both when both are
        // given. With neither, want is 0 and the row after index is returned. The search does not
        // wrap.
        UINT want = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0) | ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0);
        for (int i = index < 0 ? 0 : index + 1; i < rowCount(h); ++i)
            if ((h->rows[static_cast<size_t>(i)].state & want) == want)
                return i;
        return -1;
    }
    case LVM_SETITEMSTATE: {
        const LVITEMA* it = reinterpret_cast<const LVITEMA*>(l);
        // Index -1 is allowed here and addresses all rows.
        if (!it || index < -1 || index >= rowCount(h))
            return FALSE;
        for (int i = 0; i < rowCount(h); ++i) {
            if (index != -1 && i != index)
                continue;
            UINT& s = h->rows[static_cast<size_t>(i)].state;
            s = (s & ~it->stateMask) | (it->state & it->stateMask);
        }
        // Only one row carries the focus.
        if (index != -1 && (it->stateMask & LVIS_FOCUSED) && (it->state & LVIS_FOCUSED))
            for (int i = 0; i < rowCount(h); ++i)
                if (i != index)
                    h->rows[static_cast<size_t>(i)].state &= ~static_cast<UINT>(LVIS_FOCUSED);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        if (index < 0 || index >= rowCount(h))
            return 0;
        return h->rows[static_cast<size_t>(index)].state & static_cast<UINT>(l);
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(h->rows.begin(), h->rows.end(), [](const WinLvRow& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_FINDITEMA: {
        const LVFINDINFOA* f = reinterpret_cast<const LVFINDINFOA*>(l);
        if (!f || ownerData(h))
            return -1;
        // The search starts behind index, or at row 0 for a negative one. When both flags are
        // given, a match on either is enough.
        for (int i = index < 0 ? 0 : index + 1; i < rowCount(h); ++i) {
            const WinLvRow& r = h->rows[static_cast<size_t>(i)];
            if ((f->flags & LVFI_PARAM) && r.param == f->lParam)
                return i;
            if ((f->flags & LVFI_STRING) && f->psz && cmpNoCase(r.texts.empty() ? "" : r.texts[0], f->psz) == 0)
                return i;
        }
        return -1;
    }
    case LVM_ENSUREVISIBLE:
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        return TRUE;
    case LVM_GETTOPINDEX:
        return 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = h->lvExStyle;
        // A zero w means that all bits are replaced. With old style 0x21, w = 0x20 and l = 0, the
        // new style is 0x01 and 0x21 is returned.
        DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
        h->lvExStyle = (old & ~mask) | (static_cast<DWORD>(l) & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return h->lvExStyle;
    default:
        return 0;
    }
}

static LRESULT buttonProc(HWND h, UINT msg, WPARAM w, LPARAM)
{
    // The button type is a number in the low style bits, so it is compared for equality instead of
    // being tested bit by bit.
    DWORD type = h->style & BS_TYPEMASK;
    bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
                     type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    switch (msg) {
    case BM_GETCHECK:
    case BM_GETSTATE:
        return checkable ? h->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (checkable)
            h->check = static_cast<UINT>(w) & 3;
        return 0;
    case BM_SETSTYLE:
        // The low 16 bits hold the button styles and the high ones the general window styles,
        // which must survive: 0x50010000 with w = 3 becomes 0x50010003.
        h->style = (h->style & 0xFFFF0000u) | (static_cast<DWORD>(w) & 0xFFFFu);
        return 0;
    case BM_CLICK:
        // The click is passed to the parent dialog by control id; this procedure does not change
        // the check state for it.
        win::Dialog(h->parent).click(h->id);
        return 0;
    default:
        return 0;
    }
}

// Expects a live window, since its fields are used at once. A message that no branch handles
// returns 0.
LRESULT controlProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case WM_GETTEXT:
        return copyOut(windowText(h), w, l);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(windowText(h).size());
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(w);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(h->font);
    default:
        break;
    }
    switch (h->kind) {
    case WinKind::ComboBox:
        // The combo box gets WM_SETTEXT as well, because a drop-down list must match the text
        // against its items.
        return comboProc(h, msg, w, l);
    case WinKind::ListBox:
        // WM_SETTEXT leaves the switch to reach the shared code at the end; listBoxProc would
        // answer 0 and store nothing. The list view and button cases do the same.
        if (msg == WM_SETTEXT)
            break;
        return listBoxProc(h, msg, w, l);
    case WinKind::ListView:
        if (msg == WM_SETTEXT)
            break;
        return listViewProc(h, msg, w, l);
    case WinKind::Button:
        if (msg == WM_SETTEXT)
            break;
        return buttonProc(h, msg, w, l);
    case WinKind::Edit:
        switch (msg) {
        case EM_LIMITTEXT:
            // The limit is only recorded for EM_GETLIMITTEXT; as on Windows, it does not shorten a
            // text set by WM_SETTEXT.
            h->limit = textLimit(w);
            return 0;
        case EM_GETLIMITTEXT:
            return h->limit;
        case EM_SETREADONLY:
            if (w)
                h->style |= ES_READONLY;
            else
                h->style &= ~static_cast<DWORD>(ES_READONLY);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Shared by the kinds other than the combo box. A null l sets an empty text.
    if (msg == WM_SETTEXT) {
        h->text = textArg(l);
        return TRUE;
    }
    return 0;
}

}  // namespace winimpl
