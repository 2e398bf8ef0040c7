// The bond, coupon, bill, loan, depreciation, rate and dated cash-flow
// calculations, called directly in a real evaluation: each is put into the
// row of STRCAT, which takes any number of arguments of any kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "eval_fixture.h"
#include "formula/finance_fns2.h"
#include "model/date.h"
#include "model/qlg_error.h"

namespace {

// Evaluates at row 200, column 20, well away from the cells in columns A to D that the cash-flow
// test fills, so the evaluating cell is never part of its own ranges. Tests pass arguments as
// formula text: call() returns the raw value, expect() checks it against an outcome, and
// number_of() hands on a number for further arithmetic.
struct BondTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        eval_row = 200;
        eval_column = 20;
    }
    // The calculation applied to the arguments written as in a formula.
    Value call(FinanceEntry entry, const std::string& arguments) {
        // The override lasts until call() returns, so it covers the whole evaluation and STRCAT
        // then has its own entry back. A STRCAT written inside the arguments would run the
        // calculation as well.
        EntryOverride o("STRCAT", entry);
        return eval("=STRCAT(" + arguments + ")");
    }
    void expect(FinanceEntry entry, const std::string& arguments, const Expect& e) {
        // The case holds only a pointer to the argument text, which stays valid because arguments
        // outlives the check. check_result also frees the value.
        check_result(Case{arguments.c_str(), e}, call(entry, arguments));
    }
    // The value is freed here, so the caller owns nothing. A result that is not a number records a
    // failure and yields NAN, which makes the later near and ordering checks fail too instead of
    // passing by chance.
    double number_of(FinanceEntry entry, const std::string& arguments) {
        Value v = call(entry, arguments);
        EXPECT_EQ(v.tag, VAL_NUMBER) << arguments << ": " << describe_value(v);
        double n = v.tag == VAL_NUMBER ? static_cast<double>(v.number) : NAN;
        free_value(&v);
        return n;
    }
    // All the digits of a number, for passing a result on.
    static std::string num(double x) {
        char text[64];
        // Seventeen significant digits are enough to read the same double back, so a computed
        // price can be fed to the inverse calculation without loss.
        std::snprintf(text, sizeof text, "%.17g", x);
        return text;
    }
    // The date goes into the formula as its plain serial number, so no date function of the
    // formula language takes part in the test.
    static std::string date(int y, int m, int d) { return std::to_string(date_serial(y, m, d)); }
};

// The schedule is counted back from the maturity, not forward from the settlement. With two
// coupons a year, 15 April 2001 gives 15 October 2000, 15 April 2000 and 15 October 1999; the
// first three of these four dates lie after the settlement, hence the count of 3.
TEST_F(BondTest, CouponSchedules) {
    std::string s = date(2000, 1, 15), m = date(2001, 4, 15);
    expect(coupon_count, s + "," + m + ",2", exact_result(3));
    // Quarterly: 3-month steps back from the maturity.
    std::string s2 = date(2000, 2, 1);
    // The coupons left are those of April, July and October 2000 and of January and April 2001.
    expect(coupon_count, s2 + "," + m + ",4", exact_result(5));
    expect(previous_coupon_date, s2 + "," + m + ",4", exact_result(date_serial(2000, 1, 15)));
    expect(next_coupon_date, s2 + "," + m + ",4", exact_result(date_serial(2000, 4, 15)));
    // A settlement on a coupon date: that date is the previous one.
    expect(previous_coupon_date, s + "," + m + ",4", exact_result(date_serial(2000, 1, 15)));
    // The same settlement is no coupon date at two a year, so the previous coupon falls back to
    // October 1999.
    expect(previous_coupon_date, s + "," + m + ",2", exact_result(date_serial(1999, 10, 15)));
    expect(next_coupon_date, s + "," + m + ",2", exact_result(date_serial(2000, 4, 15)));
    // Basis 0 counts six months of 30 days. Basis 1 on the next line counts the real days from 15
    // October 1999 to 15 April 2000, which are 183 with the leap day.
    expect(coupon_period_days, s + "," + m + ",2,0", exact_result(180));
    expect(coupon_period_days, s + "," + m + ",2,1", exact_result(date_serial(2000, 4, 15) - date_serial(1999, 10, 15)));
    // With the basis left out the result is that of 30-day months: three months on either side of
    // the settlement, 90 days each.
    expect(coupon_days_before_settlement, s + "," + m + ",2", exact_result(90));
    expect(coupon_days_to_next, s + "," + m + ",2", exact_result(90));
    // Real days from 15 January to 15 April 2000: 16 + 29 + 31 + 15 = 91.
    expect(coupon_days_to_next, s + "," + m + ",2,1", exact_result(91));
    // A day 31 is shown as 30.
    expect(next_coupon_date, date(2000, 1, 15) + "," + date(2001, 1, 31) + ",2", exact_result(date_serial(2000, 1, 30)));
    expect(coupon_count, s + "," + m + ",3", error_result(FN_ERR_INVALID_FQ));
    // A basis of 3.5 is refused rather than cut down to 3.
    expect(coupon_count, s + "," + m + ",2,3.5", error_result(FN_ERR_INVALID_BASIS));
    expect(coupon_count, s + "," + m + ",2,4", error_result(FN_ERR_INVALID_BASIS));
    expect(coupon_count, m + "," + s + ",2", error_result(FN_ERR_SDT_GE_MDT));
    expect(coupon_count, "1," + m + ",2", error_result(FN_ERR_INVALID_DATE));
    expect(coupon_count, s + "," + m, error_result(FN_ERR_ARG_CNT_WRONG));
    expect(coupon_count, s + ",\"x\",2", error_result(FN_ERR_ARG_NUMERIC));
}

TEST_F(BondTest, PricesAndYields) {
    std::string s = date(2008, 2, 15), m = date(2017, 11, 15);
    // The arguments are settlement, maturity, coupon rate, yield, redemption, coupons a year and
    // basis. The yield of 6.5% exceeds the coupon of 5.75%, so the price must come out below 100.
    double price = number_of(bond_price_per_100, s + "," + m + ",0.0575,0.065,100,2,0");
    EXPECT_NEAR(price, 94.63, 0.05);  // a bond a little below par
    // Price and yield are inverses: the price just computed must lead back to the yield it was
    // made from.
    double y = number_of(bond_yield, s + "," + m + ",0.0575," + num(price) + ",100,2,0");
    EXPECT_NEAR(y, 0.065, 1e-6);
    // At par with no accrued part, the yield is the coupon.
    EXPECT_NEAR(number_of(bond_yield, date(2008, 5, 15) + "," + m + ",0.0575,100,100,2,0"), 0.0575, 1e-7);
    // A price of 0 is never reached: refused at once.
    expect(bond_yield, s + "," + m + ",0.0575,0,100,2,0", error_result(FN_ERR_NEG_FINA_ARG));
    expect(bond_yield, s + "," + m + ",0.0575,-1,100,2,0", error_result(FN_ERR_NEG_FINA_ARG));
    // A price no yield below 10000% comes down to.
    expect(bond_yield, date(2017, 5, 15) + "," + m + ",0.05,1e-300,100,2,0", error_result(FN_ERR_NO_REAL_ROOT));
    // The bond runs for nine and three quarter years, and its coupons pull the duration below
    // that. Only a rough band is checked here, while the next check ties the modified duration to
    // this value exactly.
    double d = number_of(bond_duration, s + "," + m + ",0.0575,0.065,2,0");
    EXPECT_GT(d, 6);
    EXPECT_LT(d, 8);
    // The divisor is one plus the yield per coupon period: 1 + 0.065 / 2 = 1.0325.
    EXPECT_NEAR(number_of(modified_bond_duration, s + "," + m + ",0.0575,0.065,2,0"), d / 1.0325, 1e-12);

    std::string issue = date(2007, 11, 11), first = date(2008, 3, 1);
    // The settlement of 15 January 2008 lies between the issue and the first coupon, as the odd
    // first period requires. The yield is then recovered from the price.
    double odd = number_of(odd_first_period_price,
                           date(2008, 1, 15) + "," + m + "," + issue + "," + first + ",0.0575,0.065,100,2,0");
    EXPECT_NEAR(number_of(odd_first_period_yield, date(2008, 1, 15) + "," + m + "," + issue + "," + first +
                                                     ",0.0575," + num(odd) + ",100,2,0"),
                0.065, 1e-6);
    // Settling on 1 April 2008, after the first coupon of 1 March, is refused.
    expect(odd_first_period_price, date(2008, 4, 1) + "," + m + "," + issue + "," + first + ",0.05,0.06,100,2",
           error_result(FN_ERR_ODD1));
    expect(odd_first_period_yield, date(2008, 1, 15) + "," + m + "," + issue + "," + first + ",0.05,0,100,2",
           error_result(FN_ERR_NEG_FINA_ARG));
    std::string last = date(2017, 6, 15);
    // Here the settlement lies between the last coupon, 15 June 2017, and the maturity, and the
    // yield of 0.05 must again survive the way through the price.
    double odd_last = number_of(odd_last_period_price, date(2017, 8, 1) + "," + m + "," + last + ",0.06,0.05,100,2");
    EXPECT_NEAR(number_of(odd_last_period_yield,
                          date(2017, 8, 1) + "," + m + "," + last + ",0.06," + num(odd_last) + ",100,2"),
                0.05, 1e-6);
    // The maturity is passed as the last coupon date too, which leaves no last period.
    expect(odd_last_period_price, date(2017, 8, 1) + "," + m + "," + m + ",0.06,0.05,100,2",
           error_result(FN_ERR_ODD2));
}

TEST_F(BondTest, BillsDiscountsAndMaturityInterest) {
    std::string s = date(2008, 3, 31), m90 = std::to_string(date_serial(2008, 3, 31) + 90);
    // Bills use a 360-day year: 100 * (1 - 0.05 * 90 / 360) = 98.75. The yield on the next line
    // relates the gain of 1.25 to the price paid, over a quarter of a year.
    expect(bill_price, s + "," + m90 + ",0.05", number_result(98.75));
    expect(bill_yield, s + "," + m90 + ",98.75", number_result((1 - 0.9875) / 0.25 / 0.9875));
    // The factor 1.01388... is 365 / 360, which turns the 360-day rate into one for a 365-day
    // year.
    expect(bill_equivalent_yield, s + "," + m90 + ",0.05", number_result(0.05 / (1 - 0.0125) * 1.0138888888888888));
    // Thirteen months is too long for a bill.
    expect(bill_price, s + "," + date(2009, 4, 30) + ",0.05", error_result(FN_ERR_INVALID_TBILL));
    expect(bill_price, s + "," + m90, error_result(FN_ERR_ARG_CNT_WRONG));
    std::string a = date(2008, 1, 1), b = date(2008, 7, 1);  // half a year by 30/360
    // The discount is measured against the redemption: 2.5 / 100 over half a year gives 0.05. The
    // yield two lines below measures it against the price instead and comes out higher.
    expect(discount_rate, a + "," + b + ",97.5,100", near_result(0.05, 1e-15));
    expect(discounted_price, a + "," + b + ",0.05,100", number_result(97.5));
    expect(discount_yield, a + "," + b + ",97.5,100", number_result((100 / 97.5 - 1) / 0.5));
    // Solves the discount for the redemption: 97.5 / (1 - 0.05 * 0.5) = 100.
    expect(amount_received_at_maturity, a + "," + b + ",97.5,0.05", number_result(100));
    expect(interest_rate_of_investment, a + "," + b + ",97.5,100", number_result((2.5 / 97.5) / 0.5));
    expect(discount_rate, b + "," + a + ",97.5,100", error_result(FN_ERR_SDT_GE_MDT));
    expect(discount_rate, a + "," + b + ",-97.5,100", error_result(FN_ERR_NEG_FINA_ARG));
    std::string issue = date(2007, 7, 1);
    double p = number_of(price_at_maturity_interest, a + "," + b + "," + issue + ",0.06,0.06");
    EXPECT_NEAR(number_of(yield_at_maturity_interest, a + "," + b + "," + issue + ",0.06," + num(p)), 0.06,
                1e-9);
    // Issue and settlement are swapped, so the security would be settled before it was issued.
    expect(price_at_maturity_interest, issue + "," + b + "," + a + ",0.06,0.06", error_result(FN_ERR_IDT_GT_SDT));
    expect(accrued_interest_at_maturity, issue + "," + a + ",0.1,1000", number_result(50));
    expect(accrued_interest_at_maturity, a + "," + issue + ",0.1,1000", error_result(FN_ERR_IDT_GT_SDT));
    // Half a 30/360 year at 10% on 1000 paid twice a year: one coupon of 50.
    expect(accrued_periodic_interest, issue + "," + date(2008, 7, 1) + "," + a + ",0.1,1000,2", number_result(50));
    // The same mistake, an issue after the settlement, is reported under a different error here
    // than by accrued_interest_at_maturity above.
    expect(accrued_periodic_interest, a + "," + date(2008, 7, 1) + "," + issue + ",0.1,1000,2",
           error_result(FN_ERR_SDT_GE_MDT));
}

TEST_F(BondTest, LoansAndDepreciation) {
    // 125000 over 30 years at 9% a year, months 13..24.
    expect(cumulative_interest_paid, "0.0075,360,125000,13,24,0", near_result(11135.23213, 1e-4));
    // Interest and principal are both positive, and together they make the twelve level payments
    // of the year, about 12069.34.
    expect(cumulative_principal_paid, "0.0075,360,125000,13,24,0", near_result(934.1071234, 1e-6));
    expect(cumulative_interest_paid, "0.0075,360,125000,0,24,0", error_result(FN_ERR_SP_LS_1));
    // The start of 2 is also after the end of 0, so this shows that the end is tested against 1
    // before the two are compared.
    expect(cumulative_interest_paid, "0.0075,360,125000,2,0,0", error_result(FN_ERR_EP_LS_1));
    expect(cumulative_interest_paid, "0.0075,360,125000,5,4,0", error_result(FN_ERR_SP_GT_EP));
    // Over the full term the principal parts must add up to the loan itself.
    double all = number_of(cumulative_principal_paid, "0.01,12,1000,1,12,0");
    EXPECT_NEAR(all, 1000, 1e-9);
    EXPECT_NEAR(number_of(period_interest_payment, "0.01,1,12,1000,0"), 10, 1e-9);
    // The payment is level, so interest and principal add up to the same sum in periods 1 and 2;
    // the 10 is the first period's interest, 1% of 1000.
    EXPECT_NEAR(number_of(period_principal_payment, "0.01,1,12,1000,0") + 10,
                number_of(period_principal_payment, "0.01,2,12,1000,0") + number_of(period_interest_payment,
                                                                                     "0.01,2,12,1000,0"),
                1e-9);
    // The rate is 1 - (100 / 1000)^(1/5) = 0.36904, rounded to three places: 0.369. The second
    // year applies it to the remaining 631, and a first year of 6 months takes half.
    expect(fixed_declining_depreciation, "1000,100,5,1", number_result(369));
    expect(fixed_declining_depreciation, "1000,100,5,2", number_result(0.369 * 631));
    expect(fixed_declining_depreciation, "1000,100,5,1,6", number_result(369 * 0.5));
    expect(fixed_declining_depreciation, "1000,100,5,6", error_result(FN_ERR_L_GE_P_GE_1));
    expect(fixed_declining_depreciation, "100,1000,5,1", error_result(FN_ERR_C_GE_S_GE_0));
    expect(fixed_declining_depreciation, "\"x\",100,5,1", error_result(FN_ERR_IMPROP_ARG_TYPE));
    // The rate is twice the straight-line one, 2 / 5 = 0.4. Year one takes 400 of 1000 and year
    // two 240 of the remaining 600, so 0 to 2 gives 640 and 1 to 2 gives 240.
    expect(declining_depreciation_between, "1000,100,5,0,1", number_result(400));
    expect(declining_depreciation_between, "1000,100,5,0,2", number_result(640));
    expect(declining_depreciation_between, "1000,100,5,1,2", number_result(240));
    expect(declining_depreciation_between, "1000,100,5,2,1", error_result(FN_ERR_SP_GT_EP));
    expect(declining_depreciation_between, "1000,100,5,0,6", error_result(FN_ERR_L_GE_P_GE_1));
}

TEST_F(BondTest, RatesAndPriceNotation) {
    // The digits after the point are a numerator: 1.02 in sixteenths means 1 + 2 / 16 = 1.125.
    expect(fraction_to_decimal_price, "1.02,16", number_result(1.125));
    expect(decimal_to_fraction_price, "1.125,16", number_result(1.02));
    // The numerator has as many digits as the denominator, so .1 reads as 10 and not as 1: 1 + 10
    // / 32 = 1.3125.
    expect(fraction_to_decimal_price, "1.1,32", number_result(1 + 0.1 * 100 / 32));
    expect(fraction_to_decimal_price, "0,16", error_result(FN_ERR_NEG_FINA_ARG));
    expect(fraction_to_decimal_price, "1.02,0.5", error_result(FN_ERR_FRAC_LE_0));
    // The two directions report a text argument under different errors, and both are fixed here.
    expect(fraction_to_decimal_price, "\"x\",16", error_result(FN_ERR_IMPROP_ARG_TYPE));
    expect(decimal_to_fraction_price, "\"x\",16", error_result(FN_ERR_ARG_NUMERIC));
    // Twelve periods of 1% compound to 1.01^12 - 1; nominal_rate must undo this.
    expect(effective_rate, "0.12,12", near_result(0.126825, 1e-6));
    expect(nominal_rate, "0.126825030131970,12", near_result(0.12, 1e-12));
    expect(effective_rate, "0,12", error_result(FN_ERR_INTR_LE_0));
    expect(effective_rate, "0.12,0.5", error_result(FN_ERROR_NPERY_LS_1));
    expect(nominal_rate, "\"x\",12", error_result(FN_ERR_ARG_NUMERIC));
}

TEST_F(BondTest, CashFlowRanges) {
    // A1..A6: -120000, 39000, 30000, 21000, 37000, 46000
    const double flows[] = {-120000, 39000, 30000, 21000, 37000, 46000};
    // Rows count from 1 and columns from 0, so i = 0 fills A1.
    for (int i = 0; i < 6; ++i) number(i + 1, 0, flows[i]);
    expect(modified_internal_rate, "A1..A6,0.1,0.12", near_result(0.126094, 1e-6));
    // Without A1 no flow is negative, and the rate needs both an outlay and returns.
    expect(modified_internal_rate, "A2..A6,0.1,0.12", error_result(FN_ERR_MIRR_CF));
    expect(modified_internal_rate, "A1..B6,0.1,0.12", error_result(FN_ERR_CF_COL_OR_ROW));
    expect(modified_internal_rate, "5,0.1,0.12", error_result(FN_ERR_CF_RANGE));
    // B1..B3 rates: 1000 grown by 10%, 20%, 30%.
    number(1, 1, 0.1);
    number(2, 1, 0.2);
    number(3, 1, 0.3);
    expect(future_value_by_schedule, "1000,B1..B3", number_result(1000 * 1.1 * 1.2 * 1.3));
    // A plain number stands for a schedule of a single rate.
    expect(future_value_by_schedule, "1000,0.5", number_result(1500));
    expect(future_value_by_schedule, "\"x\",B1..B3", error_result(FN_ERR_ARG_NUMERIC));
    // Dated flows: C1..C3 values, D1..D3 dates a year apart.
    number(1, 2, -1000);
    number(2, 2, 0);
    number(3, 2, 1210);
    number(1, 3, date_serial(2001, 1, 1));
    // The day taken off makes up for the first day being counted: 1 January to 31 December 2001 is
    // then 365 days, one full year, and D3 ends the second.
    number(2, 3, date_serial(2002, 1, 1) - 1);
    number(3, 3, date_serial(2003, 1, 1) - 1);
    // At rate 0 nothing is discounted, which leaves the sum -1000 + 0 + 1210.
    expect(dated_net_present_value, "0,C1..C3,D1..D3", number_result(210));
    double x = number_of(dated_internal_rate, "0.05,C1..C3,D1..D3");
    // Fractions count the first day too: the first flow lies 1/365 year in.
    EXPECT_NEAR(x, std::pow(1.21, 1 / (2 - 1 / 365.0)) - 1, 1e-9);
    // The internal rate is by definition the one that brings the net present value to zero.
    expect(dated_net_present_value, num(x) + ",C1..C3,D1..D3", near_result(0, 1e-6));
    expect(dated_net_present_value, "\"r\",C1..C3,D1..D3", error_result(FN_ERR_R_NUMERIC));
    expect(dated_net_present_value, "-2,C1..C3,D1..D3", error_result(FN_ERR_R_INT_GT_NEG_1));
    expect(dated_internal_rate, "-1,C1..C3,D1..D3", error_result(FN_ERR_R_LT_M1));
    expect(dated_net_present_value, "0,C1..C3,D1..D2", error_result(FN_ERR_VA_DT_DIMS));
    expect(dated_net_present_value, "0,C1..C3,5", error_result(FN_ERR_CF_RANGE));
    expect(dated_net_present_value, "0,C1..D3,D1..D3", error_result(FN_ERR_CF_COL_OR_ROW));
    expect(dated_net_present_value, "0,C1..C3,C1..D2", error_result(FN_ERR_DT_COL_OR_ROW));
    // The last flow now lies a year before the first one, which is refused.
    number(3, 3, date_serial(2000, 1, 1));
    expect(dated_net_present_value, "0,C1..C3,D1..D3", error_result(FN_ERR_CF_DTS));
    // D3 still holds the early date set above, so this also shows that the text among the flows is
    // reported ahead of the bad date.
    text(2, 2, "none");
    expect(dated_net_present_value, "0,C1..C3,D1..D3", error_result(FN_ERR_NON_NUM_CASH_FL));
}

}  // namespace
