// The general options dialog of a graph editor ("gGenDialog"): chart kind,
// live redraw, legend, skew and the window's defer-redraw switch, default
// colours and font, and the title with its font and colour. A new kind resets
// the line, segment and fill settings of all 20 data sets to its defaults.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"

struct GraphWindow;

constexpr int GRAPH_KIND_BUTTONS = 13;

struct GeneralGraphDialog {
    Widget dialog;  // gGenDialog
    GraphWindow* graph_window;
    Widget form;    // ggenForm
    Widget typeOM;
    Widget type_buttons[GRAPH_KIND_BUTTONS];
    Widget live, defer, legend, skew;
    ColorMenu default_foreground, default_background;
    Widget defaultFamilyOM, defaultStyleOM, defaultSizeOM;
    FontFamilyMenu default_family;
    FontStyleMenu default_style;
    FontSizeMenu default_size;
    Widget title;   // ggenTitleT
    Widget fontFamilyOM, fontStyleOM, fontSizeOM;
    FontFamilyMenu title_family;
    FontStyleMenu title_style;
    FontSizeMenu title_size;
    ColorMenu title_color;
};

// The chart kind of each button of the kind menu, in menu order.
extern const int graph_kind_button_kinds[GRAPH_KIND_BUTTONS];

void open_general_graph_dialog(GraphWindow* graph_window);
void load_general_graph_dialog(GraphWindow* graph_window);
void general_graph_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Segment type, line style, histogram and fill style of all 20 data sets as a
// graph of the kind starts with; pie, surface and contour keep theirs.
void reset_datasets_for_kind(int workbook, int graph, int kind);
void close_general_graph_dialog(GraphWindow* graph_window);
