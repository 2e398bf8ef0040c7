// The tool bar of a main window, its picture buttons, and the tool tips of
// the whole main window: a small borderless popup showing a widget's help
// text after the pointer rested on a tool-bar item, or at once for the help
// key.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

#include "dialogs/option_menus.h"

struct WorkbookWindow;

// One picture, shared by every button and window that shows it.
struct ToolbarIcon {
    const char* const* xpm;  // the lines of an XPM image
    Pixmap composed;         // the picture on the first button's background; 0 until first used
    Pixmap picture;          // the picture as the XPM reader made it
    Pixmap mask;             // its transparency mask
    uint16_t width;
    uint16_t height;
};

// The tool bar of a window.
struct Toolbar {
    Widget open_button;
    Widget print_button;
    Widget save_button;
    NumberFormatMenu format_menu;  // "fmtTb"
    PlacesMenu places_menu;        // "plTb"
    Widget bold_button;
    Widget italic_button;
    Widget underline_button;
    Widget left_button;
    Widget center_button;
    Widget right_button;
    Widget line_graph_button;
    Widget bar_graph_button;
    Widget undo_button;
    Widget overlay_button;
    Widget help_button;
    Widget tip_label;        // "tipLabel" while the tip popup exists
    Widget tip_shell;        // "tipShell" while the tip popup exists
    Widget tip_widget;       // the widget whose tip is waiting or shown
    XtIntervalId tip_timer;  // pending delay or persistence time-out, or 0
    // What the option menus show, kept per window so that each window's
    // menus follow its own cursor.
    int32_t shown_format;
    int32_t shown_places;
    int32_t first_update;    // 1 until the menus were first set
};

// Makes the tool bar's commands sensitive or not with the menus that hold
// them (set_menus_sensitive): all but Undo and Help; Open, Save and Print,
// which enter an entry first, stay while only an entry waits.
void set_toolbar_commands_sensitive(WorkbookWindow* window, int on);
// Builds the picture buttons and the two option menus in "toolBarRC" and
// keeps them in the window's tool bar record, its tip fields cleared.
void build_toolbar(WorkbookWindow* window);
// A managed push button without keyboard traversal showing the icon (and
// the insensitive icon when given), with the activate callback (window as
// client data) and, with a tip text, the tool-tip handlers.
Widget create_toolbar_button(Widget parent, const char* name, ToolbarIcon* icon, ToolbarIcon* insensitive_icon,
                             XtCallbackProc callback, WorkbookWindow* window, const char* tip);
// Reads the icon's XPM data on the button's screen and composes it onto the
// button's background. Icons are shared: the first button's background is
// the one baked in.
void make_toolbar_icon(Widget button, ToolbarIcon* icon);
// Enter and leave handlers of the tool tip, then set_widget_help_text.
void add_tool_tip_handlers(Widget widget, WorkbookWindow* window, const char* text);
// Keeps the text as the widget's userData and shows it on the help callback.
void set_widget_help_text(Widget widget, WorkbookWindow* window, const char* text);
// The help callback of a registered widget: shows its tip at once.
void show_help_tip(Widget widget, XtPointer client_data, XtPointer call_data);
// Shows the widget's tip below it (below != 0) or at x, y of the root window,
// and starts the time-out that hides it again after tipPersist ms.
void show_tool_tip(Widget widget, WorkbookWindow* window, int x, int y, int below);
// Cancels a waiting tip and takes a shown one away.
void hide_tool_tip(WorkbookWindow* window);
void tool_tip_enter(Widget widget, XtPointer client_data, XEvent* event, Boolean* dispatch);
void tool_tip_leave(Widget widget, XtPointer client_data, XEvent* event, Boolean* dispatch);
// The tool bar's format and places option menus show the cell's own format
// and places (on the active view's sheet); a menu is set only when its
// value differs from what it shows.
void update_toolbar_format_menus(WorkbookWindow* window, int row, int column);

// The range a formatting command acts on: the selection, else the active
// view's cursor cell; false without an active view.
struct RangeRef;
bool action_range(WorkbookWindow* window, RangeRef* range);
// Rows 1..16383, columns 0..1023 of all three sheets.
bool whole_workbook(const RangeRef& range);
// Spill-over, repaint of the range, and the cursor set again (which
// refreshes the menus).
void finish_format_action(WorkbookWindow* window, const RangeRef& range);
using DefaultSetter = void (*)(int workbook, int value);
using RangeSetter = void (*)(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int value, int load);
// One attribute on the action range, one undo step. On the whole workbook a
// value other than 0 becomes the workbook default; the cells' own values and
// every range record of the attribute (mask) are cleared there. first, when
// given, changes the range's cells before the attribute, in the same step.
using RangeChange = void (*)(WorkbookWindow* window, const RangeRef& range);
void apply_attribute(WorkbookWindow* window, int value, DefaultSetter set_default, RangeSetter set_range, int mask,
                     RangeChange first = nullptr);

// The actions of the buttons and option menus (the window as client data).
void toolbar_open_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_save_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_print_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_style_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_underline_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_justify_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_format_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_places_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_graph_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_overlay_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void toolbar_undo_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The next font style and underline of a toggle press (0 for a current
// value outside the codes; underline then gives 1).
int next_bold_style(int style);
int next_italic_style(int style);
int next_underline(int underline);
