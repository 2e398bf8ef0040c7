// Motif utility layer: the helpers every window module builds on: busy
// cursor and focus, widget builders with fixed naming rules, option menus,
// dialogs kept on the screen and over the window they are opened from, the
// message line and message dialog, drawing GC sets and bevels, length units
// and pixel conversions, default sheet names and the sheet bookkeeping of
// views, edit-line references and menu sensitivity.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include "model/cell.h"
#include "model/view_services.h"
#include "window/widget_text.h"
#include "window/xcolor.h"

struct WorkbookWindow;
struct GraphWindow;

// The drawing resources of one kind of header or area; a main window holds
// four of them (border buttons, highlighted buttons, data area, title buttons).
// Pixmaps that a widget does not have hold XmUNSPECIFIED_PIXMAP.
struct GcSet {
    Pixel foreground;
    Pixel background;
    Pixel bottom_shadow;
    Pixel top_shadow;
    Pixmap bottom_shadow_pixmap;
    Pixmap top_shadow_pixmap;
    Pixmap background_pixmap;
    XFontStruct* font;    // set by the main window
    GC text_gc;           // foreground, background and font
    GC top_shadow_gc;
    GC bottom_shadow_gc;
    GC fill_gc;           // background on the foreground
    GC highlight_gc;      // rubber-band drawing
    GC plain_gc;          // foreground and background, no font
    GC grid_gc;           // data set only
    GC selection_gc;      // data set only
    GC cursor_gc;         // data set only
};

// ---- cursors and focus ----

// On 1 shows the busy cursor on the window's shell, its extra views and its
// graph windows; on 0 takes it away again. Calls nest: the cursor goes only
// when every "on" has had its "off". Flushes the display.
void set_busy_cursor(WorkbookWindow* window, int on);
// Defines the cursor (None: undefines) on the window's shell, its extra views
// and its graph viewers and editors.
void define_window_cursor(WorkbookWindow* window, Cursor cursor);
// The process-wide busy cursor, built on first use: an hourglass, black on
// white, hot spot (7, 7). None without a display.
Cursor make_busy_cursor();
// Undefines the cursors of the window's graph viewers and editors.
void reset_graph_window_cursors(WorkbookWindow* window);
// The crosshair cursor on a graph window's drawing area.
void set_crosshair_cursor(GraphWindow* graph_window);
struct SheetView;
// Makes the view the window's active view (make_view_active) and gives its
// form the keyboard focus.
void activate_view(SheetView* view);
// Motif traversal to the widget, then the X input focus to its window at the
// last processed time stamp.
void set_keyboard_focus(Widget widget);
// The X input focus to the widget's window at the last processed time stamp,
// reverting as asked when the window goes; nothing while the window is not
// viewable (the server refuses the focus to it).
void give_window_the_keyboard(Widget widget, int revert_to);
// The field a dialog starts in: its own initial focus when the user can
// type into that (managed, sensitive, editable and taking the keyboard),
// else the first such text field in the order the dialog was built (its
// fields from the top left down); null when it has none.
Widget dialog_start_field(Widget dialog);
// The dialog a dialog shell holds (its one child); null for a shell
// without one.
Widget dialog_of_shell(Widget shell);
// The depth of the widget's window (of the widget itself before it is realized).
int widget_depth(Widget widget);
// The display bell at the base volume (the view service ring_bell).
void window_ring_bell();
void set_sensitive(Widget widget, int on);
void set_widget_background(Widget widget, Pixel pixel);
Pixel widget_background(Widget widget);

// ---- widget builders ----
// Each creates and manages the widget and returns it; a callback is added
// only when one is given, with the client data passed through. Names made
// from a base name and a suffix are cut to 255 characters.

constexpr int WIDGET_NAME_BUFFER_SIZE = 256;

Widget create_push_gadget(Widget parent, const char* name, XtCallbackProc callback, XtPointer data);
Widget create_push_button(Widget parent, const char* name, XtCallbackProc callback, XtPointer data);
// The callback goes on valueChangedCallback.
Widget create_toggle_gadget(Widget parent, const char* name, XtCallbackProc callback, XtPointer data);
// A separator gadget named "separator".
Widget create_separator_gadget(Widget parent);
// A pulldown "<name>PD" and the cascade button "<name>B" that opens it; the
// cascade goes to *cascade, the pulldown is returned.
Widget create_cascade_menu(Widget parent, Widget* cascade, const char* name);
// A pulldown "<name>PD" (to *pulldown) and the option menu "<name>OM" that
// uses it, which is returned. Both argument orders are accepted.
Widget create_option_menu(Widget parent, Widget* pulldown, const char* name);
Widget create_option_menu(Widget parent, const char* name, Widget* pulldown);
// Home and End in a selection box's text field move in the text (the box
// would give them to its list).
void keep_line_keys_in_field(Widget field);
// A prompt dialog that does not unmanage itself and shows its Apply button;
// Home and End move in its text field; the one callback serves OK, Apply,
// Cancel and Help. Returns a new one-word
// holder (QLmalloc) of the dialog, which the caller keeps.
Widget* create_prompt_dialog(Widget parent, const char* name, XtCallbackProc callback, XtPointer data);

// The option menu's current choice (menuHistory).
void set_option_menu_choice(Widget option_menu, Widget button);
Widget option_menu_choice(Widget option_menu);
// Title and icon name of a shell: the set's text (a message, a graph's
// name), or a file's path, which is bytes and goes as it is.
void set_shell_title(Widget shell, const char* text);
void set_shell_title_to_path(Widget shell, const char* path);
// The dialogTitle of a dialog.
void set_dialog_title(Widget dialog, const char* text);
// Widens a dialog (before it is first shown) so that the window manager's
// title bar can show its whole title beside its buttons; it never grows
// narrower afterwards.
void fit_dialog_to_title(Widget dialog);

// Where a top-level shell stands on the screen and what the window
// manager's frame adds on each side of it (nothing without a window
// manager, or with one that does not put a frame around its windows).
struct ShellPlace {
    int frame_x, frame_y;  // the frame's (or the shell's) outer corner on the screen
    int border;            // the frame's own border
    int left, right, top, bottom;
    bool framed;           // the window manager has put its frame around the shell
};
// The place of a realized shell.
ShellPlace place_of_shell(Widget shell);
// Keeps a dialog shell that is popping up on its screen, frame and all: no
// larger than the screen holds (a body made with create_scrolled_body then
// scrolls), and moved in where it would reach past an edge. The frame
// counted is the dialog's own once the window manager has framed it, else
// that of the main window it belongs to, which a dialog shown for the
// first time gets a moment later. Every dialog shell runs it as it pops up
// (manage_dialog_focus), but for the extra views, which place themselves.
void fit_dialog_to_screen(Widget shell);
// The width and height of a shell that the screen holds with the frame
// fit_dialog_to_screen counts around it; false when there is no room.
bool screen_room_of_shell(Widget shell, int* width, int* height);
// A scrolled window named name as a dialog's work area, for a body that a
// small screen cannot hold whole (the caller builds the body in it): where
// the screen has room it takes the body's whole size, without scroll bars;
// where fit_dialog_to_screen made the dialog smaller, it scrolls.
Widget create_scrolled_body(Widget dialog, const char* name);
// One compound string of the lines of the text (lines end at a newline, a
// carriage return or the end); the caller frees it with XmStringFree.
XmString text_to_compound_string(const char* text);
// The width in pixels of one line of the set's text in the render table's
// font (0 without a table).
int text_width_in(XmRenderTable table, const std::string& text);
// The set's text broken into lines no wider than width pixels in the render
// table's font: at blanks where it can. A word wider than a line (a long
// path) is broken inside; one that would take more than three lines keeps
// its head and its end, "..." for its middle, so that what follows it (the
// reason of a report) stays on the screen.
std::string wrap_text_to_width(const std::string& text, XmRenderTable table, int width);
// The widest line a message should take on the widget's screen: a hundred
// "0"s of the table's font, at most the screen's width less room for a
// dialog's frame, symbol and margins.
int message_width_limit(Widget widget, XmRenderTable table);
// Sets the pattern of a file selection dialog and runs the file search
// again; the first call in a run also sets the directory from the setting
// baseDirectory (when there is one) and forgets that setting.
void set_file_dialog_pattern(Widget dialog, const char* pattern);
// Makes the next set_file_dialog_pattern the first of the run again (for
// tests, which share one process).
void restart_file_dialog_directory();

// ---- windows and the dialogs over them ----

// The window the user acts in: the main window, extra view or graph window
// whose shell got the event being handled, itself, through a menu posted
// from it or through a dialog shown over it. Null without such an event,
// or when that window is not on the screen.
Widget window_acted_in(Display* display);
// Makes the dialog shell transient for the shell over (for the shell it
// belongs to when over is null or itself), so that the window manager
// stacks it above that window as it maps it. When over goes down, away or
// off the screen, the dialog goes over the window over was shown over
// when that is on the screen, else back over its own (a report is shown
// again for the window manager to stack it anew). Every dialog shell is
// put over window_acted_in as it pops up, or is shown again while up
// (manage_dialog_focus), but the extra views, the message dialog, which
// show_message_dialog puts over the dialog the user acts in, and the save
// question, which goes over the window the user works in.
void put_dialog_over(Widget dialog_shell, Widget over);
// Whether the shell is a main window's message dialog's.
bool is_report_shell(Widget shell);
// Whether the shell is a main window's save-or-discard question's, which
// the question puts over the window the user works in itself.
bool is_save_question_shell(Widget shell);
// A report made by the event being handled, up now, shows over the shell
// once it is on the screen: for a window the event opens after the report
// was made (a new graph's error, made before its graph window is mapped),
// which would cover it.
void keep_report_over(WorkbookWindow* window, Widget shell);

// ---- messages ----

// Replaces the whole message line of the window (control characters shown
// as "^A", line breaks as blanks).
void set_message_line(WorkbookWindow* window, const char* text);
// Shows the window's message dialog with the text; dialog_type is a Motif
// dialog type (XmDIALOG_ERROR, XmDIALOG_WARNING, ...). It is transient for
// the dialog the user acts in (the dialog shell that got the event being
// handled, while its dialog is up), so that the window manager shows it
// over that dialog, and goes over the window that dialog was over when it
// closes; else for the window the user acts in (window_acted_in), else
// for the main window. It is raised when shown again while
// up. Long lines are wrapped to the screen (wrap_text_to_width), and a text
// of more lines than the screen holds keeps its first lines and its last.
// A text shown while the dialog is still up with a text shown for the same
// event (one press of Apply refusing two fields) goes below that text
// instead of replacing it, so that every report of one action is seen; the
// same text twice is shown once.
void show_message_dialog(WorkbookWindow* window, const char* text, int dialog_type);
// Reserved destination of the error reporter; does nothing.
void extra_report_hook(WorkbookWindow* window, const char* text);
// The window layer's report services (window_can_report and
// show_report_in_window in model/view_services.h): whether the workbook has
// a realized window; the line in its message line with the bell, the extra
// hook and the error dialog, as the destination bits ask.
int window_can_report_to(int workbook);
void window_show_report(int workbook, const char* line, int destinations);

// ---- drawing ----

// Foreground, background, shadow colours and pixmaps and background pixmap of
// the widget into the set; clears the font.
void read_widget_colors(GcSet* set, Widget widget);
// Creates the text, highlight, plain, fill, top shadow and bottom shadow GCs
// of the set on the widget's (realized) window.
void create_gc_set(GcSet* set, Widget widget);
// Creates the grid, selection and cursor GCs of the data set; stipples only
// on a monochrome window.
void create_cursor_gcs(WorkbookWindow* window, GcSet* set, Widget widget);
// A 3-D bevel of the given thickness (at most half the width and height):
// top and left strips with top_gc, bottom and right strips with bottom_gc.
void draw_bevel(Display* display, Drawable drawable, GC top_gc, GC bottom_gc, int thickness, int x, int y,
                int width, int height);
// One header button: cleared and filled, the text in the set's font at its
// size placed by alignment (0 left, 1 centre, 2 right) when it fits (a box
// lower than the font when the characters' ink does), a raised bevel or,
// when pressed, a sunken one. The drawable must be a window (the area is
// cleared first).
void draw_header_box(Display* display, Drawable drawable, const GcSet* set, const char* text, int x, int y,
                     int width, int height, int alignment, int pressed);

// ---- units and sizes ----

// Length units: 0 points, 1 inches (72 points), 2 centimetres (28.35 points),
// 3 percent (taken as typed).
enum LengthUnit : int { UNIT_POINTS = 0, UNIT_INCHES = 1, UNIT_CENTIMETRES = 2, UNIT_PERCENT = 3 };

// Writes the length, given in points, in the unit ("%.3g" and the unit's two
// letters) as the whole text of the field; the insertion point goes to the end.
void show_length_in_unit(Widget field, float points, int unit);
// The length in points that the field's text gives: a number and an optional
// unit word (", in, cm, %, pt); without a unit word the default unit applies.
// A text without a number gives 0.
float length_from_text(Widget field, int default_unit);
// Column widths are hundredths of the width of "0" in the window's default
// cell font, row heights hundredths of its line height; all round half up.
int column_width_to_pixels(const WorkbookWindow* window, int width);
int pixels_to_column_width(const WorkbookWindow* window, int pixels);
int row_height_to_pixels(const WorkbookWindow* window, int height);
int pixels_to_row_height(const WorkbookWindow* window, int pixels);

// ---- sheets and views ----

// The window layer's view services of the sheet tabs and the views' per-sheet
// states (update_sheet_tabs and the others in model/view_services.h).
void window_update_sheet_tabs(int workbook, int first, int count);
void window_insert_view_sheet_states(int workbook, int first, int count);
void window_delete_view_sheet_states(int workbook, int first, int count);

// ---- edit line references and menus ----

// Size of the buffer reference_before_cursor writes into; longer
// references are cut.
constexpr int REFERENCE_BUFFER_SIZE = 256;

// Inserts the text at the insertion point and moves the insertion point
// behind it (text widgets and text fields).
void insert_text_at_cursor(Widget widget, const char* text);
// 1 when the text is a formula that refers to something or computes: "=" and
// more than a plain number; 0 for other texts and "=" with a plain number.
int is_formula_text(const char* text);
// In a formula text: the cell reference that ends at the insertion point
// (blanks before it skipped) into the buffer (REFERENCE_BUFFER_SIZE bytes),
// returning 1; else an empty buffer and 0. with_sheet takes "!", "." and "_"
// as part of a reference.
int reference_before_cursor(Widget widget, char* buffer, int with_sheet);
// Replaces the reference before the insertion point (possibly empty) by the
// given one and puts the insertion point behind it; returns 1. With the
// setting smartEdit on, a text that is no formula text is left alone (0).
int replace_reference_before_cursor(Widget widget, const char* reference, int with_sheet);
// The entries that must not be used while a cell is edited: the editing
// entries of the Edit menu, the File, Search, Format, Tools, Options and Graph
// menus, and the title and new-view entries of the View menu. The Undo
// entry and the tool bar's Undo button come back only with a step to undo.
void set_menus_sensitive(WorkbookWindow* window, int on);
// The Edit menu's Undo entry and the tool bar's Undo button, together:
// sensitive when there is a step to undo and the menus are not held for an
// entry or a destination (an undo then would take back older work under
// what is being typed or pointed at).
void set_undo_sensitive(WorkbookWindow* window, int has_step);
// Alt (Mod1, without Control) and the mnemonic of a sensitive cascade
// button of a main window's or a graph editor's menu bar, pressed anywhere
// in that window (for a main window, in one of its extra views too): posts
// that button's pulldown for the keyboard and answers 1; else 0.
int post_menu_by_mnemonic(XKeyEvent* event);
// The editing entries (undoB, editCellB, moveB, the copy, insert and delete
// cascades and their entries, eraseB, nrB) found in a menu pane, its
// cascades' pulldowns included.
void set_menu_items_sensitive(Widget menu_pane, int on);
