// The readers of the module's own text files and languages on hostile input: X-ref
// table files (read, compiled and applied), ini files (every reader of the handle, and
// a save of what was read), and the expression compiler and evaluator over random
// token strings.
#include "tests/fuzz/fuzz_util.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hlvlib/hlvlib.h"
#include "xref/expr.h"
#include "xref/xref.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

// Reads each file in the xref fixture folder and adds one built table, so there is always at least
// one seed to draw from. The ini test starts from this list too, because a table file has the same
// layout of sections and keys.
std::vector<std::string> xrefSeeds() {
    std::vector<std::string> out;
    std::vector<fs::path> names;
    for (const auto &e : fs::directory_iterator(fs::path(HV_TEST_FIXTURES) / "xref")) names.push_back(e.path());
    // A directory iterator gives its entries in no fixed order. Sorting keeps a drawn index on the
    // same fixture from run to run, without which the same random seed would build other inputs.
    std::sort(names.begin(), names.end());
    for (const fs::path &p : names) out.push_back(readFile(p.string()));
    // Expressions, geometry references, every operator, a rename and split records.
    out.push_back(
        "[Xref_Info]\r\nversion=3\r\n"
        "[Xref1]\r\ndescr=Expr\r\notypes=LYPTNC\r\noperation=1\r\nimport=1\r\n"
        "match1=name:\"A\" val:\"1\" opr:\"3\"\r\nmatch2=name:\"B\" val:\"x\" opr:\"4\"\r\n"
        "match3=name:\"C\" val:\"5\" opr:\"1\"\r\n"
        "operation1=name:\"R\" val:\"=sqrt(%A%) * round_n(B, 2) + max(1, %C%) / PI\"\r\n"
        "operation2=name:\"L\" val:\"%S_LENGTH% %S_AREA% %A%%B%\"\r\n"
        "operation3=name:\"*\" val:\"*\"\r\n"
        "operation4=name:\"$DISTRIBUTION_ATTR$\" val:\"%A%\"\r\n"
        "[Xref2]\r\ndescr=Export\r\notypes=L\r\noperation=0\r\nimport=0\r\n"
        "match1=name:\"CODE\" val:\"\" opr:\"0\"\r\noperation1=name:\"CODE\" val:\"=1/0\"\r\n"
        "[Split_Rec0]\r\nsrc_attr=CODE\r\notypes=63\r\ndelimiter=;\r\n"
        "field0=name:\"A\" autoset:1\r\nfield1=name:\"B\" autoset:1\r\n"
        "[Split_Rec1]\r\nsrc_attr=ID\r\notypes=63\r\nfield0=name:\"C\" pos:0 len:3 autoset:1\r\n"
        "field1=name:\"D\" pos:2 len:100 autoset:0\r\n");
    return out;
}

// Attribute lists the rules act on: the names the seeds use, values mutated.
void fillAttrs(AttributeList *list, fuzz::Mutator &m) {
    static const char *const names[] = {"S_FCODE", "KLASSE", "A", "B", "C", "CODE", "ID", "SRC",
                                        "K1", "R", "F1", "X", "S_LENGTH", "%", ""};
    // Several values aim at one part of the rules: "1;2;3" and ";;;;" at the split on a semicolon,
    // "12345678" at the split by position, "%A%" and "=1" at text that looks like a reference or
    // an expression. The last is three bytes above 0x7F that are not valid UTF-8.
    static const char *const values[] = {"VEG", "3", "1", "x", "5", "1;2;3", ";;;;", "12345678",
                                         "", "-1", "1e308", "nan", "%A%", "=1", "\xe6\xf8\xe5"};
    // The caller reuses one list for all rounds and cases, so whatever the rules added last time
    // has to go first.
    vAttrListClear(list);
    // Gives 0 to 7 attributes. Each name is drawn on its own, so the list may be empty or hold the
    // same name twice.
    const size_t n = m.below(8);
    for (size_t i = 0; i < n; ++i) {
        std::string value = values[m.below(std::size(values))];
        if (m.chance(30)) value = m.mutateText(value, {value});
        // Mutation can lengthen a value; the cut bounds what one attribute costs in a round.
        if (value.size() > 12000) value.resize(12000);
        boAttrListAdd(list, names[m.below(std::size(names))], value.c_str(), 1);
    }
}

}  // namespace

// Each case takes one mutated table through its whole life: read, compile, automatic rules, four
// rounds of applying, free. Nothing checks the results; the test passes when the calls return
// without a crash or a sanitizer report.
TEST(TableFuzz, XrefTableFiles) {
    const std::vector<std::string> seeds = xrefSeeds();
    fuzz::TempDir dir;
    const std::string file = dir.path("in.xrt");
    AttributeList *attrs = pAttrListNew(4);
    fuzz::runCases("xref", fuzz::seedOf(31), fuzz::caseCount(1200), [&](int i, fuzz::Mutator &m) {
        const std::string input = m.mutateText(seeds[m.below(seeds.size())], seeds);
        fuzz::keepInput("xref_" + std::to_string(i) + ".xrt", input);
        writeFile(file, input);
        XrefTable *table = pXrefTableNew();
        // About three tables in ten go on without this engine, so rules with an "=" value are also
        // met where none was set. The engine is handed over with the table, and the test frees
        // only the table.
        if (m.chance(70)) table->engine = pExprEngineNew();
        // The result is ignored on purpose of coverage: a table whose read failed is still
        // compiled and applied, so the later calls must cope with whatever the read left.
        iXrefTableRead(table, file.c_str());
        vXrefTableCompile(table, 1);
        iXrefAddAutoRules(table);
        // The compiled table stays the same over the rounds while the attributes change, so state
        // kept from one application meets the next.
        for (int round = 0; round < 4; ++round) {
            fillAttrs(attrs, m);
            char dist[64];
            iXrefApplyRulesDistribute(table, static_cast<int>(m.below(6)), nullptr, attrs,
                                      static_cast<int>(m.below(2)), dist, sizeof dist);
            // Works on the list as the rules above left it, not on the one fillAttrs made.
            vXrefApplySplitRecords(table, attrs, static_cast<int>(m.below(6)));
        }
        vXrefTableFree(table);
    });
    vAttrListFree(attrs);
}

TEST(TableFuzz, IniFiles) {
    std::vector<std::string> seeds = xrefSeeds();
    for (const char *name : {"arc_line.ifi", "foreign.ifi"})
        seeds.push_back(readFile(std::string(HV_TEST_FIXTURES) + "/kfi/" + name));
    // Edge cases by hand: numbers with letters behind them, blanks around a key and its value,
    // 2147483648 (one above the largest 32-bit int), and the sections S and s with the keys k and
    // K, which differ only in case.
    seeds.push_back("[S]\r\nint=-12abc\r\ndbl=1.5e3x\r\n big = 2147483648 \r\n; comment\r\n[T]\r\nk=v\r\n[s]\r\nK=w\r\n");
    fuzz::TempDir dir;
    const std::string file = dir.path("in.ini");
    fuzz::runCases("ini", fuzz::seedOf(41), fuzz::caseCount(1500), [&](int i, fuzz::Mutator &m) {
        const std::string input = m.mutateText(seeds[m.below(seeds.size())], seeds);
        fuzz::keepInput("ini_" + std::to_string(i) + ".ini", input);
        writeFile(file, input);
        // Small buffers cut, large ones take whole entries.
        const int size = m.chance(50) ? 1 + static_cast<int>(m.below(8)) : 4096;
        const std::vector<std::string> sections = fuzz::iniReadAll(file, size);
        // A writing handle over the same file saves what it read, plus a change.
        if (m.chance(30)) {
            fuzz::iniSaveChanged(file, sections, m.below(sections.size()), input.substr(0, 300));
            // Opens the file once more after the save, so the saved text also passes through an
            // open and a close. A null handle is skipped.
            if (Inif *ini = pHlvInifOpen(file.c_str(), 0)) vHlvInifClose(ini);
        }
    });
}

TEST(TableFuzz, Expressions) {
    static const std::vector<std::string> pieces = {
        "1", "2.5", ".5", "1e3", "1e999", "-1e999", "1e-999", "0", "inf", "nan", "99999999999999999999",
        "+", "-", "*", "/", "(", ")", ",", " ", "\t", "PI", "A", "B", "%A%", "%B C%", "%", "%%",
        "sqrt", "sin", "cos", "floor", "ceil", "round", "round_n", "log", "log10", "log2", "power",
        "min", "max", "square", "nosuch", "_", ".", "e", "\xe6", "\xd7", "\x01", "\"", "((((((((",
        "))))))))", "--------", "sqrt(", "power(2,", "min(1,2,3)", "max()", "1.2.3", "1e", "0x10"};
    // The list is filled once and serves all cases: A is a number, "B C" has a blank in its name
    // to match the piece %B C%, and B holds text that is no number.
    AttributeList *attrs = pAttrListNew(4);
    boAttrListAdd(attrs, "A", "4", 1);
    boAttrListAdd(attrs, "B C", "-2.5", 1);
    boAttrListAdd(attrs, "B", "not a number", 1);
    fuzz::runCases("expr", fuzz::seedOf(51), fuzz::caseCount(1000), [&](int, fuzz::Mutator &m) {
        ExpressionEngine *engine = pExprEngineNew();
        // Four expressions share one engine, so compiled entries and errors can pile up before it
        // is freed.
        for (int round = 0; round < 4; ++round) {
            std::string text = m.tokens(pieces, 1 + m.below(24));
            // Picks "(" or "-" by index and repeats it 1 to 20000 times before the text; such deep
            // nesting or long sign chains would exhaust the stack of a parser that recurses
            // without a limit.
            if (m.chance(5)) text = std::string(1 + m.below(20000), "(-"[m.below(2)]) + text;
            if (m.chance(20)) text = m.mutateText(text, pieces);
            boExprCheck(engine, text.c_str());
            // The index goes to the evaluator unchecked, so an expression that did not compile is
            // evaluated as well.
            const int index = iExprCompile(engine, text.c_str());
            char buf[64];
            boExprEvaluate(engine, index, m.chance(80) ? attrs : nullptr, buf,
                           m.chance(20) ? 1 + static_cast<int>(m.below(8)) : static_cast<int>(sizeof buf));
            // Each index below the reported count must have a message. The errors are cleared only
            // now and then, so the count may include those of earlier rounds.
            for (int e = 0; e < iExprGetErrorCount(engine); ++e) EXPECT_NE(sExprGetErrorMessage(engine, e), nullptr);
            if (m.chance(30)) vExprClearErrors(engine);
        }
        vExprEngineFree(engine);
    });
    vAttrListFree(attrs);
}
