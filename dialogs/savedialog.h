// The save dialogs.
#pragma once

struct WorkbookWindow;

// Shows the save dialog of the window.
void open_save_dialog(WorkbookWindow* window);
// Saves the window's workbook to the path, asking first which sheet to save
// when a one-sheet format receives several sheets.
void save_with_sheet_check(WorkbookWindow* window, const char* path);
