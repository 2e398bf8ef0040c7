#include "fileio/call_meaning.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "fileio/xls_meaning.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/scan.h"

namespace {

bool excel(PeerFile file) { return file == PeerFile::EXCEL4 || file == PeerFile::EXCEL5; }

// The first serial of both calendars' 1 March 1900: before it the peers'
// serials count a 29 February 1900 the program's calendar lacks.
constexpr double FIRST_COMMON_SERIAL = 61;

// What a call's argument or an operator's operand holds, as the calls take
// it: a range is OTHER, with its cells.
struct Seen : FormulaOperand {
    bool cell = false;      // the value of one cell the argument refers to
    bool is_range = false;  // a range: range
    RangeRef range{};
};

// A format-only cell and an alias (a position a neighbour's text spills
// over) hold no value.
Seen cell_seen(int workbook, int sheet, int row, int column) {
    const CellRecord* record = find_cell(workbook, sheet, row, column);
    const int kind = record ? cell_kind(record) : CELL_FORMAT_ONLY;
    return {cell_operand(kind == CELL_FORMAT_ONLY || kind == CELL_ALIAS ? nullptr : record), true};
}

// A value computed (and freed) as the calls take it.
Seen value_seen(int workbook, Value* value) {
    if (value->tag == VAL_CELL) {
        const ValueCell at = value->cell;
        free_value(value);
        return cell_seen(workbook, at.sheet & RANGE_SHEET_MASK, at.row, at.column);
    }
    const bool is_range = value->tag == VAL_RANGE;
    const RangeRef range = is_range ? value->range : RangeRef{};
    return {operand_of_value(workbook, value), false, is_range, range};
}

// What of a function's call is judged (the bits of its rule).
enum Rule : uint32_t {
    ZERO_TEXT = 1u << 0,       // the first argument: a text is 0 here
    WHOLE = 1u << 1,           // FACT: a fraction fails here, the peers truncate it
    DATE_PART = 1u << 2,       // DAY, MONTH, YEAR of a serial
    DATE_RESULT = 1u << 3,     // a serial computed
    EARLY_START = 1u << 4,     // the first argument a date
    EARLY_BOTH = 1u << 5,      // the first two arguments dates
    VALID_DATES = 1u << 6,     // YEARFRAC: dates of both calendars only
    QUOTED_DATE = 1u << 7,     // Excel's reader reads a text first argument as DATEVALUE of it
    NUMBER_TEXT = 1u << 8,     // VALUE
    CASE = 1u << 9,            // LOWER, UPPER, PROPER
    PROPER_WORDS = 1u << 10,   // PROPER
    EMPTY_NUMBER = 1u << 11,   // ISNUMBER
    FLOWS = 1u << 12,          // NPV, IRR: the second argument's cells
    LIST = 1u << 13,           // a text value among the numbers
    SOME_NUMBER = 1u << 14,    // PRODUCT
    BINS = 1u << 15,           // FREQUENCY
    JOIN = 1u << 16,           // STRCAT
    DATE_YEAR = 1u << 17,      // DATE: a computed year
    SHIFT_FIRST = 1u << 18,    // the Excel files' argument rewritten: first, second or third
    SHIFT_SECOND = 1u << 19,
    SHIFT_THIRD = 1u << 20,
    SHIFT_BOTH = 1u << 21,     // MOD's remainder form
    POSITION = 1u << 22,       // LARGE, SMALL: the second argument a position
    TEXT_DAYS = 1u << 23,      // WORKDAY: a form that compares the day count
};

const std::unordered_map<std::string, uint32_t>& rules() {
    static const std::unordered_map<std::string, uint32_t> table = [] {
        std::unordered_map<std::string, uint32_t> t;
        for (const char* name : {"ABS", "ACOS", "ASIN", "ATAN", "COS", "SIN", "TAN", "DEGREES", "RADIANS", "EXP",
                                 "INT", "FRAC", "CEIL", "FLOOR", "LN", "LOG2", "LOG", "LOG10", "SQRT", "COSH", "SINH",
                                 "TANH", "ACOSH", "ASINH", "ATANH", "SIGMOID", "GAMMA", "LNGAMMA", "HOUR", "MINUTE",
                                 "SECOND", "CHAR", "STRING"})
            t[name] = ZERO_TEXT;
        t["FACT"] = ZERO_TEXT | WHOLE;
        for (const char* name : {"DAY", "MONTH", "YEAR"}) t[name] = ZERO_TEXT | DATE_PART;
        t["DATE"] = DATE_RESULT | DATE_YEAR;
        t["DATEVALUE"] = DATE_RESULT;
        t["WEEKDAY"] = QUOTED_DATE;
        t["EDATE"] = t["EOMONTH"] = QUOTED_DATE | EARLY_START | DATE_RESULT;
        t["WORKDAY"] = EARLY_START | DATE_RESULT | TEXT_DAYS;
        t["LARGE"] = t["SMALL"] = POSITION;
        t["NETWORKDAYS"] = EARLY_BOTH;
        t["YEARFRAC"] = VALID_DATES;
        t["VALUE"] = NUMBER_TEXT;
        t["LOWER"] = t["UPPER"] = CASE;
        t["PROPER"] = CASE | PROPER_WORDS;
        t["ISNUMBER"] = EMPTY_NUMBER;
        t["NPV"] = t["IRR"] = FLOWS;
        for (const char* name : {"SUM", "AVG", "MIN", "MAX", "STD", "STDS", "VAR", "VARS", "MEDIAN", "GMEAN",
                                 "HMEAN", "SSE", "SSQ", "MODE", "MSQ", "RMS", "VSUM", "VECLEN"})
            t[name] = LIST;
        t["PRODUCT"] = LIST | SOME_NUMBER;
        t["FREQUENCY"] = BINS;
        t["STRCAT"] = JOIN;
        t["CHOOSE"] = t["FV"] = SHIFT_FIRST;
        t["MID"] = t["REPLACE"] = SHIFT_SECOND;
        t["FIND"] = t["HLOOKUP"] = t["VLOOKUP"] = SHIFT_THIRD;
        t["MOD"] = SHIFT_BOTH;
        return t;
    }();
    return table;
}

// PROPER as the peers compute it: a letter after anything but a letter
// starts a word. False where they may differ among themselves (letters
// beyond ASCII).
bool peer_proper(const std::string& text, std::string* out) {
    bool after_letter = false;
    out->clear();
    for (const unsigned char c : text) {
        if (c >= 128) return false;
        const bool letter = std::isalpha(c) != 0;
        out->push_back(static_cast<char>(letter ? (after_letter ? std::tolower(c) : std::toupper(c)) : c));
        after_letter = letter;
    }
    return true;
}

// The date parts of a peer's serial before 1 March 1900 (1 is 1 January
// 1900, 60 a 29 February); false for none.
bool peer_early_date(int serial, int* year, int* month, int* day) {
    if (serial < 1 || serial >= FIRST_COMMON_SERIAL) return false;
    if (serial == 60) {
        *year = 1900, *month = 2, *day = 29;
        return true;
    }
    return serial_to_date(serial + 1, year, month, day) != 0;
}

// Excel's ISBLANK, which the program lacks: a row to print its call by in
// a form.
const BuiltinFunction kIsBlank = {"ISBLANK", nullptr, {0, 0}, RESULT_NUMBER, 0, {}};

struct Wrap {
    int node;     // the argument or operand given a form
    bool number;  // a text as the program's number (0), else a number as its text
};

struct Judge {
    int workbook;
    const CellRecord* cell;
    PeerFile file;
    FormulaNode* nodes;
    int count;
    std::string refusal;
    std::vector<Wrap> wraps;
    std::vector<int> blank_forms;  // ISNUMBER calls given their Excel form

    Seen seen(int index) {
        Seen out;
        if (index < 0 || index >= count) return out;
        const FormulaNode& node = nodes[index];
        switch (node.kind) {
            case NUMBER:
                out.kind = OperandKind::NUMBER;
                out.number = node.payload.number;
                return out;
            case STRING:
                out.kind = OperandKind::TEXT;
                out.text = node.payload.text ? node.payload.text : "";
                return out;
            case CELL:
                return cell_seen(workbook, node.payload.cell.sheet & RANGE_SHEET_MASK, node.payload.cell.row,
                                 node.payload.cell.column);
            case FUNCTION:
                // A matrix is spilled by its computation: not computed again.
                if (node.payload.function && node.payload.function->result_class == RESULT_MATRIX) return out;
                break;
            default: break;
        }
        Value value{};
        evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row),
                            cell->column, nodes, index);
        return value_seen(workbook, &value);
    }

    void refuse(int message, int index) {
        if (refusal.empty()) refusal = changed_reason(message, formula_node_text(workbook, cell, nodes, index));
    }
    void wrap(int index, bool number) { wraps.push_back({index, number}); }

    // Every position of a range on one sheet holds a number.
    bool only_numbers(const RangeRef& range) {
        const int sheet = range_sheet1(range);
        if (sheet != range_sheet2(range)) return false;
        const int row1 = std::min(range.row1, range.row2), row2 = std::max(range.row1, range.row2);
        const int col1 = std::min(range.col1, range.col2), col2 = std::max(range.col1, range.col2);
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c)
                if (cell_seen(workbook, sheet, r, c).kind != OperandKind::NUMBER) return false;
        return true;
    }

    // The numbers and the texts of a range's value cells.
    void range_items(const RangeRef& range, std::vector<double>* numbers, int* texts) {
        RangeIterator walk;
        init_range_iterator(workbook, std::min(range.row1, range.row2), std::max(range.row1, range.row2),
                            make_columns_word(std::min(range.col1, range.col2), std::max(range.col1, range.col2)),
                            make_sheets_word(range_sheet1(range), range_sheet2(range)), &walk,
                            POOL_CONSTANT | POOL_FORMULA);
        while (CellRecord* at = next_range_cell(&walk)) {
            const int form = cell_value_form(at);
            if (form == VALUE_NUMBER) numbers->push_back(at->value.number);
            else if (operand_kind_of_form(form) == OperandKind::TEXT) ++*texts;
        }
    }

    // A text where the program takes a number as 0: the form that gives 0
    // for a text. 1-2-3 takes a label in a cell as 0 itself, but the
    // peers that read its files today take a label that spells a number
    // ("12", "12:30:15") as that number: such a label gets the form too.
    void zero_text(int argument, const Seen& s) {
        if (s.kind == OperandKind::TEXT && (excel(file) || !s.cell || label_read_as_number(s))) wrap(argument, true);
    }
    static bool label_read_as_number(const Seen& s) { return s.cell && excel_may_read_as_number(s.text); }

    // A string given where the program's function takes a number: the
    // program fails on it (but where it takes a text as 0), Excel reads
    // the number it spells (so does the file's reader), else fails. The
    // conditions of the logic functions (which refuse texts themselves)
    // and MATCH's value aside.
    void judge_strings(int call, const std::vector<int>& args, uint32_t rule) {
        const BuiltinFunction* row = nodes[call].payload.function;
        const std::string name = called_function_name(nodes[call]);
        if (!row || !row->descriptor_count || name == "IF" || name == "MATCH" || name == "AND" || name == "OR" ||
            name == "NOT" || name == "NAND" || name == "NOR" || name == "XOR")
            return;
        for (size_t i = (rule & ZERO_TEXT) ? 1 : 0; i < args.size(); ++i) {
            const size_t last = static_cast<size_t>(row->descriptor_count) - 1;
            const uint32_t descriptor = row->descriptors[std::min(i, last)];
            if (i > last && !(descriptor_flags(descriptor) & ARG_REPEATING)) break;
            if (descriptor_type(descriptor) == ARG_NUMBER && nodes[args[i]].kind == STRING)
                refuse(FN_ERR_ARG_NUMERIC, call);
        }
    }

    void judge_call(int call) {
        const auto found = rules().find(called_function_name(nodes[call]));
        const uint32_t rule = found == rules().end() ? 0 : found->second;
        const std::vector<int> args = call_argument_nodes(nodes, count, call);
        if (args.empty()) return;
        const bool xl = excel(file);
        if (xl) judge_strings(call, args, rule);
        if (!rule) return;
        const Seen first = seen(args[0]);
        const double number = first.kind == OperandKind::NUMBER ? first.number : 0;
        auto other = [&](size_t i) { return i == 0 ? first : seen(args[i]); };

        // The forms, whatever the call gives.
        if (rule & ZERO_TEXT) zero_text(args[0], first);
        if (rule & CASE) judge_case(args[0], first);
        if (xl && (rule & EMPTY_NUMBER) && first.kind == OperandKind::EMPTY &&
            (nodes[args[0]].kind == CELL || nodes[args[0]].kind == NAMED_CELL))
            blank_forms.push_back(call);

        // Where the program fails, the file's rewrites of the arguments
        // must fail too, once read back: FACT's truncation, the origin of
        // CHOOSE, MID, ..., the sign of FV's payment, MOD's remainder
        // (a cell's text is 0 there), DATEVALUE of a quoted date.
        if ((rule & WHOLE) &&
            (first.kind == OperandKind::NUMBER || first.kind == OperandKind::TEXT ||
             first.kind == OperandKind::EMPTY) &&
            number != std::trunc(number) && number > -1 && number < 171)
            refuse(FN_ERR_ARG_INT, call);
        if (xl && (rule & QUOTED_DATE) && nodes[args[0]].kind == STRING) refuse(FN_ERR_IMPROP_ARG_TYPE, call);
        if (xl && (rule & (SHIFT_FIRST | SHIFT_SECOND | SHIFT_THIRD | SHIFT_BOTH))) {
            for (size_t i = 0; i < args.size() && i < 3; ++i) {
                const bool shifted = (i == 0 && (rule & (SHIFT_FIRST | SHIFT_BOTH))) ||
                                     (i == 1 && (rule & (SHIFT_SECOND | SHIFT_BOTH))) ||
                                     (i == 2 && (rule & SHIFT_THIRD));
                if (!shifted) continue;
                const Seen s = other(i);
                if (s.kind == OperandKind::TEXT && s.cell) refuse(FN_ERR_IMPROP_ARG_TYPE, call);
            }
        }

        // Excel takes a fractional position upward, the program downward
        // (below 1 it fails); the WORKDAY form compares the day count, a
        // text with a number; the Excel reader reads cash flows of cells
        // without a number as no formula of the program's.
        if (xl && (rule & POSITION) && args.size() == 2) {
            const Seen k = other(1);
            if (k.kind == OperandKind::NUMBER && k.number != std::trunc(k.number)) refuse(FN_ERR_ARG_INT, call);
        }
        if (xl && (rule & TEXT_DAYS)) {
            for (size_t i = 0; i < args.size() && i < 2; ++i)
                if (other(i).kind == OperandKind::TEXT) refuse(FN_ERR_IMPROP_ARG_TYPE, call);
        }
        if (xl && (rule & FLOWS) && args.size() == 2) {
            const Seen flows = other(1);
            if (flows.is_range && !only_numbers(flows.range)) refuse(FN_ERR_NON_NUM_CASH_FL, call);
        }

        // Where the program computes a value, the file must compute it (the
        // call computed only for the rules that ask for its value).
        constexpr uint32_t of_value = DATE_PART | DATE_RESULT | EARLY_START | EARLY_BOTH | VALID_DATES | DATE_YEAR |
                                      NUMBER_TEXT | PROPER_WORDS | FLOWS;
        const Seen result = (rule & of_value) ? seen(call) : Seen{};
        if (result.kind == OperandKind::ERROR) return;
        if (rule & DATE_PART) {
            int y = 0, m = 0, d = 0, py = 0, pm = 0, pd = 0;
            const int serial = static_cast<int>(std::trunc(number));
            if (peer_early_date(serial, &py, &pm, &pd) && serial_to_date(serial, &y, &m, &d)) {
                const char* name = called_function_name(nodes[call]);
                const bool same = name[0] == 'D' ? d == pd : name[0] == 'M' ? m == pm : y == py;
                if (!same) refuse(FN_ERR_INVALID_DATE, call);
            }
        }
        if ((rule & DATE_RESULT) && result.kind == OperandKind::NUMBER && result.number >= 1 &&
            result.number < FIRST_COMMON_SERIAL)
            refuse(FN_ERR_INVALID_DATE, call);
        if (rule & (EARLY_START | EARLY_BOTH)) {
            for (size_t i = 0; i < args.size() && i < ((rule & EARLY_BOTH) ? 2u : 1u); ++i) {
                const Seen s = other(i);
                if (s.kind == OperandKind::NUMBER && s.number >= 2 && s.number < FIRST_COMMON_SERIAL)
                    refuse(FN_ERR_INVALID_DATE, call);
            }
        }
        if (xl && (rule & VALID_DATES)) {
            for (size_t i = 0; i < args.size() && i < 2; ++i) {
                const Seen s = other(i);
                const double whole = std::trunc(s.kind == OperandKind::NUMBER ? s.number : 0);
                if (whole < FIRST_COMMON_SERIAL || whole > LAST_DATE_SERIAL) refuse(FN_ERR_INVALID_DATE, call);
            }
        }
        // Excel takes a year below 1900 as one after 1900, the program
        // one below 100 as one of this century (a year written so is the
        // century's in the formula already).
        if (xl && (rule & DATE_YEAR) && args.size() == 3 && nodes[args[0]].kind != NUMBER &&
            first.kind == OperandKind::NUMBER && first.number < 1900)
            refuse(FN_ERR_INVALID_DATE, call);
        double spelled = 0;
        if ((rule & NUMBER_TEXT) && first.kind == OperandKind::TEXT &&
            !(spells_number(first.text, &spelled) && std::isfinite(spelled)))
            refuse(FN_ERR_NON_NUM_OPRND, call);
        if ((rule & PROPER_WORDS) && first.kind == OperandKind::TEXT && result.kind == OperandKind::TEXT) {
            std::string theirs;
            if (!peer_proper(first.text, &theirs) || theirs != result.text) refuse(FN_ERR_IMPROP_ARG_TYPE, call);
        }
        if (!xl && (rule & FLOWS) && args.size() == 2) {
            const Seen flows = other(1);
            if (flows.is_range && !only_numbers(flows.range)) refuse(FN_ERR_NON_NUM_CASH_FL, call);
        }
        if (rule & (LIST | JOIN)) judge_items(call, args, first, rule);
        if (xl && (rule & BINS) && args.size() == 2) {
            const Seen bins = other(1);
            if (bins.is_range) {
                std::vector<double> numbers;
                int texts = 0;
                range_items(bins.range, &numbers, &texts);
                if (!std::is_sorted(numbers.begin(), numbers.end())) refuse(FN_ERR_IMPROP_ARG_TYPE, call);
            }
        }
    }

    // LOWER, UPPER, PROPER: a number is the empty text here, its digits
    // there (1-2-3: no text), as is an empty cell in 1-2-3 (Excel's is the
    // empty text): the form that gives the empty text for a number.
    void judge_case(int argument, const Seen& s) {
        if (s.kind == OperandKind::NUMBER || (s.kind == OperandKind::EMPTY && !excel(file))) wrap(argument, false);
    }

    // The arguments of a list of numbers: a text given as a value (not in a
    // cell) is no number here, the number it spells in Excel (1-2-3 takes
    // it as a label, 0, as fileio/lotus_aggregates.h says). PRODUCT of no
    // number is 1 here, 0 there; 1-2-3's of a label 0. STRCAT writes a
    // number's digits (a cell's display) and every cell of a range: the
    // peers' joins write their digits and CONCATENATE of a range takes one
    // cell. (An Excel 4 join, "&", of a number or an empty cell reads back
    // as STRCAT, judged by what its operands hold.)
    void judge_items(int call, const std::vector<int>& args, const Seen& first, uint32_t rule) {
        int numbers = 0;
        for (size_t i = 0; i < args.size(); ++i) {
            const Seen s = i == 0 ? first : seen(args[i]);
            if (rule & JOIN) {
                if (!excel(file)) continue;
                std::string digits;
                if (s.is_range)
                    refuse(FN_ERR_IMPROP_ARG_TYPE, call);
                else if (s.kind == OperandKind::NUMBER &&
                         (!prints_without_exponent(s.number, &digits) || (s.cell && !cell_shows(args[i], digits))))
                    refuse(FN_ERR_IMPROP_ARG_TYPE, call);
                continue;
            }
            if (s.kind == OperandKind::TEXT && (excel(file) ? !s.cell : (rule & SOME_NUMBER) != 0))
                refuse(FN_ERR_ARG_NUMERIC, call);
            if (s.kind == OperandKind::NUMBER) ++numbers;
            if (s.is_range && (rule & SOME_NUMBER)) {
                std::vector<double> values;
                int texts = 0;
                range_items(s.range, &values, &texts);
                numbers += static_cast<int>(values.size());
                if (texts && !excel(file)) refuse(FN_ERR_ARG_NUMERIC, call);
            }
        }
        if ((rule & SOME_NUMBER) && numbers == 0) refuse(FN_ERR_ARG_NUMERIC, call);
    }

    // The cell the argument refers to shows the digits.
    bool cell_shows(int argument, const std::string& digits) {
        Value value{};
        evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row),
                            cell->column, nodes, argument);
        bool same = false;
        if (value.tag == VAL_CELL) {
            CellRecord* at =
                find_cell(workbook, value.cell.sheet & RANGE_SHEET_MASK, value.cell.row, value.cell.column);
            same = at && digits == cell_display_text(workbook, at, nullptr);
        }
        free_value(&value);
        return same;
    }

    // An operand of arithmetic: a cell holding a text is 0 here, the
    // number the text spells in Excel (1-2-3: 0, but its files' readers
    // today take a label that spells a number as that number).
    void judge_arithmetic(int operand) {
        if (operand < 0 || operand >= count) return;
        const uint8_t kind = nodes[operand].kind;
        if (kind == NUMBER || kind == STRING || kind == OPERATOR) return;
        if (kind == FUNCTION) {
            const BuiltinFunction* row = nodes[operand].payload.function;
            if (!row || row->result_class == RESULT_NUMBER || row->result_class == RESULT_STRING ||
                row->result_class == RESULT_MATRIX)
                return;
        }
        const Seen s = seen(operand);
        if (s.kind == OperandKind::TEXT && s.cell && (excel(file) || label_read_as_number(s))) wrap(operand, true);
    }

    // "&": here two texts only (a number joins nothing; two numbers are
    // their bitwise and, which the compiler refuses).
    void judge_join(int index) {
        if (!excel(file)) return;
        const Seen left = seen(nodes[index].left), right = seen(nodes[index].right);
        const bool text_left = left.kind == OperandKind::TEXT, text_right = right.kind == OperandKind::TEXT;
        auto joins = [](OperandKind kind) {
            return kind == OperandKind::TEXT || kind == OperandKind::NUMBER || kind == OperandKind::EMPTY;
        };
        if (text_left != text_right && joins(left.kind) && joins(right.kind)) refuse(FN_ERR_OPRND_OF_AMPSD, index);
    }

    // The operator or call at the node, once its operands or arguments are
    // judged.
    void judge_node(int index) {
        const FormulaNode& node = nodes[index];
        if (node.kind == FUNCTION) {
            judge_call(index);
            return;
        }
        switch (node.payload.op) {
            case OP_ADD: case OP_SUBTRACT: case OP_MULTIPLY: case OP_DIVIDE: case OP_POWER:
                judge_arithmetic(node.left);
                judge_arithmetic(node.right);
                break;
            case OP_PLUS: case OP_NEGATE: case OP_PERCENT: judge_arithmetic(node.right); break;
            case OP_BIT_AND: judge_join(index); break;
            default: break;
        }
    }
};

// The nodes of a formula being given its forms.
struct Rewrite {
    std::vector<FormulaNode> nodes;
    int16_t root;
    bool failed = false;  // a node's place not found

    int16_t add(const FormulaNode& node) {
        nodes.push_back(node);
        return static_cast<int16_t>(nodes.size() - 1);
    }
    // A call of the function with the arguments.
    int16_t call(const BuiltinFunction* function, std::initializer_list<int16_t> arguments) {
        FormulaNode node{};
        node.kind = FUNCTION;
        node.left = node.right = -1;
        node.payload.function = function;
        const int16_t at = add(node);
        int16_t previous = at;
        for (int16_t argument : arguments) {
            FormulaNode arg{};
            arg.kind = ARG;
            arg.left = argument;
            arg.right = -1;
            arg.payload.arg_previous = previous;
            const int16_t placed = add(arg);
            if (previous == at) nodes[at].right = placed;
            else nodes[previous].right = placed;
            previous = placed;
        }
        return at;
    }
    int16_t text(const char* value) {
        FormulaNode node{};
        node.kind = STRING;
        node.left = node.right = -1;
        node.payload.text = QLstrdup(value);
        return add(node);
    }
    int16_t number(double value) {
        FormulaNode node{};
        node.kind = NUMBER;
        node.left = node.right = -1;
        node.payload.number = value;
        return add(node);
    }
    // Where the node stands: an operand, an argument or the root (the
    // first such place: the nodes a form adds come after it).
    int16_t* link_to(int index) {
        if (root == index) return &root;
        // An operand a form uses twice is found at its first place, the
        // place it had.
        for (FormulaNode& node : nodes) {
            switch (node.kind) {
                case OPERATOR:
                case EXTENSION:
                    if (node.left == index) return &node.left;
                    if (node.right == index) return &node.right;
                    break;
                case ARG:
                    if (node.left == index) return &node.left;
                    break;
                default: break;
            }
        }
        failed = true;
        return nullptr;
    }
};

// The formula with the forms: a text where the program takes a number as
// IF(ISTEXT(x),0,x) (0 for a text, in every peer; Gnumeric's N reads the
// number a text spells), a number where it takes a text as
// IF(ISTEXT(x),x,"") (Excel's T would do, 1-2-3's @S takes a range only),
// each ISNUMBER call of an empty cell as IF(ISBLANK(x),1,ISNUMBER((x))).
// "" when the nodes do not fit a formula.
std::string text_with_forms(int workbook, const CellRecord* cell, const Judge& judge) {
    CompiledFormula* copy = copy_compiled_formula(cell_formula(cell));
    Rewrite r{std::vector<FormulaNode>(copy->nodes, copy->nodes + copy->node_count), copy->root};
    const BuiltinFunction* if_row = find_builtin("IF");
    const BuiltinFunction* is_string = find_builtin("ISSTRING");
    // Each form takes the place of its node, and the parentheses written
    // around the node.
    auto replace = [&](int16_t node, int16_t form) {
        int16_t* link = r.link_to(node);
        if (!link) return;
        *link = form;
        FormulaNode& inner = r.nodes[static_cast<size_t>(node)];
        r.nodes[static_cast<size_t>(form)].flags |= inner.flags & NODE_PARENTHESISED;
        inner.flags &= static_cast<uint8_t>(~NODE_PARENTHESISED);
    };
    for (const Wrap& w : judge.wraps) {
        const int16_t operand = static_cast<int16_t>(w.node);
        // The operand stands in two places of the form: the nodes are
        // printed, never computed or freed twice.
        const int16_t tested = r.call(is_string, {operand});
        if (w.number) replace(operand, r.call(if_row, {tested, r.number(0), operand}));
        else replace(operand, r.call(if_row, {tested, operand, r.text("")}));
    }
    for (int call : judge.blank_forms) {
        const int16_t node = static_cast<int16_t>(call);
        const size_t arg = static_cast<size_t>(r.nodes[static_cast<size_t>(node)].right);
        const int16_t argument = r.nodes[arg].left;
        // ISNUMBER's reference in parentheses: the call is the form's, not
        // one of Excel's the reader checks against what the cell holds.
        FormulaNode grouped = r.nodes[static_cast<size_t>(argument)];
        grouped.flags |= NODE_PARENTHESISED;
        const int16_t inner = r.add(grouped);
        r.nodes[arg].left = inner;
        const int16_t blank = r.call(&kIsBlank, {argument});
        replace(node, r.call(if_row, {blank, r.number(1), node}));
    }
    // The nodes go into the copy, which owns their texts.
    QLfree(copy->nodes);
    copy->nodes = static_cast<FormulaNode*>(QLmalloc(sizeof(FormulaNode) * r.nodes.size()));
    std::memcpy(copy->nodes, r.nodes.data(), sizeof(FormulaNode) * r.nodes.size());
    copy->node_count = static_cast<int16_t>(std::min<size_t>(r.nodes.size(), 32767));
    copy->root = r.root;
    // No peer's file holds the constraint (nor, in the writers' mode, the
    // reference list and comment).
    copy->constraint_root = -1;
    std::string text;
    if (!r.failed && r.nodes.size() <= static_cast<size_t>(MAX_FORMULA_NODES) && if_row && is_string)
        text = print_formula_text(workbook, static_cast<int>(cell->sheet), copy);
    free_compiled_formula(copy);
    return text;
}

}  // namespace

PeerJudgement judge_formula_for_peer(int workbook, const CellRecord* cell, PeerFile file) {
    PeerJudgement out;
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return out;
    Judge judge{workbook, cell, file, formula->nodes, formula->node_count, {}, {}, {}};
    walk_formula_tree(formula->nodes, formula->node_count, formula->root, [](int) {},
                      [&](int index) { judge.judge_node(index); });
    if (!judge.refusal.empty()) {
        out.refusal = judge.refusal;
        return out;
    }
    if (judge.wraps.empty() && judge.blank_forms.empty()) return out;
    out.text = text_with_forms(workbook, cell, judge);
    // A formula too long for its forms.
    if (out.text.empty())
        out.refusal =
            changed_reason(PARSE_ERR_TOK_BUF_OVFL, formula_node_text(workbook, cell, formula->nodes, formula->root));
    return out;
}

bool takes_text_as_zero(const std::string& name) {
    const auto found = rules().find(name);
    return found != rules().end() && (found->second & ZERO_TEXT);
}

namespace {

// The end of the expression that starts at the index: the first "," or
// ")" outside its parentheses and strings.
size_t expression_end(const std::string& text, size_t at) {
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') i = string_constant_end(text, i);
        else if (c == '(') ++depth;
        else if ((c == ')' || c == ',') && depth == 0) return i;
        else if (c == ')') --depth;
    }
    return text.size();
}

// The text is one cell reference (letters and digits, "$" marks, a sheet
// part before "."), as the writer's forms hold it.
bool is_reference_piece(const std::string& text) {
    bool letter = false, digit = false;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) letter = true;
        else if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (c != '$' && c != '.' && c != ':') return false;
    }
    return letter && digit;
}

// The form @IF(@ISSTRING(x),0,x) of a cell x at the index, as the writer
// puts it beside an arithmetic operator (the text before it, out, ends in
// one, or one follows it): the end of the form, with the cell in *cell;
// 0 for any other text, whose IF stands as it is.
size_t arithmetic_operand_form(const std::string& text, size_t at, const std::string& out, std::string* cell) {
    const size_t end = expression_end(text, at + 14);
    const std::string x = text.substr(at + 14, end - at - 14);
    const std::string rest = "),0," + x + ")";
    if (!is_reference_piece(x) || text.compare(end, rest.size(), rest) != 0) return 0;
    const size_t after = end + rest.size();
    static const char* const kArithmetic = "+-*/^";
    const size_t before = out.find_last_not_of(' ');
    const bool operand = (before != std::string::npos && std::strchr(kArithmetic, out[before])) ||
                         (after < text.size() && std::strchr(kArithmetic, text[after]));
    if (!operand) return 0;
    *cell = x;
    return after;
}

}  // namespace

std::string program_text_of_lotus_forms(const std::string& text) {
    if (text.find("@IF(@ISSTRING(") == std::string::npos) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            const size_t end = std::min(string_constant_end(text, i) + 1, text.size());
            out += text.substr(i, end - i);
            i = end;
            continue;
        }
        if (text[i] != '@') {
            out += text[i++];
            continue;
        }
        // A call: its name, then the form of its first argument (its only
        // one, for LOWER, UPPER and PROPER), in the parentheses it was
        // written in if any: @IF(@ISSTRING(x),0,x), 0 for a text (of the
        // functions that take a text as 0), or @IF(@ISSTRING(x),x,""), ""
        // for a number (of LOWER, UPPER and PROPER, which take a number
        // so).
        size_t name_end = i + 1;
        while (name_end < text.size() && std::isalnum(static_cast<unsigned char>(text[name_end]))) ++name_end;
        const std::string name = text.substr(i + 1, name_end - i - 1);
        const bool grouped = name_end + 1 < text.size() && text[name_end + 1] == '(';
        const size_t p = name_end + 1 + (grouped ? 1 : 0);
        const std::string close = grouped ? "))" : ")";
        const bool number = takes_text_as_zero(name);
        const bool case_call = name == "LOWER" || name == "UPPER" || name == "PROPER";
        std::string argument;
        size_t after = 0;
        if (name_end < text.size() && text[name_end] == '(' && (number || case_call) &&
            text.compare(p, 14, "@IF(@ISSTRING(") == 0) {
            const size_t end = expression_end(text, p + 14);
            const std::string x = text.substr(p + 14, end - p - 14);
            const std::string rest = number ? "),0," + x + close : ")," + x + ",\"\"" + close;
            // The argument ends there: the call's closing parenthesis, or
            // (a function of more numbers) the comma before the next.
            const size_t next = end + rest.size();
            if (!x.empty() && text.compare(end, rest.size(), rest) == 0 && next < text.size() &&
                (text[next] == ')' || (number && text[next] == ',')))
                argument = x, after = next;
        }
        if (after) {
            // The argument may hold forms of its own.
            argument = program_text_of_lotus_forms(argument);
            out += "@" + name + (grouped ? "((" + argument + ")" : "(" + argument);
            i = after;
        } else if (size_t end = 0; name == "IF" && text.compare(i, 14, "@IF(@ISSTRING(") == 0 &&
                                   (end = arithmetic_operand_form(text, i, out, &argument)) != 0) {
            out += argument;
            i = end;
        } else {
            out += text.substr(i, name_end - i);
            i = name_end;
        }
    }
    return out;
}
