// The text and border drawers of the cell painter: a cell's text drawn
// horizontally, stacked one character under the other, or rotated a quarter
// turn, each into the box of the cell that owns the text (so that a position
// covered by spilled text draws its own slice of it), and the border lines
// of the thirteen styles.
#pragma once
#include <X11/Xlib.h>

struct CellAttributes;
struct SheetView;
struct SheetPane;
struct BorderStyleRecord;

// Where and how a text is drawn: the box of its cell (x0, y0 its top-left
// corner in the target, bw and bh its size) and, for the centre-across
// justification, the view, pane and column whose following columns widen
// the box.
struct TextBox {
    SheetView* view;
    SheetPane* pane;
    int column;
    int x0;
    int y0;
    int width;
    int height;
};

// Lines separated by line feeds, placed by the justification (1 left, 2 or
// 4 right, 3 centre, 5 centre across the attributes' span) and the vertical
// justification (2 bottom, 3 centre, else from the window's top baseline),
// with underline and strike-through. Returns 1 when a line reaches past
// the box's left or right edge (the margin counted), so that it is cut.
int draw_text_horizontal(Display* display, Drawable target, GC gc, XFontStruct* font, XFontSet font_set,
                         const char* text, const TextBox& box, const CellAttributes& attributes, int justification,
                         int vertical_justification, int top_baseline);
// Each line a column of its characters, the maximum character width apart.
// Returns 1 when the tallest column is taller than the box.
int draw_text_stacked(Display* display, Drawable target, GC gc, XFontStruct* font, XFontSet font_set,
                      const char* text, const TextBox& box, const CellAttributes& attributes, int top_baseline);
// The text reading upwards (orientation 3) or downwards (4), drawn through
// two one-bit pixmaps and put into the target rectangle (tx, ty, tw, th) in
// the text GC's foreground. x and y are the position's own unzoomed offsets,
// master_* the offsets and sizes of the text's cell.
void draw_text_rotated(Display* display, Drawable target, GC text_gc, XFontStruct* font, XFontSet font_set,
                       const char* text, const CellAttributes& attributes, int orientation, int tx, int ty, int tw,
                       int th, int x, int y, int master_x, int master_y, int master_height, int top_baseline);
// One border line from (x1, y1) to (x2, y2) in the style of the record: the
// record's parallel lines shifted by one pixel down (a horizontal line), to
// the right (a vertical one) or both, or for the double style the line and
// a copy two pixels further.
void draw_border_line(Display* display, Drawable target, GC gc, const BorderStyleRecord* style, int x1, int y1,
                      int x2, int y2);
