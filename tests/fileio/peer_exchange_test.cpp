// Exchange with other programs: the CSV and TSV exports read by Python's csv
// module, Gnumeric's ssconvert and LibreOffice to the same values; CSV
// written by each of them imported cell by cell; HTML exports checked by
// xmllint and parsed back to the display texts; LaTeX exports compiled by
// pdflatex. LibreOffice starts slowly, so it converts several files a call.
#include "tests/fileio/exchange_fixture.h"

#include <sys/wait.h>

#include <string>
#include <vector>

#include "fileio/delimited_export.h"
#include "fileio/file_import.h"
#include "fileio/latex_export.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/range_attr.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"

namespace {

struct PeerExchangeTest : ExchangeTest {
    // The command's standard output (its errors go to the test's); the exit
    // status in *status.
    std::string run(const std::string& command, int* status = nullptr) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "<popen failed>";
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
        const int result = pclose(pipe);
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
    }
    std::string python(const std::string& arguments) {
        return run("/usr/bin/python3 '" QELL_SOURCE_DIR "/tests/fileio/peer_csv.py' " + arguments);
    }
    std::string rows(const std::string& file, const char* encoding, const char* delimiter) {
        return python(std::string("rows '") + file + "' " + encoding + " '" + delimiter + "'");
    }
    // LibreOffice reads the files with the input filter's separator (in
    // ISO-8859-1) and writes them as CSV in ISO-8859-1 into the folder.
    void libreoffice_to_csv(const char* separator, const std::vector<std::string>& files, const std::string& out) {
        std::string command = "HOME='" + dir + "' libreoffice --headless -env:UserInstallation=file://" + dir +
                              "/profile '--infilter=Text - txt - csv (StarCalc):" + separator +
                              ",34,12' --convert-to 'csv:Text - txt - csv (StarCalc):44,34,12,1,,0,false,true,false'"
                              " --outdir '" + out + "'";
        for (const std::string& f : files) command += " '" + f + "'";
        int status = -1;
        run(command + " >/dev/null", &status);
        EXPECT_EQ(status, 0) << command;
    }
    int export_to(int (*exporter)(int, const char*, int32_t, int32_t, uint32_t, uint32_t), const char* range,
                  const std::string& file) {
        Words w = words(range);
        return exporter(book, file.c_str(), w.row1, w.row2, w.columns, w.sheets);
    }
};

// The cells the peers' CSV imports into, row by row.
const std::vector<std::vector<std::string>> kPeerCells = {
    {"Name", "Value", "Note"},
    {"a, b", "#42", "He said \"hi\""},
    {"Caf\xe9", "#-1.5", "two\nlines"},
    {"x", "#1e-07", ""},
    {"N/A", "#12345678.9", "Error!"},
};

TEST_F(PeerExchangeTest, CsvAndTsvTravelBothWays) {
    // Exports read by the peers.
    const char* texts[] = {"Name", "two words", "a, b", "Caf\xe9", nullptr, "x"};
    const double numbers[] = {0, 42, -1.5, 1e-07, 0, 12345678.9};
    for (int row = 1; row <= 6; ++row) {
        if (texts[row - 1]) {
            ASSERT_TRUE(set_cell_text(book, 1, row, 0, texts[row - 1], nullptr));
        } else {
            put_value(row, 0, VALUE_NOT_AVAILABLE);
        }
        if (row == 1) ASSERT_TRUE(set_cell_text(book, 1, row, 1, "Value", nullptr));
        else if (row == 5) put_value(row, 1, VALUE_ERROR);
        else ASSERT_TRUE(set_cell_number(book, 1, row, 1, numbers[row - 1], nullptr));
    }
    const std::string expected = "Name|Value\ntwo words|42\na, b|-1.5\nCaf\xe9|1e-07\nN/A|Error!\nx|12345678.9\n";
    ASSERT_EQ(export_to(export_range_csv, "A1..B6", path("out.csv")), 1);
    ASSERT_EQ(export_to(export_range_tsv, "A1..B6", path("out.tsv")), 1);
    EXPECT_EQ(rows(path("out.csv"), "iso-8859-1", ","), expected);
    EXPECT_EQ(rows(path("out.tsv"), "iso-8859-1", "tab"), expected);
    int status = -1;
    for (const char* name : {"out.csv", "out.tsv"}) {
        const std::string converted = path(std::string("ss-") + name + ".csv");
        run("ssconvert -E ISO-8859-1 -T Gnumeric_stf:stf_assistant -O 'charset=ISO-8859-1 separator=,' '" +
                path(name) + "' '" + converted + "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(rows(converted, "iso-8859-1", ","), expected) << "ssconvert " << name;
    }

    // Python's CSV, and the same rows written again by ssconvert and
    // LibreOffice (which also reads the export in the same call).
    python("write '" + path("py.csv") + "'");
    run("ssconvert -T Gnumeric_stf:stf_assistant -E ISO-8859-1 -O 'charset=ISO-8859-1 separator=,' '" +
            path("py.csv") + "' '" + path("ss.csv") + "' 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    libreoffice_to_csv("44", {path("out.csv"), path("py.csv")}, path("lo"));
    libreoffice_to_csv("9", {path("out.tsv")}, path("lo-tsv"));
    EXPECT_EQ(rows(path("lo/out.csv"), "iso-8859-1", ","), expected) << "LibreOffice CSV";
    EXPECT_EQ(rows(path("lo-tsv/out.csv"), "iso-8859-1", ","), expected) << "LibreOffice TSV";

    EXPECT_NE(read_file_text(path("py.csv")).find("\"\"hi\"\"\"\r\n"), std::string::npos);
    for (const char* name : {"py.csv", "ss.csv", "lo/py.csv"}) {
        const int other = create_workbook();
        ASSERT_NE(import_delimited_file(other, path(name).c_str(), 1, 1, 0, make_sheets_word(1, 1), 0), 0);
        for (size_t r = 0; r < kPeerCells.size(); ++r)
            for (size_t c = 0; c < kPeerCells[r].size(); ++c)
                EXPECT_EQ(at(1, static_cast<int>(r) + 1, static_cast<int>(c), other), kPeerCells[r][c])
                    << name << " row " << r + 1 << " column " << c;
        EXPECT_EQ(at(1, 6, 0, other), "") << name << ": no row from a CR LF";
        free_workbook(other);
    }
}

// A UTF-8 CSV that Gnumeric writes comes in converted into the character
// set (the second bytes 80-9F of Æ and ß are no control bytes), and the CSV
// export gives the text back in the locale's encoding: Python's reader
// decodes it as UTF-8 from a UTF-8 locale and as ISO 8859-1 from a Latin-1
// one.
TEST_F(PeerExchangeTest, Utf8CsvFromAPeerComesBackInTheLocalesEncoding) {
    const std::string word = "caf\xc3\xa9 \xc3\x86r\xc3\xb8 \xc3\xbc\xc3\x9f";
    // What Python decodes the word to, printed in Latin-1.
    const std::string decoded = "caf\xe9 \xc6r\xf8 \xfc\xdf|2\n";
    write_file_text(path("source.csv"), word + ",2\n");
    int status = -1;
    run("ssconvert -E UTF-8 -T Gnumeric_stf:stf_assistant -O 'charset=UTF-8 separator=,' '" + path("source.csv") +
            "' '" + path("ss-utf8.csv") + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(rows(path("ss-utf8.csv"), "utf-8", ","), decoded) << "the peer wrote the word";
    ASSERT_NE(import_delimited_file(book, path("ss-utf8.csv").c_str(), 1, 1, 0, make_sheets_word(1, 1), 0), 0);
    EXPECT_EQ(at(1, 1, 0), "caf\xe9 \xc6r\xf8 \xfc\xdf");
    EXPECT_EQ(at(1, 1, 1), "#2");

    const struct {
        const char* locale;
        const char* python;
    } encodings[] = {{"UTF-8", "utf-8"}, {"ISO-8859-1", "iso-8859-1"}};
    for (const auto& e : encodings) {
        set_locale_encoding(e.locale);
        ASSERT_EQ(export_to(export_range_csv, "A1..B1", path("back.csv")), 1);
        EXPECT_EQ(rows(path("back.csv"), e.python, ","), decoded) << e.locale;
    }
    set_locale_encoding(nullptr);
}

TEST_F(PeerExchangeTest, HtmlAndLatexPassTheirCheckers) {
    // Every special, style, size, justification, a span and a page break.
    const char* specials = "# $ % & ~ _ ^ \\\\ { } < > \\\" caf\xe9";
    CellAttributes a = {};
    int row = 1;
    for (int style = 1; style <= 4; ++style) {
        for (int size : {1, 2, 4, 5, 6}) {
            a = {};
            a.font_style = style;
            a.font_size = size;
            a.justification = 1 + (row % 3);
            a.underline = row % 2 ? UNDERLINE_SINGLE : UNDERLINE_OFF;
            ASSERT_TRUE(set_cell_text(book, 1, row, 0, specials, &a));
            a.format = row % 2 ? NUMBER_FORMAT_DOLLARS : NUMBER_FORMAT_PERCENT;
            a.places = 2;
            ASSERT_TRUE(set_cell_number(book, 1, row, 1, row * 1.25, &a));
            ++row;
        }
    }
    ASSERT_TRUE(set_cell_text(book, 1, row, 0, "two\\nlines", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, row + 1, 0, "a long text that spills", nullptr));
    create_alias_cell(book, 1, row + 1, 1, row + 1, 0);
    create_alias_cell(book, 1, row + 1, 2, row + 1, 0);
    find_cell(book, 1, row + 1, 0)->flags |= CELL_HAS_ALIASES;
    ASSERT_TRUE(set_cell_text(book, 1, row + 1, 3, "end", nullptr));
    set_row_page_break(book, 1, 7);
    set_column_page_break(book, 1, 1);
    const int last_row = row + 1;

    // HTML: nothing to say for xmllint, each cell's text the display text.
    ASSERT_EQ(export_to(export_range_html, "A1..D30", path("out.html")), 1);
    int status = -1;
    EXPECT_EQ(run("xmllint --html --noout '" + path("out.html") + "' 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    std::string display;
    for (int r = 1; r <= last_row; ++r)
        for (int c = 0; c <= 3; ++c) {
            CellRecord* cell = find_cell(book, 1, r, c);
            std::string text;
            if (cell && cell_kind(cell) != CELL_ALIAS) text = cell_display_text(book, cell, nullptr);
            if (text == "two\nlines") text = "twolines";  // a line break is <BR>, which has no text
            display += text + "\n";
        }
    EXPECT_EQ(python("html '" + path("out.html") + "'"), display);

    // LaTeX: a minimal document around it compiles without an error.
    ASSERT_EQ(export_to(export_range_latex, "A1..D30", path("out.tex")), 1);
    write_file_text(path("doc.tex"), "\\documentclass{article}\n\\usepackage[latin1]{inputenc}\n"
                                     "\\begin{document}\n\\input{out}\n\\end{document}\n");
    const std::string log = run("cd '" + dir + "' && pdflatex -interaction=nonstopmode -halt-on-error doc.tex 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
    const std::string tex = read_file_text(path("out.tex"));
    EXPECT_NE(tex.find("(Page 2-1)"), std::string::npos) << tex;
    EXPECT_NE(tex.find("\\$1.25"), std::string::npos) << tex;
    EXPECT_NE(tex.find("\\%"), std::string::npos) << tex;
}

}  // namespace
