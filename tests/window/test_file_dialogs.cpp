// The File menu's dialogs on the real main window: Open, Link, Save As with
// its overwrite, sheet and lose-data questions, Import with its options,
// and Export. Each opens through its menu entry's callback; types are
// chosen from the option menus and buttons pressed with the pointer through
// the X server, file names typed with the keyboard; the model, the window
// and the files written (read back by peers) tell what happened. Last, an
// entry under way when the workbook is saved, replaced or closed, and changes
// made while a dialog that replaces the workbook is up.
#include "tests/window/file_window_fixture.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/htmlview.h"
#include "dialogs/importdialog.h"
#include "dialogs/menus.h"
#include "dialogs/opendialog.h"
#include "dialogs/prompts.h"
#include "dialogs/savedialog.h"
#include "dialogs/sortdialog.h"
#include "fileio/cells_text.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/xls_writer.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"
#include "window/edit.h"
#include "window/fileopen.h"
#include "window/motif-util.h"
#include "window/selection.h"
#include "window/Tabs.h"
#include "window/TabsP.h"
#include "window/toolbar.h"
#include "window/widget_text.h"
#include "window/paint.h"
#include "window/view.h"

namespace {

class FileDialogs : public FileWindowTest {
  protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(window_->menu_bar_built);
    }

    // Calls an entry's activate callbacks as a press on it would.
    void activate(Widget entry) {
        XmPushButtonCallbackStruct data = {};
        data.reason = XmCR_ACTIVATE;
        XtCallCallbacks(entry, XmNactivateCallback, &data);
        settle();
    }

    void middle_of(Widget widget, int* x, int* y) {
        const bool gadget = !XtIsWidget(widget);
        Widget windowed = gadget ? XtParent(widget) : widget;
        Position left = 0, top = 0;
        if (gadget) XtVaGetValues(widget, XmNx, &left, XmNy, &top, nullptr);
        Dimension width = 0, height = 0;
        XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
        Window child;
        XTranslateCoordinates(display_, XtWindow(windowed), DefaultRootWindow(display_), left + width / 2,
                              top + height / 2, x, y, &child);
    }
    void pointer_at(Widget widget) {
        int x = 0, y = 0;
        middle_of(widget, &x, &y);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x - 3, y - 1, CurrentTime);
        settle(30);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        settle(30);
    }
    void click(Widget widget) {
        pointer_at(widget);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(40);
    }
    void bring_to_front(Widget widget) {
        while (widget && !XtIsShell(widget)) widget = XtParent(widget);
        wait_until_viewable(widget);
        XRaiseWindow(display_, XtWindow(widget));
        settle(20);
    }
    // The type chosen with the pointer: a press on the option button posts
    // the pulldown, the release on the entry, held past a click, picks it.
    void choose(Widget option_menu, Widget entry) {
        ASSERT_NE(entry, nullptr);
        bring_to_front(option_menu);
        pointer_at(XmOptionButtonGadget(option_menu));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        wait_until_viewable(XtParent(entry));
        settle(300);
        pointer_at(entry);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(50);
        ASSERT_EQ(option_menu_choice(option_menu), entry) << XtName(entry);
    }
    // A button of a selection, file selection or message box.
    void press(Widget dialog, unsigned char which) {
        bring_to_front(dialog);
        click(XmIsMessageBox(dialog) ? XmMessageBoxGetChild(dialog, which) : XmSelectionBoxGetChild(dialog, which));
    }
    // The file name typed into a file dialog's text field, then Return.
    void type_file_name(Widget dialog, const std::string& name) {
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        bring_to_front(dialog);
        click(text);
        set_keyboard_focus(text);
        XmTextFieldSetString(text, const_cast<char*>(""));
        settle();
        type_text(name);
        ASSERT_EQ(field(text), name);
        key(XK_Return);
        settle(50);
    }
    std::string field(Widget text) {
        char* value = XmTextFieldGetString(text);
        std::string result = value ? value : "";
        XtFree(value);
        return result;
    }
    std::string message_line() { return field(window_->messageText); }
    // The pattern a file dialog filters with.
    std::string pattern_of(Widget dialog) {
        XmString value = nullptr;
        XtVaGetValues(dialog, XmNpattern, &value, nullptr);
        std::string text = compound_text(value);
        XmStringFree(value);
        return text;
    }
    std::string title_of(Widget dialog) {
        char* title = nullptr;
        XtVaGetValues(XtParent(dialog), XmNtitle, &title, nullptr);
        return title ? title : "";
    }
    // A dialog's window is wide enough for its whole title beside a window
    // frame's buttons.
    void expect_whole_title(Widget dialog) {
        XmString title = nullptr;
        XmRenderTable table = nullptr;
        XtVaGetValues(dialog, XmNdialogTitle, &title, XmNlabelRenderTable, &table, nullptr);
        const int title_width = XmStringWidth(table, title);
        XmStringFree(title);
        EXPECT_GT(title_width, 100);
        EXPECT_GE(XtParent(dialog)->core.width, title_width + 100);
    }
    std::string label_of(Widget button) {
        XmString value = nullptr;
        XtVaGetValues(button, XmNlabelString, &value, nullptr);
        std::string text = compound_text(value);
        XmStringFree(value);
        return text;
    }
    std::string shell_title() {
        char* title = nullptr;
        XtVaGetValues(window_->shell, XmNtitle, &title, nullptr);
        return title ? title : "";
    }
    bool shown(Widget dialog) { return dialog && XtIsManaged(dialog); }
    void dismiss_message() {
        if (shown(window_->messageDialog)) XtUnmanageChild(window_->messageDialog);
        settle();
    }

    OpenDialogRecord* open_dialog() { return static_cast<OpenDialogRecord*>(window_->dialogs[DIALOG_OPEN]); }
    SaveDialogRecord* save_dialog() { return static_cast<SaveDialogRecord*>(window_->dialogs[DIALOG_SAVE]); }
    ImportDialogRecord* import_dialog() { return static_cast<ImportDialogRecord*>(window_->dialogs[DIALOG_IMPORT]); }
    ExportDialogRecord* export_dialog() { return static_cast<ExportDialogRecord*>(window_->dialogs[DIALOG_EXPORT]); }
    ImportOptionsRecord* options_dialog() {
        return static_cast<ImportOptionsRecord*>(window_->dialogs[DIALOG_IMPORT_OPTIONS]);
    }
    Widget button_named(Widget* buttons, int count, const char* name) {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(XtName(buttons[i]), name) == 0) return buttons[i];
        return nullptr;
    }

    // Save As in the type of the button with the typed name.
    void save_as(const char* type, const std::string& file) {
        activate(window_->file_menu->saveAsB);
        SaveDialogRecord* d = save_dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(shown(d->dialog));
        choose(d->type_menu, button_named(d->buttons, SAVE_TYPE_COUNT, type));
        type_file_name(d->dialog, file);
    }
    // Open in the type of the button with the typed name.
    void open_as(const char* type, const std::string& file) {
        activate(window_->file_menu->openB);
        OpenDialogRecord* d = open_dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(shown(d->dialog));
        choose(d->type_menu, button_named(d->buttons, OPEN_TYPE_COUNT, type));
        type_file_name(d->dialog, file);
    }

    // The workbook, marked modified, saved in the format to the file with
    // the save dialog's sheet (every sheet for the native workbook file, the
    // first for the others): the message line says where it went, then what
    // the file left out (said), and only a file that left out nothing
    // leaves the workbook unmodified.
    void expect_save_says(int code, const char* file, const std::string& said) {
        SCOPED_TRACE(file);
        wb()->modified = 1;
        ASSERT_EQ(save_workbook_as(window_, path(file).c_str(), code, code == FORMAT_NATIVE ? 0 : 1), 1);
        char saved[1024];
        expand_message(saved, sizeof saved, MSG_SHEET_SAVED, path(file).c_str(), 0);
        EXPECT_EQ(message_line(), std::string(saved) + said);
        EXPECT_EQ(wb()->modified, said.empty() ? 0 : 1);
    }

    double value_at(int workbook, int sheet, int row, int column) {
        CellValue v;
        CellRecord* cell = get_cell_value(workbook, sheet, row, column, &v);
        return cell && v.form == VALUE_NUMBER ? v.number : -1e99;
    }
    std::string text_at(int row, int column) {
        CellRecord* cell = find_cell(book(), 1, row, column);
        if (!cell) return "";
        char out[512];
        return copy_cell_text(cell, out, sizeof out);
    }

    // The tab at the position of the main view clicked with the pointer, in
    // the middle of its label.
    void click_tab(int position) {
        Widget tabs = main_view()->sheet_tabs;
        const QlwTabsPart& t = reinterpret_cast<QlwTabsWidget>(tabs)->tabs;
        const int slant = tabs->core.height / 4;
        int x = slant;
        for (int p = t.top_item; p < position; ++p)
            x += XmStringWidth(t.font_list, t.items[p - 1]) + 2 * t.margin_width + slant;
        x += (XmStringWidth(t.font_list, t.items[position - 1]) + 2 * t.margin_width) / 2;
        settle(250);
        pointer_to(tabs, x, tabs->core.height / 2);
        button(1, true);
        button(1, false);
        settle(50);
    }

    // The sheet at the list position of a sheet choice dialog clicked, then OK.
    void pick_sheet(SheetChoiceRecord* choice, int position) { pick_sheet(choice->dialog, choice->list, position); }
    void pick_sheet(Widget dialog, Widget list, int position) {
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        ASSERT_TRUE(XmListPosToBounds(list, position, &x, &y, &width, &height));
        bring_to_front(dialog);
        pointer_to(list, x + width / 2, y + height / 2);
        button(1, true);
        button(1, false);
        settle(50);
        press(dialog, XmDIALOG_OK_BUTTON);
    }
};

// Cells typed into the window, saved through Save As under a typed name,
// and opened again into an empty workbook through Open.
TEST_F(FileDialogs, SaveAsATypedNameThenOpenItAgain) {
    focus_pane();
    type_text("12");
    key(XK_Return);
    set_view_cursor(view_, 2, 0);
    focus_pane();
    type_text("=A1*2");
    key(XK_Return);
    ASSERT_EQ(value_at(book(), 1, 2, 0), 24);
    const std::string file = path("typed.ql4");
    save_as("saveQl4B", file);
    EXPECT_FALSE(shown(save_dialog()->dialog));
    ASSERT_EQ(access(file.c_str(), R_OK), 0);
    EXPECT_EQ(read_file_text(file).rfind("0::QLV4.0", 0), 0u);
    EXPECT_STREQ(window_->file_name, file.c_str());
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);
    EXPECT_EQ(shell_title(), file);
    EXPECT_NE(message_line().find(file), std::string::npos) << message_line();
    EXPECT_EQ(wb()->modified, 0);

    activate(window_->file_menu->newB);
    ASSERT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    open_as("openQl4B", file);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    EXPECT_EQ(value_at(book(), 1, 1, 0), 12);
    EXPECT_EQ(value_at(book(), 1, 2, 0), 24);
    EXPECT_EQ(shell_title(), file);
    // The next Save As offers the name and the type of the file.
    activate(window_->file_menu->saveAsB);
    SaveDialogRecord* d = save_dialog();
    EXPECT_EQ(field(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT)), file);
    EXPECT_EQ(option_menu_choice(d->type_menu), button_named(d->buttons, SAVE_TYPE_COUNT, "saveQl4B"));
    press(d->dialog, XmDIALOG_CANCEL_BUTTON);
}

// A workbook saved through Save As at a typed path of 1,100 characters
// (folders of 200 letters each) and under a name near the longest a folder
// holds, then opened through Open: each opens with its cells and under its
// name. A typed path longer than the system takes is refused as too long,
// not as a file of another format.
TEST_F(FileDialogs, LongPathsSaveAndOpenThroughTheDialogs) {
    std::string folder = dir_;
    while (folder.size() < 850) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const std::string at_1100 = folder + "/" + std::string(1100 - folder.size() - 5, 'n') + ".ql4";
    ASSERT_EQ(at_1100.size(), 1100u);
    const std::string long_name = path(std::string(NAME_MAX - 4, 'g') + ".ql4");
    double number = 10;
    for (const std::string& file : {at_1100, long_name}) {
        SCOPED_TRACE(file.size());
        set_view_cursor(view_, 1, 0);
        focus_pane();
        type_text(std::to_string(static_cast<int>(++number)));
        key(XK_Return);
        save_as("saveQl4B", file);
        EXPECT_FALSE(shown(save_dialog()->dialog));
        EXPECT_EQ(message_line(), "sheet saved to " + file) << dialog_text();
        EXPECT_EQ(access(file.c_str(), R_OK), 0);
        EXPECT_EQ(wb()->modified, 0);

        activate(window_->file_menu->newB);
        ASSERT_EQ(find_cell(book(), 1, 1, 0), nullptr);
        set_quiet_error_reporting(1);
        open_as("openQl4B", file);
        EXPECT_FALSE(error_was_reported()) << message_text(last_reported_message());
        set_quiet_error_reporting(0);
        EXPECT_FALSE(shown(open_dialog()->dialog));
        EXPECT_EQ(value_at(book(), 1, 1, 0), number);
        EXPECT_EQ(shell_title(), file);
    }

    std::string beyond = folder;
    while (beyond.size() <= PATH_MAX) beyond += "/" + std::string(200, 'x');
    activate(window_->file_menu->newB);
    activate(window_->file_menu->openB);
    OpenDialogRecord* d = open_dialog();
    choose(d->type_menu, button_named(d->buttons, OPEN_TYPE_COUNT, "openQl4B"));
    Widget text = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    bring_to_front(d->dialog);
    set_keyboard_focus(text);
    XmTextFieldSetString(text, const_cast<char*>(beyond.c_str()));
    key(XK_Return);
    settle(50);
    EXPECT_NE(dialog_text().find(strerror(ENAMETOOLONG)), std::string::npos) << dialog_text();
    EXPECT_EQ(dialog_text().find("not valid"), std::string::npos) << dialog_text();
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
}

// An Excel workbook of several worksheets opened as XLS first lists them:
// OK without a choice does nothing, OK on a name loads that worksheet alone
// (the one chosen where two share a name), "All" loads every worksheet.
TEST_F(FileDialogs, ExcelWorkbookOfSeveralWorksheetsAsksWhichToLoad) {
    const std::string three = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/xls/gnumeric_three.xls";
    auto sheet_list = [&] { return static_cast<SheetSelectRecord*>(window_->dialogs[DIALOG_XLS_SHEET_SELECT]); };
    auto names = [&] {
        std::vector<std::string> result;
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(sheet_list()->list, XmNitems, &items, XmNitemCount, &count, nullptr);
        for (int i = 0; i < count; ++i) result.push_back(compound_text(items[i]));
        return result;
    };
    auto click_item = [&](int position) {
        Widget list = sheet_list()->list;
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        ASSERT_TRUE(XmListPosToBounds(list, position, &x, &y, &width, &height));
        int root_x = 0, root_y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(list), DefaultRootWindow(display_), x + width / 2,
                              y + height / 2, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        settle(30);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(60);
    };

    open_as("openXlsB", three);
    ASSERT_NE(sheet_list(), nullptr);
    ASSERT_TRUE(shown(sheet_list()->dialog));
    EXPECT_EQ(title_of(sheet_list()->dialog), "Select Excel Sheet to Load");
    expect_whole_title(sheet_list()->dialog);
    EXPECT_EQ(label_of(XmSelectionBoxGetChild(sheet_list()->dialog, XmDIALOG_APPLY_BUTTON)), "All");
    EXPECT_EQ(names(), (std::vector<std::string>{"Data", "Calc", "Notes"}));
    const int untouched = book();
    press(sheet_list()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_TRUE(shown(sheet_list()->dialog));
    EXPECT_EQ(book(), untouched);

    bring_to_front(sheet_list()->dialog);
    click_item(2);
    press(sheet_list()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(sheet_list()->dialog));
    EXPECT_EQ(window_->file_format, FORMAT_XLS);
    EXPECT_EQ(shell_title(), three);
    EXPECT_NEAR(value_at(book(), 1, 1, 0), 772.1734929184812, 1e-9);
    EXPECT_EQ(find_cell(book(), 2, 1, 0), nullptr);

    open_as("openXlsB", three);
    ASSERT_TRUE(shown(sheet_list()->dialog));
    press(sheet_list()->dialog, XmDIALOG_APPLY_BUTTON);
    EXPECT_FALSE(shown(sheet_list()->dialog));
    EXPECT_EQ(text_at(1, 0), "Month");
    EXPECT_NEAR(value_at(book(), 2, 1, 0), 772.1734929184812, 1e-9);
    EXPECT_NE(find_cell(book(), 3, 1, 0), nullptr);

    // The second worksheet renamed to the first one's name.
    std::string bytes = read_file_text(three);
    for (size_t at = bytes.find("Calc"); at != std::string::npos; at = bytes.find("Calc", at)) bytes.replace(at, 4, "Data");
    const std::string twins = path("twins.xls");
    write_file_text(twins, bytes);
    open_as("openXlsB", twins);
    ASSERT_TRUE(shown(sheet_list()->dialog));
    EXPECT_EQ(names(), (std::vector<std::string>{"Data", "Data", "Notes"}));
    bring_to_front(sheet_list()->dialog);
    click_item(2);
    press(sheet_list()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_NEAR(value_at(book(), 1, 1, 0), 772.1734929184812, 1e-9);
}

// A file refused by its type keeps the window's workbook, title and format
// code; a legacy file opens with code 0 and the next Save As offers QL4.
TEST_F(FileDialogs, RefusedOpenKeepsWorkbookTitleAndCode) {
    number(3, 2, 99.0);
    wb()->modified = 0;
    const std::string title = shell_title();
    const std::string native = path("native.ql4");
    write_file_text(native, "0::QLV4.0\nCn@A1::=5\n");
    const std::string bad_legacy = path("bad.ql");
    write_file_text(bad_legacy, "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2) 'fine\nA2 (g:2) 5\n");
    const struct {
        const char* type;
        std::string file;
        const char* shown;
    } cases[] = {
        {"openQlB", native, "file is not valid QL format:"},
        {"openQlB", bad_legacy, "line 6: A2 (g:2) 5"},
        {"openWk1B", native, "file is not valid WK1 format:"},
        {"openQl4B", path("absent.ql4"), "can not access file:"},
    };
    const int before = book();
    for (const auto& c : cases) {
        open_as(c.type, c.file);
        EXPECT_NE(dialog_text().find(c.shown), std::string::npos) << c.file << ": " << dialog_text();
        dismiss_message();
        EXPECT_EQ(book(), before);
        EXPECT_EQ(value_at(book(), 1, 3, 2), 99.0);
        EXPECT_EQ(shell_title(), title);
        EXPECT_EQ(window_->file_format, FORMAT_NATIVE) << c.file;
        EXPECT_EQ(window_->file_name, nullptr);
    }

    const std::string legacy = path("old.ql");
    write_file_text(legacy, "QL v2.6\nD:g:2:9:1:0:0:0\n2:1:1:0\n!\nA1 (g:2) 'legacy\nB2 (g:0) =3*4\n");
    open_as("openQlB", legacy);
    EXPECT_EQ(text_at(1, 0), "legacy");
    EXPECT_EQ(value_at(book(), 1, 2, 1), 12);
    EXPECT_EQ(window_->file_format, FORMAT_LEGACY);
    EXPECT_EQ(shell_title(), legacy);
    EXPECT_EQ(main_view()->cursor_row, 2);
    EXPECT_EQ(main_view()->cursor_column, 1);
    activate(window_->file_menu->saveAsB);
    EXPECT_EQ(option_menu_choice(save_dialog()->type_menu),
              button_named(save_dialog()->buttons, SAVE_TYPE_COUNT, "saveQl4B"));
    press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    // File > Save of the legacy file is refused by its format.
    set_quiet_error_reporting(0);
    activate(window_->file_menu->saveB);
    EXPECT_NE(dialog_text().find("version 2 writes are unsupported"), std::string::npos) << dialog_text();
    EXPECT_EQ(window_->file_format, FORMAT_LEGACY);
}

// Any existing path is asked about before it is written over: a file, a
// FIFO (which an open for reading would wait on) and a file nobody may
// read. Cancel says so and leaves the save dialog, the file and the window
// as they were; OK writes.
TEST_F(FileDialogs, SaveAsOverAnExistingPathAsksFirst) {
    number(1, 0, 7.0);
    const std::string plain = path("plain.ql4");
    write_file_text(plain, "old contents\n");
    const std::string fifo = path("pipe.ql4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = path("locked.ql4");
    write_file_text(locked, "secret\n");
    chmod(locked.c_str(), 0000);
    for (const std::string& file : {plain, fifo, locked}) {
        save_as("saveQl4B", file);
        ASSERT_TRUE(shown(window_->overWrite)) << file;
        EXPECT_EQ(title_of(window_->overWrite), "Warning!!!");
        press(window_->overWrite, XmDIALOG_CANCEL_BUTTON);
        EXPECT_EQ(message_line(), "save canceled");
        EXPECT_TRUE(shown(save_dialog()->dialog)) << file;
        press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
        EXPECT_EQ(window_->file_name, nullptr);
    }
    struct stat status;
    ASSERT_EQ(stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(stat(locked.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0u);
    EXPECT_EQ(read_file_text(plain), "old contents\n");

    save_as("saveQl4B", plain);
    press(window_->overWrite, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(save_dialog()->dialog));
    EXPECT_EQ(read_file_text(plain).rfind("0::QLV4.0", 0), 0u);
    EXPECT_STREQ(window_->file_name, plain.c_str());
    // A folder names no file.
    set_quiet_error_reporting(0);
    save_as("saveQl4B", dir_);
    EXPECT_FALSE(shown(window_->overWrite));
    EXPECT_NE(dialog_text().find("no file specified"), std::string::npos) << dialog_text();
    dismiss_message();
    press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
}

// The format code and the file name change only with a file written: not
// after a cancelled Save As, nor after a save refused by its format.
TEST_F(FileDialogs, CancelledOrRefusedSaveAsKeepsCodeAndName) {
    number(1, 0, 3.0);
    const std::string first = path("first.ql4");
    ASSERT_EQ(save_window_workbook(window_, first.c_str(), 0), 1);
    activate(window_->file_menu->saveAsB);
    choose(save_dialog()->type_menu, button_named(save_dialog()->buttons, SAVE_TYPE_COUNT, "saveWk1B"));
    EXPECT_EQ(pattern_of(save_dialog()->dialog), "*.[Ww][Kk]1");
    press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);

    // A save that cannot write its files is refused.
    set_quiet_error_reporting(0);
    save_as("saveWk3B", path("missing/second.wk3"));
    EXPECT_NE(message_line().find("creating " + path("missing/second.fm3")), std::string::npos) << message_line();
    dismiss_message();
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);
    EXPECT_STREQ(window_->file_name, first.c_str());
    EXPECT_EQ(shell_title(), first);
    // File > Save still writes the native file it had.
    number(2, 0, 4.0);
    activate(window_->file_menu->saveB);
    const int again = create_workbook();
    ASSERT_EQ(read_native_file(again, first.c_str()), 1);
    EXPECT_EQ(value_at(again, 1, 2, 0), 4.0);
    free_workbook(again);
}

// A one-sheet native file of a workbook with three sheets: the sheet to
// save is chosen from the list of their names.
TEST_F(FileDialogs, OneSheetFormatAsksWhichSheet) {
    ensure_sheet_count(book(), 3);
    set_cell_number(book(), 1, 1, 0, 1.0, nullptr);
    set_cell_number(book(), 2, 1, 0, 2.0, nullptr);
    set_cell_number(book(), 3, 1, 0, 3.0, nullptr);
    const std::string file = path("second.ql3");
    save_as("saveQl3B", file);
    auto* choice = static_cast<SheetChoiceRecord*>(window_->dialogs[DIALOG_NATIVE_SHEET_SELECT]);
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(shown(choice->dialog));
    EXPECT_EQ(title_of(choice->dialog), "Select Qell Sheet to Save");
    expect_whole_title(choice->dialog);
    int count = 0;
    XtVaGetValues(choice->list, XmNitemCount, &count, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(choice->dialog, XmDIALOG_TEXT)));
    EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(choice->dialog, XmDIALOG_APPLY_BUTTON)));
    // The second name clicked in the list.
    pick_sheet(choice, 2);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(shown(choice->dialog));
    const int read = create_workbook();
    ASSERT_EQ(read_native_file(read, file.c_str()), 1);
    EXPECT_EQ(value_at(read, 1, 1, 0), 2.0);
    EXPECT_EQ(workbook_by_number(read)->sheet_count, 1);
    free_workbook(read);
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE_SHEET);
}

// A workbook of two sheets saved as WK1 or WKS, by Save As and by File >
// Save on its key, first asks which sheet to save: the sheet chosen is the
// file's worksheet, Cancel writes nothing, and the sheet left out brings no
// question about cells out of range.
// Ctrl+A typed into the Save dialog's file name is not taken: the message
// line names the key, and the file written has the name the field shows.
TEST_F(FileDialogs, AControlCharacterTypedIntoAFileNameIsLeftOutAndSaid) {
    set_cell_number(book(), 1, 1, 0, 5.0, nullptr);
    activate(window_->file_menu->saveAsB);
    SaveDialogRecord* d = save_dialog();
    ASSERT_NE(d, nullptr);
    Widget text = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    bring_to_front(d->dialog);
    click(text);
    set_keyboard_focus(text);
    // Put in by the program: taken as it stands.
    const std::string folder = path("");
    XmTextFieldSetString(text, const_cast<char*>(folder.c_str()));
    XmTextFieldSetInsertionPosition(text, XmTextFieldGetLastPosition(text));
    settle();
    key(XK_a, {XK_Control_L});
    type_text("multi.ql4");
    EXPECT_EQ(field(text), path("multi.ql4"));
    EXPECT_EQ(message_line(), "CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: Ctrl+A");
    key(XK_Return);
    ASSERT_TRUE(wait_until([&] {
        settle();
        return access(path("multi.ql4").c_str(), F_OK) == 0;
    }, 30));
    EXPECT_NE(access(path("\001multi.ql4").c_str(), F_OK), 0);
    EXPECT_EQ(shell_title(), path("multi.ql4"));
}

// A file name with a control character, put into the selection field by the
// toolkit itself when the name is clicked in the list of the folder's files,
// is refused at OK: the message line names the character and the dialog
// stays up. Save As asks no overwrite question and leaves the file as it
// was; Open reads nothing.
TEST_F(FileDialogs, AListedFileNameWithAControlCharacterIsRefusedAtOk) {
    set_cell_number(book(), 1, 1, 0, 5.0, nullptr);
    // Ctrl+A, and one of the set's upper control characters.
    const struct {
        const char* name;
        const char* named;
    } names[] = {{"old\001.ql4", "Ctrl+A"}, {"old\x85.ql4", "U+0085"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.named);
        const std::string listed = path(n.name);
        const int other = create_workbook();
        set_cell_number(other, 1, 1, 0, 7.0, nullptr);
        ASSERT_EQ(write_native_file(other, listed.c_str(), 0, 0), 1);
        free_workbook(other);
        const std::string before = read_file_text(listed);
        for (Widget entry : {window_->file_menu->saveAsB, window_->file_menu->openB}) {
            SCOPED_TRACE(XtName(entry));
            set_message_line(window_, "");
            wb()->modified = 0;  // Open asks nothing first
            activate(entry);
            Widget dialog = entry == window_->file_menu->saveAsB ? save_dialog()->dialog : open_dialog()->dialog;
            XmString mask = XmStringCreateLocalized(const_cast<char*>(path("*.[Qq][Ll]4").c_str()));
            XmFileSelectionDoSearch(dialog, mask);
            XmStringFree(mask);
            settle();
            Widget list = XmFileSelectionBoxGetChild(dialog, XmDIALOG_LIST);
            int count = 0;
            XtVaGetValues(list, XmNitemCount, &count, nullptr);
            ASSERT_EQ(count, 1);
            pick_sheet(dialog, list, 1);
            EXPECT_EQ(field(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT)), listed) << "the toolkit's own text";
            EXPECT_EQ(message_line(), std::string("CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: ") +
                                          n.named);
            EXPECT_TRUE(shown(dialog));
            EXPECT_FALSE(shown(window_->overWrite));
            EXPECT_FALSE(shown(window_->messageDialog));
            press(dialog, XmDIALOG_CANCEL_BUTTON);
        }
        EXPECT_EQ(read_file_text(listed), before);
        EXPECT_EQ(value_at(book(), 1, 1, 0), 5.0) << "nothing opened";
        unlink(listed.c_str());
    }
}

// ---- control characters pasted into dialog fields ----

enum class PastedField { SaveAsName, GoTo, SheetName, GraphTitle };
// PRIMARY pasted by a middle click, CLIPBOARD by Shift+Insert.
enum class PasteWay { Primary, Clipboard };

struct PastedText {
    PastedField field;
    PasteWay way;
    const char* offered;  // by another program; a Save As name in the test's folder
    const char* taken;    // what the field then holds and the dialog's OK takes
    const char* named;    // the control character the message names
};

class PastedControlCharacters : public FileDialogs, public ::testing::WithParamInterface<PastedText> {
  protected:
    void TearDown() override {
        finish_program(&owner_);
        if (window_) close_all_graph_windows(window_);
        FileDialogs::TearDown();
    }
    // Opens the field's dialog: its dialog and its text field.
    void open(PastedField field, Widget* dialog, Widget* text) {
        switch (field) {
        case PastedField::SaveAsName:
            activate(window_->file_menu->saveAsB);
            *dialog = save_dialog()->dialog;
            *text = XmFileSelectionBoxGetChild(*dialog, XmDIALOG_TEXT);
            break;
        case PastedField::GoTo:
        case PastedField::SheetName: {
            const PromptKind kind = field == PastedField::GoTo ? PROMPT_GOTO : PROMPT_SHEET_NAME;
            if (kind == PROMPT_GOTO) open_goto_dialog(window_);
            else open_sheet_name_dialog(window_);
            *dialog = prompt_dialog(window_, kind);
            *text = XmSelectionBoxGetChild(*dialog, XmDIALOG_TEXT);
            break;
        }
        case PastedField::GraphTitle: {
            editor_ = new_graph_editor_window(window_);
            ASSERT_NE(editor_, nullptr);
            editor_->graph_number = new_session_graph(book());
            set_graph_type_with_defaults(book(), editor_->graph_number, CHART_LINE);
            open_graph_window(editor_);
            wait_until_viewable(editor_->shell);
            open_general_graph_dialog(editor_);
            auto* general = static_cast<GeneralGraphDialog*>(editor_->general_dialog);
            *dialog = general->dialog;
            *text = general->title;
            break;
        }
        }
        settle();
        ASSERT_TRUE(shown(*dialog));
    }
    // Another X client offers the text on the selection, and keeps it until
    // it ends.
    void offer(PasteWay way, const std::string& text) {
        const std::string file = path("offered");
        write_file_text(file, text);
        const bool primary = way == PasteWay::Primary;
        owner_ = start_command({"xclip", "-i", "-quiet", "-selection", primary ? "primary" : "clipboard", file});
        const Atom selection = primary ? XA_PRIMARY : XInternAtom(display_, "CLIPBOARD", False);
        ASSERT_TRUE(wait_until([&] {
            settle();
            const Window owner = XGetSelectionOwner(display_, selection);
            return owner != None && !XtWindowToWidget(display_, owner);
        }));
    }

    ProgramRun owner_;
    GraphWindow* editor_ = nullptr;
};

// Pasted into a dialog's field, the text loses its control characters (a
// multi-line title keeps its line breaks), the message line names the first,
// and OK takes the text the field shows: no file is written under a name
// with a control character, no sheet name or title holds one.
TEST_P(PastedControlCharacters, AreLeftOutAndSaid) {
    const PastedText& c = GetParam();
    const bool file_name = c.field == PastedField::SaveAsName;
    const std::string offered = file_name ? path(c.offered) : c.offered;
    const std::string taken = file_name ? path(c.taken) : c.taken;
    Widget dialog = nullptr, text = nullptr;
    open(c.field, &dialog, &text);
    if (HasFatalFailure()) return;
    bring_to_front(dialog);
    wait_until_viewable(text);
    set_widget_text(text, "");
    offer(c.way, offered);
    if (HasFatalFailure()) return;
    bring_to_front(dialog);
    if (c.way == PasteWay::Primary) {
        pointer_to(text, 6, text->core.height / 2);
        button(2, true);
        button(2, false);
    } else {
        click(text);
        set_keyboard_focus(text);
        key(XK_Insert, {XK_Shift_L});
    }
    ASSERT_TRUE(wait_until([&] {
        settle();
        return !widget_text(text).empty();
    })) << "nothing pasted";
    EXPECT_EQ(widget_text(text), taken);
    EXPECT_EQ(message_line(), std::string("CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: ") + c.named);

    press(dialog, XmDIALOG_OK_BUTTON);
    switch (c.field) {
    case PastedField::SaveAsName: {
        EXPECT_TRUE(wait_until([&] {
            settle();
            return access(taken.c_str(), F_OK) == 0;
        }));
        DIR* folder = opendir(dir_.c_str());
        ASSERT_NE(folder, nullptr);
        while (const dirent* entry = readdir(folder))
            EXPECT_EQ(first_control_character(entry->d_name, false), -1) << "a file named " << entry->d_name;
        closedir(folder);
        break;
    }
    case PastedField::GoTo:  // D8
        EXPECT_EQ(main_view()->cursor_row, 8);
        EXPECT_EQ(main_view()->cursor_column, 3);
        break;
    case PastedField::SheetName: EXPECT_STREQ(wb()->sheets[0].name, c.taken); break;
    case PastedField::GraphTitle: EXPECT_STREQ(get_graph_title(book(), editor_->graph_number), c.taken); break;
    }
    EXPECT_FALSE(shown(dialog));
}

std::string pasted_text_name(const ::testing::TestParamInfo<PastedText>& info) {
    static const char* const fields[] = {"SaveAsName", "GoTo", "SheetName", "GraphTitle"};
    const bool upper = std::string(info.param.named).rfind("U+", 0) == 0;
    return std::string(fields[static_cast<int>(info.param.field)]) +
           (info.param.way == PasteWay::Primary ? "_MiddleClickOfPrimary" : "_ShiftInsertOfClipboard") +
           (upper ? "_UpperControlCharacters" : "");
}

// Go To's middle button puts the cell selection's reference into the field,
// as in every range field, and pastes nothing.
INSTANTIATE_TEST_SUITE_P(
    FieldsAndWays, PastedControlCharacters,
    ::testing::Values(
        PastedText{PastedField::SaveAsName, PasteWay::Primary, "pa\001st\007e.ql4", "paste.ql4", "Ctrl+A"},
        PastedText{PastedField::SaveAsName, PasteWay::Clipboard, "\033pa\001st\007e.ql4", "paste.ql4", "Escape"},
        PastedText{PastedField::GoTo, PasteWay::Clipboard, "D\001" "8", "D8", "Ctrl+A"},
        PastedText{PastedField::SheetName, PasteWay::Primary, "Top\nCn@A1::=666", "TopCn@A1::=666", "line break"},
        PastedText{PastedField::SheetName, PasteWay::Clipboard, "Top\r\nCn\t", "TopCn", "Return"},
        PastedText{PastedField::GraphTitle, PasteWay::Primary, "Ti\001tle\nQ1", "Title\nQ1", "Ctrl+A"},
        PastedText{PastedField::GraphTitle, PasteWay::Clipboard, "\tTi\001tle\nQ1", "Title\nQ1", "Tab"},
        // The set's upper control characters, offered as UTF-8, go too; its
        // letters stay.
        PastedText{PastedField::SaveAsName, PasteWay::Primary, "c1\xC2\x85na\xC2\x9Bme.ql4", "c1name.ql4", "U+0085"},
        PastedText{PastedField::SaveAsName, PasteWay::Clipboard, "\xC2\x9F" "c1\xC3\xA9.ql4", "c1\xE9.ql4", "U+009F"},
        PastedText{PastedField::SheetName, PasteWay::Clipboard, "Q\xC2\x9B" "1 \xC3\x9C" "ber", "Q1 \xDC" "ber",
                   "U+009B"},
        PastedText{PastedField::GraphTitle, PasteWay::Primary, "Ti\xC2\x80tle\nQ\xC3\xA9", "Title\nQ\xE9", "U+0080"}),
    pasted_text_name);

TEST_F(FileDialogs, LotusSaveOfSeveralSheetsAsksWhichSheet) {
    ensure_sheet_count(book(), 2);
    set_cell_number(book(), 1, 1, 0, 1.0, nullptr);
    set_cell_number(book(), 2, 1, 0, 2.0, nullptr);
    auto choice = [&] { return static_cast<SheetChoiceRecord*>(window_->dialogs[DIALOG_NATIVE_SHEET_SELECT]); };
    auto lose_data_asked = [&] {
        auto* d = static_cast<LoseDataRecord*>(window_->dialogs[DIALOG_LOSE_DATA]);
        return d && shown(d->dialog);
    };
    // The name at the list position clicked, then OK.
    auto pick = [&](int position) { pick_sheet(choice(), position); };
    // A1 of the file's worksheet.
    auto saved_a1 = [&](const std::string& file) {
        const int read = create_workbook();
        Wk1ViewState view{};
        const int loaded = load_wk1_file(read, file.c_str(), &view, 0, nullptr);
        const double a1 = loaded ? value_at(read, 1, 1, 0) : -1;
        free_workbook(read);
        return a1;
    };
    const struct {
        const char* type;
        const char* name;
        int code;
    } formats[] = {{"saveWk1B", "two.wk1", FORMAT_WK1}, {"saveWksB", "two.wks", FORMAT_WKS}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        save_as(f.type, path(f.name));
        ASSERT_NE(choice(), nullptr);
        ASSERT_TRUE(shown(choice()->dialog));
        int count = 0;
        XtVaGetValues(choice()->list, XmNitemCount, &count, nullptr);
        EXPECT_EQ(count, 2);
        pick(2);
        EXPECT_FALSE(shown(choice()->dialog));
        EXPECT_FALSE(lose_data_asked());
        EXPECT_EQ(saved_a1(path(f.name)), 2.0);
        EXPECT_EQ(window_->file_format, f.code);
    }

    // File > Save on its key: the same question; Cancel keeps the file.
    const std::string file = path("two.wks");
    set_cell_number(book(), 1, 1, 0, 11.0, nullptr);
    focus_pane();
    key(XK_s, {XK_Control_L});
    ASSERT_TRUE(shown(choice()->dialog));
    press(choice()->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_FALSE(shown(choice()->dialog));
    EXPECT_EQ(saved_a1(file), 2.0);
    focus_pane();
    key(XK_s, {XK_Control_L});
    ASSERT_TRUE(shown(choice()->dialog));
    pick(1);
    EXPECT_FALSE(lose_data_asked());
    EXPECT_EQ(saved_a1(file), 11.0);
    // The worksheet lacks the second sheet: the save says so and the
    // workbook stays modified.
    char saved[1024];
    expand_message(saved, sizeof saved, MSG_SHEET_SAVED, file.c_str(), 0);
    EXPECT_EQ(message_line(), std::string(saved) + "; sheet 2 of 2 not saved");
    EXPECT_EQ(wb()->modified, 1);
}

// A file of one sheet opened, a sheet added by its tab and typed into, then
// File > Save on its key with the first sheet chosen: the file holds that
// sheet, the message line says the second was not saved and the workbook
// stays modified. Exit then asks, and Save in the question, with the same
// choice, neither ends the program nor drops the sheet.
TEST_F(FileDialogs, ASaveOfOneSheetOfSeveralKeepsTheWorkbookModified) {
    const std::string file = path("one.ql3");
    write_file_text(file, "0::QL4.1\nCn@A1::=5\n");
    open_as("openQl3B", file);
    ASSERT_EQ(window_->file_format, FORMAT_NATIVE_SHEET);
    ASSERT_EQ(wb()->sheet_count, 1);
    ASSERT_EQ(wb()->modified, 0);
    click_tab(2);
    ASSERT_EQ(wb()->sheet_count, 2);
    ASSERT_EQ(main_view()->sheet, 2);
    type_text("7");
    key(XK_Return);
    ASSERT_EQ(value_at(book(), 2, 1, 0), 7.0);

    auto choice = [&] { return static_cast<SheetChoiceRecord*>(window_->dialogs[DIALOG_NATIVE_SHEET_SELECT]); };
    focus_pane();
    key(XK_s, {XK_Control_L});
    ASSERT_NE(choice(), nullptr);
    ASSERT_TRUE(shown(choice()->dialog));
    pick_sheet(choice(), 1);
    EXPECT_FALSE(shown(choice()->dialog));
    const int read = create_workbook();
    ASSERT_EQ(read_native_file(read, file.c_str()), 1);
    EXPECT_EQ(workbook_by_number(read)->sheet_count, 1);
    EXPECT_EQ(value_at(read, 1, 1, 0), 5.0);
    free_workbook(read);
    char saved[1024];
    expand_message(saved, sizeof saved, MSG_SHEET_SAVED, file.c_str(), 0);
    EXPECT_EQ(message_line(), std::string(saved) + "; sheet 2 of 2 not saved");
    // (An unmodified workbook's Exit would end this test's process.)
    ASSERT_EQ(wb()->modified, 1);

    activate(window_->file_menu->quitB);
    ASSERT_TRUE(shown(window_->saveOrNot));
    press(window_->saveOrNot, XmDIALOG_OK_BUTTON);
    ASSERT_TRUE(shown(choice()->dialog));
    pick_sheet(choice(), 1);
    EXPECT_FALSE(shown(choice()->dialog));
    EXPECT_EQ(message_line(), std::string(saved) + "; sheet 2 of 2 not saved");
    EXPECT_EQ(wb()->modified, 1);
    EXPECT_EQ(value_at(book(), 2, 1, 0), 7.0);
}

// A note and a renamed sheet saved through the window in each format: the
// closing message names what the file left out of them, and only the
// formats that hold both leave the workbook unmodified.
TEST_F(FileDialogs, SavesCountTheNotesAndSheetNamesTheyLeaveOut) {
    number(1, 0, 1.5);
    set_note(book(), 1, 1, 0, "checked", 0);
    set_sheet_name(book(), 1, "Prices");
    const struct {
        int code;
        const char* file;
        const char* lacks;
    } cases[] = {
        {FORMAT_NATIVE_SHEET, "noted.ql3", "; note of A1 left out; sheet name left out"},
        {FORMAT_WK1, "noted.wk1", "; note of A1 left out; sheet name left out"},
        {FORMAT_XLS, "noted.xls", "; sheet name left out"},
        {FORMAT_WK3, "noted.wk3", "; note of A1 left out"},
        {FORMAT_NATIVE, "noted.ql4", ""},
    };
    for (const auto& c : cases) expect_save_says(c.code, c.file, c.lacks);
}

// Three sheets Costs, Income and Summary; on Costs a graph of A2..A4 shown
// in E2, a picture in D8, two overlays, C2 =A2+B2 with a comment, rows
// 10-12 hidden, a note in A3 and B1 reading Income's A2; a note on Summary;
// the titles of Costs locked in the first view, and a second view. Each
// format's save (of Costs, the sheet shown, where it holds one sheet) names
// every kind of thing its file leaves out, and only the native workbook
// file leaves the workbook unmodified.
TEST_F(FileDialogs, SavesNameEveryKindOfThingTheyLeaveOut) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 2), 1);
    ASSERT_EQ(wb()->sheet_count, 3);
    wb()->sheet_naming = 2;
    set_sheet_name(book(), 1, "Costs");
    set_sheet_name(book(), 2, "Income");
    set_sheet_name(book(), 3, "Summary");
    for (int row = 2; row <= 4; ++row) {
        number(row, 0, row * 10.0);
        number(row, 1, row);
    }
    ASSERT_TRUE(set_cell_number(book(), 2, 2, 0, 7.0, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 1, 1, "=Income!A2", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 2, 1, "=A2+B2// a comment", nullptr, nullptr));
    const int graph = new_graph(book());
    ASSERT_EQ(graph, 1);
    set_graph_name(book(), graph, "Sales");
    set_dataset_y_range(book(), graph, 0, "A2..A4");
    ASSERT_TRUE(set_chart_cell(book(), 1, 2, 4, graph, nullptr));
    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    picture->kind = PICTURE_XPM;
    picture->file = QLstrdup("/nowhere/logo.xpm");
    ASSERT_TRUE(set_picture_cell(book(), 1, 8, 3, picture, nullptr));
    for (int kind : {OVERLAY_RECTANGLE, OVERLAY_OVAL}) {
        Overlay* overlay = new_overlay(book());
        overlay->kind = static_cast<int16_t>(kind);
        overlay->sheet = 1;
        overlay->x1 = overlay->y1 = 10 * kind;
        overlay->x2 = overlay->y2 = 10 * kind + 30;
        put_overlay_on_top(book(), overlay);
    }
    ASSERT_TRUE(hide_rows(book(), 1, 10, 12, nullptr, nullptr));
    set_note(book(), 1, 3, 0, "checked", 0);
    set_note(book(), 3, 1, 0, "summed", 0);
    set_view_cursor(view_, 2, 1);
    lock_titles(view_);
    ASSERT_TRUE(view_->titles_locked);
    new_view_callback(nullptr, window_, nullptr);
    ASSERT_NE(window_->views[1], nullptr);
    wait_until_viewable(window_->views[1]->shell);
    recalc_workbook(book());

    const std::string formula_as_text =
        "Cell B1, formula saved as text: refers to another sheet's cells: Income!A2";
    const struct {
        int code;
        const char* file;
        std::string said;  // after "sheet saved to <path>"
    } cases[] = {
        {FORMAT_NATIVE, "all.ql4", ""},
        {FORMAT_NATIVE_SHEET, "all.ql3",
         "; 1 cell differs in the file: " + formula_as_text +
             "; sheet 2 of 3 not saved; sheet 3 of 3 not saved; note of A3 left out; sheet name left out; "
             "picture cell D8 left out; 2 overlays left out; hidden rows shown in the file: 3"},
        {FORMAT_WK1, "all.wk1",
         "; 2 cells differ in the file, the first: " + formula_as_text +
             "; sheet 2 of 3 not saved; sheet 3 of 3 not saved; note of A3 left out; sheet name left out; "
             "graph Sales left out; chart cell E2 left out; picture cell D8 left out; 2 overlays left out; "
             "hidden rows shown in the file: 3; 1 view left out"},
        {FORMAT_XLS, "all.xls",
         "; 2 cells differ in the file, the first: " + formula_as_text +
             "; sheet 2 of 3 not saved; sheet 3 of 3 not saved; sheet name left out; graph Sales left out; "
             "chart cell E2 left out; picture cell D8 left out; 2 overlays left out; 1 view left out"},
        {FORMAT_XLS_WORKBOOK, "book.xls",
         "; 1 cell differs in the file: Cell Costs!C2, comment left out: a comment; graph Sales left out; "
         "chart cell Costs!E2 left out; picture cell Costs!D8 left out; 2 overlays left out; 1 view left out"},
        {FORMAT_WK3, "all.wk3",
         "; 2 cells differ in the file, the first: Cell Costs!B1, formula saved as text: refers to another "
         "sheet's cells: Income!A2; 2 notes left out, the first of Costs!A3; graph Sales left out; chart cell "
         "Costs!E2 left out; picture cell Costs!D8 left out; 2 overlays left out; hidden rows shown in the "
         "file: 3; 1 view left out"},
    };
    for (const auto& c : cases) expect_save_says(c.code, c.file, c.said);
}

// Titles locked on a sheet the first view does not show now: a worksheet
// of that sheet, a one-sheet native file and a WK3 file (whose view is the
// first sheet's) leave them out and say so, and write no titles of the
// sheet shown; an Excel file keeps them.
TEST_F(FileDialogs, TitlesOfASheetNotShownAreSaidToBeLeftOut) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    number(1, 0, 1.0);
    ASSERT_TRUE(set_cell_number(book(), 2, 1, 0, 2.0, nullptr));
    set_view_cursor(view_, 3, 2);
    lock_titles(view_);
    ASSERT_TRUE(view_->titles_locked);
    show_sheet_in_view(view_, 2);
    set_view_cursor(view_, 4, 1);
    lock_titles(view_);
    ASSERT_TRUE(view_->titles_locked);
    const struct {
        int code;
        const char* file;
        const char* said;
    } cases[] = {
        {FORMAT_NATIVE_SHEET, "titles.ql3", "; sheet 2 of 2 not saved; locked titles left out"},
        {FORMAT_WK1, "titles.wk1", "; sheet 2 of 2 not saved; locked titles left out"},
        {FORMAT_XLS, "titles.xls", "; sheet 2 of 2 not saved"},
        {FORMAT_WK3, "titles.wk3", "; locked titles left out"},
        {FORMAT_NATIVE, "titles.ql4", ""},
    };
    for (const auto& c : cases) expect_save_says(c.code, c.file, c.said);
    // Neither the one-sheet native file nor the worksheet holds the titles
    // of the second sheet as its own.
    EXPECT_EQ(read_file_text(path("titles.ql3")).find("V0@B4:R"), std::string::npos)
        << read_file_text(path("titles.ql3"));
    const int read = create_workbook();
    Wk1ViewState worksheet_view;
    ASSERT_EQ(load_wk1_file(read, path("titles.wk1").c_str(), &worksheet_view, 0, nullptr), 1);
    EXPECT_EQ(worksheet_view.seen, 1);
    EXPECT_EQ(worksheet_view.title_rows_last, 0);
    EXPECT_EQ(worksheet_view.title_columns_last, -1);
    free_workbook(read);
    // The titles of sheet 1 come back from the Excel file.
    show_sheet_in_view(view_, 1);
    ASSERT_EQ(open_file_as(window_, path("titles.xls").c_str(), FORMAT_XLS, 1), 1);
    view_ = main_view();
    EXPECT_TRUE(view_->titles_locked);
    EXPECT_EQ(view_->title_rows_pane.last_row, 2);
    EXPECT_EQ(view_->title_columns_pane.last_column, 1);
}

// A workbook holding a graph saved as XLS V4 through the Save dialog: the
// message line says the graph was left out and the workbook stays
// modified; File > Save on its key says it again, and File > New then asks
// whether to save.
TEST_F(FileDialogs, AGraphLeftOutKeepsTheWorkbookModified) {
    for (int row = 1; row <= 4; ++row) number(row, 0, row * 2.5);
    const int graph = new_graph(book());
    ASSERT_EQ(graph, 1);
    set_graph_name(book(), graph, "Growth");
    set_dataset_y_range(book(), graph, 0, "A1..A4");
    const std::string file = path("g2.xls");
    save_as("saveXlsB", file);
    ASSERT_EQ(window_->file_format, FORMAT_XLS);
    char saved[1024];
    expand_message(saved, sizeof saved, MSG_SHEET_SAVED, file.c_str(), 0);
    EXPECT_EQ(message_line(), std::string(saved) + "; graph Growth left out");
    EXPECT_EQ(wb()->modified, 1);

    // A second graph, then Save on its key.
    const int second = new_graph(book());
    set_graph_name(book(), second, "Trend");
    set_dataset_y_range(book(), second, 0, "A1..A4");
    set_message_line(window_, "");
    focus_pane();
    key(XK_s, {XK_Control_L});
    EXPECT_EQ(message_line(), std::string(saved) + "; 2 graphs left out, the first Growth");
    EXPECT_EQ(wb()->modified, 1);

    activate(window_->file_menu->newB);
    ASSERT_NE(window_->saveOrNot, nullptr);
    EXPECT_TRUE(shown(window_->saveOrNot));
    press(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON);
    EXPECT_NE(graph_by_number(book(), second), nullptr);
}

// c, b and a typed down column A, A1 made italic with the tool bar, the
// column sorted through the Sort dialog: the italic goes with c to A3, and
// the file saved and opened again looks as the sheet did.
TEST_F(FileDialogs, SortedSheetSavesAndOpensAsItWasShown) {
    const char* typed[] = {"c", "b", "a"};
    for (int row = 1; row <= 3; ++row) {
        set_view_cursor(view_, row, 0);
        focus_pane();
        type_text(typed[row - 1]);
        key(XK_Return);
    }
    set_view_cursor(view_, 1, 0);
    ASSERT_NE(window_->toolbar, nullptr);
    click(window_->toolbar->italic_button);
    auto styles = [&] {
        std::string out;
        for (int row = 1; row <= 3; ++row) {
            CellAttributes a{};
            cell_attributes(book(), 1, row, 0, &a);
            apply_default_attributes(book(), &a);
            out += text_at(row, 0) + std::to_string(a.font_style);
        }
        return out;
    };
    ASSERT_EQ(styles(), "c3b1a1");

    activate(window_->tools_menu->sortB);
    auto* d = static_cast<SortDialog*>(window_->dialogs[DIALOG_SORT]);
    ASSERT_NE(d, nullptr);
    XmTextFieldSetString(d->range_text, const_cast<char*>("A1..A3"));
    for (int i = 0; i < SORT_MAX_KEYS; ++i) XmTextFieldSetString(d->keys[i].text, const_cast<char*>(i ? "" : "A1"));
    press(d->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_EQ(styles(), "a1b1c3");
    // What the sheet shows, the cursor away from the cells.
    auto shown_cells = [&] {
        set_view_cursor(view_, 10, 5);
        redraw();
        std::vector<std::vector<unsigned long>> images;
        for (int row = 1; row <= 3; ++row) images.push_back(cell_image(row, 0));
        return images;
    };
    const auto before = shown_cells();

    const std::string file = path("sorted.ql4");
    save_as("saveQl4B", file);
    activate(window_->file_menu->newB);
    ASSERT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    open_as("openQl4B", file);
    EXPECT_EQ(styles(), "a1b1c3");
    EXPECT_TRUE(shown_cells() == before);
}

// Files saved by a workbook made without a window open in it with columns
// and rows of a size, as does a file whose default width and height are 0
// (it takes the window's), and their cells have no border lines.
TEST_F(FileDialogs, FilesOfAWorkbookMadeWithoutAWindowOpenWithSizes) {
    const int made = create_workbook();
    ASSERT_TRUE(set_cell_number(made, 1, 1, 0, 12.5, nullptr));
    ASSERT_TRUE(set_cell_text(made, 1, 2, 0, "label", nullptr));
    ASSERT_EQ(write_native_file(made, path("made.ql4").c_str(), 6, 0), 1);
    ASSERT_EQ(Xlswrite(made, path("made.xls").c_str(), 1, XLS_SAVE_WORKSHEET), 1);
    free_workbook(made);
    write_file_text(path("zero.ql4"), "0::QLV4.0\nDs:w0|h0|g1:\nSn::1/Sheet1\nSd::1\nCn@A1::=12.5\nCl@A2::\"label\"\n");
    const int width = default_column_width(book()), height = default_row_height(book());
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const struct {
        const char* type;
        const char* name;
        bool window_sizes;  // the window's default width and height
    } files[] = {{"openQl4B", "made.ql4", false}, {"openXlsB", "made.xls", false}, {"openQl4B", "zero.ql4", true}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        open_as(f.type, path(f.name));
        EXPECT_EQ(value_at(book(), 1, 1, 0), 12.5);
        EXPECT_GT(default_column_width(book()), 0);
        EXPECT_GT(default_row_height(book()), 0);
        if (f.window_sizes) {
            EXPECT_EQ(default_column_width(book()), width);
            EXPECT_EQ(default_row_height(book()), height);
        }
        EXPECT_GT(cell_width(0), 20);
        EXPECT_GT(cell_height(1), 8);
        for (int row : {1, 2}) {
            CellAttributes a{};
            cell_attributes(book(), 1, row, 0, &a);
            apply_default_attributes(book(), &a);
            for (int style : {a.top_border_style, a.left_border_style, a.right_border_style, a.bottom_border_style})
                EXPECT_EQ(style, BORDER_NONE) << row;
        }
    }
}

// What each format would leave out of a save.
TEST_F(FileDialogs, LoseDataRuleOfEachFormat) {
    const struct {
        int code;
        int sheet, row, column;  // the one cell of the workbook
        int saved_sheet;
        int loses;
    } cases[] = {
        {FORMAT_XLS, 1, 16383, 255, 1, 0},      {FORMAT_XLS, 1, 1, 256, 1, 1},
        {FORMAT_WK1, 1, 8192, 255, 1, 0},       {FORMAT_WK1, 1, 8193, 0, 1, 1},
        {FORMAT_WKS, 1, 1, 256, 1, 1},          {FORMAT_WKS, 2, 1, 0, 1, 0},  // another sheet: not chosen
        {FORMAT_WK1, 2, 5, 5, 2, 0},            {FORMAT_WK3, 3, 1, 256, 1, 1},
        {FORMAT_WK3, 2, 8193, 1, 1, 1},         {FORMAT_WK3, 3, 8192, 255, 1, 0},
        {FORMAT_NATIVE_SHEET, 1, 16383, 1023, 1, 0}, {FORMAT_NATIVE, 3, 16383, 1023, 1, 0},
    };
    ensure_sheet_count(book(), 3);
    for (const auto& c : cases) {
        set_cell_number(book(), c.sheet, c.row, c.column, 1.0, nullptr);
        EXPECT_EQ(save_loses_data(book(), c.saved_sheet, c.code), c.loses)
            << c.code << " " << c.sheet << " " << c.row << " " << c.column;
        delete_cell(book(), find_cell(book(), c.sheet, c.row, c.column));
    }
    // Through the dialogs: Excel with a cell in column IW asks; Cancel
    // writes nothing.
    set_cell_number(book(), 1, 2, 256, 1.0, nullptr);
    const std::string file = path("wide.xls");
    save_as("saveXlsB", file);
    // Three sheets: the first is chosen, then the question comes.
    auto* choice = static_cast<SheetChoiceRecord*>(window_->dialogs[DIALOG_NATIVE_SHEET_SELECT]);
    ASSERT_NE(choice, nullptr);
    XmListSelectPos(choice->list, 1, True);
    press(choice->dialog, XmDIALOG_OK_BUTTON);
    auto* lose = static_cast<LoseDataRecord*>(window_->dialogs[DIALOG_LOSE_DATA]);
    ASSERT_NE(lose, nullptr);
    ASSERT_TRUE(shown(lose->dialog));
    EXPECT_EQ(title_of(lose->dialog), "Operation Will Lose Data");
    press(lose->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_FALSE(shown(lose->dialog));
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);
}

// Each import type through its dialog; without a selection the file lands
// at the cursor cell, and the selection goes afterwards.
TEST_F(FileDialogs, ImportEachTypeAtTheCursor) {
    const int source = create_workbook();
    set_cell_number(source, 1, 1, 0, 8.5, nullptr);
    set_cell_text(source, 1, 1, 1, "cell", nullptr);
    const std::string cells = path("in.qc3");
    ASSERT_EQ(export_range_cells(source, cells.c_str(), 1, 1, make_columns_word(0, 1), make_sheets_word(1, 1)), 1);
    free_workbook(source);
    write_file_text(path("in.txt"), "10  twenty\n30  forty\n");
    write_file_text(path("in.tsv"), "1\tone\n2\ttwo\n");
    write_file_text(path("in.csv"), "\"a,b\",3\n4,\"c\"\"d\"\n");
    const struct {
        const char* type;
        const char* file;
        int row, column;
        double first;
        const char* text;  // the cell right of the first
        const char* pattern;
    } cases[] = {
        {"importTextB", "in.txt", 2, 1, 10, "twenty", "*.txt"},
        {"importCellsB", "in.qc3", 5, 2, 8.5, "cell", "*.qc3"},
        {"importTsvB", "in.tsv", 8, 3, 1, "one", "*.tsv"},
        {"importCsvB", "in.csv", 11, 0, -1e99, nullptr, "*.csv"},
    };
    for (const auto& c : cases) {
        set_view_cursor(view_, c.row, c.column);
        activate(window_->file_menu->importB);
        ImportDialogRecord* d = import_dialog();
        ASSERT_NE(d, nullptr);
        choose(d->type_menu, button_named(d->buttons, IMPORT_TYPE_COUNT, c.type));
        EXPECT_EQ(pattern_of(d->dialog), c.pattern);
        type_file_name(d->dialog, path(c.file));
        EXPECT_FALSE(shown(d->dialog));
        EXPECT_EQ(window_->selection_active, 0) << c.type;
        if (c.text) {
            EXPECT_EQ(value_at(book(), 1, c.row, c.column), c.first) << c.type;
            EXPECT_EQ(text_at(c.row, c.column + 1), c.text) << c.type;
        }
    }
    EXPECT_EQ(text_at(11, 0), "a,b");
    EXPECT_EQ(value_at(book(), 1, 11, 1), 3);
    EXPECT_EQ(text_at(12, 1), "c\"d");
}

// Each export type through its dialog, without a selection the whole sheet
// of the active view, read back by peers.
TEST_F(FileDialogs, ExportEachTypeReadBackByPeers) {
    number(1, 0, 1.5);
    label(1, 1, "with, comma");
    number(2, 0, 42);
    label(2, 1, "plain");
    const struct {
        const char* type;
        const char* file;
        const char* pattern;
    } cases[] = {
        {"exportTextB", "out.txt", "*.txt"},   {"exportCellsB", "out.qc3", "*.qc3"},
        {"exportTsvB", "out.tsv", "*.tsv"},    {"exportCsvB", "out.csv", "*.csv"},
        {"exportLatexB", "out.tex", "*.tex"},  {"exportHtmlB", "out.html", "*.html"},
    };
    for (const auto& c : cases) {
        activate(window_->file_menu->exportB);
        ExportDialogRecord* d = export_dialog();
        ASSERT_NE(d, nullptr);
        choose(d->type_menu, button_named(d->buttons, EXPORT_TYPE_COUNT, c.type));
        EXPECT_EQ(pattern_of(d->dialog), c.pattern);
        type_file_name(d->dialog, path(c.file));
        EXPECT_FALSE(shown(d->dialog));
        EXPECT_EQ(window_->selection_active, 0);
        ASSERT_EQ(access(path(c.file).c_str(), R_OK), 0) << c.file;
    }
    const std::string script =
        "import csv,sys\n"
        "for name, delimiter in ((sys.argv[1], ','), (sys.argv[2], '\\t')):\n"
        "    rows = list(csv.reader(open(name, newline=''), delimiter=delimiter))\n"
        "    print('|'.join(';'.join(row) for row in rows))\n";
    ProgramRun csv = run_command({"python3", "-c", script, path("out.csv"), path("out.tsv")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "1.5;with, comma|42;plain\n1.5;with, comma|42;plain\n");
    ProgramRun html = run_command({"ssconvert", path("out.html"), path("html.csv")});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(read_file_text(path("html.csv")), "1.5,\"with, comma\"\n42,plain\n");
    const std::string text = read_file_text(path("out.txt"));
    EXPECT_NE(text.find("with, comma"), std::string::npos) << text;
    EXPECT_NE(text.find("42"), std::string::npos) << text;
    EXPECT_NE(read_file_text(path("out.tex")).find("\\begin{tabular}"), std::string::npos);
    const int back = create_workbook();
    ASSERT_EQ(import_cells_file_at(back, path("out.qc3").c_str(), 1, 1, 0), 1);
    EXPECT_EQ(value_at(back, 1, 2, 0), 42);
    free_workbook(back);
    // A selection made by the user goes too after the export.
    select_range(window_, 1, 2, 0, 1, 2, 1);
    activate(window_->file_menu->exportB);
    type_file_name(export_dialog()->dialog, path("row.csv"));
    EXPECT_EQ(window_->selection_active, 0);
    EXPECT_EQ(read_file_text(path("row.csv")).find("1.5"), std::string::npos);
}

// The file name typed over the field's text selected by a triple click, as
// a user replaces a proposed name: selecting text in the dialog takes
// PRIMARY, and with it the cell selection, away. The import and the export
// still go to the range selected when the dialog opened.
TEST_F(FileDialogs, ImportAndExportKeepTheRangeSelectedWhenTheirDialogOpened) {
    for (int row = 1; row <= 4; ++row)
        for (int column = 0; column <= 3; ++column) number(row, column, row * 10 + column);
    auto replace_name = [&](Widget dialog, const std::string& name) {
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        bring_to_front(dialog);
        XmTextFieldSetString(text, const_cast<char*>(dir_.c_str()));
        pointer_at(text);
        for (int i = 0; i < 3; ++i) {
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            settle(10);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
            settle(10);
        }
        settle(50);
        EXPECT_EQ(window_->selection_active, 0) << "the field's text selection took PRIMARY from the cells";
        set_keyboard_focus(text);
        type_text(name);
        ASSERT_EQ(field(text), name);
        key(XK_Return);
        settle(50);
    };

    // Export of B2..C3 as CSV: those four values only.
    select_range(window_, 1, 2, 1, 1, 3, 2);
    activate(window_->file_menu->exportB);
    ExportDialogRecord* e = export_dialog();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(message_line(), "B2..C3 selected");
    choose(e->type_menu, button_named(e->buttons, EXPORT_TYPE_COUNT, "exportCsvB"));
    replace_name(e->dialog, path("part.csv"));
    EXPECT_FALSE(shown(e->dialog));
    EXPECT_EQ(read_file_text(path("part.csv")), "21,22\n31,32\n");

    // Opened without a selection, the dialog says so and the whole sheet goes.
    activate(window_->file_menu->exportB);
    EXPECT_EQ(message_line(), message_text(MSG_NO_SELECTION));
    replace_name(e->dialog, path("all.csv"));
    EXPECT_EQ(read_file_text(path("all.csv")), "10,11,12,13\n20,21,22,23\n30,31,32,33\n40,41,42,43\n");

    // Import of a TSV file at the selection C6..D7, the cursor elsewhere.
    write_file_text(path("in.tsv"), "1\tone\n");
    set_view_cursor(view_, 9, 0);
    select_range(window_, 1, 6, 2, 1, 7, 3);
    activate(window_->file_menu->importB);
    ImportDialogRecord* i = import_dialog();
    ASSERT_NE(i, nullptr);
    choose(i->type_menu, button_named(i->buttons, IMPORT_TYPE_COUNT, "importTsvB"));
    replace_name(i->dialog, path("in.tsv"));
    EXPECT_EQ(value_at(book(), 1, 6, 2), 1);
    EXPECT_EQ(text_at(6, 3), "one");
    EXPECT_EQ(find_cell(book(), 1, 9, 0), nullptr) << "nothing at the cursor";
}

// The tool bar's Open during an entry into a changed workbook enters the
// entry and asks the question first, as File > Open does; after Discard the
// opened workbook is the file's: the edit line shows its cursor cell, the
// menus are back and the next keys make a new entry that Return stores.
TEST_F(FileDialogs, ToolbarOpenAsksFirstAndTheOpenedWorkbookEndsTheEntry) {
    ASSERT_NE(window_->toolbar, nullptr);
    label(1, 0, "saved");
    set_view_cursor(view_, 1, 0);
    const std::string file = path("saved.ql4");
    ASSERT_EQ(save_workbook_as(window_, file.c_str(), FORMAT_NATIVE, 0), 1);
    label(1, 1, "changed");
    wb()->modified = 1;

    set_view_cursor(view_, 3, 2);
    focus_pane();
    type_text("q=@AVG(");
    ASSERT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_TYPING));
    Widget file_cascade = XtNameToWidget(window_->menuBar, "fileB");
    ASSERT_NE(file_cascade, nullptr);
    EXPECT_FALSE(XtIsSensitive(file_cascade)) << "the File menu is greyed during the entry";
    // So are its accelerators: Open, Exit and New do nothing.
    key(XK_o, {XK_Control_L});
    key(XK_q, {XK_Alt_L});
    key(XK_N, {XK_Alt_L, XK_Shift_L});
    EXPECT_FALSE(window_->saveOrNot && shown(window_->saveOrNot));
    EXPECT_FALSE(open_dialog() && shown(open_dialog()->dialog));
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_TYPING));

    wait_until_viewable(window_->toolbar->open_button);
    click(window_->toolbar->open_button);
    ASSERT_NE(window_->saveOrNot, nullptr);
    EXPECT_TRUE(shown(window_->saveOrNot));
    EXPECT_FALSE(open_dialog() && shown(open_dialog()->dialog)) << "no open dialog before the answer";
    EXPECT_EQ(window_->pending_file_action, PENDING_OPEN);
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
    EXPECT_EQ(text_at(3, 2), "q=@AVG(") << "the entry went in before the question";

    press(window_->saveOrNot, XmDIALOG_HELP_BUTTON);  // Discard
    ASSERT_NE(open_dialog(), nullptr);
    ASSERT_TRUE(shown(open_dialog()->dialog));
    // The name set and OK pressed with the pointer: no key reaches the entry.
    XmTextFieldSetString(XmFileSelectionBoxGetChild(open_dialog()->dialog, XmDIALOG_TEXT),
                         const_cast<char*>(file.c_str()));
    press(open_dialog()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    view_ = main_view();
    EXPECT_EQ(text_at(1, 0), "saved");
    EXPECT_EQ(find_cell(book(), 1, 1, 1), nullptr);

    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
    EXPECT_TRUE(XtIsSensitive(file_cascade));
    EXPECT_FALSE(XtIsSensitive(window_->acceptB));
    EXPECT_EQ(view_->cursor_row, 1);
    EXPECT_EQ(view_->cursor_column, 0);
    EXPECT_EQ(widget_text(window_->editText), "saved") << "the edit line shows the new workbook's cursor cell";
    EXPECT_FALSE(XmTextGetEditable(window_->editText));

    // The window gets the keyboard back, as from a window manager: the keys
    // make a new entry into the cursor cell, which Return stores.
    XSetInputFocus(display_, XtWindow(window_->shell), RevertToParent, CurrentTime);
    settle(50);
    type_text("fresh");
    EXPECT_EQ(widget_text(window_->editText), "fresh");
    key(XK_Return);
    EXPECT_EQ(text_at(1, 0), "fresh");
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));

    // Out of the entry the same accelerators ask the question.
    for (const auto& [accelerator, action] : {std::pair<std::vector<KeySym>, int>{{XK_o, XK_Control_L}, PENDING_OPEN},
                                              {{XK_q, XK_Alt_L}, PENDING_QUIT},
                                              {{XK_N, XK_Alt_L, XK_Shift_L}, PENDING_NEW}}) {
        key(accelerator[0], std::vector<KeySym>(accelerator.begin() + 1, accelerator.end()));
        EXPECT_TRUE(shown(window_->saveOrNot)) << action;
        EXPECT_EQ(window_->pending_file_action, action);
        press(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON);
        EXPECT_FALSE(shown(window_->saveOrNot));
    }
}

// The import options: the toggle greys the threshold, Reset restores the
// settings' values, Apply stores and stays, Cancel after Apply keeps them.
TEST_F(FileDialogs, ImportOptionsGreyingResetApplyAndCancel) {
    const Settings* settings = settings_record();
    activate(window_->options_menu->entries[8]);
    ImportOptionsRecord* d = options_dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(shown(d->dialog));
    EXPECT_EQ(title_of(d->dialog), "Import Options");
    EXPECT_EQ(label_of(d->one_word), "One Word/Cell");
    EXPECT_EQ(label_of(d->reset), "Reset to Defaults");
    EXPECT_EQ(label_of(d->label), "Whitespace Threshold");
    EXPECT_EQ(XmToggleButtonGetState(d->one_word) != 0, settings->oneWordPerColumn != 0);
    click(d->one_word);
    const bool on = XmToggleButtonGetState(d->one_word);
    EXPECT_EQ(XtIsSensitive(d->scale), !on);
    EXPECT_EQ(XtIsSensitive(d->label), !on);
    click(d->reset);
    EXPECT_EQ(XmToggleButtonGetState(d->one_word) != 0, settings->oneWordPerColumn != 0);
    EXPECT_EQ(XtIsSensitive(d->scale), !settings->oneWordPerColumn);
    int value = -1;
    XmScaleGetValue(d->scale, &value);
    EXPECT_EQ(value, settings->whiteSpaceThreshold);

    // The scale moved with the keyboard, then Apply.
    if (settings->oneWordPerColumn) click(d->one_word);
    bring_to_front(d->dialog);
    set_keyboard_focus(d->scale);
    settle();
    key(XK_Left);
    key(XK_Left);
    XmScaleGetValue(d->scale, &value);
    ASSERT_EQ(value, settings->whiteSpaceThreshold - 2);
    press(d->dialog, XmDIALOG_APPLY_BUTTON);
    EXPECT_TRUE(shown(d->dialog));
    EXPECT_EQ(import_whitespace_threshold(book()), settings->whiteSpaceThreshold - 2);
    EXPECT_EQ(import_one_word_mode(book()), 0);
    click(d->one_word);
    press(d->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_FALSE(shown(d->dialog));
    EXPECT_EQ(import_whitespace_threshold(book()), settings->whiteSpaceThreshold - 2);
    EXPECT_EQ(import_one_word_mode(book()), 0);
    // The import dialog's button opens it too; OK stores.
    activate(window_->file_menu->importB);
    click(import_dialog()->options);
    ASSERT_TRUE(shown(d->dialog));
    click(d->one_word);
    press(d->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(d->dialog));
    EXPECT_EQ(import_one_word_mode(book()), 1);
    press(import_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
}

// "keep" typed in A1 and "other" in B1 with the keys, a CSV of 1,2 and 3,4
// imported at A1 through the dialog: the Edit menu offers "Undo Paste", and
// Ctrl+u gives back what the import replaced (the two texts, A2 and B2
// empty again); the typed entries stay for the next two Ctrl+u.
TEST_F(FileDialogs, UndoRightAfterAnImportGivesBackWhatItReplaced) {
    write_file_text(path("in.csv"), "1,2\n3,4\n");
    Widget undo = window_->edit_menu->undoB;
    click_cell(1, 0);
    focus_pane();
    type_text("keep");
    key(XK_Return);
    click_cell(1, 1);
    type_text("other");
    key(XK_Return);
    ASSERT_EQ(text_at(1, 0), "keep");
    ASSERT_EQ(text_at(1, 1), "other");
    click_cell(1, 0);
    activate(window_->file_menu->importB);
    ImportDialogRecord* d = import_dialog();
    ASSERT_NE(d, nullptr);
    choose(d->type_menu, button_named(d->buttons, IMPORT_TYPE_COUNT, "importCsvB"));
    type_file_name(d->dialog, path("in.csv"));
    EXPECT_EQ(value_at(book(), 1, 1, 0), 1);
    EXPECT_EQ(value_at(book(), 1, 1, 1), 2);
    EXPECT_EQ(value_at(book(), 1, 2, 0), 3);
    EXPECT_EQ(value_at(book(), 1, 2, 1), 4);
    EXPECT_TRUE(XtIsSensitive(undo));
    EXPECT_EQ(label_of(undo), "Undo Paste");

    focus_pane();
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(text_at(1, 0), "keep");
    EXPECT_EQ(text_at(1, 1), "other");
    EXPECT_EQ(find_cell(book(), 1, 2, 0), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 2, 1), nullptr);
    EXPECT_EQ(label_of(undo), "Undo Edit");
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(find_cell(book(), 1, 1, 1), nullptr);
    EXPECT_EQ(text_at(1, 0), "keep");
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    EXPECT_FALSE(XtIsSensitive(undo));
}

// Every command of these dialogs that changes a cell has an undo step of
// its own: after "typed" was entered in C3 and the command changed C3,
// Ctrl+u gives back "typed" (not the older step undone over the command's
// cell), and the next Ctrl+u empties C3.
TEST_F(FileDialogs, EachCommandThatChangesACellIsUndoneByItself) {
    write_file_text(path("in.txt"), "55\n");
    write_file_text(path("in.tsv"), "55\n");
    write_file_text(path("in.csv"), "55\n");
    write_file_text(path("dot.xbm"),
                    "#define dot_width 2\n#define dot_height 2\nstatic char dot_bits[] = {\n 0x01, 0x02 };\n");
    const int source = create_workbook();
    set_cell_number(source, 1, 1, 0, 55, nullptr);
    ASSERT_EQ(export_range_cells(source, path("in.qc3").c_str(), 1, 1, make_columns_word(0, 0),
                                 make_sheets_word(1, 1)),
              1);
    free_workbook(source);
    auto import_as = [&](const char* type, const char* file) {
        activate(window_->file_menu->importB);
        ImportDialogRecord* d = import_dialog();
        ASSERT_NE(d, nullptr);
        choose(d->type_menu, button_named(d->buttons, IMPORT_TYPE_COUNT, type));
        type_file_name(d->dialog, path(file));
    };
    const struct {
        const char* name;
        std::function<void()> command;
        int kind;  // of the cell the command leaves in C3
    } commands[] = {
        {"Import Text", [&] { import_as("importTextB", "in.txt"); }, CELL_NUMBER},
        {"Import Cells", [&] { import_as("importCellsB", "in.qc3"); }, CELL_NUMBER},
        {"Import TSV", [&] { import_as("importTsvB", "in.tsv"); }, CELL_NUMBER},
        {"Import CSV", [&] { import_as("importCsvB", "in.csv"); }, CELL_NUMBER},
        {"Link", [&] {
             activate(window_->file_menu->cellImageB);
             type_file_name(static_cast<OpenImageRecord*>(window_->dialogs[DIALOG_OPEN_IMAGE])->dialog,
                            path("dot.xbm"));
         }, CELL_OBJECT},
    };
    Widget undo = window_->edit_menu->undoB;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        click_cell(3, 2);
        focus_pane();
        type_text("typed");
        key(XK_Return);
        ASSERT_EQ(text_at(3, 2), "typed");
        click_cell(3, 2);
        c.command();
        if (HasFatalFailure()) return;
        CellRecord* cell = find_cell(book(), 1, 3, 2);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell_kind(cell), c.kind);
        focus_pane();
        key(XK_u, {XK_Control_L});
        EXPECT_EQ(text_at(3, 2), "typed");
        key(XK_u, {XK_Control_L});
        EXPECT_EQ(find_cell(book(), 1, 3, 2), nullptr);
        EXPECT_FALSE(XtIsSensitive(undo));
    }
}

// Link... puts a picture file into the cursor cell; a file that is no
// picture says so in the message line.
TEST_F(FileDialogs, LinkPutsAPictureIntoTheCursorCell) {
    write_file_text(path("dot.xbm"),
                    "#define dot_width 2\n#define dot_height 2\nstatic char dot_bits[] = {\n 0x01, 0x02 };\n");
    set_view_cursor(view_, 4, 3);
    activate(window_->file_menu->cellImageB);
    auto* d = static_cast<OpenImageRecord*>(window_->dialogs[DIALOG_OPEN_IMAGE]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(title_of(d->dialog), "Open Image File");
    EXPECT_EQ(pattern_of(d->dialog), "*.[Xx][Bb][Mm]");
    type_file_name(d->dialog, path("dot.xbm"));
    EXPECT_FALSE(shown(d->dialog));
    CellRecord* cell = find_cell(book(), 1, 4, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell_kind(cell), 6);
    // XPM chosen, the kind kept for the next showing.
    activate(window_->file_menu->cellImageB);
    choose(d->type_menu, d->buttons[1]);
    EXPECT_EQ(pattern_of(d->dialog), "*.[Xx][Pp][Mm]");
    set_view_cursor(view_, 5, 3);
    type_file_name(d->dialog, path("dot.xbm"));
    EXPECT_NE(message_line().find(message_text(BAD_FILE_READ)), std::string::npos) << message_line();
    EXPECT_EQ(find_cell(book(), 1, 5, 3), nullptr);
    activate(window_->file_menu->cellImageB);
    EXPECT_EQ(option_menu_choice(d->type_menu), d->buttons[1]);
    press(d->dialog, XmDIALOG_CANCEL_BUTTON);
}

// A picture that cannot be linked is named in the message line with the
// reason: the system's when it cannot be opened, that it is not a file of
// the format chosen in the dialog, or that its header gives a size too large
// for a picture. A good one still links, and the message line no longer
// tells of the one that failed before it.
TEST_F(FileDialogs, LinkThatCannotReadNamesTheFileAndWhy) {
    write_file_text(path("dot.xbm"),
                    "#define dot_width 2\n#define dot_height 2\nstatic char dot_bits[] = {\n 0x01, 0x02 };\n");
    write_file_text(path("dot.xpm"),
                    "/* XPM */\nstatic char * dot_xpm[] = {\n\"2 1 2 1\",\n\"r c #FF0000\",\n\"b c #0000FF\",\n"
                    "\"rb\"};\n");
    write_file_text(path("huge.xpm"),
                    "/* XPM */\nstatic char * huge_xpm[] = {\n\"40000 40000 1 1\",\n\"r c #FF0000\",\n\"rr\"};\n");
    ASSERT_EQ(mkdir(path("folder.xbm").c_str(), 0700), 0);
    struct Case {
        const char* file;
        int format;  // the Image Format button
        const char* reason;  // null: the picture is linked
    } const cases[] = {
        {"dot.xpm", 0, "not an XBM file"},
        {"dot.xbm", 1, "not an XPM file"},
        {"missing.xbm", 0, "No such file or directory"},
        {"missing.xpm", 1, "No such file or directory"},
        {"folder.xbm", 0, "not a regular file"},
        {"huge.xpm", 1, "picture too large or malformed: its header gives 40000 x 40000 pixels"},
        {"dot.xbm", 0, nullptr},
        {"dot.xpm", 1, nullptr},
    };
    int row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as format " + std::to_string(c.format));
        ++row;
        set_view_cursor(view_, row, 1);
        activate(window_->file_menu->cellImageB);
        auto* d = static_cast<OpenImageRecord*>(window_->dialogs[DIALOG_OPEN_IMAGE]);
        ASSERT_NE(d, nullptr);
        if (option_menu_choice(d->type_menu) != d->buttons[c.format]) choose(d->type_menu, d->buttons[c.format]);
        type_file_name(d->dialog, path(c.file));
        EXPECT_FALSE(shown(d->dialog));
        CellRecord* cell = find_cell(book(), 1, row, 1);
        if (c.reason) {
            EXPECT_EQ(message_line(), std::string("BAD_FILE_READ: ERROR:  - cannot read file ") + path(c.file) +
                                          ": " + c.reason);
            EXPECT_EQ(cell, nullptr);
        } else {
            EXPECT_EQ(message_line(), "");
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell_kind(cell), 6);
            EXPECT_EQ(cell->value.picture->kind, c.format);
        }
    }
}

// Titles, type buttons, their labels, patterns and codes.
TEST_F(FileDialogs, TitlesTypesPatternsAndCodes) {
    wb()->modified = 0;
    activate(window_->file_menu->openB);
    OpenDialogRecord* open = open_dialog();
    EXPECT_EQ(title_of(open->dialog), "Open Sheet");
    EXPECT_EQ(label_of(XmOptionLabelGadget(open->type_menu)), "File Format");
    const struct {
        const char* name;
        const char* label;
        const char* pattern;
        int code;
    } open_types[] = {
        {"openQl4B", "QL4", "*.[Qq][Ll]4", FORMAT_NATIVE},  {"openQl3B", "QL3", "*.[Qq][Ll]3", FORMAT_NATIVE_SHEET},
        {"openQlB", "QL", "*.[Qq][Ll]", FORMAT_LEGACY},     {"openWk3B", "WK3", "*.[Ww][Kk]3", FORMAT_WK3},
        {"openWk1B", "WK1", "*.[Ww][Kk]1", FORMAT_WK1},     {"openWksB", "WKS", "*.[Ww][Kk][Ss]", FORMAT_WKS},
        {"openXlsB", "XLS", "*.[Xx][Ll][Ss]", FORMAT_XLS},
    };
    for (int i = 0; i < OPEN_TYPE_COUNT; ++i) {
        EXPECT_STREQ(XtName(open->buttons[i]), open_types[i].name);
        EXPECT_EQ(label_of(open->buttons[i]), open_types[i].label);
        activate(open->buttons[i]);
        EXPECT_EQ(pattern_of(open->dialog), open_types[i].pattern);
        EXPECT_EQ(open->code, open_types[i].code);
    }
    press(open->dialog, XmDIALOG_CANCEL_BUTTON);
    // Each showing starts from the window's code.
    window_->file_format = FORMAT_WKS;
    activate(window_->file_menu->openB);
    EXPECT_EQ(option_menu_choice(open->type_menu), open->buttons[5]);
    EXPECT_EQ(open->code, FORMAT_WKS);
    press(open->dialog, XmDIALOG_CANCEL_BUTTON);

    activate(window_->file_menu->saveAsB);
    SaveDialogRecord* save = save_dialog();
    EXPECT_EQ(title_of(save->dialog), "Save Sheet");
    const char* const save_labels[] = {"QL4", "QL3", "WK3", "WK1", "WKS", "XLS V4"};
    for (int i = 0; i < SAVE_TYPE_COUNT; ++i) EXPECT_EQ(label_of(save->buttons[i]), save_labels[i]);
    EXPECT_EQ(save->code, FORMAT_WKS);
    press(save->dialog, XmDIALOG_CANCEL_BUTTON);
    window_->file_format = FORMAT_NATIVE;

    activate(window_->file_menu->importB);
    EXPECT_EQ(title_of(import_dialog()->dialog), "Import Data");
    const char* const import_labels[] = {"Text", "Cells", "Tab Separated Values", "Comma Separated Values"};
    for (int i = 0; i < IMPORT_TYPE_COUNT; ++i) EXPECT_EQ(label_of(import_dialog()->buttons[i]), import_labels[i]);
    EXPECT_EQ(label_of(import_dialog()->options), "Import Options...");
    press(import_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    activate(window_->file_menu->exportB);
    EXPECT_EQ(title_of(export_dialog()->dialog), "Export Data");
    EXPECT_EQ(label_of(export_dialog()->buttons[4]), "LaTex Tabular");
    EXPECT_EQ(label_of(export_dialog()->buttons[5]), "HyperText Markup Language");
    press(export_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
}

// Each dialog's Help opens the help browser at its own topic of the shipped
// help file and leaves the dialog up.
TEST_F(FileDialogs, HelpShowsEachDialogsTopic) {
    static char help[] = QELL_SOURCE_DIR "/help/qllite4-help.html";
    window_->help_file = help;
    number(1, 300, 1.0);  // for the lose-data question
    wb()->modified = 0;
    std::vector<int> offsets;
    auto help_of = [&](Widget dialog) {
        set_quiet_error_reporting(1);
        press(dialog, XmDIALOG_HELP_BUTTON);
        EXPECT_FALSE(error_was_reported()) << XtName(dialog);
        set_quiet_error_reporting(0);
        auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(XtIsManaged(browser->dialog));
        offsets.push_back(html_top_offset(browser->view));
        XtUnmanageChild(browser->dialog);
        settle();
    };
    activate(window_->file_menu->openB);
    help_of(open_dialog()->dialog);
    EXPECT_TRUE(shown(open_dialog()->dialog));
    press(open_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    activate(window_->file_menu->cellImageB);
    help_of(static_cast<OpenImageRecord*>(window_->dialogs[DIALOG_OPEN_IMAGE])->dialog);
    press(static_cast<OpenImageRecord*>(window_->dialogs[DIALOG_OPEN_IMAGE])->dialog, XmDIALOG_CANCEL_BUTTON);
    activate(window_->file_menu->importB);
    help_of(import_dialog()->dialog);
    click(import_dialog()->options);
    help_of(options_dialog()->dialog);
    press(options_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    press(import_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    activate(window_->file_menu->exportB);
    help_of(export_dialog()->dialog);
    press(export_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    const std::string existing = path("exists.xls");
    write_file_text(existing, "x");
    save_as("saveXlsB", existing);
    help_of(save_dialog()->dialog);
    ASSERT_TRUE(shown(window_->overWrite));
    help_of(window_->overWrite);
    save_as("saveXlsB", path("new.xls"));
    auto* lose = static_cast<LoseDataRecord*>(window_->dialogs[DIALOG_LOSE_DATA]);
    ASSERT_NE(lose, nullptr);
    help_of(lose->dialog);
    EXPECT_TRUE(shown(lose->dialog));
    press(lose->dialog, XmDIALOG_CANCEL_BUTTON);
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(std::unique(offsets.begin(), offsets.end()), offsets.end()) << "every dialog has a topic of its own";
}

// A worksheet another program wrote opens through Open with the WK1 type
// and goes out through Save As with the WKS type, which a peer reads with
// the same cells; a worksheet cut short is refused and the window keeps its
// workbook.
TEST_F(FileDialogs, LotusWorksheetsOpenAndSaveThroughTheDialogs) {
    number(3, 2, 99.0);
    wb()->modified = 0;
    const int before = book();
    const std::string whole = read_file_text(QELL_SOURCE_DIR "/tests/fileio/data/sheetjs.wk1");
    ASSERT_GT(whole.size(), 20u);
    write_file_text(path("cut.wk1"), whole.substr(0, whole.size() - 9));
    open_as("openWk1B", path("cut.wk1"));
    EXPECT_EQ(book(), before);
    EXPECT_EQ(value_at(book(), 1, 3, 2), 99.0);
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);
    EXPECT_NE(message_line().find("wks/wk1 file error"), std::string::npos) << message_line();
    dismiss_message();

    const std::string peer = path("peer.wk1");
    write_file_text(peer, whole);
    open_as("openWk1B", peer);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    ASSERT_NE(book(), before);
    EXPECT_EQ(text_at(2, 0), "north");
    EXPECT_EQ(value_at(book(), 1, 2, 1), 1.25);
    EXPECT_EQ(value_at(book(), 1, 4, 1), 1234.5678901234567);
    EXPECT_EQ(window_->file_format, FORMAT_WK1);
    EXPECT_EQ(shell_title(), peer);

    focus_pane();
    set_view_cursor(view_, 6, 1);
    focus_pane();
    type_text("=B2*4");
    key(XK_Return);
    ASSERT_EQ(value_at(book(), 1, 6, 1), 5.0);
    const std::string out = path("out.wks");
    save_as("saveWksB", out);
    EXPECT_FALSE(shown(save_dialog()->dialog));
    EXPECT_EQ(window_->file_format, FORMAT_WKS);
    EXPECT_STREQ(window_->file_name, out.c_str());
    EXPECT_EQ(wb()->modified, 0);
    // The file is a WKS worksheet, and libwps reads its cells.
    const std::string written = read_file_text(out);
    ASSERT_GT(written.size(), 6u);
    EXPECT_EQ(written.substr(0, 6), std::string("\0\0\2\0\4\4", 6));
    FILE* pipe = popen(("wks2csv '" + out + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string csv;
    char block[4096];
    for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) csv.append(block, got);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_NE(csv.find("\"north\",\"1.25\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"east\",\"1234.57\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"5\""), std::string::npos) << csv;
}

// A WK3 workbook opens through Open with the WK3 type with its three
// sheets, and goes out through Save As with the WK3 type as both files; a
// workbook cut short is refused and the window keeps its workbook.
TEST_F(FileDialogs, Wk3WorkbooksOpenAndSaveThroughTheDialogs) {
    number(3, 2, 99.0);
    wb()->modified = 0;
    const int before = book();
    const std::string whole = read_file_text(QELL_SOURCE_DIR "/tests/fileio/data/formulas.wk3");
    ASSERT_GT(whole.size(), 40u);
    write_file_text(path("cut.wk3"), whole.substr(0, whole.size() - 9));
    open_as("openWk3B", path("cut.wk3"));
    EXPECT_EQ(book(), before);
    EXPECT_EQ(value_at(book(), 1, 3, 2), 99.0);
    EXPECT_EQ(window_->file_format, FORMAT_NATIVE);
    EXPECT_NE(message_line().find("reading record"), std::string::npos) << message_line();
    dismiss_message();

    const std::string peer = path("peer.wk3");
    write_file_text(peer, whole);
    open_as("openWk3B", peer);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    ASSERT_NE(book(), before);
    EXPECT_EQ(wb()->sheet_count, 3);
    EXPECT_EQ(text_at(2, 0), "apple");
    EXPECT_EQ(value_at(book(), 1, 3, 2), 0.1);
    EXPECT_EQ(value_at(book(), 1, 5, 4), 0.1 + 1.0 / 3);
    EXPECT_EQ(value_at(book(), 2, 3, 0), 7.5);
    EXPECT_EQ(window_->file_format, FORMAT_WK3);
    EXPECT_EQ(shell_title(), peer);
    EXPECT_EQ(wb()->modified, 0);

    focus_pane();
    set_view_cursor(view_, 7, 1);
    focus_pane();
    type_text("=C2*4");
    key(XK_Return);
    ASSERT_EQ(value_at(book(), 1, 7, 1), 5.0);
    const std::string out = path("out.wk3");
    save_as("saveWk3B", out);
    EXPECT_FALSE(shown(save_dialog()->dialog));
    EXPECT_EQ(window_->file_format, FORMAT_WK3);
    EXPECT_STREQ(window_->file_name, out.c_str());
    EXPECT_EQ(wb()->modified, 0);
    EXPECT_FALSE(read_file_text(path("out.fm3")).empty());
    const int again = create_workbook();
    Wk1ViewState view;
    ASSERT_EQ(load_wk3_file(again, out.c_str(), &view, 0, nullptr), 1);
    EXPECT_EQ(value_at(again, 1, 7, 1), 5.0);
    EXPECT_EQ(value_at(again, 2, 3, 0), 7.5);
    free_workbook(again);
}


// A save that writes cells otherwise than the workbook holds them (a
// formula naming another sheet's cells, one naming a range of another
// sheet, one calling a function the format lacks: each saved as its text)
// leaves a message line that says how many and names the first with its
// reason, not only that the sheet was saved.
TEST_F(FileDialogs, SavesThatChangeCellsSayHowManyAndTheFirst) {
    ensure_sheet_count(book(), 2);
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 2, 5.0, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 1, 2, 2, 6.0, nullptr));
    RangeRef prices;
    make_range(&prices, 1, 1, 2, 1, 2, 2, 0);
    ASSERT_EQ(define_range_name(book(), "PRICES", prices), 1);
    ASSERT_TRUE(set_cell_formula(book(), 2, 1, 1, 2, "=Sheet1!C1+1", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 2, 2, 1, 2, "=SUM(PRICES)", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 2, 3, 1, 2, "=SIGMOID(2)", nullptr, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 2, 4, 1, 7.0, nullptr));
    auto choice = [&] { return static_cast<SheetChoiceRecord*>(window_->dialogs[DIALOG_NATIVE_SHEET_SELECT]); };
    // Sheet 2 clicked in the list of sheets to save, then OK.
    auto pick_second = [&] { pick_sheet(choice(), 2); };
    char first_sheet[64];
    ASSERT_TRUE(sheet_prefix_text(book(), 1, first_sheet, sizeof first_sheet));
    char second_sheet[64];
    ASSERT_TRUE(sheet_prefix_text(book(), 2, second_sheet, sizeof second_sheet));
    const std::string other = std::string(message_text(SAVE_OTHER_SHEET_REF)) + ": " + first_sheet + "C1";
    const struct {
        const char* type;
        const char* file;
        const char* first;  // the first cell as the message names it
        int count;
        int code;
    } cases[] = {
        // The program's own file of one sheet holds SIGMOID, but neither
        // the first sheet's C1 nor its name PRICES.
        {"saveQl3B", "changed.ql3", "Cell B1, ", 2, FORMAT_NATIVE_SHEET},
        {"saveWk3B", "changed.wk3", nullptr, 3, FORMAT_WK3},  // the workbook's sheets: named with its sheet
        {"saveXlsB", "changed.xls", "Cell B1, ", 3, FORMAT_XLS},
        {"saveWk1B", "changed.wk1", "Cell B1, ", 3, FORMAT_WK1},  // the window's format for the saves below
    };
    for (const auto& c : cases) {
        wb()->modified = 1;
        save_as(c.type, path(c.file));
        // A worksheet holds one sheet: the second is chosen.
        if (choice() && shown(choice()->dialog)) pick_second();
        EXPECT_FALSE(shown(window_->messageDialog)) << dialog_text();
        const std::string line = message_line();
        char head[1024];
        expand_message(head, sizeof head, SAVE_CHANGED_CELLS, path(c.file).c_str(), c.count);
        EXPECT_EQ(line.rfind(head, 0), 0u) << c.type << ": " << line;
        const std::string cell = c.first ? c.first : std::string("Cell ") + second_sheet + "B1, ";
        const std::string first = cell + message_text(SAVE_FORMULA_AS_TEXT) + " " + other;
        EXPECT_NE(line.find(first), std::string::npos) << c.type << ": " << line << " | " << first;
        // The file was written whole and is the window's now; it holds
        // cells otherwise than the workbook, which stays modified.
        EXPECT_EQ(window_->file_format, c.code);
        EXPECT_STREQ(window_->file_name, path(c.file).c_str());
        EXPECT_EQ(wb()->modified, 1) << c.type;
    }

    // The one-sheet file reads back with the two formulas as their texts,
    // the rest as it was: nothing in it reads another cell than it did.
    const int reread = create_workbook();
    ASSERT_EQ(read_native_file(reread, path("changed.ql3").c_str()), 1);
    for (int row : {1, 2}) {
        const CellRecord* cell = find_cell(reread, 1, row, 1);
        char text[512];
        ASSERT_NE(cell, nullptr);
        EXPECT_STREQ(copy_cell_text(cell, text, sizeof text), cell_edit_text(book(), find_cell(book(), 2, row, 1)));
    }
    EXPECT_NE(cell_formula(find_cell(reread, 1, 3, 1)), nullptr);
    EXPECT_EQ(value_at(reread, 1, 4, 1), 7.0);
    free_workbook(reread);

    // Each refused formula went out as its text and the rest as it was: a
    // peer reads the WK1 worksheet.
    ProgramRun peer = run_command({"ssconvert", path("changed.wk1"), path("changed.csv")});
    ASSERT_EQ(peer.status, 0) << peer.err;
    const std::string csv = read_file_text(path("changed.csv"));
    EXPECT_NE(csv.find("C1+1"), std::string::npos) << csv;
    EXPECT_NE(csv.find("SIGMOID"), std::string::npos) << csv;
    EXPECT_NE(csv.find('7'), std::string::npos) << csv;

    // Without such cells the save says where the sheet went and that the
    // other was not saved.
    ASSERT_TRUE(set_cell_number(book(), 2, 1, 1, 1.0, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 2, 2, 1, 2.0, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 2, 3, 1, 3.0, nullptr));
    save_window_workbook(window_, path("plain.wk1").c_str(), 2);
    char plain[1024];
    expand_message(plain, sizeof plain, MSG_SHEET_SAVED, path("plain.wk1").c_str(), 0);
    EXPECT_EQ(message_line(), std::string(plain) + "; sheet 1 of 2 not saved");
    // One cell says so in the singular, and names the function.
    ASSERT_TRUE(set_cell_formula(book(), 2, 3, 1, 2, "=SIGMOID(2)", nullptr, nullptr));
    save_window_workbook(window_, path("one.wk3").c_str(), 2);
    char one[1024];
    expand_message(one, sizeof one, SAVE_CHANGED_CELL, path("one.wk3").c_str(), 1);
    EXPECT_EQ(message_line().rfind(one, 0), 0u) << message_line();
    EXPECT_NE(message_line().find("@SIGMOID"), std::string::npos) << message_line();
}

// An open through the dialog that reads cells otherwise than the file holds
// them (a formula kept as its text, calls of functions the program does
// not have) leaves a message line that says how many and names the first
// with its reason; an open that reads the file as it is leaves it empty.
TEST_F(FileDialogs, OpensThatReadCellsOtherwiseSayHowManyAndTheFirst) {
    // A WK3 workbook of two sheets whose second calls @APP, which the
    // writer holds and the program does not compute.
    ensure_sheet_count(book(), 2);
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, 1.0, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 2, 2, 1, 2, "=@APP(1)", nullptr, nullptr));
    int written = 0;
    save_wk3_file(book(), path("app.wk3").c_str(), &written);
    ASSERT_EQ(written, 1);
    char second_sheet[64];
    ASSERT_TRUE(sheet_prefix_text(book(), 2, second_sheet, sizeof second_sheet));
    wb()->modified = 0;

    const std::string lacking = QELL_SOURCE_DIR "/tests/fileio/data/xls/gnumeric_lacking.xls";
    const struct {
        const char* type;
        std::string file;
        int count;
        std::string first;
    } cases[] = {
        {"openXlsB", lacking, 4,
         std::string("Cell F1, ") + message_text(OPEN_FORMULA_AS_TEXT) + " " +
             message_text(XLS_UNSUPPORTED_FUNCTION) + ": @COUNT?"},
        {"openWk3B", path("app.wk3"), 1,
         std::string("Cell ") + second_sheet + "B2, " + message_text(FN_ERR_FN_NOT_INSTALLED) + ": @APP"},
        {"openXlsB", QELL_SOURCE_DIR "/tests/fileio/data/xls/gnumeric_small.xls", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        set_message_line(window_, "before the open");
        open_as(c.type, c.file);
        EXPECT_FALSE(shown(open_dialog()->dialog));
        EXPECT_FALSE(shown(window_->messageDialog)) << dialog_text();
        EXPECT_EQ(shell_title(), c.file);
        if (c.count == 0) {
            EXPECT_EQ(message_line(), "");
            continue;
        }
        char head[2048];
        expand_message(head, sizeof head, c.count == 1 ? OPEN_CHANGED_CELL : OPEN_CHANGED_CELLS, c.file.c_str(),
                       c.count);
        EXPECT_EQ(message_line(), std::string(head) + " " + c.first);
    }
    // The workbook read keeps what the file's cells read as: the text, and
    // the calls, whose values the program cannot compute.
    open_as("openXlsB", lacking);
    EXPECT_EQ(text_at(1, 5), "=@COUNT?(B1..D4)");
    CellValue value{};
    get_cell_value(book(), 1, 3, 5, &value);
    EXPECT_EQ(value.form, VALUE_ERROR);
    EXPECT_EQ(value_at(book(), 1, 5, 5), 96.0);
    EXPECT_EQ(wb()->modified, 0);
}

// A file whose view records put the main view on one sheet and a second
// view on another opens with the main view active: the address box names
// its cursor, and Export without a selection writes the sheet it shows.
TEST_F(FileDialogs, AFileWithTwoViewsOpensWithTheMainViewActive) {
    write_file_text(path("two.ql4"), "0::QLV4.0\nSn::1/Alpha\nSn::2/Beta\nSd::1\nCl@B3::\"alpha\"\nSd::2\n"
                                     "Cl@B3::\"beta\"\nV0@C5::A1..H20\nV1@A2::B!A1..B!F10\n");
    ASSERT_EQ(open_file_in_window(window_, path("two.ql4").c_str(), 0), 1);
    SheetView* second = window_->views[1];
    ASSERT_NE(second, nullptr);
    wait_until_viewable(second->shell);
    ASSERT_EQ(second->sheet, 2);
    ASSERT_EQ(main_view()->sheet, 1);
    EXPECT_EQ(window_->active_view, main_view());
    EXPECT_EQ(field(window_->cellAddress), "[C5]");

    activate(window_->file_menu->exportB);
    choose(export_dialog()->type_menu, button_named(export_dialog()->buttons, EXPORT_TYPE_COUNT, "exportTextB"));
    type_file_name(export_dialog()->dialog, path("shown.txt"));
    const std::string text = read_file_text(path("shown.txt"));
    EXPECT_NE(text.find("alpha"), std::string::npos) << text;
    EXPECT_EQ(text.find("beta"), std::string::npos) << text;
}

// Exports and saves that the file system refuses: a read-only file system
// and a full one. Every export kind reports message 8 with the path and the
// system's reason (CSV and HTML in the message line, which the export
// dialog no longer empties afterwards; the others in the dialog), every save
// names the reason too, nothing is written, the file there before stays as
// it was and the workbook stays modified.
TEST_F(FileDialogs, ExportsAndSavesRefusedByTheFileSystemSayWhy) {
    const std::string ro = path("ro"), full = path("full");
    SmallMounts mounts;
    if (!mounts.mount_at(ro, true)) GTEST_SKIP() << "this process may not mount a file system";
    ASSERT_TRUE(mounts.mount_at(full, false));
    // The full one holds an earlier save, then a file that fills it.
    number(1, 0, 1.5);
    label(1, 1, "text");
    const std::string kept = full + "/kept.ql4";
    ASSERT_EQ(save_window_workbook(window_, kept.c_str(), 0), 1);
    const std::string before = read_file_text(kept);
    ASSERT_TRUE(fill_file_system(full));
    const std::string read_only = strerror(EROFS), no_space = strerror(ENOSPC);

    const struct {
        const char* type;
        const char* file;
        bool message_line;  // else the dialog
    } kinds[] = {
        {"exportTextB", "out.txt", false},  {"exportCellsB", "out.qc3", false}, {"exportTsvB", "out.tsv", false},
        {"exportCsvB", "out.csv", true},    {"exportLatexB", "out.tex", false}, {"exportHtmlB", "out.html", true},
    };
    for (const auto& kind : kinds) {
        for (const auto& [folder, reason] : {std::pair{ro, read_only}, std::pair{full, no_space}}) {
            const std::string target = folder + "/" + kind.file;
            set_message_line(window_, "");
            activate(window_->file_menu->exportB);
            choose(export_dialog()->type_menu, button_named(export_dialog()->buttons, EXPORT_TYPE_COUNT, kind.type));
            type_file_name(export_dialog()->dialog, target);
            const std::string shown_text = kind.message_line ? message_line() : dialog_text();
            EXPECT_NE(shown_text.find(target + ": " + reason), std::string::npos) << kind.type << ": " << shown_text;
            // Cells files report as the native files they are.
            if (std::string(kind.type) != "exportCellsB") {
                EXPECT_NE(shown_text.find(message_text(BAD_FILE_WRITE)), std::string::npos) << kind.type;
            }
            EXPECT_EQ(access(target.c_str(), F_OK), -1) << target;
            dismiss_message();
        }
    }

    // Saves: each format names the file and the reason, also after a cell
    // the format refused was reported (the file failure is the message
    // that stays); the file there stays and the workbook stays modified.
    number(2, 0, 2.5);
    ASSERT_TRUE(set_cell_formula(book(), 1, 3, 0, 1, "=SIGMOID(2)", nullptr, nullptr));
    ASSERT_EQ(wb()->modified, 1);
    const struct {
        const char* type;
        const char* file;
    } saves[] = {{"saveQl4B", "kept.ql4"}, {"saveWk1B", "book.wk1"}, {"saveWk3B", "book.wk3"}, {"saveXlsB", "book.xls"}};
    for (const auto& save : saves) {
        for (const auto& [folder, reason] : {std::pair{ro, read_only}, std::pair{full, no_space}}) {
            const std::string target = folder + "/" + save.file;
            set_message_line(window_, "");
            save_as(save.type, target);
            // Saving over the earlier file asks first.
            if (shown(window_->overWrite)) press(window_->overWrite, XmDIALOG_OK_BUTTON);
            // A worksheet holds one sheet: the workbook has one.
            const std::string shown_text = message_line() + " | " + dialog_text();
            EXPECT_NE(shown_text.find(reason), std::string::npos) << save.type << " " << target << ": " << shown_text;
            EXPECT_NE(shown_text.find(target), std::string::npos) << save.type << ": " << shown_text;
            EXPECT_EQ(shown_text.find("Cell A3"), std::string::npos) << save.type << ": " << shown_text;
            EXPECT_EQ(shown_text.find("error error"), std::string::npos) << save.type << ": " << shown_text;
            dismiss_message();
            if (shown(save_dialog()->dialog)) press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
            EXPECT_EQ(wb()->modified, 1) << save.type;
        }
    }
    EXPECT_EQ(read_file_text(kept), before);
}

// ---- an entry under way when the workbook is saved, replaced or closed ----

// How an entry is under way: typed into the edit line, typed into the
// in-cell editor, or a cell edited after a click into the edit line.
enum class EntryWay { EditLine, InCell, EditLineClick };

const char* way_name(EntryWay way) {
    return way == EntryWay::EditLine ? "typed in the edit line"
           : way == EntryWay::InCell ? "typed in the in-cell editor"
                                     : "edited after a click into the edit line";
}

class PendingEntry : public FileDialogs {
  protected:
    void SetUp() override {
        FileDialogs::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        in_cell_ = settings_record()->inCellEditOn;
    }
    void TearDown() override {
        if (window_ && window_->entry_mode != ENTRY_READY) cancel_cell_entry(window_);
        settings_record()->inCellEditOn = in_cell_;
        FileDialogs::TearDown();
    }

    // An unchanged workbook saved to the file: "one" in A1.
    std::string saved_book(const std::string& name) {
        label(1, 0, "one");
        const std::string file = path(name);
        EXPECT_EQ(save_workbook_as(window_, file.c_str(), FORMAT_NATIVE, 0), 1);
        EXPECT_EQ(wb()->modified, 0);
        return file;
    }
    // The window given the keyboard, as a window manager gives it back.
    void focus_window(Widget shell) {
        XSetInputFocus(display_, XtWindow(shell), RevertToParent, CurrentTime);
        settle(30);
    }
    // The text typed into the cell of view_ the way given, without Return.
    void begin_entry(EntryWay way, int row, int column, const std::string& text) {
        settings_record()->inCellEditOn = way == EntryWay::InCell;
        focus_window(view_->number == 0 ? window_->shell : view_->shell);
        click_cell(row, column);
        focus_pane();
        if (way == EntryWay::EditLineClick) click(window_->editText);
        type_text(text);
        ASSERT_NE(window_->entry_mode & (ENTRY_EDITING | ENTRY_TYPING), 0u) << way_name(way);
        ASSERT_EQ(widget_text(editor()), text) << way_name(way);
        if (way == EntryWay::InCell) ASSERT_EQ(editor(), view_->cell_editor);
        else ASSERT_EQ(editor(), window_->editText);
    }
    // The widget that holds the entry.
    Widget editor() {
        const SheetView* view = window_->edit_view;
        return view && view->entry_widget ? view->entry_widget : window_->editText;
    }
    bool entry_under_way() { return (window_->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) != 0; }
    // The label of a cell of the file, read back into a workbook of its own.
    std::string text_in_file(const std::string& file, int row, int column) {
        const int read = create_workbook();
        std::string text = "<unread>";
        if (read_native_file(read, file.c_str()) == 1) {
            CellRecord* cell = find_cell(read, 1, row, column);
            char out[256];
            text = cell ? copy_cell_text(cell, out, sizeof out) : "";
        }
        free_workbook(read);
        return text;
    }
    void answer(Widget question, unsigned char button) {
        ASSERT_TRUE(shown(question));
        press(question, button);
        EXPECT_FALSE(shown(question));
    }

    int in_cell_ = 0;
};

// The tool bar's Save of an unchanged workbook while "pending" is in the
// editor: the entry goes in as Return puts it in, and the file holds it,
// however the entry was made.
TEST_F(PendingEntry, ToolbarSaveWritesTheEntryShownInTheEditor) {
    for (EntryWay way : {EntryWay::EditLine, EntryWay::InCell, EntryWay::EditLineClick}) {
        SCOPED_TRACE(way_name(way));
        const std::string file = saved_book("one.ql4");
        begin_entry(way, 2, 0, "pending");
        if (HasFatalFailure()) return;
        wait_until_viewable(window_->toolbar->save_button);
        click(window_->toolbar->save_button);

        EXPECT_FALSE(entry_under_way());
        EXPECT_EQ(view_->cell_editor, nullptr) << "the in-cell editor went with the entry";
        EXPECT_EQ(text_at(2, 0), "pending");
        EXPECT_EQ(text_in_file(file, 2, 0), "pending");
        EXPECT_EQ(text_in_file(file, 1, 0), "one");
        EXPECT_EQ(wb()->modified, 0) << "the file holds everything";
        EXPECT_EQ(message_line(), "sheet saved to " + file);
        EXPECT_FALSE(XmTextGetEditable(window_->editText));
        EXPECT_TRUE(XtIsSensitive(XtNameToWidget(window_->menuBar, "fileB")));
        delete_cell(book(), find_cell(book(), 1, 2, 0));
    }
}

// An entry that cannot go in holds every command that would save, replace
// or close the workbook: nothing is written, nothing asked or opened, the
// workbook is unchanged, the entry stays in its editor and the message line
// says why. Return then enters the corrected text.
TEST_F(PendingEntry, AnEntryThatCannotGoInHoldsTheCommand) {
    const std::string file = saved_book("one.ql4");
    const std::string before = read_file_text(file);
    enum Command { ToolbarSave, ToolbarOpen, WindowClose };
    const char* const command_names[] = {"tool bar Save", "tool bar Open", "the window manager's close"};
    struct Case {
        EntryWay way;
        const char* text;
        const char* correction;  // typed at the end so that it compiles
        double value;            // of the corrected formula
        bool protect;            // the cell protected while the entry is under way
    } cases[] = {{EntryWay::EditLine, "=1+", "1", 2, false},
                 {EntryWay::InCell, "=SUM(", "4)", 4, false},
                 {EntryWay::EditLine, "locked", "", 0, true},
                 {EntryWay::InCell, "=2", "", 0, true}};
    for (const Case& c : cases) {
        for (Command command : {ToolbarSave, ToolbarOpen, WindowClose}) {
            SCOPED_TRACE(std::string(way_name(c.way)) + ", " + c.text + ", " + command_names[command]);
            set_message_line(window_, "");
            begin_entry(c.way, 3, 1, c.text);
            if (HasFatalFailure()) return;
            if (c.protect) {
                // As a dialog open beside the sheet would set it.
                set_range_protection(book(), 3, 3, make_columns_word(1, 1), make_sheets_word(1, 1),
                                     PROTECTION_ON, 0);
                set_protection_level(book(), 1);
                wb()->modified = 0;
            }
            Widget entry = editor();
            switch (command) {
                case ToolbarSave: click(window_->toolbar->save_button); break;
                case ToolbarOpen: click(window_->toolbar->open_button); break;
                case WindowClose:
                    send_close_request(display_, XtWindow(window_->shell));
                    settle(50);
                    break;
            }
            EXPECT_TRUE(entry_under_way());
            EXPECT_EQ(editor(), entry) << "the entry keeps its editor";
            EXPECT_EQ(widget_text(entry), c.text);
            EXPECT_EQ(find_cell(book(), 1, 3, 1) && cell_kind(find_cell(book(), 1, 3, 1)) != CELL_FORMAT_ONLY, false);
            EXPECT_EQ(wb()->modified, 0);
            const std::string reason = c.protect ? message_text(PROTECT_EDIT_ERR) : message_text(last_formula_error());
            EXPECT_NE(message_line().find(reason), std::string::npos) << message_line();
            EXPECT_EQ(read_file_text(file), before) << "nothing written";
            EXPECT_FALSE(shown(window_->saveOrNot)) << "nothing asked";
            EXPECT_FALSE(open_dialog() && shown(open_dialog()->dialog)) << "nothing opened";
            EXPECT_EQ(text_at(1, 0), "one") << "the workbook stays";

            if (c.protect) {
                set_protection_level(book(), 0);
                key(XK_Escape);
                continue;
            }
            // The entry goes on where it was: corrected, Return enters it.
            set_keyboard_focus(entry);
            focus_window(window_->shell);
            key(XK_End);
            type_text(c.correction);
            key(XK_Return);
            EXPECT_FALSE(entry_under_way());
            EXPECT_EQ(value_at(book(), 1, 3, 1), c.value);
            ASSERT_NE(find_cell(book(), 1, 3, 1), nullptr);
            delete_cell(book(), find_cell(book(), 1, 3, 1));
            wb()->modified = 0;
        }
    }
}

// The tool bar's Open of an unchanged workbook during an entry: the entry
// goes in, so the workbook is changed and the question comes first; its
// Save writes the entry and then shows the open dialog.
TEST_F(PendingEntry, ToolbarOpenEntersTheEntryAndAsksFirst) {
    const std::string file = saved_book("one.ql4");
    begin_entry(EntryWay::InCell, 2, 0, "typed");
    if (HasFatalFailure()) return;
    wait_until_viewable(window_->toolbar->open_button);
    click(window_->toolbar->open_button);
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(text_at(2, 0), "typed");
    EXPECT_EQ(wb()->modified, 1);
    ASSERT_TRUE(shown(window_->saveOrNot));
    EXPECT_EQ(window_->pending_file_action, PENDING_OPEN);
    EXPECT_FALSE(open_dialog() && shown(open_dialog()->dialog)) << "no open dialog before the answer";

    answer(window_->saveOrNot, XmDIALOG_OK_BUTTON);  // Save
    EXPECT_EQ(text_in_file(file, 2, 0), "typed");
    EXPECT_EQ(wb()->modified, 0);
    ASSERT_NE(open_dialog(), nullptr);
    EXPECT_TRUE(shown(open_dialog()->dialog)) << "the open goes on after the save";
    press(open_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
    EXPECT_EQ(text_at(2, 0), "typed");
}

// The File menu is greyed during an entry, so its accelerators do nothing;
// its commands, run all the same, put the entry in first like every other
// way to them: Save writes it, Save As asks for a name, and Open, New,
// Close and Exit ask whether to save the change the entry made.
TEST_F(PendingEntry, FileMenuCommandsEnterTheEntryFirst) {
    const std::string file = saved_book("one.ql4");
    FileMenuRecord* menu = window_->file_menu;
    struct Case {
        Widget entry;
        int action;  // the question's pending action, -1 when no question
    } cases[] = {{menu->saveB, -1},          {menu->saveAsB, -1},        {menu->openB, PENDING_OPEN},
                 {menu->newB, PENDING_NEW}, {menu->closeB, PENDING_NEW}, {menu->quitB, PENDING_QUIT}};
    int row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(XtName(c.entry));
        const std::string text = std::string("m") + XtName(c.entry);
        begin_entry(row % 2 ? EntryWay::InCell : EntryWay::EditLine, row, 0, text);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(XtIsSensitive(XtNameToWidget(window_->menuBar, "fileB")));
        key(XK_s, {XK_Control_L});
        EXPECT_TRUE(entry_under_way()) << "Ctrl+s does nothing during the entry";
        EXPECT_EQ(text_in_file(file, row, 0), "");

        activate(c.entry);
        EXPECT_FALSE(entry_under_way());
        EXPECT_EQ(text_at(row, 0), text);
        if (c.entry == menu->saveB) {
            EXPECT_EQ(text_in_file(file, row, 0), text);
            EXPECT_EQ(wb()->modified, 0);
        } else if (c.entry == menu->saveAsB) {
            ASSERT_NE(save_dialog(), nullptr);
            EXPECT_TRUE(shown(save_dialog()->dialog));
            press(save_dialog()->dialog, XmDIALOG_CANCEL_BUTTON);
        } else {
            EXPECT_EQ(wb()->modified, 1);
            EXPECT_EQ(window_->pending_file_action, c.action);
            answer(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON);
        }
        EXPECT_EQ(text_at(1, 0), "one") << "the workbook stays";
        ++row;
    }
}

// Text typed while the question, the save dialog or the open dialog is up
// goes in before the save or the open: the question's Save and the save
// dialog's OK write it; the open dialog's OK asks about it first; the
// question's Discard drops it with the rest of the changes.
TEST_F(PendingEntry, AnEntryTypedWhileADialogIsUpGoesInFirst) {
    const std::string file = saved_book("one.ql4");

    // The question of New, Save: the file holds the entry, then the new
    // workbook replaces the old.
    label(2, 0, "changed");
    activate(window_->file_menu->newB);
    ASSERT_TRUE(shown(window_->saveOrNot));
    begin_entry(EntryWay::InCell, 3, 0, "late");
    if (HasFatalFailure()) return;
    answer(window_->saveOrNot, XmDIALOG_OK_BUTTON);
    EXPECT_EQ(text_in_file(file, 3, 0), "late");
    EXPECT_EQ(text_in_file(file, 2, 0), "changed");
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr) << "the new workbook";
    view_ = main_view();

    // The question of New, Discard: the entry goes with the workbook.
    label(1, 0, "two");
    activate(window_->file_menu->newB);
    ASSERT_TRUE(shown(window_->saveOrNot));
    begin_entry(EntryWay::EditLine, 2, 0, "gone");
    if (HasFatalFailure()) return;
    answer(window_->saveOrNot, XmDIALOG_HELP_BUTTON);
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr) << "the new workbook";
    view_ = main_view();

    // The save dialog: its OK writes the entry typed meanwhile.
    activate(window_->file_menu->saveAsB);
    ASSERT_TRUE(shown(save_dialog()->dialog));
    begin_entry(EntryWay::EditLine, 4, 0, "meanwhile");
    if (HasFatalFailure()) return;
    const std::string second = path("second.ql4");
    XmTextFieldSetString(XmFileSelectionBoxGetChild(save_dialog()->dialog, XmDIALOG_TEXT),
                         const_cast<char*>(second.c_str()));
    press(save_dialog()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(save_dialog()->dialog));
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(text_in_file(second, 4, 0), "meanwhile");
    EXPECT_EQ(wb()->modified, 0);

    // The open dialog of the unchanged workbook: its OK enters the entry
    // and asks before the workbook goes.
    activate(window_->file_menu->openB);
    ASSERT_TRUE(shown(open_dialog()->dialog));
    begin_entry(EntryWay::InCell, 5, 0, "kept");
    if (HasFatalFailure()) return;
    XmTextFieldSetString(XmFileSelectionBoxGetChild(open_dialog()->dialog, XmDIALOG_TEXT),
                         const_cast<char*>(file.c_str()));
    press(open_dialog()->dialog, XmDIALOG_OK_BUTTON);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(text_at(5, 0), "kept") << "the workbook is not replaced";
    EXPECT_EQ(text_at(4, 0), "meanwhile");
    EXPECT_EQ(wb()->modified, 1);
    EXPECT_EQ(window_->pending_file_action, PENDING_OPEN);
    answer(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON);
}

// Changes made while a dialog that replaces the workbook is up are asked
// about at its OK, whenever they were made: in the open dialog that came at
// once over an unchanged workbook, after the question's Discard, and in the
// choice of an Excel workbook's worksheets. Changes answered Discard are
// not asked about again, and the workbook opened leaves nothing of the old
// one to undo.
TEST_F(PendingEntry, ChangesMadeWhileAnOpeningDialogIsUpAreAskedAbout) {
    saved_book("one.ql4");
    const std::string other = path("other.ql4");
    write_file_text(other, "0::QLV4.0\nCl@A1::\"other\"\n");
    const std::string three = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/xls/gnumeric_three.xls";
    auto sheet_list = [&] { return static_cast<SheetSelectRecord*>(window_->dialogs[DIALOG_XLS_SHEET_SELECT]); };
    auto ok_with = [&](const std::string& file) {
        XmTextFieldSetString(XmFileSelectionBoxGetChild(open_dialog()->dialog, XmDIALOG_TEXT),
                             const_cast<char*>(file.c_str()));
        press(open_dialog()->dialog, XmDIALOG_OK_BUTTON);
    };
    // Typed into column A of the row in the real window, then Return.
    auto enter = [&](int row, const std::string& text) {
        begin_entry(EntryWay::EditLine, row, 0, text);
        key(XK_Return);
        EXPECT_EQ(text_at(row, 0), text);
    };
    auto asked = [&] { return window_->saveOrNot && shown(window_->saveOrNot); };
    Widget undo = window_->edit_menu->undoB;

    // The unchanged workbook: the tool bar's Open shows the dialog at once.
    wait_until_viewable(window_->toolbar->open_button);
    click(window_->toolbar->open_button);
    ASSERT_TRUE(shown(open_dialog()->dialog));
    EXPECT_FALSE(asked());
    enter(6, "late");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(XtIsSensitive(undo));
    ok_with(other);
    EXPECT_FALSE(shown(open_dialog()->dialog));
    ASSERT_TRUE(asked()) << "opened over the change made while the dialog was up";
    EXPECT_EQ(window_->pending_file_action, PENDING_OPEN);
    EXPECT_EQ(text_at(6, 0), "late");

    // Discard shows the open dialog again; a change made after it is asked
    // about in turn.
    answer(window_->saveOrNot, XmDIALOG_HELP_BUTTON);
    ASSERT_TRUE(shown(open_dialog()->dialog));
    enter(7, "later");
    if (HasFatalFailure()) return;
    ok_with(other);
    ASSERT_TRUE(asked()) << "opened over the change made after Discard";
    EXPECT_EQ(text_at(7, 0), "later");

    // The worksheets of an Excel workbook: the list comes without a question
    // (nothing changed since Discard); a change made while it is up is asked
    // about at its OK.
    // Discard, then the Excel workbook chosen in the open dialog shown again.
    auto discard_then_list_worksheets = [&] {
        answer(window_->saveOrNot, XmDIALOG_HELP_BUTTON);
        ASSERT_TRUE(shown(open_dialog()->dialog));
        choose(open_dialog()->type_menu, button_named(open_dialog()->buttons, OPEN_TYPE_COUNT, "openXlsB"));
        ok_with(three);
        EXPECT_FALSE(asked());
        ASSERT_NE(sheet_list(), nullptr);
        ASSERT_TRUE(shown(sheet_list()->dialog));
    };
    discard_then_list_worksheets();
    if (HasFatalFailure()) return;
    enter(8, "latest");
    if (HasFatalFailure()) return;
    pick_sheet(sheet_list()->dialog, sheet_list()->list, 2);
    EXPECT_FALSE(shown(sheet_list()->dialog));
    ASSERT_TRUE(asked()) << "the worksheet replaced the change made while the list was up";
    EXPECT_EQ(text_at(8, 0), "latest");

    // Discarded, nothing changed since: the worksheet chosen is loaded, and
    // Undo has nothing of the old workbook.
    discard_then_list_worksheets();
    if (HasFatalFailure()) return;
    pick_sheet(sheet_list()->dialog, sheet_list()->list, 2);
    EXPECT_FALSE(asked());
    view_ = main_view();
    EXPECT_NEAR(value_at(book(), 1, 1, 0), 772.1734929184812, 1e-9);
    EXPECT_NE(text_at(8, 0), "latest");
    EXPECT_EQ(wb()->modified, 0);
    EXPECT_FALSE(XtIsSensitive(undo)) << "Undo offered after the open";
    EXPECT_EQ(label_of(undo), settings_record()->undoLabel[UNDO_NONE]);
}

// The Edit menu offers no Undo of the workbook that File > New replaced.
TEST_F(PendingEntry, NewLeavesNothingToUndo) {
    Widget undo = window_->edit_menu->undoB;
    begin_entry(EntryWay::InCell, 2, 0, "typed");
    if (HasFatalFailure()) return;
    key(XK_Return);
    ASSERT_TRUE(XtIsSensitive(undo));
    EXPECT_EQ(label_of(undo), settings_record()->undoLabel[UNDO_EDIT]);
    activate(window_->file_menu->newB);
    answer(window_->saveOrNot, XmDIALOG_HELP_BUTTON);  // Discard
    view_ = main_view();
    EXPECT_EQ(find_cell(book(), 1, 2, 0), nullptr);
    EXPECT_FALSE(XtIsSensitive(undo));
    EXPECT_EQ(label_of(undo), settings_record()->undoLabel[UNDO_NONE]);
}

// Closing an extra view whose in-cell editor holds an entry: the entry goes
// into its cell first; one that cannot go in keeps the view open.
TEST_F(PendingEntry, ClosingAViewEntersItsEntry) {
    new_view_callback(nullptr, window_, nullptr);
    settle();
    SheetView* extra = window_->views[1];
    ASSERT_NE(extra, nullptr);
    wait_until_viewable(extra->shell);
    XRaiseWindow(display_, XtWindow(extra->shell));
    view_ = extra;

    begin_entry(EntryWay::InCell, 2, 1, "=1+");
    if (HasFatalFailure()) return;
    click(extra->close_button);
    ASSERT_EQ(window_->views[1], extra) << "the view stays";
    EXPECT_TRUE(entry_under_way());
    EXPECT_EQ(editor(), extra->cell_editor);
    EXPECT_EQ(widget_text(extra->cell_editor), "=1+");
    EXPECT_NE(message_line().find(message_text(last_formula_error())), std::string::npos) << message_line();

    set_keyboard_focus(extra->cell_editor);
    focus_window(extra->shell);
    key(XK_End);
    type_text("2");
    ASSERT_EQ(widget_text(extra->cell_editor), "=1+2");
    click(extra->close_button);
    EXPECT_EQ(window_->views[1], nullptr) << "the view closed";
    view_ = main_view();
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(value_at(book(), 1, 2, 1), 3);
    EXPECT_EQ(wb()->modified, 1);
}

// "12" typed into a second view on sheet 2 after a click in the main
// window, the keyboard given back to the view as a window manager gives it:
// the entry is the view's and goes into its C4 however the view closes, by
// its Cancel button, by the window manager, or with the workbook by New,
// Open or Exit (their question then asked), typed in place or in the edit
// line.
TEST_F(PendingEntry, AnEntryTypedInAViewGoesIntoItsCellHoweverTheViewCloses) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    enum Close { CancelButton, WindowManager, FileNew, FileOpen, FileExit };
    const char* const close_names[] = {"its Cancel button", "the window manager", "New", "Open", "Exit"};
    FileMenuRecord* menu = window_->file_menu;
    for (EntryWay way : {EntryWay::EditLine, EntryWay::InCell}) {
        for (Close close : {CancelButton, WindowManager, FileNew, FileOpen, FileExit}) {
            SCOPED_TRACE(std::string(way_name(way)) + ", closed by " + close_names[close]);
            settings_record()->inCellEditOn = way == EntryWay::InCell;
            SheetView* extra = open_view(window_, 1, 100, 2, 1, 0, 10, 4, 0, 0, -1, -1, 1, 0, 0);
            ASSERT_NE(extra, nullptr);
            wait_until_viewable(extra->shell);
            XMoveWindow(display_, XtWindow(extra->shell), 700, 420);
            settle(50);
            view_ = extra;
            click_cell(4, 2);
            view_ = main_view();
            click_cell(2, 1);
            ASSERT_EQ(window_->active_view, main_view());
            focus_window(extra->shell);
            set_keyboard_focus(extra->main_pane.widget);
            settle();
            type_text("12");
            ASSERT_TRUE(entry_under_way());
            wb()->modified = 1;  // so that Exit asks and never ends the test
            switch (close) {
                case CancelButton: click(extra->close_button); break;
                case WindowManager:
                    send_close_request(display_, XtWindow(extra->shell));
                    settle(50);
                    break;
                case FileNew: activate(menu->newB); break;
                case FileOpen: activate(menu->openB); break;
                case FileExit: activate(menu->quitB); break;
            }
            EXPECT_FALSE(entry_under_way());
            EXPECT_EQ(value_at(book(), 2, 4, 2), 12) << "the view's cell";
            EXPECT_EQ(find_cell(book(), 1, 4, 2), nullptr) << "nothing on the main view's sheet";
            if (close == CancelButton || close == WindowManager) {
                EXPECT_EQ(window_->views[1], nullptr) << "the view closed";
            } else {
                answer(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON);
                close_view(window_->views[1]);
            }
            if (CellRecord* cell = find_cell(book(), 2, 4, 2)) delete_cell(book(), cell);
            wb()->modified = 0;
        }
    }
}

// A view closed beside the one an entry is typed in leaves the entry where
// it is: Return then puts it into that view's cell.
TEST_F(PendingEntry, ClosingAnotherViewLeavesTheEntryTypedInAView) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    SheetView* first = open_view(window_, 1, 100, 1, 1, 0, 10, 4, 0, 0, -1, -1, 1, 0, 0);
    SheetView* second = open_view(window_, 2, 100, 2, 1, 0, 10, 4, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    wait_until_viewable(first->shell);
    wait_until_viewable(second->shell);
    XMoveWindow(display_, XtWindow(first->shell), 700, 0);
    XMoveWindow(display_, XtWindow(second->shell), 700, 480);
    settle(50);
    view_ = second;
    begin_entry(EntryWay::InCell, 3, 1, "=34");
    if (HasFatalFailure()) return;
    click(first->close_button);
    EXPECT_EQ(window_->views[1], nullptr);
    EXPECT_TRUE(entry_under_way());
    EXPECT_EQ(editor(), second->cell_editor);
    EXPECT_EQ(window_->active_view, second);
    key(XK_Return);
    view_ = main_view();
    EXPECT_FALSE(entry_under_way());
    EXPECT_EQ(value_at(book(), 2, 3, 1), 34);
    EXPECT_EQ(find_cell(book(), 1, 3, 1), nullptr);
}

}  // namespace
