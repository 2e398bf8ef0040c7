/*
 * Runs the windows that show charts on their own: editors, which work on a scratch copy of a
 * graph, and viewers, which show a workbook graph itself. Each workbook window keeps a table of
 * records for either kind; a record is built when first needed, and graph_number 0 marks it free
 * for reuse. A caller takes a free record, sets its graph number and calls open_graph_window,
 * which goes through resize_graph_window for the pixmap and redraw_graph_window for its contents.
 * Exposures are then served by copying from that pixmap. Saving copies the scratch graph into
 * target_number. Closing empties and unmaps the record, and destroy_graph_windows finally frees
 * it.
 */
#include "chartwin/graph_window.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "charts/graph_slots.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_print_dialog.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/pixmaps.h"
#include "window/repaint.h"

namespace {

// The icon of the graph windows: three bars on a base line, 48 x 48, one bit.
constexpr int kIconSize = 48;

// The bitmap is made on the first call and belongs to that call's display, so callers must all
// pass the same display.
Pixmap graph_icon(Display* display) {
    static Pixmap icon = None;
    if (icon) return icon;
    unsigned char bits[kIconSize * kIconSize / 8] = {};
    // X bitmap data puts eight pixels in a byte, the leftmost in the lowest bit, so a row of 48
    // takes 6 bytes. Pixel (10, 26) lands in byte 26 * 6 + 1 = 157 as bit 2.
    auto set = [&](int x, int y) { bits[y * (kIconSize / 8) + x / 8] |= static_cast<unsigned char>(1 << (x % 8)); };
    for (int x = 4; x < 44; ++x) set(x, 42), set(x, 43);
    for (int y = 4; y < 44; ++y) set(4, y), set(5, y);
    // Left edge, right edge (not included) and top row of each bar. Rows count downward, so a
    // smaller top means a taller bar: the second one covers rows 12 to 41 and is 30 pixels high.
    const int bars[3][3] = {{10, 18, 26}, {22, 30, 12}, {34, 42, 20}};
    for (const auto& bar : bars)
        for (int x = bar[0]; x < bar[1]; ++x)
            for (int y = bar[2]; y < 42; ++y) set(x, y);
    icon = XCreateBitmapFromData(display, DefaultRootWindow(display), reinterpret_cast<const char*>(bits), kIconSize,
                                 kIconSize);
    return icon;
}

// One copying GC for every graph window, made on first use.
GC copy_gc(Display* display, Drawable drawable) {
    // A GC works only with drawables of the same root and depth as the one it was made for. The
    // chart windows and their pixmaps must therefore share one depth.
    static GC gc = nullptr;
    if (!gc) {
        XGCValues values;
        // Without this the server would answer copies from a pixmap with NoExpose events that
        // nothing here wants.
        values.graphics_exposures = False;
        gc = XCreateGC(display, drawable, GCGraphicsExposures, &values);
    }
    return gc;
}

// Only editors get a menu bar in create_graph_window, so its absence identifies a viewer. Giving
// viewers a menu bar would change who owns the pixmap and how windows are resized and closed.
bool is_viewer(const GraphWindow* graph_window) { return graph_window->menuBar == nullptr; }

int workbook_of(const GraphWindow* graph_window) {
    return graph_window->owner ? graph_window->owner->workbook : 0;
}

void mark_workbook_modified(int workbook) {
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
}

// Dimension is an unsigned short, so sizes must already be positive and within its range;
// resize_graph_window raises anything below 1 before it calls this.
void set_size(Widget widget, int width, int height) {
    XtVaSetValues(widget, XmNwidth, static_cast<Dimension>(width), XmNheight, static_cast<Dimension>(height), nullptr);
}

void widget_size(Widget widget, int* width, int* height) {
    // XtVaGetValues writes through the pointer in the resource's own type, so these must be
    // Dimension and are widened to int afterwards.
    Dimension w = 0, h = 0;
    XtVaGetValues(widget, XmNwidth, &w, XmNheight, &h, nullptr);
    *width = w;
    *height = h;
}

void pixmap_size(Display* display, Pixmap pixmap, int* width, int* height) {
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    // The server is asked for the size, which costs a round trip. The position, border and depth
    // are filled in because the call demands them, and are dropped.
    XGetGeometry(display, pixmap, &root, &x, &y, &w, &h, &border, &depth);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

// ---- callbacks ----

void expose_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    // The widgets and their callbacks outlive each use of the record, so a call may come while no
    // graph or pixmap is attached.
    if (!gw->graph_number || !gw->pixmap || !XtIsRealized(gw->drawingArea)) return;
    Display* display = XtDisplay(gw->drawingArea);
    Window window = XtWindow(gw->drawingArea);
    // Pixmap and window share one coordinate system, so only the damaged rectangle is copied, from
    // and to the same place. Without an Expose event to name a rectangle, the whole pixmap is
    // copied.
    if (cbs && cbs->event && cbs->event->type == Expose) {
        const XExposeEvent& e = cbs->event->xexpose;
        XCopyArea(display, gw->pixmap, window, copy_gc(display, window), e.x, e.y, static_cast<unsigned>(e.width),
                  static_cast<unsigned>(e.height), e.x, e.y);
    } else {
        copy_graph_pixmap(gw);
    }
}

void resize_callback(Widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    // The guard is set while the program itself changes sizes; only a resize from outside, such as
    // the user dragging the frame, gets past it.
    if (!gw->graph_number || !gw->pixmap || gw->resize_guard || is_viewer(gw)) return;
    int width = 0, height = 0, drawn_width = 0, drawn_height = 0;
    widget_size(gw->drawingArea, &width, &height);
    // The pixmap's size tells what was last drawn. If the area already matches it there is nothing
    // to redraw, and the stored graph size is left alone.
    pixmap_size(XtDisplay(gw->drawingArea), gw->pixmap, &drawn_width, &drawn_height);
    if (width == drawn_width && height == drawn_height) return;
    gw->resize_guard = 1;
    // Height comes before width here, unlike in widget_size and set_size.
    resize_graph_window(gw, height, width);
    gw->resize_guard = 0;
}

void input_callback(Widget, XtPointer, XtPointer) {}

// One callback serves the four buttons. The indices follow the names array in create_graph_window,
// so a change of order there must be made here too.
void viewer_button_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    if (!gw->graph_number) return;
    if (widget == gw->buttons[0]) {
        close_graph_window(gw);
    } else if (widget == gw->buttons[1]) {
        redraw_graph_window(gw);
    } else if (widget == gw->buttons[2]) {
        graph_print_callback(widget, gw, nullptr);
    } else if (widget == gw->buttons[3]) {
        show_help_topic(gw->owner, "Graph Viewer");
    }
}

void viewer_close_callback(Widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    if (gw->graph_number) close_graph_window(gw);
}

void about_callback(Widget, XtPointer client_data, XtPointer) {
    show_help_topic(static_cast<GraphWindow*>(client_data)->owner, "Graph Editor");
}

// Saves into the target, then the scratch graph goes with the window.
void save_and_close(GraphWindow* gw) {
    // Needs a nonzero target_number. The copy, the refresh and the deletion all read numbers from
    // the record, so they must come before close_graph_window, which sets them to 0.
    const int workbook = workbook_of(gw);
    copy_graph(workbook, gw->graph_number, workbook, gw->target_number);
    refresh_graph_pixmap(gw->owner, gw->target_number);
    delete_graph(workbook, gw->graph_number);
    close_graph_window(gw);
    mark_workbook_modified(workbook);
}

// OK, Cancel and Help all arrive here and are told apart by the reason. The dialog does not
// unmanage itself, so leaving the switch with break takes it down, while return keeps it up.
void name_prompt_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    Widget prompt = *static_cast<Widget*>(gw->graph_name_prompt);
    switch (dialog_reason(call_data)) {
        case XmCR_HELP:
            show_help_topic(gw->owner, "Graph Save Dialog");
            return;
        case XmCR_OK: {
            if (!gw->graph_number) break;
            const std::string text = widget_text(XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT));
            const int saved = save_graph_as(gw, text.c_str());
            if (!saved) return;  // reported; the prompt stays up
            break;
        }
        default:
            break;
    }
    // After a save that also closed the window the prompt is already down; unmanaging it a second
    // time does nothing.
    XtUnmanageChild(prompt);
}

void save_question_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    XtUnmanageChild(gw->save_question);
    // OK goes on to save; Cancel ends here with the editor still open and its changes kept.
    if (!gw->graph_number || dialog_reason(call_data) != XmCR_OK) return;
    if (gw->target_number) {
        save_and_close(gw);
    } else {
        // A graph without a target needs a name first. save_graph_as finds this value once the
        // name is given and then closes the window, completing the close the user asked for.
        gw->pending_action = GRAPH_PENDING_CLOSE;
        show_graph_name_prompt(gw);
    }
}

// The question's third button reads "Discard". It is the dialog's Help
// button, but only its own activation discards: the help key pressed over
// the dialog reaches the dialog's help callback, which is left empty so
// that it cannot delete the graph.
void discard_callback(Widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    XtUnmanageChild(gw->save_question);
    if (!gw->graph_number) return;
    // The scratch graph must be deleted while the record still holds its number, as closing clears
    // it.
    delete_graph(workbook_of(gw), gw->graph_number);
    close_graph_window(gw);
}

void build_editor_dialogs(GraphWindow* gw) {
    Arg args[1];
    // Motif would otherwise take a dialog down on OK or Cancel by itself, and the name prompt has
    // to stay up when a save fails. Both dialogs below use this argument, so their callbacks
    // unmanage them.
    XtSetArg(args[0], XmNautoUnmanage, False);
    Widget prompt = XmCreatePromptDialog(gw->shell, const_cast<char*>("gnameD"), args, 1);
    XtAddCallback(prompt, XmNokCallback, name_prompt_callback, gw);
    XtAddCallback(prompt, XmNcancelCallback, name_prompt_callback, gw);
    XtAddCallback(prompt, XmNhelpCallback, name_prompt_callback, gw);
    // The field holds a pointer to a heap cell with the widget in it, not the widget itself.
    // Readers cast to Widget* and dereference; destroy_graph_windows frees the cell.
    auto* holder = static_cast<Widget*>(QLcalloc(1, sizeof(Widget)));
    *holder = prompt;
    gw->graph_name_prompt = holder;

    gw->save_question = XmCreateQuestionDialog(gw->shell, const_cast<char*>("gSaveOrNotD"), args, 1);
    XtAddCallback(gw->save_question, XmNokCallback, save_question_callback, gw);
    XtAddCallback(gw->save_question, XmNcancelCallback, save_question_callback, gw);
    XtAddCallback(XmMessageBoxGetChild(gw->save_question, XmDIALOG_HELP_BUTTON), XmNactivateCallback,
                  discard_callback, gw);
}

// Returns the first record without a graph, building records as it meets empty slots: with slot 0
// in use and slot 1 empty, slot 1 is built and returned. The record still counts as free until the
// caller sets graph_number, so that must happen before another is requested. When every slot is
// busy the user gets a report and the result is null.
GraphWindow* take_free_record(WorkbookWindow* window, bool viewer) {
    if (!window) return nullptr;
    GraphWindow** table = viewer ? window->graph_viewers : window->graph_editors;
    for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i) {
        if (!table[i]) table[i] = create_graph_window(window, viewer);
        if (table[i] && table[i]->graph_number == 0) return table[i];
    }
    report_error(window->workbook, 1000, REPORT_DIALOG, message_text(viewer ? GR_VIEW_GRAPH : GR_EDIT_GRAPH),
                 viewer ? MAX_GV_ERROR : MAX_GE_ERROR, nullptr);
    return nullptr;
}

void free_window_pixmap(GraphWindow* gw) {
    if (!gw->pixmap) return;
    // A viewer's pixmap belongs to the main window's table, so for a viewer only the reference is
    // dropped.
    if (!is_viewer(gw)) XFreePixmap(XtDisplay(gw->shell), gw->pixmap);
    gw->pixmap = 0;
}

}  // namespace

// ---- records and widgets ----

GraphWindow* create_graph_window(WorkbookWindow* window, int viewer) {
    // The code counts on zero-filled memory: graph_number 0 makes the new record free, and a null
    // menuBar makes it a viewer until one is created.
    auto* gw = static_cast<GraphWindow*>(QLcalloc(1, sizeof(GraphWindow)));
    gw->owner = window;
    Display* display = XtDisplay(window->shell);
    Arg args[4];
    int n = 0;
    // A close request must not destroy the shell, because the record and its widgets are used
    // again for the next graph. The close callbacks decide what happens instead.
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
    XtSetArg(args[n], XmNiconPixmap, graph_icon(display)), ++n;
    // Realizing the shell at the end creates the X windows without showing them; open_graph_window
    // maps the shell once the size and the drawing are ready.
    XtSetArg(args[n], XmNmappedWhenManaged, False), ++n;
    gw->shell = XtAppCreateShell("graphEditor", "Qllite4", applicationShellWidgetClass, display, args, n);
    gw->form = XmCreateForm(gw->shell, const_cast<char*>("geForm"), nullptr, 0);

    Widget above = nullptr;  // what the frame hangs from
    if (!viewer) {
        gw->menuBar = XmCreateMenuBar(gw->form, const_cast<char*>("geMenuBar"), nullptr, 0);
        XtVaSetValues(gw->menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                      XmNrightAttachment, XmATTACH_FORM, nullptr);
        gw->file_menu = create_graph_file_menu(gw);
        gw->edit_menu = create_graph_edit_menu(gw);
        gw->options_menu = create_graph_options_menu(gw);
        gw->helpPulldown = XmCreatePulldownMenu(gw->menuBar, const_cast<char*>("geHelp"), nullptr, 0);
        // In an editor buttons[0] is the Help cascade, while in a viewer it is the Cancel button.
        gw->buttons[0] = XtVaCreateManagedWidget("geHelpB", xmCascadeButtonWidgetClass, gw->menuBar, XmNsubMenuId,
                                                 gw->helpPulldown, nullptr);
        gw->aboutB = create_push_gadget(gw->helpPulldown, "aboutB", about_callback, gw);
        XtVaSetValues(gw->menuBar, XmNmenuHelpWidget, gw->buttons[0], nullptr);
        XtManageChild(gw->menuBar);
        above = gw->menuBar;
        build_editor_dialogs(gw);
    } else {
        gw->buttonRow = XtVaCreateWidget("geRC", xmRowColumnWidgetClass, gw->form, XmNbottomAttachment,
                                         XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                         XmATTACH_FORM, XmNorientation, XmHORIZONTAL, XmNentryAlignment,
                                         XmALIGNMENT_CENTER, XmNpacking, XmPACK_COLUMN, nullptr);
        const char* names[4] = {"geCancelB", "gredrawB", "gprintB", "geHelpB"};
        for (int i = 0; i < 4; ++i) gw->buttons[i] = create_push_button(gw->buttonRow, names[i], viewer_button_callback, gw);
        XtManageChild(gw->buttonRow);
    }

    // The form is laid out from the bottom up: the separator sits on the button row or the form's
    // edge, and the frame fills the space from there to the menu bar or the top. Each widget has
    // to exist before another is attached to it.
    gw->separator = XtVaCreateManagedWidget("geSep", xmSeparatorWidgetClass, gw->form, XmNleftAttachment,
                                            XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    if (viewer)
        XtVaSetValues(gw->separator, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, gw->buttonRow, nullptr);
    else
        XtVaSetValues(gw->separator, XmNbottomAttachment, XmATTACH_FORM, nullptr);

    gw->frame = XtVaCreateWidget("geFrame", xmFrameWidgetClass, gw->form, XmNleftAttachment, XmATTACH_FORM,
                                 XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                 XmNbottomWidget, gw->separator, nullptr);
    if (above)
        XtVaSetValues(gw->frame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
    else
        XtVaSetValues(gw->frame, XmNtopAttachment, XmATTACH_FORM, nullptr);
    // 200 by 150 is only a starting size; opening a graph sets the real one. XmRESIZE_NONE keeps
    // the area from changing its size on its own.
    gw->drawingArea = XtVaCreateManagedWidget("geGraphArea", xmDrawingAreaWidgetClass, gw->frame, XmNtraversalOn,
                                              False, XmNwidth, 200, XmNheight, 150, XmNresizePolicy, XmRESIZE_NONE,
                                              nullptr);
    XtAddCallback(gw->drawingArea, XmNexposeCallback, expose_callback, gw);
    XtAddCallback(gw->drawingArea, XmNinputCallback, input_callback, gw);
    // Viewers get no resize callback, as their shell is held to the graph's size.
    if (!viewer) XtAddCallback(gw->drawingArea, XmNresizeCallback, resize_callback, gw);
    XtManageChild(gw->frame);
    XtManageChild(gw->form);

    const Atom delete_window = XmInternAtom(display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    if (viewer) XmAddWMProtocolCallback(gw->shell, delete_window, viewer_close_callback, gw);
    // An editor's close request is File > Close, registered with the File menu.
    XtRealizeWidget(gw->shell);
    return gw;
}

GraphWindow* new_graph_editor_window(WorkbookWindow* window) { return take_free_record(window, false); }
GraphWindow* new_graph_viewer_window(WorkbookWindow* window) { return take_free_record(window, true); }

// ---- opening, drawing, resizing ----

void open_graph_window(GraphWindow* gw) {
    if (!gw || !gw->graph_number) return;
    const int workbook = workbook_of(gw);
    // 1.
    gw->defer_redraw = 0;
    gw->resize_guard = 0;
    // 2.
    int shell_width = 0, shell_height = 0, area_width = 0, area_height = 0;
    // What the shell needs around the chart is the difference between the two current sizes: a 210
    // x 200 shell with a 200 x 150 area gives 10 and 50. It must be measured before the resize
    // below, which adds it to the chart's size.
    widget_size(gw->shell, &shell_width, &shell_height);
    widget_size(gw->drawingArea, &area_width, &area_height);
    gw->decoration_width = shell_width - area_width;
    gw->decoration_height = shell_height - area_height;
    // 3.
    const char* name = get_graph_name(workbook, gw->graph_number);
    set_shell_title(gw->shell, name ? name : "");
    // 4. A graph larger than the screen holds (made on a larger screen) is
    // shown within it, and keeps its own size.
    int width = 1, height = 1;
    graph_pixel_size(workbook, gw->graph_number, &width, &height);
    int room_width = 0, room_height = 0;
    const bool room = screen_room_of_shell(gw->shell, &room_width, &room_height);
    // With 1000 pixels of room, a decoration of 10 and a graph 1200 wide, 990 are shown. The inner
    // max keeps at least one pixel when the decoration alone fills the room; if no room is known,
    // the graph's own size is used.
    const int shown_width = room ? std::min(width, std::max(room_width - gw->decoration_width, 1)) : width;
    const int shown_height = room ? std::min(height, std::max(room_height - gw->decoration_height, 1)) : height;
    if (shown_width != width || shown_height != height) {
        // resize_graph_window stores whatever size it is given and sets modified. The size and the
        // switch are saved here and put back after the call, so that merely looking at a large
        // graph does not change it.
        const float kept_width = get_graph_width(workbook, gw->graph_number);
        const float kept_height = get_graph_height(workbook, gw->graph_number);
        const int kept_modified = gw->modified;
        resize_graph_window(gw, shown_height, shown_width);
        set_graph_width(workbook, gw->graph_number, kept_width);
        set_graph_height(workbook, gw->graph_number, kept_height);
        gw->modified = kept_modified;
        fit_dialog_to_screen(gw->shell);
    } else {
        resize_graph_window(gw, height, width);
    }
    // 5.
    if (!is_viewer(gw)) update_rotate_entry(gw);
    // 6. A report of the graph made on the way shows over the window.
    XMapRaised(XtDisplay(gw->shell), XtWindow(gw->shell));
    keep_report_over(gw->owner, gw->shell);
}

void copy_graph_pixmap(GraphWindow* gw) {
    // An unrealized widget has no X window to copy into.
    if (!gw || !gw->pixmap || !XtIsRealized(gw->drawingArea)) return;
    Display* display = XtDisplay(gw->drawingArea);
    Window window = XtWindow(gw->drawingArea);
    int width = 0, height = 0;
    pixmap_size(display, gw->pixmap, &width, &height);
    XCopyArea(display, gw->pixmap, window, copy_gc(display, window), 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height), 0, 0);
}

void redraw_graph_window(GraphWindow* gw) {
    if (!gw || !gw->graph_number || !gw->pixmap) return;
    set_busy_cursor(gw->owner, 1);
    // Drawing goes to the pixmap and is then copied to the window in one step, so later exposures
    // need no drawing of the chart.
    draw_graph(workbook_of(gw), gw->graph_number, XtDisplay(gw->shell), gw->pixmap);
    copy_graph_pixmap(gw);
    set_busy_cursor(gw->owner, 0);
}

void resize_graph_window(GraphWindow* gw, int height, int width) {
    // Every change of size passes through here, for editors and viewers alike: it stores the size,
    // fits the shell, provides a matching pixmap and redraws. decoration_width and
    // decoration_height must have been measured already.
    if (!gw || !gw->graph_number) return;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    const int workbook = workbook_of(gw);
    Display* display = XtDisplay(gw->shell);
    // 1. The size is kept in graph units; a pixel size that already
    // matches the stored one stores nothing, so that opening and closing a
    // graph neither drifts its size nor marks it changed.
    int old_width = 0, old_height = 0;
    graph_pixel_size(workbook, gw->graph_number, &old_width, &old_height);
    if (graph_by_number(workbook, gw->graph_number) && (width != old_width || height != old_height)) {
        // Pixels are divided by the graph units: at a line height of 20, 300 pixels are stored as
        // 15. The float cast keeps the fraction, so 310 pixels become 15.5.
        set_graph_height(workbook, gw->graph_number, static_cast<float>(height) / graph_line_height(workbook));
        set_graph_width(workbook, gw->graph_number, static_cast<float>(width) / graph_char_width(workbook));
        gw->modified = 1;
    }
    // 2.
    const Dimension shell_width = static_cast<Dimension>(width + gw->decoration_width);
    const Dimension shell_height = static_cast<Dimension>(height + gw->decoration_height);
    if (is_viewer(gw)) {
        // Equal minimum and maximum sizes stop the user from resizing a viewer. They are set ahead
        // of the new size because a reused record still carries the limits of its last graph.
        XtVaSetValues(gw->shell, XmNminWidth, shell_width, XmNmaxWidth, shell_width, XmNminHeight, shell_height,
                      XmNmaxHeight, shell_height, nullptr);
    }
    // The drawing area's resize callback must not take the sizes passed
    // through on the way for the user's.
    const int guard = gw->resize_guard;
    gw->resize_guard = 1;
    set_size(gw->drawingArea, width, height);
    set_size(gw->shell, shell_width, shell_height);
    // The earlier value is restored, not 0, since resize_callback may have set the guard and still
    // be running.
    gw->resize_guard = guard;
    // 3.
    if (!is_viewer(gw)) {
        // An editor owns its pixmap and gets a new one at each resize. On first opening there is
        // none and this does nothing.
        free_window_pixmap(gw);
        // The depth has to equal that of the drawing area, as XCopyArea fails between different
        // depths.
        gw->pixmap = XCreatePixmap(display, XtWindow(gw->shell), static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), static_cast<unsigned>(gw->drawingArea->core.depth));
    } else {
        // The main window's pixmap of the graph, shared with its chart
        // cells; one of another size is replaced.
        Pixmap& shared = gw->owner->graph_pixmaps[gw->graph_number];
        // The name is a reference into the owner's table, so freeing and creating here changes the
        // table entry itself. The graph number must be a valid index; open_viewer_on_graph checks
        // this before setting it.
        if (shared) {
            int w = 0, h = 0;
            pixmap_size(display, shared, &w, &h);
            if (w != width || h != height) {
                XFreePixmap(display, shared);
                shared = 0;
            }
        }
        if (!shared)
            shared = XCreatePixmap(display, XtWindow(gw->shell), static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), static_cast<unsigned>(gw->drawingArea->core.depth));
        gw->pixmap = shared;
    }
    // 4.
    redraw_graph_window(gw);
}

// ---- closing ----

void close_graph_window(GraphWindow* gw) {
    // Closing does not delete an editor's scratch graph. Callers do that themselves, and need the
    // graph number from before the call if they do it afterwards.
    if (!gw) return;
    // 1.
    close_graph_dialogs(gw);
    if (gw->graph_name_prompt) XtUnmanageChild(*static_cast<Widget*>(gw->graph_name_prompt));
    if (gw->save_question) XtUnmanageChild(gw->save_question);
    close_graph_print_dialog(gw);
    // 2.
    const int graph = gw->graph_number;
    // Clearing the number frees the record and makes late callbacks return early. It also comes
    // before graph_in_viewer is asked below, so that this window does not count as a user of its
    // own graph.
    gw->graph_number = 0;
    gw->target_number = 0;
    gw->modified = 0;
    if (gw->shell && XtIsRealized(gw->shell)) XUnmapWindow(XtDisplay(gw->shell), XtWindow(gw->shell));
    // 3.
    if (!is_viewer(gw)) {
        free_window_pixmap(gw);
    } else if (gw->pixmap) {
        WorkbookWindow* owner = gw->owner;
        gw->pixmap = 0;
        // The shared pixmap is released only when no chart cell and no other viewer still needs
        // it. The range test guards the table index.
        if (graph >= 1 && graph < GRAPH_PIXMAP_COUNT && !graph_in_cell(owner->workbook, graph) &&
            !graph_in_viewer(owner, graph) && owner->graph_pixmaps[graph]) {
            XFreePixmap(XtDisplay(gw->shell), owner->graph_pixmaps[graph]);
            owner->graph_pixmaps[graph] = 0;
        }
    }
}

void close_graph_viewers(WorkbookWindow* window, int graph) {
    if (!window || !graph) return;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number == graph) close_graph_window(viewer);
}

void close_graph_editors_showing(WorkbookWindow* window, int graph) {
    // The comparison is with the graph the editor works on, not its target_number, so an editor
    // holding a scratch copy of this graph is not matched.
    if (!window || !graph) return;
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number == graph) close_graph_window(editor);
}

void close_all_graph_windows(WorkbookWindow* window) {
    if (!window) return;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number != 0) close_graph_window(viewer);
    for (GraphWindow* editor : window->graph_editors) {
        if (!editor || editor->graph_number == 0) continue;
        // A scratch graph belongs to its editor alone; left in its slot it
        // would be reachable by nothing and the slots would run out.
        const int graph = editor->graph_number;
        close_graph_window(editor);
        // Scratch graphs have negative numbers and workbook graphs positive ones, so a workbook
        // graph is never deleted here.
        if (graph < 0) delete_graph(window->workbook, graph);
    }
}

void destroy_graph_windows(WorkbookWindow* window) {
    if (!window) return;
    // Closing comes first because it releases pixmaps and scratch graphs, which needs the shells
    // and the display connection they belong to.
    close_all_graph_windows(window);
    for (GraphWindow** table : {window->graph_viewers, window->graph_editors}) {
        for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i) {
            GraphWindow* gw = table[i];
            if (!gw) continue;
            free_graph_menus(gw);
            free_graph_dialogs(gw);
            // Only the heap cell is freed here; the prompt inside it was created under the shell
            // and is destroyed with it.
            QLfree(gw->graph_name_prompt);
            if (gw->shell) XtDestroyWidget(gw->shell);
            QLfree(gw);
            // An empty slot lets take_free_record build a new record if one is requested later.
            table[i] = nullptr;
        }
    }
    QLfree(window->dialogs[DIALOG_GRAPH_SELECT]);
    window->dialogs[DIALOG_GRAPH_SELECT] = nullptr;
}

// ---- viewers of a workbook graph ----

GraphWindow* find_graph_viewer(WorkbookWindow* window, int graph) {
    // Free records carry graph number 0, so a search for 0 would return a closed viewer.
    if (!window || graph == 0) return nullptr;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number == graph) return viewer;
    return nullptr;
}

int open_viewer_on_graph(int workbook, int graph) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || graph < 1 || graph >= GRAPH_PIXMAP_COUNT || !graph_by_number(workbook, graph)) return 0;
    GraphWindow* gw = new_graph_viewer_window(window);
    if (!gw) return 0;
    gw->graph_number = graph;
    // This may be 0, or a pixmap of another size; resize_graph_window, reached through the next
    // call, creates or replaces it as needed.
    gw->pixmap = window->graph_pixmaps[graph];
    open_graph_window(gw);
    return 1;
}

void delete_graph_everywhere(int workbook, int graph) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window) {
        close_graph_viewers(window, graph);
        close_graph_editors_showing(window, graph);
        // Closing the viewers leaves the pixmap in place when a chart cell uses it, so it is
        // released here before the graph goes.
        if (graph >= 1 && graph < GRAPH_PIXMAP_COUNT && window->graph_pixmaps[graph]) {
            XFreePixmap(XtDisplay(window->shell), window->graph_pixmaps[graph]);
            window->graph_pixmaps[graph] = 0;
        }
    }
    // Must be asked before the deletion. Only a graph placed in a cell makes the spill of the
    // sheet's cells worth working out again.
    const bool in_cell = graph_in_cell(workbook, graph) != 0;
    delete_graph(workbook, graph);
    if (in_cell) {
        mark_all_spill_cells(workbook);
        update_spill_over(workbook);
    }
}

void copy_graph_to_viewers(WorkbookWindow* window, int graph) {
    if (!window) return;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number == graph && graph >= 1 && graph < GRAPH_PIXMAP_COUNT) {
            // The table entry may have been replaced since the viewer last took it, so the viewer
            // picks it up again before copying. The chart is not redrawn here.
            viewer->pixmap = window->graph_pixmaps[graph];
            copy_graph_pixmap(viewer);
        }
}

void resize_graph_viewers(WorkbookWindow* window, int graph) {
    if (!window) return;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number == graph) {
            int width = 1, height = 1;
            // The size passed on is the one already stored, so resize_graph_window stores nothing
            // and marks nothing changed; it only fits the viewer and redraws it.
            graph_pixel_size(window->workbook, graph, &width, &height);
            resize_graph_window(viewer, height, width);
        }
}

// ---- editors ----

int graph_editors_modified(WorkbookWindow* window) { return count_modified_graph_editors(window, nullptr) > 0; }

int count_modified_graph_editors(WorkbookWindow* window, GraphWindow** first) {
    if (first) *first = nullptr;
    int count = 0;
    if (!window) return 0;
    // The counter is raised only after the other tests pass, and its old value is 0 just once.
    // With slots 0 and 2 modified the result is 2 and first receives slot 0; a null first still
    // leaves the count right.
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0 && editor->modified && count++ == 0 && first) *first = editor;
    return count;
}

void mark_graph_edits_discarded(WorkbookWindow* window) {
    if (!window) return;
    // A further edit sets modified back to 1, which graph_editors_changed_since_discard tells
    // apart from this mark. That way changes made after the user agreed to discard are noticed.
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0 && editor->modified) editor->modified = MODIFIED_DISCARDED;
}

int graph_editors_changed_since_discard(WorkbookWindow* window) {
    if (!window) return 0;
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0 && editor->modified && editor->modified != MODIFIED_DISCARDED)
            return 1;
    return 0;
}

// Puts unsaved edits into the workbook without asking and reports each one on stderr. The editors
// stay open.
void rescue_graph_edits(WorkbookWindow* window) {
    if (!window) return;
    for (GraphWindow* gw : window->graph_editors) {
        if (!gw || !gw->graph_number || !gw->modified) continue;
        const int workbook = workbook_of(gw);
        const char* named = get_graph_name(workbook, gw->graph_number);
        const std::string name = named ? named : "";
        // An edit with no target gets a new workbook slot. If there is none, its loss is reported
        // under the graph's name and the loop goes on to the next editor.
        const int target = gw->target_number ? gw->target_number : new_graph(workbook);
        char line[4096];
        if (!target) {
            expand_message(line, sizeof line, RESCUE_GRAPH_EDIT_LOST, name.c_str(), 0);
        } else {
            copy_graph(workbook, gw->graph_number, workbook, target);
            // With the target recorded and modified cleared, a second call finds nothing to save
            // and takes no further slot.
            gw->target_number = target;
            gw->modified = 0;
            mark_workbook_modified(workbook);
            expand_message(line, sizeof line, RESCUE_GRAPH_EDIT, name.c_str(), 0);
        }
        fprintf(stderr, "%s\n", charset_to_locale(line).c_str());
    }
    fflush(stderr);
}

void mark_graph_window_modified(GraphWindow* gw) {
    if (gw) gw->modified = 1;
}

int open_graph_editor(int workbook, int graph) {
    // 1.
    if (graph < 1 || graph > MAX_GRAPHS || !graph_by_number(workbook, graph)) return 0;
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return 0;
    // 2.
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0 && editor->target_number == graph) return 1;
    // 3.
    return edit_graph_in_new_editor(window, graph);
}

int edit_graph_in_new_editor(WorkbookWindow* window, int graph) {
    // The window must not be null. Other editors with the same target are not looked for;
    // open_graph_editor does that.
    const int workbook = window->workbook;
    if (graph < 1 || graph > MAX_GRAPHS || !graph_by_number(workbook, graph)) return 0;
    // The record is taken before the scratch slot. If no slot is left, the record still has graph
    // number 0 and stays free, so nothing has to be undone.
    GraphWindow* gw = new_graph_editor_window(window);
    if (!gw) return 0;
    // With all scratch slots taken no editor opens.
    const int scratch = new_session_graph(workbook);
    if (!scratch) {
        ring_bell();
        return 0;
    }
    gw->graph_number = scratch;
    gw->target_number = graph;
    gw->modified = 0;
    // The copy must be in place before the window opens, since opening reads the graph's name and
    // size.
    copy_graph(workbook, graph, workbook, scratch);
    open_graph_window(gw);
    XFlush(XtDisplay(gw->shell));
    return 1;
}

// ---- naming and saving ----

void show_graph_name_prompt(GraphWindow* gw) {
    if (!gw || !gw->graph_name_prompt) return;
    Widget prompt = *static_cast<Widget*>(gw->graph_name_prompt);
    Widget text = XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT);
    const char* name = get_graph_name(workbook_of(gw), gw->graph_number);
    set_widget_text(text, name);
    // The cursor goes to the end of the present name, ready for the user to extend it.
    XmTextFieldSetInsertionPosition(text, XmTextFieldGetLastPosition(text));
    XtManageChild(prompt);
}

void show_graph_save_question(GraphWindow* gw) {
    if (!gw || !gw->save_question) return;
    gw->pending_action = GRAPH_PENDING_CLOSE;
    XtManageChild(gw->save_question);
}

int save_graph_as(GraphWindow* gw, const char* name) {
    if (!gw || !gw->graph_number) return 0;
    const int workbook = workbook_of(gw);
    // A new slot is taken even when the editor already has a target, so the graph saved earlier is
    // left as it was.
    const int target = new_graph(workbook);
    if (!target) {
        // Every workbook slot is taken: the window, its graph and its
        // modified switch stay as they are.
        report_error(workbook, 1000, REPORT_DIALOG, message_text(GR_EDIT_GRAPH), QL3_BAD_GRAPH_INDEX, nullptr);
        return 0;
    }
    // The name goes on the scratch graph first, so that the copy below carries it into the
    // workbook. A null or empty name becomes "Untitled".
    set_graph_name(workbook, gw->graph_number, name && *name ? name : "Untitled");
    // From now on File > Save writes to the new graph.
    gw->target_number = target;
    copy_graph(workbook, gw->graph_number, workbook, target);
    refresh_graph_pixmap(gw->owner, target);
    if (gw->pending_action == GRAPH_PENDING_CLOSE) {
        delete_graph(workbook, gw->graph_number);
        close_graph_window(gw);
    } else {
        // The window stays open on its scratch graph, so its title has to follow the new name.
        set_shell_title(gw->shell, get_graph_name(workbook, gw->graph_number));
        gw->modified = 0;
    }
    mark_workbook_modified(workbook);
    return 1;
}

void save_graph_window(GraphWindow* gw) {
    if (!gw || !gw->graph_number) return;
    const int workbook = workbook_of(gw);
    if (gw->target_number) {
        copy_graph(workbook, gw->graph_number, workbook, gw->target_number);
        refresh_graph_pixmap(gw->owner, gw->target_number);
        gw->modified = 0;
    } else {
        // Replaces a close request that an earlier save question may have left, so that
        // save_graph_as keeps the window open.
        gw->pending_action = GRAPH_PENDING_KEEP;
        show_graph_name_prompt(gw);
    }
    mark_workbook_modified(workbook);
}
