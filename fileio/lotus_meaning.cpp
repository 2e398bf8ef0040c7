#include "fileio/lotus_meaning.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>

#include "fileio/changed_cells.h"
#include "fileio/lotus_syntax.h"
#include "fileio/record_stream.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/wb_options.h"

namespace {

// The value of a cell as an operand: an empty position, a format-only cell
// or one without a value is empty (0 here, and an empty text to a peer's
// comparison with a text).
LotusOperand cell_operand(int workbook, const ValueCell& ref) {
    LotusOperand seen;
    const CellRecord* cell = find_cell(workbook, ref.sheet & RANGE_SHEET_MASK, ref.row, ref.column);
    const int form = cell ? cell_value_form(cell) : VALUE_NONE;
    switch (form) {
        case VALUE_NONE: seen.kind = LotusOperandKind::EMPTY; break;
        case VALUE_NUMBER:
            seen.kind = LotusOperandKind::NUMBER;
            seen.number = cell->value.number;
            break;
        case VALUE_ERROR: seen.kind = LotusOperandKind::ERROR; break;
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING:
        case VALUE_REPEAT_TEXT: {
            static char text[CELL_TEXT_BUFFER_SIZE];
            seen.kind = LotusOperandKind::TEXT;
            seen.text = copy_cell_text(cell, text, sizeof text);
            break;
        }
        default: seen.kind = LotusOperandKind::OTHER; break;
    }
    return seen;
}

// An operand's computed value as the operators take it (the value freed).
LotusOperand operand_of_value(int workbook, Value* value) {
    LotusOperand seen;
    switch (value->tag) {
        case VAL_NUMBER:
            seen.kind = LotusOperandKind::NUMBER;
            seen.number = value->number;
            break;
        case VAL_STRING:
            seen.kind = LotusOperandKind::TEXT;
            seen.text = value->text ? static_cast<const char*>(value->text) : "";
            break;
        case VAL_CELL: seen = cell_operand(workbook, value->cell); break;
        case VAL_ERROR: seen.kind = LotusOperandKind::ERROR; break;
        default: seen.kind = LotusOperandKind::OTHER; break;
    }
    free_value(value);
    return seen;
}

// The operand at the node, computed at the cell as the formula computes it.
LotusOperand evaluate_operand(int workbook, const CellRecord* cell, FormulaNode* nodes, int index) {
    Value value{};
    evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                        nodes, index);
    return operand_of_value(workbook, &value);
}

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

int operand_message(uint32_t op) {
    switch (op) {
        case OP_BIT_AND: return FN_ERR_OPRND_OF_AMPSD;
        case OP_EQUAL: return FN_ERR_OPRND_OF_EE;
        case OP_NOT_EQUAL: return FN_ERR_OPRND_OF_NE;
        case OP_LESS: return FN_ERR_OPRND_OF_LT;
        case OP_GREATER: return FN_ERR_OPRND_OF_GT;
        case OP_LESS_EQUAL: return FN_ERR_OPRND_OF_LE;
        default: return FN_ERR_OPRND_OF_GE;
    }
}

// Texts ordered by their bytes: each byte ranks above the one before.
bool collation_in_byte_order(const Workbook* book) {
    for (int c = 2; c < 256; ++c)
        if (book->collation[c] <= book->collation[c - 1]) return false;
    return true;
}

struct Checker {
    int workbook;
    const CellRecord* cell;
    FormulaNode* nodes;
    int count;
    std::vector<LotusOperatorCheck> checks;

    LotusOperatorCheck refused(int index) {
        char text[1024];
        print_formula_node(workbook, static_cast<int>(cell->sheet), nodes, index, text, text + sizeof text);
        return {LotusOperatorForm::REFUSED, changed_reason(operand_message(nodes[index].payload.op), text)};
    }

    LotusOperatorCheck check(int index) {
        const FormulaNode& node = nodes[index];
        const uint32_t op = node.payload.op;
        const LotusOperand left = evaluate_operand(workbook, cell, nodes, node.left);
        const LotusOperand right = evaluate_operand(workbook, cell, nodes, node.right);
        // An error, or an operand no operator takes (a range), fails on
        // both sides.
        if (left.kind == LotusOperandKind::ERROR || right.kind == LotusOperandKind::ERROR || left.kind == LotusOperandKind::OTHER ||
            right.kind == LotusOperandKind::OTHER)
            return {};
        const bool left_text = left.kind == LotusOperandKind::TEXT, right_text = right.kind == LotusOperandKind::TEXT;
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
        if (equality && left.kind != LotusOperandKind::EMPTY && right.kind != LotusOperandKind::EMPTY) return {};
        return refused(index);
    }

    void walk(int index) {
        if (index < 0 || index >= count) return;
        const FormulaNode& node = nodes[index];
        switch (node.kind) {
            case OPERATOR: {
                walk(node.left);
                walk(node.right);
                const uint32_t op = node.payload.op;
                if (op == OP_BIT_AND || (op >= OP_EQUAL && op <= OP_GREATER_EQUAL)) checks.push_back(check(index));
                break;
            }
            case FUNCTION: walk(node.right); break;
            case ARG:
                walk(node.left);
                walk(node.right);
                break;
            case EXTENSION:
                walk(node.left);
                walk(node.right);
                break;
            default: break;
        }
    }
};

}  // namespace

std::vector<LotusOperatorCheck> lotus_operator_checks(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return {};
    Checker checker{workbook, cell, formula->nodes, formula->node_count, {}};
    checker.walk(formula->root);
    return checker.checks;
}

std::string first_lotus_refusal(const std::vector<LotusOperatorCheck>& checks) {
    for (const LotusOperatorCheck& check : checks)
        if (check.form == LotusOperatorForm::REFUSED) return check.refusal;
    return "";
}

// ---- reading ----

bool prints_without_exponent(double number) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", number);
    return std::strpbrk(text, "eEin") == nullptr;
}

LotusOperand lotus_operand_of_text(int workbook, int sheet, int row, int column, const std::string& text) {
    Value value{};
    if (!evaluate_formula_text(workbook, text.c_str(), sheet, row, column, &value)) {
        free_value(&value);
        return {};
    }
    return operand_of_value(workbook, &value);
}

LotusReadForm lotus_read_form(int workbook, LotusOperator op, const LotusOperand& left, const LotusOperand& right) {
    using Kind = LotusOperandKind;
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
        for (const LotusOperand* side : {&left, &right})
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
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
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
    bool quoted = false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '&' || c == '=' || c == '<' || c == '>') {
            return true;
        }
    }
    return false;
}

namespace {

// A formula of a file that holds every formula's value (an Excel file)
// computes, as read, the value the file holds for it. (A formula whose
// value spills over other cells is not computed apart from its cell.)
bool computes_value_held(int workbook, const LotusReadFormula& f) {
    if (!f.value_exact || !f.current_syntax || calls_matrix_function(f.text)) return false;
    if (!f.value_error && !f.value_known && !f.text_known) return false;
    const LotusOperand value = lotus_operand_of_text(workbook, f.sheet, f.row, f.column, f.text);
    if (f.value_error) return value.kind == LotusOperandKind::ERROR;
    if (f.value_known) return value.kind == LotusOperandKind::NUMBER && value.number == f.value;
    return (value.kind == LotusOperandKind::TEXT && value.text == f.value_text) ||
           (value.kind == LotusOperandKind::EMPTY && f.value_text.empty());
}

// How a formula read is held: as a formula, as the number or the text the
// file holds for it, as a label of its text.
enum class ReadOutcome { FORMULA, VALUE, TEXT_VALUE, LABEL };


struct Settler {
    int workbook;
    Workbook* book;
    std::vector<LotusReadFormula*> formulas;
    std::vector<ReadOutcome> outcomes;
    std::vector<std::string> reasons;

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

    // Judges every formula with the values the cells hold now and stores
    // what changed: true when a cell was stored anew.
    bool judge() {
        bool changed = false;
        const int raw_text = book->raw_text;
        for (size_t i = 0; i < formulas.size(); ++i) {
            LotusReadFormula& f = *formulas[i];
            std::string text, refusal;
            book->raw_text = 0;
            text = f.text;
            refusal.clear();
            bool formed = !f.judge_operators ||
                          program_meaning_of_lotus_formula(workbook, f.sheet, f.row, f.column, f.text, &text,
                                                           &refusal, f.current_syntax);
            if (formed && f.values_check) {
                refusal = f.values_check(&text);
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
            std::string stored = f.current_syntax ? text : lotus_text_in_current_syntax(workbook, f.sheet, text);
            ReadOutcome outcome = ReadOutcome::FORMULA;
            if (!formed && f.value_error) {
                // An error the file holds has no cell of its own here: the
                // formula stays, whose value the user sees beside it.
                formed = true;
                refusal.clear();
            }
            if (!formed) {
                // The number the file holds stands for a formula that computes
                // a number; a text only where the file holds it (a Lotus file
                // holds none).
                outcome = f.value_known &&
                                  (f.value_exact || lotus_operand_of_text(workbook, f.sheet, f.row, f.column,
                                                                          stored).kind == LotusOperandKind::NUMBER)
                              ? ReadOutcome::VALUE
                          : f.text_known ? ReadOutcome::TEXT_VALUE
                                         : ReadOutcome::LABEL;
                if (outcome == ReadOutcome::VALUE) {
                    char number[64];
                    format_shortest_number(number, sizeof number, f.value);
                    stored = std::string("=") + number;
                } else {
                    stored = outcome == ReadOutcome::TEXT_VALUE ? f.value_text : f.label;
                }
            }
            book->raw_text = raw_text;
            reasons[i] = refusal;
            if (outcome == outcomes[i] && stored == f.stored) continue;
            // The number kept is a number cell (a negative one too, whose
            // text would read as a formula).
            if (outcome == ReadOutcome::VALUE) {
                if (!set_cell_number(workbook, f.sheet, f.row, f.column, f.value, nullptr)) outcome = ReadOutcome::LABEL;
            } else if (outcome == ReadOutcome::FORMULA && !store_formula(f, stored)) {
                outcome = ReadOutcome::LABEL;
            }
            if (outcome == ReadOutcome::LABEL) store_label(f, f.label, true);
            if (outcome == ReadOutcome::TEXT_VALUE) store_label(f, f.value_text, false);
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

}  // namespace

void settle_lotus_formulas(int workbook, std::vector<LotusReadFormula>* formulas, bool recalculate,
                           bool sheet_prefix) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !formulas) return;
    Settler settler{workbook, book, {}, {}, {}};
    // The last formula read at each position, where the cell still holds
    // it (a later record of the file may have put another cell there).
    if (std::none_of(formulas->begin(), formulas->end(),
                     [](const LotusReadFormula& f) { return !f.text.empty(); }))
        return;
    std::set<std::tuple<int, int, int>> positions;
    for (auto f = formulas->rbegin(); f != formulas->rend(); ++f) {
        if (!positions.insert({f->sheet, f->row, f->column}).second) continue;
        const CellRecord* cell = find_cell(workbook, f->sheet, f->row, f->column);
        const int kind = cell ? cell_kind(cell) : CELL_FORMAT_ONLY;
        if ((kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) &&
            (has_operator_of_meaning(f->text) || f->values_check))
            settler.formulas.push_back(&*f);
    }
    // A file without such operators is read as it stands, with no
    // recalculation of its own.
    if (settler.formulas.empty()) return;
    std::reverse(settler.formulas.begin(), settler.formulas.end());
    settler.outcomes.assign(settler.formulas.size(), ReadOutcome::FORMULA);
    settler.reasons.assign(settler.formulas.size(), "");
    bool changed = settler.judge();
    // The values the file holds are the numbers of its formulas, none of
    // their texts: judged again with the values computed (every formula
    // computed in natural order, none left for its display).
    const int method = recalc_method(workbook);
    set_recalc_method(workbook, RECALC_NATURAL_ORDER);
    for (int round = 0; recalculate && round < MAX_SETTLING_ROUNDS && (round == 0 || changed); ++round) {
        recalc_workbook(workbook);
        changed = settler.judge();
    }
    set_recalc_method(workbook, method);
    for (size_t i = 0; i < settler.formulas.size(); ++i) {
        const LotusReadFormula& f = *settler.formulas[i];
        if (settler.outcomes[i] == ReadOutcome::VALUE || settler.outcomes[i] == ReadOutcome::TEXT_VALUE)
            note_changed_cell(workbook, f.sheet, f.row, f.column,
                              changed_reason(OPEN_FORMULA_AS_VALUE, settler.reasons[i]), sheet_prefix);
        else if (settler.outcomes[i] == ReadOutcome::LABEL)
            note_changed_cell(workbook, f.sheet, f.row, f.column,
                              changed_reason(OPEN_FORMULA_AS_TEXT, settler.reasons[i]), sheet_prefix);
    }
}
