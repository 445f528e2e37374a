#include "platform/hv2gr/hv2gr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// How the readers add an attribute: find it, else grow the table by one and name the
// new field, then set the object's value.
int addField(ViFields* fields, const char* name) {
    int index = iViFieldsIndexByName(fields, name);
    if (index < 0) {
        index = iViFieldsGetCount(fields);
        EXPECT_EQ(iViFieldsSetCount(fields, index + 1), index + 1);
        EXPECT_STREQ(sViFieldsSetFieldName(fields, index, name), name);
    }
    return index;
}

class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lines = LiLinesCreate(8, 0);
        points = PoPointsCreate(8);
        ASSERT_TRUE(lines && points);
    }
    void TearDown() override {
        vLiLinesDelete(lines);
        vPoPointsDelete(points);
    }
    LiLines* lines = nullptr;
    PoPoints* points = nullptr;
};

TEST_F(FieldsTest, EveryKindHasItsTableWithBuiltInFields) {
    YgPolygons* polygons = YgPolygonsCreate(8, 0);
    TeTexts* texts = TeTextsCreate(8);
    TrNets* nets = TrNetsCreate(8);
    PtClouds* clouds = PtCloudsCreate();
    ViFields* tables[] = {pViLFieldsGet(lines),  pViPFieldsGet(points), pViTFieldsGet(texts),
                          pViYFieldsGet(polygons), pViNFieldsGet(nets),   pViCFieldsGet(clouds)};
    for (ViFields* f : tables) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(iViFieldsFixedCount(f), 2);
        EXPECT_EQ(iViFieldsGetCount(f), 2);
        EXPECT_STREQ(sViFieldsGetFieldName(f, 0), "#ID");
        EXPECT_STREQ(sViFieldsGetFieldName(f, 1), "#Label");
    }
    // A polygon collection is no line collection, and the getters check the kind.
    EXPECT_EQ(pViLFieldsGet(polygons), nullptr);
    EXPECT_EQ(pViYFieldsGet(lines), nullptr);
    EXPECT_EQ(pViLFieldsGet(nullptr), nullptr);
    LiLines* otherLines = LiLinesCreate(0, 0);
    EXPECT_NE(pViLFieldsGet(otherLines), pViLFieldsGet(lines));
    vLiLinesDelete(otherLines);

    TeText* text = TeTextsCreateText(texts, 42, 1.0, 2.0, "", "Sk\xF8yen");
    ViFields* tf = pViTFieldsGet(texts);
    EXPECT_STREQ(sViFieldsGetField(tf, text, 0), "42");
    EXPECT_STREQ(sViFieldsGetFieldByName(tf, text, "#Label"), "Sk\xF8yen");
    // Built-in fields are views: the table cannot change them or their names.
    EXPECT_EQ(sViFieldsSetField(tf, text, 0, "7"), nullptr);
    EXPECT_EQ(sViFieldsSetFieldName(tf, 1, "Other"), nullptr);
    EXPECT_FALSE(boViFieldsSetOrAddFieldByName(tf, text, "#ID", "7"));
    EXPECT_EQ(iViFieldsSetCount(tf, 1), 2);
    EXPECT_STREQ(sViFieldsGetField(tf, text, 0), "42");

    vYgPolygonsDelete(polygons);
    vTeTextsDelete(texts);
    vTrNetsDelete(nets);
    vPtCloudsDelete(clouds);
}

TEST_F(FieldsTest, AddFindAndSetAttributes) {
    ViFields* f = pViLFieldsGet(lines);
    LiLine* a = LiLinesCreate3dLine(lines, 1, "");
    LiLine* b = LiLinesCreate3dLine(lines, 2, "");
    EXPECT_EQ(iViFieldsIndexByName(f, "S_FCODE"), -1);

    const int fcode = addField(f, "S_FCODE");
    EXPECT_EQ(fcode, 2);
    EXPECT_STREQ(sViFieldsSetField(f, a, fcode, "4120"), "4120");
    EXPECT_EQ(addField(f, "S_FCODE"), fcode) << "found, not added twice";
    const int objid = addField(f, "S_OBJID");
    EXPECT_EQ(objid, 3);
    EXPECT_EQ(iViFieldsGetCount(f), 4);

    // The field exists for every line of the collection; values belong to one line.
    EXPECT_STREQ(sViFieldsGetField(f, a, fcode), "4120");
    EXPECT_STREQ(sViFieldsGetField(f, b, fcode), "");
    EXPECT_STREQ(sViFieldsGetField(f, a, objid), "");

    // Set-or-add overwrites an earlier value and adds a missing field; names are exact.
    EXPECT_TRUE(boViFieldsSetOrAddFieldByName(f, b, "S_FCODE", "A;B \"q\" \xE6"));
    EXPECT_TRUE(boViFieldsSetOrAddFieldByName(f, b, "S_FCODE", "final"));
    EXPECT_TRUE(boViFieldsSetOrAddFieldByName(f, b, "s_fcode", "lower"));
    EXPECT_EQ(iViFieldsGetCount(f), 5);
    EXPECT_STREQ(sViFieldsGetFieldByName(f, b, "S_FCODE"), "final");
    EXPECT_STREQ(sViFieldsGetFieldByName(f, b, "s_fcode"), "lower");
    EXPECT_STREQ(sViFieldsGetFieldByName(f, b, "missing"), "");
    EXPECT_STREQ(sViFieldsSetField(f, b, objid, nullptr), "");

    // Another collection's table is untouched.
    EXPECT_EQ(iViFieldsIndexByName(pViPFieldsGet(points), "S_FCODE"), -1);
}

// Lookups follow renames, shrinking and repeated names (the first one wins), and stay
// fast while a reader adds tens of thousands of fields one by one.
TEST_F(FieldsTest, NameLookupFollowsEveryChange) {
    ViFields* f = pViLFieldsGet(lines);
    const int a = addField(f, "A");
    const int b = addField(f, "B");
    ASSERT_EQ(iViFieldsSetCount(f, b + 2), b + 2);
    ASSERT_STREQ(sViFieldsSetFieldName(f, b + 1, "A"), "A");  // a second "A"
    EXPECT_EQ(iViFieldsIndexByName(f, "A"), a);
    ASSERT_STREQ(sViFieldsSetFieldName(f, a, "C"), "C");  // the first "A" renamed away
    EXPECT_EQ(iViFieldsIndexByName(f, "A"), b + 1);
    EXPECT_EQ(iViFieldsIndexByName(f, "C"), a);
    ASSERT_EQ(iViFieldsSetCount(f, b + 1), b + 1);  // the second "A" dropped
    EXPECT_EQ(iViFieldsIndexByName(f, "A"), -1);
    EXPECT_EQ(iViFieldsIndexByName(f, "B"), b);
    ASSERT_STREQ(sViFieldsSetFieldName(f, a, "B"), "B");  // "B" twice: the first wins
    EXPECT_EQ(iViFieldsIndexByName(f, "B"), a);
    EXPECT_EQ(iViFieldsIndexByName(f, "#ID"), 0);

    LiLine* line = LiLinesCreate3dLine(lines, 1, "");
    for (int i = 0; i < 40000; ++i) {
        const std::string name = "F" + std::to_string(i);
        ASSERT_TRUE(boViFieldsSetOrAddFieldByName(f, line, name.c_str(), "v"));
    }
    EXPECT_EQ(iViFieldsIndexByName(f, "F39999"), iViFieldsGetCount(f) - 1);
}

TEST_F(FieldsTest, IndicesAndCountsAreChecked) {
    ViFields* f = pViPFieldsGet(points);
    PoPoint* p = PoPointsCreatePoint(points, 5, 1.0, 2.0, 3.0, "", "");
    const int i = addField(f, "S_REMARK");
    struct BadIndex {
        int index;
    } bad[] = {{-1}, {iViFieldsGetCount(f)}, {1 << 30}};
    for (const auto& c : bad) {
        EXPECT_EQ(sViFieldsSetField(f, p, c.index, "x"), nullptr) << c.index;
        EXPECT_STREQ(sViFieldsGetField(f, p, c.index), "") << c.index;
        EXPECT_STREQ(sViFieldsGetFieldName(f, c.index), "") << c.index;
        EXPECT_EQ(sViFieldsSetFieldName(f, c.index, "x"), nullptr) << c.index;
    }
    EXPECT_EQ(iViFieldsSetCount(f, kViFieldsMax + 1), 3);
    EXPECT_EQ(iViFieldsSetCount(f, -5), 3);
    EXPECT_EQ(sViFieldsSetField(f, nullptr, i, "x"), nullptr);
    EXPECT_EQ(sViFieldsSetField(nullptr, p, i, "x"), nullptr);
    EXPECT_FALSE(boViFieldsSetOrAddFieldByName(f, p, "", "x"));
    EXPECT_FALSE(boViFieldsSetOrAddFieldByName(f, p, nullptr, "x"));
    EXPECT_EQ(iViFieldsGetCount(nullptr), 0);
    EXPECT_EQ(iViFieldsFixedCount(nullptr), 0);
    EXPECT_EQ(iViFieldsIndexByName(nullptr, "x"), -1);
    EXPECT_STREQ(sViFieldsGetFieldByName(nullptr, p, "x"), "");

    // Shrinking drops the values of the dropped fields: growing again shows them empty.
    ASSERT_STREQ(sViFieldsSetField(f, p, i, "remark"), "remark");
    EXPECT_EQ(iViFieldsSetCount(f, i), i);
    EXPECT_EQ(iViFieldsSetCount(f, i + 1), i + 1);
    EXPECT_STREQ(sViFieldsGetFieldName(f, i), "");
    EXPECT_STREQ(sViFieldsGetField(f, p, i), "");
}

// A deleted object's values go with it, so an object created later (possibly at the
// same address) starts empty; emptying the collection keeps the field names.
TEST_F(FieldsTest, DeletedObjectsLeaveNoValues) {
    ViFields* f = pViPFieldsGet(points);
    for (int round = 0; round < 3; ++round) {
        PoPoint* p = PoPointsCreatePoint(points, round, 0.0, 0.0, 0.0, "", "");
        EXPECT_STREQ(sViFieldsGetFieldByName(f, p, "S_OBJID"), "") << round;
        ASSERT_TRUE(boViFieldsSetOrAddFieldByName(f, p, "S_OBJID", "P1"));
        if (round == 0) vPoPointsDeletePoint(points, p);
        else if (round == 1) vPoPointDelete(p);
        else vPoPointsDeletePoints(points);
    }
    EXPECT_EQ(iViFieldsIndexByName(f, "S_OBJID"), 2);
}

// Values of every length read back whole, also when one replaces another of a different
// length or is set from the object's own value; an object of another collection or a
// free object keeps values of its own in the table too.
TEST_F(FieldsTest, ValuesOfEveryLengthAndOwner) {
    ViFields* f = pViPFieldsGet(points);
    PoPoint* p = PoPointsCreatePoint(points, 1, 0.0, 0.0, 0.0, "", "");
    PoPoint* q = PoPointsCreatePoint(points, 2, 0.0, 0.0, 0.0, "", "");
    const int field = addField(f, "S_OBJID");
    const std::string lengths[] = {"", "a", std::string(7, 'x'), std::string(8, 'y'), std::string(10, 'b'), std::string(11, 'c'), std::string(12, 'd'),
                                   std::string(10000, 'e'), "f\xE6;\"", std::string(11, 'g'), std::string(16, 'h'), ""};
    for (const std::string& v : lengths) {
        EXPECT_EQ(sViFieldsSetField(f, p, field, v.c_str()), std::string(v)) << v.size();
        EXPECT_EQ(sViFieldsGetField(f, p, field), v) << v.size();
        EXPECT_STREQ(sViFieldsGetField(f, q, field), "");
    }
    for (const std::string& v : {std::string(11, 'h'), std::string(40, 'i')}) {
        ASSERT_TRUE(sViFieldsSetField(f, p, field, v.c_str()));
        EXPECT_EQ(sViFieldsSetField(f, p, field, sViFieldsGetField(f, p, field)), v);
    }
    // Many objects, each with its own value.
    std::vector<PoPoint*> many;
    for (int i = 0; i < 3000; ++i) {
        many.push_back(PoPointsCreatePoint(points, i, 0.0, 0.0, 0.0, "", ""));
        sViFieldsSetField(f, many.back(), field, std::string(static_cast<size_t>(i % 40), 'x').c_str());
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(sViFieldsGetField(f, many[i], field), std::string(static_cast<size_t>(i % 40), 'x'));

    PoPoint* free = PoPointCreate(9, 0.0, 0.0, 0.0, "", "");
    LiLine* line = LiLinesCreate3dLine(lines, 3, "");
    EXPECT_STREQ(sViFieldsSetField(f, free, field, "free"), "free");
    EXPECT_STREQ(sViFieldsSetField(f, line, field, std::string(30, 'l').c_str()), std::string(30, 'l').c_str());
    EXPECT_STREQ(sViFieldsGetField(f, free, field), "free");
    EXPECT_EQ(sViFieldsGetField(f, line, field), std::string(30, 'l'));
    // Dropping the field drops every value of it; a field added again starts empty.
    EXPECT_EQ(iViFieldsSetCount(f, field), field);
    EXPECT_EQ(iViFieldsSetCount(f, field + 1), field + 1);
    EXPECT_STREQ(sViFieldsGetField(f, p, field), "");
    EXPECT_STREQ(sViFieldsGetField(f, free, field), "");
    EXPECT_STREQ(sViFieldsGetField(f, many[39], field), "");
    vPoPointDelete(free);
}

// Long values repeated row after row share one copy, and a table whose values are
// overwritten, cleared and deleted many times over (so its store of long texts is
// compacted again and again) still reads every value back as last set.
TEST_F(FieldsTest, ValuesSurviveChurn) {
    ViFields* f = pViPFieldsGet(points);
    const int date = addField(f, "DateTime");
    const int note = addField(f, "Note");
    constexpr int kObjects = 2000;
    std::vector<PoPoint*> objects;
    std::vector<std::string> dates(kObjects), notes(kObjects);
    for (int i = 0; i < kObjects; ++i) objects.push_back(PoPointsCreatePoint(points, i, 0.0, 0.0, 0.0, "", ""));
    const auto check = [&](int round) {
        for (int i = 0; i < kObjects; ++i) {
            if (!objects[i]) continue;
            ASSERT_EQ(sViFieldsGetField(f, objects[i], date), dates[i]) << round << " " << i;
            ASSERT_EQ(sViFieldsGetField(f, objects[i], note), notes[i]) << round << " " << i;
        }
    };
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < kObjects; ++i) {
            if (!objects[i]) continue;
            // Runs of equal dates (shared), broken by another date now and then and
            // returning to an earlier one; notes of every length, each its own.
            dates[i] = "2024-05-0" + std::to_string(1 + (i / 50 + round) % 3) + "T10:00:00Z";
            if (i % 37 == 5) dates[i] = (round % 2) ? "" : "short";
            ASSERT_EQ(sViFieldsSetField(f, objects[i], date, dates[i].c_str()), dates[i]);
            notes[i] = std::string(static_cast<size_t>((i + round) % 23), static_cast<char>('a' + round % 26)) +
                       std::to_string(i);
            ASSERT_EQ(sViFieldsSetField(f, objects[i], note, notes[i].c_str()), notes[i]);
            // A value set from a text of the table itself.
            if (i % 11 == 0 && i > 0 && objects[i - 1]) {
                notes[i] = notes[i - 1];
                ASSERT_EQ(sViFieldsSetField(f, objects[i], note, sViFieldsGetField(f, objects[i - 1], note)), notes[i]);
            }
        }
        if (round % 7 == 3) {
            for (int i = round; i < kObjects; i += 13) {
                if (!objects[i]) continue;
                vPoPointsDeletePoint(points, objects[i]);
                objects[i] = PoPointsCreatePoint(points, i, 0.0, 0.0, 0.0, "", "");
                dates[i].clear();
                notes[i].clear();
            }
        }
        check(round);
    }
    // Dropping the note field and adding it back leaves the dates as they were.
    ASSERT_EQ(iViFieldsSetCount(f, note), note);
    ASSERT_EQ(iViFieldsSetCount(f, note + 1), note + 1);
    std::fill(notes.begin(), notes.end(), std::string());
    check(-1);
}

TEST(CommonPoint, HitRadiusDecides) {
    ASSERT_TRUE(boViSetCommonPointHitRadius(0.01));
    EXPECT_EQ(dViGetCommonPointHitRadius(), 0.01);
    const Point3d a{100.0, 200.0, 5.0};
    struct Case {
        Point3d b;
        int common;
    } cases[] = {{{100.0, 200.0, 5.0}, 1},   {{100.005, 200.005, 5.0}, 1}, {{100.0, 200.0, 90.0}, 1},
                 {{100.0, 200.0099, 5.0}, 1}, {{100.0, 200.0101, 5.0}, 0},   {{100.008, 200.008, 5.0}, 0}};
    for (const auto& c : cases) EXPECT_EQ(boViIsCommonPoint(&a, &c.b), c.common) << c.b.x << " " << c.b.y;
    EXPECT_FALSE(boViIsCommonPoint(&a, nullptr));

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(boViSetCommonPointHitRadius(bad)) << bad;
    EXPECT_EQ(dViGetCommonPointHitRadius(), 0.01);
    ASSERT_TRUE(boViSetCommonPointHitRadius(kViCommonPointHitRadiusDefault));
}

} // namespace
