#include "fileio/xls_meaning.h"

#include <cctype>
#include <cstdlib>

#include "fileio/changed_cells.h"
#include "fileio/lotus_meaning.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"

namespace {

// The value of a formula text (its "=" left out) at the cell, as the
// operators take it.
LotusOperand value_of(int workbook, int sheet, int row, int column, const std::string& text) {
    return lotus_operand_of_text(workbook, sheet, row, column, "=" + text);
}

// The form of the value a cell holds; VALUE_NONE for no cell.
int held_form(int workbook, int sheet, int row, int column) {
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return cell ? cell_value_form(cell) : VALUE_NONE;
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
                 int* truth) {
    const std::string true_text = message_text(TRUE_MSG), false_text = message_text(FALSE_MSG);
    bool any = false, result = all, error = false, known = true;
    auto take = [&](bool value) {
        any = true;
        result = all ? result && value : result || value;
    };
    auto cell = [&](int s, int y, int x) {
        const CellRecord* c = find_cell(workbook, s, y, x);
        const int form = c ? cell_value_form(c) : VALUE_NONE;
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
bool logic_holds(int workbook, int sheet, int row, int column, const ExcelCallCheck& check) {
    int truth = 0;
    if (!excel_logic(workbook, sheet, row, column, check.arguments, check.call == "AND", &truth)) return false;
    const LotusOperand ours = value_of(workbook, sheet, row, column, check.form);
    if (truth == -2) return ours.kind == LotusOperandKind::ERROR;
    return ours.kind == LotusOperandKind::NUMBER && ours.number == truth;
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

bool holds(int workbook, int sheet, int row, int column, const ExcelCallCheck& check) {
    using Kind = LotusOperandKind;
    const std::vector<std::string>& a = check.arguments;
    switch (check.kind) {
        case ExcelValueCheck::NO_TEXT: {
            if (a.empty() || a[0].empty()) return false;
            int y = 0, x = 0;
            if (plain_reference(a[0], &y, &x)) {
                const int form = held_form(workbook, sheet, y, x);
                return form != VALUE_HEAP_STRING && form != VALUE_INLINE_STRING && form != VALUE_REPEAT_TEXT;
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
            const LotusOperand value = value_of(workbook, sheet, row, column, a[0]);
            if (value.kind == Kind::EMPTY || value.kind == Kind::ERROR) return true;
            if (value.kind != Kind::TEXT) return false;
            const LotusOperand ours = value_of(workbook, sheet, row, column, "@PROPER(" + a[0] + ")");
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
            const LotusOperand value = value_of(workbook, sheet, row, column, a[0]);
            if (value.kind != Kind::TEXT) return true;
            // Digits, a point, an exponent and signs only: no hexadecimal,
            // no infinity.
            if (value.text.find_first_not_of("0123456789.eE+- ") != std::string::npos) return false;
            const char* text = value.text.c_str();
            char* end = nullptr;
            std::strtod(text, &end);
            if (end == text) return false;
            while (*end == ' ') ++end;
            return *end == 0;
        }
        case ExcelValueCheck::LOGIC: return logic_holds(workbook, sheet, row, column, check);
        case ExcelValueCheck::DIGITS:
            for (const std::string& text : a) {
                const LotusOperand value = value_of(workbook, sheet, row, column, text);
                if (value.kind == Kind::NUMBER && !prints_without_exponent(value.number)) return false;
            }
            return true;
        case ExcelValueCheck::SAME: {
            if (a.size() != 1) return false;
            const LotusOperand one = value_of(workbook, sheet, row, column, a[0]);
            const LotusOperand other = value_of(workbook, sheet, row, column, check.form);
            if (one.kind != other.kind) return false;
            if (one.kind == Kind::NUMBER) return one.number == other.number;
            return one.kind != Kind::TEXT || one.text == other.text;
        }
    }
    return false;
}

}  // namespace

std::string settle_excel_check(int workbook, int sheet, int row, int column, const ExcelCallCheck& check,
                               std::string* formula) {
    if (holds(workbook, sheet, row, column, check)) return "";
    if (check.kind == ExcelValueCheck::SAME && !check.arguments.empty()) {
        // The equivalent in place of every use of the call.
        const std::string& call = check.arguments[0];
        if (*formula == "=" + call) {
            *formula = "=" + check.form;
            return "";
        }
        const std::string form = "(" + check.form + ")";
        bool replaced = false;
        for (size_t at = formula->find(call); at != std::string::npos; at = formula->find(call, at + form.size())) {
            formula->replace(at, call.size(), form);
            replaced = true;
        }
        if (replaced) return "";
    }
    return check.message ? changed_reason(check.message, check.call) : check.call;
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
