// Printing from a window: what to print now (the selection, the print area
// or the used cells), and the dialogs around it: the page options, the
// printer options (with the configured printers: setting printers, lines of
// a printer name and its print command separated by a colon), the print
// file dialog and the print sheet dialog.
#pragma once
#include <X11/Intrinsic.h>

#include "model/page_setup.h"

struct WorkbookWindow;

constexpr int MAX_PRINTERS = 20;

// The printer options dialog record of a window, made with the window; its
// widgets are built when it first opens.
struct PrinterOptionsDialog {
    Widget dialog;
    char* printer_names[MAX_PRINTERS];     // null where none is configured
    char* print_commands[MAX_PRINTERS];
    int selected;                          // index of the chosen printer
    Widget type_menu, type_buttons[2];     // ptypePsB, ptypeTextB
    Widget destination_menu, destination_buttons[3];
    Widget cpi_menu, cpi_buttons[3];
    Widget lpi_menu, lpi_buttons[3];
    Widget print_area;                     // printRangeText
    Widget command;                        // printCommandText
    Widget list;                           // printerList
};

// The page options dialog "pageOptionsDialog".
struct PageOptionsDialog {
    Widget dialog;
    Widget size_menu, size_buttons[17];
    Widget orientation_menu, orientation_buttons[2];
    Widget height, width, top_margin, bottom_margin, left_margin, right_margin;
    Widget shrink_menu, shrink_buttons[4];
    Widget center_menu, center_buttons[4];
    Widget scale, graph_expand, row_titles, column_titles, header, footer, borders;
    PageSettings shown;  // the settings the dialog was last filled from
};

// The print file dialog "prtDialog" and the print sheet dialog.
struct PrintFileDialog {
    Widget dialog;
};
struct PrintSheetDialog {
    Widget dialog;
};

// Prints what the user means now: the selection when one is active and
// meets the used cells (the selection is then cleared), else the print area
// read on the current sheet, else the used range; narrowed to the single
// sheet of the settings. Nothing to print (or no printed sheet) rings the
// bell and warns with message 660.
void print_range_now(WorkbookWindow* window, const PrinterSettings* settings);

// ---- page options ----
void open_page_options_dialog(WorkbookWindow* window);
void fill_page_options_dialog(WorkbookWindow* window);
void page_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// ---- printer options ----

// Reads the printer list (at most 20 lines; a line without a colon is a
// name with an empty command), keeps it in a new record and stores the first
// printer's command into the workbook's printer settings. Called once when
// the window is created; the record goes into the window's dialog slot.
PrinterOptionsDialog* create_printer_options_dialog(WorkbookWindow* window);
// Builds the widgets when missing, fills them and shows the dialog.
void open_printer_options_dialog(WorkbookWindow* window);
// Shows the workbook's printer settings in the dialog; nothing while its
// widgets are not built.
void fill_printer_options_dialog(WorkbookWindow* window);
void printer_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Chooses the printer of that name for the workbook (the first printer when
// no configured name equals it): its name and print command go into the
// workbook's printer settings, which marks the workbook modified.
void select_printer(int workbook, const char* name);

// Frees the records of the four print dialogs (their widgets go with the
// window's shell).
void free_print_dialog_records(WorkbookWindow* window);

// ---- print file and print sheet ----
void open_print_file_dialog(WorkbookWindow* window);
void print_file_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
PrintSheetDialog* create_print_sheet_dialog(WorkbookWindow* window);
void open_print_sheet_dialog(WorkbookWindow* window);
void print_sheet_callback(Widget widget, XtPointer client_data, XtPointer call_data);
