// A workbook with something of everything an Excel file of the program
// holds, and the comparison of a workbook read back from such a file with
// it, cell by cell: values, formula texts, the attributes each cell was
// given, widths, heights, hidden rows and columns, names, notes and sheet
// names.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "window/motif-util.h"

// One expected cell. Rows and sheets count from 1 and columns from 0, so sheet 1, row 1, column 0
// is the A1 of the first sheet. The value is not kept here; a test gets it from the filled
// workbook with cell_summary.
struct RichCell {
    int sheet, row, column;
    CellAttributes attributes;  // the fields set are compared
};

// Builds the workbook and remembers what was put in it. fill appends to cells and sets full_note,
// so an object serves one fill; before it, cells and full_note are empty.
struct RichBook {
    std::vector<RichCell> cells;
    // Longer than the 2048 characters of full_note, so one note goes past that length and the
    // other ends exactly on it.
    std::string long_note = std::string(3000, 'n');
    std::string full_note;  // 2048 characters

    // Value initialisation makes each field zero, which expect_attributes takes as "not set" and
    // skips.
    CellAttributes plain() const {
        CellAttributes a{};
        return a;
    }
    // ASSERT_TRUE leaves only this helper, not fill. A cell that could not be set is therefore
    // reported and not recorded, and filling goes on with the next one.
    void number(int book, int sheet, int row, int column, double value, const CellAttributes& a) {
        ASSERT_TRUE(set_cell_number(book, sheet, row, column, value, &a));
        cells.push_back({sheet, row, column, a});
    }
    void text(int book, int sheet, int row, int column, const char* value, const CellAttributes& a) {
        ASSERT_TRUE(set_cell_text(book, sheet, row, column, value, &a));
        cells.push_back({sheet, row, column, a});
    }
    void formula(int book, int sheet, int row, int column, const char* value, const CellAttributes& a) {
        ASSERT_TRUE(set_cell_formula(book, sheet, row, column, sheet, value, &a, nullptr)) << value;
        cells.push_back({sheet, row, column, a});
    }

    // Sheets "Figures", "My Sheet" and "Notes" (naming by letters A, B, C);
    // colours that are Excel palette colours (3 red, 5 blue, 9 dark red,
    // 15 silver), so that they come back as themselves.
    void fill(int book) {
        Workbook* wb = workbook_by_number(book);
        ensure_sheet_count(book, 3);
        set_sheet_name(book, 1, "Figures");
        set_sheet_name(book, 2, "My Sheet");
        set_sheet_name(book, 3, "Notes");
        // The formulas below depend on this naming: B!A1 is A1 of the second sheet, although that
        // sheet is called "My Sheet".
        wb->sheet_naming = 0;

        // The names are defined before the formulas that use them. Sales is B2..B4 of sheet 1,
        // Total is B5, where the first formula goes, and Other is A1 of sheet 2.
        RangeRef r;
        make_range(&r, 1, 2, 1, 1, 4, 1, MAKE_ROW1_ABS | MAKE_COL1_ABS | MAKE_ROW2_ABS | MAKE_COL2_ABS);
        ASSERT_TRUE(define_range_name(book, "Sales", r));
        make_cell_range(&r, 1, 5, 1, MAKE_ROW1_ABS | MAKE_COL1_ABS);
        ASSERT_TRUE(define_range_name(book, "Total", r));
        make_cell_range(&r, 2, 1, 0, MAKE_ROW1_ABS | MAKE_COL1_ABS);
        ASSERT_TRUE(define_range_name(book, "Other", r));

        CellAttributes a = plain();
        a.font_family = FONT_COURIER;
        a.font_style = FONT_STYLE_BOLD;
        a.font_size = 3;
        a.foreground = 3;
        a.justification = JUSTIFY_CENTER;
        a.bottom_border_style = 3;
        a.bottom_border_color = 5;
        text(book, 1, 1, 0, "Month", a);
        // Starting again from plain() keeps the fields of the previous cell from leaking into this
        // one and into its expectation.
        a = plain();
        a.font_family = FONT_TIMES_ROMAN;
        a.font_style = FONT_STYLE_ITALIC;
        a.underline = UNDERLINE_SINGLE;
        a.wrap = 2;
        text(book, 1, 1, 1, "Sales", a);
        a = plain();
        a.strikethrough = 2;
        a.orientation = ORIENTATION_UP;
        a.vertical_justification = VJUSTIFY_BOTTOM;
        a.font_size = 5;
        a.underline = UNDERLINE_DOUBLE;
        text(book, 1, 1, 2, "Rate", a);
        a = plain();
        a.font_style = FONT_STYLE_BOLD_ITALIC;
        a.protection = PROTECTION_ON;
        a.justification = JUSTIFY_RIGHT;
        a.top_border_style = 8;
        a.top_border_color = 9;
        a.left_border_style = 4;
        a.right_border_style = 7;
        text(book, 1, 1, 3, "Note", a);

        // Gives A2, A3 and A4 the values 1000.25, 2000.5 and 3000.75, which the formulas in column
        // B refer to.
        for (int i = 0; i < 3; ++i) {
            a = plain();
            a.format = NUMBER_FORMAT_COMMA;
            a.places = 2;
            a.background = 15;
            number(book, 1, 2 + i, 0, 1000.25 * (i + 1), a);
        }
        a = plain();
        a.format = NUMBER_FORMAT_DOLLARS;
        a.places = 2;
        a.pattern = 4;
        a.pattern_color = 9;
        a.background = 3;
        number(book, 1, 2, 1, 1250.5, a);
        a = plain();
        a.format = NUMBER_FORMAT_SCIENTIFIC;
        a.places = 3;
        number(book, 1, 3, 1, 980.25, a);
        a = plain();
        a.format = NUMBER_FORMAT_FIXED;
        a.places = 1;
        a.justification = JUSTIFY_LEFT;
        number(book, 1, 4, 1, -300, a);
        const struct {
            int format, places;
            double value;
        } formats[] = {{NUMBER_FORMAT_PERCENT, 1, 0.125}, {NUMBER_FORMAT_DD_MMM_YY, 0, 36526},
                       {NUMBER_FORMAT_DD_MMM, 0, 36557},  {NUMBER_FORMAT_MMM_YY, 0, 36586},
                       {NUMBER_FORMAT_MM_DD_YY, 0, 36617}, {NUMBER_FORMAT_HH_MM_SS, 0, 0.5},
                       {NUMBER_FORMAT_HH_MM, 0, 0.75},     {NUMBER_FORMAT_YY_MM_DD, 0, 36700},
                       {NUMBER_FORMAT_DD_MM_YY, 0, 36800}, {NUMBER_FORMAT_HIDDEN, 0, 7}};
        // Ten entries from row 2 on, so the formats fill C2 to C11. C2 (0.125) is also an operand
        // of the second formula.
        for (size_t i = 0; i < sizeof formats / sizeof formats[0]; ++i) {
            a = plain();
            a.format = formats[i].format;
            a.places = formats[i].places;
            number(book, 1, 2 + static_cast<int>(i), 2, formats[i].value, a);
        }

        // Formulas: arithmetic, calls, names, another sheet, the canonical
        // forms of the rewritten functions, a text result.
        const char* texts[] = {
            "=@SUM(B2..B4)",       "=A2*2+B2/4-C2**2",        "=@SUM(Sales)",
            "=Total*2",            "=@MID(A1,2-1,3)",         "=@COL(C1)+1",
            "=-@PV(1000,0.05,10)", "=@IF(A2>1000,1,0)",       "=\"ab\"&A1",
            "=@ROUND(B3,1)",       "=@VLOOKUP(2000,A2..B4,2-1)", "=B!A1*2",
        };
        // Twelve formulas fill B5 to B16. B5 sums 1250.5, 980.25 and -300 to 1930.75, so =Total*2
        // in B8 gives 3861.5. B16 refers to a cell of sheet 2 that is entered only further down.
        for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i)
            formula(book, 1, 5 + static_cast<int>(i), 1, texts[i], plain());
        // Digits entered as text must stay text: cell_summary gives "123" for this cell but "#123"
        // for a number, so a change of type shows up. The next cell would also lose its leading
        // zeros as a number.
        text(book, 1, 2, 4, "123", plain());
        text(book, 1, 3, 4, "007", plain());
        text(book, 1, 4, 4, "'quoted", plain());
        text(book, 1, 5, 4, "tab\there \"q\" \\ \351t\351", plain());
        // The helpers have no form for a repeat fill, so the cell is set directly and recorded by
        // hand on the next line.
        ASSERT_TRUE(set_repeat_text_cell(book, 1, 6, 4, "-=", nullptr));
        cells.push_back({1, 6, 4, plain()});
        // Cells far from the rest leave long runs of empty rows and columns between them. Column
        // 255, used below, is the last of the 256 columns of an .xls sheet.
        number(book, 1, 16383, 0, 16383, plain());
        number(book, 1, 9000, 3, 9000, plain());
        text(book, 1, 1, 255, "edge", plain());

        // A decorated position without a cell.
        set_range_colors(book, 20, 20, make_columns_word(6, 6), make_sheets_word(1, 1), 0, 3, 0);
        // G20 and G21 are not added to cells, so a loop over cells does not reach them; a test has
        // to ask for these positions itself.
        set_range_bottom_border(book, 21, 21, make_columns_word(6, 6), make_sheets_word(1, 1), 5, 4, 0);

        set_column_width(book, 1, 2, 1500);
        hide_columns(book, 1, 5, 5, nullptr, nullptr);
        set_row_height(book, 1, 11, 300);
        // Row 10 holds B10 and C10, so there are cells with contents in a hidden row, while the
        // hidden column 5 has none.
        hide_rows(book, 1, 10, 10, nullptr, nullptr);


        // This 42 feeds three formulas: A2 here and B16 of sheet 1 both give 84, and A3 adds it
        // through Other to the 1250.5 of A!B2, giving 1292.5.
        number(book, 2, 1, 0, 42, plain());
        formula(book, 2, 2, 0, "=A1*2", plain());
        formula(book, 2, 3, 0, "=A!B2+Other", plain());
        text(book, 2, 4, 0, "second", plain());

        // 2047 letters and a closing mark make 2048 characters; the different last character shows
        // whether the end of the note survived.
        full_note = std::string(2047, 'f') + "!";
        set_note(book, 1, 1, 0, long_note.c_str(), 1);
        // Sheet 3 gets no cells at all, so this note stands at a position without a value.
        set_note(book, 3, 2, 1, full_note.c_str(), 1);
        set_note(book, 2, 1, 0, "short", 1);
        // Comes last because formulas on sheet 1 refer to sheet 2, which was filled after them.
        recalc_workbook(book);
    }
};

// Where a workbook has cells with values (numbers, texts, formulas), by
// sheet, row and column.
inline std::set<std::tuple<int, int, int>> value_positions(int book) {
    // The set is ordered and free of duplicates, so the results for two workbooks can be compared
    // directly, whatever order their pools are walked in.
    std::set<std::tuple<int, int, int>> out;
    // The number must belong to an open workbook, since the pointer is used unchecked.
    Workbook* w = workbook_by_number(book);
    for (CellPool* pool : {&w->constant_pool, &w->formula_pool}) {
        PoolIterator iterator;
        init_pool_iterator(pool, &iterator);
        // A pool record counts only if cell_in_hash accepts it; the others are passed over.
        while (CellRecord* c = next_pool_cell(&iterator))
            if (cell_in_hash(c)) out.insert({static_cast<int>(c->sheet), static_cast<int>(c->row), static_cast<int>(c->column)});
    }
    return out;
}

// The attributes in force at a position, the workbook defaults applied.
inline CellAttributes effective_attributes(int book, int sheet, int row, int column) {
    CellAttributes a{};
    // The cell's own attributes are fetched first, because the defaults are then applied to that
    // result.
    cell_attributes(book, sheet, row, column, &a);
    apply_default_attributes(book, &a);
    return a;
}

// Every field the fixture set is in force where the cell was read. A
// BIFF4 font has no double underline: it comes back single.
inline void expect_attributes(const RichCell& cell, int read, int sheet, bool worksheet = false) {
    // The position uses the sheet argument and not cell.sheet, so a cell can be checked in a
    // workbook where its sheet has another number.
    const CellAttributes a = effective_attributes(read, sheet, cell.row, cell.column);
    CellAttributes want = cell.attributes;
    if (worksheet && want.underline == UNDERLINE_DOUBLE) want.underline = UNDERLINE_SINGLE;
    // Decimal places count only together with a format. A wanted 0 is skipped like any unset
    // field, so the 1 place of the percent cell is checked but the 0 places of the date cells are
    // not.
    const struct {
        const char* name;
        int32_t want, got;
    } fields[] = {
        {"family", want.font_family, a.font_family},
        {"size", want.font_size, a.font_size},
        {"style", want.font_style, a.font_style},
        {"foreground", want.foreground, a.foreground},
        {"background", want.background, a.background},
        {"justification", want.justification, a.justification},
        {"protection", want.protection, a.protection},
        {"format", want.format, a.format},
        {"places", want.format ? want.places : 0, want.format ? a.places : 0},
        {"wrap", want.wrap, a.wrap},
        {"underline", want.underline, a.underline},
        {"strikethrough", want.strikethrough, a.strikethrough},
        {"orientation", want.orientation, a.orientation},
        {"vertical", want.vertical_justification, a.vertical_justification},
        {"pattern", want.pattern, a.pattern},
        {"pattern colour", want.pattern_color, a.pattern_color},
        {"top", want.top_border_style, a.top_border_style},
        {"top colour", want.top_border_color, a.top_border_color},
        {"left", want.left_border_style, a.left_border_style},
        {"right", want.right_border_style, a.right_border_style},
        {"bottom", want.bottom_border_style, a.bottom_border_style},
        {"bottom colour", want.bottom_border_color, a.bottom_border_color},
    };
    for (const auto& f : fields)
        if (f.want) {
            // EXPECT_EQ does not stop the loop, so one run reports each differing field of the
            // cell, with its name and address.
            EXPECT_EQ(f.got, f.want) << f.name << " at " << cell_address_text(cell.row, cell.column);
        }
}

// The value of a cell as the comparison sees it: "#number", "text",
// "//rtext" for a repeat fill, with the edit text of a formula.
inline std::string cell_summary(int book, int sheet, int row, int column) {
    // A formula not computed yet is computed now, as when it is shown.
    CellValue value{};
    get_cell_value(book, sheet, row, column, &value);
    // Only the side effect of the call is wanted. A heap string it returned belongs to this
    // function and would leak if not freed here.
    if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
    CellRecord* c = find_cell(book, sheet, row, column);
    // No record, a format-only record and an alias all give an empty summary, so they compare as
    // equal.
    if (!c || cell_kind(c) == CELL_FORMAT_ONLY || cell_kind(c) == CELL_ALIAS) return "";
    std::string out;
    char text[4200];
    switch (cell_value_form(c)) {
        case VALUE_NUMBER: {
            char number[64];
            // Fifteen significant digits: 1000.25 becomes "#1000.25", and differences beyond the
            // fifteenth digit do not count.
            snprintf(number, sizeof number, "#%.15g", c->value.number);
            out = number;
            break;
        }
        // The prefix keeps a fill apart from a plain text: "-=" as a fill gives "//r-=".
        case VALUE_REPEAT_TEXT: out = std::string("//r") + copy_cell_text(c, text, sizeof text); break;
        default: out = copy_cell_text(c, text, sizeof text); break;
    }
    // The formula follows its result after a space, so B16 starts with "#84 ". Two formulas with
    // the same result but different texts still compare as different.
    if (cell_kind(c) == CELL_FORMULA || cell_kind(c) == CELL_CONSTANT_FORMULA) out += " " + std::string(cell_edit_text(book, c));
    return out;
}
