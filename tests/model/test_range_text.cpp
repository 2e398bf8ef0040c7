// Range references and their text: building, normal form, set operations,
// the range record free list, column letters, sheet parts, and reading and
// writing range texts under each sheet naming mode.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/settings.h"

namespace {

// A workbook of three sheets named "Sheet1", "My Sheet" and "Data_3".
struct RangeTextTest : ::testing::Test {
    // A number above 0 means a workbook is open; TearDown frees only when this is not 0.
    int book = 0;
    Workbook* wb = nullptr;
    void SetUp() override {
        book = create_workbook();
        ASSERT_GT(book, 0);
        // The pointer belongs to the workbook behind `book` and is not valid after free_workbook.
        // Sheet numbers passed to functions start at 1, while the wb->sheets array starts at 0, so
        // sheet 2 is wb->sheets[1].
        wb = workbook_by_number(book);
        wb->sheet_count = 3;
        set_sheet_name(book, 1, "Sheet1");
        set_sheet_name(book, 2, "My Sheet");
        set_sheet_name(book, 3, "Data_3");
        // Mode 0 writes sheets as letters, so the names set above play no part until a test
        // switches to mode 1 or 2.
        wb->sheet_naming = 0;
    }
    void TearDown() override {
        if (book) free_workbook(book);
    }
};

// The result of make_cell_range is not looked at here: values outside the limits come back as a
// range that range_is_valid refuses.
RangeRef cell(int sheet, int row, int column, int flags = 0) {
    RangeRef r;
    make_cell_range(&r, sheet, row, column, flags);
    return r;
}

// The corners may be given in any order, since make_range sorts rows, columns and sheets
// separately. The tests use this helper for expected values too, so those are already in normal
// form.
RangeRef range(int s1, int r1, int c1, int s2, int r2, int c2, int flags = 0) {
    RangeRef r;
    make_range(&r, s1, r1, c1, s2, r2, c2, flags);
    return r;
}

// Building a std::string from a null pointer is undefined, so a null result becomes a visible text
// and the comparison fails with a readable message.
std::string text_or_null(const char* text) { return text ? text : "(null)"; }

// ---- building and checking ----

TEST(RangeRecord, MakeRangeNormalizesAndCarriesMarks) {
    // Rows and columns given in reverse: the marks go with their values.
    RangeRef r = range(2, 9, 4, 1, 3, 1, MAKE_COL1_ABS | MAKE_ROW2_ABS | MAKE_SHEET2_ABS);
    // Each dimension is sorted on its own. Row 3 came from corner 2 with its mark, so ROW2_ABS
    // ends up in the first sheet word; column 4 came from corner 1, so COL1_ABS ends up in the
    // second.
    EXPECT_EQ(r.row1, 3);
    EXPECT_EQ(r.row2, 9);
    EXPECT_EQ(r.col1, 1);
    EXPECT_EQ(r.col2, 4);
    // A sheet word holds the sheet number in its low part and the marks for row, column and sheet
    // of the same corner in bits above it, hence the comparison with combined values.
    EXPECT_EQ(r.sheet1, 1 | RANGE_ROW_ABS | RANGE_SHEET_ABS);
    EXPECT_EQ(r.sheet2, 2 | RANGE_COL_ABS);

    RangeRef c = cell(3, 7, 2, MAKE_COL1_ABS | MAKE_ROW1_ABS | MAKE_SHEET1_ABS);
    // The single cell flag is kept only in the first sheet word, while the absolute marks are
    // copied to both.
    EXPECT_EQ(c.sheet1, 3 | RANGE_ABS_MARKS | RANGE_SINGLE_CELL);
    EXPECT_EQ(c.sheet2, 3 | RANGE_ABS_MARKS);
    EXPECT_EQ(c.row2, 7);
    EXPECT_EQ(c.col2, 2);
    // With MAKE_SINGLE_CELL the second corner (sheet 3, row 9, column 9) is dropped and replaced
    // by a copy of the first, row mark included.
    RangeRef single = range(2, 5, 6, 3, 9, 9, MAKE_SINGLE_CELL | MAKE_ROW1_ABS);
    EXPECT_TRUE(range_is_single_cell(single));
    EXPECT_EQ(single.sheet2, 2 | RANGE_ROW_ABS);
    EXPECT_EQ(single.row2, 5);
}

// The limits are sheets 1 to 3, rows 1 to 16383 and columns 0 to 1023. Every case breaks one of
// them in one corner, and the last check of the test takes the widest range that is still valid.
TEST(RangeRecord, OutOfLimitValuesMakeAnInvalidRange) {
    struct Case { int s1, r1, c1, s2, r2, c2; };
    const Case cases[] = {
        {0, 1, 0, 1, 1, 0}, {4, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 0}, {1, 16384, 0, 1, 1, 0},
        {1, 1, 1024, 1, 1, 0}, {1, 1, -1, 1, 1, 0}, {1, 1, 0, 1, 1, 5000}, {1, 1, 0, 1, -3, 0},
    };
    for (const Case& c : cases) {
        RangeRef r = range(c.s1, c.r1, c.c1, c.s2, c.r2, c.c2);
        EXPECT_FALSE(range_is_valid(r)) << c.s1 << " " << c.r1 << " " << c.c1 << " " << c.c2;
        // An invalid range has no text: the result is a null pointer, not an empty string.
        EXPECT_EQ(range_text(0, r, 1), nullptr);
    }
    EXPECT_FALSE(range_is_valid(cell(1, 1, 1024)));
    EXPECT_TRUE(range_is_valid(range(1, 1, 0, 3, 16383, 1023)));
}

TEST(RangeRecord, NormalizeLeavesInvalidUntouchedAndCompletesSingleCells) {
    // The fields are row1, row2, col1, col2, sheet1, sheet2. Rows and columns are in reverse here,
    // so a normalization that swapped them before noticing the bad sheet would show up in the byte
    // comparison.
    RangeRef bad{5, 1, 3, 0, 0, 1};  // sheet 0
    RangeRef copy = bad;
    EXPECT_EQ(normalize_range(&bad), 0);
    EXPECT_EQ(memcmp(&bad, &copy, sizeof bad), 0);

    // A single cell only needs corner 1; corner 2 is rebuilt from it.
    RangeRef single{4, 0, 2, 0, static_cast<uint16_t>(2 | RANGE_SINGLE_CELL | RANGE_COL_ABS), 0};
    EXPECT_EQ(normalize_range(&single), 1);
    EXPECT_EQ(single.row2, 4);
    EXPECT_EQ(single.col2, 2);
    EXPECT_EQ(single.sheet2, 2 | RANGE_COL_ABS);

    // The single cell flag is set by hand on a range with two different corners.
    // make_range_relative has to clear it together with the marks, but must not rebuild corner 2
    // from corner 1: sheet 2 stays.
    RangeRef r = range(1, 5, 1, 2, 8, 3, MAKE_COL1_ABS | MAKE_SHEET2_ABS);
    r.sheet1 |= RANGE_SINGLE_CELL;
    EXPECT_EQ(make_range_relative(&r), 1);
    EXPECT_EQ(r.sheet1, 1);
    EXPECT_EQ(r.sheet2, 2);
}

// Only the sheet numbers, rows and columns count. A single cell therefore equals a range whose two
// corners both lie on that cell.
TEST(RangeRecord, EqualityIgnoresMarks) {
    EXPECT_TRUE(ranges_equal(range(1, 1, 0, 2, 5, 3), range(1, 1, 0, 2, 5, 3, MAKE_COL1_ABS | MAKE_SHEET2_ABS)));
    EXPECT_TRUE(ranges_equal(cell(1, 4, 4), range(1, 4, 4, 1, 4, 4)));
    EXPECT_FALSE(ranges_equal(range(1, 1, 0, 2, 5, 3), range(1, 1, 0, 3, 5, 3)));
    EXPECT_FALSE(ranges_equal(range(1, 1, 0, 1, 5, 3), range(1, 1, 0, 1, 5, 4)));
    EXPECT_FALSE(ranges_equal(range(1, 1, 0, 1, 5, 3), range(1, 2, 0, 1, 5, 3)));
}

TEST(RangeRecord, IntersectionPerDimension) {
    struct Case { RangeRef a, b; bool meet; RangeRef common; };
    const Case cases[] = {
        {range(1, 1, 0, 1, 10, 5), range(1, 5, 3, 1, 20, 9), true, range(1, 5, 3, 1, 10, 5)},
        {range(1, 1, 0, 1, 10, 5), range(1, 10, 5, 1, 10, 5), true, range(1, 10, 5, 1, 10, 5)},  // touching corner
        {range(1, 1, 0, 1, 10, 5), range(1, 11, 0, 1, 20, 5), false, {}},
        {range(1, 1, 0, 1, 10, 5), range(1, 1, 6, 1, 10, 9), false, {}},
        {range(1, 1, 0, 2, 10, 5), range(2, 1, 0, 3, 10, 5), true, range(2, 1, 0, 2, 10, 5)},
        {range(1, 1, 0, 1, 10, 5), range(2, 1, 0, 3, 10, 5), false, {}},
    };
    // The common part takes the larger first and the smaller last value per dimension: rows 1 to
    // 10 and 5 to 20 give 5 to 10. If one dimension has no overlap the ranges do not meet, however
    // well the others match. Both argument orders must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(ranges_intersect(c.a, c.b), c.meet);
        EXPECT_EQ(ranges_intersect(c.b, c.a), c.meet);
        RangeRef out{};
        out.sheet1 = RANGE_SINGLE_CELL | RANGE_ROW_ABS;  // flags already in out stay
        out.sheet2 = RANGE_COL_ABS;
        ASSERT_EQ(intersect_ranges(c.a, c.b, &out), c.meet);
        // Without a common part the contents of `out` are not checked, so callers should look at
        // the result first.
        if (!c.meet) continue;
        EXPECT_TRUE(ranges_equal(out, c.common));
        // ranges_equal ignores the flags, so the bits set before the call need their own
        // comparison.
        EXPECT_EQ(out.sheet1 & ~RANGE_SHEET_MASK, RANGE_SINGLE_CELL | RANGE_ROW_ABS);
        EXPECT_EQ(out.sheet2 & ~RANGE_SHEET_MASK, RANGE_COL_ABS);
    }
}

// Rows travel as two plain words, while the columns and the sheets are packed in pairs into 32
// bits each. The sheets word keeps the marks too: the readers return bare sheet numbers, yet the
// range built back matches byte for byte.
TEST(RangeRecord, FourWordForm) {
    RangeRef r = range(1, 3, 7, 2, 9, 700, MAKE_ROW1_ABS | MAKE_SHEET2_ABS);
    uint32_t columns = range_columns_word(r);
    uint32_t sheets = range_sheets_word(r);
    EXPECT_EQ(words_first_column(columns), 7);
    EXPECT_EQ(words_last_column(columns), 700);
    EXPECT_EQ(words_first_sheet(sheets), 1);
    EXPECT_EQ(words_last_sheet(sheets), 2);
    RangeRef back = range_from_words(r.row1, r.row2, columns, sheets);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(words_last_sheet(make_sheets_word(1, 3)), 3);
}

TEST(RangeRecord, FreeListGrowsAndReusesRecords) {
    std::set<RangeRef*> taken;
    for (int i = 0; i < 250; ++i) {
        RangeRef* r = new_range_block();
        ASSERT_NE(r, nullptr);
        RangeRef zero{};
        // A record must arrive zeroed; the loop then fills it with a real range, so a record still
        // in use could not pass for a fresh one.
        EXPECT_EQ(memcmp(r, &zero, sizeof zero), 0);
        *r = range(1, i + 1, 0, 1, i + 2, 3);
        EXPECT_TRUE(taken.insert(r).second) << "record handed out twice";
    }
    for (RangeRef* r : taken) free_range_block(r);
    // All 250 records are on the free list at this point, so as many requests can be met without a
    // new address.
    for (int i = 0; i < 250; ++i) {
        RangeRef* r = new_range_block();
        EXPECT_TRUE(taken.count(r)) << "a freed record is reused before the list grows";
    }
}

// ---- letters and cell addresses ----

TEST(ColumnLetters, BijectiveNumbering) {
    // There is no digit for zero: A counts 1 and Z counts 26, and the column is the total less
    // one. AMJ is 1*676 + 13*26 + 10 = 1024, so column 1023, the last one.
    const std::pair<int, const char*> cases[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {1023, "AMJ"},
    };
    for (auto [column, letters] : cases) {
        EXPECT_EQ(text_or_null(column_letters(column)), letters);
        EXPECT_EQ(column_from_letters(letters), column);
    }
    EXPECT_EQ(column_letters(1024), nullptr);
    EXPECT_EQ(column_letters(-1), nullptr);
    // The row comes first and the column second, the reverse of the written order; rows count from
    // 1 and columns from 0.
    EXPECT_EQ(text_or_null(cell_address_text(12, 27)), "AB12");
    EXPECT_EQ(text_or_null(cell_address_text(16383, 1023)), "AMJ16383");
    EXPECT_EQ(cell_address_text(1, 1024), nullptr);
}

// AMK would be column 1024, one past the last. A long run of letters must be refused as well, not
// wrap round to a small number that looks valid.
TEST(ColumnLetters, ReadingLimitsAndTrailingLetters) {
    EXPECT_EQ(column_from_letters("amj"), 1023);
    EXPECT_EQ(column_from_letters("AMK"), -1);
    EXPECT_EQ(column_from_letters("AMJA"), -1);  // a letter follows what could be read
    EXPECT_EQ(column_from_letters("ZZZZZZZZZZZZZZZZ"), -1);
    EXPECT_EQ(column_from_letters("C7"), 2);    // what follows the letters is not looked at
    EXPECT_EQ(column_from_letters("1"), -1);
    EXPECT_EQ(column_from_letters(""), -1);
    EXPECT_EQ(column_from_letters("\xC9"), -1);  // Latin-1 E with acute: a letter with a diacritic
    EXPECT_EQ(column_from_letters("A\xE9"), -1);
    // The second argument is the highest column allowed, itself included: Y is 24 and passes, Z is
    // 25 and does not.
    EXPECT_EQ(parse_column_letters("Z", 24), -1);
    EXPECT_EQ(parse_column_letters("Y", 24), 24);
    EXPECT_EQ(letter_value('a'), 0);
    EXPECT_EQ(letter_value('Z'), 25);
    EXPECT_EQ(letter_value('1'), -1);
}

TEST(ColumnLetters, ParseCellAddress) {
    int row = -1, column = -1;
    // Reading stops after the digits, so "xyz" is no error here; parse_range, in contrast, refuses
    // left-over text such as "A1..B2x".
    EXPECT_EQ(parse_cell_address("$B$7xyz", &row, &column), 1);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(parse_cell_address("amj16383", &row, &column), 1);
    EXPECT_EQ(column, 1023);
    EXPECT_EQ(row, 16383);
    // One "$" is allowed before the letters and one before the digits; spaces, signs, row 0 and an
    // address without letters or digits are refused.
    for (const char* bad : {"B0", "AMK1", "A16384", "A", "7", "$$A1", "A$$1", " A1", "A-1"})
        EXPECT_EQ(parse_cell_address(bad, &row, &column), 0) << bad;
}

// Another character set: column and sheet letters come from its alphabet.
struct AlphabetTest : RangeTextTest {
    // Kept as a copy, because the string returned by setlocale may be overwritten by a later
    // setlocale call.
    std::string saved_locale;
    char saved_point = '.';
    void SetUp() override {
        RangeTextTest::SetUp();
        const char* name = setlocale(LC_ALL, nullptr);
        saved_locale = name ? name : "C";
        saved_point = decimal_point_char;
    }
    void TearDown() override {
        // The character set goes back first and the saved locale and decimal point after it, so
        // whatever select_charset changes in those two cannot outlast the test.
        select_charset(1);
        setlocale(LC_ALL, saved_locale.c_str());
        decimal_point_char = saved_point;
        RangeTextTest::TearDown();
    }
};

TEST_F(AlphabetTest, CyrillicLettersNameColumnsAndSheets) {
    select_charset(5);
    // The codes B0 to CF are 32, but the alphabet has 30 letters, so a column number cannot simply
    // be added to B0: column 26 would give CA, which is skipped, and the letter is CB.
    EXPECT_EQ(text_or_null(column_letters(0)), "\xB0");
    EXPECT_EQ(text_or_null(column_letters(29)), "\xCF");      // the last of 30 letters
    EXPECT_EQ(text_or_null(column_letters(30)), "\xB0\xB0");
    EXPECT_EQ(text_or_null(column_letters(26)), "\xCB");      // CA is no letter of the alphabet
    EXPECT_EQ(column_from_letters("\xCF"), 29);
    EXPECT_EQ(column_from_letters("\xEF"), 29);               // lower case
    // The base follows the alphabet: two first letters give 1*30 + 1 - 1 = 30, where "AA" in ASCII
    // gives 26.
    EXPECT_EQ(column_from_letters("\xB0\xB0"), 30);
    EXPECT_EQ(column_from_letters("\xCA"), -1);
    EXPECT_EQ(column_from_letters("A\xB0"), -1);              // mixing ASCII and Cyrillic letters
    // The literal is split because A is a hex digit and would otherwise be taken into the escape.
    EXPECT_EQ(column_from_letters("\xB0" "A"), -1);
    EXPECT_EQ(column_from_letters("AB"), 27);                 // ASCII letters still count in base 26

    RangeRef r{};
    // The digits 1 and 2 are written as \x31 and \x32, since a plain digit would extend the hex
    // escape before it. Corner 1 names sheet 2 and corner 2 falls on sheet 1, so normalizing swaps
    // the sheets.
    ASSERT_EQ(parse_range(book, "\xB1!\xB0\x31..\xB1\x32", 1, &r), 1);
    EXPECT_EQ(range_sheet1(r), 1);  // corner 2 starts on the current sheet again
    EXPECT_EQ(range_sheet2(r), 2);
    EXPECT_EQ(r.col1, 0);
    EXPECT_EQ(r.col2, 1);
    EXPECT_EQ(text_or_null(range_text(book, r, 1)), "\xB0!\xB0\x31..\xB1!\xB1\x32");
    select_charset(7);
    EXPECT_EQ(text_or_null(column_letters(24)), "\xC1\xC1");  // 24 Greek letters
    EXPECT_EQ(column_from_letters("\xD9"), 23);
    EXPECT_EQ(column_from_letters("\xD2"), -1);
}

TEST_F(RangeTextTest, LowerCaseDisplay) {
    // The setting is shared by the whole process, not held by the workbook. Each change is
    // followed by a reload before texts are made, and it is put back at the end so that later
    // tests see capitals.
    settings_record()->displayLowerCase = 1;
    reload_display_lower_case();
    EXPECT_EQ(text_or_null(column_letters(27)), "ab");
    EXPECT_EQ(text_or_null(range_text(book, range(1, 1, 0, 2, 3, 27), 1)), "a!a1..b!ab3");
    RangeRef r{};
    // Reading takes both cases whatever the display setting is.
    EXPECT_EQ(parse_range(book, "a!a1..b!ab3", 1, &r), 1);
    EXPECT_EQ(parse_range(book, "A!A1..B!AB3", 1, &r), 1);
    settings_record()->displayLowerCase = 0;
    reload_display_lower_case();
    EXPECT_EQ(text_or_null(column_letters(27)), "AB");
}

// ---- range texts ----

struct TextCase {
    int mode;               // sheet naming mode
    int current;            // current sheet
    const char* text;
    int s1, r1, c1, s2, r2, c2;
    uint16_t marks1, marks2;  // mark bits of both sheet words (single cell included)
    const char* printed;    // range_text on the same current sheet
};

// Short names keep the table rows readable. S appears only under marks1, because the second sheet
// word does not carry the single cell flag.
constexpr uint16_t S = RANGE_SINGLE_CELL;
constexpr uint16_t R = RANGE_ROW_ABS;
constexpr uint16_t C = RANGE_COL_ABS;
constexpr uint16_t SH = RANGE_SHEET_ABS;

// When a corner lies off the current sheet, both sheet parts are written, because a second corner
// without one is read on the current sheet. When both lie on it, only a corner with a sheet mark
// keeps its part. In "$B5..A$1" the marked column B moves to corner 2 and the marked row 1 to
// corner 1, giving "A$1..$B5". A single "." can end a sheet part or separate two corners,
// depending on whether the text before it names a sheet.
const TextCase good_texts[] = {
    {0, 1, "A1", 1, 1, 0, 1, 1, 0, S, 0, "A1"},
    {0, 2, "A1", 2, 1, 0, 2, 1, 0, S, 0, "A1"},
    {0, 1, "B5..A1", 1, 1, 0, 1, 5, 1, 0, 0, "A1..B5"},
    {0, 1, "$B5..A$1", 1, 1, 0, 1, 5, 1, R, C, "A$1..$B5"},
    {0, 2, "A!A1..C3", 1, 1, 0, 2, 3, 2, 0, 0, "A!A1..B!C3"},
    {0, 1, "A1.B5", 1, 5, 1, 1, 5, 1, S, 0, "B5"},         // A1 taken as a sheet part
    {0, 1, "D1.B5", 1, 1, 1, 1, 5, 3, 0, 0, "B1..D5"},      // no sheet D: a range
    {0, 2, "C!B5", 3, 5, 1, 3, 5, 1, S, 0, "C!B5"},
    {0, 1, "$A!$A$1", 1, 1, 0, 1, 1, 0, S | SH | C | R, SH | C | R, "$A!$A$1"},
    {0, 1, "B!A1..A!B2", 1, 1, 0, 2, 2, 1, 0, 0, "A!A1..B!B2"},
    {0, 1, "$B!A1..A!B2", 1, 1, 0, 2, 2, 1, 0, SH, "A!A1..$B!B2"},  // the sheet mark goes with sheet B
    {0, 3, "a1..amj16383", 3, 1, 0, 3, 16383, 1023, 0, 0, "A1..AMJ16383"},
    {0, 1, "A001..B0002", 1, 1, 0, 1, 2, 1, 0, 0, "A1..B2"},
    {0, 1, "A1..B!B2", 1, 1, 0, 2, 2, 1, 0, 0, "A!A1..B!B2"},
    {0, 1, "A!A1..A!B2", 1, 1, 0, 1, 2, 1, 0, 0, "A1..B2"},
    {0, 2, "A!A1..A!B2", 1, 1, 0, 1, 2, 1, 0, 0, "A!A1..A!B2"},
    {0, 1, "A!  A1", 1, 1, 0, 1, 1, 0, S, 0, "A1"},
    {0, 1, "A_x!A1", 1, 1, 0, 1, 1, 0, S, 0, "A1"},         // digits and "_" after the letters are not read
    {1, 1, "'My Sheet'!B2", 2, 2, 1, 2, 2, 1, S, 0, "\"My Sheet\"!B2"},
    {1, 1, "\"my sheet\"!B2", 2, 2, 1, 2, 2, 1, S, 0, "\"My Sheet\"!B2"},
    {2, 2, " Sheet1 ! A1", 1, 1, 0, 1, 1, 0, S, 0, "Sheet1!A1"},
    {2, 2, "A1", 2, 1, 0, 2, 1, 0, S, 0, "A1"},
    {1, 1, "A1.B2", 1, 1, 0, 1, 2, 1, 0, 0, "A1..B2"},      // no sheet named A1
    {1, 1, "data_3.A1..C4", 1, 1, 0, 3, 4, 2, 0, 0, "Sheet1!A1..Data_3!C4"},
    {1, 3, "$Data_3!A1..B2", 3, 1, 0, 3, 2, 1, SH, 0, "$Data_3!A1..B2"},
    {2, 1, "Sheet1!A1..'My Sheet'!$C$4", 1, 1, 0, 2, 4, 2, 0, C | R, "Sheet1!A1..\"My Sheet\"!$C$4"},
};

TEST_F(RangeTextTest, ReadsAndWritesTheTable) {
    for (const TextCase& c : good_texts) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " sheet " + std::to_string(c.current) +
                     " text " + c.text);
        wb->sheet_naming = c.mode;
        RangeRef r{};
        // A failed read ends the whole test, since the field checks after it would compare an
        // empty range.
        ASSERT_EQ(parse_range(book, c.text, c.current, &r), 1);
        EXPECT_EQ(range_sheet1(r), c.s1);
        EXPECT_EQ(r.row1, c.r1);
        EXPECT_EQ(r.col1, c.c1);
        EXPECT_EQ(range_sheet2(r), c.s2);
        EXPECT_EQ(r.row2, c.r2);
        EXPECT_EQ(r.col2, c.c2);
        uint16_t marks2 = (c.marks1 & S) ? (c.marks1 & RANGE_ABS_MARKS) : c.marks2;  // a single cell copies corner 1
        EXPECT_EQ(r.sheet1 & ~RANGE_SHEET_MASK, c.marks1);
        EXPECT_EQ(r.sheet2 & ~RANGE_SHEET_MASK, marks2);
        EXPECT_EQ(text_or_null(range_text(book, r, c.current)), c.printed);
    }
}

TEST_F(RangeTextTest, RefusesBadTexts) {
    struct Bad { int mode; int current; const char* text; };
    // Names are refused in mode 0 and bare letters in the name modes unless a sheet has that name.
    // The current sheet must exist even when the text names none, and an unknown mode such as 3
    // refuses a sheet part.
    const Bad cases[] = {
        {0, 1, "AMK1"}, {0, 1, "A0"}, {0, 1, "A16384"}, {0, 1, "A-1"}, {0, 1, " A1"}, {0, 1, "A1 "},
        {0, 1, "A1 ..B2"}, {0, 1, "A1.. B2"}, {0, 1, "A1...B2"}, {0, 1, "A1..B2x"}, {0, 1, "A1..B"},
        {0, 1, "A1..D!B2"}, {0, 1, "D!A1"}, {0, 1, "A1.B!B2"}, {0, 1, ""}, {0, 1, "1A"}, {0, 1, "A1:B2"}, {0, 1, "A1,B2"},
        {0, 0, "A1"}, {0, 4, "A1"}, {0, 1, "AB!A1"}, {0, 1, "_!A1"}, {0, 1, "Sheet1!A1"},
        {1, 1, "A!B2"}, {1, 1, "Nope!A1"}, {1, 1, "A1..Nope!B2"}, {1, 1, "'My Sheet!A1"}, {1, 1, "\"\"!A1"},
        {2, 1, "\xC9t\xE9!A1"}, {3, 1, "A!A1..B2"}, {1, 1, "A1..'My Sheet'!"},
    };
    for (const Bad& c : cases) {
        wb->sheet_naming = c.mode;
        RangeRef r{};
        EXPECT_EQ(parse_range(book, c.text, c.current, &r), 0) << "mode " << c.mode << ": " << c.text;
    }
    RangeRef r{};
    EXPECT_EQ(parse_range(book, nullptr, 1, &r), 0);
}

TEST_F(RangeTextTest, WithoutAWorkbookSheetsAreLetters) {
    RangeRef r{};
    // Book 0 means no workbook: sheet letters are used and no names can be looked up, so
    // "Sheet1!A1" fails.
    ASSERT_EQ(parse_range(0, "B!C3", 1, &r), 1);
    EXPECT_EQ(range_sheet1(r), 2);
    EXPECT_EQ(text_or_null(range_text(0, r, 1)), "B!C3");
    EXPECT_EQ(parse_range(0, "Sheet1!A1", 1, &r), 0);
    EXPECT_EQ(text_or_null(range_text(0, cell(1, 1, 0), 2)), "A!A1");
}

TEST_F(RangeTextTest, SheetsThatCannotBeWritten) {
    wb->sheet_naming = 1;
    wb->sheet_count = 2;
    EXPECT_EQ(range_text(book, cell(3, 1, 0), 1), nullptr);     // no sheet 3
    EXPECT_EQ(text_or_null(range_text(book, cell(3, 1, 0), 3)), "A1");  // no sheet part needed
    // The name belongs to the workbook and came from its allocator, so it is released with QLfree.
    // The pointer is cleared so that free_workbook does not release it again.
    QLfree(wb->sheets[1].name);
    wb->sheets[1].name = nullptr;                              // a nameless sheet
    EXPECT_EQ(range_text(book, range(1, 1, 0, 2, 1, 0), 1), nullptr);
    EXPECT_EQ(sheet_number_by_name(wb, "My Sheet"), 0);
    wb->sheet_naming = 7;
    // An unknown naming mode cannot write a sheet part, so the result is null, not a text without
    // its sheet.
    EXPECT_EQ(range_text(book, cell(1, 1, 0), 2), nullptr);
    // Sheet 3 still has its name, so the count is put back before TearDown frees the workbook.
    wb->sheet_count = 3;
}

TEST_F(RangeTextTest, SheetLookupAndSheetTexts) {
    // Case is ignored but a trailing space is not. This lookup reports 0 for no match, while
    // sheet_number_of_text reports -1.
    EXPECT_EQ(sheet_number_by_name(wb, "MY SHEET"), 2);
    EXPECT_EQ(sheet_number_by_name(wb, "My Sheet "), 0);
    EXPECT_EQ(sheet_number_by_name(nullptr, "Sheet1"), 0);
    wb->sheet_naming = 0;
    EXPECT_EQ(sheet_number_of_text(book, "B"), 2);
    // One closing "!" is accepted, but nothing may follow it.
    EXPECT_EQ(sheet_number_of_text(book, "c!"), 3);
    EXPECT_EQ(sheet_number_of_text(book, "D"), -1);
    EXPECT_EQ(sheet_number_of_text(book, "B!A1"), -1);
    wb->sheet_naming = 1;
    EXPECT_EQ(sheet_number_of_text(book, "'my sheet'"), 2);
    EXPECT_EQ(sheet_number_of_text(book, "Data_3!"), 3);
    EXPECT_EQ(sheet_number_of_text(book, "Other"), -1);

    char out[32];
    EXPECT_EQ(sheet_prefix_text(book, 2, out, sizeof out), 1);
    EXPECT_STREQ(out, "\"My Sheet\"!");
    // The size includes the terminating zero: 8 letters and space, 2 quotes, "!" and the zero make
    // 12.
    EXPECT_EQ(sheet_prefix_size(book, 2), strlen("\"My Sheet\"!") + 1);
    char small[8];
    // Filled with x so that the empty string afterwards proves the function wrote it; a failed
    // call must not leave a cut-off name behind.
    memset(small, 'x', sizeof small);
    EXPECT_EQ(sheet_prefix_text(book, 2, small, sizeof small), 0);  // does not fit
    EXPECT_STREQ(small, "");
    EXPECT_EQ(sheet_prefix_text(book, 4, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(sheet_prefix_size(book, 0), 0u);
    wb->sheet_naming = 0;
    EXPECT_EQ(sheet_prefix_text(book, 3, out, sizeof out), 1);
    EXPECT_STREQ(out, "C!");
    EXPECT_EQ(sheet_prefix_text(0, 4, out, sizeof out), 0);
}

TEST_F(RangeTextTest, ParseSheetPrefixMovesTheCursor) {
    wb->sheet_naming = 1;
    const char* text = " $ 'My Sheet' ! B2";
    const char* cursor = text;
    uint16_t word = 1;
    // The cursor ends behind the separator and the spaces after it, and the "$" becomes the sheet
    // mark in the word.
    EXPECT_EQ(parse_sheet_prefix(sheet_number_by_name, wb, &cursor, &word, 1, 3), 1);
    EXPECT_EQ(word, 2 | RANGE_SHEET_ABS);
    EXPECT_STREQ(cursor, "B2");

    const char* none = "B2..C3";  // no separator after the name: no sheet part
    cursor = none;
    word = 1;
    // A result of 1 does not mean that a sheet part was read: with none, the cursor and the word
    // keep their values, so the word must hold the default sheet beforehand.
    EXPECT_EQ(parse_sheet_prefix(sheet_number_by_name, wb, &cursor, &word, 1, 3), 1);
    EXPECT_EQ(cursor, none);
    EXPECT_EQ(word, 1);

    const char* refused = "Nope!B2";
    cursor = refused;
    EXPECT_EQ(parse_sheet_prefix(sheet_number_by_name, wb, &cursor, &word, 1, 3), 0);
    EXPECT_EQ(cursor, refused);
    cursor = refused;
    EXPECT_EQ(parse_sheet_prefix(nullptr, wb, &cursor, &word, 1, 3), 0);  // no lookup: nothing found
}

TEST_F(RangeTextTest, QuotedNamesRoundTripThroughTheirEscapes) {
    wb->sheet_naming = 2;
    // The last name is split so that 7 is not read into the hex escape. It also tests the written
    // text, where a digit follows an escaped byte and must not be taken as part of it.
    const char* names[] = {"Tab\tName", "Say \"hi\"", "back\\slash", "it's", "Mon Caf\xE9", "", "1st", "\x01" "7"};
    for (int high = 0; high <= 1; ++high) {
        set_escape_high_bytes(high);
        for (const char* name : names) {
            SCOPED_TRACE(std::string("name [") + name + "] high " + std::to_string(high));
            set_sheet_name(book, 2, name);
            // The range spans sheets 1 and 2, so the changed name has to appear in the text.
            const char* text = range_text(book, range(1, 1, 0, 2, 4, 2), 1);
            ASSERT_NE(text, nullptr);
            std::string copy = text;
            RangeRef r{};
            ASSERT_EQ(parse_range(book, copy.c_str(), 1, &r), 1) << copy;
            EXPECT_EQ(range_sheet2(r), 2);
        }
    }
    // This switch is not tied to the workbook, so it is put back for the checks below and for
    // later tests.
    set_escape_high_bytes(0);
    set_sheet_name(book, 2, "Say \"hi\"");
    EXPECT_EQ(text_or_null(range_text(book, cell(2, 1, 0), 1)), "\"Say \\\"hi\\\"\"!A1");
    set_sheet_name(book, 2, "Tab\tName");
    EXPECT_EQ(text_or_null(range_text(book, cell(2, 1, 0), 1)), "\"Tab\\tName\"!A1");
    RangeRef r{};
    ASSERT_EQ(parse_range(book, "'Tab\\x09Name'!C3", 1, &r), 1);  // a hex escape in a typed name
    EXPECT_EQ(range_sheet1(r), 2);
}

TEST_F(RangeTextTest, LongSheetNames) {
    wb->sheet_naming = 1;
    // A name read from a file may be long; quoted, every byte may grow to four.
    std::string first(3000, 'x');
    first[10] = ' ';
    // Byte 7F is not printable, so in quotes it becomes a four-byte escape: 2500 bytes grow to
    // 10000.
    std::string second(2500, '\x7f');
    set_sheet_name(book, 1, first.c_str());
    set_sheet_name(book, 3, second.c_str());
    RangeRef r = range(1, 2, 3, 3, 40, 1023, MAKE_SHEET1_ABS | MAKE_COL2_ABS);
    const char* text = range_text(book, r, 2);
    ASSERT_NE(text, nullptr);
    std::string copy = text;
    EXPECT_GT(copy.size(), first.size() + 4 * second.size());
    RangeRef back{};
    ASSERT_EQ(parse_range(book, copy.c_str(), 2, &back), 1);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
    // The 4 added bytes are two quotes, the "!" and the terminating zero.
    EXPECT_EQ(sheet_prefix_size(book, 3), 4 * second.size() + 4);

}

TEST_F(RangeTextTest, NormalizeRangeTextInPlace) {
    wb->sheet_naming = 1;
    char buffer[16];
    snprintf(buffer, sizeof buffer, "B5..A1");
    EXPECT_EQ(normalize_range_text(book, buffer, sizeof buffer, 1), buffer);
    EXPECT_STREQ(buffer, "A1..B5");
    snprintf(buffer, sizeof buffer, "data_3!A1");
    // The sheet part disappears because sheet 3 is the current one; success returns the buffer
    // itself.
    EXPECT_EQ(normalize_range_text(book, buffer, sizeof buffer, 3), buffer);
    EXPECT_STREQ(buffer, "A1");
    // Seen from sheet 1 both corners need their sheet part: 20 bytes do not
    // fit in 16 and the buffer stays as it was.
    snprintf(buffer, sizeof buffer, "Data_3!A1..B2");
    // The second corner has no sheet part and is read on sheet 1, so the normal text would be
    // "Sheet1!A1..Data_3!B2".
    EXPECT_EQ(normalize_range_text(book, buffer, sizeof buffer, 1), nullptr);
    EXPECT_STREQ(buffer, "Data_3!A1..B2");
    EXPECT_EQ(normalize_range_text(book, buffer, sizeof buffer, 9), nullptr);  // sheet 9 is no sheet
    snprintf(buffer, sizeof buffer, "nonsense");
    EXPECT_EQ(normalize_range_text(book, buffer, sizeof buffer, 1), nullptr);
}

TEST_F(RangeTextTest, RandomRangesRoundTrip) {
    // A fixed seed repeats the same ranges on every run of one build. The order in which the pick
    // calls below are evaluated is left to the compiler, so another build may test other ranges.
    std::mt19937 random(1107);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // The space forces quotes in the name modes, so the round trip covers quoted and plain names.
    set_sheet_name(book, 1, "first one");
    for (int mode = 0; mode <= 2; ++mode) {
        wb->sheet_naming = mode;
        for (int i = 0; i < 3000; ++i) {
            RangeRef r;
            int flags = pick(0, 127);
            make_range(&r, pick(1, 3), pick(1, 16383), pick(0, 1023), pick(1, 3), pick(1, 16383), pick(0, 1023),
                       flags);
            int current = pick(1, 3);
            const char* text = range_text(book, r, current);
            ASSERT_NE(text, nullptr);
            std::string copy = text;
            RangeRef back{};
            ASSERT_EQ(parse_range(book, copy.c_str(), current, &back), 1) << copy;
            // make_range already gives normal form, so the bytes must match exactly, marks and
            // single cell flag included.
            ASSERT_EQ(memcmp(&back, &r, sizeof r), 0) << copy;
        }
    }
}

TEST_F(RangeTextTest, ClampedReading) {
    // A result of 1 means read as written, 2 means a value was pulled back to its limit, and 0
    // means refused.
    struct Case { int mode; const char* text; int result; int s2, r2, c2; };
    // Clamping has its own bounds: rows of up to seven digits and columns up to 4095 are pulled
    // back, anything larger is refused. Row 0 and an unknown sheet name have no nearest valid
    // value, but sheet letter D becomes sheet 3.
    const Case cases[] = {
        {0, "A1..B2", 1, 1, 2, 1},
        {0, "AMK1", 2, 1, 1, 1023},
        {0, "A16384", 2, 1, 16383, 0},
        {0, "A1..FAN9999999", 2, 1, 16383, 1023},  // FAN is column 4095
        {0, "A1..D!B2", 2, 3, 2, 1},
        {0, "A0", 0, 0, 0, 0},
        {0, "A10000000", 0, 0, 0, 0},
        {0, "FAO1", 0, 0, 0, 0},  // column 4096
        {1, "A1..Nope!B2", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        wb->sheet_naming = c.mode;
        RangeRef r{};
        EXPECT_EQ(parse_range_clamped(book, c.text, 1, &r), c.result) << c.text;
        if (c.result == 0) continue;
        EXPECT_TRUE(range_is_valid(r)) << c.text;
        EXPECT_EQ(range_sheet2(r), c.s2) << c.text;
        EXPECT_EQ(r.row2, c.r2) << c.text;
        EXPECT_EQ(r.col2, c.c2) << c.text;
    }
    RangeRef r{};
    // Both parts are one past the limit: AMK becomes column 1023 and 16384 becomes row 16383.
    ASSERT_EQ(parse_range_clamped(book, "$AMK$16384", 1, &r), 2);  // a single cell keeps its marks
    EXPECT_EQ(r.sheet1, 1 | RANGE_SINGLE_CELL | RANGE_COL_ABS | RANGE_ROW_ABS);
    EXPECT_EQ(r.sheet2, 1 | RANGE_COL_ABS | RANGE_ROW_ABS);
    EXPECT_EQ(r.row2, 16383);
}

TEST_F(RangeTextTest, RangeOrName) {
    RangeRef r{};
    // A text that reads as a range is taken as one, in normal form and on the given current sheet.
    EXPECT_EQ(parse_range_or_name(book, "B3..A1", 2, &r), 1);
    EXPECT_EQ(range_sheet1(r), 2);
    EXPECT_EQ(r.row2, 3);
    EXPECT_EQ(parse_range_or_name(book, "Total", 1, &r), 0);  // no names defined
}

}  // namespace
