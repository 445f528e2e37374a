// The driver: user actions on open dialogs, with the notifications Windows sends for them.
#include "platform/win/internal.h"

#include <algorithm>

namespace winimpl {

// Tells the parent of a focus change in the form each control kind uses. Edit and combo box report
// it unconditionally, list box and button only when their notify style bit is set, and list and
// tree views through an NMHDR. Other kinds stay silent. A dead handle is dropped here, so
// userFocus can pass the old focus owner without testing it.
static void focusNotify(HWND c, bool gained)
{
    if (!alive(c))
        return;
    switch (c->kind) {
    case WinKind::Edit:
        sendNotifyCommand(c, gained ? EN_SETFOCUS : EN_KILLFOCUS);
        break;
    case WinKind::ComboBox:
        sendNotifyCommand(c, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
        break;
    case WinKind::ListBox:
        if (c->style & LBS_NOTIFY)
            sendNotifyCommand(c, gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
        break;
    case WinKind::Button:
        if (c->style & BS_NOTIFY)
            sendNotifyCommand(c, gained ? BN_SETFOCUS : BN_KILLFOCUS);
        break;
    case WinKind::ListView:
    case WinKind::TreeView: {
        NMHDR hdr{};
        hdr.code = gained ? NM_SETFOCUS : NM_KILLFOCUS;
        sendNotify(c, &hdr);
        break;
    }
    default:
        break;
    }
}

void userFocus(HWND control)
{
    State& s = state();
    HWND old = GetFocus();
    if (old == control)
        return;
    // The new owner is stored before any notification goes out, so a handler for the lost focus
    // already sees it in GetFocus.
    s.focus = control;
    focusNotify(old, false);
    // The kill-focus handler may have destroyed the control or moved the focus elsewhere; in both
    // cases a gain notification would be false.
    if (alive(control) && s.focus == control)
        focusNotify(control, true);
}

}  // namespace winimpl

using namespace winimpl;

namespace win {

namespace {

bool takesFocus(HWND c)
{
    // A group box is a Button by kind but only a frame, so it is excluded along with static text.
    return c->kind != WinKind::Static && !(c->kind == WinKind::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX);
}

bool isEditable(HWND c)
{
    if (c->kind == WinKind::Edit)
        return !(c->style & ES_READONLY);
    // The combo type is a two-bit value, not a set of flags: CBS_DROPDOWNLIST is 3, so it must be
    // compared after masking. A plain bit test would also match CBS_SIMPLE (1) and CBS_DROPDOWN
    // (2).
    return c->kind == WinKind::ComboBox && (c->style & 3) != CBS_DROPDOWNLIST;
}

int defaultAnswerFor(UINT style)
{
    // The mask strips icon and default-button bits. MB_YESNO | MB_ICONWARNING is 0x34, which masks
    // to 4 and gives IDNO. Sets that have a Cancel button answer with it.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

// The auto radio buttons of c's group: from the closest WS_GROUP control at or before it
// to the control before the next WS_GROUP control.
void checkRadioInGroup(HWND c)
{
    HWND dlg = c->parent;
    auto& kids = dlg->children;
    // The control must be in its parent's child list, because the backward walk below starts from
    // the position found here.
    auto pos = std::find(kids.begin(), kids.end(), c);
    auto first = pos;
    while (first != kids.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != kids.end(); ++it) {
        // The first control normally carries WS_GROUP itself, so it is exempt from the stop test.
        // With A(group), B, C, D(group), a click on C walks back to A, visits A, B and C, and
        // stops at D.
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        HWND r = *it;
        if (r->kind == WinKind::Button && (r->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            r->check = r == c ? BST_CHECKED : BST_UNCHECKED;
    }
}

// Replaces a row's selected and focused bits and reports the change; an unchanged row sends
// nothing. The row must be in range, and newState may hold only those two bits. Other state bits
// survive: 0x2001 with newState 3 becomes 0x2003, reported as old 1, new 3.
void lvUserState(HWND lv, int row, UINT newState)
{
    WinLvRow& r = lv->rows[static_cast<size_t>(row)];
    UINT old = r.state & (LVIS_SELECTED | LVIS_FOCUSED);
    if (old == newState)
        return;
    r.state = (r.state & ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED)) | newState;
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = row;
    nm.uNewState = newState;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.param;
    sendNotify(lv, &nm.hdr);
}

// A click on a row: the others lose selection and focus (an owner-data list view reports
// that as one change of item -1), then the row gains both.
void lvUserSelect(HWND lv, int row, bool toggle)
{
    bool single = (lv->style & LVS_SINGLESEL) != 0;
    // Toggling applies only to multi-select views; with LVS_SINGLESEL the call falls through to a
    // plain click.
    if (toggle && !single) {
        // Other rows lose just the focus here. Passing back their own LVIS_SELECTED bit keeps the
        // existing selection intact.
        for (int i = 0; i < static_cast<int>(lv->rows.size()); ++i)
            if (i != row && (lv->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) && alive(lv))
                lvUserState(lv, i, lv->rows[static_cast<size_t>(i)].state & LVIS_SELECTED);
        // Handlers of the notifications above may have destroyed the view or removed rows, so the
        // target is checked again before it is indexed.
        if (alive(lv) && row < static_cast<int>(lv->rows.size())) {
            UINT sel = lv->rows[static_cast<size_t>(row)].state & LVIS_SELECTED;
            // The clicked row always ends up focused and only its selection flips: selected and
            // focused becomes focused alone, and an unselected row becomes both.
            lvUserState(lv, row, (sel ? 0u : static_cast<UINT>(LVIS_SELECTED)) | LVIS_FOCUSED);
        }
        return;
    }
    if (lv->style & LVS_OWNERDATA) {
        bool any = false;
        for (int i = 0; i < static_cast<int>(lv->rows.size()); ++i) {
            UINT& s = lv->rows[static_cast<size_t>(i)].state;
            if (i != row && (s & (LVIS_SELECTED | LVIS_FOCUSED))) {
                // Only a lost selection counts. If the other rows held nothing but the focus, they
                // are cleared without a notification.
                any = any || (s & LVIS_SELECTED);
                s &= ~static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED);
            }
        }
        if (any) {
            NMLISTVIEW nm{};
            nm.hdr.code = LVN_ITEMCHANGED;
            nm.iItem = -1;
            nm.uOldState = LVIS_SELECTED;
            nm.uChanged = LVIF_STATE;
            sendNotify(lv, &nm.hdr);
        }
    } else {
        // Liveness and row count are tested on each pass because lvUserState runs application
        // handlers that can change both. Rows that were already clear send nothing.
        for (int i = 0; alive(lv) && i < static_cast<int>(lv->rows.size()); ++i)
            if (i != row)
                lvUserState(lv, i, 0);
    }
    if (alive(lv) && row < static_cast<int>(lv->rows.size()))
        lvUserState(lv, row, LVIS_SELECTED | LVIS_FOCUSED);
}

void lvActivate(HWND lv, int row, UINT code)
{
    NMITEMACTIVATE nm{};
    nm.hdr.code = code;
    nm.iItem = row;
    // Earlier notifications may have removed the row. Then the message still goes out with its
    // index, but lParam stays 0.
    if (row >= 0 && row < static_cast<int>(lv->rows.size()))
        nm.lParam = lv->rows[static_cast<size_t>(row)].param;
    sendNotify(lv, &nm.hdr);
}

}  // namespace

Dialog::Dialog(HWND hwnd) : hwnd_(hwnd) {}

HWND Dialog::item(int id) const
{
    // Returns null once the dialog has ended, even if its window still exists. The per-control
    // queries below therefore fall back to their empty values from that moment.
    return isOpen() ? GetDlgItem(hwnd_, id) : nullptr;
}

std::string Dialog::name() const
{
    return alive(hwnd_) ? hwnd_->templateName : "";
}

std::string Dialog::caption() const
{
    return alive(hwnd_) ? hwnd_->text : "";
}

bool Dialog::isOpen() const
{
    // Ended and destroyed are separate states: a dialog can have ended while its window is still
    // alive. name, caption and result test only for a live window, so they remain readable in that
    // interval.
    return alive(hwnd_) && !hwnd_->ended;
}

INT_PTR Dialog::result() const
{
    return alive(hwnd_) ? hwnd_->result : 0;
}

bool Dialog::exists(int id) const
{
    return item(id) != nullptr;
}

std::string Dialog::text(int id) const
{
    HWND c = item(id);
    if (!c)
        return "";
    // One extra byte holds the terminator GetWindowTextA writes, and the resize below cuts it off.
    // For "abc" the buffer has 4 bytes, 3 are reported copied, and the string ends at length 3.
    std::string t(static_cast<size_t>(GetWindowTextLengthA(c)) + 1, '\0');
    int n = GetWindowTextA(c, t.data(), static_cast<int>(t.size()));
    t.resize(static_cast<size_t>(n));
    return t;
}

bool Dialog::checked(int id) const
{
    HWND c = item(id);
    // Only BST_CHECKED counts, so the indeterminate state of a three-state box reads as false.
    return c && SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Dialog::enabled(int id) const
{
    return IsWindowEnabled(item(id)) != FALSE;
}

bool Dialog::visible(int id) const
{
    return IsWindowVisible(item(id)) != FALSE;
}

bool Dialog::focused(int id) const
{
    HWND c = item(id);
    return c && GetFocus() == c;
}

int Dialog::count(int id) const
{
    HWND c = item(id);
    if (!c)
        return 0;
    // List views keep their entries in rows, while combo and list boxes keep theirs in items.
    if (c->kind == WinKind::ListView)
        return static_cast<int>(c->rows.size());
    return static_cast<int>(c->items.size());
}

int Dialog::selection(int id) const
{
    HWND c = item(id);
    // Reads the single-selection index only. Choosing in a multiple or extended list box changes
    // per-item flags instead, so use selectedRows for those.
    return c ? c->curSel : -1;
}

std::string Dialog::itemText(int id, int index) const
{
    HWND c = item(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return "";
    return c->items[static_cast<size_t>(index)].text;
}

std::vector<std::string> Dialog::items(int id) const
{
    std::vector<std::string> out;
    if (HWND c = item(id))
        for (const auto& it : c->items)
            out.push_back(it.text);
    return out;
}

std::vector<int> Dialog::selectedRows(int id) const
{
    std::vector<int> out;
    HWND c = item(id);
    if (!c)
        return out;
    // Selection lives in three places: state bits on list view rows, flags on the items of
    // multi-select list boxes, and curSel for the rest, which yields at most one index.
    if (c->kind == WinKind::ListView) {
        for (size_t i = 0; i < c->rows.size(); ++i)
            if (c->rows[i].state & LVIS_SELECTED)
                out.push_back(static_cast<int>(i));
    } else if (c->kind == WinKind::ListBox && (c->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
        for (size_t i = 0; i < c->items.size(); ++i)
            if (c->items[i].selected)
                out.push_back(static_cast<int>(i));
    } else if (c->curSel >= 0) {
        out.push_back(c->curSel);
    }
    return out;
}

std::string Dialog::cellText(int id, int row, int column) const
{
    HWND c = item(id);
    return c && c->kind == WinKind::ListView ? lvCellText(c, row, column) : "";
}

int Dialog::columnCount(int id) const
{
    HWND c = item(id);
    return c ? static_cast<int>(c->columns.size()) : 0;
}

std::string Dialog::columnTitle(int id, int column) const
{
    HWND c = item(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size()))
        return "";
    return c->columns[static_cast<size_t>(column)].title;
}

int Dialog::columnWidth(int id, int column) const
{
    HWND c = item(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size()))
        return 0;
    return c->columns[static_cast<size_t>(column)].width;
}

bool Dialog::setText(int id, const std::string& text)
{
    HWND c = item(id);
    // Sets the text directly, without the checks, focus change or key filtering of type, so it
    // also reaches hidden, disabled and read-only controls.
    return c && SetWindowTextA(c, text.c_str());
}

bool Dialog::setChecked(int id, bool on)
{
    HWND c = item(id);
    if (!c || c->kind != WinKind::Button)
        return false;
    // Sends no BN_CLICKED and does not itself clear the other radio buttons of the group; click
    // does both.
    SendMessageA(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

// Shared gate of every user action: an open dialog with a shown, enabled control.
static HWND usable(const Dialog& d, int id)
{
    HWND c = d.item(id);
    if (!c || !IsWindowVisible(c) || !IsWindowEnabled(c))
        return nullptr;
    return c;
}

bool Dialog::click(int id)
{
    HWND c = usable(*this, id);
    if (!c || c->kind != WinKind::Button || (c->style & BS_TYPEMASK) == BS_GROUPBOX)
        return false;
    // Focus moves before the button changes, and its notifications can destroy the button. The
    // click then counts as done, and nothing below may touch c.
    userFocus(c);
    if (!alive(c))
        return true;
    // Only the auto styles change their own mark. For the others, the application's BN_CLICKED
    // handler has to do it. The mark is changed before the notification, so the handler reads the
    // new state.
    switch (c->style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
        c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
        c->check = (c->check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        checkRadioInGroup(c);
        break;
    default:
        break;
    }
    sendNotifyCommand(c, BN_CLICKED);
    pumpWindowMessages();
    return true;
}

bool Dialog::type(int id, const std::string& typed)
{
    HWND c = usable(*this, id);
    if (!c || !isEditable(c))
        return false;
    userFocus(c);
    if (!alive(c))
        return true;
    // The typed string replaces the whole old text; it is not appended or inserted.
    std::string t;
    for (char ch : typed) {
        // The kind test matters because style bits are reused between control classes: the
        // ES_NUMBER bit means something else on a combo box.
        if ((c->style & ES_NUMBER) && c->kind == WinKind::Edit && !(ch >= '0' && ch <= '9'))
            continue;  // a digits-only field refuses the key
        t += ch;
    }
    // The limit applies after refused characters are gone. In a digits-only field with limit 3,
    // "1a2b34" becomes "1234" and then "123".
    if (static_cast<int>(t.size()) > c->limit)
        t.resize(static_cast<size_t>(c->limit));
    c->text = t;
    if (c->kind == WinKind::Edit) {
        sendNotifyCommand(c, EN_UPDATE);
        sendNotifyCommand(c, EN_CHANGE);
    } else {
        // Typing in a closed combo box leaves its list without a selection.
        c->curSel = -1;
        sendNotifyCommand(c, CBN_EDITUPDATE);
        sendNotifyCommand(c, CBN_EDITCHANGE);
    }
    pumpWindowMessages();
    return true;
}

bool Dialog::dropDown(int id)
{
    HWND c = usable(*this, id);
    // A CBS_SIMPLE combo shows its list permanently and has nothing to drop. choose goes through
    // here, so it also returns false for such a combo.
    if (!c || c->kind != WinKind::ComboBox || (c->style & 3) == CBS_SIMPLE)
        return false;
    userFocus(c);
    if (alive(c)) {
        c->dropped = true;
        sendNotifyCommand(c, CBN_DROPDOWN);
    }
    pumpWindowMessages();
    return true;
}

static bool chooseInCombo(HWND c, int index)
{
    // The list was opened before this call, so a bad index, including the -1 of a failed text
    // search, still closes it, but sends no selection change.
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
        c->dropped = false;
        sendNotifyCommand(c, CBN_CLOSEUP);
        return false;
    }
    // Index and text are both updated before the first notification, so a CBN_SELCHANGE handler
    // sees the new choice. Picking the current item again notifies as well.
    c->curSel = index;
    c->text = c->items[static_cast<size_t>(index)].text;
    sendNotifyCommand(c, CBN_SELCHANGE);
    sendNotifyCommand(c, CBN_SELENDOK);
    if (alive(c)) {
        c->dropped = false;
        sendNotifyCommand(c, CBN_CLOSEUP);
    }
    return true;
}

static bool chooseInList(HWND c, int index)
{
    if (index < 0 || index >= static_cast<int>(c->items.size()))
        return false;
    // A multiple-selection list toggles the item, an extended one selects it and clears the rest,
    // and a single-selection one moves curSel. Choosing the same item twice in a
    // multiple-selection list therefore deselects it.
    if (c->style & LBS_MULTIPLESEL) {
        c->items[static_cast<size_t>(index)].selected = !c->items[static_cast<size_t>(index)].selected;
    } else if (c->style & LBS_EXTENDEDSEL) {
        for (size_t i = 0; i < c->items.size(); ++i)
            c->items[i].selected = static_cast<int>(i) == index;
    } else {
        c->curSel = index;
    }
    c->caret = index;
    if (c->style & LBS_NOTIFY)
        sendNotifyCommand(c, LBN_SELCHANGE);
    return true;
}

bool Dialog::choose(int id, int index)
{
    HWND c = usable(*this, id);
    if (!c)
        return false;
    bool done = false;
    if (c->kind == WinKind::ComboBox) {
        if (!dropDown(id))
            return false;
        // The index is checked only after CBN_DROPDOWN has been sent, so a list filled by that
        // handler can be chosen from.
        done = alive(c) && chooseInCombo(c, index);
    } else if (c->kind == WinKind::ListBox) {
        userFocus(c);
        done = alive(c) && chooseInList(c, index);
    }
    pumpWindowMessages();
    return done;
}

bool Dialog::choose(int id, const std::string& itemText)
{
    HWND c = usable(*this, id);
    if (!c)
        return false;
    // Finds the first item whose text matches exactly, including case, or gives -1. It is a lambda
    // so that the search runs after focus and drop-down handlers have had their chance to fill the
    // list, and only while the control is alive.
    auto indexOf = [&]() {
        for (size_t i = 0; i < c->items.size(); ++i)
            if (c->items[i].text == itemText)
                return static_cast<int>(i);
        return -1;
    };
    bool done = false;
    if (c->kind == WinKind::ComboBox) {
        if (!dropDown(id))
            return false;
        done = alive(c) && chooseInCombo(c, indexOf());
    } else if (c->kind == WinKind::ListBox) {
        userFocus(c);
        done = alive(c) && chooseInList(c, indexOf());
    }
    pumpWindowMessages();
    return done;
}

bool Dialog::doubleClick(int id, int index)
{
    HWND c = usable(*this, id);
    if (!c)
        return false;
    if (c->kind == WinKind::ListView) {
        // A double-click contains a full single click: selection changes and NM_CLICK come first,
        // then NM_DBLCLK and LVN_ITEMACTIVATE, each sent only if the view survived the handlers
        // before it.
        if (!clickRow(id, index))
            return false;
        if (alive(c)) {
            lvActivate(c, index, NM_DBLCLK);
            if (alive(c))
                lvActivate(c, index, LVN_ITEMACTIVATE);
        }
        pumpWindowMessages();
        return true;
    }
    if (c->kind != WinKind::ListBox)
        return false;
    userFocus(c);
    // Selects as a single click would, so in a multiple-selection list the item is toggled once
    // before LBN_DBLCLK.
    if (!alive(c) || !chooseInList(c, index))
        return false;
    if (alive(c) && (c->style & LBS_NOTIFY))
        sendNotifyCommand(c, LBN_DBLCLK);
    pumpWindowMessages();
    return true;
}

static bool rowAction(const Dialog& d, int id, int row, bool toggle)
{
    HWND c = usable(d, id);
    if (!c || c->kind != WinKind::ListView || row < 0 || row >= static_cast<int>(c->rows.size()))
        return false;
    userFocus(c);
    // The row was valid on entry, but focus handlers may have shortened the list. The click is
    // then skipped, yet the call still returns true.
    if (alive(c) && row < static_cast<int>(c->rows.size())) {
        lvUserSelect(c, row, toggle);
        if (alive(c))
            lvActivate(c, row, NM_CLICK);
    }
    pumpWindowMessages();
    return true;
}

bool Dialog::clickRow(int id, int row)
{
    return rowAction(*this, id, row, false);
}

bool Dialog::ctrlClickRow(int id, int row)
{
    return rowAction(*this, id, row, true);
}

bool Dialog::focus(int id)
{
    HWND c = usable(*this, id);
    if (!c || !takesFocus(c))
        return false;
    userFocus(c);
    pumpWindowMessages();
    return true;
}

bool Dialog::ok()
{
    return click(IDOK);
}

bool Dialog::cancel()
{
    // If a Cancel button exists but is hidden or disabled, click returns false and Esc is not
    // tried instead.
    if (exists(IDCANCEL))
        return click(IDCANCEL);
    return pressEsc();
}

bool Dialog::close()
{
    if (!isOpen())
        return false;
    // The return value says that WM_CLOSE was sent, not that the dialog closed; its procedure may
    // refuse. Check isOpen for the outcome.
    SendMessageA(hwnd_, WM_CLOSE, 0, 0);
    pumpWindowMessages();
    return true;
}

bool Dialog::pressEnter()
{
    if (!isOpen())
        return false;
    // The button id is in the low word of the reply. If no control has that id, the command is
    // still sent, with a null handle.
    int id = LOWORD(SendMessageA(hwnd_, DM_GETDEFID, 0, 0));
    HWND b = GetDlgItem(hwnd_, id);
    if (b && (!IsWindowVisible(b) || !IsWindowEnabled(b)))
        return false;
    SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
    pumpWindowMessages();
    return true;
}

bool Dialog::pressEsc()
{
    if (!isOpen())
        return false;
    HWND b = GetDlgItem(hwnd_, IDCANCEL);
    // Only a disabled Cancel button blocks Esc. A hidden one does not, unlike the default button
    // in pressEnter.
    if (b && !IsWindowEnabled(b))
        return false;
    SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(b));
    pumpWindowMessages();
    return true;
}

void onDialog(const std::string& templateName, DialogHandler handler)
{
    // An empty handler removes the entry, so no empty function is stored under a template name.
    if (handler)
        state().dialogHandlers[templateName] = std::move(handler);
    else
        state().dialogHandlers.erase(templateName);
}

void setDefaultDialogHandler(DialogHandler handler)
{
    state().defaultDialogHandler = std::move(handler);
}

void answerNextMessageBox(int answer)
{
    // Answers accumulate: each call adds one at the end of the queue, and reset drops those left
    // over.
    state().queuedAnswers.push_back(answer);
}

void onMessageBox(MessageBoxHandler handler)
{
    state().messageBoxHandler = std::move(handler);
}

const std::vector<MessageBoxRecord>& messageBoxes()
{
    // Refers to the live record, which clearMessageBoxes and reset empty. Copy it to keep the
    // entries beyond those calls.
    return state().messageBoxes;
}

void clearMessageBoxes()
{
    state().messageBoxes.clear();
}

int defaultMessageBoxAnswer(UINT style)
{
    return defaultAnswerFor(style);
}

void onFileDialog(FileDialogHandler handler)
{
    state().fileDialogHandler = std::move(handler);
}

void setHostWindow(HWND hwnd)
{
    state().host = hwnd;
}

void postKey(UINT virtualKey)
{
    // The keys are only posted, with no window named, so nothing has reacted to them when this
    // returns.
    PostMessageA(nullptr, WM_KEYDOWN, virtualKey, 1);
    // In a key-up message bits 30 and 31 mark a key that was down and is being released; the low
    // word is a repeat count of 1.
    PostMessageA(nullptr, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void onFailure(std::function<void(const std::string&)> hook)
{
    state().failureHook = std::move(hook);
}

const std::vector<std::string>& failures()
{
    return state().failures;
}

void reset()
{
    State& s = state();
    // Top-level handles are collected first because destroying a window can change s.windows,
    // which would invalidate a running iteration over it.
    std::vector<HWND> tops;
    for (auto& [h, w] : s.windows)
        if (!h->parent)
            tops.push_back(h);
    // Windows go before the rest of the state is cleared, so whatever their teardown adds to the
    // queue or the records is wiped by the lines below.
    for (HWND h : tops)
        destroyWindow(h);
    s.windows.clear();
    s.modalStack.clear();
    s.host = nullptr;
    s.focus = nullptr;
    s.queue.clear();
    s.cursorPos = {960, 540};
    s.cursor = nullptr;
    s.cursorSet = false;
    s.dialogHandlers.clear();
    s.defaultDialogHandler = nullptr;
    s.queuedAnswers.clear();
    s.messageBoxHandler = nullptr;
    s.messageBoxes.clear();
    s.fileDialogHandler = nullptr;
    s.failureHook = nullptr;
    s.failures.clear();
    s.comInit = 0;
}

}  // namespace win
