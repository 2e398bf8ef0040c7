// Cells exchanged through the X PRIMARY selection.
#pragma once
#include <X11/Xlib.h>

// The atoms of the two cell formats, interned once at start-up.
extern Atom ql_cells_atom;
extern Atom ql4_cells_atom;

void intern_clipboard_atoms(Display* display);
