// The PostScript output driver and the fonts it knows: the print driver kept
// for the run, the user fonts read from AFM files, and the print family
// table that names the driver's font family of each cell font family.
#pragma once

struct OutputDriver;

// The driver option that writes the page-size setup before the first page
// (on unless switched off).
constexpr int PS_OPTION_PAGE_SETUP = 1;

// Looks up the output driver named "PostScript" (which resets its font
// metrics) and keeps it as the print driver; once kept, later calls leave it
// and the user fonts read since alone.
void open_print_driver();
// The print driver; null before open_print_driver.
const OutputDriver* print_driver();
// Reads the metrics of an AFM file for user font family 9..15, style 1..4;
// the family's print name is set by the first style read. A missing or
// unreadable file, or a family or style out of range, registers nothing.
void register_user_font(int family, int style, const char* path);
// The driver's font family of cell font family 1..15: "Courier", "Times",
// ..., "Symbol", and "User1".."User7" once metrics of that user family are
// loaded; null otherwise.
const char* print_family_name(int family);
