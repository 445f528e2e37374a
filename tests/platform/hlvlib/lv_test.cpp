// List views of the utility library on an owner-data list-view control (and a plain one).
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// 1102 is an owner-data list, which holds no texts and asks its parent for them; 1103 is a plain
// list that stores its own; 1200 is there to be refused as no list at all.
const WINDLGITEM kItems[] = {
    {IDOK, "BUTTON", "OK", kShown | BS_DEFPUSHBUTTON, 0, 10, 100, 40, 14},
    {1102, WC_LISTVIEWA, "", kShown | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, WS_EX_CLIENTEDGE, 5, 5, 200, 90},
    {1103, WC_LISTVIEWA, "", kShown | LVS_REPORT, 0, 210, 5, 100, 90},
    {1200, "EDIT", "", kShown, 0, 60, 100, 40, 12},
};
// The closing 4 is the number of rows in kItems and must change with them.
const WINDLGTEMPLATE kTemplate = {"LV_TEST", "Lists", WS_POPUP | WS_CAPTION, 0, 0, 0, 320, 120, "MS Sans Serif", 8,
                                  kItems, 4};

// Set in WM_INITDIALOG and null again after WM_DESTROY, so it can be used only while the dialog is
// up, as in the handlers given to run.
HlvLv* g_lv = nullptr;
std::vector<int> g_changed;  // items of LVN_ITEMCHANGED as the dialog saw them
int g_clicks = 0;

INT_PTR CALLBACK lvProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        g_lv = pHlvLvOpen(dlg, 1102);
        // Eight bytes beside each item, enough for the one double a test stores there.
        vHlvLvSetExDataSize(g_lv, 8);
        vHlvLvColumnAdd(g_lv, "Name", 150, 0, 0);
        vHlvLvColumnAdd(g_lv, "Value", 80, 1, 0);
        return TRUE;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Notifications of the plain list 1103 stop here, so they never reach g_lv or the
        // counters.
        if (hdr->idFrom != 1102)
            return FALSE;
        // The owner-data control asks for its cell texts here; without the answer its rows would
        // have none.
        if (hdr->code == LVN_GETDISPINFOA)
            vHlvLvDispInfoGet(g_lv, lParam);
        else if (hdr->code == LVN_ITEMCHANGED)
            g_changed.push_back(reinterpret_cast<NMLISTVIEW*>(lParam)->iItem);
        else if (hdr->code == NM_CLICK)
            ++g_clicks;
        return TRUE;
    }
    // The control id is not looked at: any command ends the dialog with 1.
    case WM_COMMAND:
        EndDialog(dlg, 1);
        return TRUE;
    // The parent gets WM_DESTROY before its child windows go, so the list still exists while its
    // view is closed.
    case WM_DESTROY:
        vHlvLvClose(g_lv);
        g_lv = nullptr;
        return TRUE;
    default:
        return FALSE;
    }
}

class LvTest : public win::testing::LayerTest {
protected:
    // The two records are globals that outlive a test, so they are emptied before each one.
    void SetUp() override
    {
        LayerTest::SetUp();
        module = pWinModuleRegister("lv-test");
        boWinModuleAddDialog(module, &kTemplate);
        g_changed.clear();
        g_clicks = 0;
    }
    // The handler is registered first because DialogBoxParamA is modal and returns only once the
    // dialog has ended. An ASSERT that fails inside a handler leaves just that handler, so d.ok()
    // still closes the dialog.
    void run(win::DialogHandler handler)
    {
        win::onDialog("LV_TEST", [&](win::Dialog& d) {
            handler(d);
            d.ok();
        });
        DialogBoxParamA(module, "LV_TEST", nullptr, lvProc, 0);
    }
    HINSTANCE module = nullptr;
};

TEST_F(LvTest, OpenRefusesOtherControls)
{
    run([](win::Dialog& d) {
        // An edit control that exists, then an id that no control has: both give null.
        EXPECT_EQ(pHlvLvOpen(d.hwnd(), 1200), nullptr);
        EXPECT_EQ(pHlvLvOpen(d.hwnd(), 4711), nullptr);
        EXPECT_EQ(iHlvLvGetCount(nullptr), 0);
    });
}

TEST_F(LvTest, OwnerDataControlShowsTheStoredTexts)
{
    run([](win::Dialog& d) {
        HlvLvItem* a = pHlvLvItemAdd(g_lv, "alpha");
        HlvLvItem* b = pHlvLvItemAdd(g_lv, "beta");
        vHlvLvItemSet(g_lv, b, 1, "2.5");
        vHlvLvRefresh(g_lv);
        EXPECT_EQ(d.count(1102), 2);
        EXPECT_EQ(d.cellText(1102, 0, 0), "alpha");
        EXPECT_EQ(d.cellText(1102, 1, 1), "2.5");
        EXPECT_EQ(d.cellText(1102, 0, 1), "") << "an unset column";
        EXPECT_EQ(d.columnTitle(1102, 1), "Value");
        EXPECT_EQ(d.columnWidth(1102, 0), 150);
        EXPECT_STREQ(sHlvLvItemGet(g_lv, a, 0), "alpha");

        // Copied as bytes, so nothing depends on the alignment of the extra data; fetching the
        // pointer again shows that they stay with the item.
        double stored = 12.5;
        std::memcpy(pHlvLvItemGetExDataPointer(g_lv, b), &stored, 8);
        double back = 0;
        std::memcpy(&back, pHlvLvItemGetExDataPointer(g_lv, b), 8);
        EXPECT_EQ(back, 12.5);

        EXPECT_EQ(pHlvLvGetFirst(g_lv), a);
        EXPECT_EQ(pHlvLvGetNext(g_lv, a), b);
        EXPECT_EQ(pHlvLvGetNext(g_lv, b), nullptr);
        EXPECT_EQ(pHlvLvItemFindByIndex(g_lv, 1), b);
        EXPECT_EQ(iHlvLvItemIndexGet(g_lv, b), 1);

        // a must not be used after this; b moves up to row 0.
        EXPECT_EQ(pHlvLvItemDelete(g_lv, a), b) << "deleting gives the item that followed";
        vHlvLvRefresh(g_lv);
        EXPECT_EQ(d.count(1102), 1);
        EXPECT_EQ(d.cellText(1102, 0, 0), "beta");
        // The control shows no rows afterwards without a call to vHlvLvRefresh.
        vHlvLvDeleteAll(g_lv);
        EXPECT_EQ(iHlvLvGetCount(g_lv), 0);
        EXPECT_EQ(d.count(1102), 0);
    });
}

TEST_F(LvTest, SelectionByUserAndByCode)
{
    run([](win::Dialog& d) {
        for (const char* t : {"a", "b", "c", "d"})
            pHlvLvItemAdd(g_lv, t);
        vHlvLvRefresh(g_lv);
        EXPECT_TRUE(d.clickRow(1102, 1));
        EXPECT_TRUE(d.ctrlClickRow(1102, 3));
        EXPECT_EQ(iHlvLvSelectedGetCount(g_lv), 2);
        // The walk follows row order and skips what is not selected: rows 1 and 3, that is b and
        // d.
        HlvLvItem* first = pHlvLvSelectedGetFirst(g_lv);
        EXPECT_STREQ(sHlvLvItemGet(g_lv, first, 0), "b");
        EXPECT_STREQ(sHlvLvItemGet(g_lv, pHlvLvSelectedGetNext(g_lv, first), 0), "d");
        EXPECT_EQ(iHlvLvItemGetCurrentIndex(g_lv), 3) << "the focused row";
        EXPECT_EQ(g_clicks, 2);

        // Remembers how many changes the user's clicks caused, so that a notification from the
        // calls below would show.
        size_t seen = g_changed.size();
        vHlvLvSingleSelect(g_lv);
        vHlvLvItemSelect(g_lv, pHlvLvItemFindByIndex(g_lv, 2));
        EXPECT_EQ(g_changed.size(), seen) << "code selection sends no notification";
        EXPECT_EQ(d.selectedRows(1102), std::vector<int>{2});
        EXPECT_EQ(pHlvLvItemGetCurrent(g_lv), pHlvLvItemFindByIndex(g_lv, 2));
        // With single selection on, a Ctrl click replaces row 2 instead of adding to it.
        EXPECT_TRUE(d.ctrlClickRow(1102, 0));
        EXPECT_EQ(d.selectedRows(1102), std::vector<int>{0}) << "single selection";
        pHlvLvItemDelete(g_lv, pHlvLvItemFindByIndex(g_lv, 0));
        EXPECT_EQ(iHlvLvSelectedGetCount(g_lv), 0) << "the selection goes with its row";
        // A null item takes the focus off the rows, so the current index becomes -1.
        vHlvLvItemSelect(g_lv, nullptr);
        EXPECT_EQ(iHlvLvItemGetCurrentIndex(g_lv), -1);
    });
}

TEST_F(LvTest, DispInfoIsBoundedAndIgnoresOtherControls)
{
    run([](win::Dialog& d) {
        // Longer than both the 8-byte buffer below and the control's own.
        pHlvLvItemAdd(g_lv, std::string(400, 'q').c_str());
        vHlvLvRefresh(g_lv);
        char buf[8];
        // A request built by hand. It starts zeroed, so it asks for row 0, column 0.
        NMLVDISPINFOA info{};
        info.hdr.hwndFrom = d.item(1102);
        info.hdr.code = LVN_GETDISPINFOA;
        info.item.mask = LVIF_TEXT;
        info.item.pszText = buf;
        info.item.cchTextMax = sizeof buf;
        vHlvLvDispInfoGet(g_lv, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(buf, "qqqqqqq");
        // A marker: a request from another control must leave the buffer as it is.
        std::strcpy(buf, "keep");
        info.hdr.hwndFrom = d.item(1103);
        vHlvLvDispInfoGet(g_lv, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(buf, "keep");
        info.hdr.hwndFrom = d.item(1102);
        // There is one item, so row 5 does not exist; the answer is an empty text, not the old
        // buffer contents.
        info.item.iItem = 5;
        vHlvLvDispInfoGet(g_lv, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(buf, "") << "a row past the end";
        EXPECT_EQ(d.cellText(1102, 0, 0).size(), 259u) << "the control's own 260-byte buffer";
    });
}

TEST_F(LvTest, PlainControlGetsTheTextsThemselves)
{
    run([](win::Dialog& d) {
        // A second view beside g_lv. lvProc closes only g_lv, so the test closes this one itself.
        HlvLv* plain = pHlvLvOpen(d.hwnd(), 1103);
        ASSERT_NE(plain, nullptr);
        vHlvLvColumnAdd(plain, "A", 50, 0, 0);
        HlvLvItem* x = pHlvLvItemAdd(plain, "x");
        pHlvLvItemAdd(plain, "y");
        // No refresh follows: in a plain control the text is there at once, even for column 1,
        // which was never added.
        vHlvLvItemSet(plain, x, 1, "x1");
        EXPECT_EQ(d.cellText(1103, 0, 1), "x1");
        EXPECT_TRUE(d.clickRow(1103, 1));
        // lvProc passes on nothing from 1103, yet the view knows the clicked row.
        EXPECT_STREQ(sHlvLvItemGet(plain, pHlvLvItemGetCurrent(plain), 0), "y");
        vHlvLvClose(plain);
    });
}

}  // namespace
