// The workbook defaults dialog (default column width and row height, the
// cursor move after an entry, grid, overlay and print switches, grid colour,
// protection level, sheet naming, text comparison) and the sheet attributes
// dialog (the display and print switches and grid colour of the active
// view's sheet), both of the Options menu.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"

struct WorkbookWindow;

constexpr int AUTO_MOVE_CHOICES = 5;    // Off, Up, Down, Left, Right
constexpr int PROTECTION_CHOICES = 4;   // Off, Max, Mid, Min
constexpr int SHEET_NAMING_CHOICES = 2; // letters, numbers

struct WorkbookDefaultsDialog {
    Widget dialog;  // "workbookDefaultsDialog"
    Widget column_width;  // columnWidthText
    Widget row_height;    // rowHeightText
    ColorMenu grid_color;
    Widget grid, print_grid, print_sheets, trailing_blanks;  // sdefGridB, sdefPrintGridB, sdefPrintSheetB, sdefBlankB
    Widget overlays, print_overlays;                         // sdefOverlayB, sdefPrintOverlayB
    Widget auto_move_menu;
    Widget auto_move_buttons[AUTO_MOVE_CHOICES];  // automOffB, automUpB, automDownB, automLeftB, automRightB
    Widget protection_menu;
    Widget protection_buttons[PROTECTION_CHOICES];  // protOffB .. protReorderB: levels 0..3
    Widget sheet_name_menu;
    Widget sheet_name_buttons[SHEET_NAMING_CHOICES];  // sheetNameAlphabeticB, sheetNameNumericB
    OrderMenu case_order;
    OrderMenu accent_order;
};

// The five per-sheet switches in the dialog's order: display grid, display
// overlays, print sheet, print grid, print overlays.
constexpr int SHEET_SWITCH_MENUS = 5;
// Their entries: <stem>DefaultB, <stem>OffB, <stem>OnB.
enum SheetSwitchEntry : int { SWITCH_ENTRY_DEFAULT = 0, SWITCH_ENTRY_OFF = 1, SWITCH_ENTRY_ON = 2 };

struct SheetDefaultsDialog {
    Widget dialog;  // "sheetDefaultsDialog"
    ColorMenu grid_color;
    Widget switch_menus[SHEET_SWITCH_MENUS];
    Widget switch_buttons[SHEET_SWITCH_MENUS][3];
};

// The sheet switch (SheetSwitch) each menu of the sheet attributes dialog edits.
extern const int SHEET_SWITCH_OF_MENU[SHEET_SWITCH_MENUS];

// Builds the workbook defaults dialog on first use, fills it and shows it.
void workbookDefaultsDialog(WorkbookWindow* window);
// Shows the workbook's settings; nothing before the dialog is built.
void fill_workbook_defaults_dialog(WorkbookWindow* window);
void workbook_defaults_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// Builds the sheet attributes dialog on first use, fills it and shows it.
void sheetDefaultsDialog(WorkbookWindow* window);
// Shows the switches of the active view's sheet; nothing before the dialog is built.
void fill_sheet_defaults_dialog(WorkbookWindow* window);
void sheet_defaults_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The Options menu entries (the window as client data).
void workbook_defaults_entry(Widget widget, XtPointer client_data, XtPointer call_data);
void sheet_defaults_entry(Widget widget, XtPointer client_data, XtPointer call_data);
