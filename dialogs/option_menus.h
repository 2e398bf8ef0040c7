// The font family option menus list the user font families 9..15 under the
// button names the settings give them.
#pragma once
#include <X11/Intrinsic.h>

// Number formats 0..22 in code order (0 default and 21 custom currency only
// in full menus), with their option menu and pulldown.
constexpr int NUMBER_FORMAT_CODES = 23;
struct NumberFormatMenu {
    Widget option_menu;  // <stem>OM
    Widget pulldown;     // <stem>PD
    Widget entries[NUMBER_FORMAT_CODES];
    Widget separators[2];
};

// Decimal places 0..15.
constexpr int PLACES_CHOICES = 16;
struct PlacesMenu {
    Widget option_menu;
    Widget pulldown;
    Widget entries[PLACES_CHOICES];
};

// Builds <stem>OM and its pulldown <stem>PD in parent with the format buttons
// (percentFmtB .. textFmtB; a full menu also has currcustFmtB and, between
// two separators, defaultFmtB). Every button calls the callback with the
// client data.
void build_number_format_menu(NumberFormatMenu* menu, Widget parent, const char* stem, int full,
                              XtCallbackProc callback, XtPointer client_data);
// Builds <stem>OM with pl0B .. pl15B.
void build_places_menu(PlacesMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                       XtPointer client_data);
// Shows the entry of the format code (0..22) or of the places (0..15).
void set_number_format_menu(NumberFormatMenu menu, int code);
void set_places_menu(PlacesMenu menu, int places);
// The code of the shown button: 21 when no other entry matches; the places
// of the shown button: 15 when no other entry matches.
int number_format_menu_choice(NumberFormatMenu menu, Widget shown);
int places_menu_choice(PlacesMenu menu, Widget shown);

// Keeps a copy of the button name of user font family 9..15; other families
// are ignored.
void set_user_font_button_name(int family, const char* name);
// The button name of a user font family, or null when it has none (and for
// every family outside 9..15).
const char* user_font_button_name(int family);
