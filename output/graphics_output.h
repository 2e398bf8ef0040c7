// The device-independent graphics output layer: a client opens a
// GraphicsContext on a named output driver and a file, draws in its own world
// coordinates, and the layer maps them to device points, keeps the current
// point, tells the driver only about attribute changes, manages clipping and
// a stack of saved attribute states, and counts pages.
#pragma once
#include <cstdio>

#include "output/output_driver.h"

struct FontMetrics;

// One device font of an output. The client fills the first seven fields
// before output_open; the driver sets the last three.
struct OutputFont {
    const char* family;  // key of the driver's font table: "Courier", ..., "User7"
    int direction;       // 1 horizontal, 2 turned 90 degrees, 3 by 180, 4 by 270
    int size;            // points, at most 127
    int weight;          // 4 regular, 7 bold
    int slant;           // 0 upright, 1 italic
    int strike_through;  // 0/1
    int underline;       // 0 none, 1 single, 2 double
    int font_id;         // driver metrics id, -1 until registered
    char key[16];
    FontMetrics* metrics;
};

struct OutputFontList {
    OutputFont* items;
    int count;
};

struct OutputPatternList {
    int* entries;  // driver pattern numbers
    int count;
};

enum OutputClipKind { CLIP_NONE = 0, CLIP_RECTANGLE = 1, CLIP_POLYGON = 2 };

// The active clip, in device units. A polygon clip of a context owns its
// vertex arrays; copies made by copy_output_clip do not carry them.
struct OutputClip {
    int kind;
    double x1, y1, x2, y2;   // rectangle corners
    double start_x, start_y;  // polygon start point
    double* xs;
    double* ys;
    int count;
};

// What the attribute stack holds.
struct OutputAttributes {
    int font_index;
    int color, pattern_color, fill_color, background_color;
    int line_width, line_style, line_cap, line_join;
    int fill_mode;
    int pattern_index;
    double current_x, current_y;
};

// The attributes with the transform and the clip.
struct OutputState {
    OutputAttributes attributes;
    double scale_x, scale_y, offset_x, offset_y;
    OutputClip clip;
};

struct GraphicsContext {
    const char* output_path;
    FILE* output_file;
    const char* creator;
    int color_model;  // 0 or 1 grey, 2 colour
    const OutputDriver* driver;
    void* device_data;
    double scale_x, scale_y;
    double offset_x, offset_y;
    double device_scale_x, device_scale_y;
    double translation_x, translation_y;
    double current_x, current_y;
    double page_width, page_height;
    double page_x1, page_y1, page_x2, page_y2;
    OutputClip clip;
    int orientation;  // 1 portrait, 2 landscape, 3 reverse portrait, 4 reverse landscape
    OutputFontList* fonts;
    OutputFont* current_font;
    int font_index;
    int line_style, line_cap, line_join, line_width;
    int fill_mode;  // 0 nothing, 1 solid, 2 pattern over the fill colour
    OutputPatternList* patterns;
    int pattern_number;
    int pattern_index;
    int color, pattern_color, fill_color, background_color;
    int path_open;
    int page_count;
};

// Lists of device fonts and patterns (null for a count of 0).
OutputFontList* new_output_font_list(int count);
void free_output_font_list(OutputFontList* list);
OutputPatternList* new_output_pattern_list(int count);
void free_output_pattern_list(OutputPatternList* list);
// A single font item with the list's defaults, and its release.
OutputFont* new_output_font();
void set_output_font(OutputFont* font, const char* family, int size, int weight, int slant);
void free_output_font(OutputFont* font);

GraphicsContext* new_graphics_context();
void free_graphics_context(GraphicsContext* context);

// Opening and closing. With a stream, the output goes there (the path only
// names it) and the context closes it; a refused open leaves it open.
int output_open(GraphicsContext** context, const char* driver_name, int color_model, const char* output_path,
                OutputFontList* fonts, OutputPatternList* patterns, int first_font, int initial_color,
                const char* creator, FILE* stream = nullptr);
void output_close(GraphicsContext* context);
int output_set_option(GraphicsContext* context, int key, int value);
int output_get_option(GraphicsContext* context, int key, int* value);

// Pages.
void output_set_page_size(GraphicsContext* context, double width, double height);
void output_set_page_box(GraphicsContext* context, double x1, double y1, double x2, double y2);
void output_set_orientation(GraphicsContext* context, int orientation);
void output_begin_page(GraphicsContext* context);
void output_end_page(GraphicsContext* context);

// Transform.
void map_point_to_device(const GraphicsContext* context, double x, double y, double* dx, double* dy);
void map_size_to_device(const GraphicsContext* context, double w, double h, double* dw, double* dh);
void map_size_to_world(const GraphicsContext* context, double w, double h, double* ww, double* wh);
void output_set_origin(GraphicsContext* context, double x, double y);
void output_translate(GraphicsContext* context, double dx, double dy);
void output_set_scale(GraphicsContext* context, double sx, double sy);
void output_scale(GraphicsContext* context, double sx, double sy);
void output_divide_scale(GraphicsContext* context, double sx, double sy);
void output_untranslate(GraphicsContext* context, double dx, double dy);
void output_set_device_scale(GraphicsContext* context, double sx, double sy);
void output_reset_device_scale(GraphicsContext* context);
double output_origin_x(const GraphicsContext* context);
double output_origin_y(const GraphicsContext* context);
double output_scale_x(const GraphicsContext* context);
double output_scale_y(const GraphicsContext* context);
double output_current_x(const GraphicsContext* context);
double output_current_y(const GraphicsContext* context);
void output_device_point(const GraphicsContext* context, double* x, double* y);

// Current point, paths and shapes.
void output_move_to(GraphicsContext* context, double x, double y);
void output_begin_path(GraphicsContext* context);
void output_end_path(GraphicsContext* context);
void output_line_to(GraphicsContext* context, double x, double y);
void output_curve_to(GraphicsContext* context, double x1, double y1, double x2, double y2, double x3, double y3);
void output_rectangle_to(GraphicsContext* context, double x, double y);
void output_fill_rectangle_to(GraphicsContext* context, double x, double y);
void output_polygon(GraphicsContext* context, const double* xs, const double* ys, int count);
void output_fill_polygon(GraphicsContext* context, const double* xs, const double* ys, int count);
void output_arc(GraphicsContext* context, double cx, double cy, double rx, double ry, double start, double sweep);
void output_wedge(GraphicsContext* context, double cx, double cy, double rx, double ry, double start, double sweep);
void output_fill_wedge(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                       double sweep);
void output_ellipse(GraphicsContext* context, double cx, double cy, double rx, double ry);
void output_fill_ellipse(GraphicsContext* context, double cx, double cy, double rx, double ry);
void output_circle_arc(GraphicsContext* context, double cx, double cy, double r, double start, double sweep);
void output_circle_wedge(GraphicsContext* context, double cx, double cy, double r, double start, double sweep);
void output_fill_circle_wedge(GraphicsContext* context, double cx, double cy, double r, double start, double sweep);
void output_circle(GraphicsContext* context, double cx, double cy, double r);
void output_fill_circle(GraphicsContext* context, double cx, double cy, double r);
// The same relative to the current point.
void output_move_by(GraphicsContext* context, double dx, double dy);
void output_line_by(GraphicsContext* context, double dx, double dy);
void output_curve_by(GraphicsContext* context, double x1, double y1, double x2, double y2, double x3, double y3);
void output_rectangle_by(GraphicsContext* context, double width, double height);
void output_fill_rectangle_by(GraphicsContext* context, double width, double height);
void output_polygon_by(GraphicsContext* context, const double* xs, const double* ys, int count);
void output_fill_polygon_by(GraphicsContext* context, const double* xs, const double* ys, int count);
void output_arc_by(GraphicsContext* context, double cx, double cy, double rx, double ry, double start, double sweep);
void output_wedge_by(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                     double sweep);
void output_fill_wedge_by(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                          double sweep);
void output_ellipse_by(GraphicsContext* context, double cx, double cy, double rx, double ry);
void output_fill_ellipse_by(GraphicsContext* context, double cx, double cy, double rx, double ry);
void output_circle_arc_by(GraphicsContext* context, double cx, double cy, double r, double start, double sweep);
void output_circle_wedge_by(GraphicsContext* context, double cx, double cy, double r, double start, double sweep);
void output_fill_circle_wedge_by(GraphicsContext* context, double cx, double cy, double r, double start,
                                 double sweep);
void output_circle_by(GraphicsContext* context, double cx, double cy, double r);
void output_fill_circle_by(GraphicsContext* context, double cx, double cy, double r);
void output_draw_symbol(GraphicsContext* context, int symbol);

// Clipping.
void output_set_clip_rectangle(GraphicsContext* context, double x1, double y1, double x2, double y2);
void output_narrow_clip_rectangle(GraphicsContext* context, double x1, double y1, double x2, double y2);
void output_set_clip_rectangle_by(GraphicsContext* context, double x1, double y1, double x2, double y2);
void output_narrow_clip_rectangle_by(GraphicsContext* context, double x1, double y1, double x2, double y2);
void output_set_clip_polygon(GraphicsContext* context, double start_x, double start_y, const double* xs,
                             const double* ys, int count);
void output_narrow_clip_polygon(GraphicsContext* context, double start_x, double start_y, const double* xs,
                                const double* ys, int count);
void output_remove_clip(GraphicsContext* context);
void copy_output_clip(OutputClip* record, const GraphicsContext* context);
void output_restore_clip(GraphicsContext* context, int kind, double x1, double y1, double x2, double y2);

// Attributes.
void output_set_font(GraphicsContext* context, int index);
void output_set_color(GraphicsContext* context, int rgb);
void output_set_pattern_color(GraphicsContext* context, int rgb);
void output_set_fill_color(GraphicsContext* context, int rgb);
void output_set_background_color(GraphicsContext* context, int rgb);
void output_set_line_width(GraphicsContext* context, int width);
void output_set_line_style(GraphicsContext* context, int style);
void output_set_line_cap(GraphicsContext* context, int cap);
void output_set_line_join(GraphicsContext* context, int join);
int output_set_fill_mode(GraphicsContext* context, int mode);
void output_set_fill_pattern(GraphicsContext* context, int index);
int output_font_index(const GraphicsContext* context);
int output_color(const GraphicsContext* context);
int output_pattern_color(const GraphicsContext* context);
int output_fill_color(const GraphicsContext* context);
int output_background_color(const GraphicsContext* context);
int output_line_width(const GraphicsContext* context);
int output_line_style(const GraphicsContext* context);
int output_line_cap(const GraphicsContext* context);
int output_line_join(const GraphicsContext* context);
int output_fill_mode(const GraphicsContext* context);
int output_fill_pattern(const GraphicsContext* context);

// The attribute state stack, 32 deep and shared by every context.
constexpr int OUTPUT_STACK_DEPTH = 32;
void push_output_attributes(GraphicsContext* context);
void pop_output_attributes(GraphicsContext* context);
void reset_output_attribute_stack();
void capture_output_attributes(OutputAttributes* state, const GraphicsContext* context);
void apply_output_attributes(GraphicsContext* context, const OutputAttributes* state);
void capture_output_state(OutputState* state, const GraphicsContext* context);
void apply_output_state(GraphicsContext* context, const OutputState* state);

// Text and metrics, in points.
void output_draw_text(GraphicsContext* context, const char* text);
double output_text_width(GraphicsContext* context, const char* text);
double output_text_height(GraphicsContext* context, const char* text);
double output_text_ascent(GraphicsContext* context, const char* text);
double output_text_descent(GraphicsContext* context, const char* text);
double output_char_width(GraphicsContext* context, int character);
double output_font_height(GraphicsContext* context);
double output_font_ascent(GraphicsContext* context);
double output_font_descent(GraphicsContext* context);
double output_line_width_points(GraphicsContext* context, int width);
double output_line_width_x(GraphicsContext* context, int width);
double output_line_width_y(GraphicsContext* context, int width);

// Images. pixels: one character per pixel, rows top to bottom, looked up in
// palette_chars; bits: rows of (columns + 7) / 8 bytes, most significant bit
// first for format 2, least significant bit first otherwise.
void output_draw_pixmap(GraphicsContext* context, double x, double y, double width, double height, int columns,
                        int rows, const char* pixels, int palette_size, const char* palette_chars,
                        const int* palette_rgb);
void output_draw_bitmap(GraphicsContext* context, double x, double y, double width, double height, int columns,
                        int rows, const unsigned char* bits, int format, int polarity, int foreground,
                        int background);

// The driver's font-metrics store, without a context. Metrics are in
// thousandths of the font size.
int driver_font_id(const OutputDriver* driver, const char* family, int weight, int slant);
void driver_set_font_name(const OutputDriver* driver, int id, const char* name);
void driver_set_font_ascent(const OutputDriver* driver, int id, int value);
void driver_set_font_descent(const OutputDriver* driver, int id, int value);
void driver_set_char_width(const OutputDriver* driver, int id, int character, int width);
FontMetrics* driver_font_name(const OutputDriver* driver, int id);
int driver_font_ascent(const OutputDriver* driver, int id);
int driver_font_descent(const OutputDriver* driver, int id);
