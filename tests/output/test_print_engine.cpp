// The sheet print engine on real workbooks: pages of a three-sheet fixture
// read back by Ghostscript, plain text at two pitches byte for byte, borders
// and patterns rendered to pixels, and the print command.
#include "tests/formula/formula_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/view_services.h"
#include "model/wb_options.h"
#include "output/print_engine.h"
#include "output/print_render.h"
#include "output/ps_driver.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/message_lines.h"
#include "tests/support/program_runner.h"
#include "window/mainform.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PrintTest : FormulaBookTest {
    std::string dir;

    void SetUp() override {
        FormulaBookTest::SetUp();
        open_print_driver();
        // What a window's workbook gets from the settings.
        copy_settings_to_book(book);
        set_print_sheets(book, 1);
        wb->recalc_mode = 0;
        PageSettings page = fallback_page_settings();
        set_page_setup(book, &page);
        // The palette entries the fixtures use: 0 black, 1 white, 3 red, 5 blue.
        set_palette_color(0, 0, 0, 0, 0);
        set_palette_color(0, 1, 0xffff, 0xffff, 0xffff);
        set_palette_color(0, 3, 0xffff, 0, 0);
        set_palette_color(0, 5, 0, 0, 0xffff);
        set_default_column_width(book, 900);
        set_default_row_height(book, 100);
        char name[] = "/tmp/qell-print-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!getenv("KEEP_PRINT")) {
            EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
        }
        FormulaBookTest::TearDown();
    }
    PageSettings page() {
        PageSettings p;
        get_page_setup(book, &p);
        return p;
    }
    RangeRef range(const char* text, int last_sheet = 1) {
        RangeRef r;
        EXPECT_TRUE(parse_range(book, text, 1, &r));
        r.sheet2 = static_cast<uint16_t>((r.sheet2 & ~RANGE_SHEET_MASK) | last_sheet);
        return r;
    }
    // Prints to a file of the folder; its path.
    std::string print_to(const char* name, RangeRef r, int type, int cpi = 1, int lpi = 0) {
        PrinterSettings printer = fallback_printer_settings();
        printer.destination = 1;
        printer.output_type = type;
        printer.cpi_choice = cpi;
        printer.lpi_choice = lpi;
        const std::string path = dir + "/" + name;
        snprintf(printer.output_path, sizeof printer.output_path, "%s", path.c_str());
        print_range(PrintRequest{book, r, printer, "fixture.ql4"});
        return path;
    }
};

// ---- the three-sheet fixture ----

struct ThreeSheetPrint : PrintTest {
    void SetUp() override {
        PrintTest::SetUp();
        char text[32];
        for (int row = 1; row <= 40; ++row)
            for (int column = 0; column <= 3; ++column) {
                snprintf(text, sizeof text, "r%dc%d", row, column);
                ASSERT_TRUE(set_cell_text(book, 1, row, column, text, nullptr));
            }
        for (int row = 1; row <= 5; ++row) {
            snprintf(text, sizeof text, "s2r%d", row);
            ASSERT_TRUE(set_cell_text(book, 2, row, 0, text, nullptr));
        }
        ASSERT_TRUE(set_cell_text(book, 3, 3, 0, "s3r3", nullptr));
        ASSERT_TRUE(set_cell_text(book, 3, 4, 0, "s3r4", nullptr));
        set_sheet_switch(book, 2, SHEET_PRINT, 0);
        set_sheet_switch(book, 3, SHEET_PRINT, 1);
        hide_rows(book, 1, 10, 10, nullptr, nullptr);
        set_row_page_break(book, 1, 20);
        set_row_height(book, 1, 30, 5000);  // 600 points: taller than the page
        // A, C and D are 50 characters each: two pages across.
        for (int column = 0; column <= 3; ++column) set_column_width(book, 1, column, 5000);
        hide_columns(book, 1, 1, 1, nullptr, nullptr);
        PageSettings p = page();
        p.orientation = 1;
        snprintf(p.column_titles, sizeof p.column_titles, "A1..D2");
        p.column_titles_set = 1;
        p.footer_switch = 1;
        set_page_setup(book, &p);
    }
};

TEST_F(ThreeSheetPrint, PagesGoAcrossThenDownThenBySheet) {
    const std::string path = print_to("three.ps", range("A1..D40", 3), 0);
    const std::string ps = slurp(path);
    // Sheet 1: bands 3..19 (break at 20), 20..29, 30 alone, 31..40, each two
    // pages across; sheet 2 not printed; sheet 3 one page.
    EXPECT_EQ(count_of(ps, "%%Page: "), 9);
    EXPECT_TRUE(prints_cleanly(path));
    EXPECT_NE(ps.find("%%PageOrientation: Landscape"), std::string::npos);

    struct Expect {
        int page;
        std::vector<std::string> present, absent;
    };
    const std::vector<Expect> pages = {
        {1, {"r1c0", "r2c2", "r3c0", "r19c2", "Page 1-0"}, {"r20c0", "r10c0", "r3c1", "r3c3", "Page 1-1"}},
        {2, {"r1c3", "r3c3", "r19c3", "Page 1-1"}, {"r3c0", "r20c3"}},
        {3, {"r1c0", "r20c0", "r29c2", "Page 2-0"}, {"r30c0", "r19c0"}},
        {5, {"r1c0", "r30c0", "Page 3-0"}, {"r31c0", "r29c0"}},
        {7, {"r31c0", "r40c2", "Page 4-0"}, {"r30c0"}},
        {9, {"s3r3", "s3r4", "Page 1-0"}, {"s2r", "r3c0"}},
    };
    for (const Expect& e : pages) {
        ProgramRun run = run_command({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                      "-dFirstPage=" + std::to_string(e.page),
                                      "-dLastPage=" + std::to_string(e.page), "-sOutputFile=-", path});
        ASSERT_EQ(run.status, 0) << run.err;
        // Ghostscript reads the hyphen back as a minus sign.
        for (size_t at; (at = run.out.find("\xe2\x88\x92")) != std::string::npos;) run.out.replace(at, 3, "-");
        for (const std::string& s : e.present) EXPECT_NE(run.out.find(s), std::string::npos) << "page " << e.page << ": " << s;
        for (const std::string& s : e.absent) EXPECT_EQ(run.out.find(s), std::string::npos) << "page " << e.page << ": " << s;
    }
}

TEST_F(ThreeSheetPrint, ShrinkBothFitsTheRangeOnOnePageDown) {
    PageSettings p = page();
    p.shrink_mode = 4;
    set_page_setup(book, &p);
    const std::string path = print_to("shrunk.ps", range("A1..D40", 3), 0);
    // Sheet 1: the break at row 20 still splits the rows; one page across
    // and down otherwise; sheet 3 one page.
    EXPECT_EQ(count_of(slurp(path), "%%Page: "), 3);
    EXPECT_TRUE(prints_cleanly(path));
}

TEST_F(PrintTest, RangeOutsideTheUsedCellsPrintsNothingAndSaysSo) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "x", nullptr));
    set_quiet_error_reporting(1);
    const std::string path = print_to("none.ps", range("F10..G12"), 0);
    EXPECT_EQ(last_reported_message(), PRINT_RANGE_EMPTY);
    set_quiet_error_reporting(0);
    struct stat status;
    EXPECT_NE(stat(path.c_str(), &status), 0);
}

TEST_F(PrintTest, UnwritableOutputIsReported) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "x", nullptr));
    set_quiet_error_reporting(1);
    print_to("missing/dir/out.ps", range("A1..A1"), 0);
    EXPECT_EQ(last_reported_message(), BAD_FILE_WRITE);
    set_quiet_error_reporting(1);
    print_to("missing/dir/out.txt", range("A1..A1"), 1);
    EXPECT_EQ(last_reported_message(), BAD_FILE_WRITE);
    set_quiet_error_reporting(0);
}

// ---- cells cut at the page's edge ----

// A column wider (or a row taller) than the room the page leaves it is
// printed alone on its pages and cut at the printable edge on each: the
// print says in which columns and rows it cut a cell's contents, never that
// it is complete; contents that fit the room, and a page that holds them
// all, leave the message as ever.
struct CutPrint : PrintTest {
    MessageLines messages;
    std::vector<std::string>& shown = messages.shown;

    void SetUp() override {
        PrintTest::SetUp();
        // Short texts everywhere (they fit half an inch); long ones in A3
        // and D5, a wrapped one in the narrow column C of the tall row 4
        // (more lines than half an inch holds), one in the wide E, whose
        // spill-over is cut, and one in B that fits the 9 characters of its
        // column but not half an inch.
        char text[32];
        for (int row = 1; row <= 6; ++row)
            for (int column = 0; column <= 3; ++column) {
                snprintf(text, sizeof text, "%d%d", row, column);
                ASSERT_TRUE(set_cell_text(book, 1, row, column, text, nullptr));
            }
        ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "a longer text in A3", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 5, 3, "a longer text in D5", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 6, 1, "MMMMMMM", nullptr));
        CellAttributes wrap{};
        wrap.wrap = 2;
        ASSERT_TRUE(set_cell_text(book, 1, 4, 2, "a b c d e f g h i j k l", &wrap));
        set_column_width(book, 1, 2, 500);  // C: 5 characters, narrower than the small page
        set_row_height(book, 1, 4, 500);    // row 4: 5 lines
    }
    // The page: 1.5 x 2 inches with the default margins (half an inch of
    // room each way), or letter.
    void set_small_page(bool small) {
        PageSettings p = page();
        p.size_code = small ? 16 : 0;
        p.custom_width = 108;
        p.custom_height = 144;
        set_page_setup(book, &p);
    }
};

TEST_F(CutPrint, ColumnsAndRowsCutAtThePageEdgeAreSaid) {
    const struct {
        bool small;
        const char* file;
        const char* said;  // after the path
    } cases[] = {
        {true, "small.ps",
         " written; columns cut, wider than the 0.5 IN the page leaves them: A..B, D; "
         "rows cut, taller than the 0.5 IN the page leaves them: 4"},
        {false, "letter.ps", " complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        set_small_page(c.small);
        shown.clear();
        const std::string path = print_to(c.file, range("A1..D6"), 0);
        EXPECT_TRUE(prints_cleanly(path));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), "print output to " + path + c.said);
    }
}

// ---- repeated titles on a 200 x 20 sheet ----

// Row 1 holds the headings HEAD00..HEAD19, every other cell R<row>C<column>
// (fixed widths, so that no text is the start of another).
struct TitledSheetPrint : PrintTest {
    void SetUp() override {
        PrintTest::SetUp();
        char text[32];
        for (int row = 1; row <= 200; ++row)
            for (int column = 0; column < 20; ++column) {
                if (row == 1)
                    snprintf(text, sizeof text, "HEAD%02d", column);
                else
                    snprintf(text, sizeof text, "R%03dC%02d", row, column);
                ASSERT_TRUE(set_cell_text(book, 1, row, column, text, nullptr));
            }
    }
    void set_titles(const char* rows_at_top, const char* columns_at_left) {
        PageSettings p = page();
        snprintf(p.column_titles, sizeof p.column_titles, "%s", rows_at_top);
        p.column_titles_set = rows_at_top[0] != 0;
        snprintf(p.row_titles, sizeof p.row_titles, "%s", columns_at_left);
        p.row_titles_set = columns_at_left[0] != 0;
        set_page_setup(book, &p);
    }
    // The text of each page: PostScript read back by Ghostscript page by
    // page, plain text split at its form feeds.
    std::vector<std::string> pages_of(const std::string& path, int type) {
        std::vector<std::string> pages;
        if (type == 1) {
            std::string text = slurp(path);
            for (size_t start = 0, end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
                pages.push_back(text.substr(start, end - start));
            return pages;
        }
        ProgramRun run = run_command({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                      "-sOutputFile=" + dir + "/page%03d.txt", path});
        EXPECT_EQ(run.status, 0) << run.err;
        char name[32];
        for (int n = 1;; ++n) {
            snprintf(name, sizeof name, "/page%03d.txt", n);
            struct stat status;
            if (stat((dir + name).c_str(), &status) != 0) break;
            pages.push_back(slurp(dir + name));
        }
        return pages;
    }
};

TEST_F(TitledSheetPrint, TitleRowsAndColumnsRepeatOnEveryPage) {
    struct Case {
        const char* rows_at_top;      // the Column Titles field
        const char* columns_at_left;  // the Row Titles field
        int type;                     // 0 PostScript, 1 text
    };
    const Case cases[] = {
        {"A1..T1", "", 0}, {"", "A1..A1", 0}, {"A1..T1", "A1..A200", 0}, {"A1..T1", "A1..A1", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rows ") + c.rows_at_top + ", columns " + c.columns_at_left +
                     (c.type ? ", text" : ", PostScript"));
        set_titles(c.rows_at_top, c.columns_at_left);
        set_quiet_error_reporting(1);
        const std::string path = print_to((std::to_string(++n) + (c.type ? ".txt" : ".ps")).c_str(),
                                          range("A1..T200"), c.type);
        EXPECT_FALSE(error_was_reported());
        set_quiet_error_reporting(0);
        if (c.type == 0) {
            EXPECT_TRUE(prints_cleanly(path));
        }
        const std::vector<std::string> pages = pages_of(path, c.type);
        // 20 columns of 60 points (10 characters) and 200 rows of 12 points
        // (1 line) do not fit one page either way.
        ASSERT_GE(pages.size(), 6u);
        const bool title_rows = c.rows_at_top[0], title_columns = c.columns_at_left[0];
        std::vector<int> seen(201 * 20, 0);
        char text[32];
        for (size_t p = 0; p < pages.size(); ++p) {
            const std::string& page = pages[p];
            bool any = false;
            for (int row = 2; row <= 200; ++row)
                for (int column = 0; column < 20; ++column) {
                    snprintf(text, sizeof text, "R%03dC%02d", row, column);
                    if (page.find(text) == std::string::npos) continue;
                    ++seen[row * 20 + column];
                    if (column == 0 && title_columns) continue;
                    any = true;
                    // The heading of each printed column is on the page, and
                    // the first column of each printed row.
                    snprintf(text, sizeof text, "HEAD%02d", column);
                    if (title_rows) {
                        EXPECT_NE(page.find(text), std::string::npos) << "page " << p + 1 << ": " << text;
                    }
                    snprintf(text, sizeof text, "R%03dC00", row);
                    if (title_columns) {
                        EXPECT_NE(page.find(text), std::string::npos) << "page " << p + 1 << ": " << text;
                    }
                }
            EXPECT_TRUE(any) << "page " << p + 1 << " shows body cells";
            if (title_rows && title_columns) {
                EXPECT_NE(page.find("HEAD00"), std::string::npos) << "corner on page " << p + 1;
            }
        }
        // Every body cell is printed once; the title column once per page across.
        for (int row = 2; row <= 200; ++row)
            for (int column = title_columns ? 1 : 0; column < 20; ++column)
                EXPECT_EQ(seen[row * 20 + column], 1) << "R" << row << "C" << column;
        if (title_columns) {
            EXPECT_GT(seen[100 * 20], 1) << "the title column repeats across";
        }
        // Without title rows, row 1 is printed once as a body row.
        if (!title_rows) {
            EXPECT_NE(pages[0].find("HEAD05"), std::string::npos);
        }
    }
}

TEST_F(TitledSheetPrint, TitlesThatCannotBeUsedAreReportedAndWriteNothing) {
    ASSERT_NE(-1, ::close(::open((dir + "/old.ps").c_str(), O_CREAT | O_WRONLY, 0644)));
    struct Case {
        const char* rows_at_top;
        const char* columns_at_left;
        const char* file;
        const char* report;  // what the line on standard error says
    };
    const Case cases[] = {
        // All 20 columns repeated at the left: nothing left beside them.
        {"", "A1..T1", "a.ps", "Row Titles A1..T1: the columns repeated at the left leave no column to print"},
        {"A1..T200", "", "b.ps", "Column Titles A1..T200: the rows repeated at the top leave no row to print"},
        // 60 rows of 12 points against 684, 10 columns of 60 points against 540.
        {"A1..A60", "", "c.ps", "Column Titles A1..A60: the rows repeated at the top are taller than the page"},
        {"", "A1..J1", "d.ps", "Row Titles A1..J1: the columns repeated at the left are wider than the page"},
        {"", "nosuchname", "e.ps", "Row Titles nosuchname: not a reference or range name"},
        {"A1..T1", "A1..A1", "", ""},
    };
    struct stat status;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        set_titles(c.rows_at_top, c.columns_at_left);
        testing::internal::CaptureStderr();
        const std::string path = print_to(c.file[0] ? c.file : "old.ps", range("A1..T200"), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.file[0]) {
            EXPECT_NE(said.find("BAD_RANGE: ERROR: Print - illegal range specification "), std::string::npos) << said;
            EXPECT_NE(said.find(c.report), std::string::npos) << said;
            EXPECT_NE(stat(path.c_str(), &status), 0) << "no file is left";
        } else {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(prints_cleanly(path));
        }
    }
    // Each title range alone leaves cells, both together none: sheet 2 holds
    // A1..A2, sheet 3 A1..B1.
    ASSERT_TRUE(set_cell_text(book, 2, 1, 0, "a", nullptr));
    ASSERT_TRUE(set_cell_text(book, 2, 2, 0, "b", nullptr));
    ASSERT_TRUE(set_cell_text(book, 3, 1, 0, "c", nullptr));
    ASSERT_TRUE(set_cell_text(book, 3, 1, 1, "d", nullptr));
    set_sheet_switch(book, 2, SHEET_PRINT, 1);
    set_sheet_switch(book, 3, SHEET_PRINT, 1);
    set_titles("A1..B1", "A1..A2");
    RangeRef second = range("A1..B2", 3);
    second.sheet1 = static_cast<uint16_t>((second.sheet1 & ~RANGE_SHEET_MASK) | 2);
    testing::internal::CaptureStderr();
    EXPECT_NE(stat(print_to("f.ps", second, 0).c_str(), &status), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Row Titles A1..A2 and Column Titles A1..B1: the titles leave no cell to print beside and below"),
              std::string::npos)
        << said;

    // A file that was there before a refused print stays.
    set_titles("", "A1..J1");
    testing::internal::CaptureStderr();
    const std::string path = print_to("old.ps", range("A1..T200"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("are wider"), std::string::npos);
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // Shrunk to fit, the wide titles fit and print.
    PageSettings p = page();
    p.shrink_mode = 4;
    set_page_setup(book, &p);
    testing::internal::CaptureStderr();
    print_to("old.ps", range("A1..T200"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(prints_cleanly(path));
}

// ---- plain text ----

struct TextPrint : PrintTest {
    void SetUp() override {
        PrintTest::SetUp();
        set_column_width(book, 1, 0, 800);  // 9 characters
        CellAttributes right = {};
        right.justification = JUSTIFY_RIGHT;
        right.format = NUMBER_FORMAT_FIXED;
        ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Item", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "Cost", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "tea", nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 3, &right));
        ASSERT_TRUE(set_cell_text(book, 1, 4, 0, "two\\nlines", nullptr));
        PageSettings p = page();
        p.size_code = 16;
        p.custom_width = 144;   // 2 inches
        p.custom_height = 144;
        p.top_margin = 12;
        p.bottom_margin = 12;
        p.left_margin = 6;
        p.right_margin = 6;
        p.footer_switch = 1;
        set_page_setup(book, &p);
    }
};

TEST_F(TextPrint, TwelveCharactersAndSixLinesPerInch) {
    // 24 characters by 11 lines (the factors as they stand truncate 12 x
    // 144 / 144 to 11 and the 12-point top margin to 0 lines); margins 2 and
    // 2 characters.
    const std::string text = slurp(print_to("p12.txt", range("A1..B4"), 1, 1, 0));
    EXPECT_EQ(text,
              "  Item     Cost\n"
              "  tea              3\n"
              "\n"
              "  two\n"
              "  lines\n"
              "\n\n\n\n\n"
              "              Page 1-0\f");
}

TEST_F(TextPrint, SixteenAndAHalfCharactersAndTwelveLinesPerInch) {
    // 33 by 24: 2 lines above; a pitch choice outside the table prints at
    // 12 CPI and 6 LPI.
    const std::string text = slurp(print_to("p16.txt", range("A1..B4"), 1, 2, 2));
    std::string expected = "\n\n  Item     Cost\n  tea              3\n\n  two\n  lines\n";
    expected += std::string(23 - 7, '\n') + std::string(33 - 2 - 8, ' ') + "Page 1-0\f";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(slurp(print_to("odd.txt", range("A1..B4"), 1, 7, -1)), slurp(print_to("p12.txt", range("A1..B4"), 1, 1, 0)));
}

// ---- header and footer texts ----

TEST(PrintTexts, PageNumberTakesAtMostTwoNumbersAndKeepsTheRest) {
    char out[64];
    format_page_number(out, sizeof out, "Page %d-%d", 2, 0);
    EXPECT_STREQ(out, "Page 2-0");
    format_page_number(out, sizeof out, "%s %d%% %d %d %n", 3, 4);
    EXPECT_STREQ(out, "%s 3%% 4 %d %n");
    std::string long_format(2000, 'x');
    char area[512];
    format_page_number(area, sizeof area, long_format.c_str(), 1, 1);
    EXPECT_EQ(strlen(area), 511u);
    struct tm when = {};
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    when.tm_wday = 1;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_year = 124;
    format_print_header(area, sizeof area, "book.ql4", &when);
    EXPECT_STREQ(area, "book.ql4    09:05:07  Monday, March 4, 2024");
    format_print_header(area, sizeof area, std::string(3000, 'p').c_str(), &when);
    EXPECT_EQ(strlen(area), 511u);
}

TEST(PrintTables, BorderWeightsAndMappings) {
    // Style 12 (dotted 0.75 point) weighs 4030, solid 0.75 point 4200.
    const int weights[14] = {0, 0, 3010, 4200, 7200, 9200, 20000, 3040, 4050, 4060, 4070, 4080, 4030, 4100};
    for (int style = 0; style < 14; ++style) EXPECT_EQ(border_weight(style), weights[style]) << style;
    EXPECT_EQ(print_fill_pattern(0), 1);
    EXPECT_EQ(print_fill_pattern(2), 2);
    EXPECT_EQ(print_fill_pattern(40), 39);
    EXPECT_EQ(print_fill_pattern(71), 1);
    EXPECT_EQ(print_fill_pattern(99), 1);
    EXPECT_EQ(print_line_width(5), 1);
    EXPECT_EQ(print_line_width(-1), 4);
    EXPECT_EQ(print_marker_symbol(18), 4);
    EXPECT_EQ(print_line_style(8), 1);
}

TEST(PrintTables, JunctionCodes) {
    const int none[2] = {1, 1}, single[2] = {3, 1}, dbl[2] = {6, 1};
    struct Case {
        const int *up, *down, *left, *right;
        int code;
    };
    const Case cases[] = {
        {none, dbl, none, dbl, 1},   {dbl, none, none, dbl, 2},   {none, dbl, dbl, none, 3},
        {dbl, none, dbl, none, 4},   {dbl, dbl, none, dbl, 5},    {none, dbl, dbl, dbl, 6},
        {dbl, none, dbl, dbl, 7},    {dbl, dbl, dbl, none, 8},    {dbl, dbl, dbl, dbl, 9},
        {single, none, none, dbl, 10}, {none, dbl, single, none, 11}, {dbl, single, none, none, 12},
        {none, none, dbl, single, 13}, {none, none, none, dbl, 0},  {dbl, dbl, none, none, 0},
        {single, single, single, single, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(border_junction_code(c.up, c.down, c.left, c.right), c.code) << c.code;
}

// ---- borders and patterns on paper ----

struct BorderPrint : PrintTest {
    void set_borders(int row, int column, int top, int left, int right, int bottom, int color = 0) {
        CellAttributes a = {};
        a.top_border_style = top;
        a.left_border_style = left;
        a.right_border_style = right;
        a.bottom_border_style = bottom;
        a.top_border_color = a.left_border_color = a.right_border_color = a.bottom_border_color = color;
        CellRecord* cell = find_cell(book, 1, row, column);
        ASSERT_NE(cell, nullptr);
        pack_cell_attributes(book, cell, &a, ATTR_TOP_BORDER_STYLE | ATTR_LEFT_BORDER_STYLE | ATTR_RIGHT_BORDER_STYLE |
                                                 ATTR_BOTTOM_BORDER_STYLE | ATTR_TOP_BORDER_COLOR |
                                                 ATTR_LEFT_BORDER_COLOR | ATTR_RIGHT_BORDER_COLOR |
                                                 ATTR_BOTTOM_BORDER_COLOR);
    }
};

TEST_F(BorderPrint, ThickBeatsThinEqualBordersDrawOnceDoublesKeepTheirGap) {
    for (int row = 1; row <= 6; ++row)
        for (int column = 0; column <= 3; ++column) ASSERT_TRUE(set_cell_text(book, 1, row, column, "", nullptr));
    for (int column = 0; column <= 3; ++column) set_column_width(book, 1, column, 1000);
    for (int row = 1; row <= 6; ++row) set_row_height(book, 1, row, 300);
    set_sheet_switch(book, 1, SHEET_PRINT_GRID, 0);
    // Row 2: A has a 3-point right border, B a thin left one.
    set_borders(2, 0, 1, 1, 5, 1);
    set_borders(2, 1, 1, 2, 1, 1);
    // Row 4: a double box around B4 meeting a single line along row 4's top in C.
    set_borders(4, 1, 6, 6, 6, 6);
    set_borders(4, 2, 3, 1, 1, 1);
    // A fill pattern in D6 over background 5.
    CellAttributes fill = {};
    fill.pattern = 10;
    fill.background = 5;
    fill.pattern_color = 3;
    pack_cell_attributes(book, find_cell(book, 1, 6, 3), &fill, ATTR_PATTERN | ATTR_BACKGROUND | ATTR_PATTERN_COLOR);
    ASSERT_TRUE(set_cell_text(book, 1, 6, 3, "x", nullptr));

    const std::string path = print_to("borders.ps", range("A1..D6"), 0);
    ASSERT_TRUE(prints_cleanly(path));
    Picture pic;
    ASSERT_TRUE(render_page(path, 1, &pic));
    // Geometry: left margin 36, top margin 72; columns 10 "0" widths, rows 36 points.
    const double cw = 10 * 6.672, rh = 36;
    auto X = [&](double column) { return 36 + column * cw; };
    auto Y = [&](double row) { return 792 - 72 - row * rh; };  // top edge of row (1-based: row - 1)
    // The thick line between A2 and B2 is 3 points wide: dark 1.2 points
    // either side of the edge.
    const double edge = X(1), mid = (Y(1) + Y(2)) / 2;
    EXPECT_NE(pic.at(edge - 1.2, mid), 0xFFFFFF);
    EXPECT_NE(pic.at(edge + 1.2, mid), 0xFFFFFF);
    EXPECT_EQ(pic.at(edge - 3, mid), 0xFFFFFF);
    EXPECT_EQ(pic.at(edge + 3, mid), 0xFFFFFF);
    // The double line on B4's left, pixel by pixel across it: white, ink,
    // the white centre, ink, white.
    const double dx = X(1), dy = (Y(3) + Y(4)) / 2;
    std::string across;
    for (int x = static_cast<int>(dx) - 4; x <= static_cast<int>(dx) + 4; ++x) {
        const char kind = pic.at(x + 0.5, dy) == 0xFFFFFF ? 'W' : 'I';
        if (across.empty() || across.back() != kind) across += kind;
    }
    EXPECT_EQ(across, "WIWIW");
    // Its top-left corner is patched: the white gaps join, no ink at the corner.
    EXPECT_EQ(pic.at(X(1) + 0.1, Y(3) - 0.1), 0xFFFFFF);
    // Where the double top of B4 meets C4's single top, the single line goes on.
    EXPECT_TRUE(pic.at(X(2) + 10, Y(3) - 0.5) != 0xFFFFFF || pic.at(X(2) + 10, Y(3) + 0.5) != 0xFFFFFF);
    EXPECT_EQ(pic.at(X(2) + 10, Y(3) - 3), 0xFFFFFF);
    // D6 is filled with its pattern: both colours appear.
    int seen_background = 0, seen_pattern = 0;
    const int bg = palette_rgb24(5), fg = palette_rgb24(3);
    for (double x = X(3) + 4; x < X(4) - 4; x += 1)
        for (double y = Y(6) + 4; y < Y(5) - 14; y += 1) {
            const int p = pic.at(x, y);
            seen_background += p == bg;
            seen_pattern += p == fg;
        }
    EXPECT_GT(seen_background, 20);
    EXPECT_GT(seen_pattern, 20);
}

// ---- the print command ----

TEST_F(PrintTest, PathReachesTheCommandAsOneArgumentAndOnlyTheTemporaryFileGoes) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "hello", nullptr));
    const std::string record = dir + "/args";
    const std::string named = dir + "/my file 'q' \"d\" $(touch pwned).txt";
    PrinterSettings printer = fallback_printer_settings();
    printer.destination = 2;  // file and printer
    printer.output_type = 1;
    snprintf(printer.output_path, sizeof printer.output_path, "%s", named.c_str());
    // %% is a percent sign, each %s the path as one word.
    const std::string command = "printf '%%s\\n' \"$#\" %s > '" + record + "'; cp %s '" + record + ".copy'";
    snprintf(printer.print_command, sizeof printer.print_command, "%s", command.c_str());
    print_range(PrintRequest{book, range("A1..A1"), printer, nullptr});
    EXPECT_EQ(slurp(record), "1\n" + named + "\n");
    EXPECT_NE(slurp(record + ".copy").find("hello"), std::string::npos);
    struct stat status;
    EXPECT_EQ(stat(named.c_str(), &status), 0) << "a file the user named stays";
    EXPECT_NE(stat((dir + "/pwned").c_str(), &status), 0);
    EXPECT_NE(stat("pwned", &status), 0);

    // Destination printer without a path: a temporary file, gone afterwards.
    printer.destination = 0;
    printer.output_path[0] = '\0';
    const std::string plain = "printf '%%s' %s > '" + record + "'; cp %s '" + record + ".copy'";
    snprintf(printer.print_command, sizeof printer.print_command, "%s", plain.c_str());
    print_range(PrintRequest{book, range("A1..A1"), printer, nullptr});
    const std::string temporary = slurp(record);
    EXPECT_EQ(temporary.rfind("/tmp/qellprint", 0), 0u) << temporary;
    EXPECT_NE(stat(temporary.c_str(), &status), 0);
    EXPECT_NE(slurp(record + ".copy").find("hello"), std::string::npos);

    // A failing command is reported with its status.
    snprintf(printer.print_command, sizeof printer.print_command, "exit 3");
    set_quiet_error_reporting(1);
    EXPECT_EQ(run_print_command(book, &printer, 0), 3);
    EXPECT_TRUE(error_was_reported());
    set_quiet_error_reporting(0);
}

}  // namespace

namespace {

TEST(PrintTables, NeighbouringBordersResolve) {
    ResolvedEdge e;
    // Thick right border against a thin left one: the thick one, drawn by its cell.
    resolve_border_edge(&e, 3, 5, 2, 3, 4);
    EXPECT_TRUE(e.drawn && e.own && e.style == 5 && e.color == 2);
    resolve_border_edge(&e, 2, 3, 4, 5, 2);
    EXPECT_TRUE(!e.drawn && !e.own && e.style == 5 && e.color == 2);
    // Equal borders: the top and left sides draw, bottom and right leave it.
    resolve_border_edge(&e, 2, 3, 1, 3, 1);
    EXPECT_TRUE(e.drawn);
    resolve_border_edge(&e, 3, 3, 1, 3, 1);
    EXPECT_FALSE(e.drawn);
    // A double border beats a single 3-point one; dotted loses to solid.
    resolve_border_edge(&e, 1, 5, 1, 6, 1);
    EXPECT_EQ(e.style, 6);
    resolve_border_edge(&e, 0, 12, 1, 3, 1);
    EXPECT_EQ(e.style, 3);
    resolve_border_edge(&e, 0, 1, 1, 0, 1);
    EXPECT_EQ(e.weight, 0);
    EXPECT_FALSE(e.drawn);
}

}  // namespace
