// The chart object classes that hold, place and draw other objects and
// points: containers (collection, display list, clip, link, no-draw
// wrapper), points and markers, and lines, polygons, rectangles and wedges.
// Each class answers its messages through its dispatch function
// (charts/graph_object.h); the constructors below are the only other entry.
#pragma once
#include "charts/attributes.h"
#include "charts/geometry.h"
#include "charts/graph_object.h"

struct PrintJob;

// ---- containers ----
GraphObject* create_collection();
GraphObject* create_display_list();
// Content drawn only inside the box of the clip shape (which is not drawn).
GraphObject* create_clip(GraphObject* content, GraphObject* clip_shape);
// An object with others attached at fractions of its box (messages 28, 43, 55).
GraphObject* create_link(GraphObject* object);
// An object that counts for layout but is not drawn.
GraphObject* create_nodraw(GraphObject* object);
GraphMethod coll_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod displist_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod clip_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod link_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod nodraw_func(GraphObject* object, int message, GraphObject** receiver);

// ---- points and markers ----
GraphObject* create_point(float x, float y, int x_fixed, int y_fixed);
GraphObject* create_point_3d(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed);
// A point at which no marker is drawn and a line drawn on X starts anew.
GraphObject* create_hidden_point(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed);
// An invisible point that only takes part in boxes.
GraphObject* create_tack(float x, float y, int x_fixed, int y_fixed);
GraphObject* create_tack_3d(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed);
// A point that registers itself on the pick list with the two cells it shows.
GraphObject* create_selectable_point(float x, float y, int x_fixed, int y_fixed, int valid1, int row1, int column1,
                                     int valid2, int row2, int column2);
// A point at fractions of the reference's box (the reference is not owned
// and must outlive the point).
GraphObject* create_relative_point(GraphObject* reference, float x, float y, int x_fixed, int y_fixed);
GraphObject* create_relative_point_3d(GraphObject* reference, float x, float y, float z, int x_fixed, int y_fixed,
                                      int z_fixed);
// A symbol of constant pixel size; direction (1, 0).
GraphObject* create_marker(float x, float y, const MarkerStyle* marker, ColourSlot* colour);
// A marker whose direction is (dx, dy): a vertical one draws its alternate.
GraphObject* create_oriented_marker(float x, float y, float dx, float dy, const MarkerStyle* marker,
                                    ColourSlot* colour);
GraphMethod point_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod tack_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod selpoint_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod relpoint_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod mark_func(GraphObject* object, int message, GraphObject** receiver);

// The cells behind a pickable point or area (message 56).
struct PickInfo {
    uint8_t valid1;
    int row1, column1;
    uint8_t valid2;
    int row2, column2;
};

// ---- lines, polygons, rectangles and wedges ----
GraphObject* create_point_list();
GraphObject* create_line(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker, int smooth);
GraphObject* create_smooth_line(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker);
GraphObject* create_line_from_attributes(const LineAttributes* attributes);
GraphObject* create_line_segment(float x1, float y1, float x2, float y2, const LineStyle* style, int width,
                                 ColourSlot* colour, const MarkerStyle* marker);
GraphObject* create_polygon(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker,
                            const FillPattern* pattern, ColourSlot* fill, ColourSlot* stipple_background);
GraphObject* create_rectangle(float x1, float y1, float x2, float y2, const LineStyle* style, int width,
                              ColourSlot* colour, const MarkerStyle* marker, const FillPattern* pattern,
                              ColourSlot* fill, ColourSlot* stipple_background);
// A pie slice from start to end (radians): the centre, then the arc points.
GraphObject* create_wedge(float cx, float cy, float radius, float start, float end, const LineStyle* style, int width,
                          ColourSlot* colour, const FillPattern* pattern, ColourSlot* fill,
                          ColourSlot* stipple_background);
GraphObject* create_arc(float cx, float cy, float radius, float start, float end, const LineStyle* style, int width,
                        ColourSlot* colour);
GraphObject* create_selectable_polygon();
// A selectable polygon over the polygon's vertices with the pick
// information; null when the polygon has none.
GraphObject* make_selectable_polygon(GraphObject* polygon, int valid1, int row1, int column1, int valid2, int row2,
                                     int column2);
// The unit normal of the polygon's plane facing the view vector and its
// first vertex; 0 (reported) for fewer than 3 vertices or no plane.
int plane_norm(GraphObject* polygon, const Vector3* view, Vector3* normal, Vector3* first);
GraphMethod pt_list_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod line_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod poly_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod selpoly_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod rect_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod wedge_func(GraphObject* object, int message, GraphObject** receiver);

// ---- what the classes share ----
// The children of a container (collection or any class over one), first to last.
struct ListNode* container_children(GraphObject* container);
// 0xRRGGBB of the slot from the print job's colour table.
int job_colour_rgb(const PrintJob* job, const ColourSlot* slot);
// The pixel position of a point (message 14).
XPoint object_pixel(GraphObject* point, const Matrix2D* m);
