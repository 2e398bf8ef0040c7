// The option menus of a data set's series codes (line style, line width,
// segment type, shading, fill style, marker) and the quick-graph options
// dialog of the main window, whose switches make new quick graphs vary the
// styles of their data sets.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The buttons of one family, in menu order. The fill style family is the
// largest: None, Solid, five greys and the patterns 8..70.
constexpr int SERIES_MENU_MAX_BUTTONS = 70;
struct SeriesMenu {
    int count;
    Widget buttons[SERIES_MENU_MAX_BUTTONS];
};

// Builders create the family's buttons in the pulldown, each with the
// activate callback (when given) and client data. Setters show the button of
// a code in the option menu (a code the family lacks shows its fallback:
// Solid, Medium, Line, None, None, None). Getters give the code of the shown
// button; a button the family does not know gives the family's last code.
void build_series_line_style_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_series_line_style_menu(Widget option_menu, const SeriesMenu* menu, int code);
int series_line_style_menu_choice(const SeriesMenu* menu, Widget shown);

void build_line_width_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_line_width_menu(Widget option_menu, const SeriesMenu* menu, int code);
int line_width_menu_choice(const SeriesMenu* menu, Widget shown);

void build_segment_type_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_segment_type_menu(Widget option_menu, const SeriesMenu* menu, int code);
int segment_type_menu_choice(const SeriesMenu* menu, Widget shown);

void build_shade_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_shade_menu(Widget option_menu, const SeriesMenu* menu, int code);
int shade_menu_choice(const SeriesMenu* menu, Widget shown);

// The pulldown is packed in 4 columns; the pattern buttons show a 48 x 16
// picture of their pattern, made once for the program and shared by every
// fill style menu.
void build_fill_style_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_fill_style_menu(Widget option_menu, const SeriesMenu* menu, int code);
int fill_style_menu_choice(const SeriesMenu* menu, Widget shown);

void build_marker_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data);
void set_marker_menu(Widget option_menu, const SeriesMenu* menu, int code);
int marker_menu_choice(const SeriesMenu* menu, Widget shown);

// The quick-graph options dialog "qgoptsShell", kept by the main window and
// built on first use: five toggles (vary markers, line colours, line styles,
// fill styles, fill colours) loaded from and stored into the workbook.
struct QuickGraphOptionsDialog {
    Widget dialog;
    Widget form;
    Widget toggles[5];  // qgoptsMarkerB .. qgoptsFillColorB
};
void open_quick_graph_options(WorkbookWindow* window);
void load_quick_graph_options(WorkbookWindow* window);
void quick_graph_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);
