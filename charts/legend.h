// Recurring pieces of charts: the swatch and the line sample of a legend
// entry, one object placed below another, and the children of a tree at a
// given depth.
#pragma once
#include "charts/attributes.h"
#include "charts/graph_object.h"

struct BoundingBox;

// A display list of a text of five spaces in the legend font (drawn in the
// graph background) and a filled polygon 10% larger than it on every side.
GraphObject* create_legend_swatch(const LineStyle* style, int width, ColourSlot* line_colour,
                                  const MarkerStyle* marker, const FillPattern* pattern, ColourSlot* fill_colour,
                                  int family, int font_style, int size);
// An invisible swatch and a line across it at half its height.
GraphObject* create_legend_line_sample(const LineStyle* style, int width, ColourSlot* line_colour,
                                       const MarkerStyle* marker, int family, int font_style, int size);
// Other (or its copy) attached below object, 0.2 of its own height apart,
// and a new link over object; without object a new link over other.
GraphObject* attach_below(GraphObject* object, GraphObject* other, int copy);
// Message 11 with (collection, box, word, identity) to the object at depth
// 1 or less, else to every child one level deeper; the collection.
GraphObject* select_at_depth(GraphObject* object, GraphObject* collection, const BoundingBox* box, GraphWord word,
                             int depth);
