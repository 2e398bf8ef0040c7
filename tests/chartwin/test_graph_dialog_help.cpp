// Every graph dialog's title from the fallback resources, and its Help button
// showing the dialog's topic of the help file while the dialog stays up.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/SelectioB.h>

#include <functional>
#include <string>

#include "charts/graph_desc.h"
#include "chartwin/axis_dialog.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "chartwin/rotation_dialog.h"
#include "chartwin/series_menus.h"
#include "dialogs/helpbrowser.h"
#include "model/qlg_error.h"

namespace {

// Puts quiet error reporting back after each test, since the reporting switch is not part of the
// window records the test works on.
class GraphDialogHelp : public GraphDialogTest {
  protected:
    void TearDown() override {
        // The test may leave its loop through an ASSERT while reporting is still quiet, so it is
        // switched back here, before the base tear-down runs.
        set_quiet_error_reporting(0);
        GraphDialogTest::TearDown();
    }
};

TEST_F(GraphDialogHelp, TitlesAndHelpTopics) {
    make_editor(CHART_SURFACE);
    // The field is a plain char pointer, hence the cast; the literal behind it must be neither
    // written to nor freed.
    window_->help_file = const_cast<char*>(QELL_SOURCE_DIR "/help/qllite4-help.html");
    GraphWindow* gw = gw_;
    WorkbookWindow* window = window_;
    // Builds an opener for a dialog reached by a menu entry. The slot is read after the click,
    // because the click is what fills it. It is a void pointer read as if it pointed to a Widget,
    // so a record listed below must have its dialog widget as its first member.
    auto through = [this, gw](Widget entry, void* GraphWindow::*slot) {
        return [this, gw, entry, slot] {
            click_menu(gw, entry);
            return *static_cast<Widget*>(gw->*slot);
        };
    };
    const struct {
        const char* title;
        // One type for all openers: the last one captures the main window and reads its dialogs
        // array, the others go through an editor slot.
        std::function<Widget()> open;
    } cases[] = {
        {"Data Set Options", through(gw->edit_menu->datasets, &GraphWindow::dataset_dialog)},
        {"Graph Options", through(gw->options_menu->general, &GraphWindow::general_dialog)},
        {"Rotate Surface", through(gw->edit_menu->rotate, &GraphWindow::rotation_dialog)},
        {"X Axis Options", through(gw->options_menu->x_axis, &GraphWindow::x_axis_dialog)},
        {"Y Axis Options", through(gw->options_menu->y_axis, &GraphWindow::y_axis_dialog)},
        {"Aux. Y Axis Options", through(gw->options_menu->aux_y_axis, &GraphWindow::aux_y_axis_dialog)},
        {"Z Axis Options", through(gw->options_menu->z_axis, &GraphWindow::z_axis_dialog)},
        {"New Graph Options",
         [window] {
             open_quick_graph_options(window);
             return *static_cast<Widget*>(window->dialogs[DIALOG_QUICK_GRAPH_OPTIONS]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Widget dialog = c.open();
        wait_for(dialog);
        char* title = nullptr;
        XtVaGetValues(XtParent(dialog), XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, c.title);
        set_quiet_error_reporting(1);
        press(dialog, XmDIALOG_HELP_BUTTON);
        auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(XtIsManaged(browser->dialog));
        EXPECT_FALSE(error_was_reported()) << "no topic";
        EXPECT_TRUE(XtIsManaged(dialog));
        // The browser is one slot of the main window, shared by the cases. Taking it down here
        // makes the next managed check prove that the next dialog's own Help button brought it up.
        XtUnmanageChild(browser->dialog);
        cancel(dialog);
        EXPECT_FALSE(XtIsManaged(dialog));
    }
}

}  // namespace
