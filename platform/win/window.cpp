// Window registry, window functions and the dialog manager of the headless layer.
#include "platform/win/internal.h"

#include "base/codepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace winimpl {

// Holds the one registry that the functions here share: live windows, message queue, modal stack,
// focus and handlers. It is built on first use and lives until the program exits. References to it
// may be kept across calls, as the object itself never moves.
State& state()
{
    static State s;
    return s;
}

// A handle is live exactly while it is a key of the window map. The lookup compares pointer values
// and never dereferences the handle, so it can be asked about a window that has already been
// freed. Null is not alive.
bool alive(HWND hwnd)
{
    return hwnd && state().windows.count(hwnd) != 0;
}

// The text is stored before the hook runs, so a hook that looks at the failure list already finds
// the new entry there.
void fail(const std::string& what)
{
    State& s = state();
    s.failures.push_back(what);
    if (s.failureHook)
        s.failureHook(what);
}

// Three-way compare that folds each byte with the ANSI lower-case table. "Edit" against "EDITOR"
// matches for four characters, then the shorter string sorts first, giving -1.
int cmpNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps bytes above 127 from turning into negative values where
        // char is signed.
        unsigned char x = cCpAnsiToLower(static_cast<unsigned char>(a[i]));
        unsigned char y = cCpAnsiToLower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool startsNoCase(const std::string& text, const std::string& prefix)
{
    // The size test comes first so that a text shorter than the prefix is rejected without a
    // compare.
    return text.size() >= prefix.size() && cmpNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The kind picked here decides message routing in SendMessageA. An unknown class name is no error;
// the window becomes Generic.
static WinKind kindOf(const std::string& className)
{
    if (cmpNoCase(className, "BUTTON") == 0)
        return WinKind::Button;
    if (cmpNoCase(className, "EDIT") == 0)
        return WinKind::Edit;
    if (cmpNoCase(className, "STATIC") == 0)
        return WinKind::Static;
    if (cmpNoCase(className, "COMBOBOX") == 0)
        return WinKind::ComboBox;
    if (cmpNoCase(className, "LISTBOX") == 0)
        return WinKind::ListBox;
    if (cmpNoCase(className, WC_LISTVIEWA) == 0)
        return WinKind::ListView;
    if (cmpNoCase(className, WC_TREEVIEWA) == 0)
        return WinKind::TreeView;
    if (className == "#32770")
        return WinKind::Dialog;
    return WinKind::Generic;
}

// Registers a window without sending it any message. Callers check the parent first, because a
// non-null one is dereferenced here. The registry owns the object; the returned handle is a plain
// pointer into it.
HWND createWindow(DWORD exStyle, const std::string& className, const std::string& text, DWORD style, RECT rect,
                  HWND parent, int id, HINSTANCE instance)
{
    auto w = std::make_unique<HWND__>();
    HWND h = w.get();
    h->kind = kindOf(className);
    h->className = className;
    h->text = text;
    h->style = style;
    h->exStyle = exStyle;
    h->id = id;
    h->instance = instance;
    h->rect = rect;
    // A child window hangs below its parent and shares its coordinates and lifetime. Any other
    // window only remembers the handle as its owner, and its rectangle stays in screen
    // coordinates.
    if (style & WS_CHILD) {
        h->parent = parent;
    } else {
        h->owner = parent;
    }
    // The button style is a value within BS_TYPEMASK rather than a single bit, hence the masked
    // compare. With several default buttons, the last one created wins.
    if (h->kind == WinKind::Button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && parent)
        parent->defId = id;
    h->droppedWidth = rect.right - rect.left;
    // The map takes ownership here, and from this point alive() accepts the handle. The raw
    // pointer was taken earlier because the move leaves w empty.
    state().windows.emplace(h, std::move(w));
    if (h->parent)
        h->parent->children.push_back(h);
    return h;
}

// Removes a window and its whole subtree, children first, without sending messages. DestroyWindow
// adds the WM_DESTROY step for dialogs.
void destroyWindow(HWND hwnd)
{
    State& s = state();
    if (!alive(hwnd))
        return;
    // Works on a copy, since each destroyed child erases itself from the parent's own list, which
    // would invalidate the loop.
    std::vector<HWND> children = hwnd->children;
    for (HWND c : children)
        destroyWindow(c);
    if (hwnd->parent && alive(hwnd->parent)) {
        auto& sib = hwnd->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    }
    // Focus and host are cleared before the object goes, so neither keeps pointing at it.
    if (s.focus == hwnd)
        s.focus = nullptr;
    if (s.host == hwnd)
        s.host = nullptr;
    // Erasing the map entry frees the window; hwnd must not be dereferenced after this.
    s.windows.erase(hwnd);
}

// Gives border thicknesses per side, not a rectangle: left, top, right and bottom are the widths
// to take off each edge. Child windows have none, so their client area is their full rectangle.
RECT nonClient(HWND hwnd)
{
    RECT nc{0, 0, 0, 0};
    if (hwnd->style & WS_CHILD)
        return nc;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set for a caption;
    // just one of them falls through to the plain frame below.
    if ((hwnd->style & WS_CAPTION) == WS_CAPTION) {
        nc = {kFrame, kFrame + kCaption, kFrame, kFrame};
    } else if ((hwnd->style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
               (hwnd->kind == WinKind::Dialog && (hwnd->style & DS_MODALFRAME))) {
        nc = {kFrame, kFrame, kFrame, kFrame};
    }
    return nc;
}

// Yields the screen position of the client area by walking up the parents. A child at (10, 20) in
// a captioned window at (100, 50) starts at x = 100 + kFrame + 10 and y = 50 + kFrame + kCaption +
// 20. Owners are not added, as owned windows already use screen coordinates.
POINT clientOrigin(HWND hwnd)
{
    POINT p{hwnd->rect.left, hwnd->rect.top};
    RECT nc = nonClient(hwnd);
    p.x += nc.left;
    p.y += nc.top;
    if (hwnd->parent && alive(hwnd->parent)) {
        POINT o = clientOrigin(hwnd->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

// Reports a control event to the parent synchronously, so the parent may have destroyed the
// control by the time this returns. A control without a live parent gets 0.
LRESULT sendNotifyCommand(HWND control, int code)
{
    if (!alive(control) || !alive(control->parent))
        return 0;
    return SendMessageA(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

// Fills in the sender fields itself; the caller supplies the notification code and any larger
// structure that begins with the header. The header need only live for the duration of the call,
// since the message is sent, not posted.
LRESULT sendNotify(HWND control, NMHDR* header)
{
    if (!alive(control) || !alive(control->parent))
        return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(control->id);
    return SendMessageA(control->parent, WM_NOTIFY, static_cast<WPARAM>(control->id), reinterpret_cast<LPARAM>(header));
}

// Handles what the dialog procedure left unprocessed. Closing is turned into a click on Cancel, so
// the procedure needs just one way out; lParam is null when the dialog has no such button.
static LRESULT defDlgProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        return SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    }
    case DM_GETDEFID:
        // The low word carries the default button id and the high word the DC_HASDEFID marker.
        return MAKELONG(dlg->defId, DC_HASDEFID);
    default:
        return 0;
    }
}

// Text and default-id messages are answered before the dialog procedure is asked, so the procedure
// does not see them. Everything else goes to the procedure first and then, if it returns 0, to
// defDlgProc.
static LRESULT dialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT:
        dlg->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return controlProc(dlg, msg, wParam, lParam);
    case DM_SETDEFID:
        dlg->defId = static_cast<int>(wParam);
        return TRUE;
    default:
        break;
    }
    if (!dlg->proc)
        return defDlgProc(dlg, msg, wParam, lParam);
    INT_PTR r = dlg->proc(dlg, msg, wParam, lParam);
    // The procedure may have destroyed its own dialog; reading msgResult then would touch freed
    // memory.
    if (!alive(dlg))
        return r;
    // For WM_INITDIALOG the procedure's return value is itself the answer: createDialog uses it to
    // decide on the focus.
    if (msg == WM_INITDIALOG)
        return r;
    // A nonzero return only says "handled". The actual message result is the one stored through
    // SetWindowLongPtrA with DWLP_MSGRESULT.
    if (r)
        return dlg->msgResult;
    return defDlgProc(dlg, msg, wParam, lParam);
}

// Returns one shared font object per face and size. The objects are held by pointer, so a handle
// stays valid when the vector grows, and they are kept until the program exits.
static HFONT dialogFont(const std::string& face, int size)
{
    static std::vector<std::unique_ptr<HFONT__>> fonts;
    for (auto& f : fonts)
        if (f->face == face && f->pointSize == size)
            return f.get();
    fonts.push_back(std::make_unique<HFONT__>());
    fonts.back()->face = face;
    fonts.back()->pointSize = size;
    return fonts.back().get();
}

// Builds the dialog and its controls, then sends WM_SETFONT and WM_INITDIALOG in that order, so
// the procedure finds all controls in place. Returns null if the procedure destroys the dialog
// meanwhile. Showing it is left to the caller.
HWND createDialog(const WinDlgTemplateData& tmpl, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param)
{
    State& s = state();
    // Without WS_CHILD, createWindow records the given window as owner, not as parent, and the
    // dialog is placed in screen coordinates.
    DWORD style = tmpl.style & ~WS_CHILD;
    HWND probe = nullptr;
    RECT rect{0, 0, tmpl.cx * 2, tmpl.cy * 2};
    HWND dlg = createWindow(tmpl.exStyle, "#32770", tmpl.caption, style, rect, owner, 0, instance);
    probe = dlg;
    // The template gives the size of the client area, so the frame is added on top. A width of 100
    // units becomes 200 pixels plus the left and right borders. The window must exist first
    // because nonClient reads its style and kind.
    RECT nc = nonClient(dlg);
    int w = tmpl.cx * 2 + nc.left + nc.right;
    int h = tmpl.cy * 2 + nc.top + nc.bottom;
    int x, y;
    if (style & DS_CENTER) {
        x = (kScreenWidth - w) / 2;
        y = (kScreenHeight - h) / 2;
    } else if (style & DS_CENTERMOUSE) {
        x = s.cursorPos.x - w / 2;
        y = s.cursorPos.y - h / 2;
    } else {
        x = tmpl.x * 2;
        y = tmpl.y * 2;
        // Template coordinates count from the owner's client area unless DS_ABSALIGN asks for
        // screen coordinates.
        if (alive(owner) && !(style & DS_ABSALIGN)) {
            POINT o = clientOrigin(owner);
            x += o.x;
            y += o.y;
        }
    }
    // The procedure is attached only after the window has its final position, so it cannot observe
    // the provisional one.
    dlg->rect = {x, y, x + w, y + h};
    dlg->proc = proc;
    dlg->templateName = tmpl.name;
    HFONT font = (style & DS_SETFONT) ? dialogFont(tmpl.fontName, tmpl.pointSize) : nullptr;
    for (const WinDlgItemData& it : tmpl.items) {
        // Both edges are scaled from their sums: x 10 with cx 40 gives left 20 and right 100.
        RECT r{it.x * 2, it.y * 2, (it.x + it.cx) * 2, (it.y + it.cy) * 2};
        HWND c = createWindow(it.exStyle, it.className, it.text, it.style | WS_CHILD, r, dlg, it.id, instance);
        c->font = font;
    }
    // Children are in template order, so this is the first enabled, visible tab stop. It can stay
    // null, and is passed as wParam of WM_INITDIALOG.
    HWND firstTab = nullptr;
    for (HWND c : dlg->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
            firstTab = c;
            break;
        }
    if (font) {
        dlg->font = font;
        SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (!alive(probe))
        return nullptr;
    LRESULT focusDefault = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
    if (!alive(probe))
        return nullptr;
    // A nonzero answer asks for the default focus; zero means the procedure's own choice must
    // stand. The control is checked again because the procedure may have destroyed it.
    if (focusDefault && alive(firstTab))
        s.focus = firstTab;
    return dlg;
}

// Dispatches until no window message is left, including those posted while it runs. It does not
// block when the queue is empty.
void pumpWindowMessages()
{
    State& s = state();
    // Thread messages (no window) stay for PeekMessageA; each pass takes the first
    // window message, since dispatching may post more.
    for (;;) {
        auto it = std::find_if(s.queue.begin(), s.queue.end(), [](const MSG& m) { return m.hwnd != nullptr; });
        if (it == s.queue.end())
            return;
        // The message is copied and removed before dispatch, since the window may post or pump
        // again and so change the queue. Messages to windows that have died are dropped.
        MSG m = *it;
        s.queue.erase(it);
        if (alive(m.hwnd))
            DispatchMessageA(&m);
    }
}

// Closes a dialog the way a user would, by Cancel, so its own cleanup can run. If it still does
// not end, it is forced shut with result 0, which keeps runModal from leaving it open.
static void cancelOpenDialog(HWND dlg)
{
    if (!alive(dlg) || dlg->ended)
        return;
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
    pumpWindowMessages();
    if (alive(dlg) && !dlg->ended) {
        dlg->ended = true;
        dlg->result = 0;
    }
}

// Dialogs without a template name are looked up by their current title, which WM_INITDIALOG may
// have changed by then.
static std::string handlerKey(HWND dlg)
{
    return dlg->templateName.empty() ? dlg->text : dlg->templateName;
}

// Stands in for a blocking modal loop: create, pump, let the registered handler drive the dialog,
// pump again, then destroy. An unanswered dialog is recorded as a failure and cancelled rather
// than left waiting. Returns -1 if creation fails, otherwise the EndDialog value.
INT_PTR runModal(const WinDlgTemplateData& tmpl, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param)
{
    State& s = state();
    HWND dlg = createDialog(tmpl, instance, owner, proc, param);
    if (!dlg)
        return -1;
    dlg->style |= WS_VISIBLE;  // the dialog manager shows a modal dialog after WM_INITDIALOG
    // The dialog joins the stack only after WM_INITDIALOG, so GetActiveWindow does not name it
    // during initialization.
    s.modalStack.push_back(dlg);
    // The key is taken now so that later title changes cannot alter which handler is chosen.
    std::string key = handlerKey(dlg);
    if (!dlg->ended)
        pumpWindowMessages();
    // A dialog that ended itself during WM_INITDIALOG or through posted messages needs no handler
    // and skips this block.
    if (alive(dlg) && !dlg->ended) {
        auto it = s.dialogHandlers.find(key);
        // The handler is copied, so it remains valid even if the table is changed while it runs.
        win::DialogHandler handler = it != s.dialogHandlers.end() ? it->second : s.defaultDialogHandler;
        if (handler) {
            win::Dialog d(dlg);
            handler(d);
            pumpWindowMessages();
            if (alive(dlg) && !dlg->ended) {
                fail("dialog '" + key + "' was still open when its handler returned; cancelled");
                cancelOpenDialog(dlg);
            }
        } else {
            fail("no handler for dialog '" + key + "'; cancelled");
            cancelOpenDialog(dlg);
        }
    }
    // The result must be read before DestroyWindow frees the dialog. One that was destroyed
    // without EndDialog counts as 0.
    INT_PTR result = alive(dlg) ? dlg->result : 0;
    // Leaves the stack before destruction, so GetActiveWindow already names the window below while
    // WM_DESTROY is handled. Removal is by value, not by popping the top.
    s.modalStack.erase(std::remove(s.modalStack.begin(), s.modalStack.end(), dlg), s.modalStack.end());
    DestroyWindow(dlg);
    return result;
}

// Names match without regard to case, and integer ids are first turned into their text form. The
// template is copied out, so replacing it in the module later does not affect a dialog being
// created.
static bool findTemplate(HINSTANCE instance, LPCSTR name, WinDlgTemplateData& out)
{
    if (!instance || !name)
        return false;
    std::string key;
    if (IS_INTRESOURCE(name))
        key = ordinalName(static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    else
        key = name;
    for (const auto& t : instance->dialogs)
        if (cmpNoCase(t.name, key) == 0) {
            out = t;
            return true;
        }
    return false;
}

}  // namespace winimpl

using namespace winimpl;

// ---- modules ----

HINSTANCE pWinModuleRegister(const char* name)
{
    static std::vector<std::unique_ptr<HINSTANCE__>> modules;
    std::string n = name ? name : "";
    for (auto& m : modules)
        if (cmpNoCase(m->name, n) == 0)
            return m.get();
    modules.push_back(std::make_unique<HINSTANCE__>());
    modules.back()->name = n;
    return modules.back().get();
}

// Copies the whole template, strings included, so the caller's data may go away afterwards. A
// template of the same name is replaced.
BOOL boWinModuleAddDialog(HINSTANCE module, const WINDLGTEMPLATE* tmpl)
{
    if (!module || !tmpl || !tmpl->name || tmpl->itemCount < 0 || (tmpl->itemCount > 0 && !tmpl->items))
        return FALSE;
    WinDlgTemplateData t;
    t.name = tmpl->name;
    t.caption = tmpl->caption ? tmpl->caption : "";
    t.style = tmpl->style;
    t.exStyle = tmpl->exStyle;
    t.x = tmpl->x;
    t.y = tmpl->y;
    t.cx = tmpl->cx;
    t.cy = tmpl->cy;
    t.fontName = tmpl->fontName ? tmpl->fontName : "";
    t.pointSize = tmpl->pointSize;
    // createDialog looks only at DS_SETFONT to decide on a font, so naming one has to set the bit.
    if (tmpl->fontName)
        t.style |= DS_SETFONT;
    for (int i = 0; i < tmpl->itemCount; ++i) {
        const WINDLGITEM& it = tmpl->items[i];
        WinDlgItemData d;
        d.id = it.id;
        d.className = it.className ? it.className : "STATIC";
        d.text = it.text ? it.text : "";
        d.style = it.style;
        d.exStyle = it.exStyle;
        d.x = it.x;
        d.y = it.y;
        d.cx = it.cx;
        d.cy = it.cy;
        t.items.push_back(std::move(d));
    }
    for (auto& old : module->dialogs)
        if (cmpNoCase(old.name, t.name) == 0) {
            old = std::move(t);
            return TRUE;
        }
    module->dialogs.push_back(std::move(t));
    return TRUE;
}

// ---- dialogs ----

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam)
{
    WinDlgTemplateData t;
    if (!findTemplate(instance, templateName, t))
        return -1;
    return runModal(t, instance, owner, proc, initParam);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCVOID dlgTemplate, HWND owner, DLGPROC proc, LPARAM initParam)
{
    WinDlgTemplateData t;
    if (!parseTemplateEx(dlgTemplate, t))
        return -1;
    return runModal(t, instance, owner, proc, initParam);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam)
{
    WinDlgTemplateData t;
    if (!findTemplate(instance, templateName, t))
        return nullptr;
    return createDialog(t, instance, owner, proc, initParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCVOID dlgTemplate, HWND owner, DLGPROC proc, LPARAM initParam)
{
    WinDlgTemplateData t;
    if (!parseTemplateEx(dlgTemplate, t))
        return nullptr;
    return createDialog(t, instance, owner, proc, initParam);
}

// Only marks the dialog as ended; the window stays alive until runModal destroys it. A modeless
// dialog must still be destroyed by its creator. A second call replaces the result.
BOOL EndDialog(HWND dlg, INT_PTR result)
{
    if (!alive(dlg) || dlg->kind != WinKind::Dialog)
        return FALSE;
    dlg->ended = true;
    dlg->result = result;
    return TRUE;
}

// ---- windows ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID)
{
    // Class atoms are refused, since only names are known here and an atom is not a readable
    // string pointer.
    if (!className || IS_INTRESOURCE(className))
        return nullptr;
    if ((style & WS_CHILD) && !alive(parent))
        return nullptr;
    if (parent && !alive(parent))
        return nullptr;
    RECT r{x, y, x + width, y + height};
    // For child windows the menu argument carries the control id, as in Win32.
    int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<INT_PTR>(menu)) : 0;
    HWND h = createWindow(exStyle, className, windowName ? windowName : "", style, r, parent, id, instance);
    if (h->kind == WinKind::Dialog)
        h->kind = WinKind::Generic;  // a dialog is made from a template, never by class name
    return h;
}

BOOL DestroyWindow(HWND hwnd)
{
    if (!alive(hwnd))
        return FALSE;
    // WM_DESTROY is sent while the children still exist, so the procedure can read them one last
    // time. It may also destroy the dialog itself, hence the second check.
    if (hwnd->kind == WinKind::Dialog) {
        SendMessageA(hwnd, WM_DESTROY, 0, 0);
        if (!alive(hwnd))
            return TRUE;
    }
    destroyWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return alive(hwnd) ? TRUE : FALSE;
}

// Searches direct children only. With duplicate ids, the one created first is found.
HWND GetDlgItem(HWND dlg, int id)
{
    if (!alive(dlg))
        return nullptr;
    for (HWND c : dlg->children)
        if (c->id == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    return alive(hwnd) ? hwnd->id : 0;
}

HWND GetParent(HWND hwnd)
{
    if (!alive(hwnd))
        return nullptr;
    return hwnd->parent ? hwnd->parent : hwnd->owner;
}

// Visits depth first, each window before its own children. The list is copied and each handle
// rechecked because the callback may destroy windows. A false return unwinds all levels.
static bool enumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    std::vector<HWND> children = parent->children;
    for (HWND c : children) {
        if (!alive(c))
            continue;
        if (!proc(c, lParam))
            return false;
        if (alive(c) && !enumChildren(c, proc, lParam))
            return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!alive(parent) || !proc)
        return FALSE;
    enumChildren(parent, proc, lParam);
    return TRUE;
}

// Calls the receiver directly and bypasses the queue, so posted messages are not processed first.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!alive(hwnd))
        return 0;
    if (hwnd->kind == WinKind::Dialog)
        return dialogProc(hwnd, msg, wParam, lParam);
    return controlProc(hwnd, msg, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

// A null window is accepted and queues a thread message, which pumpWindowMessages leaves alone.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !alive(hwnd))
        return FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.pt = state().cursorPos;
    state().queue.push_back(m);
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!alive(hwnd))
        return FALSE;
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) >= 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Terminated up front, so the caller gets an empty string even when the window is gone.
    buffer[0] = '\0';
    if (!alive(hwnd))
        return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd)
{
    return alive(hwnd) ? static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text)
{
    return SetWindowTextA(GetDlgItem(dlg, id), text);
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size)
{
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(dlg, id), buffer, size));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
{
    // The longest output is "-2147483648", eleven characters plus the terminator.
    char buf[16];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dlg, id, buf);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned)
{
    // Cleared first, so each early return below reports failure without further work.
    if (translated)
        *translated = FALSE;
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return 0;
    std::string t(static_cast<size_t>(GetWindowTextLengthA(c)) + 1, '\0');
    GetWindowTextA(c, t.data(), static_cast<int>(t.size()));
    t.resize(std::strlen(t.c_str()));
    // Blanks around the number are allowed; anything else makes the text no number.
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    bool negative = false;
    // A sign is accepted only for signed reads; "-5" read as unsigned finds no digits and fails.
    if (isSigned && i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    size_t digits = i;
    unsigned long long v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        v = v * 10 + static_cast<unsigned>(t[i] - '0');
        // Tested after every digit, so v cannot overflow: 4294967295 passes, 4294967296 is
        // rejected.
        if (v > 0xFFFFFFFFull)
            return 0;
        ++i;
    }
    if (i == digits)
        return 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i != t.size())
        return 0;
    if (isSigned) {
        // The negative range reaches one further: "-2147483648" is valid, "2147483648" is not. A
        // valid "-5" is returned as 0xFFFFFFFB.
        if ((!negative && v > 0x7FFFFFFFull) || (negative && v > 0x80000000ull))
            return 0;
        long long sv = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
        if (translated)
            *translated = TRUE;
        return static_cast<UINT>(static_cast<int>(sv));
    }
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id)
{
    HWND c = GetDlgItem(dlg, id);
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Sends to every direct child whose id lies in the inclusive range. A checkId outside the range
// therefore clears the whole group.
BOOL CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId)
{
    if (!alive(dlg))
        return FALSE;
    for (HWND c : dlg->children)
        if (c->id >= firstId && c->id <= lastId)
            SendMessageA(c, BM_SETCHECK, c->id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Returns whether the window was disabled before, not whether the call succeeded. A window that
// gets disabled gives up the focus.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!alive(hwnd))
        return FALSE;
    BOOL wasDisabled = (hwnd->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        hwnd->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
        hwnd->style |= WS_DISABLED;
    if (!enable && state().focus == hwnd)
        state().focus = nullptr;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    return alive(hwnd) && !(hwnd->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    if (!alive(hwnd))
        return FALSE;
    BOOL wasVisible = (hwnd->style & WS_VISIBLE) ? TRUE : FALSE;
    if (cmd == SW_HIDE)
        hwnd->style &= ~static_cast<DWORD>(WS_VISIBLE);
    else
        hwnd->style |= WS_VISIBLE;
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    // A window counts as visible only if all its parents are too. Owners are not consulted.
    for (HWND h = hwnd; h; h = h->parent) {
        if (!alive(h) || !(h->style & WS_VISIBLE))
            return FALSE;
    }
    return hwnd ? TRUE : FALSE;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    if (!alive(hwnd))
        return 0;
    // The old value is read before the switch overwrites it. A return of 0 can mean either an old
    // value of 0 or an index that cannot be set.
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWLP_USERDATA:
        hwnd->userData = value;
        break;
    case GWL_STYLE:
        hwnd->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        hwnd->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_ID:
        hwnd->id = static_cast<int>(value);
        break;
    default:
        // The DWLP_ indexes have a meaning only for dialogs, so other windows are turned away
        // first.
        if (hwnd->kind != WinKind::Dialog)
            return 0;
        if (index == DWLP_MSGRESULT)
            hwnd->msgResult = value;
        else if (index == DWLP_USER)
            hwnd->dlgUser = value;
        else if (index == DWLP_DLGPROC)
            hwnd->proc = reinterpret_cast<DLGPROC>(value);
        else
            return 0;
    }
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    if (!alive(hwnd))
        return 0;
    switch (index) {
    case GWLP_USERDATA:
        return hwnd->userData;
    case GWL_STYLE:
        // Passing through LONG sign-extends the style on 64-bit builds: WS_POPUP reads as a
        // negative number. Casting back to DWORD restores the same bits.
        return static_cast<LONG_PTR>(static_cast<LONG>(hwnd->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(hwnd->exStyle));
    case GWLP_ID:
        return hwnd->id;
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(hwnd->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
    default:
        if (hwnd->kind != WinKind::Dialog)
            return 0;
        if (index == DWLP_MSGRESULT)
            return hwnd->msgResult;
        if (index == DWLP_USER)
            return hwnd->dlgUser;
        if (index == DWLP_DLGPROC)
            return reinterpret_cast<LONG_PTR>(hwnd->proc);
        return 0;
    }
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0 || !alive(hwnd))
        return 0;
    // One byte is kept for the terminator: "EDIT" into a buffer of 4 gives "EDI" and returns 3.
    size_t n = std::min(hwnd->className.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, hwnd->className.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// The topmost live modal dialog wins; the host window counts only when none is open.
HWND GetActiveWindow(void)
{
    State& s = state();
    for (auto it = s.modalStack.rbegin(); it != s.modalStack.rend(); ++it)
        if (alive(*it))
            return *it;
    return alive(s.host) ? s.host : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = GetActiveWindow();
    // Only the host changes, so an open modal dialog remains the active window.
    if (alive(hwnd) && !(hwnd->style & WS_CHILD))
        state().host = hwnd;
    return old;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    return alive(hwnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow(void)
{
    return nullptr;
}

HWND GetFocus(void)
{
    return alive(state().focus) ? state().focus : nullptr;
}

HWND SetFocus(HWND hwnd)
{
    HWND old = GetFocus();
    // Null clears the focus, while a dead handle leaves it as it was. No focus messages are sent.
    if (hwnd == nullptr || alive(hwnd))
        state().focus = hwnd;
    return old;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!alive(hwnd) || !rect)
        return FALSE;
    *rect = hwnd->rect;
    // Child rectangles are stored relative to the parent's client area and are shifted to the
    // screen here.
    if (hwnd->parent && alive(hwnd->parent)) {
        POINT o = clientOrigin(hwnd->parent);
        rect->left += o.x;
        rect->right += o.x;
        rect->top += o.y;
        rect->bottom += o.y;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (!alive(hwnd) || !rect)
        return FALSE;
    RECT nc = nonClient(hwnd);
    rect->left = 0;
    rect->top = 0;
    // Clamped at 0, so a window smaller than its borders does not get a negative size.
    rect->right = std::max<LONG>(0, hwnd->rect.right - hwnd->rect.left - nc.left - nc.right);
    rect->bottom = std::max<LONG>(0, hwnd->rect.bottom - hwnd->rect.top - nc.top - nc.bottom);
    return TRUE;
}

// Uses the same fixed factor of 2 as createDialog, whatever the font, so mapped sizes agree with
// the created controls.
BOOL MapDialogRect(HWND dlg, LPRECT rect)
{
    if (!alive(dlg) || !rect)
        return FALSE;
    rect->left *= 2;
    rect->right *= 2;
    rect->top *= 2;
    rect->bottom *= 2;
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    if (!alive(hwnd))
        return FALSE;
    RECT& r = hwnd->rect;
    // The size is taken before the corner moves. With SWP_NOSIZE, a window spanning 10 to 110
    // moved to x = 30 ends at 130.
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (!(flags & SWP_NOSIZE)) {
        w = cx;
        h = cy;
    }
    if (!(flags & SWP_NOMOVE)) {
        r.left = x;
        r.top = y;
    }
    r.right = r.left + w;
    r.bottom = r.top + h;
    // If both flags are given, hiding comes last and wins.
    if (flags & SWP_SHOWWINDOW)
        hwnd->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        hwnd->style &= ~static_cast<DWORD>(WS_VISIBLE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    if (!alive(hwnd) || !point)
        return FALSE;
    POINT o = clientOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    if (!alive(hwnd) || !point)
        return FALSE;
    POINT o = clientOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    // A null window invalidates all windows, as on Windows.
    return hwnd == nullptr || alive(hwnd) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    return alive(hwnd) ? TRUE : FALSE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    *point = state().cursorPos;
    return TRUE;
}

// Moves only the stored position, which DS_CENTERMOUSE and PostMessageA read; no mouse message
// results.
BOOL SetCursorPos(int x, int y)
{
    state().cursorPos = {x, y};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    // The virtual screen equals the screen, so callers see a single monitor.
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return kScreenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return kScreenHeight;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kFrame;
    default:
        return 0;
    }
}
