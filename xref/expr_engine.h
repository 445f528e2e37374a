// Inside the expression engine: tokenizer, shunting-yard compiler, symbol tables,
// bytecode and value stack. This is the one place of the module with classes and
// exceptions; the plain functions of xref/expr.h catch every exception.
//
// Bytecode (16-bit words): 1 add, 2 subtract, 3 multiply, 4 divide, 5 negate,
// 6 i push constant i, 7 i push variable i, 8 i call function i.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xref/expr.h"

namespace xref {

// Indexes are 16-bit, so every table holds at most this many entries.
inline constexpr size_t kExprTableMax = 65535;

enum ExprOpcode : uint16_t {
    kOpAdd = 1,
    kOpSubtract = 2,
    kOpMultiply = 3,
    kOpDivide = 4,
    kOpNegate = 5,
    kOpConstant = 6,
    kOpVariable = 7,
    kOpCall = 8,
};

// Compile error codes.
enum ExprCompileCode {
    kErrInvalidToken = 0,
    kErrUnexpectedToken = 1,
    kErrOperatorExpected = 2,
    kErrOperandExpected = 3,
    kErrUnknownFunction = 4,
    kErrParenthesis = 5,
    kErrTooManyArguments = 6,
    kErrNotEnoughArguments = 7,
    kErrVariableLimit = 8,
    kErrConstantLimit = 9,
};

// Evaluation error codes.
enum ExprEvalCode {
    kErrStackEmpty = 0,
    kErrUndefinedValue = 1,
    // The result is not a finite number (sqrt(-1), 1 / 0): no text would mean anything.
    kErrNotFinite = 2,
    // An attribute an expression reads holds text that is no number ("5abc", "12,5"):
    // reading its leading digits would give a wrong result.
    kErrNotANumber = 3,
    // The result's text is longer than the caller's buffer holds (1e300): a cut number
    // would be another number.
    kErrResultTooLong = 4,
};

// Not an error of the engine's own: a note of its user (a table's rule left out, a rule
// that never matches), listed with the compile errors; the text is the whole message.
inline constexpr int kErrNote = 100;

class ExpressionCompilationException : public std::runtime_error {
public:
    ExpressionCompilationException(int code, size_t position, std::string text)
        : std::runtime_error("ExpressionCompilationException"), code(code),
          position(position), text(std::move(text)) {}
    int code;
    size_t position;
    std::string text;
};

class ExpressionEvaluationException : public std::runtime_error {
public:
    ExpressionEvaluationException(int code, std::string name, std::string value = {})
        : std::runtime_error("ExpressionEvaluationException"), code(code),
          name(std::move(name)), value(std::move(value)) {}
    int code;
    std::string name;
    std::string value;  // kErrNotANumber: the attribute's text
};

// Windows-1252 character classes of names (never the process locale).
bool exprIsLetter(unsigned char c);
bool exprIsDigit(unsigned char c);

enum class TokenKind { Invalid = 0, Operator = 1, Number = 2, Name = 3 };

struct ExpressionToken {
    TokenKind kind = TokenKind::Invalid;
    std::string_view text;
    double value = 0.0;
    size_t position = 0;
};

// Reads a locale-free number at the start of text: the count of characters read (0 when
// none) and the value. Out-of-range literals read as 0 or an infinity by their
// magnitude; *outOfRange tells them apart.
size_t exprReadNumber(std::string_view text, double *value, bool *outOfRange);

class ExpressionTokenizer {
public:
    explicit ExpressionTokenizer(std::string_view text) : text_(text) {}
    bool next(ExpressionToken &token);
    bool peek(ExpressionToken &token);
    void pushBack(const ExpressionToken &token) {
        pushed_ = token;
        hasPushed_ = true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    ExpressionToken pushed_;
    bool hasPushed_ = false;
};

class ExpressionStack {
public:
    void push(double v) { values_.push_back(v); }
    double pop() {
        if (values_.empty()) throw ExpressionEvaluationException(kErrStackEmpty, "");
        double v = values_.back();
        values_.pop_back();
        return v;
    }
    size_t size() const { return values_.size(); }
    void clear() { values_.clear(); }

private:
    std::vector<double> values_;
};

// Names to 16-bit indexes and values by index. Constants also hold nameless literals.
class SymbolTable {
public:
    // Index of name, -1 when absent.
    int find(const std::string &name) const;
    // Adds a named entry (the existing index for a known name); -1 when the table is
    // full.
    int add(const std::string &name, double value);
    // A nameless entry for a literal, shared by equal values; -1 when a new value finds
    // the table full.
    int addLiteral(double value);
    size_t size() const { return values_.size(); }
    double value(size_t i) const { return values_[i]; }
    void setValue(size_t i, double v) { values_[i] = v; }
    void setAll(double v);
    // Names in index order, empty for literals.
    const std::vector<std::string> &names() const { return names_; }

private:
    std::map<std::string, uint16_t> byName_;
    std::map<uint64_t, uint16_t> byBits_;
    std::vector<double> values_;
    std::vector<std::string> names_;
};

class FunctionTable {
public:
    using Callable = std::function<void(ExpressionStack &)>;
    // The existing index for a known name; -1 when the table is full.
    int add(const std::string &name, Callable fn, int arity);
    int find(const std::string &name) const;
    size_t size() const { return entries_.size(); }
    const std::string &name(size_t i) const { return entries_[i].name; }
    int arity(size_t i) const { return entries_[i].arity; }
    void call(size_t i, ExpressionStack &stack) const { entries_[i].fn(stack); }

private:
    struct Entry {
        std::string name;
        Callable fn;
        int arity;
    };
    std::map<std::string, uint16_t> byName_;
    std::vector<Entry> entries_;
};

struct CompiledExpression {
    std::vector<uint16_t> code;
    // Runs on the stack with the engine's tables; throws ExpressionEvaluationException.
    void execute(ExpressionStack &stack, const SymbolTable &variables,
                 const SymbolTable &constants, const FunctionTable &functions) const;
};

class ExpressionCompiler {
public:
    ExpressionCompiler(SymbolTable &variables, SymbolTable &constants,
                       const FunctionTable &functions)
        : variables_(variables), constants_(constants), functions_(functions) {}
    // Compiles text into out (cleared first); throws ExpressionCompilationException.
    void compile(std::string_view text, CompiledExpression &out);

private:
    struct OperatorEntry {
        std::string text;
        int precedence;
        uint16_t opcode;
    };
    struct CallEntry {
        std::string name;
        int index;
        int remaining;  // arguments still expected
    };
    [[noreturn]] void fail(int code, const ExpressionToken &token, std::string text);
    void emit(uint16_t word) { out_->code.push_back(word); }
    void binaryOperator(const ExpressionToken &token, int precedence, uint16_t opcode);
    void functionCall(const ExpressionToken &name);
    void argumentSeparator(const ExpressionToken &token);
    void closeParenthesis(const ExpressionToken &token);

    SymbolTable &variables_;
    SymbolTable &constants_;
    const FunctionTable &functions_;
    CompiledExpression *out_ = nullptr;
    std::vector<OperatorEntry> operators_;
    std::vector<CallEntry> calls_;
    ExpressionTokenizer *tokenizer_ = nullptr;
    bool expectOperand_ = true;
};

struct ExprError {
    int code;
    std::string text;
    std::string value;  // a second text of the message (kErrNotANumber)
    std::string label;  // where the expression stands (its table and rule), or ""
};

}  // namespace xref

struct ExpressionEngine {
    ExpressionEngine();
    void registerBuiltins();
    // Throw ExpressionCompilationException / ExpressionEvaluationException.
    int compile(std::string_view text, std::string label = {});
    void check(std::string_view text) const;
    double evaluate(int index, const AttributeList *attrs);

    xref::SymbolTable variables;
    xref::SymbolTable constants;
    xref::FunctionTable functions;
    xref::ExpressionStack stack;
    std::vector<xref::CompiledExpression> compiled;
    std::vector<std::string> labels;  // of each compiled expression, for its errors
    std::vector<xref::ExprError> compileErrors;
    std::vector<xref::ExprError> evalErrors;
    char message[512] = {};
};
