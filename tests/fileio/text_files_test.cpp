// Text, CSV and TSV files imported into cells: the fields of the delimited
// dialects, cells placed and emptied, the refusals, and the column analysis
// of a text of more lines than 16 bits count.
#include "tests/fileio/exchange_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "fileio/file_import.h"
#include "fileio/text_import.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/undo.h"
#include "model/wb_options.h"

namespace {

// ---- fields ----

struct FieldCase {
    const char* name;
    const char* input;
    int tab_separated;
    // Each field as "<rows down>:<text>|", an empty line as "<rows down>:EOL|".
    const char* fields;
};

std::string read_fields(const std::string& input, int tab_separated) {
    FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    DelimitedReader reader{file, tab_separated, 0, 0, 0};
    std::string out, field;
    int advance = 0, kind;
    while ((kind = read_delimited_field(&reader, &advance, &field)) != 0)
        out += std::to_string(advance) + ":" + (kind == DELIMITED_ROW_END ? "EOL" : field) + "|";
    fclose(file);
    return out;
}

class DelimitedFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DelimitedFields, ReadAsPeersAndTheExportWriteThem) {
    EXPECT_EQ(read_fields(GetParam().input, GetParam().tab_separated), GetParam().fields) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, DelimitedFields,
    ::testing::Values(
        FieldCase{"CrLfEndsOneRow", "a,b\r\nc\r\n", 0, "0:a|0:b|1:c|"},
        FieldCase{"LoneCr", "a\rb\r", 0, "0:a|1:b|"},
        FieldCase{"EmptyLines", "a\n\n\nb\n", 0, "0:a|2:EOL|1:EOL|0:b|"},
        FieldCase{"DoubledQuote", "\"say \"\"hi\"\"\",x\n", 0, "0:say \"hi\"|0:x|"},
        FieldCase{"QuotedCommaAndLineEnd", "\"a,b\",\"c\r\nd\"\ne", 0, "0:a,b|0:c\nd|1:e|"},
        FieldCase{"BackslashQuote", "\"He said \\\"hi\\\"\",\"a\\\\\"", 0, "0:He said \"hi\"|0:a\\\\|"},
        FieldCase{"TabInCsvIsABlank", "\ta\tb,c", 0, "0:a b|0:c|"},
        FieldCase{"BlanksLeadingDroppedInsideQuotesKept", "  a ,\" b\"", 0, "0:a |0: b|"},
        FieldCase{"EmptyFields", "a,,\"\"\nb", 0, "0:a|0:|0:|1:b|"},
        FieldCase{"ControlCharactersDropped", "a\001b,c", 0, "0:ab|0:c|"},
        FieldCase{"TsvKeepsCommasAndQuotes", "a,\"b\"\tc\n\td", 1, "0:a,\"b\"|0:c|1:|0:d|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DelimitedField, LongFieldIsCutAtTheLimitAndTheRestRead) {
    const std::string input = std::string(100000, 'x') + ",y\n";
    FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    DelimitedReader reader{file, 0, 0, 0, 0};
    std::string field;
    int advance = 0;
    ASSERT_EQ(read_delimited_field(&reader, &advance, &field), DELIMITED_FIELD);
    EXPECT_EQ(field.size(), DELIMITED_FIELD_MAX);
    EXPECT_EQ(reader.cut, 1);
    ASSERT_EQ(read_delimited_field(&reader, &advance, &field), DELIMITED_FIELD);
    EXPECT_EQ(field, "y");
    EXPECT_EQ(reader.cut, 0);
    fclose(file);
}

// ---- files ----

struct TextFilesTest : ExchangeTest {
    int import_csv(const std::string& name, const char* at_range, int tsv = 0) {
        Words w = words(at_range);
        return import_delimited_file(book, path(name).c_str(), w.row1, w.row2, w.columns, w.sheets, tsv);
    }
    // What importing the file at A1 reports: kind 0 CSV, 1 TSV, 2 plain
    // text.
    std::string import_reports(const std::string& name, int kind) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        if (kind == 2) {
            Words w = words("A1");
            EXPECT_EQ(import_text_file(book, path(name).c_str(), w.row1, w.row2, w.columns, w.sheets), 1);
        } else {
            EXPECT_NE(import_csv(name, "A1", kind), 0);
        }
        const std::string reports = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return reports;
    }
};

TEST_F(TextFilesTest, CsvFillsCellsFromTheFirstCell) {
    ASSERT_TRUE(set_cell_text(book, 1, 2, 2, "old", nullptr));   // C2, replaced
    ASSERT_TRUE(set_cell_number(book, 1, 9, 1, 5, nullptr));     // B9, not touched
    write_file_text(path("in.csv"),
                    "Name,Price,,Note\r\n\"Tea, green\",\"1,234.5\",x,\"tab\\there\"\r\n\r\n"
                    "Caf\xe9,-2e3,\"say \"\"hi\"\"\"\r\n");
    ASSERT_NE(import_csv("in.csv", "B1..B1"), 0);
    EXPECT_EQ(at(1, 1, 1), "Name");
    EXPECT_EQ(at(1, 1, 2), "Price");
    EXPECT_EQ(at(1, 1, 4), "Note");
    EXPECT_EQ(at(1, 2, 1), "Tea, green");
    EXPECT_EQ(at(1, 2, 2), "#1234.5");
    EXPECT_EQ(at(1, 2, 3), "x");
    EXPECT_EQ(at(1, 2, 4), "tab\there") << "backslash escapes decoded";
    EXPECT_EQ(at(1, 3, 1), "") << "CR LF ends one row: one empty line";
    EXPECT_EQ(at(1, 4, 1), "Caf\xe9");
    EXPECT_EQ(at(1, 4, 2), "#-2000");
    EXPECT_EQ(at(1, 4, 3), "say \"hi\"");
    EXPECT_EQ(at(1, 9, 1), "#5");
    CellAttributes a = {};
    cell_attributes(book, 1, 2, 2, &a);
    EXPECT_NE(a.format, NUMBER_FORMAT_COMMA) << "the guessed format is not applied";
    EXPECT_EQ(wb->modified, 1);
}

TEST_F(TextFilesTest, EmptyFieldEmptiesItsCell) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "old", nullptr));
    write_file_text(path("in.csv"), "a,,c\n");
    ASSERT_NE(import_csv("in.csv", "A1"), 0);
    EXPECT_EQ(find_cell(book, 1, 1, 1), nullptr);
    EXPECT_EQ(at(1, 1, 2), "c");
}

TEST_F(TextFilesTest, TsvNearTheLastColumnAndRowDropsTheRest) {
    write_file_text(path("in.tsv"), "1\t2\t3\n4\t5\t6\n7\t8\t9\n");
    ASSERT_NE(import_csv("in.tsv", "AMI16382", 1), 0);  // column 1022
    EXPECT_EQ(at(1, 16382, 1022), "#1");
    EXPECT_EQ(at(1, 16382, 1023), "#2");
    EXPECT_EQ(at(1, 16383, 1023), "#5");
    EXPECT_EQ(wb->cell_count, 4);
}

// A CSV file longer or wider than the sheet fills what fits and reports the
// rows and columns left out; a field past the largest number stays its
// text and is reported by its cell.
TEST_F(TextFilesTest, WhatTheSheetCannotHoldIsReported) {
    std::string text;
    for (int line = 1; line <= 200001; ++line) text += std::to_string(line) + ",x\n";
    write_file_text(path("long.csv"), text);
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    ASSERT_NE(import_csv("long.csv", "A1"), 0);
    std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(at(1, 16383, 0), "#16383");
    EXPECT_EQ(at(1, 16383, 1), "x");
    EXPECT_EQ(wb->cell_count, 2 * 16383);
    EXPECT_NE(reports.find("Import - Cell address out of range, data lost A16384..B200001\n"), std::string::npos)
        << reports;

    write_file_text(path("wide.csv"), "1,1e999,3\n-1e400,5,6\n");
    testing::internal::CaptureStderr();
    ASSERT_NE(import_csv("wide.csv", "AMI1"), 0);  // column 1022
    reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    EXPECT_EQ(at(1, 1, 1023), "1e999");
    EXPECT_EQ(at(1, 2, 1022), "-1e400");
    // One report of both, so that neither hides the other.
    EXPECT_NE(reports.find("data lost AMK1..AMK2; IEEE Floating Exception (Infinity or NaN) AMJ1 AMI2\n"),
              std::string::npos)
        << reports;
    EXPECT_EQ(reports.find("Import"), reports.rfind("Import")) << reports;
}

TEST_F(TextFilesTest, LongFieldIsCutAtTheTextLimit) {
    write_file_text(path("long.csv"), std::string(100000, 'z') + ",1\n");
    ASSERT_NE(import_csv("long.csv", "A1"), 0);
    EXPECT_EQ(at(1, 1, 0), std::string(4095, 'z'));
    EXPECT_EQ(at(1, 1, 1), "#1");
}

// Texts longer than a cell holds are cut to 4095 characters, and the import
// says how many it cut and names the first; a text of exactly 4095
// characters, or one whose surplus is blanks, is whole.
TEST_F(TextFilesTest, TextsCutAreCountedAndTheFirstNamed) {
    const std::string full(4095, 'f'), five(5000, 'v'), seventy(70000, 's');
    const struct {
        const char* name;
        int kind;  // 0 CSV, 1 TSV, 2 plain text (one word a cell)
        std::string text;
        const char* report;  // "" none
    } cases[] = {
        {"cut.csv", 0, "x," + five + "\n" + full + ",\"" + seventy + "\"\n", "texts cut to 4095 characters: 2, the first B1\n"},
        {"cut.tsv", 1, full + "\t1\n" + seventy + "\n", "texts cut to 4095 characters: 1, the first A2\n"},
        {"cut.txt", 2, "a " + five + "\n" + seventy + " b\n", "texts cut to 4095 characters: 2, the first B1\n"},
        {"whole.csv", 0, full + ",\"" + full + "\"\n", ""},
        {"whole.tsv", 1, full + "\tx\n", ""},
        {"whole.txt", 2, full + " " + full + "\n", ""},
        // The escapes count once decoded: 4095 characters written in 8190.
        {"escapes.csv", 0, std::string(4095 * 2, '\\').c_str(), ""},
    };
    set_import_one_word_mode(book, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_text(path(c.name), c.text);
        const std::string reports = import_reports(c.name, c.kind);
        if (*c.report)
            EXPECT_NE(reports.find(std::string("Import - ") + c.report), std::string::npos) << reports;
        else
            EXPECT_EQ(reports.find("cut"), std::string::npos) << reports;
        for (int row = 1; row <= 2; ++row)
            for (int column = 0; column <= 1; ++column) EXPECT_LE(at(1, row, column).size(), 4095u);
    }
    EXPECT_EQ(at(1, 1, 0), std::string(4095, '\\'));
}

// Control characters (a NUL first of all) are left out of the texts, as no
// cell holds them; the import says how many and names the first cell they
// were left out of. The CR of a CR LF line end is no such character.
TEST_F(TextFilesTest, ControlCharactersLeftOutAreCountedAndTheFirstNamed) {
    const std::string nul(1, '\0');
    const struct {
        const char* name;
        int kind;  // 0 CSV, 1 TSV, 2 plain text (one word a cell)
        std::string text;
        const char* report;  // "" none
        const char* b1;      // B1 afterwards
    } cases[] = {
        {"nul.csv", 0, "a,b" + nul + "c\n" + nul + "x,\"q" + nul + nul + "\"\n",
         "control characters left out: 4, the first B1\n", "bc"},
        {"ctl.tsv", 1, "1\tb\001c\x7f\n", "control characters left out: 2, the first B1\n", "bc"},
        // On lines that give no field: an empty line, after a line's last
        // field, at the end of the file.
        {"lines.csv", 0, "a,b\n" + nul + "\nx,\001\n\002", "control characters left out: 3, the first A2\n", "b"},
        {"nul.txt", 2, "a b" + nul + "c\n", "control characters left out: 1, the first B1\n", "bc"},
        // After the last word of the longest line: with that word's cell.
        {"end.txt", 2, "a b\033\nc\n", "control characters left out: 1, the first B1\n", "b"},
        {"crlf.csv", 0, "a,b\r\nc\r\n", "", "b"},
        {"crlf.txt", 2, "a b\r\nc\r\n", "", "b"},
    };
    set_import_one_word_mode(book, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_text(path(c.name), c.text);
        const std::string reports = import_reports(c.name, c.kind);
        if (*c.report)
            EXPECT_NE(reports.find(std::string("Import - ") + c.report), std::string::npos) << reports;
        else
            EXPECT_EQ(reports.find("control"), std::string::npos) << reports;
        EXPECT_EQ(at(1, 1, 1), c.b1);
    }
}

TEST_F(TextFilesTest, PlainTextSplitsByColumns) {
    set_import_whitespace_threshold(book, 100);
    write_file_text(path("in.txt"), "Item   Price\nTea    $1.50\nCake   (2.25)\n");
    Words w = words("C3");
    ASSERT_EQ(import_text_file(book, path("in.txt").c_str(), w.row1, w.row2, w.columns, w.sheets), 1);
    EXPECT_EQ(at(1, 3, 2), "Item");
    EXPECT_EQ(at(1, 4, 3), "#1.5");
    EXPECT_EQ(at(1, 5, 3), "#-2.25");
    CellAttributes a = {};
    cell_attributes(book, 1, 4, 3, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_DOLLARS);
    EXPECT_EQ(top_undo_kind(book), UNDO_PASTE) << "an import is undone as a paste";
    EXPECT_EQ(wb->modified, 1);
}

// A file that is well-formed UTF-8 with a multibyte character is read as
// UTF-8 and converted into the character set; any other is the set's own
// bytes. Characters the set cannot hold become "?", reported once a file;
// control bytes are left out, and that is reported too.
struct EncodingCase {
    const char* name;
    int charset;
    const char* file;
    const char* first;   // the text of A1
    const char* second;  // of B1
    int reported;        // the message of the one report (0: none)
};

class ImportEncodings : public TextFilesTest, public ::testing::WithParamInterface<EncodingCase> {
protected:
    void TearDown() override {
        select_charset(1);
        TextFilesTest::TearDown();
    }
};

TEST_P(ImportEncodings, CsvIsTakenAsUtf8OrAsTheSet) {
    const EncodingCase& c = GetParam();
    select_charset(c.charset);
    write_file_text(path("in.csv"), c.file);
    set_quiet_error_reporting(1);
    ASSERT_NE(import_csv("in.csv", "A1"), 0);
    EXPECT_EQ(at(1, 1, 0), c.first);
    EXPECT_EQ(at(1, 1, 1), c.second);
    EXPECT_EQ(error_was_reported() != 0, c.reported != 0);
    if (c.reported) {
        EXPECT_EQ(last_reported_message(), c.reported);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportEncodings,
    ::testing::Values(
        // Æ is C3 86 and ß C3 9F: their second bytes are no controls.
        EncodingCase{"Utf8IntoLatin1", 1, "\"caf\xc3\xa9 \xc3\x86r\xc3\xb8\",\xc3\xbc\xc3\x9f\n",
                     "caf\xe9 \xc6r\xf8", "\xfc\xdf", 0},
        EncodingCase{"Latin1StaysAsItIs", 1, "caf\xe9,\xc6r\xf8\n", "caf\xe9", "\xc6r\xf8", 0},
        EncodingCase{"Utf8IntoCyrillic", 5, "\xd0\x9c\xd0\xb8\xd1\x80,1\n", "\xbc\xd8\xe0", "#1", 0},
        EncodingCase{"Latin2BytesUnderLatin2", 2, "\xa3\xf3\x64\xbc,x\n", "\xa3\xf3\x64\xbc", "x", 0},
        EncodingCase{"CharacterOutsideTheSet", 1, "5 \xe2\x82\xac,\xe3\x81\x82\xc3\xa9\n", "5 ?", "?\xe9", CHARSET_REPLACED},
        // A cut sequence makes the file 8-bit: a control byte goes, said.
        EncodingCase{"BrokenUtf8IsEightBit", 1, "\xc3\xa9\xc3,x\x85y\n", "\xc3\xa9\xc3", "xy",
                     IMPORT_CONTROL_CHARACTERS},
        // A leading byte-order mark only says how the file is written.
        EncodingCase{"ByteOrderMarkThenUtf8", 1, "\xef\xbb\xbfName,caf\xc3\xa9\n", "Name", "caf\xe9", 0},
        EncodingCase{"ByteOrderMarkThenAscii", 1, "\xef\xbb\xbf\"Name\",2\n", "Name", "#2", 0},
        EncodingCase{"ByteOrderMarkThenTheSet", 1, "\xef\xbb\xbf\xe9t\xe9,x\n", "\xe9t\xe9", "x", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain text, which the pastes of the X selection share, counts characters
// once converted: the second column starts where the blanks do.
TEST_F(TextFilesTest, Utf8PlainTextSplitsByCharacters) {
    set_import_whitespace_threshold(book, 100);
    write_file_text(path("in.txt"), "\xc3\x86r\xc3\xb8   12\n\xc3\x9f\xc3\x9f    3\n");
    Words w = words("C3");
    ASSERT_EQ(import_text_file(book, path("in.txt").c_str(), w.row1, w.row2, w.columns, w.sheets), 1);
    EXPECT_EQ(at(1, 3, 2), "\xc6r\xf8");
    EXPECT_EQ(at(1, 3, 3), "#12");
    EXPECT_EQ(at(1, 4, 2), "\xdf\xdf");
    EXPECT_EQ(at(1, 4, 3), "#3");
}

// A byte-order mark begins the first cell of a TSV or a plain text file
// neither.
TEST_F(TextFilesTest, ByteOrderMarkIsDroppedFromTsvAndPlainText) {
    write_file_text(path("in.tsv"), "\xef\xbb\xbfItem\t1\n");
    ASSERT_NE(import_csv("in.tsv", "A1", 1), 0);
    EXPECT_EQ(at(1, 1, 0), "Item");
    write_file_text(path("in.txt"), "\xef\xbb\xbf" "12   Price\n3    Tea\n");
    Words w = words("A5");
    ASSERT_EQ(import_text_file(book, path("in.txt").c_str(), w.row1, w.row2, w.columns, w.sheets), 1);
    EXPECT_EQ(at(1, 5, 0), "#12");
    EXPECT_EQ(at(1, 5, 1), "Price");
}

struct Refusal {
    const char* name;
    int protection;
    const char* file;  // created as: "file", "fifo", "dir" or nothing
    int message;
    const char* reason;  // the system's, after the path in the report; "" for none
};

class RefusedImport : public TextFilesTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedImport, IsReportedAndChangesNothing) {
    const Refusal& r = GetParam();
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 5, nullptr));
    wb->protection_level = r.protection;
    const std::string file = path("in");
    if (!strcmp(r.file, "file")) write_file_text(file, "1,2\n");
    if (!strcmp(r.file, "fifo")) {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    if (!strcmp(r.file, "dir")) {
        ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    }
    Words w = words("A1");
    for (int kind = 0; kind < 3; ++kind) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        const int result = kind == 2 ? import_text_file(book, file.c_str(), w.row1, w.row2, w.columns, w.sheets)
                                     : import_delimited_file(book, file.c_str(), w.row1, w.row2, w.columns,
                                                             w.sheets, kind);
        const std::string reports = testing::internal::GetCapturedStderr();
        const int message = last_reported_message();
        set_quiet_error_reporting(1);
        EXPECT_EQ(result, 0) << kind;
        EXPECT_EQ(message, r.message) << kind;
        if (r.reason[0]) {
            EXPECT_NE(reports.find(file + ": " + r.reason), std::string::npos) << kind << " " << reports;
        }
        EXPECT_EQ(at(1, 1, 0), "#5");
    }
}

INSTANTIATE_TEST_SUITE_P(Imports, RefusedImport,
                         ::testing::Values(Refusal{"Protected", 1, "file", NOT_ALLOWED_W_PROTECT, ""},
                                           Refusal{"Missing", 0, "", BAD_FILE_READ, "No such file or directory"},
                                           Refusal{"Fifo", 0, "fifo", BAD_FILE_READ, ""},
                                           Refusal{"Directory", 0, "dir", BAD_FILE_READ, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 16-bit count per position would wrap after 65535 lines and take the
// two columns of this text for one.
TEST_F(TextFilesTest, ColumnCountsDoNotWrapOnLongTexts) {
    std::string text;
    for (int i = 0; i < 70000; ++i) text += "ab cd\n";
    set_import_whitespace_threshold(book, 50);
    RangeRef r;
    make_cell_range(&r, 1, 1, 0, 0);
    prepare_text_columns(text.data(), text.size());
    ASSERT_EQ(find_text_columns(book, text.data(), text.size(), &r), 1);
    free_text_columns();
    EXPECT_EQ(r.col2 - r.col1 + 1, 2);
    EXPECT_EQ(r.row2, MAX_ROWS);
}

}  // namespace
