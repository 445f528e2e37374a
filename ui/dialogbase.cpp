// The object-style dialog base.
#include "ui/dialogbase.h"

#include "base/ui/dlg.h"

#include <utility>

namespace cnv {

// Turns a C-style dialog callback into virtual calls on an object. show() passes the object as the
// creation parameter, staticDialogProc stores it in the window at WM_INITDIALOG and fetches it
// back for later messages, and dialogProc lets the onOk and onCancel hooks veto closing.
DialogBase::DialogBase(std::string resourceName) : resourceName_(std::move(resourceName)) {}

DialogBase::~DialogBase() = default;

void DialogBase::onInitDialog() {}

bool DialogBase::onOk()
{
    return true;
}

bool DialogBase::onCancel()
{
    return true;
}

INT_PTR DialogBase::dialogProc(UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        onInitDialog();
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (onOk())
                EndDialog(hwnd_, 1);
        } else if (LOWORD(wParam) == IDCANCEL) {
            if (onCancel())
                EndDialog(hwnd_, 0);
        }
        break;
    default:
        break;
    }
    return 0;
}

INT_PTR DialogBase::show(HWND owner)
{
    if (resourceName_.empty())
        return 0;
    return DialogBoxParamA(pDlgGetInstance(), resourceName_.c_str(), owner, staticDialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK DialogBase::staticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogBase* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        if (self)
            self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, lParam);
    } else {
        // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find the slot still 0;
        // self is then null and they are answered with 0.
        self = reinterpret_cast<DialogBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    return self ? self->dialogProc(msg, wParam, lParam) : 0;
}

}  // namespace cnv
