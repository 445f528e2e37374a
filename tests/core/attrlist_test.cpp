// Attribute lists, string arrays, host field helpers and the small helpers.
#include "core/attrlist.h"

#include <gtest/gtest.h>

#include <string>

TEST(AttrList, GrowsFromZeroCapacityByDoubling) {
    AttributeList *list = pAttrListNew(0);
    ASSERT_NE(list, nullptr);
    const int expected[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(boAttrListAdd(list, ("n" + std::to_string(i)).c_str(), "v", 1));
        EXPECT_EQ(list->capacity, expected[i]);
    }
    EXPECT_EQ(iAttrListCount(list), 5);
    vAttrListClear(list);
    EXPECT_EQ(iAttrListCount(list), 0);
    EXPECT_EQ(list->capacity, 8);
    vAttrListFree(list);
}

TEST(AttrList, CutsTextsAndLooksUpFirstItem) {
    AttributeList *list = pAttrListNew(2);
    const std::string longName(70, 'N');
    boAttrListAdd(list, longName.c_str(), "x", 1);
    EXPECT_EQ(std::string(sAttrListGetName(list, 0)), longName.substr(0, 59));
    EXPECT_EQ(iAttrListIndexOf(list, longName.c_str()), -1);
    EXPECT_EQ(iAttrListIndexOf(list, longName.substr(0, 59).c_str()), 0);

    boAttrListAdd(list, "S_FCODE", "first", 0);
    boAttrListAdd(list, "S_FCODE", "second", 1);
    EXPECT_STREQ(sAttrListLookup(list, "S_FCODE"), "first");
    EXPECT_STREQ(sAttrListLookup(list, "missing"), "");
    EXPECT_EQ(iAttrListFindPair(list, "S_FCODE", "*"), 1);
    EXPECT_EQ(iAttrListFindPair(list, "S_FCODE", "second"), 2);
    EXPECT_EQ(iAttrListFindPair(list, "S_FCODE", "third"), -1);

    const std::string huge(20000, 'v');
    EXPECT_TRUE(boAttrListSetValueN(list, huge.c_str(), 20000, 1));
    EXPECT_EQ(std::string(sAttrListGetValue(list, 1)).size(), 9999u);
    EXPECT_TRUE(boAttrListSetValueN(list, "abc\0def", 7, 1));
    EXPECT_STREQ(sAttrListGetValue(list, 1), "abc");

    // Past the end: nothing changes and the getters give their empty answers.
    EXPECT_FALSE(boAttrListSetName(list, "x", 3));
    EXPECT_FALSE(boAttrListSetValue(list, "x", -1));
    EXPECT_STREQ(sAttrListGetName(list, 3), "");
    EXPECT_STREQ(sAttrListGetValue(list, 3), "");
    EXPECT_EQ(iAttrListGetFlag(list, 3), 0);

    AttributeList *dup = pAttrListDup(list);
    EXPECT_EQ(dup->capacity, 3);
    EXPECT_STREQ(sAttrListGetValue(dup, 2), "second");
    AttributeList *copy = pAttrListNew(0);
    boAttrListAdd(copy, "old", "old", 1);
    vAttrListCopy(copy, list);
    EXPECT_EQ(iAttrListCount(copy), 3);
    EXPECT_EQ(iAttrListGetFlag(copy, 1), 0);
    vAttrListFree(copy);
    vAttrListFree(dup);
    vAttrListFree(list);
}

TEST(StrArray, KeepsOneFreeElementAndCutsTexts) {
    StringArray *a = pStrArrayNew(2, 5);
    vStrArrayAdd(a, "abcdefg");
    EXPECT_STREQ(sStrArrayGet(a, 0), "abcd");
    EXPECT_EQ(a->capacity, 2);
    vStrArrayAdd(a, "x");
    EXPECT_EQ(a->capacity, 4);  // the count reached the capacity: one element stays free
    EXPECT_TRUE(boStrArrayContains(a, "x"));
    EXPECT_FALSE(boStrArrayContains(a, "abcdefg"));
    EXPECT_EQ(sStrArrayGet(a, 2), nullptr);
    vStrArrayClear(a);
    EXPECT_EQ(iStrArrayCount(a), 0);
    vStrArrayFree(a);
}

TEST(AttrList, HostFieldsTakeFlaggedItemsOnly) {
    PoPoints *points = PoPointsCreate(0);
    PoPoint *p1 = PoPointsCreatePoint(points, 1, 0, 0, 0, "", "");
    PoPoint *p2 = PoPointsCreatePoint(points, 2, 0, 0, 0, "", "");
    ViFields *fields = pViPFieldsGet(points);
    const int before = iViFieldsGetCount(fields);

    AttributeList *list = pAttrListNew(4);
    boAttrListAdd(list, "S_FCODE", "1001", 0);
    vAttrListToHostFields(fields, p1, list);
    EXPECT_EQ(iViFieldsGetCount(fields), before);

    boAttrListAdd(list, "S_OBJID", "P-7", 1);
    boAttrListAdd(list, "LAYER", "roads", 1);
    vAttrListToHostFields(fields, p1, list);
    EXPECT_EQ(iViFieldsGetCount(fields), before + 2);
    EXPECT_STREQ(sViFieldsGetFieldByName(fields, p1, "S_OBJID"), "P-7");
    EXPECT_STREQ(sViFieldsGetFieldByName(fields, p2, "S_OBJID"), "");
    EXPECT_EQ(iViFieldsIndexByName(fields, "S_FCODE"), -1);

    PoPoints *others = PoPointsCreate(0);
    PoPoint *q = PoPointsCreatePoint(others, 3, 0, 0, 0, "", "");
    vAttrCopyHostFields(fields, pViPFieldsGet(others), p1, q);
    EXPECT_STREQ(sViFieldsGetFieldByName(pViPFieldsGet(others), q, "LAYER"), "roads");
    vAttrListFree(list);
    vPoPointsDelete(points);
    vPoPointsDelete(others);
}

TEST(AttrList, SmallHelpers) {
    EXPECT_TRUE(boCnvPoint2dEqual({0, 0}, {0, 1e-9}));
    EXPECT_FALSE(boCnvPoint2dEqual({0, 0}, {0, 2e-8}));
    EXPECT_TRUE(boCnvPointEqual({0, 0, 0}, {0, 0, 5}, 0));
    EXPECT_FALSE(boCnvPointEqual({0, 0, 0}, {0, 0, 5}, 1));
    char text[] = "1,5;2.5";
    vCnvDecimalCommaToPoint(text);
    EXPECT_STREQ(text, "1.5;2.5");
    vCnvDecimalPointToComma(text);
    EXPECT_STREQ(text, "1,5;2,5");
    char oem[8];
    vCnvAnsiToOemCopy("\xD8l", oem, sizeof oem);  // O with stroke is 0x9D in code page 865
    EXPECT_STREQ(oem, "\x9Dl");
    vCnvOemToAnsiCopy(oem, oem, sizeof oem);
    EXPECT_STREQ(oem, "\xD8l");
}
