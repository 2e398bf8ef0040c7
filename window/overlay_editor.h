// The overlay editor: a non-modal dialog with eight tools (send to back,
// select, line, text, rectangle, filled rectangle, oval, filled oval), the
// colour, pattern and font option menus and Cancel, Apply, Delete and Help.
// While it is open the window is in overlay mode and button and key input
// on a view's main pane comes here: overlays are drawn by rubber-banding,
// selected with handles, resized, retyped, deleted and sent to the back.
//
// Pointer positions are pane pixels as the screen shows them; they are
// turned into unzoomed pixels by the view's zoom, so that what is edited
// agrees with what the cell painter draws.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"
#include "window/overlay_icons.h"

struct WorkbookWindow;
struct SheetView;
struct Overlay;

// Bits of the editor's mode word.
enum OverlayEditorMode : uint32_t {
    OVERLAY_MODE_FLAGS = 0xffff,         // flags given to new overlays
    OVERLAY_MODE_UNFILLED = 0x10000,
    OVERLAY_MODE_SELECT = 0x20000,
    OVERLAY_MODE_SEND_TO_BACK = 0x40000,
    OVERLAY_MODE_HANDLE = 0xf00000,      // the grabbed handle's edge mask << 20
};

// Edge masks of the resize handles.
enum OverlayHandle : int {
    HANDLE_NONE = 0,
    HANDLE_TOP = 1,
    HANDLE_LEFT = 2,
    HANDLE_RIGHT = 4,
    HANDLE_BOTTOM = 8,
};

// One per window, made on first use, in the window's overlay editor slot.
struct OverlayEditor {
    Widget dialog;  // first: the window hides its dialogs through it
    Widget tools_box;
    Widget tools[OVERLAY_TOOL_COUNT];
    Widget form1;
    Widget form2;
    Widget separator;
    Widget rowcol;
    Widget cancel;
    Widget apply;
    Widget del;
    Widget help;
    ColorMenu foreground_menu;
    ColorMenu background_menu;
    ColorMenu fill_foreground_menu;
    PatternMenu pattern_menu;
    Widget family_option;
    Widget style_option;
    Widget size_option;
    FontFamilyMenu family_menu;
    FontStyleMenu style_menu;
    FontSizeMenu size_menu;
    WorkbookWindow* window;
    Overlay* current;    // being created or edited, or null
    SheetView* view;     // whose main pane the current overlay is edited on
    Pixel xor_pixel;
    GC gc;               // the rubber band's
    int tool;            // -1 before the first opening, else 0..7
    int kind;            // the kind the tool creates
    uint32_t mode;       // OverlayEditorMode bits
    int typing;          // a new text is being typed
    int handlers;        // the pointer handlers are installed on view's main pane
    int closing;         // close_overlay_editor is running
    int foreground, background, fill_foreground, fill_pattern;
    int font_family, font_size, font_style, line_width;
};

// The window's editor, or null before it was first opened.
OverlayEditor* overlay_editor_of(WorkbookWindow* window);
void open_overlay_editor(WorkbookWindow* window);
// Leaves overlay mode, hides the dialog, finishes the edit of the current
// overlay once (also when re-entered from the dialog's unmap callback).
void close_overlay_editor(WorkbookWindow* window);
// Finishes whatever gesture is under way (as a tool change does): the
// current overlay is kept or dropped, temporary copies freed, the overlays
// drawn again. Nothing without an editor or a current overlay.
void finish_overlay_editing(WorkbookWindow* window);
// Closes the editor and frees its record before the window goes.
void free_overlay_editor(WorkbookWindow* window);
OverlayEditor* create_overlay_editor(WorkbookWindow* window);
Widget overlay_tool_button(OverlayEditor* editor, int tool);
void select_overlay_tool(OverlayEditor* editor, int tool);
void apply_overlay_attributes(OverlayEditor* editor, Overlay* overlay);
// The handle code under the pane pixel, HANDLE_NONE when none.
int overlay_handle_at(SheetView* view, Overlay* overlay, int x, int y);
// Removes the main pane's cursor, and for rows 1..8 of the cursor table
// defines that row's cursor.
void set_overlay_cursor(SheetView* view, int row);
// 1 when the overlay was deleted (and freed).
int normalize_overlay(WorkbookWindow* window, Overlay* overlay);
void draw_overlay_outline(SheetView* view, Overlay* overlay);
void resize_overlay(SheetView* view, Overlay* overlay, int x, int y, unsigned state);

// Callbacks and handlers (client data: the window, or the view).
// Tools > Overlay...: opens the editor, or closes it when it is open.
void overlay_editor_menu_callback(Widget entry, XtPointer window, XtPointer call_data);
void choose_overlay_tool(Widget button, XtPointer window, XtPointer call_data);
void overlay_editor_button(Widget button, XtPointer window, XtPointer call_data);
void overlay_editor_unmapped(Widget widget, XtPointer window, XtPointer call_data);
void overlay_editor_input(Widget pane, SheetView* view, XEvent* event);
void overlay_pointer_motion(Widget pane, XtPointer view, XEvent* event, Boolean* dispatch);
