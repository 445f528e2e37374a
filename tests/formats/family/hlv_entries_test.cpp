// The format entries of "HLV (Halvok)" on the core's roads: field names from the
// host's callbacks, head keys and environment keys, the producer setting, failed
// writes, and the attribute scan.
#include "base/msg.h"
#include "core/filter.h"
#include "platform/win/driver.h"
#include "tests/formats/family/hlv_fixture.h"

using namespace hlvtest;

namespace {

// Lines get NAME1, NAME2 (first) and NAME2, NAME3 (second); points answer 0.
int twoLineAttrs(ConverterContext *ctx, void *, void *object) {
    // The two lines share only NAME2, so the expected list shows that names from different objects
    // are merged without repeats and that each line leaves one slot empty.
    if (lLiLineGetID(static_cast<LiLine *>(object)) == 1) {
        vCnvPutAttr(ctx, "NAME1", "a");
        vCnvPutAttr(ctx, "NAME2", "b");
    } else {
        vCnvPutAttr(ctx, "NAME2", "c");
        vCnvPutAttr(ctx, "NAME3", "d");
    }
    return 1;
}

// Returning 0 drops the object. The attribute is put before the 0 is returned on purpose, so the
// test can tell whether a dropped object's names still reach the file.
int skipPoint(ConverterContext *ctx, void *, void *object) {
    if (lPoPointGetID(static_cast<PoPoint *>(object)) == 2) {
        vCnvPutAttr(ctx, "SKIPPED", "x");
        return 0;
    }
    vCnvPutAttr(ctx, "KEPT", "y");
    return 1;
}

// Adds a two-point diagonal from (x, 0) to (x + 1, 1), so different values of x give lines in
// different places.
LiLine *addLine(LiLines *lines, int32_t id, double x) {
    LiLine *l = LiLinesCreate2dLine(lines, id, "");
    Point2d a{x, 0}, b{x + 1, 1};
    LiLineAddP2d(l, nullptr, &a);
    LiLineAddP2d(l, nullptr, &b);
    return l;
}

}  // namespace

TEST_F(HlvTest, FieldNamesAreCollectedFromEveryObject) {
    Model m;
    addLine(m.lines, 1, 0);
    addLine(m.lines, 2, 5);
    PoPointsCreatePoint(m.points, 1, 1, 1, 1, "", "");
    PoPointsCreatePoint(m.points, 2, 2, 2, 2, "", "");
    ConverterContext *ctx = newContext(1);
    vCnvSetWriteLineAttrCallBack(ctx, twoLineAttrs);
    vCnvSetWritePointAttrCallBack(ctx, skipPoint);
    ASSERT_EQ(writeModel(path("f.hlv"), m.lines, m.points, nullptr, nullptr, nullptr, nullptr, ctx), 1);
    pCnvFree(ctx);
    std::string text = readFile(path("f.hlv"));
    EXPECT_NE(text.find("_FIELDNAMES NAME1;NAME2;NAME3;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("_FIELDVALUES a;b;;\r\n"), std::string::npos);
    EXPECT_NE(text.find("_FIELDVALUES ;c;d;\r\n"), std::string::npos);
    // Points have a name list of their own, with none of the line names in it.
    EXPECT_NE(text.find("_FIELDNAMES KEPT;\r\n"), std::string::npos);
    EXPECT_EQ(text.find(":P 2"), std::string::npos);
    EXPECT_EQ(text.find("SKIPPED"), std::string::npos);
}

// Field names share one ";"-separated line: a name holding ";" or a line break is
// written with "_" in their place (and a number when that name is taken), it is said,
// and every value comes back under its own name.
TEST_F(HlvTest, FieldNameWithSeparatorsKeepsItsValue) {
    Model m;
    PoPoint *p = PoPointsCreatePoint(m.points, 1, 1, 1, 1, "", "");
    ViFields *fields = pViPFieldsGet(m.points);
    // "A;B" would become "A_B", but that is the real name of the third field. Although that field
    // is set later, it keeps its name and the first one becomes "A_B_2", so the taken names must
    // be known before any replacement is chosen.
    vAttrSetHostField(fields, p, "A;B", "1");
    vAttrSetHostField(fields, p, "C\nD", "2");
    vAttrSetHostField(fields, p, "A_B", "3");
    ASSERT_EQ(writeModel(path("n.hlv"), nullptr, m.points, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NE(readFile(path("n.hlv")).find("_FIELDNAMES A_B_2;C_D;A_B;\r\n"), std::string::npos);
    // Both replacements share one message, which gives the count and quotes only the first pair.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("2 field names holding a ';' or a line break written with '_' for them (first at "
                             "'A;B' written as 'A_B_2')"),
              std::string::npos)
        << errors[0];

    ConverterContext *in = readFileCtx(path("n.hlv"));
    PoPoints *points = static_cast<PoPoints *>(pCnvGetPoints(in));
    PoPoint *back = PoPointsGetFirst(points);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(sViFieldsGetFieldByName(pViPFieldsGet(points), back, "A_B_2"), "1");
    EXPECT_STREQ(sViFieldsGetFieldByName(pViPFieldsGet(points), back, "C_D"), "2");
    EXPECT_STREQ(sViFieldsGetFieldByName(pViPFieldsGet(points), back, "A_B"), "3");
    pCnvFree(in);
}

TEST_F(HlvTest, OnlyGivenNonEmptyCollectionsBecomeLayers) {
    Model m;
    PoPointsCreatePoint(m.points, 1, 1, 1, 1, "", "");
    // The line collection is passed but holds nothing, unlike a null one; neither may produce a
    // layer.
    ASSERT_EQ(writeModel(path("p.hlv"), m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds), 1);
    std::string text = readFile(path("p.hlv"));
    // A single point at (1, 1) gives an extent whose minimum and maximum corners are equal.
    EXPECT_NE(text.find("!!\r\n[P_]\r\n_EXTENT 1 1 1 1 "), std::string::npos) << text;
    EXPECT_EQ(text.find("[L_]"), std::string::npos);
    EXPECT_NE(text.find("[+P_]\r\n:P 1\r\n"), std::string::npos);

    Model empty;
    ASSERT_EQ(writeModel(path("e.hlv"), empty), 1);
    std::string e = readFile(path("e.hlv"));
    // With no objects the minimums stay above the maximums, a box that contains nothing. The text
    // is 46 characters long, and resize appends 24 '!' to reach the fixed width of 70.
    std::string extent = "_EXTENT 99999999 99999999 -99999999 -99999999 ";
    extent.resize(70, '!');
    EXPECT_EQ(e, crlf({"[HLVFILE_ASCII]", "_VERSION 2", "_FILETYPE TER", "_INDEX !!!!!!!!!!!!!!!!!!!!",
                       extent, "[END]"}));
}

TEST_F(HlvTest, HeadKeysCarryTheCoordinateSystemAndProducer) {
    // The hex escape ends at 's' because that is not a hex digit, so the name holds the single
    // byte C5. It has to come through writing and reading unchanged.
    writeFile(path("hlv2cnv.ini"), "[Cnv_HLV_Export]\r\nProducer=Kartverk \xC5s\r\n");
    Model m;
    PoPointsCreatePoint(m.points, 1, 1, 1, 1, "", "");
    ConverterContext *ctx = newContext(1);
    // The version is set before the system, yet the file must show COSYS first: the order of the
    // head keys does not follow the order of the calls.
    vCnvSetEnv(ctx, "COSYS_VER", "2");
    vCnvSetEnv(ctx, "COSYS", "UTM32");
    // A decoy: the producer from the ini file must win over the one in the environment.
    vCnvSetEnv(ctx, "PRODUCER", "not this");
    ASSERT_EQ(writeModel(path("k.hlv"), nullptr, m.points, nullptr, nullptr, nullptr, nullptr, ctx), 1);
    pCnvFree(ctx);
    std::string text = readFile(path("k.hlv"));
    EXPECT_NE(text.find("!!\r\nCOSYS UTM32\r\nCOSYSVER 2\r\nPRODUCER Kartverk \xC5s\r\n[P_]"),
              std::string::npos)
        << text;

    ConverterContext *in = readFileCtx(path("k.hlv"));
    // The file spells the key COSYSVER, but the reader must hand it back under the environment
    // name COSYS_VER.
    EXPECT_STREQ(sCnvGetEnv(in, "COSYS_VER"), "2");
    EXPECT_STREQ(sCnvGetEnv(in, "COSYS"), "UTM32");
    EXPECT_STREQ(sCnvGetEnv(in, "PRODUCER"), "Kartverk \xC5s");
    // A key the file does not carry reads as an empty string; a null pointer would fail this
    // comparison.
    EXPECT_STREQ(sCnvGetEnv(in, "COSYS_EPSG"), "");
    pCnvFree(in);
}

// The host has no layers: the objects of a layer with a name are read with the others of
// their kind, and the name is said.
TEST_F(HlvTest, LayersWithANameAreImportedAndSaid) {
    writeFile(path("named.hlv"), crlf({"[HLVFILE_ASCII]", "[P_a]", "_EXTENT 0 0 1 1", "[+P_a]", ":P 1",
                                       "/XYZ", "1 1 1", "[END]"}));
    int ok = 0;
    ConverterContext *ctx = readFileCtx(path("named.hlv"), &ok);
    // The message about layer names is only a notice, so reading still succeeds.
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the objects of the layers a are read with the others of their kinds"), std::string::npos)
        << errors[0];
    pCnvFree(ctx);
}

TEST_F(HlvTest, AFailedWriteIsReportedAndReturnsZero) {
    Model m;
    for (int i = 0; i < 2000; ++i) addLine(m.lines, i + 1, i);
    // A full disk: the writes fill the buffer, the flush fails.
    errors.clear();
    ConverterContext *ctx = newContext(1);
    // On Linux, /dev/full opens normally and refuses written data with a "no space" error, so the
    // open must succeed and only the later steps fail.
    ASSERT_EQ(boCnvFileOpen(ctx, "/dev/full", "w", 0), 1);
    EXPECT_EQ(boCnvFileWriteData3(ctx, m.lines, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(boCnvFileClose(ctx), 0);
    // Writing and closing both return 0, but the failure is reported once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Failed to write"), std::string::npos) << errors[0];
    pCnvFree(ctx);
    // A path that cannot be created: the error box, and the open fails.
    errors.clear();
    // Empties the record of shown boxes, so the text compared below can only come from this open.
    vMsgClearShown();
    ctx = newContext(1);
    std::string bad = path("no/such/dir/f.hlv");
    EXPECT_EQ(boCnvFileOpen(ctx, bad.c_str(), "w", 0), 0);
    EXPECT_EQ(strMsgShown(), "Error creating:\n" + bad);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Failed to open"), std::string::npos);
    pCnvFree(ctx);
}

TEST_F(HlvTest, ScanRecordsValuesOfTheFourOlderKinds) {
    // Both layer heads, with their field names, come before the data sections, so the scan has to
    // carry each name list forward to the matching section.
    writeFile(path("s.hlv"), crlf({"[HLVFILE_ASCII]", "[L_]", "_EXTENT 0 0 1 1", "_FIELDNAMES A;B;",
                                   "[N_]", "_EXTENT 0 0 1 1", "_FIELDNAMES C;", "[+L_]", ":L 1",
                                   "_FIELDVALUES 1;;", "/XY", "0 0", ":L 2", "_FIELDVALUES 2;x;", "/XY",
                                   "0 0", "[+N_]", ":N 3", "_FIELDVALUES net;", "_#POINTS 1", "/POINTS2",
                                   "0 0 0", "[END]"}));
    ConverterContext *ctx = newContext(0);
    // The scan records into this catalogue, so it is created before the call.
    ctx->valueCatalogue = pValCatNew();
    EXPECT_EQ(boHlvAsciiScanAttributes(ctx, path("s.hlv").c_str(), 0, nullptr), 1);
    ValueCatalogueEntry *a = pValCatFind(ctx->valueCatalogue, "A", kKindLine);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(sValCatFirstValue(a), "1");
    EXPECT_STREQ(sValCatNextValue(a), "2");
    EXPECT_NE(pValCatFind(ctx->valueCatalogue, "B", kKindLine), nullptr);
    // Names are kept per kind: C belongs to the net layer and must not be found under lines.
    EXPECT_EQ(pValCatFind(ctx->valueCatalogue, "C", kKindLine), nullptr);
    EXPECT_EQ(boHlvAsciiScanAttributes(ctx, path("missing.hlv").c_str(), 0, nullptr), 0);
    pCnvFree(ctx);
}

// The sample file of examples/: every kind it shows is read, and writing what was read
// gives the same bytes again.
TEST_F(HlvTest, SampleFileReadsBackAndRewritesUnchanged) {
    const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
    int ok = 0;
    ConverterContext *in = readFileCtx(sample, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_TRUE(errors.empty());
    auto *lines = static_cast<LiLines *>(pCnvGetLines(in));
    auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(in));
    auto *points = static_cast<PoPoints *>(pCnvGetPoints(in));
    auto *texts = static_cast<TeTexts *>(pCnvGetTexts(in));
    auto *nets = static_cast<TrNets *>(pCnvGetTrNets(in));
    EXPECT_EQ(iLiLinesGetCount(lines), 2);
    EXPECT_EQ(iYgPolygonsGetCount(polygons), 1);
    EXPECT_EQ(iPoPointsGetCount(points), 2);
    EXPECT_EQ(iTeTextsGetCount(texts), 1);
    ASSERT_EQ(iTrNetsGetCount(nets), 1);
    EXPECT_EQ(iTrNetGetTriangleCount(TrNetsGetFirst(nets)), 2);
    std::vector<int> types;
    LiLine *road = LiLinesGetFirst(lines);
    for (LiElm *e = LiElmGetFirst(road); e; e = LiElmGetNext(road, e)) types.push_back(LiElmGetType(e));
    // The order of the elements is checked along with their types, since a curve read in the wrong
    // order would be a different line.
    EXPECT_EQ(types, (std::vector<int>{0, 1, 4, 0}));
    EXPECT_EQ(iYgPolygonSortPartsForIslands(YgPolygonsGetFirst(polygons), 0), 2);

    // The producer is taken from the ini file, so it is set there; the coordinate system travels
    // through the environment instead. Both must match the sample for the bytes to agree.
    writeFile(path("hlv2cnv.ini"), "[Cnv_HLV_Export]\r\nProducer=hv2cnv example\r\n");
    ConverterContext *out = newContext(1);
    vCnvSetEnv(out, "COSYS", sCnvGetEnv(in, "COSYS"));
    ASSERT_EQ(writeModel(path("again.hlv"), lines, points, texts, polygons, nets, nullptr, out), 1);
    EXPECT_EQ(readFile(path("again.hlv")), readFile(sample));
    pCnvFree(out);
    // The collections just written were obtained from this context, so it is freed only after the
    // writing is done.
    pCnvFree(in);
}

TEST_F(HlvTest, ExportOptionsDialogEditsTheProducer) {
    win::reset();
    // Turns problems found by the dialog driver into test failures that do not stop the test.
    win::onFailure([](const std::string &what) { ADD_FAILURE() << what; });
    // Stale is planted to show that saving replaces the whole section and not just the Producer
    // value.
    writeFile(path("hlv2cnv.ini"), "[Cnv_HLV_Export]\r\nProducer=Old name\r\nStale=1\r\n");
    ConverterContext *ctx = newContext(1);
    std::string seen;
    // The handler is registered before the dialog is opened, because it runs while the call below
    // is still waiting for an answer.
    win::onDialog("EXPOPT_HLV", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "HLV export options");
        EXPECT_EQ(d.text(IDOK), "OK");
        seen = d.text(1060);
        EXPECT_TRUE(d.type(1060, "New name"));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(iHlvAsciiExportOptionsDialog(ctx, kHlvId, nullptr, 0), IDOK);
    EXPECT_EQ(seen, "Old name");
    std::string ini = readFile(path("hlv2cnv.ini"));
    EXPECT_NE(ini.find("Producer=New name"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Stale"), std::string::npos) << ini;

    win::onDialog("EXPOPT_HLV", [&](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "Ignored"));
        EXPECT_TRUE(d.cancel());
    });
    // Cancelling returns 0, not IDCANCEL, and the name typed before it must not reach the ini
    // file.
    EXPECT_EQ(iHlvAsciiExportOptionsDialog(ctx, kHlvId, nullptr, 0), 0);
    EXPECT_NE(readFile(path("hlv2cnv.ini")).find("Producer=New name"), std::string::npos);
    pCnvFree(ctx);
    // The first handler writes to the local variable seen by reference, so it must not run once
    // this test has returned.
    win::reset();
}
