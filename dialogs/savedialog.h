// The save dialogs: file name and type, the overwrite question, the choice
// of the sheet a one-sheet format receives, and the warning before a save
// that would lose cells.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

constexpr int SAVE_TYPE_COUNT = 6;

// The save dialog of a window, built on first use; the path waiting for the
// answer to the overwrite question is an owned copy (null when none).
struct SaveDialogRecord {
    Widget dialog;  // "saveDialog"
    Widget form;    // "saveForm"
    Widget type_menu;  // "saveTypeOM"
    Widget pulldown;   // "saveTypePD"
    Widget buttons[SAVE_TYPE_COUNT];  // QL4, QL3, WK3, WK1, WKS, XLS V4
    int code;
    char* pending_path;
};

// The choice of the sheet to save ("qellSheetSelectDialog"): the path and
// format code of the save it belongs to (the path owned).
struct SheetChoiceRecord {
    Widget dialog;
    Widget list;
    int sheet;  // 0 until one is chosen
    int code;
    char* path;
};

// The lose-data question ("loseDataDialog") and the save it holds back.
struct LoseDataRecord {
    Widget dialog;
    int sheet;
    int code;
    char* path;
};

// Shows the save dialog with the type of the window's format code (QL4 for
// the codes without a save type) and the window's file name.
void open_save_dialog(WorkbookWindow* window);
// OK asks first when the path exists (whatever kind of file it is), then
// saves through save_with_sheet_check in the chosen type; Cancel closes;
// Help shows the topic.
void save_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The question "File Exists, Overwrite?" (window->overWrite, built on first use).
void ask_overwrite(WorkbookWindow* window);
// OK saves to the kept path, Cancel says "save canceled" and leaves the save
// dialog up, Help shows the topic.
void overwrite_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Saves the window's workbook to the path in the window's format code,
// asking first which sheet to save when a one-sheet format (native one-sheet,
// Excel, WK1 or WKS) receives several sheets, and whether to save when cells
// would be lost.
void save_with_sheet_check(WorkbookWindow* window, const char* path);
// The same in the format of the code, which the window takes only once the
// file is written.
void save_with_sheet_check_as(WorkbookWindow* window, const char* path, int format_code);
// Lists the workbook's sheets to choose the one to save.
void ask_sheet_to_save(WorkbookWindow* window, const char* path, int format_code);
void sheet_to_save_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// 1 when a save of the sheet in the format would leave cells of it out: for
// WK1, WKS, WK3 and Excel a column past IV; for WK1, WKS and WK3 a row past
// 8192; for WK3 on any sheet (all are written). The other sheets of a
// one-sheet format are left out by the choice of the sheet.
int save_loses_data(int workbook, int sheet, int format_code);
// Saves the sheet, or first asks when save_loses_data says so.
void check_lose_data(WorkbookWindow* window, const char* path, int sheet, int format_code);
void ask_lose_data(WorkbookWindow* window, const char* path, int sheet, int format_code);
void lose_data_callback(Widget widget, XtPointer client_data, XtPointer call_data);
