// The rotation dialog of a graph editor ("grotDialog"): the two view angles
// of a surface graph, typed in degrees or turned by dragging with button 1
// over a preview of the orientation cube.
#pragma once
#include <X11/Intrinsic.h>

struct GraphWindow;

struct RotationDialog {
    Widget dialog;  // grotDialog
    Widget form;
    Widget theta_label, theta_text, phi_label, phi_text;
    Widget separator;
    Widget drawing_area;  // grotDA
    GC gc;                // the preview's, made on its first drawing
    int last_x, last_y;
    float theta, phi;     // working angles, radians
};

// Degrees per radian of the fields, the turn of a dragged pixel and the
// limits of the angles (1..89 degrees and -89..-1 degrees).
constexpr double ROTATION_DEGREES_PER_RADIAN = 57.3;
constexpr double ROTATION_RADIANS_PER_PIXEL = 0.006284;
constexpr float ROTATION_LOW = 0.017453f, ROTATION_HIGH = 1.553317f;

void open_rotation_dialog(GraphWindow* graph_window);
void load_rotation_dialog(GraphWindow* graph_window);
void rotation_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void close_rotation_dialog(GraphWindow* graph_window);
