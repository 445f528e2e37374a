// The driver of the headless Win32 layer: what stands in for the user.
//
// A modal dialog (DialogBoxParamA, DialogBoxIndirectParamA) runs WM_SETFONT and
// WM_INITDIALOG and is then handed to the handler registered for its template name (for a
// dialog built in memory: its caption after WM_INITDIALOG). The handler reads and sets the
// controls and acts as the user would; user actions send the notifications Windows sends,
// in Windows order, and then the messages posted meanwhile are dispatched, as the modal
// loop would. A dialog still open when its handler returns is cancelled and reported as a
// failure; so is a dialog for which no handler (and no default handler) is registered.
//
// Message boxes are recorded and answered by the queued answers, else by the message-box
// handler, else by the non-destructive default (OK-only boxes OK, questions Cancel, else
// No). File dialogs go to the file-dialog handler; without one they are cancelled.
#ifndef HV_PLATFORM_WIN_DRIVER_H
#define HV_PLATFORM_WIN_DRIVER_H

#include "platform/win/shobj.h"
#include "platform/win/win32.h"

#include <functional>
#include <string>
#include <vector>

namespace win {

// An open dialog as the handler sees it. Every action returns false, and does nothing,
// when a user could not do it (control missing, disabled or hidden, dialog closed, no such
// item); the test asserts on it.
class HVWIN_API Dialog {
public:
    explicit Dialog(HWND hwnd);

    HWND hwnd() const { return hwnd_; }
    HWND item(int id) const;
    std::string name() const;     // template name it was opened from
    std::string caption() const;  // window text
    bool isOpen() const;          // not yet ended
    INT_PTR result() const;       // the EndDialog value, once ended

    // Reading control state.
    bool exists(int id) const;
    std::string text(int id) const;  // window text (combo: its edit or selected text)
    bool checked(int id) const;
    bool enabled(int id) const;
    bool visible(int id) const;
    bool focused(int id) const;
    int count(int id) const;                             // combo, list box or list view items
    int selection(int id) const;                         // combo or single-selection list box; -1 none
    std::string itemText(int id, int index) const;       // combo or list box item
    std::vector<std::string> items(int id) const;        // combo or list box items
    std::vector<int> selectedRows(int id) const;         // list box or list view, in index order
    std::string cellText(int id, int row, int column) const;  // list view (owner data: asks the dialog)
    int columnCount(int id) const;
    std::string columnTitle(int id, int column) const;
    int columnWidth(int id, int column) const;

    // Setting control state as code would: no notifications.
    bool setText(int id, const std::string& text);
    bool setChecked(int id, bool checked);

    // User actions.
    bool click(int id);                                   // buttons (auto boxes toggle first)
    bool type(int id, const std::string& text);           // edit or combo edit: replaces the text
    bool dropDown(int id);                                // opens a combo's list (CBN_DROPDOWN)
    bool choose(int id, int index);                       // combo or list box item
    bool choose(int id, const std::string& itemText);     // exact item text (after the drop-down)
    bool doubleClick(int id, int index);                  // list box item or list view row
    bool clickRow(int id, int row);                       // list view: selects that row only
    bool ctrlClickRow(int id, int row);                   // list view: toggles that row
    bool focus(int id);                                   // moves the focus (kill-focus first)
    bool ok();                                            // clicks IDOK
    bool cancel();                                        // clicks IDCANCEL, or Esc without one
    bool close();                                         // the close box: WM_CLOSE
    bool pressEnter();                                    // the default button
    bool pressEsc();                                      // IDCANCEL as the dialog manager sends it

private:
    HWND hwnd_;
};

using DialogHandler = std::function<void(Dialog&)>;

HVWIN_API void onDialog(const std::string& templateName, DialogHandler handler);
HVWIN_API void setDefaultDialogHandler(DialogHandler handler);  // for dialogs without their own

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    int answer;
};
using MessageBoxHandler = std::function<int(const MessageBoxRecord&)>;

HVWIN_API void answerNextMessageBox(int answer);  // queued answers go first, in order
HVWIN_API void onMessageBox(MessageBoxHandler handler);
HVWIN_API const std::vector<MessageBoxRecord>& messageBoxes();
HVWIN_API void clearMessageBoxes();
HVWIN_API int defaultMessageBoxAnswer(UINT style);

// A shown file dialog as its handler sees it. Texts are ANSI (Windows-1252); the wide
// forms let a test choose names that the ANSI code page cannot hold.
class HVWIN_API FileDialog {
public:
    struct Type {
        std::string name;
        std::string spec;
    };
    explicit FileDialog(void* impl) : impl_(impl) {}

    bool isSave() const;
    FILEOPENDIALOGOPTIONS options() const;
    std::string title() const;
    std::string folder() const;
    std::string fileName() const;
    std::vector<Type> types() const;
    int typeIndex() const;  // 1-based

    bool chooseType(int index);                     // user picks a type: OnTypeChange follows
    void typeFileName(const std::string& name);
    void typeFileName(const std::wstring& name);
    // OK on the typed name in the current folder. Refused (false, dialog stays open) when a
    // must-exist file is missing, a prompt is answered No, or OnFileOk answers S_FALSE.
    bool ok();
    // OK on full paths chosen in the view (several only with FOS_ALLOWMULTISELECT).
    bool okPaths(const std::vector<std::wstring>& paths);
    bool okPaths(const std::vector<std::string>& paths);
    void cancel();
    bool isOpen() const;

private:
    void* impl_;
};

using FileDialogHandler = std::function<void(FileDialog&)>;
HVWIN_API void onFileDialog(FileDialogHandler handler);

// The active window that GetActiveWindow gives while no dialog is open (the host's frame).
HVWIN_API void setHostWindow(HWND hwnd);

// Posts a key press and release of a virtual key to the thread's queue (no window).
HVWIN_API void postKey(UINT virtualKey);

// Failures: dialogs left open by their handler, dialogs and file dialogs left open or
// without a handler. Each is passed to the failure hook (a test installs ADD_FAILURE)
// and kept in the list.
HVWIN_API void onFailure(std::function<void(const std::string&)> hook);
HVWIN_API const std::vector<std::string>& failures();

// Back to a fresh process: destroys every window, forgets handlers, answers, records,
// queued messages, the focus and the current cursor. Registered modules stay.
HVWIN_API void reset();

}  // namespace win

#endif
