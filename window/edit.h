// Keyboard input and cell entry.
#pragma once

struct WorkbookWindow;

// Insertion point values of begin_cell_edit.
constexpr int EDIT_KEEP_INSERTION_POINT = -3;
constexpr int EDIT_INSERTION_AT_START = -2;
constexpr int EDIT_INSERTION_AT_END = -1;

// Starts editing the active view's cursor cell; force_edit_line edits in the
// edit line even when cells are edited in place.
void begin_cell_edit(WorkbookWindow* window, int insertion_point, int force_edit_line);
