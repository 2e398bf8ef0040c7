#include "fileio/biff_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "fileio/formula_grammar.h"
#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"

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

constexpr int FUNCTION_OR = 37, FUNCTION_AND = 36, FUNCTION_NOT = 38, FUNCTION_TRUNC = 197;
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

struct BiffEmitter {
    using Code = ::Code;
    Workbook* book;

    [[noreturn]] static void fail(int message) { fail_formula_compile(message); }

    void binary(Code* left, const Code& right, FormulaTextOperator op) {
        left->append(right);
        switch (op) {
            // #OR# and #AND# are the functions.
            case FormulaTextOperator::Or: left->token({T_FUNC_VAR_V, 2, FUNCTION_OR, 0}); return;
            case FormulaTextOperator::And: left->token({T_FUNC_VAR_V, 2, FUNCTION_AND, 0}); return;
            case FormulaTextOperator::Concatenate: left->token({T_CONCAT}); return;
            case FormulaTextOperator::Equal: left->token({T_EQ}); return;
            case FormulaTextOperator::NotEqual: left->token({T_NE}); return;
            case FormulaTextOperator::Less: left->token({T_LT}); return;
            case FormulaTextOperator::LessEqual: left->token({T_LE}); return;
            case FormulaTextOperator::Greater: left->token({T_GT}); return;
            case FormulaTextOperator::GreaterEqual: left->token({T_GE}); return;
            case FormulaTextOperator::Add: left->token({T_ADD}); return;
            case FormulaTextOperator::Subtract: left->token({T_SUB}); return;
            case FormulaTextOperator::Multiply: left->token({T_MUL}); return;
            case FormulaTextOperator::Divide: left->token({T_DIV}); return;
            case FormulaTextOperator::Power: left->token({T_POWER}); return;
        }
    }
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
            operand->token({sign == '-' ? T_UMINUS : T_UPLUS});
        }
    }
    void logical_not(Code* operand) { operand->token({T_FUNC_V, FUNCTION_NOT, 0}); }
    void parentheses(Code* inner) { inner->token({T_PAREN}); }
    void percent(Code* operand) { operand->token({T_PERCENT}); }
    void number(Code* out, double value) { put_number(out, value); }
    void string(Code* out, const std::string& text) { put_string(out, text); }
    void name_or_string(Code* out, const std::string& text);
    void reference(Code* out, const FormulaReference& reference);
    bool knows_function(const std::string& name) {
        int add_in = 0;
        return lookup_biff_function(excel_function_name(upper(name)).c_str(), &add_in) >= 0;
    }
    bool missing_argument(Code* out) {
        out->token({T_MISSING});
        return true;
    }
    Code call(std::string spelled, std::vector<Code> args);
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
}

// A name of the workbook's list, else a string constant.
void BiffEmitter::name_or_string(Code* out, const std::string& text) {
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

// A call with the arguments as the text gives them: Excel's arguments and
// the call's tokens.
Code BiffEmitter::call(std::string spelled, std::vector<Code> args) {
    const std::string name = upper(spelled);
    int add_in = 0;
    const int number = lookup_biff_function(excel_function_name(name).c_str(), &add_in);
    if (number < 0) fail(XLS_UNSUPPORTED_FUNCTION);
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

int prsexp(const char* text, uint8_t* tokens, size_t room, size_t* length) {
    *length = 0;
    if (!text) return 1;
    trace_text(2, "\nprsexp %s", text);
    Workbook* book = workbook_by_number(g_context.workbook);
    BiffEmitter emitter{book};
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
