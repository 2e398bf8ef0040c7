// Graph instances: the run-time companion of a graph description (the chart
// tree built from the description and the sheet, and the pick list of its
// last drawing), created on first drawing and owned by the description.
#pragma once

struct GraphObject;
struct GraphDescription;

// A copy of the instance of graph n for the new description, or null when
// graph n has none.
GraphObject* copy_graph_instance(int workbook, int graph, GraphDescription* description);
// Destroys the instance of graph n and stores null as its object; nothing
// when the graph does not exist or has no instance.
void destroy_graph_instance(int workbook, int graph);
