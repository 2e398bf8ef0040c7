// The data set dialog of a graph editor ("gdDialog"): the 20 data sets of the
// editor's graph edited on a private working copy, one shown at a time by a
// scale, its range texts checked whenever the user leaves it or confirms,
// and all 20 written into the graph on OK or Apply.
#pragma once
#include <X11/Intrinsic.h>

#include "charts/graph_desc.h"
#include "chartwin/series_menus.h"
#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"
#include "model/view_services.h"

struct GraphWindow;

// One data set as the dialog edits it. The annotation colour and fonts are
// not part of it: the dialog never changes them.
struct DatasetCopy {
    char* texts[DATASET_TEXT_COUNT];  // the nine ranges and the legend, private copies
    int legend_color;
    int legend_font_family;
    int legend_font_style;
    int legend_font_size;
    int marker;
    int line_style;
    int line_width;
    int line_color;
    int segment_type;
    int disabled;
    int fill_style;
    int fill_color;
    int fill_background_color;
    int histogram;
    int shade_type;
    float light[3];
};

struct DatasetWorkingCopy {
    DatasetCopy sets[GRAPH_DATASETS];
};

// The range fields in the order of the data set texts (X, Y, Z, low, high,
// median, low variance, high variance, annotation).
constexpr int DATASET_RANGE_FIELDS = 9;

struct DatasetDialog {
    Widget dialog;  // gdDialog
    GraphWindow* graph_window;
    Widget form;
    Widget scale;         // gdDsScale
    Widget disable;       // gdDisableB
    Widget histogram;     // gdHistB
    Widget ranges[DATASET_RANGE_FIELDS];  // gdXT .. gdAnnoT
    Widget segmentTypeOM, lineStyleOM, lineWidthOM, markerOM, shadeOM, fillStyleOM;
    SeriesMenu segment_type, line_style, line_width, marker, shade, fill_style;
    ColorMenu line_color, fill_color, fill_background_color, legend_color;
    Widget light;         // gdLightT
    Widget legend;        // legendT
    Widget legendFontFamilyOM, legendFontStyleOM, legendFontSizeOM;
    FontFamilyMenu legend_font_family;
    FontStyleMenu legend_font_style;
    FontSizeMenu legend_font_size;
    int shown;            // 0..19
    DatasetWorkingCopy* copy;  // null while the dialog is closed
};

// Builds the dialog on first use, starts a fresh working copy of the graph's
// data sets, shows data set 1 and manages the dialog.
void open_dataset_dialog(GraphWindow* graph_window);
// Frees any previous working copy, copies all 20 data sets from the graph and
// shows the data set of the index.
void make_dataset_working_copy(GraphWindow* graph_window, int index);
// Loads the controls from the working copy (index clamped to 0..19).
void show_dataset(GraphWindow* graph_window, int index);
// Checks the shown data set's controls and stores them into the working
// copy: 1, or 0 after reporting the first range text that is neither empty,
// a reference nor a range name.
int store_dataset_controls(GraphWindow* graph_window);
void dataset_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void dataset_scale_changed(Widget widget, XtPointer client_data, XtPointer call_data);
void free_dataset_working_copy(DatasetWorkingCopy* copy);
// Unmanages the dialog and frees its working copy (the window closes).
void close_dataset_dialog(GraphWindow* graph_window);
// The view service edit_held_range_texts: the range texts of the open data
// set dialogs of the workbook window's graph editors handed to the function,
// editor by editor the nine fields shown and then the working copy's range
// texts of data sets 1..20; an answer replaces the text.
void edit_dataset_dialog_ranges(int workbook, HeldRangeEdit edit, void* context);
