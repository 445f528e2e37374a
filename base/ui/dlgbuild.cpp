// The dialog builder (dialogs without a resource) and the value prompts built on it.
#include "base/ui/dlg.h"

#include "base/lists.h"
#include "base/num.h"
#include "base/str.h"
#include "platform/hlvlib/hlvlib.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// One open built dialog; the chain's first member is its link.
struct BuiltDialog {
    BuiltDialog* next;
    // Set when WM_INITDIALOG arrives; before that, findNode cannot match the node to its window.
    HWND hwnd;
    void* userData;
    // Copied from g_font at WM_INITDIALOG, then handed to the child controls.
    HFONT font;
    // The caller's procedure. The window itself runs builderProc, which forwards messages to this
    // one.
    DLGPROC proc;
};

// Grid measures in dialog units, which addControl converts to pixels through MapDialogRect. One
// instance serves all built dialogs and returns to these defaults when another is started, so a
// scale has to be set inside the dialog's own WM_INITDIALOG, before the controls it is meant to
// affect.
struct Layout {
    int charWidth = 5;
    // Row pitch is this plus 1, so 7 units by default.
    int rowHeight = 6;
    int controlHeight = 6;
    // Number of leading rows that keep the 7-unit pitch whatever the row scale; zero or less
    // applies the scaled pitch from the top row on.
    int headerRows = -1;
    double heightScale = 1.0;
    double rowScale = 1.0;
};

SLinkList g_registry;
bool g_registryReady = false;
// Bridges WM_SETFONT and WM_INITDIALOG: the font arrives before the window has been tied to its
// node, so it waits here.
HFONT g_font = nullptr;
Layout g_layout;

// Placement of the next fitted dialog: 0 as the template puts it, 1 centred on the
// mouse cursor, 2 centred on the parent window, 3 at a point (or above a bottom edge).
int g_placeMode = 0;
// Screen coordinates for mode 3. A nonzero g_placeBottom takes precedence over g_placeY.
int g_placeX = 0;
int g_placeY = 0;
int g_placeBottom = 0;

// Initialises the list on first use, so reach it through this function rather than through
// g_registry directly.
SLinkList& registry()
{
    if (!g_registryReady) {
        vSLinkInit(&g_registry, sizeof(BuiltDialog), nullptr);
        g_registryReady = true;
    }
    return g_registry;
}

// Linear search by window handle; null means the window has no node yet or has already lost it.
BuiltDialog* findNode(HWND hwnd)
{
    for (auto* n = static_cast<BuiltDialog*>(registry().head); n; n = n->next)
        if (n->hwnd == hwnd)
            return n;
    return nullptr;
}

// Deletes the node only if it is still in the chain. WM_DESTROY normally removes it first and
// runBuilt then asks again, so a second request has to do nothing. The walk compares addresses and
// does not read through the node passed in.
void removeNode(BuiltDialog* node)
{
    for (auto* n = static_cast<BuiltDialog*>(registry().head); n; n = n->next)
        if (n == node) {
            vSLinkDelete(&registry(), node);
            return;
        }
}

// Grid units stay far inside int range whatever the caller passes.
int clampUnits(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, -1000000, 1000000));
}

// Default height of 6 units times the scale, cut to a whole number: 1.5 gives 9. The cap is
// applied while the value is still a double, so a huge scale cannot overflow the conversion to
// int.
int scaled(double scale)
{
    return static_cast<int>(std::min(6.0 * scale, 10000.0));
}

// Enumeration callback that grows the rectangle behind lParam, in screen pixels, until it encloses
// the child. Returning TRUE keeps the enumeration going.
BOOL CALLBACK extendByChild(HWND child, LPARAM lParam)
{
    RECT* u = reinterpret_cast<RECT*>(lParam);
    char cls[32] = "";
    GetClassNameA(child, cls, sizeof cls);
    // EnumChildWindows also reaches children of children, so the header inside a list view turns
    // up here and is left out of the measurement.
    if (iStrCmpNoCase(cls, "SysHeader32") == 0)
        return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    // addControl sets labels a little below the top of their row, so some of that space is counted
    // back in above them.
    if (iStrCmpNoCase(cls, "STATIC") == 0)
        r.top -= 5;
    u->left = std::min(u->left, r.left);
    u->top = std::min(u->top, r.top);
    u->right = std::max(u->right, r.right);
    u->bottom = std::max(u->bottom, r.bottom);
    return TRUE;
}

BOOL CALLBACK setChildFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

// Sizes the dialog around the controls it now holds, moves it according to g_placeMode and shows
// it. It has to run after the caller's WM_INITDIALOG code, since that is what creates the
// controls.
void fitAndPlace(HWND dlg)
{
    RECT wr, cr;
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    // Height of the caption and borders: the window height less the client height.
    int h = (wr.bottom - wr.top) - (cr.bottom - cr.top);
    // Starts as a 10 by 10 pixel box near the top left of the client area, so a dialog without
    // controls still gets a size.
    RECT u{wr.left, wr.top + h, wr.left + 10, wr.top + h + 10};
    EnumChildWindows(dlg, extendByChild, reinterpret_cast<LPARAM>(&u));
    // Adds an 8-pixel margin. With the window at 100,100, h at 30 and controls reaching 300,250, u
    // is 100,130 to 300,250, which gives a width of 208 and a height of 120 + 30 + 8 = 158.
    int width = u.right - u.left + 8;
    int height = u.bottom - u.top + h + 8;
    int x = wr.left;
    int y = wr.top;
    switch (g_placeMode) {
    case 1: {
        POINT p{0, 0};
        GetCursorPos(&p);
        x = p.x - width / 2;
        y = p.y - height / 2;
        break;
    }
    case 2: {
        HWND parent = GetParent(dlg);
        RECT pr;
        // Without a parent the dialog keeps the position the template gave it.
        if (parent && GetWindowRect(parent, &pr)) {
            x = pr.left + (pr.right - pr.left - width) / 2;
            y = pr.top + (pr.bottom - pr.top - height) / 2;
        }
        break;
    }
    case 3:
        x = g_placeX;
        // A bottom edge can be turned into a top only now that the height is known: 500 with a
        // height of 158 gives 342.
        y = g_placeBottom ? g_placeBottom - height : g_placeY;
        break;
    default:
        break;
    }
    // A placement request serves one dialog; the next starts again from the template position
    // unless it makes its own.
    g_placeMode = 0;
    // The virtual screen spans all monitors and its origin can be negative, so the limits start
    // from left and top rather than from 0. On a desktop from 0 to 1920, a 208-pixel-wide dialog
    // asked for at x 1800 lands at 1712.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    x = std::min(std::max(x, left), left + GetSystemMetrics(SM_CXVIRTUALSCREEN) - width);
    y = std::min(std::max(y, top), top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - height);
    SetWindowPos(dlg, nullptr, x, y, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Window procedure of every built dialog. It finds the node for the window and passes messages to
// the caller's procedure, adding the font, fitting and cleanup work around WM_INITDIALOG and
// WM_DESTROY.
INT_PTR CALLBACK builderProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFONT:
        g_font = reinterpret_cast<HFONT>(wParam);
        return TRUE;
    case WM_INITDIALOG: {
        auto* node = reinterpret_cast<BuiltDialog*>(lParam);
        // Stored before the caller's procedure runs, so that messages sent while it creates
        // controls already find their node.
        node->hwnd = dlg;
        node->font = g_font;
        // The caller sees its own userData in lParam, just as if it had started the dialog
        // directly; the node stays internal.
        INT_PTR r = node->proc(dlg, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(node->userData));
        // The caller may have destroyed the dialog during initialisation. Its node went with
        // WM_DESTROY, so neither may be touched from here on.
        if (!IsWindow(dlg))
            return r;
        // The template lists no controls, so the dialog manager has given none of them the font;
        // they exist only since the call above.
        EnumChildWindows(dlg, setChildFont, reinterpret_cast<LPARAM>(node->font));
        fitAndPlace(dlg);
        return r;
    }
    case WM_DESTROY: {
        BuiltDialog* node = findNode(dlg);
        if (!node)
            return 0;
        // The node is removed after the caller's procedure has handled WM_DESTROY, so lookups made
        // during that cleanup still succeed. Later messages find no node and return 0.
        INT_PTR r = node->proc(dlg, msg, wParam, lParam);
        removeNode(node);
        return r;
    }
    default: {
        BuiltDialog* node = findNode(dlg);
        return node ? node->proc(dlg, msg, wParam, lParam) : 0;
    }
    }
}

void putLe16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void putLe32(unsigned char* p, DWORD v)
{
    putLe16(p, v & 0xFFFF);
    putLe16(p + 2, v >> 16);
}

// Widens byte by byte: each 8-bit character becomes one 16-bit unit.
void putWide(unsigned char* p, const char* text)
{
    size_t n = std::strlen(text);
    for (size_t i = 0; i <= n; ++i)
        putLe16(p + 2 * i, static_cast<unsigned char>(text[i]));
}

// Links a node for a dialog about to be created, or returns null when none could be allocated. The
// window handle follows at WM_INITDIALOG.
BuiltDialog* newNode(DLGPROC proc, void* userData)
{
    auto* node = static_cast<BuiltDialog*>(pSLinkNew(&registry(), nullptr, nullptr));
    if (node) {
        node->proc = proc;
        node->userData = userData;
    }
    return node;
}

void resetLayout()
{
    g_layout = Layout();
}

// Runs a modal dialog and returns what it was ended with, or -1 when there is no procedure or no
// node, the value DialogBoxIndirectParam also uses for failure. g_placeMode is left alone, so the
// callers decide the placement.
INT_PTR runBuilt(HWND owner, DLGPROC proc, void* userData, DWORD style)
{
    if (!proc)
        return -1;
    resetLayout();
    unsigned char tmpl[78];
    iDlgBuildTemplate(tmpl, sizeof tmpl, style, 0, 0);
    BuiltDialog* node = newNode(proc, userData);
    if (!node)
        return -1;
    INT_PTR r = DialogBoxIndirectParamA(pDlgGetInstance(), tmpl, owner, builderProc, reinterpret_cast<LPARAM>(node));
    // Covers a dialog that failed before WM_DESTROY could clean up; otherwise the node is already
    // gone and this does nothing.
    removeNode(node);
    return r;
}

// Places one control on the character grid; the pDlgAdd functions all end here. A rows value of
// zero or less selects the fixed height of a one-line control, a positive one spans that many
// rows. Without a positive width, the length of the text is used.
HWND addControl(HWND dlg, const char* cls, const char* text, int id, int col, int row, int width, int rows,
                DWORD exStyle, DWORD style)
{
    const Layout& g = g_layout;
    if (width <= 0 && text)
        width = static_cast<int>(std::min<size_t>(std::strlen(text), 100000));
    bool textControl = rows <= 0;
    bool isStatic = iStrCmpNoCase(cls, "STATIC") == 0;
    // Worked out in long long so that large columns, rows and widths cannot overflow before
    // clampUnits. Column 0 with width 10 runs from 3 to 52 units, and neighbouring controls stay
    // one unit apart.
    long long left = 1LL * col * g.charWidth + 3;
    long long right = 1LL * col * g.charWidth + 1LL * width * g.charWidth + 2;
    long long top = 1LL * row * (g.rowHeight + 1) + 3;
    // Header rows keep the 7-unit pitch and the scaled pitch starts below them. With headerRows 2
    // and rowHeight 12, row 2 is at 17 and row 4 at 17 + 2 * 13 = 43.
    if (g.headerRows > 0)
        top = row <= g.headerRows ? 3 + 7LL * row : 3 + 7LL * g.headerRows + 1LL * (row - g.headerRows) * (g.rowHeight + 1);
    // By default a one-line control is 13 units high and covers nearly two rows, while rows = 3
    // gives 3 * 7 - 2 = 19 units.
    long long bottom = textControl ? top + 2LL * g.controlHeight + 1 : top + 1LL * rows * (g.controlHeight + 1) - 2;
    if (textControl && isStatic) {
        top += 3;
        bottom += 1;
    }
    RECT r{clampUnits(left), clampUnits(top), clampUnits(right), clampUnits(bottom)};
    // Depends on the dialog's font, so the same grid position yields different pixels under
    // another font.
    MapDialogRect(dlg, &r);
    return CreateWindowExA(exStyle, cls, text ? text : "", style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), pDlgGetInstance(),
                           nullptr);
}

HWND addTextButton(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style)
{
    return addControl(dlg, "BUTTON", text, id, col, row, width, 0, 0, style | BS_VCENTER);
}

}  // namespace

// Writes an extended dialog template with no controls and returns its length of 78 bytes, or 0
// when the buffer is missing or too small. The strings have fixed lengths, so the offsets after
// them are constants: changing the title or the font name moves every later field and the total
// size.
int iDlgBuildTemplate(unsigned char* out, int size, DWORD style, int x, int y)
{
    if (!out || size < 78)
        return 0;
    std::memset(out, 0, 78);
    putLe16(out + 0, 1);
    putLe16(out + 2, 0xFFFF);
    // DS_SETFONT is forced on because the font fields below are read only with it, and it also
    // brings the WM_SETFONT that builderProc waits for.
    putLe32(out + 12, style | DS_SETFONT);
    // Negative coordinates keep their two's complement form: -5 is stored as 0xFFFB.
    putLe16(out + 18, static_cast<unsigned>(x) & 0xFFFF);
    putLe16(out + 20, static_cast<unsigned>(y) & 0xFFFF);
    // Provisional size; fitAndPlace replaces it once the controls exist.
    putLe16(out + 22, 99);
    putLe16(out + 24, 99);
    // Seven 16-bit units with the terminator, bytes 30 to 43, so the point size follows at 44.
    putWide(out + 30, "Dialog");
    putLe16(out + 44, 8);
    out[49] = DEFAULT_CHARSET;
    putWide(out + 50, "MS Sans Serif");
    return 78;
}

INT_PTR iDlgRun(HWND owner, DLGPROC proc, void* userData)
{
    return iDlgRunStyle(owner, proc, userData, kDlgStyleModal);
}

INT_PTR iDlgRunStyle(HWND owner, DLGPROC proc, void* userData, DWORD style)
{
    // Overwrites any placement requested earlier. To put such a dialog elsewhere, call one of the
    // vDlgNext functions from its WM_INITDIALOG, which runs before fitAndPlace reads the mode.
    g_placeMode = 1;
    return runBuilt(owner, proc, userData, style);
}

// Leaves g_placeMode as it is, so a placement requested before the call still counts here, unlike
// in iDlgRunStyle.
INT_PTR iDlgRunCentred(HWND owner, DLGPROC proc, void* userData)
{
    return runBuilt(owner, proc, userData, kDlgStyleCentred);
}

// Creates a modeless dialog and returns at once; its node lives until WM_DESTROY. Null means there
// was no procedure, no node or no window.
HWND pDlgCreateAt(HWND owner, DLGPROC proc, void* userData, int x, int y, DWORD style)
{
    if (!proc)
        return nullptr;
    resetLayout();
    g_placeMode = 3;
    g_placeX = x;
    g_placeY = y;
    g_placeBottom = 0;
    unsigned char tmpl[78];
    iDlgBuildTemplate(tmpl, sizeof tmpl, style, x, y);
    BuiltDialog* node = newNode(proc, userData);
    if (!node)
        return nullptr;
    HWND dlg = CreateDialogIndirectParamA(pDlgGetInstance(), tmpl, owner, builderProc, reinterpret_cast<LPARAM>(node));
    if (!dlg)
        removeNode(node);
    return dlg;
}

// The handle is not used: fitAndPlace asks the dialog itself for its parent when it is placed.
void vDlgNextOnParent(HWND)
{
    g_placeMode = 2;
}

void vDlgNextAt(HWND, int x, int y)
{
    g_placeMode = 3;
    g_placeX = x;
    g_placeY = y;
    g_placeBottom = 0;
}

// Sets the lower edge instead of the top, for a dialog whose height is not known yet. A bottom of
// 0 counts as not given.
void vDlgNextAbove(HWND, int x, int bottom)
{
    g_placeMode = 3;
    g_placeX = x;
    g_placeY = 0;
    g_placeBottom = bottom;
}

// Changes the height of controls added from now on, not the distance between rows. Returns the
// previous scale so the caller can restore it.
double dDlgSetHeightScale(double scale)
{
    double previous = g_layout.heightScale;
    // Written as a negated comparison so that NaN also falls back to the defaults, along with zero
    // and negative scales.
    if (!(scale > 0.1)) {
        g_layout.heightScale = 1.0;
        g_layout.controlHeight = 6;
    } else {
        g_layout.controlHeight = scaled(scale);
        g_layout.heightScale = scale;
    }
    return previous;
}

// Changes the distance between rows for controls added from now on: 1.5 gives rowHeight 9, a pitch
// of 10, and puts row 3 at 33 units when there are no header rows. The returned value is the
// previous scale alone; the header row count is not part of it.
double dDlgSetRowScale(double scale, int headerRows)
{
    double previous = g_layout.rowScale;
    if (!(scale > 0.1)) {
        g_layout.rowHeight = 6;
        g_layout.rowScale = 1.0;
        g_layout.headerRows = -1;
    } else {
        g_layout.rowHeight = scaled(scale);
        g_layout.rowScale = scale;
        g_layout.headerRows = headerRows;
    }
    return previous;
}

double dDlgGetHeightScale()
{
    return g_layout.heightScale;
}

// Returns dialog units rather than a scale: 6 by default, without the one-unit gap.
double dDlgGetRowHeight()
{
    return g_layout.rowHeight;
}

HWND pDlgAddStatic(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style)
{
    return addControl(dlg, "STATIC", text, id, col, row, width, 0, 0, style);
}

HWND pDlgAddButton(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style)
{
    return addTextButton(dlg, text, id, col, row, width, style);
}

HWND pDlgAddCheckBox(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style)
{
    return addTextButton(dlg, text, id, col, row, width, style | BS_AUTOCHECKBOX);
}

HWND pDlgAddRadio(HWND dlg, const char* text, int id, int col, int row, int width, DWORD style)
{
    return addTextButton(dlg, text, id, col, row, width, style | BS_AUTORADIOBUTTON);
}

// Needs a positive width, since the empty text offers no length to use instead.
HWND pDlgAddEdit(HWND dlg, int id, int col, int row, int width, DWORD style)
{
    return addControl(dlg, "EDIT", "", id, col, row, width, 0, WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, style | ES_AUTOHSCROLL);
}

// The rows value is raised to at least 1, because zero would make addControl use the one-line
// height.
HWND pDlgAddGroupBox(HWND dlg, const char* text, int id, int col, int row, int width, int rows)
{
    HWND box = addControl(dlg, "BUTTON", text, id, col, row, width, std::max(rows, 1), 0, BS_GROUPBOX);
    RECT r;
    if (box && GetWindowRect(box, &r)) {
        // GetWindowRect reports screen coordinates, but a child window is moved in its parent's
        // client coordinates.
        POINT p{r.left, r.top};
        ScreenToClient(dlg, &p);
        SetWindowPos(box, nullptr, p.x, p.y - 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return box;
}

HWND pDlgAddFrame(HWND dlg, int id, int col, int row, int width, int rows, DWORD style)
{
    return addControl(dlg, "STATIC", "", id, col, row, width, std::max(rows, 1), 0, style | WS_BORDER);
}

// For a combo box with a drop-down, the height given at creation includes the list, so rows sets
// how far it opens.
HWND pDlgAddCombo(HWND dlg, int id, int col, int row, int width, int rows, DWORD style)
{
    return addControl(dlg, "COMBOBOX", "", id, col, row, width, std::max(rows, 1), 0, style | WS_VSCROLL | CBS_AUTOHSCROLL);
}

HWND pDlgAddListBox(HWND dlg, int id, int col, int row, int width, int rows, DWORD style)
{
    return addControl(dlg, "LISTBOX", "", id, col, row, width, std::max(rows, 1), WS_EX_CLIENTEDGE,
                      style | WS_VSCROLL | LBS_NOTIFY);
}

HWND pDlgAddListView(HWND dlg, int id, int col, int row, int width, int rows, DWORD style)
{
    return addControl(dlg, WC_LISTVIEWA, "", id, col, row, width, std::max(rows, 1), WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE,
                      style | 0x839);
}

HWND pDlgAddTreeView(HWND dlg, int id, int col, int row, int width, int rows, DWORD style)
{
    return addControl(dlg, WC_TREEVIEWA, "", id, col, row, width, std::max(rows, 1), WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE,
                      style);
}

HWND pDlgAddControl(HWND dlg, int id, const char* className, int col, int row, int width, int rows, DWORD exStyle,
                    DWORD style)
{
    if (!className)
        return nullptr;
    return addControl(dlg, className, "", id, col, row, width, std::max(rows, 1), exStyle, style);
}

// ---- value prompts ----

namespace {

// Carries a prompt's settings into promptProc and the answer back out. It sits on the caller's
// stack, which works because the dialog is modal and ends before the caller returns.
struct TextPrompt {
    const char* title;
    const char* label;
    // Initial text on the way in, answer on the way out; unchanged when the user cancels.
    char text[256];
    int limit;  // bytes, terminator included
    int width;  // characters
};

INT_PTR CALLBACK promptProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* p = static_cast<TextPrompt*>(pDlgGetUserData(dlg));
    switch (msg) {
    case WM_INITDIALOG: {
        p = reinterpret_cast<TextPrompt*>(lParam);
        // Later messages do not carry the pointer in lParam, so it is kept with the dialog.
        vDlgSetUserData(dlg, p);
        SetWindowTextA(dlg, p->title ? p->title : "");
        int row = 0;
        if (p->label) {
            pDlgAddStatic(dlg, p->label, -1, 0, 0, p->width, 0);
            // With a label the edit field moves to row 2 and the buttons to row 5; without one
            // they are at rows 0 and 3.
            row = 2;
        }
        HWND edit = pDlgAddEdit(dlg, kDlgPromptEditId, 0, row, p->width, WS_TABSTOP);
        SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(p->limit - 1), 0);
        SetWindowTextA(edit, p->text);
        // The columns count back from the right edge. At the minimum width of 30, OK starts at
        // column 4 and Cancel at 17, each 12 wide.
        pDlgAddButton(dlg, sHlvPoGetText("OK"), IDOK, p->width - 26, row + 3, 12, BS_DEFPUSHBUTTON | WS_TABSTOP);
        pDlgAddButton(dlg, sHlvPoGetText("Cancel"), IDCANCEL, p->width - 13, row + 3, 12, WS_TABSTOP);
        SetFocus(edit);
        // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
        return FALSE;
    }
    case WM_COMMAND:
        if (!p)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            GetDlgItemTextA(dlg, kDlgPromptEditId, p->text, p->limit);
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case 9:
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

int textLength(const char* s)
{
    return s ? static_cast<int>(std::min<size_t>(std::strlen(s), INT_MAX)) : 0;
}

const char* skipBlanks(const char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// Asks until the answer is usable or the user cancels, returning 1 or 0. *value is written only on
// success, and after a refused answer the prompt starts again from the original start value.
int promptDouble(const char* title, const char* label, double* value, int decimals, double start)
{
    // Keeps the buffers large enough: the largest double has 309 digits before the point, which
    // with sign, point and 30 decimals makes 341 characters out of 400.
    decimals = std::clamp(decimals, 0, 30);
    for (;;) {
        char text[400];
        sStrPrintfN(text, sizeof text, "%0.*lf", decimals, start);
        char answer[256];
        if (!boDlgPromptTextOwner(GetActiveWindow(), title, label, text, decimals + 12, answer, sizeof answer))
            return 0;
        // A decimal comma is accepted, so "3,5" is read as 3.5.
        for (char* c = answer; *c; ++c)
            if (*c == ',')
                *c = '.';
        const char* p = skipBlanks(answer);
        if (*p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
            double v = dNumParseDbl(p, nullptr);
            char again[400];
            sStrPrintfN(again, sizeof again, "%.*lf", decimals, v);
            // Limits the value as printed, not as typed: with 2 decimals, 20 characters leave room
            // for 17 digits before the point.
            if (std::strlen(again) <= 20) {
                *value = v;
                return 1;
            }
        }
    }
}

}  // namespace

// The common path of the prompts. Returns 1 on OK and 0 on cancel or failure, in which case out is
// untouched. A null out is accepted and simply receives nothing.
int boDlgPromptTextOwner(HWND owner, const char* title, const char* label, const char* initial, int maxLen, char* out,
                         int outSize)
{
    TextPrompt p{};
    p.title = title;
    p.label = label;
    sStrCopyN(p.text, initial ? initial : "", sizeof p.text);
    // maxLen counts the terminator, so 14 allows 13 typed characters, and anything above 256 is
    // held to 255.
    p.limit = std::clamp(maxLen, 1, 256);
    // Wide enough for the longest of answer, title and label within 30 to 60: a maxLen of 14 with
    // a 40-character label gives 40.
    p.width = std::clamp(std::max({maxLen, textLength(title), textLength(label)}), 30, 60);
    // Cancel ends with 0 and a dialog that could not run gives -1, so both count as no answer.
    if (iDlgRun(owner, promptProc, &p) <= 0)
        return 0;
    if (out && outSize > 0)
        sStrCopyN(out, p.text, outSize);
    return 1;
}

int boDlgPromptText(const char* label, const char* initial, int maxLen, char* out, int outSize)
{
    return boDlgPromptTextOwner(GetActiveWindow(), nullptr, label, initial, maxLen, out, outSize);
}

int boDlgPromptTextTitle(const char* title, const char* label, const char* initial, int maxLen, char* out, int outSize)
{
    return boDlgPromptTextOwner(GetActiveWindow(), title, label, initial, maxLen, out, outSize);
}

const char* sDlgPromptText(const char* label, const char* initial, int maxLen)
{
    return sDlgPromptTextTitle(nullptr, label, initial, maxLen);
}

// The returned text lives in a buffer from sStrScratchAlloc and follows that allocator's lifetime.
// Null means the prompt was cancelled or could not run. The size of 256 matches TextPrompt::text.
const char* sDlgPromptTextTitle(const char* title, const char* label, const char* initial, int maxLen)
{
    char* buf = sStrScratchAlloc(256);
    return boDlgPromptTextTitle(title, label, initial, maxLen, buf, 256) ? buf : nullptr;
}

int boDlgPromptInt(const char* label, int* value, int maxLen)
{
    return boDlgPromptIntTitle(nullptr, label, value, maxLen);
}

// Repeats until a number is accepted or the user cancels; *value supplies the initial text each
// time and changes only on success. The answer must begin with a digit after any blanks, so
// negative numbers cannot be entered.
int boDlgPromptIntTitle(const char* title, const char* label, int* value, int maxLen)
{
    if (!value)
        return 0;
    for (;;) {
        char text[16];
        sStrPrintfN(text, sizeof text, "%d", *value);
        char answer[256];
        if (!boDlgPromptTextOwner(GetActiveWindow(), title, label, text, maxLen, answer, sizeof answer))
            return 0;
        const char* p = skipBlanks(answer);
        if (*p >= '0' && *p <= '9') {
            int v = iNumParseInt(p, nullptr);
            char again[16];
            sStrPrintfN(again, sizeof again, "%d", v);
            // Measures the parsed number, so leading zeros do not count: "0042" becomes "42" and
            // needs only two characters.
            if (static_cast<int>(std::strlen(again)) <= maxLen) {
                *value = v;
                return 1;
            }
        }
    }
}

// Stores initial in *value before asking, so the caller finds it there after a cancel too. The
// title variant starts from *value and leaves it alone on cancel.
int boDlgPromptDouble(const char* label, double* value, int decimals, double initial)
{
    if (!value)
        return 0;
    *value = initial;
    return promptDouble(nullptr, label, value, decimals, initial);
}

int boDlgPromptDoubleTitle(const char* title, const char* label, double* value, int decimals)
{
    if (!value)
        return 0;
    return promptDouble(title, label, value, decimals, *value);
}
