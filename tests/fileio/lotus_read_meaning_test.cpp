// Formulas a peer wrote in a Lotus file compute here what the file's
// operators compute there: "&" joins the texts of any values, "=" and "<>"
// compare texts without their case (trailing blanks counted), the
// orderings take texts by their lower-case forms and put a text above every
// number. Each case is written record by record into a WK1 and a WK3 file;
// Gnumeric's values for them (ssconvert --recalc; the WK3 file carries the
// version word of Release 4, whose formulas it decodes) are the values the
// formulas read here compute. An operation the program has no form for
// keeps the number the file holds, or, when the formula computes a text,
// the formula's text; the open's message counts each. The program's own
// formulas go out, come back and go out again with the same bytes.
#include "tests/fileio/lotus_peers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/lotus_codecs.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/worksheet.h"
#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/recalc.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"

namespace {

// How the program holds a case's formula after the open.
enum Held : char {
    FORMULA = 'f',  // a formula computing Gnumeric's value
    VALUE = 'v',    // the number the file holds, counted
    LABEL = 'l',    // the formula's text, counted (its value is a text the file does not hold)
};

struct Case {
    // The code, operands and operators in postfix order: s:<text>, n:<number>,
    // c:<cell> (absolute), the operators & = <> < > <= >=, and if (@IF).
    const char* code;
    // The number a peer keeps for the formula (a text formula: none).
    double cached;
    Held held;
    // The formula as the program reads it (Lotus mode); a label's text.
    const char* read_as;
};

// The data the cases refer to: H1 apple, H2 APPLE, H3 "Apple " (a trailing
// blank), H4 6, H5 nothing, H6 b; and formulas: I1 @UPPER(H1), I2
// @IF(H4,H1,H6), I3 I2 (texts the file holds numbers for), I4 @IF(H4,H4,0)
// (a number).
const Case kCases[] = {
    {"s:a s:b &", 0, FORMULA, "=\"a\"&\"b\""},
    {"c:H1 c:H6 &", 0, FORMULA, "=$H$1&$H$6"},
    // A text a formula computes: the file holds no text for A1.
    {"c:A1 s:z &", 0, FORMULA, "=$A$1&\"z\""},
    {"n:6 n:3 &", 0, FORMULA, "=@STRCAT(6,3)"},
    {"c:H1 c:H4 &", 0, FORMULA, "=@STRCAT($H$1,$H$4)"},
    {"c:H1 c:H5 &", 0, FORMULA, "=@STRCAT($H$1,$H$5)"},
    {"s:B s:b =", 1, FORMULA, "=@EXACT(\"B\",\"B\")"},
    {"s:B s:b <>", 0, FORMULA, "=#NOT#@EXACT(\"B\",\"B\")"},
    {"c:H1 c:H2 =", 1, FORMULA, "=@EXACT(@UPPER($H$1),@UPPER($H$2))"},
    {"c:H1 c:H3 =", 0, FORMULA, "=@EXACT(@UPPER($H$1),@UPPER($H$3))"},
    {"c:H5 s: =", 1, FORMULA, "=@EXACT(@UPPER($H$5),\"\")"},
    {"c:H1 s:a & s:APPLEA =", 1, FORMULA, "=@EXACT(@UPPER($H$1&\"a\"),\"APPLEA\")"},
    {"s:a s:B <", 1, FORMULA, "=@LOWER(\"a\")<@LOWER(\"B\")"},
    {"s:_ s:a <", 1, FORMULA, "=@LOWER(\"_\")<@LOWER(\"a\")"},
    {"c:H2 c:H1 >", 0, FORMULA, "=@LOWER($H$2)>@LOWER($H$1)"},
    {"s:B c:H6 <=", 1, FORMULA, "=@LOWER(\"B\")<=@LOWER($H$6)"},
    {"c:H5 s:a <", 1, FORMULA, "=@LOWER($H$5)<@LOWER(\"a\")"},
    {"n:2 n:2 =", 1, FORMULA, "=2=2"},
    {"c:H4 n:7 <", 1, FORMULA, "=$H$4<7"},
    {"c:H5 n:0 =", 1, FORMULA, "=$H$5=0"},
    {"c:H1 c:H4 =", 0, FORMULA, "=$H$1=$H$4"},
    {"s:a n:1 <>", 1, FORMULA, "=\"a\"<>1"},
    {"s:a n:1 >", 1, VALUE, "=1"},
    {"c:H1 c:H3 <", 1, VALUE, "=1"},
    {"s:a n:1 > s:yes s:no if", 0, LABEL, "'=@IF(\"a\">1,\"yes\",\"no\")"},
    // Operands that are formulas of the file (I1..I4), whose texts the file
    // does not hold: judged by what they compute, not passed over.
    {"c:I1 s:apple =", 1, FORMULA, "=@EXACT(@UPPER($I$1),\"APPLE\")"},
    {"c:I3 s:b <", 1, FORMULA, "=@LOWER($I$3)<@LOWER(\"b\")"},
    {"c:I3 s:! &", 0, FORMULA, "=$I$3&\"!\""},
    {"c:I2 n:1 >", 1, VALUE, "=1"},
    {"c:I4 s:x &", 0, FORMULA, "=@STRCAT($I$4,\"x\")"},
    {"c:I4 n:0 >", 1, FORMULA, "=$I$4>0"},
};
constexpr int kCaseCount = static_cast<int>(sizeof kCases / sizeof kCases[0]);
constexpr int kDataColumn = 7;

std::string word(unsigned w) { return {static_cast<char>(w & 0xff), static_cast<char>((w >> 8) & 0xff)}; }
std::string record(unsigned opcode, const std::string& body) {
    return word(opcode) + word(static_cast<unsigned>(body.size())) + body;
}
std::string lotus_double(double value) {
    unsigned char b[8];
    write_lotus_double(b, value);
    return std::string(reinterpret_cast<char*>(b), 8);
}
// The 80-bit extended real of a double, exactly.
std::string real10(double value) {
    if (value == 0) return std::string(10, '\0');
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((mantissa >> (8 * i)) & 0xff);
    return out + word(static_cast<unsigned>(exponent - 1 + 16383) | (value < 0 ? 0x8000u : 0));
}

// A case's code in the two files' byte codes.
struct Coder {
    bool wk3;
    std::string operator()(const char* postfix) const {
        std::istringstream items(postfix);
        std::string code;
        for (std::string item; items >> item;) {
            if (item.rfind("s:", 0) == 0) {
                code += '\x06' + item.substr(2) + std::string(1, '\0');
            } else if (item.rfind("n:", 0) == 0) {
                const double value = strtod(item.c_str() + 2, nullptr);
                code += std::string(1, '\0') + (wk3 ? real10(value) : lotus_double(value));
            } else if (item.rfind("c:", 0) == 0) {
                const int column = item[2] - 'A', row = atoi(item.c_str() + 3) - 1;
                if (wk3)
                    code += std::string("\x01\x00", 2) + word(static_cast<unsigned>(row)) + std::string(1, '\0') +
                            static_cast<char>(column);
                else
                    code += '\x01' + word(static_cast<unsigned>(column)) + word(static_cast<unsigned>(row));
            } else {
                static const char* const ops[] = {"=", "<>", "<=", ">=", "<", ">", "&", "if", "upper"};
                static const int wk1_codes[] = {14, 15, 16, 17, 18, 19, 24, 59, 102};
                static const int wk3_codes[] = {20, 21, 22, 23, 24, 25, 30, 59, 102};
                for (int i = 0; i < 9; ++i)
                    if (item == ops[i]) code += static_cast<char>(wk3 ? wk3_codes[i] : wk1_codes[i]);
            }
        }
        return code + '\x03';
    }
};

std::string wk1_head(int column, int row) {
    return std::string(1, '\x7f') + word(static_cast<unsigned>(column)) + word(static_cast<unsigned>(row));
}
std::string wk3_address(int column, int row) {
    return word(static_cast<unsigned>(row)) + std::string(1, '\0') + static_cast<char>(column);
}

const char* const kTexts[] = {"apple", "APPLE", "Apple ", nullptr, nullptr, "b"};
// The formulas of column I: their code, the number a peer keeps (none: a
// text).
struct Operand {
    const char* code;
    const double* cached;
};
const double kSix = 6;
const Operand kOperands[] = {
    {"c:H1 upper", nullptr}, {"c:H4 c:H1 c:H6 if", nullptr}, {"c:I2", nullptr}, {"c:H4 c:H4 n:0 if", &kSix}};
constexpr int kOperandColumn = 8;

std::string wk1_file() {
    std::string out = record(WKS_BOF, word(WORKSHEET_WK1));
    for (int r = 0; r < 6; ++r) {
        if (kTexts[r]) out += record(WKS_LABEL, wk1_head(kDataColumn, r) + "'" + kTexts[r] + std::string(1, '\0'));
    }
    out += record(WKS_INTEGER, wk1_head(kDataColumn, 3) + word(6));
    for (int r = 0; r < 4; ++r) {
        const std::string code = Coder{false}(kOperands[r].code);
        out += record(WKS_FORMULA, wk1_head(kOperandColumn, r) +
                                       lotus_double(kOperands[r].cached ? *kOperands[r].cached : 0) +
                                       word(static_cast<unsigned>(code.size())) + code);
    }
    for (int i = 0; i < kCaseCount; ++i) {
        const std::string code = Coder{false}(kCases[i].code);
        out += record(WKS_FORMULA, wk1_head(0, i) + lotus_double(kCases[i].cached) +
                                       word(static_cast<unsigned>(code.size())) + code);
    }
    return out + record(WKS_EOF, "");
}

std::string wk3_file() {
    std::string bof(26, '\0');
    bof.replace(0, 4, word(0x1002) + word(4));
    std::string out = record(0, bof);
    for (int r = 0; r < 6; ++r) {
        if (kTexts[r]) out += record(22, wk3_address(kDataColumn, r) + "'" + kTexts[r] + std::string(1, '\0'));
    }
    out += record(23, wk3_address(kDataColumn, 3) + real10(6));
    for (int r = 0; r < 4; ++r) {
        const std::string cached =
            kOperands[r].cached ? real10(*kOperands[r].cached) : std::string(7, '\0') + "\xe0\xff\xff";
        out += record(25, wk3_address(kOperandColumn, r) + cached + Coder{true}(kOperands[r].code));
    }
    for (int i = 0; i < kCaseCount; ++i) {
        // A formula of a text holds no number: FF FF at the real's end.
        std::string cached = real10(kCases[i].cached);
        if (kCases[i].held == LABEL || std::strstr(kCases[i].code, "&") != nullptr) {
            cached = std::string(7, '\0') + "\xe0\xff\xff";
        }
        out += record(25, wk3_address(0, i) + cached + Coder{true}(kCases[i].code));
    }
    return out + record(1, "");
}

struct LotusReadMeaningTest : LotusFormulaTest {
    int new_book() {
        const int b = create_workbook();
        books.push_back(b);
        Workbook* w = workbook_by_number(b);
        if (w) w->lotus_mode = 1;
        return b;
    }
    // What a cell computes in the peers' terms (a number, a text, "#ERR"),
    // worked out again from its formula.
    static PeerCell computed(int workbook, int row, int column) {
        CellRecord* cell = find_cell(workbook, 1, row, column);
        if (cell && (cell_kind(cell) == CELL_FORMULA || cell_kind(cell) == CELL_CONSTANT_FORMULA))
            evaluate_formula_cell(workbook, cell);
        return program_cell(workbook, 1, row, column);
    }
    static std::string shown(const PeerCell& cell) {
        if (!cell.number) return "'" + cell.text + "'";
        std::ostringstream out;
        out << cell.value;
        return out.str();
    }

    // Every case of the file read against Gnumeric's values: the
    // disagreements, one a line.
    std::string check(const std::string& file, bool wk3) {
        const Sheet gnumeric = gnumeric_values(file);
        const int back = new_book();
        Wk1ViewState view;
        const int read = wk3 ? load_wk3_file(back, file.c_str(), &view, 0, nullptr)
                             : load_wk1_file(back, file.c_str(), &view, 0, nullptr);
        EXPECT_EQ(read, 1);
        std::string faults;
        int counted = 0;
        std::string first;
        for (int i = 0; i < kCaseCount; ++i) {
            const Case& c = kCases[i];
            const CellRecord* cell = find_cell(back, 1, i + 1, 0);
            const std::string edit = cell ? cell_edit_text(back, cell) : "";
            const bool label = cell && cell_kind(cell) == CELL_TEXT;
            std::string fault;
            if (c.held == LABEL ? !label : label) {
                fault = label ? "a label" : "not a label";
            } else if (edit != c.read_as) {
                fault = "read as " + edit;
            } else if (c.held != LABEL) {
                // A CSV file does not tell a text of digits from a number.
                const PeerCell value = computed(back, i + 1, 0);
                const PeerCell ours = value.number ? value : peer_cell(value.text);
                const auto found = gnumeric.find({i, 0});
                const PeerCell theirs = found == gnumeric.end() ? PeerCell{} : in_program_terms(found->second);
                if (ours.number != theirs.number || ours.text != theirs.text ||
                    (ours.number && ours.value != theirs.value))
                    fault = "computes " + shown(ours) + ", Gnumeric " + shown(theirs);
            }
            if (c.held != FORMULA && first.empty()) first = cell_address_text(i + 1, 0);
            counted += c.held != FORMULA;
            if (!fault.empty()) faults += std::string(wk3 ? "WK3 " : "WK1 ") + c.code + ": " + fault + "\n";
        }
        EXPECT_EQ(changed_cell_count(), counted);
        EXPECT_EQ(first_changed_cell().rfind("Cell " + first + ", ", 0), 0u) << first_changed_cell();
        return faults;
    }
};

TEST_F(LotusReadMeaningTest, PeersFormulasComputeWhatGnumericComputes) {
    const std::string wk1 = path("peer.wk1"), wk3 = path("peer.wk3");
    write_file_text(wk1, wk1_file());
    write_file_text(wk3, wk3_file());
    EXPECT_EQ(check(wk1, false), "");
    EXPECT_EQ(check(wk3, true), "");
}

// The open's message names the first cell counted, why, and how many.
TEST_F(LotusReadMeaningTest, TheOpensMessageCountsWhatItKeptAsAValue) {
    const std::string wk1 = path("peer.wk1");
    write_file_text(wk1, wk1_file());
    const int back = new_book();
    Wk1ViewState view;
    ASSERT_EQ(load_wk1_file(back, wk1.c_str(), &view, 0, nullptr), 1);
    const std::string message = read_message(wk1.c_str());
    EXPECT_NE(message.find("4 cells differ"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("Cell A23, ") + message_text(OPEN_FORMULA_AS_VALUE) + ": " +
                           message_text(FN_ERR_OPRND_OF_GT) + ": \"a\">1"),
              std::string::npos)
        << message;
}

// A file that writes a position twice: the cell holds what the later
// record gives it, and the formulas' operators are judged for what the cell
// holds (an earlier formula's form is not stored over a later one).
TEST_F(LotusReadMeaningTest, ALaterRecordAtAPositionIsTheOneJudged) {
    // Each position: the code of the first formula, then what comes after
    // it (c: a formula, l: a label), and the cell's text once read.
    struct Twice {
        const char* first;
        const char* then;
        const char* read_as;
    };
    const Twice cases[] = {
        {"c:H1 c:H4 &", "c:n:5", "=5"},
        {"n:5", "c:c:H1 c:H4 &", "=@STRCAT($H$1,$H$4)"},
        {"c:H1 c:H4 &", "l:x", "x"},
        {"c:H1 n:1 >", "c:c:H4 n:1 >", "=$H$4>1"},
        {"c:H4 n:1 >", "c:c:H1 n:1 >", "=1"},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (const bool wk3 : {false, true}) {
        SCOPED_TRACE(wk3 ? "WK3" : "WK1");
        auto formula = [&](int row, const char* code, double cached) {
            const std::string bytes = Coder{wk3}(code);
            if (wk3) return record(25, wk3_address(0, row) + real10(cached) + bytes);
            return record(WKS_FORMULA,
                          wk1_head(0, row) + lotus_double(cached) + word(static_cast<unsigned>(bytes.size())) + bytes);
        };
        std::string bof(26, '\0');
        bof.replace(0, 4, word(0x1002) + word(4));
        std::string file = wk3 ? record(0, bof) : record(WKS_BOF, word(WORKSHEET_WK1));
        file += wk3 ? record(22, wk3_address(kDataColumn, 0) + "'apple" + std::string(1, '\0')) +
                          record(23, wk3_address(kDataColumn, 3) + real10(6))
                    : record(WKS_LABEL, wk1_head(kDataColumn, 0) + "'apple" + std::string(1, '\0')) +
                          record(WKS_INTEGER, wk1_head(kDataColumn, 3) + word(6));
        for (int i = 0; i < n; ++i) file += formula(i, cases[i].first, 1);
        for (int i = 0; i < n; ++i) {
            const std::string then = cases[i].then;
            if (then.rfind("l:", 0) == 0)
                file += wk3 ? record(22, wk3_address(0, i) + "'" + then.substr(2) + std::string(1, '\0'))
                            : record(WKS_LABEL, wk1_head(0, i) + "'" + then.substr(2) + std::string(1, '\0'));
            else
                file += formula(i, then.c_str() + 2, 1);
        }
        file += record(wk3 ? 1 : static_cast<int>(WKS_EOF), "");
        const std::string name = path(wk3 ? "twice.wk3" : "twice.wk1");
        write_file_text(name, file);
        const int back = new_book();
        Wk1ViewState view;
        ASSERT_EQ(wk3 ? load_wk3_file(back, name.c_str(), &view, 0, nullptr)
                      : load_wk1_file(back, name.c_str(), &view, 0, nullptr),
                  1);
        for (int i = 0; i < n; ++i) {
            const CellRecord* cell = find_cell(back, 1, i + 1, 0);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(std::string(cell_edit_text(back, cell)), cases[i].read_as) << cases[i].first << " then " << cases[i].then;
        }
        // Only the last position keeps a value: "a" > 1 has no form.
        EXPECT_EQ(changed_cell_count(), 1) << first_changed_cell();
    }
}

// The records of a file, sorted: the cells whatever the order the writer
// took them in.
std::vector<std::string> sorted_records(const std::string& bytes) {
    std::vector<std::string> records;
    for (size_t p = 0; p + 4 <= bytes.size();) {
        const size_t length = static_cast<unsigned char>(bytes[p + 2]) | static_cast<unsigned char>(bytes[p + 3]) << 8;
        records.push_back(bytes.substr(p, 4 + length));
        p += 4 + length;
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The program's formulas of "&" and comparisons, in the forms the writers
// give them, read back as the formulas the file holds: a second save writes
// the records of the first (a formula the writer gave the form @EXACT is
// one of another pool now, written in another order), a third the bytes of
// the second; nothing is counted on the way.
TEST_F(LotusReadMeaningTest, TheProgramsFormsComeBackAsTheyWentOut) {
    const char* const formulas[] = {
        "=J1&J2",          "=J1&\" \"&J2", "=\"B\"=\"b\"",         "=J1<>\"Apple\"", "=J1=J2",
        "=J1=1",           "=H1<2",        "=@EXACT(J1,\"apple\")", "=A1&\"!\"",
        "=@IF(J1=J2,\"same\",\"apart\")&\"!\"", "=(J1=\"apple\")+1",
    };
    ASSERT_TRUE(set_cell_text(book, 1, 1, 9, "apple", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 9, "Apple", nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 1, 7, 1, nullptr));
    int row = 1;
    for (const char* formula : formulas) ASSERT_TRUE(set_cell_formula(book, 1, row++, 0, 1, formula, nullptr, nullptr));
    recalc_now(book);
    for (const bool wk3 : {false, true}) {
        SCOPED_TRACE(wk3 ? "WK3" : "WK1");
        // Saves the workbook, reads the file into a new one.
        auto save_and_read = [&](int from, const std::string& name, int* back) {
            const std::string file = path(name + (wk3 ? ".wk3" : ".wk1"));
            int written = 0;
            if (wk3) save_wk3_file(from, file.c_str(), &written);
            else save_wk1_file(from, file.c_str(), 1, &written);
            EXPECT_EQ(written, 1);
            EXPECT_EQ(changed_cell_count(), 0) << name << ": " << first_changed_cell();
            *back = new_book();
            Wk1ViewState view;
            EXPECT_EQ(wk3 ? load_wk3_file(*back, file.c_str(), &view, 0, nullptr)
                          : load_wk1_file(*back, file.c_str(), &view, 0, nullptr),
                      1);
            EXPECT_EQ(changed_cell_count(), 0) << name << " read: " << first_changed_cell();
            return read_file_text(file);
        };
        int first = 0, second = 0, third = 0;
        const std::string one = save_and_read(book, "first", &first);
        const std::string two = save_and_read(first, "second", &second);
        const std::string three = save_and_read(second, "third", &third);
        EXPECT_EQ(sorted_records(two), sorted_records(one));
        EXPECT_EQ(three, two);
        for (int r = 1; r < row; ++r) EXPECT_EQ(shown(computed(third, r, 0)), shown(computed(book, r, 0))) << formulas[r - 1];
    }
}

}  // namespace
