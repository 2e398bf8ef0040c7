#include "window/overlay.h"

// Overlays are created by the overlay editor; none exist yet.
void free_overlay(Overlay*) {}

// With no overlay in any workbook nothing touches a cell, and there is
// nothing to draw or to erase.
int overlay_touches_cell(SheetView*, SheetPane*, int, int) { return 0; }
void draw_overlays_in_cell(Display*, Drawable, GC, int, int, SheetView*, SheetPane*, int, int) {}
void draw_overlays_in_pane(SheetView*, SheetPane*) {}
void erase_overlays_in_pane(SheetView*, SheetPane*) {}
