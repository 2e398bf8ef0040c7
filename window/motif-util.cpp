#include "window/motif-util.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/cursorfont.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/MenuShell.h>
#include <Xm/MessageB.h>
#include <Xm/PrimitiveP.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/SelectioB.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "chartwin/graph_window.h"
#include "dialogs/editmenu.h"
#include "dialogs/formatmenu.h"
#include "model/cell.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/settings.h"
#include "model/undo.h"
#include "window/Tabs.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/toolbar.h"
#include "window/view.h"

// ---------------------------------------------------------------------------
// Cursors and focus

namespace {

// The busy cursor's images, 16 by 16: '#' is a black pixel of the cursor,
// '.' a white one inside the mask, a blank lies outside the mask.
const char* const hourglass_image[16] = {
    "################",
    "################",
    " #............# ",
    " #............# ",
    " ##..........## ",
    "  ##........##  ",
    "   ##......##   ",
    "    ##....##    ",
    "    ##.##.##    ",
    "   ##..##..##   ",
    "  ##..####..##  ",
    " ##..######..## ",
    " #..########..# ",
    " #############. ",
    "################",
    "################",
};

Cursor g_busy_cursor = None;
Cursor g_crosshair_cursor = None;
// How many "on" calls of set_busy_cursor each window slot still owes an "off".
int g_busy_depth[MAX_WINDOWS];

Display* toolkit_display() {
    Widget top = top_level_shell();
    return top ? XtDisplay(top) : nullptr;
}

// The XBM bytes of the image: with solid, every non-blank pixel is set (the
// mask); otherwise only the '#' pixels.
void image_bits(unsigned char bits[32], bool solid) {
    memset(bits, 0, 32);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            char c = hourglass_image[row][column];
            if (c == '#' || (solid && c != ' ')) bits[row * 2 + column / 8] |= static_cast<unsigned char>(1 << (column % 8));
        }
}

void define_on(Widget widget, Cursor cursor) {
    if (!widget || !XtIsRealized(widget)) return;
    if (cursor != None)
        XDefineCursor(XtDisplay(widget), XtWindow(widget), cursor);
    else
        XUndefineCursor(XtDisplay(widget), XtWindow(widget));
}

void define_on_graph_windows(WorkbookWindow* window, Cursor cursor) {
    for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i) {
        if (window->graph_viewers[i]) define_on(window->graph_viewers[i]->shell, cursor);
        if (window->graph_editors[i]) define_on(window->graph_editors[i]->shell, cursor);
    }
}

}  // namespace

Cursor make_busy_cursor() {
    if (g_busy_cursor != None) return g_busy_cursor;
    Display* display = toolkit_display();
    if (!display) return None;
    unsigned char source_bits[32], mask_bits[32];
    image_bits(source_bits, false);
    image_bits(mask_bits, true);
    Window root = DefaultRootWindow(display);
    Pixmap source = XCreateBitmapFromData(display, root, reinterpret_cast<char*>(source_bits), 16, 16);
    Pixmap mask = XCreateBitmapFromData(display, root, reinterpret_cast<char*>(mask_bits), 16, 16);
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    XColor black = {}, white = {};
    black.pixel = BlackPixel(display, DefaultScreen(display));
    white.pixel = WhitePixel(display, DefaultScreen(display));
    XQueryColor(display, colormap, &black);
    XQueryColor(display, colormap, &white);
    g_busy_cursor = XCreatePixmapCursor(display, source, mask, &black, &white, 7, 7);
    XFreePixmap(display, source);
    XFreePixmap(display, mask);
    return g_busy_cursor;
}

void define_window_cursor(WorkbookWindow* window, Cursor cursor) {
    if (!window) return;
    define_on(window->shell, cursor);
    for (int n = 1; n < MAX_VIEWS; ++n)
        if (window->views[n]) define_on(window->views[n]->shell, cursor);
    define_on_graph_windows(window, cursor);
}

void set_busy_cursor(WorkbookWindow* window, int on) {
    if (!window || !window->shell) return;
    int* depth = window->slot >= 0 && window->slot < MAX_WINDOWS ? &g_busy_depth[window->slot] : nullptr;
    if (on) {
        if (depth) ++*depth;
        // Defined again on every call, so that windows opened meanwhile get it too.
        define_window_cursor(window, make_busy_cursor());
    } else {
        if (depth && *depth > 0) --*depth;
        if (!depth || *depth == 0) define_window_cursor(window, None);
    }
    XFlush(XtDisplay(window->shell));
}

void reset_graph_window_cursors(WorkbookWindow* window) {
    if (window) define_on_graph_windows(window, None);
}

void set_crosshair_cursor(GraphWindow* graph_window) {
    if (!graph_window || !graph_window->drawingArea || !XtIsRealized(graph_window->drawingArea)) return;
    Display* display = XtDisplay(graph_window->drawingArea);
    if (g_crosshair_cursor == None) g_crosshair_cursor = XCreateFontCursor(display, XC_crosshair);
    XDefineCursor(display, XtWindow(graph_window->drawingArea), g_crosshair_cursor);
}

void give_window_the_keyboard(Widget widget, int revert_to) {
    if (!widget || !XtIsRealized(widget)) return;
    Display* display = XtDisplay(widget);
    Window window = XtWindowOfObject(widget);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    XSetInputFocus(display, window, revert_to, XtLastTimestampProcessed(display));
}

void set_keyboard_focus(Widget widget) {
    if (!widget) return;
    XmProcessTraversal(widget, XmTRAVERSE_CURRENT);
    give_window_the_keyboard(widget, RevertToNone);
}

void activate_view(SheetView* view) {
    if (!view) return;
    make_view_active(view);
    set_keyboard_focus(view->form);
}

int widget_depth(Widget widget) {
    if (!widget) return 0;
    if (XtIsRealized(widget)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(XtDisplayOfObject(widget), XtWindowOfObject(widget), &attributes))
            return attributes.depth;
    }
    Widget holder = XtIsWidget(widget) ? widget : XtParent(widget);
    int depth = 0;
    XtVaGetValues(holder, XmNdepth, &depth, nullptr);
    return depth;
}

void window_ring_bell() {
    Display* display = toolkit_display();
    if (display) XBell(display, 0);
}

void set_sensitive(Widget widget, int on) {
    if (widget) XtSetSensitive(widget, on ? True : False);
}

void set_widget_background(Widget widget, Pixel pixel) {
    if (widget) XtVaSetValues(widget, XmNbackground, pixel, nullptr);
}

Pixel widget_background(Widget widget) {
    Pixel pixel = 0;
    if (widget) XtVaGetValues(widget, XmNbackground, &pixel, nullptr);
    return pixel;
}

// ---------------------------------------------------------------------------
// Widget builders

namespace {

// name followed by suffix, cut to the buffer.
const char* suffixed_name(char* buffer, const char* name, const char* suffix) {
    snprintf(buffer, WIDGET_NAME_BUFFER_SIZE, "%s%s", name ? name : "", suffix);
    return buffer;
}

Widget manage_with_callback(Widget widget, const char* callback_name, XtCallbackProc callback, XtPointer data) {
    if (callback) XtAddCallback(widget, callback_name, callback, data);
    XtManageChild(widget);
    return widget;
}

}  // namespace

Widget create_push_gadget(Widget parent, const char* name, XtCallbackProc callback, XtPointer data) {
    Widget gadget = XmCreatePushButtonGadget(parent, const_cast<char*>(name), nullptr, 0);
    return manage_with_callback(gadget, XmNactivateCallback, callback, data);
}

Widget create_push_button(Widget parent, const char* name, XtCallbackProc callback, XtPointer data) {
    Widget button = XmCreatePushButton(parent, const_cast<char*>(name), nullptr, 0);
    return manage_with_callback(button, XmNactivateCallback, callback, data);
}

Widget create_toggle_gadget(Widget parent, const char* name, XtCallbackProc callback, XtPointer data) {
    Widget gadget = XmCreateToggleButtonGadget(parent, const_cast<char*>(name), nullptr, 0);
    return manage_with_callback(gadget, XmNvalueChangedCallback, callback, data);
}

Widget create_separator_gadget(Widget parent) {
    Widget separator = XmCreateSeparatorGadget(parent, const_cast<char*>("separator"), nullptr, 0);
    XtManageChild(separator);
    return separator;
}

Widget create_cascade_menu(Widget parent, Widget* cascade, const char* name) {
    char buffer[WIDGET_NAME_BUFFER_SIZE];
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char*>(suffixed_name(buffer, name, "PD")), nullptr, 0);
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, pulldown);
    Widget button = XmCreateCascadeButton(parent, const_cast<char*>(suffixed_name(buffer, name, "B")), args, 1);
    XtManageChild(button);
    if (cascade) *cascade = button;
    return pulldown;
}

Widget create_option_menu(Widget parent, Widget* pulldown, const char* name) {
    char buffer[WIDGET_NAME_BUFFER_SIZE];
    Widget pane = XmCreatePulldownMenu(parent, const_cast<char*>(suffixed_name(buffer, name, "PD")), nullptr, 0);
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, pane);
    Widget option_menu = XmCreateOptionMenu(parent, const_cast<char*>(suffixed_name(buffer, name, "OM")), args, 1);
    XtManageChild(option_menu);
    if (pulldown) *pulldown = pane;
    return option_menu;
}

Widget create_option_menu(Widget parent, const char* name, Widget* pulldown) {
    return create_option_menu(parent, pulldown, name);
}

void keep_line_keys_in_field(Widget field) {
    // A selection box gives Home and End to its list; in a field that is
    // typed into they go to the start and the end of the text.
    static XtTranslations line_keys = nullptr;
    if (!field) return;
    if (!line_keys)
        line_keys = XtParseTranslationTable(":<Key>osfBeginLine: beginning-of-line()\n"
                                            ":<Key>osfEndLine: end-of-line()");
    XtOverrideTranslations(field, line_keys);
}

namespace {

// A text widget the user can type into now: managed (with every parent up
// to the dialog), sensitive, editable and taking the keyboard.
bool typable_text(Widget widget, Widget dialog) {
    if (!widget || !(XmIsTextField(widget) || XmIsText(widget)) || !XtIsSensitive(widget)) return false;
    for (Widget w = widget; w && w != dialog; w = XtParent(w))
        if (!XtIsManaged(w)) return false;
    Boolean editable = False, traversal = False;
    XtVaGetValues(widget, XmNeditable, &editable, XmNtraversalOn, &traversal, nullptr);
    return editable && traversal;
}

// The first such text field under parent, in the order the dialog was built.
Widget first_text_field(Widget parent, Widget dialog) {
    if (typable_text(parent, dialog)) return parent;
    if (!XtIsComposite(parent)) return nullptr;
    const CompositeWidget composite = reinterpret_cast<CompositeWidget>(parent);
    for (Cardinal i = 0; i < composite->composite.num_children; ++i)
        if (Widget found = first_text_field(composite->composite.children[i], dialog)) return found;
    return nullptr;
}

}  // namespace

Widget dialog_of_shell(Widget shell) {
    if (!shell || !XtIsComposite(shell)) return nullptr;
    const CompositeWidget composite = reinterpret_cast<CompositeWidget>(shell);
    return composite->composite.num_children > 0 ? composite->composite.children[0] : nullptr;
}

Widget dialog_start_field(Widget dialog) {
    if (!dialog || !XmIsManager(dialog)) return nullptr;
    Widget initial = nullptr;
    XtVaGetValues(dialog, XmNinitialFocus, &initial, nullptr);
    return typable_text(initial, dialog) ? initial : first_text_field(dialog, dialog);
}

Widget* create_prompt_dialog(Widget parent, const char* name, XtCallbackProc callback, XtPointer data) {
    Arg args[1];
    XtSetArg(args[0], XmNautoUnmanage, False);
    Widget dialog = XmCreatePromptDialog(parent, const_cast<char*>(name), args, 1);
    keep_line_keys_in_field(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtManageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON));
    if (callback) {
        XtAddCallback(dialog, XmNcancelCallback, callback, data);
        XtAddCallback(dialog, XmNhelpCallback, callback, data);
        XtAddCallback(dialog, XmNokCallback, callback, data);
        XtAddCallback(dialog, XmNapplyCallback, callback, data);
    }
    // Left unmanaged: the dialog's opener fills it, then shows it.
    auto* holder = static_cast<Widget*>(QLmalloc(sizeof(Widget)));
    *holder = dialog;
    return holder;
}

void set_option_menu_choice(Widget option_menu, Widget button) {
    if (option_menu) XtVaSetValues(option_menu, XmNmenuHistory, button, nullptr);
}

Widget option_menu_choice(Widget option_menu) {
    Widget button = nullptr;
    if (option_menu) XtVaGetValues(option_menu, XmNmenuHistory, &button, nullptr);
    return button;
}

void set_shell_title(Widget shell, const char* text) {
    if (!shell) return;
    const std::string shown = text_for_widget(visible_text(text ? text : "", false));
    XtVaSetValues(shell, XmNtitle, shown.c_str(), XmNiconName, shown.c_str(), nullptr);
}

void set_shell_title_to_path(Widget shell, const char* path) {
    if (!shell) return;
    // A control character in a file's name would end the title there.
    const std::string shown = visible_text(path ? path : "", false);
    XtVaSetValues(shell, XmNtitle, shown.c_str(), XmNiconName, shown.c_str(), nullptr);
}

void set_dialog_title(Widget dialog, const char* text) {
    if (!dialog) return;
    XmString title = compound_string_of(text);
    XtVaSetValues(dialog, XmNdialogTitle, title, nullptr);
    XmStringFree(title);
}

void fit_dialog_to_title(Widget dialog) {
    if (!dialog) return;
    // The window manager's title font is not known here: the title in the
    // dialog's own font with a quarter more, and room for the frame's
    // menu, minimize, maximize and close buttons.
    constexpr int TITLE_BAR_BUTTONS = 110;
    XmString title = nullptr;
    XmRenderTable table = nullptr;
    XtVaGetValues(dialog, XmNdialogTitle, &title, XmNlabelRenderTable, &table, nullptr);
    if (!title) return;
    const int needed = table ? XmStringWidth(table, title) * 5 / 4 + TITLE_BAR_BUTTONS : 0;
    XmStringFree(title);
    XtWidgetGeometry preferred = {};
    XtQueryGeometry(dialog, nullptr, &preferred);
    const int width = std::max<int>(needed, (preferred.request_mode & CWWidth) ? preferred.width : 0);
    if (width <= 0) return;
    XtVaSetValues(dialog, XmNresizePolicy, XmRESIZE_GROW, XmNwidth, static_cast<Dimension>(width), nullptr);
}

ShellPlace place_of_shell(Widget shell) {
    ShellPlace place = {};
    Display* display = XtDisplay(shell);
    const Window window = XtWindow(shell);
    Window frame = window;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, frame, &root, &parent, &children, &count)) return place;
        if (children) XFree(children);
        if (!parent || parent == root) break;
        frame = parent;
    }
    XWindowAttributes outer, inner;
    if (!XGetWindowAttributes(display, frame, &outer) || !XGetWindowAttributes(display, window, &inner)) return place;
    place.frame_x = outer.x;
    place.frame_y = outer.y;
    place.border = outer.border_width;
    if (frame == window) return place;
    place.framed = true;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, frame, 0, 0, &x, &y, &child);
    const int inner_width = inner.width + 2 * inner.border_width, inner_height = inner.height + 2 * inner.border_width;
    place.left = x + outer.border_width;
    place.top = y + outer.border_width;
    place.right = std::max(outer.width - x - inner_width, 0) + outer.border_width;
    place.bottom = std::max(outer.height - y - inner_height, 0) + outer.border_width;
    return place;
}

namespace {

// The frame a dialog shell has or is about to get: its own once the window
// manager has put one around it, else the one of the nearest realized
// top-level shell above it (the window it belongs to), which a window
// manager gives its dialogs as well.
ShellPlace frame_of_dialog(Widget shell) {
    ShellPlace own = {};
    if (XtIsRealized(shell)) own = place_of_shell(shell);
    if (own.framed) return own;
    for (Widget above = XtParent(shell); above; above = XtParent(above)) {
        if (!XtIsShell(above) || !XtIsRealized(above)) continue;
        ShellPlace owner = place_of_shell(above);
        if (!owner.framed) break;
        own.border = owner.border;
        own.left = owner.left;
        own.right = owner.right;
        own.top = owner.top;
        own.bottom = owner.bottom;
        break;
    }
    return own;
}

int preferred_width(Widget widget) {
    XtWidgetGeometry wanted = {};
    XtQueryGeometry(widget, nullptr, &wanted);
    return (wanted.request_mode & CWWidth) ? wanted.width : widget->core.width;
}

int preferred_height(Widget widget) {
    XtWidgetGeometry wanted = {};
    XtQueryGeometry(widget, nullptr, &wanted);
    return (wanted.request_mode & CWHeight) ? wanted.height : widget->core.height;
}

void set_widget_size(Widget widget, int width, int height) {
    XtVaSetValues(widget, XmNwidth, static_cast<Dimension>(std::max(width, 1)), XmNheight,
                  static_cast<Dimension>(std::max(height, 1)), nullptr);
}

// The dialog's work area made by create_scrolled_body, or null.
Widget scrolled_body_of(Widget dialog) {
    if (!XtIsComposite(dialog)) return nullptr;
    const CompositeWidget composite = reinterpret_cast<CompositeWidget>(dialog);
    for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
        Widget child = composite->composite.children[i];
        if (!XmIsScrolledWindow(child) || !XtIsManaged(child)) continue;
        unsigned char policy = XmAPPLICATION_DEFINED;
        XtVaGetValues(child, XmNscrollingPolicy, &policy, nullptr);
        if (policy == XmAUTOMATIC) return child;
    }
    return nullptr;
}

// The scrolled body as large as its contents, where the dialog then still
// fits into the room (the shell's size on the screen), else as large as
// the room leaves it: the contents scroll.
void fit_scrolled_body(Widget dialog, Widget scroller, int room_width, int room_height) {
    Widget clip = nullptr, body = nullptr, vertical = nullptr, horizontal = nullptr;
    XtVaGetValues(scroller, XmNclipWindow, &clip, XmNworkWindow, &body, XmNverticalScrollBar, &vertical,
                  XmNhorizontalScrollBar, &horizontal, nullptr);
    if (!clip || !body) return;
    const int body_width = preferred_width(body), body_height = preferred_height(body);
    // The scroller's edges around its clip window, measured where no scroll
    // bar is needed: at the body's size with room to spare for both bars.
    Dimension spacing = 0, shadow = 0;
    XtVaGetValues(scroller, XmNspacing, &spacing, XmNshadowThickness, &shadow, nullptr);
    const int spare = 2 * ((vertical ? vertical->core.width : 0) + (horizontal ? horizontal->core.height : 0) +
                           spacing + shadow);
    set_widget_size(scroller, body_width + spare, body_height + spare);
    const int edge_width = scroller->core.width - clip->core.width;
    const int edge_height = scroller->core.height - clip->core.height;
    // What the dialog has around its work area.
    const int around_width = preferred_width(dialog) - scroller->core.width;
    const int around_height = preferred_height(dialog) - scroller->core.height;
    const int most_width = room_width - around_width, most_height = room_height - around_height;
    int width = std::min(body_width + edge_width, most_width);
    int height = std::min(body_height + edge_height, most_height);
    set_widget_size(scroller, width, height);
    // A scroll bar that came takes its thickness from the clip window: the
    // scroller grows by as much the other way where there is room, so that
    // one direction scrolls, not both.
    if (clip->core.width < body_width) width = std::min(width + body_width - clip->core.width, most_width);
    if (clip->core.height < body_height) height = std::min(height + body_height - clip->core.height, most_height);
    if (width != scroller->core.width || height != scroller->core.height) set_widget_size(scroller, width, height);
}

}  // namespace

bool screen_room_of_shell(Widget shell, int* width, int* height) {
    if (!shell) return false;
    Screen* screen = XtScreen(shell);
    const ShellPlace frame = frame_of_dialog(shell);
    const int border = shell->core.border_width;
    *width = WidthOfScreen(screen) - frame.left - frame.right - 2 * border;
    *height = HeightOfScreen(screen) - frame.top - frame.bottom - 2 * border;
    return *width > 0 && *height > 0;
}

void fit_dialog_to_screen(Widget shell) {
    if (!shell || shell->core.being_destroyed || !XtIsComposite(shell)) return;
    Widget dialog = dialog_of_shell(shell);
    Screen* screen = XtScreen(shell);
    const ShellPlace frame = frame_of_dialog(shell);
    const int border = shell->core.border_width;
    // What the screen holds of the shell itself once the frame is around it.
    int room_width = 0, room_height = 0;
    if (!screen_room_of_shell(shell, &room_width, &room_height)) return;
    if (Widget scroller = dialog ? scrolled_body_of(dialog) : nullptr)
        fit_scrolled_body(dialog, scroller, room_width, room_height);
    const int width = std::min<int>(shell->core.width, room_width);
    const int height = std::min<int>(shell->core.height, room_height);
    if (width != shell->core.width || height != shell->core.height) set_widget_size(shell, width, height);
    // The whole frame stays on the screen. A window about to be mapped is
    // placed with the frame's outer corner where the shell asks to be (its
    // gravity is the north-west one); a mapped one that moves takes the
    // position for the corner inside the frame's border, which a dialog
    // popping up is not yet.
    const int frame_width = frame.left + width + 2 * border + frame.right;
    const int frame_height = frame.top + height + 2 * border + frame.bottom;
    const int x = std::max(std::min<int>(shell->core.x, WidthOfScreen(screen) - frame_width), 0);
    const int y = std::max(std::min<int>(shell->core.y, HeightOfScreen(screen) - frame_height), 0);
    if (x != shell->core.x || y != shell->core.y)
        XtVaSetValues(shell, XmNx, static_cast<Position>(x), XmNy, static_cast<Position>(y), nullptr);
}

namespace {

// A field that Tab moves to out of sight of a scrolled body is scrolled
// into it (the keyboard would pass over it otherwise).
void show_obscured_field(Widget scroller, XtPointer, XtPointer call_data) {
    constexpr Dimension MARGIN = 4;
    auto* data = static_cast<XmTraverseObscuredCallbackStruct*>(call_data);
    if (data && data->traversal_destination) XmScrollVisible(scroller, data->traversal_destination, MARGIN, MARGIN);
}

}  // namespace

Widget create_scrolled_body(Widget dialog, const char* name) {
    Widget scroller = XtVaCreateManagedWidget(name, xmScrolledWindowWidgetClass, dialog, XmNscrollingPolicy,
                                              XmAUTOMATIC, XmNscrollBarDisplayPolicy, XmAS_NEEDED, nullptr);
    XtAddCallback(scroller, XmNtraverseObscuredCallback, show_obscured_field, nullptr);
    return scroller;
}

XmString text_to_compound_string(const char* text) {
    XmString result = nullptr;
    const char* line = text;
    for (;;) {
        const char* end = line + strcspn(line, "\n\r");
        if (end > line) {
            size_t length = static_cast<size_t>(end - line);
            char* copy = static_cast<char*>(QLmalloc(length + 1));
            memcpy(copy, line, length);
            copy[length] = '\0';
            XmString part = compound_string_of(copy);
            QLfree(copy);
            result = result ? XmStringConcatAndFree(result, part) : part;
        }
        if (*end == '\0') break;
        // A line break starts a new line only when something other than
        // blanks follows it.
        const char* rest = end + 1;
        if (rest[strspn(rest, " ")] != '\0') {
            XmString separator = XmStringSeparatorCreate();
            result = result ? XmStringConcatAndFree(result, separator) : separator;
        }
        line = rest;
    }
    return result ? result : compound_string_of("");
}

namespace {

// The longest n such that shape(n) is at most width pixels wide; shape's
// width grows with n, and n runs from 0 to most.
template <typename Shape>
size_t longest_fitting(XmRenderTable table, int width, size_t most, Shape shape) {
    size_t low = 0, high = most;
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (text_width_in(table, shape(middle)) <= width) low = middle;
        else high = middle - 1;
    }
    return low;
}

// What a word may take in lines before its middle is left out.
constexpr int LONGEST_WORD_LINES = 3;
constexpr char WORD_GAP[] = "...";

// A word wider than a line broken into lines, every one but the last full.
// One that would take more than three lines keeps its head on the first,
// which ends in "...", and as much of its end as fills the other two: a
// path's end names the file, and what follows it is the reason.
std::vector<std::string> break_long_word(const std::string& word, XmRenderTable table, int width) {
    std::vector<std::string> lines;
    if (text_width_in(table, word) > width * LONGEST_WORD_LINES) {
        const size_t head = longest_fitting(table, width, word.size(), [&](size_t n) {
            return word.substr(0, n) + WORD_GAP;
        });
        lines.push_back(word.substr(0, head) + WORD_GAP);
        std::vector<std::string> tail;
        size_t end = word.size();
        for (int line = 1; line < LONGEST_WORD_LINES && end > head; ++line) {
            size_t piece = longest_fitting(table, width, end - head, [&](size_t n) {
                return word.substr(end - n, n);
            });
            if (piece == 0) piece = 1;  // a line holds at least one character
            tail.insert(tail.begin(), word.substr(end - piece, piece));
            end -= piece;
        }
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    }
    std::string rest = word;
    while (text_width_in(table, rest) > width) {
        size_t piece = longest_fitting(table, width, rest.size(), [&](size_t n) { return rest.substr(0, n); });
        if (piece == 0) piece = 1;
        lines.push_back(rest.substr(0, piece));
        rest.erase(0, piece);
    }
    lines.push_back(rest);
    return lines;
}

// One line of the text wrapped at its blanks.
void wrap_line(const std::string& line, XmRenderTable table, int width, std::string* out) {
    std::string current;
    size_t at = 0;
    while (at < line.size()) {
        const size_t blanks_end = line.find_first_not_of(' ', at);
        if (blanks_end == std::string::npos) break;
        const size_t word_end = std::min(line.find(' ', blanks_end), line.size());
        const std::string blanks = line.substr(at, blanks_end - at);
        const std::string word = line.substr(blanks_end, word_end - blanks_end);
        at = word_end;
        if (text_width_in(table, current + blanks + word) <= width) {
            current += blanks + word;
            continue;
        }
        if (!current.empty()) {
            *out += current + "\n";
            current.clear();
        }
        if (text_width_in(table, word) <= width) {
            current = word;
            continue;
        }
        std::vector<std::string> pieces = break_long_word(word, table, width);
        current = pieces.back();
        pieces.pop_back();
        for (const std::string& piece : pieces) *out += piece + "\n";
    }
    *out += current;
}

// Whether a file dialog of this run has had its directory set.
bool file_dialog_directory_set = false;

}  // namespace

void restart_file_dialog_directory() { file_dialog_directory_set = false; }

int text_width_in(XmRenderTable table, const std::string& text) {
    if (!table || text.empty()) return 0;
    XmString string = compound_string_of(text.c_str());
    const int width = XmStringWidth(table, string);
    XmStringFree(string);
    return width;
}

std::string wrap_text_to_width(const std::string& text, XmRenderTable table, int width) {
    if (!table || width <= 0) return text;
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t end = std::min(text.find_first_of("\n\r", at), text.size());
        wrap_line(text.substr(at, end - at), table, width, &out);
        if (end == text.size()) break;
        out += text[end];
        at = end + 1;
    }
    return out;
}

namespace {

// The most lines of a message that its dialog holds on the widget's screen
// with its frame, margins and button row (0: no limit known).
int message_line_limit(Widget widget, XmRenderTable table) {
    constexpr int DIALOG_ROOM = 160;
    if (!table) return 0;
    XmString line = compound_string_of("0");
    const int line_height = XmStringHeight(table, line);
    XmStringFree(line);
    if (line_height <= 0) return 0;
    return std::max(3, (HeightOfScreen(XtScreenOfObject(widget)) - DIALOG_ROOM) / line_height);
}

// A text of more lines than the most: its first lines, "..." for those
// left out and its last line (the last report of an action).
std::string cut_to_lines(const std::string& text, int most) {
    if (most < 3) return text;
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = std::min(text.find_first_of("\n\r", at), text.size());
        lines.push_back(text.substr(at, end - at));
        if (end == text.size()) break;
        at = end + 1;
    }
    if (lines.size() <= static_cast<size_t>(most)) return text;
    std::string kept;
    for (int i = 0; i < most - 2; ++i) kept += lines[static_cast<size_t>(i)] + "\n";
    return kept + WORD_GAP + "\n" + lines.back();
}

}  // namespace

int message_width_limit(Widget widget, XmRenderTable table) {
    // The frame, the dialog's symbol and its margins.
    constexpr int DIALOG_ROOM = 160;
    constexpr int LINE_CHARACTERS = 100;
    const int screen = WidthOfScreen(XtScreenOfObject(widget)) - DIALOG_ROOM;
    const int characters = table ? LINE_CHARACTERS * text_width_in(table, "0") : screen;
    return std::max(1, std::min(screen, characters > 0 ? characters : screen));
}

void set_file_dialog_pattern(Widget dialog, const char* pattern) {
    if (!dialog) return;
    XmString pattern_string = XmStringCreateLocalized(const_cast<char*>(pattern ? pattern : "*"));
    XmString directory = nullptr;
    if (!file_dialog_directory_set) {
        file_dialog_directory_set = true;
        Settings* settings = settings_record();
        if (settings->baseDirectory && *settings->baseDirectory)
            directory = XmStringCreateLocalized(settings->baseDirectory);
        settings->baseDirectory = nullptr;  // used once
    }
    if (directory)
        XtVaSetValues(dialog, XmNdirectory, directory, XmNpattern, pattern_string, nullptr);
    else
        XtVaSetValues(dialog, XmNpattern, pattern_string, nullptr);
    XmFileSelectionDoSearch(dialog, nullptr);
    XmStringFree(pattern_string);
    if (directory) XmStringFree(directory);
}

// ---------------------------------------------------------------------------
// Windows and the dialogs shown over them

namespace {

Widget shell_of(Widget widget) {
    while (widget && !XtIsShell(widget)) widget = XtParent(widget);
    return widget;
}

// Whether one of the shell's children is managed: a dialog shell is up
// while its dialog is.
bool shell_dialog_up(Widget shell) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XtIsManaged(children[i])) return true;
    return false;
}

// A dialog up in the shell comes to the top of the stack (through the
// window manager, which keeps it above what it is transient for).
void raise_shown_dialog(Widget dialog_shell) {
    if (dialog_shell && XtIsRealized(dialog_shell) && !dialog_shell->core.being_destroyed &&
        shell_dialog_up(dialog_shell))
        XRaiseWindow(XtDisplay(dialog_shell), XtWindow(dialog_shell));
}

// The shell of the dialog the user is acting in: the dialog shell whose
// window received the event being handled (a press of its Apply, the Return
// in its field, a move of its scale), while that dialog is up. Null when
// the event went to a main window, a graph window or a menu, or when the
// press closed its dialog.
Widget acting_dialog_shell(WorkbookWindow* window) {
    Display* display = XtDisplay(window->shell);
    XEvent* event = XtLastEventProcessed(display);
    if (!event || event->xany.window == None) return nullptr;
    Widget widget = shell_of(XtWindowToWidget(display, event->xany.window));
    if (!widget || !XmIsDialogShell(widget) || !XtIsRealized(widget) || widget->core.being_destroyed) return nullptr;
    if (window->messageDialog && widget == XtParent(window->messageDialog)) return nullptr;
    return shell_dialog_up(widget) ? widget : nullptr;
}

// A window of its own, as opposed to a dialog: a main window, an extra
// view (which lies in a dialog shell) or a graph window.
bool is_window_shell(Widget shell) { return !XmIsDialogShell(shell) || view_of_shell(shell); }

// The shell a dialog shell belongs to: the one its dialog was made on.
Widget owning_shell(Widget dialog_shell) { return shell_of(XtParent(dialog_shell)); }

// What a dialog shell is shown over: the shell it is transient for, else
// the one it belongs to.
Widget shown_over(Widget dialog_shell) {
    Widget over = nullptr;
    XtVaGetValues(dialog_shell, XmNtransientFor, &over, nullptr);
    return over ? over : owning_shell(dialog_shell);
}

bool shell_on_screen(Widget shell) {
    if (!XtIsRealized(shell) || shell->core.being_destroyed) return false;
    if (!is_window_shell(shell))
        return reinterpret_cast<ShellWidget>(shell)->shell.popped_up && shell_dialog_up(shell);
    XWindowAttributes attributes;
    return XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &attributes) && attributes.map_state == IsViewable;
}

// The window a shell belongs to: the shell itself when it is a window; for
// a menu the window it was posted from; for a dialog the window it shows
// over. Null when that window is not on the screen.
Widget window_of_shell(Widget shell) {
    // A menu posted from a dialog's option menu, over a dialog over a window.
    for (int step = 0; shell && step < 8; ++step) {
        if (shell->core.being_destroyed) return nullptr;
        if (XmIsMenuShell(shell)) {
            const CompositeWidget menu_shell = reinterpret_cast<CompositeWidget>(shell);
            Widget menu = menu_shell->composite.num_children > 0 ? menu_shell->composite.children[0] : nullptr;
            Widget posted_from = menu && XmIsRowColumn(menu) ? XmGetPostedFromWidget(menu) : nullptr;
            shell = posted_from ? shell_of(posted_from) : nullptr;
        } else if (is_window_shell(shell)) {
            return shell_on_screen(shell) ? shell : nullptr;
        } else {
            shell = shown_over(shell);
        }
    }
    return nullptr;
}

void window_under_dialog_goes(Widget window, XtPointer client_data, XtPointer);
void window_under_dialog_unmapped(Widget window, XtPointer client_data, XEvent* event, Boolean*);
void dialog_over_window_destroyed(Widget dialog_shell, XtPointer, XtPointer);

// Follows the shell a dialog shell was put over: when it goes down, away or
// off the screen, so does the hint.
void watch_window_under_dialog(Widget over, Widget dialog_shell, bool watch) {
    if (watch) {
        XtAddCallback(over, XmNdestroyCallback, window_under_dialog_goes, dialog_shell);
        XtAddCallback(over, XtNpopdownCallback, window_under_dialog_goes, dialog_shell);
        XtAddEventHandler(over, StructureNotifyMask, False, window_under_dialog_unmapped, dialog_shell);
        XtAddCallback(dialog_shell, XmNdestroyCallback, dialog_over_window_destroyed, nullptr);
    } else {
        XtRemoveCallback(over, XmNdestroyCallback, window_under_dialog_goes, dialog_shell);
        XtRemoveCallback(over, XtNpopdownCallback, window_under_dialog_goes, dialog_shell);
        XtRemoveEventHandler(over, StructureNotifyMask, False, window_under_dialog_unmapped, dialog_shell);
        XtRemoveCallback(dialog_shell, XmNdestroyCallback, dialog_over_window_destroyed, nullptr);
    }
}

// The shell a dialog was put over goes (a dialog closes, a graph window
// is closed or destroyed): the dialog goes over the window that shell was
// over, if it is on the screen, else back over its own. Left over a window
// that is gone, the window manager would let another window cover it. A
// report up is raised, so that the window manager stacks it anew (see
// put_message_dialog_over).
void window_under_dialog_gone(Widget dialog_shell, Widget gone) {
    if (dialog_shell->core.being_destroyed) return;
    Widget over = nullptr;
    XtVaGetValues(dialog_shell, XmNtransientFor, &over, nullptr);
    if (over != gone) return;
    Widget next = gone->core.being_destroyed || is_window_shell(gone) ? nullptr : window_of_shell(shown_over(gone));
    put_dialog_over(dialog_shell, next);
    if (is_report_shell(dialog_shell)) raise_shown_dialog(dialog_shell);
}

void window_under_dialog_goes(Widget window, XtPointer client_data, XtPointer) {
    window_under_dialog_gone(static_cast<Widget>(client_data), window);
}

void window_under_dialog_unmapped(Widget window, XtPointer client_data, XEvent* event, Boolean*) {
    if (event && event->type == UnmapNotify) window_under_dialog_gone(static_cast<Widget>(client_data), window);
}

void dialog_over_window_destroyed(Widget dialog_shell, XtPointer, XtPointer) {
    Widget over = nullptr;
    XtVaGetValues(dialog_shell, XmNtransientFor, &over, nullptr);
    if (over && over != owning_shell(dialog_shell) && !over->core.being_destroyed)
        watch_window_under_dialog(over, dialog_shell, false);
}

}  // namespace

Widget window_acted_in(Display* display) {
    XEvent* event = display ? XtLastEventProcessed(display) : nullptr;
    if (!event || event->xany.window == None) return nullptr;
    return window_of_shell(shell_of(XtWindowToWidget(display, event->xany.window)));
}

bool is_report_shell(Widget shell) {
    const WorkbookWindow* window = shell ? window_of_widget(XtParent(shell)) : nullptr;
    return window && window->messageDialog && XtParent(window->messageDialog) == shell;
}

bool is_save_question_shell(Widget shell) {
    const WorkbookWindow* window = shell ? window_of_widget(XtParent(shell)) : nullptr;
    return window && window->saveOrNot && XtParent(window->saveOrNot) == shell;
}

void put_dialog_over(Widget dialog_shell, Widget over) {
    Widget own = owning_shell(dialog_shell);
    if (!over || over == dialog_shell) over = own;
    Widget current = nullptr;
    XtVaGetValues(dialog_shell, XmNtransientFor, &current, nullptr);
    if (current == over) return;
    if (current && current != own && !current->core.being_destroyed)
        watch_window_under_dialog(current, dialog_shell, false);
    XtVaSetValues(dialog_shell, XmNtransientFor, over, nullptr);
    if (over != own) watch_window_under_dialog(over, dialog_shell, true);
}

// ---------------------------------------------------------------------------
// Messages

void set_message_line(WorkbookWindow* window, const char* text) {
    if (!window || !window->messageText) return;
    set_widget_text(window->messageText, visible_text(text ? text : "", false).c_str());
}

namespace {

// The message dialog made transient for the shell it is to show over: the
// window manager stacks it above that window. One already up stays mapped
// and is raised: the toolkit sets the new hint on its window, and taking it
// down to map it again races with the window manager, which may still be
// letting go of it as it comes back and then leaves it unmapped.
void put_message_dialog_over(Widget message_shell, Widget over) {
    Widget current = nullptr;
    XtVaGetValues(message_shell, XmNtransientFor, &current, nullptr);
    if (current == over) return;
    put_dialog_over(message_shell, over);
    raise_shown_dialog(message_shell);
}

// The event a text of the message dialog was shown for, and that text:
// what a later report of the same event adds to.
struct ShownReport {
    Widget dialog = nullptr;
    bool had_event = false;
    unsigned long serial = 0;
    int type = 0;
    Window window = None;
    std::string text;
};
ShownReport g_shown_report;

void event_identity(Display* display, ShownReport* report) {
    const XEvent* event = XtLastEventProcessed(display);
    report->had_event = event != nullptr;
    report->serial = event ? event->xany.serial : 0;
    report->type = event ? event->type : 0;
    report->window = event ? event->xany.window : None;
}

// Whether the dialog is up with a text shown for the event being handled.
bool report_of_this_event(Widget dialog) {
    ShownReport now;
    event_identity(XtDisplay(dialog), &now);
    const ShownReport& shown = g_shown_report;
    return XtIsManaged(dialog) && shown.dialog == dialog && shown.had_event == now.had_event &&
           shown.serial == now.serial && shown.type == now.type && shown.window == now.window;
}

// The text the dialog is to show: the new text alone, or below the text
// already shown for the same event while the dialog is still up.
std::string gathered_report_text(Widget dialog, const std::string& text) {
    ShownReport now;
    now.dialog = dialog;
    event_identity(XtDisplay(dialog), &now);
    if (report_of_this_event(dialog)) {
        now.text = g_shown_report.text;
        const std::string lines = "\n" + now.text + "\n";
        if (lines.find("\n" + text + "\n") == std::string::npos) now.text += "\n" + text;
    } else {
        now.text = text;
    }
    g_shown_report = now;
    return now.text;
}

// The report goes over the window once it is mapped; the handler is
// removed then. The workbook is passed, not the dialog, which may be gone
// by then.
void report_over_mapped_window(Widget shell, XtPointer client_data, XEvent* event, Boolean*) {
    if (!event || event->type != MapNotify) return;
    const int workbook = static_cast<int>(reinterpret_cast<intptr_t>(client_data));
    XtRemoveEventHandler(shell, StructureNotifyMask, False, report_over_mapped_window, client_data);
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !window->messageDialog || !XtIsManaged(window->messageDialog) || shell->core.being_destroyed)
        return;
    put_message_dialog_over(XtParent(window->messageDialog), shell);
    XtManageChild(window->messageDialog);
}

}  // namespace

void keep_report_over(WorkbookWindow* window, Widget shell) {
    if (!window || !window->messageDialog || !shell || !report_of_this_event(window->messageDialog)) return;
    if (shell_on_screen(shell)) {
        put_message_dialog_over(XtParent(window->messageDialog), shell);
        XtManageChild(window->messageDialog);
        return;
    }
    XtPointer workbook = reinterpret_cast<XtPointer>(static_cast<intptr_t>(window->workbook));
    XtRemoveEventHandler(shell, StructureNotifyMask, False, report_over_mapped_window, workbook);
    XtAddEventHandler(shell, StructureNotifyMask, False, report_over_mapped_window, workbook);
}

void show_message_dialog(WorkbookWindow* window, const char* text, int dialog_type) {
    if (!window || !window->shell) return;
    if (!window->messageDialog) {
        window->messageDialog = XmCreateMessageDialog(window->shell, const_cast<char*>("messageDialog"), nullptr, 0);
        // Only the Cancel button closes it.
        XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_OK_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_HELP_BUTTON));
    }
    // A report made while the user acts in a dialog shows over that dialog,
    // not under it, where it would seem that nothing happened; any other
    // report shows over the window the user acts in (a graph window, a
    // view), else over the main window.
    Widget over = acting_dialog_shell(window);
    if (!over) over = window_acted_in(XtDisplay(window->shell));
    const std::string shown = gathered_report_text(window->messageDialog, visible_text(text ? text : "", true));
    put_message_dialog_over(XtParent(window->messageDialog), over ? over : window->shell);
    // Lines no wider than the screen holds: a long path loses its middle,
    // so that the reason after it is seen; no more lines than it holds
    // above the dialog's button.
    Widget label = XmMessageBoxGetChild(window->messageDialog, XmDIALOG_MESSAGE_LABEL);
    XmRenderTable table = nullptr;
    if (label) XtVaGetValues(label, XmNrenderTable, &table, nullptr);
    const std::string wrapped =
        cut_to_lines(wrap_text_to_width(shown, table, message_width_limit(window->messageDialog, table)),
                     message_line_limit(window->messageDialog, table));
    XmString message = text_to_compound_string(wrapped.c_str());
    XtVaSetValues(window->messageDialog, XmNmessageString, message, XmNdialogType, dialog_type, nullptr);
    XmStringFree(message);
    XtManageChild(window->messageDialog);
    // One already up may lie under another window by now.
    raise_shown_dialog(XtParent(window->messageDialog));
}

void extra_report_hook(WorkbookWindow*, const char*) {}

int window_can_report_to(int workbook) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window && window->shell && XtIsRealized(window->shell) ? 1 : 0;
}

void window_show_report(int workbook, const char* line, int destinations) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (destinations & REPORT_MESSAGE_LINE) {
        ring_bell();
        set_message_line(window, line);
    }
    if (destinations & REPORT_HOOK) extra_report_hook(window, line);
    if (destinations & REPORT_DIALOG) show_message_dialog(window, line, XmDIALOG_ERROR);
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

bool has_pixmap(Pixmap pixmap) { return pixmap != None && pixmap != XmUNSPECIFIED_PIXMAP; }

// The window to create GCs on: the widget's own once realized, else the root
// window of its screen (same depth for the toolkit's default visual).
Drawable gc_drawable(Widget widget) {
    return XtIsRealized(widget) ? XtWindowOfObject(widget) : RootWindowOfScreen(XtScreenOfObject(widget));
}

// A GC that paints the colour on the other, tiled with the pixmap when there is one.
GC make_tiled_gc(Display* display, Drawable drawable, Pixel foreground, Pixel background, Pixmap tile) {
    XGCValues values = {};
    values.foreground = foreground;
    values.background = background;
    unsigned long mask = GCForeground | GCBackground;
    if (has_pixmap(tile)) {
        values.fill_style = FillTiled;
        values.tile = tile;
        mask |= GCFillStyle | GCTile;
    }
    return XCreateGC(display, drawable, mask, &values);
}

int visual_class(Widget widget) {
    if (XtIsRealized(widget)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(XtDisplayOfObject(widget), XtWindowOfObject(widget), &attributes))
            return attributes.visual->c_class;
    }
    return DefaultVisualOfScreen(XtScreenOfObject(widget))->c_class;
}

// The bevel strips, kept between calls and grown to the thickest bevel drawn.
XRectangle* g_bevel_strips = nullptr;
int g_bevel_capacity = 0;  // in strips

}  // namespace

void read_widget_colors(GcSet* set, Widget widget) {
    Pixel foreground = 0, background = 0, top_shadow = 0, bottom_shadow = 0;
    Pixmap top_pixmap = XmUNSPECIFIED_PIXMAP, bottom_pixmap = XmUNSPECIFIED_PIXMAP,
           background_pixmap = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(widget, XmNforeground, &foreground, XmNbackground, &background, XmNtopShadowColor, &top_shadow,
                  XmNbottomShadowColor, &bottom_shadow, XmNtopShadowPixmap, &top_pixmap, XmNbottomShadowPixmap,
                  &bottom_pixmap, XmNbackgroundPixmap, &background_pixmap, nullptr);
    set->foreground = foreground;
    set->background = background;
    set->top_shadow = top_shadow;
    set->bottom_shadow = bottom_shadow;
    set->top_shadow_pixmap = top_pixmap;
    set->bottom_shadow_pixmap = bottom_pixmap;
    set->background_pixmap = background_pixmap;
    set->font = nullptr;
}

void create_gc_set(GcSet* set, Widget widget) {
    Display* display = XtDisplayOfObject(widget);
    Drawable drawable = gc_drawable(widget);
    int screen = XScreenNumberOfScreen(XtScreenOfObject(widget));
    int depth = widget_depth(widget);
    XGCValues values = {};

    values.foreground = set->foreground;
    values.background = set->background;
    unsigned long mask = GCForeground | GCBackground;
    if (set->font) {
        values.font = set->font->fid;
        mask |= GCFont;
    }
    set->text_gc = XCreateGC(display, drawable, mask, &values);

    values = {};
    if (visual_class(widget) == TrueColor || depth == 1) {
        values.function = GXxor;
        values.foreground = depth >= 1 && depth < static_cast<int>(8 * sizeof(unsigned long))
                                ? (1UL << depth) - 1
                                : ~0UL;
        mask = GCFunction | GCForeground;
    } else {
        values.function = GXinvert;
        values.plane_mask = 1;
        values.foreground = BlackPixel(display, screen);
        values.background = WhitePixel(display, screen);
        mask = GCFunction | GCPlaneMask | GCForeground | GCBackground;
    }
    set->highlight_gc = XCreateGC(display, drawable, mask, &values);

    values = {};
    values.foreground = set->foreground;
    values.background = set->background;
    set->plain_gc = XCreateGC(display, drawable, GCForeground | GCBackground, &values);

    set->fill_gc = make_tiled_gc(display, drawable, set->background, set->foreground, set->background_pixmap);
    set->top_shadow_gc = make_tiled_gc(display, drawable, set->top_shadow, set->foreground, set->top_shadow_pixmap);
    set->bottom_shadow_gc = make_tiled_gc(display, drawable, set->bottom_shadow, set->foreground,
                                          set->bottom_shadow_pixmap);
}

void create_cursor_gcs(WorkbookWindow* window, GcSet* set, Widget widget) {
    if (!window) return;
    Display* display = XtDisplayOfObject(widget);
    Drawable drawable = gc_drawable(widget);
    const Settings* settings = settings_record();
    const Workbook* book = workbook_by_number(window->workbook);
    int grid_index = book ? book->grid_color : settings->gridColorIndex;
    if (grid_index < 0 || grid_index >= PALETTE_SIZE) grid_index = 0;
    bool monochrome = window->monochrome != 0;

    // Grid: rows of the stipple alternate between 01010101 and 10101010.
    XGCValues values = {};
    values.foreground = window->palette[grid_index];
    values.background = set->background;
    unsigned long mask = GCForeground | GCBackground;
    Pixmap grid_stipple = None;
    if (monochrome) {
        unsigned char bits[32];
        for (int row = 0; row < 16; ++row) bits[row * 2] = bits[row * 2 + 1] = row % 2 ? 0xAA : 0x55;
        grid_stipple = XCreateBitmapFromData(display, drawable, reinterpret_cast<char*>(bits), 16, 16);
        values.fill_style = FillOpaqueStippled;
        values.stipple = grid_stipple;
        mask |= GCFillStyle | GCStipple;
    }
    set->grid_gc = XCreateGC(display, drawable, mask, &values);

    values = {};
    values.foreground = settings->selectForeground;
    values.background = settings->selectBackground;
    mask = GCForeground | GCBackground;
    Pixmap selection_stipple = None;
    if (monochrome) {
        unsigned char bits[2] = {0x08, 0x02};
        selection_stipple = XCreateBitmapFromData(display, drawable, reinterpret_cast<char*>(bits), 4, 2);
        values.function = GXinvert;
        values.fill_style = FillStippled;
        values.stipple = selection_stipple;
        mask |= GCFunction | GCFillStyle | GCStipple;
    }
    set->selection_gc = XCreateGC(display, drawable, mask, &values);

    values = {};
    values.foreground = settings->cursorColor;
    values.background = set->background;
    set->cursor_gc = XCreateGC(display, drawable, GCForeground | GCBackground, &values);

    // The GCs keep what they need of the stipples.
    if (grid_stipple != None) XFreePixmap(display, grid_stipple);
    if (selection_stipple != None) XFreePixmap(display, selection_stipple);
}

void draw_bevel(Display* display, Drawable drawable, GC top_gc, GC bottom_gc, int thickness, int x, int y,
                int width, int height) {
    if (thickness > width / 2) thickness = width / 2;
    if (thickness > height / 2) thickness = height / 2;
    if (thickness <= 0) return;
    int strips = 2 * thickness;
    if (strips > g_bevel_capacity) {
        g_bevel_strips = static_cast<XRectangle*>(QLrealloc(g_bevel_strips, sizeof(XRectangle) * static_cast<size_t>(strips)));
        g_bevel_capacity = strips;
    }
    auto strip = [](XRectangle* r, int sx, int sy, int sw, int sh) {
        r->x = static_cast<short>(sx);
        r->y = static_cast<short>(sy);
        r->width = static_cast<unsigned short>(sw);
        r->height = static_cast<unsigned short>(sh);
    };
    for (int i = 0; i < thickness; ++i) {
        strip(&g_bevel_strips[2 * i], x, y + i, width - i, 1);
        strip(&g_bevel_strips[2 * i + 1], x + i, y, 1, height - i);
    }
    XFillRectangles(display, drawable, top_gc, g_bevel_strips, strips);
    for (int i = 0; i < thickness; ++i) {
        strip(&g_bevel_strips[2 * i], x + i + 1, y + height - i - 1, width - i - 1, 1);
        strip(&g_bevel_strips[2 * i + 1], x + width - i - 1, y + i + 1, 1, height - i - 1);
    }
    XFillRectangles(display, drawable, bottom_gc, g_bevel_strips, strips);
}

void draw_header_box(Display* display, Drawable drawable, const GcSet* set, const char* text, int x, int y,
                     int width, int height, int alignment, int pressed) {
    // A zero width or height would clear to the window's edge.
    if (width <= 0 || height <= 0) return;
    XClearArea(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    if (width > 4 && height > 2)
        XFillRectangle(display, drawable, set->fill_gc, x + 2, y + 1, static_cast<unsigned>(width - 4),
                       static_cast<unsigned>(height - 2));
    GC top = pressed ? set->bottom_shadow_gc : set->top_shadow_gc;
    GC bottom = pressed ? set->top_shadow_gc : set->bottom_shadow_gc;
    draw_bevel(display, drawable, top, bottom, 2, x + 2, y + 1, width - 4, height - 2);
    if (!text || !*text || !set->font) return;
    // The label is always the font's own drawing at its size. A button lower
    // than the font (a row of a zoomed view) still shows it when the
    // characters' ink fits the button, centred by the ink and over the
    // bevel; a label that does not fit is left out.
    const int length = static_cast<int>(strlen(text));
    const int text_width = XTextWidth(set->font, text, length);
    const int text_height = set->font->ascent + set->font->descent;
    if (width < text_width) return;
    const int text_x = alignment == 0   ? x + 4
                       : alignment == 1 ? x + (width - text_width) / 2
                                        : x + width - text_width - 4;
    if (height >= text_height) {
        XDrawString(display, drawable, set->text_gc, text_x, y + (height - text_height) / 2 + set->font->ascent, text,
                    length);
        return;
    }
    XCharStruct ink;
    int direction = 0, ascent = 0, descent = 0;
    XTextExtents(set->font, text, length, &direction, &ascent, &descent, &ink);
    const int ink_height = ink.ascent + ink.descent;
    if (ink_height > 0 && ink_height <= height)
        XDrawString(display, drawable, set->text_gc, text_x, y + (height - ink_height) / 2 + ink.ascent, text, length);
}

// ---------------------------------------------------------------------------
// Units and sizes

void show_length_in_unit(Widget field, float points, int unit) {
    if (!field) return;
    char text[64];
    format_length_in_unit(text, sizeof text, points, unit);
    XmTextSetString(field, text);
    XmTextSetInsertionPosition(field, static_cast<XmTextPosition>(strlen(text)));
}

float length_from_text(Widget field, int default_unit) {
    if (!field) return 0.0f;
    char* text = XmTextGetString(field);
    double points = 0;
    const bool read = length_text_points(text, default_unit, &points);
    XtFree(text);
    return read ? static_cast<float>(points) : 0.0f;
}

int column_width_to_pixels(const WorkbookWindow* window, int width) {
    return window ? size_units_to_pixels(width, window->zero_width) : 0;
}

int pixels_to_column_width(const WorkbookWindow* window, int pixels) {
    if (!window || window->zero_width <= 0) return 0;
    return pixels_to_size_units(pixels, window->zero_width);
}

int row_height_to_pixels(const WorkbookWindow* window, int height) {
    return window ? size_units_to_pixels(height, window->line_height) : 0;
}

int pixels_to_row_height(const WorkbookWindow* window, int pixels) {
    if (!window || window->line_height <= 0) return 0;
    return pixels_to_size_units(pixels, window->line_height);
}

// ---------------------------------------------------------------------------
// Sheets and views

namespace {

XmString sheet_tab_label(const Workbook* book, int sheet) {
    const char* name = sheet >= 1 && sheet <= book->sheet_count ? book->sheets[sheet - 1].name : nullptr;
    return compound_string_of(name);
}

}  // namespace

void window_update_sheet_tabs(int workbook, int first, int count) {
    WorkbookWindow* window = window_by_workbook(workbook);
    const Workbook* book = workbook_by_number(workbook);
    if (!window || !book) return;
    for (SheetView* view : window->views) {
        if (!view || !view->sheet_tabs) continue;
        if (count > 0) {
            for (int sheet = first; sheet < first + count; ++sheet) {
                XmString label = sheet_tab_label(book, sheet);
                tabs_add_item(view->sheet_tabs, label, sheet);
                XmStringFree(label);
            }
        } else if (count < 0) {
            tabs_delete_items_at(view->sheet_tabs, -count, first);
            if (view->sheet > book->sheet_count) {
                const int row = view->cursor_row, column = view->cursor_column;
                show_sheet_in_view(view, book->sheet_count);
                goto_cell(view, row, column);
            }
        } else {
            for (int sheet = first; sheet <= book->sheet_count; ++sheet) {
                XmString label = sheet_tab_label(book, sheet);
                tabs_replace_item(view->sheet_tabs, label, sheet);
                XmStringFree(label);
            }
        }
    }
    for (SheetView* view : window->views)
        if (view && view->sheet_tabs) tabs_select_position(view->sheet_tabs, view->sheet);
}

void window_insert_view_sheet_states(int workbook, int first, int count) {
    WorkbookWindow* window = window_by_workbook(workbook);
    const Workbook* book = workbook_by_number(workbook);
    if (!window || !book || count <= 0 || first < 1) return;
    const int old_count = book->sheet_count - count;
    for (SheetView* view : window->views) {
        if (!view) continue;
        if (view->sheet_state_capacity < book->sheet_count) {
            const int capacity = book->sheet_count + 3;
            view->sheet_states = static_cast<ViewSheetState*>(
                QLrealloc(view->sheet_states, sizeof(ViewSheetState) * static_cast<size_t>(capacity)));
            view->sheet_state_capacity = capacity;
        }
        const int moved = old_count - first + 1;
        if (moved > 0)
            memmove(&view->sheet_states[first - 1 + count], &view->sheet_states[first - 1],
                    sizeof(ViewSheetState) * static_cast<size_t>(moved));
        for (int sheet = first; sheet < first + count; ++sheet) {
            ViewSheetState& state = view->sheet_states[sheet - 1];
            state = ViewSheetState{};
            state.top_row = 1;
            state.cursor_row = 1;
        }
        if (view->sheet >= first) view->sheet += count;
    }
}

void window_delete_view_sheet_states(int workbook, int first, int count) {
    WorkbookWindow* window = window_by_workbook(workbook);
    const Workbook* book = workbook_by_number(workbook);
    if (!window || !book || count <= 0 || first < 1) return;
    const int old_count = book->sheet_count + count;
    for (SheetView* view : window->views) {
        if (!view) continue;
        const int after = old_count - (first - 1 + count);
        if (after > 0 && first - 1 + count + after <= view->sheet_state_capacity)
            memmove(&view->sheet_states[first - 1], &view->sheet_states[first - 1 + count],
                    sizeof(ViewSheetState) * static_cast<size_t>(after));
        if (view->sheet >= first && view->sheet < first + count)
            show_saved_sheet_in_view(view, first > 1 ? first - 1 : 1);
        else if (view->sheet >= first + count)
            view->sheet -= count;
    }
}

// ---------------------------------------------------------------------------
// Edit line references and menus

namespace {

bool is_reference_char(unsigned char c, bool with_sheet, bool closing_parenthesis) {
    if ((c >= '0' && c <= '9') || c == '$' || is_letter_char(c)) return true;
    if (with_sheet && (c == '!' || c == '.' || c == '_')) return true;
    return closing_parenthesis && c == ')';
}

// The stretch [*start, *end) of reference characters before the insertion
// point, blanks before the point skipped.
void find_reference(const char* text, int position, bool with_sheet, bool pass_parenthesis, int* start, int* end) {
    int length = static_cast<int>(strlen(text));
    if (position > length) position = length;
    if (position < 0) position = 0;
    int i = position;
    while (i > 0 && text[i - 1] == ' ') --i;
    while (i > 0 && is_reference_char(static_cast<unsigned char>(text[i - 1]), with_sheet, pass_parenthesis)) --i;
    int j = i;
    while (text[j] && is_reference_char(static_cast<unsigned char>(text[j]), with_sheet, false)) ++j;
    *start = i;
    *end = j;
}

bool is_formula_operator(unsigned char c) { return c && strchr("%&()*/:;<>?\\^{|}~@", c) != nullptr; }

// The editing entries of the Edit menu and of the views' popup menus.
const char* const editing_entries[] = {
    "undoB",     "editCellB", "moveB",          "copyB",          "copyFormulaB",       "copyValueB",
    "eraseB",    "insertB",   "insertRowB",     "insertColB",     "vertPageBreakB",     "horPageBreakB",
    "deleteB",   "deleteRowB", "deleteColB",    "deleteVirPageBreakB", "deleteHorPageBreakB", "nrB",
};

bool is_editing_entry(const char* name) {
    for (const char* entry : editing_entries)
        if (strcmp(entry, name) == 0) return true;
    return false;
}

void set_entries_sensitive(Widget pane, const char* const* names, size_t count, bool on, int depth) {
    if (!pane || depth > 4) return;
    WidgetList children = nullptr;
    Cardinal child_count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &child_count, nullptr);
    for (Cardinal i = 0; i < child_count; ++i) {
        Widget child = children[i];
        const char* name = XtName(child);
        bool listed = names ? false : is_editing_entry(name);
        for (size_t k = 0; names && k < count; ++k)
            if (strcmp(names[k], name) == 0) listed = true;
        if (listed) XtSetSensitive(child, on ? True : False);
        if (XmIsCascadeButton(child) || XmIsCascadeButtonGadget(child)) {
            Widget submenu = nullptr;
            XtVaGetValues(child, XmNsubMenuId, &submenu, nullptr);
            set_entries_sensitive(submenu, names, count, on, depth + 1);
        }
    }
}

Widget menu_bar_pulldown(Widget menu_bar, const char* cascade_name) {
    Widget cascade = XtNameToWidget(menu_bar, cascade_name);
    Widget pulldown = nullptr;
    if (cascade) XtVaGetValues(cascade, XmNsubMenuId, &pulldown, nullptr);
    return pulldown;
}

}  // namespace

void insert_text_at_cursor(Widget widget, const char* text) {
    if (!widget || !text) return;
    // Positions count characters: one byte each in the set's text.
    XmTextPosition position = XmTextGetInsertionPosition(widget);
    insert_widget_text(widget, position, text);
    XmTextSetInsertionPosition(widget, position + static_cast<XmTextPosition>(strlen(text)));
}

int is_formula_text(const char* text) {
    if (!text || text[0] != '=') return 0;
    if (text[1] == '\0') return 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text + 1);
    if (*p == '-') ++p;
    if (*p == '\0') return 0;
    bool after_number = false;    // the last character was a digit or the decimal character
    bool after_exponent = false;  // the last character was an exponent's e
    bool exponent_seen = false;
    unsigned char decimal = static_cast<unsigned char>(decimal_point_char);
    for (; *p; ++p) {
        unsigned char c = *p;
        if ((c >= '0' && c <= '9') || c == decimal) {
            after_number = true;
            after_exponent = false;
            continue;
        }
        if ((c == 'e' || c == 'E') && after_number) {
            if (exponent_seen) return 1;
            exponent_seen = true;
            after_exponent = true;
            after_number = false;
            continue;
        }
        if ((c == '+' || c == '-') && after_exponent) {
            after_exponent = false;
            continue;
        }
        if (is_formula_operator(c) || c == ',' || is_letter_char(c) || c == '+' || c == '-') return 1;
        after_number = after_exponent = false;
    }
    return 0;
}

int reference_before_cursor(Widget widget, char* buffer, int with_sheet) {
    buffer[0] = '\0';
    if (!widget) return 0;
    const std::string text = widget_text(widget);
    if (!is_formula_text(text.c_str())) return 0;
    int start, end;
    find_reference(text.c_str(), static_cast<int>(XmTextGetInsertionPosition(widget)), with_sheet != 0, false, &start,
                   &end);
    int length = end - start;
    if (length > REFERENCE_BUFFER_SIZE - 1) length = REFERENCE_BUFFER_SIZE - 1;
    memcpy(buffer, text.c_str() + start, static_cast<size_t>(length));
    buffer[length] = '\0';
    return 1;
}

int replace_reference_before_cursor(Widget widget, const char* reference, int with_sheet) {
    if (!widget || !reference) return 0;
    const std::string text = widget_text(widget);
    if (settings_record()->smartEdit && !is_formula_text(text.c_str())) return 0;
    int start, end;
    find_reference(text.c_str(), static_cast<int>(XmTextGetInsertionPosition(widget)), with_sheet != 0, true, &start,
                   &end);
    replace_widget_text(widget, start, end, reference);
    XmTextSetInsertionPosition(widget, start + static_cast<XmTextPosition>(strlen(reference)));
    return 1;
}

void set_menu_items_sensitive(Widget menu_pane, int on) {
    set_entries_sensitive(menu_pane, nullptr, 0, on != 0, 0);
}

namespace {

// The menu bar of the window a key was typed into: a main window's (also
// for its extra views), or a graph editor's; null for any other window (a
// dialog, a viewer).
Widget menu_bar_of_key(XKeyEvent* event) {
    Widget widget = XtWindowToWidget(event->display, event->window);
    if (WorkbookWindow* window = window_of_widget(widget)) return window->menuBar;
    while (widget && !XtIsShell(widget)) widget = XtParent(widget);
    if (!widget) return nullptr;
    // An extra view has no menu bar of its own: its Alt and a letter post
    // the main window's pulldown here, as in the main window, so that the
    // posting key's release is dropped whichever of the two keys is let go
    // first (handed on to the main window, Alt let go before the letter
    // closed the pulldown again).
    if (SheetView* view = view_of_shell(widget)) return view->window->menuBar;
    for (WorkbookWindow* window : window_table) {
        if (!window) continue;
        for (GraphWindow* editor : window->graph_editors)
            if (editor && editor->shell == widget) return editor->menuBar;
    }
    return nullptr;
}

}  // namespace

int post_menu_by_mnemonic(XKeyEvent* event) {
    if (!event || event->type != KeyPress) return 0;
    if (!(event->state & Mod1Mask) || (event->state & ControlMask)) return 0;
    // Only keys typed into a window's own widgets.
    Widget menu_bar = menu_bar_of_key(event);
    if (!menu_bar || !XtIsManaged(menu_bar) || !XtIsRealized(menu_bar)) return 0;
    const KeySym typed = XLookupKeysym(event, 0);
    if (typed == NoSymbol) return 0;
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(typed, &lower, &upper);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu_bar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) {
        Widget child = children[i];
        if (!XmIsCascadeButton(child) || !XtIsManaged(child) || !XtIsSensitive(child)) continue;
        KeySym mnemonic = NoSymbol;
        XtVaGetValues(child, XmNmnemonic, &mnemonic, nullptr);
        if (mnemonic == NoSymbol) continue;
        KeySym mnemonic_lower = NoSymbol, mnemonic_upper = NoSymbol;
        XConvertCase(mnemonic, &mnemonic_lower, &mnemonic_upper);
        if (mnemonic_lower != lower) continue;
        // What the toolkit does for a menu bar mnemonic: the button's arm
        // and activate, which posts the pulldown and starts keyboard
        // traversal in it.
        auto* button_class = reinterpret_cast<XmPrimitiveWidgetClass>(XtClass(child));
        if (!button_class->primitive_class.arm_and_activate) return 0;
        button_class->primitive_class.arm_and_activate(child, reinterpret_cast<XEvent*>(event), nullptr, nullptr);
        return 1;
    }
    return 0;
}

void set_menus_sensitive(WorkbookWindow* window, int on) {
    if (!window) return;
    window->menus_held = on ? 0 : 1;
    for (SheetView* view : window->views)
        if (view && view->popup_menu) set_menu_items_sensitive(view->popup_menu->pane, on);
    if (window->menu_bar_built && window->menuBar) {
        set_menu_items_sensitive(menu_bar_pulldown(window->menuBar, "editB"), on);
        for (const char* cascade : {"fileB", "searchB", "formatB", "toolB", "optionsB", "graphB"}) {
            Widget widget = XtNameToWidget(window->menuBar, cascade);
            if (widget) XtSetSensitive(widget, on ? True : False);
        }
        static const char* const view_entries[] = {"setTitlesB", "clearTitlesB", "newViewB"};
        set_entries_sensitive(menu_bar_pulldown(window->menuBar, "viewB"), view_entries, 3, on != 0, 0);
    }
    set_toolbar_commands_sensitive(window, on);
    set_undo_sensitive(window, top_undo_kind(window->workbook) != UNDO_NONE);
}

void set_undo_sensitive(WorkbookWindow* window, int has_step) {
    if (!window) return;
    const bool on = has_step && !window->menus_held;
    if (window->menu_bar_built && window->edit_menu && window->edit_menu->undoB)
        set_sensitive(window->edit_menu->undoB, on);
    if (window->toolbar && window->toolbar->undo_button) set_sensitive(window->toolbar->undo_button, on);
}
