// The cell selection and the X PRIMARY selection: selecting by pointer and
// keys, what is repainted, Reselect; the owner's answers read by xclip; text
// from another program and cells from another instance pasted with the
// middle button, each as one undo step.
#include "tests/window/sheet_fixture.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio/native_writer.h"
#include "fileio/text_export.h"
#include "formula/expr_print.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "tests/support/program_runner.h"
#include "window/cutpaste.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/selection.h"

namespace {

class Clipboard : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        focus_pane();
        char pattern[] = "/tmp/qell-clipboard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) {
            std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
        SheetTest::TearDown();
    }

    Window primary_owner() { return XGetSelectionOwner(display_, XA_PRIMARY); }
    Window our_shell() { return XtWindow(window_->shell); }
    std::string message_line() {
        char* text = XmTextGetString(window_->messageText);
        std::string result = text ? text : "";
        XtFree(text);
        return result;
    }
    // Runs a program that talks to this process's windows; they handle
    // events until it ends.
    ProgramRun converse(const std::vector<std::string>& command) {
        ProgramRun run = start_command(command);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartWaitSeconds);
        bool ended = false;
        while (!(ended = poll_for_exit(&run, 0.005)) && std::chrono::steady_clock::now() < end) settle();
        EXPECT_TRUE(ended) << command[0] << " did not end within " << kStartWaitSeconds << " s";
        finish_program(&run);
        return run;
    }
    ProgramRun xclip_out(const char* target) {
        return converse({"xclip", "-o", "-selection", "primary", "-t", target});
    }
    // Waits until the condition holds, handling events; false after
    // kStartWaitSeconds.
    template <typename Condition>
    bool wait_for(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartWaitSeconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            settle(10);
        }
        return true;
    }
    std::string text_at(int row, int column) {
        CellRecord* c = find_cell(book(), 1, row, column);
        char out[256];
        return c ? copy_cell_text(c, out, sizeof out) : "<none>";
    }
    double value_at(int row, int column) {
        CellValue v{};
        get_cell_value(book(), 1, row, column, &v);
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return v.form == VALUE_NUMBER ? v.number : -999;
    }
    std::string formula_at(int row, int column) {
        CellRecord* c = find_cell(book(), 1, row, column);
        if (!c || !cell_formula(c)) return "<none>";
        char out[256];
        print_formula(book(), 1, cell_formula(c), out, sizeof out);
        return out;
    }
    RangeRef selection() const { return window_->selection; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(Clipboard, PressDragShiftClickAndShiftArrowsSelectAndOwnPrimary) {
    click_cell(2, 1);
    click_cell(4, 3, 1, {XK_Shift_L});
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(selection().row1, 2);
    EXPECT_EQ(selection().col1, 1);
    EXPECT_EQ(selection().row2, 4);
    EXPECT_EQ(selection().col2, 3);
    EXPECT_EQ(primary_owner(), our_shell());
    EXPECT_EQ(message_line(), "B2..D4 selected");

    // A press drops it; a drag makes a new one.
    click_cell(1, 0);
    EXPECT_FALSE(window_->selection_active);
    pointer_to(view_->main_pane.widget, cell_x(0) + 5, cell_y(1) + 5);
    button(1, true);
    pointer_to(view_->main_pane.widget, cell_x(1) + 5, cell_y(2) + 5);
    pointer_to(view_->main_pane.widget, cell_x(2) + 5, cell_y(3) + 5);
    button(1, false);
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(selection().row2, 3);
    EXPECT_EQ(selection().col2, 2);

    goto_cell(view_, 5, 5);
    key(XK_Right, {XK_Shift_L});
    key(XK_Down, {XK_Shift_L});
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(selection().row1, 5);
    EXPECT_EQ(selection().col1, 5);
    EXPECT_EQ(selection().row2, 6);
    EXPECT_EQ(selection().col2, 6);

    clear_selection(window_);
    settle();
    EXPECT_EQ(primary_owner(), static_cast<Window>(None)) << "nobody owns PRIMARY once the selection is cleared";
    EXPECT_EQ(message_line(), "");
}

// Of the two ends of each axis the one nearer the new cell moves; on a tie,
// or inside a selection of at most two steps, the one at the cursor.
struct Extension {
    const char* name;
    int cursor_row, cursor_column;
    int to_row, to_column;
    int row1, column1, row2, column2;
};

class ExtendSelection : public Clipboard, public ::testing::WithParamInterface<Extension> {};

TEST_P(ExtendSelection, MovesTheRightEnd) {
    const Extension& e = GetParam();
    select_range(window_, 1, 2, 1, 1, 4, 3);  // B2..D4
    set_view_cursor(view_, e.cursor_row, e.cursor_column);
    extend_selection(window_, 1, e.to_row, e.to_column);
    EXPECT_EQ(selection().row1, e.row1);
    EXPECT_EQ(selection().col1, e.column1);
    EXPECT_EQ(selection().row2, e.row2);
    EXPECT_EQ(selection().col2, e.column2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtendSelection,
                         ::testing::Values(Extension{"Outward", 2, 1, 6, 6, 2, 1, 6, 6},
                                           Extension{"InsideFromTheCursorEnd", 2, 1, 3, 2, 3, 2, 4, 3},
                                           Extension{"InsideFromTheOtherEnd", 4, 3, 3, 2, 2, 1, 3, 2},
                                           Extension{"BeforeTheFirst", 4, 3, 1, 0, 1, 0, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clipboard, ExtendingByOneColumnRepaintsOnlyTheNewStrip) {
    select_range(window_, 1, 3, 2, 1, 3, 2);  // C3
    goto_cell(view_, 8, 6);
    select_range(window_, 1, 3, 2, 1, 3, 2);
    settle();
    // Marks drawn straight onto the pane: a repaint of a cell erases its mark.
    GC gc = XCreateGC(display_, XtWindow(view_->main_pane.widget), 0, nullptr);
    XSetForeground(display_, gc, palette(4));
    auto mark = [&](int row, int column) {
        XFillRectangle(display_, XtWindow(view_->main_pane.widget), gc, cell_x(column) + cell_width(column) / 2,
                       cell_y(row) + 3, 3, 3);
    };
    auto marked = [&](int row, int column) {
        return pixel(view_->main_pane.widget, cell_x(column) + cell_width(column) / 2 + 1, cell_y(row) + 4) ==
               palette(4);
    };
    for (int column : {1, 2, 3, 4}) mark(3, column);
    mark(2, 3);
    XFreeGC(display_, gc);
    XSync(display_, False);
    extend_selection(window_, 1, 3, 3);
    settle();
    EXPECT_TRUE(marked(3, 2)) << "the cell that stays selected is not repainted";
    EXPECT_FALSE(marked(3, 3)) << "the new strip is";
    EXPECT_TRUE(marked(3, 1));
    EXPECT_TRUE(marked(3, 4));
    EXPECT_TRUE(marked(2, 3));
}

TEST_F(Clipboard, ReselectShowsTheLastSelectionWithTheCursorAtItsSecondCorner) {
    select_range(window_, 1, 2, 1, 1, 5, 3);
    clear_selection(window_);
    EXPECT_FALSE(window_->selection_active);
    restore_selection(window_);
    settle();
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(selection().row2, 5);
    EXPECT_EQ(view_->cursor_row, 5);
    EXPECT_EQ(view_->cursor_column, 3);
    EXPECT_EQ(primary_owner(), our_shell());
}

TEST_F(Clipboard, OwnerAnswersTargetsTextAndCells) {
    label(1, 0, "Name");
    CellAttributes fixed = {};
    fixed.format = NUMBER_FORMAT_FIXED;
    fixed.places = 2;
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 1, 12.5, &fixed));
    label(2, 0, "Total");
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 1, 1, "=B1*2", nullptr, nullptr));
    redraw();

    select_range(window_, 1, 1, 0, 1, 1, 1);  // one row
    ProgramRun targets = xclip_out("TARGETS");
    EXPECT_EQ(targets.status, 0) << targets.err;
    for (const char* name : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "QL_CELLS", "QL4_CELLS"})
        EXPECT_NE(targets.out.find(std::string(name) + "\n"), std::string::npos) << name << " in " << targets.out;

    char* laid_out = format_range_as_text(book(), selection());
    const std::string expected(laid_out);
    QLfree(laid_out);
    ASSERT_FALSE(expected.empty());
    ProgramRun one_row = xclip_out("STRING");
    EXPECT_EQ(one_row.status, 0) << one_row.err;
    EXPECT_EQ(one_row.out + "\n", expected) << "one row has no final line break";
    EXPECT_NE(one_row.out.find("Name"), std::string::npos);
    EXPECT_NE(one_row.out.find("12.50"), std::string::npos);

    select_range(window_, 1, 1, 0, 1, 2, 1);
    ProgramRun two_rows = xclip_out("STRING");
    EXPECT_EQ(two_rows.out.back(), '\n');
    EXPECT_NE(two_rows.out.find("Total"), std::string::npos) << two_rows.out;

    ProgramRun cells = xclip_out("QL4_CELLS");
    EXPECT_EQ(cells.status, 0);
    EXPECT_EQ(cells.out.rfind("0::QLV4.0\nX::A1..B2\n", 0), 0u) << cells.out;
    EXPECT_NE(cells.out.find("=B1*2"), std::string::npos);
    EXPECT_EQ(cells.out.back(), '\0') << "the length counts the terminating zero";
    ProgramRun older = xclip_out("QL_CELLS");
    EXPECT_EQ(older.out.rfind("0::QL4.0\nX::A1..B2\n", 0), 0u) << older.out;

    // A row of empty cells lays out as nothing: the empty text, not a
    // length of -1.
    select_range(window_, 1, 7, 0, 1, 7, 3);
    ProgramRun empty = xclip_out("STRING");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");

    // The older cells format holds one sheet: a selection over two is
    // refused, and so is a target the owner does not know.
    set_quiet_error_reporting(1);
    select_range(window_, 1, 1, 0, 2, 1, 0);
    EXPECT_NE(xclip_out("QL_CELLS").status, 0);
    EXPECT_EQ(last_reported_message(), QL4_TOO_MANY_SHEETS);
    set_quiet_error_reporting(0);
    EXPECT_NE(xclip_out("text/html").status, 0);
}

TEST_F(Clipboard, TextOfAnotherProgramBecomesCellsInOneUndoStep) {
    set_import_whitespace_threshold(book(), 100);
    select_range(window_, 1, 1, 0, 1, 1, 0);
    const std::string file = path("text");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("Tea   1.50\nCake  (2.25)\n", out);
    fclose(out);
    ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", "primary", file});
    EXPECT_TRUE(wait_for([&] { return primary_owner() != None && primary_owner() != our_shell(); }));
    EXPECT_TRUE(wait_for([&] { return !window_->selection_active; })) << "losing PRIMARY clears the selection";

    label(4, 2, "old");
    click_cell(3, 1, 2);
    EXPECT_TRUE(wait_for([&] { return find_cell(book(), 1, 4, 2) && value_at(4, 2) == -2.25; }));
    finish_program(&xclip);
    EXPECT_EQ(text_at(3, 1), "Tea");
    EXPECT_EQ(value_at(3, 2), 1.5);
    EXPECT_EQ(text_at(4, 1), "Cake");
    CellAttributes a = {};
    cell_attributes(book(), 1, 4, 2, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_COMMA);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(undo_step_count(book()), 1);
    EXPECT_EQ(top_undo_kind(book()), UNDO_PASTE);

    undo_last_step(book(), 1);
    EXPECT_EQ(find_cell(book(), 1, 3, 1), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 3, 2), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 4, 1), nullptr);
    EXPECT_EQ(text_at(4, 2), "old") << "the cell the paste replaced is back";
}

// UTF-8 text that begins with a byte-order mark (as some programs copy a
// file's text) is pasted without it: no "?" before the first word, no
// warning of characters the set cannot hold.
TEST_F(Clipboard, AByteOrderMarkBeginningPastedTextIsDropped) {
    set_import_whitespace_threshold(book(), 100);
    const std::string file = path("marked");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("\xef\xbb\xbfName   caf\xc3\xa9\n", out);
    fclose(out);
    ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", "primary", "-t", "UTF8_STRING", file});
    EXPECT_TRUE(wait_for([&] { return primary_owner() != None && primary_owner() != our_shell(); }));
    set_message_line(window_, "");
    click_cell(3, 1, 2);
    EXPECT_TRUE(wait_for([&] { return find_cell(book(), 1, 3, 2) != nullptr; }));
    finish_program(&xclip);
    EXPECT_EQ(text_at(3, 1), "Name");
    EXPECT_EQ(text_at(3, 2), "caf\xe9");
    EXPECT_EQ(message_line().find(message_text(CHARSET_REPLACED)), std::string::npos) << message_line();
}

// Text with tabs, as other programs copy a block of cells, is one cell per
// field: a field with blanks stays whole, a short row leaves the cells
// right of it alone, and nothing right of the widest row changes. Undo
// brings back every cell as it was.
TEST_F(Clipboard, TextWithTabsIsOneCellPerFieldAndChangesOnlyThoseCells) {
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 7, 1, "=1+1", nullptr, nullptr));  // H2
    label(3, 7, "beside");                                                            // H3
    label(4, 6, "under");                                                             // G4
    label(3, 5, "old");                                                               // F3
    const std::string file = path("tabs");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("Product\tNote\nTea\tgreen tea\n(1,234.50)\n", out);
    fclose(out);
    ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", "primary", file});
    EXPECT_TRUE(wait_for([&] { return primary_owner() != None && primary_owner() != our_shell(); }));
    click_cell(2, 5, 2);  // F2
    EXPECT_TRUE(wait_for([&] { return find_cell(book(), 1, 4, 5) != nullptr; }));
    finish_program(&xclip);
    EXPECT_EQ(text_at(2, 5), "Product");
    EXPECT_EQ(text_at(2, 6), "Note");
    EXPECT_EQ(text_at(3, 5), "Tea");
    EXPECT_EQ(text_at(3, 6), "green tea");
    EXPECT_EQ(value_at(4, 5), -1234.5);
    CellAttributes a = {};
    cell_attributes(book(), 1, 4, 5, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_COMMA);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(text_at(4, 6), "under") << "the short last row leaves G4 alone";
    EXPECT_EQ(formula_at(2, 7), "=1+1") << "H2 lies right of every field";
    EXPECT_EQ(value_at(2, 7), 2);
    EXPECT_EQ(text_at(3, 7), "beside");
    EXPECT_EQ(top_undo_kind(book()), UNDO_PASTE);

    undo_last_step(book(), 1);
    EXPECT_EQ(find_cell(book(), 1, 2, 5), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 3, 6), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 4, 5), nullptr);
    EXPECT_EQ(text_at(3, 5), "old");
    EXPECT_EQ(text_at(4, 6), "under") << "a cell inside the span that no field covered is kept by the undo";
    EXPECT_EQ(formula_at(2, 7), "=1+1");
}

// Cells offered by any program arrive as bytes of a given length, without
// a terminating zero; a text the reader refuses is reported and changes
// nothing.
struct OfferedCells {
    const char* name;
    const char* text;
    int message;  // reported, 0 when pasted
};

class CellsOfAnotherProgram : public Clipboard, public ::testing::WithParamInterface<OfferedCells> {};

TEST_P(CellsOfAnotherProgram, ArePastedByTheirLengthOrRefused) {
    const OfferedCells& offered = GetParam();
    const std::string file = path("cells");
    FILE* out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs(offered.text, out);
    fclose(out);
    label(3, 2, "old");
    ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", "primary", "-t", "QL4_CELLS", file});
    EXPECT_TRUE(wait_for([&] { return primary_owner() != None && primary_owner() != our_shell(); }));
    set_quiet_error_reporting(1);
    click_cell(3, 2, 2);  // C3
    const bool done = wait_for([&] { return offered.message ? error_was_reported() != 0 : value_at(3, 2) == 7; });
    const int reported = last_reported_message();
    set_quiet_error_reporting(0);
    finish_program(&xclip);
    EXPECT_TRUE(done);
    if (offered.message) {
        EXPECT_EQ(reported, offered.message);
        EXPECT_EQ(text_at(3, 2), "old");
        EXPECT_EQ(undo_step_count(book()), 0);
    } else {
        EXPECT_EQ(formula_at(3, 3), "=C3*2");
        EXPECT_EQ(value_at(3, 3), 14);
        EXPECT_EQ(top_undo_kind(book()), UNDO_PASTE);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CellsOfAnotherProgram,
                         ::testing::Values(OfferedCells{"Pasted", "0::QLV4.0\nX::A1..B1\nCn@A1::=7\nCf@B1::=A1*2\n", 0},
                                           OfferedCells{"NoHeader", "hello", QL3_NOT},
                                           OfferedCells{"BadRange", "0::QLV4.0\nX::nowhere\n", QL3_REC_DECODE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The real program started on a file shares PRIMARY with this process.
TEST_F(Clipboard, CellsOfAnotherInstancePasteWithFormulasAndAttributes) {
    // The other instance's workbook: A1 bold 1, B1 =A1*2 with two places,
    // A2 a label, B2 =B1+A1.
    const int other = create_workbook();
    apply_settings_to_book(window_, other);
    CellAttributes bold = {}, fixed = {};
    bold.font_style = FONT_STYLE_BOLD;
    fixed.format = NUMBER_FORMAT_FIXED;
    fixed.places = 2;
    ASSERT_TRUE(set_cell_number(other, 1, 1, 0, 1, &bold));
    ASSERT_TRUE(set_cell_formula(other, 1, 1, 1, 1, "=A1*2", &fixed, nullptr));
    ASSERT_TRUE(set_cell_text(other, 1, 2, 0, "label", nullptr));
    ASSERT_TRUE(set_cell_formula(other, 1, 2, 1, 1, "=B1+A1", nullptr, nullptr));
    const std::string file = path("other.ql4");
    ASSERT_EQ(write_native_file(other, file.c_str(), 6, 0), 1);
    free_workbook(other);

    const std::string instance = "qellother" + std::to_string(getpid());
    ProgramRun program = start_program({"-name", instance, "-geometry", "+600+520", file}, true);
    Window shell = wait_for_shell(display_, &program, instance, nullptr);
    ASSERT_NE(shell, 0u) << program.err;
    // The file is read once the window is up: its name in the title says
    // it has been.
    ASSERT_EQ(window_title(display_, shell, file), file);
    // The title is set while the program still lays out and paints its
    // window; the drag waits until it has done so and sits waiting, so
    // that the pane lies where its cells are reckoned to be.
    ASSERT_TRUE(wait_until_program_idle(program)) << "the other instance is still busy";
    // A drag from A1 to B2 of its pane. Both windows are laid out alike, so
    // its cells stand where this window's stand relative to the shell.
    // (Keys would do too, but a program still busy drops motion keys queued
    // behind another key.)
    int pane_x = 0, pane_y = 0, shell_x = 0, shell_y = 0;
    Window child;
    XTranslateCoordinates(display_, XtWindow(view_->main_pane.widget), our_shell(), 0, 0, &pane_x, &pane_y, &child);
    XTranslateCoordinates(display_, shell, DefaultRootWindow(display_), 0, 0, &shell_x, &shell_y, &child);
    auto pointer_at_cell = [&](int row, int column) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_),
                             shell_x + pane_x + cell_x(column) + cell_width(column) / 2,
                             shell_y + pane_y + cell_y(row) + cell_height(row) / 2, CurrentTime);
        settle();
    };
    pointer_at_cell(1, 0);
    button(1, true);
    pointer_at_cell(1, 1);
    pointer_at_cell(2, 1);
    button(1, false);
    EXPECT_TRUE(wait_for([&] { return primary_owner() == shell; })) << "the other instance owns PRIMARY";
    std::string offered;
    EXPECT_TRUE(wait_for([&] {
        offered = xclip_out("QL4_CELLS").out;
        return offered.rfind("0::QLV4.0\nX::A1..B2\n", 0) == 0;
    })) << "it has selected A1..B2; it offers:\n"
        << offered;

    click_cell(5, 2, 2);  // C5
    EXPECT_TRUE(wait_for([&] { return find_cell(book(), 1, 6, 3) != nullptr; }))
        << "nothing pasted; the message line says: " << message_line();
    finish_program(&program);
    EXPECT_EQ(value_at(5, 2), 1);
    EXPECT_EQ(formula_at(5, 3), "=C5*2");
    EXPECT_EQ(value_at(5, 3), 2);
    EXPECT_EQ(text_at(6, 2), "label");
    EXPECT_EQ(formula_at(6, 3), "=D5+C5");
    EXPECT_EQ(value_at(6, 3), 3);
    CellAttributes a = {};
    cell_attributes(book(), 1, 5, 2, &a);
    EXPECT_EQ(a.font_style, FONT_STYLE_BOLD);
    cell_attributes(book(), 1, 5, 3, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(top_undo_kind(book()), UNDO_PASTE);

    undo_last_step(book(), 1);
    for (int row : {5, 6})
        for (int column : {2, 3}) EXPECT_EQ(find_cell(book(), 1, row, column), nullptr) << row << "," << column;
}

}  // namespace
