// The X-ref table of a profile in the setup dialog: choosing it in the settings-file
// picker (names, extension, rights per folder, new tables), the picker's own listing
// and deleting, and opening the table editor only on a table of one of the folders.
#include "platform/win/testing.h"
#include "setup_env.h"
#include "ui/setup/setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using setuptest::Env;
using setuptest::errors;
using setuptest::profileSection;

namespace {

namespace fs = std::filesystem;

// Covers the table of a profile from choosing it to editing it, with the picker run both through
// the setup dialog and directly by sCnvSelectSysFile. Typed names pass through the picker, get the
// table extension in the setup dialog and are then looked for in the system, common or personal
// folder, where rights decide about creating and deleting. Each case starts by resetting the
// window layer, and the tables must lie in their folders before the context is reopened. Errors
// arrive through the callback list of Env, questions as message boxes.
constexpr int kSys = 1120, kData = 1121, kWork = 1122, kName = 1060, kList = 1102, kDeleteFile = 1000;
// These are controls of SETUP_IMPORT, those above of the picker. Ids count per dialog: 1122 is the
// personal folder in the picker but an attribute mode in the setup dialog.
constexpr int kChooseXref = 1007, kEditTable = 1008, kXrefPath = 1137;

class XrefFile : public win::testing::LayerTest {};

// Writes a bare section header, enough for a table that is only looked for, listed or deleted.
void touch(const std::string &path) { testfiles::writeFile(path, "[Xref_Info]\r\n"); }

TEST_F(XrefFile, ChosenNameGetsTheTableExtensionAndNewTablesNeedTheRights) {
    struct Case {
        const char *typed;
        int radio;
        bool super;
        int answer;         // to the new-table question; 0: no question expected
        const char *error;  // to the error callback
        const char *file;   // the table stored in the profile; "" unchanged
        const char *folder;
    };
    // An extension that was typed is replaced, so roads and roads.txt both give roads.xrt.
    // Declining the question or lacking the rights leaves old.xrt in the profile.
    const Case cases[] = {
        {"roads", kWork, false, IDYES, "", "roads.xrt", "personal"},
        {"roads.txt", kWork, false, IDYES, "", "roads.xrt", "personal"},
        {"declined", kWork, false, IDNO, "", "", "personal"},
        {"s", kSys, false, 0, "You have to be super-user to write to the \\sys-didrectory.", "", "system"},
        {"c", kData, false, 0, "You have to be super-user to write to the common directory.", "", "common"},
        {"c", kData, true, IDYES, "", "c.xrt", "common"},
        {"s", kSys, true, IDYES, "", "s.xrt", "system"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // All cases share one test, so boxes and queued answers of the case before would otherwise
        // be counted here.
        win::reset();
        Env env(false, c.super, {"", "", profileSection("Roads", 1, "old.xrt", 1)});
        touch(env.path("personal/old.xrt"));
        // The old table can be written only once the constructor has made the folders; the new
        // context then finds it there.
        env.reopen();
        ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
        if (c.answer) win::answerNextMessageBox(c.answer);
        win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), "Select X-ref file:");
            EXPECT_TRUE(d.checked(kWork));
            EXPECT_TRUE(d.click(c.radio));
            EXPECT_TRUE(d.type(kName, c.typed));
            EXPECT_TRUE(d.ok());
        });
        // Accepted if it comes up; the test does not require that it does.
        win::onDialog("GET_PATH", [&](win::Dialog &d) { EXPECT_TRUE(d.ok()); });
        std::string shown;
        win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
            EXPECT_TRUE(d.click(kChooseXref));
            shown = d.text(kXrefPath);
            EXPECT_TRUE(d.ok());
        });
        // A refused or declined table does not make the setup fail; OK still saves the profile.
        EXPECT_EQ(boCnvSetup(env), 1);
        // Opening the context empties the list, so the first entry belongs to this case.
        EXPECT_EQ(errors().empty() ? std::string() : errors()[0], c.error);
        if (c.answer) {
            ASSERT_EQ(win::messageBoxes().size(), 1u);
            EXPECT_NE(win::messageBoxes()[0].text.find("does not exist. Create a new?"), std::string::npos);
        } else {
            EXPECT_TRUE(win::messageBoxes().empty());
        }
        const std::string stored = *c.file ? c.file : "old.xrt";
        const std::string where = *c.file ? c.folder : "personal";
        // The path was read inside the handler, while the dialog still existed.
        EXPECT_EQ(shown, env.path(where + "/" + stored));
        EXPECT_TRUE(fs::is_regular_file(env.path(where + "/" + stored)));
        EXPECT_NE(env.read("personal/cnvprofiles.ini").find("Xref_file=" + stored), std::string::npos);
    }
}

TEST_F(XrefFile, PickerRefusesNamesOutsideItsFolder) {
    Env env(false, false, {"", "", profileSection("Roads", 1, "", 1)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // One name each for the parent folder with a file, a subfolder, the parent folder alone and a
    // drive prefix.
    for (const char *typed : {"../x", "sub/x", "..", "c:x"}) {
        win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) {
            EXPECT_TRUE(d.type(kName, typed));
            EXPECT_TRUE(d.ok());
            // OK is refused by keeping the picker open, without a message, so the script has to
            // cancel it.
            EXPECT_TRUE(d.isOpen()) << typed;
            d.cancel();
        });
        win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
            EXPECT_TRUE(d.click(kChooseXref));
            EXPECT_EQ(d.text(kXrefPath), "");
            d.cancel();
        });
        EXPECT_EQ(boCnvSetup(env), 0);
    }
    // Where "../x" would have landed, seen from the personal folder.
    EXPECT_FALSE(fs::exists(env.path("x.xrt")));
    EXPECT_TRUE(win::messageBoxes().empty());
}

TEST_F(XrefFile, PickerListsTheFolderAndDeletesOnlyWhereAllowed) {
    Env env;
    // Written out of order and with one other extension, to show that the list is sorted and keeps
    // to the mask.
    for (const char *f : {"personal/b.xrt", "personal/a.xrt", "personal/c.txt", "common/k.xrt", "system/s.xrt"}) {
        touch(env.path(f));
    }
    // A folder whose name fits the mask is listed like a file.
    fs::create_directories(env.path("personal/dir.xrt"));
    // The ordinary user comes first: that pass deletes a.xrt and must leave k.xrt, which the
    // super-user's pass then deletes.
    for (bool super : {false, true}) {
        SCOPED_TRACE(super ? "super" : "user");
        win::reset();
        int folder = 0;
        win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) {
            EXPECT_EQ(d.text(kSys), "Sys");
            EXPECT_TRUE(d.enabled(kData));
            EXPECT_FALSE(d.enabled(kDeleteFile));
            if (!super) {
                EXPECT_EQ(d.items(kList), (std::vector<std::string>{"a.xrt", "b.xrt", "dir.xrt"}));
                EXPECT_TRUE(d.choose(kList, "a.xrt"));
                EXPECT_EQ(d.text(kName), "a.xrt");
                win::answerNextMessageBox(IDYES);
                EXPECT_TRUE(d.click(kDeleteFile));
                EXPECT_EQ(d.items(kList), (std::vector<std::string>{"b.xrt", "dir.xrt"}));
                // Deleting also empties the name field, so OK could not return the name of a file
                // that is gone.
                EXPECT_EQ(d.text(kName), "");
            }
            EXPECT_TRUE(d.click(kData));
            EXPECT_EQ(d.items(kList), std::vector<std::string>{"k.xrt"});
            EXPECT_TRUE(d.choose(kList, "k.xrt"));
            EXPECT_EQ(d.enabled(kDeleteFile), super);
            // The command itself keeps the rule, whatever state the button is in.
            win::answerNextMessageBox(IDYES);
            // Sent straight to the dialog, this reaches the command even when the button is
            // disabled. Yes is already queued, so only the rights check can keep the file.
            SendMessageA(d.hwnd(), WM_COMMAND, kDeleteFile, 0);
            EXPECT_EQ(fs::exists(env.path("common/k.xrt")), !super);
            if (super) touch(env.path("common/k.xrt"));
            EXPECT_TRUE(d.click(kSys));
            EXPECT_TRUE(d.choose(kList, "s.xrt"));
            EXPECT_FALSE(d.enabled(kDeleteFile));
            win::answerNextMessageBox(IDYES);
            SendMessageA(d.hwnd(), WM_COMMAND, kDeleteFile, 0);
            // Files in the system folder stay even for the super-user.
            EXPECT_TRUE(fs::exists(env.path("system/s.xrt")));
            EXPECT_TRUE(d.type(kName, "typed"));
            EXPECT_TRUE(d.ok());
        });
        const char *name = sCnvSelectSysFile("T", env->systemDir, env->personalDir, env->commonDir, "*.xrt", &folder,
                                             super ? 1 : 0);
        ASSERT_NE(name, nullptr);
        // The picker returns the name as typed; the extension is added by the setup dialog, not
        // here.
        EXPECT_STREQ(name, "typed");
        // 1 stands for the system folder, the last one chosen in the script.
        EXPECT_EQ(folder, 1);
        // The question's default answer is No.
        const auto &boxes = win::messageBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].text, "Delete this file ?");
        // With the second button as default, pressing Enter at once does not delete.
        EXPECT_EQ(boxes[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    }
    EXPECT_FALSE(fs::exists(env.path("personal/a.xrt")));

    // Without a common folder "Data" is off and its list empty; an empty OK gives "".
    win::reset();
    int folder = 3;
    win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) {
        EXPECT_FALSE(d.enabled(kData));
        EXPECT_TRUE(d.ok());
    });
    const char *name = sCnvSelectSysFile("T", env->systemDir, env->personalDir, "", "*.xrt", &folder, 0);
    ASSERT_NE(name, nullptr);
    // An empty name after OK differs from the null pointer that Cancel returns below.
    EXPECT_STREQ(name, "");
    win::onDialog("SELECTSYSFILE", [&](win::Dialog &d) { d.cancel(); });
    folder = 7;
    EXPECT_EQ(sCnvSelectSysFile("T", env->systemDir, env->personalDir, "", "*.xrt", &folder, 0), nullptr);
    // Cancel must leave the caller's folder value alone, and 7 would show a change.
    EXPECT_EQ(folder, 7);
}

std::vector<XrefEditorRequest> g_opened;
std::vector<std::string> g_openedPaths;
int recordEditor(HWND, const XrefEditorRequest &r) {
    g_opened.push_back(r);
    // The path is copied during the call, so the later checks do not depend on how long the
    // request's own path lives.
    g_openedPaths.push_back(r.path);
    return 1;
}

TEST_F(XrefFile, EditTableOpensOnlyTablesOfTheFolders) {
    struct Case {
        const char *xref;
        const char *file;  // created before the profiles load
        const char *error;
        int mode;  // 0: nothing opens
        bool editor = true;  // false: the built-in table editor opens
    };
    // The first three must not open: no file at all, a file one level above the folders, and one
    // that lies just in the working directory. The common folder gives mode 2 and the personal one
    // mode 3. The last row repeats the personal table without a hook.
    const Case cases[] = {
        {"missing.xrt", "", "ERROR: Cant locate 'missing.xrt'", 0},
        {"../t.xrt", "t.xrt", "ERROR: Cant locate '../t.xrt'", 0},
        {"w.xrt", "work/w.xrt", "ERROR: Cant locate 'w.xrt'", 0},
        {"c.xrt", "common/c.xrt", "", 2},
        {"p.xrt", "personal/p.xrt", "", 3},
        {"p.xrt", "personal/p.xrt", "", 0, false},
    };
    // Setting a null hook is the way to get the previous one, which is put back after the loop.
    XrefEditorHook before = pCnvSetXrefEditorHook(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xref);
        win::reset();
        g_opened.clear();
        g_openedPaths.clear();
        pCnvSetXrefEditorHook(c.editor ? recordEditor : nullptr);
        Env env(false, false, {"", "", profileSection("Roads", 1, c.xref, 1)});
        fs::create_directories(env.path("work"));
        if (*c.file) touch(env.path(c.file));
        // A same-named table in the working directory is not one of the folders'.
        const fs::path cwd = fs::current_path();
        // The context is reopened and the dialog run from here, so a lookup by bare name would
        // find w.xrt.
        fs::current_path(env.path("work"));
        env.reopen();
        ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
        int tableEditors = 0;
        win::onDialog("XREF_TABLE", [&](win::Dialog &d) {
            ++tableEditors;
            d.cancel();
        });
        win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
            EXPECT_TRUE(d.click(kEditTable));
            d.cancel();
        });
        EXPECT_EQ(boCnvSetup(env), 0);
        // Restored before the Env of this case is destroyed, since its destructor removes the
        // folder tree that contains the working directory.
        fs::current_path(cwd);
        EXPECT_EQ(errors().empty() ? std::string() : errors()[0], c.error);
        // The built-in editor opens just in the case without a hook; a table that is not found
        // opens neither.
        EXPECT_EQ(tableEditors, c.editor ? 0 : 1);
        // Must stop the test on a wrong count, because the first entry is read next.
        ASSERT_EQ(g_opened.size(), c.mode ? 1u : 0u);
        if (c.mode) {
            EXPECT_EQ(g_opened[0].mode, c.mode);
            EXPECT_EQ(g_openedPaths[0], env.path(c.file));
        }
    }
    pCnvSetXrefEditorHook(before);
}

}  // namespace
