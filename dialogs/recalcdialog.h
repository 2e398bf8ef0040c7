// The recalculation options dialog: the workbook's recalculation mode and
// method, constraint checking and iteration limit.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The dialog "recoptsShell".
struct RecalcOptionsDialog {
    Widget dialog;
    Widget form;           // recoptsForm, a vertical row-column
    Widget mode_menu;      // recoptsModeOM
    Widget mode_pulldown;
    Widget automatic;      // recoptsAutoB (mode 0)
    Widget manual;         // recoptsManB (mode 1)
    Widget method_menu;    // recoptsMethOM
    Widget method_pulldown;
    Widget as_needed;      // recoptsAsNeededB (method 0)
    Widget foreground;     // recoptsFgB (method 1)
    Widget constraints;    // recoptsConstraintB
    Widget iteration_limit;  // recoptsIlimitS, 0..100
};

void open_recalc_options_dialog(WorkbookWindow* window);
// Shows the workbook's settings, when the dialog exists.
void fill_recalc_options_dialog(WorkbookWindow* window);
// Help, Cancel, and OK or Apply: the four settings stored; As Needed with
// iterations or constraint checking is refused, Foreground taking its place.
void recalc_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The menu entry (the window as client data).
void recalc_options_entry_callback(Widget widget, XtPointer client_data, XtPointer call_data);
