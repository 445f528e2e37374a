// The object-kind switches and the attribute mode, honoured by the road for every
// reader: a reader that takes none of the per-object steps, and every built format.
#include "fake_format.h"


#include "platform/hv2gr/vi.h"
#include "testfiles.h"
#include "xref/xref.h"

using fake::FakeFormatTest;
using fake::rec;

namespace {

namespace fs = std::filesystem;

// The attribute field names of a collection's table, in order.
std::vector<std::string> fieldNames(ViFields *fields) {
    std::vector<std::string> names;
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i)
        names.emplace_back(sViFieldsGetFieldName(fields, i));
    return names;
}

// "name=value" of every non-empty attribute of an object.
std::string values(ViFields *fields, const void *object) {
    std::string text;
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const std::string value = sViFieldsGetField(fields, object, i);
        if (!value.empty()) text += std::string(text.empty() ? "" : " ") + sViFieldsGetFieldName(fields, i) + "=" + value;
    }
    return text;
}

void addObjects() {
    rec.objects = {
        {kKindPoint, {{"S_FCODE", "1001"}, {"S_OBJID", "A"}, {"NOTE", "n"}}, 1, 2},
        {kKindLine, {{"S_FCODE", "2002"}}, 5, 6},
        {kKindPoint, {{"S_FCODE", "1002"}}, 3, 4},
    };
}

}  // namespace

// A kind the switches refuse never reaches the host, whatever the reader does; what the
// host's collections held before the read stays.
TEST_F(FakeFormatTest, RoadDropsRefusedKindsOfAnyReader) {
    addObjects();
    rec.plainReader = true;
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));  // everything once
    vCnvSetEnv(ctx, "USE_POINTS", "0");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    EXPECT_EQ(iPoPointsGetCount(ctx->points), 2);
    EXPECT_EQ(iLiLinesGetCount(ctx->lines), 2);
    vCnvSetEnv(ctx, "USE_POINTS", "1");
    vCnvSetEnv(ctx, "USE_LINES", "0");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    EXPECT_EQ(iPoPointsGetCount(ctx->points), 4);
    EXPECT_EQ(iLiLinesGetCount(ctx->lines), 2);
    EXPECT_EQ(rec.ticks, 9);  // the reader still ran over every object
    pCnvFree(ctx);
}

// The attribute modes for a reader that flags every attribute: "none" leaves no
// attribute, "from the selection" the selected ones of each kind; the field names the
// read added for nothing are gone again.
TEST_F(FakeFormatTest, RoadAppliesTheAttributeModeToAnyReader) {
    struct Case {
        const char *what;
        int mode;
        std::vector<std::string> pointFields, lineFields;
        std::string firstPoint;
    };
    const Case cases[] = {
        {"all", kAttrModeAll, {"S_FCODE", "S_OBJID", "NOTE"}, {"S_FCODE"}, "S_FCODE=1001 S_OBJID=A NOTE=n"},
        {"none", kAttrModeNone, {}, {}, ""},
        {"selection", kAttrModeSelection, {"S_OBJID", "NOTE"}, {}, "S_OBJID=A NOTE=n"},
    };
    for (const Case &c : cases) {
        rec = fake::Recorder{};
        addObjects();
        rec.plainReader = true;
        ConverterContext *ctx = newContext(0);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
        ctx->defaultProfile.attrMode = c.mode;
        ctx->defaultProfile.selection = pAttrSelNew();
        boAttrSelAdd(ctx->defaultProfile.selection, "S_OBJID", kKindPoint);
        boAttrSelAdd(ctx->defaultProfile.selection, "NOTE", kKindPoint);
        boAttrSelAdd(ctx->defaultProfile.selection, "NOTE", kKindLine);  // no line has it
        char summary[256];
        boCnvGetSettingsInfo(ctx, summary, sizeof summary);
        ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
        ASSERT_TRUE(boCnvFileReadData(ctx));
        ViFields *pf = pViPFieldsGet(ctx->points);
        EXPECT_EQ(fieldNames(pf), c.pointFields) << c.what << "\n" << summary;
        EXPECT_EQ(fieldNames(pViLFieldsGet(ctx->lines)), c.lineFields) << c.what;
        EXPECT_EQ(values(pf, PoPointsGetFirst(ctx->points)), c.firstPoint) << c.what;
        EXPECT_EQ(iPoPointsGetCount(ctx->points), 2) << c.what;
        EXPECT_EQ(iLiLinesGetCount(ctx->lines), 1) << c.what;
        pCnvFree(ctx);
    }
}

// Objects of an earlier read keep their attributes when the mode changes; the X-ref
// table's results are kept whatever the mode.
TEST_F(FakeFormatTest, AttributeModeActsOnTheObjectsOfTheReadOnly) {
    XrefTable *t = pXrefTableNew();
    XrefRule *rule = pXrefRuleNew(t);
    rule->direction = 1;
    vXrefRuleSetKind(rule, kKindPoint, 1);
    vXrefRuleAddCondition(rule, "S_FCODE", "1001", kXrefOpEqual);
    vXrefRuleAddOperation(rule, "CLASS", "road %S_OBJID%");
    ASSERT_EQ(boXrefTableWrite(t, (system + "/roads.xrt").c_str()), 1);
    vXrefTableFree(t);

    addObjects();
    rec.plainReader = true;
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    ctx->defaultProfile.attrMode = kAttrModeNone;
    rec.objects[0].attrs.emplace_back("EXTRA", "e");
    vCnvSetEnv(ctx, "XREF_TABLE", "roads.xrt");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    ViFields *pf = pViPFieldsGet(ctx->points);
    // EXTRA came with the second read only and was not wanted: its name is gone again.
    EXPECT_EQ(fieldNames(pf), (std::vector<std::string>{"S_FCODE", "S_OBJID", "NOTE", "CLASS"}));
    std::vector<std::string> all;
    for (PoPoint *p = PoPointsGetFirst(ctx->points); p; p = PoPointsGetNext(ctx->points, p))
        all.push_back(values(pf, p));
    EXPECT_EQ(all, (std::vector<std::string>{"S_FCODE=1001 S_OBJID=A NOTE=n", "S_FCODE=1002", "CLASS=road A", ""}));
    pCnvFree(ctx);
}

namespace {

// The write-attribute callbacks of a host that hands every field back.
int putFields(ConverterContext *ctx, ViFields *fields, const void *object) {
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const std::string name = sViFieldsGetFieldName(fields, i);
        const std::string value = sViFieldsGetField(fields, object, i);
        if (!value.empty()) vCnvPutAttr(ctx, name.c_str(), value.c_str());
    }
    return 1;
}

struct Kind {
    int kind;
    const char *key;
};
const Kind kKinds[] = {{kKindLine, "USE_LINES"},     {kKindPoint, "USE_POINTS"},
                       {kKindText, "USE_TEXTS"},     {kKindPolygon, "USE_POLYGONS"},
                       {kKindTrNet, "USE_TRIANGLENETS"}, {kKindPtCloud, "USE_POINTCLOUDS"}};

// What one read of a file gives: objects and attribute fields per kind.
struct Read {
    int objects[6] = {};
    int fields[6] = {};
};

Read readFile(const std::string &file, int id, const char *key, int attrMode, const std::string &personal,
              const std::string &system) {
    ConverterContext *ctx = pCnvInit2(personal.c_str(), system.c_str(), "", "", 0);
    Read r;
    if (key) vCnvSetEnv(ctx, key, "0");
    ctx->defaultProfile.attrMode = attrMode;
    if (boCnvChooseFormatByID(ctx, id) && boCnvFileOpen(ctx, file.c_str(), "", 0) && boCnvFileReadData(ctx)) {
        r.objects[kKindLine] = iLiLinesGetCount(ctx->lines);
        r.objects[kKindPoint] = iPoPointsGetCount(ctx->points);
        r.objects[kKindText] = iTeTextsGetCount(ctx->texts);
        r.objects[kKindPolygon] = iYgPolygonsGetCount(ctx->polygons);
        r.objects[kKindTrNet] = iTrNetsGetCount(ctx->trNets);
        r.objects[kKindPtCloud] = iPtCloudsGetCount(ctx->ptClouds);
        ViFields *tables[6] = {pViLFieldsGet(ctx->lines), pViPFieldsGet(ctx->points), pViTFieldsGet(ctx->texts),
                               pViYFieldsGet(ctx->polygons), pViNFieldsGet(ctx->trNets), pViCFieldsGet(ctx->ptClouds)};
        for (int k = 0; k < 6; ++k) r.fields[k] = static_cast<int>(fieldNames(tables[k]).size());
    }
    boCnvFileClose(ctx);
    pCnvFree(ctx);
    return r;
}

}  // namespace

// Every built reader honours the switches and the attribute mode through the road: the
// bundled sample written in each format, then read with each kind switched off, and
// with no attributes.
TEST_F(FakeFormatTest, EveryBuiltReaderHonoursSwitchesAndAttributeMode) {
    vCnvTestSetFormatTable(nullptr);
    fake::writeFile(system + "/cnvusrdef.ini", fake::kUserFormatIni);
    const std::string sample =
        (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "sample.hlv").lexically_normal().string();
    // The sample's objects stay in the reading context's collections while they are
    // written.
    ConverterContext *reader = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(reader, 18));
    ASSERT_TRUE(boCnvFileOpen(reader, sample.c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(reader));
    boCnvFileClose(reader);

    struct Format {
        int id;
        const char *ext;
    };
    const Format formats[] = {{18, "hlv"}, {8, "kfi"}, {19, "kof"}, {4, "03"}, {6, "tmo"},
                              {27, "pxy"}, {13, "kor"}, {3, "shp"}, {fake::kUserFormatId, "lst"}};
    std::vector<std::pair<int, std::string>> files;  // format id, file
    for (const Format &f : formats) {
        const std::string file = path(std::string("sample.") + f.ext);
        ConverterContext *w = newContext(1);
        vCnvSetWriteLineAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViLFieldsGet(static_cast<LiLines *>(l)), o);
        });
        vCnvSetWritePointAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViPFieldsGet(static_cast<PoPoints *>(l)), o);
        });
        vCnvSetWriteTextAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViTFieldsGet(static_cast<TeTexts *>(l)), o);
        });
        vCnvSetWritePolygonAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViYFieldsGet(static_cast<YgPolygons *>(l)), o);
        });
        vCnvSetWriteTrNetAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViNFieldsGet(static_cast<TrNets *>(l)), o);
        });
        vCnvSetWritePtCloudAttrCallBack(w, [](ConverterContext *c, void *l, void *o) {
            return putFields(c, pViCFieldsGet(static_cast<PtClouds *>(l)), o);
        });
        ASSERT_TRUE(boCnvChooseFormatByID(w, f.id));
        ASSERT_TRUE(boCnvFileOpen(w, file.c_str(), "", 0)) << f.ext;
        ASSERT_TRUE(boCnvFileWriteData3(w, reader->lines, reader->points, reader->texts, reader->polygons,
                                        reader->trNets, reader->ptClouds))
            << f.ext;
        ASSERT_TRUE(boCnvFileClose(w)) << f.ext;
        pCnvFree(w);
        if (f.id != 3) files.emplace_back(f.id, file);  // Shape's sets are named below
    }
    // The read-only formats from their own samples.
    const std::string examples = (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples").lexically_normal().string();
    // Shape writes one set per kind beside the chosen name.
    for (const char *set : {"sample_line.shp", "sample_point.shp", "sample_poly.shp", "sample_text.shp"})
        files.emplace_back(3, path(set));
    files.emplace_back(1, examples + "/map.sos");
    files.emplace_back(2, examples + "/sample.dxf");
    files.emplace_back(10, examples + "/quadri_model.gdd");
    files.emplace_back(14, std::string(HV_TEST_FIXTURES) + "/mapinfo/pairing.mif");
    files.emplace_back(15, std::string(HV_TEST_FIXTURES) + "/mapinfo/objects.tab");
    files.emplace_back(12, examples + "/sample.dgn");
    files.emplace_back(9, std::string(HV_TEST_FIXTURES) + "/kf85/missing_fields.k85");
    files.emplace_back(20, examples + "/plan.dsfl");
    files.emplace_back(22, examples + "/survey.bnr");
    files.emplace_back(25, examples + "/survey.geo");
    files.emplace_back(28, examples + "/cloud.csv");
    pCnvFree(reader);

    for (const auto &[id, file] : files) {
        const Read all = readFile(file, id, nullptr, kAttrModeAll, personal, system);
        int total = 0, attributes = 0;
        for (int k = 0; k < 6; ++k) {
            total += all.objects[k];
            attributes += all.fields[k];
        }
        ASSERT_GT(total, 0) << file;
        EXPECT_GT(attributes, 0) << file;
        for (const Kind &k : kKinds) {
            if (!all.objects[k.kind]) continue;
            const Read without = readFile(file, id, k.key, kAttrModeAll, personal, system);
            for (int other = 0; other < 6; ++other) {
                EXPECT_EQ(without.objects[other], other == k.kind ? 0 : all.objects[other])
                    << file << " " << k.key << " kind " << other;
            }
        }
        const Read bare = readFile(file, id, nullptr, kAttrModeNone, personal, system);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(bare.objects[k], all.objects[k]) << file << " kind " << k;
            EXPECT_EQ(bare.fields[k], 0) << file << " kind " << k;
        }
    }
}
