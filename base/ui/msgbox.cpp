// Message boxes and message pumps.
#include "base/ui/msgbox.h"

#include "base/msg.h"

#include <cstdlib>
#include <cstring>

namespace {

int g_oemText = 0;
// Shared by every box while the OEM switch is on. With ten spare bytes it serves texts of up to 90
// characters (90 + 10 = 100); 91 already go to the heap.
char g_oemBuffer[100];

// A kind other than the three named gets the error box. An information box has no answer to give,
// so it reports 1.
int sinkBox(int kind, const char* text, int defaultAnswer)
{
    HWND owner = GetActiveWindow();
    switch (kind) {
    case kMsgInfo:
        iMsgInfoOwner(text, owner);
        return 1;
    case kMsgYesNo:
        return boMsgYesNoOwner(text, defaultAnswer, owner);
    case kMsgYesNoCancel:
        return iMsgYesNoCancelOwner(text, defaultAnswer, owner);
    default:
        return iMsgErrorOwner(text, owner);
    }
}

}  // namespace

void vMsgBoxInstall()
{
    pMsgSetSink(&sinkBox);
}

int iMsgBox(HWND owner, const char* text, const char* caption, UINT style)
{
    if (!text)
        text = "";
    char* heap = nullptr;
    const char* shown = text;
    if (g_oemText) {
        size_t n = std::strlen(text) + 10;
        char* buf = g_oemBuffer;
        if (n > sizeof g_oemBuffer) {
            heap = static_cast<char*>(std::malloc(n));
            if (!heap)
                return IDCANCEL;
            buf = heap;
        }
        OemToCharA(text, buf);
        shown = buf;
    }
    // The shown text must outlive the box, so the heap copy is freed only after MessageBoxA
    // returns; free accepts the null left when no copy was made.
    int r = MessageBoxA(owner, shown, caption, style | MB_SETFOREGROUND);
    std::free(heap);
    return r;
}

int iMsgErrorOwner(const char* text, HWND owner)
{
    return iMsgBox(owner, text, "", MB_TASKMODAL | MB_OK | MB_ICONEXCLAMATION);
}

int iMsgInfoOwner(const char* text, HWND owner)
{
    return iMsgBox(owner, text, "", MB_TASKMODAL | MB_OK | MB_ICONINFORMATION);
}

int boMsgYesNoOwner(const char* text, int defaultYes, HWND owner)
{
    UINT style = MB_TASKMODAL | MB_YESNO | MB_ICONQUESTION | (defaultYes ? 0 : MB_DEFBUTTON2);
    // Only IDYES counts as Yes, so a box that could not be shown answers 0 whatever the default
    // was.
    return iMsgBox(owner, text, "", style) == IDYES ? 1 : 0;
}

int iMsgYesNoCancelOwner(const char* text, int defaultButton, HWND owner)
{
    UINT style = MB_TASKMODAL | MB_YESNOCANCEL | MB_ICONQUESTION;
    if (defaultButton == 0)
        style |= MB_DEFBUTTON2;
    else if (defaultButton == -1)
        style |= MB_DEFBUTTON3;
    switch (iMsgBox(owner, text, "", style)) {
    case IDYES:
        return 1;
    case IDNO:
        return 0;
    // Cancel, Esc and a box that could not be shown all end here.
    default:
        return -1;
    }
}

int boMsgOkCancel(const char* text, int defaultOk)
{
    return boMsgOkCancelOwner(text, defaultOk, GetActiveWindow());
}

int boMsgOkCancelOwner(const char* text, int defaultOk, HWND owner)
{
    UINT style = MB_TASKMODAL | MB_OKCANCEL | MB_ICONQUESTION | (defaultOk ? 0 : MB_DEFBUTTON2);
    return iMsgBox(owner, text, "", style) == IDOK ? 1 : 0;
}

void vMsgSetOemText(int on)
{
    g_oemText = on;
}

static void dispatch(const MSG& msg)
{
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

int boMsgCheckEscape()
{
    MSG msg;
    // The filter selects key presses and releases, and one call takes one message. An Esc press is
    // dispatched and gives 0; its release gives 1 and is swallowed, so no window receives it.
    if (!PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE))
        return 0;
    if (msg.message == WM_KEYUP && msg.wParam == VK_ESCAPE)
        return 1;
    dispatch(msg);
    return 0;
}

int boMsgPumpOne()
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return 0;
    dispatch(msg);
    return 1;
}

int iMsgPumpAll(HWND hwnd)
{
    MSG msg;
    // Messages that the handlers post meanwhile are taken too; a null hwnd covers the whole
    // thread.
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE))
        dispatch(msg);
    return 0;
}
