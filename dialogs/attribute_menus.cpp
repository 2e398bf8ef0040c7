#include "dialogs/attribute_menus.h"

namespace {

// By style number 1..13: none, dotted, thin, medium, thick, double, short
// dashes, dashes, long dashes, dash dot, dash dot dot, dot dot dot gap, long
// and short dashes.
const BorderStyleRecord kBorderStyles[13] = {
    {0, 1, 0, 0, {}},
    {1, 1, 2, 0, {1, 1}},
    {1, 1, 0, 0, {}},
    {1, 2, 0, 0, {}},
    {1, 3, 0, 0, {}},
    {2, 3, 0, 0, {}},
    {1, 1, 2, 0, {2, 2}},
    {1, 1, 2, 0, {3, 1}},
    {1, 1, 2, 0, {6, 2}},
    {1, 1, 4, 0, {6, 2, 1, 2}},
    {1, 1, 6, 0, {6, 2, 1, 2, 1, 2}},
    {1, 1, 6, 0, {1, 2, 1, 2, 1, 6}},
    {1, 1, 4, 0, {6, 2, 3, 2}},
};

}  // namespace

const BorderStyleRecord* border_style_record(int style) {
    return style >= 1 && style <= 13 ? &kBorderStyles[style - 1] : nullptr;
}

int pattern_stipple_index(int pattern) {
    if (pattern <= 1) return 0;
    return pattern <= 4 ? pattern + 2 : pattern + 3;
}
