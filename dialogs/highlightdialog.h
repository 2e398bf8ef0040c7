// The highlight options dialog of the Options menu: the switch and the
// foreground and background colours with which the painter draws error
// cells, negative numbers and cells whose constraint is violated.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"

struct WorkbookWindow;

// Rows in the dialog's order: errors, negative values, constraint violations.
constexpr int HIGHLIGHT_ROWS = 3;

struct HighlightRow {
    Widget toggle;
    ColorMenu foreground;
    ColorMenu background;
};

struct HighlightOptionsDialog {
    Widget dialog;  // "hloptsShell"
    HighlightRow rows[HIGHLIGHT_ROWS];
};

void create_highlight_options_dialog(WorkbookWindow* window);
// Builds the dialog on first use, shows it and fills it.
void open_highlight_options_dialog(WorkbookWindow* window);
// The workbook's three highlights into the rows; nothing before the dialog is built.
void fill_highlight_options_dialog(WorkbookWindow* window);
void highlight_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The Options menu entry (the window as client data).
void highlight_options_entry(Widget widget, XtPointer client_data, XtPointer call_data);
