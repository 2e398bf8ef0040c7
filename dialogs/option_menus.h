// The font family option menus list the user font families 9..15 under the
// button names the settings give them.
#pragma once

// Keeps a copy of the button name of user font family 9..15; other families
// are ignored.
void set_user_font_button_name(int family, const char* name);
// The button name of a user font family, or null when it has none (and for
// every family outside 9..15).
const char* user_font_button_name(int family);
