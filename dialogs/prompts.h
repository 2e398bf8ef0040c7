// The one-field prompt dialogs of a main window (select a range, name the
// sheet, a custom zoom, go to a cell, column width, row height) and the
// Format menu's column and row commands (default size, snap to contents,
// hide, unhide).
//
// Column widths are hundredths of the width of "0" in the window's cell
// font, 1..25500 and at least one "0" wide on the screen; row heights are
// hundredths of its line height, 1..2000 and at least 6 pixels high.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

enum PromptKind : int {
    PROMPT_SELECT,         // "selectDialog"
    PROMPT_SHEET_NAME,     // "sheetNameDialog"
    PROMPT_CUSTOM_ZOOM,    // "customZoomDialog"
    PROMPT_GOTO,           // "gotoDialog"
    PROMPT_COLUMN_WIDTH,   // "columnWidthDialog"
    PROMPT_ROW_HEIGHT,     // "rowHeightDialog"
    PROMPT_KIND_COUNT,
};

// The window's prompts, kept in its dialog slot DIALOG_PROMPT_1; each is
// built on first use. The first word is the prompt opened last, which the
// window hides with its other dialogs.
struct PromptDialogs {
    Widget shown;
    Widget dialogs[PROMPT_KIND_COUNT];
};

// The prompt of the kind, or null while it has not been opened.
Widget prompt_dialog(WorkbookWindow* window, PromptKind kind);
// Unmanages every prompt of the window; frees the record (the widgets go
// with the window's shell).
void hide_prompt_dialogs(WorkbookWindow* window);
void free_prompt_dialogs(WorkbookWindow* window);

// Openers: build on first use, fill the text, show the dialog and give its
// text field the keyboard focus.
void open_select_dialog(WorkbookWindow* window);
void open_sheet_name_dialog(WorkbookWindow* window);
void open_custom_zoom_dialog(WorkbookWindow* window);
void open_goto_dialog(WorkbookWindow* window);
void open_column_width_dialog(WorkbookWindow* window);
void open_row_height_dialog(WorkbookWindow* window);

// The prompts' callbacks (client data the window): OK and Apply apply the
// text, OK then closes an accepted prompt; Cancel closes; Help shows the
// prompt's help topic.
void select_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void sheet_name_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void custom_zoom_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void goto_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void column_width_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void row_height_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The Format menu's column and row commands (client data the window), on
// the selected columns (rows) of the active selection, else the cursor's,
// on the active view's sheet.
void default_column_width_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void snap_column_width_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void hide_columns_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void unhide_columns_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void default_row_height_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void snap_row_height_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void hide_rows_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void unhide_rows_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Edit > Select..., Edit > Set Sheet Name..., View > Go To..., View > Zoom >
// Custom... as menu callbacks (client data the window).
void select_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void sheet_name_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void goto_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void column_width_dialog_entry(Widget widget, XtPointer client_data, XtPointer call_data);
void row_height_dialog_entry(Widget widget, XtPointer client_data, XtPointer call_data);
