// Profiles: saving, reloading and deleting across the three folders, copies and
// resets.
#include "fake_format.h"

#include "core/profile.h"

using fake::FakeFormatTest;

namespace {

// A profile appended to the context's list, reset (new filter and selection) and named.
Profile *addProfile(ConverterContext *ctx, const std::string &name) {
    // The list provides the node's storage, so the new profile belongs to the context and the
    // callers do not free it themselves.
    auto *prof = static_cast<Profile *>(pSLinkNew(&ctx->profiles, nullptr, nullptr));
    // The reset supplies the filter and selection that callers change straight away, and sets
    // defaults such as format 1, so callers assign their own values afterwards.
    pProfReset(prof);
    sStrCopyN(prof->profileName, name.c_str(), kProfNameSize);
    return prof;
}

// Everything a profile stores, as one comparable text.
std::string describe(Profile *p) {
    // The name must come first and be followed by a space: SavedProfileReloadsEqual cuts it off at
    // the first space to look the profile up again, so names used there may not contain one.
    std::string d = std::string(p->profileName) + " fmt=" + std::to_string(p->formatId) +
                    " xref=" + p->xrefFile + "/" + std::to_string(p->useXref) +
                    " filter=" + std::to_string(p->useFilter) + " mode=" + std::to_string(p->attrMode);
    for (int kind = 0; kind < 6; ++kind) {
        GrFilterPart *part = pGrFilterPart(p->filter, kind);
        // Three flags and the field name run together: a part that takes objects, is active, does
        // not exclude and tests S_FCODE reads "110S_FCODE".
        d += " part" + std::to_string(kind) + "=" + std::to_string(boGr_FilterGetUseObjects(part)) +
             std::to_string(boGr_FilterGetActive(part)) + std::to_string(boGr_FilterGetExclude(part)) +
             sGr_FilterGetFieldName(part);
        // Ranges are written in list order, 1000 to 1999 as "[1000..1999]", so a reload that
        // reorders them counts as a difference too.
        for (int i = 0; i < iGr_FilterCount(part); ++i) {
            char from[100], to[100];
            boGr_FilterGetItem(part, i, from, sizeof from, to, sizeof to);
            d += std::string("[") + from + ".." + to + "]";
        }
    }
    // The use flag is written apart from the names, so a list that is filled but not in use still
    // shows up in the comparison.
    for (int kind = 0; kind < 4; ++kind) {
        d += " sel" + std::to_string(kind) + "=" + std::to_string(iAttrSelGetUse(p->selection, kind));
        for (AttrSelNode *n = pAttrSelFirst(p->selection, kind); n; n = pAttrSelNext(n)) {
            d += std::string(",") + sAttrSelNodeName(n);
        }
    }
    return d;
}

}  // namespace

// Everything a profile holds survives a save and a reload, also for a name of the full
// 99 characters and name lists far beyond 255 characters.
TEST_F(FakeFormatTest, SavedProfileReloadsEqual) {
    ConverterContext *ctx = newContext(0);
    std::vector<std::string> before;
    for (const std::string &name : {std::string("roads"), std::string(99, 'p')}) {
        Profile *prof = addProfile(ctx, name);
        prof->formatId = 18;
        prof->useXref = 1;
        sStrCopyN(prof->xrefFile, "roads.xrt", kProfXrefFileSize);
        prof->useFilter = 1;
        prof->attrMode = kAttrModeSelection;
        GrFilterPart *lines = pGrFilterPart(prof->filter, kKindLine);
        boGr_FilterSetActive(lines, 1);
        vGr_FilterSetFieldName(lines, "S_FCODE");
        boGr_FilterAddToList(lines, "1000", "1999");
        boGr_FilterAddToList(lines, "2100", nullptr);
        boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, kKindText), 0);
        boAttrSelSetUse(prof->selection, kKindPoint, 1);
        // Ten names of 12 characters and twenty of 13 make 380, or 409 with one separator between
        // each two, well past 255.
        for (int i = 0; i < 30; ++i) boAttrSelAdd(prof->selection, ("POINT_ATTR_" + std::to_string(i)).c_str(), kKindPoint);
        // Only the point kind had its use flag set; this name goes into the text list without
        // touching that kind's flag, so the save has to keep list and flag independently.
        boAttrSelAdd(prof->selection, "S_OBJID", kKindText);
        ASSERT_EQ(boProfSaveToLocation(ctx, prof, kLocationPersonal), 1);
        // The state is kept as text because the context is freed before the comparison.
        before.push_back(describe(prof));
    }
    pCnvFree(ctx);

    // Creating a context loads the profiles from the folders, so whatever is found from here on
    // came out of the file.
    ctx = newContext(0);
    ASSERT_EQ(iCnvGetProfileCount(ctx), 2);
    for (const std::string &want : before) {
        const std::string name = want.substr(0, want.find(' '));
        Profile *prof = pProfFindByName(&ctx->profiles, name.c_str());
        ASSERT_NE(prof, nullptr) << name;
        EXPECT_EQ(describe(prof), want);
        EXPECT_EQ(prof->location, kLocationPersonal);
        EXPECT_EQ(prof->xrefLocation, -1);  // the table exists in no folder
    }
    pCnvFree(ctx);
}

// A save rewrites the profile's section whole: the old "Xref" key, which would win over
// the new table name at the next load, does not survive.
TEST_F(FakeFormatTest, SavingAnOldProfileDropsItsOldXrefKey) {
    // Written by hand to get the old key next to the new one. The load keeps only the file name of
    // an "Xref" path, so the first section gives legacy.xrt and not other.xrt. The second path has
    // 3 + 150 + 9 = 162 characters, and its end must still be found.
    fake::writeFile(personal + "/cnvprofiles.ini",
                    "[old_CNVProfile]\r\nXref=C:\\tables\\legacy.xrt\r\nXref_file=other.xrt\r\nFormatId=8\r\n"
                    "[deep_CNVProfile]\r\nXref=C:\\" + std::string(150, 'd') + "\\deep.xrt\r\n");
    // An empty file is enough: the reload only has to find a table of this name in the system
    // folder to report that location.
    fake::writeFile(system + "/new.xrt", "");
    ConverterContext *ctx = newContext(0);
    Profile *old = pProfFindByName(&ctx->profiles, "old");
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->xrefFile, "legacy.xrt");
    EXPECT_STREQ(pProfFindByName(&ctx->profiles, "deep")->xrefFile, "deep.xrt");  // behind a long folder
    sStrCopyN(old->xrefFile, "new.xrt", kProfXrefFileSize);
    ASSERT_EQ(boProfSaveToLocation(ctx, old, kLocationPersonal), 1);
    pCnvFree(ctx);

    EXPECT_EQ(fake::readFile(personal + "/cnvprofiles.ini").find("legacy"), std::string::npos);
    ctx = newContext(0);
    old = pProfFindByName(&ctx->profiles, "old");
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->xrefFile, "new.xrt");
    EXPECT_EQ(old->xrefLocation, kLocationSystem);
    EXPECT_EQ(old->formatId, 8);
    pCnvFree(ctx);
}

// The first folder that defines a name wins; deleting the profile there removes all of
// its sections, so the next load finds the next folder's profile of that name.
TEST_F(FakeFormatTest, DeletedProfileIsGoneAtTheNextLoad) {
    // Each folder gets its own FormatId, so the number alone tells which file a loaded profile
    // came from.
    fake::writeFile(system + "/cnvprofiles.ini", "[shared_CNVProfile]\r\nFormatId=1\r\n");
    fake::writeFile(common + "/cnvprofiles.ini", "[shared_CNVProfile]\r\nFormatId=2\r\n");
    ConverterContext *ctx = newContext(0);
    Profile *shared = pProfFindByName(&ctx->profiles, "shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->location, kLocationCommon);
    Profile copy{};
    vProfCopy(shared, &copy);
    // vProfCopy leaves the target's name alone, so it is set here; a profile without a name would
    // be refused by the save.
    sStrCopyN(copy.profileName, "shared", kProfNameSize);
    copy.formatId = 3;
    ASSERT_EQ(boProfSaveToLocation(ctx, &copy, kLocationPersonal), 1);
    // The copy lives on the stack and not in the context's list, so its filter and selection have
    // to be released here.
    vProfClear(&copy);
    pCnvFree(ctx);

    struct Step {
        int location;     // folder the profile comes from at this load
        int formatId;
    };
    // The order matters: each round deletes the section that hid the next one, and a new context
    // reads the folders again. Personal gives 3, then common 2, then system 1.
    const Step steps[] = {{kLocationPersonal, 3}, {kLocationCommon, 2}, {kLocationSystem, 1}};
    for (const Step &step : steps) {
        ctx = newContext(0);
        shared = pProfFindByName(&ctx->profiles, "shared");
        ASSERT_NE(shared, nullptr) << step.location;
        EXPECT_EQ(shared->location, step.location);
        EXPECT_EQ(shared->formatId, step.formatId);
        ASSERT_EQ(boProfDeleteFromFile(ctx, "shared", step.location), 1);
        pCnvFree(ctx);
    }
    ctx = newContext(0);
    EXPECT_EQ(iCnvGetProfileCount(ctx), 0);
    pCnvFree(ctx);
    for (const std::string &dir : {personal, common, system}) {
        EXPECT_EQ(fake::readFile(dir + "/cnvprofiles.ini").find("shared"), std::string::npos) << dir;
    }
}

TEST_F(FakeFormatTest, ProfileWritesRefuseWhatCannotBeStored) {
    // Made directly, not through the fixture's helper, to get a context that has a personal and a
    // system folder but no common one.
    ConverterContext *ctx = pCnvInit2(personal.c_str(), system.c_str(), "", "", 0);
    Profile *unnamed = addProfile(ctx, "");
    EXPECT_EQ(boProfSaveToLocation(ctx, unnamed, kLocationPersonal), 0);
    Profile *named = addProfile(ctx, "named");
    EXPECT_EQ(boProfSaveToLocation(ctx, named, kLocationCommon), 0);  // no common folder
    EXPECT_EQ(boProfSaveToLocation(ctx, named, 9), 0);
    EXPECT_EQ(boProfDeleteFromFile(ctx, "", kLocationPersonal), 0);
    EXPECT_EQ(boProfDeleteFromFile(ctx, "named", kLocationCommon), 0);
    // This check must stay ahead of the reserved name below, whose save succeeds and creates the
    // file.
    EXPECT_FALSE(std::filesystem::exists(personal + "/cnvprofiles.ini"));

    // A reserved name can be written but is never loaded.
    Profile *reserved = addProfile(ctx, "hlv2conv_export");
    EXPECT_EQ(boProfSaveToLocation(ctx, reserved, kLocationPersonal), 1);
    pCnvFree(ctx);
    ctx = pCnvInit2(personal.c_str(), system.c_str(), "", "", 0);
    EXPECT_EQ(iCnvGetProfileCount(ctx), 0);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, SaveAllReplacesTheWholeFile) {
    const std::string file = path("all.ini");
    fake::writeFile(file, "[stale_CNVProfile]\r\nFormatId=4\r\n");
    ConverterContext *ctx = newContext(0);
    // Neither number is the 1 that a reset sets, so a format that was not stored cannot pass for a
    // default.
    addProfile(ctx, "a")->formatId = 2;
    addProfile(ctx, "b")->formatId = 3;
    ASSERT_EQ(boProfSaveAllToFile(&ctx->profiles, file.c_str()), 1);
    // A separate list keeps the lookups honest: in the context's own list "b" would be found even
    // if nothing had been written.
    SLinkList loaded;
    vSLinkInit(&loaded, sizeof(Profile), nullptr);
    EXPECT_EQ(iProfLoadFile(ctx, &loaded, file.c_str(), kLocationSystem), 2);
    EXPECT_EQ(pProfFindByName(&loaded, "stale"), nullptr);
    ASSERT_NE(pProfFindByName(&loaded, "b"), nullptr);
    EXPECT_EQ(pProfFindByName(&loaded, "b")->formatId, 3);
    vProfFreeAll(&loaded);
    // A missing file gives -1, not a count of profiles.
    EXPECT_EQ(iProfLoadFile(ctx, &loaded, path("missing.ini").c_str(), kLocationSystem), -1);
    EXPECT_EQ(boProfSaveAllToFile(&ctx->profiles, path("no/such/folder/x.ini").c_str()), 0);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, CopiesOwnTheirFilterAndSelection) {
    // The reset comes first because a zeroed profile has no filter or selection to fill.
    Profile src{};
    pProfReset(&src);
    src.formatId = 13;
    src.useXref = 1;
    src.xrefLocation = kLocationCommon;
    sStrCopyN(src.xrefFile, "t.xrt", kProfXrefFileSize);
    src.attrMode = kAttrModeNone;
    src.useFilter = 1;
    src.location = kLocationSystem;
    sStrCopyN(src.profileName, "source", kProfNameSize);
    vGr_FilterSetFieldName(pGrFilterPart(src.filter, kKindPoint), "S_FCODE");
    boAttrSelAdd(src.selection, "HEIGHT", kKindLine);

    Profile dst{};
    // Named before the copy, to show that the copy takes over the settings but not the name.
    sStrCopyN(dst.profileName, "copy", kProfNameSize);
    vProfCopy(&src, &dst);
    EXPECT_STREQ(dst.profileName, "copy");
    EXPECT_EQ(dst.formatId, 13);
    EXPECT_EQ(dst.xrefLocation, kLocationCommon);
    EXPECT_STREQ(dst.xrefFile, "t.xrt");
    EXPECT_EQ(dst.attrMode, kAttrModeNone);
    EXPECT_EQ(dst.location, kLocationSystem);
    vProfClear(&src);  // frees the source's filter and selection
    EXPECT_EQ(src.filter, nullptr);
    EXPECT_STREQ(sGr_FilterGetFieldName(pGrFilterPart(dst.filter, kKindPoint)), "S_FCODE");
    EXPECT_EQ(boAttrSelContains(dst.selection, "HEIGHT", kKindLine), 1);

    // A source without filter and selection leaves the copy without them.
    vProfCopy(&src, &dst);
    EXPECT_EQ(dst.filter, nullptr);
    EXPECT_EQ(dst.selection, nullptr);

    // The reset builds a new filter and selection, returns the selection, and puts format 13 and
    // mode none back to 1 and all.
    AttributeSelection *sel = pProfReset(&dst);
    EXPECT_EQ(sel, dst.selection);
    EXPECT_NE(dst.filter, nullptr);
    EXPECT_EQ(dst.formatId, 1);
    EXPECT_EQ(dst.attrMode, kAttrModeAll);
    EXPECT_STREQ(dst.xrefFile, "");
    vProfClear(&dst);
}

TEST(ProfileNames, SectionNameHasRoomForTheLongestName) {
    // The longest name needs 99 characters, 11 for the suffix and one for the terminator, 111
    // bytes in all.
    char buf[kProfNameSize + 16];
    vProfSectionName(std::string(99, 'n').c_str(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(99, 'n') + "_CNVProfile");
    char small[8];
    // Eight bytes hold seven characters and the terminator, so "roads_CNVProfile" is cut after the
    // C.
    vProfSectionName("roads", small, sizeof small);
    EXPECT_STREQ(small, "roads_C");
}
