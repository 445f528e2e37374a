// List views of the host utility library over the window layer's list-view control.
#include "platform/hlvlib/lv.h"

#include "base/str.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Each handle pairs one list-view control with a vector of heap items, and the vector's order is
// the list order that callers see. An item's address is both the handle given to callers and,
// without owner data, the lParam of its row, which is how rows and items find each other. With
// owner data the row number is the vector index: the control is told the item count and asks for
// texts through vHlvLvDispInfoGet. Otherwise texts are sent to the control as they are set. Item
// pointers passed in are looked up in the vector before they are read.
struct HlvLvItem {
    std::vector<std::string> texts;
    std::vector<unsigned char> exData;
};

struct HlvLv {
    HWND control = nullptr;
    // Read once when the handle is opened; it decides for every later call whether rows are
    // matched by index or by lParam.
    bool ownerData = false;
    int exDataSize = 0;
    // Held by unique_ptr so that an item keeps its address when the vector grows or closes a gap;
    // callers and row lParams hold those addresses.
    std::vector<std::unique_ptr<HlvLvItem>> items;
};

namespace {

// Compares addresses and never reads through item, so a pointer that is not in the list just gives
// -1. The cost grows with the number of items.
int indexOf(HlvLv* lv, const HlvLvItem* item)
{
    if (!lv || !item)
        return -1;
    for (size_t i = 0; i < lv->items.size(); ++i)
        if (lv->items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

// The shared bounds check: an index below zero or past the end gives null, so callers can pass
// index + 1 without testing for the end.
HlvLvItem* at(HlvLv* lv, int index)
{
    if (!lv || index < 0 || index >= static_cast<int>(lv->items.size()))
        return nullptr;
    return lv->items[static_cast<size_t>(index)].get();
}

// The control's row of an item: the same index with owner data, else the row that
// carries the item in its lParam (a sorting control may order rows its own way).
int rowOf(HlvLv* lv, const HlvLvItem* item)
{
    if (lv->ownerData)
        return indexOf(lv, item);
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(item);
    // A start of -1 searches from the first row; the result is -1 when no row carries the item.
    return static_cast<int>(SendMessageA(lv->control, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

HlvLvItem* itemOfRow(HlvLv* lv, int row)
{
    if (row < 0)
        return nullptr;
    if (lv->ownerData)
        return at(lv, row);
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    if (!SendMessageA(lv->control, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)))
        return nullptr;
    return reinterpret_cast<HlvLvItem*>(it.lParam);
}

// Selected items in list order.
std::vector<HlvLvItem*> selectedItems(HlvLv* lv)
{
    std::vector<int> indices;
    // Starting after row -1 includes row 0; each answer is the start of the next search, until the
    // control returns -1.
    for (int row = -1;;) {
        row = static_cast<int>(SendMessageA(lv->control, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0)
            break;
        int index = indexOf(lv, itemOfRow(lv, row));
        if (index >= 0)
            indices.push_back(index);
    }
    // Rows come in the control's order, which sorting can make different from list order: rows
    // giving indices 4, 1 become 1, 4.
    std::sort(indices.begin(), indices.end());
    std::vector<HlvLvItem*> out;
    for (int i : indices)
        out.push_back(at(lv, i));
    return out;
}

void syncCount(HlvLv* lv)
{
    if (lv->ownerData)
        SendMessageA(lv->control, LVM_SETITEMCOUNT, lv->items.size(), LVSICF_NOINVALIDATEALL);
}

}  // namespace

HlvLv* pHlvLvOpen(HWND dialog, int controlId)
{
    HWND control = GetDlgItem(dialog, controlId);
    char cls[32] = "";
    GetClassNameA(control, cls, sizeof cls);
    // Without such a control GetDlgItem gives null, and the null test decides before the class
    // name is compared.
    if (!control || iStrCmpNoCase(cls, WC_LISTVIEWA) != 0)
        return nullptr;
    auto* lv = new HlvLv;
    lv->control = control;
    lv->ownerData = (GetWindowLongPtrA(control, GWL_STYLE) & LVS_OWNERDATA) != 0;
    return lv;
}

void vHlvLvClose(HlvLv* lv)
{
    delete lv;
}

void vHlvLvColumnAdd(HlvLv* lv, const char* title, int width, int format, int)
{
    if (!lv)
        return;
    int n = 0;
    LVCOLUMNA probe{};
    probe.mask = LVCF_WIDTH;
    // The message fails at the first missing column, so n ends as the column count: with three
    // columns, 0 to 2 succeed, 3 fails, and the new one goes in at 3.
    while (SendMessageA(lv->control, LVM_GETCOLUMNA, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&probe)))
        ++n;
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = format == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = width;
    col.pszText = const_cast<char*>(title ? title : "");
    // Ties the column to the same position in each item's texts.
    col.iSubItem = n;
    SendMessageA(lv->control, LVM_INSERTCOLUMNA, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&col));
}

void vHlvLvSetExDataSize(HlvLv* lv, int size)
{
    if (!lv)
        return;
    lv->exDataSize = std::max(size, 0);
    // Resizing may move the block, so pointers taken earlier from pHlvLvItemGetExDataPointer must
    // be fetched again.
    for (auto& item : lv->items)
        item->exData.resize(static_cast<size_t>(lv->exDataSize), 0);
}

void* pHlvLvItemGetExDataPointer(HlvLv* lv, HlvLvItem* item)
{
    // The lookup comes first, so item is read only once it is known to be in the list.
    if (indexOf(lv, item) < 0 || item->exData.empty())
        return nullptr;
    return item->exData.data();
}

void vHlvLvSingleSelect(HlvLv* lv)
{
    if (!lv)
        return;
    LONG_PTR style = GetWindowLongPtrA(lv->control, GWL_STYLE);
    SetWindowLongPtrA(lv->control, GWL_STYLE, style | LVS_SINGLESEL);
}

HlvLvItem* pHlvLvItemAdd(HlvLv* lv, const char* text)
{
    if (!lv)
        return nullptr;
    auto item = std::make_unique<HlvLvItem>();
    item->texts.push_back(text ? text : "");
    item->exData.assign(static_cast<size_t>(lv->exDataSize), 0);
    // Taken before the move below, which leaves the local unique_ptr empty.
    HlvLvItem* p = item.get();
    lv->items.push_back(std::move(item));
    if (lv->ownerData) {
        syncCount(lv);
    } else {
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = static_cast<int>(lv->items.size()) - 1;
        it.pszText = const_cast<char*>(p->texts[0].c_str());
        // rowOf and itemOfRow depend on this address to match rows with items.
        it.lParam = reinterpret_cast<LPARAM>(p);
        SendMessageA(lv->control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    return p;
}

void vHlvLvItemSet(HlvLv* lv, HlvLvItem* item, int column, const char* text)
{
    if (indexOf(lv, item) < 0 || column < 0 || column > 255)
        return;
    // Texts grow on demand: setting column 3 of an item with one text makes four, with columns 1
    // and 2 empty.
    if (static_cast<int>(item->texts.size()) <= column)
        item->texts.resize(static_cast<size_t>(column) + 1);
    item->texts[static_cast<size_t>(column)] = text ? text : "";
    // An owner-data control gets nothing here; it asks for the new text when it next draws the
    // row.
    if (!lv->ownerData) {
        LVITEMA it{};
        it.iSubItem = column;
        it.pszText = const_cast<char*>(item->texts[static_cast<size_t>(column)].c_str());
        SendMessageA(lv->control, LVM_SETITEMTEXTA, static_cast<WPARAM>(rowOf(lv, item)), reinterpret_cast<LPARAM>(&it));
    }
}

const char* sHlvLvItemGet(HlvLv* lv, HlvLvItem* item, int column)
{
    if (indexOf(lv, item) < 0 || column < 0 || column >= static_cast<int>(item->texts.size()))
        return "";
    return item->texts[static_cast<size_t>(column)].c_str();
}

HlvLvItem* pHlvLvItemDelete(HlvLv* lv, HlvLvItem* item)
{
    int index = indexOf(lv, item);
    if (index < 0)
        return nullptr;
    // Must come before the erase: with owner data the row is found by looking the item up in the
    // vector.
    int row = rowOf(lv, item);
    if (row >= 0)
        SendMessageA(lv->control, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    lv->items.erase(lv->items.begin() + index);
    // The follower has moved into the freed index: deleting index 2 of five returns the former
    // index 3, and deleting the last returns null.
    return at(lv, index);
}

void vHlvLvDeleteAll(HlvLv* lv)
{
    if (!lv)
        return;
    lv->items.clear();
    SendMessageA(lv->control, LVM_DELETEALLITEMS, 0, 0);
}

HlvLvItem* pHlvLvGetFirst(HlvLv* lv)
{
    return at(lv, 0);
}

HlvLvItem* pHlvLvGetNext(HlvLv* lv, HlvLvItem* item)
{
    int index = indexOf(lv, item);
    return index < 0 ? nullptr : at(lv, index + 1);
}

int iHlvLvGetCount(HlvLv* lv)
{
    return lv ? static_cast<int>(lv->items.size()) : 0;
}

HlvLvItem* pHlvLvItemFindByIndex(HlvLv* lv, int index)
{
    return at(lv, index);
}

int iHlvLvItemIndexGet(HlvLv* lv, HlvLvItem* item)
{
    return indexOf(lv, item);
}

HlvLvItem* pHlvLvItemGetCurrent(HlvLv* lv)
{
    if (!lv)
        return nullptr;
    int row = static_cast<int>(SendMessageA(lv->control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    // With no focused row, row is -1 and itemOfRow gives null, which leads to the first selected
    // item.
    HlvLvItem* item = itemOfRow(lv, row);
    if (item)
        return item;
    return pHlvLvSelectedGetFirst(lv);
}

int iHlvLvItemGetCurrentIndex(HlvLv* lv)
{
    return indexOf(lv, pHlvLvItemGetCurrent(lv));
}

void vHlvLvItemSelect(HlvLv* lv, HlvLvItem* item)
{
    if (!lv)
        return;
    LVITEMA clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 addresses all rows, and a zero state under this mask clears both bits. A null or
    // unlisted item therefore leaves nothing selected.
    SendMessageA(lv->control, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    int row = indexOf(lv, item) < 0 ? -1 : rowOf(lv, item);
    if (row < 0)
        return;
    LVITEMA set{};
    set.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    set.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv->control, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&set));
    SendMessageA(lv->control, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

HlvLvItem* pHlvLvSelectedGetFirst(HlvLv* lv)
{
    if (!lv)
        return nullptr;
    std::vector<HlvLvItem*> sel = selectedItems(lv);
    return sel.empty() ? nullptr : sel.front();
}

HlvLvItem* pHlvLvSelectedGetNext(HlvLv* lv, HlvLvItem* item)
{
    if (!lv)
        return nullptr;
    // The selection is read afresh on each call, so item must still be selected: deselecting or
    // deleting it during a walk ends the walk. Fetch the next item first.
    std::vector<HlvLvItem*> sel = selectedItems(lv);
    auto it = std::find(sel.begin(), sel.end(), item);
    if (it == sel.end() || ++it == sel.end())
        return nullptr;
    return *it;
}

int iHlvLvSelectedGetCount(HlvLv* lv)
{
    return lv ? static_cast<int>(selectedItems(lv).size()) : 0;
}

void vHlvLvDispInfoGet(HlvLv* lv, LPARAM notification)
{
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(notification);
    if (!lv || !info || info->hdr.hwndFrom != lv->control || info->hdr.code != LVN_GETDISPINFOA)
        return;
    // Only text requests with a usable buffer are answered; other requested fields stay untouched.
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
        return;
    HlvLvItem* item = itemOfRow(lv, info->item.iItem);
    sStrCopyN(info->item.pszText, item ? sHlvLvItemGet(lv, item, info->item.iSubItem) : "", info->item.cchTextMax);
}

void vHlvLvRefresh(HlvLv* lv)
{
    if (!lv)
        return;
    // The count goes first, so that an owner-data control knows its rows before they are redrawn.
    syncCount(lv);
    int n = static_cast<int>(lv->items.size());
    // The range includes its last row, hence n - 1; an empty list has no valid range.
    if (n > 0)
        SendMessageA(lv->control, LVM_REDRAWITEMS, 0, n - 1);
    InvalidateRect(lv->control, nullptr, TRUE);
}
