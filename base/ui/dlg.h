// The base library's dialog side: the module instance, resource strings, helpers over
// the standard controls (by dialog and control id), a dialog builder that needs no
// dialog resource, and three value prompts built on it.
//
// Builder: a blank modal or modeless dialog is made from a template in memory; the
// caller's dialog procedure receives every message through the builder's procedure and
// creates its controls on a text grid while it handles WM_INITDIALOG (lParam is the
// caller's user data); the builder then gives every control the dialog's font, sizes
// the dialog to its controls and places it. Grid: column width 5, row pitch 7 and
// control height 6 dialog units until the scale setters change them; a text control is
// 2 * 6 + 1 units high.
#pragma once

#include "platform/win/win32.h"

// ---- instance and resource strings ----
void vDlgSetInstance(HINSTANCE instance);
HINSTANCE pDlgGetInstance();
// The instance that shows a dialog of the module's own templates: the module instance,
// else the module registered as "hv2cnv"; the template is registered in it once.
HINSTANCE pDlgModuleWithTemplate(const WINDLGTEMPLATE* tmpl);
// The string resource id in the scratch ring, or "?:<id>" when it cannot be loaded.
const char* sDlgLoadString(int id);
const char* sDlgLoadStringOem(int id);

// ---- control helpers ----
void vDlgSetUserData(HWND hwnd, void* value);
void* pDlgGetUserData(HWND hwnd);
const char* sDlgGetText(HWND dlg, int id);  // at most 399 characters, in the scratch ring
void vDlgSetText(HWND dlg, int id, const char* text);
int boDlgGetInt(HWND dlg, int id, int* value);  // 1 for a number (a typed 0 too), 0 otherwise
int iDlgGetInt(HWND dlg, int id);
int boDlgGetDouble(HWND dlg, int id, double* value);  // a comma counts as the decimal point
double dDlgGetDouble(HWND dlg, int id);
void vDlgSetDouble(HWND dlg, int id, int decimals, double value);  // trailing zeros stripped
int boDlgIsChecked(HWND dlg, int id);
void vDlgCheck(HWND dlg, int id, int checked);
void vDlgEnable(HWND dlg, int id, int enable);
int boDlgIsEnabled(HWND dlg, int id);
void vDlgShow(HWND dlg, int id, int show);
// An edit, or a combo's edit, accepts at most size - 1 characters.
void vDlgLimitText(HWND dlg, int id, int size);
int boDlgRedraw(HWND dlg, int id);

int iDlgCbAdd(HWND dlg, int id, const char* text);
void vDlgCbReset(HWND dlg, int id);
void vDlgCbDelete(HWND dlg, int id, int index);
int iDlgCbCount(HWND dlg, int id);
int iDlgCbGetSel(HWND dlg, int id);
int boDlgCbSetSel(HWND dlg, int id, int index);
int boDlgCbSelectString(HWND dlg, int id, const char* text);
void vDlgCbSelectOrAdd(HWND dlg, int id, const char* text);
// The item's text, at most outSize-1 characters; empty for a failed read. Items of any
// length are read whole first, so nothing is written past a buffer.
void vDlgCbGetText(HWND dlg, int id, int index, char* out, int outSize);
int iDlgCbFitDropWidth(HWND dlg, int id);

int iDlgLbAdd(HWND dlg, int id, const char* text);
void vDlgLbReset(HWND dlg, int id);
void vDlgLbDelete(HWND dlg, int id, int index);
void vDlgLbSetSel(HWND dlg, int id, int index);
int iDlgLbCount(HWND dlg, int id);
int iDlgLbGetSel(HWND dlg, int id);
int iDlgLbSelCount(HWND dlg, int id);
int iDlgLbIsSelected(HWND dlg, int id, int index);
int boDlgLbReplace(HWND dlg, int id, int index, const char* text);
int boDlgLbSelectString(HWND dlg, int id, const char* text);
int boDlgLbSelectOrAdd(HWND dlg, int id, const char* text);
void vDlgLbGetText(HWND dlg, int id, int index, char* out, int outSize);

// ---- dialog builder ----
inline constexpr DWORD kDlgStyleModal = 0x90C80080;    // WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME
inline constexpr DWORD kDlgStyleCentred = 0x90C80880;  // the same plus DS_CENTER
// The builder's template (DLGTEMPLATEEX, 78 bytes: no controls, 99 x 99 units, title
// "Dialog", 8 point "MS Sans Serif"); 0 when size is below 78, else the byte count.
int iDlgBuildTemplate(unsigned char* out, int size, DWORD style, int x, int y);

INT_PTR iDlgRun(HWND owner, DLGPROC proc, void* userData);
INT_PTR iDlgRunStyle(HWND owner, DLGPROC proc, void* userData, DWORD style);
INT_PTR iDlgRunCentred(HWND owner, DLGPROC proc, void* userData);
HWND pDlgCreateAt(HWND owner, DLGPROC proc, void* userData, int x, int y, DWORD style);
void vDlgNextOnParent(HWND dlg);
void vDlgNextAt(HWND dlg, int x, int y);
void vDlgNextAbove(HWND dlg, int x, int bottom);
double dDlgSetHeightScale(double scale);
double dDlgSetRowScale(double scale, int headerRows);
double dDlgGetHeightScale();
double dDlgGetRowHeight();

HWND pDlgAddStatic(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style);
HWND pDlgAddButton(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style);
HWND pDlgAddCheckBox(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style);
HWND pDlgAddRadio(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style);
HWND pDlgAddEdit(HWND dlg, int id, int col, int row, int width, DWORD style);
HWND pDlgAddGroupBox(HWND dlg, const char* text, int id, int col, int row, int width, int rows);
HWND pDlgAddFrame(HWND dlg, int id, int col, int row, int width, int rows, DWORD style);
HWND pDlgAddCombo(HWND dlg, int id, int col, int row, int width, int rows, DWORD style);
HWND pDlgAddListBox(HWND dlg, int id, int col, int row, int width, int rows, DWORD style);
HWND pDlgAddListView(HWND dlg, int id, int col, int row, int width, int rows, DWORD style);
HWND pDlgAddTreeView(HWND dlg, int id, int col, int row, int width, int rows, DWORD style);
HWND pDlgAddControl(HWND dlg, int id, const char* className, int col, int row, int width, int rows, DWORD exStyle,
                    DWORD style);

// ---- value prompts (title null: empty caption; label null: no label line) ----
int boDlgPromptText(const char* label, const char* initial, int maxLen, char* out, int outSize);
int boDlgPromptTextTitle(const char* title, const char* label, const char* initial, int maxLen, char* out, int outSize);
int boDlgPromptTextOwner(HWND owner, const char* title, const char* label, const char* initial, int maxLen, char* out,
                         int outSize);
const char* sDlgPromptText(const char* label, const char* initial, int maxLen);
const char* sDlgPromptTextTitle(const char* title, const char* label, const char* initial, int maxLen);
int boDlgPromptInt(const char* label, int* value, int maxLen);
int boDlgPromptIntTitle(const char* title, const char* label, int* value, int maxLen);
int boDlgPromptDouble(const char* label, double* value, int decimals, double initial);
int boDlgPromptDoubleTitle(const char* title, const char* label, double* value, int decimals);

// Ids of the prompts' controls.
inline constexpr int kDlgPromptEditId = 100;
