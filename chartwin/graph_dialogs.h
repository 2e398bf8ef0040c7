// The graph dialogs an editor's Edit and Options menus open.
#pragma once

struct GraphWindow;

void open_dataset_dialog(GraphWindow* graph_window);
void open_rotation_dialog(GraphWindow* graph_window);
void open_general_graph_dialog(GraphWindow* graph_window);
void open_x_axis_dialog(GraphWindow* graph_window);
void open_y_axis_dialog(GraphWindow* graph_window);
void open_yaux_axis_dialog(GraphWindow* graph_window);
void open_z_axis_dialog(GraphWindow* graph_window);
