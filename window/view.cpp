#include "window/view.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <Xm/ArrowB.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MenuShell.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "dialogs/formatmenu.h"
#include "dialogs/helpbrowser.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "window/ExtArrowB.h"
#include "window/Tabs.h"
#include "window/edit.h"
#include "window/headers.h"
#include "window/kept_pictures.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/toolbar.h"
#include "window/xfonts.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }
int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

ViewSheetState fresh_state() {
    ViewSheetState state = {};
    state.top_row = 1;
    state.cursor_row = 1;
    return state;
}

ViewSheetState* state_of(SheetView* view, int sheet) {
    if (!view || sheet < 1 || sheet > view->sheet_state_capacity) return nullptr;
    return &view->sheet_states[sheet - 1];
}

int sheet_count(const SheetView* view) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    return book ? book->sheet_count : 0;
}

// ---- title spans ----

void clear_titles(ViewSheetState* state) {
    if (!state) return;
    state->lock_flags = 0;
    state->title_rows_first = state->title_rows_last = 0;
    state->title_columns_first = state->title_columns_last = 0;
}

void record_title_rows(ViewSheetState* state, int first, int last) {
    if (!state) return;
    state->title_rows_first = first;
    state->title_rows_last = last;
    state->lock_flags |= LOCK_TITLE_ROWS;
}

void record_title_columns(ViewSheetState* state, int first, int last) {
    if (!state) return;
    state->title_columns_first = static_cast<int16_t>(first);
    state->title_columns_last = static_cast<int16_t>(last);
    state->lock_flags |= LOCK_TITLE_COLUMNS;
}

// The rows and columns a pane shows; the pane is in use.
void show_span(SheetPane* pane, int first_row, int last_row, int first_column, int last_column) {
    pane->first_row = first_row;
    pane->last_row = last_row;
    pane->first_column = first_column;
    pane->last_column = last_column;
    pane->in_use = 1;
}

// The corner shows the title rows of the title columns while both are in use.
void show_corner(SheetView* view) {
    const SheetPane& rows = view->title_rows_pane;
    const SheetPane& columns = view->title_columns_pane;
    if (rows.in_use && columns.in_use)
        show_span(&view->corner_pane, rows.first_row, rows.last_row, columns.first_column, columns.last_column);
    else
        view->corner_pane.in_use = 0;
}

// ---- widgets ----

void attach(Arg* args, int* n, const char* side, unsigned char how, Widget to = nullptr, int offset = 0) {
    // side is "top", "bottom", "left" or "right".
    static const struct {
        const char* side;
        const char* attachment;
        const char* widget;
        const char* offset;
    } names[] = {{"top", XmNtopAttachment, XmNtopWidget, XmNtopOffset},
                 {"bottom", XmNbottomAttachment, XmNbottomWidget, XmNbottomOffset},
                 {"left", XmNleftAttachment, XmNleftWidget, XmNleftOffset},
                 {"right", XmNrightAttachment, XmNrightWidget, XmNrightOffset}};
    for (const auto& name : names) {
        if (strcmp(name.side, side) != 0) continue;
        XtSetArg(args[*n], const_cast<char*>(name.attachment), how), ++*n;
        if (to) XtSetArg(args[*n], const_cast<char*>(name.widget), to), ++*n;
        if (offset) XtSetArg(args[*n], const_cast<char*>(name.offset), offset), ++*n;
    }
}

// Attachment to another widget, or to the form's edge for none.
void attach_to(Arg* args, int* n, const char* side, Widget to, int offset = 0) {
    attach(args, n, side, to ? XmATTACH_WIDGET : XmATTACH_FORM, to, offset);
}

Widget make_frame(Widget parent, const char* name, Arg* args, int n, bool managed = true) {
    XtSetArg(args[n], XmNshadowThickness, 2), ++n;
    Widget frame = XmCreateFrame(parent, const_cast<char*>(name), args, n);
    if (managed) XtManageChild(frame);
    return frame;
}

// A drawing area filling its frame, without traversal or margins, which
// keeps the size it is given whatever its children.
Widget make_drawing_area(Widget frame, const char* name, bool traversal) {
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNmarginWidth, 0), ++n;
    XtSetArg(args[n], XmNmarginHeight, 0), ++n;
    XtSetArg(args[n], XmNtraversalOn, traversal ? True : False), ++n;
    XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
    Widget area = XmCreateDrawingArea(frame, const_cast<char*>(name), args, n);
    XtManageChild(area);
    return area;
}

void add_strip_callbacks(Widget strip, SheetView* view, XtCallbackProc expose, XtCallbackProc input,
                         XtEventHandler motion, XtEventHandler leave) {
    XtAddCallback(strip, XmNexposeCallback, expose, view);
    if (input) XtAddCallback(strip, XmNinputCallback, input, view);
    if (motion) XtAddEventHandler(strip, PointerMotionMask, False, motion, view);
    if (leave) XtAddEventHandler(strip, LeaveWindowMask, False, leave, view);
}

Widget make_arrow(Widget parent, const char* name, bool extended, unsigned char direction, Widget left_of,
                  SheetView* view) {
    Arg args[8];
    int n = 0;
    attach(args, &n, "top", XmATTACH_FORM);
    attach(args, &n, "bottom", XmATTACH_FORM);
    attach_to(args, &n, "left", left_of);
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    XtSetArg(args[n], XmNarrowDirection, direction), ++n;
    Widget arrow = extended ? create_ext_arrow_button(parent, name, args, n)
                            : XmCreateArrowButton(parent, const_cast<char*>(name), args, n);
    XtAddCallback(arrow, extended ? QlwNactivate : XmNactivateCallback, scroll_sheet_tabs, view);
    XtManageChild(arrow);
    return arrow;
}

// A form for three arrows at one end ("left" or "right") of the tab form.
Widget make_arrow_row(SheetView* view, const char* name, const char* side) {
    Arg args[6];
    int n = 0;
    attach(args, &n, side, XmATTACH_FORM);
    attach(args, &n, "top", XmATTACH_FORM);
    attach(args, &n, "bottom", XmATTACH_FORM);
    Widget row = XmCreateForm(view->tab_form, const_cast<char*>(name), args, n);
    XtManageChild(row);
    return row;
}

XmString sheet_label(int workbook, int sheet) {
    const Workbook* book = workbook_by_number(workbook);
    const char* name = book && sheet >= 1 && sheet <= book->sheet_count ? book->sheets[sheet - 1].name : nullptr;
    return compound_string_of(name);
}

void build_tab_strip(SheetView* view, Widget form, Widget below, bool without_tabs) {
    WorkbookWindow* window = view->window;
    const Settings* settings = settings_record();
    Arg args[12];
    int n = 0;
    attach(args, &n, "left", XmATTACH_FORM);
    attach(args, &n, "right", XmATTACH_FORM);
    attach_to(args, &n, "bottom", below);
    view->tab_frame = make_frame(form, "tabFrame", args, n);

    n = 0;
    XtSetArg(args[n], XmNrubberPositioning, True), ++n;
    view->tab_form = XmCreateForm(view->tab_frame, const_cast<char*>("tabForm"), args, n);
    XtManageChild(view->tab_form);

    view->left_arrows_form = make_arrow_row(view, "leftArrows", "left");
    view->first_tab_arrow = make_arrow(view->left_arrows_form, "topTabArrow", true, QlwARROW_BAR_LEFT, nullptr, view);
    view->page_left_tab_arrow =
        make_arrow(view->left_arrows_form, "pageleftTabArrow", true, QlwARROW_DOUBLE_LEFT, view->first_tab_arrow, view);
    view->left_tab_arrow =
        make_arrow(view->left_arrows_form, "leftTabArrow", false, XmARROW_LEFT, view->page_left_tab_arrow, view);
    view->right_arrows_form = make_arrow_row(view, "rightArrows", "right");
    view->right_tab_arrow = make_arrow(view->right_arrows_form, "rightTabArrow", false, XmARROW_RIGHT, nullptr, view);
    view->page_right_tab_arrow =
        make_arrow(view->right_arrows_form, "pagerightTabArrow", true, QlwARROW_DOUBLE_RIGHT, view->right_tab_arrow, view);
    view->last_tab_arrow =
        make_arrow(view->right_arrows_form, "bottomTabArrow", true, QlwARROW_BAR_RIGHT, view->page_right_tab_arrow, view);

    n = 0;
    attach_to(args, &n, "left", view->left_arrows_form);
    attach_to(args, &n, "right", view->right_arrows_form);
    attach(args, &n, "top", XmATTACH_FORM);
    attach(args, &n, "bottom", XmATTACH_FORM);
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    view->sheet_tabs = create_tabs(view->tab_form, "tabArea", args, n);
    const int count = without_tabs ? 0 : sheet_count(view);
    for (int sheet = 1; sheet <= count; ++sheet) {
        XmString label = sheet_label(window->workbook, sheet);
        tabs_add_item(view->sheet_tabs, label, sheet);
        XmStringFree(label);
    }
    const char* new_tab = settings->tabNewString && *settings->tabNewString ? settings->tabNewString : "New";
    XmString label = compound_string_of(new_tab);
    tabs_add_item(view->sheet_tabs, label, 0);
    XmStringFree(label);
    XtAddCallback(view->sheet_tabs, QlwNselectionChangedCallback, sheet_tab_selected, view);
    XtManageChild(view->sheet_tabs);

    set_widget_help_text(view->first_tab_arrow, window, settings->tipTopSheetLabel);
    set_widget_help_text(view->page_left_tab_arrow, window, settings->tipPageLeftSheetLabel);
    set_widget_help_text(view->left_tab_arrow, window, settings->tipLeftSheetLabel);
    set_widget_help_text(view->right_tab_arrow, window, settings->tipRightSheetLabel);
    set_widget_help_text(view->page_right_tab_arrow, window, settings->tipPageRightSheetLabel);
    set_widget_help_text(view->last_tab_arrow, window, settings->tipBottomSheetLabel);
    set_widget_help_text(view->sheet_tabs, window, settings->tipTabSheetLabel);
}

// A title pane's own geometry array: one entry per line first..last plus
// the entry after; returns the unzoomed extent of the visible lines.
int build_title_lines(SheetView* view, SheetPane* pane, bool columns) {
    const int first = columns ? pane->first_column : pane->first_row;
    const int last = columns ? pane->last_column : pane->last_row;
    LineGeometry*& lines = columns ? pane->columns : pane->rows;
    int32_t& capacity = columns ? pane->column_capacity : pane->row_capacity;
    const int entries = max_of(last - first + 2, 1);
    if (entries > capacity) {
        lines = static_cast<LineGeometry*>(QLrealloc(lines, sizeof(LineGeometry) * static_cast<size_t>(entries)));
        capacity = entries;
    }
    const WorkbookWindow* window = view->window;
    int sum = 0;
    for (int index = first; index <= last; ++index) {
        LineGeometry& entry = lines[index - first];
        entry.offset = sum;
        int after = 0;
        int hidden = columns ? hidden_column_edge(window->workbook, view->sheet, index, &after, 0)
                             : hidden_row_edge(window->workbook, view->sheet, index, &after, 0);
        if (hidden) {
            entry.size = 0;
            entry.hidden = 1;
            entry.next_visible = after;
        } else {
            int size = columns ? column_width_to_pixels(window, column_width(window->workbook, view->sheet, index))
                               : row_height_to_pixels(window, row_height(window->workbook, view->sheet, index));
            entry.size = static_cast<int16_t>(min_of(size, 32767));
            entry.hidden = 0;
            entry.next_visible = 0;
            sum += size;
        }
    }
    LineGeometry& after = lines[entries - 1];
    if (last >= first) {
        after.offset = sum;
        after.size = 0;
        after.hidden = 0;
        after.next_visible = 0;
    }
    return sum;
}

// The pixel sum of one axis of a pane, hidden lines replaced by the line
// after their block.
int sum_lines(const SheetView* view, const SheetPane* pane, bool columns) {
    if (!pane->in_use) return 0;
    const WorkbookWindow* window = view->window;
    const int first = columns ? pane->first_column : pane->first_row;
    const int last = columns ? pane->last_column : pane->last_row;
    const int highest = columns ? MAX_COLUMNS - 1 : MAX_ROWS;
    int sum = 0;
    for (int index = first; index <= last; ++index) {
        int after = index;
        if (columns ? hidden_column_edge(window->workbook, view->sheet, index, &after, 0)
                    : hidden_row_edge(window->workbook, view->sheet, index, &after, 0))
            index = min_of(after, highest + 1);
        sum += columns ? column_width_to_pixels(window, column_width(window->workbook, view->sheet, index))
                       : row_height_to_pixels(window, row_height(window->workbook, view->sheet, index));
    }
    return sum;
}

// The least room a pane opens with: so many columns and rows of the
// default size, taking on the screen at least what they take at 100 %.
constexpr int kLeastColumns = 3;
constexpr int kLeastRows = 5;

// The pane extents a view asks for: the sums of the lines it is to show,
// but at least a few columns and rows, whatever narrow range a file asks
// for, and never more than the screen holds at the view's zoom (X windows
// are at most 32767 pixels wide).
void bound_pane_extents(SheetView* view) {
    const WorkbookWindow* window = view->window;
    Screen* screen = XtScreen(window->shell);
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    const int scale = max_of(zoom, 100);
    view->data_width = max_of(view->data_width, kLeastColumns * window->default_column_pixels * scale / zoom);
    view->data_height = max_of(view->data_height, kLeastRows * window->default_row_pixels * scale / zoom);
    view->data_width = min_of(view->data_width, WidthOfScreen(screen) * 100 / zoom);
    view->data_height = min_of(view->data_height, HeightOfScreen(screen) * 100 / zoom);
}

// The unzoomed pixels of the main pane's first column (row), past a hidden
// block there.
int first_line_pixels(const SheetView* view, bool columns) {
    const WorkbookWindow* window = view->window;
    const int highest = columns ? MAX_COLUMNS - 1 : MAX_ROWS;
    int index = columns ? view->main_pane.first_column : view->main_pane.first_row;
    int after = index;
    if (columns ? hidden_column_edge(window->workbook, view->sheet, index, &after, 0)
                : hidden_row_edge(window->workbook, view->sheet, index, &after, 0))
        index = min_of(after, highest);
    return columns ? column_width_to_pixels(window, column_width(window->workbook, view->sheet, index))
                   : row_height_to_pixels(window, row_height(window->workbook, view->sheet, index));
}

// Locked titles leave the main pane room for one whole column and row at
// least, whatever the zoom or the titles' sizes: in a cell area of the
// unzoomed extents given, the title panes show the first of their lines
// that fit, and the main pane goes on scrolling right of and below them.
// The frames are the screen pixels a title pane's frame may take besides.
void titles_give_way(SheetView* view, int across, int down, int frame_width, int frame_height) {
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    const int least_width = first_line_pixels(view, true) + (2 * frame_width * 100 + zoom - 1) / zoom;
    const int least_height = first_line_pixels(view, false) + (2 * frame_height * 100 + zoom - 1) / zoom;
    view->title_columns_width = clamp(view->title_columns_width, 0, max_of(across - least_width, 0));
    view->title_rows_height = clamp(view->title_rows_height, 0, max_of(down - least_height, 0));
}

// The unzoomed extent of a title pane's visible lines, as the lay-out
// gives it before they give way; 0 for a pane out of use.
int title_lines_extent(const SheetView* view, const SheetPane& pane, bool columns) {
    if (!view->titles_locked || !pane.in_use) return 0;
    const WorkbookWindow* window = view->window;
    const int last = columns ? pane.last_column : pane.last_row;
    int sum = 0;
    for (int index = columns ? pane.first_column : pane.first_row; index <= last; ++index) {
        int after = 0;
        if (columns ? hidden_column_edge(window->workbook, view->sheet, index, &after, 0)
                    : hidden_row_edge(window->workbook, view->sheet, index, &after, 0))
            continue;
        sum += columns ? column_width_to_pixels(window, column_width(window->workbook, view->sheet, index))
                       : row_height_to_pixels(window, row_height(window->workbook, view->sheet, index));
    }
    return sum;
}

// The screen pixels a pane spans across (down): those of its window once it
// has one (the form may hold it at another length than its extent zoomed),
// else its extent zoomed.
int screen_length(const SheetPane& pane, bool across, int extent, int zoom) {
    const Widget widget = pane.widget;
    if (widget && XtIsRealized(widget)) return across ? widget->core.width : widget->core.height;
    return extent * zoom / 100;
}

// The pane extents at another zoom, so that the cell area keeps its pixels
// on the screen: the title panes take all their lines at the new zoom, and
// the main pane the pixels left, each of them covered (an extent rounded
// down would leave the last pixels out, and lose them for good on the way
// back). The extents so depend on the zoom and the screen size alone, and
// going back to a zoom gives its extents back. What the titles leave may be
// nothing yet; the lay-out then makes them give way.
void keep_screen_size(SheetView* view, int old_zoom, int zoom) {
    int across = screen_length(view->main_pane, true, view->data_width, old_zoom);
    int down = screen_length(view->main_pane, false, view->data_height, old_zoom);
    if (view->title_columns_pane.in_use)
        across += screen_length(view->title_columns_pane, true, view->title_columns_width, old_zoom);
    if (view->title_rows_pane.in_use)
        down += screen_length(view->title_rows_pane, false, view->title_rows_height, old_zoom);
    view->title_columns_width = title_lines_extent(view, view->title_columns_pane, true);
    view->title_rows_height = title_lines_extent(view, view->title_rows_pane, false);
    view->data_width = unzoomed_extent(across - view->title_columns_width * zoom / 100, zoom);
    view->data_height = unzoomed_extent(down - view->title_rows_height * zoom / 100, zoom);
}

// The screen length of a pane of the unzoomed extent: the length its window
// has while the extent is the least that covers it (it was taken from that
// window), else the extent zoomed. Above 100 % several lengths share one
// extent, and the window would otherwise grow by a pixel or two.
int zoomed_length(Widget pane, bool across, int extent, int zoom) {
    if (pane && XtIsRealized(pane)) {
        const int length = across ? pane->core.width : pane->core.height;
        if (unzoomed_extent(length, zoom) == extent) return length;
    }
    return extent * zoom / 100;
}

// The same for the shell of a view. An extra view's window just shown is
// framed by the window manager a moment later, and that frame is the one
// the main window has: counted before it comes, so that the window is
// fitted to the screen once and stays so.
ShellPlace place_of_view_shell(const SheetView* view) {
    const WorkbookWindow* window = view->window;
    if (view->number == 0) return place_of_shell(window->shell);
    ShellPlace place = place_of_shell(view->shell);
    if (place.framed || !window->shell || !XtIsRealized(window->shell)) return place;
    const ShellPlace main = place_of_shell(window->shell);
    place.border = main.border;
    place.left = main.left;
    place.right = main.right;
    place.top = main.top;
    place.bottom = main.bottom;
    return place;
}

int outer_width(Widget widget) { return widget->core.width + 2 * widget->core.border_width; }
int outer_height(Widget widget) { return widget->core.height + 2 * widget->core.border_width; }

void set_size(Widget widget, int width, int height) {
    if (widget) XtVaSetValues(widget, XmNwidth, max_of(width, 1), XmNheight, max_of(height, 1), nullptr);
}

void manage_if(Widget widget, bool on) {
    if (!widget) return;
    if (on) XtManageChild(widget);
    else XtUnmanageChild(widget);
}

// The pane's drawables follow its window once it is realized (title panes
// are realized when they are first managed).
void point_drawables_at_window(SheetPane* pane) {
    if (pane->buffer_a && pane->buffer_a != pane->buffer_b) return;
    Drawable window = pane->widget && XtIsRealized(pane->widget) ? XtWindow(pane->widget) : 0;
    pane->buffer_a = pane->buffer_b = pane->back_buffer = pane->drawable = window;
}

// Moves the main pane's first row and column, as going to the cell would,
// until the cursor's cell is wholly shown; the selection stays.
void keep_cursor_in_sight(SheetView* view) {
    SheetPane& main = view->main_pane;
    const int row = view->cursor_row, column = view->cursor_column;
    if (row < main.first_row) main.first_row = max_of(row, view->origin_row);
    else if (row > main.last_row) main.first_row += row - main.last_row;
    layout_view_rows(view);
    while (main.first_row < row && main.first_row < MAX_ROWS - 1 &&
           row_y_offset(view, &main, row) + row_pixel_height(view, &main, row) > view->data_height) {
        ++main.first_row;
        layout_view_rows(view);
    }
    if (column < main.first_column) main.first_column = max_of(column, view->origin_column);
    else if (column > main.last_column) main.first_column += column - main.last_column;
    layout_view_columns(view);
    while (main.first_column < column && main.first_column < MAX_COLUMNS - 1 &&
           column_x_offset(view, &main, column) + column_pixel_width(view, &main, column) > view->data_width) {
        ++main.first_column;
        layout_view_columns(view);
    }
}

// Restores titles, origin, first row and column and cursor from the sheet's
// state, lays the view out for them, then goes to the cursor.
void apply_sheet_state(SheetView* view) {
    ViewSheetState* state = state_of(view, view->sheet);
    if (!state) return;
    SheetPane& columns = view->title_columns_pane;
    SheetPane& rows = view->title_rows_pane;
    columns.in_use = (state->lock_flags & LOCK_TITLE_COLUMNS) ? 1 : 0;
    columns.first_column = state->title_columns_first;
    columns.last_column = state->title_columns_last;
    rows.in_use = (state->lock_flags & LOCK_TITLE_ROWS) ? 1 : 0;
    rows.first_row = state->title_rows_first;
    rows.last_row = state->title_rows_last;
    show_corner(view);
    view->titles_locked = columns.in_use || rows.in_use;
    view->main_pane.first_row = max_of(state->top_row, 1);
    view->main_pane.first_column = max_of(state->left_column, 0);
    view->cursor_row = state->cursor_row;
    view->cursor_column = state->cursor_column;
    view->origin_row = rows.in_use ? rows.last_row + 1 : 1;
    view->origin_column = columns.in_use ? columns.last_column + 1 : 0;

    // The rows and columns shown are those of the restored top row and left
    // column before the cursor goes back: laid out for the sheet shown
    // before, the cursor would scroll the view away from where the sheet
    // was left, and the repaint would wipe its frame.
    relayout_view(view, 1);
    goto_cell(view, state->cursor_row, state->cursor_column);
    install_note_handlers(view);
    if (view->sheet_tabs) {
        tabs_select_position(view->sheet_tabs, view->sheet);
        int top = 1, visible = 1;
        XtVaGetValues(view->sheet_tabs, QlwNtopItem, &top, XmNvisibleItemCount, &visible, nullptr);
        if (view->sheet < top || view->sheet > top + visible - 1) tabs_set_top_item(view->sheet_tabs, view->sheet);
    }
}

void free_lines(LineGeometry*& lines) {
    QLfree(lines);
    lines = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building a view

SheetView* create_view_widgets(WorkbookWindow* window, int main_view, int without_tabs) {
    const Settings* settings = settings_record();
    const Workbook* book = workbook_by_number(window->workbook);
    auto* view = static_cast<SheetView*>(QLcalloc(1, sizeof(SheetView)));
    view->window = window;
    view->sheet_state_capacity = book ? max_of(book->sheet_capacity, 1) : MAX_SHEETS;
    view->sheet_states =
        static_cast<ViewSheetState*>(QLcalloc(static_cast<size_t>(view->sheet_state_capacity), sizeof(ViewSheetState)));
    for (int i = 0; i < view->sheet_state_capacity; ++i) view->sheet_states[i] = fresh_state();
    view->zoom = 100;
    view->sheet = 1;
    view->origin_row = view->main_pane.first_row = view->main_pane.last_row = 1;

    Arg args[16];
    int n = 0;
    Widget form;
    Widget bottom = nullptr;  // what the tab strip stands on
    if (main_view) {
        form = window->mainForm;
        bottom = window->messageLineOn ? window->messageText : nullptr;
    } else {
        XtSetArg(args[n], XmNautoUnmanage, False), ++n;
        form = XmCreateFormDialog(window->shell, const_cast<char*>("mainForm"), args, n);
        view->shell = XtParent(form);
        XtVaSetValues(view->shell, XmNdeleteResponse, XmDO_NOTHING, XmNallowShellResize, True, nullptr);
        Atom delete_window = XmInternAtom(XtDisplay(view->shell), const_cast<char*>("WM_DELETE_WINDOW"), False);
        XmAddWMProtocolCallback(view->shell, delete_window, close_view_callback, view);

        n = 0;
        attach(args, &n, "left", XmATTACH_FORM);
        attach(args, &n, "right", XmATTACH_FORM);
        attach(args, &n, "bottom", XmATTACH_FORM);
        XtSetArg(args[n], XmNorientation, XmHORIZONTAL), ++n;
        view->button_row = XmCreateRowColumn(form, const_cast<char*>("viewRC"), args, n);
        XtManageChild(view->button_row);
        view->close_button = create_push_button(view->button_row, "viewCancelB", close_view_callback, view);
        view->help_button = create_push_button(view->button_row, "viewHelpB", view_help_callback, view);
        // The buttons are for the pointer: no key typed in the view reaches
        // them (Tab is the sheet's tab move, Space and Return the cells'),
        // and a click on them leaves the keyboard where it was.
        XtVaSetValues(view->button_row, XmNtraversalOn, False, XmNnavigationType, XmNONE, nullptr);
        for (Widget button : {view->close_button, view->help_button})
            XtVaSetValues(button, XmNtraversalOn, False, nullptr);
        n = 0;
        attach(args, &n, "left", XmATTACH_FORM);
        attach(args, &n, "right", XmATTACH_FORM);
        attach_to(args, &n, "bottom", view->button_row);
        view->button_separator = XmCreateSeparator(form, const_cast<char*>("viewSep"), args, n);
        XtManageChild(view->button_separator);
        bottom = view->button_separator;
    }
    view->form = form;
    // The window taking the keyboard focus makes the view active.
    XtAddEventHandler(main_view ? window->shell : view->shell, FocusChangeMask, False, view_shell_focus, view);
    Widget top = main_view ? window->sep1 : nullptr;

    // The tab strip and the scroll bars first: the panes hang on them.
    build_tab_strip(view, form, bottom, without_tabs);
    n = 0;
    attach_to(args, &n, "top", top);
    attach(args, &n, "right", XmATTACH_FORM);
    attach_to(args, &n, "bottom", view->tab_frame);
    XtSetArg(args[n], XmNorientation, XmVERTICAL), ++n;
    view->vertical_scroll_bar = XmCreateScrollBar(form, const_cast<char*>("vScroll"), args, n);
    n = 0;
    attach(args, &n, "left", XmATTACH_FORM);
    attach_to(args, &n, "right", view->vertical_scroll_bar);
    attach_to(args, &n, "bottom", view->tab_frame);
    XtSetArg(args[n], XmNorientation, XmHORIZONTAL), ++n;
    view->horizontal_scroll_bar = XmCreateScrollBar(form, const_cast<char*>("hScroll"), args, n);
    for (Widget bar : {view->vertical_scroll_bar, view->horizontal_scroll_bar}) {
        XtCallbackProc callback =
            bar == view->vertical_scroll_bar ? vertical_scroll_callbacks : horizontal_scroll_callbacks;
        for (const char* reason : {XmNincrementCallback, XmNdecrementCallback, XmNpageIncrementCallback,
                                   XmNpageDecrementCallback, XmNtoTopCallback, XmNtoBottomCallback, XmNdragCallback})
            XtAddCallback(bar, reason, callback, view);
        XtManageChild(bar);
    }

    // The select-all corner, with margins as wide as the strips' shadows so
    // that it lines up with them.
    n = 0;
    attach_to(args, &n, "top", top);
    attach(args, &n, "left", XmATTACH_FORM);
    XtSetArg(args[n], XmNshadowThickness, 0), ++n;
    XtSetArg(args[n], XmNmarginWidth, 2), ++n;
    XtSetArg(args[n], XmNmarginHeight, 2), ++n;
    view->select_all_frame = XmCreateFrame(form, const_cast<char*>("sabFrame"), args, n);
    XtManageChild(view->select_all_frame);
    n = 0;
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    view->select_all_button = XmCreatePushButton(view->select_all_frame, const_cast<char*>("viewSelectAllB"), args, n);
    XtAddCallback(view->select_all_button, XmNactivateCallback, select_all_callback, view);
    XtManageChild(view->select_all_button);

    // The button strips: the column strip right of the title-column strip,
    // the row strip below the title-row strip. Title strips are shown only
    // while their titles are locked.
    n = 0;
    attach_to(args, &n, "top", top);
    attach(args, &n, "left", XmATTACH_WIDGET, view->select_all_frame);
    view->title_column_buttons_frame = make_frame(form, "TitleColumnFrame", args, n, false);
    n = 0;
    attach_to(args, &n, "top", top);
    attach(args, &n, "left", XmATTACH_WIDGET, view->title_column_buttons_frame);
    attach(args, &n, "right", XmATTACH_WIDGET, view->vertical_scroll_bar, 2);
    view->column_buttons_frame = make_frame(form, "columnFrame", args, n);
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->column_buttons_frame);
    attach(args, &n, "left", XmATTACH_FORM);
    view->title_row_buttons_frame = make_frame(form, "rowFrame", args, n, false);
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->title_row_buttons_frame);
    attach(args, &n, "left", XmATTACH_FORM);
    attach(args, &n, "bottom", XmATTACH_WIDGET, view->horizontal_scroll_bar, 2);
    view->row_buttons_frame = make_frame(form, "rowFrame", args, n);
    // The title-column strip starts where the row strip ends, like the panes.
    XtVaSetValues(view->title_column_buttons_frame, XmNleftWidget, view->row_buttons_frame, nullptr);

    view->title_column_buttons = make_drawing_area(view->title_column_buttons_frame, "rowTitleBorder", false);
    view->column_buttons = make_drawing_area(view->column_buttons_frame, "columnBorder", false);
    view->title_row_buttons = make_drawing_area(view->title_row_buttons_frame, "colTitleBorder", false);
    view->row_buttons = make_drawing_area(view->row_buttons_frame, "rowBorder", false);
    add_strip_callbacks(view->column_buttons, view, expose_column_strip, column_strip_input, column_strip_motion,
                        column_strip_leave);
    add_strip_callbacks(view->row_buttons, view, expose_row_strip, row_strip_input, row_strip_motion,
                        row_strip_leave);
    add_strip_callbacks(view->title_column_buttons, view, expose_title_column_strip, nullptr, nullptr, nullptr);
    add_strip_callbacks(view->title_row_buttons, view, expose_title_row_strip, nullptr, nullptr, nullptr);

    // The four panes.
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->title_column_buttons_frame);
    attach(args, &n, "left", XmATTACH_WIDGET, view->title_row_buttons_frame);
    view->corner_frame = make_frame(form, "dataFrame", args, n, false);
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->column_buttons_frame);
    attach(args, &n, "left", XmATTACH_WIDGET, view->corner_frame);
    attach(args, &n, "right", XmATTACH_WIDGET, view->vertical_scroll_bar, 2);
    view->title_rows_frame = make_frame(form, "dataFrame", args, n, false);
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->corner_frame);
    attach(args, &n, "left", XmATTACH_WIDGET, view->row_buttons_frame);
    attach(args, &n, "bottom", XmATTACH_WIDGET, view->horizontal_scroll_bar, 2);
    view->title_columns_frame = make_frame(form, "dataFrame", args, n, false);
    n = 0;
    attach(args, &n, "top", XmATTACH_WIDGET, view->title_rows_frame);
    attach(args, &n, "left", XmATTACH_WIDGET, view->title_columns_frame);
    attach(args, &n, "right", XmATTACH_WIDGET, view->vertical_scroll_bar, 2);
    attach(args, &n, "bottom", XmATTACH_WIDGET, view->horizontal_scroll_bar, 2);
    view->main_frame = make_frame(form, "dataFrame", args, n);

    view->corner_pane.widget = make_drawing_area(view->corner_frame, "topLeftCornerData", false);
    view->title_columns_pane.widget = make_drawing_area(view->title_columns_frame, "rowTitleData", false);
    view->title_rows_pane.widget = make_drawing_area(view->title_rows_frame, "colTitleData", false);
    view->main_pane.widget = make_drawing_area(view->main_frame, "dataArea", true);
    XtAddCallback(view->corner_pane.widget, XmNexposeCallback, expose_corner_title_pane, view);
    XtAddCallback(view->title_columns_pane.widget, XmNexposeCallback, expose_row_title_pane, view);
    XtAddCallback(view->title_rows_pane.widget, XmNexposeCallback, expose_col_title_pane, view);
    XtAddCallback(view->main_pane.widget, XmNexposeCallback, expose_data_pane, view);
    for (Widget pane : {view->corner_pane.widget, view->title_columns_pane.widget, view->title_rows_pane.widget})
        XtAddCallback(pane, XmNinputCallback, title_pane_input, view);
    XtAddCallback(view->main_pane.widget, XmNinputCallback, data_pane_input, view);
    XtAddEventHandler(view->main_pane.widget, Button1MotionMask, False, drag_select_cells, view);
    XtAddEventHandler(view->main_pane.widget, LeaveWindowMask, False, data_pane_leave, view);
    view->main_pane.in_use = 1;
    view->entry_widget = window->editText;

    set_widget_help_text(view->select_all_button, window, settings->tipSelectAllLabel);
    for (Widget strip : {view->row_buttons, view->title_row_buttons})
        set_widget_help_text(strip, window, settings->tipRowButtonLabel);
    for (Widget strip : {view->column_buttons, view->title_column_buttons})
        set_widget_help_text(strip, window, settings->tipColButtonLabel);
    for (Widget pane : {view->corner_pane.widget, view->title_columns_pane.widget, view->title_rows_pane.widget,
                        view->main_pane.widget})
        set_widget_help_text(pane, window, settings->tipMainDataLabel);
    set_widget_help_text(view->vertical_scroll_bar, window, settings->tipVerticalScrollbarLabel);
    set_widget_help_text(view->horizontal_scroll_bar, window, settings->tipHorizontalScrollbarLabel);

    view->popup_menu = build_format_popup(view);
    install_note_handlers(view);
    return view;
}

void init_view_geometry(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    const Workbook* book = workbook_by_number(window->workbook);
    int size = 0;
    default_font_size(window->workbook, &size);
    XFontStruct* font = load_font(FONT_HELVETICA, FONT_STYLE_BOLD, size > 0 ? size : settings_record()->cellFontSize);
    const int digits = book ? book->row_number_digits : 5;
    view->row_header_width = (font ? XTextWidth(font, "0", 1) : 8) * digits + 8;
    view->column_header_height = (font ? font->ascent + font->descent : 12) + 6;
    view->data_width = sum_visible_column_widths(view, &view->main_pane);
    view->data_height = sum_visible_row_heights(view, &view->main_pane);
    bound_pane_extents(view);
    view->title_columns_width = sum_visible_column_widths(view, &view->title_columns_pane);
    view->title_rows_height = sum_visible_row_heights(view, &view->title_rows_pane);
    view->main_pane.width = view->data_width;
    view->main_pane.height = view->data_height;
    view->title_columns_pane.width = view->title_columns_width;
    view->title_columns_pane.height = view->data_height;
    view->title_rows_pane.width = view->data_width;
    view->title_rows_pane.height = view->title_rows_height;
    view->corner_pane.width = view->title_columns_width;
    view->corner_pane.height = view->title_rows_height;
}

int sum_visible_row_heights(const SheetView* view, const SheetPane* pane) {
    return view && pane ? sum_lines(view, pane, false) : 0;
}

int sum_visible_column_widths(const SheetView* view, const SheetPane* pane) {
    return view && pane ? sum_lines(view, pane, true) : 0;
}


void layout_view_panes(SheetView* view, int keep) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    window->entry_mode |= ENTRY_PANE_LAYOUT;
    Widget shell = view->number == 0 ? window->shell : view->shell;
    Widget data_area = view->main_pane.widget;
    const int zoom = view->zoom;
    const bool shell_realized = shell && XtIsRealized(shell);
    // An extra view's window keeps its size while the panes are laid out
    // inside it: between the steps below the form would grow it for a
    // moment, and a window manager moves a window that grew past the
    // screen's edge and leaves it there.
    const bool hold_shell_size = keep && shell_realized && view->number != 0;
    Boolean shell_resizes = True;
    if (hold_shell_size) {
        XtVaGetValues(shell, XmNallowShellResize, &shell_resizes, nullptr);
        XtVaSetValues(shell, XmNallowShellResize, False, nullptr);
    }

    int total_width = 0, total_height = 0, outside_width = 0, outside_height = 0;
    int frame_width = 0, frame_height = 0;  // what a pane's frame adds around the pane
    if (shell_realized) {
        frame_width = outer_width(view->main_frame) - data_area->core.width;
        frame_height = outer_height(view->main_frame) - data_area->core.height;
    }
    // What the frames of the cell area add on the screen as they stand: the
    // main pane's, and a title pane's when it is shown (the title-rows pane
    // is one pixel wider than the main pane below it).
    const int shown_frames_width =
        (XtIsManaged(view->title_columns_frame) ? 2 * frame_width : frame_width) +
        (XtIsManaged(view->title_rows_frame) ? 1 : 0);
    const int shown_frames_height = XtIsManaged(view->title_rows_frame) ? 2 * frame_height : frame_height;
    if (keep) {
        total_width = view->title_columns_width + view->data_width;
        total_height = view->title_rows_height + view->data_height;
    } else if (shell_realized) {
        // What the window holds besides the cell area: measured on the frames
        // as they stand, before the title panes' frames come or go.
        outside_width = shell->core.width - outer_width(view->main_frame) -
                        (XtIsManaged(view->title_columns_frame) ? outer_width(view->title_columns_frame) : 0) -
                        view->row_header_width;
        outside_height = shell->core.height - outer_height(view->main_frame) -
                         (XtIsManaged(view->title_rows_frame) ? outer_height(view->title_rows_frame) : 0) -
                         view->column_header_height;
    }

    view->title_columns_width = view->title_rows_height = 0;
    if (view->titles_locked) {
        if (view->title_rows_pane.in_use) {
            view->title_rows_height = build_title_lines(view, &view->title_rows_pane, false);
            view->corner_pane.rows = view->title_rows_pane.rows;
            view->corner_pane.row_capacity = view->title_rows_pane.row_capacity;
        }
        if (view->title_columns_pane.in_use) {
            view->title_columns_width = build_title_lines(view, &view->title_columns_pane, true);
            view->corner_pane.columns = view->title_columns_pane.columns;
            view->corner_pane.column_capacity = view->title_columns_pane.column_capacity;
        }
    }
    // The same once the title panes in use are shown.
    const int frames_width =
        (view->title_columns_pane.in_use ? 2 * frame_width : frame_width) + (view->title_rows_pane.in_use ? 1 : 0);
    const int frames_height = view->title_rows_pane.in_use ? 2 * frame_height : frame_height;
    if (keep) {
        // A window that keeps its size: the main pane gives the title panes'
        // frames their room too (and takes it back when they go).
        if (hold_shell_size) {
            total_width -= (frames_width - shown_frames_width) * 100 / zoom;
            total_height -= (frames_height - shown_frames_height) * 100 / zoom;
        }
        titles_give_way(view, total_width, total_height, frame_width, frame_height);
        view->data_width = max_of(total_width - view->title_columns_width, 1);
        view->data_height = max_of(total_height - view->title_rows_height, 1);
    } else {
        view->data_width = sum_visible_column_widths(view, &view->main_pane);
        view->data_height = sum_visible_row_heights(view, &view->main_pane);
        bound_pane_extents(view);
    }
    // A shell that grows to the range asked for stays on the screen, frame
    // and all: the cell area gives up what would reach past it.
    ShellPlace place = {};
    const bool resize_shell = !keep && shell_realized;
    if (resize_shell) {
        place = place_of_view_shell(view);
        Screen* screen = XtScreen(shell);
        const int room_width = (WidthOfScreen(screen) - place.left - place.right - outside_width - frames_width -
                                view->row_header_width) * 100 / zoom;
        const int room_height = (HeightOfScreen(screen) - place.top - place.bottom - outside_height -
                                 frames_height - view->column_header_height) * 100 / zoom;
        titles_give_way(view, room_width, room_height, 0, 0);
        view->data_width = clamp(view->data_width, 1, max_of(room_width - view->title_columns_width, 1));
        view->data_height = clamp(view->data_height, 1, max_of(room_height - view->title_rows_height, 1));
    }
    const int dw = view->data_width, dh = view->data_height;
    const int tw = view->title_columns_width, th = view->title_rows_height;
    view->main_pane.width = dw;
    view->main_pane.height = dh;
    view->title_columns_pane.width = tw;
    view->title_columns_pane.height = dh;
    view->title_rows_pane.width = dw;
    view->title_rows_pane.height = th;
    view->corner_pane.width = tw;
    view->corner_pane.height = th;

    // The title panes and their strips are shown only while in use.
    const bool buttons = view->row_buttons_frame && XtIsManaged(view->row_buttons_frame);
    manage_if(view->corner_frame, view->corner_pane.in_use);
    manage_if(view->title_rows_frame, view->title_rows_pane.in_use);
    manage_if(view->title_columns_frame, view->title_columns_pane.in_use);
    manage_if(view->title_row_buttons_frame, buttons && view->title_rows_pane.in_use);
    manage_if(view->title_column_buttons_frame, buttons && view->title_columns_pane.in_use);
    attach_view_frames(view);

    // The header strips keep their thickness at every zoom; only their
    // lengths follow the zoomed panes.
    const int rh = view->row_header_width, ch = view->column_header_height;
    const int zw = zoomed_length(data_area, true, dw, zoom), zh = zoomed_length(data_area, false, dh, zoom);
    set_size(view->select_all_button, rh, ch);
    set_size(view->title_row_buttons, rh, th * zoom / 100);
    set_size(view->row_buttons, rh, zh);
    set_size(view->title_column_buttons, tw * zoom / 100, ch);
    set_size(view->column_buttons, zw, ch);
    set_size(view->corner_pane.widget, tw * zoom / 100, th * zoom / 100);
    set_size(data_area, zw, zh);
    set_size(view->title_columns_pane.widget, tw * zoom / 100, zh);
    set_size(view->title_rows_pane.widget, zw + 1, th * zoom / 100);

    Dimension bar_height = 0;
    if (view->horizontal_scroll_bar) XtVaGetValues(view->horizontal_scroll_bar, XmNheight, &bar_height, nullptr);
    if (view->vertical_scroll_bar)
        XtVaSetValues(view->vertical_scroll_bar, XmNtopOffset, zoom * th / 100 + ch + 8, XmNbottomOffset,
                      bar_height + 2, nullptr);
    if (view->horizontal_scroll_bar)
        XtVaSetValues(view->horizontal_scroll_bar, XmNleftOffset, zoom * tw / 100 + rh + 8, nullptr);
    // The form sizes itself by the lengths its children last asked for, the
    // bars' included, though it stretches the bars along the panes: a bar's
    // old length behind a larger offset would grow the window past its
    // panes (and past the screen), or hold the panes of a window that keeps
    // its size too long. The bars ask for no length of their own.
    if (resize_shell || hold_shell_size) {
        if (view->vertical_scroll_bar) XtVaSetValues(view->vertical_scroll_bar, XmNheight, 1, nullptr);
        if (view->horizontal_scroll_bar) XtVaSetValues(view->horizontal_scroll_bar, XmNwidth, 1, nullptr);
    }

    if (resize_shell) {
        int width = max_of(outside_width + frames_width + rh + (dw + tw) * zoom / 100, 1);
        int height = max_of(outside_height + frames_height + ch + (dh + th) * zoom / 100, 1);
        XtVaSetValues(shell, XmNwidth, width, XmNheight, height, nullptr);
        Screen* screen = XtScreen(shell);
        // A window made narrower than its menu bar wraps the bar onto more
        // lines, which the form takes from the cell area: the window grows
        // by what the main pane lacks, as far as the screen has room.
        for (int pass = 0; pass < 2; ++pass) {
            const int lacking_width = zw - static_cast<int>(data_area->core.width);
            const int lacking_height = zh - static_cast<int>(data_area->core.height);
            const int grown_width = min_of(width + max_of(lacking_width, 0),
                                           max_of(WidthOfScreen(screen) - place.left - place.right, width));
            const int grown_height = min_of(height + max_of(lacking_height, 0),
                                            max_of(HeightOfScreen(screen) - place.top - place.bottom, height));
            if (grown_width == width && grown_height == height) break;
            width = grown_width;
            height = grown_height;
            XtVaSetValues(shell, XmNwidth, width, XmNheight, height, nullptr);
        }
        // Grown past the screen's right or bottom edge, the frame moves back
        // in: asked for at the frame's corner inside its border.
        const int outer_width = place.left + width + place.right, outer_height = place.top + height + place.bottom;
        const int dx = max_of(min_of(WidthOfScreen(screen) - (place.frame_x + outer_width), 0), -place.frame_x);
        const int dy = max_of(min_of(HeightOfScreen(screen) - (place.frame_y + outer_height), 0), -place.frame_y);
        if (dx || dy)
            XtVaSetValues(shell, XmNx, place.frame_x + dx + place.border, XmNy, place.frame_y + dy + place.border,
                          nullptr);
    }
    // The panes are drawn over the size the form gave the main pane: the
    // form may give it less than it asked (a menu bar that wraps in a
    // narrower window takes a line from it, the main window keeps its size
    // when title panes come with their frames) or hold it larger, and the
    // pane's own resize is not heard while the panes are laid out.
    if (hold_shell_size) XtVaSetValues(shell, XmNallowShellResize, shell_resizes, nullptr);
    if (shell_realized) {
        if (static_cast<int>(data_area->core.width) != zw)
            view->data_width = max_of(unzoomed_extent(data_area->core.width, zoom), 1);
        if (static_cast<int>(data_area->core.height) != zh)
            view->data_height = max_of(unzoomed_extent(data_area->core.height, zoom), 1);
        view->main_pane.width = view->title_rows_pane.width = view->data_width;
        view->main_pane.height = view->title_columns_pane.height = view->data_height;
    }
    for (SheetPane* pane : {&view->corner_pane, &view->title_rows_pane, &view->title_columns_pane})
        point_drawables_at_window(pane);
    window->entry_mode &= ~static_cast<unsigned>(ENTRY_PANE_LAYOUT);
}

void attach_view_frames(SheetView* view) {
    if (!view || !view->main_frame) return;
    WorkbookWindow* window = view->window;
    auto set = [](Widget widget, const char* side, Widget to, int offset = 0) {
        if (!widget) return;
        Arg args[3];
        int n = 0;
        attach_to(args, &n, side, to, offset);
        if (!offset) {
            const char* name = !strcmp(side, "top")      ? XmNtopOffset
                               : !strcmp(side, "bottom") ? XmNbottomOffset
                               : !strcmp(side, "left")   ? XmNleftOffset
                                                         : XmNrightOffset;
            XtSetArg(args[n], const_cast<char*>(name), 0), ++n;
        }
        XtSetValues(widget, args, static_cast<Cardinal>(n));
    };
    const bool buttons = XtIsManaged(view->row_buttons_frame) && XtIsManaged(view->column_buttons_frame);
    const bool title_rows = view->title_rows_pane.in_use, title_columns = view->title_columns_pane.in_use;
    Widget top = view->number == 0 ? window->sep1 : nullptr;
    Widget below_headers = buttons ? view->column_buttons_frame : top;
    Widget right_of_headers = buttons ? view->row_buttons_frame : nullptr;

    set(view->title_column_buttons_frame, "left", view->row_buttons_frame);
    set(view->column_buttons_frame, "left", title_columns ? view->title_column_buttons_frame : view->row_buttons_frame);
    set(view->title_row_buttons_frame, "top", view->column_buttons_frame);
    set(view->row_buttons_frame, "top", title_rows ? view->title_row_buttons_frame : view->column_buttons_frame);

    set(view->corner_frame, "top", below_headers);
    set(view->corner_frame, "left", right_of_headers);
    set(view->title_rows_frame, "top", below_headers);
    set(view->title_rows_frame, "left", view->corner_pane.in_use ? view->corner_frame : right_of_headers);
    set(view->title_columns_frame, "top", view->corner_pane.in_use ? view->corner_frame : below_headers);
    set(view->title_columns_frame, "left", right_of_headers);
    set(view->main_frame, "top", title_rows ? view->title_rows_frame : below_headers);
    set(view->main_frame, "left", title_columns ? view->title_columns_frame : right_of_headers);
}

void relayout_view(SheetView* view, int redraw) {
    if (!view) return;
    layout_view_panes(view, 1);
    layout_view_columns(view);
    update_horizontal_scroll_bar(view);
    layout_view_rows(view);
    update_vertical_scroll_bar(view);
    if (redraw) redraw_view(view);
}

void fit_titles_to_cell_area(SheetView* view) {
    if (!view || !view->titles_locked) return;
    const bool width_short = view->data_width < first_line_pixels(view, true);
    const bool height_short = view->data_height < first_line_pixels(view, false);
    const bool titles_cut = view->title_rows_height < sum_visible_row_heights(view, &view->title_rows_pane) ||
                            view->title_columns_width < sum_visible_column_widths(view, &view->title_columns_pane);
    if (!width_short && !height_short && !titles_cut) return;
    Widget data_area = view->main_pane.widget;
    if (!data_area || !XtIsRealized(data_area)) return;
    // The room the form gives the cell area reaches from the title panes'
    // top (left) edge to the scroll bar under (beside) the main pane: the
    // main pane alone cannot tell it, as the form makes it no smaller than
    // a pixel however little room is left.
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    const bool rows_shown = XtIsManaged(view->title_rows_frame);
    const bool columns_shown = XtIsManaged(view->title_columns_frame);
    // What a pane's frame adds around it, read where a pane is not squeezed.
    int frame_width = outer_width(view->main_frame) - data_area->core.width;
    int frame_height = outer_height(view->main_frame) - data_area->core.height;
    if (rows_shown)
        frame_height = max_of(frame_height, outer_height(view->title_rows_frame) -
                                                static_cast<int>(view->title_rows_pane.widget->core.height));
    if (columns_shown)
        frame_width = max_of(frame_width, outer_width(view->title_columns_frame) -
                                              static_cast<int>(view->title_columns_pane.widget->core.width));
    const int top = rows_shown ? view->title_rows_frame->core.y : view->main_frame->core.y;
    const int left = columns_shown ? view->title_columns_frame->core.x : view->main_frame->core.x;
    const int main_height = view->horizontal_scroll_bar->core.y - 2 - top -
                            (rows_shown ? outer_height(view->title_rows_frame) : 0) - frame_height;
    const int main_width = view->vertical_scroll_bar->core.x - 2 - left -
                           (columns_shown ? outer_width(view->title_columns_frame) : 0) - frame_width;
    view->data_height = unzoomed_extent(main_height, zoom);
    view->data_width = unzoomed_extent(main_width, zoom);
    relayout_view(view, 1);
}

void fit_view_to_screen(SheetView* view) {
    if (!view) return;
    Widget shell = view->number == 0 ? view->window->shell : view->shell;
    if (!shell || !XtIsRealized(shell)) return;
    Screen* screen = XtScreen(shell);
    const ShellPlace place = place_of_view_shell(view);
    const int border = 2 * shell->core.border_width;
    const int outer_width = place.left + shell->core.width + border + place.right;
    const int outer_height = place.top + shell->core.height + border + place.bottom;
    if (outer_width <= WidthOfScreen(screen) && outer_height <= HeightOfScreen(screen)) return;
    // Where the place it stands at (-position) leaves room enough, the
    // window keeps it and gives up what reaches past the screen (its panes
    // follow the smaller size); else it is laid out within the whole screen.
    constexpr int kLeast = 200;
    const int room_width = WidthOfScreen(screen) - max_of(place.frame_x, 0) - place.left - place.right - border;
    const int room_height = HeightOfScreen(screen) - max_of(place.frame_y, 0) - place.top - place.bottom - border;
    if (room_width >= kLeast && room_height >= kLeast) {
        XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(min_of(shell->core.width, room_width)), XmNheight,
                      static_cast<Dimension>(min_of(shell->core.height, room_height)), nullptr);
        return;
    }
    layout_view_panes(view, 0);
    layout_view_columns(view);
    layout_view_rows(view);
    update_vertical_scroll_bar(view);
    update_horizontal_scroll_bar(view);
}

void layout_window_views(WorkbookWindow* window) {
    if (!window) return;
    for (SheetView* view : window->views)
        if (view) layout_view_panes(view, 1);
}

void realize_view_drawables(SheetView* view) {
    if (!view) return;
    const Settings* settings = settings_record();
    free_pane_buffers(&view->main_pane);
    if (settings->multibufferedPagingEnabled || settings->multibufferedScrollingEnabled)
        create_pane_buffers(&view->main_pane);
    for (SheetPane* pane : {&view->corner_pane, &view->title_rows_pane, &view->title_columns_pane})
        point_drawables_at_window(pane);
}

// ---------------------------------------------------------------------------
// Opening and closing

SheetView* open_view(WorkbookWindow* window, int n, int zoom, int sheet, int first_row, int first_column,
                     int last_row, int last_column, int title_rows_first, int title_rows_last,
                     int title_columns_first, int title_columns_last, int cursor_row, int cursor_column,
                     int without_tabs) {
    // The values may come from a file: a view or sheet the workbook cannot
    // have is ignored, everything else is brought into the sheet's bounds.
    const Workbook* book = window ? workbook_by_number(window->workbook) : nullptr;
    if (!book || n < 0 || n >= MAX_VIEWS) return nullptr;
    if (sheet < 1 || sheet > book->sheet_count) return window->views[n];
    zoom = clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    first_row = clamp(first_row, 1, MAX_ROWS);
    last_row = clamp(last_row, first_row, MAX_ROWS);
    first_column = clamp(first_column, 0, MAX_COLUMNS - 1);
    last_column = clamp(last_column, first_column, MAX_COLUMNS - 1);
    cursor_row = clamp(cursor_row, 1, MAX_ROWS);
    cursor_column = clamp(cursor_column, 0, MAX_COLUMNS - 1);
    const bool title_rows = title_rows_first > 0 && title_rows_last >= title_rows_first && title_rows_first <= MAX_ROWS;
    const bool title_columns =
        title_columns_first >= 0 && title_columns_last >= title_columns_first && title_columns_first < MAX_COLUMNS;
    title_rows_last = min_of(title_rows_last, MAX_ROWS);
    title_columns_last = min_of(title_columns_last, MAX_COLUMNS - 1);

    // 1.
    const bool created = window->views[n] == nullptr;
    if (created) window->views[n] = create_view_widgets(window, n == 0, without_tabs);
    SheetView* view = window->views[n];

    // 2.
    view->sheet = sheet;
    view->number = n;
    const bool zoom_changed = view->zoom != zoom;
    // A window that keeps its size keeps its cell area's pixels at the new
    // zoom, as a zoom from the menu does.
    if (!created && zoom_changed && !window->window_auto_resize) keep_screen_size(view, view->zoom, zoom);
    view->zoom = zoom;
    SheetPane& main = view->main_pane;
    main.first_row = first_row;
    main.first_column = first_column;
    main.last_row = last_row;
    main.last_column = last_column;
    view->corner_pane.in_use = view->title_rows_pane.in_use = view->title_columns_pane.in_use = 0;
    view->titles_locked = 0;
    view->origin_row = 1;
    view->origin_column = 0;
    ViewSheetState* state = state_of(view, sheet);
    clear_titles(state);

    // 3.
    if (title_rows) {
        show_span(&view->title_rows_pane, title_rows_first, title_rows_last, first_column, last_column);
        view->titles_locked = 1;
        view->origin_row = title_rows_last + 1;
        record_title_rows(state, title_rows_first, title_rows_last);
    }
    if (title_columns) {
        show_span(&view->title_columns_pane, first_row, last_row, title_columns_first, title_columns_last);
        view->titles_locked = 1;
        view->origin_column = title_columns_last + 1;
        record_title_columns(state, title_columns_first, title_columns_last);
    }
    show_corner(view);

    // 4.
    main.in_use = 1;
    if (created) {
        init_view_geometry(view);
        layout_view_panes(view, 1);
    } else {
        layout_view_panes(view, window->window_auto_resize ? 0 : 1);
        if (zoom_changed) resize_pane_buffers(&view->main_pane);
    }

    // 5.
    layout_view_columns(view);
    layout_view_rows(view);
    if (created) {
        view->cursor_row = cursor_row;
        view->cursor_column = cursor_column;
    } else {
        set_view_cursor(view, cursor_row, cursor_column);
    }
    update_vertical_scroll_bar(view);
    update_horizontal_scroll_bar(view);
    if (view->sheet_tabs) tabs_select_position(view->sheet_tabs, sheet);

    // 6.
    if (n != 0) {
        title_workbook_windows(window);
        if (!created) {
            repaint_workbook(window->workbook);
            return view;
        }
        relayout_window(view, 0, 0);
        XtManageChild(view->form);
        realize_view_drawables(view);
        // Shown, the window grows to what the view is to show as far as the
        // screen holds it, then takes its place inside the screen.
        layout_view_panes(view, 0);
        layout_view_columns(view);
        update_horizontal_scroll_bar(view);
        layout_view_rows(view);
        update_vertical_scroll_bar(view);
        place_view_shell(view);
    }

    // 7.
    if (created) {
        XtAddCallback(view->row_buttons, XmNresizeCallback, row_strip_resize, view);
        XtAddCallback(view->column_buttons, XmNresizeCallback, column_strip_resize, view);
        XtAddCallback(main.widget, XmNresizeCallback, resize_data_pane, view);
        XtAddEventHandler(main.widget, StructureNotifyMask, False, focus_pane_on_map, view);
    } else if (n == 0) {
        repaint_workbook(window->workbook);
    }
    return view;
}

void free_view_record(SheetView* view) {
    if (!view) return;
    for (SheetPane* pane : {&view->main_pane, &view->title_rows_pane, &view->title_columns_pane, &view->corner_pane})
        free_pane_pictures(pane);
    free_lines(view->main_pane.columns);
    free_lines(view->main_pane.rows);
    free_lines(view->title_rows_pane.rows);
    free_lines(view->title_columns_pane.columns);
    QLfree(view->sheet_states);
    free_format_popup(view->popup_menu);
    QLfree(view);
}

void close_view(SheetView* view) {
    if (!view || view->number == 0) return;
    WorkbookWindow* window = view->window;
    // A pending note time-out may name this view: it goes first.
    hide_note_popup(window);
    if (view->cell_editor) {
        XtDestroyWidget(view->cell_editor);
        view->cell_editor = nullptr;
    }
    // The main view takes over what the closed view was to the window: the
    // active view with the keyboard focus, the edit view. A view closed
    // beside another one in use leaves that one as it is (an entry typed
    // there goes on).
    SheetView* main_view = window->views[0];
    if (window->edit_view == view) window->edit_view = main_view;
    if (window->pointing_view == view) window->pointing_view = nullptr;
    if (window->active_view == view) activate_view(main_view);
    free_pane_buffers(&view->main_pane);
    if (view->shell) {
        if (XtIsRealized(view->shell)) XtUnrealizeWidget(view->shell);
        XtDestroyWidget(view->shell);
    }
    window->views[view->number] = nullptr;
    free_view_record(view);
}

void place_view_shell(SheetView* view) {
    if (!view || !view->shell) return;
    Position x = 0, y = 0;
    XtVaGetValues(view->window->shell, XmNx, &x, XmNy, &y, nullptr);
    int view_x = x + 50 * view->number, view_y = y + 50 * view->number;
    // Where the window would reach past the screen's right or bottom edge,
    // frame and all, it moves back in as far as it must (asked for at the
    // frame's corner inside its border).
    if (XtIsRealized(view->shell)) {
        const ShellPlace place = place_of_view_shell(view);
        Screen* screen = XtScreen(view->shell);
        const int frame_width = place.left + outer_width(view->shell) + place.right;
        const int frame_height = place.top + outer_height(view->shell) + place.bottom;
        view_x = max_of(min_of(view_x, WidthOfScreen(screen) - frame_width + place.border), place.border);
        view_y = max_of(min_of(view_y, HeightOfScreen(screen) - frame_height + place.border), place.border);
    }
    XtVaSetValues(view->shell, XmNx, view_x, XmNy, view_y, nullptr);
}

void close_view_callback(Widget, XtPointer client_data, XtPointer) {
    auto* view = static_cast<SheetView*>(client_data);
    // An entry under way in this view goes into its cell before the view
    // and its editor go; one that cannot go in keeps the view open, the
    // message line saying why.
    if (view && view->window->edit_view == view && !enter_pending_entry(view->window)) return;
    close_view(view);
}

void view_help_callback(Widget, XtPointer view, XtPointer) {
    if (view) show_help_topic(static_cast<SheetView*>(view)->window, "View Windows");
}

void select_all_callback(Widget, XtPointer client_data, XtPointer) {
    auto* view = static_cast<SheetView*>(client_data);
    if (view) select_sheet(view->window, view->sheet);
}

void focus_pane_on_map(Widget widget, XtPointer, XEvent* event, Boolean*) {
    if (event && event->type == MapNotify) XmProcessTraversal(widget, XmTRAVERSE_CURRENT);
}

SheetView* view_of_shell(Widget shell) {
    if (!shell) return nullptr;
    for (WorkbookWindow* window : window_table) {
        if (!window) continue;
        if (window->shell == shell) return window->views[0];
        for (int n = 1; n < MAX_VIEWS; ++n)
            if (window->views[n] && window->views[n]->shell == shell) return window->views[n];
    }
    return nullptr;
}

namespace {

// The shell of the program's window that holds the keyboard focus; null
// when none does (no focus, the focus following the pointer, a window of
// another client).
Widget shell_holding_keyboard(Display* display) {
    Window holder = None;
    int revert = 0;
    XGetInputFocus(display, &holder, &revert);
    Widget shell = holder == None || holder == PointerRoot ? nullptr : XtWindowToWidget(display, holder);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    return shell;
}

}  // namespace

Widget shell_worked_in(const WorkbookWindow* window) {
    if (!window || !window->shell) return nullptr;
    // The window holding the keyboard: the main window or an extra view.
    const SheetView* view = view_of_shell(shell_holding_keyboard(XtDisplay(window->shell)));
    if (!view || view->window != window) view = window->active_view;
    if (view && view->number != 0 && view->shell) return view->shell;
    return window->shell;
}

namespace {

// The view the user acts in becomes the active view, unless text is being
// typed into an edit widget: that widget (the main window's edit line
// among them) then serves the view the text was begun in, and pointing at
// cells makes the view pointed at active by itself.
void user_acts_in(SheetView* view) {
    if (view && !typing_under_way(view->window)) make_view_active(view);
}

// The main window's widgets that serve whichever view is active: the menu
// bar, the tool bar, the address box, the edit line with its two buttons
// and the message line.
bool serves_active_view(const WorkbookWindow* window, Widget widget) {
    for (; widget && !XtIsShell(widget); widget = XtParent(widget))
        if (widget == window->menuBar || widget == window->toolBarRC || widget == window->cellAddress ||
            widget == window->cancelB || widget == window->acceptB || widget == window->editText ||
            widget == window->messageText)
            return true;
    return false;
}

// Looks through the queued events (taking none) for a button press on the
// main window's bars.
Bool find_press_on_bars(Display* display, XEvent* event, XPointer client_data) {
    auto* look = reinterpret_cast<std::pair<const WorkbookWindow*, bool>*>(client_data);
    if (event->type == ButtonPress && serves_active_view(look->first, XtWindowToWidget(display, event->xany.window)))
        look->second = true;
    return False;
}

// Whether the keyboard focus that a window manager gives the main window
// comes with a click on its bars (the focus comes before the click): the
// press waits in the queue, or a button is held over them.
bool click_on_main_window_bars(const WorkbookWindow* window) {
    if (!window->shell || !XtIsRealized(window->shell)) return false;
    Display* display = XtDisplay(window->shell);
    std::pair<const WorkbookWindow*, bool> look(window, false);
    XEvent unused;
    XCheckIfEvent(display, &unused, find_press_on_bars, reinterpret_cast<XPointer>(&look));
    if (look.second) return true;
    Window under = XtWindow(window->shell), root = None, child = None;
    int root_x, root_y, x, y;
    unsigned mask = 0;
    if (!XQueryPointer(display, under, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
    if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) return false;
    // The innermost window under the pointer.
    while (child != None) {
        under = child;
        if (!XQueryPointer(display, under, &root, &child, &root_x, &root_y, &x, &y, &mask)) break;
    }
    return under != XtWindow(window->shell) && serves_active_view(window, XtWindowToWidget(display, under));
}

// Whether the user's last key or click went to a pulldown or popup menu:
// the keyboard focus the menu gives back when it closes is no choice of a
// window.
bool g_input_in_menu = false;
// The request marking off the handling of that key or click: a focus
// change the server made before it came from the menu; one made after it
// (a window manager's, at the user's next act) is a choice of a window.
unsigned long g_menu_input_serial = 0;

// A dialog or message of the program that closed, until the user's next
// key or click and for a short while at most: the keyboard a window
// manager hands one of the program's windows then (the closed dialog's
// owner, the window under the pointer) is its fallback, no choice of the
// user's, and goes back where the user worked.
struct ClosedDialog {
    bool pending = false;
    int workbook = 0;
    Window over_window = None;  // the dialog the closed one was shown over, or None
    std::chrono::steady_clock::time_point when;
};
ClosedDialog g_closed_dialog;

// How long after a dialog closed the keyboard a window manager moves is
// taken for its fallback: long enough for a busy manager to react to the
// dialog's unmapping, short next to a person's next act.
constexpr std::chrono::milliseconds kFallbackWindow(1500);

bool closing_fallback_pending(int workbook) {
    if (!g_closed_dialog.pending || g_closed_dialog.workbook != workbook) return false;
    if (std::chrono::steady_clock::now() - g_closed_dialog.when > kFallbackWindow) g_closed_dialog.pending = false;
    return g_closed_dialog.pending;
}

// A click into a dialog, graph window or help window gives that window the
// keyboard when another of the program's windows holds it: with no window
// manager nobody else moves the focus, and the keys typed next would go to
// the window clicked before. A window manager has done so already (or the
// focus follows the pointer), and then nothing changes.
void give_clicked_window_the_keyboard(Widget shell) {
    if (!shell || !XtIsWMShell(shell)) return;
    const Widget holding = shell_holding_keyboard(XtDisplay(shell));
    if (holding && holding != shell) give_window_the_keyboard(shell, RevertToParent);
}

// The text field that had the keys in a dialog when the pointer was
// pressed there (on its OK, Apply or Start among others): after a refusal
// the user types the corrected value into the field typed in before.
struct FieldBeforePress {
    Window shell = None;
    Window field = None;
};
FieldBeforePress g_field_before_press;

void note_field_before_press(Widget shell) {
    if (!shell || !XmIsDialogShell(shell) || !XtIsRealized(shell)) return;
    Widget dialog = dialog_of_shell(shell);
    Widget had = dialog && XmIsManager(dialog) ? XmGetFocusWidget(dialog) : nullptr;
    if (!had || !XtIsRealized(had) || !(XmIsText(had) || XmIsTextField(had))) return;
    g_field_before_press = FieldBeforePress{XtWindow(shell), XtWindow(had)};
}

// That field, while it is on the dialog up in the shell.
Widget field_before_press(Widget shell) {
    if (g_field_before_press.shell != XtWindow(shell)) return nullptr;
    Widget field = XtWindowToWidget(XtDisplay(shell), g_field_before_press.field);
    if (!field || field->core.being_destroyed || !XtIsManaged(field) || !XtIsSensitive(field)) return nullptr;
    Widget holder = field;
    while (holder && !XtIsShell(holder)) holder = XtParent(holder);
    return holder == shell ? field : nullptr;
}

// A click on the main window's menu bar or tool bar made for an extra
// view: the window manager gave the main window the keyboard for it, and
// the command acts on the view. Once the pulldown is closed and the button
// let go, the keyboard goes back to the view, whose cursor is drawn and
// whose window is then the one lit; unless the command opened a window of
// its own, gave the keyboard elsewhere or began an entry, or the user
// worked in another view meanwhile.
struct BarsClick {
    int workbook = 0;
    SheetView* view = nullptr;
    XtIntervalId timer = 0;
};
BarsClick g_bars_click;

// How often the end of the menu's use is looked for.
constexpr unsigned long kBarsClickPoll = 80;

void forget_bars_click() {
    if (g_bars_click.timer) XtRemoveTimeOut(g_bars_click.timer);
    g_bars_click = BarsClick();
}

// Whether a pulldown of the menu bar or an option menu of the tool bar is
// up.
bool menu_posted_from(Widget parent) {
    if (!parent || !XtIsComposite(parent)) return false;
    const CompositeWidget composite = reinterpret_cast<CompositeWidget>(parent);
    for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
        Widget child = composite->composite.children[i];
        Widget pulldown = nullptr;
        if (XmIsCascadeButton(child) || XmIsCascadeButtonGadget(child) || XmIsRowColumn(child))
            XtVaGetValues(child, XmNsubMenuId, &pulldown, nullptr);
        Widget menu_shell = pulldown ? XtParent(pulldown) : nullptr;
        if (menu_shell && XtIsShell(menu_shell) && reinterpret_cast<ShellWidget>(menu_shell)->shell.popped_up)
            return true;
    }
    return false;
}

void bars_click_check(XtPointer, XtIntervalId*) {
    g_bars_click.timer = 0;
    WorkbookWindow* window = window_by_workbook(g_bars_click.workbook);
    SheetView* view = g_bars_click.view;
    bool known = false;
    for (int n = 1; window && n < MAX_VIEWS; ++n) known = known || window->views[n] == view;
    if (!known || !view->shell || !XtIsRealized(view->shell)) {
        forget_bars_click();
        return;
    }
    Display* display = XtDisplay(window->shell);
    Window root = None, child = None;
    int root_x, root_y, x, y;
    unsigned buttons = 0;
    XQueryPointer(display, XtWindow(window->shell), &root, &child, &root_x, &root_y, &x, &y, &buttons);
    if (menu_posted_from(window->menuBar) || menu_posted_from(window->toolBarRC) ||
        (buttons & (Button1Mask | Button2Mask | Button3Mask))) {
        g_bars_click.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(window->shell), kBarsClickPoll,
                                             bars_click_check, nullptr);
        return;
    }
    forget_bars_click();
    if (window->active_view != view || typing_under_way(window)) return;
    if (shell_holding_keyboard(display) != window->shell) return;
    set_keyboard_focus(view->main_pane.widget);
}

void note_bars_click(WorkbookWindow* window, Widget widget) {
    forget_bars_click();
    SheetView* view = window->active_view;
    if (!view || view->number == 0 || typing_under_way(window)) return;
    bool bars = false;
    for (; widget && !XtIsShell(widget); widget = XtParent(widget))
        bars = bars || widget == window->menuBar || widget == window->toolBarRC;
    if (!bars) return;
    g_bars_click.workbook = window->workbook;
    g_bars_click.view = view;
    g_bars_click.timer =
        XtAppAddTimeOut(XtWidgetToApplicationContext(window->shell), kBarsClickPoll, bars_click_check, nullptr);
}

}  // namespace

void follow_input_to_view(const XEvent* event) {
    // A window of the program's own coming up (a dialog, a graph window, a
    // view) takes the keyboard: the click that opened it leaves it there.
    if (event && event->type == MapNotify && g_bars_click.view && !event->xmap.override_redirect) {
        Widget mapped = XtWindowToWidget(event->xany.display, event->xmap.window);
        if (mapped && XtIsShell(mapped)) forget_bars_click();
    }
    if (event && (event->type == KeyPress || event->type == ButtonPress || event->type == ButtonRelease)) {
        Widget shell = XtWindowToWidget(event->xany.display, event->xany.window);
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        g_input_in_menu = shell && XmIsMenuShell(shell);
        // The user acts again: the keyboard moved from now on is the user's.
        if (event->type != ButtonRelease) g_closed_dialog.pending = false;
    }
    // A click; the wheel only scrolls. A key goes to the active view (see
    // handle_sheet_key): the keys of a pulldown opened from an extra view's
    // keyboard come to the main window's menu and act on the view.
    if (!event || event->type != ButtonPress || event->xbutton.button < Button1 || event->xbutton.button > Button3)
        return;
    Widget widget = XtWindowToWidget(event->xany.display, event->xany.window);
    // The window the event came to: the main window or an extra view, not
    // a dialog or a pulldown of their own, whose commands act on the
    // active view.
    Widget shell = widget;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    SheetView* view = view_of_shell(shell);
    if (!view) {
        note_field_before_press(shell);
        give_clicked_window_the_keyboard(shell);
    }
    // The main window's menu bar, tool bar, address box and edit line
    // serve the view that is active: a click there leaves it so, and the
    // command chosen acts on its sheet, cursor and selection.
    if (view && view->number == 0 && serves_active_view(view->window, widget)) {
        note_bars_click(view->window, widget);
        return;
    }
    if (view || !(shell && XmIsMenuShell(shell))) forget_bars_click();
    user_acts_in(view);
}

void input_dispatched(const XEvent* event) {
    if (!event || !g_input_in_menu) return;
    if (event->type != KeyPress && event->type != KeyRelease && event->type != ButtonPress &&
        event->type != ButtonRelease)
        return;
    Display* display = event->xany.display;
    g_menu_input_serial = NextRequest(display);
    XNoOp(display);
    XFlush(display);
}

void view_shell_focus(Widget shell, XtPointer client_data, XEvent* event, Boolean*) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !event || event->type != FocusIn) return;
    // The focus came to the window from elsewhere (the window manager's
    // choice at the user's act: a click on the title bar, Alt+Tab, a task
    // bar or pager, the focus following the pointer; or a program): not a
    // move inside the window, not a menu's grab of the keyboard ending.
    // The pointer coming in counts only while the keyboard follows the
    // pointer (the focus is PointerRoot, as a manager like twm leaves it
    // for a window it gives no focus of its own): the keys go to the window
    // under the pointer then.
    const XFocusChangeEvent& focus = event->xfocus;
    if (focus.mode != NotifyNormal && focus.mode != NotifyWhileGrabbed) return;
    Window holder = None;
    int revert = 0;
    XGetInputFocus(focus.display, &holder, &revert);
    const bool follows_pointer = focus.detail == NotifyPointer && holder == PointerRoot;
    if (focus.detail != NotifyAncestor && focus.detail != NotifyVirtual && focus.detail != NotifyNonlinear &&
        focus.detail != NotifyNonlinearVirtual && !follows_pointer)
        return;
    // The toolkit gives the menu bar the keyboard for a pulldown opened
    // from the keyboard, an extra view's Alt and a letter among them: the
    // view typed in stays the active one, its menu commands act on it.
    for (Widget widget = XtWindowToWidget(focus.display, holder); widget; widget = XtParent(widget))
        if (widget == view->window->menuBar) return;
    // The keyboard a menu gives back as it closes is no choice of a view.
    if (g_input_in_menu && focus.serial < g_menu_input_serial) return;
    // Nor is the keyboard a window manager hands a window as a dialog of
    // the program closes (a manager's own switch, Alt+Tab, comes while it
    // holds the keyboard): it goes back where the user worked.
    if (focus.mode == NotifyNormal && closing_fallback_pending(view->window->workbook)) {
        return_keyboard_after_close(view->window, g_closed_dialog.over_window, shell);
        return;
    }
    // The keyboard a window manager gives the main window for a click on
    // its bars leaves the active view as it is.
    if (view->number == 0 && click_on_main_window_bars(view->window)) return;
    user_acts_in(view);
}

void note_dialog_closed(WorkbookWindow* window, Widget closed_shell, Widget over_dialog) {
    if (!window || !closed_shell || !XtIsRealized(closed_shell)) return;
    g_closed_dialog.pending = true;
    g_closed_dialog.workbook = window->workbook;
    g_closed_dialog.over_window = over_dialog && XtIsRealized(over_dialog) ? XtWindow(over_dialog) : None;
    g_closed_dialog.when = std::chrono::steady_clock::now();
}

Widget keyboard_place_after_close(WorkbookWindow* window, Window over_dialog_window) {
    if (!window || !window->shell || !XtIsRealized(window->shell)) return nullptr;
    Display* display = XtDisplay(window->shell);
    // A message speaks for the dialog it was shown over: that dialog, if
    // it is still up, takes the keys again, in the widget that had them
    // (else the field it starts in, else its shell).
    Widget over = over_dialog_window != None ? XtWindowToWidget(display, over_dialog_window) : nullptr;
    if (over && XtIsShell(over) && !over->core.being_destroyed && reinterpret_cast<ShellWidget>(over)->shell.popped_up) {
        Widget dialog = dialog_of_shell(over);
        Widget had = dialog && XmIsManager(dialog) && XtIsManaged(dialog) ? XmGetFocusWidget(dialog) : nullptr;
        // A push button holds the keys after a click on it (OK or Apply,
        // refused; a button that opened the dialog closed now): the user
        // types a corrected value next, which the button would lose (and a
        // Space would press it again). The field typed in before the click
        // takes them then, else the field the dialog starts in.
        if (had && (XmIsPushButton(had) || XmIsPushButtonGadget(had))) {
            if (Widget field = field_before_press(over)) return field;
            if (Widget field = dialog_start_field(dialog)) return field;
        }
        if (had && !had->core.being_destroyed && XtIsManaged(had) && XtIsSensitive(had)) return had;
        if (Widget field = dialog_start_field(dialog)) return field;
        return over;
    }
    // A cell entry goes on; else the keys go to the view whose cursor is
    // drawn.
    if (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) {
        const SheetView* edit_view = window->edit_view ? window->edit_view : window->active_view;
        return edit_view && edit_view->entry_widget ? edit_view->entry_widget : window->editText;
    }
    return window->active_view ? window->active_view->main_pane.widget : nullptr;
}

void return_keyboard_after_close(WorkbookWindow* window, Window over_dialog_window, Widget holding_shell) {
    Widget place = keyboard_place_after_close(window, over_dialog_window);
    if (!place || place->core.being_destroyed || !XtIsRealized(place)) return;
    Widget place_shell = place;
    while (place_shell && !XtIsShell(place_shell)) place_shell = XtParent(place_shell);
    if (place_shell == holding_shell && place_shell != place) {
        // The right window has the keyboard: inside it, the right widget.
        XmProcessTraversal(place, XmTRAVERSE_CURRENT);
        return;
    }
    if (XtIsShell(place)) {
        give_window_the_keyboard(place, RevertToParent);
        return;
    }
    set_keyboard_focus(place);
}

// ---------------------------------------------------------------------------
// Per-sheet state, titles, zoom, sheets

void set_view_sheet_state(SheetView* view, int sheet, int top_row, int left_column, int cursor_row,
                          int cursor_column, int title_rows_first, int title_rows_last, int title_columns_first,
                          int title_columns_last) {
    // The values may come from a file: a sheet the workbook does not have is
    // ignored, rows and columns are kept on the sheet.
    if (!view || sheet > sheet_count(view)) return;
    ViewSheetState* state = state_of(view, sheet);
    if (!state) return;
    state->top_row = clamp(top_row, 1, MAX_ROWS);
    state->left_column = static_cast<int16_t>(clamp(left_column, 0, MAX_COLUMNS - 1));
    state->cursor_row = clamp(cursor_row, 1, MAX_ROWS);
    state->cursor_column = static_cast<int16_t>(clamp(cursor_column, 0, MAX_COLUMNS - 1));
    clear_titles(state);
    if (title_rows_first > 0 && title_rows_first <= MAX_ROWS)
        record_title_rows(state, title_rows_first, clamp(title_rows_last, title_rows_first, MAX_ROWS));
    if (title_columns_first >= 0 && title_columns_first < MAX_COLUMNS)
        record_title_columns(state, title_columns_first, clamp(title_columns_last, title_columns_first, MAX_COLUMNS - 1));
}

void window_set_view_sheet_state(int workbook, int n, int sheet, int top_row, int left_column, int cursor_row,
                                 int cursor_column, int title_rows_first, int title_rows_last,
                                 int title_columns_first, int title_columns_last) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || n >= MAX_VIEWS) return;
    for (int i = 0; i < MAX_VIEWS; ++i)
        if (n < 0 || i == n)
            set_view_sheet_state(window->views[i], sheet, top_row, left_column, cursor_row, cursor_column,
                                 title_rows_first, title_rows_last, title_columns_first, title_columns_last);
}

int window_get_view_sheet_state(int workbook, int n, int sheet, ViewSheetPosition* position) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || n < 0 || n >= MAX_VIEWS || !window->views[n] || !position) return 0;
    const SheetView* view = window->views[n];
    if (sheet < 1 || sheet > view->sheet_state_capacity) return 0;
    const ViewSheetState& state = view->sheet_states[sheet - 1];
    const bool shown = sheet == view->sheet;
    position->shown = shown;
    position->top_row = shown ? view->main_pane.first_row : state.top_row;
    position->left_column = shown ? view->main_pane.first_column : state.left_column;
    position->cursor_row = shown ? view->cursor_row : state.cursor_row;
    position->cursor_column = shown ? view->cursor_column : state.cursor_column;
    position->title_rows = (state.lock_flags & LOCK_TITLE_ROWS) ? 1 : 0;
    position->title_columns = (state.lock_flags & LOCK_TITLE_COLUMNS) ? 1 : 0;
    position->title_rows_first = state.title_rows_first;
    position->title_rows_last = state.title_rows_last;
    position->title_columns_first = state.title_columns_first;
    position->title_columns_last = state.title_columns_last;
    return 1;
}

void lock_titles(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    if (view->titles_locked) {
        report_error(window->workbook, 1000, REPORT_DIALOG, message_text(LOCK_TITLES_MSG), TITLES_LOCKED, "");
        return;
    }
    if (view->cursor_row == main.first_row && view->cursor_column == main.first_column) {
        report_error(window->workbook, 1000, REPORT_DIALOG, message_text(LOCK_TITLES_MSG), NO_TITLES_CHOSEN, "");
        return;
    }
    ViewSheetState* state = state_of(view, view->sheet);
    SheetPane& columns = view->title_columns_pane;
    SheetPane& rows = view->title_rows_pane;
    if (main.first_column < view->cursor_column) {
        show_span(&columns, main.first_row, main.last_row, main.first_column, view->cursor_column - 1);
        record_title_columns(state, columns.first_column, columns.last_column);
    }
    if (main.first_row < view->cursor_row) {
        show_span(&rows, main.first_row, view->cursor_row - 1, main.first_column, main.last_column);
        record_title_rows(state, rows.first_row, rows.last_row);
    }
    show_corner(view);
    view->origin_row = view->cursor_row;
    view->origin_column = view->cursor_column;
    main.first_row = view->cursor_row;
    main.first_column = view->cursor_column;
    view->titles_locked = 1;
    relayout_view(view, 1);
    set_view_cursor(view, main.first_row, main.first_column);
}

void unlock_titles(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    if (!view->titles_locked) {
        report_error(window->workbook, 1000, REPORT_DIALOG, message_text(UNLOCK_TITLES_MSG), TITLES_NOT_LOCKED, "");
        return;
    }
    view->origin_row = 1;
    view->origin_column = 0;
    for (SheetPane* pane : {&view->corner_pane, &view->title_columns_pane, &view->title_rows_pane}) {
        if (pane->widget && XtIsRealized(pane->widget) && pane->width > 0 && pane->height > 0)
            XClearArea(XtDisplay(pane->widget), XtWindow(pane->widget), 0, 0, static_cast<unsigned>(pane->width),
                       static_cast<unsigned>(pane->height), False);
        pane->in_use = 0;
    }
    view->titles_locked = 0;
    if (ViewSheetState* state = state_of(view, view->sheet))
        state->lock_flags &= static_cast<uint8_t>(~(LOCK_TITLE_ROWS | LOCK_TITLE_COLUMNS));
    relayout_view(view, 1);
    set_view_cursor(view, view->cursor_row, view->cursor_column);
}

int unzoomed_extent(int pixels, int zoom) {
    if (zoom <= 0) zoom = 100;
    // Integer division truncates toward zero: up for what is negative.
    return pixels > 0 ? (pixels * 100 + zoom - 1) / zoom : pixels * 100 / zoom;
}

void set_view_zoom(SheetView* view, int zoom) {
    if (!view) return;
    zoom = clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    if (zoom == view->zoom) return;
    // The view keeps its size on the screen: the cell area keeps its
    // pixels (the header strips keep theirs at every zoom).
    keep_screen_size(view, view->zoom, zoom);
    view->zoom = zoom;
    relayout_view(view, 0);
    keep_cursor_in_sight(view);
    update_horizontal_scroll_bar(view);
    update_vertical_scroll_bar(view);
    resize_pane_buffers(&view->main_pane);
    redraw_view(view);
    if (view->window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}

void show_sheet_in_view(SheetView* view, int sheet) {
    if (!view || sheet < 1 || sheet > sheet_count(view)) return;
    WorkbookWindow* window = view->window;
    // An entry under way in the view (or in any view, when the main view
    // switches) is cancelled on the sheet it was typed on, before the view
    // shows another: the cursor frame, the address box and the cell that
    // would take the entry never part.
    if ((window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) && (view->number == 0 || window->edit_view == view))
        cancel_cell_entry(window);
    if (ViewSheetState* old = state_of(view, view->sheet)) {
        old->cursor_row = view->cursor_row;
        old->cursor_column = static_cast<int16_t>(view->cursor_column);
        old->top_row = view->main_pane.first_row;
        old->left_column = static_cast<int16_t>(view->main_pane.first_column);
    }
    view->sheet = sheet;
    if (view->number == 0) window->edit_sheet = sheet;
    apply_sheet_state(view);
}

void show_saved_sheet_in_view(SheetView* view, int sheet) {
    if (!view || sheet < 1 || sheet > sheet_count(view)) return;
    view->sheet = sheet;
    if (view->number == 0) view->window->edit_sheet = sheet;
    apply_sheet_state(view);
}

void scroll_sheet_tabs(Widget arrow, XtPointer client_data, XtPointer) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !view->sheet_tabs) return;
    int top = 1, visible = 0, count = 0;
    XtVaGetValues(view->sheet_tabs, QlwNtopItem, &top, XmNvisibleItemCount, &visible, XmNitemCount, &count, nullptr);
    int target = top;
    const bool more_right = visible + top - 2 < count;
    if (arrow == view->left_tab_arrow) {
        if (top > 1) target = top - 1;
    } else if (arrow == view->right_tab_arrow) {
        if (more_right) target = top + 1;
    } else if (arrow == view->first_tab_arrow) {
        target = 1;
    } else if (arrow == view->last_tab_arrow) {
        if (more_right) target = max_of(top, count - visible + 2);
    } else if (arrow == view->page_left_tab_arrow) {
        if (top > 1) target = top > visible ? top - visible + 1 : 1;
    } else if (arrow == view->page_right_tab_arrow) {
        if (more_right) target = max_of(top + visible < count ? top + visible - 1 : count - visible + 2, top);
    }
    if (target != top) tabs_set_top_item(view->sheet_tabs, target);
}

void sheet_tab_selected(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    auto* selected = static_cast<QlwTabsCallbackStruct*>(call_data);
    if (!view || !selected) return;
    const int count = sheet_count(view);
    if (selected->position > count) {
        insert_sheets_command(view->window->workbook, count + 1, 1);
        show_sheet_in_view(view, sheet_count(view));
    } else {
        show_sheet_in_view(view, selected->position);
    }
    // The keys typed after the click go to the sheet shown.
    set_keyboard_focus(view->main_pane.widget);
}

// ---------------------------------------------------------------------------
// The in-cell editor

void create_in_cell_editor(WorkbookWindow* window, SheetView* view) {
    if (!window || !view || view->cell_editor) return;
    int foreground = 0, background = 0;
    default_colors(window->workbook, &foreground, &background);
    const Pixel fg = window->palette[clamp(foreground, 0, PALETTE_SIZE - 1)];
    const Pixel bg = window->palette[clamp(background, 0, PALETTE_SIZE - 1)];
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNeditable, False), ++n;
    XtSetArg(args[n], XmNcursorPositionVisible, False), ++n;
    XtSetArg(args[n], XmNbackground, bg), ++n;
    XtSetArg(args[n], XmNforeground, fg), ++n;
    XtSetArg(args[n], XmNhighlightColor, fg), ++n;
    XtSetArg(args[n], XmNmarginHeight, 0), ++n;
    XtSetArg(args[n], XmNmarginWidth, 2), ++n;
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    XtSetArg(args[n], XmNborderWidth, 0), ++n;
    Widget editor = XmCreateText(view->main_pane.widget, const_cast<char*>("editText"), args, n);
    XtAddCallback(editor, XmNactivateCallback, edit_field_activate, window);
    XtOverrideTranslations(editor, XtParseTranslationTable(edit_line_translations));
    view->cell_editor = editor;
    view->entry_widget = editor;
}

void place_in_cell_editor(SheetView* view, int sheet, int row, int column) {
    if (!view || !view->cell_editor) return;
    WorkbookWindow* window = view->window;
    const int workbook = window->workbook;
    CellAttributes a = {};
    CellRecord* cell = cell_attributes(workbook, sheet, row, column, &a);
    apply_default_attributes(workbook, &a);
    const int zoom = view->zoom;
    const SheetPane* main = &view->main_pane;
    int width = column_pixel_width(view, main, column);
    // The editor holds the locale's text: a font set draws it when the
    // locale's encoding is not the set's.
    const bool font_set = needs_font_set(a.font_family, a.font_style, a.font_size) || widgets_need_font_sets();
    XmFontListEntry entry;
    if (font_set) {
        entry = XmFontListEntryCreate(const_cast<char*>("tag1"), XmFONT_IS_FONTSET,
                                      load_font_set(a.font_family, a.font_style, a.font_size));
    } else {
        entry = XmFontListEntryCreate(const_cast<char*>("tag1"), XmFONT_IS_FONT,
                                      load_font(a.font_family, a.font_style, a.font_size));
    }
    if ((window->entry_mode & ENTRY_EDITING) && cell) {
        // An edited cell's text may be wider than its column.
        CellAttributes shown = {};
        const char* text = cell_display_text(workbook, cell, &shown);
        const int length = text ? static_cast<int>(strlen(text)) : 0;
        int text_width = 0;
        if (length > 0 && font_set) {
            text_width = font_set_escapement(load_font_set(a.font_family, a.font_style, a.font_size), text, length);
        } else if (XFontStruct* font = length > 0 ? load_font(a.font_family, a.font_style, a.font_size) : nullptr) {
            text_width = XTextWidth(font, text, length);
        }
        width = max_of(text_width + 12, width);
    }
    XmFontList fonts = XmFontListAppendEntry(nullptr, entry);
    // The font first: a new font makes the text ask for its own size, which
    // the cell's size then overrides.
    XtVaSetValues(view->cell_editor, XmNeditable, True, XmNfontList, fonts, nullptr);
    // The text is typed in the cell's font at its normal size, whatever the
    // zoom: the editor has the room the cell has at 100 % when the view is
    // zoomed out, and is never lower than the text widget needs for a line
    // of its font inside the focus frame and shadow it draws around it, so
    // that what is typed is seen whole. It stays inside the pane where it
    // can.
    XtWidgetGeometry wanted = {};
    XtQueryGeometry(view->cell_editor, nullptr, &wanted);
    const int line_height = (wanted.request_mode & CWHeight) ? wanted.height : 1;
    const int row_height = row_pixel_height(view, main, row);
    const int cell_width = zoom * width / 100, cell_height = zoom * row_height / 100;
    const int editor_width = max_of(max_of(cell_width, width), 1);
    const int editor_height = max_of(max_of(cell_height, row_height), line_height);
    // What the editor grew by moves it back inside the pane's right and
    // bottom edges (not past its left and top ones).
    auto inside = [](int at, int grown, int length, int pane_length) {
        return at - min_of(min_of(max_of(at + length - pane_length, 0), grown), max_of(at, 0));
    };
    const int x = inside(zoom * column_x_offset(view, main, column) / 100, editor_width - cell_width, editor_width,
                         zoom * view->data_width / 100);
    const int y = inside(zoom * row_y_offset(view, main, row) / 100, editor_height - cell_height, editor_height,
                         zoom * view->data_height / 100);
    XtVaSetValues(view->cell_editor, XmNx, x, XmNy, y, XmNheight, editor_height, XmNwidth, editor_width, nullptr);
    XmFontListEntryFree(&entry);
    XmFontListFree(fonts);
}

void open_in_cell_editor(SheetView* view) {
    if (!view) return;
    // The editor goes over the cursor cell of the window's active view.
    WorkbookWindow* window = view->window;
    SheetView* active = window->active_view ? window->active_view : view;
    create_in_cell_editor(window, active);
    place_in_cell_editor(active, active->sheet, active->cursor_row, active->cursor_column);
    XtManageChild(active->cell_editor);
    set_sensitive(window->cancelB, 1);
    set_sensitive(window->acceptB, 1);
    XtVaSetValues(active->cell_editor, XmNeditable, True, nullptr);
    set_menus_sensitive(window, 0);
    set_keyboard_focus(active->cell_editor);
}

void repaint_view_contents(SheetView* view) {
    if (!view) return;
    redraw_column_buttons(view);
    redraw_row_buttons(view);
    redraw_title_column_buttons(view);
    redraw_title_row_buttons(view);
    for (SheetPane* pane : {&view->corner_pane, &view->title_rows_pane, &view->title_columns_pane, &view->main_pane})
        repaint_pane(view, pane);
    if (view->window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}
