// Excel files opened in a real main window by format code 4: all
// worksheets with their names, tabs and cells; refusals that leave the
// window's workbook, title and file name as they were; a workbook with more
// worksheets than sheets kept with those that fit. And the real program
// started on an Excel file from the command line.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fileio/compound_file.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/xls_reader.h"
#include "tests/fileio/xls_rich_book.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/view.h"
#include "window/motif-util.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/support/program_runner.h"
#include "tests/window/file_window_fixture.h"
#include "window/fileopen.h"

namespace {

std::string fixture(const char* name) { return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/xls/" + name; }

std::string file_bytes(const std::string& file) {
    std::string out;
    if (FILE* f = fopen(file.c_str(), "rb")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, f)) > 0) out.append(block, got);
        fclose(f);
    }
    return out;
}

void write_bytes(const std::string& file, const std::string& bytes) {
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

class XlsFileWindow : public FileWindowTest {
  protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        report_error(0, 10000, 0, nullptr, 0, nullptr);
    }
    std::string title() {
        char* text = nullptr;
        XtVaGetValues(window_->shell, XmNtitle, &text, nullptr);
        return text ? text : "";
    }
    std::string message_line() {
        char* text = XmTextFieldGetString(window_->messageText);
        std::string result = text;
        XtFree(text);
        return result;
    }
    int tab_count(SheetView* view) {
        int count = 0;
        XtVaGetValues(view->sheet_tabs, XmNitemCount, &count, nullptr);
        return count;
    }
    double number_at(int sheet, int row, int column) {
        CellValue value{};
        CellRecord* cell = get_cell_value(book(), sheet, row, column, &value);
        if (!cell || value.form != VALUE_NUMBER) return -12345;
        return value.number;
    }
};

TEST_F(XlsFileWindow, OpeningShowsEveryWorksheetWithItsTab) {
    const int before = book();
    window_->file_format = FORMAT_XLS;
    const std::string file = fixture("gnumeric_three.xls");
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
    settle(50);
    EXPECT_NE(book(), before);
    EXPECT_EQ(title(), file);
    ASSERT_NE(window_->file_name, nullptr);
    EXPECT_EQ(std::string(window_->file_name), file);
    EXPECT_EQ(wb()->modified, 0);
    ASSERT_EQ(wb()->sheet_count, 3);
    EXPECT_STREQ(wb()->sheets[1].name, "Calc");
    EXPECT_EQ(tab_count(main_view()), 4);  // the three sheets and "New"
    EXPECT_EQ(number_at(1, 6, 1), 3432.75);
    EXPECT_EQ(number_at(2, 4, 0), 2501);
    EXPECT_EQ(wb()->case_order, 2);
    // One worksheet of them, into sheet 1.
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 3), 1);
    EXPECT_EQ(wb()->sheet_count, 1);
    EXPECT_STREQ(wb()->sheets[0].name, "Notes");
    EXPECT_EQ(tab_count(main_view()), 2);
}

TEST_F(XlsFileWindow, RefusedFilesLeaveTheWindowAsItWas) {
    set_cell_number(book(), 1, 3, 2, 99.0, nullptr);
    wb()->modified = 1;
    const int before = book();
    const std::string title_before = title();
    // Plain BIFF5 streams: one cut inside its cell record, one encrypted.
    const std::string bof = std::string("\x09\x08\x08\x00\x00\x05\x05\x00", 8) + std::string(4, '\0');
    const std::string number = std::string("\x03\x02\x0E\x00", 4) + std::string(14, '\0');
    const std::string truncated = bof + number.substr(0, 10);
    const std::string encrypted = bof + std::string("\x2F\x00\x04\x00\x00\x00\x00\x00", 8) + number;
    const struct {
        const char* name;
        std::string bytes;
        const char* dialog;
        const char* line;
    } cases[] = {
        {"text.xls", "only some words\n", "file is not valid XLS format:", nullptr},
        {"truncated.xls", truncated, nullptr, "reading record"},
        {"encrypted.xls", encrypted, nullptr, "file is encrypted and cannot be read"},
    };
    for (const auto& c : cases) {
        const std::string file = path(c.name);
        write_bytes(file, c.bytes);
        window_->file_format = FORMAT_XLS;
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        set_message_line(window_, "");
        EXPECT_EQ(open_file_in_window(window_, file.c_str(), 0), 0) << c.name;
        if (c.dialog) {
            EXPECT_NE(dialog_text().find(c.dialog), std::string::npos) << c.name << ": " << dialog_text();
        }
        if (c.line) {
            EXPECT_NE(message_line().find(c.line), std::string::npos) << c.name << ": " << message_line();
        }
        EXPECT_EQ(book(), before) << c.name;
        EXPECT_EQ(wb()->modified, 1);
        EXPECT_EQ(title(), title_before);
        EXPECT_EQ(window_->file_name, nullptr);
        CellRecord* cell = find_cell(book(), 1, 3, 2);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->value.number, 99.0);
    }
    // The three-sheet file cut short at every 61st byte: read whole or
    // refused with the window's workbook kept.
    const std::string whole = file_bytes(fixture("gnumeric_three.xls"));
    for (size_t at = 0; at < whole.size(); at += 61) {
        write_bytes(path("cut.xls"), whole.substr(0, at));
        window_->file_format = FORMAT_XLS;
        if (open_file_in_window(window_, path("cut.xls").c_str(), 0)) {
            ADD_FAILURE() << "a file cut at " << at << " was read";
            break;
        }
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        ASSERT_EQ(book(), before) << at;
        EXPECT_EQ(find_cell(book(), 1, 3, 2)->value.number, 99.0);
        EXPECT_EQ(title(), title_before);
    }
    // A directory is refused by the type check.
    window_->file_format = FORMAT_XLS;
    EXPECT_EQ(open_file_in_window(window_, dir_.c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("no file specified at end of path name: " + dir_), std::string::npos);
    EXPECT_EQ(book(), before);
}

TEST_F(XlsFileWindow, MoreWorksheetsThanSheetsKeepsThoseThatFit) {
    // Four worksheets in a written compound document.
    auto record = [](unsigned id, const std::string& body) {
        std::string out;
        out += static_cast<char>(id & 0xFF);
        out += static_cast<char>(id >> 8);
        out += static_cast<char>(body.size() & 0xFF);
        out += static_cast<char>(body.size() >> 8);
        return out + body;
    };
    auto bof = [&](int type) { return record(0x0809, std::string("\x00\x05", 2) + static_cast<char>(type) + std::string(5, '\0')); };
    std::string head = bof(5), list, streams;
    size_t position = head.size() + 4 * (4 + 8) + 4;
    for (int i = 0; i < 4; ++i) {
        uint8_t at[4];
        write_u32_le(at, static_cast<uint32_t>(position));
        list += record(0x0085, std::string(reinterpret_cast<char*>(at), 4) + std::string(2, '\0') + "\x01" +
                                   static_cast<char>('A' + i));
        uint8_t value[8];
        write_double_le(value, i + 1);
        std::string sheet = bof(16) + record(0x0203, std::string(6, '\0') + std::string(reinterpret_cast<char*>(value), 8));
        // The first worksheet's A2 holds a NaN, which no cell can take.
        if (i == 0) sheet += record(0x0203, std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\xF8\x7F", 14));
        sheet += record(0x000A, "");
        position += sheet.size();
        streams += sheet;
    }
    const std::string stream = head + list + record(0x000A, "") + streams;
    const std::string file = path("four.xls");
    CompoundFile* out = create_compound_file(file.c_str(), 1);
    ASSERT_NE(out, nullptr);
    const int entry = add_compound_entry(out, "Book", COMPOUND_STREAM);
    write_compound(out, entry, stream.data(), static_cast<long>(stream.size()));
    finish_compound_stream(out, entry);
    ASSERT_EQ(close_compound_file(out), 1);

    window_->file_format = FORMAT_XLS;
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
    // The worksheets left out are told, and so is the cell read otherwise.
    EXPECT_NE(message_line().find("maximum number of sheets"), std::string::npos) << message_line();
    EXPECT_NE(message_line().find("1 cell differs from the file: Cell A!A2, value not kept"), std::string::npos)
        << message_line();
    EXPECT_EQ(wb()->sheet_count, 3);
    EXPECT_EQ(number_at(3, 1, 0), 3);
    EXPECT_EQ(title(), file);
}

// A value no cell can take in a file the reader opens is counted in the
// message line of the window the file then fills, which names the cell
// and why; an open with nothing to report leaves the line empty.
TEST_F(XlsFileWindow, WhatTheReaderReportedStaysInTheMessageLine) {
    auto record = [](unsigned id, const std::string& body) {
        std::string out{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), static_cast<char>(body.size()),
                        static_cast<char>(body.size() >> 8)};
        return out + body;
    };
    const std::string nan_bytes("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8);
    const std::string one_bytes("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
    // A WK1 worksheet: A1 = 1, A2 a NaN.
    const std::string wk1 = record(0, std::string("\x06\x04", 2)) +
                            record(14, std::string("\x7F\x00\x00\x00\x00", 5) + one_bytes) +
                            record(14, std::string("\x7F\x00\x00\x01\x00", 5) + nan_bytes) + record(1, "");
    // A plain BIFF5 worksheet: the same cells.
    const std::string xls = record(0x0809, std::string("\x00\x05\x10\x00", 4) + std::string(4, '\0')) +
                            record(0x0203, std::string(6, '\0') + one_bytes) +
                            record(0x0203, std::string("\x01\x00\x00\x00\x00\x00", 6) + nan_bytes) +
                            record(0x000A, "");
    const struct {
        const char* name;
        std::string bytes;
        int code;
        const char* line;
    } cases[] = {
        {"nan.wk1", wk1, FORMAT_WK1, "1 cell differs from the file: Cell A2, value not kept: real is too long"},
        {"nan.xls", xls, FORMAT_XLS, "1 cell differs from the file: Cell A2, value not kept: IEEE Floating Exception"},
        {"small.xls", file_bytes(fixture("gnumeric_small.xls")), FORMAT_XLS, ""},
    };
    for (const auto& c : cases) {
        write_bytes(path(c.name), c.bytes);
        set_message_line(window_, "before the open");
        ASSERT_EQ(open_file_as(window_, path(c.name).c_str(), c.code, 0), 1) << c.name;
        if (c.line[0]) {
            EXPECT_EQ(number_at(1, 1, 0), 1.0) << c.name;
            EXPECT_NE(message_line().find(c.line), std::string::npos) << c.name << ": " << message_line();
        } else {
            EXPECT_EQ(message_line(), "") << c.name;
        }
    }
}

// The save dispatch writes an Excel file of a window opened from one in
// its own form (code 4, a BIFF4 worksheet), and keeps its name and code.
// A worksheet holds no sheet name: the file's "Small" is said to be left
// out and the workbook stays modified.
TEST_F(XlsFileWindow, SaveOfAnOpenedExcelFileWritesIt) {
    const std::string file = path("small.xls");
    write_bytes(file, file_bytes(fixture("gnumeric_small.xls")));
    window_->file_format = FORMAT_XLS;
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
    set_cell_number(book(), 1, 7, 2, 77.0, nullptr);
    ASSERT_EQ(save_window_workbook(window_, file.c_str(), 1), 1);
    EXPECT_EQ(window_->file_format, FORMAT_XLS);
    EXPECT_EQ(title(), file);
    char saved[1024];
    expand_message(saved, sizeof saved, MSG_SHEET_SAVED, file.c_str(), 0);
    EXPECT_EQ(message_line(), std::string(saved) + "; sheet name left out");
    EXPECT_EQ(wb()->modified, 1);
    // A plain BIFF4 file that reads back.
    EXPECT_EQ(file_bytes(file).substr(0, 2), std::string("\x09\x04", 2));
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
    EXPECT_EQ(number_at(1, 7, 2), 77.0);
    EXPECT_EQ(number_at(1, 2, 1), 2.5);
}

// The rich workbook saved as a BIFF5 workbook (code 7) and as a BIFF4
// worksheet (code 4) from a window whose view has frozen titles: the first
// view comes back with them, and every cell.
TEST_F(XlsFileWindow, SavedWithFrozenTitlesReadsBackWhole) {
    RichBook rich;
    rich.fill(book());
    ASSERT_FALSE(HasFatalFailure());
    SheetView* view = main_view();
    goto_cell(view, 3, 1);
    lock_titles(view);
    goto_cell(view, 60, 4);
    settle(50);
    RangeRef visible, titles;
    int cursor_row = 0, cursor_column = 0, title_rows = 0, title_columns = 0;
    ASSERT_TRUE(get_view_state(book(), 0, &visible, nullptr, &cursor_row, &cursor_column, &title_rows,
                               &title_columns, &titles));
    ASSERT_TRUE(title_rows && title_columns);
    for (int code : {FORMAT_XLS_WORKBOOK, FORMAT_XLS}) {
        SCOPED_TRACE(code);
        const std::string file = path(code == FORMAT_XLS ? "four.xls" : "five.xls");
        window_->file_format = code;
        // The 3000-character note is cut with a report: the file is
        // complete, and the message that stays says what it holds otherwise.
        EXPECT_EQ(save_window_workbook(window_, file.c_str(), 1), 1);
        // (The worksheet also holds a formula of another sheet's cells as
        // its text, counted first.)
        char head[1024];
        expand_message(head, sizeof head, code == FORMAT_XLS ? SAVE_CHANGED_CELLS : SAVE_CHANGED_CELL, file.c_str(),
                       2);
        const std::string line = message_line();
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        if (code == FORMAT_XLS_WORKBOOK) {
            EXPECT_NE(line.find(message_text(SAVE_TEXT_CUT)), std::string::npos) << line;
        }
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        const int read = create_workbook();
        XlsViewState state;
        XlsLoadStatus status;
        EXPECT_EQ(load_xls_file(read, file.c_str(), 0, &state, 0, &status), 1);
        workbook_by_number(read)->sheet_naming = 0;
        EXPECT_EQ(state.known, 1);
        EXPECT_EQ(state.title_rows_first, 1);
        EXPECT_EQ(state.title_rows_last, titles.row2 - titles.row1 + 1);
        EXPECT_EQ(state.title_columns_first, 0);
        EXPECT_EQ(state.title_columns_last, titles.col2 - titles.col1);
        EXPECT_EQ(state.first_row, visible.row1);
        EXPECT_EQ(state.first_column, visible.col1);
        EXPECT_EQ(state.cursor_row, cursor_row);
        EXPECT_EQ(state.cursor_column, cursor_column);
        if (code == FORMAT_XLS_WORKBOOK) {
            EXPECT_EQ(value_positions(read), value_positions(book()));
            for (const auto& [s, row, column] : value_positions(book()))
                EXPECT_EQ(cell_summary(read, s, row, column), cell_summary(book(), s, row, column))
                    << s << " " << cell_address_text(row, column);
            for (const RichCell& cell : rich.cells) expect_attributes(cell, read, cell.sheet);
        }
        free_workbook(read);
    }
}

class ProgramXlsFile : public ProgramInFolder {
  protected:
    ProgramXlsFile() : ProgramInFolder("qellxls", "/tmp/qell-xlsprog-") {}
    const std::string& folder() const { return dir_; }
    void send(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
        XSync(display_, False);
        pause(40);
    }
    // A key with the modifiers held, on the window that has the focus.
    void key(KeySym keysym, std::vector<KeySym> modifiers = {}) {
        for (KeySym modifier : modifiers) send(modifier, true);
        send(keysym, true);
        send(keysym, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, false);
        pause(60);
    }
    void type(const std::string& text) {
        for (char c : text) {
            const KeySym keysym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            ASSERT_NE(code, 0) << "no key for " << c;
            const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
            key(keysym, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
        }
    }
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
    }
    // The cells xlrd reads in a file: "row|column|kind|value" lines.
    std::string xlrd_cells(const std::string& file) {
        ProgramRun run = run_command({"/usr/bin/python3", QELL_SOURCE_DIR "/tests/fileio/xls_peer.py", "dump", file}, 60);
        return run.out;
    }
    // Waits until the file's bytes begin with the prefix.
    bool written_as(const std::string& file, const std::string& prefix) {
        return wait_until([&] { return file_bytes(file).rfind(prefix, 0) == 0; });
    }
};

// Started on a workbook of several worksheets, the program first asks which
// to load.
TEST_F(ProgramXlsFile, StartedOnAWorkbookOfSeveralWorksheetsAsksWhichToLoad) {
    const std::string file = fixture("gnumeric_three.xls");
    Window window = launch({"-geometry", "+40+40", file});
    ASSERT_NE(window, 0u) << program_.err;
    std::vector<Window> lists;
    wait_until([&] {
        wake_program(display_, window);
        lists = windows_titled(display_, "Select Excel Sheet to Load");
        return !lists.empty();
    });
    EXPECT_EQ(lists.size(), 1u) << program_.err;
    send_close_request(display_, window);
    EXPECT_TRUE(wait_for_exit(&program_, 60));
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

// Started on a file it reads otherwise than the file holds it, the
// program's message line counts the cells and names the first once start-up
// is over; started on a file read as it is, it shows the version line. The
// line's text is selected by a triple click and read from PRIMARY.
TEST_F(ProgramXlsFile, StartedOnAFileReadOtherwiseTheMessageLineSaysSo) {
    const std::string lacking = fixture("gnumeric_lacking.xls");
    char head[2048];
    expand_message(head, sizeof head, OPEN_CHANGED_CELLS, lacking.c_str(), 4);
    const struct {
        std::string file;
        std::string line;
    } cases[] = {
        {lacking, std::string(head) + " Cell F1, " + message_text(OPEN_FORMULA_AS_TEXT) + " " +
                      message_text(XLS_UNSUPPORTED_FUNCTION) + ": @COUNT?"},
        {fixture("gnumeric_small.xls"), "QellLite Version 4.0.6"},
    };
    for (const auto& c : cases) {
        Window window = launch({"-geometry", "+40+40", c.file});
        ASSERT_NE(window, 0u) << program_.err;
        EXPECT_EQ(window_title(display_, window, c.file), c.file);
        std::string line;
        wait_until([&] {
            XRaiseWindow(display_, window);
            XWindowAttributes shown = {};
            XGetWindowAttributes(display_, window, &shown);
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(display_, window, DefaultRootWindow(display_), shown.width / 3, shown.height - 8,
                                  &x, &y, &child);
            XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
            XSync(display_, False);
            pause(50);
            for (int i = 0; i < 3; ++i) {
                XTestFakeButtonEvent(display_, 1, True, CurrentTime);
                XSync(display_, False);
                pause(20);
                XTestFakeButtonEvent(display_, 1, False, CurrentTime);
                XSync(display_, False);
                pause(20);
            }
            pause(300);
            line = run_command({"xclip", "-o", "-selection", "primary", "-t", "STRING"}, 30).out;
            return line == c.line;
        });
        EXPECT_EQ(line, c.line);
        send_close_request(display_, window);
        EXPECT_TRUE(wait_for_exit(&program_, 60));
        collect_output(&program_);
        EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
    }
}

// "-sheet 0" loads every worksheet without asking.
TEST_F(ProgramXlsFile, StartedOnAnExcelFileShowsItsCells) {
    const std::string file = fixture("gnumeric_three.xls");
    Window window = launch({"-geometry", "+40+40", "-sheet", "0", file});
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);
    // The first sheet's sales column has a yellow background.
    int yellow = 0;
    wait_until([&] {
        XRaiseWindow(display_, window);
        wake_program(display_, window);
        XSync(display_, False);
        yellow = count_pixels(window, 0xffff00);
        return yellow > 500;
    });
    EXPECT_GT(yellow, 500);
    send_close_request(display_, window);
    EXPECT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

// By real keys: the program started on a one-sheet Gnumeric file saves a
// typed cell by File > Save (its own form, a BIFF4 worksheet) and another
// by Save As, where the Excel type is offered; xlrd reads both files.
TEST_F(ProgramXlsFile, TypedCellsSavedAndSavedAsReadByXlrd) {
    const std::string file = folder() + "/small.xls";
    write_bytes(file, file_bytes(fixture("gnumeric_small.xls")));
    Window window = launch({"-geometry", "+40+40", file});
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);
    focus(window);
    for (int i = 0; i < 3; ++i) key(XK_Right);
    type("77");
    key(XK_Return);
    key(XK_s, {XK_Control_L});
    ASSERT_TRUE(written_as(file, std::string("\x09\x04", 2))) << program_.err;
    EXPECT_NE(xlrd_cells(file).find("1|1|3|n|77\n"), std::string::npos) << xlrd_cells(file);

    focus(window);
    key(XK_Up);
    key(XK_Right);
    type("88");
    key(XK_Return);
    key(XK_f, {XK_Alt_L});
    pause(300);
    key(XK_a);
    Window save = 0;
    wait_until([&] {
        std::vector<Window> found = windows_titled(display_, "Save Sheet");
        if (!found.empty()) save = found.front();
        return save != 0;
    });
    ASSERT_NE(save, 0u) << "no save dialog; stderr: " << program_.err;
    focus(save);
    const std::string other = folder() + "/other.xls";
    key(XK_slash, {XK_Control_L});  // the selection text, all of it
    type(other);
    key(XK_Return);
    ASSERT_TRUE(written_as(other, std::string("\x09\x04", 2))) << program_.err;
    EXPECT_EQ(window_title(display_, window, other), other);
    const std::string cells = xlrd_cells(other);
    EXPECT_NE(cells.find("1|1|3|n|77\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("1|1|4|n|88\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("1|2|1|n|2.5\n"), std::string::npos) << cells;
    EXPECT_EQ(xlrd_cells(file).find("|88\n"), std::string::npos);
    // The worksheets lack the sheet's name "Small": the workbook is still
    // modified and the close asks first.
    send_close_request(display_, window);
    EXPECT_TRUE(wait_until([&] { return !windows_titled(display_, "Warning!!!").empty(); })) << program_.err;
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

// By real keys: the program started on a WK3 workbook (the file type
// from the name) shows it, and File > Save writes both files of it again
// with a typed cell.
TEST_F(ProgramXlsFile, StartedOnAWk3FileSavesBothFiles) {
    const std::string file = folder() + "/book.wk3";
    write_bytes(file, file_bytes(std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/formulas.wk3"));
    Window window = launch({"-geometry", "+40+40", file});
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);
    focus(window);
    for (int i = 0; i < 6; ++i) key(XK_Down);
    type("77");
    key(XK_Return);
    key(XK_s, {XK_Control_L});
    const std::string fm3 = folder() + "/book.fm3";
    for (int i = 0; i < 100 && file_bytes(fm3).empty(); ++i) pause(100);
    ASSERT_FALSE(file_bytes(fm3).empty()) << program_.err;
    const int read = create_workbook();
    Wk1ViewState view;
    ASSERT_EQ(load_wk3_file(read, file.c_str(), &view, 0, nullptr), 1);
    CellValue value{};
    ASSERT_NE(get_cell_value(read, 1, 7, 0, &value), nullptr);
    EXPECT_EQ(value.number, 77.0);
    EXPECT_EQ(workbook_by_number(read)->sheet_count, 3);
    free_workbook(read);
    send_close_request(display_, window);
    EXPECT_TRUE(wait_for_exit(&program_, 60));
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

}  // namespace
