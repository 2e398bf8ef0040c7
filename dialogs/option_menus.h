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

// Horizontal justification: full menus start with defaultB and a separator
// and end with justSelectB (centre across the selection); short ones have
// only autoB, rightB, leftB and centerB.
struct JustificationMenu {
    Widget defaultB;
    Widget separator;
    Widget autoB;
    Widget rightB;
    Widget leftB;
    Widget centerB;
    Widget justSelectB;
};

// Font families 0..15 (0 defaultB in full menus; null for families without
// a button).
constexpr int FONT_FAMILY_CHOICES = 16;
struct FontFamilyMenu {
    Widget separator;
    Widget entries[FONT_FAMILY_CHOICES];
};

// Font size indexes 0..8 (0 defaultB in full menus; 7 and 8 the user sizes,
// present only when they have a point size).
constexpr int FONT_SIZE_CHOICES = 9;
struct FontSizeMenu {
    Widget separator;
    Widget entries[FONT_SIZE_CHOICES];
};

struct FontStyleMenu {
    Widget defaultB;
    Widget separator;
    Widget normalB;
    Widget boldB;
    Widget italicB;
    Widget boldItalicB;
};

// Case or accent order 0..2 of text comparison.
constexpr int ORDER_CHOICES = 3;
struct OrderMenu {
    Widget option_menu;
    Widget pulldown;
    Widget entries[ORDER_CHOICES];
};

// Builders that fill a pane the caller made (a pulldown or a menu pane).
void build_justification_menu(JustificationMenu* menu, Widget pane, int full, XtCallbackProc callback,
                              XtPointer client_data);
void build_font_family_menu(FontFamilyMenu* menu, Widget pane, int full, XtCallbackProc callback,
                            XtPointer client_data);
void build_font_size_menu(FontSizeMenu* menu, Widget pane, int full, XtCallbackProc callback, XtPointer client_data);
void build_font_style_menu(FontStyleMenu* menu, Widget pane, int full, XtCallbackProc callback,
                           XtPointer client_data);
// <stem>OM with lowerLastB, lowerAfterB, lowerWithB / accentLastB,
// accentAfterB, accentWithB.
void build_case_order_menu(OrderMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                           XtPointer client_data);
void build_accent_order_menu(OrderMenu* menu, Widget parent, const char* stem, XtCallbackProc callback,
                             XtPointer client_data);

// Show a value in the option menu. A value outside its range (a damaged file
// can carry one) shows the default entry, or leaves the menu as it is when
// the menu has none.
void set_justification_menu(Widget option_menu, JustificationMenu menu, int code);
void set_font_family_menu(Widget option_menu, FontFamilyMenu menu, int family);
void set_font_size_menu(Widget option_menu, FontSizeMenu menu, int size);
void set_font_style_menu(Widget option_menu, FontStyleMenu menu, int style);
void set_case_order_menu(Widget option_menu, OrderMenu menu, int order);
void set_accent_order_menu(Widget option_menu, OrderMenu menu, int order);

// The value of the shown button: justification rightB 2, leftB 1, centerB 3,
// autoB 4, justSelectB 5, else 0; family 0..15, else 0; size index 0..8,
// else -1; style defaultB 0, normalB 1, boldB 2, italicB 3, else 4; order
// 0..2, else -1.
int justification_menu_choice(JustificationMenu menu, Widget shown);
int font_family_menu_choice(FontFamilyMenu menu, Widget shown);
int font_size_menu_choice(FontSizeMenu menu, Widget shown);
int font_style_menu_choice(FontStyleMenu menu, Widget shown);
int case_order_menu_choice(OrderMenu menu, Widget shown);
int accent_order_menu_choice(OrderMenu menu, Widget shown);
