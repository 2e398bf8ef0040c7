// The sort dialog: a range on one sheet, up to five key columns each with
// its direction, whether references follow their rows, and the collation.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/option_menus.h"
#include "model/sort.h"

struct WorkbookWindow;

struct SortKeyRow {
    Widget label;  // sortKey<n>Label
    Widget text;   // sortKey<n>Text
};

// The sort dialog "sortShell".
struct SortDialog {
    Widget dialog;
    Widget form;        // sortForm
    Widget range_label; // sortRangeLabel
    Widget range_text;  // sortRangeText
    SortKeyRow keys[SORT_MAX_KEYS];
    Widget descending[SORT_MAX_KEYS];  // each named sortOrderDescendingB
    Widget update;      // sortUpdateB
    OrderMenu case_order;    // caseOrderOM
    OrderMenu accent_order;  // accentOrderOM
};

// Shows the dialog: an active selection becomes its range (and is
// cleared), the menus show the workbook's collation; keys and toggles keep
// what they held.
void open_sort_dialog(WorkbookWindow* window);
void sort_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The menu entry (the window as client data).
void sort_entry_callback(Widget widget, XtPointer client_data, XtPointer call_data);
