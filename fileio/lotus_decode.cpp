// The Lotus function table and the decoder of formula byte code: the
// postfix code rendered as infix text, operands pushed as texts and each
// operator joining its operands' texts with its own. An operand goes into
// parentheses where the program's grammar or the encoder's would otherwise
// bind it to another operator than the code does (fileio/lotus_grammar.h),
// so that the text means what the code computes to the program and encodes
// again to the same operations.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/lotus_grammar.h"
#include "fileio/worksheet.h"

namespace {
// A one-letter alias keeps the table's rows in columns. For a row holding it the decoder takes the
// argument count from the byte after the opcode.
constexpr int V = LOTUS_VARIABLE_ARGUMENTS;
}  // namespace

// Rows must stay in opcode order without gaps, because the lookup by opcode goes by position:
// @SUM, opcode 80, is found at index 80 - 31 = 49. The third field is how many operands the
// decoder pops for the call, so a wrong count there would shift the operands of everything around
// it.
const LotusFunction LotusFunctionTable[LOTUS_FUNCTION_COUNT] = {
    {31, "@NA", 0},          {32, "@ERR", 0},       {33, "@ABS", 1},       {34, "@INT", 1},
    {35, "@SQRT", 1},        {36, "@LOG", 1},       {37, "@LN", 1},        {38, "@PI", 0},
    {39, "@SIN", 1},         {40, "@COS", 1},       {41, "@TAN", 1},       {42, "@ATAN2", 2},
    {43, "@ATAN", 1},        {44, "@ASIN", 1},      {45, "@ACOS", 1},      {46, "@EXP", 1},
    {47, "@MOD", 2},         {48, "@CHOOSE", V},    {49, "@ISNA", 1},      {50, "@ISERR", 1},
    {51, "@FALSE", 0},       {52, "@TRUE", 0},      {53, "@RAND", 0},      {54, "@DATE", 3},
    {55, "@NOW", 0},         {56, "@PMT", 3},       {57, "@PV", 3},        {58, "@FV", 3},
    {59, "@IF", 3},          {60, "@DAY", 1},       {61, "@MONTH", 1},     {62, "@YEAR", 1},
    {63, "@ROUND", 2},       {64, "@TIME", 3},      {65, "@HOUR", 1},      {66, "@MINUTE", 1},
    {67, "@SECOND", 1},      {68, "@ISNUMBER", 1},  {69, "@ISSTRING", 1},  {70, "@LENGTH", 1},
    {71, "@VALUE", 1},       {72, "@STRING", 2},    {73, "@MID", 3},       {74, "@CHAR", 1},
    {75, "@CODE", 1},        {76, "@FIND", 3},      {77, "@DATEVALUE", 1}, {78, "@TIMEVALUE", 1},
    {79, "@CELLPOINTER", 1}, {80, "@SUM", V},       {81, "@AVG", V},       {82, "@COUNT", V},
    {83, "@MIN", V},         {84, "@MAX", V},       {85, "@VLOOKUP", 3},   {86, "@NPV", 2},
    {87, "@VAR", V},         {88, "@STD", V},       {89, "@IRR", 2},       {90, "@HLOOKUP", 3},
    {91, "@DSUM", 3},        {92, "@DAVG", 3},      {93, "@DCOUNT", 3},    {94, "@DMIN", 3},
    {95, "@DMAX", 3},        {96, "@DVAR", 3},      {97, "@DSTD", 3},      {98, "@INDEX", 3},
    {99, "@COLS", 1},        {100, "@ROWS", 1},     {101, "@REPEAT", 2},   {102, "@UPPER", 1},
    {103, "@LOWER", 1},      {104, "@LEFT", 2},     {105, "@RIGHT", 2},    {106, "@REPLACE", 4},
    {107, "@PROPER", 1},     {108, "@CELL", 2},     {109, "@TRIM", 1},     {110, "@CLEAN", 1},
    {111, "@S", 1},          {112, "@N", 1},        {113, "@EXACT", 2},    {114, "@APP", 1},
    {115, "@@", 1},          {116, "@RATE", 3},     {117, "@TERM", 3},     {118, "@CTERM", 3},
    {119, "@SLN", 3},        {120, "@SYD", 4},      {121, "@DDB", 4},
};

// Null for an opcode outside the table, which the decoder turns into WKE_UNSUPPORTED_FUNCTION. The
// range test has to come before the subtraction is used as an index.
const LotusFunction* lotus_function_by_opcode(int opcode) {
    if (opcode < LOTUS_FIRST_FUNCTION || opcode > LOTUS_LAST_FUNCTION) return nullptr;
    return &LotusFunctionTable[opcode - LOTUS_FIRST_FUNCTION];
}

// The name is matched exactly, with its "@" and in upper case as the table spells it. The result
// points into the table itself, so the caller must not free it; null when the name is null or
// unknown.
const LotusFunction* lotus_function_by_name(const char* name) {
    // The table is in opcode order; the search runs over an index of its
    // rows sorted by name, made once.
    static const std::vector<const LotusFunction*> by_name = [] {
        std::vector<const LotusFunction*> rows;
        for (const LotusFunction& row : LotusFunctionTable) rows.push_back(&row);
        // An insertion sort is enough for a table this short, sorted a single time. It must order
        // by strcmp, as the search below does, or the halving would miss names.
        for (size_t i = 1; i < rows.size(); ++i)
            for (size_t j = i; j > 0 && strcmp(rows[j - 1]->name, rows[j]->name) > 0; --j) std::swap(rows[j - 1], rows[j]);
        return rows;
    }();
    if (!name) return nullptr;
    // The name, if present, lies in the half-open span from low up to but not including high; the
    // span shrinks on each pass, so the loop ends with low equal to high.
    size_t low = 0, high = by_name.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int order = strcmp(name, by_name[middle]->name);
        if (order == 0) return by_name[middle];
        if (order < 0) high = middle;
        else low = middle + 1;
    }
    return nullptr;
}

namespace {

// The operator texts and operators of opcodes 9..21.
const char* const binary_text[] = {"+", "-", "*", "/", "^", "=", "<>", "<=", ">=", "<", ">", "#AND#", "#OR#"};
// Runs parallel to binary_text: both are indexed by opcode less LOTUS_FIRST_BINARY, so opcode 12
// gives "/" and Divide. A change to one list needs the same change in the other.
const LotusOperator binary_operator[] = {
    LotusOperator::Add,       LotusOperator::Subtract, LotusOperator::Multiply,     LotusOperator::Divide,
    LotusOperator::Power,     LotusOperator::Equal,    LotusOperator::NotEqual,     LotusOperator::LessEqual,
    LotusOperator::GreaterEqual, LotusOperator::Less,  LotusOperator::Greater,      LotusOperator::And,
    LotusOperator::Or,
};

// Operand texts waiting for their operators.
constexpr size_t STACK_MAX = 64;

// A decoded operand: its text and how the grammars read it.
struct Piece {
    std::string text;
    // Decides whether a later operator must wrap the text. Once parentheses are added around a
    // piece it counts as an atom.
    TextShape shape;
};

// Appends the piece's text, in parentheses when wrap is set.
void append_wrapped(std::string* out, const Piece& piece, bool wrap) {
    if (wrap) *out += '(';
    *out += piece.text;
    if (wrap) *out += ')';
}

// The state of one decoding: a stack of rendered operands and the first error met. Operations
// report trouble through fail() and the main loop stops on it, so callers need not test each push.
struct Decoder {
    WorksheetStream* stream;
    int column;
    // Column and row are zero-based and belong to the cell holding the formula; relative
    // references are offsets from them.
    int row;
    unsigned row_mask;
    size_t limit;  // the longest text the caller has room for
    std::vector<Piece> stack;
    int error = 0;

    // The first error is kept, since later ones may merely follow from it. The result is false so
    // that a caller can return it directly.
    bool fail(int code) {
        if (!error) error = code;
        return false;
    }
    // No text longer than the limit gets onto the stack, which is what lets the final copy go
    // without a check of its own. Refusing early loses nothing: an operand's text is contained
    // whole in the result built from it, so texts never shrink.
    bool push(std::string text, TextShape shape = atom_shape()) {
        if (stack.size() >= STACK_MAX) return fail(WKE_RECONSTRUCT_STACK);
        if (text.size() > limit) return fail(WKE_DECODE_OUTPUT_FULL);
        stack.push_back(Piece{std::move(text), shape});
        return true;
    }
    // Hands over the top count pieces in the order they were pushed, so the first argument of a
    // call is at index 0. A count of 0 succeeds and leaves the list empty.
    bool pop(size_t count, std::vector<Piece>* out) {
        if (stack.size() < count) return fail(WKE_BAD_STACK_ENTRY);
        out->assign(std::make_move_iterator(stack.end() - static_cast<long>(count)),
                    std::make_move_iterator(stack.end()));
        stack.resize(stack.size() - count);
        return true;
    }
    // A number's text: a negative one reads as a sign before the number.
    bool push_number(std::string text) {
        // The sign is part of the text but not of an atom: the shape has to tell a following
        // operator, such as a power, that a minus leads the operand.
        const bool negative = !text.empty() && text[0] == '-';
        return push(std::move(text), negative ? prefix_shape(false, atom_shape()) : atom_shape());
    }
    // The operator's text joins the two operands on the top of the stack
    // (each in parentheses where a grammar would bind it otherwise) into
    // one text made at its full size.
    void binary(LotusOperator op, const char* spelling) {
        if (stack.size() < 2) {
            fail(WKE_BAD_STACK_ENTRY);
            return;
        }
        // Both are references into the stack, so the text and the shape must be complete before
        // the stack is resized below.
        const Piece& left = stack[stack.size() - 2];
        const Piece& right = stack.back();
        const bool wrap_left = wrap_left_operand(left.shape, op, READ_BY_BOTH);
        const bool wrap_right = wrap_right_operand(right.shape, op, READ_BY_BOTH);
        std::string text;
        // The 4 leaves room for two pairs of parentheses.
        text.reserve(left.text.size() + right.text.size() + std::strlen(spelling) + 4);
        append_wrapped(&text, left, wrap_left);
        text += spelling;
        append_wrapped(&text, right, wrap_right);
        // The right operand's shape goes into the result because its end is still open to whatever
        // follows; in parentheses it is closed and counts as an atom.
        const TextShape shape = binary_shape(op, wrap_right ? atom_shape() : right.shape);
        stack.resize(stack.size() - 2);
        push(std::move(text), shape);
    }
    void prefix(const char* spelling, bool logical_not) {
        if (stack.empty()) {
            fail(WKE_BAD_STACK_ENTRY);
            return;
        }
        const Piece& operand = stack.back();
        const bool wrap = wrap_prefix_operand(operand.shape, logical_not, READ_BY_BOTH);
        std::string text = spelling;
        append_wrapped(&text, operand, wrap);
        // Worked out before pop_back, which destroys the piece that operand refers to.
        const TextShape shape = prefix_shape(logical_not, wrap ? atom_shape() : operand.shape);
        stack.pop_back();
        push(std::move(text), shape);
    }

    // The address of the words: false after error 5 or 6.
    bool address(unsigned column_word, unsigned row_word, int* out_column, int* out_row, bool* column_absolute,
                 bool* row_absolute) {
        *column_absolute = !(column_word & 0x8000);
        *row_absolute = !(row_word & 0x8000);
        // A set top bit marks a relative word. Taking the sum modulo 256 drops that bit and makes
        // backward offsets work: word 0xFFFF in a formula at column 3 gives 65538 % 256 = 2, one
        // column to the left.
        const unsigned c = *column_absolute ? column_word : (column_word + static_cast<unsigned>(column)) % 256;
        // The same by mask: 0xFFFF at row 10 gives 65545 & 8191 = 9. The mask must be a power of
        // two less one.
        const unsigned r = *row_absolute ? row_word : (row_word + static_cast<unsigned>(row)) & row_mask;
        // Just absolute words can fail these two tests, as relative ones are already reduced to
        // the range. The outputs for column and row are set on success alone.
        if (c > 255) return fail(WKE_COLUMN_BEYOND_IV);
        if (r > 8191) return fail(WKE_ROW_BEYOND_8192);
        *out_column = static_cast<int>(c);
        *out_row = static_cast<int>(r);
        return true;
    }
};

// A name the program reads as a name: not one of the shape of a cell ("$",
// one to three letters, "$", one to seven digits), which it reads as that
// cell.
bool reads_as_name(const char* name) {
    const char* p = name;
    if (*p == '$') ++p;
    int letters = 0;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) ++p, ++letters;
    // With no letters, or more than three, it cannot be a cell: TOTAL is a name whatever follows.
    if (letters < 1 || letters > 3) return true;
    if (*p == '$') ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    // ABC has no digits and A1B does not end after them, so both are names; TAX2024 has three
    // letters and four digits and reads as a cell.
    return digits < 1 || digits > 7 || *p != '\0';
}

// Column and row come in zero-based and the text shows the row from 1.
std::string address_text(int column, int row, bool column_absolute, bool row_absolute) {
    std::string text;
    if (column_absolute) text += '$';
    if (column < 26) {
        text += static_cast<char>('A' + column);
    } else {
        text += static_cast<char>('A' + column / 26 - 1);
        text += static_cast<char>('A' + column % 26);
    }
    if (row_absolute) text += '$';
    text += std::to_string(row + 1);
    return text;
}

}  // namespace

// Returns 0 with the text in out, or the result of set_worksheet_error with out left empty. The
// code begins with a 16-bit length, counted without its own two bytes.
int decode_lotus_formula(WorksheetStream* stream, int column, int row, const unsigned char* code, size_t code_size,
                         char* out, size_t size) {
    if (out && size) *out = '\0';
    if (!out || size == 0) return set_worksheet_error(WKE_DECODE_OUTPUT_FULL);
    if (!code || code_size < 2) return set_worksheet_error(WKE_BAD_STACK_ENTRY);
    size_t end = 2 + read_lotus_int16(code);
    // A length reaching past the buffer is cut to it, so reads are bounded by the bytes really
    // there.
    if (end > code_size) end = code_size;

    // The row mask follows the file's version, as relative rows wrap at 2048 in a WKS sheet and at
    // 8192 otherwise. The limit is one below the size to keep room for the closing zero.
    Decoder d{stream, column, row, worksheet_version() == WORKSHEET_WKS ? 2047u : 8191u, size - 1, {}};
    d.stack.reserve(16);
    std::vector<Piece> operands;
    size_t p = 2;
    bool ended = false;
    // Each step needs its operand bytes within the code.
    auto have = [&](size_t bytes) { return p + bytes <= end || d.fail(WKE_BAD_STACK_ENTRY); };
    // Code that runs out before LOTUS_END is an error, since the next step then lacks its opcode
    // byte.
    while (!d.error && !ended) {
        if (!have(1)) break;
        const int op = code[p++];
        switch (op) {
            case LOTUS_NUMBER: {
                // This break leaves the switch; the error that have() recorded is what ends the
                // loop. The other cases rely on the same.
                if (!have(8)) break;
                char text[64];
                // Fifteen significant digits keep 0.1 as 0.1 rather than showing the tail of its
                // binary form.
                snprintf(text, sizeof text, "%.15g", read_lotus_double(code + p));
                p += 8;
                d.push_number(text);
                break;
            }
            case LOTUS_CELL: {
                if (!have(4)) break;
                int c, r;
                bool ca, ra;
                // The column word comes before the row word, here and in both corners of a range.
                if (d.address(read_lotus_int16(code + p), read_lotus_int16(code + p + 2), &c, &r, &ca, &ra))
                    d.push(address_text(c, r, ca, ra));
                p += 4;
                break;
            }
            case LOTUS_RANGE: {
                if (!have(8)) break;
                int c1, r1, c2, r2;
                bool ca1, ra1, ca2, ra2;
                if (!d.address(read_lotus_int16(code + p), read_lotus_int16(code + p + 2), &c1, &r1, &ca1, &ra1) ||
                    !d.address(read_lotus_int16(code + p + 4), read_lotus_int16(code + p + 6), &c2, &r2, &ca2, &ra2))
                    break;
                p += 8;
                // A named range is shown by its name, but a name shaped like a cell is passed
                // over, because the program would read it back as that cell.
                if (const char* name = find_range_by_corners(stream, c1, r1, c2, r2, reads_as_name))
                    d.push(name);
                else if (c1 == c2 && r1 == r2 && find_range_by_corners(stream, c1, r1, c2, r2))
                    d.push(address_text(c1, r1, ca1, ra1));  // a cell named as a cell is written
                else
                    d.push(address_text(c1, r1, ca1, ra1) + ".." + address_text(c2, r2, ca2, ra2));
                break;
            }
            case LOTUS_END: ended = true; break;
            case LOTUS_PARENTHESES:
                // Parentheses in the code are kept as written. The result is pushed as an atom, so
                // an operator adds no second pair.
                if (d.pop(1, &operands)) d.push("(" + operands[0].text + ")");
                break;
            case LOTUS_INTEGER: {
                if (!have(2)) break;
                // The cast through int16_t restores the sign: 0xFFFF becomes -1, not 65535.
                const int value = static_cast<int16_t>(read_lotus_int16(code + p));
                p += 2;
                d.push_number(std::to_string(value));
                break;
            }
            case LOTUS_STRING: {
                // Up to its zero byte or the end of the code.
                std::string text = "\"";
                while (p < end && code[p]) {
                    // A quote inside the text is doubled so that it does not end the string: a"b
                    // is written "a""b".
                    if (code[p] == '"') text += '"';
                    text += static_cast<char>(code[p++]);
                }
                // The zero byte is skipped when there is one; a string cut off by the end of the
                // code has none.
                if (p < end) ++p;
                text += '"';
                d.push(std::move(text));
                break;
            }
            case LOTUS_NEGATE: d.prefix("-", false); break;
            case LOTUS_NOT: d.prefix("#NOT#", true); break;
            case LOTUS_UNARY_PLUS: d.prefix("+", false); break;
            case LOTUS_CONCATENATE: d.binary(LotusOperator::Concatenate, "&"); break;
            default:
                if (op >= LOTUS_FIRST_BINARY && op <= LOTUS_LAST_BINARY) {
                    d.binary(binary_operator[op - LOTUS_FIRST_BINARY], binary_text[op - LOTUS_FIRST_BINARY]);
                } else if (const LotusFunction* function = lotus_function_by_opcode(op)) {
                    size_t count = static_cast<size_t>(function->arguments);
                    if (function->arguments == LOTUS_VARIABLE_ARGUMENTS) {
                        if (!have(1)) break;
                        count = code[p++];
                    }
                    // Too few operands for the count is an error recorded by pop().
                    if (!d.pop(count, &operands)) break;
                    std::string text = std::string(function->name) + "(";
                    // Arguments need no wrapping, as the commas and the call's own parentheses
                    // already separate them.
                    for (size_t i = 0; i < count; ++i) {
                        if (i) text += ',';
                        text += operands[i].text;
                    }
                    d.push(text + ")");
                } else {
                    d.fail(WKE_UNSUPPORTED_FUNCTION);
                }
                break;
        }
    }
    // Operands left over mean that the code did not join into one formula. An empty stack is
    // accepted and gives an empty text.
    if (!d.error && d.stack.size() > 1) d.fail(WKE_BAD_STACK_ENTRY);
    if (d.error) return set_worksheet_error(d.error);
    const std::string text = d.stack.empty() ? std::string() : d.stack.back().text;
    // Fits with its zero byte, since push() refused texts longer than size - 1.
    memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
