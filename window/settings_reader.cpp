/*
 * Fills the settings record from the X resource database in one ordered pass. read_settings builds
 * a Reader for the display, and its helpers fetch text through resource_value and turn it into
 * numbers, letter codes, pixels or kept copies, with a default or a clamp for unset and odd input.
 * The order matters: the palette size is stored before the palette is read, and the character set
 * is selected before fractions are parsed. Colours beyond the dialog colours are resolved later by
 * window_color_index_pixel, and window_palette_rgb caches a separate RGB table that each full
 * read_settings pass marks stale.
 */
#include "window/settings_reader.h"

#include <X11/Xresource.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/option_menus.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "output/ps_driver.h"
#include "window/graph_defaults.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

namespace {

// Every text the reader stores stays allocated (and reachable from here) for
// the whole run, also when a later read replaces it: other parts may keep a
// settings text without copying it.
char** g_kept_texts = nullptr;
// Entries 0 to g_kept_count - 1 are in use, and g_kept_capacity is the number of slots allocated;
// the count never exceeds the capacity.
int g_kept_count = 0;
int g_kept_capacity = 0;

// The palette RGB table, filled from the resources on first use.
unsigned short g_palette_rgb[PALETTE_COLORS][3];
// While false, the next window_palette_rgb call rebuilds the table; while true, it just copies it
// out.
bool g_palette_rgb_read = false;


// Returns a fresh allocated copy, with null turned into the empty text, so a kept field is not
// null. Equal texts are not shared; each call adds an entry.
char* keep_text(const char* text) {
    char* copy = QLstrdup(text ? text : "");
    if (g_kept_count == g_kept_capacity) {
        // The array starts at 256 slots and doubles, so the 257th text grows it to 512. Growth may
        // move the array of pointers but not the texts themselves, so pointers handed out earlier
        // stay valid.
        g_kept_capacity = g_kept_capacity ? g_kept_capacity * 2 : 256;
        g_kept_texts = static_cast<char**>(QLrealloc(g_kept_texts, sizeof(char*) * static_cast<size_t>(g_kept_capacity)));
    }
    g_kept_texts[g_kept_count++] = copy;
    return copy;
}

// The empty text counts as blank too, which is how an unset resource ends up treated like one
// holding just spaces.
bool only_blanks(const char* text) {
    for (; *text; ++text)
        if (!isspace(static_cast<unsigned char>(*text))) return false;
    return true;
}

// Needs low <= high; values inside the range, limits included, pass unchanged.
long clamp_long(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

// A decimal integer as strtol reads it (leading blanks and a sign, no digits 0).
long number_value(const char* text) { return text ? strtol(text, nullptr, 10) : 0; }

// The first character alone decides, so "Landscape" and "L" give the same letter. The cast keeps
// characters above 127 from turning negative where char is signed.
int letter_of(const char* text) { return text ? resource_upper(static_cast<unsigned char>(*text)) : 0; }

// The reader's view of one display: every lookup under "Qllite4", unset
// resources read as the empty text unless a reader says otherwise.
struct Reader {
    // Borrowed, not owned. A null display makes each lookup return its fallback, because
    // resource_value finds no database.
    Display* display;

    // The result points into the resource database or is the fallback itself, so nothing is copied
    // here; a text that must outlive the database entry goes through kept. Passing nullptr as
    // fallback lets a caller tell an unset resource from an empty one.
    const char* text(const char* name, const char* fallback = "") const {
        return resource_value(display, name, fallback);
    }
    int boolean(const char* name, int fallback) const { return parse_boolean_resource(text(name), fallback); }
    // A boolean stored as 2 for true and 1 for false.
    int switch12(const char* name) const { return boolean(name, 0) ? 2 : 1; }
    // Two defaults work at different stages: unset is the text parsed when the resource is
    // missing, fallback is the index handed to the parser. The pattern and border colours pass
    // both, 2 and "2".
    int index(const char* name, int fallback, const char* unset = "") const {
        return parse_color_index_resource(text(name, unset), fallback);
    }
    // strtol saturates on overflow and the clamp then fits the result into int, so with a 64-bit
    // long "5000000000" gives INT_MAX rather than a wrapped number.
    int number(const char* name, const char* unset = "") const {
        return static_cast<int>(clamp_long(number_value(text(name, unset)), INT_MIN, INT_MAX));
    }
    // An unset resource without an unset text reads as 0 and is then clamped, so the low limit
    // acts as its default: a missing "rows" gives 1, while "20000" gives 16383.
    int clamped(const char* name, long low, long high, const char* unset = "") const {
        return static_cast<int>(clamp_long(number_value(text(name, unset)), low, high));
    }
    // A decimal number with fraction, in hundredths truncated toward zero, clamped.
    int hundredths(const char* name, double low, double high) const {
        // "12.345" becomes 1234.5 here and 1234 after the cast. strtod follows the decimal point
        // of the current locale, so the result depends on the locale in force at the time of the
        // call.
        double value = strtod(text(name), nullptr) * 100.0;
        if (!(value >= low)) value = low;  // NaN too
        // Both limits are applied before the cast, because converting a double outside the range
        // of int is undefined; an infinite value ends at the high limit.
        if (value > high) value = high;
        return static_cast<int>(value);
    }
    int letter(const char* name, const char* unset = "") const { return letter_of(text(name, unset)); }
    // For texts stored in the settings record: the copy does not depend on the database, and an
    // unset resource is stored as the empty text, not as null.
    char* kept(const char* name, const char* unset = "") const { return keep_text(text(name, unset)); }
    Pixel pixel(const char* name) const { return parse_color(nullptr, text(name), 1); }
};

// "%d,%d": each coordinate that cannot be read keeps its fallback value.
void read_position(const char* text, int position[2]) {
    // The fallbacks are stored first, so each early return below leaves a complete position. "200"
    // gives 200,100, "200,x" gives the same, and ",30" gives 50,100.
    position[0] = 50;
    position[1] = 100;
    if (!text) return;
    char* end = nullptr;
    long x = strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits, which is what separates an
    // unreadable coordinate from a real 0.
    if (end == text) return;
    position[0] = static_cast<int>(clamp_long(x, INT_MIN, INT_MAX));
    // The comma must follow the first number directly, so "200 ,30" keeps 100 as its second value.
    // Blanks after the comma are fine, since strtol skips them.
    if (*end != ',') return;
    const char* rest = end + 1;
    long y = strtol(rest, &end, 10);
    if (end == rest) return;
    position[1] = static_cast<int>(clamp_long(y, INT_MIN, INT_MAX));
}

int read_format_code(const char* text) {
    // The code is stored with each word because the numbers are not consecutive: they go from 18
    // to 22, so a position in the table could not replace them.
    static const struct {
        const char* name;
        int code;
    } formats[] = {
        {"FLOAT", 1},      {"FIXED", 2},     {"GENERAL", 3},   {"DOLLARS", 4},  {"COMMA", 5},
        {"HEX", 6},        {"LOGIC", 7},     {"DD_MMM_YY", 8}, {"DD_MMM", 9},   {"MMM-YY", 10},
        {"MM/DD/YY", 11},  {"HIDDEN", 12},   {"HH:MM:SS", 13}, {"PERCENT", 14}, {"TEXT", 15},
        {"YY-MM-DD", 16},  {"DD.MM.YY", 17}, {"HH:MM", 18},    {"YYYY-MM-DD", 22},
    };
    for (const auto& format : formats)
        if (resource_word_equals(text, format.name)) return format.code;
    // An unknown word falls back to the code of GENERAL.
    return 3;
}

int read_page_size(const char* text) {
    // The code is the position in this table plus one: LEGAL is 1, A4 is 7 and OTHER is 16. New
    // sizes therefore belong at the end, as an insertion would renumber those behind it.
    static const char* const sizes[] = {"LEGAL", "LEDGER", "EXECUTIVE", "7X9", "35MM", "A5",   "A4",   "A3",
                                        "B5",    "B4",     "C6",        "C5",  "C4",   "C7/6", "C5/6", "OTHER"};
    for (int i = 0; i < static_cast<int>(sizeof sizes / sizeof sizes[0]); ++i)
        if (resource_word_equals(text, sizes[i])) return i + 1;
    return 0;  // Letter and anything unknown
}

// Shared by autoShrink and autoCenter. H, V and B give 2, 3 and 4, any other letter gives 0, and 1
// is not produced.
int read_fit_mode(int letter) { return letter == 'H' ? 2 : letter == 'V' ? 3 : letter == 'B' ? 4 : 0; }

// Off and F... read as 0 and True as 1; "On" turns protection on as well
// (level 1, as True does), so that a resource written as On/Off means what
// it says. Exactly Max, Mid or Min (in one of three spellings each) give the
// levels 1, 2 and 3.
int read_protection_level(const char* text) {
    int first = letter_of(text);
    // Reading text[1] is within bounds because text[0] is an O, and text + 2 is reached just after
    // an N was found. "On" with trailing blanks gives 1, while "Off" and "Only" give 0.
    if (first == 'O') {
        if (resource_upper(static_cast<unsigned char>(text[1])) == 'N' && only_blanks(text + 2)) return 1;
        return 0;
    }
    if (first == 'F') return 0;
    if (first == 'T') return 1;
    // Matched by strcmp, so case and trailing blanks count: "MID" gives 2, but "mID" falls through
    // to 0.
    static const struct {
        const char* word;
        int level;
    } levels[] = {{"Max", 1}, {"max", 1}, {"MAX", 1}, {"Mid", 2}, {"mid", 2},
                  {"MID", 2}, {"Min", 3}, {"min", 3}, {"MIN", 3}};
    for (const auto& level : levels)
        if (strcmp(text, level.word) == 0) return level.level;
    return 0;
}

void read_page_settings(const Reader& r, PageSettings* page) {
    // Clears the whole structure first, so members with no resource of their own below start at
    // zero.
    memset(page, 0, sizeof *page);
    page->size_code = read_page_size(r.text("pageSize"));
    // L selects 1; any other letter, and an unset resource, gives 0.
    page->orientation = r.letter("pageOrientation") == 'L' ? 1 : 0;
    page->custom_width = r.number("pageWidth");
    page->custom_height = r.number("pageHeight");
    page->top_margin = r.number("topMargin");
    page->bottom_margin = r.number("bottomMargin");
    page->left_margin = r.number("leftMargin");
    page->right_margin = r.number("rightMargin");
    // Read as a whole number and then widened to double, so "87" is stored as 87.0; an unset scale
    // is stored as 0.0.
    page->scale = static_cast<double>(r.number("pageScale"));
    page->shrink_mode = read_fit_mode(r.letter("autoShrink"));
    page->center_mode = read_fit_mode(r.letter("autoCenter"));
    page->header_switch = r.boolean("pageHeader", 1);
    page->footer_switch = r.boolean("pageFooter", 1);
    // The title switches and texts start cleared (memset above).
    page->headings_switch = r.boolean("pageBorders", 0);
    page->graph_expand = r.boolean("graphExpand", 0);
    int units = r.letter("pageUnits");
    // P gives 0 and C gives 2; everything else, an unset resource included, gives 1.
    page->units = units == 'P' ? 0 : units == 'C' ? 2 : 1;
}

void read_printer_settings(const Reader& r, PrinterSettings* printer) {
    memset(printer, 0, sizeof *printer);
    int destination = r.letter("printDestination");
    // F and B choose 1 and 2; other letters and an unset resource leave 0.
    printer->destination = destination == 'F' ? 1 : destination == 'B' ? 2 : 0;
    printer->output_type = r.letter("printerType") == 'T' ? 1 : 0;
    int cpi = r.number("textCPI");
    // The number is turned into a choice code by exact match: 12 gives 1, 16 gives 2, and 10, 15
    // or no value give 0. The line spacing below works the same way with 8 and 12.
    printer->cpi_choice = cpi == 12 ? 1 : cpi == 16 ? 2 : 0;
    int lpi = r.number("textLPI");
    printer->lpi_choice = lpi == 8 ? 1 : lpi == 12 ? 2 : 0;
    // The five texts start empty (memset above).
    printer->page_size_setup_disabled = r.boolean("disablePSPageSizeCmd", 0);
}

// Indexed by style - 1, so the order defines the style numbers: Normal is 1 and BoldItalic is 4.
// The words are also the tails of resource names such as "systemFont3Bold".
const char* const style_words[FONT_STYLE_COUNT] = {"Normal", "Bold", "Italic", "BoldItalic"};

// Steps 6 and 7: the X font names of the system and user font families.
void read_font_families(const Reader& r) {
    char name[64];
    for (int family = 1; family <= 8; ++family) {
        snprintf(name, sizeof name, "systemFont%dFallback", family);
        // Parsed before the inner loop because name is overwritten there; the one fallback family
        // then serves each style of this family.
        int fallback = parse_font_family_resource(r.text(name), 1);
        for (int style = 1; style <= FONT_STYLE_COUNT; ++style) {
            snprintf(name, sizeof name, "systemFont%d%s", family, style_words[style - 1]);
            const char* names = r.text(name);
            // An empty text makes no call, so a style without a resource keeps the names it
            // already had.
            if (*names) set_font_family_names(family, style, names, fallback);
        }
    }
    // User fonts 1 to 7 take the family numbers 9 to 15, directly after the eight system families.
    for (int family = 9; family <= 15; ++family) {
        int user = family - 8;
        snprintf(name, sizeof name, "userFont%d", user);
        // This switch governs just the button name, for example "userFont3B"; X font names and
        // metrics below are read whether it is on or not.
        if (r.boolean(name, 0)) {
            char button[72];
            snprintf(button, sizeof button, "%sB", name);
            set_user_font_button_name(family, button);
        }
        snprintf(name, sizeof name, "userFont%dFallback", user);
        int fallback = parse_font_family_resource(r.text(name), 1);
        for (int style = 1; style <= FONT_STYLE_COUNT; ++style) {
            snprintf(name, sizeof name, "userFont%d%s", user, style_words[style - 1]);
            const char* names = r.text(name);
            if (*names) set_font_family_names(family, style, names, fallback);
            char metrics[96];
            // Built from the style's own resource name, as in "userFont2BoldPSmetrics". A metrics
            // path is registered even when no X font names are given for that style.
            snprintf(metrics, sizeof metrics, "%sPSmetrics", name);
            const char* path = r.text(metrics);
            if (*path) register_user_font(family, style, path);
        }
    }
    for (int user_size = 1; user_size <= 2; ++user_size) {
        snprintf(name, sizeof name, "userFontSize%d", user_size);
        int points = r.number(name);
        // Zero, which is also what an unset or unreadable number gives, leaves the size alone.
        // User sizes 1 and 2 go to size numbers 7 and 8.
        if (points != 0) set_user_font_size(6 + user_size, points);
    }
}

void read_palette(const Reader& r, Settings& s, bool monochrome) {
    int screen = DefaultScreen(r.display);
    Pixel black = BlackPixel(r.display, screen);
    Pixel white = WhitePixel(r.display, screen);
    // Each entry starts black and not allocated. Entry 0 stays that way, and entries above
    // DialogColors stay unallocated so that window_color_index_pixel resolves them on first use.
    for (int n = 0; n < PALETTE_COLORS; ++n) {
        s.palette[n] = black;
        s.paletteAllocated[n] = 0;
    }
    if (monochrome) {
        s.palette[1] = white;
        // Marking the entries as allocated keeps window_color_index_pixel from parsing colour
        // resources on a black and white screen: 1 is white and the rest stay black.
        for (int n = 1; n < PALETTE_COLORS; ++n) s.paletteAllocated[n] = 1;
        return;
    }
    char name[32];
    // Needs s.DialogColors to be set already. With 16, entries 1 to 16 are resolved now and 17 to
    // 63 wait until asked for.
    for (int n = 1; n <= s.DialogColors; ++n) {
        snprintf(name, sizeof name, "color%d", n);
        s.palette[n] = parse_color(nullptr, r.text(name), n == 1 ? 1 : 0);
        s.paletteAllocated[n] = 1;
    }
}

void read_help_styles(const Reader& r, Settings& s) {
    // The row number is the slot in the three help arrays, so the order must match the users of
    // those slots. Family, style and size are the fallbacks given to the parsers; helpHead2 offers
    // 2, 2 and 5.
    static const struct {
        const char* prefix;
        int family, style, size;
    } styles[HELP_TEXT_STYLE_COUNT] = {
        {"helpText", 2, 1, 3},  {"helpHead1", 2, 1, 6}, {"helpHead2", 2, 2, 5}, {"helpHead3", 2, 1, 5},
        {"helpHead4", 2, 2, 4}, {"helpHead5", 2, 1, 4}, {"helpHead6", 2, 2, 3}, {"helpFixed", 2, 1, 3},
    };
    char name[48];
    for (int i = 0; i < HELP_TEXT_STYLE_COUNT; ++i) {
        snprintf(name, sizeof name, "%sFont", styles[i].prefix);
        s.helpFontFamily[i] = parse_font_family_resource(r.text(name), styles[i].family);
        snprintf(name, sizeof name, "%sStyle", styles[i].prefix);
        s.helpFontStyle[i] = parse_font_style_resource(r.text(name), styles[i].style);
        snprintf(name, sizeof name, "%sSize", styles[i].prefix);
        s.helpFontSize[i] = parse_font_size_resource(r.text(name), styles[i].size);
    }
    s.helpForeground = r.pixel("helpForeground");
    s.helpBackground = r.pixel("helpBackground");
    s.helpHotspot = r.pixel("helpHotspot");
}

void read_tooltips(const Reader& r, Settings& s) {
    // Pointers to members, paired by position with the names below. Both tables must keep the same
    // order and length: a missing initialiser would still compile and leave a null entry at the
    // end.
    static char* Settings::*const tips[TOOLTIP_TEXT_COUNT] = {
        &Settings::tipOpenLabel,          &Settings::tipSaveLabel,
        &Settings::tipPrintLabel,         &Settings::tipFormatLabel,
        &Settings::tipPlacesLabel,        &Settings::tipBoldLabel,
        &Settings::tipItalicLabel,        &Settings::tipUnderlineLabel,
        &Settings::tipLeftLabel,          &Settings::tipCenterLabel,
        &Settings::tipRightLabel,         &Settings::tipLineGraphLabel,
        &Settings::tipBarGraphLabel,      &Settings::tipUndoLabel,
        &Settings::tipOverlayLabel,       &Settings::tipHelpOnLabel,
        &Settings::tipEditOkLabel,        &Settings::tipEditCancelLabel,
        &Settings::tipSendToBackLabel,    &Settings::tipSelectOverlayLabel,
        &Settings::tipLineOverlayLabel,   &Settings::tipTextOverlayLabel,
        &Settings::tipRectOverlayLabel,   &Settings::tipFilledRectOverlayLabel,
        &Settings::tipOvalOverlayLabel,   &Settings::tipFilledOvalOverlayLabel,
        &Settings::tipMenuBarLabel,       &Settings::tipToolBarLabel,
        &Settings::tipCellAddressLabel,   &Settings::tipEditLineLabel,
        &Settings::tipMessageLineLabel,   &Settings::tipSelectAllLabel,
        &Settings::tipRowButtonLabel,     &Settings::tipColButtonLabel,
        &Settings::tipMainDataLabel,      &Settings::tipTopSheetLabel,
        &Settings::tipPageLeftSheetLabel, &Settings::tipLeftSheetLabel,
        &Settings::tipRightSheetLabel,    &Settings::tipPageRightSheetLabel,
        &Settings::tipBottomSheetLabel,   &Settings::tipTabSheetLabel,
        &Settings::tipVerticalScrollbarLabel, &Settings::tipHorizontalScrollbarLabel,
        &Settings::tipUnknownLabel,
    };
    static const char* const names[TOOLTIP_TEXT_COUNT] = {
        "tipOpenLabel",          "tipSaveLabel",          "tipPrintLabel",
        "tipFormatLabel",        "tipPlacesLabel",        "tipBoldLabel",
        "tipItalicLabel",        "tipUnderlineLabel",     "tipLeftLabel",
        "tipCenterLabel",        "tipRightLabel",         "tipLineGraphLabel",
        "tipBarGraphLabel",      "tipUndoLabel",          "tipOverlayLabel",
        "tipHelpOnLabel",        "tipEditOkLabel",        "tipEditCancelLabel",
        "tipSendToBackLabel",    "tipSelectOverlayLabel", "tipLineOverlayLabel",
        "tipTextOverlayLabel",   "tipRectOverlayLabel",   "tipFilledRectOverlayLabel",
        "tipOvalOverlayLabel",   "tipFilledOvalOverlayLabel", "tipMenuBarLabel",
        "tipToolBarLabel",       "tipCellAddressLabel",   "tipEditLineLabel",
        "tipMessageLineLabel",   "tipSelectAllLabel",     "tipRowButtonLabel",
        "tipColButtonLabel",     "tipMainDataLabel",      "tipTopSheetLabel",
        "tipPageLeftSheetLabel", "tipLeftSheetLabel",     "tipRightSheetLabel",
        "tipPageRightSheetLabel", "tipBottomSheetLabel",  "tipTabSheetLabel",
        "tipVerticalScrollbarLabel", "tipHorizontalScrollbarLabel", "tipUnknownLabel",
    };
    // The subscript binds tighter than .*, so this picks the table entry first and then assigns
    // that field of s. An unset tip is stored as an empty text.
    for (int i = 0; i < TOOLTIP_TEXT_COUNT; ++i) s.*tips[i] = r.kept(names[i]);
}

void read_names(const Reader& r, char** fields, int count, const char* base_name) {
    // Holds twelve pointers, so count must not exceed 12; the month names use all of them and the
    // day names seven. They may point into the database, hence the copies below.
    const char* texts[12];
    read_numbered_resources(r.display, texts, count, base_name);
    for (int i = 0; i < count; ++i) fields[i] = keep_text(texts[i]);
}

// A delay in milliseconds: the value when the resource is set (never below
// 0), else the given default.
int read_delay(const Reader& r, const char* name, int unset) {
    // The null fallback separates unset from empty: with a default of 1000, a missing resource
    // gives 1000, while an empty one gives 0, as does "-5".
    const char* text = r.text(name, nullptr);
    if (!text) return unset;
    return static_cast<int>(clamp_long(number_value(text), 0, INT_MAX));
}

}  // namespace

const char* resource_value(Display* display, const char* name, const char* fallback) {
    // Without a display or a database the fallback is returned as it is, even when it is null.
    XrmDatabase database = display ? XrmGetDatabase(display) : nullptr;
    if (!database) return fallback;
    // Looked up under the fixed program name whatever class the command line chose.
    // Resource names are the program's own, all far shorter than the buffer;
    // a longer one could not name a resource and is looked up cut.
    char full_name[512];
    snprintf(full_name, sizeof full_name, "Qllite4.%.400s", name);
    char* type = nullptr;
    XrmValue value;
    // The same string serves as name and class, which gives both the equal number of components
    // that Xrm expects. The returned address belongs to the database, so callers must not free it
    // and must copy it to keep it.
    if (XrmGetResource(database, full_name, full_name, &type, &value) && value.addr) return value.addr;
    return fallback;
}

// Names are numbered from 1 while the array starts at 0, so texts[0] receives "longMonthName1".
// The array must have room for count pointers; unset entries get the empty text, and nothing is
// copied.
void read_numbered_resources(Display* display, const char** texts, int count, const char* base_name) {
    char name[256];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "%s%d", base_name, i + 1);
        texts[i] = resource_value(display, name, "");
    }
}

void read_settings() {
    Widget top = top_level_shell();
    // Without a top-level shell there is no display to read from, and the settings record is left
    // untouched.
    if (!top) return;
    const Reader r{XtDisplay(top)};
    Settings& s = (*settings_record());

    // 1. The screen depth decides between colours and black and white.
    int screen = DefaultScreen(r.display);
    // Depths 1 and 2 count as monochrome. Besides the palette, this decides whether the cursor and
    // selection colours below are parsed or taken from the screen's black and white.
    bool monochrome = DefaultDepth(r.display, screen) < 3;
    open_print_driver();

    // 2. Replacement messages, before anything is shown.
    const char* message_file = r.text("messageFile");
    if (!only_blanks(message_file)) load_message_file(message_file);

    // 3.
    read_position(r.text("position"), s.position);
    s.rows = r.clamped("rows", 1, 16383);
    s.columns = r.clamped("columns", 1, 1023);
    s.allocClosestColor = r.boolean("allocClosestColor", 1);

    // 4. The character set (which also sets the locale and the decimal point).
    int charset = r.number("defaultCharset", "1");
    // Just 1, 2, 5 and 7 are accepted; a value such as 3 becomes 1, so select_charset receives one
    // of these four.
    s.defaultCharset = charset == 1 || charset == 2 || charset == 5 || charset == 7 ? charset : 1;
    select_charset(s.defaultCharset);

    // 5. Display and cell defaults, page and printer settings, recalculation.
    s.gridEnabled = r.boolean("gridEnabled", 1);
    s.printGrid = r.boolean("printGrid", 1);
    s.gridColorIndex = r.index("gridColorIndex", 3);
    s.displayOverlays = r.boolean("displayOverlays", 1);
    s.printOverlays = r.boolean("printOverlays", 1);
    s.printSheets = r.boolean("printSheets", 1);
    int move = r.letter("autoMove");
    // U, D, R and L give 1 to 4; any other letter, or none, gives 0.
    s.autoMove = move == 'U' ? 1 : move == 'D' ? 2 : move == 'R' ? 3 : move == 'L' ? 4 : 0;
    s.cursorColor = monochrome ? BlackPixel(r.display, screen) : r.pixel("cursorColor");
    s.cellForegroundIndex = r.index("cellForegroundIndex", 2);
    s.cellBackgroundIndex = r.index("cellBackgroundIndex", 1);
    s.protectForegroundIndex = r.index("protectForegroundIndex", 2);
    s.protectBackgroundIndex = r.index("protectBackgroundIndex", 3);
    s.selectForeground = monochrome ? BlackPixel(r.display, screen) : r.pixel("selectForeground");
    s.selectBackground = monochrome ? WhitePixel(r.display, screen) : r.pixel("selectBackground");
    s.errorHighlight = r.boolean("errorHighlight", 1);
    s.errorForegroundIndex = r.index("errorForegroundIndex", 1);
    s.errorBackgroundIndex = r.index("errorBackgroundIndex", 2);
    s.negativeHighlight = r.boolean("negativeHighlight", 1);
    s.negativeForegroundIndex = r.index("negativeForegroundIndex", 1);
    s.negativeBackgroundIndex = r.index("negativeBackgroundIndex", 2);
    s.constraintHighlight = r.boolean("constraintHighlight", 1);
    s.constraintForegroundIndex = r.index("constraintForegroundIndex", 1);
    s.constraintBackgroundIndex = r.index("constraintBackgroundIndex", 2);
    s.cellFontFamily = parse_font_family_resource(r.text("cellFontFamily"), 3);
    s.cellFontSize = parse_font_size_resource(r.text("cellFontSize"), 2);
    s.cellFontStyle = parse_font_style_resource(r.text("cellFontStyle"), 1);
    s.defaultFormat = read_format_code(r.text("defaultFormat"));
    s.defaultPlaces = r.clamped("defaultPlaces", 0, 15);
    // Stored in hundredths: "9.5" becomes 950, and the limit of 25500 stands for 255 whole units.
    // This comes after select_charset because the fraction depends on the decimal point in force.
    s.columnWidth = r.hundredths("columnWidth", 0, 25500);
    s.rowHeight = r.hundredths("rowHeight", 0, 2000);
    int justification = r.letter("defaultJustification");
    // The last code, 4, covers an unset resource and unknown letters; the orientation below is
    // chosen the same way.
    s.defaultJustification = justification == 'L' ? 1 : justification == 'R' ? 2 : justification == 'C' ? 3 : 4;
    s.defaultWrap = r.switch12("defaultWrap");
    s.defaultUnderline = r.switch12("defaultUnderline");
    s.defaultStrikethru = r.switch12("defaultStrikethru");
    int orientation = r.letter("defaultOrientation");
    s.defaultOrientation = orientation == 'H' ? 1 : orientation == 'V' ? 2 : orientation == 'U' ? 3 : 4;
    s.defaultPatternColorIndex = r.index("defaultPatternColorIndex", 2, "2");
    // Here the unset text and the low limit agree: a missing resource, "0" and unreadable text all
    // give 1. The border indexes below follow the same rule.
    s.defaultPatternIndex = r.clamped("defaultPatternIndex", 1, 67, "1");
    s.defaultTopBorderColorIndex = r.index("defaultTopBorderColorIndex", 2, "2");
    s.defaultLeftBorderColorIndex = r.index("defaultLeftBorderColorIndex", 2, "2");
    s.defaultRightBorderColorIndex = r.index("defaultRightBorderColorIndex", 2, "2");
    s.defaultBottomBorderColorIndex = r.index("defaultBottomBorderColorIndex", 2, "2");
    s.defaultTopBorderIndex = r.clamped("defaultTopBorderIndex", 1, 13, "1");
    s.defaultLeftBorderIndex = r.clamped("defaultLeftBorderIndex", 1, 13, "1");
    s.defaultRightBorderIndex = r.clamped("defaultRightBorderIndex", 1, 13, "1");
    s.defaultBottomBorderIndex = r.clamped("defaultBottomBorderIndex", 1, 13, "1");
    int vertical = r.letter("defaultVerticalJustification");
    s.defaultVerticalJustification = vertical == 'C' ? 3 : vertical == 'B' ? 2 : 1;
    s.defaultShadow = r.switch12("defaultShadow");
    read_page_settings(r, &s.pageSettings);
    read_printer_settings(r, &s.printerSettings);
    s.whiteSpaceThreshold = r.clamped("whiteSpaceThreshold", 0, 100);
    s.oneWordPerColumn = r.boolean("oneWordPerColumn", 0);
    s.constraintsEnabled = r.boolean("constraintsEnabled", 0);
    s.protectionEnabled = read_protection_level(r.text("protectionEnabled"));
    s.defaultProtection = r.letter("defaultProtection") == 'P' ? 2 : 1;
    // Built afresh as a bit set: format 1, font 2, colour 4, justification 8. With all four on it
    // is 15; with colour alone switched off it is 11.
    s.copyOptions = 0;
    if (r.boolean("copyFormat", 1)) s.copyOptions |= 1;
    if (r.boolean("copyFont", 1)) s.copyOptions |= 2;
    if (r.boolean("copyColor", 1)) s.copyOptions |= 4;
    if (r.boolean("copyJustification", 1)) s.copyOptions |= 8;
    s.menuActive = r.boolean("menuActive", 1);
    s.iterationLimit = r.clamped("iterationLimit", 0, 100);
    s.recalcMethod = r.letter("recalcMethod") == 'F' ? 1 : 0;
    s.recalcMode = r.letter("recalcMode") == 'M' ? 1 : 0;
    s.recalcFlag = 0;
    s.helpFile = r.kept("helpFile");

    // 6 to 8. Font families, user fonts and user sizes.
    read_font_families(r);

    // 9. The palette.
    s.DialogColors = r.clamped("DialogColors", 2, 63);
    read_palette(r, s, monochrome);
    g_palette_rgb_read = false;  // palette_rgb reads the colours anew

    // 10. The help browser's text styles and colours.
    read_help_styles(r, s);

    // 11. The rest, in record order.
    s.autoLineMarkers = r.boolean("autoLineMarkers", 0);
    s.autoLineColor = r.boolean("autoLineColor", 0);
    s.autoLineStyle = r.boolean("autoLineStyle", 0);
    s.autoFillStyle = r.boolean("autoFillStyle", 0);
    s.autoFillColor = r.boolean("autoFillColor", 0);
    s.menuOn = r.boolean("menuOn", 1);
    s.toolbarOn = r.boolean("toolbarOn", 1);
    s.editLineOn = r.boolean("editLineOn", 1);
    s.rowColButtonsOn = r.boolean("rowColButtonsOn", 1);
    s.tabsOn = r.boolean("tabsOn", 1);
    s.messageLineOn = r.boolean("messageLineOn", 1);
    s.printers = r.kept("printers");
    s.displayLowerCase = r.boolean("displayLowerCase", 0);
    s.displayAtSign = r.boolean("displayAtSign", 0);
    s.windowAutoResize = r.boolean("windowAutoResize", 1);
    s.inCellEditOn = r.boolean("inCellEditOn", 0);
    s.popupMenu = r.boolean("popupMenu", 1);
    s.multibufferedPagingEnabled = r.boolean("multibufferedPagingEnabled", 1);
    s.multibufferedScrollingEnabled = r.boolean("multibufferedScrollingEnabled", 0);
    s.smartEdit = r.boolean("smartEdit", 1);
    s.smartTextEntry = r.boolean("smartTextEntry", 1);
    s.fontFallbacks = r.boolean("fontFallbacks", 1);
    int case_order = r.letter("caseOrder");
    // A gives 1, W gives 2 and everything else 0; accentOrder uses the same letters and codes.
    s.caseOrder = case_order == 'A' ? 1 : case_order == 'W' ? 2 : 0;
    int accent_order = r.letter("accentOrder");
    s.accentOrder = accent_order == 'A' ? 1 : accent_order == 'W' ? 2 : 0;
    s.sunKeyboard = r.boolean("sunKeyboard", 0);
    s.tabNewString = r.kept("tabNewString", "New");
    const char* base_directory = r.text("baseDirectory", nullptr);
    // The one kept text in this function that stays null when unset, so code using baseDirectory
    // must expect null as well as an empty text.
    s.baseDirectory = base_directory ? keep_text(base_directory) : nullptr;
    s.sheetName = r.kept("sheetName", "Sheet%d");
    read_tooltips(r, s);
    s.tipDelay = read_delay(r, "tipDelay", 1000);
    s.tipPersist = read_delay(r, "tipPersist", 5000);
    s.noteDelay = read_delay(r, "noteDelay", 1000);
    read_names(r, s.longMonthName, 12, "longMonthName");
    read_names(r, s.shortMonthName, 12, "shortMonthName");
    read_names(r, s.longDayName, 7, "longDayName");
    read_names(r, s.shortDayName, 7, "shortDayName");
    s.defaultSheetNameFormat = r.letter("defaultSheetNameFormat", "N") == 'A' ? 1 : 2;
    s.pageNumberText = r.kept("pageNumberText");
    s.allowNamedRangePeriod = r.boolean("allowNamedRangePeriod", 0);
    // With no resource set, these three take their low limits: 24 rows, 16 columns and 1 sheet.
    s.maximumRowNumber = r.clamped("maximumRowNumber", 24, 16383);
    s.maximumColumnNumber = r.clamped("maximumColumnNumber", 16, 1023);
    s.maximumSheetNumber = r.clamped("maximumSheetNumber", 1, 3);
    int import_type = parse_export_type_resource(r.text("importFileType"));
    // Import shares the parser with export but does not take types 4 and 5, which are replaced by
    // 0; exportFileType keeps whatever the parser returns.
    s.importFileType = import_type == 4 || import_type == 5 ? 0 : import_type;
    s.exportFileType = parse_export_type_resource(r.text("exportFileType"));
    // At least one level is kept, also when the resource is unset or negative.
    s.maximumUndoLevels = r.clamped("maximumUndoLevels", 1, INT_MAX);
    s.txtFileFilter = r.kept("txtFileFilter");
    s.cellFileFilter = r.kept("cellFileFilter");
    s.tsvFileFilter = r.kept("tsvFileFilter");
    s.csvFileFilter = r.kept("csvFileFilter");
    s.latexFileFilter = r.kept("latexFileFilter");
    s.htmlFileFilter = r.kept("htmlFileFilter");
    s.txtPrintFileFilter = r.kept("txtPrintFileFilter");
    s.psPrintFileFilter = r.kept("psPrintFileFilter");
    s.compareTrailingBlanks = r.boolean("compareTrailingBlanks", 0);
    s.defaultFontEncodings = r.kept("defaultFontEncodings");
    s.defaultFontNames = r.kept("defaultFontNames");

    // 12. The template of every new chart.
    read_graph_defaults();
}

unsigned long window_color_index_pixel(int number) {
    Settings& s = (*settings_record());
    // Numbers outside 1 to 63 get entry 0, which read_palette sets to black; this check also keeps
    // the array accesses below in range.
    if (number < 1 || number > 63) return s.palette[0];
    if (s.paletteAllocated[number]) return s.palette[number];
    Widget top = top_level_shell();
    // The entry is returned without being marked as allocated, so a later call, once a shell
    // exists, still resolves the colour.
    if (!top) return s.palette[number];
    char name[32];
    snprintf(name, sizeof name, "color%d", number);
    s.palette[number] = parse_color(nullptr, resource_value(XtDisplay(top), name, ""), 0);
    s.paletteAllocated[number] = 1;
    // Each window holds its own copy of the palette, so a colour resolved late must be written
    // into the windows already open; empty table slots are skipped.
    for (WorkbookWindow* window : window_table)
        if (window) window->palette[number] = s.palette[number];
    return s.palette[number];
}

void window_palette_rgb(unsigned short table[PALETTE_COLORS][3]) {
    if (!g_palette_rgb_read) {
        Widget top = top_level_shell();
        if (!top) {
            // The built-in table is cached like a read one: the flag is set below, so it stays in
            // use until read_settings clears the flag.
            memcpy(g_palette_rgb, fallback_palette_rgb, sizeof g_palette_rgb);
        } else {
            Display* display = XtDisplay(top);
            Colormap colormap = DefaultColormap(display, DefaultScreen(display));
            // Entry 0 and each colour skipped in the loop therefore come out as 0,0,0, which is
            // black.
            memset(g_palette_rgb, 0, sizeof g_palette_rgb);
            char name[32];
            for (int n = 1; n < PALETTE_COLORS; ++n) {
                snprintf(name, sizeof name, "color%d", n);
                const char* text = resource_value(display, name, "");
                if (*text == ' ') continue;
                unsigned short red, green, blue;
                XColor exact, screen;
                // Three groups of up to four hex digits are taken as 16-bit values:
                // "#ffff80000000" gives 65535, 32768 and 0. A shorter "#ff8000" fills just two
                // groups, so it goes to XLookupColor like a colour name.
                if (sscanf(text, "#%4hx%4hx%4hx", &red, &green, &blue) != 3) {
                    if (!XLookupColor(display, colormap, text, &exact, &screen)) continue;
                    // The exact values are the ones the name defines; the second result, screen,
                    // holds the nearest colour the display can show and is not used.
                    red = exact.red;
                    green = exact.green;
                    blue = exact.blue;
                }
                g_palette_rgb[n][0] = red;
                g_palette_rgb[n][1] = green;
                g_palette_rgb[n][2] = blue;
            }
        }
        g_palette_rgb_read = true;
    }
    // The size is taken from the global table because the parameter is really a pointer, and its
    // sizeof would be that of a pointer. The caller gets its own copy and may change it.
    memcpy(table, g_palette_rgb, sizeof g_palette_rgb);
}
