// The X-ref table, rule and split-record editors, driven through their exports.
#include "ui/xref/xref_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui/dlg.h"
#include "base/ui/msgbox.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/testing.h"
#include "xref/xref.h"

namespace fs = std::filesystem;

namespace {

// Control numbers are valid per dialog and repeat between the two editors: 1102 is the rule list
// here and the condition list in the rule editor, and 1001 is both kUp and kCondDelete. Use the
// constants of the dialog the handler runs in.
constexpr int kList = 1102;
constexpr int kAdd = 1007, kDelete = 1008, kEdit = 1010, kDuplicate = 1011, kUp = 1001, kDown = 1002;
// Rule editor.
constexpr int kCondName = 1060, kOperator = 1040, kCondValue = 1061, kCondAdd = 1000, kCondDelete = 1001,
              kCondChange = 1004, kTarget = 1062, kOpValue = 1063, kFx = 1020, kField = 1064, kAddField = 1006,
              kOpAdd = 1002, kConds = 1102, kOps = 1103, kLines = 1023, kPolygons = 1028;

// Binary mode keeps the line ends as they are, so two results can be compared byte for byte to
// prove that a table was left alone. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a directory named after it, with a copy of the fixture table to edit, so that
// the original stays unchanged and tests running side by side do not meet.
class XrefEditor : public win::testing::LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        vDlgSetInstance(pWinModuleRegister("hv2cnv"));
        vMsgBoxInstall();
        dir = fs::temp_directory_path() /
              ("hv_xrefed_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what an aborted earlier run may have left; otherwise the copy below would fail
        // because the table already exists.
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        // Points temporary files into the test's own directory, where tempEmpty() can tell whether
        // the editor left one behind.
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        table = dir / "editor.xrt";
        fs::copy_file(fs::path(HV_TEST_FIXTURES) / "xref" / "editor.xrt", table);
    }
    void TearDown() override {
        // The translations are process-wide, and one test installs its own on its stack. They must
        // be taken out again before the next test reads button texts.
        vHlvPoSetTranslations(nullptr, 0);
        unsetenv("TMPDIR");
        fs::remove_all(dir);
        LayerTest::TearDown();
    }
    // Opens the editor on the test's table and returns when the dialog has closed: 1 if the table
    // was saved, 0 if not. The handlers must therefore be registered before this call. Without
    // catalogues, the drop-down lists get no attributes from the host.
    int open(int flags, const XrefAttributeCatalogEntry *src = nullptr, const XrefAttributeCatalogEntry *tgt = nullptr) {
        return boCnvXrefOpenTableEditorExt(table.c_str(), nullptr, src, tgt, flags);
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto &b : win::messageBoxes()) out.push_back(b.text);
        return out;
    }
    bool tempEmpty() const { return fs::is_empty(dir / "tmp"); }

    fs::path dir, table;
};

// ---- Table editor -----------------------------------------------------------------------

TEST_F(XrefEditor, ListShowsEveryColumnAndTheCommandsFollowTheSelection) {
    const HlvPoEntry tr[] = {{"Add...", "Legg til..."}, {"Import", "Inn"}};
    vHlvPoSetTranslations(tr, 2);
    const std::string before = readFile(table);
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "X-ref table:  " + table.string());
        EXPECT_EQ(d.text(kAdd), "Legg til...");
        // These two controls belong to the user fields and appear only when the editor is opened
        // with flags for them; the split-record test below finds them visible.
        EXPECT_FALSE(d.visible(1000));
        EXPECT_FALSE(d.visible(1020));
        ASSERT_EQ(d.columnCount(kList), 5);
        EXPECT_EQ(d.columnTitle(kList, 4), "Imp/Exp");
        EXPECT_EQ(d.columnWidth(kList, 1), 250);
        ASSERT_EQ(d.count(kList), 3);
        const char *rows[3][5] = {
            {"Roads", "S_FCODE=VEG AND KLASSE>3", "S_FCODE=Road %KLASSE%, Distribute to roads", "LY", "Import"},
            {"Second", "A%1 OR B!=2", "X=y", "PTNC", "Export"},
            {"(auto)", "F1=*", "F1=*", "L", "Export"},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) EXPECT_EQ(d.cellText(kList, r, c), rows[r][c]) << r << "," << c;
        // Nothing is selected yet, so the commands that act on a rule are off.
        for (int id : {kDelete, kEdit, kDuplicate, kUp, kDown}) EXPECT_FALSE(d.enabled(id));
        // Each case selects rows and gives the expected state of delete, edit, up and down.
        // Duplicate follows edit: both need exactly one rule that is not automatic. Several rules
        // can be deleted together, but one automatic rule in the selection turns the delete off as
        // well.
        struct Case {
            std::vector<int> rows;
            bool del, edit, up, down;
        } cases[] = {
            {{2}, false, false, false, false},  // automatic rule
            {{0}, true, true, false, true},     // first
            {{1}, true, true, true, true},      // not the last row: the automatic one is
            {{0, 1}, true, false, false, false},
            {{1, 2}, false, false, false, false},
        };
        for (const Case &c : cases) {
            // A plain click replaces the selection of the case before, and the ctrl clicks add the
            // remaining rows to it.
            d.clickRow(kList, c.rows[0]);
            for (size_t i = 1; i < c.rows.size(); ++i) d.ctrlClickRow(kList, c.rows[i]);
            EXPECT_EQ(d.enabled(kDelete), c.del) << c.rows.size();
            EXPECT_EQ(d.enabled(kEdit), c.edit);
            EXPECT_EQ(d.enabled(kDuplicate), c.edit);
            EXPECT_EQ(d.enabled(kUp), c.up);
            EXPECT_EQ(d.enabled(kDown), c.down);
        }
        // Moving the first rule up is refused by the button: nothing is marked.
        d.clickRow(kList, 0);
        EXPECT_FALSE(d.click(kUp));
        // A double click on the automatic row edits nothing.
        EXPECT_TRUE(d.doubleClick(kList, 2));
        EXPECT_TRUE(d.cancel());  // unchanged: no question
    });
    EXPECT_EQ(open(0), 0);
    EXPECT_TRUE(win::messageBoxes().empty());
    EXPECT_EQ(readFile(table), before);
}

TEST_F(XrefEditor, NewTableThroughTheExtendedRuleEditorMakesAnExportRule) {
    // Names a file that does not exist; the flag for a new table passed below makes that
    // acceptable.
    table = dir / "new.xrt";
    win::onDialog("XREF_RECORD_3", [&](win::Dialog &d) {
        // Neither direction is checked and the controls cannot be changed here; the finished rule
        // comes out as an export rule, which both the list and the file read back confirm.
        EXPECT_FALSE(d.enabled(1120));
        EXPECT_FALSE(d.checked(1120) || d.checked(1121));
        d.setText(1065, "A description longer than twenty-nine");
        d.click(kLines);
        d.type(kCondName, "S_FCODE");
        d.type(kCondValue, "4120");
        // The operator is typed text, so it can be wrong in three ways: unknown, valid with
        // something behind it, or empty. The last row is correct and shows that the refusals left
        // the typed name and value usable.
        const struct {
            const char *op;
            bool ok;
        } ops[] = {{"<>", false}, {"!=x", false}, {"", false}, {"!=", true}};
        for (const auto &o : ops) {
            win::clearMessageBoxes();
            d.type(kOperator, o.op);
            d.click(kCondAdd);
            if (o.ok) {
                EXPECT_TRUE(win::messageBoxes().empty()) << o.op;
            } else {
                ASSERT_EQ(win::messageBoxes().size(), 1u) << o.op;
                EXPECT_EQ(win::messageBoxes()[0].text, std::string("ERROR: operator '") + o.op + "' not understood");
            }
        }
        // Four clicks on the add button leave one condition, the one with the valid operator.
        EXPECT_EQ(d.count(kConds), 1);
        EXPECT_EQ(d.cellText(kConds, 0, 1), "!=");
        win::clearMessageBoxes();
        d.type(kCondName, "");
        d.click(kCondAdd);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"ERROR: Attribute name must be specified"});
        // A broken expression: the box, and nothing added.
        win::clearMessageBoxes();
        d.type(kTarget, "S_FCODE");
        // A leading "=" marks the value as an expression, and this one lacks its closing
        // parenthesis. "ROAD" further down has no "=" and is taken as plain text.
        d.type(kOpValue, "=(1");
        d.click(kOpAdd);
        ASSERT_EQ(win::messageBoxes().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the wording of the parser's message open.
        EXPECT_EQ(win::messageBoxes()[0].text.rfind("Expression error: ", 0), 0u) << win::messageBoxes()[0].text;
        EXPECT_EQ(d.count(kOps), 0);
        d.type(kOpValue, "ROAD");
        d.click(kOpAdd);
        EXPECT_EQ(d.count(kOps), 1);
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        EXPECT_EQ(d.count(kList), 0);
        EXPECT_TRUE(d.click(kAdd));
        ASSERT_EQ(d.count(kList), 1);
        // The description is cut to 29 characters, which ends it in the middle of "twenty".
        EXPECT_EQ(d.cellText(kList, 0, 0), "A description longer than twe");
        EXPECT_EQ(d.cellText(kList, 0, 4), "Export");
        // The star at the end of the caption marks unsaved changes.
        EXPECT_EQ(d.caption().back(), '*');
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(open(HV2CNV_XREF_EDIT_NEW), 1);
    // Saving must not leave a temporary file behind either.
    EXPECT_TRUE(tempEmpty());
    // Reads the saved file back through the library, so the check covers what a conversion would
    // load and not just what the list displayed. Kind 0 is the line type ticked in the rule
    // editor.
    XrefTable *t = pXrefTableNew();
    ASSERT_EQ(iXrefTableRead(t, table.c_str()), 0);
    XrefRule *rule = pXrefTableFirstRule(t);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(iXrefRuleGetImport(rule), 0);
    EXPECT_EQ(iXrefRuleConditionCount(rule), 1);
    EXPECT_TRUE(boXrefRuleHasKind(rule, 0));
    vXrefTableFree(t);

    // The file is a well-formed ini file: strict parsing, no repeated section or key.
    if (std::system("python3 -c 'import configparser' 2>/dev/null") == 0) {
        // The script exits with 3 if the sections are not exactly these two. A file that cannot be
        // opened is skipped by configparser without an error, but then the list of sections is
        // empty and the comparison fails.
        const std::string cmd = "python3 -c 'import configparser,sys; c=configparser.ConfigParser(strict=True, "
                                "interpolation=None); c.read(sys.argv[1], encoding=\"latin-1\"); "
                                "sys.exit(0 if c.sections()==[\"Xref_Info\",\"Xref1\"] else 3)' " +
                                table.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST_F(XrefEditor, CancelAsksToSaveAndNoLeavesTheFileAlone) {
    const std::string before = readFile(table);
    // No has to come first: it leaves both rules in the file, and the second pass needs them there
    // to delete them again. The checks after the loop read what Yes has saved.
    for (int answer : {IDNO, IDYES}) {
        win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
            // After the first delete the second rule has moved up to row 0, so the same click
            // reaches both.
            d.clickRow(kList, 0);
            EXPECT_TRUE(d.click(kDelete));
            d.clickRow(kList, 0);
            EXPECT_TRUE(d.click(kDelete));
            EXPECT_EQ(d.count(kList), 1);  // the automatic rule stays
            win::answerNextMessageBox(answer);
            EXPECT_TRUE(d.cancel());
        });
        win::clearMessageBoxes();
        EXPECT_EQ(open(0), answer == IDYES ? 1 : 0);
        ASSERT_EQ(win::messageBoxes().size(), 1u);
        EXPECT_EQ(win::messageBoxes()[0].text, "Do you want to save changes ?");
        EXPECT_EQ(win::messageBoxes()[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
        // The preselected button is the second one, No, so a hasty Enter does not overwrite the
        // table.
        EXPECT_EQ(win::messageBoxes()[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
        if (answer == IDNO) {
            EXPECT_EQ(readFile(table), before);
        }
    }
    XrefTable *t = pXrefTableNew();
    ASSERT_EQ(iXrefTableRead(t, table.c_str()), 0);
    EXPECT_EQ(pXrefTableFirstRule(t), nullptr);  // automatic rules are not written
    // Deleting the rules must not take the split records with it, as they are kept in the same
    // file.
    EXPECT_NE(pXrefTableFirstSplitRecord(t), nullptr);
    vXrefTableFree(t);
}

// Opens the rule editor twice from one table dialog. The first time a deletion is cancelled; the
// second time a value is entered that the rule editor accepts and the file format does not.
TEST_F(XrefEditor, RuleEditorCancelRestoresConditionsAndAFailedSaveKeepsTheDialog) {
    const std::string before = readFile(table);
    win::onDialog("XREF_RECORD_3", [&](win::Dialog &d) {
        ASSERT_EQ(d.count(kConds), 2);
        d.clickRow(kConds, 0);
        EXPECT_TRUE(d.click(kCondDelete));
        EXPECT_EQ(d.count(kConds), 1);
        EXPECT_TRUE(d.cancel());
    });
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        d.clickRow(kList, 0);
        EXPECT_TRUE(d.click(kEdit));
        // The cancelled deletion may show neither in the row nor as a star in the caption.
        EXPECT_EQ(d.cellText(kList, 0, 1), "S_FCODE=VEG AND KLASSE>3");
        EXPECT_NE(d.caption().back(), '*');
        // A 300-character value cannot be written: the box names the file and the dialog
        // stays open.
        win::onDialog("XREF_RECORD_3", [&](win::Dialog &r) {
            EXPECT_EQ(r.count(kConds), 2);  // the cancelled deletion is undone
            r.clickRow(kConds, 0);
            // Entries are limited to 255 characters. The limit is not enforced when the condition
            // is changed, so the failure comes up only when the whole table is saved.
            r.setText(kCondValue, std::string(300, 'v'));
            EXPECT_TRUE(r.click(kCondChange));
            EXPECT_TRUE(r.ok());
        });
        EXPECT_TRUE(d.click(kEdit));
        win::clearMessageBoxes();
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        ASSERT_EQ(win::messageBoxes().size(), 1u);
        EXPECT_NE(win::messageBoxes()[0].text.find(table.string()), std::string::npos);
        // The changes are still unsaved after the failed OK, so Cancel asks about them; No leaves
        // without another attempt.
        win::answerNextMessageBox(IDNO);
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(open(0), 0);
    // The failed save must not have shortened or replaced the table that was there.
    EXPECT_EQ(readFile(table), before);
}

TEST_F(XrefEditor, EditActsOnTheSelectedRuleNotTheFocusedRow) {
    win::onDialog("XREF_RECORD_3", [&](win::Dialog &d) {
        d.setText(1065, "First");
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        // Selects row 0, then adds row 1 and takes it out again. The focus stays on row 1 while
        // the selection is row 0, and each command has to go by the selection.
        d.clickRow(kList, 0);
        d.ctrlClickRow(kList, 1);
        d.ctrlClickRow(kList, 1);  // row 1 focused, no longer selected
        EXPECT_EQ(d.selectedRows(kList), std::vector<int>{0});
        EXPECT_TRUE(d.click(kEdit));
        EXPECT_EQ(d.cellText(kList, 0, 0), "First");
        EXPECT_EQ(d.cellText(kList, 1, 0), "Second");
        // The rule changes places with "Second" and stays selected, so the duplicate button that
        // follows copies "First" and puts the copy directly after it.
        EXPECT_TRUE(d.click(kDown));
        EXPECT_EQ(d.cellText(kList, 1, 0), "First");
        EXPECT_EQ(d.selectedRows(kList), std::vector<int>{1});
        EXPECT_TRUE(d.click(kDuplicate));
        EXPECT_EQ(d.cellText(kList, 2, 0), "First");
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(open(0), 1);
    XrefTable *t = pXrefTableNew();
    ASSERT_EQ(iXrefTableRead(t, table.c_str()), 0);
    std::vector<std::string> names;
    // Walks the rules in file order, so the moved and the duplicated rule are checked as saved and
    // not as listed.
    for (XrefRule *r = pXrefTableFirstRule(t); r; r = pXrefRuleNext(r)) names.push_back(sXrefRuleGetDescription(r));
    EXPECT_EQ(names, (std::vector<std::string>{"Second", "First", "First"}));
    vXrefTableFree(t);
}

TEST_F(XrefEditor, ExportsRefuseMissingFilesAndKeepReadOnlyTables) {
    // A missing file is refused unless a new table is asked for; an empty or null name is refused
    // with the flag argument set to 1 as well.
    EXPECT_EQ(boCnvXrefOpenTableEditor((dir / "missing.xrt").c_str(), nullptr, 0), 0);
    EXPECT_EQ(boCnvXrefOpenTableEditor("", nullptr, 1), 0);
    EXPECT_EQ(boCnvXrefOpenTableEditor(nullptr, nullptr, 1), 0);
    // A new table whose dialog is cancelled: no file, no temporary file.
    const fs::path fresh = dir / "fresh.xrt";
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        // Accepts the rule editor as it opens, just so that the table has a change for Cancel to
        // ask about.
        win::onDialog("XREF_RECORD_3", [](win::Dialog &r) { r.ok(); });
        d.click(kAdd);
        win::answerNextMessageBox(IDNO);
        d.cancel();
    });
    EXPECT_EQ(boCnvXrefOpenTableEditor(fresh.c_str(), nullptr, HV2CNV_XREF_EDIT_NEW), 0);
    // The file comes into being on saving, not when the dialog opens, so a cancelled new table
    // leaves nothing.
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(tempEmpty());
    // A system table: the warning, no saving, nothing asked on Cancel.
    const std::string before = readFile(table);
    win::clearMessageBoxes();
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        // With OK disabled there is no way to save a system table. Rules can still be deleted in
        // the dialog, but the change is dropped without a question: the warning is the only box
        // recorded.
        EXPECT_FALSE(d.enabled(IDOK));
        d.clickRow(kList, 0);
        EXPECT_TRUE(d.click(kDelete));
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(open(HV2CNV_XREF_EDIT_SYSTEM), 0);
    EXPECT_EQ(boxTexts(),
              std::vector<std::string>{"WARNING: This x-ref table is a system-table and can not be altered."});
    EXPECT_EQ(readFile(table), before);
}

// A rule that reading leaves out (an entry too long) is not in the list: the editor says
// so before anything can be saved over it.
TEST_F(XrefEditor, RulesLeftOutAtReadingAreSaidWhenTheEditorOpens) {
    fs::copy_file(fs::path(HV_TEST_FIXTURES) / "xref" / "long_entry.xrt", table, fs::copy_options::overwrite_existing);
    win::clearMessageBoxes();
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        // The one rule in this file is left out at reading, so the list is empty. Cancel then asks
        // nothing, because leaving out a rule does not count as a change made by the user.
        EXPECT_EQ(d.count(kList), 0);
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(open(0), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{
                              "WARNING: Parts of this table could not be read and are not shown; saving the table "
                              "removes them from the file:\nX-ref table '" + table.string() +
                              "', rule 1 ('Long'): the entry match1 is longer than 255 characters; the rule is left out"});
}

// ---- Rule editor lists -----------------------------------------------------------------

TEST_F(XrefEditor, CatalogueListsFollowTheObjectTypes) {
    // Values and descriptions are parallel lists in one string, each item ended by a zero byte and
    // the list by an empty item. The first number is the object type, 0 for lines and 3 for
    // polygons, and an entry without a name ends the array. AREA is listed for both types but has
    // a value only for polygons, which the checks below rely on.
    const XrefAttributeCatalogEntry source[] = {
        {0, 0, "ROAD", "b\0a\0b\0", "Bee\0Aye\0\0"},
        {3, 0, "AREA", "x\0", nullptr},
        {0, 0, "CODE", nullptr, nullptr},
        {0, 0, "AREA", nullptr, nullptr},
        {0, 0, nullptr, nullptr, nullptr},
    };
    const XrefAttributeCatalogEntry target[] = {
        {3, 0, "OUT", "1\0", "One\0\0"},
        {0, 0, nullptr, nullptr, nullptr},
    };
    win::onDialog("XREF_RECORD_3", [&](win::Dialog &d) {
        // The lists are filled when they are dropped down, from the object types ticked at that
        // moment; changing a type takes effect at the next dropDown.
        d.dropDown(kCondName);
        EXPECT_EQ(d.count(kCondName), 0);  // no object type checked
        d.click(kLines);
        d.dropDown(kCondName);
        // Names of line entries and the fields of the split record of CODE, sorted, once.
        EXPECT_EQ(d.items(kCondName), (std::vector<std::string>{"AREA", "CODE", "F1", "F2", "ROAD"}));
        d.type(kCondName, "ROAD");
        d.dropDown(kCondValue);
        // The catalogue gives b, a, b. The list sorts by value, shows b once and puts each
        // description behind its value.
        EXPECT_EQ(d.items(kCondValue), (std::vector<std::string>{"a Aye", "b Bee"}));
        EXPECT_TRUE(d.choose(kCondValue, "a Aye"));
        d.type(kOperator, "=");
        d.click(kCondAdd);
        EXPECT_EQ(d.cellText(kConds, 0, 2), "a");  // the bare value
        // A row click shows the description; Change without edits keeps the value.
        d.clickRow(kConds, 0);
        EXPECT_EQ(d.text(kCondValue), "a Aye");
        d.click(kCondChange);
        EXPECT_EQ(d.cellText(kConds, 0, 2), "a");
        // Lines only: AREA's values belong to polygons.
        d.type(kCondName, "AREA");
        d.dropDown(kCondValue);
        EXPECT_EQ(d.count(kCondValue), 0);
        // Unticks lines and ticks polygons. The name is still AREA, so the same list now offers
        // the value of its polygon entry.
        d.click(kLines);
        d.click(kPolygons);
        d.dropDown(kCondValue);
        EXPECT_EQ(d.items(kCondValue), std::vector<std::string>{"x"});
        d.dropDown(kTarget);
        EXPECT_EQ(d.items(kTarget), std::vector<std::string>{"OUT"});
        // fx on "==x" adds nothing; unchecked it removes one "=".
        d.setText(kOpValue, "==x");
        d.click(kFx);
        EXPECT_EQ(d.text(kOpValue), "==x");
        d.click(kFx);
        EXPECT_EQ(d.text(kOpValue), "=x");
        // A long value survives fx and "Add field" whole.
        std::string longValue;
        // Builds 2000 characters, far beyond a short fixed edit buffer. The text ends with a plus
        // sign, and the field added further down completes it to a valid expression.
        for (int i = 0; i < 1000; ++i) longValue += "1+";
        d.setText(kOpValue, longValue);
        // Puts fx into a known state, so that the click after it switches it on and adds the "=".
        d.setChecked(kFx, false);
        d.click(kFx);
        d.type(kField, "AREA");
        d.click(kAddField);
        EXPECT_EQ(d.text(kOpValue), "=" + longValue + "%AREA%");
        d.type(kTarget, "OUT");
        d.click(kOpAdd);
        // No box means that the expression of over 2000 characters was understood; the row counted
        // next shows that it was also added.
        EXPECT_EQ(boxTexts(), std::vector<std::string>{});
        EXPECT_EQ(d.count(kOps), 1);
        d.cancel();
    });
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        d.click(kAdd);
        EXPECT_EQ(d.count(kList), 3);
        d.cancel();
    });
    EXPECT_EQ(open(0, source, target), 0);
}

// ---- Split-record editors ------------------------------------------------------------

TEST_F(XrefEditor, SplitRecordsAreEditedOnACopyWithAPreview) {
    // ID is listed twice, and the drop-down in the split editor must offer it once.
    const XrefAttributeCatalogEntry source[] = {
        {0, 0, "ID", nullptr, nullptr}, {1, 0, "CODE", nullptr, nullptr}, {0, 0, "ID", nullptr, nullptr},
        {0, 0, nullptr, nullptr, nullptr}};
    // Registers the answer to the next field dialog; the dialog itself opens when the caller
    // clicks. The handler runs after this lambda has returned, so it copies the texts, while the
    // errors go through a pointer to a vector that lives until the end of the test.
    auto fieldDialog = [](const std::string &name, const std::string &pos, const std::string &len, bool autoSet,
                          std::vector<std::string> *errors) {
        win::onDialog("XREF_SPLITFIELD", [=](win::Dialog &f) {
            f.setText(1073, name);
            // Position and length can be typed only while their edits are enabled, which depends
            // on the layout of the record.
            if (f.enabled(1065)) f.setText(1065, pos);
            if (f.enabled(1060)) f.setText(1060, len);
            f.setChecked(1020, autoSet);
            const size_t boxes = win::messageBoxes().size();
            f.ok();
            // A dialog still open after OK has refused the input. The newest box text is recorded,
            // or "?" if no new box came up, and Cancel lets the caller's click return.
            if (f.isOpen()) {
                errors->push_back(win::messageBoxes().size() > boxes ? win::messageBoxes().back().text : "?");
                f.cancel();
            }
        });
    };
    std::vector<std::string> errors;
    // Kept in a variable because the first opening of the split editor uses another handler; this
    // one is registered for the second opening.
    auto editRecords = [&](win::Dialog &d) {
        EXPECT_EQ(d.items(1040), (std::vector<std::string>{"CODE", "ID"}));
        EXPECT_EQ(d.items(1102), std::vector<std::string>{"CODE"});
        // A record can be added only under a name that has none yet: the empty edit and CODE keep
        // the button off, and ID turns it on.
        EXPECT_FALSE(d.enabled(1000));
        d.type(1040, "CODE");
        EXPECT_FALSE(d.enabled(1000));  // CODE has a record
        d.type(1040, "ID");
        EXPECT_TRUE(d.enabled(1000));
        EXPECT_TRUE(d.click(1000));
        EXPECT_EQ(d.items(1102), (std::vector<std::string>{"CODE", "ID"}));
        EXPECT_TRUE(d.checked(1121));  // a new record is fixed-width
        d.click(1023);                  // lines
        // Field checks: position 0 accepted; length 0 and huge numbers refused.
        const struct {
            const char *pos, *len;
            const char *error;
        } cases[] = {{"0", "0", "Invalid field length"},
                     {"99999999999", "2", "Invalid field position"},
                     {"0", "10000", "Invalid field length"},
                     {"0", "2", nullptr}};
        // The three refused cases add nothing, so only the last one creates field A, at position 0
        // with length 2.
        for (const auto &c : cases) {
            errors.clear();
            fieldDialog("A", c.pos, c.len, true, &errors);
            EXPECT_TRUE(d.click(1003));
            if (c.error) {
                EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.pos << " " << c.len;
            } else {
                EXPECT_TRUE(errors.empty());
            }
        }
        errors.clear();
        // The name is just blanks while position and length are valid, so the name is the only
        // possible reason for the refusal.
        fieldDialog("  ", "1", "1", false, &errors);
        d.click(1003);
        EXPECT_EQ(errors, std::vector<std::string>{"Field name cannot be empty"});
        fieldDialog("B", "2", "3", false, &errors);
        d.click(1003);
        ASSERT_EQ(d.count(1103), 2);
        EXPECT_EQ(d.cellText(1103, 0, 1), "0");
        EXPECT_EQ(d.cellText(1103, 0, 3), "X");
        d.type(1061, "ABCDEF");
        // A takes characters 0 and 1, "AB", and B takes 2 to 4, "CDE". The F lies beyond both
        // fields and is left out.
        EXPECT_EQ(d.text(1062), "A=AB B=CDE");
        // Move B up, then delimited with no separator chosen: a blank.
        d.clickRow(1103, 1);
        EXPECT_FALSE(d.enabled(1004));
        EXPECT_TRUE(d.click(1002));
        EXPECT_EQ(d.cellText(1103, 0, 0), "B");
        EXPECT_TRUE(d.click(1120));
        EXPECT_TRUE(d.checked(1129));
        // Positions mean nothing in a delimited record, so the column goes blank. The pieces are
        // now assigned by the order of the rows, which is why B, moved to the top, gets the first
        // one.
        EXPECT_EQ(d.cellText(1103, 0, 1), "");
        d.type(1061, "x y");
        EXPECT_EQ(d.text(1062), "B=x A=y");
        d.click(1130);
        d.type(1060, "-");
        d.type(1061, "p-q");
        EXPECT_EQ(d.text(1062), "B=p A=q");
        // A record for point clouds only previews nothing.
        EXPECT_TRUE(d.click(1032));
        // Unticks lines, which leaves point clouds as the only type; the same click two lines
        // below ticks lines again before the record is accepted.
        d.click(1023);
        EXPECT_EQ(d.text(1062), "");
        d.click(1023);
        EXPECT_TRUE(d.ok());
    };
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        EXPECT_TRUE(d.visible(1000));
        EXPECT_TRUE(d.checked(1020));
        // Cancel of the split editor drops everything it did.
        win::onDialog("XREF_SPLITRECORDS", [](win::Dialog &s) {
            s.choose(1102, 0);
            s.click(1001);
            EXPECT_EQ(s.count(1102), 0);
            EXPECT_FALSE(s.enabled(1001));
            s.cancel();
        });
        EXPECT_TRUE(d.click(1000));
        // The deletion was made on a copy, so after Cancel the automatic row that stems from the
        // split record is still there and the caption has no star.
        EXPECT_EQ(d.count(kList), 3);
        EXPECT_NE(d.caption().back(), '*');
        // OK keeps the new record; its auto-set field gets its "(auto)" row.
        win::onDialog("XREF_SPLITRECORDS", editRecords);
        EXPECT_TRUE(d.click(1000));
        EXPECT_EQ(d.count(kList), 4);
        EXPECT_EQ(d.cellText(kList, 3, 0), "(auto)");
        // Only A was entered with the automatic setting, so B gets no row of its own.
        EXPECT_EQ(d.cellText(kList, 3, 1), "A=*");
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(open(HV2CNV_XREF_EDIT_USERFIELDS | HV2CNV_XREF_EDIT_POINTCLOUDS, source), 1);
}

// ---- A table made in the editor changes a conversion ------------------------------------

#ifdef HV2CONV_PATH
TEST_F(XrefEditor, SavedTableAppliesOnTheWritingSideOfTheExampleHost) {
    fs::create_directories(dir / "system");
    fs::create_directories(dir / "personal");
    table = dir / "system" / "roads.xrt";
    // No operator is typed. Since an empty one is refused, the rule depends on the operator the
    // dialog starts with, which must mean equality for the result below.
    win::onDialog("XREF_RECORD_3", [&](win::Dialog &d) {
        d.click(kLines);
        d.type(kCondName, "S_FCODE");
        d.type(kCondValue, "4120");
        d.click(kCondAdd);
        d.type(kTarget, "S_FCODE");
        d.type(kOpValue, "ROAD");
        d.click(kOpAdd);
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
        d.click(kAdd);
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(open(HV2CNV_XREF_EDIT_NEW), 1);
    const fs::path sample = (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "sample.hlv").lexically_normal();
    const fs::path out = dir / "out.hlv";
    // The table is passed by its bare name and found in the system directory, where the editor has
    // just saved it. The output of the host is discarded; its exit status and the written file are
    // what counts.
    const std::string cmd = std::string(HV2CONV_PATH) + " --env XREF_TABLE=roads.xrt --system " +
                            (dir / "system").string() + " --personal " + (dir / "personal").string() + " " +
                            sample.string() + " " + out.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = readFile(out);
    // The value 4120 has become ROAD in the written file, while 4121 matches no rule and passes
    // through unchanged.
    EXPECT_NE(text.find("_FIELDVALUES ROAD;Storgata;"), std::string::npos) << text;
    EXPECT_NE(text.find("_FIELDVALUES 4121;Sti;"), std::string::npos);
}
#endif

}  // namespace
