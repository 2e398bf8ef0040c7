// The XPM pictures of the tool-bar buttons.
#pragma once

extern const char* const open_xpm[];       // open folder, 30x22
extern const char* const save_xpm[];       // diskette, 22x22
extern const char* const print_xpm[];      // printer, 30x22
extern const char* const bold_xpm[];       // letter B, 14x22
extern const char* const italic_xpm[];     // letter I, 14x22
extern const char* const underline_xpm[];  // underlined U, 14x22
extern const char* const left_xpm[];       // left-aligned lines, 22x22
extern const char* const center_xpm[];     // centred lines, 22x22
extern const char* const right_xpm[];      // right-aligned lines, 22x22
extern const char* const linegraph_xpm[];  // line chart, 22x22
extern const char* const bargraph_xpm[];   // bar chart, 22x22
extern const char* const overlay_xpm[];    // drawing shapes, 22x22
extern const char* const undo_xpm[];       // cross, 24x22
extern const char* const help_xpm[];       // question mark, 22x22
