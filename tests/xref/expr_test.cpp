// The expression language: results, grouping, built-ins, variables from attributes,
// compile and evaluation errors, the engine's tables and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/hlvlib/hlvlib.h"
#include "xref/expr.h"
#include "xref/expr_engine.h"

namespace {

// Drives the expression engine through its C-style calls and compares result texts, error codes,
// messages, bytecode and table contents with literal values. The fixture owns one engine and one
// attribute list and frees both when the test ends, so compiled expressions, names and errors
// build up within a test but not from one test to the next. Its eval compiles a text to an index,
// then evaluates that index against the fixture's attributes; a failure in either step gives "ERR"
// and leaves the error in the engine to be read. Loops that look at message 0 therefore clear the
// errors before each row. The tokenizer test at the end works without an engine.
struct Engine {
    ExpressionEngine *e = pExprEngineNew();
    AttributeList *attrs = pAttrListNew(4);
    ~Engine() {
        vExprEngineFree(e);
        vAttrListFree(attrs);
    }
    // The result text, or "ERR" when compiling or evaluating fails.
    std::string eval(const char *text) {
        int index = iExprCompile(e, text);
        if (index < 0) return "ERR";
        // Room for 255 characters and the terminator; a longer result makes the evaluation fail,
        // which ResultsThatDoNotFitFail relies on.
        char buf[256];
        if (!boExprEvaluate(e, index, attrs, buf, sizeof buf)) return "ERR";
        return buf;
    }
    // Call it only after a compile has failed: back() on an empty list is undefined. Evaluation
    // errors are not in this list.
    const xref::ExprError &lastCompileError() const { return e->compileErrors.back(); }
};

// The expected texts also fix the output format: at most four decimals with trailing zeros
// dropped, so 1 / 3 is "0.3333" and 2 * 1.25 is "2.5". Halves round away from zero, as round(-2.5)
// giving -3 shows. For round_n, a negative or nan second argument counts as 0 decimals:
// round_n(1234.5, -1) is 1235, not 1230.
TEST(ExprEvaluate, ResultsTable) {
    struct Case {
        const char *text;
        const char *result;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        // Equal precedence groups to the left.
        {"10 - 4 - 3", "3"},
        {"8 / 4 / 2", "1"},
        {"12 / 2 * 3", "18"},
        {"2 - 3 + 4", "3"},
        {"2 * -3", "-6"},
        {"- - 4", "4"},
        {"-2 * 3 + 1", "-5"},
        {"1 / 3", "0.3333"},
        {"2 * 1.25", "2.5"},
        {"10 / 2", "5"},
        {".5 + 1e1", "10.5"},
        {"round_n(2.346, 2)", "2.35"},
        {"round_n(1234.5, -1)", "1235"},
        {"round_n(2.5, nan)", "3"},
        // n above 15 counts as 15: 6e-17 rounds away at 15 decimals (16 would keep it).
        {"round_n(0.00000000000000006, 20) * 10000000000000000", "0"},
        {"max(3, 5)", "5"},
        {"min(3, 5)", "3"},
        {"power(2, 3)", "8"},
        {"sqrt(16)", "4"},
        {"square(-3)", "9"},
        {"floor(-2.5)", "-3"},
        {"ceil(2.1)", "3"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"log(1) + log10(1000) + log2(8)", "6"},
        {"sin(0) + cos(0)", "1"},
        {"PI * 2", "6.2832"},
        {"max(1, min(4, 2 + 5)) * (3)", "12"},
        // Beyond the fast writer: the exact text, never garbage.
        {"3e10", "30000000000"},
        {"-3e10 - 1", "-30000000001"},
        {"1e-999 + 2", "2"},
        // A value that rounds to zero is "0", without a sign.
        {"0 - 0.00001", "0"},
        {"-0.00004", "0"},
        {"0 * -1", "0"},
        {"-0.00006", "-0.0001"},
        // A result that is not a finite number is an error, with no text.
        {"1 / 0", "ERR"},
        {"1e999", "ERR"},
        {"sqrt(-1)", "ERR"},
        {"log(0)", "ERR"},
    };
    Engine en;
    for (const Case &c : cases) EXPECT_EQ(en.eval(c.text), c.result) << c.text;
    // One engine serves the whole table, so this count also proves that just the four "ERR" rows
    // left an error. It is an ASSERT because the next line reads index 3, the error of log(0).
    ASSERT_EQ(iExprGetErrorCount(en.e), 4);
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 3), "The result is not a finite number");
}

// A name can stand bare or between percent signs. The percent signs are needed when the name holds
// a blank, since a bare A B is two operands in a row. Blanks after the opening sign are skipped,
// so "% AREA HA%" finds "AREA HA".
TEST(ExprEvaluate, VariablesReadAttributes) {
    Engine en;
    boAttrListAdd(en.attrs, "A", "21", 1);
    boAttrListAdd(en.attrs, "A B", "4", 1);
    boAttrListAdd(en.attrs, "AREA HA", "2.5", 1);
    // The number is followed by a blank, so the unit is ignored and L * 2 is 14.
    boAttrListAdd(en.attrs, "L", "7 m", 1);
    boAttrListAdd(en.attrs, "N", "-1.5", 1);
    // A single-byte letter outside ASCII, with an underscore, a digit and a dot, is still one bare
    // name. The hex escape ends at the r because r is no hex digit; a letter from a to f there
    // would be taken into the escape.
    boAttrListAdd(en.attrs, "\xC5r_1.x", "3", 1);
    EXPECT_EQ(en.eval("%A% * 2"), "42");
    EXPECT_EQ(en.eval("A * 2"), "42");
    EXPECT_EQ(en.eval("%A B% + 1"), "5");
    EXPECT_EQ(en.eval("% AREA HA% * 2"), "5");
    EXPECT_EQ(en.eval("L * 2"), "14");
    EXPECT_EQ(en.eval("N * 2"), "-3");
    EXPECT_EQ(en.eval("\xC5r_1.x + 1"), "4");
}

TEST(ExprEvaluate, VariablesThatAreNoNumberFail) {
    // A value is its number only when the number ends it or a blank follows; anything
    // else would give a wrong result ("12,5" is not 12), and is said as no number.
    struct Case {
        const char *value;  // null: no attribute A
        const char *message;
    } cases[] = {
        {nullptr, "'A': Undefined value"},
        {"", "'A': Undefined value"},
        {"abc", "'A': the value 'abc' is not a number"},
        {"5abc", "'A': the value '5abc' is not a number"},
        {"12,5", "'A': the value '12,5' is not a number"},
        {"1.5.3", "'A': the value '1.5.3' is not a number"},
        {" 5", "'A': the value ' 5' is not a number"},
        {"+5", "'A': the value '+5' is not a number"},
        {"1e999", "'A': the value '1e999' is not a number"},
        {"nan", "'A': the value 'nan' is not a number"},
    };
    Engine en;
    for (const Case &c : cases) {
        // The null row needs a list without A, so the value of the row before must go. Clearing
        // the errors as well makes message 0 this row's own.
        vAttrListClear(en.attrs);
        if (c.value) boAttrListAdd(en.attrs, "A", c.value, 1);
        vExprClearErrors(en.e);
        EXPECT_EQ(en.eval("A + 1"), "ERR") << "[" << (c.value ? c.value : "none") << "]";
        ASSERT_EQ(iExprGetErrorCount(en.e), 1);
        EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), c.message);
    }
    // An attribute the expression does not read may hold anything.
    vAttrListClear(en.attrs);
    // A would fail if it were read, but values are converted only for the names an expression
    // uses: 12.5 + 1 is 13.5.
    boAttrListAdd(en.attrs, "A", "12,5", 1);
    boAttrListAdd(en.attrs, "B", "12.5 m", 1);
    EXPECT_EQ(en.eval("B + 1"), "13.5");
}

TEST(ExprCompile, ExpressionsShortOfAnOperandDoNotCompile) {
    // They would fail for every object they meet: they are refused when compiled.
    Engine en;
    // The last text also lacks its closing parenthesis, yet the missing operand is what gets
    // reported: code 3, not code 5.
    for (const char *text : {"1 +", "", "  ", "2 * -", "(1 +"}) {
        vExprClearErrors(en.e);
        EXPECT_EQ(iExprCompile(en.e, text), -1) << "[" << text << "]";
        EXPECT_EQ(en.lastCompileError().code, 3) << "[" << text << "]";
        EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Operand expected");
    }
}

TEST(ExprEvaluate, ResultsThatDoNotFitFail) {
    // A number's text is never cut: cut, 1e300 would read as another number.
    Engine en;
    // Written out, 1e300 is a 1 and 300 more digits, 301 characters against the 255 that eval's
    // buffer can hold.
    EXPECT_EQ(en.eval("1e300"), "ERR");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "The result is 301 characters long, longer than a value holds");
}

TEST(ExprEvaluate, ErrorsNameWhereTheExpressionStands) {
    Engine en;
    // The third argument says where the expression stands. It is kept with the compiled
    // expression, so an error found later, during evaluation, can still name the place.
    const int index = iExprCompile(en.e, "A + 1", "table t, rule 2");
    char buf[32];
    EXPECT_EQ(boExprEvaluate(en.e, index, en.attrs, buf, sizeof buf), 0);
    EXPECT_EQ(iExprCompile(en.e, "1 +", "table t, rule 3"), -1);
    // The compile error is message 0 although the evaluation failed first: compile errors are
    // numbered ahead of evaluation errors.
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "table t, rule 3: Operand expected");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 1), "table t, rule 2: 'A': Undefined value");
}

TEST(ExprEvaluate, BadIndexAndSmallBuffer) {
    Engine en;
    char buf[4] = "x";
    // Nothing has been compiled yet, so 0 is as much out of range as -1. A bad index returns 0
    // without adding an error, as the count below shows.
    EXPECT_EQ(boExprEvaluate(en.e, 0, en.attrs, buf, sizeof buf), 0);
    EXPECT_EQ(boExprEvaluate(en.e, -1, en.attrs, buf, sizeof buf), 0);
    EXPECT_EQ(iExprGetErrorCount(en.e), 0);
    // A result longer than the buffer is an error, never cut.
    const int index = iExprCompile(en.e, "123456");
    // The expression reads no variable, so a null attribute list is accepted and the failure comes
    // from the size alone: "123456" needs 7 bytes and buf has 4.
    EXPECT_EQ(boExprEvaluate(en.e, index, nullptr, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // Six digits and the terminator, the smallest buffer that works.
    char fits[7];
    EXPECT_EQ(boExprEvaluate(en.e, index, nullptr, fits, sizeof fits), 1);
    EXPECT_STREQ(fits, "123456");
    EXPECT_EQ(boExprEvaluate(nullptr, 0, nullptr, buf, sizeof buf), 0);
}

// Each row gives the code, the piece of text the error holds and the full message; the text is
// empty where the message has no place for it. A percent sign without a partner takes the rest of
// the input, so "3 % 2" reports "% 2", while a closed reference is reported without its signs, as
// "A-B". A comma outside parentheses is code 1, but one inside parentheses that are not a call's
// own, as in max((1, 2)), is code 5.
TEST(ExprCompile, ErrorsTable) {
    struct Case {
        const char *text;
        int code;
        const char *errorText;
        const char *message;
    } cases[] = {
        {"sqrt(4, 2)", 6, "sqrt", "Too many arguments for function 'sqrt'"},
        {"power(2)", 7, "power", "Not enough arguments for function 'power'"},
        {"foo(1)", 4, "foo", "Unknown function 'foo'"},
        {"(1 + 2", 5, "", "Parenthesis mismatch"},
        {"1 + 2)", 5, "", "Parenthesis mismatch"},
        {"max(1, 2", 5, "", "Parenthesis mismatch"},
        {"max((1, 2))", 5, "", "Parenthesis mismatch"},
        {"1 2", 2, "", "Operator expected"},
        {"2 (3)", 2, "", "Operator expected"},
        {"A B", 2, "", "Operator expected"},
        {"* 3", 3, "", "Operand expected"},
        {"1 + )", 3, "", "Operand expected"},
        {"max(1, )", 3, "", "Operand expected"},
        {"1, 2", 1, ",", "Unexpected token ','"},
        {", 2", 1, ",", "Unexpected token ','"},
        {"2x", 0, "2x", "Invalid token '2x'"},
        {"1.5.3", 0, "1.5.3", "Invalid token '1.5.3'"},
        {"3 % 2", 0, "% 2", "Invalid token '% 2'"},
        {"%A", 0, "%A", "Invalid token '%A'"},
        {"%%", 0, "", "Invalid token ''"},
        {"%A-B% + 1", 0, "A-B", "Invalid token 'A-B'"},
        {"a%b", 0, "a%b", "Invalid token 'a%b'"},
        {"1 + $", 0, "$", "Invalid token '$'"},
    };
    Engine en;
    for (const Case &c : cases) {
        vExprClearErrors(en.e);
        EXPECT_EQ(iExprCompile(en.e, c.text), -1) << c.text;
        // A failed compile leaves exactly one error. The ASSERT also guards the two
        // lastCompileError calls that follow, which need a non-empty list.
        ASSERT_EQ(iExprGetErrorCount(en.e), 1) << c.text;
        EXPECT_EQ(en.lastCompileError().code, c.code) << c.text;
        EXPECT_EQ(en.lastCompileError().text, c.errorText) << c.text;
        EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), c.message) << c.text;
    }
}

// The code is in postfix order: operands first, then the operator. In the expected lists 7 is
// followed by a variable's index, 6 by a constant's and 8 by a function's, while 1 adds, 3
// multiplies and 5 negates without an index. Changing any of these numbers breaks the lists below.
TEST(ExprCompile, Bytecode) {
    Engine en;
    ASSERT_EQ(iExprCompile(en.e, "round_n(%A%, 2)"), 0);
    const int a = en.e->variables.find("A");
    // The literal 2 is in the table after the compile, so this returns the index it already has
    // instead of adding an entry.
    const int two = en.e->constants.addLiteral(2.0);
    EXPECT_EQ(en.e->compiled[0].code,
              (std::vector<uint16_t>{7, uint16_t(a), 6, uint16_t(two), 8, 6}));

    // PI is the engine's constant, not a variable; equal literals share one entry.
    ASSERT_EQ(iExprCompile(en.e, "PI * 2 + 2"), 1);
    const int pi = en.e->constants.find("PI");
    EXPECT_EQ(en.e->variables.find("PI"), -1);
    EXPECT_EQ(en.e->compiled[1].code,
              (std::vector<uint16_t>{6, uint16_t(pi), 6, uint16_t(two), 3, 6, uint16_t(two), 1}));

    // Unary minus binds tighter than the two-operand operators: (-x) * y.
    ASSERT_EQ(iExprCompile(en.e, "-x * y"), 2);
    const int x = en.e->variables.find("x"), y = en.e->variables.find("y");
    // The 5 comes right after x is loaded and before y, so only x is negated.
    EXPECT_EQ(en.e->compiled[2].code,
              (std::vector<uint16_t>{7, uint16_t(x), 5, 7, uint16_t(y), 3}));
}

TEST(ExprEngine, FunctionsAndCheck) {
    Engine en;
    EXPECT_EQ(iExprGetFunctionCount(en.e), 14);
    EXPECT_STREQ(sExprGetFunctionName(en.e, 0), "sqrt");
    EXPECT_STREQ(sExprGetFunctionName(en.e, 13), "square");
    EXPECT_EQ(sExprGetFunctionName(en.e, 14), nullptr);
    EXPECT_EQ(sExprGetFunctionName(en.e, -1), nullptr);

    // Taken before the check, as a new engine may already hold constants of its own. The check
    // must leave the table at this size although 17 is a literal it would otherwise add.
    const size_t constants = en.e->constants.size();
    EXPECT_EQ(boExprCheck(en.e, "newname + 17"), 1);
    // A check leaves no name behind, unlike a failed iExprCompile, which keeps the names it met
    // before the error.
    EXPECT_EQ(en.e->variables.find("newname"), -1);
    EXPECT_EQ(en.e->constants.size(), constants);
    EXPECT_TRUE(en.e->compiled.empty());
    // The tables stay untouched by a check, but its error does go into the engine's list, where
    // the caller can read it.
    EXPECT_EQ(boExprCheck(en.e, "newname +* 1"), 0);
    EXPECT_EQ(iExprGetErrorCount(en.e), 1);
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Operand expected");
}

TEST(ExprEngine, NamesEnteredBeforeAnErrorStay) {
    Engine en;
    EXPECT_EQ(iExprCompile(en.e, "kept + foo(1)"), -1);
    // The name is entered as soon as it is met, before foo is refused, and is not taken back.
    // Failed compiles can therefore use up room in the variable table.
    EXPECT_GE(en.e->variables.find("kept"), 0);
    EXPECT_TRUE(en.e->compiled.empty());
}

TEST(ExprEngine, CompileErrorsComeBeforeEvaluationErrors) {
    Engine en;
    EXPECT_EQ(en.eval("Q + 1"), "ERR");  // evaluation error
    EXPECT_EQ(en.eval("foo(1)"), "ERR");  // compile error
    ASSERT_EQ(iExprGetErrorCount(en.e), 2);
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Unknown function 'foo'");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 1), "'Q': Undefined value");
    // An index outside 0 to count - 1 gives null, so a caller can also stop at the first null.
    EXPECT_EQ(sExprGetErrorMessage(en.e, 2), nullptr);
    EXPECT_EQ(sExprGetErrorMessage(en.e, -1), nullptr);
    vExprClearErrors(en.e);
    EXPECT_EQ(iExprGetErrorCount(en.e), 0);
}

TEST(ExprEngine, MessagesPassTheHostLookup) {
    const HlvPoEntry table[] = {
        {"'%s': Undefined value", "'%s': udefinert verdi"},
        // A translation that asks for more than the one text falls back to English.
        {"Unknown function '%s'", "%s %d %s"},
    };
    // The call takes no engine, so the translations hold for the whole process. The reset at the
    // end of the test keeps them from changing messages in tests that run later.
    vHlvPoSetTranslations(table, 2);
    Engine en;
    EXPECT_EQ(en.eval("Z"), "ERR");
    EXPECT_EQ(en.eval("foo(1)"), "ERR");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 1), "'Z': udefinert verdi");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Unknown function 'foo'");
    vHlvPoSetTranslations(nullptr, 0);
}

TEST(ExprEngine, TableLimits) {
    Engine en;
    // A full variable table refuses even a name it already holds.
    for (size_t i = en.e->variables.size(); i < xref::kExprTableMax; ++i)
        ASSERT_GE(en.e->variables.add("v" + std::to_string(i), NAN), 0);
    // The loop numbers its names from the table's current size, so "v0" is among them only if a
    // new engine starts without variables.
    EXPECT_EQ(iExprCompile(en.e, "v0"), -1);
    EXPECT_EQ(en.lastCompileError().code, 8);
    EXPECT_EQ(en.lastCompileError().text, "v0");
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Variable limit exceeded");

    // A full constant table still finds the literals it holds.
    for (size_t i = en.e->constants.size(); i < xref::kExprTableMax; ++i)
        ASSERT_GE(en.e->constants.addLiteral(double(i)), 0);
    vExprClearErrors(en.e);
    // The loop above added whole numbers, 100 among them, so this literal needs no new entry. 0.25
    // does need one and is refused with code 9. Neither text has a variable, so the full variable
    // table plays no part.
    EXPECT_GE(iExprCompile(en.e, "100"), 0);
    EXPECT_EQ(iExprCompile(en.e, "0.25"), -1);
    EXPECT_EQ(en.lastCompileError().code, 9);
    EXPECT_STREQ(sExprGetErrorMessage(en.e, 0), "Unknown error");
}

// Only the first token of each text is read, so ".5)" gives ".5" and leaves the parenthesis. INF
// and Infinity are numbers only as whole words: "info" is a name. An exponent without digits
// spoils the whole token, so "1e" is invalid rather than 1 followed by e.
TEST(ExprTokenizer, NumbersNamesAndReferences) {
    struct Case {
        const char *text;
        xref::TokenKind kind;
        const char *tokenText;
    } cases[] = {
        {"12.5", xref::TokenKind::Number, "12.5"},
        {".5)", xref::TokenKind::Number, ".5"},
        {"INF", xref::TokenKind::Number, "INF"},
        {"Infinity", xref::TokenKind::Number, "Infinity"},
        {"info", xref::TokenKind::Name, "info"},
        {"_a.b1", xref::TokenKind::Name, "_a.b1"},
        {"%S_FCODE%", xref::TokenKind::Name, "S_FCODE"},
        {"%\t x y%", xref::TokenKind::Name, "x y"},
        {"\xE6\xF8\xE5", xref::TokenKind::Name, "\xE6\xF8\xE5"},
        {"\xD7x", xref::TokenKind::Invalid, "\xD7x"},  // the multiplication sign
        {"1e", xref::TokenKind::Invalid, "1e"},
    };
    for (const Case &c : cases) {
        xref::ExpressionTokenizer tokenizer(c.text);
        xref::ExpressionToken token;
        ASSERT_TRUE(tokenizer.next(token)) << c.text;
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.text, c.tokenText) << c.text;
    }
}

}  // namespace
