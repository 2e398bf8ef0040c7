// The series option menus (codes shown and read back, the fallbacks of
// unknown codes, the fill style menu's pattern pictures shared by every fill
// menu) and the quick-graph options dialog opened from the main window's
// Options menu, whose switches steer the next quick graph.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>

#include <cstring>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/patterns.h"
#include "charts/quick_graph.h"
#include "chartwin/series_menus.h"
#include "dialogs/menus.h"
#include "model/cell.h"
#include "model/wb_options.h"
#include "window/motif-util.h"

namespace {

// Drives real Motif widgets on the fixture's window and compares what they show with the codes and
// switches behind them. The first fixture builds each menu from a table of function pointers,
// under a row-column added to the main shell, then sets a code and reads it back from the chosen
// button. The second fires the callback of a menu entry, takes the dialog from the window's slot
// and checks its toggles against the workbook's five switches. Its dialog pointer is null until
// the opening helper has run, so that call comes before any toggle is clicked.
class SeriesMenus : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it is
        // tested here before the window is used as a parent.
        if (IsSkipped() || HasFatalFailure()) return;
        parent_ = XtVaCreateManagedWidget("seriesTest", xmRowColumnWidgetClass, window_->shell, nullptr);
    }
    // The builder fills the pulldown, while the setters and the reading of the choice work on the
    // option menu, which is why that one is returned. Both callback arguments are null: the tests
    // ask for the choice instead of being told of it.
    Widget menu_of(void (*build)(SeriesMenu*, Widget, XtCallbackProc, XtPointer), SeriesMenu* menu,
                   const char* name) {
        Widget pulldown = nullptr;
        Widget option_menu = create_option_menu(parent_, &pulldown, name);
        build(menu, pulldown, nullptr, nullptr);
        return option_menu;
    }
    Widget parent_ = nullptr;
};

// One row of the table test. Names and codes run in parallel, and the same index finds the button
// in the built menu.
struct Family {
    const char* name;
    void (*build)(SeriesMenu*, Widget, XtCallbackProc, XtPointer);
    void (*set)(Widget, const SeriesMenu*, int);
    int (*choice)(const SeriesMenu*, Widget);
    std::vector<const char*> buttons;
    std::vector<int> codes;
    int unknown_code;            // a code the family lacks
    const char* unknown_shows;   // the button it shows
};

TEST_F(SeriesMenus, EveryCodeShownAndReadBackUnknownCodesShowTheFallback) {
    // Codes are not positions: the thick line is at index 2 but has code 4, which leaves 3 as a
    // gap to try as the unknown code. Some families count from 0, others from 1.
    const Family families[] = {
        {"lineStyle", build_series_line_style_menu, set_series_line_style_menu, series_line_style_menu_choice,
         {"lsNoneB", "lsSolidB", "lsDotB", "lsDashB", "lsLongDashB", "lsDotDashB"}, {1, 2, 3, 4, 5, 6}, 9,
         "lsSolidB"},
        {"lineWidth", build_line_width_menu, set_line_width_menu, line_width_menu_choice,
         {"lwThinB", "lwMediumB", "lwThickB"}, {1, 2, 4}, 3, "lwMediumB"},
        {"segmentType", build_segment_type_menu, set_segment_type_menu, segment_type_menu_choice,
         {"stLineB", "stSplineB", "stBarB"}, {0, 1, 2}, 5, "stLineB"},
        {"shade", build_shade_menu, set_shade_menu, shade_menu_choice, {"shNoneB", "shLightB", "shZaxisB"},
         {0, 1, 2}, -1, "shNoneB"},
        {"marker", build_marker_menu, set_marker_menu, marker_menu_choice,
         {"mNoneB", "mSquareB", "mCircleB", "mTriangleB", "mDiamondB", "mInvertTriangleB", "mWallStreetB"},
         {1, 2, 3, 4, 5, 6, 7}, 8, "mNoneB"},
        {"fillStyle", build_fill_style_menu, set_fill_style_menu, fill_style_menu_choice,
         {"fsNoneB", "fsSolidB", "fsGray0B", "fsGray25B", "fsGray50B", "fsGray75B", "fsGray100B", "fsPattern8B"},
         {1, 2, 3, 4, 5, 6, 7, 8}, 0, "fsNoneB"},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        SeriesMenu menu{};
        Widget option_menu = menu_of(f.build, &menu, f.name);
        for (size_t i = 0; i < f.codes.size(); ++i) {
            EXPECT_STREQ(XtName(menu.buttons[i]), f.buttons[i]);
            // The round trip is checked in two halves: the code must select the button of that
            // name, and that button must give the same code back.
            f.set(option_menu, &menu, f.codes[i]);
            EXPECT_STREQ(XtName(option_menu_choice(option_menu)), f.buttons[i]);
            EXPECT_EQ(f.choice(&menu, option_menu_choice(option_menu)), f.codes[i]);
        }
        // The loop has left the last button chosen, and no family falls back to its last one, so
        // the choice has to move: line style goes from lsDotDashB to lsSolidB.
        f.set(option_menu, &menu, f.unknown_code);
        EXPECT_STREQ(XtName(option_menu_choice(option_menu)), f.unknown_shows);
    }
    // A button the menu does not know: widths read 4, markers 7.
    SeriesMenu widths{}, markers{};
    menu_of(build_line_width_menu, &widths, "w");
    menu_of(build_marker_menu, &markers, "m");
    // The row-column is no button of either menu. Reading falls back differently from showing: an
    // unknown width code shows medium, code 2, yet an unknown button reads 4.
    EXPECT_EQ(line_width_menu_choice(&widths, parent_), 4);
    EXPECT_EQ(marker_menu_choice(&markers, parent_), 7);
}

TEST_F(SeriesMenus, FillStyleMenuHasSeventyEntriesInFourColumnsWithSharedPatternPictures) {
    SeriesMenu first{}, second{};
    Widget pulldown = nullptr;
    create_option_menu(parent_, &pulldown, "fillStyle");
    build_fill_style_menu(&first, pulldown, nullptr, nullptr);
    // XtVaGetValues writes through the pointer in the resource's own size, so these types must
    // match the resources.
    short columns = 0;
    unsigned char packing = 0;
    XtVaGetValues(pulldown, XmNnumColumns, &columns, XmNpacking, &packing, nullptr);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(packing, XmPACK_COLUMN);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    EXPECT_EQ(count, 70u);
    Widget second_pulldown = nullptr;
    create_option_menu(parent_, &second_pulldown, "fillStyle2");
    build_fill_style_menu(&second, second_pulldown, nullptr, nullptr);
    // The first pattern, its neighbour, one from the middle and the last. Buttons are stored by
    // code less one, so 8 is at index 7.
    for (int code : {8, 9, 40, 70}) {
        SCOPED_TRACE(code);
        Widget a = first.buttons[code - 1], b = second.buttons[code - 1];
        char name[16];
        std::snprintf(name, sizeof name, "fsPattern%dB", code);
        EXPECT_STREQ(XtName(a), name);
        Pixmap pa = 0, pb = 0;
        XtVaGetValues(a, XmNlabelPixmap, &pa, nullptr);
        XtVaGetValues(b, XmNlabelPixmap, &pb, nullptr);
        EXPECT_NE(pa, 0u);
        // Equal ids mean that both menus use one pixmap on the server, not two equal copies.
        EXPECT_EQ(pa, pb);
        // The picture is the pattern, black on white, repeated every 16 pixels.
        XImage* image = XGetImage(display_, pa, 0, 0, 48, 16, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const unsigned char* bits = fill_pattern_bytes(code);
        const unsigned long black = BlackPixelOfScreen(XtScreen(a)), white = WhitePixelOfScreen(XtScreen(a));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x) {
                // Each row takes two bytes, lowest bit leftmost. At x = 26, y = 3 the column
                // within the pattern is 10, so byte 7 is read, at bit 2.
                const int bit = (bits[y * 2 + (x % 16) / 8] >> (x % 8)) & 1;
                ASSERT_EQ(XGetPixel(image, x, y), bit ? black : white) << x << "," << y;
            }
        XDestroyImage(image);
    }
    EXPECT_EQ(fill_style_menu_choice(&first, first.buttons[69]), 70);
    EXPECT_EQ(fill_style_menu_choice(&first, first.buttons[1]), 2);
}

class QuickGraphOptions : public GraphDialogTest {
  protected:
    void open_from_menu() {
        Widget entry = nullptr;
        // Entries may be null, so each is tested before its name is read.
        for (Widget candidate : window_->options_menu->entries)
            if (candidate && std::strcmp(XtName(candidate), "qgraphOptsB") == 0) entry = candidate;
        ASSERT_NE(entry, nullptr);
        XmPushButtonCallbackStruct activate = {};
        activate.reason = XmCR_ACTIVATE;
        // Calling the callbacks directly opens the dialog without posting the menu.
        XtCallCallbacks(entry, XmNactivateCallback, &activate);
        settle();
        d_ = static_cast<QuickGraphOptionsDialog*>(window_->dialogs[DIALOG_QUICK_GRAPH_OPTIONS]);
        ASSERT_NE(d_, nullptr);
        wait_for(d_->dialog);
    }
    // The order is that of the dialog's toggles: marker, line colour, line style, fill style, fill
    // colour.
    std::vector<int> switches() {
        int s[5] = {};
        get_graph_auto_styles(book(), &s[0], &s[1], &s[2], &s[3], &s[4]);
        return {s[0], s[1], s[2], s[3], s[4]};
    }
    QuickGraphOptionsDialog* d_ = nullptr;
};

TEST_F(QuickGraphOptions, TogglesLoadedStoredByApplyAndOkAndKeptByCancel) {
    set_graph_auto_styles(book(), 0, 1, 0, 1, 0);
    // Cleared after the switches are set, so the 1 expected below comes from using the dialog.
    wb()->modified = 0;
    open_from_menu();
    const char* names[5] = {"qgoptsMarkerB", "qgoptsLineColorB", "qgoptsLineStyleB", "qgoptsFillStyleB",
                            "qgoptsFillColorB"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(XtName(d_->toggles[i]), names[i]);
        EXPECT_EQ(XmToggleButtonGadgetGetState(d_->toggles[i]) ? 1 : 0, i % 2);
    }
    click(d_->toggles[0]);
    click(d_->toggles[1]);
    apply(d_->dialog);
    EXPECT_EQ(switches(), (std::vector<int>{1, 0, 0, 1, 0}));
    EXPECT_TRUE(XtIsManaged(d_->dialog));
    EXPECT_EQ(wb()->modified, 1);
    // This click is never applied; had Cancel stored it, the last switch would read 1.
    click(d_->toggles[4]);
    cancel(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_EQ(switches(), (std::vector<int>{1, 0, 0, 1, 0}));
    open_from_menu();
    EXPECT_FALSE(XmToggleButtonGadgetGetState(d_->toggles[4]));  // reloaded from the workbook
    click(d_->toggles[2]);
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_EQ(switches(), (std::vector<int>{1, 0, 1, 1, 0}));
}

TEST_F(QuickGraphOptions, VaryMarkersSteersTheNextQuickGraph) {
    set_graph_auto_styles(book(), 0, 0, 0, 0, 0);
    const int g = new_graph(book());
    ASSERT_GT(g, 0);
    set_graph_type_with_defaults(book(), g, CHART_SCATTER);
    EXPECT_EQ(get_dataset_marker(book(), g, 0), get_dataset_marker(book(), g, 1));
    open_from_menu();
    click(d_->toggles[0]);
    ok(d_->dialog);
    // The defaults are applied again to the same graph, now with the marker switch on, so its
    // first two datasets must differ where they matched before.
    set_graph_type_with_defaults(book(), g, CHART_SCATTER);
    EXPECT_NE(get_dataset_marker(book(), g, 0), get_dataset_marker(book(), g, 1));
}

}  // namespace
