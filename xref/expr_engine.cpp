// Symbol tables, built-in functions, execution and the engine's plain interface.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/num.h"
#include "base/str.h"
#include "core/roads.h"
#include "xref/expr_engine.h"

namespace xref {

// ---- Tables -----------------------------------------------------------------------------

int SymbolTable::find(const std::string &name) const {
    // Literals are not in this map, so a lookup by name cannot return the index of a literal.
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
}

// A known name keeps its stored value and the value passed here is ignored, so bytecode that
// already holds the index keeps its meaning.
int SymbolTable::add(const std::string &name, double value) {
    int index = find(name);
    if (index >= 0) return index;
    // With at most 65535 entries the last index is 65534, so the cast to 16 bits below loses
    // nothing.
    if (values_.size() >= kExprTableMax) return -1;
    auto i = static_cast<uint16_t>(values_.size());
    values_.push_back(value);
    names_.push_back(name);
    byName_.emplace(name, i);
    return i;
}

int SymbolTable::addLiteral(double value) {
    // Literals are never negative, so the bit pattern identifies equal values (and lets
    // "nan" literals share an entry too).
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // Only earlier literals are searched: a literal equal to a named constant such as PI still
    // gets an entry of its own.
    auto it = byBits_.find(bits);
    if (it != byBits_.end()) return it->second;
    if (values_.size() >= kExprTableMax) return -1;
    auto i = static_cast<uint16_t>(values_.size());
    values_.push_back(value);
    // The empty name keeps names_ as long as values_, so one index serves both.
    names_.emplace_back();
    byBits_.emplace(bits, i);
    return i;
}

void SymbolTable::setAll(double v) {
    for (double &x : values_) x = v;
}

// The first registration of a name wins and a later callable for it is dropped. The arity is only
// stored here; the callable itself pops its arguments and must take as many as stated.
int FunctionTable::add(const std::string &name, Callable fn, int arity) {
    int index = find(name);
    if (index >= 0) return index;
    if (entries_.size() >= kExprTableMax) return -1;
    auto i = static_cast<uint16_t>(entries_.size());
    entries_.push_back({name, std::move(fn), arity});
    byName_.emplace(name, i);
    return i;
}

int FunctionTable::find(const std::string &name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
}

// ---- Execution --------------------------------------------------------------------------

void CompiledExpression::execute(ExpressionStack &stack, const SymbolTable &variables,
                                 const SymbolTable &constants,
                                 const FunctionTable &functions) const {
    const size_t n = code.size();
    // Runs the words as a postfix program. With 2 as constant 0 and 3 as constant 1, the words 6 0
    // 6 1 2 push 2, push 3 and subtract, leaving -1.
    for (size_t i = 0; i < n; ++i) {
        const uint16_t word = code[i];
        switch (word) {
        case kOpAdd:
        case kOpSubtract:
        case kOpMultiply:
        case kOpDivide: {
            // The right operand was pushed last and comes off first; swapping these two pops would
            // turn 2 - 3 into 3 - 2.
            double b = stack.pop();
            double a = stack.pop();
            // Division by zero does not stop the run: it yields an infinity or NaN that later
            // operations carry on. boExprEvaluate tests just the final value.
            stack.push(word == kOpAdd        ? a + b
                       : word == kOpSubtract ? a - b
                       : word == kOpMultiply ? a * b
                                             : a / b);
            break;
        }
        case kOpNegate:
            stack.push(-stack.pop());
            break;
        case kOpConstant:
        case kOpVariable:
        case kOpCall: {
            // An operand word that is missing or names no entry cannot come from the
            // compiler; it ends the run as an unknown error rather than reading outside
            // a table.
            if (i + 1 >= n) throw ExpressionEvaluationException(kErrStackEmpty, "");
            // The increment also steps over the operand word, which the loop would otherwise run
            // as an opcode.
            const size_t index = code[++i];
            if (word == kOpConstant) {
                if (index >= constants.size())
                    throw ExpressionEvaluationException(kErrStackEmpty, "");
                stack.push(constants.value(index));
            } else if (word == kOpVariable) {
                if (index >= variables.size())
                    throw ExpressionEvaluationException(kErrStackEmpty, "");
                const double v = variables.value(index);
                // NaN marks a variable that evaluate() could not fill. The exception carries the
                // name so that evaluate() can look the attribute up again and choose the message.
                if (std::isnan(v))
                    throw ExpressionEvaluationException(kErrUndefinedValue,
                                                        variables.names()[index]);
                stack.push(v);
            } else {
                if (index >= functions.size())
                    throw ExpressionEvaluationException(kErrStackEmpty, "");
                functions.call(index, stack);
            }
            break;
        }
        default:
            break;
        }
    }
}

namespace {

// Powers of ten up to 10^15, each exact in a double.
constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Rounds x to n decimals by scaling, with halves going away from zero: for x = 1.375 and n = 2,
// 137.5 becomes 138 and the result is 1.38.
double roundN(double x, double n) {
    int k = 0;
    // A NaN, zero or negative n means no decimals, a fraction is cut (2.9 gives 2) and anything
    // above 15 becomes 15. The tests come before the cast because converting NaN or a huge double
    // to int is undefined, and they keep k inside kPow10.
    if (!std::isnan(n) && n > 0) k = n > 15 ? 15 : static_cast<int>(n);
    const double d = kPow10[k];
    return std::round(x * d) / d;
}

// Turns a plain function of one number into a callable that replaces the top of the stack with its
// result. On an empty stack pop() throws before f runs.
template <class F>
FunctionTable::Callable unary(F f) {
    return [f](ExpressionStack &s) { s.push(f(s.pop())); };
}

template <class F>
FunctionTable::Callable binary(F f) {
    return [f](ExpressionStack &s) {
        // The last argument lies on top, so y is popped before x: with 2 and then 3 on the stack,
        // power sees x = 2 and y = 3 and gives 8.
        double y = s.pop();
        double x = s.pop();
        s.push(f(x, y));
    };
}

// Templates for codes of the compile list; sExprGetErrorMessage fills in the %s. Codes without a
// case, such as kErrConstantLimit or the -1 of an unexpected exception, get the default text.
const char *compileMessage(int code) {
    switch (code) {
    case kErrInvalidToken: return "Invalid token '%s'";
    case kErrUnexpectedToken: return "Unexpected token '%s'";
    case kErrOperatorExpected: return "Operator expected";
    case kErrOperandExpected: return "Operand expected";
    case kErrUnknownFunction: return "Unknown function '%s'";
    case kErrParenthesis: return "Parenthesis mismatch";
    case kErrTooManyArguments: return "Too many arguments for function '%s'";
    case kErrNotEnoughArguments: return "Not enough arguments for function '%s'";
    case kErrVariableLimit: return "Variable limit exceeded";
    default: return "Unknown error";
    }
}

// These codes overlap the compile codes: 1 is an undefined value here but an unexpected token
// there. The list an error stands in therefore decides which of the two functions may read its
// code.
const char *evaluationMessage(int code) {
    switch (code) {
    case kErrUndefinedValue: return "'%s': Undefined value";
    case kErrNotFinite: return "The result is not a finite number";
    case kErrNotANumber: return "'%s': the value '%s' is not a number";
    case kErrResultTooLong: return "The result is %s characters long, longer than a value holds";
    default: return "Unknown error";
    }
}

// Records an error; losing the record to a lack of memory is all that can happen.
void record(std::vector<ExprError> &errors, int code, const std::string &text, const std::string &label,
            const std::string &value = {}) noexcept {
    try {
        errors.push_back({code, text, value, label});
    } catch (...) {
    }
}

// The number an attribute's text stands for: the number it begins with, when the number
// ends the text or a blank follows ("7 m" is 7; "5abc" and "12,5" are none). Leading
// blanks, a plus sign and a number beyond a double give none.
bool variableValue(const char *text, double *value) {
    const std::string_view view(text);
    bool outOfRange = false;
    const size_t n = exprReadNumber(view, value, &outOfRange);
    // The end test comes first so that view[n] is read only inside the text. For "7 m" n is 1 and
    // view[1] is a blank, so 7 counts; for "5abc" view[1] is a letter and the text is refused.
    return n > 0 && !outOfRange && (n == view.size() || view[n] == ' ' || view[n] == '\t');
}

}  // namespace

}  // namespace xref

using namespace xref;

// ---- Engine -------------------------------------------------------------------------------

ExpressionEngine::ExpressionEngine() { registerBuiltins(); }

// The order of registration fixes the indexes that iExprGetFunctionCount and sExprGetFunctionName
// expose. Each arity must match its wrapper: 1 for unary, 2 for binary.
void ExpressionEngine::registerBuiltins() {
    functions.add("sqrt", unary([](double x) { return std::sqrt(x); }), 1);
    functions.add("sin", unary([](double x) { return std::sin(x); }), 1);
    functions.add("cos", unary([](double x) { return std::cos(x); }), 1);
    functions.add("floor", unary([](double x) { return std::floor(x); }), 1);
    functions.add("ceil", unary([](double x) { return std::ceil(x); }), 1);
    functions.add("round", unary([](double x) { return std::round(x); }), 1);
    functions.add("round_n", binary(roundN), 2);
    functions.add("log", unary([](double x) { return std::log(x); }), 1);
    functions.add("log10", unary([](double x) { return std::log10(x); }), 1);
    functions.add("log2", unary([](double x) { return std::log2(x); }), 1);
    functions.add("power", binary([](double x, double y) { return std::pow(x, y); }), 2);
    // A comparison with NaN is false, so x is returned whenever either argument is NaN: a NaN in x
    // comes through, one in y is dropped. max behaves the same way.
    functions.add("min", binary([](double x, double y) { return y < x ? y : x; }), 2);
    functions.add("max", binary([](double x, double y) { return y > x ? y : x; }), 2);
    functions.add("square", unary([](double x) { return x * x; }), 1);
    constants.add("PI", 3.141592653589793);
}

int ExpressionEngine::compile(std::string_view text, std::string label) {
    CompiledExpression expression;
    // The compiler works on the engine's own tables by reference, so the indexes it writes into
    // the bytecode fit the tables that evaluate() passes to execute().
    ExpressionCompiler compiler(variables, constants, functions);
    compiler.compile(text, expression);
    // A compile error has thrown by now, so a rejected text adds to neither list and takes no
    // index.
    labels.push_back(std::move(label));
    compiled.push_back(std::move(expression));
    return static_cast<int>(compiled.size() - 1);
}

// Compiles against copies of the tables and drops the result, so names and literals of a text that
// is only being checked leave no entries in the engine.
void ExpressionEngine::check(std::string_view text) const {
    SymbolTable variablesCopy = variables;
    SymbolTable constantsCopy = constants;
    FunctionTable functionsCopy = functions;
    CompiledExpression expression;
    ExpressionCompiler compiler(variablesCopy, constantsCopy, functionsCopy);
    compiler.compile(text, expression);
}

// The index must be one that compile() returned; it is not tested here, boExprEvaluate does that.
double ExpressionEngine::evaluate(int index, const AttributeList *attrs) {
    // All expressions share one variable table. Without this reset, a variable missing from attrs
    // would keep its value from the previous evaluation.
    variables.setAll(std::numeric_limits<double>::quiet_NaN());
    const auto &names = variables.names();
    for (size_t i = 0; i < names.size(); ++i) {
        const char *value = attrs ? sAttrListLookup(attrs, names[i].c_str()) : "";
        double v = 0.0;
        // Empty text, or text that is not a number, leaves the NaN in place. That matters only if
        // the expression run below reads the variable.
        if (*value && variableValue(value, &v)) variables.setValue(i, v);
    }
    // Every evaluation starts on an empty stack: values left by a failed run must not
    // stand in for missing operands of this one.
    stack.clear();
    try {
        compiled[static_cast<size_t>(index)].execute(stack, variables, constants, functions);
    } catch (const ExpressionEvaluationException &e) {
        // An attribute that is there but holds no number is said as such: "undefined"
        // would send the user looking for a missing attribute.
        const char *value = attrs && e.code == kErrUndefinedValue ? sAttrListLookup(attrs, e.name.c_str()) : "";
        // Text found under the name means the attribute exists but was refused above: "12,5" is
        // reported as not a number, together with that text. Otherwise the original exception goes
        // on unchanged.
        if (*value) throw ExpressionEvaluationException(kErrNotANumber, e.name, value);
        throw;
    }
    // Throws kErrStackEmpty if the run left no value, which also reaches the caller as an
    // evaluation error.
    return stack.pop();
}

// ---- Plain interface ----------------------------------------------------------------------

ExpressionEngine *pExprEngineNew() {
    // Exceptions stop here, so a failed allocation shows up as a null pointer. The caller owns the
    // engine and releases it with vExprEngineFree.
    try {
        return new ExpressionEngine();
    } catch (...) {
        return nullptr;
    }
}

void vExprEngineFree(ExpressionEngine *engine) { delete engine; }

// Returns the index to pass to boExprEvaluate, or -1 with the reason added to the compile errors.
// A null text is compiled as an empty one; a null engine gives -1 with nothing recorded.
int iExprCompile(ExpressionEngine *engine, const char *text, const char *label) {
    if (!engine) return -1;
    const std::string where = label ? label : "";
    try {
        return engine->compile(text ? text : "", where);
    } catch (const ExpressionCompilationException &e) {
        record(engine->compileErrors, e.code, e.text, where);
    } catch (...) {
        record(engine->compileErrors, -1, "", where);
    }
    return -1;
}

void vExprAddNote(ExpressionEngine *engine, const char *text) {
    if (engine && text) record(engine->compileErrors, kErrNote, text, "");
}

// Returns 1 if the text compiles. A failure is listed with the compile errors like one from
// iExprCompile, but without a label.
int boExprCheck(ExpressionEngine *engine, const char *text) {
    if (!engine) return 0;
    try {
        engine->check(text ? text : "");
        return 1;
    } catch (const ExpressionCompilationException &e) {
        record(engine->compileErrors, e.code, e.text, "");
    } catch (...) {
        record(engine->compileErrors, -1, "", "");
    }
    return 0;
}

int boExprEvaluate(ExpressionEngine *engine, int index, const AttributeList *attrs, char *buf,
                   int size) {
    // Emptied before the first return, so a caller that ignores the result reads an empty string
    // rather than old contents.
    if (buf && size > 0) buf[0] = '\0';
    // A bad index returns 0 without recording an error, as there is no expression to attach one
    // to.
    if (!engine || index < 0 || static_cast<size_t>(index) >= engine->compiled.size()) return 0;
    const size_t at = static_cast<size_t>(index);
    const std::string label = at < engine->labels.size() ? engine->labels[at] : std::string();
    try {
        const double value = engine->evaluate(index, attrs);
        // Thrown inside the try so that the handler below records it with the label, like an error
        // of the run itself.
        if (!std::isfinite(value)) throw ExpressionEvaluationException(kErrNotFinite, "");
        // Values beyond the fast writer's 32-bit integer part come out as their exact
        // text through its fallback: the largest double has 309 digits.
        char text[400];
        sNumDblToStrFast(text, sizeof text, value, 4, nullptr);
        // A negative value that rounds to zero is zero, without a sign.
        if (strcmp(text, "-0") == 0) sStrCopyN(text, "0", sizeof text);
        const size_t length = strlen(text);
        if (buf && size > 0) {
            // The terminator needs a place too: a text of 4 characters fits a size of 5 but not of
            // 4. Without a buffer the length is not tested and the call only tells whether
            // evaluation succeeds.
            if (length >= static_cast<size_t>(size))
                throw ExpressionEvaluationException(kErrResultTooLong, std::to_string(length));
            memcpy(buf, text, length + 1);
        }
        return 1;
    } catch (const ExpressionEvaluationException &e) {
        record(engine->evalErrors, e.code, e.name, label, e.value);
    } catch (...) {
        record(engine->evalErrors, -1, "", label);
    }
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}

int iExprGetErrorCount(const ExpressionEngine *engine) {
    if (!engine) return 0;
    return static_cast<int>(engine->compileErrors.size() + engine->evalErrors.size());
}

// One index runs over both lists, compile errors first: with 3 compile errors, index 3 is the
// first evaluation error. The text returned lies in the engine's single message buffer, so the
// next call overwrites it.
const char *sExprGetErrorMessage(ExpressionEngine *engine, int index) {
    if (!engine || index < 0) return nullptr;
    const size_t i = static_cast<size_t>(index);
    const size_t nCompile = engine->compileErrors.size();
    const ExprError *error = nullptr;
    const char *english = nullptr;
    if (i < nCompile) {
        error = &engine->compileErrors[i];
        english = compileMessage(error->code);
    } else if (i - nCompile < engine->evalErrors.size()) {
        error = &engine->evalErrors[i - nCompile];
        english = evaluationMessage(error->code);
    } else {
        return nullptr;
    }
    try {
        // kErrNotANumber has the same number, 3, as kErrOperandExpected, so the position in the
        // lists must also be tested before the second text is used. A note is taken as it is,
        // without formatting, so a percent sign in it stays literal.
        std::string text = error->code == kErrNote ? error->text
                           : error->code == kErrNotANumber && i >= nCompile
                               ? strCnvMessage(english, error->text.c_str(), error->value.c_str())
                               : strCnvMessage(english, error->text.c_str());
        if (!error->label.empty()) text = error->label + ": " + text;
        sStrCopyN(engine->message, text.c_str(), sizeof engine->message);
    } catch (...) {
        // If building the text fails, the bare template is copied into the fixed buffer instead,
        // with its %s left unfilled.
        sStrCopyN(engine->message, english, sizeof engine->message);
    }
    return engine->message;
}

// Only the error lists are emptied; compiled expressions and their indexes stay valid, and error
// indexes start again at 0.
void vExprClearErrors(ExpressionEngine *engine) {
    if (!engine) return;
    engine->compileErrors.clear();
    engine->evalErrors.clear();
}

int iExprGetFunctionCount(const ExpressionEngine *engine) {
    return engine ? static_cast<int>(engine->functions.size()) : 0;
}

const char *sExprGetFunctionName(const ExpressionEngine *engine, int index) {
    if (!engine || index < 0 || static_cast<size_t>(index) >= engine->functions.size())
        return nullptr;
    // The pointer refers to the string inside the table entry, so it must not be used after the
    // engine is freed or another function is added, which may move the entries.
    return engine->functions.name(static_cast<size_t>(index)).c_str();
}
