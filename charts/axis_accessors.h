// The accessor family of one axis of a graph description as a table, so that
// code treating the four axes alike picks the family by axis code instead of
// spelling out four sets of calls.
#pragma once


struct GraphAxisAccessors {
    int (*get_auto_scale)(int, int);        void (*set_auto_scale)(int, int, int);
    float (*get_scale_min)(int, int);       void (*set_scale_min)(int, int, float);
    float (*get_scale_max)(int, int);       void (*set_scale_max)(int, int, float);
    int (*get_auto_tick)(int, int);         void (*set_auto_tick)(int, int, int);
    int (*get_ticks)(int, int);             void (*set_ticks)(int, int, int);
    int (*get_minor_ticks)(int, int);       void (*set_minor_ticks)(int, int, int);
    int (*get_log)(int, int);               void (*set_log)(int, int, int);
    int (*get_tick_out)(int, int);          void (*set_tick_out)(int, int, int);
    int (*get_exploded)(int, int);          void (*set_exploded)(int, int, int);
    int (*get_axis_color)(int, int);        void (*set_axis_color)(int, int, int);
    int (*get_grid_lines)(int, int);        void (*set_grid_lines)(int, int, int);
    int (*get_grid_color)(int, int);        void (*set_grid_color)(int, int, int);
    const char* (*get_label)(int, int);     void (*set_label)(int, int, const char*);
    int (*get_label_font_family)(int, int); void (*set_label_font_family)(int, int, int);
    int (*get_label_font_style)(int, int);  void (*set_label_font_style)(int, int, int);
    int (*get_label_font_size)(int, int);   void (*set_label_font_size)(int, int, int);
    int (*get_label_color)(int, int);       void (*set_label_color)(int, int, int);
    int (*get_tick_font_family)(int, int);  void (*set_tick_font_family)(int, int, int);
    int (*get_tick_font_style)(int, int);   void (*set_tick_font_style)(int, int, int);
    int (*get_tick_font_size)(int, int);    void (*set_tick_font_size)(int, int, int);
    int (*get_tick_color)(int, int);        void (*set_tick_color)(int, int, int);
};

// The family of an axis by its AxisKind code (charts/axes.h): 0 X, 1 Y, 2 Z,
// 4 auxiliary Y; null for any other code.
const GraphAxisAccessors* graph_axis_accessors(int axis_code);
