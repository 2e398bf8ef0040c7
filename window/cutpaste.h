// Cells exchanged through the X PRIMARY selection.
#pragma once
#include <X11/Xlib.h>

// The atoms of the two cell formats, interned once at start-up.
extern Atom ql_cells_atom;
extern Atom ql4_cells_atom;

void intern_clipboard_atoms(Display* display);

struct SheetView;
// Pastes the X PRIMARY selection at the position of the view (the middle
// button's release in a pane).
void paste_selection_at(SheetView* view, int row, int column);
