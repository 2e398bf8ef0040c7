// Text objects: a string at a position in one of the program's fonts, drawn
// along its direction (turned by a quarter, reading upwards, when the
// direction is vertical on the device), measured in pixels at any chart
// scale; and text blocks, a small markup of lines, centring, raised and
// lowered groups parsed into text runs joined by links.
#pragma once
#include <cstdio>

#include "charts/attributes.h"
#include "charts/graph_object.h"

// A text at (x, y) with the direction (1, 0); the string is copied (null
// stays null: an empty run that has the font's height). Font codes 0 take
// the current graph default.
GraphObject* create_text(float x, float y, const char* string, ColourSlot* colour, int family, int style, int size);
GraphObject* create_directed_text(float x, float y, float dx, float dy, const char* string, ColourSlot* colour,
                                  int family, int style, int size);
GraphObject* create_text_3d(float x, float y, float z, const char* string, ColourSlot* colour, int family, int style,
                            int size);
// The object of the parsed markup: the text itself for a plain one-line
// string, else links of text runs. Markup errors are reported (370..376)
// and the block is always built.
//   ^ at a line's start  centres the lines from there on
//   ^c ^{...}            c or the group raised by half its height
//   _c _{...}            c or the group lowered by half its height
//   \n or a newline      a new line under the others
//   \c                   the character c itself
GraphObject* create_text_block(float x, float y, float dx, float dy, const char* string, ColourSlot* colour,
                               int family, int style, int size);
GraphMethod text_func(GraphObject* object, int message, GraphObject** receiver);

// The string with backspace, tab, newline, form feed and carriage return
// written as \b \t \n \f \r and ( ) \ after a backslash.
void write_ps_string(const char* string, FILE* file);
// "(" the escaped string ")" and a newline; nothing inside for a null string.
void dump_text(const char* string, FILE* file);

// What a text object holds, for the code that lays texts out.
const char* text_string(GraphObject* text);
// 1 when the object is a text (not a link of runs).
int is_text_object(const GraphObject* object);
// The pixel width, ascent and descent of the string in the font (codes 0
// take the current default); a null string is measured as "I" of width 0.
void measure_text(const char* string, int family, int style, int size, int* width, int* ascent, int* descent);
