/*
 * Places, paints, erases and hit-tests the shapes and texts that lie over a sheet's cells, pane by
 * pane. The stored corners of an overlay become a box in pane coordinates in overlay_pane_box, and
 * painting, touch tests and hit tests all work from that box. Painting goes cell by cell: the pane
 * functions mark the shown positions that a box meets and repaint those, and draw_overlays_in_cell
 * draws the part of each overlay that falls in one cell. While a block of cells is repainted, an
 * OverlayPaintScope holds the pane's boxes so that they are not worked out again for each cell.
 * Open scopes form a stack through g_scope, so they must end in the reverse order of their
 * creation.
 */
#include "window/overlay.h"

#include <X11/IntrinsicP.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "charts/patterns.h"
#include "dialogs/attribute_menus.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "model/settings.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/view.h"
#include "window/xfonts.h"

namespace {

// Pane coordinates are kept well inside 32 bits, so that sums of a few of
// them never overflow.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

// Callers add in 64 bits and clamp the sum, so the addition itself cannot wrap. A sum of
// 2,000,000,000 comes back as 1,073,741,824.
int clamp_coordinate(int64_t value) {
    if (value > kCoordinateLimit) return static_cast<int>(kCoordinateLimit);
    if (value < -kCoordinateLimit) return static_cast<int>(-kCoordinateLimit);
    return static_cast<int>(value);
}

// The extent of a pane's shown columns (rows): the last entry's offset + size.
int pane_columns_extent(const SheetPane& pane) {
    // An unused pane or an empty range has no last entry to read, so its extent is 0.
    if (!pane.in_use || !pane.columns || pane.last_column < pane.first_column) return 0;
    // Entry 0 belongs to the first shown column, not to column 0: with columns 3 to 5 shown, the
    // last is entry 2.
    const LineGeometry& last = pane.columns[pane.last_column - pane.first_column];
    return last.offset + last.size;
}
int pane_rows_extent(const SheetPane& pane) {
    if (!pane.in_use || !pane.rows || pane.last_row < pane.first_row) return 0;
    const LineGeometry& last = pane.rows[pane.last_row - pane.first_row];
    return last.offset + last.size;
}

bool is_main_or(const SheetView* view, const SheetPane* pane, const SheetPane* other) {
    return pane == &view->main_pane || pane == other;
}

// Minus the width of the locked title columns (heights of the title rows)
// for the panes right of (below) them.
int title_shift_x(const SheetView* view, const SheetPane* pane) {
    // The main pane and the title rows pane lie right of the title columns, so only these two are
    // shifted. With titles 120 pixels wide, a point 150 from the data area's origin lands at 30 in
    // the main pane.
    if (!view->title_columns_pane.in_use || !is_main_or(view, pane, &view->title_rows_pane)) return 0;
    return -pane_columns_extent(view->title_columns_pane);
}
int title_shift_y(const SheetView* view, const SheetPane* pane) {
    // Likewise for height: only the main pane and the title columns pane lie below the title rows.
    if (!view->title_rows_pane.in_use || !is_main_or(view, pane, &view->title_columns_pane)) return 0;
    return -pane_rows_extent(view->title_rows_pane);
}

// Columns count from 0 and rows from 1, hence the different bounds here and in clamp_row.
int clamp_column(int column) { return column < 0 ? 0 : column > MAX_COLUMNS - 1 ? MAX_COLUMNS - 1 : column; }
int clamp_row(int row) { return row < 1 ? 1 : row > MAX_ROWS ? MAX_ROWS : row; }

bool takes_part(const SheetView* view, const Overlay* overlay) {
    // Relies on the order of the kind constants, with the rectangle lowest and the oval highest. A
    // new kind outside that range would be neither drawn nor hit.
    if (overlay->kind < OVERLAY_RECTANGLE || overlay->kind > OVERLAY_OVAL) return false;
    return (overlay->flags & OVERLAY_ALL_SHEETS) || overlay->sheet == view->sheet;
}

// The rectangle of a shown position of the pane; false outside it.
bool cell_rectangle(const SheetPane* pane, int row, int column, int* x, int* y, int* w, int* h) {
    // The results are written only when true is returned.
    if (!pane->rows || !pane->columns) return false;
    if (row < pane->first_row || row > pane->last_row || column < pane->first_column || column > pane->last_column)
        return false;
    const LineGeometry& c = pane->columns[column - pane->first_column];
    const LineGeometry& r = pane->rows[row - pane->first_row];
    *x = c.offset;
    *y = r.offset;
    *w = c.size;
    *h = r.size;
    return true;
}

// Edges that merely touch count as meeting. An outline whose right edge is 100 is drawn on pixel
// 100, which already belongs to the cell starting at 100, so that cell must be painted too.
bool box_meets(const OverlayBox& box, int64_t x, int64_t y, int64_t w, int64_t h) {
    return box.left <= x + w && box.right >= x && box.top <= y + h && box.bottom >= y;
}

// Moves the corner points and the sorted edges together, since lines and texts are drawn from the
// former and rectangles and ovals from the latter.
void shift_box(OverlayBox* box, int dx, int dy) {
    box->x1 = clamp_coordinate(int64_t{box->x1} + dx);
    box->x2 = clamp_coordinate(int64_t{box->x2} + dx);
    box->left = clamp_coordinate(int64_t{box->left} + dx);
    box->right = clamp_coordinate(int64_t{box->right} + dx);
    box->y1 = clamp_coordinate(int64_t{box->y1} + dy);
    box->y2 = clamp_coordinate(int64_t{box->y2} + dy);
    box->top = clamp_coordinate(int64_t{box->top} + dy);
    box->bottom = clamp_coordinate(int64_t{box->bottom} + dy);
}

Pixel overlay_pixel(const WorkbookWindow* window, int index) {
    // Only the low six bits choose the colour. Index 0 and indexes past the palette take the
    // window's first palette entry.
    index &= 0x3f;
    if (index >= 1 && index < PALETTE_SIZE) return color_index_pixel(index);
    return window->palette[0];
}

// ---- drawing clipped in 32 bits ----
//
// Everything is clipped to the cell's rectangle widened by a margin before
// it reaches X, whose coordinates are 16 bits.

struct Clip {
    int64_t left, top, right, bottom;
};

// Saturates instead of wrapping, so a far coordinate stays on its own side of the drawable.
short to_short(int64_t v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Liang-Barsky: the part of the segment inside the clip, false when none.
bool clip_segment(const Clip& c, double* x1, double* y1, double* x2, double* y2) {
    const double dx = *x2 - *x1, dy = *y2 - *y1;
    // The part inside runs from t0 to t1 as fractions of the segment, and each clip edge may only
    // narrow it. With a clip from 0 to 100 and x running from -50 to 150, the left edge raises t0
    // to 0.25 and the right edge lowers t1 to 0.75, which leaves x from 0 to 100.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1 - c.left, c.right - *x1, *y1 - c.top, c.bottom - *y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it lies wholly inside or wholly outside it,
        // and dividing by p is avoided.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // With negative p the segment enters across this edge and can only raise t0. Otherwise it
        // leaves and can only lower t1.
        if (p[i] < 0) {
            if (t > t1) return false;
            if (t > t0) t0 = t;
        } else {
            if (t < t0) return false;
            if (t < t1) t1 = t;
        }
    }
    // The new start waits in temporaries, because the new end is still worked out from the old
    // start.
    const double ax = *x1 + t0 * dx, ay = *y1 + t0 * dy;
    *x2 = *x1 + t1 * dx;
    *y2 = *y1 + t1 * dy;
    *x1 = ax;
    *y1 = ay;
    return true;
}

void draw_clipped_line(Display* display, Drawable drawable, GC gc, const Clip& c, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2) {
    // Within 16 bits the server draws the segment itself, exactly.
    auto fits = [](int64_t v) { return v > -32000 && v < 32000; };
    if (fits(x1) && fits(y1) && fits(x2) && fits(y2)) {
        XDrawLine(display, drawable, gc, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                  static_cast<int>(y2));
        return;
    }
    double ax = static_cast<double>(x1), ay = static_cast<double>(y1);
    double bx = static_cast<double>(x2), by = static_cast<double>(y2);
    // The cut ends are rounded to whole pixels, which can tilt the line slightly; that is why
    // segments that fit are passed on uncut.
    if (!clip_segment(c, &ax, &ay, &bx, &by)) return;
    XDrawLine(display, drawable, gc, static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)),
              static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
}

bool box_fits_x(const OverlayBox& b) {
    // Two tests per axis are enough because left never exceeds right nor top bottom. Width and
    // height stay below 64000, within X's 16 unsigned bits.
    return b.left > -32000 && b.top > -32000 && b.right < 32000 && b.bottom < 32000;
}

// The ellipse inscribed in a box, in doubles.
struct Ellipse {
    explicit Ellipse(const OverlayBox& b)
        : cx((static_cast<double>(b.left) + b.right) / 2), cy((static_cast<double>(b.top) + b.bottom) / 2),
          a((static_cast<double>(b.right) - b.left) / 2), e((static_cast<double>(b.bottom) - b.top) / 2) {}
    // Must hold before half_height is used, which divides by a.
    bool valid() const { return a > 0 && e > 0; }
    // Half the ellipse's height at x; false beyond its sides (the sides
    // themselves count with `edges`).
    bool half_height(double x, double* half, bool edges) const {
        // The place of x across the ellipse, -1 at the left side and 1 at the right. With cx 0, a
        // 100 and e 50, x = 60 gives u = 0.6 and half the height 50 * 0.8 = 40.
        const double u = (x - cx) / a;
        if (edges ? (u < -1 || u > 1) : (u <= -1 || u >= 1)) return false;
        *half = e * std::sqrt(1 - u * u);
        return true;
    }
    double cx, cy, a, e;
};

void fill_box(Display* display, Drawable drawable, GC gc, const Clip& c, const OverlayBox& b, bool oval) {
    if (!oval) {
        const int64_t left = b.left > c.left ? b.left : c.left, right = b.right < c.right ? b.right : c.right;
        const int64_t top = b.top > c.top ? b.top : c.top, bottom = b.bottom < c.bottom ? b.bottom : c.bottom;
        // An empty intersection has to stop here, since a negative width would turn into a huge
        // unsigned one.
        if (right <= left || bottom <= top) return;
        XFillRectangle(display, drawable, gc, to_short(left), to_short(top), static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top));
        return;
    }
    if (box_fits_x(b)) {
        // X measures arc angles in 64ths of a degree, so this is the full ellipse.
        XFillArc(display, drawable, gc, b.left, b.top, static_cast<unsigned>(b.right - b.left),
                 static_cast<unsigned>(b.bottom - b.top), 0, 360 * 64);
        return;
    }
    // An ellipse beyond 16 bits: its vertical spans over the clip's columns.
    const Ellipse el(b);
    if (!el.valid()) return;
    for (int64_t x = c.left; x < c.right; ++x) {
        double half;
        // Each one-pixel column is measured at its middle, hence the added 0.5.
        if (!el.half_height(static_cast<double>(x) + 0.5, &half, false)) continue;
        const double cy = el.cy;
        const int64_t top = static_cast<int64_t>(std::lround(cy - half)), bottom = static_cast<int64_t>(std::lround(cy + half));
        const int64_t t = top > c.top ? top : c.top, bo = bottom < c.bottom ? bottom : c.bottom;
        if (bo > t) XFillRectangle(display, drawable, gc, to_short(x), to_short(t), 1, static_cast<unsigned>(bo - t));
    }
}

void outline_box(Display* display, Drawable drawable, GC gc, const Clip& c, const OverlayBox& b, bool oval) {
    if (!oval) {
        // The sides are clipped one by one. Cutting the box to the clip first would draw false
        // edges along the clip's border.
        draw_clipped_line(display, drawable, gc, c, b.left, b.top, b.right, b.top);
        draw_clipped_line(display, drawable, gc, c, b.right, b.top, b.right, b.bottom);
        draw_clipped_line(display, drawable, gc, c, b.right, b.bottom, b.left, b.bottom);
        draw_clipped_line(display, drawable, gc, c, b.left, b.bottom, b.left, b.top);
        return;
    }
    if (box_fits_x(b)) {
        XDrawArc(display, drawable, gc, b.left, b.top, static_cast<unsigned>(b.right - b.left),
                 static_cast<unsigned>(b.bottom - b.top), 0, 360 * 64);
        return;
    }
    // Beyond 16 bits: the curve as short segments where it crosses the clip.
    const Ellipse el(b);
    if (!el.valid()) return;
    // First the upper half of the curve, then the lower, each followed from left to right.
    for (int side = -1; side <= 1; side += 2) {
        bool have = false;
        int64_t px = 0, py = 0;
        for (int64_t x = c.left; x <= c.right; ++x) {
            double half;
            if (!el.half_height(static_cast<double>(x), &half, true)) {
                // Beyond the ellipse's sides there is no point to join to, so the next point found
                // starts a new run.
                have = false;
                continue;
            }
            const int64_t y = static_cast<int64_t>(std::lround(el.cy + side * half));
            if (have) draw_clipped_line(display, drawable, gc, c, px, py, x, y);
            px = x;
            py = y;
            have = true;
        }
    }
}

void draw_one_overlay(Display* display, Drawable drawable, GC gc, const WorkbookWindow* window, const Overlay* o,
                      const OverlayBox& b, const Clip& c, int dx, int dy) {
    // The box is already in the drawable's coordinates; dx and dy serve only to align the pattern.
    // The GC is left changed, and draw_overlays_in_cell restores what it saved.
    switch (o->kind) {
    case OVERLAY_RECTANGLE:
    case OVERLAY_OVAL: {
        const bool oval = o->kind == OVERLAY_OVAL;
        // Pattern 0 means no fill, so the cells show through.
        if (o->shape.pattern != 0) {
            const Pixmap stipple = pattern_bitmap(fill_pattern_by_index(pattern_stipple_index(o->shape.pattern)));
            // The fill packs two colours, the foreground in the low six bits and the background in
            // the next six. A fill of 197 is 3 * 64 + 5, so foreground 5 and background 3.
            XSetForeground(display, gc, overlay_pixel(window, o->shape.fill & 0x3f));
            XSetBackground(display, gc, overlay_pixel(window, (o->shape.fill >> 6) & 0x3f));
            if (stipple) {
                XSetStipple(display, gc, stipple);
                // Ties the pattern to the pane's origin instead of the cell's, so that the pieces
                // of one shape painted in neighbouring cells join without a seam.
                XSetTSOrigin(display, gc, dx, dy);
                XSetFillStyle(display, gc, FillOpaqueStippled);
            }
            fill_box(display, drawable, gc, c, b, oval);
            // Back to solid before the outline, which would otherwise be stippled too.
            XSetFillStyle(display, gc, FillSolid);
        }
        // Outline colour 0 means no outline.
        if (o->shape.outline & 0x3f) {
            XSetForeground(display, gc, overlay_pixel(window, o->shape.outline));
            outline_box(display, drawable, gc, c, b, oval);
        }
        break;
    }
    case OVERLAY_LINE:
        XSetForeground(display, gc, overlay_pixel(window, o->line.color));
        draw_clipped_line(display, drawable, gc, c, b.x1, b.y1, b.x2, b.y2);
        break;
    case OVERLAY_TEXT: {
        const char* text = o->text.text;
        // A text starting beyond the range is left out whole, since its start cannot be cut to the
        // clip as a line can.
        if (!text || !*text || b.x1 <= -32000 || b.x1 >= 32000 || b.y1 <= -32000 || b.y1 >= 32000) break;
        // The font number holds the family in its low four bits and the size above them: 163 is 10
        // * 16 + 3, so size 10 and family 3.
        const int family = o->text.font & 0x0f, size = o->text.font >> 4, style = o->text.style & 0x07;
        XSetForeground(display, gc, overlay_pixel(window, o->text.color));
        const int length = static_cast<int>(strlen(text));
        if (needs_font_set(family, style, size)) {
            if (XFontSet set = load_font_set(family, style, size))
                draw_font_set_text(display, drawable, set, gc, b.x1, b.y1, text, length);
        } else if (XFontStruct* font = load_font(family, style, size)) {
            XSetFont(display, gc, font->fid);
            // The point y1 is the text's baseline, so the letters stand above it.
            XDrawString(display, drawable, gc, b.x1, b.y1, text, length);
        }
        break;
    }
    default: break;
    }
}

// Marks the shown positions of the pane that an overlay of the view meets;
// false when none does.
bool touched_positions(SheetView* view, SheetPane* pane, std::vector<char>* marks) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    if (!book || !book->overlays || !pane->in_use || !pane->rows || !pane->columns) return false;
    const int rows = pane->last_row - pane->first_row + 1, columns = pane->last_column - pane->first_column + 1;
    if (rows <= 0 || columns <= 0) return false;
    // One mark per shown position, row after row: with 8 columns, the third column of the second
    // row is mark 1 * 8 + 2 = 10.
    marks->assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
    bool any = false;
    for (const Overlay* o = book->overlays; o; o = o->next) {
        OverlayBox box;
        if (!overlay_pane_box(view, pane, o, &box)) continue;
        for (int r = 0; r < rows; ++r) {
            const LineGeometry& rl = pane->rows[r];
            // Skips rows without height, and counts touching edges as box_meets does, so that
            // marking and drawing agree on the cells.
            if (rl.size <= 0 || box.top > rl.offset + rl.size || box.bottom < rl.offset) continue;
            for (int k = 0; k < columns; ++k) {
                const LineGeometry& cl = pane->columns[k];
                if (cl.size <= 0 || box.left > cl.offset + cl.size || box.right < cl.offset) continue;
                (*marks)[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(k)] = 1;
                // A position under several overlays still has a single mark and is repainted once.
                any = true;
            }
        }
    }
    return any;
}

void repaint_marked(SheetView* view, SheetPane* pane, const std::vector<char>& marks) {
    // Open for the whole loop, so the boxes are worked out once for the pane and not for each
    // repainted cell.
    OverlayPaintScope scope(view, pane);
    const int columns = pane->last_column - pane->first_column + 1;
    // Copied before the first repaint, as the index into marks must keep to the range the marks
    // were made for.
    const int first_row = pane->first_row, last_row = pane->last_row, first_column = pane->first_column;
    for (int row = first_row; row <= last_row; ++row)
        for (int column = first_column; column < first_column + columns; ++column)
            if (marks[static_cast<size_t>(row - first_row) * static_cast<size_t>(columns) +
                      static_cast<size_t>(column - first_column)])
                repaint_pane_cell(view, pane, row, column);
}

// Repainting needs a realized widget, which has a window, and the geometry of both rows and
// columns.
bool pane_shows(const SheetPane* pane) {
    return pane->in_use && pane->widget && XtIsRealized(pane->widget) && pane->rows && pane->columns;
}

template <typename Fn>
void for_each_sheet_pane(WorkbookWindow* window, int sheet, Fn fn) {
    if (!window) return;
    for (SheetView* view : window->views) {
        // Sheet 0 stands for all sheets, and empty view slots are passed over.
        if (!view || (sheet != 0 && view->sheet != sheet)) continue;
        // The main pane is handed over without a test of in_use; the functions called here check
        // it through pane_shows.
        fn(view, &view->main_pane);
        if (view->corner_pane.in_use) fn(view, &view->corner_pane);
        if (view->title_rows_pane.in_use) fn(view, &view->title_rows_pane);
        if (view->title_columns_pane.in_use) fn(view, &view->title_columns_pane);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Coordinates

// An anchored corner's base is its column's (row's) place in the pane
// itself, whatever titles lie left of (above) the pane: the corner stays
// with its cell in every pane. Only an unanchored corner, placed from the
// data area's origin, is shifted by the locked titles before the pane.
int overlay_base_x(const SheetView* view, const SheetPane* pane, const Overlay* o, int corner) {
    // Each corner has its own column flag, so one may move with its column while the other keeps
    // its distance from the data area's origin. The stored x is then added to whichever base
    // applies.
    const bool anchored = (o->flags & (corner == 1 ? OVERLAY_ANCHOR_COLUMN1 : OVERLAY_ANCHOR_COLUMN2)) != 0;
    if (!anchored) return title_shift_x(view, pane);
    return clamp_coordinate(column_x_offset(view, pane, clamp_column(corner == 1 ? o->col1 : o->col2)));
}

int overlay_base_y(const SheetView* view, const SheetPane* pane, const Overlay* o, int corner) {
    // Row anchors are separate from column anchors, so a corner can be tied to a row alone.
    const bool anchored = (o->flags & (corner == 1 ? OVERLAY_ANCHOR_ROW1 : OVERLAY_ANCHOR_ROW2)) != 0;
    if (!anchored) return title_shift_y(view, pane);
    return clamp_coordinate(row_y_offset(view, pane, clamp_row(corner == 1 ? o->row1 : o->row2)));
}

int overlay_pane_box(const SheetView* view, const SheetPane* pane, const Overlay* o, OverlayBox* box) {
    // On 0 the box is left unwritten, so callers must test the result before reading it.
    if (!view || !pane || !o || !takes_part(view, o)) return 0;
    box->x1 = clamp_coordinate(int64_t{o->x1} + overlay_base_x(view, pane, o, 1));
    box->x2 = clamp_coordinate(int64_t{o->x2} + overlay_base_x(view, pane, o, 2));
    box->y1 = clamp_coordinate(int64_t{o->y1} + overlay_base_y(view, pane, o, 1));
    box->y2 = clamp_coordinate(int64_t{o->y2} + overlay_base_y(view, pane, o, 2));
    // The corners keep their order for lines, and the sorted edges serve everything that needs a
    // box. With x1 = 200 and x2 = 50, left is 50 and right is 200 while x1 stays 200.
    box->left = box->x1 < box->x2 ? box->x1 : box->x2;
    box->right = box->x1 < box->x2 ? box->x2 : box->x1;
    box->top = box->y1 < box->y2 ? box->y1 : box->y2;
    box->bottom = box->y1 < box->y2 ? box->y2 : box->y1;
    return 1;
}

// ---------------------------------------------------------------------------
// Boxes shared by a block of positions

struct OverlayPaintScope::Entry {
    // Borrowed from the workbook's list, so the overlay must outlive the scope.
    const Overlay* overlay;
    OverlayBox box;
};

namespace {
// The innermost open scope, or null when none is open; the others hang from it through outer_.
OverlayPaintScope* g_scope = nullptr;
}  // namespace

OverlayPaintScope::OverlayPaintScope(SheetView* view, SheetPane* pane)
    : outer_(g_scope), view_(view), pane_(pane), head_(nullptr), entries_(nullptr), count_(0) {
    // Done before the early return below, so the destructor can always put the outer scope back.
    g_scope = this;
    const Workbook* book = view ? workbook_by_number(view->window->workbook) : nullptr;
    if (!book || !book->overlays || !pane) return;
    head_ = book->overlays;
    int total = 0;
    for (const Overlay* o = head_; o; o = o->next) ++total;
    // Has room for the whole list, while count_ tells how many entries are filled.
    entries_ = static_cast<Entry*>(QLmalloc(sizeof(Entry) * static_cast<size_t>(total)));
    for (const Overlay* o = head_; o; o = o->next) {
        Entry& entry = entries_[count_];
        // An overlay that takes no part in the pane leaves count_ as it is, so the next one reuses
        // its slot and the entries stay gapless and in list order.
        if (overlay_pane_box(view, pane, o, &entry.box)) {
            entry.overlay = o;
            ++count_;
        }
    }
}

OverlayPaintScope::~OverlayPaintScope() {
    g_scope = outer_;
    QLfree(entries_);
}

// The innermost scope of the pane, when it was made for the list as it is.
const OverlayPaintScope* overlay_scope_for(const SheetView* view, const SheetPane* pane, const Overlay* head) {
    // The first scope of this view and pane decides, even when an outer one would match the list.
    // Null makes the caller work the boxes out afresh. Only the list's head is compared, so
    // overlays and pane geometry must not change while a scope is open.
    for (const OverlayPaintScope* scope = g_scope; scope; scope = scope->outer_)
        if (scope->view_ == view && scope->pane_ == pane) return scope->head_ == head ? scope : nullptr;
    return nullptr;
}

int overlay_scope_entries(const OverlayPaintScope* scope, const OverlayPaintScope::Entry** entries) {
    *entries = scope->entries_;
    return scope->count_;
}

namespace {

// Calls fn(overlay, box) for every overlay taking part in the pane, in list
// order, from the scope's boxes when one covers the pane.
template <typename Fn>
void for_each_pane_box(const SheetView* view, const SheetPane* pane, const Overlay* head, Fn fn) {
    // Both ways yield the same overlays in the same order, and fn ends the walk by returning
    // false.
    if (const OverlayPaintScope* scope = overlay_scope_for(view, pane, head)) {
        const OverlayPaintScope::Entry* entries = nullptr;
        const int count = overlay_scope_entries(scope, &entries);
        for (int i = 0; i < count; ++i)
            if (!fn(entries[i].overlay, entries[i].box)) return;
        return;
    }
    for (const Overlay* o = head; o; o = o->next) {
        OverlayBox box;
        if (overlay_pane_box(view, pane, o, &box) && !fn(o, box)) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing and hit testing

int overlay_touches_cell(SheetView* view, SheetPane* pane, int row, int column) {
    if (!view || !pane) return 0;
    const Workbook* book = workbook_by_number(view->window->workbook);
    if (!book || !book->overlays) return 0;
    int x, y, w, h;
    if (!cell_rectangle(pane, row, column, &x, &y, &w, &h)) return 0;
    int touches = 0;
    for_each_pane_box(view, pane, book->overlays, [&](const Overlay*, const OverlayBox& box) {
        touches = box_meets(box, x, y, w, h);
        // One overlay settles the answer, so the walk stops at the first that meets the cell.
        return !touches;
    });
    return touches;
}

void draw_overlays_in_cell(Display* display, Drawable drawable, GC gc, int dx, int dy, SheetView* view,
                           SheetPane* pane, int row, int column) {
    if (!view || !pane || !display || !drawable || !gc) return;
    const Workbook* book = workbook_by_number(view->window->workbook);
    if (!book || !book->overlays) return;
    int x, y, w, h;
    if (!cell_rectangle(pane, row, column, &x, &y, &w, &h) || w <= 0 || h <= 0) return;
    // From pane coordinates to the drawable's, which differ when the cell is painted somewhere
    // other than at its own place.
    x += dx;
    y += dy;
    XGCValues saved;
    // XGetGCValues cannot return a clip mask, so the mask is not saved but set to none at the end,
    // and the stipple origin to 0, 0. The font and stipple set for an overlay stay in the GC.
    XGetGCValues(display, gc, GCForeground | GCBackground | GCFillStyle | GCLineWidth | GCLineStyle, &saved);
    XRectangle rectangle = {to_short(x), to_short(y), static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    // Cuts all drawing to this cell; an overlay across several cells comes together from the
    // pieces painted in each.
    XSetClipRectangles(display, gc, 0, 0, &rectangle, 1, Unsorted);
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    // Shapes are cut a little outside the clip, so that their edges land
    // where the server would draw them.
    const Clip clip = {int64_t{x} - 2, int64_t{y} - 2, int64_t{x} + w + 2, int64_t{y} + h + 2};
    // The box is taken by value, since shifting it in place would spoil the scope's entry for the
    // next cell.
    for_each_pane_box(view, pane, book->overlays, [&](const Overlay* o, OverlayBox box) {
        shift_box(&box, dx, dy);
        if (box_meets(box, x, y, w, h)) draw_one_overlay(display, drawable, gc, view->window, o, box, clip, dx, dy);
        return true;
    });
    XSetClipMask(display, gc, None);
    XSetTSOrigin(display, gc, 0, 0);
    XChangeGC(display, gc, GCForeground | GCBackground | GCFillStyle | GCLineWidth | GCLineStyle, &saved);
}

Overlay* overlay_at_point(SheetView* view, SheetPane* pane, int x, int y) {
    if (!view || !pane) return nullptr;
    Workbook* book = workbook_by_number(view->window->workbook);
    if (!book) return nullptr;
    // The box is compared where it is drawn, pixel by pixel in the window.
    Overlay* found = nullptr;
    // Goes through the whole list and keeps the last hit, because later overlays are drawn over
    // earlier ones. The box decides, so the empty corners of an oval count as well.
    for (Overlay* o = book->overlays; o; o = o->next) {
        OverlayBox box;
        if (overlay_pane_box(view, pane, o, &box) && pixel_shows(view, x, box.left, box.right) &&
            pixel_shows(view, y, box.top, box.bottom))
            found = o;
    }
    return found;
}

void draw_overlays_in_pane(SheetView* view, SheetPane* pane) {
    if (!view || !pane || !pane_shows(pane)) return;
    // Only drawing asks whether the sheet shows its overlays; erasing does not, so it still works
    // once they are switched off.
    if (!sheet_overlays_displayed(view->window->workbook, view->sheet)) return;
    std::vector<char> marks;
    if (touched_positions(view, pane, &marks)) repaint_marked(view, pane, marks);
}

void erase_overlays_in_pane(SheetView* view, SheetPane* pane) {
    if (!view || !pane || !pane_shows(pane)) return;
    Workbook* book = workbook_by_number(view->window->workbook);
    std::vector<char> marks;
    // The marks have to be made while the list is still attached, as they come from the overlays'
    // boxes.
    if (!book || !touched_positions(view, pane, &marks)) return;
    // The cells are painted with the list detached, so without overlays.
    Overlay* list = book->overlays;
    // With no list the scope in repaint_marked holds no boxes. Nothing may return between here and
    // the line that puts the list back, or the workbook would lose its overlays.
    book->overlays = nullptr;
    repaint_marked(view, pane, marks);
    book->overlays = list;
}

void draw_overlays(WorkbookWindow* window, int sheet) {
    for_each_sheet_pane(window, sheet, [](SheetView* view, SheetPane* pane) { draw_overlays_in_pane(view, pane); });
}

// Finds the cells from the overlays' present corners, so it has to run before an overlay is moved
// or taken off the list, and draw_overlays after.
void erase_overlays(WorkbookWindow* window, int sheet) {
    for_each_sheet_pane(window, sheet, [](SheetView* view, SheetPane* pane) { erase_overlays_in_pane(view, pane); });
}
