// The X-ref exports: host objects passed through a table file by handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hv2gr/vi.h"
#include "xref/xref.h"
#include "include/hv2cnv_xref.h"

namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each test works on one polygon in its own field table and on one handle opened from a table file
// in a directory of its own. A test fills the table through open(), gives the polygon attributes
// with setFields(), runs pass(), and reads the outcome back with field() and hasField().
class XrefExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("xref_exports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        polygons = YgPolygonsCreate(0, 0);
        fields = pViYFieldsGet(polygons);
        polygon = YgPolygonsCreate2dLine(polygons, 1, nullptr);
        // A rectangle of 4 by 2, so its area is 8; the export rule that uses %S_AREA% reads it
        // back as "8.000".
        for (Point2d p : {Point2d{0, 0}, Point2d{4, 0}, Point2d{4, 2}, Point2d{0, 2}, Point2d{}})
            LiLineAddP2d(polygon, nullptr, &p);
    }
    void TearDown() override {
        // The handle is still null in a test that never called open(), which vCnvXrefFree accepts.
        // It is one slot, so call open() at most once per test. The field table and the polygon
        // were obtained from polygons and are not released on their own.
        vCnvXrefFree(handle);
        vYgPolygonsDelete(polygons);
        fs::remove_all(dir);
    }
    // Writes a table built by fill and opens a handle on it.
    XrefHandle *open(const std::function<void(XrefTable *)> &fill) {
        XrefTable *t = pXrefTableNew();
        fill(t);
        const std::string path = (dir / "t.xrt").string();
        EXPECT_EQ(boXrefTableWrite(t, path.c_str()), 1);
        // The table is gone before the handle is opened, so the handle can know the rules from the
        // file alone, and each test that calls open() also exercises the writer and the reader.
        vXrefTableFree(t);
        handle = pCnvXrefInit(path.c_str());
        return handle;
    }
    // Fields that are not named keep their value, so a second call in the same test adds to what
    // the first one and the passes since have left on the polygon.
    void setFields(const Pairs &pairs) {
        for (const auto &[n, v] : pairs)
            boViFieldsSetOrAddFieldByName(fields, polygon, n.c_str(), v.c_str());
    }
    std::string field(const char *name) { return sViFieldsGetFieldByName(fields, polygon, name); }
    // Tells whether the table has such a field at all, which an empty string from field() could
    // not show.
    bool hasField(const char *name) { return iViFieldsIndexByName(fields, name) >= 0; }
    int pass(char *dist = nullptr, int len = 0) {
        // Source and target are the same object, so rules write into the very fields they read.
        // The 3 is the object type that addRule gives its rules; with another type they would not
        // serve this object.
        return iCnvXrefDistributeObject(handle, fields, fields, 3, polygon, polygon, dist, len);
    }

    fs::path dir;
    YgPolygons *polygons = nullptr;
    ViFields *fields = nullptr;
    YgPolygon *polygon = nullptr;
    XrefHandle *handle = nullptr;
};

// Makes a rule for object type 3 with one condition. Direction 1 is an import rule and 0 an export
// rule. The table keeps the rule; the returned pointer is for adding operations.
XrefRule *addRule(XrefTable *t, int direction, const char *name, const char *value, int op = 0) {
    XrefRule *r = pXrefRuleNew(t);
    r->direction = direction;
    vXrefRuleSetKind(r, 3, 1);
    vXrefRuleAddCondition(r, name, value, op);
    return r;
}

TEST_F(XrefExportsTest, InitRefusesMissingAndOlderFilesWithoutXref) {
    EXPECT_EQ(pCnvXrefInit((dir / "missing.xrt").string().c_str()), nullptr);
    const std::string noXref = std::string(HV_TEST_FIXTURES) + "/xref/no_xref.xrt";
    // This file can be read but holds no X-ref, which the reader reports differently from a
    // missing file; the handle export answers null to both.
    EXPECT_EQ(pCnvXrefInit(noXref.c_str()), nullptr);
    EXPECT_EQ(pCnvXrefInit(nullptr), nullptr);
    vCnvXrefFree(nullptr);
    // A host that ignored the failed init may go on: a null handle changes nothing and gives 0 or
    // null.
    EXPECT_EQ(iCnvXrefObject(nullptr, fields, fields, 3, polygon, polygon), 0);
    EXPECT_EQ(sCnvXrefGetTargetAtributeName(nullptr, 0), nullptr);
}

TEST_F(XrefExportsTest, ImportAndExportRulesBothApplyInOrder) {
    ASSERT_NE(open([](XrefTable *t) {
                  vXrefRuleAddOperation(addRule(t, 1, "CODE", "1"), "T", "import");
                  vXrefRuleAddOperation(addRule(t, 0, "CODE", "1"), "T", "export %T% %S_AREA%");
              }),
              nullptr);
    setFields({{"CODE", "1"}});
    EXPECT_EQ(iCnvXrefObject(handle, fields, fields, 3, polygon, polygon), 2);
    // The second rule's %T% sees what the first has just written: T becomes "import", then "export
    // " + "import" + " 8.000". Run the other way round, T would end as plain "import".
    EXPECT_EQ(field("T"), "export import 8.000");
    EXPECT_EQ(field("CODE"), "1");
}

TEST_F(XrefExportsTest, ExistingFieldsOnlyAndTargetsOnly) {
    ASSERT_NE(open([](XrefTable *t) {
                  XrefRule *r = addRule(t, 1, "CODE", "1");
                  vXrefRuleAddOperation(r, "NEW", "n");
                  vXrefRuleAddOperation(r, "OLD", "o");
              }),
              nullptr);
    setFields({{"CODE", "1"}, {"OLD", "x"}});
    vCnvXrefSetAttributeFlags(handle, HV2CNV_XREF_EXISTING_FIELDS);
    // The rule still counts as applied, because OLD was written although the operation on NEW was
    // skipped.
    EXPECT_EQ(pass(), 1);
    EXPECT_FALSE(hasField("NEW"));
    EXPECT_EQ(field("OLD"), "o");
    // Flags may change between passes on the same handle. CODE is still "1", so the rule matches
    // again and may now create NEW.
    vCnvXrefSetAttributeFlags(handle, 0);
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(field("NEW"), "n");

    // Targets only, no matching rule: the object keeps its fields.
    vCnvXrefSetAttributeFlags(handle, HV2CNV_XREF_TARGETS_ONLY);
    setFields({{"CODE", "2"}, {"OLD", "keep"}});
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(field("CODE"), "2");
    EXPECT_EQ(field("OLD"), "keep");
}

TEST_F(XrefExportsTest, DistributionValue) {
    ASSERT_NE(open([](XrefTable *t) {
                  // The "*" as distribution value stands for the value the condition matched, here
                  // the whole of LAYER.
                  vXrefRuleAddDistribution(addRule(t, 0, "LAYER", "*"), "*");
              }),
              nullptr);
    EXPECT_EQ(boCnvXrefHasDistributionRules(handle), 1);
    setFields({{"LAYER", "buildings"}});
    // The old content shows that the buffer is really overwritten. Six bytes leave room for five
    // characters and the terminator, so "buildings" is cut to "build".
    char dist[6] = "junk";
    // A distribution is handed back in the buffer and changes no field, so the pass counts no
    // change.
    EXPECT_EQ(pass(dist, sizeof dist), 0);
    EXPECT_STREQ(dist, "build");
    char untouched[4] = "abc";
    // With length 0 not even a terminator is written.
    pass(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    pass(nullptr, 10);
    // A distribution is stored as an operation with an empty target name; it must not create a
    // field of that name, with or without a buffer.
    EXPECT_FALSE(hasField(""));
}

TEST_F(XrefExportsTest, TargetNamesAndAutomaticRules) {
    ASSERT_NE(open([](XrefTable *t) {
                  XrefRule *r = addRule(t, 1, "CODE", "1");
                  vXrefRuleAddOperation(r, "Zeta", "z");
                  vXrefRuleAddOperation(r, "Alpha", "a");
                  // Zeta is now a target of two rules and was added before Alpha: the list below
                  // comes out sorted and names it once, so it has 2 entries and not 3.
                  vXrefRuleAddOperation(addRule(t, 0, "CODE", "2"), "Zeta", "y");
                  SplitRecord *s = pXrefSplitRecordNew(t);
                  vXrefSplitRecordSetSource(s, "CODE");
                  // For CODE "1-2" the record yields PART1 = "1" and PART2 = "2".
                  vXrefSplitRecordSetDelimiter(s, "-");
                  vXrefSplitRecordSetKind(s, 3, 1);
                  pXrefSplitFieldNew(s, "PART1")->autoSet = 1;
                  pXrefSplitFieldNew(s, "PART2");
              }),
              nullptr);
    // Made on the first request, before the first object: no automatic rules yet.
    ASSERT_EQ(iCnvXrefGetTargetAtributeCount(handle), 2);
    EXPECT_STREQ(sCnvXrefGetTargetAtributeName(handle, 0), "Alpha");
    EXPECT_STREQ(sCnvXrefGetTargetAtributeName(handle, 1), "Zeta");
    EXPECT_EQ(sCnvXrefGetTargetAtributeName(handle, 2), nullptr);
    EXPECT_EQ(sCnvXrefGetTargetAtributeName(handle, -1), nullptr);

    // Split, then targets only: the auto-set field survives, PART2 does not.
    setFields({{"CODE", "1-2"}});
    vCnvXrefSetAttributeFlags(handle, HV2CNV_XREF_SPLIT | HV2CNV_XREF_TARGETS_ONLY |
                                          HV2CNV_XREF_EXISTING_FIELDS);
    // The field must exist beforehand, since the existing-fields flag skips targets the object
    // lacks. It starts empty, so the "1" found below can come from the split alone.
    boViFieldsSetOrAddFieldByName(fields, polygon, "PART1", "");
    EXPECT_EQ(pass(), 1);  // "1-2" is no "1": only the automatic rule matches
    EXPECT_EQ(field("PART1"), "1");
    EXPECT_FALSE(hasField("PART2"));
    EXPECT_EQ(iCnvXrefGetTargetAtributeCount(handle), 2);  // never rebuilt
}

TEST_F(XrefExportsTest, ExpressionErrorsPerObject) {
    ASSERT_NE(open([](XrefTable *t) {
                  XrefRule *r = addRule(t, 1, "CODE", "*");
                  vXrefRuleAddOperation(r, "DOUBLE", "=%N% * 2");
                  vXrefRuleAddOperation(r, "BAD", "=(1");
              }),
              nullptr);
    EXPECT_EQ(iCnvXrefGetExpressionErrorCount(handle), 0);  // nothing compiled yet
    setFields({{"CODE", "c"}});
    // The failing expression leaves its target as it was: the rule changed nothing.
    EXPECT_EQ(pass(), 0);
    // BAD comes before DOUBLE although it was added later: "=(1" already fails when the table is
    // compiled, while "=%N% * 2" compiles and fails on this object, which has no N.
    ASSERT_EQ(iCnvXrefGetExpressionErrorCount(handle), 2);
    // The quotes in the parentheses hold the rule's description, which addRule leaves empty.
    const std::string rule = "X-ref table '" + (dir / "t.xrt").string() + "', rule 1 ('')";
    EXPECT_EQ(sCnvXrefGetExpressionErrorMessage(handle, 0), rule + ", BAD = \"=(1\": Parenthesis mismatch");
    EXPECT_EQ(sCnvXrefGetExpressionErrorMessage(handle, 1), rule + ", DOUBLE = \"=%N% * 2\": 'N': Undefined value");
    EXPECT_EQ(sCnvXrefGetExpressionErrorMessage(handle, 2), nullptr);
    // A failed expression does not create its target field either.
    EXPECT_FALSE(hasField("DOUBLE"));
    EXPECT_FALSE(hasField("BAD"));

    setFields({{"N", "21"}});
    EXPECT_EQ(pass(), 1);
    // The list belongs to the last pass. N is now 21, so DOUBLE is 42 without error, and the
    // compile error of BAD is not told again.
    EXPECT_EQ(iCnvXrefGetExpressionErrorCount(handle), 0);
    EXPECT_EQ(field("DOUBLE"), "42");
}

// A result that is no number leaves the target as it was, with the engine's error; one
// that rounds to zero is written "0".
TEST_F(XrefExportsTest, ExpressionResultsThatAreNoNumberOrZero) {
    ASSERT_NE(open([](XrefTable *t) {
                  XrefRule *r = addRule(t, 1, "CODE", "*");
                  vXrefRuleAddOperation(r, "ROOT", "=sqrt(%N%)");
                  vXrefRuleAddOperation(r, "TINY", "=%N% / 100000");
              }),
              nullptr);
    setFields({{"CODE", "c"}, {"N", "-1"}, {"ROOT", "was"}});
    // One rule changed the object: TINY was written although ROOT failed, so a failing operation
    // does not stop the next one.
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(field("ROOT"), "was");
    // -1 / 100000 is -0.00001; it rounds to zero and must come out without a minus sign.
    EXPECT_EQ(field("TINY"), "0");
    ASSERT_EQ(iCnvXrefGetExpressionErrorCount(handle), 1);
    EXPECT_EQ(std::string(sCnvXrefGetExpressionErrorMessage(handle, 0)),
              "X-ref table '" + (dir / "t.xrt").string() +
                  "', rule 1 (''), ROOT = \"=sqrt(%N%)\": The result is not a finite number");
}

// A table of rules as users write them by hand, through the handle: each object meets
// one rule (CASE), and gets its target T (or keeps "old") with what is said about it.
// What can never work is said once, with the compile errors, after the first object.
TEST_F(XrefExportsTest, RulesAndExpressionsTable) {
    const std::string path = (dir / "cases.xrt").string();
    // Builds the section text directly, so that it can hold entries the model would not write. The
    // extra match text is pasted in front of operation1 and must bring its own line end. Rule n
    // matches objects whose CASE is n.
    auto rule = [](int n, const char *mode, const char *otypes, const std::string &match, const char *value) {
        return "[Xref" + std::to_string(n) + "]\r\ndescr=r" + std::to_string(n) + "\r\notypes=" + otypes +
               "\r\noperation=" + mode + "\r\nimport=1\r\nmatch1=name:\"CASE\" val:\"" + std::to_string(n) +
               "\" opr:\"0\"\r\n" + match + "operation1=name:\"T\" val:\"" + value + "\"\r\n";
    };
    std::string text = "[Xref_Info]\r\nversion=3\r\n";
    // Inside an expression a field may be named without percent signs.
    text += rule(1, "0", "Y", "", "=A+1");
    // Written out in full, 1e300 has 301 digits.
    text += rule(2, "0", "Y", "", "=1e300");
    text += rule(3, "0", "Y", "", "=1+");
    text += rule(4, "0", "Y", "", "=");
    text += rule(5, "0", "Y", "match2=name:\"B\" val:\"x\" opr:\"9\"\r\n", "never");
    text += rule(6, "7", "Y", "", "never");
    text += rule(7, "0", "", "", "never");
    // A second condition too long to read: without it the rule would match.
    text += rule(8, "0", "Y", "match2=name:\"B\" val:\"" + std::string(300, 'y') + "\" opr:\"0\"\r\n", "matched");
    // Without a leading "=" the value is text with placeholders, so A = 5 gives "5-5" and not 0.
    text += rule(9, "0", "Y", "", "%A%-%A%");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // handle reads it.
    std::ofstream(path, std::ios::binary) << text;
    handle = pCnvXrefInit(path.c_str());
    ASSERT_NE(handle, nullptr);

    const std::string table = "X-ref table '" + path + "', ";
    // The rows share one handle and run in order. The long message list must stay with the first
    // row, because it is told after the first object whichever rule that object meets.
    struct Case {
        const char *caseNo;
        // The value of A: "7 m" counts as 7 and gives 8, "5abc" and "12,5" are refused as a whole,
        // and an empty value counts as undefined.
        const char *a;
        const char *result;  // T after the object passed
        std::string said;    // the messages of the pass, joined by "|"
    } cases[] = {
        // The first pass lists what reading and compiling found.
        {"1", "5", "6",
         table + "rule 3 ('r3'), T = \"=1+\": Operand expected|" + table +
             "rule 4 ('r4'), T = \"=\": Operand expected|" + table +
             "rule 8 ('r8'): the entry match2 is longer than 255 characters; the rule is left out|" + table +
             "rule 5 ('r5'): the condition on B has the unknown operator 9 and never holds|" + table +
             "rule 6 ('r6'): its mode 7 is neither AND (0) nor OR (1): it never matches|" + table +
             "rule 7 ('r7'): it serves no object type: it never matches"},
        {"1", "5abc", "old", table + "rule 1 ('r1'), T = \"=A+1\": 'A': the value '5abc' is not a number"},
        {"1", "12,5", "old", table + "rule 1 ('r1'), T = \"=A+1\": 'A': the value '12,5' is not a number"},
        {"1", "7 m", "8", ""},
        {"1", "", "old", table + "rule 1 ('r1'), T = \"=A+1\": 'A': Undefined value"},
        {"2", "5", "old", table + "rule 2 ('r2'), T = \"=1e300\": The result is 301 characters long, longer than "
                                  "a value holds"},
        {"3", "5", "old", ""},
        {"4", "5", "old", ""},
        {"5", "5", "old", ""},
        {"6", "5", "old", ""},
        {"7", "5", "old", ""},
        {"8", "5", "old", ""},
        {"9", "5", "5-5", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("CASE ") + c.caseNo + ", A " + c.a);
        // T is set back to "old" each time, so finding "old" afterwards means that this pass left
        // it alone.
        setFields({{"CASE", c.caseNo}, {"A", c.a}, {"B", "x"}, {"T", "old"}});
        pass();
        EXPECT_EQ(field("T"), c.result);
        std::string said;
        for (int i = 0; i < iCnvXrefGetExpressionErrorCount(handle); ++i)
            said += std::string(i ? "|" : "") + sCnvXrefGetExpressionErrorMessage(handle, i);
        // Comparing the whole list also proves what is absent: objects that meet rules 3 to 8
        // later get no message, since those faults were told with the first object.
        EXPECT_EQ(said, c.said);
    }
}

}  // namespace
