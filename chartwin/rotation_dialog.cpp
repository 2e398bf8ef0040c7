/*
 * Lets the user edit a graph's two view angles through text fields and a draggable preview.
 * Opening builds the widgets on first use, shows them and then loads the graph's angles in
 * radians. A button press takes the typed angles as the start of a drag, and each motion step
 * updates the working angles, the fields and the preview. OK and Apply read the fields, not the
 * working angles, so the graph gets what the text says. The handlers receive the GraphWindow and
 * reach the dialog through its rotation_dialog pointer, which stays null until the build.
 */
#include "chartwin/rotation_dialog.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "window/motif-util.h"

namespace {

RotationDialog* rotation_dialog_of(GraphWindow* graph_window) {
    return graph_window ? static_cast<RotationDialog*>(graph_window->rotation_dialog) : nullptr;
}

// Works in radians. The inner fmax also turns a NaN, which strtod can return for typed text, into
// the lower limit.
void clamp_angles(float* theta, float* phi) {
    *theta = std::fmin(std::fmax(*theta, ROTATION_LOW), ROTATION_HIGH);
    *phi = std::fmin(std::fmax(*phi, -ROTATION_HIGH), -ROTATION_LOW);
}

// The angle in whole degrees, rounded: a truncated one would lose a degree
// each time the text went back into the graph unchanged.
void show_degrees(Widget field, float radians) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", std::lround(radians * ROTATION_DEGREES_PER_RADIAN));
    set_field_text(field, text);
}

// strtod stops at the first character it cannot use: "45x" gives 45 / 57.3 = 0.785 and empty text
// gives 0. No limits are applied here.
float field_radians(Widget field) {
    return static_cast<float>(std::strtod(field_text(field).c_str(), nullptr) / ROTATION_DEGREES_PER_RADIAN);
}

void draw_preview(RotationDialog* d, bool clear) {
    Widget area = d->drawing_area;
    // The GC and the drawing both need the area's window, which does not exist before the widget
    // is realized.
    if (!XtIsRealized(area) || !XtIsManaged(area)) return;
    Display* display = XtDisplay(area);
    if (!d->gc) d->gc = XCreateGC(display, XtWindow(area), 0, nullptr);
    if (clear) XClearWindow(display, XtWindow(area));
    draw_compass(display, XtWindow(area), d->gc, d->theta, d->phi);
}

void preview_expose(Widget, XtPointer client_data, XtPointer) {
    if (RotationDialog* d = rotation_dialog_of(static_cast<GraphWindow*>(client_data))) draw_preview(d, true);
}

void preview_press(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    RotationDialog* d = rotation_dialog_of(static_cast<GraphWindow*>(client_data));
    if (!d) return;
    d->last_x = event->xbutton.x;
    d->last_y = event->xbutton.y;
    // Starting from the text lets a drag continue from angles typed since the last load.
    d->theta = field_radians(d->theta_text);
    d->phi = field_radians(d->phi_text);
}

void preview_drag(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    RotationDialog* d = rotation_dialog_of(static_cast<GraphWindow*>(client_data));
    if (!d) return;
    // Ten pixels down lower phi by 0.06284, about 3.6 degrees. The working angles keep the
    // fraction: one pixel is about 0.36 degree and would be lost if each step started from the
    // rounded text.
    float phi = static_cast<float>(d->phi - (event->xmotion.y - d->last_y) * ROTATION_RADIANS_PER_PIXEL);
    float theta = static_cast<float>(d->theta - (event->xmotion.x - d->last_x) * ROTATION_RADIANS_PER_PIXEL);
    clamp_angles(&theta, &phi);
    // The position moves on even when the angles stand at a limit, so dragging back takes effect
    // at once.
    d->last_x = event->xmotion.x;
    d->last_y = event->xmotion.y;
    if (theta == d->theta && phi == d->phi) return;
    d->theta = theta;
    d->phi = phi;
    show_degrees(d->theta_text, theta);
    show_degrees(d->phi_text, phi);
    draw_preview(d, false);
}

void build_rotation_dialog(GraphWindow* gw) {
    // draw_preview takes a null gc as not made yet, so the record has to start zeroed.
    auto* d = static_cast<RotationDialog*>(QLcalloc(1, sizeof(RotationDialog)));
    gw->rotation_dialog = d;
    d->dialog = create_graph_dialog(gw, "grotDialog", rotation_dialog_callback, gw);
    Widget form = d->form = XtVaCreateManagedWidget("grotForm", xmFormWidgetClass, d->dialog, nullptr);
    d->theta_label = XtVaCreateManagedWidget("grotThetaL", xmLabelGadgetClass, form, nullptr);
    place_in_form(d->theta_label, nullptr, -1);
    d->theta_text = XtVaCreateManagedWidget("grotThetaT", xmTextFieldWidgetClass, form, XmNcolumns,
                                            static_cast<short>(8), nullptr);
    place_in_form(d->theta_text, nullptr, 15);
    d->phi_label = XtVaCreateManagedWidget("grotPhiL", xmLabelGadgetClass, form, nullptr);
    place_in_form(d->phi_label, nullptr, 50);
    d->phi_text = XtVaCreateManagedWidget("grotPhiT", xmTextFieldWidgetClass, form, XmNcolumns,
                                          static_cast<short>(8), nullptr);
    place_in_form(d->phi_text, nullptr, 65);
    d->separator = XtVaCreateManagedWidget("grotSep0", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(d->separator, d->theta_text, -1);
    attach_right(d->separator);
    d->drawing_area = XtVaCreateManagedWidget("grotDA", xmDrawingAreaWidgetClass, form, XmNheight,
                                              static_cast<Dimension>(200), XmNtraversalOn, False, nullptr);
    place_in_form(d->drawing_area, d->separator, -1);
    attach_right(d->drawing_area);
    XtVaSetValues(d->drawing_area, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(d->drawing_area, XmNexposeCallback, preview_expose, gw);
    XtAddEventHandler(d->drawing_area, ButtonPressMask, False, preview_press, gw);
    // Button1MotionMask reports motion while button 1 is held, so plain pointer movement turns
    // nothing.
    XtAddEventHandler(d->drawing_area, Button1MotionMask, False, preview_drag, gw);
}

// Needs a built dialog; the callback checks for it first. A typed 120 becomes 2.094 radians and is
// stored as the upper limit, 1.553317.
void store_rotation(GraphWindow* gw) {
    RotationDialog* d = rotation_dialog_of(gw);
    float theta = field_radians(d->theta_text), phi = field_radians(d->phi_text);
    clamp_angles(&theta, &phi);
    const int wb = graph_window_workbook(gw);
    set_graph_theta(wb, gw->graph_number, theta);
    set_graph_phi(wb, gw->graph_number, phi);
    graph_dialog_stored(gw);
}

}  // namespace

void open_rotation_dialog(GraphWindow* graph_window) {
    if (!graph_window || graph_window->graph_number == 0) return;
    if (!rotation_dialog_of(graph_window)) build_rotation_dialog(graph_window);
    XtManageChild(rotation_dialog_of(graph_window)->dialog);
    // Loading comes after managing because draw_preview returns early while the area is
    // unrealized. It also replaces text left over from a cancelled edit.
    load_rotation_dialog(graph_window);
}

void load_rotation_dialog(GraphWindow* graph_window) {
    RotationDialog* d = rotation_dialog_of(graph_window);
    if (!d) return;
    const int wb = graph_window_workbook(graph_window);
    d->theta = get_graph_theta(wb, graph_window->graph_number);
    d->phi = get_graph_phi(wb, graph_window->graph_number);
    show_degrees(d->theta_text, d->theta);
    show_degrees(d->phi_text, d->phi);
    draw_preview(d, true);
}

void rotation_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    RotationDialog* d = rotation_dialog_of(gw);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_OK:
        store_rotation(gw);
        XtUnmanageChild(d->dialog);
        break;
    case XmCR_APPLY: store_rotation(gw); break;
    case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
    case XmCR_HELP: show_graph_help(gw, "Graph Rotate Dialog"); break;
    default: break;
    }
}

// Hides the dialog but keeps its widgets, record and GC, so the next opening skips the build.
void close_rotation_dialog(GraphWindow* graph_window) {
    if (RotationDialog* d = rotation_dialog_of(graph_window)) XtUnmanageChild(d->dialog);
}
