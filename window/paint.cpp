#include "window/paint.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "charts/graph_context.h"
#include "charts/graph_draw.h"
#include "charts/graph_ranges.h"
#include "charts/graph_slots.h"
#include "charts/patterns.h"
#include "chartwin/graph_window.h"
#include "dialogs/attribute_menus.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/formatmenu.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "window/cutpaste.h"
#include "window/edit.h"
#include "window/headers.h"
#include "window/kept_pictures.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/overlay_editor.h"
#include "window/paint_text.h"
#include "window/pixmaps.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/toolbar.h"
#include "window/view.h"
#include "window/widget_text.h"
#include "window/xfonts.h"
#include "window/zoom_paint.h"

namespace {

// Cleared the first time set_view_cursor writes the cell-address field.
bool g_address_shown = true;
// The font last set into a text GC, and that GC.
// X server time of the last click that moved the cursor (double clicks).
Time g_last_click = 0;
constexpr Time kDoubleClickTime = 200;

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

bool pane_drawable(const SheetPane* pane) {
    return pane && pane->in_use && pane->widget && XtIsRealized(pane->widget) && pane->rows && pane->columns;
}

int zoom_of(const SheetView* view) { return view->zoom > 0 ? view->zoom : 100; }

}  // namespace

// Palette colours beyond those the dialogs offer are allocated on first use.
Pixel palette_pixel(const WorkbookWindow* window, int index) {
    if (index >= 1 && index < PALETTE_SIZE) return color_index_pixel(index);
    return window->palette[0];
}

namespace {

// The text colour of a monochrome screen: black (2) on the light
// backgrounds 0 and 1, white (1) on every other.
Pixel monochrome_text_pixel(const WorkbookWindow* window, int background) {
    return window->palette[background <= 1 ? 2 : 1];
}

bool plain_attributes(const CellAttributes& a) {
    return a.pattern <= 1 && a.top_border_style <= 1 && a.left_border_style <= 1 && a.right_border_style <= 1 &&
           a.bottom_border_style <= 1;
}

// The text shown by the cell painter, copied out of the model's shared buffer.
std::string& text_buffer() {
    static std::string buffer;
    return buffer;
}

// The library's own cache of the GC's values sends the font only when it
// changes; a text drawn with a font set changes it behind the painter's
// back, so the font is always handed over.
void set_text_font(Display* display, GC gc, XFontStruct* font) {
    if (!font) return;
    XSetFont(display, gc, font->fid);
}

// Where one position is drawn: the pane's drawable at the zoomed rectangle,
// or a full-size slot of the zoomed painter's off-screen sheet, scaled in
// afterwards.
struct Target {
    Drawable drawable;
    int x;
    int y;
    int width;
    int height;
    bool pixmap;
};

// The GCs a position is drawn with, and how a pixel reaches them: the
// window's own GCs, or those of the zoomed painter's sheet of colour
// indexes, where a pixel becomes its index in the batch's colour table.
struct Pen {
    GC text;
    GC fill;
    GC copy;
    GC grid;
    GC selection;
    GC cursor;
    ZoomBatch* indexed;
    Pixel ink(Pixel pixel) const { return indexed ? zoom_colour(indexed, pixel) : pixel; }
};

Pen window_pen(const GcSet& gcs) {
    return {gcs.text_gc, gcs.fill_gc, gcs.plain_gc, gcs.grid_gc, gcs.selection_gc, gcs.cursor_gc, nullptr};
}

// Whether the window's GCs draw plain colours (copy function, every plane,
// solid fill and lines), as the GCs of the indexed sheet do.
bool plain_gcs(Display* display, const GcSet& gcs) {
    for (GC gc : {gcs.text_gc, gcs.fill_gc, gcs.grid_gc, gcs.selection_gc, gcs.cursor_gc}) {
        XGCValues v;
        if (!XGetGCValues(display, gc, GCFunction | GCPlaneMask | GCFillStyle | GCLineWidth | GCLineStyle, &v))
            return false;
        if (v.function != GXcopy || v.fill_style != FillSolid || v.line_width != 0 || v.line_style != LineSolid ||
            (v.plane_mask & 0xffffff) != 0xffffff)
            return false;
    }
    return true;
}

Pixel gc_foreground(Display* display, GC gc) {
    XGCValues v;
    return XGetGCValues(display, gc, GCForeground, &v) ? v.foreground : 0;
}

// Copies the part of a chart or picture image of size (iw, ih), whose
// top-left corner lies at (mx, my), that falls into the position at (x, y).
// Before that the target is filled when the image ends inside it.
void draw_image_slice(Display* display, const Target& t, GC fill_gc, int x, int y, int w, int h, int mx, int my,
                      int iw, int ih, Drawable image, GC copy_gc, bool bitmap) {
    if (iw <= x - mx + w || ih <= y - my + h)
        XFillRectangle(display, t.drawable, fill_gc, t.x, t.y, static_cast<unsigned>(t.width),
                       static_cast<unsigned>(t.height));
    if (!image) return;
    const int width = min_of(t.width, iw - (x - mx)), height = min_of(t.height, ih - (y - my));
    if (width <= 0 || height <= 0) return;
    if (bitmap)
        XCopyPlane(display, image, t.drawable, copy_gc, x - mx, y - my, static_cast<unsigned>(width),
                   static_cast<unsigned>(height), t.x, t.y, 1);
    else
        XCopyArea(display, image, t.drawable, copy_gc, x - mx, y - my, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), t.x, t.y);
}

void draw_borders(Display* display, const Target& t, const Pen& pen, const WorkbookWindow* window,
                  const CellAttributes& a) {
    if (a.top_border_style <= 1 && a.left_border_style <= 1 && a.right_border_style <= 1 && a.bottom_border_style <= 1)
        return;
    const int r = t.x + t.width - 1, b = t.y + t.height - 1;
    struct Side {
        int style;
        int color;
        int which;
    } sides[4] = {{a.top_border_style, a.top_border_color, 0},
                  {a.left_border_style, a.left_border_color, 1},
                  {a.right_border_style, a.right_border_color, 2},
                  {a.bottom_border_style, a.bottom_border_color, 3}};
    for (const Side& side : sides) {
        const BorderStyleRecord* style = border_style_record(side.style);
        if (side.style <= 1 || !style) continue;
        GC gc = pen.fill;
        XSetForeground(display, gc, pen.ink(palette_pixel(window, side.color)));
        const int n = style->line_count;
        switch (side.which) {
        case 0: draw_border_line(display, t.drawable, gc, style, t.x, t.y, r, t.y); break;
        case 1: draw_border_line(display, t.drawable, gc, style, t.x, t.y, t.x, b); break;
        case 2: draw_border_line(display, t.drawable, gc, style, r - n + 1, t.y, r - n + 1, b); break;
        default: draw_border_line(display, t.drawable, gc, style, t.x, b - n + 1, r, b - n + 1); break;
        }
    }
}

// The three lines that mark the cut side of a number too wide for its box.
void draw_cut_marks(Display* display, const Target& t, GC gc, int justification) {
    const int bottom = t.y + t.height - 1;
    if (justification == JUSTIFY_LEFT || justification == JUSTIFY_CENTER)
        for (int k = 1; k <= 3; ++k) XDrawLine(display, t.drawable, gc, t.x + t.width - k, bottom, t.x + t.width - k, t.y);
    // A number of the default or automatic justification stands at the
    // right like a right-justified one and is cut on the left.
    if (justification == JUSTIFY_RIGHT || justification == JUSTIFY_DEFAULT || justification == JUSTIFY_AUTOMATIC ||
        justification == JUSTIFY_CENTER)
        for (int k = 0; k < 3; ++k) XDrawLine(display, t.drawable, gc, t.x + k, bottom, t.x + k, t.y);
}

// Paints one position; at another zoom than 100 a position drawn full size
// is queued in the batch.
void paint_position(SheetView* view, SheetPane* pane, int row, int column, int highlighted, ZoomBatch* batch);

}  // namespace

int position_selected(const WorkbookWindow* window, const SheetView* view, int row, int column) {
    if (!window || !view || !window->selection_active) return 0;
    const RangeRef& s = window->selection;
    return view->sheet >= range_sheet1(s) && view->sheet <= range_sheet2(s) && row >= s.row1 && row <= s.row2 &&
           column >= s.col1 && column <= s.col2;
}

void paint_cell(SheetView* view, SheetPane* pane, int row, int column, int highlighted) {
    if (!view || !pane_drawable(pane)) return;
    note_pane_painted(pane, row, column, row, column);
    if (zoom_of(view) == 100) {
        flush_zoom_batch();
        paint_position(view, pane, row, column, highlighted, nullptr);
        return;
    }
    ZoomBatch own;
    ZoomBatch* batch = open_zoom_batch(&own, view, pane);
    paint_position(view, pane, row, column, highlighted, batch);
    close_zoom_batch(&own);
}

namespace {

// A position past the sheet's last row or column shows the pane's bare
// background: no grid, and nothing that a copying scroll left there.
void clear_past_sheet_end(SheetView* view, SheetPane* pane, int row, int column) {
    const LineGeometry& column_line = pane->columns[column - pane->first_column];
    const LineGeometry& row_line = pane->rows[row - pane->first_row];
    const int zoom = zoom_of(view);
    const int x = column_line.offset * zoom / 100, y = row_line.offset * zoom / 100;
    const int w = (column_line.offset + column_line.size) * zoom / 100 - x;
    const int h = (row_line.offset + row_line.size) * zoom / 100 - y;
    if (w <= 0 || h <= 0) return;
    Display* display = XtDisplay(pane->widget);
    if (pane->drawable == XtWindow(pane->widget)) {
        XClearArea(display, pane->drawable, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
        return;
    }
    Pixel background = 0;
    XtVaGetValues(pane->widget, XmNbackground, &background, nullptr);
    GC fill = view->window->data_gcs.fill_gc;
    XSetForeground(display, fill, background);
    XFillRectangle(display, pane->drawable, fill, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void paint_position(SheetView* view, SheetPane* pane, int row, int column, int highlighted, ZoomBatch* batch) {
    if (row < pane->first_row || row > pane->last_row || column < pane->first_column || column > pane->last_column)
        return;
    if (row < 1 || column < 0) return;
    WorkbookWindow* window = view->window;
    const int workbook = window->workbook;
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (row > MAX_ROWS || column > MAX_COLUMNS - 1 || row > book->max_row || column > book->max_column) {
        clear_past_sheet_end(view, pane, row, column);
        return;
    }

    // 2. The position's own rectangle; a hidden row or column draws nothing.
    const LineGeometry& column_line = pane->columns[column - pane->first_column];
    const LineGeometry& row_line = pane->rows[row - pane->first_row];
    const int x = column_line.offset, w = column_line.size, y = row_line.offset, h = row_line.size;
    if (w <= 0 || h <= 0) return;
    const int sheet = view->sheet;
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    bool alias = false;
    int master_row = row, master_column = column;
    if (cell && cell_kind(cell) == CELL_ALIAS) {
        alias = true;
        alias_master_position(cell, &master_row, &master_column);
        cell = find_cell(workbook, sheet, master_row, master_column);
    }
    const bool has_kind = cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS;

    // 5. Attributes (read before the target: a plain empty position at
    // another zoom is filled directly).
    CellAttributes a = {};
    std::string& text = text_buffer();
    text.clear();
    if (has_kind) {
        text.assign(cell_display_text(workbook, cell, &a));
    } else {
        cell_attributes(workbook, sheet, row, column, &a);
        apply_default_attributes(workbook, &a);
    }

    // 3. The target.
    Display* display = XtDisplay(pane->widget);
    const int zoom = zoom_of(view);
    const GcSet& gcs = window->data_gcs;
    const int form = cell ? cell_value_form(cell) : VALUE_NONE;
    const bool chart = has_kind && form == VALUE_CHART && graph_by_number(workbook, cell->value.graph);
    const bool overlays = sheet_overlays_displayed(workbook, sheet) && overlay_touches_cell(view, pane, row, column);
    Target t = {pane->drawable, x, y, w, h, false};
    Pen pen = window_pen(gcs);
    ZoomSlot slot = {};
    if (zoom != 100) {
        if (!alias && !has_kind && plain_attributes(a) && !overlays) {
            t.x = x * zoom / 100;
            t.y = y * zoom / 100;
            t.width = (x + w) * zoom / 100 - t.x;
            t.height = (y + h) * zoom / 100 - t.y;
            if (t.width <= 0 || t.height <= 0) return;
            // The note mark or page-break line of a tiny position reaches
            // past its rectangle: the cells queued before it go first.
            if (t.width < 6 || t.height < 6) flush_zoom_batch();
        } else {
            // Cells that copy full-colour images or draw overlays keep the
            // screen's depth; the rest are drawn in colour indexes.
            const bool full_colour = chart || overlays || window->monochrome ||
                                     (form == VALUE_PICTURE && cell->value.picture &&
                                      cell->value.picture->kind != PICTURE_BITMAP) ||
                                     !plain_gcs(display, gcs);
            if (!zoom_slot(batch, w, h, !full_colour, &slot)) return;
            t.drawable = slot.sheet;
            t.x = slot.x;
            t.y = slot.y;
            t.pixmap = true;
            if (slot.indexed)
                pen = {slot.text_gc, slot.fill_gc, nullptr, slot.grid_gc, slot.selection_gc, slot.cursor_gc, batch};
        }
    }

    bool drawn = false;
    // Stipples (fill patterns; grid and selection on a monochrome screen)
    // line up with the position's own corner, wherever its slot lies.
    const bool slot_origin = t.pixmap && (t.x != 0 || t.y != 0);
    if (slot_origin && window->monochrome) {
        XSetTSOrigin(display, pen.grid, t.x, t.y);
        XSetTSOrigin(display, pen.selection, t.x, t.y);
    }

    // 4. Chart cells.
    if (chart) {
        const int graph = cell->value.graph;
        const int mx = column_x_offset(view, pane, master_column), my = row_y_offset(view, pane, master_row);
        // A chart drawn while another sheet was shown is drawn again when
        // its ranges are read relative to the sheet shown.
        if (graph >= 1 && graph < GRAPH_PIXMAP_COUNT &&
            (!window->graph_pixmaps[graph] || (window->graph_pixmap_sheets[graph] != active_sheet(window) &&
                                               graph_reads_shown_sheet(workbook, graph))))
            prepare_graph_pixmap(window, graph);
        // A chart too small to draw says so once it reaches the screen, and
        // once for each drawing of it.
        if (graph >= 1 && graph < GRAPH_PIXMAP_COUNT && window->graph_size_untold[graph]) {
            window->graph_size_untold[graph] = 0;
            report_graph_size(workbook);
        }
        int gw = 1, gh = 1;
        graph_pixel_size(workbook, graph, &gw, &gh);
        XSetForeground(display, pen.fill, pen.ink(palette_pixel(window, book->default_attributes[DEFAULT_BACKGROUND])));
        const Pixmap image = graph >= 1 && graph < GRAPH_PIXMAP_COUNT ? window->graph_pixmaps[graph] : None;
        draw_image_slice(display, t, pen.fill, x, y, w, h, mx, my, gw, gh, image, pen.copy, false);
        drawn = true;
    }

    // 6. Colours.
    const Pixel background = palette_pixel(window, a.background);
    XSetBackground(display, pen.text, pen.ink(background));
    XSetForeground(display, pen.fill, pen.ink(background));
    const Pixel foreground =
        window->monochrome ? monochrome_text_pixel(window, a.background) : palette_pixel(window, a.foreground);
    XSetForeground(display, pen.text, pen.ink(foreground));

    // 7. Pictures.
    if (has_kind && form == VALUE_PICTURE && cell->value.picture) {
        const CellPicture* picture = cell->value.picture;
        const int mx = column_x_offset(view, pane, master_column), my = row_y_offset(view, pane, master_row);
        const bool bitmap = picture->kind == PICTURE_BITMAP;
        if (bitmap) {
            XRectangle clip = {static_cast<short>(t.x), static_cast<short>(t.y), static_cast<unsigned short>(t.width),
                               static_cast<unsigned short>(t.height)};
            XSetClipRectangles(display, pen.text, 0, 0, &clip, 1, Unsorted);
        }
        draw_image_slice(display, t, pen.fill, x, y, w, h, mx, my, picture->width, picture->height, picture->pixmap,
                         bitmap ? pen.text : pen.copy, bitmap);
        drawn = true;
    }

    // 8. Background.
    if (highlighted) {
        if (window->monochrome)
            XFillRectangle(display, t.drawable, pen.fill, t.x, t.y, static_cast<unsigned>(t.width),
                           static_cast<unsigned>(t.height));
        if (pen.indexed) XSetForeground(display, pen.selection, pen.ink(gc_foreground(display, gcs.selection_gc)));
        XFillRectangle(display, t.drawable, pen.selection, t.x, t.y, static_cast<unsigned>(t.width),
                       static_cast<unsigned>(t.height));
    } else if (!drawn) {
        if (a.pattern <= 1) {
            XFillRectangle(display, t.drawable, pen.fill, t.x, t.y, static_cast<unsigned>(t.width),
                           static_cast<unsigned>(t.height));
        } else {
            XSetStipple(display, pen.fill, pattern_bitmap(fill_pattern_by_index(pattern_stipple_index(a.pattern))));
            XSetFillStyle(display, pen.fill, FillOpaqueStippled);
            XSetForeground(display, pen.fill, pen.ink(palette_pixel(window, a.pattern_color)));
            XSetBackground(display, pen.fill, pen.ink(background));
            if (slot_origin) XSetTSOrigin(display, pen.fill, t.x, t.y);
            XFillRectangle(display, t.drawable, pen.fill, t.x, t.y, static_cast<unsigned>(t.width),
                           static_cast<unsigned>(t.height));
            XSetFillStyle(display, pen.fill, FillSolid);
            if (slot_origin) XSetTSOrigin(display, pen.fill, 0, 0);
        }
    }

    // 9. Grid and page breaks.
    const bool grid = sheet_grid_display(workbook, sheet) != 0;
    const int grid_color = sheet_grid_color(workbook, sheet);
    if (pen.indexed) {
        XSetForeground(display, pen.grid, pen.ink(palette_pixel(window, grid_color)));
    } else if (window->grid_color_cache != grid_color + 1) {
        window->grid_color_cache = grid_color + 1;
        XSetForeground(display, pen.grid, palette_pixel(window, grid_color));
    }
    const int right = t.x + t.width - 1, bottom = t.y + t.height - 1;
    const bool row_break = row_page_break(workbook, sheet, row) != 0;
    const bool column_break = column_page_break(workbook, sheet, column) != 0;
    const CellRecord* master = has_kind ? cell : nullptr;
    if ((grid && !(master && cell_spans_position(workbook, master, row + 1, column))) || row_break)
        XDrawLine(display, t.drawable, pen.grid, t.x, bottom, right, bottom);
    if ((grid && !(master && cell_spans_position(workbook, master, row, column + 1))) || column_break)
        XDrawLine(display, t.drawable, pen.grid, right, bottom, right, t.y);
    if (row_break) XDrawLine(display, t.drawable, pen.grid, t.x, t.y + t.height - 3, right, t.y + t.height - 3);
    if (column_break) XDrawLine(display, t.drawable, pen.grid, t.x + t.width - 3, bottom, t.x + t.width - 3, t.y);

    // 10. Note mark.
    if (book->notes && find_note(workbook, sheet, row, column)) {
        if (window->monochrome) XSetForeground(display, pen.cursor, monochrome_text_pixel(window, a.background));
        if (pen.indexed) XSetForeground(display, pen.cursor, pen.ink(gc_foreground(display, gcs.cursor_gc)));
        XFillArc(display, t.drawable, pen.cursor, t.x + t.width - 5, t.y + 1, 3, 3, 0, 360 * 64);
    }

    // 11. Borders: a covered position shows its own.
    if (alias) {
        CellAttributes own = {};
        cell_attributes(workbook, sheet, row, column, &own);
        apply_default_attributes(workbook, &own);
        draw_borders(display, t, pen, window, own);
    } else {
        draw_borders(display, t, pen, window, a);
    }

    // 12. Text, each position drawing its slice of the master's box.
    if (has_kind && !drawn && !text.empty()) {
        XFontSet font_set = nullptr;
        XFontStruct* font = nullptr;
        if (needs_font_set(a.font_family, a.font_style, a.font_size))
            font_set = load_font_set(a.font_family, a.font_style, a.font_size);
        else
            font = load_font(a.font_family, a.font_style, a.font_size);
        XRectangle clip = {static_cast<short>(t.x), static_cast<short>(t.y), static_cast<unsigned short>(t.width),
                           static_cast<unsigned short>(t.height)};
        GC text_gc = pen.text;
        XSetClipRectangles(display, text_gc, 0, 0, &clip, 1, Unsorted);
        set_text_font(display, text_gc, font);
        const int mx = alias ? column_x_offset(view, pane, master_column) : x;
        const int my = alias ? row_y_offset(view, pane, master_row) : y;
        const int mw = alias ? column_pixel_width(view, pane, master_column) : w;
        const int mh = alias ? row_pixel_height(view, pane, master_row) : h;
        TextBox box = {view, pane, master_column, mx - x + t.x, my - y + t.y, mw, mh};
        int too_wide = 0;
        if (a.orientation == ORIENTATION_VERTICAL)
            too_wide = draw_text_stacked(display, t.drawable, text_gc, font, font_set, text.c_str(), box, a,
                                         window->baseline_offset);
        else if (a.orientation == ORIENTATION_UP || a.orientation == ORIENTATION_DOWN)
            draw_text_rotated(display, t.drawable, text_gc, font, font_set, text.c_str(), a, a.orientation, t.x, t.y,
                              t.width, t.height, x, y, mx, my, mh, window->baseline_offset);
        else
            too_wide = draw_text_horizontal(display, t.drawable, text_gc, font, font_set, text.c_str(), box, a,
                                            a.justification, a.vertical_justification, window->baseline_offset);
        // 13. The cut side of a number that does not fit.
        if (too_wide && form == VALUE_NUMBER) draw_cut_marks(display, t, text_gc, a.justification);
    }

    // 14. Overlays.
    if (!highlighted && overlays)
        draw_overlays_in_cell(display, t.drawable, pen.fill, t.x - x, t.y - y, view, pane, row, column);

    if (slot_origin && window->monochrome) {
        XSetTSOrigin(display, pen.grid, 0, 0);
        XSetTSOrigin(display, pen.selection, 0, 0);
    }

    // 15. The full-size image scaled into the pane.
    if (t.pixmap) {
        const int zx = x * zoom / 100, zy = y * zoom / 100;
        int dw = (x + w) * zoom / 100 - zx, dh = (y + h) * zoom / 100 - zy;
        int sw = w, sh = h;
        if (x + w >= pane->width) {
            dw = pane->width * zoom / 100 - zx;
            sw = dw * 100 / zoom;
        }
        if (y + h >= pane->height) {
            dh = pane->height * zoom / 100 - zy;
            sh = dh * 100 / zoom;
        }
        // A cell the pane's edge cuts keeps no edge: its last lines are
        // inside it.
        if (dw > 0 && dh > 0 && sw > 0 && sh > 0)
            queue_zoomed_cell(batch, slot, pane->drawable, min_of(sw, w), min_of(sh, h), zx, zy, dw, dh, sh >= h,
                              sw >= w);
    }
}

}  // namespace

namespace {

void paint_block(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row, int last_column,
                 bool changed) {
    if (!view || !pane_drawable(pane)) return;
    first_row = max_of(first_row, pane->first_row);
    last_row = min_of(last_row, pane->last_row);
    first_column = max_of(first_column, pane->first_column);
    last_column = min_of(last_column, pane->last_column);
    if (changed) note_pane_painted(pane, first_row, first_column, last_row, last_column);
    OverlayPaintScope overlay_boxes(view, pane);
    const WorkbookWindow* window = view->window;
    // At another zoom the cells drawn full size are scaled in together.
    ZoomBatch own;
    ZoomBatch* batch = nullptr;
    if (zoom_of(view) != 100) batch = open_zoom_batch(&own, view, pane);
    else flush_zoom_batch();
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            const LineGeometry& line = pane->columns[column - pane->first_column];
            if (line.hidden && line.next_visible > column) {
                column = line.next_visible - 1;  // the loop steps onto the next visible column
                continue;
            }
            paint_position(view, pane, row, column, position_selected(window, view, row, column), batch);
        }
    }
    if (batch) close_zoom_batch(&own);
    const int cursor_row = view->cursor_row, cursor_column = view->cursor_column;
    if (window->active_view == view && pane == &view->main_pane && first_row < cursor_row && cursor_row < last_row &&
        first_column < cursor_column && cursor_column < last_column)
        draw_cell_cursor(view, cursor_row, cursor_column);
}

}  // namespace

void paint_cell_block(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row,
                      int last_column) {
    paint_block(view, pane, first_row, first_column, last_row, last_column, true);
}

void paint_cell_block_again(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row,
                            int last_column) {
    paint_block(view, pane, first_row, first_column, last_row, last_column, false);
}

void repaint_pane(SheetView* view, SheetPane* pane) {
    if (!view || !pane_drawable(pane)) return;
    if (pane->buffer_a == pane->buffer_b)
        XClearArea(XtDisplay(pane->widget), XtWindow(pane->widget), 0, 0, 0, 0, False);
    paint_cell_block(view, pane, pane->first_row, pane->first_column, pane->last_row, pane->last_column);
}

void repaint_pane_cell(SheetView* view, SheetPane* pane, int row, int column) {
    if (!view || !pane_drawable(pane)) return;
    if (row < pane->first_row || row > pane->last_row || column < pane->first_column || column > pane->last_column)
        return;
    paint_cell(view, pane, row, column, position_selected(view->window, view, row, column));
}

void repaint_pane_range(SheetView* view, SheetPane* pane, int row1, int row2, unsigned columns, unsigned sheets) {
    if (!view || !pane_drawable(pane)) return;
    const int sheet1 = static_cast<int>(sheets & 0xfff), sheet2 = static_cast<int>((sheets >> 16) & 0xfff);
    if (view->sheet < sheet1 || view->sheet > sheet2) return;
    const int column1 = static_cast<int>(columns & 0xffff), column2 = static_cast<int>(columns >> 16);
    if (row2 < pane->first_row || row1 > pane->last_row || column2 < pane->first_column ||
        column1 > pane->last_column)
        return;
    paint_cell_block(view, pane, row1, column1, row2, column2);
}

void redraw_view(SheetView* view) {
    if (!view) return;
    repaint_pane(view, &view->main_pane);
    redraw_column_buttons(view);
    redraw_row_buttons(view);
    if (!view->titles_locked) return;
    repaint_pane(view, &view->corner_pane);
    redraw_title_column_buttons(view);
    repaint_pane(view, &view->title_columns_pane);
    repaint_pane(view, &view->title_rows_pane);
    redraw_title_row_buttons(view);
}

void draw_cell_cursor(SheetView* view, int row, int column) {
    if (!view) return;
    SheetPane* pane = &view->main_pane;
    if (!pane_drawable(pane)) return;
    flush_zoom_batch();
    WorkbookWindow* window = view->window;
    const int zoom = zoom_of(view);
    const int column_offset = column_x_offset(view, pane, column), row_offset = row_y_offset(view, pane, row);
    const int x = zoom * column_offset / 100, y = zoom * row_offset / 100;
    const int w = zoom * (column_offset + column_pixel_width(view, pane, column)) / 100 - x;
    const int h = zoom * (row_offset + row_pixel_height(view, pane, row)) / 100 - y;
    Display* display = XtDisplay(pane->widget);
    GC gc = window->data_gcs.cursor_gc;
    if (window->monochrome) {
        CellAttributes a = {};
        cell_attributes(window->workbook, view->sheet, row, column, &a);
        apply_default_attributes(window->workbook, &a);
        XSetForeground(display, gc, window->palette[a.background < 2 ? 2 : 1]);
    }
    XDrawRectangle(display, pane->drawable, gc, x, y, static_cast<unsigned>(max_of(w - 2, 0)),
                   static_cast<unsigned>(max_of(h - 2, 0)));
    XDrawRectangle(display, pane->drawable, gc, x + 1, y + 1, static_cast<unsigned>(max_of(w - 4, 0)),
                   static_cast<unsigned>(max_of(h - 4, 0)));
}

namespace {

// Clamps an index into a pane's shown span (first..last entries) and moves
// it off hidden lines: a line cut off by the pane's edge gives way to the
// one before it.
int clamp_into_pane(int index, int first, int last, const LineGeometry* lines, int extent) {
    index = min_of(max_of(index, first), last);
    if (!lines) return index;
    int i = index - first;
    if (i > 0 && lines[i].offset + lines[i].size > extent && lines[i].size < extent) --i;
    while (i > 0 && lines[i].hidden) --i;
    while (i < last - first && lines[i].hidden) ++i;
    return first + i;
}

// The position clamped into the view's main pane, off hidden lines, at
// least A1.
void clamp_cursor(const SheetView* view, int* row, int* column) {
    const SheetPane& main = view->main_pane;
    *row = max_of(clamp_into_pane(*row, main.first_row, main.last_row, main.rows, view->data_height), 1);
    *column = max_of(clamp_into_pane(*column, main.first_column, main.last_column, main.columns, view->data_width), 0);
}

// The active view's cursor drawn at (row, column): the frame is erased
// where old_view (this view, or the view that was active until now) drew
// it at (old_row, old_column), the header buttons follow, and the address
// box, the edit line and the tool bar show the cell.
void show_cursor(SheetView* view, int row, int column, SheetView* old_view, int old_row, int old_column) {
    WorkbookWindow* window = view->window;
    view->cursor_row = row;
    view->cursor_column = column;
    const bool view_changed = old_view != view;
    const bool moved = view_changed || old_row != row || old_column != column;
    if (old_view && moved) {
        paint_cell(old_view, &old_view->main_pane, old_row, old_column,
                   position_selected(window, old_view, old_row, old_column));
        if (view_changed || old_row != row) draw_row_button(old_view, old_row, 0);
        if (view_changed || old_column != column) draw_column_button(old_view, old_column, 0);
    }
    if (view_changed || old_row != row) draw_row_button(view, row, 0);
    if (view_changed || old_column != column) draw_column_button(view, column, 0);

    draw_cell_cursor(view, row, column);
    if (g_address_shown) {
        draw_row_button(view, row, 0);
        draw_column_button(view, column, 0);
    }
    const int workbook = window->workbook;
    CellRecord* cell = find_cell(workbook, view->sheet, row, column);
    if (window->toolbarOn) update_toolbar_format_menus(window, row, column);
    if (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) return;
    // The field names the cursor cell whatever moved the cursor meanwhile
    // (an entry that moved on, a cancel in another view, another sheet), so
    // it is written whenever it reads otherwise.
    if (window->cellAddress) {
        char address[32];
        snprintf(address, sizeof address, "[%s%d]", column_letters(column), row);
        if (g_address_shown || moved || widget_text(window->cellAddress) != address)
            set_widget_text(window->cellAddress, address);
        g_address_shown = false;
    }
    if (window->editText) {
        set_widget_text(window->editText, cell ? cell_edit_text_as_bytes(workbook, cell).c_str() : "");
        XmTextSetInsertionPosition(window->editText, 0);
    }
}

}  // namespace

void set_view_cursor(SheetView* view, int row, int column) {
    if (!view || row > MAX_ROWS || column > MAX_COLUMNS - 1) return;
    clamp_cursor(view, &row, &column);
    // A view that is not active keeps the position for when it is: only
    // the active view draws its cursor and fills the address box.
    if (view->window->active_view != view) {
        view->cursor_row = row;
        view->cursor_column = column;
        return;
    }
    show_cursor(view, row, column, view, view->cursor_row, view->cursor_column);
}

void point_or_act_in(SheetView* view, unsigned button) {
    WorkbookWindow* window = view->window;
    if (!typing_under_way(window)) {
        make_view_active(view);
        set_keyboard_focus(view->main_pane.widget);
    } else if (button == Button1) {
        window->pointing_view = view;
        make_view_active(view);
    }
}

void make_view_active(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetView* old_view = window->active_view;
    if (old_view == view) return;
    window->active_view = view;
    int row = view->cursor_row, column = view->cursor_column;
    clamp_cursor(view, &row, &column);
    show_cursor(view, row, column, old_view, old_view ? old_view->cursor_row : 0,
                old_view ? old_view->cursor_column : 0);
}

// ---------------------------------------------------------------------------
// Expose and resize

namespace {

void expose_pane(SheetView* view, SheetPane* pane, XtPointer call_data) {
    auto* reason = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    if (!view || !pane_drawable(pane) || !reason || !reason->event || reason->event->type != Expose) return;
    const XExposeEvent& e = reason->event->xexpose;
    int first_column = 0, last_column = 0, first_row = 0, last_row = 0;
    columns_under(view, pane, e.x, e.x + e.width - 1, &first_column, &last_column);
    rows_under(view, pane, e.y, e.y + e.height - 1, &first_row, &last_row);
    paint_cell_block_again(view, pane, first_row, first_column, last_row, last_column);
}

void expose_title_pane(SheetView* view, SheetPane* pane, XtPointer call_data) {
    if (view && view->titles_locked && pane->in_use) expose_pane(view, pane, call_data);
}

}  // namespace

void expose_data_pane(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view) return;
    expose_pane(view, &view->main_pane, call_data);
    if (view->window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}

void expose_corner_title_pane(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    if (view) expose_title_pane(view, &view->corner_pane, call_data);
}

// "colTitleData" holds the title rows across the scrolled columns.
void expose_col_title_pane(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    if (view) expose_title_pane(view, &view->title_rows_pane, call_data);
}

// "rowTitleData" holds the title columns down the scrolled rows.
void expose_row_title_pane(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    if (view) expose_title_pane(view, &view->title_columns_pane, call_data);
}

void title_pane_input(Widget, XtPointer, XtPointer) {}
void data_pane_leave(Widget, XtPointer, XEvent*, Boolean*) {}

void resize_data_pane(Widget widget, XtPointer client_data, XtPointer) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !widget || !XtIsRealized(widget) || (view->window->entry_mode & ENTRY_PANE_LAYOUT)) return;
    const int zoom = zoom_of(view);
    WorkbookWindow* window = view->window;
    view->data_height = unzoomed_extent(widget->core.height, zoom);
    view->main_pane.height = view->title_columns_pane.height = view->data_height;
    layout_view_rows(view);
    update_vertical_scroll_bars(window);
    view->data_width = unzoomed_extent(widget->core.width, zoom);
    view->main_pane.width = view->title_rows_pane.width = view->data_width;
    layout_view_columns(view);
    update_horizontal_scroll_bars(window);
    // A window made smaller by hand would leave locked titles all of the
    // cell area: they give way to a row and a column of the main pane, and
    // take their lines back as the window grows again.
    fit_titles_to_cell_area(view);
    resize_pane_buffers(&view->main_pane);
    if (window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
    const SheetPane& main = view->main_pane;
    notify_range_watchers(window->workbook, 0x200, main.first_row, min_of(main.last_row, MAX_ROWS),
                          make_columns_word(main.first_column, min_of(main.last_column, MAX_COLUMNS - 1)),
                          make_sheets_word(view->sheet, view->sheet));
}

// ---------------------------------------------------------------------------
// Pointer

namespace {

// The position under a pane coordinate, clamped to the workbook's limits;
// the edge flags of the column and the row go to *edges.
void position_at(SheetView* view, int px, int py, int* row, int* column, int* edges) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    const int row_flags = row_at_y(view, &view->main_pane, py, row, nullptr);
    const int flags = column_at_x(view, &view->main_pane, px, column, nullptr);
    if (edges) *edges = flags | row_flags;
    if (book) {
        *row = min_of(*row, book->max_row);
        *column = min_of(*column, book->max_column);
    }
    *row = max_of(*row, 1);
    *column = max_of(*column, 0);
}

}  // namespace

void data_pane_input(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view) return;
    WorkbookWindow* window = view->window;
    // While the overlay editor is open it takes the keys and buttons.
    if (window->entry_mode & ENTRY_OVERLAY_EDITOR) {
        auto* reason = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
        if (reason && reason->event) overlay_editor_input(view->main_pane.widget, view, reason->event);
        return;
    }
    XEvent* event = sheet_input_event(view, call_data);
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
    const XButtonEvent& b = event->xbutton;
    if (event->type == ButtonPress && b.button >= Button1 && b.button <= Button3) point_or_act_in(view, b.button);
    int row = 1, column = 0, edges = 0;
    position_at(view, b.x, b.y, &row, &column, &edges);
    // Beside the pane, or on a column or row the pane's edge cuts off: the
    // view scrolls to show the cell whole and the cursor goes there (the
    // cursor never rests on a cut-off line, and the cell drawn under the
    // pointer is the one the user meant).
    const bool outside = (edges & (EDGE_LEFT | EDGE_RIGHT | EDGE_BELOW)) != 0;
    // The mouse wheel scrolls rows, with Shift columns.
    if (event->type == ButtonPress && (b.button == Button4 || b.button == Button5)) {
        scroll_by_wheel(view, b.button == Button5, (b.state & ShiftMask) != 0);
        return;
    }
    if (event->type == ButtonPress && b.button == Button1) {
        if (b.state & ShiftMask) {
            window->entry_mode |= ENTRY_EXTENDING;
            if (outside) {
                goto_cell(view, row, column);
            } else {
                extend_selection(window, window->active_view ? window->active_view->sheet : view->sheet, row, column);
                set_view_cursor(view, row, column);
            }
            window->entry_mode &= ~static_cast<unsigned>(ENTRY_EXTENDING);
            return;
        }
        clear_selection(window);
        if (outside) {
            goto_cell(view, row, column);
            return;
        }
        if (b.time - g_last_click <= kDoubleClickTime) {
            const int graph = graph_number_at_cell(window, view->sheet, row, column);
            if (graph) open_graph_editor(window->workbook, graph);
            return;
        }
        set_view_cursor(view, row, column);
        notify_range_watchers(window->workbook, 0x100, row, row, make_columns_word(column, column),
                              make_sheets_word(view->sheet, view->sheet));
        g_last_click = b.time;
        return;
    }
    // Button 3 pops up the view's cell menu, unless the popupMenu setting
    // is off.
    if (event->type == ButtonPress && b.button == Button3) {
        if (settings_record()->popupMenu && view->popup_menu && view->popup_menu->pane) {
            XmMenuPosition(view->popup_menu->pane, &event->xbutton);
            XtManageChild(view->popup_menu->pane);
        }
        return;
    }
    if (event->type == ButtonRelease && b.button == Button1) {
        window->entry_mode &= ~static_cast<unsigned>(ENTRY_EXTENDING);
        finish_pointing(window);
        return;
    }
    if (event->type == ButtonRelease && b.button == Button2) {
        window->entry_mode |= ENTRY_READY;
        paste_selection_at(view, row, column);
    }
}

void drag_select_cells(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !event || event->type != MotionNotify) return;
    WorkbookWindow* window = view->window;
    if (window->entry_mode & ENTRY_OVERLAY_EDITOR) return;
    const XMotionEvent& m = event->xmotion;
    int row = 1, column = 0;
    position_at(view, m.x, m.y, &row, &column, nullptr);
    window->entry_mode |= ENTRY_EXTENDING;
    Widget widget = view->main_pane.widget;
    if (m.x < 0 || m.y < 0 || m.x >= static_cast<int>(widget->core.width) ||
        m.y >= static_cast<int>(widget->core.height)) {
        autoscroll_while_dragging(view);
        return;
    }
    if (row == view->cursor_row && column == view->cursor_column && window->active_view == view) return;
    if (!(m.state & Button1Mask)) return;
    if (window->selection_active)
        extend_selection(window, view->sheet, row, column);
    else
        select_range(window, view->sheet, view->cursor_row, view->cursor_column, view->sheet, row, column);
    set_view_cursor(view, row, column);
}

void autoscroll_while_dragging(SheetView* view) {
    if (!view || !view->main_pane.widget || !XtIsRealized(view->main_pane.widget)) return;
    Widget widget = view->main_pane.widget;
    Display* display = XtDisplay(widget);
    drop_pending_motion_events(display);
    for (;;) {
        Window root, child;
        int root_x, root_y, x, y;
        unsigned mask;
        if (!XQueryPointer(display, XtWindow(widget), &root, &child, &root_x, &root_y, &x, &y, &mask)) break;
        if (!(mask & Button1Mask)) break;
        int column = 0, row = 0;
        int codes = column_at_x(view, &view->main_pane, x, &column, nullptr) & (EDGE_LEFT | EDGE_RIGHT);
        codes |= row_at_y(view, &view->main_pane, y, &row, nullptr) & (EDGE_ABOVE | EDGE_BELOW);
        if (!codes) break;
        const int before_row = view->cursor_row, before_column = view->cursor_column;
        if (codes & EDGE_LEFT) move_cursor_left(view);
        if (codes & EDGE_RIGHT) move_cursor_right(view);
        if (codes & EDGE_ABOVE) move_cursor_up(view);
        if (codes & EDGE_BELOW) move_cursor_down(view);
        XFlush(display);
        // At a limit of the sheet nothing moves any more.
        if (view->cursor_row == before_row && view->cursor_column == before_column) break;
    }
}

int graph_number_at_cell(WorkbookWindow* window, int sheet, int row, int column) {
    if (!window) return 0;
    CellRecord* cell = find_cell(window->workbook, sheet, row, column);
    if (!cell) return 0;
    if (cell_kind(cell) == CELL_ALIAS) {
        int master_row = row, master_column = column;
        alias_master_position(cell, &master_row, &master_column);
        cell = find_cell(window->workbook, sheet, master_row, master_column);
        if (!cell) return 0;
    }
    return cell_value_form(cell) == VALUE_CHART ? cell->value.graph : 0;
}
