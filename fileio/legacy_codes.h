// The codes of the legacy line format (files of the program's versions 1 to
// 3, named ".ql") and their current counterparts: format letters, places,
// font styles, column widths, protection, switches, justification, chart
// kinds, segment, marker and line style codes. Each pair converts a legacy
// code to the current one and back; values outside a code's range map to
// its fallback as each comment says.
#pragma once


// "$" 4, "%" 14, "," 5, a 8, b 9, c 10, d 11, e 1, f 2, g 3, h 6, i 12, l 7,
// t 13, x 15, any other 0 (FormatCode).
int legacy_format_code(int letter);
// The letter of a FormatCode (13 and 18 give t), "*" for a code without one.
int legacy_format_letter(int format);
// Decimal places clamped to 0..15, both ways.
int clamp_places(int places);
int clamp_places_back(int places);
// Font styles 1..4 kept, anything else 0, both ways.
int legacy_font_style(int style);
int font_style_to_legacy(int style);
// Width in characters w to hundredths w * 100 + 57, clamped to 0..25500;
// back w / 100 clamped to 1..512.
int legacy_column_width(long characters);
int column_width_to_legacy(int hundredths);
// Legacy protection flag 1 is the default protection (0), 0 unprotected (1);
// back: 0 takes the workbook's default first, then unprotected (1) gives 0
// and anything else 1.
int legacy_protection(int flag);
int protection_to_legacy(int workbook, int protection);
// Switches: non-zero is 1, else 0 (the recalculation mode's way back keeps
// the value).
int legacy_recalc_mode(int flag);
int recalc_mode_to_legacy(int mode);
int legacy_constraint_switch(int flag);
int constraint_switch_to_legacy(int on);
int legacy_switch(int flag);
int switch_to_legacy(int on);
int legacy_protection_level(int flag);
int protection_level_to_legacy(int level);
// Legacy 0 1 2 other to JustificationCode 1 3 2 4; back 2 3 4 to 2 1 3,
// else 0.
int legacy_justification(int code);
int justification_to_legacy(int justification);
// 1..4 kept, else 0, both ways.
int legacy_code_identity(int code);
int code_identity_to_legacy(int code);
// Clamped to 0..100, both ways.
int clamp_percent(int percent);
int clamp_percent_back(int percent);
// 1 2 3 to 2 3 4, else 0; back 2 3 4 to 1 2 3, else 0 (two pairs alike).
int legacy_code_up(int code);
int code_up_to_legacy(int code);
int legacy_code_up2(int code);
int code_up2_to_legacy(int code);
// Legacy chart types 1..7 to ChartKind 6 (histogram), 4 (bar), 2 (pie),
// 1 (surface), 7 (contour), 3 (polar), 5 (hi-lo), else 0 (line); back 1 to
// 4, 2 to 3, 3 to 6, 4 and 14 to 2, 5, 9 and 10 to 7, 6 to 1, 7 to 5, else 0.
int legacy_graph_kind(int type);
int graph_kind_to_legacy(int kind);
// Legacy fill (segment) types: 0 to -1 (no fill and no line), 2 to 1
// (spline), else 0 (line); back 0 to 1, 1 to 2, else 0.
int legacy_fill_type(int type);
int fill_type_to_legacy(int segment);
// Legacy markers 0..5 to 1..6, else 0.
int legacy_marker(int marker);
// Legacy line styles 2..5 to 3..6, else 2 (solid); back 3..6 to 2..5, else 1.
int legacy_line_style(int style);
int line_style_to_legacy(int style);
