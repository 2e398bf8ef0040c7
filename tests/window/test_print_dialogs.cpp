// The page, printer, print file and print sheet dialogs of a real window:
// filled from the workbook, changed, confirmed with their buttons, the
// stored blocks and the refusals checked; printing what the user means now.
#include "tests/window/window_fixture.h"

#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/PushBG.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "dialogs/filemenu.h"
#include "dialogs/menus.h"
#include "output/print_dialogs.h"
#include "tests/support/program_runner.h"
#include "window/motif-util.h"
#include "window/selection.h"

namespace {

class PrintDialogTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        char name[] = "/tmp/qell-dialogs-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
        WindowTest::TearDown();
    }
    // The dialog button pressed through its own action (a gadget, which has
    // none, through its activate callbacks as its parent calls them).
    void press(Widget button) {
        ASSERT_NE(button, nullptr);
        if (XmIsGadget(button)) {
            XmPushButtonCallbackStruct activate = {};
            activate.reason = XmCR_ACTIVATE;
            XtCallCallbacks(button, XmNactivateCallback, &activate);
            settle();
            return;
        }
        XButtonEvent event = {};
        event.type = ButtonRelease;
        event.display = display_;
        event.window = XtWindow(button);
        XtCallActionProc(button, "ArmAndActivate", reinterpret_cast<XEvent*>(&event), nullptr, 0);
        settle();
    }
    // An option menu's gadget chosen as a click on it chooses it.
    void choose(Widget menu, Widget gadget) {
        set_option_menu_choice(menu, gadget);
        XmPushButtonCallbackStruct activate = {};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(gadget, XmNactivateCallback, &activate);
        settle();
    }
    void type(Widget field, const char* text) { XmTextFieldSetString(field, const_cast<char*>(text)); }
    std::string text(Widget field) {
        char* t = XmTextFieldGetString(field);
        std::string s = t;
        XtFree(t);
        return s;
    }
    PageSettings page() {
        PageSettings p;
        get_page_setup(book(), &p);
        return p;
    }
    PrinterSettings printer() {
        PrinterSettings p;
        get_print_setup(book(), &p);
        return p;
    }
    std::string dir_;
};

Widget button_of(Widget dialog, unsigned char which) { return XmSelectionBoxGetChild(dialog, which); }

TEST_F(PrintDialogTest, PageOptionsStoreSizesTitlesAndRefuseBadTitles) {
    open_page_options_dialog(window_);
    settle();
    auto* d = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    // A5 fills in 595 by 420 points, read-only; Other brings the custom size back.
    choose(d->size_menu, d->size_buttons[6]);
    EXPECT_NEAR(length_from_text(d->height, UNIT_INCHES), 595, 1);
    EXPECT_NEAR(length_from_text(d->width, UNIT_INCHES), 420, 1);
    Boolean editable = True;
    XtVaGetValues(d->height, XmNeditable, &editable, nullptr);
    EXPECT_FALSE(editable);
    choose(d->size_menu, d->size_buttons[16]);
    EXPECT_NEAR(length_from_text(d->height, UNIT_INCHES), page().custom_height, 1);
    choose(d->size_menu, d->size_buttons[6]);

    choose(d->orientation_menu, d->orientation_buttons[1]);
    choose(d->shrink_menu, d->shrink_buttons[3]);
    type(d->column_titles, "A1..C2");
    type(d->row_titles, "");
    type(d->scale, "80");
    XmToggleButtonGadgetSetState(d->footer, True, False);
    press(button_of(d->dialog, XmDIALOG_APPLY_BUTTON));
    PageSettings p = page();
    EXPECT_EQ(p.size_code, 6);
    EXPECT_EQ(p.orientation, 1);
    EXPECT_EQ(p.shrink_mode, 4);
    EXPECT_STREQ(p.column_titles, "A1..C2");
    EXPECT_EQ(p.column_titles_set, 1);
    EXPECT_EQ(p.row_titles_set, 0);
    EXPECT_EQ(p.scale, 80);
    EXPECT_EQ(p.footer_switch, 1);
    EXPECT_TRUE(XtIsManaged(d->dialog)) << "Apply keeps the dialog up";

    // A bad title, and a valid range over 19 characters, store nothing.
    set_quiet_error_reporting(1);
    choose(d->size_menu, d->size_buttons[7]);
    type(d->column_titles, "A1..");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(last_reported_message(), BAD_RANGE);
    EXPECT_EQ(page().size_code, 6);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    set_quiet_error_reporting(1);
    type(d->column_titles, "");
    type(d->row_titles, "Sheet1!A1..Sheet1!B1");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(last_reported_message(), BAD_RANGE);
    EXPECT_EQ(page().size_code, 6);
    set_quiet_error_reporting(0);

    type(d->row_titles, "A1..B1");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(page().size_code, 7);
    EXPECT_STREQ(page().row_titles, "A1..B1");
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

TEST_F(PrintDialogTest, PrinterOptionsStoreTypePitchesAreaAndRefuseBadArea) {
    open_printer_options_dialog(window_);
    settle();
    auto* d = static_cast<PrinterOptionsDialog*>(window_->dialogs[DIALOG_PRINTER_OPTIONS]);
    ASSERT_NE(d->dialog, nullptr);
    EXPECT_FALSE(XtIsSensitive(d->cpi_menu)) << "PostScript output has no pitches";
    EXPECT_EQ(text(d->command), "lpr %s");
    choose(d->type_menu, d->type_buttons[1]);
    EXPECT_TRUE(XtIsSensitive(d->cpi_menu));
    choose(d->destination_menu, d->destination_buttons[2]);
    choose(d->cpi_menu, d->cpi_buttons[2]);
    choose(d->lpi_menu, d->lpi_buttons[1]);

    set_quiet_error_reporting(1);
    type(d->print_area, "nonsense range");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(last_reported_message(), BAD_RANGE);
    EXPECT_EQ(printer().output_type, 0) << "nothing stored";
    set_quiet_error_reporting(0);

    type(d->print_area, "A1..B3");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    PrinterSettings p = printer();
    EXPECT_EQ(p.output_type, 1);
    EXPECT_EQ(p.destination, 2);
    EXPECT_EQ(p.cpi_choice, 2);
    EXPECT_EQ(p.lpi_choice, 1);
    EXPECT_STREQ(p.print_area, "A1..B3");
    EXPECT_STREQ(p.print_command, "lpr %s");
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

TEST_F(PrintDialogTest, PrintFileDialogPrintsOnceAndRefusesDirectories) {
    ASSERT_TRUE(set_cell_text(book(), 1, 1, 0, "hello", nullptr));
    PrinterSettings p = printer();
    p.output_type = 1;
    p.destination = 0;
    set_print_setup(book(), &p);
    open_print_file_dialog(window_);
    settle();
    auto* d = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
    ASSERT_NE(d, nullptr);
    Widget selection = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    Widget ok = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON);

    // A directory with the destination file is refused, the dialog stays.
    PrinterSettings to_file = printer();
    to_file.destination = 1;
    set_print_setup(book(), &to_file);
    set_quiet_error_reporting(1);
    XmTextFieldSetString(selection, const_cast<char*>(dir_.c_str()));
    press(ok);
    EXPECT_EQ(last_reported_message(), NO_FILE_SPECFD);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    set_quiet_error_reporting(0);

    // With the destination printer a chosen file is printed to once and the
    // stored destination stays the printer.
    set_print_setup(book(), &p);
    const std::string path = dir_ + "/out.txt";
    XmTextFieldSetString(selection, const_cast<char*>(path.c_str()));
    press(ok);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_NE(got.str().find("hello"), std::string::npos);
    EXPECT_EQ(printer().destination, 0);
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

// Options > Page Options, Row Titles A1..T1 on a sheet of 20 columns, then
// File > Print As: the columns repeated at the left leave nothing beside
// them, so the print writes no file and says why in the message line and
// the error dialog. As Column Titles, row 1 is printed on every page.
TEST_F(PrintDialogTest, TitlesThatLeaveNothingToPrintAreReportedAndTitleRowsPrint) {
    char cell[16];
    for (int row = 1; row <= 200; ++row)
        for (int column = 0; column < 20; ++column) {
            if (row == 1)
                snprintf(cell, sizeof cell, "HEAD%02d", column);
            else
                snprintf(cell, sizeof cell, "R%03dC%02d", row, column);
            ASSERT_TRUE(set_cell_text(book(), 1, row, column, cell, nullptr));
        }
    auto menu_entry = [&](Widget entry) {
        XmPushButtonCallbackStruct activate = {};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(entry, XmNactivateCallback, &activate);
        settle();
    };
    auto print_as = [&](const std::string& path) {
        menu_entry(window_->file_menu->printAsB);
        auto* d = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(XtIsManaged(d->dialog));
        XmTextFieldSetString(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), const_cast<char*>(path.c_str()));
        press(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    };
    auto page_titles = [&](const char* rows_at_top, const char* columns_at_left) {
        menu_entry(window_->options_menu->entries[6]);  // Page Options
        auto* d = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
        ASSERT_NE(d, nullptr);
        type(d->column_titles, rows_at_top);
        type(d->row_titles, columns_at_left);
        press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
        ASSERT_FALSE(XtIsManaged(d->dialog));
    };
    struct stat status;
    const std::string first = dir_ + "/first.ps";
    print_as(first);
    ASSERT_EQ(stat(first.c_str(), &status), 0);
    EXPECT_EQ(widget_text(window_->messageText), "print output to " + first + " complete");

    page_titles("", "A1..T1");
    EXPECT_STREQ(page().row_titles, "A1..T1");
    const std::string refused = dir_ + "/titles.ps";
    print_as(refused);
    EXPECT_NE(stat(refused.c_str(), &status), 0) << "no file";
    const std::string line = widget_text(window_->messageText);
    EXPECT_EQ(line.find("print output to"), std::string::npos) << line;
    EXPECT_NE(line.find("Row Titles A1..T1: the columns repeated at the left leave no column to print"),
              std::string::npos)
        << line;
    ASSERT_NE(window_->messageDialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->messageDialog));
    XtUnmanageChild(window_->messageDialog);

    // Row 1 repeated at the top of every page.
    page_titles("A1..T1", "");
    const std::string titled = dir_ + "/rows.ps";
    print_as(titled);
    EXPECT_EQ(widget_text(window_->messageText), "print output to " + titled + " complete");
    ProgramRun run = run_command({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                  "-sOutputFile=" + dir_ + "/page%02d.txt", titled});
    ASSERT_EQ(run.status, 0) << run.err;
    int pages = 0;
    for (;; ++pages) {
        char name[32];
        snprintf(name, sizeof name, "/page%02d.txt", pages + 1);
        std::ifstream in(dir_ + name);
        if (!in) break;
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_NE(got.str().find("HEAD"), std::string::npos) << "page " << pages + 1;
    }
    EXPECT_GT(pages, 3);
}

TEST_F(PrintDialogTest, PrintSheetDialogStoresTheSheetOrAll) {
    open_print_sheet_dialog(window_);
    settle();
    auto* d = static_cast<PrintSheetDialog*>(window_->dialogs[DIALOG_PRINT_SHEET]);
    Widget list = XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST);
    int count = 0;
    XtVaGetValues(list, XmNitemCount, &count, nullptr);
    EXPECT_EQ(count, wb()->sheet_count);
    XmListSelectPos(list, 1, True);
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(printer().single_sheet, 1);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    open_print_sheet_dialog(window_);
    settle();
    press(button_of(d->dialog, XmDIALOG_APPLY_BUTTON));
    EXPECT_EQ(printer().single_sheet, 0);
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

TEST_F(PrintDialogTest, PrintNowTakesTheSelectionElseWarns) {
    PrinterSettings p = printer();
    p.output_type = 1;
    p.destination = 1;
    const std::string path = dir_ + "/now.txt";
    snprintf(p.output_path, sizeof p.output_path, "%s", path.c_str());

    // Nothing to print: message 660.
    set_quiet_error_reporting(1);
    print_range_now(window_, &p);
    EXPECT_EQ(last_reported_message(), PRINT_RANGE_EMPTY);
    set_quiet_error_reporting(0);

    ASSERT_TRUE(set_cell_text(book(), 1, 1, 0, "one", nullptr));
    ASSERT_TRUE(set_cell_text(book(), 1, 2, 0, "two", nullptr));
    ASSERT_TRUE(set_cell_text(book(), 1, 3, 0, "three", nullptr));
    select_range(window_, 1, 2, 0, 1, 2, 3);  // A2..D2
    print_range_now(window_, &p);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_NE(got.str().find("two"), std::string::npos);
    EXPECT_EQ(got.str().find("one"), std::string::npos);
    EXPECT_FALSE(window_->selection_active) << "the selection is cleared";

    // A print area whose range name is gone is named in the report.
    snprintf(p.print_area, sizeof p.print_area, "gone");
    set_quiet_error_reporting(1);
    print_range_now(window_, &p);
    EXPECT_EQ(last_reported_message(), BAD_RANGE);
    set_quiet_error_reporting(0);
    p.print_area[0] = '\0';

    // A single sheet the range does not reach prints nothing.
    p.single_sheet = 2;
    set_quiet_error_reporting(1);
    print_range_now(window_, &p);
    EXPECT_EQ(last_reported_message(), PRINT_RANGE_EMPTY);
    set_quiet_error_reporting(0);
}

}  // namespace
