// Internal model of the headless window layer: one registry of windows per process.
#pragma once

#include "platform/win/driver.h"
#include "platform/win/win32.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class WinKind { Generic, Dialog, Button, Edit, Static, ComboBox, ListBox, ListView, TreeView };

struct WinListItem {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
};

struct WinLvColumn {
    std::string title;
    int width = 0;
    int fmt = LVCFMT_LEFT;
};

struct WinLvRow {
    std::vector<std::string> texts;  // by column; unused in owner-data mode
    LPARAM param = 0;
    UINT state = 0;
};

struct WinDlgItemData {
    int id = 0;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct WinDlgTemplateData {
    std::string name;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string fontName;
    int pointSize = 0;
    std::vector<WinDlgItemData> items;
};

struct HWND__ {
    WinKind kind = WinKind::Generic;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    RECT rect{};  // top level: screen; child: parent's client coordinates
    std::vector<HWND> children;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    HFONT font = nullptr;

    // dialog
    DLGPROC proc = nullptr;
    std::string templateName;
    bool ended = false;
    INT_PTR result = 0;
    int defId = IDOK;

    // button
    UINT check = BST_UNCHECKED;

    // edit (also the edit part of a combo box)
    int limit = 32767;  // the default of EM_LIMITTEXT before any limit is set

    // combo box and list box
    std::vector<WinListItem> items;
    int curSel = -1;
    int caret = 0;
    int droppedWidth = 0;
    bool dropped = false;

    // list view
    std::vector<WinLvColumn> columns;
    std::vector<WinLvRow> rows;
    DWORD lvExStyle = 0;
};

struct HINSTANCE__ {
    std::string name;
    std::vector<WinDlgTemplateData> dialogs;
    std::vector<std::string> cursors;
};

struct HICON__ {
    std::string name;
};

struct HFONT__ {
    std::string face;
    int pointSize = 0;
};

struct HDC__ {
    int unused = 0;
};

namespace winimpl {

struct State {
    std::map<HWND, std::unique_ptr<HWND__>> windows;
    std::vector<HWND> modalStack;
    HWND host = nullptr;
    HWND focus = nullptr;
    std::deque<MSG> queue;
    POINT cursorPos{960, 540};
    HCURSOR cursor = nullptr;
    bool cursorSet = false;

    std::map<std::string, win::DialogHandler> dialogHandlers;
    win::DialogHandler defaultDialogHandler;
    std::deque<int> queuedAnswers;
    win::MessageBoxHandler messageBoxHandler;
    std::vector<win::MessageBoxRecord> messageBoxes;
    win::FileDialogHandler fileDialogHandler;
    std::function<void(const std::string&)> failureHook;
    std::vector<std::string> failures;
    int comInit = 0;
};

State& state();
bool alive(HWND hwnd);
void fail(const std::string& what);

// Screen metrics of the layer.
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
inline constexpr int kFrame = 3;
inline constexpr int kCaption = 20;
inline constexpr int kCharWidth = 6;
inline constexpr int kCharHeight = 13;

// Windows-1252 case-insensitive comparison and prefix test, as the controls sort and search.
int cmpNoCase(const std::string& a, const std::string& b);
bool startsNoCase(const std::string& text, const std::string& prefix);

HWND createWindow(DWORD exStyle, const std::string& className, const std::string& text, DWORD style, RECT rect,
                  HWND parent, int id, HINSTANCE instance);
void destroyWindow(HWND hwnd);
RECT nonClient(HWND hwnd);
POINT clientOrigin(HWND hwnd);  // screen position of the client area's top-left corner

LRESULT controlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT sendNotifyCommand(HWND control, int code);
LRESULT sendNotify(HWND control, NMHDR* header);
std::string lvCellText(HWND lv, int row, int column);

// Modal and modeless dialogs from a normalised template.
HWND createDialog(const WinDlgTemplateData& tmpl, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR runModal(const WinDlgTemplateData& tmpl, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param);
bool parseTemplateEx(const void* bytes, WinDlgTemplateData& out);

// Dispatches every queued message addressed to a live window (the modal loop's work).
void pumpWindowMessages();

// User actions behind the driver.
void userFocus(HWND control);

std::string ordinalName(unsigned id);  // "#<id>", the key of a resource named by an ordinal
std::wstring toWide(const std::string& ansi);
std::string toAnsi(const std::wstring& wide);

}  // namespace winimpl
