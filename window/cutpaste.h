// Cells exchanged through the X PRIMARY selection. While a window has a
// cell selection it owns PRIMARY and answers, from the cells as they are at
// that moment, plain text for any program (UTF8_STRING in UTF-8, STRING in
// ISO 8859-1, both converted from the character set) and two cells texts
// of the native record format ("QL_CELLS" the older variant, "QL4_CELLS"
// the current one) for other instances; TARGETS and TIMESTAMP as every
// owner must. A middle click in a pane pastes PRIMARY there: cells first,
// the owner's text (UTF8_STRING when offered, else STRING, converted to
// the set) split into cells when it has no cells.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct SheetView;
struct WorkbookWindow;

// The atoms of the two cell formats, interned once at start-up.
extern Atom ql_cells_atom;
extern Atom ql4_cells_atom;

void intern_clipboard_atoms(Display* display);

// Takes PRIMARY for the window's selection: 1, or 0 (no owner remembered).
int own_cell_selection(WorkbookWindow* window);
// Gives PRIMARY up when a window owns it.
void disown_cell_selection();
// The window whose selection is PRIMARY, or null.
WorkbookWindow* cell_selection_owner();

// The selection procedures of the owner.
Boolean convert_cell_selection(Widget widget, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                               unsigned long* length, int* format);
void lose_cell_selection(Widget widget, Atom* selection);
void free_selection_text(Widget widget, Atom* selection, Atom* target);

// Asks the PRIMARY owner for cells to paste at the position of the view
// (the middle button's release in a pane); the cells change when the answer
// arrives.
void paste_selection_at(SheetView* view, int row, int column);
// The answers to the cells request and to the text request.
void paste_selection_cells(Widget widget, XtPointer data, Atom* selection, Atom* type, XtPointer value,
                           unsigned long* length, int* format);
void paste_selection_text(Widget widget, XtPointer data, Atom* selection, Atom* type, XtPointer value,
                          unsigned long* length, int* format);
