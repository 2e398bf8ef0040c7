// Plain text split into cells (the text paste) and ranges laid out as plain
// text (the text offered to other programs).
#include "tests/formula/formula_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fileio/file_import.h"
#include "fileio/text_export.h"
#include "fileio/text_import.h"
#include "model/qlg_error.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/undo.h"
#include "model/wb_options.h"

namespace {

// The fixture and tests here paste strings into sheet 1 of a fresh test book and read cells,
// attributes, undo steps and error reports back. Two paste paths are driven: one finds columns by
// the blanks the lines share, the other takes each tab as a field's end. Both record an undo step
// first and place the text after it, so the tests can check that one undo restores the sheet and
// that a paste of nothing leaves no step. The last tests go the other way, from cells to laid-out
// text, and check the memory text.
struct TextCellsTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        // At 100 a column break needs a position that is blank in every line. Both settings are
        // fixed here so that a test which needs another value sets it itself and the other tests
        // need not care.
        set_import_whitespace_threshold(book, 100);
        set_import_one_word_mode(book, 0);
    }

    // Places the text at the cell as the text paste does (one paste step).
    void place(const std::string& text, int row, int column) {
        RangeRef at;
        make_cell_range(&at, 1, row, column, 0);
        prepare_text_columns(text.data(), text.size());
        // The step has to be recorded before the text is placed, as it must hold the old cells. It
        // names just the one start cell although the text may cover more, and the undo tests rely
        // on the whole block coming back.
        record_undo_step(UndoRequest{book, UNDO_PASTE, at, at});
        place_text_in_range(book, text.data(), text.size(), at);
        // The column preparation made above lasts for one placing, so each call pairs it with this
        // release.
        free_text_columns();
    }
    // Places text with tabs at the cell as the text paste does.
    int place_tabs(const std::string& text, int row, int column) {
        RangeRef at;
        make_cell_range(&at, 1, row, column, 0);
        record_undo_step(UndoRequest{book, UNDO_PASTE, at, at});
        // The tests read the result as nonzero when at least one field was placed and as 0 when
        // the text was refused or held no field.
        return place_tab_separated_text(book, text.data(), text.size(), at);
    }
    // Gives a cell in a form that one string comparison can check. A number gets a leading # so
    // that 11 read as a number ("#11") differs from the text "11". A missing cell and an empty
    // text both give "", so tests that care about the difference call find_cell. The %g form keeps
    // six significant digits, which limits the numbers that can be told apart.
    std::string at(int row, int column) {
        CellRecord* c = find_cell(book, 1, row, column);
        if (!c) return "";
        if (cell_value_form(c) == VALUE_NUMBER) {
            char out[64];
            snprintf(out, sizeof out, "#%g", c->value.number);
            return out;
        }
        char out[256];
        return copy_cell_text(c, out, sizeof out);
    }
    std::string layout(const char* range) {
        RangeRef r;
        EXPECT_TRUE(parse_range(book, range, 1, &r));
        char* text = format_range_as_text(book, r);
        std::string result = text ? text : "<none>";
        QLfree(text);
        return result;
    }
};

// ---- numbers ----

struct NumberCase {
    const char* text;
    // When this is false the test stops after the yes or no answer, so the three fields below are
    // then just fillers.
    bool number;
    double value;
    int format;
    int places;
};

class RecognizeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RecognizeNumber, ReadsTheValueAndGuessesItsFormat) {
    const NumberCase& c = GetParam();
    double value = 0;
    // Starting at -1, which no row of the table expects, shows that the call really wrote both
    // results.
    int format = -1, places = -1;
    ASSERT_EQ(recognize_number(c.text, &value, &format, &places) != 0, c.number) << c.text;
    if (!c.number) return;
    // Exact comparison of doubles is fine because the expected values, such as -1234.5 and -3.25,
    // have exact binary forms.
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(format, c.format) << c.text;
    EXPECT_EQ(places, c.places) << c.text;
}

// The accepted texts show the rules: brackets negate, so "(1,234.50)" is -1234.5, and digits after
// the point give the places. Commas must part groups of three, which rules out "12,34" and
// "1,2345". Brackets do not go with an exponent, so "(1e3)" is text. A value too small to hold
// still counts as a number and becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecognizeNumber,
    ::testing::Values(NumberCase{"(1,234.50)", true, -1234.5, NUMBER_FORMAT_COMMA, 2},
                      NumberCase{"$12", true, 12, NUMBER_FORMAT_DOLLARS, 0},
                      NumberCase{"1.5e3", true, 1500, NUMBER_FORMAT_SCIENTIFIC, 1},
                      NumberCase{"  -3.25  ", true, -3.25, NUMBER_FORMAT_FIXED, 2},
                      NumberCase{"1,234,567", true, 1234567, NUMBER_FORMAT_COMMA, 0},
                      NumberCase{"($5)", true, -5, NUMBER_FORMAT_DOLLARS, 0},
                      NumberCase{"12,34", false, 0, 0, 0}, NumberCase{"1,2345", false, 0, 0, 0},
                      NumberCase{"abc", false, 0, 0, 0}, NumberCase{".", false, 0, 0, 0},
                      NumberCase{"-", false, 0, 0, 0}, NumberCase{"(12", false, 0, 0, 0},
                      NumberCase{"(1e3)", false, 0, 0, 0}, NumberCase{"1e5e3", false, 0, 0, 0},
                      NumberCase{"1-2", false, 0, 0, 0}, NumberCase{"", false, 0, 0, 0},
                      // Past the largest number: no number.
                      NumberCase{"1e999", false, 0, 0, 0}, NumberCase{"-1E400", false, 0, 0, 0},
                      NumberCase{"1e-999", true, 0, NUMBER_FORMAT_SCIENTIFIC, 0}));

// A double reaches about 1.8e308, so 1e308 still fits and 1e999 does not. Too small is not out of
// range, and "(1e999)" is refused because brackets with an exponent are no number at all.
TEST(NumberOutOfRange, OnlyNumbersPastTheLargest) {
    for (const char* text : {"1e999", "-1E400", "$1e999", " 9e9999 "}) EXPECT_TRUE(number_out_of_range(text)) << text;
    for (const char* text : {"1e308", "12a", "abc", "1e-999", "", "(1e999)"})
        EXPECT_FALSE(number_out_of_range(text)) << text;
}

// ---- splitting ----

TEST_F(TextCellsTest, ThresholdDecidesWhereColumnsBreak) {
    // Position 2 is blank in three of the four lines, or 75 percent. That is too few for a
    // threshold of 100 but enough for 50, so the same text gives one column and then two.
    const std::string text = "ab cd\nab cd\nabxcd\nab cd\n";
    RangeRef r;
    make_cell_range(&r, 1, 1, 0, 0);
    prepare_text_columns(text.data(), text.size());
    ASSERT_EQ(find_text_columns(book, text.data(), text.size(), &r), 1);
    EXPECT_EQ(r.col2 - r.col1 + 1, 1) << "100: only positions blank in every line break";
    // Released here because place() below prepares the columns anew under the changed threshold.
    free_text_columns();

    set_import_whitespace_threshold(book, 50);
    place(text, 1, 0);
    EXPECT_EQ(at(1, 0), "ab");
    EXPECT_EQ(at(1, 1), "cd");
    EXPECT_EQ(at(3, 0), "abxcd") << "a word over the break fills one cell";
    EXPECT_EQ(at(3, 1), "") << "and leaves the next empty";
    EXPECT_EQ(at(4, 1), "cd");
}

TEST_F(TextCellsTest, NumbersAndLabelsWithTabsAndCarriageReturns) {
    // A tab cannot count as a single blank here. It would be position 4 after "Item" and "Cake"
    // but 3 after "Tea", so no position would be blank in all three lines, as the threshold of 100
    // asks.
    place("Item\tPrice\r\nTea\t$1.50\r\nCake\t(2.25)\r\n", 2, 1);
    EXPECT_EQ(at(2, 1), "Item");
    EXPECT_EQ(at(2, 2), "Price");
    EXPECT_EQ(at(3, 2), "#1.5");
    EXPECT_EQ(at(4, 2), "#-2.25");
    CellAttributes a = {};
    cell_attributes(book, 1, 3, 2, &a);
    // The format comes from the text itself: "$1.50" sets dollars with two places on the cell
    // along with the number 1.5.
    EXPECT_EQ(a.format, NUMBER_FORMAT_DOLLARS);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(top_undo_kind(book), UNDO_PASTE);
    undo_last_step(book, 0);
    // Undo must remove the cells it did not find before the paste, not just empty them, hence the
    // check for no cell record at all.
    EXPECT_EQ(find_cell(book, 1, 2, 1), nullptr);
    EXPECT_EQ(find_cell(book, 1, 4, 2), nullptr);
}

TEST_F(TextCellsTest, OneWordModeGivesEachWordACell) {
    set_import_one_word_mode(book, 1);
    // Two blanks between d and e part words just as one does, so e lands in the second column.
    // Split by position, "b c" would have stayed together, since the only position blank in both
    // lines is 1.
    place("a b c\nd  e\n", 1, 0);
    EXPECT_EQ(at(1, 2), "c");
    EXPECT_EQ(at(2, 0), "d");
    EXPECT_EQ(at(2, 1), "e");
    EXPECT_EQ(at(2, 2), "");
}

TEST_F(TextCellsTest, CellsBeyondTheLastColumnAreLeftOut) {
    // Six fields start at column 1020 and the last column is 1023, so 11 to 44 fit and 55 and 66
    // are dropped. They must not run on into the next row.
    place("11 22 33 44 55 66\n77 88 99 10 20 30\n", 1, 1020);
    EXPECT_EQ(at(1, 1020), "#11");
    EXPECT_EQ(at(1, 1023), "#44");
    EXPECT_EQ(at(2, 1020), "#77") << "each row starts at its line's start";
    EXPECT_EQ(at(2, 1023), "#10");
}

TEST_F(TextCellsTest, LinesBeyondTheLastRowAreLeftOut) {
    place("10  a\n20  b\n30  c\n", 16382, 0);
    EXPECT_EQ(at(16382, 0), "#10");
    EXPECT_EQ(at(16383, 1), "b");
    // Rows 16382 and 16383 take two cells each; the third line would fall on 16384 and must leave
    // no cell behind.
    EXPECT_EQ(wb->cell_count, 4);
}

// What does not fit the sheet, and numbers past the largest (kept as
// their texts), are reported with the cells they concern.
TEST_F(TextCellsTest, WhatIsLeftOutIsReported) {
    // The third case is both too low and too wide: nine fields from row 16383, column AMI. Its
    // report names two blocks that do not overlap, the rows below the sheet in the columns that
    // fit, then the column to the right in the row that fits.
    const struct {
        const char* text;
        int row, column;
        const char* reported;  // the report's end, "" for none
    } cases[] = {
        {"10  a\n20  b\n30  c\n", 16382, 0, "Cell address out of range, data lost A16384..B16384\n"},
        {"11 22 33 44 55 66\n77 88 99 10 20 30\n", 1, 1020, "Cell address out of range, data lost AMK1..AML2\n"},
        {"11 22 33\n44 55 66\n77 88 99\n", 16383, 1022, "data lost AMI16384..AMJ16385 AMK16383..AMK16383\n"},
        {"11 22\n33 44\n", 1, 0, ""},
        {"1e999   xy\n22      -1e400\n", 1, 0, "IEEE Floating Exception (Infinity or NaN) A1 B2\n"},
    };
    // The cases share one sheet and nothing is undone between them. The checks after the loop read
    // what the last case placed at A1, so it has to stay last.
    for (const auto& c : cases) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        place(c.text, c.row, c.column);
        const std::string reports = testing::internal::GetCapturedStderr();
        const std::string wanted = c.reported;
        if (wanted.empty()) {
            EXPECT_EQ(reports, "") << c.text;
        } else {
            // First and last find agree only when "Paste" occurs at most once, which shows that
            // all losses went into a single report.
            EXPECT_EQ(reports.rfind("Paste"), reports.find("Paste")) << reports;
            EXPECT_GE(reports.size(), wanted.size()) << c.text;
            // Only the end of the report is compared. Taking the smaller length keeps substr
            // within bounds when the report is shorter than expected, so the test fails with a
            // message instead of throwing.
            EXPECT_EQ(reports.substr(reports.size() - std::min(reports.size(), wanted.size())), wanted) << c.text;
        }
    }
    EXPECT_EQ(at(1, 0), "1e999");
    EXPECT_EQ(at(2, 0), "#22");
    EXPECT_EQ(at(2, 1), "-1e400");
}

// A paste cuts texts longer than a cell holds to 4095 characters, counts
// them and names the first, in the one report that also tells what the
// sheet could not hold; blanks past the end are no text cut.
TEST_F(TextCellsTest, TextsCutByAPasteAreCountedInItsReport) {
    auto length_at = [&](int row, int column) {
        CellRecord* c = find_cell(book, 1, row, column);
        // The buffer is larger than the longest text pasted, 70000 characters, so a text that was
        // not cut would show its full length.
        std::vector<char> text(100000);
        return c ? std::strlen(copy_cell_text(c, text.data(), text.size())) : 0u;
    };
    auto reported = [&](auto paste) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        paste();
        const std::string reports = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        EXPECT_EQ(reports.rfind("Paste"), reports.find("Paste")) << reports;
        return reports;
    };
    // The long word goes to AMI1, 11 to the last column AMJ and 22 past it to AMK. One paste thus
    // has both a cut text and a lost cell to report.
    std::string reports = reported([&] { place(std::string(5000, 'w') + " 11 22\n", 1, 1022); });
    EXPECT_NE(reports.find("Paste - Cell address out of range, data lost AMK1..AMK1; "
                           "texts cut to 4095 characters: 1, the first AMI1\n"),
              std::string::npos)
        << reports;
    EXPECT_EQ(length_at(1, 1022), 4095u);
    EXPECT_EQ(at(1, 1023), "#11");

    // The first field is 4095 letters followed by blanks, which are dropped without counting as a
    // cut. Only the two fields of row 6 are too long, so the count is 2 and the first cell is A6,
    // not A5.
    const std::string tabs = std::string(4095, 'b') + std::string(3000, ' ') + "\tx\n" + std::string(70000, 't') +
                             "\t" + std::string(5000, 'u') + "\n";
    reports = reported([&] { place_tabs(tabs, 5, 0); });
    EXPECT_NE(reports.find("Paste - texts cut to 4095 characters: 2, the first A6\n"), std::string::npos) << reports;
    EXPECT_EQ(length_at(5, 0), 4095u);
    EXPECT_EQ(length_at(6, 0), 4095u);
    EXPECT_EQ(length_at(6, 1), 4095u);
}

// A paste leaves control characters out of its texts as the imports do, and
// its report counts them and names the first cell.
TEST_F(TextCellsTest, ControlCharactersLeftOutByAPasteAreCounted) {
    auto reported = [&](auto paste) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        paste();
        const std::string reports = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return reports;
    };
    // A NUL has to be joined on as a string of length one, because a "\0" literal would be read as
    // an empty C string and add nothing.
    const std::string nul(1, '\0');
    std::string reports = reported([&] { place("ab" + nul + "   cd\nef   g" + nul + "h\n", 1, 0); });
    EXPECT_NE(reports.find("Paste - control characters left out: 2, the first A1\n"), std::string::npos) << reports;
    EXPECT_EQ(at(1, 0), "ab");
    EXPECT_EQ(at(2, 1), "gh");
    // The NUL in B5 comes before the control character in A6, so B5 is the first cell named: the
    // order is row by row.
    reports = reported([&] { place_tabs("p\tq" + nul + "r\n\001s\tt\n", 5, 0); });
    EXPECT_NE(reports.find("Paste - control characters left out: 2, the first B5\n"), std::string::npos) << reports;
    EXPECT_EQ(at(5, 1), "qr");
    EXPECT_EQ(at(6, 0), "s");
}

TEST_F(TextCellsTest, TextWithoutLinesPlacesNothingAndLeavesNoStep) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 3, nullptr));
    place("", 1, 0);
    EXPECT_EQ(at(1, 0), "#3");
    // place() records its step before it knows whether the text has lines, so placing nothing has
    // to take that step away again.
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
}

// Text with tabs under protection is refused only when a field would land
// on a protected cell: one beside a short row is no obstacle. Fields past
// the last row are left out and told under "Paste".
TEST_F(TextCellsTest, TabSeparatedTextIsRefusedOnlyWhereAFieldMeetsAProtectedCell) {
    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    // The protected cell is filled while the sheet is still open to changes; protection is
    // switched on only afterwards.
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 5, &locked));  // B2
    wb->protection_level = 1;
    struct Case {
        const char* text;
        bool placed;
    };
    // In the first text the second row has one field and stops at A2, leaving B2 alone. In the
    // second text d would land on B2, and that refuses the paste.
    const Case cases[] = {{"a\tb\nc\n", true}, {"a\tb\nc\td\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_quiet_error_reporting(1);
        EXPECT_EQ(place_tabs(c.text, 1, 0) != 0, c.placed);
        EXPECT_EQ(error_was_reported() != 0, !c.placed);
        if (!c.placed) {
            EXPECT_EQ(last_reported_message(), PROTECT_ALTER_ERR);
        }
        // Refusal is all or nothing: A1 is not protected, yet it must stay empty when a later
        // field is refused.
        EXPECT_EQ(at(1, 0), c.placed ? "a" : "");
        EXPECT_EQ(at(2, 1), "#5");
        EXPECT_EQ(top_undo_kind(book), c.placed ? UNDO_PASTE : UNDO_NONE);
        // Brings the sheet back to just B2, so the second case starts from the same cells as the
        // first.
        if (c.placed) undo_last_step(book, 0);
        EXPECT_EQ(at(1, 0), "");
        EXPECT_EQ(at(2, 1), "#5");
    }
    wb->protection_level = 0;

    set_quiet_error_reporting(1);
    // The first row fits on the last row of the sheet and the second does not. The call still
    // counts as successful, since x and y were placed.
    EXPECT_NE(place_tabs("x\ty\nlost\tlost too\n", MAX_ROWS, 0), 0);
    EXPECT_EQ(at(MAX_ROWS, 1), "y");
    EXPECT_EQ(find_cell(book, 1, MAX_ROWS, 2), nullptr);
    EXPECT_EQ(last_reported_message(), QL4_DATA_LOST) << "the row past the sheet is told";
    set_quiet_error_reporting(0);
}

// Every cut of a tab text (a selection that ends anywhere) pastes without a
// report and changes only the cells its fields cover. The expected cells
// come from the text's lines (CR LF, CR or LF, one row each) and its pieces
// between tabs: a piece a tab ends is a field, the line's last piece only
// when it holds more than blanks; a field empties its cell or holds the
// piece without its outer blanks, as a number when it reads as one.
TEST_F(TextCellsTest, EveryCutOfATabTextChangesOnlyTheCellsItsFieldsCover) {
    const std::string text = "Item\tPrice\tNote\r\nTea\t1.50\t\r\n\t(2,000)\t\"as is\"\n\n  last  \t7\rend";
    // The whole text covers rows 3 to 8 and columns 2 to 4. The checked block of 10 rows and 7
    // columns leaves a margin on every side, where a stray field would show.
    const int first_row = 3, first_column = 2;
    const int rows = 10, columns = 7;
    // Each cell gets a text of its own, such as "r3c2", that does not read as a number, so a moved
    // or wrongly restored cell cannot pass for another.
    auto old_text = [](int row, int column) { return "r" + std::to_string(row) + "c" + std::to_string(column); };

    for (size_t length = 0; length <= text.size(); ++length) {
        const std::string cut = text.substr(0, length);
        SCOPED_TRACE(testing::PrintToString(cut));
        for (int row = 1; row <= rows; ++row)
            for (int column = 0; column < columns; ++column)
                ASSERT_TRUE(set_cell_text(book, 1, row, column, old_text(row, column).c_str(), nullptr));

        // The cells the cut's fields should give, by position.
        std::map<std::pair<int, int>, std::string> wanted;
        std::vector<std::string> lines(1);
        for (size_t i = 0; i < cut.size(); ++i) {
            if (cut[i] == '\r' || cut[i] == '\n') {
                if (cut[i] == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n') ++i;
                // A cut that ends in a line break leaves an empty last line here. Its one piece is
                // blank and gets skipped below, so it asks for no cell.
                lines.emplace_back();
            } else {
                lines.back() += cut[i];
            }
        }
        for (size_t line = 0; line < lines.size(); ++line) {
            std::vector<std::string> pieces(1);
            for (char c : lines[line]) {
                if (c == '\t') pieces.emplace_back();
                else pieces.back() += c;
            }
            for (size_t k = 0; k < pieces.size(); ++k) {
                const size_t start = pieces[k].find_first_not_of(' ');
                // For a blank piece find_last_not_of gives npos, and adding 1 wraps to 0. The
                // value is not used then, because start is tested first.
                const size_t end = pieces[k].find_last_not_of(' ') + 1;
                const std::string piece = start == std::string::npos ? "" : pieces[k].substr(start, end - start);
                // "Tea", "1.50" and a tab give no third field, so the old cell there stays. In the
                // next line the tab comes first, so its empty piece is a field and empties the
                // cell in column 2.
                if (k + 1 == pieces.size() && piece.empty()) continue;
                std::string shown = piece;
                double number = 0;
                int format = 0, places = 0;
                // The expected value uses the same number reader as the paste, so this test checks
                // where fields land, not how numbers are read. "(2,000)" becomes "#-2000", while
                // the cut "(2,00" stays text.
                if (!piece.empty() && recognize_number(piece.c_str(), &number, &format, &places)) {
                    char digits[64];
                    snprintf(digits, sizeof digits, "#%g", number);
                    shown = digits;
                }
                wanted[{first_row + static_cast<int>(line), first_column + static_cast<int>(k)}] = shown;
            }
        }

        set_quiet_error_reporting(1);
        const int placed = place_tabs(cut, first_row, first_column);
        EXPECT_FALSE(error_was_reported());
        set_quiet_error_reporting(0);
        // A field that only empties a cell counts as placed, so the answer follows the number of
        // fields and not the number of filled cells.
        EXPECT_EQ(placed != 0, !wanted.empty());
        for (int row = 1; row <= rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const auto field = wanted.find({row, column});
                EXPECT_EQ(at(row, column), field == wanted.end() ? old_text(row, column) : field->second)
                    << "row " << row << " column " << column;
            }
        }
        const auto emptied =
            std::count_if(wanted.begin(), wanted.end(), [](const auto& field) { return field.second.empty(); });
        // An emptied cell keeps no record. The whole text empties one of the 70 cells, which
        // leaves 69, and a cell placed outside the checked block would raise the count.
        EXPECT_EQ(wb->cell_count, rows * columns - static_cast<int>(emptied)) << "nothing placed outside the fields";
        // One paste step when anything was placed, and its undo gives every
        // cell back.
        EXPECT_EQ(top_undo_kind(book), placed ? UNDO_PASTE : UNDO_NONE);
        if (placed) undo_last_step(book, 0);
        for (int row = 1; row <= rows; ++row)
            for (int column = 0; column < columns; ++column)
                EXPECT_EQ(at(row, column), old_text(row, column)) << "after undo, row " << row << " column " << column;
    }
}

// ---- layout ----

TEST_F(TextCellsTest, LayoutPlacesTextsByJustification) {
    set_column_width(book, 1, 0, 1000);  // 11 characters
    set_column_width(book, 1, 1, 500);   // 6
    set_column_width(book, 1, 2, 500);
    CellAttributes fixed = {}, centre = {}, left = {};
    // Places stay 0 from the empty initializers, so 42 and 7 are laid out without decimals.
    fixed.format = left.format = NUMBER_FORMAT_FIXED;
    fixed.justification = JUSTIFY_AUTOMATIC;  // numbers right
    centre.justification = JUSTIFY_CENTER;
    left.justification = JUSTIFY_LEFT;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 42, &fixed));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "ab", &centre));
    ASSERT_TRUE(set_cell_number(book, 1, 1, 2, 7, &left));
    // A right-justified number ends two positions before the next column.
    EXPECT_EQ(layout("A1..C1"), "        42  ab   7\n");
}

// Skip
TEST_F(TextCellsTest, LayoutKeepsBlankRowsBetweenButNotAfter) {
    set_column_width(book, 1, 0, 500);
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "one", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "three", nullptr));
    set_row_height(book, 1, 3, 300);
    ASSERT_TRUE(set_cell_text(book, 1, 4, 0, "four", nullptr));
    // Empty row 2 gives one blank line. Row 3, at height 300, takes three lines, so two blank ones
    // follow "three". Rows 5 to 9 come after the last used cell and add nothing.
    EXPECT_EQ(layout("A1..A9"), "one\n\nthree\n\n\nfour\n");
    EXPECT_EQ(layout("B5..C9"), "") << "a range without used cells gives no text";

    // The doubled backslash puts a backslash and the letter n into the cell, two characters, and
    // the layout breaks the line there.
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "two\\nlines", nullptr));
    EXPECT_EQ(row_line_count(book, 1, 2, 0, 3), 2);
    EXPECT_EQ(row_line_count(book, 1, 5, 0, 3), 0);
    // Row 3 is still 300 high, but it is now the last row with text in the range, so its two extra
    // lines are not written.
    EXPECT_EQ(layout("A1..A3"), "one\ntwo\nlines\nthree\n");
}

TEST_F(TextCellsTest, MemoryTextGrowsAndRefusesWritingWhenRead) {
    MemoryText* w = open_memory_text(nullptr, "w");
    ASSERT_NE(w, nullptr);
    // Three thousand single characters make the text grow step by step, and the "end" added after
    // them shows that writing goes on at the right place.
    for (int i = 0; i < 3000; ++i) memory_text_putc(w, 'a' + i % 26);
    EXPECT_EQ(memory_text_puts(w, "end"), 0);
    char* text = close_memory_text(w);
    // This stops the test on a wrong length, because the next check reads from position 3000.
    ASSERT_EQ(strlen(text), 3003u);
    EXPECT_STREQ(text + 3000, "end");
    QLfree(text);
    MemoryText* r = open_memory_text("given", "r");
    EXPECT_EQ(memory_text_puts(r, "x"), -1);
    // A text opened for reading hands nothing back when closed, so unlike the written one there is
    // nothing to free.
    EXPECT_EQ(close_memory_text(r), nullptr);
    EXPECT_EQ(open_memory_text(nullptr, "a"), nullptr);
}

}  // namespace
