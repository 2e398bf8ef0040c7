/*
 * Turns page size codes into points, checks that a page leaves room to print, and converts lengths
 * between points and the texts of the page units. page_settings_fault tests each length by itself
 * through page_length_refused, then opposite margins against the page as turned, and stops at the
 * first fault. The reasons it writes show lengths through format_length_in_unit, so they read in
 * the block's own units. length_text_points goes the other way, from typed text to points. Nothing
 * is kept between calls.
 */
#include "model/page_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct PageSize { int height; int width; };
// Portrait sizes by page size code 0..15; code 16 is the custom size.
constexpr PageSize kPageSizes[16] = {
    {792, 612}, {1008, 612}, {1224, 792}, {792, 612}, {648, 504}, {504, 756},
    {595, 420}, {842, 595}, {1191, 842}, {709, 499}, {1001, 709}, {459, 323},
    {649, 459}, {918, 649}, {459, 230}, {459, 312},
};

// The units' letters, as the dialog shows them after a length.
constexpr const char* kUnitNames[4] = {"PT", "IN", "CM", "%"};

// An unknown unit counts as points, which also keeps the index into kUnitNames in range.
int known_unit(int unit) { return unit >= 0 && unit <= 3 ? unit : 0; }

double unit_factor(int unit) { return unit == 1 ? 72.0 : unit == 2 ? 28.35 : 1.0; }

// A length of the block as the dialog shows it.
void shown_length(char* out, size_t size, int points, int unit) {
    format_length_in_unit(out, size, static_cast<float>(points), unit);
    // "% " ends in a blank.
    size_t length = strlen(out);
    while (length > 0 && out[length - 1] == ' ') out[--length] = '\0';
}
}  // namespace

void page_size_points(const PageSettings* settings, int* height, int* width) {
    int code = settings->size_code;
    if (code == 16) {
        *height = settings->custom_height;
        *width = settings->custom_width;
        return;
    }
    // An unknown code gives the page of code 0, 792 by 612 points, so the caller gets a usable
    // size in any case.
    if (code < 0 || code > 15) code = 0;
    *height = kPageSizes[code].height;
    *width = kPageSizes[code].width;
}

const char* page_field_name(PageField field) {
    static const char* const names[] = {"",           "Page Height",   "Page Width",  "Top Margin",
                                        "Bottom Margin", "Left Margin", "Right Margin"};
    return field > PAGE_FIELD_NONE && field <= PAGE_FIELD_RIGHT_MARGIN ? names[field] : "";
}

bool page_length_refused(PageField field, double points, const char* shown, int unit, char* detail, size_t size) {
    const bool page_size = field == PAGE_FIELD_HEIGHT || field == PAGE_FIELD_WIDTH;
    // The negated form refuses a NaN as well. The detail buffer is written only for a refused
    // length.
    if (std::isfinite(points) && points <= MAX_PAGE_POINTS && (page_size ? points > 0 : points >= 0)) return false;
    unit = known_unit(unit);
    // The limit is converted to the unit: 14400 points read as 200 IN or 507.937 CM.
    snprintf(detail, size, "%s: %s is out of range (%s %.6g %s)", page_field_name(field), shown,
             page_size ? "above 0, up to" : "0 to", MAX_PAGE_POINTS / unit_factor(unit), kUnitNames[unit]);
    return true;
}

PageField page_settings_fault(const PageSettings* settings, char* detail, size_t size) {
    const int unit = settings->units;
    char shown[64], other[64], whole[64];
    struct Length {
        PageField field;
        int points;
    };
    // The order decides which field is reported when several are at fault.
    const Length lengths[] = {
        {PAGE_FIELD_HEIGHT, settings->custom_height},     {PAGE_FIELD_WIDTH, settings->custom_width},
        {PAGE_FIELD_TOP_MARGIN, settings->top_margin},    {PAGE_FIELD_BOTTOM_MARGIN, settings->bottom_margin},
        {PAGE_FIELD_LEFT_MARGIN, settings->left_margin},  {PAGE_FIELD_RIGHT_MARGIN, settings->right_margin},
    };
    for (const Length& length : lengths) {
        // The custom size counts only for the custom page.
        if ((length.field == PAGE_FIELD_HEIGHT || length.field == PAGE_FIELD_WIDTH) && settings->size_code != 16)
            continue;
        shown_length(shown, sizeof shown, length.points, unit);
        if (page_length_refused(length.field, length.points, shown, unit, detail, size)) return length.field;
    }
    int height = 0, width = 0;
    page_size_points(settings, &height, &width);
    // Margins belong to the page as it is turned: a 792 by 612 page in landscape is 612 high and
    // 792 wide.
    if (settings->orientation == 1) {
        const int turned = height;
        height = width;
        width = turned;
    }
    struct Pair {
        PageField first, second;
        int a, b, room;
        const char* dimension;
    };
    const Pair pairs[] = {
        {PAGE_FIELD_TOP_MARGIN, PAGE_FIELD_BOTTOM_MARGIN, settings->top_margin, settings->bottom_margin, height,
         "high"},
        {PAGE_FIELD_LEFT_MARGIN, PAGE_FIELD_RIGHT_MARGIN, settings->left_margin, settings->right_margin, width,
         "wide"},
    };
    for (const Pair& pair : pairs) {
        // The sum cannot overflow, as both margins have passed the limit of 14400 above. Equality
        // is a fault too: 396 and 396 on a height of 792 leave nothing between them.
        if (pair.a + pair.b < pair.room) continue;
        shown_length(shown, sizeof shown, pair.a, unit);
        shown_length(other, sizeof other, pair.b, unit);
        shown_length(whole, sizeof whole, pair.room, unit);
        snprintf(detail, size, "%s and %s: %s and %s leave no room on a page %s %s", page_field_name(pair.first),
                 page_field_name(pair.second), shown, other, whole, pair.dimension);
        return pair.first;
    }
    // With size 0 there is no byte to write, not even the terminator.
    if (size) detail[0] = '\0';
    return PAGE_FIELD_NONE;
}

void format_length_in_unit(char* out, size_t size, float points, int unit) {
    unit = known_unit(unit);
    const float value = static_cast<float>(points / unit_factor(unit));
    // Three significant digits: 100 points in centimetres give "3.53 CM". The sign for percent is
    // padded to two characters, the blank that shown_length cuts off again.
    snprintf(out, size, "%.3g %-2s", static_cast<double>(value), kUnitNames[unit]);
}

bool length_text_points(const char* text, int default_unit, double* points) {
    if (!text) return false;
    char* end = nullptr;
    const double number = strtod(text, &end);
    // strtod also accepts words such as "inf" and "nan", hence the second test.
    if (end == text || !std::isfinite(number)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    double factor;
    // Only the first character after the number and its blanks decides: "2 in" and "2i" both give
    // 144 points.
    switch (*end) {
        case '"':
        case 'I':
        case 'i': factor = 72.0; break;
        case 'C':
        case 'c': factor = 28.35; break;
        case '%':
        case 'P':
        case 'p': factor = 1.0; break;
        // Without a known unit word the default applies: "5" with default unit 2 gives 141.75
        // points.
        default: factor = default_unit == 1 || default_unit == 2 ? unit_factor(default_unit) : 1.0; break;
    }
    *points = number * factor;
    // A finite number can still overflow when multiplied, as 1e308 inches does. The output has
    // been written by then, so it counts only when the result is true.
    return std::isfinite(*points);
}
