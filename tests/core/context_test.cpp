// Context creation, environment keys, locations and profiles.
#include "fake_format.h"

#include <sys/stat.h>

#include <clocale>

#include "comma_locale.h"
#include "core/profile.h"
#include "core/usrfmt.h"

using fake::FakeFormatTest;

TEST_F(FakeFormatTest, ContextPathsAndDefaults) {
    ConverterContext *ctx = pCnvInit2(personal.c_str(), system.c_str(), "", "", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::string(ctx->settingsIniPath), personal + "/hlv2cnv.ini");
    EXPECT_EQ(std::string(ctx->systemUserDefPath), system + "/cnvusrdef.ini");
    EXPECT_EQ(std::string(ctx->userDefPath), personal + "/cnvusrdef.ini");  // no common folder
    EXPECT_STREQ(ctx->commonProfilesPath, "");
    EXPECT_EQ(sCnvLocationFilePath(ctx, 2, "x.xrt"), nullptr);
    EXPECT_EQ(std::string(sCnvLocationFilePath(ctx, 1, "x.xrt")), system + "/x.xrt");
    EXPECT_STREQ(sCnvLocationFilePath(ctx, 7, "x.xrt"), "x.xrt");
    EXPECT_EQ(sProfIniPath(ctx, 4), nullptr);
    EXPECT_EQ(ctx->rowsInUseCount, 24);
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 1);  // no settings file: format 1
    EXPECT_EQ(ctx->objectAttrs, nullptr);
    EXPECT_EQ(ctx->currentProfile, &ctx->defaultProfile);
    EXPECT_STREQ(sCnvGetCurrentProfile(ctx), "");
    EXPECT_EQ(ctx->usePointClouds, 1);
    EXPECT_EQ(ctx->writeExtent.xmax, 0);
    EXPECT_EQ(pCnvGetUdata(ctx), nullptr);
    int marker = 0;
    vCnvSetUdata(ctx, &marker);
    EXPECT_EQ(pCnvGetUdata(ctx), &marker);
    EXPECT_EQ(pCnvFree(ctx), nullptr);

    ctx = pCnvInit2(personal.c_str(), system.c_str(), common.c_str(), "", 1);
    EXPECT_EQ(std::string(ctx->userDefPath), common + "/cnvusrdef.ini");
    EXPECT_NE(ctx->objectAttrs, nullptr);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, NoPersonalFolderMeansNoSettingsFileInTheWorkingDirectory) {
    // A settings file in the working directory is neither read nor written.
    struct WorkDir {
        std::filesystem::path saved = std::filesystem::current_path();
        ~WorkDir() { std::filesystem::current_path(saved); }
    } restore;
    std::filesystem::current_path(common);
    fake::writeFile(common + "/hlv2cnv.ini", "[HlvCnv2]\r\nformatid_imp=19\r\n");
    ConverterContext *ctx = pCnvInit2("", system.c_str(), "", "", 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(ctx->settingsIniPath, "");
    EXPECT_STREQ(ctx->userDefPath, "");
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 1);
    ctx->defaultProfile.formatId = 8;  // what an open would write back
    boCnvFileOpen(ctx, path("none.kfi").c_str(), "", 0);
    boCnvFileClose(ctx);
    EXPECT_EQ(fake::readFile(common + "/hlv2cnv.ini"), "[HlvCnv2]\r\nformatid_imp=19\r\n");
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, SystemModeFromThePersonalFolderName) {
    struct Case {
        std::string dir;
        int systemMode;
    };
    const Case cases[] = {{"", 1}, {personal + "/sys", 1}, {personal + "/SYS", 1},
                          {personal + "/Sys/", 1}, {personal + "/system", 0}, {personal, 0}};
    for (const Case &c : cases) {
        ConverterContext *ctx = pCnvInit(c.dir.c_str(), system.c_str(), "", 0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->systemMode, c.systemMode) << c.dir;
        EXPECT_EQ(ctx->settingsIniPath[0] == '\0', c.systemMode == 1) << c.dir;
        pCnvFree(ctx);
    }
}

TEST_F(FakeFormatTest, SettingsFileGivesFormatAndFileToScan) {
    fake::writeFile(personal + "/hlv2cnv.ini",
                    "[HlvCnv2]\r\nformatid_imp=19\r\nformatid_exp=77\r\nFileToScan=/data/a.sos\r\n");
    const std::string log = path("ctx.log");
    ConverterContext *reader = pCnvInit2(personal.c_str(), system.c_str(), "", "", 0);
    ConverterContext *writer = pCnvInit2(personal.c_str(), system.c_str(), "", log.c_str(), 1);
    EXPECT_EQ(iCnvGetCurrentFormatID(reader), 19);
    EXPECT_STREQ(reader->fileToScan, "/data/a.sos");
    // An id that nothing knows is kept by the default profile but never becomes current.
    EXPECT_EQ(iCnvGetCurrentFormatID(writer), 0);
    EXPECT_EQ(writer->defaultProfile.formatId, 77);
    EXPECT_EQ(writer->entries.write, nullptr);
    EXPECT_NE(fake::readFile(log).find("Hlv2conv: WARNING: format-id 77 not recognized. (missing plugin ?)"),
              std::string::npos);
    pCnvFree(reader);
    pCnvFree(writer);
    vLogSetFile("");
}

// Settings files that are no regular file are never read (a device would never end, a
// FIFO never open): the context is made with its defaults and says which and why.
TEST_F(FakeFormatTest, SettingsFilesThatAreNoRegularFileAreRefused) {
    namespace fs = std::filesystem;
    ASSERT_EQ(mkfifo((personal + "/hlv2cnv.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", personal + "/cnvprofiles.ini");
    fs::create_directory(common + "/cnvusrdef.ini");
    ConverterContext *ctx = newContext(1);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(iCnvGetProfileCount(ctx), 0);
    EXPECT_EQ(fake::rec.errors,
              (std::vector<std::string>{
                  "ERROR: The settings file " + personal + "/hlv2cnv.ini is not read (it is not a regular file)",
                  "ERROR: The settings file " + personal + "/cnvprofiles.ini is not read (it is not a regular file)",
                  "ERROR: The settings file " + common + "/cnvusrdef.ini is not read (it is a folder, not a file)"}));
    // Opening a file would store the format in the settings file: it is left alone.
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    EXPECT_TRUE(boCnvFileOpen(ctx, path("out.hlv").c_str(), "", 0));
    EXPECT_TRUE(fs::is_fifo(personal + "/hlv2cnv.ini"));
    boCnvFileClose(ctx);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, EnvironmentKeys) {
    ConverterContext *ctx = newContext(0);
    EXPECT_STREQ(sCnvGetEnv(ctx, "NEVER_SET"), "");
    vCnvSetEnv(ctx, "USE_POINTS", "no");
    EXPECT_EQ(ctx->usePoints, 0);
    EXPECT_STREQ(sCnvGetEnv(ctx, "USE_POINTS"), "no");
    EXPECT_TRUE(boCnvIsKindUsed(ctx, kKindLine));
    EXPECT_FALSE(boCnvIsKindUsed(ctx, kKindPoint));
    EXPECT_FALSE(boCnvIsKindUsed(ctx, 6));

    vCnvSetEnv(ctx, "SOSI.LINERESOLVE", "1");
    vCnvSetEnv(ctx, "SOSI.LINERESOLVE", "2");
    EXPECT_STREQ(sCnvGetEnv(ctx, "SOSI.LINERESOLVE"), "2");
    EXPECT_EQ(iAttrListCount(ctx->envList), 2);
    EXPECT_STREQ(sCnvGetEnv(ctx, "sosi.lineresolve"), "");  // names are case-sensitive

    // A value handed out stays valid while other keys are added (the list grows).
    const char *held = sCnvGetEnv(ctx, "SOSI.LINERESOLVE");
    for (int i = 0; i < 40; ++i) vCnvSetEnv(ctx, ("KEY" + std::to_string(i)).c_str(), "x");
    EXPECT_STREQ(held, "2");
    EXPECT_EQ(held, sCnvGetEnv(ctx, "SOSI.LINERESOLVE"));

    const std::string longKey(70, 'K');
    vCnvSetEnv(ctx, longKey.c_str(), "a");
    vCnvSetEnv(ctx, longKey.c_str(), "b");
    EXPECT_EQ(iAttrListCount(ctx->envList), 43);
    EXPECT_STREQ(sCnvGetEnv(ctx, longKey.c_str()), "b");

    struct Switch {
        const char *key;
        int ConverterContext::*member;
    };
    const Switch switches[] = {
        {"USE_LINES", &ConverterContext::useLines},
        {"USE_POLYGONS", &ConverterContext::usePolygons},
        {"USE_TEXTS", &ConverterContext::useTexts},
        {"USE_TRIANGLENETS", &ConverterContext::useTriangleNets},
        {"USE_POINTCLOUDS", &ConverterContext::usePointClouds},
        {"APPDATA_DIRECT", &ConverterContext::appDataDirect},
        {"SUPER", &ConverterContext::super},
        {"IMPORT_POINTCLOUD_AS_TRIANGLENET", &ConverterContext::importPointCloudAsTriangleNet},
        {"WRITE_TEXT_AND_POINT", &ConverterContext::writeTextAndPoint},
        {"SOSI.SPLITKVALITET", &ConverterContext::sosiSplitQuality},
        {"SOSI.IMPORTATTRIBUTESWITHPATH", &ConverterContext::sosiImportAttributesWithPath},
    };
    for (const Switch &s : switches) {
        vCnvSetEnv(ctx, s.key, " 42abc");
        EXPECT_EQ(ctx->*s.member, 42) << s.key;
        vCnvSetEnv(ctx, s.key, "99999999999");
        EXPECT_EQ(ctx->*s.member, 2147483647) << s.key;
    }

    // XREF_TABLE names a table file of the settings folders, found as a profile's is
    // (personal, then common, then system folder; never the working directory), else
    // expected in the system folder. A value with a folder is kept whole, for the open
    // to refuse it with a clear message rather than read another table of the same name.
    struct XrefCase {
        const char *value;
        const char *tableIn;  // folder the test puts roads.xrt in first, or null
        int location;
    };
    const XrefCase xrefCases[] = {
        {"roads.xrt", nullptr, 1},  // expected in the system folder
        {"roads.xrt", "system", 1},
        {"roads.xrt", "common", 2},
        {"roads.xrt", "personal", 3},
        {"C:\\tables\\roads.xrt", nullptr, -1},
        {"/tables/roads.xrt", nullptr, -1},
    };
    for (const XrefCase &c : xrefCases) {
        if (c.tableIn) fake::writeFile(path(c.tableIn) + "/roads.xrt", "[Xref_Info]\r\n");
        vCnvSetEnv(ctx, "XREF_TABLE", c.value);
        EXPECT_STREQ(ctx->defaultProfile.xrefFile, c.value) << c.value;
        EXPECT_EQ(ctx->defaultProfile.xrefLocation, c.location) << c.value << " " << (c.tableIn ? c.tableIn : "");
        EXPECT_EQ(ctx->defaultProfile.useXref, 1);
    }
    vCnvSetEnv(ctx, "XREF_TABLE", "");
    EXPECT_EQ(ctx->defaultProfile.useXref, 0);

    vCnvSetEnv(ctx, "ROOT", "/data");
    char text[64] = "%ROOT%/maps/%UNSET%x%";
    EXPECT_TRUE(boCnvExpandEnvVars(ctx, text, sizeof text));
    EXPECT_STREQ(text, "/data/maps/x%");
    // At most size characters of the text are read: a closing percent sign beyond them
    // ends no key.
    struct Expand {
        const char *text;
        int size;
        const char *expanded;
    };
    const Expand expands[] = {{"%ROOT%/abc", 8, "/data/a"},
                              {"ab%ROOT%", 5, "ab%R"},
                              {"ab%ROOT%", 9, "ab/data"}};
    for (const Expand &e : expands) {
        char buf[16] = {};
        sStrCopyN(buf, e.text, sizeof buf);
        boCnvExpandEnvVars(ctx, buf, e.size);
        EXPECT_STREQ(buf, e.expanded) << e.text << " " << e.size;
    }
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, FindLocationFileSearchesPersonalCommonSystem) {
    ConverterContext *ctx = newContext(0);
    int location = -5;
    EXPECT_EQ(sCnvFindLocationFile(ctx, "t.xrt", &location), nullptr);
    EXPECT_EQ(location, 0);
    fake::writeFile(system + "/t.xrt", "");
    EXPECT_EQ(std::string(sCnvFindLocationFile(ctx, "t.xrt", &location)), system + "/t.xrt");
    EXPECT_EQ(location, 1);
    fake::writeFile(common + "/t.xrt", "");
    sCnvFindLocationFile(ctx, "t.xrt", &location);
    EXPECT_EQ(location, 2);
    fake::writeFile(personal + "/t.xrt", "");
    sCnvFindLocationFile(ctx, "t.xrt", &location);
    EXPECT_EQ(location, 3);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ProfilesLoadPersonalFirst) {
    fake::writeFile(personal + "/cnvprofiles.ini",
                    "[roads_CNVProfile]\r\nFormatId=18\r\nXref_file=r.xrt\r\nUseXref=1\r\n"
                    "[hlv2conv_import_CNVProfile]\r\nFormatId=3\r\n"
                    "[notaprofile]\r\nFormatId=4\r\n");
    fake::writeFile(system + "/cnvprofiles.ini",
                    "[roads_CNVProfile]\r\nFormatId=1\r\n"
                    "[old_CNVProfile]\r\nXref=C:\\xrt\\legacy.xrt\r\nXref_file=other.xrt\r\nAttrMode=3\r\n"
                    "[old_Attributes]\r\nUsePoints=1\r\nPointAttrs=\"S_FCODE\" \"MY NAME\" \r\n"
                    "[oldFilter]\r\nPointUseObjects=1\r\n");
    fake::writeFile(system + "/legacy.xrt", "");
    const std::string log = path("prof.log");
    ConverterContext *ctx = newContext(0, log.c_str());
    ASSERT_EQ(iCnvGetProfileCount(ctx), 2);
    char name[100];
    ASSERT_TRUE(boCnvGetProfileNameByIndex(ctx, 0, name, sizeof name));
    EXPECT_STREQ(name, "roads");
    ASSERT_TRUE(boCnvGetProfileNameByIndex(ctx, 1, name, sizeof name));
    EXPECT_STREQ(name, "old");
    EXPECT_FALSE(boCnvGetProfileNameByIndex(ctx, 2, name, sizeof name));
    EXPECT_STREQ(name, "");

    Profile *roads = pProfFindByName(&ctx->profiles, "roads");
    EXPECT_EQ(roads->location, 3);
    EXPECT_EQ(roads->formatId, 18);
    EXPECT_EQ(roads->xrefLocation, -1);  // r.xrt exists nowhere
    Profile *old = pProfFindByName(&ctx->profiles, "old");
    EXPECT_STREQ(old->xrefFile, "legacy.xrt");
    EXPECT_EQ(old->xrefLocation, 1);
    EXPECT_EQ(old->formatId, 1);
    EXPECT_NE(fake::readFile(log).find("Warning: 1 duplicate profile-names exists! (duplicates skipped)"),
              std::string::npos);

    // Attribute choice of the selection mode, and the filter's use-objects switches.
    ASSERT_TRUE(boCnvSetProfile(ctx, "old"));
    EXPECT_TRUE(boCnvIsAttrWanted(ctx, kKindPoint, "S_FCODE"));
    EXPECT_TRUE(boCnvIsAttrWanted(ctx, kKindPoint, "MY"));
    EXPECT_TRUE(boCnvIsAttrWanted(ctx, kKindPoint, "NAME"));
    EXPECT_FALSE(boCnvIsAttrWanted(ctx, kKindLine, "S_FCODE"));
    EXPECT_FALSE(boCnvIsAttrWanted(ctx, kKindPoint, "-"));
    EXPECT_EQ(boGr_FilterGetUseObjects(pGrFilterPart(old->filter, kKindPoint)), 1);
    EXPECT_EQ(boGr_FilterGetUseObjects(pGrFilterPart(old->filter, kKindLine)), 0);

    EXPECT_FALSE(boCnvSetProfile(ctx, "ROADS"));
    EXPECT_STREQ(sCnvGetCurrentProfile(ctx), "old");
    ASSERT_TRUE(boCnvSetProfile(ctx, "roads"));
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 18);
    ASSERT_TRUE(boCnvSetProfile(ctx, nullptr));
    EXPECT_EQ(ctx->currentProfile, &ctx->defaultProfile);
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 1);
    pCnvFree(ctx);
    vLogSetFile("");
}

TEST_F(FakeFormatTest, ObjectFilterOfAProfile) {
    fake::writeFile(personal + "/cnvprofiles.ini",
                    "[f_CNVProfile]\r\nUseFilter=1\r\nAttrMode=2\r\n"
                    "[fFilter]\r\nPointUseObjects=1\r\nPointActive=1\r\nPointField=S_OBJID\r\n"
                    "PointCount=1\r\nPointFrom1=10\r\nPointTo1=20\r\n"
                    "LineUseObjects=1\r\nLineActive=0\r\n");
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvSetProfile(ctx, "f"));
    AttributeList *list = pAttrListNew(2);
    boAttrListAdd(list, "S_FCODE", "15", 1);
    EXPECT_FALSE(boCnvIsObjectSelected(ctx, kKindPoint, list));  // lacks S_OBJID
    boAttrListAdd(list, "S_OBJID", "15", 1);
    EXPECT_TRUE(boCnvIsObjectSelected(ctx, kKindPoint, list));
    EXPECT_TRUE(boCnvIsObjectSelected(ctx, kKindLine, list));  // part uses objects, inactive
    EXPECT_FALSE(boCnvIsObjectSelected(ctx, kKindText, list));  // part uses no objects
    EXPECT_TRUE(boCnvFilterAcceptsValue(ctx, kKindPoint, "S_OBJID", "12"));
    EXPECT_FALSE(boCnvFilterAcceptsValue(ctx, kKindPoint, "S_OBJID", "21"));
    EXPECT_FALSE(boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", "12"));
    EXPECT_FALSE(boCnvFilterAcceptsValue(ctx, kKindText, "S_OBJID", "12"));
    EXPECT_TRUE(boCnvFilterAcceptsValue(ctx, kKindLine, "S_FCODE", "x"));
    EXPECT_FALSE(boCnvIsAttrWanted(ctx, kKindPoint, "S_FCODE"));  // mode 2
    vAttrListFree(list);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ValueCatalogueKeepsFirstFiveHundredValues) {
    ValueCatalogue *cat = pValCatNew();
    for (int i = 0; i < 502; ++i) boValCatAdd(cat, "S_FCODE", std::to_string(i).c_str(), kKindLine);
    boValCatAdd(cat, "S_FCODE", "7", kKindLine);
    ValueCatalogueEntry *e = pValCatFind(cat, "S_FCODE", kKindLine);
    ASSERT_NE(e, nullptr);
    int count = 0;
    for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e)) {
        EXPECT_EQ(std::string(v), std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 500);
    EXPECT_EQ(pValCatFind(cat, "S_FCODE", kKindPoint), nullptr);
    vValCatFree(cat);
}

TEST_F(FakeFormatTest, CreationResetsADecimalCommaLocale) {
    testlocale::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma available";
    const std::string log = path("locale.log");
    ConverterContext *ctx = newContext(0, log.c_str());
    EXPECT_STREQ(localeconv()->decimal_point, ".");
    EXPECT_NE(fake::readFile(log).find("hv2cnv: locale has been reset."), std::string::npos);
    pCnvFree(ctx);
    vLogSetFile("");
}
