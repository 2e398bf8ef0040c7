// The find dialog, which starts the workbook's search that Find Next and
// Find Previous continue, and the extract dialog, which copies the rows of
// a range whose key cell matches a filter.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The find dialog "findShell": the searched range and the target, the
// order and the kind of comparison, case and accent folding.
struct FindDialog {
    Widget dialog;
    Widget form;          // findForm
    Widget range_label;   // findRangeLabel
    Widget range_text;    // findRangeText
    Widget target_label;  // findTargetLabel
    Widget target_text;   // findTargetText
    Widget order_menu;    // findOrderOM
    Widget order_pulldown;
    Widget by_row;        // findOrderRowB
    Widget by_column;     // findOrderColB
    Widget numeric_menu;  // findNumericOM
    Widget numeric_pulldown;
    Widget text_comparison;     // findNumericOffB
    Widget numeric_comparison;  // findNumericOnB
    Widget ignore_case;   // ignoreCaseB
    Widget ignore_accent; // ignoreAccentB
};

// The extract dialog "extractShell".
struct ExtractDialog {
    Widget dialog;
    Widget form;           // extractForm
    Widget labels[4];      // extractRangeLabel, extractKeyLabel, extractDestLabel, extractFilterLabel
    Widget range_text;     // extractRangeText
    Widget key_text;       // extractKeyText
    Widget dest_text;      // extractDestText
    Widget filter_text;    // extractFilterText
    Widget numeric;        // extractNumericB
    Widget ignore_case;    // ignoreCaseB
    Widget ignore_accent;  // ignoreAccentB
};

// Proposes the used range (or the selection, which is cleared), below
// locked titles, as the range to search and shows the dialog; a workbook
// without cells has nothing to find, which is reported instead.
void open_find_dialog(WorkbookWindow* window);
// Help, Cancel, and OK or Apply: a new search from the dialog's fields.
void find_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Shows the dialog, with an active selection as its source range.
void open_extract_dialog(WorkbookWindow* window);
void extract_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Menu entries (the window as client data).
void find_entry_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void extract_entry_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// What a step of the workbook's search found (found: find_next_match's
// answer): the active view goes to the match and the message line is
// emptied; an error is reported titled with the catalogue's message
// title_message; no match says so in the message line.
void show_find_outcome(WorkbookWindow* window, int found, int title_message);
