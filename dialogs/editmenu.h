// The Edit menu of the main window.
#pragma once
#include <X11/Intrinsic.h>

#include "model/undo.h"

struct WorkbookWindow;

// The Edit pulldown. The entry widgets stay null until the menu's entries
// are built; the Undo entry takes its label from undo_labels by the kind of
// the newest undo step.
struct EditMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "editPD"
    Widget cascade;  // "editB"
    Widget undoB;
    Widget editCellB;
    Widget selectAllB;
    Widget selectB;
    Widget reselectB;
    Widget moveB;
    Widget copyB;    // the copy cascade
    Widget copyFormulaB;
    Widget copyValueB;
    Widget eraseB;
    Widget insertB;  // the insert cascade
    Widget insertSheetB;
    Widget insertRowB;
    Widget insertColB;
    Widget insertRowBreakB;
    Widget insertColBreakB;
    Widget deleteB;  // the delete cascade
    Widget deleteSheetB;
    Widget deleteRowB;
    Widget deleteColB;
    Widget deleteRowBreakB;
    Widget deleteColBreakB;
    Widget deleteCellNoteB;
    Widget nrB;
    Widget sheetNameB;
    const char* undo_labels[UNDO_KIND_COUNT];  // by undo kind
};

// Adds the cascade "editB" with its (so far empty) pulldown "editPD" to the
// window's menu bar.
EditMenuRecord* build_edit_menu(WorkbookWindow* window);
