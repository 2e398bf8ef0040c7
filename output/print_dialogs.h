// The printer options of a window: the configured printers (setting
// printers: lines of a printer name and its print command separated by a
// colon) and the printer chosen for the workbook.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

constexpr int MAX_PRINTERS = 20;

// The printer options dialog record of a window. The dialog's widgets are
// not built yet (dialog stays null); the printer table is.
struct PrinterOptionsDialog {
    Widget dialog;
    char* printer_names[MAX_PRINTERS];     // null where none is configured
    char* print_commands[MAX_PRINTERS];
    int selected;                          // index of the chosen printer
};

// Reads the printer list (at most 20 lines; a line without a colon is a
// name with an empty command), keeps it in a new record and stores the first
// printer's command into the workbook's printer settings. Called once when
// the window is created; the record goes into the window's dialog slot.
PrinterOptionsDialog* create_printer_options_dialog(WorkbookWindow* window);
// Shows the workbook's printer settings in the dialog; nothing while the
// dialog is not built.
void fill_printer_options_dialog(WorkbookWindow* window);
// Chooses the printer of that name for the workbook (the first printer when
// no configured name equals it): its name and print command go into the
// workbook's printer settings, which marks the workbook modified.
void select_printer(int workbook, const char* name);
