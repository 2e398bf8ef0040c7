// TSV, CSV, HTML and LaTeX exports of small fixtures, byte for byte where
// the format is fixed; the refusals; and saves that keep the old file when
// a write fails.
#include "tests/fileio/exchange_fixture.h"

#include <sys/resource.h>

#include <clocale>
#include <functional>
#include <string>

#include "fileio/cells_text.h"
#include "fileio/delimited_export.h"
#include "fileio/latex_export.h"
#include "fileio/text_export.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/range_attr.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"

namespace {

using Exporter = int (*)(int, const char*, int32_t, int32_t, uint32_t, uint32_t);

// Gives write_cells_file(), which takes the path last, the argument order of an Exporter, so that
// it can run in the same loop as the other exports.
int export_cells(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    return write_cells_file(workbook, row1, row2, columns, sheets, path);
}

// Runs an exporter on a range given as text and hands back the file's contents, so that tests
// compare whole files as strings. Grid display is switched off for each test because it adds rules
// to the LaTeX output.
struct ExportsTest : ExchangeTest {
    void SetUp() override {
        ExchangeTest::SetUp();
        set_grid_display(book, 0);
        // The files in the character set's own encoding.
        set_locale_encoding(nullptr);
    }
    // Each run writes to the same file unless a name is given, so a result has to be taken from
    // the returned string. A zero from the exporter gives the refusal marker, and the file is not
    // read then.
    std::string run(Exporter exporter, const char* range, const char* name = "out") {
        Words w = words(range);
        const int result = exporter(book, path(name).c_str(), w.row1, w.row2, w.columns, w.sheets);
        return result ? read_file_text(path(name)) : "<refused>";
    }
    // Values of every kind the delimited exports write.
    void values_fixture() {
        ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Name", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "Value", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "a, b", nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 42, nullptr));
        // The cell holds a backslash before each quote. Both exports write the pair as it stands,
        // and CSV does not double the quote.
        ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "He said \\\"hi\\\"", nullptr));
        put_value(3, 1, VALUE_NOT_AVAILABLE);
        // A backslash and the letter t, not a tab character, so the TSV columns are not disturbed.
        ASSERT_TRUE(set_cell_text(book, 1, 4, 0, "tab\\there", nullptr));
        put_value(4, 1, VALUE_ERROR);
        ASSERT_TRUE(set_cell_text(book, 1, 5, 0, "Caf\xe9", nullptr));
        // The sum is not exactly 0.3 in binary, but the exports are expected to write 0.3. It sits
        // in column C and leaves B5 without a cell, which tests an empty field in the middle of a
        // row.
        ASSERT_TRUE(set_cell_number(book, 1, 5, 2, 0.1 + 0.2, nullptr));
    }
};

TEST_F(ExportsTest, TsvAndCsvWriteEachValueByItsForm) {
    values_fixture();
    // Every row has the same number of separators, so missing cells show as empty fields. The two
    // special forms are written as words.
    EXPECT_EQ(run(export_range_tsv, "A1..C5"),
              "Name\tValue\t\n"
              "a, b\t42\t\n"
              "He said \\\"hi\\\"\tN/A\t\n"
              "tab\\there\tError!\t\n"
              "Caf\xe9\t\t0.3\n");
    // Texts and the words for the special forms are quoted. Numbers and missing cells are not.
    EXPECT_EQ(run(export_range_csv, "A1..C5"),
              "\"Name\",\"Value\",\n"
              "\"a, b\",42,\n"
              "\"He said \\\"hi\\\"\",\"N/A\",\n"
              "\"tab\\there\",\"Error!\",\n"
              "\"Caf\xe9\",,0.3\n");
    // The wider range has 26 columns and 100 rows, yet no separators or lines are added for the
    // unused ones.
    EXPECT_EQ(run(export_range_csv, "A1..Z100"), run(export_range_csv, "A1..C5")) << "narrowed to the used range";
}

TEST_F(ExportsTest, HtmlEscapesTextsAndClosesTagsInReverse) {
    CellAttributes bold = {}, italic_centre = {}, small = {};
    bold.font_style = FONT_STYLE_BOLD;
    italic_centre.font_style = FONT_STYLE_ITALIC;
    italic_centre.justification = JUSTIFY_CENTER;
    small.font_style = FONT_STYLE_BOLD_ITALIC;
    // Size 1 is written with the small tag. Together with bold italic this gives three nested
    // tags, enough to show the order of closing.
    small.font_size = 1;
    small.format = NUMBER_FORMAT_FIXED;
    small.justification = JUSTIFY_AUTOMATIC;  // numbers right
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Name", &bold));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "x<y & \"z\">", &italic_centre));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 42, &small));
    // B2 has no cell and gives an empty table cell, without the spaces that surround a value.
    EXPECT_EQ(run(export_range_html, "A1..B2"),
              "<!-- Created by Qell version 4.0.6 -->\n"
              "<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">\n"
              "</HEAD>\n<BODY>\n<TABLE border=2 cellpadding=3 cellspacing=4>\n"
              "<TR> <TD><B> Name </B> </TD><TD ALIGN = CENTER><I> x&lt;y &amp; &quot;z&quot;&gt; </I> </TD></TR>\n"
              "<TR> <TD ALIGN = RIGHT><B><I><SMALL> 42 </SMALL></I></B> </TD><TD></TD></TR>\n"
              "</TABLE>\n</BODY>\n</HTML>\n");
}

// Rebuilds the range from its four words, because export_range_text() takes a range where the
// other exporters take the words.
int export_text(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    return export_range_text(workbook, path, range_from_words(row1, row2, columns, sheets));
}

// Exports are written in the locale's encoding, which HTML names in its
// head and LaTeX switches inputenc to; in a "C" locale, the set's own.
TEST_F(ExportsTest, WrittenInTheLocalesEncoding) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Caf\xe9", nullptr));
    const struct {
        const char* locale;
        const char* cafe;
        const char* charset;
        const char* inputenc;
    } cases[] = {
        {"C.UTF-8", "Caf\xc3\xa9", "UTF-8", "utf8"},
        {"en_US.ISO-8859-1", "Caf\xe9", "ISO-8859-1", "latin1"},
        {"C", "Caf\xe9", "ISO-8859-1", "latin1"},
    };
    // With a null name setlocale() only asks for the current locale. The answer is copied because
    // later calls may overwrite the string it points to.
    const std::string saved = setlocale(LC_CTYPE, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << "scripts/test.sh makes the Latin-1 locale";
        // Has to follow setlocale(), so that the exports use this case's encoding and not that of
        // the case before.
        note_locale_encoding();
        for (Exporter e : {export_range_csv, export_range_tsv, export_text, export_range_html, export_range_latex})
            EXPECT_NE(run(e, "A1").find(c.cafe), std::string::npos);
        EXPECT_NE(run(export_range_html, "A1").find(std::string("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                                                 "charset=") + c.charset + "\">\n</HEAD>"),
                  std::string::npos);
        const std::string latex = run(export_range_latex, "A1");
        EXPECT_NE(latex.find(std::string("\\usepackage[") + c.inputenc + "]{inputenc}"), std::string::npos) << latex;
        EXPECT_NE(latex.find(std::string("\\inputencoding{") + c.inputenc + "}"), std::string::npos) << latex;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    setlocale(LC_CTYPE, saved.c_str());
    set_locale_encoding(nullptr);
}

// What the locale's encoding cannot hold: "?" in a text, with one report,
// and in HTML a reference to the character.
TEST_F(ExportsTest, CharactersTheLocaleCannotHold) {
    // In this character set the three bytes below are the Cyrillic letters 1052, 1080 and 1088,
    // the numbers that the HTML references must show.
    select_charset(5);
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "\xbc\xd8\xe0 1", nullptr));  // Мир
    set_locale_encoding("ISO-8859-1");
    set_quiet_error_reporting(1);
    // Each letter that cannot be written becomes one question mark, while the space and the digit
    // pass through.
    EXPECT_EQ(run(export_range_csv, "A1"), "\"??? 1\"\n");
    EXPECT_EQ(last_reported_message(), CHARSET_REPLACED);
    // Called again so that the report from the CSV export does not count against the HTML export,
    // which must report nothing.
    set_quiet_error_reporting(1);
    EXPECT_NE(run(export_range_html, "A1").find("<TD> &#1052;&#1080;&#1088; 1  </TD>"), std::string::npos);
    EXPECT_EQ(error_was_reported(), 0) << "nothing lost";
    set_locale_encoding("UTF-8");
    // UTF-8 can hold the letters, so the same cell is now written in full, two bytes for each
    // letter.
    EXPECT_EQ(run(export_range_csv, "A1"), "\"\xd0\x9c\xd0\xb8\xd1\x80 1\"\n");
    set_locale_encoding(nullptr);
    // The character set is not tied to the workbook, so it must be set back for later tests.
    select_charset(1);
}

TEST_F(ExportsTest, SeveralSheetsAreRefused) {
    // Both sheets get a value, so the refusal comes from the number of sheets and not from an
    // empty range.
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 2, nullptr));
    for (Exporter e : {export_range_tsv, export_range_csv, export_range_html}) {
        EXPECT_EQ(run(e, "A!A1..B!A1"), "<refused>");
        EXPECT_EQ(last_reported_message(), UNKNOWN_ERROR);
    }
    // A refused export must not leave even an empty file behind.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

TEST_F(ExportsTest, LatexTableOfOneBlock) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "x", nullptr));
    CellAttributes fixed = {};
    fixed.format = NUMBER_FORMAT_FIXED;
    fixed.justification = JUSTIFY_AUTOMATIC;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 1, 1, &fixed));
    // Widths are in hundredths of an ex here: 900 becomes a rule of 9.00ex and 1250 one of
    // 12.50ex.
    set_column_width(book, 1, 0, 900);
    set_column_width(book, 1, 1, 1250);
    // The row of invisible rules at the end fixes the column widths, and its negative skip takes
    // back the height it would add. The number has automatic alignment, which makes its column an
    // r column.
    EXPECT_EQ(run(export_range_latex, "A1..B1"), "% Encoding latin1: \\usepackage[latin1]{inputenc}\n"
                                                 "\\begingroup\\ifdefined\\inputencoding\\inputencoding{latin1}\\fi\n"
                                                 "% Qell -> LaTeX (Page 1-0)\n"
                                                 "\\begin{tabular}{lr}\n"
                                                 "x & 1 \\\\\n"
                                                 "\\multicolumn{1}{c}{\\rule{9.00ex}{0ex}} & "
                                                 "\\multicolumn{1}{c}{\\rule{12.50ex}{0ex}} \\\\[-\\arraystretch pc]\n"
                                                 "\\end{tabular}\n"
                                                 "\\endgroup\n");
}

TEST_F(ExportsTest, LatexBlocksAlignmentsSpansAndSpecials) {
    CellAttributes right = {}, left = {}, dollars = {}, big_underlined = {};
    right.justification = JUSTIFY_RIGHT;
    left.justification = JUSTIFY_LEFT;
    dollars.format = NUMBER_FORMAT_DOLLARS;
    dollars.places = 2;
    dollars.justification = JUSTIFY_AUTOMATIC;
    big_underlined.font_size = 4;
    big_underlined.underline = UNDERLINE_SINGLE;
    big_underlined.font_style = FONT_STYLE_BOLD;
    // Column A: two right, one left -> r; column B: one left, one right -> l.
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "r1", &right));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "r2", &right));
    ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "l", &left));
    // The backslash and n in the cell break the line. The text takes two table rows, and the other
    // columns stay blank in the second.
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "two\\nlines", &left));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 12, &dollars));
    // A backslash in a cell's text is itself written with a backslash, so the four in this literal
    // are two in the cell and one in the output.
    ASSERT_TRUE(set_cell_text(book, 1, 12, 0, "50% & #1 {x} ~ ^ \\\\ $ _", &big_underlined));
    ASSERT_TRUE(set_cell_text(book, 1, 14, 0, "a text long enough to spill over three columns", &left));
    CellAttributes centre = {};
    centre.justification = JUSTIFY_CENTER;
    ASSERT_TRUE(set_cell_text(book, 1, 3, 2, "c", &centre));
    // Splits the export into two tables. Rows 12 and 14 fall into the second, so their alignments
    // do not count for the columns of the first.
    set_row_page_break(book, 1, 10);
    for (int column = 0; column < 3; ++column) set_column_width(book, 1, column, 1000);
    // The spill the window would lay out (it measures texts by its fonts).
    create_alias_cell(book, 1, 14, 1, 14, 0);
    create_alias_cell(book, 1, 14, 2, 14, 0);
    find_cell(book, 1, 14, 0)->flags |= CELL_HAS_ALIASES;
    const std::string latex = run(export_range_latex, "A1..C20");
    // Each column takes the alignment that most of its cells in this block have. B is an l column
    // because its tie goes to the left, and C has a single centred cell.
    EXPECT_NE(latex.find("% Qell -> LaTeX (Page 1-0)\n\\begin{tabular}{rlc}\n") , std::string::npos) << latex;
    EXPECT_NE(latex.find("r1 & two &  \\\\\n & lines &  \\\\\n"), std::string::npos) << latex;
    // The number is aligned right in a column aligned left, so it is wrapped in a one-column span
    // with its own alignment.
    EXPECT_NE(latex.find("r2 & \\multicolumn{1}{r}{\\$12.00 } &  \\\\\n"), std::string::npos) << latex;
    EXPECT_NE(latex.find("\\end{tabular}\n\n\\newpage\n\n% Qell -> LaTeX (Page 2-0)\n"), std::string::npos) << latex;
    EXPECT_NE(latex.find("\n\\large \\underline{\\bf 50\\% \\& \\#1 \\{x\\} \\textasciitilde{} "
                         "\\textasciicircum{} \\textbackslash{} \\$ \\_} & "),
              std::string::npos)
        << latex;
    EXPECT_NE(latex.find("\\multicolumn{3}{l}{a text long enough to spill over three columns} \\\\\n"),
              std::string::npos)
        << latex;
    EXPECT_EQ(latex.find("\\newpage", latex.find("Page 2-0")), std::string::npos) << "no break after the last";

    // With the grid on, the same cells get bars between the columns and a line after each row.
    set_grid_display(book, 1);
    const std::string grid = run(export_range_latex, "A1..C3");
    EXPECT_NE(grid.find("\\fi\n% Qell -> LaTeX (Page 1-0)\n\\begin{tabular}{|r|l|c|}\n\\hline\n"), std::string::npos)
        << grid;
    EXPECT_NE(grid.find(" \\\\\n\\hline\n"), std::string::npos) << grid;
}

TEST_F(ExportsTest, LatexOfAnEmptyRangeWritesNothing) {
    EXPECT_EQ(run(export_range_latex, "A1..C3"), "<refused>");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

// A write that fails part way (a file size limit in a child) leaves the
// old file as it was and no new file beside it.
TEST_F(ExportsTest, FailedWriteKeepsTheOldFile) {
    // 400 rows of 17 characters make at least 6800 bytes, far beyond the 2000-byte limit below, so
    // each format is cut off part way.
    for (int row = 1; row <= 400; ++row) ASSERT_TRUE(set_cell_text(book, 1, row, 0, "some text to fill", nullptr));
    const std::string target = path("kept");
    const Words w = words("A1..A400");
    for (Exporter e : {export_range_tsv, export_range_csv, export_range_html, export_range_latex, export_cells}) {
        // Written anew for each exporter, because the successful export at the end of the previous
        // turn replaced it.
        write_file_text(target, "old contents\n");
        int status = status_of_child([&] {
            // Set in the child so that the parent can still write the file in full afterwards.
            struct rlimit limit = {2000, 2000};
            setrlimit(RLIMIT_FSIZE, &limit);
            set_quiet_error_reporting(1);
            const int written = e(book, target.c_str(), w.row1, w.row2, w.columns, w.sheets);
            const int message = last_reported_message();
            // The child passes only if the exporter returned 0 and reported a write error. Either
            // of the two messages will do, as the exporters do not all share one.
            _exit(written == 0 && (message == BAD_FILE_WRITE || message == QL3_WRITE_FAIL) ? 0 : 1);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file_text(target), "old contents\n");
        // The old file must be the only one in the folder, so a partly written file may not stay
        // beside it.
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept"});
        // Without the limit the same export replaces it.
        EXPECT_EQ(e(book, target.c_str(), w.row1, w.row2, w.columns, w.sheets), 1);
        // Confirms that the full export is larger than the limit, without which the failure above
        // would prove nothing.
        EXPECT_GT(read_file_text(target).size(), 2000u);
    }
}

}  // namespace
