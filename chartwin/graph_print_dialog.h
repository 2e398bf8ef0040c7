// Printing a graph window's chart: one chart per page of PostScript, to the
// printer (through a temporary file and the print command) or to a file
// chosen in the print dialog "gprtDialog".
#pragma once
#include <X11/Intrinsic.h>

struct GraphWindow;
struct PrinterSettings;

// The print dialog record of a graph window, built on first use.
struct GraphPrintDialog {
    Widget dialog;  // "gprtDialog"
    Widget row;     // "prtRC"
    Widget page_options, printer_options;
};

// Prints the window's graph with the settings (a copy): destination 0 to the
// printer, else to the settings' output path. Returns 1, or 0 when the output
// could not be opened (reported with the path, message 8).
int print_graph_window(GraphWindow* graph_window, PrinterSettings* settings);
// File > Print and the viewer's Print: the printer at once, or the dialog
// when the destination is a file.
void graph_print_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// File > Print As...: the dialog.
void graph_print_as_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void open_graph_print_dialog(GraphWindow* graph_window);
// OK, Cancel and Help of the dialog.
void graph_print_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// The dialog goes down with its window; the record is freed with it.
void close_graph_print_dialog(GraphWindow* graph_window);
void free_graph_print_dialog(GraphWindow* graph_window);
