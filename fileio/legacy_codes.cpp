/*
 * Converts the numeric and letter codes of the legacy format to the current ones and back. The
 * functions keep no state; protection_to_legacy alone asks the workbook for a setting. A value
 * outside a range does not fail but falls back or is clamped, so numbers read from a file can be
 * passed in directly. Some pairs lose detail: line style 7 becomes 2, which goes back as 1.
 */
#include "fileio/legacy_codes.h"

#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/range_attr.h"

namespace {

// Takes a long, so the comparison is made before the value is narrowed to int.
int clamp(long value, int low, int high) { return value < low ? low : value > high ? high : static_cast<int>(value); }
int flag(int value) { return value != 0 ? 1 : 0; }

// Format letters in the order of their FormatCode; a blank marks a code
// without a letter of its own.
constexpr struct {
    // Each letter and each code stands once in the table, so the first match is the only one in
    // both directions.
    char letter;
    int code;
} format_letters[] = {
    {'$', NUMBER_FORMAT_DOLLARS},   {'%', NUMBER_FORMAT_PERCENT},   {',', NUMBER_FORMAT_COMMA},
    {'a', NUMBER_FORMAT_DD_MMM_YY}, {'b', NUMBER_FORMAT_DD_MMM},    {'c', NUMBER_FORMAT_MMM_YY},
    {'d', NUMBER_FORMAT_MM_DD_YY},  {'e', NUMBER_FORMAT_SCIENTIFIC}, {'f', NUMBER_FORMAT_FIXED},
    {'g', NUMBER_FORMAT_GENERAL},   {'h', NUMBER_FORMAT_HEX},       {'i', NUMBER_FORMAT_HIDDEN},
    {'l', NUMBER_FORMAT_LOGIC},     {'t', NUMBER_FORMAT_HH_MM_SS},  {'x', NUMBER_FORMAT_TEXT},
};

}  // namespace

// The letter 0, which the reader passes for an empty field, matches no entry and gives the
// default.
int legacy_format_code(int letter) {
    for (const auto& entry : format_letters)
        if (entry.letter == letter) return entry.code;
    return NUMBER_FORMAT_DEFAULT;
}

int legacy_format_letter(int format) {
    // This code has no table entry; it shares 't' and so comes back as NUMBER_FORMAT_HH_MM_SS.
    if (format == NUMBER_FORMAT_HH_MM) return 't';
    for (const auto& entry : format_letters)
        if (entry.code == format) return entry.letter;
    return '*';
}

int clamp_places(int places) { return clamp(places, 0, 15); }
int clamp_places_back(int places) { return clamp(places, 0, 15); }

int legacy_font_style(int style) { return style >= 1 && style <= 4 ? style : 0; }
int font_style_to_legacy(int style) { return style >= 1 && style <= 4 ? style : 0; }

// 10 characters give 1057, which goes back to 10. 255 would give 25557 and is cut to 25500.
int legacy_column_width(long characters) {
    // Clamped before the product, which could not overflow then.
    if (characters < 0) return 0;
    if (characters > 255) return 25500;
    return clamp(characters * 100 + 57, 0, 25500);
}
int column_width_to_legacy(int hundredths) { return clamp(hundredths / 100, 1, 512); }

int legacy_protection(int flag_value) {
    if (flag_value == 0) return PROTECTION_OFF;
    return PROTECTION_DEFAULT;
}
// The legacy flag has no "default" state, so the workbook's default is looked up first. The
// parameter is a copy; the caller's value stays.
int protection_to_legacy(int workbook, int protection) {
    if (protection == PROTECTION_DEFAULT) default_protection(workbook, &protection);
    return protection == PROTECTION_OFF ? 0 : 1;
}

int legacy_recalc_mode(int value) { return flag(value); }
int recalc_mode_to_legacy(int mode) { return mode; }
int legacy_constraint_switch(int value) { return flag(value); }
int constraint_switch_to_legacy(int on) { return flag(on); }
int legacy_switch(int value) { return flag(value); }
int switch_to_legacy(int on) { return flag(on); }
int legacy_protection_level(int value) { return flag(value); }
int protection_level_to_legacy(int level) { return flag(level); }

int legacy_justification(int code) {
    switch (code) {
        case 0: return JUSTIFY_LEFT;
        case 1: return JUSTIFY_CENTER;
        case 2: return JUSTIFY_RIGHT;
        default: return JUSTIFY_AUTOMATIC;
    }
}
// A justification without a legacy code, such as centred across columns, is written as left.
int justification_to_legacy(int justification) {
    switch (justification) {
        case JUSTIFY_RIGHT: return 2;
        case JUSTIFY_CENTER: return 1;
        case JUSTIFY_AUTOMATIC: return 3;
        default: return 0;
    }
}

int legacy_code_identity(int code) { return code >= 1 && code <= 4 ? code : 0; }
int code_identity_to_legacy(int code) { return code >= 1 && code <= 4 ? code : 0; }

int clamp_percent(int percent) { return clamp(percent, 0, 100); }
int clamp_percent_back(int percent) { return clamp(percent, 0, 100); }

int legacy_code_up(int code) { return code >= 1 && code <= 3 ? code + 1 : 0; }
int code_up_to_legacy(int code) { return code >= 2 && code <= 4 ? code - 1 : 0; }
int legacy_code_up2(int code) { return legacy_code_up(code); }
int code_up2_to_legacy(int code) { return code_up_to_legacy(code); }

// Type 1 is entry 0 of the table, so type 3 reads kinds[2], which is 2.
int legacy_graph_kind(int type) {
    static const int kinds[] = {6, 4, 2, 1, 7, 3, 5};
    return type >= 1 && type <= 7 ? kinds[type - 1] : 0;
}
// Several kinds share a legacy type, so 9 goes to 7 and comes back as 5.
int graph_kind_to_legacy(int kind) {
    switch (kind) {
        case 1: return 4;
        case 2: return 3;
        case 3: return 6;
        case 4:
        case 14: return 2;
        case 5:
        case 9:
        case 10: return 7;
        case 6: return 1;
        case 7: return 5;
        default: return 0;
    }
}

// -1 is a mark and not a segment type to store; the chart reader stores 0 instead and sets the
// line style to 1.
int legacy_fill_type(int type) { return type == 0 ? -1 : type == 2 ? 1 : 0; }
int fill_type_to_legacy(int segment) { return segment == 0 ? 1 : segment == 1 ? 2 : 0; }

int legacy_marker(int marker) { return marker >= 0 && marker <= 5 ? marker + 1 : 0; }

int legacy_line_style(int style) { return style >= 2 && style <= 5 ? style + 1 : 2; }
int line_style_to_legacy(int style) { return style >= 3 && style <= 6 ? style - 1 : 1; }
