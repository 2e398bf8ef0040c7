// Workbook options: every accessor, its range check and whether it marks the
// workbook modified; the per-sheet switches and their fallback to the
// workbook; the print range kept up to date after block moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "model/settings.h"
#include "model/wb_options.h"

namespace {

struct OptionsTest : ::testing::Test {
    int book = 0;
    Workbook* wb = nullptr;
    void SetUp() override {
        book = create_workbook();
        ASSERT_GT(book, 0);
        wb = workbook_by_number(book);
        wb->modified = 0;
    }
    void TearDown() override {
        if (book) free_workbook(book);
    }
};

// One unchecked option: its setter, its getter (null: read the field) and
// whether a change marks the workbook modified.
struct PlainOption {
    const char* name;
    void (*set)(int, int);
    int (*get)(int);
    int32_t Workbook::*field;
    bool modifies;
    int value;  // a value of its range that differs from the fallback
};

const PlainOption plain_options[] = {
    {"auto move", set_auto_move, auto_move, &Workbook::auto_move, true, AUTO_MOVE_LEFT},
    {"grid display", set_grid_display, grid_display, &Workbook::grid_display, true, 1},
    {"grid colour", set_grid_color, grid_color, &Workbook::grid_color, true, 63},
    {"print grid", set_print_grid, print_grid, &Workbook::print_grid, false, 1},
    {"print sheets", set_print_sheets, nullptr, &Workbook::print_sheets, false, 1},
    {"display overlays", set_display_overlays, display_overlays, &Workbook::display_overlays, false, 1},
    {"print overlays", set_print_overlays, print_overlays, &Workbook::print_overlays, false, 1},
    {"case order", set_case_order, case_order, &Workbook::case_order, true, CASE_LOWER_EQUAL},
    {"accent order", set_accent_order, accent_order, &Workbook::accent_order, true, ACCENT_AFTER_BASE},
    {"protection level", set_protection_level, protection_level, &Workbook::protection_level, true,
     PROTECTION_LEVEL_MIN},
    {"copy options", set_copy_options, copy_options, &Workbook::copy_options, true, COPY_COLORS | COPY_FORMATS},
};

TEST_F(OptionsTest, UncheckedOptionsStoreAndMarkAsTheyShould) {
    for (const PlainOption& option : plain_options) {
        SCOPED_TRACE(option.name);
        wb->modified = 0;
        option.set(book, option.value);
        EXPECT_EQ(wb->*option.field, option.value);
        if (option.get) {
            EXPECT_EQ(option.get(book), option.value);
        }
        EXPECT_EQ(wb->modified, option.modifies ? 1 : 0);
    }
}

// One checked option: values low..high are stored (1), the neighbours
// outside are refused (0) and leave the old value; none marks modified.
struct CheckedOption {
    const char* name;
    int (*set)(int, int);
    int (*get)(int);
    int low, high;
};

const CheckedOption checked_options[] = {
    {"recalc mode", set_recalc_mode, recalc_mode, 0, 1},
    {"recalc method", set_recalc_method, recalc_method, 0, 1},
    {"constraint checking", set_constraint_checking, constraint_checking, 0, 1},
    {"recalc extra flag", set_recalc_extra_flag, recalc_extra_flag, 0, 1},
    {"iteration limit", set_iteration_limit, iteration_limit, 0, MAX_ITERATION_LIMIT},
};

TEST_F(OptionsTest, CheckedOptionsRefuseValuesOutOfRange) {
    for (const CheckedOption& option : checked_options) {
        SCOPED_TRACE(option.name);
        wb->modified = 0;
        for (int value : {option.high, option.low}) {
            EXPECT_EQ(option.set(book, value), 1);
            EXPECT_EQ(option.get(book), value);
        }
        ASSERT_EQ(option.set(book, option.high), 1);
        for (int bad : {option.low - 1, option.high + 1, -1000, 1 << 30}) {
            EXPECT_EQ(option.set(book, bad), 0) << bad;
            EXPECT_EQ(option.get(book), option.high);
        }
        EXPECT_EQ(wb->modified, 0);
    }
    EXPECT_EQ(set_iteration_limit(book, 101), 0);
    EXPECT_EQ(set_recalc_mode(book, 2), 0);
}

TEST_F(OptionsTest, HighlightsAreCheckedWhole) {
    using Setter = int (*)(int, int, int, int);
    using Getter = void (*)(int, int*, int*, int*);
    const std::pair<Setter, Getter> highlights[] = {
        {set_error_highlight, error_highlight},
        {set_negative_highlight, negative_highlight},
        {set_constraint_highlight, constraint_highlight},
    };
    for (auto [set, get] : highlights) {
        ASSERT_EQ(set(book, 0, 63, 0), 1);
        int on = -1, fg = -1, bg = -1;
        get(book, &on, &fg, &bg);
        EXPECT_EQ(on, 0);
        EXPECT_EQ(fg, 63);
        EXPECT_EQ(bg, 0);
        // Any part out of range: nothing is stored, not even the switch.
        const int bad[][3] = {{1, 64, 2}, {1, 2, 64}, {2, 2, 2}, {-1, 2, 2}, {1, -1, 2}, {1, 2, -1}};
        for (const auto& b : bad) {
            EXPECT_EQ(set(book, b[0], b[1], b[2]), 0);
            get(book, &on, &fg, &bg);
            EXPECT_EQ(on, 0);
            EXPECT_EQ(fg, 63);
            EXPECT_EQ(bg, 0);
        }
        ASSERT_EQ(set(book, 1, 7, 2), 1);
        get(book, &on, &fg, &bg);
        EXPECT_EQ(on * 10000 + fg * 100 + bg, 10702);
    }
    EXPECT_EQ(wb->modified, 0);
    // The three are distinct fields.
    int on = 0, fg = 0, bg = 0;
    set_negative_highlight(book, 0, 9, 10);
    error_highlight(book, &on, &fg, &bg);
    EXPECT_EQ(fg, 7);
}

TEST_F(OptionsTest, BlocksAreCopiedWholeAndMarkModified) {
    set_graph_auto_styles(book, 1, 0, 1, 1, 0);
    EXPECT_EQ(wb->modified, 1);
    int styles[5] = {-1, -1, -1, -1, -1};
    get_graph_auto_styles(book, &styles[0], &styles[1], &styles[2], &styles[3], &styles[4]);
    EXPECT_EQ(std::vector<int>(styles, styles + 5), (std::vector<int>{1, 0, 1, 1, 0}));

    wb->modified = 0;
    PageSettings page = settings_record()->pageSettings;
    page.scale = 55.5;
    snprintf(page.header_line, sizeof page.header_line, "Report %s", "head");
    set_page_setup(book, &page);
    EXPECT_EQ(wb->modified, 1);
    PageSettings page_back{};
    get_page_setup(book, &page_back);
    EXPECT_EQ(memcmp(&page_back, &page, sizeof page), 0);

    wb->modified = 0;
    PrinterSettings printer = settings_record()->printerSettings;
    printer.destination = 2;
    snprintf(printer.print_area, sizeof printer.print_area, "B2..C9");
    set_print_setup(book, &printer);
    EXPECT_EQ(wb->modified, 1);
    PrinterSettings printer_back{};
    get_print_setup(book, &printer_back);
    EXPECT_EQ(memcmp(&printer_back, &printer, sizeof printer), 0);
}

// A page that nothing prints on is told by its first such field; the
// custom size counts only for the custom page, margins against the page as
// it is turned.
TEST(PageSettingsFault, NamesTheFirstFieldThatLeavesNoPage) {
    struct Case {
        void (*change)(PageSettings*);
        PageField field;
        const char* detail;
    };
    const Case cases[] = {
        {[](PageSettings*) {}, PAGE_FIELD_NONE, ""},
        {[](PageSettings* p) { p->custom_height = 0; }, PAGE_FIELD_NONE, ""},
        {[](PageSettings* p) {
             p->size_code = 16;
             p->custom_width = -612;
         },
         PAGE_FIELD_WIDTH, "Page Width: -8.5 IN is out of range (above 0, up to 200 IN)"},
        {[](PageSettings* p) { p->top_margin = -2147483647 - 1; }, PAGE_FIELD_TOP_MARGIN,
         "Top Margin: -2.98e+07 IN is out of range (0 to 200 IN)"},
        {[](PageSettings* p) { p->right_margin = MAX_PAGE_POINTS + 1; }, PAGE_FIELD_RIGHT_MARGIN,
         "Right Margin: 200 IN is out of range (0 to 200 IN)"},
        {[](PageSettings* p) {
             p->units = 0;
             p->top_margin = 400;
             p->bottom_margin = 392;
         },
         PAGE_FIELD_TOP_MARGIN, "Top Margin and Bottom Margin: 400 PT and 392 PT leave no room on a page 792 PT high"},
        {[](PageSettings* p) {
             p->orientation = 1;
             p->top_margin = 300;
             p->bottom_margin = 312;
         },
         PAGE_FIELD_TOP_MARGIN, "leave no room on a page 8.5 IN high"},
        {[](PageSettings* p) {
             p->orientation = 1;
             p->left_margin = 300;
             p->right_margin = 311;
         },
         PAGE_FIELD_NONE, ""},
        {[](PageSettings* p) {
             p->units = 2;
             p->left_margin = p->right_margin = 306;
         },
         PAGE_FIELD_LEFT_MARGIN, "Left Margin and Right Margin: 10.8 CM and 10.8 CM leave no room on a page 21.6 CM wide"},
    };
    for (const Case& c : cases) {
        PageSettings page = fallback_page_settings();
        page.units = 1;
        c.change(&page);
        char detail[512] = "unchanged";
        EXPECT_EQ(page_settings_fault(&page, detail, sizeof detail), c.field) << c.detail;
        EXPECT_NE(std::string(detail).find(c.detail), std::string::npos) << detail;
        if (c.field == PAGE_FIELD_NONE) {
            EXPECT_STREQ(detail, "");
        }
    }
    double points = 0;
    EXPECT_TRUE(length_text_points(" 2 cm", 1, &points));
    EXPECT_DOUBLE_EQ(points, 56.7);
    for (const char* text : {"", "abc", "inf", "nan", "1e999", "3e307 in"})
        EXPECT_FALSE(length_text_points(text, 1, &points)) << text;
}

TEST_F(OptionsTest, NoWorkbookNoEffect) {
    const int none = book == MAX_WORKBOOKS ? 1 : MAX_WORKBOOKS;  // an empty slot
    ASSERT_EQ(workbook_by_number(none), nullptr);
    set_auto_move(none, 3);
    EXPECT_EQ(auto_move(none), 0);
    EXPECT_EQ(set_iteration_limit(none, 5), 0);
    EXPECT_EQ(set_error_highlight(none, 1, 1, 1), 0);
    EXPECT_EQ(sheet_printed(none, 1), 0);
    EXPECT_EQ(set_sheet_switch(none, 1, SHEET_PRINT, 1), 0);
    shift_print_range(none, RangeRef{1, 5, 0, 5, 1, 1}, 0, 1, 0);
}

// ---- per-sheet switches ----

struct SheetQuery {
    const char* name;
    int which;
    void (*set_workbook)(int, int);
    int (*query)(int, int);
};

const SheetQuery sheet_queries[] = {
    {"display grid", SHEET_DISPLAY_GRID, set_grid_display, sheet_grid_display},
    {"print grid", SHEET_PRINT_GRID, set_print_grid, sheet_print_grid},
    {"print sheet", SHEET_PRINT, set_print_sheets, sheet_printed},
    {"display overlays", SHEET_DISPLAY_OVERLAYS, set_display_overlays, sheet_overlays_displayed},
    {"print overlays", SHEET_PRINT_OVERLAYS, set_print_overlays, sheet_overlays_printed},
};

TEST_F(OptionsTest, SheetSwitchesFallBackToTheWorkbook) {
    // A second sheet as the sheet commands add it: every switch 2.
    wb->sheet_count = 2;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(set_sheet_switch(book, 2, i, SHEET_OPTION_WORKBOOK), 1);
    for (const SheetQuery& q : sheet_queries) {
        SCOPED_TRACE(q.name);
        // A new sheet follows the workbook both ways.
        ASSERT_EQ(sheet_switch(book, 1, q.which), SHEET_OPTION_WORKBOOK);
        q.set_workbook(book, 1);
        EXPECT_EQ(q.query(book, 1), 1);
        q.set_workbook(book, 0);
        EXPECT_EQ(q.query(book, 1), 0);
        // Its own switch wins over the workbook's either way.
        wb->modified = 0;
        ASSERT_EQ(set_sheet_switch(book, 1, q.which, SHEET_OPTION_ON), 1);
        EXPECT_EQ(wb->modified, 1);
        EXPECT_EQ(q.query(book, 1), 1);
        q.set_workbook(book, 1);
        ASSERT_EQ(set_sheet_switch(book, 1, q.which, SHEET_OPTION_OFF), 1);
        EXPECT_EQ(q.query(book, 1), 0);
        EXPECT_EQ(q.query(book, 2), 1);  // the other sheet still follows
        EXPECT_EQ(q.query(book, 3), 1);  // no sheet 3: the workbook's value
        ASSERT_EQ(set_sheet_switch(book, 1, q.which, SHEET_OPTION_WORKBOOK), 1);
        EXPECT_EQ(q.query(book, 1), 1);
    }
    // The five switches do not disturb one another or the grid colour.
    ASSERT_EQ(set_sheet_grid_color(book, 2, 45), 1);
    const int values[] = {1, 0, 2, 1, 0};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(set_sheet_switch(book, 2, i, values[i]), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sheet_switch(book, 2, i), values[i]) << i;
    EXPECT_EQ(sheet_grid_color(book, 2), 45);

    EXPECT_EQ(set_sheet_switch(book, 1, SHEET_PRINT, 3), 0);
    EXPECT_EQ(set_sheet_switch(book, 3, SHEET_PRINT, 1), 0);
    EXPECT_EQ(set_sheet_switch(book, 1, 5, 1), 0);
}

TEST_F(OptionsTest, SheetGridColourFallsBackWhenZero) {
    set_grid_color(book, 12);
    EXPECT_EQ(sheet_grid_color(book, 1), 12);
    ASSERT_EQ(set_sheet_grid_color(book, 1, 63), 1);
    EXPECT_EQ(sheet_grid_color(book, 1), 63);
    EXPECT_EQ(sheet_grid_display(book, 1), grid_display(book));  // the display switch is untouched
    EXPECT_EQ(set_sheet_grid_color(book, 1, 64), 0);
    EXPECT_EQ(sheet_grid_color(book, 1), 63);
    ASSERT_EQ(set_sheet_grid_color(book, 1, 0), 1);
    EXPECT_EQ(sheet_grid_color(book, 1), 12);
}

// ---- the print range after a block move ----

RangeRef block(int s1, int r1, int c1, int s2, int r2, int c2) {
    RangeRef r;
    make_range(&r, s1, r1, c1, s2, r2, c2, 0);
    return r;
}

struct ShiftCase {
    const char* before;
    RangeRef moved;
    int sheet_offset, row_offset, column_offset;
    const char* after;
};

TEST_F(OptionsTest, ShiftPrintRange) {
    wb->sheet_count = 3;
    wb->sheet_naming = 0;  // sheets written as letters
    const ShiftCase cases[] = {
        // Rows inserted inside the range: only the last corner moves.
        {"B2..D6", block(1, 5, 0, 1, 16380, 1023), 0, 3, 0, "B2..D9"},
        // Rows inserted above it: both move.
        {"B2..D6", block(1, 1, 0, 1, 16380, 1023), 0, 3, 0, "B5..D9"},
        // The block holds the first corner only.
        {"B2..D6", block(1, 1, 0, 1, 3, 2), 0, 0, 5, "D2..G6"},
        // No corner inside: the text stays as written, not even normalized.
        {"D6..B2", block(1, 8, 0, 1, 20, 1023), 0, 3, 0, "D6..B2"},
        {"$B$2..D6", block(1, 1, 0, 1, 100, 100), 0, 1, 1, "$C$3..E7"},
        // A move to the next sheet, written from the block's first sheet.
        {"B2..D6", block(1, 1, 0, 1, 16383, 1023), 1, 0, 0, "B!B2..B!D6"},
        {"B!B2", block(2, 1, 0, 2, 16383, 1023), 1, 0, 0, "C!B2"},
        {"B!B2", block(1, 1, 0, 1, 16383, 1023), 1, 0, 0, "B!B2"},
        // A text naming its sheet keeps naming it, whichever sheet the block
        // is on: without the sheet part it would print the sheet shown.
        {"B!B2..B!D6", block(2, 5, 0, 2, 16380, 1023), 0, 3, 0, "B!B2..B!D9"},
        {"B!B2..B!D6", block(2, 1, 0, 2, 16380, 1023), 0, 0, 2, "B!D2..B!F6"},
        {"A!B2..C!D6", block(1, 1, 0, 1, 16380, 1023), 0, 1, 0, "A!B3..C!D6"},
        // A corner pushed off the sheet: the text stays.
        {"B2..D16380", block(1, 10, 0, 1, 16383, 1023), 0, 10, 0, "B2..D16380"},
        // Not a range: a name or nothing.
        {"Total", block(1, 1, 0, 1, 16383, 1023), 0, 1, 0, "Total"},
        {"", block(1, 1, 0, 1, 16383, 1023), 0, 1, 0, ""},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.before);
        snprintf(wb->printer_settings.print_area, sizeof wb->printer_settings.print_area, "%s", c.before);
        wb->modified = 0;
        shift_print_range(book, c.moved, c.sheet_offset, c.row_offset, c.column_offset);
        EXPECT_STREQ(wb->printer_settings.print_area, c.after);
        EXPECT_EQ(wb->modified, strcmp(c.before, c.after) != 0 ? 1 : 0);
    }
}

TEST_F(OptionsTest, ShiftPrintRangeKeepsTheFieldBounded) {
    wb->sheet_count = 2;
    wb->sheet_naming = 1;
    std::string long_name(200, 'q');
    set_sheet_name(book, 1, "One");
    set_sheet_name(book, 2, long_name.c_str());
    char* area = wb->printer_settings.print_area;
    // Moved to the sheet of the long name, the text would not fit: it stays.
    snprintf(area, sizeof wb->printer_settings.print_area, "A1..B2");
    shift_print_range(book, block(1, 1, 0, 1, 16383, 1023), 1, 0, 0);
    EXPECT_STREQ(area, "A1..B2");
    set_sheet_name(book, 2, "Two");
    shift_print_range(book, block(1, 1, 0, 1, 16383, 1023), 1, 0, 0);
    EXPECT_STREQ(area, "Two!A1..Two!B2");

    // A field filled to its last byte without a terminator is read within it.
    memset(area, 'A', sizeof wb->printer_settings.print_area);
    shift_print_range(book, block(1, 1, 0, 1, 16383, 1023), 0, 1, 0);
    EXPECT_EQ(area[sizeof wb->printer_settings.print_area - 1], 'A');
}

}  // namespace
