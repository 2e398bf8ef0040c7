// The Format menu's cell dialogs: colours and fill "colDialog", borders
// "borderDialog" (four sides and an outline around the range) and the note
// of the cursor cell "noteEditorDialog".
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"

struct WorkbookWindow;

// Each record starts with its dialog widget, as every dialog record of a window.
struct CellColorDialog {
    Widget dialog;
    ColorMenu foreground;     // cellfg
    ColorMenu pattern_color;  // cellfillfg
    ColorMenu background;     // cellbg
    PatternMenu pattern;      // cellfillpat
};

// Index 0 the outline, then top, left, right, bottom.
constexpr int BORDER_CHOICES = 5;
struct CellBorderDialog {
    Widget dialog;
    ColorMenu color[BORDER_CHOICES];
    LineStyleMenu style[BORDER_CHOICES];
};

struct CellNoteDialog {
    Widget dialog;
    Widget text;  // noteEditorText
};

// Built on first use, filled from the first cell of the range they act on
// (the selection, else the cursor cell) or, for the note, from the cursor
// cell, and shown.
void open_cell_color_dialog(WorkbookWindow* window);
void open_cell_border_dialog(WorkbookWindow* window);
void open_cell_note_dialog(WorkbookWindow* window);
void cell_color_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void cell_border_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void cell_note_callback(Widget widget, XtPointer client_data, XtPointer call_data);
