// KFI format entries driven through the exported interface: write-then-read of every
// element type, points and attributes; a foreign file set with other axis settings and
// a hand-written attribute file; the scan; and the refusals.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/str.h"
#include "core/filter.h"
#include "formats/family/kfi_records.h"
#include "kfi_fixture.h"
#include "platform/hlvlib/hlvlib.h"

using family::errors;
using family::Attrs;
using family::FamilyTest;
using family::hostAttrs;
using family::putAttrs;
using family::readFile;
using family::writeFile;

namespace {

std::string field(ViFields *fields, const void *object, const char *name) {
    return sViFieldsGetFieldByName(fields, object, name);
}

struct Elm {
    double x, y, z;
    int type;
};

std::vector<Elm> elements(const LiLine *line) {
    std::vector<Elm> out;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p;
        vLiElmGetP(line, e, &p);
        out.push_back({p.x, p.y, p.z, LiElmGetType(e)});
    }
    return out;
}

void expectElements(const LiLine *line, const std::vector<Elm> &expected) {
    std::vector<Elm> got = elements(line);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, expected[i].x) << i;
        EXPECT_EQ(got[i].y, expected[i].y) << i;
        EXPECT_EQ(got[i].z, expected[i].z) << i;
        EXPECT_EQ(got[i].type, expected[i].type) << i;
    }
}

// The errors said, in order, each holding its text.
void expectErrors(const std::vector<std::string> &texts) {
    ASSERT_EQ(errors.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_NE(errors[i].find(texts[i]), std::string::npos) << errors[i];
}

LiElm *elementAt(const LiLine *line, int index) {
    LiElm *e = LiElmGetFirst(line);
    while (e && index-- > 0) e = LiElmGetNext(line, e);
    return e;
}

class KfiTest : public FamilyTest {
protected:
    ConverterContext *openWrite(const std::string &file, const char *mode, int flags) {
        ConverterContext *ctx = newContext(1);
        EXPECT_TRUE(boCnvChooseFormatByID(ctx, 8));
        vCnvSetWriteLineAttrCallBack(ctx, putAttrs);
        vCnvSetWritePointAttrCallBack(ctx, putAttrs);
        vCnvSetWritePolygonAttrCallBack(ctx, putAttrs);
        EXPECT_TRUE(boCnvFileOpen(ctx, path(file).c_str(), mode, flags));
        return ctx;
    }

    // Writes the collections into a file set through the export road, the write
    // expected to succeed; the close's result.
    int writeSet(const std::string &file, const char *mode, int flags, LiLines *lines, PoPoints *points,
                 YgPolygons *polygons = nullptr) {
        ConverterContext *w = openWrite(file, mode, flags);
        EXPECT_TRUE(boCnvFileWriteData3(w, lines, points, nullptr, polygons, nullptr, nullptr));
        const int closed = boCnvFileClose(w);
        pCnvFree(w);
        return closed;
    }

    ConverterContext *readSet(const std::string &file, int flags) {
        ConverterContext *ctx = newContext(0);
        EXPECT_TRUE(boCnvChooseFormatByID(ctx, 8));
        EXPECT_TRUE(boCnvFileOpen(ctx, path(file).c_str(), "", flags));
        EXPECT_TRUE(boCnvFileReadData(ctx));
        EXPECT_EQ(boCnvFileClose(ctx), 1);
        return ctx;
    }

    void copyFixture(const std::string &base) {
        for (const char *ext : {".kfi", ".cfi", ".ifi"}) {
            std::filesystem::copy_file(std::string(HV_TEST_FIXTURES) + "/kfi/" + base + ext,
                                       path(base + ext));
        }
    }
};

}  // namespace

TEST_F(KfiTest, WriteThenReadKeepsEveryElementTypePointsAndAttributes) {
    LiLines *lines = LiLinesCreate(0, 0);
    // Every element type in one line: straight, arc by radius, three-point arc,
    // clothoid, break point.
    LiLine *all = LiLinesCreate3dLine(lines, 1, "");
    const Point3d p0{0, 0, 1}, p1{10, 0, 2}, p2{10, 10, 3}, mid{15, 15, 4}, p4{10, 20, 5},
        p5{5, 25, 6}, p6{0, 30, 7};
    LiLineAddP(all, nullptr, &p0);
    LiLineAddP(all, nullptr, &p1);
    LiLineAddArc2PTo(all, nullptr, &p2, 8.0, 0);
    LiElm *e4 = LiLineAddArc3PTo(all, nullptr, &mid, &p4);
    LiElm *e5 = LiLineAddP(all, nullptr, &p5);
    LiLineAddP(all, nullptr, &p6);
    ASSERT_TRUE(boLiElmSetClotoide(all, e4, 1, 2, 3));
    ASSERT_TRUE(boLiElmSetType(all, e5, kLiElmBreak));
    hostAttrs[all] = {{"S_OBJID", " LONGNAME123"}, {"S_FCODE", "C1"}, {"NOTE", "two words"},
                      {"EMPTY", ""}, {"WIDTH", "3"}};
    // A closed line whose closing segment is an arc.
    LiLine *closed = LiLinesCreate3dLine(lines, 2, "");
    const Point3d c0{0, 0, 0}, c1{10, 0, 0}, c2{10, 10, 0};
    LiLineAddP(closed, nullptr, &c0);
    LiLineAddP(closed, nullptr, &c1);
    LiElm *c2e = LiLineAddP(closed, nullptr, &c2);
    vLiLineSetAsPolygon(closed, 1);
    ASSERT_TRUE(boLiElmSet2pArc(closed, c2e, -7.5, 1));
    hostAttrs[closed] = {{"S_FCODE", "C2"}};
    LiLine *rejected = LiLinesCreate3dLine(lines, 3, "");
    LiLineAddP(rejected, nullptr, &c0);
    LiLineAddP(rejected, nullptr, &c1);
    // A 2D line with a common height.
    LiLine *flat = LiLinesCreate2dLine(lines, 4, "");
    const Point2d f0{1, 1}, f1{2, 2};
    LiLineAddP2d(flat, nullptr, &f0);
    LiLineAddP2d(flat, nullptr, &f1);
    vLiLineSetHeight(flat, 50);
    hostAttrs[flat] = {};

    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    YgPolygon *poly = YgPolygonsCreate3dLine(polygons, 1, "");
    const Point3d r[] = {{0, 0, 9}, {20, 0, 9}, {20, 20, 9}, {0, 20, 9},
                         {5, 5, 9}, {10, 5, 9}, {10, 10, 9}};
    for (int i = 0; i < 4; ++i) YgPolygonAddP(poly, nullptr, &r[i]);
    YgPolygonAddPInvisible(poly, nullptr, &r[4]);
    YgPolygonAddP(poly, nullptr, &r[5]);
    YgPolygonAddP(poly, nullptr, &r[6]);
    hostAttrs[poly] = {{"NOTE", "poly"}};

    PoPoints *points = PoPointsCreate(0);
    PoPoint *named = PoPointsCreatePoint(points, 1, 100, 200, 5, "", "");
    hostAttrs[named] = {{"S_PNAME_A", "AB"}, {"S_PNAME_B", "12"}, {"S_OBJID", "P1"},
                        {"S_FCODE", "K\xE6"}, {"NOTE", "x y"}, {"COLOR", "red"}};
    PoPoint *unnamed = PoPointsCreatePoint(points, 2, 1, 2, kHv2grNoHeight, "", "");
    hostAttrs[unnamed] = {{"COLOR", "blue"}};

    EXPECT_EQ(writeSet("out.kfi", "UTM32", 3, lines, points, polygons), 1);
    // What the set cannot hold is said in the write's one message.
    expectErrors({"1 line identifier cut to 8 characters (first at LONGNAME); 1 clothoid written as a straight "
                  "segment (first at LONGNAME); 1 polygon written as closed chains"});
    errors.clear();

    ConverterContext *ctx = readSet("out.kfi", 3);
    EXPECT_STREQ(sCnvGetEnv(ctx, "SOSI.COSYS"), "32");
    auto *got = static_cast<LiLines *>(pCnvGetLines(ctx));
    ViFields *lf = pViLFieldsGet(got);
    // One line per host line (none split), then one closed line per polygon ring.
    ASSERT_EQ(iLiLinesGetCount(got), 5);
    LiLine *l = LiLinesGetFirst(got);
    expectElements(l, {{0, 0, 1, 0}, {10, 0, 2, 1}, {10, 10, 3, 2}, {15, 15, 4, 3},
                       {10, 20, 5, 0}, {5, 25, 6, 0}, {0, 30, 7, 0}});
    double radius = 0;
    int large = -1;
    ASSERT_TRUE(boLiElmGet2pArc(l, elementAt(l, 1), &radius, &large));
    EXPECT_EQ(radius, 8.0);
    EXPECT_EQ(large, 0);
    EXPECT_FALSE(boLiLineIsPolygon(l));
    EXPECT_EQ(field(lf, l, "S_OBJID"), "LONGNAME");
    EXPECT_EQ(field(lf, l, "S_FCODE"), "C1");
    EXPECT_EQ(field(lf, l, "NOTE"), "two words");
    EXPECT_EQ(field(lf, l, "WIDTH"), "3");
    EXPECT_EQ(iViFieldsIndexByName(lf, "EMPTY"), -1);

    l = LiLinesGetNext(got, l);
    EXPECT_TRUE(boLiLineIsPolygon(l));
    expectElements(l, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 1}});
    ASSERT_TRUE(boLiElmGet2pArc(l, elementAt(l, 2), &radius, &large));
    EXPECT_EQ(radius, -7.5);
    EXPECT_EQ(large, 1);
    EXPECT_EQ(field(lf, l, "S_OBJID"), "_2");
    EXPECT_EQ(field(lf, l, "S_FCODE"), "C2");

    l = LiLinesGetNext(got, l);  // the rejected line took number 3
    expectElements(l, {{1, 1, 50, 0}, {2, 2, 50, 0}});
    EXPECT_EQ(field(lf, l, "S_OBJID"), "_4");

    l = LiLinesGetNext(got, l);
    EXPECT_TRUE(boLiLineIsPolygon(l));
    expectElements(l, {{0, 0, 9, 0}, {20, 0, 9, 0}, {20, 20, 9, 0}, {0, 20, 9, 0}});
    EXPECT_EQ(field(lf, l, "S_OBJID"), "_5");
    EXPECT_EQ(field(lf, l, "NOTE"), "poly");
    l = LiLinesGetNext(got, l);
    EXPECT_TRUE(boLiLineIsPolygon(l));
    EXPECT_EQ(elements(l).size(), 3u);
    EXPECT_EQ(field(lf, l, "S_OBJID"), "_6");
    EXPECT_EQ(field(lf, l, "NOTE"), "poly");  // the island keeps the polygon's attributes

    // The vertices do not come back as points.
    auto *pts = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(pts);
    ASSERT_EQ(iPoPointsGetCount(pts), 2);
    PoPoint *p = PoPointsGetFirst(pts);
    EXPECT_EQ(dPoPointGetX(p), 100);
    EXPECT_EQ(dPoPointGetY(p), 200);
    EXPECT_EQ(dPoPointGetZ(p), 5);
    EXPECT_EQ(field(pf, p, "S_PNAME_A"), "AB");
    EXPECT_EQ(field(pf, p, "S_PNAME_B"), "12");
    EXPECT_EQ(field(pf, p, "S_OBJID"), "P1");
    EXPECT_EQ(field(pf, p, "S_FCODE"), "K\xE6");
    EXPECT_EQ(field(pf, p, "NOTE"), "x y");
    EXPECT_EQ(field(pf, p, "COLOR"), "red");
    p = PoPointsGetNext(pts, p);
    EXPECT_EQ(dPoPointGetZ(p), kHv2grNoHeight);
    EXPECT_EQ(field(pf, p, "S_OBJID"), "P7");  // counted on from the last identifier
    EXPECT_EQ(field(pf, p, "COLOR"), "blue");
    pCnvFree(ctx);

    // The attribute file is one the host's ini library reads the same way.
    Inif *ini = pHlvInifOpen(path("out.ifi").c_str(), 0);
    ASSERT_NE(ini, nullptr);
    char value[256];
    EXPECT_TRUE(boHlvInifGetStr(ini, "LineAttributeData", "LONGNAME", "", value, sizeof value));
    EXPECT_STREQ(value, "NOTE:\"two words\" WIDTH:3");
    EXPECT_TRUE(boHlvInifGetStr(ini, "PointAttributeData", "AB.12.P1", "", value, sizeof value));
    EXPECT_STREQ(value, "NOTE:\"x y\" COLOR:red");
    vHlvInifClose(ini);

    vLiLinesDelete(lines);
    vYgPolygonsDelete(polygons);
    vPoPointsDelete(points);
}

TEST_F(KfiTest, PointNamesReadAsPartsOrAsOneDottedName) {
    PoPoints *points = PoPointsCreate(0);
    PoPoint *pt = PoPointsCreatePoint(points, 1, 1, 2, 3, "", "");
    hostAttrs[pt] = {{"S_OBJID", "AB.12.P1"}};
    ConverterContext *w = openWrite("names.kfi", "", 0);  // whole dotted names, layout 3
    ASSERT_TRUE(boCnvFileWriteData3(w, nullptr, points, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(w);
    pCnvFree(w);

    struct Case {
        int flags;
        Attrs expected;
    };
    const Case cases[] = {
        {0, {{"S_OBJID", "AB.12.P1"}, {"S_PNAME_A", ""}}},
        {1, {{"S_OBJID", "P1"}, {"S_PNAME_A", "AB"}, {"S_PNAME_B", "12"}}},
    };
    for (const Case &c : cases) {
        ConverterContext *ctx = readSet("names.kfi", c.flags);
        auto *got = static_cast<PoPoints *>(pCnvGetPoints(ctx));
        ASSERT_EQ(iPoPointsGetCount(got), 1);
        for (const auto &[name, value] : c.expected)
            EXPECT_EQ(field(pViPFieldsGet(got), PoPointsGetFirst(got), name.c_str()), value)
                << c.flags << " " << name;
        pCnvFree(ctx);
    }
    vPoPointsDelete(points);
}

TEST_F(KfiTest, ForeignFileSetReadsWithItsAxesAndAttributeFile) {
    copyFixture("foreign");
    const std::string kfiBefore = readFile(path("foreign.kfi"));
    ConverterContext *ctx = readSet("foreign.kfi", 1);
    // Read-only use leaves the files as they were.
    EXPECT_EQ(readFile(path("foreign.kfi")), kfiBefore);
    EXPECT_TRUE(exists("foreign.cfi"));
    EXPECT_STREQ(sCnvGetEnv(ctx, "SOSI.COSYS"), "32");

    // The header stores x first with sign -1, the height with sign -1 and offset 10.
    auto *pts = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(pts);
    ASSERT_EQ(iPoPointsGetCount(pts), 6);
    PoPoint *ab = PoPointsGetFirst(pts);
    EXPECT_EQ(dPoPointGetX(ab), -5);
    EXPECT_EQ(dPoPointGetY(ab), 7);
    EXPECT_EQ(dPoPointGetZ(ab), 7.5);
    EXPECT_EQ(field(pf, ab, "S_FCODE"), "K1");
    EXPECT_EQ(field(pf, ab, "S_PNAME_A"), "AB");
    EXPECT_EQ(field(pf, ab, "COLOR"), "red");  // keyed by the dotted name
    PoPoint *xy = ab;
    for (int i = 0; i < 5; ++i) xy = PoPointsGetNext(pts, xy);
    EXPECT_EQ(field(pf, xy, "NOTE"), "raw");  // keyed by the plain name
    EXPECT_EQ(dPoPointGetZ(xy), kHv2grNoHeight);

    auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
    ViFields *lf = pViLFieldsGet(lines);
    ASSERT_EQ(iLiLinesGetCount(lines), 3);
    LiLine *open = LiLinesGetFirst(lines);
    EXPECT_FALSE(boLiLineIsPolygon(open));
    expectElements(open, {{-0.0, 0, 9, 0}, {-10, 0, 9, 0}, {-10, 10, 9, 0}});  // NOPE skipped
    // A chain whose first point is unknown starts at its next point, apart from the
    // line before it.
    LiLine *gap = LiLinesGetNext(lines, open);
    expectElements(gap, {{-0.0, 10, 9, 0}, {-10, 10, 9, 0}});
    EXPECT_EQ(field(lf, gap, "S_OBJID"), "GAP");
    EXPECT_EQ(field(lf, open, "S_OBJID"), "OPEN");
    EXPECT_EQ(field(lf, open, "WIDTH"), "3");
    // "#ID" is a built-in field: its value is counted in the read's one message, which
    // names the object and the file; the rest of the entry still applies.
    EXPECT_EQ(strMsgShown(), "");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("1 attribute named like a fixed field not read (first at line OPEN in " +
                                 path("foreign.ifi") + ", #ID:5)"),
              std::string::npos)
        << errors.back();
    LiLine *square = LiLinesGetNext(lines, gap);
    EXPECT_TRUE(boLiLineIsPolygon(square));  // the last chain of the file closes too
    EXPECT_EQ(elements(square).size(), 4u);
    EXPECT_EQ(field(lf, square, "S_FCODE"), "C9");
    EXPECT_EQ(field(lf, square, "S_ROT"), "12");
    EXPECT_EQ(field(lf, square, "NOTE"), "two words");
    EXPECT_GE(iViFieldsIndexByName(lf, "EXTRA"), 0);
    pCnvFree(ctx);
}

TEST_F(KfiTest, UnknownCoordinateSystemLeavesTheKeyUnset) {
    PoPoints *points = PoPointsCreate(0);
    hostAttrs[PoPointsCreatePoint(points, 1, 1, 2, 3, "", "")] = {};
    ConverterContext *w = openWrite("cs.kfi", "NOSUCH", 3);
    boCnvFileWriteData3(w, nullptr, points, nullptr, nullptr, nullptr, nullptr);
    boCnvFileClose(w);
    pCnvFree(w);
    ConverterContext *ctx = readSet("cs.kfi", 3);
    EXPECT_STREQ(sCnvGetEnv(ctx, "SOSI.COSYS"), "");
    pCnvFree(ctx);
    vPoPointsDelete(points);
}

TEST_F(KfiTest, ScanRecordsLineAndPointValues) {
    copyFixture("foreign");
    ConverterContext *ctx = newContext(0);
    ctx->valueCatalogue = pValCatNew();
    ASSERT_TRUE(boKfiScanAttributes(ctx, path("foreign.kfi").c_str(), 0, nullptr));
    ValueCatalogue *cat = ctx->valueCatalogue;
    auto values = [&](const char *name, int kind) {
        std::vector<std::string> out;
        ValueCatalogueEntry *e = pValCatFind(cat, name, kind);
        for (const char *v = e ? sValCatFirstValue(e) : nullptr; v; v = sValCatNextValue(e))
            out.emplace_back(v);
        return out;
    };
    using V = std::vector<std::string>;
    // The names the reader gives (S_OBJID, a point's as its dotted name), so that a
    // filter built from these values matches the objects read.
    EXPECT_EQ(values("S_OBJID", kKindLine), (V{"OPEN", "SQ"}));
    EXPECT_EQ(values("S_FCODE", kKindLine), (V{"C1", "C9"}));
    EXPECT_EQ(values("S_OBJID", kKindPoint), (V{"AB.12.P1", "XY.1."}));
    EXPECT_EQ(values("OBJID", kKindLine), V{});
    EXPECT_EQ(values("PID", kKindPoint), V{});
    ConverterContext *read = readSet("foreign.kfi", 0);
    auto *pts = static_cast<PoPoints *>(pCnvGetPoints(read));
    V names;
    for (PoPoint *p = PoPointsGetFirst(pts); p; p = PoPointsGetNext(pts, p))
        names.push_back(field(pViPFieldsGet(pts), p, "S_OBJID"));
    EXPECT_NE(std::find(names.begin(), names.end(), "XY.1."), names.end());
    pCnvFree(read);
    EXPECT_EQ(values("NOTE", kKindLine), (V{"two words"}));
    EXPECT_EQ(values("COLOR", kKindPoint), (V{"red"}));
    EXPECT_EQ(values("EXTRA", kKindLine), V{});
    EXPECT_FALSE(boKfiScanAttributes(ctx, path("missing.kfi").c_str(), 0, nullptr));
    pCnvFree(ctx);
}

// The reader gives an attribute entry to every object under its key. Objects whose keys
// would be equal (the same name, or identifiers equal in their 8 columns) and that carry
// attributes get a fresh "_n" key instead, said once each; objects without attributes
// keep their shared names.
TEST_F(KfiTest, ObjectsWhoseKeysCollideKeepTheirOwnAttributes) {
    LiLines *lines = LiLinesCreate(0, 0);
    const Point3d a{0, 0, 1}, b{10, 0, 1};
    for (const auto &[id, width] : {std::pair{"ROAD_0001A", "A"}, std::pair{"ROAD_0001B", "B"}}) {
        LiLine *l = LiLinesCreate3dLine(lines, 1, "");
        LiLineAddP(l, nullptr, &a);
        LiLineAddP(l, nullptr, &b);
        hostAttrs[l] = {{"S_OBJID", id}, {"WIDTH", width}};
    }
    PoPoints *points = PoPointsCreate(0);
    const struct {
        const char *name, *note;
    } pts[] = {{"P1", "first"}, {"P1", "second"}, {"P2", ""}, {"P2", ""}};
    for (const auto &p : pts) {
        PoPoint *pt = PoPointsCreatePoint(points, 1, 1, 2, 3, "", "");
        hostAttrs[pt] = {{"S_OBJID", p.name}, {"NOTE", p.note}};
    }
    EXPECT_EQ(writeSet("keys.kfi", "", 0, lines, points), 1);
    expectErrors({"2 objects written under other names: their own were taken by other objects (first at ROAD_000)"});

    ConverterContext *ctx = readSet("keys.kfi", 0);
    auto *got = static_cast<LiLines *>(pCnvGetLines(ctx));
    ViFields *lf = pViLFieldsGet(got);
    LiLine *l = LiLinesGetFirst(got);
    EXPECT_EQ(field(lf, l, "S_OBJID"), "ROAD_000");
    EXPECT_EQ(field(lf, l, "WIDTH"), "A");
    l = LiLinesGetNext(got, l);
    EXPECT_EQ(field(lf, l, "S_OBJID"), "_3");
    EXPECT_EQ(field(lf, l, "WIDTH"), "B");
    auto *read = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(read);
    std::vector<std::pair<std::string, std::string>> back;
    for (PoPoint *p = PoPointsGetFirst(read); p; p = PoPointsGetNext(read, p))
        back.emplace_back(field(pf, p, "S_OBJID"), field(pf, p, "NOTE"));
    EXPECT_EQ(back, (std::vector<std::pair<std::string, std::string>>{
                        {"P1", "first"}, {"_4", "second"}, {"P2", ""}, {"P2", ""}}));
    pCnvFree(ctx);
    vLiLinesDelete(lines);
    vPoPointsDelete(points);
}

// A name is shared only while neither of its points has attributes: taken first
// without them and again with them (or the other way round), the second point gets a
// fresh name, so the attribute file never gives one point's entry to the other.
TEST_F(KfiTest, NameTakenWithAndWithoutAttributesIsNotShared) {
    struct Case {
        const char *firstNote, *secondNote;
    };
    for (const Case &c : {Case{"", "second"}, Case{"first", ""}}) {
        errors.clear();
        PoPoints *points = PoPointsCreate(0);
        hostAttrs[PoPointsCreatePoint(points, 1, 1, 2, 3, "", "")] = {{"S_OBJID", "P1"}, {"NOTE", c.firstNote}};
        hostAttrs[PoPointsCreatePoint(points, 2, 4, 5, 6, "", "")] = {{"S_OBJID", "P1"}, {"NOTE", c.secondNote}};
        EXPECT_EQ(writeSet("shared.kfi", "", 0, nullptr, points), 1);
        expectErrors({"1 object written under another name: its own was taken by another object (first at P1)"});

        ConverterContext *ctx = readSet("shared.kfi", 0);
        auto *read = static_cast<PoPoints *>(pCnvGetPoints(ctx));
        ViFields *pf = pViPFieldsGet(read);
        std::vector<std::pair<std::string, std::string>> back;
        for (PoPoint *p = PoPointsGetFirst(read); p; p = PoPointsGetNext(read, p))
            back.emplace_back(field(pf, p, "S_OBJID"), field(pf, p, "NOTE"));
        EXPECT_EQ(back, (std::vector<std::pair<std::string, std::string>>{{"P1", c.firstNote},
                                                                         {"_1", c.secondNote}}));
        pCnvFree(ctx);
        vPoPointsDelete(points);
    }
}

// A dotted S_OBJID fills the name field by the layout: parts from the right, each cut
// to its columns after its trailing blanks, anything left of the third part dropped.
TEST_F(KfiTest, DottedNamesFillTheNameColumns) {
    struct Case {
        const char *objId;
        const char *field;  // the 20 columns as stored, trailing blanks cut
    };
    const Case cases[] = {
        {"AB.12.P1", "AB    12    P1"},
        {"X.AB.12.P1", "AB    12    P1"},
        {"ABCDEFGH.IJKLMNOP.QRSTUVWXYZ", "ABCDEFIJKLMNQRSTUVWX"},
        {"A  .B  .P1  ", "A     B     P1"},
        {"12.", "      12"},
        {"P 1", "            P 1"},
    };
    PoPoints *points = PoPointsCreate(0);
    for (const Case &c : cases) hostAttrs[PoPointsCreatePoint(points, 1, 1, 2, 3, "", "")] = {{"S_OBJID", c.objId}};
    EXPECT_EQ(writeSet("dotted.kfi", "", 0, nullptr, points), 1);
    KfiFile *kfi = pKfiFileOpen(path("dotted.kfi").c_str(), kKfiModeRead);
    ASSERT_NE(kfi, nullptr);
    for (const Case &c : cases) {
        char name[kKfiNameWidth + 1];
        EXPECT_TRUE(boKfiGetPointName(kfi, name)) << c.objId;
        EXPECT_STREQ(name, c.field) << c.objId;
        boKfiFileNextRecord(kfi);
    }
    vKfiFileClose(kfi);
    vPoPointsDelete(points);
}

// Whole names (flags 0): an unnamed point with attributes is named "P%i" as points
// are when names come in parts, so that the attribute file can name it. Its height
// comes back in the shortest decimal form of the stored float.
TEST_F(KfiTest, UnnamedPointKeepsItsAttributes) {
    PoPoints *points = PoPointsCreate(0);
    hostAttrs[PoPointsCreatePoint(points, 1, 1, 2, 73.838, "", "")] = {{"COLOR", "blue"}};
    hostAttrs[PoPointsCreatePoint(points, 2, 3, 4, 5, "", "")] = {};
    EXPECT_EQ(writeSet("unnamed.kfi", "", 0, nullptr, points), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();

    ConverterContext *ctx = readSet("unnamed.kfi", 0);
    auto *read = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(read);
    PoPoint *p = PoPointsGetFirst(read);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(field(pf, p, "S_OBJID"), "P1");
    EXPECT_EQ(field(pf, p, "COLOR"), "blue");
    EXPECT_EQ(dPoPointGetZ(p), 73.838);
    p = PoPointsGetNext(read, p);
    EXPECT_EQ(field(pf, p, "S_OBJID"), "");  // without attributes the name stays blank
    pCnvFree(ctx);
    vPoPointsDelete(points);
}

// The attribute file is saved when the set is closed: a save that fails makes the close
// fail with the file's name, never a success with every attribute lost.
TEST_F(KfiTest, FailedAttributeFileSaveFailsTheClose) {
    PoPoints *points = PoPointsCreate(0);
    hostAttrs[PoPointsCreatePoint(points, 1, 1, 2, 3, "", "")] = {{"S_OBJID", "P1"}, {"COLOR", "red"}};
    ConverterContext *w = openWrite("lost.kfi", "", 0);
    ASSERT_TRUE(boCnvFileWriteData3(w, nullptr, points, nullptr, nullptr, nullptr, nullptr));
    // The attribute file's name turns into a folder: the set cannot be put in place, and
    // none of it is.
    std::filesystem::remove(path("lost.ifi"));
    std::filesystem::create_directories(path("lost.ifi"));
    EXPECT_EQ(boCnvFileClose(w), 0);
    expectErrors({"Failed to write " + path("lost.kfi") + " (" + path("lost.ifi") + ": Is a directory)"});
    EXPECT_FALSE(exists("lost.kfi"));
    EXPECT_FALSE(exists("lost.cfi"));
    pCnvFree(w);
    vPoPointsDelete(points);
}

TEST_F(KfiTest, OpenFailsWhenACompanionFileCannotBeMade) {
    // The attribute file's name is taken by a folder.
    std::filesystem::create_directories(path("busy.ifi"));
    ConverterContext *ctx = newContext(1);
    boCnvChooseFormatByID(ctx, 8);
    EXPECT_FALSE(boCnvFileOpen(ctx, path("busy.kfi").c_str(), "", 3));
    EXPECT_FALSE(exists("busy.cfi"));  // made by the open and left empty: removed
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Failed to open"), std::string::npos);
    pCnvFree(ctx);

    // Reading a set without its KFI file fails; without a CFI file gives points only.
    ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 8);
    EXPECT_FALSE(boCnvFileOpen(ctx, path("none.kfi").c_str(), "", 3));
    pCnvFree(ctx);
}

// A chosen path whose companions do not fit is refused with a clear message: no file
// is made under a cut name.
TEST_F(KfiTest, CompanionsThatDoNotFitAreRefused) {
    const std::string dir = testfiles::longFolder(path("long"), 240);
    const std::string chosen = dir + "/" + std::string(254 - dir.size(), 'k');  // 255, no extension
    ASSERT_EQ(chosen.size(), 255u);
    ConverterContext *ctx = newContext(1);
    boCnvChooseFormatByID(ctx, 8);
    EXPECT_FALSE(boCnvFileOpen(ctx, chosen.c_str(), "", 3));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "ERROR: The path is too long (259 characters, at most 255): " + chosen + ".kfi");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    pCnvFree(ctx);
}

TEST_F(KfiTest, FailedRecordWriteMakesTheWriteFail) {
    PoPoints *points = PoPointsCreate(0);
    for (int i = 0; i < 400; ++i) hostAttrs[PoPointsCreatePoint(points, i, i, i, 0, "", "")] = {};
    ConverterContext *w = openWrite("full.kfi", "", 3);
    // Files may not grow beyond 4 KiB during the write.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    int result = boCnvFileWriteData3(w, nullptr, points, nullptr, nullptr, nullptr, nullptr);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    // One message: the file and the system's reason.
    expectErrors({"ERROR: Failed to write " + path("full.kfi") + " (File too large)"});
    boCnvFileClose(w);
    pCnvFree(w);
    vPoPointsDelete(points);
}

TEST_F(KfiTest, TooManyVerticesAreRefused) {
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    const Point3d a{0, 0, 0}, b{1, 0, 0};
    LiLineAddP(line, nullptr, &a);
    LiLineAddP(line, nullptr, &b);
    hostAttrs[line] = {};
    // Start at the last number, so the line's second vertex has no name left.
    int old = iKfiSetFirstVertexNumber(kKfiMaxVertexNumber);
    ConverterContext *w = openWrite("many.kfi", "", 3);
    iKfiSetFirstVertexNumber(old);
    EXPECT_EQ(boCnvFileWriteData3(w, lines, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Too many line vertices"), std::string::npos) << errors[0];
    boCnvFileClose(w);
    pCnvFree(w);
    vLiLinesDelete(lines);
}

TEST(KfiNames, PartsFollowTheNameLayout) {
    struct Case {
        int layout;
        const char *name;
        const char *parts[3];
        const char *dotted;
    };
    const Case cases[] = {
        {3, "AB    12    P1", {"AB", "12", "P1"}, "AB.12.P1"},
        {3, "      12    P1", {"", "12", "P1"}, "12.P1"},
        {3, "            :5", {"", "", ":5"}, ":5"},
        {2, "12      P1      XX", {"", "12", "P1"}, "12.P1"},
        {1, "P1      XX", {"", "", "P1"}, "P1"},
        {3, "A B", {"A B", "", ""}, "A_B.."},
        {3, "A.B   C D   E.F", {"A.B", "C D", "E.F"}, "A_B.C_D.E_F"},
        {2, "        P.1", {"", "", "P.1"}, "P_1"},
    };
    for (const Case &c : cases) {
        for (int k = 0; k < 3; ++k) EXPECT_STREQ(sKfiNamePart(c.layout, c.name, k), c.parts[k]) << c.name;
        char dotted[kStrNameSize];
        vKfiNameToDotted(c.layout, c.name, dotted);
        EXPECT_STREQ(dotted, c.dotted) << c.name;
    }
    char name[kKfiNameWidth + 1] = "";
    vKfiSetNamePart(3, name, 2, "LONGPART9");
    vKfiSetNamePart(3, name, 0, "ABCDEFGH");
    EXPECT_STREQ(name, "ABCDEF      LONGPART");
    name[0] = '\0';
    vKfiSetNamePart(2, name, 1, "X");
    EXPECT_STREQ(name, "X       ");
}

// Each part of a line or polygon is a CFI chain of its own, so no segment joins one
// part's end to the next part's start: a line's parts read back as lines under its
// identifier, each with its attributes; each part of a closed line and each ring of a
// polygon (every ring's end marked) as a closed line. A ring end on the last vertex
// draws no identifier: the unnamed point after the polygon is counted on from "_4".
TEST_F(KfiTest, PartsOfLinesAndPolygonsAreChainsOfTheirOwn) {
    const Point3d r[] = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {2, 2, 1}, {4, 2, 1}, {4, 4, 1}};
    const auto addParts = [&](LiLine *shape, bool endLast) {
        for (int i = 0; i < 6; ++i) i == 3 ? LiLineAddPInvisible(shape, nullptr, &r[i]) : LiLineAddP(shape, nullptr, &r[i]);
        if (endLast) boLiElmSetType(shape, LiElmGetLast(shape), kLiElmPartEnd);
    };
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *open = LiLinesCreate3dLine(lines, 1, "");
    addParts(open, false);
    hostAttrs[open] = {{"S_OBJID", "L1"}, {"S_FCODE", "C1"}, {"NOTE", "n"}};
    LiLine *closed = LiLinesCreate3dLine(lines, 2, "");
    addParts(closed, true);
    vLiLineSetAsPolygon(closed, 1);
    hostAttrs[closed] = {{"S_OBJID", "L2"}};
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    YgPolygon *poly = YgPolygonsCreate3dLine(polygons, 1, "");
    addParts(poly, true);
    hostAttrs[poly] = {{"S_FCODE", "C3"}, {"NOTE", "p"}};
    PoPoints *points = PoPointsCreate(0);
    hostAttrs[PoPointsCreatePoint(points, 1, 50, 50, 1, "", "")] = {};

    ConverterContext *w = openWrite("parts.kfi", "", 3);
    ASSERT_TRUE(boCnvFileWriteData3(w, lines, points, nullptr, polygons, nullptr, nullptr));
    boCnvFileClose(w);
    pCnvFree(w);
    expectErrors({"2 lines of several parts written as a chain per part, which read back as lines (first at L1); 1 "
                  "polygon written as closed chains, which read back as closed lines (one per ring) (first at _3)"});
    errors.clear();

    ConverterContext *ctx = readSet("parts.kfi", 3);
    auto *got = static_cast<LiLines *>(pCnvGetLines(ctx));
    ViFields *lf = pViLFieldsGet(got);
    const std::vector<Elm> outer = {{0, 0, 1, 0}, {10, 0, 1, 0}, {10, 10, 1, 0}};
    const std::vector<Elm> island = {{2, 2, 1, 0}, {4, 2, 1, 0}, {4, 4, 1, 0}};
    const struct {
        const std::vector<Elm> *elms;
        bool closed;
        const char *id, *code, *note;
    } want[] = {{&outer, false, "L1", "C1", "n"}, {&island, false, "L1", "C1", "n"},
                {&outer, true, "L2", "", ""},     {&island, true, "L2", "", ""},
                {&outer, true, "_3", "C3", "p"},  {&island, true, "_4", "C3", "p"}};
    ASSERT_EQ(iLiLinesGetCount(got), 6);
    LiLine *l = LiLinesGetFirst(got);
    for (const auto &x : want) {
        SCOPED_TRACE(x.id);
        expectElements(l, *x.elms);
        EXPECT_EQ(boLiLineIsPolygon(l), x.closed);
        EXPECT_EQ(field(lf, l, "S_OBJID"), x.id);
        EXPECT_EQ(field(lf, l, "S_FCODE"), x.code);
        EXPECT_EQ(field(lf, l, "NOTE"), x.note);
        l = LiLinesGetNext(got, l);
    }
    auto *pts = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ASSERT_EQ(iPoPointsGetCount(pts), 1);
    EXPECT_EQ(field(pViPFieldsGet(pts), PoPointsGetFirst(pts), "S_OBJID"), "P5");
    pCnvFree(ctx);
    vLiLinesDelete(lines);
    vYgPolygonsDelete(polygons);
    vPoPointsDelete(points);
}

TEST_F(KfiTest, SecondWriteIntoOneFileKeepsVertexNamesUnique) {
    LiLines *first = LiLinesCreate(0, 0), *second = LiLinesCreate(0, 0);
    const Point3d a{0, 0, 1}, b{1, 0, 1}, c{5, 5, 2}, d{6, 5, 2};
    LiLine *l1 = LiLinesCreate3dLine(first, 1, "");
    LiLineAddP(l1, nullptr, &a);
    LiLineAddP(l1, nullptr, &b);
    LiLine *l2 = LiLinesCreate3dLine(second, 1, "");
    LiLineAddP(l2, nullptr, &c);
    LiLineAddP(l2, nullptr, &d);
    hostAttrs[l1] = {{"S_OBJID", "ONE"}};
    hostAttrs[l2] = {{"S_OBJID", "TWO=2"}, {"NOTE", "lost"}};
    ConverterContext *w = openWrite("twice.kfi", "", 3);
    ASSERT_TRUE(boCnvFileWriteData3(w, first, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(boCnvFileWriteData3(w, second, nullptr, nullptr, nullptr, nullptr, nullptr));
    boCnvFileClose(w);
    pCnvFree(w);
    // An identifier the attribute file cannot hold as a key is reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be a key"), std::string::npos) << errors[0];

    ConverterContext *ctx = readSet("twice.kfi", 3);
    auto *got = static_cast<LiLines *>(pCnvGetLines(ctx));
    ASSERT_EQ(iLiLinesGetCount(got), 2);
    expectElements(LiLinesGetFirst(got), {{0, 0, 1, 0}, {1, 0, 1, 0}});
    expectElements(LiLinesGetNext(got, LiLinesGetFirst(got)), {{5, 5, 2, 0}, {6, 5, 2, 0}});
    pCnvFree(ctx);
    vLiLinesDelete(first);
    vLiLinesDelete(second);
}

// A write into a set whose attribute file is there already: its other sections and
// lines stay where they stand, the two sections of the objects get the new entries in
// their place (the old ones go), and a section the file lacked comes after the rest.
TEST_F(KfiTest, AttributeFileKeepsItsOtherSections) {
    PoPoints *points = PoPointsCreate(0);
    PoPoint *pt = PoPointsCreatePoint(points, 1, 1, 2, 3, "", "");
    hostAttrs[pt] = {{"S_OBJID", "P1"}, {"NOTE", "new"}};
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    const Point3d a{0, 0, 1}, b{1, 0, 1};
    LiLineAddP(line, nullptr, &a);
    LiLineAddP(line, nullptr, &b);
    hostAttrs[line] = {{"S_OBJID", "L1"}, {"NOTE", "line"}};
    writeFile(path("kept.ifi"), "[Before]\r\nA=1\r\n[PointAttributeData]\r\nOLD=NOTE:old\r\n[After]\r\nB=2\r\n");
    EXPECT_EQ(writeSet("kept.kfi", "", 3, lines, points), 1);
    EXPECT_EQ(readFile(path("kept.ifi")),
              "[Before]\r\nA=1\r\n[PointAttributeData]\r\nP1=NOTE:new\r\n[After]\r\nB=2\r\n"
              "[LineAttributeData]\r\nL1=NOTE:line\r\n");
    vPoPointsDelete(points);
    vLiLinesDelete(lines);
}

// The entry holds at most 2047 characters: the pairs that fit whole go in first, then a
// longer one with its value cut to the room left (said), never dropped whole; a pair
// with no room at all is left out and said.
TEST_F(KfiTest, AttributeEntryHoldsWholePairsWithinItsBound) {
    PoPoints *points = PoPointsCreate(0);
    PoPoint *pt = PoPointsCreatePoint(points, 1, 1, 2, 3, "", "");
    hostAttrs[pt] = {{"S_OBJID", "P1"}, {"BIG", std::string(3000, 'x')}, {"SMALL", "s"}, {"MORE", "m m"}};
    PoPoint *full = PoPointsCreatePoint(points, 2, 1, 2, 3, "", "");
    hostAttrs[full] = {{"S_OBJID", "P2"}, {"A", std::string(2045, 'a')}, {"B", "b"}};
    writeSet("bound.kfi", "", 3, nullptr, points);
    expectErrors({"1 attribute value cut to what the attribute file holds (first at 'BIG' of 'P1' cut to 2024 "
                  "characters); 1 attribute not written: the attribute file holds at most 2047 characters per object "
                  "(first at 'B' of 'P2')"});
    errors.clear();
    ConverterContext *ctx = readSet("bound.kfi", 3);
    auto *got = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ViFields *pf = pViPFieldsGet(got);
    PoPoint *first = PoPointsGetFirst(got);
    EXPECT_EQ(field(pf, first, "SMALL"), "s");
    EXPECT_EQ(field(pf, first, "MORE"), "m m");
    // "SMALL:s MORE:\"m m\" BIG:" leaves 2024 of the 2047 characters for the value.
    EXPECT_EQ(field(pf, first, "BIG"), std::string(2024, 'x'));
    EXPECT_EQ(field(pf, PoPointsGetNext(got, first), "A"), std::string(2045, 'a'));
    pCnvFree(ctx);
    vPoPointsDelete(points);
}

// The whole file set of one write, byte for byte. The golden files were made with
// python's struct module and the cp865 codec: header struct.pack('<i',4) + b'KFI V2.0' +
// b' '*12 + b'UTM32'.ljust(8) + bytes(20) + struct.pack('<fff',2.3,1,3); each vertex
// struct.pack('<i',0x1F) + (' '*12+':n').ljust(20) + b'C1'.ljust(8) +
// struct.pack('<ddffff',y,x,z,0,0,0); CFI records of types 0, 1 and 5, the last with
// flags 0x9F, F1 = -8 (the host radius negated) and F4 = 1.0 for the large arc.
TEST_F(KfiTest, WrittenFileSetMatchesGoldenBytes) {
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    const Point3d p0{0, 0, 1}, p1{10, 0, 2}, p2{10, 10, 3};
    LiLineAddP(line, nullptr, &p0);
    LiLineAddP(line, nullptr, &p1);
    LiLineAddArc2PTo(line, nullptr, &p2, 8.0, 1);
    hostAttrs[line] = {{"S_OBJID", "L1"}, {"S_FCODE", "C1"}};
    PoPoints *points = PoPointsCreate(0);
    PoPoint *pt = PoPointsCreatePoint(points, 1, 100, 200, 5, "", "");
    hostAttrs[pt] = {{"S_PNAME_A", "AB"}, {"S_PNAME_B", "12"}, {"S_OBJID", "P1"},
                     {"S_FCODE", "K\xE6"}, {"NOTE", "x y"}};
    ConverterContext *w = openWrite("arc_line.kfi", "UTM32", 3);
    ASSERT_TRUE(boCnvFileWriteData3(w, lines, points, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(boCnvFileClose(w), 1);
    pCnvFree(w);
    const std::string golden = std::string(HV_TEST_FIXTURES) + "/kfi/arc_line";
    for (const char *ext : {".kfi", ".cfi", ".ifi"})
        EXPECT_EQ(readFile(path(std::string("arc_line") + ext)), readFile(golden + ext)) << ext;

    // The arc by radius reads back with its radius and large-arc flag.
    ConverterContext *ctx = readSet("arc_line.kfi", 3);
    auto *got = static_cast<LiLines *>(pCnvGetLines(ctx));
    ASSERT_EQ(iLiLinesGetCount(got), 1);
    double radius = 0;
    int large = 0;
    ASSERT_TRUE(boLiElmGet2pArc(LiLinesGetFirst(got), elementAt(LiLinesGetFirst(got), 1), &radius,
                                &large));
    EXPECT_EQ(radius, 8.0);
    EXPECT_EQ(large, 1);
    pCnvFree(ctx);
    vLiLinesDelete(lines);
    vPoPointsDelete(points);
}

// Values with double quotes and blanks read back as they were written: a quoted value
// doubles its quotes.
TEST_F(KfiTest, QuotesInValuesReadBack) {
    LiLines *lines = LiLinesCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    LiLine *line = LiLinesCreate3dLine(lines, 1, "");
    for (Point3d p : {Point3d{0, 0, 1}, Point3d{10, 0, 1}}) LiLineAddP(line, nullptr, &p);
    hostAttrs[line] = {{"S_FCODE", "100"}, {"NOTE", "sa \"hei\" da"}, {"Q2", "a\"b"}};
    PoPoint *point = PoPointsCreatePoint(points, 2, 5, 5, 1, "", "");
    hostAttrs[point] = {{"S_FCODE", "7"}, {"S_OBJID", "P1"}, {"NOTE", "\"quoted start\""}, {"Q2", "x y\"z"}};
    EXPECT_EQ(writeSet("q.kfi", "", 0, lines, points), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ConverterContext *ctx = readSet("q.kfi", 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ViFields *lf = pViLFieldsGet(ctx->lines);
    LiLine *back = LiLinesGetFirst(ctx->lines);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(field(lf, back, "NOTE"), "sa \"hei\" da");
    EXPECT_EQ(field(lf, back, "Q2"), "a\"b");
    ViFields *pf = pViPFieldsGet(ctx->points);
    PoPoint *pt = PoPointsGetFirst(ctx->points);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(field(pf, pt, "NOTE"), "\"quoted start\"");
    EXPECT_EQ(field(pf, pt, "Q2"), "x y\"z");
    EXPECT_EQ(iViFieldsGetCount(lf) - iViFieldsFixedCount(lf), 4);  // S_FCODE, S_OBJID, NOTE, Q2
    pCnvFree(ctx);
    vLiLinesDelete(lines);
    vPoPointsDelete(points);
}

// Damaged sets are read by the records they hold, and what disagrees is said: a header
// that counts too few or too many, a CFI file that is empty, foreign or cut in its
// header (its line vertices then come back as points), a last record cut short.
TEST_F(KfiTest, DamagedSetsReadWhatTheyHold) {
    const std::string kfi = readFile(std::string(HV_TEST_FIXTURES) + "/kfi/count_half.kfi");
    const std::string cfi = readFile(std::string(HV_TEST_FIXTURES) + "/kfi/count_half.cfi");
    auto counted = [](std::string text, int32_t n) {
        for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return text;
    };
    std::string foreign = cfi;
    foreign.replace(4, 8, "\x8f\x12garbag");
    struct Case {
        const char *what;
        std::string kfi, cfi;
        int lines, points;
        std::vector<std::string> said;
    } cases[] = {
        {"header counts half", kfi, cfi, 30, 100, {"counts 125 records, but it holds 250: all are read"}},
        {"header counts none", counted(kfi, 0), cfi, 30, 100, {"counts 0 records, but it holds 250"}},
        {"empty CFI", kfi, "", 0, 250, {"150 line vertices of no chain read as points (first at KFI record 1)"}},
        {"foreign CFI", kfi, foreign, 0, 250, {"is not read: its header is not that of a CFI file", "150 line vertices"}},
        {"CFI cut in its header", kfi, cfi.substr(0, 20), 0, 250, {"is not read: it is shorter than its header"}},
        {"KFI cut short", counted(kfi, 250).substr(0, 201 * 64 + 10), cfi, 30, 50,
         {"KFI: the set is cut short; what it holds is read: " + path("d.kfi") + " lacks 50 of the 250 records its "
          "header counts", "ends inside a record: its last 10 bytes are not read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        std::filesystem::remove(path("d.cfi"));
        family::writeFile(path("d.kfi"), c.kfi);
        family::writeFile(path("d.cfi"), c.cfi);
        ConverterContext *ctx = readSet("d.kfi", 0);
        EXPECT_EQ(iLiLinesGetCount(ctx->lines), c.lines);
        EXPECT_EQ(iPoPointsGetCount(ctx->points), c.points);
        ASSERT_EQ(errors.size(), 1u);
        for (const std::string &part : c.said) EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
        pCnvFree(ctx);
    }
}

// What the set cannot hold is said once for the write: polygons read back as closed
// lines, the parts of a line as lines, clothoids as straight segments, point rotations,
// codes, identifiers and names cut to their columns, names the attribute file reads
// otherwise, line ends in values.
TEST_F(KfiTest, WriterSaysWhatTheSetCannotHold) {
    LiLines *lines = LiLinesCreate(0, 0);
    PoPoints *points = PoPointsCreate(0);
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    LiLine *parted = LiLinesCreate3dLine(lines, 1, "");
    for (Point3d p : {Point3d{0, 0, 1}, Point3d{1, 0, 1}, Point3d{5, 5, 1}, Point3d{6, 5, 1}})
        LiLineAddP(parted, nullptr, &p);
    ASSERT_TRUE(boLiElmSetType(parted, elementAt(parted, 1), kLiElmPartEnd));
    ASSERT_TRUE(boLiElmSetClotoide(parted, elementAt(parted, 2), 1, 2, 3));
    hostAttrs[parted] = {{"S_OBJID", "LONGNAME123"}, {"S_FCODE", "LONGCODE9"}, {"MY NAME", "x"},
                         {"A:B", "y"}, {"NOTE", "two\nlines"}};
    YgPolygon *poly = YgPolygonsCreate3dLine(polygons, 2, "");
    for (Point3d p : {Point3d{0, 0, 0}, Point3d{10, 0, 0}, Point3d{10, 10, 0}}) YgPolygonAddP(poly, nullptr, &p);
    hostAttrs[poly] = {{"S_FCODE", "P"}};
    PoPoint *point = PoPointsCreatePoint(points, 3, 1, 1, 1, "", "");
    vPoPointSetRotation(point, 0.5);
    hostAttrs[point] = {{"S_OBJID", "AVERYLONGPOINTNAME"}};
    EXPECT_EQ(writeSet("w.kfi", "", 0, lines, points, polygons), 1);
    ASSERT_EQ(errors.size(), 1u);
    for (const char *part :
         {"1 line of several parts written as a chain per part", "1 clothoid written as a straight segment",
          "1 line identifier cut to 8 characters", "1 code cut to 8 characters",
          "1 attribute name with a blank, which reads back with '_' for it",
          "1 attribute not written: its name holds ':'", "1 attribute value with a line end written with a blank",
          "1 polygon written as closed chains, which read back as closed lines",
          "1 point name cut to the columns of its parts", "1 point rotation not written"})
        EXPECT_NE(errors[0].find(part), std::string::npos) << part << "\n" << errors[0];
    vLiLinesDelete(lines);
    vPoPointsDelete(points);
    vYgPolygonsDelete(polygons);
}
