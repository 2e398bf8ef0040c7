// Axes and the chart frame: the choice of tick values (1-2-5 steps, decades
// of a logarithmic axis, calendar dates, times of day, equal division), the
// tick labels (one number of decimals shared by all, powers of ten written
// as 10^{n}, category texts), the axis objects with their tick marks, labels
// and titles placed through links, grid lines, and the frame of each chart
// kind with its title and the place of its legend.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

#include "charts/graph_object.h"

struct BoundingBox;
struct DatasetData;
struct GraphDescription;
struct GraphRange;

// The ticks of an axis from low to high: their count, step (0 for days,
// weeks and months), first and last value and the values themselves. A
// logarithmic axis has its limits and ticks as base-10 logarithms. count
// holds the requested count on entry (manual ticks).
void choose_ticks(int log, int format, int automatic, double low, double high, double base, int* count,
                  double* step, double* first, double* last, std::vector<double>* ticks);

// The number as a label: plain ("%g", or decimals places) or scientific
// ("%e" without trailing zeros, or decimals places) with the exponent
// written x10^{n}; decimals -1 is the default.
void gr_number_to_string(int scientific, int decimals, double value, char* buffer, size_t size);
// 1 when "%g" writes the value with an exponent.
int is_sci_notate(double value);
// The most digits any value has after the decimal point, written with the
// default decimals (trailing zeros not counted).
int label_decimals(const std::vector<double>& values, int scientific);

// The axis kinds.
enum AxisKind : int { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2, AXIS_R = 3, AXIS_YAUX = 4 };

GraphObject* build_axis(Display* display, Drawable drawable, GraphDescription* description, DatasetData* data,
                        int kind, BoundingBox* box);
// The frame of the chart kind around the data box, rounded to the ticks in
// place; the grid lines (or null) in the grid out. The legend (or null) is
// the frame's from then on.
GraphObject* build_frame(Display* display, Drawable drawable, GraphDescription* description, DatasetData* data,
                         BoundingBox* box, GraphObject* legend, GraphObject** grid);
GraphMethod axis_func(GraphObject* object, int message, GraphObject** receiver);
GraphMethod frame_func(GraphObject* object, int message, GraphObject** receiver);
// The object with an invisible rectangle 10% larger on every side behind it.
GraphObject* add_margin_box(GraphObject* object);
