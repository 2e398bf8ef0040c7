// Key codes of a Sun keyboard's extra keys, mapped to the keys of a usual
// keyboard while the Mod3 modifier marks them.
#pragma once
#include <X11/Xlib.h>

// One row: the keycode to match, the keycode and the modifier state to put
// in its place.
struct SunKeyRemap {
    int from_keycode;
    int to_keycode;
    int new_state;
};

constexpr int SUN_KEY_REMAP_ROWS = 17;
extern const SunKeyRemap sun_key_remap_table[SUN_KEY_REMAP_ROWS];

// Rewrites the key event by the first matching row; without a match, the
// Lock/Control + keycode 70 and Lock/Mod4 + keycode 17 combinations toggle
// Mod3 and send the event to the main window.
void remap_sun_keys(XKeyEvent* event, Window main_window);
