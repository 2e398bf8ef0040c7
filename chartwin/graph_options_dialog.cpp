/*
 * Carries a graph's general settings from the chart model into a dialog and back. Opening builds
 * the widgets the first time, loads them from the graph and only then shows them; OK and Apply
 * write them back through the graph's setters. The GeneralGraphDialog record hangs on the graph
 * window's general_dialog and outlives a close, so the same widgets serve the next opening. Load
 * and store are mirror images: a setting added to one needs its counterpart in the other.
 */
#include "chartwin/graph_options_dialog.h"

#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>

#include <string>

#include "charts/graph_desc.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_window.h"
#include "chartwin/editor_menus.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/settings_dialog_parts.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "window/motif-util.h"

// Index i is the kind made by type_buttons[i], whose widget name is kKindButtonNames[i]. Loading
// searches this table for the graph's kind and storing indexes it by the chosen button, so both
// tables must keep one order: CHART_BAR and "ggenTypeBarB" are both at index 3.
const int graph_kind_button_kinds[GRAPH_KIND_BUTTONS] = {
    CHART_SCATTER, CHART_LINE,    CHART_AREA,      CHART_BAR,  CHART_STACKED_BAR, CHART_PIE, CHART_SURFACE,
    CHART_CONTOUR, CHART_POLAR,   CHART_HISTOGRAM, CHART_HILO, CHART_CONTROL,     CHART_BOX};

namespace {

constexpr const char* kKindButtonNames[GRAPH_KIND_BUTTONS] = {
    "ggenTypeScatterB", "ggenTypeXyB",      "ggenTypeStackXyB", "ggenTypeBarB",       "ggenTypeStackBarB",
    "ggenTypePieB",     "ggenTypeSurfaceB", "ggenTypeContourB", "ggenTypePolarB",     "ggenTypeHistogramB",
    "ggenTypeHiLoB",    "ggenTypeWesthseB", "ggenTypeBoxB"};

// Null for a null window as well as for a dialog that has not been built, so one test covers both
// cases.
GeneralGraphDialog* general_dialog_of(GraphWindow* graph_window) {
    return graph_window ? static_cast<GeneralGraphDialog*>(graph_window->general_dialog) : nullptr;
}

// Creates the widgets from top to bottom. Where place_in_form is given a second widget, that one
// must already exist, so a block that moves up may need another widget to be placed against.
void build_general_graph_dialog(GraphWindow* gw) {
    auto* d = static_cast<GeneralGraphDialog*>(QLcalloc(1, sizeof(GeneralGraphDialog)));
    gw->general_dialog = d;
    d->graph_window = gw;
    WorkbookWindow* owner = gw->owner;
    // The client data is the graph window, not the record. The callback finds the record through
    // general_dialog, which is set above.
    d->dialog = create_graph_dialog(gw, "gGenDialog", general_graph_dialog_callback, gw);
    Widget form = d->form = XtVaCreateManagedWidget("ggenForm", xmFormWidgetClass, d->dialog, nullptr);

    Widget pulldown = nullptr;
    // The pulldown variable is reused for each option menu in turn. A menu has to be filled before
    // the next create_option_menu call replaces the value, so these pairs of calls cannot be
    // interleaved.
    d->typeOM = create_option_menu(form, &pulldown, "ggenType");
    for (int i = 0; i < GRAPH_KIND_BUTTONS; ++i)
        d->type_buttons[i] = create_push_gadget(pulldown, kKindButtonNames[i], nullptr, nullptr);
    place_in_form(d->typeOM, nullptr, -1);
    // The toggles, like the kind buttons above, are made without a callback: a click changes
    // nothing in the graph, and the state is read when the dialog is stored.
    d->live = create_toggle_gadget(form, "ggenLiveB", nullptr, nullptr);
    place_in_form(d->live, nullptr, 60);
    d->defer = create_toggle_gadget(form, "ggenDeferB", nullptr, nullptr);
    place_in_form(d->defer, d->typeOM, -1);
    d->legend = create_toggle_gadget(form, "ggenLegendB", nullptr, nullptr);
    place_in_form(d->legend, d->typeOM, 60);
    d->skew = create_toggle_gadget(form, "ggenSkewB", nullptr, nullptr);
    place_in_form(d->skew, d->typeOM, 30);
    Widget sep = XtVaCreateManagedWidget("ggenSep1", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep, d->defer, -1);
    attach_right(sep);

    build_graph_color_menu(owner, &d->default_foreground, form, 0, "ggenDefaultForeground");
    place_in_form(d->default_foreground.option_menu, sep, -1);
    build_graph_color_menu(owner, &d->default_background, form, 0, "ggenDefaultBackground");
    place_in_form(d->default_background.option_menu, sep, 60);
    // This group of menus holds the graph's default font. The title has a second group further
    // down with its own records, so the two sets of choices stay apart.
    d->defaultFamilyOM = create_option_menu(form, &pulldown, "ggenDefaultFamily");
    build_font_family_menu(&d->default_family, pulldown, 0, nullptr, nullptr);
    place_in_form(d->defaultFamilyOM, d->default_foreground.option_menu, -1);
    d->defaultStyleOM = create_option_menu(form, &pulldown, "ggenDefaultStyle");
    build_font_style_menu(&d->default_style, pulldown, 0, nullptr, nullptr);
    place_in_form(d->defaultStyleOM, d->default_foreground.option_menu, 60);
    d->defaultSizeOM = create_option_menu(form, &pulldown, "ggenDefaultSize");
    build_font_size_menu(&d->default_size, pulldown, 0, nullptr, nullptr);
    place_in_form(d->defaultSizeOM, d->defaultFamilyOM, -1);
    Widget sep2 = XtVaCreateManagedWidget("ggenSep1", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep2, d->defaultSizeOM, -1);
    attach_right(sep2);

    Widget title_label = XtVaCreateManagedWidget("ggenTitleL", xmLabelGadgetClass, form, nullptr);
    place_in_form(title_label, sep2, -1);
    // Multi-line editing lets the title hold line breaks, which the control character check in
    // store_general_graph_dialog lets through.
    d->title = XtVaCreateManagedWidget("ggenTitleT", xmTextWidgetClass, form, XmNeditMode, XmMULTI_LINE_EDIT,
                                       XmNcolumns, static_cast<short>(40), XmNrows, static_cast<short>(2), nullptr);
    place_in_form(d->title, title_label, -1);
    attach_right(d->title);
    d->fontFamilyOM = create_option_menu(form, &pulldown, "fontFamily");
    build_font_family_menu(&d->title_family, pulldown, 1, nullptr, nullptr);
    place_in_form(d->fontFamilyOM, d->title, -1);
    d->fontStyleOM = create_option_menu(form, &pulldown, "fontStyle");
    build_font_style_menu(&d->title_style, pulldown, 1, nullptr, nullptr);
    place_in_form(d->fontStyleOM, d->title, 60);
    d->fontSizeOM = create_option_menu(form, &pulldown, "fontSize");
    build_font_size_menu(&d->title_size, pulldown, 1, nullptr, nullptr);
    place_in_form(d->fontSizeOM, d->fontFamilyOM, -1);
    build_graph_color_menu(owner, &d->title_color, form, 1, "ggenColor");
    place_in_form(d->title_color.option_menu, d->fontFamilyOM, 60);
}

// OK and Apply: false (after the report) when the title holds a control
// character other than a line break; then nothing is stored.
bool store_general_graph_dialog(GraphWindow* gw) {
    GeneralGraphDialog* d = general_dialog_of(gw);
    const int wb = graph_window_workbook(gw), g = gw->graph_number;
    // Fetched once, so the text that passes the check is the very text stored further down.
    const std::string title = text_widget_string(d->title);
    if (control_character_refused(wb, title.c_str(), true)) return false;
    // The -1 is what comes back when no kind button matches. The graph then keeps its kind.
    const int button = choice_menu_index(d->typeOM, d->type_buttons, GRAPH_KIND_BUTTONS, -1);
    // Only a real change of kind resets the data sets. Pressing Apply on a bar chart to change its
    // title leaves their line and fill settings alone, while switching it to CHART_LINE gives each
    // data set segment type 0, line style 2, histogram 0 and fill style 1.
    if (button >= 0 && graph_kind_button_kinds[button] != get_graph_type(wb, g)) {
        set_graph_type(wb, g, graph_kind_button_kinds[button]);
        reset_datasets_for_kind(wb, g, graph_kind_button_kinds[button]);
    }
    update_rotate_entry(gw);
    set_graph_legend(wb, g, toggle_state(d->legend));
    set_graph_skew(wb, g, toggle_state(d->skew));
    // Deferring belongs to the editor window, so it is kept there and not in the graph like the
    // other settings here.
    gw->defer_redraw = toggle_state(d->defer);
    set_graph_live_redraw(wb, g, toggle_state(d->live));
    // Reading a menu takes two steps: option_menu_choice gives what is picked in the widget, and
    // the menu's record turns that into the value to store. The font menus below work the same
    // way.
    set_graph_foreground_color(wb, g,
                               color_menu_choice(&d->default_foreground, option_menu_choice(d->default_foreground.option_menu)));
    set_graph_background_color(wb, g,
                               color_menu_choice(&d->default_background, option_menu_choice(d->default_background.option_menu)));
    set_graph_font_family(wb, g, font_family_menu_choice(d->default_family, option_menu_choice(d->defaultFamilyOM)));
    set_graph_font_size(wb, g, font_size_menu_choice(d->default_size, option_menu_choice(d->defaultSizeOM)));
    set_graph_font_style(wb, g, font_style_menu_choice(d->default_style, option_menu_choice(d->defaultStyleOM)));
    set_graph_title(wb, g, title.c_str());
    set_graph_title_font_family(wb, g, font_family_menu_choice(d->title_family, option_menu_choice(d->fontFamilyOM)));
    set_graph_title_font_style(wb, g, font_style_menu_choice(d->title_style, option_menu_choice(d->fontStyleOM)));
    set_graph_title_font_size(wb, g, font_size_menu_choice(d->title_size, option_menu_choice(d->fontSizeOM)));
    set_graph_title_color(wb, g, color_menu_choice(&d->title_color, option_menu_choice(d->title_color.option_menu)));
    // Called after the last setter, so it finds the complete set of new values.
    graph_dialog_stored(gw);
    return true;
}

}  // namespace

// Works on the graph directly and needs no dialog. The existing settings of the data sets are
// overwritten without being read.
void reset_datasets_for_kind(int workbook, int graph, int kind) {
    struct Defaults {
        int segment_type, line_style, histogram, fill_style;
    } defaults{};
    // The four numbers are segment type, line style, histogram and fill style, in that order. Area
    // differs from line only in fill style, 2 instead of 1, and a histogram differs from a bar
    // chart only in its histogram flag.
    switch (kind) {
    case CHART_LINE:
    case CHART_POLAR: defaults = {0, 2, 0, 1}; break;
    case CHART_AREA: defaults = {0, 2, 0, 2}; break;
    case CHART_SCATTER:
    case CHART_HILO:
    case CHART_CONTROL:
    case CHART_BOX: defaults = {0, 1, 0, 1}; break;
    case CHART_BAR:
    case CHART_STACKED_BAR: defaults = {2, 2, 0, 2}; break;
    case CHART_HISTOGRAM: defaults = {2, 2, 1, 2}; break;
    // Returning here skips the loop. A plain break would write the zeroed defaults into the data
    // sets.
    default: return;  // pie, surface and contour keep their settings
    }
    // Goes through all the data set slots without asking whether they hold data.
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        set_dataset_segment_type(workbook, graph, i, defaults.segment_type);
        set_dataset_line_style(workbook, graph, i, defaults.line_style);
        set_dataset_histogram(workbook, graph, i, defaults.histogram);
        set_dataset_fill_style(workbook, graph, i, defaults.fill_style);
    }
}

void open_general_graph_dialog(GraphWindow* graph_window) {
    // A graph number of 0 means the window has no graph, so there would be nothing to load.
    if (!graph_window || graph_window->graph_number == 0) return;
    if (!general_dialog_of(graph_window)) build_general_graph_dialog(graph_window);
    // Loaded at every opening and before the dialog is shown. Edits left behind by Cancel are
    // replaced here, and so are unsaved edits if the dialog is already up.
    load_general_graph_dialog(graph_window);
    XtManageChild(general_dialog_of(graph_window)->dialog);
}

void load_general_graph_dialog(GraphWindow* graph_window) {
    GeneralGraphDialog* d = general_dialog_of(graph_window);
    // Without a dialog there is nothing to fill, so a caller may ask for a reload at any time.
    if (!d) return;
    const int wb = graph_window_workbook(graph_window), g = graph_window->graph_number;
    const int kind = get_graph_type(wb, g);
    // A kind without a button leaves the menu on its earlier choice.
    for (int i = 0; i < GRAPH_KIND_BUTTONS; ++i)
        if (graph_kind_button_kinds[i] == kind) set_option_menu_choice(d->typeOM, d->type_buttons[i]);
    set_toggle_state(d->live, get_graph_live_redraw(wb, g));
    set_toggle_state(d->defer, graph_window->defer_redraw);
    set_toggle_state(d->legend, get_graph_legend(wb, g));
    set_toggle_state(d->skew, get_graph_skew(wb, g));
    set_color_menu(&d->default_background, get_graph_background_color(wb, g));
    set_color_menu(&d->default_foreground, get_graph_foreground_color(wb, g));
    set_font_family_menu(d->defaultFamilyOM, d->default_family, get_graph_font_family(wb, g));
    set_font_size_menu(d->defaultSizeOM, d->default_size, get_graph_font_size(wb, g));
    set_font_style_menu(d->defaultStyleOM, d->default_style, get_graph_font_style(wb, g));
    // The title goes in as one text, line breaks included, to match how it is read back.
    set_text_widget_string(d->title, get_graph_title(wb, g));
    set_font_family_menu(d->fontFamilyOM, d->title_family, get_graph_title_font_family(wb, g));
    set_font_style_menu(d->fontStyleOM, d->title_style, get_graph_title_font_style(wb, g));
    set_font_size_menu(d->fontSizeOM, d->title_size, get_graph_title_font_size(wb, g));
    set_color_menu(&d->title_color, get_graph_title_color(wb, g));
}

void general_graph_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    GeneralGraphDialog* d = general_dialog_of(gw);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_OK:
        // A refused title leaves the dialog up, so the text can be corrected.
        if (store_general_graph_dialog(gw)) XtUnmanageChild(d->dialog);
        break;
    // The result is not needed, since Apply leaves the dialog open either way.
    case XmCR_APPLY: store_general_graph_dialog(gw); break;
    // Nothing has to be undone: the graph is written only by OK and Apply, and the next opening
    // reloads the widgets.
    case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
    case XmCR_HELP: show_graph_help(gw, "Graph Options"); break;
    default: break;
    }
}

void close_general_graph_dialog(GraphWindow* graph_window) {
    // Only hides the dialog. The record and its widgets remain for the next opening, and a window
    // whose dialog was never built is left alone.
    if (GeneralGraphDialog* d = general_dialog_of(graph_window)) XtUnmanageChild(d->dialog);
}
