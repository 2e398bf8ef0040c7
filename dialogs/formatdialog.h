// The cell format dialog "fmtDialog" (number format, decimal places and the
// currency conventions a custom-currency range carries with it) and the
// locale dialog "mntry" (the workbook's own number locale, with the numeric
// separators). One builder makes both; each shows a negative and a positive
// example number in the chosen format as the fields change.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/option_menus.h"

struct WorkbookWindow;
struct NumberLocale;

// How a format dialog was last opened; each dialog keeps its own, so that
// two dialogs up together never read each other's.
enum FormatDialogSource : int {
    FORMAT_FROM_TOOLBAR = 0,
    FORMAT_FROM_LOCALE = 1,
    FORMAT_FROM_CELL = 3,
};

constexpr int NEGATIVE_FORMATS = 5;

// One of the two dialogs (the dialog widget first, as every dialog record
// of a window). The format and places menus exist only in the cell format
// dialog, the numeric separator fields only in the locale dialog.
struct FormatDialog {
    Widget dialog;
    int opened_from;  // FormatDialogSource
    int with_format;
    XtCallbackProc field_callback;
    Widget work_area;  // numdForm
    NumberFormatMenu format_menu;
    PlacesMenu places_menu;
    Widget monCurr, thouSep, decChar, posSign, intMonCurr, negSign;  // the "...Text" fields
    Widget numdecChar, numthouSep;                                   // locale dialog only
    Widget currSymMode, currSymLocalB, currSymIntB;
    Widget currLoc, currSymPrecedesB, currSymSucceedsB;
    Widget posNegFormat, negformat[NEGATIVE_FORMATS];
    Widget negformatList, posformatList;
};

// Format > Cell Format... (source 1) and the tool bar's "Custom ..." (source
// 0): builds on first use, shows the source cell's locale (a custom-currency
// cell's own, else the workbook's) and its format and places, or those the
// tool bar's menus show.
void open_format_dialog(WorkbookWindow* window, int source);
// Options > Locale Defaults...: the workbook's number locale.
void open_locale_dialog(WorkbookWindow* window);

FormatDialog* create_format_dialog(const char* name, XtCallbackProc dialog_callback, WorkbookWindow* window,
                                   XtCallbackProc field_callback, int with_format);
// The text field "<stem>Text" at the right edge of its form, its label
// "<stem>Label" left of it; the field callback on every change and on
// losing the focus.
void create_labelled_text_field(WorkbookWindow* window, FormatDialog* dialog, Widget form,
                                XtCallbackProc field_callback, Widget* text, Widget* label, const char* stem,
                                int columns);
// The record's values into the fields (the numeric separators only where
// the dialog has them) and the three locale menus.
void fill_locale_fields(FormatDialog* dialog, const NumberLocale* locale);
// The fields and menus into the record: the first 4 characters of a symbol,
// the first of a separator or sign, each cut to whole characters that fit
// its field of the record (an empty field is an empty value). A field that
// cannot be read is reported (428 for the currency symbol, 429 for the
// others) and keeps its value in the record. Returns 0 after such a report.
int read_locale_fields(FormatDialog* dialog, WorkbookWindow* window, NumberLocale* locale);
// The two examples: -1234.5678 and 1234.5678 in the format (0: the
// workbook's default format and places) with the workbook's locale, or for
// format 21 the dialog's fields.
void update_format_examples(FormatDialog* dialog, WorkbookWindow* window, int format, int places);

void format_menu_activated(Widget widget, XtPointer client_data, XtPointer call_data);
void places_menu_activated(Widget widget, XtPointer client_data, XtPointer call_data);
void format_field_changed(Widget widget, XtPointer client_data, XtPointer call_data);
void locale_field_changed(Widget widget, XtPointer client_data, XtPointer call_data);
// Take away and give back the value-changed callback of the currency
// symbol, international symbol, thousands separator, decimal point and
// negative sign fields while they are filled.
void suspend_locale_field_callbacks(FormatDialog* dialog, XtCallbackProc callback, WorkbookWindow* window);
void resume_locale_field_callbacks(FormatDialog* dialog, XtCallbackProc callback, WorkbookWindow* window);

void format_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void locale_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The two dialogs of a window, or null before their first opening.
FormatDialog* cell_format_dialog(WorkbookWindow* window);
FormatDialog* locale_dialog(WorkbookWindow* window);
