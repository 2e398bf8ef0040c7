// What each file format leaves out of a workbook, without a window: a
// workbook of one sheet with cells only is held whole by every format and
// its save clears the modified mark; a note, a renamed sheet, a second
// sheet, a name across sheets, letters the file's set cannot hold, a
// formula's comment, reference list and constraint, a graph, a chart cell,
// a picture cell, overlays and hidden rows and columns are each left out
// by the formats that cannot hold them, said in the save's closing
// message, and keep the workbook modified or mark it so.
#include "tests/fileio/exchange_fixture.h"

#include <algorithm>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/changed_cells.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/recalc.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/wb_options.h"
#include "model/qlstring.h"
#include "model/range_name.h"

namespace {

enum Format { QL4, QL3, WK1, WKS, XLS4, XLS7, WK3 };

const char* extension(Format format) {
    switch (format) {
        case QL4: return ".ql4";
        case QL3: return ".ql3";
        case WK1: return ".wk1";
        case WKS: return ".wks";
        case WK3: return ".wk3";
        default: return ".xls";
    }
}

// Saves sheet 1 (every sheet for the formats of a workbook): 1 when the
// file was written.
int save(int workbook, Format format, const std::string& file) {
    int written = 0;
    switch (format) {
        case QL4: return write_native_file(workbook, file.c_str(), 6, 0);
        case QL3: return write_native_file(workbook, file.c_str(), 3, 1);
        case WK1:
        case WKS: save_wk1_file(workbook, file.c_str(), 1, &written); break;
        case XLS4: save_xls_file(workbook, file.c_str(), 1, XLS_SAVE_WORKSHEET, &written); break;
        case XLS7: save_xls_file(workbook, file.c_str(), 1, XLS_SAVE_WORKBOOK, &written); break;
        case WK3: save_wk3_file(workbook, file.c_str(), &written); break;
    }
    return written;
}

// The workbooks: each a new one of one sheet, A1 and B1 filled.
void plain(int) {}
void note_and_sheet_name(int workbook) {
    set_note(workbook, 1, 1, 0, "checked", 0);
    set_sheet_name(workbook, 1, "Prices");
}
void two_sheets(int workbook) {
    ensure_sheet_count(workbook, 2);
    ASSERT_TRUE(set_cell_number(workbook, 2, 1, 0, 2.0, nullptr));
}
// A name on each sheet and one across both: the one of the sheet not saved
// goes with it.
void names(int workbook) {
    two_sheets(workbook);
    RangeRef here, there, across;
    make_range(&here, 1, 1, 0, 1, 2, 1, 0);
    make_range(&there, 2, 1, 0, 2, 1, 0, 0);
    make_range(&across, 1, 1, 0, 2, 2, 1, 0);
    ASSERT_EQ(define_range_name(workbook, "HERE", here), 1);
    ASSERT_EQ(define_range_name(workbook, "THERE", there), 1);
    ASSERT_EQ(define_range_name(workbook, "ACROSS", across), 1);
}
// Cyrillic letters in ISO 8859-5, which Lotus files (ISO 8859-1) cannot hold.
void cyrillic(int workbook) {
    select_charset(5);
    ASSERT_TRUE(set_cell_text(workbook, 1, 2, 0, "\xbc\xd8\xe0", nullptr));
}

// Formulas in C1 with the parts no peer's file holds.
void comment(int workbook) { ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 2, 1, "=A1+1// note", nullptr, nullptr)); }
void reference_list(int workbook) {
    ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 2, 1, "=A1+1\\B1", nullptr, nullptr));
}
void constraint(int workbook) { ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 2, 1, "=A1*2;A1>100", nullptr, nullptr)); }
void graph(int workbook) {
    const int g = new_graph(workbook);
    ASSERT_EQ(g, 1);
    set_graph_name(workbook, g, "Sales");
    set_dataset_y_range(workbook, g, 0, "A1..B1");
}
// The graph shown in E2.
void chart_cell(int workbook) {
    graph(workbook);
    ASSERT_TRUE(set_chart_cell(workbook, 1, 2, 4, 1, nullptr));
}
// A picture in D8 (of sheet).
void picture_on(int workbook, int sheet) {
    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    picture->kind = PICTURE_XPM;
    picture->file = QLstrdup("/nowhere/p.xpm");
    ASSERT_TRUE(set_picture_cell(workbook, sheet, 8, 3, picture, nullptr));
}
void picture(int workbook) { picture_on(workbook, 1); }
void overlays_on(int workbook, int sheet) {
    for (int kind : {OVERLAY_RECTANGLE, OVERLAY_LINE}) {
        Overlay* overlay = new_overlay(workbook);
        overlay->kind = static_cast<int16_t>(kind);
        overlay->sheet = static_cast<int16_t>(sheet);
        overlay->x2 = overlay->y2 = 40;
        put_overlay_on_top(workbook, overlay);
    }
}
void overlays(int workbook) { overlays_on(workbook, 1); }
// Rows 10-12 and column C.
void hidden_on(int workbook, int sheet) {
    ASSERT_TRUE(hide_rows(workbook, sheet, 10, 12, nullptr, nullptr));
    ASSERT_TRUE(hide_columns(workbook, sheet, 2, 2, nullptr, nullptr));
}
void hidden(int workbook) { hidden_on(workbook, 1); }
// A picture, overlays and hidden rows on the second sheet: a file of the
// first sheet leaves them out with the sheet.
void on_the_second_sheet(int workbook) {
    two_sheets(workbook);
    picture_on(workbook, 2);
    overlays_on(workbook, 2);
    hidden_on(workbook, 2);
}

struct SavesLeftOut : ExchangeTest {
    void TearDown() override {
        select_charset(1);
        ExchangeTest::TearDown();
    }
};

TEST_F(SavesLeftOut, EachFormatSaysWhatItLeavesOutAndKeepsTheMarkThen) {
    const struct {
        const char* workbook;
        void (*fill)(int);
        Format format;
        const char* lacks;  // after "sheet saved to <path>"; "" for the whole workbook
    } cases[] = {
        {"plain", plain, QL4, ""},
        {"plain", plain, QL3, ""},
        {"plain", plain, WK1, ""},
        {"plain", plain, WKS, ""},
        {"plain", plain, XLS4, ""},
        {"plain", plain, XLS7, ""},
        {"plain", plain, WK3, ""},
        {"note", note_and_sheet_name, QL4, ""},
        {"note", note_and_sheet_name, QL3, "; note of A1 left out; sheet name left out"},
        {"note", note_and_sheet_name, WK1, "; note of A1 left out; sheet name left out"},
        {"note", note_and_sheet_name, WKS, "; note of A1 left out; sheet name left out"},
        {"note", note_and_sheet_name, XLS4, "; sheet name left out"},
        {"note", note_and_sheet_name, XLS7, ""},
        {"note", note_and_sheet_name, WK3, "; note of A1 left out"},
        {"two", two_sheets, QL4, ""},
        {"two", two_sheets, QL3, "; sheet 2 of 2 not saved"},
        {"two", two_sheets, WK1, "; sheet 2 of 2 not saved"},
        {"two", two_sheets, XLS4, "; sheet 2 of 2 not saved"},
        {"two", two_sheets, XLS7, ""},
        {"two", two_sheets, WK3, ""},
        {"names", names, QL4, ""},
        {"names", names, QL3, "; sheet 2 of 2 not saved; name ACROSS left out"},
        {"names", names, WK1, "; sheet 2 of 2 not saved; name ACROSS left out"},
        {"names", names, XLS4, "; sheet 2 of 2 not saved; name ACROSS left out"},
        {"names", names, WK3, ""},
        {"cyrillic", cyrillic, QL4, ""},
        {"cyrillic", cyrillic, WK1, "; characters became \"?\": 3"},
        {"cyrillic", cyrillic, WK3, "; characters became \"?\": 3"},
        {"comment", comment, QL4, ""},
        {"comment", comment, QL3, ""},
        {"comment", comment, WK1, "; 1 cell differs in the file: Cell C1, comment left out: note"},
        {"comment", comment, WKS, "; 1 cell differs in the file: Cell C1, comment left out: note"},
        {"comment", comment, XLS4, "; 1 cell differs in the file: Cell C1, comment left out: note"},
        {"comment", comment, XLS7, "; 1 cell differs in the file: Cell C1, comment left out: note"},
        {"comment", comment, WK3, "; 1 cell differs in the file: Cell C1, comment left out: note"},
        {"references", reference_list, QL4, ""},
        {"references", reference_list, QL3, ""},
        {"references", reference_list, WK1, "; 1 cell differs in the file: Cell C1, reference list left out: B1"},
        {"references", reference_list, WKS, "; 1 cell differs in the file: Cell C1, reference list left out: B1"},
        {"references", reference_list, XLS4, "; 1 cell differs in the file: Cell C1, reference list left out: B1"},
        {"references", reference_list, XLS7, "; 1 cell differs in the file: Cell C1, reference list left out: B1"},
        {"references", reference_list, WK3, "; 1 cell differs in the file: Cell C1, reference list left out: B1"},
        {"constraint", constraint, QL4, ""},
        {"constraint", constraint, QL3, ""},
        {"constraint", constraint, WK1, "; 1 cell differs in the file: Cell C1, constraint left out: A1>100"},
        {"constraint", constraint, WKS, "; 1 cell differs in the file: Cell C1, constraint left out: A1>100"},
        {"constraint", constraint, XLS4, "; 1 cell differs in the file: Cell C1, constraint left out: A1>100"},
        {"constraint", constraint, XLS7, "; 1 cell differs in the file: Cell C1, constraint left out: A1>100"},
        {"constraint", constraint, WK3, "; 1 cell differs in the file: Cell C1, constraint left out: A1>100"},
        {"graph", graph, QL4, ""},
        {"graph", graph, QL3, ""},
        {"graph", graph, WK1, "; graph Sales left out"},
        {"graph", graph, WKS, "; graph Sales left out"},
        {"graph", graph, XLS4, "; graph Sales left out"},
        {"graph", graph, XLS7, "; graph Sales left out"},
        {"graph", graph, WK3, "; graph Sales left out"},
        {"chart", chart_cell, QL4, ""},
        {"chart", chart_cell, QL3, ""},
        {"chart", chart_cell, WK1, "; graph Sales left out; chart cell E2 left out"},
        {"chart", chart_cell, WKS, "; graph Sales left out; chart cell E2 left out"},
        {"chart", chart_cell, XLS4, "; graph Sales left out; chart cell E2 left out"},
        {"chart", chart_cell, XLS7, "; graph Sales left out; chart cell E2 left out"},
        {"chart", chart_cell, WK3, "; graph Sales left out; chart cell E2 left out"},
        {"picture", picture, QL4, ""},
        {"picture", picture, QL3, "; picture cell D8 left out"},
        {"picture", picture, WK1, "; picture cell D8 left out"},
        {"picture", picture, WKS, "; picture cell D8 left out"},
        {"picture", picture, XLS4, "; picture cell D8 left out"},
        {"picture", picture, XLS7, "; picture cell D8 left out"},
        {"picture", picture, WK3, "; picture cell D8 left out"},
        {"overlays", overlays, QL4, ""},
        {"overlays", overlays, QL3, "; 2 overlays left out"},
        {"overlays", overlays, WK1, "; 2 overlays left out"},
        {"overlays", overlays, WKS, "; 2 overlays left out"},
        {"overlays", overlays, XLS4, "; 2 overlays left out"},
        {"overlays", overlays, XLS7, "; 2 overlays left out"},
        {"overlays", overlays, WK3, "; 2 overlays left out"},
        {"hidden", hidden, QL4, ""},
        {"hidden", hidden, QL3, "; hidden rows shown in the file: 3; hidden columns shown in the file: 1"},
        {"hidden", hidden, WK1, "; hidden rows shown in the file: 3; hidden columns shown in the file: 1"},
        {"hidden", hidden, WKS, "; hidden rows shown in the file: 3; hidden columns shown in the file: 1"},
        {"hidden", hidden, XLS4, ""},
        {"hidden", hidden, XLS7, ""},
        {"hidden", hidden, WK3, "; hidden rows shown in the file: 3; hidden columns shown in the file: 1"},
        {"second", on_the_second_sheet, QL4, ""},
        {"second", on_the_second_sheet, QL3, "; sheet 2 of 2 not saved"},
        {"second", on_the_second_sheet, WK1, "; sheet 2 of 2 not saved"},
        {"second", on_the_second_sheet, WKS, "; sheet 2 of 2 not saved"},
        {"second", on_the_second_sheet, XLS4, "; sheet 2 of 2 not saved"},
        {"second", on_the_second_sheet, XLS7, "; picture cell Sheet2!D8 left out; 2 overlays left out"},
        {"second", on_the_second_sheet, WK3,
         "; picture cell Sheet2!D8 left out; 2 overlays left out; hidden rows shown in the file: 3; "
         "hidden columns shown in the file: 1"},
    };
    // A workbook not modified before (just opened, then saved under
    // another name) is marked modified by a save that leaves part out.
    for (const auto& c : cases)
        for (int modified_before : {1, 0}) {
            const std::string file = path(std::string(c.workbook) + extension(c.format));
            SCOPED_TRACE(file + (modified_before ? " modified" : " not modified"));
            const int workbook = create_workbook();
            ASSERT_TRUE(set_cell_number(workbook, 1, 1, 0, 1.0, nullptr));
            ASSERT_TRUE(set_cell_text(workbook, 1, 1, 1, "text", nullptr));
            c.fill(workbook);
            workbook_by_number(workbook)->modified = modified_before;
            begin_changed_cells(workbook);
            EXPECT_EQ(save(workbook, c.format, file), 1);
            EXPECT_EQ(saved_message(file.c_str()), "sheet saved to " + file + c.lacks);
            EXPECT_EQ(save_was_whole(), *c.lacks == '\0');
            EXPECT_EQ(workbook_by_number(workbook)->modified, *c.lacks ? 1 : 0);
            free_workbook(workbook);
            select_charset(1);
        }
}

// A peer's file holds a formula without its constraint, reference list
// and comment: the formula itself is written and reads back computing the
// same value (a constraint no longer makes it go out as its text), each
// cell is counted with the parts it lost, and the first named by them.
TEST_F(SavesLeftOut, AFormulaGoesWithoutThePartsItsFileCannotHold) {
    const struct {
        const char* formula;
        const char* read_back;
    } cells[] = {
        {"=A1*2;A1>100", "=A1*2"},
        {"=A1+1\\B1", "=A1+1"},
        {"=A1-1//note", "=A1-1"},
        {"=A1*3;A1<0\\B1,B2// all three", "=A1*3"},
    };
    for (Format format : {WK1, XLS4, XLS7, WK3}) {
        const std::string file = path(std::string("parts") + extension(format));
        SCOPED_TRACE(file);
        const int workbook = create_workbook();
        ASSERT_TRUE(set_cell_number(workbook, 1, 1, 0, 5.0, nullptr));
        int row = 2;
        for (const auto& c : cells)
            ASSERT_TRUE(set_cell_formula(workbook, 1, row++, 0, 1, c.formula, nullptr, nullptr));
        recalc_workbook(workbook);
        begin_changed_cells(workbook);
        ASSERT_EQ(save(workbook, format, file), 1);
        EXPECT_EQ(changed_cell_count(), 4);
        EXPECT_EQ(first_changed_cell(), "Cell A2, constraint left out: A1>100");
        EXPECT_EQ(workbook_by_number(workbook)->modified, 1);

        const int again = create_workbook();
        const int read = format == WK1   ? read_wk1_file(again, file.c_str())
                         : format == WK3 ? read_wk3_file(again, file.c_str())
                                         : Xlsread(again, file.c_str(), 0);
        ASSERT_EQ(read, 1);
        row = 2;
        for (const auto& c : cells) {
            SCOPED_TRACE(c.formula);
            const CellRecord* cell = find_cell(again, 1, row, 0);
            const CellRecord* was = find_cell(workbook, 1, row++, 0);
            ASSERT_NE(cell, nullptr);
            ASSERT_NE(cell_formula(cell), nullptr);
            EXPECT_STREQ(cell_edit_text(again, cell), c.read_back);
            ASSERT_EQ(cell_value_form(cell), VALUE_NUMBER);
            EXPECT_EQ(cell->value.number, was->value.number);
        }
        free_workbook(again);
        free_workbook(workbook);
    }
    // The cell of all three names each.
    const int workbook = create_workbook();
    ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 0, 1, cells[3].formula, nullptr, nullptr));
    const CellRecord* cell = find_cell(workbook, 1, 1, 0);
    EXPECT_EQ(formula_parts_left_out(workbook, cell),
              "constraint left out: A1<0, reference list left out: B1,B2, comment left out: all three");
    free_workbook(workbook);
}

// Notes are counted with the first of them named; the cells a format
// writes otherwise come first in the message, then what it lacks.
TEST_F(SavesLeftOut, CountsComeWithTheFirstNamed) {
    const int workbook = create_workbook();
    ensure_sheet_count(workbook, 2);
    ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 0, 1, "=Sheet2!A1*2", nullptr, nullptr));
    set_note(workbook, 1, 4, 2, "later", 0);
    set_note(workbook, 1, 2, 1, "first", 0);
    set_note(workbook, 2, 1, 0, "on the sheet not saved", 0);
    const std::string file = path("counted.wk1");
    begin_changed_cells(workbook);
    int written = 0;
    EXPECT_EQ(save_wk1_file(workbook, file.c_str(), 1, &written), 0);
    EXPECT_EQ(written, 1);
    const std::string message = saved_message(file.c_str());
    char head[1024];
    expand_message(head, sizeof head, SAVE_CHANGED_CELL, file.c_str(), 1);
    EXPECT_EQ(message.rfind(std::string(head) + " Cell A1, ", 0), 0u) << message;
    const std::string lacks = "; sheet 2 of 2 not saved; 2 notes left out, the first of B2";
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), lacks.size())), lacks) << message;
    EXPECT_EQ(workbook_by_number(workbook)->modified, 1);
    free_workbook(workbook);
}

// The cell named first is the first by place, whatever order the writer
// meets the cells in: the Excel writer writes the formulas after the
// constants, in the order they were entered.
TEST_F(SavesLeftOut, TheFirstCellNamedIsTheTopLeftOne) {
    const int workbook = create_workbook();
    ASSERT_TRUE(set_cell_formula(workbook, 1, 7, 0, 1, "=6&3", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(workbook, 1, 2, 1, 1, "=2^3", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(workbook, 1, 2, 0, 1, "=@STRLEN(\"a\")", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(workbook, 1, 1, 2, 1, "=1+1", nullptr, nullptr));
    const std::string file = path("order.xls");
    begin_changed_cells(workbook);
    ASSERT_EQ(save(workbook, XLS4, file), 1);
    EXPECT_EQ(changed_cell_count(), 3);
    EXPECT_EQ(first_changed_cell().rfind("Cell A2, ", 0), 0u) << first_changed_cell();
    free_workbook(workbook);
}

}  // namespace

namespace {

// A file of one sheet holds no other sheet: each formula of the sheet that
// reads another sheet's cells, directly, through a name lying there or
// through a range across sheets, goes out as its text and is counted; the
// formulas reading their own sheet (also written with its name, which a
// version-4 file must write as its first sheet's) read back with the
// values the workbook showed. Sheet 2 saved alone in both versions.
TEST_F(SavesLeftOut, OneSheetFileCountsTheFormulasReadingAnotherSheet) {
    wb->sheet_naming = 2;
    set_sheet_name(book, 1, "Data");
    set_sheet_name(book, 2, "Sums");
    ASSERT_TRUE(set_cell_number(book, 1, 4, 0, 30, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 4, 0, 7, nullptr));
    RangeRef stuff;
    ASSERT_TRUE(parse_range(book, "Data!A1..Data!A4", 2, &stuff));
    ASSERT_EQ(define_range_name(book, "Stuff", stuff), 1);
    RangeRef own;
    ASSERT_TRUE(parse_range(book, "A1..A4", 2, &own));
    ASSERT_EQ(define_range_name(book, "Own", own), 1);
    const struct {
        const char* formula;
        double value;
        bool counted;  // reads another sheet: saved as its text
    } cells[] = {
        {"=Data!A4*2", 60, true},          {"=SUM(Stuff)", 30, true}, {"=SUM(Data!A4..Sums!A4)", 37, true},
        {"=$Sums!A4*3", 21, false},        {"=Sums!$A$4+A4", 14, false}, {"=SUM(Own)+1", 8, false},
    };
    int row = 5;
    for (const auto& c : cells) ASSERT_TRUE(set_cell_formula(book, 2, row++, 1, 2, c.formula, nullptr, nullptr));
    recalc_workbook(book);
    // The version-5 file of one sheet (of no save command) counts the same.
    for (int type : {6, 3}) {
        const std::string file = path(type == 3 ? "sums.ql3" : "sums.ql4");
        SCOPED_TRACE(file);
        wb->modified = 1;
        begin_changed_cells(book);
        ASSERT_EQ(write_native_file(book, file.c_str(), type, 2), 1);
        EXPECT_EQ(changed_cell_count(), 3);
        EXPECT_EQ(first_changed_cell(), "Cell B5, formula saved as text: refers to another sheet's cells: Data!A4");
        // The name lying on the first sheet goes with it: no name left out.
        const std::string message = saved_message(file.c_str());
        EXPECT_NE(message.find("; sheet 1 of 3 not saved; sheet 3 of 3 not saved"), std::string::npos) << message;
        EXPECT_EQ(message.find("name Stuff"), std::string::npos) << message;
        EXPECT_EQ(wb->modified, 1);
    }

    // The file loads onto sheet 1.
    const int again = create_workbook();
    ASSERT_EQ(read_native_file(again, path("sums.ql3").c_str()), 1);
    // Every formula computed again from what it reads in the file.
    set_recalc_method(again, RECALC_NATURAL_ORDER);
    recalc_now(again);
    int at_row = 5;
    for (const auto& c : cells) {
        SCOPED_TRACE(c.formula);
        const CellRecord* cell = find_cell(again, 1, at_row, 1);
        const CellRecord* was = find_cell(book, 2, at_row++, 1);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell_value_form(was), VALUE_NUMBER);
        EXPECT_EQ(was->value.number, c.value);
        if (c.counted) {
            char text[512];
            EXPECT_EQ(cell_formula(cell), nullptr);
            EXPECT_STREQ(copy_cell_text(cell, text, sizeof text), cell_edit_text(book, was));
        } else {
            ASSERT_NE(cell_formula(cell), nullptr);
            ASSERT_EQ(cell_value_form(cell), VALUE_NUMBER);
            EXPECT_EQ(cell->value.number, c.value);
        }
    }
    free_workbook(again);
    const std::string text = read_file_text(path("sums.ql3"));
    EXPECT_NE(text.find("/Own\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/Stuff\n"), std::string::npos) << text;
}

}  // namespace
