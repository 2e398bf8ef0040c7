/*
 * Fills option menus with push gadgets and translates in both directions between a stored value
 * and the button that stands for it. A caller has a build function fill a menu record, then passes
 * that record to the matching set function to show a value, and to the matching choice function to
 * turn the shown widget back into a value. A build function clears its record first, so a button
 * that was left out stays null, and the set and choice functions rely on that. The user font names
 * are the one state kept here between calls; they must be set before a font family menu is built,
 * as they are read at that moment.
 */
#include "dialogs/option_menus.h"

#include <cstdio>

#include "model/qlalloc.h"
#include "window/xfonts.h"
#include "window/motif-util.h"

namespace {
constexpr int FIRST_USER_FAMILY = 9;
constexpr int LAST_USER_FAMILY = 15;
// Slot 0 belongs to family 9 and slot 6 to family 15. The slots own their strings and start out
// null, which means the family has no button.
char* g_user_font_buttons[LAST_USER_FAMILY - FIRST_USER_FAMILY + 1];
}  // namespace

void set_user_font_button_name(int family, const char* name) {
    if (family < FIRST_USER_FAMILY || family > LAST_USER_FAMILY) return;
    char*& slot = g_user_font_buttons[family - FIRST_USER_FAMILY];
    // The copy is made before the old string is freed, so a caller may pass the very pointer
    // user_font_button_name gave for this family; in the other order that text would be read after
    // its release.
    char* copy = QLstrdup(name);
    QLfree(slot);
    slot = copy;
}

// The string still belongs to the table: the caller must not free it, and it is gone once the
// family is given another name.
const char* user_font_button_name(int family) {
    if (family < FIRST_USER_FAMILY || family > LAST_USER_FAMILY) return nullptr;
    return g_user_font_buttons[family - FIRST_USER_FAMILY];
}

namespace {

// Left out of short menus, and also the answer of number_format_menu_choice when no button
// matches.
constexpr int CUSTOM_CURRENCY_CODE = 21;

// The button name of each format code.
const char* const FORMAT_BUTTONS[NUMBER_FORMAT_CODES] = {
    "defaultFmtB", "floatFmtB",   "fixedFmtB",   "generalFmtB", "dollarsFmtB",  "commaFmtB",
    "hexFmtB",     "logicFmtB",   "dmyFmtB",     "dmFmtB",      "myFmtB",       "dateFmtB",
    "hiddenFmtB",  "timeFmtB",    "percentFmtB", "textFmtB",    "ymdFmtB",      "dmydFmtB",
    "time2FmtB",   "fractionFmtB", "currencyFmtB", "currcustFmtB", "ymd4FmtB",
};

// The pulldown order; -1 and -2 stand for the separators.
const int FORMAT_ORDER[] = {14, 20, 21, 5, 4, 1, 2, 3, -1, 0, -2, 19, 18, 13, 11, 8, 9, 10, 16, 22, 17, 12, 6, 7, 15};

}  // namespace

void build_number_format_menu(NumberFormatMenu* menu, Widget parent, const char* stem, int full,
                              XtCallbackProc callback, XtPointer client_data) {
    *menu = NumberFormatMenu{};
    menu->option_menu = create_option_menu(parent, &menu->pulldown, stem);
    for (int code : FORMAT_ORDER) {
        if (code < 0) {
            // The markers map to the two separator slots: -1 gives index 0 and -2 gives index 1.
            if (full) menu->separators[-code - 1] = create_separator_gadget(menu->pulldown);
            continue;
        }
        // The skipped entries stay null from the clearing above, which is what
        // set_number_format_menu tests for.
        if (!full && (code == 0 || code == CUSTOM_CURRENCY_CODE)) continue;
        // Buttons are created in display order but stored by code: percentFmtB is made first and
        // lands in entries[14].
        menu->entries[code] = create_push_gadget(menu->pulldown, FORMAT_BUTTONS[code], callback, client_data);
    }
}

void build_places_menu(PlacesMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                       XtPointer client_data) {
    *menu = PlacesMenu{};
    menu->option_menu = create_option_menu(parent, &menu->pulldown, stem);
    for (int places = 0; places < PLACES_CHOICES; ++places) {
        char name[16];
        std::snprintf(name, sizeof name, "pl%dB", places);
        // Position and value are the same here, so entries[2] is pl2B and no order table is
        // needed.
        menu->entries[places] = create_push_gadget(menu->pulldown, name, callback, client_data);
    }
}

// A code outside the table is taken as 0. With code 30 a full menu shows defaultFmtB, while a
// short menu, which has no entry 0, is left unchanged.
void set_number_format_menu(NumberFormatMenu menu, int code) {
    if (code < 0 || code >= NUMBER_FORMAT_CODES) code = 0;
    if (!menu.entries[code]) return;
    set_option_menu_choice(menu.option_menu, menu.entries[code]);
}

// Unlike the format menu there is no default entry to fall back on, so places outside the range
// leave the shown entry alone.
void set_places_menu(PlacesMenu menu, int places) {
    if (places < 0 || places >= PLACES_CHOICES) return;
    set_option_menu_choice(menu.option_menu, menu.entries[places]);
}

// The test of shown matters in short menus: their missing entries are null, and a null widget
// would otherwise match entry 0.
int number_format_menu_choice(NumberFormatMenu menu, Widget shown) {
    for (int code = 0; code < NUMBER_FORMAT_CODES; ++code)
        if (code != CUSTOM_CURRENCY_CODE && shown && menu.entries[code] == shown) return code;
    return CUSTOM_CURRENCY_CODE;
}

// The loop stops at 14, since 15 is both the value of the last button and the answer when nothing
// matches; a caller cannot tell the two apart.
int places_menu_choice(PlacesMenu menu, Widget shown) {
    for (int places = 0; places < PLACES_CHOICES - 1; ++places)
        if (shown && menu.entries[places] == shown) return places;
    return PLACES_CHOICES - 1;
}

namespace {

// The fixed button names of font families 1..8.
const char* const FAMILY_BUTTONS[FIRST_USER_FAMILY] = {
    nullptr,      "courierB",    "timesB",          "helveticaB", "souvenirB",
    "lubalinB",   "schoolbookB", "avantgardeB",     "symbolB",
};

// Family 0 and families above 15 come out null, because user_font_button_name refuses them.
const char* family_button_name(int family) {
    if (family >= 1 && family < FIRST_USER_FAMILY) return FAMILY_BUTTONS[family];
    return user_font_button_name(family);
}

// The entry at index, or the fallback entry when the index is outside
// 0..count-1 or has no entry.
void show_entry(Widget option_menu, const Widget* entries, int count, int index, Widget fallback) {
    // For example, justification code 9 with a count of 6 gives null here and then the fallback.
    // If the fallback is null too, as in short menus, the option menu is not touched.
    Widget shown = index >= 0 && index < count ? entries[index] : nullptr;
    if (!shown) shown = fallback;
    if (shown) set_option_menu_choice(option_menu, shown);
}

// The first match wins, and none is the caller's answer for no match. A null shown must not be
// compared, as it would equal the first entry that was left out.
int entry_index(const Widget* entries, int count, Widget shown, int none) {
    for (int i = 0; i < count; ++i)
        if (shown && entries[i] == shown) return i;
    return none;
}

// Full menus start with defaultB and a separator.
void add_default_entry(Widget pane, int full, Widget* entry, Widget* separator, XtCallbackProc callback,
                       XtPointer client_data) {
    // In a short menu both pointers stay null from the caller's clearing, so the set functions
    // have no default to show there.
    if (!full) return;
    *entry = create_push_gadget(pane, "defaultB", callback, client_data);
    *separator = create_separator_gadget(pane);
}

// The index in names is the order value itself, so the names must be listed in the sequence 0, 1,
// 2.
void build_order_menu(OrderMenu* menu, Widget parent, const char* stem, const char* const names[ORDER_CHOICES],
                      XtCallbackProc callback, XtPointer client_data) {
    *menu = OrderMenu{};
    menu->option_menu = create_option_menu(parent, &menu->pulldown, stem);
    for (int order = 0; order < ORDER_CHOICES; ++order)
        menu->entries[order] = create_push_gadget(menu->pulldown, names[order], callback, client_data);
}

}  // namespace

// Buttons appear in the order they are created, which is not the order of their codes;
// set_justification_menu and justification_menu_choice do the mapping.
void build_justification_menu(JustificationMenu* menu, Widget pane, int full, XtCallbackProc callback,
                              XtPointer client_data) {
    *menu = JustificationMenu{};
    add_default_entry(pane, full, &menu->defaultB, &menu->separator, callback, client_data);
    menu->autoB = create_push_gadget(pane, "autoB", callback, client_data);
    menu->rightB = create_push_gadget(pane, "rightB", callback, client_data);
    menu->leftB = create_push_gadget(pane, "leftB", callback, client_data);
    menu->centerB = create_push_gadget(pane, "centerB", callback, client_data);
    if (full) menu->justSelectB = create_push_gadget(pane, "justSelectB", callback, client_data);
}

// Names are looked up once, while building: a name set later does not change a menu that already
// exists. Families without a name get no button and keep a null entry.
void build_font_family_menu(FontFamilyMenu* menu, Widget pane, int full, XtCallbackProc callback,
                            XtPointer client_data) {
    *menu = FontFamilyMenu{};
    add_default_entry(pane, full, &menu->entries[0], &menu->separator, callback, client_data);
    for (int family = 1; family < FONT_FAMILY_CHOICES; ++family)
        if (const char* name = family_button_name(family))
            menu->entries[family] = create_push_gadget(pane, name, callback, client_data);
}

void build_font_size_menu(FontSizeMenu* menu, Widget pane, int full, XtCallbackProc callback,
                          XtPointer client_data) {
    *menu = FontSizeMenu{};
    add_default_entry(pane, full, &menu->entries[0], &menu->separator, callback, client_data);
    for (int size = 1; size < FONT_SIZE_CHOICES; ++size) {
        const int points = font_point_size(size);
        // A size without points is skipped but the indexes do not close up: if 7 has none and 8
        // has 30 points, "30B" still goes to entries[8].
        if (points == -1) continue;
        char name[24];
        std::snprintf(name, sizeof name, "%dB", points);
        menu->entries[size] = create_push_gadget(pane, name, callback, client_data);
    }
}

void build_font_style_menu(FontStyleMenu* menu, Widget pane, int full, XtCallbackProc callback,
                           XtPointer client_data) {
    *menu = FontStyleMenu{};
    add_default_entry(pane, full, &menu->defaultB, &menu->separator, callback, client_data);
    menu->normalB = create_push_gadget(pane, "normalB", callback, client_data);
    menu->boldB = create_push_gadget(pane, "boldB", callback, client_data);
    menu->italicB = create_push_gadget(pane, "italicB", callback, client_data);
    menu->boldItalicB = create_push_gadget(pane, "boldItalicB", callback, client_data);
}

// The case and accent menus differ in button names alone; build_order_menu does the work for both.
void build_case_order_menu(OrderMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                           XtPointer client_data) {
    static const char* const names[ORDER_CHOICES] = {"lowerLastB", "lowerAfterB", "lowerWithB"};
    build_order_menu(menu, parent, stem, names, callback, client_data);
}

void build_accent_order_menu(OrderMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                             XtPointer client_data) {
    static const char* const names[ORDER_CHOICES] = {"accentLastB", "accentAfterB", "accentWithB"};
    build_order_menu(menu, parent, stem, names, callback, client_data);
}

// The position in by_code is the code: 0 default, 1 left, 2 right, 3 centre, 4 automatic, 5 across
// the selection. It must agree with justification_menu_choice, or a value would change on its way
// through the dialog.
void set_justification_menu(Widget option_menu, JustificationMenu menu, int code) {
    const Widget by_code[] = {menu.defaultB, menu.leftB, menu.rightB, menu.centerB, menu.autoB, menu.justSelectB};
    show_entry(option_menu, by_code, 6, code, menu.defaultB);
}

void set_font_family_menu(Widget option_menu, FontFamilyMenu menu, int family) {
    show_entry(option_menu, menu.entries, FONT_FAMILY_CHOICES, family, menu.entries[0]);
}

void set_font_size_menu(Widget option_menu, FontSizeMenu menu, int size) {
    show_entry(option_menu, menu.entries, FONT_SIZE_CHOICES, size, menu.entries[0]);
}

// The positions 0 to 4 must match the values font_style_menu_choice returns.
void set_font_style_menu(Widget option_menu, FontStyleMenu menu, int style) {
    const Widget by_code[] = {menu.defaultB, menu.normalB, menu.boldB, menu.italicB, menu.boldItalicB};
    show_entry(option_menu, by_code, 5, style, menu.defaultB);
}

// Order menus have no default button, so an order out of range shows the first entry, lowerLastB.
void set_case_order_menu(Widget option_menu, OrderMenu menu, int order) {
    show_entry(option_menu, menu.entries, ORDER_CHOICES, order, menu.entries[0]);
}

void set_accent_order_menu(Widget option_menu, OrderMenu menu, int order) {
    show_entry(option_menu, menu.entries, ORDER_CHOICES, order, menu.entries[0]);
}

int justification_menu_choice(JustificationMenu menu, Widget shown) {
    // Without this test a null widget would equal the null justSelectB of a short menu and be read
    // as 5.
    if (!shown) return 0;
    if (shown == menu.rightB) return 2;
    if (shown == menu.leftB) return 1;
    if (shown == menu.centerB) return 3;
    if (shown == menu.autoB) return 4;
    if (shown == menu.justSelectB) return 5;
    return 0;
}

int font_family_menu_choice(FontFamilyMenu menu, Widget shown) {
    return entry_index(menu.entries, FONT_FAMILY_CHOICES, shown, 0);
}

// No match gives -1, which keeps it apart from size index 0, the default; the family menu gives 0
// for both.
int font_size_menu_choice(FontSizeMenu menu, Widget shown) {
    return entry_index(menu.entries, FONT_SIZE_CHOICES, shown, -1);
}

// The answer 4 covers boldItalicB as well as a null or unknown widget. Testing shown keeps a null
// from matching the null defaultB of a short menu.
int font_style_menu_choice(FontStyleMenu menu, Widget shown) {
    if (shown && shown == menu.defaultB) return 0;
    if (shown && shown == menu.normalB) return 1;
    if (shown && shown == menu.boldB) return 2;
    if (shown && shown == menu.italicB) return 3;
    return 4;
}

int case_order_menu_choice(OrderMenu menu, Widget shown) { return entry_index(menu.entries, ORDER_CHOICES, shown, -1); }

int accent_order_menu_choice(OrderMenu menu, Widget shown) {
    return entry_index(menu.entries, ORDER_CHOICES, shown, -1);
}
