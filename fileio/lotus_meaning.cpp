#include "fileio/lotus_meaning.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "fileio/lotus_syntax.h"
#include "fileio/record_stream.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/wb_options.h"

namespace {

bool ends_in_blank(const std::string& text) {
    return !text.empty() && is_blank_char(static_cast<unsigned char>(text.back()));
}

// Every byte has a rank of its own: texts of equal ranks are the same bytes.
bool collation_tells_bytes_apart(const Workbook* book) {
    bool seen[256] = {};
    for (int c = 1; c < 256; ++c) {
        if (seen[book->collation[c]]) return false;
        seen[book->collation[c]] = true;
    }
    return true;
}

// The message of an operand "&" or a comparison cannot take.
int operand_message(uint32_t op) { return op == OP_BIT_AND ? FN_ERR_OPRND_OF_AMPSD : comparison_message(op); }

// Texts ordered by their bytes: each byte ranks above the one before.
bool collation_in_byte_order(const Workbook* book) {
    for (int c = 2; c < 256; ++c)
        if (book->collation[c] <= book->collation[c - 1]) return false;
    return true;
}

// The check of a "&" or a comparison of the cell's formula.
struct Checker {
    int workbook;
    const CellRecord* cell;
    FormulaNode* nodes;

    LotusOperatorCheck refused(int index) {
        return {LotusOperatorForm::REFUSED, changed_reason(operand_message(nodes[index].payload.op),
                                                           formula_node_text(workbook, cell, nodes, index))};
    }

    LotusOperatorCheck check(int index) {
        const FormulaNode& node = nodes[index];
        const uint32_t op = node.payload.op;
        const FormulaOperand left = operand_at_node(workbook, cell, nodes, node.left);
        const FormulaOperand right = operand_at_node(workbook, cell, nodes, node.right);
        // An error, or an operand no operator takes (a range), fails on
        // both sides.
        if (left.kind == OperandKind::ERROR || right.kind == OperandKind::ERROR || left.kind == OperandKind::OTHER ||
            right.kind == OperandKind::OTHER)
            return {};
        const bool left_text = left.kind == OperandKind::TEXT, right_text = right.kind == OperandKind::TEXT;
        if (op == OP_BIT_AND) return left_text && right_text ? LotusOperatorCheck{} : refused(index);
        if (!left_text && !right_text) return {};
        const bool equality = op == OP_EQUAL || op == OP_NOT_EQUAL;
        if (left_text && right_text) {
            if (!equality) return refused(index);
            // Lotus's @EXACT compares the bytes, as the program does when
            // it counts trailing blanks, or when neither text ends in one
            // and the collation tells every byte apart.
            const Workbook* book = workbook_by_number(workbook);
            const bool bytes = book && (book->compare_trailing_blanks ||
                                        (!ends_in_blank(left.text) && !ends_in_blank(right.text) &&
                                         collation_tells_bytes_apart(book)));
            if (!bytes) return refused(index);
            return {op == OP_EQUAL ? LotusOperatorForm::EXACT : LotusOperatorForm::NOT_EXACT, ""};
        }
        // A text and a number are unequal on both sides, but ordered the
        // other way; an empty cell is 0 here and an empty text there.
        if (equality && left.kind != OperandKind::EMPTY && right.kind != OperandKind::EMPTY) return {};
        return refused(index);
    }
};

}  // namespace

std::vector<LotusOperatorCheck> lotus_operator_checks(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return {};
    Checker checker{workbook, cell, formula->nodes};
    std::vector<LotusOperatorCheck> checks;
    walk_formula_tree(formula->nodes, formula->node_count, formula->root, [](int) {}, [&](int index) {
        const FormulaNode& node = formula->nodes[index];
        const uint32_t op = node.payload.op;
        if (node.kind == OPERATOR && (op == OP_BIT_AND || (op >= OP_EQUAL && op <= OP_GREATER_EQUAL)))
            checks.push_back(checker.check(index));
    });
    return checks;
}

std::string first_lotus_refusal(const std::vector<LotusOperatorCheck>& checks) {
    for (const LotusOperatorCheck& check : checks)
        if (check.form == LotusOperatorForm::REFUSED) return check.refusal;
    return "";
}

// ---- reading ----

LotusReadForm lotus_read_form(int workbook, LotusOperator op, const FormulaOperand& left, const FormulaOperand& right) {
    using Kind = OperandKind;
    // An error, or an operand no operator takes (a range), fails on both
    // sides.
    if (left.kind == Kind::ERROR || right.kind == Kind::ERROR || left.kind == Kind::OTHER ||
        right.kind == Kind::OTHER)
        return LotusReadForm::AS_WRITTEN;
    const bool left_text = left.kind == Kind::TEXT, right_text = right.kind == Kind::TEXT;
    // The program's "&" joins two texts alone; STRCAT joins the texts of any
    // values.
    if (op == LotusOperator::Concatenate) {
        if (left_text && right_text) return LotusReadForm::AS_WRITTEN;
        // STRCAT writes a number of 15 digits or more, or below 0.0001, with
        // a lower-case exponent, the file's join with an upper-case one.
        for (const FormulaOperand* side : {&left, &right})
            if (side->kind == Kind::NUMBER && !prints_without_exponent(side->number)) return LotusReadForm::NONE;
        return LotusReadForm::STRCAT;
    }
    // Numbers and empty cells: 0 for an empty cell on both sides.
    if (!left_text && !right_text) return LotusReadForm::AS_WRITTEN;
    const bool number_side = left.kind == Kind::NUMBER || right.kind == Kind::NUMBER;
    if (op == LotusOperator::Equal || op == LotusOperator::NotEqual) {
        // A text and a number are unequal on both sides.
        if (number_side) return LotusReadForm::AS_WRITTEN;
        // @UPPER takes an empty cell as the empty text, and @EXACT counts
        // trailing blanks as the file's comparison does.
        return op == LotusOperator::Equal ? LotusReadForm::EXACT : LotusReadForm::NOT_EXACT;
    }
    // A text orders below every number here and above it there.
    if (number_side) return LotusReadForm::NONE;
    // The lower-case forms compare by the workbook's collation, trailing
    // blanks left out (as the workbook of a Lotus file compares texts): the
    // byte order of the file's comparison when the collation keeps it and
    // no trailing blank is left out.
    const Workbook* book = workbook_by_number(workbook);
    if (!book || !collation_in_byte_order(book) || ends_in_blank(left.text) || ends_in_blank(right.text))
        return LotusReadForm::NONE;
    return LotusReadForm::LOWERED;
}

std::string lotus_read_refusal(LotusOperator op, const std::string& operation) {
    int message = FN_ERR_OPRND_OF_GE;
    switch (op) {
        case LotusOperator::Concatenate: message = FN_ERR_OPRND_OF_AMPSD; break;
        case LotusOperator::Equal: message = FN_ERR_OPRND_OF_EE; break;
        case LotusOperator::NotEqual: message = FN_ERR_OPRND_OF_NE; break;
        case LotusOperator::Less: message = FN_ERR_OPRND_OF_LT; break;
        case LotusOperator::Greater: message = FN_ERR_OPRND_OF_GT; break;
        case LotusOperator::LessEqual: message = FN_ERR_OPRND_OF_LE; break;
        default: break;
    }
    return changed_reason(message, operation);
}

bool calls_matrix_function(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = string_constant_end(text, i);
        } else if (c == '@') {
            size_t end = i + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string name = text.substr(i + 1, end - i - 1);
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            const BuiltinFunction* row = find_builtin(name.c_str());
            if (row && row->result_class == RESULT_MATRIX) return true;
            i = end - 1;
        }
    }
    return false;
}

bool has_operator_of_meaning(const std::string& text) {
    // Every formula a reader stores is looked at: the characters that
    // matter are found by a table.
    static const auto marks = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'"', '&', '=', '<', '>'}) table[c] = true;
        return table;
    }();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!marks[static_cast<unsigned char>(c)]) continue;
        if (c != '"') return true;
        i = string_constant_end(text, i);
    }
    return false;
}

void LotusReadNotes::note(int sheet, int row, int column, const std::string& text, const std::string& stored,
                          const std::string& label, const double* value) {
    if (!has_operator_of_meaning(text)) return;
    // A text stored as read, and a label that shows the text stored, are
    // not kept twice.
    const bool stored_as_read = stored == text, label_stored = label == stored;
    const uint8_t flags = (stored_as_read ? STORED_AS_READ : 0) | (label_stored ? LABEL_STORED : 0) |
                          (value ? VALUE_KNOWN : 0);
    notes_.push_back(Note{row, static_cast<uint16_t>(sheet), static_cast<uint16_t>(column),
                          static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size()),
                          stored_as_read ? 0u : static_cast<uint32_t>(stored.size()),
                          label_stored ? 0u : static_cast<uint32_t>(label.size()), NO_OWN_SYNTAX, flags,
                          value ? *value : 0});
    texts_ += text;
    if (!stored_as_read) texts_ += stored;
    if (!label_stored) texts_ += label;
}

size_t LotusReadNotes::note_own_syntax(int sheet, int row, int column, const std::string& text, const double* value,
                                       bool judge_operators, ValuesCheck values_check) {
    OwnSyntax own;
    own.judge_operators = judge_operators;
    own.values_check = std::move(values_check);
    own_syntax_.push_back(std::move(own));
    // The text is stored as read, and a label of it shows it.
    notes_.push_back(Note{row, static_cast<uint16_t>(sheet), static_cast<uint16_t>(column),
                          static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size()), 0, 0,
                          static_cast<uint32_t>(own_syntax_.size() - 1),
                          static_cast<uint8_t>(STORED_AS_READ | LABEL_STORED | (value ? VALUE_KNOWN : 0)),
                          value ? *value : 0});
    texts_ += text;
    return notes_.size() - 1;
}

void LotusReadNotes::hold_value_text(size_t index, const std::string& text, bool error) {
    if (index >= notes_.size() || notes_[index].own_syntax == NO_OWN_SYNTAX) return;
    OwnSyntax& own = own_syntax_[notes_[index].own_syntax];
    own.text_known = true;
    own.value_error = error;
    own.value_text = text;
}

void LotusReadNotes::drop(size_t index) {
    if (index >= notes_.size()) return;
    notes_[index].flags |= DROPPED;
    if (notes_[index].own_syntax != NO_OWN_SYNTAX) own_syntax_[notes_[index].own_syntax] = OwnSyntax{};
}

namespace {

// How a formula read is held: as a formula, as the number or the text the
// file holds for it, as a label of its text.
enum class ReadOutcome { FORMULA, VALUE, TEXT_VALUE, LABEL };

// A formula whose operators are judged, as a reader stored it.
struct LotusReadFormula {
    int sheet = 1, row = 1, column = 0;  // row 1-based
    std::string text;                     // as read: old syntax, "=" first (the Excel reader's: its own)
    std::string stored;                   // the text stored, respelled
    std::string label;                    // the text a label of the formula shows
    bool value_known = false;             // the file holds a number for its value
    double value = 0;
    const LotusReadNotes::OwnSyntax* own = nullptr;  // of the Excel reader, else null
};

// A formula the Excel reader noted (a file that holds every formula's
// value, of its kind) computes, as read, the value the file holds for it.
// (A formula whose value spills over other cells is not computed apart
// from its cell.)
bool computes_value_held(int workbook, const LotusReadFormula& f) {
    const LotusReadNotes::OwnSyntax* own = f.own;
    if (!own || calls_matrix_function(f.text)) return false;
    if (!own->value_error && !f.value_known && !own->text_known) return false;
    const FormulaOperand value = operand_of_text(workbook, f.sheet, f.row, f.column, f.text);
    if (own->value_error) return value.kind == OperandKind::ERROR;
    if (f.value_known) return value.kind == OperandKind::NUMBER && value.number == f.value;
    return (value.kind == OperandKind::TEXT && value.text == own->value_text) ||
           (value.kind == OperandKind::EMPTY && own->value_text.empty());
}

struct Settler {
    int workbook;
    Workbook* book;
    std::vector<LotusReadFormula> formulas;
    std::vector<ReadOutcome> outcomes;
    std::vector<std::string> reasons;
    // The formulas that read no cell a formula computes: their first
    // judgement holds.
    std::vector<bool> fixed;

    // The formula at the cell; false when it does not compile (the cell is
    // then empty).
    bool store_formula(const LotusReadFormula& f, const std::string& text) {
        CellValue known{};
        known.form = VALUE_NUMBER;
        known.number = f.value;
        // The strings' escapes are read (the labels' texts are kept raw).
        const int raw_text = book->raw_text;
        book->raw_text = 0;
        const int stored = set_cell_formula(workbook, f.sheet, f.row, f.column, f.sheet, text.c_str(), nullptr,
                                            f.value_known ? &known : nullptr);
        book->raw_text = raw_text;
        return stored != 0;
    }
    void store_label(const LotusReadFormula& f, const std::string& text, bool left) {
        CellAttributes attributes;
        memset(&attributes, 0, sizeof attributes);
        cell_attributes(workbook, f.sheet, f.row, f.column, &attributes);
        if (left) attributes.justification = JUSTIFY_LEFT;
        set_cell_text(workbook, f.sheet, f.row, f.column, text.c_str(), &attributes);
    }

    // Judges every formula (with first, else those not fixed) with the
    // values the cells hold now and stores what changed: true when a cell
    // was stored anew.
    bool judge(bool first) {
        bool changed = false;
        const int raw_text = book->raw_text;
        for (size_t i = 0; i < formulas.size(); ++i) {
            if (!first && fixed[i]) continue;
            LotusReadFormula& f = formulas[i];
            std::string text, refusal;
            book->raw_text = 0;
            text = f.text;
            refusal.clear();
            // An Excel formula's text is in the program's own syntax, the
            // value the file holds the formula's own.
            const LotusReadNotes::OwnSyntax* own = f.own;
            bool formed = (own && !own->judge_operators) ||
                          program_meaning_of_lotus_formula(workbook, f.sheet, f.row, f.column, f.text, &text,
                                                           &refusal, own != nullptr);
            if (formed && own && own->values_check) {
                refusal = own->values_check(&text);
                formed = refusal.empty();
            }
            if ((!formed || text != f.text) && computes_value_held(workbook, f)) {
                // The formula as read computes what the file holds: the
                // program's own file, or values for which the file's
                // meaning and the program's agree.
                formed = true;
                refusal.clear();
                text = f.text;
            }
            std::string stored = own ? text : lotus_text_in_current_syntax(workbook, f.sheet, text);
            ReadOutcome outcome = ReadOutcome::FORMULA;
            if (!formed && own && own->value_error) {
                // An error the file holds has no cell of its own here: the
                // formula stays, whose value the user sees beside it.
                formed = true;
                refusal.clear();
            }
            if (!formed) {
                // The number the file holds stands for a formula that computes
                // a number; a text only where the file holds it (a Lotus file
                // holds none).
                outcome = f.value_known && (own || operand_of_text(workbook, f.sheet, f.row, f.column,
                                                                         stored).kind == OperandKind::NUMBER)
                              ? ReadOutcome::VALUE
                          : own && own->text_known ? ReadOutcome::TEXT_VALUE
                                                   : ReadOutcome::LABEL;
                if (outcome == ReadOutcome::VALUE) {
                    char number[64];
                    format_shortest_number(number, sizeof number, f.value);
                    stored = std::string("=") + number;
                } else {
                    stored = outcome == ReadOutcome::TEXT_VALUE ? own->value_text : f.label;
                }
            }
            book->raw_text = raw_text;
            reasons[i] = refusal;
            if (outcome == outcomes[i] && stored == f.stored) continue;
            // The number kept is a number cell (a negative one too, whose
            // text would read as a formula).
            if (outcome == ReadOutcome::VALUE) {
                if (!set_cell_number(workbook, f.sheet, f.row, f.column, f.value, nullptr))
                    outcome = ReadOutcome::LABEL;
            } else if (outcome == ReadOutcome::FORMULA && !store_formula(f, stored)) {
                outcome = ReadOutcome::LABEL;
            }
            if (outcome == ReadOutcome::LABEL) store_label(f, f.label, true);
            if (outcome == ReadOutcome::TEXT_VALUE) store_label(f, own->value_text, false);
            outcomes[i] = outcome;
            f.stored = stored;
            changed = true;
        }
        return changed;
    }
};

// Rounds of judging after the first: each follows a recalculation that the
// round before made needed. Two settle the texts formulas compute; the
// rest is a bound for formulas whose forms change what others compute.
constexpr int MAX_SETTLING_ROUNDS = 4;

// The kinds of value an operand may take, one bit each.
using KindSet = unsigned;
constexpr KindSet kind_bit(OperandKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr KindSet NUMBER_KIND = kind_bit(OperandKind::NUMBER), TEXT_KIND = kind_bit(OperandKind::TEXT),
                  EMPTY_KIND = kind_bit(OperandKind::EMPTY), ERROR_KIND = kind_bit(OperandKind::ERROR),
                  ANY_KIND = NUMBER_KIND | TEXT_KIND | EMPTY_KIND | ERROR_KIND | kind_bit(OperandKind::OTHER);
constexpr OperandKind KINDS[] = {OperandKind::NUMBER, OperandKind::TEXT, OperandKind::EMPTY,
                                      OperandKind::ERROR, OperandKind::OTHER};

// The Lotus operator a compiled operator stands for, when it is one the
// readers judge.
bool judged_operator(uint32_t op, LotusOperator* out) {
    switch (op) {
        case OP_BIT_AND: *out = LotusOperator::Concatenate; return true;
        case OP_EQUAL: *out = LotusOperator::Equal; return true;
        case OP_NOT_EQUAL: *out = LotusOperator::NotEqual; return true;
        case OP_LESS: *out = LotusOperator::Less; return true;
        case OP_GREATER: *out = LotusOperator::Greater; return true;
        case OP_LESS_EQUAL: *out = LotusOperator::LessEqual; return true;
        case OP_GREATER_EQUAL: *out = LotusOperator::GreaterEqual; return true;
        default: return false;
    }
}

// Most formula cells followed from one operand to the formulas it reads;
// a deeper one may take any value.
constexpr int MAX_FORESIGHT_DEPTH = 32;

// What the judgement of a file's formulas can tell before any value is
// computed: the kinds of value each operand may take at any round of it
// (a formula cell holds the file's number, or nothing, before it is
// computed), and so whether every "&" and comparison of a formula stands as
// written whatever its operands compute. Such a formula needs no
// judgement: a comparison of numbers (or of a number and anything with "="
// or "<>"), a join of texts. The kinds come from the compiled formulas: an
// arithmetic operation or a call of a built-in of numbers computes a number
// or an error, a constant cell holds what it holds, a formula cell what its
// formula may compute, unless its own operators may take another form (a
// label, a @STRCAT).
struct Foresight {
    int workbook;
    struct Seen {
        bool stands;
        KindSet kinds;
    };
    std::unordered_map<uint64_t, Seen> formula_cells;  // by position
    int depth = 0;
    // The positions (sorted) of the formulas with a values check (the
    // Excel reader's): judged whatever their operators, and so what they
    // compute may take any kind.
    std::vector<uint64_t> checked;

    bool is_checked(uint64_t at) const {
        return !checked.empty() && std::binary_search(checked.begin(), checked.end(), at);
    }

    static uint64_t key(int sheet, int row, int column) {
        return (static_cast<uint64_t>(sheet) << 48) | (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 16) |
               static_cast<uint64_t>(column & 0xffff);
    }

    // Whether every pairing of the kinds gives the operator as written.
    bool stands_for_all(LotusOperator op, KindSet left, KindSet right) const {
        for (const OperandKind l : KINDS) {
            if (!(left & kind_bit(l))) continue;
            for (const OperandKind r : KINDS) {
                if (!(right & kind_bit(r))) continue;
                FormulaOperand a, b;
                a.kind = l;
                b.kind = r;
                if (lotus_read_form(workbook, op, a, b) != LotusReadForm::AS_WRITTEN) return false;
            }
        }
        return true;
    }

    // Whether every "&" and comparison of the formula stands as written.
    bool stands(const CompiledFormula* formula) {
        if (!formula || !formula->nodes) return true;
        for (int i = 0; i < formula->node_count; ++i) {
            const FormulaNode& node = formula->nodes[i];
            LotusOperator op;
            if (node.kind != OPERATOR || !judged_operator(node.payload.op, &op)) continue;
            if (!stands_for_all(op, kinds(formula, node.left), kinds(formula, node.right))) return false;
        }
        return true;
    }

    // The kinds of the value of the cell at the position.
    KindSet cell_kinds(int sheet, int row, int column) {
        const CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (!cell) return EMPTY_KIND;
        const int kind = cell_kind(cell);
        if (kind != CELL_FORMULA && kind != CELL_CONSTANT_FORMULA)
            return kind_bit(operand_kind_of_form(cell_value_form(cell)));
        return formula_cell(cell, sheet, row, column).kinds;
    }

    // What the formula cell's judgement and values can be.
    Seen formula_cell(const CellRecord* cell, int sheet, int row, int column) {
        const uint64_t at = key(sheet, row, column);
        const auto found = formula_cells.find(at);
        if (found != formula_cells.end()) return found->second;
        if (depth >= MAX_FORESIGHT_DEPTH || is_checked(at)) return {false, ANY_KIND};
        // A formula that reads itself, through others, may take anything.
        formula_cells[at] = {false, ANY_KIND};
        ++depth;
        const CompiledFormula* formula = cell_formula(cell);
        Seen seen{stands(formula), ANY_KIND};
        if (seen.stands && formula && formula->nodes)
            seen.kinds = kinds(formula, formula->root) | NUMBER_KIND | EMPTY_KIND;
        --depth;
        formula_cells[at] = seen;
        return seen;
    }

    // The kinds of value the node computes to.
    KindSet kinds(const CompiledFormula* formula, int index) {
        if (index < 0 || index >= formula->node_count) return ANY_KIND;
        const FormulaNode& node = formula->nodes[index];
        switch (node.kind) {
            case NUMBER: return NUMBER_KIND;
            case STRING: return TEXT_KIND;
            case CELL:
                return cell_kinds(node.payload.cell.sheet & RANGE_SHEET_MASK, node.payload.cell.row,
                                  node.payload.cell.column);
            case OPERATOR:
                switch (node.payload.op) {
                    case OP_BIT_AND:
                    case OP_RANGE: return ANY_KIND;
                    case OP_INVALID_REF: return ERROR_KIND;
                    case OP_CONDITIONAL: {
                        const int extension = node.right;
                        if (extension < 0 || extension >= formula->node_count ||
                            formula->nodes[extension].kind != EXTENSION)
                            return ANY_KIND;
                        return kinds(formula, formula->nodes[extension].left) |
                               kinds(formula, formula->nodes[extension].right) | ERROR_KIND;
                    }
                    default:
                        // Arithmetic, logic and comparisons compute numbers.
                        return node.payload.op < FORMULA_OPERATORS ? NUMBER_KIND | ERROR_KIND : ANY_KIND;
                }
            case FUNCTION: return call_kinds(formula, node);
            default: return ANY_KIND;
        }
    }

    // Whether the node computes from constants alone: no cell a formula
    // computes, no range or name, no call that draws, reads the clock or
    // finds its cells by what it computes.
    bool fixed(const CompiledFormula* formula, int index) {
        if (index < 0 || index >= formula->node_count) return false;
        const FormulaNode& node = formula->nodes[index];
        switch (node.kind) {
            case NUMBER:
            case STRING: return true;
            case CELL: {
                const CellRecord* cell = find_cell(workbook, node.payload.cell.sheet & RANGE_SHEET_MASK,
                                                   node.payload.cell.row, node.payload.cell.column);
                return !cell || (cell_kind(cell) != CELL_FORMULA && cell_kind(cell) != CELL_CONSTANT_FORMULA);
            }
            case OPERATOR:
                if (node.payload.op == OP_RANGE) return false;
                if (node.payload.op == OP_INVALID_REF) return true;
                return (node.left < 0 || fixed(formula, node.left)) && (node.right < 0 || fixed(formula, node.right));
            case EXTENSION: return fixed(formula, node.left) && fixed(formula, node.right);
            case FUNCTION: {
                static const char* const moving[] = {"@",      "CELLREF", "RANGEREF", "RAND",   "GRAND",
                                                     "NOW",    "TODAY",   "XVALUE",   "XVLOOKUP", "XHLOOKUP",
                                                     "INIT",   "ALARM",   "SALARM"};
                const BuiltinFunction* row = node.payload.function;
                if (!row) return false;
                for (const char* name : moving)
                    if (std::strcmp(row->name, name) == 0) return false;
                for (int arg = node.right; arg >= 0; arg = formula->nodes[arg].right)
                    if (arg >= formula->node_count || formula->nodes[arg].kind != ARG || !fixed(formula, formula->nodes[arg].left))
                        return false;
                return true;
            }
            default: return false;
        }
    }

    KindSet call_kinds(const CompiledFormula* formula, const FormulaNode& node) {
        const BuiltinFunction* row = node.payload.function;
        if (!row) return ANY_KIND;
        if (!row->entry) return ERROR_KIND;  // an unknown name
        if (row->result_class == RESULT_NUMBER) return NUMBER_KIND | ERROR_KIND;
        if (row->result_class == RESULT_STRING) return TEXT_KIND | ERROR_KIND;
        // IF gives one of its branches (0 without the second), CHOOSE one of
        // its choices.
        const bool choice = std::strcmp(row->name, "IF") == 0, choose = std::strcmp(row->name, "CHOOSE") == 0;
        if (!choice && !choose) return ANY_KIND;
        KindSet out = ERROR_KIND | (choice ? NUMBER_KIND : 0);
        int position = 0;
        for (int arg = node.right; arg >= 0; arg = formula->nodes[arg].right, ++position) {
            if (arg >= formula->node_count || formula->nodes[arg].kind != ARG) return ANY_KIND;
            if (position > 0) out |= kinds(formula, formula->nodes[arg].left);
        }
        return out;
    }
};

}  // namespace

void settle_lotus_formulas(int workbook, const LotusReadNotes& notes, bool recalculate, bool sheet_prefix) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    using Note = LotusReadNotes::Note;
    const std::vector<Note>& all = notes.notes();
    Settler settler{workbook, book, {}, {}, {}, {}};
    if (all.empty()) return;
    // The formulas with a join or comparison that may take another form,
    // and those with a values check: the others, and a file without any,
    // are read as they stand, with no recalculation of their own. Each is
    // judged by the formula its cell holds (a later record of the file may
    // have put another there), the cells taken in the order the pools hold
    // them.
    Foresight foresight{workbook, {}, 0, {}};
    for (const Note& n : all) {
        const LotusReadNotes::OwnSyntax* own = notes.own_syntax(n);
        if (own && own->values_check && !(n.flags & LotusReadNotes::DROPPED))
            foresight.checked.push_back(Foresight::key(n.sheet, n.row, n.column));
    }
    std::sort(foresight.checked.begin(), foresight.checked.end());
    // The positions (sorted) and whether each formula computes from
    // constants alone.
    std::vector<std::pair<uint64_t, bool>> open;
    for (const int pool : {POOL_CONSTANT, POOL_FORMULA}) {
        PoolIterator cells;
        init_pool_iterator(cell_pool_by_bit(book, pool), &cells);
        while (const CellRecord* cell = next_pool_cell(&cells)) {
            const int kind = cell_kind(cell);
            if ((kind != CELL_FORMULA && kind != CELL_CONSTANT_FORMULA) || !cell_in_hash(cell)) continue;
            const CompiledFormula* formula = cell_formula(cell);
            const uint64_t at = Foresight::key(cell->sheet, cell->row, cell->column);
            if (foresight.stands(formula) && !foresight.is_checked(at)) continue;
            open.emplace_back(at, formula && formula->nodes && foresight.fixed(formula, formula->root));
        }
    }
    if (open.empty()) return;
    // The cell holds the last formula read at its position: one without a
    // join or comparison stands, so that the last noted there is the one (a
    // formula the reader did not note, or dropped, is not judged).
    std::sort(open.begin(), open.end());
    std::vector<bool> met(open.size(), false);
    for (auto n = all.rbegin(); n != all.rend(); ++n) {
        if (n->flags & LotusReadNotes::DROPPED) continue;
        const std::pair<uint64_t, bool> at{Foresight::key(n->sheet, n->row, n->column), false};
        const auto found = std::lower_bound(open.begin(), open.end(), at);
        if (found == open.end() || found->first != at.first) continue;
        const size_t slot = static_cast<size_t>(found - open.begin());
        if (met[slot]) continue;
        met[slot] = true;
        settler.formulas.push_back(LotusReadFormula{n->sheet, n->row, n->column, notes.text(*n), notes.stored(*n),
                                                    notes.label(*n), (n->flags & LotusReadNotes::VALUE_KNOWN) != 0,
                                                    n->value, notes.own_syntax(*n)});
        settler.fixed.push_back(found->second);
    }
    if (settler.formulas.empty()) return;
    std::reverse(settler.formulas.begin(), settler.formulas.end());
    std::reverse(settler.fixed.begin(), settler.fixed.end());
    settler.outcomes.assign(settler.formulas.size(), ReadOutcome::FORMULA);
    settler.reasons.assign(settler.formulas.size(), "");
    bool changed = settler.judge(true);
    // The values the file holds are the numbers of its formulas, none of
    // their texts: judged again with the values computed (every formula
    // computed in natural order, none left for its display), but for the
    // formulas that compute from constants alone.
    const bool moving = std::find(settler.fixed.begin(), settler.fixed.end(), false) != settler.fixed.end();
    const int method = recalc_method(workbook);
    set_recalc_method(workbook, RECALC_NATURAL_ORDER);
    for (int round = 0; recalculate && moving && round < MAX_SETTLING_ROUNDS && (round == 0 || changed); ++round) {
        recalc_workbook(workbook);
        changed = settler.judge(false);
    }
    set_recalc_method(workbook, method);
    for (size_t i = 0; i < settler.formulas.size(); ++i) {
        const LotusReadFormula& f = settler.formulas[i];
        if (settler.outcomes[i] == ReadOutcome::VALUE || settler.outcomes[i] == ReadOutcome::TEXT_VALUE)
            note_changed_cell(workbook, f.sheet, f.row, f.column,
                              changed_reason(OPEN_FORMULA_AS_VALUE, settler.reasons[i]), sheet_prefix);
        else if (settler.outcomes[i] == ReadOutcome::LABEL)
            note_changed_cell(workbook, f.sheet, f.row, f.column,
                              changed_reason(OPEN_FORMULA_AS_TEXT, settler.reasons[i]), sheet_prefix);
    }
}
