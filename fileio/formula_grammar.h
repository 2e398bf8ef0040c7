// The grammar of the formula texts that the Excel and the WK3 writers
// compile: the program's Lotus-compatible spelling of a formula as cells
// print it for editing in Lotus mode, read by recursive descent with the
// program's precedence, lowest first: #OR#, #AND#, "&", "=" and "<>", the
// orderings, "+" and "-", "*" and "/", the prefix signs and #NOT#, "^", the
// postfix "%". Every level reads left to right; a sign binds looser than
// "^" (-2^2 is -(2^2)).
//
// The grammar reads the text; what goes into the file comes from an
// emitter, which has the code of a part of the formula as its Code type
// and these members (each may end the compile with fail_formula_compile):
//   void binary(Code* left, const Code& right, FormulaTextOperator op);
//   bool cancels(Code* left, char op, const Code& right);
//        a "+" or "-" with a constant that undoes what the emitter added
//        after a call: true when it dropped that from left (nothing more is
//        written for the operator)
//   void sign(Code* operand, char sign);      "-" or "+" before the operand
//   void logical_not(Code* operand);
//   void parentheses(Code* inner);
//   void percent(Code* operand);              the postfix "%"
//   void number(Code* out, double value);
//   void string(Code* out, const std::string& text);   the text's bytes
//   void name_or_string(Code* out, const std::string& word);
//   void reference(Code* out, const FormulaReference& reference);
//   bool knows_function(const std::string& name);      upper case
//   bool missing_argument(Code* out);  an empty argument: false refuses it
//   Code call(const std::string& spelled, std::vector<Code> args);
#pragma once
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formula/expr_parser.h"
#include "model/qlg_error.h"
#include "model/range_name.h"

struct Workbook;

// Ends a compile at its first error, after the report; caught by
// FormulaGrammar::compile.
struct FormulaCompileFailure {};
// Reports the message through report_formula_error ("Cell %s, %s") and ends
// the compile.
[[noreturn]] void fail_formula_compile(int message);
// Reports "Invalid operator : %c" with the character and ends the compile.
[[noreturn]] void fail_formula_operator(char c);
// The same with the operator as the user writes it (one or more characters).
[[noreturn]] void fail_formula_operator_text(const std::string& spelled);
// "Invalid operator : %c" with the operator as the user writes it.
std::string invalid_operator_message(const std::string& spelled);

// The binary operators, lowest binding first.
enum class FormulaTextOperator {
    Or, And, Concatenate, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Add, Subtract, Multiply, Divide,
    Power
};

// A cell corner as written: its sheet (the formula's own sheet when the
// text names none), 1-based row, 0-based column and the relative marks.
struct FormulaCorner {
    bool has_sheet = false;
    int sheet = 0;
    int row = 0, column = 0;
    bool row_relative = true, column_relative = true;
};
// A cell (last equal to first) or a range as written.
struct FormulaReference {
    FormulaCorner first, last;
    bool area = false;
};

// A cell corner of a formula text at the cursor: "$", one to three column
// letters, "$", a row 1..16384, ending where a word cannot go on (a column
// past IV is given as it is, for the caller to refuse). False with the
// cursor unchanged when there is none.
bool read_formula_corner(const char** cursor, int* row, int* column, bool* row_relative, bool* column_relative);

// Whether an operand starts at the text, after blanks: a "%" before one is
// the program's remainder operator, which Excel and Lotus code lack; a "%"
// before anything else is the postfix percent.
bool formula_operand_follows(const char* text);

// The reading of the text that does not depend on the file: blanks, words,
// numbers, strings, quoted names and references. Each moves the cursor past
// what it read.
struct FormulaReader {
    const char* p;
    Workbook* book;  // for sheet names; may be null
    int sheet;       // of the formula

    void blanks();
    // The word (upper-case letters, any case in the text) and the blanks
    // after it.
    bool keyword(const char* word);
    double number();
    // A string constant: the printer's backslash escapes decoded.
    std::string string_constant();
    // A name in single quotes (backslash escapes taken as the next
    // character).
    std::string quoted_name();
    // A cell or a range (two corners with ".."), sheet parts included;
    // false with the cursor unchanged when none starts here. A column past
    // IV is refused.
    bool reference(FormulaReference* out);
};

template <class Emitter>
class FormulaGrammar {
public:
    using Code = typename Emitter::Code;

    FormulaGrammar(Emitter* emitter, const char* text, Workbook* book, int sheet)
        : emit_(emitter), in_{text, book, sheet} {}

    // Compiles the text (its first character, the "=", and the blanks
    // after it are skipped) into out. False after a report.
    bool compile(Code* out) {
        try {
            if (*in_.p) ++in_.p;
            in_.blanks();
            Code code = expression();
            in_.blanks();
            if (*in_.p) fail_formula_operator(*in_.p);
            *out = std::move(code);
            return true;
        } catch (const FormulaCompileFailure&) {
            return false;
        }
    }

private:
    Emitter* emit_;
    FormulaReader in_;
    int depth_ = 0;

    // Nesting is bounded: a deep text ends with a report, not a deep stack.
    struct Nest {
        FormulaGrammar* g;
        explicit Nest(FormulaGrammar* grammar) : g(grammar) {
            if (++g->depth_ > MAX_FORMULA_NESTING) {
                --g->depth_;
                fail_formula_compile(FN_ERR_RECUR_TOO_DEEP);
            }
        }
        ~Nest() { --g->depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    const char*& p() { return in_.p; }

    Code expression() {
        Nest nest(this);
        Code left = and_level();
        while (in_.keyword("#OR#")) emit_->binary(&left, and_level(), FormulaTextOperator::Or);
        return left;
    }

    Code and_level() {
        Code left = concatenation();
        while (in_.keyword("#AND#")) emit_->binary(&left, concatenation(), FormulaTextOperator::And);
        return left;
    }

    Code concatenation() {
        Code left = equality();
        while (*p() == '&') {
            ++p();
            in_.blanks();
            emit_->binary(&left, equality(), FormulaTextOperator::Concatenate);
        }
        return left;
    }

    Code equality() {
        Code left = relation();
        for (;;) {
            FormulaTextOperator op;
            if (p()[0] == '<' && p()[1] == '>') {
                op = FormulaTextOperator::NotEqual;
                p() += 2;
            } else if (p()[0] == '=') {
                op = FormulaTextOperator::Equal;
                ++p();
            } else {
                return left;
            }
            in_.blanks();
            emit_->binary(&left, relation(), op);
        }
    }

    Code relation() {
        Code left = additive();
        for (;;) {
            FormulaTextOperator op;
            const char* q = p();
            if (q[0] == '<' && q[1] == '=') {
                op = FormulaTextOperator::LessEqual;
                p() += 2;
            } else if (q[0] == '>' && q[1] == '=') {
                op = FormulaTextOperator::GreaterEqual;
                p() += 2;
            } else if (q[0] == '<' && q[1] != '>') {
                op = FormulaTextOperator::Less;
                ++p();
            } else if (q[0] == '>') {
                op = FormulaTextOperator::Greater;
                ++p();
            } else {
                return left;
            }
            in_.blanks();
            emit_->binary(&left, additive(), op);
        }
    }

    Code additive() {
        Code left = term();
        while (*p() == '+' || *p() == '-') {
            const char op = *p()++;
            in_.blanks();
            Code right = term();
            if (emit_->cancels(&left, op, right)) continue;
            emit_->binary(&left, right, op == '+' ? FormulaTextOperator::Add : FormulaTextOperator::Subtract);
        }
        return left;
    }

    Code term() {
        Code left = prefix();
        for (;;) {
            FormulaTextOperator op;
            if (p()[0] == '*' && p()[1] != '*') {
                op = FormulaTextOperator::Multiply;
            } else if (p()[0] == '/') {
                op = FormulaTextOperator::Divide;
            } else {
                return left;
            }
            ++p();
            in_.blanks();
            emit_->binary(&left, prefix(), op);
        }
    }

    // One sign or #NOT# before a power, written after its operand.
    Code prefix() {
        if (*p() == '-' || *p() == '+') {
            Nest nest(this);
            const char sign = *p()++;
            in_.blanks();
            Code operand = prefix();
            emit_->sign(&operand, sign);
            return operand;
        }
        if (in_.keyword("#NOT#")) {
            Nest nest(this);
            Code operand = prefix();
            emit_->logical_not(&operand);
            return operand;
        }
        return power();
    }

    Code power() {
        Code left = postfix();
        while (*p() == '^') {
            ++p();
            in_.blanks();
            emit_->binary(&left, postfix(), FormulaTextOperator::Power);
        }
        return left;
    }

    // A "%" after an operand is the postfix percent; before another operand
    // it is the remainder, which the files lack.
    Code postfix() {
        Code operand = primary();
        if (*p() == '%') {
            ++p();
            if (formula_operand_follows(p())) fail_formula_operator('%');
            in_.blanks();
            emit_->percent(&operand);
        }
        return operand;
    }

    Code primary() {
        if (*p() == '(') {
            ++p();
            in_.blanks();
            Code inner = expression();
            if (*p() != ')') fail_formula_compile(XLS_MISSING_RPAREN);
            ++p();
            in_.blanks();
            emit_->parentheses(&inner);
            return inner;
        }
        Code code = operand();
        in_.blanks();
        return code;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    Code operand() {
        Code code;
        const char c = *p();
        if (is_digit(c) || (c == '.' && is_digit(p()[1]))) {
            emit_->number(&code, in_.number());
            return code;
        }
        if (c == '@') {
            ++p();
            const char* start = p();
            while (is_digit(*p()) || is_ascii_letter(*p()) || *p() == '@' || *p() == '_' || *p() == '$' ||
                   static_cast<unsigned char>(*p()) >= 160)
                ++p();
            return call(std::string(start, p()));
        }
        FormulaReference reference;
        if (in_.reference(&reference)) {
            emit_->reference(&code, reference);
            return code;
        }
        if (c == '"') {
            emit_->string(&code, in_.string_constant());
            return code;
        }
        if (c == '\'') {
            // A quoted name; with "(" after it the call of a function that
            // is not a built-in.
            const std::string text = in_.quoted_name();
            if (followed_by_call()) return call(text);
            emit_->name_or_string(&code, text);
            return code;
        }
        if (is_range_name_char(static_cast<unsigned char>(c))) {
            // A word: a name, or a function written without "@" when "("
            // follows.
            const char* start = p();
            while (is_range_name_char(static_cast<unsigned char>(*p())) && !(p()[0] == '.' && p()[1] == '.')) ++p();
            const std::string word(start, p());
            if (followed_by_call()) return call(word);
            emit_->name_or_string(&code, word);
            return code;
        }
        fail_formula_operator(c);
    }

    bool followed_by_call() const {
        const char* after = in_.p;
        while (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r') ++after;
        return *after == '(';
    }

    // The arguments in parentheses (none without them); an empty one is the
    // emitter's to take or refuse.
    Code call(const std::string& spelled) {
        std::string name = spelled;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!emit_->knows_function(name)) fail_formula_compile(XLS_UNSUPPORTED_FUNCTION);
        std::vector<Code> args;
        in_.blanks();
        if (*p() == '(') {
            ++p();
            in_.blanks();
            if (*p() == ')') {
                ++p();
            } else {
                for (;;) {
                    Code missing;
                    if ((*p() == ',' || *p() == ')') && emit_->missing_argument(&missing)) {
                        args.push_back(std::move(missing));
                    } else {
                        args.push_back(expression());
                    }
                    in_.blanks();
                    if (*p() == ',') {
                        ++p();
                        in_.blanks();
                        continue;
                    }
                    if (*p() == ')') {
                        ++p();
                        break;
                    }
                    if (!*p()) fail_formula_compile(XLS_MISSING_RPAREN);
                    fail_formula_compile(XLS_MISSING_COMMA);
                }
            }
        }
        return emit_->call(spelled, std::move(args));
    }
};
