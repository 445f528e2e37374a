// X-ref table files in their three forms, the writer's exact bytes and round trip, and
// the record operations of the model.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "xref/xref.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const char *name) { return std::string(HV_TEST_FIXTURES) + "/xref/" + name; }

// Reads in binary mode, so CRLF line ends reach the comparison unchanged. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the whole file. The temporary stream closes with the statement, so the file can be read
// back at once.
void spit(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lets a smart pointer own the table, so it is freed even when a failing ASSERT leaves the test
// early.
struct TableDeleter {
    void operator()(XrefTable *t) const { vXrefTableFree(t); }
};
using Table = std::unique_ptr<XrefTable, TableDeleter>;

Table newTable() { return Table(pXrefTableNew()); }

// Gives each test a directory of its own, named after the test and removed afterwards. Files that
// a test writes go through path(), while fixture() names inputs that are just read.
class XrefFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("xref_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    fs::path dir;
};

// A condition copied out of the model, so that tests can compare its texts by value.
struct Cond {
    std::string name, value;
    int op;
};
Cond condition(const XrefRule *rule, int index) {
    char name[kXrefNameSize], value[kXrefValueSize];
    // Starts at a number no test expects, so a getter that left the operator unset would show up
    // in the comparison.
    int op = -9;
    EXPECT_EQ(boXrefRuleGetCondition(rule, name, sizeof name, value, sizeof value, &op, index), 1);
    return {name, value, op};
}

// An operation copied out of the model. With distribution 1 the target is empty and the value is
// the distribution's.
struct Oper {
    std::string target, value;
    int distribution;
};
Oper operation(const XrefRule *rule, int index) {
    char target[kXrefNameSize], value[kXrefValueSize];
    // As in condition(), a start value that no test expects.
    int dist = -9;
    EXPECT_EQ(
        boXrefRuleGetOperation(rule, target, sizeof target, &dist, value, sizeof value, index), 1);
    return {target, value, dist};
}

TEST_F(XrefFileTest, EmptyTableWritesOnlyTheVersion) {
    Table t = newTable();
    ASSERT_EQ(boXrefTableWrite(t.get(), path("empty.xrt").c_str()), 1);
    // The writer ends its lines with CRLF on every platform, and a table without rules or split
    // records gets no further section.
    EXPECT_EQ(slurp(path("empty.xrt")), "[Xref_Info]\r\nversion=3\r\n");
    Table back = newTable();
    // Reading answers 0 for success, whereas the bo functions answer 1; mixing the two up inverts
    // a check.
    EXPECT_EQ(iXrefTableRead(back.get(), path("empty.xrt").c_str()), 0);
    EXPECT_EQ(pXrefTableFirstRule(back.get()), nullptr);
    EXPECT_EQ(pXrefTableFirstSplitRecord(back.get()), nullptr);
}

TEST_F(XrefFileTest, ReadsTheCurrentForm) {
    Table t = newTable();
    ASSERT_EQ(iXrefTableRead(t.get(), fixture("current.xrt").c_str()), 0);

    // Sections "Xref7" then "Xref 2x": file order; "Xref" without a number is ignored.
    XrefRule *r1 = pXrefTableFirstRule(t.get());
    ASSERT_NE(r1, nullptr);
    XrefRule *r2 = pXrefRuleNext(r1);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(pXrefRuleNext(r2), nullptr);

    EXPECT_STREQ(sXrefRuleGetDescription(r1), "Roads");
    EXPECT_EQ(r1->kinds, 0x03);  // "YL": line and polygon
    EXPECT_EQ(iXrefRuleGetMode(r1), kXrefModeAnd);
    EXPECT_EQ(iXrefRuleGetImport(r1), 1);
    ASSERT_EQ(iXrefRuleConditionCount(r1), 2);
    Cond c = condition(r1, 1);
    EXPECT_EQ(c.name, "KLASSE");
    EXPECT_EQ(c.value, "3");
    EXPECT_EQ(c.op, kXrefOpGreater);
    ASSERT_EQ(iXrefRuleOperationCount(r1), 2);
    Oper o = operation(r1, 0);
    EXPECT_EQ(o.target, "S_FCODE");
    // Placeholders stay as text in the model; they are filled in for each object, not by the
    // reader.
    EXPECT_EQ(o.value, "Road %KLASSE%");
    EXPECT_EQ(o.distribution, 0);
    o = operation(r1, 1);
    // A distribution shares the list with the operations, in file order, and is told apart by the
    // flag and its empty target.
    EXPECT_EQ(o.target, "");
    EXPECT_EQ(o.value, "roads");
    EXPECT_EQ(o.distribution, 1);

    EXPECT_STREQ(sXrefRuleGetDescription(r2), "Second");
    EXPECT_TRUE(boXrefRuleHasKind(r2, 1));
    EXPECT_TRUE(boXrefRuleHasKind(r2, 2));
    EXPECT_FALSE(boXrefRuleHasKind(r2, 0));
    EXPECT_EQ(iXrefRuleGetMode(r2), kXrefModeOr);
    EXPECT_EQ(iXrefRuleGetImport(r2), 0);
    c = condition(r2, 0);
    EXPECT_EQ(c.name, "A");
    // A condition with an empty value is a real condition and is kept.
    EXPECT_EQ(c.value, "");
    EXPECT_EQ(c.op, kXrefOpContains);
    o = operation(r2, 0);
    EXPECT_EQ(o.target, "");
    EXPECT_EQ(o.value, "x");

    SplitRecord *s0 = pXrefTableFirstSplitRecord(t.get());
    ASSERT_NE(s0, nullptr);
    EXPECT_STREQ(sXrefSplitRecordGetSource(s0), "CODE");
    EXPECT_STREQ(sXrefSplitRecordGetDelimiter(s0), ";");
    // 71 is 64 + 7; the 64 is bit 6, beyond the six kinds, and is dropped.
    EXPECT_EQ(s0->kinds, 7);  // 71 keeps bits 0 to 5
    SplitField *f = pXrefSplitRecordFirstField(s0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(sXrefSplitFieldGetName(f), "F1");
    EXPECT_EQ(iXrefSplitFieldGetAutoSet(f), 1);
    f = pXrefSplitFieldNext(f);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(sXrefSplitFieldGetName(f), "F2");
    EXPECT_EQ(pXrefSplitFieldNext(f), nullptr);  // an entry without "name" adds nothing

    SplitRecord *s1 = pXrefSplitRecordNext(s0);
    ASSERT_NE(s1, nullptr);
    // A record without a delimiter answers null and not an empty string; its field carries a
    // position and a length instead.
    EXPECT_EQ(sXrefSplitRecordGetDelimiter(s1), nullptr);
    // "pos" before "name" is ignored, and so is a second "name".
    f = pXrefSplitRecordFirstField(s1);
    // Both start at -1, so the position 0 below is known to have been set by the getter.
    int pos = -1, len = -1;
    vXrefSplitFieldGetPos(f, &pos, &len);
    EXPECT_STREQ(sXrefSplitFieldGetName(f), "X");
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(iXrefSplitFieldGetAutoSet(f), 1);
    EXPECT_EQ(pXrefSplitRecordNext(s1), nullptr);
}

TEST_F(XrefFileTest, WritesTheCurrentFormByteForByte) {
    Table t = newTable();
    ASSERT_EQ(iXrefTableRead(t.get(), fixture("current.xrt").c_str()), 0);
    // An automatic rule is never written and takes no number.
    XrefRule *autoRule = pXrefRuleNew(t.get());
    autoRule->automatic = 1;
    vXrefRuleAddCondition(autoRule, "F1", "*", kXrefOpEqual);
    // Moves the automatic rule up one place, between the two rules of the file. There it would
    // show if it were written or used up a number, as the rule after it would then be numbered 3
    // instead of 2.
    boXrefRuleMove(t.get(), autoRule, 1);
    // The file's former sections, unrelated ones included, are replaced.
    spit(path("out.xrt"), "[Unrelated]\r\nkey=1\r\n");
    ASSERT_EQ(boXrefTableWrite(t.get(), path("out.xrt").c_str()), 1);
    EXPECT_EQ(slurp(path("out.xrt")), slurp(fixture("current_written.xrt")));
}

TEST_F(XrefFileTest, RoundTripKeepsQuotesBackslashesParenthesesAndBlanks) {
    // The texts hold what the entry syntax uses itself. Unescaped, a quote would end the value
    // early, the last backslash of a path would swallow the closing quote, and "x:y z:w" looks
    // like two keys. Bytes above 127, outer blanks and the empty string must also come back
    // unchanged.
    const char *texts[] = {
        "plain", "two words", "say \"hi\"", "C:\\dir\\", "\\\"", "(a b) c)", "((",
        "x:y z:w", "%A% (%B%)", " lead and trail ", "\xC6\xD8\xC5 \xE6\xF8\xE5", "",
    };
    Table t = newTable();
    XrefRule *rule = pXrefRuleNew(t.get());
    vXrefRuleSetDescription(rule, "d (\"x\")");
    for (const char *s : texts) {
        vXrefRuleAddCondition(rule, s, s, kXrefOpNotEqual);
        vXrefRuleAddOperation(rule, s, s);
    }
    // Added last, so it stands at index n behind the 12 operations, which makes 13 in all.
    vXrefRuleAddDistribution(rule, "say \"(dist)\"");
    SplitRecord *rec = pXrefSplitRecordNew(t.get());
    vXrefSplitRecordSetSource(rec, "S (1)");
    // The delimiter ends in a blank, which is lost if the reader trims values.
    vXrefSplitRecordSetDelimiter(rec, "\" ");
    // The last text makes a field with an empty name. It has to survive as a field, unlike an
    // entry that has no name key at all.
    for (const char *s : texts) pXrefSplitFieldNew(rec, s);

    ASSERT_EQ(boXrefTableWrite(t.get(), path("rt.xrt").c_str()), 1);
    Table back = newTable();
    ASSERT_EQ(iXrefTableRead(back.get(), path("rt.xrt").c_str()), 0);
    XrefRule *r = pXrefTableFirstRule(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(sXrefRuleGetDescription(r), "d (\"x\")");
    const int n = static_cast<int>(std::size(texts));
    ASSERT_EQ(iXrefRuleConditionCount(r), n);
    ASSERT_EQ(iXrefRuleOperationCount(r), n + 1);
    for (int i = 0; i < n; ++i) {
        Cond c = condition(r, i);
        EXPECT_EQ(c.name, texts[i]);
        EXPECT_EQ(c.value, texts[i]);
        EXPECT_EQ(c.op, kXrefOpNotEqual);
        Oper o = operation(r, i);
        EXPECT_EQ(o.target, texts[i]);
        EXPECT_EQ(o.value, texts[i]);
    }
    Oper d = operation(r, n);
    EXPECT_EQ(d.distribution, 1);
    EXPECT_EQ(d.value, "say \"(dist)\"");
    SplitRecord *s = pXrefTableFirstSplitRecord(back.get());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(sXrefSplitRecordGetSource(s), "S (1)");
    EXPECT_STREQ(sXrefSplitRecordGetDelimiter(s), "\" ");
    int i = 0;
    for (SplitField *f = pXrefSplitRecordFirstField(s); f; f = pXrefSplitFieldNext(f), ++i)
        EXPECT_STREQ(sXrefSplitFieldGetName(f), texts[i]);
    // Without this count a list that ended too early would pass the loop unnoticed.
    EXPECT_EQ(i, n);
}

TEST_F(XrefFileTest, EntriesBeyond255CharactersAreRefused) {
    // Reading: a rule with a long entry is left out whole (without its first condition
    // it would match what it should not), and a note says so; the rule after it stays.
    const std::string file = path("long.xrt");
    spit(file, slurp(fixture("long_entry.xrt")) + "[Xref2]\r\ndescr=Kept\r\notypes=L\r\n"
                                                 "match1=name:\"B\" val:\"2\"\r\noperation1=name:\"U\" val:\"u\"\r\n");
    Table t = newTable();
    // The read still succeeds: a rule that is left out is reported in a note and does not fail the
    // table.
    ASSERT_EQ(iXrefTableRead(t.get(), file.c_str()), 0);
    XrefRule *r = pXrefTableFirstRule(t.get());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(sXrefRuleGetDescription(r), "Kept");
    EXPECT_EQ(pXrefRuleNext(r), nullptr);
    // The note gives the number and description of the rule, which is no longer in the table to be
    // asked.
    ASSERT_EQ(iXrefTableNoteCount(t.get()), 1);
    EXPECT_EQ(std::string(sXrefTableNote(t.get(), 0)),
              "X-ref table '" + file + "', rule 1 ('Long'): the entry match1 is longer than 255 characters; "
              "the rule is left out");

    // A quote that is never closed is no entry to guess at: its rule is left out too
    // (a backslash inside quotes keeps the quote after it).
    spit(file, "[Xref_Info]\r\nversion=3\r\n[Xref1]\r\ndescr=Open\r\notypes=L\r\n"
               "match1=name:\"S_FCODE\" val:\"4120\"\r\noperation1=name:\"S_FCODE\" val:\"%UNCLOSED\r\n"
               "[Xref2]\r\ndescr=Escaped\r\notypes=L\r\nmatch1=name:\"A\" val:\"a\\\"b\"\r\n");
    Table open = newTable();
    ASSERT_EQ(iXrefTableRead(open.get(), file.c_str()), 0);
    r = pXrefTableFirstRule(open.get());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(sXrefRuleGetDescription(r), "Escaped");
    EXPECT_EQ(pXrefRuleNext(r), nullptr);
    // One note for two rules: the escaped quote in the second is not taken for an open one.
    ASSERT_EQ(iXrefTableNoteCount(open.get()), 1);
    EXPECT_EQ(std::string(sXrefTableNote(open.get(), 0)),
              "X-ref table '" + file + "', rule 1 ('Open'): the entry operation1 has a quote that is never closed; "
              "the rule is left out");

    // Writing: 255 characters go out, one more refuses the write and leaves the file.
    Table w = newTable();
    XrefRule *rule = pXrefRuleNew(w.get());
    // The limit counts the whole entry, not just the value. This frame has 15 characters, so 240
    // are left for the value: 240 pass and 241 make 256, which is refused.
    const std::string frame = "name:\"N\" val:\"\"";
    vXrefRuleAddOperation(rule, "N", std::string(255 - frame.size(), 'v').c_str());
    ASSERT_EQ(boXrefTableWrite(w.get(), path("long.xrt").c_str()), 1);
    Table back = newTable();
    ASSERT_EQ(iXrefTableRead(back.get(), path("long.xrt").c_str()), 0);
    EXPECT_EQ(operation(pXrefTableFirstRule(back.get()), 0).value.size(), 255 - frame.size());

    // The target exists with other content, which shows that the writer refuses before it touches
    // the file.
    spit(path("keep.xrt"), "[Keep]\r\nme=1\r\n");
    boXrefRuleSetOperation(rule, "N", std::string(256 - frame.size(), 'v').c_str(), 0);
    EXPECT_EQ(boXrefTableWrite(w.get(), path("keep.xrt").c_str()), 0);
    EXPECT_EQ(slurp(path("keep.xrt")), "[Keep]\r\nme=1\r\n");
    // Escapes count: 128 quotes become 256 characters.
    boXrefRuleSetOperation(rule, "N", std::string(128, '"').c_str(), 0);
    EXPECT_EQ(boXrefTableWrite(w.get(), path("keep.xrt").c_str()), 0);
}

TEST_F(XrefFileTest, OlderFormVersion1) {
    Table t = newTable();
    ASSERT_EQ(iXrefTableRead(t.get(), fixture("old_v1.xrt").c_str()), 0);
    // The older form has no rules of its own kind in the model: its content becomes ordinary
    // rules, the import rule first and the export rule after it.
    XrefRule *imp = pXrefTableFirstRule(t.get());
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(iXrefRuleGetImport(imp), 1);
    EXPECT_STREQ(sXrefRuleGetDescription(imp), "One");
    EXPECT_EQ(imp->kinds, 0x05);  // L and P
    Cond c = condition(imp, 0);
    EXPECT_EQ(c.name, "S_FCODE");
    EXPECT_EQ(c.value, "B");
    EXPECT_EQ(c.op, kXrefOpEqual);
    Oper o = operation(imp, 0);
    EXPECT_EQ(o.target, "S_FCODE");
    EXPECT_EQ(o.value, "A");

    XrefRule *exp = pXrefRuleNext(imp);
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(iXrefRuleGetImport(exp), 0);
    EXPECT_EQ(condition(exp, 0).value, "C");
    EXPECT_EQ(operation(exp, 0).value, "D");
    // The export rule first sets the translated code, then the extra attribute.
    ASSERT_EQ(iXrefRuleOperationCount(exp), 2);  // the extra attribute as an operation
    EXPECT_EQ(operation(exp, 1).target, "K");
    EXPECT_EQ(operation(exp, 1).value, "V");
    EXPECT_EQ(pXrefRuleNext(exp), nullptr);
}

TEST_F(XrefFileTest, OlderFormVersion2) {
    Table t = newTable();
    ASSERT_EQ(iXrefTableRead(t.get(), fixture("old_v2.xrt").c_str()), 0);
    XrefRule *imp = pXrefTableFirstRule(t.get());
    ASSERT_NE(imp, nullptr);
    XrefRule *exp = pXrefRuleNext(imp);
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(pXrefRuleNext(exp), nullptr);

    EXPECT_EQ(iXrefRuleGetImport(imp), 1);
    // On import the extra attributes narrow the match, so they follow the main condition as
    // further conditions, and a single operation is left.
    ASSERT_EQ(iXrefRuleConditionCount(imp), 3);
    Cond c = condition(imp, 0);
    EXPECT_EQ(c.name, "SRC");
    EXPECT_EQ(c.value, "1");
    c = condition(imp, 1);
    EXPECT_EQ(c.name, "K1");
    EXPECT_EQ(c.value, "V1");
    c = condition(imp, 2);
    EXPECT_EQ(c.name, "K2");
    // A value may itself hold an equals sign and must be kept whole.
    EXPECT_EQ(c.value, "a=b");
    ASSERT_EQ(iXrefRuleOperationCount(imp), 1);
    Oper o = operation(imp, 0);
    EXPECT_EQ(o.target, "DST");
    EXPECT_EQ(o.value, "2");

    EXPECT_EQ(iXrefRuleGetImport(exp), 0);
    EXPECT_EQ(exp->kinds, 0x08);  // T
    ASSERT_EQ(iXrefRuleConditionCount(exp), 1);
    EXPECT_EQ(condition(exp, 0).value, "1");
    // On export the same kind of extras is written to the object: one condition, then the main
    // operation and two more.
    ASSERT_EQ(iXrefRuleOperationCount(exp), 3);
    EXPECT_EQ(operation(exp, 0).target, "DST");
    EXPECT_EQ(operation(exp, 2).target, "K2");
}

TEST_F(XrefFileTest, OlderFormWithoutXrefAndMissingFile) {
    Table t = newTable();
    // 1 means that the file was read but has no X-ref, -1 that it could not be opened. Callers
    // that test for nonzero treat both as failure.
    EXPECT_EQ(iXrefTableRead(t.get(), fixture("no_xref.xrt").c_str()), 1);
    EXPECT_EQ(pXrefTableFirstRule(t.get()), nullptr);
    EXPECT_EQ(iXrefTableRead(t.get(), path("missing.xrt").c_str()), -1);
    // The writer does not create missing directories; it answers 0.
    EXPECT_EQ(boXrefTableWrite(t.get(), path("no/such/dir/x.xrt").c_str()), 0);
}

TEST_F(XrefFileTest, VersionsChooseTheForm) {
    // Here rules says whether the current form is expected to be chosen, and so also which result
    // the read gives.
    struct Case {
        const char *info;
        int rules;
    } cases[] = {
        {"[Xref_Info]\r\nversion=3\r\n", 1},
        {"[Xref_Info]\r\nversion=0\r\n", 1},
        {"[Xref_Info]\r\nversion=7\r\n", 1},
        {"[Xref_Info]\r\nversion=abc\r\n", 1},  // not an integer: 0
        {"[Xref_Info]\r\nother=1\r\n", 0},      // no version: 1, the older form
        {"[Xref_Info]\r\nversion=2\r\n", 0},
    };
    for (const Case &c : cases) {
        // The same rule section follows each header, so the version alone decides. Versions 1 and
        // 2, and a missing one, choose the older form, which does not know "Xref1"; 0, 7 and a
        // text that is no number choose the current one.
        spit(path("v.xrt"), std::string(c.info) + "[Xref1]\r\ndescr=d\r\n");
        Table t = newTable();
        // The older form finds no "Xref" section here.
        EXPECT_EQ(iXrefTableRead(t.get(), path("v.xrt").c_str()), c.rules ? 0 : 1) << c.info;
        EXPECT_EQ(pXrefTableFirstRule(t.get()) != nullptr, c.rules == 1) << c.info;
    }
}

TEST(XrefModel, RuleRecordOperations) {
    Table t = newTable();
    XrefRule *a = pXrefRuleNew(t.get());
    XrefRule *b = pXrefRuleNew(t.get());
    vXrefRuleSetDescription(a, "a description longer than twenty-nine characters");
    // A description keeps its first 29 characters; the rest is cut without an error.
    EXPECT_STREQ(sXrefRuleGetDescription(a), "a description longer than twe");
    vXrefRuleAddCondition(a, "N", "1", kXrefOpEqual);
    vXrefRuleAddOperation(a, "T", "%N%");
    // Object types are not bit numbers here: type 3, the polygon, sets bit 1 and so gives 0x02.
    // The unknown type 9 on the next line changes nothing.
    vXrefRuleSetKind(a, 3, 1);
    vXrefRuleSetKind(a, 9, 1);
    EXPECT_EQ(a->kinds, 0x02);
    // Compiled before copying, so that the original's operation can have parts and the check on
    // the copy below means something.
    vXrefTableCompile(t.get(), 1);

    // The copy has its own conditions and operations, right after the original.
    XrefRule *copy = pXrefRuleDuplicate(t.get(), a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pXrefRuleNext(a), copy);
    EXPECT_EQ(pXrefRuleNext(copy), b);
    boXrefRuleSetCondition(copy, "M", "2", kXrefOpLess, 0);
    EXPECT_EQ(condition(a, 0).name, "N");
    auto *op = static_cast<XrefOperation *>(copy->operations.head);
    // The copy starts uncompiled. Were the parts shared, both rules would hold the same memory,
    // and deleting one would leave the other with a dangling pointer.
    EXPECT_EQ(op->parts, nullptr);
    EXPECT_EQ(copy->kinds, a->kinds);

    // 1 moves a rule towards the head and 0 towards the tail. The order is a, copy, b, so a cannot
    // go up and b cannot go down; both calls answer 0 and change nothing.
    EXPECT_EQ(boXrefRuleMove(t.get(), a, 1), 0);
    EXPECT_EQ(boXrefRuleMove(t.get(), b, 0), 0);
    EXPECT_EQ(boXrefRuleMove(t.get(), b, 1), 1);  // a, b, copy
    EXPECT_EQ(pXrefRuleNext(a), b);
    EXPECT_EQ(boXrefRuleMove(t.get(), a, 0), 1);  // b, a, copy
    EXPECT_EQ(pXrefTableFirstRule(t.get()), b);

    // Turns the existing operation into a distribution in place; its former target T is cleared.
    EXPECT_EQ(boXrefRuleSetDistribution(copy, "D", 0), 1);
    Oper o = operation(copy, 0);
    EXPECT_EQ(o.distribution, 1);
    EXPECT_EQ(o.target, "");
    // One operation is left, so index 1 is out of range and nothing is deleted.
    EXPECT_EQ(boXrefRuleDeleteOperation(copy, 1), 0);
    EXPECT_EQ(boXrefRuleDeleteOperation(copy, 0), 1);
    EXPECT_EQ(boXrefRuleDeleteCondition(copy, 0), 1);
    // The last condition is gone, so the getter answers 0; it also takes null for outputs the
    // caller does not want.
    EXPECT_EQ(boXrefRuleGetCondition(copy, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    vXrefRuleDelete(t.get(), copy);
    vXrefRuleDelete(t.get(), a);
    EXPECT_EQ(pXrefTableFirstRule(t.get()), b);
    EXPECT_EQ(pXrefRuleNext(b), nullptr);
}

TEST(XrefModel, SplitFieldsMoveAndEdit) {
    Table t = newTable();
    SplitRecord *rec = pXrefSplitRecordNew(t.get());
    // A record without fields has nothing to split into and does not count.
    EXPECT_EQ(boXrefTableHasSplitRecords(t.get()), 0);
    SplitField *f1 = pXrefSplitFieldNew(rec, "F1");
    SplitField *f2 = pXrefSplitFieldNew(rec, "F2");
    SplitField *f3 = pXrefSplitFieldNew(rec, "F3");
    EXPECT_EQ(boXrefTableHasSplitRecords(t.get()), 1);
    // Captures rec by reference, so after the commit below, where rec is set anew, it lists the
    // fields of the new record.
    auto order = [&] {
        std::string s;
        for (SplitField *f = pXrefSplitRecordFirstField(rec); f; f = pXrefSplitFieldNext(f))
            s += f->name;
        return s;
    };
    // The last argument is a signed number of places, positive towards the tail. This differs from
    // boXrefRuleMove, where 1 means up.
    EXPECT_EQ(boXrefSplitFieldMove(rec, f1, 1), 1);
    EXPECT_EQ(order(), "F2F1F3");
    EXPECT_EQ(boXrefSplitFieldMove(rec, f1, -1), 1);
    EXPECT_EQ(order(), "F1F2F3");
    // f3 is last and f1 first, so neither can move that way; the order stays.
    EXPECT_EQ(boXrefSplitFieldMove(rec, f3, 1), 0);
    EXPECT_EQ(boXrefSplitFieldMove(rec, f1, -1), 0);
    // Two places at once: F1F2F3 becomes F2F3F1.
    EXPECT_EQ(boXrefSplitFieldMove(rec, f1, 2), 1);
    EXPECT_EQ(order(), "F2F3F1");
    // Moving by 0 places succeeds and leaves the order alone, so f1 is still last.
    EXPECT_EQ(boXrefSplitFieldMove(rec, f2, 0), 1);
    EXPECT_EQ(pXrefSplitRecordLastField(rec), f1);

    // Type -1 stands for all six kinds, bits 0 to 5, which makes 0x3F.
    vXrefSplitRecordSetKind(rec, -1, 1);
    EXPECT_EQ(rec->kinds, 0x3F);
    vXrefSplitRecordSetKind(rec, 2, 0);
    EXPECT_EQ(boXrefSplitRecordHasKind(rec, 2), 0);
    // Type 6 lies just past the last kind and is answered with 0, even with the other bits set.
    EXPECT_EQ(boXrefSplitRecordHasKind(rec, 6), 0);

    // Edits go to a copy: cancel drops them, commit keeps them.
    EXPECT_EQ(boXrefSplitEditCommit(t.get()), 0);
    ASSERT_EQ(boXrefSplitEditBegin(t.get()), 1);
    // Edits do not nest: a second begin is refused and the open edit stays as it is.
    EXPECT_EQ(boXrefSplitEditBegin(t.get()), 0);
    // During an edit the table shows the copies. A record pointer taken before the begin still
    // means the original, so fetch it again before changing anything.
    SplitRecord *edited = pXrefTableFirstSplitRecord(t.get());
    EXPECT_NE(edited, rec);
    vXrefSplitFieldDelete(edited, pXrefSplitRecordFirstField(edited));
    // Adds a second record inside the edit; the cancel has to drop it too, which the check for no
    // next record proves.
    pXrefSplitRecordCopy(t.get(), edited);
    EXPECT_EQ(boXrefSplitEditCancel(t.get()), 1);
    EXPECT_EQ(pXrefTableFirstSplitRecord(t.get()), rec);
    EXPECT_EQ(order(), "F2F3F1");
    EXPECT_EQ(pXrefSplitRecordNext(rec), nullptr);

    ASSERT_EQ(boXrefSplitEditBegin(t.get()), 1);
    edited = pXrefTableFirstSplitRecord(t.get());
    vXrefSplitFieldDelete(edited, pXrefSplitRecordFirstField(edited));
    vXrefSplitRecordSetDelimiter(edited, ",");
    EXPECT_EQ(boXrefSplitEditCommit(t.get()), 1);
    // After the commit the edited record is the table's own, and the former one is no longer in
    // the list, so rec must be fetched anew.
    rec = pXrefTableFirstSplitRecord(t.get());
    EXPECT_EQ(rec, edited);
    // The order was F2F3F1 and the edit deleted its first field.
    EXPECT_EQ(order(), "F3F1");
    EXPECT_STREQ(sXrefSplitRecordGetDelimiter(rec), ",");
    // Null removes the delimiter, and the getter then answers null as for a record that never had
    // one.
    vXrefSplitRecordSetDelimiter(rec, nullptr);
    EXPECT_EQ(sXrefSplitRecordGetDelimiter(rec), nullptr);
    vXrefSplitRecordDelete(t.get(), rec);
    EXPECT_EQ(pXrefTableFirstSplitRecord(t.get()), nullptr);
}

TEST(XrefModel, SplitFieldNamesForTheRuleEditor) {
    Table t = newTable();
    SplitRecord *a = pXrefSplitRecordNew(t.get());
    vXrefSplitRecordSetSource(a, "CODE");
    vXrefSplitRecordSetKind(a, 0, 1);
    pXrefSplitFieldNew(a, "C1");
    pXrefSplitFieldNew(a, "C2");
    SplitRecord *b = pXrefSplitRecordNew(t.get());
    vXrefSplitRecordSetSource(b, "C1");  // a field of a; not examined: not on entry
    vXrefSplitRecordSetKind(b, 0, 1);
    pXrefSplitFieldNew(b, "D1");
    SplitRecord *c = pXrefSplitRecordNew(t.get());
    vXrefSplitRecordSetSource(c, "CODE");
    vXrefSplitRecordSetKind(c, 3, 1);  // polygons only
    pXrefSplitFieldNew(c, "P1");

    // The elements are pointers to strings, so an entry is appended by passing the address of a
    // pointer, and read back through a pointer to a pointer.
    DynArray *names = pArrCreate(sizeof(const char *));
    const char *code = "CODE";
    pArrAppend(names, &code);
    // The list starts with CODE. Record a has that source and serves type 0, so C1 and C2 are
    // added. Record b needs C1, which was not in the list on entry, and c serves polygons, outside
    // the mask; D1 and P1 stay out, which makes 3 names.
    vXrefAddSplitFieldNames(t.get(), names, 1 << 0);
    ASSERT_EQ(iArrCount(names), 3);
    EXPECT_STREQ(*static_cast<const char **>(pArrGet(names, 1)), "C1");
    EXPECT_STREQ(*static_cast<const char **>(pArrGet(names, 2)), "C2");
    vArrFree(names);
}

}  // namespace

// A file of very many short entries takes memory by what it holds: each condition and
// operation once took room for the longest value (10 kB for an entry of a few bytes, a
// gigabyte for this file of under two megabytes).
TEST_F(XrefFileTest, ManyShortEntriesTakeMemoryByTheirLength) {
    std::string text = "[Xref_Info]\r\nversion=3\r\n[Xref1]\r\nimport=1\r\n";
    // These entries have no name key, yet each still makes a condition.
    for (int i = 0; i < 100000; ++i) text += "match" + std::to_string(i) + "=val:\"v\"\r\n";
    for (int i = 0; i < 50000; ++i) text += "operation" + std::to_string(i) + "=name:\"T\" val:\"x\"\r\n";
    spit(path("many.xrt"), text);
    rusage before{};
    // ru_maxrss is the peak of the process and never falls, so memory that was taken and freed
    // again during the read counts as well. On Linux it is given in kB.
    getrusage(RUSAGE_SELF, &before);
    Table t = newTable();
    ASSERT_EQ(iXrefTableRead(t.get(), path("many.xrt").c_str()), 0);
    XrefRule *rule = pXrefTableFirstRule(t.get());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(iXrefRuleConditionCount(rule), 100000);
    EXPECT_EQ(iXrefRuleOperationCount(rule), 50000);
    // The last entry is checked too, so the list is known to be complete and in order at its far
    // end.
    EXPECT_EQ(condition(rule, 99999).value, "v");
    // The copy is made inside the measured span, because duplicating must also take memory by the
    // length of the entries.
    XrefRule *copy = pXrefRuleDuplicate(t.get(), rule);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(iXrefRuleConditionCount(copy), 100000);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The bound is 409600 kB for the 300000 entries of the rule and its copy, about 1.4 kB each.
    // At 10 kB an entry they would need some 3 GB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400 * 1024) << "kB";
}
