// Help: the help file's path, and where a topic goes.
#include "fake_format.h"

using fake::FakeFormatTest;

namespace {

// Checks which help file is used, where a request for a topic ends up, and the text that sums up a
// profile's settings. The viewer stands in for the real help window and records its calls in this
// list as file#topic. The fixture empties the list and registers the viewer before each test, so
// the tests can compare the whole list.
std::vector<std::string> shown;

void viewer(const char *helpFile, const char *topic) {
    shown.push_back(std::string(helpFile) + "#" + topic);
}

class HelpTest : public FakeFormatTest {
protected:
    void SetUp() override {
        FakeFormatTest::SetUp();
        shown.clear();
        vCnvSetHelpViewer(viewer);
    }
    // The viewer and the owner's help path are set without a context, so they would outlive the
    // test and reach the next one if they were not put back.
    void TearDown() override {
        vCnvSetHelpViewer(nullptr);
        vCnvSetOwnerHelpFilePath("");
        FakeFormatTest::TearDown();
    }
};

}  // namespace

TEST_F(HelpTest, OwnerHelpPathOrTheFileBesideTheModule) {
    // The module's own file with the extension chm (here the test program's file).
    std::string beside = sCnvModulePath();
    // A dot before the last slash belongs to a folder and is no extension. With no dot at all,
    // rfind gives npos, the largest value, and substr then keeps the whole path.
    beside = beside.substr(0, beside.rfind('.') > beside.rfind('/') ? beside.rfind('.') : beside.size()) + ".chm";
    EXPECT_EQ(std::string(sCnvHelpFilePath()), beside);

    fake::writeFile(system + "/hv2cnv.chm", "");
    vCnvSetOwnerHelpFilePath(system.c_str());  // a folder that holds the help file
    EXPECT_EQ(std::string(sCnvHelpFilePath()), system + "/hv2cnv.chm");
    vCnvSetOwnerHelpFilePath(personal.c_str());  // a folder without it
    EXPECT_EQ(std::string(sCnvHelpFilePath()), beside);
    fake::writeFile(system + "/own.chm", "");
    vCnvSetOwnerHelpFilePath((system + "/own.chm").c_str());  // the file itself
    EXPECT_EQ(std::string(sCnvHelpFilePath()), system + "/own.chm");
}

TEST_F(HelpTest, TopicsGoToTheCallbackElseToTheHelpFile) {
    fake::writeFile(system + "/hv2cnv.chm", "");
    vCnvSetOwnerHelpFilePath(system.c_str());
    const std::string file = system + "/hv2cnv.chm";
    ConverterContext *ctx = newContext(0);
    vCnvShowHelpTopic("DlgFilter", ctx);
    vCnvShowHelpTopic("DlgXref", nullptr);
    // An empty or null topic must show nothing, so neither appears in the expected list.
    vCnvShowHelpTopic("", ctx);
    vCnvShowHelpTopic(nullptr, ctx);
    vCnvShowHelpHtmlTopic("intro");
    // The longest topic accepted: 254 characters, not counting the added .html.
    vCnvShowHelpHtmlTopic(std::string(254, 'h').c_str());
    vCnvShowHelpHtmlTopic(std::string(255, 'h').c_str());  // too long: ignored
    vCnvShowHelpHtmlTopic(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{file + "#DlgFilter", file + "#DlgXref", file + "#intro.html",
                                               file + "#" + std::string(254, 'h') + ".html"}));

    // With a documentation callback the help file is not used.
    shown.clear();
    vCnvSetOpenDocumentationCallback(ctx, fake::onDoc);
    vCnvShowHelpTopic("DlgSetup", ctx);
    // With the 18 characters of the prefix /hv2conv/contents/ this topic would come to 260.
    vCnvShowHelpTopic(std::string(242, 't').c_str(), ctx);  // too long for the callback: ignored
    EXPECT_EQ(fake::rec.docs, (std::vector<std::string>{"/hv2conv/contents/DlgSetup"}));
    EXPECT_TRUE(shown.empty());
    pCnvFree(ctx);
}

TEST_F(HelpTest, SettingsSummaryOfAReadingProfile) {
    fake::writeFile(personal + "/cnvprofiles.ini",
                    "[sel_CNVProfile]\r\nFormatId=18\r\nUseFilter=1\r\nAttrMode=3\r\n"
                    "[none_CNVProfile]\r\nFormatId=4242\r\nAttrMode=2\r\nUseXref=1\r\nXref_file=t.xrt\r\n");
    fake::writeFile(common + "/t.xrt", "");
    ConverterContext *ctx = newContext(0);
    char buf[512];
    ASSERT_TRUE(boCnvSetProfile(ctx, "sel"));
    boCnvGetSettingsInfo(ctx, buf, sizeof buf);
    EXPECT_STREQ(buf, "Current format: HLV (Halvok)\nFilter enabled\nAttributes selected from list\n");
    ASSERT_TRUE(boCnvSetProfile(ctx, "none"));
    boCnvGetSettingsInfo(ctx, buf, sizeof buf);
    // Id 4242 has no name, so the format stays blank, and the filter line of the earlier profile
    // is gone. The bare file name t.xrt is shown with the common folder in which it was found.
    EXPECT_EQ(std::string(buf),
              "Current format: \nNo attributes will be read\nUsing xref-table: " + common + "/t.xrt\n");
    pCnvFree(ctx);
}
