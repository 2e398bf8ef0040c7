#include "dialogs/option_menus.h"

#include <cstdio>

#include "model/qlalloc.h"
#include "window/motif-util.h"

namespace {
constexpr int FIRST_USER_FAMILY = 9;
constexpr int LAST_USER_FAMILY = 15;
char* g_user_font_buttons[LAST_USER_FAMILY - FIRST_USER_FAMILY + 1];
}  // namespace

void set_user_font_button_name(int family, const char* name) {
    if (family < FIRST_USER_FAMILY || family > LAST_USER_FAMILY) return;
    char*& slot = g_user_font_buttons[family - FIRST_USER_FAMILY];
    char* copy = QLstrdup(name);
    QLfree(slot);
    slot = copy;
}

const char* user_font_button_name(int family) {
    if (family < FIRST_USER_FAMILY || family > LAST_USER_FAMILY) return nullptr;
    return g_user_font_buttons[family - FIRST_USER_FAMILY];
}

namespace {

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
            if (full) menu->separators[-code - 1] = create_separator_gadget(menu->pulldown);
            continue;
        }
        if (!full && (code == 0 || code == CUSTOM_CURRENCY_CODE)) continue;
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
        menu->entries[places] = create_push_gadget(menu->pulldown, name, callback, client_data);
    }
}

void set_number_format_menu(NumberFormatMenu menu, int code) {
    if (code < 0 || code >= NUMBER_FORMAT_CODES || !menu.entries[code]) return;
    set_option_menu_choice(menu.option_menu, menu.entries[code]);
}

void set_places_menu(PlacesMenu menu, int places) {
    if (places < 0 || places >= PLACES_CHOICES) return;
    set_option_menu_choice(menu.option_menu, menu.entries[places]);
}

int number_format_menu_choice(NumberFormatMenu menu, Widget shown) {
    for (int code = 0; code < NUMBER_FORMAT_CODES; ++code)
        if (code != CUSTOM_CURRENCY_CODE && shown && menu.entries[code] == shown) return code;
    return CUSTOM_CURRENCY_CODE;
}

int places_menu_choice(PlacesMenu menu, Widget shown) {
    for (int places = 0; places < PLACES_CHOICES - 1; ++places)
        if (shown && menu.entries[places] == shown) return places;
    return PLACES_CHOICES - 1;
}
