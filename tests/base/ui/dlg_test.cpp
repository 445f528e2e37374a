// Resource strings, control helpers, the dialog builder and the value prompts.
#include "baseui_fixture.h"

#include "base/ui/dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// The ids are the ones the tests below pass to the helpers; 401 and 999 are left out so that they
// can stand for absent controls. The combo box is 60 units wide, which is 120 pixels, the width
// its drop list test starts from.
const WINDLGITEM kItems[] = {
    {100, "EDIT", "", kShown, 0, 5, 5, 60, 12},
    {200, "COMBOBOX", "", kShown | CBS_DROPDOWN, 0, 5, 20, 60, 60},
    {300, "LISTBOX", "", kShown | LBS_NOTIFY, 0, 70, 5, 60, 60},
    {400, "BUTTON", "Box", kShown | BS_AUTOCHECKBOX, 0, 5, 40, 60, 10},
};
// The last number must match the number of entries in kItems.
const WINDLGTEMPLATE kHelpers = {"HELPERS", "Helpers", WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 100, "MS Sans Serif", 8,
                                 kItems, 4};

// Returning FALSE leaves each message to the default handling, so this procedure never ends the
// dialog; the handler in withHelpers has to do it.
INT_PTR CALLBACK plainProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

class DlgTest : public BaseUiTest {
protected:
    // Runs fn on an open dialog of the HELPERS template, then ends it.
    template <class Fn>
    void withHelpers(Fn fn)
    {
        boWinModuleAddDialog(module, &kHelpers);
        // The handler has to be in place before DialogBoxParamA, which returns only after the
        // dialog has ended. For the same reason fn may be captured by reference.
        win::onDialog("HELPERS", [&](win::Dialog& d) {
            fn(d.hwnd());
            EndDialog(d.hwnd(), 1);
        });
        DialogBoxParamA(module, "HELPERS", nullptr, plainProc, 0);
    }
};

TEST_F(DlgTest, ResourceStringsFallBackToTheirId)
{
    // No string has been added under these ids, so the text is "?:" and the id, with the sign kept
    // for negative ones.
    EXPECT_STREQ(sDlgLoadString(1234), "?:1234");
    EXPECT_STREQ(sDlgLoadStringOem(-7), "?:-7");
}

TEST_F(DlgTest, NumbersReadWithCommaOrPointAndWrittenWithoutZeros)
{
    withHelpers([](HWND dlg) {
        struct IntCase {
            const char* text;
            int ok;
            int value;
        } ints[] = {{"0", 1, 0}, {"", 0, 0}, {"abc", 0, 0}, {"-12", 1, -12}};
        for (const IntCase& c : ints) {
            vDlgSetText(dlg, 100, c.text);
            // 99 is not an expected result, so a 0 after "" or "abc" shows that a failed read
            // stores 0. Only the return value tells these from a real "0"; iDlgGetInt gives 0 for
            // all three.
            int v = 99;
            EXPECT_EQ(boDlgGetInt(dlg, 100, &v), c.ok) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(iDlgGetInt(dlg, 100), c.value) << c.text;
        }
        struct DblCase {
            const char* text;
            int ok;
            double value;
        } dbls[] = {{"12,5", 1, 12.5}, {"12.5", 1, 12.5}, {" -,5", 1, -0.5}, {"x1", 0, 0.0}};
        // " -,5" combines a leading space, a sign and a missing whole part, and still reads as
        // -0.5.
        for (const DblCase& c : dbls) {
            vDlgSetText(dlg, 100, c.text);
            double v = 99;
            EXPECT_EQ(boDlgGetDouble(dlg, 100, &v), c.ok) << c.text;
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        struct SetCase {
            int decimals;
            double value;
            const char* text;
        } sets[] = {{3, 2.5, "2.5"}, {2, 2.0, "2"}, {0, 100.0, "100"}, {3, -0.125, "-0.125"}};
        // The decimals are an upper limit: 2.5 with three decimals loses its trailing zeros, and
        // 2.0 loses the point as well. The zeros of 100 belong to the whole number and must stay.
        for (const SetCase& c : sets) {
            vDlgSetDouble(dlg, 100, c.decimals, c.value);
            EXPECT_STREQ(sDlgGetText(dlg, 100), c.text);
        }
    });
}

TEST_F(DlgTest, ComboAndListHelpers)
{
    withHelpers([](HWND dlg) {
        EXPECT_EQ(iDlgCbCount(dlg, 999), 0);
        EXPECT_EQ(iDlgCbGetSel(dlg, 200), -1);
        iDlgCbAdd(dlg, 200, "Alpha");
        // "al" finds "Alpha" because the search ignores case and accepts the beginning of an item,
        // so nothing is added. "beta" matches nothing and becomes item 1, already selected.
        vDlgCbSelectOrAdd(dlg, 200, "al");
        EXPECT_EQ(iDlgCbGetSel(dlg, 200), 0);
        EXPECT_EQ(iDlgCbCount(dlg, 200), 1);
        vDlgCbSelectOrAdd(dlg, 200, "beta");
        EXPECT_EQ(iDlgCbCount(dlg, 200), 2);
        EXPECT_EQ(iDlgCbGetSel(dlg, 200), 1);
        // Clearing the selection reports 0 although it works, since CB_SETCURSEL answers CB_ERR
        // for index -1; the next line checks the effect itself.
        EXPECT_EQ(boDlgCbSetSel(dlg, 200, -1), 0);
        EXPECT_EQ(iDlgCbGetSel(dlg, 200), -1);
        EXPECT_EQ(iDlgCbFitDropWidth(dlg, 200), 120) << "short items keep the control's width";
        iDlgCbAdd(dlg, 200, std::string(40, 'w').c_str());
        // 40 characters of 6 pixels times 1.14 make 273.6, cut to 273.
        EXPECT_EQ(iDlgCbFitDropWidth(dlg, 200), static_cast<int>(40 * 6 * 1.14));

        EXPECT_EQ(iDlgLbAdd(dlg, 300, "one"), 0);
        EXPECT_EQ(iDlgLbAdd(dlg, 300, "two"), 1);
        // Replacing keeps the position: "uno" is still item 0 and "two" item 1, so "three" is
        // added as item 2.
        EXPECT_EQ(boDlgLbReplace(dlg, 300, 0, "uno"), 1);
        EXPECT_EQ(boDlgLbSelectOrAdd(dlg, 300, "three"), 1);
        EXPECT_EQ(iDlgLbGetSel(dlg, 300), 2);
        EXPECT_EQ(iDlgLbIsSelected(dlg, 300, 2), 1);
        // The list has only items 0 to 2. An index outside it gives -1, which is distinct from 0
        // for an item that is not selected.
        EXPECT_EQ(iDlgLbIsSelected(dlg, 300, 9), -1);
        char out[8];
        vDlgLbGetText(dlg, 300, 0, out, sizeof out);
        EXPECT_STREQ(out, "uno");

        // A nonzero value other than 1 also checks the box, and the state is read back as 1.
        vDlgCheck(dlg, 400, 7);
        EXPECT_EQ(boDlgIsChecked(dlg, 400), 1);
        vDlgEnable(dlg, 400, 0);
        EXPECT_EQ(boDlgIsEnabled(dlg, 400), 0);
        EXPECT_EQ(boDlgRedraw(dlg, 400), 1);
        EXPECT_EQ(boDlgRedraw(dlg, 401), 0);
    });
}

TEST_F(DlgTest, ItemTextReadsAreBoundedByTheItemAndTheBuffer)
{
    withHelpers([](HWND dlg) {
        std::string longItem(600, 'a');
        longItem += "END";
        iDlgCbAdd(dlg, 200, longItem.c_str());
        iDlgLbAdd(dlg, 300, longItem.c_str());
        // Filled with 'z' and no zero byte, so the comparison holds only if the helper writes the
        // terminator right after the 603 characters.
        std::vector<char> big(1000, 'z');
        vDlgCbGetText(dlg, 200, 0, big.data(), static_cast<int>(big.size()));
        EXPECT_EQ(std::string(big.data()), longItem) << "items longer than 511 characters come whole";
        // Room for 15 characters and the terminator, so the long item has to be cut.
        char small[16];
        vDlgCbGetText(dlg, 200, 0, small, sizeof small);
        EXPECT_EQ(std::string(small), std::string(15, 'a'));
        vDlgLbGetText(dlg, 300, 0, small, sizeof small);
        EXPECT_EQ(std::string(small), std::string(15, 'a'));
        // The combo box holds one item, so index 5 fails. The buffer still has the 15 letters of
        // the previous read, and the empty result shows that they were cleared.
        vDlgCbGetText(dlg, 200, 5, small, sizeof small);
        EXPECT_STREQ(small, "") << "a failed read gives an empty text";
        vDlgLbGetText(dlg, 999, 0, small, sizeof small);
        EXPECT_STREQ(small, "");
    });
}

// Needs no window layer, since the builder only fills a buffer; hence a plain TEST without the
// fixture.
TEST(DlgTemplate, BuilderTemplateBytes)
{
    unsigned char buf[80];
    // The fill pattern makes a write past the 78 bytes visible in byte 78, which is checked below.
    memset(buf, 0xCC, sizeof buf);
    ASSERT_EQ(iDlgBuildTemplate(buf, sizeof buf, kDlgStyleModal, 0x12, -2), 78);
    // Extended dialog template, low byte first: 26 bytes of fixed header, 4 for menu and class, 14
    // for the title in 16-bit characters, 6 for the font's size, weight, italic flag and character
    // set, and 28 for its name, 78 in all. The position -2 is stored as FE FF.
    const unsigned char expected[78] = {
        0x01, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
        0xC0, 0x00, 0xC8, 0x90,  // style 0x90C800C0: the modal style with DS_SETFONT
        0x00, 0x00,              // no items
        0x12, 0x00, 0xFE, 0xFF, 99, 0, 99, 0,
        0x00, 0x00, 0x00, 0x00,  // no menu, standard class
        'D', 0, 'i', 0, 'a', 0, 'l', 0, 'o', 0, 'g', 0, 0, 0,
        8, 0, 0, 0, 0, 1,
        'M', 0, 'S', 0, ' ', 0, 'S', 0, 'a', 0, 'n', 0, 's', 0, ' ', 0, 'S', 0, 'e', 0, 'r', 0, 'i', 0, 'f', 0, 0, 0};
    EXPECT_EQ(0, memcmp(buf, expected, sizeof expected));
    EXPECT_EQ(buf[78], 0xCC);
    // One byte too few gives 0 and not a shortened template.
    EXPECT_EQ(iDlgBuildTemplate(buf, 77, kDlgStyleModal, 0, 0), 0);
}

// Controls the grid procedure creates, and where they landed.
struct GridResult {
    RECT edit{}, label{}, group{};
    HWND dlg = nullptr;
    // In screen coordinates, unlike the three control rectangles, which are relative to the client
    // area.
    RECT window{};
};

// Builds its controls during WM_INITDIALOG, because the template itself has no items. The dialog
// is fitted to what has been added by then.
INT_PTR CALLBACK gridProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        vDlgSetUserData(dlg, reinterpret_cast<void*>(lParam));
        // The test's handler is registered under this caption, so it must be set here; the
        // template's own title is "Dialog".
        SetWindowTextA(dlg, "Grid");
        pDlgAddEdit(dlg, 10, 2, 1, 10, 0);
        pDlgAddStatic(dlg, "Label", 11, 2, 1, 10, 0);
        pDlgAddGroupBox(dlg, "Group", 12, 0, 4, 20, 3);
        vDlgNextAt(dlg, 100, 50);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK)
        EndDialog(dlg, IDOK);
    return FALSE;
}

// Gives a control's rectangle in client pixels. GetWindowRect answers in screen coordinates, and
// ScreenToClient converts single points, so both corners are converted.
RECT clientRectOf(HWND dlg, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dlg, &a);
    ScreenToClient(dlg, &b);
    return {a.x, a.y, b.x, b.y};
}

TEST_F(DlgTest, BuilderPlacesControlsOnTheGridAndFitsTheDialog)
{
    GridResult g;
    // The rectangles are read while the dialog is open, because its controls no longer exist once
    // iDlgRun has returned.
    win::onDialog("Grid", [&](win::Dialog& d) {
        g.edit = clientRectOf(d.hwnd(), 10);
        g.label = clientRectOf(d.hwnd(), 11);
        g.group = clientRectOf(d.hwnd(), 12);
        GetWindowRect(d.hwnd(), &g.window);
        EXPECT_NE(SendMessageA(d.item(10), WM_GETFONT, 0, 0), 0) << "controls get the dialog's font";
        // Posted, not sent, so the dialog ends from its message loop and not in the middle of this
        // handler.
        PostMessageA(d.hwnd(), WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(iDlgRun(nullptr, gridProc, &g), IDOK);
    // Column 2, row 1, 10 characters: left 13, right 62, top 10, bottom 23 dialog units
    // (two pixels each); a static text sits 3 units lower and 1 unit longer.
    EXPECT_EQ(g.edit.left, 26);
    EXPECT_EQ(g.edit.right, 124);
    EXPECT_EQ(g.edit.top, 20);
    EXPECT_EQ(g.edit.bottom, 46);
    EXPECT_EQ(g.label.top, 26);
    EXPECT_EQ(g.label.bottom, 48);
    // Row 4 starts at 31 units or 62 pixels, so the top is 60. Three rows are 19 units high, so
    // the bottom is 50 units or 100 pixels, less the same 2: the box moves without changing its
    // height.
    EXPECT_EQ(g.group.top, (4 * 7 + 3) * 2 - 2) << "a group box is moved up by 2 pixels";
    EXPECT_EQ(g.group.bottom, (4 * 7 + 3 + 3 * 7 - 2) * 2 - 2);
    // Fitted to the lowest and rightmost control (the group box): width to its right edge
    // plus 8, height from the caption to its bottom plus caption, frame and 8; placed at
    // the requested point.
    EXPECT_EQ(g.window.left, 100);
    EXPECT_EQ(g.window.top, 50);
    // 3 for the left frame, 204 for the right edge of the group box (102 units) and 8 make 215.
    EXPECT_EQ(g.window.right - g.window.left, 3 + (20 * 5 + 2) * 2 + 8);
    int frameAndCaption = 26;  // 3 + 20 above the client area, 3 below
    // The group box ends at 98, so the height is 23 + 98 + 8 = 129; frameAndCaption cancels out.
    EXPECT_EQ(g.window.bottom - g.window.top, (23 + g.group.bottom) - frameAndCaption + frameAndCaption + 8);
}

// Grid rectangles under the scale setters, in dialog units (the layer maps a unit to two
// pixels). rows 0 makes a text control: an edit, or a static text when isStatic.
struct GridCase {
    const char* what;
    double heightScale;
    double rowScale;
    int headerRows;
    bool isStatic;
    int col, row, width, rows;
    // Left, top, right and bottom, not a width and height.
    RECT units;
};
// A row takes 6 times its scale plus 1 units, after a margin of 3. With row scale 2 and two header
// rows, row 4 starts at 3 + 2 * 7 + 2 * 13 = 43; without header rows, row 2 starts at 3 + 2 * 13 =
// 29. A text control is 12 times the height scale plus 1 high: 25 for scale 2, 7 for 0.5. A
// control of n rows is n * (6 * scale + 1) - 2 high, so two rows at scale 2 take 24.
const GridCase kGridCases[] = {
    {"text control", 1.0, 1.0, -1, false, 2, 1, 10, 0, {13, 10, 62, 23}},
    {"static text sits lower", 1.0, 1.0, -1, true, 2, 1, 10, 0, {13, 13, 62, 24}},
    {"three rows", 1.0, 1.0, -1, false, 0, 2, 4, 3, {3, 17, 22, 36}},
    {"header row", 1.0, 2.0, 2, false, 0, 1, 4, 0, {3, 10, 22, 23}},
    {"below the header rows", 1.0, 2.0, 2, false, 0, 4, 4, 0, {3, 43, 22, 56}},
    {"row scale without header rows", 1.0, 2.0, 0, false, 0, 2, 4, 0, {3, 29, 22, 42}},
    {"taller text control", 2.0, 1.0, -1, false, 0, 0, 4, 0, {3, 3, 22, 28}},
    {"taller rows", 2.0, 1.0, -1, false, 0, 0, 4, 2, {3, 3, 22, 27}},
    {"lower control height", 0.5, 1.0, -1, false, 0, 0, 4, 0, {3, 3, 22, 10}},
};

// Written by gridCasesProc and read by the test after iDlgRun has returned; a dialog procedure is
// a plain function and cannot capture locals.
double g_rowHeightAtInit = 0;
double g_heightScaleAtInit = 0;

INT_PTR CALLBACK gridCasesProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
        EndDialog(dlg, 0);
    if (msg != WM_INITDIALOG)
        return FALSE;
    // Must be read before the loop, which changes both scales.
    g_rowHeightAtInit = dDlgGetRowHeight();
    g_heightScaleAtInit = dDlgGetHeightScale();
    SetWindowTextA(dlg, "GridCases");
    int id = 10;
    for (const GridCase& c : kGridCases) {
        // The scales apply to controls added afterwards and stay in force, so both are set again
        // for each case.
        dDlgSetHeightScale(c.heightScale);
        dDlgSetRowScale(c.rowScale, c.headerRows);
        // Each branch uses up exactly one id, so the ids follow the table from 10 on. The test
        // counts the same way to find the control of a case.
        if (c.rows > 0)
            pDlgAddListBox(dlg, id++, c.col, c.row, c.width, c.rows, 0);
        else if (c.isStatic)
            pDlgAddStatic(dlg, "s", id++, c.col, c.row, c.width, 0);
        else
            pDlgAddEdit(dlg, id++, c.col, c.row, c.width, 0);
    }
    return TRUE;
}

TEST_F(DlgTest, GridRectanglesFollowTheScalesAndHeaderRows)
{
    win::onDialog("GridCases", [](win::Dialog& d) {
        int id = 10;
        for (const GridCase& c : kGridCases) {
            RECT r = clientRectOf(d.hwnd(), id++);
            // The table is in dialog units and the rectangle in pixels, two to a unit.
            EXPECT_EQ(r.left, c.units.left * 2) << c.what;
            EXPECT_EQ(r.top, c.units.top * 2) << c.what;
            EXPECT_EQ(r.right, c.units.right * 2) << c.what;
            EXPECT_EQ(r.bottom, c.units.bottom * 2) << c.what;
        }
        d.cancel();
    });
    // Without a reset at the start of the build, these values would show up as a row height of 18
    // and a height scale of 3.
    dDlgSetRowScale(3.0, 1);  // left over from an earlier dialog
    dDlgSetHeightScale(3.0);
    iDlgRun(nullptr, gridCasesProc, nullptr);
    EXPECT_DOUBLE_EQ(g_rowHeightAtInit, 6.0) << "every build starts from the initial grid";
    EXPECT_DOUBLE_EQ(g_heightScaleAtInit, 1.0);
}

// Messages in the order modelessProc got them. The list outlives a test, so it is cleared before
// use.
std::vector<UINT> g_modelessMsgs;

INT_PTR CALLBACK modelessProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    g_modelessMsgs.push_back(msg);
    if (msg == WM_INITDIALOG)
        pDlgAddButton(dlg, "Go", 5, 0, 0, 8, 0);
    return FALSE;
}

TEST_F(DlgTest, ModelessBuiltDialogIsPlacedAtItsPointAndForgottenOnDestroy)
{
    g_modelessMsgs.clear();
    // Returns with the dialog open, without a message loop; the messages below are sent directly,
    // so they have been handled when each call returns.
    HWND dlg = pDlgCreateAt(nullptr, modelessProc, nullptr, 300, 200, kDlgStyleModal);
    ASSERT_NE(dlg, nullptr);
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_TRUE(IsWindowVisible(dlg));
    SendMessageA(dlg, WM_COMMAND, 5, 0);
    DestroyWindow(dlg);
    // The whole list is compared, so a further message passed on to the procedure, such as one for
    // painting or activation, would fail here.
    EXPECT_EQ(g_modelessMsgs, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND, WM_DESTROY}));
    SendMessageA(dlg, WM_COMMAND, 5, 0);
    EXPECT_EQ(g_modelessMsgs.size(), 3u) << "a destroyed dialog gets nothing more";
}

TEST_F(DlgTest, ScaleSettersAndTheirReset)
{
    // Each setter returns the value it replaces, so the previous scale is checked along with the
    // new one. 0.05 is too small to be accepted and puts 1.0 back.
    EXPECT_DOUBLE_EQ(dDlgSetHeightScale(2.0), 1.0);
    EXPECT_DOUBLE_EQ(dDlgGetHeightScale(), 2.0);
    EXPECT_DOUBLE_EQ(dDlgSetHeightScale(0.05), 2.0);
    EXPECT_DOUBLE_EQ(dDlgGetHeightScale(), 1.0);
    // The row height is 6.0 times the row scale: 1.5 gives 9.0, and a scale of 0 goes back to 6.0.
    EXPECT_DOUBLE_EQ(dDlgSetRowScale(1.5, 2), 1.0);
    EXPECT_DOUBLE_EQ(dDlgGetRowHeight(), 9.0);
    dDlgSetRowScale(0, 0);
    EXPECT_DOUBLE_EQ(dDlgGetRowHeight(), 6.0);
    // Converting a double that does not fit into an int is undefined in C++, so a huge scale must
    // be limited before it becomes a size.
    dDlgSetHeightScale(1e300);  // huge scales stay defined
    dDlgSetHeightScale(0);
}

// Width of the prompt's edit control in dialog units, converted back from two pixels each.
int editWidth(win::Dialog& d)
{
    RECT r;
    GetWindowRect(d.item(kDlgPromptEditId), &r);
    return (r.right - r.left) / 2;
}

TEST_F(DlgTest, TextPromptWidthAndResult)
{
    // The edit is as wide as the longest need within limits: 80 characters are capped at 60, a
    // limit of 5 without a label still gets 30, and the label of 40 characters widens it to 40.
    struct Case {
        const char* title;
        const char* label;
        int maxLen;
        int chars;
    } cases[] = {{"Name", nullptr, 80, 60}, {nullptr, nullptr, 5, 30}, {"T", "A label of forty characters, roughly....", 5, 40}};
    for (const Case& c : cases) {
        int width = 0;
        // A prompt without a title is found under the empty caption.
        win::onDialog(c.title ? c.title : "", [&](win::Dialog& d) {
            width = editWidth(d);
            EXPECT_EQ(d.text(IDOK), "OK");
            d.type(kDlgPromptEditId, "typed");
            d.ok();
        });
        char out[32] = "";
        // The buffer holds 32 bytes, so it is maxLen that cuts the text: 5 leaves four characters
        // and the terminator, "type".
        EXPECT_EQ(boDlgPromptTextTitle(c.title, c.label, "init", c.maxLen, out, sizeof out), 1);
        EXPECT_STREQ(out, c.maxLen > 5 ? "typed" : "type") << "the edit limit counts the terminator";
        // A width of n characters is n * 5 - 1 units, so 60 characters take 299.
        EXPECT_EQ(width, c.chars * 5 - 1) << c.maxLen;
    }
    win::onDialog("", [](win::Dialog& d) { d.cancel(); });
    // Cancel gives a null pointer, which callers can tell from an empty text entered with OK.
    EXPECT_EQ(sDlgPromptText("Label", "x", 10), nullptr);
}

TEST_F(DlgTest, IntegerPromptShowsAgainUntilANumberFits)
{
    std::vector<std::string> shown;
    std::vector<std::string> answers = {"-5", "x", "  42"};
    win::onDialog("Count", [&](win::Dialog& d) {
        // The text is stored first, so size() - 1 is the index of the current showing. There must
        // be an answer for each showing.
        shown.push_back(d.text(kDlgPromptEditId));
        d.type(kDlgPromptEditId, answers[shown.size() - 1]);
        d.ok();
    });
    int value = 7;
    EXPECT_EQ(boDlgPromptIntTitle("Count", nullptr, &value, 5), 1);
    EXPECT_EQ(value, 42);
    // "-5" and "x" are refused and "  42" is taken. Each showing starts from the initial 7 and not
    // from the refused text.
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "7", "7"}));

    win::onDialog("Count", [](win::Dialog& d) { d.cancel(); });
    // Cancel returns 0 and leaves the caller's value as it was.
    EXPECT_EQ(boDlgPromptIntTitle("Count", nullptr, &value, 5), 0);
    EXPECT_EQ(value, 42);
}

TEST_F(DlgTest, NumberPromptReadsACommaAndStartsFromTheInitialNumber)
{
    std::vector<std::string> shown;
    std::vector<std::string> answers = {"abc", " 2,75"};
    win::onDialog("", [&](win::Dialog& d) {
        shown.push_back(d.text(kDlgPromptEditId));
        d.type(kDlgPromptEditId, answers[shown.size() - 1]);
        d.ok();
    });
    double value = 0;
    // The starting number is the last argument, 1.5, and not the 0 in value. It is shown with
    // exactly two decimals, "1.50", whereas vDlgSetDouble drops trailing zeros.
    EXPECT_EQ(boDlgPromptDouble("Factor", &value, 2, 1.5), 1);
    EXPECT_DOUBLE_EQ(value, 2.75);
    EXPECT_EQ(shown, (std::vector<std::string>{"1.50", "1.50"}));
}

}  // namespace
