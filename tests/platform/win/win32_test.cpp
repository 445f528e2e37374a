// The headless window layer: modal dialogs, controls, notifications, message boxes.
#include "platform/win/driver.h"
#include "platform/win/shobj.h"
#include "platform/win/testing.h"
#include "platform/win/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the window layer through Win32 calls while a callback registered with win::onDialog plays
// the user. A test opens the template below, testProc logs what the dialog receives in g_log, and
// the callback clicks, types or reads through win::Dialog until the dialog ends. The test then
// compares the log and the value given to EndDialog with what Windows would produce. The log and
// the two other globals are shared by testProc and the tests and start fresh for each fixture
// test, not for each dialog. The last tests cover message boxes, number and text limits, a
// template built in memory, code pages and the COM file dialog.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// Order and styles matter here. WS_GROUP starts a radio group that runs to the next WS_GROUP, so
// 110 and 111 exclude each other while 112 stands apart. OK is the one default button, which the
// Enter test relies on, and 161 is hidden because it lacks WS_VISIBLE.
const WINDLGITEM kItems[] = {
    {IDOK, "BUTTON", "OK", kShown | BS_DEFPUSHBUTTON, 0, 10, 100, 40, 14},
    {IDCANCEL, "BUTTON", "Cancel", kShown, 0, 60, 100, 40, 14},
    {100, "BUTTON", "Auto", kShown | BS_AUTOCHECKBOX, 0, 10, 10, 60, 10},
    {101, "BUTTON", "Manual", kShown | BS_CHECKBOX, 0, 10, 22, 60, 10},
    {110, "BUTTON", "A", kShown | BS_AUTORADIOBUTTON | WS_GROUP, 0, 80, 10, 30, 10},
    {111, "BUTTON", "B", kShown | BS_AUTORADIOBUTTON, 0, 80, 22, 30, 10},
    {112, "BUTTON", "C", kShown | BS_AUTORADIOBUTTON | WS_GROUP, 0, 80, 34, 30, 10},
    {120, "EDIT", "", kShown, 0, 10, 40, 60, 12},
    {121, "EDIT", "", kShown | ES_NUMBER, 0, 10, 54, 60, 12},
    {130, "COMBOBOX", "", kShown | CBS_DROPDOWN | CBS_SORT, 0, 120, 10, 60, 60},
    {140, "LISTBOX", "", kShown | LBS_NOTIFY, 0, 120, 30, 60, 40},
    {150, "SysListView32", "", kShown | LVS_REPORT | LVS_OWNERDATA, 0, 190, 10, 100, 80},
    {160, "BUTTON", "Disabled", kShown | WS_DISABLED, 0, 10, 70, 40, 14},
    {161, "BUTTON", "Hidden", WS_CHILD, 0, 60, 70, 40, 14},
};

const WINDLGTEMPLATE kTemplate = {
    "TEST_DLG", "Test", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 300, 120,
    "MS Sans Serif", 8, kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

std::vector<std::string> g_log;
LPARAM g_initParam = 0;
bool g_endInInit = false;

std::string code(int id, int c)
{
    return std::to_string(id) + ":" + std::to_string(c);
}

// Only IDOK and IDCANCEL end the dialog, with 1 and 0, so a test can tell from the result which
// button closed it. Returning FALSE from WM_INITDIALOG tells Windows not to set the default focus
// itself.
INT_PTR CALLBACK testProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFONT:
        g_log.push_back("font");
        return TRUE;
    case WM_INITDIALOG:
        g_log.push_back("init");
        g_initParam = lParam;
        // 7 differs from the 1 and 0 of the buttons, so a result of 7 can only come from here.
        if (g_endInInit)
            EndDialog(dlg, 7);
        return FALSE;
    case WM_COMMAND: {
        // The low word holds the control id and the high word the notification code. BN_CLICKED is
        // 0, so a click on OK is logged as "cmd 1:0".
        int id = LOWORD(wParam);
        std::string entry = "cmd " + code(id, HIWORD(wParam));
        // The state is read while the notification is being handled, so the log shows whether the
        // box was toggled before or after BN_CLICKED was sent.
        if (id == 100)
            entry += IsDlgButtonChecked(dlg, 100) == BST_CHECKED ? " on" : " off";
        g_log.push_back(entry);
        if (id == IDOK)
            EndDialog(dlg, 1);
        if (id == IDCANCEL)
            EndDialog(dlg, 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Text requests are answered but not logged, so the number of times the list asks does not
        // disturb the expected logs. Row 2, column 1 yields "r2c1", cut to the buffer size the
        // list passes in cchTextMax.
        if (hdr->code == LVN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
            std::string t = "r" + std::to_string(info->item.iItem) + "c" + std::to_string(info->item.iSubItem);
            snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", t.c_str());
            return TRUE;
        }
        // NMHDR holds the code as unsigned, while the LVN_ and NM_ codes are negative numbers. The
        // cast to int must match the one the tests use for their expected strings.
        std::string entry = "notify " + code(static_cast<int>(hdr->idFrom), static_cast<int>(hdr->code));
        if (hdr->code == LVN_ITEMCHANGED)
            entry += " item " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lParam)->iItem);
        g_log.push_back(entry);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class Win32Test : public win::testing::LayerTest {
protected:
    // The globals outlive the fixture object, so they are reset here. If the template cannot be
    // registered, the fatal assertion keeps the test body from running.
    void SetUp() override
    {
        LayerTest::SetUp();
        module = pWinModuleRegister("win32_test");
        ASSERT_TRUE(boWinModuleAddDialog(module, &kTemplate));
        g_log.clear();
        g_initParam = 0;
        g_endInInit = false;
    }
    // The handler must be registered before the dialog opens, because DialogBoxParamA returns only
    // when the dialog has ended. Handlers may therefore capture the test's locals by reference.
    // The registration stays in force after the call, and 42 arrives as the lParam of
    // WM_INITDIALOG.
    INT_PTR run(win::DialogHandler handler)
    {
        win::onDialog("TEST_DLG", std::move(handler));
        return DialogBoxParamA(module, "TEST_DLG", nullptr, testProc, 42);
    }
    HINSTANCE module = nullptr;
};

TEST_F(Win32Test, ModalDialogRunsInitThenHandlerAndReturnsEndDialogValue)
{
    std::string seen;
    INT_PTR r = run([&](win::Dialog& d) {
        seen = d.name() + "/" + d.caption();
        EXPECT_TRUE(d.ok());
        EXPECT_FALSE(d.isOpen());
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(seen, "TEST_DLG/Test");
    EXPECT_EQ(g_initParam, 42);
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "font");
    EXPECT_EQ(g_log[1], "init");
    EXPECT_EQ(DialogBoxParamA(module, "NO_SUCH_DLG", nullptr, testProc, 0), -1);
    // No new handler is registered, so the one passed to run() above is used again and presses OK,
    // which gives 1.
    EXPECT_EQ(DialogBoxParamA(module, "test_dlg", nullptr, testProc, 0), 1) << "names are not case-sensitive";
}

TEST_F(Win32Test, EndDialogDuringInitSkipsTheHandler)
{
    g_endInInit = true;
    bool called = false;
    EXPECT_EQ(run([&](win::Dialog&) { called = true; }), 7);
    EXPECT_FALSE(called);
}

TEST_F(Win32Test, UserActionsNotifyInWindowsOrderAndCodeChangesDoNot)
{
    run([&](win::Dialog& d) {
        HWND dlg = d.hwnd();
        // Sets up states that make the later user actions visible: box 100 is on, so a click turns
        // it off, and the sorted combo box puts "alpha" at index 0 and selects it, so choosing
        // "beta" is a real change. The log must still hold just "font" and "init".
        SetDlgItemTextA(dlg, 120, "code");
        CheckDlgButton(dlg, 100, BST_CHECKED);
        SendDlgItemMessageA(dlg, 130, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
        SendDlgItemMessageA(dlg, 130, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
        SendDlgItemMessageA(dlg, 130, CB_SETCURSEL, 0, 0);
        EXPECT_TRUE(g_log.size() == 2) << "code changes sent notifications";
        g_log.clear();

        EXPECT_TRUE(d.click(100));  // toggles off before BN_CLICKED
        EXPECT_TRUE(d.click(101));  // not automatic: stays unchecked
        EXPECT_FALSE(d.checked(101));
        EXPECT_TRUE(d.type(120, "abc"));
        EXPECT_TRUE(d.choose(130, "beta"));
        EXPECT_TRUE(d.type(121, "4x2"));
        EXPECT_EQ(d.text(121), "42") << "a digits-only field refuses other keys";
        EXPECT_EQ(d.text(130), "beta");
        EXPECT_TRUE(d.choose(140, 0) == false) << "empty list box";
        d.cancel();
    });
    // Each edit reports one EN_UPDATE and EN_CHANGE pair for the whole typed string, not one per
    // key. A control loses the focus only when the next one takes it, so EN_KILLFOCUS of 120 comes
    // just before CBN_SETFOCUS of 130.
    std::vector<std::string> expected = {
        "cmd 100:0 off",
        "cmd 101:0",
        "cmd 120:" + std::to_string(EN_SETFOCUS),
        "cmd 120:" + std::to_string(EN_UPDATE),
        "cmd 120:" + std::to_string(EN_CHANGE),
        "cmd 120:" + std::to_string(EN_KILLFOCUS),
        "cmd 130:" + std::to_string(CBN_SETFOCUS),
        "cmd 130:" + std::to_string(CBN_DROPDOWN),
        "cmd 130:" + std::to_string(CBN_SELCHANGE),
        "cmd 130:" + std::to_string(CBN_SELENDOK),
        "cmd 130:" + std::to_string(CBN_CLOSEUP),
        "cmd 130:" + std::to_string(CBN_KILLFOCUS),
        "cmd 121:" + std::to_string(EN_SETFOCUS),
        "cmd 121:" + std::to_string(EN_UPDATE),
        "cmd 121:" + std::to_string(EN_CHANGE),
    };
    // Later entries, such as the Cancel click, are cut off before comparing. The size check has to
    // come first, since resize would pad a short log with empty strings.
    ASSERT_GE(g_log.size(), expected.size());
    g_log.resize(expected.size());
    EXPECT_EQ(g_log, expected);
}

TEST_F(Win32Test, RadioGroupsDisabledAndHiddenControls)
{
    run([&](win::Dialog& d) {
        // 112 is clicked first so that the clicks on 110 and 111 have a chance to clear it if the
        // groups were mixed up.
        EXPECT_TRUE(d.click(112));
        EXPECT_TRUE(d.click(110));
        EXPECT_TRUE(d.click(111));
        EXPECT_FALSE(d.checked(110));
        EXPECT_TRUE(d.checked(111));
        EXPECT_TRUE(d.checked(112)) << "112 starts a group of its own";
        EXPECT_FALSE(d.click(160)) << "disabled";
        EXPECT_FALSE(d.click(161)) << "hidden";
        EXPECT_FALSE(d.click(999)) << "missing";
        EnableWindow(d.item(160), TRUE);
        EXPECT_TRUE(d.click(160));
        d.ok();
    });
}

TEST_F(Win32Test, ComboAndListBoxMessagesGiveWin32Results)
{
    run([&](win::Dialog& d) {
        HWND cb = d.item(130);
        for (const char* t : {"delta", "Alpha", "charlie", "bravo"})
            SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        EXPECT_EQ(d.items(130), (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
        // A start index of -1 searches from the top. The match is by prefix and ignores case, so
        // "CH" finds "charlie" at index 2 of the sorted list.
        EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 2);
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), CB_ERR);
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2) << "a failed search keeps the selection";
        // Clearing the selection with -1 returns CB_ERR even when it works, so the next line
        // checks the effect separately.
        EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
        // Deleting returns the number of strings left, here 3 of 4, which puts the insert position
        // 7 below beyond the end.
        EXPECT_EQ(SendMessageA(cb, CB_DELETESTRING, 0, 0), 3);
        EXPECT_EQ(SendMessageA(cb, CB_INSERTSTRING, 7, reinterpret_cast<LPARAM>("x")), CB_ERR);

        HWND lb = d.item(140);
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
        EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), LB_ERR) << "single-selection list";
        EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendMessageA(lb, LB_GETSEL, 1, 0), 1);
        EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
        EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
        g_log.clear();
        EXPECT_TRUE(d.doubleClick(140, 0));
        EXPECT_EQ(g_log.back(), "cmd 140:" + std::to_string(LBN_DBLCLK));
        d.ok();
    });
}

TEST_F(Win32Test, OwnerDataListViewAsksForTextsAndReportsClicks)
{
    run([&](win::Dialog& d) {
        HWND lv = d.item(150);
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char*>("Name");
        col.cx = 120;
        EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)), 0);
        // An owner-data list stores just a row count. This makes rows 0 to 2 exist, and their
        // texts come from testProc on request.
        SendMessageA(lv, LVM_SETITEMCOUNT, 3, 0);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = 0;
        EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), -1) << "owner data holds no items";
        EXPECT_EQ(d.cellText(150, 2, 1), "r2c1");
        EXPECT_EQ(d.columnTitle(150, 0), "Name");

        g_log.clear();
        EXPECT_TRUE(d.clickRow(150, 1));
        EXPECT_TRUE(d.clickRow(150, 2));
        EXPECT_EQ(d.selectedRows(150), std::vector<int>{2});
        EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
        d.ok();
    });
    std::string changed = "notify 150:" + std::to_string(static_cast<int>(LVN_ITEMCHANGED));
    std::string click = "notify 150:" + std::to_string(static_cast<int>(NM_CLICK));
    // The first click finds nothing selected and reports one change. The second first reports item
    // -1, meaning all items, for the deselection, then item 2. The focus arrives only once.
    std::vector<std::string> expected = {
        "notify 150:" + std::to_string(static_cast<int>(NM_SETFOCUS)),
        changed + " item 1", click, changed + " item -1", changed + " item 2", click};
    ASSERT_GE(g_log.size(), expected.size());
    g_log.resize(expected.size());
    EXPECT_EQ(g_log, expected);
}

TEST_F(Win32Test, CloseEscAndEnterMapToCancelAndDefaultButton)
{
    EXPECT_EQ(run([](win::Dialog& d) { d.close(); }), 0);
    EXPECT_EQ(g_log.back(), "cmd 2:0");
    EXPECT_EQ(run([](win::Dialog& d) { d.pressEsc(); }), 0);
    EXPECT_EQ(run([](win::Dialog& d) { d.pressEnter(); }), 1);
}

TEST_F(Win32Test, DialogLeftOpenOrUnhandledIsCancelledAndReported)
{
    std::vector<std::string> reported;
    // Both the callback and win::failures() receive a report: the dialog left open is the first,
    // the one without a handler the second. Each dialog still returns 0 through Cancel.
    win::onFailure([&](const std::string& what) { reported.push_back(what); });
    EXPECT_EQ(run([](win::Dialog&) {}), 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("TEST_DLG"), std::string::npos);
    win::onDialog("TEST_DLG", nullptr);
    EXPECT_EQ(DialogBoxParamA(module, "TEST_DLG", nullptr, testProc, 0), 0);
    EXPECT_EQ(win::failures().size(), 2u);
}

TEST_F(Win32Test, MessageBoxesAreRecordedAndAnsweredWithoutBlocking)
{
    // Without a queued answer or handler, a box gets Cancel if it has that button, otherwise No,
    // and OK only when nothing else is offered. MB_DEFBUTTON1 does not turn the answer into Yes.
    struct Case {
        UINT style;
        int answer;
    } cases[] = {{MB_OK, IDOK},        {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON1, IDNO}};
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "q", "", c.style), c.answer) << c.style;
    win::answerNextMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0), "sure?", "cap", MB_YESNO | MB_TASKMODAL), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "again", "", MB_YESNO), IDNO) << "a queued answer is used once";
    win::onMessageBox([](const win::MessageBoxRecord& r) { return r.text == "ok?" ? IDOK : IDCANCEL; });
    EXPECT_EQ(MessageBoxA(nullptr, "ok?", "", MB_OKCANCEL), IDOK);
    const auto& boxes = win::messageBoxes();
    // Six boxes from the table plus "sure?", "again" and "ok?" make nine, so index 6 is "sure?".
    ASSERT_EQ(boxes.size(), 9u);
    EXPECT_EQ(boxes[6].text, "sure?");
    EXPECT_EQ(boxes[6].caption, "cap");
    EXPECT_EQ(boxes[6].style, static_cast<UINT>(MB_YESNO | MB_TASKMODAL));
    EXPECT_EQ(boxes[6].answer, IDYES);
}

TEST_F(Win32Test, GetDlgItemIntAcceptsOnlyWholeNumbers)
{
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        int value;
    } cases[] = {{"12", TRUE, TRUE, 12},  {" -5 ", TRUE, TRUE, -5}, {"-5", FALSE, FALSE, 0}, {"", TRUE, FALSE, 0},
                 {"1x", TRUE, FALSE, 0},  {"99999999999", TRUE, FALSE, 0}, {"-2147483648", TRUE, TRUE, INT32_MIN}};
    run([&](win::Dialog& d) {
        for (const Case& c : cases) {
            SetDlgItemTextA(d.hwnd(), 120, c.text);
            // -1 is neither TRUE nor FALSE, so the comparison fails if the call leaves the flag
            // unwritten.
            BOOL ok = -1;
            int v = static_cast<int>(GetDlgItemInt(d.hwnd(), 120, &ok, c.isSigned));
            EXPECT_EQ(ok, c.ok) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        }
        d.ok();
    });
}

TEST_F(Win32Test, TypingStopsAtTheEditLimit)
{
    // The cases share one edit control and depend on their order: the default limit of 32767 can
    // only be seen before the first EM_LIMITTEXT, and limit 0 must lift the 4 set before it.
    // Typing replaces the old text, or the last case would keep more than 10.
    constexpr WPARAM kNone = static_cast<WPARAM>(-1);  // no EM_LIMITTEXT sent
    struct Case {
        WPARAM limit;
        size_t typed;
        size_t kept;
    } cases[] = {{kNone, 40000, 32767}, {4, 10, 4}, {0, 40000, 40000}, {0xFFFFFFFFu, 10, 10}};
    run([&](win::Dialog& d) {
        for (const Case& c : cases) {
            if (c.limit != kNone)
                SendDlgItemMessageA(d.hwnd(), 120, EM_LIMITTEXT, c.limit, 0);
            EXPECT_TRUE(d.type(120, std::string(c.typed, 'x')));
            EXPECT_EQ(d.text(120).size(), c.kept) << c.limit;
        }
        d.ok();
    });
}

// An extended template with two items: a button by atom, a list view by class name.
std::vector<unsigned char> templateEx()
{
    std::vector<unsigned char> b;
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto u32 = [&](DWORD v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto wide = [&](const char* t) {
        for (; *t; ++t)
            u16(static_cast<unsigned char>(*t));
        u16(0);
    };
    // Items must start on a 4-byte boundary counted from the start of the template. The header and
    // font take 82 bytes, so two zero bytes follow and the first item starts at 84; it ends at
    // 120, which needs no padding.
    auto align = [&] {
        while (b.size() % 4)
            b.push_back(0);
    };
    // Version 1 and the signature 0xFFFF mark the extended layout. DS_SETFONT announces the font
    // block written after the title, and the final 2 must equal the number of items that follow.
    u16(1), u16(0xFFFF), u32(0), u32(0), u32(WS_POPUP | WS_CAPTION | DS_SETFONT), u16(2);
    u16(0), u16(0), u16(100), u16(50), u16(0), u16(0);
    wide("Indirect");
    u16(8), u16(400), b.push_back(0), b.push_back(1);
    wide("MS Sans Serif");
    align();
    u32(0), u32(0), u32(kShown | BS_PUSHBUTTON), u16(5), u16(30), u16(40), u16(14), u32(IDOK);
    // 0xFFFF says that an atom follows instead of a class name, and 0x80 is the predefined atom
    // for buttons.
    u16(0xFFFF), u16(0x80);
    wide("Go");
    u16(0);
    align();
    u32(0), u32(WS_EX_CLIENTEDGE), u32(kShown | LVS_REPORT), u16(5), u16(5), u16(90), u16(20), u32(300);
    wide("SysListView32");
    u16(0);
    u16(0);
    return b;
}

TEST_F(Win32Test, ExtendedTemplatesInMemoryMakeTheirControls)
{
    std::vector<unsigned char> t = templateEx();
    std::string listClass;
    // A template in memory has no resource name, so the handler is registered under its title.
    win::onDialog("Indirect", [&](win::Dialog& d) {
        char cls[32];
        GetClassNameA(d.item(300), cls, sizeof cls);
        listClass = cls;
        EXPECT_EQ(d.text(IDOK), "Go");
        d.ok();
    });
    EXPECT_EQ(DialogBoxIndirectParamA(module, t.data(), nullptr, testProc, 0), 1);
    EXPECT_EQ(listClass, "SysListView32");
    // Byte 2 is the low half of the signature word, which becomes 0xFF00.
    t[2] = 0;  // no extended signature
    EXPECT_EQ(DialogBoxIndirectParamA(module, t.data(), nullptr, testProc, 0), -1);
}

TEST(Win32Text, PathMatchSpecAndCodePages)
{
    EXPECT_TRUE(PathMatchSpecA("plan.DXF", "*.dxf"));
    EXPECT_TRUE(PathMatchSpecA("a/b/plan.kf", "*.kof;*.kf"));
    EXPECT_TRUE(PathMatchSpecA("plan", "*.*"));
    EXPECT_FALSE(PathMatchSpecA("plan.dwg", "*.dxf"));
    EXPECT_TRUE(PathMatchSpecA("x1.sos", "x?.sos"));

    char text[] = "\x9B\x9D";  // OEM 865: o-slash, O-slash
    OemToCharA(text, text);
    EXPECT_STREQ(text, "\xF8\xD8");
    wchar_t wide[4];
    // With length -1 the terminator is converted too, so one character counts as 2. The euro sign
    // at 0x80 requires code page 1252 as CP_ACP.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80", -1, wide, 4), 2);
    EXPECT_EQ(wide[0], L'\x20AC');
    char back[4];
    BOOL usedDefault = FALSE;
    // One character is converted without a terminator, so only back[0] may be read.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x4E2D", 1, back, 4, nullptr, &usedDefault), 1);
    EXPECT_EQ(back[0], '?');
    EXPECT_TRUE(usedDefault);
}

TEST(Win32Com, FileDialogNeedsComAndCancelsWithoutAHandler)
{
    // This test has no fixture, so it resets the layer itself, before and after. The first
    // creation must fail because COM is not initialised yet.
    win::reset();
    IFileOpenDialog* dlg = nullptr;
    EXPECT_FALSE(SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                            reinterpret_cast<void**>(&dlg))));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                           reinterpret_cast<void**>(&dlg))));
    EXPECT_EQ(dlg->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    IShellItem* item = nullptr;
    EXPECT_FALSE(SUCCEEDED(dlg->GetResult(&item)));
    EXPECT_EQ(dlg->Release(), 0u);
    win::reset();
}

}  // namespace
