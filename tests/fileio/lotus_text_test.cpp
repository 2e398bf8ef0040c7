// Texts of Lotus files (WK1, WKS, WK3) are taken as ISO 8859-1: converted
// into the character set on reading and back on writing, "?" for what the
// other side cannot hold (one report a file); peers read the letters we
// write.
#include "tests/fileio/lotus_peers.h"

#include <functional>
#include <string>

#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/recalc.h"
#include "model/qlstring.h"
#include "model/range_name.h"

namespace {

struct LotusTextTest : LotusPeerTest {
    void TearDown() override {
        select_charset(1);
        LotusPeerTest::TearDown();
    }
    // The reports of replaced characters the call gives (on standard error:
    // there is no window).
    int replacement_reports(const std::function<void()>& call) {
        set_quiet_error_reporting(0);
        ::testing::internal::CaptureStderr();
        call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        int count = 0;
        for (size_t at = err.find("CHARSET_REPLACED"); at != std::string::npos;
             at = err.find("CHARSET_REPLACED", at + 1))
            ++count;
        return count;
    }
    std::string label_at(int of, int sheet, int row, int column) {
        CellRecord* c = find_cell(of, sheet, row, column);
        char text[256];
        return c ? copy_cell_text(c, text, sizeof text) : "";
    }
    std::string edit_at(int of, int row, int column) {
        CellRecord* c = find_cell(of, 1, row, column);
        return c ? cell_edit_text(of, c) : "";
    }
    // The text value of a cell, "#<number>" for a number.
    std::string value_at(int of, int row, int column) {
        CellValue v{};
        get_cell_value(of, 1, row, column, &v);
        std::string text = v.form == VALUE_NUMBER ? "#" + std::to_string(v.number) : v.text ? v.text : "";
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return text;
    }
    // What the call reports on standard error.
    static std::string reports_of(const std::function<void()>& call) {
        set_quiet_error_reporting(0);
        ::testing::internal::CaptureStderr();
        call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return err;
    }
};

using Writer = int (*)(int, const char*);
int write_wk1(int workbook, const char* file) { return write_wk1_file(workbook, file, 1); }
int read_wk1(int workbook, const char* file) { return read_wk1_file(workbook, file); }

TEST_F(LotusTextTest, LettersGoOutAndComeInAsLatin1) {
    const struct {
        const char* name;
        Writer write, read;
    } kinds[] = {{"t.wk1", write_wk1, read_wk1}, {"t.wks", write_wk1, read_wk1}, {"t.wk3", write_wk3_file, read_wk3_file}};
    const struct {
        int charset;
        const char* label;  // in the set
        const char* bytes;  // in the file
        const char* back;   // read again
        int reports;
    } cases[] = {
        {1, "Z\xfcrich \xe6", "Z\xfcrich \xe6", "Z\xfcrich \xe6", 0},
        // Latin-2: ä and é are in both sets, č and Ł are not in Latin-1.
        {2, "\xe4\xe9 \xe8\xa3", "\xe4\xe9 ??", "\xe4\xe9 ??", 1},
        {5, "\xbc\xd8\xe0", "???", "???", 1},
    };
    for (const auto& k : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " in set " + std::to_string(c.charset));
            select_charset(c.charset);
            const int out = create_workbook();
            ASSERT_TRUE(set_cell_text(out, 1, 1, 0, c.label, nullptr));
            const std::string file = path(k.name);
            EXPECT_EQ(replacement_reports([&] { k.write(out, file.c_str()); }), c.reports);
            free_workbook(out);
            EXPECT_NE(read_file_text(file).find(c.bytes), std::string::npos) << "the file holds Latin-1";
            const int in = create_workbook();
            EXPECT_EQ(replacement_reports([&] { k.read(in, file.c_str()); }), 0);
            EXPECT_EQ(label_at(in, 1, 1, 0), c.back);
            free_workbook(in);
        }
    }
}

TEST_F(LotusTextTest, Latin1LettersOfAFileComeIntoTheSet) {
    // Written under Latin-1: the label and a range name hold è (E8), which
    // Latin-2 has not.
    const int out = create_workbook();
    ASSERT_TRUE(set_cell_text(out, 1, 1, 0, "cr\xe8me \xe4", nullptr));
    RangeRef range;
    ASSERT_TRUE(parse_range(out, "B1", 1, &range));
    ASSERT_TRUE(define_range_name(out, "pr\xe8s", range));
    ASSERT_EQ(write_wk1_file(out, path("latin1.wk1").c_str(), 1), 1);
    free_workbook(out);

    select_charset(2);
    const int in = create_workbook();
    EXPECT_EQ(replacement_reports([&] { read_wk1_file(in, path("latin1.wk1").c_str()); }), 1) << "one a file";
    EXPECT_EQ(label_at(in, 1, 1, 0), "cr?me \xe4");
    RangeRef found;
    EXPECT_NE(find_range_name(in, "pr?s", &found), nullptr);
    free_workbook(in);
}

// A formula's string constants go into the file as the bytes a label of
// the same text gets (Latin-1: letters the file cannot hold as "?"), a
// backslash as one backslash, and come back as they were saved; a control
// character, which a Lotus string cannot hold, makes the formula a label,
// reported, as a formula that does not compile.
TEST_F(LotusTextTest, FormulaStringsKeepTheirBytes) {
    const struct {
        const char* name;
        Writer write, read;
    } kinds[] = {{"f.wk1", write_wk1, read_wk1}, {"f.wk3", write_wk3_file, read_wk3_file}};
    const struct {
        int charset;
        const char* formula;  // in the set
        const char* value;    // read again, in the set
        const char* bytes;    // of a string in the file
        const char* back;     // the formula read again; null: as saved
    } cases[] = {
        {1, "=A1&\"-\xdf\"", "Gr\xf6\xdf" "e-\xdf", "-\xdf", nullptr},
        {1, "=@LOWER(\"\xc4\xd6\xdc\")", "\xe4\xf6\xfc", "\xc4\xd6\xdc", nullptr},
        {1, "=\"C:\\\\d\\\"q\\\"\"&\"\xa0\xff\"", "C:\\d\"q\"\xa0\xff", "C:\\d\"q\"", nullptr},
        // Latin-2: \xe4 is in both sets, \xe8 is not in Latin-1.
        {2, "=\"\xe4\xe8\"&A1", "\xe4?Gr\xf6\xdf" "e", "\xe4?", "=\"\xe4?\"&A1"},
    };
    for (const auto& k : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " " + c.formula);
            select_charset(c.charset);
            const int out = create_workbook();
            ASSERT_TRUE(set_cell_text(out, 1, 1, 0, "Gr\xf6\xdf" "e", nullptr));
            ASSERT_TRUE(set_cell_formula(out, 1, 1, 1, 1, c.formula, nullptr, nullptr));
            recalc_workbook(out);
            if (!c.back) {
                ASSERT_EQ(value_at(out, 1, 1), c.value);
            }
            const std::string saved = edit_at(out, 1, 1);
            const int kind = cell_kind(find_cell(out, 1, 1, 1));
            const std::string file = path(k.name);
            k.write(out, file.c_str());
            free_workbook(out);
            EXPECT_NE(read_file_text(file).find(c.bytes), std::string::npos) << "the label's bytes";
            const int in = create_workbook();
            ASSERT_EQ(k.read(in, file.c_str()), 1);
            recalc_workbook(in);
            CellRecord* cell = find_cell(in, 1, 1, 1);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell_kind(cell), kind);
            EXPECT_EQ(edit_at(in, 1, 1), c.back ? c.back : saved);
            EXPECT_EQ(value_at(in, 1, 1), c.value);
            free_workbook(in);
        }
        // A backspace in a string: WK3 holds it as a label does; the Lotus
        // spelling that WK1 formulas go through has printable characters
        // only, so there the formula goes as its text, reported.
        select_charset(1);
        const int out = create_workbook();
        ASSERT_TRUE(set_cell_formula(out, 1, 2, 3, 1, "=@LENGTH(\"x\\by\")", nullptr, nullptr));
        const std::string saved = edit_at(out, 2, 3);
        const std::string file = path(k.name);
        const std::string reports = reports_of([&] { k.write(out, file.c_str()); });
        free_workbook(out);
        const int in = create_workbook();
        ASSERT_EQ(k.read(in, file.c_str()), 1);
        recalc_workbook(in);
        if (k.write == write_wk3_file) {
            EXPECT_EQ(reports, "");
            EXPECT_EQ(edit_at(in, 2, 3), saved);
            EXPECT_EQ(value_at(in, 2, 3), "#3.000000");
        } else {
            EXPECT_NE(reports.find("D2"), std::string::npos) << reports;
            ASSERT_NE(find_cell(in, 1, 2, 3), nullptr);
            EXPECT_EQ(cell_kind(find_cell(in, 1, 2, 3)), CELL_TEXT);
            EXPECT_EQ(label_at(in, 1, 2, 3), saved);
        }
        free_workbook(in);
    }
}

// A formula a file cannot hold goes out as a label of its text with its
// letters as bytes, as the edit line shows it (not as the octal escapes the
// compilers read), in every writer that falls back to a label.
TEST_F(LotusTextTest, FormulasSavedAsLabelsKeepTheirLetters) {
    const struct {
        const char* name;
        Writer write, read;
    } kinds[] = {{"l.wk1", write_wk1, read_wk1},
                 {"l.wk3", write_wk3_file, read_wk3_file},
                 {"l.xls", [](int b, const char* f) { return Xlswrite(b, f, 0, XLS_SAVE_WORKBOOK); },
                  [](int b, const char* f) { return Xlsread(b, f, 0); }}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const int out = create_workbook();
        ASSERT_TRUE(set_cell_formula(out, 1, 1, 1, 1, "=@STRLEN(\"a\")&\"Gr\xf6\xdf" "e\"", nullptr, nullptr));
        // The exclusive or, which the files' own spelling writes otherwise.
        ASSERT_TRUE(set_cell_formula(out, 1, 2, 1, 1, "=2^3+A1", nullptr, nullptr));
        const std::string saved[] = {edit_at(out, 1, 1), edit_at(out, 2, 1)};
        ASSERT_NE(saved[0].find("Gr\xf6\xdf" "e"), std::string::npos) << saved[0];
        ASSERT_EQ(saved[1], "=2^3+A1");
        const std::string file = path(k.name);
        reports_of([&] { k.write(out, file.c_str()); });
        free_workbook(out);
        EXPECT_EQ(read_file_text(file).find("\\3"), std::string::npos) << "no octal escape in the file";
        const int in = create_workbook();
        ASSERT_EQ(k.read(in, file.c_str()), 1);
        for (int row = 1; row <= 2; ++row) {
            ASSERT_NE(find_cell(in, 1, row, 1), nullptr) << row;
            EXPECT_EQ(cell_kind(find_cell(in, 1, row, 1)), CELL_TEXT) << row;
            EXPECT_EQ(label_at(in, 1, row, 1), saved[row - 1]);
        }
        free_workbook(in);
    }
}

// SheetJS reads Lotus texts as ISO 8859-1 too (Gnumeric takes them as code
// page 850).
TEST_F(LotusTextTest, PeersReadOurLetters) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Z\xfcrich", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "\xc6r\xf8 caf\xe9", nullptr));
    // The peers print UTF-8.
    Sheet expected;
    expected[{0, 0}].text = "Z\xc3\xbcrich";
    expected[{1, 0}].text = "\xc3\x86r\xc3\xb8 caf\xc3\xa9";
    ASSERT_EQ(write_wk1_file(book, path("letters.wk1").c_str(), 1), 1);
    expect_same(expected, sheetjs(path("letters.wk1")), 0, "SheetJS");
}

// SheetJS reads the strings of our WK1 formulas with their letters, as it
// reads labels (LibreOffice computes such formulas to #NAME?, whatever
// their bytes, and the others show only the cached value).
TEST_F(LotusTextTest, PeersReadOurFormulaStrings) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Gr\xf6\xdf" "e", nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 1, 1, "=A1&\"-\xdf\\\\\"", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 2, 1, "=\"\xc4\xd6\xdc\"&A1", nullptr, nullptr));
    ASSERT_EQ(write_wk1_file(book, path("strings.wk1").c_str(), 1), 1);
    int status = -1;
    const std::string out = run("NODE_PATH='" QELL_BINARY_DIR "/peers/node_modules' node '" QELL_SOURCE_DIR
                                "/tests/fileio/peer_lotus.js' formulas '" + path("strings.wk1") + "' 2>/dev/null",
                                &status);
    EXPECT_EQ(status, 0);
    // UTF-8 from the peer.
    EXPECT_EQ(out, "B1|A1&\"-\xc3\x9f\\\"\nC1|\"\xc3\x84\xc3\x96\xc3\x9c\"&A1\n");
}

}  // namespace
