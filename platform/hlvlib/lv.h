// List views of the host utility library: a handle that drives one list-view control of
// a dialog. The handle keeps the items (texts per column and a block of caller data per
// item) in list order; the control shows them. An owner-data control (LVS_OWNERDATA)
// asks for its texts with LVN_GETDISPINFO, which the dialog answers with
// vHlvLvDispInfoGet; another control gets the texts themselves.
//
// Items are addressed by pointer; a pointer stays valid until its item is deleted. The
// "current" item is the focused one (else the first selected). Selection changes made
// here send no notifications.
#pragma once

#include "platform/win/win32.h"

#if !defined(HLVLIB_API)
#define HLVLIB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HlvLv HlvLv;
typedef struct HlvLvItem HlvLvItem;

// Null when the dialog has no list-view control of that id.
HLVLIB_API HlvLv* pHlvLvOpen(HWND dialog, int controlId);
// Frees the handle and its items (the control is left as it is); null is ignored.
HLVLIB_API void vHlvLvClose(HlvLv* lv);
// Appends a column: format 0 left-aligned, 1 right-aligned; the last argument is unused.
HLVLIB_API void vHlvLvColumnAdd(HlvLv* lv, const char* title, int width, int format, int reserved);
// Bytes of zero-filled caller data per item (existing items keep what fits).
HLVLIB_API void vHlvLvSetExDataSize(HlvLv* lv, int size);
HLVLIB_API void* pHlvLvItemGetExDataPointer(HlvLv* lv, HlvLvItem* item);
// At most one selected row from now on.
HLVLIB_API void vHlvLvSingleSelect(HlvLv* lv);

// Appends an item with its first column's text.
HLVLIB_API HlvLvItem* pHlvLvItemAdd(HlvLv* lv, const char* text);
HLVLIB_API void vHlvLvItemSet(HlvLv* lv, HlvLvItem* item, int column, const char* text);
// The column's text ("" when unset); valid until the item changes.
HLVLIB_API const char* sHlvLvItemGet(HlvLv* lv, HlvLvItem* item, int column);
// Deletes the item; gives the item that followed it, or null.
HLVLIB_API HlvLvItem* pHlvLvItemDelete(HlvLv* lv, HlvLvItem* item);
HLVLIB_API void vHlvLvDeleteAll(HlvLv* lv);
HLVLIB_API HlvLvItem* pHlvLvGetFirst(HlvLv* lv);
HLVLIB_API HlvLvItem* pHlvLvGetNext(HlvLv* lv, HlvLvItem* item);
HLVLIB_API int iHlvLvGetCount(HlvLv* lv);
HLVLIB_API HlvLvItem* pHlvLvItemFindByIndex(HlvLv* lv, int index);
// -1 for an item not in the list.
HLVLIB_API int iHlvLvItemIndexGet(HlvLv* lv, HlvLvItem* item);
HLVLIB_API HlvLvItem* pHlvLvItemGetCurrent(HlvLv* lv);
HLVLIB_API int iHlvLvItemGetCurrentIndex(HlvLv* lv);
// Selects and focuses the item alone (null clears the selection).
HLVLIB_API void vHlvLvItemSelect(HlvLv* lv, HlvLvItem* item);
HLVLIB_API HlvLvItem* pHlvLvSelectedGetFirst(HlvLv* lv);
HLVLIB_API HlvLvItem* pHlvLvSelectedGetNext(HlvLv* lv, HlvLvItem* item);
HLVLIB_API int iHlvLvSelectedGetCount(HlvLv* lv);
// Answers the control's LVN_GETDISPINFO (notification: the WM_NOTIFY lParam) with the
// stored text; notifications of other controls or codes are left alone.
HLVLIB_API void vHlvLvDispInfoGet(HlvLv* lv, LPARAM notification);
// Shows the items after changes.
HLVLIB_API void vHlvLvRefresh(HlvLv* lv);

#ifdef __cplusplus
}
#endif
