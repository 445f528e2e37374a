// Rule matching and application: AND/OR, repeated attribute names, operators,
// templates with geometry references, "*" renames, targets-only mode, the distribution
// value, automatic rules and the split pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hv2gr/hv2gr.h"
#include "xref/expr.h"
#include "xref/xref.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds attribute rules and split records in a table, runs them on a small attribute list and
// compares the list that results, including its order. Conditions decide whether a rule matches,
// its operations then write, rename or compute attributes, and a distribution operation yields a
// separate text in the caller's buffer. Rules are set up first, then the table is compiled, then
// the attributes are set and the rules applied; after a change to an operation's value the table
// is compiled again. The fixture frees the table and the list when the test ends. Split records go
// through a pass of their own, and automatic rules are made from their fields.
struct Fixture {
    XrefTable *table = pXrefTableNew();
    AttributeList *attrs = pAttrListNew(4);
    ~Fixture() {
        vXrefTableFree(table);
        vAttrListFree(attrs);
    }
    // By default the rule is for import (direction 1) and for every kind (mask 0x3F). A kind's
    // number is not its bit's position in the mask: in RulesActInOrderOnASnapshot the mask 0x04
    // lets kind 1 through.
    XrefRule *rule(int mode = kXrefModeAnd, int direction = 1, int kinds = 0x3F) {
        XrefRule *r = pXrefRuleNew(table);
        r->mode = mode;
        r->direction = direction;
        r->kinds = kinds;
        return r;
    }
    // An AND import rule for every kind with one equality condition.
    XrefRule *when(const char *name, const char *value) {
        XrefRule *r = rule();
        vXrefRuleAddCondition(r, name, value, kXrefOpEqual);
        return r;
    }
    void set(const Pairs &pairs) {
        vAttrListClear(attrs);
        // Adds instead of replacing, so a name given twice ends up twice in the list, in the order
        // written. The tests of repeated names depend on this.
        for (const auto &[n, v] : pairs) boAttrListAdd(attrs, n.c_str(), v.c_str(), 1);
    }
    Pairs list() const {
        Pairs out;
        for (int i = 0; i < attrs->count; ++i)
            out.emplace_back(attrs->items[i].name, attrs->items[i].value);
        return out;
    }
    // The result counts the rules that had an effect on attributes, not the rules that matched. A
    // rule that matches but whose only operation does nothing, or which only gives a distribution
    // value, is not counted.
    int apply(int kind = 0, void *host = nullptr, int direction = 1) {
        return iXrefApplyRules(table, kind, host, attrs, direction);
    }
};

// An AND rule matches when no attribute tested by its conditions misses and the number of hits
// equals the number of conditions. So A=1 twice matches without any B (2 hits, 2 conditions),
// while A=1, A=2, B=2 also has 2 hits but fails on the second A. An OR rule needs a single hit. An
// empty list matches in neither mode, and names are compared with case.
TEST(XrefMatch, AndOrAndRepeatedNames) {
    Fixture f;
    XrefRule *r = f.rule();
    vXrefRuleAddCondition(r, "A", "1", kXrefOpEqual);
    vXrefRuleAddCondition(r, "B", "2", kXrefOpEqual);
    vXrefTableCompile(f.table, 1);
    struct Case {
        Pairs attrs;
        int andResult, orResult;
    } cases[] = {
        {{{"A", "1"}, {"B", "2"}}, 1, 1},
        {{{"A", "1"}}, 0, 1},
        {{{"B", "2"}}, 0, 1},
        {{{"A", "1"}, {"B", "3"}}, 0, 1},
        {{{"A", "0"}, {"B", "3"}}, 0, 0},
        {{}, 0, 0},
        // Every attribute of the name is tested: two hits equal two conditions.
        {{{"A", "1"}, {"A", "1"}}, 1, 1},
        {{{"A", "1"}, {"A", "2"}, {"B", "2"}}, 0, 1},
        {{{"a", "1"}, {"b", "2"}}, 0, 0},
    };
    for (const Case &c : cases) {
        f.set(c.attrs);
        // The mode is read at match time, so it can be switched here without compiling the table
        // again. The conditions stay the same for all rows.
        r->mode = kXrefModeAnd;
        EXPECT_EQ(boXrefRuleMatches(r, f.attrs), c.andResult);
        r->mode = kXrefModeOr;
        EXPECT_EQ(boXrefRuleMatches(r, f.attrs), c.orResult);
        // A mode that is neither AND nor OR matches nothing.
        r->mode = 2;
        EXPECT_EQ(boXrefRuleMatches(r, f.attrs), 0);
    }
}

// The attribute's value is compared with the condition, so Less with condition 10 and value 9
// hits. For Less and Greater a text without a leading number counts as 0 ("abc" is below 10 and
// above -1) and "12abc" counts as 12. Blanks and a plus sign in front are accepted here, unlike in
// expressions. An unknown operator, such as 5 or -1, never hits.
TEST(XrefMatch, Operators) {
    struct Case {
        int op;
        const char *condition;
        const char *value;
        int hit;
    } cases[] = {
        {kXrefOpEqual, "*", "x", 1},
        {kXrefOpEqual, "*", "", 0},
        {kXrefOpEqual, "Ab", "ab", 0},
        {kXrefOpEqual, "", "", 1},
        {kXrefOpNotEqual, "x", "y", 1},
        {kXrefOpNotEqual, "x", "x", 0},
        {kXrefOpLess, "10", "9", 1},
        {kXrefOpLess, "10", " -3", 1},
        {kXrefOpLess, "10", "abc", 1},
        {kXrefOpLess, "10", "10", 0},
        {kXrefOpLess, "10", "12abc", 0},
        {kXrefOpGreater, "-1", "abc", 1},
        {kXrefOpGreater, "5", "+6", 1},
        {kXrefOpGreater, "5", "99999999999", 1},
        {kXrefOpContains, "", "anything", 1},
        {kXrefOpContains, "", "", 1},
        {kXrefOpContains, "b", "abc", 1},
        {kXrefOpContains, "B", "abc", 0},
        {5, "x", "x", 0},
        {-1, "x", "x", 0},
    };
    for (const Case &c : cases) {
        // A new table for each row: conditions add up on a rule, and in OR mode one left from an
        // earlier row could give the hit.
        Fixture f;
        XrefRule *r = f.rule(kXrefModeOr);
        vXrefRuleAddCondition(r, "A", c.condition, c.op);
        vXrefTableCompile(f.table, 1);
        f.set({{"A", c.value}});
        EXPECT_EQ(boXrefRuleMatches(r, f.attrs), c.hit)
            << c.op << " [" << c.condition << "] [" << c.value << "]";
    }
}

TEST(XrefApply, TemplatesAndGeometry) {
    YgPolygons *polygons = YgPolygonsCreate(0, 0);
    YgPolygon *square = YgPolygonsCreate2dLine(polygons, 1, nullptr);
    const Point2d origin{0, 0};
    for (Point2d p : {Point2d{0, 0}, Point2d{10, 0}, Point2d{10, 20}, Point2d{0, 20}})
        LiLineAddP2d(square, nullptr, &p);
    // Repeats the first point to close the ring. The area is 10 * 20 = 200 and the length 10 + 20
    // + 10 + 20 = 60, the "200.000 60.000" expected below.
    LiLineAddP2d(square, nullptr, &origin);
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate2dLine(lines, 2, nullptr);
    // A 3-4-5 triangle gives the exact length 5.
    for (Point2d p : {Point2d{0, 0}, Point2d{3, 4}}) LiLineAddP2d(line, nullptr, &p);

    Fixture f;
    XrefRule *r = f.rule();
    vXrefRuleAddCondition(r, "A", "*", kXrefOpEqual);
    vXrefRuleAddOperation(r, "T", "");
    XrefOperation *op = nullptr;
    struct Case {
        const char *value;
        int kind;
        void *host;
        const char *result;
    } cases[] = {
        {"%A%-%B%", 0, nullptr, "1-"},
        {"100%", 0, nullptr, "100%"},
        {"%%", 0, nullptr, "empty-name"},
        {"a%A%b%A%c", 0, nullptr, "a1b1c"},
        {"=%A% + 1", 0, nullptr, "=1 + 1"},  // no engine: a template
        {"%S_AREA% %S_LENGTH%", 3, square, "200.000 60.000"},
        {"%S_LENGTH%", 0, line, "5.000"},
        {"%S_AREA%", 0, line, "0"},
        {"%S_LENGTH%", 1, nullptr, "0"},
        {"%S_LENGTH%", 2, nullptr, "0"},
        // No host object yet (tables applied before the object exists).
        {"%S_AREA%/%S_LENGTH%", 3, nullptr, "0/0"},
        // Computed even when an attribute has the name.
        {"%S_AREA%", 1, nullptr, "0"},
    };
    for (const Case &c : cases) {
        // The attribute with the empty name is what "%%" finds. S_AREA is set to 99 to show that
        // the geometry reference wins over an attribute of the same name. B is left out, so its
        // reference becomes empty text.
        f.set({{"A", "1"}, {"", "empty-name"}, {"S_AREA", "99"}});
        boXrefRuleSetOperation(r, "T", c.value, 0);
        vXrefTableCompile(f.table, 1);
        // Fetched again after the change and the compile, not carried over from the row before.
        op = static_cast<XrefOperation *>(r->operations.head);
        char buf[kXrefResultSize];
        // The host is a bare void pointer, so the kind must fit the object: the polygon goes with
        // 3 and the line with 0. Without a usable object the result is a plain "0", not "0.000".
        EXPECT_STREQ(sXrefEvalOperation(f.table, op, buf, sizeof buf, c.kind, c.host, f.attrs),
                     c.result)
            << c.value;
    }
    // Results are cut to 255 characters; a small buffer cuts further.
    boXrefRuleSetOperation(r, "T", std::string(300, 'x').c_str(), 0);
    vXrefTableCompile(f.table, 1);
    op = static_cast<XrefOperation *>(r->operations.head);
    f.set({{"A", "1"}});
    EXPECT_EQ(f.apply(), 1);
    EXPECT_EQ(std::string(sAttrListLookup(f.attrs, "T")).size(), 255u);
    char small[4];
    // Four bytes hold three characters and the terminator; unlike an expression's number, a
    // template's text is cut.
    EXPECT_STREQ(sXrefEvalOperation(f.table, op, small, sizeof small, 0, nullptr, f.attrs), "xxx");

    // Areas and lengths of any magnitude are the whole "%.3lf" text.
    YgPolygon *huge = YgPolygonsCreate2dLine(polygons, 3, nullptr);
    for (Point2d p : {Point2d{0, 0}, Point2d{1e13, 0}, Point2d{1e13, 1e13}, Point2d{0, 1e13},
                      Point2d{0, 0}})
        LiLineAddP2d(huge, nullptr, &p);
    char expected[400];
    // The expected text comes from the same library functions, so it also holds where a double
    // cannot give the exact decimal digits.
    snprintf(expected, sizeof expected, "%.3f/%.3f", dYgPolygonArea(huge, nullptr),
             dYgPolygonLength(huge));
    // Makes sure the case tests what it is meant to: an area near 1e26 takes 27 digits and ".000",
    // so a short number buffer would not do.
    ASSERT_GT(strlen(expected), 30u) << expected;
    boXrefRuleSetOperation(r, "T", "%S_AREA%/%S_LENGTH%", 0);
    vXrefTableCompile(f.table, 1);
    op = static_cast<XrefOperation *>(r->operations.head);
    char buf[kXrefResultSize];
    EXPECT_STREQ(sXrefEvalOperation(f.table, op, buf, sizeof buf, 3, huge, f.attrs), expected);

    vYgPolygonsDelete(polygons);
    vLiLinesDelete(lines);
}

TEST(XrefApply, RulesActInOrderOnASnapshot) {
    Fixture f;
    XrefRule *r1 = f.rule();
    vXrefRuleAddCondition(r1, "A", "1", kXrefOpEqual);
    vXrefRuleAddOperation(r1, "A", "2");
    vXrefRuleAddOperation(r1, "T", "first");
    XrefRule *r2 = f.rule();
    // Still matches: rules are matched against the attributes before any rule acted,
    vXrefRuleAddCondition(r2, "A", "1", kXrefOpEqual);
    // while templates see the live list.
    vXrefRuleAddOperation(r2, "T", "second %A%");
    vXrefRuleAddOperation(r2, "U", "");
    XrefRule *other = f.rule(kXrefModeAnd, 0);  // export rule
    vXrefRuleAddCondition(other, "A", "1", kXrefOpEqual);
    vXrefRuleAddOperation(other, "X", "x");
    // In the kind 0 run this rule is left out, giving 2. In the kind 1 run it joins the first two
    // rules, giving 3.
    XrefRule *points = f.rule(kXrefModeAnd, 1, 0x04);  // points only
    vXrefRuleAddCondition(points, "A", "1", kXrefOpEqual);
    vXrefRuleAddOperation(points, "P", "p");
    vXrefTableCompile(f.table, 1);

    f.set({{"A", "1"}, {"T", "old"}});
    EXPECT_EQ(f.apply(0), 2);
    // The first rule changed A to 2, yet the second still matched on A=1 and then wrote "second
    // 2". T keeps its old place because writing to an existing name replaces the value, and U is
    // added although its value is empty.
    EXPECT_EQ(f.list(), (Pairs{{"A", "2"}, {"T", "second 2"}, {"U", ""}}));
    f.set({{"A", "1"}});
    EXPECT_EQ(f.apply(1), 3);
    EXPECT_EQ(sAttrListLookup(f.attrs, "P"), std::string("p"));
    f.set({{"A", "1"}});
    // Direction 0 selects the export rule alone; the import rules do not touch the list.
    EXPECT_EQ(f.apply(0, nullptr, 0), 1);
    EXPECT_EQ(f.list(), (Pairs{{"A", "1"}, {"X", "x"}}));
    f.set({{"A", "1"}});
    EXPECT_EQ(f.apply(6), 0);  // no such kind
    EXPECT_EQ(f.apply(-1), 0);
}

// An operation whose value is "*" renames the attribute that the rule's condition matched and
// keeps its value. This needs exactly one condition, as otherwise it would not be clear which
// attribute is meant.
TEST(XrefApply, StarRenames) {
    Fixture f;
    XrefRule *r = f.rule();
    vXrefRuleAddCondition(r, "NAME", "*", kXrefOpEqual);
    vXrefRuleAddOperation(r, "NEWNAME", "*");
    vXrefRuleAddOperation(r, "", "*");  // no target: nothing
    XrefRule *two = f.rule(kXrefModeOr);
    vXrefRuleAddCondition(two, "NAME", "*", kXrefOpEqual);
    vXrefRuleAddCondition(two, "K", "1", kXrefOpEqual);
    vXrefRuleAddOperation(two, "OTHER", "*");  // two conditions: nothing
    vXrefTableCompile(f.table, 1);

    f.set({{"NAME", "v"}, {"K", "1"}});
    // The second rule matches too, but its "*" does nothing, so it adds nothing to the count.
    EXPECT_EQ(f.apply(), 1);
    // The renamed attribute keeps its position in the list.
    EXPECT_EQ(f.list(), (Pairs{{"NEWNAME", "v"}, {"K", "1"}}));
    // NAME twice gives an AND rule two hits for its one condition: no match. In OR mode
    // the first NAME is renamed.
    f.set({{"NAME", "v"}, {"K", "1"}, {"NAME", "w"}});
    // The OR rule matches this list as well, so the 0 also shows that matching alone is not
    // counted.
    EXPECT_EQ(f.apply(), 0);
    r->mode = kXrefModeOr;
    EXPECT_EQ(f.apply(), 1);
    EXPECT_EQ(f.list(), (Pairs{{"NEWNAME", "v"}, {"K", "1"}, {"NAME", "w"}}));
    // An empty value does not match "*".
    f.set({{"NAME", ""}});
    EXPECT_EQ(f.apply(), 0);
    EXPECT_EQ(f.list(), (Pairs{{"NAME", ""}}));
}

TEST(XrefApply, TargetsOnlyMode) {
    Fixture f;
    // In this mode the list afterwards holds only what the rules produced; everything else is
    // dropped.
    f.table->targetsOnly = 1;
    XrefRule *r = f.rule();
    vXrefRuleAddCondition(r, "A", "1", kXrefOpEqual);
    // Two references side by side: the percent signs in the middle close one and open the next and
    // are not read as an empty reference.
    vXrefRuleAddOperation(r, "T", "%A%%B%");
    XrefRule *rename = f.rule();
    vXrefRuleAddCondition(rename, "B", "*", kXrefOpEqual);
    vXrefRuleAddOperation(rename, "B2", "*");
    vXrefTableCompile(f.table, 1);

    f.set({{"A", "1"}, {"B", "b"}, {"C", "c"}});
    EXPECT_EQ(f.apply(), 2);
    // A, B and C are gone, but the template could still read A and B while the rules ran, and the
    // rename carried B's value over to B2.
    EXPECT_EQ(f.list(), (Pairs{{"T", "1b"}, {"B2", "b"}}));
    // No matching rule: the list ends empty.
    f.set({{"A", "0"}, {"C", "c"}});
    EXPECT_EQ(f.apply(), 0);
    EXPECT_TRUE(f.list().empty());
}

// The first matching rule whose distribution value is not empty decides. Rules after it can still
// write attributes, but they no longer change the value.
TEST(XrefApply, DistributionValue) {
    Fixture f;
    XrefRule *none = f.when("A", "1");
    vXrefRuleAddOperation(none, "T", "t");
    vXrefRuleAddDistribution(none, "%MISSING%");  // empty: the next rule decides
    vXrefRuleAddDistribution(f.when("LAYER", "*"), "*");
    vXrefRuleAddDistribution(f.when("A", "1"), "late");
    vXrefTableCompile(f.table, 1);

    // Filled beforehand so that a call that failed to write the buffer would show. Eight bytes
    // leave room for seven characters, "roads-a".
    char dist[8] = "junk";
    f.set({{"A", "1"}, {"LAYER", "roads-and-paths"}});
    // Three rules match here but just the first one writes an attribute, so the count is 1.
    EXPECT_EQ(iXrefApplyRulesDistribute(f.table, 0, nullptr, f.attrs, 1, dist, sizeof dist), 1);
    EXPECT_STREQ(dist, "roads-a");  // cut to the buffer
    // The distribution operation never becomes an attribute with an empty name.
    EXPECT_EQ(iAttrListIndexOf(f.attrs, ""), -1);
    EXPECT_EQ(f.list(), (Pairs{{"A", "1"}, {"LAYER", "roads-and-paths"}, {"T", "t"}}));

    f.set({{"A", "1"}});
    // Without LAYER the second rule does not match, so the third decides with "late".
    EXPECT_EQ(iXrefApplyRulesDistribute(f.table, 0, nullptr, f.attrs, 1, dist, sizeof dist), 1);
    EXPECT_STREQ(dist, "late");
    f.set({{"A", "2"}});
    iXrefApplyRulesDistribute(f.table, 0, nullptr, f.attrs, 1, dist, sizeof dist);
    // No rule matches A=2 yet, and the value from the call before must not remain.
    EXPECT_STREQ(dist, "");

    // "*" without a single "*" condition yields an empty value and lets later rules in.
    vXrefRuleAddDistribution(f.when("A", "2"), "*");
    vXrefRuleAddDistribution(f.when("A", "2"), "last");
    vXrefTableCompile(f.table, 1);
    iXrefApplyRulesDistribute(f.table, 0, nullptr, f.attrs, 1, dist, sizeof dist);
    EXPECT_STREQ(dist, "last");

    DynArray *names = pArrCreate(sizeof(const char *));
    vXrefCollectTargetNames(f.table, names);
    // Five rules carry a distribution value, but only T is a target name.
    ASSERT_EQ(iArrCount(names), 1);
    EXPECT_STREQ(*static_cast<const char **>(pArrGet(names, 0)), "T");
    vArrFree(names);
}

TEST(XrefApply, ExpressionsThroughAnEngine) {
    Fixture f;
    // Must be set before the table is compiled, since that is when values starting with "=" become
    // expressions. Without an engine they remain templates, as the "=%A% + 1" row in
    // TemplatesAndGeometry shows.
    f.table->engine = pExprEngineNew();
    XrefRule *r = f.rule();
    vXrefRuleAddCondition(r, "A", "*", kXrefOpEqual);
    vXrefRuleAddOperation(r, "HALF", "=%A% / 2");
    vXrefRuleAddOperation(r, "BAD", "=foo(1)");  // fails to compile: skipped
    vXrefRuleAddOperation(r, "MISS", "=%NOPE% + 1");  // fails per object: left as it was
    vXrefRuleAddDistribution(r, "=A * 10");
    vXrefTableCompile(f.table, 1);
    // The error of foo(1), reported once at compile time and not again for each object.
    EXPECT_EQ(iExprGetErrorCount(f.table->engine), 1);

    char dist[32];
    f.set({{"A", "5"}, {"BAD", "kept"}, {"MISS", "old"}});
    EXPECT_EQ(iXrefApplyRulesDistribute(f.table, 0, nullptr, f.attrs, 1, dist, sizeof dist), 1);
    // A failed expression writes nothing, so BAD and MISS keep their old values instead of being
    // emptied. HALF is new and goes to the end: 5 / 2 is 2.5.
    EXPECT_EQ(f.list(), (Pairs{{"A", "5"}, {"BAD", "kept"}, {"MISS", "old"}, {"HALF", "2.5"}}));
    EXPECT_STREQ(dist, "50");
    // The second error comes from evaluating MISS, as the list has no attribute NOPE.
    EXPECT_EQ(iExprGetErrorCount(f.table->engine), 2);
}

TEST(XrefApply, AutomaticRules) {
    Fixture f;
    XrefRule *plain = f.rule();
    vXrefRuleAddCondition(plain, "X", "1", kXrefOpEqual);
    vXrefRuleAddOperation(plain, "Y", "y");
    SplitRecord *a = pXrefSplitRecordNew(f.table);
    vXrefSplitRecordSetKind(a, 0, 1);
    pXrefSplitFieldNew(a, "F1")->autoSet = 1;
    pXrefSplitFieldNew(a, "F2");
    SplitRecord *b = pXrefSplitRecordNew(f.table);
    vXrefSplitRecordSetKind(b, 3, 1);
    pXrefSplitFieldNew(b, "F1")->autoSet = 1;  // shared name: one rule, both kinds

    // F1 has autoSet in both records and shares one rule, and F2 does not have it, so one rule is
    // made.
    EXPECT_EQ(iXrefAddAutoRules(f.table), 1);
    EXPECT_EQ(iXrefAddAutoRules(f.table), 1);  // made again, not added twice
    XrefRule *autoRule = pXrefRuleNext(plain);
    ASSERT_NE(autoRule, nullptr);
    EXPECT_EQ(pXrefRuleNext(autoRule), nullptr);
    EXPECT_EQ(iXrefRuleIsAuto(autoRule), 1);
    // An automatic rule starts out as an export rule; the test has to turn it to import before
    // apply, which uses direction 1, can run it.
    EXPECT_EQ(iXrefRuleGetImport(autoRule), 0);
    // The rule's kinds are those of both records that have the field: 0 from the first and 3 from
    // the second.
    EXPECT_TRUE(boXrefRuleHasKind(autoRule, 0));
    EXPECT_TRUE(boXrefRuleHasKind(autoRule, 3));
    EXPECT_FALSE(boXrefRuleHasKind(autoRule, 1));

    // In targets-only mode it copies the split field into the new list.
    vXrefRuleSetImport(autoRule, 1);
    f.table->targetsOnly = 1;
    vXrefTableCompile(f.table, 1);
    f.set({{"F1", "v"}, {"F2", "w"}});
    // The plain rule asks for X, which is not set, so the one rule counted is the automatic one.
    // F2 has no rule to carry it over and is dropped.
    EXPECT_EQ(f.apply(3), 1);
    EXPECT_EQ(f.list(), (Pairs{{"F1", "v"}}));

    vXrefRemoveAutoRules(f.table);
    // Only the automatic rule is removed; the hand-made one stays in the table.
    EXPECT_EQ(pXrefRuleNext(plain), nullptr);
}

// Pieces go to the fields in order. An empty piece uses up its field but makes no attribute, so
// "A;B;;D" gives F1, F2 and F4 and no F3. A value without a delimiter goes whole to the first
// field.
TEST(XrefSplit, DelimitedAndFixedFields) {
    Fixture f;
    SplitRecord *d = pXrefSplitRecordNew(f.table);
    vXrefSplitRecordSetSource(d, "CODE");
    vXrefSplitRecordSetDelimiter(d, ";");
    vXrefSplitRecordSetKind(d, 0, 1);
    for (const char *n : {"F1", "F2", "F3", "F4"}) pXrefSplitFieldNew(d, n);
    struct Case {
        const char *value;
        Pairs produced;
    } cases[] = {
        {"A;B;;D", {{"F1", "A"}, {"F2", "B"}, {"F4", "D"}}},
        {"A;B;C;D;E", {{"F1", "A"}, {"F2", "B"}, {"F3", "C"}, {"F4", "D"}}},
        {";A", {{"F2", "A"}}},
        {"A;", {{"F1", "A"}}},
        {"ABC", {{"F1", "ABC"}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        f.set({{"CODE", c.value}});
        vXrefApplySplitRecords(f.table, f.attrs, 0);
        // The source attribute stays in the list, ahead of the fields made from it.
        Pairs expected{{"CODE", c.value}};
        expected.insert(expected.end(), c.produced.begin(), c.produced.end());
        EXPECT_EQ(f.list(), expected) << c.value;
    }
    // Fields running out drop the rest; another kind is not split.
    vXrefSplitFieldDelete(d, pXrefSplitRecordLastField(d));
    vXrefSplitFieldDelete(d, pXrefSplitRecordLastField(d));
    f.set({{"CODE", "A;B;C"}});
    vXrefApplySplitRecords(f.table, f.attrs, 0);
    EXPECT_EQ(f.list(), (Pairs{{"CODE", "A;B;C"}, {"F1", "A"}, {"F2", "B"}}));
    f.set({{"CODE", "A;B;C"}});
    // The record was set up for kind 0 alone, so kind 1 leaves the list as it was.
    vXrefApplySplitRecords(f.table, f.attrs, 1);
    EXPECT_EQ(f.list(), (Pairs{{"CODE", "A;B;C"}}));

    Fixture g;
    SplitRecord *fixed = pXrefSplitRecordNew(g.table);
    vXrefSplitRecordSetSource(fixed, "ID");
    // Kind -1 switches all kinds on at once, which is why the pass with kind 5 below splits the
    // value. No delimiter is set, so the fields are cut by position and length.
    vXrefSplitRecordSetKind(fixed, -1, 1);
    // Positions count from 0: three characters from position 2 of "ABCDEF" are "CDE".
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "MID"), 2, 3);
    // Only "EF" is left from position 4, less than the three characters asked for, so the field is
    // not made, not even in part.
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "END"), 4, 3);
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "NEG"), -1, 2);  // hand-edited files
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "ZERO"), 0, 0);
    // Position plus length does not fit in a 32-bit int here. The field must be left out like the
    // others that lie outside the value.
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "HUGE"), 2147483647, 2147483647);
    // A field named like its source replaces the source's value after the split, and a
    // produced field is not split again by a later record.
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(fixed, "ID"), 0, 2);
    SplitRecord *again = pXrefSplitRecordNew(g.table);
    vXrefSplitRecordSetSource(again, "MID");
    vXrefSplitRecordSetKind(again, -1, 1);
    vXrefSplitFieldSetPos(pXrefSplitFieldNew(again, "M1"), 0, 1);
    g.set({{"ID", "ABCDEF"}});
    vXrefApplySplitRecords(g.table, g.attrs, 5);
    // END, NEG, ZERO and HUGE made nothing, and M1 is missing because MID was itself produced by
    // this pass. MID is "CDE", cut from the full value, even though ID ends as "AB".
    EXPECT_EQ(g.list(), (Pairs{{"ID", "AB"}, {"MID", "CDE"}}));
}

}  // namespace
