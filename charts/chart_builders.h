// The chart builders, one per family of chart kinds, and the plots of one
// data set. The surface and contour charts are whole, but for the contour
// legend; the xy, pie and control builders make the chart's data sets (every
// range read and checked), its data box and its frame, without plots of
// lines, bars or pies yet.
#pragma once
#include <X11/Xlib.h>

#include "charts/graph_object.h"

struct GraphDescription;
struct DatasetData;

// Kinds 0, 3, 4, 5, 6, 8, 9, 13 and 14.
GraphObject* build_xy_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_pie_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_surface_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_contour_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_control_chart(Display* display, Drawable drawable, GraphDescription* description);
// The plot and legend entry of a data set of the xy family, and of a pie.
void build_dataset_plot(DatasetData* data);
void build_pie_dataset(DatasetData* data);
