#include "window/cutpaste.h"

// Plain text travels as XA_STRING; cells in the older ("QL_CELLS") and the
// current ("QL4_CELLS") cell formats of the native record format.
Atom ql_cells_atom = None;
Atom ql4_cells_atom = None;

void intern_clipboard_atoms(Display* display) {
    ql_cells_atom = XInternAtom(display, "QL_CELLS", False);
    ql4_cells_atom = XInternAtom(display, "QL4_CELLS", False);
}

// Taking cells from the X PRIMARY selection comes with the clipboard.
void paste_selection_at(SheetView*, int, int) {}
