#include "window/xfonts.h"

#include "model/qlalloc.h"
#include "model/qlstring.h"

namespace {

// The built-in table, replaced entry by entry from the resources.
FontTableEntry g_fonts[FONT_FAMILY_COUNT][FONT_STYLE_COUNT] = {
    {{"adobe-courier-medium-r-normal", nullptr, 0, false},
     {"adobe-courier-bold-r-normal", nullptr, 0, false},
     {"adobe-courier-medium-o-normal", nullptr, 0, false},
     {"adobe-courier-bold-o-normal", nullptr, 0, false}},
    {{"adobe-times-medium-r-normal", nullptr, 0, false},
     {"adobe-times-bold-r-normal", nullptr, 0, false},
     {"adobe-times-medium-i-normal", nullptr, 0, false},
     {"adobe-times-bold-i-normal", nullptr, 0, false}},
    {{"adobe-helvetica-medium-r-normal", nullptr, 0, false},
     {"adobe-helvetica-bold-r-normal", nullptr, 0, false},
     {"adobe-helvetica-medium-o-normal", nullptr, 0, false},
     {"adobe-helvetica-bold-o-normal", nullptr, 0, false}},
    {{"adobe-itc souvenir-light-r-normal", nullptr, 2, false},
     {"adobe-itc souvenir-demi-r-normal", nullptr, 2, false},
     {"adobe-itc souvenir-light-i-normal", nullptr, 2, false},
     {"adobe-itc souvenir-demi-i-normal", nullptr, 2, false}},
    {{"adobe-itc lubalin graph-book-r-normal", nullptr, 2, false},
     {"adobe-itc lubalin graph-demi-r-normal", nullptr, 2, false},
     {"adobe-itc lubalin graph-book-o-normal", nullptr, 2, false},
     {"adobe-itc lubalin graph-demi-o-normal", nullptr, 2, false}},
    {{"adobe-new century schoolbook-medium-r-normal", nullptr, 2, false},
     {"adobe-new century schoolbook-bold-r-normal", nullptr, 2, false},
     {"adobe-new century schoolbook-medium-i-normal", nullptr, 2, false},
     {"adobe-new century schoolbook-bold-i-normal", nullptr, 2, false}},
    {{"adobe-itc avant garde gothic-book-r-normal", nullptr, 3, false},
     {"adobe-itc avant garde gothic-demi-r-normal", nullptr, 3, false},
     {"adobe-itc avant garde gothic-book-o-normal", nullptr, 3, false},
     {"adobe-itc avant garde gothic-demi-o-normal", nullptr, 3, false}},
    {{"adobe-symbol-medium-r-normal", "adobe-fontspecific", 0, false},
     {"adobe-symbol-medium-r-normal", "adobe-fontspecific", 0, false},
     {"adobe-symbol-medium-r-normal", "adobe-fontspecific", 0, false},
     {"adobe-symbol-medium-r-normal", "adobe-fontspecific", 0, false}},
    // The user families have no names until the resources give them.
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
    {{nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}, {nullptr, nullptr, 1, false}},
};

// Point size and fallback step of the size steps 1..8 (index 0 unused).
struct FontSizeEntry {
    int points;
    int fallback;
};
FontSizeEntry g_sizes[FONT_SIZE_COUNT + 1] = {
    {-1, 0}, {8, 1}, {10, 2}, {12, 3}, {14, 4}, {18, 5}, {24, 6}, {-1, 3}, {-1, 1},
};

bool valid_entry(int family, int style) {
    return family >= 1 && family <= FONT_FAMILY_COUNT && style >= 1 && style <= FONT_STYLE_COUNT;
}

}  // namespace

void set_font_family_names(int family, int style, const char* names, int fallback_family) {
    if (!valid_entry(family, style)) return;
    FontTableEntry& entry = g_fonts[family - 1][style - 1];
    char* copy = duplicate_string(names);
    if (entry.names_owned) QLfree(const_cast<char*>(entry.names));
    entry.names = copy;
    entry.names_owned = copy != nullptr;
    entry.fallback_family = fallback_family;
}

void set_user_font_size(int size, int points) {
    if (size != 7 && size != 8) return;
    g_sizes[size].points = points;
    int fallback = 1;
    for (int step = 1; step <= 6; ++step)
        if (g_sizes[step].points <= points) fallback = step;
    g_sizes[size].fallback = fallback;
}

const FontTableEntry* font_table_entry(int family, int style) {
    return valid_entry(family, style) ? &g_fonts[family - 1][style - 1] : nullptr;
}

int font_point_size(int size) { return size >= 1 && size <= FONT_SIZE_COUNT ? g_sizes[size].points : -1; }

int fallback_font_size(int size) { return size >= 1 && size <= FONT_SIZE_COUNT ? g_sizes[size].fallback : size; }
