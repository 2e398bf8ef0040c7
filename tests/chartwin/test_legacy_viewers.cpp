// The legacy graph calls that reach graph viewers: a viewer record of the
// main window showing a workbook graph is found by the graph's number, gives
// its shell's window and geometry, takes a new title and is closed; without a
// viewer the geometry is the graph's own size; sizes below one pixel are not
// applied; deleting a graph closes its viewers and frees its image.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <X11/Shell.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>

#include <cmath>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_window.h"
#include "fileio/legacy_graph.h"
#include "model/qlalloc.h"
#include "window/repaint.h"

namespace {

class LegacyViewers : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_ = new_graph(book());
        ASSERT_GT(g_, 0);
        set_graph_width(book(), g_, 40.0f);
        set_graph_height(book(), g_, 12.5f);
    }
    void TearDown() override {
        if (viewer_) {
            window_->graph_viewers[0] = nullptr;
            XtDestroyWidget(viewer_->shell);
            QLfree(viewer_);
            viewer_ = nullptr;
        }
        GraphDialogTest::TearDown();
    }
    // A viewer record of the main window showing graph g, its shell mapped.
    void make_viewer() {
        viewer_ = static_cast<GraphWindow*>(QLcalloc(1, sizeof(GraphWindow)));
        viewer_->owner = window_;
        viewer_->graph_number = g_;
        viewer_->shell = XtVaAppCreateShell("graphEditor", "Qllite4", applicationShellWidgetClass, display_,
                                            XmNwidth, 320, XmNheight, 210, nullptr);
        viewer_->form = XtVaCreateManagedWidget("geForm", xmFormWidgetClass, viewer_->shell, nullptr);
        viewer_->drawingArea = XtVaCreateManagedWidget("geGraphArea", xmDrawingAreaWidgetClass, viewer_->form,
                                                       XmNwidth, 320, XmNheight, 210, nullptr);
        XtRealizeWidget(viewer_->shell);
        wait_until_viewable(viewer_->shell);
        window_->graph_viewers[0] = viewer_;
    }
    int g_ = 0;
    GraphWindow* viewer_ = nullptr;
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
    EXPECT_EQ(find_graph_viewer(window_, g_), nullptr);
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

TEST_F(LegacyViewers, AViewerIsFoundRetitledMeasuredAndClosed) {
    make_viewer();
    EXPECT_EQ(find_graph_viewer(window_, g_), viewer_);
    EXPECT_EQ(legacy_viewer_window(book(), g_), XtWindow(viewer_->shell));
    EXPECT_EQ(legacy_view_graph(book(), g_), 1);  // shown already
    LegacyViewerGeometry geometry{};
    ASSERT_EQ(legacy_get_viewer_geometry(book(), g_, &geometry), 1);
    EXPECT_GE(geometry.x, 0);
    EXPECT_GE(geometry.y, 0);
    EXPECT_EQ(geometry.width, 320);
    EXPECT_EQ(geometry.height, 210);
    char name[] = "Monthly totals";
    ASSERT_EQ(legacy_graph_name(book(), g_, name, sizeof name), 1);
    char* title = nullptr;
    XtVaGetValues(viewer_->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Monthly totals");
    EXPECT_EQ(legacy_close_viewer(book(), g_), 1);
    EXPECT_EQ(viewer_->graph_number, 0);
    EXPECT_EQ(legacy_viewer_window(book(), g_), 0u);
    EXPECT_EQ(legacy_close_viewer(book(), g_), 0);
}

TEST_F(LegacyViewers, DeletingAGraphClosesItsViewerAndFreesItsImage) {
    make_viewer();
    window_->graph_pixmaps[g_] = XCreatePixmap(display_, DefaultRootWindow(display_), 16, 16,
                                               static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))));
    EXPECT_EQ(legacy_delete_graph(book(), g_), 1);
    EXPECT_EQ(viewer_->graph_number, 0);
    EXPECT_EQ(window_->graph_pixmaps[g_], 0u);
    EXPECT_EQ(graph_by_number(book(), g_), nullptr);
}

}  // namespace
