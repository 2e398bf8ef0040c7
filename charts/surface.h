// Surface meshes of the surface and contour charts: a mesh of (x, y, z)
// points from a data set's X, Y and Z ranges, its cells coloured by the
// light or by height, projected for the view angles and drawn back to front
// as filled quadrilaterals; for contour charts a display list of filled
// triangles, level bands and contour lines. Also the BSP tree node, which
// orders polygons but draws no chart.
#pragma once
#include "charts/attributes.h"
#include "charts/graph_object.h"

struct DatasetData;

// The surface of the data set, in place of its plot; its legend becomes a
// root object. Its cells are coloured by height (shade types 0 and 2) or by
// the light (1) from the data set's shading ramp.
GraphObject* create_surface(DatasetData* data);
// The same over a display list of contours (message 49), uncoloured; the
// new legend placeholder.
GraphObject* create_contour_surface(DatasetData* data);
GraphMethod surf_func(GraphObject* object, int message, GraphObject** receiver);

// A filled polygon through mesh points (i, j), (i+1, j), (i+1, j+1),
// (i, j+1) of a mesh made with make_array_3d (nx x ny x 3 floats) in the fill
// slot and its grey pattern: as 3-D points (create_mesh_quad) or 2-D.
GraphObject* create_mesh_quad(void* mesh, int i, int j, const LineStyle* style, int width, ColourSlot* line_colour,
                              const MarkerStyle* marker, ColourSlot* fill);
GraphObject* create_cell_polygon(void* mesh, int i, int j, const LineStyle* style, int width,
                                 ColourSlot* line_colour, const MarkerStyle* marker, ColourSlot* fill);
// A solid filled polygon of four points without outline.
GraphObject* create_contour_polygon(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    ColourSlot* fill);
// Where the level crosses the triangle of mesh points (i1, j1), (i2, j2),
// (i3, j3): 1 with the two crossing points and the polygon of the part at or
// above the level in the fill slot; else 0.
int intersect_points(void* mesh, int i1, int j1, int i2, int j2, int i3, int j3, float level, float* p, float* q,
                     GraphObject** polygon, ColourSlot* fill);
// The ramp slot of the band of levels from lowest to highest that z lies in.
ColourSlot* contour_level_colour(float z, float lowest, float highest, int levels, ColourSlot* fallback,
                                 ColourSlot* ramp, int ramp_count);

GraphObject* create_bsp_node();
GraphMethod bsp_func(GraphObject* object, int message, GraphObject** receiver);
GraphObject* create_bsp_triangle(DatasetData* data, int i, int j, int di, int dj);
GraphObject* build_bsp_tree(DatasetData* data);
