// The Excel writer: the records of a BIFF5 workbook and a BIFF4 worksheet
// in their order and forms, a rich workbook written in both and read back
// cell by cell, what xlrd, Gnumeric and LibreOffice read in the files, the
// peers' own files read and written again, the refusals and reports, and
// a write that fails for space keeping the old file.
#include "tests/fileio/xls_fixture.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "fileio/biff_tables.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "model/cell_size.h"
#include "formula/recalc.h"
#include "model/range_name.h"
#include "tests/fileio/xls_rich_book.h"

namespace {

struct Rec {
    unsigned id;
    std::string body;
    long position;
    unsigned u16(size_t at) const {
        return static_cast<unsigned char>(body[at]) | (static_cast<unsigned char>(body[at + 1]) << 8);
    }
};

struct XlsWriterTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        XlsTest::TearDown();
    }
    int fresh() {
        const int b = create_workbook();
        books.push_back(b);
        workbook_by_number(b)->sheet_naming = 0;
        return b;
    }
    // The records of the file's BIFF stream up to the padding after the last EOF.
    static std::vector<Rec> records(const std::string& file) {
        std::vector<Rec> out;
        CompoundFile* f = open_compound_stream(file.c_str(), "Book");
        if (!f) return out;
        uint8_t buffer[BIFF_RECORD_BUFFER];
        while (read_biff_record(f, buffer)) {
            const unsigned id = read_u16_le(buffer), length = read_u16_le(buffer + 2);
            if (id == 0 && length == 0) break;
            out.push_back({id, std::string(reinterpret_cast<char*>(buffer + 4), length), last_record_position(f)});
        }
        close_compound_file(f);
        return out;
    }
    // The ids with runs of one id folded: "0031x7" for seven FONT records.
    static std::string ids(const std::vector<Rec>& list, size_t from = 0, size_t to = SIZE_MAX) {
        std::string out;
        to = std::min(to, list.size());
        for (size_t i = from; i < to;) {
            size_t j = i;
            while (j < to && list[j].id == list[i].id) ++j;
            char text[32];
            snprintf(text, sizeof text, j - i > 1 ? "%04X*%zu " : "%04X ", list[i].id, j - i);
            out += text;
            i = j;
        }
        return out;
    }
    // The captured standard error of a write with reports shown.
    std::string write_reporting(int workbook, const std::string& file, int sheet, int type, int* result) {
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        *result = Xlswrite(workbook, file.c_str(), sheet, type);
        const std::string out = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return out;
    }
    static std::set<std::string> folder(const std::string& dir) {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Reads the file into a new workbook named by letters, as the book is.
    int read_back(const std::string& file, int sheet = 0) {
        const int b = fresh();
        EXPECT_EQ(Xlsread(b, file.c_str(), sheet), 1) << file;
        workbook_by_number(b)->sheet_naming = 0;
        return b;
    }
};

// The XF number of a cell record's body.
unsigned xf_of(const Rec& r) { return r.u16(4); }

TEST_F(XlsWriterTest, WorkbookRecordsInTheirOrder) {
    CellAttributes bold{};
    bold.font_style = FONT_STYLE_BOLD;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, &bold));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 2, &bold));
    ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "123", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 255, "IV", nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 16383, 1, 16383, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 4, 0, 1, "=B!A1+1", nullptr, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 5, nullptr));
    RangeRef r;
    make_range(&r, 1, 1, 0, 1, 2, 0, 0);
    ASSERT_TRUE(define_range_name(book, "Pair", r));
    set_default_format(book, NUMBER_FORMAT_FIXED, 3);
    const std::string file = path("book.xls");
    ASSERT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    const std::vector<Rec> list = records(file);
    ASSERT_GT(list.size(), 150u);

    // The globals: the program's records, the tables, the link table with
    // the EXTERNSHEET of each sheet and of the add-ins, the name, three
    // BOUNDSHEET records.
    size_t eof = 0;
    while (eof < list.size() && list[eof].id != 0x000A) ++eof;
    const std::string globals = ids(list, 0, eof + 1);
    const std::string head = "0809 00E1 00E2 005C 0042 005E 002B 0031*";
    EXPECT_EQ(globals.rfind(head, 0), 0u) << globals;
    EXPECT_NE(globals.find(" 0016 0017*4 0023*87 0018 041E*"), std::string::npos) << globals;
    EXPECT_NE(globals.find(" 0293*6 0085*3 000A "), std::string::npos) << globals;
    EXPECT_EQ(list[0].u16(0), 0x0500u);
    EXPECT_EQ(list[0].u16(2), 5u);
    // XF 15, the default cell XF, has the workbook default's format.
    std::vector<const Rec*> xfs, formats;
    for (const Rec& rec : list) {
        if (rec.id == 0x00E0) xfs.push_back(&rec);
        if (rec.id == 0x041E) formats.push_back(&rec);
    }
    ASSERT_GT(xfs.size(), 39u);
    const unsigned default_format = xfs[15]->u16(2);
    ASSERT_LT(default_format, formats.size());
    EXPECT_EQ(formats[default_format]->body.substr(3), "0.000");

    // Each BOUNDSHEET names the position of its worksheet's BOF.
    std::vector<long> starts;
    for (size_t i = 0; i < eof; ++i) {
        if (list[i].id != 0x0085) continue;
        const long position = static_cast<long>(read_u32_le(reinterpret_cast<const uint8_t*>(list[i].body.data())));
        const Rec* bof = nullptr;
        for (const Rec& rec : list)
            if (rec.position == position) bof = &rec;
        ASSERT_NE(bof, nullptr);
        EXPECT_EQ(bof->id, 0x0809u);
        EXPECT_EQ(bof->u16(2), 16u);
        starts.push_back(position);
        EXPECT_EQ(list[i].body.substr(7), std::string(wb->sheets[starts.size() - 1].name));
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));

    // Sheet 3 has no cells: no DIMENSIONS, but the view.
    size_t third = 0;
    while (list[third].position != starts[2]) ++third;
    EXPECT_EQ(ids(list, third), "0809 0055 003D 023E 001D 000A ");
    // Sheet 2 needs no link table; sheet 1's 3-D reference does.
    size_t second = 0;
    while (list[second].position != starts[1]) ++second;
    EXPECT_EQ(list[second + 1].id, 0x0200u);
    size_t first = eof + 1;
    EXPECT_EQ(ids(list, first, first + 7), "0809 0016 0017*4 0023 ");

    // Sheet 1's cells.
    std::vector<const Rec*> numbers, labels, formulas;
    for (size_t i = first; i < second; ++i) {
        if (list[i].id == 0x0203) numbers.push_back(&list[i]);
        if (list[i].id == 0x0204) labels.push_back(&list[i]);
        if (list[i].id == 0x0006) formulas.push_back(&list[i]);
    }
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(xf_of(*numbers[0]), xf_of(*numbers[1]));  // equal attributes, one XF
    EXPECT_NE(xf_of(*numbers[0]), xf_of(*numbers[2]));
    EXPECT_EQ(numbers[2]->u16(0), 16382u);  // rows past 8192 are written
    ASSERT_EQ(labels.size(), 2u);
    const Rec* label123 = labels[0]->body.substr(8) == "123" ? labels[0] : labels[1];
    EXPECT_EQ(label123->body.substr(8), "123");
    EXPECT_TRUE(xfs[xf_of(*label123)]->u16(4) & 0x0008) << "label prefix";
    const Rec* edge = label123 == labels[0] ? labels[1] : labels[0];
    EXPECT_EQ(edge->u16(2), 255u);
    // A formula's head is BIFF5's 22 bytes; the reference to sheet B is 3-D.
    ASSERT_EQ(formulas.size(), 1u);
    EXPECT_EQ(formulas[0]->u16(20), formulas[0]->body.size() - 22);
    EXPECT_EQ(static_cast<uint8_t>(formulas[0]->body[22]), 0x5A);
}

TEST_F(XlsWriterTest, WorksheetRecordsKeepTheirForms) {
    RangeRef r;
    make_cell_range(&r, 2, 1, 0, MAKE_ROW1_ABS | MAKE_COL1_ABS);
    ASSERT_TRUE(define_range_name(book, "Three", r));
    make_cell_range(&r, 1, 1, 0, 0);
    ASSERT_TRUE(define_range_name(book, "Elsewhere", r));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 3, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 2, 2, 0, 2, "=A1*Three", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 2, 3, 0, 2, "=@DEGREES(1)", nullptr, nullptr));
    const std::string file = path("sheet.xls");
    ASSERT_EQ(Xlswrite(book, file.c_str(), 2, XLS_SAVE_WORKSHEET), 1);
    // A plain file, no compound document.
    EXPECT_EQ(read_file(file).substr(0, 4), std::string("\x09\x04\x06\x00", 4));
    const std::vector<Rec> list = records(file);
    const std::string all = ids(list);
    EXPECT_EQ(all.rfind("0409 005C 0042 005E 002B 0231*", 0), 0u) << all;
    EXPECT_NE(all.find(" 0016 0017 0223*87 041E*"), std::string::npos) << all;
    EXPECT_NE(all.find(" 0443*"), std::string::npos) << all;
    // One name: the one on the sheet written, in the worksheet.
    EXPECT_NE(all.find(" 0200 0055 0218 0203 0406*2 003D 023E 001D 000A "), std::string::npos) << all;
    for (const Rec& rec : list) {
        if (rec.id == 0x0218) {
            EXPECT_EQ(rec.body.substr(6, 5), "Three");
        }
        if (rec.id == 0x0406) {
            EXPECT_EQ(rec.u16(16), rec.body.size() - 18);
        }
    }
    // Read back into sheet 1 with the name.
    const int b = read_back(file);
    EXPECT_EQ(cell_summary(b, 1, 2, 0), "#9 =A1*Three");
    RangeRef three;
    ASSERT_NE(find_range_name(b, "Three", &three), nullptr);
    EXPECT_EQ(range_sheet1(three), 1);
    EXPECT_EQ(find_range_name(b, "Elsewhere", nullptr), nullptr);
}

// The rich workbook as a BIFF5 workbook and, sheet by sheet, as BIFF4
// worksheets: what comes back is what was written.
TEST_F(XlsWriterTest, RichWorkbookReadsBackCellByCell) {
    RichBook rich;
    rich.fill(book);
    ASSERT_FALSE(HasFatalFailure());
    const std::string five = path("rich.xls");
    int result = 0;
    const std::string reports = write_reporting(book, five, 0, XLS_SAVE_WORKBOOK, &result);
    // The 3000-character note is cut to 2048 with a report; all else fits.
    EXPECT_EQ(result, 0);
    EXPECT_NE(reports.find("Cell A1, resultant string too long"), std::string::npos) << reports;
    const int b = read_back(five);
    Workbook* read = workbook_by_number(b);
    ASSERT_EQ(read->sheet_count, 3);
    for (int s = 1; s <= 3; ++s) EXPECT_STREQ(read->sheets[s - 1].name, wb->sheets[s - 1].name);
    std::set<std::tuple<int, int, int>> positions = value_positions(book), read_positions = value_positions(b);
    EXPECT_EQ(read_positions, positions);
    for (const auto& [s, row, column] : positions)
        EXPECT_EQ(cell_summary(b, s, row, column), cell_summary(book, s, row, column)) << s << " " << cell_address_text(row, column);
    for (const RichCell& cell : rich.cells) expect_attributes(cell, b, cell.sheet);
    // The decorated positions without cells.
    EXPECT_EQ(effective_attributes(b, 1, 20, 6).background, 3);
    EXPECT_EQ(effective_attributes(b, 1, 21, 6).bottom_border_style, 4);
    EXPECT_EQ(effective_attributes(b, 1, 21, 6).bottom_border_color, 5);
    // Sizes and hidden rows and columns.
    EXPECT_EQ(stored_column_width(b, 1, 2), 1500);
    EXPECT_EQ(hidden_column_edge(b, 1, 5, nullptr, 1), 1);
    EXPECT_EQ(stored_row_height(b, 1, 11), 300);
    EXPECT_EQ(hidden_row_edge(b, 1, 10, nullptr, 1), 1);
    EXPECT_EQ(hidden_row_edge(b, 1, 9, nullptr, 1), 0);
    // Names over their sheets, notes.
    for (const char* name : {"Sales", "Total", "Other"}) {
        RangeRef want, got;
        ASSERT_NE(find_range_name(book, name, &want), nullptr);
        ASSERT_NE(find_range_name(b, name, &got), nullptr) << name;
        EXPECT_TRUE(ranges_equal(want, got)) << name;
        EXPECT_EQ(range_sheet1(got), range_sheet1(want)) << name;
    }
    ASSERT_NE(find_note(b, 1, 1, 0), nullptr);
    EXPECT_EQ(std::string(find_note(b, 1, 1, 0)->text), rich.long_note.substr(0, 2048));
    ASSERT_NE(find_note(b, 3, 2, 1), nullptr);
    EXPECT_EQ(std::string(find_note(b, 3, 2, 1)->text), rich.full_note);
    EXPECT_STREQ(find_note(b, 2, 1, 0)->text, "short");

    // The worksheets one by one: the 3-D references and the name of
    // another sheet go as their texts (reported, as the edit line shows
    // them), the rest comes back.
    for (int s = 1; s <= 3; ++s) {
        const std::string four = path("sheet" + std::to_string(s) + ".xls");
        write_reporting(book, four, s, XLS_SAVE_WORKSHEET, &result);
        const int one = read_back(four);
        std::set<std::tuple<int, int, int>> on_sheet;
        for (const auto& [sheet, row, column] : positions)
            if (sheet == s) on_sheet.insert({1, row, column});
        EXPECT_EQ(value_positions(one), on_sheet) << s;
        for (const auto& [sheet, row, column] : on_sheet) {
            std::string want = cell_summary(book, s, row, column);
            CellRecord* c = find_cell(book, s, row, column);
            if (cell_kind(c) == CELL_FORMULA && want.find('!') != std::string::npos) want = cell_edit_text(book, c);
            EXPECT_EQ(cell_summary(one, 1, row, column), want) << s << " " << cell_address_text(row, column);
        }
        for (const RichCell& cell : rich.cells)
            if (cell.sheet == s) expect_attributes(cell, one, 1, true);
    }
}

TEST_F(XlsWriterTest, TooWideIsRefusedBeforeAnythingIsWritten) {
    const std::string file = path("wide.xls");
    write_file(file, "old contents");
    ASSERT_TRUE(set_cell_number(book, 1, 1, 256, 1, nullptr));
    for (int type : {XLS_SAVE_WORKBOOK, XLS_SAVE_WORKSHEET}) {
        set_quiet_error_reporting(1);
        EXPECT_EQ(Xlswrite(book, file.c_str(), 1, type), 0);
        EXPECT_EQ(last_reported_message(), QL4_TOO_MANY_COLS);
        EXPECT_EQ(read_file(file), "old contents");
        EXPECT_EQ(folder(dir), std::set<std::string>{"wide.xls"});
    }
    // Another sheet's wide cell does not stop a worksheet of sheet 2.
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 1, nullptr));
    EXPECT_EQ(Xlswrite(book, file.c_str(), 2, XLS_SAVE_WORKSHEET), 1);
}

// A file size limit makes the write fail (in a child, which the limit
// would otherwise end): the old file stays and no other file is left.
TEST_F(XlsWriterTest, WriteFailingForSpaceKeepsTheOldFile) {
    for (int row = 1; row <= 2000; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    const std::string file = path("big.xls");
    write_file(file, "the old file");
    for (int type : {XLS_SAVE_WORKBOOK, XLS_SAVE_WORKSHEET}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit limit = {8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(Xlswrite(book, file.c_str(), 1, type) == 0 && last_biff_message() == XLS_WRITING_FILE ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << type;
        EXPECT_EQ(WEXITSTATUS(status), 0) << type;
        EXPECT_EQ(read_file(file), "the old file") << type;
        EXPECT_EQ(folder(dir), std::set<std::string>{"big.xls"}) << type;
    }
}

// Formulas Excel cannot hold go as their texts, long labels and notes are
// cut: each reported, the file complete.
TEST_F(XlsWriterTest, ReportedCellsLeaveTheFileComplete) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 2, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 2, 0, 1, "=@VECLEN(A1..A1)", nullptr, nullptr));
    const std::string long_string = "=\"" + std::string(256, 's') + "\"";
    ASSERT_TRUE(set_cell_formula(book, 1, 3, 0, 1, long_string.c_str(), nullptr, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 4, 0, std::string(300, 'l').c_str(), nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 5, 0, 1, "=A1*3", nullptr, nullptr));
    const std::string file = path("reported.xls");
    int result = 1;
    const std::string reports = write_reporting(book, file, 0, XLS_SAVE_WORKBOOK, &result);
    EXPECT_EQ(result, 0);
    for (const char* report : {"Cell A2, unsupported function reference", "Cell A3, resultant string too long",
                               "Cell A4, resultant string too long"})
        EXPECT_NE(reports.find(report), std::string::npos) << report << " in " << reports;
    const int b = read_back(file);
    EXPECT_EQ(cell_summary(b, 1, 2, 0), "=@VECLEN(A1..A1)");
    EXPECT_EQ(cell_summary(b, 1, 3, 0), long_string.substr(0, 255));
    EXPECT_EQ(cell_summary(b, 1, 4, 0), std::string(255, 'l'));
    EXPECT_EQ(cell_summary(b, 1, 5, 0), "#6 =A1*3");
}

// A workbook made without a window has the defaults of one: its cells go out
// with no border lines (xlrd reads none on any side), come back without
// attributes of their own beyond the file's, and its columns keep a width.
TEST_F(XlsWriterTest, WorkbookMadeWithoutAWindowHasNoStrayBorders) {
    const int made = fresh();
    ASSERT_TRUE(set_cell_number(made, 1, 1, 0, 12.5, nullptr));
    ASSERT_TRUE(set_cell_text(made, 1, 2, 1, "label", nullptr));
    ASSERT_TRUE(set_cell_formula(made, 1, 3, 2, 1, "=A1*2", nullptr, nullptr));
    for (int type : {XLS_SAVE_WORKSHEET, XLS_SAVE_WORKBOOK}) {
        SCOPED_TRACE(type);
        const std::string file = path(type == XLS_SAVE_WORKBOOK ? "made5.xls" : "made4.xls");
        ASSERT_EQ(Xlswrite(made, file.c_str(), 1, type), 1);
        const std::string out = peer("borders '" + file + "'");
        int cells = 0;
        for (const std::string& line : lines_of(out)) {
            if (line.rfind("border|", 0) != 0) continue;
            ++cells;
            EXPECT_EQ(line.substr(line.size() - 8), "|0|0|0|0") << line;
        }
        EXPECT_EQ(cells, 3) << out;
        const int back = read_back(file);
        for (auto [row, column] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 2}}) {
            CellRecord* cell = find_cell(back, 1, row, column);
            ASSERT_NE(cell, nullptr) << row;
            EXPECT_FALSE(cell_has_extension(cell)) << row;
        }
        EXPECT_GT(default_column_width(back), 0);
    }
}

// xlrd reads the values, the formulas' results, the sheet and range names,
// the fonts, formats and row and column information of both forms.
TEST_F(XlsWriterTest, XlrdReadsBothForms) {
    RichBook rich;
    rich.fill(book);
    ASSERT_FALSE(HasFatalFailure());
    for (int type : {XLS_SAVE_WORKBOOK, XLS_SAVE_WORKSHEET}) {
        const std::string file = path(type == XLS_SAVE_WORKBOOK ? "five.xls" : "four.xls");
        Xlswrite(book, file.c_str(), 1, type);
        const std::string out = peer("describe '" + file + "'");
        SCOPED_TRACE(type);
        // Each line under its key: the kind and the position.
        std::map<std::string, std::string> seen;
        for (const std::string& line : lines_of(out)) {
            const std::string kind = line.substr(0, line.find('|'));
            const int fields = kind == "cell" ? 4 : kind == "col" || kind == "row" ? 3 : 2;
            size_t cut = 0;
            for (int bars = 0; cut < line.size() && bars < fields; ++cut)
                if (line[cut] == '|') ++bars;
            seen[line.substr(0, cut)] = line.substr(cut);
        }
        const int sheets = type == XLS_SAVE_WORKBOOK ? 3 : 1;
        for (int s = 1; s <= sheets; ++s)
            if (type == XLS_SAVE_WORKBOOK) {
                EXPECT_EQ(seen["sheet|" + std::to_string(s) + "|"], wb->sheets[s - 1].name);
            }
        // Every value and formula result of the sheets.
        for (const auto& [s, row, column] : value_positions(book)) {
            if (s > sheets) continue;
            CellRecord* c = find_cell(book, s, row, column);
            // A worksheet holds another sheet's reference as the formula's text.
            if (type == XLS_SAVE_WORKSHEET && cell_kind(c) == CELL_FORMULA &&
                std::string(cell_edit_text(book, c)).find('!') != std::string::npos)
                continue;
            const std::string key =
                "cell|" + std::to_string(s) + "|" + std::to_string(row) + "|" + std::to_string(column) + "|";
            ASSERT_TRUE(seen.count(key)) << key;
            const std::string& line = seen[key];
            if (cell_value_form(c) == VALUE_NUMBER) {
                ASSERT_EQ(line.substr(0, 2), "n|") << key;
                EXPECT_DOUBLE_EQ(strtod(line.c_str() + 2, nullptr), c->value.number) << key;
            } else if (cell_kind(c) == CELL_TEXT || cell_value_form(c) == VALUE_HEAP_STRING ||
                       cell_value_form(c) == VALUE_INLINE_STRING) {
                // Labels, and the text results of formulas.
                char text[4200];
                copy_cell_text(c, text, sizeof text);
                ASSERT_EQ(line.substr(0, 2), "s|") << key;
                EXPECT_EQ(unescape(line.substr(2, line.find('|', 2) - 2)), text) << key;
            }
        }
        // Fonts and formats of the first cells: bold Courier 12 in red; a
        // two-place comma format.
        EXPECT_EQ(seen["cell|1|1|0|"].rfind("s|Month|COURIER|240|1|0|0|FF0000|", 0), 0u) << seen["cell|1|1|0|"];
        const std::string b2 = seen["cell|1|2|0|"];
        EXPECT_NE(b2.find("|#,##0.00"), std::string::npos) << b2;
        EXPECT_NE(seen["cell|1|2|1|"].find("\"$\"#,##0.00"), std::string::npos);
        // Row and column information.
        EXPECT_EQ(seen["col|1|2|"], std::to_string(15 * 256) + "|0");
        EXPECT_EQ(seen["col|1|5|"].substr(seen["col|1|5|"].size() - 2), "|1");
        EXPECT_EQ(seen["row|1|11|"], "600|0");
        EXPECT_EQ(seen["row|1|10|"].substr(seen["row|1|10|"].size() - 2), "|1");
        if (type == XLS_SAVE_WORKBOOK) {
            EXPECT_EQ(seen["name|Sales|"], "1|1|2|4|1|1");
            EXPECT_EQ(seen["name|Other|"], "2|2|1|1|0|0");
        }
    }
}

TEST_F(XlsWriterTest, SmallWorkbookUnderOneMiniStreamCutoff) {
    const int one = fresh();
    ASSERT_EQ(workbook_by_number(one)->sheet_count, 1);
    ASSERT_TRUE(set_cell_number(one, 1, 1, 0, 4.5, nullptr));
    ASSERT_TRUE(set_cell_text(one, 1, 1, 1, "small", nullptr));
    ASSERT_TRUE(set_cell_formula(one, 1, 2, 0, 1, "=A1*2", nullptr, nullptr));
    const std::string file = path("small.xls");
    ASSERT_EQ(Xlswrite(one, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    const std::vector<Rec> list = records(file);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().id, 0x000Au);
    EXPECT_LT(list.back().position + 4, 4096);
    const Cells theirs = peer_cells(file);
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_EQ(theirs.at({1, 1, 0}).number, 4.5);
    EXPECT_EQ(theirs.at({1, 1, 1}).text, "small");
    EXPECT_EQ(theirs.at({1, 2, 0}).number, 9);
}

// The peers' fixtures read, written in both forms and read by xlrd: the
// same values (Gnumeric's formula results are the program's).
TEST_F(XlsWriterTest, PeerFixturesWrittenAgain) {
    for (const char* name : {"gnumeric_small.xls", "gnumeric_three.xls", "sheetjs_biff5.xls"}) {
        SCOPED_TRACE(name);
        const int b = read_back(data(name));
        const Cells original = peer_cells(data(name));
        const std::string five = path(std::string("five_") + name);
        EXPECT_EQ(Xlswrite(b, five.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
        const Cells again = peer_cells(five);
        for (const auto& [position, seen] : original) {
            auto found = again.find(position);
            ASSERT_NE(found, again.end()) << std::get<0>(position) << " " << cell_address_text(std::get<1>(position), std::get<2>(position));
            if (seen.kind == 'n') {
                EXPECT_NEAR(found->second.number, seen.number, 1e-9 * std::max(1.0, std::fabs(seen.number)));
            }
                if (seen.kind == 's' && found->second.kind == 's') {
                    EXPECT_EQ(found->second.text, seen.text);
                }
        }
        const std::string four = path(std::string("four_") + name);
        EXPECT_EQ(Xlswrite(b, four.c_str(), 1, XLS_SAVE_WORKSHEET), 1);
        for (const auto& [position, seen] : peer_cells(four)) {
            const Position first{1, std::get<1>(position), std::get<2>(position)};
            ASSERT_TRUE(original.count(first));
            if (seen.kind == 'n' && original.at(first).kind == 'n') {
                EXPECT_NEAR(seen.number, original.at(first).number, 1e-9 * std::max(1.0, std::fabs(seen.number)));
            }
        }
    }
}

// A name stands for the same cells in every formula that uses it: written
// absolute in both forms, it gives the peers the program's sums wherever
// the formula is, and reads back over the same cells.
TEST_F(XlsWriterTest, NamesReachTheSameCellsFromEveryFormula) {
    for (int row = 1; row <= 3; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 10, nullptr));
    RangeRef range;
    ASSERT_TRUE(parse_range(book, "A1..A3", 1, &range));
    ASSERT_TRUE(define_range_name(book, "N", range));
    ASSERT_TRUE(parse_range(book, "B2", 1, &range));
    ASSERT_TRUE(define_range_name(book, "P", range));
    const struct {
        int row, column;
        const char* text;
    } formulas[] = {{5, 2, "=@SUM(N)"}, {9, 4, "=@SUM(N)*2"}, {1, 3, "=P+1"}, {7, 5, "=P*@SUM(N)"}};
    for (const auto& f : formulas)
        ASSERT_TRUE(set_cell_formula(book, 1, f.row, f.column, 1, f.text, nullptr, nullptr)) << f.text;
    recalc_now(book);
    for (int type : {XLS_SAVE_WORKBOOK, XLS_SAVE_WORKSHEET}) {
        SCOPED_TRACE(type);
        const std::string file = path(type == XLS_SAVE_WORKBOOK ? "names5.xls" : "names4.xls");
        ASSERT_EQ(Xlswrite(book, file.c_str(), 1, type), 1);
        auto seen = peer_values(file);
        const int back = read_back(file);
        for (const auto& f : formulas) {
            CellValue ours{};
            get_cell_value(book, 1, f.row, f.column, &ours);
            ASSERT_EQ(ours.form, VALUE_NUMBER) << f.text;
            for (const char* who : {"gnumeric", "calc"}) {
                // LibreOffice takes no name of a BIFF4 worksheet (Err:508,
                // whatever the definition's token).
                if (type == XLS_SAVE_WORKSHEET && std::string(who) == "calc") continue;
                const std::string key =
                    std::string(who) + "|1|" + std::to_string(f.row) + "|" + std::to_string(f.column);
                ASSERT_TRUE(seen.count(key)) << key;
                EXPECT_EQ(seen[key].first, std::to_string(static_cast<int>(ours.number))) << key << " " << f.text;
            }
            CellValue again{};
            get_cell_value(back, 1, f.row, f.column, &again);
            EXPECT_EQ(again.form, VALUE_NUMBER) << f.text;
            EXPECT_EQ(again.number, ours.number) << f.text;
        }
        RangeRef n;
        ASSERT_NE(find_range_name(back, "N", &n), nullptr);
        EXPECT_EQ(n.row1, 1);
        EXPECT_EQ(n.row2, 3);
    }
}

// Gnumeric and LibreOffice show the values the program computes and the
// formulas in Excel's spelling.
TEST_F(XlsWriterTest, PeersShowTheSameValuesAndFormulas) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 5, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 7.5, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 3, 0, "hello", nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 11, nullptr));
    RangeRef r;
    make_range(&r, 1, 1, 0, 1, 2, 0, MAKE_ROW1_ABS | MAKE_COL1_ABS | MAKE_ROW2_ABS | MAKE_COL2_ABS);
    ASSERT_TRUE(define_range_name(book, "Pair", r));
    const struct {
        const char* text;
        const char* excel;
    } formulas[] = {
        {"=A1+A2*2", "=A1+A2*2"},
        {"=@SUM(A1..A2)", "=SUM(A1:A2)"},
        {"=B!A1*3", "='My Sheet'!A1*3"},
        {"=-@PV(1000,0.05,10)", "=PV(0.05,10,1000)"},
        {"=@FV(-100,0.05,10)", "=FV(0.05,10,(-100)*-1)"},
        {"=@LENGTH(@MID(A3,2-1,3))", "=LEN(MID(A3,2,3))"},
        {"=@COL(C1)+1", "=COLUMN(C1)"},
        {"=@SUM(Pair)/2", "=SUM(PAIR)/2"},
        {"=@IF(A1>4,1,0)", "=IF(A1>4,1,0)"},
        {"=(A1-A2)**2", "=(A1-A2)^2"},
        {"=@ROUND(A2,0)", "=ROUND(A2,0)"},
        {"=@SUM(B!A1..B!A2)", "=SUM('My Sheet'!A1:A2)"},
    };
    for (size_t i = 0; i < sizeof formulas / sizeof formulas[0]; ++i)
        ASSERT_TRUE(set_cell_formula(book, 1, 1 + static_cast<int>(i), 1, 1, formulas[i].text, nullptr, nullptr))
            << formulas[i].text;
    const std::string file = path("peers.xls");
    ASSERT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    auto seen = peer_values(file);  // peer|s|r|c -> value, formula
    for (const char* who : {"gnumeric", "calc"}) {
        SCOPED_TRACE(who);
        for (size_t i = 0; i < sizeof formulas / sizeof formulas[0]; ++i) {
            const int row = 1 + static_cast<int>(i);
            const std::string key = std::string(who) + "|1|" + std::to_string(row) + "|1";
            ASSERT_TRUE(seen.count(key)) << key;
            EXPECT_EQ(seen[key].second, formulas[i].excel) << formulas[i].text;
            CellRecord* c = find_cell(book, 1, row, 1);
            ASSERT_EQ(cell_value_form(c), VALUE_NUMBER) << formulas[i].text;
            EXPECT_NEAR(strtod(seen[key].first.c_str(), nullptr), c->value.number, 1e-9 * std::max(1.0, std::fabs(c->value.number)))
                << formulas[i].text;
        }
        EXPECT_EQ(seen[std::string(who) + "|1|3|0"].first, "hello");
        EXPECT_EQ(seen[std::string(who) + "|2|1|0"].first, "11");
    }
}

}  // namespace
