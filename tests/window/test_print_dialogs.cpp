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
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/settings.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "dialogs/filemenu.h"
#include "dialogs/menus.h"
#include "output/print_dialogs.h"
#include "formula/recalc.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/program_runner.h"
#include "tests/support/toolkit_setup.h"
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
    // The text of the window's message dialog while it is up ("" else).
    std::string message_dialog_text() {
        if (!window_->messageDialog || !XtIsManaged(window_->messageDialog)) return "";
        XmString shown = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &shown, nullptr);
        const std::string text = compound_text(shown);
        XmStringFree(shown);
        return text;
    }
    void close_message_dialog() {
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        settle();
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

// Lengths and a scale that no page can take are refused where they are
// typed: one message names every refused field, the stored block stays as
// it was to the byte and the dialog keeps what was typed. Margins are
// judged against the page as it is turned.
TEST_F(PrintDialogTest, PageOptionsRefuseImpossibleValuesNamingTheFieldsAndStoreNothing) {
    open_page_options_dialog(window_);
    settle();
    auto* d = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
    ASSERT_NE(d, nullptr);
    const PageSettings before = page();
    ASSERT_EQ(before.units, UNIT_INCHES);
    ASSERT_EQ(before.size_code, 0) << "Letter, 8.5 by 11 inches";
    using Field = Widget PageOptionsDialog::*;
    struct Typed {
        Field field;
        const char* text;
    };
    struct Case {
        int size_button;  // 16: Other
        int orientation_button;
        std::vector<Typed> typed;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        // The four of a user's first try, refused together.
        {0,
         0,
         {{&PageOptionsDialog::top_margin, "1e30"},
          {&PageOptionsDialog::left_margin, "-5"},
          {&PageOptionsDialog::bottom_margin, "abc"},
          {&PageOptionsDialog::scale, "-50"}},
         {"Top Margin: \"1e30\" is out of range (0 to 200 IN)", "Left Margin: \"-5\" is out of range",
          "Bottom Margin: \"abc\" is not a length", "Shrink/Expand: \"-50\" is out of range (1 to 1000 %)"}},
        {16,
         0,
         {{&PageOptionsDialog::height, "0"}, {&PageOptionsDialog::width, "0"}},
         {"Page Height: \"0\" is out of range (above 0, up to 200 IN)", "Page Width: \"0\""}},
        {16, 0, {{&PageOptionsDialog::height, "201"}}, {"Page Height: \"201\" is out of range"}},
        {0, 0, {{&PageOptionsDialog::scale, "1001"}}, {"Shrink/Expand: \"1001\" is out of range"}},
        {0, 0, {{&PageOptionsDialog::scale, "50 percent"}}, {"Shrink/Expand: \"50 percent\" is not a number"}},
        {0,
         0,
         {{&PageOptionsDialog::top_margin, "6"}, {&PageOptionsDialog::bottom_margin, "5.5"}},
         {"Top Margin and Bottom Margin: 6 IN and 5.5 IN leave no room on a page 11 IN high"}},
        // 9 inches of margins across a portrait letter page (8.5 wide).
        {0,
         0,
         {{&PageOptionsDialog::left_margin, "4.5"}, {&PageOptionsDialog::right_margin, "4.5"}},
         {"Left Margin and Right Margin: 4.5 IN and 4.5 IN leave no room on a page 8.5 IN wide"}},
        // Turned, the page is 8.5 inches high.
        {0,
         1,
         {{&PageOptionsDialog::top_margin, "5"}, {&PageOptionsDialog::bottom_margin, "3.5"}},
         {"leave no room on a page 8.5 IN high"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.front());
        open_page_options_dialog(window_);
        settle();
        choose(d->size_menu, d->size_buttons[c.size_button]);
        choose(d->orientation_menu, d->orientation_buttons[c.orientation_button]);
        for (const Typed& t : c.typed) type(d->*t.field, t.text);
        for (unsigned char button : {XmDIALOG_APPLY_BUTTON, XmDIALOG_OK_BUTTON}) {
            press(button_of(d->dialog, button));
            const std::string shown = message_dialog_text();
            EXPECT_NE(shown.find("option value illegal or out of bounds"), std::string::npos) << shown;
            for (const char* name : c.named) EXPECT_NE(shown.find(name), std::string::npos) << shown;
            close_message_dialog();
            const PageSettings after = page();
            EXPECT_EQ(memcmp(&after, &before, sizeof after), 0) << "nothing stored";
            EXPECT_TRUE(XtIsManaged(d->dialog)) << "the dialog stays up";
            for (const Typed& t : c.typed) EXPECT_EQ(text(d->*t.field), t.text) << "what was typed stays";
        }
    }

    // Turned, 4.5 inches left and right fit an 11-inch width; a length in
    // its own unit and a scale of 1000 are taken.
    open_page_options_dialog(window_);
    settle();
    choose(d->orientation_menu, d->orientation_buttons[1]);
    type(d->left_margin, "4.5");
    type(d->right_margin, "4.5");
    type(d->top_margin, "2 cm");
    type(d->scale, "1000");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(message_dialog_text(), "");
    EXPECT_FALSE(XtIsManaged(d->dialog));
    const PageSettings taken = page();
    EXPECT_EQ(taken.orientation, 1);
    EXPECT_EQ(taken.left_margin, 324);
    EXPECT_EQ(taken.right_margin, 324);
    EXPECT_EQ(taken.top_margin, 56);
    EXPECT_EQ(taken.scale, 1000);
    open_page_options_dialog(window_);
    settle();
    EXPECT_EQ(text(d->left_margin), "4.5 IN");
    EXPECT_EQ(text(d->top_margin), "0.778 IN");
    press(button_of(d->dialog, XmDIALOG_CANCEL_BUTTON));
}

// A page that nothing prints on, as a file or the resources may give it,
// stops the print with the field named; no file is made.
TEST_F(PrintDialogTest, APageWithoutRoomStopsThePrintNamingTheField) {
    ASSERT_TRUE(set_cell_text(book(), 1, 1, 0, "hello", nullptr));
    struct Case {
        void (*spoil)(PageSettings*);
        const char* named;
    };
    const Case cases[] = {
        {[](PageSettings* p) { p->top_margin = -2147483647 - 1; }, "Top Margin: -2.98e+07 IN is out of range"},
        {[](PageSettings* p) { p->left_margin = p->right_margin = 400; }, "Left Margin and Right Margin"},
        {[](PageSettings* p) {
             p->size_code = 16;
             p->custom_height = 0;
         },
         "Page Height: 0 IN is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        PageSettings spoiled = fallback_page_settings();
        c.spoil(&spoiled);
        set_page_setup(book(), &spoiled);
        PrinterSettings p = printer();
        p.destination = 1;
        const std::string path = dir_ + "/spoiled.ps";
        snprintf(p.output_path, sizeof p.output_path, "%s", path.c_str());
        print_range_now(window_, &p);
        const std::string shown = message_dialog_text();
        EXPECT_NE(shown.find(c.named), std::string::npos) << shown;
        close_message_dialog();
        EXPECT_NE(widget_text(window_->messageText).find(c.named), std::string::npos);
        struct stat status;
        EXPECT_NE(stat(path.c_str(), &status), 0) << "no file";
    }
}

// Landscape at 1000 %, a column wider than the page: Print As writes each
// number inside the page, where the reader sees it, and says "complete".
TEST_F(PrintDialogTest, AColumnWiderThanThePagePrintsItsNumbersOnThePage) {
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, 0, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 0, 1, "=ROW()", nullptr, nullptr));
    recalc_workbook(book());
    set_sheet_switch(book(), 1, SHEET_PRINT_GRID, 0);  // only the numbers are dark
    // Black text on white cells, as the resources' palette gives them.
    set_palette_color(0, 0, 0, 0, 0);
    set_palette_color(0, 1, 0xffff, 0xffff, 0xffff);
    open_page_options_dialog(window_);
    settle();
    auto* d = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
    ASSERT_NE(d, nullptr);
    choose(d->orientation_menu, d->orientation_buttons[1]);
    type(d->scale, "1000");
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    ASSERT_FALSE(XtIsManaged(d->dialog));
    ASSERT_EQ(page().scale, 1000);
    // 20 characters of at least 4 points each, ten times: wider than the
    // 720 points between the margins.
    set_column_width(book(), 1, 0, 2000);
    PrinterSettings p = printer();
    p.destination = 1;
    set_print_setup(book(), &p);

    // Print As to the file; every page's dark pixels (counted) must lie in
    // the printable area, give or take half a frame line: a landscape point (u, v), v up from the page's
    // foot, lies at device (612 - v, u); the area is u in 36..756, v in
    // 36..540.
    auto print_as = [&](const std::string& path, int* dark_total) {
        open_print_file_dialog(window_);
        settle();
        auto* f = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
        ASSERT_NE(f, nullptr);
        XmTextFieldSetString(XmFileSelectionBoxGetChild(f->dialog, XmDIALOG_TEXT), const_cast<char*>(path.c_str()));
        press(XmFileSelectionBoxGetChild(f->dialog, XmDIALOG_OK_BUTTON));
        EXPECT_EQ(widget_text(window_->messageText), "print output to " + path + " complete");
        ASSERT_TRUE(prints_cleanly(path));
        const int pages = count_of(read_file(path), "%%Page: ");
        ASSERT_GE(pages, 1);
        for (int n = 1; n <= pages; ++n) {
            SCOPED_TRACE(n);
            Picture picture;
            ASSERT_TRUE(render_page(path, n, &picture));
            int dark = 0, outside = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const int rgb = picture.at(x + 0.5, y + 0.5);
                    if (((rgb >> 16) & 255) > 100 || ((rgb >> 8) & 255) > 100 || (rgb & 255) > 100) continue;
                    ++dark;
                    const double u = y + 0.5, v = 612 - (x + 0.5);
                    // The frame's lines (7.5 points at this scale) lie
                    // on the area's edge, half of them (and the pixels
                    // they touch) outside.
                    if (u < 31 || u > 761 || v < 31 || v > 545) ++outside;
                }
            EXPECT_GT(dark, 300) << "a number 100 points high on the page";
            EXPECT_EQ(outside, 0) << "all of it inside the printable area";
            *dark_total += dark;
        }
    };
    int dark = 0;
    print_as(dir_ + "/wide.ps", &dark);
    EXPECT_GT(dark, 600) << "both numbers";
    // With Borders the frame and the column's letter stay on the page too.
    open_page_options_dialog(window_);
    settle();
    XmToggleButtonGadgetSetState(d->borders, True, False);
    press(button_of(d->dialog, XmDIALOG_OK_BUTTON));
    ASSERT_EQ(page().headings_switch, 1);
    int framed = 0;
    print_as(dir_ + "/framed.ps", &framed);
    EXPECT_GT(framed, dark) << "the frame, the row numbers and the letter besides";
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

// A file name with a control character, however it reached the selection
// field (here the program puts it there), is refused at OK with the message
// naming it: the dialog stays up and no file is written.
TEST_F(PrintDialogTest, PrintFileDialogRefusesANameWithAControlCharacter) {
    ASSERT_TRUE(set_cell_text(book(), 1, 1, 0, "hello", nullptr));
    PrinterSettings to_file = printer();
    to_file.output_type = 1;
    to_file.destination = 1;
    set_print_setup(book(), &to_file);
    open_print_file_dialog(window_);
    settle();
    auto* d = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
    ASSERT_NE(d, nullptr);
    // Escape, and one of the set's upper control characters.
    for (const char* name : {"/out\033.txt", "/out\x9B.txt"}) {
        const std::string path = dir_ + name;
        XmTextFieldSetString(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), const_cast<char*>(path.c_str()));
        set_quiet_error_reporting(1);
        press(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
        EXPECT_TRUE(error_was_reported()) << path;
        EXPECT_EQ(last_reported_message(), CONTROL_CHARACTER_REFUSED) << path;
        EXPECT_TRUE(XtIsManaged(d->dialog));
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        EXPECT_STREQ(printer().output_path, to_file.output_path);
    }
}

// A file name longer than the printer settings hold is refused at OK as
// too long, naming the path: no file is written under the name cut to fit,
// which would be another file in the same folder.
TEST_F(PrintDialogTest, PrintFileDialogRefusesAPathTooLongForTheSettings) {
    ASSERT_TRUE(set_cell_text(book(), 1, 1, 0, "hello", nullptr));
    PrinterSettings to_file = printer();
    to_file.output_type = 1;
    to_file.destination = 1;
    set_print_setup(book(), &to_file);
    const std::string folder = dir_ + "/" + std::string(200, 'd') + "/" + std::string(200, 'd');
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::string path = folder + "/" + std::string(150, 'n') + ".txt";
    ASSERT_GE(path.size(), sizeof to_file.output_path);
    open_print_file_dialog(window_);
    settle();
    auto* d = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
    ASSERT_NE(d, nullptr);
    XmTextFieldSetString(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), const_cast<char*>(path.c_str()));
    press(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    EXPECT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(widget_text(window_->messageText),
              "BAD_FILE_WRITE: ERROR: Print - cannot write file " + path + ": " + strerror(ENAMETOOLONG));
    DIR* listing = opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing))
        EXPECT_TRUE(strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            << "written: " << entry->d_name;
    closedir(listing);
    EXPECT_STREQ(printer().output_path, to_file.output_path);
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
