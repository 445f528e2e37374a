// The user-format dialogs, driven as a user would: the list reached from the setup
// dialog, the layout with its field list, preview and OK checks, the sub-dialogs, Cancel
// restoring the definitions, failed saves, and a format made in the dialogs driving the
// example host.
#include "base/str.h"
#include "core/formats.h"
#include "core/usrfmt.h"
#include "formats/cadgis/open_tools.h"
#include "platform/win/testing.h"
#include "ui/setup/setup_env.h"
#include "ui/userformats/usrfmt_dialogs.h"
#include "userformats/usrfmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using setuptest::Env;
using setuptest::profileSection;

namespace {

namespace fs = std::filesystem;

// Adds nothing to the shared setup fixture; it only gives these tests a suite name of their own.
class UserFormatDialogs : public setuptest::DialogTest {};

// One "[format_<id>]" section in the file form.
std::string formatSection(int id, const std::string &name, const std::vector<std::string> &keys) {
    // Keys go in verbatim, so a caller can write any line the file may hold. formatSection(500,
    // "F", {"formated=1"}) gives "[format_500]", "id=F" and "formated=1", each ended by CR LF,
    // which lets two sections be joined with a plain +.
    std::string s = "[format_" + std::to_string(id) + "]\r\nid=" + name + "\r\n";
    for (const std::string &k : keys) s += k + "\r\n";
    return s;
}

// Definitions in the editable file, loaded by a fresh context.
void loadDefinitions(Env &env, const std::string &ini) {
    // The file must be written before reopen(), because the reopening is what loads it. Callers
    // therefore look a definition up, select a profile or set a callback only after this call.
    testfiles::writeFile(env.path("common/cnvusrdef.ini"), ini);
    env.reopen();
}

// Handlers that answer the successive openings of one template in turn.
void onEachDialog(const std::string &name, std::vector<std::function<void(win::Dialog &)>> steps) {
    // The handler outlives this function and a std::function may be copied, so the steps and the
    // counter sit behind shared pointers: any copy of the handler goes on counting from the same
    // place. The counter moves before the step's body runs, so an opening nested in a step would
    // take the next one. One opening too many fails with the template's name; steps left over do
    // not fail here.
    auto shared = std::make_shared<std::vector<std::function<void(win::Dialog &)>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    win::onDialog(name, [shared, next, name](win::Dialog &d) {
        ASSERT_LT(*next, shared->size()) << name << " opened once too often";
        (*shared)[(*next)++](d);
    });
}

// Collects the texts of the recorded message boxes. Comparing the whole vector, instead of
// searching it, also proves that no further box came up.
std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto &m : win::messageBoxes()) out.push_back(m.text);
    return out;
}

// A delimited definition made through setup, list and layout: East and North with 2
// decimals (the second field starts with the first one's decimals) and an Attribute.
void makeDelimitedFormat(Env &env) {
    // The handlers are registered from the innermost dialog outwards, and all of them before
    // boCnvSetup, since that one call runs the whole chain: setup opens the list, the list opens
    // the layout, and the layout opens the field dialog three times.
    onEachDialog("USERDEF_FIELD", {[](win::Dialog &d) {
                                       // A new field starts on a placeholder type with its
                                       // decimals locked. Choosing East unlocks the decimals
                                       // (1061) but not the attribute name (1073), which the third
                                       // step finds enabled for Attribute.
                                       EXPECT_EQ(d.text(1040), "dummyfield");
                                       EXPECT_EQ(d.text(1061), "3");
                                       EXPECT_FALSE(d.enabled(1061));
                                       EXPECT_TRUE(d.choose(1040, "East"));
                                       EXPECT_TRUE(d.enabled(1061));
                                       EXPECT_FALSE(d.enabled(1073));
                                       EXPECT_TRUE(d.type(1061, "2"));
                                       EXPECT_TRUE(d.ok());
                                   },
                                   [](win::Dialog &d) {
                                       EXPECT_EQ(d.text(1061), "2");
                                       EXPECT_TRUE(d.choose(1040, "North"));
                                       EXPECT_TRUE(d.ok());
                                   },
                                   [](win::Dialog &d) {
                                       EXPECT_TRUE(d.choose(1040, "Attribute"));
                                       EXPECT_TRUE(d.enabled(1073));
                                       EXPECT_TRUE(d.type(1073, "S_FCODE"));
                                       EXPECT_TRUE(d.ok());
                                   }});
    // Runs for the new definition that the list's 1000 button creates. 1121 is the delimited
    // choice and starts checked; its counterpart 1120 is the one a definition with formated=1
    // shows checked.
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Userdefined formats - layout");
        EXPECT_TRUE(d.checked(1121));
        EXPECT_TRUE(d.type(1061, "Roads CSV"));
        EXPECT_TRUE(d.type(1062, "csv"));
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1021));
        // The TAB choice locks the separator edit, and the "Other" choice (1130) opens it with ";"
        // already filled in. The test types no separator, so the ";" found later in the file is
        // this starting value.
        EXPECT_TRUE(d.click(1128));
        EXPECT_FALSE(d.enabled(1060));
        EXPECT_TRUE(d.click(1130));
        EXPECT_EQ(d.text(1060), ";");
        EXPECT_TRUE(d.enabled(1060));
        // 1007 edits the selected field, and there is no row to select yet.
        EXPECT_FALSE(d.enabled(1007));
        // Every click opens USERDEF_FIELD and takes the next step above, so the rows come out as
        // East, North, Attribute.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.click(1000));
        ASSERT_EQ(d.count(1103), 3);
        EXPECT_EQ(d.cellText(1103, 0, 0), "East");
        EXPECT_EQ(d.cellText(1103, 0, 3), "Decimals: 2");
        // The two trailing blanks belong to the cell text; without them the comparison fails.
        EXPECT_EQ(d.cellText(1103, 2, 3), "Name: S_FCODE  ");
        EXPECT_EQ(d.columnTitle(1103, 2), "Fieldlen.");
        // The preview's attributes: S_FCODE is "fcode" whatever the Attribute field adds.
        EXPECT_EQ(d.text(1091), "6172839.01;4958477.10;fcode");
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("USERDEF", [](win::Dialog &d) {
        // The click returns after the layout has closed, so the name typed there is already in the
        // list on the next line.
        EXPECT_TRUE(d.click(1000));
        EXPECT_EQ(d.items(1102), std::vector<std::string>{"Roads CSV"});
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [](win::Dialog &d) {
        // Opens the list. When the click returns, the list has been closed with OK, and the combo
        // must offer the new format without setup being reopened.
        EXPECT_TRUE(d.click(1003));
        const auto items = d.items(1040);
        EXPECT_NE(std::find(items.begin(), items.end(), "Roads CSV"), items.end());
        d.cancel();
    });
    // Setup is left with Cancel, hence 0. The definition still has to be in the file afterwards,
    // as saving it does not depend on the OK of setup.
    ASSERT_EQ(boCnvSetup(env), 0);
}

// Follows one format from the dialogs to the file, then to a separate program that writes and
// reads with it, and last to an independent ini and CSV reader. Each stage uses the output of the
// one before, so their order is fixed.
TEST_F(UserFormatDialogs, NewDelimitedFormatIsSavedAndDrivesTheExampleHost) {
    Env env(false, false, {"", "", profileSection("Roads")});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    makeDelimitedFormat(env);
    const std::string ini = env.read("common/cnvusrdef.ini");
    // The first definition made gets the number 500, which the command lines below pass to the
    // host. The three keys are searched as one string, so their order and the quotes round the
    // separator are checked too.
    EXPECT_NE(ini.find("[format_500]\r\nid=Roads CSV\r\nseparator=\";\"\r\nextension=csv\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("field0=type:1 flen:0 pos:0 decimals:2\r\n"), std::string::npos) << ini;
    // The Attribute field still carries decimals:2, taken over from the field before it, although
    // its dialog step never touched the decimals.
    EXPECT_NE(ini.find("field2=type:7 flen:0 pos:0 decimals:2 name:S_FCODE\r\n"), std::string::npos) << ini;

    // The example host writes the sample's lines with the new format and reads them back.
    const std::string dirs =
        " --system " + env.path("system") + " --common " + env.path("common") + " --personal " + env.path("personal");
    const std::string csv = env.path("out.csv");
    // The host runs as its own process and gets the directories of this environment, so it knows
    // the format from the saved file and not from the context in this test.
    auto r = opentools::run(std::string(HV2CONV_PATH) + dirs + " --to 500 " + setuptest::sampleHlv() + " " + csv);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = testfiles::readFile(csv);
    // Both coordinates have the two decimals chosen in the field dialog, and the third column is
    // the S_FCODE value of the sample line.
    EXPECT_NE(text.find("597010.50;6643020.25;4120"), std::string::npos) << text;
    const std::string back = env.path("back.hlv");
    r = opentools::run(std::string(HV2CONV_PATH) + dirs + " --from 500 --to 18 " + csv + " " + back);
    ASSERT_EQ(r.status, 0) << r.out;
    // Searches for "597010.5" without the last zero, so the match holds whether the file read back
    // shows one decimal or two.
    EXPECT_NE(testfiles::readFile(back).find("597010.5"), std::string::npos);

    // GTEST_SKIP leaves the test at this point. The Python part has to stay last, so that the
    // checks above have run even where no interpreter is found.
    if (std::system("python3 -c 'import csv, configparser' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string script = env.path("check.py");
    // Strict parsing raises an error on a repeated section or key, and optionxform=str keeps the
    // case of the keys. The separator is compared with its quotes, since configparser does not
    // strip them. A failed assert ends the script with a nonzero status, which is what the test
    // sees.
    testfiles::writeFile(script,
                         "import configparser, csv, sys\n"
                         "c = configparser.ConfigParser(strict=True, interpolation=None)\n"
                         "c.optionxform = str\n"
                         "with open(sys.argv[1], encoding='cp1252') as f:\n"
                         "    c.read_file(f)\n"
                         "s = c['format_500']\n"
                         "assert (s['id'], s['separator'], s['extension'], s['import'], s['export']) == "
                         "('Roads CSV', '\";\"', 'csv', '1', '1'), dict(s)\n"
                         "rows = list(csv.reader(open(sys.argv[2], encoding='cp1252'), delimiter=';'))\n"
                         "assert ['597010.50', '6643020.25', '4120'] in rows, rows[:3]\n"
                         "assert all(len(r) == 3 and float(r[0]) > 597000 for r in rows), rows\n");
    r = opentools::run("python3 " + script + " " + env.path("common/cnvusrdef.ini") + " " + csv);
    EXPECT_EQ(r.status, 0) << r.out;
}

// A fixed-width record of 120 characters: East takes columns 0 to 11 and the Fcode columns 110 to
// 115, so the second field starts beyond the hundred columns that the preview shows.
const std::string kFixed = formatSection(500, "Fixed", {"formated=1", "reclen=120", "import=1", "export=1",
                                                        "field0=type:1 flen:12 pos:0 decimals:3",
                                                        "field1=type:4 flen:6 pos:110 decimals:0 defval:X"});

TEST_F(UserFormatDialogs, FixedPreviewShowsTheFirstHundredColumnsOfTheWrittenRecord) {
    Env env;
    loadDefinitions(env, kFixed);
    win::onDialog("USERDEF_LAYOUT", [&](win::Dialog &d) {
        // With fixed width chosen, the record length (1074) can be edited and the separator (1060)
        // cannot, the reverse of what a delimited layout needs.
        EXPECT_TRUE(d.checked(1120));
        EXPECT_TRUE(d.enabled(1074));
        EXPECT_FALSE(d.enabled(1060));
        // East fills columns 0 to 11; the Fcode at column 110 lies beyond the preview.
        const std::string want = "6172839.012" + std::string(89, ' ');
        // The number has 11 characters and 89 blanks follow, 100 in all. The first of these blanks
        // still belongs to the 12 columns of East, which shows that the value is left-aligned.
        EXPECT_EQ(d.text(1091), want);
        EXPECT_EQ(d.cellText(1103, 1, 3), "Default val.: X");
        d.cancel();
    });
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 0);
}

// One row is one definition that is loaded, shown and confirmed with OK. The flag "closes" decides
// two expectations: whether the dialog is still open after OK, and whether the call returns 1 or
// 0.
struct OkCase {
    const char *what;
    std::vector<std::string> keys;
    const char *box;  // null: OK closes without a box
    int answer;       // for a question
    bool closes;
    const char *reclen = nullptr;  // typed record length
};

TEST_F(UserFormatDialogs, OkChecksKeepTheDialogOpenWithTheirBox) {
    const OkCase cases[] = {
        {"record above 512", {"formated=1"}, "ERROR: Max record-len is 512 characters !!", 0, false, "513"},
        {"two multiline codes",
         {"field0=type:4 multilinecode:1", "field1=type:7 name:A multilinecode:1"},
         "You can only use one of the fields for multiline coding!", 0, false},
        {"multiline with sequence codes",
         {"field0=type:4 multilinecode:1", "field1=type:5"},
         "You can't combine multiline coding and sequence coding!", 0, false},
        {"ID with LineId, No", {"field0=type:10", "field1=type:21 name:L"},
         "You can't combine Id fields and LineId fields when reading file. May cause undefined behaviour when creating "
         "lines!\nContinue Anyway?", IDNO, false},
        {"ID with LineId, Yes", {"field0=type:10", "field1=type:21 name:L"}, nullptr, IDYES, true},
    };
    // Each case starts from win::reset() and an environment of its own, so that boxes, queued
    // answers and handlers of the case before cannot satisfy this one.
    for (const OkCase &c : cases) {
        SCOPED_TRACE(c.what);
        win::reset();
        Env env;
        loadDefinitions(env, formatSection(500, "F", c.keys));
        // The question comes up inside d.ok(), so its answer has to be queued before the dialog is
        // opened.
        if (c.answer) win::answerNextMessageBox(c.answer);
        win::onDialog("USERDEF_LAYOUT", [&](win::Dialog &d) {
            if (c.reclen) {
                EXPECT_TRUE(d.type(1074, c.reclen));
            }
            EXPECT_TRUE(d.ok());
            EXPECT_EQ(d.isOpen(), !c.closes);
            // A dialog that refused OK would stay open; cancelling it lets the layout call return,
            // with 0.
            if (d.isOpen()) d.cancel();
        });
        EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), c.closes ? 1 : 0);
        // A null box means that no text is compared. The Yes row answers the same question as the
        // No row, and its wording is checked there.
        if (c.box) {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        }
    }
    // An empty name is refused too.
    win::reset();
    Env env;
    loadDefinitions(env, formatSection(500, "F", {}));
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1061, ""));
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        d.cancel();
    });
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"You must specify a name !!"});
    // The empty name was typed into the dialog only, so after Cancel the definition still has the
    // name it was loaded with.
    EXPECT_STREQ(pUsrFmtFind(env, 500)->name, "F");
}

TEST_F(UserFormatDialogs, FieldPositionAndLengthStayInsideTheRecord) {
    struct Case {
        const char *pos, *len;
        bool accepted;
    };
    // The limit applies to the sum: 500 + 12 = 512 is accepted and 500 + 13 = 513 is not. The rows
    // with -1 and -5 have sums of 9 and 5, well under the limit, and show that a negative part is
    // refused by itself. The last row is one field that fills the whole record.
    const Case cases[] = {{"500", "12", true}, {"500", "13", false}, {"-1", "10", false},
                          {"10", "-5", false}, {"999999", "999999", false}, {"0", "512", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pos) + "+" + c.len);
        win::reset();
        Env env;
        // The field starts with position 0 and length 5. These are the values expected back at the
        // end when the typed ones are refused.
        loadDefinitions(env, formatSection(500, "F", {"formated=1", "field0=type:1 flen:5 pos:0"}));
        win::onDialog("USERDEF_FIELD", [&](win::Dialog &d) {
            EXPECT_TRUE(d.type(1065, c.pos));
            EXPECT_TRUE(d.type(1060, c.len));
            EXPECT_TRUE(d.ok());
            EXPECT_EQ(d.isOpen(), !c.accepted);
            if (d.isOpen()) d.cancel();
        });
        win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
            // The row must be selected first, because 1007 opens the field dialog for the selected
            // row.
            EXPECT_TRUE(d.clickRow(1103, 0));
            EXPECT_TRUE(d.click(1007));
            EXPECT_TRUE(d.ok());
        });
        // The layout is confirmed in all cases, so 1 is returned even when the field dialog was
        // refused and cancelled; the layout then saves the field unchanged.
        EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 1);
        const auto *f = static_cast<UserFormatField *>(pUsrFmtFind(env, 500)->fields.head);
        EXPECT_EQ(f->pos, c.accepted ? std::stoi(c.pos) : 0);
        EXPECT_EQ(f->flen, c.accepted ? std::stoi(c.len) : 5);
        if (!c.accepted) {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{"ERROR: Field pos. + field len can be max 512 !"});
        }
    }
}

TEST_F(UserFormatDialogs, FieldsMoveAndDeleteAndFollowUpDialogsOpen) {
    Env env;
    // Types 1, 2 and 3 are listed as East, North and Height; the moves below follow the Height row
    // by that name.
    loadDefinitions(env, formatSection(500, "F", {"field0=type:1", "field1=type:2", "field2=type:3"}));
    onEachDialog("USERDEF_FIELD", {[](win::Dialog &d) {
                                       EXPECT_TRUE(d.choose(1040, "SeqCode"));
                                       EXPECT_TRUE(d.ok());
                                   },
                                   [](win::Dialog &d) {
                                       EXPECT_TRUE(d.choose(1040, "Fcode"));
                                       // Turns on multiline coding for this Fcode, which is what
                                       // makes the USERDEF_MULTILINECODES dialog follow the OK.
                                       EXPECT_TRUE(d.click(1022));
                                       EXPECT_TRUE(d.ok());
                                   }});
    win::onDialog("USERDEF_SEQCODES", [](win::Dialog &d) {
        // Rows 1 and 3 filled, row 2 empty: stored without the gap; no role chosen is 0.
        EXPECT_TRUE(d.type(1060, "S"));
        EXPECT_TRUE(d.choose(1040, 2));
        EXPECT_TRUE(d.type(1065, "E"));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("USERDEF_MULTILINECODES", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "START-CODE-TOO-LONG"));
        EXPECT_TRUE(d.type(1061, "END"));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        // 1002 moves a row up and 1004 moves it down. Without a selection the first is off, and on
        // the last row the second is off. The selection travels with the moved row, so the delete
        // button 1008 below removes Height and not the row that took its place.
        EXPECT_FALSE(d.enabled(1002));
        EXPECT_TRUE(d.clickRow(1103, 2));
        EXPECT_FALSE(d.enabled(1004));
        EXPECT_TRUE(d.click(1002));
        EXPECT_EQ(d.selectedRows(1103), std::vector<int>{1});
        EXPECT_EQ(d.cellText(1103, 1, 0), "Height");
        EXPECT_TRUE(d.click(1008));
        EXPECT_EQ(d.count(1103), 2);
        // 1001 reopens the sequence codes and is usable only while the layout has a SeqCode field;
        // 1005 likewise becomes usable once there is a multiline Fcode.
        EXPECT_FALSE(d.enabled(1001));
        EXPECT_TRUE(d.click(1000));  // SeqCode: the sequence codes follow
        EXPECT_TRUE(d.enabled(1001));
        EXPECT_TRUE(d.click(1000));  // multiline Fcode: the multiline codes follow
        EXPECT_TRUE(d.enabled(1005));
        // Two rows were left after the delete and two were added, so the Fcode is row 3. The start
        // code typed above is cut to its first nine characters, "START-COD".
        EXPECT_EQ(d.cellText(1103, 3, 3), "Multiline code:(START-COD , END, )");
        d.cancel();
    });
    UserFormat *uf = pUsrFmtFind(env, 500);
    // The layout held four rows when it was cancelled, while the definition still has its three
    // original fields: the dialog works on a copy.
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, uf), 0);
    EXPECT_EQ(iSLinkCount(&uf->fields), 3);  // Cancel keeps the definition as it was
}

TEST_F(UserFormatDialogs, SubDialogsStoreOnOkOnly) {
    // A definition built by hand, without a context. Its field list has to be initialised with the
    // element size before use, and boUsrFmtReleaseContents at the end releases what the dialogs
    // stored in it.
    UserFormat w{};
    vSLinkInit(&w.fields, sizeof(UserFormatField), nullptr);
    sStrCopyN(w.objCodeLine, "old", kUsrFmtObjCodeSize);
    win::onDialog("USERDEF_SEQCODES", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "S"));
        EXPECT_TRUE(d.choose(1040, 2));
        EXPECT_TRUE(d.type(1065, "E"));
        EXPECT_TRUE(d.type(1072, "L"));
        EXPECT_TRUE(d.choose(1050, 5));
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(iUsrFmtRunSubDialog(nullptr, "USERDEF_SEQCODES", &w), 1);
    // The codes were typed into rows with empty ones between them but are stored in consecutive
    // entries. E was given no role and gets 0, and the first unused entry has an empty code.
    EXPECT_STREQ(w.seqcodes[0].external, "S");
    EXPECT_EQ(w.seqcodes[0].internal, 2);
    EXPECT_STREQ(w.seqcodes[1].external, "E");
    EXPECT_EQ(w.seqcodes[1].internal, 0);
    EXPECT_STREQ(w.seqcodes[2].external, "L");
    EXPECT_EQ(w.seqcodes[2].internal, 5);
    EXPECT_STREQ(w.seqcodes[3].external, "");

    win::onDialog("USERDEF_OBJCODES", [](win::Dialog &d) {
        EXPECT_EQ(d.text(1060), "old");
        EXPECT_TRUE(d.type(1060, std::string(30, 'x')));
        EXPECT_TRUE(d.type(1065, "P"));
        d.cancel();
    });
    // Returns 0 for Cancel, and neither the thirty characters nor the "P" may reach the
    // definition. The same definition then goes through the dialog again with OK, so the two
    // outcomes differ only in the button.
    ASSERT_EQ(iUsrFmtRunSubDialog(nullptr, "USERDEF_OBJCODES", &w), 0);
    EXPECT_STREQ(w.objCodeLine, "old");
    win::onDialog("USERDEF_OBJCODES", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, std::string(30, 'x')));
        EXPECT_TRUE(d.type(1061, "Y"));
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(iUsrFmtRunSubDialog(nullptr, "USERDEF_OBJCODES", &w), 1);
    // Of the 30 characters typed, 19 are kept: the code is cut to its field and not refused.
    EXPECT_EQ(std::string(w.objCodeLine), std::string(19, 'x'));
    EXPECT_STREQ(w.objCodePoly, "Y");

    win::onDialog("USERDEF_HEADER", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "Line 1\r\nLine 2"));
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(iUsrFmtRunSubDialog(nullptr, "USERDEF_HEADER", &w), 1);
    // The header keeps its line break as CR LF, just as the edit control delivers it.
    EXPECT_STREQ(w.header, "Line 1\r\nLine 2");
    boUsrFmtReleaseContents(&w);
}

TEST_F(UserFormatDialogs, LatLonDialogPreviewsAndCapsDecimals) {
    UserFormat w{};
    vSLinkInit(&w.fields, sizeof(UserFormatField), nullptr);
    // Number 0 stands for no chosen coordinate system here, and the dialog shows the first entry
    // of its list for it.
    w.LatLon_EPSG = 0;
    w.latLon.useDecimalDegrees = 1;
    w.latLon.numDecimals = 4;
    sStrCopyN(w.latLon.degSign, "g", kUsrFmtSignSize);
    sStrCopyN(w.latLon.minSign, "M", kUsrFmtSignSize);
    // Takes the second row of the library's own table, so the test depends on no particular
    // coordinate system: the name is chosen in the dialog and the number must come back.
    const ProjCsRow *second = pProjCsTable() + 1;
    win::onDialog("USERDEF_LATLON", [&](win::Dialog &d) {
        EXPECT_EQ(d.selection(1040), 0);
        EXPECT_EQ(d.text(1041), "g");  // a sign missing from the list is added and shown
        EXPECT_EQ(d.text(1042), "M");  // not its lower-case neighbour
        // The signs are used for degrees and minutes, so they stay locked while decimal degrees
        // are on; the click on 1121 below unlocks them.
        EXPECT_FALSE(d.enabled(1041));
        EXPECT_EQ(d.text(1132), "lat: 58.4713");
        EXPECT_EQ(d.text(1133), "lon: 8.8167");
        // The number of decimals is kept between 0 and 10. Typing 15 rewrites the edit to 10 and
        // gives ten decimals in the preview; typing -3 counts as 0 and leaves "lat: 58", and that
        // 0 is what the definition stores in the end.
        EXPECT_TRUE(d.type(1044, "15"));
        EXPECT_EQ(d.text(1044), "10");
        EXPECT_EQ(d.text(1132), "lat: 58.4712904370");
        EXPECT_TRUE(d.type(1044, "-3"));
        EXPECT_EQ(d.text(1132), "lat: 58");
        EXPECT_TRUE(d.click(1121));
        EXPECT_TRUE(d.enabled(1041));
        EXPECT_TRUE(d.choose(1041, "D"));
        EXPECT_TRUE(d.choose(1040, second->name));
        EXPECT_TRUE(d.ok());
    });
    ASSERT_EQ(iUsrFmtRunSubDialog(nullptr, "USERDEF_LATLON", &w), 1);
    EXPECT_EQ(w.LatLon_EPSG, second->epsg);
    EXPECT_EQ(w.latLon.numDecimals, 0);
    EXPECT_EQ(w.latLon.useDecimalDegrees, 0);
    EXPECT_STREQ(w.latLon.degSign, "D");
    boUsrFmtReleaseContents(&w);
}

TEST_F(UserFormatDialogs, ListCancelRestoresDeletedAndDropsNewDefinitions) {
    Env env;
    // The system folder's definitions are neither listed nor touched.
    testfiles::writeFile(env.path("system/cnvusrdef.ini"), formatSection(600, "Sys", {}));
    loadDefinitions(env, formatSection(500, "Kept", {"field0=type:1"}) + formatSection(501, "Other", {}));
    // Answers the question that the delete button asks further down.
    win::answerNextMessageBox(IDYES);
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1061, "Added"));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("USERDEF", [](win::Dialog &d) {
        EXPECT_EQ(d.items(1102), (std::vector<std::string>{"Kept", "Other"}));
        EXPECT_TRUE(d.choose(1102, 0));
        EXPECT_TRUE(d.click(1008));
        EXPECT_TRUE(d.click(1000));
        // Both changes must show in the list before Cancel; otherwise the checks after it would
        // prove nothing about restoring.
        EXPECT_EQ(d.items(1102), (std::vector<std::string>{"Other", "Added"}));
        d.cancel();
    });
    EXPECT_EQ(iUsrFmtRunListDialog(nullptr, env), 0);
    EXPECT_EQ(win::messageBoxes().at(0).text, "Are you sure you want to delete the format ?");
    ASSERT_NE(pUsrFmtFind(env, 500), nullptr);
    // The deleted definition comes back with its field, not as an empty entry with the old number.
    // 502 follows the two loaded numbers and must stay unused after the cancelled addition.
    EXPECT_EQ(iSLinkCount(&pUsrFmtFind(env, 500)->fields), 1);
    EXPECT_EQ(pUsrFmtFind(env, 502), nullptr);
    ASSERT_NE(pUsrFmtFind(env, 600), nullptr);

    // A later layout OK saves the restored definitions, not the cancelled changes.
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) { EXPECT_TRUE(d.ok()); });
    // Confirming the layout of one format writes the whole editable file, so the file shows the
    // state of all definitions: 500 is back, the added one is gone, and the system folder's
    // definition has not leaked into it.
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 501)), 1);
    const std::string ini = env.read("common/cnvusrdef.ini");
    EXPECT_NE(ini.find("[format_500]"), std::string::npos);
    EXPECT_EQ(ini.find("Added"), std::string::npos);
    EXPECT_EQ(ini.find("Sys"), std::string::npos);
}

// The documentation callback is a plain function that receives nothing but the topic, so the
// topics have to be collected at namespace scope. The test clears the vector before it uses it.
std::vector<std::string> g_topics;
void recordTopic(const char *topic) { g_topics.push_back(topic); }

// "Format settings..." of a user format opens its layout, which saves on OK; the list
// is reached through "Userdefined formats..." and a double click edits an entry; both
// Help buttons show their topics.
TEST_F(UserFormatDialogs, SetupOpensTheLayoutOfItsUserFormatAndTheList) {
    // The profile refers to format 500, which the next line defines. The callback and the profile
    // are set after that line, because loading the definitions reopens the context.
    Env env(false, false, {"", "", profileSection("Roads", 500)});
    loadDefinitions(env, formatSection(500, "Mine", {"export=1"}));
    vCnvSetOpenDocumentationCallback(env, recordTopic);
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    g_topics.clear();
    // The first opening comes from 1002 in setup, the second from the double click in the list.
    // The second must already show the name that the first one saved.
    onEachDialog("USERDEF_LAYOUT", {[](win::Dialog &d) {
                                        EXPECT_EQ(d.text(1061), "Mine");
                                        EXPECT_TRUE(d.click(IDHELP));
                                        EXPECT_TRUE(d.type(1061, "Renamed"));
                                        EXPECT_TRUE(d.ok());
                                    },
                                    [](win::Dialog &d) {
                                        EXPECT_EQ(d.text(1061), "Renamed");
                                        EXPECT_TRUE(d.click(IDHELP));
                                        EXPECT_TRUE(d.ok());
                                    }});
    win::onDialog("USERDEF", [](win::Dialog &d) {
        EXPECT_EQ(d.items(1102), std::vector<std::string>{"Renamed"});
        EXPECT_TRUE(d.doubleClick(1102, 0));
        EXPECT_TRUE(d.click(IDHELP));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [](win::Dialog &d) {
        EXPECT_EQ(d.text(1040), "Mine");
        EXPECT_TRUE(d.click(1002));
        EXPECT_TRUE(d.click(1003));
        // Setup refreshes the shown name after its sub-dialogs, without being reopened.
        EXPECT_EQ(d.text(1040), "Renamed");
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // The topics come in the order of the clicks: the list asks for its help only after the double
    // click has run the second layout, so its topic is last.
    EXPECT_EQ(g_topics, (std::vector<std::string>{"/hv2conv/contents/DlgUsrdefDef", "/hv2conv/contents/DlgUsrdefDef",
                                                  "/hv2conv/contents/DlgUsrdefList"}));
    EXPECT_NE(env.read("common/cnvusrdef.ini").find("id=Renamed\r\n"), std::string::npos);
}

// The separator edit shows TAB and backslash escaped and takes typed escapes with Other.
TEST_F(UserFormatDialogs, SeparatorRadiosAndTypedEscapes) {
    Env env;
    // In the file the separator is the two characters backslash and t. Loading turns them into one
    // TAB, the dialog shows them escaped again, and the preview contains the real TAB.
    loadDefinitions(env, formatSection(500, "F", {"separator=\\t", "field0=type:1 decimals:0",
                                                   "field1=type:2 decimals:0"}));
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        EXPECT_TRUE(d.checked(1128));
        EXPECT_EQ(d.text(1060), "\\t");
        EXPECT_EQ(d.text(1091), "6172839\t4958477");
        EXPECT_TRUE(d.click(1129));
        EXPECT_EQ(d.text(1091), "6172839 4958477");
        EXPECT_TRUE(d.click(1130));
        // The C++ literal is two typed backslashes, which the dialog reads as one separator
        // character.
        EXPECT_TRUE(d.type(1060, "\\\\"));
        EXPECT_EQ(d.text(1091), "6172839\\4958477");
        EXPECT_TRUE(d.type(1060, "\\t"));
        EXPECT_EQ(d.text(1091), "6172839\t4958477");
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 1);
    // The definition in memory holds the TAB itself, while the saved file holds the escape. This
    // works although the TAB was typed under "Other" and not chosen with its own radio button.
    EXPECT_STREQ(pUsrFmtFind(env, 500)->separator, "\t");
    EXPECT_NE(env.read("common/cnvusrdef.ini").find("separator=\\t\r\n"), std::string::npos);
}

// What the dialogs take comes back from the file as it was typed: a quote as the
// separator, sequence codes with blanks and quotes; an extension typed with its dot is
// taken without it, so that files of that extension find the format.
TEST_F(UserFormatDialogs, TypedSeparatorCodesAndExtensionSurviveTheFile) {
    Env env;
    // The first field is a SeqCode, without which the button 1001 for the sequence codes would be
    // disabled.
    loadDefinitions(env, formatSection(500, "F", {"field0=type:5", "field1=type:1 decimals:0"}));
    win::onDialog("USERDEF_SEQCODES", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "P 1"));
        EXPECT_TRUE(d.choose(1040, 1));
        EXPECT_TRUE(d.type(1061, "\"S\" 2"));
        EXPECT_TRUE(d.choose(1041, 2));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1062, ".pts"));
        EXPECT_TRUE(d.click(1130));
        EXPECT_TRUE(d.type(1060, "\""));
        EXPECT_TRUE(d.click(1001));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 1);
    // Reopening drops the definitions in memory, so the comparisons below see what the file
    // preserved and not what the dialog left behind.
    env.reopen();
    const UserFormat *uf = pUsrFmtFind(env, 500);
    ASSERT_NE(uf, nullptr);
    EXPECT_STREQ(uf->extension, "pts");
    EXPECT_STREQ(uf->separator, "\"");
    EXPECT_STREQ(uf->seqcodes[0].external, "P 1");
    EXPECT_EQ(uf->seqcodes[0].internal, 1);
    EXPECT_STREQ(uf->seqcodes[1].external, "\"S\" 2");
    EXPECT_EQ(iCnvFindFormatByExtension(env, "pts"), 500);
}

TEST_F(UserFormatDialogs, FailedSaveIsReportedWithTheFile) {
    Env env;
    loadDefinitions(env, formatSection(500, "F", {}));
    // A directory with the name of the ini file makes the write fail, whatever rights the user
    // running the test has. It is put there after loading, since the definition must be read
    // first.
    fs::remove(env.path("common/cnvusrdef.ini"));
    fs::create_directory(env.path("common/cnvusrdef.ini"));
    win::onDialog("USERDEF_LAYOUT", [](win::Dialog &d) { EXPECT_TRUE(d.ok()); });
    EXPECT_EQ(boUsrFmtShowLayoutDialog(env, pUsrFmtFind(env, 500)), 0);
    const std::string want = "ERROR: Failed to write " + env.path("common/cnvusrdef.ini");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{want});

    // Without clearing, the box of the layout dialog would be counted with that of the list. The
    // list must report the same file and stay open, so that the user can retry or cancel.
    win::clearMessageBoxes();
    win::onDialog("USERDEF", [](win::Dialog &d) {
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        d.cancel();
    });
    EXPECT_EQ(iUsrFmtRunListDialog(nullptr, env), 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{want});
}

}  // namespace
