// What every settings dialog shows and where its Help goes: texts through the host's
// text lookup (but the few that are shown as they are), and each dialog's help topic.
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/testing.h"
#include "setup_env.h"
#include "ui/setup/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using setuptest::Env;
using setuptest::profileSection;

namespace {

// Checks the texts the settings dialogs show and the help topics they ask for. Each test selects a
// profile, scripts the dialogs and runs boCnvSetup, which these scripts cancel, so the results are
// read from the controls, the message boxes and the recorded calls. The translation table, the
// topic list and the user-formats hook are process-wide state, so they have to be cleared or put
// back around a test.
class SetupTexts : public win::testing::LayerTest {
protected:
    // Runs after a failed assertion too, so the lookup never keeps a table that was a local array
    // of a finished test.
    void TearDown() override {
        vHlvPoSetTranslations(nullptr, 0);
        LayerTest::TearDown();
    }
};

// Global because the callback is a plain function that receives nothing but the topic.
std::vector<std::string> g_topics;
void recordTopic(const char *topic) { g_topics.push_back(topic); }

TEST_F(SetupTexts, TextsPassTheLookupExceptTheFixedOnes) {
    // The two entries "translated" are traps: the name warning and "Sys" are shown as they are, so
    // their translations must not appear.
    const HlvPoEntry table[] = {{"Settings:", "Oppsett:"},
                                {"Location:", "Sted:"},
                                {"Private", "Privat"},
                                {"Edit filter", "Rediger filter"},
                                {"You must enter a valid name.", "translated"},
                                {"Sys", "translated"},
                                {"Lines", "Linjer"}};
    vHlvPoSetTranslations(table, static_cast<int>(sizeof table / sizeof table[0]));
    Env env(false, false, {"", "", profileSection("Roads")});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    win::onDialog("SAVE_PROFILE", [](win::Dialog &d) { EXPECT_TRUE(d.ok()); });
    win::onDialog("SELECTSYSFILE", [](win::Dialog &d) {
        EXPECT_EQ(d.text(1120), "Sys");
        d.cancel();
    });
    win::onDialog("FILTER_MAIN", [](win::Dialog &d) {
        EXPECT_EQ(d.text(1020), "Linjer");
        d.cancel();
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Oppsett: Roads");
        // The line is put together from parts: "Location:" and "Private" are looked up separately,
        // and the folder is added unchanged.
        EXPECT_EQ(d.text(1138), "Sted: Privat (" + env.path("personal") + ")");
        EXPECT_EQ(d.text(1001), "Rediger filter");
        EXPECT_TRUE(d.click(1022));
        EXPECT_TRUE(d.click(1007));
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1001));
        EXPECT_TRUE(d.click(1004));
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    // Comes from SAVE_PROFILE, where OK is pressed without typing a name.
    EXPECT_EQ(win::messageBoxes()[0].text, "You must enter a valid name.");
}

TEST_F(SetupTexts, HelpButtonsShowTheirTopics) {
    Env env(false, false, {"", "", profileSection("Roads", 18)});
    vCnvSetOpenDocumentationCallback(env, recordTopic);
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    g_topics.clear();
    // Help must leave its dialog open. The lambda serves as a handler itself and as the last step
    // of the handlers that open a further dialog first.
    auto helpThenCancel = [](win::Dialog &d) {
        EXPECT_TRUE(d.click(IDHELP));
        EXPECT_TRUE(d.isOpen());
        d.cancel();
    };
    win::onDialog("ATTRIBS_CHOOSE", helpThenCancel);
    win::onDialog("ATTRIBS_MAIN", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1000));
        helpThenCancel(d);
    });
    win::onDialog("FILTER_DEFINE", helpThenCancel);
    win::onDialog("FILTER_MAIN", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1032));
        EXPECT_TRUE(d.click(1001));
        helpThenCancel(d);
    });
    win::onDialog("SELECTSYSFILE", helpThenCancel);
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1122));
        EXPECT_TRUE(d.click(1011));
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1001));
        EXPECT_TRUE(d.click(1022));
        EXPECT_TRUE(d.click(1007));
        helpThenCancel(d);
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // Inner dialogs come first, since each outer one opens them before pressing its own Help. Six
    // dialogs give five topics: the file picker adds none.
    const std::vector<std::string> want = {"/hv2conv/contents/DlgAttrFilterChoose", "/hv2conv/contents/DlgAttrFilter",
                                           "/hv2conv/contents/DlgFilterDefine", "/hv2conv/contents/DlgFilter",
                                           "/hv2conv/contents/DlgSetup"};
    EXPECT_EQ(g_topics, want);
}

int g_userFormatCalls = 0;
int recordUserFormats(HWND, ConverterContext *) { return ++g_userFormatCalls; }

TEST_F(SetupTexts, UserFormatsButtonRefillsTheFormatListAndKeepsTheChoice) {
    Env env(false, false, {"", "", profileSection("Roads", 18)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // The hook applies to the whole process; the previous one is kept and set again at the end.
    UserFormatsDialogHook before = pCnvSetUserFormatsDialogHook(recordUserFormats);
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        const std::vector<std::string> items = d.items(1040);
        EXPECT_EQ(d.text(1040), "HLV (Halvok)");
        EXPECT_TRUE(d.click(1003));
        // The same items in the same order as before the click, with the selected format
        // unchanged.
        EXPECT_EQ(d.items(1040), items);
        EXPECT_EQ(d.text(1040), "HLV (Halvok)");
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    EXPECT_EQ(g_userFormatCalls, 1);
    pCnvSetUserFormatsDialogHook(before);
}

TEST_F(SetupTexts, TableNameThatWouldNotFitIsRefusedNotCut) {
    Env env(false, false, {"", "", profileSection("Roads", 1, "", 1)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // With ".xrt" added the name has 254 characters. The warning must quote all of them, which a
    // shortened copy would not do.
    const std::string longName(250, 'a');
    win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, longName));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1007));
        EXPECT_EQ(d.text(1137), "");
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // A single box, so the refusal comes before the question about creating a new table.
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_EQ(win::messageBoxes()[0].text, "The name " + longName + ".xrt is too long.");
}

}  // namespace
