// WK1 formulas keep the program's meaning: a fixed-seed random set of
// formulas of chained powers, signs, "&" of texts, comparisons (of texts
// too), #AND#, #OR# and #NOT#, with and without parentheses, is saved as
// WK1; the byte code of each FORMULA record, computed as Lotus computes it
// (a stack machine over the code, below), gives the program's value, and
// the formulas read back from the file compute it again. The other way, a
// random set of such code as a peer writes it (Lotus's precedence, no
// parentheses but its own) reads into formulas that compute what the
// stack machine computes.
#include "tests/fileio/exchange_fixture.h"

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/wk1_file.h"
#include "fileio/worksheet.h"
#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/recalc.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"

namespace {

// A value of Lotus's computing: a number, a text or ERR.
struct LotusValue {
    // The default kind is ERR, so a bare LotusValue{} is the error value that the machine pushes
    // and returns.
    enum Kind { NUMBER, TEXT, ERR } kind = ERR;
    double number = 0;
    std::string text;
};

// Turns a result that is not finite into ERR, so the operators need no error checks of their own:
// 1/0 arrives here as NAN, an overflowing power as infinity, and both come out as ERR.
LotusValue number(double v) {
    LotusValue value;
    if (std::isfinite(v)) value.kind = LotusValue::NUMBER, value.number = v;
    return value;
}
LotusValue text(std::string t) {
    LotusValue value;
    value.kind = LotusValue::TEXT;
    value.text = std::move(t);
    return value;
}

// The code of a FORMULA record at the cell, computed as Lotus does: every
// operator on numbers (a comparison or a logical operator gives 1 or 0,
// #AND# and #OR# take both operands), "&" on two texts, @EXACT on two
// texts; anything else of a text is ERR. A code the machine does not know
// sets unknown.
struct LotusMachine {
    // A cell that is not in the map counts as the number 0 when code refers to it.
    std::map<std::pair<int, int>, LotusValue> cells;  // (column, 0-based row)
    // run() sets this and does not clear it, so it stays set for later runs of the same machine;
    // the tests check it after each run.
    bool unknown = false;

    // Walks the postfix code once: operands are pushed, operators pop theirs and push one result.
    // The column and row are those of the formula's own cell, 0-based, and are the base for
    // relative addresses.
    LotusValue run(const unsigned char* code, size_t length, int column, int row) {
        std::vector<LotusValue> stack;
        // An empty stack marks the code as unknown and yields ERR, because back() on an empty
        // vector is undefined.
        auto pop = [&] {
            if (stack.empty()) {
                unknown = true;
                return LotusValue{};
            }
            LotusValue v = stack.back();
            stack.pop_back();
            return v;
        };
        for (size_t p = 0; p < length;) {
            const int op = code[p++];
            if (op == LOTUS_END) break;
            switch (op) {
                case LOTUS_NUMBER:
                    stack.push_back(number(read_lotus_double(code + p)));
                    p += 8;
                    break;
                case LOTUS_INTEGER:
                    // The cast restores the sign of the 16-bit word: 0xFFFE is -2, not 65534.
                    stack.push_back(number(static_cast<int16_t>(read_lotus_int16(code + p))));
                    p += 2;
                    break;
                case LOTUS_STRING: {
                    std::string t;
                    while (code[p]) t += static_cast<char>(code[p++]);
                    ++p;
                    stack.push_back(text(t));
                    break;
                }
                case LOTUS_CELL: {
                    // The column word comes first, then the row word; bit 15 of each marks that
                    // part as relative to the formula's cell, so one reference can mix both kinds.
                    const unsigned cw = read_lotus_int16(code + p), rw = read_lotus_int16(code + p + 2);
                    p += 4;
                    // The marker bit is a multiple of 256 and of 8192, so the wrap removes it
                    // together with any carry. Column word 0xFFFF in a formula of column 1 gives
                    // 0x10000 % 256 = 0, one column to the left; row word 0xFFFF at row 3 gives
                    // 0x10002 & 8191 = 2.
                    const int c = cw & 0x8000 ? static_cast<int>((cw + static_cast<unsigned>(column)) % 256)
                                              : static_cast<int>(cw);
                    const int r = rw & 0x8000 ? static_cast<int>((rw + static_cast<unsigned>(row)) & 8191)
                                              : static_cast<int>(rw);
                    const auto found = cells.find({c, r});
                    stack.push_back(found == cells.end() ? number(0) : found->second);
                    break;
                }
                // Postfix order already fixes the grouping, so this opcode leaves the stack as it
                // is.
                case LOTUS_PARENTHESES: break;
                case LOTUS_NEGATE:
                case LOTUS_UNARY_PLUS:
                case LOTUS_NOT: {
                    const LotusValue a = pop();
                    if (a.kind != LotusValue::NUMBER) stack.push_back(LotusValue{});
                    else stack.push_back(number(op == LOTUS_NEGATE ? -a.number
                                                : op == LOTUS_NOT  ? (a.number == 0 ? 1 : 0)
                                                                   : a.number));
                    break;
                }
                case LOTUS_CONCATENATE: {
                    // The right operand lies on top, so b must be popped before a. The declarators
                    // run from left to right, which keeps that order; swapped, "a"&"b" would give
                    // "ba".
                    const LotusValue b = pop(), a = pop();
                    if (a.kind == LotusValue::TEXT && b.kind == LotusValue::TEXT) stack.push_back(text(a.text + b.text));
                    else stack.push_back(LotusValue{});
                    break;
                }
                case 113: {  // @EXACT
                    const LotusValue b = pop(), a = pop();
                    // The comparison minds the case of letters: "Ab" and "ab" give 0.
                    if (a.kind == LotusValue::TEXT && b.kind == LotusValue::TEXT) stack.push_back(number(a.text == b.text));
                    else stack.push_back(LotusValue{});
                    break;
                }
                default: {
                    // What is left must be a binary operator on numbers. Any other opcode ends the
                    // run, since the length of its operand is not known and the next opcode could
                    // not be found.
                    if (op < LOTUS_FIRST_BINARY || op > LOTUS_LAST_BINARY) {
                        unknown = true;
                        return LotusValue{};
                    }
                    const LotusValue b = pop(), a = pop();
                    // An ERR operand is not a NUMBER either, so an error passes through the
                    // operators up to the result.
                    if (a.kind != LotusValue::NUMBER || b.kind != LotusValue::NUMBER) {
                        stack.push_back(LotusValue{});
                        break;
                    }
                    const double x = a.number, y = b.number;
                    double r = 0;
                    // The cases are offsets from the first binary opcode and follow the file
                    // format's order: + - * / ^, then = <> <= >= < >, then #AND# and #OR#, which
                    // is the default case.
                    switch (op - LOTUS_FIRST_BINARY) {
                        case 0: r = x + y; break;
                        case 1: r = x - y; break;
                        case 2: r = x * y; break;
                        case 3: r = y == 0 ? NAN : x / y; break;
                        // A negative base with a fractional exponent, such as -1.5^0.5, gives NaN
                        // here and so ERR below.
                        case 4: r = std::pow(x, y); break;
                        case 5: r = x == y; break;
                        case 6: r = x != y; break;
                        case 7: r = x <= y; break;
                        case 8: r = x >= y; break;
                        case 9: r = x < y; break;
                        case 10: r = x > y; break;
                        case 11: r = x != 0 && y != 0; break;
                        default: r = x != 0 || y != 0; break;
                    }
                    stack.push_back(number(r));
                    break;
                }
            }
        }
        // Whole code leaves exactly one value. Leftover operands mean that the code was misread,
        // even if the top value looks right.
        if (stack.size() != 1) unknown = true;
        return stack.empty() ? LotusValue{} : stack.back();
    }
};

// Random formula texts in the program's Lotus-mode spelling: numbers from
// the number operators, texts from strings, text cells and "&".
struct FormulaMaker {
    // One generator serves all the picks, so a draw added or removed in any method changes the
    // formulas made after it.
    std::mt19937 random;
    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    std::string number_operand() {
        // Column F holds the test's numbers 2, -1.5 and 4 in rows 1 to 3. The $ signs vary so that
        // relative and absolute address words both occur. The count in pick() must match the list.
        static const char* const atoms[] = {"1", "2", "3", "0.5", "1.5", "F1", "$F$2", "F$3", "$F1"};
        return atoms[pick(9)];
    }
    // A small positive exponent, chained now and then.
    std::string exponent(int depth) {
        // F1 holds 2 in the test; F2 is left out because its -1.5 would be a negative exponent.
        static const char* const atoms[] = {"1", "2", "F1"};
        // The chain has no parentheses, so its grouping rests on the program's own rule for
        // repeated "^", and the saved code has to carry that grouping.
        if (depth > 0 && chance(35)) return exponent(depth - 1) + "^" + exponent(depth - 1);
        return atoms[pick(3)];
    }
    std::string texts(int depth) {
        static const char* const atoms[] = {"\"a\"", "\"Ab\"", "\"ab\"", "G1", "$G$2", "G3"};
        if (depth > 0 && chance(40)) return maybe_grouped(texts(depth - 1) + "&" + texts(depth - 1));
        return atoms[pick(6)];
    }
    std::string maybe_grouped(const std::string& text) { return chance(25) ? "(" + text + ")" : text; }
    // Each nested call lowers the depth, so the recursion ends. The text need not mean the tree
    // that built it: 1+2 joined to 3 by "*" without parentheses reads as 1+2*3 = 7, not 9. That is
    // wanted, as the program's reading of the text is what the test compares.
    std::string numbers(int depth) {
        if (depth <= 0 || chance(20)) return number_operand();
        switch (pick(9)) {
            case 0: return std::string(chance(70) ? "-" : "+") + "(" + numbers(depth - 1) + ")";
            // A sign right before a power shows which of them binds first: with F1 = 2, -F1^2 is 4
            // if the sign goes first and -4 if the power does.
            case 1: return (chance(50) ? "-" : "+") + number_operand() + (chance(50) ? "^" + exponent(1) : "");
            case 2: {
                static const char* const ops[] = {"+", "-", "*"};
                return maybe_grouped(numbers(depth - 1) + ops[pick(3)] + numbers(depth - 1));
            }
            case 3: return maybe_grouped(numbers(depth - 1) + "^" + exponent(2));
            case 4: {
                static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
                return maybe_grouped(numbers(depth - 1) + ops[pick(6)] + numbers(depth - 1));
            }
            case 5: {
                // The texts compared, "&" binding less than the comparison.
                auto side = [&] {
                    const std::string t = texts(depth - 1);
                    // No text literal here contains "&", so finding one means a joined text.
                    return t.find('&') == std::string::npos ? t : "(" + t + ")";
                };
                // Drawn in a statement of its own, so the left side's picks come before those of
                // the operator and the right side.
                const std::string left = side();
                return "(" + left + (chance(50) ? "=" : "<>") + side() + ")";
            }
            case 6: return maybe_grouped(numbers(depth - 1) + (chance(50) ? "#AND#" : "#OR#") + numbers(depth - 1));
            case 7: return "#NOT#" + (chance(50) ? number_operand() : "(" + numbers(depth - 1) + ")");
            default: return "(" + numbers(depth - 1) + ")";
        }
    }
};

// Random Lotus byte code of the same kinds, as a peer writes it: no
// parentheses but those of the opcode, each operator where Lotus's own
// precedence puts it.
struct CodeMaker {
    std::mt19937 random;
    // These must be set to the formula's cell before its code is made, since cell() stores
    // addresses relative to them.
    int column, row;  // of the formula
    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // The low byte goes first: 0x0102 becomes the bytes 02 01. The braces build a string of
    // exactly two characters, zero bytes included.
    static std::string word(unsigned w) { return {static_cast<char>(w & 0xff), static_cast<char>(w >> 8)}; }
    // The mask keeps the low 16 bits, so -2 is written as FE FF, which the machine reads back as
    // -2.
    std::string integer(int value) { return "\x05" + word(static_cast<unsigned>(value) & 0xffff); }
    std::string cell(int target_column, int target_row) {
        return "\x01" + word(relative_address_word(target_column, column)) + word(relative_address_word(target_row, row));
    }
    std::string numbers(int depth) {
        if (depth <= 0 || chance(20)) {
            switch (pick(4)) {
                case 0: return integer(1 + pick(3));
                // A negative constant is one operand in the code: -2, 2 and the power opcode
                // compute 4. The formula text read from it must keep the -2 together under the
                // power.
                case 1: return integer(-2);
                case 2: {
                    unsigned char b[8];
                    write_lotus_double(b, pick(2) ? 0.5 : 1.5);
                    // The number opcode is a zero byte, which a plain "\0" literal would lose when
                    // turned into a string.
                    return std::string(1, '\0') + std::string(reinterpret_cast<char*>(b), 8);
                }
                default: return cell(5, pick(3));
            }
        }
        // Operands come before their opcode, so the code can hold groupings that need parentheses
        // in a formula: 1 2 + 3 * is 9, which has to be read as (1+2)*3.
        switch (pick(8)) {
            case 0: return numbers(depth - 1) + (chance(70) ? "\x08" : "\x17");
            case 1: return numbers(depth - 1) + numbers(depth - 1) + static_cast<char>(9 + pick(3));
            case 2: return numbers(depth - 1) + exponent(2) + "\x0d";
            case 3: return numbers(depth - 1) + numbers(depth - 1) + static_cast<char>(14 + pick(6));
            case 4: return texts(depth - 1) + texts(depth - 1) + "\x71";  // @EXACT
            case 5: return numbers(depth - 1) + numbers(depth - 1) + static_cast<char>(20 + pick(2));
            case 6: return numbers(depth - 1) + "\x16";
            default: return numbers(depth - 1) + "\x04";
        }
    }
    std::string exponent(int depth) {
        if (depth > 0 && chance(35)) return exponent(depth - 1) + exponent(depth - 1) + "\x0d";
        return chance(50) ? integer(1 + pick(2)) : cell(5, 0);
    }
    std::string texts(int depth) {
        if (depth > 0 && chance(40)) return texts(depth - 1) + texts(depth - 1) + "\x18";
        static const char* const strings[] = {"a", "Ab"};
        // The opcode stands in a literal of its own because a hex escape runs on over hex digits:
        // "\x06a" would be the single byte 6A.
        if (chance(50)) return "\x06" + std::string(strings[pick(2)]) + std::string(1, '\0');
        return cell(6, pick(3));
    }
};

struct Wk1MeaningTest : ExchangeTest {
    void SetUp() override {
        ExchangeTest::SetUp();
        install_builtin_entries();
        wb->lotus_mode = 1;
    }
    // A formula cell's value of column A in the same terms.
    static LotusValue value_at(int workbook, int row) {
        // Reads sheet 1, column 0, at a 1-based row. A form that is neither a number nor a heap
        // string becomes ERR, so the program's errors compare equal to the machine's.
        CellValue v{};
        get_cell_value(workbook, 1, row, 0, &v);
        if (v.form == VALUE_NUMBER) return number(v.number);
        if (v.form != VALUE_HEAP_STRING) return LotusValue{};
        // The text is copied before QLfree releases the cell value's string.
        LotusValue value = text(v.text ? v.text : "");
        QLfree(v.text);
        return value;
    }
};

// Compares three results per formula: the program's own, the machine's from the saved code, and
// the program's after reading the file back.
TEST_F(Wk1MeaningTest, RandomFormulasComputeAsLotusReadsTheirCode) {
    LotusMachine lotus;
    const double numbers[] = {2, -1.5, 4};
    const char* texts[] = {"x", "Ab", "ab"};
    for (int r = 0; r < 3; ++r) {
        ASSERT_TRUE(set_cell_number(book, 1, r + 1, 5, numbers[r], nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, r + 1, 6, texts[r], nullptr));
        // The machine's rows are 0-based while the workbook's start at 1: F1 is {5, 0} here.
        lotus.cells[{5, r}] = number(numbers[r]);
        lotus.cells[{6, r}] = text(texts[r]);
    }
    FormulaMaker maker{std::mt19937(20240229)};
    std::vector<std::string> formulas;
    // The row follows from the count of formulas kept, so a draw that is refused, or stored as a
    // number, has its row taken by the next one. The loop ends only after a formula is kept, which
    // leaves formulas[i] at row i + 1.
    while (formulas.size() < 400) {
        const std::string formula = "=" + (maker.chance(85) ? maker.numbers(4) : maker.texts(3));
        const int row = static_cast<int>(formulas.size()) + 1;
        // A text the program compiles into a formula (a lone number is
        // stored as the number).
        if (!set_cell_formula(book, 1, row, 0, 1, formula.c_str(), nullptr, nullptr)) continue;
        const int kind = cell_kind(find_cell(book, 1, row, 0));
        if (kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) formulas.push_back(formula);
    }
    recalc_now(book);
    const std::string file = path("random.wk1");
    int written = 0;
    EXPECT_EQ(save_wk1_file(book, file.c_str(), 1, &written), 1) << first_changed_cell();
    ASSERT_EQ(written, 1);

    // The code of each FORMULA record, by row.
    std::map<int, std::vector<unsigned char>> codes;
    const std::string bytes = read_file_text(file);
    for (size_t p = 0; p + 4 <= bytes.size();) {
        // A record is an opcode word, a length word and then the body; the loop steps over header
        // and body alike.
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + p);
        const unsigned opcode = read_lotus_int16(b), length = read_lotus_int16(b + 2);
        // The body starts at b + 4 with a format byte, then the column word at b + 5 and the row
        // word at b + 7. The 8-byte value and the word of the code's size follow, so the code
        // begins 1 + 2 + 2 + 8 + 2 = 15 bytes into the body. The rows used as keys are 0-based.
        if (opcode == WKS_FORMULA && read_lotus_int16(b + 5) == 0)
            codes[static_cast<int>(read_lotus_int16(b + 7))].assign(b + 4 + 15, b + 4 + length);
        p += 4 + length;
    }
    const int back = create_workbook();
    ASSERT_EQ(read_wk1_file(back, file.c_str()), 1);
    // Computed from the formulas read, not the values the file holds.
    for (size_t i = 0; i < formulas.size(); ++i)
        ASSERT_TRUE(evaluate_formula_cell(back, find_cell(back, 1, static_cast<int>(i) + 1, 0))) << formulas[i];

    for (size_t i = 0; i < formulas.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(formulas[i]);
        const LotusValue here = value_at(book, row), again = value_at(back, row);
        // Checked before the lookup below, because operator[] would add empty code for a missing
        // row.
        ASSERT_TRUE(codes.count(row - 1)) << "no FORMULA record";
        const std::vector<unsigned char>& code = codes[row - 1];
        const LotusValue theirs = lotus.run(code.data(), code.size(), 0, row - 1);
        ASSERT_FALSE(lotus.unknown);
        for (const LotusValue* other : {&theirs, &again}) {
            // The kinds must agree before the contents are compared; for numbers and ERR both
            // texts are empty.
            ASSERT_EQ(other->kind, here.kind);
            EXPECT_EQ(other->text, here.text);
            if (here.kind == LotusValue::NUMBER) {
                // Allows a difference of a few units in the last place, since the same formula may
                // be computed in another way on each side.
                EXPECT_DOUBLE_EQ(other->number, here.number);
            }
        }
    }
    free_workbook(back);
}

// A peer's code, read into the program's formula, computes what Lotus
// computes: the decoded text has the parentheses the program's precedence
// needs.
TEST_F(Wk1MeaningTest, RandomLotusCodeReadsWithLotussMeaning) {
    LotusMachine lotus;
    auto record = [](unsigned opcode, const std::string& body) {
        return CodeMaker::word(opcode) + CodeMaker::word(static_cast<unsigned>(body.size())) + body;
    };
    // The start that cell records share: the format byte, the column word and the 0-based row
    // word, 5 bytes together.
    auto head = [](int column, int row) {
        return std::string(1, '\x7f') + CodeMaker::word(static_cast<unsigned>(column)) +
               CodeMaker::word(static_cast<unsigned>(row));
    };
    std::string file = record(WKS_BOF, CodeMaker::word(WORKSHEET_WK1));
    const double numbers[] = {2, -1.5, 4};
    const char* texts[] = {"x", "Ab", "ab"};
    for (int r = 0; r < 3; ++r) {
        unsigned char b[8];
        write_lotus_double(b, numbers[r]);
        file += record(WKS_NUMBER, head(5, r) + std::string(reinterpret_cast<char*>(b), 8));
        // The apostrophe is the label's alignment prefix, not part of its text, so the machine's
        // cell gets the text without it.
        file += record(WKS_LABEL, head(6, r) + "'" + texts[r] + std::string(1, '\0'));
        lotus.cells[{5, r}] = number(numbers[r]);
        lotus.cells[{6, r}] = text(texts[r]);
    }
    std::vector<LotusValue> values;
    CodeMaker maker{std::mt19937(19930401), 0, 0};
    for (int row = 0; row < 400; ++row) {
        // Set before the code is made: the relative addresses in it count from this row.
        maker.row = row;
        const std::string code = (maker.chance(85) ? maker.numbers(4) : maker.texts(3)) + "\x03";
        // The expected value comes from the very bytes that go into the file, before the program
        // has read them.
        values.push_back(lotus.run(reinterpret_cast<const unsigned char*>(code.data()), code.size(), 0, row));
        ASSERT_FALSE(lotus.unknown);
        // The stored value is eight zero bytes, that is 0, so a result that was merely taken from
        // the file would show up as a mismatch. The word after it gives the size of the code, its
        // end opcode included.
        file += record(WKS_FORMULA, head(0, row) + std::string(8, '\0') +
                                        CodeMaker::word(static_cast<unsigned>(code.size())) + code);
    }
    file += record(WKS_EOF, "");
    write_file_text(path("peer.wk1"), file);
    const int read = create_workbook();
    ASSERT_EQ(read_wk1_file(read, path("peer.wk1").c_str()), 1);
    for (int row = 0; row < 400; ++row) {
        CellRecord* cell = find_cell(read, 1, row + 1, 0);
        ASSERT_NE(cell, nullptr);
        // A failure then shows the formula text that the reader made from the code.
        SCOPED_TRACE(cell_edit_text(read, cell));
        // A lone number is read as the number.
        if (cell_kind(cell) != CELL_NUMBER) {
            ASSERT_TRUE(evaluate_formula_cell(read, cell));
        }
        const LotusValue here = value_at(read, row + 1);
        const LotusValue& theirs = values[static_cast<size_t>(row)];
        ASSERT_EQ(here.kind, theirs.kind);
        EXPECT_EQ(here.text, theirs.text);
        if (here.kind == LotusValue::NUMBER) {
            EXPECT_DOUBLE_EQ(here.number, theirs.number);
        }
    }
    free_workbook(read);
}

}  // namespace
