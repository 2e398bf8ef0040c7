// The drawing attributes chart objects point to: the 64 graph colour slots
// and the colour ramps of surface and contour shading, the line styles, the
// 18 markers and the LineAttributes bundle of polylines and data sets; the
// X resources made from them and the drawing of a marker on X. The fill
// patterns are in charts/patterns.h. Every record lives in a process-wide
// table for the whole run; objects hold pointers and never free them.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>

#include "charts/patterns.h"

constexpr int GRAPH_COLOUR_SLOTS = 64;
constexpr int LINE_STYLE_COUNT = 7;
constexpr int MARKER_COUNT = 18;

struct ColourSlot {
    float red, green, blue;  // 0..1
    float idraw_red, idraw_green, idraw_blue;
    int index;
    const char* idraw_name;  // the nearest idraw colour
    XColor x_colour;
    const FillPattern* grey_pattern;  // stands for the colour on a one-bit screen; else pattern 2
    uint8_t allocated;                // the X colour is valid
    uint8_t owned;                    // this slot's own XAllocColor holds the pixel (freed with its ramp)
};

// Slot i; below 0 gives slot 0, above 63 slot 63.
ColourSlot* colour_slot_by_index(int index);
unsigned long colour_slot_pixel(const ColourSlot* slot);
// Slots 1..63 from the workbook window's palette.
void load_graph_colours(Display* display, int workbook);
void load_graph_colour(Display* display, unsigned long pixel, int index);
void set_slot_from_pixel(Display* display, unsigned long pixel, ColourSlot* slot);
// Allocates the colour in the default colormap; allocated tells whether it
// could be.
void set_slot_from_rgb(Display* display, float red, float green, float blue, ColourSlot* slot);
void derive_slot_fields(Display* display, ColourSlot* slot);
float pixel_grey(Display* display, unsigned long pixel);
const char* nearest_idraw_colour(float red, float green, float blue);
// Fills count slots with a ramp of the kind (0 constant, 1 black to the base
// colour, 2 magenta through blue, cyan, green and yellow to red), times the
// base colour; colours are allocated coarse to fine and one that cannot be
// allocated becomes a copy of the nearest allocated slot. Returns count.
int fill_colour_ramp(Display* display, int kind, ColourSlot* slots, const ColourSlot* base, int count);

// Shared ramps: the ramp of count slots of a kind over a base colour is made
// on its first request and handed to every later request of the same kind,
// base colour and count, so that drawing a chart again allocates no colour.
// Each holder releases what it acquired; a ramp nobody holds is kept for
// reuse among the few most recently released, and an older one is dropped
// with its colours given back to the colormap.
ColourSlot* acquire_colour_ramp(Display* display, int kind, const ColourSlot* base, int count);
// One more holder of a ramp acquire_colour_ramp gave (a copied data set).
void retain_colour_ramp(ColourSlot* ramp);
void release_colour_ramp(ColourSlot* ramp);
// Drops every ramp nobody holds, freeing its colours; the ramps made.
void drop_unused_colour_ramps();
int colour_ramps_made();

// A line style: whether and how lines are drawn, on X and in idraw files.
struct LineStyle {
    uint8_t flags;  // bit 0 drawn, bit 1 solid
    char dashes[4];
    int dash_count;
    int idraw_brush;
    const char* idraw_dash;
    int idraw_offset;
    const char* name;
    int index;
};
enum LineStyleFlag : uint8_t { LINE_STYLE_DRAWN = 1, LINE_STYLE_SOLID = 2 };

// LS0..LS6; any other index gives the solid style LS2.
const LineStyle* line_style_by_index(int index);

struct MarkerStyle {
    uint8_t visible;
    int id;
    int alternate;  // drawn instead on a vertical direction
    Pixmap bitmap, mask;
    int width, height;
    int hot_x, hot_y;
    const char* postscript;  // a procedure body drawing it around the origin, or null
    const char* idraw_kind;
    const char* idraw_points;
    unsigned char bitmap_bytes[32];
    unsigned char mask_bytes[32];
};

// Marker 0..17; any other index gives a record that draws no marker.
const MarkerStyle* marker_by_index(int index);
void create_marker_bitmaps(Display* display);
void free_marker_bitmaps(Display* display);
int marker_is_invisible(const MarkerStyle* marker);
int marker_id(const MarkerStyle* marker);
const MarkerStyle* alternate_marker(const MarkerStyle* marker);
// Hot spot and size while boxes count decorations, all 0 otherwise.
void marker_pixel_extent(const MarkerStyle* marker, int* hot_x, int* hot_y, int* width, int* height);
// Copies the marker's bitmap under its mask onto the drawable with its hot
// spot on the point, in the GC's foreground and background.
void draw_marker_bitmap(Display* display, Drawable drawable, GC gc, const MarkerStyle* marker, XPoint point);
// "/M<n> {<body>} bind def" for every marker; a marker without a body is
// reported.
void build_marker_functions(FILE* file);

// The attributes polylines and data sets carry.
struct LineAttributes {
    const LineStyle* style;
    uint8_t flags;  // bit 0 closed, bit 1 smooth, bits 2..5 width 1..4
    const MarkerStyle* marker;
    ColourSlot* colour;
};
enum LineAttributeFlag : uint8_t { LINE_CLOSED = 1, LINE_SMOOTH = 2 };

void set_line_style(LineAttributes* line, const LineStyle* style);
const LineStyle* get_line_style(const LineAttributes* line);
void set_line_closed(LineAttributes* line, int closed);
int get_line_closed(const LineAttributes* line);
void set_line_smooth(LineAttributes* line, int smooth);
int get_line_smooth(const LineAttributes* line);
void set_line_marker(LineAttributes* line, const MarkerStyle* marker);
const MarkerStyle* get_line_marker(const LineAttributes* line);
void set_line_colour(LineAttributes* line, ColourSlot* colour);
ColourSlot* get_line_colour(const LineAttributes* line);
// Widths 0 or less store 1, 5 or more store 4.
void set_line_width(LineAttributes* line, int width);
int get_line_width(const LineAttributes* line);
int line_style_index(const LineAttributes* line);
int style_not_drawn(const LineAttributes* line);
int style_is_solid(const LineAttributes* line);
int line_has_marker(const LineAttributes* line);
// The filled counterpart of an open marker (2..6 give 13..17), marker 1 for
// any other; null when the line has no marker.
const MarkerStyle* legend_marker(const LineAttributes* line);
// The style's dashes on the GC when it is drawn and not solid.
void set_gc_dashes(Display* display, GC gc, const LineAttributes* line);
