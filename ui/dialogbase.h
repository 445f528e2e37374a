// The base class of the module's object-style modal dialogs: a dialog object names its
// dialog template, is shown with show(), and receives its messages through virtual
// operations. The object lives on the caller's stack for the duration of show(); the
// object pointer travels in the window's GWLP_USERDATA slot, so object dialogs may be
// open one above the other.
#pragma once

#include "platform/win/win32.h"

#include <string>

namespace cnv {

class DialogBase {
public:
    explicit DialogBase(std::string resourceName);
    virtual ~DialogBase();
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Nothing in the base.
    virtual void onInitDialog();
    // May the dialog end with OK (1) / with Cancel (0)? Both true in the base.
    virtual bool onOk();
    virtual bool onCancel();
    // WM_INITDIALOG calls onInitDialog; WM_COMMAND with IDOK or IDCANCEL asks onOk or
    // onCancel and ends the dialog with 1 or 0 when they agree; 0 for every message.
    // A derived dialogProc handles its own messages first, then returns the base's result.
    virtual INT_PTR dialogProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // The modal dialog's result; 0 at once, without a dialog, for an empty resource name.
    INT_PTR show(HWND owner);

    static INT_PTR CALLBACK staticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd() const { return hwnd_; }
    const std::string& resourceName() const { return resourceName_; }

protected:
    HWND hwnd_ = nullptr;  // null until WM_INITDIALOG
    std::string resourceName_;
};

}  // namespace cnv
