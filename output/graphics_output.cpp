/*
 * Turns drawing calls given in world coordinates into calls on an output driver in device
 * coordinates, keeping the current point, transform, attributes and clip in a GraphicsContext.
 * output_open picks the driver by name, registers the fonts and patterns and begins the document;
 * pages, shapes and text follow, and output_close ends the document and frees the context. Shape
 * calls map their points by scale and offset and put the driver's path calls between a begin and
 * an end, unless an open path is collecting lines, curves and arcs. Setting a clip starts a save
 * level in the device and pushes the attributes on the stack below; removing it undoes both.
 */
#include "output/graphics_output.h"

#include <cmath>
#include <cstring>

#include "model/qlalloc.h"

namespace {

// The registered drivers, ending with a null entry.
const OutputDriver* const kDrivers[] = {&postscript_output_driver, nullptr};

// The attribute stack, shared by every context.
OutputAttributes g_stack[OUTPUT_STACK_DEPTH];
// The number of entries in use, and so the index of the next free slot. Entries do not say which
// context pushed them, so pushes and pops must nest across contexts as well as within one.
int g_stack_count = 0;

// The registered driver of that name, or null.
const OutputDriver* registered_driver(const char* name) {
    // The scan stops at the null entry, so a new driver must be placed before it. strcmp makes the
    // match case-sensitive.
    for (const OutputDriver* const* driver = kDrivers; *driver; ++driver)
        if (strcmp((*driver)->name, name) == 0) return *driver;
    return nullptr;
}

// cos and sin take radians while the arc calls take degrees, so 90 becomes pi / 2. Only the
// current point is computed this way; the driver receives the angles in degrees.
constexpr double kRadiansPerDegree = M_PI / 180.0;

// The device arrays of world vertices, relative to the current point when
// asked; the caller frees both with QLfree.
void map_vertices(const GraphicsContext* c, const double* xs, const double* ys, int count, bool relative,
                  double** dxs, double** dys) {
    // At least one element is allocated, so a count of zero still gives a normal allocation to
    // pass on and free.
    size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    *dxs = static_cast<double*>(QLmalloc(n * sizeof(double)));
    *dys = static_cast<double*>(QLmalloc(n * sizeof(double)));
    for (int i = 0; i < count; ++i) {
        // Each relative vertex is added to the same current point, not to the vertex before it.
        // With current_x 10 and xs {0, 5}, the world values are 10 and 15; a scale of 2 and an
        // offset of 3 then give 23 and 33.
        double x = relative ? xs[i] + c->current_x : xs[i];
        double y = relative ? ys[i] + c->current_y : ys[i];
        map_point_to_device(c, x, y, &(*dxs)[i], &(*dys)[i]);
    }
}

// Shared by the four polygon calls. The shape gets a path of its own, so a path the caller has
// open is stroked and closed first, and the current point stays where it was. A negative count
// draws nothing, while zero still reaches the driver.
void polygon(GraphicsContext* c, const double* xs, const double* ys, int count, bool relative, bool fill) {
    if (!c || count < 0) return;
    double *dxs, *dys;
    map_vertices(c, xs, ys, count, relative, &dxs, &dys);
    output_end_path(c);
    if (fill) {
        c->driver->begin_fill_path(c);
        c->driver->fill_polygon(c, dxs, dys, count);
        c->driver->end_fill_path(c);
    } else {
        c->driver->begin_stroke_path(c);
        c->driver->polygon_path(c, dxs, dys, count);
        c->driver->stroke_path(c);
    }
    // The arrays live only for the calls above, so a driver must not keep pointers to them.
    QLfree(dxs);
    QLfree(dys);
}

// Passes the driver only the mapped far corner, because the near one is the current point. That
// point is not moved, so several rectangles can be drawn from the same corner.
void rectangle(GraphicsContext* c, double x, double y, bool fill) {
    if (!c) return;
    double dx, dy;
    map_point_to_device(c, x, y, &dx, &dy);
    output_end_path(c);
    if (fill) {
        c->driver->begin_fill_path(c);
        c->driver->fill_rectangle(c, dx, dy);
        c->driver->end_fill_path(c);
    } else {
        c->driver->begin_stroke_path(c);
        c->driver->rectangle_path(c, dx, dy);
        c->driver->stroke_path(c);
    }
}

// Draws a pie slice as its own path, ending any open one first. Radii are mapped as sizes, without
// the offset, and the angles go to the driver as given.
void wedge(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep, bool fill) {
    if (!c) return;
    output_end_path(c);
    // The centre stands in as the current point while the driver runs, and the caller's point is
    // put back afterwards. A wedge therefore leaves the current point alone, unlike output_arc.
    double saved_x = c->current_x, saved_y = c->current_y;
    c->current_x = cx;
    c->current_y = cy;
    double dcx, dcy, drx, dry;
    map_point_to_device(c, cx, cy, &dcx, &dcy);
    map_size_to_device(c, rx, ry, &drx, &dry);
    if (fill) {
        c->driver->begin_fill_path(c);
        c->driver->fill_wedge(c, dcx, dcy, drx, dry, start, sweep);
        c->driver->end_fill_path(c);
    } else {
        c->driver->begin_stroke_path(c);
        c->driver->wedge_path(c, dcx, dcy, drx, dry, start, sweep);
        c->driver->stroke_path(c);
    }
    c->current_x = saved_x;
    c->current_y = saved_y;
}

// A device rectangle clip: recorded, then given to the driver.
void clip_device_rectangle(GraphicsContext* c, int save, double x1, double y1, double x2, double y2) {
    // The record keeps device coordinates, so output_restore_clip can apply it again without
    // mapping, even if the transform has changed since.
    c->clip.kind = CLIP_RECTANGLE;
    c->clip.x1 = x1;
    c->clip.y1 = y1;
    c->clip.x2 = x2;
    c->clip.y2 = y2;
    c->driver->clip_rectangle(c, save, x1, y1, x2, y2);
}

// Sets or narrows a rectangular clip. Both corners are mapped before an old clip is removed.
void set_clip_rectangle(GraphicsContext* c, double x1, double y1, double x2, double y2, bool narrow) {
    if (!c) return;
    double dx1, dy1, dx2, dy2;
    map_point_to_device(c, x1, y1, &dx1, &dy1);
    map_point_to_device(c, x2, y2, &dx2, &dy2);
    // Narrowing stays inside the existing save level: save is 0 and nothing is pushed, so one
    // output_remove_clip undoes the first clip and every narrowing after it. With no clip in force
    // there is no level to narrow, and the call acts as a plain set.
    if (narrow && c->clip.kind != CLIP_NONE) {
        clip_device_rectangle(c, 0, dx1, dy1, dx2, dy2);
        return;
    }
    // A new save level: the attributes are pushed so that releasing it
    // brings them back as the device brings back its own.
    if (c->clip.kind != CLIP_NONE) output_remove_clip(c);
    // Exactly one push goes with each save of 1, matching the one pop in output_remove_clip. A
    // push without a save, or the reverse, would leave the context and the device out of step.
    clip_device_rectangle(c, 1, dx1, dy1, dx2, dy2);
    push_output_attributes(c);
}

// A device polygon clip; the record takes over the arrays.
void clip_device_polygon(GraphicsContext* c, int save, double sx, double sy, double* xs, double* ys, int count,
                         bool push) {
    // Reached with a polygon still recorded only when narrowing, since the other callers remove
    // the old clip first. The old arrays are freed before their pointers are overwritten.
    if (c->clip.kind == CLIP_POLYGON) {
        QLfree(c->clip.xs);
        QLfree(c->clip.ys);
    }
    c->clip.kind = CLIP_POLYGON;
    c->clip.start_x = sx;
    c->clip.start_y = sy;
    c->clip.xs = xs;
    c->clip.ys = ys;
    c->clip.count = count;
    c->driver->clip_polygon(c, save, sx, sy, xs, ys, count);
    if (push) push_output_attributes(c);
}

// The start point is passed apart from the vertices, and at least one vertex is needed; with
// fewer, the clip in force stays as it is.
void set_clip_polygon(GraphicsContext* c, double sx, double sy, const double* xs, const double* ys, int count,
                      bool narrow) {
    if (!c || count < 1) return;
    double dsx, dsy, *dxs, *dys;
    map_point_to_device(c, sx, sy, &dsx, &dsy);
    // These arrays are not freed here, as clip_device_polygon stores them in the clip record,
    // which owns them from then on.
    map_vertices(c, xs, ys, count, false, &dxs, &dys);
    if (narrow && c->clip.kind != CLIP_NONE) {
        clip_device_polygon(c, 0, dsx, dsy, dxs, dys, count, false);
        return;
    }
    if (c->clip.kind != CLIP_NONE) output_remove_clip(c);
    clip_device_polygon(c, 1, dsx, dsy, dxs, dys, count, true);
}

}  // namespace

// ---- the registry ----

void register_output_drivers() {}

// Looks a driver up and runs its initialize_driver on every successful call, so that function has
// to tolerate being run again. A null or unknown name gives null. output_open does its own lookup
// and does not initialize the driver.
const OutputDriver* find_output_driver(const char* name) {
    const OutputDriver* driver = name ? registered_driver(name) : nullptr;
    if (driver) driver->initialize_driver();
    return driver;
}

// ---- lists ----

namespace {
// Clears the whole record before setting the non-zero defaults, which matters for new_output_font,
// whose memory comes from QLmalloc rather than QLcalloc.
void default_font(OutputFont* font) {
    memset(font, 0, sizeof *font);
    font->direction = 1;
    font->weight = 4;
    font->font_id = -1;
}
}  // namespace

// A count of zero or less gives null, which free_output_font_list accepts and output_open refuses.
// Otherwise the list owns its items, and both are released together.
OutputFontList* new_output_font_list(int count) {
    if (count <= 0) return nullptr;
    OutputFontList* list = static_cast<OutputFontList*>(QLcalloc(1, sizeof(OutputFontList)));
    list->items = static_cast<OutputFont*>(QLcalloc(static_cast<size_t>(count), sizeof(OutputFont)));
    list->count = count;
    for (int i = 0; i < count; ++i) default_font(&list->items[i]);
    return list;
}

void free_output_font_list(OutputFontList* list) {
    if (!list) return;
    QLfree(list->items);
    QLfree(list);
}

// Every entry starts as pattern 1, the same number take_pattern falls back to. Unlike the font
// list, a null pattern list is accepted by output_open.
OutputPatternList* new_output_pattern_list(int count) {
    if (count <= 0) return nullptr;
    OutputPatternList* list = static_cast<OutputPatternList*>(QLcalloc(1, sizeof(OutputPatternList)));
    list->entries = static_cast<int*>(QLmalloc(static_cast<size_t>(count) * sizeof(int)));
    list->count = count;
    for (int i = 0; i < count; ++i) list->entries[i] = 1;
    return list;
}

void free_output_pattern_list(OutputPatternList* list) {
    if (!list) return;
    QLfree(list->entries);
    QLfree(list);
}

OutputFont* new_output_font() {
    OutputFont* font = static_cast<OutputFont*>(QLmalloc(sizeof(OutputFont)));
    default_font(font);
    return font;
}

// Only the family pointer is stored, so the string must outlive the font. The other fields, such
// as direction and font_id, keep their values.
void set_output_font(OutputFont* font, const char* family, int size, int weight, int slant) {
    if (!font) return;
    font->family = family;
    font->size = size;
    font->weight = weight;
    font->slant = slant;
}

void free_output_font(OutputFont* font) { QLfree(font); }

// ---- the context ----

GraphicsContext* new_graphics_context() {
    // QLcalloc gives zero offsets, translation, current point and page count, so only the non-zero
    // defaults follow. Scale 1 with offset 0 makes world and device coordinates equal at first.
    // The driver is still null here, and most calls need one, so a context is usable for drawing
    // only after output_open has set it.
    GraphicsContext* c = static_cast<GraphicsContext*>(QLcalloc(1, sizeof(GraphicsContext)));
    c->color_model = 2;
    c->scale_x = c->scale_y = 1;
    c->device_scale_x = c->device_scale_y = 1;
    c->page_width = c->page_x2 = 612;
    c->page_height = c->page_y2 = 792;
    c->orientation = 1;
    c->font_index = -1;
    c->line_style = 1;
    c->line_width = 4;
    c->fill_mode = 1;
    c->pattern_number = 1;
    // Pattern number 1 with index -1 means that no list entry is chosen, the same pair
    // take_pattern leaves for an index outside the list.
    c->pattern_index = -1;
    c->background_color = 0xFFFFFF;
    return c;
}

// Frees the context and a polygon clip's arrays. The font and pattern lists are only borrowed and
// remain the caller's to free.
void free_graphics_context(GraphicsContext* context) {
    if (!context) return;
    if (context->clip.kind == CLIP_POLYGON) {
        QLfree(context->clip.xs);
        QLfree(context->clip.ys);
    }
    QLfree(context);
}

// ---- opening and closing ----

int output_open(GraphicsContext** holder, const char* driver_name, int color_model, const char* output_path,
                OutputFontList* fonts, OutputPatternList* patterns, int first_font, int initial_color,
                const char* creator, FILE* stream) {
    // Returns 1 with the new context in the holder, or 0 with the holder null. The paths and names
    // are checked before anything is allocated, so those early returns have nothing to undo.
    if (!holder) return 0;
    *holder = nullptr;
    if (!output_path || !*output_path || !driver_name || !*driver_name) return 0;
    GraphicsContext* c = new_graphics_context();
    *holder = c;
    // Undoes a partly finished open. A file opened here is closed, but a stream passed in is left
    // open for the caller. It is used only before create_device_data, so there is no device data
    // to destroy.
    auto refuse = [&]() {
        if (c->output_file && c->output_file != stream) fclose(c->output_file);
        free_graphics_context(c);
        *holder = nullptr;
        return 0;
    };
    c->driver = registered_driver(driver_name);
    if (!c->driver) return refuse();
    c->color_model = color_model;
    // The path is kept as a pointer, as creator is below, so both strings must stay valid while
    // the driver may read them.
    c->output_path = output_path;
    // A given stream takes the place of the file, yet output_path must still be non-empty. Without
    // a stream, mode "w" empties a file that already exists.
    c->output_file = stream ? stream : fopen(output_path, "w");
    if (!c->output_file) return refuse();
    // At least one font is required, and first_font must index it: with three fonts, 0 to 2 are
    // accepted and 3 is refused.
    if (!fonts || fonts->count <= 0 || first_font < 0 || first_font >= fonts->count) return refuse();
    c->fonts = fonts;
    c->current_font = &fonts->items[first_font];
    c->font_index = first_font;
    c->color = initial_color;
    // The device data must exist before fonts and patterns are registered, as those driver calls
    // work on the same context.
    c->driver->create_device_data(c);
    for (int i = 0; i < fonts->count; ++i) {
        // Sizes are capped in the caller's own list, so a font of size 200 reads 127 there after
        // the call.
        if (fonts->items[i].size > 127) fonts->items[i].size = 127;
        c->driver->register_font(c, &fonts->items[i]);
    }
    c->patterns = patterns;
    if (patterns)
        for (int i = 0; i < patterns->count; ++i) c->driver->register_pattern(c, patterns->entries[i]);
    // Set before begin_document, so the driver can already read it while starting the document.
    c->creator = creator;
    c->driver->begin_document(c);
    return 1;
}

// Ends the document while the file is still open, closes the file, then destroys the device data,
// and frees the context last because each driver call needs it. The file is closed even when it
// was the stream given to output_open, so the caller must not close it again.
void output_close(GraphicsContext* c) {
    if (!c) return;
    c->driver->end_document(c);
    if (c->output_file) fclose(c->output_file);
    c->output_file = nullptr;
    c->driver->destroy_device_data(c);
    free_graphics_context(c);
}

int output_set_option(GraphicsContext* c, int key, int value) {
    return c ? c->driver->set_device_option(c, key, value) : 0;
}

int output_get_option(GraphicsContext* c, int key, int* value) {
    return c ? c->driver->get_device_option(c, key, value) : 0;
}

// ---- pages ----

void output_set_page_size(GraphicsContext* c, double width, double height) {
    if (!c) return;
    c->page_width = width;
    c->page_height = height;
    output_set_page_box(c, c->translation_x, c->translation_y, width, height);
}

// Only records the box. The driver hears of it at the next output_begin_page, so a change made
// during a page applies from the following one; the orientation works the same way.
void output_set_page_box(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    if (!c) return;
    c->page_x1 = x1;
    c->page_y1 = y1;
    c->page_x2 = x2;
    c->page_y2 = y2;
}

void output_set_orientation(GraphicsContext* c, int orientation) {
    if (c) c->orientation = orientation;
}

void output_begin_page(GraphicsContext* c) {
    if (!c) return;
    // Counted before the driver is called, so the first page is number 1.
    c->page_count++;
    c->path_open = 0;
    c->driver->begin_page(c, c->page_count, c->page_x1, c->page_y1, c->page_x2, c->page_y2, c->orientation);
    c->driver->set_page_frame(c, c->page_x1, c->page_y1, c->page_x2, c->page_y2, c->page_width, c->page_height,
                              c->orientation);
}

void output_end_page(GraphicsContext* c) {
    if (!c) return;
    // The clip's save level is released before the page ends, so it does not carry over to the
    // next page. This also returns the attributes and current point to the values pushed with the
    // clip.
    output_remove_clip(c);
    c->driver->end_page(c);
}

// ---- transform ----

void map_point_to_device(const GraphicsContext* c, double x, double y, double* dx, double* dy) {
    *dx = c->scale_x * x + c->offset_x;
    *dy = c->scale_y * y + c->offset_y;
}

// Sizes take the scale but not the offset. With scale 2 and offset 10, the point 5 maps to 20
// while the size 5 maps to 10.
void map_size_to_device(const GraphicsContext* c, double w, double h, double* dw, double* dh) {
    *dw = c->scale_x * w;
    *dh = c->scale_y * h;
}

// The inverse of map_size_to_device; a zero scale has no inverse and gives 0 instead of a division
// by zero.
void map_size_to_world(const GraphicsContext* c, double w, double h, double* ww, double* wh) {
    *ww = c->scale_x != 0 ? w / c->scale_x : 0;
    *wh = c->scale_y != 0 ? h / c->scale_y : 0;
}

// Sets both the offset in force and the translation from which output_set_scale rebuilds it. The
// values are device units, as the current scale is not applied to them.
void output_set_origin(GraphicsContext* c, double x, double y) {
    if (!c) return;
    c->translation_x = c->offset_x = x;
    c->translation_y = c->offset_y = y;
}

// Moves by device units whatever the scale: at scale 2 and offset 0, a translation of 10 puts
// world 5 at 20, not at 30.
void output_translate(GraphicsContext* c, double dx, double dy) {
    if (!c) return;
    c->translation_x += dx;
    c->translation_y += dy;
    c->offset_x += dx;
    c->offset_y += dy;
}

// Sets an absolute scale by starting again from scale 1 and the unscaled translation. With
// translation 100, a scale of 2 gives offset 200, and a later call with 3 gives 300 rather than
// 600.
void output_set_scale(GraphicsContext* c, double sx, double sy) {
    if (!c) return;
    c->scale_x = c->scale_y = 1;
    c->offset_x = c->translation_x;
    c->offset_y = c->translation_y;
    output_scale(c, sx, sy);
}

// Multiplies the present scale, and the offset with it, so the whole mapped picture grows about
// the device origin. From scale 1 and offset 100, scaling by 2 moves world 10 from 110 to 220,
// which is 2 * 10 + 200.
void output_scale(GraphicsContext* c, double sx, double sy) {
    if (!c) return;
    c->scale_x *= sx;
    c->scale_y *= sy;
    c->offset_x *= sx;
    c->offset_y *= sy;
}

// A zero in either direction cancels the whole call, so the other axis is not divided either.
void output_divide_scale(GraphicsContext* c, double sx, double sy) {
    if (!c || sx == 0 || sy == 0) return;
    output_scale(c, 1 / sx, 1 / sy);
}

void output_untranslate(GraphicsContext* c, double dx, double dy) {
    if (!c) return;
    c->offset_x -= dx;
    c->offset_y -= dy;
}

// Separate from scale_x and scale_y, which stay unchanged. The driver gets the new and the old
// factors, so the fields are updated only after the call: going from 1 to 2 passes 2, 2, 1, 1.
// Repeating the same factors does nothing.
void output_set_device_scale(GraphicsContext* c, double sx, double sy) {
    if (!c || (sx == c->device_scale_x && sy == c->device_scale_y)) return;
    c->driver->rescale(c, sx, sy, c->device_scale_x, c->device_scale_y);
    c->device_scale_x = sx;
    c->device_scale_y = sy;
}

void output_reset_device_scale(GraphicsContext* c) { output_set_device_scale(c, 1, 1); }

// These readers use the context directly, so it must not be null, whereas the drawing calls ignore
// a null one.
double output_origin_x(const GraphicsContext* c) { return c->offset_x; }
double output_origin_y(const GraphicsContext* c) { return c->offset_y; }
double output_scale_x(const GraphicsContext* c) { return c->scale_x; }
double output_scale_y(const GraphicsContext* c) { return c->scale_y; }
double output_current_x(const GraphicsContext* c) { return c->current_x; }
double output_current_y(const GraphicsContext* c) { return c->current_y; }

void output_device_point(const GraphicsContext* c, double* x, double* y) {
    map_point_to_device(c, c->current_x, c->current_y, x, y);
}

// ---- current point, paths and shapes ----

void output_move_to(GraphicsContext* c, double x, double y) {
    // Ignored while a path is open: neither the current point nor the device moves until
    // output_end_path.
    if (!c || c->path_open) return;
    c->current_x = x;
    c->current_y = y;
    double dx, dy;
    map_point_to_device(c, x, y, &dx, &dy);
    c->driver->move_to(c, dx, dy);
}

// Starts collecting lines, curves and arcs into one path. If a path is already open it is stroked
// first, and path_open stays 1 for the new one.
void output_begin_path(GraphicsContext* c) {
    if (!c) return;
    if (c->path_open)
        c->driver->stroke_path(c);
    else
        c->path_open = 1;
    c->driver->begin_stroke_path(c);
}

// Strokes the open path, if there is one. The shapes that need their own path call this first, so
// it has to be harmless when none is open.
void output_end_path(GraphicsContext* c) {
    if (!c || !c->path_open) return;
    c->path_open = 0;
    c->driver->stroke_path(c);
}

// Outside an open path, the segment is begun and stroked on its own; inside one, it is only added.
void output_line_to(GraphicsContext* c, double x, double y) {
    if (!c) return;
    double dx, dy;
    map_point_to_device(c, x, y, &dx, &dy);
    if (!c->path_open) c->driver->begin_stroke_path(c);
    c->driver->line_to(c, dx, dy);
    if (!c->path_open) c->driver->stroke_path(c);
    // Updated after the driver calls, so while they run the context still holds the start of the
    // segment.
    c->current_x = x;
    c->current_y = y;
}

void output_curve_to(GraphicsContext* c, double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!c) return;
    double d[6];
    map_point_to_device(c, x1, y1, &d[0], &d[1]);
    map_point_to_device(c, x2, y2, &d[2], &d[3]);
    map_point_to_device(c, x3, y3, &d[4], &d[5]);
    if (!c->path_open) c->driver->begin_stroke_path(c);
    c->driver->curve_to(c, d[0], d[1], d[2], d[3], d[4], d[5]);
    if (!c->path_open) c->driver->stroke_path(c);
    c->current_x = x3;
    c->current_y = y3;
}

void output_rectangle_to(GraphicsContext* c, double x, double y) { rectangle(c, x, y, false); }
void output_fill_rectangle_to(GraphicsContext* c, double x, double y) { rectangle(c, x, y, true); }

void output_polygon(GraphicsContext* c, const double* xs, const double* ys, int count) {
    polygon(c, xs, ys, count, false, false);
}

void output_fill_polygon(GraphicsContext* c, const double* xs, const double* ys, int count) {
    polygon(c, xs, ys, count, false, true);
}

// Draws along the ellipse and leaves the current point at the arc's end. With centre (100, 100),
// radii 50, start 0 and sweep 90, the point is (150, 100) during the driver call and (100, 150)
// afterwards.
void output_arc(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    if (!c) return;
    c->current_x = cx + rx * cos(start * kRadiansPerDegree);
    c->current_y = cy + ry * sin(start * kRadiansPerDegree);
    double dcx, dcy, drx, dry;
    map_point_to_device(c, cx, cy, &dcx, &dcy);
    map_size_to_device(c, rx, ry, &drx, &dry);
    if (!c->path_open) c->driver->begin_stroke_path(c);
    c->driver->arc_path(c, dcx, dcy, drx, dry, start, sweep);
    if (!c->path_open) c->driver->stroke_path(c);
    c->current_x = cx + rx * cos((start + sweep) * kRadiansPerDegree);
    c->current_y = cy + ry * sin((start + sweep) * kRadiansPerDegree);
}

void output_wedge(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    wedge(c, cx, cy, rx, ry, start, sweep, false);
}

void output_fill_wedge(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    wedge(c, cx, cy, rx, ry, start, sweep, true);
}

// A full sweep ends where it starts, so the current point is left at about (cx + rx, cy), while
// output_fill_ellipse puts the old point back.
void output_ellipse(GraphicsContext* c, double cx, double cy, double rx, double ry) {
    output_arc(c, cx, cy, rx, ry, 0, 360);
}

void output_fill_ellipse(GraphicsContext* c, double cx, double cy, double rx, double ry) {
    if (!c) return;
    double saved_x = c->current_x, saved_y = c->current_y;
    // The rightmost point of the ellipse serves as the current point during the driver calls, as
    // it would for an arc starting at 0 degrees.
    c->current_x = cx + rx;
    c->current_y = cy;
    output_end_path(c);
    double dcx, dcy, drx, dry;
    map_point_to_device(c, cx, cy, &dcx, &dcy);
    map_size_to_device(c, rx, ry, &drx, &dry);
    c->driver->begin_fill_path(c);
    c->driver->fill_ellipse(c, dcx, dcy, drx, dry);
    c->driver->end_fill_path(c);
    c->current_x = saved_x;
    c->current_y = saved_y;
}

void output_circle_arc(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    output_arc(c, cx, cy, r, r, start, sweep);
}

void output_circle_wedge(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    output_wedge(c, cx, cy, r, r, start, sweep);
}

void output_fill_circle_wedge(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    output_fill_wedge(c, cx, cy, r, r, start, sweep);
}

void output_circle(GraphicsContext* c, double cx, double cy, double r) { output_arc(c, cx, cy, r, r, 0, 360); }
void output_fill_circle(GraphicsContext* c, double cx, double cy, double r) { output_fill_ellipse(c, cx, cy, r, r); }

// The relative forms take their point, centre or vertices from the current
// point.
void output_move_by(GraphicsContext* c, double dx, double dy) {
    if (c) output_move_to(c, c->current_x + dx, c->current_y + dy);
}

void output_line_by(GraphicsContext* c, double dx, double dy) {
    if (c) output_line_to(c, c->current_x + dx, c->current_y + dy);
}

// All three points are measured from the starting point, not from one another. From (10, 10), an
// end offset of (0, 5) gives (10, 15) whatever the control points are.
void output_curve_by(GraphicsContext* c, double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!c) return;
    double x = c->current_x, y = c->current_y;
    output_curve_to(c, x + x1, y + y1, x + x2, y + y2, x + x3, y + y3);
}

void output_rectangle_by(GraphicsContext* c, double width, double height) {
    if (c) output_rectangle_to(c, c->current_x + width, c->current_y + height);
}

void output_fill_rectangle_by(GraphicsContext* c, double width, double height) {
    if (c) output_fill_rectangle_to(c, c->current_x + width, c->current_y + height);
}

void output_polygon_by(GraphicsContext* c, const double* xs, const double* ys, int count) {
    polygon(c, xs, ys, count, true, false);
}

void output_fill_polygon_by(GraphicsContext* c, const double* xs, const double* ys, int count) {
    polygon(c, xs, ys, count, true, true);
}

// Since output_arc moves the current point to the arc's end, a second identical call is centred
// elsewhere. From (0, 0), a circle of radius 5 with a zero centre offset leaves the point at about
// (5, 0). The wedge and filled forms keep the point and so can be repeated in place.
void output_arc_by(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    if (c) output_arc(c, c->current_x + cx, c->current_y + cy, rx, ry, start, sweep);
}

void output_wedge_by(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    if (c) output_wedge(c, c->current_x + cx, c->current_y + cy, rx, ry, start, sweep);
}

void output_fill_wedge_by(GraphicsContext* c, double cx, double cy, double rx, double ry, double start,
                          double sweep) {
    if (c) output_fill_wedge(c, c->current_x + cx, c->current_y + cy, rx, ry, start, sweep);
}

void output_ellipse_by(GraphicsContext* c, double cx, double cy, double rx, double ry) {
    if (c) output_ellipse(c, c->current_x + cx, c->current_y + cy, rx, ry);
}

void output_fill_ellipse_by(GraphicsContext* c, double cx, double cy, double rx, double ry) {
    if (c) output_fill_ellipse(c, c->current_x + cx, c->current_y + cy, rx, ry);
}

void output_circle_arc_by(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    if (c) output_circle_arc(c, c->current_x + cx, c->current_y + cy, r, start, sweep);
}

void output_circle_wedge_by(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    if (c) output_circle_wedge(c, c->current_x + cx, c->current_y + cy, r, start, sweep);
}

void output_fill_circle_wedge_by(GraphicsContext* c, double cx, double cy, double r, double start, double sweep) {
    if (c) output_fill_circle_wedge(c, c->current_x + cx, c->current_y + cy, r, start, sweep);
}

void output_circle_by(GraphicsContext* c, double cx, double cy, double r) {
    if (c) output_circle(c, c->current_x + cx, c->current_y + cy, r);
}

void output_fill_circle_by(GraphicsContext* c, double cx, double cy, double r) {
    if (c) output_fill_circle(c, c->current_x + cx, c->current_y + cy, r);
}

void output_draw_symbol(GraphicsContext* c, int symbol) {
    if (c) c->driver->draw_symbol(c, symbol);
}

// ---- clipping ----

void output_set_clip_rectangle(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    set_clip_rectangle(c, x1, y1, x2, y2, false);
}

void output_narrow_clip_rectangle(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    set_clip_rectangle(c, x1, y1, x2, y2, true);
}

// Both corners are offsets from the same current point, and they are resolved before an earlier
// clip is removed, which may change that point.
void output_set_clip_rectangle_by(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    if (c) set_clip_rectangle(c, c->current_x + x1, c->current_y + y1, c->current_x + x2, c->current_y + y2, false);
}

void output_narrow_clip_rectangle_by(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    if (c) set_clip_rectangle(c, c->current_x + x1, c->current_y + y1, c->current_x + x2, c->current_y + y2, true);
}

void output_set_clip_polygon(GraphicsContext* c, double sx, double sy, const double* xs, const double* ys,
                             int count) {
    set_clip_polygon(c, sx, sy, xs, ys, count, false);
}

void output_narrow_clip_polygon(GraphicsContext* c, double sx, double sy, const double* xs, const double* ys,
                                int count) {
    set_clip_polygon(c, sx, sy, xs, ys, count, true);
}

// Releases the device's save level and then pops the attributes pushed with it, so that the
// context's fields again describe the device. Calling it with no clip does nothing, which keeps
// the stack from being popped without a matching push.
void output_remove_clip(GraphicsContext* c) {
    if (!c || c->clip.kind == CLIP_NONE) return;
    c->driver->release_clip(c);
    pop_output_attributes(c);
    if (c->clip.kind == CLIP_POLYGON) {
        QLfree(c->clip.xs);
        QLfree(c->clip.ys);
    }
    // Clearing the record drops the freed array pointers, which free_graphics_context or a later
    // clip would otherwise free again.
    c->clip = OutputClip{};
}

// The copy carries no vertex arrays, so it owns nothing and may be dropped freely. A polygon's
// kind and count survive, but its vertices remain with the context alone.
void copy_output_clip(OutputClip* record, const GraphicsContext* c) {
    *record = c->clip;
    record->xs = record->ys = nullptr;
}

// Applies a recorded clip again as a new save level. The rectangle's values are device coordinates
// and are used unmapped; for a polygon they are ignored, and any other kind just removes the clip.
void output_restore_clip(GraphicsContext* c, int kind, double x1, double y1, double x2, double y2) {
    if (!c) return;
    if (kind == CLIP_RECTANGLE) {
        if (c->clip.kind != CLIP_NONE) output_remove_clip(c);
        clip_device_rectangle(c, 1, x1, y1, x2, y2);
        push_output_attributes(c);
    } else if (kind == CLIP_POLYGON) {
        // Only the context's own polygon can be applied again.
        if (c->clip.kind != CLIP_POLYGON) return;
        // The vertices are copied first because output_remove_clip frees the originals. The copies
        // then pass to the new clip record.
        OutputClip polygon = c->clip;
        size_t bytes = static_cast<size_t>(polygon.count) * sizeof(double);
        double* xs = static_cast<double*>(QLmalloc(bytes));
        double* ys = static_cast<double*>(QLmalloc(bytes));
        memcpy(xs, polygon.xs, bytes);
        memcpy(ys, polygon.ys, bytes);
        output_remove_clip(c);
        clip_device_polygon(c, 1, polygon.start_x, polygon.start_y, xs, ys, polygon.count, true);
    } else {
        output_remove_clip(c);
    }
}

// ---- attributes ----

void output_set_font(GraphicsContext* c, int index) {
    // An index outside the list keeps the present font. Unlike the setters below, a repeated index
    // is still sent to the driver.
    if (!c || !c->fonts || index < 0 || index >= c->fonts->count) return;
    c->font_index = index;
    c->current_font = &c->fonts->items[index];
    c->driver->select_font(c, c->current_font);
}

// Each setter tells the driver only when the value changes, which keeps repeats out of the output.
// This relies on the field matching the device, so code that writes a field directly must be sure
// the device already agrees.
#define QL_OUTPUT_SETTER(function, field, slot)         \
    void function(GraphicsContext* c, int value) {      \
        if (!c || c->field == value) return;            \
        c->field = value;                               \
        c->driver->slot(c, value);                      \
    }
QL_OUTPUT_SETTER(output_set_color, color, set_color)
QL_OUTPUT_SETTER(output_set_pattern_color, pattern_color, set_pattern_color)
QL_OUTPUT_SETTER(output_set_fill_color, fill_color, set_fill_color)
QL_OUTPUT_SETTER(output_set_background_color, background_color, set_background_color)
QL_OUTPUT_SETTER(output_set_line_width, line_width, select_line_width)
QL_OUTPUT_SETTER(output_set_line_style, line_style, select_line_style)
QL_OUTPUT_SETTER(output_set_line_cap, line_cap, set_line_cap)
QL_OUTPUT_SETTER(output_set_line_join, line_join, set_line_join)
#undef QL_OUTPUT_SETTER

int output_set_fill_mode(GraphicsContext* c, int mode) {
    if (c) c->fill_mode = mode;
    return mode;
}

namespace {
// Takes the pattern at the list index; false (pattern number 1, index -1)
// for an index outside the list.
bool take_pattern(GraphicsContext* c, int index) {
    if (c->patterns && index >= 0 && index < c->patterns->count) {
        c->pattern_number = c->patterns->entries[index];
        c->pattern_index = index;
        return true;
    }
    c->pattern_number = 1;
    c->pattern_index = -1;
    return false;
}
}  // namespace

// The driver receives the pattern number stored in the entry, not the index: with entries {4, 7},
// index 1 selects 7.
void output_set_fill_pattern(GraphicsContext* c, int index) {
    if (c && take_pattern(c, index)) c->driver->select_pattern(c, c->pattern_number);
}

int output_font_index(const GraphicsContext* c) { return c->font_index; }
int output_color(const GraphicsContext* c) { return c->color; }
int output_pattern_color(const GraphicsContext* c) { return c->pattern_color; }
int output_fill_color(const GraphicsContext* c) { return c->fill_color; }
int output_background_color(const GraphicsContext* c) { return c->background_color; }
int output_line_width(const GraphicsContext* c) { return c->line_width; }
int output_line_style(const GraphicsContext* c) { return c->line_style; }
int output_line_cap(const GraphicsContext* c) { return c->line_cap; }
int output_line_join(const GraphicsContext* c) { return c->line_join; }
int output_fill_mode(const GraphicsContext* c) { return c->fill_mode; }
// Gives the list index, with -1 for none, and not the pattern number, so the result can be passed
// back to output_set_fill_pattern.
int output_fill_pattern(const GraphicsContext* c) { return c->pattern_index; }

// ---- the state stack ----

void push_output_attributes(GraphicsContext* c) {
    // A full stack is left as it is, and the attributes are then not saved.
    if (!c || g_stack_count >= OUTPUT_STACK_DEPTH) return;
    capture_output_attributes(&g_stack[g_stack_count++], c);
}

void pop_output_attributes(GraphicsContext* c) {
    // Takes the newest entry, whichever context pushed it. An empty stack changes nothing.
    if (!c || g_stack_count == 0) return;
    apply_output_attributes(c, &g_stack[--g_stack_count]);
}

// Drops all entries without applying them, so clips still in force in any context lose the
// attributes they had pushed.
void reset_output_attribute_stack() { g_stack_count = 0; }

// The font and pattern are saved as list indexes. The font pointer and pattern number are worked
// out again on the way back, so the lists must keep their order in between.
void capture_output_attributes(OutputAttributes* s, const GraphicsContext* c) {
    s->font_index = c->font_index;
    s->color = c->color;
    s->pattern_color = c->pattern_color;
    s->fill_color = c->fill_color;
    s->background_color = c->background_color;
    s->line_width = c->line_width;
    s->line_style = c->line_style;
    s->line_cap = c->line_cap;
    s->line_join = c->line_join;
    s->fill_mode = c->fill_mode;
    s->pattern_index = c->pattern_index;
    s->current_x = c->current_x;
    s->current_y = c->current_y;
}

// Writes the fields without telling the driver: the device returns to the
// same state on its own when the clip that pushed them is released.
void apply_output_attributes(GraphicsContext* c, const OutputAttributes* s) {
    c->color = s->color;
    c->pattern_color = s->pattern_color;
    c->fill_color = s->fill_color;
    c->background_color = s->background_color;
    c->line_width = s->line_width;
    c->line_style = s->line_style;
    c->line_cap = s->line_cap;
    c->line_join = s->line_join;
    c->fill_mode = s->fill_mode;
    // An index outside the list, such as the initial -1, leaves the present font selected, so
    // current_font never points past the items.
    if (c->fonts && s->font_index >= 0 && s->font_index < c->fonts->count) {
        c->font_index = s->font_index;
        c->current_font = &c->fonts->items[s->font_index];
    }
    take_pattern(c, s->pattern_index);
    c->current_x = s->current_x;
    c->current_y = s->current_y;
}

// Adds the transform and a clip record without vertices to the attributes. The attribute stack is
// not touched, so captured states may be applied in any order.
void capture_output_state(OutputState* s, const GraphicsContext* c) {
    capture_output_attributes(&s->attributes, c);
    s->scale_x = c->scale_x;
    s->scale_y = c->scale_y;
    s->offset_x = c->offset_x;
    s->offset_y = c->offset_y;
    copy_output_clip(&s->clip, c);
}

// Unlike apply_output_attributes, this goes through the setters, so the driver is told of the
// differences; no device save level brings the values back here.
void apply_output_state(GraphicsContext* c, const OutputState* s) {
    if (!c) return;
    const OutputAttributes& a = s->attributes;
    output_set_font(c, a.font_index);
    output_set_color(c, a.color);
    output_set_pattern_color(c, a.pattern_color);
    output_set_fill_color(c, a.fill_color);
    output_set_background_color(c, a.background_color);
    output_set_line_width(c, a.line_width);
    output_set_line_style(c, a.line_style);
    output_set_line_cap(c, a.line_cap);
    output_set_line_join(c, a.line_join);
    output_set_fill_mode(c, a.fill_mode);
    output_set_fill_pattern(c, a.pattern_index);
    c->scale_x = s->scale_x;
    c->scale_y = s->scale_y;
    c->offset_x = s->offset_x;
    c->offset_y = s->offset_y;
    output_restore_clip(c, s->clip.kind, s->clip.x1, s->clip.y1, s->clip.x2, s->clip.y2);
    // Comes after the transform, because the point is mapped with the restored scale and offset,
    // and after the clip, because removing one overwrites the current point.
    output_move_to(c, a.current_x, a.current_y);
}

// ---- text and metrics ----

void output_draw_text(GraphicsContext* c, const char* text) {
    if (c) c->driver->draw_text(c, text);
}

// The text and font measurements are returned just as the driver gives them, with no conversion
// here, and a null context measures 0.
double output_text_width(GraphicsContext* c, const char* text) { return c ? c->driver->text_width(c, text) : 0; }
double output_text_height(GraphicsContext* c, const char* text) { return c ? c->driver->text_height(c, text) : 0; }
double output_text_ascent(GraphicsContext* c, const char* text) { return c ? c->driver->text_ascent(c, text) : 0; }
double output_text_descent(GraphicsContext* c, const char* text) {
    return c ? c->driver->text_descent(c, text) : 0;
}
double output_char_width(GraphicsContext* c, int character) { return c ? c->driver->char_width(c, character) : 0; }
double output_font_height(GraphicsContext* c) { return c ? c->driver->font_height(c) : 0; }
double output_font_ascent(GraphicsContext* c) { return c ? c->driver->font_ascent(c) : 0; }
double output_font_descent(GraphicsContext* c) { return c ? c->driver->font_descent(c) : 0; }

double output_line_width_points(GraphicsContext* c, int width) {
    return c ? c->driver->line_width_points(c, width) : 0;
}

// Converts the driver's line thickness to world units along x: 2 points at scale 4 are 0.5. The y
// form differs whenever the two scales do, and a zero scale gives 0.
double output_line_width_x(GraphicsContext* c, int width) {
    if (!c || c->scale_x == 0) return 0;
    return output_line_width_points(c, width) / c->scale_x;
}

double output_line_width_y(GraphicsContext* c, int width) {
    if (!c || c->scale_y == 0) return 0;
    return output_line_width_points(c, width) / c->scale_y;
}

// ---- images ----

void output_draw_pixmap(GraphicsContext* c, double x, double y, double width, double height, int columns, int rows,
                        const char* pixels, int palette_size, const char* palette_chars, const int* palette_rgb) {
    if (!c) return;
    double dx, dy, dw, dh;
    // The corner is mapped as a point and the extent as a size, so the offset enters once. With
    // scale 2 and offset 10, x 5 and width 30 become 20 and 60.
    map_point_to_device(c, x, y, &dx, &dy);
    map_size_to_device(c, width, height, &dw, &dh);
    c->driver->draw_color_image(c, dx, dy, dw, dh, columns, rows, pixels, palette_size, palette_chars,
                                palette_rgb);
}

// Draws a one-bit image in two layers: a rectangle with the background as fill colour, then the
// mask with the foreground as drawing colour. The order matters, as the rectangle would cover a
// mask drawn first.
void output_draw_bitmap(GraphicsContext* c, double x, double y, double width, double height, int columns, int rows,
                        const unsigned char* bits, int format, int polarity, int foreground, int background) {
    if (!c) return;
    double saved_x = c->current_x, saved_y = c->current_y;
    // Only the attributes changed below are saved, in locals, so the shared attribute stack is not
    // needed.
    int color = c->color, pattern_color = c->pattern_color, fill_color = c->fill_color, mode = c->fill_mode;
    output_set_fill_mode(c, 1);
    output_set_fill_color(c, background);
    output_set_pattern_color(c, foreground);
    output_set_color(c, foreground);
    output_move_to(c, x, y);
    output_fill_rectangle_by(c, width, height);
    double dx, dy, dw, dh;
    map_point_to_device(c, x, y, &dx, &dy);
    map_size_to_device(c, width, height, &dw, &dh);
    c->driver->draw_image_mask(c, dx, dy, dw, dh, columns, rows, bits, format, polarity);
    c->current_x = saved_x;
    c->current_y = saved_y;
    // The colours go back through the setters so that the driver hears of them too; writing the
    // fields alone would leave the device using the bitmap's colours.
    output_set_color(c, color);
    output_set_pattern_color(c, pattern_color);
    output_set_fill_color(c, fill_color);
    output_set_fill_mode(c, mode);
}

// ---- the driver's metrics store ----

int driver_font_id(const OutputDriver* driver, const char* family, int weight, int slant) {
    int id = 0;
    return driver ? driver->lookup_font_id(&id, family, weight, slant) : 0;
}

// The metrics calls work on a driver without a context, so metrics can be stored before any
// document is open. A null driver, as find_output_driver gives for an unknown name, is ignored.
void driver_set_font_name(const OutputDriver* driver, int id, const char* name) {
    if (driver) driver->set_font_name(id, name);
}

void driver_set_font_ascent(const OutputDriver* driver, int id, int value) {
    if (driver) driver->set_font_ascent(id, value);
}

void driver_set_font_descent(const OutputDriver* driver, int id, int value) {
    if (driver) driver->set_font_descent(id, value);
}

void driver_set_char_width(const OutputDriver* driver, int id, int character, int width) {
    if (driver) driver->set_char_width(id, character, width);
}

FontMetrics* driver_font_name(const OutputDriver* driver, int id) {
    FontMetrics* record = nullptr;
    return driver ? driver->font_metrics(id, &record) : nullptr;
}

int driver_font_ascent(const OutputDriver* driver, int id) {
    int value = 0;
    return driver ? driver->font_metrics_ascent(id, &value) : 0;
}

int driver_font_descent(const OutputDriver* driver, int id) {
    int value = 0;
    return driver ? driver->font_metrics_descent(id, &value) : 0;
}
