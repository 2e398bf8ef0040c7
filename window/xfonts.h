// Fonts of cells, headers, overlays and the help browser: the table of X font
// name prefixes per font family and style, the point sizes of the eight size
// steps, and the loaders that turn a (family, style, size step) triple into
// an X font or font set, with the size and family fallbacks, caching each
// result for the life of the program. Also the text measurers for both kinds
// of font.
#pragma once
#include <X11/Xlib.h>

constexpr int FONT_FAMILY_COUNT = 15;  // families 1..15
constexpr int FONT_STYLE_COUNT = 4;    // 1 normal, 2 bold, 3 italic, 4 bold italic
constexpr int FONT_SIZE_COUNT = 8;     // size steps 1..8 (7 and 8 are the user sizes)
constexpr int DEFAULT_ENCODING_COUNT = 4;  // at most four default encodings and default font names

// One family and style: X font name prefixes (foundry-family-weight-slant-
// setwidth) separated by "/", or null; the family's own charset registry and
// encoding, or null for the default encodings; the family tried when none of
// the names loads, 0 for none.
struct FontTableEntry {
    const char* names;
    const char* encoding;
    int fallback_family;
    bool names_owned;  // names is a copy made by set_font_family_names
};

// Stores a copy of the names and the fallback family for the family (1..15)
// and style (1..4); other numbers are ignored.
void set_font_family_names(int family, int style, const char* names, int fallback_family);
// For size step 7 or 8 only: stores the point size and makes the largest
// standard step (1..6) not above it the fallback, step 1 when all are larger.
void set_user_font_size(int size, int points);
// The table entry of a family 1..15 and style 1..4; null for other numbers.
const FontTableEntry* font_table_entry(int family, int style);
// Point size of a size step 1..8 (-1 for an unset user size and for other numbers).
int font_point_size(int size);
// The size step tried when no font of the step loads (the step itself for other numbers).
int fallback_font_size(int size);

// Builds the default encodings (resource defaultFontEncodings, "%d" replaced
// by the current character set's number) and the default font names
// (resource defaultFontNames) from the settings: up to four items each,
// separated by "," or ";". The loaders build them on first use; a later
// call rebuilds them from the settings as they are then.
void expand_font_encodings();
// Number of default encodings and default font names built so far, and
// item k (0..3) of each, null when there is none.
int default_encoding_count();
const char* default_encoding(int k);
const char* default_font_name(int k);

// The X font of a triple (family 1..15, style 1..4, size step 1..8), loaded on
// first use from the display of the top-level shell and then kept. A font that
// cannot be loaded falls back to the size's fallback step, then (setting
// fontFallbacks) to the family's fallback family, and finally to "fixed" after
// a "cannot get font" report on standard error. Never null while a display
// is open; numbers out of range are taken as 1.
XFontStruct* load_font(int family, int style, int size);
// The same for an X font set: the pattern list of a name adds one entry per
// configured default font name and encoding 1..3.
XFontSet load_font_set(int family, int style, int size);
// 1 when text in this family and style must be drawn with a font set: the
// family has no encoding of its own and a second default encoding is
// configured; else 0. The size step plays no part. Without a font set the
// set's bytes are drawn as they are in the set's own fonts (the default
// encoding "iso8859-%d"), whatever the locale.
int needs_font_set(int family, int style, int size = 0);
// Whether a text widget that shows a cell's font needs a font set: the
// widgets hold the locale's text, which only a font set draws when the
// locale's encoding is not the set's (a UTF-8 locale).
bool widgets_need_font_sets();
// Measuring and drawing the set's text with a font set, which reads the
// locale's text: the text is converted at the call (plain ASCII, and a
// locale whose encoding is the set's, go as they are). The length is in
// bytes of the set's text.
int font_set_escapement(XFontSet font_set, const char* text, int length);
int font_set_extents(XFontSet font_set, const char* text, int length, XRectangle* ink, XRectangle* logical);
void draw_font_set_text(Display* display, Drawable drawable, XFontSet font_set, GC gc, int x, int y,
                        const char* text, int length);
// The font of a font set that draws plain ASCII exactly as the set does
// (its first font, when the escapements of the printable ASCII characters
// agree), or null; known once per set. Drawing and measuring ASCII text
// with it spares the locale's converter on the painter's busiest path.
XFontStruct* font_set_ascii_font(XFontSet font_set);
// Whether the first length bytes of the text are all ASCII.
bool is_ascii_text(const char* text, int length);

// Extents of a text of lines separated by newlines. lines = 1 + the number of
// newlines; height = lines × (ascent + descent); widest = the widest line.
void font_text_extents(XFontStruct* font, const char* text, int* lines, int* widest, int* height);
// With a font set, from each line's logical extent: widest = the largest
// escapement, height = the sum of the lines' heights, ascent = the largest
// part above the baseline, descent = the largest part below it.
void font_set_text_extents(XFontSet font_set, const char* text, int* lines, int* widest, int* height, int* ascent,
                           int* descent);
// Text drawn one character under the other, each line a column: width =
// lines × the widest character, height = the character count of the longest
// line × (ascent + descent).
void font_stacked_text_extents(XFontStruct* font, const char* text, int* lines, int* width, int* height);
void font_set_stacked_text_extents(XFontSet font_set, const char* text, int* lines, int* width, int* height,
                                   int* ascent, int* descent);
// The largest character width, ascent and descent over the fonts of the set.
void font_set_max_bounds(XFontSet font_set, int* width, int* ascent, int* descent);
