// The format table and the selection rules.
#include "fake_format.h"

#include "core/usrfmt.h"

using fake::FakeFormatTest;

namespace {

// These tests check the built-in format table, then the ways a format is picked from it by
// extension, id or name. They also cover how VALID_FORMATS narrows the rows in use, how user
// formats join the table rows, and how file dialog filters are built. The tests that need a
// context make their own and free it, because a choice stays in the context and would affect later
// checks. addUserFormat links an entry straight into the context's list, so a test needs no
// definition file; name and extension are copied with the size of their fields.
UserFormat *addUserFormat(ConverterContext *ctx, int id, const char *name, const char *ext,
                          int readOnly) {
    auto *uf = static_cast<UserFormat *>(pSLinkNew(&ctx->userFormats, nullptr, nullptr));
    uf->id = id;
    sStrCopyN(uf->name, name, sizeof uf->name);
    sStrCopyN(uf->extension, ext, sizeof uf->extension);
    uf->readOnly = readOnly;
    return uf;
}

}  // namespace

TEST(FormatTable, RowsAsSpecifiedAndUnique) {
    const FormatRow *t = pCnvFormatTable();
    // Order matters as much as content: a choice by extension takes the first matching row, so
    // moving an id here can change which format a file gets.
    const int ids[kCnvTableRows] = {8, 23, 2, 3, 4, 1, 13, 7, 6, 9, 10, 11,
                                    14, 15, 12, 18, 19, 20, 21, 22, 24, 25, 27, 28};
    for (int i = 0; i < kCnvTableRows; ++i) {
        EXPECT_EQ(t[i].id, ids[i]) << i;
        for (int j = 0; j < i; ++j) EXPECT_STRNE(t[i].name, t[j].name);
        EXPECT_EQ(t[i].flags, t[i].id == 7 ? 1 : 0);
        EXPECT_EQ(t[i].multiLayerExport, t[i].id == 1 ? 1 : 0);
    }
    // The indexes are table positions, not ids: row 1 has id 23, row 9 has id 9, row 17 has id 20
    // and row 23 has id 28.
    EXPECT_STREQ(t[1].extensions, "dwg;dxf;dgn");
    EXPECT_STREQ(t[9].extensions, "k85;kf");
    EXPECT_STREQ(t[17].extensions, "dsf;dsfl");
    EXPECT_STREQ(t[23].name, "CSV UnicontrolCloud");
    // A list item must match as a whole, whatever its case: DSFL is found in "dsf;dsfl", but dsfl2
    // is not accepted for its beginning.
    EXPECT_TRUE(boCnvIsKnownExtension("DSFL"));
    EXPECT_FALSE(boCnvIsKnownExtension("dsfl2"));
    EXPECT_FALSE(boCnvIsKnownExtension(""));
}

TEST_F(FakeFormatTest, ChoosingByExtensionTakesTheFirstRow) {
    ConverterContext *ctx = newContext(0);
    struct Case {
        const char *path;
        int ok;
        int id;
    };
    // The cases share one context, so their order counts: the three failing paths expect id 1,
    // left by roads.sos before them. The dot in dir.d belongs to the folder and gives no
    // extension.
    const Case cases[] = {
        {"/data/Map.DXF", 1, 23}, {"a.dgn", 1, 23},   {"x.k85", 1, 9},      {"x.kf", 1, 9},
        {"C:\\maps\\roads.sos", 1, 1}, {"dir.d/noext", 0, 1}, {"file.", 0, 1}, {"f.xyz", 0, 1},
        {"t.03", 1, 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(boCnvChooseFormatByExtension(ctx, c.path), c.ok) << c.path;
        EXPECT_EQ(iCnvGetCurrentFormatID(ctx), c.id) << c.path;
    }
    // Lookup by extension ignores case, while lookup by name does not.
    EXPECT_EQ(iCnvFindFormatByExtension(ctx, "DXF"), 23);
    EXPECT_EQ(iCnvFindFormatByExtension(ctx, "csv"), 28);
    EXPECT_EQ(iCnvFindFormatByExtension(ctx, "nope"), -1);
    EXPECT_EQ(iCnvFindFormatByName(ctx, "DXF (Autocad)"), 2);
    EXPECT_EQ(iCnvFindFormatByName(ctx, "dxf (autocad)"), -1);
    EXPECT_STREQ(sCnvFormatName(ctx, 27), "PXY");
    EXPECT_EQ(sCnvFormatName(ctx, 5), nullptr);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ChoosingByIdCopiesTheRow) {
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    EXPECT_EQ(ctx->entries.read, fake::read);
    EXPECT_EQ(ctx->entries.getExtent, fake::extent);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 7));
    EXPECT_EQ(ctx->entries.flags, 1);
    // Row 7 has no reader, so a null here shows that the pointer from row 18 was replaced and did
    // not linger.
    EXPECT_EQ(ctx->entries.read, nullptr);
    EXPECT_FALSE(boCnvChooseFormatByID(ctx, 16));
    // Unlike a failed choice by extension, a failed choice by id does not keep the old format: 16
    // becomes current and the entries are cleared, including the flag from row 7.
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 16);
    EXPECT_EQ(ctx->entries.open, nullptr);
    EXPECT_EQ(ctx->entries.flags, 0);
    EXPECT_FALSE(boCnvChooseFormatByID(ctx, 2000));  // no plug-in loaded
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, FormatInfoById) {
    ConverterContext *ctx = newContext(1);
    char name[HV2CNV_FORMAT_NAME_SIZE] = "junk";
    char ext[HV2CNV_FORMAT_EXT_SIZE] = "junk";
    ASSERT_TRUE(boCnvGetFormatInfoById(ctx, name, ext, 23));
    EXPECT_STREQ(name, "DWG/DXF (ODA)");
    EXPECT_STREQ(ext, "dwg;dxf;dgn");
    // After a failed lookup both buffers must be emptied, or the caller would show the texts of
    // format 23 for id 5.
    EXPECT_FALSE(boCnvGetFormatInfoById(ctx, name, ext, 5));
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(ext, "");
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ValidFormatsChooseTheRowsInUse) {
    ConverterContext *ctx = newContext(0);
    vCnvSetEnv(ctx, "VALID_FORMATS", "1;8");
    ASSERT_EQ(ctx->rowsInUseCount, 2);
    // The rows follow the order of the list, not of the table, where 8 stands first.
    EXPECT_EQ(ctx->rowsInUse[0].id, 1);
    EXPECT_EQ(ctx->rowsInUse[1].id, 8);
    EXPECT_TRUE(boCnvChooseFormatByID(ctx, 3));  // selection searches the whole table
    // An id without a row is skipped and the list goes on: 99 drops out, 1 and 8 remain.
    vCnvSetEnv(ctx, "VALID_FORMATS", "1;99;8");
    EXPECT_EQ(ctx->rowsInUseCount, 2);
    vCnvSetEnv(ctx, "VALID_FORMATS", "18;18;;1");
    EXPECT_EQ(ctx->rowsInUseCount, 2);  // an id twice gives two rows; the empty field ends the list
    vCnvSetEnv(ctx, "VALID_FORMATS", "");
    EXPECT_EQ(ctx->rowsInUseCount, 2);
    EXPECT_EQ(iCnvFormatCount(ctx), 2);  // both HLV rows read
    EXPECT_EQ(iCnvFormatIdByIndex(ctx, 1), 18);
    EXPECT_EQ(iCnvFormatIdByIndex(ctx, 2), -1);
    char filter[200];
    vCnvBuildReadFilter(ctx, filter, sizeof filter);
    EXPECT_STREQ(filter, "HLV (Halvok)|*.hlv|HLV (Halvok)|*.hlv|");
    vCnvSetEnv(ctx, "VALID_FORMATS", "0;5");
    // When no id in the list has a row, the whole table of 24 comes back into use, and no separate
    // row array is kept.
    EXPECT_EQ(ctx->rowsInUseCount, 24);
    EXPECT_EQ(ctx->validRows, nullptr);
    EXPECT_EQ(iCnvFormatCount(ctx), 1);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, UserFormatsComeAfterTableRows) {
    ConverterContext *ctx = newContext(0);
    addUserFormat(ctx, 101, "Survey list", "lst", 0);
    // This extension clashes with a table row on purpose: the table is searched first, so a.dxf
    // still gives 23, and 102 is reached by name or id.
    addUserFormat(ctx, 102, "Own dxf", "dxf", 1);
    addUserFormat(ctx, 103, "Capital", "CAP", 1);
    EXPECT_TRUE(boCnvChooseFormatByExtension(ctx, "a.LST"));
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 101);
    EXPECT_EQ(ctx->entries.open, boUsrFmtOpen);
    EXPECT_EQ(ctx->entries.scanAttributes, nullptr);
    EXPECT_TRUE(boCnvChooseFormatByExtension(ctx, "a.dxf"));
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 23);
    // Selection compares the stored extension with the lower-cased one; the lookup
    // lower-cases both.
    EXPECT_FALSE(boCnvChooseFormatByExtension(ctx, "a.cap"));
    EXPECT_EQ(iCnvFindFormatByExtension(ctx, "cap"), 103);
    EXPECT_EQ(iCnvFindFormatByName(ctx, "Own dxf"), 102);
    EXPECT_TRUE(boCnvChooseFormatByID(ctx, 102));
    EXPECT_TRUE(boCnvFormatHasCapability(ctx, 101, 2));
    // Capability 2 is refused here because 102 was added as read-only; 101 was not.
    EXPECT_FALSE(boCnvFormatHasCapability(ctx, 102, 2));
    EXPECT_TRUE(boCnvHasFormatSetup(ctx, 101));
    EXPECT_EQ(iCnvFormatCount(ctx), 1 + 3);
    // Index 0 is the one table row that counts here, so the user formats start at index 1.
    EXPECT_EQ(iCnvFormatIdByIndex(ctx, 1), 101);
    char name[HV2CNV_FORMAT_NAME_SIZE];
    char ext[HV2CNV_FORMAT_EXT_SIZE];
    ASSERT_TRUE(boCnvGetFormatInfoById(ctx, name, ext, 101));
    EXPECT_STREQ(name, "Survey list");
    EXPECT_STREQ(ext, "lst");
    // The user-format entries open a file as every reader does: a missing one fails
    // with the road's one message.
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 101));
    EXPECT_FALSE(boCnvFileOpen(ctx, path("a.lst").c_str(), "", 0));
    EXPECT_EQ(fake::rec.errors.size(), 1u);
    pCnvFree(ctx);
}

TEST(FormatTable, AppendFileFilterIsBounded) {
    char buf[64] = "";
    vCnvAppendFileFilter("DWG/DXF (ODA)", "dwg;dxf;dgn", buf, sizeof buf);
    EXPECT_STREQ(buf, "DWG/DXF (ODA)|*.dwg;*.dxf;*.dgn|");
    char small[12] = "";
    vCnvAppendFileFilter("KOF", "kof;kof2", small, sizeof small);
    // Twelve bytes hold eleven characters and the terminator, so the text is cut in the middle of
    // the second pattern.
    EXPECT_STREQ(small, "KOF|*.kof;*");
    char longExt[80] = "";
    vCnvAppendFileFilter("L", std::string(40, 'e').c_str(), longExt, sizeof longExt);
    // The extension is cut to 29 characters although the 80-byte buffer has room for all 40, so a
    // separate limit applies to a single extension.
    EXPECT_EQ(std::string(longExt), "L|*." + std::string(29, 'e') + "|");
}
