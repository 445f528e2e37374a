// The dialogs of user-defined formats: the list of editable definitions (USERDEF), the
// layout of one definition with a live preview of a record (USERDEF_LAYOUT), and the
// dialogs it opens for a field, the header, latitude/longitude, multiline codes, object
// codes and sequence codes.
//
// The list works on the context's definitions in place and saves them on OK; Cancel puts
// back the definitions as they were when it opened. The layout dialog works on a working
// copy that its OK copies into the definition (or appends as a new one). One layout
// dialog is open at a time. Texts pass through the host's text lookup.
#pragma once

#include "core/attrlist.h"
#include "core/usrfmt.h"
#include "platform/win/win32.h"

#include <string>

struct HlvLv;

// What the layout dialog is opened on: the definition edited (null for a new one) and
// the type and decimals a new field starts with.
struct UsrFmtLayoutParams {
    ConverterContext *ctx;
    UserFormat *format;
    int newFieldDecimals;  // 3 at first; the decimals of the last field added
    int newFieldType;      // dummyfield
};

// USERDEF owned by owner: 1 when it ended with OK (the definitions saved), else 0.
int iUsrFmtRunListDialog(HWND owner, ConverterContext *ctx);
// USERDEF_LAYOUT owned by owner: 1 when it ended with OK (the definition changed or
// appended in memory), else 0.
int iUsrFmtRunLayoutDialog(HWND owner, UsrFmtLayoutParams *params);

INT_PTR CALLBACK DlgProcUserdef(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefLayout(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The sub-dialogs of the layout; lParam is the working copy (USERDEF_FIELD: the field).
INT_PTR CALLBACK DlgProcUserdefField(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefHeader(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefLatlon(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefMultilinecodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefObjcodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProcUserdefSeqcodes(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs one of the sub-dialogs above by its template name on param; its result.
INT_PTR iUsrFmtRunSubDialog(HWND owner, const char *name, void *param);

// The names of the editable definitions, in list order, into the list box.
void vUsrFmtFillFormatList(HWND hwnd, int listBoxId, ConverterContext *ctx);
// One row per field: type name, pos, flen and what else the field carries.
void vUsrFmtFillFieldList(const UserFormat *format, HlvLv *listView);
// "S_FCODE" = "fcode", "S_OBJID" = "pid", and each Attribute field's name as name and value.
void vUsrFmtFillPreviewAttrs(AttributeList *attrList, const UserFormat *format);
// "lat: %s" and "lon: %s" of the sample point in the controls 1132 and 1133.
void vUsrFmtShowLatLonPreview(HWND hwnd, const LatLonFormat *latLonFormat);
// The translated name of a field type; empty outside 1 to 21.
std::string sUsrFmtFieldTypeName(int type);
// The preview of the definition's sample record: the first 100 columns of a fixed
// record of 512, or the first 256 characters of a delimited one.
std::string strUsrFmtPreview(const UserFormat *format, const AttributeList *attrs);

// Deep copies of definitions: dst gets src's values, its own header and field list, no
// coordinate-system handles, and keeps its own link.
void vUsrFmtCopyDefinition(UserFormat *dst, const UserFormat *src);
