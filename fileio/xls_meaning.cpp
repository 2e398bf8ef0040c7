#include "fileio/xls_meaning.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "fileio/lotus_meaning.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/scan.h"

namespace {

// The value of a formula text (its "=" left out) at the cell, as the
// operators take it; none (OTHER) for a matrix, which would spill over the
// cells beside the cell.
FormulaOperand value_of(int workbook, int sheet, int row, int column, const std::string& text) {
    if (calls_matrix_function(text)) return {};
    return operand_of_text(workbook, sheet, row, column, "=" + text);
}

// The form of the value a cell holds; VALUE_NONE for no cell.
int held_form(int workbook, int sheet, int row, int column) {
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return cell ? cell_value_form(cell) : VALUE_NONE;
}

// A cell's value as the file's cells stand once they are in: a formula
// whose value the file held as no number is not computed yet, unknown.
struct HeldValue {
    int form = VALUE_NONE;
    bool known = true;
    const CellRecord* cell = nullptr;
};
HeldValue held_value(int workbook, int sheet, int row, int column) {
    HeldValue held;
    held.cell = find_cell(workbook, sheet, row, column);
    if (!held.cell) return held;
    held.form = cell_value_form(held.cell);
    const int kind = cell_kind(held.cell);
    held.known = !((kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) && held.form == VALUE_NONE);
    return held;
}

bool is_text_form(int form) { return operand_kind_of_form(form) == OperandKind::TEXT; }

std::string held_text(const CellRecord* cell) {
    char text[CELL_TEXT_BUFFER_SIZE];
    return copy_cell_text(cell, text, sizeof text);
}

// The program's sheet of a sheet of the cells (0 the formula's own).
int sheet_of(int sheet, int formula_sheet) { return sheet ? sheet : formula_sheet; }

// Some cell of the cells is a label the reader stored as a number.
bool holds_number_label(int workbook, int formula_sheet, const ExcelCells& c, const ExcelFileCells& cells) {
    if (cells.number_labels.empty()) return false;
    const int s1 = sheet_of(c.sheet1, formula_sheet), s2 = sheet_of(c.sheet2, formula_sheet);
    const long area = static_cast<long>(s2 - s1 + 1) * (c.row2 - c.row1 + 1) * (c.column2 - c.column1 + 1);
    if (area <= static_cast<long>(cells.number_labels.size())) {
        for (int s = s1; s <= s2; ++s)
            for (int y = c.row1; y <= c.row2; ++y)
                for (int x = c.column1; x <= c.column2; ++x)
                    if (cells.number_label(workbook, s, y, x)) return true;
        return false;
    }
    for (uint64_t key : cells.number_labels) {
        const int s = static_cast<int>(key >> 40), y = static_cast<int>((key >> 16) & 0xFFFFFF),
                  x = static_cast<int>(key & 0xFFFF);
        if (s >= s1 && s <= s2 && y >= c.row1 && y <= c.row2 && x >= c.column1 && x <= c.column2 &&
            cells.number_label(workbook, s, y, x))
            return true;
    }
    return false;
}

// A number shows as a join writes it: its digits, no exponent (the text
// STRCAT gives a number cell is the one it shows).
bool shows_digits(int workbook, const CellRecord* cell) {
    std::string digits;
    if (!prints_without_exponent(cell->value.number, &digits)) return false;
    const char* shown = cell_display_text(workbook, const_cast<CellRecord*>(cell), nullptr);
    return shown && digits == shown;
}

// The look at one cell for the kinds that take one: HOLDS, FAILS, or
// UNSURE for a value not known (unless the value counts as it is).
ExcelLook look_at_cell(int workbook, ExcelValueCheck kind, int sheet, int row, int column,
                       const ExcelFileCells& cells, bool as_it_is) {
    const HeldValue held = held_value(workbook, sheet, row, column);
    if (!held.known && !as_it_is) return ExcelLook::UNSURE;
    const int form = held.form;
    switch (kind) {
        case ExcelValueCheck::NUMBER_OPERAND: {
            if (!is_text_form(form)) return ExcelLook::HOLDS;
            // A truth value of the file is kept as its text: 1 or 0 to
            // Excel's arithmetic.
            const std::string text = held_text(held.cell);
            return excel_may_read_as_number(text) || text == message_text(TRUE_MSG) ||
                           text == message_text(FALSE_MSG)
                       ? ExcelLook::FAILS
                       : ExcelLook::HOLDS;
        }
        case ExcelValueCheck::NO_TEXT:
            if (is_text_form(form)) return ExcelLook::FAILS;
            return form == VALUE_NUMBER && cells.number_label(workbook, sheet, row, column) ? ExcelLook::FAILS
                                                                                           : ExcelLook::HOLDS;
        case ExcelValueCheck::SHOWN_DIGITS:
            return form == VALUE_NUMBER && !shows_digits(workbook, held.cell) ? ExcelLook::FAILS : ExcelLook::HOLDS;
        case ExcelValueCheck::EARLY_SERIAL:
            // Only a serial before 1 March 1900 names another day.
            return form == VALUE_NUMBER && held.cell->value.number < 61 ? ExcelLook::UNSURE : ExcelLook::HOLDS;
        default: return ExcelLook::UNSURE;
    }
}

// Calls the visitor with the form of each position of what the text
// refers to (a range or a cell) in the order of rows, then columns; a
// value that is no reference is one position of its own kind. False when
// the text computes no value.
template <typename Visit>
bool visit_positions(int workbook, int sheet, int row, int column, const std::string& text, Visit visit) {
    Value value{};
    if (!evaluate_formula_text(workbook, ("=" + text).c_str(), sheet, row, column, &value)) {
        free_value(&value);
        return false;
    }
    bool going = true;
    if (value.tag == VAL_RANGE) {
        const RangeRef r = value.range;
        for (int s = range_sheet1(r); going && s <= range_sheet2(r); ++s)
            for (int y = r.row1; going && y <= r.row2; ++y)
                for (int x = r.col1; going && x <= r.col2; ++x) going = visit(held_form(workbook, s, y, x));
    } else if (value.tag == VAL_CELL) {
        visit(held_form(workbook, value.cell.sheet & RANGE_SHEET_MASK, value.cell.row, value.cell.column));
    } else {
        visit(value.tag == VAL_NUMBER ? VALUE_NUMBER : value.tag == VAL_STRING ? VALUE_HEAP_STRING : VALUE_ERROR);
    }
    free_value(&value);
    return true;
}

bool is_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Excel's truth of AND or OR over the arguments: numbers (any but 0
// true) and truth values, given or held by the cells referred to, the
// other cells passed over, a text given that is not TRUE or FALSE an
// error, and so is nothing to judge. False when Excel's truth cannot be
// told from the cells (a text TRUE or FALSE that stands for an Excel
// truth value read from the file).
bool excel_logic(int workbook, int sheet, int row, int column, const std::vector<std::string>& arguments, bool all,
                 const ExcelFileCells& file_cells, int* truth) {
    const std::string true_text = message_text(TRUE_MSG), false_text = message_text(FALSE_MSG);
    bool any = false, result = all, error = false, known = true;
    auto take = [&](bool value) {
        any = true;
        result = all ? result && value : result || value;
    };
    auto cell = [&](int s, int y, int x) {
        const CellRecord* c = find_cell(workbook, s, y, x);
        const int form = c ? cell_value_form(c) : VALUE_NONE;
        // A label stored as a number is a text to Excel, passed over.
        if (form == VALUE_NUMBER && file_cells.number_label(workbook, s, y, x)) return;
        if (form == VALUE_NUMBER) take(c->value.number != 0);
        else if (form == VALUE_ERROR) error = true;
        else if (form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING) {
            char text[CELL_TEXT_BUFFER_SIZE];
            const std::string held = copy_cell_text(c, text, sizeof text);
            if (held == true_text || held == false_text) known = false;
        }
    };
    for (const std::string& argument : arguments) {
        Value value{};
        if (!evaluate_formula_text(workbook, ("=" + argument).c_str(), sheet, row, column, &value)) {
            free_value(&value);
            return false;
        }
        if (value.tag == VAL_NUMBER) {
            take(value.number != 0);
        } else if (value.tag == VAL_STRING) {
            std::string text = value.text ? static_cast<const char*>(value.text) : "";
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (text == "TRUE" || text == "FALSE") take(text == "TRUE");
            else error = true;
        } else if (value.tag == VAL_CELL) {
            cell(value.cell.sheet & RANGE_SHEET_MASK, value.cell.row, value.cell.column);
        } else if (value.tag == VAL_RANGE) {
            const RangeRef r = value.range;
            for (int s = range_sheet1(r); s <= range_sheet2(r); ++s)
                for (int y = r.row1; y <= r.row2; ++y)
                    for (int x = r.col1; x <= r.col2; ++x) cell(s, y, x);
        } else {
            error = true;
        }
        free_value(&value);
    }
    *truth = error || !any ? -2 : result ? 1 : 0;
    return known;
}

// The program's call (the check's form) gives Excel's truth: 1 or 0 for
// true and false, an error for an error.
bool logic_holds(int workbook, int sheet, int row, int column, const ExcelCallCheck& check,
                 const ExcelFileCells& cells) {
    int truth = 0;
    if (!excel_logic(workbook, sheet, row, column, check.arguments, check.call == "AND", cells, &truth)) return false;
    const FormulaOperand ours = value_of(workbook, sheet, row, column, check.form);
    if (truth == -2) return ours.kind == OperandKind::ERROR;
    return ours.kind == OperandKind::NUMBER && ours.number == truth;
}

// The position of a reference on the formula's sheet ("D1", "$D$1");
// false for any other text.
bool plain_reference(const std::string& text, int* row, int* column) {
    size_t i = text[0] == '$' ? 1 : 0;
    int letters = 0, x = 0;
    for (; i < text.size() && std::isupper(static_cast<unsigned char>(text[i])); ++i, ++letters)
        x = x * 26 + (text[i] - 'A' + 1);
    if (letters < 1 || letters > 2) return false;
    if (i < text.size() && text[i] == '$') ++i;
    if (i == text.size()) return false;
    int y = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || y > 100000) return false;
        y = y * 10 + (text[i] - '0');
    }
    *row = y;
    *column = x - 1;
    return y >= 1;
}

// The numbers of the range the text refers to in the order the program's
// calls take them (the cells of the range, constants and formulas, as the
// range iterator meets them), and in the order of rows, then columns.
bool range_numbers(int workbook, int sheet, int row, int column, const std::string& text, std::vector<double>* taken,
                   std::vector<double>* by_rows) {
    Value value{};
    const bool read = evaluate_formula_text(workbook, ("=" + text).c_str(), sheet, row, column, &value);
    if (!read || value.tag != VAL_RANGE) {
        free_value(&value);
        return false;
    }
    const RangeRef r = value.range;
    RangeIterator iterator;
    init_range_iterator(workbook, r.row1, r.row2, make_columns_word(r.col1, r.col2),
                        make_sheets_word(range_sheet1(r), range_sheet2(r)), &iterator, POOL_CONSTANT | POOL_FORMULA);
    while (const CellRecord* cell = next_range_cell(&iterator))
        if (cell_value_form(cell) == VALUE_NUMBER) taken->push_back(cell->value.number);
    for (int s = range_sheet1(r); s <= range_sheet2(r); ++s)
        for (int y = r.row1; y <= r.row2; ++y)
            for (int x = r.col1; x <= r.col2; ++x)
                if (held_form(workbook, s, y, x) == VALUE_NUMBER)
                    by_rows->push_back(find_cell(workbook, s, y, x)->value.number);
    return true;
}

bool holds(int workbook, int sheet, int row, int column, const ExcelCallCheck& check, const ExcelFileCells& cells) {
    using Kind = OperandKind;
    const std::vector<std::string>& a = check.arguments;
    const ExcelCells& named = check.cells;
    switch (check.kind) {
        case ExcelValueCheck::NO_TEXT: {
            if (named.single())
                return look_at_cell(workbook, check.kind, sheet_of(named.sheet1, sheet), named.row1, named.column1,
                                    cells, true) == ExcelLook::HOLDS;
            if (a.empty() || a[0].empty()) return false;
            int y = 0, x = 0;
            if (plain_reference(a[0], &y, &x)) {
                return !is_text_form(held_form(workbook, sheet, y, x));
            }
            return value_of(workbook, sheet, row, column, a[0]).kind != Kind::TEXT;
        }
        case ExcelValueCheck::FILLED:
            return !a.empty() && value_of(workbook, sheet, row, column, a[0]).kind != Kind::EMPTY;
        case ExcelValueCheck::TEXT: {
            if (a.empty()) return false;
            const Kind kind = value_of(workbook, sheet, row, column, a[0]).kind;
            return kind == Kind::TEXT || kind == Kind::EMPTY;
        }
        case ExcelValueCheck::PROPER: {
            if (a.empty()) return false;
            const FormulaOperand value = value_of(workbook, sheet, row, column, a[0]);
            if (value.kind == Kind::EMPTY || value.kind == Kind::ERROR) return true;
            if (value.kind != Kind::TEXT) return false;
            const FormulaOperand ours = value_of(workbook, sheet, row, column, "@PROPER(" + a[0] + ")");
            return ours.kind == Kind::TEXT && ours.text == excel_proper(value.text);
        }
        case ExcelValueCheck::NUMBERS_ONLY: {
            if (a.empty()) return false;
            bool numbers = true, gap = false;
            const bool read = visit_positions(workbook, sheet, row, column, a[0], [&](int form) {
                if (form == VALUE_NUMBER && !gap) return true;
                if (form == VALUE_NONE) {
                    gap = true;
                    return true;
                }
                numbers = false;
                return false;
            });
            return read && numbers;
        }
        case ExcelValueCheck::SOME_NUMBER: {
            bool found = false;
            for (const std::string& text : a)
                visit_positions(workbook, sheet, row, column, text, [&](int form) {
                    found = found || form == VALUE_NUMBER;
                    return !found;
                });
            return found;
        }
        case ExcelValueCheck::NUMBER_TEXT: {
            if (a.empty()) return false;
            const FormulaOperand value = value_of(workbook, sheet, row, column, a[0]);
            return value.kind != Kind::TEXT || spells_number(value.text);
        }
        case ExcelValueCheck::LOGIC: return logic_holds(workbook, sheet, row, column, check, cells);
        case ExcelValueCheck::DIGITS:
            for (const std::string& text : a) {
                const FormulaOperand value = value_of(workbook, sheet, row, column, text);
                if (value.kind == Kind::NUMBER && !prints_without_exponent(value.number)) return false;
            }
            return true;
        case ExcelValueCheck::NUMBER_OPERAND:
        case ExcelValueCheck::SHOWN_DIGITS: {
            if (named.single())
                return look_at_cell(workbook, check.kind, sheet_of(named.sheet1, sheet), named.row1, named.column1,
                                    cells, true) == ExcelLook::HOLDS;
            if (a.empty() || check.kind == ExcelValueCheck::SHOWN_DIGITS) return true;
            const FormulaOperand value = value_of(workbook, sheet, row, column, a[0]);
            return value.kind != Kind::TEXT || !excel_may_read_as_number(value.text);
        }
        case ExcelValueCheck::NO_LABEL:
            return !named.named || !holds_number_label(workbook, sheet, named, cells);
        case ExcelValueCheck::ASCENDING: {
            std::vector<double> taken, by_rows;
            if (a.empty() || !range_numbers(workbook, sheet, row, column, a[0], &taken, &by_rows)) return true;
            return taken == by_rows && std::is_sorted(taken.begin(), taken.end());
        }
        case ExcelValueCheck::REFUSED: return false;
        case ExcelValueCheck::OWN_READING: return true;
        case ExcelValueCheck::EARLY_SERIAL:
        case ExcelValueCheck::SAME: {
            if (a.size() != 1) return false;
            const FormulaOperand one = value_of(workbook, sheet, row, column, a[0]);
            const FormulaOperand other = value_of(workbook, sheet, row, column, check.form);
            if (one.kind != other.kind) return false;
            if (one.kind == Kind::NUMBER) return one.number == other.number;
            return one.kind != Kind::TEXT || one.text == other.text;
        }
    }
    return false;
}

// The formula text (without its "=") computes at the cell the value the
// file holds for the formula.
bool computes_file_value(int workbook, int sheet, int row, int column, const std::string& text,
                         const ExcelFileValue& file) {
    using Kind = ExcelFileValue::Kind;
    if (file.kind == Kind::UNKNOWN || calls_matrix_function(text)) return false;
    const FormulaOperand value = value_of(workbook, sheet, row, column, text);
    switch (file.kind) {
        case Kind::NUMBER: return value.kind == OperandKind::NUMBER && value.number == file.number;
        case Kind::TEXT:
            return (value.kind == OperandKind::TEXT && value.text == file.text) ||
                   (value.kind == OperandKind::EMPTY && file.text.empty());
        case Kind::ERROR: return value.kind == OperandKind::ERROR;
        default: return false;
    }
}

}  // namespace

std::string settle_excel_check(int workbook, int sheet, int row, int column, const ExcelCallCheck& check,
                               const ExcelFileCells& cells, const ExcelFileValue& file, std::string* formula) {
    if (check.kind == ExcelValueCheck::OWN_READING) {
        if (!check.arguments.empty() && formula->size() > 1) {
            const std::string& own = check.arguments[0];
            if (computes_file_value(workbook, sheet, row, column, own, file) &&
                !computes_file_value(workbook, sheet, row, column, formula->substr(1), file))
                *formula = "=" + own;
        }
        return "";
    }
    if (holds(workbook, sheet, row, column, check, cells)) return "";
    if ((check.kind == ExcelValueCheck::SAME || check.kind == ExcelValueCheck::EARLY_SERIAL) &&
        !check.arguments.empty()) {
        // The equivalent in place of every use of the call.
        const std::string& call = check.arguments[0];
        std::string replaced_text = *formula;
        const std::string form = *formula == "=" + call ? check.form : "(" + check.form + ")";
        bool replaced = false;
        for (size_t at = replaced_text.find(call); at != std::string::npos;
             at = replaced_text.find(call, at + form.size())) {
            replaced_text.replace(at, call.size(), form);
            replaced = true;
        }
        if (replaced) {
            *formula = replaced_text;
            return "";
        }
    }
    // A look at cells names the formula, as read.
    if (!check.message) return check.call;
    return changed_reason(check.message, check.call.empty() ? formula->substr(formula->empty() ? 0 : 1) : check.call);
}

ExcelLook excel_look_at_cells(int workbook, int sheet, const ExcelCallCheck& check, const ExcelFileCells& cells) {
    return excel_look_at_cells(workbook, sheet, check.kind, check.cells, cells);
}

ExcelLook excel_look_at_cells(int workbook, int sheet, ExcelValueCheck kind, const ExcelCells& named,
                              const ExcelFileCells& cells) {
    if (!named.named) return ExcelLook::UNSURE;
    switch (kind) {
        case ExcelValueCheck::NO_LABEL:
            return holds_number_label(workbook, sheet, named, cells) ? ExcelLook::FAILS : ExcelLook::HOLDS;
        case ExcelValueCheck::NUMBER_OPERAND:
        case ExcelValueCheck::NO_TEXT:
        case ExcelValueCheck::SHOWN_DIGITS:
        case ExcelValueCheck::EARLY_SERIAL:
            if (!named.single()) return ExcelLook::UNSURE;
            return look_at_cell(workbook, kind, sheet_of(named.sheet1, sheet), named.row1, named.column1, cells, false);
        default: return ExcelLook::UNSURE;
    }
}

bool ExcelFileCells::number_label(int workbook, int sheet, int row, int column) const {
    if (number_labels.empty() || !number_labels.count(key(sheet, row, column))) return false;
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return cell && cell_kind(cell) == CELL_NUMBER && cell_value_form(cell) == VALUE_NUMBER;
}

bool excel_may_read_as_number(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

std::string excel_proper(const std::string& text) {
    std::string out = text;
    bool after_letter = false;
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_letter(c)) {
            after_letter = false;
            continue;
        }
        // ISO 8859-1 keeps its case pairs 32 apart, as ASCII does; sharp s
        // and y with diaeresis have no pair within it.
        const bool upper = c < 'a' || (c >= 0xC0 && c < 0xDF);
        if (after_letter && upper) ch = static_cast<char>(c + 32);
        else if (!after_letter && !upper && c != 0xDF && c != 0xFF) ch = static_cast<char>(c - 32);
        after_letter = true;
    }
    return out;
}
