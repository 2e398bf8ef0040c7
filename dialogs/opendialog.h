// The open dialogs.
#pragma once

struct WorkbookWindow;

// Shows the open dialog of the window.
void open_file_dialog(WorkbookWindow* window);
// Lets the user choose which worksheet of an Excel file with several to open.
// The choice dialog is not built yet: all worksheets are opened, as its
// Apply button would.
void open_sheet_select_dialog(WorkbookWindow* window, const char* path);
