// Texts of Excel files through their code page: Gnumeric's Excel 95 with
// letters beyond ASCII (the committed file and one made now), CODEPAGE 1251
// into the Cyrillic set, a file without the record, characters the set
// cannot hold (one report a file), and what the writer writes read by xlrd
// and Gnumeric with the letters right.
#include "tests/fileio/xls_fixture.h"

#include <map>
#include <string>

#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "model/cell_value.h"
#include "model/qlstring.h"
#include "model/range_name.h"

namespace {

struct XlsTextTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        select_charset(1);
        XlsTest::TearDown();
    }
    int fresh() {
        const int b = create_workbook();
        books.push_back(b);
        return b;
    }
    // Reads the file into a new workbook; *reports counts the reports of
    // replaced characters (on standard error: there is no window).
    int read(const std::string& file, int* reports) {
        const int b = fresh();
        set_quiet_error_reporting(0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Xlsread(b, file.c_str(), 0), 1) << file;
        const std::string err = ::testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        *reports = 0;
        for (size_t at = err.find("CHARSET_REPLACED"); at != std::string::npos;
             at = err.find("CHARSET_REPLACED", at + 1))
            ++*reports;
        return b;
    }
    static std::string note_at(int b, int sheet, int row, int column) {
        const CellNote* note = find_note(b, sheet, row, column);
        return note && note->text ? note->text : "";
    }
    static std::string run(const std::string& command, int* status) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
        const int result = pclose(pipe);
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
    }
    std::string text_at(int b, int sheet, int row, int column) {
        CellValue value{};
        CellRecord* c = get_cell_value(b, sheet, row, column, &value);
        std::string text;
        if (c && (value.form == VALUE_HEAP_STRING || value.form == VALUE_INLINE_STRING)) {
            text = value.text ? value.text : "";
            QLfree(value.text);
        }
        return text;
    }
    // What xlrd reads of the texts, by key ("sheet|1", "cell|1|1|0", ...).
    std::map<std::string, std::string> xlrd_texts(const std::string& file) {
        std::map<std::string, std::string> seen;
        const std::string out = peer("texts '" + file + "'");
        for (const std::string& line : lines_of(out)) {
            const size_t cut = line.rfind('|');
            if (cut != std::string::npos) seen[line.substr(0, cut)] = unescape(line.substr(cut + 1));
        }
        return seen;
    }
};

TEST_F(XlsTextTest, GnumericExcel95LettersComeThroughCodePage1252) {
    int status = -1;
    peer("letters '" + path("live.xls") + "'", &status);
    ASSERT_EQ(status, 0) << "ssconvert making the workbook";
    for (const std::string& file : {data("gnumeric_letters.xls"), path("live.xls")}) {
        SCOPED_TRACE(file);
        int reports = 0;
        const int b = read(file, &reports);
        EXPECT_STREQ(workbook_by_number(b)->sheets[0].name, "St\xe4" "dte");
        EXPECT_EQ(text_at(b, 1, 1, 0), "Z\xfcrich");
        EXPECT_EQ(text_at(b, 1, 2, 0), "\xc6r\xf8 caf\xe9");
        EXPECT_EQ(text_at(b, 1, 3, 0), "Z\xfcrich Gr\xf6\xdf" "e") << "the string of the formula";
        // The euro sign of code page 1252 is not in ISO 8859-1.
        EXPECT_EQ(text_at(b, 1, 4, 0), "5 ?");
        EXPECT_EQ(reports, 1);
    }
}

// A hand-made workbook whose texts are in code page 1251 (Cyrillic).
std::string cyrillic_workbook(bool with_codepage) {
    const std::string sheet = XlsTest::label(0x0204, 0, 0, "\xcc\xe8\xf0") +  // Мир
                              XlsTest::record(0x001C, XlsTest::words({0, 0, 2}) + "\xb8\xe6");  // ёж
    const std::string globals = with_codepage ? XlsTest::record(0x0042, XlsTest::words({1251})) : "";
    return XlsTest::biff5_workbook({{"\xcb\xe8\xf1\xf2", sheet}}, globals);  // Лист
}

TEST_F(XlsTextTest, CodePageRecordDecidesHowTextsAreRead) {
    write_file(path("1251.xls"), cyrillic_workbook(true));
    write_file(path("none.xls"), cyrillic_workbook(false));
    const struct {
        const char* file;
        int charset;
        const char* sheet;
        const char* label;
        const char* note;
        int reports;
    } cases[] = {
        // Into ISO 8859-5.
        {"1251.xls", 5, "\xbb\xd8\xe1\xe2", "\xbc\xd8\xe0", "\xf1\xd6", 0},
        // ISO 8859-1 holds none of the letters: one report for the file.
        {"1251.xls", 1, "????", "???", "??", 1},
        // Without a CODEPAGE record the bytes are the set's own.
        {"none.xls", 5, "\xcb\xe8\xf1\xf2", "\xcc\xe8\xf0", "\xb8\xe6", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in set " + std::to_string(c.charset));
        select_charset(c.charset);
        int reports = 0;
        const int b = read(path(c.file), &reports);
        EXPECT_STREQ(workbook_by_number(b)->sheets[0].name, c.sheet);
        EXPECT_EQ(text_at(b, 1, 1, 0), c.label);
        EXPECT_EQ(note_at(b, 1, 1, 0), c.note);
        EXPECT_EQ(reports, c.reports);
    }
}

TEST_F(XlsTextTest, WriterWritesTheSetsCodePageAndPeersReadTheLetters) {
    const struct {
        int charset;
        const char* sheet;
        const char* label;
        const char* note;
        int codepage;
        // The same in UTF-8, as the peers give them.
        const char* sheet_utf8;
        const char* label_utf8;
        const char* note_utf8;
    } cases[] = {
        {1, "St\xe4" "dte", "Z\xfcrich", "Gr\xf6\xdf" "e", 1252, "St\xc3\xa4" "dte", "Z\xc3\xbcrich",
         "Gr\xc3\xb6\xc3\x9f" "e"},
        {5, "\xbb\xd8\xe1\xe2", "\xbc\xd8\xe0", "\xf1\xd6", 1251, "\xd0\x9b\xd0\xb8\xd1\x81\xd1\x82",
         "\xd0\x9c\xd0\xb8\xd1\x80", "\xd1\x91\xd0\xb6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        select_charset(c.charset);
        const int b = fresh();
        set_sheet_name(b, 1, c.sheet);
        ASSERT_TRUE(set_cell_text(b, 1, 1, 0, c.label, nullptr));
        set_note(b, 1, 1, 0, c.note, 1);
        // A string constant of a formula, and its text result.
        const std::string formula = std::string("=\"") + c.label + "\"&\"!\"";
        ASSERT_TRUE(set_cell_formula(b, 1, 2, 0, 1, formula.c_str(), nullptr, nullptr));
        const std::string file = path("out" + std::to_string(c.charset) + ".xls");
        ASSERT_EQ(Xlswrite(b, file.c_str(), 1, XLS_SAVE_WORKBOOK), 1);

        std::map<std::string, std::string> seen = xlrd_texts(file);
        EXPECT_EQ(seen["codepage"], std::to_string(c.codepage));
        EXPECT_EQ(seen["sheet|1"], c.sheet_utf8);
        EXPECT_EQ(seen["cell|1|1|0"], c.label_utf8);
        EXPECT_EQ(seen["cell|1|2|0"], std::string(c.label_utf8) + "!");
        EXPECT_EQ(seen["note|1|1|0"], c.note_utf8);

        // Gnumeric's values as UTF-8 text.
        int status = -1;
        const std::string csv = path("gnumeric" + std::to_string(c.charset) + ".csv");
        run("ssconvert -T Gnumeric_stf:stf_assistant -O 'charset=UTF-8 separator=,' '" + file + "' '" +
                         csv + "' 2>/dev/null",
                     &status);
        ASSERT_EQ(status, 0);
        const std::string values = read_file(csv);
        EXPECT_EQ(values.rfind(std::string(c.label_utf8) + "\n", 0), 0u) << values;
        EXPECT_NE(values.find(std::string(c.label_utf8) + "!"), std::string::npos) << values;

        // And read back, all of it the same.
        int reports = 0;
        const int again = read(file, &reports);
        EXPECT_STREQ(workbook_by_number(again)->sheets[0].name, c.sheet);
        EXPECT_EQ(text_at(again, 1, 1, 0), c.label);
        EXPECT_EQ(text_at(again, 1, 2, 0), std::string(c.label) + "!");
        EXPECT_EQ(note_at(again, 1, 1, 0), c.note);
        EXPECT_EQ(reports, 0);
    }
}

}  // namespace
