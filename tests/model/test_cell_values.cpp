// Cell values, notes and pictures: the setters' reuse and replace rules and
// pools, inline and heap texts, formulas stored and evaluated, reading and
// storing values, the text of cell reference operands, notes, and pictures
// read from X bitmap and XPM files on a real display.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/settings.h"
#include "tests/support/toolkit_setup.h"
#include "window/cell_pictures.h"
#include "window/main.h"

namespace {

// Gives each test a fresh workbook with three sheets, and puts naming, raw text and the modified
// flag at known values, so that the tests need not depend on the settings in force.
struct CellValueTest : ::testing::Test {
    int book = 0;
    Workbook* wb = nullptr;

    void SetUp() override {
        book = create_workbook();
        // Creation returns 0 when it fails; the test has to stop here, because wb is dereferenced
        // below.
        ASSERT_GT(book, 0);
        // Number parsing and printing in the C library follow LC_NUMERIC, and the formula texts
        // here are written for the "C" locale.
        std::setlocale(LC_NUMERIC, "C");
        wb = workbook_by_number(book);
        // Raised before the names are set, since set_sheet_name ignores sheets that don't exist. A
        // new workbook has one sheet.
        wb->sheet_count = 3;
        set_sheet_name(book, 1, "Sheet1");
        set_sheet_name(book, 2, "My Sheet");
        set_sheet_name(book, 3, "Data_3");
        wb->sheet_naming = 0;
        wb->raw_text = 0;
        // Cleared after the set-up calls, so that a test sees only its own changes.
        wb->modified = 0;
    }
    void TearDown() override {
        if (book) free_workbook(book);
    }

    CellRecord* at(int sheet, int row, int column) { return find_cell(book, sheet, row, column); }

    // The value of a cell as get_cell_value reports it, its text freed.
    std::string text_of(int sheet, int row, int column) {
        // get_cell_value hands out an inline text as a heap copy as well, so one form covers both
        // storage kinds. Another form comes back as "<form N>", which makes a failed comparison
        // say what was found.
        CellValue v;
        get_cell_value(book, sheet, row, column, &v);
        if (v.form != VALUE_HEAP_STRING) return "<form " + std::to_string(v.form) + ">";
        std::string text = v.text;
        // The copy belongs to the caller; it is freed once the std::string holds the text.
        QLfree(v.text);
        return text;
    }
    double number_of(int sheet, int row, int column) {
        CellValue v;
        get_cell_value(book, sheet, row, column, &v);
        EXPECT_EQ(v.form, VALUE_NUMBER);
        // A helper that returns a value can't use a fatal assertion, so it returns -1e300, which
        // no test here expects, and goes on.
        return v.form == VALUE_NUMBER ? v.number : -1e300;
    }
};

// ---- positions ----

TEST_F(CellValueTest, SettersRefusePositionsOutsideTheFixedLimits) {
    struct Pos {
        // Each entry breaks one limit by one step: rows run from 1 to 16383, columns from 0 to
        // 1023, and sheets from 1 to the three this workbook has.
        int sheet, row, column;
    } const outside[] = {{1, 0, 0}, {1, 16384, 0}, {1, 1, -1}, {1, 1, 1024}, {0, 1, 0}, {4, 1, 0}};
    // A refused setter does not take the picture over. The same pointer can therefore be offered
    // for all six positions and is freed once after the loop.
    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    for (const Pos& p : outside) {
        SCOPED_TRACE(testing::Message() << p.sheet << "/" << p.row << "/" << p.column);
        EXPECT_EQ(set_cell_number(book, p.sheet, p.row, p.column, 1, nullptr), 0);
        EXPECT_EQ(set_cell_text(book, p.sheet, p.row, p.column, "x", nullptr), 0);
        EXPECT_EQ(set_repeat_text_cell(book, p.sheet, p.row, p.column, "-", nullptr), 0);
        EXPECT_EQ(set_chart_cell(book, p.sheet, p.row, p.column, 1, nullptr), 0);
        EXPECT_EQ(set_picture_cell(book, p.sheet, p.row, p.column, picture, nullptr), 0);
        EXPECT_EQ(set_cell_formula(book, p.sheet, p.row, p.column, 1, "=1+2", nullptr, nullptr), 0);
    }
    free_cell_picture(picture);
    EXPECT_EQ(wb->modified, 0);
    EXPECT_EQ(wb->cell_count, 0);
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL), 0);

    // The workbook's narrower user-interface limits do not apply.
    wb->max_row = 24;
    wb->max_column = 16;
    // This is the last sheet, row and column within the fixed limits, far beyond the 24 rows and
    // 16 columns just set.
    EXPECT_EQ(set_cell_number(book, 3, 16383, 1023, 5, nullptr), 1);
    EXPECT_EQ(number_of(3, 16383, 1023), 5);
    EXPECT_EQ(wb->modified, 1);
}

// ---- numbers, texts and repeat texts ----

TEST_F(CellValueTest, NumberReusesConstantRecordsAndReplacesOthers) {
    ASSERT_EQ(set_cell_text(book, 1, 2, 3, "label text", nullptr), 1);
    CellRecord* text = at(1, 2, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(cell_kind(text), CELL_TEXT);
    EXPECT_EQ(cell_value_form(text), VALUE_HEAP_STRING);

    ASSERT_EQ(set_cell_number(book, 1, 2, 3, 2.5, nullptr), 1);
    // Text and number cells both live in the constant pool, so only the kind and the value change
    // and the pool's count stays at 1.
    EXPECT_EQ(at(1, 2, 3), text) << "the same record is reused";
    EXPECT_EQ(cell_kind(text), CELL_NUMBER);
    EXPECT_EQ(cell_value_form(text), VALUE_NUMBER);
    EXPECT_EQ(text->value.number, 2.5);
    EXPECT_EQ(wb->constant_pool.count, 1);

    // A chart cell is never reused: the number takes a new constant record.
    ASSERT_EQ(set_chart_cell(book, 1, 5, 5, 3, nullptr), 1);
    EXPECT_EQ(wb->object_pool.count, 1);
    ASSERT_EQ(set_cell_number(book, 1, 5, 5, 7, nullptr), 1);
    // Charts live in the object pool. The old record is freed there and a new one is taken from
    // the constant pool, while the number of cells stays the same.
    EXPECT_EQ(wb->object_pool.count, 0);
    EXPECT_EQ(wb->constant_pool.count, 2);
    EXPECT_EQ(cell_kind(at(1, 5, 5)), CELL_NUMBER);
    EXPECT_EQ(wb->cell_count, 2);
}

TEST_F(CellValueTest, FormatOnlyCellIsReplacedKeepingItsAttributes) {
    CellAttributes attrs{};
    attrs.font_style = FONT_STYLE_BOLD;
    attrs.underline = UNDERLINE_SINGLE;
    // The record holds attributes but no value and comes from the format pool, so a text can't be
    // stored in it and needs a new record.
    create_format_only_cell(book, 1, 4, 4, &attrs);
    EXPECT_EQ(wb->format_pool.count, 1);

    ASSERT_EQ(set_cell_text(book, 1, 4, 4, "bold", nullptr), 1);
    EXPECT_EQ(wb->format_pool.count, 0);
    CellRecord* record = at(1, 4, 4);
    ASSERT_NE(record, nullptr);
    CellAttributes got{};
    // The new record must carry the attributes over from the freed one, because no attributes were
    // given with the text.
    unpack_cell_attributes(record, &got);
    EXPECT_EQ(got.font_style, FONT_STYLE_BOLD);
    EXPECT_EQ(got.underline, UNDERLINE_SINGLE);
}

TEST_F(CellValueTest, AttributesGivenKeptOrTakenFromRanges) {
    // Given attributes replace the cell's own.
    CellAttributes attrs{};
    attrs.font_size = 3;
    attrs.format = 2;
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 1, &attrs), 1);
    CellAttributes got{};
    unpack_cell_attributes(at(1, 1, 0), &got);
    EXPECT_EQ(got.font_size, 3);
    EXPECT_EQ(got.format, 2);

    // Without attributes an existing cell keeps its own...
    ASSERT_EQ(set_cell_text(book, 1, 1, 0, "keeps", nullptr), 1);
    unpack_cell_attributes(at(1, 1, 0), &got);
    EXPECT_EQ(got.font_size, 3);
    EXPECT_EQ(got.format, 2);

    // ...and a new cell takes what the ranges set over its position.
    set_range_font_size(book, 5, 9, make_columns_word(2, 4), make_sheets_word(1, 1), 4, 0);
    // Column 3 lies inside the range set over rows 5 to 9 and columns 2 to 4 of sheet 1. Column 5,
    // tested next, is the first one past it and keeps font size 0.
    ASSERT_EQ(set_cell_number(book, 1, 6, 3, 9, nullptr), 1);
    unpack_cell_attributes(at(1, 6, 3), &got);
    EXPECT_EQ(got.font_size, 4);
    ASSERT_EQ(set_cell_number(book, 1, 6, 5, 9, nullptr), 1);
    unpack_cell_attributes(at(1, 6, 5), &got);
    EXPECT_EQ(got.font_size, 0);
}

TEST_F(CellValueTest, TextInlineUpToEightBytesElseOnTheHeap) {
    // The cases sit on both sides of the limit: 8 bytes still fit into the record, without a
    // terminator, while 9 need the heap.
    struct Case {
        const char* text;
        int form;
    } const cases[] = {
        {"", VALUE_INLINE_STRING},          {"abcdefg", VALUE_INLINE_STRING},
        {"abcdefgh", VALUE_INLINE_STRING},  {"abcdefghi", VALUE_HEAP_STRING},
    };
    // Underline gives the cells an extension, so the word after the value
    // holds a pointer: reading an 8-byte text past its end would show it.
    CellAttributes attrs{};
    attrs.underline = UNDERLINE_DOUBLE;
    int column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(set_cell_text(book, 1, 1, column, c.text, &attrs), 1);
        CellRecord* record = at(1, 1, column);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(cell_kind(record), CELL_TEXT);
        EXPECT_EQ(cell_value_form(record), c.form);
        ASSERT_TRUE(cell_has_extension(record));
        if (c.form == VALUE_INLINE_STRING) {
            size_t length = std::strlen(c.text);
            EXPECT_EQ(std::memcmp(record->value.inline_text, c.text, length), 0);
            // The unused bytes must be zero, since a zero is what ends a text shorter than 8
            // bytes.
            for (size_t i = length; i < 8; ++i) EXPECT_EQ(record->value.inline_text[i], 0);
        } else {
            EXPECT_STREQ(record->value.text, c.text);
        }
        EXPECT_EQ(text_of(1, 1, column), c.text);
        char copy[16];
        // Uses the bounded copy, because an inline text of 8 bytes has no terminator and can't be
        // read as a C string in place.
        EXPECT_STREQ(copy_cell_text(record, copy, sizeof copy), c.text);
        ++column;
    }
    // A short buffer gets a cut, terminated text.
    char small[4];
    // The 4 bytes take "abc" and the terminator.
    EXPECT_STREQ(copy_cell_text(at(1, 1, 2), small, sizeof small), "abc");
}

TEST_F(CellValueTest, TextEscapesDecodedUnlessRawAndBoundedToTheWorkBuffer) {
    // The doubled backslashes put real escapes into the text: \t becomes a tab, and \x41 in
    // hexadecimal and \101 in octal both become A.
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "tab\\there\\x41\\101", nullptr), 1);
    EXPECT_EQ(text_of(1, 1, 1), "tab\there" "AA");
    wb->raw_text = 1;
    // With raw_text set the backslash and the t are kept as two characters.
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "tab\\there", nullptr), 1);
    EXPECT_EQ(text_of(1, 1, 1), "tab\\there");

    // Texts beyond the work buffer are cut to 4095 bytes both ways.
    std::string long_text(5000, 'q');
    ASSERT_EQ(set_cell_text(book, 1, 2, 1, long_text.c_str(), nullptr), 1);
    EXPECT_EQ(text_of(1, 2, 1), std::string(4095, 'q'));
    wb->raw_text = 0;
    // Runs the limit again with decoding on, since the raw text above took the other way through
    // the setter.
    ASSERT_EQ(set_cell_text(book, 1, 2, 2, long_text.c_str(), nullptr), 1);
    EXPECT_EQ(text_of(1, 2, 2), std::string(4095, 'q'));

    // A heap text is freed when a number replaces it (the sanitizer's leak
    // check sees the rest).
    ASSERT_EQ(set_cell_number(book, 1, 2, 2, 1, nullptr), 1);
    EXPECT_EQ(number_of(1, 2, 2), 1);
}

TEST_F(CellValueTest, RepeatTextKeepsEightDecodedBytesAndReadsWithoutText) {
    wb->raw_text = 1;  // repeat texts decode escapes all the same
    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 3, "-\\t=", nullptr), 1);
    CellRecord* record = at(1, 3, 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(cell_kind(record), CELL_TEXT);
    EXPECT_EQ(cell_value_form(record), VALUE_REPEAT_TEXT);
    // Four characters decode to 3 bytes, so zeros follow within the 8 and the value can be
    // compared as a C string.
    EXPECT_STREQ(record->value.inline_text, "-\t=");

    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 3, "0123456789", nullptr), 1);
    EXPECT_EQ(at(1, 3, 3), record) << "reused";
    // Eight bytes fill the value completely and leave no terminator, so they are compared by
    // length; the last two digits are dropped.
    EXPECT_EQ(std::memcmp(record->value.inline_text, "01234567", 8), 0);
    CellValue v;
    v.text = reinterpret_cast<char*>(&v);  // must be overwritten
    EXPECT_EQ(get_cell_value(book, 1, 3, 3, &v), record);
    EXPECT_EQ(v.form, VALUE_REPEAT_TEXT);
    // A repeat text is reported by its form alone. The pointer must come back null so that a
    // caller doesn't free it, and its text is read with copy_cell_text instead.
    EXPECT_EQ(v.text, nullptr);
    char copy[16];
    EXPECT_STREQ(copy_cell_text(record, copy, sizeof copy), "01234567");
}

// ---- charts and pictures ----

TEST_F(CellValueTest, ChartAndPictureAlwaysReplaceTheRecord) {
    ASSERT_EQ(set_cell_text(book, 2, 7, 7, "old text is long", nullptr), 1);
    CellRecord* old = at(2, 7, 7);
    ASSERT_EQ(set_chart_cell(book, 2, 7, 7, 42, nullptr), 1);
    CellRecord* chart = at(2, 7, 7);
    ASSERT_NE(chart, nullptr);
    // The long text goes with its record, so old is a stale pointer from here on and must not be
    // dereferenced.
    EXPECT_EQ(wb->constant_pool.count, 0);
    EXPECT_EQ(wb->object_pool.count, 1);
    EXPECT_EQ(cell_kind(chart), CELL_OBJECT);
    EXPECT_EQ(cell_value_form(chart), VALUE_CHART);
    CellValue v;
    EXPECT_EQ(get_cell_value(book, 2, 7, 7, &v), chart);
    EXPECT_EQ(v.form, VALUE_CHART);
    EXPECT_EQ(v.graph, 42);
    (void)old;

    ASSERT_EQ(set_chart_cell(book, 2, 7, 7, 43, nullptr), 1);
    // A chart set over a chart also frees the old record, so the pool doesn't grow.
    EXPECT_EQ(wb->object_pool.count, 1);

    // Zeroed, so it has no pixmap and the test needs no display. Once set_picture_cell succeeds
    // the cell owns the structure and the file name in it.
    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    picture->kind = PICTURE_XPM;
    picture->file = QLstrdup("/nowhere/p.xpm");
    ASSERT_EQ(set_picture_cell(book, 2, 7, 7, picture, nullptr), 1);
    CellRecord* holder = at(2, 7, 7);
    EXPECT_EQ(cell_kind(holder), CELL_OBJECT);
    EXPECT_EQ(cell_value_form(holder), VALUE_PICTURE);
    EXPECT_EQ(get_cell_value(book, 2, 7, 7, &v), holder);
    EXPECT_EQ(v.form, VALUE_PICTURE);
    EXPECT_EQ(v.picture, picture);

    // Setting the cell's own picture again keeps it alive.
    ASSERT_EQ(set_picture_cell(book, 2, 7, 7, picture, nullptr), 1);
    // Replacing a record normally frees its picture. When the new picture is the one already in
    // the cell it must survive that, or this line would read freed memory.
    EXPECT_STREQ(at(2, 7, 7)->value.picture->file, "/nowhere/p.xpm");

    // A copy owns its own picture.
    CellRecord* copy = duplicate_cell(at(2, 7, 7));
    // Both the structure and the file name must be separate allocations, because each record frees
    // its own.
    ASSERT_NE(copy->value.picture, picture);
    EXPECT_STREQ(copy->value.picture->file, "/nowhere/p.xpm");
    EXPECT_NE(copy->value.picture->file, picture->file);
    // The copy is not linked into the hash but counts in the object pool, so it has to be freed
    // before the count is checked.
    free_cell_record(copy);
    EXPECT_EQ(wb->object_pool.count, 1);
}

// ---- formulas ----

TEST_F(CellValueTest, FormulaKindAndPoolByContent) {
    // A recognisable number: each stored formula must carry the workbook's generation at the time
    // it was set.
    wb->generation = 7;
    struct Case {
        const char* text;
        int kind;
    } const cases[] = {
        {"=12", CELL_NUMBER},
        {"=0x0C", CELL_CONSTANT_FORMULA},
        {"=12 // twelve", CELL_CONSTANT_FORMULA},
        {"=-12", CELL_CONSTANT_FORMULA},
        {"=1+2", CELL_CONSTANT_FORMULA},
        {"=@NOW()", CELL_FORMULA},
        {"=A1+1", CELL_FORMULA},
        {"=@SUM(A1..B2)", CELL_FORMULA},
    };
    int row = 10;
    // Only a plain decimal number is reduced to a number cell. =0x0C and =-12 are constants too
    // but keep their formula, as does a number with a comment. =@NOW() names no cell and still
    // counts as a dependent formula.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(set_cell_formula(book, 1, row, 0, 1, c.text, nullptr, nullptr), 1);
        CellRecord* record = at(1, row, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(cell_kind(record), c.kind);
        CellPool* pool = cell_block_of(record)->pool;
        // Formulas that may change go into the formula pool; constant formulas share the constant
        // pool with numbers and texts.
        EXPECT_EQ(pool, c.kind == CELL_FORMULA ? &wb->formula_pool : &wb->constant_pool);
        if (c.kind == CELL_NUMBER) {
            EXPECT_EQ(record->formula, nullptr);
            EXPECT_EQ(cell_value_form(record), VALUE_NUMBER);
            EXPECT_EQ(record->value.number, 12);
        } else {
            ASSERT_NE(cell_formula(record), nullptr);
            EXPECT_EQ(cell_formula(record)->generation, 7u);
        }
        ++row;
    }
    // Rows start at 10, so row 12 holds the third case, the one with the comment after the number.
    EXPECT_NE(cell_formula(at(1, 12, 0))->comment, nullptr);
}

TEST_F(CellValueTest, FormulaWithoutReferencesIsEvaluatedOnce) {
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=0x0C", nullptr, nullptr), 1);
    EXPECT_EQ(number_of(1, 1, 0), 12);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 1, 1, "=1+2*3", nullptr, nullptr), 1);
    EXPECT_EQ(number_of(1, 1, 1), 7);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 2, 1, "=\"con\"&\"catenated\"", nullptr, nullptr), 1);
    // The result has 12 bytes, more than the 8 that fit into the record.
    EXPECT_EQ(cell_value_form(at(1, 1, 2)), VALUE_HEAP_STRING);
    EXPECT_EQ(text_of(1, 1, 2), "concatenated");
    ASSERT_EQ(set_cell_formula(book, 1, 1, 3, 1, "=1/0", nullptr, nullptr), 1);
    // A division by zero is a valid formula with an error as its value, so the setter still
    // returns 1.
    EXPECT_EQ(cell_value_form(at(1, 1, 3)), VALUE_ERROR);
    EXPECT_EQ(at(1, 1, 3)->value.error.message, 73);
}

TEST_F(CellValueTest, DependentFormulaIsComputedWhenRead) {
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 21, nullptr), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 1, 1, "=A1*2", nullptr, nullptr), 1);
    CellRecord* record = at(1, 1, 1);
    EXPECT_EQ(cell_kind(record), CELL_FORMULA);
    // Storing the formula gave it no result to use. Reading the cell evaluates 21 * 2 and marks
    // the record as visited.
    EXPECT_EQ(number_of(1, 1, 1), 42);
    EXPECT_TRUE(record->flags & CELL_VISITED);

    // A known result (as a file gives it) counts as current until the next
    // recalculation pass.
    CellValue known{};
    known.form = VALUE_NUMBER;
    // Deliberately not the true result, which is 21 + 1 = 22. Reading 99 back shows that the given
    // value was used and nothing was evaluated.
    known.number = 99;
    ASSERT_EQ(set_cell_formula(book, 1, 2, 1, 1, "=A1+1", nullptr, &known), 1);
    record = at(1, 2, 1);
    EXPECT_EQ(record->flags & (CELL_VISITED | CELL_VALUE_CHANGED), CELL_VISITED | CELL_VALUE_CHANGED);
    EXPECT_EQ(number_of(1, 2, 1), 99);
    // Starts a new pass, after which the given value no longer counts as current and the formula
    // is evaluated.
    recalc_now(book);
    EXPECT_EQ(number_of(1, 2, 1), 22);
}

TEST_F(CellValueTest, FormulaReusesRecordsByKind) {
    ASSERT_EQ(set_cell_text(book, 1, 1, 0, "some long text", nullptr), 1);
    CellRecord* text = at(1, 1, 0);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=2+3", nullptr, nullptr), 1);
    EXPECT_EQ(at(1, 1, 0), text) << "a kind-3 record takes a formula without references";
    EXPECT_EQ(cell_kind(text), CELL_CONSTANT_FORMULA);

    // A number over a formula without references frees the formula.
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 4, nullptr), 1);
    EXPECT_EQ(at(1, 1, 0), text);
    EXPECT_EQ(cell_kind(text), CELL_NUMBER);
    // The formula has to be freed and its pointer cleared, or the number cell would still appear
    // to have one.
    EXPECT_EQ(text->formula, nullptr);

    // A dependent formula needs a record of the formula pool...
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=B1", nullptr, nullptr), 1);
    CellRecord* dependent = at(1, 1, 0);
    // Records can't change pools in place, so the number's record is freed and the constant pool
    // is empty afterwards.
    EXPECT_EQ(cell_block_of(dependent)->pool, &wb->formula_pool);
    EXPECT_EQ(wb->constant_pool.count, 0);
    // ...which the next dependent formula reuses.
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=B1+C1", nullptr, nullptr), 1);
    EXPECT_EQ(at(1, 1, 0), dependent);
    EXPECT_EQ(wb->formula_pool.count, 1);
    // A formula without references does not: back to the constant pool.
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=5", nullptr, nullptr), 1);
    EXPECT_EQ(wb->formula_pool.count, 0);
    EXPECT_EQ(wb->constant_pool.count, 1);
    // =5 is a plain decimal and becomes a number cell. Through all these replacements the position
    // held a single cell.
    EXPECT_EQ(cell_kind(at(1, 1, 0)), CELL_NUMBER);
    EXPECT_EQ(wb->cell_count, 1);
}

TEST_F(CellValueTest, FormulaKeepsAttributesThroughTheExtension) {
    CellAttributes attrs{};
    attrs.underline = UNDERLINE_SINGLE;
    attrs.font_style = FONT_STYLE_ITALIC;
    // The underline forces an extension onto the record, which the formula set next then has to
    // share the record with.
    ASSERT_EQ(set_cell_text(book, 1, 3, 3, "x", &attrs), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 3, 3, 1, "=A1+1", nullptr, nullptr), 1);
    CellRecord* record = at(1, 3, 3);
    ASSERT_TRUE(cell_has_extension(record));
    // Read with cell_formula and not from the record's field, because with an extension that word
    // points to the extension.
    ASSERT_NE(cell_formula(record), nullptr);
    EXPECT_EQ(cell_formula(record)->nodes[cell_formula(record)->root].kind, OPERATOR);
    CellAttributes got{};
    unpack_cell_attributes(record, &got);
    // The text's record came from the constant pool and was replaced, so the attributes have been
    // carried into a record of the formula pool.
    EXPECT_EQ(got.underline, UNDERLINE_SINGLE);
    EXPECT_EQ(got.font_style, FONT_STYLE_ITALIC);

    // Replacing the formula frees the old one (the leak check) and keeps the extension.
    ASSERT_EQ(set_cell_formula(book, 1, 3, 3, 1, "=A1+B1", nullptr, nullptr), 1);
    EXPECT_EQ(at(1, 3, 3), record);
    EXPECT_TRUE(cell_has_extension(record));
    // Two cell operands and the operator make three nodes, so this is the new formula and not the
    // old A1+1.
    EXPECT_EQ(cell_formula(record)->node_count, 3);
}

TEST_F(CellValueTest, FormulaThatDoesNotCompileEmptiesThePosition) {
    ASSERT_EQ(set_cell_formula(book, 1, 2, 2, 1, "=A1*3", nullptr, nullptr), 1);
    // The old formula must not stay behind: a failed compilation returns 0 and removes whatever
    // the position held.
    ASSERT_EQ(set_cell_formula(book, 1, 2, 2, 1, "=1+", nullptr, nullptr), 0);
    EXPECT_NE(last_formula_error(), 0);
    EXPECT_EQ(at(1, 2, 2), nullptr);
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL), 0);
    ASSERT_EQ(set_cell_text(book, 1, 2, 2, "text", nullptr), 1);
    // The same rule for a cell of another pool, here a text.
    ASSERT_EQ(set_cell_formula(book, 1, 2, 2, 1, "=@SUM(", nullptr, nullptr), 0);
    EXPECT_EQ(at(1, 2, 2), nullptr);
    EXPECT_EQ(wb->cell_count, 0);
}

// ---- reading and storing values ----

TEST_F(CellValueTest, StoreAndGetRoundTrips) {
    ASSERT_EQ(set_cell_number(book, 1, 1, 1, 0, nullptr), 1);
    CellRecord* record = at(1, 1, 1);
    // One byte past the inline limit, and one text longer than the work buffer. They are named
    // variables because the values below only point at their bytes.
    const std::string nine(9, 'n'), big(5000, 'b');
    struct Case {
        CellValue in;
        int stored_form;
        std::string text;  // expected text for the text forms
    };
    CellValue number{};
    number.form = VALUE_NUMBER;
    number.number = -3.25;
    CellValue empty_text{}, eight{}, nine_text{}, big_text{};
    empty_text.form = eight.form = nine_text.form = big_text.form = VALUE_HEAP_STRING;
    // The casts are harmless because store_cell_value keeps its own copy and neither writes to nor
    // frees the text it is given.
    empty_text.text = const_cast<char*>("");
    eight.text = const_cast<char*>("12345678");
    nine_text.text = const_cast<char*>(nine.c_str());
    big_text.text = const_cast<char*>(big.c_str());
    CellValue chart{};
    chart.form = VALUE_CHART;
    chart.graph = 17;
    CellValue na{};
    na.form = VALUE_NOT_AVAILABLE;
    const Case cases[] = {
        {number, VALUE_NUMBER, ""},
        {empty_text, VALUE_INLINE_STRING, ""},
        {eight, VALUE_INLINE_STRING, "12345678"},
        {nine_text, VALUE_HEAP_STRING, nine},
        {big_text, VALUE_HEAP_STRING, std::string(4095, 'b')},
        {chart, VALUE_CHART, ""},
        {na, VALUE_NOT_AVAILABLE, ""},
    };
    // One record takes each value in turn, so every store also has to let go of what the one
    // before it left, heap texts included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_form);
        store_cell_value(record, &c.in);
        EXPECT_EQ(cell_kind(record), CELL_NUMBER) << "the kind is not touched";
        EXPECT_EQ(cell_value_form(record), c.stored_form);
        CellValue out;
        EXPECT_EQ(get_cell_value(book, 1, 1, 1, &out), record);
        switch (c.stored_form) {
        case VALUE_NUMBER: EXPECT_EQ(out.number, -3.25); break;
        case VALUE_INLINE_STRING:
        case VALUE_HEAP_STRING:
            // The stored form may be inline, but the reader gets a heap copy either way and has to
            // free it.
            EXPECT_EQ(out.form, VALUE_HEAP_STRING);
            ASSERT_NE(out.text, nullptr);
            EXPECT_EQ(out.text, c.text);
            EXPECT_NE(out.text, record->value.text) << "a copy";
            QLfree(out.text);
            break;
        case VALUE_CHART: EXPECT_EQ(out.graph, 17); break;
        default: EXPECT_EQ(out.form, c.stored_form);
        }
    }
    // The empty position reads as form 0.
    CellValue none;
    // A value no form uses here, so VALUE_NONE can only come from the call, which must fill in the
    // form even when it finds no cell.
    none.form = 99;
    EXPECT_EQ(get_cell_value(book, 1, 9, 9, &none), nullptr);
    EXPECT_EQ(none.form, VALUE_NONE);
}

TEST_F(CellValueTest, ErrorsKeepMessageAndContext) {
    ASSERT_EQ(set_cell_number(book, 1, 1, 1, 0, nullptr), 1);
    CellRecord* record = at(1, 1, 1);
    char name[] = "SQRT";  // a copy: the context survives by its text
    CellValue error{};
    error.form = VALUE_ERROR;
    error.error.message = 73;
    error.error.context = name;
    store_cell_value(record, &error);
    EXPECT_EQ(cell_value_form(record), VALUE_ERROR);
    EXPECT_EQ(record->value.error.message, 73);
    // The record keeps the context as a nonzero origin and not as the caller's pointer.
    EXPECT_NE(record->value.error.origin, 0u);
    // Overwrites the caller's buffer after the store; if the record still referred to it, "XXXX"
    // would come back below.
    std::strcpy(name, "XXXX");
    CellValue out;
    get_cell_value(book, 1, 1, 1, &out);
    EXPECT_EQ(out.form, VALUE_ERROR);
    EXPECT_EQ(out.error.message, 73);
    ASSERT_NE(out.error.context, nullptr);
    EXPECT_STREQ(out.error.context, "SQRT");

    // An error without a context must not keep the origin left by the previous error in the same
    // record.
    error.error.context = nullptr;
    error.error.message = 92;
    store_cell_value(record, &error);
    get_cell_value(book, 1, 1, 1, &out);
    EXPECT_EQ(out.error.message, 92);
    EXPECT_EQ(out.error.context, nullptr);
}

// ---- cell reference text ----

TEST_F(CellValueTest, CellReferenceText) {
    // An operand is row, column and a sheet word that carries the absolute flags. Columns count
    // from 0 in letters: 27 is AB, and 1023 is AMJ, since 1 * 676 + 13 * 26 + 10 = 1024 is its
    // one-based number. The sheet is left out when it is the current one, as in "$AB12".
    struct Case {
        int current_sheet;
        FormulaCellOperand cell;
        int naming;
        // The terminator counts: "My Sheet" with its quotes, the ! and C7 make 13 characters, so
        // 14 bytes are enough and 13 are refused. In the same way $B!C7 needs 6.
        size_t size;
        const char* text;  // null: refused
    } const cases[] = {
        {1, {1, 0, 1}, 0, 32, "A1"},
        {1, {12, 27, 2 | RANGE_ROW_ABS | RANGE_SHEET_ABS}, 0, 32, "$B!AB$12"},
        {2, {12, 27, 2 | RANGE_COL_ABS}, 0, 32, "$AB12"},
        {1, {16383, 1023, 3 | RANGE_COL_ABS | RANGE_ROW_ABS}, 0, 32, "C!$AMJ$16383"},
        {1, {7, 2, 2}, 2, 32, "\"My Sheet\"!C7"},
        {1, {7, 2, 2}, 2, 14, "\"My Sheet\"!C7"},
        {1, {7, 2, 2}, 2, 13, nullptr},
        {1, {7, 2, 2}, 2, 8, nullptr},
        {1, {7, 2, 2 | RANGE_SHEET_ABS}, 0, 4, nullptr},
        {1, {7, 2, 2 | RANGE_SHEET_ABS}, 0, 6, "$B!C7"},
        {1, {1, 0, 1}, 0, 2, nullptr},
        {1, {0, 0, 1}, 0, 32, nullptr},
        {1, {16384, 0, 1}, 0, 32, nullptr},
        {1, {1, 1024, 1}, 0, 32, nullptr},
        {1, {1, 0, 0}, 0, 32, nullptr},
        {1, {1, 0, 4}, 0, 32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.row << "/" << c.cell.column << "/" << c.cell.sheet << " in "
                                        << c.size);
        wb->sheet_naming = c.naming;
        char out[64];
        // The array is larger than the greatest size passed, 32, so out[c.size] can be read and
        // must still hold the fill byte.
        std::memset(out, 'z', sizeof out);
        int ok = cell_reference_text(book, c.current_sheet, &c.cell, out, c.size);
        EXPECT_EQ(ok, c.text ? 1 : 0);
        // A refusal leaves an empty string and not the part that would have fitted.
        EXPECT_STREQ(out, c.text ? c.text : "");
        EXPECT_EQ(out[c.size], 'z') << "nothing written past the buffer";
    }
}

// ---- notes ----

TEST_F(CellValueTest, NotesKeyedByPosition) {
    EXPECT_EQ(find_note(book, 1, 1, 1), nullptr);
    // set_note returns the text as the workbook stores it, and that pointer is only good until the
    // note is replaced.
    const char* first = set_note(book, 1, 1, 1, "first", 1);
    EXPECT_STREQ(first, "first");
    set_note(book, 2, 1, 1, "other sheet", 1);
    const char* second = set_note(book, 1, 1, 1, "second", 1);
    EXPECT_STREQ(second, "second");
    CellNote* note = find_note(book, 1, 1, 1);
    ASSERT_NE(note, nullptr);
    // The position now leads to the replacement, whose text is the very string returned by the
    // last call.
    EXPECT_EQ(note->text, second);
    EXPECT_EQ(note->flag, 1);
    int count = 0;
    for (CellNote* n = wb->notes; n; n = n->next) ++count;
    EXPECT_EQ(count, 2);
    // Replacing a note in place does not move it to the front, so the note added last, on sheet 2,
    // still heads the list.
    EXPECT_STREQ(wb->notes->text, "other sheet") << "newest first";
    EXPECT_EQ(wb->modified, 0) << "notes do not mark the workbook";

    // Notes do not follow cells.
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "cell", nullptr), 1);
    delete_cell(book, at(1, 1, 1));
    EXPECT_NE(find_note(book, 1, 1, 1), nullptr);

    delete_note(book, 1, 1, 1);
    EXPECT_EQ(find_note(book, 1, 1, 1), nullptr);
    ASSERT_NE(find_note(book, 2, 1, 1), nullptr);
    // Deleting where no note exists must leave the list as it is.
    delete_note(book, 3, 3, 3);  // none there
    set_note(book, 3, 3, 3, "freed with the workbook", 1);
}

// ---- pictures on a display ----

class PictureTest : public CellValueTest {
protected:
    static void SetUpTestSuite() { start_test_toolkit(); }
    void SetUp() override {
        // TearDown runs even after a skip. The workbook number is still 0 and dir still empty
        // then, and both are checked there before anything is cleaned up.
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(top_level_shell(), nullptr);
        CellValueTest::SetUp();
        display = XtDisplay(top_level_shell());
        char pattern[] = "/tmp/qell-picture-XXXXXX";
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Frees the workbook first, and with it the pictures still stored in its cells.
        CellValueTest::TearDown();
        if (!dir.empty()) {
            for (const char* name : {"/p.xbm", "/p.xpm", "/bad.xbm", "/huge.xpm", "/wide.xpm", "/many.xpm", "/edge.xpm"})
                unlink((dir + name).c_str());
            rmdir(dir.c_str());
        }
    }
    std::string write(const char* name, const char* content) {
        std::string path = dir + name;
        FILE* f = fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f) {
            fputs(content, f);
            fclose(f);
        }
        return path;
    }
    // Fetches the whole pixmap to read one pixel, so width and height must be its true size; an
    // area reaching outside it is an X error.
    unsigned long pixel(Pixmap pixmap, int x, int y, int width, int height) {
        XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (!image) return ~0ul;
        unsigned long value = XGetPixel(image, x, y);
        XDestroyImage(image);
        return value;
    }
    unsigned rgb(unsigned long value) {
        XColor color{};
        color.pixel = value;
        XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
        // X gives 16 bits per channel. The upper 8 of each are packed as red, green, blue, so full
        // red 0xffff becomes 0xff0000.
        return (color.red >> 8) << 16 | (color.green >> 8) << 8 | (color.blue >> 8);
    }
    Display* display = nullptr;
    std::string dir;
};

// 3 x 2 bitmap: row 0 is 101, row 1 is 010.
const char kBitmap[] =
    "#define p_width 3\n#define p_height 2\n"
    "static unsigned char p_bits[] = {\n   0x05, 0x02};\n";

// The values line means 2 wide, 3 high, 2 colours and 1 character per pixel. The rows are red
// blue, blue blue, blue red, which makes a swap of rows or columns visible.
const char kPixmap[] =
    "/* XPM */\nstatic char * p_xpm[] = {\n\"2 3 2 1\",\n\"r c #FF0000\",\n\"b c #0000FF\",\n"
    "\"rb\",\n\"bb\",\n\"br\"};\n";

TEST_F(PictureTest, BitmapFileBecomesAPictureCell) {
    std::string path = write("/p.xbm", kBitmap);
    Widget widget = top_level_shell();
    ASSERT_EQ(load_picture_cell(widget, book, 1, 4, 2, path.c_str(), PICTURE_BITMAP), 1);
    CellRecord* record = at(1, 4, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(cell_kind(record), CELL_OBJECT);
    ASSERT_EQ(cell_value_form(record), VALUE_PICTURE);
    CellPicture* picture = record->value.picture;
    EXPECT_EQ(picture->kind, PICTURE_BITMAP);
    EXPECT_EQ(picture->zero, 0);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(std::string(picture->file), path);
    ASSERT_NE(picture->pixmap, 0u);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, picture->pixmap, &root, &x, &y, &width, &height, &border, &depth);
    // A bitmap file stays one bit deep and is not expanded to the depth of the screen.
    EXPECT_EQ(depth, 1u);
    // In an X bitmap the lowest bit is the leftmost pixel: 0x05 gives 1, 0, 1 and 0x02 gives 0, 1,
    // 0.
    const int expected[2][3] = {{1, 0, 1}, {0, 1, 0}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(pixel(picture->pixmap, column, row, 3, 2), static_cast<unsigned long>(expected[row][column]))
                << column << "," << row;

    // A copy has its own pixmap with the same bits.
    CellRecord* copy = duplicate_cell(record);
    CellPicture* twin = copy->value.picture;
    ASSERT_NE(twin->pixmap, 0u);
    // Two records sharing one pixmap would free it twice, so the copy needs its own.
    EXPECT_NE(twin->pixmap, picture->pixmap);
    XGetGeometry(display, twin->pixmap, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(depth, 1u);
    EXPECT_EQ(width, 3u);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(pixel(twin->pixmap, column, row, 3, 2), static_cast<unsigned long>(expected[row][column]));
    free_cell_record(copy);
    // Waits until the server has handled the requests, so that an X error from freeing the copy
    // arrives during this test and not a later one.
    XSync(display, False);
}

TEST_F(PictureTest, PixmapFileKeepsItsColours) {
    std::string path = write("/p.xpm", kPixmap);
    ASSERT_EQ(set_cell_number(book, 1, 1, 1, 3, nullptr), 1);
    ASSERT_EQ(load_picture_cell(top_level_shell(), book, 1, 1, 1, path.c_str(), PICTURE_XPM), 1);
    EXPECT_EQ(wb->constant_pool.count, 0) << "the number cell was replaced";
    CellPicture* picture = at(1, 1, 1)->value.picture;
    EXPECT_EQ(picture->kind, PICTURE_XPM);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 3);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, picture->pixmap, &root, &x, &y, &width, &height, &border, &depth);
    // A colour picture is made at the depth of the default screen, ready to be copied into its
    // windows.
    EXPECT_EQ(depth, static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    EXPECT_EQ(rgb(pixel(picture->pixmap, 0, 0, 2, 3)), 0xff0000u);
    EXPECT_EQ(rgb(pixel(picture->pixmap, 1, 0, 2, 3)), 0x0000ffu);
    // The lower right pixel is red while the one at the top right is blue, so the rows must have
    // kept their order.
    EXPECT_EQ(rgb(pixel(picture->pixmap, 1, 2, 2, 3)), 0xff0000u);

    CellRecord* copy = duplicate_cell(at(1, 1, 1));
    EXPECT_EQ(rgb(pixel(copy->value.picture->pixmap, 1, 2, 2, 3)), 0xff0000u);
    EXPECT_EQ(rgb(pixel(copy->value.picture->pixmap, 0, 1, 2, 3)), 0x0000ffu);
    free_cell_record(copy);

    // Replacing the picture frees it with its pixmap.
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "gone", nullptr), 1);
    EXPECT_EQ(wb->object_pool.count, 0);
    XSync(display, False);
}

// An XPM file whose header gives a size no picture may have is refused as
// too large, with that size, before the reader allocates anything; one at
// the limits goes on to the reader, which finds its pixels missing.
TEST_F(PictureTest, XpmHeaderBeyondAnyPictureIsRefusedAsTooLarge) {
    // A cell that exists beforehand, to show that a refused load leaves the old content in place.
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "stays", nullptr), 1);
    const struct {
        const char* name;
        const char* values;
        PictureFailure why;
        unsigned long width, height;
        size_t comment = 0;  // bytes of comment before the values line
    } cases[] = {
        {"/huge.xpm", "40000 40000", PICTURE_TOO_LARGE, 40000, 40000},
        {"/commented.xpm", "40000 40000", PICTURE_TOO_LARGE, 40000, 40000, 300000},
        {"/wide.xpm", "32768 1", PICTURE_TOO_LARGE, 32768, 1},
        {"/many.xpm", "30000 30000", PICTURE_TOO_LARGE, 30000, 30000},  // more pixels than the reader's index holds
        {"/edge.xpm", "32767 2", PICTURE_NOT_OF_KIND, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Each file has one colour and a single row of two pixels, far less than its header
        // promises.
        const std::string text = "/* XPM */\nstatic char * p[] = {\n/*" + std::string(c.comment, '-') + "*/\n\"" +
                                 c.values + " 1 1\",\n\"a c #FF0000\",\n\"aa\"};\n";
        const std::string path = write(c.name, text.c_str());
        // Set to a result that no case expects, so the call has to write the reason. The claimed
        // size starts at 0 and must stay so for the file that isn't too large.
        PictureFailure why = PICTURE_READ;
        PictureSize claimed{0, 0};
        EXPECT_EQ(load_picture_cell(top_level_shell(), book, 1, 1, 1, path.c_str(), PICTURE_XPM, &why, nullptr,
                                    &claimed),
                  0);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(claimed.width, c.width);
        EXPECT_EQ(claimed.height, c.height);
        EXPECT_EQ(text_of(1, 1, 1), "stays");
    }
}

// The width and height of an XPM file's values line, in the forms the XPM
// reader takes; nothing without a values line.
TEST(XpmHeader, SizeReadFromTheValuesLine) {
    // Braces and quotes inside a comment don't count, and a quote before the opening brace isn't a
    // values line. The XPM2 form has neither. A number too long for the type gives ULONG_MAX and
    // doesn't wrap round to a small, acceptable size.
    const struct {
        const char* text;
        int found;
        unsigned long width, height;
        // Tells a header that is wrong from one that is merely incomplete: "wide" can't become a
        // number, while "12 might go on in the next bytes.
        bool cut;  // the bytes ended before the values line was decided
    } cases[] = {
        {"/* XPM */\nstatic char * a[] = {\n\"40000 30 1 1\",\n", 1, 40000, 30, false},
        {"/* XPM */\n/* a { and a \"quote\" */\nstatic char *a[] = {\n/* w h */ \" 7\t9 2 1\"", 1, 7, 9, false},
        {"  ! XPM2\n12 34 1 1\n", 1, 12, 34, false},
        {"/* XPM */ static char *a[] = { \"99999999999999999999999 2 1 1\"", 1, ULONG_MAX, 2, false},
        {"/* XPM */ static char *a[] = { \"wide 2 1 1\"", 0, 0, 0, false},
        {"/* XPM */ static char *a[] = { \"12", 0, 0, 0, true},
        {"\"1 2 1 1\" = {", 0, 0, 0, false},
        {"/* XPM * never closed { \"1 2 1 1\"", 0, 0, 0, true},
        {"/* XPM */ static char *a[] = ", 0, 0, 0, true},
        {"! XPM2", 0, 0, 0, true},
        {"", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned long width = 0, height = 0;
        // Starts as the opposite of what is expected, so the function has to set it in both
        // directions.
        bool cut = !c.cut;
        EXPECT_EQ(xpm_header_size(c.text, strlen(c.text), &width, &height, &cut), c.found);
        EXPECT_EQ(cut, c.cut);
        if (c.found) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

// A file's head can end anywhere in its header: each cut gives no size,
// saying that the bytes ended, or the whole one, never the start of a
// number read as the number.
TEST(XpmHeader, EveryCutOfAHeaderGivesNoSizeOrTheWholeOne) {
    const struct {
        const char* text;
        unsigned long width, height;
    } headers[] = {
        {"/* XPM */\nstatic char * big[] = {\n/* columns rows colors chars */\n\"40000 30000 2 1\",\n\"a c #F00\",\n", 40000,
         30000},
        {"/* XPM */ /* { \"9 9\" */ static char *p[]={\"  123\t4567 1 1 \"};", 123, 4567},
        {"! XPM2\n65535 17 3 1\na c None\n", 65535, 17},
    };
    for (const auto& h : headers) {
        const std::string text = h.text;
        // Runs from no bytes to the whole text. Cut after "400, the first header must report that
        // the bytes ended and not a width of 400.
        for (size_t length = 0; length <= text.size(); ++length) {
            SCOPED_TRACE(text.substr(0, length));
            // The cut bytes alone in a buffer of their own size, so that a
            // read past them is caught.
            const std::string cut = text.substr(0, length);
            unsigned long width = 0, height = 0;
            bool ended = false;
            if (xpm_header_size(cut.data(), cut.size(), &width, &height, &ended)) {
                EXPECT_EQ(width, h.width);
                EXPECT_EQ(height, h.height);
            } else {
                EXPECT_TRUE(ended);
            }
        }
        unsigned long width = 0, height = 0;
        // Without the last argument the caller simply isn't told whether the bytes ended.
        EXPECT_EQ(xpm_header_size(text.data(), text.size(), &width, &height), 1) << text;
    }
}

TEST_F(PictureTest, UnreadableFilesAndUnknownKindsStoreNothing) {
    // A readable bitmap, used below with unknown kinds and as the wrong kind, so that those
    // refusals can't be blamed on the file.
    std::string bitmap = write("/p.xbm", kBitmap);
    std::string bad = write("/bad.xbm", "this is not a bitmap\n");
    Widget widget = top_level_shell();
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "stays", nullptr), 1);
    struct Case {
        std::string path;
        int kind;
        PictureFailure why;
        int system_error;
    } const cases[] = {
        {bitmap, 2, PICTURE_NOT_STORED, 0},
        {bitmap, -1, PICTURE_NOT_STORED, 0},
        {bad, PICTURE_BITMAP, PICTURE_NOT_OF_KIND, 0},
        {bad, PICTURE_XPM, PICTURE_NOT_OF_KIND, 0},
        {dir + "/missing.xpm", PICTURE_XPM, PICTURE_NOT_OPENED, ENOENT},
        {dir + "/missing.xbm", PICTURE_BITMAP, PICTURE_NOT_OPENED, ENOENT},
        {bitmap, PICTURE_XPM, PICTURE_NOT_OF_KIND, 0},
        {dir, PICTURE_BITMAP, PICTURE_NOT_REGULAR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " kind " + std::to_string(c.kind));
        // Both results start at values that no case expects, so one left unset would fail the
        // comparison.
        PictureFailure why = PICTURE_READ;
        int system_error = -1;
        EXPECT_EQ(load_picture_cell(widget, book, 1, 1, 1, c.path.c_str(), c.kind, &why, &system_error), 0);
        EXPECT_EQ(why, c.why);
        // The system error is only meaningful when the file couldn't be opened, as with ENOENT for
        // the two missing files.
        if (c.why == PICTURE_NOT_OPENED) {
            EXPECT_EQ(system_error, c.system_error);
        }
        EXPECT_EQ(text_of(1, 1, 1), "stays");
    }
    // A position outside the limits reads nothing and stores nothing.
    EXPECT_EQ(load_picture_cell(widget, book, 4, 1, 1, bitmap.c_str(), PICTURE_BITMAP), 0);
    // Sheet 4 is one past the three of this workbook. Neither that call nor any of the cases left
    // a record in the object pool.
    EXPECT_EQ(wb->object_pool.count, 0);
}

}  // namespace
