// The operation table of an output device behind the graphics output layer.
// The layer writes no device output of its own: every page, path, attribute
// change, text, image and metrics question goes through one of these 62
// operations, in this fixed slot order. Coordinates and sizes reaching a
// driver are device units (points), angles degrees, colours 0xRRGGBB; line
// widths, line styles, symbols and patterns are indexes into the driver's own
// tables. Slots 52 to 59 are a font-metrics store used without a context.
#pragma once
#include <cstddef>

// Pointers to these types are enough for the table, so they stay incomplete here.
// output/graphics_output.h includes this header for OutputDriver, and including it back would
// close a cycle.
struct GraphicsContext;
struct OutputFont;
struct FontMetrics;

// A driver is one constant instance of this table, such as postscript_output_driver. With a
// positional initializer the order of the members decides which function lands in which slot, and
// neighbours with the same signature (set_color to set_fill_color, for example) would change
// places without a compile error.
struct OutputDriver {
    int id;
    const char* name;
    // Takes no context because it runs inside find_output_driver, before the caller has the table
    // and can open anything with it.
    void (*initialize_driver)();                                                   // 0
    // Returns nothing. The driver's own state for one output belongs in context->device_data, an
    // untyped pointer, and slot 2 is the matching release.
    void (*create_device_data)(GraphicsContext* context);                          // 1
    void (*destroy_device_data)(GraphicsContext* context);                         // 2
    int (*set_device_option)(GraphicsContext* context, int key, int value);        // 3
    int (*get_device_option)(GraphicsContext* context, int key, int* value);       // 4
    void (*begin_document)(GraphicsContext* context);                              // 5
    void (*end_document)(GraphicsContext* context);                                // 6
    // The font is not const because the driver writes into it: font_id, which is -1 until then,
    // key and metrics.
    void (*register_font)(GraphicsContext* context, OutputFont* font);             // 7
    void (*register_pattern)(GraphicsContext* context, int pattern);               // 8
    // The box corners come first and the page size after them. Orientation here runs from 1 to 4,
    // unlike the 0 or 1 that the page options dialog stores.
    void (*set_page_frame)(GraphicsContext* context, double x1, double y1, double x2, double y2,
                           double page_width, double page_height, int orientation);  // 9
    void (*begin_page)(GraphicsContext* context, int page, double x1, double y1, double x2, double y2,
                       int orientation);                                           // 10
    void (*end_page)(GraphicsContext* context);                                    // 11
    void (*clip_rectangle)(GraphicsContext* context, int save, double x1, double y1, double x2,
                           double y2);                                             // 12
    // The start point travels apart from the arrays, so count covers xs and ys alone, as in
    // OutputClip.
    void (*clip_polygon)(GraphicsContext* context, int save, double start_x, double start_y,
                         const double* xs, const double* ys, int count);           // 13
    void (*release_clip)(GraphicsContext* context);                                // 14
    // The new scale comes before the old one. Having both lets a driver work out the relative
    // change: from 2 to 3 is a factor of 1.5.
    void (*rescale)(GraphicsContext* context, double new_sx, double new_sy, double old_sx,
                    double old_sy);                                                // 15
    void (*select_font)(GraphicsContext* context, OutputFont* font);               // 16
    void (*set_line_cap)(GraphicsContext* context, int cap);                       // 17
    void (*set_line_join)(GraphicsContext* context, int join);                     // 18
    void (*select_line_style)(GraphicsContext* context, int style);                // 19
    void (*select_line_width)(GraphicsContext* context, int width);                // 20
    // The layer reports changes only, so a driver has to keep a colour until the next call. The
    // value 0xFF8000 splits into red 255, green 128 and blue 0.
    void (*set_color)(GraphicsContext* context, int rgb);                          // 21
    void (*set_background_color)(GraphicsContext* context, int rgb);              // 22
    void (*set_pattern_color)(GraphicsContext* context, int rgb);                  // 23
    void (*set_fill_color)(GraphicsContext* context, int rgb);                     // 24
    void (*select_pattern)(GraphicsContext* context, int pattern);                 // 25
    // A width is an index into the driver's table, so the layer cannot turn it into a length
    // itself and has to ask here.
    double (*line_width_points)(GraphicsContext* context, int width);              // 26
    void (*move_to)(GraphicsContext* context, double x, double y);                 // 27
    void (*begin_stroke_path)(GraphicsContext* context);                           // 28
    void (*stroke_path)(GraphicsContext* context);                                 // 29
    void (*begin_fill_path)(GraphicsContext* context);                             // 30
    void (*end_fill_path)(GraphicsContext* context);                               // 31
    void (*draw_text)(GraphicsContext* context, const char* text);                 // 32
    void (*draw_symbol)(GraphicsContext* context, int symbol);                     // 33
    void (*line_to)(GraphicsContext* context, double x, double y);                 // 34
    void (*curve_to)(GraphicsContext* context, double x1, double y1, double x2, double y2, double x3,
                     double y3);                                                   // 35
    // One corner is passed. The opposite one has to come from state already set, the current
    // point.
    void (*rectangle_path)(GraphicsContext* context, double x, double y);          // 36
    void (*fill_rectangle)(GraphicsContext* context, double x, double y);          // 37
    void (*polygon_path)(GraphicsContext* context, const double* xs, const double* ys, int count);  // 38
    void (*fill_polygon)(GraphicsContext* context, const double* xs, const double* ys, int count);  // 39
    void (*arc_path)(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                     double sweep);                                                // 40
    void (*wedge_path)(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                       double sweep);                                              // 41
    void (*fill_wedge)(GraphicsContext* context, double cx, double cy, double rx, double ry, double start,
                       double sweep);                                              // 42
    void (*fill_ellipse)(GraphicsContext* context, double cx, double cy, double rx, double ry);  // 43
    // The measuring calls have no font argument. Their answer depends on the font selected for the
    // context, so select_font has to come first.
    double (*text_width)(GraphicsContext* context, const char* text);              // 44
    double (*text_height)(GraphicsContext* context, const char* text);             // 45
    double (*text_ascent)(GraphicsContext* context, const char* text);             // 46
    double (*text_descent)(GraphicsContext* context, const char* text);            // 47
    double (*char_width)(GraphicsContext* context, int character);                 // 48
    double (*font_height)(GraphicsContext* context);                               // 49
    double (*font_ascent)(GraphicsContext* context);                               // 50
    double (*font_descent)(GraphicsContext* context);                              // 51
    // The id goes out through the pointer, apart from the return value. Weight is 4 or 7 and slant
    // 0 or 1, as in OutputFont.
    int (*lookup_font_id)(int* id, const char* family, int weight, int slant);     // 52
    void (*set_font_name)(int id, const char* name);                               // 53
    void (*set_font_ascent)(int id, int value);                                    // 54
    void (*set_font_descent)(int id, int value);                                   // 55
    // The width is in thousandths of the font size: 600 means 7.2 points at size 12.
    void (*set_char_width)(int id, int character, int width);                      // 56
    // FontMetrics is incomplete here, so users of this header can pass the pointer on but cannot
    // look inside.
    FontMetrics* (*font_metrics)(int id, FontMetrics** record);                    // 57
    int (*font_metrics_ascent)(int id, int* value);                                // 58
    int (*font_metrics_descent)(int id, int* value);                               // 59
    // palette_chars and palette_rgb run in parallel: with the characters "ab", a pixel 'b' takes
    // palette_rgb[1]. pixels holds columns * rows characters.
    void (*draw_color_image)(GraphicsContext* context, double x, double y, double width, double height,
                             int columns, int rows, const char* pixels, int palette_size,
                             const char* palette_chars, const int* palette_rgb);   // 60
    // Rows are padded to whole bytes, so 10 columns take (10 + 7) / 8 = 2 bytes and 3 such rows
    // take 6. No colours are passed, unlike in output_draw_bitmap, so they have to be set
    // beforehand through other slots.
    void (*draw_image_mask)(GraphicsContext* context, double x, double y, double width, double height,
                            int columns, int rows, const unsigned char* bits, int format,
                            int polarity);                                         // 61
};

// Must be raised together with the table when a slot is added, or the assertion below stops the
// build.
constexpr int OUTPUT_DRIVER_SLOTS = 62;
// The distance from the first slot to the last is 61 pointers, 488 bytes where a pointer has 8.
// This catches a slot added or removed between the two, but not two slots that changed places. The
// members id and name drop out of the subtraction.
static_assert(offsetof(OutputDriver, draw_image_mask) - offsetof(OutputDriver, initialize_driver) ==
                  (OUTPUT_DRIVER_SLOTS - 1) * sizeof(void (*)()),
              "the operations follow one another in slot order");

// The PostScript driver, registered as "PostScript".
extern const OutputDriver postscript_output_driver;

// Hook called before a driver is looked up; the registry is static.
void register_output_drivers();
// The registered driver of that name, after its slot 0 has run; null when
// no driver has the name.
const OutputDriver* find_output_driver(const char* name);
