// The attribute selection and filter dialogs of the setup dialog on the HLV sample:
// the scanned names and values, the lists they edit, and what OK and Cancel keep.
#include "base/str.h"
#include "core/filter.h"
#include "platform/win/testing.h"
#include "setup_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using setuptest::Env;
using setuptest::profileSection;

namespace {

namespace fs = std::filesystem;

// Drives the attribute and filter dialogs by script and checks what the profile, the context and
// the ini files hold afterwards. A test builds an Env from a profile text, selects the profile and
// registers one handler per dialog; these must be in place before boCnvSetup opens SETUP_IMPORT. A
// click in one handler opens the next dialog, so control runs from the setup dialog inwards
// although the handlers are written innermost first. Scanned names and values are shared through
// the context's value catalogue, while OK and Cancel decide level by level what reaches the
// profile.
const std::string &kSample = setuptest::sampleHlv();

class ScanDialogs : public setuptest::DialogTest {};

// Swaps the two settings that profileSection writes with fixed values. The lengths 11 and 10 cover
// "UseFilter=0" and "AttrMode=1" exactly, so both texts must stay in step with profileSection; if
// one is not found, replace throws on npos.
std::string hlvProfile(int attrMode, int useFilter) {
    std::string s = profileSection("Roads", 18);
    s.replace(s.find("UseFilter=0"), 11, "UseFilter=" + std::to_string(useFilter));
    s.replace(s.find("AttrMode=1"), 10, "AttrMode=" + std::to_string(attrMode));
    return s;
}

// Must be registered before the click that opens the file dialog. The path goes back as a list
// with one entry, and the title is checked on the way.
void answerSample() {
    win::onFileDialog([](win::FileDialog &f) {
        EXPECT_EQ(f.title(), "Select file to scan:");
        EXPECT_TRUE(f.okPaths(std::vector<std::string>{kSample}));
    });
}

// Returns the names of one object kind in the order the selection holds them, so a caller that
// compares contents sorts first.
std::vector<std::string> names(AttributeSelection *sel, int kind) {
    std::vector<std::string> out;
    for (AttrSelNode *n = pAttrSelFirst(sel, kind); n; n = pAttrSelNext(n)) out.push_back(sAttrSelNodeName(n));
    return out;
}

TEST_F(ScanDialogs, AttributeNamesComeFromTheScanAndOkStoresThem) {
    Env env(false, false, {"", "", hlvProfile(3, 0)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    answerSample();
    win::onDialog("ATTRIBS_CHOOSE", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Attribute filter");
        EXPECT_EQ(d.text(1090), "");
        EXPECT_TRUE(d.click(1001));
        EXPECT_EQ(d.text(1090), kSample);
        EXPECT_TRUE(d.click(1014));
        // Each name is listed once, although S_FCODE occurs in the sample with two values, 4120
        // and 4121.
        EXPECT_EQ(d.items(1040), (std::vector<std::string>{"S_FCODE", "S_OBJID"}));
        // Five adds leave three rows: the second S_FCODE is a duplicate, s_fcode counts as a
        // different name because case matters, and the empty name is not taken.
        for (const char *name : {"S_FCODE", "S_FCODE", "s_fcode", "Extra", ""}) {
            EXPECT_TRUE(d.type(1040, name));
            EXPECT_TRUE(d.click(1005));
        }
        EXPECT_EQ(d.count(1102), 3);
        EXPECT_TRUE(d.choose(1102, "S_FCODE"));
        // The row is read before the removal because the list's order is not assumed. Afterwards
        // the row above is selected: removing row 2 selects row 1, and removing row 0 leaves row 0
        // selected.
        const int removed = d.selection(1102);
        EXPECT_TRUE(d.click(1006));
        EXPECT_EQ(d.count(1102), 2);
        EXPECT_EQ(d.selection(1102), removed > 0 ? removed - 1 : 0);
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("ATTRIBS_MAIN", [&](win::Dialog &d) {
        EXPECT_FALSE(d.checked(1020));
        // The button that opens the name list follows the switch 1020, so the switch has to be
        // clicked first.
        EXPECT_FALSE(d.enabled(1000));
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1000));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.checked(1122));
        EXPECT_TRUE(d.click(1011));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    AttributeSelection *sel = env->currentProfile->selection;
    EXPECT_EQ(iAttrSelGetUse(sel, kKindLine), 1);
    std::vector<std::string> got = names(sel, kKindLine);
    // Byte order puts "Extra" before "s_fcode", since capitals sort before small letters.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Extra", "s_fcode"}));
    const std::string file = env.read("personal/cnvprofiles.ini");
    EXPECT_NE(file.find("[Roads_Attributes]"), std::string::npos) << file;
    EXPECT_NE(file.find("UseLines=1"), std::string::npos) << file;

    // Cancel in the main dialog keeps the names chosen but not the switches.
    win::onDialog("ATTRIBS_CHOOSE", [&](win::Dialog &d) {
        EXPECT_EQ(d.text(1090), kSample);  // same format: the file stays
        // The combo still offers the two scanned names; Extra and s_fcode were typed and went into
        // the selection alone.
        EXPECT_EQ(d.count(1040), 2);
        EXPECT_TRUE(d.type(1040, "More"));
        EXPECT_TRUE(d.click(1005));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("ATTRIBS_MAIN", [&](win::Dialog &d) {
        EXPECT_TRUE(d.checked(1020));
        // The list is opened before the switch goes off, because its button is disabled while 1020
        // is unchecked.
        EXPECT_TRUE(d.click(1000));
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.cancel());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1011));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    sel = env->currentProfile->selection;
    EXPECT_EQ(iAttrSelGetUse(sel, kKindLine), 1);
    // Extra and s_fcode from the first round, plus More: OK in the inner dialog stores the names
    // even though the outer one is cancelled.
    EXPECT_EQ(names(sel, kKindLine).size(), 3u);
}

TEST_F(ScanDialogs, FileToScanOfAnotherFormatIsForgottenAndAMissingOneIsReported) {
    Env env(false, false, {"", "", hlvProfile(3, 0)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    // The profile is of format 18 and this name has another format's extension. The file need not
    // exist, since the name should be dropped before a scan.
    sStrCopyN(env->fileToScan, env.path("other.kof").c_str(), kCnvPathSize);
    env->valueCatalogue = pValCatNew();
    // A stale entry that would show up in the name combo if the catalogue outlived the forgotten
    // file.
    boValCatAdd(env->valueCatalogue, "Old", "1", kKindLine);
    win::onDialog("ATTRIBS_CHOOSE", [&](win::Dialog &d) {
        EXPECT_EQ(d.text(1090), "");
        EXPECT_EQ(d.count(1040), 0);
        d.cancel();
    });
    win::onDialog("ATTRIBS_MAIN", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1000));
        d.cancel();
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1011));
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // The name is cleared when the dialog opens, so cancelling all three dialogs does not bring it
    // back.
    EXPECT_STREQ(env->fileToScan, "");

    // A file to scan that is not there (from hlv2cnv.ini, say): a box, the catalogue stays.
    const std::string missing = env.path("gone.hlv");
    sStrCopyN(env->fileToScan, missing.c_str(), kCnvPathSize);
    boValCatAdd(env->valueCatalogue, "Kept", "1", kKindLine);
    win::onDialog("FILTER_DEFINE", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1000));
        // Exactly one key: "Old" went with the forgotten file, and the failed scan leaves "Kept"
        // in place.
        EXPECT_EQ(d.items(1042), std::vector<std::string>{"Kept"});
        d.cancel();
    });
    win::onDialog("FILTER_MAIN", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        // The click toggles, so it is made just when the box is off; 1001 needs it on.
        if (!d.checked(1032)) {
            EXPECT_TRUE(d.click(1032));
        }
        EXPECT_TRUE(d.click(1001));
        d.cancel();
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1001));
        d.cancel();
    });
    EXPECT_EQ(boCnvSetup(env), 0);
    // The count covers both runs of the setup, so forgetting the first file raised no box.
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_EQ(win::messageBoxes()[0].text, "ERROR: Cant locate '" + missing + "'");
}

TEST_F(ScanDialogs, FilterDefinitionTakesScannedKeysAndValues) {
    Env env(false, false, {"", "", hlvProfile(1, 1)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    answerSample();
    // One handler serves both openings of the definition dialog, and this counter tells them
    // apart.
    int visits = 0;
    win::onDialog("FILTER_DEFINE", [&](win::Dialog &d) {
        ++visits;
        if (visits == 1) {
            EXPECT_EQ(d.caption(), "Filter definition");
            EXPECT_EQ(d.columnTitle(1102, 0), "From");
            EXPECT_EQ(d.columnTitle(1102, 1), "To");
            EXPECT_EQ(d.columnWidth(1102, 0), 120);
            EXPECT_TRUE(d.click(1001));
            EXPECT_EQ(d.text(1090), kSample);
            EXPECT_TRUE(d.click(1000));
            EXPECT_EQ(d.items(1042), (std::vector<std::string>{"S_FCODE", "S_OBJID"}));
            EXPECT_TRUE(d.focus(1042));
            EXPECT_TRUE(d.type(1042, "S_FCODE"));
            // Moving the focus away from the key combo is what loads the values of the typed key;
            // without this step the list would not belong to S_FCODE.
            EXPECT_TRUE(d.focus(1040));
            EXPECT_EQ(d.items(1040), (std::vector<std::string>{"4120", "4121"}));
            struct Add {
                const char *from, *to;
            };
            // Four adds give three rows. A lone "To" value is moved to "From", so the second row
            // reads 4121 and empty, and a pair with both sides empty is refused.
            for (Add a : {Add{"4120", ""}, Add{"", "4121"}, Add{"1", "9"}, Add{"", ""}}) {
                EXPECT_TRUE(d.type(1040, a.from));
                EXPECT_TRUE(d.type(1041, a.to));
                EXPECT_TRUE(d.click(1009));
            }
            EXPECT_EQ(d.count(1102), 3);
            EXPECT_EQ(d.cellText(1102, 1, 0), "4121");
            EXPECT_EQ(d.cellText(1102, 1, 1), "");
            EXPECT_FALSE(d.enabled(1004));
            // Row 2 is the pair 1 to 9. Adding 5 to 6 makes four rows, and 1004 then removes the
            // selected one, which brings the count back to three.
            EXPECT_TRUE(d.clickRow(1102, 2));
            EXPECT_TRUE(d.enabled(1004));
            EXPECT_TRUE(d.type(1040, "5"));
            EXPECT_TRUE(d.type(1041, "6"));
            EXPECT_TRUE(d.click(1009));
            EXPECT_TRUE(d.click(1004));
            EXPECT_EQ(d.count(1102), 3);
            EXPECT_TRUE(d.click(1121));
            EXPECT_TRUE(d.ok());
        } else {
            // Leaving the key combo changes the key at once; Cancel puts it back.
            EXPECT_EQ(d.text(1042), "S_FCODE");
            EXPECT_TRUE(d.checked(1121));
            EXPECT_TRUE(d.focus(1042));
            EXPECT_TRUE(d.type(1042, "S_OBJID"));
            EXPECT_TRUE(d.focus(1040));
            EXPECT_EQ(d.items(1040), (std::vector<std::string>{"Sti", "Storgata"}));
            EXPECT_TRUE(d.cancel());
        }
    });
    win::onDialog("FILTER_MAIN", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Filters");
        // A profile without a filter section reads no kind's objects.
        EXPECT_FALSE(d.checked(1020));
        EXPECT_FALSE(d.enabled(1032));
        // The switches open up in a chain: 1020 enables the filter box 1032, and that enables the
        // definition button 1001.
        EXPECT_TRUE(d.click(1020));
        EXPECT_FALSE(d.checked(1032));
        EXPECT_FALSE(d.enabled(1001));
        EXPECT_TRUE(d.click(1032));
        EXPECT_TRUE(d.enabled(1001));
        EXPECT_TRUE(d.click(1001));
        // The second opening takes the other branch of the FILTER_DEFINE handler and must see what
        // the first one stored.
        EXPECT_TRUE(d.click(1001));
        // A kind whose objects are off keeps its filter box, disabled.
        EXPECT_FALSE(d.checked(1029));
        EXPECT_FALSE(d.enabled(1033));
        EXPECT_FALSE(d.enabled(1002));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SETUP_IMPORT", [&](win::Dialog &d) {
        EXPECT_TRUE(d.checked(1020));
        EXPECT_TRUE(d.enabled(1001));
        EXPECT_TRUE(d.click(1001));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    EXPECT_EQ(visits, 2);
    GrFilterPart *lines = pGrFilterPart(env->currentProfile->filter, kKindLine);
    // S_OBJID was set during the second visit, so this name shows that Cancel restored the key.
    EXPECT_STREQ(sGr_FilterGetFieldName(lines), "S_FCODE");
    EXPECT_EQ(boGr_FilterGetExclude(lines), 1);
    EXPECT_EQ(boGr_FilterGetActive(lines), 1);
    ASSERT_EQ(iGr_FilterCount(lines), 3);
    char from[100], to[100];
    // The rows left after the edits: 4121 has moved to the "From" side, and 5 to 6 has taken the
    // place of 1 to 9.
    const char *want[3][2] = {{"4120", ""}, {"4121", ""}, {"5", "6"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(boGr_FilterGetItem(lines, i, from, sizeof from, to, sizeof to));
        EXPECT_STREQ(from, want[i][0]);
        EXPECT_STREQ(to, want[i][1]);
    }
    EXPECT_EQ(boGr_FilterGetUseObjects(pGrFilterPart(env->currentProfile->filter, kKindPolygon)), 0);
    EXPECT_NE(env.read("personal/hlv2cnv.ini").find("FileToScan=" + kSample), std::string::npos);
    const std::string file = env.read("personal/cnvprofiles.ini");
    // The filter section joins its suffix to the profile name without an underscore, unlike
    // [Roads_Attributes].
    EXPECT_NE(file.find("[RoadsFilter]"), std::string::npos) << file;
    EXPECT_NE(file.find("LineField=S_FCODE"), std::string::npos) << file;
}

}  // namespace
