// The quick graph: a chart made in one step from the cells the user has
// selected, its data sets laid out by chart kind, and the drawing defaults of
// each kind, which vary from data set to data set as the workbook's five
// quick-graph switches ask (markers, line colours, line styles, fill styles,
// fill colours).
#pragma once
#include "model/range_util.h"

// The marker, line colour, line style, fill style and fill colour of data set
// i of graph n as the chart kind has them; kinds 11, 12 and 15 leave them.
void set_dataset_defaults_for_type(int workbook, int graph, int kind, int dataset);
// Sets the kind of graph n and the defaults of all its data sets for it.
void set_graph_type_with_defaults(int workbook, int graph, int kind);
// Fills graph n from the selection (narrowed to the used cells when it
// meets them): the kind, every data set's defaults and ranges cleared, then
// the selection's first column or row as the X range of the data sets it
// makes and the others as their Y, low, high, median and variance ranges as
// the kind lays them out. Kinds 11, 12 and 15 get the defaults and cleared
// ranges only.
void build_quick_graph(int workbook, int graph, RangeRef selection, int kind);
