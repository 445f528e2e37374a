// The option dialogs' shared code: numbers that read back unchanged, typed numbers, and a
// dialog run from a table of keys over every kind of field.
#include "ui/options/optiondlg.h"

#include "option_dialogs.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// Checks the number conversions of the option dialogs and then a whole dialog described by a table
// of fields. Each field links a settings key to a control and a default: the dialog fills its
// controls from the [Test] section, and OK writes the section back. The dialog tests share one
// global definition, g_def, whose switches they change, so the fixture resets it before each test.
// Handlers registered with win::onDialog act as the user and must be in place before iOptRunDialog
// is called.
TEST(OptNumbers, ShownWithTheirDecimalsOnlyWhenThatReadsBackUnchanged) {
    struct Case {
        double value;
        int decimals;
        const char *shown;
    } cases[] = {
        {0.001, 6, "0.001"},     {16, 3, "16"},       {2.5, 6, "2.5"},        {4, 0, "4"},
        {-0.25, 6, "-0.25"},     {1e-7, 6, "1e-07"},  {-0.5, 0, "-0.5"},      {0.1 + 0.2, 6, "0.30000000000000004"},
        {123456.5, 3, "123456.5"}, {1e20, 6, "100000000000000000000"},
    };
    // The decimals are a wish, not a limit. At six decimals 1e-7 would read back as 0 and 0.1 +
    // 0.2 as 0.3, a different double, so both get a longer form; 16 with three decimals loses its
    // zeros. The comparison after parsing is exact, without tolerance.
    for (const Case &c : cases) {
        const std::string shown = strOptFormatDouble(c.value, c.decimals);
        EXPECT_EQ(shown, c.shown) << c.value;
        EXPECT_EQ(dOptParseDouble(shown.c_str()), c.value) << shown;
    }
}

TEST(OptNumbers, TypedNumbersTakeADecimalCommaAndOtherTextIsZero) {
    struct Case {
        const char *text;
        double value;
    } doubles[] = {{"2,5", 2.5}, {" 3.25 ", 3.25}, {"+4", 4}, {"-0,001", -0.001}, {"1e-7", 1e-7}, {"", 0},
                   {"abc", 0},   {"2.5x", 0},      {"1,2,3", 0}, {"1e999", 0}, {"nan", 0}};
    // The whole text must be one number. Outer spaces and a single comma are accepted, while a
    // trailing letter, a second comma, an overflow such as 1e999, or nan gives 0 instead of a
    // partial value.
    for (const auto &c : doubles) EXPECT_EQ(dOptParseDouble(c.text), c.value) << c.text;
    struct IntCase {
        const char *text;
        int value;
    } ints[] = {{"12", 12}, {" -3 ", -3}, {"1.5", 0}, {"99999999999", 0}, {"x", 0}, {"", 0}};
    // "1.5" gives 0 and is not cut to 1, and 99999999999, beyond the 32-bit range, gives 0 and is
    // not clamped.
    for (const auto &c : ints) EXPECT_EQ(iOptParseInt(c.text), c.value) << c.text;
}

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// WS_GROUP on 1120 starts the radio group and on 1060 ends it. Windows clears the other auto radio
// buttons only within a group, so moving these flags changes which buttons exclude each other.
const WINDLGITEM kItems[] = {
    {1020, "BUTTON", "Tick", kChild | BS_AUTOCHECKBOX, 0, 7, 7, 80, 10},
    {1120, "BUTTON", "First", kChild | WS_GROUP | BS_AUTORADIOBUTTON, 0, 7, 20, 80, 10},
    {1121, "BUTTON", "Second", kChild | BS_AUTORADIOBUTTON, 0, 7, 32, 80, 10},
    {1122, "BUTTON", "Third", kChild | BS_AUTORADIOBUTTON, 0, 7, 44, 80, 10},
    {1060, "EDIT", "", kChild | WS_GROUP | WS_BORDER, 0, 7, 58, 80, 12},
    {1061, "EDIT", "", kChild | WS_BORDER, 0, 7, 72, 80, 12},
    {1062, "EDIT", "", kChild | WS_BORDER, 0, 7, 86, 80, 12},
    {IDOK, "BUTTON", "OK", kChild | BS_DEFPUSHBUTTON, 0, 7, 102, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kChild | BS_PUSHBUTTON, 0, 60, 102, 50, 14},
};
const WINDLGTEMPLATE kTemplate = {"TEST_OPTIONS", "Test options", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0,
                                  120, 120, "MS Sans Serif", 8, kItems, 9};

// Pairs of control id and stored value: choice=3 in the file means button 1122.
const OptRadio kRadios[] = {{1120, 1}, {1121, 2}, {1122, 3}};
// The size of 6 counts the terminator, so the default S_FCODE is kept as S_FCO, five characters.
// In the radio field, other = 1 is a position in kRadios counted from zero, which is button 1121.
// The fixed field has no control but is still written.
const OptField kFields[] = {
    {.key = "fixed", .kind = OptKind::Fixed, .value = 1},
    {.key = "tick", .kind = OptKind::Check, .id = 1020, .value = 1},
    {.key = "choice", .kind = OptKind::Radios, .value = 2, .radios = kRadios, .radioCount = 3, .other = 1},
    {.key = "name", .kind = OptKind::Text, .id = 1060, .text = "S_FCODE", .size = 6},
    {.key = "factor", .kind = OptKind::Double, .id = 1061, .value = 0.001, .decimals = 6},
    {.key = "count", .kind = OptKind::Int, .id = 1062, .value = 4},
};

int g_updates = 0;
bool g_accept = true;
// Not const, because tests switch the texts mode and clearSection. The callbacks capture nothing,
// so what they count or answer has to live in the globals above. The 6 must match the number of
// entries in kFields.
OptDialog g_def = {&kTemplate, "Test", kFields, 6, OptTexts::All, true,
                   [](HWND) { ++g_updates; }, [](HWND) { return g_accept; }};

// A Windows dialog procedure has a fixed signature with no room for a definition, so this wrapper
// ties g_def to the shared procedure.
INT_PTR CALLBACK testProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) { return iOptDialogProc(g_def, dlg, msg, w, l); }

class OptDialogTest : public win::testing::LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        g_updates = 0;
        g_accept = true;
        g_def.texts = OptTexts::All;
        g_def.clearSection = true;
    }
    // Translations are set for the whole process, not for a context, so they are removed here
    // before they can reach the next test.
    void TearDown() override {
        vHlvPoSetTranslations(nullptr, 0);
        LayerTest::TearDown();
    }
    optdlg::TempContext ctx;
};

}  // namespace

TEST_F(OptDialogTest, RunsAWholeDialogFromItsTable) {
    // The first section holds the table's defaults, the second a changed value for each field that
    // has a control; fixed stays 1 in both. Keys come in table order, so reordering kFields
    // changes the expected text.
    optdlg::DialogCase c{"test", [](ConverterContext *x) { return iOptRunDialog(g_def, x, testProc); }, "TEST_OPTIONS",
                         "[Test]\r\nfixed=1\r\ntick=1\r\nchoice=2\r\nname=S_FCO\r\nfactor=0.001\r\ncount=4\r\n",
                         "[Test]\r\nfixed=1\r\ntick=0\r\nchoice=3\r\nname=ab\r\nfactor=1e-07\r\ncount=-2\r\n"};
    optdlg::checkDialog(c, ctx);
    // clearSection and keepsOtherKeys have to change together: a section that is not cleared on
    // writing keeps keys the table does not know.
    g_def.clearSection = false;
    c.keepsOtherKeys = true;
    optdlg::checkDialog(c, ctx);
}

TEST_F(OptDialogTest, ShowsStoredValuesAndWritesWhatTheUserSet) {
    // A radio value not offered shows the table's other radio; a comma number is read.
    ctx.setIni("[Test]\r\nchoice=9\r\nname=LONGNAME\r\nfactor=2.50\r\n");
    const HlvPoEntry texts[] = {{"Test options", "Testvalg"}, {"Tick", "Kryss"}, {"OK", "Greit"}};
    vHlvPoSetTranslations(texts, 3);
    win::onDialog("TEST_OPTIONS", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Testvalg");
        EXPECT_EQ(d.text(1020), "Kryss");
        EXPECT_EQ(d.text(IDOK), "Greit");
        EXPECT_TRUE(d.checked(1020));
        EXPECT_FALSE(d.checked(1120));
        EXPECT_TRUE(d.checked(1121));
        EXPECT_EQ(d.text(1060), "LONGN");
        EXPECT_EQ(d.text(1061), "2.5");
        EXPECT_EQ(d.text(1062), "4");
        EXPECT_TRUE(d.type(1060, "TOOLONGTEXT"));
        // The limit holds while typing too: eleven characters go in and five remain.
        EXPECT_EQ(d.text(1060), "TOOLO");
        EXPECT_TRUE(d.type(1061, "2,5"));
        EXPECT_TRUE(d.type(1062, "seven"));
        // Updates may already have run while the dialog opened and was typed in, so only the
        // difference made by one click is checked.
        const int before = g_updates;
        EXPECT_TRUE(d.click(1120));
        EXPECT_EQ(g_updates, before + 1);
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(iOptRunDialog(g_def, ctx, testProc), 1);
    // The comma number is stored with a point, and "seven" is stored as 0, not as the default 4.
    EXPECT_EQ(ctx.ini(), "[Test]\r\nfixed=1\r\ntick=1\r\nchoice=1\r\nname=TOOLO\r\nfactor=2.5\r\ncount=0\r\n");
}

TEST_F(OptDialogTest, OnlyTheOkTextIsLookedUpWhenTheDialogSaysSo) {
    const HlvPoEntry texts[] = {{"Test options", "Testvalg"}, {"Tick", "Kryss"}, {"OK", "Greit"}};
    vHlvPoSetTranslations(texts, 3);
    // Both modes leave the tick box in its own language; only the caption tells them apart.
    for (OptTexts mode : {OptTexts::OkOnly, OptTexts::TitleAndOk}) {
        g_def.texts = mode;
        win::onDialog("TEST_OPTIONS", [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), mode == OptTexts::OkOnly ? "Test options" : "Testvalg");
            EXPECT_EQ(d.text(1020), "Tick");
            EXPECT_EQ(d.text(IDOK), "Greit");
            EXPECT_TRUE(d.cancel());
        });
        EXPECT_EQ(iOptRunDialog(g_def, ctx, testProc), 0);
    }
}

TEST_F(OptDialogTest, ARefusedOkAndAnUnwritableFileKeepTheDialogOpen) {
    g_accept = false;
    win::onDialog("TEST_OPTIONS", [&](win::Dialog &d) {
        // ok() reports that the button could be pressed, not that the dialog accepted it, so
        // isOpen() is checked separately.
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(iOptRunDialog(g_def, ctx, testProc), 0);
    // The accept callback is asked before anything is written, so a refusal must not even create
    // the file.
    EXPECT_FALSE(std::filesystem::exists(ctx->settingsIniPath));

    // The settings file's place is taken by a folder: nothing can be written there.
    g_accept = true;
    std::filesystem::create_directories(ctx->settingsIniPath);
    // Cleared so that the count below covers only the failed write.
    win::clearMessageBoxes();
    win::onDialog("TEST_OPTIONS", [&](win::Dialog &d) {
        EXPECT_TRUE(d.checked(1020));  // the defaults
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(iOptRunDialog(g_def, ctx, testProc), 0);
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_NE(win::messageBoxes()[0].text.find(ctx->settingsIniPath), std::string::npos)
        << win::messageBoxes()[0].text;
    EXPECT_TRUE(std::filesystem::is_directory(ctx->settingsIniPath));
}
