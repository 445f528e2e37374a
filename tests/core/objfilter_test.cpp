// Object filter, attribute selection, value catalogue and named filter lists.
#include "fake_format.h"

#include <unistd.h>

#include "core/filterlist.h"
#include "core/profile.h"

using fake::FakeFormatTest;

namespace {

std::vector<std::string> names(AttributeSelection *sel, int kind) {
    std::vector<std::string> out;
    for (AttrSelNode *n = pAttrSelFirst(sel, kind); n; n = pAttrSelNext(n)) out.emplace_back(sAttrSelNodeName(n));
    return out;
}

// A temporary file of this process (test programs of several builds may run at once).
std::string tempFile(const std::string &name) {
    return (std::filesystem::temp_directory_path() / ("hv_core2_" + std::to_string(getpid()) + "_" + name)).string();
}

std::vector<std::string> values(ValueCatalogueEntry *e) {
    std::vector<std::string> out;
    for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e)) out.emplace_back(v);
    return out;
}

}  // namespace

// The filter switch decides between the context's kind switches and the profile's
// filter parts; a part that uses objects but is not active takes everything, a part
// that does not use objects takes nothing, an active part tests its one field.
TEST_F(FakeFormatTest, ObjectFilterTable) {
    ConverterContext *ctx = newContext(0);
    vCnvSetEnv(ctx, "USE_POINTS", "0");
    Profile &prof = ctx->defaultProfile;
    pProfReset(&prof);

    AttributeList *list = pAttrListNew(2);
    boAttrListAdd(list, "S_FCODE", "1500", 1);
    boAttrListAdd(list, "S_OBJID", "A7", 1);

    // Filter off.
    EXPECT_EQ(boCnvIsKindUsed(ctx, kKindPoint), 0);
    EXPECT_EQ(boCnvIsKindUsed(ctx, kKindLine), 1);
    EXPECT_EQ(boCnvIsKindUsed(ctx, 6), 0);
    EXPECT_EQ(boCnvIsObjectSelected(ctx, kKindPoint, list), 0);
    EXPECT_EQ(boCnvFilterAcceptsValue(ctx, kKindPoint, "S_FCODE", "1"), 1);

    // Filter on: lines test S_FCODE in 1000..1999, points test S_OBJID = "B1",
    // texts use no objects, polygons take all.
    prof.useFilter = 1;
    GrFilterPart *lines = pGrFilterPart(prof.filter, kKindLine);
    boGr_FilterSetActive(lines, 1);
    vGr_FilterSetFieldName(lines, "S_FCODE");
    boGr_FilterAddToList(lines, "1000", "1999");
    GrFilterPart *points = pGrFilterPart(prof.filter, kKindPoint);
    boGr_FilterSetActive(points, 1);
    vGr_FilterSetFieldName(points, "S_OBJID");
    boGr_FilterAddToList(points, "B1", nullptr);
    boGr_FilterSetUseObjects(pGrFilterPart(prof.filter, kKindText), 0);

    struct Case {
        int kind;
        const char *name;
        const char *value;
        int kindUsed, selected, accepts;
    };
    const Case cases[] = {
        {kKindLine, "S_FCODE", "1500", 1, 1, 1},
        {kKindLine, "S_FCODE", "2500", 1, 1, 0},  // list says 1500; the value tested says 2500
        {kKindLine, "S_OBJID", "1500", 1, 1, 0},  // not the part's field
        {kKindPoint, "S_OBJID", "B1", 1, 0, 1},   // the list holds A7
        {kKindPoint, "S_FCODE", "B1", 1, 0, 0},
        {kKindText, "S_FCODE", "1500", 0, 0, 0},
        {kKindPolygon, "ANY", "x", 1, 1, 1},
        {kKindTrNet, "ANY", "x", 1, 1, 1},  // parts 4 and 5 are new: they take everything
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.name + "=" + c.value);
        EXPECT_EQ(boCnvIsKindUsed(ctx, c.kind), c.kindUsed);
        EXPECT_EQ(boCnvIsObjectSelected(ctx, c.kind, list), c.selected);
        EXPECT_EQ(boCnvFilterAcceptsValue(ctx, c.kind, c.name, c.value), c.accepts);
    }
    // An active part whose field the object lacks rejects it.
    AttributeList *empty = pAttrListNew(0);
    EXPECT_EQ(boCnvIsObjectSelected(ctx, kKindLine, empty), 0);
    vAttrListFree(empty);
    vAttrListFree(list);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, AttributeModesTable) {
    ConverterContext *ctx = newContext(0);
    Profile &prof = ctx->defaultProfile;
    pProfReset(&prof);
    boAttrSelAdd(prof.selection, "HEIGHT", kKindLine);
    struct Case {
        int mode;
        int kind;
        const char *name;
        int wanted;
    };
    const Case cases[] = {
        {kAttrModeAll, kKindLine, "ANY", 1},      {kAttrModeAll, kKindLine, "-", 0},
        {kAttrModeNone, kKindLine, "HEIGHT", 0},  {kAttrModeNone, kKindLine, "-", 0},
        {kAttrModeSelection, kKindLine, "HEIGHT", 1}, {kAttrModeSelection, kKindPoint, "HEIGHT", 0},
        {kAttrModeSelection, kKindLine, "height", 0}, {kAttrModeSelection, kKindLine, "-", 0},
    };
    for (const Case &c : cases) {
        prof.attrMode = c.mode;
        EXPECT_EQ(boCnvIsAttrWanted(ctx, c.kind, c.name), c.wanted) << c.mode << " " << c.name;
    }
    pCnvFree(ctx);
}

TEST(AttributeSelection, ReadsQuotedNamesSplitAtBlanks) {
    const std::string file = tempFile("sel.ini");
    fake::writeFile(file,
                    "[p_Attributes]\r\nUseLines=1\r\nUsePoints=2\r\n"
                    "LineAttrs=\"S_FCODE\" \"S_OBJID\" \r\n"
                    "PointAttrs=\"TWO WORDS\" \"\"\r\n"
                    "TextsAttrs=  \"A\"\"B\"\r\n");
    Inif *ini = pHlvInifOpen(file.c_str(), 0);
    AttributeSelection *sel = pAttrSelNew();
    EXPECT_EQ(boAttrSelRead(sel, ini, "missing"), 0);
    ASSERT_EQ(boAttrSelRead(sel, ini, "p"), 1);
    EXPECT_STREQ(sel->ownerName, "p");
    EXPECT_EQ(iAttrSelGetUse(sel, kKindLine), 1);
    EXPECT_EQ(iAttrSelGetUse(sel, kKindPoint), 2);
    EXPECT_EQ(iAttrSelGetUse(sel, kKindPolygon), 0);
    EXPECT_EQ(iAttrSelGetUse(sel, 5), 0);
    EXPECT_EQ(names(sel, kKindLine), (std::vector<std::string>{"S_FCODE", "S_OBJID"}));
    EXPECT_EQ(names(sel, kKindPoint), (std::vector<std::string>{"TWO", "WORDS", ""}));
    EXPECT_EQ(names(sel, kKindText), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(names(sel, kKindPolygon).empty());
    vHlvInifClose(ini);
    vAttrSelFree(sel);
    std::filesystem::remove(file);
}

// Written lists read back whole up to 499 characters; a longer list keeps the names
// that fit whole.
TEST(AttributeSelection, WriteReadRoundTrip) {
    const std::string file = tempFile("selrt.ini");
    std::filesystem::remove(file);
    AttributeSelection *sel = pAttrSelNew();
    boAttrSelSetUse(sel, kKindPolygon, 1);
    EXPECT_EQ(boAttrSelSetUse(sel, 4, 1), 0);
    std::vector<std::string> lineNames, pointNames;
    for (int i = 0; i < 40; ++i) {
        lineNames.push_back("LINE_ATTRIBUTE_" + std::to_string(i));  // 19 or 20 characters
        boAttrSelAdd(sel, lineNames.back().c_str(), kKindLine);
    }
    for (int i = 0; i < 20; ++i) {
        pointNames.push_back("P" + std::to_string(i));
        boAttrSelAdd(sel, pointNames.back().c_str(), kKindPoint);
    }
    Inif *ini = pHlvInifOpen(file.c_str(), 1);
    vAttrSelWrite(sel, ini, "prof");
    vHlvInifClose(ini);

    AttributeSelection *back = pAttrSelNew();
    ini = pHlvInifOpen(file.c_str(), 0);
    ASSERT_EQ(boAttrSelRead(back, ini, "prof"), 1);
    char list[1000];
    boHlvInifGetStr(ini, "prof_Attributes", "LineAttrs", "", list, sizeof list);
    vHlvInifClose(ini);
    EXPECT_LE(strlen(list), 499u);
    EXPECT_GT(strlen(list), 470u);
    const std::vector<std::string> got = names(back, kKindLine);
    // Ten names of 16 and fifteen of 17 characters fit, each with two quotes and a blank.
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got, std::vector<std::string>(lineNames.begin(), lineNames.begin() + static_cast<long>(got.size())));
    EXPECT_EQ(names(back, kKindPoint), pointNames);
    EXPECT_EQ(iAttrSelGetUse(back, kKindPolygon), 1);

    // Copy, clear one kind, and a null selection empties the section.
    AttributeSelection *copy = pAttrSelNew();
    boAttrSelAdd(copy, "OLD", kKindText);
    vAttrSelCopy(copy, back);
    EXPECT_TRUE(names(copy, kKindText).empty());
    EXPECT_EQ(names(copy, kKindPoint), pointNames);
    vAttrSelClearKind(copy, kKindPoint);
    EXPECT_TRUE(names(copy, kKindPoint).empty());
    EXPECT_EQ(names(back, kKindPoint), pointNames);
    EXPECT_EQ(boAttrSelAdd(copy, "X", 5), 0);
    ini = pHlvInifOpen(file.c_str(), 1);
    vAttrSelWrite(nullptr, ini, "prof");
    vHlvInifClose(ini);
    ini = pHlvInifOpen(file.c_str(), 0);
    EXPECT_EQ(boAttrSelRead(copy, ini, "prof"), 0);
    vHlvInifClose(ini);

    vAttrSelFree(copy);
    vAttrSelFree(back);
    vAttrSelFree(sel);
    std::filesystem::remove(file);
}

TEST(ValueCatalogue, RecordsDistinctValuesInOrder) {
    ValueCatalogue *cat = pValCatNew();
    for (int i = 0; i < 600; ++i) boValCatAdd(cat, "S_FCODE", std::to_string(i % 520).c_str(), kKindLine);
    boValCatAdd(cat, "S_OBJID", "a", kKindLine);
    boValCatAdd(cat, "S_OBJID", "a", kKindPoint);
    EXPECT_EQ(boValCatAdd(cat, "S_OBJID", "a", 4), 1);  // no list for nets: nothing kept

    ValueCatalogueEntry *fcode = pValCatFirst(cat, kKindLine);
    ASSERT_NE(fcode, nullptr);
    EXPECT_STREQ(sValCatEntryName(fcode), "S_FCODE");
    const std::vector<std::string> v = values(fcode);
    ASSERT_EQ(v.size(), 500u);  // the 501st distinct value is dropped
    EXPECT_EQ(v.front(), "0");
    EXPECT_EQ(v.back(), "499");
    EXPECT_STREQ(sValCatEntryName(pValCatNext(fcode)), "S_OBJID");
    EXPECT_EQ(pValCatNext(pValCatNext(fcode)), nullptr);
    EXPECT_NE(pValCatFind(cat, "S_OBJID", kKindPoint), nullptr);
    EXPECT_EQ(pValCatFind(cat, "S_OBJID", kKindText), nullptr);
    EXPECT_EQ(pValCatFirst(cat, 4), nullptr);
    vValCatFree(cat);
}

// A value longer than 59 characters is kept cut, and the same long value met again is
// recognised in that form instead of filling the entry with copies.
TEST(ValueCatalogue, LongValuesAreComparedCut) {
    ValueCatalogue *cat = pValCatNew();
    const std::string longValue(80, 'v');
    AttributeList *list = pAttrListNew(2);
    boAttrListAdd(list, "NOTE", longValue.c_str(), 0);  // any flag is recorded
    for (int i = 0; i < 3; ++i) boValCatAddList(cat, list, kKindText);
    boValCatAdd(cat, "NOTE", (std::string(59, 'v') + "x").c_str(), kKindText);  // same cut form
    ValueCatalogueEntry *e = pValCatFind(cat, "NOTE", kKindText);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(values(e), (std::vector<std::string>{std::string(59, 'v')}));

    // Names alike: a long name met again adds to its one entry, not a new entry each time.
    const std::string longName(70, 'N');
    boValCatAdd(cat, longName.c_str(), "a", kKindText);
    boValCatAdd(cat, longName.c_str(), "b", kKindText);
    int entries = 0;
    for (ValueCatalogueEntry *it = pValCatFirst(cat, kKindText); it; it = pValCatNext(it)) ++entries;
    EXPECT_EQ(entries, 2);
    ValueCatalogueEntry *named = pValCatFind(cat, longName.substr(0, 59).c_str(), kKindText);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(values(named), (std::vector<std::string>{"a", "b"}));
    vAttrListFree(list);
    vValCatFree(cat);
}

TEST(FilterList, NamedFiltersRoundTripThroughAFile) {
    const std::string file = tempFile("filters.ini");
    std::filesystem::remove(file);
    FilterList *list = pFilterListNew();
    FilterListEntry *roads = pFilterListAdd(list, "roads");
    vGr_FilterSetFieldName(pGrFilterPart(pFilterListGetFilter(roads), kKindLine), "S_FCODE");
    boGr_FilterAddToList(pGrFilterPart(pFilterListGetFilter(roads), kKindLine), "7000", "7999");
    pFilterListAdd(list, std::string(120, 'w').c_str());
    EXPECT_EQ(strlen(sFilterListName(pFilterListNext(roads))), 99u);
    EXPECT_EQ(pFilterListFind(list, "Roads"), nullptr);
    EXPECT_EQ(boFilterListWrite(list, file.c_str()), 1);
    vFilterListFree(list);

    list = pFilterListNew();
    EXPECT_EQ(boFilterListRead(list, (file + ".missing").c_str()), 0);
    ASSERT_EQ(boFilterListRead(list, file.c_str()), 1);
    std::vector<std::string> got;
    for (FilterListEntry *e = pFilterListFirst(list); e; e = pFilterListNext(e)) got.emplace_back(sFilterListName(e));
    EXPECT_EQ(got, (std::vector<std::string>{"roads", std::string(99, 'w')}));
    GrFilterPart *part = pGrFilterPart(pFilterListGetFilter(pFilterListFind(list, "roads")), kKindLine);
    EXPECT_STREQ(sGr_FilterGetFieldName(part), "S_FCODE");
    EXPECT_EQ(boGr_FilterLookup(part, "7500"), 1);
    EXPECT_EQ(pFilterListNext(nullptr), nullptr);
    EXPECT_STREQ(sFilterListName(nullptr), "");
    vFilterListFree(list);
    std::filesystem::remove(file);
}
