// The SOSI options dialogs, driven as a user would: what they show of section
// "Cnv_Sosi" / "Cnv_Sosi_Import", what OK writes back, and the product list file.
#include "core/formats.h"
#include "formats/survey/sosi/sosi.h"
#include "option_dialogs.h"
#include "platform/win/testing.h"
#include "sosi_test_util.h"

using namespace survey_test;
using namespace sosi_test;

namespace {

// Registers a handler under a dialog's template name, opens the dialog on a run's own settings,
// and lets the handler play the user by control number. The handler checks what is shown, makes
// changes and ends with OK or Cancel; the test then checks the call's result and the settings file
// on disk. The two section texts here serve as both input and expected output, so key order and
// line ends count too. This one is what OK makes of an empty file: vert_datum and the headinfo
// lines have no entry, because nothing is chosen or typed for them.
constexpr const char *kEmptySectionWritten =
    "[Cnv_Sosi]\r\nnullorigo=0\r\nexport_only_xy=0\r\nexport_utf8=1\r\nlineresolv=0\r\nproductSpec_Active=0\r\n"
    "coordsys=3\r\nundef_cosys=0\r\nuse_otype=0\r\neier=\r\nprodusent=\r\nkommnr=\r\nmetode=\r\nenhet=0.001\r\n"
    "noyaktighet=\r\nsynbarhet=\r\nproductSpec_Produkt=\r\nproductSpec_Innhold=\r\n";

// Every key away from its default, in the order OK writes them.
constexpr const char *kFixtureSection =
    "[Cnv_Sosi]\r\nnullorigo=1\r\nexport_only_xy=1\r\nexport_utf8=0\r\nlineresolv=1\r\nproductSpec_Active=1\r\n"
    "vert_datum=NN2000\r\ncoordsys=22\r\nundef_cosys=1\r\nuse_otype=5\r\neier=Kommunen\r\n"
    "produsent=Oppm\xE5lingskontoret\r\nkommnr=0301\r\nmetode=82\r\nenhet=0.01\r\nnoyaktighet=10\r\nsynbarhet=0\r\n"
    "productSpec_Produkt=Arealplan\r\nproductSpec_Innhold=Arealplan 4.6\r\nheadinfo_1=..PROSJEKT 17\r\n"
    "headinfo_2=!  merknad\r\n";

// Kommunekart stands in both sections with different contents and Arealplan only in the second, so
// a test can tell from the names and contents shown which version's section was read.
constexpr const char *kProducts =
    "[Produktspesifikasjoner_40]\r\nKommunekart=Kommunekart 4.0\r\n[Produktspesifikasjoner_45]\r\n"
    "Kommunekart=FKB 4.5\r\nArealplan=Arealplan 4.6\r\n";

// Gives the raw bytes on disk, so comparisons with it also cover key order, CR LF line ends and
// sections the dialog does not own.
std::string settingsOf(ConverterContext *ctx) {
    return readFile(ctx->settingsIniPath);
}

// The value of a key in a file's text ("" when absent).
std::string keyValue(const std::string &text, const std::string &key) {
    // The leading line end ties the match to the start of a line, so a key that is the tail of a
    // longer one is not taken for it. A key on the very first line would be missed; in these files
    // a section header stands there.
    const size_t at = text.find("\r\n" + key + "=");
    if (at == std::string::npos) return "";
    // Skips the two line-end characters, the key and the equals sign: for "\r\nenhet=0.01" found
    // at 0 the value starts at 0 + 5 + 3 = 8. Without a closing line end the value runs to the end
    // of the text.
    const size_t from = at + key.size() + 3;
    return text.substr(from, text.find("\r\n", from) - from);
}

// The handler must be registered before the dialog opens, since it is what answers it. The result
// is 1 when the handler ends with an accepted OK and 0 when it ends with Cancel.
int exportDialog(ConverterContext *ctx, win::DialogHandler handler) {
    win::onDialog("EXPOPT_SOSI", std::move(handler));
    return iSosiExportOptionsDialog(ctx, 1, nullptr, 0);
}

// A global because the help callback is a plain function pointer and cannot capture a test's
// local. It outlives a test, so it has to be cleared before use.
std::string g_helpTopic;
void onHelp(const char *topic) {
    g_helpTopic = topic;
}

class SosiOptions : public win::testing::LayerTest {};

}  // namespace

// The checks every options dialog passes, through the format row: defaults on an empty
// file, stored values written back unchanged with stale keys gone, Cancel writing nothing.
TEST_F(SosiOptions, BothDialogsKeepTheirSections) {
    // Both cases open their dialog with the same call and format number. What decides between
    // export and import is the context made in the loop below.
    const optdlg::DialogCase cases[] = {
        {"EXPOPT_SOSI", [](ConverterContext *ctx) { return iCnvShowFormatSetup(ctx, 1); },
         "EXPOPT_SOSI", kEmptySectionWritten, kFixtureSection},
        {"IMPOPT_SOSI", [](ConverterContext *ctx) { return iCnvShowFormatSetup(ctx, 1); },
         "IMPOPT_SOSI", "[Cnv_Sosi_Import]\r\nuse_subattribs=0\r\n", "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\n"},
    };
    for (const optdlg::DialogCase &c : cases) {
        // The flag is true for "EXPOPT_SOSI" and false for "IMPOPT_SOSI", taken from the first
        // letter of the template name. A new case must keep to that naming or it gets the wrong
        // kind of context.
        optdlg::TempContext ctx(c.templateName[0] == 'E');
        optdlg::checkDialog(c, ctx);
    }
}

// Nothing is changed before OK, so the file shows that the defaults on screen and the defaults
// written are the same: NGO III goes with coordsys=3, version 3.0 with use_otype=0.
TEST_F(SosiOptions, EmptySectionShowsTheDialogDefaultsAndOkWritesEveryKey) {
    SosiWriteRun run;
    vCnvSetOpenDocumentationCallback(run, onHelp);
    g_helpTopic.clear();
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               EXPECT_EQ(d.caption(), "Oppsett for SOSI eksport");
                               EXPECT_EQ(d.count(1101), 38);
                               EXPECT_EQ(d.text(1101), "NGO III");
                               EXPECT_TRUE(d.checked(1120));
                               EXPECT_EQ(d.items(1159).back(), "8.1 (for NVDB)");
                               EXPECT_EQ(d.text(1159), "3.0 (med TEMA)");
                               EXPECT_EQ(d.items(1077), (std::vector<std::string>{"1", "0.1", "0.01", "0.001", "0.0001"}));
                               EXPECT_EQ(d.text(1077), "0.001");
                               EXPECT_EQ(d.count(1160), 13);
                               // Row 0 is blank and stands for no vertical datum. It is the one
                               // selected here, which is why no vert_datum key appears in the file
                               // afterwards.
                               EXPECT_EQ(d.itemText(1160, 0), "");
                               EXPECT_EQ(d.itemText(1160, 12), "110: Lokalt nett, \xC5lesund");
                               EXPECT_EQ(d.selection(1160), 0);
                               // The character set box (export_utf8) is the only one of these five
                               // that starts checked. Box 1021 belongs to lineresolv and 1158 to
                               // productSpec_Active.
                               EXPECT_TRUE(d.checked(1023));
                               EXPECT_FALSE(d.checked(1020) || d.checked(1021) || d.checked(1022) || d.checked(1158));
                               EXPECT_TRUE(d.visible(1021));
                               // 3.0: the old head values, no product.
                               EXPECT_TRUE(d.enabled(1100) && d.enabled(1105) && d.enabled(1107) && d.enabled(1143));
                               EXPECT_FALSE(d.enabled(1156) || d.enabled(1157) || d.enabled(1158));
                               // Help has to be clicked while the dialog is still open. It does
                               // not end the dialog, as the OK after it still gives the result 1.
                               EXPECT_TRUE(d.click(IDHELP));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    EXPECT_EQ(g_helpTopic, "/hv2conv/contents/DlgSosiExpOpts");
    EXPECT_EQ(settingsOf(run), kEmptySectionWritten);
}

TEST_F(SosiOptions, StoredValuesAreShownAndWrittenBackUnchanged) {
    SosiWriteRun run;
    writeFile(run.folder("common") + "/sosi_produktspec.ini", kProducts);
    // The stale key is appended straight after the fixture text and so falls inside [Cnv_Sosi],
    // while x=1 belongs to [Other]. That lets one file check both the removal and the
    // preservation.
    writeFile(run->settingsIniPath, std::string(kFixtureSection) + "stale=1\r\n[Other]\r\nx=1\r\n");
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               EXPECT_TRUE(d.checked(1121));
                               EXPECT_EQ(d.text(1101), "EUREF89 UTM 32");
                               // With undef_cosys=1 the coordinate system list is disabled but
                               // still shows its entry, and coordsys=22 must come back unchanged
                               // from the disabled control.
                               EXPECT_FALSE(d.enabled(1101));
                               EXPECT_EQ(d.text(1159), "4.5 (for FKB / plandata)");
                               EXPECT_EQ(d.text(1077), "0.01");
                               EXPECT_EQ(d.text(1160), "NN2000: Norsk Null av 2000");
                               for (int id : {1020, 1021, 1022, 1158}) EXPECT_TRUE(d.checked(id)) << id;
                               EXPECT_FALSE(d.checked(1023));
                               EXPECT_EQ(d.text(1076), "Kommunen");
                               EXPECT_EQ(d.text(1108), "Oppm\xE5lingskontoret");
                               EXPECT_EQ(d.text(1100), "0301");
                               // The numbered headinfo keys are shown as one text, joined in
                               // number order by CR LF; OK splits it into numbered keys again.
                               EXPECT_EQ(d.text(1104), "..PROSJEKT 17\r\n!  merknad");
                               EXPECT_EQ(d.items(1156), (std::vector<std::string>{"Kommunekart", "Arealplan"}));
                               EXPECT_EQ(d.text(1156), "Arealplan");
                               EXPECT_EQ(d.text(1157), "Arealplan 4.6");
                               // 4.5: product, no old head values.
                               EXPECT_FALSE(d.enabled(1100) || d.enabled(1105) || d.enabled(1107) || d.enabled(1143));
                               EXPECT_TRUE(d.enabled(1156) && d.enabled(1157) && d.enabled(1158));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    // The stale key goes, the other section stays.
    EXPECT_EQ(settingsOf(run), std::string(kFixtureSection) + "[Other]\r\nx=1\r\n");

    // Taken after the first OK, so the second opening starts from a file the dialog wrote itself.
    // Three controls of different kinds are changed before Cancel, and the file must still match
    // byte for byte.
    const std::string before = settingsOf(run);
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               EXPECT_TRUE(d.click(1120));
                               EXPECT_TRUE(d.choose(1159, "8.1 (for NVDB)"));
                               EXPECT_TRUE(d.type(1076, "Ny eier"));
                               EXPECT_TRUE(d.cancel());
                           }),
              0);
    EXPECT_EQ(settingsOf(run), before);
}

// Choosing a version sets the unit (0.01 for 8.1 only), refills the products of the
// version and switches the controls that belong to it.
TEST_F(SosiOptions, ChoosingAVersionSetsUnitAndProducts) {
    SosiWriteRun run;
    writeFile(run.folder("common") + "/sosi_produktspec.ini", kProducts);
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               // The empty settings give version 3.0, which has no products even
                               // though the list file is there.
                               EXPECT_EQ(d.count(1156), 0);
                               EXPECT_TRUE(d.choose(1159, "8.1 (for NVDB)"));
                               EXPECT_EQ(d.text(1077), "0.01");
                               EXPECT_EQ(d.count(1156), 0);  // 8.1 has no product list
                               EXPECT_TRUE(d.choose(1159, "4.5 (for FKB / plandata)"));
                               // The unit is set again on leaving 8.1. If it were only set on
                               // entering, 0.01 would stay behind and reach the file as enhet.
                               EXPECT_EQ(d.text(1077), "0.001");
                               EXPECT_EQ(d.items(1156), (std::vector<std::string>{"Kommunekart", "Arealplan"}));
                               EXPECT_TRUE(d.choose(1156, "Arealplan"));
                               EXPECT_EQ(d.text(1157), "Arealplan 4.6");
                               EXPECT_TRUE(d.click(1158));
                               EXPECT_TRUE(d.choose(1159, "4.0 (for FKB)"));
                               EXPECT_EQ(d.items(1156), (std::vector<std::string>{"Kommunekart"}));
                               // Arealplan is not among the 4.0 products, so both the chosen name
                               // and its content are emptied. Left alone, they would be saved as a
                               // product the version does not list.
                               EXPECT_EQ(d.text(1156), "");
                               EXPECT_EQ(d.text(1157), "");
                               EXPECT_TRUE(d.choose(1156, "Kommunekart"));
                               EXPECT_EQ(d.text(1157), "Kommunekart 4.0");
                               EXPECT_TRUE(d.click(1121));
                               EXPECT_FALSE(d.enabled(1101));
                               // The entry's text is only for show: of "101: Lokalt nett, Oslo"
                               // the code before the colon, 101, is what gets stored.
                               EXPECT_TRUE(d.choose(1160, "101: Lokalt nett, Oslo"));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    const std::string text = settingsOf(run);
    EXPECT_EQ(keyValue(text, "use_otype"), "2");
    EXPECT_EQ(keyValue(text, "enhet"), "0.001");
    EXPECT_EQ(keyValue(text, "undef_cosys"), "1");
    EXPECT_EQ(keyValue(text, "vert_datum"), "101");
    // The product box was clicked while 4.5 was chosen, so this also shows that its state survives
    // the change to 4.0.
    EXPECT_EQ(keyValue(text, "productSpec_Active"), "1");
    EXPECT_EQ(keyValue(text, "productSpec_Produkt"), "Kommunekart");
    EXPECT_EQ(keyValue(text, "productSpec_Innhold"), "Kommunekart 4.0");
}

// The list file is the first of the personal, common and system folders that has one.
TEST_F(SosiOptions, ProductListComesFromTheFirstFolderThatHasIt) {
    const struct {
        std::vector<const char *> folders;
        std::vector<std::string> shown;
    } cases[] = {
        {{}, {}},
        {{"system"}, {"system"}},
        {{"system", "common"}, {"common"}},
        {{"system", "common", "personal"}, {"personal"}},
    };
    for (const auto &c : cases) {
        // use_otype 5 opens the dialog at 4.5, so the product list is filled at once and no
        // version has to be chosen first.
        SosiWriteRun run({}, {{"use_otype", "5"}});
        for (const char *folder : c.folders) {
            // Each file names its only product after its own folder, so the list shown tells which
            // file was read. It also shows that files are not merged: with system and common
            // present, only common appears.
            writeFile(run.folder(folder) + "/sosi_produktspec.ini",
                      std::string("[Produktspesifikasjoner_45]\r\n") + folder + "=x\r\n");
        }
        std::vector<std::string> shown;
        EXPECT_EQ(exportDialog(run,
                               [&](win::Dialog &d) {
                                   shown = d.items(1156);
                                   EXPECT_TRUE(d.cancel());
                               }),
                  0);
        EXPECT_EQ(shown, c.shown) << c.folders.size();
    }
}

// Values the lists do not hold are shown as no entry and kept; the vertical datum is
// matched by its whole code.
TEST_F(SosiOptions, StoredValuesOutsideTheListsAreKept) {
    // A shownRow of -1 means no entry is selected. "10" begins both 101 and 110 and must match
    // neither, while "101:Oslo" selects row 3 by the code before its colon and is written back as
    // plain 101.
    const struct {
        const char *key;
        const char *stored;
        int combo;
        int shownRow;
        const char *written;
    } cases[] = {
        {"coordsys", "999", 1101, -1, "999"},
        {"enhet", "0.005", 1077, -1, "0.005"},
        {"use_otype", "6", 1159, -1, "6"},
        {"vert_datum", "10", 1160, -1, "10"},
        {"vert_datum", "101:Oslo", 1160, 3, "101"},
        {"vert_datum", "NN54", 1160, 1, "NN54"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        SosiWriteRun run({}, {{c.key, c.stored}});
        // No case expects -2, so a handler that never ran cannot pass for one that saw an empty
        // selection.
        int shown = -2;
        EXPECT_EQ(exportDialog(run,
                               [&](win::Dialog &d) {
                                   shown = d.selection(c.combo);
                                   EXPECT_TRUE(d.ok());
                               }),
                  1);
        EXPECT_EQ(shown, c.shownRow);
        EXPECT_EQ(keyValue(settingsOf(run), c.key), c.written);
    }
}

// Comment lines become head lines starting "! "; typed lines are split at CR and LF
// and empty ones left out.
TEST_F(SosiOptions, CommentLinesBecomeHeadLines) {
    SosiWriteRun run({}, {{"merknad_1", "Test"}, {"merknad_2", "to"}, {"headinfo_1", "..A 1"}});
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               // Comment lines are placed ahead of the stored head lines, so on OK
                               // the old headinfo_1 moves to headinfo_3 and the merknad keys are
                               // dropped.
                               EXPECT_EQ(d.text(1104), "! Test\r\n! to\r\n..A 1");
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    std::string text = settingsOf(run);
    // Compares everything from the first head line to the end of the file, so any leftover higher
    // number or a key written after them would show.
    EXPECT_EQ(text.substr(text.find("headinfo_")), "headinfo_1=! Test\r\nheadinfo_2=! to\r\nheadinfo_3=..A 1\r\n");
    EXPECT_EQ(text.find("merknad"), std::string::npos);

    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               // Mixes the line ends on purpose: a leading CR LF and a doubled LF
                               // make empty lines, and a lone CR parts ..C 3 from ..D 4. Three
                               // lines must remain, numbered from 1 without gaps.
                               EXPECT_TRUE(d.type(1104, "\r\n..B 2\n\n..C 3\r..D 4\r\n"));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    text = settingsOf(run);
    EXPECT_EQ(text.substr(text.find("headinfo_")), "headinfo_1=..B 2\r\nheadinfo_2=..C 3\r\nheadinfo_3=..D 4\r\n");
}

// Texts go back with the bound they are read with; typed texts are held to it.
TEST_F(SosiOptions, LongTextsKeepTheirBounds) {
    const std::string name(59, 'N');
    // Eight characters of "Produkt " and 9991 more make 9999, the longest content kept; the name
    // of 59 and the owner of 1023 are likewise exactly at their limits. An off-by-one cut would
    // lose a character and fail.
    const std::string content = "Produkt " + std::string(9991, 'c');
    const std::string owner(1023, 'e');
    SosiWriteRun run({}, {{"use_otype", "5"}, {"eier", owner}, {"produsent", std::string(1500, 'p')}});
    writeFile(run.folder("system") + "/sosi_produktspec.ini",
              "[Produktspesifikasjoner_45]\r\n" + name + "=" + content + "\r\n");
    EXPECT_EQ(exportDialog(run,
                           [&](win::Dialog &d) {
                               EXPECT_EQ(d.items(1156), std::vector<std::string>{name});
                               EXPECT_TRUE(d.choose(1156, name));
                               EXPECT_EQ(d.text(1157), content);
                               // 2000 characters are typed and 1023 expected back, the same length
                               // at which the stored owner passes through whole.
                               EXPECT_TRUE(d.type(1108, std::string(2000, 'q')));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    const std::string text = settingsOf(run);
    EXPECT_EQ(keyValue(text, "productSpec_Produkt"), name);
    EXPECT_EQ(keyValue(text, "productSpec_Innhold"), content);
    EXPECT_EQ(keyValue(text, "eier"), owner);
    EXPECT_EQ(keyValue(text, "produsent"), std::string(1023, 'q'));

    // Typed names and contents are held to what the list file and the writer keep.
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               // The product fields take free typing as well as list entries, so
                               // their limits must hold here too: 100 characters become 59 and
                               // 12000 become 9999.
                               EXPECT_TRUE(d.type(1156, std::string(100, 'n')));
                               EXPECT_TRUE(d.type(1157, std::string(12000, 'c')));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    EXPECT_EQ(keyValue(settingsOf(run), "productSpec_Produkt"), std::string(59, 'n'));
    EXPECT_EQ(keyValue(settingsOf(run), "productSpec_Innhold"), std::string(9999, 'c'));
}

// A hidden box must not be written as unchecked: lineresolv is stored as 1 and must still be 1
// after OK.
TEST_F(SosiOptions, LineResolveSetInTheEnvironmentHidesTheBoxAndKeepsTheValue) {
    SosiWriteRun run({{"SOSI.LINERESOLVE", "1"}}, {{"lineresolv", "1"}});
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               EXPECT_FALSE(d.visible(1021));
                               EXPECT_TRUE(d.ok());
                           }),
              1);
    EXPECT_EQ(keyValue(settingsOf(run), "lineresolv"), "1");
}

TEST_F(SosiOptions, SettingsThatCannotBeWrittenAreSaidAndTheDialogStaysOpen) {
    SosiWriteRun run;
    // The settings file's place is taken by a folder.
    std::filesystem::create_directories(run->settingsIniPath);
    EXPECT_EQ(exportDialog(run,
                           [](win::Dialog &d) {
                               // The click itself succeeds even though saving fails, so only
                               // isOpen tells that the dialog was kept. Cancel then has to end it,
                               // which makes the result 0.
                               EXPECT_TRUE(d.ok());
                               EXPECT_TRUE(d.isOpen());
                               EXPECT_TRUE(d.cancel());
                           }),
              0);
    // Stops the test here if the count is wrong, because the next check reads the first message.
    // Exactly one is expected for the single OK.
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_NE(win::messageBoxes()[0].text.find(run->settingsIniPath), std::string::npos)
        << win::messageBoxes()[0].text;
}

TEST_F(SosiOptions, ImportSwitchIsReadWrittenAndFollowsThePathKey) {
    const struct {
        const char *pathKey;
        // Only the value "1" disables the switch; an unset key, "0" and an empty value all leave
        // it usable.
        bool enabled;
    } cases[] = {{nullptr, true}, {"0", true}, {"", true}, {"1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pathKey ? c.pathKey : "unset");
        SosiRun run;
        if (c.pathKey) vCnvSetEnv(run, "SOSI.IMPORTATTRIBUTESWITHPATH", c.pathKey);
        writeFile(run->settingsIniPath, "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\nstale=2\r\n");
        win::onDialog("IMPOPT_SOSI", [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), "Opsjoner for lesing av SOSI");
            EXPECT_EQ(d.text(1020), "Konverter attributter til \"flat tabell\"");
            EXPECT_TRUE(d.checked(1020));
            EXPECT_EQ(d.enabled(1020), c.enabled);
            // A disabled box is left alone, so the stored 1 must survive OK. An enabled one is
            // clicked once, turning 1 into 0, which is the difference the expected file text below
            // follows.
            if (c.enabled) {
                EXPECT_TRUE(d.click(1020));
            }
            EXPECT_TRUE(d.ok());
        });
        EXPECT_EQ(boCnvSetupFormat(run, 1), 1);
        EXPECT_EQ(settingsOf(run),
                  std::string("[Cnv_Sosi_Import]\r\nuse_subattribs=") + (c.enabled ? "0" : "1") + "\r\n");
    }

    // A fresh run without the path key, so the box can be clicked and the change then dropped by
    // Cancel. The dialog function is called directly here, as its 0 for Cancel is part of the
    // check.
    SosiRun run;
    writeFile(run->settingsIniPath, "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\n");
    win::onDialog("IMPOPT_SOSI", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(iSosiImportOptionsDialog(run, 1, nullptr, 0), 0);
    EXPECT_EQ(settingsOf(run), "[Cnv_Sosi_Import]\r\nuse_subattribs=1\r\n");
}

// The export context reaches the export dialog through the format row.
TEST_F(SosiOptions, FormatSetupOpensTheExportDialog) {
    SosiWriteRun run;
    win::onDialog("EXPOPT_SOSI", [](win::Dialog &d) { EXPECT_TRUE(d.ok()); });
    EXPECT_EQ(boCnvSetupFormat(run, 1), 1);
    EXPECT_EQ(settingsOf(run), kEmptySectionWritten);
}
