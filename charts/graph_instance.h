// Graph instances: the run-time companion of a graph description (the chart
// tree built from the description and the sheet, and the pick list of its
// last drawing), created on first drawing and owned by the description.
#pragma once
#include <X11/Xlib.h>

struct GraphObject;
struct GraphDescription;

// A copy of the instance of graph n for the new description, or null when
// graph n has none.
GraphObject* copy_graph_instance(int workbook, int graph, GraphDescription* description);
// Destroys the instance of graph n and stores null as its object; nothing
// when the graph does not exist or has no instance.
void destroy_graph_instance(int workbook, int graph);

// The pick list of the drawing in progress: a display list that every
// selectable point and area drawn on X registers in. Setting one looks up
// its add method once; null ends the registration.
void set_pick_list(GraphObject* list);
GraphObject* current_pick_list();
// A selectable point at the pixel with the cells the point shows (its
// message 56); nothing without a pick list.
void add_pick_point(GraphObject* point, XPoint pixel);
// Adds the object (which the pick list then owns) to the pick list; without
// one the object is destroyed.
void add_pick_object(GraphObject* object);
