// What a stored dialog change does to the drawn chart: an editor redrawn at
// once after OK and Apply, held back while Defer Redraw is on until File >
// Redraw, and the printed page of Print As... carrying the new title and
// axis label.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/FileSB.h>
#include <Xm/ToggleBG.h>
#include <unistd.h>

#include <string>

#include "charts/graph_desc.h"
#include "chartwin/axis_dialog.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_menu.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_print_dialog.h"
#include "chartwin/graph_window.h"
#include "model/page_setup.h"
#include "model/wb_options.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/program_runner.h"
#include "window/selection.h"

namespace {

class GraphDialogRedraw : public GraphDialogTest {
  protected:
    // Leaves each test with one viewable editor whose bars are drawn in colour 3. The count above
    // 100 is the baseline: a later count of 0 then means a colour mismatch and not an empty chart.
    void SetUp() override {
        GraphDialogTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before the windows are used.
        if (IsSkipped() || HasFatalFailure()) return;
        fill_bar_data();
        select_range(window_, 1, 1, 0, 1, 4, 1);
        ASSERT_TRUE(new_graph_in_editor(window_, 4));
        gw_ = single_editor();
        ASSERT_NE(gw_, nullptr);
        wait_until_viewable(gw_->shell);
        set_dataset_fill_color(book(), graph(), 0, 3);
        redraw_graph_window(gw_);
        ASSERT_GT(bar_pixels(gw_), 100);
    }
    // Data set 1's fill colour chosen in the data set dialog, then OK.
    void fill_colour_by_dialog(int colour) {
        click_menu(gw_, gw_->edit_menu->datasets);
        auto* d = static_cast<DatasetDialog*>(gw_->dataset_dialog);
        ASSERT_NE(d, nullptr);
        wait_for(d->dialog);
        choose(d->fill_color.option_menu, d->fill_color.entries[colour]);
        ok(d->dialog);
    }
    void set_defer(bool on) {
        click_menu(gw_, gw_->options_menu->general);
        auto* d = static_cast<GeneralGraphDialog*>(gw_->general_dialog);
        ASSERT_NE(d, nullptr);
        wait_for(d->dialog);
        // A click flips the toggle, so it is made only when the state differs; calling this twice
        // with the same value changes nothing.
        if (XmToggleButtonGadgetGetState(d->defer) != on) click(d->defer);
        ok(d->dialog);
        ASSERT_EQ(gw_->defer_redraw, on ? 1 : 0);
    }
};

TEST_F(GraphDialogRedraw, OkRedrawsTheEditorAtOnce) {
    // Cleared so that the 1 checked at the end can only come from the dialog's OK.
    gw_->modified = 0;
    fill_colour_by_dialog(6);
    EXPECT_EQ(get_dataset_fill_color(book(), graph(), 0), 6);
    EXPECT_GT(bar_pixels(gw_), 100) << "the bars in their new colour";
    EXPECT_EQ(gw_->modified, 1);
}

TEST_F(GraphDialogRedraw, DeferRedrawHoldsTheChangeUntilFileRedraw) {
    set_defer(true);
    // Cleared after set_defer(), whose own OK in the general dialog must not be mistaken for the
    // colour change.
    gw_->modified = 0;
    fill_colour_by_dialog(6);
    EXPECT_EQ(get_dataset_fill_color(book(), graph(), 0), 6);
    EXPECT_EQ(gw_->modified, 1);
    // The model already holds 6 while the window still shows 3. The tests rely on bar_pixels()
    // looking for the stored colour, so it finds nothing until the redraw and more than 100 pixels
    // after it.
    EXPECT_EQ(bar_pixels(gw_), 0) << "still drawn in the old colour";
    click_menu(gw_, gw_->file_menu->redraw);
    EXPECT_GT(bar_pixels(gw_), 100);
}

TEST_F(GraphDialogRedraw, APrintedPageShowsTheNewTitleAndAxisLabel) {
    click_menu(gw_, gw_->options_menu->general);
    auto* general = static_cast<GeneralGraphDialog*>(gw_->general_dialog);
    wait_for(general->dialog);
    type_into(general->title, "Cargo Tonnage");
    ok(general->dialog);
    click_menu(gw_, gw_->options_menu->y_axis);
    auto* axis = static_cast<AxisDialog*>(gw_->y_axis_dialog);
    ASSERT_NE(axis, nullptr);
    wait_for(axis->dialog);
    type_into(axis->title, "Tonnes");
    // Apply has already stored the label, so the Cancel that follows only closes the dialog.
    apply(axis->dialog);
    cancel(axis->dialog);

    // mkdtemp() writes the final name over the X characters, so this must be a writable array, and
    // the path is built only after the call.
    char pattern[] = "/tmp/qell-graph-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, path = dir + "/chart.ps";
    click_menu(gw_, gw_->file_menu->print_as);
    auto* print = static_cast<GraphPrintDialog*>(gw_->print_dialog);
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(XtIsManaged(print->dialog));
    GraphWindows::type_into(XmFileSelectionBoxGetChild(print->dialog, XmDIALOG_TEXT), path);
    click(XmFileSelectionBoxGetChild(print->dialog, XmDIALOG_OK_BUTTON));
    settle(50);
    const std::string text = read_back_text(path);
    // The title was stored through the general dialog and the label through the Y axis dialog, so
    // finding both shows that the page is made from the graph as it now stands.
    EXPECT_NE(text.find("Cargo Tonnage"), std::string::npos) << text;
    EXPECT_NE(text.find("Tonnes"), std::string::npos) << text;
    run_command({"rm", "-rf", dir});
}

}  // namespace
