#include "fileio/wk3_formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/changed_cells.h"
#include "fileio/compound_file.h"
#include "fileio/formula_binding.h"
#include "fileio/formula_grammar.h"
#include "fileio/lotus_meaning.h"
#include "fileio/record_stream.h"
#include "fileio/wk3_records.h"
#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/date.h"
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

// Function opcodes the translations write.
constexpr uint8_t WK3F_INT = 34, WK3F_MOD = 47, WK3F_LOWER = 103, WK3F_EXACT = 113, WK3F_HEXTONUM = 146,
                  WK3F_NUMTOHEX = 147;
constexpr double TWO_TO_31 = 2147483648.0, TWO_TO_32 = 4294967296.0;

// The code of a constant (TCONSTANT and its 10-byte real).
std::vector<uint8_t> constant_code(double value) {
    std::vector<uint8_t> b(11);
    b[0] = WK3F_TCONSTANT;
    write_wk3_real(b.data() + 1, value);
    return b;
}

// What the writer puts after HEXTONUM's call, the signed 32-bit value of
// any reading: + 2^31, MOD 2^32, - 2^31.
const std::vector<uint8_t>& hextonum_tail() {
    static const std::vector<uint8_t> tail = [] {
        std::vector<uint8_t> b = constant_code(TWO_TO_31);
        b.push_back(WK3F_PLU);
        const std::vector<uint8_t> c = constant_code(TWO_TO_32);
        b.insert(b.end(), c.begin(), c.end());
        b.push_back(WK3F_MOD);
        const std::vector<uint8_t> d = constant_code(TWO_TO_31);
        b.insert(b.end(), d.begin(), d.end());
        b.push_back(WK3F_MNS);
        return b;
    }();
    return tail;
}

// What the writer puts after NUMTOHEX's number, the 32 bits of its whole
// part: INT, + 2^32, MOD 2^32.
const std::vector<uint8_t>& numtohex_tail() {
    static const std::vector<uint8_t> tail = [] {
        std::vector<uint8_t> b = {WK3F_INT};
        const std::vector<uint8_t> c = constant_code(TWO_TO_32);
        b.insert(b.end(), c.begin(), c.end());
        b.push_back(WK3F_PLU);
        b.insert(b.end(), c.begin(), c.end());
        b.push_back(WK3F_MOD);
        return b;
    }();
    return tail;
}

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
    std::vector<size_t> starts;  // where each code read began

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
    // The NUMTOHEX whose opcode was just read takes the writer's form of its
    // number (the code before the opcode, tokens as read, and its text) and
    // LOWER follows it.
    bool numtohex_form(const std::string& argument) const {
        const std::vector<uint8_t>& tail = numtohex_tail();
        const size_t q = at - 1;
        if (q < tail.size() || at >= length || code[at] != WK3F_LOWER ||
            !std::equal(tail.begin(), tail.end(), code + q - tail.size()))
            return false;
        for (size_t offset : {size_t{25}, size_t{24}, size_t{13}, size_t{12}, size_t{1}})
            if (!std::binary_search(starts.begin(), starts.end(), q - offset)) return false;
        return argument.compare(0, 10, "@MOD(@INT(") == 0 && argument.size() > 34 &&
               argument.compare(argument.size() - 24, 24, ")+4294967296,4294967296)") == 0;
    }
};

// What the writer puts after MATCH's call: + 1.
const std::vector<uint8_t>& match_tail() {
    static const std::vector<uint8_t> tail = [] {
        std::vector<uint8_t> b = constant_code(1.0);
        b.push_back(WK3F_PLU);
        return b;
    }();
    return tail;
}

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
        // YEARFRAC counts one day more here: a peer's call is not read as
        // the program's (the "?" keeps the formula from reading).
        else if (name == "YEARFRAC") name += "?";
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
        // A whole number written out is its own whole part.
        if (args[0].empty() || args[0].find_first_not_of("0123456789") != std::string::npos)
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
        // The file's MATCH counts from 0; the "+ 1" a writer of the
        // program's MATCH puts after the call makes it the program's.
        const std::vector<uint8_t>& one = match_tail();
        if (at + one.size() <= length && std::equal(one.begin(), one.end(), code + at)) {
            at += one.size();
            text = call_text(name, args);
        } else {
            text = call_text(name, args) + "-1";
            binding = BIND_ADD;
        }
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
    } else if (opcode == WK3F_HEXTONUM && a == 1) {
        // The writer's signed 32-bit form of the value is the program's own.
        text = call_text(name, args);
        const std::vector<uint8_t>& tail = hextonum_tail();
        if (at + tail.size() <= length && std::equal(tail.begin(), tail.end(), code + at)) at += tail.size();
    } else if (opcode == WK3F_NUMTOHEX && a == 1 && numtohex_form(args[0])) {
        // So is NUMTOHEX of the 32 bits of the whole part, in lower case.
        static const size_t head = std::strlen("@MOD(@INT("), tail = std::strlen(")+4294967296,4294967296)");
        text = call_text(name, {args[0].substr(head, args[0].size() - head - tail)});
        ++at;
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
        starts.push_back(at);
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
    // The single token is a constant that is a whole number, not negative.
    bool is_whole_number() const {
        if (starts.size() != 1 || bytes.size() != 11 || bytes[0] != WK3F_TCONSTANT) return false;
        const double value = read_wk3_real(bytes.data() + 1);
        return value >= 0 && value == std::floor(value);
    }
    // The single token is a string constant that reads as a number.
    bool is_number_text() const {
        if (starts.size() != 1 || bytes.size() < 2 || bytes[0] != WK3F_STRING) return false;
        const std::string text(bytes.begin() + 1, bytes.end() - 1);
        double value;
        return label_reads_as_number(text.c_str(), &value);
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

void put_number(Code* code, double value) {
    uint8_t b[11] = {WK3F_TCONSTANT};
    write_wk3_real(b + 1, value);
    code->token_bytes(b, sizeof b);
}

// The WK3 code of the grammar's parts: operators and signs after their
// operands.
struct Wk3Emitter {
    using Code = ::Code;
    int workbook;
    int sheet;
    // The forms of the formula's "&" and comparison operators, in the order
    // the grammar finishes them (fileio/lotus_meaning.h); none: as written.
    const std::vector<LotusOperatorCheck>* checks = nullptr;
    size_t next_check = 0;

    [[noreturn]] static void fail(int message) { fail_formula_compile(message); }
    // A call whose argument the file's function reads otherwise.
    [[noreturn]] static void refuse_argument(const std::string& name) {
        report_formula_error(changed_reason(FN_ERR_IMPROP_ARG_TYPE, "@" + name).c_str());
        throw FormulaCompileFailure{};
    }

    void binary(Code* left, const Code& right, FormulaTextOperator op) {
        // In the order of the operators.
        static const uint8_t opcodes[] = {WK3F_OR, WK3F_AND, WK3F_CAT, WK3F_EQ,  WK3F_NE,  WK3F_LT,  WK3F_LE,
                                          WK3F_GT, WK3F_GE,  WK3F_PLU, WK3F_MNS, WK3F_MUL, WK3F_DIV, WK3F_POW};
        static_assert(sizeof opcodes == static_cast<size_t>(FormulaTextOperator::Power) + 1);
        const LotusOperatorForm form = operator_form(op);
        left->append(right);
        if (form == LotusOperatorForm::EXACT || form == LotusOperatorForm::NOT_EXACT) {
            left->token({WK3F_EXACT});
            if (form == LotusOperatorForm::NOT_EXACT) left->token({WK3F_NOT});
            return;
        }
        left->token({opcodes[static_cast<int>(op)]});
    }
    // The checked form of the next "&" or comparison; a refused one ends
    // the compile with its reason.
    LotusOperatorForm operator_form(FormulaTextOperator op) {
        if (!checks || (op != FormulaTextOperator::Concatenate &&
                        (op < FormulaTextOperator::Equal || op > FormulaTextOperator::GreaterEqual)))
            return LotusOperatorForm::AS_WRITTEN;
        if (next_check >= checks->size()) {
            // The text has more of them than the formula: nothing is
            // rewritten by a check of another operator.
            const std::string refusal = first_lotus_refusal(*checks);
            if (!refusal.empty()) {
                report_formula_error(refusal.c_str());
                throw FormulaCompileFailure{};
            }
            return LotusOperatorForm::AS_WRITTEN;
        }
        const LotusOperatorCheck& check = (*checks)[next_check++];
        if (check.form == LotusOperatorForm::REFUSED) {
            report_formula_error(check.refusal.c_str());
            throw FormulaCompileFailure{};
        }
        return check.form;
    }
    // "@MATCH(...)-1" read from a file: the "+ 1" after the call and the
    // "- 1" cancel.
    bool cancels(Code* left, char op, const Code& right) {
        if (op != '-' || !left->match_shift || !right.is_one()) return false;
        left->drop_last(2);
        return true;
    }
    void sign(Code* operand, char sign) {
        operand->token({sign == '-' ? static_cast<uint8_t>(WK3F_NEG) : static_cast<uint8_t>(WK3F_UPLU)});
    }
    void logical_not(Code* operand) { operand->token({WK3F_NOT}); }
    void parentheses(Code* inner) { inner->token({WK3F_PRENS}); }
    // The code has no percent: x% goes out as (x/100).
    void percent(Code* operand) {
        put_number(operand, 100);
        operand->token({WK3F_DIV});
        operand->token({WK3F_PRENS});
    }
    void number(Code* out, double value) { put_number(out, value); }
    void string(Code* out, const std::string& text) { put_string(out, text); }
    void name_or_string(Code* out, const std::string& word);
    void reference(Code* out, const FormulaReference& reference);
    bool knows_function(const std::string& name) {
        return find_wk3_opcode(name.c_str()) >= 0 || find_program_function_name(name.c_str()) >= 0;
    }
    // Every argument is written.
    bool missing_argument(Code*) { return false; }
    Code call(const std::string& spelled, std::vector<Code> args);
    void put_string(Code* out, const std::string& text);
};

// A string constant: the bytes a label of the text gets (the file's code
// page); at most 79 characters.
void Wk3Emitter::put_string(Code* out, const std::string& set_text) {
    const std::string text = biff_file_text(set_text);
    if (text.size() > MAX_STRING || text.find('\0') != std::string::npos) fail(FN_ERR_STR_TOO_LONG);
    std::vector<uint8_t> b = {WK3F_STRING};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    out->token_bytes(b.data(), b.size());
}

void Wk3Emitter::name_or_string(Code* out, const std::string& word) {
    if (!find_range_name(workbook, word.c_str(), nullptr)) {
        put_string(out, word);
        return;
    }
    // Spelled as the name's own record spells it.
    const std::string name = biff_file_text(word);
    if (name.size() > MAX_NAME) fail(FN_ERR_STR_TOO_LONG);
    std::vector<uint8_t> b = {WK3F_NRREF};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    out->token_bytes(b.data(), b.size());
}

// A cell or a range of the formula's own sheet: the code writes no sheet,
// so another sheet is refused.
void Wk3Emitter::reference(Code* out, const FormulaReference& reference) {
    const FormulaCorner& a = reference.first;
    const FormulaCorner& b = reference.last;
    if (a.sheet != sheet || b.sheet != sheet) fail(QL4_TOO_MANY_SHEETS);
    auto flags = [](const FormulaCorner& c) { return (c.column_relative ? 1 : 0) | (c.row_relative ? 2 : 0); };
    uint8_t t[10] = {};
    t[1] = static_cast<uint8_t>(flags(a));
    write_u16_le(t + 2, static_cast<unsigned>(a.row - 1));
    t[5] = static_cast<uint8_t>(a.column);
    if (!reference.area) {
        t[0] = WK3F_CREF;
        out->token_bytes(t, 6);
        return;
    }
    t[0] = WK3F_RREF;
    t[1] = static_cast<uint8_t>(t[1] | flags(b) << 3);
    write_u16_le(t + 6, static_cast<unsigned>(b.row - 1));
    t[9] = static_cast<uint8_t>(b.column);
    out->token_bytes(t, 10);
}

// A call with the arguments as the text gives them: the code's arguments
// and the call.
Code Wk3Emitter::call(const std::string& spelled, std::vector<Code> args) {
    const std::string name = upper(spelled);
    // SPLFUNC is the code of the add-ins' calls, no function of its own.
    const int opcode = name == "SPLFUNC" ? -1 : find_wk3_opcode(name.c_str());
    const int pair = opcode < 0 ? find_program_function_name(name.c_str()) : -1;
    if (opcode < 0 && pair < 0) fail(XLS_UNSUPPORTED_FUNCTION);

    const size_t n = args.size();
    if ((name == "PERCENTILE" || name == "PERCENTRANK") && n >= 2) std::swap(args[0], args[1]);
    if ((name == "CUMIPMT" || name == "CUMPRINC" || name == "ACCRINT") && n >= 3)
        std::rotate(args.begin(), args.begin() + 2, args.begin() + 3);
    // The code counts DATE's years from 1900; a two-digit year is one of
    // the current century here.
    if (name == "DATE" && n == 3) {
        const Code& year = args[0];
        if (year.starts.size() == 1 && year.bytes.size() == 11 && year.bytes[0] == WK3F_TCONSTANT) {
            const double value = read_wk3_real(year.bytes.data() + 1);
            if (value >= 0 && value < 100) {
                args[0] = Code{};
                put_number(&args[0], expand_two_digit_year(static_cast<int>(value)));
            }
        }
        put_number(&args[0], 1900.0);
        args[0].token({WK3F_MNS});
    }
    // NUMTOHEX takes the 32 bits of its number's whole part, as here.
    if (name == "NUMTOHEX" && n == 1) {
        args[0].token({WK3F_INT});
        put_number(&args[0], TWO_TO_32);
        args[0].token({WK3F_PLU});
        put_number(&args[0], TWO_TO_32);
        args[0].token({WK3F_MOD});
    }
    // FACT truncates: the @INT a file's FACT was read with goes again. Any
    // other argument but a whole number written out is read back with an
    // @INT the formula does not have (and a fraction gives a number there,
    // an error here).
    if (name == "FACT" && n == 1) {
        if (args[0].starts.size() >= 2 && args[0].last_is(WK3F_INT, 1)) args[0].drop_last(1);
        else if (!args[0].is_whole_number()) refuse_argument(name);
    }
    // VALUE reads its text otherwise than Lotus does but for a number
    // written out, the one argument the file's VALUE is read back with.
    if (name == "VALUE" && n == 1 && !args[0].is_number_text()) refuse_argument(name);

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
    // HEXTONUM's value as a signed 32-bit number, NUMTOHEX's digits in
    // lower case, as here: peers read more digits and write capitals.
    if (name == "HEXTONUM" && n == 1) {
        put_number(&out, TWO_TO_31);
        out.token({WK3F_PLU});
        put_number(&out, TWO_TO_32);
        out.token({WK3F_MOD});
        put_number(&out, TWO_TO_31);
        out.token({WK3F_MNS});
    }
    if (name == "NUMTOHEX" && n == 1) out.token({WK3F_LOWER});
    return out;
}

}  // namespace

int wk3_formula_text(int workbook, const uint8_t* code, size_t length, std::string* out) {
    out->clear();
    if (!code) return 0;
    Decoder decoder{workbook, code, length, 0, {}, false, {}};
    // Every opcode takes a byte at least: no growing on the way.
    decoder.starts.reserve(length);
    decoder.stack.reserve(8);
    decoder.run();
    if (decoder.failed || decoder.stack.size() != 1) return 0;
    *out = std::move(decoder.stack[0].text);
    return 1;
}

int wk3_prsexp(int workbook, int sheet, const char* text, std::vector<uint8_t>* code, size_t room,
               const std::vector<LotusOperatorCheck>* checks) {
    code->clear();
    if (!text) return 1;
    trace_text(2, "\nwk3_prsexp %s", text);
    Wk3Emitter emitter{workbook, sheet, checks};
    FormulaGrammar<Wk3Emitter> grammar(&emitter, text, workbook_by_number(workbook), sheet);
    Code result;
    if (!grammar.compile(&result)) return 1;
    result.token({WK3F_RETURN});
    if (result.bytes.size() > room) {
        report_formula_error(message_text(PARSE_ERR_TOK_BUF_OVFL));
        return 1;
    }
    *code = std::move(result.bytes);
    return 0;
}
