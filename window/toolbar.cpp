/*
 * Builds a window's tool bar, carries out the commands of its buttons and option menus, and shows
 * the tips that pop up over widgets. A formatting command takes the selection or the cursor's
 * cell, changes those cells or, for the whole workbook, the default as well, and then repaints.
 * Tips share one timer per window, which first measures the delay before a tip and then its time
 * on the screen. build_toolbar makes the Toolbar record that holds the widgets, the timer and the
 * tip shell; showing and hiding tips does nothing before it exists.
 */
#include "window/toolbar.h"

#include <X11/Shell.h>
#include <X11/xpm.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>

#include "chartwin/graph_menu.h"
#include "dialogs/defaultsdialog.h"
#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "dialogs/formatdialog.h"
#include "dialogs/helpmenu.h"
#include "dialogs/savedialog.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/undo.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/message_line.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/toolbar_icons.h"
#include "window/view.h"

namespace {

// Second step of a hover tip: tool_tip_enter started this delay and noted the widget.
// show_tool_tip then starts the persist time-out in the same timer field.
void tool_tip_delay_timeout(XtPointer client_data, XtIntervalId*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    Toolbar* toolbar = window->toolbar;
    if (!toolbar) return;
    toolbar->tip_timer = 0;  // it has fired
    if (toolbar->tip_widget) show_tool_tip(toolbar->tip_widget, window, 0, 0, 1);
}

void tool_tip_persist_timeout(XtPointer client_data, XtIntervalId*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // Zeroed first, so that hide_tool_tip does not remove a time-out that has already fired. It
    // also means hide_tool_tip leaves tip_widget set on this path.
    if (window->toolbar) window->toolbar->tip_timer = 0;
    hide_tool_tip(window);
}

// The icons are shared by the tool bars of all windows. The pixmaps start at 0 and are made for
// the first button that needs them; later buttons reuse the composed one.
ToolbarIcon open_icon{open_xpm, 0, 0, 0, 0, 0};
ToolbarIcon save_icon{save_xpm, 0, 0, 0, 0, 0};
ToolbarIcon print_icon{print_xpm, 0, 0, 0, 0, 0};
ToolbarIcon bold_icon{bold_xpm, 0, 0, 0, 0, 0};
ToolbarIcon italic_icon{italic_xpm, 0, 0, 0, 0, 0};
ToolbarIcon underline_icon{underline_xpm, 0, 0, 0, 0, 0};
ToolbarIcon left_icon{left_xpm, 0, 0, 0, 0, 0};
ToolbarIcon center_icon{center_xpm, 0, 0, 0, 0, 0};
ToolbarIcon right_icon{right_xpm, 0, 0, 0, 0, 0};
ToolbarIcon line_graph_icon{linegraph_xpm, 0, 0, 0, 0, 0};
ToolbarIcon bar_graph_icon{bargraph_xpm, 0, 0, 0, 0, 0};
ToolbarIcon overlay_icon{overlay_xpm, 0, 0, 0, 0, 0};
ToolbarIcon undo_icon{undo_xpm, 0, 0, 0, 0, 0};
ToolbarIcon help_icon{help_xpm, 0, 0, 0, 0, 0};

// The option menu's button gets no keyboard traversal and the tip handlers.
// It keeps the size of its widest choice, so that showing another choice
// never asks the window for a new layout.
void prepare_option_menu(Widget option_menu, WorkbookWindow* window, const char* tip) {
    if (Widget button = XmOptionButtonGadget(option_menu))
        XtVaSetValues(button, XmNtraversalOn, False, XmNrecomputeSize, False, nullptr);
    XtVaSetValues(option_menu, XmNtraversalOn, False, XmNresizeWidth, False, XmNresizeHeight, False, nullptr);
    // The handlers go on the option menu, not on its button: the button is a gadget without a
    // window of its own and gets no enter or leave events.
    add_tool_tip_handlers(option_menu, window, tip);
}

uint32_t sheets_of(const RangeRef& r) { return make_sheets_word(range_sheet1(r), range_sheet2(r)); }

}  // namespace

// The cells a command works on: the selection if there is one, else the single cell under the
// cursor. False when there is neither a selection nor an active view, and the range is then left
// unset.
bool action_range(WorkbookWindow* window, RangeRef* range) {
    if (window->selection_active) {
        *range = window->selection;
        return true;
    }
    SheetView* view = window->active_view;
    if (!view) return false;
    make_cell_range(range, view->sheet, view->cursor_row, view->cursor_column, 0);
    return true;
}

// Sheets and rows count from 1 but columns from 0, hence the different limits. A selection that
// misses even one row, column or sheet is treated as an ordinary range.
bool whole_workbook(const RangeRef& r) {
    return range_sheet1(r) == 1 && r.row1 == 1 && r.col1 == 0 && range_sheet2(r) == MAX_SHEETS && r.row2 == MAX_ROWS &&
           r.col2 == MAX_COLUMNS - 1;
}

// The spill-over is updated before the repaint, so that the cells are painted from its new state.
// The cursor is then set again at its present row and column, so it does not move.
void finish_format_action(WorkbookWindow* window, const RangeRef& range) {
    const int workbook = window->workbook;
    update_spill_over(workbook);
    repaint_range(workbook, range.row1, range.row2, range_columns_word(range), sheets_of(range));
    if (SheetView* view = window->active_view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}

namespace {

// The first cell's attribute with the defaults filled in.
CellAttributes first_cell_attributes(WorkbookWindow* window, const RangeRef& range) {
    CellAttributes a{};
    // A range can span several sheets; the cell is read on the sheet the user is looking at, and
    // on the range's first sheet only when no view is active.
    const int sheet = window->active_view ? window->active_view->sheet : range_sheet1(range);
    cell_attributes(window->workbook, sheet, range.row1, range.col1, &a);
    // Without the defaults, a cell that has no attribute of its own would not give the style it is
    // shown with, and the next style would be worked out from the wrong start.
    apply_default_attributes(window->workbook, &a);
    return a;
}

}  // namespace

// Gives one attribute the value on the current range. The two setters and the mask must belong to
// the same attribute, since the whole-workbook branch uses all three together. The optional first
// step runs inside the same command, before any other change.
void apply_attribute(WorkbookWindow* window, int value, DefaultSetter set_default, RangeSetter set_range, int mask,
                     RangeChange first) {
    RangeRef range;
    if (!action_range(window, &range)) return;
    const int workbook = window->workbook;
    // The lambda captures the locals by reference, so it must not be kept beyond this call.
    run_format_command(workbook, range, [&] {
        if (first) first(window, range);
        if (whole_workbook(range)) {
            // Value 0 leaves the default as it is; the cells below are still reset.
            if (value != 0) {
                set_default(workbook, value);
                fill_cell_defaults_dialog(window);
            }
            // On the whole workbook the value goes into the default and the cells are set to 0.
            // Own values left in the cells would otherwise hide the new default.
            set_range(workbook, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(1, MAX_SHEETS), 0,
                      0);
            // Runs after the cells are reset; the mask limits it to this one attribute, so the
            // others keep their records.
            clear_range_attributes(workbook, mask);
        } else {
            set_range(workbook, range.row1, range.row2, range_columns_word(range), sheets_of(range), value, 0);
        }
    });
    finish_format_action(window, range);
}

namespace {

// Format and places on the range; on the whole workbook also the default
// (unless the code is 0) with the format records dropped.
void apply_format(WorkbookWindow* window, int code, int places, bool set_default) {
    RangeRef range;
    if (!action_range(window, &range)) return;
    const int workbook = window->workbook;
    run_format_command(workbook, range, [&] {
        if (whole_workbook(range)) {
            if (set_default) {
                set_default_format(workbook, code, places);
                fill_cell_defaults_dialog(window);
            }
            // Unlike apply_attribute, this passes the code and places themselves on to the cells,
            // not 0, even when the default has just been set to them.
            set_range_format(workbook, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                             make_sheets_word(1, MAX_SHEETS), code, places, 0);
            clear_range_attributes(workbook, ATTR_FORMAT);
        } else {
            set_range_format(workbook, range.row1, range.row2, range_columns_word(range), sheets_of(range), code,
                             places, 0);
        }
    });
    finish_format_action(window, range);
}

}  // namespace

// Pressing the button twice restores the style: 1 and 2 change places, and so do 3 and 4. Anything
// outside 1 to 4 gives 0.
int next_bold_style(int style) {
    static const int next[] = {0, 2, 1, 4, 3};
    return style >= 1 && style <= 4 ? next[style] : 0;
}

// Exchanges 1 with 3 and 2 with 4, independently of the bold pairs: from 1, bold then italic gives
// 2 and then 4, and italic then bold gives 3 and then 4.
int next_italic_style(int style) {
    static const int next[] = {0, 3, 4, 1, 2};
    return style >= 1 && style <= 4 ? next[style] : 0;
}

// Cycles 1, 2, 3 and back to 1. Any other value, 0 included, starts at 1, so the result is never
// 0.
int next_underline(int underline) {
    static const int next[] = {1, 2, 3, 1};
    return underline >= 1 && underline <= 3 ? next[underline] : 1;
}

// Call it once per window, after the row-column widget toolBarRC has been made. The order of the
// calls below is the order in which the buttons stand in the bar.
void build_toolbar(WorkbookWindow* window) {
    if (!window) return;
    // Zeroed memory matters: a null widget, timer or shell field means "not there" to the other
    // functions.
    auto* toolbar = static_cast<Toolbar*>(QLcalloc(1, sizeof(Toolbar)));
    window->toolbar = toolbar;
    // Makes update_toolbar_format_menus set both menus the first time, even if the cell's format
    // and places equal the zeros in the new record.
    toolbar->first_update = 1;
    Widget parent = window->toolBarRC;
    // The record stays attached without any buttons, which is why set_toolbar_commands_sensitive
    // tests each widget before using it.
    if (!parent) return;
    // The tool bar is for the pointer: the keyboard focus stays in the sheet.
    XtVaSetValues(parent, XmNtraversalOn, False, XmNnavigationType, XmNONE, nullptr);
    const Settings* s = settings_record();
    toolbar->open_button =
        create_toolbar_button(parent, "tbOpenB", &open_icon, nullptr, toolbar_open_callback, window, s->tipOpenLabel);
    toolbar->save_button =
        create_toolbar_button(parent, "tbSaveB", &save_icon, nullptr, toolbar_save_callback, window, s->tipSaveLabel);
    toolbar->print_button = create_toolbar_button(parent, "tbPrintB", &print_icon, nullptr, toolbar_print_callback,
                                                  window, s->tipPrintLabel);
    build_number_format_menu(&toolbar->format_menu, parent, "fmtTb", 1, toolbar_format_callback, window);
    // Follows the building of the menu, since it needs the finished option menu widget.
    prepare_option_menu(toolbar->format_menu.option_menu, window, s->tipFormatLabel);
    build_places_menu(&toolbar->places_menu, parent, "plTb", toolbar_places_callback, window);
    prepare_option_menu(toolbar->places_menu.option_menu, window, s->tipPlacesLabel);
    toolbar->bold_button =
        create_toolbar_button(parent, "tbBoldB", &bold_icon, nullptr, toolbar_style_callback, window, s->tipBoldLabel);
    toolbar->italic_button = create_toolbar_button(parent, "tbItalicB", &italic_icon, nullptr, toolbar_style_callback,
                                                   window, s->tipItalicLabel);
    toolbar->underline_button = create_toolbar_button(parent, "tbUnderlineB", &underline_icon, nullptr,
                                                      toolbar_underline_callback, window, s->tipUnderlineLabel);
    toolbar->left_button = create_toolbar_button(parent, "tbJustLeftB", &left_icon, nullptr, toolbar_justify_callback,
                                                 window, s->tipLeftLabel);
    toolbar->center_button = create_toolbar_button(parent, "tbJustCenterB", &center_icon, nullptr,
                                                   toolbar_justify_callback, window, s->tipCenterLabel);
    toolbar->right_button = create_toolbar_button(parent, "tbJustRightB", &right_icon, nullptr,
                                                  toolbar_justify_callback, window, s->tipRightLabel);
    toolbar->line_graph_button = create_toolbar_button(parent, "tbLineGraphB", &line_graph_icon, nullptr,
                                                       toolbar_graph_callback, window, s->tipLineGraphLabel);
    toolbar->bar_graph_button = create_toolbar_button(parent, "tbBarGraphB", &bar_graph_icon, nullptr,
                                                      toolbar_graph_callback, window, s->tipBarGraphLabel);
    toolbar->overlay_button = create_toolbar_button(parent, "tbOverlayB", &overlay_icon, nullptr,
                                                    toolbar_overlay_callback, window, s->tipOverlayLabel);
    toolbar->undo_button =
        create_toolbar_button(parent, "tbUndoB", &undo_icon, nullptr, toolbar_undo_callback, window, s->tipUndoLabel);
    toolbar->help_button =
        create_toolbar_button(parent, "tbHelpB", &help_icon, nullptr, help_on_callback, window, s->tipHelpOnLabel);
}

void set_toolbar_commands_sensitive(WorkbookWindow* window, int on) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar) return;
    // The buttons of the Format, Graph and Tools menus' commands are held
    // with those menus while an entry or a destination waits. Open, Save
    // and Print enter an entry first, as every command that saves or
    // replaces the workbook does, and so stay; a destination cannot be
    // entered for the user, and they wait for it. Undo follows the Edit
    // menu's entry (set_undo_sensitive); Help is always there.
    const bool entry_only = (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) && !waiting_for_destination(window);
    // While the user types an entry and on is 0, these three stay usable and the group below is
    // greyed. Once a destination is waited for, entry_only is false and both groups are greyed.
    for (Widget widget : {toolbar->open_button, toolbar->save_button, toolbar->print_button})
        if (widget) set_sensitive(widget, on || entry_only);
    for (Widget widget : {toolbar->format_menu.option_menu, toolbar->places_menu.option_menu, toolbar->bold_button,
                          toolbar->italic_button, toolbar->underline_button, toolbar->left_button,
                          toolbar->center_button, toolbar->right_button, toolbar->line_graph_button,
                          toolbar->bar_graph_button, toolbar->overlay_button})
        if (widget) set_sensitive(widget, on);
}

// As File > Open: a modified workbook asks whether to save first.
void toolbar_open_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    // The pointer is still on the button, so a tip may be up or its delay running. Each tool bar
    // callback clears it first, so that it does not come up over what the command opens.
    hide_tool_tip(static_cast<WorkbookWindow*>(client_data));
    open_callback(widget, client_data, call_data);
}

void toolbar_save_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    save_workbook(window);
}

void toolbar_print_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    hide_tool_tip(static_cast<WorkbookWindow*>(client_data));
    print_callback(widget, client_data, call_data);
}

// Serves the bold and the italic button and tells them apart by the widget.
void toolbar_style_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    RangeRef range;
    if (!action_range(window, &range)) return;
    // The first cell decides for the whole range: if it has style 1, the bold button sets 2
    // everywhere, also on cells that had 3.
    const int style = first_cell_attributes(window, range).font_style;
    const int next = widget == window->toolbar->italic_button ? next_italic_style(style) : next_bold_style(style);
    // apply_attribute works out the range again; nothing in between changes the selection, so it
    // is the same one.
    apply_attribute(window, next, set_default_font_style, set_range_font_style, ATTR_FONT_STYLE);
}

void toolbar_underline_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    RangeRef range;
    if (!action_range(window, &range)) return;
    // As with the styles, the first cell's underline sets the next step for all cells of the
    // range.
    const int next = next_underline(first_cell_attributes(window, range).underline);
    apply_attribute(window, next, set_default_underline, set_range_underline, ATTR_UNDERLINE);
}

void toolbar_justify_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    const Toolbar* toolbar = window->toolbar;
    // The codes do not follow the order of the buttons: left is 1, centre 3 and right 2.
    const int justification = widget == toolbar->left_button ? 1 : widget == toolbar->center_button ? 3 : 2;
    apply_attribute(window, justification, set_default_justification, set_range_justification, ATTR_JUSTIFICATION);
}

void toolbar_format_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    Toolbar* toolbar = window->toolbar;
    // The widget is the menu entry just chosen, not the option menu.
    const int code = number_format_menu_choice(toolbar->format_menu, widget);
    if (code == 21) {
        // The custom currency needs its conventions: the cell format dialog
        // asks for them (its Cancel puts the menus back).
        open_format_dialog(window, 0);
        return;
    }
    // A new format keeps the places the other menu shows at the moment, because format and places
    // are stored together.
    const int places =
        places_menu_choice(toolbar->places_menu, option_menu_choice(toolbar->places_menu.option_menu));
    apply_format(window, code, places, code != 0);
}

void toolbar_places_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    Toolbar* toolbar = window->toolbar;
    // The mirror image of toolbar_format_callback: the places come from the entry just chosen, the
    // format from what its menu shows.
    const int places = places_menu_choice(toolbar->places_menu, widget);
    int code = number_format_menu_choice(toolbar->format_menu, option_menu_choice(toolbar->format_menu.option_menu));
    RangeRef range;
    if (!action_range(window, &range)) return;
    // With code 0 the format menu names no format to set as the default. The present default's
    // code is taken instead, so that only its places change; its old places are read into a local
    // and dropped.
    if (whole_workbook(range) && code == 0) {
        int default_places = 0;
        default_format(window->workbook, &code, &default_places);
    }
    apply_format(window, code, places, true);
}

// The line and bar graph buttons act as the Graph menu's entries for
// those kinds.
void toolbar_graph_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    // Kind 4 for the bar graph button, 0 for the line graph button.
    new_graph_in_editor(window, widget == window->toolbar->bar_graph_button ? 4 : 0);
}

void toolbar_overlay_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    hide_tool_tip(window);
    // A second press while the overlay editor is open does nothing.
    if (!(window->entry_mode & ENTRY_OVERLAY_EDITOR)) open_overlay_editor(window);
}

// As Edit > Undo, whose sensitivity the button shares.
void toolbar_undo_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    hide_tool_tip(static_cast<WorkbookWindow*>(client_data));
    undo_callback(widget, client_data, call_data);
}

// Makes the icon's pixmaps for the button's screen. On failure the fields stay 0, so the caller
// shows no picture and the next button with this icon tries again.
void make_toolbar_icon(Widget button, ToolbarIcon* icon) {
    Display* display = XtDisplay(button);
    Screen* screen = XtScreen(button);
    XpmAttributes attributes = {};
    // The closeness allows near colours when the exact ones cannot be had, as on a display with a
    // full colour map.
    attributes.valuemask = XpmSize | XpmExactColors | XpmCloseness;
    attributes.exactColors = False;
    attributes.closeness = 40000;
    Pixmap picture = None, mask = None;
    int status = XpmCreatePixmapFromData(display, RootWindowOfScreen(screen), const_cast<char**>(icon->xpm),
                                         &picture, &mask, &attributes);
    // Negative codes are failures. A positive one means that some colours were not matched
    // exactly, and the picture can still be used.
    if (status < XpmSuccess || !picture) return;
    icon->picture = picture;
    icon->mask = mask;
    icon->width = static_cast<uint16_t>(attributes.width);
    icon->height = static_cast<uint16_t>(attributes.height);
    XpmFreeAttributes(&attributes);

    // A label pixmap has no transparency, so the picture is laid over a ground in the button's own
    // background colour. The colour is that of the first button made with this icon.
    Pixel background = 0;
    XtVaGetValues(button, XmNbackground, &background, nullptr);
    Pixmap composed = XCreatePixmap(display, RootWindowOfScreen(screen), icon->width, icon->height,
                                    static_cast<unsigned>(DefaultDepthOfScreen(screen)));
    XGCValues values = {};
    values.foreground = background;
    GC gc = XCreateGC(display, composed, GCForeground, &values);
    XFillRectangle(display, composed, gc, 0, 0, icon->width, icon->height);
    // Copies only the pixels the mask marks; the filled background shows through everywhere else.
    // A picture without transparent pixels has no mask and is copied whole.
    if (mask) XSetClipMask(display, gc, mask);
    XCopyArea(display, picture, composed, gc, 0, 0, icon->width, icon->height, 0, 0);
    XFreeGC(display, gc);
    icon->composed = composed;
}

// Either icon, the callback and the tip may be null, and that part is then left out. The window is
// passed as client data to the callback and to the tip handlers.
Widget create_toolbar_button(Widget parent, const char* name, ToolbarIcon* icon, ToolbarIcon* insensitive_icon,
                             XtCallbackProc callback, WorkbookWindow* window, const char* tip) {
    Arg args[1];
    // Set at creation, so that the button never takes the keyboard focus from the sheet.
    XtSetArg(args[0], XmNtraversalOn, False);
    Widget button = XmCreatePushButton(parent, const_cast<char*>(name), args, 1);
    if (icon) {
        if (!icon->composed) make_toolbar_icon(button, icon);
        // If no picture could be made, the button keeps its text label.
        if (icon->composed)
            XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, icon->composed, nullptr);
    }
    if (insensitive_icon) {
        if (!insensitive_icon->composed) make_toolbar_icon(button, insensitive_icon);
        if (insensitive_icon->composed)
            XtVaSetValues(button, XmNlabelInsensitivePixmap, insensitive_icon->composed, nullptr);
    }
    if (tip) add_tool_tip_handlers(button, window, tip);
    if (callback) XtAddCallback(button, XmNactivateCallback, callback, window);
    XtManageChild(button);
    return button;
}

// Gives the widget both ways to its tip: hovering, through the enter and leave handlers, and the
// help callback, which set_widget_help_text adds.
void add_tool_tip_handlers(Widget widget, WorkbookWindow* window, const char* text) {
    XtAddEventHandler(widget, EnterWindowMask, False, tool_tip_enter, window);
    XtAddEventHandler(widget, LeaveWindowMask, False, tool_tip_leave, window);
    set_widget_help_text(widget, window, text);
}

// Can be used alone for a widget that should answer help but show no hover tip. The text goes into
// XmNuserData, where show_tool_tip looks for it, so such a widget cannot use that resource for
// anything else.
void set_widget_help_text(Widget widget, WorkbookWindow* window, const char* text) {
    // Settings texts live for the whole run, so the widget can point at them.
    XtVaSetValues(widget, XmNuserData, const_cast<char*>(text), nullptr);
    XtAddCallback(widget, XmNhelpCallback, show_help_tip, window);
}

// Shows the tip at once, without the hover delay. After a mouse click it appears beside the
// pointer; after a key, or without an event, below the widget.
void show_help_tip(Widget widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (!window || !window->toolbar) return;
    hide_tool_tip(window);
    // Set after hide_tool_tip, which may clear it. With the widget noted, a later tool_tip_enter
    // for it does not take this tip down.
    window->toolbar->tip_widget = widget;
    auto* reason = static_cast<XmAnyCallbackStruct*>(call_data);
    XEvent* event = reason ? reason->event : nullptr;
    if (event && (event->type == ButtonPress || event->type == ButtonRelease))
        show_tool_tip(widget, window, event->xbutton.x_root - 2, event->xbutton.y_root + 2, 0);
    else
        show_tool_tip(widget, window, 0, 0, 1);
}

// Places the tip at the root coordinates x and y or, with below set, under the widget, where x and
// y are ignored. The shell is created on first use and goes again in hide_tool_tip.
void show_tool_tip(Widget widget, WorkbookWindow* window, int x, int y, int below) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar || !widget) return;
    if (!toolbar->tip_shell) {
        Arg args[2];
        XtSetArg(args[0], XmNallowShellResize, True);
        XtSetArg(args[1], XmNinitialResourcesPersistent, False);
        toolbar->tip_shell =
            XtCreatePopupShell("tipShell", overrideShellWidgetClass, window->shell, args, 2);
        XtSetArg(args[0], XmNinitialResourcesPersistent, False);
        toolbar->tip_label = XmCreateLabel(toolbar->tip_shell, const_cast<char*>("tipLabel"), args, 1);
    }
    // The timer field holds one time-out at a time; a running one must go before the persist
    // time-out takes its place below, or it could no longer be removed.
    if (toolbar->tip_timer) XtRemoveTimeOut(toolbar->tip_timer);
    toolbar->tip_timer = 0;

    // The message line's tip is its own text while the line is too narrow
    // for it: the whole message, in lines the screen holds.
    XmString label = nullptr;
    if (widget == window->messageText && !message_line_fits(window)) {
        XmRenderTable table = nullptr;
        // The wrapping is measured with the tip label's own fonts, so the label has to exist by
        // now.
        XtVaGetValues(toolbar->tip_label, XmNrenderTable, &table, nullptr);
        const std::string text = wrap_text_to_width(message_line_text(window), table,
                                                    message_width_limit(toolbar->tip_label, table));
        label = text_to_compound_string(text.c_str());
        XtVaSetValues(toolbar->tip_label, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    } else {
        char* text = nullptr;
        XtVaGetValues(widget, XmNuserData, &text, nullptr);
        // A widget without a text of its own still gets a tip.
        if (!text) text = settings_record()->tipUnknownLabel;
        label = compound_string_of(text);
    }
    XtVaSetValues(toolbar->tip_label, XmNlabelString, label, nullptr);
    // The label widget has copied the string, so this one can be freed at once.
    XmStringFree(label);
    XtManageChild(toolbar->tip_label);
    // Realizing the shell with its label managed gives it its size, which the placement below
    // reads.
    XtRealizeWidget(toolbar->tip_shell);

    Dimension height = 0;
    XtVaGetValues(widget, XmNheight, &height, nullptr);
    Position top_x = 0, top_y = 0;
    // Gives the widget's top left corner in root coordinates, which the shell's position needs.
    XtTranslateCoords(widget, 0, 0, &top_x, &top_y);
    if (below) {
        x = top_x;
        y = top_y + height;
    }
    // Kept on the screen: a tip that would leave it at the bottom goes
    // above the widget, one too wide moves left.
    Dimension tip_width = 0, tip_height = 0;
    XtVaGetValues(toolbar->tip_shell, XmNwidth, &tip_width, XmNheight, &tip_height, nullptr);
    Screen* screen = XtScreen(toolbar->tip_shell);
    // On a screen 768 high, a widget at 740 with height 24 puts the tip at 764; a tip 20 high
    // would end at 784, so it moves to 720, just above the widget. Without below, the given y is
    // used in place of the widget's top.
    if (y + tip_height > HeightOfScreen(screen)) y = (below ? top_y : y) - tip_height;
    // On a screen 1024 wide, a tip 200 wide at x 900 moves to 824. The limit at 0 comes last, so a
    // tip wider than the screen shows its beginning.
    x = std::min(x, WidthOfScreen(screen) - static_cast<int>(tip_width));
    x = std::max(x, 0);
    y = std::max(y, 0);
    XtVaSetValues(toolbar->tip_shell, XmNx, x, XmNy, y, nullptr);
    XtPopup(toolbar->tip_shell, XtGrabNone);
    XMapRaised(XtDisplay(toolbar->tip_shell), XtWindow(toolbar->tip_shell));

    // From here on the timer counts the time the tip stays up.
    toolbar->tip_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget),
                                         static_cast<unsigned long>(settings_record()->tipPersist),
                                         tool_tip_persist_timeout, window);
}

// Stops whichever time-out is running, the delay or the persist one, and removes the tip if it is
// up. Calling it with nothing shown is harmless, so callers need not check first.
void hide_tool_tip(WorkbookWindow* window) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar) return;
    if (toolbar->tip_timer) {
        XtRemoveTimeOut(toolbar->tip_timer);
        toolbar->tip_timer = 0;
        toolbar->tip_widget = nullptr;
    }
    if (toolbar->tip_shell) {
        XtPopdown(toolbar->tip_shell);
        // The shell is destroyed, not just popped down, so the next tip starts with a fresh label,
        // without the alignment set for the message line. Both pointers must be cleared, since
        // show_tool_tip takes a set tip_shell for a living one.
        XtDestroyWidget(toolbar->tip_shell);
        toolbar->tip_shell = nullptr;
        toolbar->tip_label = nullptr;
    }
}

// First step of a hover tip: it starts the delay and notes the widget for tool_tip_delay_timeout.
// Leaving the widget earlier removes the time-out, so no tip appears.
void tool_tip_enter(Widget widget, XtPointer client_data, XEvent*, Boolean*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar) return;
    if (widget != toolbar->tip_widget) hide_tool_tip(window);
    int delay = settings_record()->tipDelay;
    // Tips asked for through the help callback do not come this way and still appear.
    if (delay < 0) return;  // hover tips are off
    if (toolbar->tip_timer) XtRemoveTimeOut(toolbar->tip_timer);
    toolbar->tip_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget), static_cast<unsigned long>(delay),
                                         tool_tip_delay_timeout, window);
    // Set after hide_tool_tip above, which may clear it.
    toolbar->tip_widget = widget;
}

void tool_tip_leave(Widget, XtPointer client_data, XEvent*, Boolean*) {
    hide_tool_tip(static_cast<WorkbookWindow*>(client_data));
}

// Makes the two option menus show the format and places of the given cell on the active sheet. The
// shown values are remembered, so moving between cells of the same format does not touch the
// menus.
void update_toolbar_format_menus(WorkbookWindow* window, int row, int column) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar || !toolbar->format_menu.option_menu || !window->active_view) return;
    CellAttributes a{};
    // Unlike first_cell_attributes, this does not fill in the workbook's defaults; the menus show
    // what the cell itself reports.
    cell_attributes(window->workbook, window->active_view->sheet, row, column, &a);
    if (toolbar->first_update || a.format != toolbar->shown_format) {
        set_number_format_menu(toolbar->format_menu, a.format);
        toolbar->shown_format = a.format;
    }
    if (toolbar->first_update || a.places != toolbar->shown_places) {
        set_places_menu(toolbar->places_menu, a.places);
        toolbar->shown_places = a.places;
    }
    // Cleared only after both menus have been set, since both tests depend on it.
    toolbar->first_update = 0;
}
