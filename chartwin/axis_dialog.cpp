/*
 * Builds, fills and stores the dialogs that edit one axis of a graph. Opening an axis looks up the
 * record in the window's slot for that axis, creates it on first use, refills the widgets from the
 * graph and then shows the dialog. OK and Apply go the other way: axis_dialog_callback hands the
 * record to store_axis_dialog, which checks the title and tick counts before it writes through the
 * same accessor family that fill_axis_dialog reads. Records stay in their slots after closing and
 * are reused. Workbook and graph number are taken from the window at each fill or store, so a
 * dialog follows the graph its window holds.
 */
#include "chartwin/axis_dialog.h"

#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charts/axes.h"
#include "charts/axis_accessors.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/settings_dialog_parts.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "window/motif-util.h"

namespace {

// The window's slot of the axis's dialog.
void** axis_slot(GraphWindow* gw, int axis) {
    // An axis number outside these four has no slot: axis_dialog_of then answers null, and
    // create_axis_dialog returns null before it allocates.
    switch (axis) {
    case AXIS_X: return &gw->x_axis_dialog;
    case AXIS_Y: return &gw->y_axis_dialog;
    case AXIS_Z: return &gw->z_axis_dialog;
    case AXIS_YAUX: return &gw->aux_y_axis_dialog;
    default: return nullptr;
    }
}

// Null stands for no window, an unknown axis or a dialog not created yet; callers cannot tell
// these apart. The cast back from void* holds because create_axis_dialog puts an AxisDialog in the
// slot.
AxisDialog* axis_dialog_of(GraphWindow* gw, int axis) {
    void** slot = gw ? axis_slot(gw, axis) : nullptr;
    return slot ? static_cast<AxisDialog*>(*slot) : nullptr;
}

// XmNcolumns sets the visible width, not a limit on the text, so longer input still reaches the
// checks in store_axis_dialog.
Widget field(Widget form, const char* name, int columns) {
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, form, XmNcolumns, static_cast<short>(columns),
                                   nullptr);
}

// No label string is passed, so Motif takes the text from the resources under this name and falls
// back to the name itself. Renaming a widget therefore loses its text.
Widget label(Widget form, const char* name) { return XtVaCreateManagedWidget(name, xmLabelGadgetClass, form, nullptr); }

// A number typed into Min or Max as the float the axis keeps: a text that is
// not a number reads as 0, a magnitude beyond the float range as its edge.
float typed_limit(const std::string& text) {
    // strtod reads as far as the text makes a number and drops the rest: "12abc" gives 12, "abc"
    // gives 0.
    const double value = std::strtod(text.c_str(), nullptr);
    // strtod accepts the text "nan". NaN compares false with both limits and would slip through
    // the clamp below, so it is caught first.
    if (std::isnan(value)) return 0.0f;
    // The clamp works on the double, before the cast, because converting a value outside the float
    // range is undefined. "1e50" becomes FLT_MAX, and "-inf" becomes -FLT_MAX.
    return static_cast<float>(value < -FLT_MAX ? -FLT_MAX : value > FLT_MAX ? FLT_MAX : value);
}

// The most ticks the axis record holds (an 8-bit count).
constexpr long MAX_TICK_COUNT = 255;

// A tick count typed into Major or Minor: a whole number 0..255 (blanks
// around it allowed) into *count; else the refusal, naming the field, is
// added to the refusals.
void read_tick_count(const char* field_name, const std::string& text, int* count, std::string* refusals) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // make a good count look out of range.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // end stays at start when no digits were found. strtol skips leading blanks itself and the
    // loop below skips trailing ones, so " 12 " is read as 12.
    const bool read = end != start;
    while (read && (*end == ' ' || *end == '\t')) ++end;
    std::string refusal;
    // Anything left after the number refuses it: "4.5" stops at the point and fails here, while
    // "300" and "-1" are read whole and fail the range test. *count is written only when both
    // tests pass.
    if (!read || *end)
        refusal = std::string(field_name) + ": \"" + text + "\" is not a whole number";
    else if (errno == ERANGE || value < 0 || value > MAX_TICK_COUNT)
        refusal = std::string(field_name) + ": \"" + text + "\" is out of range (0 to " +
                  std::to_string(MAX_TICK_COUNT) + ")";
    else
        *count = static_cast<int>(value);
    // Each refusal on a line of its own under the message.
    if (!refusal.empty()) *refusals += '\n' + refusal;
}

// OK and Apply: false (after the report) when a tick count is refused or
// the title holds a control character other than a line break; then
// nothing is stored.
bool store_axis_dialog(AxisDialog* d) {
    GraphWindow* gw = d->graph_window;
    const GraphAxisAccessors* a = graph_axis_accessors(d->axis);
    const int wb = graph_window_workbook(gw), g = gw->graph_number;
    const std::string title = text_widget_string(d->title);
    if (control_character_refused(wb, title.c_str(), true)) return false;
    // The counts are read first: a count the record cannot hold would be
    // stored as its low bits.
    const std::string major = field_text(d->major_text), minor = field_text(d->minor_text);
    // Both fields are read before the refusals are tested, so one report covers both: Major "300"
    // with Minor "x" gives two lines. An empty field is neither parsed here nor stored below,
    // which leaves the axis's count as it was.
    int major_count = 0, minor_count = 0;
    std::string refusals;
    if (!major.empty()) read_tick_count("Major", major, &major_count, &refusals);
    if (!minor.empty()) read_tick_count("Minor", minor, &minor_count, &refusals);
    if (!refusals.empty()) {
        report_error(wb, 50, REPORT_DIALOG, nullptr, QL3_OPT_BOUNDS, refusals.c_str());
        ring_bell();
        // No setter has run at this point, so the axis is unchanged, and the false result makes OK
        // leave the dialog up.
        return false;
    }
    // Nothing is refused from here on. Limits and counts are stored whatever the two automatic
    // toggles say.
    a->set_auto_scale(wb, g, toggle_state(d->auto_scale));
    const std::string min = field_text(d->min_text), max = field_text(d->max_text);
    // An empty limit keeps the one the axis has. Any other text is stored, since typed_limit turns
    // whatever it gets into a finite float.
    if (!min.empty()) a->set_scale_min(wb, g, typed_limit(min));
    if (!max.empty()) a->set_scale_max(wb, g, typed_limit(max));
    a->set_auto_tick(wb, g, toggle_state(d->auto_tick));
    if (!major.empty()) a->set_ticks(wb, g, major_count);
    if (!minor.empty()) a->set_minor_ticks(wb, g, minor_count);
    a->set_log(wb, g, toggle_state(d->log_scale));
    a->set_tick_out(wb, g, toggle_state(d->ticks_out));
    a->set_exploded(wb, g, toggle_state(d->explode));
    // Menus are read in two steps: option_menu_choice gets the current choice from the option menu
    // widget, and the menu record turns that into the value the setter takes. A colour menu keeps
    // its widget inside its record, a font menu has it in a separate AxisDialog field; the pairs
    // must match.
    a->set_axis_color(wb, g, color_menu_choice(&d->axis_color, option_menu_choice(d->axis_color.option_menu)));
    a->set_grid_lines(wb, g, toggle_state(d->grid));
    a->set_grid_color(wb, g, color_menu_choice(&d->grid_color, option_menu_choice(d->grid_color.option_menu)));
    a->set_label(wb, g, title.c_str());
    a->set_label_font_family(wb, g, font_family_menu_choice(d->label_family, option_menu_choice(d->labelFamilyOM)));
    a->set_label_font_style(wb, g, font_style_menu_choice(d->label_style, option_menu_choice(d->labelStyleOM)));
    a->set_label_font_size(wb, g, font_size_menu_choice(d->label_size, option_menu_choice(d->labelSizeOM)));
    a->set_label_color(wb, g, color_menu_choice(&d->label_color, option_menu_choice(d->label_color.option_menu)));
    a->set_tick_font_family(wb, g, font_family_menu_choice(d->tick_family, option_menu_choice(d->tickFamilyOM)));
    a->set_tick_font_style(wb, g, font_style_menu_choice(d->tick_style, option_menu_choice(d->tickStyleOM)));
    a->set_tick_font_size(wb, g, font_size_menu_choice(d->tick_size, option_menu_choice(d->tickSizeOM)));
    a->set_tick_color(wb, g, color_menu_choice(&d->tick_color, option_menu_choice(d->tick_color.option_menu)));
    // Called once, after the last setter, so that it finds the axis complete.
    graph_dialog_stored(gw);
    return true;
}

void open_axis_dialog(GraphWindow* gw, const char* name, int axis) {
    // A graph number of 0 means the window holds no graph, so there would be nothing to fill the
    // dialog from.
    if (!gw || gw->graph_number == 0) return;
    AxisDialog* d = axis_dialog_of(gw, axis);
    // The new record is left in the window's slot, where fill_axis_dialog looks it up again. The
    // name counts only here, at the first opening.
    if (!d) d = create_axis_dialog(gw, name, axis);
    // Refilled at every opening and before the dialog is shown, so edits abandoned with Cancel do
    // not come back.
    fill_axis_dialog(gw, axis);
    XtManageChild(d->dialog);
}

}  // namespace

AxisDialog* create_axis_dialog(GraphWindow* graph_window, const char* name, int axis) {
    void** slot = axis_slot(graph_window, axis);
    if (!slot) return nullptr;
    // Zeroed memory leaves each widget field null until its widget is made below.
    auto* d = static_cast<AxisDialog*>(QLcalloc(1, sizeof(AxisDialog)));
    *slot = d;
    d->axis = axis;
    d->graph_window = graph_window;
    WorkbookWindow* owner = graph_window->owner;
    // The record is the callback's client data, so it must live as long as the dialog's widgets.
    // The callback works from the axis and window set just above.
    d->dialog = create_graph_dialog(graph_window, name, axis_dialog_callback, d);
    Widget form = d->form = XtVaCreateManagedWidget("axisForm", xmFormWidgetClass, d->dialog, nullptr);

    // The second argument of place_in_form is a widget of an earlier row, or null for the first
    // row. Rows must be built in this order: placing one sooner would pass a field that is still
    // null.
    d->auto_scale = create_toggle_gadget(form, "axisAutoScaleB", nullptr, nullptr);
    place_in_form(d->auto_scale, nullptr, -1);
    place_in_form(label(form, "axisMinScaleL"), nullptr, 53);
    d->min_text = field(form, "axisMinScaleT", 6);
    place_in_form(d->min_text, nullptr, 63);
    place_in_form(label(form, "axisMaxScaleL"), nullptr, 78);
    d->max_text = field(form, "axisMaxScaleT", 6);
    place_in_form(d->max_text, nullptr, 88);

    d->auto_tick = create_toggle_gadget(form, "axisAutoTickB", nullptr, nullptr);
    place_in_form(d->auto_tick, d->min_text, -1);
    place_in_form(label(form, "axisMajorTickL"), d->min_text, 53);
    d->major_text = field(form, "axisMajorTickT", 4);
    place_in_form(d->major_text, d->min_text, 63);
    place_in_form(label(form, "axisMinorTickL"), d->min_text, 78);
    d->minor_text = field(form, "axisMinorTickT", 4);
    place_in_form(d->minor_text, d->min_text, 88);

    d->log_scale = create_toggle_gadget(form, "axisLogScaleB", nullptr, nullptr);
    place_in_form(d->log_scale, d->major_text, -1);
    d->ticks_out = create_toggle_gadget(form, "axisTicksOutB", nullptr, nullptr);
    place_in_form(d->ticks_out, d->major_text, 53);
    d->explode = create_toggle_gadget(form, "axisExplodeB", nullptr, nullptr);
    place_in_form(d->explode, d->log_scale, -1);
    // This call also makes the option menu widget and leaves it in the record, so
    // axis_color.option_menu can be placed, or hung from, only afterwards.
    build_graph_color_menu(owner, &d->axis_color, form, 1, "axisColor");
    place_in_form(d->axis_color.option_menu, d->log_scale, 53);
    d->grid = create_toggle_gadget(form, "axisGridB", nullptr, nullptr);
    place_in_form(d->grid, d->axis_color.option_menu, -1);
    build_graph_color_menu(owner, &d->grid_color, form, 1, "axisGridColor");
    place_in_form(d->grid_color.option_menu, d->axis_color.option_menu, 53);
    Widget sep1 = XtVaCreateManagedWidget("axisSep1", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep1, d->grid_color.option_menu, -1);
    attach_right(sep1);

    Widget title_label = label(form, "axisTitleL");
    place_in_form(title_label, sep1, -1);
    // Multi-line editing lets the user put line breaks in the title, the one kind of control
    // character that store_axis_dialog accepts.
    d->title = XtVaCreateManagedWidget("axisTitleT", xmTextWidgetClass, form, XmNeditMode, XmMULTI_LINE_EDIT,
                                       XmNrows, static_cast<short>(2), nullptr);
    attach_below(d->title, sep1);
    // The left edge follows the title label, so the text field makes room for whatever label text
    // the resources supply.
    XtVaSetValues(d->title, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, title_label, nullptr);
    attach_right(d->title);

    // Shared by all the font menus: create_option_menu stores its new pane here and the build call
    // after it fills that pane. Keep each pair together, because the next create_option_menu
    // overwrites the variable.
    Widget pulldown = nullptr;
    d->labelFamilyOM = create_option_menu(form, &pulldown, "axisLabelFontFamily");
    build_font_family_menu(&d->label_family, pulldown, 1, nullptr, nullptr);
    place_in_form(d->labelFamilyOM, d->title, -1);
    d->labelStyleOM = create_option_menu(form, &pulldown, "axisLabelFontStyle");
    build_font_style_menu(&d->label_style, pulldown, 1, nullptr, nullptr);
    place_in_form(d->labelStyleOM, d->title, 53);
    d->labelSizeOM = create_option_menu(form, &pulldown, "axisLabelFontSize");
    build_font_size_menu(&d->label_size, pulldown, 1, nullptr, nullptr);
    place_in_form(d->labelSizeOM, d->labelFamilyOM, -1);
    build_graph_color_menu(owner, &d->label_color, form, 1, "axisLabelColor");
    place_in_form(d->label_color.option_menu, d->labelFamilyOM, 53);
    Widget sep3 = XtVaCreateManagedWidget("axisSep3", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep3, d->labelSizeOM, -1);
    attach_right(sep3);

    // The tick fonts repeat the layout of the label fonts, hung from sep3 instead of the title.
    d->tickFamilyOM = create_option_menu(form, &pulldown, "axisTickFontFamily");
    build_font_family_menu(&d->tick_family, pulldown, 1, nullptr, nullptr);
    place_in_form(d->tickFamilyOM, sep3, -1);
    d->tickStyleOM = create_option_menu(form, &pulldown, "axisTickFontStyle");
    build_font_style_menu(&d->tick_style, pulldown, 1, nullptr, nullptr);
    place_in_form(d->tickStyleOM, sep3, 53);
    d->tickSizeOM = create_option_menu(form, &pulldown, "axisTickFontSize");
    build_font_size_menu(&d->tick_size, pulldown, 1, nullptr, nullptr);
    place_in_form(d->tickSizeOM, d->tickFamilyOM, -1);
    build_graph_color_menu(owner, &d->tick_color, form, 1, "axisTickColor");
    place_in_form(d->tick_color.option_menu, d->tickFamilyOM, 53);
    return d;
}

void fill_axis_dialog(GraphWindow* graph_window, int axis) {
    AxisDialog* d = axis_dialog_of(graph_window, axis);
    if (!d) return;
    const GraphAxisAccessors* a = graph_axis_accessors(axis);
    const int wb = graph_window_workbook(graph_window), g = graph_window->graph_number;
    // Ample for both formats: %g prints six significant digits at most, as in -1.23457e+38, and %d
    // of a 32-bit int at most 11 characters.
    char text[64];
    set_toggle_state(d->auto_scale, a->get_auto_scale(wb, g));
    std::snprintf(text, sizeof text, "%g", a->get_scale_min(wb, g));
    set_field_text(d->min_text, text);
    std::snprintf(text, sizeof text, "%g", a->get_scale_max(wb, g));
    set_field_text(d->max_text, text);
    set_toggle_state(d->auto_tick, a->get_auto_tick(wb, g));
    std::snprintf(text, sizeof text, "%d", a->get_ticks(wb, g));
    set_field_text(d->major_text, text);
    std::snprintf(text, sizeof text, "%d", a->get_minor_ticks(wb, g));
    set_field_text(d->minor_text, text);
    set_toggle_state(d->log_scale, a->get_log(wb, g));
    set_toggle_state(d->ticks_out, a->get_tick_out(wb, g));
    set_toggle_state(d->explode, a->get_exploded(wb, g));
    set_color_menu(&d->axis_color, a->get_axis_color(wb, g));
    set_toggle_state(d->grid, a->get_grid_lines(wb, g));
    set_color_menu(&d->grid_color, a->get_grid_color(wb, g));
    set_text_widget_string(d->title, a->get_label(wb, g));
    set_font_family_menu(d->labelFamilyOM, d->label_family, a->get_label_font_family(wb, g));
    set_font_style_menu(d->labelStyleOM, d->label_style, a->get_label_font_style(wb, g));
    set_font_size_menu(d->labelSizeOM, d->label_size, a->get_label_font_size(wb, g));
    set_color_menu(&d->label_color, a->get_label_color(wb, g));
    set_font_family_menu(d->tickFamilyOM, d->tick_family, a->get_tick_font_family(wb, g));
    set_font_style_menu(d->tickStyleOM, d->tick_style, a->get_tick_font_style(wb, g));
    set_font_size_menu(d->tickSizeOM, d->tick_size, a->get_tick_font_size(wb, g));
    set_color_menu(&d->tick_color, a->get_tick_color(wb, g));
}

// These pairs of dialog name and axis must stay distinct, since the name selects the resources and
// the axis selects the slot and accessors.
void open_x_axis_dialog(GraphWindow* graph_window) { open_axis_dialog(graph_window, "xAxisDialog", AXIS_X); }
void open_y_axis_dialog(GraphWindow* graph_window) { open_axis_dialog(graph_window, "yAxisDialog", AXIS_Y); }
void open_yaux_axis_dialog(GraphWindow* graph_window) { open_axis_dialog(graph_window, "yauxAxisDialog", AXIS_YAUX); }
void open_z_axis_dialog(GraphWindow* graph_window) { open_axis_dialog(graph_window, "zAxisDialog", AXIS_Z); }
// The fill wrappers do nothing for an axis whose dialog has not been created, so they can be
// called without checking first.
void fill_x_axis_dialog(GraphWindow* graph_window) { fill_axis_dialog(graph_window, AXIS_X); }
void fill_y_axis_dialog(GraphWindow* graph_window) { fill_axis_dialog(graph_window, AXIS_Y); }
void fill_yaux_axis_dialog(GraphWindow* graph_window) { fill_axis_dialog(graph_window, AXIS_YAUX); }
void fill_z_axis_dialog(GraphWindow* graph_window) { fill_axis_dialog(graph_window, AXIS_Z); }

void axis_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* d = static_cast<AxisDialog*>(client_data);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_OK:
        // A refused store keeps the dialog up with the typed text, ready for correction. Apply
        // ignores the result because it leaves the dialog up either way.
        if (store_axis_dialog(d)) XtUnmanageChild(d->dialog);
        break;
    case XmCR_APPLY: store_axis_dialog(d); break;
    // The axis is not touched; the abandoned edits stay in the hidden widgets until the next fill
    // overwrites them.
    case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
    case XmCR_HELP: show_graph_help(d->graph_window, "Graph Axis Dialog"); break;
    default: break;
    }
}

void close_axis_dialogs(GraphWindow* graph_window) {
    if (!graph_window) return;
    // Axes without a dialog are skipped. The others are only hidden: slot, record and widgets
    // remain for the next opening.
    for (int axis : {AXIS_X, AXIS_Y, AXIS_Z, AXIS_YAUX})
        if (AxisDialog* d = axis_dialog_of(graph_window, axis)) XtUnmanageChild(d->dialog);
}
