#include "dialogs/option_menus.h"

#include "model/qlalloc.h"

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
