// Lotus WKS and WK1 files without a window: the record library's files and
// records, the format bytes both ways, a workbook of every label prefix,
// format, name, width and operator saved as WK1 and WKS and read back, the
// reports of cells the export or the import leaves out, and files refused
// at the record level (cut at every byte, bodies too long or too short for
// their fields) with what was read before kept. A save that fails for
// space keeps the old file.
#include "tests/fileio/exchange_fixture.h"

#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/file_probe.h"
#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/worksheet.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/wb_options.h"
#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/recalc.h"

namespace {

// A worksheet made record by record.
struct Records {
    // Holds the start record and whatever was added since, without an end record, so a test can
    // use it as a file that stops too early or copy it and go on adding.
    std::string bytes;
    explicit Records(unsigned version = WORKSHEET_WK1) { add(WKS_BOF, word(version)); }
    // Sixteen bits, low byte first, as the file stores them: 0x0406 becomes 06 04. Negative
    // numbers are passed as their two's complement, so 0xfffe stands for -2.
    static std::string word(unsigned w) { return std::string{static_cast<char>(w & 0xff), static_cast<char>(w >> 8)}; }
    static std::string real(double value) {
        unsigned char b[8];
        write_lotus_double(b, value);
        return std::string(reinterpret_cast<char*>(b), 8);
    }
    // The five bytes that begin a cell's body: the format, then column and row as words, both
    // counted from 0. Cell B2 is therefore column 1, row 1, while the workbook calls in these
    // tests count rows from 1.
    static std::string head(int format, int column, int row) {
        return std::string(1, static_cast<char>(format)) + word(static_cast<unsigned>(column)) +
               word(static_cast<unsigned>(row));
    }
    // The length word is taken from the body given, so a body too short for its fields still makes
    // a correctly framed record. Only the check of the fields themselves can refuse it.
    Records& add(unsigned opcode, const std::string& body) {
        bytes += word(opcode) + word(static_cast<unsigned>(body.size())) + body;
        return *this;
    }
    // The body is 5 + 8 = 13 bytes, the length that the cut and shortened records further down are
    // measured against.
    Records& number(int column, int row, double value, int format = 0x7f) {
        return add(WKS_NUMBER, head(format, column, row) + real(value));
    }
    // The text goes in as given: the caller writes the prefix character that sets the alignment,
    // or leaves it out on purpose. The closing zero is added here and counts in the record length.
    Records& label(int column, int row, const std::string& text, int format = 0x7f) {
        return add(WKS_LABEL, head(format, column, row) + text + std::string(1, '\0'));
    }
    // After the head and the cached value comes a word with the length of the code alone, so the
    // code starts 15 bytes into the body. The cached value is free to differ from what the code
    // computes, which lets a test tell which of the two was used.
    Records& formula(int column, int row, const std::string& code, double cached, int format = 0x7f) {
        return add(WKS_FORMULA, head(format, column, row) + real(cached) + word(static_cast<unsigned>(code.size())) + code);
    }
    // Returns a copy with the end record added and leaves the builder as it was, so one start can
    // serve several files.
    std::string end() const { return bytes + word(WKS_EOF) + word(0); }
};

// Adds to the exchange fixture the workbooks a test reads files into, and helpers that look into a
// saved file record by record, without going through the importer under test.
struct Wk1FileTest : ExchangeTest {
    // Numbers of the workbooks made by new_book, freed in TearDown. A test that frees one earlier
    // has to take it off this list, or it would be freed twice.
    std::vector<int> others;
    void TearDown() override {
        for (int other : others) free_workbook(other);
        // Called for its effect only, the answer is dropped: an error flag raised by one test is
        // taken here, before the base fixture ends.
        take_worksheet_error_flag();
        ExchangeTest::TearDown();
    }
    int new_book() {
        const int other = create_workbook();
        others.push_back(other);
        return other;
    }
    // Loads the bytes as a file into a new workbook: the loader's answer.
    int load(const std::string& bytes, int* into, int* clean = nullptr, const char* name = "in.wk1") {
        // Each call writes over the file of the same name, so loads in a loop leave one file in
        // the directory. The name matters only where a test wants it apart.
        write_file_text(path(name), bytes);
        *into = new_book();
        // The loader has to be given a view state to fill; these tests do not look at it. The
        // workbook number is stored before the load, so the caller can check what was kept even
        // when the answer is 0.
        Wk1ViewState view;
        return load_wk1_file(*into, path(name).c_str(), &view, 0, clean);
    }
    CellAttributes attributes_at(int of, int row, int column, int sheet = 1) {
        CellAttributes a;
        memset(&a, 0, sizeof a);
        cell_attributes(of, sheet, row, column, &a);
        return a;
    }
    // What the call reports on standard error, reports shown.
    template <typename Call>
    static std::string reports_of(Call call) {
        // Reports reach standard error only while quiet mode is off. Quiet mode is on afterwards
        // whatever it was before, so a test that needs the reports shown later must switch it
        // again.
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        call();
        const std::string out = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return out;
    }
    // A missing cell gives the empty string, so comparing two workbooks also finds a cell that
    // exists in only one of them, provided its edit text is not empty.
    std::string edit(int of, int row, int column, int sheet = 1) {
        CellRecord* c = find_cell(of, sheet, row, column);
        return c ? cell_edit_text(of, c) : "";
    }
    void put_formula(int row, int column, const char* text) {
        // The assertion ends only this helper, not the test that called it: a formula that does
        // not compile is marked as a failure and the test goes on without that cell.
        ASSERT_TRUE(set_cell_formula(book, 1, row, column, 1, text, nullptr, nullptr)) << text;
    }
    void put_format(int row, int column, int format, int places, int protection = 0) {
        set_range_format(book, row, row, make_columns_word(column, column), make_sheets_word(1, 1), format, places, 0);
        // A protection of 0 means "do not set it", which leaves the cell without protection of its
        // own rather than switching it off.
        if (protection)
            set_range_protection(book, row, row, make_columns_word(column, column), make_sheets_word(1, 1), protection,
                                 0);
    }
    // The format byte of the first cell record at the position in the file.
    int format_byte(const std::string& file, int column, int row) {
        // Walks the records by their lengths: four bytes of opcode and length, then the body. The
        // loop needs a whole header in front of it, so trailing bytes fewer than four end the
        // walk.
        for (size_t p = 0; p + 4 <= file.size();) {
            const auto* b = reinterpret_cast<const unsigned char*>(file.data() + p);
            const unsigned opcode = read_lotus_int16(b), length = read_lotus_int16(b + 2);
            // The opcodes from INTEGER to FORMULA are the cell records, and they share the head:
            // past the four header bytes, the format is at 4, the column at 5 and the row at 7.
            // Other records may hold the same numbers there by chance, hence the check of the
            // opcode first.
            if (opcode >= WKS_INTEGER && opcode <= WKS_FORMULA && read_lotus_int16(b + 5) == unsigned(column) &&
                read_lotus_int16(b + 7) == unsigned(row))
                return b[4];
            p += 4 + length;
        }
        // No cell record stands at the position; -1 cannot be mistaken for a format, which is a
        // byte from 0 to 255.
        return -1;
    }
    // The Lotus text of the file's formula at the position (0-based row).
    std::string lotus_text_at(const std::string& file, int column, int row) {
        // Three answers are kept apart: the formula's text, "!" for a formula record that does not
        // decode, and the empty string where the position holds no formula record, for instance
        // because the formula was saved as a label.
        for (size_t p = 0; p + 4 <= file.size();) {
            const auto* b = reinterpret_cast<const unsigned char*>(file.data() + p);
            const unsigned opcode = read_lotus_int16(b), length = read_lotus_int16(b + 2);
            if (opcode == WKS_FORMULA && read_lotus_int16(b + 5) == unsigned(column) &&
                read_lotus_int16(b + 7) == unsigned(row)) {
                char text[4096];
                // The 13 bytes skipped are the head (5) and the cached value (8). What is passed
                // on starts with the word that holds the code's length, not with the code.
                if (decode_lotus_formula(nullptr, column, row, b + 4 + 13, length - 13, text, sizeof text)) return "!";
                return text;
            }
            p += 4 + length;
        }
        return "";
    }
    // The workbook of every label prefix, formats, protection, names,
    // widths and operators.
    void fill_fixture() {
        // The default width differs from the widths set at the end of this function, so a column
        // without a width of its own can be told from one that has it.
        set_default_column_width(book, 900);
        ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Left", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "Right", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 1, 2, "Centre", nullptr));
        ASSERT_TRUE(set_repeat_text_cell(book, 1, 1, 3, "-", nullptr));
        // Quotes and a backslash are prefix characters when they begin a label. Inside the text
        // they must stay as they are.
        ASSERT_TRUE(set_cell_text(book, 1, 1, 4, "C:\\dir 'q' \"x\"", nullptr));
        // The values 1, 2 and 3 are left, right and centred, in the order of the words in A1..C1;
        // the test that reads the file back checks them by name.
        for (int c = 0; c < 3; ++c)
            set_range_justification(book, 1, 1, make_columns_word(c, c), make_sheets_word(1, 1), c + 1, 0);
        ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 1.5, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 1, -3.25, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 2, 1234.5678, nullptr));
        // 36526 is the day number of 1 January 2000, shown as a date by the format given to D2
        // below.
        ASSERT_TRUE(set_cell_number(book, 1, 2, 3, 36526, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 4, 0.125, nullptr));
        // The one protected cell: its byte in the file joins the protection bit 0x80, the fixed
        // format 0x00 and the 2 places to 0x82.
        put_format(2, 1, NUMBER_FORMAT_FIXED, 2, PROTECTION_ON);
        put_format(2, 2, NUMBER_FORMAT_DOLLARS, 2);
        put_format(2, 3, NUMBER_FORMAT_DD_MMM_YY, 0);
        put_format(2, 4, NUMBER_FORMAT_PERCENT, 1);
        // Defined before the formulas, as the SUM in D3 refers to it by name.
        define("TOTAL", "A2..B2");
        put_formula(3, 0, "=(A2+B2)*2-A2/B2");
        // The formulas of row 3 cover between them arithmetic with brackets and both signs, the
        // comparisons and logical operators, a name next to a range and a constant, joined
        // strings, and the three ways of fixing a reference.
        put_formula(3, 1, "=-A2**2+(+B2)");
        put_formula(3, 2, "=IF(A2>=1&&!(B2<0)||A2<>B2,A2<=B2,A2==B2)");
        put_formula(3, 3, "=SUM(TOTAL)+MAX(A2..E2,3)");
        put_formula(3, 4, "=\"a\"&\"b\"");
        put_formula(3, 5, "=A2>B2");
        put_formula(3, 6, "=$A$2+A$2+$A2");
        // Widths are hundredths of a character and the file counts whole characters, so 1500 and
        // 300 travel as 15 and 3 and come back exactly.
        set_column_width(book, 1, 1, 1500);
        set_column_width(book, 1, 4, 300);
    }
};

TEST_F(Wk1FileTest, FormatBytesReadAndWriteByTheTable) {
    // In a format byte the top bit is the protection, the next three bits the kind and the low
    // four the places: 0x13 is kind 1, scientific, with 3 places. Kind 7 has no places; there the
    // low four bits choose among the special formats.
    struct Read {
        int byte, code, places;
    } reads[] = {
        {0x02, NUMBER_FORMAT_FIXED, 2},       {0x82, NUMBER_FORMAT_FIXED, 2},  {0x13, NUMBER_FORMAT_SCIENTIFIC, 3},
        {0x22, NUMBER_FORMAT_DOLLARS, 2},     {0x31, NUMBER_FORMAT_PERCENT, 1}, {0x4f, NUMBER_FORMAT_COMMA, 15},
        {0x55, NUMBER_FORMAT_DEFAULT, 7},     {0x61, NUMBER_FORMAT_DEFAULT, 7}, {0x72, NUMBER_FORMAT_DD_MMM_YY, 7},
        {0x73, NUMBER_FORMAT_DD_MMM, 7},      {0x74, NUMBER_FORMAT_MMM_YY, 7}, {0x75, NUMBER_FORMAT_TEXT, 7},
        {0x76, NUMBER_FORMAT_HIDDEN, 7},      {0x77, NUMBER_FORMAT_HH_MM_SS, 7}, {0x7b, NUMBER_FORMAT_HH_MM_SS, 7},
        {0x78, NUMBER_FORMAT_HH_MM, 7},       {0x7c, NUMBER_FORMAT_HH_MM, 7},  {0x79, NUMBER_FORMAT_MM_DD_YY, 7},
        {0x7a, NUMBER_FORMAT_MM_DD_YY, 7},    {0x70, NUMBER_FORMAT_GENERAL, 7}, {0x71, NUMBER_FORMAT_GENERAL, 7},
        {0x7d, NUMBER_FORMAT_GENERAL, 7},     {0x7f, NUMBER_FORMAT_DEFAULT, 7}, {0xff, NUMBER_FORMAT_DEFAULT, 7},
    };
    for (const Read& r : reads) {
        // Both start at -1, a value the table does not expect, so an output left unset shows up as
        // a failure.
        int code = -1, places = -1;
        // The last argument is the number of places to give back when the byte holds none, which
        // is why the date and default rows of the table expect 7. 0x02 and 0x82 give the same
        // answer, as the protection bit is not part of the format.
        lotus_format_to_code(r.byte, &code, &places, 7);
        EXPECT_EQ(code, r.code) << std::hex << r.byte;
        EXPECT_EQ(places, r.places) << std::hex << r.byte;
    }
    // Writing is not the reverse of reading everywhere. Both 0x77 and 0x7b read as HH_MM_SS but
    // 0x7b is written, and codes without a counterpart, such as HEX or CURRENCY, are written as
    // 0x71, which reads back as GENERAL.
    struct Write {
        int code, places, byte;
    } writes[] = {
        {NUMBER_FORMAT_FIXED, 2, 0x02},     {NUMBER_FORMAT_SCIENTIFIC, 3, 0x13}, {NUMBER_FORMAT_DOLLARS, 2, 0x22},
        {NUMBER_FORMAT_PERCENT, 1, 0x31},   {NUMBER_FORMAT_COMMA, 15, 0x4f},     {NUMBER_FORMAT_DD_MMM_YY, 0, 0x72},
        {NUMBER_FORMAT_DD_MMM, 0, 0x73},    {NUMBER_FORMAT_MMM_YY, 0, 0x74},     {NUMBER_FORMAT_TEXT, 0, 0x75},
        {NUMBER_FORMAT_HIDDEN, 0, 0x76},    {NUMBER_FORMAT_HH_MM_SS, 0, 0x7b},   {NUMBER_FORMAT_HH_MM, 0, 0x7c},
        {NUMBER_FORMAT_MM_DD_YY, 0, 0x79},  {NUMBER_FORMAT_DEFAULT, 4, 0x7f},    {NUMBER_FORMAT_GENERAL, 2, 0x71},
        {NUMBER_FORMAT_HEX, 0, 0x71},       {NUMBER_FORMAT_YYYY_MM_DD, 0, 0x71}, {NUMBER_FORMAT_CURRENCY, 2, 0x71},
    };
    for (const Write& w : writes) EXPECT_EQ(code_to_lotus_format(w.code, w.places), w.byte) << w.code;
}

TEST_F(Wk1FileTest, TheBeginningOfFileFollowsTheExtension) {
    // Only the last extension decides, in either case of letters: "e.wk1.x" and a name without an
    // extension are both written as WKS.
    struct Case {
        const char* name;
        unsigned version;
    } cases[] = {{"a.wk1", WORKSHEET_WK1}, {"b.WK1", WORKSHEET_WK1}, {"c.wks", WORKSHEET_WKS},
                 {"d", WORKSHEET_WKS},     {"e.wk1.x", WORKSHEET_WKS}};
    for (const Case& c : cases) {
        WorksheetStream s;
        // An empty input name with an output name starts a new file. Closing it straight away
        // leaves just the start and end records, which is what the builder's end gives without
        // cells.
        ASSERT_NE(open_worksheet(&s, "", path(c.name).c_str()), nullptr) << c.name;
        ASSERT_EQ(close_worksheet(&s), 0);
        EXPECT_EQ(read_file_text(path(c.name)), Records(c.version).end()) << c.name;
        // It reads back with its version.
        ASSERT_NE(open_worksheet(&s, path(c.name).c_str(), ""), nullptr);
        // The version is asked for without naming a stream, so it is read directly after the open
        // it belongs to.
        EXPECT_EQ(worksheet_version(), c.version);
        EXPECT_EQ(next_worksheet_record(&s), -1);
        close_worksheet(&s);
    }
    WorksheetStream s;
    // With neither an input nor an output there is nothing to open, and that has an error of its
    // own, apart from a file that cannot be opened.
    EXPECT_EQ(open_worksheet(&s, "", ""), nullptr);
    EXPECT_EQ(last_worksheet_error(&s), WKE_NO_FILE_NAMES);
    // Five starts to refuse: a version that is neither WKS nor WK1, a body of three bytes instead
    // of two, a first record with another opcode, a header whose body is missing, and an empty
    // file. The lengths are given explicitly because the strings contain zeros, which would end
    // them early.
    for (const std::string& bad : {Records(0x0405).end(), std::string("\0\0\3\0\6\4\0", 7), std::string("\1\0\2\0\6\4", 6),
                                   std::string("\0\0\2\0", 4), std::string()}) {
        write_file_text(path("bad.wk1"), bad);
        EXPECT_EQ(open_worksheet(&s, path("bad.wk1").c_str(), ""), nullptr);
        EXPECT_EQ(last_worksheet_error(&s), WKE_NOT_WORKSHEET);
        EXPECT_STREQ(worksheet_error_text(s.error), "not WKS or WK1 file");
    }
    // A missing file is an open failure, not a file of the wrong kind, so the caller can tell the
    // two apart.
    EXPECT_EQ(open_worksheet(&s, path("missing.wk1").c_str(), ""), nullptr);
    EXPECT_EQ(last_worksheet_error(&s), WKE_OPEN_FAILED);
    // Numbers that have no message, 0 among them, give the fallback text instead of a null pointer
    // or a neighbouring entry.
    EXPECT_STREQ(worksheet_error_text(0), "unknown error");
    EXPECT_STREQ(worksheet_error_text(41), "unknown error");
    EXPECT_STREQ(worksheet_error_text(36), "Lotus Worksheet Unsorted");
}

TEST_F(Wk1FileTest, RecordWritersKeepTheirLimits) {
    WorksheetStream s;
    ASSERT_NE(open_worksheet(&s, "", path("r.wks").c_str()), nullptr);
    // The text already has a prefix, so it is kept and none is added. The blank given as the
    // format is written as 255, as the expected bytes below show.
    EXPECT_EQ(write_label_cell(&s, ' ', 0, 0, "^mid"), 0);
    EXPECT_EQ(write_label_cell(&s, 0x7f, 1, 0, "plain"), 0);
    // The record holds 240 characters of label including the prefix. The apostrophe added here
    // takes one, so 239 of the 300 remain, and the writer still answers 0.
    EXPECT_EQ(write_label_cell(&s, 0x7f, 2, 0, std::string(300, 'x').c_str()), 0);
    EXPECT_EQ(write_range_name(&s, "ONE", 0, 0, 1, 1), 0);
    // The name alone makes it a duplicate; the different range does not help. The first definition
    // stays in the file.
    EXPECT_EQ(write_range_name(&s, "ONE", 2, 2, 3, 3), WKE_DUPLICATE_NAME);
    EXPECT_EQ(write_range_name(&s, "", 2, 2, 3, 3), WKE_INVALID_NAME);
    // Sixteen characters fill the name field and leave no room for its closing zero, so 15 is the
    // longest name.
    EXPECT_EQ(write_range_name(&s, "SIXTEEN_LETTERS_", 2, 2, 3, 3), WKE_INVALID_NAME);
    // Columns run from 0 to 255 and the width is held in one byte, so 300 as a column and 256 as a
    // width are refused, each with its own error.
    EXPECT_EQ(write_column_width(&s, 300, 10), WKE_WIDTH_COLUMN_RANGE);
    EXPECT_EQ(write_column_width(&s, 3, 256), WKE_WIDTH_RANGE);
    // Column 256 and row 8192, counted from 0, each lie one past the last the writer accepts.
    EXPECT_EQ(write_number_cell(&s, 0, 256, 0, 1), WKE_WRITE_COLUMN_RANGE);
    EXPECT_EQ(write_number_cell(&s, 0, 0, 8192, 1), WKE_WRITE_ROW_RANGE);
    EXPECT_EQ(write_formula_cell(&s, 0, 0, 1, "@ABS()", 0), WKE_ARGUMENT_COUNT);
    ASSERT_EQ(close_worksheet(&s), 0);
    EXPECT_STREQ(worksheet_error_text(WKE_DUPLICATE_NAME), "duplicate range name");
    EXPECT_STREQ(worksheet_error_text(WKE_WIDTH_COLUMN_RANGE), "column out of range");

    // The name field is 16 bytes filled up with zeros, followed by four words for the corners: 24
    // bytes in all.
    const std::string name = std::string("ONE") + std::string(13, '\0') + Records::word(0) + Records::word(0) +
                             Records::word(1) + Records::word(1);
    // The refused calls above must leave no bytes behind: the file is the three labels, the one
    // name that was accepted and the end record.
    const std::string expected = Records(WORKSHEET_WKS)
                                     .label(0, 0, "^mid", 255)
                                     .label(1, 0, "'plain")
                                     .label(2, 0, "'" + std::string(239, 'x'))
                                     .add(WKS_NAME, name)
                                     .end();
    EXPECT_EQ(read_file_text(path("r.wks")), expected);
}

TEST_F(Wk1FileTest, AWorkbookTravelsAsWk1AndWks) {
    fill_fixture();
    for (const char* name : {"fixture.wk1", "fixture.wks"}) {
        ASSERT_EQ(write_wk1_file(book, path(name).c_str(), 1), 1) << name;
        const std::string file = read_file_text(path(name));
        EXPECT_EQ(format_byte(file, 1, 1), 0x82) << "protected fixed cell with two places";
        EXPECT_EQ(format_byte(file, 3, 1), 0x72);
        EXPECT_EQ(format_byte(file, 0, 0), 0x7f);
        // The probe is asked about both kinds at once and has to name just one. Position 10 of the
        // file name is the last letter of the extension, "1" or "s".
        EXPECT_EQ(probe_file(path(name).c_str(), FILE_WKS | FILE_WK1) & (FILE_WKS | FILE_WK1),
                  name[10] == '1' ? FILE_WK1 : FILE_WKS);

        const int other = new_book();
        ASSERT_EQ(read_wk1_file(other, path(name).c_str()), 1) << name;
        for (int row = 1; row <= 3; ++row)
            for (int column = 0; column <= 6; ++column) {
                // Edit text and value are compared separately: a formula could come back with the
                // right text and a wrong value, or the other way round. G1 and other positions
                // empty in both workbooks compare as equal empty strings.
                EXPECT_EQ(edit(other, row, column), edit(book, row, column)) << name << " " << row << "," << column;
                EXPECT_EQ(at(1, row, column, other), at(1, row, column)) << name << " " << row << "," << column;
            }
        const int justifications[] = {JUSTIFY_LEFT, JUSTIFY_RIGHT, JUSTIFY_CENTER};
        for (int c = 0; c < 3; ++c) EXPECT_EQ(attributes_at(other, 1, c).justification, justifications[c]) << c;
        EXPECT_EQ(cell_value_form(find_cell(other, 1, 1, 3)), VALUE_REPEAT_TEXT);
        const CellAttributes fixed = attributes_at(other, 2, 1);
        EXPECT_EQ(fixed.format, NUMBER_FORMAT_FIXED);
        EXPECT_EQ(fixed.places, 2);
        EXPECT_EQ(fixed.protection, PROTECTION_ON);
        // A2 was not protected in the first workbook and must read back as unprotected, so the
        // protection of B2 is shown to come from its own byte.
        EXPECT_EQ(attributes_at(other, 2, 0).protection, PROTECTION_OFF);
        EXPECT_EQ(attributes_at(other, 2, 2).format, NUMBER_FORMAT_DOLLARS);
        EXPECT_EQ(attributes_at(other, 2, 3).format, NUMBER_FORMAT_DD_MMM_YY);
        EXPECT_EQ(attributes_at(other, 2, 4).format, NUMBER_FORMAT_PERCENT);
        EXPECT_EQ(attributes_at(other, 2, 4).places, 1);
        RangeRef total;
        ASSERT_NE(find_range_name(other, "TOTAL", &total), nullptr);
        EXPECT_EQ(total.row1, 2);
        EXPECT_EQ(total.col2, 1);
        EXPECT_EQ(column_width(other, 1, 1), 1500);
        EXPECT_EQ(column_width(other, 1, 4), 300);
        // Column A has no width set in the fixture, so this checks that the default width of 900
        // travels too.
        EXPECT_EQ(column_width(other, 1, 0), column_width(book, 1, 0));
        // Saved again, the same bytes.
        ASSERT_EQ(write_wk1_file(other, path(std::string("again-") + name).c_str(), 1), 1);
        // Equal bytes after a second save show that reading lost nothing the file can hold and
        // that the order of the records does not depend on how the workbook was filled.
        EXPECT_EQ(read_file_text(path(std::string("again-") + name)), file) << name;
    }
}

TEST_F(Wk1FileTest, CellsTheFileCannotHoldAreLeftOutAndReported) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    // Each of these three cells breaks one limit: a row past 8192, a column past 256, and a sheet
    // other than the one saved. The two formulas that follow are kept, but only as text.
    ASSERT_TRUE(set_cell_number(book, 1, 9000, 0, 2, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 1, 300, 3, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 1, 4, nullptr));
    put_formula(2, 0, "=B!B1+1");
    put_formula(3, 0, "=AVERAGE(A1..A2)");
    int written = 0;
    // Two answers that must not be confused: the return value is 0 because something was left out
    // or changed, while written is 1 because the file was made and can be opened.
    EXPECT_EQ(save_wk1_file(book, path("out.wk1").c_str(), 1, &written), 0);
    EXPECT_EQ(written, 1);
    const int other = new_book();
    ASSERT_EQ(read_wk1_file(other, path("out.wk1").c_str()), 1);
    EXPECT_EQ(at(1, 1, 0, other), "#1");
    EXPECT_EQ(find_cell(other, 1, 9000, 0), nullptr);
    EXPECT_EQ(find_cell(other, 1, 1, 300), nullptr);
    EXPECT_EQ(find_cell(other, 1, 1, 1), nullptr) << "sheet 2 is not written with sheet 1";
    // Formulas that do not encode are their texts.
    EXPECT_EQ(cell_kind(find_cell(other, 1, 2, 0)), CELL_TEXT);
    EXPECT_EQ(cell_kind(find_cell(other, 1, 3, 0)), CELL_TEXT);
    // The label holds the formula as the edit line shows it, with the @ that was not typed when it
    // was entered.
    EXPECT_EQ(at(1, 3, 0, other), "=@AVERAGE(A1..A2)");

    // Sheet 2 alone.
    ASSERT_EQ(write_wk1_file(book, path("two.wk1").c_str(), 2), 1);
    const int second = new_book();
    ASSERT_EQ(read_wk1_file(second, path("two.wk1").c_str()), 1);
    // Sheet 2 was saved this time, and its cells arrive on sheet 1 of the new workbook, as the
    // file has no sheets.
    EXPECT_EQ(at(1, 1, 1, second), "#4");
    EXPECT_EQ(find_cell(second, 1, 1, 0), nullptr);
}

TEST_F(Wk1FileTest, TheLastReportsAreTheRowAndColumnMessages) {
    set_quiet_error_reporting(1);
    ASSERT_TRUE(set_cell_number(book, 1, 9000, 0, 2, nullptr));
    EXPECT_EQ(write_wk1_file(book, path("row.wk1").c_str(), 1), 0);
    EXPECT_EQ(last_reported_message(), XLS_ROW_TOO_BIG);
    // The second cell goes on sheet 2, which has no cell past the last row, so the column message
    // cannot be hidden by the row message of sheet 1.
    ASSERT_TRUE(set_cell_number(book, 2, 1, 300, 3, nullptr));
    EXPECT_EQ(write_wk1_file(book, path("column.wk1").c_str(), 2), 0);
    EXPECT_EQ(last_reported_message(), XLS_COLUMN_TOO_BIG);
}

TEST_F(Wk1FileTest, LabelsAndFormatsReadByTheirBytes) {
    // One label for each prefix, one with none and one with a backslash in its text, then numbers
    // in three formats and an integer record whose word 0xfffe is -2 when read with its sign.
    const std::string bytes = Records()
                                  .label(0, 0, "^centred")
                                  .label(1, 0, "\\-")
                                  .label(2, 0, "\"right")
                                  .label(3, 0, "|hidden")
                                  .label(4, 0, "no prefix")
                                  .label(5, 0, "'C:\\dir")
                                  .number(0, 1, 2.5, 0x22)
                                  .number(1, 1, 3, 0x7f)
                                  .number(2, 1, 36526, 0x72)
                                  .add(WKS_INTEGER, Records::head(0x82, 3, 1) + Records::word(0xfffe))
                                  .end();
    int other = 0, clean = 0;
    ASSERT_EQ(load(bytes, &other, &clean), 1);
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(at(1, 1, 0, other), "centred");
    EXPECT_EQ(attributes_at(other, 1, 0).justification, JUSTIFY_CENTER);
    EXPECT_EQ(cell_value_form(find_cell(other, 1, 1, 1)), VALUE_REPEAT_TEXT);
    // A repeated text shows on the edit line as the command that makes it, so the backslash prefix
    // turns into "//r" in front of the character.
    EXPECT_EQ(edit(other, 1, 1), "//r-");
    EXPECT_EQ(at(1, 1, 2, other), "right");
    EXPECT_EQ(attributes_at(other, 1, 2).justification, JUSTIFY_RIGHT);
    EXPECT_EQ(at(1, 1, 3, other), "hidden");
    // Without a prefix character the first letter belongs to the text and must not be dropped.
    EXPECT_EQ(at(1, 1, 4, other), "no prefix");
    EXPECT_EQ(at(1, 1, 5, other), "C:\\dir");
    EXPECT_EQ(attributes_at(other, 2, 0).format, NUMBER_FORMAT_DOLLARS);
    EXPECT_EQ(attributes_at(other, 2, 0).places, 2);
    // 0x7f is the default format, so the cell gets no format of its own making, unlike its
    // neighbours.
    EXPECT_EQ(attributes_at(other, 2, 1).format, NUMBER_FORMAT_DEFAULT);
    EXPECT_EQ(attributes_at(other, 2, 2).format, NUMBER_FORMAT_DD_MMM_YY);
    EXPECT_EQ(at(1, 2, 3, other), "#-2");
    EXPECT_EQ(attributes_at(other, 2, 3).protection, PROTECTION_ON);
}

TEST_F(Wk1FileTest, FormulasKeepTheirCachedValuesAndBadOnesAreLeftOut) {
    wb->recalc_mode = 1;  // manual: the cached values stand
    // A range operand at A2. A relative word has the top bit set and a 14-bit distance below it:
    // 0x8000 is 0 and 0xbfff is -1, so the corners are A1 (0, -1) and B1 (+1, -1). The SUM code
    // then takes a count of 1 argument, and 0x03 ends the formula.
    const std::string sum = std::string("\x02") + Records::word(0x8000) + Records::word(0xbfff) + Records::word(0x8001) +
                            Records::word(0xbfff) + "\x50\x01\x03";
    const std::string bad = std::string("\x07\x03", 2);
    // Here the two words lack the relative bit and so are the position itself, column 0 and row 0,
    // which reads as $A$1.
    const std::string year = std::string("\x01", 1) + Records::word(0) + Records::word(0) + "\x3e\x03";
    const std::string bytes = Records()
                                  .number(0, 0, 1)
                                  .number(1, 0, 2)
                                  .formula(0, 1, sum, 42)
                                  .formula(1, 1, bad, 7)
                                  .formula(2, 1, year, 99)
                                  .end();
    int other = 0, clean = 1;
    ASSERT_EQ(load(bytes, &other, &clean), 1);
    EXPECT_EQ(clean, 0) << "the formula that does not decode is reported";
    EXPECT_EQ(edit(other, 2, 0), "=@SUM(A1..B1)");
    // A formula that cannot be decoded leaves no cell at all; its cached 7 is not put there as a
    // plain number.
    EXPECT_EQ(find_cell(other, 1, 2, 1), nullptr);
    // The old year is the year less 1900.
    EXPECT_EQ(edit(other, 2, 2), "=(@YEAR($A$1)-1900)");
}

TEST_F(Wk1FileTest, RefusedFilesKeepWhatWasRead) {
    // A start record and A1 = 5, without an end record. Each case below adds its trouble after
    // this cell, so A1 shows that what came before is kept.
    const Records start = Records().number(0, 0, 5);
    // 5 bytes of head and 2066 characters make 2071, the longest body that is read; one more
    // character makes the file refused.
    const std::string body2071 = Records::head(0x7f, 1, 0) + std::string(2066, 'x');
    const std::string body2072 = body2071 + "x";
    // The order matters: the checks after the loop pick the cases 2 and 8 by their position in
    // this table.
    struct Case {
        const char* what;
        std::string bytes;
        int complete;
    } cases[] = {
        {"no EOF", start.bytes, 0},
        {"a cut record", start.bytes + Records::word(WKS_NUMBER) + Records::word(13) + "abc", 0},
        {"a body of 2071 bytes", Records(start).add(WKS_LABEL, body2071).end(), 1},
        {"a body of 2072 bytes", Records(start).add(WKS_LABEL, body2072).end(), 0},
        {"a number too short", Records(start).add(WKS_NUMBER, Records::head(0, 1, 0) + "1234567").end(), 0},
        {"a window too short", Records(start).add(WKS_WINDOW, std::string(23, '\0')).end(), 0},
        {"a name too short", Records(start).add(WKS_NAME, std::string(23, 'N')).end(), 0},
        {"a code past the body",
         Records(start).add(WKS_FORMULA, Records::head(0, 1, 0) + Records::real(0) + Records::word(3) + "\x05\x01").end(),
         0},
        {"a label without its zero", Records(start).add(WKS_LABEL, Records::head(0x7f, 1, 0) + "'abc").end(), 1},
    };
    for (const Case& c : cases) {
        int other = 0;
        EXPECT_EQ(load(c.bytes, &other), c.complete) << c.what;
        // Holds for refused and accepted files alike: a refusal stops the reading but does not
        // empty the workbook.
        EXPECT_EQ(at(1, 1, 0, other), "#5") << c.what;
    }
    int other = 0;
    ASSERT_EQ(load(cases[2].bytes, &other), 1);
    // This label has neither a prefix nor a closing zero, so the 2066 characters after the head
    // are the text.
    EXPECT_EQ(at(1, 1, 1, other), std::string(2066, 'x'));
    ASSERT_EQ(load(cases[8].bytes, &other), 1);
    EXPECT_EQ(at(1, 1, 1, other), "abc");
    // The refusal is the format error.
    set_quiet_error_reporting(1);
    // The comma operator writes the file first and then gives its path. The bytes end without an
    // end record, which is enough for the refusal.
    EXPECT_EQ(read_wk1_file(new_book(), (write_file_text(path("cut.wk1"), start.bytes), path("cut.wk1")).c_str()), 0);
    EXPECT_EQ(last_reported_message(), WKS_FORMAT_ERROR);
}

TEST_F(Wk1FileTest, PositionsBeyondTheSheetAreLeftOut) {
    // The sheet has 16383 rows and columns up to number 1023. Row 16382 counted from 0 is the last
    // row and fits; column 2000, row 60000, the width of column 1500 and the name reaching to
    // 20000 do not.
    const std::string bytes = Records()
                                  .number(2000, 0, 1)
                                  .number(0, 60000, 2)
                                  .number(1, 16382, 3)
                                  .label(0, 0, "'kept")
                                  .add(WKS_COLUMN_WIDTH, Records::word(1500) + "\x0c")
                                  .add(WKS_COLUMN_WIDTH, Records::word(2) + "\x0c")
                                  .add(WKS_NAME, std::string("FAR") + std::string(13, '\0') + Records::word(0) +
                                                     Records::word(0) + Records::word(0) + Records::word(20000))
                                  .end();
    int other = 0, clean = 1;
    ASSERT_EQ(load(bytes, &other, &clean), 1);
    EXPECT_EQ(clean, 0);
    // Two cells arrive, B16383 and A1. The load still answers 1, since the file itself is whole;
    // only clean tells that something was left out.
    EXPECT_EQ(workbook_by_number(other)->cell_count, 2);
    EXPECT_EQ(at(1, 16383, 1, other), "#3");
    EXPECT_EQ(at(1, 1, 0, other), "kept");
    // The width byte 0x0c is 12 characters, kept as 1200 hundredths.
    EXPECT_EQ(column_width(other, 1, 2), 1200);
    EXPECT_EQ(find_range_name(other, "FAR", nullptr), nullptr);
}

// An infinity or a NaN in a NUMBER record (an ERR or NA turned into a
// value) is no number a cell can hold: the cell is left out and reported
// by its address; a formula whose cached value is one is computed again.
// What was read saves and opens again.
TEST_F(Wk1FileTest, NumbersThatAreNotFiniteAreLeftOutAndReported) {
    // The code for =A1*2 placed in B1: column distance -1, row distance 0, the integer 2,
    // multiply, end. The explicit length is needed for the zero byte inside the integer.
    const std::string times_two = std::string("\x01", 1) + Records::word(0xbfff) + Records::word(0x8000) +
                                  std::string("\x05\x02\x00\x0b\x03", 5);
    for (unsigned version : {WORKSHEET_WK1, WORKSHEET_WKS}) {
        SCOPED_TRACE(version);
        const std::string bytes = Records(version)
                                      .number(0, 0, 1.5)
                                      .number(0, 1, std::nan(""))
                                      .number(0, 2, 1.0 / 0.0)
                                      .number(0, 3, -1.0 / 0.0)
                                      .formula(1, 0, times_two, std::nan(""))
                                      .end();
        int other = 0, clean = 1, complete = 0;
        const std::string reports = reports_of([&] { complete = load(bytes, &other, &clean); });
        ASSERT_EQ(complete, 1);
        EXPECT_EQ(clean, 0);
        EXPECT_EQ(at(1, 1, 0, other), "#1.5");
        for (const char* address : {"A2", "A3", "A4"}) {
            int row = 0, column = 0;
            ASSERT_TRUE(parse_cell_address(address, &row, &column));
            EXPECT_EQ(find_cell(other, 1, row, column), nullptr) << address;
            EXPECT_NE(reports.find(std::string("Cell ") + address + ", real is too long"), std::string::npos)
                << address << "\n" << reports;
        }
        // The finite number next to the others must not be reported, so the search for the three
        // addresses cannot pass on a report that names every cell.
        EXPECT_EQ(reports.find("Cell A1"), std::string::npos);
        CellValue computed{};
        get_cell_value(other, 1, 1, 1, &computed);
        EXPECT_EQ(computed.form, VALUE_NUMBER);
        // 1.5 * 2 = 3: the value comes from the formula, as the cached NaN is not taken over.
        EXPECT_EQ(computed.number, 3);
        // Saved in the program's own format and read again: a NaN or an infinity that had slipped
        // into a cell would show here.
        ASSERT_EQ(write_native_file(other, path("saved.ql4").c_str(), 6, 0), 1);
        const int again = new_book();
        ASSERT_EQ(read_native_file(again, path("saved.ql4").c_str()), 1);
        EXPECT_EQ(at(1, 1, 0, again), "#1.5");
        EXPECT_EQ(at(1, 1, 1, again), "#3");
    }
}

// A label longer than the record holds is written cut, and the cut is
// reported by the cell's address; a label that fits is not.
TEST_F(Wk1FileTest, LabelsCutToTheRecordAreReported) {
    // With its prefix the first text fills the 240 characters of the record exactly, so it is the
    // longest label that is not cut.
    const std::string fits(239, 'f'), long_text(300, 'x');
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, fits.c_str(), nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 1, long_text.c_str(), nullptr));
    for (const char* name : {"labels.wk1", "labels.wks"}) {
        int written = 0;
        const std::string reports = reports_of([&] { save_wk1_file(book, path(name).c_str(), 1, &written); });
        // A cut label does not stop the save: the file is written and the report says what was
        // shortened.
        EXPECT_EQ(written, 1);
        EXPECT_NE(reports.find("Cell B2, string is too long"), std::string::npos) << reports;
        EXPECT_EQ(reports.find("Cell A1"), std::string::npos) << reports;
        const int other = new_book();
        ASSERT_EQ(read_wk1_file(other, path(name).c_str()), 1);
        EXPECT_EQ(at(1, 1, 0, other), fits);
        EXPECT_EQ(at(1, 2, 1, other), long_text.substr(0, 239));
    }
}

// A WKS file has 2048 rows, and its relative references count modulo
// that: a formula reaching past them is written as its text (reported),
// as other formulas the format cannot hold; an absolute reference, and
// every reference of a WK1 file, stays a formula.
TEST_F(Wk1FileTest, WksRelativeReferencesPastItsRowsAreLabels) {
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 3000, 0, 2, nullptr));
    RangeRef far;
    ASSERT_TRUE(parse_range(book, "A2..A8191", 1, &far));
    ASSERT_TRUE(define_range_name(book, "FAR", far));
    // The relative A3000 seen from row 1 is a distance of 2999. Modulo 2048 that is 951 and would
    // read back as A952, so the formula must not be written. $A$3000 holds the position itself and
    // is not reduced. FAR is refused for the range behind the name.
    const struct {
        const char* text;
        bool wks_formula;
    } cases[] = {
        {"=@SUM(A2..A8191)", false}, {"=@SUM(A2..A100)", true}, {"=$A$3000+1", true},
        {"=A3000+1", false},         {"=@SUM(FAR)", false},
    };
    for (int i = 0; i < 5; ++i) put_formula(1, 1 + i, cases[i].text);
    recalc_now(book);
    for (const char* name : {"rows.wks", "rows.wk1"}) {
        const bool wks = name[7] == 's';
        int written = 0;
        const std::string reports = reports_of([&] { save_wk1_file(book, path(name).c_str(), 1, &written); });
        EXPECT_EQ(written, 1);
        const int other = new_book();
        read_wk1_file(other, path(name).c_str());
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(name) + " " + cases[i].text);
            const std::string address = cell_address_text(1, 1 + i);
            const bool formula = !wks || cases[i].wks_formula;
            EXPECT_EQ(cell_kind(find_cell(other, 1, 1, 1 + i)) == CELL_TEXT, !formula);
            // The report and the label go together: a formula turned into text has to be named,
            // and one that stays a formula must not be.
            EXPECT_EQ(reports.find("Cell " + address + ", row out of range") != std::string::npos, !formula) << reports;
            if (formula) {
                EXPECT_EQ(at(1, 1, 1 + i, other), at(1, 1, 1 + i));
            }
        }
    }
}

// The characters of a formula's string constants go through WK1 as they
// are, backslashes and double quotes included, however often the file is
// saved and read.
TEST_F(Wk1FileTest, FormulaStringsKeepTheirCharacters) {
    // Without the C++ escapes the formula is ="C:\\dir\\"&"say \"hi\"", in which the program's own
    // escapes stand for C:\dir\say "hi". Both layers have to survive the trip.
    put_formula(1, 0, "=\"C:\\\\dir\\\\\"&\"say \\\"hi\\\"\"");
    put_formula(1, 1, "=@LENGTH(\"a\\\\b\")");
    recalc_now(book);
    ASSERT_EQ(at(1, 1, 0), "C:\\dir\\say \"hi\"");
    // The second round saves the workbook that the first one read, while the comparison stays with
    // the original. A backslash doubled or lost on each trip would add up and show.
    int from = book;
    for (int round = 1; round <= 2; ++round) {
        const std::string file = path("strings" + std::to_string(round) + ".wk1");
        ASSERT_EQ(write_wk1_file(from, file.c_str(), 1), 1);
        const int other = new_book();
        ASSERT_EQ(read_wk1_file(other, file.c_str()), 1);
        recalc_now(other);
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(edit(other, 1, column), edit(book, 1, column)) << round;
            EXPECT_EQ(at(1, 1, column, other), at(1, 1, column)) << round;
        }
        from = other;
    }
}

// The postfix percent, which Lotus lacks, goes out as a division by 100:
// the cell stays a formula with its value.
TEST_F(Wk1FileTest, PercentsAreWrittenAsDivisions) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 8, nullptr));
    // The division has to keep the place of the percent among its neighbours: 2**50% must become
    // 2**(50/100), not (2**50)/100, and with A1 = 8 the last one gives 8/100 + 1 = 1.08.
    const char* formulas[] = {"=50%", "=A1*10%", "=-50%", "=2**50%", "=@SUM(A1..A1)%+1"};
    for (int i = 0; i < 5; ++i) put_formula(2, i, formulas[i]);
    recalc_now(book);
    int written = 0;
    const std::string reports = reports_of([&] { save_wk1_file(book, path("percent.wk1").c_str(), 1, &written); });
    ASSERT_EQ(written, 1);
    EXPECT_EQ(reports, "");
    const int other = new_book();
    ASSERT_EQ(read_wk1_file(other, path("percent.wk1").c_str()), 1);
    recalc_now(other);
    for (int i = 0; i < 5; ++i) {
        const int kind = cell_kind(find_cell(other, 1, 2, i));
        // A formula without references may be kept as a constant formula, so both kinds are
        // accepted; a label is not.
        EXPECT_TRUE(kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) << formulas[i] << " " << edit(other, 2, i);
        EXPECT_EQ(at(1, 2, i, other), at(1, 2, i)) << formulas[i];
    }
}

// Lotus counts DATE's years from 1900: the file holds the program's year
// less 1900 (a two-digit year being one of this century here), and reads
// back as the program's DATE; a Lotus file's year gets 1900 added, a
// four-digit year of an older file stands.
TEST_F(Wk1FileTest, DateYearsCountFrom1900InTheFile) {
    install_builtin_entries();
    // D1 = 24 gives the cases below a year that is only known once the formula is computed.
    ASSERT_TRUE(set_cell_number(book, 1, 1, 3, 24, nullptr));
    // A constant year is made full before the subtraction, so 24 goes out as 2024-1900. An
    // expression gets -1900 added behind it, in brackets when its operator binds more loosely than
    // the minus, as #OR# does; otherwise the subtraction would apply to the 0 alone.
    const struct {
        const char* formula;
        const char* lotus;  // what the file holds
    } cases[] = {
        {"=@DATE(2024,2,29)", "@DATE(2024-1900,2,29)"},
        {"=@DATE(24,1,31)", "@DATE(2024-1900,1,31)"},
        {"=@DATE(2000+D1,12,31)", "@DATE(2000+D1-1900,12,31)"},
        {"=@DATE(D1#OR#0,1,1)", "@DATE((D1#OR#0)-1900,1,1)"},
    };
    for (int i = 0; i < 4; ++i) put_formula(2 + i, 0, cases[i].formula);
    recalc_now(book);
    ASSERT_EQ(write_wk1_file(book, path("dates.wk1").c_str(), 1), 1);
    const std::string file = read_file_text(path("dates.wk1"));
    const int other = new_book();
    ASSERT_EQ(read_wk1_file(other, path("dates.wk1").c_str()), 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].formula);
        // Computed here, so that the comparison below tests the formula that was read and not a
        // cached value from the file.
        ASSERT_TRUE(evaluate_formula_cell(other, find_cell(other, 1, 2 + i, 0)));
        // The file counts rows from 0 and the workbook from 1, hence 1 + i here and 2 + i in the
        // next check.
        EXPECT_EQ(lotus_text_at(file, 0, 1 + i), cases[i].lotus);
        EXPECT_EQ(at(1, 2 + i, 0, other), at(1, 2 + i, 0));
    }
    // The import recognises the subtraction written by the export and removes it, so repeated
    // saves do not pile up corrections.
    EXPECT_EQ(edit(other, 2, 0), "=@DATE(2024,2,29)");
    EXPECT_EQ(at(1, 2, 0), "#45351");

    // @DATE(124,2,29), @DATE(2024,2,29) and @DATE(A1,1,1) with A1 = 99.
    auto integer = [](int value) { return std::string("\x05") + Records::word(static_cast<unsigned>(value)); };
    // The operands come first, year, month, day, and the function code after them. DATE has a
    // fixed number of arguments, so no count follows its code, unlike SUM.
    auto date = [&](const std::string& year, int month, int day) {
        return year + integer(month) + integer(day) + "\x36\x03";
    };
    int read = 0;
    ASSERT_EQ(load(Records()
                       .number(0, 0, 99)
                       .formula(1, 0, date(integer(124), 2, 29), 0)
                       .formula(2, 0, date(integer(2024), 2, 29), 0)
                       .formula(3, 0, date("\x01" + Records::word(0xbffd) + Records::word(0x8000), 1, 1), 0)
                       .end(),
                   &read),
              1);
    // Computed from the formulas read, not the cached values.
    for (int column = 1; column <= 3; ++column) ASSERT_TRUE(evaluate_formula_cell(read, find_cell(read, 1, 1, column)));
    // 124 counts from 1900 and gets 1900 added, while 2024 is already a full year and stands. Both
    // give 45351, which is 29 February 2024.
    EXPECT_EQ(edit(read, 1, 1), "=@DATE(124+1900,2,29)");
    EXPECT_EQ(at(1, 1, 1, read), "#45351");
    EXPECT_EQ(edit(read, 1, 2), "=@DATE(2024,2,29)");
    EXPECT_EQ(at(1, 1, 2, read), "#45351");
    // The year comes from A1, whose word 0xbffd is a column distance of -3 from D1. A value that
    // is not known while reading is treated as counted from 1900: 99 + 1900 = 1999, and 1 January
    // 1999 is 36161.
    EXPECT_EQ(edit(read, 1, 3), "=@DATE(A1+1900,1,1)");
    EXPECT_EQ(at(1, 1, 3, read), "#36161");
}

// Lotus counts a label as 0 in @AVG, @MIN, @MAX, @STD and @VAR, the
// program leaves texts out: over labels, AVG goes out as the average of the
// numbers (@SUM over @COUNT less the labels) and reads back as AVG, MAX and
// MIN go as they stand where a 0 changes nothing, STD is refused. The form
// written by hand over no labels stays as it is. WK1 and WKS alike.
TEST_F(Wk1FileTest, AggregatesOverLabelsComputeTheProgramsValues) {
    install_builtin_entries();
    // Column B holds a label, 2, 4, an empty cell and a label, so a range can be chosen with or
    // without labels. The empty cell counts neither as a number nor as a label.
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "x", nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 2, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 3, 1, 4, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 5, 1, "y", nullptr));
    // B1..B4 has the sum 6 and the count 3 with one label, so 6/(3-1) = 3. The second formula
    // looks the same but has no label in its range: 6/(2-1) = 6, and turning it into AVG would
    // give 3. MAX is 4 with or without a 0. STD is 1 over 2 and 4 but would differ with a 0 added.
    // The last is 3 + 2/(2-1)*2 = 7.
    const struct {
        const char* formula;
        const char* lotus;  // what the file holds, "" for a label
        const char* value;
    } cases[] = {
        {"=AVG(B1..B4)", "(@SUM(B1..B4)/(@COUNT(B1..B4)-1))", "#3"},
        {"=(SUM(B2..B3)/(COUNT(B2..B3)-1))", "(@SUM(B2..B3)/(@COUNT(B2..B3)-1))", "#6"},
        {"=MAX(B1..B3)", "@MAX(B1..B3)", "#4"},
        {"=STD(B1..B3)", "", "#1"},
        {"=AVG(B1..B4)+AVG(B5,B2)*2", "(@SUM(B1..B4)/(@COUNT(B1..B4)-1))+(@SUM(B5,B2)/(@COUNT(B5,B2)-1))*2", "#7"},
    };
    for (int i = 0; i < 5; ++i) put_formula(1 + i, 0, cases[i].formula);
    recalc_now(book);
    for (const char* name : {"averages.wk1", "averages.wks"}) {
        SCOPED_TRACE(name);
        int written = 0;
        save_wk1_file(book, path(name).c_str(), 1, &written);
        ASSERT_EQ(written, 1);
        // Only the STD formula changes its nature. The averages are rewritten in the file but keep
        // their value and read back as entered, so they are not counted.
        EXPECT_EQ(changed_cell_count(), 1);
        EXPECT_EQ(first_changed_cell(), "Cell A4, formula saved as text: arguments must be numeric: @STD(B1..B3)");
        const std::string file = read_file_text(path(name));
        const int other = new_book();
        Wk1ViewState view;
        ASSERT_EQ(load_wk1_file(other, path(name).c_str(), &view, 0, nullptr), 1);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(cases[i].formula);
            EXPECT_EQ(lotus_text_at(file, 0, i), cases[i].lotus);
            EXPECT_EQ(at(1, 1 + i, 0), cases[i].value);
            // The STD cell is a label in the file and has no formula to compute; its empty text
            // was checked above.
            if (!*cases[i].lotus) continue;
            ASSERT_TRUE(evaluate_formula_cell(other, find_cell(other, 1, 1 + i, 0)));
            EXPECT_EQ(edit(other, 1 + i, 0), edit(book, 1 + i, 0));
            EXPECT_EQ(at(1, 1 + i, 0, other), cases[i].value);
        }
    }
}

// The worksheet holds the cells of the sheet it is saved from: references
// to them written with the sheet's name, and names of them, are formulas of
// the file. A formula the file cannot hold names its true reason.
TEST_F(Wk1FileTest, TheSavedSheetsOwnReferencesAndNamesAreFormulas) {
    install_builtin_entries();
    // One sheet (the fixture's others come back for the workbook's end).
    struct OneSheet {
        Workbook* book;
        // Runs when the test's scope is left, also when a failed assertion returns early, so the
        // base fixture finds its three sheets again.
        ~OneSheet() { book->sheet_count = 3; }
    } one{wb};
    wb->sheet_count = 1;
    wb->sheet_naming = 1;
    ASSERT_TRUE(set_cell_number(book, 1, 2, 2, 5, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 3, 2, 7, nullptr));
    const struct {
        // The first two names include the sheet, once fixed and once not, and still mean cells of
        // the saved sheet. The third has 19 characters, past the 15 a name record holds, so it is
        // not written and a formula using it has nothing to refer to.
        const char* name;
        const char* range;
    } names[] = {{"PRICE", "$Sheet1!$C$2"}, {"PRICES", "Sheet1!C2..Sheet1!C3"}, {"THE_PRICE_OF_IT_ALL", "C2"}};
    for (const auto& n : names) {
        RangeRef range;
        ASSERT_TRUE(parse_range(book, n.range, 1, &range)) << n.range;
        ASSERT_TRUE(define_range_name(book, n.name, range));
    }
    const char* formulas[] = {"=$Sheet1!$C$2*3", "=Sheet1!C2+1", "=@SUM($Sheet1!C2..$Sheet1!$C$3)", "=PRICE+1",
                              "=@SUM(PRICES)*2", "=THE_PRICE_OF_IT_ALL+1"};
    for (int i = 0; i < 6; ++i) put_formula(5 + i, 0, formulas[i]);
    recalc_now(book);
    int written = 0;
    const std::string reports = reports_of([&] { save_wk1_file(book, path("own.wk1").c_str(), 1, &written); });
    ASSERT_EQ(written, 1);
    EXPECT_EQ(changed_cell_count(), 1);
    EXPECT_EQ(first_changed_cell(),
              "Cell A10, formula saved as text: names a range the file does not hold: THE_PRICE_OF_IT_ALL");
    // The formula in A10 fails because of the name, so a message about rows would give the wrong
    // reason.
    EXPECT_EQ(reports.find("beyond row"), std::string::npos) << reports;
    const int other = new_book();
    ASSERT_EQ(read_wk1_file(other, path("own.wk1").c_str()), 1);
    // With C2 = 5 and C3 = 7: 5*3, 5+1, 5+7, 5+1 and (5+7)*2.
    const char* values[] = {"#15", "#6", "#12", "#6", "#24"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(formulas[i]);
        CellRecord* cell = find_cell(other, 1, 5 + i, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell_kind(cell), CELL_FORMULA);
        ASSERT_TRUE(evaluate_formula_cell(other, cell));
        EXPECT_EQ(at(1, 5 + i, 0, other), values[i]);
    }
    EXPECT_EQ(cell_kind(find_cell(other, 1, 10, 0)), CELL_TEXT);
    EXPECT_EQ(at(1, 10, 0, other), "=THE_PRICE_OF_IT_ALL+1");
}

// A formula saved as a label holds its text as the edit line shows it:
// sheets by their names, the workbook's decimal character, the user's
// syntax.
TEST_F(Wk1FileTest, FormulasSavedAsLabelsHoldTheEditLinesText) {
    wb->sheet_naming = 1;
    std::strcpy(wb->number_locale.decimal_point, ",");
    ASSERT_TRUE(set_cell_number(book, 3, 1, 1, 2, nullptr));
    // Three formulas the file cannot hold, for different reasons: a reference to another sheet, a
    // comparison of strings and a remainder.
    put_formula(1, 0, "=1,5*Data_3!B1");
    put_formula(2, 0, "=\"a\"<\"b\"");
    put_formula(3, 0, "=7%3");
    // Taken before the save, so the labels are compared with what the edit line showed and not
    // with a text rebuilt afterwards.
    const std::string edits[] = {edit(book, 1, 0), edit(book, 2, 0), edit(book, 3, 0)};
    ASSERT_EQ(edits[0], "=1,5*Data_3!B1");
    // Used only to keep the expected reports off the test's output; the captured text is not
    // looked at.
    reports_of([&] { write_wk1_file(book, path("labels.wk1").c_str(), 1); });
    const int other = new_book();
    ASSERT_EQ(read_wk1_file(other, path("labels.wk1").c_str()), 1);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(cell_kind(find_cell(other, 1, row, 0)), CELL_TEXT) << row;
        EXPECT_EQ(at(1, row, 0, other), edits[row - 1]) << row;
    }
}

TEST_F(Wk1FileTest, AFileCutAtEveryByteIsRefusedAndOpensWhole) {
    fill_fixture();
    ASSERT_EQ(write_wk1_file(book, path("whole.wk1").c_str(), 1), 1);
    const std::string whole = read_file_text(path("whole.wk1"));
    // Includes the empty file and cuts inside the end record, so the last four bytes are shown to
    // be needed as much as the cells before them.
    for (size_t n = 0; n < whole.size(); ++n) {
        int other = 0;
        ASSERT_EQ(load(whole.substr(0, n), &other, nullptr, "cut.wk1"), 0) << n;
        // Freed at once, as one workbook for each byte of the file would otherwise stay open until
        // the test ends. The number is also taken off the list so that TearDown does not free it
        // again.
        free_workbook(other);
        others.pop_back();
    }
    int other = 0;
    EXPECT_EQ(load(whole, &other), 1);
}

TEST_F(Wk1FileTest, ASaveFailingForSpaceKeepsTheOldFile) {
    fill_fixture();
    // 390 more cells make the file larger than the 2000 bytes allowed below; the last line of the
    // test confirms that.
    for (int row = 10; row < 400; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    const std::string target = path("kept.wk1");
    write_file_text(target, "old contents\n");
    // The limit on file size cannot be raised again by an ordinary process once its hard value is
    // lowered, so it is set in a child and the test itself goes on without it.
    const int status = status_of_child([&] {
        struct rlimit limit = {2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        set_quiet_error_reporting(1);
        // Starts at 1, so the 0 checked below must have been set by the failed save.
        int written = 1;
        save_wk1_file(book, target.c_str(), 1, &written);
        // Leaves the child at once, without running the exit handlers and the test framework's
        // ending that belong to the parent.
        _exit(written == 0 && last_reported_message() == WKS_FILE_ERR ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file_text(target), "old contents\n");
    // Only the old file is left: what the failed save had begun to write is gone from the
    // directory.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept.wk1"});
    EXPECT_EQ(write_wk1_file(book, target.c_str(), 1), 1);
    EXPECT_GT(read_file_text(target).size(), 2000u);
}

TEST_F(Wk1FileTest, CopyAndAppendKeepTheRecordsAndNames) {
    WorksheetStream s;
    ASSERT_NE(open_worksheet(&s, "", path("base.wk1").c_str()), nullptr);
    ASSERT_EQ(write_range_name(&s, "BASE", 0, 0, 0, 3), 0);
    ASSERT_EQ(write_number_cell(&s, 0x7f, 0, 0, 1), 0);
    ASSERT_EQ(close_worksheet(&s), 0);
    // With both names given, the records of the input go to the output first and the calls that
    // follow add to them.
    ASSERT_NE(open_worksheet(&s, path("base.wk1").c_str(), path("copy.wk1").c_str()), nullptr);
    // The names in the copied part count as well, so BASE is taken although this stream has not
    // defined it.
    EXPECT_EQ(write_range_name(&s, "BASE", 1, 1, 1, 1), WKE_DUPLICATE_NAME);
    ASSERT_EQ(write_formula_cell(&s, 0x7f, 1, 0, "@SUM(BASE)", 0), 0);
    ASSERT_EQ(close_worksheet(&s), 0);
    // Input and output may be the same file, which appends to it. The old records have to be read
    // before the file is replaced.
    ASSERT_NE(open_worksheet(&s, path("copy.wk1").c_str(), path("copy.wk1").c_str()), nullptr);
    ASSERT_EQ(write_number_cell(&s, 0x7f, 2, 0, 3), 0);
    ASSERT_EQ(close_worksheet(&s), 0);
    const int other = new_book();
    wb->recalc_mode = 0;
    ASSERT_EQ(read_wk1_file(other, path("copy.wk1").c_str()), 1);
    // The formula was written by name in the first copy and is still found after the second,
    // together with the number added last.
    EXPECT_EQ(edit(other, 1, 1), "=@SUM(BASE)");
    EXPECT_EQ(at(1, 1, 2, other), "#3");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"base.wk1", "copy.wk1"}));
}

}  // namespace

namespace {

// Each kind of cell the import reads otherwise than the file holds it,
// alone in a file: the count names it with its reason. A formula read as
// it is counts nothing.
TEST_F(Wk1FileTest, CellsReadOtherwiseAreCountedWithTheirReason) {
    // The integer 1 as an operand. Operands come before their operator, so two of them followed by
    // the code for plus make 1+1.
    const std::string one = std::string("\x05", 1) + Records::word(1);
    // An empty reason means that nothing is counted. The others separate a cell dropped for its
    // code or its number, a function that is known to the file but not installed, and a formula
    // that decodes but does not compile and is kept as text.
    const struct {
        std::string code;  // the formula at B1, empty for a number that is not finite at A1
        std::string first;
    } cases[] = {
        {one + one + "\x09\x03", ""},  // 1+1
        {std::string("\x07\x03", 2),
         std::string("Cell B1, value not kept: ") + worksheet_error_text(WKE_UNSUPPORTED_FUNCTION)},
        {one + "\x72\x03", "Cell B1, function not installed: @APP"},  // @APP(1)
        // @CHOOSE of no arguments decodes, and does not compile.
        {std::string("\x30\x00\x03", 3),
         std::string("Cell B1, formula kept as text: ") + message_text(PARSE_ERR_TOO_FEW_ARGS)},
        {"", std::string("Cell A1, value not kept: ") + worksheet_error_text(WKE_BAD_REAL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Records records;
        if (c.code.empty())
            records.number(0, 0, std::nan(""));
        else
            records.formula(1, 0, c.code, 5);
        int other = 0;
        ASSERT_EQ(load(records.end(), &other), 1);
        // The loads follow one another in one process, and each expects at most 1, so the count
        // has to start again with each file.
        EXPECT_EQ(changed_cell_count(), c.first.empty() ? 0 : 1);
        EXPECT_EQ(first_changed_cell(), c.first);
    }
}

}  // namespace
