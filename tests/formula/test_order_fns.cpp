// The error function, the order statistics, PERMUT, FREQUENCY, TREND and
// FORECAST: exact values and error numbers, and the values Gnumeric's
// ssconvert computes for the same formulas where the definitions agree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "formula/builtin_registry.h"
#include "formula/erf.h"
#include "model/qlg_error.h"

namespace {

// Prepares the small lists that the tests share. The tests put further data and spilled results
// from row 20 down, clear of these cells, and the comparison with Gnumeric builds on the same
// fixture.
struct OrderFunctions : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        install_builtin_entries();
        // Formulas that are only evaluated do so from a cell far below the data, so that an array
        // result such as that of TREND cannot spill over the lists.
        eval_row = 900;
        eval_column = 30;
        // A1..A5: 7, 5, 5, 1, 3; B1..B3: 3, 1, 2 and a text in B4.
        const double a[] = {7, 5, 5, 1, 3};
        for (int i = 0; i < 5; ++i) number(i + 1, 0, a[i]);
        number(1, 1, 3);
        number(2, 1, 1);
        number(3, 1, 2);
        // The text in B4 shows how lists treat what is not a number: B1..B4 counts as three
        // numbers, while B4 alone as a list is an error of type.
        text(4, 1, "x");
        number(1, 2, 1);  // C1: 1
        formula(2, 2, "=1/0");
        // E1..E5 the known x 1..5, F1..F5 the known y 2x + 1; G1..I1 new x 1..3.
        for (int i = 1; i <= 5; ++i) {
            number(i, 4, i);
            number(i, 5, 2 * i + 1);
        }
        // The new x lie along a row while the known x and y run down columns, so TREND is tested
        // with ranges of different direction.
        for (int i = 0; i < 3; ++i) number(1, 6 + i, i + 1);
    }
    double value(int row, int column) {
        CellRecord* c = find_cell(book, 1, row, column);
        return c && cell_value_form(c) == VALUE_NUMBER ? c->value.number : NAN;
    }
};

// Sorted, A1..A5 is 1, 3, 5, 5, 7. PERCENTILE at 0.3 is at position 0.3 * 4 = 1.2, so 3 + 0.2 * (5
// - 3) = 3.4. PERCENTRANK of 4 is halfway between the ranks 0.25 of 3 and 0.5 of the first 5,
// which is 0.375. RANK looks at A1..A4 only, where 5 comes second from either end.
TEST_F(OrderFunctions, ValuesAndErrors) {
    // Fractional counts are cut, not rounded: LARGE takes 2.9 as 2, QUARTILE takes 3.9 as 3, and
    // PERMUT takes 4.9 as 4, giving 4 * 3 = 12. The range is checked after the cut, so 0.5 becomes
    // 0 and is refused. When two values are equally frequent, MODE gives the one met first. Empty
    // ranges give 0 for MEDIAN and PERCENTILE, but an error for TREND.
    check_all({
        {"=ERF(0)", exact_result(0)},
        {"=ERF(1,2)", near_result(std::erf(2) - std::erf(1), 1e-6)},
        {"=ERF(-1)", E(FN_ERR_ERF_LLIMIT)},
        {"=ERF(1,-1)", E(FN_ERR_ERF_ULIMIT)},
        {"=ERF(\"a\")", E(FN_ERR_ARG_NUMERIC)},
        {"=ERFC(0)", exact_result(1)},
        {"=ERFC(C1)", near_result(1 - std::erf(1), 1e-6)},
        {"=ERF(6)", exact_result(1)},
        {"=ERF(30)", exact_result(1)},
        {"=ERF(1e200)", exact_result(1)},
        {"=ERFC(1e200)", exact_result(0)},
        {"=ERF(0,1e300)", exact_result(1)},
        {"=LARGE(A1..A5,1)", exact_result(7)},
        {"=LARGE(A1..A5,2.9)", exact_result(5)},
        {"=SMALL(A1..A5,2)", exact_result(3)},
        {"=LARGE(A1..A5,0.5)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=LARGE(B1..B4,4)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=LARGE(C1..C2,1)", E(FN_ERR_CELL_ERROR)},
        {"=LARGE(5,1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=PERCENTILE(A1..A5,0)", exact_result(1)},
        {"=PERCENTILE(A1..A5,1)", exact_result(7)},
        {"=PERCENTILE(A1..A5,0.3)", number_result(3.4)},
        {"=PERCENTILE(7,0.3)", exact_result(7)},
        {"=PERCENTILE(C1,0.3)", exact_result(1)},
        {"=PERCENTILE(B4,0.3)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=PERCENTILE(A1..A5,1.5)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=PERCENTILE(C2,0.5)", E(FN_ERR_CELL_ERROR)},
        {"=PERCENTILE(Z1..Z9,0.5)", exact_result(0)},
        {"=QUARTILE(A1..A5,3.9)", exact_result(5)},
        {"=QUARTILE(A1..A5,2.7)", exact_result(5)},
        {"=QUARTILE(A1..A5,5)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=MEDIAN(1,2,3,4)", exact_result(2.5)},
        {"=MEDIAN(Z1..Z9)", exact_result(0)},
        {"=MEDIAN(A1..A5,B4,\"s\")", exact_result(5)},
        {"=MEDIAN(1,1/0)", E(FN_ERR_DIV_0)},
        {"=MODE(1,2,2,3,3)", exact_result(2)},
        {"=MODE(3,3,1,1)", exact_result(3)},
        {"=MODE(1,2,3)", E(FN_ERR_NO_MODE)},
        {"=MODE(A1..A5)", exact_result(5)},
        {"=PERCENTRANK(A1..A5,5)", exact_result(0.5)},
        {"=PERCENTRANK(A1..A5,4)", exact_result(0.375)},
        {"=PERCENTRANK(A1..A5,8)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=PERCENTRANK(7,7)", exact_result(1)},
        {"=PERCENTRANK(7,6)", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=RANK(5,A1..A4)", exact_result(2)},
        {"=RANK(5,A1..A4,1)", exact_result(2)},
        {"=RANK(6,A1..A4)", E(FN_ERR_NUM_NOT_IN_LIST)},
        {"=RANK(5,5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=PERMUT(5,2)", exact_result(20)},
        {"=PERMUT(5,0)", exact_result(1)},
        {"=PERMUT(4.9,2)", exact_result(12)},
        {"=PERMUT(3,4)", E(FN_ERR_PERMUT)},
        {"=PERMUT(0,0)", E(FN_ERR_PERMUT)},
        // Products past the largest double end as the error of one, also
        // where a factor beyond 2^53 does not step down.
        {"=PERMUT(1000,200)", E(FN_ERR_IEEE_INF_NAN)},
        {"=PERMUT(1E+300,1E+300)", E(FN_ERR_IEEE_INF_NAN)},
        {"=PERMUT(1E+16,2)", exact_result(1e32)},
        {"=FORECAST(6,E1..E5,F1..F5)", near_result(13, 1e-12)},
        {"=FORECAST(A1,E1..E5,F1..F5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FORECAST(6,E1..E2,F1..F2)", E(FN_ERR_DS_GE_3)},
        {"=FORECAST(6,E1..E5,F1..F4)", E(FN_ERR_IMPROP_DIM)},
        {"=FREQUENCY(A1..A5,5)", E(FN_ERR_CF_RANGE)},
        {"=TREND(Z1..Z3,E1..E5,F1..F5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=TREND(1,E1..E5,F1..F5)", near_result(3, 1e-12)},
    });
}

TEST_F(OrderFunctions, FrequencySpillsByTheBinsShape) {
    // Bins 1, 3, 5 down a column: counts up to 1, over 1 to 3, over 3 to 5, above 5.
    number(20, 0, 1);
    number(21, 0, 3);
    number(22, 0, 5);
    // Three bins give four counts, the last for everything above the highest bin. The numbers 1,
    // 3, 5, 5, 7 fall as 1, 1, 2 and 1.
    formula(20, 3, "=FREQUENCY(A1..A5,A20..A22)");
    EXPECT_EQ(value(20, 3), 1);  // the 1 equal to the first bin counts in bucket 0
    EXPECT_EQ(value(21, 3), 1);
    EXPECT_EQ(value(22, 3), 2);
    EXPECT_EQ(value(23, 3), 1);
    // The result is one column wide, so the cell beside the origin stays without a number.
    EXPECT_TRUE(std::isnan(value(20, 4)));
    // The same bins along a row: the counts along a row.
    number(30, 0, 1);
    number(30, 1, 3);
    number(30, 2, 5);
    formula(32, 0, "=FREQUENCY(A1..A5,A30..C30)");
    EXPECT_EQ(value(32, 0), 1);
    EXPECT_EQ(value(32, 3), 1);
    // Bins along a row must not also spill downwards.
    EXPECT_TRUE(std::isnan(value(33, 0)));
}

TEST_F(OrderFunctions, TrendSpillsOnlyTheValuesItComputed) {
    formula(40, 0, "=TREND(G1..I1,E1..E5,F1..F5)");
    EXPECT_NEAR(value(40, 0), 3, 1e-12);
    EXPECT_NEAR(value(41, 0), 5, 1e-12);
    EXPECT_NEAR(value(42, 0), 7, 1e-12);
    EXPECT_TRUE(std::isnan(value(43, 0)));
    // Twelve new x: the first ten are taken.
    for (int c = 0; c < 12; ++c) number(50, c, c);
    // A number beside the origin would be lost if the spill took the row shape of the new x or
    // more columns than it has values.
    number(60, 1, 77);
    formula(60, 0, "=TREND(A50..L50,E1..E5,F1..F5)");
    // The tenth new x is 9, so the last value is 2 * 9 + 1 = 19 in row 69. The row below must stay
    // without a number.
    EXPECT_NEAR(value(69, 0), 19, 1e-12);
    EXPECT_TRUE(std::isnan(value(70, 0)));
    EXPECT_EQ(value(60, 1), 77);
}

TEST_F(OrderFunctions, IncompleteGammaLimits) {
    // A negative x, a zero first argument and an infinite x have fixed answers, 0, 0 and 1, and
    // must not end in a NaN or an endless iteration.
    EXPECT_EQ(incomplete_gamma(0.5, -1), 0);
    EXPECT_EQ(incomplete_gamma(0, 1), 0);
    EXPECT_EQ(incomplete_gamma(0.5, INFINITY), 1);
    EXPECT_NEAR(incomplete_gamma(1, 2), 1 - std::exp(-2.0), 1e-7);   // the fraction
    // For a first argument of 3 the closed form is 1 - exp(-x) * (1 + x + x^2 / 2), which at x = 1
    // leaves 1 - 2.5 / e.
    EXPECT_NEAR(incomplete_gamma(3, 1), 1 - 2.5 * std::exp(-1.0), 1e-7);  // the series
    // The point that leaves 2.5 percent of the normal distribution above it.
    EXPECT_NEAR(normal_cdf(1.959963984540054), 0.975, 1e-7);
}

// ---- against Gnumeric ----

// One comparison: our formula, the peer's formula, how close.
struct PeerCase {
    // Either a formula, which starts with '=' and is evaluated, or a label for a cell that is
    // already spilled. Labels other than TREND are matched to cells by their order alone.
    std::string ours;
    // Written between double quotes into the CSV, so it must not contain a double quote itself.
    std::string peer;
    double tolerance;  // 0: exactly; > 0 absolute; < 0 relative
};

// The peer's values of a column of formulas: ssconvert evaluates a CSV of
// them and writes the values as CSV.
std::vector<std::string> peer_values(const std::vector<PeerCase>& cases) {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qell-peer-XXXXXX";
    // An empty list stands for failure here and when ssconvert fails. The caller notices it by the
    // size.
    if (!mkdtemp(dir)) return {};
    std::string in = std::string(dir) + "/in.csv", out = std::string(dir) + "/out.csv";
    {
        // The inner block closes the stream, which flushes the file before ssconvert reads it.
        std::ofstream f(in);
        // The quotes keep the commas between a formula's arguments from splitting it into several
        // CSV fields.
        for (const PeerCase& c : cases) f << '"' << c.peer << "\"\n";
    }
    std::string command = "ssconvert --export-type=Gnumeric_stf:stf_csv '" + in + "' '" + out + "' >/dev/null 2>&1";
    std::vector<std::string> values;
    if (std::system(command.c_str()) == 0) {
        std::ifstream f(out);
        // With one formula per row and one column, line i of the output is the value of case i.
        for (std::string line; std::getline(f, line);) values.push_back(line);
    }
    // rmdir removes only an empty directory, so both files go first. A missing output file does no
    // harm here.
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return values;
}

// Our matrix and list data, and the same data as the peer's array constants.
struct PeerComparison : OrderFunctions {
    // The value 4 occurs twice, so the order statistics and RANK are also compared on a tie.
    std::vector<double> list = {3.5, 1, 7, 2, 9, 4, 4, 10, 6.25, 8};
    std::vector<double> square = {4, 7, 2, 3, 6, 1, 2, 5, 3};
    std::vector<double> wide = {1, 2, 0.5, -1, 3, 4};  // 3 x 2
    std::vector<double> ys = {2.1, 3.9, 6.2, 7.8, 10.1};

    static std::string constant(const std::vector<double>& v, int columns) {
        std::ostringstream s;
        // Seventeen significant digits let a double survive the way through text, so the peer
        // computes with exactly our numbers.
        s.precision(17);
        s << '{';
        for (size_t i = 0; i < v.size(); ++i) {
            // A comma separates columns and a semicolon starts a new row. Six values in two
            // columns become {1,2;0.5,-1;3,4}, and one column gives semicolons only.
            if (i) s << ((i % columns) ? ',' : ';');
            s << v[i];
        }
        s << '}';
        return s.str();
    }
    void fill() {
        for (size_t i = 0; i < list.size(); ++i) number(100 + static_cast<int>(i), 0, list[i]);     // A100..A109
        // Value 5 goes to row 120 + 5 / 3 = 121 and column 5 % 3 = 2. The layout must match the
        // column count given to constant(), or the two programs would compute with different
        // matrices.
        for (size_t i = 0; i < square.size(); ++i) number(120 + static_cast<int>(i) / 3, static_cast<int>(i) % 3, square[i]);  // A120..C122
        for (size_t i = 0; i < wide.size(); ++i) number(130 + static_cast<int>(i) / 2, static_cast<int>(i) % 2, wide[i]);  // A130..B132
        for (size_t i = 0; i < ys.size(); ++i) number(140 + static_cast<int>(i), 0, ys[i]);  // A140..A144
        for (int i = 0; i < 5; ++i) number(140 + i, 1, i + 1);                                // B140..B144
        number(150, 0, 2);                                                                     // bins A150..A152
        number(151, 0, 4);
        number(152, 0, 8.5);
    }
};

TEST_F(PeerComparison, AgreesWithGnumeric) {
    fill();
    const std::string l = constant(list, 1), m = constant(square, 3), w = constant(wide, 2);
    const std::string xs = "{1;2;3;4;5}", y = constant(ys, 1);
    std::vector<PeerCase> cases;
    // Matrix results: our spilled cells against INDEX of the peer's array.
    formula(200, 0, "=INVERT(A120..C122)");
    formula(210, 0, "=MMUL(A120..C122,A130..B132)");
    formula(220, 0, "=FREQUENCY(A100..A109,A150..A152)");
    formula(230, 0, "=TREND(B140,B140..B144,A140..A144)");
    // The nine INVERT cases, then six of MMUL and four of FREQUENCY, each row by row. The reading
    // loop below finds the cells by this order, so a new matrix case has to be added in both
    // places.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            cases.push_back({"INVERT " + std::to_string(i) + std::to_string(j),
                             "=INDEX(MINVERSE(" + m + ")," + std::to_string(i + 1) + "," + std::to_string(j + 1) + ")",
                             -1e-12});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            cases.push_back({"MMUL " + std::to_string(i) + std::to_string(j),
                             "=INDEX(MMULT(" + m + "," + w + ")," + std::to_string(i + 1) + "," + std::to_string(j + 1) + ")",
                             -1e-12});
    for (int i = 0; i < 4; ++i)
        cases.push_back({"FREQUENCY " + std::to_string(i),
                         "=INDEX(FREQUENCY(" + l + ",{2;4;8.5})," + std::to_string(i + 1) + ",1)", 0});
    // One-number results: our formula text against the peer's.
    auto add = [&](const std::string& ours, const std::string& peer, double tolerance) {
        cases.push_back({ours, peer, tolerance});
    };
    // The determinant is compared relatively, since two eliminations may round differently in the
    // last digits.
    add("=DET(A120..C122)", "=MDETERM(" + m + ")", -1e-12);
    for (int k = 1; k <= 3; ++k) {
        add("=LARGE(A100..A109," + std::to_string(k) + ")", "=LARGE(" + l + "," + std::to_string(k) + ")", 0);
        add("=SMALL(A100..A109," + std::to_string(k) + ")", "=SMALL(" + l + "," + std::to_string(k) + ")", 0);
    }
    // The peer interpolates in long double: its value, printed with more
    // digits, may round to the neighbouring double.
    for (const char* p : {"0", "0.3", "0.75", "1"})
        add(std::string("=PERCENTILE(A100..A109,") + p + ")", "=PERCENTILE(" + l + "," + p + ")", -4e-16);
    for (const char* q : {"0", "1", "2", "3", "4"})
        add(std::string("=QUARTILE(A100..A109,") + q + ")", "=QUARTILE(" + l + "," + q + ")", -4e-16);
    add("=MEDIAN(A100..A109)", "=MEDIAN(" + l + ")", 0);
    add("=RANK(4,A100..A109)", "=RANK(4," + l + ")", 0);
    add("=RANK(4,A100..A109,1)", "=RANK(4," + l + ",1)", 0);
    add("=PERMUT(10,3)", "=PERMUT(10,3)", 0);
    // The peer takes the known y before the known x, ours the known x first. The arguments are
    // swapped on purpose.
    add("=FORECAST(7.5,B140..B144,A140..A144)", "=FORECAST(7.5," + y + "," + xs + ")", 1e-9);
    // The label stands for the cell spilled at A230, whose new x is B140 = 1.
    add("TREND", "=TREND(" + y + "," + xs + ",1)", 1e-9);
    for (const char* x : {"0.2", "0.5", "1", "1.7", "2.5"}) {
        add(std::string("=ERF(") + x + ")", std::string("=ERF(") + x + ")", 1e-7);
        add(std::string("=ERFC(") + x + ")", std::string("=ERFC(") + x + ")", 1e-7);
    }
    add("=ERF(0.3,1.7)", "=ERF(0.3,1.7)", 1e-7);

    // All formulas go through one run of ssconvert instead of one process for each case.
    std::vector<std::string> values = peer_values(cases);
    // This must hold before the loop, which reads values[i] for each case.
    ASSERT_EQ(values.size(), cases.size()) << "ssconvert (gnumeric) did not evaluate the formulas";
    // Counts only the labelled matrix cases. Formulas and TREND must not advance it, or the later
    // cells would be taken from the wrong place.
    int matrix_case = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const PeerCase& c = cases[i];
        SCOPED_TRACE(c.ours + " / " + c.peer);
        double ours;
        if (c.ours[0] == '=') {
            Value v = eval(c.ours);
            ASSERT_EQ(v.tag, VAL_NUMBER) << describe_value(v);
            ours = v.number;
        } else if (c.ours == "TREND") {
            ours = value(230, 0);
        } else {
            int n = matrix_case++;
            // Case 4 is the INVERT element in row 201, column 1. Case 12 is the fourth MMUL
            // element, (12 - 9) / 2 = 1 and 3 % 2 = 1, so row 211, column 1. Cases 15 to 18 are
            // the four counts.
            if (n < 9) ours = value(200 + n / 3, n % 3);
            else if (n < 15) ours = value(210 + (n - 9) / 2, (n - 9) % 2);
            else ours = value(220 + (n - 15), 0);
        }
        double peer = std::strtod(values[i].c_str(), nullptr);
        // The sign of the tolerance picks the comparison. A relative one scales with the peer's
        // value: -1e-12 against 20 allows a difference of 2e-11, and against 0 none.
        if (c.tolerance == 0) EXPECT_EQ(ours, peer);
        else if (c.tolerance > 0) EXPECT_NEAR(ours, peer, c.tolerance);
        else EXPECT_NEAR(ours, peer, -c.tolerance * std::fabs(peer));
    }
}

}  // namespace
