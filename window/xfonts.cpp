/*
 * Resolves family, style and size codes, each counted from 1, to X fonts and to font sets, and
 * measures and draws text with them. load_font and load_font_set clamp the codes, look in their
 * caches, split the encoding lists on first use and then run a resolver that tries name patterns,
 * a fallback size or family, and last the fixed font. Results stay cached as long as the program
 * runs, so names and sizes have to be set before the first load of a triple to affect it. Text for
 * a font set is first converted to the locale's encoding.
 */
#include "window/xfonts.h"

#include <X11/Intrinsic.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "window/main.h"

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
    // Not positive for a step without a size of its own; the resolvers then skip the name patterns
    // and go straight to the fallback.
    int points;
    // A step that names itself has no other size to fall back to; the resolvers then look at the
    // fallback family.
    int fallback;
};
// Steps 1 to 6 name themselves. Steps 7 and 8 have no size until set_user_font_size gives them
// one; until then they resolve as step 3 (12 points) and step 1 (8 points).
FontSizeEntry g_sizes[FONT_SIZE_COUNT + 1] = {
    {-1, 0}, {8, 1}, {10, 2}, {12, 3}, {14, 4}, {18, 5}, {24, 6}, {-1, 3}, {-1, 1},
};

// Codes count from 1 and the arrays from 0, so a code is used as an index only after subtracting
// 1.
bool valid_entry(int family, int style) {
    return family >= 1 && family <= FONT_FAMILY_COUNT && style >= 1 && style <= FONT_STYLE_COUNT;
}

// A code out of range becomes 1, not the nearest limit: with a highest value of 4, both 0 and 99
// give 1.
int clamp_code(int value, int highest) { return value >= 1 && value <= highest ? value : 1; }

// ---- default encodings and default font names ----

char* g_encodings[DEFAULT_ENCODING_COUNT];
// Slot k belongs with g_encodings[k]: font_set_pattern_list joins the two into one pattern.
char* g_font_names[DEFAULT_ENCODING_COUNT];
int g_encoding_count = 0;
int g_font_name_count = 0;
// While this is false, the loaders and needs_font_set split the lists themselves; the plain
// accessors do not and return what is there.
bool g_encodings_built = false;

// Copies the text of [start, end), with every "%d" replaced by the number
// when replace is set.
char* expand_item(const char* start, const char* end, bool replace, int number) {
    // Wide enough for any 32-bit number, which takes at most 11 characters with its sign.
    char digits[16];
    int digit_count = snprintf(digits, sizeof digits, "%d", number);
    size_t size = 1;
    for (const char* p = start; p < end; ++p) {
        // This loop sizes the buffer, so its test must stay the same as in the copying loop below.
        // For "iso8859-%d" and 1 it counts 8 + 1 characters and the terminator, 10 bytes. Checking
        // p + 1 against end keeps a "%" at the end of an item from pairing with text beyond it.
        if (replace && p + 1 < end && p[0] == '%' && p[1] == 'd') {
            size += static_cast<size_t>(digit_count);
            ++p;
        } else {
            ++size;
        }
    }
    char* copy = static_cast<char*>(QLmalloc(size));
    char* out = copy;
    for (const char* p = start; p < end; ++p) {
        if (replace && p + 1 < end && p[0] == '%' && p[1] == 'd') {
            memcpy(out, digits, static_cast<size_t>(digit_count));
            out += digit_count;
            ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    return copy;
}

// Splits a list at "," and ";" into at most DEFAULT_ENCODING_COUNT items
// (the rest is ignored); blanks around an item are dropped. With
// replace_number, "%d" in an item becomes the current character set number.
int split_list(const char* list, char** items, bool replace_number) {
    // Frees the previous items, so the lists can be split again at any time; pointers obtained
    // earlier from default_encoding or default_font_name are invalid afterwards.
    for (int k = 0; k < DEFAULT_ENCODING_COUNT; ++k) {
        QLfree(items[k]);
        items[k] = nullptr;
    }
    int count = 0;
    const char* p = list ? list : "";
    while (*p && count < DEFAULT_ENCODING_COUNT) {
        const char* end = p + strcspn(p, ",;");
        const char* first = p;
        const char* last = end;
        while (first < last && (*first == ' ' || *first == '\t')) ++first;
        while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
        // An empty item takes no slot and later ones move up: "a,,b" gives a in slot 0 and b in
        // slot 1. That matters for the pairing of names and encodings by slot.
        if (last > first) {
            items[count++] = expand_item(first, last, replace_number, current_charset());
        }
        p = *end ? end + 1 : end;
    }
    return count;
}

// ---- caches ----

XFontStruct* g_font_cache[FONT_FAMILY_COUNT][FONT_STYLE_COUNT][FONT_SIZE_COUNT];
// Null in either cache means not resolved yet. Several slots may hold the same font or set, since
// a fallback's result is stored for each triple on the way, so a slot cannot be freed on its own.
XFontSet g_font_set_cache[FONT_FAMILY_COUNT][FONT_STYLE_COUNT][FONT_SIZE_COUNT];
// Triples being resolved: a chain of family fallbacks that comes back to one
// of them ends there instead of recursing for ever.
bool g_font_busy[FONT_FAMILY_COUNT][FONT_STYLE_COUNT][FONT_SIZE_COUNT];
bool g_font_set_busy[FONT_FAMILY_COUNT][FONT_STYLE_COUNT][FONT_SIZE_COUNT];
XFontStruct* g_fixed_font = nullptr;
XFontSet g_fixed_font_set = nullptr;
// The last pattern tried, for the report when nothing loads.
char* g_last_pattern = nullptr;

// Null until there is a top-level shell; the loaders then return null without touching their
// caches.
Display* font_display() {
    Widget top = top_level_shell();
    return top ? XtDisplay(top) : nullptr;
}

// Keeps a copy, because the callers free their pattern right after trying it.
void remember_pattern(const char* pattern) {
    QLfree(g_last_pattern);
    g_last_pattern = duplicate_string(pattern);
}

// A new text from a printf-style format.
char* format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs a copy taken before it.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    size_t size = static_cast<size_t>(length > 0 ? length : 0) + 1;
    char* text = static_cast<char*>(QLmalloc(size));
    vsnprintf(text, size, format, again);
    va_end(again);
    return text;
}

XFontStruct* fixed_font(Display* display) {
    if (!g_fixed_font) g_fixed_font = XLoadQueryFont(display, "fixed");
    // A server without "fixed" still has the font of its default GC.
    if (!g_fixed_font) g_fixed_font = XQueryFont(display, XGContextFromGC(DefaultGC(display, DefaultScreen(display))));
    return g_fixed_font;
}

XFontSet create_font_set(Display* display, const char* pattern_list) {
    char** missing = nullptr;
    int missing_count = 0;
    // This string belongs to the font set and must not be freed, unlike the list of missing
    // character sets.
    char* default_string = nullptr;
    XFontSet set = XCreateFontSet(display, pattern_list, &missing, &missing_count, &default_string);
    // Character sets without a font are drawn with the default string; that
    // is no failure.
    if (missing) XFreeStringList(missing);
    return set;
}

XFontSet fixed_font_set(Display* display) {
    if (!g_fixed_font_set) g_fixed_font_set = create_font_set(display, "fixed");
    // One wildcard for each of the 14 fields of a full font name, so any font with such a name can
    // match.
    if (!g_fixed_font_set) g_fixed_font_set = create_font_set(display, "-*-*-*-*-*-*-*-*-*-*-*-*-*-*");
    return g_fixed_font_set;
}

// The encoding of the first pattern of a name: the family's own, else
// default encoding 0, else any.
const char* entry_encoding(const FontTableEntry& entry) {
    if (entry.encoding) return entry.encoding;
    return g_encoding_count > 0 ? g_encodings[0] : "*";
}

// Calls try_one with each "/"-separated name of the entry until it gives a
// result.
template <typename Result, typename Try>
Result try_each_name(const FontTableEntry& entry, Try try_one) {
    // The names must not be null: the resolvers send an entry without names to the fixed font
    // before they get here.
    const char* names = entry.names;
    while (*names) {
        size_t length = strcspn(names, "/");
        // Empty parts, as in "a//b" or after a trailing slash, are passed over.
        if (length > 0) {
            char* name = static_cast<char*>(QLmalloc(length + 1));
            memcpy(name, names, length);
            name[length] = '\0';
            Result result = try_one(name);
            QLfree(name);
            if (result) return result;
        }
        names += length;
        if (*names == '/') ++names;
    }
    return Result{};
}

XFontStruct* try_font_names(Display* display, const FontTableEntry& entry, int decipoints) {
    return try_each_name<XFontStruct*>(entry, [&](const char* name) -> XFontStruct* {
        // At 12 points, with the encoding iso8859-1, the first courier entry gives
        // "-adobe-courier-medium-r-normal--*-120-*-*-*-*-iso8859-1". The name fills the first five
        // fields, and the size is in tenths of a point, hence the callers' points * 10.
        char* pattern = format_text("-%s--*-%d-*-*-*-*-%s", name, decipoints, entry_encoding(entry));
        remember_pattern(pattern);
        XFontStruct* font = XLoadQueryFont(display, pattern);
        QLfree(pattern);
        if (font) return font;
        // The second try leaves the encoding open, so the right face and size in another encoding
        // comes before any other size or family.
        pattern = format_text("-%s--*-%d-*-*-*-*-*", name, decipoints);
        remember_pattern(pattern);
        font = XLoadQueryFont(display, pattern);
        QLfree(pattern);
        return font;
    });
}

// The base pattern followed by one entry per default font name k = 1..3
// that has a default encoding k.
char* font_set_pattern_list(const char* name, int decipoints, const char* encoding) {
    char* list = format_text("-%s--*-%d-*-*-*-*-%s", name, decipoints, encoding);
    // Slot 0 of the font names is not used here, so a list with a single name adds nothing.
    if (g_font_name_count < 2 || !g_font_names[1]) return list;
    // Stops at the first slot that lacks a name or an encoding: two names and three encodings add
    // just the pattern of slot 1.
    for (int k = 1; k < DEFAULT_ENCODING_COUNT && g_font_names[k] && g_encodings[k]; ++k) {
        char* longer = format_text("%s,-%s--*-%d-*-*-*-*-%s", list, g_font_names[k], decipoints, g_encodings[k]);
        // The old list is an argument of the longer one, so it can go only after that has been
        // built.
        QLfree(list);
        list = longer;
    }
    return list;
}

XFontSet try_font_set_names(Display* display, const FontTableEntry& entry, int decipoints) {
    return try_each_name<XFontSet>(entry, [&](const char* name) -> XFontSet {
        // Only the encoding of the base pattern is relaxed on the second round; the added default
        // fonts keep theirs.
        for (const char* encoding : {entry_encoding(entry), "*"}) {
            char* list = font_set_pattern_list(name, decipoints, encoding);
            remember_pattern(list);
            XFontSet set = create_font_set(display, list);
            QLfree(list);
            if (set) return set;
        }
        return nullptr;
    });
}

// Names the last pattern tried, which after a fallback is that of the other size or family rather
// than of the triple first asked for.
void report_missing_font() {
    report_error(0, 50, REPORT_STDERR, "", BAD_FONT, g_last_pattern ? g_last_pattern : "");
}

// Steps of both loaders for one triple; null only when the triple is
// already being resolved further up (a fallback cycle).
XFontStruct* resolve_font(Display* display, int family, int style, int size) {
    // The codes must already be in range. The reference stays valid through the recursion because
    // the cache is a fixed array.
    XFontStruct*& cached = g_font_cache[family - 1][style - 1][size - 1];
    if (cached) return cached;
    bool& busy = g_font_busy[family - 1][style - 1][size - 1];
    if (busy) return nullptr;
    busy = true;
    const FontTableEntry& entry = g_fonts[family - 1][style - 1];
    XFontStruct* result = nullptr;
    // An entry without names goes to the fixed font at once, with no report and no use of its
    // fallback family.
    if (!entry.names) {
        result = fixed_font(display);
    } else {
        int points = g_sizes[size].points;
        if (points > 0) result = try_font_names(display, entry, points * 10);
        int fallback_size = g_sizes[size].fallback;
        int fallback_family = entry.fallback_family;
        // A fallback size comes before a fallback family, and one call follows only one of them.
        // Family 4 at step 7 with no user size goes to step 3; if its names fail there and
        // fontFallbacks is on, that call goes on to family 2 at step 3. The font found is then
        // cached for all three triples.
        if (!result && fallback_size != size && fallback_size >= 1 && fallback_size <= FONT_SIZE_COUNT) {
            result = resolve_font(display, family, style, fallback_size);
        } else if (!result && settings_record()->fontFallbacks && fallback_family >= 1 &&
                   fallback_family <= FONT_FAMILY_COUNT && fallback_family != family) {
            result = resolve_font(display, fallback_family, style, size);
        }
        // A nested call ends in the fixed font itself, so a null here means that there was no
        // fallback or that it led into a cycle. If families 9 and 10 name each other, the inner
        // call for 9 gives null, 10 reports and takes the fixed font, and 9 inherits it.
        if (!result) {
            report_missing_font();
            result = fixed_font(display);
        }
    }
    busy = false;
    // Caching the substitute as well keeps the same failure from being searched for and reported
    // on the next request.
    cached = result;
    return result;
}

// Takes the same steps in the same order as resolve_font, with its own cache and busy flags, so
// that both follow the same fallback rules for a triple. A change to the order in one belongs in
// the other too.
XFontSet resolve_font_set(Display* display, int family, int style, int size) {
    XFontSet& cached = g_font_set_cache[family - 1][style - 1][size - 1];
    if (cached) return cached;
    bool& busy = g_font_set_busy[family - 1][style - 1][size - 1];
    if (busy) return nullptr;
    busy = true;
    const FontTableEntry& entry = g_fonts[family - 1][style - 1];
    XFontSet result = nullptr;
    if (!entry.names) {
        result = fixed_font_set(display);
    } else {
        int points = g_sizes[size].points;
        if (points > 0) result = try_font_set_names(display, entry, points * 10);
        int fallback_size = g_sizes[size].fallback;
        int fallback_family = entry.fallback_family;
        if (!result && fallback_size != size && fallback_size >= 1 && fallback_size <= FONT_SIZE_COUNT) {
            result = resolve_font_set(display, family, style, fallback_size);
        } else if (!result && settings_record()->fontFallbacks && fallback_family >= 1 &&
                   fallback_family <= FONT_FAMILY_COUNT && fallback_family != family) {
            result = resolve_font_set(display, fallback_family, style, size);
        }
        if (!result) {
            report_missing_font();
            result = fixed_font_set(display);
        }
    }
    busy = false;
    cached = result;
    return result;
}

// The lines of a text one at a time: start and length of each.
template <typename Visit>
void for_each_line(const char* text, Visit visit) {
    // Null counts as an empty text, and an empty text is still one line. A final line break opens
    // another, empty line: "ab\ncde\n" is visited with lengths 2, 3 and 0.
    const char* line = text ? text : "";
    for (;;) {
        const char* end = strchr(line, '\n');
        int length = static_cast<int>(end ? end - line : static_cast<long>(strlen(line)));
        // The line is not terminated at its length, so visitors have to go by the length.
        visit(line, length);
        if (!end) break;
        line = end + 1;
    }
}

// The length is in bytes of the text as passed in, before any conversion to the locale.
int longest_line_length(const char* text) {
    int longest = 0;
    for_each_line(text, [&](const char*, int length) {
        if (length > longest) longest = length;
    });
    return longest;
}

}  // namespace

// Replaces the names and the fallback family but leaves the entry's encoding: new names for the
// symbol family are still tried with adobe-fontspecific first.
void set_font_family_names(int family, int style, const char* names, int fallback_family) {
    if (!valid_entry(family, style)) return;
    FontTableEntry& entry = g_fonts[family - 1][style - 1];
    // Copied before the old names are freed, so the caller may pass the entry's current text.
    char* copy = duplicate_string(names);
    // The built-in names are string literals; just the copies made here may be freed.
    if (entry.names_owned) QLfree(const_cast<char*>(entry.names));
    entry.names = copy;
    entry.names_owned = copy != nullptr;
    entry.fallback_family = fallback_family;
}

void set_user_font_size(int size, int points) {
    // Steps 1 to 6 are fixed, and the search below relies on their sizes rising.
    if (size != 7 && size != 8) return;
    g_sizes[size].points = points;
    int fallback = 1;
    // The last step that is not larger wins: 16 points falls back to step 4 (14 points), 30 to
    // step 6 (24), and anything below 8 stays at step 1.
    for (int step = 1; step <= 6; ++step)
        if (g_sizes[step].points <= points) fallback = step;
    g_sizes[size].fallback = fallback;
}

const FontTableEntry* font_table_entry(int family, int style) {
    return valid_entry(family, style) ? &g_fonts[family - 1][style - 1] : nullptr;
}

int font_point_size(int size) { return size >= 1 && size <= FONT_SIZE_COUNT ? g_sizes[size].points : -1; }

// A step out of range is its own fallback, the same sign for "no other size" that the table uses.
int fallback_font_size(int size) { return size >= 1 && size <= FONT_SIZE_COUNT ? g_sizes[size].fallback : size; }

void expand_font_encodings() {
    const Settings* settings = settings_record();
    // The number of the character set is written into the items here, so after a change of set the
    // lists keep the old number until this runs again. Font names are split without that
    // replacement.
    g_encoding_count = split_list(settings->defaultFontEncodings, g_encodings, true);
    g_font_name_count = split_list(settings->defaultFontNames, g_font_names, false);
    g_encodings_built = true;
}

int default_encoding_count() { return g_encoding_count; }

// Slots beyond the number of items found are null, as are all of them before the lists are first
// split.
const char* default_encoding(int k) { return k >= 0 && k < DEFAULT_ENCODING_COUNT ? g_encodings[k] : nullptr; }

const char* default_font_name(int k) { return k >= 0 && k < DEFAULT_ENCODING_COUNT ? g_font_names[k] : nullptr; }

XFontStruct* load_font(int family, int style, int size) {
    family = clamp_code(family, FONT_FAMILY_COUNT);
    style = clamp_code(style, FONT_STYLE_COUNT);
    size = clamp_code(size, FONT_SIZE_COUNT);
    // The cache is asked first, so a font already resolved needs neither the display nor the
    // encoding lists.
    if (XFontStruct* cached = g_font_cache[family - 1][style - 1][size - 1]) return cached;
    Display* display = font_display();
    if (!display) return nullptr;
    if (!g_encodings_built) expand_font_encodings();
    return resolve_font(display, family, style, size);
}

XFontSet load_font_set(int family, int style, int size) {
    family = clamp_code(family, FONT_FAMILY_COUNT);
    style = clamp_code(style, FONT_STYLE_COUNT);
    size = clamp_code(size, FONT_SIZE_COUNT);
    if (XFontSet cached = g_font_set_cache[family - 1][style - 1][size - 1]) return cached;
    Display* display = font_display();
    if (!display) return nullptr;
    if (!g_encodings_built) expand_font_encodings();
    return resolve_font_set(display, family, style, size);
}

// A family with its own encoding needs no set; the others do as soon as there are two default
// encodings. The size plays no part. Codes out of range answer 0 here, although the loaders would
// take them as 1.
int needs_font_set(int family, int style, int) {
    if (!valid_entry(family, style)) return 0;
    if (!g_encodings_built) expand_font_encodings();
    if (g_fonts[family - 1][style - 1].encoding) return 0;
    return g_encoding_count >= 2 ? 1 : 0;
}

// Depends on the locale alone, not on the default encodings that decide needs_font_set.
bool widgets_need_font_sets() { return !locale_is_charset(); }

namespace {

// The text as a font set reads it: the locale's, converted from the set's
// unless it is plain ASCII or the locale's encoding is the set's.
const char* locale_form(const char* text, int* length, std::string* buffer) {
    // The result points either to the caller's text or into the buffer, so the buffer must live
    // until the drawing or measuring call is done. The length is updated with it: an e with an
    // acute accent is one byte in ISO 8859-1 but two in a UTF-8 locale.
    if (*length <= 0 || is_ascii_text(text, *length) || locale_is_charset()) return text;
    charset_to_locale(std::string_view(text, static_cast<size_t>(*length)), buffer);
    *length = static_cast<int>(buffer->size());
    return buffer->c_str();
}

}  // namespace

int font_set_escapement(XFontSet font_set, const char* text, int length) {
    if (!font_set || length <= 0) return 0;
    std::string buffer;
    const char* shown = locale_form(text, &length, &buffer);
    return XmbTextEscapement(font_set, shown, length);
}

int font_set_extents(XFontSet font_set, const char* text, int length, XRectangle* ink, XRectangle* logical) {
    *ink = *logical = XRectangle{0, 0, 0, 0};
    if (!font_set || length <= 0) return 0;
    std::string buffer;
    const char* shown = locale_form(text, &length, &buffer);
    return XmbTextExtents(font_set, shown, length, ink, logical);
}

// The point x, y is the origin on the baseline, not the upper left corner of the text.
void draw_font_set_text(Display* display, Drawable drawable, XFontSet font_set, GC gc, int x, int y,
                        const char* text, int length) {
    if (!font_set || length <= 0) return;
    std::string buffer;
    const char* shown = locale_form(text, &length, &buffer);
    XmbDrawString(display, drawable, font_set, gc, x, y, shown, length);
}

// Finds a single font that can replace the set for ASCII text, or gives null when there is none of
// equal widths. Null answers are remembered too, so the comparison, which needs the display, runs
// once per set.
XFontStruct* font_set_ascii_font(XFontSet font_set) {
    // Font sets live as long as the program: a short list of those seen.
    static std::vector<std::pair<XFontSet, XFontStruct*>> known;
    if (!font_set) return nullptr;
    for (const auto& [set, font] : known)
        if (set == font_set) return font;
    // The set's own font structures may not be loaded yet (the library
    // loads them on first use): its first font is loaded again by name.
    XFontStruct** fonts = nullptr;
    char** names = nullptr;
    XFontStruct* ascii = nullptr;
    Display* display = font_display();
    // The names belong to the font set and must not be freed.
    if (display && XFontsOfFontSet(font_set, &fonts, &names) > 0 && names[0])
        ascii = XLoadQueryFont(display, names[0]);
    // Compares the 95 printable characters from 0x20 to 0x7E one by one. A single differing width
    // rejects the font, because text measured with the one and drawn with the other would no
    // longer line up.
    for (int c = 0x20; ascii && c < 0x7F; ++c) {
        const char character = static_cast<char>(c);
        if (XmbTextEscapement(font_set, &character, 1) != XTextWidth(ascii, &character, 1)) {
            XFreeFont(display, ascii);
            ascii = nullptr;
        }
    }
    known.emplace_back(font_set, ascii);
    return ascii;
}

bool is_ascii_text(const char* text, int length) {
    // An empty text passes, and so do control characters: the test is just for bytes from 0x80 up.
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

void font_text_extents(XFontStruct* font, const char* text, int* lines, int* widest, int* height) {
    int count = 0, width = 0;
    for_each_line(text, [&](const char* line, int length) {
        ++count;
        // Without a font the lines are still counted, and the width and height come out as 0. With
        // ascent 10 and descent 3, two lines are 26 high.
        int line_width = font ? XTextWidth(font, line, length) : 0;
        if (line_width > width) width = line_width;
    });
    *lines = count;
    *widest = width;
    *height = font ? count * (font->ascent + font->descent) : 0;
}

void font_set_text_extents(XFontSet font_set, const char* text, int* lines, int* widest, int* height, int* ascent,
                           int* descent) {
    int count = 0, width = 0, total = 0, above = 0, below = 0;
    for_each_line(text, [&](const char* line, int length) {
        ++count;
        if (!font_set) return;
        XRectangle ink, logical;
        int escapement = font_set_extents(font_set, line, length, &ink, &logical);
        if (escapement > width) width = escapement;
        total += logical.height;
        // The logical rectangle is relative to the baseline, with y negative above it: y = -11 and
        // height 14 give 11 above and 3 below. The two maxima may come from different lines.
        if (-logical.y > above) above = -logical.y;
        if (logical.height + logical.y > below) below = logical.height + logical.y;
    });
    *lines = count;
    *widest = width;
    *height = total;
    *ascent = above;
    *descent = below;
}

// Measures text set with its characters below one another, each line a column. With a widest
// character of 8, ascent 10 and descent 3, "ab\ncde" takes 2 * 8 = 16 in width and 3 * 13 = 39 in
// height.
void font_stacked_text_extents(XFontStruct* font, const char* text, int* lines, int* width, int* height) {
    *lines = count_lines(text ? text : "");
    *width = font ? *lines * font->max_bounds.width : 0;
    *height = font ? longest_line_length(text) * (font->ascent + font->descent) : 0;
}

// Takes each maximum on its own, so width, ascent and descent may come from different fonts of the
// set. The arrays of fonts and names belong to the set and are not freed.
void font_set_max_bounds(XFontSet font_set, int* width, int* ascent, int* descent) {
    *width = *ascent = *descent = 0;
    if (!font_set) return;
    XFontStruct** fonts = nullptr;
    char** names = nullptr;
    int count = XFontsOfFontSet(font_set, &fonts, &names);
    for (int i = 0; i < count; ++i) {
        if (fonts[i]->max_bounds.width > *width) *width = fonts[i]->max_bounds.width;
        if (fonts[i]->ascent > *ascent) *ascent = fonts[i]->ascent;
        if (fonts[i]->descent > *descent) *descent = fonts[i]->descent;
    }
}

void font_set_stacked_text_extents(XFontSet font_set, const char* text, int* lines, int* width, int* height,
                                   int* ascent, int* descent) {
    int character_width = 0;
    // Has to come first, as the height below is computed from the ascent and descent it stores.
    // For a null set they are 0, and so are the width and height, while the lines are still
    // counted.
    font_set_max_bounds(font_set, &character_width, ascent, descent);
    *lines = count_lines(text ? text : "");
    *width = *lines * character_width;
    *height = longest_line_length(text) * (*ascent + *descent);
}
