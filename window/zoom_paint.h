// Cells at a zoom other than 100: a cell that needs more than a plain fill
// is drawn full size into a slot of an off-screen sheet, and all the cells
// of a batch are read back together and scaled into their zoomed rectangles
// (the image scaler's rule, cell by cell), so that a block of cells costs
// one round trip to the X server instead of one per cell.
//
// Cells drawn only with the painter's GCs go to a sheet of 8-bit colour
// indexes (each colour the cell uses gets an index of the batch's colour
// table), a quarter of the pixels to draw, read and scale; cells that copy
// full-colour images (charts, XPM pictures) or draw overlays go to a sheet
// at the screen's depth. The pixels travel through shared memory (MIT-SHM)
// when the server offers it, else through the connection.
#pragma once
#include <X11/Xlib.h>

struct SheetView;
struct SheetPane;
struct WorkbookWindow;
struct ZoomScratch;

// A batch of one pane; it lives on the stack of whoever paints.
struct ZoomBatch {
    SheetView* view;
    SheetPane* pane;
    ZoomScratch* scratch;
    ZoomBatch* outer;   // the batch that was open before
    ZoomBatch* joined;  // the open batch of the same pane this one adds to, or null
};

// Opens a batch and returns the batch to queue into: until it is closed,
// cells of the pane drawn full size are queued. A batch already open for
// the same pane is joined (its owner puts everything when it closes it);
// one open for another pane is flushed first, so cells reach the screen in
// the order they were painted.
ZoomBatch* open_zoom_batch(ZoomBatch* batch, SheetView* view, SheetPane* pane);
// Scales and puts what is queued (unless the batch joined another), and
// reopens the batch opened before.
void close_zoom_batch(ZoomBatch* batch);
// Scales and puts what the open batch holds (nothing when none is open).
void flush_zoom_batch();

// Where a cell is drawn full size: a slot of an off-screen sheet at (x, y),
// and, on the indexed sheet, the GCs to draw with (else null).
struct ZoomSlot {
    Drawable sheet;
    int x;
    int y;
    int indexed;
    GC text_gc;
    GC fill_gc;
    GC grid_gc;
    GC selection_gc;
    GC cursor_gc;
};

// A slot of width × height pixels for a cell, on the indexed sheet when
// asked for and the server has 8-bit pixmaps; the slots lie far enough
// apart that nothing drawn for one cell reaches another. Flushes the batch
// when the sheet or the colour table is full. False when no off-screen
// sheet can be had.
bool zoom_slot(ZoomBatch* batch, int width, int height, bool indexed, ZoomSlot* slot);
// The index standing for the pixel on the indexed sheet. A slot leaves room
// for the colours of its cell, so this never flushes.
unsigned long zoom_colour(ZoomBatch* batch, unsigned long pixel);
// Queues the scaled copy of the slot's (sw × sh at its corner) to
// (zx, zy, dw, dh) of the target drawable; bottom and right say that the
// copy holds the cell's last row and column of pixels, where its edges are
// drawn, which then stay its last ones.
void queue_zoomed_cell(ZoomBatch* batch, const ZoomSlot& slot, Drawable target, int sw, int sh, int zx, int zy,
                       int dw, int dh, bool bottom, bool right);

// Frees the window's off-screen images.
void free_zoom_scratch(WorkbookWindow* window);
// Whether the painter may use shared memory when the server offers it (it
// may, unless told otherwise); the window's images are made anew.
void allow_zoom_shared_memory(WorkbookWindow* window, bool allowed);
