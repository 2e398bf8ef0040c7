// The cell selection of a main window.
#pragma once

struct WorkbookWindow;

// Drops the window's selection. The highlighted cells are redrawn by the
// views once they are built.
void clear_selection(WorkbookWindow* window);
