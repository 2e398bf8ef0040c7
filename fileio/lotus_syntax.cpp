#include "fileio/lotus_syntax.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "fileio/lotus_grammar.h"
#include "fileio/old_syntax.h"
#include "formula/scanner.h"
#include "model/cell.h"
#include "model/date.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"

namespace {

struct Token {
    uint32_t code;
    std::string text;  // the scanner's text of a word, a string or a number
    size_t start, end;
};

// The tokens of the text after its "=". The scanner reads it outside Lotus
// mode, as the old syntax is respelled: "^" then comes as T_CARET, which
// the text's spelling uses for the power, and "!" as T_BANG. False at a
// character the scanner refuses or a comment.
bool scan(int workbook, int sheet, const std::string& text, std::vector<Token>* out) {
    Workbook* book = workbook_by_number(workbook);
    const int lotus = book ? book->lotus_mode : 0;
    if (book) book->lotus_mode = 0;
    start_formula_scan(text.c_str());
    bool read = true;
    for (;;) {
        FormulaToken token;
        next_formula_token(&token, workbook, sheet);
        const uint32_t code = token.code;
        if (code != T_END_OF_EXPR && code != T_ERROR && code != T_COMMENT)
            out->push_back(Token{code, token.text ? token.text : "", token.position, formula_scan_position()});
        free_token_text(&token);
        if (code == T_END_OF_EXPR) break;
        if (code == T_ERROR || code == T_COMMENT) {
            read = false;
            break;
        }
    }
    if (book) book->lotus_mode = lotus;
    return read;
}

enum class Kind { LEAF, GROUP, PREFIX, BINARY, PERCENT, CALL };

// A part of the formula as the program's grammar reads it: its tokens, and
// its operands as other nodes.
struct Node {
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    size_t first = 0, last = 0;  // its tokens
    LotusOperator op = LotusOperator::Add;
    bool logical_not = false;
    size_t operator_token = 0;  // of a binary or prefix operator
    std::vector<int> operands;
    std::vector<size_t> punctuation;  // of a call: "(", the separators, ")"
    // Of a reference: the text spans of its sheet parts.
    std::vector<std::pair<size_t, size_t>> sheet_parts;
};

struct Unread {};

// The formula's expression by the program's precedence (formula/expr_parser,
// Lotus mode), lowest first: #OR# (2), #AND# (3), "&" (6), "=" "<>" (7), the
// orderings (8), "+" "-" (10), "*" "/" (11), one sign or #NOT# (12), "^"
// (13), an operand with an optional postfix percent. Every level reads left
// to right. The forms the file lacks (the conditional, bitwise operators,
// the remainder, relative references) are not read.
struct Parser {
    const std::string& text;
    const std::vector<Token>& tokens;
    size_t at = 0;
    std::vector<Node> nodes;
    int depth = 0;

    const Token& peek(size_t ahead = 0) const {
        static const Token end{T_END_OF_EXPR, "", 0, 0};
        return at + ahead < tokens.size() ? tokens[at + ahead] : end;
    }
    [[noreturn]] static void unread() { throw Unread{}; }
    int add(Node node) {
        nodes.push_back(std::move(node));
        return static_cast<int>(nodes.size() - 1);
    }
    char first_char(const Token& token) const { return token.start < text.size() ? text[token.start] : '\0'; }

    static bool binary(uint32_t code, LotusOperator* op, int* level) {
        switch (code) {
            case T_D_BAR: *op = LotusOperator::Or, *level = 2; return true;
            case T_D_AMPERSAND: *op = LotusOperator::And, *level = 3; return true;
            case T_AMPERSAND: *op = LotusOperator::Concatenate, *level = 6; return true;
            case T_EQUAL:
            case T_EQUAL_EQUAL: *op = LotusOperator::Equal, *level = 7; return true;
            case T_BANG_EQUAL: *op = LotusOperator::NotEqual, *level = 7; return true;
            case T_LANGLE: *op = LotusOperator::Less, *level = 8; return true;
            case T_RANGLE: *op = LotusOperator::Greater, *level = 8; return true;
            case T_LANGLE_EQUAL: *op = LotusOperator::LessEqual, *level = 8; return true;
            case T_RANGLE_EQUAL: *op = LotusOperator::GreaterEqual, *level = 8; return true;
            case T_PLUS: *op = LotusOperator::Add, *level = 10; return true;
            case T_MINUS: *op = LotusOperator::Subtract, *level = 10; return true;
            case T_STAR: *op = LotusOperator::Multiply, *level = 11; return true;
            case T_SLASH: *op = LotusOperator::Divide, *level = 11; return true;
            case T_CARET:
            case T_D_STAR: *op = LotusOperator::Power, *level = 13; return true;
            default: return false;
        }
    }

    bool prefix_here() const {
        const uint32_t code = peek().code;
        return code == T_MINUS || code == T_PLUS || (code == T_BANG && first_char(peek()) == '#');
    }

    int level(int least) {
        if (++depth > 200) unread();
        int left;
        if (least <= 12 && prefix_here()) {
            Node node(Kind::PREFIX);
            node.first = node.operator_token = at;
            node.logical_not = peek().code == T_BANG;
            ++at;
            node.operands.push_back(level(13));
            node.last = at - 1;
            left = add(std::move(node));
        } else {
            left = postfix();
        }
        for (;;) {
            LotusOperator op;
            int l;
            if (!binary(peek().code, &op, &l) || l < least) break;
            Node node(Kind::BINARY);
            node.op = op;
            node.first = nodes[left].first;
            node.operator_token = at++;
            const int right = level(l + 1);
            node.operands = {left, right};
            node.last = at - 1;
            left = add(std::move(node));
        }
        --depth;
        return left;
    }

    static bool starts_operand(uint32_t code) {
        return code == T_POUND || code == T_LPAREN || code == T_CELL || code == T_NAME || code == T_FUNCTION ||
               code == T_STRING || code == T_NUMBER || code == T_HEX_NUMBER || code == T_D_QMARK;
    }

    int postfix() {
        const int operand = primary();
        // "%" before an operand is the remainder, which is not read.
        if (peek().code != T_PERCENT || starts_operand(peek(1).code)) return operand;
        Node node(Kind::PERCENT);
        node.first = nodes[operand].first;
        node.last = at++;
        node.operands.push_back(operand);
        return add(std::move(node));
    }

    // A sheet part and a cell after the current token: "." or "!" then a cell.
    bool sheet_part_follows() const {
        const Token& separator = peek(1);
        return (separator.code == T_DOT || (separator.code == T_BANG && first_char(separator) == '!')) &&
               peek(2).code == T_CELL;
    }

    // A cell, with its sheet part when one is written: the tokens taken.
    void corner(Node* node) {
        if (peek().code == T_CELL && !sheet_part_follows()) {
            ++at;
            return;
        }
        if ((peek().code == T_NAME || peek().code == T_CELL || peek().code == T_STRING) && sheet_part_follows()) {
            node->sheet_parts.emplace_back(peek().start, peek(1).end);
            at += 3;
            return;
        }
        unread();
    }

    int reference() {
        Node node(Kind::LEAF);
        node.first = at;
        corner(&node);
        if (peek().code == T_DOT_DOT) {
            ++at;
            corner(&node);
        }
        node.last = at - 1;
        return add(std::move(node));
    }

    int primary() {
        const Token& token = peek();
        switch (token.code) {
            case T_LPAREN: {
                Node node(Kind::GROUP);
                node.first = at++;
                node.operands.push_back(level(0));
                if (peek().code != T_RPAREN) unread();
                node.last = at++;
                return add(std::move(node));
            }
            case T_NUMBER:
            case T_STRING: {
                if (token.code == T_STRING && sheet_part_follows()) return reference();
                Node node(Kind::LEAF);
                node.first = node.last = at++;
                return add(std::move(node));
            }
            case T_CELL: return reference();
            case T_NAME: {
                if (peek(1).code == T_LPAREN) return call();
                if (sheet_part_follows()) return reference();
                Node node(Kind::LEAF);
                node.first = node.last = at++;
                if (peek().code == T_DOT_DOT) unread();  // a range the file cannot hold
                return add(std::move(node));
            }
            case T_FUNCTION: return call();
            default: unread();
        }
    }

    int call() {
        Node node(Kind::CALL);
        node.first = at++;
        if (peek().code == T_LPAREN) {
            node.punctuation.push_back(at++);
            if (peek().code == T_RPAREN) {
                node.punctuation.push_back(at++);
            } else {
                for (;;) {
                    node.operands.push_back(level(0));
                    const uint32_t code = peek().code;
                    if (code != T_COMMA && code != T_SEMICOLON && code != T_RPAREN) unread();
                    node.punctuation.push_back(at++);
                    if (code == T_RPAREN) break;
                }
            }
        }
        if (peek().code == T_DOT_DOT) unread();
        node.last = at - 1;
        return add(std::move(node));
    }

    // The expression of the whole text, or -1.
    int whole() {
        try {
            const int root = level(0);
            return at == tokens.size() ? root : -1;
        } catch (const Unread&) {
            return -1;
        }
    }
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

struct Printed {
    Printed(std::string t = {}, TextShape s = atom_shape(), std::vector<std::string> j = {})
        : text(std::move(t)), shape(s), joined(std::move(j)) {}
    std::string text;
    TextShape shape;
    // Of a join read for the program: the texts joined, left to right, so
    // that a chain of joins reads as one STRCAT where one of its links is
    // a STRCAT (strcat set).
    std::vector<std::string> joined;
    bool strcat = false;
};

std::string wrapped(const Printed& printed, bool wrap) { return wrap ? "(" + printed.text + ")" : printed.text; }

bool four_digits(const std::string& text) {
    return text.size() == 4 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A string constant the program upper-cases as it stands: ASCII without an
// escape or a quote inside.
bool plain_ascii_string(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"' ||
        text.find_first_of("\\\"", 1) != text.size() - 1)
        return false;
    for (const unsigned char c : text)
        if (c >= 128) return false;
    return true;
}

// Prints the nodes again: for the file (Lotus's parentheses, DATE's year
// from 1900, no sheet parts, the operators' checked forms) or for the
// program (DATE's year from year 0, unless date_years is cleared; with a
// workbook, each "&" and comparison in the program's form of its Lotus
// meaning, judged by its operands' values at the cell).
struct Printer {
    const std::string& text;
    const std::vector<Token>& tokens;
    const std::vector<Node>& nodes;
    bool for_file;
    const std::vector<LotusOperatorCheck>* checks;
    size_t next_check = 0;
    bool unmatched = false;
    std::string refusal;
    bool date_years = true;
    int workbook = 0, sheet = 0, row = 0, column = 0;  // the cell whose operators are judged
    bool rewritten = false;                              // an operator took another form
    bool current_syntax = false;                         // the text is in the program's own syntax
    // For the file: the checks of the aggregate calls, taken in turn.
    const std::vector<LotusAggregateCheck>* aggregates = nullptr;
    size_t next_aggregate = 0;

    unsigned grammars() const { return for_file ? READ_BY_LOTUS : READ_BY_PROGRAM; }
    std::string token_text(size_t index) const {
        return text.substr(tokens[index].start, tokens[index].end - tokens[index].start);
    }
    // The node's text as written, the sheet parts left out for the file.
    std::string written(const Node& node) const {
        const size_t from = tokens[node.first].start, to = tokens[node.last].end;
        std::string out;
        size_t at = from;
        if (for_file)
            for (const auto& part : node.sheet_parts) {
                out += text.substr(at, part.first - at);
                at = part.second;
            }
        return out + text.substr(at, to - at);
    }

    Printed print(int index) {
        const Node& node = nodes[static_cast<size_t>(index)];
        switch (node.kind) {
            case Kind::LEAF: return {written(node), atom_shape()};
            case Kind::GROUP: return {"(" + print(node.operands[0]).text + ")", atom_shape()};
            case Kind::PERCENT: return {print(node.operands[0]).text + "%", atom_shape()};
            case Kind::PREFIX: {
                const Printed operand = print(node.operands[0]);
                const bool wrap = wrap_prefix_operand(operand.shape, node.logical_not, grammars());
                return {token_text(node.operator_token) + wrapped(operand, wrap),
                        prefix_shape(node.logical_not, wrap ? atom_shape() : operand.shape)};
            }
            case Kind::BINARY: return binary(node);
            case Kind::CALL: return call(node);
        }
        return {};
    }

    Printed binary(const Node& node) {
        const Printed left = print(node.operands[0]);
        const Printed right = print(node.operands[1]);
        const LotusOperator op = node.op;
        if (!for_file && workbook && (op == LotusOperator::Concatenate || lotus_grammar::is_comparison(op)))
            return judged(node, left, right);
        return as_written(node, left, right);
    }

    Printed as_written(const Node& node, const Printed& left, const Printed& right) {
        const LotusOperator op = node.op;
        if (for_file && (op == LotusOperator::Concatenate || lotus_grammar::is_comparison(op))) {
            LotusOperatorCheck check;
            if (next_check < checks->size()) check = (*checks)[next_check];
            else unmatched = true;
            ++next_check;
            if (check.form == LotusOperatorForm::REFUSED && refusal.empty()) refusal = check.refusal;
            if (check.form == LotusOperatorForm::EXACT || check.form == LotusOperatorForm::NOT_EXACT) {
                const std::string exact = "@EXACT(" + left.text + "," + right.text + ")";
                if (check.form == LotusOperatorForm::EXACT) return {exact, atom_shape()};
                return {"#NOT#" + exact, prefix_shape(true, atom_shape())};
            }
        }
        const bool wrap_right = wrap_right_operand(right.shape, op, grammars());
        return {wrapped(left, wrap_left_operand(left.shape, op, grammars())) + token_text(node.operator_token) +
                    wrapped(right, wrap_right),
                binary_shape(op, wrap_right ? atom_shape() : right.shape)};
    }

    // What an operand's text computes to at the cell.
    FormulaOperand operand(const Printed& printed) const {
        const std::string text = "=" + printed.text;
        return operand_of_text(workbook, sheet, row, column,
                                     current_syntax ? text : lotus_text_in_current_syntax(workbook, sheet, text));
    }
    // An operand as an argument: without the parentheses of a group.
    std::string argument(int index, const Printed& printed) const {
        if (nodes[static_cast<size_t>(index)].kind != Kind::GROUP) return printed.text;
        return printed.text.substr(1, printed.text.size() - 2);
    }
    // An operand of a comparison without case: a plain string constant in
    // upper case, anything else through @UPPER.
    std::string caseless(int index, const Printed& printed) const {
        const Node& node = nodes[static_cast<size_t>(index)];
        if (node.kind == Kind::LEAF && node.first == node.last && tokens[node.first].code == T_STRING &&
            plain_ascii_string(printed.text))
            return upper(printed.text);
        return "@UPPER(" + argument(index, printed) + ")";
    }

    // A Lotus "&" or comparison in the program's form of what it computes.
    Printed judged(const Node& node, const Printed& left, const Printed& right) {
        const LotusOperator op = node.op;
        const FormulaOperand left_value = operand(left), right_value = operand(right);
        const LotusReadForm form = lotus_read_form(workbook, op, left_value, right_value);
        // The texts a join joins: those of the join of texts on its left
        // (the chain a&b&c reads as one STRCAT), then the right operand.
        std::vector<std::string> parts;
        if (op == LotusOperator::Concatenate) {
            parts = left.joined.empty() ? std::vector<std::string>{argument(node.operands[0], left)} : left.joined;
            parts.push_back(argument(node.operands[1], right));
        }
        const bool texts =
            left_value.kind == OperandKind::TEXT && right_value.kind == OperandKind::TEXT;
        if (op == LotusOperator::Concatenate && (form == LotusReadForm::STRCAT || (texts && left.strcat))) {
            rewritten = true;
            std::string text = "@STRCAT(";
            for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
            Printed joined(text + ")", atom_shape(), std::move(parts));
            joined.strcat = true;
            return joined;
        }
        switch (form) {
            case LotusReadForm::AS_WRITTEN:
                if (op == LotusOperator::Concatenate && texts) {
                    Printed joined = as_written(node, left, right);
                    joined.joined = std::move(parts);
                    return joined;
                }
                break;
            case LotusReadForm::NONE:
                if (refusal.empty()) refusal = lotus_read_refusal(op, as_written(node, left, right).text);
                break;
            case LotusReadForm::STRCAT: break;  // above
            case LotusReadForm::EXACT:
            case LotusReadForm::NOT_EXACT: {
                rewritten = true;
                const std::string exact = "@EXACT(" + caseless(node.operands[0], left) + "," +
                                          caseless(node.operands[1], right) + ")";
                if (form == LotusReadForm::EXACT) return {exact, atom_shape()};
                return {"#NOT#" + exact, prefix_shape(true, atom_shape())};
            }
            case LotusReadForm::LOWERED:
                rewritten = true;
                return {"@LOWER(" + argument(node.operands[0], left) + ")" + token_text(node.operator_token) +
                            "@LOWER(" + argument(node.operands[1], right) + ")",
                        binary_shape(op, atom_shape())};
        }
        return as_written(node, left, right);
    }

    // DATE's year as the other side counts it.
    std::string year(int index) {
        const Node& node = nodes[static_cast<size_t>(index)];
        if (for_file) {
            // A two-digit year is one of the current century here.
            if (node.kind == Kind::LEAF && tokens[node.first].code == T_NUMBER) {
                const double value = strtod(tokens[node.first].text.c_str(), nullptr);
                if (value >= 0 && value < 100)
                    return std::to_string(expand_two_digit_year(static_cast<int>(value))) + "-1900";
            }
            const Printed printed = print(index);
            return wrapped(printed, wrap_left_operand(printed.shape, LotusOperator::Subtract, grammars())) + "-1900";
        }
        if (node.kind == Kind::BINARY && node.op == LotusOperator::Subtract) {
            const Node& right = nodes[static_cast<size_t>(node.operands[1])];
            if (right.kind == Kind::LEAF && tokens[right.first].code == T_NUMBER && tokens[right.first].text == "1900")
                return print(node.operands[0]).text;
        }
        const Printed printed = print(index);
        if (node.kind == Kind::LEAF && tokens[node.first].code == T_NUMBER && four_digits(printed.text))
            return printed.text;
        return wrapped(printed, wrap_left_operand(printed.shape, LotusOperator::Add, grammars())) + "+1900";
    }

    // The check of an aggregate call of the file's text, taken in turn.
    LotusAggregateCheck aggregate_check(const Node& node) {
        if (!for_file || !aggregates || !is_lotus_checked_aggregate(upper(tokens[node.first].text))) return {};
        const size_t at = next_aggregate++;
        if (at >= aggregates->size()) return {};
        const LotusAggregateCheck& check = (*aggregates)[at];
        if (check.form == LotusAggregateForm::REFUSED && refusal.empty()) refusal = check.refusal;
        return check;
    }

    Printed call(const Node& node) {
        std::string out = token_text(node.first);
        const LotusAggregateCheck aggregate = aggregate_check(node);
        if (aggregate.form == LotusAggregateForm::NUMBERS_AVERAGE && !node.operands.empty()) {
            // Each argument printed once (its operators' checks are taken
            // once), then put in both calls of the form.
            std::string arguments;
            for (size_t i = 0; i < node.operands.size(); ++i)
                arguments += (i ? "," : "") + print(node.operands[i]).text;
            return {lotus_numbers_average(arguments, aggregate.labels), atom_shape()};
        }
        if (node.punctuation.empty()) return {out, atom_shape()};
        const bool date = date_years && upper(tokens[node.first].text) == "DATE" && node.operands.size() == 3;
        out += token_text(node.punctuation[0]);
        for (size_t i = 0; i < node.operands.size(); ++i)
            out += (date && i == 0 ? year(node.operands[i]) : print(node.operands[i]).text) +
                   token_text(node.punctuation[i + 1]);
        if (node.operands.empty()) out += token_text(node.punctuation.back());
        return {out, atom_shape()};
    }
};

// The text after its "=" read into nodes: the root, or -1.
int parse(int workbook, int sheet, const std::string& text, std::vector<Token>* tokens, std::vector<Node>* nodes) {
    if (!scan(workbook, sheet, text, tokens) || tokens->empty() || (*tokens)[0].code != T_EQUAL) return -1;
    std::vector<Token> expression(tokens->begin() + 1, tokens->end());
    tokens->swap(expression);
    Parser parser{text, *tokens, 0, {}, 0};
    const int root = parser.whole();
    *nodes = std::move(parser.nodes);
    return root;
}

// A check that needs another form than the text's or refuses.
bool changes_operators(const std::vector<LotusOperatorCheck>& checks) {
    for (const LotusOperatorCheck& check : checks)
        if (check.form != LotusOperatorForm::AS_WRITTEN) return true;
    return false;
}

}  // namespace

bool lotus_text_of_formula(int workbook, int sheet, const std::string& text,
                           const std::vector<LotusOperatorCheck>& checks, std::string* out, std::string* refusal,
                           const std::vector<LotusAggregateCheck>& aggregates) {
    refusal->clear();
    std::vector<Token> tokens;
    std::vector<Node> nodes;
    const int root = parse(workbook, sheet, text, &tokens, &nodes);
    if (root < 0) {
        // The encoder refuses what the grammar does not read; an operator
        // whose meaning differs is refused here, as it is in any text.
        *refusal = first_lotus_refusal(checks);
        if (refusal->empty() && changes_operators(checks)) *refusal = message_text(FN_ERR_OPRND_OF_EE);
        if (refusal->empty()) *refusal = first_lotus_aggregate_refusal(aggregates);
        *out = text;
        return refusal->empty();
    }
    Printer printer{text, tokens, nodes, true, &checks, 0, false, {}};
    printer.aggregates = &aggregates;
    const Printed printed = printer.print(root);
    if (printer.next_aggregate != aggregates.size()) {
        // The calls of the text and of the compiled formula disagree: no
        // call is rewritten by a check that may belong to another.
        *refusal = first_lotus_aggregate_refusal(aggregates);
        if (!refusal->empty()) return false;
    }
    if (printer.unmatched || printer.next_check != checks.size()) {
        // The text and the compiled formula disagree: nothing is rewritten
        // by a check that may belong to another operator.
        *refusal = first_lotus_refusal(checks);
        if (refusal->empty() && changes_operators(checks)) *refusal = message_text(FN_ERR_OPRND_OF_EE);
        if (!refusal->empty()) return false;
    } else if (!printer.refusal.empty()) {
        *refusal = printer.refusal;
        return false;
    }
    *out = "=" + printed.text;
    return true;
}

bool lotus_reading_respells(const std::string& text) {
    // Each letter of the word, as the upper and the lower case.
    static const char kUpper[] = "DATE", kLower[] = "date";
    const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const size_t size = text.size();
    // Most texts hold no D at all: two searches rule them out.
    if (!std::memchr(text.data(), 'D', size) && !std::memchr(text.data(), 'd', size)) return false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            i = string_constant_end(text, i);
            continue;
        }
        if ((c != 'D' && c != 'd') || size - i < 4 || (i > 0 && word_char(text[i - 1]))) continue;
        size_t k = 1;
        while (k < 4 && (text[i + k] == kUpper[k] || text[i + k] == kLower[k])) ++k;
        if (k == 4 && (i + 4 == size || !word_char(text[i + 4]))) return true;
    }
    return false;
}

std::string program_text_of_lotus_formula(int workbook, const std::string& text) {
    std::vector<Token> tokens;
    std::vector<Node> nodes;
    const int root = parse(workbook, 1, text, &tokens, &nodes);
    if (root < 0) return text;
    Printer printer{text, tokens, nodes, false, nullptr, 0, false, {}};
    return "=" + printer.print(root).text;
}

bool program_meaning_of_lotus_formula(int workbook, int sheet, int row, int column, const std::string& text,
                                      std::string* out, std::string* refusal, bool current_syntax) {
    refusal->clear();
    *out = text;
    std::vector<Token> tokens;
    std::vector<Node> nodes;
    const int root = parse(workbook, sheet, text, &tokens, &nodes);
    if (root < 0) {
        // An Excel formula's operators are judged only in a text read whole.
        if (current_syntax && has_operator_of_meaning(text)) *refusal = message_text(FN_ERR_OPRND_OF_EE);
        return refusal->empty();
    }
    Printer printer{text, tokens, nodes, false, nullptr, 0, false, {}};
    printer.date_years = false;
    printer.workbook = workbook;
    printer.sheet = sheet;
    printer.row = row;
    printer.column = column;
    printer.current_syntax = current_syntax;
    const std::string printed = "=" + printer.print(root).text;
    // A formula whose operators all stand keeps its text as read.
    if (printer.rewritten) *out = printed;
    *refusal = printer.refusal;
    return refusal->empty();
}

std::string lotus_text_in_current_syntax(int workbook, int sheet, const std::string& text) {
    std::vector<char> out(text.size() * 2 + 64);
    const size_t length =
        respell_formula_old_syntax(workbook, sheet, RESPELL_FROM_OLD, text.c_str(), out.data(), out.size());
    if (length >= out.size()) {
        out.resize(length + 1);
        respell_formula_old_syntax(workbook, sheet, RESPELL_FROM_OLD, text.c_str(), out.data(), out.size());
    }
    return out.data();
}
