#include "fileio/biff_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "fileio/biff_formula.h"
#include "fileio/biff_meaning.h"
#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "fileio/formula_grammar.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/scan.h"

namespace {

// Token ids.
constexpr uint8_t T_ADD = 0x03, T_SUB = 0x04, T_MUL = 0x05, T_DIV = 0x06, T_POWER = 0x07, T_CONCAT = 0x08;
constexpr uint8_t T_LT = 0x09, T_LE = 0x0A, T_EQ = 0x0B, T_GE = 0x0C, T_GT = 0x0D, T_NE = 0x0E;
constexpr uint8_t T_UPLUS = 0x12, T_UMINUS = 0x13, T_PERCENT = 0x14, T_PAREN = 0x15, T_MISSING = 0x16;
constexpr uint8_t T_BOOL = 0x1D, T_STR = 0x17, T_SHEET = 0x1A, T_END_SHEET = 0x1B, T_INT = 0x1E, T_NUM = 0x1F;
constexpr uint8_t T_REF = 0x24, T_AREA = 0x25, T_NAME = 0x23, T_FUNC_VAR = 0x22, T_NAMEX = 0x39;
constexpr uint8_t T_REF3D = 0x3A, T_AREA3D = 0x3B;
constexpr uint8_t T_FUNC_V = 0x41, T_FUNC_VAR_V = 0x42, T_NAME_V = 0x43, T_REF_V = 0x44, T_REF3D_V = 0x5A;
constexpr uint8_t T_NAME_A = 0x63, T_AREA_A = 0x65, T_AREA3D_A = 0x7B;

constexpr int FUNCTION_OR = 37, FUNCTION_AND = 36, FUNCTION_NOT = 38, FUNCTION_TRUNC = 197, FUNCTION_EXACT = 117;
// The functions whose value changes from one computation to the next.
constexpr int FUNCTION_RAND = 63, FUNCTION_NOW = 74, FUNCTION_TODAY = 221;
// The last function number of Excel 4's table: later numbers and add-ins
// are Excel 5's.
constexpr int LAST_BIFF4_FUNCTION = 332;
constexpr int ADD_IN_CALL = 255;
constexpr int MAX_STRING = 255;
constexpr int MAX_ARGUMENTS = 127;  // the count byte's low 7 bits

BiffCompileContext g_context;
bool g_used_links = false;

// The tokens of a part of the formula, with where each token starts.
struct Code {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;
    // The last token is the minus that a negated function (PV, PMT, ...)
    // added: a minus written before the call cancels it.
    bool negated_call = false;
    // The last two tokens are the "- 1" that COL and FIND add: a "+ 1"
    // written after the call cancels them.
    bool origin_shift = false;
    // A 3-D reference or an add-in name is among the tokens.
    bool links = false;
    // What the part gives as far as the text tells: 't' a text, 'n' a
    // number, 0 either.
    char type = 0;
    // A call whose value changes from one computation to the next (RAND,
    // NOW, TODAY) is among the tokens: the part cannot be written twice.
    bool changing = false;
    // The cells a part of one reference or name token stands for (sheets,
    // rows, columns; the single-cell mark for a cell), while it is that one
    // token (see operand_range).
    RangeRef operand{};

    void token(std::initializer_list<uint8_t> b) {
        starts.push_back(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), b);
        negated_call = origin_shift = false;
    }
    void token_bytes(const uint8_t* b, size_t n) {
        starts.push_back(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), b, b + n);
        negated_call = origin_shift = false;
    }
    void append(const Code& other) {
        const uint32_t base = static_cast<uint32_t>(bytes.size());
        for (uint32_t s : other.starts) starts.push_back(base + s);
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        negated_call = other.negated_call;
        origin_shift = other.origin_shift;
        links = links || other.links;
        changing = changing || other.changing;
    }
    size_t count() const { return starts.size(); }
    // Token i counted from the end (0 the last).
    const uint8_t* from_end(size_t i) const { return bytes.data() + starts[starts.size() - 1 - i]; }
    size_t size_from_end(size_t i) const {
        const size_t k = starts.size() - 1 - i;
        return (k + 1 < starts.size() ? starts[k + 1] : bytes.size()) - starts[k];
    }
    void drop_last(size_t n) {
        bytes.resize(starts[starts.size() - n]);
        starts.resize(starts.size() - n);
        negated_call = origin_shift = false;
    }
    bool single(uint8_t id) const { return count() == 1 && bytes[0] == id; }
};

void put_number(Code* code, double value) {
    uint8_t b[9] = {T_NUM};
    write_double_le(b + 1, value);
    code->token_bytes(b, sizeof b);
}

// Token i from the end is a number constant of the value (a Num or an Int).
bool is_constant(const Code& code, size_t i, double value) {
    if (code.count() <= i) return false;
    const uint8_t* t = code.from_end(i);
    if (t[0] == T_NUM && code.size_from_end(i) == 9) return read_double_le(t + 1) == value;
    if (t[0] == T_INT && code.size_from_end(i) == 3) return read_u16_le(t + 1) == value;
    return false;
}

// The code ends with "- 1" (the decoder's shift of a 1-based argument).
bool ends_with_minus_one(const Code& code) {
    return code.count() >= 3 && code.from_end(0)[0] == T_SUB && is_constant(code, 1, 1);
}

bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The Excel tokens of the grammar's parts.
std::string excel_function_name(const std::string& name);

// The words of a form's text that stand for the call's arguments (see
// ExcelForm below): a letter and "_".
using Bound = std::vector<std::pair<std::string, Code>>;

struct BiffEmitter {
    using Code = ::Code;
    Workbook* book;
    // While a form is compiled: the arguments its words stand for; the
    // calls of the form are written as they are spelled (raw).
    const Bound* bound = nullptr;
    bool raw = false;
    // The forms of the formula's comparisons judged by their operands'
    // values (fileio/biff_meaning.h), in the order the grammar finishes
    // them; without them "=" and "<>" with a side the text tells is a text
    // are EXACT, the others go as they are.
    const std::vector<BiffComparisonCheck>* checks = nullptr;
    size_t next_check = 0;

    [[noreturn]] static void fail(int message) { fail_formula_compile(message); }

    void binary(Code* left, const Code& right_part, FormulaTextOperator op) {
        Code right = right_part;
        const bool text = left->type == 't' || right.type == 't';
        // The program's "&" of two numbers is their bitwise and, Excel's
        // joins their texts: only a join that has a text side is Excel's.
        if (op == FormulaTextOperator::Concatenate && !text) fail_formula_operator_text("&");
        if (op >= FormulaTextOperator::Equal && op <= FormulaTextOperator::GreaterEqual) {
            compare(left, right, op);
            return;
        }
        if (op == FormulaTextOperator::Or || op == FormulaTextOperator::And) {
            truth_operand(left);
            truth_operand(&right);
        }
        left->append(right);
        left->type = 'n';
        switch (op) {
            // #OR# and #AND# are the functions.
            case FormulaTextOperator::Or: left->token({T_FUNC_VAR_V, 2, FUNCTION_OR, 0}); return;
            case FormulaTextOperator::And: left->token({T_FUNC_VAR_V, 2, FUNCTION_AND, 0}); return;
            case FormulaTextOperator::Concatenate:
                left->token({T_CONCAT});
                left->type = 't';
                return;
            case FormulaTextOperator::Add: left->token({T_ADD}); return;
            case FormulaTextOperator::Subtract: left->token({T_SUB}); return;
            case FormulaTextOperator::Multiply: left->token({T_MUL}); return;
            case FormulaTextOperator::Divide: left->token({T_DIV}); return;
            case FormulaTextOperator::Power: left->token({T_POWER}); return;
            default: return;
        }
    }
    // A comparison in the form its operands' values ask for.
    void compare(Code* left, const Code& right, FormulaTextOperator op) {
        BiffComparisonForm form = BiffComparisonForm::AS_WRITTEN;
        // A form's comparisons go as they are spelled.
        if (!raw && !checked_form(op, &form)) {
            // The program compares texts with their case, Excel's "=" and
            // "<>" without: EXACT does as the program does.
            const bool text = left->type == 't' || right.type == 't';
            if (text && op == FormulaTextOperator::Equal) form = BiffComparisonForm::EXACT;
            if (text && op == FormulaTextOperator::NotEqual) form = BiffComparisonForm::NOT_EXACT;
        }
        if (form == BiffComparisonForm::KINDS) {
            *left = kinds_compared(*left, right, op);
            left->type = 'n';
            return;
        }
        left->append(right);
        left->type = 'n';
        switch (form) {
            case BiffComparisonForm::EXACT: left->token({T_FUNC_V, FUNCTION_EXACT, 0}); return;
            case BiffComparisonForm::NOT_EXACT:
                left->token({T_FUNC_V, FUNCTION_EXACT, 0});
                left->token({T_FUNC_V, FUNCTION_NOT, 0});
                return;
            default: break;
        }
        switch (op) {
            case FormulaTextOperator::Equal: left->token({T_EQ}); return;
            case FormulaTextOperator::NotEqual: left->token({T_NE}); return;
            case FormulaTextOperator::Less: left->token({T_LT}); return;
            case FormulaTextOperator::LessEqual: left->token({T_LE}); return;
            case FormulaTextOperator::Greater: left->token({T_GT}); return;
            default: left->token({T_GE}); return;
        }
    }
    // The checked form of the next comparison; false when there is none to
    // go by. A refused one ends the compile with its reason.
    bool checked_form(FormulaTextOperator op, BiffComparisonForm* form) {
        if (raw || !checks) return false;
        // A text that does not follow the formula's comparisons is not
        // written by the checks of others.
        if (next_check >= checks->size() || (*checks)[next_check].op != op) fail(XLS_PARSE_ERROR);
        const BiffComparisonCheck& check = (*checks)[next_check++];
        if (check.form == BiffComparisonForm::REFUSED) {
            report_formula_error(check.refusal.c_str());
            throw FormulaCompileFailure{};
        }
        *form = check.form;
        return true;
    }
    Code kinds_compared(const Code& left, const Code& right, FormulaTextOperator op);
    // An operand of #AND#, #OR# or #NOT#: the program takes a cell that
    // holds no number as 0, Excel's AND and OR leave a text or an empty cell
    // out (and fail when nothing is left), its NOT fails on a text: the
    // operand goes as the program's number (kOperatorTruthForm).
    void truth_operand(Code* operand, bool empty_as_zero = false);
    // "@COL(A1)+1" is Excel's COLUMN(A1): the "- 1" after the call and the
    // "+ 1" cancel.
    bool cancels(Code* left, char op, const Code& right) {
        if (op != '+' || !left->origin_shift || right.count() != 1 || !is_constant(right, 0, 1)) return false;
        left->drop_last(2);
        return true;
    }
    // A minus before a negated call (PV, PMT, ...) cancels the call's own.
    void sign(Code* operand, char sign) {
        if (sign == '-' && operand->negated_call) {
            operand->drop_last(1);
        } else {
            // Excel's sign binds tighter than "^", the program's does not:
            // the parentheses keep the power the sign's operand where a
            // peer rebuilds the formula from its text.
            if (operand->count() && operand->from_end(0)[0] == T_POWER) operand->token({T_PAREN});
            operand->token({sign == '-' ? T_UMINUS : T_UPLUS});
        }
        operand->type = 'n';
    }
    void logical_not(Code* operand) {
        truth_operand(operand, true);
        operand->token({T_FUNC_V, FUNCTION_NOT, 0});
        operand->type = 'n';
    }
    void parentheses(Code* inner) { inner->token({T_PAREN}); }
    void percent(Code* operand) {
        operand->token({T_PERCENT});
        operand->type = 'n';
    }
    void number(Code* out, double value) {
        put_number(out, value);
        out->type = 'n';
    }
    void string(Code* out, const std::string& text) { put_string(out, text); }
    void name_or_string(Code* out, const std::string& text);
    void reference(Code* out, const FormulaReference& reference);
    bool knows_function(const std::string& name) {
        // The program's three-valued NAND, NOR and XOR have forms of their own.
        if (!raw && is_one_of(name, {"NAND", "NOR", "XOR"})) return true;
        int add_in = 0;
        return lookup_biff_function(excel_function_name(upper(name)).c_str(), &add_in) >= 0;
    }
    bool missing_argument(Code* out) {
        out->token({T_MISSING});
        return true;
    }
    Code call(std::string spelled, std::vector<Code> args);
    Code excel_call(const std::string& name, std::vector<Code> args);
    Code form(const char* text, const Bound& bound);
    Code workday(std::vector<Code> args);
    Code year_fraction(std::vector<Code> args);
    Code biff4_equivalent(const std::string& name, std::vector<Code> args);
    Code logic(const std::string& name, std::vector<Code> args);
    Code percent_rank(std::vector<Code> args);
    void put_string(Code* out, const std::string& text);
};

// A string constant: the bytes of the file's code page, as a label's; its
// length byte holds at most 255.
void BiffEmitter::put_string(Code* out, const std::string& set_text) {
    const std::string text = biff_file_text(set_text);
    if (text.size() > MAX_STRING) fail(FN_ERR_STR_TOO_LONG);
    std::vector<uint8_t> b = {T_STR, static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    out->token_bytes(b.data(), b.size());
    out->type = 't';
}

// A name of the workbook's list, else a string constant.
void BiffEmitter::name_or_string(Code* out, const std::string& text) {
    if (bound) {
        for (const auto& [word, code] : *bound) {
            if (word == text) {
                *out = code;
                return;
            }
        }
    }
    int position = 0;
    const NamedRange* found = nullptr;
    for (const NamedRange* entry = book ? book->named_ranges : nullptr; entry; entry = entry->next, ++position) {
        if (entry->name && text == entry->name) {
            found = entry;
            break;
        }
    }
    if (!found) {
        put_string(out, text);
        return;
    }
    const int record = position < static_cast<int>(g_context.name_records.size()) ? g_context.name_records[position] : 0;
    if (record <= 0) fail(QL4_TOO_MANY_SHEETS);
    uint8_t b[15] = {T_NAME_V, static_cast<uint8_t>(record), static_cast<uint8_t>(record >> 8)};
    out->token_bytes(b, g_context.version >= 1280 ? 15 : 11);
    out->operand = found->range;
}

// A cell or a range, with sheet parts: a reference to another sheet is a
// 3-D reference in a workbook, refused in a worksheet.
void BiffEmitter::reference(Code* out, const FormulaReference& reference) {
    FormulaCorner a = reference.first, b = reference.last;
    const bool area = reference.area;
    const bool three_d = a.has_sheet || b.has_sheet;
    if (g_context.version < 1280 && (a.sheet != g_context.sheet || b.sheet != g_context.sheet))
        fail(QL4_TOO_MANY_SHEETS);
    // Corners in order, each part with its own relative marks.
    if (a.row > b.row) std::swap(a.row, b.row), std::swap(a.row_relative, b.row_relative);
    if (a.column > b.column) std::swap(a.column, b.column), std::swap(a.column_relative, b.column_relative);
    if (a.sheet > b.sheet) std::swap(a.sheet, b.sheet);
    auto row_word = [](const FormulaCorner& c) {
        return static_cast<unsigned>((c.row - 1) | (c.row_relative ? 0x8000 : 0) | (c.column_relative ? 0x4000 : 0));
    };
    uint8_t t[21] = {};
    if (three_d && g_context.version >= 1280) {
        out->links = true;
        const std::vector<int>& ext = g_context.sheet_externsheets;
        if (a.sheet < 1 || b.sheet >= static_cast<int>(ext.size()) || ext[a.sheet] <= 0) fail(FN_ERR_ILLEGAL_REF);
        t[0] = area ? T_AREA3D : T_REF3D_V;
        write_u16_le(t + 1, static_cast<unsigned>(-ext[a.sheet]) & 0xFFFF);
        write_u16_le(t + 11, static_cast<unsigned>(a.sheet - 1));
        write_u16_le(t + 13, static_cast<unsigned>(b.sheet - 1));
        if (area) {
            write_u16_le(t + 15, row_word(a));
            write_u16_le(t + 17, row_word(b));
            t[19] = static_cast<uint8_t>(a.column);
            t[20] = static_cast<uint8_t>(b.column);
            out->token_bytes(t, 21);
        } else {
            write_u16_le(t + 15, row_word(a));
            t[17] = static_cast<uint8_t>(a.column);
            out->token_bytes(t, 18);
        }
    } else if (area) {
        t[0] = T_AREA;
        write_u16_le(t + 1, row_word(a));
        write_u16_le(t + 3, row_word(b));
        t[5] = static_cast<uint8_t>(a.column);
        t[6] = static_cast<uint8_t>(b.column);
        out->token_bytes(t, 7);
    } else {
        t[0] = T_REF_V;
        write_u16_le(t + 1, row_word(a));
        t[3] = static_cast<uint8_t>(a.column);
        out->token_bytes(t, 4);
    }
    out->operand = {a.row, b.row, static_cast<uint16_t>(a.column), static_cast<uint16_t>(b.column),
                    static_cast<uint16_t>(a.sheet | (area ? 0 : RANGE_SINGLE_CELL)), static_cast<uint16_t>(b.sheet)};
    // A cell that holds a text now is taken as a text, one that holds a
    // number as a number.
    if (!area) {
        CellValue value{};
        if (get_cell_value(g_context.workbook, a.sheet, a.row, a.column, &value)) {
            if (value.form == VALUE_HEAP_STRING || value.form == VALUE_INLINE_STRING) out->type = 't';
            if (value.form == VALUE_NUMBER) out->type = 'n';
        }
        if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
    }
}

// Excel's name of a program function that computes the same value under
// another name: the program's INT truncates (Excel's TRUNC), its FLOOR is
// Excel's INT, its MODULUS (the sign of y) Excel's MOD.
std::string excel_function_name(const std::string& name) {
    if (name == "INT") return "TRUNC";
    if (name == "FLOOR") return "INT";
    if (name == "MODULUS") return "MOD";
    return name;
}

// An operand of an operator the rewrites add: parenthesised when it is
// more than one token, so that the formula reads as it computes.
Code operand_of(const Code& code) {
    Code out = code;
    if (out.count() > 1) out.token({T_PAREN});
    return out;
}

// The operand negated: a minus the text wrote goes, else one is added.
void negate(Code* code) {
    if (code->count() && code->from_end(0)[0] == T_UMINUS && code->size_from_end(0) == 1) {
        code->drop_last(1);
        return;
    }
    *code = operand_of(*code);
    code->token({T_UMINUS});
}

// x - y * TRUNC(x / y): the remainder of x / y with the sign of x.
Code remainder_toward_zero(const Code& x, const Code& y) {
    Code out = operand_of(x);
    out.append(operand_of(y));
    out.append(operand_of(x));
    out.append(operand_of(y));
    out.token({T_DIV});
    out.token({T_FUNC_VAR_V, 1, static_cast<uint8_t>(FUNCTION_TRUNC), static_cast<uint8_t>(FUNCTION_TRUNC >> 8)});
    out.token({T_MUL});
    out.token({T_SUB});
    return out;
}

// The argument holds one token of the id.
bool single_token(const Code& code, uint8_t id) { return code.single(id); }

// The Excel forms of the program's functions that Excel computes otherwise
// under the same name. Each is a formula text in the program's spelling
// whose words s_, e_, n_, h_, t_ and x_ stand for the call's arguments; its
// calls are written as spelled. The token decoder reads each form back as
// the program's call.
//
// HEXTONUM reads 32 bits as a signed number, HEX2DEC 40 bits.
const char* const kHexToNumForm = "=@MODULUS(@HEX2DEC(t_)+2147483648,4294967296)-2147483648";
// NUMTOHEX writes the 32 bits of a negative number in lower case, DEC2HEX
// 40 bits in upper case.
const char* const kNumToHexForm = "=@LOWER(@DEC2HEX(@MODULUS(@INT(x_),4294967296)))";
// The program's WORKDAY counts the start day as the first working day, so
// that it reaches no further than a day count of 1 (also for 0): Excel's
// starts from the day before (after, going back) and takes at least 1.
const char* const kWorkdayForm = "=@WORKDAY(s_+@IF(n_<0,1,-1),@IF(n_<0,@MIN(-1,@INT(n_)),@MAX(1,@INT(n_))))";
const char* const kWorkdayHolidaysForm =
    "=@WORKDAY(s_+@IF(n_<0,1,-1),@IF(n_<0,@MIN(-1,@INT(n_)),@MAX(1,@INT(n_))),h_)";
// The program's YEARFRAC counts both dates. Its 30/360 count takes the last
// day of any month as the 30th (and then the end's too), where Excel's
// basis 0 has rules of its own for February.
const char* const kYearFraction30Form =
    "=@ABS(360*(@YEAR(e_)-@YEAR(s_))+30*(@MONTH(e_)-@MONTH(s_))+@IF(@DAY(e_+1)=1 #AND# @DAY(s_+1)=1 #OR# "
    "@DAY(e_)=31 #AND# @DAY(s_)>=30,30,@DAY(e_))-@IF(@DAY(s_+1)=1,30,@DAY(s_))+1)/360";
// Basis 1: the days over the length of the start's year, where Excel's
// basis 1 averages the years the period spans.
const char* const kYearFractionActualForm =
    "=@ABS(@INT(e_)-@INT(s_)+1)/(@DATE(@YEAR(s_)+1,1,1)-@DATE(@YEAR(s_),1,1))";

// The program's logic functions take 1 as true, 0 as false and anything
// else (2, -1, a text, an empty cell) as unknown, a number by its value
// truncated (0.7 is false); Excel's take any number but 0 as true and leave
// texts and empty cells out. Their forms rank each argument's truth -1
// (false), 0 (unknown) or 1 (true) and choose the program's 0, -1 or 1 by
// the least rank (AND, NAND), the greatest (OR, NOR) or, with the ranks
// turned over, their product (XOR: the sign of the count of trues). A range
// is ranked as a whole where its numbers are Excel's truths too. In the
// ranks a text or an empty cell is unknown, Excel's TRUE and FALSE (a
// comparison's) 1 and 0.
const char* const kTruthForm = "=@IF(@ISSTRING(x_)+@ISBLANK(x_),0,(@FLOOR(x_)=1)-(@ABS(x_)<1))";
const char* const kFalsehoodForm = "=@IF(@ISSTRING(x_)+@ISBLANK(x_),0,(@ABS(x_)<1)-(@FLOOR(x_)=1))";
// An operand of #AND#, #OR# or #NOT# as the program takes it: 0 for a text
// or an empty cell.
const char* const kOperatorTruthForm = "=@IF(@ISSTRING(x_)+@ISBLANK(x_),0,x_)";
// c_ is Excel's COUNT (the numbers) of the range, which the program's
// spelling has no name for.
const char* const kRangeAndForm = "=@IF(@AND(r_),@IF(c_=@ROWS(r_)*@COLS(r_),1,0),-1)";
const char* const kRangeOrForm = "=@IF(@OR(r_),1,@IF(c_=@ROWS(r_)*@COLS(r_),-1,0))";
const char* const kRangeXorForm = "=@IF(c_=@ROWS(r_)*@COLS(r_),(-1)^@SUM(r_),0)";
// S and N of a range take its first cell, Excel's T and N of a range fail
// (and Gnumeric's N of an empty cell).
const char* const kFirstTextForm = "=@S(@INDEX(r_,1,1))";
const char* const kFirstNumberForm = "=@IF(@ISBLANK(@INDEX(r_,1,1)),0,@N(@INDEX(r_,1,1)))";
// The program's PERCENTRANK keeps every digit, Excel's cuts the rank to
// three (and LibreOffice reads no other count of digits from the file):
// with m_ the count of numbers up to x (FREQUENCY's first count), x's rank
// among the numbers when it is one of them, else the rank of the number
// below it and the part of the way to the next.
const char* const kPercentRankForm =
    "=@IF(@SMALL(r_,m_)=x_,@RANK(x_,r_,1)-1,m_-1+(x_-@SMALL(r_,m_))/(@SMALL(r_,m_+1)-@SMALL(r_,m_)))/(c_-1)";

// The name of the program's call a compile refused, "" when none was.
std::string g_refused_call;

// The range a part of one area or name token stands for; false for any
// other part and for a name of one cell.
bool operand_range(const Code& code, RangeRef* range) {
    if (code.count() != 1) return false;
    const uint8_t id = code.bytes[0];
    if (id != T_AREA && id != T_AREA3D && id != T_NAME_V) return false;
    if (code.operand.sheet1 & RANGE_SINGLE_CELL) return false;
    *range = code.operand;
    return true;
}

// A range on one sheet.
bool on_one_sheet(const RangeRef& range) {
    return (range.sheet1 & RANGE_SHEET_MASK) == (range.sheet2 & RANGE_SHEET_MASK);
}

// Whether the numbers of the range are Excel's truths as they are the
// program's: 0 and, as true, 1 (XOR, which counts them by their sum) or
// any number from 1 up to 2, each a number in the file too (Excel's COUNT
// and SUM leave TRUE and FALSE out); others (texts, empty cells) are
// unknown on both sides. AND and OR need a number: Excel's fail without
// one.
bool range_truths_agree(int workbook, const RangeRef& range, bool ones) {
    if (!workbook_by_number(workbook)) return false;
    const int sheet = range.sheet1 & RANGE_SHEET_MASK;
    const int row1 = std::min(range.row1, range.row2), row2 = std::max(range.row1, range.row2);
    const int col1 = std::min(range.col1, range.col2), col2 = std::max(range.col1, range.col2);
    RangeIterator walk;
    init_range_iterator(workbook, row1, row2, make_columns_word(col1, col2), make_sheets_word(sheet, sheet), &walk,
                        POOL_CONSTANT | POOL_FORMULA);
    int numbers = 0;
    while (CellRecord* cell = next_range_cell(&walk)) {
        if (cell_value_form(cell) != VALUE_NUMBER) continue;
        const double v = cell->value.number;
        if (!(v == 0 || (ones ? v == 1 : v >= 1 && v < 2)) || !biff_number_in_excel(cell)) return false;
        ++numbers;
    }
    return ones || numbers > 0;
}

// The value of a number constant (a sign included).
bool constant_value(const Code& code, double* value) {
    if (code.count() == 1 && code.bytes[0] == T_NUM && code.bytes.size() == 9) {
        *value = read_double_le(code.bytes.data() + 1);
        return true;
    }
    if (code.count() == 1 && code.bytes[0] == T_INT && code.bytes.size() == 3) {
        *value = read_u16_le(code.bytes.data() + 1);
        return true;
    }
    if (code.count() == 2 && code.from_end(0)[0] == T_UMINUS && code.size_from_end(0) == 1) {
        Code inner = code;
        inner.drop_last(1);
        if (!constant_value(inner, value)) return false;
        *value = -*value;
        return true;
    }
    return false;
}

// The code ends with "+ 1" (the decoder's shift of a start day).
bool ends_with_plus_one(const Code& code) {
    return code.count() >= 3 && code.from_end(0)[0] == T_ADD && is_constant(code, 1, 1);
}

// The code with 1 added (step +1) or taken away (-1): a shift the other
// way at its end cancels instead.
Code shifted_by_one(Code code, int step) {
    if (step > 0 ? ends_with_minus_one(code) : ends_with_plus_one(code)) {
        code.drop_last(2);
    } else {
        code.token({T_INT, 1, 0});
        code.token({step > 0 ? T_ADD : T_SUB});
    }
    return code;
}

Code number_code(double value) {
    Code code;
    put_number(&code, value);
    code.type = 'n';
    return code;
}

// A form compiled with its words bound to the arguments. An argument the
// form uses twice must not change between the two computations.
Code BiffEmitter::form(const char* text, const Bound& words) {
    const std::string spelled = text;
    for (const auto& [word, code] : words) {
        size_t uses = 0;
        for (size_t at = spelled.find(word); at != std::string::npos; at = spelled.find(word, at + 1)) ++uses;
        if (uses > 1 && code.changing) fail(XLS_UNSUPPORTED_FUNCTION);
    }
    BiffEmitter inner{book, &words, true};
    FormulaGrammar<BiffEmitter> grammar(&inner, text, book, g_context.sheet);
    Code out;
    if (!grammar.compile(&out)) throw FormulaCompileFailure{};
    return out;
}

// An ordering of a text and a number: the program's order of their kinds,
// a text below a number, as the order of ISTEXT of the operands turned over
// (1 for a text).
Code BiffEmitter::kinds_compared(const Code& left, const Code& right, FormulaTextOperator op) {
    Code out = excel_call("ISSTRING", {left});
    out.append(excel_call("ISSTRING", {right}));
    out.token({op == FormulaTextOperator::Less        ? T_GT
               : op == FormulaTextOperator::LessEqual ? T_GE
               : op == FormulaTextOperator::Greater   ? T_LT
                                                      : T_LE});
    return out;
}

// The program's AND, OR, NAND, NOR, XOR and NOT: CHOOSE of the rank of
// their arguments' truths (see kTruthForm). A text where a truth is
// expected (which fails here), a range whose numbers Excel takes otherwise
// and a range over sheets have no form.
Code BiffEmitter::logic(const std::string& name, std::vector<Code> args) {
    if (args.empty() || (name == "NOT" && args.size() != 1)) fail(XLS_INVALID_ARGCOUNT);
    const bool exclusive = name == "XOR", least = name == "AND" || name == "NAND";
    std::vector<Code> ranks;
    for (const Code& arg : args) {
        RangeRef range{};
        if (operand_range(arg, &range)) {
            if (name == "NOT" || !on_one_sheet(range) || !range_truths_agree(g_context.workbook, range, exclusive))
                fail(XLS_UNSUPPORTED_FUNCTION);
            const Code count = excel_call("COUNT?", {arg});
            ranks.push_back(form(exclusive ? kRangeXorForm : least ? kRangeAndForm : kRangeOrForm,
                                 {{"r_", arg}, {"c_", count}}));
            continue;
        }
        const bool cell = arg.count() == 1 && (arg.bytes[0] == T_REF_V || arg.bytes[0] == T_REF3D_V);
        if (arg.type == 't' && !cell) fail(XLS_UNSUPPORTED_FUNCTION);
        ranks.push_back(form(exclusive ? kFalsehoodForm : kTruthForm, {{"x_", arg}}));
    }
    Code index = name == "NOT" ? ranks[0] : excel_call(exclusive ? "PRODUCT" : least ? "MIN" : "MAX", ranks);
    // CHOOSE(rank + 2, ...): the "- 1" is the program's CHOOSE counting from 0.
    put_number(&index, 2);
    index.token({T_ADD});
    index.token({T_INT, 1, 0});
    index.token({T_SUB});
    const bool straight = name == "AND" || name == "OR";
    Code out = excel_call("CHOOSE", {index, number_code(straight ? 0 : 1), number_code(-1), number_code(straight ? 1 : 0)});
    out.type = 'n';
    return out;
}

void BiffEmitter::truth_operand(Code* operand, bool empty_as_zero) {
    if (raw || operand->type == 'n' || (empty_as_zero && operand->type != 't') || operand->count() != 1) return;
    const uint8_t id = operand->bytes[0];
    if (id != T_REF_V && id != T_REF3D_V) return;
    *operand = form(kOperatorTruthForm, {{"x_", *operand}});
    operand->type = 'n';
}

// PERCENTRANK of a range on one sheet (see kPercentRankForm); of a single
// value (1 here when x is that value) it has no form.
Code BiffEmitter::percent_rank(std::vector<Code> args) {
    if (args.size() != 2) fail(XLS_INVALID_ARGCOUNT);
    RangeRef range{};
    if (!operand_range(args[0], &range) || !on_one_sheet(range)) fail(XLS_UNSUPPORTED_FUNCTION);
    const Code frequency = excel_call("FREQUENCY", {args[0], args[1]});
    const Code first_count = excel_call("INDEX", {frequency, number_code(1)});
    return form(kPercentRankForm,
                {{"r_", args[0]}, {"x_", args[1]}, {"m_", first_count}, {"c_", excel_call("COUNT?", {args[0]})}});
}

// WORKDAY with a day count written as a number: the start day moved and
// the count taken as the program takes it; any other count in the form
// that decides by its sign.
Code BiffEmitter::workday(std::vector<Code> args) {
    if (args.size() < 2 || args.size() > 3) fail(XLS_INVALID_ARGCOUNT);
    double days = 0;
    if (!constant_value(args[1], &days)) {
        Bound words = {{"s_", args[0]}, {"n_", args[1]}};
        if (args.size() == 3) words.push_back({"h_", args[2]});
        return form(args.size() == 3 ? kWorkdayHolidaysForm : kWorkdayForm, words);
    }
    const bool back = days < 0;
    args[0] = shifted_by_one(args[0], back ? 1 : -1);
    if (back ? std::trunc(days) > -1 : std::trunc(days) < 1) args[1] = number_code(back ? -1 : 1);
    return excel_call("WORKDAY", std::move(args));
}

// YEARFRAC with a basis written as a number (or none): Excel's YEARFRAC
// of the day after the end for the actual/360 and actual/365 counts, the
// forms for the others. A basis that is computed has no form.
Code BiffEmitter::year_fraction(std::vector<Code> args) {
    if (args.size() < 2 || args.size() > 3) fail(XLS_INVALID_ARGCOUNT);
    double basis = 0;
    if (args.size() == 3 && !constant_value(args[2], &basis)) fail(XLS_UNSUPPORTED_FUNCTION);
    const double whole = std::trunc(basis);
    const Bound words = {{"s_", args[0]}, {"e_", args[1]}};
    if (whole == 0) return form(kYearFraction30Form, words);
    if (whole == 1) return form(kYearFractionActualForm, words);
    // The program counts any other basis as actual/360.
    Code kind = args.size() == 3 && (basis == 2 || basis == 3) ? args[2] : number_code(whole == 3 ? 3 : 2);
    return excel_call("YEARFRAC", {args[0], shifted_by_one(args[1], 1), kind});
}

// Excel 4's forms of the functions Excel 5 added; the others have none.
Code BiffEmitter::biff4_equivalent(const std::string& name, std::vector<Code> args) {
    if (name == "STRCAT") {
        // Excel's "&" joins the texts of numbers as CONCATENATE does.
        Code out;
        if (args.empty()) {
            put_string(&out, "");
            return out;
        }
        out = args[0];
        if (args.size() == 1) {
            Code empty;
            put_string(&empty, "");
            out.append(empty);
            out.token({T_CONCAT});
        }
        for (size_t i = 1; i < args.size(); ++i) {
            out.append(args[i]);
            out.token({T_CONCAT});
        }
        return out;
    }
    if (name == "DEGREES" && args.size() == 1) return form("=x_*180/@PI()", {{"x_", args[0]}});
    if (name == "RADIANS" && args.size() == 1) return form("=x_*@PI()/180", {{"x_", args[0]}});
    fail(XLS_UNSUPPORTED_FUNCTION);
}

// A call with the arguments as the text gives them: the functions Excel
// computes otherwise go as their forms, the others as Excel's call.
Code BiffEmitter::call(std::string spelled, std::vector<Code> args) {
    const std::string name = upper(spelled);
    if (!raw) g_refused_call = "@" + name;
    // A call of the program's function with a count of arguments its own
    // parser refuses has no meaning to carry.
    if (const BuiltinFunction* row = !raw ? find_builtin(name.c_str()) : nullptr)
        if (builtin_argument_count_misfit(row, static_cast<int>(args.size()))) fail(XLS_INVALID_ARGCOUNT);
    Code out;
    char if_type = 0;
    RangeRef first_cell{};
    if (!raw && name == "WORKDAY") {
        out = workday(std::move(args));
    } else if (!raw && name == "YEARFRAC") {
        out = year_fraction(std::move(args));
    } else if (!raw && (name == "HEXTONUM" || name == "NUMTOHEX")) {
        if (args.size() != 1) fail(XLS_INVALID_ARGCOUNT);
        out = name == "HEXTONUM" ? form(kHexToNumForm, {{"t_", args[0]}}) : form(kNumToHexForm, {{"x_", args[0]}});
    } else if (!raw && is_one_of(name, {"AND", "OR", "NOT", "NAND", "NOR", "XOR"})) {
        out = logic(name, std::move(args));
    } else if (!raw && (name == "S" || name == "N") && args.size() == 1 && operand_range(args[0], &first_cell)) {
        if (!on_one_sheet(first_cell)) fail(XLS_UNSUPPORTED_FUNCTION);
        out = form(name == "S" ? kFirstTextForm : kFirstNumberForm, {{"r_", args[0]}});
    } else if (!raw && name == "PERCENTRANK") {
        out = percent_rank(std::move(args));
    } else if (!raw && (name == "HEX2DEC" || name == "DEC2HEX")) {
        // Not the program's functions (the formula computes an error here),
        // and read back as HEXTONUM and NUMTOHEX.
        fail(XLS_UNSUPPORTED_FUNCTION);
    } else {
        // An IF gives a text when both its branches do.
        if (name == "IF" && args.size() == 3 && args[1].type == args[2].type) if_type = args[1].type;
        // The program's TREND takes the new x first and the known y last;
        // Excel's defaults for fewer arguments have no equivalent here.
        if (!raw && name == "TREND") {
            if (args.size() != 3) fail(XLS_INVALID_ARGCOUNT);
            std::swap(args[0], args[2]);
        }
        out = excel_call(name, std::move(args));
    }
    const BuiltinFunction* row = find_builtin(name.c_str());
    out.type = !row ? 0 : row->result_class == RESULT_STRING ? 't' : row->result_class == RESULT_NUMBER ? 'n' : 0;
    if (if_type) out.type = if_type;
    if (!raw) g_refused_call.clear();
    return out;
}

// Excel's call of the function: Excel's arguments and the call's tokens.
Code BiffEmitter::excel_call(const std::string& name, std::vector<Code> args) {
    int add_in = 0;
    const int number = lookup_biff_function(excel_function_name(name).c_str(), &add_in);
    if (number < 0) fail(XLS_UNSUPPORTED_FUNCTION);
    // An Excel 4 worksheet knows neither the add-ins nor Excel 5's functions.
    if (g_context.version < 1280 && (add_in || number > LAST_BIFF4_FUNCTION)) {
        if (raw) fail(XLS_UNSUPPORTED_FUNCTION);
        return biff4_equivalent(name, std::move(args));
    }
    if (static_cast<int>(args.size()) > MAX_ARGUMENTS) fail(XLS_INVALID_ARGCOUNT);
    size_t n = args.size();
    // Excel's own least counts of the functions whose arguments move.
    if ((name == "IRR" && n < 1) || (name == "XIRR" && n < 2) || (name == "QUOTIENT" && n < 2))
        fail(XLS_INVALID_ARGCOUNT);

    // The program's remainder takes the sign of x; Excel's MOD (which is
    // the program's MODULUS) the sign of y: x - y * TRUNC(x / y).
    if (name == "MOD") {
        if (n != 2) fail(XLS_INVALID_ARGCOUNT);
        return remainder_toward_zero(args[0], args[1]);
    }
    // The program's RATE(future value, present value, periods) is Excel's
    // RATE(periods, 0, -present value, future value).
    if (name == "RATE") {
        if (n != 3) fail(XLS_INVALID_ARGCOUNT);
        Code periods = args[2], future = args[0], present = args[1];
        negate(&present);
        Code no_payment;
        put_number(&no_payment, 0);
        args = {periods, no_payment, present, future};
        n = args.size();
    }
    // The program's STRING writes no thousands separators: Excel's FIXED
    // with no_commas TRUE.
    if (name == "STRING" && n == 2) {
        Code no_commas;
        no_commas.token({T_BOOL, 1});
        args.push_back(no_commas);
        ++n;
    }
    // The program's MATCH without a type looks for an equal value, Excel's
    // for the largest value not above it.
    if (name == "MATCH" && n == 2) {
        Code exact;
        put_number(&exact, 0);
        args.push_back(exact);
        ++n;
    }

    // 1. Excel counts these arguments from 1, the program from 0: the "- 1"
    // of a text read from Excel goes, any other argument gets "+ 1". FIND
    // with a start of 0 is Excel's FIND without one.
    if (name == "FIND" && n == 3 && args[2].count() == 1 && is_constant(args[2], 0, 0)) {
        args.pop_back();
        n = 2;
    }
    size_t shifted = 0;
    if (name == "CHOOSE") shifted = 1;
    if (name == "MID" || name == "REPLACE") shifted = 2;
    if (name == "FIND" || name == "HLOOKUP" || name == "VLOOKUP") shifted = 3;
    if (shifted && n >= shifted) {
        Code& arg = args[shifted - 1];
        if (ends_with_minus_one(arg)) {
            arg.drop_last(2);
        } else {
            arg.token({T_INT, 1, 0});
            arg.token({T_ADD});
        }
    }
    // FACT of the program's @INT(...) (Excel's TRUNC) is Excel's FACT,
    // which truncates.
    if (name == "FACT" && n == 1 && args[0].count() >= 2) {
        const uint8_t* last = args[0].from_end(0);
        if (last[0] == T_FUNC_VAR_V && args[0].size_from_end(0) == 4 && last[1] == 1 &&
            read_u16_le(last + 2) == FUNCTION_TRUNC)
            args[0].drop_last(1);
    }
    // 2. A call as an argument passes its result by reference.
    for (Code& arg : args) {
        if (arg.count() && arg.from_end(0)[0] == T_FUNC_VAR_V && arg.size_from_end(0) == 4)
            arg.bytes[arg.starts.back()] = T_FUNC_VAR;
    }
    // 3. The classes of the operands these functions take.
    if (is_one_of(name, {"LOOKUP", "HLOOKUP", "VLOOKUP", "INDEX", "LARGE", "MATCH", "MAX", "ISREF", "CELL", "ROW",
                         "COUNT", "OFFSET", "KURT"})) {
        for (size_t i = 0; i < n && i < 3; ++i) {
            if (single_token(args[i], T_REF_V)) args[i].bytes[0] = T_REF;
            else if (single_token(args[i], T_REF3D_V)) args[i].bytes[0] = T_REF3D;
            else if (single_token(args[i], T_NAME_V)) args[i].bytes[0] = T_NAME;
        }
    }
    if (is_one_of(name, {"DET", "INVERT", "CHITEST", "SUMPRODUCT", "MMUL", "RSQ", "STEYX", "CORR", "COVAR",
                         "FORECAST", "FTEST"})) {
        for (size_t i = 0; i < n && i < 3; ++i) {
            if (single_token(args[i], T_AREA)) args[i].bytes[0] = T_AREA_A;
            else if (single_token(args[i], T_AREA3D)) args[i].bytes[0] = T_AREA3D_A;
            else if (single_token(args[i], T_NAME_V)) args[i].bytes[0] = T_NAME_A;
        }
    }
    // 4. Excel's order of the arguments.
    if (name == "FORECAST" && n >= 3) std::swap(args[1], args[2]);
    if (name == "IRR" && n >= 2) std::swap(args[0], args[1]);
    if ((is_one_of(name, {"PV", "FV", "PMT"}) && n == 3) || (name == "XIRR" && n >= 3))
        std::rotate(args.begin(), args.begin() + 1, args.begin() + 3);
    if (name == "FV" && n >= 3) {
        // The payment's sign: "(p)*-1" read from Excel is p again; any other
        // payment is negated.
        Code& arg = args[2];
        const size_t count = arg.count();
        if (count >= 4 && arg.from_end(0)[0] == T_MUL && is_constant(arg, 1, -1) && arg.from_end(2)[0] == T_PAREN) {
            arg.drop_last(3);
        } else if (count >= 5 && arg.from_end(0)[0] == T_MUL && arg.from_end(1)[0] == T_UMINUS &&
                   is_constant(arg, 2, 1) && arg.from_end(3)[0] == T_PAREN) {
            arg.drop_last(4);
        } else {
            arg.token({T_PAREN});
            put_number(&arg, -1);
            arg.token({T_MUL});
        }
    }

    // 5. The call.
    Code out;
    if (add_in) {
        out.links = true;
        if (g_context.version >= 1280) {
            uint8_t t[25] = {T_NAMEX};
            write_u16_le(t + 1, static_cast<unsigned>(g_context.addin_externsheet));
            write_u16_le(t + 11, static_cast<unsigned>(add_in));
            out.token_bytes(t, sizeof t);
        } else {
            const uint8_t sheet[11] = {T_SHEET, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0};
            uint8_t named[11] = {T_NAME, static_cast<uint8_t>(add_in), static_cast<uint8_t>(add_in >> 8)};
            const uint8_t end[5] = {T_END_SHEET, 0, 0, 0, 0};
            out.token_bytes(sheet, sizeof sheet);
            out.token_bytes(named, sizeof named);
            out.token_bytes(end, sizeof end);
        }
    }
    for (const Code& arg : args) out.append(arg);
    const BiffFunction& row = biff_function(number);
    if (!add_in && row.kind == 'f') {
        if (static_cast<int>(n) != row.count) fail(XLS_INVALID_ARGCOUNT);
        out.token({T_FUNC_V, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)});
    } else {
        const int count = static_cast<int>(n) + (add_in ? 1 : 0);
        if (count > MAX_ARGUMENTS) fail(XLS_INVALID_ARGCOUNT);
        out.token({T_FUNC_VAR_V, static_cast<uint8_t>(count), static_cast<uint8_t>(number),
                   static_cast<uint8_t>(number >> 8)});
    }
    if (!add_in && (number == FUNCTION_RAND || number == FUNCTION_NOW || number == FUNCTION_TODAY)) out.changing = true;
    // 6. The program's negated results.
    if (is_one_of(name, {"CUMIPMT", "CUMPRINC", "IPMT", "PPMT", "PMT", "PV"})) {
        out.token({T_UMINUS});
        out.negated_call = true;
    }
    // 7. The program's columns and positions count from 0.
    if (name == "FIND" || name == "COL") {
        out.token({T_INT, 1, 0});
        out.token({T_SUB});
        out.origin_shift = true;
    }
    return out;
}

}  // namespace

void set_biff_compile_context(const BiffCompileContext& context) {
    g_context = context;
    g_used_links = false;
}

const std::string& biff_refused_call() { return g_refused_call; }

int biff_compiles_used_links() { return g_used_links ? 1 : 0; }

int lookup_biff_function(const char* name, int* add_in) {
    static const std::unordered_map<std::string, int> rows = [] {
        std::unordered_map<std::string, int> map;
        for (int n = 0; n < BIFF_FUNCTION_COUNT; ++n) map.emplace(upper(biff_function(n).name), n);
        return map;
    }();
    *add_in = 0;
    const std::string key = name ? name : "";
    const auto found = rows.find(key);
    if (found != rows.end()) return found->second;
    const std::string alias = key == "HEXTONUM" ? "HEX2DEC" : key == "NUMTOHEX" ? "DEC2HEX" : key;
    for (int i = 0; i < EXCEL_ADD_IN_COUNT; ++i) {
        if (alias == ExcelAddInNames[i]) {
            *add_in = i + 1;
            return ADD_IN_CALL;
        }
    }
    return -1;
}

int prsexp(const char* text, uint8_t* tokens, size_t room, size_t* length,
           const std::vector<BiffComparisonCheck>* checks) {
    *length = 0;
    g_refused_call.clear();
    if (!text) return 1;
    trace_text(2, "\nprsexp %s", text);
    Workbook* book = workbook_by_number(g_context.workbook);
    BiffEmitter emitter{book};
    emitter.checks = checks;
    FormulaGrammar<BiffEmitter> grammar(&emitter, text, book, g_context.sheet);
    Code code;
    if (!grammar.compile(&code)) return 1;
    if (code.bytes.size() > room) {
        report_formula_error(message_text(PARSE_ERR_TOK_BUF_OVFL));
        return 1;
    }
    if (!code.bytes.empty()) std::memcpy(tokens, code.bytes.data(), code.bytes.size());
    *length = code.bytes.size();
    if (code.links) g_used_links = true;
    return 0;
}
