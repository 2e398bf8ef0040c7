// Graph descriptions: everything that defines one chart (kind, titles,
// default colours and fonts, four axes, the surface view angles and 20 data
// sets), the process-wide template every new description is made from, and
// the accessor family through which every other part reads and writes a
// description by (workbook number, graph number).
#pragma once
#include <cstdint>

struct GraphObject;

constexpr int GRAPH_DATASETS = 20;       // data sets 0..19 (shown as 1..20)
constexpr int DATASET_TEXT_COUNT = 10;   // nine range texts and the legend

// ChartKind, the 4-bit kind of a description.
enum ChartKind : int {
    CHART_LINE = 0,
    CHART_SURFACE = 1,
    CHART_PIE = 2,
    CHART_POLAR = 3,
    CHART_BAR = 4,
    CHART_HILO = 5,
    CHART_HISTOGRAM = 6,
    CHART_CONTOUR = 7,
    CHART_SCATTER = 8,
    CHART_BOX = 9,
    CHART_CONTROL = 10,
    CHART_CONTROL_LOWER = 11,  // only while a control chart is being built
    CHART_CONTROL_UPPER = 12,
    CHART_AREA = 13,           // stacked line
    CHART_STACKED_BAR = 14,
};

// The ten texts of a data set, in their order: the first nine are cell
// ranges or range names as the user typed them, the last is the legend.
enum DatasetText : int {
    DATASET_X_RANGE = 0,
    DATASET_Y_RANGE,
    DATASET_Z_RANGE,
    DATASET_LO_RANGE,
    DATASET_HI_RANGE,
    DATASET_MEDIAN_RANGE,
    DATASET_LO_VAR_RANGE,
    DATASET_HI_VAR_RANGE,
    DATASET_ANNOTATION_RANGE,
    DATASET_LEGEND,
};

// One axis (X, Y, auxiliary Y or Z). Every bit field is unsigned: a value
// stored into it keeps its low bits only.
struct GraphAxis {
    uint32_t axis_f : 3;          // carried by the native file only
    uint32_t log : 1;
    uint32_t axis_color : 5;
    uint32_t grid_color : 5;
    uint32_t auto_tick : 1;
    uint32_t ticks : 8;           // major ticks
    uint32_t minor_ticks : 8;
    uint32_t tick_color : 5;
    uint32_t tick_font_family : 5;
    uint32_t tick_font_style : 5;
    uint32_t tick_font_size : 5;
    uint32_t tick_out : 1;        // ticks outside the frame
    uint32_t grid_lines : 1;
    uint32_t exploded : 1;
    uint32_t auto_scale : 1;      // scale from the data
    float scale_min;              // limits used when auto scale is off
    float scale_max;
    char* label;
    uint32_t label_color : 5;
    uint32_t label_font_family : 5;
    uint32_t label_font_style : 5;
    uint32_t label_font_size : 5;
};

// One chart. The fields are declared in their defined order. The data set
// attributes are kept as arrays of 20, one array per attribute (the texts
// as one array of 20 per text kind, indexed by DatasetText).
//
// A description owns its name, title, four axis labels, 200 data set texts
// (each a separate allocation) and its graph instance. Its workbook and
// number always equal the slot that holds it.
struct GraphDescription {
    int32_t workbook;
    int32_t number;               // 1..100 workbook slot, -1..-25 scratch slot
    char* name;
    GraphObject* instance;        // built on first drawing; owned
    float width;                  // in character widths of the window font
    float height;                 // in text lines of the window font
    uint32_t kind : 4;            // ChartKind
    uint32_t foreground_color : 5;
    uint32_t background_color : 5;
    uint32_t font_family : 5;
    uint32_t font_style : 5;
    uint32_t font_size : 5;
    char* title;
    uint32_t title_font_family : 5;
    uint32_t title_font_style : 5;
    uint32_t title_font_size : 5;
    uint32_t title_color : 5;
    uint32_t live_redraw : 1;     // redraw after a recalculation changed the data
    uint32_t legend : 1;
    uint32_t skew : 1;
    uint32_t three_d : 1;         // carried by the native file, not drawn
    GraphAxis x_axis;
    GraphAxis y_axis;
    GraphAxis yaux_axis;
    GraphAxis z_axis;
    float theta;                  // surface view angles, radians
    float phi;

    char* dataset_text[DATASET_TEXT_COUNT][GRAPH_DATASETS];  // never null: "" when unused
    int32_t legend_color[GRAPH_DATASETS];
    int32_t legend_font_family[GRAPH_DATASETS];
    int32_t legend_font_style[GRAPH_DATASETS];
    int32_t legend_font_size[GRAPH_DATASETS];
    int32_t annotation_color[GRAPH_DATASETS];
    int32_t annotation_font_family[GRAPH_DATASETS];
    int32_t annotation_font_style[GRAPH_DATASETS];
    int32_t annotation_font_size[GRAPH_DATASETS];
    int32_t marker[GRAPH_DATASETS];         // 1 none .. 7 hi-low, 8 from the resource word E
    int32_t line_style[GRAPH_DATASETS];     // 1 no line, 2 solid, 3 dotted, 4 dashed, 5 long dashed, 6 dot-dashed
    int32_t line_width[GRAPH_DATASETS];     // 1 thin, 2 medium, 4 thick
    int32_t line_color[GRAPH_DATASETS];
    int32_t segment_type[GRAPH_DATASETS];   // 0 line, 1 spline, 2 bar
    int32_t disabled[GRAPH_DATASETS];
    int32_t fill_style[GRAPH_DATASETS];     // 1 none, 2 solid, 3..7 greys, 8..70 stipples
    int32_t fill_color[GRAPH_DATASETS];
    int32_t fill_background_color[GRAPH_DATASETS];
    int32_t histogram[GRAPH_DATASETS];
    int32_t shade_type[GRAPH_DATASETS];     // 0 none, 1 directed light, 2 z height
    float light_x[GRAPH_DATASETS];          // light-source vector of directed-light shading
    float light_y[GRAPH_DATASETS];
    float light_z[GRAPH_DATASETS];
};

// The template of every new description has exactly the layout of one.
using GraphDefaults = GraphDescription;

// The process-wide template. Until the graph default resources are read
// into it, it holds the values the built-in fallback resources give; its
// name and title share one text and all its data set texts and axis labels
// share one empty text.
GraphDefaults* graph_defaults_record();

// Fills the description from the template with private copies of its texts
// and no instance.
void init_graph_description(GraphDescription* description);
GraphDescription* new_graph_description();
// A deep copy; workbook and number stay those of the source.
GraphDescription* copy_graph_description(const GraphDescription* source);
// Destroys the instance and frees the description and its texts; null does nothing.
void free_graph_description(GraphDescription* description);
// 1 when the data set has only empty texts, every int attribute but the
// fill background colour 0 and the light vector (0, -1, 1), else 0.
int dataset_is_blank(const GraphDescription* description, int dataset);

// ---- accessors ----
// Each takes the workbook number and the graph number first and expects the
// graph to exist; data set accessors take the data set index 0..19 third.
// Bit-field setters keep the low bits of the value that fit the field;
// getters return the field unsigned. Text getters return the stored text
// itself, valid until the next setter of that text; text setters free the
// old text and store a copy of the argument (null stores null).

// Header and general fields.
int get_graph_workbook(int workbook, int graph);                 void set_graph_workbook(int workbook, int graph, int value);
int get_graph_number(int workbook, int graph);                   void set_graph_number(int workbook, int graph, int value);
const char* get_graph_name(int workbook, int graph);             void set_graph_name(int workbook, int graph, const char* text);
GraphObject* get_graph_object(int workbook, int graph);          void set_graph_object(int workbook, int graph, GraphObject* object);
int get_graph_type(int workbook, int graph);                     void set_graph_type(int workbook, int graph, int value);
const char* get_graph_title(int workbook, int graph);            void set_graph_title(int workbook, int graph, const char* text);
int get_graph_title_font_family(int workbook, int graph);        void set_graph_title_font_family(int workbook, int graph, int value);
int get_graph_title_font_style(int workbook, int graph);         void set_graph_title_font_style(int workbook, int graph, int value);
int get_graph_title_font_size(int workbook, int graph);          void set_graph_title_font_size(int workbook, int graph, int value);
int get_graph_title_color(int workbook, int graph);              void set_graph_title_color(int workbook, int graph, int value);
int get_graph_live_redraw(int workbook, int graph);              void set_graph_live_redraw(int workbook, int graph, int value);
int get_graph_legend(int workbook, int graph);                   void set_graph_legend(int workbook, int graph, int value);
int get_graph_skew(int workbook, int graph);                     void set_graph_skew(int workbook, int graph, int value);
int get_graph_three_d(int workbook, int graph);                  void set_graph_three_d(int workbook, int graph, int value);
int get_graph_foreground_color(int workbook, int graph);         void set_graph_foreground_color(int workbook, int graph, int value);
int get_graph_background_color(int workbook, int graph);         void set_graph_background_color(int workbook, int graph, int value);
int get_graph_font_family(int workbook, int graph);              void set_graph_font_family(int workbook, int graph, int value);
int get_graph_font_style(int workbook, int graph);               void set_graph_font_style(int workbook, int graph, int value);
int get_graph_font_size(int workbook, int graph);                void set_graph_font_size(int workbook, int graph, int value);
float get_graph_width(int workbook, int graph);                  void set_graph_width(int workbook, int graph, float value);
float get_graph_height(int workbook, int graph);                 void set_graph_height(int workbook, int graph, float value);

// X axis.
int get_graph_x_axis_f(int workbook, int graph);                 void set_graph_x_axis_f(int workbook, int graph, int value);
int get_graph_x_axis_log(int workbook, int graph);               void set_graph_x_axis_log(int workbook, int graph, int value);
int get_graph_x_axis_color(int workbook, int graph);             void set_graph_x_axis_color(int workbook, int graph, int value);
int get_graph_x_grid_color(int workbook, int graph);             void set_graph_x_grid_color(int workbook, int graph, int value);
int get_graph_x_axis_auto_tick(int workbook, int graph);         void set_graph_x_axis_auto_tick(int workbook, int graph, int value);
int get_graph_x_ticks(int workbook, int graph);                  void set_graph_x_ticks(int workbook, int graph, int value);
int get_graph_x_minor_ticks(int workbook, int graph);            void set_graph_x_minor_ticks(int workbook, int graph, int value);
int get_graph_x_tick_color(int workbook, int graph);             void set_graph_x_tick_color(int workbook, int graph, int value);
int get_graph_x_tick_font_family(int workbook, int graph);       void set_graph_x_tick_font_family(int workbook, int graph, int value);
int get_graph_x_tick_font_style(int workbook, int graph);        void set_graph_x_tick_font_style(int workbook, int graph, int value);
int get_graph_x_tick_font_size(int workbook, int graph);         void set_graph_x_tick_font_size(int workbook, int graph, int value);
int get_graph_x_tick_out(int workbook, int graph);               void set_graph_x_tick_out(int workbook, int graph, int value);
int get_graph_x_grid_lines(int workbook, int graph);             void set_graph_x_grid_lines(int workbook, int graph, int value);
int get_graph_x_exploded(int workbook, int graph);               void set_graph_x_exploded(int workbook, int graph, int value);
int get_graph_x_auto_scale(int workbook, int graph);             void set_graph_x_auto_scale(int workbook, int graph, int value);
float get_graph_x_scale_min(int workbook, int graph);            void set_graph_x_scale_min(int workbook, int graph, float value);
float get_graph_x_scale_max(int workbook, int graph);            void set_graph_x_scale_max(int workbook, int graph, float value);
const char* get_graph_x_label(int workbook, int graph);          void set_graph_x_label(int workbook, int graph, const char* text);
int get_graph_x_label_color(int workbook, int graph);            void set_graph_x_label_color(int workbook, int graph, int value);
int get_graph_x_label_font_family(int workbook, int graph);      void set_graph_x_label_font_family(int workbook, int graph, int value);
int get_graph_x_label_font_style(int workbook, int graph);       void set_graph_x_label_font_style(int workbook, int graph, int value);
int get_graph_x_label_font_size(int workbook, int graph);        void set_graph_x_label_font_size(int workbook, int graph, int value);

// Y axis.
int get_graph_y_axis_f(int workbook, int graph);                 void set_graph_y_axis_f(int workbook, int graph, int value);
int get_graph_y_axis_log(int workbook, int graph);               void set_graph_y_axis_log(int workbook, int graph, int value);
int get_graph_y_axis_color(int workbook, int graph);             void set_graph_y_axis_color(int workbook, int graph, int value);
int get_graph_y_grid_color(int workbook, int graph);             void set_graph_y_grid_color(int workbook, int graph, int value);
int get_graph_y_axis_auto_tick(int workbook, int graph);         void set_graph_y_axis_auto_tick(int workbook, int graph, int value);
int get_graph_y_ticks(int workbook, int graph);                  void set_graph_y_ticks(int workbook, int graph, int value);
int get_graph_y_minor_ticks(int workbook, int graph);            void set_graph_y_minor_ticks(int workbook, int graph, int value);
int get_graph_y_tick_color(int workbook, int graph);             void set_graph_y_tick_color(int workbook, int graph, int value);
int get_graph_y_tick_font_family(int workbook, int graph);       void set_graph_y_tick_font_family(int workbook, int graph, int value);
int get_graph_y_tick_font_style(int workbook, int graph);        void set_graph_y_tick_font_style(int workbook, int graph, int value);
int get_graph_y_tick_font_size(int workbook, int graph);         void set_graph_y_tick_font_size(int workbook, int graph, int value);
int get_graph_y_tick_out(int workbook, int graph);               void set_graph_y_tick_out(int workbook, int graph, int value);
int get_graph_y_grid_lines(int workbook, int graph);             void set_graph_y_grid_lines(int workbook, int graph, int value);
int get_graph_y_exploded(int workbook, int graph);               void set_graph_y_exploded(int workbook, int graph, int value);
int get_graph_y_auto_scale(int workbook, int graph);             void set_graph_y_auto_scale(int workbook, int graph, int value);
float get_graph_y_scale_min(int workbook, int graph);            void set_graph_y_scale_min(int workbook, int graph, float value);
float get_graph_y_scale_max(int workbook, int graph);            void set_graph_y_scale_max(int workbook, int graph, float value);
const char* get_graph_y_label(int workbook, int graph);          void set_graph_y_label(int workbook, int graph, const char* text);
int get_graph_y_label_color(int workbook, int graph);            void set_graph_y_label_color(int workbook, int graph, int value);
int get_graph_y_label_font_family(int workbook, int graph);      void set_graph_y_label_font_family(int workbook, int graph, int value);
int get_graph_y_label_font_style(int workbook, int graph);       void set_graph_y_label_font_style(int workbook, int graph, int value);
int get_graph_y_label_font_size(int workbook, int graph);        void set_graph_y_label_font_size(int workbook, int graph, int value);

// Auxiliary Y axis (its own fields, its own axis f included).
int get_graph_yaux_axis_f(int workbook, int graph);              void set_graph_yaux_axis_f(int workbook, int graph, int value);
int get_graph_yaux_axis_log(int workbook, int graph);            void set_graph_yaux_axis_log(int workbook, int graph, int value);
int get_graph_yaux_axis_color(int workbook, int graph);          void set_graph_yaux_axis_color(int workbook, int graph, int value);
int get_graph_yaux_grid_color(int workbook, int graph);          void set_graph_yaux_grid_color(int workbook, int graph, int value);
int get_graph_yaux_axis_auto_tick(int workbook, int graph);      void set_graph_yaux_axis_auto_tick(int workbook, int graph, int value);
int get_graph_yaux_ticks(int workbook, int graph);               void set_graph_yaux_ticks(int workbook, int graph, int value);
int get_graph_yaux_minor_ticks(int workbook, int graph);         void set_graph_yaux_minor_ticks(int workbook, int graph, int value);
int get_graph_yaux_tick_color(int workbook, int graph);          void set_graph_yaux_tick_color(int workbook, int graph, int value);
int get_graph_yaux_tick_font_family(int workbook, int graph);    void set_graph_yaux_tick_font_family(int workbook, int graph, int value);
int get_graph_yaux_tick_font_style(int workbook, int graph);     void set_graph_yaux_tick_font_style(int workbook, int graph, int value);
int get_graph_yaux_tick_font_size(int workbook, int graph);      void set_graph_yaux_tick_font_size(int workbook, int graph, int value);
int get_graph_yaux_tick_out(int workbook, int graph);            void set_graph_yaux_tick_out(int workbook, int graph, int value);
int get_graph_yaux_grid_lines(int workbook, int graph);          void set_graph_yaux_grid_lines(int workbook, int graph, int value);
int get_graph_yaux_exploded(int workbook, int graph);            void set_graph_yaux_exploded(int workbook, int graph, int value);
int get_graph_yaux_auto_scale(int workbook, int graph);          void set_graph_yaux_auto_scale(int workbook, int graph, int value);
float get_graph_yaux_scale_min(int workbook, int graph);         void set_graph_yaux_scale_min(int workbook, int graph, float value);
float get_graph_yaux_scale_max(int workbook, int graph);         void set_graph_yaux_scale_max(int workbook, int graph, float value);
const char* get_graph_yaux_label(int workbook, int graph);       void set_graph_yaux_label(int workbook, int graph, const char* text);
int get_graph_yaux_label_color(int workbook, int graph);         void set_graph_yaux_label_color(int workbook, int graph, int value);
int get_graph_yaux_label_font_family(int workbook, int graph);   void set_graph_yaux_label_font_family(int workbook, int graph, int value);
int get_graph_yaux_label_font_style(int workbook, int graph);    void set_graph_yaux_label_font_style(int workbook, int graph, int value);
int get_graph_yaux_label_font_size(int workbook, int graph);     void set_graph_yaux_label_font_size(int workbook, int graph, int value);

// Z axis.
int get_graph_z_axis_f(int workbook, int graph);                 void set_graph_z_axis_f(int workbook, int graph, int value);
int get_graph_z_axis_log(int workbook, int graph);               void set_graph_z_axis_log(int workbook, int graph, int value);
int get_graph_z_axis_color(int workbook, int graph);             void set_graph_z_axis_color(int workbook, int graph, int value);
int get_graph_z_grid_color(int workbook, int graph);             void set_graph_z_grid_color(int workbook, int graph, int value);
int get_graph_z_axis_auto_tick(int workbook, int graph);         void set_graph_z_axis_auto_tick(int workbook, int graph, int value);
int get_graph_z_ticks(int workbook, int graph);                  void set_graph_z_ticks(int workbook, int graph, int value);
int get_graph_z_minor_ticks(int workbook, int graph);            void set_graph_z_minor_ticks(int workbook, int graph, int value);
int get_graph_z_tick_color(int workbook, int graph);             void set_graph_z_tick_color(int workbook, int graph, int value);
int get_graph_z_tick_font_family(int workbook, int graph);       void set_graph_z_tick_font_family(int workbook, int graph, int value);
int get_graph_z_tick_font_style(int workbook, int graph);        void set_graph_z_tick_font_style(int workbook, int graph, int value);
int get_graph_z_tick_font_size(int workbook, int graph);         void set_graph_z_tick_font_size(int workbook, int graph, int value);
int get_graph_z_tick_out(int workbook, int graph);               void set_graph_z_tick_out(int workbook, int graph, int value);
int get_graph_z_grid_lines(int workbook, int graph);             void set_graph_z_grid_lines(int workbook, int graph, int value);
int get_graph_z_exploded(int workbook, int graph);               void set_graph_z_exploded(int workbook, int graph, int value);
int get_graph_z_auto_scale(int workbook, int graph);             void set_graph_z_auto_scale(int workbook, int graph, int value);
float get_graph_z_scale_min(int workbook, int graph);            void set_graph_z_scale_min(int workbook, int graph, float value);
float get_graph_z_scale_max(int workbook, int graph);            void set_graph_z_scale_max(int workbook, int graph, float value);
const char* get_graph_z_label(int workbook, int graph);          void set_graph_z_label(int workbook, int graph, const char* text);
int get_graph_z_label_color(int workbook, int graph);            void set_graph_z_label_color(int workbook, int graph, int value);
int get_graph_z_label_font_family(int workbook, int graph);      void set_graph_z_label_font_family(int workbook, int graph, int value);
int get_graph_z_label_font_style(int workbook, int graph);       void set_graph_z_label_font_style(int workbook, int graph, int value);
int get_graph_z_label_font_size(int workbook, int graph);        void set_graph_z_label_font_size(int workbook, int graph, int value);

// View angles.
float get_graph_theta(int workbook, int graph);                  void set_graph_theta(int workbook, int graph, float value);
float get_graph_phi(int workbook, int graph);                    void set_graph_phi(int workbook, int graph, float value);

// Data set texts.
const char* get_dataset_x_range(int workbook, int graph, int dataset);          void set_dataset_x_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_y_range(int workbook, int graph, int dataset);          void set_dataset_y_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_z_range(int workbook, int graph, int dataset);          void set_dataset_z_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_lo_range(int workbook, int graph, int dataset);         void set_dataset_lo_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_hi_range(int workbook, int graph, int dataset);         void set_dataset_hi_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_median_range(int workbook, int graph, int dataset);     void set_dataset_median_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_lo_var_range(int workbook, int graph, int dataset);     void set_dataset_lo_var_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_hi_var_range(int workbook, int graph, int dataset);     void set_dataset_hi_var_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_annotation_range(int workbook, int graph, int dataset); void set_dataset_annotation_range(int workbook, int graph, int dataset, const char* text);
const char* get_dataset_legend(int workbook, int graph, int dataset);           void set_dataset_legend(int workbook, int graph, int dataset, const char* text);

// Data set int attributes.
int get_dataset_legend_color(int workbook, int graph, int dataset);             void set_dataset_legend_color(int workbook, int graph, int dataset, int value);
int get_dataset_legend_font_family(int workbook, int graph, int dataset);       void set_dataset_legend_font_family(int workbook, int graph, int dataset, int value);
int get_dataset_legend_font_style(int workbook, int graph, int dataset);        void set_dataset_legend_font_style(int workbook, int graph, int dataset, int value);
int get_dataset_legend_font_size(int workbook, int graph, int dataset);         void set_dataset_legend_font_size(int workbook, int graph, int dataset, int value);
int get_dataset_annotation_color(int workbook, int graph, int dataset);         void set_dataset_annotation_color(int workbook, int graph, int dataset, int value);
int get_dataset_annotation_font_family(int workbook, int graph, int dataset);   void set_dataset_annotation_font_family(int workbook, int graph, int dataset, int value);
int get_dataset_annotation_font_style(int workbook, int graph, int dataset);    void set_dataset_annotation_font_style(int workbook, int graph, int dataset, int value);
int get_dataset_annotation_font_size(int workbook, int graph, int dataset);     void set_dataset_annotation_font_size(int workbook, int graph, int dataset, int value);
int get_dataset_marker(int workbook, int graph, int dataset);                   void set_dataset_marker(int workbook, int graph, int dataset, int value);
int get_dataset_line_style(int workbook, int graph, int dataset);               void set_dataset_line_style(int workbook, int graph, int dataset, int value);
int get_dataset_line_width(int workbook, int graph, int dataset);               void set_dataset_line_width(int workbook, int graph, int dataset, int value);
int get_dataset_line_color(int workbook, int graph, int dataset);               void set_dataset_line_color(int workbook, int graph, int dataset, int value);
int get_dataset_segment_type(int workbook, int graph, int dataset);             void set_dataset_segment_type(int workbook, int graph, int dataset, int value);
int get_dataset_disabled(int workbook, int graph, int dataset);                 void set_dataset_disabled(int workbook, int graph, int dataset, int value);
int get_dataset_fill_style(int workbook, int graph, int dataset);               void set_dataset_fill_style(int workbook, int graph, int dataset, int value);
int get_dataset_fill_color(int workbook, int graph, int dataset);               void set_dataset_fill_color(int workbook, int graph, int dataset, int value);
int get_dataset_fill_background_color(int workbook, int graph, int dataset);    void set_dataset_fill_background_color(int workbook, int graph, int dataset, int value);
int get_dataset_histogram(int workbook, int graph, int dataset);                void set_dataset_histogram(int workbook, int graph, int dataset, int value);
int get_dataset_shade_type(int workbook, int graph, int dataset);               void set_dataset_shade_type(int workbook, int graph, int dataset, int value);

// Light vector of a data set.
void set_dataset_light(int workbook, int graph, int dataset, float x, float y, float z);
void get_dataset_light(int workbook, int graph, int dataset, float* x, float* y, float* z);

// Settings of all 20 data sets at once.
void set_all_datasets_no_line(int workbook, int graph);              // line style 1
void set_all_datasets_solid_line(int workbook, int graph);           // segment type 0, line style 2
void set_all_datasets_segment_type(int workbook, int graph, int type);
void set_all_datasets_histogram(int workbook, int graph, int on);
