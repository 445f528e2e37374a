// Tokenizer and shunting-yard compiler of the expression language.
#include <charconv>
#include <cmath>
#include <limits>

#include "xref/expr_engine.h"

namespace xref {

namespace {

// Letters of Windows-1252 besides ASCII: the Latin-1 letters (without the multiplication
// and division signs) and the letters of the 0x80-0x9F block. Built at compile time, so
// there is nothing to make at run time and nothing to race on.
struct LetterTable {
    // Indexed by the byte value from 0 to 255, so a plain char above 0x7F has to be converted to
    // unsigned char before the lookup.
    bool letter[256] = {};
    constexpr LetterTable() {
        for (int c = 'A'; c <= 'Z'; ++c) letter[c] = true;
        for (int c = 'a'; c <= 'z'; ++c) letter[c] = true;
        // f-hook, modifier circumflex, S/OE/Z caron, s/oe/z caron, Y diaeresis.
        for (int c : {0x83, 0x88, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F}) letter[c] = true;
        // Feminine and masculine ordinals, micro sign.
        for (int c : {0xAA, 0xB5, 0xBA}) letter[c] = true;
        for (int c = 0xC0; c <= 0xFF; ++c) letter[c] = c != 0xD7 && c != 0xF7;
    }
};
constexpr LetterTable kLetters;

// Line breaks and '%' are not in this set, so they stay inside a word: "1\n" is not read as the
// number 1 but as one invalid token.
bool isDelimiter(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '+':
    case '-':
    case '*':
    case '/':
    case '(':
    case ')':
    case ',':
        return true;
    default:
        return false;
    }
}

bool isOperatorChar(char c) { return c != ' ' && c != '\t' && isDelimiter(c); }

// Wider than the blanks between tokens; it serves to trim the text after an opening '%'.
bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The blank is accepted for names between '%' signs, such as "%my size%"; a bare word ends at a
// blank and cannot hold one. Empty text, a leading digit ("5abc") or a sign inside ("%a-b%") gives
// Invalid.
TokenKind classify(std::string_view text) {
    if (text.empty()) return TokenKind::Invalid;
    auto first = static_cast<unsigned char>(text[0]);
    if (!exprIsLetter(first) && first != '_') return TokenKind::Invalid;
    for (char ch : text.substr(1)) {
        auto c = static_cast<unsigned char>(ch);
        if (!exprIsLetter(c) && !exprIsDigit(c) && c != '_' && c != '.' && c != ' ')
            return TokenKind::Invalid;
    }
    return TokenKind::Name;
}

// Decimal position of the leading significant digit of a literal that from_chars
// refused as out of range: above 0 the literal overflows, otherwise it underflows.
long magnitudeOf(std::string_view text) {
    // "12e400" gives 2 + 400 = 402, an overflow; "0.001e-400" has two zeros before its first
    // significant digit and gives -2 - 400 = -402, an underflow.
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    long intDigits = 0, leadingFractionZeros = 0;
    bool significant = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (text[i] != '0') significant = true;
        if (significant) ++intDigits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (text[i] != '0') significant = true;
            if (!significant) ++leadingFractionZeros;
        }
    }
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // The digits go on being skipped, but the value stops growing once it reaches 100000. It
        // can reach 999999 at most, so a very long exponent cannot overflow the long.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        if (negative) exponent = -exponent;
    }
    return (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
}

}  // namespace

bool exprIsLetter(unsigned char c) { return kLetters.letter[c]; }
bool exprIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns the number of characters read, or 0 with *value untouched when text does not begin with
// a number. Text may follow the number; judging what comes next is left to the caller.
size_t exprReadNumber(std::string_view text, double *value, bool *outOfRange) {
    double v = 0.0;
    *outOfRange = false;
    // from_chars ignores the locale, skips no leading blanks and takes no leading '+', but it does
    // accept "inf" and "nan".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                     std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0;
    size_t n = static_cast<size_t>(end - text.data());
    if (ec == std::errc::result_out_of_range) {
        *outOfRange = true;
        bool negative = !text.empty() && text[0] == '-';
        // from_chars leaves v unchanged when the literal is out of range, so the value is chosen
        // here: "1e400" becomes infinity, "1e-400" becomes 0. The sign is applied afterwards.
        v = magnitudeOf(text.substr(0, n)) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) v = -v;
    }
    *value = v;
    return n;
}

// ---- Tokenizer --------------------------------------------------------------------------

bool ExpressionTokenizer::next(ExpressionToken &token) {
    // A pushed-back token is handed out again without moving pos_, which already stands behind it.
    if (hasPushed_) {
        hasPushed_ = false;
        token = pushed_;
        return true;
    }
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ >= text_.size()) return false;
    token = ExpressionToken{};
    token.position = pos_;
    const char c = text_[pos_];
    // Operators are tested before numbers, so "-5" comes out as "-" and 5, and the compiler
    // decides whether the minus is unary or binary.
    if (isOperatorChar(c)) {
        token.kind = TokenKind::Operator;
        token.text = text_.substr(pos_, 1);
        ++pos_;
        return true;
    }
    std::string_view rest = text_.substr(pos_);
    double value = 0.0;
    bool outOfRange = false;
    size_t n = exprReadNumber(rest, &value, &outOfRange);
    // A number counts only when it fills the whole word. In "info" the reader takes "inf", but the
    // 'o' after it is no delimiter, so the word goes on to be classified as a name; "2e" ends up
    // invalid the same way.
    if (n > 0 && (n == rest.size() || isDelimiter(rest[n]))) {
        token.kind = TokenKind::Number;
        token.text = rest.substr(0, n);
        token.value = value;
        pos_ += n;
        return true;
    }
    if (c == '%') {
        // The search starts at 1 to pass the opening sign. For "%ab% + 1" close is 3, the name is
        // "ab" and pos_ moves on by 4. Without a closing sign the rest of the text becomes one
        // invalid token.
        size_t close = rest.find('%', 1);
        if (close == std::string_view::npos) {
            token.kind = TokenKind::Invalid;
            token.text = rest;
            pos_ = text_.size();
            return true;
        }
        // Only leading white space is dropped; a blank before the closing '%' remains part of the
        // name.
        size_t start = 1;
        while (start < close && isWhite(rest[start])) ++start;
        token.text = rest.substr(start, close - start);
        token.kind = classify(token.text);
        pos_ += close + 1;
        return true;
    }
    // The first character is neither a blank nor an operator here, so len ends at 1 or more and
    // each call moves forward.
    size_t len = 0;
    while (len < rest.size() && !isDelimiter(rest[len])) ++len;
    token.text = rest.substr(0, len);
    token.kind = classify(token.text);
    pos_ += len;
    return true;
}

// There is a single push-back slot, so repeated peeks see the same token. At the end of the text
// nothing is pushed back.
bool ExpressionTokenizer::peek(ExpressionToken &token) {
    if (!next(token)) return false;
    pushBack(token);
    return true;
}

// ---- Compiler ---------------------------------------------------------------------------

namespace {

// Marks a grouping "(" on the operator stack and is not written to the code. It must differ from
// every real opcode, because the unwinding loops recognise the bracket by this value.
constexpr uint16_t kOpParenthesis = 0;
// Above the binary levels 1 and 2, so in "-2 * 3" the negation is written out before the
// multiplication.
constexpr int kPrecedenceUnary = 8;

bool isOperatorToken(const ExpressionToken &t, char c) {
    return t.kind == TokenKind::Operator && t.text.size() == 1 && t.text[0] == c;
}

}  // namespace

// Always throws. The callers rely on that: the Invalid case in compile has no break and would
// otherwise run on into the Number case.
void ExpressionCompiler::fail(int code, const ExpressionToken &token, std::string text) {
    throw ExpressionCompilationException(code, token.position, std::move(text));
}

// Writes postfix code: operands go out at once, operators wait on operators_ until one that binds
// no tighter, a comma, a closing bracket or the end releases them. "1 + 2 * 3" becomes 1, 2, 3,
// multiply, add. expectOperand_ tells whether an operand or an operator may come next. The stacks
// are cleared first because a compile that failed by throwing leaves its entries behind.
void ExpressionCompiler::compile(std::string_view text, CompiledExpression &out) {
    out.code.clear();
    out_ = &out;
    operators_.clear();
    calls_.clear();
    expectOperand_ = true;
    ExpressionTokenizer tokenizer(text);
    // Points at a local, so it is valid only during this call; functionCall reads the tokens after
    // a function's name through it.
    tokenizer_ = &tokenizer;

    ExpressionToken t;
    while (tokenizer.next(t)) {
        switch (t.kind) {
        case TokenKind::Invalid:
            fail(kErrInvalidToken, t, std::string(t.text));
        case TokenKind::Number: {
            if (!expectOperand_) fail(kErrOperatorExpected, t, "");
            int index = constants_.addLiteral(t.value);
            if (index < 0) fail(kErrConstantLimit, t, "");
            // An operand takes two code words, the opcode and then its table index; the opcode
            // says which table the index belongs to.
            emit(kOpConstant);
            emit(static_cast<uint16_t>(index));
            expectOperand_ = false;
            break;
        }
        case TokenKind::Name: {
            ExpressionToken after;
            // Blanks before the "(" do not matter, so "sqrt (4)" is a call too. Without a "(" even
            // a function's name is looked up as a constant or variable.
            bool isCall = tokenizer.peek(after) && isOperatorToken(after, '(');
            if (!expectOperand_) fail(kErrOperatorExpected, t, "");
            std::string name(t.text);
            if (isCall) {
                functionCall(t);
                break;
            }
            // Constants are searched first, so an attribute with a constant's name, such as PI,
            // cannot be reached, not even as "%PI%".
            int index = constants_.find(name);
            if (index >= 0) {
                emit(kOpConstant);
            } else {
                // A full table refuses even a name it holds: the limit is checked
                // before the lookup.
                if (variables_.size() >= kExprTableMax) fail(kErrVariableLimit, t, name);
                index = variables_.add(name, std::numeric_limits<double>::quiet_NaN());
                if (index < 0) fail(kErrVariableLimit, t, name);
                emit(kOpVariable);
            }
            emit(static_cast<uint16_t>(index));
            expectOperand_ = false;
            break;
        }
        case TokenKind::Operator:
            switch (t.text[0]) {
            case '(':
                if (!expectOperand_) fail(kErrOperatorExpected, t, "");
                operators_.push_back({"(", 0, kOpParenthesis});
                break;
            case ')':
                if (expectOperand_) fail(kErrOperandExpected, t, "");
                closeParenthesis(t);
                break;
            case ',':
                // Tested before the operand check, so a comma outside any call is reported as an
                // unexpected token whatever stands before it.
                if (calls_.empty()) fail(kErrUnexpectedToken, t, ",");
                if (expectOperand_) fail(kErrOperandExpected, t, "");
                argumentSeparator(t);
                break;
            case '-':
                // The unary minus releases nothing from the stack, since its operand is still to
                // come, and expectOperand_ stays true, so "2 * -3" and "--2" both compile.
                if (expectOperand_)
                    operators_.push_back({"-", kPrecedenceUnary, kOpNegate});
                else
                    binaryOperator(t, 1, kOpSubtract);
                break;
            // There is no unary plus: "+5" fails in binaryOperator for want of a left operand.
            case '+':
                binaryOperator(t, 1, kOpAdd);
                break;
            case '*':
                binaryOperator(t, 2, kOpMultiply);
                break;
            case '/':
                binaryOperator(t, 2, kOpDivide);
                break;
            }
            break;
        }
    }
    // A text that ends in an operator (or holds nothing) would only fail when evaluated,
    // for every object: it is refused here, where its table is read.
    const ExpressionToken end{TokenKind::Invalid, {}, 0.0, text.size()};
    if (expectOperand_) fail(kErrOperandExpected, end, "");
    // What is left goes out from the top down. An opening bracket or call still on the stack was
    // not closed, as in "(1 + 2".
    while (!operators_.empty()) {
        const OperatorEntry &top = operators_.back();
        if (top.opcode == kOpParenthesis || top.opcode == kOpCall) fail(kErrParenthesis, end, "");
        emit(top.opcode);
        operators_.pop_back();
    }
    tokenizer_ = nullptr;
    out_ = nullptr;
}

// Operators of equal precedence group to the left: the stacked one is written out
// before the new one, so 10 - 4 - 3 is (10 - 4) - 3. "(" and call entries (precedence
// 0) are never passed.
void ExpressionCompiler::binaryOperator(const ExpressionToken &token, int precedence,
                                        uint16_t opcode) {
    if (expectOperand_) fail(kErrOperandExpected, token, "");
    while (!operators_.empty()) {
        const OperatorEntry &top = operators_.back();
        if (top.opcode == kOpParenthesis || top.opcode == kOpCall) break;
        // In "2 * 3 + 4" the stacked "*" (2) goes out before "+" (1) is pushed; in "1 + 2 * 3" the
        // "+" stays and waits below the "*".
        if (top.precedence < precedence) break;
        // top refers into the stack, so it has to be used before pop_back.
        emit(top.opcode);
        operators_.pop_back();
    }
    operators_.push_back({std::string(token.text), precedence, opcode});
    expectOperand_ = true;
}

void ExpressionCompiler::functionCall(const ExpressionToken &nameToken) {
    std::string name(nameToken.text);
    int index = functions_.find(name);
    if (index < 0) fail(kErrUnknownFunction, nameToken, name);
    int arity = functions_.arity(static_cast<size_t>(index));
    ExpressionToken paren;
    tokenizer_->next(paren);  // the "(" that peek saw
    // remaining counts the commas still due: 1 for a function of two arguments. The call gets an
    // entry on both stacks, and the one on operators_ also stands for its "(", so both must be
    // removed together.
    calls_.push_back({name, index, arity > 0 ? arity - 1 : 0});
    operators_.push_back({name, 0, kOpCall});
    // The arguments are compiled by the main loop in compile; closeParenthesis finishes the call
    // when its ")" arrives.
    if (arity >= 1) {
        expectOperand_ = true;
        return;
    }
    // A function without arguments is closed here, because the main loop refuses a ")" while an
    // operand is expected.
    ExpressionToken close;
    if (!tokenizer_->next(close)) fail(kErrParenthesis, paren, "");
    if (!isOperatorToken(close, ')')) fail(kErrTooManyArguments, close, name);
    closeParenthesis(close);
}

void ExpressionCompiler::argumentSeparator(const ExpressionToken &token) {
    CallEntry &call = calls_.back();
    if (call.remaining <= 0) fail(kErrTooManyArguments, token, call.name);
    --call.remaining;
    // Writes out the pending operators of the argument just ended, the addition in "power(1 + 2,
    // 3)", and leaves the call entry in place for the next one.
    for (;;) {
        if (operators_.empty()) fail(kErrParenthesis, token, "");
        const OperatorEntry &top = operators_.back();
        if (top.opcode == kOpCall) break;
        // The comma stands inside a grouping bracket within the call, as in "power((1, 2))".
        if (top.opcode == kOpParenthesis) fail(kErrParenthesis, token, "");
        emit(top.opcode);
        operators_.pop_back();
    }
    expectOperand_ = true;
}

void ExpressionCompiler::closeParenthesis(const ExpressionToken &token) {
    for (;;) {
        if (operators_.empty()) fail(kErrParenthesis, token, "");
        // A copy, unlike in the other loops, because the entry is popped before it is examined.
        const OperatorEntry top = operators_.back();
        operators_.pop_back();
        if (top.opcode == kOpParenthesis) break;
        if (top.opcode == kOpCall) {
            if (calls_.empty()) fail(kErrParenthesis, token, "");
            const CallEntry call = calls_.back();
            // Commas are still due, as in "power(2)".
            if (call.remaining != 0) fail(kErrNotEnoughArguments, token, call.name);
            // The call follows the code of its arguments and carries only the function's index,
            // not an argument count.
            emit(kOpCall);
            emit(static_cast<uint16_t>(call.index));
            calls_.pop_back();
            break;
        }
        emit(top.opcode);
    }
    // A closed group or call counts as an operand, so a "-" after it subtracts and a number right
    // after it is refused.
    expectOperand_ = false;
}

}  // namespace xref
