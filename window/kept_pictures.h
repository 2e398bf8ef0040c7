// Pictures of a pane's cells kept across one-step scrolls at a zoom other
// than 100. The zoomed size of a line depends on where it lies: at 50 % a
// row of 25 pixels is 12 or 13 pixels high in turn, so after a step of one
// such row no row keeps its size and the pane has nothing to copy; the
// picture taken one step earlier has every row at the size it needs now,
// two rows further along. Each picture remembers the layout it was taken
// with and which cells were painted since (those are painted again).
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

struct SheetView;
struct SheetPane;

constexpr int kMaxKeptDirty = 16;

// One line along the axis of a picture, as laid out when it was taken.
struct KeptLine {
    int32_t index;
    int32_t offset;
    int32_t size;
};

// A block of cells painted since the picture was taken.
struct KeptBlock {
    int32_t first_row, last_row, first_column, last_column;
};

struct KeptPicture {
    Pixmap pixmap;
    int width;              // of the pane window
    int height;
    int valid;
    int columns;            // the axis: 1 columns, 0 rows
    int first;              // the first line along the axis and how many
    int line_count;
    int line_capacity;
    KeptLine* lines;
    int extent;             // the pane's unzoomed size along the axis
    int cross_first;        // the lines shown across the axis
    int cross_last;
    uint64_t signature;     // zoom, sheet, sizes and the layout across the axis
    int dirty_count;
    KeptBlock dirty[kMaxKeptDirty];
};

struct PanePictures {
    Display* display;
    KeptPicture pictures[2];
    int newest;
    // A double-buffered pane's two buffers, each holding the frame it
    // showed last (their pixmaps belong to the pane).
    KeptPicture buffers[2];
};

// The picture taken last, when it was taken along the axis and the pane's
// layout across the axis, its size, zoom and sheet are still the same;
// else null.
const KeptPicture* last_pane_picture(SheetView* view, SheetPane* pane, bool columns);
// Takes a picture of the pane window as it is now, before a step along the
// axis changes it (the cursor frame and the overlays erased), and makes it
// the last one. Returns the pixmap copied into (its exposure events tell
// what the window could not give), or None.
Drawable keep_pane_picture(SheetView* view, SheetPane* pane, bool columns);
// The picture a buffer of a double-buffered pane holds: the frame it
// showed, when that was drawn along the axis with the pane's current layout
// across it; else null.
const KeptPicture* buffer_picture(SheetView* view, SheetPane* pane, Drawable buffer, bool columns);
// The buffer just shown holds the pane as laid out now.
void keep_buffer_picture(SheetView* view, SheetPane* pane, Drawable buffer, bool columns);
// The buffers are made anew or freed: what they held is gone.
void forget_buffer_pictures(SheetPane* pane);
// The part of a picture the window could not give (off the screen or
// covered), from an exposure event of the copy: its cells count as painted
// since.
void lose_pane_picture_area(SheetView* view, SheetPane* pane, Drawable pixmap, int x, int y, int width, int height);
// The cells of the block were painted: the pictures no longer show them as
// they are. Too many or too large blocks make a picture useless.
void note_pane_painted(SheetPane* pane, int first_row, int first_column, int last_row, int last_column);
// Frees the pictures of the pane.
void free_pane_pictures(SheetPane* pane);
