// The main window of a workbook and the table of windows.
#pragma once
#include <X11/Intrinsic.h>
#include <cstdint>

#include "model/range_util.h"
#include "model/view_services.h"
#include "window/motif-util.h"

struct SheetView;
struct NumberLocale;
struct Toolbar;
struct GraphWindow;
struct FileMenuRecord;
struct EditMenuRecord;
struct SearchMenuRecord;
struct FormatMenuRecord;
struct ToolsMenuRecord;
struct ViewMenuRecord;
struct OptionsMenuRecord;
struct GraphMenuRecord;
struct HelpMenuRecord;
struct ZoomScratch;

constexpr int MAX_WINDOWS = 100;
constexpr int MAX_GRAPH_WINDOWS = 20;     // editors, and again viewers, per window
constexpr int PALETTE_SIZE = 64;
constexpr int GRAPH_PIXMAP_COUNT = 101;   // entry n for graph n (1..100); entry 0 unused

// The dialogs of a window, each built on first use and kept in its slot.
enum DialogSlot : int {
    DIALOG_NOTE_EDITOR,
    DIALOG_OVERLAY_EDITOR,
    DIALOG_OPEN,
    DIALOG_SAVE,
    DIALOG_XLS_SHEET_SELECT,
    DIALOG_NATIVE_SHEET_SELECT,
    DIALOG_LOSE_DATA,
    DIALOG_OPEN_IMAGE,
    DIALOG_IMPORT,
    DIALOG_EXPORT,
    DIALOG_PRINT_FILE,
    DIALOG_FIRST_CELL_FORMAT,
    DIALOG_GOAL_SEEK,
    DIALOG_PROMPT_1,
    DIALOG_PROMPT_2,
    DIALOG_CELL_COLOR,
    DIALOG_CELL_BORDER,
    DIALOG_CELL_DEFAULTS,
    DIALOG_BORDER_DEFAULTS,
    DIALOG_WORKBOOK_DEFAULTS,
    DIALOG_SHEET_DEFAULTS,
    DIALOG_PAGE_OPTIONS,
    DIALOG_PRINTER_OPTIONS,
    DIALOG_PRINT_SHEET,
    DIALOG_NAMED_RANGE,
    DIALOG_IMPORT_OPTIONS,
    DIALOG_FIND,
    DIALOG_EXTRACT,
    DIALOG_COPY_OPTIONS,
    DIALOG_RECALC_OPTIONS,
    DIALOG_HIGHLIGHT_OPTIONS,
    DIALOG_GRAPH_SELECT,
    DIALOG_HELP,
    DIALOG_CELL_FORMAT,
    DIALOG_DISPLAY_OPTIONS,
    DIALOG_QUICK_GRAPH_OPTIONS,
    DIALOG_SORT = 48,
    DIALOG_SLOT_COUNT = 49,
};
// Slots numbered on from DIALOG_CELL_FORMAT must stay below the fixed ones.
static_assert(DIALOG_QUICK_GRAPH_OPTIONS < DIALOG_SORT && DIALOG_SORT < DIALOG_SLOT_COUNT);

// Pending file action: what follows the save-or-discard question.
enum PendingFileAction : int {
    PENDING_QUIT = 0,
    PENDING_NEW = 1,
    PENDING_SAVE = 3,
    PENDING_OPEN = 4,
};

// Entry mode flags.
enum EntryMode : unsigned {
    ENTRY_READY = 0x1,
    ENTRY_EDITING = 0x2,
    ENTRY_TYPING = 0x4,
    ENTRY_BORDER_DRAG = 0x8,
    ENTRY_EXTENDING = 0x10,
    ENTRY_COPY_FORMULAS = 0x20,
    ENTRY_COPY_VALUES = 0x40,
    ENTRY_MOVE_WAITING = 0x80,
    ENTRY_PANE_LAYOUT = 0x100,
    ENTRY_OVERLAY_EDITOR = 0x400,
};

// The six words of the cell-note popup state.
enum NotePopupWord : int {
    NOTE_POPUP_SHELL = 0,   // the popup shell, or null
    NOTE_POPUP_LABEL = 1,   // its label
    NOTE_POPUP_TIMER = 2,   // the pending time-out, or 0
    NOTE_POPUP_WIDGET = 3,  // the pane under the pointer
    NOTE_POPUP_ROW = 4,
    NOTE_POPUP_COLUMN = 5,
};

// One main window per workbook. Every field starts at zero or null.
struct WorkbookWindow {
    int32_t slot;            // index in the window table
    Widget shell;            // the application shell (title: file name or "Untitled")
    Widget mainWindow;
    Widget menuBar;
    Widget mainForm;         // work area of the main window
    Widget cellAddress;      // address of the cursor cell
    Widget sep1;             // separator under the edit line
    Widget cancelB;
    Widget acceptB;
    Widget editText;         // the edit line
    Widget messageText;      // the message line
    int32_t unused1;
    Widget messageDialog;
    Widget saveOrNot;        // the save-or-discard question
    Widget overWrite;        // the overwrite question
    Widget borderButton;     // hidden buttons whose resources colour the header GcSets
    Widget highlightButton;
    Widget titleButton;
    Widget toolBarRC;
    void* reserved1;         // null, not used

    SheetView* views[MAX_VIEWS];  // view 0 is in the main window
    Toolbar* toolbar;

    // Menu records, in this order.
    FileMenuRecord* file_menu;
    EditMenuRecord* edit_menu;
    SearchMenuRecord* search_menu;
    FormatMenuRecord* format_menu;
    void* unused_menu;
    ToolsMenuRecord* tools_menu;
    ViewMenuRecord* view_menu;
    OptionsMenuRecord* options_menu;
    GraphMenuRecord* graph_menu;
    HelpMenuRecord* help_menu;

    // Indexed by DialogSlot. The first word of every dialog record is the
    // widget of its dialog, so that the window can hide them all.
    void* dialogs[DIALOG_SLOT_COUNT];
    GraphWindow* graph_editors[MAX_GRAPH_WINDOWS];
    GraphWindow* graph_viewers[MAX_GRAPH_WINDOWS];

    GcSet border_gcs;
    GcSet highlight_gcs;
    GcSet data_gcs;
    GcSet title_gcs;
    int32_t last_font;       // font of the last cell drawn; -1 forces a font change
    Pixel palette[PALETTE_SIZE];
    int32_t unused2;
    Pixmap color_swatches[PALETTE_SIZE];  // entry 1 clear while none exist
    XtTranslations replace_range_translations;
    XtTranslations paste_range_translations;
    Pixmap graph_pixmaps[GRAPH_PIXMAP_COUNT];
    // The sheet shown when each pixmap was last drawn: a graph whose range
    // texts lack a sheet part is drawn again when another sheet is shown.
    int32_t graph_pixmap_sheets[GRAPH_PIXMAP_COUNT];
    // 1 while a pixmap drawn for the chart cells alone came out too small to
    // draw the chart and the screen has not yet said so: the painter tells it
    // when it shows one of the graph's cells.
    uint8_t graph_size_untold[GRAPH_PIXMAP_COUNT];
    Pixmap icon_pixmap;
    int32_t palette_color_count;
    int32_t header_zero_width;
    int32_t header_line_height;
    int32_t monochrome;

    // Display switches (0/1).
    int32_t menuOn;
    int32_t toolbarOn;
    int32_t editLineOn;
    int32_t rowColButtonsOn;
    int32_t tabsOn;
    int32_t messageLineOn;

    uint32_t entry_mode;     // EntryMode flags
    SheetView* active_view;
    int32_t unused3;
    int32_t pending_file_action;  // PendingFileAction
    int32_t graph_selection_purpose;
    int32_t unused4;
    SheetView* edit_view;
    // The view the user points into while an entry is typed (a click in its
    // cells or strips, or a cursor key that asks for a reference), until the
    // pointing ends; null otherwise: a key that reaches a pane then belongs
    // to the entry, not to pointing.
    SheetView* pointing_view;
    int32_t edit_sheet;
    int32_t edit_row;
    int32_t edit_column;
    RangeRef pending_source;  // source of a copy or move waiting for its destination
    RangeRef selection;
    int32_t selection_active;
    int32_t unused5[4];
    int32_t reserved2;       // 0, not used
    int32_t repaint_suppressed;
    Time last_event_time;    // of the last key, button or motion event
    int32_t menu_bar_built;
    int32_t in_cell_editing;
    int32_t window_auto_resize;
    int32_t reserved3;       // 0, not used
    int32_t workbook;        // the workbook number
    char* file_name;         // the file last opened or saved, or null
    int32_t file_format;     // file format code
    int32_t unused6;
    int32_t zero_width;      // pixels of "0" in the default cell font
    int32_t line_height;     // ascent plus descent of the default cell font
    int32_t min_row_pixels;
    int32_t default_column_pixels;
    int32_t default_row_pixels;
    int32_t baseline_offset;
    char* help_file;
    uintptr_t note_popup[6];  // the cell-note popup and its time-out
    int32_t grid_color_cache; // 1 + the palette index the grid GC draws in; 0 before the first cell
    ZoomScratch* zoom_scratch; // off-screen images of the zoomed painter, made on first use
    int32_t menus_held;       // 1 while set_menus_sensitive holds the menus (an entry or a destination waits)
};

extern WorkbookWindow* window_table[MAX_WINDOWS];

// Translations of the edit line and the in-cell editor: the arrow keys,
// Return, Escape, F4 and Tab (with any modifier: Shift gives ISO_Left_Tab)
// all activate the widget, so that its activate work sees every key that
// ends or moves an entry; a tab character is never typed into a cell.
extern const char edit_line_translations[];

// Puts the window into the first free slot and returns it, or -1 after
// reporting that the table is full.
int register_window(WorkbookWindow* window);
void unregister_window(int slot);
int window_count();
// The window of the workbook, or null when it has none.
WorkbookWindow* window_by_workbook(int workbook);
// The window whose main shell holds the widget, or null.
WorkbookWindow* window_of_widget(Widget widget);
// The title of the main window and of every extra view: the text shown
// when given (a file read in part says so), else the window's file name, or
// "Untitled" without one.
void title_workbook_windows(WorkbookWindow* window, const char* shown = nullptr);
// Builds the main window of a new workbook, with the file of the path loaded
// when one is given (start_sheet: the Excel worksheet to open, -1 for none
// given). The class name is the application shell's class.
WorkbookWindow* create_workbook_window(const char* path, int start_sheet, const char* class_name);
// Closes the extra views, destroys the shell, frees what the window owns,
// unregisters and frees the window.
void destroy_workbook_window(WorkbookWindow* window);
// File New, and the first step of every file open: the window gets a fresh,
// empty workbook in place of its old one.
void reset_window_workbook(WorkbookWindow* window);
// The same with a workbook that is already filled (a file read apart from
// the window) in place of the fresh one: it keeps its own options and
// defaults, and the views get a tab for each of its sheets.
void adopt_window_workbook(WorkbookWindow* window, int workbook);
// Copies the settings into the window's workbook and derives the window's
// font metrics and default column and row sizes.
void apply_settings_to_workbook(WorkbookWindow* window);
// The settings into another workbook (one being read apart from the
// window); the window's metrics are derived as for its own workbook.
void apply_settings_to_book(WorkbookWindow* window, int workbook);
// The settings' options, defaults, page and printer blocks into a workbook,
// without a window (apply_settings_defaults: column and row sizes as a
// workbook without a window has them).
void copy_settings_to_book(int workbook);
// The window's palette, its metrics from the settings' default cell font and
// the Undo labels, the workbook left alone.
void derive_window_metrics(WorkbookWindow* window);
// Re-derives the metrics and header sizes after the workbook's default font changed.
void apply_default_font(WorkbookWindow* window);
// The sixteen Undo labels of the settings into the Edit menu record.
void copy_undo_labels(WorkbookWindow* window);
// The number-format locale record of the workbook, or null for no workbook.
NumberLocale* workbook_locale(int workbook);

// Xt actions for a dialog's range text field on a middle-button release:
// the selection's range text (or the cursor cell's address; both absolute
// with Control held) replaces the field's text, or is inserted at the
// insertion point. The first parameter is the window's slot in the window
// table, which stays the window's whatever workbook it holds.
void replace_range(Widget widget, XEvent* event, String* parameters, Cardinal* parameter_count);
void paste_range(Widget widget, XEvent* event, String* parameters, Cardinal* parameter_count);

// Shows and hides the parts of every view of the workbook's window by the
// window's six display switches; with the flag the views are laid out again.
void apply_display_options(int workbook, int unused, int relayout);
// The main window's own parts: the menu bar, the tool bar, the edit line
// (cell address, cancel and accept buttons, edit text), the separator under
// them and the message line, shown or hidden and attached by the switches.
void relayout_main_widgets(WorkbookWindow* window);
// The relayout of one view: row and column buttons and sheet tabs by the
// switches, for view 0 also the main window's own parts.
void relayout_window(SheetView* view, int unused, int relayout);
// Reads the size of the view's data area into the view and its panes.
void update_view_size(SheetView* view);

// Callbacks of the edit line's cancel and accept buttons and of the edit
// text (the window is the client data).
void cancel_button_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void accept_button_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void edit_field_activate(Widget widget, XtPointer client_data, XtPointer call_data);

// Reads the sixteen Undo entry labels (undoNoneLabel .. undoFormatLabel)
// from the resources into the settings; a label whose resource is not set
// keeps its default text.
void load_undo_labels();
