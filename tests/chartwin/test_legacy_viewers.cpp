// The legacy graph calls that reach graph viewers: a viewer opened on a
// workbook graph is found by the graph's number, gives its shell's window and
// geometry, takes a new title, is opened again at a new size and place and
// is closed; without a viewer the geometry is the graph's own size and
// printing refuses; sizes below one pixel are not applied; printing through
// the viewer writes the chart to a file; deleting a graph closes its viewers
// and frees its image.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <unistd.h>

#include <cmath>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_window.h"
#include "chartwin/legacy_graph.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/program_runner.h"
#include "window/repaint.h"

namespace {

class LegacyViewers : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fill_bar_data();
        g_ = saved_bar_graph();
        ASSERT_GT(g_, 0);
        set_graph_title(book(), g_, "Harbour Traffic");
        set_graph_width(book(), g_, 40.0f);
        set_graph_height(book(), g_, 12.5f);
    }
    GraphWindow* viewer() { return find_graph_viewer(window_, g_); }
    int g_ = 0;
};

TEST_F(LegacyViewers, WithoutAViewerTheGeometryIsTheGraphsSize) {
    LegacyViewerGeometry geometry{};
    ASSERT_EQ(legacy_get_viewer_geometry(book(), g_, &geometry), 1);
    EXPECT_EQ(geometry.x, -1);
    EXPECT_EQ(geometry.y, -1);
    ASSERT_GT(graph_char_width(book()), 0);
    EXPECT_EQ(geometry.width, static_cast<int>(40.0f * graph_char_width(book()) + 0.5f));
    EXPECT_EQ(geometry.height, static_cast<int>(12.5f * graph_line_height(book()) + 0.5f));
    EXPECT_EQ(legacy_viewer_window(book(), g_), 0u);
    EXPECT_EQ(legacy_close_viewer(book(), g_), 0);
    EXPECT_EQ(legacy_print_graph(book(), g_, 0, "/tmp/never-written.ps"), 0);
    EXPECT_EQ(viewer(), nullptr);
}

TEST_F(LegacyViewers, SizesAppliedFromOnePixelAndPositionsAlways) {
    const struct {
        LegacyViewerGeometry in;
        int mask;
        int applied;
    } cases[] = {
        {{0, 0, 0, 0}, 0xc, 0},
        {{0, 0, -5, 1}, 0xc, 0x8},
        {{0, 0, 1, -1}, 0xc, 0x4},
        {{10, 20, 0, 0}, 0x3, 0x3},
        {{10, 20, 550, 300}, 0xf, 0xf},
        {{10, 20, 550, 300}, 0, 0},
    };
    for (const auto& c : cases) {
        set_graph_width(book(), g_, 40.0f);
        set_graph_height(book(), g_, 12.5f);
        EXPECT_EQ(legacy_set_viewer_geometry(book(), g_, &c.in, c.mask), c.applied) << c.in.width << "x" << c.in.height;
        EXPECT_FLOAT_EQ(get_graph_width(book(), g_),
                        c.applied & 0x4 ? static_cast<float>(c.in.width) / graph_char_width(book()) : 40.0f);
        EXPECT_FLOAT_EQ(get_graph_height(book(), g_),
                        c.applied & 0x8 ? static_cast<float>(c.in.height) / graph_line_height(book()) : 12.5f);
    }
}

TEST_F(LegacyViewers, AViewerIsFoundRetitledResizedAndClosed) {
    ASSERT_EQ(legacy_view_graph(book(), g_), 1);
    GraphWindow* shown = viewer();
    ASSERT_NE(shown, nullptr);
    wait_until_viewable(shown->shell);
    EXPECT_EQ(legacy_view_graph(book(), g_), 1);  // shown already: no second viewer
    int viewers = 0;
    for (GraphWindow* v : window_->graph_viewers) viewers += v && v->graph_number == g_;
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(legacy_viewer_window(book(), g_), XtWindow(shown->shell));
    char name[] = "Monthly totals";
    ASSERT_EQ(legacy_graph_name(book(), g_, name, sizeof name), 1);
    char* title = nullptr;
    XtVaGetValues(shown->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Monthly totals");
    // A new size opens the viewer again at that size.
    LegacyViewerGeometry wanted{30, 40, 480, 260};
    EXPECT_EQ(legacy_set_viewer_geometry(book(), g_, &wanted, 0xf), 0xf);
    ASSERT_NE(viewer(), nullptr);
    wait_until_viewable(viewer()->shell);
    Dimension width = 0, height = 0;
    XtVaGetValues(viewer()->drawingArea, XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_NEAR(width, 480, graph_char_width(book()));
    EXPECT_NEAR(height, 260, graph_line_height(book()));
    LegacyViewerGeometry measured{};
    ASSERT_EQ(legacy_get_viewer_geometry(book(), g_, &measured), 1);
    EXPECT_GE(measured.x, 0);
    EXPECT_GE(measured.y, 0);
    EXPECT_GT(measured.width, static_cast<int>(width) - 1);
    EXPECT_EQ(legacy_close_viewer(book(), g_), 1);
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_EQ(legacy_viewer_window(book(), g_), 0u);
    EXPECT_EQ(legacy_close_viewer(book(), g_), 0);
}

TEST_F(LegacyViewers, PrintingGoesThroughTheViewerToTheFileNamed) {
    ASSERT_EQ(legacy_view_graph(book(), g_), 1);
    wait_until_viewable(viewer()->shell);
    char pattern[] = "/tmp/qell-legacy-print-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, path = dir + "/chart.ps";
    EXPECT_EQ(legacy_print_graph(book(), g_, 7, path.c_str()), 1);
    EXPECT_NE(read_back_text(path).find("Harbour Traffic"), std::string::npos);
    // A path longer than the settings hold is refused rather than cut.
    const std::string long_path = dir + "/" + std::string(600, 'p') + ".ps";
    EXPECT_EQ(legacy_print_graph(book(), g_, 0, long_path.c_str()), 0);
    // An output that cannot be opened gives what printing gives: 0.
    set_quiet_error_reporting(1);
    EXPECT_EQ(legacy_print_graph(book(), g_, 0, (dir + "/missing/chart.ps").c_str()), 0);
    set_quiet_error_reporting(0);
    run_command({"rm", "-rf", dir});
}

TEST_F(LegacyViewers, DeletingAGraphClosesItsViewerAndFreesItsImage) {
    ASSERT_EQ(set_chart_cell(book(), 1, 8, 3, g_, nullptr), 1);
    redraw();
    ASSERT_EQ(legacy_view_graph(book(), g_), 1);
    GraphWindow* shown = viewer();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(window_->graph_pixmaps[g_], 0u);
    EXPECT_EQ(legacy_delete_graph(book(), g_), 1);
    EXPECT_EQ(shown->graph_number, 0);
    EXPECT_EQ(window_->graph_pixmaps[g_], 0u);
    EXPECT_EQ(graph_by_number(book(), g_), nullptr);
}

}  // namespace
