// The open dialogs: a workbook file of a chosen type, and a picture file
// linked into the cursor cell.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

constexpr int OPEN_TYPE_COUNT = 7;
constexpr int IMAGE_TYPE_COUNT = 2;

// The open dialog of a window, built on first use.
struct OpenDialogRecord {
    Widget dialog;  // "openDialog"
    Widget form;    // "openForm"
    Widget type_menu;  // "openTypeOM"
    Widget pulldown;   // "openTypePD"
    Widget buttons[OPEN_TYPE_COUNT];  // QL4, QL3, QL, WK3, WK1, WKS, XLS
    int code;       // the format code of the chosen type
};

// The open image dialog of a window, built on first use; its picture kind
// (0 X bitmap, 1 XPM) is kept between showings.
struct OpenImageRecord {
    Widget dialog;  // "openImageDialog"
    Widget form;    // "openImageForm"
    Widget type_menu;  // "openImageTypeOM"
    Widget pulldown;
    Widget buttons[IMAGE_TYPE_COUNT];
    int kind;
};

// Shows the open dialog with the type of the window's format code chosen.
void open_file_dialog(WorkbookWindow* window);
// OK, Cancel and Help of the open dialog. OK opens the file in the chosen
// type (an Excel workbook of several worksheets first asks which); the
// window takes that type only when the file was read.
void open_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The Excel sheet selection of a window, built on first use. Like every
// dialog record kept in the window, it starts with its dialog.
struct SheetSelectRecord {
    Widget dialog;  // "sheetSelectDialog"
    Widget list;
    int sheet;    // the chosen worksheet: its list position, 0 all
    char* path;   // the file's path, a copy replaced on every showing
};

// Lists the worksheets of an Excel file with several, in file order, for
// the user to choose the one to open (OK) or all of them ("All").
void open_sheet_select_dialog(WorkbookWindow* window, const char* path);
// Cancel closes; Help shows the open dialog's topic; "All" opens every
// worksheet; OK opens the worksheet at the selected list position (of two
// equal names, the one chosen), or does nothing without a selection.
void sheet_select_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Shows the open image dialog with its last picture kind chosen.
void open_image_dialog(WorkbookWindow* window);
// OK links the picture into the cursor cell of the active view and empties
// the message line (message 9 there instead, with the path and why, when it
// cannot be read: the system's reason, that it is not a file of the chosen
// kind, or that its header gives a size too large for a picture), Cancel
// closes, Help shows the topic.
void open_image_callback(Widget widget, XtPointer client_data, XtPointer call_data);
