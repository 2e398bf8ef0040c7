// The axis dialogs of a graph window: one per axis (X, Y, auxiliary Y, Z),
// each editing the scaling, ticks, switches, colours, label and fonts of its
// axis through that axis's accessor family.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"

struct GraphWindow;

struct AxisDialog {
    Widget dialog;  // xAxisDialog, yAxisDialog, yauxAxisDialog or zAxisDialog
    Widget form;    // axisForm
    Widget auto_scale, min_text, max_text;
    Widget auto_tick, major_text, minor_text;
    Widget log_scale, ticks_out, explode, grid;
    ColorMenu axis_color, grid_color, label_color, tick_color;
    Widget title;   // axisTitleT
    Widget labelFamilyOM, labelStyleOM, labelSizeOM;
    FontFamilyMenu label_family;
    FontStyleMenu label_style;
    FontSizeMenu label_size;
    Widget tickFamilyOM, tickStyleOM, tickSizeOM;
    FontFamilyMenu tick_family;
    FontStyleMenu tick_style;
    FontSizeMenu tick_size;
    int axis;       // 0 X, 1 Y, 2 Z, 4 auxiliary Y
    GraphWindow* graph_window;
};

void open_x_axis_dialog(GraphWindow* graph_window);
void open_y_axis_dialog(GraphWindow* graph_window);
void open_yaux_axis_dialog(GraphWindow* graph_window);
void open_z_axis_dialog(GraphWindow* graph_window);
AxisDialog* create_axis_dialog(GraphWindow* graph_window, const char* name, int axis);
// Shows the axis of the window's graph in that axis's dialog; nothing when
// the dialog does not exist.
void fill_axis_dialog(GraphWindow* graph_window, int axis);
void fill_x_axis_dialog(GraphWindow* graph_window);
void fill_y_axis_dialog(GraphWindow* graph_window);
void fill_yaux_axis_dialog(GraphWindow* graph_window);
void fill_z_axis_dialog(GraphWindow* graph_window);
void axis_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Unmanages the four axis dialogs that exist.
void close_axis_dialogs(GraphWindow* graph_window);
