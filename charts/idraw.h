// Charts as idraw drawings: the graphic fragments message 32 writes for
// every drawing class (a group of PostScript from a "Begin" line to an "End"
// line with the %I comments the drawing editor reads back), the writers the
// classes share, and the PostScript procedure definitions made from the
// attribute records. The document around the fragments is the caller's.
#pragma once
#include <cstdio>

#include "charts/attributes.h"
#include "charts/geometry.h"
#include "charts/graph_object.h"

struct ListNode;

// The slot's idraw colour name and components as the foreground (kind 0) or
// the background (kind 1); any other kind is reported and writes nothing.
void set_idraw_color(FILE* file, const ColourSlot* slot, int kind);
// The brush of the line: its pattern, width (1..4) and dashes; "none" for a
// style that is not drawn.
void write_idraw_brush(FILE* file, const LineAttributes* line);
void write_idraw_marker_header(FILE* file, const MarkerStyle* marker);
void write_idraw_marker_trailer(FILE* file, const MarkerStyle* marker);

// The PostScript name and X font pattern of a text in the family (1..8 are
// the table's rows; the default and the user families take Helvetica) and
// style (1..4; others normal).
const char* idraw_font_name(int family, int style);
const char* idraw_font_pattern(int family, int style);

// The fragment of a polyline (and of the polygons built on one) whose
// vertices are the given point objects, followed by its markers. The
// arguments are those of the message: the matrix mapping the vertices'
// coordinates to the drawing's, four words, the file.
void write_idraw_polyline(const LineAttributes* line, ColourSlot* colour, ColourSlot* fill_colour,
                          const FillPattern* pattern, ListNode* vertices, const GraphWord* arguments);
// The fragment of a marker at the position (model coordinates) turned as
// its direction makes it under m; nothing for an invisible marker.
void write_idraw_marker(const MarkerStyle* marker, ColourSlot* colour, const Vector3* position,
                        const Vector3* direction, const Matrix2D* m, FILE* file);

// PostScript definitions made from the attribute records.
// "/<name> {[<dash lengths times scale>] 0 setdash} bind def" per line style.
void write_dash_definitions(FILE* file, double scale);
// "<width> setlinewidth" and the style's name on the next line.
void write_line_width(FILE* file, int width, const LineStyle* style);
void write_rgb_colour(FILE* file, const ColourSlot* slot);
