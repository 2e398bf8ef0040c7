// The settings record (model/settings.h) filled from the X resources of the
// top-level shell's display, with the fonts, colours and printer fonts they
// name; the palette colours looked up on the display.
#pragma once
#include <X11/Intrinsic.h>

#include "model/settings.h"

// Fills the record from the resources of the top-level shell's display;
// called once at start-up after the toolkit has started.
void read_settings();
// Looks the resource up under the program name "Qllite4", whatever class the
// command line chose; the default (which may be null) when it is not set.
const char* resource_value(Display* display, const char* name, const char* fallback);
// Reads the resources base name plus 1 .. base name plus count into texts
// (each the resource's text, or the empty text when it is not set).
void read_numbered_resources(Display* display, const char** texts, int count, const char* base_name);
// The view services color_index_pixel and palette_rgb (model/settings.h)
// on the display.
unsigned long window_color_index_pixel(int number);
void window_palette_rgb(unsigned short table[PALETTE_COLORS][3]);
