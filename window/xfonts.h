// Fonts of cells, headers, overlays and the help browser: the table of X font
// name prefixes per font family and style, and the point sizes of the eight
// size steps. The settings reader replaces table entries from the resources;
// the font loader builds full X font names from them.
#pragma once

constexpr int FONT_FAMILY_COUNT = 15;  // families 1..15
constexpr int FONT_STYLE_COUNT = 4;    // 1 normal, 2 bold, 3 italic, 4 bold italic
constexpr int FONT_SIZE_COUNT = 8;     // size steps 1..8 (7 and 8 are the user sizes)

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
