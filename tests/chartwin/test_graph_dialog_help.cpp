// Every graph dialog's title from the fallback resources, and its Help button
// showing the dialog's topic of the help file while the dialog stays up.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/SelectioB.h>

#include <functional>
#include <string>

#include "charts/graph_desc.h"
#include "chartwin/axis_dialog.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "chartwin/rotation_dialog.h"
#include "chartwin/series_menus.h"
#include "dialogs/helpbrowser.h"
#include "model/qlg_error.h"

namespace {

class GraphDialogHelp : public GraphDialogTest {
  protected:
    void TearDown() override {
        set_quiet_error_reporting(0);
        GraphDialogTest::TearDown();
    }
};

TEST_F(GraphDialogHelp, TitlesAndHelpTopics) {
    make_editor(CHART_SURFACE);
    window_->help_file = const_cast<char*>(QELL_SOURCE_DIR "/help/qllite4-help.html");
    GraphWindow* gw = gw_;
    WorkbookWindow* window = window_;
    const struct {
        const char* title;
        std::function<Widget()> open;
    } cases[] = {
        {"Data Set Options", [gw] { open_dataset_dialog(gw); return *static_cast<Widget*>(gw->dataset_dialog); }},
        {"Graph Options", [gw] { open_general_graph_dialog(gw); return *static_cast<Widget*>(gw->general_dialog); }},
        {"Rotate Surface", [gw] { open_rotation_dialog(gw); return *static_cast<Widget*>(gw->rotation_dialog); }},
        {"X Axis Options", [gw] { open_x_axis_dialog(gw); return *static_cast<Widget*>(gw->x_axis_dialog); }},
        {"Y Axis Options", [gw] { open_y_axis_dialog(gw); return *static_cast<Widget*>(gw->y_axis_dialog); }},
        {"Aux. Y Axis Options",
         [gw] { open_yaux_axis_dialog(gw); return *static_cast<Widget*>(gw->aux_y_axis_dialog); }},
        {"Z Axis Options", [gw] { open_z_axis_dialog(gw); return *static_cast<Widget*>(gw->z_axis_dialog); }},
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
        XtUnmanageChild(browser->dialog);
        cancel(dialog);
        EXPECT_FALSE(XtIsManaged(dialog));
    }
}

}  // namespace
