// Font metrics of the PostScript output: the metrics store behind the
// driver's slots 52 to 59 (29 built-in fonts, ids 1..29, and up to 28 user
// fonts, ids 30..57), the font table that turns a family, weight and slant
// into a font id, the ISO Latin-1 vector the printed fonts are re-encoded
// to, and the reader of Adobe Font Metrics (AFM) files.
#pragma once
#include <cstdint>
#include <cstdio>

struct OutputDriver;

constexpr int FONT_NAME_SIZE = 64;  // 63 characters and the terminator

// One font's metrics, in thousandths of the font size; widths by the ISO
// Latin-1 code of the re-encoded font (0 where the font has no glyph).
struct FontMetrics {
    char name[FONT_NAME_SIZE];  // PostScript font name
    int16_t ascent;
    int16_t descent;  // negative below the baseline
    int16_t widths[256];
};

constexpr int BUILTIN_FONT_COUNT = 29;
constexpr int FONT_ID_COUNT = 58;  // id 0 has no metrics
constexpr int FIRST_USER_FONT_ID = 30;
constexpr int SYMBOL_FONT_ID = 29;

// The published metrics of the built-in fonts, ids 1..29 in order (made by
// output/tools/make_font_tables from the installed AFM files).
extern const FontMetrics builtin_font_metrics[BUILTIN_FONT_COUNT];

// The glyph name at a code of the re-encoding vector: ISO Latin-1 with
// emdash, endash, quotedblleft and quotedblright at codes 2, 3, 22 and 23;
// ".notdef" where there is no glyph.
const char* iso_latin1_glyph(int code);

// Per font id: the short name used in font keys, the flags of the Symbol
// font, and the underline and strike-through placement.
struct FontTypography {
    const char* short_name;
    bool no_reencoding;
    bool no_style_suffix;
    int underline_position, underline_thickness, second_underline_offset;
    int strike_position, strike_thickness;
};
const FontTypography* font_typography(int id);
// The three-letter names of weight codes 0..10 and slants 0..1; empty
// outside them.
const char* font_weight_name(int weight);
const char* font_slant_name(int slant);

// The metrics store (the driver's slots 52 to 59). Setters take ids 1..57
// and allocate a zeroed record for an id that has none.
void reset_font_metrics_store();
int lookup_font_id(int* id, const char* family, int weight, int slant);
void set_font_name(int id, const char* name);
void set_font_ascent(int id, int value);
void set_font_descent(int id, int value);
void set_char_width(int id, int character, int width);
FontMetrics* font_metrics(int id, FontMetrics** record);
int font_metrics_ascent(int id, int* value);
int font_metrics_descent(int id, int* value);

// What an AFM file gives, before it goes into the store.
struct AfmMetrics {
    char name[FONT_NAME_SIZE];  // the FontName, cut to 63 characters
    bool has_name;
    bool has_ascent, has_descent;  // an Ascender or Descender line was read
    bool has_boxes;                // some character had a bounding box
    int ascent, descent;           // after the bounding-box rule
    bool has_width[256];
    int16_t widths[256];
};

// Where a character line's width goes: to the codes of its glyph name in the
// re-encoding vector (fonts that are re-encoded), or to the code the file
// gives it (fonts printed in their own encoding).
enum class AfmCodes { by_glyph_name, by_file_code };

// Reads AFM text. Unknown keys are skipped line by line; a line without a
// number where one is needed is ignored; names and lines of any length are
// cut, never overrun. An ascent or descent that is still 0 at the end
// becomes the highest top or lowest bottom of the characters read.
void parse_afm(FILE* file, AfmCodes codes, AfmMetrics* out);

// The user font families: names of families 1..15, and the weight and slant
// of styles 0..4.
const char* font_family_name(int family);
int font_style_weight(int style);
int font_style_slant(int style);
// Reads the AFM file of user family 9..15, style 1..4, into the driver's
// store under the font id of (family name, weight, slant); the metrics record
// read, or null (family or style out of range, file unreadable, nothing in
// it).
FontMetrics* read_afm_file(const OutputDriver* driver, int family, int style, const char* path);
