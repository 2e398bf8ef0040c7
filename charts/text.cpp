// Text objects and the text block markup.
#include "charts/text.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "charts/graph_context.h"
#include "charts/graph_util.h"
#include "charts/idraw.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "window/xfonts.h"

namespace {

// A null string is an empty run: it measures with the font's height and no width, and the X and
// output drawing skip it. The font codes are already resolved to 1 and up when
// create_directed_text fills them in. The colour slot is only pointed to; nothing here frees it.
struct Text {
    Vector3 position;
    Vector3 direction;
    char* string;  // owned, or null
    int family, style, size;
    ColourSlot* colour;
};

// Casts without a check, so the object must be a text; outside callers go through is_text_object
// first, as text_string does.
Text* text_of(GraphObject* o) { return static_cast<Text*>(o->data); }

// Takes the value if it lies in 1..highest, else the fallback if that does, else 1. With highest
// 4, a value of 0 and a fallback of 3 give 3; a fallback of 9 gives 1.
int font_code(int value, int fallback, int highest) {
    if (value >= 1 && value <= highest) return value;
    if (fallback >= 1 && fallback <= highest) return fallback;
    return 1;
}

// Works in place and leaves codes that are in range alone, so resolving a font twice, at creation
// and again in measure_text, changes nothing.
void resolve_font(int* family, int* style, int* size) {
    *family = font_code(*family, current_graph_font_family(), FONT_FAMILY_COUNT);
    *style = font_code(*style, current_graph_font_style(), FONT_STYLE_COUNT);
    *size = font_code(*size, current_graph_font_size(), FONT_SIZE_COUNT);
}

// Horizontal on paper when the direction's y is below its x.
int print_direction(const Text* t) { return t->direction.y < t->direction.x ? 0 : 1; }

// ---- measuring ----

void text_box(const Text* t, const Matrix2D* device, BoundingBox* box) {
    // Leaves the caller's box as it was, so that text adds nothing to the extent when decorations
    // do not count.
    if (!bbox_with_decorations()) return;
    int w = 0, a = 0, d = 0;
    measure_text(t->string, t->family, t->style, t->size, &w, &a, &d);
    Matrix2D identity;
    set_identity_matrix(&identity);
    const Vector3 origin = {0, 0, 0, VECTOR_VALID}, across = {1, 0, 0, VECTOR_VALID};
    // The text lies flat on the device when its own direction and the device's x axis are both
    // vertical or both not: a matrix that turns the chart by a quarter lays a vertical text flat.
    const bool upright = is_vertical(&identity, &t->position, &t->direction) == is_vertical(device, &origin, &across);
    BoundingBox r;
    r.valid = 1;
    // The box is first built in pixels around the position, with y growing downwards. With width
    // 40, ascent 11 and descent 3 it spans x 0..40 and y -11..3.
    if (upright) {
        r.minimum = {0.0f, static_cast<float>(-a), t->position.z, VECTOR_VALID};
        r.maximum = {static_cast<float>(w), static_cast<float>(d), t->position.z, VECTOR_VALID};
    } else {
        // Turned text has its ascent to the left of the position and its length running upwards,
        // so the same text spans x -11..3 and y -40..0.
        r.minimum = {static_cast<float>(-a), static_cast<float>(-w), t->position.z, VECTOR_VALID};
        r.maximum = {static_cast<float>(d), 0.0f, t->position.z, VECTOR_VALID};
    }
    Matrix2D inverse;
    // A matrix that cannot be inverted gives no way back from pixels to chart units, so only the
    // position itself is counted.
    if (!invert_matrix(device, &inverse)) {
        extend_box_by_point(&t->position, box, box);
        return;
    }
    // With its shift replaced by the position, the inverse turns pixel offsets into chart units
    // around the text. At 2 pixels a unit, a 40 pixel string covers 20 units, which is why the box
    // depends on the device matrix while the font does not.
    inverse.c = t->position.x;
    inverse.f = t->position.y;
    transform_box(&inverse, &r, &r);
    union_boxes(&r, box, box);
}

// ---- drawing on X ----

// The scratch pictures of text drawing, made on the first text drawn and
// only ever grown: the one-bit picture the string is drawn into, its turned
// copy, a GC on them and one on the drawables.
struct TextScratch {
    Display* display = nullptr;
    Pixmap mask = None, turned = None;
    unsigned mask_width = 0, mask_height = 0, turned_width = 0, turned_height = 0;
    GC bit_gc = nullptr;
    GC draw_gc = nullptr;
    Drawable drawable = None;  // the drawable draw_gc was last checked against
    unsigned depth = 0;        // the depth draw_gc was made for
};
TextScratch g_text;

// Each side grows on its own: a 100 x 20 picture asked for 60 x 30 becomes 100 x 30. The old
// contents are lost when it grows, so a caller must clear or overwrite the area it uses.
void grow_bitmap(Display* display, Drawable drawable, Pixmap* pixmap, unsigned* width, unsigned* height, unsigned w,
                 unsigned h) {
    if (*pixmap && *width >= w && *height >= h) return;
    if (*pixmap) XFreePixmap(display, *pixmap);
    *width = std::max(*width, w);
    *height = std::max(*height, h);
    *pixmap = XCreatePixmap(display, drawable, *width, *height, 1);
}

// Must run before draw_into_mask and turn_mask, which use the scratch pictures and GC as belonging
// to this display.
void prepare_scratch(Display* display, Drawable drawable) {
    if (g_text.display != display) g_text = TextScratch{};  // another server: its resources went with it
    g_text.display = display;
    // XGetGeometry waits for an answer from the server, so the depth is asked for only when the
    // drawable differs from the last one.
    if (g_text.drawable != drawable || !g_text.draw_gc) {
        Window root;
        int x, y;
        unsigned w, h, border, depth = 0;
        XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth);
        // X accepts a GC only on drawables of the depth it was made for, so a change of depth
        // needs a new one.
        if (g_text.draw_gc && depth != g_text.depth) {
            XFreeGC(display, g_text.draw_gc);
            g_text.draw_gc = nullptr;
        }
        if (!g_text.draw_gc) g_text.draw_gc = XCreateGC(display, drawable, 0, nullptr);
        g_text.depth = depth;
        g_text.drawable = drawable;
    }
}

// Draws the string in 1 on a cleared area of the mask with its baseline at
// row ascent.
void draw_into_mask(Display* display, Drawable drawable, const Text* t, unsigned w, unsigned h, int ascent) {
    grow_bitmap(display, drawable, &g_text.mask, &g_text.mask_width, &g_text.mask_height, w, h);
    // Made on the mask and not on the caller's drawable, because it has to be a GC of depth 1; it
    // also serves the turned picture.
    if (!g_text.bit_gc) g_text.bit_gc = XCreateGC(display, g_text.mask, 0, nullptr);
    XSetForeground(display, g_text.bit_gc, 0);
    // The picture still holds the last string and may be larger than this one, so the area about
    // to be used is cleared first.
    XFillRectangle(display, g_text.mask, g_text.bit_gc, 0, 0, w, h);
    XSetForeground(display, g_text.bit_gc, 1);
    const int length = static_cast<int>(strlen(t->string));
    // The same choice between font set and single font as in measure_text, so that the string
    // drawn fits the size measured. If no font loads, the mask stays clear.
    if (needs_font_set(t->family, t->style, t->size)) {
        if (XFontSet set = load_font_set(t->family, t->style, t->size))
            draw_font_set_text(display, g_text.mask, set, g_text.bit_gc, 0, ascent, t->string, length);
    } else if (XFontStruct* font = load_font(t->family, t->style, t->size)) {
        XSetFont(display, g_text.bit_gc, font->fid);
        XDrawString(display, g_text.mask, g_text.bit_gc, 0, ascent, t->string, length);
    }
}

// Copies the w x h area of the mask into the turned picture a quarter turn
// counter-clockwise: column i, row j goes to column j, row w - 1 - i.
void turn_mask(Display* display, Drawable drawable, unsigned w, unsigned h) {
    // Width and height change places here, since a quarter turn makes a w x h area h wide and w
    // high.
    grow_bitmap(display, drawable, &g_text.turned, &g_text.turned_width, &g_text.turned_height, h, w);
    XImage* source = XGetImage(display, g_text.mask, 0, 0, w, h, 1, XYPixmap);
    if (!source) return;
    // Rows are padded to whole bytes, matching the pad of 8 bits given to XCreateImage: a height
    // of 13 needs 2 bytes a row.
    const int bytes_per_line = static_cast<int>((h + 7) / 8);
    // Zeroed memory lets the loop below set only the ones. It comes from the malloc family because
    // XDestroyImage releases it with the image.
    char* data = static_cast<char*>(calloc(static_cast<size_t>(bytes_per_line) * w, 1));
    XImage* turned = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 1, XYBitmap, 0, data, h, w,
                                  8, bytes_per_line);
    // Without an image nobody has taken over the data, so it is freed here by hand.
    if (!turned) {
        free(data);
        XDestroyImage(source);
        return;
    }
    // With w = 40, the pixel at column 0, row 5 lands at column 5, row 39: the start of the string
    // ends up at the bottom and the text reads upwards.
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i)
            if (XGetPixel(source, static_cast<int>(i), static_cast<int>(j)))
                XPutPixel(turned, static_cast<int>(j), static_cast<int>(w - 1 - i), 1);
    // A bitmap image puts its ones in the foreground, its zeros in the background.
    XSetForeground(display, g_text.bit_gc, 1);
    XSetBackground(display, g_text.bit_gc, 0);
    XPutImage(display, g_text.turned, g_text.bit_gc, turned, 0, 0, 0, 0, h, w);
    XDestroyImage(turned);  // frees data
    XDestroyImage(source);
}

// The distance from the left edge of turned text to its baseline. A font set has no ascent field
// of its own, so the extents of a sample letter supply it; a font that does not load gives 0.
int font_ascent(const Text* t) {
    if (needs_font_set(t->family, t->style, t->size)) {
        int w = 0, a = 0, d = 0;
        measure_text("I", t->family, t->style, t->size, &w, &a, &d);
        return a;
    }
    XFontStruct* font = load_font(t->family, t->style, t->size);
    return font ? font->ascent : 0;
}

// The string is drawn into a one-bit mask and the colour is then filled through that mask, so that
// flat and turned text share the last steps. The arguments are the matrix, display, drawable and
// the caller's GC.
GraphWord text_draw_x(GraphObject* self, const GraphWord* a) {
    const Text* t = text_of(self);
    if (!t->string) return GraphWord();
    const Matrix2D* m = a[0].as<Matrix2D>();
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    GC caller = static_cast<GC>(a[3].p);
    int w = 0, ascent = 0, descent = 0;
    measure_text(t->string, t->family, t->style, t->size, &w, &ascent, &descent);
    int h = ascent + descent;
    // Covers an empty string and a font that failed to load; X also refuses to make a picture with
    // a side of zero.
    if (w <= 0 || h <= 0) return GraphWord();
    prepare_scratch(display, drawable);
    draw_into_mask(display, drawable, t, static_cast<unsigned>(w), static_cast<unsigned>(h), ascent);
    Pixmap mask = g_text.mask;
    Vector3 p;
    transform_vector(m, &t->position, &p);
    // The position is the left end of the baseline, while the mask starts at the top of the
    // letters, one ascent higher.
    double top = p.y - ascent, left = p.x;
    if (is_vertical(m, &t->position, &t->direction)) {
        turn_mask(display, drawable, static_cast<unsigned>(w), static_cast<unsigned>(h));
        mask = g_text.turned;
        // The swap has to come before top is computed, because from here on h is the string's
        // length. A 40 x 14 string becomes 14 wide and 40 high and starts 40 pixels above the
        // position; moving left by the ascent puts the baseline on p.x.
        std::swap(w, h);
        top = p.y - h;  // the string's length runs up from the position
        left = p.x - font_ascent(t);
    }
    const short x = x_coordinate(left), y = x_coordinate(top);
    // The mask has a bit for each GC component, so the caller's whole state is taken over while
    // the caller's own GC stays untouched. The settings below must follow the copy, or it would
    // overwrite them.
    XCopyGC(display, caller, (1UL << (GCLastBit + 1)) - 1, g_text.draw_gc);
    XSetForeground(display, g_text.draw_gc, colour_slot_pixel(t->colour));
    XSetFillStyle(display, g_text.draw_gc, FillSolid);
    XSetFunction(display, g_text.draw_gc, GXcopy);
    XSetClipMask(display, g_text.draw_gc, mask);
    // The clip origin has to equal the rectangle's corner so that the mask's first pixel falls on
    // it. The rectangle keeps to w x h because the mask may be larger and hold old pixels beyond
    // that.
    XSetClipOrigin(display, g_text.draw_gc, x, y);
    XFillRectangle(display, drawable, g_text.draw_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // Lets go of the mask, which a later grow_bitmap may free.
    XSetClipMask(display, g_text.draw_gc, None);
    return GraphWord();
}

// ---- drawing through the output layer ----

GraphicsContext* job_context(const GraphWord* a) {
    PrintJob* job = a[4].as<PrintJob>();
    return job ? job->context : nullptr;
}

// Whether the text is turned is decided here by its direction alone, through print_direction; the
// drawing on X also takes the matrix into account.
GraphWord text_draw_output(GraphObject* self, const GraphWord* a) {
    const Text* t = text_of(self);
    GraphicsContext* context = job_context(a);
    if (!t->string || !context) return GraphWord();
    PrintJob* job = a[4].as<PrintJob>();
    // The context's colour is shared with whatever is drawn next, so it is remembered here and put
    // back at the end.
    const int kept = output_color(context);
    output_set_color(context, job_colour_rgb(job, t->colour));
    const int direction = print_direction(t);
    // The font has to be set before output_text_ascent is called below, which is given only the
    // context and the string.
    output_set_font(context, print_font_index(job, t->family, t->style, t->size, 1, 1, direction));
    Vector3 p;
    transform_vector(a[0].as<Matrix2D>(), &t->position, &p);
    if (direction == 0) output_move_to(context, p.x, -p.y);
    else output_move_to(context, p.x - output_text_ascent(context, t->string), -p.y);
    output_draw_text(context, t->string);
    output_set_color(context, kept);
    return GraphWord();
}

// Registers a font with the same family, style, size, flags and direction that text_draw_output
// later looks up through print_font_index. The two argument lists have to be kept the same.
GraphWord text_collect(GraphObject* self, const GraphWord* a) {
    const Text* t = text_of(self);
    PrintJob* job = a[4].as<PrintJob>();
    if (t->string && job) register_print_font(job, t->family, t->style, t->size, 1, 1, print_direction(t));
    return GraphWord();
}

// ---- idraw ----

GraphWord text_idraw(GraphObject* self, const GraphWord* a) {
    const Text* t = text_of(self);
    const Matrix2D* m = a[0].as<Matrix2D>();
    FILE* file = a[5].as<FILE>();
    fputs("Begin %I Text\n", file);
    fputs("%I cfg Black\n0 0 0 SetCFg\n", file);
    fprintf(file, "%%I f %s\n/%s 14 SetF\n", idraw_font_pattern(t->family, t->style),
            idraw_font_name(t->family, t->style));
    fputs("%I t\n", file);
    // The font is set at 14 above, so the matrix carries the real size: an idraw text size of 7
    // gives a scale of 0.5.
    const float s = idraw_text_size() / 14.0f;
    Vector3 p;
    transform_vector(m, &t->position, &p);
    if (is_vertical(m, &t->position, &t->direction)) {
        BoundingBox r;
        init_empty_box(&r);
        // text_box answers in chart units, so the box is taken back through the matrix to get its
        // size on the page. If it stays empty, the shifts below are 0.
        text_box(t, m, &r);
        transform_box(m, &r, &r);
        const float dx = r.valid ? r.maximum.x - r.minimum.x : 0.0f, dy = r.valid ? r.maximum.y - r.minimum.y : 0.0f;
        // The matrix 0 s -s 0 is a quarter turn counter-clockwise scaled by s, so the baseline
        // runs upwards on the page.
        fprintf(file, "[ 0 %.3f -%.3f 0 %.0f %.0f ] concat\n", s, s, p.x - dx, p.y - dy);
    } else {
        fprintf(file, "[ %.3f 0 0 %.3f %.0f %.0f ] concat\n", s, s, p.x, p.y);
    }
    fputs("%I\n[\n", file);
    dump_text(t->string, file);
    fputs("] Text\nEnd\n\n", file);
    return GraphWord();
}

// ---- the other messages ----

GraphObject* new_text(const Text& t) {
    Text* data = static_cast<Text*>(QLmalloc(sizeof(Text)));
    *data = t;
    // The assignment above copied the pointer; it is replaced by a string of this object's own, so
    // that an original and its copy never free the same one.
    data->string = strdup_or_null(t.string);
    return create_object(nullptr, data, text_func);
}

GraphWord text_create(GraphObject*, const GraphWord*) { return constructor_word(&create_text); }
// The string goes before the struct that points to it, and the struct before the object. The
// colour slot is left alone.
GraphWord text_destroy(GraphObject* self, const GraphWord*) {
    Text* t = text_of(self);
    release_string(t->string);
    QLfree(t);
    free_object(self);
    return GraphWord();
}
// The copy gets its own string but points to the same colour slot as the original.
GraphWord text_copy(GraphObject* self, const GraphWord*) { return GraphWord(new_text(*text_of(self))); }
GraphWord text_dump(GraphObject* self, const GraphWord* a) {
    dump_text(text_of(self)->string, a[0].as<FILE>());
    return GraphWord();
}
// Only the place and the direction change. The font size does not follow the matrix, so a scaled
// chart keeps its letters at the same size.
GraphWord text_transform(GraphObject* self, const GraphWord* a) {
    Text* t = text_of(self);
    Matrix2D linear = *a[0].as<Matrix2D>();
    transform_vector(&linear, &t->position, &t->position);
    // A direction turns and scales with the matrix but is never moved.
    linear.c = linear.f = 0.0f;
    transform_vector(&linear, &t->direction, &t->direction);
    return GraphWord();
}
GraphWord text_bbox(GraphObject* self, const GraphWord* a) {
    text_box(text_of(self), a[1].as<Matrix2D>(), a[0].as<BoundingBox>());
    return GraphWord();
}
// The text's box is brought to device coordinates and compared with the given box there. The whole
// rectangle counts, including the gaps between letters.
GraphWord text_hit(GraphObject* self, const GraphWord* a) {
    const Matrix2D* m = a[1].as<Matrix2D>();
    BoundingBox r;
    init_empty_box(&r);
    text_box(text_of(self), m, &r);
    transform_box(m, &r, &r);
    return GraphWord(boxes_overlap(&r, a[0].as<BoundingBox>()));
}
GraphWord text_is_link(GraphObject*, const GraphWord*) { return GraphWord(0); }

// A message not listed yields null, which text_func hands on to dispatch_to. OBJ_VIEW3D is listed
// with a method that does nothing, so texts accept it without being projected.
GraphMethod text_method(int message) {
    switch (message) {
    case OBJ_CREATE: return text_create;
    case OBJ_DESTROY: return text_destroy;
    case OBJ_COPY: return text_copy;
    case OBJ_DUMP: return text_dump;
    case OBJ_TRANSFORM: return text_transform;
    case OBJ_BBOX: return text_bbox;
    case OBJ_DRAW_X: return text_draw_x;
    case OBJ_DRAW_OUTPUT: return text_draw_output;
    case OBJ_IDRAW: return text_idraw;
    case OBJ_COLLECT: return text_collect;
    case OBJ_HIT: return text_hit;
    case OBJ_VIEW3D: return nop_method;
    case OBJ_IS_LINK: return text_is_link;
    default: return nullptr;
    }
}

// ---- the markup ----

enum class State { LINE_START, TEXT, SUPER, SUB, ESCAPE };

// What the levels of one block share.
struct BlockParse {
    // One cursor serves all levels: a nested call moves it past its own group, and the outer level
    // goes on right after the closing brace.
    const char* cursor;
    float x, y, dx, dy;
    ColourSlot* colour;
    int family, style, size;
    bool placed;  // the block's first run has been made (at x, y)
};

struct Level {
    GraphObject* block = nullptr;  // the lines stacked so far
    GraphObject* line = nullptr;   // the runs of the current line
    // Plain characters gathered so far; they become a text object only in close_run.
    std::string run;
    float alignment = 0.0f;  // 0 left, 0.5 centred
};

// Only the first run made carries the block's position. Later ones start at (0, 0) and get their
// place when they are attached, so the order in which runs are made matters.
GraphObject* make_run(BlockParse* p, const char* string) {
    float x = 0.0f, y = 0.0f;
    if (!p->placed) {
        x = p->x;
        y = p->y;
        p->placed = true;
    }
    return create_directed_text(x, y, p->dx, p->dy, string, p->colour, p->family, p->style, p->size);
}

// Joins the object to the right of the line's chain, bottom edges level, or
// raised or lowered by the given fraction of its own height.
void chain_text_runs(BlockParse* p, Level* level, GraphObject* object, double shift) {
    if (!level->line) {
        if (shift == 0.0) {
            level->line = object;
            return;
        }
        // A script with nothing before it on the line sits on an empty run.
        level->line = make_run(p, nullptr);
    }
    Matrix2D identity;
    set_identity_matrix(&identity);
    // Each further run wraps the line so far in a new link, so a, b and c nest as ((a b) c).
    level->line = create_link(level->line);
    send_message(level->line, OBJ_ATTACH_CORE, {object, 1.0, 0.0, 0.0, shift, &identity});
}

void close_run(BlockParse* p, Level* level) {
    if (level->run.empty()) return;
    // The new text object takes its own copy of the string, so the buffer can be cleared straight
    // after.
    chain_text_runs(p, level, make_run(p, level->run.c_str()), 0.0);
    level->run.clear();
}

// Puts the current line under the lines before it; an empty line is a run
// without text, which keeps the font's height.
void stack_text_lines(BlockParse* p, Level* level) {
    // Characters still waiting belong to this line, so they are closed before the line is moved
    // into the block.
    close_run(p, level);
    GraphObject* line = level->line ? level->line : make_run(p, nullptr);
    level->line = nullptr;
    if (!level->block) {
        level->block = line;
        return;
    }
    level->block = create_link(level->block);
    // The alignment is passed as the x fraction of both objects: 0 sets the left edges under each
    // other, 0.5 the middles.
    send_message(level->block, OBJ_ATTACH, {line, static_cast<double>(level->alignment), 0.0,
                                            static_cast<double>(level->alignment), 1.0});
}

void report_markup(int message) { report_graph_error(50, nullptr, nullptr, message, nullptr); }

// Parses one level up to its closing brace or the end of the string, calling itself for each
// group. In "a^2b" the 2 closes the run "a" and is attached half its height up, then b starts a
// new run on the baseline. The result is null only for an empty group, never at depth 0.
GraphObject* parse_text_block(BlockParse* p, int depth) {
    Level level;
    State state = State::LINE_START;
    // Reads the state at the moment of the call, so it must be called before the state returns to
    // TEXT. The shift is negative to raise and positive to lower.
    auto attach_script = [&](GraphObject* object) {
        chain_text_runs(p, &level, object, state == State::SUPER ? -0.5 : state == State::SUB ? 0.5 : 0.0);
    };
    for (;;) {
        const char c = *p->cursor;
        // The terminator is not consumed, so each open level meets it in turn: "{{a" reports
        // mismatched braces twice. What was read so far is still built.
        if (c == '\0') {
            if (state == State::SUPER) report_markup(GR_TEXT_END_WITH_SUPER);
            else if (state == State::SUB) report_markup(GR_TEXT_END_WITH_SUBSCR);
            else if (state == State::ESCAPE) report_markup(GR_TEXT_END_WITH_BSLASH);
            else if (depth > 0) report_markup(GR_MISMATCHED_BRACES);
            break;
        }
        ++p->cursor;
        switch (c) {
        case '\\':
            if (state == State::LINE_START || state == State::TEXT) {
                state = State::ESCAPE;
            } else if (state == State::ESCAPE) {
                level.run += '\\';
                state = State::TEXT;
            }
            continue;
        case '^':
            // In plain text ^ starts a raised script; as the first character of a line or group it
            // sets the centring, which then holds for the rest of that level; after a backslash it
            // is an ordinary character; right after _ it cancels the lowering.
            if (state == State::TEXT) state = State::SUPER;
            else if (state == State::LINE_START) level.alignment = 0.5f, state = State::TEXT;
            else if (state == State::ESCAPE) level.run += '^', state = State::TEXT;
            else if (state == State::SUB) state = State::TEXT;
            continue;
        case '_':
            // Mirrors the case above, except that an underscore at the start of a line has no
            // meaning: it is reported and dropped.
            if (state == State::TEXT) state = State::SUB;
            else if (state == State::LINE_START) report_markup(GR_TEXT_BEG_WITH_SUBSCR), state = State::TEXT;
            else if (state == State::ESCAPE) level.run += '_', state = State::TEXT;
            else if (state == State::SUPER) state = State::TEXT;
            continue;
        case '{':
            if (state == State::ESCAPE) {
                level.run += '{';
            } else {
                // The text before the group must become a run first. It then stands to the left of
                // the group, and it, not the group, receives the block's position if nothing has
                // been placed yet.
                close_run(p, &level);
                GraphObject* group = parse_text_block(p, depth + 1);
                // An empty group "{}" gives null and adds nothing to the line.
                if (group) attach_script(group);
            }
            state = State::TEXT;
            continue;
        case '}':
            if (state == State::ESCAPE) {
                level.run += '}';
                state = State::TEXT;
                continue;
            }
            // A brace right after ^ or _ leaves the script without a character. It is reported and
            // skipped, and the level stays open.
            if (state == State::SUPER || state == State::SUB) {
                report_markup(GR_MISPLACED_CL_BRACE);
                state = State::TEXT;
                continue;
            }
            break;  // the end of this level's group
        case '\n':
            // The unfinished script or escape is reported, but the line still ends here.
            if (state == State::SUPER || state == State::SUB || state == State::ESCAPE) report_markup(GR_MISPLACED_NL);
            stack_text_lines(p, &level);
            state = State::LINE_START;
            continue;
        default:
            // A backslash and the letter n count as a line break. After a backslash, other
            // characters that reach this case are added as themselves.
            if (state == State::ESCAPE && c == 'n') {
                stack_text_lines(p, &level);
                state = State::LINE_START;
                continue;
            }
            if (state == State::SUPER || state == State::SUB) {
                // A script without braces takes a single character: in "x^12" the 1 is raised and
                // the 2 goes back to the baseline.
                close_run(p, &level);
                const char one[2] = {c, '\0'};
                attach_script(make_run(p, one));
            } else {
                level.run += c;
            }
            state = State::TEXT;
            continue;
        }
        break;  // only a closing brace leaves the loop here
    }
    // A group is one line as a rule: its chain; lines of its own are stacked.
    if (depth > 0 && !level.block) {
        close_run(p, &level);
        return level.line;
    }
    // The last line has no line break behind it and is stacked here. For an empty string this
    // makes a run without text, so a block always has an object.
    stack_text_lines(p, &level);
    return level.block;
}

}  // namespace

void measure_text(const char* string, int family, int style, int size, int* width, int* ascent, int* descent) {
    resolve_font(&family, &style, &size);
    const char* measured = string ? string : "I";
    const int length = static_cast<int>(strlen(measured));
    *width = *ascent = *descent = 0;
    if (needs_font_set(family, style, size)) {
        XFontSet set = load_font_set(family, style, size);
        // The results were set to 0 before this, so a font that does not load measures as nothing.
        if (!set) return;
        XRectangle ink, logical;
        // The logical rectangle's y is negative above the baseline: y -11 and height 14 give an
        // ascent of 11 and a descent of 3.
        font_set_extents(set, measured, length, &ink, &logical);
        *width = string ? font_set_escapement(set, measured, length) : 0;
        *ascent = -logical.y;
        *descent = logical.y + logical.height;
        return;
    }
    XFontStruct* font = load_font(family, style, size);
    if (!font) return;
    int direction = 0, font_ascent = 0, font_descent = 0;
    XCharStruct overall;
    // The font's own ascent and descent are used, not those of the letters in overall, so that
    // each string in one font has the same height.
    XTextExtents(font, measured, length, &direction, &font_ascent, &font_descent, &overall);
    *width = string ? XTextWidth(font, measured, length) : 0;
    *ascent = font_ascent;
    *descent = font_descent;
}

GraphObject* create_text(float x, float y, const char* string, ColourSlot* colour, int family, int style, int size) {
    return create_directed_text(x, y, 1.0f, 0.0f, string, colour, family, style, size);
}

GraphObject* create_directed_text(float x, float y, float dx, float dy, const char* string, ColourSlot* colour,
                                  int family, int style, int size) {
    // The cast only lets the caller's string sit in this temporary; new_text copies it and nothing
    // writes through it.
    Text t = {{x, y, 0.0f, VECTOR_VALID}, {dx, dy, 0.0f, VECTOR_VALID}, const_cast<char*>(string), family, style,
              size, colour};
    // Defaults are settled at creation, so a later change of the graph's font does not alter texts
    // that already exist.
    resolve_font(&t.family, &t.style, &t.size);
    return new_text(t);
}

GraphObject* create_text_3d(float x, float y, float z, const char* string, ColourSlot* colour, int family, int style,
                            int size) {
    GraphObject* text = create_text(x, y, string, colour, family, style, size);
    text_of(text)->position.z = z;
    return text;
}

GraphObject* create_text_block(float x, float y, float dx, float dy, const char* string, ColourSlot* colour,
                               int family, int style, int size) {
    // A null string is parsed as an empty one and gives a single empty run.
    BlockParse p = {string ? string : "", x, y, dx, dy, colour, family, style, size, false};
    return parse_text_block(&p, 0);
}

GraphMethod text_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("text_func", o, n, r, o ? text_method(n) : nullptr);
}

void write_ps_string(const char* string, FILE* file) {
    if (!string) return;
    for (const char* s = string; *s; ++s) {
        switch (*s) {
        case '\b': fputs("\\b", file); break;
        case '\t': fputs("\\t", file); break;
        case '\n': fputs("\\n", file); break;
        case '\f': fputs("\\f", file); break;
        case '\r': fputs("\\r", file); break;
        // These three would end, nest or escape inside a PostScript string, so each goes out
        // behind a backslash.
        case '(':
        case ')':
        case '\\':
            fputc('\\', file);
            fputc(*s, file);
            break;
        default: fputc(*s, file); break;
        }
    }
}

void dump_text(const char* string, FILE* file) {
    fputc('(', file);
    write_ps_string(string, file);
    fputs(")\n", file);
}

// The pointer still belongs to the text object and lives no longer than it does.
const char* text_string(GraphObject* text) { return is_text_object(text) ? text_of(text)->string : nullptr; }

// An object's kind is told by its dispatch function; this is the check that makes the cast in
// text_of valid.
int is_text_object(const GraphObject* object) { return object && object->dispatch == text_func ? 1 : 0; }
