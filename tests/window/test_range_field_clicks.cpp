// Every range field of every dialog takes the cursor cell, or the selection,
// on a middle-button release, whatever workbook the window holds: the one
// it was made with, one read from the command line, one opened with File >
// Open, and a new one after an open. Each gives the window another
// workbook number; the fields keep the translations they were given once.
#include "tests/window/tool_dialog_fixture.h"

#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_window.h"
#include "dialogs/filemenu.h"
#include "dialogs/finddialog.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/nrdialog.h"
#include "dialogs/opendialog.h"
#include "dialogs/prompts.h"
#include "dialogs/sortdialog.h"
#include "fileio/native_writer.h"
#include "model/cell_value.h"
#include "output/print_dialogs.h"
#include "window/widget_text.h"

namespace {

// How the window came to hold its workbook.
enum class Held { Untitled, CommandLine, FileOpen, NewAfterOpen };

// A range field: its dialog opened, the field (and its dialog) found.
struct RangeField {
    // Shown with a failure, to tell which field of the table went wrong.
    std::string name;
    // Opens the dialog and stores the dialog and the field through the two pointers. They stay
    // null if an assertion fails on the way.
    std::function<void(Widget* dialog, Widget* field)> open;
};

// The fixture saves a small workbook to a file of its own, hold brings the window to the state
// named by the parameter, and range_fields lists how each field is reached. The test then opens
// the fields one after the other and middle-clicks into each, once with only a cursor cell and
// once with a selection.
class RangeFieldClicks : public ToolDialogTest, public ::testing::WithParamInterface<Held> {
  protected:
    void SetUp() override {
        ToolDialogTest::SetUp();
        // A skip or a failed assertion in the base class returns only from the base SetUp, so it
        // has to be asked about here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        char pattern[] = "/tmp/qell-range-fields-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Stored before anything else can fail, so that TearDown removes the folder in any case.
        dir_ = pattern;
        file_ = dir_ + "/book.ql4";
        // The file comes from a workbook made for it and freed again, so the one in the window is
        // not touched. Its A1 = 42 is how hold later recognises that the file was read.
        const int written = create_workbook();
        ASSERT_TRUE(set_cell_number(written, 1, 1, 0, 42.0, nullptr));
        ASSERT_EQ(write_native_file(written, file_.c_str(), 0, 0), 1);
        free_workbook(written);
    }
    void TearDown() override {
        // The graph windows belong to the workbook window and go first. window_ can be null here
        // if start_with_file could not create the new one.
        if (editor_ && window_) close_all_graph_windows(window_);
        if (!dir_.empty()) {
            const std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
        ToolDialogTest::TearDown();
    }

    // The window of the program started with the file on its command line,
    // in place of the fixture's.
    void start_with_file() {
        // Read before the window is destroyed, because the number is reached through it. The
        // workbook is freed only once no window shows it.
        const int workbook = window_->workbook;
        destroy_workbook_window(window_);
        free_workbook(workbook);
        window_ = create_workbook_window(file_.c_str(), -1, "Qllite4");
        ASSERT_NE(window_, nullptr);
        wait_until_viewable(window_->shell);
        // The fixture's view belonged to the destroyed window and has to be replaced before the
        // next click.
        view_ = main_view();
    }
    // File > Open, the file's name given to the dialog and OK pressed.
    void open_with_the_dialog() {
        activate(window_->file_menu->openB);
        auto* open = static_cast<OpenDialogRecord*>(window_->dialogs[DIALOG_OPEN]);
        ASSERT_NE(open, nullptr);
        set_widget_text(XmFileSelectionBoxGetChild(open->dialog, XmDIALOG_TEXT), file_.c_str());
        press(open->dialog, XmDIALOG_OK_BUTTON);
        settle(20);
        // A dialog still on screen would mean that OK did not accept the file.
        ASSERT_FALSE(XtIsManaged(open->dialog));
    }
    void hold(Held held) {
        // Kept to compare with the number after the load: the test is meant to run on a different
        // workbook number from the one the window started with.
        const int first = window_->workbook;
        switch (held) {
        case Held::Untitled: return;
        case Held::CommandLine: start_with_file(); break;
        case Held::FileOpen: open_with_the_dialog(); break;
        case Held::NewAfterOpen:
            open_with_the_dialog();
            // A failed assertion in open_with_the_dialog ends only that function, so the failure
            // is checked here before New is activated.
            if (HasFatalFailure()) return;
            activate(window_->file_menu->newB);
            settle(20);
            // New after an open must leave A1 empty, so this case returns before the check for 42
            // below.
            ASSERT_EQ(find_cell(book(), 1, 1, 0), nullptr) << "File > New left the opened cells";
            return;
        }
        if (HasFatalFailure()) return;
        ASSERT_DOUBLE_EQ(value(1, 0), 42.0) << "the file was not read";
        EXPECT_NE(window_->workbook, first) << "the file was read into the window's first workbook";
    }

    // Only builds the list; no dialog opens until the test calls an entry's open function. Several
    // entries lead to the same dialog, as with the sort range and the sort keys.
    std::vector<RangeField> range_fields() {
        // Makes the opener for a prompt dialog. The inner function copies the kind and the opener,
        // since it is called after this one has returned.
        auto prompt = [this](PromptKind kind, void (*opener)(WorkbookWindow*)) {
            return [this, kind, opener](Widget* dialog, Widget* field) {
                opener(window_);
                *dialog = prompt_dialog(window_, kind);
                *field = text_field(*dialog);
            };
        };
        // Reads the slot at the time of the call. It must therefore be used after the dialog has
        // been opened, when its record is there.
        auto slot = [this](DialogSlot slot) { return window_->dialogs[slot]; };
        std::vector<RangeField> fields = {
            {"Go To", prompt(PROMPT_GOTO, open_goto_dialog)},
            {"Select", prompt(PROMPT_SELECT, open_select_dialog)},
            {"Sort range", [=, this](Widget* dialog, Widget* field) {
                 open_sort_dialog(window_);
                 auto* d = static_cast<SortDialog*>(slot(DIALOG_SORT));
                 *dialog = d->dialog, *field = d->range_text;
             }},
            {"Find range", [=, this](Widget* dialog, Widget* field) {
                 open_find_dialog(window_);
                 auto* d = static_cast<FindDialog*>(slot(DIALOG_FIND));
                 *dialog = d->dialog, *field = d->range_text;
             }},
            {"Goal seek variable", [=, this](Widget* dialog, Widget* field) {
                 open_goal_seek_dialog(window_);
                 auto* d = static_cast<GoalSeekDialog*>(slot(DIALOG_GOAL_SEEK));
                 *dialog = d->dialog, *field = d->variable_text;
             }},
            {"Goal seek target", [=, this](Widget* dialog, Widget* field) {
                 open_goal_seek_dialog(window_);
                 auto* d = static_cast<GoalSeekDialog*>(slot(DIALOG_GOAL_SEEK));
                 *dialog = d->dialog, *field = d->target_text;
             }},
            {"Named range", [=, this](Widget* dialog, Widget* field) {
                 RangeRef range;
                 make_range(&range, 1, 1, 0, 1, 1, 0, 0);
                 open_named_range_dialog(window_, range);
                 auto* d = static_cast<NamedRangeDialog*>(slot(DIALOG_NAMED_RANGE));
                 *dialog = d->dialog, *field = d->text;
             }},
            {"Print area", [=, this](Widget* dialog, Widget* field) {
                 open_printer_options_dialog(window_);
                 auto* d = static_cast<PrinterOptionsDialog*>(slot(DIALOG_PRINTER_OPTIONS));
                 *dialog = d->dialog, *field = d->print_area;
             }},
        };
        // The closures capture the loop variable by value, so each keeps its own key number.
        for (int key = 0; key < SORT_MAX_KEYS; ++key)
            fields.push_back({"Sort key " + std::to_string(key + 1), [=, this](Widget* dialog, Widget* field) {
                                  open_sort_dialog(window_);
                                  auto* d = static_cast<SortDialog*>(slot(DIALOG_SORT));
                                  *dialog = d->dialog, *field = d->keys[key].text;
                              }});
        const char* const extract_names[] = {"Extract source", "Extract key", "Extract destination"};
        for (int i = 0; i < 3; ++i)
            fields.push_back({extract_names[i], [=, this](Widget* dialog, Widget* field) {
                                  open_extract_dialog(window_);
                                  auto* d = static_cast<ExtractDialog*>(slot(DIALOG_EXTRACT));
                                  // In the same order as extract_names, since both are indexed by
                                  // i.
                                  const Widget texts[] = {d->range_text, d->key_text, d->dest_text};
                                  *dialog = d->dialog, *field = texts[i];
                              }});
        for (bool rows : {true, false})
            fields.push_back({rows ? "Title rows" : "Title columns", [=, this](Widget* dialog, Widget* field) {
                                  open_page_options_dialog(window_);
                                  auto* d = static_cast<PageOptionsDialog*>(slot(DIALOG_PAGE_OPTIONS));
                                  *dialog = d->dialog, *field = rows ? d->row_titles : d->column_titles;
                              }});
        for (int range = 0; range < DATASET_RANGE_FIELDS; ++range)
            fields.push_back({"Data set range " + std::to_string(range), [=, this](Widget* dialog, Widget* field) {
                                  DatasetDialog* d = dataset_dialog();
                                  // Returns from this function only, with both pointers still
                                  // null; the test then sees the fatal failure and stops.
                                  ASSERT_NE(d, nullptr);
                                  *dialog = d->dialog, *field = d->ranges[range];
                              }});
        return fields;
    }

    // The data set dialog of a line graph's editor, opened once.
    DatasetDialog* dataset_dialog() {
        // The editor is made on the first call and kept for the remaining data set fields. Its
        // graph gets a number and a type before the window opens; later calls only open the dialog
        // again.
        if (!editor_) {
            editor_ = new_graph_editor_window(window_);
            if (!editor_) return nullptr;
            editor_->graph_number = new_session_graph(book());
            set_graph_type_with_defaults(book(), editor_->graph_number, CHART_LINE);
            open_graph_window(editor_);
            wait_until_viewable(editor_->shell);
        }
        open_dataset_dialog(editor_);
        return static_cast<DatasetDialog*>(editor_->dataset_dialog);
    }

    // A middle click through the server into the empty field, its dialog on
    // top; what the field then holds.
    std::string middle_click(Widget dialog, Widget field, bool again = false) {
        // Climbs from the dialog to the shell around it, as it is the shell's window that has to
        // be raised above the others.
        Widget shell = dialog;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        wait_until_viewable(field);
        XRaiseWindow(display_, XtWindow(shell));
        settle(20);
        // Emptied first, so that the text returned is only what this click put in.
        set_widget_text(field, "");
        // Near the left edge and at half the field's height, inside the field whatever its width.
        pointer_to(field, 4, field->core.height / 2);
        // Apart as a user's clicks: a second press within the multi-click
        // time is a double click, which selects a word of the field.
        if (again) settle(static_cast<int>(XtGetMultiClickTime(display_)) + 20);
        button(2, true);
        button(2, false);
        settle(50);
        return widget_text(field);
    }

    std::string dir_, file_;
    // Null until a data set field is first opened; TearDown closes graph windows only if it was
    // set.
    GraphWindow* editor_ = nullptr;
};

// The expected texts follow from the positions: row 8, column 2 is C8, and rows 2 to 4 with
// columns 1 to 3 are B2..D4.
TEST_P(RangeFieldClicks, PutTheCursorCellOrTheSelectionIntoEveryRangeField) {
    hold(GetParam());
    if (HasFatalFailure()) return;
    number(1, 0, 42.0);  // Find looks for used cells
    for (const RangeField& f : range_fields()) {
        SCOPED_TRACE(f.name);
        // The field before this one left B2..D4 selected, and a selection would be taken in place
        // of the cursor cell.
        clear_selection(window_);
        click_cell(8, 2);  // C8
        ASSERT_EQ(view_->cursor_row, 8);
        Widget dialog = nullptr, field = nullptr;
        f.open(&dialog, &field);
        // An assertion that failed inside the opener ended only the opener, so the test has to
        // stop itself here.
        if (HasFatalFailure()) return;
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(XtIsSensitive(field));
        EXPECT_EQ(middle_click(dialog, field), "C8");
        select_range(window_, 1, 2, 1, 1, 4, 3);
        settle();
        // This is the second click into the same field, so it asks for the pause that keeps it
        // from counting as a double click.
        EXPECT_EQ(middle_click(dialog, field, true), "B2..D4");
        // Closed before the next turn, so that the dialog does not cover the cell C8 that is
        // clicked next.
        XtUnmanageChild(dialog);
        settle();
    }
}

std::string held_name(const ::testing::TestParamInfo<Held>& info) {
    // Indexed by the enumerator's value, so the names must stay in the order in which Held
    // declares its members.
    static const char* const names[] = {"StartedWithoutAFile", "OpenedFromTheCommandLine", "OpenedWithFileOpen",
                                        "FileNewAfterAnOpen"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryWorkbookTheWindowHeld, RangeFieldClicks,
                         ::testing::Values(Held::Untitled, Held::CommandLine, Held::FileOpen, Held::NewAfterOpen),
                         held_name);

}  // namespace
