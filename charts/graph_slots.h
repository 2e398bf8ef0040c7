// Graph slots: every graph is named by (workbook number, graph number).
// Numbers 1..100 are the workbook's own slots (saved with it and shown in
// chart cells), -1..-25 the 25 scratch slots of the program that graph
// editors work on; any other number names no graph. A description in a slot
// carries that slot's workbook and number.
#pragma once

#include "model/range_util.h"

struct GraphDescription;

constexpr int SESSION_GRAPHS = 25;

// A new description from the defaults in the lowest empty workbook slot:
// its number 1..100, or 0 when all are in use (nothing made).
int new_graph(int workbook);
// The same over the scratch slots, lowest first: -1..-25, or 0 when all are
// in use. The description is stamped with the given workbook.
int new_session_graph(int workbook);
// The description in slot n, or null for an empty slot or any other n.
GraphDescription* graph_by_number(int workbook, int graph);
// Frees the description in slot n and empties the slot; an empty slot or any
// other n does nothing.
void delete_graph(int workbook, int graph);
// Deletes the workbook's graphs 1..100; the scratch slots are not touched.
void delete_all_graphs(int workbook);
// Frees the description in slot n, if any, stores the given one and stamps
// it with the workbook and n; any other n does nothing.
void replace_graph(int workbook, int graph, GraphDescription* description);
// Replaces graph target n by a deep copy of graph source n, stamped with
// the number target n; the copy keeps the source's workbook number.
void copy_graph(int source_workbook, int source_graph, int target_workbook, int target_graph);

// 1 when a chart cell of the workbook shows graph n.
int graph_in_cell(int workbook, int graph);

// ---- redraw after a recalculation ----
// Called by the recalculation after its passes, while the changed-range list
// and the cells' marks of this recalculation are still in place.

// 1 when the range shares a cell with a range on the changed-range list, or
// holds a dependent formula cell whose value changed in this recalculation
// (a cell the recalculation has not visited is brought up to date first).
int range_changed_by_recalc(int workbook, RangeRef range);
// 1 when graph n exists, has live redraw on and one of its data ranges was
// changed by the last recalculation.
int graph_data_changed(int workbook, int graph);
// Redraws every changed graph: workbook graphs 1..100, then scratch graphs
// -1..-25.
void redraw_changed_graphs(int workbook);

// Graph sizes are kept in units of the reference font's "0" width and line
// height (graph_char_width, graph_line_height); on the screen they are whole
// pixels, rounded to nearest and at least 1 (a size of 0, a negative one or
// NaN from a damaged file too), at most 32767.
int graph_units_to_pixels(float units, int unit_pixels);
// Graph n's width and height in pixels (1 x 1 for no such graph).
void graph_pixel_size(int workbook, int graph, int* width, int* height);
