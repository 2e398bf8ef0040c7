// Data sets: the values a chart plots, read from the sheet ranges a data set
// of a graph description names (X, Y, Z, low, high, median, both variances),
// checked for shapes and sizes by chart kind, made uniform, completed with
// generated positions, end values, polar coordinates, stacked sums or
// histogram bins, and carried with the data set's drawing attributes by a
// dataset object in the chart tree. Also the annotation texts of a chart.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

#include "charts/attributes.h"
#include "charts/graph_object.h"
#include "model/range_util.h"

struct GraphDescription;

enum GraphValueKind : uint8_t { GRAPH_VALUE_TEXT = 0, GRAPH_VALUE_NUMBER = 1, GRAPH_VALUE_EMPTY = 2 };

struct GraphValue {
    uint8_t kind;  // GraphValueKind
    int ordinal;   // 0-based place in the range; 1-based for generated positions
    float number;
    char* text;    // owned, texts only
};

enum RangeShape : int { SHAPE_ROW = 1, SHAPE_COLUMN = 2, SHAPE_BLOCK = 4, SHAPE_REFUSED = 128 };

struct GraphRange {
    RangeRef range;
    uint8_t accepted;
    int row_offset, column_offset;  // added to a value's ordinal to find its cell
    int count;
    uint8_t generated;
    RangeRef pick_range;  // the cells generated values map back to
    uint8_t log;          // values stored as base-10 logarithms
    int format;           // the FormatCode most values have
    uint8_t uniform_kind; // GRAPH_VALUE_NUMBER or GRAPH_VALUE_TEXT
    GraphValue* values;   // count of them, owned
};

// The eight ranges of a data set, in their order.
enum DatasetRange : int {
    RANGE_X = 0,
    RANGE_Y,
    RANGE_LO,
    RANGE_HI,
    RANGE_MEDIAN,
    RANGE_LO_VAR,
    RANGE_HI_VAR,
    RANGE_Z,
    DATASET_RANGE_COUNT
};

enum DatasetFlag : int {
    DATASET_EMPTY = 0x01,
    DATASET_HISTOGRAM = 0x02,
    DATASET_SHOWS_LEGEND = 0x04,
    DATASET_SKEW = 0x08,
    DATASET_BARS = 0x10,
    DATASET_STACKED = 0x20,
    DATASET_POLAR = 0x40,
    DATASET_ERROR = 0x80,
};

constexpr int SHADING_RAMP_SIZE = 32;

struct DatasetData {
    GraphObject* object;  // the dataset object holding this data
    int in_use;    // data sets in use in the description
    int position;  // its place among them
    int number;    // 0..19
    int flags;     // DatasetFlag
    int kind;      // the chart kind it was made for
    char* legend;  // owned
    ColourSlot* legend_colour;
    int legend_family, legend_style, legend_size;
    ColourSlot* label_colour;  // the X axis labels' (slice labels of pies)
    int label_family, label_style, label_size;
    LineAttributes line;
    const FillPattern* pattern;
    ColourSlot* fill_colour;
    ColourSlot* fill_background;
    ColourSlot* shading;  // a shared ramp (acquire_colour_ramp), or null
    int shading_count;
    int shade_type;
    float light[3];
    GraphRange ranges[DATASET_RANGE_COUNT];
    GraphObject* plot;    // owned
    GraphObject* legend_object;  // owned
};

// The dataset object of data set n of the description; never null (an
// unusable data set comes back empty). The display is the one ramp colours
// are allocated on.
GraphObject* create_dataset(Display* display, GraphDescription* description, int dataset);
GraphMethod dataset_func(GraphObject* object, int message, GraphObject** receiver);
DatasetData* dataset_data(GraphObject* dataset);

void init_graph_range(GraphRange* range);
void clear_graph_range(GraphRange* range);
void copy_graph_range(const GraphRange* from, GraphRange* to);
// Parses the text in the current graph workbook relative to the sheet its
// window shows: the shape found (SHAPE_ROW, SHAPE_COLUMN or SHAPE_BLOCK), or
// SHAPE_REFUSED after a report under the context text.
int parse_graph_range(GraphRange* range, const char* text, int allowed_shapes, const char* context);
// Reads every value of a parsed range (row by row, within one sheet's
// count), makes the range uniform and sets its format.
void read_graph_range(GraphRange* range);
// One cell of the current graph workbook.
void fetch_graph_cell(int sheet, int row, int column, GraphValue* value, int log, int* format);
// Positions 1..count, generated.
void fill_ordinal_values(GraphRange* range, int count);

int range_is_row(const GraphRange* range);
int range_is_column(const GraphRange* range);
int range_is_block(const GraphRange* range);
int range_row_count(const GraphRange* range);
int range_column_count(const GraphRange* range);
int range_first_row(const GraphRange* range);
int range_last_row(const GraphRange* range);
int range_first_column(const GraphRange* range);
int range_last_column(const GraphRange* range);
// The cell value i came from; valid 0 for a range neither read nor generated.
void range_value_cell(const GraphRange* range, int index, int* valid, int* row, int* column);
// Numbers give their value, texts their ordinal; an empty value sets the
// flag and gives its ordinal.
float range_value_number(const GraphValue* value, int* empty);
void set_value_number(float number, GraphValue* value);
// Sorts each run of non-empty values of a numeric range.
void sort_graph_range_values(GraphRange* range);
// A display list of the annotation texts of every data set, or null.
GraphObject* build_annotations(GraphDescription* description);
// Data sets among the first n with an X or Y range text that are not disabled.
int count_used_datasets(const GraphDescription* description, int n);
// The last data set in use below n, -1 when none.
int last_used_dataset(const GraphDescription* description, int n);
int text_is_empty(const char* text);
