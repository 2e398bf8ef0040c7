#include "fileio/lotus_aggregates.h"

#include <cmath>
#include <cstring>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/scan.h"

namespace {

// What the arguments of a call hold, as the two sides count them.
struct Items {
    int numbers = 0;
    int labels = 0;      // texts: nothing here, 0 in the file
    bool other = false;  // a cell the file does not hold that @COUNT counts here (a chart, a spill-over part)
    bool error = false;  // the call fails on both sides
};

void add_cell(int workbook, CellRecord* cell, Items* items) {
    // A formula not computed yet (a file's text results are not in it).
    if (cell_kind(cell) == CELL_FORMULA && (cell->flags & CELL_DIRTY)) update_formula_cell(workbook, cell);
    switch (cell_value_form(cell)) {
        case VALUE_NUMBER: ++items->numbers; break;
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING:
        case VALUE_REPEAT_TEXT: ++items->labels; break;
        case VALUE_ERROR:
        case VALUE_NOT_AVAILABLE: items->error = true; break;
        default:
            if (cell_kind(cell) != CELL_FORMAT_ONLY) items->other = true;
            break;
    }
}

// The items of the call's arguments, each computed at the cell as the
// call takes it: a number, a text, a cell or the value cells of a range.
Items call_items(int workbook, const CellRecord* cell, FormulaNode* nodes, int count, int call) {
    Items items;
    for (const int argument : call_argument_nodes(nodes, count, call)) {
        Value value{};
        evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row),
                            cell->column, nodes, argument);
        switch (value.tag) {
            case VAL_NUMBER: ++items.numbers; break;
            case VAL_STRING: ++items.labels; break;
            case VAL_CELL: {
                CellRecord* at =
                    find_cell(workbook, value.cell.sheet & RANGE_SHEET_MASK, value.cell.row, value.cell.column);
                if (at) add_cell(workbook, at, &items);
                break;
            }
            case VAL_RANGE: {
                const RangeRef& range = value.range;
                RangeIterator iterator;
                init_range_iterator(workbook, range.row1, range.row2, make_columns_word(range.col1, range.col2),
                                    make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator,
                                    POOL_CONSTANT | POOL_FORMULA);
                std::vector<CellRecord*> cells;
                while (CellRecord* at = next_range_cell(&iterator)) cells.push_back(at);
                for (CellRecord* at : cells) add_cell(workbook, at, &items);
                break;
            }
            case VAL_ERROR:
            case VAL_NOT_AVAILABLE: items.error = true; break;
            default: items.other = true; break;
        }
        free_value(&value);
    }
    return items;
}

// The call's value at the cell; false when it is not a number.
bool call_number(int workbook, const CellRecord* cell, FormulaNode* nodes, int call, double* number) {
    Value value{};
    evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                        nodes, call);
    const bool is_number = value.tag == VAL_NUMBER;
    if (is_number) *number = value.number;
    free_value(&value);
    return is_number;
}

// The check of a call of an aggregate of the cell's formula.
struct Checker {
    int workbook;
    const CellRecord* cell;
    FormulaNode* nodes;
    int count;

    LotusAggregateCheck refused(int call) {
        LotusAggregateCheck check;
        check.form = LotusAggregateForm::REFUSED;
        check.refusal = changed_reason(FN_ERR_ARG_NUMERIC, formula_node_text(workbook, cell, nodes, call));
        return check;
    }

    LotusAggregateCheck check(int call) {
        const std::string name = called_function_name(nodes[call]);
        const Items items = call_items(workbook, cell, nodes, count, call);
        // Without labels the file's call takes what the program's does; a
        // failing argument fails on both sides.
        if (items.labels == 0 || items.error) return {};
        if (name == "AVG") {
            // The reason stands for the form too, where the text cannot
            // take it.
            LotusAggregateCheck check = refused(call);
            if (items.other) return check;
            check.form = LotusAggregateForm::NUMBERS_AVERAGE;
            check.labels = items.labels;
            return check;
        }
        // A label's 0 is not the largest where a number is at least 0, nor
        // the smallest where one is at most 0.
        double value = 0;
        if ((name == "MAX" || name == "MIN") && !call_number(workbook, cell, nodes, call, &value)) return {};
        if (name == "MAX" && value >= 0) return {};
        if (name == "MIN" && value <= 0) return {};
        return refused(call);
    }

};

// The text of the arguments of a call, "" when it has none.
std::string arguments_text(int workbook, int sheet, const FormulaNode* nodes, int call) {
    if (nodes[call].right < 0) return "";
    std::vector<char> text(4096);
    char* end = print_formula_node(workbook, sheet, nodes, nodes[call].right, text.data(), text.data() + text.size());
    if (static_cast<size_t>(end - text.data()) + 1 >= text.size()) return "";  // cut: not compared
    return text.data();
}

// The node of a form (@SUM(a)/(@COUNT(a)-k)) at the index: its labels k,
// else 0.
int average_form_labels(int workbook, int sheet, const CompiledFormula* formula, int index) {
    const FormulaNode* nodes = formula->nodes;
    const int count = formula->node_count;
    auto valid = [count](int i) { return i >= 0 && i < count; };
    const FormulaNode& divide = nodes[index];
    if (divide.kind != OPERATOR || divide.payload.op != OP_DIVIDE || !valid(divide.left) || !valid(divide.right))
        return 0;
    const FormulaNode& sum = nodes[divide.left];
    const FormulaNode& less = nodes[divide.right];
    if (std::strcmp(called_function_name(sum), "SUM") != 0 || (sum.flags & NODE_PARENTHESISED) ||
        less.kind != OPERATOR || less.payload.op != OP_SUBTRACT || !valid(less.left) || !valid(less.right))
        return 0;
    const FormulaNode& counted = nodes[less.left];
    const FormulaNode& labels = nodes[less.right];
    if (std::strcmp(called_function_name(counted), "COUNT") != 0 || (counted.flags & NODE_PARENTHESISED) ||
        labels.kind != NUMBER || labels.flags != 0)
        return 0;
    const double k = labels.payload.number;
    if (!(k >= 1 && k <= 1e9) || k != std::floor(k)) return 0;
    const std::string arguments = arguments_text(workbook, sheet, nodes, divide.left);
    if (arguments.empty() || arguments != arguments_text(workbook, sheet, nodes, less.left)) return 0;
    return static_cast<int>(k);
}

// The formula of the cell with the form at the index as @AVG of the SUM's
// arguments, its parentheses dropped (the writer adds them).
std::string restored_text(int workbook, const CellRecord* cell, const CompiledFormula* formula, int index) {
    CompiledFormula* copy = copy_compiled_formula(formula);
    if (!copy) return "";
    FormulaNode& node = copy->nodes[index];
    const int first_argument = copy->nodes[node.left].right;
    node.kind = FUNCTION;
    node.flags = 0;
    node.left = -1;
    node.right = static_cast<int16_t>(first_argument);
    node.payload.function = find_builtin("AVG");
    std::string text;
    if (node.payload.function) text = print_formula_text(workbook, static_cast<int>(cell->sheet), copy);
    free_compiled_formula(copy);
    return text;
}

// Turns the first form of the cell's formula that its arguments' labels
// match back into @AVG: true when the cell was stored anew.
bool restore_cell(int workbook, CellRecord* cell) {
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula || !formula->nodes) return false;
    const int sheet = static_cast<int>(cell->sheet);
    for (int i = 0; i < formula->node_count; ++i) {
        const int k = average_form_labels(workbook, sheet, formula, i);
        if (!k) continue;
        const Items items = call_items(workbook, cell, formula->nodes, formula->node_count, formula->nodes[i].left);
        if (items.labels != k || items.other || items.error) continue;
        const std::string text = restored_text(workbook, cell, formula, i);
        CompiledFormula check;
        if (text.empty() || !compile_formula(workbook, text.c_str(), sheet, &check)) {
            clear_compiled_formula(&check);
            continue;
        }
        clear_compiled_formula(&check);
        const int row = static_cast<int>(cell->row), column = cell->column;
        if (!set_cell_formula(workbook, sheet, row, column, sheet, text.c_str(), nullptr, nullptr)) return false;
        // The value is the one the form computed: the dependants stand.
        if (CellRecord* stored = find_cell(workbook, sheet, row, column)) update_formula_cell(workbook, stored);
        return true;
    }
    return false;
}

}  // namespace

bool is_lotus_checked_aggregate(const std::string& name) {
    return name == "AVG" || name == "MIN" || name == "MAX" || name == "STD" || name == "VAR";
}

std::vector<LotusAggregateCheck> lotus_aggregate_checks(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return {};
    Checker checker{workbook, cell, formula->nodes, formula->node_count};
    std::vector<LotusAggregateCheck> checks;
    walk_formula_tree(formula->nodes, formula->node_count, formula->root, [&](int index) {
        if (is_lotus_checked_aggregate(called_function_name(formula->nodes[index])))
            checks.push_back(checker.check(index));
    }, [](int) {});
    return checks;
}

std::string first_lotus_aggregate_refusal(const std::vector<LotusAggregateCheck>& checks) {
    for (const LotusAggregateCheck& check : checks)
        if (check.form != LotusAggregateForm::AS_WRITTEN) return check.refusal;
    return "";
}

std::string lotus_numbers_average(const std::string& arguments, int labels) {
    return "(@SUM(" + arguments + ")/(@COUNT(" + arguments + ")-" + std::to_string(labels) + "))";
}

int restore_lotus_averages(int workbook, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    // The cells first: storing a formula anew may move it between pools.
    std::vector<CellRecord*> cells;
    for (int bit : {POOL_CONSTANT, POOL_FORMULA}) {
        PoolIterator iterator;
        init_pool_iterator(cell_pool_by_bit(book, bit), &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator)) {
            const CompiledFormula* formula = cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet
                                                 ? cell_formula(cell)
                                                 : nullptr;
            if (!formula) continue;
            // Only a formula holding a division and a call of COUNT can
            // hold the form.
            bool divides = false, counts = false;
            for (int i = 0; i < formula->node_count && !(divides && counts); ++i) {
                const FormulaNode& node = formula->nodes[i];
                if (node.kind == OPERATOR) divides = divides || node.payload.op == OP_DIVIDE;
                else if (node.kind == FUNCTION && !counts) counts = std::strcmp(called_function_name(node), "COUNT") == 0;
            }
            if (divides && counts) cells.push_back(cell);
        }
    }
    int restored = 0;
    for (CellRecord* cell : cells) {
        // A formula may hold several forms: each turned back in turn.
        for (int guard = 0; guard < 64; ++guard) {
            const int row = static_cast<int>(cell->row), column = cell->column;
            if (!restore_cell(workbook, cell)) break;
            ++restored;
            cell = find_cell(workbook, sheet, row, column);
            if (!cell) break;
        }
    }
    return restored;
}
