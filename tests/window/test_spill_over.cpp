// Text spill-over with the window's real fonts: which positions a cell's
// text covers by its width, justification and orientation, what stops it,
// how it follows changes, and the format-only cells under it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "tests/window/window_fixture.h"
#include "window/motif-util.h"
#include "window/repaint.h"
#include "window/xfonts.h"

namespace {

constexpr int kRow = 5;
constexpr int kColumn = 5;  // F5, with room on every side

struct Rectangle {
    int first_row, last_row, first_column, last_column;
    bool operator==(const Rectangle& o) const {
        return first_row == o.first_row && last_row == o.last_row && first_column == o.first_column &&
               last_column == o.last_column;
    }
};

std::ostream& operator<<(std::ostream& out, const Rectangle& r) {
    return out << "rows " << r.first_row << ".." << r.last_row << " columns " << r.first_column << ".."
               << r.last_column;
}

class SpillOver : public WindowTest {
  protected:
    // The font a cell with only these attributes is drawn in.
    XFontStruct* font_of(const CellAttributes& given) {
        CellAttributes a = given;
        apply_default_attributes(book(), &a);
        return load_font(a.font_family, a.font_style, a.font_size);
    }
    int column_pixels() { return column_width_to_pixels(window_, default_column_width(book())); }
    int row_pixels() { return row_height_to_pixels(window_, default_row_height(book())); }

    // A text of 'x's whose pixel width plus extra is the given number of
    // columns (a fraction well inside a column, so rounding cannot matter).
    std::string text_spanning(double columns, const CellAttributes& a, int extra = 2) {
        XFontStruct* font = font_of(a);
        std::string text = "x";
        const double target = columns * column_pixels() - extra;
        while (XTextWidth(font, text.c_str(), static_cast<int>(text.size())) < target) text += 'x';
        return text;
    }

    // The rectangle a cell covers: its own position and its aliases.
    Rectangle covered(int row, int column) {
        RangeRef range;
        CellRecord* cell = find_cell(book(), 1, row, column);
        if (!spill_range_of_cell(book(), cell, &range)) return {0, 0, -1, -1};
        // Every position of the rectangle but the master's is its alias.
        for (int r = range.row1; r <= range.row2; ++r)
            for (int c = range.col1; c <= range.col2; ++c) {
                if (r == row && c == column) continue;
                CellRecord* alias = find_cell(book(), 1, r, c);
                EXPECT_TRUE(alias && cell_kind(alias) == CELL_ALIAS && cell_spans_position(book(), cell, r, c))
                    << "row " << r << " column " << c;
            }
        return {range.row1, range.row2, range.col1, range.col2};
    }

    static CellAttributes with(int justification, int orientation = 0, int vertical = 0) {
        CellAttributes a = {};
        a.justification = justification;
        a.orientation = orientation;
        a.vertical_justification = vertical;
        return a;
    }

    // The cell's text, laid out now and re-laid out by a pass.
    void put(int row, int column, const std::string& text, const CellAttributes& a) {
        ASSERT_EQ(set_cell_text(book(), 1, row, column, text.c_str(), &a), 1);
        update_spill_over(book());
    }

    uint32_t columns(int first, int last) { return make_columns_word(first, last); }
    uint32_t sheet1() { return make_sheets_word(1, 1); }
};

TEST_F(SpillOver, TextCoversTheEmptyNeighboursItsWidthNeeds) {
    struct Case {
        const char* name;
        int justification;
        double width;  // in columns, with the two pixels of the left margin
        std::function<void()> before;
        Rectangle expected;
    };
    auto nothing = [] {};
    const Case cases[] = {
        {"left, two and a half columns", JUSTIFY_LEFT, 2.5, nothing, {kRow, kRow, kColumn, kColumn + 2}},
        {"left, a cell in the way", JUSTIFY_LEFT, 2.5,
         [this] { set_cell_number(book(), 1, kRow, kColumn + 2, 7, nullptr); },
         {kRow, kRow, kColumn, kColumn + 1}},
        {"left, another text's spill in the way", JUSTIFY_LEFT, 2.5,
         [this] {
             CellAttributes right = with(JUSTIFY_RIGHT);
             put(kRow, kColumn + 3, text_spanning(1.5, right, 0), right);
             ASSERT_EQ(cell_kind(find_cell(book(), 1, kRow, kColumn + 2)), CELL_ALIAS);
         },
         {kRow, kRow, kColumn, kColumn + 1}},
        {"left, page break on its own column", JUSTIFY_LEFT, 2.5,
         [this] { set_column_page_break(book(), 1, kColumn); }, {kRow, kRow, kColumn, kColumn}},
        {"left, page break on the next column", JUSTIFY_LEFT, 2.5,
         [this] { set_column_page_break(book(), 1, kColumn + 1); },
         {kRow, kRow, kColumn, kColumn + 1}},
        {"left, a hidden column in between counts", JUSTIFY_LEFT, 2.5,
         [this] { hide_columns(book(), 1, kColumn + 1, kColumn + 1, nullptr, nullptr); },
         {kRow, kRow, kColumn, kColumn + 2}},
        {"left, ends inside its own column", JUSTIFY_LEFT, 0.6, nothing, {kRow, kRow, kColumn, kColumn}},
        {"right, to the left only", JUSTIFY_RIGHT, 2.5, nothing, {kRow, kRow, kColumn - 2, kColumn}},
        {"right, page break on the column to its left", JUSTIFY_RIGHT, 2.5,
         [this] { set_column_page_break(book(), 1, kColumn - 1); }, {kRow, kRow, kColumn, kColumn}},
        {"centre, half on each side", JUSTIFY_CENTER, 2.6, nothing, {kRow, kRow, kColumn - 1, kColumn + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        CellAttributes a = with(c.justification);
        put(kRow, kColumn, text_spanning(c.width, a), a);
        EXPECT_EQ(covered(kRow, kColumn), c.expected);
        // Clean slate for the next case.
        for (int column = 0; column < 12; ++column) {
            CellRecord* cell = find_cell(book(), 1, kRow, column);
            if (cell && cell_kind(cell) != CELL_ALIAS) delete_cell(book(), cell);
        }
        free_dimension_list(&wb()->sheets[0].column_widths);
        update_spill_over(book());
        EXPECT_EQ(wb()->alias_pool.count, 0);
    }
}

TEST_F(SpillOver, NumbersAndRepeatsSpillOnlyCentredAcrossASelection) {
    CellAttributes left = with(JUSTIFY_LEFT);
    ASSERT_EQ(set_cell_number(book(), 1, kRow, kColumn, 1.25e300, &left), 1);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn}));

    // Justification 5 spreads it over the following positions that the
    // range marks for centring, stopping at the first that is not.
    set_range_justification(book(), kRow, kRow, columns(kColumn + 1, kColumn + 2), sheet1(), JUSTIFY_CENTER_ACROSS, 0);
    CellAttributes across = with(JUSTIFY_CENTER_ACROSS);
    across.pattern = 2;  // an extension, where the span is kept
    ASSERT_EQ(set_cell_number(book(), 1, kRow, kColumn, 42, &across), 1);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 2}));
    CellAttributes read = {};
    unpack_cell_attributes(find_cell(book(), 1, kRow, kColumn), &read);
    EXPECT_EQ(read.span, 2);
}

TEST_F(SpillOver, TallTextSpillsByOrientationAndVerticalJustification) {
    XFontStruct* font = font_of(CellAttributes{});
    const int line = font->ascent + font->descent;
    const int R = row_pixels();
    // Stacked characters: each one a line high. A count whose extent ends
    // well inside a row.
    int count = 1;
    double rows = 0;
    for (;; ++count) {
        rows = (3.0 + count * line) / R;
        if (rows > 2 && rows - std::floor(rows) > 0.25 && rows - std::floor(rows) < 0.75) break;
    }
    const int below = static_cast<int>(std::ceil(rows)) - 1;
    put(kRow, kColumn, std::string(static_cast<size_t>(count), 'W'), with(0, ORIENTATION_VERTICAL));
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow + below, kColumn, kColumn}));

    // Text reading upwards hangs from its cell unless it is bottom-justified,
    // when it rises above it.
    CellAttributes up = with(0, ORIENTATION_UP);
    std::string long_text = "x";
    while (XTextWidth(font, long_text.c_str(), static_cast<int>(long_text.size())) < 2.5 * R) long_text += 'x';
    const int width = XTextWidth(font, long_text.c_str(), static_cast<int>(long_text.size()));
    const int extra = static_cast<int>(std::ceil(static_cast<double>(width) / R)) - 1;
    put(kRow + 10, kColumn, long_text, up);
    EXPECT_EQ(covered(kRow + 10, kColumn), (Rectangle{kRow + 10, kRow + 10 + extra, kColumn, kColumn}));
    put(kRow + 20, kColumn, long_text, with(0, ORIENTATION_UP, VJUSTIFY_BOTTOM));
    EXPECT_EQ(covered(kRow + 20, kColumn), (Rectangle{kRow + 20 - extra, kRow + 20, kColumn, kColumn}));
    // A row page break stops it going down.
    set_row_page_break(book(), 1, kRow + 10);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow + 10, kColumn), (Rectangle{kRow + 10, kRow + 10, kColumn, kColumn}));
}

TEST_F(SpillOver, ChangesMarkWhatTheyAffectAndOnePassLaysItOutAgain) {
    CellAttributes left = with(JUSTIFY_LEFT);
    put(kRow, kColumn, text_spanning(2.5, left), left);
    ASSERT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 2}));
    wb()->modified = 0;

    // Wider columns: the same text needs fewer of them.
    set_default_column_width(book(), default_column_width(book()) * 2);
    wb()->modified = 0;
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 1}));
    EXPECT_FALSE(wb()->modified) << "spill-over never changes the modified flag";
    set_default_column_width(book(), default_column_width(book()) / 2);
    update_spill_over(book());

    // A value typed into a covered position takes its place; the text stops before it.
    ASSERT_EQ(set_cell_number(book(), 1, kRow, kColumn + 2, 3, nullptr), 1);
    EXPECT_EQ(cell_kind(find_cell(book(), 1, kRow, kColumn + 2)), CELL_NUMBER);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 1}));

    // A hidden column's cell shows no spill-over after the pass.
    delete_cell(book(), find_cell(book(), 1, kRow, kColumn + 2));
    update_spill_over(book());
    hide_columns(book(), 1, kColumn, kColumn, nullptr, nullptr);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn}));
    EXPECT_TRUE(find_cell(book(), 1, kRow, kColumn)->flags & CELL_SPILL_RECOMPUTE);
    unhide_columns(book(), 1, kColumn, kColumn);
    update_spill_over(book());
    EXPECT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 2}));

    // The last column never spills right; row 16383 never down.
    put(kRow, MAX_COLUMNS - 1, text_spanning(2.5, left), left);
    EXPECT_EQ(covered(kRow, MAX_COLUMNS - 1), (Rectangle{kRow, kRow, MAX_COLUMNS - 1, MAX_COLUMNS - 1}));
    put(MAX_ROWS, kColumn, std::string(30, 'W'), with(0, ORIENTATION_VERTICAL));
    EXPECT_EQ(covered(MAX_ROWS, kColumn), (Rectangle{MAX_ROWS, MAX_ROWS, kColumn, kColumn}));
}

TEST_F(SpillOver, AFormatOnlyCellUnderSpilledTextKeepsItsAttributes) {
    CellAttributes bordered = {};
    bordered.bottom_border_style = 3;
    bordered.bottom_border_color = 2;
    create_format_only_cell(book(), 1, kRow, kColumn + 1, &bordered);
    const int cells = wb()->cell_count;
    CellAttributes left = with(JUSTIFY_LEFT);
    put(kRow, kColumn, text_spanning(2.5, left), left);
    ASSERT_EQ(covered(kRow, kColumn), (Rectangle{kRow, kRow, kColumn, kColumn + 2}));

    // While covered, the position reads as its own cell's attributes.
    CellRecord* alias = find_cell(book(), 1, kRow, kColumn + 1);
    ASSERT_EQ(cell_kind(alias), CELL_ALIAS);
    ASSERT_NE(covered_format_cell(book(), alias), nullptr);
    CellAttributes read = {};
    cell_attributes(book(), 1, kRow, kColumn + 1, &read);
    EXPECT_EQ(read.bottom_border_style, 3);
    EXPECT_EQ(read.bottom_border_color, 2);
    EXPECT_EQ(wb()->format_pool.count, 1);

    // Formatting the covered position reaches the held cell.
    set_range_bottom_border(book(), kRow, kRow, columns(kColumn + 1, kColumn + 1), sheet1(), 4, 5, 0);
    cell_attributes(book(), 1, kRow, kColumn + 1, &read);
    EXPECT_EQ(read.bottom_border_style, 5);

    // A short text takes the alias away and the cell comes back.
    put(kRow, kColumn, "a", left);
    CellRecord* back = find_cell(book(), 1, kRow, kColumn + 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cell_kind(back), CELL_FORMAT_ONLY);
    unpack_cell_attributes(back, &read);
    EXPECT_EQ(read.bottom_border_style, 5);
    EXPECT_EQ(read.bottom_border_color, 4);
    EXPECT_EQ(wb()->cell_count, cells + 1);

    // A value typed over the covered position takes the cell's attributes.
    put(kRow, kColumn, text_spanning(2.5, left), left);
    ASSERT_EQ(cell_kind(find_cell(book(), 1, kRow, kColumn + 1)), CELL_ALIAS);
    ASSERT_EQ(set_cell_number(book(), 1, kRow, kColumn + 1, 8, nullptr), 1);
    CellRecord* typed = find_cell(book(), 1, kRow, kColumn + 1);
    ASSERT_EQ(cell_kind(typed), CELL_NUMBER);
    unpack_cell_attributes(typed, &read);
    EXPECT_EQ(read.bottom_border_style, 5);
    EXPECT_EQ(wb()->format_pool.count, 0);
    EXPECT_EQ(wb()->cell_count, cells + 1);

    // Cells left covered at the end go with the workbook (ASan checks).
    create_format_only_cell(book(), 1, kRow + 1, kColumn + 1, &bordered);
    put(kRow + 1, kColumn, text_spanning(2.5, left), left);
    EXPECT_NE(covered_format_cell(book(), find_cell(book(), 1, kRow + 1, kColumn + 1)), nullptr);
}

TEST_F(SpillOver, WrappingAndRepeatingUseTheColumnsPixelWidth) {
    CellAttributes a = {};
    apply_default_attributes(book(), &a);
    XFontStruct* font = load_font(a.font_family, a.font_style, a.font_size);
    const int limit = column_pixels() - 3;
    auto width = [&](const std::string& text) { return XTextWidth(font, text.c_str(), static_cast<int>(text.size())); };

    // Words fill lines up to the column; a word wider than the column stays whole.
    std::string word = "abc";
    while (width(word + " " + word) <= limit) word += "d";
    std::string text = word + "  " + word + " " + word;
    char buffer[4096];
    snprintf(buffer, sizeof buffer, "%s", text.c_str());
    wrap_text_to_column(book(), 1, 0, &a, buffer);
    EXPECT_EQ(std::string(buffer), word + "\n" + word + "\n" + word);
    std::string wide(200, 'w');
    snprintf(buffer, sizeof buffer, "%s", wide.c_str());
    wrap_text_to_column(book(), 1, 0, &a, buffer);
    EXPECT_EQ(std::string(buffer), wide);

    // One copy more than fits whole.
    snprintf(buffer, sizeof buffer, "-");
    repeat_text_to_column(book(), 1, 0, &a, buffer);
    const size_t copies = static_cast<size_t>(limit / width("-")) + 1;
    EXPECT_EQ(std::string(buffer), std::string(copies, '-'));
    // Never beyond the buffer.
    set_column_width(book(), 1, 0, 25500);
    snprintf(buffer, sizeof buffer, ".");
    repeat_text_to_column(book(), 1, 0, &a, buffer);
    EXPECT_LE(strlen(buffer), 4095u);
}

}  // namespace
