/*
 * Turns the calls of the graphics output layer into PostScript text in the context's output file,
 * through the function table postscript_output_driver. The current colours, font, line settings,
 * fill mode and pattern live in the context; begin_page writes the drawing settings out again for
 * a new page because end_page's restore discards them. A path is started by begin_path, extended
 * by the line, curve and shape writers, and ended by a stroke or by fill_shape, which paints
 * according to the fill mode. Text is measured and drawn through the same byte mapping, so widths
 * agree with what is printed. The last functions keep the one driver used for printing and the
 * names of its font families.
 */
#include "output/ps_driver.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <string>
#include <string_view>

#include "charts/patterns.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "output/font_metrics.h"
#include "output/graphics_output.h"
#include "output/ps_common.h"

namespace {

// ---- device data ----

struct PsColor {
    // Components run from 0 to 1, as PostScript takes them; grey is the weighted brightness that
    // ps_color derives from the other three.
    double red, green, blue, grey;
};

// Indexes into PostScriptDeviceData::colors; the order has to match the order of that array.
enum { DRAWING_COLOR, PATTERN_COLOR, FILL_COLOR, BACKGROUND_COLOR };

// The driver's private state for one context, hung on device_data: create_device_data allocates it
// and destroy_device_data frees it. page_setup decides whether begin_page writes the setup section
// before page 1.
struct PostScriptDeviceData {
    PsColor colors[4];  // drawing, pattern, fill, background
    int page_setup;
};

// Splits 0xRRGGBB into fractions of 255 and weighs them into a grey. For 0xFF8000, red is 1, green
// 128/255 = 0.502 and blue 0, so grey is 0.30 + 0.59 * 0.502 = 0.596.
PsColor ps_color(int rgb) {
    PsColor c;
    c.red = ((rgb >> 16) & 0xFF) / 255.0;
    c.green = ((rgb >> 8) & 0xFF) / 255.0;
    c.blue = (rgb & 0xFF) / 255.0;
    c.grey = 0.30 * c.red + 0.59 * c.green + 0.11 * c.blue;
    return c;
}

// Valid only between create_device_data and destroy_device_data; outside that span device_data is
// not this driver's block.
PostScriptDeviceData* device(GraphicsContext* c) { return static_cast<PostScriptDeviceData*>(c->device_data); }

// ---- tables ----

const double kLineWidths[] = {0, 0.25, 0.5, 0.5, 0.75, 1, 1.5, 2, 2.5, 3, 4};
constexpr int LINE_WIDTH_COUNT = sizeof kLineWidths / sizeof kLineWidths[0];

// The kind chooses the drawing operator in draw_symbol, so one outline name such as Square can
// serve both an open and a filled symbol.
enum SymbolKind { SYMBOL_NONE, SYMBOL_STROKED, SYMBOL_FILLED, SYMBOL_OPEN };
struct PsSymbol {
    SymbolKind kind;
    const char* name;
};
// Indexed by symbol number: 1 to 7 are open, 8 to 14 the same shapes filled, 15 to 24 stroked tick
// marks. Inserting an entry renumbers the ones after it. Entry 0 has no name and must not reach
// the output.
const PsSymbol kSymbols[] = {
    {SYMBOL_NONE, nullptr},
    {SYMBOL_OPEN, "Square"},           {SYMBOL_OPEN, "Circle"},          {SYMBOL_OPEN, "Triangle"},
    {SYMBOL_OPEN, "Diamond"},          {SYMBOL_OPEN, "InvTriangle"},     {SYMBOL_OPEN, "Plus"},
    {SYMBOL_OPEN, "X"},
    {SYMBOL_FILLED, "Square"},         {SYMBOL_FILLED, "Circle"},        {SYMBOL_FILLED, "Triangle"},
    {SYMBOL_FILLED, "Diamond"},        {SYMBOL_FILLED, "InvTriangle"},   {SYMBOL_FILLED, "Plus"},
    {SYMBOL_FILLED, "X"},
    {SYMBOL_STROKED, "TickYRight"},    {SYMBOL_STROKED, "TickXTop"},     {SYMBOL_STROKED, "TickYLeft"},
    {SYMBOL_STROKED, "TickXBottom"},   {SYMBOL_STROKED, "TickYCenter"},  {SYMBOL_STROKED, "TickXCenter"},
    {SYMBOL_STROKED, "HalfTickYRight"}, {SYMBOL_STROKED, "HalfTickXTop"}, {SYMBOL_STROKED, "HalfTickYLeft"},
    {SYMBOL_STROKED, "HalfTickXBottom"},
};
constexpr int SYMBOL_COUNT = sizeof kSymbols / sizeof kSymbols[0];

const char* const kOrientationNames[] = {"NoOrientation", "Portrait", "Landscape", "ReversePortrait",
                                         "ReverseLandscape"};

// Indexed by driver pattern number, so the order is fixed. pattern_fill puts "Pattern" before the
// name, making PatternGray25 of number 3; the null entries make it draw no pattern at all.
const char* const kPatternNames[PS_PATTERN_COUNT] = {
    nullptr,    nullptr,    "Black",    "Gray25",   "Gray50",    "Gray75",    "White",     "Pattern4",
    "Pattern5", "Pattern6", "Pattern7", "Pattern8", "Pattern9",  "Pattern10", "Pattern11", "Pattern12",
    "Pattern13", "Pattern14", "Pattern15", "Pattern16", "Pattern17", "Hherring", "Vherring", "Mlhash",
    "Mrhash",   "Mhhash",   "Mvhash",   "Mlrhash",  "Mhvhash",   "Dmlhash",   "Dmrhash",   "Dmhhash",
    "Dmvhash",  "Dmlrhash", "Dmhvhash", "Lhash",    "Rhash",     "Hhash",     "Vhash",     "Lrhash",
    "Hvhash",   "Dlhash",   "Drhash",   "Dhhash",   "Dvhash",    "Dlrhash",   "Dhvhash",   "Bweave",
    "Herring",  "Sbrick",   "Sweave",   "Sscale",   "Soctagon",  "Skey",      "Skey2",     "Splaid",
    "Circles",  "Diamonds", "Checkers", "Boxes1",   "Boxes2",    "Boxes3",    "Brick",     "Weave",
    "Scale",    "Octagon",  "Lkey",     "Lkey2",    "Lplaid",    "Persian",
};

// Mirrors a byte by swapping its halves, then the pairs of bits, then neighbouring bits: 0x0D
// becomes 0xD0, then 0x70, then 0xB0. It converts between bitmaps whose leftmost pixel is the
// lowest bit and PostScript, which reads the highest bit first.
unsigned char reverse_bits(unsigned char b) {
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The C locale for writing numbers, made once.
locale_t c_locale() {
    // Kept for the life of the process, so ps_emit can switch to it for each write without
    // building a locale again.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// ---- the print driver and the print family table ----

const OutputDriver* g_print_driver = nullptr;
// Slot n holds the name of user family n + 9; it stays null until a metrics file of that family
// has been read.
const char* g_user_family_names[7] = {};

// ---- slots ----

const OutputFont* current_font(const GraphicsContext* c) { return c->current_font; }

// Null when no font is current or the font has no metrics; the width, ascent and descent functions
// then return 0 instead of failing.
const FontMetrics* current_metrics(const GraphicsContext* c) {
    const OutputFont* font = current_font(c);
    return font ? font->metrics : nullptr;
}

double font_size(const GraphicsContext* c) {
    const OutputFont* font = current_font(c);
    return font ? font->size : 0;
}

// ---- the fonts' encoding ----

// The re-encoded fonts take ISO Latin-1 codes, which is what the metrics are
// indexed by too. The text of another character set goes through this table:
// each byte becomes its character's Latin-1 code, or "?" when Latin-1 has no
// such character. Remade when the set of the texts changes.
const unsigned char* latin1_codes() {
    static unsigned char table[256];
    static CharsetCode made_for = 0;
    // The table is static and depends on the character set alone, so it is rebuilt when the set
    // differs from the one it was made for. Callers should look bytes up at once and not hold the
    // pointer across a change of set.
    if (made_for != text_charset()) {
        made_for = text_charset();
        std::string latin1;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            // Each byte is converted on its own. One that fails to convert, or does not give
            // exactly one Latin-1 byte, is shown as a question mark, so the text keeps its length
            // in bytes.
            const bool kept = charset_to_latin1(std::string_view(&byte, 1), &latin1) == 0 && latin1.size() == 1;
            table[b] = kept ? static_cast<unsigned char>(latin1[0]) : '?';
        }
    }
    return table;
}

// The byte the current font shows for a byte of the texts: its Latin-1 code
// for a re-encoded font of a text set other than Latin-1, else itself (the
// Symbol font keeps its own encoding).
unsigned char font_code(const GraphicsContext* c, unsigned char b) {
    // Bytes below 0x80 skip the table, so plain ASCII text is the same in every character set.
    if (b < 0x80 || text_charset() == 1) return b;
    const OutputFont* font = current_font(c);
    if (font && !ps_font_reencoded(font)) return b;
    return latin1_codes()[b];
}

void initialize_driver() { reset_font_metrics_store(); }

// Copies the context's present colours into the new block and turns the setup section on; running
// out of memory ends the program.
void create_device_data(GraphicsContext* c) {
    PostScriptDeviceData* data = static_cast<PostScriptDeviceData*>(calloc(1, sizeof(PostScriptDeviceData)));
    if (!data) {
        fputs("Out of memory.\n", stdout);
        exit(1);
    }
    data->colors[DRAWING_COLOR] = ps_color(c->color);
    data->colors[PATTERN_COLOR] = ps_color(c->pattern_color);
    data->colors[FILL_COLOR] = ps_color(c->fill_color);
    data->colors[BACKGROUND_COLOR] = ps_color(c->background_color);
    data->page_setup = 1;
    c->device_data = data;
}

void destroy_device_data(GraphicsContext* c) {
    free(c->device_data);
    // Clearing the pointer makes a second call harmless, since freeing null does nothing.
    c->device_data = nullptr;
}

// Returns 1 for a key this driver knows and 0 for others. Turning the page setup off has an effect
// only before begin_page has run for page 1, the one place that reads it.
int set_device_option(GraphicsContext* c, int key, int value) {
    if (key != PS_OPTION_PAGE_SETUP) return 0;
    device(c)->page_setup = value;
    return 1;
}

int get_device_option(GraphicsContext* c, int key, int* value) {
    if (key != PS_OPTION_PAGE_SETUP) return 0;
    // The value pointer may be null when the caller only wants to know whether the key exists.
    if (value) *value = device(c)->page_setup;
    return 1;
}

void end_document(GraphicsContext* c) {
    // ps_put writes percent signs as they stand, while ps_emit formats its text like printf; that
    // is why a structuring comment needs two signs here and four in the ps_emit calls below.
    ps_put(c, "\n%%Trailer\n");
    ps_put(c, "\n% End use of and destroy the dictionary of Qell command definitions.\n");
    // Pops the dictionary of the driver's definitions, so nothing that uses them may be written
    // after this.
    ps_put(c, "end\n");
    ps_emit(c, "%%%%BoundingBox: %g %g %g %g\n", 0.0, 0.0, c->page_width, c->page_height);
    // Written at the end of the document, after the pages have been counted.
    ps_emit(c, "%%%%Pages: %d\n", c->page_count);
    ps_put(c, "%%EOF\n");
}

void register_font(GraphicsContext*, OutputFont* font) { ps_register_font(font); }

void register_pattern(GraphicsContext*, int) {}

// Starts a new path, discarding an unfinished one, and leaves it closed but unpainted for the
// caller to clip with. The corners may come in either order.
void write_rectangle_path(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    ps_emit(c, " newpath %g %g moveto\n", x1, y1);
    ps_emit(c, " %g %g lineto", x2, y1);
    ps_emit(c, " %g %g lineto", x2, y2);
    ps_emit(c, " %g %g lineto", x1, y2);
    ps_put(c, " closepath ");
}

void set_page_frame(GraphicsContext* c, double x1, double y1, double x2, double y2, double width, double height,
                    int orientation) {
    // The clip is written before any rotation, so its corners are in the coordinates of the
    // unrotated page. No state is saved here: the clip and the rotation last until an enclosing
    // restore, such as the one end_page writes when begin_page came first.
    write_rectangle_path(c, x1, y1, x2, y2);
    ps_put(c, " clip\n");
    switch (orientation) {
    // Rotation turns the axes about the page's corner and throws the drawing off the paper; the
    // translation brings it back. With width 612, the point (0, 0) lands at (612, 0), the bottom
    // right, and x then runs up the sheet.
    case 2:
        ps_emit(c, " %g rotate\n", 90.0);
        ps_emit(c, " %g %g translate\n", 0.0, -width);
        break;
    // Upside down: the point (0, 0) lands at (width, height), the top right corner of the
    // unrotated page.
    case 3:
        ps_emit(c, " %g rotate\n", 180.0);
        ps_emit(c, " %g %g translate\n", -width, -height);
        break;
    // The opposite turn to case 2: the point (0, 0) lands at (0, height), the top left, and x runs
    // down the sheet.
    case 4:
        ps_emit(c, " %g rotate\n", 270.0);
        ps_emit(c, " %g %g translate\n", -height, 0.0);
        break;
    default:
        break;
    }
}

// Declared ahead because begin_page writes the context's settings out through them.
void select_font(GraphicsContext* c, OutputFont* font);
void select_line_style(GraphicsContext* c, int style);
void select_line_width(GraphicsContext* c, int width);
void set_line_cap(GraphicsContext* c, int cap);
void set_line_join(GraphicsContext* c, int join);

void begin_page(GraphicsContext* c, int page, double, double, double, double, int orientation) {
    // The page size is set once, ahead of the first page and outside the save below, so end_page's
    // restore does not undo it.
    if (page == 1 && device(c)->page_setup) {
        ps_put(c, "\n%%BeginSetup\n");
        ps_put(c, ps_page_size_definitions);
        ps_emit(c, "\n %g %g SetPageSize\n", c->page_width, c->page_height);
        ps_put(c, "%%EndSetup\n\n");
    }
    ps_emit(c, "%%%%Page: %d %d\n", page, page);
    ps_emit(c, "%%%%PageBoundingBox: %g %g %g %g\n", 0.0, 0.0, c->page_width, c->page_height);
    // An orientation outside 0 to 4 is reported as NoOrientation, which keeps the index within the
    // table.
    ps_emit(c, "%%%%PageOrientation: %s\n",
            kOrientationNames[orientation >= 0 && orientation <= 4 ? orientation : 0]);
    // Takes a snapshot of the interpreter's state that end_page restores. What follows has to come
    // after it, so that clips, rotation and settings of this page do not leak into the next.
    ps_put(c, "\n/pagestate save def\n\n");
    // The previous page's restore put the interpreter back to its earlier state while the context
    // kept its settings. Writing them out here brings the two together again; without it a page
    // would not start in the selected colour, font and line settings.
    ps_write_color(c, c->color);
    if (c->current_font) select_font(c, c->current_font);
    select_line_style(c, c->line_style);
    select_line_width(c, c->line_width);
    set_line_cap(c, c->line_cap);
    set_line_join(c, c->line_join);
}

void end_page(GraphicsContext* c) {
    // Restoring before showpage does not erase what was painted; it drops the page's clip,
    // rotation and selections.
    ps_put(c, "\npagestate restore\n");
    ps_put(c, "\nshowpage\n\n");
}

// PostScript intersects a new clip with the present one, so the area can only shrink. A nonzero
// save writes the gsave that release_clip later undoes; with 0 the clip stays until some enclosing
// state is restored, and release_clip must not be called for it.
void clip_rectangle(GraphicsContext* c, int save, double x1, double y1, double x2, double y2) {
    if (save) ps_put(c, "\n gsave ");
    write_rectangle_path(c, x1, y1, x2, y2);
    ps_put(c, " clip\n");
}

// The start point (sx, sy) is the first corner and the arrays hold the others, so count is one
// less than the number of corners.
void clip_polygon(GraphicsContext* c, int save, double sx, double sy, const double* xs, const double* ys,
                  int count) {
    if (save) ps_put(c, "\n gsave ");
    ps_emit(c, " newpath %g %g moveto\n", sx, sy);
    for (int i = 0; i < count; ++i) ps_emit(c, " %g %g lineto", xs[i], ys[i]);
    ps_put(c, " closepath ");
    ps_put(c, " clip\n");
}

// The grestore also brings back the colour, font and line settings that held at the matching
// gsave, so anything selected in between no longer applies in the document.
void release_clip(GraphicsContext* c) { ps_put(c, " grestore\n"); }

void rescale(GraphicsContext* c, double new_sx, double new_sy, double old_sx, double old_sy) {
    // The division is left to the interpreter, because a quotient written with %g would be rounded
    // to six digits: going from 3 to 1 writes "1 3 div". The old factors must not be zero.
    ps_emit(c, " %g %g div %g %g div scale\n", new_sx, old_sx, new_sy, old_sy);
}

void select_font(GraphicsContext* c, OutputFont* font) {
    if (!font) return;
    // Registers a font on first use if that has not happened yet, since the operator name written
    // below is "Fnt" followed by its key.
    if (font->font_id < 0 || !font->key[0]) ps_register_font(font);
    ps_emit(c, " %s%s ", "Fnt", font->key);
}

void set_line_cap(GraphicsContext* c, int cap) { ps_emit(c, " %d setlinecap\n", cap); }
void set_line_join(GraphicsContext* c, int join) { ps_emit(c, " %d setlinejoin\n", join); }

void select_line_style(GraphicsContext* c, int style) {
    // An unknown style falls back to entry 1, the solid line, so the operator written is one named
    // in the table.
    if (style < 0 || style >= PS_LINE_STYLE_COUNT) style = 1;
    ps_emit(c, " %s%s ", "LineStyle", ps_line_styles[style].name);
}

// An index outside the table gives 0.75 points. Index 0 gives a width of 0, which PostScript draws
// as the thinnest line the device can make.
double line_width_points(GraphicsContext*, int width) {
    return width >= 0 && width < LINE_WIDTH_COUNT ? kLineWidths[width] : kLineWidths[4];
}

void select_line_width(GraphicsContext* c, int width) {
    ps_emit(c, " %g setlinewidth\n", line_width_points(c, width));
}

// The drawing colour goes to the document at once; the setters below only store theirs, and
// fill_shape and draw_symbol write those colours when they paint.
void set_color(GraphicsContext* c, int rgb) {
    device(c)->colors[DRAWING_COLOR] = ps_color(rgb);
    ps_write_color(c, rgb);
}

void set_background_color(GraphicsContext* c, int rgb) { device(c)->colors[BACKGROUND_COLOR] = ps_color(rgb); }
void set_pattern_color(GraphicsContext* c, int rgb) { device(c)->colors[PATTERN_COLOR] = ps_color(rgb); }
void set_fill_color(GraphicsContext* c, int rgb) { device(c)->colors[FILL_COLOR] = ps_color(rgb); }
// Nothing to write: pattern_fill reads the pattern number from the context at the moment of
// filling.
void select_pattern(GraphicsContext*, int) {}
// Nothing to write here either: the functions that need the current point ask output_device_point
// for it.
void move_to(GraphicsContext*, double, double) {}

// Fills two slots of the driver table, the start of a path to stroke and the start of a path to
// fill. The start point is the context's current point in device coordinates.
void begin_path(GraphicsContext* c) {
    double x, y;
    output_device_point(c, &x, &y);
    ps_emit(c, " newpath %g %g moveto\n", x, y);
}

void stroke_path(GraphicsContext* c) { ps_put(c, " stroke\n"); }
void end_fill_path(GraphicsContext*) {}

void line_to(GraphicsContext* c, double x, double y) { ps_emit(c, " %g %g lineto ", x, y); }

void curve_to(GraphicsContext* c, double x1, double y1, double x2, double y2, double x3, double y3) {
    ps_emit(c, " %g %g %g %g %g %g curveto ", x1, y1, x2, y2, x3, y3);
}

// Takes the current point as the first corner and expects begin_path to have written its moveto
// already; it adds the other three corners and closes.
void rectangle_path(GraphicsContext* c, double x2, double y2) {
    double x, y;
    output_device_point(c, &x, &y);
    ps_emit(c, " %g %g lineto", x2, y);
    ps_emit(c, " %g %g lineto", x2, y2);
    ps_emit(c, " %g %g lineto", x, y2);
    ps_put(c, " closepath ");
}

void polygon_path(GraphicsContext* c, const double* xs, const double* ys, int count) {
    for (int i = 0; i < count; ++i) ps_emit(c, " %g %g lineto", xs[i], ys[i]);
    ps_put(c, " closepath ");
}

void arc_path(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    // An empty sweep writes nothing. Otherwise the sign picks the operator and the end angle is
    // derived: start 90 with sweep -30 writes "90 60 EArcN".
    if (sweep == 0) return;
    ps_emit(c, " %g %g %g %g %g %g %s ", cx, cy, rx, ry, start, start + sweep, sweep > 0 ? "EArc" : "EArcN");
}

void wedge_path(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    arc_path(c, cx, cy, rx, ry, start, sweep);
    // Closing draws the last side, from the arc's end back to the point where the path began.
    ps_put(c, " closepath ");
}

// Tiles of the current pattern over the box, lined up on a page-wide grid.
void pattern_fill(GraphicsContext* c, double x1, double y1, double x2, double y2) {
    const char* name = ps_pattern_name(c->pattern_number);
    // Patterns 0 and 1 have no name, so fill_shape leaves just the plain fill colour.
    if (!name) return;
    const double w = PS_PATTERN_SIZE, h = PS_PATTERN_SIZE;
    // Widens the box to whole tiles, so that neighbouring boxes share one grid and their patterns
    // join. With x from 20 to 50, left is 16, the right edge 64 and width 48, or three tiles. The
    // corners may come in either order; the clip set by fill_shape cuts off the excess.
    double left = floor(fmin(x1, x2) / w) * w;
    double bottom = floor(fmin(y1, y2) / h) * h;
    double width = ceil(fmax(x1, x2) / w) * w - left;
    double height = ceil(fmax(y1, y2) / h) * h - bottom;
    // A box without extent that lies on a grid line rounds to no tiles, and scaling by zero would
    // leave an unusable matrix.
    if (width <= 0 || height <= 0) return;
    // The last number is the count of tiles across, here width / 16. Repetition downwards needs no
    // count: imagemask calls the { FillPattern } procedure again until it has all its rows.
    ps_emit(c, " /FillPattern %d %d %g %s%s ExtendPattern def\n", PS_PATTERN_SIZE, PS_PATTERN_SIZE, width / w,
            "Pattern", name);
    ps_emit(c, " %g %g translate", left, bottom);
    ps_emit(c, " %g %g scale\n", width, height);
    ps_emit(c, " %g %g", width, height);
    ps_emit(c, " %s", "true");
    // Maps the unit square to the mask with the first row at the top, hence the negative height.
    // The scale above gives the mask one pixel per point.
    ps_emit(c, " [ %g 0 0 %g 0 %g ]", width, -height, height);
    ps_put(c, " { FillPattern }");
    ps_put(c, " imagemask\n");
}

// Fills the path that write_path writes per the fill mode; (x1, y1)-(x2, y2)
// bounds it for the pattern.
template <typename WritePath>
void fill_shape(GraphicsContext* c, WritePath write_path, double x1, double y1, double x2, double y2) {
    // When the fill colour is already the drawing colour, the colour change is left out, and in
    // mode 1 the gsave pair with it. The rectangle and polygon writers emit no moveto, so
    // begin_path has to come first; gsave keeps the path begun so far.
    bool other_color = c->color != c->fill_color;
    switch (c->fill_mode) {
    case 1:
        if (other_color) {
            ps_put(c, "\n gsave ");
            ps_write_color(c, c->fill_color);
        }
        write_path();
        ps_put(c, " fill\n");
        if (other_color) ps_put(c, " grestore\n");
        break;
    case 2:
        ps_put(c, "\n gsave ");
        write_path();
        // The shape becomes the clip, so the pattern's whole tiles are cut to its outline and
        // clippath can fill the same area without writing the path again.
        ps_put(c, " clip\n");
        if (other_color) ps_write_color(c, c->fill_color);
        ps_put(c, " clippath fill\n");
        // At this point the fill colour is current in either case, so the pattern colour is
        // written only if it differs.
        if (c->fill_color != c->pattern_color) ps_write_color(c, c->pattern_color);
        pattern_fill(c, x1, y1, x2, y2);
        ps_put(c, " grestore\n");
        break;
    default:
        break;
    }
}

void fill_rectangle(GraphicsContext* c, double x2, double y2) {
    double x, y;
    output_device_point(c, &x, &y);
    fill_shape(c, [&] { rectangle_path(c, x2, y2); }, x, y, x2, y2);
}

void fill_polygon(GraphicsContext* c, const double* xs, const double* ys, int count) {
    double x, y;
    output_device_point(c, &x, &y);
    // The bounds start from the current point because it is the polygon's first corner and is
    // missing from the arrays.
    double x1 = x, y1 = y, x2 = x, y2 = y;
    for (int i = 0; i < count; ++i) {
        x1 = fmin(x1, xs[i]);
        x2 = fmax(x2, xs[i]);
        y1 = fmin(y1, ys[i]);
        y2 = fmax(y2, ys[i]);
    }
    fill_shape(c, [&] { polygon_path(c, xs, ys, count); }, x1, y1, x2, y2);
}

void fill_wedge(GraphicsContext* c, double cx, double cy, double rx, double ry, double start, double sweep) {
    // The bounds are those of the whole ellipse, larger than most wedges; this costs some extra
    // tiles, which the clip removes.
    fill_shape(c, [&] { wedge_path(c, cx, cy, rx, ry, start, sweep); }, cx - rx, cy - ry, cx + rx, cy + ry);
}

void fill_ellipse(GraphicsContext* c, double cx, double cy, double rx, double ry) {
    fill_shape(
        c,
        [&] {
            arc_path(c, cx, cy, rx, ry, 0, 360);
            ps_put(c, " closepath ");
        },
        cx - rx, cy - ry, cx + rx, cy + ry);
}

// ---- metrics ----

double char_width(GraphicsContext* c, int character) {
    const FontMetrics* metrics = current_metrics(c);
    if (!metrics) return 0;
    // Widths are thousandths of the font size: 556 at size 10 gives 5.56. The cast matters because
    // text_width passes plain char values, which may be negative and would index before the table.
    return metrics->widths[font_code(c, static_cast<unsigned char>(character))] / 1000.0 * font_size(c);
}

double text_width(GraphicsContext* c, const char* text) {
    if (!text) return 0;
    double width = 0;
    // Stops at the first newline, as draw_text does, so the width is that of the line drawn.
    for (const char* p = text; *p && *p != '\n'; ++p) width += char_width(c, *p);
    return width;
}

double font_ascent(GraphicsContext* c) {
    const FontMetrics* metrics = current_metrics(c);
    return metrics ? metrics->ascent / 1000.0 * font_size(c) : 0;
}

double font_descent(GraphicsContext* c) {
    const FontMetrics* metrics = current_metrics(c);
    // The metrics count downwards as negative; the sign is turned so that the result is a distance
    // below the baseline: -207 at size 10 gives 2.07. font_height can then simply add the two.
    return metrics ? -(metrics->descent / 1000.0 * font_size(c)) : 0;
}

double font_height(GraphicsContext* c) { return font_ascent(c) + font_descent(c); }
// This and the two functions below depend on the font and not on the characters: an empty string
// has the full height, and only null gives 0.
double text_height(GraphicsContext* c, const char* text) { return text ? font_height(c) : 0; }
double text_ascent(GraphicsContext* c, const char* text) { return text ? font_ascent(c) : 0; }
double text_descent(GraphicsContext* c, const char* text) { return text ? font_descent(c) : 0; }

// ---- text and symbols ----

void draw_text(GraphicsContext* c, const char* text) {
    if (!text || !*text) return;
    const OutputFont* font = current_font(c);
    // The text as a PostScript string, up to its first newline.
    char* escaped = static_cast<char*>(malloc(4 * strlen(text) + 1));
    if (!escaped) {
        fputs("oops: Out of memory.\n", stdout);
        exit(1);
    }
    // The buffer allows four bytes for each character, the longest form, a backslash and three
    // octal digits, plus the terminator.
    char* out = escaped;
    for (const char* p = text; *p && *p != '\n'; ++p) {
        unsigned char b = font_code(c, static_cast<unsigned char>(*p));
        // Parentheses and backslashes would otherwise end or alter the PostScript string. Codes
        // outside 32 to 127 become three octal digits: 233 gives 3, 5 and 1, written \351. The
        // test is made on the mapped code, not on the byte of the text.
        if (b == '(' || b == ')' || b == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(b);
        } else if (b < 32 || b > 127) {
            *out++ = '\\';
            *out++ = static_cast<char>('0' + (b >> 6));
            *out++ = static_cast<char>('0' + ((b >> 3) & 7));
            *out++ = static_cast<char>('0' + (b & 7));
        } else {
            *out++ = static_cast<char>(b);
        }
    }
    *out = '\0';

    double x, y;
    output_device_point(c, &x, &y);
    double width = text_width(c, text), ascent = text_ascent(c, text), descent = text_descent(c, text);
    double angle = 0, shift_x = 0, shift_y = 0;
    // For directions 2 to 4 the shift puts the bottom left corner of the turned text box on the
    // current point. At 90 degrees the text's top faces left, so moving it by the ascent brings
    // its top edge to the point. Upright text has its baseline there instead.
    switch (font ? font->direction : 1) {
    case 0:
    case 1:
        break;
    case 2:
        angle = 90;
        shift_y = -ascent;
        break;
    case 3:
        angle = 180;
        shift_x = -width;
        shift_y = -ascent;
        break;
    case 4:
        angle = 270;
        shift_x = -width;
        shift_y = descent;
        break;
    default:
        angle = -45;
        shift_x = shift_y = -1;
        break;
    }
    bool rotated = angle != 0;
    if (rotated) {
        ps_put(c, "\n gsave ");
        // Moving the origin to the point first makes the rotation turn about that point rather
        // than the page's corner.
        ps_emit(c, " %g %g translate\n", x, y);
        ps_emit(c, " %g rotate\n", angle);
        ps_emit(c, " %g %g translate\n", shift_x, shift_y);
        // The origin is now the text's start, so the text and its lines below are placed from 0.
        x = y = 0;
    }
    ps_emit(c, " %g %g moveto", x, y);
    ps_emit(c, " (%s) show\n", escaped);
    free(escaped);

    if (font) {
        const FontTypography* t = font_typography(font->font_id);
        // Typography values are thousandths of the font size. At size 12 the unit is 0.012, so a
        // position of -100 lies 1.2 points below the baseline and a thickness of 50 gives 0.6
        // points.
        double unit = font->size / 1000.0;
        auto line = [&](int position, int thickness) {
            double line_y = y + unit * position;
            ps_emit(c, " %g %g %g %g %g LineWithWidthAt ", unit * thickness, x + width, line_y, x, line_y);
        };
        if (font->underline >= 1) line(t->underline_position, t->underline_thickness);
        // A double underline is the single one plus a second line of the same thickness, shifted
        // by the font's own offset.
        if (font->underline == 2)
            line(t->underline_position + t->second_underline_offset, t->underline_thickness);
        if (font->strike_through) line(t->strike_position, t->strike_thickness);
    }
    // Comes after the underlines and the strike line, which must be drawn in the same turned
    // coordinates as the text.
    if (rotated) ps_put(c, " grestore\n");
}

void draw_symbol(GraphicsContext* c, int symbol) {
    // Symbol 0 and unknown numbers draw nothing; this also keeps the null name of entry 0 away
    // from the format below.
    if (symbol <= 0 || symbol >= SYMBOL_COUNT) return;
    const PsSymbol& s = kSymbols[symbol];
    double x, y;
    output_device_point(c, &x, &y);
    ps_emit(c, " /Sym%s %g %g", s.name, x, y);
    if (s.kind == SYMBOL_STROKED) {
        ps_put(c, " DrawSymAt ");
    } else if (s.kind == SYMBOL_FILLED) {
        ps_put(c, " FillSymAt ");
    } else {
        // An open symbol needs the background colour besides its position, passed as red, green,
        // blue and grey, the order ps_write_color uses.
        PsColor b = ps_color(c->background_color);
        ps_emit(c, " %g %g %g %g OpenSymAt ", b.red, b.green, b.blue, b.grey);
    }
}

// ---- images ----

void draw_color_image(GraphicsContext* c, double x, double y, double width, double height, int columns, int rows,
                      const char* pixels, int palette_size, const char* palette_chars, const int* palette_rgb) {
    if (columns <= 0 || rows <= 0 || !pixels) return;
    ps_put(c, "\n gsave ");
    // The image is drawn in the unit square, which the translation and scale stretch to the box.
    // The matrix below has a negative row count so that row 0 of the pixels comes out at the top.
    ps_emit(c, " %g %g translate", x, y);
    ps_emit(c, " %g %g scale", width, height);
    ps_emit(c, " %d %d", columns, rows);
    ps_emit(c, " %d", 8);
    ps_emit(c, " [ %d 0 0 %d 0 %d ]", columns, -rows, rows);
    // The procedure reads the samples from the document itself, so the hexadecimal rows have to
    // follow the colorimage operator directly.
    ps_put(c, " { currentfile Pixel readhexstring pop }");
    ps_emit(c, " false %d", 3);
    ps_put(c, " colorimage\n");
    size_t row_bytes = static_cast<size_t>(columns) * 3;
    unsigned char* row = static_cast<unsigned char*>(malloc(row_bytes));
    if (!row) {
        fputs("Out of memory.\n", stdout);
        exit(1);
    }
    for (int r = 0; r < rows; ++r) {
        // The buffer is reused, and a row can end early at an unknown character; without clearing,
        // the previous row's pixels would show in the remainder.
        memset(row, 0, row_bytes);
        const char* line = pixels + static_cast<size_t>(r) * static_cast<size_t>(columns);
        for (int col = 0; col < columns; ++col) {
            // pixels holds one character per pixel, and its position in palette_chars is the index
            // of its colour in palette_rgb. If a character occurs twice, the first entry counts.
            const void* found = palette_size > 0 && palette_chars
                                    ? memchr(palette_chars, line[col], static_cast<size_t>(palette_size))
                                    : nullptr;
            if (!found) break;  // the rest of the row stays black
            int rgb = palette_rgb[static_cast<const char*>(found) - palette_chars];
            row[col * 3] = static_cast<unsigned char>(rgb >> 16);
            row[col * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
            row[col * 3 + 2] = static_cast<unsigned char>(rgb);
        }
        ps_write_hex(c, row, row_bytes);
        // ps_write_hex ends a line after every 37 bytes. Ten columns make 30 bytes and need a
        // newline here; 37 columns make 111, three full lines, and already have one.
        if (row_bytes % 37 != 0) ps_put(c, "\n");
    }
    free(row);
    ps_put(c, " grestore\n");
}

void draw_image_mask(GraphicsContext* c, double x, double y, double width, double height, int columns, int rows,
                     const unsigned char* bits, int format, int polarity) {
    if (columns <= 0 || rows <= 0 || !bits) return;
    ps_put(c, "\n gsave ");
    ps_emit(c, " %g %g translate", x, y);
    ps_emit(c, " %g %g scale", width, height);
    ps_emit(c, " %d %d", columns, rows);
    ps_emit(c, " %s", polarity ? "true" : "false");
    ps_emit(c, " [ %d 0 0 %d 0 %d ]", columns, -rows, rows);
    ps_put(c, " { currentfile Bits readhexstring pop }");
    ps_put(c, " imagemask\n");
    // Rows are padded to whole bytes: 10 columns take 2 bytes, so 5 rows take 10.
    size_t count = static_cast<size_t>((columns + 7) / 8) * static_cast<size_t>(rows);
    // Format 2 is written as it stands; other formats have their bits mirrored, in a copy because
    // the caller's bitmap is const.
    if (format == 2) {
        ps_write_hex(c, bits, count);
    } else {
        unsigned char* reversed = static_cast<unsigned char*>(malloc(count));
        if (!reversed) {
            fputs("Out of memory.\n", stdout);
            exit(1);
        }
        for (size_t i = 0; i < count; ++i) reversed[i] = reverse_bits(bits[i]);
        ps_write_hex(c, reversed, count);
        free(reversed);
    }
    ps_put(c, "\n");
    ps_put(c, " grestore\n");
}

}  // namespace

// ---- shared with the prolog ----

const PsLineStyle ps_line_styles[PS_LINE_STYLE_COUNT] = {
    {"Noline", "[] 0"},        {"Solid", "[] 0"},          {"Dot1", "[0.75 1.5] 0"},
    {"Dot2", "[1 2 1 4] 0"},   {"Dot3", "[1 2 1 2 1 4] 0"}, {"Short1", "[2] 0"},
    {"Med1", "[4] 0"},         {"Long1", "[8 4] 0"},       {"Long1Dot1", "[8 2 1 2] 0"},
    {"Long1Dot2", "[8 2 1 2 1 2] 0"}, {"Long1Dot3", "[8 2 1 2 1 2 1 2] 0"}, {"Long1Med1", "[8 4 4 4] 0"},
};

void ps_emit(GraphicsContext* c, const char* format, ...) {
    // uselocale changes the locale of this thread only, and the former one is put back afterwards.
    // With a decimal comma, 0.5 would be written "0,5", which PostScript does not read as a
    // number.
    locale_t previous = uselocale(c_locale());
    va_list arguments;
    va_start(arguments, format);
    vfprintf(c->output_file, format, arguments);
    va_end(arguments);
    uselocale(previous);
}

void ps_put(GraphicsContext* c, const char* text) { fputs(text, c->output_file); }

void ps_write_hex(GraphicsContext* c, const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        putc(digits[bytes[i] >> 4], c->output_file);
        putc(digits[bytes[i] & 15], c->output_file);
        // The count restarts with each call, so a caller writing in pieces has to end the short
        // last line itself.
        if ((i + 1) % 37 == 0) putc('\n', c->output_file);
    }
}

void ps_write_color(GraphicsContext* c, int rgb) {
    PsColor color = ps_color(rgb);
    ps_emit(c, " %g %g %g %g SetColor\n", color.red, color.green, color.blue, color.grey);
}

const char* ps_pattern_name(int number) {
    return number >= 0 && number < PS_PATTERN_COUNT ? kPatternNames[number] : nullptr;
}

void ps_pattern_bytes(int number, unsigned char bytes[32]) {
    // Driver pattern n is fill pattern n + 1 of the chart library.
    const unsigned char* source = fill_pattern_bytes(number + 1);
    // The mirroring puts the leftmost pixel into the highest bit, as the document needs it.
    for (int i = 0; i < FILL_PATTERN_BYTES; ++i) bytes[i] = reverse_bits(source[i]);
}

void ps_register_font(OutputFont* font) {
    // The id comes first because the metrics and the typography are both looked up by it. Family,
    // weight, slant and size must be set beforehand; registering again after changing them renews
    // the id, metrics and key.
    int id = lookup_font_id(nullptr, font->family, font->weight, font->slant);
    font->font_id = id;
    font->metrics = font_metrics(id, nullptr);
    const FontTypography* t = font_typography(id);
    // Families flagged as having no style suffix get empty style parts, so their weight and slant
    // do not show in the key.
    const char* weight = t->no_style_suffix ? "" : font_weight_name(font->weight);
    const char* slant = t->no_style_suffix ? "" : font_slant_name(font->slant);
    char key[40];
    // The name is cut to leave 10 bytes: three letters of weight, three of slant, three digits of
    // size and the terminator. Size 12 is written 012.
    snprintf(key, sizeof key, "%.*s%.3s%.3s%03d", static_cast<int>(sizeof font->key) - 10, t->short_name, weight,
             slant, font->size);
    snprintf(font->key, sizeof font->key, "%.15s", key);
}

const char* ps_font_name(const OutputFont* font) {
    // The same test as in ps_font_reencoded, and the two must agree, so that a font shown as
    // Courier is also treated as re-encoded.
    return font->metrics && font->metrics->name[0] ? font->metrics->name : "Courier";
}

bool ps_font_reencoded(const OutputFont* font) {
    // A font standing in for one without a name is Courier, re-encoded.
    if (!font->metrics || !font->metrics->name[0]) return true;
    return !font_typography(font->font_id)->no_reencoding;
}

// ---- the driver ----

const OutputDriver postscript_output_driver = {
    1,
    "PostScript",
    initialize_driver,
    create_device_data,
    destroy_device_data,
    set_device_option,
    get_device_option,
    ps_begin_document,
    end_document,
    register_font,
    register_pattern,
    set_page_frame,
    begin_page,
    end_page,
    clip_rectangle,
    clip_polygon,
    release_clip,
    rescale,
    select_font,
    set_line_cap,
    set_line_join,
    select_line_style,
    select_line_width,
    set_color,
    set_background_color,
    set_pattern_color,
    set_fill_color,
    select_pattern,
    line_width_points,
    move_to,
    begin_path,
    stroke_path,
    begin_path,
    end_fill_path,
    draw_text,
    draw_symbol,
    line_to,
    curve_to,
    rectangle_path,
    fill_rectangle,
    polygon_path,
    fill_polygon,
    arc_path,
    wedge_path,
    fill_wedge,
    fill_ellipse,
    text_width,
    text_height,
    text_ascent,
    text_descent,
    char_width,
    font_height,
    font_ascent,
    font_descent,
    lookup_font_id,
    set_font_name,
    set_font_ascent,
    set_font_descent,
    set_char_width,
    font_metrics,
    font_metrics_ascent,
    font_metrics_descent,
    draw_color_image,
    draw_image_mask,
};

// ---- the print driver ----

void open_print_driver() {
    // Later calls change nothing once the driver is found. Registration has to precede the lookup
    // by name; if the lookup fails the pointer stays null and the next call tries again.
    if (g_print_driver) return;
    register_output_drivers();
    g_print_driver = find_output_driver("PostScript");
}

// Null until open_print_driver has found the driver.
const OutputDriver* print_driver() { return g_print_driver; }

// The family must lie between 9 and 15, since it indexes the seven slots without a check. A file
// that cannot be read leaves the name as it was, and further styles of a family keep the name
// stored with its first file.
void register_user_font(int family, int style, const char* path) {
    if (!read_afm_file(g_print_driver, family, style, path)) return;
    if (!g_user_family_names[family - 9]) g_user_family_names[family - 9] = font_family_name(family);
}

// Families 1 to 8 are built in, and 9 to 15 map to slots 0 to 6. The result is null for a user
// family not yet registered and for other numbers, so callers have to test it.
const char* print_family_name(int family) {
    static const char* const fixed[8] = {"Courier", "Times", "Helvetica", "Souvenir", "LubalinGraph",
                                         "NewCenturySchoolbook", "AvantGarde", "Symbol"};
    if (family >= 1 && family <= 8) return fixed[family - 1];
    if (family >= 9 && family <= 15) return g_user_family_names[family - 9];
    return nullptr;
}
