// The logic built-ins on a real workbook: three-valued NOT, AND, OR, NAND,
// NOR and XOR over numbers, cells and ranges; TRUE and FALSE; IF with its
// lazy branches; ISNUMBER, ISSTRING, ISERROR and FILEEXISTS, with their
// error numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "eval_fixture.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// The logic built-ins give exact numbers (0, 1 and -1): compared exactly.
Expect Num(double n) { return exact_result(n); }
Expect Str(const char* s) { return text_result(s); }
Expect Err(int e, const char* context = nullptr) { return error_result(e, context); }
Expect IsRange() { return range_result(); }
Expect IsCell() { return cell_result(); }

// Calls the real entry of a row with numbers appended to the arguments the
// formula gave: argument counts the parser would refuse reach the entry
// this way, inside a real evaluation.
BuiltinEntry g_real_entry = nullptr;
std::vector<double> g_appended;

void appending_probe(Value* result, Value* arguments) {
    Value vector[ARGUMENT_VECTOR_SIZE];
    int n = 0;
    for (int i = 1; i <= argument_count(arguments); ++i) vector[++n] = arguments[i];
    for (double d : g_appended) set_number_value(vector[++n], d);
    set_argument_count(vector, n);
    set_builtin_arguments(vector);
    g_real_entry(result, vector);
    set_builtin_arguments(arguments);
}

struct LogicFnTest : EvalBookTest {
    std::string temp_dir;

    void SetUp() override {
        EvalBookTest::SetUp();
        wb->compare_trailing_blanks = 0;
        eval_row = 100;  // K100, away from the data
        eval_column = 10;
        number(1, 0, 1);         // A1
        number(2, 0, 0);         // A2
                                 // A3 empty
        text(4, 0, "text");      // A4
        number(5, 0, 2);         // A5
        formula(6, 0, "=1/0");   // A6: an error cell
        number(7, 0, 0.5);       // A7
        ASSERT_EQ(set_chart_cell(book, 1, 8, 0, 1, nullptr), 1);             // A8
        ASSERT_EQ(set_repeat_text_cell(book, 1, 9, 0, "-", nullptr), 1);     // A9
        number(10, 0, 7);        // A10: "not available"
        CellValue na{};
        na.form = VALUE_NOT_AVAILABLE;
        store_cell_value(find_cell(book, 1, 10, 0), &na);
        for (int r = 1; r <= 3; ++r) number(r, 1, 1);  // B1..B3 = 1, B4 empty
        number(1, 2, 1);         // C1 = 1, C2 empty, C3 = 0
        number(3, 2, 0);
        number(1, 3, 0);         // D1 = 0, D2 empty, D3 = 0
        number(3, 3, 0);
        number(1, 4, 1);         // E1 = 1, E2 an error cell
        formula(2, 4, "=A6+1");
        number(1, 5, 0);         // F1, F2 = 0
        number(2, 5, 0);
        // The same number on each sheet: G1 of sheets 1..3.
        for (int s = 1; s <= 3; ++s) ASSERT_EQ(set_cell_number(book, s, 1, 6, 1, nullptr), 1);
    }
    void TearDown() override {
        if (!temp_dir.empty()) {
            unlink((temp_dir + "/present.txt").c_str());
            unlink((temp_dir + "/pipe").c_str());
            EXPECT_EQ(rmdir(temp_dir.c_str()), 0);
        }
        EvalBookTest::TearDown();
    }
    // The formula's call of the named row, with the numbers appended.
    Value eval_appending(const std::string& formula_text, const char* name, std::vector<double> appended) {
        BuiltinFunction* row = const_cast<BuiltinFunction*>(find_builtin(name));
        EXPECT_NE(row, nullptr);
        g_real_entry = row->entry;
        g_appended = std::move(appended);
        EntryOverride o(name, appending_probe);
        return eval(formula_text);
    }
    std::string make_temp_dir() {
        char pattern[] = "/tmp/qell_logic_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        temp_dir = made ? made : "";
        return temp_dir;
    }
};

TEST_F(LogicFnTest, ThreeValuedCombinations) {
    check_all({
        {"=AND(1,1)", Num(1)},
        {"=AND(1,2)", Num(-1)},
        {"=AND(0,2)", Num(0)},
        {"=AND(2,0)", Num(0)},
        {"=AND(1,1,1,1)", Num(1)},
        {"=OR(0,2)", Num(-1)},
        {"=OR(2,1)", Num(1)},
        {"=OR(0,0)", Num(0)},
        {"=XOR(1,1,1)", Num(1)},
        {"=XOR(1,2)", Num(-1)},
        {"=XOR(2,1,1)", Num(-1)},
        {"=XOR(1,0)", Num(1)},
        {"=XOR(1,1)", Num(0)},
        {"=XOR(0,0)", Num(0)},
        {"=NAND(1,1)", Num(0)},
        {"=NAND(1,0)", Num(1)},
        {"=NAND(1,2)", Num(-1)},
        {"=NOR(0,0)", Num(1)},
        {"=NOR(1,2)", Num(0)},
        {"=NOR(0,2)", Num(-1)},
        // Truncation toward zero; beyond 32 bits is unknown.
        {"=AND(1.9,1)", Num(1)},
        {"=AND(0.7,1)", Num(0)},
        {"=OR(-0.9,0)", Num(0)},
        {"=OR(-1,0)", Num(-1)},
        {"=NOT(0.5)", Num(1)},
        {"=NOT(-0.5)", Num(1)},
        {"=NOT(1.9)", Num(0)},
        {"=NOT(0)", Num(1)},
        {"=NOT(1)", Num(0)},
        {"=NOT(2)", Num(-1)},
        {"=NOT(4294967295)", Num(-1)},
        {"=NOT(4294967296)", Num(-1)},
        {"=NOT(-2147483649)", Num(-1)},
        {"=TRUE()", Num(1)},
        {"=FALSE()", Num(0)},
        {"=AND(TRUE(),NOT(FALSE()))", Num(1)},
    });
}

TEST_F(LogicFnTest, CellsAndRanges) {
    check_all({
        {"=NOT(A1)", Num(0)},
        {"=NOT(A2)", Num(1)},
        {"=NOT(A3)", Num(-1)},    // an empty cell is unknown
        {"=NOT(A4)", Num(-1)},    // so is a text cell
        {"=NOT(A7)", Num(1)},
        {"=NOT(A8)", Num(-1)},    // a chart cell
        {"=NOT(A10)", Num(-1)},   // a "not available" cell
        {"=AND(A1,A5)", Num(-1)},
        {"=OR(A1,A3)", Num(1)},
        {"=AND(B1..B3)", Num(1)},
        {"=AND(B1..B4)", Num(-1)},   // one empty cell, no zero
        {"=AND(C1..C3)", Num(0)},    // a zero anywhere
        {"=OR(C1..C3)", Num(1)},
        {"=OR(D1..D3)", Num(-1)},
        {"=NOR(D1..D3)", Num(-1)},
        {"=OR(F1..F2)", Num(0)},
        {"=NOR(F1..F2)", Num(1)},
        {"=XOR(B1..B3)", Num(1)},
        {"=XOR(B1..B3,A1)", Num(0)},
        {"=XOR(B1..B4)", Num(-1)},
        {"=AND(A4..A5)", Num(-1)},
        {"=AND(B1..B3,H1..H3)", Num(-1)},
        // A range over every position of a sheet is read by its cells.
        {"=OR(F1..F2,H1..AMJ16383)", Num(-1)},
        {"=AND(B1..B3,H1..AMJ16383)", Num(-1)},
        {"=AND(D1..D1,H1..AMJ16383)", Num(0)},
        // Ranges across sheets: G1 of sheets 1..3 all hold 1.
        {"=AND(A!G1..C!G1)", Num(1)},
        {"=AND(A!G1..C!G2)", Num(-1)},
        {"=XOR(A!G1..C!G1)", Num(1)},
    });
}

TEST_F(LogicFnTest, LogicErrors) {
    check_all({
        // Every argument is examined, even when the result is settled.
        {"=AND(0,\"x\")", Err(FN_ERR_IMPROP_ARG_TYPE, "AND")},
        {"=OR(1,\"x\")", Err(FN_ERR_IMPROP_ARG_TYPE, "OR")},
        {"=XOR(\"x\")", Err(FN_ERR_IMPROP_ARG_TYPE, "XOR")},
        {"=NOT(\"x\")", Err(FN_ERR_IMPROP_ARG_TYPE, "NOT")},
        {"=NOT(B1..B3)", Err(FN_ERR_IMPROP_ARG_TYPE, "NOT")},
        {"=NOT(A6)", Err(FN_ERR_CELL_ERROR, "NOT")},
        {"=AND(0,A6)", Err(FN_ERR_CELL_ERROR, "AND")},
        {"=AND(D1..D3,E1..E2)", Err(FN_ERR_CELL_ERROR, "AND")},
        {"=NAND(0,?\?)", Err(FN_ERR_ILLEGAL_REF)},   // an error value argument keeps its number
        {"=OR(1,1/0)", Err(FN_ERR_DIV_0)},
    });
    // Argument counts the parser refuses, given to the entries directly.
    check({"NOT(1,1)", Err(FN_ERR_TOO_MANY_ARGS, "NOT")}, eval_appending("=NOT(1)", "NOT", {1}));
    check({"TRUE(1)", Err(FN_ERR_NO_ARGS, "TRUE")}, eval_appending("=TRUE()", "TRUE", {1}));
    check({"FALSE(0)", Err(FN_ERR_NO_ARGS, "FALSE")}, eval_appending("=FALSE()", "FALSE", {0}));
    check({"ISNUMBER(1,1)", Err(FN_ERR_ARG_CNT_WRONG, "ISNUMBER")},
          eval_appending("=ISNUMBER(1)", "ISNUMBER", {1}));
    check({"ISSTRING(1,1)", Err(FN_ERR_ARG_CNT_WRONG, "ISSTRING")},
          eval_appending("=ISSTRING(1)", "ISSTRING", {1}));
    check({"ISERROR(1,1)", Err(FN_ERR_ARG_CNT_WRONG, "ISERROR")},
          eval_appending("=ISERROR(1)", "ISERROR", {1}));
    check({"FILEEXISTS(A1,1)", Err(FN_ERR_ARG_CNT_WRONG, "FILEEXISTS")},
          eval_appending("=FILEEXISTS(A1)", "FILEEXISTS", {1}));
}

TEST_F(LogicFnTest, IfEvaluatesOnlyTheChosenBranch) {
    check_all({
        {"=IF(0,1)", Num(0)},
        {"=IF(1,5)", Num(5)},
        {"=IF(A2,1/0,2)", Num(2)},     // the division is never evaluated
        {"=IF(A1,2,1/0)", Num(2)},
        {"=IF(A1,1/0,2)", Err(FN_ERR_DIV_0)},
        {"=IF(A3,1,2)", Num(2)},       // an empty cell is the number 0
        {"=IF(0.5,1,2)", Num(1)},      // any non-zero number chooses the second
        {"=IF(-1,1,2)", Num(1)},
        {"=IF(1,\"yes\",\"no\")", Str("yes")},
        {"=IF(0,\"yes\",\"no\")", Str("no")},
        {"=IF(1,A4,0)", IsCell()},     // a reference passes through
        {"=IF(1,A1..A2,0)", IsRange()},
        {"=IF(1,A5*3,0)+1", Num(7)},
        {"=IF(ISERROR(A6),\"bad\",A6)", Str("bad")},
        {"=IF(\"x\",1,2)", Err(FN_ERR_IMPROP_ARG_TYPE, "IF")},
        {"=IF(A4,1,2)", Err(FN_ERR_IMPROP_ARG_TYPE, "IF")},
        {"=IF(A1..A2,1,2)", Err(FN_ERR_IMPROP_ARG_TYPE, "IF")},
        {"=IF(A10,1,2)", Err(FN_ERR_IMPROP_ARG_TYPE, "IF")},
        {"=IF(A6,1,2)", Err(FN_ERR_CELL_ERROR, "IF")},
        {"=IF(1,?\?,2)", Err(FN_ERR_ILLEGAL_REF)},
    });
    // A string result is the branch's text, also when it is a long one.
    std::string long_text(4000, 'x');
    Value v = eval("=IF(1,\"" + long_text + "\",0)");
    ASSERT_EQ(v.tag, VAL_STRING);
    EXPECT_EQ(std::string(v.text), long_text);
    free_value(&v);
}

TEST_F(LogicFnTest, TypeTests) {
    check_all({
        {"=ISNUMBER(1)", Num(1)},
        {"=ISNUMBER(\"a\")", Num(0)},
        {"=ISNUMBER(A1)", Num(1)},
        {"=ISNUMBER(A3)", Num(1)},     // an empty cell reads as the number 0
        {"=ISNUMBER(A4)", Num(0)},
        {"=ISNUMBER(A8)", Num(0)},     // chart
        {"=ISNUMBER(A10)", Num(0)},    // not available
        {"=ISSTRING(A3)", Num(0)},
        {"=ISSTRING(A4)", Num(1)},
        {"=ISSTRING(A9)", Num(1)},     // repeat text
        {"=ISSTRING(\"\")", Num(1)},
        {"=ISSTRING(A1)", Num(0)},
        {"=ISNUMBER(A1..A2)", Err(FN_ERR_IMPROP_ARG_TYPE, "ISNUMBER")},
        {"=ISSTRING(A1..A2)", Err(FN_ERR_IMPROP_ARG_TYPE, "ISSTRING")},
        {"=ISNUMBER(A6)", Err(FN_ERR_CELL_ERROR, "ISNUMBER")},
        {"=ISSTRING(1/0)", Err(FN_ERR_DIV_0)},
        {"=ISERROR(1/0)", Num(1)},
        {"=ISERROR(A6)", Num(1)},
        {"=ISERROR(E2)", Num(1)},
        {"=ISERROR(A6+1)", Num(1)},
        {"=ISERROR(?\?)", Num(1)},
        {"=ISERROR(\"a\"&1)", Num(1)},
        {"=ISERROR(A1)", Num(0)},
        {"=ISERROR(A3)", Num(0)},
        {"=ISERROR(\"x\")", Num(0)},
        {"=ISERROR(1)", Num(0)},
        {"=ISERROR(A1..A2)", Err(FN_ERR_IMPROP_ARG_TYPE, "ISERROR")},
        {"=ISERROR(1/0)+ISERROR(A6)*2", Num(3)},
    });
}

TEST_F(LogicFnTest, FileExists) {
    std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::string file = dir + "/present.txt";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    text(20, 0, file);   // A20 names the file
    // A named pipe without a writer opens at once, without waiting.
    std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    auto start = std::chrono::steady_clock::now();
    check_all({
        {("=FILEEXISTS(\"" + file + "\")").c_str(), Num(1)},
        {"=FILEEXISTS(A20)", Num(1)},
        {("=FILEEXISTS(\"" + dir + "/absent.txt\")").c_str(), Num(0)},
        {"=FILEEXISTS(\"\")", Num(0)},
        {("=FILEEXISTS(\"" + pipe + "\")").c_str(), Num(1)},
        {"=FILEEXISTS(1)", Err(FN_ERR_IMPROP_ARG_TYPE, "FILEEXISTS")},
        {"=FILEEXISTS(A1)", Err(FN_ERR_IMPROP_ARG_TYPE, "FILEEXISTS")},
        {"=FILEEXISTS(A1..A2)", Err(FN_ERR_IMPROP_ARG_TYPE, "FILEEXISTS")},
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(unlink(file.c_str()), 0);
    check({"FILEEXISTS(A20) after removal", Num(0)}, eval("=FILEEXISTS(A20)"));
}

TEST_F(LogicFnTest, FormulaCellsStoreTheResults) {
    formula(30, 0, "=IF(A1,\"a longer text\",0)");
    formula(31, 0, "=AND(B1..B4)");
    formula(32, 0, "=IF(A1,A1..A2,0)");
    CellValue v;
    ASSERT_NE(get_cell_value(book, 1, 30, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_HEAP_STRING);
    EXPECT_STREQ(v.text, "a longer text");
    QLfree(v.text);
    ASSERT_NE(get_cell_value(book, 1, 31, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, -1);
    ASSERT_NE(get_cell_value(book, 1, 32, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_ERROR);
    EXPECT_EQ(v.error.message, FN_ERR_RESULT_IS_RNG);
}

}  // namespace
