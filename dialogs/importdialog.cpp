/*
 * Runs a window's three file exchange dialogs: import, import options and export. Each dialog is
 * built on its first opening and its record kept in the window's dialogs table, where every
 * callback finds it again through the window passed as client data. Opening the import or export
 * dialog notes the active selection; OK turns that into a range and hands it with the path to the
 * reader or writer of the chosen type. The options dialog works on values stored in the workbook,
 * so they are shared by whatever windows show that workbook.
 */
#include "dialogs/importdialog.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include "dialogs/dialog_fields.h"
#include "dialogs/file_dialog_parts.h"
#include "dialogs/helpbrowser.h"
#include "fileio/cells_text.h"
#include "fileio/delimited_export.h"
#include "fileio/file_import.h"
#include "fileio/latex_export.h"
#include "fileio/text_export.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// The order matters: the range checks on the type settings rely on the codes being contiguous and
// on the importable types coming first, so that 0 to 3 are valid for import and 0 to 5 for export.
enum ExchangeType : int { TYPE_TEXT = 0, TYPE_CELLS = 1, TYPE_TSV = 2, TYPE_CSV = 3, TYPE_LATEX = 4, TYPE_HTML = 5 };

// Holds exactly the codes from TYPE_TEXT to TYPE_CSV that open_import_dialog lets through. A type
// added here also needs a larger IMPORT_TYPE_COUNT, which sizes the record's button array, and a
// case in import_dialog_callback.
const FileTypeButton import_types[IMPORT_TYPE_COUNT] = {
    {"importTextB", TYPE_TEXT}, {"importCellsB", TYPE_CELLS}, {"importTsvB", TYPE_TSV}, {"importCsvB", TYPE_CSV}};
// Covers every ExchangeType, so a valid export type has its button here. The writers are chosen
// separately in export_data_callback.
const FileTypeButton export_types[EXPORT_TYPE_COUNT] = {
    {"exportTextB", TYPE_TEXT}, {"exportCellsB", TYPE_CELLS}, {"exportTsvB", TYPE_TSV},
    {"exportCsvB", TYPE_CSV},   {"exportLatexB", TYPE_LATEX}, {"exportHtmlB", TYPE_HTML}};

// The filter pattern of a type, from the settings.
const char* type_pattern(int type) {
    // The settings are read at each call, so a changed filter shows the next time a type is chosen
    // or a dialog is opened.
    const Settings* settings = settings_record();
    switch (type) {
        case TYPE_CELLS: return settings->cellFileFilter;
        case TYPE_TSV: return settings->tsvFileFilter;
        case TYPE_CSV: return settings->csvFileFilter;
        case TYPE_LATEX: return settings->latexFileFilter;
        case TYPE_HTML: return settings->htmlFileFilter;
        // TYPE_TEXT has no case of its own and lands here, as does any code outside the enum.
        default: return settings->txtFileFilter;
    }
}

// Null as long as the dialog has not been built; the open functions take that as the sign to build
// it, and the callbacks as the sign to do nothing. The same holds for the two lookups below.
ImportDialogRecord* import_record(WorkbookWindow* window) {
    return static_cast<ImportDialogRecord*>(window->dialogs[DIALOG_IMPORT]);
}
ExportDialogRecord* export_record(WorkbookWindow* window) {
    return static_cast<ExportDialogRecord*>(window->dialogs[DIALOG_EXPORT]);
}
ImportOptionsRecord* options_record(WorkbookWindow* window) {
    return static_cast<ImportOptionsRecord*>(window->dialogs[DIALOG_IMPORT_OPTIONS]);
}

// Keeps three things in step: the button shown in the option menu, the file pattern of the dialog
// and the type that OK will use. Type changes after the record is built go through here; setting
// d->type alone would leave the menu and pattern showing another type.
void choose_import_type(ImportDialogRecord* d, int type) {
    set_option_menu_choice(d->type_menu, file_type_button(d->buttons, IMPORT_TYPE_COUNT, type));
    set_file_dialog_pattern(d->dialog, type_pattern(type));
    d->type = type;
}

// One callback serves all type buttons: the type comes from the button pressed, the record from
// the window.
void import_type_callback(Widget button, XtPointer client_data, XtPointer) {
    if (ImportDialogRecord* d = import_record(static_cast<WorkbookWindow*>(client_data)))
        choose_import_type(d, file_type_code(button));
}

// The export twin of choose_import_type, with its own button table and count.
void choose_export_type(ExportDialogRecord* d, int type) {
    set_option_menu_choice(d->type_menu, file_type_button(d->buttons, EXPORT_TYPE_COUNT, type));
    set_file_dialog_pattern(d->dialog, type_pattern(type));
    d->type = type;
}

void export_type_callback(Widget button, XtPointer client_data, XtPointer) {
    if (ExportDialogRecord* d = export_record(static_cast<WorkbookWindow*>(client_data)))
        choose_export_type(d, file_type_code(button));
}

void import_options_button_callback(Widget, XtPointer client_data, XtPointer) {
    open_import_options_dialog(static_cast<WorkbookWindow*>(client_data));
}

// The label and the scale take part only while "one word per cell" is off.
void one_word_toggle_callback(Widget toggle, XtPointer client_data, XtPointer) {
    ImportOptionsRecord* d = options_record(static_cast<WorkbookWindow*>(client_data));
    // The toggle finds its neighbours through the record, so without one there is nothing to grey.
    if (!d) return;
    const int on = XmToggleButtonGetState(toggle) ? 1 : 0;
    set_sensitive(d->label, !on);
    set_sensitive(d->scale, !on);
}

void import_reset_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The defaults go into the workbook at once, not only into the widgets, so a later Cancel does
    // not bring the former values back. The refill then shows what was stored.
    reset_import_options(window->workbook);
    fill_import_options_dialog(window);
}

// The range of an import or export: the active selection; else the one
// kept when the dialog was shown (selecting the file name's text takes
// PRIMARY, and with it the cell selection, away); else the selection made
// from the cursor cell (import) or the active view's whole sheet (export).
// Without the X selection the range is taken from the view all the same.
RangeRef command_range(WorkbookWindow* window, bool whole_sheet, const RangeRef* kept) {
    // A selection that is active now wins over the kept one, so a range selected while the dialog
    // is open is the one used.
    if (window->selection_active) return window->selection;
    if (kept) return *kept;
    const SheetView* view = window->active_view;
    if (view) {
        if (whole_sheet) select_whole_sheet(window);
        else select_cursor_cell(window);
        // Selecting may leave no active selection, in which case the range is built by hand from
        // the view instead of being read from window->selection.
        if (!window->selection_active) {
            RangeRef range;
            const Workbook* book = workbook_by_number(window->workbook);
            // Rows count from 1 and columns from 0 here: with max_row 20 and max_column 4 the
            // range is rows 1 to 20, columns 0 to 4 of the view's sheet. If the workbook is not
            // found, even an export falls back to the single cursor cell.
            if (whole_sheet && book)
                make_range(&range, view->sheet, 1, 0, view->sheet, book->max_row, book->max_column, 0);
            else
                make_range(&range, view->sheet, view->cursor_row, view->cursor_column, view->sheet,
                           view->cursor_row, view->cursor_column, 0);
            return range;
        }
    }
    // Reached when selecting succeeded, and also when the window has no active view; then it is
    // whatever the window's selection record holds.
    return window->selection;
}

// The selection of the window as a dialog is shown.
void keep_selection(const WorkbookWindow* window, RangeRef* range, int* kept) {
    *kept = window->selection_active ? 1 : 0;
    // Without an active selection the range keeps its old contents, so the flag must be tested
    // before the range is used.
    if (*kept) *range = window->selection;
}

}  // namespace

// Overwrites both options of the workbook; an unknown workbook number changes nothing.
void reset_import_options(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    const Settings* settings = settings_record();
    book->import_whitespace_threshold = settings->whiteSpaceThreshold;
    book->import_one_word_mode = settings->oneWordPerColumn;
}

// ---- import ----

void open_import_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    ImportDialogRecord* d = import_record(window);
    // Built once per window. Later openings reuse the widgets and the type last chosen, so the
    // setting counts only for the first opening.
    if (!d) {
        d = static_cast<ImportDialogRecord*>(QLcalloc(1, sizeof(ImportDialogRecord)));
        window->dialogs[DIALOG_IMPORT] = d;
        d->dialog = create_file_dialog(window, "importDialog", import_dialog_callback);
        d->form = XtVaCreateManagedWidget("importForm", xmRowColumnWidgetClass, d->dialog, nullptr);
        d->type_menu = create_file_type_menu(d->form, "importType", import_types, IMPORT_TYPE_COUNT, &d->pulldown,
                                             d->buttons, import_type_callback, window);
        d->options = create_push_button(d->form, "impOptsB", import_options_button_callback, window);
        const int type = settings_record()->importFileType;
        // A setting that is valid for export only, such as 4 for LaTeX, has no import button and
        // becomes text.
        d->type = type >= TYPE_TEXT && type <= TYPE_CSV ? type : TYPE_TEXT;
        free_record_with_dialog(window, d->dialog);
    }
    // Done at every opening, not only the first, which also brings the file pattern up to date
    // with the settings.
    choose_import_type(d, d->type);
    // Taken before the dialog appears, as working in its file name field can end the cell
    // selection.
    keep_selection(window, &d->range, &d->range_kept);
    XtManageChild(d->dialog);
}

void import_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    ImportDialogRecord* d = import_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_CANCEL:
            // The kept range belongs to one showing of the dialog; clearing the flag keeps a later
            // command from using a stale range.
            d->range_kept = 0;
            XtUnmanageChild(d->dialog);
            clear_selection(window);
            break;
        case XmCR_HELP: show_help_topic(window, "Import Dialog"); break;
        case XmCR_OK: {
            std::string path;
            // Without a usable path the dialog stays open and the kept range stays valid for
            // another try.
            if (!file_dialog_path(window, call_data, &path)) break;
            XtUnmanageChild(d->dialog);
            // Copied by value before the selection is cleared further down. With neither an active
            // nor a kept selection, false asks for the cursor cell.
            const RangeRef range = command_range(window, false, d->range_kept ? &d->range : nullptr);
            d->range_kept = 0;
            const int workbook = window->workbook;
            // The readers take the rows as two plain numbers but the columns and the sheets as one
            // word each.
            const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
            set_busy_cursor(window, 1);
            switch (d->type) {
                case TYPE_CELLS:
                    import_cells_file(workbook, path.c_str(), range.row1, range.row2, columns, sheets);
                    break;
                case TYPE_TSV:
                case TYPE_CSV:
                    // TSV and CSV share one reader; the last argument is 1 for TSV and 0 for CSV.
                    import_delimited_file(workbook, path.c_str(), range.row1, range.row2, columns, sheets,
                                          d->type == TYPE_TSV ? 1 : 0);
                    break;
                default: import_text_file(workbook, path.c_str(), range.row1, range.row2, columns, sheets); break;
            }
            set_busy_cursor(window, 0);
            // Watchers are told after the reader has returned, so they see the workbook with the
            // new cells in it.
            notify_workbook_watchers(workbook, WATCH_IMPORT);
            clear_selection(window);
            // An import can change how far the sheet extends, so both scroll bars are brought up
            // to date afterwards.
            update_vertical_scroll_bars(window);
            update_horizontal_scroll_bars(window);
            break;
        }
        default: break;
    }
}

// ---- import options ----

void create_import_options_dialog(WorkbookWindow* window) {
    // Makes the call harmless when the dialog exists, so open_import_options_dialog can call it
    // every time.
    if (options_record(window)) return;
    auto* d = static_cast<ImportOptionsRecord*>(QLcalloc(1, sizeof(ImportOptionsRecord)));
    window->dialogs[DIALOG_IMPORT_OPTIONS] = d;
    d->dialog = create_work_dialog(window, "impDialogShell", import_options_callback);
    // The form is laid out in two rows around a separator: toggle and reset button above, label
    // and scale below. Each widget is created after those it is attached to, since an attachment
    // needs the finished widget.
    d->form = XtVaCreateManagedWidget("impDialogForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 5,
                                      XmNhorizontalSpacing, 20, nullptr);
    d->one_word = XtVaCreateManagedWidget("impOneB", xmToggleButtonWidgetClass, d->form, XmNtopAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(d->one_word, XmNvalueChangedCallback, one_word_toggle_callback, window);
    d->reset = XtVaCreateManagedWidget("impResetB", xmPushButtonWidgetClass, d->form, XmNtopAttachment,
                                       XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                       d->one_word, nullptr);
    XtAddCallback(d->reset, XmNactivateCallback, import_reset_callback, window);
    d->separator = XtVaCreateManagedWidget("impSep", xmSeparatorWidgetClass, d->form, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, d->one_word, XmNleftAttachment,
                                           XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    d->label = XtVaCreateManagedWidget("impWtL", xmLabelWidgetClass, d->form, XmNtopAttachment, XmATTACH_WIDGET,
                                       XmNtopWidget, d->separator, XmNleftAttachment, XmATTACH_FORM, nullptr);
    // Attached to the label on the left and the form on the right, the scale takes up the
    // remaining width. Its limits set the range of thresholds that can be entered, 0 to 100.
    d->scale = XtVaCreateManagedWidget(
        "impWtS", xmScaleWidgetClass, d->form, XmNorientation, XmHORIZONTAL, XmNminimum, 0, XmNmaximum, 100,
        XmNshowValue, True, XmNprocessingDirection, XmMAX_ON_RIGHT, XmNscaleHeight, 15, XmNtopAttachment,
        XmATTACH_WIDGET, XmNtopWidget, d->separator, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, d->label,
        XmNrightAttachment, XmATTACH_FORM, nullptr);
    free_record_with_dialog(window, d->dialog);
}

void open_import_options_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    create_import_options_dialog(window);
    // Shown first and filled second: fill_import_options_dialog ignores a dialog that is not
    // managed, so the other order would leave old values in the widgets.
    XtManageChild(options_record(window)->dialog);
    fill_import_options_dialog(window);
}

void fill_import_options_dialog(WorkbookWindow* window) {
    ImportOptionsRecord* d = window ? options_record(window) : nullptr;
    // Lets the function be called at any time, with a null window or a hidden dialog too; a hidden
    // one is filled when it is next opened.
    if (!d || !XtIsManaged(d->dialog)) return;
    XmScaleSetValue(d->scale, import_whitespace_threshold(window->workbook));
    // The last True asks for the value changed callback, so a change of state made here greys or
    // frees the label and scale through one_word_toggle_callback, just as a click does.
    XmToggleButtonSetState(d->one_word, import_one_word_mode(window->workbook) ? True : False, True);
}

void import_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    ImportOptionsRecord* d = options_record(window);
    if (!d) return;
    const int reason = dialog_reason(call_data);
    switch (reason) {
        case XmCR_HELP: show_help_topic(window, "Import Options Dialog"); break;
        case XmCR_OK:
        case XmCR_APPLY: {
            int threshold = 0;
            // The scale is read even while it is greyed, so the threshold is stored along with the
            // one word mode and is there when that mode is switched off.
            XmScaleGetValue(d->scale, &threshold);
            set_import_one_word_mode(window->workbook, XmToggleButtonGetState(d->one_word) ? 1 : 0);
            set_import_whitespace_threshold(window->workbook, threshold);
            // Apply differs from OK only in leaving the dialog open.
            if (reason == XmCR_OK) XtUnmanageChild(d->dialog);
            break;
        }
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        default: break;
    }
}

// ---- export ----

void open_export_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    ExportDialogRecord* d = export_record(window);
    if (!d) {
        d = static_cast<ExportDialogRecord*>(QLcalloc(1, sizeof(ExportDialogRecord)));
        window->dialogs[DIALOG_EXPORT] = d;
        d->dialog = create_file_dialog(window, "exportDialog", export_data_callback);
        d->form = XtVaCreateManagedWidget("exportForm", xmFormWidgetClass, d->dialog, nullptr);
        d->type_menu = create_file_type_menu(d->form, "exportType", export_types, EXPORT_TYPE_COUNT, &d->pulldown,
                                             d->buttons, export_type_callback, window);
        const int type = settings_record()->exportFileType;
        // All six types are allowed here; a setting outside 0 to 5 becomes text.
        d->type = type >= TYPE_TEXT && type <= TYPE_HTML ? type : TYPE_TEXT;
        free_record_with_dialog(window, d->dialog);
    }
    choose_export_type(d, d->type);
    // Must come before the message below, which depends on range_kept.
    keep_selection(window, &d->range, &d->range_kept);
    // What goes: the selection, or the whole sheet when there is none.
    if (d->range_kept) show_selection_message(window);
    else set_message_line(window, message_text(MSG_NO_SELECTION));
    XtManageChild(d->dialog);
}

void export_data_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    ExportDialogRecord* d = export_record(window);
    if (!d) return;
    const int reason = dialog_reason(call_data);
    // Help returns early, so neither the dialog nor the kept range is touched.
    if (reason == XmCR_HELP) {
        show_help_topic(window, "Export Dialog");
        return;
    }
    if (reason == XmCR_OK) {
        std::string path;
        // Returning here skips the common ending, so the dialog stays open with its kept range
        // until a path is given or the user cancels.
        if (!file_dialog_path(window, call_data, &path)) return;
        // The range is copied out before clear_selection, which would otherwise take it away. True
        // makes the whole sheet the fallback.
        const RangeRef range = command_range(window, true, d->range_kept ? &d->range : nullptr);
        const int workbook = window->workbook;
        // The selection goes before the export, as clearing it empties the
        // message line, where a failed export leaves its report.
        clear_selection(window);
        const char* file = path.c_str();
        const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
        set_busy_cursor(window, 1);
        using RangeWriter = int (*)(int, const char*, int32_t, int32_t, uint32_t, uint32_t);
        // Stays null for text, whose writer takes the whole RangeRef and so does not fit the
        // RangeWriter signature; the null then selects export_range_text below.
        RangeWriter writer = nullptr;
        switch (d->type) {
            case TYPE_CELLS: writer = export_range_cells; break;
            case TYPE_TSV: writer = export_range_tsv; break;
            case TYPE_CSV: writer = export_range_csv; break;
            case TYPE_LATEX: writer = export_range_latex; break;
            case TYPE_HTML: writer = export_range_html; break;
            default: break;
        }
        const int written = writer ? writer(workbook, file, range.row1, range.row2, columns, sheets)
                                   : export_range_text(workbook, file, range);
        set_busy_cursor(window, 0);
        notify_workbook_watchers(workbook, WATCH_EXPORT);
        if (written) set_message_line(window, "");
    }
    // The common ending of OK and Cancel. Unlike an import, an export keeps its dialog on screen
    // until the writer has finished.
    if (reason == XmCR_OK || reason == XmCR_CANCEL) {
        d->range_kept = 0;
        clear_selection(window);
        XtUnmanageChild(d->dialog);
    }
}
