// The data set dialog of a graph editor, opened by Edit > Data Sets...: data sets shown one at a
// time by the scale (moved with the keyboard), range texts checked when the
// scale moves and on OK (the report names the field, the dialog keeps what
// was typed and writes nothing), every control written into its data set
// field on Apply and OK, Cancel writing nothing, reopening showing the model;
// its reports shown over it, and its range texts following a sheet renamed
// while it is open.
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/MessageB.h>
#include <Xm/Scale.h>
#include <Xm/ToggleBG.h>
#include <X11/Xutil.h>

#include <string>

#include "charts/graph_desc.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_window.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/sheet_commands.h"
#include "tests/support/toolkit_setup.h"
#include "window/motif-util.h"

namespace {

class DatasetDialogTest : public GraphDialogTest {
  protected:
    void SetUp() override {
        GraphDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        make_editor(CHART_LINE);
        set_dataset_x_range(book(), graph(), 0, "A1..A5");
        set_dataset_y_range(book(), graph(), 0, "B1..B5");
        for (int i = 0; i < GRAPH_DATASETS; ++i) {
            set_dataset_annotation_color(book(), graph(), i, 9);
            set_dataset_annotation_font_family(book(), graph(), i, 3);
            set_dataset_annotation_font_style(book(), graph(), i, 2);
            set_dataset_annotation_font_size(book(), graph(), i, 4);
        }
        open();
    }
    void open() {
        click_menu(gw_, gw_->edit_menu->datasets);
        d_ = static_cast<DatasetDialog*>(gw_->dataset_dialog);
        ASSERT_NE(d_, nullptr);
        wait_for(d_->dialog);
    }
    int scale_value() {
        int value = 0;
        XmScaleGetValue(d_->scale, &value);
        return value;
    }
    // The scale moved to data set n (1..20) with the arrow keys, as far as
    // it goes.
    void move_scale_to(int n) {
        set_keyboard_focus(d_->scale);
        settle();
        for (int guard = 0; guard < 25 && scale_value() != n; ++guard) key(scale_value() < n ? XK_Right : XK_Left);
    }
    bool message_dialog_shows(const std::string& part) {
        if (!window_->messageDialog || !XtIsManaged(window_->messageDialog)) return false;
        XmString text = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &text, nullptr);
        const std::string shown = compound_text(text);
        XmStringFree(text);
        return shown.find(part) != std::string::npos;
    }
    void close_message_dialog() {
        if (window_->messageDialog && XtIsManaged(window_->messageDialog)) XtUnmanageChild(window_->messageDialog);
        settle();
    }
    // The window a dialog's shell is transient for (its WM_TRANSIENT_FOR).
    Window transient_for(Widget dialog) {
        Window over = None;
        if (!XGetTransientForHint(display_, XtWindow(XtParent(dialog)), &over)) return None;
        return over;
    }
    void expect_annotation_untouched() {
        for (int i = 0; i < GRAPH_DATASETS; ++i) {
            EXPECT_EQ(get_dataset_annotation_color(book(), graph(), i), 9);
            EXPECT_EQ(get_dataset_annotation_font_family(book(), graph(), i), 3);
            EXPECT_EQ(get_dataset_annotation_font_style(book(), graph(), i), 2);
            EXPECT_EQ(get_dataset_annotation_font_size(book(), graph(), i), 4);
        }
    }
    DatasetDialog* d_ = nullptr;
};

TEST_F(DatasetDialogTest, OpensOnDataSetOneWithTheModel) {
    EXPECT_EQ(scale_value(), 1);
    EXPECT_EQ(text_of(d_->ranges[DATASET_X_RANGE]), "A1..A5");
    EXPECT_EQ(text_of(d_->ranges[DATASET_Y_RANGE]), "B1..B5");
    float x = 0, y = 0, z = 0;
    get_dataset_light(book(), graph(), 0, &x, &y, &z);
    char light[96];
    std::snprintf(light, sizeof light, "%g,%g,%g", x, y, z);
    EXPECT_EQ(text_of(d_->light), light);
    move_scale_to(2);
    EXPECT_EQ(scale_value(), 2);
    EXPECT_EQ(text_of(d_->ranges[DATASET_X_RANGE]), "");
}

TEST_F(DatasetDialogTest, AnIllegalRangeStopsTheScaleAndOkNamingTheField) {
    const struct {
        int field;
        const char* name;
    } cases[] = {{DATASET_X_RANGE, "X Range"}, {DATASET_MEDIAN_RANGE, "Y Median Range"},
                 {DATASET_ANNOTATION_RANGE, "Annotate Range"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type_into(d_->ranges[c.field], "A1..");
        type_into(d_->legend, "typed legend");
        move_scale_to(2);
        EXPECT_EQ(scale_value(), 1);
        EXPECT_TRUE(message_dialog_shows("illegal range specification"));
        EXPECT_TRUE(message_dialog_shows(c.name));
        close_message_dialog();
        // OK: the dialog stays up with what was typed, nothing is written.
        ok(d_->dialog);
        EXPECT_TRUE(XtIsManaged(d_->dialog));
        EXPECT_TRUE(message_dialog_shows(c.name));
        close_message_dialog();
        EXPECT_EQ(text_of(d_->ranges[c.field]), "A1..");
        EXPECT_EQ(text_of(d_->legend), "typed legend");
        EXPECT_STREQ(get_dataset_legend(book(), graph(), 0), "");
        EXPECT_EQ(gw_->modified, 0);
        type_into(d_->ranges[c.field], c.field == DATASET_X_RANGE ? "A1..A5" : "");
    }
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_STREQ(get_dataset_legend(book(), graph(), 0), "typed legend");
    EXPECT_EQ(gw_->modified, 1);
}

TEST_F(DatasetDialogTest, ChangesToTwoDataSetsWrittenByOneApply) {
    RangeRef sales{};
    ASSERT_EQ(parse_range(book(), "C2..C9", 1, &sales), 1);
    ASSERT_NE(define_range_name(book(), "sales", sales), 0);
    float old_x = 0, old_y = 0, old_z = 0;
    get_dataset_light(book(), graph(), 3, &old_x, &old_y, &old_z);
    move_scale_to(3);
    type_into(d_->ranges[DATASET_Y_RANGE], "sales");
    choose(d_->lineStyleOM, XtNameToWidget(XtParent(d_->line_style.buttons[0]), "lsDotB"));
    click(d_->disable);
    move_scale_to(4);
    type_into(d_->ranges[DATASET_X_RANGE], "b1..b5");
    type_into(d_->light, "1,2");
    choose(d_->markerOM, d_->marker.buttons[3]);
    apply(d_->dialog);
    EXPECT_TRUE(XtIsManaged(d_->dialog));
    EXPECT_STREQ(get_dataset_y_range(book(), graph(), 2), "sales");
    EXPECT_EQ(get_dataset_line_style(book(), graph(), 2), 3);
    EXPECT_EQ(get_dataset_disabled(book(), graph(), 2), 1);
    EXPECT_STREQ(get_dataset_x_range(book(), graph(), 3), "b1..b5");  // as typed
    EXPECT_EQ(get_dataset_marker(book(), graph(), 3), 4);
    float x = 0, y = 0, z = 0;
    get_dataset_light(book(), graph(), 3, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(z, old_z);
    EXPECT_EQ(gw_->modified, 1);
    expect_annotation_untouched();
}

// A report of the dialog shows over it, where the user looks, not over
// the main window under the dialog; once the dialog is closed, reports go
// over the graph window it was over, where the user acts then.
TEST_F(DatasetDialogTest, ItsReportShowsOverTheDialog) {
    type_into(d_->ranges[DATASET_Y_RANGE], "B1..");
    apply(d_->dialog);
    ASSERT_TRUE(message_dialog_shows("Y Range"));
    wait_until_viewable(XtParent(window_->messageDialog));
    EXPECT_EQ(transient_for(window_->messageDialog), XtWindow(XtParent(d_->dialog)));
    Widget over = nullptr;
    XtVaGetValues(XtParent(window_->messageDialog), XmNtransientFor, &over, nullptr);
    EXPECT_EQ(over, XtParent(d_->dialog));
    close_message_dialog();
    cancel(d_->dialog);
    ASSERT_FALSE(XtIsManaged(d_->dialog));
    report_error(book(), 50, REPORT_DIALOG, "", BAD_RANGE, "later");
    ASSERT_TRUE(message_dialog_shows("later"));
    wait_until_viewable(XtParent(window_->messageDialog));
    EXPECT_EQ(transient_for(window_->messageDialog), XtWindow(gw_->shell));
    close_message_dialog();
}

// The dialog closed while its report is up: the report goes over the graph
// window the dialog was over without leaving the screen. Taken down and
// shown again, it raced with a window manager still letting go of it, which
// then left it unmapped: a failed export said nothing.
TEST_F(DatasetDialogTest, ItsReportStaysUpOverTheGraphWindowWhenItCloses) {
    type_into(d_->ranges[DATASET_Y_RANGE], "B1..");
    apply(d_->dialog);
    ASSERT_TRUE(message_dialog_shows("Y Range"));
    Widget report_shell = XtParent(window_->messageDialog);
    wait_until_viewable(report_shell);
    ASSERT_EQ(transient_for(window_->messageDialog), XtWindow(XtParent(d_->dialog)));
    int unmapped = 0;
    XtEventHandler count_unmaps = [](Widget, XtPointer count, XEvent* event, Boolean*) {
        if (event->type == UnmapNotify) ++*static_cast<int*>(count);
    };
    XtAddEventHandler(report_shell, StructureNotifyMask, False, count_unmaps, &unmapped);
    cancel(d_->dialog);
    settle();
    XtRemoveEventHandler(report_shell, StructureNotifyMask, False, count_unmaps, &unmapped);
    ASSERT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_TRUE(message_dialog_shows("Y Range"));
    EXPECT_EQ(unmapped, 0) << "the report was taken down";
    XWindowAttributes attributes = {};
    ASSERT_TRUE(XGetWindowAttributes(display_, XtWindow(report_shell), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(transient_for(window_->messageDialog), XtWindow(gw_->shell));
    close_message_dialog();
}

// A sheet renamed while the dialog is open: the fields and the working
// copy's texts that named it by the old name name it by the new one, so
// that OK is accepted and writes the same cells; a text without a sheet
// part stays as typed.
TEST_F(DatasetDialogTest, RenamedSheetReachesTheOpenDialog) {
    cancel(d_->dialog);
    set_sheet_name(book(), 1, "Alt");
    set_dataset_x_range(book(), graph(), 2, "Alt!A1..Alt!A5");
    set_dataset_y_range(book(), graph(), 2, "B1..B5");
    open();
    type_into(d_->ranges[DATASET_Y_RANGE], "Alt!C1..Alt!C5");
    rename_sheet_command(book(), 1, "Neu");
    settle();
    EXPECT_EQ(text_of(d_->ranges[DATASET_Y_RANGE]), "Neu!C1..Neu!C5");
    EXPECT_EQ(text_of(d_->ranges[DATASET_X_RANGE]), "A1..A5");
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog)) << "OK accepted the fields";
    EXPECT_FALSE(message_dialog_shows("")) << "the graph draws without a report";
    EXPECT_STREQ(get_dataset_y_range(book(), graph(), 0), "Neu!C1..Neu!C5");
    EXPECT_STREQ(get_dataset_x_range(book(), graph(), 0), "A1..A5");
    EXPECT_STREQ(get_dataset_x_range(book(), graph(), 2), "Neu!A1..Neu!A5");
    EXPECT_STREQ(get_dataset_y_range(book(), graph(), 2), "B1..B5");
}

struct MenuCase {
    const char* what;
    Widget DatasetDialog::*option_menu;
    const char* entry;
    int (*getter)(int, int, int);
    int expected;
};

TEST_F(DatasetDialogTest, EachMenuStoresItsField) {
    const MenuCase cases[] = {
        {"segment", &DatasetDialog::segmentTypeOM, "stSplineB", get_dataset_segment_type, 1},
        {"shade", &DatasetDialog::shadeOM, "shZaxisB", get_dataset_shade_type, 2},
        {"width", &DatasetDialog::lineWidthOM, "lwThickB", get_dataset_line_width, 4},
        {"marker", &DatasetDialog::markerOM, "mDiamondB", get_dataset_marker, 5},
        {"fill", &DatasetDialog::fillStyleOM, "fsGray50B", get_dataset_fill_style, 5},
        {"line colour", nullptr, "col5B", get_dataset_line_color, 5},
        {"legend style", &DatasetDialog::legendFontStyleOM, "italicB", get_dataset_legend_font_style, 3},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        Widget option_menu = c.option_menu ? d_->*c.option_menu : d_->line_color.option_menu;
        Widget pulldown = nullptr;
        XtVaGetValues(option_menu, XmNsubMenuId, &pulldown, nullptr);
        choose(option_menu, XtNameToWidget(pulldown, c.entry));
    }
    click(d_->histogram);
    type_into(d_->legend, "North");
    ok(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    for (const MenuCase& c : cases) EXPECT_EQ(c.getter(book(), graph(), 0), c.expected) << c.what;
    EXPECT_EQ(get_dataset_histogram(book(), graph(), 0), 1);
    EXPECT_STREQ(get_dataset_legend(book(), graph(), 0), "North");
    expect_annotation_untouched();
    // Reopening shows what is stored.
    open();
    EXPECT_EQ(option_menu_choice(d_->markerOM), d_->marker.buttons[4]);
    EXPECT_EQ(text_of(d_->legend), "North");
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d_->histogram));
}

TEST_F(DatasetDialogTest, CancelWritesNothing) {
    type_into(d_->ranges[DATASET_X_RANGE], "D1..D4");
    choose(d_->markerOM, d_->marker.buttons[2]);
    move_scale_to(2);
    type_into(d_->legend, "second");
    cancel(d_->dialog);
    EXPECT_FALSE(XtIsManaged(d_->dialog));
    EXPECT_EQ(d_->copy, nullptr);
    EXPECT_STREQ(get_dataset_x_range(book(), graph(), 0), "A1..A5");
    EXPECT_NE(get_dataset_marker(book(), graph(), 0), 3);
    EXPECT_STREQ(get_dataset_legend(book(), graph(), 1), "");
    EXPECT_EQ(gw_->modified, 0);
    open();
    EXPECT_EQ(scale_value(), 1);
    EXPECT_EQ(text_of(d_->ranges[DATASET_X_RANGE]), "A1..A5");
}

}  // namespace
