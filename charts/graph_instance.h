// Graph instances: the run-time companion of a graph description (the chart
// tree built from the description and the sheet, the transform of its last
// drawing and the pick list of that drawing), created on first drawing and
// owned by the description; the choice of the chart builder by kind, the
// plot box of a graph and the map from a world box onto it, and picking the
// cells behind a point of the last drawing.
#pragma once
#include <X11/Xlib.h>

#include "charts/geometry.h"
#include "model/range_util.h"

struct GraphObject;
struct GraphDescription;
struct PickInfo;

struct GraphInstance {
    GraphDescription* description;  // not owned
    Matrix2D window;                // world to drawable pixels, of the last drawing
    GraphObject* tree;              // owned; null before the first drawing
    GraphObject* picks;             // owned; null before the first drawing
    int drawn_with_error;           // 1 when an error was reported while the tree was built: its
                                    // drawing showed only the background, and so does a print of it
};

// A new instance of graph n (identity transform, no tree, no pick list)
// wrapped in a GraphObject that is never sent messages; the current graph
// context set from the description and the decorations switch on. A graph
// number without a description is reported (362) and gives null.
GraphObject* create_graph(int workbook, int graph);
// The instance of graph n, null when the graph or its instance is missing.
GraphInstance* graph_instance(int workbook, int graph);
// Sets the current graph context from the description: its workbook, its
// background and foreground colour slots and its default font.
void set_graph_context(const GraphDescription* description);
// The chart tree of the description by its kind (null after a report for a
// null drawable or a kind that is never drawn on its own), with the
// annotations of the kinds that have axes.
GraphObject* build_chart(Display* display, Drawable drawable, GraphDescription* description);

// A copy of the instance of graph n for the new description, its tree and
// pick list copied whole (relative points follow the copies); null when
// graph n has none.
GraphObject* copy_graph_instance(int workbook, int graph, GraphDescription* description);
// Destroys the tree and the pick list of graph n.
void clear_graph_objects(int workbook, int graph);
// Destroys the instance of graph n and stores null as its object; nothing
// when the graph does not exist or has no instance.
void destroy_graph_instance(int workbook, int graph);
// Destroys an instance wrapper with its tree and pick list (the instance of
// a description that is not in its slot).
void free_instance_object(GraphObject* instance);
// Frees graph n's description and empties its slot.
void free_graph(int workbook, int graph);

// The plot box in pixels: x from 5% to 95% of the graph's pixel width, y
// from 95% (minimum) to 5% (maximum) of its height. The pixel size is the
// description's size in the window's character units; without a window
// the given size stands for it.
void graph_plot_box(int workbook, int graph, BoundingBox* box);
void graph_plot_box_of_size(int workbook, int graph, int width, int height, BoundingBox* box);
// A 16-pixel square around the centre of the graph's pixel area.
void graph_center_box(int workbook, int graph, BoundingBox* box);
// The scale and offset that map the world box onto the window box; a flat
// side of the world box is widened first (by half a unit, or more where
// single precision loses that).
void map_box_to_box(const BoundingBox* world, const BoundingBox* window, Matrix2D* out);

// 1 with the single cells of the selectable point nearest to the pixel in
// the last drawing, else 0.
int pick_graph_point(int workbook, int graph, float x, float y, RangeRef* first, RangeRef* second);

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
// A selectable area of the pick list in pixels: its vertices, each with the
// cells it shows (the area's cells are its nearest vertex's, its distance 0
// from a pixel it winds around). With one vertex it is a selectable point.
// One block, so that the thousands a drawing registers cost little.
GraphObject* create_pixel_pick(int count, const XPoint* pixels, const PickInfo* cells);
// The same made and added to the pick list; nothing without one.
void add_pick_area(int count, const XPoint* pixels, const PickInfo* cells);
