// Tick values of every method and the texts of tick labels.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "charts/axes.h"
#include "charts/geometry.h"
#include "charts/graph_instance.h"
#include "model/cell_text.h"
#include "model/date.h"
#include "model/qlg_error.h"

namespace {

// Checks how axis limits turn into tick values on plain, logarithmic, date and time axes, then how
// numbers become label texts, and last how boxes without extent are scaled or widened. The tick
// tests go through one wrapper that gathers the results of choose_ticks and confirms that the
// count agrees with the list. Equal limits recur because a range of zero gives no step by itself.
struct Ticks {
    int count = 0;
    double step = 0, first = 0, last = 0;
    std::vector<double> values;
};

// The count goes in as the wish and comes back as the number chosen; the tests give one only
// together with automatic 0. On a logarithmic axis the limits and the values are base-10
// logarithms.
Ticks ticks(double low, double high, int log = 0, int format = NUMBER_FORMAT_GENERAL, int automatic = 1,
            int requested = 0) {
    Ticks t;
    t.count = requested;
    choose_ticks(log, format, automatic, low, high, 10.0, &t.count, &t.step, &t.first, &t.last, &t.values);
    EXPECT_EQ(static_cast<size_t>(t.count), t.values.size());
    return t;
}

// The tolerance grows with the value: 1e-9 at 0 and about 1e-6 at 1000. The size check must be
// fatal, since the loop indexes got by the length of want.
void expect_values(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << what << " #" << i;
}

// The outer ticks are multiples of the step that enclose the limits: with step 2, 7.3 is carried
// to 8, and with step 1 the range -1.7 to 2.2 becomes -2 to 3.
TEST(Ticks, LinearOneTwoFiveSteps) {
    const struct {
        double low, high;
        std::vector<double> want;
    } cases[] = {
        {0, 7.3, {0, 2, 4, 6, 8}},
        {0, 0.93, {0, 0.5, 1}},
        {0, 100, {0, 50, 100}},
        {0, 45, {0, 10, 20, 30, 40, 50}},
        {3, 3, {2.5, 3, 3.5}},          // equal limits widened by half a unit
        {-1.7, 2.2, {-2, -1, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) expect_values(ticks(c.low, c.high).values, c.want, std::to_string(c.high));
}

TEST(Ticks, ATickNextToZeroIsExactlyZero) {
    // 0.1 steps from -0.3: the fourth tick is -0.3 + 3 * 0.1, about 5.5e-17.
    const Ticks t = ticks(-0.3, 0.2, 0, NUMBER_FORMAT_GENERAL, 0, 6);
    ASSERT_EQ(t.values.size(), 6u);
    // Compared exactly, because a tolerance would accept the tiny leftover that must not reach the
    // label.
    EXPECT_EQ(t.values[3], 0.0);
    char text[64];
    gr_number_to_string(0, -1, t.values[3], text, sizeof text);
    EXPECT_STREQ(text, "0");
}

// Here the limits themselves are the end ticks: five ticks make four steps, (10 - 2) / 4 = 2.
// Equal limits are widened by half a unit on each side, so three ticks lie 0.5 apart.
TEST(Ticks, EqualDivisionWithARequestedCount) {
    expect_values(ticks(2, 10, 0, NUMBER_FORMAT_GENERAL, 0, 5).values, {2, 4, 6, 8, 10}, "five");
    expect_values(ticks(4, 4, 0, NUMBER_FORMAT_GENERAL, 0, 3).values, {3.5, 4, 4.5}, "flat");
}

TEST(Ticks, ALargeConstantSeriesStillGetsSeparateTicks) {
    // Half a unit is lost in single precision above 2^24.
    for (double v : {1e8, 3e9, -7e12}) {
        const Ticks t = ticks(v, v);
        ASSERT_GE(t.values.size(), 3u) << v;
        EXPECT_GT(t.step, 0) << v;
        // Compared in single precision, where neighbouring values near 1e8 are 8 apart: 1e8 - 0.5
        // and 1e8 + 0.5 would both become 1e8.
        EXPECT_GT(static_cast<float>(t.last), static_cast<float>(t.first)) << v;
        const Ticks exact = ticks(v, v, 0, NUMBER_FORMAT_GENERAL, 0, 4);
        EXPECT_GT(exact.step, 0) << v;
    }
}

TEST(Ticks, LogarithmicDecadesAndOneTwoFive) {
    std::vector<double> want;
    for (double v : {2.0, 5.0, 10.0, 20.0, 50.0}) want.push_back(std::log10(v));
    expect_values(ticks(std::log10(2.0), std::log10(30.0), 1).values, want, "2..30");
    expect_values(ticks(0, 4, 1).values, {0, 1, 2, 3, 4}, "1..10000");
    // A requested count on a subdivided axis adds 1-2-5 places at both ends.
    const Ticks more = ticks(std::log10(2.0), std::log10(30.0), 1, NUMBER_FORMAT_GENERAL, 0, 7);
    // The five automatic places from 2 to 50 gain 1 below and 100 above, which makes seven.
    EXPECT_EQ(more.count, 7);
    EXPECT_NEAR(more.values.front(), 0.0, 1e-9);             // 1
    EXPECT_NEAR(more.values.back(), 2.0, 1e-9);              // 100
}

TEST(Ticks, DatesByDaysWeeksMonthsAndYears) {
    const DateSerial jan3 = date_serial(2024, 1, 3);
    // 45 days: weekly from the 1st of January.
    const Ticks weeks = ticks(jan3, jan3 + 45, 0, DATE_FORMAT_DD_MMM_YY);
    ASSERT_FALSE(weeks.values.empty());
    EXPECT_EQ(weeks.values.front(), date_serial(2024, 1, 1));
    for (size_t i = 1; i < weeks.values.size(); ++i) EXPECT_EQ(weeks.values[i] - weeks.values[i - 1], 7);
    // Together these two say that the last tick is the first weekly place at or after the end: the
    // limit lies 47 days after 1 January and the tick 49 days after it.
    EXPECT_GE(weeks.values.back(), jan3 + 45);
    EXPECT_LT(weeks.values.back() - 7, jan3 + 45);
    // The step is 0 although these ticks lie 7 days apart, so their positions have to come from
    // the values.
    EXPECT_EQ(weeks.step, 0);
    // Up to ten days: every day.
    expect_values(ticks(jan3, jan3 + 4, 0, DATE_FORMAT_YYYY_MM_DD).values,
                  {double(jan3), double(jan3 + 1), double(jan3 + 2), double(jan3 + 3), double(jan3 + 4)}, "days");
    // A quarter of a year: the 1st of each month.
    const Ticks months = ticks(date_serial(2024, 2, 10), date_serial(2024, 5, 20), 0, DATE_FORMAT_MMM_YY);
    expect_values(months.values,
                  {double(date_serial(2024, 2, 1)), double(date_serial(2024, 3, 1)), double(date_serial(2024, 4, 1)),
                   double(date_serial(2024, 5, 1)), double(date_serial(2024, 6, 1))},
                  "months");
    // Six years: January 1st every second year.
    const Ticks years = ticks(date_serial(2019, 6, 1), date_serial(2025, 3, 1), 0, DATE_FORMAT_YYYY_MM_DD);
    expect_values(years.values,
                  {double(date_serial(2018, 1, 1)), double(date_serial(2020, 1, 1)), double(date_serial(2022, 1, 1)),
                   double(date_serial(2024, 1, 1)), double(date_serial(2026, 1, 1))},
                  "years");
    // Manual ticks on a date axis divide it equally.
    EXPECT_EQ(ticks(jan3, jan3 + 45, 0, DATE_FORMAT_DD_MMM_YY, 0, 4).step, 15);
}

TEST(Ticks, TimesOfDay) {
    // Times are fractions of a day, so 600 minutes means 10:00. The ends are carried outwards to
    // multiples of the step: 650 becomes 660 for quarter hours, and 11:00, minute 660, becomes 720
    // for steps of 120.
    const double minute = 1.0 / 1440;
    const struct {
        double low, high;
        double step;  // in minutes
        double first, last;
    } cases[] = {
        {600 * minute, 650 * minute, 15, 600, 660},   // 50 minutes: quarter hours
        {600 * minute, 607 * minute, 1, 600, 607},    // 7 minutes: every minute
        {6 * 60 * minute, 11 * 60 * minute, 120, 360, 720},  // 5 hours: every two hours
    };
    for (const auto& c : cases) {
        const Ticks t = ticks(c.low, c.high, 0, TIME_FORMAT_HH_MM);
        EXPECT_NEAR(t.step / minute, c.step, 1e-6) << c.step;
        EXPECT_NEAR(t.first / minute, c.first, 1e-6) << c.step;
        EXPECT_NEAR(t.last / minute, c.last, 1e-6) << c.step;
    }
}

TEST(TickLabels, NumbersAsTexts) {
    // With decimals -1 only the digits needed are written; in scientific form a given count
    // applies to the part before the power of ten. A million takes that form even without the
    // flag. The braces are text markup that raises the exponent.
    const struct {
        int scientific, decimals;
        double value;
        const char* text;
    } cases[] = {
        {0, -1, 2.5, "2.5"},          {0, 2, 2.5, "2.50"},          {0, 0, 1000, "1000"},
        {1, -1, 1500, "1.5x10^{3}"},  {1, -1, 1000000, "1x10^{6}"}, {1, 2, 2e6, "2.00x10^{6}"},
        {0, -1, 1e6, "1x10^{6}"},     {1, -1, 2.5e-7, "2.5x10^{-7}"},
    };
    for (const auto& c : cases) {
        char text[64];
        gr_number_to_string(c.scientific, c.decimals, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(TickLabels, OddCharactersAreReported) {
    set_quiet_error_reporting(1);
    char text[64];
    gr_number_to_string(0, -1, INFINITY, text, sizeof text);
    EXPECT_EQ(last_reported_message(), GR_BAD_NUM_STRING);
    set_quiet_error_reporting(0);
}

TEST(TickLabels, DecimalsAreSharedAndScientificNotationFollowsTheEnds) {
    // The value that needs the most decimals decides for all: 0.25 needs two, so 0 and 1 get two
    // as well. In the scientific case the millions count as 1 and 2, which need none.
    EXPECT_EQ(label_decimals({0, 0.5, 1, 1.5}, 0), 1);
    EXPECT_EQ(label_decimals({0, 0.25, 1}, 0), 2);
    EXPECT_EQ(label_decimals({10, 20}, 0), 0);
    EXPECT_EQ(label_decimals({1e6, 2e6}, 1), 0);
    EXPECT_TRUE(is_sci_notate(1e6));
    EXPECT_FALSE(is_sci_notate(999999));
}

TEST(MapBoxToBox, AFlatWorldBoxLandsInTheMiddle) {
    BoundingBox window;
    // The window's y runs from 190 to 10, which turns the picture over and makes m.e negative. Its
    // middle is (10 + 190) / 2 = 100 on both axes.
    window.minimum = {10, 190, 0, VECTOR_VALID};
    window.maximum = {190, 10, 0, VECTOR_VALID};
    window.valid = 1;
    const struct {
        float low_x, high_x, low_y, high_y;
    } worlds[] = {{5, 5, 0, 10}, {1e8f, 1e8f, 2e9f, 2e9f}, {-3, 7, 4, 4}};
    for (const auto& w : worlds) {
        BoundingBox world;
        world.minimum = {w.low_x, w.low_y, 0, VECTOR_VALID};
        world.maximum = {w.high_x, w.high_y, 0, VECTOR_VALID};
        world.valid = 1;
        Matrix2D m;
        map_box_to_box(&world, &window, &m);
        ASSERT_TRUE(std::isfinite(m.a) && std::isfinite(m.e) && std::isfinite(m.c) && std::isfinite(m.f));
        Vector3 low = world.minimum, p;
        transform_vector(&m, &low, &p);
        // Single precision places values of 1e8 and more only roughly, but
        // inside the window.
        const float tolerance = std::fabs(w.low_x) > 1e6f ? 90.0f : 1.0f;
        if (w.low_x == w.high_x) EXPECT_NEAR(p.x, 100, tolerance) << w.low_x;
        else EXPECT_NEAR(p.x, 10, 1e-3);
        if (w.low_y == w.high_y) EXPECT_NEAR(p.y, 100, tolerance) << w.low_y;
        else EXPECT_NEAR(p.y, 190, 1e-3);  // window y grows downwards
        EXPECT_LT(m.e, 0);
        EXPECT_GT(m.a, 0);
    }
}

TEST(EnsureBoxExtent, FlatSidesOfLargeValuesAreWidened) {
    BoundingBox box;
    // No side has any extent. Half a unit is enough at 5 but vanishes at 2e9, where
    // single-precision values are 128 apart, so for the large sides only a real difference is
    // asked for, not its size.
    box.minimum = box.maximum = {1e8f, 5, -2e9f, VECTOR_VALID};
    box.valid = 1;
    ensure_box_extent(&box);
    EXPECT_LT(box.minimum.x, box.maximum.x);
    EXPECT_EQ(box.minimum.y, 4.5f);
    EXPECT_EQ(box.maximum.y, 5.5f);
    EXPECT_LT(box.minimum.z, box.maximum.z);
}

}  // namespace
