// Colour allocation: colour texts to X pixels, with a nearest-colour fallback
// for displays whose colormap is full.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// Allocates the colour of a text: "#" and three groups of four hexadecimal
// digits, or a colour name, in the default colormap of the default screen.
// A text beginning with a blank gives the default at once. A colour that
// cannot be allocated (not even as the closest colour when the setting
// allocClosestColor is on) is reported as a warning (message 10) to standard
// error, and also to the message dialog when a window is given, and gives
// the default.
Pixel parse_color(WorkbookWindow* window, const char* text, Pixel fallback);
// XAllocColor; when that fails and allocClosestColor is on, the closest
// colour that can be allocated. Non-zero on success.
int alloc_color(Display* display, Colormap colormap, XColor* color);
// On a PseudoColor default visual: allocates the colormap entry nearest to
// the colour and returns it in the colour; non-zero on success. Any other
// visual class gives 0.
int alloc_closest_color(Display* display, Colormap colormap, XColor* color);

// The pixel to exclusive-or onto colour `index` (1..63) of the window's
// palette so that the result shows the palette colour farthest from it: the
// farthest colour's pixel exclusive-or the pixel of `index`.
Pixel contrasting_color_pixel(WorkbookWindow* window, int index);
// Copies the 64 palette pixels of the settings into the window's palette.
void reset_window_palette(WorkbookWindow* window);
// For colours 1..63: the settings' palette pixel into the window's palette,
// and its red, green and blue as the screen shows them into the
// program-wide palette store (set_palette_color).
void fill_window_palette(WorkbookWindow* window);
// The 16-bit red, green and blue of a pixel in the default colormap of the
// display's default screen; all 0 without a display.
void query_pixel_rgb(Pixel pixel, int* red, int* green, int* blue);
