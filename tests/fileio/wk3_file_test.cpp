// WK3 workbooks with their FM3 files, without a window: a three-sheet
// workbook of every kind of cell, attribute, name and view saved and read
// back; the records the writer makes for the cases that matter (label
// prefixes, formula code, attribute lines, cells past the format, the FM3
// name); files made record by record read as their bytes say; files cut at
// every byte or malformed refused (the WK3) or reported (the FM3) without
// reading past a record; saves that fail keep both old files.
#include "tests/fileio/exchange_fixture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/changed_cells.h"
#include "fileio/compound_file.h"
#include "fileio/file_probe.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/wk3_formula.h"
#include "fileio/wk3_records.h"
#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/wb_options.h"
#include "window/repaint.h"

namespace {

std::string word(unsigned w) { return std::string{static_cast<char>(w & 0xff), static_cast<char>((w >> 8) & 0xff)}; }
std::string real(double v) {
    uint8_t b[10];
    write_wk3_real(b, v);
    return std::string(reinterpret_cast<char*>(b), 10);
}
std::string address(int sheet, int row, int column) {
    return word(static_cast<unsigned>(row)) + std::string{static_cast<char>(sheet), static_cast<char>(column)};
}
std::string code_of(const std::vector<uint8_t>& code) { return std::string(code.begin(), code.end()); }

// A WK3 or FM3 file made record by record.
struct Records {
    std::string bytes;
    Records& add(unsigned opcode, const std::string& body) {
        bytes += word(opcode) + word(static_cast<unsigned>(body.size())) + body;
        return *this;
    }
    static Records wk3(int last_sheet = 0) {
        Records r;
        std::string bof = word(WK3_VERSION) + word(WK3_BOF_KIND) + std::string(22, '\0');
        bof[10] = static_cast<char>(last_sheet);
        r.add(WK3_BOF, bof);
        return r;
    }
    static Records fm3() {
        Records r;
        r.add(FM3_BOF, word(0x8007) + word(1) + std::string(22, '\0'));
        return r;
    }
    Records& number(int sheet, int row, int column, double v) { return add(WK3_NUMBERCELL, address(sheet, row, column) + real(v)); }
    Records& label(int sheet, int row, int column, char prefix, const std::string& text) {
        return add(WK3_LABELCELL, address(sheet, row, column) + std::string(1, prefix) + text + std::string(1, '\0'));
    }
    Records& formula(int sheet, int row, int column, double cached, const std::string& code) {
        return add(WK3_FORMULACELL, address(sheet, row, column) + real(cached) + code);
    }
    std::string end() const { return bytes + word(WK3_EOF) + word(0); }
};

// The records of a file as (opcode, body), in order.
std::vector<std::pair<unsigned, std::string>> records_of(const std::string& file) {
    std::vector<std::pair<unsigned, std::string>> out;
    for (size_t p = 0; p + 4 <= file.size();) {
        const auto* b = reinterpret_cast<const uint8_t*>(file.data() + p);
        const unsigned opcode = read_u16_le(b), length = read_u16_le(b + 2);
        out.emplace_back(opcode, file.substr(p + 4, length));
        p += 4 + length;
    }
    return out;
}

struct Wk3FileTest : ExchangeTest {
    std::vector<int> others;
    void SetUp() override {
        ExchangeTest::SetUp();
        install_builtin_entries();
        set_recalc_method(book, RECALC_NATURAL_ORDER);
    }
    void TearDown() override {
        for (int other : others) free_workbook(other);
        ExchangeTest::TearDown();
    }
    int new_book() {
        const int other = create_workbook();
        set_recalc_method(other, RECALC_NATURAL_ORDER);
        others.push_back(other);
        return other;
    }
    // Loads the bytes (and the FM3 bytes beside them when given) into a new
    // workbook: the loader's answer.
    int load(const std::string& wk3, int* into, const std::string* fm3 = nullptr, int* clean = nullptr,
             Wk1ViewState* view_out = nullptr) {
        write_file_text(path("in.wk3"), wk3);
        unlink(path("in.fm3").c_str());
        if (fm3) write_file_text(path("in.fm3"), *fm3);
        *into = new_book();
        Wk1ViewState view;
        const int result = load_wk3_file(*into, path("in.wk3").c_str(), view_out ? view_out : &view, 0, clean);
        return result;
    }
    CellAttributes effective(int of, int sheet, int row, int column) {
        CellAttributes a;
        memset(&a, 0, sizeof a);
        cell_attributes(of, sheet, row, column, &a);
        apply_default_attributes(of, &a);
        return a;
    }
    std::string edit(int of, int sheet, int row, int column) {
        CellRecord* c = find_cell(of, sheet, row, column);
        return c ? cell_edit_text(of, c) : "";
    }
    void formula(int sheet, int row, int column, const char* text) {
        ASSERT_TRUE(set_cell_formula(book, sheet, row, column, sheet, text, nullptr, nullptr)) << text;
    }
    void attribute(int sheet, int row, int column, void (*set)(int, int, int, uint32_t, uint32_t, int, int), int v) {
        set(book, row, row, make_columns_word(column, column), make_sheets_word(sheet, sheet), v, 0);
    }
    // A workbook of three sheets: numbers that need every bit, labels of
    // each prefix, formulas, formats, fonts, colours, heights, widths,
    // names and a view.
    void fill_fixture() {
        wb->lotus_mode = 1;
        set_default_column_width(book, 1000);
        set_column_width(book, 1, 2, 1500);
        set_column_width(book, 1, 255, 300);
        const double numbers[] = {0.1, 1.0 / 3, 1e300, -1e-300, 1234567.5, 0, -2.5};
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(set_cell_number(book, 1, 1, i, numbers[i], nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "Left", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 2, 1, "Right", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 2, 2, "Centre", nullptr));
        ASSERT_TRUE(set_repeat_text_cell(book, 1, 2, 3, "=-", nullptr));
        attribute(1, 2, 0, set_range_justification, JUSTIFY_LEFT);
        attribute(1, 2, 1, set_range_justification, JUSTIFY_RIGHT);
        attribute(1, 2, 2, set_range_justification, JUSTIFY_CENTER);
        formula(1, 3, 0, "=1+A1");
        formula(1, 3, 1, "=@SUM(A1..G1)");
        formula(1, 3, 2, "=A1*0.1+1/3");
        formula(1, 3, 3, "=@IF(A1>0,\"yes\",\"no\")");
        formula(1, 3, 4, "=$A$1^2-(B1-C1)/2");
        formula(1, 3, 5, "=@ROUND(@PI,4)");
        set_range_format(book, 1, 1, make_columns_word(0, 1), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
        set_range_format(book, 1, 1, make_columns_word(3, 3), make_sheets_word(1, 1), NUMBER_FORMAT_PERCENT, 1, 0);
        set_range_format(book, 3, 3, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_DD_MMM_YY, 0, 0);
        attribute(1, 1, 4, set_range_protection, PROTECTION_OFF);
        attribute(1, 2, 0, set_range_font_style, FONT_STYLE_BOLD);
        attribute(1, 2, 1, set_range_font_style, FONT_STYLE_BOLD_ITALIC);
        attribute(1, 2, 2, set_range_font_size, 5);
        attribute(1, 2, 3, set_range_underline, UNDERLINE_DOUBLE);
        set_range_colors(book, 2, 2, make_columns_word(0, 1), make_sheets_word(1, 1), 5, 6, 0);
        set_row_height(book, 1, 2, 300);
        // Colour and a format over empty cells of a row with one cell.
        set_range_colors(book, 4, 4, make_columns_word(3, 5), make_sheets_word(1, 1), 7, 8, 0);
        set_range_format(book, 4, 4, make_columns_word(4, 4), make_sheets_word(1, 1), NUMBER_FORMAT_COMMA, 1, 0);
        // Sheet B and C.
        ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 7, nullptr));
        ASSERT_TRUE(set_cell_text(book, 2, 4, 1, "on B", nullptr));
        formula(2, 5, 2, "=A1*3");
        set_range_format(book, 1, 1, make_columns_word(0, 0), make_sheets_word(2, 2), NUMBER_FORMAT_DOLLARS, 3, 0);
        set_range_colors(book, 4, 4, make_columns_word(1, 1), make_sheets_word(2, 2), 3, 4, 0);
        ASSERT_TRUE(set_cell_number(book, 3, 8192, 7, 42, nullptr));
        RangeRef range;
        make_range(&range, 1, 1, 0, 1, 1, 6, 0);
        ASSERT_TRUE(define_range_name(book, "firstrow", range));
        make_cell_range(&range, 2, 4, 1, 0);
        ASSERT_TRUE(define_range_name(book, "bname", range));
        formula(1, 4, 0, "=@SUM(firstrow)");
        recalc_workbook(book);
    }
};

TEST_F(Wk3FileTest, AThreeSheetWorkbookReadsBackWhole) {
    fill_fixture();
    const std::string file = path("book.wk3");
    ASSERT_EQ(write_wk3_file(book, file.c_str()), 1);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"book.fm3", "book.wk3"}));
    EXPECT_EQ(probe_file(file.c_str(), FILE_WK3), FILE_READABLE | FILE_WK3);

    const int other = new_book();
    Wk1ViewState view;
    int clean = 0;
    ASSERT_EQ(load_wk3_file(other, file.c_str(), &view, 0, &clean), 1);
    EXPECT_EQ(clean, 1);
    Workbook* read = workbook_by_number(other);
    read->lotus_mode = 1;
    recalc_now(other);
    ASSERT_EQ(read->sheet_count, 3);
    // The sheets keep their names.
    for (int sheet = 1; sheet <= 3; ++sheet) EXPECT_STREQ(read->sheets[sheet - 1].name, wb->sheets[sheet - 1].name);
    // Every cell with its value (bit for bit), its edit text and its
    // attributes as shown.
    int cells = 0;
    for (int sheet = 1; sheet <= 3; ++sheet)
        for (int row = 1; row <= 8192; ++row)
            for (int column = 0; column < 8; ++column) {
                CellRecord* a = find_cell(book, sheet, row, column);
                if (!a) continue;
                ++cells;
                CellRecord* b = find_cell(other, sheet, row, column);
                ASSERT_NE(b, nullptr) << sheet << " " << row << " " << column;
                EXPECT_EQ(cell_value_form(b), cell_value_form(a)) << sheet << " " << row << " " << column;
                if (cell_value_form(a) == VALUE_NUMBER) {
                    EXPECT_EQ(std::memcmp(&a->value.number, &b->value.number, sizeof(double)), 0)
                        << a->value.number << " " << b->value.number;
                }
                EXPECT_EQ(at(sheet, row, column, other), at(sheet, row, column)) << sheet << " " << row << " " << column;
                EXPECT_EQ(edit(other, sheet, row, column), edit(book, sheet, row, column));
                CellAttributes x = effective(book, sheet, row, column), y = effective(other, sheet, row, column);
                // The format has one protection bit: no protection of the
                // cell's own and none at all are the same.
                if (x.protection == PROTECTION_DEFAULT) x.protection = PROTECTION_OFF;
                if (y.protection == PROTECTION_DEFAULT) y.protection = PROTECTION_OFF;
                // The FM3 fonts all have one face: a cell of its own size
                // comes back in it.
                if (x.font_size) x.font_family = y.font_family;
                // A label without a justification of its own (automatic
                // by the workbook's default) goes out with the left prefix;
                // a date or time format has no places.
                if (cell_kind(a) == CELL_TEXT && cell_value_form(a) != VALUE_REPEAT_TEXT &&
                    x.justification == JUSTIFY_AUTOMATIC) x.justification = JUSTIFY_LEFT;
                if (x.format >= NUMBER_FORMAT_DD_MMM_YY && x.format != NUMBER_FORMAT_PERCENT) x.places = y.places;
                EXPECT_EQ(std::memcmp(&x, &y, offsetof(CellAttributes, wrap)), 0)
                    << sheet << " " << row << " " << column << ": format " << x.format << "/" << y.format << " fg "
                    << x.foreground << "/" << y.foreground << " bg " << x.background << "/" << y.background
                    << " size " << x.font_size << "/" << y.font_size << " family " << x.font_family << "/"
                    << y.font_family << " protection " << x.protection << "/" << y.protection;
                EXPECT_EQ(y.underline, x.underline);
            }
    EXPECT_EQ(cells, 22);
    EXPECT_EQ(default_column_width(other), 1000);
    EXPECT_EQ(column_width(other, 1, 2), 1500);
    EXPECT_EQ(column_width(other, 1, 255), 300);
    EXPECT_EQ(row_height(other, 1, 2), 300);
    for (int column = 2; column <= 6; ++column) {
        const CellAttributes x = effective(book, 1, 4, column), y = effective(other, 1, 4, column);
        EXPECT_EQ(y.foreground, x.foreground) << column;
        EXPECT_EQ(y.background, x.background) << column;
        EXPECT_EQ(y.format, x.format) << column;
    }
    EXPECT_EQ(effective(other, 1, 4, 4).background, 8);
    EXPECT_EQ(effective(other, 1, 4, 4).format, NUMBER_FORMAT_COMMA);
    RangeRef range;
    ASSERT_NE(find_range_name(other, "firstrow", &range), nullptr);
    EXPECT_EQ(range_sheet1(range), 1);
    EXPECT_EQ(range.col2, 6);
    ASSERT_NE(find_range_name(other, "bname", &range), nullptr);
    EXPECT_EQ(range_sheet1(range), 2);
    EXPECT_EQ(range.row1, 4);
    EXPECT_EQ(view.seen, 1);

    // Saved again, the files are the same bytes.
    const std::string again = path("again.wk3");
    ASSERT_EQ(write_wk3_file(other, again.c_str()), 1);
    EXPECT_EQ(read_file_text(again), read_file_text(file));
    EXPECT_EQ(read_file_text(path("again.fm3")), read_file_text(path("book.fm3")));
}

TEST_F(Wk3FileTest, TheWriterMakesTheRecordsTheFormatAsks) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 2, nullptr));
    formula(1, 1, 1, "=1+A1");
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "mid", nullptr));
    attribute(1, 2, 0, set_range_justification, JUSTIFY_CENTER);
    ASSERT_TRUE(set_repeat_text_cell(book, 1, 2, 1, "-", nullptr));
    set_row_height(book, 1, 5, 250);
    set_range_font_style(book, 3, 3, make_columns_word(0, 1), make_sheets_word(1, 1), FONT_STYLE_BOLD, 0);
    ASSERT_TRUE(set_cell_number(book, 1, 8193, 0, 1, nullptr));
    // A formula on another sheet's cell and one past the string limit go
    // out as their texts.
    formula(1, 4, 0, "=C!A1+1");
    formula(1, 4, 1, ("=\"" + std::string(90, 'x') + "\"").c_str());
    set_quiet_error_reporting(1);
    EXPECT_EQ(write_wk3_file(book, path("book").c_str()), 0);  // reported
    EXPECT_EQ(last_biff_message(), XLS_ROW_TOO_BIG);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"book", "book.fm3"}));

    std::map<std::string, std::string> cells;  // address -> record
    bool formula_seen = false;
    const auto wk3 = records_of(read_file_text(path("book")));
    ASSERT_FALSE(wk3.empty());
    EXPECT_EQ(wk3.front().first, unsigned(WK3_BOF));
    EXPECT_EQ(wk3.back().first, unsigned(WK3_EOF));
    for (const auto& [opcode, body] : wk3) {
        if (opcode == WK3_FORMULACELL && body.substr(0, 4) == address(0, 0, 1)) {
            formula_seen = true;
            std::vector<uint8_t> code = {WK3F_TCONSTANT};
            const std::string one = real(1);
            code.insert(code.end(), one.begin(), one.end());
            for (int b : {int(WK3F_CREF), 3, 0, 0, 0, 0, int(WK3F_PLU), int(WK3F_RETURN)}) code.push_back(static_cast<uint8_t>(b));
            EXPECT_EQ(body.substr(14), code_of(code));
            EXPECT_EQ(read_wk3_real(reinterpret_cast<const uint8_t*>(body.data() + 4)), 3.0);
        }
        if (opcode == WK3_LABELCELL) cells[std::to_string(read_u16_le(reinterpret_cast<const uint8_t*>(body.data()))) +
                                           ":" + std::to_string(body[3])] = body.substr(4);
        if (opcode >= WK3_ERRCELL && opcode <= WK3_FORMULASTRING) {
            EXPECT_LT(read_u16_le(reinterpret_cast<const uint8_t*>(body.data())), 8192u);
        }
    }
    EXPECT_TRUE(formula_seen);
    EXPECT_EQ(cells["1:0"], std::string("^mid\0", 5));
    EXPECT_EQ(cells["1:1"], std::string("\\-\0", 3));
    EXPECT_EQ(cells["3:0"], std::string("\0=C!A1+1\0", 9));
    EXPECT_EQ(wb->lotus_mode, 0);
    EXPECT_EQ(cells["3:1"].substr(0, 3), std::string("\0=\"", 3));

    // The FM3 lines: row 3's bold run then the closing entry; row 5's
    // height alone, the closing entry covering all 256 columns.
    std::map<unsigned, std::string> lines;
    for (const auto& [opcode, body] : records_of(read_file_text(path("book.fm3"))))
        if (opcode == FM3_ATTR_LINE) lines[read_u16_le(reinterpret_cast<const uint8_t*>(body.data()))] = body;
    ASSERT_TRUE(lines.count(4));
    EXPECT_EQ(lines[4].substr(2), std::string("\x19\0\0\0\0\0\xFF", 7));
    ASSERT_TRUE(lines.count(2));
    const std::string bold = lines[2].substr(4, 5);
    EXPECT_EQ(bold[0] & 0x08, 0x08);
    EXPECT_EQ(bold[4], 1);  // columns 0 and 1
    EXPECT_EQ(lines[2].substr(lines[2].size() - 5), std::string("\0\0\0\0\xFD", 5));
}

TEST_F(Wk3FileTest, FilesMadeByRecordsReadAsTheirBytesSay) {
    // Three sheets; SMALLNUM 0x0035; label prefixes; a formula leaving no
    // single result keeps its cached value; a FORMAT run and a DUPFMT copy;
    // an ATTR_LINE run of count 4 from column 2; names and the view.
    std::string user(26, '\0');
    std::memcpy(&user[2], "total", 5);
    user[18] = 1, user[20] = 1, user[21] = 2, user[22] = 3, user[24] = 1, user[25] = 2;
    Records wk3 = Records::wk3(2);
    wk3.add(WK3_WINDOWSET, std::string(6, '\1') + "\x05\x0A" + std::string(20, '\0'))
        .add(WK3_SHEETCELLPTR, std::string(4, '\0') + word(7) + "\x03\x02" + word(4) + word(0) + std::string(2, '\0') + word(0))
        .add(WK3_SHEETLAYOUT, std::string("\0\0\0\0\x0C", 5))
        .add(WK3_COLUMNWIDTH, std::string(4, '\0') + "\x01\x14\x05\x03")
        .add(WK3_USERRANGE, user)
        .add(WK3_FORMAT, std::string("\0\0", 2) + word(0) + std::string("\x02\0\0\x80\x01", 5))
        .add(WK3_FORMAT, std::string("\0\x02", 2) + word(5) + word(0) + std::string(2, '\0'))
        .add(WK3_SMALLNUMCELL, address(0, 0, 0) + word(0x0035))
        .number(0, 0, 1, 0.1)
        .number(1, 5, 0, 4)
        .number(2, 0, 7, -1)
        .label(0, 1, 0, '^', "mid")
        .label(0, 1, 1, '\\', "=")
        .label(0, 1, 2, '"', "right")
        .label(0, 1, 3, '\'', "left")
        .formula(0, 2, 0, 12.5, std::string("\x09\0\0\0\0\x03", 6))
        .formula(0, 2, 1, 0, code_of({WK3F_CREF, 3, 0, 0, 0, 0, WK3F_CREF, 3, 0, 0, 0, 1, WK3F_PLU, WK3F_RETURN}))
        .formula(0, 2, 2, 0, std::string("\x07total\0\x50\x01\x03", 10));
    Records fm3 = Records::fm3();
    fm3.add(FM3_FONT_FACE, std::string("\x01Courier", 8))
        .add(FM3_FONT_YSIZE, word(12) + word(14) + std::string(12, '\0'))
        .add(FM3_SHEET_INFO, std::string(34, '\0'))
        .add(FM3_ATTR_LINE, word(6) + std::string("\x1E\0", 2) + std::string(4, '\0') + "\x01" + std::string("\x09\x01\x03\0\x04", 5) +
                                std::string(4, '\0') + "\xF8");
    const std::string fm3_bytes = fm3.end();
    int other = 0, clean = 0;
    Wk1ViewState view;
    ASSERT_EQ(load(wk3.end(), &other, &fm3_bytes, &clean, &view), 1);
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(workbook_by_number(other)->sheet_count, 3);
    EXPECT_EQ(at(1, 1, 0, other), "#0.15");
    EXPECT_EQ(find_cell(other, 1, 1, 0)->value.number, 0.15);
    EXPECT_EQ(find_cell(other, 1, 1, 1)->value.number, 0.1);
    EXPECT_EQ(at(2, 6, 0, other), "#4");
    EXPECT_EQ(at(3, 1, 7, other), "#-1");
    EXPECT_EQ(effective(other, 1, 2, 0).justification, JUSTIFY_CENTER);
    EXPECT_EQ(cell_value_form(find_cell(other, 1, 2, 1)), VALUE_REPEAT_TEXT);
    EXPECT_EQ(at(1, 2, 1, other), "=");
    EXPECT_EQ(effective(other, 1, 2, 2).justification, JUSTIFY_RIGHT);
    EXPECT_EQ(at(1, 2, 3, other), "left");
    EXPECT_EQ(edit(other, 1, 3, 0), "=12.5");
    EXPECT_EQ(edit(other, 1, 3, 1), "=A1+B1");
    EXPECT_EQ(at(1, 3, 1, other), "#0.25");
    EXPECT_EQ(edit(other, 1, 3, 2), "=@SUM(total)");
    // FORMAT row 0: columns 0 and 1 fixed with 2 places; DUPFMT: row 5 has none.
    EXPECT_EQ(effective(other, 1, 1, 1).format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(effective(other, 1, 1, 1).places, 2);
    EXPECT_NE(effective(other, 1, 2, 1).format, NUMBER_FORMAT_FIXED);
    // The line of row 7: column 0 as the all-zero run, 2..6 coloured.
    EXPECT_EQ(effective(other, 1, 7, 1).foreground, effective(other, 1, 7, 0).foreground);
    for (int column = 2; column <= 6; ++column) {
        CellAttributes a;
        memset(&a, 0, sizeof a);
        cell_attributes(other, 1, 7, column, &a);
        EXPECT_EQ(a.foreground, 5) << column;
        EXPECT_EQ(a.background, 6) << column;
    }
    CellAttributes seventh;
    memset(&seventh, 0, sizeof seventh);
    cell_attributes(other, 1, 7, 7, &seventh);
    EXPECT_EQ(seventh.foreground, 0);
    EXPECT_EQ(row_height(other, 1, 7), 300);
    EXPECT_EQ(column_width(other, 1, 1), static_cast<int>(column_width_for_characters(other, 20)));
    RangeRef range;
    ASSERT_NE(find_range_name(other, "total", &range), nullptr);
    EXPECT_EQ(range_sheet1(range), 2);
    EXPECT_EQ(range.row1, 2);
    EXPECT_EQ(range.row2, 4);
    EXPECT_EQ(view.seen, 1);
    EXPECT_EQ(view.cursor_row, 8);
    EXPECT_EQ(view.cursor_column, 3);
    EXPECT_EQ(view.first_row, 5);
    EXPECT_EQ(view.first_column, 2);
    EXPECT_EQ(view.last_row, 14);
    EXPECT_EQ(view.last_column, 6);

    // Without its FM3 file the same cells open with default attributes.
    ASSERT_EQ(load(wk3.end(), &other), 1);
    EXPECT_EQ(at(1, 1, 0, other), "#0.15");
    CellAttributes plain;
    memset(&plain, 0, sizeof plain);
    cell_attributes(other, 1, 7, 3, &plain);
    EXPECT_EQ(plain.foreground, 0);
}

TEST_F(Wk3FileTest, MalformedFilesAreRefusedOrReported) {
    const std::string fine = Records::wk3().number(0, 0, 0, 1).end();
    const struct {
        std::string bytes;
        int result;   // of the load
        int clean;
    } cases[] = {
        {fine, 1, 1},
        {Records::wk3().number(0, 0, 0, 1).bytes, 0, 0},                       // no EOF
        {Records::wk3().add(WK3_NUMBERCELL, address(0, 0, 0) + "\1\2").end(), 0, 0},  // short of its value
        {Records::wk3().add(WK3_LABELCELL, address(0, 0, 0)).end(), 0, 0},    // no prefix
        {Records::wk3().add(WK3_FORMULACELL, address(0, 0, 0) + "12345").end(), 0, 0},
        {Records::wk3().add(WK3_BOF, "x").end(), 0, 0},
        {Records::wk3().add(WK3_USERRANGE, "short").end(), 0, 0},
        {Records::wk3().add(WK3_SHEETCELLPTR, "x").end(), 0, 0},
        {Records::wk3().add(WK3_FORMAT, "\0").end(), 0, 0},
        {Records::wk3().add(99, std::string(3000, 'x')).end(), 0, 0},       // body past the limit
        // Texts without their zero end at the record's end.
        {Records::wk3().add(WK3_LABELCELL, address(0, 0, 0) + "'abc").end(), 1, 1},
        // A sheet byte past the workbook's, a row past the sheet: left out.
        {Records::wk3().number(200, 0, 0, 1).end(), 1, 0},
        {Records::wk3().number(0, 16383, 0, 1).end(), 1, 0},
        // An extent of 256 sheets: three are made, the rest reported.
        {Records::wk3(255).number(2, 0, 0, 1).number(5, 0, 0, 1).end(), 1, 0},
        // SPLFUNC whose length runs past the code: the cached value.
        {Records::wk3().formula(0, 0, 0, 9, std::string("\x7A\x01\x50\x00xy", 6)).end(), 1, 1},
    };
    for (const auto& c : cases) {
        int other = 0, clean = -1;
        EXPECT_EQ(load(c.bytes, &other, nullptr, &clean), c.result) << c.bytes.size();
        EXPECT_EQ(clean, c.clean) << c.bytes.size();
        if (c.result) {
            EXPECT_LE(workbook_by_number(other)->sheet_count, 3);
        }
    }
    int other = 0;
    ASSERT_EQ(load(cases[10].bytes, &other), 1);
    EXPECT_EQ(at(1, 1, 0, other), "abc");
    ASSERT_EQ(load(cases[13].bytes, &other), 1);
    EXPECT_EQ(workbook_by_number(other)->sheet_count, 3);
    EXPECT_EQ(at(3, 1, 0, other), "#1");
    ASSERT_EQ(load(cases[14].bytes, &other), 1);
    EXPECT_EQ(edit(other, 1, 1, 0), "=9");

    // A damaged FM3 file is reported; the cells open.
    const std::string fm3_cases[] = {
        Records::fm3().add(FM3_ATTR_LINE, "\0").end(),
        Records::fm3().bytes,
        Records::fm3().add(FM3_ATTR_LINE, word(1) + std::string("\x0E\0", 2) + std::string(4, '\0')).end().substr(0, 40),
        Records::fm3().add(FM3_SHEET_INFO, "\xC8").add(FM3_ATTR_LINE, word(1) + std::string("\x0E\0", 2) + std::string(5, '\x01')).end(),
        Records::fm3().add(FM3_FONT_FACE, "\x02Arial-without-its-zero-and-long").add(FM3_FONT_FACE, "\x09x").end(),
    };
    const int fm3_clean[] = {0, 0, 0, 0, 1};
    for (size_t i = 0; i < std::size(fm3_cases); ++i) {
        int clean = -1;
        EXPECT_EQ(load(fine, &other, &fm3_cases[i], &clean), 1) << i;
        EXPECT_EQ(clean, fm3_clean[i]) << i;
        EXPECT_EQ(at(1, 1, 0, other), "#1") << i;
    }
}

// A 10-byte real past the double's range, or with the special exponent,
// is no number a cell can hold: left out and reported by the cell's
// address, as is a formula standing only for such a result; a decodable
// formula with such a cached value is computed. What was read saves and
// opens again.
TEST_F(Wk3FileTest, RealsPastTheDoubleRangeAreLeftOutAndReported) {
    auto raw_real = [](unsigned head) { return std::string(7, '\0') + "\x80" + word(head); };
    const std::string two_results = std::string{static_cast<char>(WK3F_ICONSTANT)} + word(2) +
                                    std::string{static_cast<char>(WK3F_ICONSTANT)} + word(4) +
                                    std::string{static_cast<char>(WK3F_RETURN)};
    const std::string a1_plus_one = std::string{static_cast<char>(WK3F_CREF), 3} + word(0) + std::string(2, '\0') +
                                    std::string{static_cast<char>(WK3F_ICONSTANT)} + word(2) +
                                    std::string{static_cast<char>(WK3F_PLU), static_cast<char>(WK3F_RETURN)};
    const std::string bytes = Records::wk3()
                                  .number(0, 0, 0, 2.5)
                                  .add(WK3_NUMBERCELL, address(0, 1, 0) + raw_real(0x7FFE))
                                  .add(WK3_NUMBERCELL, address(0, 2, 0) + raw_real(0xFFFF))
                                  .add(WK3_NUMBERCELL, address(0, 3, 0) + raw_real(0x7FFF))
                                  .add(WK3_FORMULACELL, address(0, 4, 0) + raw_real(0x7FFE) + two_results)
                                  .add(WK3_FORMULACELL, address(0, 0, 1) + raw_real(0x7FFF) + a1_plus_one)
                                  .end();
    int other = 0, clean = 1;
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    const int loaded = load(bytes, &other, nullptr, &clean);
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(clean, 0);
    EXPECT_EQ(at(1, 1, 0, other), "#2.5");
    for (int row = 2; row <= 5; ++row) {
        const std::string cell = cell_address_text(row, 0);
        EXPECT_EQ(find_cell(other, 1, row, 0), nullptr) << cell;
        EXPECT_NE(reports.find("Cell " + cell + ", " + message_text(FN_ERR_IEEE_INF_NAN)), std::string::npos)
            << cell << "\n" << reports;
    }
    EXPECT_EQ(reports.find("Cell B1"), std::string::npos) << reports;
    CellValue computed{};
    get_cell_value(other, 1, 1, 1, &computed);
    EXPECT_EQ(computed.form, VALUE_NUMBER);
    EXPECT_EQ(computed.number, 3.5);
    ASSERT_EQ(write_native_file(other, path("saved.ql4").c_str(), 6, 0), 1);
    const int again = new_book();
    ASSERT_EQ(read_native_file(again, path("saved.ql4").c_str()), 1);
    EXPECT_EQ(at(1, 1, 0, again), "#2.5");
}

// The characters of a formula's string constants go through WK3 as they
// are, backslashes and double quotes included, save after save.
TEST_F(Wk3FileTest, FormulaStringsKeepTheirCharacters) {
    wb->lotus_mode = 1;
    formula(1, 1, 0, "=\"C:\\\\dir\\\\\"&\"say \\\"hi\\\"\"");
    formula(1, 1, 1, "=@LENGTH(\"a\\\\b\")");
    recalc_workbook(book);
    ASSERT_EQ(at(1, 1, 0), "C:\\dir\\say \"hi\"");
    int from = book;
    for (int round = 1; round <= 2; ++round) {
        const std::string file = path("strings" + std::to_string(round) + ".wk3");
        ASSERT_EQ(write_wk3_file(from, file.c_str()), 1);
        const int other = new_book();
        ASSERT_EQ(read_wk3_file(other, file.c_str()), 1);
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(edit(other, 1, 1, column), edit(book, 1, 1, column)) << round;
            CellValue mine{}, theirs{};
            get_cell_value(book, 1, 1, column, &mine);
            get_cell_value(other, 1, 1, column, &theirs);
            ASSERT_EQ(theirs.form, mine.form) << round;
            if (mine.form == VALUE_NUMBER) EXPECT_EQ(theirs.number, mine.number);
            else EXPECT_STREQ(theirs.text, mine.text) << round;
            if (mine.form == VALUE_HEAP_STRING) QLfree(mine.text);
            if (theirs.form == VALUE_HEAP_STRING) QLfree(theirs.text);
        }
        from = other;
    }
}

// The FM3 file names eight colours: another colour goes as the nearest of
// them, and text stays apart from a background of another colour (white
// text on a navy header row reads back white on blue, not white on white).
TEST_F(Wk3FileTest, ColoursPastTheEightStayReadable) {
    const struct {
        int foreground, background;  // written
        int read_foreground, read_background;
    } cases[] = {
        {1, 11, 1, 5},   // white on navy: white on blue
        {27, 11, 0, 5},  // dark blue on navy: black (the sheet's own text colour) on blue
        {5, 11, 5, 2},   // blue on navy: the navy goes to its next nearest
        {11, 5, 0, 5},   // navy on blue: the text goes to its next nearest, black
        {3, 8, 3, 8},    // two of the eight stay
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(set_cell_text(book, 1, 1, i, "head", nullptr));
        set_range_colors(book, 1, 1, make_columns_word(i, i), make_sheets_word(1, 1), cases[i].foreground,
                         cases[i].background, 0);
    }
    ASSERT_EQ(write_wk3_file(book, path("colours.wk3").c_str()), 1);
    const int other = new_book();
    ASSERT_EQ(read_wk3_file(other, path("colours.wk3").c_str()), 1);
    // 0 stands for the sheet's own text colour: what a cell without a
    // colour of its own shows.
    const int own_foreground = effective(other, 1, 100, 100).foreground;
    for (int i = 0; i < count; ++i) {
        const CellAttributes a = effective(other, 1, 1, i);
        EXPECT_EQ(a.foreground, cases[i].read_foreground ? cases[i].read_foreground : own_foreground) << i;
        EXPECT_EQ(a.background, cases[i].read_background) << i;
        EXPECT_NE(a.foreground, a.background) << i;
    }
}

TEST_F(Wk3FileTest, FilesCutAtEveryByteAreRefused) {
    fill_fixture();
    ASSERT_EQ(write_wk3_file(book, path("whole.wk3").c_str()), 1);
    const std::string whole = read_file_text(path("whole.wk3"));
    const std::string fm3 = read_file_text(path("whole.fm3"));
    for (size_t n = 0; n < whole.size(); ++n) {
        int other = 0;
        ASSERT_EQ(load(whole.substr(0, n), &other), 0) << n;
        free_workbook(other);
        others.pop_back();
    }
    // A cut FM3 file leaves the cells whole.
    for (size_t n = 0; n < fm3.size(); n += 7) {
        int other = 0, clean = 1;
        const std::string cut = fm3.substr(0, n);
        ASSERT_EQ(load(whole, &other, &cut, &clean), 1) << n;
        EXPECT_EQ(clean, 0) << n;
        EXPECT_EQ(at(1, 3, 1, other), at(1, 3, 1)) << n;
        free_workbook(other);
        others.pop_back();
    }
}

TEST_F(Wk3FileTest, FailingSavesKeepBothOldFiles) {
    fill_fixture();
    for (int row = 10; row < 600; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    const std::string target = path("kept.wk3"), fm3 = path("kept.fm3");
    write_file_text(target, "old wk3\n");
    write_file_text(fm3, "old fm3\n");
    const int status = status_of_child([&] {
        struct rlimit limit = {4000, 4000};
        setrlimit(RLIMIT_FSIZE, &limit);
        int written = 1;
        save_wk3_file(book, target.c_str(), &written);
        _exit(written == 0 && last_biff_message() == XLS_WRITING_FILE ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file_text(target), "old wk3\n");
    EXPECT_EQ(read_file_text(fm3), "old fm3\n");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"kept.fm3", "kept.wk3"}));

    // The FM3 file cannot replace what is there: the WK3 file stays too.
    const std::string blocked = path("blocked.wk3");
    write_file_text(blocked, "old wk3\n");
    ASSERT_EQ(mkdir(path("blocked.fm3").c_str(), 0700), 0);
    write_file_text(path("blocked.fm3/inside"), "x");
    int written = 1;
    EXPECT_EQ(save_wk3_file(book, blocked.c_str(), &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(read_file_text(blocked), "old wk3\n");
    // A folder that does not exist: nothing is written.
    EXPECT_EQ(save_wk3_file(book, path("none/x.wk3").c_str(), &written), 0);
    EXPECT_EQ(written, 0);

    EXPECT_EQ(write_wk3_file(book, target.c_str()), 1);
    EXPECT_GT(read_file_text(target).size(), 4000u);
}

// Functions whose arguments differ between the code and the program, and
// the program's postfix percent, which the code lacks, keep their values
// through a save and a load.
TEST_F(Wk3FileTest, TranslatedFunctionsKeepTheirValues) {
    wb->lotus_mode = 1;
    const double data[] = {3, 1, 4, 1, 5};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(set_cell_number(book, 1, i + 1, 0, data[i], nullptr));
    const char* formulas[] = {
        "=@FACT(@INT(A3+1))",
        "=@FACT(4)",
        "=@PERCENTILE(A1..A5,0.3)",
        "=@MATCH(4,A1..A5,0)",
        "=@MATCH(4,A1..A5,0)*10",
        "=@DATE(1995,1,1)",
        "=@VALUE(\"12.5\")",
        "=@DATE(A2+1993,A1,A3)",
        "=@CORR(A1..A5,A1..A5)",
        "=@SUM(A1..A5)/3",
        "=0.1+1/3",
        "=1234567.5*2",
        "=50%",
        "=A1*10%",
        "=-50%",
        "=2^50%",
        "=@SUM(A1..A5)%+1",
    };
    std::vector<double> values;
    std::vector<int> kinds;
    for (size_t i = 0; i < std::size(formulas); ++i) {
        formula(1, static_cast<int>(i) + 1, 2, formulas[i]);
    }
    recalc_now(book);
    for (size_t i = 0; i < std::size(formulas); ++i) {
        CellRecord* c = find_cell(book, 1, static_cast<int>(i) + 1, 2);
        EXPECT_EQ(cell_value_form(c), VALUE_NUMBER) << formulas[i];
        values.push_back(c->value.number);
        kinds.push_back(cell_kind(c));
    }
    ASSERT_EQ(write_wk3_file(book, path("f.wk3").c_str()), 1);
    const int other = new_book();
    ASSERT_EQ(read_wk3_file(other, path("f.wk3").c_str()), 1);
    recalc_now(other);
    for (size_t i = 0; i < std::size(formulas); ++i) {
        CellRecord* c = find_cell(other, 1, static_cast<int>(i) + 1, 2);
        ASSERT_NE(c, nullptr) << formulas[i];
        EXPECT_EQ(cell_kind(c), kinds[i]) << formulas[i] << " " << edit(other, 1, static_cast<int>(i) + 1, 2);
        EXPECT_EQ(c->value.number, values[i]) << formulas[i] << " " << edit(other, 1, static_cast<int>(i) + 1, 2);
    }
}

// A formula saved as a label holds its text as the edit line shows it:
// sheets by their names, the workbook's decimal character.
TEST_F(Wk3FileTest, FormulasSavedAsLabelsHoldTheEditLinesText) {
    wb->sheet_naming = 1;
    std::strcpy(wb->number_locale.decimal_point, ",");
    ASSERT_TRUE(set_cell_number(book, 3, 1, 1, 2, nullptr));
    formula(1, 1, 0, "=1,5*Data_3!B1");
    formula(1, 2, 0, "=\"a\"<\"b\"");
    const std::string edits[] = {edit(book, 1, 1, 0), edit(book, 1, 2, 0)};
    ASSERT_EQ(edits[0], "=1,5*Data_3!B1");
    set_quiet_error_reporting(1);
    write_wk3_file(book, path("labels.wk3").c_str());
    const int other = new_book();
    ASSERT_EQ(read_wk3_file(other, path("labels.wk3").c_str()), 1);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(cell_kind(find_cell(other, 1, row, 0)), CELL_TEXT) << row;
        EXPECT_EQ(at(1, row, 0, other), edits[row - 1]) << row;
    }
}

}  // namespace

namespace {

// Each kind of cell the import reads otherwise than the file holds it,
// alone in a file of two sheets: the count names it on its sheet with its
// reason. A formula read as it is counts nothing.
TEST_F(Wk3FileTest, CellsReadOtherwiseAreCountedWithTheirReason) {
    const std::string one = std::string{static_cast<char>(WK3F_ICONSTANT)} + word(2);
    const std::string end{static_cast<char>(WK3F_RETURN)};
    const std::string infinite = std::string(7, '\0') + "\x80" + word(0x7FFF);
    const struct {
        std::string record;  // a cell record of the second sheet's B3
        std::string first;
    } cases[] = {
        {one + one + std::string{static_cast<char>(WK3F_PLU)} + end, ""},
        // @AVG? (opcode 81) has no function of the program: its text stays.
        {one + one + "\x51\x02" + end, "Cell B!B3, formula kept as text: unsupported function reference: @AVG?"},
        // So has @VALUE? (opcode 71 of anything but a number's text).
        {one + "\x47" + end, "Cell B!B3, formula kept as text: unsupported function reference: @VALUE?"},
        // ERREF alone leaves no result: the value stands for the formula.
        {std::string("\x09\0\0\0\0", 5) + end, "Cell B!B3, formula not read, its value kept"},
        {one + "\x72" + end, "Cell B!B3, function not installed: @APP"},  // @APP(1)
        {"", std::string("Cell B!B3, value not kept: ") + message_text(FN_ERR_IEEE_INF_NAN)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Records records = Records::wk3(1);
        if (c.record.empty())
            records.add(WK3_NUMBERCELL, address(1, 2, 1) + infinite);
        else
            records.formula(1, 2, 1, 4, c.record);
        int other = 0;
        ASSERT_EQ(load(records.end(), &other), 1);
        EXPECT_EQ(changed_cell_count(), c.first.empty() ? 0 : 1);
        EXPECT_EQ(first_changed_cell(), c.first);
    }
}

}  // namespace
