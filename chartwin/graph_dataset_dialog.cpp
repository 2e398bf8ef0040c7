/*
 * Edits a graph's data sets on a private copy, so the graph changes only on OK or Apply. Opening
 * copies every data set out of the graph description, and the controls then show one entry of the
 * copy, the one numbered by shown. Moving the scale stores the controls into that entry before the
 * chosen one is loaded, so a refused range text holds the user on the current data set. The copy
 * pointer also tells whether an edit is running: it is null after OK, Cancel or closing, and
 * loading, storing and scale moves do nothing without it. The widgets are built once for a window
 * and reused at later openings.
 */
#include "chartwin/graph_dataset_dialog.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Scale.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <cstdio>
#include <string>

#include "charts/graph_slots.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/settings_dialog_parts.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// Null stands both for a missing window and for a dialog that was never built; callers treat the
// two alike.
DatasetDialog* dataset_dialog_of(GraphWindow* graph_window) {
    return graph_window ? static_cast<DatasetDialog*>(graph_window->dataset_dialog) : nullptr;
}

// The range fields' base names, in the order of the data set texts, and the
// form each sits in.
constexpr const char* kRangeBases[DATASET_RANGE_FIELDS] = {"gdX",   "gdY",     "gdZ",     "gdMin", "gdMax",
                                                           "gdMed", "gdVarlo", "gdVarhi", "gdAnno"};
// Must stay parallel to kRangeBases and to the DATASET_..._RANGE numbers, because
// build_dataset_dialog picks form and field name with one and the same field number.
constexpr const char* kRangeForms[DATASET_RANGE_FIELDS] = {"gdXform",   "gdYform",     "gdZform",
                                                           "gdMinForm", "gdMaxForm",   "gdMedForm",
                                                           "gdVarloForm", "gdVarhiForm", "gdAnnoForm"};

// The order in which the range texts are checked and stored; the marker
// menu is read after the third.
constexpr int kRangeStoreOrder[DATASET_RANGE_FIELDS] = {
    DATASET_X_RANGE,      DATASET_Y_RANGE,      DATASET_Z_RANGE,      DATASET_LO_RANGE,        DATASET_HI_RANGE,
    DATASET_MEDIAN_RANGE, DATASET_LO_VAR_RANGE, DATASET_HI_VAR_RANGE, DATASET_ANNOTATION_RANGE};

Widget make_form(const char* name, Widget parent) {
    return XtVaCreateManagedWidget(name, xmFormWidgetClass, parent, nullptr);
}

// A range text of a field, or the dialog's message when it is neither empty,
// a reference nor a range name.
bool range_text_acceptable(int workbook, int sheet, const std::string& text) {
    // The parsed range is thrown away, since only whether the text parses counts here. An empty
    // text passes before the parser is asked, which is how a range is left unset.
    RangeRef range{};
    return text.empty() || parse_range_or_name(workbook, text.c_str(), sheet, &range);
}

// The old string is freed before the copy is made, so text must not point into the string held by
// the slot. A null text is stored as an empty string.
void replace_text(char** slot, const char* text) {
    QLfree(*slot);
    *slot = QLstrdup(text ? text : "");
}

// Creates the record and all widgets once. The record starts zeroed, so copy stays null until
// make_dataset_working_copy fills it. Both callbacks get the window as client data and look the
// record up through its slot.
void build_dataset_dialog(GraphWindow* gw) {
    auto* d = static_cast<DatasetDialog*>(QLcalloc(1, sizeof(DatasetDialog)));
    gw->dataset_dialog = d;
    d->graph_window = gw;
    WorkbookWindow* owner = gw->owner;
    d->dialog = create_graph_dialog(gw, "gdDialog", dataset_dialog_callback, gw);
    // Taller than a small screen: its fields scroll there, above the buttons.
    Widget form = d->form = make_form("gdForm", create_scrolled_body(d->dialog, "gdSW"));

    // The scale counts from 1 while the copy's array counts from 0: position 1 is sets[0] and
    // position 20 is sets[19]. show_dataset adds the one and dataset_scale_changed takes it off
    // again.
    d->scale = XtVaCreateManagedWidget("gdDsScale", xmScaleWidgetClass, form, XmNminimum, 1, XmNmaximum,
                                       GRAPH_DATASETS, XmNshowValue, True, XmNorientation, XmHORIZONTAL, nullptr);
    place_in_form(d->scale, nullptr, -1);
    // Ending the scale at 60 percent leaves room for the disable toggle, which starts at 66
    // percent of the same row.
    XtVaSetValues(d->scale, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 60, nullptr);
    XtAddCallback(d->scale, XmNvalueChangedCallback, dataset_scale_changed, gw);
    d->disable = create_toggle_gadget(form, "gdDisableB", nullptr, nullptr);
    place_in_form(d->disable, nullptr, 66);
    Widget sep1 = XtVaCreateManagedWidget("gdSep1", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep1, d->scale, -1);
    attach_right(sep1);

    Widget section = make_form("gdSection2Form", form);
    place_in_form(section, sep1, -1);
    attach_right(section);
    Widget columns[3] = {make_form("gdColumn1Form", section), make_form("gdColumn2Form", section),
                         make_form("gdColumn3Form", section)};
    // The left edges fall at 0, 33 and 66 percent of the section.
    for (int c = 0; c < 3; ++c) place_in_form(columns[c], nullptr, c * 33);
    // Each column's range forms, top to bottom: X, Lo, Lo Var | Y, Hi, Hi Var | Z, Anno, Median.
    const int column_fields[3][3] = {{DATASET_X_RANGE, DATASET_LO_RANGE, DATASET_LO_VAR_RANGE},
                                     {DATASET_Y_RANGE, DATASET_HI_RANGE, DATASET_HI_VAR_RANGE},
                                     {DATASET_Z_RANGE, DATASET_ANNOTATION_RANGE, DATASET_MEDIAN_RANGE}};
    // The lowest range form so far in each column. It starts null, which makes place_in_form
    // attach the first form to the column's top, and afterwards the menus and frames below the
    // ranges hang from it.
    Widget last[3] = {};
    for (int c = 0; c < 3; ++c)
        for (int field : column_fields[c]) {
            Widget holder = nullptr;
            d->ranges[field] = create_labelled_field(columns[c], kRangeForms[field], kRangeBases[field], 16, &holder);
            // Overriding replaces the bindings named in the owner's table and keeps the text
            // field's other key and mouse bindings.
            if (owner && owner->replace_range_translations)
                XtOverrideTranslations(d->ranges[field], owner->replace_range_translations);
            place_in_form(holder, last[c], -1);
            attach_right(holder);
            last[c] = holder;
        }

    Widget pulldown = nullptr;
    // The pulldown variable is reused by each create_option_menu call, so a menu's entries have to
    // be built before the next option menu is created.
    d->segmentTypeOM = create_option_menu(columns[0], &pulldown, "segmentType");
    build_segment_type_menu(&d->segment_type, pulldown, nullptr, nullptr);
    place_in_form(d->segmentTypeOM, last[0], -1);
    Widget line_frame = XtVaCreateManagedWidget("gdLineFrame", xmFrameWidgetClass, columns[0], nullptr);
    place_in_form(line_frame, d->segmentTypeOM, -1);
    Widget line_form = make_form("gdLineForm", line_frame);
    d->lineStyleOM = create_option_menu(line_form, &pulldown, "lineStyle");
    build_series_line_style_menu(&d->line_style, pulldown, nullptr, nullptr);
    place_in_form(d->lineStyleOM, nullptr, -1);
    d->lineWidthOM = create_option_menu(line_form, &pulldown, "lineWidth");
    build_line_width_menu(&d->line_width, pulldown, nullptr, nullptr);
    place_in_form(d->lineWidthOM, d->lineStyleOM, -1);
    // A colour menu makes its own option menu inside the parent it is given, so it takes a form
    // here instead of a pulldown and is placed through its option_menu member.
    build_graph_color_menu(owner, &d->line_color, line_form, 1, "lineColor");
    place_in_form(d->line_color.option_menu, d->lineWidthOM, -1);

    d->histogram = create_toggle_gadget(columns[1], "gdHistB", nullptr, nullptr);
    place_in_form(d->histogram, last[1], -1);
    d->markerOM = create_option_menu(columns[1], &pulldown, "marker");
    build_marker_menu(&d->marker, pulldown, nullptr, nullptr);
    place_in_form(d->markerOM, d->histogram, -1);

    Widget shade_frame = XtVaCreateManagedWidget("gdShadeFrame", xmFrameWidgetClass, columns[2], nullptr);
    place_in_form(shade_frame, last[2], -1);
    attach_right(shade_frame);
    Widget shade_form = make_form("gdShadeForm", shade_frame);
    d->shadeOM = create_option_menu(shade_form, &pulldown, "shade");
    build_shade_menu(&d->shade, pulldown, nullptr, nullptr);
    place_in_form(d->shadeOM, nullptr, -1);
    Widget light_form = nullptr;
    d->light = create_labelled_field(shade_form, "gdLightForm", "gdLight", 16, &light_form);
    place_in_form(light_form, d->shadeOM, -1);
    attach_right(light_form);

    Widget fill_frame = XtVaCreateManagedWidget("gdFillFrame", xmFrameWidgetClass, section, nullptr);
    // The frame hangs below the first column alone, so that column's height decides where it
    // starts. Widgets added to the second or third column must not make them taller than the
    // first, or the frame would overlap them.
    place_in_form(fill_frame, columns[0], -1);
    attach_right(fill_frame);
    Widget fill_form = make_form("gdFillForm", fill_frame);
    d->fillStyleOM = create_option_menu(fill_form, &pulldown, "fillStyle");
    build_fill_style_menu(&d->fill_style, pulldown, nullptr, nullptr);
    place_in_form(d->fillStyleOM, nullptr, -1);
    Widget fill_colors = make_form("gdFillForm1", fill_form);
    place_in_form(fill_colors, nullptr, 40);
    build_graph_color_menu(owner, &d->fill_color, fill_colors, 1, "fillColor");
    place_in_form(d->fill_color.option_menu, nullptr, -1);
    build_graph_color_menu(owner, &d->fill_background_color, fill_colors, 1, "fillBackgroundColor");
    place_in_form(d->fill_background_color.option_menu, d->fill_color.option_menu, -1);

    Widget sep2 = XtVaCreateManagedWidget("gdSep2", xmSeparatorWidgetClass, form, nullptr);
    place_in_form(sep2, section, -1);
    attach_right(sep2);
    Widget legend_form = nullptr;
    d->legend = create_labelled_field(form, "legendForm", "legend", 40, &legend_form);
    place_in_form(legend_form, sep2, -1);
    attach_right(legend_form);
    // The legend's attributes form two rows of two: family at 10 percent and size at 55, then
    // style at 10 and colour at 55 beneath them.
    d->legendFontFamilyOM = create_option_menu(form, &pulldown, "legendFontFamily");
    build_font_family_menu(&d->legend_font_family, pulldown, 1, nullptr, nullptr);
    place_in_form(d->legendFontFamilyOM, legend_form, 10);
    d->legendFontSizeOM = create_option_menu(form, &pulldown, "legendFontSize");
    build_font_size_menu(&d->legend_font_size, pulldown, 1, nullptr, nullptr);
    place_in_form(d->legendFontSizeOM, legend_form, 55);
    d->legendFontStyleOM = create_option_menu(form, &pulldown, "legendFontStyle");
    build_font_style_menu(&d->legend_font_style, pulldown, 1, nullptr, nullptr);
    place_in_form(d->legendFontStyleOM, d->legendFontFamilyOM, 10);
    build_graph_color_menu(owner, &d->legend_color, form, 1, "legendColor");
    place_in_form(d->legend_color.option_menu, d->legendFontFamilyOM, 55);
}

// Every data set of the working copy into the graph.
void write_working_copy(GraphWindow* gw, const DatasetWorkingCopy* copy) {
    const int wb = graph_window_workbook(gw), g = gw->graph_number;
    // Indexed by the same text number as DatasetCopy::texts, ranges first and the legend last. All
    // entries share one signature, so a swapped pair would still compile and store texts in the
    // wrong fields.
    void (*const text_setters[DATASET_TEXT_COUNT])(int, int, int, const char*) = {
        set_dataset_x_range,      set_dataset_y_range,      set_dataset_z_range,      set_dataset_lo_range,
        set_dataset_hi_range,     set_dataset_median_range, set_dataset_lo_var_range, set_dataset_hi_var_range,
        set_dataset_annotation_range, set_dataset_legend};
    // Data sets the user never visited are written too, with the values the copy holds for them.
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        const DatasetCopy& s = copy->sets[i];
        for (int t = 0; t < DATASET_TEXT_COUNT; ++t) text_setters[t](wb, g, i, s.texts[t]);
        set_dataset_legend_color(wb, g, i, s.legend_color);
        set_dataset_legend_font_family(wb, g, i, s.legend_font_family);
        set_dataset_legend_font_style(wb, g, i, s.legend_font_style);
        set_dataset_legend_font_size(wb, g, i, s.legend_font_size);
        set_dataset_marker(wb, g, i, s.marker);
        set_dataset_line_style(wb, g, i, s.line_style);
        set_dataset_line_width(wb, g, i, s.line_width);
        set_dataset_line_color(wb, g, i, s.line_color);
        set_dataset_segment_type(wb, g, i, s.segment_type);
        set_dataset_disabled(wb, g, i, s.disabled);
        set_dataset_fill_style(wb, g, i, s.fill_style);
        set_dataset_fill_color(wb, g, i, s.fill_color);
        set_dataset_fill_background_color(wb, g, i, s.fill_background_color);
        set_dataset_histogram(wb, g, i, s.histogram);
        set_dataset_shade_type(wb, g, i, s.shade_type);
        set_dataset_light(wb, g, i, s.light[0], s.light[1], s.light[2]);
    }
}

}  // namespace

void open_dataset_dialog(GraphWindow* graph_window) {
    // A window whose graph number is 0 has no graph to copy from, so no dialog is built for it.
    if (!graph_window || graph_window->graph_number == 0) return;
    if (!dataset_dialog_of(graph_window)) build_dataset_dialog(graph_window);
    // Runs at each opening, even when the dialog is already up; edits not yet applied are then
    // replaced by the graph's values. It needs the record to exist, hence the build before it.
    make_dataset_working_copy(graph_window, 0);
    XtManageChild(dataset_dialog_of(graph_window)->dialog);
}

void make_dataset_working_copy(GraphWindow* graph_window, int index) {
    DatasetDialog* d = dataset_dialog_of(graph_window);
    if (!d) return;
    // The old copy goes before the graph is looked up. When the lookup fails the dialog is left
    // without a copy, and storing or showing then does nothing instead of working on data of an
    // earlier graph.
    free_dataset_working_copy(d->copy);
    d->copy = nullptr;
    const GraphDescription* graph = graph_by_number(graph_window_workbook(graph_window), graph_window->graph_number);
    if (!graph) return;
    auto* copy = static_cast<DatasetWorkingCopy*>(QLcalloc(1, sizeof(DatasetWorkingCopy)));
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        DatasetCopy& s = copy->sets[i];
        // The description is indexed by text and then data set, the copy the other way round:
        // dataset_text[3][7] lands in sets[7].texts[3]. A null text becomes an empty string, so
        // later code can use the copied texts without testing for null.
        for (int t = 0; t < DATASET_TEXT_COUNT; ++t) s.texts[t] = QLstrdup(graph->dataset_text[t][i] ? graph->dataset_text[t][i] : "");
        s.legend_color = graph->legend_color[i];
        s.legend_font_family = graph->legend_font_family[i];
        s.legend_font_style = graph->legend_font_style[i];
        s.legend_font_size = graph->legend_font_size[i];
        s.marker = graph->marker[i];
        s.line_style = graph->line_style[i];
        s.line_width = graph->line_width[i];
        s.line_color = graph->line_color[i];
        s.segment_type = graph->segment_type[i];
        s.disabled = graph->disabled[i];
        s.fill_style = graph->fill_style[i];
        s.fill_color = graph->fill_color[i];
        s.fill_background_color = graph->fill_background_color[i];
        s.histogram = graph->histogram[i];
        s.shade_type = graph->shade_type[i];
        s.light[0] = graph->light_x[i];
        s.light[1] = graph->light_y[i];
        s.light[2] = graph->light_z[i];
    }
    // The copy must be attached before show_dataset, which returns at once without one.
    d->copy = copy;
    show_dataset(graph_window, index);
}

void show_dataset(GraphWindow* graph_window, int index) {
    DatasetDialog* d = dataset_dialog_of(graph_window);
    if (!d || !d->copy) return;
    // Out of range indices are clamped to the nearest end: -1 shows sets[0] and 25 shows sets[19].
    index = index < 0 ? 0 : index >= GRAPH_DATASETS ? GRAPH_DATASETS - 1 : index;
    // store_dataset_controls writes to the entry named by shown, so shown has to change together
    // with the controls; otherwise one data set's values would be stored over another's.
    d->shown = index;
    const DatasetCopy& s = d->copy->sets[index];
    XmScaleSetValue(d->scale, index + 1);
    set_toggle_state(d->disable, s.disabled);
    set_toggle_state(d->histogram, s.histogram);
    // The first nine texts are the ranges and share their numbers with the fields; the legend
    // follows them and has a field of its own below.
    for (int f = 0; f < DATASET_RANGE_FIELDS; ++f) set_field_text(d->ranges[f], s.texts[f]);
    set_segment_type_menu(d->segmentTypeOM, &d->segment_type, s.segment_type);
    set_shade_menu(d->shadeOM, &d->shade, s.shade_type);
    set_series_line_style_menu(d->lineStyleOM, &d->line_style, s.line_style);
    set_line_width_menu(d->lineWidthOM, &d->line_width, s.line_width);
    set_color_menu(&d->line_color, s.line_color);
    set_marker_menu(d->markerOM, &d->marker, s.marker);
    set_fill_style_menu(d->fillStyleOM, &d->fill_style, s.fill_style);
    set_color_menu(&d->fill_color, s.fill_color);
    set_color_menu(&d->fill_background_color, s.fill_background_color);
    char light[96];
    // Six significant digits are kept, so 0.1234567 appears as 0.123457. Because storing reads
    // this text back, the rounded value enters the copy even if the user never touched the field.
    std::snprintf(light, sizeof light, "%g,%g,%g", s.light[0], s.light[1], s.light[2]);
    set_field_text(d->light, light);
    set_field_text(d->legend, s.texts[DATASET_LEGEND]);
    set_font_family_menu(d->legendFontFamilyOM, d->legend_font_family, s.legend_font_family);
    set_font_style_menu(d->legendFontStyleOM, d->legend_font_style, s.legend_font_style);
    set_font_size_menu(d->legendFontSizeOM, d->legend_font_size, s.legend_font_size);
    set_color_menu(&d->legend_color, s.legend_color);
}

// Reads the controls into the entry of the shown data set. Callers must check the result: after 0
// the user has to stay on this data set and the graph must not be written.
int store_dataset_controls(GraphWindow* graph_window) {
    DatasetDialog* d = dataset_dialog_of(graph_window);
    if (!d || !d->copy) return 0;
    DatasetCopy& s = d->copy->sets[d->shown];
    const int workbook = graph_window_workbook(graph_window);
    const int sheet = active_sheet(graph_window->owner);
    s.disabled = toggle_state(d->disable);
    s.histogram = toggle_state(d->histogram);
    // Texts are stored one by one as they pass, so a refusal leaves the toggles and the earlier
    // texts already in the copy. The controls keep showing the same data set, and the next
    // successful store overwrites the entry in full.
    for (int k = 0; k < DATASET_RANGE_FIELDS; ++k) {
        const int field = kRangeStoreOrder[k];
        const std::string text = field_text(d->ranges[field]);
        if (!range_text_acceptable(workbook, sheet, text)) {
            // The message numbers of the range names must run in the order of the data set texts.
            // The field number is added, not the loop position: a bad Z range, field 2, takes
            // message GR_X_RANGE + 2.
            report_error(workbook, 50, REPORT_DIALOG, "", BAD_RANGE, message_text(GR_X_RANGE + field));
            ring_bell();
            return 0;
        }
        replace_text(&s.texts[field], text.c_str());
        // A refusal at X, Y or Z therefore leaves the marker as it was, while a refusal at a later
        // range finds the new marker already stored.
        if (field == DATASET_Z_RANGE) s.marker = marker_menu_choice(&d->marker, option_menu_choice(d->markerOM));
    }
    // Reached only when all nine range texts were accepted.
    s.segment_type = segment_type_menu_choice(&d->segment_type, option_menu_choice(d->segmentTypeOM));
    s.shade_type = shade_menu_choice(&d->shade, option_menu_choice(d->shadeOM));
    s.line_style = series_line_style_menu_choice(&d->line_style, option_menu_choice(d->lineStyleOM));
    s.line_width = line_width_menu_choice(&d->line_width, option_menu_choice(d->lineWidthOM));
    s.line_color = color_menu_choice(&d->line_color, option_menu_choice(d->line_color.option_menu));
    s.fill_style = fill_style_menu_choice(&d->fill_style, option_menu_choice(d->fillStyleOM));
    s.fill_color = color_menu_choice(&d->fill_color, option_menu_choice(d->fill_color.option_menu));
    s.fill_background_color =
        color_menu_choice(&d->fill_background_color, option_menu_choice(d->fill_background_color.option_menu));
    // Values that cannot be read keep what they were.
    std::sscanf(field_text(d->light).c_str(), "%g,%g,%g", &s.light[0], &s.light[1], &s.light[2]);
    replace_text(&s.texts[DATASET_LEGEND], field_text(d->legend).c_str());
    s.legend_font_family = font_family_menu_choice(d->legend_font_family, option_menu_choice(d->legendFontFamilyOM));
    s.legend_font_style = font_style_menu_choice(d->legend_font_style, option_menu_choice(d->legendFontStyleOM));
    s.legend_font_size = font_size_menu_choice(d->legend_font_size, option_menu_choice(d->legendFontSizeOM));
    s.legend_color = color_menu_choice(&d->legend_color, option_menu_choice(d->legend_color.option_menu));
    return 1;
}

// Serves all four buttons. OK and Apply share the store and differ only in whether the dialog then
// ends.
void dataset_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    DatasetDialog* d = dataset_dialog_of(gw);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_OK:
    case XmCR_APPLY:
        // A refused range text keeps the dialog up with what was typed and
        // the working copy, and writes nothing.
        if (!d->copy || !store_dataset_controls(gw)) return;
        // The graph has to hold the new values before graph_dialog_stored, which may redraw the
        // window from them at once.
        write_working_copy(gw, d->copy);
        graph_dialog_stored(gw);
        // Apply keeps the copy and the shown data set so that editing goes on; OK gives both the
        // copy and the dialog up.
        if (dialog_reason(call_data) == XmCR_OK) {
            free_dataset_working_copy(d->copy);
            d->copy = nullptr;
            XtUnmanageChild(d->dialog);
        }
        break;
    case XmCR_CANCEL:
        // Cancel drops what was changed since the last Apply; values already applied stay in the
        // graph.
        free_dataset_working_copy(d->copy);
        d->copy = nullptr;
        XtUnmanageChild(d->dialog);
        break;
    case XmCR_HELP: show_graph_help(gw, "Graph Dataset Dialog"); break;
    default: break;
    }
}

void dataset_scale_changed(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    DatasetDialog* d = dataset_dialog_of(gw);
    if (!d || !d->copy) return;
    // Without call data the current data set counts as the chosen one, so it is stored and loaded
    // again.
    const int value = call_data ? static_cast<XmScaleCallbackStruct*>(call_data)->value : d->shown + 1;
    // Storing comes first because show_dataset overwrites the controls. With data set 3 shown and
    // the slider moved to 7, success loads sets[6]; a refused text puts the slider back to 3.
    if (store_dataset_controls(gw))
        show_dataset(gw, value - 1);
    else
        XmScaleSetValue(d->scale, d->shown + 1);
}

// Takes null. The caller's pointer is not cleared, so a caller that keeps the record has to set
// its copy to null itself.
void free_dataset_working_copy(DatasetWorkingCopy* copy) {
    if (!copy) return;
    for (DatasetCopy& s : copy->sets)
        for (char*& text : s.texts) QLfree(text);
    QLfree(copy);
}

// The edit function answers null for a text that stays as it is. Both the fields and the copy are
// edited: the fields may hold typed text not stored yet, and a copy left alone would bring the old
// ranges back into the graph on OK or Apply. Legends are not passed, as the inner loop ends after
// the nine ranges.
void edit_dataset_dialog_ranges(int workbook, HeldRangeEdit edit, void* context) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !edit) return;
    for (GraphWindow* editor : window->graph_editors) {
        // Empty places in the editor list, editors without a graph and dialogs without a running
        // edit are passed over.
        DatasetDialog* d = editor && editor->graph_number ? dataset_dialog_of(editor) : nullptr;
        if (!d || !d->copy) continue;
        for (Widget field : d->ranges)
            if (const char* replacement = edit(field_text(field).c_str(), context)) set_field_text(field, replacement);
        for (DatasetCopy& s : d->copy->sets)
            for (int t = 0; t < DATASET_RANGE_FIELDS; ++t)
                if (const char* replacement = edit(s.texts[t], context)) replace_text(&s.texts[t], replacement);
    }
}

// Drops unapplied edits but keeps the record and the widgets, so the dialog can be opened again. A
// second call finds a null copy and frees nothing.
void close_dataset_dialog(GraphWindow* graph_window) {
    DatasetDialog* d = dataset_dialog_of(graph_window);
    if (!d) return;
    XtUnmanageChild(d->dialog);
    free_dataset_working_copy(d->copy);
    d->copy = nullptr;
}
