// Excel's "&" and comparisons read in compute what they computed in the
// file, judged by what their operands hold once the cells are in: "&"
// joins the texts of numbers and of empty cells (STRCAT here, a chain of
// joins one STRCAT), "=" and "<>" compare texts without their case, the
// orderings take texts by their lower-case forms and a text above every
// number. An operation no formula of the program computes keeps the value
// the file holds, counted in the open's message. The program's own joins
// and compares go out and come back as they were.
#include "tests/fileio/xls_fixture.h"

#include <algorithm>
#include <cmath>

#include "fileio/changed_cells.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/recalc.h"

namespace {

struct XlsMeaningTest : XlsTest {
    // What a cell shows: "n:<number>" (%.15g), "s:<text>", "e" for an
    // error, "" for no value.
    std::string shown(int sheet, int row, int column, int of = 0) {
        CellValue v{};
        if (!get_cell_value(of ? of : book, sheet, row, column, &v)) return "";
        if (v.form == VALUE_NUMBER) {
            char text[64];
            snprintf(text, sizeof text, "n:%.15g", v.number);
            return text;
        }
        if (v.form == VALUE_HEAP_STRING || v.form == VALUE_INLINE_STRING) {
            std::string text = std::string("s:") + (v.text ? v.text : "");
            QLfree(v.text);
            return text;
        }
        return v.form == VALUE_ERROR ? "e" : "";
    }
    // The value a peer's file holds in the same words: TRUE and FALSE as 1
    // and 0.
    static std::string held(const Seen& seen) {
        if (seen.kind == 's') return "s:" + seen.text;
        if (seen.kind == 'e') return "e";
        char text[64];
        snprintf(text, sizeof text, "n:%.15g", seen.number);
        return text;
    }
    // The cell holds a formula, not a value kept for one.
    bool is_formula(int sheet, int row, int column) { return !formula_at(sheet, row, column).empty(); }
};

// Every operator between operands of every kind in a Gnumeric file
// computes, read in, the value Gnumeric stored; the cells whose operation
// has no form here keep it and are counted, the others stay formulas.
TEST_F(XlsMeaningTest, OperatorsComputeWhatTheFileComputed) {
    const std::string file = data("gnumeric_operators.xls");
    ASSERT_EQ(Xlsread(book, file.c_str(), 0), 1);
    const int counted = changed_cell_count();
    recalc_now(book);
    const Cells stored = peer_cells(file);
    int cases = 0, kept = 0;
    std::string disagreements;
    for (const auto& [at, seen] : stored) {
        const auto [sheet, row, column] = at;
        if (column < 5) continue;
        ++cases;
        if (!is_formula(sheet, row, column)) ++kept;
        const std::string ours = shown(sheet, row, column);
        if (ours != held(seen))
            disagreements += formula_at(sheet, row, column) + " at row " + std::to_string(row) + ": ours " + ours +
                             ", the file's " + held(seen) + "\n";
    }
    EXPECT_GT(cases, 1000);
    EXPECT_EQ(disagreements, "");
    // Texts ordered against numbers, texts with a trailing blank ordered.
    EXPECT_GT(kept, 100);
    EXPECT_LT(kept, cases / 2);
    EXPECT_EQ(counted, kept);

    // C1 abc, C2 ABC, C3 Hello wORLD-wide, A1 1, A2 -2.5, D2 =A1*2.
    EXPECT_EQ(formula_at(1, 1, 5), "=@EXACT(@UPPER(C1),@UPPER(C2))");
    EXPECT_EQ(formula_at(1, 2, 5), "=!@EXACT(@UPPER(C1),@UPPER(C2))");
    EXPECT_EQ(formula_at(1, 3, 5), "=@LOWER(C1)<@LOWER(C3)");
    for (int row : {4, 5}) {
        EXPECT_FALSE(is_formula(1, row, 5)) << row;
        EXPECT_EQ(shown(1, row, 5), "n:0") << row;
    }
    EXPECT_EQ(formula_at(1, 6, 5), "=@STRCAT(C1,\"-\",A2)");
    EXPECT_EQ(formula_at(1, 7, 5), "=@STRCAT(C3,D2)");
    // An IF of an ordering of a text and a number keeps its text.
    EXPECT_EQ(shown(1, 8, 5), "s:no");
    EXPECT_FALSE(is_formula(1, 8, 5));
    EXPECT_NE(first_changed_cell().find("F4, formula not read, its value kept: illegal operand of \"<\": C1<A1"),
              std::string::npos)
        << first_changed_cell();
}

// A value in one spelling for both sides: a truth value as 1 or 0 (the
// program keeps Excel's TRUE as the number 1, or as the text TRUE where
// it keeps a value the tokens do not decode), any error as "e".
std::string in_common(const std::string& shown) {
    if (shown == "s:TRUE") return "n:1";
    if (shown == "s:FALSE") return "n:0";
    for (const char* error : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"})
        if (shown == std::string("s:") + error) return "e";
    return shown;
}

// Numbers within the built-ins' precision (ERF and LNGAMMA differ from
// Gnumeric's beyond the 8th digit).
bool same_value(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) return true;
    if (ours.rfind("n:", 0) != 0 || theirs.rfind("n:", 0) != 0) return false;
    const double a = strtod(ours.c_str() + 2, nullptr), b = strtod(theirs.c_str() + 2, nullptr);
    return std::fabs(a - b) <= 1e-7 * std::max(1.0, std::fabs(b));
}

// Excel's calls of every function the reader maps, over arguments of every
// kind, in a Gnumeric file: each computes, read in, the value Gnumeric
// stored, or keeps it (counted), or one side shows an error where the
// other has a value (a text where a number is expected, a date out of
// range, a count the program refuses: the user sees the error). The named
// cases read as the formulas given.
TEST_F(XlsMeaningTest, CallsComputeWhatTheFileComputedOrKeepIt) {
    const std::string file = data("gnumeric_calls.xls");
    ASSERT_EQ(Xlsread(book, file.c_str(), 0), 1);
    const int counted = changed_cell_count();
    const std::string first = first_changed_cell();
    recalc_now(book);
    const Cells stored = peer_cells(file);
    int cases = 0, kept = 0;
    std::string disagreements;
    for (const auto& [at, seen] : stored) {
        const auto [sheet, row, column] = at;
        if (column != 12) continue;
        ++cases;
        if (!is_formula(sheet, row, column)) ++kept;
        const std::string ours = in_common(shown(sheet, row, column)), theirs = held(seen);
        if (same_value(ours, theirs)) continue;
        if (ours == "e" || theirs == "e") continue;
        disagreements += formula_at(sheet, row, column) + " at M" + std::to_string(row) + ": ours " + ours +
                         ", the file's " + theirs + "\n";
    }
    EXPECT_GT(cases, 1000);
    EXPECT_EQ(disagreements, "");
    EXPECT_GT(kept, 50);
    EXPECT_GE(counted, kept);

    // RATE of an annuity with payments keeps Gnumeric's value.
    EXPECT_FALSE(is_formula(1, 1, 11));
    EXPECT_EQ(shown(1, 1, 11).substr(0, 11), "n:0.0292285");
    EXPECT_NE(first.find("L1, formula not read, its value kept: RATE"), std::string::npos) << first;
    const struct {
        int row;
        const char* formula;  // "" for a value kept
        const char* value;
    } named[] = {
        {2, "=@IF(@ROUND(1234.567,1)<0,\"-\",\"\")&@FORMAT(\"COMMA\",1,@ABS(@ROUND(1234.567,1)))", "s:1,234.6"},
        {3, "=@STRING(1234.567,2)", "s:1234.57"},
        {4, "=@STRING(@ROUND(0.5,0)+0,0)", "s:1"},
        {5, "=@LN(8)/@LN(2)", "n:3"},
        {6, "=@LEFT(\"abc\",1)", "s:a"},
        {7, "=@SUM(A1..A5)", "n:32"},
        {8, "=@INT(@ROUND(@PERCENTRANK(A1..A5,4)*1000,9))/1000", "n:0.312"},
        {9, "=@DATE(@IF(A3<1900,A3+1900,A3),1,1)", "n:2558"},
        {10, "=@LARGE(A1..A5,-@FLOOR(-(A2+0.5)))", "n:3"},
        {11, "", "n:1"},
        {12, "=@OR(A1..A5)", "n:1"},
        {13, "", "n:0"},
        {14, "", "s:Hello World-Wide 2Nd"},
        // Where Gnumeric computes otherwise than Excel, the program reads
        // Excel's meaning: SUM counts a truth value given, an empty cell is
        // 0 places, NETWORKDAYS backward is negative, FACT truncates, N of
        // a text is 0.
        {15, "=@SUM(@TRUE,3)", "n:4"},
        {16, "=@IF(@ROUND(1234.567,E1)<0,\"-\",\"\")&@FORMAT(\"COMMA\",E1,@ABS(@ROUND(1234.567,E1)))", "s:1,235"},
        {17, "=@NETWORKDAYS(45355,45351)", "n:-3"},
        {18, "=@FACT(@INT(2.5))", "n:2"},
        {19, "=@N(\"12\")", "n:0"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(formula_at(1, c.row, 11), c.formula);
        EXPECT_EQ(shown(1, c.row, 11), c.value);
        const auto theirs = stored.find({1, c.row, 11});
        ASSERT_NE(theirs, stored.end());
        EXPECT_EQ(same_value(in_common(c.value), held(theirs->second)), c.row < 15);
    }
}

// The program's own joins of texts and numbers and its compares of texts
// go out as Excel's joins (Excel 4 has no CONCATENATE) and EXACT, and come
// back as they were, with their values; a second save writes the same
// bytes.
TEST_F(XlsMeaningTest, ProgramsJoinsAndComparesComeBack) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 2, "abc", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 2, "ABC", nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, -2.5, nullptr));
    const struct {
        const char* formula;
        const char* value;
    } cases[] = {
        {"=@STRCAT(C1,\"-\",A2)", "s:abc--2.5"},
        {"=@STRCAT(A1,A2)", "s:1-2.5"},
        {"=@STRCAT(C1)", "s:abc"},
        {"=C1&C2", "s:abcABC"},
        {"=C1&\"x\"&C2", "s:abcxABC"},
        {"=@EXACT(C1,C2)", "n:0"},
        {"=@IF(@EXACT(C1,\"abc\"),C1&C2,A1)", "s:abcABC"},
        {"=A1<A2", "n:0"},
        {"=A1=1", "n:1"},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 5, 1, cases[i].formula, nullptr, nullptr));
    recalc_now(book);
    for (const auto& [version, type] : {std::pair<int, int>{4, XLS_SAVE_WORKSHEET}, {5, XLS_SAVE_WORKBOOK}}) {
        SCOPED_TRACE(version);
        const std::string file = path("joins.xls"), again = path("again.xls");
        ASSERT_EQ(Xlswrite(book, file.c_str(), 1, type), 1);
        const int back = create_workbook();
        ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
        EXPECT_EQ(changed_cell_count(), 0);
        recalc_now(back);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(formula_at(1, i + 1, 5, back), formula_at(1, i + 1, 5)) << cases[i].formula;
            EXPECT_EQ(shown(1, i + 1, 5, back), cases[i].value) << cases[i].formula;
        }
        ASSERT_EQ(Xlswrite(back, again.c_str(), 1, type), 1);
        EXPECT_EQ(read_file(again), read_file(file));
        free_workbook(back);
    }
}

// The program's own calls of the functions Excel computes otherwise for
// some values come back as they went out where the values they hold are
// not among those: the check of each holds.
TEST_F(XlsMeaningTest, ProgramsCallsComeBackWhereExcelComputesTheSame) {
    const double numbers[] = {2024, 1, 0, 3, 12};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(set_cell_number(book, 1, i + 1, 0, numbers[i], nullptr));
    const double flows[] = {-100, 30, 40, 50, 60};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(set_cell_number(book, 1, i + 1, 1, flows[i], nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 2, "Abc", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 2, "hello world", nullptr));
    const char* const formulas[] = {
        "=@STRING(1234.567,2)", "=@DATE(A1,1,1)", "=@LARGE(B1..B5,A4)", "=@PERCENTRANK(B1..B5,40)",
        "=@OR(A2..A3)", "=@AND(A2..A3)", "=@ISNUMBER(A1)", "=@LOWER(C1)", "=@PROPER(C2)", "=@PRODUCT(A4..A5)",
        "=@IRR(0.1,B1..B5)", "=@NPV(0.1,B1..B5)", "=@VALUE(\"12.5\")", "=@STRCAT(C1,A4)", "=@IF(A5>10,C1,C2)",
    };
    const int n = static_cast<int>(sizeof formulas / sizeof formulas[0]);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 5, 1, formulas[i], nullptr, nullptr));
    recalc_now(book);
    const std::string file = path("own.xls");
    ASSERT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    const int back = create_workbook();
    ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
    EXPECT_EQ(changed_cell_count(), 0) << first_changed_cell();
    recalc_now(back);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(formula_at(1, i + 1, 5, back), formula_at(1, i + 1, 5)) << formulas[i];
        EXPECT_EQ(shown(1, i + 1, 5, back), shown(1, i + 1, 5)) << formulas[i];
    }
    free_workbook(back);
}

// What Excel does with the values of cells, in a file Gnumeric writes:
// a text that spells a number is that number in arithmetic and as a number
// argument (a formula over such a cell keeps the file's value, counted),
// a label of digits (stored here as a number) is a text to orderings, to
// AVERAGE and to ISNUMBER, a number joins by its digits, a serial before 1
// March 1900 names the day after the program's, FREQUENCY takes its bins
// in any order, a name of one cell is a cell to NOT. Where the file holds
// an error that the program's formula does not give (a text that spells
// no number), the formula stays: the error has no cell of its own here.
TEST_F(XlsMeaningTest, CellValuesAreTakenAsExcelTakesThem) {
    const struct {
        const char* formula;  // Excel's
        bool stays;           // read as a formula
        const char* value;    // ours once read ("" for the file's value)
    } cases[] = {
        {"1+A3", false, ""},                     // A3 "12:30:15"
        {"-A3", false, ""},
        {"ABS(A3)", false, ""},
        {"1+A4", true, "n:1"},                   // A4 "abc": #VALUE! there
        {"+A4", false, ""},                      // Excel's plus keeps the text
        {"A2<=45382", false, ""},                // A2 "12": a text above every number
        {"A2=12", false, ""},
        {"AVERAGE(A1,A2)", false, ""},           // the label passed over
        {"ISNUMBER(A2)", false, ""},
        {"A2+1", true, "n:13"},                  // arithmetic reads it as 12 too
        {"A5&\"x\"", false, ""},                 // A5 1e12: 1000000000000x
        {"DAY(A6)", true, "n:2"},                // A6 2: 2 January 1900 there
        {"MONTH(32)", true, "n:2"},
        {"DAY(A7)", true, "n:29"},               // A7 45351: no day before March
        {"NOT(FAR)", true, "n:0"},
        {"2*\"12\"", true, "n:24"},
        {"ABS(\"ff\")", true, "n:0"},           // #VALUE! there
        {"ISERROR(ABS(\"ff\"))", false, ""},
    };
    std::string spec = "sheet|Sheet1\n";
    const char* const data[] = {"cell|0|0|n|1",    "cell|1|0|s|12",  "cell|2|0|s|12:30:15", "cell|3|0|s|abc",
                                "cell|4|0|n|1e12", "cell|5|0|n|2",   "cell|6|0|n|45351",    "cell|0|1|n|3",
                                "cell|1|1|n|1",    "cell|2|1|n|2",   "cell|0|2|n|1",        "cell|1|2|n|2",
                                "cell|2|2|n|2",    "cell|3|2|n|3",   "cell|4|2|n|5"};
    for (const char* line : data) spec += std::string(line) + "\n";
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) spec += "cell|" + std::to_string(i) + "|5|f|" + cases[i].formula + "\n";
    // FREQUENCY of bins out of order, and in order, with room to spill.
    spec += "cell|30|5|f|FREQUENCY(C1:C5,B1:B3)\ncell|40|5|f|FREQUENCY(C1:C5,B2:B3)\n";
    spec += "sheet|Data\ncell|0|0|n|60\nname|FAR|Data!$A$1\n";
    const std::string spec_file = path("cells.spec"), file = path("cells.xls");
    write_file_text(spec_file, spec);
    int status = -1;
    peer("excel95 '" + spec_file + "' '" + file + "'", &status);
    ASSERT_EQ(status, 0);
    const Cells stored = peer_cells(file);
    ASSERT_EQ(Xlsread(book, file.c_str(), 0), 1);
    const int counted = changed_cell_count();
    recalc_now(book);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].formula);
        const auto theirs = stored.find({1, i + 1, 5});
        ASSERT_NE(theirs, stored.end());
        EXPECT_EQ(is_formula(1, i + 1, 5), cases[i].stays) << formula_at(1, i + 1, 5);
        if (!cases[i].stays) ++kept;
        EXPECT_EQ(shown(1, i + 1, 5), cases[i].value[0] ? cases[i].value : held(theirs->second));
    }
    // Gnumeric orders the bins: the first count is of the smallest bin, 1.
    EXPECT_FALSE(is_formula(1, 31, 5));
    EXPECT_EQ(shown(1, 31, 5), "n:1");
    EXPECT_EQ(formula_at(1, 41, 5), "=@FREQUENCY(C1..C5,B2..B3)");
    EXPECT_EQ(shown(1, 41, 5), "n:1");
    EXPECT_EQ(counted, kept + 1);
}

// The program's own formulas whose values Excel computes otherwise come
// back as they went out, with their values (errors too): the file holds
// what the program computed, which is what the formula as read computes.
// The positions Excel counts from 1 come back counted from 0, as they
// were, not shifted there and back. (The writer keeps those whose
// arguments Excel reads otherwise as texts, counted: a text or a truth
// in a number's place, a serial before March 1900, a fraction where a
// whole number is taken, "&" beside a number.)
TEST_F(XlsMeaningTest, ProgramsOwnFormulasComeBackWithTheirValues) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "12:30:15", nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 3, 0, 1e12, nullptr));
    const struct {
        const char* formula;
        bool saved_as_text;
    } formulas[] = {
        {"=1+A2", false},        {"=-A2", false},
        {"=@ABS(A2)", false},    {"=+A2", false},
        {"=45351*\"12\"", false}, {"=@LN(\"12\")", false},
        {"=@ATAN2(1,\"x\")", true}, {"=@DAY(2)", true},
        {"=@DAY(A1)", false},    {"=@LOWER(0)", false},
        {"=@STRCAT(A3)", true},  {"=A3&\"x\"", true},
        {"=@MINUTE(\"ff\")", false}, {"=@FACT(2.5)", true},
        {"=@LARGE(A1..A3,0.5)", true}, {"=@CHOOSE(A2,1,2)", true},
        {"=@FIND(\"b\",\"abc\",A1)", false}, {"=@FV(A2,0.05,2)", true},
        {"=@FV(A1,0.05,2)", false}, {"=A1&\"\"", true},
    };
    const int n = static_cast<int>(sizeof formulas / sizeof formulas[0]);
    int as_text = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 5, 1, formulas[i].formula, nullptr, nullptr));
        if (formulas[i].saved_as_text) ++as_text;
    }
    recalc_now(book);
    const std::string file = path("own.xls");
    EXPECT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 0);
    EXPECT_EQ(changed_cell_count(), as_text) << first_changed_cell();
    const int back = create_workbook();
    ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
    EXPECT_EQ(changed_cell_count(), 0) << first_changed_cell();
    recalc_now(back);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(formulas[i].formula);
        if (formulas[i].saved_as_text) {
            EXPECT_EQ(formula_at(1, i + 1, 5, back), "");
            continue;
        }
        EXPECT_EQ(formula_at(1, i + 1, 5, back), formula_at(1, i + 1, 5));
        EXPECT_EQ(shown(1, i + 1, 5, back), shown(1, i + 1, 5));
    }
    free_workbook(back);
}

// A formula whose call fails its check keeps the file's value, of another
// kind than the call computes here: the formulas that read it are judged by
// what it then holds, not passed over as operators of numbers. B1
// VALUE(A1) of "12abc" holds a peer's infinity in the file (12 here), kept
// as Excel's #NUM!, a text; D1 B1<C1 is FALSE there, where the text kept in
// B1 would order below C1's number here.
TEST_F(XlsMeaningTest, AValueKeptForACheckedCallIsWhatItsReadersAreJudgedBy) {
    auto formula = [](int row, int column, const std::string& tokens, std::initializer_list<int> result) {
        std::string body = words({static_cast<unsigned>(row), static_cast<unsigned>(column), 0}) + bytes(result) +
                           words({0}) + std::string(4, '\0') + words({static_cast<unsigned>(tokens.size())}) + tokens;
        return record(0x0006, body);
    };
    auto cell = [](int row, int column) {
        return "\x44" + words({0xC000u | static_cast<unsigned>(row)}) + bytes({column});
    };
    const std::string sheet = label(0x0204, 0, 0, "12abc") + number(0x0203, 0, 2, 3) +
                              formula(0, 1, cell(0, 0) + "\x41" + words({33}), {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}) +
                              formula(0, 3, cell(0, 1) + cell(0, 2) + "\x09", {1, 0, 0, 0, 0, 0, -1, -1});
    const std::string file = path("kept.xls");
    write_file(file, biff5_workbook({{"S", sheet}}));
    ASSERT_EQ(Xlsread(book, file.c_str(), 0), 1);
    EXPECT_EQ(changed_cell_count(), 2) << first_changed_cell();
    recalc_now(book);
    EXPECT_FALSE(is_formula(1, 1, 1)) << formula_at(1, 1, 1);
    EXPECT_EQ(shown(1, 1, 1), "s:#NUM!");
    EXPECT_FALSE(is_formula(1, 1, 3)) << formula_at(1, 1, 3);
    EXPECT_EQ(shown(1, 1, 3), "n:0");
}

}  // namespace
