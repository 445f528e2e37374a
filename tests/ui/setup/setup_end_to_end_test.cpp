// Profiles made in the settings dialogs, read back by an independent ini parser and used
// by the example host; and the format list of the setup dialog per direction.
#include "base/str.h"
#include "core/formats.h"
#include "core/plugin.h"
#include "formats/cadgis/open_tools.h"
#include "platform/win/testing.h"
#include "setup_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using setuptest::Env;
using setuptest::profileSection;

namespace {

namespace fs = std::filesystem;

// Checks that what the dialogs save also works outside them. makeProfile runs the whole dialog
// chain once on a selected profile and leaves the ini files and a new table in the personal
// folder; one test then converts the sample with the host program, and another has Python's
// configparser read the same files. The remaining tests compare the format combo with the formats,
// plug-ins and user formats that suit the context's direction. They check that a pick sets the
// profile's format id and that an unknown or plug-in id survives the opening of the dialog.
const std::string &kSample = setuptest::sampleHlv();
using Outcome = opentools::ToolRun;
using opentools::run;

class SetupEndToEnd : public setuptest::DialogTest {};

// Through the dialogs: a filter keeping lines of S_FCODE 4120, reading only S_FCODE of
// lines, and a new X-ref table.
void makeProfile(Env &env) {
    // Set directly in the context, so that the scan button finds a file and no file dialog has to
    // be answered.
    sStrCopyN(env->fileToScan, kSample.c_str(), kCnvPathSize);
    win::onDialog("FILTER_DEFINE", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1000));
        EXPECT_TRUE(d.focus(1042));
        EXPECT_TRUE(d.type(1042, "S_FCODE"));
        EXPECT_TRUE(d.focus(1040));
        // The value can be chosen because leaving the key combo has just filled this list with the
        // values of S_FCODE.
        EXPECT_TRUE(d.choose(1040, "4120"));
        EXPECT_TRUE(d.click(1009));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("FILTER_MAIN", [](win::Dialog &d) {
        // The order matters for the first three: objects on, filter on, then the definition. The
        // last three switch on the other object kinds, which start off in a profile without a
        // filter section; otherwise the conversion would drop them.
        for (int id : {1020, 1032, 1001, 1029, 1030, 1031}) EXPECT_TRUE(d.click(id)) << id;
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("ATTRIBS_CHOOSE", [](win::Dialog &d) {
        // No scan is asked for here. The filter dialog is opened first and has already scanned the
        // file, so the name is there to choose.
        EXPECT_TRUE(d.choose(1040, "S_FCODE"));
        EXPECT_TRUE(d.click(1005));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("ATTRIBS_MAIN", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1000));
        EXPECT_TRUE(d.ok());
    });
    win::onDialog("SELECTSYSFILE", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "roads"));
        EXPECT_TRUE(d.ok());
    });
    // Queued for the question whether to create the table, since roads.xrt does not exist yet.
    win::answerNextMessageBox(IDYES);
    win::onDialog("SETUP_IMPORT", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1001));
        // Selects the attribute mode that is stored as AttrMode=3; the profile starts with 1.
        EXPECT_TRUE(d.click(1122));
        EXPECT_TRUE(d.click(1011));
        // Table use is off in the starting profile, so it is switched on before the table is
        // chosen.
        EXPECT_TRUE(d.click(1022));
        EXPECT_TRUE(d.click(1007));
        EXPECT_TRUE(d.ok());
    });
    // A failed ASSERT leaves just this helper, and the calling test goes on, so later checks may
    // then fail as a consequence.
    ASSERT_EQ(boCnvSetup(env), 1);
}

TEST_F(SetupEndToEnd, ProfileMadeInTheDialogsDrivesTheExampleHost) {
    Env env(false, false, {"", "", profileSection("Roads", 18)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    makeProfile(env);
    ASSERT_TRUE(fs::is_regular_file(env.path("personal/roads.xrt")));

    const std::string out = env.path("out.hlv");
    // The host runs as a process of its own and knows the profile from the two folders alone, so
    // nothing left in this context's memory can help it.
    const Outcome r = run(std::string(HV2CONV_PATH) + " --system " + env.path("system") + " --personal " +
                          env.path("personal") + " --import-profile Roads " + kSample + " " + out);
    // Stops here on failure, with the program's output as the message, because the output file may
    // then not exist.
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string hlv = testfiles::readFile(out);
    // Line 1001 (4120) passes the filter, 1002 (4121) does not; the other kinds stay.
    EXPECT_NE(hlv.find(":L 1001"), std::string::npos) << hlv;
    EXPECT_EQ(hlv.find(":L 1002"), std::string::npos) << hlv;
    EXPECT_NE(hlv.find(":Y 2001"), std::string::npos) << hlv;
    EXPECT_NE(hlv.find(":P 3001"), std::string::npos) << hlv;
}

TEST_F(SetupEndToEnd, WrittenFilesParseAsStrictIni) {
    // A shell status other than 0 means that python3 or its configparser is not to be had, and the
    // test is skipped rather than failed.
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    Env env(false, false, {"", "", profileSection("Roads", 18)});
    ASSERT_EQ(boCnvSetProfile(env, "Roads"), 1);
    makeProfile(env);
    const std::string script = env.path("check.py");
    // Strict mode turns a repeated section or key into an error, optionxform keeps the case of the
    // keys, and without interpolation a percent sign is plain text. The section list is compared
    // as a whole, so an extra or misplaced section fails too. Each assert carries the values it
    // found.
    testfiles::writeFile(script,
                         "import configparser, sys\n"
                         "def load(path):\n"
                         "    c = configparser.ConfigParser(strict=True, interpolation=None)\n"
                         "    c.optionxform = str\n"
                         "    with open(path, encoding='cp1252') as f:\n"
                         "        c.read_file(f)\n"
                         "    return c\n"
                         "p = load(sys.argv[1])\n"
                         "assert p.sections() == ['Roads_CNVProfile', 'RoadsFilter', 'Roads_Attributes'], p.sections()\n"
                         "r = p['Roads_CNVProfile']\n"
                         "assert (r['Xref_file'], r['FormatId'], r['UseXref'], r['UseFilter'], r['AttrMode']) == "
                         "('roads.xrt', '18', '1', '1', '3'), dict(r)\n"
                         "f = p['RoadsFilter']\n"
                         "assert (f['LineField'], f['LineCount'], f['LineFrom1'], f['LineActive']) == "
                         "('S_FCODE', '1', '4120', '1'), dict(f)\n"
                         "a = p['Roads_Attributes']\n"
                         "assert a['UseLines'] == '1' and a['LineAttrs'].strip() == '\"S_FCODE\"', dict(a)\n"
                         "s = load(sys.argv[2])\n"
                         "assert s['HlvCnv2']['FileToScan'] == sys.argv[3], dict(s['HlvCnv2'])\n");
    // The arguments follow the script's order: the profiles, the program settings, and the path
    // that FileToScan must equal. A failed assert ends Python with a status other than 0, and its
    // message lands in the test output.
    const Outcome r = run("python3 " + script + " " + env.path("personal/cnvprofiles.ini") + " " +
                          env.path("personal/hlv2cnv.ini") + " " + kSample);
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(SetupEndToEnd, FormatListHoldsTheDirectionsFormatsAndAPickTakesItsId) {
    Env env(true, false, {"", "", profileSection("Out", 9999)});
    ASSERT_EQ(boCnvSetProfile(env, "Out"), 1);
    std::vector<std::string> expected;
    // Built in index order, so the comparison with the combo checks the order of the formats as
    // well as the names.
    for (int i = 0; i < iCnvFormatCount(env); ++i) expected.push_back(sCnvFormatName(env, iCnvFormatIdByIndex(env, i)));
    win::onDialog("SETUP_EXPORT", [&](win::Dialog &d) {
        // These controls belong to the import side and must be missing from the export dialog, not
        // merely disabled.
        for (int id : {1132, 1020, 1133, 1120, 1138}) EXPECT_FALSE(d.exists(id)) << id;
        std::vector<std::string> items = d.items(1040);
        EXPECT_EQ(items, expected);
        // An unknown id shows format 1 and keeps the id until another is picked.
        EXPECT_EQ(d.text(1040), sCnvFormatName(env, 1));
        EXPECT_TRUE(d.choose(1040, "HLV (Halvok)"));
        EXPECT_TRUE(d.enabled(1002));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(boCnvSetup(env), 1);
    // The pick replaces 9999 by 18, both in the profile and as the context's current format.
    EXPECT_EQ(env->currentProfile->formatId, 18);
    EXPECT_EQ(iCnvCurrentFormatId(env), 18);
    EXPECT_NE(env.read("personal/cnvprofiles.ini").find("FormatId=18"), std::string::npos);
}

// Plug-ins usable in the direction and user formats the direction allows are offered
// under their ids; a plug-in profile opens on its own item, not on format 1.
TEST_F(SetupEndToEnd, FormatListOffersUsablePluginsAndTheDirectionsUserFormats) {
    // The process id keeps parallel test runs apart; leftovers in a folder of the same name are
    // overwritten.
    const fs::path folder = fs::temp_directory_path() / ("hvsetup_plugins_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char *name : {"cnvpl_rec.so", "cnvpl_exp.so"})
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / name, folder / name, fs::copy_options::overwrite_existing);
    vPluginSetTestFolder(folder.c_str());
    // The id is worked out from the full path, so it has to be taken from the copy in the test
    // folder and not from the build folder.
    const int recId = iPluginIdFromPath((folder / "cnvpl_rec.so").c_str());
    // "import" and "export" are stored crosswise: "export" is the importable switch.
    const std::string defs = "[format_500]\r\nid=Readable\r\nexport=1\r\nimport=0\r\n"
                             "[format_501]\r\nid=Writable\r\nexport=0\r\nimport=1\r\n";
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "export" : "import");
        Env env(writing, false, {"", "", profileSection("Rec", recId)});
        testfiles::writeFile(env.path("common/cnvusrdef.ini"), defs);
        // The constructor creates the folders and opens the context in one go, so the user formats
        // can be written only afterwards and are seen by a new context.
        env.reopen();
        ASSERT_EQ(boCnvSetProfile(env, "Rec"), 1);
        // When writing, a plug-in's name carries the suffix "(export)".
        const std::string ownPlugin = writing ? "Test recorder (export)" : "Test recorder";
        win::onDialog(writing ? "SETUP_EXPORT" : "SETUP_IMPORT", [&](win::Dialog &d) {
            const std::vector<std::string> items = d.items(1040);
            auto has = [&](const std::string &name) { return std::find(items.begin(), items.end(), name) != items.end(); };
            EXPECT_EQ(d.text(1040), ownPlugin);
            EXPECT_EQ(has("Test export only (export)"), writing);
            // The plain name must appear in neither direction: when importing the plug-in is left
            // out, and when exporting it has the suffix.
            EXPECT_FALSE(has("Test export only"));
            EXPECT_EQ(has("Readable"), !writing);
            EXPECT_EQ(has("Writable"), writing);
            EXPECT_TRUE(d.choose(1040, writing ? "Writable" : "Readable"));
            // Picking a user format and then the plug-in again must lead back to exactly recId.
            EXPECT_TRUE(d.choose(1040, ownPlugin));
            EXPECT_TRUE(d.ok());
        });
        EXPECT_EQ(boCnvSetup(env), 1);
        EXPECT_EQ(env->currentProfile->formatId, recId);
    }
    // The folder setting is shared by the whole process, so it is reset before the folder goes,
    // and later tests do not look there.
    vPluginSetTestFolder(nullptr);
    std::error_code ec;
    // With an error code a failed removal does not throw, so cleaning up cannot fail the test.
    fs::remove_all(folder, ec);
}

}  // namespace
