// Plug-in formats through the test plug-ins (real shared objects built beside the
// tests): loading and checking, ids, import, scan, export and the round trip.
#include "fake_format.h"

#include "core/plugin.h"

using fake::FakeFormatTest;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct Elm {
    int type;
    double x, y;
    bool operator==(const Elm &) const = default;
};

std::vector<Elm> elements(const LiLine *line) {
    std::vector<Elm> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        out.push_back({LiElmGetType(e), p.x, p.y});
    }
    return out;
}

// The host's write-attribute callbacks of the export tests.
int lineAttrs(ConverterContext *ctx, void *, void *object) {
    if (lLiLineGetID(static_cast<LiLine *>(object)) == 99) {
        vCnvPutAttr(ctx, "ONLY_SKIPPED", "x");
        return 0;
    }
    vCnvPutAttr(ctx, "S_FCODE", "1000");
    vCnvPutAttr(ctx, "S_OBJID", "L1");
    return 1;
}

int polygonAttrs(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "2000");
    vCnvPutAttr(ctx, "EMPTY", "");
    return 1;
}

int pointAttrs(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "3000");
    return 1;
}

int textAttrs(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "4000");
    return 1;
}

// A script for the recorder plug-in: a line with a two-point and a three-point arc
// ending on a code-1 vertex (the vertex after it is never asked for), an object of an
// unknown code, a polygon of two rings (code 5), a point object of three vertices and
// a text object of two.
const char *kImportScript =
    "obj 2 1\nname S_FCODE=1000\nname S_OBJID=L1\n"
    "v 3 0 0 1\nr 5 1\nv 4 10 0 2\nm 15 5 2\nv 2 20 0 3\nv 1 30 0 4\nv 2 99 99 9\n"
    "obj 9 0\nname S_FCODE=9\nv 2 1 1 1\n"
    "obj 1 0\nname S_FCODE=2000\n"
    "v 2 0 0 0\nv 2 10 0 0\nv 5 10 10 0\nv 2 20 20 0\nv 2 30 20 0\nv 2 30 30 0\n"
    "obj 3 1\nname S_FCODE=3000\nv 2 1 2 3\nv 2 4 5 6\nv 2 7 8 9\n"
    "obj 4 0\nname S_FCODE=4000\nv 2 100 200 0\nt Hello\nv 2 110 210 0\nt World\n";

class PluginTest : public FakeFormatTest {
protected:
    void SetUp() override {
        FakeFormatTest::SetUp();
        folder = path("plugins");
        fs::create_directories(folder);
        for (const char *name : {"cnvpl_rec.so", "cnvpl_exp.so", "cnvpl_bad.so"}) {
            fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / name, fs::path(folder) / name);
        }
        // Not a shared object; a folder with a plug-in's name; a name that does not match.
        fake::writeFile(folder + "/cnvpl_junk.so", "not a shared object");
        fs::create_directories(folder + "/cnvpl_dir.so");
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / "cnvpl_rec.so", fs::path(folder) / "cnvpl_rec.so.off");
        vPluginSetTestFolder(folder.c_str());
        recId = iPluginIdFromPath((folder + "/cnvpl_rec.so").c_str());
        expId = iPluginIdFromPath((folder + "/cnvpl_exp.so").c_str());
    }

    void TearDown() override {
        vPluginSetTestFolder(nullptr);
        vLogSetFile("");
        FakeFormatTest::TearDown();
    }

    // A context made over the folder, without what its creation said of the plug-ins it
    // refused (LoadChecksEachPluginAndLogsTheResult checks that).
    ConverterContext *newContext(int exportFlag, const char *logFile = "") {
        ConverterContext *ctx = FakeFormatTest::newContext(exportFlag, logFile);
        fake::rec.errors.clear();
        return ctx;
    }

    // A writing context on the recorder with the four callbacks.
    ConverterContext *newWriter() {
        ConverterContext *ctx = newContext(1);
        vCnvSetWriteLineAttrCallBack(ctx, lineAttrs);
        vCnvSetWritePolygonAttrCallBack(ctx, polygonAttrs);
        vCnvSetWritePointAttrCallBack(ctx, pointAttrs);
        vCnvSetWriteTextAttrCallBack(ctx, textAttrs);
        EXPECT_EQ(boCnvChooseFormatByID(ctx, recId), 1);
        return ctx;
    }

    std::string folder;
    int recId = 0;
    int expId = 0;
};

}  // namespace

TEST(PluginId, SignedBytesAlternateAddAndShift) {
    struct Case {
        const char *path;
        int id;
    };
    const Case cases[] = {
        {"", 2000},                // below 2000: 2000 added
        {"a", 97 + 2000},
        {"ab", 97 << 7 | 98},      // 12514
        {"\xE9", 0x7FFFFFE9},      // -23: every high bit set, the top one cleared
        {"a\xE9", 0x7FFFFFE9},     // OR with a negative byte
        {"\xE9" "a", 0x7FFFF4E1},  // (0xFFFFFFE9 << 7) | 0x61, top bit cleared
    };
    for (const Case &c : cases) EXPECT_EQ(iPluginIdFromPath(c.path), c.id) << c.path;
    // Every id is at least 2000.
    for (const char *p : {"", "\x01", "\x7F", "/a"}) EXPECT_GE(iPluginIdFromPath(p), 2000) << p;
}

TEST_F(PluginTest, LoadChecksEachPluginAndLogsTheResult) {
    const std::string log = path("load.log");
    ConverterContext *reader = newContext(0, log.c_str());
    // The export-only plug-in is loaded but serves no reading context.
    EXPECT_EQ(iSLinkCount(&reader->plugins), 2);
    EXPECT_EQ(iPluginCount(reader), 1);
    EXPECT_EQ(iPluginIdByIndex(reader, 0), recId);
    EXPECT_EQ(iPluginIdByIndex(reader, 1), -1);
    EXPECT_STREQ(sPluginFormatName(reader, recId), "Test recorder");
    EXPECT_STREQ(sPluginExtensions(reader, recId), "tpr;tpx");
    EXPECT_EQ(sPluginFormatName(reader, expId), nullptr);
    EXPECT_EQ(boCnvChooseFormatByID(reader, expId), 0);
    EXPECT_EQ(boCnvChooseFormatByExtension(reader, "/data/x.TPX"), 1);
    EXPECT_EQ(iCnvGetCurrentFormatID(reader), recId);
    EXPECT_EQ(iCnvFindFormatByName(reader, "Test recorder"), recId);

    const std::string text = fake::readFile(log);
    for (const std::string &want :
         {"Failed to load plugin '" + folder + "/cnvpl_junk.so'",
          std::string("Plugin error: 'Test export only' - missing function hlvimp_get_next_obj()"),
          std::string("Error: Plugin rejected"),
          std::string("hv2cnv/plugins: 'Test export only'(export)  'Test recorder'(export,import)  ")}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << "\nin:\n" << text;
    }
    // Only the rejected plug-in is reported as rejected, once.
    EXPECT_EQ(text.find("Error: Plugin rejected"), text.rfind("Error: Plugin rejected"));
    EXPECT_EQ(text.find("cnvpl_dir.so"), std::string::npos);
    // The host is told which files were refused, and why.
    fake::rec.errors.clear();
    pCnvFree(FakeFormatTest::newContext(0));
    ASSERT_EQ(fake::rec.errors.size(), 2u);
    EXPECT_EQ(fake::rec.errors[0],
              "ERROR: The plug-in " + folder + "/cnvpl_bad.so is rejected: it lacks hlv_get_file_extentions");
    EXPECT_EQ(fake::rec.errors[1].rfind("ERROR: The plug-in " + folder + "/cnvpl_junk.so is not loaded (", 0), 0u)
        << fake::rec.errors[1];

    // In a writing context both serve, in name order, described for export.
    ConverterContext *writer = newContext(1);
    EXPECT_EQ(iPluginCount(writer), 2);
    EXPECT_EQ(iPluginIdByIndex(writer, 0), expId);
    EXPECT_STREQ(sPluginFormatName(writer, expId), "Test export only (export)");
    EXPECT_EQ(boCnvChooseFormatByID(writer, expId), 1);
    char name[HV2CNV_FORMAT_NAME_SIZE], ext[HV2CNV_FORMAT_EXT_SIZE];
    EXPECT_EQ(boCnvGetFormatInfoById(writer, name, ext, expId), 1);
    EXPECT_STREQ(ext, "tpe");
    pCnvFree(writer);
    pCnvFree(reader);
}

TEST_F(PluginTest, NoPluginsNoLogLines) {
    vPluginSetTestFolder(path("empty").c_str());
    const std::string log = path("none.log");
    ConverterContext *ctx = newContext(0, log.c_str());
    EXPECT_EQ(iSLinkCount(&ctx->plugins), 0);
    pCnvFree(ctx);
    EXPECT_EQ(fake::readFile(log).find("plugin"), std::string::npos);

    // No folder at all never means the current directory.
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);
    vPluginSetTestFolder("");
    ctx = newContext(0);
    EXPECT_EQ(iSLinkCount(&ctx->plugins), 0);
    pCnvFree(ctx);
    fs::current_path(cwd);
}

TEST_F(PluginTest, ImportPullsEveryKindWithItsElements) {
    const std::string in = path("in.tpr");
    fake::writeFile(in, kImportScript);
    ConverterContext *ctx = newContext(0);
    ASSERT_EQ(boCnvChooseFormatByID(ctx, recId), 1);
    ASSERT_EQ(boCnvFileOpen(ctx, in.c_str(), "", 0), 1);
    ASSERT_EQ(boCnvFileReadData(ctx), 1);
    EXPECT_EQ(fake::rec.ticks, 5);
    ASSERT_EQ(boCnvFileClose(ctx), 1);

    ASSERT_EQ(iLiLinesGetCount(ctx->lines), 1);
    LiLine *line = LiLinesGetFirst(ctx->lines);
    EXPECT_EQ(lLiLineGetID(line), 1);
    EXPECT_EQ(boLiLineIs3d(line), 1);
    EXPECT_EQ(elements(line), (std::vector<Elm>{{1, 0, 0}, {2, 10, 0}, {3, 15, 5}, {0, 20, 0}, {0, 30, 0}}));
    double radius = 0;
    int flag = 0;
    ASSERT_EQ(boLiElmGet2pArc(line, LiElmGetFirst(line), &radius, &flag), 1);
    EXPECT_EQ(radius, 5);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(sViFieldsGetFieldByName(pViLFieldsGet(ctx->lines), line, "S_OBJID"), "L1");

    ASSERT_EQ(iYgPolygonsGetCount(ctx->polygons), 1);
    YgPolygon *poly = YgPolygonsGetFirst(ctx->polygons);
    EXPECT_EQ(lYgPolygonGetID(poly), 3);  // the unknown object kept its number
    EXPECT_EQ(elements(poly), (std::vector<Elm>{{0, 0, 0}, {0, 10, 0}, {97, 10, 10}, {0, 20, 20}, {0, 30, 20}, {0, 30, 30}}));

    // One host point per vertex, all with the object's number and fields.
    ASSERT_EQ(iPoPointsGetCount(ctx->points), 3);
    double z = 3;
    for (PoPoint *p = PoPointsGetFirst(ctx->points); p; p = PoPointsGetNext(ctx->points, p), z += 3) {
        EXPECT_EQ(lPoPointGetID(p), 4);
        EXPECT_EQ(dPoPointGetZ(p), z);
        EXPECT_STREQ(sViFieldsGetFieldByName(pViPFieldsGet(ctx->points), p, "S_FCODE"), "3000");
    }

    // Texts get their text strings and fields.
    ASSERT_EQ(iTeTextsGetCount(ctx->texts), 2);
    TeText *t = TeTextsGetFirst(ctx->texts);
    EXPECT_STREQ(sTeTextGetLabel(t), "Hello");
    EXPECT_EQ(dTeTextGetX(t), 100);
    EXPECT_EQ(lTeTextGetID(t), 5);
    EXPECT_STREQ(sViFieldsGetFieldByName(pViTFieldsGet(ctx->texts), t, "S_FCODE"), "4000");
    EXPECT_STREQ(sTeTextGetLabel(TeTextsGetNext(ctx->texts, t)), "World");

    // What the module asked: no vertex after a code-1 vertex nor of the unknown
    // object, the arc data after their vertices, and the text of each text vertex.
    const std::vector<std::string> calls = lines(fake::readFile(in + ".calls"));
    const std::vector<std::string> want = {
        "open", "obj 2", "elem 3", "radius", "elem 4", "midpoint", "elem 2", "elem 1",
        "obj 9",
        "obj 1", "elem 2", "elem 2", "elem 5", "elem 2", "elem 2", "elem 2", "elem 0",
        "obj 3", "elem 2", "elem 2", "elem 2", "elem 0",
        "obj 4", "elem 2", "text", "elem 2", "text", "elem 0",
        "obj 0", "close"};
    EXPECT_EQ(calls, want);
    pCnvFree(ctx);
}

// Objects the filter does not take are not asked for their vertices.
TEST_F(PluginTest, UnselectedObjectsAreNotAskedForVertices) {
    const std::string in = path("in.tpr");
    fake::writeFile(in, "obj 3 0\nv 2 1 1 0\nobj 2 0\nv 2 0 0 0\nv 2 1 0 0\n");
    ConverterContext *ctx = newContext(0);
    vCnvSetEnv(ctx, "USE_POINTS", "0");
    boCnvChooseFormatByID(ctx, recId);
    ASSERT_EQ(boCnvFileOpen(ctx, in.c_str(), "", 0), 1);
    ASSERT_EQ(boCnvFileReadData(ctx), 1);
    boCnvFileClose(ctx);
    EXPECT_EQ(iPoPointsGetCount(ctx->points), 0);
    EXPECT_EQ(iLiLinesGetCount(ctx->lines), 1);
    EXPECT_EQ(lines(fake::readFile(in + ".calls")),
              (std::vector<std::string>{"open", "obj 3", "obj 2", "elem 2", "elem 2", "elem 0", "obj 0", "close"}));
    pCnvFree(ctx);
}

TEST_F(PluginTest, ScanRecordsAttributesPerKind) {
    const std::string in = path("in.tpr");
    fake::writeFile(in, kImportScript);
    ConverterContext *ctx = newContext(0);
    ctx->valueCatalogue = pValCatNew();
    ASSERT_EQ(boCnvScanFileAttributes(ctx, in.c_str()), 1);
    ValueCatalogueEntry *e = pValCatFind(ctx->valueCatalogue, "S_OBJID", kKindLine);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(sValCatFirstValue(e), "L1");
    EXPECT_NE(pValCatFind(ctx->valueCatalogue, "S_FCODE", kKindPolygon), nullptr);
    EXPECT_NE(pValCatFind(ctx->valueCatalogue, "S_FCODE", kKindText), nullptr);
    // The unknown object's value is nowhere.
    for (int kind : {kKindLine, kKindPoint, kKindText, kKindPolygon}) {
        ValueCatalogueEntry *f = pValCatFind(ctx->valueCatalogue, "S_FCODE", kind);
        for (const char *v = sValCatFirstValue(f); v; v = sValCatNextValue(f)) EXPECT_STRNE(v, "9");
    }
    EXPECT_EQ(boPluginScanAttributes(ctx, recId, path("missing.tpr").c_str()), 0);
    EXPECT_EQ(boPluginScanAttributes(ctx, 12345, in.c_str()), 0);
    pCnvFree(ctx);
}

// Host objects of every kind go out through the export set and come back through the
// import set. Arcs travel as arcs (polygons too), a clothoid vertex and a part end as
// plain vertices; a triangle net cannot travel and is reported.
TEST_F(PluginTest, ExportWritesEveryKindAndImportReadsItBack) {
    LiLines *lines_ = LiLinesCreate(0, 0);
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    TeTexts *texts = TeTextsCreate(0);
    TrNets *nets = TrNetsCreate(0);

    LiLine *line = LiLinesCreate3dLine(lines_, 1, "");
    const Point3d p0{0, 0, 0}, p1{10, 0, 0}, p2{20, 0, 0}, mid{25, 5, 0}, p3{30, 0, 0}, p4{40, 40, 0},
        p5{50, 40, 0};
    LiLineAddP(line, nullptr, &p0);
    LiLineAddArc2PTo(line, nullptr, &p1, 5.0, 1);
    LiLineAddP(line, nullptr, &p2);
    LiLineAddArc3PTo(line, nullptr, &mid, &p3);
    LiElm *clothoid = LiLineAddPInvisible(line, nullptr, &p4);
    LiLineAddP(line, nullptr, &p5);
    boLiElmSetClotoide(line, clothoid, 1, 2, 3);
    ASSERT_EQ(elements(line), (std::vector<Elm>{{1, 0, 0}, {0, 10, 0}, {2, 20, 0}, {3, 25, 5}, {97, 30, 0}, {4, 40, 40}, {0, 50, 40}}));
    LiLinesCreate3dLine(lines_, 99, "");  // the host does not want this one written

    YgPolygon *poly = YgPolygonsCreate3dLine(polygons, 2, "");
    const Point3d q0{0, 0, 0}, q1{10, 0, 0}, q2{10, 10, 0};
    YgPolygonAddP(poly, nullptr, &q0);
    YgPolygonAddArc2PTo(poly, nullptr, &q1, -7.0, 0);
    YgPolygonAddP(poly, nullptr, &q2);
    PoPointsCreatePoint(points, 3, 1, 2, 3, "", "");
    TeText *text = TeTextsCreateText(texts, 4, 100, 200, nullptr, "Hello");
    vTeTextSetRotation(text, 0.5);
    TrNetsCreateNet(nets, 5, "");

    const std::string out = path("out.tpr");
    ConverterContext *writer = newWriter();
    ASSERT_EQ(boCnvFileOpen(writer, out.c_str(), "", 0), 1);
    EXPECT_EQ(boCnvFileWriteData2(writer, lines_, points, texts, polygons, nets), 0);
    EXPECT_EQ(fake::rec.errors, (std::vector<std::string>{
                              "ERROR: The format Test recorder (export) cannot hold triangle nets: 1 not written"}));
    ASSERT_EQ(boCnvFileClose(writer), 1);
    pCnvFree(writer);

    const std::vector<std::string> want = {
        "define 2 0 10000 S_FCODE", "define 2 1 10000 S_OBJID",
        "attr 0 1000", "attr 1 L1", "new 2",
        "arc2 0 0 0 5 1", "point 10 0 0", "arc3 20 0 0 25 5 0", "point 30 0 0", "point 40 40 0",
        "point 50 40 0",
        "define 1 0 10000 S_FCODE", "define 1 1 10000 EMPTY",
        "attr 0 2000", "new 1", "arc2 0 0 0 -7 0", "point 10 0 0", "point 10 10 0",
        "define 3 0 10000 S_FCODE", "attr 0 3000", "new 3", "point 1 2 3",
        "define 4 0 10000 S_FCODE", "attr 0 4000", "new 4", "text 100 200 -99999 0.5 Hello",
        "close"};
    EXPECT_EQ(lines(fake::readFile(out)), want);

    ConverterContext *reader = newContext(0);
    ASSERT_EQ(boCnvChooseFormatByID(reader, recId), 1);
    ASSERT_EQ(boCnvFileOpen(reader, out.c_str(), "", 0), 1);
    ASSERT_EQ(boCnvFileReadData(reader), 1);
    boCnvFileClose(reader);
    ASSERT_EQ(iLiLinesGetCount(reader->lines), 1);
    LiLine *back = LiLinesGetFirst(reader->lines);
    EXPECT_EQ(elements(back), (std::vector<Elm>{{1, 0, 0}, {0, 10, 0}, {2, 20, 0}, {3, 25, 5}, {0, 30, 0}, {0, 40, 40}, {0, 50, 40}}));
    EXPECT_STREQ(sViFieldsGetFieldByName(pViLFieldsGet(reader->lines), back, "S_OBJID"), "L1");
    YgPolygon *polyBack = YgPolygonsGetFirst(reader->polygons);
    EXPECT_EQ(elements(polyBack), (std::vector<Elm>{{1, 0, 0}, {0, 10, 0}, {0, 10, 10}}));
    double radius = 0;
    int flag = 1;
    boLiElmGet2pArc(polyBack, LiElmGetFirst(polyBack), &radius, &flag);
    EXPECT_EQ(radius, -7);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(iPoPointsGetCount(reader->points), 1);
    EXPECT_EQ(dPoPointGetZ(PoPointsGetFirst(reader->points)), 3);
    ASSERT_EQ(iTeTextsGetCount(reader->texts), 1);
    EXPECT_STREQ(sTeTextGetLabel(TeTextsGetFirst(reader->texts)), "Hello");
    pCnvFree(reader);

    vLiLinesDelete(lines_);
    vYgPolygonsDelete(polygons);
    vPoPointsDelete(points);
    vTeTextsDelete(texts);
    vTrNetsDelete(nets);
}

// A file left open is finished before the plug-ins are unloaded.
TEST_F(PluginTest, FreeClosesAnOpenExportFirst) {
    const std::string out = path("left.tpr");
    ConverterContext *writer = newWriter();
    ASSERT_EQ(boCnvFileOpen(writer, out.c_str(), "", 0), 1);
    pCnvFree(writer);
    EXPECT_EQ(lines(fake::readFile(out)), (std::vector<std::string>{"close"}));
}

TEST_F(PluginTest, OpenFailuresAndMissingPlugins) {
    ConverterContext *reader = newContext(0);
    boCnvChooseFormatByID(reader, recId);
    EXPECT_EQ(boCnvFileOpen(reader, path("missing.tpr").c_str(), "", 0), 0);
    // A folder is no input, for a plug-in as for the built-in formats.
    fs::create_directories(path("folder.tpr"));
    EXPECT_EQ(boCnvFileOpen(reader, path("folder.tpr").c_str(), "", 0), 0);
    // Said with the path and the reason, like the built-in formats.
    EXPECT_EQ(fake::rec.errors,
              (std::vector<std::string>{"ERROR: Failed to open " + path("missing.tpr") + " ! (No such file or directory)",
                                        "ERROR: Failed to open " + path("folder.tpr") +
                                            " ! (it is a folder, not a file)"}));
    EXPECT_EQ(boPluginClose(reader), 0);
    EXPECT_EQ(boPluginRead(reader), 0);  // nothing open
    reader->currentFormatId = 2001;       // no plug-in has this id
    EXPECT_EQ(boPluginOpen(reader, path("x").c_str(), 0), 0);
    pCnvFree(reader);
}

TEST_F(PluginTest, ExportWithAMissingCallbackWritesNothing) {
    LiLines *lines_ = LiLinesCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    PoPointsCreatePoint(points, 3, 1, 2, 3, "", "");
    ConverterContext *writer = newContext(1);
    vCnvSetWriteLineAttrCallBack(writer, lineAttrs);
    ASSERT_EQ(boCnvChooseFormatByID(writer, recId), 1);
    const std::string out = path("missing.tpr");
    ASSERT_EQ(boCnvFileOpen(writer, out.c_str(), "", 0), 1);
    EXPECT_EQ(boCnvFileWriteData(writer, lines_, points, nullptr, nullptr), 0);
    EXPECT_EQ(fake::rec.errors, (std::vector<std::string>{
                                    "ERROR: Programmer did a booboo.\nMissing callback for points, quitting.\nBYE."}));
    pCnvFree(writer);
    vPoPointsDelete(points);
    vLiLinesDelete(lines_);
}

// Plug-ins whose paths give one id (only the last characters of a path count): the
// first in name order is loaded and keeps the id from run to run, the other is not
// loaded, and the log says so.
TEST_F(PluginTest, PluginsOfOneIdLoadOnlyTheFirst) {
    const std::string clash = path("clash");
    fs::create_directories(clash);
    fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / "cnvpl_rec.so", fs::path(clash) / "cnvpl_rails_export.so");
    fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / "cnvpl_exp.so", fs::path(clash) / "cnvpl_roads_export.so");
    const std::string rails = clash + "/cnvpl_rails_export.so", roads = clash + "/cnvpl_roads_export.so";
    const int id = iPluginIdFromPath(rails.c_str());
    ASSERT_EQ(iPluginIdFromPath(roads.c_str()), id);
    vPluginSetTestFolder(clash.c_str());
    const std::string log = path("clash.log");
    for (int run = 0; run < 2; ++run) {
        ConverterContext *writer = newContext(1, log.c_str());
        EXPECT_EQ(iSLinkCount(&writer->plugins), 1);
        EXPECT_STREQ(sPluginFormatName(writer, id), "Test recorder (export)");
        pCnvFree(writer);
    }
    const std::string text = fake::readFile(log);
    const std::string said = "Plugin error: '" + roads + "' not loaded: its id " + std::to_string(id) +
                             " is the id of '" + rails + "'";
    EXPECT_NE(text.find(said), std::string::npos) << text;
}

// A plug-in without a format name, or without a complete set of functions, is refused
// and named to the host with its file and the reason.
TEST_F(PluginTest, PluginsThatCannotServeAreNamedWithTheirReason) {
    const std::string own = path("refused");
    fs::create_directories(own);
    for (const char *name : {"cnvpl_noname.so", "cnvpl_noset.so"})
        fs::copy_file(fs::path(HV_TEST_PLUGIN_DIR) / name, fs::path(own) / name);
    vPluginSetTestFolder(own.c_str());
    fake::rec.errors.clear();
    ConverterContext *ctx = FakeFormatTest::newContext(1);
    EXPECT_EQ(iSLinkCount(&ctx->plugins), 0);
    EXPECT_EQ(fake::rec.errors,
              (std::vector<std::string>{
                  "ERROR: The plug-in " + own + "/cnvpl_noname.so is rejected: hlv_get_format_descr gives no format name",
                  "ERROR: The plug-in " + own +
                      "/cnvpl_noset.so is rejected: neither its import functions (hlvimp_get_next_obj is missing) nor "
                      "its export functions (hlvexp_close is missing) are complete"}));
    pCnvFree(ctx);
}
