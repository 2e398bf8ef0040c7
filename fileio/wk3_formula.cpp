#include "fileio/wk3_formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fileio/biff_compiler.h"
#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "fileio/formula_binding.h"
#include "fileio/record_stream.h"
#include "fileio/wk3_records.h"
#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"

const Wk3OpcodeRow WK3OpcodeTable[WK3_OPCODE_COUNT] = {
    // Operands and operators (their counts are not used).
    {"TCONSTANT", 0}, {"CREF", 0}, {"RREF", 0}, {"RETURN", 0}, {"PRENS", 0}, {"ICONSTANT", 0}, {"STRING", 0},
    {"NRREF", 0}, {"ABSNREF", 0}, {"ERREF", 0}, {"ECREF", 0}, {"ECONSTANT", 0}, {"DBFIELD", 0}, {"DBOFFSET", 0},
    {"NEG", 1}, {"PLU", 2}, {"MNS", 2}, {"MUL", 2}, {"DIV", 2}, {"POW", 2}, {"EQ", 2}, {"NE", 2}, {"LE", 2},
    {"GE", 2}, {"LT", 2}, {"GT", 2}, {"AND", 2}, {"OR", 2}, {"NOT", 1}, {"UPLU", 1}, {"CAT", 2},
    // 31..
    {"NA", 0}, {"ERR", 0}, {"ABS", 1}, {"INT", 1}, {"SQRT", 1}, {"LOG", 1}, {"LN", 1}, {"PI", 0}, {"SIN", 1},
    {"COS", 1}, {"TAN", 1}, {"ATAN2", 2}, {"ATAN", 1}, {"ASIN", 1}, {"ACOS", 1}, {"EXP", 1}, {"MOD", 2},
    {"CHOOSE", WK3_COUNTED}, {"ISNA", 1}, {"ISERROR", 1}, {"FALSE", 0}, {"TRUE", 0}, {"RAND", 0}, {"DATE", 3},
    {"NOW", 0}, {"PMT", 3}, {"PV", 3}, {"FV", 3}, {"IF", 3}, {"DAY", 1}, {"MONTH", 1}, {"YEAR", 1}, {"ROUND", 2},
    {"TIME", 3}, {"HOUR", 1}, {"MINUTE", 1}, {"SECOND", 1}, {"ISNUMBER", 1}, {"ISSTRING", 1}, {"LENGTH", 1},
    {"VALUE", 1}, {"STRING", 2}, {"MID", 3}, {"CHAR", 1}, {"CODE", 1}, {"FIND", 3}, {"DATEVALUE", 1},
    {"TIMEVALUE", 1}, {"CELLPOINTER", 1},
    // 80..
    {"SUM", WK3_COUNTED}, {"AVG?", WK3_COUNTED}, {"COUNT", WK3_COUNTED}, {"MIN?", WK3_COUNTED},
    {"MAX?", WK3_COUNTED}, {"VLOOKUP", 3}, {"NPV", 2}, {"VAR?", WK3_COUNTED}, {"STD?", WK3_COUNTED}, {"IRR", 2},
    {"HLOOKUP", 3}, {"DSUM", WK3_COUNTED}, {"DAVG", WK3_COUNTED}, {"DCNT", WK3_COUNTED}, {"DMIN", WK3_COUNTED},
    {"DMAX", WK3_COUNTED}, {"DVAR", WK3_COUNTED}, {"DSTD", WK3_COUNTED}, {"INDEX", WK3_COUNTED}, {"COLS", 1},
    {"ROWS", 1}, {"REPEAT", 2}, {"UPPER", 1}, {"LOWER", 1}, {"LEFT", 2}, {"RIGHT", 2}, {"REPLACE", 4},
    {"PROPER", 1}, {"CELL", 2}, {"TRIM", 1}, {"CLEAN", 1}, {"S", 1}, {"N", 1}, {"EXACT", 2}, {"APP", 1},
    {"@", 1}, {"RATE", 3}, {"TERM", 3}, {"CTERM", 3}, {"SLN", 3}, {"SYD", 4}, {"DDB", 4},
    // 122..
    {"SPLFUNC", WK3_COUNTED}, {"SHEETS", 1}, {"INFO", 1}, {"SUMPRODUCT", WK3_COUNTED}, {"ISRANGE", 1},
    {"DGET", WK3_COUNTED}, {"DQUERY", WK3_COUNTED}, {"COORD", 4}, {"RES0", WK3_REFUSED}, {"TODAY", 0},
    {"VDB", WK3_COUNTED}, {"DVARS", WK3_COUNTED}, {"DSTDS", WK3_COUNTED}, {"VARS?", WK3_COUNTED},
    {"STDS?", WK3_COUNTED}, {"DAYS360", 2}, {"RES1", WK3_REFUSED}, {"ISAPP", WK3_REFUSED},
    {"ISAAF", WK3_REFUSED}, {"WEEKDAY?", 1}, {"", WK3_NO_FUNCTION}, {"RANK", WK3_COUNTED},
    {"", WK3_NO_FUNCTION}, {"", WK3_NO_FUNCTION}, {"HEXTONUM", 1}, {"NUMTOHEX", 1}, {"DB", 4},
    {"", WK3_NO_FUNCTION}, {"", WK3_NO_FUNCTION}, {"", WK3_NO_FUNCTION}, {"", WK3_NO_FUNCTION},
    // 153..
    {"AVG", WK3_COUNTED}, {"PURECOUNT", WK3_COUNTED}, {"MAX", WK3_COUNTED}, {"MIN", WK3_COUNTED},
    {"STD", WK3_COUNTED}, {"VAR", WK3_COUNTED}, {"STDS", WK3_COUNTED}, {"VARS", WK3_COUNTED},
};

const LotusNamePair LotusNamePairs[LOTUS_NAME_PAIR_COUNT] = {
    {"ACCRUED", "ACCRINT"}, {"ATANH", ""}, {"ACOSH", ""}, {"COT", ""}, {"COTH", ""}, {"CSC", ""}, {"CSCH", ""},
    {"ASEC", ""}, {"ASECH", ""}, {"ASINH", ""}, {"AVEDEV", ""}, {"BESSELI", ""}, {"BESSELJ", ""},
    {"BESSELK", ""}, {"BESSELY", ""}, {"BETA", ""}, {"BINOMIAL", ""}, {"CHIDIST", ""}, {"CHITEST", ""},
    {"COMBIN", ""}, {"CORREL", "CORR"}, {"COSH", ""}, {"COT", ""}, {"COTH", ""}, {"COV", ""},
    {"CRITBINOMIAL", ""}, {"CSC", ""}, {"CSCH", ""}, {"DEGTORAD", "RADIANS"}, {"DEVSQ", "SSE"},
    {"DURATION", ""}, {"ERF", ""}, {"ERFC", ""}, {"EVEN", ""}, {"FACT", ""}, {"FDIST", ""}, {"FTEST", ""},
    {"FVAL", "FV"}, {"GAMMA", ""}, {"GAMMALN", "LNGAMMA"}, {"GEOMEAN", "GMEAN"}, {"HARMEAN", "HMEAN"},
    {"IPAYMT", "CUMIPMT"}, {"IRATE", ""}, {"ISEMPTY", ""}, {"ISFILE", "FILEEXISTS"}, {"KURTOSIS", ""},
    {"LARGE", ""}, {"MATCH", ""}, {"MDURATION", ""}, {"MEDIAN", ""}, {"MIRR2", "MIRR"}, {"MODULO", "MODULUS"},
    {"NEXTMONTH", ""}, {"NETWORKDAYS", ""}, {"NORMAL", ""}, {"NPER", ""}, {"ODD", ""}, {"PAYMT", "PMT"},
    {"PERCENTILE", ""}, {"PERMUT", ""}, {"POISSON", ""}, {"PPAYMT", "CUMPRINC"}, {"PRANK", "PERCENTRANK"},
    {"PRICE", ""}, {"PRODUCT", ""}, {"PVAL", "PV"}, {"QUOTIENT", ""}, {"RADTODEG", "DEGREES"},
    {"REGRESSION", ""}, {"ROUNDDOWN", "INT"}, {"ROUNDM", ""}, {"ROUNDUP", "CEIL"}, {"SIGN", ""}, {"SINH", ""},
    {"SKEWNESS", ""}, {"SMALL", ""}, {"SQRTPI", ""}, {"SUMSQ", ""}, {"SUMXMY2", ""}, {"TANH", ""}, {"TDIST", ""},
    {"TRUNC", ""}, {"TTEST", ""}, {"WORKDAY", "WORKDAY?"}, {"YIELD", ""},
};

int find_wk3_opcode(const char* name) {
    if (!name) return -1;
    for (int op = WK3F_FIRST_FUNCTION; op <= WK3F_LAST_FUNCTION; ++op)
        if (WK3OpcodeTable[op].count != WK3_NO_FUNCTION && std::strcmp(WK3OpcodeTable[op].name, name) == 0) return op;
    return -1;
}

int find_lotus_function_name(const char* lotus_name) {
    if (!lotus_name) return -1;
    for (int i = 0; i < LOTUS_NAME_PAIR_COUNT; ++i)
        if (std::strcmp(LotusNamePairs[i].lotus, lotus_name) == 0) return i;
    return -1;
}

int find_program_function_name(const char* program_name) {
    if (!program_name) return -1;
    for (int i = 0; i < LOTUS_NAME_PAIR_COUNT; ++i) {
        const LotusNamePair& pair = LotusNamePairs[i];
        if (std::strcmp(pair.program[0] ? pair.program : pair.lotus, program_name) == 0) return i;
    }
    return -1;
}

namespace {

// ---- decoding ----

// The longest text a slot may grow to: a cell's text holds no more.
constexpr size_t SLOT_LIMIT = CELL_TEXT_BUFFER - 1;
// The SPLFUNC text of the program's own add-in calls: two bytes, then this.
constexpr char ADD_IN_MARK[] = "@<<@123>>";
constexpr size_t ADD_IN_HEAD = 2 + sizeof ADD_IN_MARK - 1;

using Slot = DecodedSlot;

std::string number_text(double value) {
    char text[64];
    format_shortest_number(text, sizeof text, value);
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string corner_text(bool column_relative, bool row_relative, unsigned row, int column) {
    std::string text = column_relative ? "" : "$";
    text += biff_column_letters(column);
    if (!row_relative) text += '$';
    return text + std::to_string(row + 1);
}

struct Decoder {
    int workbook;
    const uint8_t* code;
    size_t length;
    size_t at = 0;
    std::vector<Slot> stack;
    bool failed = false;

    bool need(size_t n) {
        if (at + n <= length) return true;
        failed = true;
        return false;
    }
    void push(std::string text, int binding) {
        if (text.size() > SLOT_LIMIT) {
            failed = true;
            return;
        }
        stack.push_back({std::move(text), binding});
    }
    // A text operand: up to its zero or the end of the code.
    std::string text_operand() {
        const uint8_t* start = code + at;
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(start, 0, length - at));
        const size_t n = zero ? static_cast<size_t>(zero - start) : length - at;
        at += zero ? n + 1 : n;
        return std::string(reinterpret_cast<const char*>(start), n);
    }
    std::string wrapped(const Slot& slot, int least) { return wrapped_slot(slot, least); }
    void prefix(const char* spelling) {
        if (stack.empty()) {
            failed = true;
            return;
        }
        Slot operand = std::move(stack.back());
        stack.pop_back();
        push(spelling + wrapped(operand, BIND_POWER), BIND_PREFIX);
    }
    void binary(const char* spelling, int binding) {
        if (stack.size() < 2) {
            failed = true;
            return;
        }
        Slot right = std::move(stack.back());
        stack.pop_back();
        Slot left = std::move(stack.back());
        stack.pop_back();
        // Every level reads left to right: a right operand of the same level
        // needs its parentheses.
        push(wrapped(left, binding) + spelling + wrapped(right, binding + 1), binding);
    }
    std::string name_text(std::string name) {
        if (workbook && find_range_name(workbook, name.c_str(), nullptr)) return name;
        return upper(name);
    }
    void function(int opcode);
    void run();
};

// The function name of a SPLFUNC text; empty when it names none.
std::string splfunc_name(const std::string& text) {
    std::string name;
    if (text.compare(0, 7, "@<<XL>>") == 0) {
        name = text.substr(7);
    } else if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0x18 && static_cast<uint8_t>(text[1]) == 0x01) {
        if (text.size() < ADD_IN_HEAD) return "";
        name = text.substr(ADD_IN_HEAD);
        if (!name.empty() && name.back() == '(') name.pop_back();
        const int pair = find_lotus_function_name(name.c_str());
        if (pair >= 0 && LotusNamePairs[pair].program[0]) name = LotusNamePairs[pair].program;
        return name;
    } else if (!text.empty()) {
        name = text.substr(1);
    }
    if (!name.empty() && name.back() == '(') name.pop_back();
    return name;
}

std::string call_text(const std::string& name, const std::vector<std::string>& args) {
    std::string text = "@" + name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ',';
        text += args[i];
    }
    return text + ")";
}

// A quoted text whose inside is a number and nothing else.
bool quoted_number(const std::string& text) {
    if (text.size() < 3 || text.front() != '"' || text.back() != '"') return false;
    double value;
    return label_reads_as_number(text.substr(1, text.size() - 2).c_str(), &value);
}

void Decoder::function(int opcode) {
    std::string name;
    int count;
    if (opcode == WK3F_DAYS360_COUNTED) {
        name = "DAYS360";
        count = WK3_COUNTED;
    } else if (opcode > WK3F_LAST_FUNCTION) {
        return;  // unknown: nothing pushed
    } else {
        name = WK3OpcodeTable[opcode].name;
        count = WK3OpcodeTable[opcode].count;
    }
    if (count == WK3_NO_FUNCTION) return;
    if (count == WK3_REFUSED) {
        if (need(3)) at += 3;
        return;
    }
    if (opcode == WK3F_SPLFUNC) {
        if (!need(3)) return;
        count = code[at];
        const size_t text_length = read_u16_le(code + at + 1);
        at += 3;
        if (!need(text_length)) return;
        const char* start = reinterpret_cast<const char*>(code + at);
        const std::string text(start, strnlen(start, text_length));
        at += text_length;
        name = splfunc_name(text);
        if (name.empty()) {
            failed = true;
            return;
        }
    } else if (count == WK3_COUNTED) {
        if (!need(1)) return;
        count = code[at++];
    }
    const size_t n = std::min(static_cast<size_t>(count), stack.size());
    const int first_binding = n ? stack[stack.size() - n].binding : BIND_ATOM;
    std::vector<std::string> args;
    for (size_t i = stack.size() - n; i < stack.size(); ++i) args.push_back(std::move(stack[i].text));
    stack.resize(stack.size() - n);
    trace_text(1, " %s", name.c_str());

    const size_t a = args.size();
    auto arg = [&](size_t i, const char* otherwise) { return i < a ? args[i] : std::string(otherwise); };
    std::string text;
    int binding = BIND_ATOM;
    if (name == "FACT" && a >= 1) {
        args[0] = "@INT(" + args[0] + ")";
        text = call_text(name, args);
    } else if (name == "MIRR" && a > 3) {
        args.resize(3);
        text = call_text(name, args);
    } else if ((name == "PERCENTILE" || name == "PERCENTRANK") && a >= 2) {
        std::swap(args[0], args[1]);
        text = call_text(name, args);
    } else if ((name == "CUMIPMT" || name == "CUMPRINC") && a >= 4 && a <= 6) {
        text = call_text(name, {args[1], args[2], args[0], args[3], a >= 5 ? args[4] : args[3], arg(5, "0")});
    } else if (name == "ACCRINT" && a >= 4) {
        text = call_text(name, {args[1], args[2], args[0], args[3], arg(4, "100"), arg(5, "2"), arg(6, "0")});
    } else if (name == "MATCH") {
        text = call_text(name, args) + "-1";
        binding = BIND_ADD;
    } else if (name == "DATE" && a == 3) {
        // The code counts years from 1900, the program from year 0: the
        // "-1900" the writer adds goes again, a four-digit year (written
        // so by older writers) stands, any other year gets 1900 added.
        std::string& year = args[0];
        const bool digits = year.find_first_not_of("0123456789") == std::string::npos;
        if (first_binding == BIND_ADD && year.size() > 5 && year.compare(year.size() - 5, 5, "-1900") == 0)
            year.resize(year.size() - 5);
        else if (!(digits && year.size() == 4))
            year = (first_binding < BIND_ADD ? "(" + year + ")" : year) + "+1900";
        text = call_text(name, args);
    } else if (name == "VALUE" && a == 1) {
        text = call_text(quoted_number(args[0]) ? name : name + "?", args);
    } else {
        text = call_text(name, args);
    }
    push(std::move(text), binding);
}

void Decoder::run() {
    static const char* const kBinary[] = {"+", "-", "*", "/", "^", "=", "<>", "<=", ">=", "<", ">", "#AND#", "#OR#"};
    static const int kBinding[] = {BIND_ADD,   BIND_ADD,   BIND_MULTIPLY, BIND_MULTIPLY, BIND_POWER,
                                   BIND_EQUAL, BIND_EQUAL, BIND_ORDER,    BIND_ORDER,    BIND_ORDER,
                                   BIND_ORDER, BIND_AND,   BIND_OR};
    while (!failed && at < length) {
        const int op = code[at++];
        switch (op) {
            case WK3F_TCONSTANT:
            case WK3F_ICONSTANT: {
                const size_t n = op == WK3F_TCONSTANT ? 10 : 2;
                if (!need(n)) break;
                const double value = op == WK3F_TCONSTANT ? read_wk3_real(code + at) : smallnum_value(read_u16_le(code + at));
                at += n;
                push(number_text(value), std::signbit(value) ? BIND_PREFIX : BIND_ATOM);
                break;
            }
            case WK3F_CREF: {
                if (!need(5)) break;
                const uint8_t* c = code + at;
                at += 5;
                push(corner_text(c[0] & 1, c[0] & 2, read_u16_le(c + 1), c[4]), BIND_ATOM);
                break;
            }
            case WK3F_RREF: {
                if (!need(9)) break;
                const uint8_t* c = code + at;
                at += 9;
                push(corner_text(c[0] & 1, c[0] & 2, read_u16_le(c + 1), c[4]) + ".." +
                         corner_text(c[0] & 8, c[0] & 16, read_u16_le(c + 5), c[8]),
                     BIND_ATOM);
                break;
            }
            case WK3F_RETURN: return;
            case WK3F_PRENS:
                if (stack.empty()) {
                    failed = true;
                    break;
                }
                stack.back().text = "(" + stack.back().text + ")";
                stack.back().binding = BIND_ATOM;
                if (stack.back().text.size() > SLOT_LIMIT) failed = true;
                break;
            case WK3F_STRING: {
                const std::string text = text_operand();
                push("\"" + escape_label_text(text.data(), text.size()) + "\"", BIND_ATOM);
                break;
            }
            case WK3F_NRREF:
            case WK3F_ABSNREF: {
                std::string name = text_operand();
                if (op == WK3F_ABSNREF && !name.empty() && name[0] == '$') name.erase(0, 1);
                trace_text(1, " %s", name.c_str());
                push(name_text(name), BIND_ATOM);
                break;
            }
            case WK3F_ERREF:
                if (need(4)) at += 4;
                break;
            case WK3F_ECREF:
                if (need(5)) at += 5;
                break;
            case WK3F_ECONSTANT:
                if (need(10)) at += 10;
                break;
            case WK3F_DBFIELD: text_operand(); break;
            case WK3F_DBOFFSET:
                if (need(2)) at += 2;
                break;
            case WK3F_NEG: prefix("-"); break;
            case WK3F_NOT: prefix("#NOT#"); break;
            case WK3F_UPLU: prefix("+"); break;
            case WK3F_CAT: binary("&", BIND_CAT); break;
            default:
                if (op >= WK3F_PLU && op <= WK3F_OR) binary(kBinary[op - WK3F_PLU], kBinding[op - WK3F_PLU]);
                else function(op);
                break;
        }
    }
}

// ---- compiling ----

struct CompileFailure {};

// The code of a part of the formula, with where each token starts.
struct Code {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;
    // The last two tokens are the "+ 1" after a MATCH call: a "- 1" written
    // after the call cancels them.
    bool match_shift = false;

    void token(std::initializer_list<uint8_t> b) {
        starts.push_back(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), b);
        match_shift = false;
    }
    void token_bytes(const uint8_t* b, size_t n) {
        starts.push_back(static_cast<uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), b, b + n);
        match_shift = false;
    }
    void append(const Code& other) {
        const uint32_t base = static_cast<uint32_t>(bytes.size());
        for (uint32_t s : other.starts) starts.push_back(base + s);
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        match_shift = other.match_shift;
    }
    void drop_last(size_t n) {
        bytes.resize(starts[starts.size() - n]);
        starts.resize(starts.size() - n);
        match_shift = false;
    }
    // The single token is the constant 1.
    bool is_one() const {
        if (starts.size() != 1 || bytes.size() != 11 || bytes[0] != WK3F_TCONSTANT) return false;
        return read_wk3_real(bytes.data() + 1) == 1.0;
    }
    bool last_is(uint8_t opcode, size_t size) const {
        return !starts.empty() && bytes.size() - starts.back() == size && bytes[starts.back()] == opcode;
    }
};

constexpr size_t MAX_STRING = 79;
constexpr size_t MAX_NAME = 16;
constexpr int MAX_NESTING = MAX_FORMULA_NESTING;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void put_number(Code* code, double value) {
    uint8_t b[11] = {WK3F_TCONSTANT};
    write_wk3_real(b + 1, value);
    code->token_bytes(b, sizeof b);
}

struct Compiler {
    const char* p;
    int workbook;
    Workbook* book;
    int sheet;
    int depth = 0;

    void blanks() {
        while (is_blank(*p)) ++p;
    }
    [[noreturn]] void fail(int message) {
        report_formula_error(message_text(message));
        throw CompileFailure{};
    }
    [[noreturn]] void fail_operator(char c) {
        std::string text = message_text(XLS_INVALID_OPERATOR);
        const size_t at = text.find("%c");
        if (at != std::string::npos) text.replace(at, 2, c ? std::string(1, c) : std::string());
        report_formula_error(text.c_str());
        throw CompileFailure{};
    }
    bool keyword(const char* word) {
        const size_t n = std::strlen(word);
        for (size_t i = 0; i < n; ++i)
            if (!p[i] || std::toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
        p += n;
        blanks();
        return true;
    }
    struct Nest {
        Compiler* c;
        explicit Nest(Compiler* compiler) : c(compiler) {
            if (++c->depth > MAX_NESTING) {
                --c->depth;
                c->fail(FN_ERR_RECUR_TOO_DEEP);
            }
        }
        ~Nest() { --c->depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    Code expression();
    Code and_level();
    Code concatenation();
    Code equality();
    Code relation();
    Code additive();
    Code term();
    Code prefix();
    Code power();
    Code primary();
    Code operand();
    bool reference(Code* out);
    Code number();
    Code string_constant();
    Code call(const std::string& spelled);
    void name_or_string(const std::string& word, Code* out);
    void put_string(Code* out, const std::string& text);
};

void binary(Code* left, const Code& right, uint8_t op) {
    left->append(right);
    left->token({op});
}

Code Compiler::expression() {
    Nest nest(this);
    Code left = and_level();
    while (keyword("#OR#")) binary(&left, and_level(), WK3F_OR);
    return left;
}

Code Compiler::and_level() {
    Code left = concatenation();
    while (keyword("#AND#")) binary(&left, concatenation(), WK3F_AND);
    return left;
}

Code Compiler::concatenation() {
    Code left = equality();
    while (*p == '&') {
        ++p;
        blanks();
        binary(&left, equality(), WK3F_CAT);
    }
    return left;
}

Code Compiler::equality() {
    Code left = relation();
    for (;;) {
        uint8_t op;
        if (p[0] == '<' && p[1] == '>') {
            op = WK3F_NE;
            p += 2;
        } else if (p[0] == '=') {
            op = WK3F_EQ;
            ++p;
        } else {
            return left;
        }
        blanks();
        binary(&left, relation(), op);
    }
}

Code Compiler::relation() {
    Code left = additive();
    for (;;) {
        uint8_t op;
        if (p[0] == '<' && p[1] == '=') {
            op = WK3F_LE;
            p += 2;
        } else if (p[0] == '>' && p[1] == '=') {
            op = WK3F_GE;
            p += 2;
        } else if (p[0] == '<' && p[1] != '>') {
            op = WK3F_LT;
            ++p;
        } else if (p[0] == '>') {
            op = WK3F_GT;
            ++p;
        } else {
            return left;
        }
        blanks();
        binary(&left, additive(), op);
    }
}

Code Compiler::additive() {
    Code left = term();
    while (*p == '+' || *p == '-') {
        const char op = *p++;
        blanks();
        Code right = term();
        // "@MATCH(...)-1" read from a file: the "+ 1" after the call and
        // the "- 1" cancel.
        if (op == '-' && left.match_shift && right.is_one()) {
            left.drop_last(2);
            continue;
        }
        binary(&left, right, op == '+' ? WK3F_PLU : WK3F_MNS);
    }
    return left;
}

Code Compiler::term() {
    Code left = prefix();
    for (;;) {
        uint8_t op;
        if (p[0] == '*' && p[1] != '*') {
            op = WK3F_MUL;
        } else if (p[0] == '/') {
            op = WK3F_DIV;
        } else {
            return left;
        }
        ++p;
        blanks();
        binary(&left, prefix(), op);
    }
}

// A sign or #NOT# goes after its operand.
Code Compiler::prefix() {
    if (*p == '-' || *p == '+') {
        Nest nest(this);
        const char sign = *p++;
        blanks();
        Code operand = prefix();
        operand.token({sign == '-' ? static_cast<uint8_t>(WK3F_NEG) : static_cast<uint8_t>(WK3F_UPLU)});
        return operand;
    }
    if (keyword("#NOT#")) {
        Nest nest(this);
        Code operand = prefix();
        operand.token({WK3F_NOT});
        return operand;
    }
    return power();
}

Code Compiler::power() {
    Code left = primary();
    while (*p == '^') {
        ++p;
        blanks();
        binary(&left, primary(), WK3F_POW);
    }
    return left;
}

// An operand, and the program's postfix percent after it: the code has
// none, so that x% goes out as (x/100). A "%" before an operand is the
// remainder, which the code lacks, and is refused.
Code Compiler::primary() {
    Code code;
    if (*p == '(') {
        ++p;
        blanks();
        code = expression();
        if (*p != ')') fail(XLS_MISSING_RPAREN);
        ++p;
        blanks();
        code.token({WK3F_PRENS});
    } else {
        code = operand();
        blanks();
    }
    if (*p == '%') {
        ++p;
        if (formula_operand_follows(p)) fail_operator('%');
        blanks();
        put_number(&code, 100);
        code.token({WK3F_DIV});
        code.token({WK3F_PRENS});
    }
    return code;
}

Code Compiler::number() {
    const char* start = p;
    while (is_digit(*p)) ++p;
    if (*p == '.' && is_digit(p[1])) {
        ++p;
        while (is_digit(*p)) ++p;
    } else if (*p == '.' && p[1] != '.') {
        ++p;
    }
    if ((*p == 'e' || *p == 'E') && (is_digit(p[1]) || ((p[1] == '+' || p[1] == '-') && is_digit(p[2])))) {
        p += 2;
        while (is_digit(*p)) ++p;
    }
    const double value = std::strtod(std::string(start, p).c_str(), nullptr);
    if (!std::isfinite(value)) fail(FN_ERR_MAGNITUDE);
    Code code;
    put_number(&code, value);
    return code;
}

// A string constant: the printer's backslash escapes decoded; the code
// holds at most 79 characters.
Code Compiler::string_constant() {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p + 1);
    std::string text;
    while (*q && *q != '"') {
        if (*q == '\\' && q[1]) {
            ++q;
            const unsigned char* end = q + std::strlen(reinterpret_cast<const char*>(q));
            text += static_cast<char>(decode_c_escape(&q, end));
        } else {
            text += static_cast<char>(*q++);
        }
    }
    if (*q != '"') fail_operator('"');
    p = reinterpret_cast<const char*>(q + 1);
    Code code;
    put_string(&code, text);
    return code;
}

void Compiler::put_string(Code* out, const std::string& text) {
    if (text.size() > MAX_STRING || text.find('\0') != std::string::npos) fail(FN_ERR_STR_TOO_LONG);
    std::vector<uint8_t> b = {WK3F_STRING};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    out->token_bytes(b.data(), b.size());
}

void Compiler::name_or_string(const std::string& word, Code* out) {
    if (!find_range_name(workbook, word.c_str(), nullptr)) {
        put_string(out, word);
        return;
    }
    if (word.size() > MAX_NAME) fail(FN_ERR_STR_TOO_LONG);
    std::vector<uint8_t> b = {WK3F_NRREF};
    b.insert(b.end(), word.begin(), word.end());
    b.push_back(0);
    out->token_bytes(b.data(), b.size());
}

// A cell or a range of the formula's own sheet: the code writes no sheet,
// so another sheet is refused, and so is a column past IV.
bool Compiler::reference(Code* out) {
    struct Corner {
        int sheet = 0, row = 0, column = 0;
        bool row_relative = true, column_relative = true;
    };
    auto read = [&](const char** cursor, Corner* corner) {
        const char* q = *cursor;
        uint16_t word = static_cast<uint16_t>(sheet);
        const char* after = q;
        corner->sheet = sheet;
        if (book && parse_sheet_prefix(sheet_number_by_name, book, &after, &word, book->sheet_naming, MAX_SHEETS) &&
            after != q) {
            corner->sheet = word & RANGE_SHEET_MASK;
            q = after;
        }
        if (!read_formula_corner(&q, &corner->row, &corner->column, &corner->row_relative, &corner->column_relative))
            return false;
        *cursor = q;
        return true;
    };
    const char* q = p;
    Corner a, b;
    if (!read(&q, &a)) return false;
    if (a.column > WK3_LAST_COLUMN) fail(XLS_COLUMN_TOO_BIG);
    const char* after_first = q;
    while (is_blank(*q)) ++q;
    bool area = false;
    if (q[0] == '.' && q[1] == '.') {
        q += 2;
        while (is_blank(*q)) ++q;
        if (!read(&q, &b)) fail(FN_ERR_ILLEGAL_REF);
        if (b.column > WK3_LAST_COLUMN) fail(XLS_COLUMN_TOO_BIG);
        area = true;
    } else {
        q = after_first;
    }
    p = q;
    if (a.sheet != sheet || (area && b.sheet != sheet)) fail(QL4_TOO_MANY_SHEETS);
    auto flags = [](const Corner& c) { return (c.column_relative ? 1 : 0) | (c.row_relative ? 2 : 0); };
    uint8_t t[10] = {};
    t[1] = static_cast<uint8_t>(flags(a));
    write_u16_le(t + 2, static_cast<unsigned>(a.row - 1));
    t[5] = static_cast<uint8_t>(a.column);
    if (!area) {
        t[0] = WK3F_CREF;
        out->token_bytes(t, 6);
        return true;
    }
    t[0] = WK3F_RREF;
    t[1] = static_cast<uint8_t>(t[1] | flags(b) << 3);
    write_u16_le(t + 6, static_cast<unsigned>(b.row - 1));
    t[9] = static_cast<uint8_t>(b.column);
    out->token_bytes(t, 10);
    return true;
}

Code Compiler::operand() {
    Code code;
    const char c = *p;
    if (is_digit(c) || (c == '.' && is_digit(p[1]))) return number();
    if (c == '@') {
        ++p;
        const char* start = p;
        while (is_digit(*p) || is_letter(*p) || *p == '@') ++p;
        return call(std::string(start, p));
    }
    if (reference(&code)) return code;
    if (c == '"') return string_constant();
    if (c == '\'') {
        const char* q = p + 1;
        std::string text;
        while (*q && *q != '\'') {
            if (*q == '\\' && q[1]) ++q;
            text += *q++;
        }
        if (*q != '\'') fail_operator('\'');
        p = q + 1;
        name_or_string(text, &code);
        return code;
    }
    if (is_range_name_char(static_cast<unsigned char>(c))) {
        const char* start = p;
        while (is_range_name_char(static_cast<unsigned char>(*p)) && !(p[0] == '.' && p[1] == '.')) ++p;
        const std::string word(start, p);
        const char* after = p;
        while (is_blank(*after)) ++after;
        if (*after == '(') return call(word);
        name_or_string(word, &code);
        return code;
    }
    fail_operator(c);
}

Code Compiler::call(const std::string& spelled) {
    const std::string name = upper(spelled);
    const int opcode = find_wk3_opcode(name.c_str());
    const int pair = opcode < 0 ? find_program_function_name(name.c_str()) : -1;
    if (opcode < 0 && pair < 0) fail(XLS_UNSUPPORTED_FUNCTION);

    std::vector<Code> args;
    blanks();
    if (*p == '(') {
        ++p;
        blanks();
        if (*p == ')') {
            ++p;
        } else {
            for (;;) {
                args.push_back(expression());
                blanks();
                if (*p == ',') {
                    ++p;
                    blanks();
                    continue;
                }
                if (*p == ')') {
                    ++p;
                    break;
                }
                if (!*p) fail(XLS_MISSING_RPAREN);
                fail(XLS_MISSING_COMMA);
            }
        }
    }
    const size_t n = args.size();
    if ((name == "PERCENTILE" || name == "PERCENTRANK") && n >= 2) std::swap(args[0], args[1]);
    if ((name == "CUMIPMT" || name == "CUMPRINC" || name == "ACCRINT") && n >= 3)
        std::rotate(args.begin(), args.begin() + 2, args.begin() + 3);
    // The code counts DATE's years from 1900.
    if (name == "DATE" && n == 3) {
        put_number(&args[0], 1900.0);
        args[0].token({WK3F_MNS});
    }
    // FACT truncates: the @INT a file's FACT was read with goes again.
    if (name == "FACT" && n == 1 && args[0].starts.size() >= 2 && args[0].last_is(34, 1)) args[0].drop_last(1);

    Code out;
    for (const Code& arg : args) out.append(arg);
    if (n > 255) fail(XLS_INVALID_ARGCOUNT);
    if (opcode < 0) {
        const std::string text = std::string("\x18\x01") + ADD_IN_MARK + LotusNamePairs[pair].lotus + "(";
        std::vector<uint8_t> b = {WK3F_SPLFUNC, static_cast<uint8_t>(n)};
        const size_t length = text.size() + 1;
        b.push_back(static_cast<uint8_t>(length & 0xFF));
        b.push_back(static_cast<uint8_t>(length >> 8));
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        out.token_bytes(b.data(), b.size());
    } else if (WK3OpcodeTable[opcode].count == WK3_COUNTED) {
        out.token({static_cast<uint8_t>(opcode), static_cast<uint8_t>(n)});
    } else {
        if (static_cast<int>(n) != WK3OpcodeTable[opcode].count) fail(XLS_INVALID_ARGCOUNT);
        out.token({static_cast<uint8_t>(opcode)});
    }
    if (name == "MATCH") {
        put_number(&out, 1.0);
        out.token({WK3F_PLU});
        out.match_shift = true;
    }
    return out;
}

}  // namespace

int wk3_formula_text(int workbook, const uint8_t* code, size_t length, std::string* out) {
    out->clear();
    if (!code) return 0;
    Decoder decoder{workbook, code, length, 0, {}, false};
    decoder.run();
    if (decoder.failed || decoder.stack.size() != 1) return 0;
    *out = std::move(decoder.stack[0].text);
    return 1;
}

int wk3_prsexp(int workbook, int sheet, const char* text, std::vector<uint8_t>* code, size_t room) {
    code->clear();
    if (!text) return 1;
    trace_text(2, "\nwk3_prsexp %s", text);
    Compiler compiler{text, workbook, workbook_by_number(workbook), sheet};
    try {
        if (*compiler.p) ++compiler.p;
        compiler.blanks();
        Code result = compiler.expression();
        compiler.blanks();
        if (*compiler.p) compiler.fail_operator(*compiler.p);
        result.token({WK3F_RETURN});
        if (result.bytes.size() > room) compiler.fail(PARSE_ERR_TOK_BUF_OVFL);
        *code = std::move(result.bytes);
        return 0;
    } catch (const CompileFailure&) {
        return 1;
    }
}
