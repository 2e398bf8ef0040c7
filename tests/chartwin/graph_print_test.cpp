// Printing from graph windows: Print As... to a file through the print
// dialog, the printer through the print command (editor menu and viewer
// button), a directory chosen, an unwritable file and a failing command.
#include "tests/chartwin/graph_fixture.h"

#include <Xm/FileSB.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartwin/graph_print_dialog.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/page_setup.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"
#include "window/selection.h"
#include "window/widget_text.h"

namespace {

// Gives each test an editor on a scratch bar graph and a directory of its own under /tmp. The
// tests print through the dialog, the menus or print_graph_window, then judge the files left in
// the directory, the reported message and whether the dialog is still up.
class GraphPrinting : public GraphWindows {
  protected:
    void SetUp() override {
        GraphWindows::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the window is used.
        if (IsSkipped() || HasFatalFailure()) return;
        char pattern[] = "/tmp/qell-graph-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fill_bar_data();
        // The same cells as data_range: rows 1 to 4 of columns 0 and 1.
        select_range(window_, 1, 1, 0, 1, 4, 1);
        ASSERT_TRUE(new_graph_in_editor(window_, 4));
        editor_ = single_editor();
        // The tests look for this title in the printed text to tell that the chart is there.
        set_graph_title(book(), editor_->graph_number, "Quarterly Sales");
        redraw_graph_window(editor_);
    }
    void TearDown() override {
        // dir_ is still empty when SetUp stopped early, and then there is nothing to remove.
        if (!dir_.empty()) run_command({"rm", "-rf", dir_});
        GraphWindows::TearDown();
    }

    // Starts from the workbook's present settings, so fields not set here keep their values. The
    // path is blanked, so a file name has to come from the dialog.
    void set_printer(int destination, const std::string& command) {
        PrinterSettings settings;
        get_print_setup(book(), &settings);
        settings.destination = destination;
        settings.output_type = 0;
        snprintf(settings.print_command, sizeof settings.print_command, "%s", command.c_str());
        settings.output_path[0] = '\0';
        set_print_setup(book(), &settings);
    }
    // Null as long as the editor has no print dialog, so callers fetch it after the menu entry was
    // clicked.
    Widget print_dialog() const {
        auto* d = static_cast<GraphPrintDialog*>(editor_->print_dialog);
        return d ? d->dialog : nullptr;
    }
    // Print As..., the name typed into the dialog, OK.
    void print_as(const std::string& path) {
        click_menu(editor_, editor_->file_menu->print_as);
        Widget dialog = print_dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(XtIsManaged(dialog));
        // type_into empties the field first, so the path replaces any name already standing there.
        type_into(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT), path);
        click(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
        settle(50);
    }
    // The bar colour as 0xRRGGBB.
    int bar_rgb() {
        // The server turns the pixel into 16-bit channels, and the upper 8 bits of each are kept:
        // 0xffff becomes 0xff.
        XColor colour{};
        colour.pixel = palette(get_dataset_fill_color(book(), editor_->graph_number, 0));
        XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
        return (colour.red >> 8) << 16 | (colour.green >> 8) << 8 | colour.blue >> 8;
    }
    // Compares channel by channel with a tolerance of 3, which allows for rounding in the
    // rendering. 0x3366cc and 0x3565cc differ by 2, 1 and 0 and match; with 0xc8 as the last
    // channel the difference is 4 and they do not.
    static bool near(int a, int b) {
        for (int shift : {0, 8, 16})
            if (std::abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > 3) return false;
        return true;
    }
    int pixels_of(const Picture& page, int rgb) {
        int count = 0;
        // Looks at every second pixel of every second row, about a quarter of the page, so a count
        // of 200 stands for roughly 800 pixels.
        for (int y = 0; y < page.height; y += 2)
            for (int x = 0; x < page.width; x += 2) count += near(page.at(x, y), rgb);
        return count;
    }

    std::string dir_;
    GraphWindow* editor_ = nullptr;
};

TEST_F(GraphPrinting, PrintAsWritesOneChartPageToTheFile) {
    set_printer(2, "false");  // file and printer: only the file is written
    const std::string path = dir_ + "/chart.ps";
    print_as(path);
    EXPECT_FALSE(XtIsManaged(print_dialog()));
    ASSERT_TRUE(prints_cleanly(path));
    const std::string text = read_file_text(path);
    EXPECT_EQ(count_of(text, "%%Page: "), 1);
    EXPECT_NE(read_back_text(path).find("Quarterly Sales"), std::string::npos);
    Picture page;
    ASSERT_TRUE(render_page(path, 1, &page));
    EXPECT_GT(pixels_of(page, bar_rgb()), 200) << "the bars in their colour";
    PrinterSettings after;
    get_print_setup(book(), &after);
    EXPECT_EQ(after.destination, 2) << "the workbook's settings are left alone";
}

TEST_F(GraphPrinting, ThePrinterGetsTheChartThroughATemporaryFileThatGoes) {
    const std::string script = dir_ + "/lpr.sh";
    // The script gets the file to print as $1 and the test directory as $2. The shell's process id
    // in the copy's name keeps two prints apart, and the path is logged only after the copy
    // succeeded.
    write_file_text(script, "cp \"$1\" \"$2/printed-$$.ps\" && echo \"$1\" >> \"$2/names\"\n");
    // The file name takes the place of %s, which makes it the script's first argument.
    set_printer(0, "sh " + script + " %s " + dir_);
    perform_graph_action(window_, GRAPH_SELECT_VIEW, 0);  // no graph 0: nothing
    click_menu(editor_, editor_->file_menu->print);
    // The viewer's Print button prints a saved graph the same way.
    const int saved = new_graph(book());
    // The editor works on a session graph, so its contents, title included, are copied to a
    // workbook graph for the viewer to show.
    copy_graph(book(), editor_->graph_number, book(), saved);
    perform_graph_action(window_, GRAPH_SELECT_VIEW, saved);
    GraphWindow* viewer = window_->graph_viewers[0];
    ASSERT_NE(viewer, nullptr);
    click(viewer->buttons[2]);
    const std::string names = read_file_text(dir_ + "/names");
    int printed = 0;
    for (const std::string& name : files_in(dir_)) {
        // rfind with position 0 matches only at the start of the name, which passes over lpr.sh
        // and names.
        if (name.rfind("printed-", 0) != 0) continue;
        ++printed;
        EXPECT_TRUE(prints_cleanly(dir_ + "/" + name));
        EXPECT_NE(read_back_text(dir_ + "/" + name).find("Quarterly Sales"), std::string::npos);
    }
    // One copy from the editor and one from the viewer; the call for graph 0 must not add a third.
    EXPECT_EQ(printed, 2);
    size_t start = 0;
    int temporaries = 0;
    // Takes the log line by line. For "/tmp/a\n/tmp/b\n" the first newline is at 6, so the next
    // name starts at 7, and after the second the start is 14, the length, which ends the loop. A
    // last line without a newline is taken to the end of the text.
    while (start < names.size()) {
        const size_t end = names.find('\n', start);
        const std::string name = names.substr(start, end - start);
        start = end == std::string::npos ? names.size() : end + 1;
        ++temporaries;
        // The process id alone must not make up the temporary file's name.
        EXPECT_NE(name, "/tmp/." + std::to_string(getpid()) + ".tmp");
        EXPECT_NE(access(name.c_str(), F_OK), 0) << name << " is left behind";
    }
    EXPECT_EQ(temporaries, 2);
}

TEST_F(GraphPrinting, ADirectoryIsRefusedForAFileAndTakenAsThePrinterOtherwise) {
    set_quiet_error_reporting(1);
    set_printer(1, "false");
    print_as(dir_);
    EXPECT_EQ(last_reported_message(), NO_FILE_SPECFD);
    EXPECT_TRUE(XtIsManaged(print_dialog())) << "the dialog stays up";
    set_quiet_error_reporting(0);
    const std::string script = dir_ + "/lpr.sh";
    write_file_text(script, "cp \"$1\" \"$2/printed.ps\"\n");
    set_printer(0, "sh " + script + " %s " + dir_);
    // The refusal left the dialog up, so it is closed before print_as opens it again under the
    // printer settings.
    click(XmFileSelectionBoxGetChild(print_dialog(), XmDIALOG_CANCEL_BUTTON));
    print_as(dir_);
    EXPECT_FALSE(XtIsManaged(print_dialog()));
    // Only the script writes printed.ps, so the file shows that the command ran although a
    // directory stood in the name field.
    EXPECT_TRUE(prints_cleanly(dir_ + "/printed.ps"));
}

// A file name with a control character, however it reached the selection
// field (here the program puts it there), is refused at OK: the dialog
// stays up, nothing is written, the message line names the character.
TEST_F(GraphPrinting, ANameWithAControlCharacterIsRefusedAndWritesNothing) {
    set_printer(1, "false");
    click_menu(editor_, editor_->file_menu->print_as);
    Widget dialog = print_dialog();
    ASSERT_NE(dialog, nullptr);
    // Ctrl+A, and one of the set's upper control characters.
    const struct {
        // The octal escape ends after three digits and the hexadecimal one at the dot, so each
        // name holds a single control byte followed by .ps.
        const char* name;
        // How the message line writes the character: byte 1 as a Ctrl letter, byte 0x9F by its
        // code point.
        const char* named;
    } names[] = {{"/chart\001.ps", "Ctrl+A"}, {"/chart\x9F.ps", "U+009F"}};
    for (const auto& n : names) {
        const std::string path = dir_ + n.name;
        XmTextFieldSetString(XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT), const_cast<char*>(path.c_str()));
        click(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
        settle(50);
        EXPECT_TRUE(XtIsManaged(dialog)) << "the dialog stays up";
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        // The returned string is a copy that the caller must free. The check after it is an
        // EXPECT, so the XtFree is reached even when the text differs.
        char* line = XmTextFieldGetString(window_->messageText);
        EXPECT_EQ(std::string(line), std::string("CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: ") +
                                         n.named);
        XtFree(line);
    }
}

TEST_F(GraphPrinting, TheDialogOpensThePageAndPrinterDialogs) {
    click_menu(editor_, editor_->file_menu->print_as);
    auto* d = static_cast<GraphPrintDialog*>(editor_->print_dialog);
    ASSERT_NE(d, nullptr);
    click(d->page_options);
    click(d->printer_options);
    for (DialogSlot slot : {DIALOG_PAGE_OPTIONS, DIALOG_PRINTER_OPTIONS}) {
        ASSERT_NE(window_->dialogs[slot], nullptr) << slot;
        // The slot's record is read as a pointer to a Widget, which holds only while the dialog
        // widget is the record's first member.
        Widget dialog = *static_cast<Widget*>(window_->dialogs[slot]);
        ASSERT_NE(dialog, nullptr) << slot;
        EXPECT_TRUE(XtIsManaged(dialog)) << slot;
        // Taken down again so that it cannot cover the print dialog's Cancel button, since no
        // window manager arranges the windows.
        XtUnmanageChild(dialog);
    }
    click(XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

TEST_F(GraphPrinting, AnUnwritableFileAndAFailingCommandAreReported) {
    struct Case {
        int destination;
        const char* path;
        const char* command;
        // An unwritable file gives 0, but a failing print command still gives 1, so only the
        // reported message tells that the command failed.
        int result;
        int message;
    };
    // The file case carries a command that succeeds, so its error can come only from the path. The
    // printer cases have an empty path and fail in the command, once by its exit status and once
    // because there is no such program.
    const Case cases[] = {
        {1, "/nonexistent-qell-dir/chart.ps", "true", 0, BAD_FILE_WRITE},
        {0, "", "exit 3", 1, UNKNOWN_ERROR},
        {0, "", "no-such-print-command-qell %s", 1, UNKNOWN_ERROR},
    };
    for (const Case& c : cases) {
        set_quiet_error_reporting(1);
        // A local copy goes straight to print_graph_window, without the dialog and without
        // changing the workbook's settings.
        PrinterSettings settings;
        get_print_setup(book(), &settings);
        settings.destination = c.destination;
        snprintf(settings.output_path, sizeof settings.output_path, "%s", c.path);
        snprintf(settings.print_command, sizeof settings.print_command, "%s", c.command);
        EXPECT_EQ(print_graph_window(editor_, &settings), c.result) << c.command;
        EXPECT_TRUE(error_was_reported()) << c.command;
        EXPECT_EQ(last_reported_message(), c.message) << c.command;
        set_quiet_error_reporting(0);
    }
}

// A page whose margins leave no room (as a file may give them) is refused
// with the fields named before any file is made.
TEST_F(GraphPrinting, APageWithoutRoomIsRefusedAndWritesNothing) {
    PageSettings page;
    get_page_setup(book(), &page);
    // Together the margins take 500 + 400 = 900 of the page's height; the other fields stay as the
    // workbook has them.
    page.top_margin = 500;
    page.bottom_margin = 400;
    set_page_setup(book(), &page);
    PrinterSettings settings;
    get_print_setup(book(), &settings);
    settings.destination = 1;
    const std::string path = dir_ + "/chart.ps";
    snprintf(settings.output_path, sizeof settings.output_path, "%s", path.c_str());
    set_quiet_error_reporting(1);
    // 0 is also the result for an unwritable file, so the message is what tells the two refusals
    // apart.
    EXPECT_EQ(print_graph_window(editor_, &settings), 0);
    EXPECT_EQ(last_reported_message(), QL3_OPT_BOUNDS);
    set_quiet_error_reporting(0);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file";
}

// A chart cell whose columns are wider than the room a small page leaves
// them is cut at the printable edge on every page it spans (its title and
// labels may then show on none): the print names the chart and does not
// say complete. On a letter page it prints whole, and the message is as
// ever.
TEST_F(GraphWindows, AChartCutAtThePageEdgeIsNamed) {
    // This test runs on the base fixture, which has no editor, data or directory ready, so it
    // makes its own.
    fill_bar_data();
    const int g = saved_bar_graph();
    // Row 8 puts the chart below the data in rows 1 to 4.
    ASSERT_EQ(set_chart_cell(book(), 1, 8, 0, g, nullptr), 1);
    redraw();
    settle(50);
    RangeRef covered;
    ASSERT_TRUE(spill_range_of_cell(book(), find_cell(book(), 1, 8, 0), &covered));
    ASSERT_GT(covered.col2, covered.col1) << "the chart covers several columns";
    // The message names the chart by the range it covers, not by its graph number.
    const std::string chart = range_text(book(), covered, 1);
    char pattern[] = "/tmp/qell-chart-cut-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The small page comes first, so the letter round also shows that the note about a cut chart
    // does not carry over to the next print.
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "1.5 x 2 inches" : "letter");
        PageSettings page;
        get_page_setup(book(), &page);
        page.size_code = small ? 16 : 0;
        // Sizes count 72 to the inch: 108 is 1.5 inches and 144 is 2. They are set in both rounds,
        // but the letter round goes by its size code.
        page.custom_width = 108;  // with the default margins, half an inch of room
        page.custom_height = 144;
        set_page_setup(book(), &page);
        PrinterSettings settings;
        get_print_setup(book(), &settings);
        settings.destination = 1;
        settings.output_type = 0;
        const std::string path = dir + (small ? "/small.ps" : "/letter.ps");
        snprintf(settings.output_path, sizeof settings.output_path, "%s", path.c_str());
        print_range_now(window_, &settings);
        settle(20);
        EXPECT_TRUE(prints_cleanly(path));
        EXPECT_EQ(widget_text(window_->messageText),
                  "print output to " + path + (small ? " written; charts cut: " + chart : std::string(" complete")));
    }
    // The checks in the loop are all EXPECTs, so a failed one does not keep the directory from
    // being removed.
    run_command({"rm", "-rf", dir});
}

}  // namespace
