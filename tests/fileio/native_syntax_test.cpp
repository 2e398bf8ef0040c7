// Native files and cells texts carry formulas in the program's own syntax,
// whatever syntax the workbook writing or reading them is in: a workbook in
// Lotus mode (where "^" is the power and "#AND#" the logical and) writes
// its formulas so that they compute there what they computed here. The
// grid walks the scanner's operators of both syntaxes, builds formulas of
// them from a fixed seed, writes them from a workbook in either syntax to
// every native producer and reads them back into a workbook in either
// syntax, comparing values and edit texts.
#include "tests/fileio/exchange_fixture.h"

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fileio/cells_text.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "formula/recalc.h"
#include "formula/scanner.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"

namespace {

enum Syntax { OWN = 0, LOTUS = 1 };

// One operator spelling of a syntax and the forms in which it compiles.
struct Operator {
    std::string spelling;
    bool binary = false, prefix = false, postfix = false, conditional = false;
};

// The numbers of the operands, as literals and in the cells A1..A6.
const char* const NUMBERS[] = {"0", "1", "2", "(-1)", "0.7", "45354"};
const double VALUES[] = {0, 1, 2, -1, 0.7, 45354};
constexpr int NUMBER_COUNT = 6;

// Formulas of the program's own syntax beyond the operators: a remark, a
// reference list, a hexadecimal number, the invalid reference, a reference
// relative to the cell, a constraint.
const char* const OWN_EXTRAS[] = {"=A1+1//a remark", "=A2*2\\A3,A4..A5", "=0x1F^A3",  "=??+1",
                                  "=#{-1}*2",        "=A2+1;A2>0",       "=0x10**2", "=A3^A2//x"};

// A value as the cell holds it, comparable.
struct Shown {
    int form = -1;
    double number = 0;
    std::string text;
    int error = 0;
    bool operator==(const Shown& o) const {
        if (form != o.form) return false;
        if (form == VALUE_NUMBER) return number == o.number || (std::isnan(number) && std::isnan(o.number));
        if (form == VALUE_ERROR) return error == o.error;
        return text == o.text;
    }
};

std::string describe(const Shown& s) {
    if (s.form == VALUE_NUMBER) {
        char out[64];
        snprintf(out, sizeof out, "%.17g", s.number);
        return out;
    }
    if (s.form == VALUE_ERROR) return "error " + std::to_string(s.error);
    return "form " + std::to_string(s.form) + " \"" + s.text + "\"";
}

Shown shown(int book, int sheet, int row, int column) {
    Shown s;
    CellValue v{};
    if (!get_cell_value(book, sheet, row, column, &v)) return s;
    s.form = v.form;
    if (v.form == VALUE_NUMBER) s.number = v.number;
    if (v.form == VALUE_ERROR) s.error = v.error.message;
    if (v.form == VALUE_HEAP_STRING) {
        s.text = v.text ? v.text : "";
        free(v.text);
    }
    return s;
}

// The edit text of the cell as a workbook in the syntax shows it.
std::string edit_text_in(int book, int sheet, int row, int column, int syntax) {
    Workbook* w = workbook_by_number(book);
    CellRecord* cell = find_cell(book, sheet, row, column);
    if (!cell) return "<none>";
    const int mode = w->lotus_mode;
    w->lotus_mode = syntax;
    std::string text = cell_edit_text(book, cell);
    w->lotus_mode = mode;
    return text;
}

// One written formula: where it stands and what it showed.
struct Expected {
    int sheet, row;
    std::string source;
    Shown value;
    std::string edit[2];
};

// How a producer is written and read back, and where its sheets land.
struct Producer {
    const char* name;
    int first_sheet, last_sheet;  // the sheets written
    int landing;                  // the sheet the first one lands on
};

const Producer PRODUCERS[] = {
    {"workbook .ql4", 1, 2, 1},         {"sheet 2 alone, version 5", 2, 2, 2}, {"sheet 1 .ql3", 1, 1, 1},
    {"sheet 2 .ql3", 2, 2, 1},          {"cell file of sheet 2", 2, 2, 1},     {"cell file of two sheets", 1, 2, 1},
    {"cells text, version 4", 1, 1, 1}, {"cells text, version 5", 1, 2, 1},
};

struct NativeSyntaxTest : ExchangeTest {
    std::vector<int> others;

    void TearDown() override {
        for (int other : others) free_workbook(other);
        ExchangeTest::TearDown();
    }

    // Whether the text compiles in the syntax; an operation when its value
    // is an operator's, a range, or it has a constraint or a reference list
    // (not when the operator joined a sheet to a cell, as "!" does).
    bool compiles(const std::string& text, int syntax, bool* operation = nullptr) {
        wb->lotus_mode = syntax;
        CompiledFormula f;
        const bool ok = compile_formula(book, text.c_str(), 1, &f) != 0;
        if (ok && operation) {
            const int kind = f.nodes[f.root].kind;
            *operation = kind == OPERATOR || kind == RANGE || kind == COMPACT_RANGE || f.constraint_root >= 0 ||
                         f.reference_list_head >= 0;
        }
        if (ok) clear_compiled_formula(&f);
        wb->lotus_mode = OWN;
        return ok;
    }

    // Every spelling the scanner of the syntax reads as one operator token
    // (every mark and pair of marks it has a class for, and the keyword
    // operators), with the forms in which it compiles.
    std::vector<Operator> operators_of(int syntax) {
        const std::string marks = "!#%&*+,-./:;<=>?\\^{|}~";
        std::vector<std::string> candidates = {"#AND#", "#OR#", "#NOT#"};
        for (char a : marks) {
            candidates.emplace_back(1, a);
            for (char b : marks) candidates.push_back(std::string{a, b});
        }
        std::vector<Operator> found;
        for (const std::string& spelling : candidates) {
            wb->lotus_mode = syntax;
            start_formula_scan(spelling.c_str());
            FormulaToken token, end;
            next_formula_token(&token, book, 1);
            const uint32_t taken = formula_scan_position();
            next_formula_token(&end, book, 1);
            wb->lotus_mode = OWN;
            const bool one = (token.code <= T_DOT_DOT || token.code == T_DOT) && token.code != T_LPAREN &&
                             token.code != T_RPAREN && taken == spelling.size() && end.code == T_END_OF_EXPR;
            free_token_text(&token);
            free_token_text(&end);
            if (!one) continue;
            Operator op;
            op.spelling = spelling;
            for (const char* a : {"1", "A1"})
                for (const char* b : {"2", "A2"}) {
                    bool operation = false;
                    op.binary = op.binary ||
                                (compiles(std::string("=") + a + " " + spelling + " " + b, syntax, &operation) &&
                                 operation);
                    op.conditional =
                        op.conditional || compiles(std::string("=") + a + " " + spelling + " " + b + " : 3", syntax);
                    op.prefix = op.prefix || compiles("=" + spelling + " " + b, syntax);
                    op.postfix = op.postfix || compiles(std::string("=") + a + " " + spelling, syntax);
                }
            if (op.binary || op.prefix || op.postfix || op.conditional) found.push_back(op);
        }
        return found;
    }

    // The generated formulas of the syntax that compile in it: every form of
    // every operator over every number (a literal or its cell, by the seed),
    // then operators joined two by two with and without parentheses.
    std::vector<std::string> grid_formulas(int syntax, const std::vector<Operator>& ops) {
        std::mt19937 seed(66 + static_cast<unsigned>(syntax));
        auto operand = [&](int n) { return seed() % 2 ? std::string(NUMBERS[n]) : "A" + std::to_string(n + 1); };
        auto any = [&]() { return operand(static_cast<int>(seed() % NUMBER_COUNT)); };
        std::vector<std::string> texts;
        std::set<std::string> covered;
        auto keep = [&](const std::string& text, const std::string& spelling) {
            if (!compiles(text, syntax)) return;
            texts.push_back(text);
            covered.insert(spelling);
        };
        std::vector<const Operator*> binaries;
        for (const Operator& op : ops) {
            if (op.binary) binaries.push_back(&op);
            for (int x = 0; x < NUMBER_COUNT; ++x) {
                if (op.prefix) keep("=" + op.spelling + " " + operand(x), op.spelling);
                if (op.postfix) keep("=" + operand(x) + " " + op.spelling, op.spelling);
                for (int y = 0; y < NUMBER_COUNT; ++y) {
                    if (op.binary) keep("=" + operand(x) + " " + op.spelling + " " + operand(y), op.spelling);
                    if (op.conditional)
                        keep("=" + operand(x) + " " + op.spelling + " " + operand(y) + " : " + any(), op.spelling);
                }
            }
        }
        for (int i = 0; i < 300 && !binaries.empty(); ++i) {
            const std::string& a = binaries[seed() % binaries.size()]->spelling;
            const std::string& b = binaries[seed() % binaries.size()]->spelling;
            const std::string x = any(), y = any(), z = any();
            switch (seed() % 3) {
                case 0: keep("=" + x + " " + a + " " + y + " " + b + " " + z, a); break;
                case 1: keep("=(" + x + " " + a + " " + y + ") " + b + " " + z, a); break;
                default: keep("=" + x + " " + a + " (" + y + " " + b + " " + z + ")", a); break;
            }
        }
        for (const Operator& op : ops) EXPECT_TRUE(covered.count(op.spelling)) << op.spelling << " in no formula";
        return texts;
    }

    // Column A of the sheet holds the numbers, column B the formulas.
    void fill_sheet(int sheet, int syntax, const std::vector<std::string>& texts, std::vector<Expected>* out) {
        for (int n = 0; n < NUMBER_COUNT; ++n) ASSERT_TRUE(set_cell_number(book, sheet, n + 1, 0, VALUES[n], nullptr));
        wb->lotus_mode = syntax;
        for (size_t i = 0; i < texts.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            ASSERT_TRUE(set_cell_formula(book, sheet, row, 1, sheet, texts[i].c_str(), nullptr, nullptr)) << texts[i];
            out->push_back(Expected{sheet, row, texts[i], {}, {}});
        }
        wb->lotus_mode = OWN;
    }

    // Writes the producer from the workbook in the syntax; the text of a
    // cells text, or the path of the file.
    std::string write(const Producer& p, int syntax) {
        wb->lotus_mode = syntax;
        const std::string file = path(std::string("grid-") + std::to_string(&p - PRODUCERS));
        RangeRef range;
        make_range(&range, p.first_sheet, 1, 0, p.last_sheet, MAX_ROWS, 1, 0);
        const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
        std::string result = file;
        switch (&p - PRODUCERS) {
            case 0: EXPECT_EQ(write_native_file(book, file.c_str(), 6, 0), 1); break;
            case 1: EXPECT_EQ(write_native_file(book, file.c_str(), 6, 2), 1); break;
            case 2: EXPECT_EQ(write_native_file(book, file.c_str(), 3, 1), 1); break;
            case 3: EXPECT_EQ(write_native_file(book, file.c_str(), 3, 2), 1); break;
            case 4:
            case 5: EXPECT_EQ(write_cells_file(book, range.row1, range.row2, columns, sheets, file.c_str()), 1); break;
            default: {
                char* text = range_to_cells_text(book, range.row1, range.row2, columns, sheets, p.last_sheet > 1 ? 4 : 3);
                EXPECT_NE(text, nullptr);
                result = text ? text : "";
                QLfree(text);
            }
        }
        wb->lotus_mode = OWN;
        return result;
    }

    // Reads what write gave into a new workbook in the syntax.
    int read_back(const Producer& p, const std::string& written, int syntax) {
        const int other = create_workbook();
        others.push_back(other);
        Workbook* w = workbook_by_number(other);
        w->lotus_mode = syntax;
        switch (&p - PRODUCERS) {
            case 0:
            case 1:
            case 2:
            case 3: EXPECT_EQ(read_native_file(other, written.c_str()), 1) << p.name; break;
            case 4:
            case 5:
                w->sheet_count = 3;
                EXPECT_EQ(import_cells_file_at(other, written.c_str(), p.landing, 1, 0), 1) << p.name;
                break;
            default:
                w->sheet_count = 3;
                EXPECT_EQ(paste_cells_text(other, written.c_str(), p.landing, 1, 0), 1) << p.name;
        }
        EXPECT_EQ(w->lotus_mode, syntax) << p.name << ": the reading workbook keeps its syntax";
        return other;
    }
};

TEST_F(NativeSyntaxTest, LotusModeFormulasSavedInTheProgramsSyntaxComputeTheSame) {
    // The issue's cells: "^" is the power in Lotus mode, the exclusive or
    // in the program's own syntax.
    wb->lotus_mode = LOTUS;
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 1, 1, "=0^1", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 2, 1, 1, "=(-1)^45354", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 3, 1, 1, "=1 #AND# 2 <> 3", nullptr, nullptr));
    recalc_now(book);
    ASSERT_EQ(write_native_file(book, path("lotus.ql3").c_str(), 3, 1), 1);
    const std::string saved = read_file_text(path("lotus.ql3"));
    EXPECT_NE(saved.find(":=0**1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(":=(-1)**45354\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(":=1&&2!=3\n"), std::string::npos) << saved;
    EXPECT_EQ(wb->lotus_mode, LOTUS);

    // The emergency save of a fatal error in the middle of a Lotus or
    // Excel exchange, which holds the workbook in Lotus mode.
    const std::string rescue = path("QELL.SAVE");
    write_file_text(rescue, "");
    int reason = -1;
    ASSERT_EQ(write_emergency_file(book, rescue.c_str(), &reason), 1);
    EXPECT_NE(read_file_text(rescue).find(":=(-1)**45354\n"), std::string::npos) << read_file_text(rescue);

    for (const std::string& file : {path("lotus.ql3"), rescue}) {
        const int other = create_workbook();
        others.push_back(other);
        ASSERT_EQ(read_native_file(other, file.c_str()), 1) << file;
        EXPECT_EQ(at(1, 1, 1, other), "#0") << file;
        EXPECT_EQ(at(1, 2, 1, other), "#1") << file;
        EXPECT_EQ(edit_text_in(other, 1, 1, 1, LOTUS), "=0^1") << file;
        EXPECT_EQ(edit_text_in(other, 1, 1, 1, OWN), "=0**1") << file;
    }
}

TEST_F(NativeSyntaxTest, GeneratedOperatorGridReadsBackInEitherSyntax) {
    const std::vector<Operator> own = operators_of(OWN), lotus = operators_of(LOTUS);
    // The spellings that differ between the syntaxes are walked.
    auto has = [](const std::vector<Operator>& ops, const char* spelling) {
        for (const Operator& op : ops)
            if (op.spelling == spelling) return true;
        return false;
    };
    for (const char* s : {"^", "**", "&&", "||", "!", "!=", "==", "<<", ">>", "|", "~", "?", ";", "\\"})
        EXPECT_TRUE(has(own, s)) << s;
    for (const char* s : {"^", "#AND#", "#OR#", "#NOT#", "<>", "="}) EXPECT_TRUE(has(lotus, s)) << s;
    for (const char* s : {"**", "&&", "!", "==", "?"}) EXPECT_FALSE(has(lotus, s)) << s;

    std::vector<std::string> own_texts = grid_formulas(OWN, own);
    own_texts.insert(own_texts.begin(), std::begin(OWN_EXTRAS), std::end(OWN_EXTRAS));
    std::vector<Expected> expected;
    fill_sheet(1, OWN, own_texts, &expected);
    fill_sheet(2, LOTUS, grid_formulas(LOTUS, lotus), &expected);
    recalc_now(book);
    for (Expected& e : expected) {
        e.value = shown(book, e.sheet, e.row, 1);
        for (int s : {OWN, LOTUS}) e.edit[s] = edit_text_in(book, e.sheet, e.row, 1, s);
    }

    for (const Producer& p : PRODUCERS) {
        for (int writing : {OWN, LOTUS}) {
            const std::string written = write(p, writing);
            for (int reading : {OWN, LOTUS}) {
                const int other = read_back(p, written, reading);
                const std::string where = std::string(p.name) + ", written in " + (writing ? "Lotus" : "own") +
                                          " syntax, read in " + (reading ? "Lotus" : "own");
                // As opened, and computed again from the numbers.
                for (int pass = 0; pass < 2; ++pass) {
                    int failures = 0;
                    for (const Expected& e : expected) {
                        if (e.sheet < p.first_sheet || e.sheet > p.last_sheet) continue;
                        const int sheet = e.sheet - p.first_sheet + p.landing;
                        const Shown back = shown(other, sheet, e.row, 1);
                        const bool same = back == e.value &&
                                          edit_text_in(other, sheet, e.row, 1, OWN) == e.edit[OWN] &&
                                          edit_text_in(other, sheet, e.row, 1, LOTUS) == e.edit[LOTUS];
                        if (!same && ++failures <= 5)
                            ADD_FAILURE() << where << (pass ? ", recalculated" : "") << ": " << e.source << " ("
                                          << e.edit[writing] << ") was " << describe(e.value) << ", reads back "
                                          << describe(back) << " as " << edit_text_in(other, sheet, e.row, 1, OWN)
                                          << " / " << edit_text_in(other, sheet, e.row, 1, LOTUS);
                    }
                    EXPECT_EQ(failures, 0) << where;
                    for (int sheet = p.landing; sheet <= p.landing + p.last_sheet - p.first_sheet; ++sheet)
                        for (int n = 0; n < NUMBER_COUNT; ++n)
                            set_cell_number(other, sheet, n + 1, 0, VALUES[n], nullptr);
                    RangeRef numbers;
                    make_range(&numbers, p.landing, 1, 0, p.landing + p.last_sheet - p.first_sheet, NUMBER_COUNT,
                               0, 0);
                    add_changed_range(other, numbers);
                    recalc_now(other);
                }
            }
        }
    }
}

}  // namespace
