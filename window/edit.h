// Keyboard input and cell entry.
#pragma once
#include <X11/Xlib.h>

struct WorkbookWindow;

// Insertion point values of begin_cell_edit.
constexpr int EDIT_KEEP_INSERTION_POINT = -3;
constexpr int EDIT_INSERTION_AT_START = -2;
constexpr int EDIT_INSERTION_AT_END = -1;

// Starts editing the active view's cursor cell; force_edit_line edits in the
// edit line even when cells are edited in place.
void begin_cell_edit(WorkbookWindow* window, int insertion_point, int force_edit_line);
// Starts typing a new entry into the cell with the first typed character.
void begin_cell_entry_with_text(WorkbookWindow* window, const char* text, int row, int column);
// Drops the entry under way (the edit line's cancel button).
void cancel_cell_entry(WorkbookWindow* window);
// Commits the edit widget's text as Return would (the accept button).
void accept_cell_entry(WorkbookWindow* window);
// The activate work of the edit widgets: the arrow keys, Return, Escape and
// F4 end or move an entry. The event may be null.
void edit_field_key(WorkbookWindow* window, XKeyEvent* event);
