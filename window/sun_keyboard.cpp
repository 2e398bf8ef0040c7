/*
 * Rewrites a key event in place: a keycode found in the table is exchanged along with its modifier
 * state, and otherwise two key combinations are redirected to the main window.
 */
#include "window/sun_keyboard.h"

const SunKeyRemap sun_key_remap_table[SUN_KEY_REMAP_ROWS] = {
    {52, 48, 0},  {53, 116, 0}, {54, 44, 1},  {78, 47, 0},  {75, 43, 0},  {76, 44, 0},
    {77, 45, 0},  {132, 48, 1}, {98, 40, 0},  {99, 41, 0},  {100, 42, 0}, {119, 37, 0},
    {120, 38, 0}, {121, 39, 0}, {101, 46, 0}, {57, 115, 0}, {97, 96, 0},
};

void remap_sun_keys(XKeyEvent* event, Window main_window) {
    for (const SunKeyRemap& row : sun_key_remap_table) {
        if (static_cast<int>(event->keycode) == row.from_keycode) {
            event->keycode = static_cast<unsigned>(row.to_keycode);
            // The old state is replaced, not merged: keycode 54 becomes 44 with state 1, whatever
            // modifiers were held.
            event->state = static_cast<unsigned>(row.new_state);
            return;
        }
    }
    bool lock_or_control = (event->state & (LockMask | ControlMask)) != 0;
    bool lock_or_mod4 = (event->state & (LockMask | Mod4Mask)) != 0;
    if ((lock_or_control && event->keycode == 70) || (lock_or_mod4 && event->keycode == 17)) {
        event->state ^= Mod3Mask;
        event->window = main_window;
    }
}
