#include "window/keyevent.h"

// Keys move the cursor and start cell entry once keyboard input and cell
// entry are built; until then a key in a pane or header strip does nothing.
void handle_sheet_key(SheetView*, XEvent*) {}
