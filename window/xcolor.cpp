/*
 * Turns colour texts and RGB values into pixels of the default colormap and fills a window's
 * palette from the settings. parse_color and alloc_color ask the server for the colour itself
 * first and, with allocClosestColor on, go on to a nearest-entry search. That search works on a
 * copy of the colormap held in file-level variables, reread when the display, colormap or entry
 * count changes or when a pass finds nothing. The palette functions copy pixels from the settings,
 * read their RGB back from the server and derive an exclusive-or value for contrast.
 */
#include "window/xcolor.h"

#include <algorithm>
#include <cstdio>

#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/main.h"
#include "window/mainform.h"

namespace {

// The whole colormap of the default visual, read on the first nearest-colour
// search and again after every unsuccessful pass.
XColor* g_colormap_cache = nullptr;
int g_colormap_cache_size = 0;
Display* g_colormap_cache_display = nullptr;
Colormap g_colormap_cache_colormap = 0;

void read_colormap(Display* display, Colormap colormap, int entries) {
    // A reread with the same entry count overwrites the array in place; another count needs a new
    // array.
    if (g_colormap_cache_size != entries) {
        QLfree(g_colormap_cache);
        g_colormap_cache = static_cast<XColor*>(QLcalloc(static_cast<size_t>(entries), sizeof(XColor)));
        g_colormap_cache_size = entries;
    }
    g_colormap_cache_display = display;
    g_colormap_cache_colormap = colormap;
    for (int i = 0; i < entries; ++i) {
        // XQueryColors looks each cell up by its pixel field, so the fields must be filled before
        // the call; entry i then describes pixel i.
        g_colormap_cache[i].pixel = static_cast<unsigned long>(i);
        g_colormap_cache[i].flags = DoRed | DoGreen | DoBlue;
    }
    XQueryColors(display, colormap, g_colormap_cache, entries);
}

// Square of the channel difference on the 14-bit scale (shifted arithmetically,
// so rounded toward minus infinity).
long channel_distance(unsigned short wanted, unsigned short have) {
    // Widening to long first lets the difference go negative. The extreme, 0 against 65535, gives
    // -16384; three such squares add up to 805306368, which still fits a 32-bit long.
    long scaled = (static_cast<long>(wanted) - static_cast<long>(have)) >> 2;
    return scaled * scaled;
}

}  // namespace

int alloc_closest_color(Display* display, Colormap colormap, XColor* color) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (visual->c_class != PseudoColor) return 0;
    int entries = visual->map_entries;
    if (entries <= 0) return 0;
    if (g_colormap_cache_size != entries || g_colormap_cache_display != display ||
        g_colormap_cache_colormap != colormap)
        read_colormap(display, colormap, entries);

    bool* candidate = static_cast<bool*>(QLmalloc(static_cast<size_t>(entries) * sizeof(bool)));
    int result = 0;
    // Pass 1 offers the four nearest cached entries to the server. If all are refused, the
    // colormap is reread, since other clients may have changed it, and pass 2 tries up to 256
    // entries with the fresh values.
    for (int pass = 1; pass <= 2 && !result; ++pass) {
        std::fill(candidate, candidate + entries, true);
        int tries = pass == 1 ? 4 : std::min(entries, 256);
        for (int attempt = 0; attempt < tries; ++attempt) {
            int best = -1;
            long best_distance = 0;
            for (int i = 0; i < entries; ++i) {
                if (!candidate[i]) continue;
                const XColor& entry = g_colormap_cache[i];
                long distance = channel_distance(color->red, entry.red) + channel_distance(color->green, entry.green) +
                                channel_distance(color->blue, entry.blue);
                // The comparison is strict, so of equally near entries the lowest pixel wins.
                if (best < 0 || distance < best_distance) {
                    best = i;
                    best_distance = distance;
                }
            }
            if (best < 0) break;
            // Asking for the RGB of an existing entry can succeed even in a full colormap, because
            // read-only cells are shared. The request uses a copy, so the caller's colour remains
            // the search target until an allocation succeeds.
            XColor exact = g_colormap_cache[best];
            exact.flags = DoRed | DoGreen | DoBlue;
            if (XAllocColor(display, colormap, &exact)) {
                *color = exact;
                result = 1;
                break;
            }
            // A refused entry is crossed off for this pass, so the next attempt takes the next
            // nearest.
            candidate[best] = false;
        }
        if (!result) read_colormap(display, colormap, entries);
    }
    QLfree(candidate);
    return result;
}

int alloc_color(Display* display, Colormap colormap, XColor* color) {
    if (XAllocColor(display, colormap, color)) return 1;
    if (settings_record()->allocClosestColor) return alloc_closest_color(display, colormap, color);
    return 0;
}

Pixel parse_color(WorkbookWindow* window, const char* text, Pixel fallback) {
    if (!text || *text == ' ') return fallback;
    Widget shell = window && window->shell ? window->shell : top_level_shell();
    if (!shell) return fallback;
    Display* display = XtDisplay(shell);
    int screen = DefaultScreen(display);
    Colormap colormap = DefaultColormap(display, screen);
    bool closest = settings_record()->allocClosestColor != 0;

    XColor color = {};
    color.flags = DoRed | DoGreen | DoBlue;
    unsigned short red, green, blue;
    bool allocated = false;
    // Twelve digits fill the three groups: "#FFFF80000000" gives 65535, 32768 and 0. A shorter
    // text such as "#FF0000" fills only two, FF00 and 00, and goes to the name lookup instead.
    if (sscanf(text, "#%4hx%4hx%4hx", &red, &green, &blue) == 3) {
        color.red = red;
        color.green = green;
        color.blue = blue;
        allocated = XAllocColor(display, colormap, &color) || (closest && alloc_closest_color(display, colormap, &color));
    } else {
        XColor exact;
        if (XAllocNamedColor(display, colormap, text, &color, &exact)) {
            allocated = true;
        } else if (closest && XLookupColor(display, colormap, text, &exact, &color)) {
            // The search aims at the RGB defined for the name, not at the screen's rendering of
            // it, which XLookupColor has put in color.
            color = exact;
            color.flags = DoRed | DoGreen | DoBlue;
            allocated = alloc_closest_color(display, colormap, &color);
        }
    }
    if (allocated) return color.pixel;

    int workbook = window ? window->workbook : 0;
    int destinations = window ? REPORT_STDERR | REPORT_DIALOG : REPORT_STDERR;
    report_error(workbook, SEVERITY_WARNING, destinations, "", BAD_COLOR, text);
    return fallback;
}

namespace {

// Square of a channel difference on the 8-bit scale (shifted arithmetically).
long coarse_distance(int wanted, int have) {
    // Small differences vanish unevenly: 100 against 0 counts as 0, while 0 against 100 rounds
    // down to -1 and counts as 1.
    long scaled = static_cast<long>(wanted - have) >> 8;
    return scaled * scaled;
}

}  // namespace

Pixel contrasting_color_pixel(WorkbookWindow* window, int index) {
    if (!window) return 0;
    if (index < 0 || index >= PALETTE_SIZE) index = 0;
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    int farthest = index;
    long farthest_distance = 0;
    // Colour 0 is not tried as a partner. If no colour lies at a distance above 0, farthest stays
    // at index and the result is 0, which changes nothing when applied.
    for (int n = 1; n < PALETTE_COLORS; ++n) {
        long distance = coarse_distance(rgb[n][0], rgb[index][0]) + coarse_distance(rgb[n][1], rgb[index][1]) +
                        coarse_distance(rgb[n][2], rgb[index][2]);
        if (distance > farthest_distance) {
            farthest = n;
            farthest_distance = distance;
        }
    }
    // With pixels 5 for index and 12 for the farthest colour the value is 9: 5 ^ 9 shows 12, and
    // applying 9 again brings back 5, so drawing twice restores the picture.
    return window->palette[farthest] ^ window->palette[index];
}

void reset_window_palette(WorkbookWindow* window) {
    if (!window) return;
    const Settings* settings = settings_record();
    for (int n = 0; n < PALETTE_SIZE && n < PALETTE_COLORS; ++n) window->palette[n] = settings->palette[n];
}

void fill_window_palette(WorkbookWindow* window) {
    if (!window) return;
    const Settings* settings = settings_record();
    // Starts at 1, so colour 0 keeps both its window pixel and its stored RGB, unlike in
    // reset_window_palette.
    for (int n = 1; n < PALETTE_SIZE && n < PALETTE_COLORS; ++n) {
        window->palette[n] = settings->palette[n];
        int red, green, blue;
        query_pixel_rgb(window->palette[n], &red, &green, &blue);
        set_palette_color(0, n, red, green, blue);
    }
}

void query_pixel_rgb(Pixel pixel, int* red, int* green, int* blue) {
    *red = *green = *blue = 0;
    Widget shell = top_level_shell();
    if (!shell) return;
    Display* display = XtDisplay(shell);
    XColor color = {};
    color.pixel = pixel;
    XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
    *red = color.red;
    *green = color.green;
    *blue = color.blue;
}
