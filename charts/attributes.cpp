/*
 * Supplies what charts draw with: colour slots, colour ramps, line styles, markers and the bundle
 * of them that a line carries. A slot is filled from an existing pixel, which it borrows, or from
 * red, green and blue, which allocates a pixel it owns; both ways end in derive_slot_fields. Ramps
 * are arrays of such slots, shared between holders, and their owned pixels are freed when an
 * unused ramp is dropped. Line styles and markers come from tables, but marker pixmaps exist just
 * between create_marker_bitmaps and free_marker_bitmaps, and nothing is drawn for a marker outside
 * that span.
 */
#include "charts/attributes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "charts/graph_context.h"
#include "model/qlg_error.h"
#include "window/repaint.h"

// ---- colour slots ----

namespace {

// Callers get pointers into this array from colour_slot_by_index. load_graph_colours fills it from
// slot 1 up and leaves slot 0 as it was.
ColourSlot g_slots[GRAPH_COLOUR_SLOTS];

// Components are fractions from 0 to 1, the same scale as a slot's red, green and blue, so the two
// can be subtracted directly.
struct IdrawColour {
    const char* name;
    float red, green, blue;
};

// Order counts: nearest_idraw_colour keeps the earlier of two entries that are equally near.
const IdrawColour kIdrawColours[] = {
    {"Black", 0, 0, 0},
    {"Brown", 0.644541f, 0.164065f, 0.164065f},
    {"Red", 0.996109f, 0, 0},
    {"Orange", 0.796887f, 0.195315f, 0.195315f},
    {"Yellow", 0.996109f, 0.996109f, 0},
    {"Green", 0, 0.996109f, 0},
    {"Blue", 0, 0, 0.996109f},
    {"Indigo", 0.746105f, 0, 0.996109f},
    {"Violet", 0.308598f, 0.183597f, 0.308598f},
    {"White", 1, 1, 1},
    {"LtGray", 0.762951f, 0.762951f, 0.762951f},
    {"DkGray", 0.503548f, 0.503548f, 0.503548f},
};

bool one_bit_screen(Display* display) { return DefaultDepth(display, DefaultScreen(display)) == 1; }

// Queries, allocations and frees all go through this one colormap, as a pixel has to be freed in
// the colormap it was allocated from.
Colormap default_colormap(Display* display) { return DefaultColormap(display, DefaultScreen(display)); }

}  // namespace

// Never returns null: an index below 0 gives slot 0, and one past the end gives the last slot.
ColourSlot* colour_slot_by_index(int index) {
    if (index < 0) index = 0;
    if (index >= GRAPH_COLOUR_SLOTS) index = GRAPH_COLOUR_SLOTS - 1;
    return &g_slots[index];
}

unsigned long colour_slot_pixel(const ColourSlot* slot) { return slot ? slot->x_colour.pixel : 0; }

void load_graph_colours(Display* display, int workbook) {
    for (int i = 1; i < GRAPH_COLOUR_SLOTS; ++i) load_graph_colour(display, window_color_pixel(workbook, i), i);
}

void load_graph_colour(Display* display, unsigned long pixel, int index) {
    ColourSlot* slot = colour_slot_by_index(index);
    set_slot_from_pixel(display, pixel, slot);
    // Clamped as in colour_slot_by_index, so that the stored index names the slot really written
    // and not the one asked for.
    slot->index = index < 0 ? 0 : index >= GRAPH_COLOUR_SLOTS ? GRAPH_COLOUR_SLOTS - 1 : index;
}

void set_slot_from_pixel(Display* display, unsigned long pixel, ColourSlot* slot) {
    slot->x_colour.pixel = pixel;
    // Takes the pixel set above as its input and fills in the 16-bit components, which are then
    // scaled so that 65535 becomes 1.0.
    XQueryColor(display, default_colormap(display), &slot->x_colour);
    slot->allocated = 1;
    // The pixel belongs to whoever allocated it; free_ramp passes over slots that are not owned.
    slot->owned = 0;
    slot->red = slot->x_colour.red / 65535.0f;
    slot->green = slot->x_colour.green / 65535.0f;
    slot->blue = slot->x_colour.blue / 65535.0f;
    derive_slot_fields(display, slot);
}

void set_slot_from_rgb(Display* display, float red, float green, float blue, ColourSlot* slot) {
    // Clamps to 0..1 before scaling, since a value outside the range would not fit 16 bits: 1.5
    // gives 65535, -0.2 gives 0 and 0.5 gives 32767 (the fraction is cut off). A NaN fails the
    // first comparison and gives 0.
    auto component = [](float value) {
        const float v = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        return static_cast<unsigned short>(v * 65535.0f);
    };
    // The slot keeps the fractions as requested, while XAllocColor below may change the components
    // in x_colour to the nearest the screen can show.
    slot->red = red;
    slot->green = green;
    slot->blue = blue;
    slot->x_colour.red = component(red);
    slot->x_colour.green = component(green);
    slot->x_colour.blue = component(blue);
    slot->x_colour.flags = DoRed | DoGreen | DoBlue;
    // Can fail when the colormap is full. The slot is then marked unallocated, which
    // fill_colour_ramp looks for to borrow a neighbour's colour.
    slot->allocated = XAllocColor(display, default_colormap(display), &slot->x_colour) ? 1 : 0;
    slot->owned = slot->allocated;
    derive_slot_fields(display, slot);
}

// Needs red, green, blue and the pixel to be set already, so both setters call it last.
void derive_slot_fields(Display* display, ColourSlot* slot) {
    slot->idraw_red = slot->red;
    slot->idraw_green = slot->green;
    slot->idraw_blue = slot->blue;
    slot->idraw_name = nearest_idraw_colour(slot->red, slot->green, slot->blue);
    // On a one-bit screen shades cannot be shown as colours, so the brightness of the pixel
    // chooses a pattern; other screens get pattern 2 whatever the colour.
    slot->grey_pattern = one_bit_screen(display) ? grey_fill_pattern(pixel_grey(display, slot->x_colour.pixel))
                                                 : fill_pattern_by_index(2);
}

// Asks the server for the pixel's real colour and weighs it by brightness. The weights add up to
// 1, so white gives 1.0, black 0 and full green 0.59.
float pixel_grey(Display* display, unsigned long pixel) {
    XColor colour = {};
    colour.pixel = pixel;
    XQueryColor(display, default_colormap(display), &colour);
    return (0.30f * colour.red + 0.59f * colour.green + 0.11f * colour.blue) / 65535.0f;
}

// Nearest means the smallest sum of the three absolute differences. For 1, 0, 0 the sum is about
// 0.004 to Red and 1 to Black, so Red is returned. The result points to a constant string and must
// not be freed.
const char* nearest_idraw_colour(float red, float green, float blue) {
    const IdrawColour* best = &kIdrawColours[0];
    float best_sum = 0;
    bool first = true;
    for (const IdrawColour& c : kIdrawColours) {
        const float sum = std::fabs(red - c.red) + std::fabs(green - c.green) + std::fabs(blue - c.blue);
        if (first || sum < best_sum) {
            best = &c;
            best_sum = sum;
            first = false;
        }
    }
    return best->name;
}

// ---- colour ramps ----

namespace {

struct Rgb {
    float r, g, b;
};

const Rgb kWhiteWhite[] = {{1, 1, 1}, {1, 1, 1}};
const Rgb kBlackWhite[] = {{0, 0, 0}, {1, 1, 1}};
const Rgb kRainbow[] = {{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};

// A ramp of n segments needs n + 1 colours, because set_ramp_slot reads both ends of a segment.
// Each blended colour is multiplied by base, component by component.
struct Ramp {
    const Rgb* colours;
    int segments;
    Rgb base;
};

// Kind 1 runs from black to the base colour, kind 2 is the rainbow and ignores the base, and other
// kinds give the base colour throughout. A one-bit screen gets the flat ramp for each kind. A null
// base counts as white.
Ramp ramp_of(Display* display, int kind, const ColourSlot* base) {
    const Rgb given = base ? Rgb{base->red, base->green, base->blue} : Rgb{1, 1, 1};
    if (one_bit_screen(display)) return {kWhiteWhite, 1, given};
    switch (kind) {
    case 1: {
        // Multiplying by a black base would turn the whole ramp black, so a nearly black one is
        // replaced by white and the ramp runs from black to white.
        const bool black = given.r < 0.01f && given.g < 0.01f && given.b < 0.01f;
        return {kBlackWhite, 1, black ? Rgb{1, 1, 1} : given};
    }
    case 2: return {kRainbow, 5, {1, 1, 1}};
    default: return {kWhiteWhite, 1, given};
    }
}

// Spreads n slots evenly over the segments and blends within one. For the rainbow with n = 11 and
// i = 3, p is 5 * 3 / 10 = 1.5, so k = 1 and t = 0.5: halfway from blue to cyan, or 0, 0.5, 1.
void set_ramp_slot(Display* display, const Ramp& ramp, ColourSlot* slots, int i, int n) {
    const int m = ramp.segments;
    // A single slot takes the last colour of the ramp, which also avoids dividing by n - 1 = 0.
    double p = n == 1 ? m : static_cast<double>(m) * i / (n - 1);
    if (p < 0) p = 0;
    if (p > m) p = m;
    int k = static_cast<int>(p);
    double t = p - k;
    // At the very end k equals m, and colours[k + 1] would lie past the table. The end of the last
    // segment is the same colour.
    if (k >= m) {
        k = m - 1;
        t = 1.0;
    }
    const Rgb& a = ramp.colours[k];
    const Rgb& b = ramp.colours[k + 1];
    const float red = static_cast<float>(((1 - t) * a.r + t * b.r) * ramp.base.r);
    const float green = static_cast<float>(((1 - t) * a.g + t * b.g) * ramp.base.g);
    const float blue = static_cast<float>(((1 - t) * a.b + t * b.b) * ramp.base.b);
    set_slot_from_rgb(display, red, green, blue, &slots[i]);
}

// A slot whose colour could not be allocated takes the nearest allocated
// slot below (down to 0) or above (up to n - 2); the lower one on a tie.
void copy_nearest_allocated(ColourSlot* slots, int j, int n) {
    int below = -1, above = -1;
    for (int i = j - 1; i >= 0; --i)
        if (slots[i].allocated) {
            below = i;
            break;
        }
    for (int i = j + 1; i <= n - 2; ++i)
        if (slots[i].allocated) {
            above = i;
            break;
        }
    int source = below;
    if (above >= 0 && (below < 0 || above - j < j - below)) source = above;
    // With no allocated slot on either side the slot stays unallocated. A source may itself be a
    // borrowed copy; its pixel is still owned by a slot of the same array.
    if (source >= 0) {
        // The whole record is copied, so the slot's own index has to be saved and put back.
        const int index = slots[j].index;
        slots[j] = slots[source];
        slots[j].index = index;
        slots[j].owned = 0;  // the pixel stays the source's
    }
}

}  // namespace

int fill_colour_ramp(Display* display, int kind, ColourSlot* slots, const ColourSlot* base, int count) {
    if (count <= 0) return count;
    // Cleared before any colour is made, because copy_nearest_allocated looks at slots the fill
    // has not reached yet and must not take old contents for a source.
    for (int i = 0; i < count; ++i) slots[i].allocated = 0;
    const Ramp ramp = ramp_of(display, kind, base);
    // The two ends first, then the middles of ever finer strides, so that a
    // colormap that fills up leaves an even spread of the colours it took.
    std::vector<bool> done(static_cast<size_t>(count), false);
    set_ramp_slot(display, ramp, slots, 0, count);
    done[0] = true;
    if (count > 1) {
        set_ramp_slot(display, ramp, slots, count - 1, count);
        done[count - 1] = true;
    }
    // Handles each slot once: a second XAllocColor for the same slot would take another reference
    // that nothing frees.
    auto fill = [&](int j) {
        if (done[j]) return;
        done[j] = true;
        set_ramp_slot(display, ramp, slots, j, count);
        if (!slots[j].allocated) copy_nearest_allocated(slots, j, count);
    };
    // With count 10 the strides are 10, 5 and 2: they visit slot 5, then 2 and 7, then the odd
    // slots. Slots 4, 6 and 8 are passed by and left to the last loop.
    for (int stride = count;; stride /= 2) {
        for (int j = stride / 2; j < count; j += stride > 0 ? stride : 1) fill(j);
        if (stride <= 2) break;
    }
    // Strides that halve unevenly can pass slots by.
    for (int j = 0; j < count; ++j) fill(j);
    return count;
}

// ---- shared ramps ----

namespace {

// Display, kind, count and base colour form the key that acquire_colour_ramp compares. The slots
// vector must not be resized once filled, since its data pointer is both what holders keep and how
// ramp_holding finds the ramp.
struct SharedRamp {
    Display* display;
    int kind, count;
    float red, green, blue;
    int holders;
    unsigned long released;  // when the last holder let go, for the choice of the ramp to drop
    std::vector<ColourSlot> slots;
};

// Ramps nobody holds that are kept for the next drawing.
constexpr int kKeptUnusedRamps = 8;

// Kept for the whole run (never destroyed at exit, so that the ramps stay
// reachable to the end).
std::vector<SharedRamp*>& g_ramps = *new std::vector<SharedRamp*>;
// Counts final releases, not time; a larger number means released later.
unsigned long g_release_clock = 0;
int g_ramps_made = 0;

// The ramp must already be out of g_ramps. Only owned pixels are handed to XFreeColors, as a
// borrowed one would otherwise be freed twice.
void free_ramp(SharedRamp* ramp) {
    std::vector<unsigned long> pixels;
    for (ColourSlot& s : ramp->slots)
        if (s.owned) pixels.push_back(s.x_colour.pixel);
    if (!pixels.empty())
        XFreeColors(ramp->display, default_colormap(ramp->display), pixels.data(), static_cast<int>(pixels.size()), 0);
    delete ramp;
}

// Recognises a ramp by the address of its first slot, so a pointer into the middle, or to slots
// from elsewhere, finds nothing.
SharedRamp* ramp_holding(const ColourSlot* slots) {
    for (SharedRamp* r : g_ramps)
        if (!r->slots.empty() && r->slots.data() == slots) return r;
    return nullptr;
}

// Drops the least recently released unused ramps beyond the number kept.
void trim_unused_ramps(int keep) {
    // Each pass recounts the unused ramps and drops one at most, until no more than keep are left.
    // With nine unused and keep 8, the one released first goes; ramps with holders are never
    // dropped.
    for (;;) {
        int unused = 0;
        SharedRamp* oldest = nullptr;
        for (SharedRamp* r : g_ramps)
            if (r->holders == 0) {
                ++unused;
                if (!oldest || r->released < oldest->released) oldest = r;
            }
        if (unused <= keep || !oldest) return;
        std::erase(g_ramps, oldest);
        free_ramp(oldest);
    }
}

}  // namespace

// Returns a ramp with one holder added, to be balanced by release_colour_ramp. An equal request
// gets the same slots back, even from a ramp that nobody holds at present, and allocates no new
// colours. A null base and a white one share a ramp.
ColourSlot* acquire_colour_ramp(Display* display, int kind, const ColourSlot* base, int count) {
    if (count <= 0) return nullptr;
    const float red = base ? base->red : 1.0f, green = base ? base->green : 1.0f, blue = base ? base->blue : 1.0f;
    for (SharedRamp* r : g_ramps)
        if (r->display == display && r->kind == kind && r->count == count && r->red == red && r->green == green &&
            r->blue == blue) {
            ++r->holders;
            return r->slots.data();
        }
    SharedRamp* ramp = new SharedRamp{display, kind, count, red, green, blue, 1, 0, {}};
    ramp->slots.assign(static_cast<size_t>(count), ColourSlot{});
    // Set before the fill, which leaves each slot's index alone even where it copies a neighbour.
    for (int i = 0; i < count; ++i) ramp->slots[static_cast<size_t>(i)].index = base ? base->index : 0;
    fill_colour_ramp(display, kind, ramp->slots.data(), base, count);
    g_ramps.push_back(ramp);
    ++g_ramps_made;
    return ramp->slots.data();
}

void retain_colour_ramp(ColourSlot* slots) {
    if (SharedRamp* r = ramp_holding(slots)) ++r->holders;
}

void release_colour_ramp(ColourSlot* slots) {
    SharedRamp* r = ramp_holding(slots);
    // Unknown pointers and surplus releases are ignored, so the holder count cannot go below zero.
    if (!r || r->holders <= 0) return;
    // The last release does not free the ramp at once: it is stamped and kept for reuse until more
    // than kKeptUnusedRamps newer ones push it out.
    if (--r->holders == 0) {
        r->released = ++g_release_clock;
        trim_unused_ramps(kKeptUnusedRamps);
    }
}

// Gives the pixels of unheld ramps back to the colormap; held ramps stay. Call it while their
// displays are still open, since free_ramp uses them.
void drop_unused_colour_ramps() { trim_unused_ramps(0); }

int colour_ramps_made() { return g_ramps_made; }

// ---- line styles ----

namespace {

// The position in the table must equal the index in the last field. The first two entries lack
// LINE_STYLE_DRAWN, the third is drawn solid and the rest are dashed. The dash bytes alternate
// between on and off lengths: 10, 5, 2, 5 is a long dash, a gap, a short dash and a gap.
const LineStyle kLineStyles[LINE_STYLE_COUNT] = {
    {LINE_STYLE_SOLID, {'\xff', 1, '\xff', 1}, 0, 65535, "[]", 0, "LS0", 0},
    {LINE_STYLE_SOLID, {'\xff', 1, '\xff', 1}, 0, 65535, "[]", 0, "LS1", 1},
    {LINE_STYLE_DRAWN | LINE_STYLE_SOLID, {'\xff', 1, '\xff', 1}, 4, 65535, "[]", 0, "LS2", 2},
    {LINE_STYLE_DRAWN, {2, 4, 2, 4}, 4, 13107, "[2 2 2 2 2 2 2 2]", 15, "LS3", 3},
    {LINE_STYLE_DRAWN, {5, 5, 5, 5}, 4, 13107, "[2 2 2 2 2 2 2 2]", 15, "LS4", 4},
    {LINE_STYLE_DRAWN, {10, 5, 10, 5}, 4, 13107, "[2 2 2 2 2 2 2 2]", 15, "LS5", 5},
    {LINE_STYLE_DRAWN, {10, 5, 2, 5}, 4, 13107, "[2 2 2 2 2 2 2 2]", 15, "LS6", 6},
};

}  // namespace

// Any index out of range gives style 2, the solid drawn line, so the result is never null.
const LineStyle* line_style_by_index(int index) {
    if (index < 0 || index >= LINE_STYLE_COUNT) index = 2;
    return &kLineStyles[index];
}

// ---- markers ----

namespace {

// The bitmap and mask are hex text with two bytes for each row of 16 pixels: a marker 7 high has
// 28 digits, which make 14 bytes.
struct MarkerSource {
    int visible, alternate, width, height, hot_x, hot_y;
    const char* bitmap;
    const char* mask;
    const char* idraw_kind;
    const char* idraw_points;
};

constexpr const char* kSquarePoints = "%I 4\n2 2\n-2 2\n-2 -2\n2 -2\n4\n";
constexpr const char* kCirclePoints = "%I\n 0 0 2 2\n";
constexpr const char* kUpPoints = "%I 3\n0 2\n-2 -2\n2 -2\n3\n";
constexpr const char* kDiamondPoints = "%I 4\n0 2\n-2 0\n0 -2\n2 0\n4\n";
constexpr const char* kDownPoints = "%I 3\n0 -2\n2 2\n-2 2\n3\n";

// The position is the marker's id, and alternate is a position in this same table. legend_marker
// also counts on entries 13 to 17 having the shapes of 2 to 6 in the same order, so rows cannot be
// moved freely.
const MarkerSource kMarkerSources[MARKER_COUNT] = {
    {0, 0, 7, 7, 3, 3, "7f007f006300630063007f007f00", "7f007f007f007f007f007f007f00", "Poly", kSquarePoints},
    {0, 1, 7, 7, 3, 3, "7f007f006300630063007f007f00", "7f007f007f007f007f007f007f00", "Poly", kSquarePoints},
    {1, 2, 7, 7, 3, 3, "7f007f006300630063007f007f00", "7f007f007f007f007f007f007f00", "Poly", kSquarePoints},
    {1, 3, 7, 7, 3, 3, "1c003e006300630063003e001c00", "1c003e007f007f007f003e001c00", "Elli", kCirclePoints},
    {1, 6, 9, 9, 4, 5, "1000380028006c004400c6008200ff01ff01", "1000380038007c007c00fe00fe00ff01ff01", "Poly",
     kUpPoints},
    {1, 5, 9, 9, 4, 4, "100038006c00c6008301c6006c0038001000", "100038007c00fe00ff01fe007c0038001000", "Poly",
     kDiamondPoints},
    {1, 6, 9, 9, 4, 3, "ff01ff018200c60044006c00280038001000", "ff01ff01fe00fe007c007c00380038001000", "Poly",
     kDownPoints},
    {1, 9, 4, 2, 0, 0, "0f000f00", "0f000f00", "MLine", "%I 2\n1 1\n4 1\n2\n"},
    {1, 8, 4, 2, 0, 0, "0f000f00", "0f000f00", "MLine", "%I 2\n1 1\n4 1\n2\n"},
    {1, 11, 2, 8, 0, 0, "03000300030003000300030003000300", "03000300030003000300030003000300", "MLine",
     "%I 2\n1 0\n1 8\n2\n"},
    {1, 12, 2, 4, 0, 0, "0300030003000300", "0300030003000300", "MLine", "%I 2\n1 0\n1 4\n2\n"},
    {1, 9, 8, 2, 0, 0, "ff00ff00", "ff00ff00", "MLine", "%I 2\n1 1\n8 1\n2\n"},
    {1, 10, 4, 2, 0, 0, "0f000f00", "0f000f00", "MLine", "%I 2\n1 1\n4 1\n2\n"},
    {1, 13, 7, 7, 3, 3, "7f007f007f007f007f007f007f00", "7f007f007f007f007f007f007f00", "Poly", kSquarePoints},
    {1, 14, 7, 7, 3, 3, "1c003e007f007f007f003e001c00", "1c003e007f007f007f003e001c00", "Elli", kCirclePoints},
    {1, 17, 9, 9, 4, 5, "1000380038007c007c00fe00fe00ff01ff01", "1000380038007c007c00fe00fe00ff01ff01", "Poly",
     kUpPoints},
    {1, 16, 9, 9, 4, 4, "100038007c00fe00ff01fe007c0038001000", "100038007c00fe00ff01fe007c0038001000", "Poly",
     kDiamondPoints},
    {1, 17, 9, 9, 4, 3, "ff01ff01fe00fe007c007c00380038001000", "ff01ff01fe00fe007c007c00380038001000", "Poly",
     kDownPoints},
};

// Reads digit pairs until the text ends or 32 bytes are full and leaves the rest zero, so short
// markers get empty rows below. Letters must be lower case: "7f" gives 7 * 16 + 15 = 127.
void parse_hex(const char* text, unsigned char bytes[32]) {
    memset(bytes, 0, 32);
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (int i = 0; i < 32 && text[0] && text[1]; ++i, text += 2)
        bytes[i] = static_cast<unsigned char>(digit(text[0]) * 16 + digit(text[1]));
}

// Built once, on the first call. The array stays writable because the pixmaps are filled in later
// by create_marker_bitmaps; outside this file the records are handed out as const.
MarkerStyle* marker_records() {
    static MarkerStyle records[MARKER_COUNT + 1];
    static const bool ready = [] {
        for (int i = 0; i < MARKER_COUNT; ++i) {
            const MarkerSource& s = kMarkerSources[i];
            MarkerStyle& m = records[i];
            m.visible = static_cast<uint8_t>(s.visible);
            m.id = i;
            m.alternate = s.alternate;
            m.bitmap = m.mask = None;
            m.width = s.width;
            m.height = s.height;
            m.hot_x = s.hot_x;
            m.hot_y = s.hot_y;
            m.postscript = nullptr;
            m.idraw_kind = s.idraw_kind;
            m.idraw_points = s.idraw_points;
            parse_hex(s.bitmap, m.bitmap_bytes);
            parse_hex(s.mask, m.mask_bytes);
        }
        // The record of any other index: no marker.
        records[MARKER_COUNT] = records[0];
        // The extra record names itself as its alternate, so alternate_marker stays on it.
        records[MARKER_COUNT].id = MARKER_COUNT;
        records[MARKER_COUNT].alternate = MARKER_COUNT;
        return true;
    }();
    (void)ready;
    return records;
}

// Null while no marker pixmaps exist. It makes a second creation do nothing and ties the freeing
// to the display that made them.
Display* g_marker_display = nullptr;

// The private GCs and scratch picture of marker drawing, made on the first
// marker drawn.
struct MarkerScratch {
    GC work = nullptr;  // copies the caller's GC, clipped to the marker's mask
    GC back = nullptr;  // copies the caller's GC for the copy back
    Pixmap picture = None;
};
MarkerScratch g_scratch;

}  // namespace

const MarkerStyle* marker_by_index(int index) {
    if (index < 0 || index >= MARKER_COUNT) index = MARKER_COUNT;
    return &marker_records()[index];
}

void create_marker_bitmaps(Display* display) {
    if (g_marker_display || !display) return;
    g_marker_display = display;
    MarkerStyle* records = marker_records();
    const Window root = DefaultRootWindow(display);
    for (int i = 0; i < MARKER_COUNT; ++i) {
        // The 16 by 16 size matches the 32 bytes of each record; the marker's own width and height
        // select its part when drawing.
        records[i].bitmap = XCreateBitmapFromData(display, root, reinterpret_cast<char*>(records[i].bitmap_bytes), 16, 16);
        records[i].mask = XCreateBitmapFromData(display, root, reinterpret_cast<char*>(records[i].mask_bytes), 16, 16);
    }
    // Shares the pixmaps of marker 0, which is why free_marker_bitmaps clears this record without
    // freeing anything for it.
    records[MARKER_COUNT].bitmap = records[0].bitmap;
    records[MARKER_COUNT].mask = records[0].mask;
}

void free_marker_bitmaps(Display* display) {
    if (!g_marker_display || display != g_marker_display) return;
    MarkerStyle* records = marker_records();
    for (int i = 0; i < MARKER_COUNT; ++i) {
        XFreePixmap(display, records[i].bitmap);
        XFreePixmap(display, records[i].mask);
        records[i].bitmap = records[i].mask = None;
    }
    records[MARKER_COUNT].bitmap = records[MARKER_COUNT].mask = None;
    g_marker_display = nullptr;
}

int marker_is_invisible(const MarkerStyle* marker) { return !marker || !marker->visible; }
int marker_id(const MarkerStyle* marker) { return marker ? marker->id : MARKER_COUNT; }
// The marker must not be null here, unlike in the two functions above.
const MarkerStyle* alternate_marker(const MarkerStyle* marker) { return marker_by_index(marker->alternate); }

void marker_pixel_extent(const MarkerStyle* marker, int* hot_x, int* hot_y, int* width, int* height) {
    const bool on = marker && bbox_with_decorations();
    *hot_x = on ? marker->hot_x : 0;
    *hot_y = on ? marker->hot_y : 0;
    *width = on ? marker->width : 0;
    *height = on ? marker->height : 0;
}

// Copies the background under the marker into a scratch picture, stamps the marker there through
// its mask and copies the result back. A GC has a single clip, so doing it in two stages lets the
// mask and the caller's clip both apply. The drawable must have the screen's default depth, as the
// scratch picture does.
void draw_marker_bitmap(Display* display, Drawable drawable, GC gc, const MarkerStyle* marker, XPoint point) {
    if (marker_is_invisible(marker) || !marker->bitmap) return;
    if (!g_scratch.work) {
        g_scratch.work = XCreateGC(display, drawable, 0, nullptr);
        g_scratch.back = XCreateGC(display, drawable, 0, nullptr);
        const int screen = DefaultScreen(display);
        g_scratch.picture = XCreatePixmap(display, drawable, 16, 16, static_cast<unsigned>(DefaultDepth(display, screen)));
    }
    const unsigned long all = (1UL << (GCLastBit + 1)) - 1;
    // The hot spot lands on the point: with point 100, 50 and hot spot 3, 3 the marker's corner is
    // at 97, 47.
    const int x = point.x - marker->hot_x, y = point.y - marker->hot_y;
    const unsigned w = static_cast<unsigned>(marker->width), h = static_cast<unsigned>(marker->height);
    // Works on a copy, so the caller's GC is never changed.
    XCopyGC(display, gc, all, g_scratch.work);
    XSetGraphicsExposures(display, g_scratch.work, False);
    // The caller's clip is in the drawable's coordinates and its function may not be a plain copy;
    // either would spoil the background picked up here.
    XSetClipMask(display, g_scratch.work, None);
    XSetFunction(display, g_scratch.work, GXcopy);
    XCopyArea(display, drawable, g_scratch.picture, g_scratch.work, x, y, w, h, 0, 0);
    XSetClipMask(display, g_scratch.work, marker->mask);
    XSetClipOrigin(display, g_scratch.work, 0, 0);
    // Set bits of the bitmap take the foreground and clear bits the background, so the inside of a
    // hollow marker is painted over. Pixels outside the mask keep the background just copied.
    XCopyPlane(display, marker->bitmap, g_scratch.picture, g_scratch.work, 0, 0, w, h, 0, 0, 1);
    // The copy back keeps the caller's clip; no exposure events for it.
    XCopyGC(display, gc, all, g_scratch.back);
    XSetGraphicsExposures(display, g_scratch.back, False);
    XCopyArea(display, g_scratch.picture, drawable, g_scratch.back, 0, 0, w, h, x, y);
}

void build_marker_functions(FILE* file) {
    for (int i = 0; i < MARKER_COUNT; ++i) {
        const MarkerStyle* m = marker_by_index(i);
        if (!m->postscript) {
            report_graph_error(1000, nullptr, "build_marker_functions", GR_NO_MARKER_POSTSCRIPT, nullptr);
            continue;
        }
        fprintf(file, "/M%d {%s} bind def\n", i, m->postscript);
    }
}

// ---- the line bundle ----

void set_line_style(LineAttributes* line, const LineStyle* style) { line->style = style; }
const LineStyle* get_line_style(const LineAttributes* line) { return line->style; }

void set_line_closed(LineAttributes* line, int closed) {
    line->flags = static_cast<uint8_t>(closed ? line->flags | LINE_CLOSED : line->flags & ~LINE_CLOSED);
}
int get_line_closed(const LineAttributes* line) { return line->flags & LINE_CLOSED ? 1 : 0; }

void set_line_smooth(LineAttributes* line, int smooth) {
    line->flags = static_cast<uint8_t>(smooth ? line->flags | LINE_SMOOTH : line->flags & ~LINE_SMOOTH);
}
int get_line_smooth(const LineAttributes* line) { return line->flags & LINE_SMOOTH ? 1 : 0; }

void set_line_marker(LineAttributes* line, const MarkerStyle* marker) { line->marker = marker; }
const MarkerStyle* get_line_marker(const LineAttributes* line) { return line->marker; }
// Stores the pointer and adds no holder: a slot of a shared ramp must be held for as long as the
// line refers to it.
void set_line_colour(LineAttributes* line, ColourSlot* colour) { line->colour = colour; }
ColourSlot* get_line_colour(const LineAttributes* line) { return line->colour; }

void set_line_width(LineAttributes* line, int width) {
    if (width < 1) width = 1;
    if (width > 4) width = 4;
    // Keeps the two low flag bits and puts the width above them: width 3 with low bits 1 is stored
    // as 12 + 1 = 13, and get_line_width reads 13 >> 2 = 3. The range 1 to 4 is enforced only
    // here, so zeroed flags read as width 0.
    line->flags = static_cast<uint8_t>((line->flags & 0x03) | (width << 2));
}
int get_line_width(const LineAttributes* line) { return (line->flags >> 2) & 0x0f; }

int line_style_index(const LineAttributes* line) { return line->style ? line->style->index : 2; }
int style_not_drawn(const LineAttributes* line) { return !line->style || !(line->style->flags & LINE_STYLE_DRAWN); }
int style_is_solid(const LineAttributes* line) { return line->style && (line->style->flags & LINE_STYLE_SOLID); }
int line_has_marker(const LineAttributes* line) { return !marker_is_invisible(line->marker); }

// Null means there is no visible marker to show. Ids 2 to 6 map to 13 to 17 (3 becomes 14); other
// visible markers give marker 1, whose record is invisible.
const MarkerStyle* legend_marker(const LineAttributes* line) {
    if (!line_has_marker(line)) return nullptr;
    const int id = line->marker->id;
    return marker_by_index(id >= 2 && id <= 6 ? id + 11 : 1);
}

void set_gc_dashes(Display* display, GC gc, const LineAttributes* line) {
    // Also keeps a null style, and the styles whose dash count is 0, away from XSetDashes, which
    // needs a list that is not empty.
    if (style_not_drawn(line) || style_is_solid(line)) return;
    // Sets the dash list alone; it shows only if the GC's line style is a dashed one.
    XSetDashes(display, gc, 0, line->style->dashes, line->style->dash_count);
}
