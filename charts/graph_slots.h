// Graph slots: every graph is named by (workbook number, graph number).
// Numbers 1..100 are the workbook's own slots (saved with it and shown in
// chart cells), -1..-25 the 25 scratch slots of the program that graph
// editors work on; any other number names no graph. A description in a slot
// carries that slot's workbook and number.
#pragma once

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
