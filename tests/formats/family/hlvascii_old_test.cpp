// The old "[HEAD]" dialect: head keys, one record per kind and section, attribute
// lines, keywords and raw-line layers.
#include <cmath>

#include "tests/formats/family/hlv_fixture.h"

using namespace hlvtest;

namespace {

// Asks for index 0, 1, 2 and so on until the getter returns 0, so the list is in field index
// order, the same index that value() takes. The name pointer is read only after a successful call.
std::vector<std::string> fieldNames(const HlvAsciiLayer *layer) {
    std::vector<std::string> names;
    const char *name;
    for (int i = 0; boHlvAsciiFileGetFieldName(layer, i, &name); ++i) names.emplace_back(name);
    return names;
}

// Reads the field of whichever object the layer was last moved to, so a call to
// iHlvAsciiFileNextObject or boHlvAsciiFileReadObjectAttrs has to come first. Returning a
// std::string copies the text out of the local buffer.
std::string value(const HlvAsciiLayer *layer, int index) {
    char buf[64];
    boHlvAsciiFileGetFieldValue(layer, index, buf, sizeof buf);
    return buf;
}

}  // namespace

TEST_F(HlvTest, OldDialectHeadAndLayerRecords) {
    HlvAsciiFile *f = pHlvAsciiFileOpen(fixture("old_dialect.hlv").c_str());
    // A fatal check, because the calls below need an open file.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(iHlvAsciiFileVersion(f), 1);
    EXPECT_STREQ(sHlvAsciiFileType(f), "TER");
    EXPECT_STREQ(sHlvAsciiFileGetHeadValue(f, nullptr, "OWNER"), "Ola Nordmann");
    EXPECT_STREQ(sHlvAsciiFileGetHeadValue(f, nullptr, "PROJECT"), "demo");
    EXPECT_DOUBLE_EQ(pHlvAsciiFileExtent(f, nullptr)->xmax, 100);
    // roads: lines and points; texts: texts only; notes: raw lines; points: points only.
    std::vector<std::pair<std::string, int>> layers;
    for (int i = 0; HlvAsciiLayer *l = pHlvAsciiFileLayerAt(f, i); ++i)
        layers.emplace_back(sHlvAsciiLayerName(l), iHlvAsciiLayerKind(l));
    std::vector<std::pair<std::string, int>> want = {
        {"roads", 0}, {"roads", 1}, {"texts", 2}, {"notes", kHlvKindOther}, {"points", 1}};
    // Compares order and count as well as content. "roads" is there twice, once per kind, which is
    // why the lookups below pass both a name and a kind.
    EXPECT_EQ(layers, want);
    EXPECT_EQ(fieldNames(pHlvAsciiFileFindLayer(f, "roads", 0)),
              (std::vector<std::string>{"S_FCODE", "NAME", "lbl"}));
    // Field indices belong to one record: S_FCODE is 0 among the road lines but 2 among the road
    // points.
    EXPECT_EQ(fieldNames(pHlvAsciiFileFindLayer(f, "roads", 1)),
              (std::vector<std::string>{"rot", "lbl", "S_FCODE"}));
    EXPECT_TRUE(fieldNames(pHlvAsciiFileFindLayer(f, "texts", 2)).empty());
    vHlvAsciiFileFree(f);
}

TEST_F(HlvTest, OldDialectObjects) {
    HlvAsciiFile *f = pHlvAsciiFileOpen(fixture("old_dialect.hlv").c_str());
    ASSERT_NE(f, nullptr);
    Model m;
    HlvAsciiLayer *roads = pHlvAsciiFileFindLayer(f, "roads", 0);
    int32_t id;
    // The return value is the kind of the object found, 0 for a line, 1 for a point and 2 for a
    // text, while -1 means the layer has no more.
    ASSERT_EQ(iHlvAsciiFileNextObject(f, roads, &id), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(value(roads, 0), "4120");
    // The closing quote mark is part of the expected value.
    EXPECT_EQ(value(roads, 1), "Main street\"");
    LiLine *line = LiLinesCreate2dLine(m.lines, id, "");
    ASSERT_EQ(boHlvAsciiFileReadLine(f, roads, line), 1);
    EXPECT_TRUE(boLiLineIsPolygon(line));
    EXPECT_STREQ(sLiLineGetField(line), "Road one");
    // The arc is looked up on the second element of the line, not the first.
    LiElm *second = LiElmGetNext(line, LiElmGetFirst(line));
    double r;
    int large;
    ASSERT_EQ(boLiElmGet2pArc(line, second, &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 5);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, roads, &id), 0);
    // The ids jump from 1 to 3 because object 2 is a point, which the "roads" record of kind 1
    // delivers further down.
    EXPECT_EQ(id, 3);
    EXPECT_EQ(boHlvAsciiFileIs3d(f), 1);
    // Object 3 yields an empty NAME; the text read for object 1 must not linger.
    EXPECT_EQ(value(roads, 1), "");
    EXPECT_EQ(iHlvAsciiFileNextObject(f, roads, &id), -1);
    // Asked again, the layer starts from its first object.
    ASSERT_EQ(iHlvAsciiFileNextObject(f, roads, &id), 0);
    EXPECT_EQ(id, 1);

    HlvAsciiLayer *roadPoints = pHlvAsciiFileFindLayer(f, "roads", 1);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, roadPoints, &id), 1);
    EXPECT_EQ(id, 2);
    char name[64], val[64];
    // Only S_FCODE comes out as an attribute, although the layer also lists rot and lbl. The point
    // can still be read after the attributes have run out.
    ASSERT_EQ(boHlvAsciiFileNextAttr(f, roadPoints, name, sizeof name, val, sizeof val), 1);
    EXPECT_STREQ(name, "S_FCODE");
    EXPECT_STREQ(val, "3000");
    EXPECT_EQ(boHlvAsciiFileNextAttr(f, roadPoints, name, sizeof name, val, sizeof val), 0);
    // Created at the origin with z 0, so the 7.25 checked below can only come from the read.
    PoPoint *pt = PoPointsCreatePoint(m.points, id, 0, 0, 0, "", "");
    ASSERT_EQ(boHlvAsciiFileReadPoint(f, roadPoints, pt), 1);
    EXPECT_DOUBLE_EQ(dPoPointGetRotation(pt), 1.5);
    EXPECT_DOUBLE_EQ(pPoPointGetP(pt)->z, 7.25);

    HlvAsciiLayer *texts = pHlvAsciiFileFindLayer(f, "texts", 2);
    ASSERT_EQ(iHlvAsciiFileNextObject(f, texts, &id), 2);
    TeText *t = TeTextsCreateText(m.texts, id, 0, 0, "", "");
    ASSERT_EQ(boHlvAsciiFileReadText(f, texts, t), 1);
    EXPECT_STREQ(sTeTextGetLabel(t), "Hello");
    EXPECT_EQ(iTeTextGetAlign(t), 34);
    EXPECT_DOUBLE_EQ(dTeTextGetRotation(t), 0.5);
    EXPECT_DOUBLE_EQ(pTeTextGetP(t)->y, 60);

    HlvAsciiLayer *notes = pHlvAsciiFileFindLayer(f, "notes", kHlvKindOther);
    const char *raw;
    int len;
    // Raw lines are fetched straight from the layer, with no object step before them.
    ASSERT_EQ(boHlvAsciiFileNextRawLine(f, notes, &raw, &len), 1);
    EXPECT_STREQ(raw, "free text one");
    ASSERT_EQ(boHlvAsciiFileNextRawLine(f, notes, &raw, &len), 1);
    EXPECT_STREQ(raw, "free text two");
    EXPECT_EQ(boHlvAsciiFileNextRawLine(f, notes, &raw, &len), 0);

    // Jumps by id: the layer was last on object 1, with S_FCODE 4120, and now gives 4121 for
    // object 3.
    EXPECT_EQ(boHlvAsciiFileReadObjectAttrs(f, roads, 3), 1);
    EXPECT_EQ(value(roads, 0), "4121");
    vHlvAsciiFileFree(f);
}

// A head without sections holds no objects: opened, not refused.
TEST_F(HlvTest, OldDialectWithoutSectionHoldsNoObjects) {
    HlvAsciiFile *f = pHlvAsciiFileOpen(fixture("old_no_section.hlv").c_str());
    ASSERT_NE(f, nullptr);
    // The file handle is valid and the head still answers, but the layer list is null.
    EXPECT_EQ(f->layers, nullptr);
    EXPECT_STREQ(sHlvAsciiFileGetHeadValue(f, nullptr, "OWNER"), "nobody");
    vHlvAsciiFileFree(f);
}

TEST_F(HlvTest, OldDialectIsImportedThroughTheRoad) {
    int ok = 0;
    ConverterContext *ctx = readFileCtx(fixture("old_empty_name.hlv"), &ok);
    EXPECT_EQ(ok, 1);
    auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
    auto *texts = static_cast<TeTexts *>(pCnvGetTexts(ctx));
    // Fatal counts, since the checks below use the first line and the first text.
    ASSERT_EQ(iLiLinesGetCount(lines), 1);
    ASSERT_EQ(iTeTextsGetCount(texts), 1);
    EXPECT_STREQ(sViFieldsGetFieldByName(pViLFieldsGet(lines), LiLinesGetFirst(lines), "S_FCODE"),
                 "1000");
    EXPECT_STREQ(sTeTextGetLabel(TeTextsGetFirst(texts)), "Old text");
    // Comes last because the lines and texts checked above were obtained from the context.
    pCnvFree(ctx);
}
