/*
 * Measures, places and draws a cell's text, and draws its border lines, with plain Xlib calls. The
 * horizontal and stacked drawers follow the same path: they reduce the font or font set to one set
 * of metrics, split the text at line feeds, work out a starting point from the justification, and
 * pass each piece to the same width, string and line helpers. The rotated drawer builds on the
 * horizontal one, letting it draw into a one-bit pixmap whose pixels are then turned. The GC
 * passed in is changed on the way: its clip and line attributes are reset at the end, its font is
 * not.
 */
#include "window/paint_text.h"

#include <X11/Xutil.h>

#include <cstring>

#include "dialogs/attribute_menus.h"
#include "model/cell_prop.h"
#include "model/qlstring.h"
#include "window/headers.h"
#include "window/xfonts.h"

namespace {

struct Metrics {
    int ascent;
    int descent;
    int widest_char;
};

// A font set wins over a single font when both are given. With neither, all three numbers are 0,
// so line heights collapse to 0 instead of failing.
Metrics metrics_of(XFontStruct* font, XFontSet font_set) {
    Metrics m = {0, 0, 0};
    if (font_set) {
        font_set_max_bounds(font_set, &m.widest_char, &m.ascent, &m.descent);
    } else if (font) {
        m.ascent = font->ascent;
        m.descent = font->descent;
        m.widest_char = font->max_bounds.width;
    }
    return m;
}

// Makes the same choice of font as draw_string, so that the width measured here is the width later
// drawn. A change to one of the two has to be made in the other, or justification and underlines
// drift from the glyphs.
int text_width(XFontStruct* font, XFontSet font_set, const char* text, int length) {
    if (length <= 0) return 0;
    if (font_set) {
        XFontStruct* ascii = font_set_ascii_font(font_set);
        if (ascii && is_ascii_text(text, length)) return XTextWidth(ascii, text, length);
        return font_set_escapement(font_set, text, length);
    }
    return font ? XTextWidth(font, text, length) : 0;
}

// ASCII text of a font set goes straight to its ASCII font: the same
// glyphs, without the converter's work and the font changes it sends.
void draw_string(Display* display, Drawable target, GC gc, XFontSet font_set, int x, int y, const char* text,
                 int length) {
    if (length <= 0) return;
    if (!font_set) {
        XDrawString(display, target, gc, x, y, text, length);
        return;
    }
    XFontStruct* ascii = font_set_ascii_font(font_set);
    if (ascii && is_ascii_text(text, length)) {
        XSetFont(display, gc, ascii->fid);  // the library sends it only when it changes
        XDrawString(display, target, gc, x, y, text, length);
    } else {
        draw_font_set_text(display, target, font_set, gc, x, y, text, length);
    }
}

// Underline (2 single, 3 double) and strike-through (2) of a piece of text
// of width w drawn at x on baseline y.
void draw_text_lines(Display* display, Drawable target, GC gc, const CellAttributes& a, const Metrics& m, int x,
                     int y, int w) {
    // With ascent 12, descent 3 and baseline 20, the single underline lies on row 22, the second
    // line of a double one on row 24 with a blank row between them, and the strike-through on row
    // 14.
    if (a.underline == UNDERLINE_SINGLE || a.underline == UNDERLINE_DOUBLE)
        XDrawLine(display, target, gc, x, y + m.descent - 1, x + w, y + m.descent - 1);
    if (a.underline == UNDERLINE_DOUBLE) XDrawLine(display, target, gc, x, y + m.descent + 1, x + w, y + m.descent + 1);
    if (a.strikethrough == 2) XDrawLine(display, target, gc, x, y - m.ascent / 2, x + w, y - m.ascent / 2);
}

// The baseline a top-justified text starts on: the window's top baseline,
// lowered to the ascent + 3 when the box has room and it would cut the text.
int top_baseline_in(int top_baseline, const Metrics& m, int box_height) {
    int y = top_baseline;
    // With ascent 12, descent 4 and a top baseline of 8, a box 20 high has room (19 < 20) and the
    // baseline becomes 15; a box 19 high keeps 8.
    if (m.ascent + m.descent + 3 < box_height && y < m.ascent) y = m.ascent + 3;
    return y;
}

// Mirrors 1 and 2 and leaves centre and other values alone. The rotated drawer needs it where an
// edge of the cell lies on the opposite side of the unturned pixmap.
int swap_left_right(int justification) {
    if (justification == 1) return 2;
    if (justification == 2) return 1;
    return justification;
}

}  // namespace

int draw_text_horizontal(Display* display, Drawable target, GC gc, XFontStruct* font, XFontSet font_set,
                         const char* text, const TextBox& box, const CellAttributes& attributes, int justification,
                         int vertical_justification, int top_baseline) {
    const int lines = count_lines(text);
    const Metrics m = metrics_of(font, font_set);
    const int line_height = m.ascent + m.descent;
    int y;
    // This is the baseline of the first line, still relative to the box. For the centred case with
    // a box 40 high and a line height of 16, one line starts at 28 and three lines start at 12:
    // each further line raises the start by half a line.
    if (vertical_justification == VJUSTIFY_BOTTOM) y = box.height - m.descent - 4;
    else if (vertical_justification == VJUSTIFY_CENTER) y = (box.height - (lines - 2) * line_height) >> 1;
    else y = top_baseline;
    // Has to come before y0 is added, because it compares the baseline with the ascent measured
    // from the top of the box.
    if (line_height + 3 < box.height && y < m.ascent) y = m.ascent + 3;
    y += box.y0;

    // Cut: some line reaches past the box's left or right edge, a margin
    // included, so that part of it is not shown.
    bool cut = false;
    const char* line = text;
    // Runs at least once, so an empty text counts as one line of width 0; an empty line draws no
    // glyphs but still moves the baseline down.
    for (;;) {
        const char* end = strchr(line, '\n');
        const int length = end ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        const int tw = text_width(font, font_set, line, length);
        int x;
        int room = box.width;
        if (justification == JUSTIFY_LEFT) {
            x = box.x0 + 2;
        } else if (justification == JUSTIFY_CENTER) {
            x = box.x0 + box.width / 2 - tw / 2;
        } else if (justification == JUSTIFY_CENTER_ACROSS) {
            int across = box.width;
            // Adds the widths of the columns after the box's own, up to the sheet's last column.
            // Without a view there are no columns to ask for, and the text is centred in the box
            // alone.
            for (int k = 1; k <= attributes.span && box.view && box.column + k < MAX_COLUMNS; ++k)
                across += column_pixel_width(box.view, box.pane, box.column + k);
            x = box.x0 + across / 2 - tw / 2;
            room = across;
        } else {
            x = box.x0 + box.width - tw - 2;
        }
        // The left margin of 2 is already in x: in a box 60 wide starting at 0, a left-justified
        // line of 59 pixels ends at 61 and counts as cut.
        if (x < box.x0 || x + tw > box.x0 + room) cut = true;
        draw_string(display, target, gc, font_set, x, y, line, length);
        draw_text_lines(display, target, gc, attributes, m, x, y, tw);
        y += line_height;
        if (!end) break;
        line = end + 1;
    }
    return cut ? 1 : 0;
}

int draw_text_stacked(Display* display, Drawable target, GC gc, XFontStruct* font, XFontSet font_set,
                      const char* text, const TextBox& box, const CellAttributes& attributes, int top_baseline) {
    const int lines = count_lines(text);
    const Metrics m = metrics_of(font, font_set);
    const int line_height = m.ascent + m.descent;
    int x;
    // The columns together take lines * widest_char pixels. In a box 100 wide, two lines with a
    // widest character of 10 start at 78 when right-justified and at 40 when centred.
    if (attributes.justification == JUSTIFY_RIGHT) x = box.width - lines * m.widest_char - 2;
    else if (attributes.justification == JUSTIFY_CENTER) x = (box.width - lines * m.widest_char) >> 1;
    else x = 2;
    x += box.x0;

    int tallest = 0;
    const char* line = text;
    for (;;) {
        const char* end = strchr(line, '\n');
        const int length = end ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        // One byte a character: the set's text.
        const int characters = length;
        int y;
        // The start is worked out for each line by itself, as lines differ in length. With a box
        // 100 high, line height 16 and descent 4, three bottom-justified characters get the
        // baselines 60, 76 and 92; centred, they start at 34.
        if (attributes.vertical_justification == VJUSTIFY_BOTTOM)
            y = box.height - (characters - 1) * line_height - m.descent - 4;
        else if (attributes.vertical_justification == VJUSTIFY_CENTER)
            y = (box.height - (characters - 1) * line_height) >> 1;
        else
            y = top_baseline_in(top_baseline, m, box.height);
        y += box.y0;
        if (characters * line_height > tallest) tallest = characters * line_height;
        for (int i = 0; i < length; ++i) {
            const int cw = text_width(font, font_set, line + i, 1);
            // Narrow characters are centred in the column, so that an "i" stands in the middle
            // under an "M".
            const int cx = x + (m.widest_char - cw) / 2;
            draw_string(display, target, gc, font_set, cx, y, line + i, 1);
            draw_text_lines(display, target, gc, attributes, m, cx, y, cw);
            y += line_height;
        }
        x += m.widest_char;
        if (!end) break;
        line = end + 1;
    }
    return box.height < tallest ? 1 : 0;
}

void draw_text_rotated(Display* display, Drawable target, GC text_gc, XFontStruct* font, XFontSet font_set,
                       const char* text, const CellAttributes& attributes, int orientation, int tx, int ty, int tw,
                       int th, int x, int y, int master_x, int master_y, int master_height, int top_baseline) {
    // The X server refuses pixmaps with a zero side, so an empty rectangle has to leave before
    // they are created.
    if (tw <= 0 || th <= 0) return;
    // A holds the text drawn horizontally (th wide, tw high), B the turned result.
    const Window root = DefaultRootWindow(display);
    Pixmap a = XCreatePixmap(display, root, static_cast<unsigned>(th), static_cast<unsigned>(tw), 1);
    Pixmap b = XCreatePixmap(display, root, static_cast<unsigned>(tw), static_cast<unsigned>(th), 1);
    // New pixmaps have undefined contents, so both are cleared with foreground 0 before the
    // foreground becomes 1 for the text. One GC serves both, since they share root and depth.
    XGCValues values = {};
    values.foreground = 0;
    values.background = 0;
    GC gc = XCreateGC(display, a, GCForeground | GCBackground, &values);
    XFillRectangle(display, a, gc, 0, 0, static_cast<unsigned>(th), static_cast<unsigned>(tw));
    XFillRectangle(display, b, gc, 0, 0, static_cast<unsigned>(tw), static_cast<unsigned>(th));
    XSetForeground(display, gc, 1);
    if (!font_set && font) XSetFont(display, gc, font->fid);

    // Width and height change places, because the text is drawn unturned. The null view keeps the
    // centre-across case from looking up columns.
    TextBox box = {nullptr, nullptr, 0, 0, 0, th, tw};
    int justification, vertical;
    // Turning exchanges the axes, so each justification takes the other's role. Reading upwards,
    // the left edge of A becomes the bottom of the cell: bottom (2) must turn into left (1).
    // Reading downwards, the top of A becomes the right side, so left and right are swapped
    // instead.
    if (orientation == ORIENTATION_UP) {
        justification = swap_left_right(attributes.vertical_justification);
        vertical = attributes.justification;
        // Moves the text so that a position draws its own slice. With y 40, th 20, master_y 20 and
        // master_height 60 this is 60 - 80 = -20: the first 20 pixels belong to the position
        // below.
        box.x0 = (y + th) - (master_y + master_height);
    } else {
        justification = attributes.vertical_justification;
        vertical = swap_left_right(attributes.justification);
        box.x0 = master_y - y;
    }
    box.y0 = master_x - x;
    draw_text_horizontal(display, a, gc, font, font_set, text, box, attributes, justification, vertical, top_baseline);

    XImage* from = XGetImage(display, a, 0, 0, static_cast<unsigned>(th), static_cast<unsigned>(tw), 1, ZPixmap);
    XImage* to = XGetImage(display, b, 0, 0, static_cast<unsigned>(tw), static_cast<unsigned>(th), 1, ZPixmap);
    if (from && to) {
        // With th 20 and tw 10, the pixel (0, 0) of A goes to (0, 19) when reading upwards and to
        // (9, 0) when reading downwards. Unset pixels are skipped, as B was cleared before it was
        // fetched.
        for (int j = 0; j < tw; ++j)
            for (int i = 0; i < th; ++i) {
                if (!XGetPixel(from, i, j)) continue;
                if (orientation == ORIENTATION_UP) XPutPixel(to, j, th - 1 - i, 1);
                else XPutPixel(to, tw - 1 - j, i, 1);
            }
        XPutImage(display, b, gc, to, 0, 0, 0, 0, static_cast<unsigned>(tw), static_cast<unsigned>(th));
        // B acts as a stencil: the fill colours only its set bits and leaves the cell's background
        // between the glyphs. The clip origin must match the fill's corner, or the stencil would
        // be shifted.
        XSetClipMask(display, text_gc, b);
        XSetClipOrigin(display, text_gc, tx, ty);
        XFillRectangle(display, target, text_gc, tx, ty, static_cast<unsigned>(tw), static_cast<unsigned>(th));
        // The GC goes back to its owner without a clip; one that was set before the call is not
        // restored.
        XSetClipMask(display, text_gc, None);
        XSetClipOrigin(display, text_gc, 0, 0);
    }
    if (from) XDestroyImage(from);
    if (to) XDestroyImage(to);
    XFreeGC(display, gc);
    XFreePixmap(display, a);
    XFreePixmap(display, b);
}

void draw_border_line(Display* display, Drawable target, GC gc, const BorderStyleRecord* style, int x1, int y1,
                      int x2, int y2) {
    if (!style || style->kind == 0) return;
    if (style->dash_count > 0) {
        XSetLineAttributes(display, gc, 1, LineOnOffDash, CapProjecting, JoinMiter);
        XSetDashes(display, gc, style->dash_offset, reinterpret_cast<const char*>(style->dashes), style->dash_count);
    } else {
        XSetLineAttributes(display, gc, 1, LineSolid, CapProjecting, JoinMiter);
    }
    // A horizontal line is shifted in y only, a vertical one in x only, so parallel lines lie
    // beside each other and not along themselves.
    const bool horizontal = y1 == y2, vertical = x1 == x2;
    const int dx = horizontal ? 0 : 1, dy = vertical ? 0 : 1;
    // From y 10, a horizontal style of kind 1 with three lines covers rows 10, 11 and 12; the
    // other kinds draw rows 10 and 12.
    if (style->kind == 1) {
        for (int k = 0; k < style->line_count; ++k)
            XDrawLine(display, target, gc, x1 + k * dx, y1 + k * dy, x2 + k * dx, y2 + k * dy);
    } else {
        XDrawLine(display, target, gc, x1, y1, x2, y2);
        XDrawLine(display, target, gc, x1 + 2 * dx, y1 + 2 * dy, x2 + 2 * dx, y2 + 2 * dy);
    }
    // Leaves the GC with thin solid lines, so that dashes do not carry over into what is drawn
    // with it next.
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
}
