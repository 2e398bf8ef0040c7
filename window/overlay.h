// Overlays on the screen: their coordinates in a pane, drawing, hit testing
// and the pane and window redraws (the records and the workbook's list are in
// model/overlay_list.h).
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

#include "model/overlay_list.h"

struct SheetView;
struct SheetPane;
struct WorkbookWindow;

// An overlay's corners in a pane's unzoomed pixels (anchors and locked
// titles applied), kept within +-2^30 whatever the file gave.
struct OverlayBox {
    int x1, y1, x2, y2;  // the corners as stored (a line's ends, a text's baseline start first)
    int left, top, right, bottom;  // the bounding box, ordered
};
// 1 when the overlay takes part in the view (its sheet, or every sheet)
// and its box was computed.
int overlay_pane_box(const SheetView* view, const SheetPane* pane, const Overlay* overlay, OverlayBox* box);
// The pane's x (y) of an overlay corner's base: the anchor column's left
// edge (row's top edge) when anchored, else the data area's origin.
int overlay_base_x(const SheetView* view, const SheetPane* pane, const Overlay* overlay, int corner);
int overlay_base_y(const SheetView* view, const SheetPane* pane, const Overlay* overlay, int corner);

// While one lives, the pane's overlay boxes are computed once and shared by
// every position painted (anchors far from the pane cost a walk over the
// rows or columns between). Nothing may change the overlays or the pane's
// geometry meanwhile: a painter's block of positions.
class OverlayPaintScope {
  public:
    OverlayPaintScope(SheetView* view, SheetPane* pane);
    ~OverlayPaintScope();
    OverlayPaintScope(const OverlayPaintScope&) = delete;
    OverlayPaintScope& operator=(const OverlayPaintScope&) = delete;
    struct Entry;

  private:
    OverlayPaintScope* outer_;
    const SheetView* view_;
    const SheetPane* pane_;
    const Overlay* head_;
    Entry* entries_;
    int count_;
    friend const OverlayPaintScope* overlay_scope_for(const SheetView*, const SheetPane*, const Overlay*);
    friend int overlay_scope_entries(const OverlayPaintScope*, const Entry**);
};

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
// The topmost overlay whose box holds the pane pixel (x, y) (zoomed, as the
// screen shows it; edges included), or null.
Overlay* overlay_at_point(SheetView* view, SheetPane* pane, int x, int y);
// The pane operations on every view showing the sheet (every view for
// sheet 0): the main pane and the title panes in use.
void draw_overlays(WorkbookWindow* window, int sheet);
void erase_overlays(WorkbookWindow* window, int sheet);
