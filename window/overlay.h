// Overlays: drawing objects anchored to cells.
#pragma once
#include <X11/Xlib.h>

struct Overlay;

void free_overlay(Overlay* overlay);

struct SheetView;
struct SheetPane;

// 1 when an overlay of the view's sheet (or one shown on all sheets) meets
// the position's pixel rectangle.
int overlay_touches_cell(SheetView* view, SheetPane* pane, int row, int column);
// Draws the sheet's overlays clipped to the position, shifted by (dx, dy).
void draw_overlays_in_cell(Display* display, Drawable drawable, GC gc, int dx, int dy, SheetView* view,
                           SheetPane* pane, int row, int column);
// The overlays of every shown position of the pane drawn, or the positions
// they touch repainted without them.
void draw_overlays_in_pane(SheetView* view, SheetPane* pane);
void erase_overlays_in_pane(SheetView* view, SheetPane* pane);
