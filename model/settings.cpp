/*
 * Holds the one settings record and the palette store, and turns resource texts into setting
 * values. The parse functions touch no shared state: they map a text to a code, and storing the
 * result is left to the caller. The pixel and RGB lookups ask an installed view service first and
 * otherwise answer from the data here. The palette store is separate from both: palette_color
 * gives back what set_palette_color last stored, and zeros (black) before that.
 */
#include "model/settings.h"

#include <cstdlib>
#include <cstring>

#include "model/view_services.h"

// The colours of the built-in fallback resources "color1" .. "color63".
const unsigned short fallback_palette_rgb[PALETTE_COLORS][3] = {
    {0x0000, 0x0000, 0x0000},  // 0: black, never configured
    {0xffff, 0xffff, 0xffff}, {0x0000, 0x0000, 0x0000}, {0xffff, 0x0000, 0x0000}, {0x0000, 0xffff, 0x0000},
    {0x0000, 0x0000, 0xffff}, {0x0000, 0xffff, 0xffff}, {0xffff, 0x0000, 0xffff}, {0xffff, 0xffff, 0x0000},
    {0x8080, 0x0000, 0x0000}, {0x0000, 0x8080, 0x0000}, {0x0000, 0x0000, 0x8080}, {0x0000, 0x8080, 0x8080},
    {0x8080, 0x0000, 0x8080}, {0x8080, 0x8080, 0x0000}, {0xc0c0, 0xc0c0, 0xc0c0}, {0x8080, 0x8080, 0x8080},
    {0xffff, 0x8080, 0x0000}, {0x8080, 0x4040, 0x0000}, {0xffff, 0x8080, 0x8080}, {0x8080, 0xffff, 0x8080},
    {0x8080, 0x8080, 0xffff}, {0x8080, 0xffff, 0xffff}, {0xffff, 0x8080, 0xffff}, {0xffff, 0xffff, 0x8080},
    {0x4040, 0x0000, 0x0000}, {0x0000, 0x4040, 0x0000}, {0x0000, 0x0000, 0x4040}, {0x0000, 0x4040, 0x4040},
    {0x4040, 0x0000, 0x4040}, {0x4040, 0x4040, 0x0000}, {0x4040, 0x4040, 0x4040}, {0xe0e0, 0xe0e0, 0xe0e0},
    {0xffff, 0xc0c0, 0x0000}, {0xffff, 0x0000, 0x8080}, {0x8080, 0xffff, 0x0000}, {0x0000, 0xffff, 0x8080},
    {0x0000, 0x8080, 0xffff}, {0x8080, 0x0000, 0xffff}, {0xc0c0, 0x8080, 0x4040}, {0xffff, 0xe0e0, 0xc0c0},
    {0xc0c0, 0x0000, 0x0000}, {0x0000, 0xc0c0, 0x0000}, {0x0000, 0x0000, 0xc0c0}, {0x0000, 0xc0c0, 0xc0c0},
    {0xc0c0, 0x0000, 0xc0c0}, {0xc0c0, 0xc0c0, 0x0000}, {0xa0a0, 0xa0a0, 0xa0a0}, {0x6060, 0x6060, 0x6060},
    {0xffff, 0xc0c0, 0xc0c0}, {0xc0c0, 0xffff, 0xc0c0}, {0xc0c0, 0xc0c0, 0xffff}, {0xc0c0, 0xffff, 0xffff},
    {0xffff, 0xc0c0, 0xffff}, {0xffff, 0xffff, 0xc0c0}, {0xffff, 0x4040, 0x0000}, {0x4040, 0xffff, 0x0000},
    {0x0000, 0x4040, 0xffff}, {0xffff, 0x0000, 0x4040}, {0x0000, 0xffff, 0x4040}, {0x4040, 0x0000, 0xffff},
    {0x8080, 0x4040, 0x8080}, {0x4040, 0x8080, 0x8080}, {0x2020, 0x2020, 0x2020},
};

namespace {

// Starts with the initial values given in the Settings declaration, so it is usable before any
// resource is read.
Settings g_settings;

// The program-wide palette store.
int g_store_red[PALETTE_COLORS];
int g_store_green[PALETTE_COLORS];
int g_store_blue[PALETTE_COLORS];

}  // namespace

// Callers get the shared record itself, not a copy, so a write through the pointer is seen
// everywhere.
Settings* settings_record() { return &g_settings; }

// Resource values are plain ASCII words; the locale plays no part.
int resource_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Only the text is folded, so the word must be passed in upper case.
int resource_word_equals(const char* text, const char* upper_word) {
    for (; *text && *upper_word; ++text, ++upper_word)
        if (resource_upper(static_cast<unsigned char>(*text)) != *upper_word) return 0;
    // The loop also stops when one side runs out, so both must have ended: "BOLD" against
    // "BOLD-ITALIC" matches four letters and is still refused.
    return *text == '\0' && *upper_word == '\0';
}

// Only the first letter counts, so "true" and "T" both give 1, while "1", "on" and an empty text
// give the fallback.
int parse_boolean_resource(const char* text, int fallback) {
    if (!text) return fallback;
    if (*text == 'T' || *text == 't') return 1;
    if (*text == 'F' || *text == 'f') return 0;
    return fallback;
}

int parse_color_index_resource(const char* text, int fallback) {
    if (!text) return fallback;
    // strtol stops at the first character that is no digit: "12abc" gives 12, and "abc" gives 0,
    // which falls outside the range.
    long value = strtol(text, nullptr, 10);
    return value >= 1 && value <= 63 ? static_cast<int>(value) : fallback;
}

int parse_font_family_resource(const char* text, int fallback) {
    // The code is the position plus one, so the order is fixed: HELVETICA, third here, gives 3.
    static const char* const families[] = {
        "COURIER", "TIMES-ROMAN", "HELVETICA", "SOUVENIR", "LUBALIN-GRAPH", "NEW-CENTURY-SCHOOLBOOK",
        "AVANT-GARDE", "SYMBOL", "USER1", "USER2", "USER3", "USER4", "USER5", "USER6", "USER7",
    };
    if (!text) return fallback;
    for (int i = 0; i < static_cast<int>(sizeof families / sizeof families[0]); ++i)
        if (resource_word_equals(text, families[i])) return i + 1;
    return fallback;
}

int parse_font_style_resource(const char* text, int fallback) {
    static const char* const styles[] = {"NORMAL", "BOLD", "ITALIC", "BOLD-ITALIC"};
    if (!text) return fallback;
    for (int i = 0; i < 4; ++i)
        if (resource_word_equals(text, styles[i])) return i + 1;
    return fallback;
}

int parse_font_size_resource(const char* text, int fallback) {
    // Text without a leading number is not caught here: strtol gives 0 for it, so it ends as step
    // 1, not as the fallback.
    if (!text || *text == 'd' || *text == 'D') return fallback;
    long points = strtol(text, nullptr, 10);
    if (points <= 9) return 1;
    if (points <= 11) return 2;
    // The first limit that holds wins, so 12 and 13 points both give step 3.
    if (points <= 13) return 3;
    if (points <= 15) return 4;
    if (points <= 19) return 5;
    return 6;
}

int parse_export_type_resource(const char* text) {
    if (!text) return 0;
    if (resource_word_equals(text, "TEXT") || resource_word_equals(text, "TXT")) return 0;
    if (resource_word_equals(text, "CELLS") || resource_word_equals(text, "CELL") || resource_word_equals(text, "QC3"))
        return 1;
    if (resource_word_equals(text, "TSV")) return 2;
    if (resource_word_equals(text, "CSV")) return 3;
    if (resource_word_equals(text, "LATEX")) return 4;
    if (resource_word_equals(text, "HTML")) return 5;
    return 0;
}

void set_palette_color(int, int number, int red, int green, int blue) {
    // A number outside the table is dropped, whereas palette_color answers such a number with
    // colour 0.
    if (number < 0 || number >= PALETTE_COLORS) return;
    g_store_red[number] = red;
    g_store_green[number] = green;
    g_store_blue[number] = blue;
}

void palette_color(int, int number, int* red, int* green, int* blue) {
    if (number < 0 || number >= PALETTE_COLORS) number = 0;
    *red = g_store_red[number];
    *green = g_store_green[number];
    *blue = g_store_blue[number];
}

unsigned long color_index_pixel(int number) {
    if (const auto service = installed_view_services().color_index_pixel) return service(number);
    // Entry 0 stands in for every number outside 1..63.
    return number >= 1 && number <= 63 ? g_settings.palette[number] : g_settings.palette[0];
}

void palette_rgb(unsigned short table[PALETTE_COLORS][3]) {
    if (const auto service = installed_view_services().palette_rgb) return service(table);
    // The size is taken from the constant because table is a pointer here; the caller must supply
    // all PALETTE_COLORS rows.
    memcpy(table, fallback_palette_rgb, sizeof fallback_palette_rgb);
}
