// The import dialog (a text, cells, TSV or CSV file read into the sheet at
// the selection), the import options dialog (the two switches of text
// import) and the export dialog (the selection, or the whole sheet, written
// as text, cells, TSV, CSV, LaTeX or HTML).
#pragma once
#include <X11/Intrinsic.h>

#include "model/range_util.h"

struct WorkbookWindow;

constexpr int IMPORT_TYPE_COUNT = 4;
constexpr int EXPORT_TYPE_COUNT = 6;

// The import dialog of a window; its type (ExportFileType 0..3) starts from
// the importFileType setting and changes only by its type buttons.
struct ImportDialogRecord {
    Widget dialog;   // "importDialog"
    Widget form;     // "importForm", a row column
    Widget type_menu;  // "importTypeOM"
    Widget pulldown;   // "importTypePD"
    Widget buttons[IMPORT_TYPE_COUNT];
    Widget options;  // "impOptsB"
    int type;
    // The selection when the dialog was shown (range_kept 0: none). Typing
    // the file name selects text, which takes PRIMARY and so the cell
    // selection away: the import still goes where the user had selected.
    RangeRef range;
    int range_kept;
};

// The export dialog of a window; its type (0..5) starts from the
// exportFileType setting.
struct ExportDialogRecord {
    Widget dialog;   // "exportDialog"
    Widget form;     // "exportForm"
    Widget type_menu;  // "exportTypeOM"
    Widget pulldown;   // "exportTypePD"
    Widget buttons[EXPORT_TYPE_COUNT];
    int type;
    // The selection when the dialog was shown (range_kept 0: none), kept for
    // the same reason as the import's.
    RangeRef range;
    int range_kept;
};

// The import options dialog of a window.
struct ImportOptionsRecord {
    Widget dialog;     // "impDialogShell"
    Widget form;       // "impDialogForm"
    Widget separator;  // "impSep"
    Widget one_word;   // "impOneB"
    Widget label;      // "impWtL"
    Widget scale;      // "impWtS"
    Widget reset;      // "impResetB"
};

// Sets the workbook's text import options (whitespace threshold, one word
// per column) from the settings.
void reset_import_options(int workbook);

// Shows the import dialog with its type chosen and keeps the selection.
void open_import_dialog(WorkbookWindow* window);
// OK imports the file at the selection (the one kept when the dialog was
// shown when none is active now; the cursor cell without either) by the
// type; OK and Cancel clear the selection; Help shows the topic.
void import_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Builds the import options dialog when it does not exist yet, shows it and
// fills it from the workbook.
void open_import_options_dialog(WorkbookWindow* window);
void create_import_options_dialog(WorkbookWindow* window);
// The switch and the threshold into a shown dialog (the greying follows).
void fill_import_options_dialog(WorkbookWindow* window);
// OK and Apply store both options (OK then closes), Cancel closes, Help
// shows the topic.
void import_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Shows the export dialog with its type chosen, keeps the selection and
// says in the message line what is selected ("no selection": the whole
// sheet goes).
void open_export_dialog(WorkbookWindow* window);
// OK writes the selection (the one kept when the dialog was shown when none
// is active now; the whole sheet of the active view without either) by the
// type; OK and Cancel clear the selection and close; Help shows the
// topic.
void export_data_callback(Widget widget, XtPointer client_data, XtPointer call_data);
