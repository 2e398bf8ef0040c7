// The built-in function table: its rows, their order, the lookup by name and
// the placeholder entry of built-ins not yet installed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "formula/builtin_registry.h"
#include "formula/functions.h"
#include "model/qlg_error.h"

namespace {

// Every name a formula can call, in byte order.
const char* const ALL_NAMES[] = {
    "@", "ABS", "ACOS", "ACOSH", "ALARM", "AND", "ANNOTATE", "ASIN", "ASINH", "ATAN",
    "ATAN2", "ATANH", "AVG", "CAVG", "CCOUNT", "CEIL", "CELLREF", "CHAR", "CHOOSE", "CLEAN",
    "CMAX", "CMIN", "CODE", "COL", "COLS", "CORR", "COS", "COSH", "COUNT", "CSTD",
    "CSTDS", "CSUM", "CTERM", "CVAR", "CVARS", "DATE", "DATEVALUE", "DAY", "DDB", "DEGREES",
    "DET", "DFT", "DOT", "EDATE", "EIGEN", "EOMONTH", "ERF", "ERFC", "EXACT", "EXP",
    "F", "FACT", "FALSE", "FFT", "FILEEXISTS", "FIND", "FLOOR", "FORECAST", "FORMAT", "FRAC",
    "FREQUENCY", "FTEST", "FV", "GAMMA", "GMEAN", "GRAND", "HEXTONUM", "HLOOKUP", "HMEAN", "HOUR",
    "IF", "INIT", "INT", "INTERP2D", "INTERP3D", "INVDFT", "INVERT", "INVFFT", "IRR", "ISERROR",
    "ISNUMBER", "ISSTRING", "LARGE", "LEFT", "LENGTH", "LINCOEF", "LINFIT", "LLS", "LN", "LNGAMMA",
    "LOG", "LOG10", "LOG2", "LOWER", "MATCH", "MAX", "MEDIAN", "MESSAGE", "MID", "MIN",
    "MINUTE", "MMUL", "MOD", "MODE", "MODULUS", "MONTH", "MSQ", "N", "NAND", "NETWORKDAYS",
    "NOR", "NOT", "NOW", "NPV", "NUMTOHEX", "OR", "PERCENTILE", "PERCENTRANK", "PERMUT", "PI",
    "PLS", "PMT", "POLY", "POLYCOEF", "POLYFIT", "PRODUCT", "PROPER", "PTTEST", "PV", "QUARTILE",
    "RADIANS", "RAND", "RANGEREF", "RANK", "RATE", "REGEX", "REPEAT", "REPLACE", "RIGHT", "RMS",
    "ROUND", "ROW", "ROWS", "S", "SALARM", "SECOND", "SIGMOID", "SIN", "SINH", "SLN",
    "SMALL", "SQRT", "SSE", "SSQ", "STD", "STDS", "STRCAT", "STRING", "STRLEN", "SUM",
    "SUMPRODUCT", "SYD", "T", "TAN", "TANH", "TERM", "TIME", "TIMEVALUE", "TODAY", "TRANSPOSE",
    "TREND", "TRIM", "TRUE", "TTEST", "TTEST2EV", "TTEST2UV", "UPPER", "VALUE", "VAR", "VARS",
    "VECLEN", "VLOOKUP", "VSUM", "WEEKDAY", "WORKDAY", "XHLOOKUP", "XOR", "XVALUE", "XVLOOKUP", "YEAR",
    "YEARFRAC"
};

// Neighbouring rows must be strictly ascending under strcmp, which rules out duplicates as well as
// disorder. Bytes decide, so "@" (0x40) stands before the letters, and LOG comes before LOG10 and
// LOG10 before LOG2, since a name's end sorts below any further character.
TEST(FunctionTable, HasAllRowsSortedAndUnique) {
    ASSERT_EQ(sizeof(builtin_functions) / sizeof(builtin_functions[0]), 191u);
    std::set<std::string> names;
    for (int i = 0; i < BUILTIN_FUNCTION_COUNT; ++i) {
        const BuiltinFunction& row = builtin_functions[i];
        // A null name has to end the test here, because the set insertion and strcmp below would
        // both read through it.
        ASSERT_NE(row.name, nullptr) << i;
        names.insert(row.name);
        if (i > 0) {
            EXPECT_LT(std::strcmp(builtin_functions[i - 1].name, row.name), 0)
                << builtin_functions[i - 1].name << " before " << row.name;
        }
    }
    // Reaching 191 distinct names also shows that BUILTIN_FUNCTION_COUNT, the loop bound, does not
    // stop short of the array's end.
    EXPECT_EQ(names.size(), 191u);
    // The next loop indexes ALL_NAMES with table positions, so a shorter list must end the test
    // before it is read past its end.
    ASSERT_EQ(sizeof(ALL_NAMES) / sizeof(ALL_NAMES[0]), 191u);
    for (int i = 0; i < BUILTIN_FUNCTION_COUNT; ++i) EXPECT_STREQ(builtin_functions[i].name, ALL_NAMES[i]);
}

TEST(FunctionTable, RowsAreWellFormed) {
    // A new argument type or result class has to be added to these sets as well, or each row using
    // it fails here.
    const std::set<uint32_t> types = {ARG_NUMBER, ARG_LIST,  ARG_TEXT,   ARG_STRING,
                                      ARG_CELL,   ARG_RANGE, ARG_MATRIX, ARG_ANY};
    const std::set<uint16_t> results = {RESULT_NUMBER, RESULT_STRING, RESULT_CELL,      RESULT_REFERENCE,
                                        RESULT_MATRIX, RESULT_ANY,    RESULT_ANNOTATION};
    for (const BuiltinFunction& row : builtin_functions) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.entry, nullptr);
        EXPECT_EQ(row.reserved[0], 0u);
        EXPECT_EQ(row.reserved[1], 0u);
        EXPECT_TRUE(results.count(row.result_class));
        // Code that loops up to descriptor_count, as FlagCountsAcrossTheTable does, stays inside
        // the descriptors array only while this bound holds.
        ASSERT_LE(row.descriptor_count, MAX_ARGUMENT_DESCRIPTORS);
        for (int i = 0; i < MAX_ARGUMENT_DESCRIPTORS; ++i) {
            uint32_t d = row.descriptors[i];
            // Slots past the count must be zero and skip the checks for used descriptors. In a row
            // with two descriptors, slots 0 and 1 are checked as types and the rest must be 0.
            if (i >= row.descriptor_count) {
                EXPECT_EQ(d, 0u) << "unused descriptor " << i;
                continue;
            }
            EXPECT_TRUE(types.count(descriptor_type(d))) << "descriptor " << i;
            // Clearing the three known flags leaves any other bit standing, so an undefined flag
            // makes the result nonzero.
            EXPECT_EQ(descriptor_flags(d) & ~uint32_t(ARG_LAZY | ARG_OPTIONAL | ARG_REPEATING), 0u);
            // The ban applies to one descriptor, not to the row. Lazy may join either flag: the
            // last descriptor of IF is lazy and optional, that of CHOOSE lazy and repeating.
            EXPECT_FALSE((descriptor_flags(d) & ARG_OPTIONAL) && (descriptor_flags(d) & ARG_REPEATING));
        }
    }
}

TEST(FunctionTable, LookupFindsEveryNameAndNothingElse) {
    for (const BuiltinFunction& row : builtin_functions) {
        // Comparing addresses requires the lookup to return the table's own row, not a copy or
        // another row with an equal name.
        EXPECT_EQ(find_builtin(row.name), &row) << row.name;
    }
    for (const char* name : ALL_NAMES) {
        const BuiltinFunction* row = find_builtin(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(row->name, name);
    }
    // Near misses of real names: "A" is only a prefix, "LOG1" falls between LOG and LOG10, "log"
    // and "Sum" differ in case, and "SUM " has a trailing blank. The empty string sorts before the
    // first row, "YEARFRACX" and "ZZZ" after the last.
    const char* unknown[] = {"NOSUCH", "", "A", "ZZZ", "LOG1", "log", "Sum", "SUM ", "@@", "YEARFRACX"};
    for (const char* name : unknown) EXPECT_EQ(find_builtin(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(find_builtin(nullptr), nullptr);
    // Both pointers must be non-null first: two failed lookups would compare equal below, and the
    // last check reads through one of them.
    ASSERT_NE(find_builtin("LOG"), nullptr);
    ASSERT_NE(find_builtin("LOG10"), nullptr);
    EXPECT_NE(find_builtin("LOG"), find_builtin("LOG10"));
    EXPECT_STREQ(find_builtin("LOG10")->name, "LOG10");
}

// The table is a writable global shared by the tests in the process, so the sort must really undo
// the swaps or later tests would meet a disordered table.
TEST(FunctionTable, SortRestoresTheOrder) {
    std::vector<std::string> before;
    for (const BuiltinFunction& row : builtin_functions) before.push_back(row.name);
    // Index 190 is the last of the 191 rows, so this swap moves both ends ("@" and YEARFRAC),
    // while the next one disturbs the middle.
    std::swap(builtin_functions[0], builtin_functions[190]);
    std::swap(builtin_functions[50], builtin_functions[100]);
    sort_builtin_table();
    for (int i = 0; i < BUILTIN_FUNCTION_COUNT; ++i) EXPECT_EQ(before[i], builtin_functions[i].name);
    EXPECT_STREQ(find_builtin("@")->name, "@");
}

// The length of descriptors doubles as the expected argument count, so an empty list, as for
// FALSE, demands a row without arguments.
struct ExpectedRow {
    const char* name;
    uint16_t result_class;
    std::vector<uint32_t> descriptors;
};

constexpr uint32_t d(uint32_t type, uint32_t flags = 0) { return make_descriptor(type, flags); }

TEST(FunctionTable, SpotCheckedRows) {
    const ExpectedRow rows[] = {
        {"@", RESULT_REFERENCE, {d(ARG_TEXT)}},
        {"ALARM", RESULT_ANY, {d(ARG_NUMBER), d(ARG_ANY, ARG_LAZY)}},
        {"ANNOTATE", RESULT_ANNOTATION,
         {d(ARG_TEXT), d(ARG_NUMBER), d(ARG_NUMBER), d(ARG_NUMBER, ARG_OPTIONAL), d(ARG_NUMBER, ARG_OPTIONAL)}},
        {"CAVG", RESULT_NUMBER, {d(ARG_RANGE, ARG_REPEATING), d(ARG_NUMBER, ARG_LAZY)}},
        {"CELLREF", RESULT_CELL, {d(ARG_NUMBER), d(ARG_NUMBER)}},
        {"CHOOSE", RESULT_ANY, {d(ARG_NUMBER), d(ARG_ANY, ARG_LAZY | ARG_REPEATING)}},
        {"COL", RESULT_NUMBER, {d(ARG_RANGE, ARG_OPTIONAL)}},
        {"COUNT", RESULT_NUMBER, {d(ARG_ANY, ARG_REPEATING)}},
        {"FALSE", RESULT_NUMBER, {}},
        {"FORECAST", RESULT_MATRIX, {d(ARG_NUMBER), d(ARG_MATRIX), d(ARG_MATRIX)}},
        {"IF", RESULT_ANY, {d(ARG_NUMBER), d(ARG_ANY, ARG_LAZY), d(ARG_ANY, ARG_LAZY | ARG_OPTIONAL)}},
        {"ISERROR", RESULT_NUMBER, {d(ARG_ANY, ARG_LAZY)}},
        {"PLS", RESULT_MATRIX, {d(ARG_MATRIX), d(ARG_MATRIX), d(ARG_NUMBER), d(ARG_NUMBER, ARG_OPTIONAL)}},
        {"POLY", RESULT_NUMBER, {d(ARG_NUMBER), d(ARG_LIST, ARG_REPEATING)}},
        {"REPLACE", RESULT_STRING, {d(ARG_STRING), d(ARG_NUMBER), d(ARG_NUMBER), d(ARG_STRING)}},
        {"XVALUE", RESULT_ANY, {d(ARG_STRING), d(ARG_CELL)}},
        {"YEARFRAC", RESULT_NUMBER, {d(ARG_NUMBER), d(ARG_NUMBER), d(ARG_NUMBER, ARG_OPTIONAL)}},
    };
    for (const ExpectedRow& expected : rows) {
        SCOPED_TRACE(expected.name);
        const BuiltinFunction* row = find_builtin(expected.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->result_class, expected.result_class);
        // Equal counts are needed before the loop, which takes its bound from the expected list
        // and indexes the row's array with it.
        ASSERT_EQ(row->descriptor_count, expected.descriptors.size());
        for (size_t i = 0; i < expected.descriptors.size(); ++i)
            EXPECT_EQ(row->descriptors[i], expected.descriptors[i]) << "descriptor " << i;
    }
}

TEST(FunctionTable, FlagCountsAcrossTheTable) {
    // Totals over the whole table: rows with a lazy, an optional and a
    // repeating descriptor, and rows without arguments.
    int lazy = 0, optional = 0, repeating = 0, none = 0;
    for (const BuiltinFunction& row : builtin_functions) {
        uint32_t flags = 0;
        // Merging the flags of all descriptors makes a row count once per flag: ANNOTATE has two
        // optional descriptors but adds 1. A row may still enter several totals, as IF does under
        // lazy and optional.
        for (int i = 0; i < row.descriptor_count; ++i) flags |= descriptor_flags(row.descriptors[i]);
        lazy += (flags & ARG_LAZY) != 0;
        optional += (flags & ARG_OPTIONAL) != 0;
        repeating += (flags & ARG_REPEATING) != 0;
        none += row.descriptor_count == 0;
    }
    // Lazy: ALARM, CHOOSE, IF, INIT, ISERROR, SALARM and the nine conditional aggregates.
    EXPECT_EQ(lazy, 15);
    // Optional: ANNOTATE, COL, COLS, ERF, IF, LLS, MATCH, NETWORKDAYS, PLS, RANK, ROW, WORKDAY, YEARFRAC.
    EXPECT_EQ(optional, 13);
    // No arguments: FALSE, GRAND, NOW, PI, RAND, TODAY, TRUE.
    EXPECT_EQ(none, 7);
    // Conditional aggregates such as CAVG count here and under lazy, so adding one changes both
    // totals.
    EXPECT_EQ(repeating, 38);
}

TEST(FunctionTable, PlaceholderEntryGivesNotInstalledError) {
    Value arguments[ARGUMENT_VECTOR_SIZE];
    set_argument_count(arguments, 1);
    set_number_value(arguments[1], 2.0);
    // Rows of modules not built yet keep the placeholder: it answers an error
    // value and leaves the arguments alone.
    Value result;
    // Starting from a valid number proves that the error comes from the call and was not there
    // before.
    set_number_value(result, 7.0);
    // Calling the function directly keeps the outcome independent of which rows still hold it.
    builtin_not_installed(&result, arguments);
    ASSERT_EQ(result.tag, VAL_ERROR);
    EXPECT_EQ(result.error.code, static_cast<uint32_t>(FN_ERR_FN_NOT_INSTALLED));
    EXPECT_EQ(result.error.context, nullptr);
    for (const BuiltinFunction& row : builtin_functions) EXPECT_NE(row.entry, nullptr) << row.name;
    EXPECT_EQ(argument_count(arguments), 1);
    EXPECT_EQ(arguments[1].number, 2.0);
    EXPECT_STREQ(message_key(FN_ERR_FN_NOT_INSTALLED), "FN_ERR_FN_NOT_INSTALLED");
}

// What a built-in's result class promises: a built-in of numbers computes
// a number or fails, one of texts a text or fails, whatever its arguments
// (the Lotus readers pass over the comparisons of such calls' results). A
// fixed-seed grid: each built-in of the two classes called with its
// required arguments, all its arguments, and a repeated one once more,
// each drawn from texts, numbers, an empty cell and ranges.
struct FunctionResultsTest : EvalBookTest {};

TEST_F(FunctionResultsTest, BuiltinsOfNumbersAndTextsComputeWhatTheirClassSays) {
    // Without installed entries the placeholder's error would pass the check below, which accepts
    // any error, and the test would prove nothing.
    install_builtin_entries();
    // Rows count from 1 and columns from 0, so these fill B1 to B4. B5 stays empty, and B3 holds
    // digits as text.
    text(1, 1, "Abc");
    number(2, 1, 2.5);
    text(3, 1, "12");
    number(4, 1, -1);
    const char* const kinds[] = {"B1", "B2", "B3", "B4", "B5", "B1..B4", "B2..B5", "\"12\"", "\"x\"",
                                 "\"\"",  "0",  "1",  "2",  "-1", "0.7", "1E+300", "45351"};
    // Calls that reach past the workbook or ask for a window.
    const std::set<std::string> left_out = {"ALARM", "SALARM", "MESSAGE", "XVALUE", "FILEEXISTS"};
    // The standard fixes mt19937's output for a seed, and the plain modulo below adds no
    // library-dependent distribution, so a failure repeats. Adding a row or a kind shifts the
    // later draws.
    std::mt19937 draw(66);
    int calls = 0;
    for (const BuiltinFunction& row : builtin_functions) {
        if (row.result_class != RESULT_NUMBER && row.result_class != RESULT_STRING) continue;
        if (left_out.count(row.name)) continue;
        int required = 0;
        for (int i = 0; i < row.descriptor_count; ++i)
            if (!(descriptor_flags(row.descriptors[i]) & ARG_OPTIONAL)) ++required;
        // Only the last descriptor is examined, so CAVG, whose repeating range comes first, gets
        // no extra argument.
        const bool repeating =
            row.descriptor_count > 0 && (descriptor_flags(row.descriptors[row.descriptor_count - 1]) & ARG_REPEATING);
        // The set drops equal counts. YEARFRAC gives {2, 3} and 24 calls, COUNT gives {1} plus 2
        // for the repeat, and FALSE gives {0}, twelve calls with empty parentheses.
        std::set<int> counts = {required, row.descriptor_count};
        if (repeating) counts.insert(row.descriptor_count + 1);
        for (const int count : counts)
            for (int round = 0; round < 12; ++round) {
                std::string formula = std::string("=") + row.name + "(";
                for (int a = 0; a < count; ++a)
                    formula += (a ? "," : "") + std::string(kinds[draw() % (sizeof kinds / sizeof kinds[0])]);
                formula += ")";
                Value v = eval(formula);
                const bool fits = v.tag == VAL_ERROR || (row.result_class == RESULT_NUMBER ? v.tag == VAL_NUMBER
                                                                                           : v.tag == VAL_STRING);
                // A non-fatal check lets the loop go on to free the value and report further
                // misfits. The description must be taken before the value is freed.
                EXPECT_TRUE(fits) << formula << ": " << describe_value(v);
                free_value(&v);
                ++calls;
            }
    }
    // Guards against filters that skip nearly everything: at 12 calls per argument count, at least
    // 84 combinations of built-in and count must have run.
    EXPECT_GT(calls, 1000);
}

}  // namespace
