// The PostScript output driver and the fonts it knows.
#pragma once

// Looks up the output driver named "PostScript" and keeps it as the print driver.
void open_print_driver();
// Reads the metrics of an AFM file for user font family 9..15, style 1..4.
void register_user_font(int family, int style, const char* path);
