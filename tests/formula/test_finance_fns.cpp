// The financial built-ins with the exact values and error numbers of their
// definitions, and the walk over the whole function table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "formula/functions.h"
#include "model/qlg_error.h"

namespace {

Expect Exact(double n) { return exact_result(n); }

struct FinanceTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        eval_row = 200;
        eval_column = 20;
        number(1, 0, 110);   // A1..A2: 110, 121
        number(2, 0, 121);
        number(1, 1, -100);  // B1..B2: -100, 110
        number(2, 1, 110);
        number(1, 2, 1);     // C1..C3: 1, 0, 1
        number(2, 2, 0);
        number(3, 2, 1);
        number(1, 3, 0);     // D1..D3: zeros
        number(2, 3, 0);
        number(3, 3, 0);
        number(1, 4, 100);   // E1..E2: 100, 110
        number(2, 4, 110);
        text(1, 5, "text");  // F1
    }
};

TEST_F(FinanceTest, DepreciationAndAnnuities) {
    check_all({
        {"=SLN(1000,100,9)", Exact(100)},
        {"=SLN(100,1000,9)", E(FN_ERR_C_GE_S_GE_0)},
        {"=SLN(1000,100,0)", E(FN_ERR_L_GT_0)},
        {"=SYD(1000,100,9,1)", Exact(180)},
        {"=SYD(1000,100,9,9)", Exact(20)},
        {"=SYD(1000,100,9,-1)", E(FN_ERR_P_GE_0)},
        {"=DDB(1000,100,5,1)", Exact(400)},
        {"=DDB(1000,100,5,5)", number_result(29.6)},
        {"=DDB(1000,100,5,1.5)", E(FN_ERR_L_P_INT)},
        {"=DDB(1000,100,5,6)", E(FN_ERR_L_GE_P_GE_1)},
        {"=DDB(100,1000,5,1)", E(FN_ERR_C_GE_S_GE_0)},
        {"=DDB(1000,100,5,1e10)", E(FN_INT_OUT_OF_RNG)},
        {"=FV(100,0,12)", Exact(1200)},
        {"=PV(100,0,12)", Exact(1200)},
        {"=PMT(1200,0,12)", Exact(100)},
        {"=PMT(1000,0.01,12.5)", E(FN_ERR_P_INT_GT_0)},
        {"=FV(100,0.01,12.5)", number_result(1324.4513995920951)},
        {"=FV(100,0.1,2)", near_result(210, 1e-9)},
        {"=PV(110,0.1,1)", number_result(100)},
        {"=PMT(100,0.1,1)", number_result(110)},
        {"=FV(100,-2,2)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=FV(100,0.1,0)", E(FN_ERR_P_INT_GT_0)},
        {"=FV(1,1e10,1e10)", E(FN_ERR_FLOAT)},
        {"=RATE(200,100,1)", Exact(1)},
        {"=RATE(-200,100,1)", E(FN_ERR_PV_FV_SIGN)},
        {"=RATE(0,100,1)", E(FN_ERR_PV_FV_NE_0)},
        {"=RATE(200,100,0.5)", E(FN_ERR_P_INT_GT_0)},
        {"=CTERM(0,200,100)", E(FN_ERR_R_NE_0)},
        {"=CTERM(1,200,100)", Exact(1)},
        {"=CTERM(0.1,200,-100)", E(FN_ERR_PV_FV_SIGN)},
        {"=CTERM(0.1,0,100)", E(FN_ERR_PV_FV_NE_0)},
        {"=CTERM(-1.5,200,100)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=TERM(100,0,1200)", Exact(12)},
        {"=TERM(100,1,100)", Exact(1)},
        {"=TERM(0,0.1,100)", E(FN_ERR_PMT_NE_0)},
        {"=TERM(100,0.1,-100)", E(FN_ERR_PMT_FV_SIGN)},
        {"=FV(\"x\",0.1,1)", E(FN_ERR_ARG_NUMERIC)},
        {"=FV(F1,0.1,1)", E(FN_ERR_ARG_NUMERIC)},
        {"=FV(Z9,0.1,1)", Exact(0)},
    });
}

// Small rates keep the digits of the growth (the power of 1 + r alone
// lies too close to 1 to hold them); ordinary rates give what they gave.
// Rates of -1 leave CTERM and TERM nothing to count, and SYD has nothing to
// depreciate past the life.
TEST_F(FinanceTest, AnnuitiesAtTheEdgesOfTheirRates) {
    check_all({
        {"=FV(100,1e-12,10)", number_result(1000.0000000045)},
        {"=PV(100,1e-9,10)", number_result(999.9999945000000220)},
        {"=PMT(1000,1e-17,10)", number_result(100)},
        {"=PMT(1000,-1e-17,10)", number_result(100)},
        {"=FV(100,1e-300,10)", number_result(1000)},
        {"=FV(100,0.05,10)", number_result(1257.7892535548828125)},
        {"=PV(100,0.05,10)", number_result(772.17349291848125)},
        {"=PMT(1000,0.05,10)", number_result(129.50457496545670)},
        {"=FV(100,-1,10)", Exact(100)},
        {"=PV(100,0.1,1e6)", number_result(1000)},
        {"=PMT(1000,-1,10)", E(FN_ERR_FLOAT)},
        {"=FV(1,0.1,1e308)", E(FN_ERR_FLOAT)},
        {"=TERM(100,0,1000)", Exact(10)},
        {"=TERM(100,1e-12,1000)", number_result(9.9999999999550000)},
        {"=TERM(100,-1,50)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=TERM(100,-1,100)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=CTERM(-1,200,100)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=CTERM(1e-12,2,1)", number_result(693147180560.29188)},
        {"=SYD(1000,100,5,5)", Exact(60)},
        {"=SYD(1000,100,5,0)", Exact(360)},
        {"=SYD(1000,100,5,7)", E(FN_ERR_L_GE_P_GE_1)},
        {"=SYD(1000,100,5,5.5)", E(FN_ERR_L_GE_P_GE_1)},
    });
}

// The depreciation of a period, as the definition walks it: 2 / life of
// the book value each period, what is left above the salvage once that
// would go below it, then nothing.
double ddb_walk(double cost, double salvage, int life, int period) {
    double value = cost, d = 0;
    for (int k = 1; k <= period; ++k) {
        if (value <= salvage) return 0;
        d = 2 * value / life;
        if (d <= 0) d = 0;
        if (value - d < salvage) d = value - salvage;
        value -= d;
    }
    return d;
}

// DDB of every period of assets with short and long lives, salvages of
// none, some and all the cost, and book values that land on the salvage,
// against the walk.
TEST_F(FinanceTest, DecliningBalanceOfEveryPeriodMatchesTheWalk) {
    struct Asset {
        double cost, salvage;
        int life;
    };
    const Asset assets[] = {{1000, 100, 5},  {2400, 300, 10},   {1000, 0, 1},        {1000, 100, 1},
                            {5000, 0, 2},    {5000, 10, 2},     {1000, 250, 4},      {1000, 1000, 3},
                            {7.5, 0.25, 3},  {0, 0, 4},         {123456.78, 1000, 37}, {1e6, 1, 120},
                            {300, 299.5, 7}, {1e-3, 1e-4, 9},   {99999.99, 0, 250},  {1e12, 5e11, 60}};
    for (const Asset& a : assets) {
        for (int period = 1; period <= a.life; ++period) {
            char formula[128];
            std::snprintf(formula, sizeof formula, "=DDB(%.17g,%.17g,%d,%d)", a.cost, a.salvage, a.life, period);
            SCOPED_TRACE(formula);
            Value v = eval(formula);
            ASSERT_EQ(v.tag, VAL_NUMBER) << describe_value(v);
            const double walked = ddb_walk(a.cost, a.salvage, a.life, period);
            EXPECT_NEAR(v.number, walked, 1e-12 * a.cost);
        }
    }
}

// A life of two thousand million periods is worked out at once; the last
// period takes 2 / life of the cost times (1 - 2 / life)^(life - 1), close
// to e^-2 of it.
TEST_F(FinanceTest, DecliningBalanceOfAVeryLongLifeNeedsNoWalk) {
    const auto start = std::chrono::steady_clock::now();
    check_all({
        {"=DDB(1000,0,2000000000,2000000000)", near_result(1000 * 1e-9 * std::exp(-2.0), 1e-15)},
        {"=DDB(1000,0,2000000000,1)", number_result(1e-6)},
        {"=DDB(1000,500,2000000000,2000000000)", Exact(0)},
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
}

TEST_F(FinanceTest, CashFlows) {
    check_all({
        {"=NPV(0.1,A1..A2)", number_result(200)},
        {"=NPV(0,A1..A2)", Exact(231)},
        {"=NPV(\"x\",A1..A2)", E(FN_ERR_R_NUMERIC)},
        {"=NPV(-2,A1..A2)", E(FN_ERR_R_INT_GT_NEG_1)},
        {"=NPV(0.1,5)", E(FN_ERR_CF_RANGE)},
        {"=NPV(0.1,A1..B2)", E(FN_ERR_CF_COL_OR_ROW)},
        {"=NPV(0.1,1/0)", E(FN_ERR_DIV_0)},
        {"=IRR(0.1,B1..B2)", near_result(0.1, 1e-9)},
        {"=IRR(0,B1..B2)", near_result(0.1, 1e-9)},
        {"=IRR(0.1,B1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=IRR(0.1,B1..B1)", E(FN_ERR_2_CASH_FLOWS)},
        {"=IRR(0.1,C1..C3)", E(FN_ERR_NO_REAL_ROOT)},
        {"=IRR(0.1,D1..D3)", E(FN_ERR_NO_REAL_ROOT)},
        {"=IRR(0.1,E1..E2)", E(FN_ERR_R_LT_M1)},
        {"=IRR(\"g\",B1..B2)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
    // Blank cells count as zero flows: -100, 0, 121 at 10%.
    number(1, 6, -100);
    number(3, 6, 121);
    check({"=IRR(0.05,G1..G3)", near_result(0.1, 1e-9)});
}

// Every row of the function table has its entry in place.
TEST(FunctionTableWalk, EveryRowIsBuilt) {
    ASSERT_NE(find_builtin("ABS"), nullptr);  // installs the entries
    std::vector<std::string> not_built;
    int rows = 0;
    for (const BuiltinFunction& row : builtin_functions) {
        ++rows;
        if (row.entry == builtin_not_installed) not_built.push_back(row.name);
    }
    EXPECT_EQ(rows, 191);
    EXPECT_TRUE(not_built.empty()) << "not built: " << ::testing::PrintToString(not_built);
}

}  // namespace
