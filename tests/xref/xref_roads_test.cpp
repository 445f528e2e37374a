// A profile's X-ref table applied by the converter's import and export roads, through
// the core's recording fake format.
#include <sys/stat.h>

#include "core/fake_format.h"
#include "include/hv2cnv_xref.h"
#include "xref/xref.h"

using fake::FakeFormatTest;
using fake::rec;

namespace {

using Events = std::vector<std::string>;

// The table the tests name through XREF_TABLE (a file of the system folder).
void writeRoadsTable(const std::string &path) {
    XrefTable *t = pXrefTableNew();
    XrefRule *imp = pXrefRuleNew(t);
    imp->direction = 1;
    vXrefRuleSetKind(imp, kKindPoint, 1);
    vXrefRuleAddCondition(imp, "S_FCODE", "1001", kXrefOpEqual);
    vXrefRuleAddOperation(imp, "S_FCODE", "X%S_OBJID%");
    // The roads' tables have no expression engine: "=" values are plain templates.
    vXrefRuleAddOperation(imp, "NOTE", "=1 + 1");
    XrefRule *rename = pXrefRuleNew(t);
    rename->direction = 0;
    vXrefRuleSetKind(rename, kKindPoint, 1);
    vXrefRuleAddCondition(rename, "S_OBJID", "*", kXrefOpEqual);
    vXrefRuleAddOperation(rename, "ID", "*");
    XrefRule *line = pXrefRuleNew(t);
    line->direction = 0;
    vXrefRuleSetKind(line, kKindLine, 1);
    vXrefRuleAddCondition(line, "S_FCODE", "4001", kXrefOpEqual);
    vXrefRuleAddOperation(line, "S_FCODE", "EXP %S_LENGTH%");
    ASSERT_EQ(boXrefTableWrite(t, path.c_str()), 1);
    vXrefTableFree(t);
}

// What loading that table says in the read's one message: its "=" value is kept as
// text on the roads.
std::string keptAsText(const std::string &system, const std::string &input) {
    return "HLV (Halvok): " + input + ": X-ref table '" + system +
           "/roads.xrt', rule 1 (''), NOTE = \"=1 + 1\": the value is set as text: expressions are computed "
           "only where the host applies the table itself";
}

int writePointAttr(ConverterContext *ctx, void *, void *object) {
    const int id = lPoPointGetID(static_cast<PoPoint *>(object));
    vCnvPutAttr(ctx, "S_OBJID", ("P" + std::to_string(id)).c_str());
    return 1;
}

int writeLineAttr(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "4001");
    return 1;
}

}  // namespace

TEST_F(FakeFormatTest, ImportRoadAppliesTheProfilesTable) {
    writeRoadsTable(system + "/roads.xrt");
    rec.objects = {
        {kKindPoint, {{"S_FCODE", "1001"}, {"S_OBJID", "A"}}, 1, 2},
        {kKindPoint, {{"S_FCODE", "1002"}, {"S_OBJID", "B"}}, 3, 4},
        {kKindLine, {{"S_FCODE", "1001"}, {"S_OBJID", "C"}}, 5, 6},
    };
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    vCnvSetEnv(ctx, "XREF_TABLE", "roads.xrt");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "r", 0));
    ASSERT_NE(ctx->xrefTable, nullptr);
    ASSERT_TRUE(boCnvFileReadData(ctx));
    ASSERT_TRUE(boCnvFileClose(ctx));
    EXPECT_EQ(ctx->xrefTable, nullptr);
    EXPECT_EQ(rec.errors, Events{keptAsText(system, path("in.hlv"))});

    auto *points = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(points);
    PoPoint *first = PoPointsGetFirst(points);
    EXPECT_STREQ(sViFieldsGetFieldByName(pf, first, "S_FCODE"), "XA");
    EXPECT_STREQ(sViFieldsGetFieldByName(pf, first, "NOTE"), "=1 + 1");
    PoPoint *second = PoPointsGetNext(points, first);
    EXPECT_STREQ(sViFieldsGetFieldByName(pf, second, "S_FCODE"), "1002");
    // The rule serves points only.
    auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
    EXPECT_STREQ(sViFieldsGetFieldByName(pViLFieldsGet(lines), LiLinesGetFirst(lines), "S_FCODE"),
                 "1001");
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ExportRoadAppliesTheProfilesTable) {
    writeRoadsTable(system + "/roads.xrt");
    ConverterContext *ctx = newContext(1);
    vCnvSetWritePointAttrCallBack(ctx, writePointAttr);
    vCnvSetWriteLineAttrCallBack(ctx, writeLineAttr);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    vCnvSetEnv(ctx, "XREF_TABLE", "roads.xrt");
    PoPoints *points = PoPointsCreate(0);
    PoPointsCreatePoint(points, 1, 10, 5, 0, "", "");
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate2dLine(lines, 9, "");
    const Point2d a{0, 0}, b{3, 4};
    LiLineAddP2d(line, nullptr, &a);
    LiLineAddP2d(line, nullptr, &b);

    const std::string file = path("out.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "w", 0));
    ASSERT_TRUE(boCnvFileWriteData(ctx, lines, points, nullptr, nullptr));
    ASSERT_TRUE(boCnvFileClose(ctx));
    // Export rules only: the import rule on S_FCODE never acts here; the line's length
    // comes from the host object the writer passes.
    EXPECT_EQ(rec.events, (Events{"open " + file + " w 0", "write lines points", "point 1 ID=P1",
                                  "line 9 S_FCODE=EXP 5.000", "close"}));
    // The import rule's "=" value is no concern of an export: nothing is said of it.
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
    pCnvFree(ctx);
    vPoPointsDelete(points);
    vLiLinesDelete(lines);
}

// A table of rules that can never work, through a conversion: said in the read's one
// message, each rule by its number and description.
TEST_F(FakeFormatTest, WhatATableCannotDoIsSaid) {
    std::filesystem::copy_file(std::string(HV_TEST_FIXTURES) + "/xref/never_matching.xrt",
                               system + "/never.xrt");
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    vCnvSetEnv(ctx, "XREF_TABLE", "never.xrt");
    const std::string input = path("in.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, input.c_str(), "r", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    const std::string table = "X-ref table '" + system + "/never.xrt', ";
    const std::string asText = ": the value is set as text: expressions are computed only where the host applies "
                               "the table itself; ";
    EXPECT_EQ(rec.errors,
              Events{"HLV (Halvok): " + input + ": " + table + "rule 1 ('expr'), CALC = \"=1+2\"" + asText + table +
                     "rule 1 ('expr'), DIV = \"=1/0\"" + asText + table +
                     "rule 2 ('badop'): the condition on OBJTYPE has the unknown operator 9 and never holds; " +
                     table + "rule 3 ('badmode'): its mode 7 is neither AND (0) nor OR (1): it never matches; " +
                     table + "rule 4 ('nokinds'): it serves no object type: it never matches"});
    boCnvFileClose(ctx);
    pCnvFree(ctx);
}

// A table that is no regular file or no table is refused at once with its reason: a
// device never ends, a FIFO never opens, and anything else would apply nothing unsaid.
TEST_F(FakeFormatTest, TablesThatAreNoTableAreRefused) {
    namespace fs = std::filesystem;
    fs::create_symlink("/dev/zero", system + "/zero.xrt");
    ASSERT_EQ(mkfifo((system + "/fifo.xrt").c_str(), 0600), 0);
    fs::create_directory(system + "/folder.xrt");
    testfiles::writeFile(system + "/binary.xrt", std::string("[Xref1]\r\ndescr=\0\x01\x02", 17));
    testfiles::writeFile(system + "/text.xrt", "..HODE\r\n..TEGNSETT ANSI\r\n");
    const struct {
        const char *name;
        const char *reason;
    } cases[] = {
        {"zero.xrt", "it is not a regular file"},
        {"fifo.xrt", "it is not a regular file"},
        {"folder.xrt", "it is a folder, not a file"},
        {"binary.xrt", "it holds bytes that are no text: it is damaged"},
        {"text.xrt", "it holds no [section]: it is not an X-ref table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rec = fake::Recorder{};
        ConverterContext *ctx = newContext(0);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
        vCnvSetEnv(ctx, "XREF_TABLE", c.name);
        EXPECT_FALSE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "r", 0));
        EXPECT_EQ(rec.errors, Events{"ERROR: cant open x-ref file: " + system + "/" + c.name + " (" + c.reason + ")"});
        EXPECT_TRUE(rec.events.empty());
        pCnvFree(ctx);
        // The host's own use of a table refuses it too.
        EXPECT_EQ(pCnvXrefInit((system + "/" + c.name).c_str()), nullptr);
    }
}
