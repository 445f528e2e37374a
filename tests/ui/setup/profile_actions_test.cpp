// The setup export on profiles: OK (store) and delete over the three locations and the
// super-user switch, save as new, and writes that fail.
#include "core/profile.h"
#include "platform/win/testing.h"
#include "setup_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using setuptest::Env;
using setuptest::errors;
using setuptest::profileSection;

namespace {

// Drives the profile setup dialog from opening to the resulting files. Each test builds an Env
// with profile sections in the system, common and personal files, usually selects a profile,
// registers handlers for SETUP_IMPORT and the smaller dialogs it opens, and then calls boCnvSetup,
// which runs them all before returning. The outcome is checked in several places, since they must
// agree: the return value, the message boxes, the ini files on disk and the profile list in
// memory. Handlers and message box answers must be set before that call.
constexpr int kDelete = 1000;
constexpr int kSaveAs = 1004;
// Control ids are only unique within a dialog: 1121 is this button in SETUP_IMPORT but the common
// location in GET_PATH. Clicking it before OK is what turns the attribute mode from 1 to 2, the
// change the tests look for.
constexpr int kReadNone = 1121;

class ProfileActions : public win::testing::LayerTest {};

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Returns the texts in the order shown. Boxes pile up until they are cleared, so a test that runs
// setup several times sees them all.
std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const auto &b : win::messageBoxes()) texts.push_back(b.text);
    return texts;
}

TEST_F(ProfileActions, OkAndDeleteFollowLocationAndSuperUser) {
    struct Case {
        const char *folder;
        bool super;
        bool del;
        int answer;  // to the question, when one comes
        const char *box;
        int result;
    };
    // System profiles are refused even to a super-user, common ones need the super-user switch,
    // and personal ones are open to everyone. A permitted delete asks first, and the answer No
    // counts as nothing done.
    const Case cases[] = {
        {"system", false, false, 0, "This is a system-profile and can not be altered.", 0},
        {"system", true, true, 0, "This is a system-profile and can not be deleted.", 0},
        {"common", false, false, 0, "You must be super-user to change this profile.", 0},
        {"common", false, true, 0, "You must be super-user to delete this profile !", 0},
        {"common", true, false, 0, "", 1},
        {"common", true, true, IDYES, "Are you sure you want to delete this profile ?", 1},
        {"personal", false, false, 0, "", 1},
        {"personal", false, true, IDYES, "Are you sure you want to delete this profile ?", 1},
        {"personal", false, true, IDNO, "Are you sure you want to delete this profile ?", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.super ? " super" : "") + (c.del ? " delete" : " ok"));
        // The fixture's own set-up runs once for the whole table, so each case has to clear the
        // handlers and boxes left by the one before.
        win::reset();
        Env::Files files;
        const std::string section = profileSection("Roads");
        (std::string(c.folder) == "system" ? files.system : std::string(c.folder) == "common" ? files.common
                                                                                            : files.personal) = section;
        Env env(false, c.super, files);
        ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
        // 0 marks a case without a question; the real answers, IDYES and IDNO, are not zero.
        if (c.answer) win::answerNextMessageBox(c.answer);
        int getPath = 0;
        win::onDialog("GET_PATH", [&](win::Dialog &d) {
            ++getPath;
            EXPECT_TRUE(d.checked(1120));  // personal proposed
            // Choosing common keeps the profile in the file it came from, so the check of that
            // file further down holds for the super-user's store.
            EXPECT_TRUE(d.click(1121));
            EXPECT_TRUE(d.ok());
        });
        win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), "Settings: Roads");
            EXPECT_TRUE(d.click(kReadNone));
            EXPECT_TRUE(d.click(c.del ? kDelete : IDOK));
            // A refusal or a No leaves the setup dialog open. Cancelling it then lets boCnvSetup
            // return 0; after a successful store or delete it has already closed.
            if (d.isOpen()) d.cancel();
        });
        EXPECT_EQ(boCnvSetup(env), c.result);
        const std::vector<std::string> boxes = boxTexts();
        if (*c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        const std::string file = env.read(std::string(c.folder) + "/cnvprofiles.ini");
        // Result 1 means stored or deleted, depending on the button. For a personal delete
        // answered with No both flags are false: the section stays, without AttrMode=2, and Roads
        // is still the current profile.
        const bool stored = c.result == 1 && !c.del;
        const bool deleted = c.result == 1 && c.del;
        EXPECT_EQ(has(file, "[Roads_CNVProfile]"), !deleted) << file;
        EXPECT_EQ(has(file, "AttrMode=2"), stored) << file;
        // The location is asked for only when a super-user stores; a normal user's profile is
        // written without the question.
        EXPECT_EQ(getPath, stored && c.super ? 1 : 0);
        EXPECT_EQ(std::string(sCnvGetCurrentProfile(env)), deleted ? "" : "Roads");
        EXPECT_EQ(iCnvGetProfileCount(env), deleted ? 0 : 1);
    }
}

TEST_F(ProfileActions, DefaultProfileKeepsOnlyTheFormatInMemory) {
    Env env;
    const int before = env->defaultProfile.formatId;
    std::string chosen;
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Settings: ");
        for (int id : {kDelete, 1007, 1008, 1001, 1011, 1022, 1120}) EXPECT_FALSE(d.enabled(id)) << id;
        for (int id : {1040, 1003, kSaveAs, IDOK, IDCANCEL, IDHELP}) EXPECT_TRUE(d.enabled(id)) << id;
        EXPECT_EQ(d.text(1138), "Location: <none> ()");
        EXPECT_TRUE(d.choose(1040, "HLV (Halvok)"));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    // Guards the next check: had the format been 18 from the start, the choice would prove
    // nothing.
    EXPECT_NE(before, 18);
    EXPECT_EQ(env->defaultProfile.formatId, 18);
    EXPECT_FALSE(std::filesystem::exists(env.path("personal/cnvprofiles.ini")));
    EXPECT_TRUE(win::messageBoxes().empty());
}

// Save as: the name comes from SAVE_PROFILE; refusals keep the list and the files.
TEST_F(ProfileActions, SaveAsNewRefusesNamesThatCannotBeKept) {
    // The three sections go to the system, common and personal files in that order, so Sys is a
    // system profile and Roads a personal one.
    Env env(false, false, {profileSection("Sys"), "", profileSection("Roads")});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    struct Case {
        const char *name;
        const char *box;    // shown by the setup dialog, which then stays open
        const char *error;  // sent to the error callback
        int result;
    };
    // Names are refused in two ways: an unusable one gives a message box, a taken one goes to the
    // error callback without a box. "roads" clashes with Roads because case is ignored, and Sys
    // clashes although it lies in another location. "  New one " is stored without its outer
    // spaces. It comes last, so the refusals before it all meet the same two profiles.
    const Case cases[] = {
        {"", "You must enter a valid name.", "", 0},
        {"   ", "You must enter a valid name.", "", 0},
        {"hlv2conv_import", "You must enter a valid name.", "", 0},
        {"A_CNVProfile", "You must enter a valid name.", "", 0},
        {"a]b", "You must enter a valid name.", "", 0},
        {"roads", "", "ERROR: Profile-name already exists.", 0},
        {"Sys", "", "ERROR: Profile-name already exists.", 0},
        {"  New one ", "", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes and errors are both read by their first entry below, so leftovers from the
        // previous case would be taken for this one's.
        win::clearMessageBoxes();
        errors().clear();
        win::onDialog("SAVE_PROFILE", [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), "Save profile");
            EXPECT_FALSE(d.visible(1020));
            EXPECT_TRUE(d.type(1060, c.name));
            EXPECT_TRUE(d.ok());
        });
        win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
            EXPECT_TRUE(d.click(kSaveAs));
            if (d.isOpen()) d.cancel();
        });
        EXPECT_EQ(boCnvSetup(env), c.result);
        const std::vector<std::string> boxes = boxTexts();
        EXPECT_EQ(boxes.empty() ? std::string() : boxes[0], c.box);
        EXPECT_EQ(errors().empty() ? std::string() : errors()[0], c.error);
    }
    // Two profiles at the start plus the one accepted name. Saving under a new name does not
    // switch to it, so Roads is still current.
    EXPECT_EQ(iCnvGetProfileCount(env), 3);
    EXPECT_EQ(std::string(sCnvGetCurrentProfile(env)), "Roads");
    EXPECT_TRUE(has(env.read("personal/cnvprofiles.ini"), "[New one_CNVProfile]"));
    EXPECT_TRUE(has(env.read("system/cnvprofiles.ini"), "[Sys_CNVProfile]"));
}

TEST_F(ProfileActions, SuperUserChoosesCommonAndAStoreMovedThereSurvivesTheNextSession) {
    Env env(false, true, {"", "", profileSection("Roads")});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // This handler serves two runs: it sends the new profile Shared to the common file, and later,
    // still registered, does the same for the store of Roads.
    win::onDialog("GET_PATH", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Select location:");
        EXPECT_EQ(d.text(1120), "Personal (" + env.path("personal") + ")");
        EXPECT_EQ(d.text(1121), "Common (" + env.path("common") + ")");
        EXPECT_TRUE(d.click(1121));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SAVE_PROFILE", [&](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "Shared"));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) { EXPECT_TRUE(d.click(kSaveAs)); });
    EXPECT_EQ(boCnvSetup(env), 1);
    EXPECT_TRUE(has(env.read("common/cnvprofiles.ini"), "[Shared_CNVProfile]"));

    // Stored into the common file: the personal copy goes, else it would hide it.
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(kReadNone));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    EXPECT_FALSE(has(env.read("personal/cnvprofiles.ini"), "Roads"));
    // Reads the profiles again from disk, so the checks below show what was written and not what
    // was left in memory. The profile is looked up after this, since the list has been rebuilt.
    env.reopen();
    Profile *roads = pProfFindByName(&env->profiles, "Roads");
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->location, kLocationCommon);
    EXPECT_EQ(roads->attrMode, 2);

    // Cancelling the location stores nothing.
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    win::onDialog("GET_PATH", [&](win::Dialog &d) { EXPECT_TRUE(d.cancel()); });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1120));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    EXPECT_EQ(pProfFindByName(&env->profiles, "Roads")->attrMode, 2);
}

TEST_F(ProfileActions, WritesThatFailAreReportedAndChangeNothing) {
    Env env(false, false, {"", "", profileSection("Roads")});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // The profile file's place is taken by a folder: nothing can be written there.
    const std::string file = env.path("personal/cnvprofiles.ini");
    // The file has to go first, as a folder cannot be made over it. Roads was loaded when the Env
    // was built, so it stays in the list and can still be edited.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);

    win::onDialog("SAVE_PROFILE", [&](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "New"));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) { EXPECT_TRUE(d.click(kSaveAs)); });
    EXPECT_EQ(boCnvSetup(env), 0);
    // The new profile must not stay in the list when its file could not be written.
    EXPECT_EQ(iCnvGetProfileCount(env), 1);

    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(kReadNone));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // Still 1, the value from the file: the edit to 2 is taken into memory only if the write
    // succeeds.
    EXPECT_EQ(pProfFindByName(&env->profiles, "Roads")->attrMode, 1);

    // The answer is queued ahead because the question comes up inside boCnvSetup. Even after a
    // Yes, the failed delete leaves Roads as the current profile.
    win::answerNextMessageBox(IDYES);
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) { EXPECT_TRUE(d.click(kDelete)); });
    EXPECT_EQ(boCnvSetup(env), 0);
    EXPECT_EQ(std::string(sCnvGetCurrentProfile(env)), "Roads");

    const std::vector<std::string> boxes = boxTexts();
    // Nothing was cleared between the three runs, so their boxes stand in order. Each failure
    // names the file, while the question at index 2 is only counted.
    ASSERT_EQ(boxes.size(), 4u);  // save, store, the delete question, delete
    EXPECT_EQ(boxes[0], "The profile could not be saved in " + file);
    EXPECT_EQ(boxes[1], "The profile could not be saved in " + file);
    EXPECT_EQ(boxes[3], "The profile could not be deleted from " + file);
}

}  // namespace
