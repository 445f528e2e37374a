// The object-style dialog base: creation, dispatch, OK and Cancel, nesting.
#include "ui/dialogbase.h"

#include "base/ui/dlg.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs an object-style dialog through a simulated window layer, with scripted handlers standing in
// for the user. A test registers a handler for the DB_TEST template and then calls show(), which
// returns only when the dialog has ended: 1 after an accepted OK, 0 after Cancel or the close box.
// TestDlg records what the base class calls, so each test can compare the handler's view with the
// object's. Handlers have to be registered before show(), since they run inside it.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
const WINDLGITEM kItems[] = {
    {IDOK, "BUTTON", "OK", kShown | BS_DEFPUSHBUTTON, 0, 10, 40, 40, 14},
    {IDCANCEL, "BUTTON", "Cancel", kShown, 0, 60, 40, 40, 14},
    {1000, "BUTTON", "Nested...", kShown, 0, 10, 10, 60, 14},
};
// The final 3 is the number of entries in kItems and must change with that table.
const WINDLGTEMPLATE kTemplate = {"DB_TEST", "Base", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 120, 60,
                                  "MS Sans Serif", 8, kItems, 3};

class TestDlg : public cnv::DialogBase {
public:
    TestDlg() : DialogBase("DB_TEST") {}
    void onInitDialog() override { inits.push_back(hwnd()); }
    bool onOk() override { return allowOk; }
    bool onCancel() override { return allowCancel; }
    // Button 1000 opens the nested dialog from inside this message, before the base class sees it,
    // so the inner show() has finished when the base handles the click.
    INT_PTR dialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND && LOWORD(wParam) == 1000 && nested) {
            nestedResult = nested->show(hwnd());
        }
        return DialogBase::dialogProc(msg, wParam, lParam);
    }
    std::vector<HWND> inits;
    bool allowOk = true;
    bool allowCancel = true;
    TestDlg* nested = nullptr;
    // Starts at -5, which is neither of the end results 0 and 1, so a nested dialog that never ran
    // cannot pass for one that did.
    INT_PTR nestedResult = -5;
};

class DialogBaseTest : public win::testing::LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        HINSTANCE module = pWinModuleRegister("hv2cnv-ui-test");
        boWinModuleAddDialog(module, &kTemplate);
        vDlgSetInstance(module);
    }
};

TEST_F(DialogBaseTest, EmptyResourceNameShowsNothing)
{
    bool called = false;
    win::setDefaultDialogHandler([&](win::Dialog&) { called = true; });
    cnv::DialogBase none("");
    EXPECT_EQ(none.show(nullptr), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(none.hwnd(), nullptr);
}

TEST_F(DialogBaseTest, InitThenOkEndsWithOne)
{
    TestDlg dlg;
    HWND seen = nullptr;
    win::onDialog("DB_TEST", [&](win::Dialog& d) {
        seen = d.hwnd();
        // The window's user data must hold the address of this very object; that link is how
        // messages find their dialog.
        EXPECT_EQ(reinterpret_cast<TestDlg*>(GetWindowLongPtrA(d.hwnd(), GWLP_USERDATA)), &dlg);
        d.ok();
    });
    EXPECT_EQ(dlg.hwnd(), nullptr);
    EXPECT_EQ(dlg.show(nullptr), 1);
    ASSERT_EQ(dlg.inits.size(), 1u);
    EXPECT_EQ(dlg.inits[0], seen) << "the handle is set before onInitDialog";
}

TEST_F(DialogBaseTest, RefusedOkKeepsTheDialogOpenAndCloseBoxCancels)
{
    TestDlg dlg;
    dlg.allowOk = false;
    dlg.allowCancel = false;
    win::onDialog("DB_TEST", [&](win::Dialog& d) {
        d.ok();
        EXPECT_TRUE(d.isOpen());
        d.close();
        EXPECT_TRUE(d.isOpen()) << "onCancel refused";
        // The handler changes the answer while the dialog is open, so the second close goes
        // through and show() returns 0.
        dlg.allowCancel = true;
        d.close();
        EXPECT_FALSE(d.isOpen());
    });
    EXPECT_EQ(dlg.show(nullptr), 0);
}

TEST_F(DialogBaseTest, ObjectDialogsNestAndEachGetsItsOwnMessages)
{
    TestDlg outer, inner;
    outer.nested = &inner;
    int depth = 0;
    // One handler serves both dialogs, as they share a template. At depth 1 it clicks 1000, which
    // runs the handler again at depth 2 for the inner dialog; that OK gives nestedResult 1, and
    // only then does the outer cancel give 0.
    win::onDialog("DB_TEST", [&](win::Dialog& d) {
        if (++depth == 1) {
            d.click(1000);
            d.cancel();
        } else {
            EXPECT_EQ(GetActiveWindow(), d.hwnd());
            d.ok();
        }
    });
    EXPECT_EQ(outer.show(nullptr), 0);
    EXPECT_EQ(outer.nestedResult, 1);
    ASSERT_EQ(inner.inits.size(), 1u);
    ASSERT_EQ(outer.inits.size(), 1u);
    EXPECT_NE(inner.inits[0], outer.inits[0]);
}

}  // namespace
