// What a printed PostScript page of a sheet shows, drawn through the
// graphics output layer for the page the print engine laid out: each cell's
// fill, pattern, picture, chart and text (justified, wrapped, in the four
// orientations), the grid, the borders (the heavier of two neighbouring
// borders wins, ends mitred, true double lines with patched junctions), the
// heading frame with row numbers and column letters, and the overlays.
#pragma once

struct PrintJob;
struct GraphicsContext;
struct CellAttributes;

// 0xRRGGBB of palette colour 0..63 (the high byte of each channel).
int palette_rgb24(int index);

// Border styles: driver line style, driver width index and weight of cell
// border style 0..13 (0 for other values).
int border_line_style(int style);
int border_line_width(int style);
int border_weight(int style);

// One side of a cell after its border met the neighbour's.
struct ResolvedEdge {
    int side;      // 0 top, 1 bottom, 2 left, 3 right
    int style;     // the winning style
    int color;     // its colour index
    int weight;
    int drawn;     // this cell draws the edge
    int own;       // the cell's own style won
    double start_x, start_y, end_x, end_y;  // end adjustments
};

// Resolves one side against the neighbour's opposite side.
void resolve_border_edge(ResolvedEdge* edge, int side, int own_style, int own_color, int neighbour_style,
                         int neighbour_color);
// The junction code (0..13) of a corner from the styles of the lines on its
// four arms: each arm gives the styles of the two cell sides lying along it.
int border_junction_code(const int up[2], const int down[2], const int left[2], const int right[2]);
// Draws a cell's borders in the box; neighbours are indexed 0 above-left,
// 1 above, 2 above-right, 3 left, 4 right, 5 below-left, 6 below, 7
// below-right, null where there is none.
void draw_cell_borders(GraphicsContext* c, const CellAttributes* a, double x, double y, double w, double h,
                       const CellAttributes* const neighbours[8]);
void draw_double_line(GraphicsContext* c, double x1, double y1, double x2, double y2, int rgb);
void patch_double_junction(GraphicsContext* c, int code, double x, double y, int horizontal_rgb,
                           int vertical_rgb);

// A cell's fill and text in the box (x, y bottom-left, w, h), clipped to
// the clip box.
void print_cell_text(GraphicsContext* c, const char* text, const CellAttributes* a, double x, double y, double w,
                     double h);
// Word wrap in place: spaces become line feeds where the line passes the limit.
void wrap_cell_text(GraphicsContext* c, char* text, double limit, int orientation);

// The page walkers.
void print_page_contents(int workbook, PrintJob* job, int sheet);
void print_page_grid(int workbook, PrintJob* job, int sheet);
void print_page_borders(int workbook, PrintJob* job, int sheet);
void print_page_frame(int workbook, PrintJob* job, int sheet);
void print_page_overlays(int workbook, PrintJob* job, int sheet);
