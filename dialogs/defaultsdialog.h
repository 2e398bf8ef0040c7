// The workbook's default cell attributes: the cell defaults dialog
// "cellDefaultsDialog" (format, font, justification, text decoration,
// protection, colours and fill) and the border defaults dialog
// "defaultBorderDialog" (colour and line style of the four borders).
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"

struct WorkbookWindow;

// The dialog widget first, as every dialog record of a window.
struct CellDefaultsDialog {
    Widget dialog;
    Widget form;  // cdefForm
    NumberFormatMenu format;
    PlacesMenu places;
    Widget fontFamilyOM;
    FontFamilyMenu font_family;
    Widget fontStyleOM;
    FontStyleMenu font_style;
    Widget fontSizeOM;
    FontSizeMenu font_size;
    Widget orientationOM, orientation[4];  // Horizontal, Vertical, Up, Down
    Widget underlineOM, underline[3];      // Off, On, Double
    Widget strikethruOM, strikethru[2];    // Off, On
    Widget justOM;
    JustificationMenu just;
    Widget vertJustOM, vert_just[3];       // Top, Bottom, Center
    Widget wrapOM, wrap[2];                // Off, On
    Widget dprotOM, dprot[2];              // Unprotected, Protected
    ColorMenu cellfg, cellbg, cellfillfg;
    PatternMenu cellfillpat;
    ColorMenu protfg, protbg;
};

constexpr int BORDER_SIDES = 4;  // top, left, right, bottom

struct BorderDefaultsDialog {
    Widget dialog;
    ColorMenu color[BORDER_SIDES];
    LineStyleMenu style[BORDER_SIDES];
};

// Options > Cell Defaults...: built on first use, filled, shown.
void open_cell_defaults_dialog(WorkbookWindow* window);
// Shows the workbook's defaults in the cell defaults dialog; nothing (and
// nothing built) before its first opening. Whatever changes a default calls
// it, so that an open dialog follows.
void fill_cell_defaults_dialog(WorkbookWindow* window);
void cell_defaults_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Options > Cell Border Defaults...
void open_border_defaults_dialog(WorkbookWindow* window);
// Shows the four default borders; nothing before the first opening.
void fill_border_defaults_dialog(WorkbookWindow* window);
void border_defaults_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The two columns of a border dialog in "borderRC": the colour menus
// "<stem>fg" stacked in the first form "colorForm", the line style menus
// "<stem>style" in the second, each below the one before and at the form's
// right edge (with the flag, each with its Default entry).
void build_border_columns(WorkbookWindow* window, Widget dialog, const char* const* stems, int count,
                          int with_default, ColorMenu* colors, LineStyleMenu* styles);

// The default border getters and setters by side (0 top, 1 left, 2 right,
// 3 bottom), in the order the dialogs store them.
using BorderDefaultGetter = void (*)(int workbook, int* color, int* style);
using BorderDefaultSetter = void (*)(int workbook, int color, int style);
extern const BorderDefaultGetter default_border_getters[BORDER_SIDES];
extern const BorderDefaultSetter default_border_setters[BORDER_SIDES];
