#include "window/repaint.h"

// Sheet views come with the main window; until then there is nothing to repaint.
void repaint_cell(int, int, int, int) {}
