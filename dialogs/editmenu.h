// The Edit menu of the main window and the range block it shares with the
// views' popup menus.
#pragma once
#include <X11/Intrinsic.h>

#include "model/undo.h"

struct WorkbookWindow;

// The Edit pulldown (or, for a popup, the range block in the view's popup
// menu), entries in menu order; entries a popup lacks stay null. The Undo
// entry takes its label from undo_labels by the kind of the newest undo step.
struct EditMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "editPD", or the popup menu "formatPU"
    Widget cascade;  // "editB"; null in a popup
    Widget undoB;
    Widget editCellB;
    Widget selectAllB;
    Widget selectB;
    Widget reselectB;
    Widget nrB;
    Widget sheetNameB;
    Widget moveB;
    Widget copyB;    // the copy cascade
    Widget copyFormulaB;
    Widget copyValueB;
    Widget eraseB;
    Widget insertB;  // the insert cascade
    Widget insertRowB;
    Widget insertColB;
    Widget insertSheetB;
    Widget vertPageBreakB;
    Widget horPageBreakB;
    Widget deleteB;  // the delete cascade
    Widget deleteRowB;
    Widget deleteColB;
    Widget deleteSheetB;
    Widget deleteVirPageBreakB;
    Widget deleteHorPageBreakB;
    Widget deleteCellNoteB;
    const char* undo_labels[UNDO_KIND_COUNT];  // by undo kind
};

// Adds the cascade "editB" with its pulldown "editPD" and every entry to the
// window's menu bar (callbacks get the window as client data).
EditMenuRecord* build_edit_menu(WorkbookWindow* window);
// Adds the range block (Move, Copy, Clear, Insert, Delete) to the record's pane.
void add_edit_range_entries(WorkbookWindow* window, EditMenuRecord* record);
// A record for the popup menu pane with the range block and a separator.
EditMenuRecord* add_edit_popup_entries(WorkbookWindow* window, Widget popup);

void undo_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Move, Copy Formulas and Copy Values: the source recorded, the menus
// insensitive, the message line asking for the destination.
void move_copy_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void clear_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The ten insert and delete entries, told apart by the entry's name.
void insert_delete_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void delete_note_callback(Widget widget, XtPointer client_data, XtPointer call_data);
