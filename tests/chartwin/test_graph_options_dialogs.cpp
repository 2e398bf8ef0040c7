// The general options, rotation and axis dialogs of a graph editor, opened
// by its Edit and Options entries and driven through the server: the kind menu and the data set resets of each
// new kind, switches, colours and a two-line title; the view angles typed,
// kept by unchanged OKs and dragged over the preview; the four axis dialogs
// filled from and stored into their own axes.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/axes.h"
#include "charts/axis_accessors.h"
#include "chartwin/axis_dialog.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "chartwin/rotation_dialog.h"
#include "dialogs/filemenu.h"
#include "dialogs/savedialog.h"
#include "fileio/native_reader.h"
#include "tests/support/toolkit_setup.h"
#include "window/motif-util.h"
#include "window/toolbar.h"

namespace {

// Looks an entry up by widget name in the pulldown attached to the option menu. The result is null
// when no entry has that name, so a misspelt name shows up only in the choose() that uses it.
Widget entry_named(Widget option_menu, const char* name) {
    Widget pulldown = nullptr;
    XtVaGetValues(option_menu, XmNsubMenuId, &pulldown, nullptr);
    return XtNameToWidget(pulldown, name);
}

class GeneralOptions : public GraphDialogTest {
  protected:
    // Clicks the real menu entry and only then reads the slot, which the click may have filled. A
    // test calls it again after OK or Cancel to see the dialog reloaded.
    void open() {
        click_menu(gw_, gw_->options_menu->general);
        d_ = static_cast<GeneralGraphDialog*>(gw_->general_dialog);
        ASSERT_NE(d_, nullptr);
        wait_for(d_->dialog);
    }
    GeneralGraphDialog* d_ = nullptr;
};

// The table gives, for each kind, what the reset writes into a data set. A bar chart turns
// segment, style, histogram and fill from 1, 5, 1, 9 into 2, 2, 0, 2, while a pie chart leaves all
// four as they were.
TEST_F(GeneralOptions, EachNewKindResetsTheDataSetsByItsTable) {
    const struct {
        int kind;
        int segment, style, histogram, fill;  // -1: unchanged
    } cases[] = {
        {CHART_LINE, 0, 2, 0, 1},    {CHART_AREA, 0, 2, 0, 2},    {CHART_SCATTER, 0, 1, 0, 1},
        {CHART_BAR, 2, 2, 0, 2},     {CHART_STACKED_BAR, 2, 2, 0, 2}, {CHART_POLAR, 0, 2, 0, 1},
        {CHART_HILO, 0, 1, 0, 1},    {CHART_CONTROL, 0, 1, 0, 1}, {CHART_BOX, 0, 1, 0, 1},
        {CHART_HISTOGRAM, 2, 2, 1, 2}, {CHART_PIE, -1, -1, -1, -1}, {CHART_SURFACE, -1, -1, -1, -1},
        {CHART_CONTOUR, -1, -1, -1, -1},
    };
    const int wb = book();
    const int g = new_graph(wb);
    for (const auto& c : cases) {
        // One graph serves all cases, so the data sets are seeded again each time and nothing
        // carries over from the kind before. Segment 1, style 5 and fill 9 occur in no row, which
        // tells a value that was kept from one that was written.
        for (int i = 0; i < GRAPH_DATASETS; ++i) {
            set_dataset_segment_type(wb, g, i, 1);
            set_dataset_line_style(wb, g, i, 5);
            set_dataset_histogram(wb, g, i, 1);
            set_dataset_fill_style(wb, g, i, 9);
        }
        reset_datasets_for_kind(wb, g, c.kind);
        // Two data sets far apart are sampled, so a reset that reached only the first one would
        // fail.
        for (int i : {0, 19}) {
            EXPECT_EQ(get_dataset_segment_type(wb, g, i), c.segment < 0 ? 1 : c.segment) << c.kind;
            EXPECT_EQ(get_dataset_line_style(wb, g, i), c.style < 0 ? 5 : c.style) << c.kind;
            EXPECT_EQ(get_dataset_histogram(wb, g, i), c.histogram < 0 ? 1 : c.histogram) << c.kind;
            EXPECT_EQ(get_dataset_fill_style(wb, g, i), c.fill < 0 ? 9 : c.fill) << c.kind;
        }
    }
}

TEST_F(GeneralOptions, LineToBarAndBackAndAnUnchangedKindKeepsTheDataSets) {
    make_editor(CHART_LINE);
    open();
    // The entry for CHART_LINE is named ggenTypeXyB; the tests below use that name for a line
    // chart.
    EXPECT_STREQ(XtName(option_menu_choice(d_->typeOM)), "ggenTypeXyB");
    choose(d_->typeOM, entry_named(d_->typeOM, "ggenTypeBarB"));
    apply(d_->dialog);
    EXPECT_EQ(get_graph_type(book(), graph()), CHART_BAR);
    // Segment 2 and fill 2 are the bar row of the table above, here reached through the dialog's
    // Apply.
    for (int i : {0, 7, 19}) {
        EXPECT_EQ(get_dataset_segment_type(book(), graph(), i), 2);
        EXPECT_EQ(get_dataset_fill_style(book(), graph(), i), 2);
    }
    EXPECT_EQ(gw_->modified, 1);
    choose(d_->typeOM, entry_named(d_->typeOM, "ggenTypeXyB"));
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_EQ(get_graph_type(book(), graph()), CHART_LINE);
    // Back to a line chart, the values are those of the line row, 0, 2 and 1, and not the ones the
    // data set had under the bar chart.
    EXPECT_EQ(get_dataset_segment_type(book(), graph(), 7), 0);
    EXPECT_EQ(get_dataset_line_style(book(), graph(), 7), 2);
    EXPECT_EQ(get_dataset_fill_style(book(), graph(), 7), 1);
    // The same kind again: a data set's own settings stay.
    set_dataset_fill_style(book(), graph(), 7, 12);
    open();
    ok(d_->dialog);
    // A reset to the line row would have written 1, so the 12 proves that an OK with the kind
    // unchanged runs no reset.
    EXPECT_EQ(get_dataset_fill_style(book(), graph(), 7), 12);
}

TEST_F(GeneralOptions, SwitchesColoursFontsAndATwoLineTitle) {
    make_editor(CHART_LINE);
    // Legend and live redraw are set to known values first, because the clicks below only flip
    // them: legend goes from 0 to 1 and live redraw from 1 to 0.
    set_graph_legend(book(), graph(), 0);
    set_graph_live_redraw(book(), graph(), 1);
    open();
    click(d_->legend);
    click(d_->skew);
    click(d_->live);
    click(d_->defer);
    // The entries are indexed by colour number, so choosing entries[4] must store 4.
    choose(d_->default_background.option_menu, d_->default_background.entries[4]);
    // Italic is stored as 3, and bold, chosen for the title further down, as 2.
    choose(d_->defaultStyleOM, d_->default_style.italicB);
    type_into(d_->title, "Sales\n2024");
    choose(d_->title_color.option_menu, d_->title_color.entries[3]);
    choose(d_->fontStyleOM, d_->title_style.boldB);
    ok(d_->dialog);
    const int wb = book(), g = graph();
    EXPECT_EQ(get_graph_legend(wb, g), 1);
    EXPECT_EQ(get_graph_skew(wb, g), 1);
    EXPECT_EQ(get_graph_live_redraw(wb, g), 0);
    // Defer is a switch of the editor window and not of the graph, so it is read from gw_.
    EXPECT_EQ(gw_->defer_redraw, 1);
    EXPECT_EQ(get_graph_background_color(wb, g), 4);
    EXPECT_EQ(get_graph_font_style(wb, g), 3);
    EXPECT_STREQ(get_graph_title(wb, g), "Sales\n2024");
    EXPECT_EQ(get_graph_title_color(wb, g), 3);
    EXPECT_EQ(get_graph_title_font_style(wb, g), 2);
    EXPECT_EQ(gw_->modified, 1);
    // Reopened, it shows the model and the window's switch.
    open();
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d_->defer));
    EXPECT_EQ(text_of(d_->title), "Sales\n2024");
    cancel(d_->dialog);
}

// A control character typed into a graph dialog's title is not taken; the
// message line of the main window the graph window belongs to names it.
TEST_F(GeneralOptions, TheTitleTakesNoControlCharacters) {
    make_editor(CHART_LINE);
    open();
    type_into(d_->title, "Q1");
    // The key goes through the server to whatever has the focus, so it must follow directly on the
    // typing into the title.
    key(XK_Tab);
    EXPECT_EQ(text_of(d_->title), "Q1");
    // XmTextFieldGetString() returns an allocated copy, which the caller frees with XtFree().
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: Tab");
    XtFree(line);
    cancel(d_->dialog);
}

// A title with a control character other than a line break is refused at
// OK and Apply however it reached the field (here the program puts it
// there): nothing of the dialog is stored, the dialog stays up, the message
// line names the character. Line breaks are taken.
TEST_F(GeneralOptions, ATitleWithAControlCharacterIsRefusedAtOk) {
    make_editor(CHART_LINE);
    set_graph_title(book(), graph(), "Kept");
    open();
    // The legend is a second, harmless change. It shows that a refused title holds back the whole
    // dialog and not just its own field.
    click(d_->legend);
    set_text_widget_string(d_->title, "Q1\tQ2");
    // Both buttons are tried on the same text. Neither may store, and the OK must not close the
    // dialog as it does on success.
    apply(d_->dialog);
    ok(d_->dialog);
    EXPECT_TRUE(XtIsManaged(d_->dialog));
    EXPECT_STREQ(get_graph_title(book(), graph()), "Kept");
    EXPECT_EQ(get_graph_legend(book(), graph()), 0);
    // A refusal must not mark the editor as modified either, or closing it would seem to lose
    // changes that were never stored.
    EXPECT_EQ(gw_->modified, 0);
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: Tab");
    XtFree(line);
    // So is one of the set's upper control characters, named by its code.
    set_text_widget_string(d_->title, "Q1\x9BQ2");
    // The character is a single byte, 0x9B: the escape in the literal ends at the Q, which is no
    // hexadecimal digit. It has no key name, so the message gives its code.
    ok(d_->dialog);
    EXPECT_TRUE(XtIsManaged(d_->dialog));
    EXPECT_STREQ(get_graph_title(book(), graph()), "Kept");
    line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: U+009B");
    XtFree(line);
    // Only the title is corrected. The legend click made before the first refusal is still in the
    // dialog and is stored by this OK, as the last check shows.
    set_text_widget_string(d_->title, "Q1\nQ2");
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_STREQ(get_graph_title(book(), graph()), "Q1\nQ2");
    EXPECT_EQ(get_graph_legend(book(), graph()), 1);
}

TEST_F(GeneralOptions, CancelStoresNothing) {
    make_editor(CHART_LINE);
    set_graph_title(book(), graph(), "Kept");
    open();
    // A change of kind is the choice with the widest effect, since storing it also resets the data
    // sets; the segment type checked below must therefore still be 0.
    choose(d_->typeOM, entry_named(d_->typeOM, "ggenTypeBarB"));
    click(d_->legend);
    type_into(d_->title, "Dropped");
    cancel(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_EQ(get_graph_type(book(), graph()), CHART_LINE);
    EXPECT_EQ(get_dataset_segment_type(book(), graph(), 0), 0);
    EXPECT_EQ(get_graph_legend(book(), graph()), 0);
    EXPECT_STREQ(get_graph_title(book(), graph()), "Kept");
    EXPECT_EQ(gw_->modified, 0);
    open();  // reloaded from the graph
    EXPECT_STREQ(XtName(option_menu_choice(d_->typeOM)), "ggenTypeXyB");
    EXPECT_EQ(text_of(d_->title), "Kept");
    cancel(d_->dialog);
}

// The title of a workbook graph edited in its editor and applied, not yet
// saved into the workbook: a save of the workbook (here the Save of the
// question File > New asked, through the save dialog, and later the tool
// bar's Save) says the editor's changes are not in the file, which holds
// the graph as it was, and the new workbook does not replace the one whose
// graph changes are only in the editor.
TEST_F(GeneralOptions, ASaveLeavesAnEditorsUnsavedChangesOutAndSaysSo) {
    fill_bar_data();
    const int g = new_graph(book());
    build_quick_graph(book(), g, data_range(), CHART_LINE);
    set_graph_name(book(), g, "Chart 1");
    set_graph_title(book(), g, "Sales");
    // The editor works apart from the workbook's graph g: what Apply stores there reaches g only
    // through the editor's own Save. The checks on g below rely on that.
    ASSERT_EQ(edit_graph_in_new_editor(window_, g), 1);
    gw_ = single_editor();
    ASSERT_NE(gw_, nullptr);
    wait_until_viewable(gw_->shell);
    label(6, 0, "changed");
    // The workbook has to count as modified, or File > New would have nothing to ask about.
    wb()->modified = 1;

    // The New entry's callbacks are called directly instead of clicking through the menu; the
    // structure is zeroed and carries the reason an activation has.
    XmPushButtonCallbackStruct data = {};
    data.reason = XmCR_ACTIVATE;
    XtCallCallbacks(window_->file_menu->newB, XmNactivateCallback, &data);
    settle(30);
    ASSERT_TRUE(window_->saveOrNot && XtIsManaged(window_->saveOrNot));
    // Clicks go through the server to the topmost window at that spot, so the question must first
    // be raised above the editor.
    raise_shell_of(window_->saveOrNot);
    click(XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_OK_BUTTON));  // Save
    auto* save = static_cast<SaveDialogRecord*>(window_->dialogs[DIALOG_SAVE]);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(XtIsManaged(save->dialog)) << "no file name yet: the save dialog asks for one";

    // Meanwhile the editor's title changes.
    open();
    type_into(d_->title, "SalesEDITED");
    apply(d_->dialog);
    cancel(d_->dialog);
    ASSERT_EQ(gw_->modified, 1);
    // The modified flag is set but g still has the old title: the edit is so far only in the
    // editor.
    ASSERT_STREQ(get_graph_title(book(), g), "Sales");

    char pattern[] = "/tmp/qell-graph-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Built after mkdtemp() has replaced the X characters in pattern.
    const std::string file = std::string(pattern) + "/book.ql4";
    XmTextFieldSetString(XmFileSelectionBoxGetChild(save->dialog, XmDIALOG_TEXT), const_cast<char*>(file.c_str()));
    // The editor was in use since the save dialog came up, so the dialog is raised before its
    // button is clicked.
    raise_shell_of(save->dialog);
    click(XmFileSelectionBoxGetChild(save->dialog, XmDIALOG_OK_BUTTON));
    // The full text is compared, including the graph's name, so the warning must say which
    // editor's changes are missing. The same string is expected again from the tool bar's Save.
    const std::string said = "sheet saved to " + file +
                             "; unsaved changes of the graph editor of Chart 1 left out (the editor's Save stores them)";
    EXPECT_EQ(message_line(), said);
    // The cell is the one labelled "changed" above. Finding it shows that the old workbook is
    // still there, although the New that started this had its Save answered.
    EXPECT_NE(find_cell(book(), 1, 6, 0), nullptr) << "the new workbook replaced the one with the editor's changes";
    EXPECT_EQ(single_editor(), gw_);
    // The file is read into a workbook of its own, so the check looks at what was written and not
    // at the one in memory. The graph keeps its number g in the file.
    const int read = create_workbook();
    ASSERT_EQ(read_native_file(read, file.c_str()), 1);
    EXPECT_STREQ(get_graph_title(read, g), "Sales");
    free_workbook(read);

    // The tool bar's Save says so again.
    set_message_line(window_, "");
    // The message line was blanked just before, so the expected text can only come from this save.
    click(window_->toolbar->save_button);
    EXPECT_EQ(message_line(), said);
    // The editor's own Save stores the changes; the next save holds them.
    save_graph_window(gw_);
    click(window_->toolbar->save_button);
    // With the editor's changes stored in the workbook, the message ends after the file name and
    // the warning is gone.
    EXPECT_EQ(message_line(), "sheet saved to " + file);
    const int again = create_workbook();
    ASSERT_EQ(read_native_file(again, file.c_str()), 1);
    // The same graph number now holds the edited title, so the warning went away because the
    // change was really written.
    EXPECT_STREQ(get_graph_title(again, g), "SalesEDITED");
    free_workbook(again);
    EXPECT_EQ(std::system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);
}

TEST_F(GeneralOptions, KindAwayFromSurfaceClosesRotationAndGreysRotate) {
    make_editor(CHART_SURFACE);
    EXPECT_TRUE(XtIsSensitive(gw_->edit_menu->rotate));
    click_menu(gw_, gw_->edit_menu->rotate);
    auto* rotation = static_cast<RotationDialog*>(gw_->rotation_dialog);
    // The rotation dialog has to be up before the kind changes, otherwise finding it closed
    // afterwards would prove nothing.
    wait_for(rotation->dialog);
    open();
    choose(d_->typeOM, entry_named(d_->typeOM, "ggenTypeXyB"));
    // Apply is used so that the general dialog stays open for the change back to a surface.
    apply(d_->dialog);
    EXPECT_FALSE(XtIsManaged(rotation->dialog));
    EXPECT_FALSE(XtIsSensitive(gw_->edit_menu->rotate));
    choose(d_->typeOM, entry_named(d_->typeOM, "ggenTypeSurfaceB"));
    ok(d_->dialog);
    EXPECT_TRUE(XtIsSensitive(gw_->edit_menu->rotate));
}

class Rotation : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        // A fatal failure or a skip in the base SetUp does not stop this function by itself.
        if (IsSkipped() || HasFatalFailure()) return;
        make_editor(CHART_SURFACE);
        open();
    }
    void open() {
        click_menu(gw_, gw_->edit_menu->rotate);
        d_ = static_cast<RotationDialog*>(gw_->rotation_dialog);
        ASSERT_NE(d_, nullptr);
        wait_for(d_->dialog);
        // The preview must be viewable before a test sends the pointer into it or reads its image.
        wait_until_viewable(d_->drawing_area);
    }
    RotationDialog* d_ = nullptr;
};

// The dialog shows whole degrees and the graph keeps radians, with 57.3 as the factor between
// them. A stored 45 / 57.3 multiplied back can land just under 45, so cutting the digits off
// instead of rounding could lose a degree with each OK. Ten rounds would make such a drift plain.
TEST_F(Rotation, DefaultAnglesSurviveTenUnchangedOks) {
    EXPECT_EQ(text_of(d_->theta_text), "45");
    EXPECT_EQ(text_of(d_->phi_text), "-45");
    for (int i = 0; i < 10; ++i) {
        ok(d_->dialog);
        EXPECT_FALSE(XtIsManaged(d_->dialog));
        open();
        ASSERT_EQ(text_of(d_->theta_text), "45") << i;
        ASSERT_EQ(text_of(d_->phi_text), "-45") << i;
    }
    // The expected value is 45 / 57.3, about 0.785340, and not the 0.785398 a new graph starts
    // with: the OK stores the angle as converted back from the text.
    EXPECT_NEAR(get_graph_theta(book(), graph()), 45 / 57.3, 1e-6);
    EXPECT_NEAR(get_graph_phi(book(), graph()), -45 / 57.3, 1e-6);
    EXPECT_EQ(gw_->modified, 1);
}

// Theta is kept between 0.017453 and 1.553317 and phi between the same two values with a minus
// sign, which show as 1 to 89 and -89 to -1 degrees. A phi of 10 therefore becomes -1, and "abc"
// ends at the lower limit of theta just as 0 does.
TEST_F(Rotation, TypedAnglesAreClampedToTheirRanges) {
    const struct {
        const char* theta;
        const char* phi;
        float stored_theta, stored_phi;
        const char* shown_theta;
        const char* shown_phi;
    } cases[] = {
        {"120", "-120", 1.553317f, -1.553317f, "89", "-89"},
        {"0", "10", 0.017453f, -0.017453f, "1", "-1"},
        {"30", "-60", 30 / 57.3f, -60 / 57.3f, "30", "-60"},
        {"abc", "-45", 0.017453f, -45 / 57.3f, "1", "-45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theta);
        type_into(d_->theta_text, c.theta);
        type_into(d_->phi_text, c.phi);
        apply(d_->dialog);
        EXPECT_NEAR(get_graph_theta(book(), graph()), c.stored_theta, 1e-6);
        EXPECT_NEAR(get_graph_phi(book(), graph()), c.stored_phi, 1e-6);
        // Refills the fields from the graph, so the shown columns test the way back from radians
        // and not the text that was typed.
        load_rotation_dialog(gw_);
        EXPECT_EQ(text_of(d_->theta_text), c.shown_theta);
        EXPECT_EQ(text_of(d_->phi_text), c.shown_phi);
    }
    // Cancel stores nothing.
    type_into(d_->theta_text, "70");
    cancel(d_->dialog);
    // Both angles are still those of the table's last row; the 70 typed before Cancel has left no
    // trace.
    EXPECT_NEAR(get_graph_phi(book(), graph()), -45 / 57.3f, 1e-6);
    EXPECT_NEAR(get_graph_theta(book(), graph()), 0.017453f, 1e-6);
}

TEST_F(Rotation, DraggingTurnsThePreviewAndStopsAtOneDegree) {
    Dimension width = 0, height = 0;
    XtVaGetValues(d_->drawing_area, XmNwidth, &width, XmNheight, &height, nullptr);
    // The drags below go as far as x = 150, which must lie inside the preview.
    ASSERT_GE(width, 200);
    const std::vector<unsigned long> before = image_of(d_->drawing_area);
    pointer_to(d_->drawing_area, 40, height / 2);
    button(1, true);
    // The pointer moves in ten steps of 10 pixels, from x = 40 to x = 140, as a real drag would,
    // with the button held down throughout.
    for (int step = 1; step <= 10; ++step) pointer_to(d_->drawing_area, 40 + step * 10, height / 2);
    button(1, false);
    // 100 pixels to the right: theta 0.6284 radians lower, phi as it was.
    EXPECT_NEAR(d_->theta, 45 / 57.3 - 0.6284, 1e-4);
    // 0.7854 less 0.6284 is about 0.157 radians, and times 57.3 that is just under 9, so the text
    // is rounded and not cut to 8.
    EXPECT_EQ(text_of(d_->theta_text), "9");
    EXPECT_EQ(text_of(d_->phi_text), "-45");
    EXPECT_NE(image_of(d_->drawing_area), before);
    // Nothing is stored before OK or Apply.
    EXPECT_NEAR(get_graph_theta(book(), graph()), 0.785398, 1e-5);
    // A second drag goes on from the angle the first one left. Its 110 pixels take off about 0.691
    // radians, which would carry 0.157 below zero, so theta stops at its lower limit. Starting
    // from 45 degrees again it would have ended near 5.
    pointer_to(d_->drawing_area, 40, height / 2);
    button(1, true);
    pointer_to(d_->drawing_area, 150, height / 2);
    button(1, false);
    EXPECT_FLOAT_EQ(d_->theta, 0.017453f);
    EXPECT_EQ(text_of(d_->theta_text), "1");
    ok(d_->dialog);
    EXPECT_NEAR(get_graph_theta(book(), graph()), 1 / 57.3, 1e-6);
}

class AxisDialogs : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        make_editor(CHART_LINE);
    }
    // Takes the menu entry and the dialog slot as member pointers, so one helper serves all four
    // axes. It returns a value, where a fatal assertion is not allowed, so it only records a
    // missing dialog and returns null; callers must check the result before using it.
    AxisDialog* open(Widget GraphOptionsMenuRecord::*entry, void* GraphWindow::*slot) {
        click_menu(gw_, gw_->options_menu->*entry);
        auto* d = static_cast<AxisDialog*>(gw_->*slot);
        EXPECT_NE(d, nullptr);
        if (d) wait_for(d->dialog);
        return d;
    }
};

TEST_F(AxisDialogs, NewGraphShowsTheTemplateDefaults) {
    AxisDialog* d = open(&GraphOptionsMenuRecord::x_axis, &GraphWindow::x_axis_dialog);
    ASSERT_NE(d, nullptr);
    // Limits and tick counts are shown as stored even while automatic scaling and ticks are on;
    // the dialog does not leave them blank.
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d->auto_scale));
    EXPECT_EQ(text_of(d->min_text), "0");
    EXPECT_EQ(text_of(d->max_text), "100");
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d->auto_tick));
    EXPECT_EQ(text_of(d->major_text), "11");
    EXPECT_EQ(text_of(d->minor_text), "0");
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d->ticks_out));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(d->log_scale));
}

TEST_F(AxisDialogs, TypedLimitsAndTicksEmptyTextsKeepTheStoredValues) {
    AxisDialog* d = open(&GraphOptionsMenuRecord::y_axis, &GraphWindow::y_axis_dialog);
    ASSERT_NE(d, nullptr);
    // The rows build on each other, since they go to the same axis one after another. Empty fields
    // keep what the row before stored: 1000, 2500 and 7 in the second row. Text that is no number
    // is different from empty and stores 0 as a limit, and 1e999 is held at the largest float.
    const struct {
        const char* min;
        const char* max;
        const char* major;
        float stored_min, stored_max;
        int stored_major;
    } cases[] = {
        {"1e3", "2500", "7", 1000, 2500, 7},
        {"", "", "", 1000, 2500, 7},
        {"-2.5", "abc", "20", -2.5f, 0, 20},
        {"1e999", "", "", 3.40282347e38f, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        type_into(d->min_text, c.min);
        type_into(d->max_text, c.max);
        type_into(d->major_text, c.major);
        apply(d->dialog);
        EXPECT_FLOAT_EQ(get_graph_y_scale_min(book(), graph()), c.stored_min);
        EXPECT_FLOAT_EQ(get_graph_y_scale_max(book(), graph()), c.stored_max);
        EXPECT_EQ(get_graph_y_ticks(book(), graph()), c.stored_major);
    }
    // Still just 1 after four Applies: it is a flag and not a count.
    EXPECT_EQ(gw_->modified, 1);
    EXPECT_FLOAT_EQ(get_graph_x_scale_min(book(), graph()), 0);  // the X axis is its own
}

TEST_F(AxisDialogs, SwitchesColoursAndLabelStoredIntoTheirOwnAxis) {
    // The Y axis gets a colour of its own first, so an auxiliary dialog filled from the wrong axis
    // would show entry 6 instead of entry 0.
    set_graph_y_axis_color(book(), graph(), 6);
    AxisDialog* aux = open(&GraphOptionsMenuRecord::aux_y_axis, &GraphWindow::aux_y_axis_dialog);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(option_menu_choice(aux->axis_color.option_menu), aux->axis_color.entries[0]);
    // A new graph scales automatically, so this click switches it off and 0 is expected below.
    click(aux->auto_scale);
    click(aux->log_scale);
    click(aux->grid);
    choose(aux->axis_color.option_menu, aux->axis_color.entries[5]);
    choose(aux->grid_color.option_menu, aux->grid_color.entries[2]);
    type_into(aux->title, "Rate\n(%)");
    // Bold italic is stored as 4.
    choose(aux->tickStyleOM, aux->tick_style.boldItalicB);
    ok(aux->dialog);
    const int wb = book(), g = graph();
    EXPECT_EQ(get_graph_yaux_auto_scale(wb, g), 0);
    EXPECT_EQ(get_graph_yaux_axis_log(wb, g), 1);
    EXPECT_EQ(get_graph_yaux_grid_lines(wb, g), 1);
    EXPECT_EQ(get_graph_yaux_axis_color(wb, g), 5);
    EXPECT_EQ(get_graph_yaux_grid_color(wb, g), 2);
    EXPECT_STREQ(get_graph_yaux_label(wb, g), "Rate\n(%)");
    EXPECT_EQ(get_graph_yaux_tick_font_style(wb, g), 4);
    // The Y axis keeps its colour, its linear scale and its empty label, although the auxiliary
    // axis has just had all three stored.
    EXPECT_EQ(get_graph_y_axis_color(wb, g), 6);
    EXPECT_EQ(get_graph_y_axis_log(wb, g), 0);
    EXPECT_STREQ(get_graph_y_label(wb, g), "");
    // Each axis its own dialog: opening the Z axis leaves the Y one alone.
    AxisDialog* y = open(&GraphOptionsMenuRecord::y_axis, &GraphWindow::y_axis_dialog);
    ASSERT_NE(y, nullptr);
    // Typed but not applied: the 3 lives only in the Y dialog's field. It must survive the opening
    // of the Z dialog and then be dropped by Cancel, which leaves the 11 ticks.
    type_into(y->major_text, "3");
    AxisDialog* z = open(&GraphOptionsMenuRecord::z_axis, &GraphWindow::z_axis_dialog);
    ASSERT_NE(z, nullptr);
    EXPECT_NE(z, y);
    EXPECT_EQ(text_of(y->major_text), "3");
    EXPECT_EQ(option_menu_choice(y->axis_color.option_menu), y->axis_color.entries[6]);
    cancel(y->dialog);
    cancel(z->dialog);
    EXPECT_EQ(get_graph_y_ticks(wb, g), 11);
}

// An axis title with a control character other than a line break is
// refused at OK however it reached the field: the axis keeps its label and
// the dialog stays up.
TEST_F(AxisDialogs, ATitleWithAControlCharacterIsRefusedAtOk) {
    AxisDialog* d = open(&GraphOptionsMenuRecord::x_axis, &GraphWindow::x_axis_dialog);
    ASSERT_NE(d, nullptr);
    // One character from each control range. The first escape is octal and ends after three
    // digits; the second is hexadecimal and ends at the m. The message gives the low one as a key
    // and the high one as a code.
    const struct {
        const char* title;
        const char* named;
    } refused[] = {{"Ti\001me", "Ctrl+A"}, {"Ti\x85me", "U+0085"}};
    for (const auto& r : refused) {
        set_text_widget_string(d->title, r.title);
        // A valid change next to the bad title: the tick count must stay 11, so the refusal covers
        // the whole dialog.
        type_into(d->major_text, "5");
        ok(d->dialog);
        EXPECT_TRUE(XtIsManaged(d->dialog));
        EXPECT_STREQ(get_graph_x_label(book(), graph()), "");
        EXPECT_EQ(get_graph_x_ticks(book(), graph()), 11);
        char* line = XmTextFieldGetString(window_->messageText);
        EXPECT_EQ(std::string(line), std::string("CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: ") +
                                         r.named);
        XtFree(line);
    }
    // The 5 from the refused rounds is still in the tick field, so this OK stores it together with
    // the corrected title.
    set_text_widget_string(d->title, "Time\n(s)");
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_STREQ(get_graph_x_label(book(), graph()), "Time\n(s)");
    EXPECT_EQ(get_graph_x_ticks(book(), graph()), 5);
}

// Tick counts the axis record cannot hold (8 bits) are refused in every
// axis dialog with the field named: nothing of the axis changes, OK leaves
// the dialog up, the editor stays unmodified. 255 and 0 are taken.
TEST_F(AxisDialogs, TickCountsBeyondTheRecordAreRefusedNamingTheField) {
    // Joins what reaches an axis through the window, its menu entry and slot, with the code that
    // finds its accessors in the model.
    struct Axis {
        Widget GraphOptionsMenuRecord::*entry;
        void* GraphWindow::*slot;
        int code;
    };
    const Axis axes[] = {
        {&GraphOptionsMenuRecord::x_axis, &GraphWindow::x_axis_dialog, AXIS_X},
        {&GraphOptionsMenuRecord::y_axis, &GraphWindow::y_axis_dialog, AXIS_Y},
        {&GraphOptionsMenuRecord::aux_y_axis, &GraphWindow::aux_y_axis_dialog, AXIS_YAUX},
        {&GraphOptionsMenuRecord::z_axis, &GraphWindow::z_axis_dialog, AXIS_Z},
    };
    // Each row lists the parts the message must contain, one for each bad field, so the first row
    // expects both fields in the same message. An empty minor field is no error. A number too long
    // for an integer must be called out of range and not mistaken for text.
    const struct {
        const char* major;
        const char* minor;
        std::vector<const char*> named;
    } refused[] = {
        {"300", "-1", {"Major: \"300\" is out of range (0 to 255)", "Minor: \"-1\" is out of range (0 to 255)"}},
        {"256", "", {"Major: \"256\" is out of range"}},
        {"7", "1.5", {"Minor: \"1.5\" is not a whole number"}},
        {"abc", "2", {"Major: \"abc\" is not a whole number"}},
        {"99999999999999999999", "", {"Major: \"99999999999999999999\" is out of range"}},
    };
    // Gives an empty string when no message is up, which the accepted case below relies on. The
    // compound string read from the widget is a copy and has to be freed.
    auto message_dialog_text = [&] {
        if (!window_->messageDialog || !XtIsManaged(window_->messageDialog)) return std::string();
        XmString shown = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &shown, nullptr);
        const std::string text = compound_text(shown);
        XmStringFree(shown);
        return text;
    };
    const int wb = book(), g = graph();
    for (const Axis& axis : axes) {
        SCOPED_TRACE(axis.code);
        const GraphAxisAccessors* a = graph_axis_accessors(axis.code);
        ASSERT_NE(a, nullptr);
        AxisDialog* d = open(axis.entry, axis.slot);
        ASSERT_NE(d, nullptr);
        // The counts are noted before anything is typed and compared after each refusal, so the
        // test needs no knowledge of each axis's defaults.
        const int ticks = a->get_ticks(wb, g), minor = a->get_minor_ticks(wb, g);
        ASSERT_EQ(a->get_auto_tick(wb, g), 1);
        // Automatic ticks are switched off in the dialog but not yet stored. The model must go on
        // saying 1 through every refusal below and turn 0 only with the accepted OK.
        click(d->auto_tick);
        ASSERT_FALSE(XmToggleButtonGadgetGetState(d->auto_tick));
        for (const auto& c : refused) {
            SCOPED_TRACE(c.major);
            type_into(d->major_text, c.major);
            type_into(d->minor_text, c.minor);
            // Apply comes first and OK second on the same typed text, which also shows that a
            // refusal leaves the dialog usable.
            for (const bool with_ok : {false, true}) {
                if (with_ok)
                    ok(d->dialog);
                else
                    apply(d->dialog);
                const std::string shown = message_dialog_text();
                EXPECT_NE(shown.find("option value illegal or out of bounds"), std::string::npos) << shown;
                for (const char* name : c.named) EXPECT_NE(shown.find(name), std::string::npos) << shown;
                // Taken down each time, so the text read in the next round cannot be left over
                // from this one.
                XtUnmanageChild(window_->messageDialog);
                settle();
                EXPECT_TRUE(XtIsManaged(d->dialog)) << "the dialog stays up";
                EXPECT_EQ(a->get_ticks(wb, g), ticks);
                EXPECT_EQ(a->get_minor_ticks(wb, g), minor);
                EXPECT_EQ(a->get_auto_tick(wb, g), 1) << "nothing of the axis is stored";
                EXPECT_EQ(gw_->modified, 0);
            }
        }
        // The two ends of what 8 bits can hold, 255 and 0, are both accepted.
        type_into(d->major_text, "255");
        type_into(d->minor_text, "0");
        ok(d->dialog);
        EXPECT_EQ(message_dialog_text(), "");
        EXPECT_FALSE(XtIsManaged(d->dialog));
        EXPECT_EQ(a->get_ticks(wb, g), 255);
        EXPECT_EQ(a->get_minor_ticks(wb, g), 0);
        EXPECT_EQ(a->get_auto_tick(wb, g), 0);
        // Cleared for the next axis, whose refused rounds expect the editor to be unmodified.
        gw_->modified = 0;
        d = open(axis.entry, axis.slot);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(text_of(d->major_text), "255") << "reopened, the count as stored";
        cancel(d->dialog);
    }
}

TEST_F(AxisDialogs, ColourMenusOfferNoColourAboveThirtyOne) {
    // A description keeps five bits of a colour: 40 would come back as 8.
    window_->palette_color_count = 63;
    AxisDialog* d = open(&GraphOptionsMenuRecord::x_axis, &GraphWindow::x_axis_dialog);
    ASSERT_NE(d, nullptr);
    // All four colour menus of the dialog are checked at the boundary: entry 31 is offered, while
    // 32 and the last one, 62, exist as widgets but are not managed.
    for (ColorMenu* menu : {&d->axis_color, &d->grid_color, &d->label_color, &d->tick_color}) {
        ASSERT_NE(menu->entries[31], nullptr);
        EXPECT_TRUE(XtIsManaged(menu->entries[31]));
        ASSERT_NE(menu->entries[32], nullptr);
        EXPECT_FALSE(XtIsManaged(menu->entries[32]));
        EXPECT_FALSE(XtIsManaged(menu->entries[63 - 1]));
    }
    // The highest colour on offer uses all five bits and must come back unchanged.
    choose(d->tick_color.option_menu, d->tick_color.entries[31]);
    ok(d->dialog);
    EXPECT_EQ(get_graph_x_tick_color(book(), graph()), 31);
}

}  // namespace
