/*
 * Takes a save from the choice of path and type to the call that writes the workbook. An existing
 * path first goes through the overwrite question; save_with_sheet_check_as then finishes pending
 * edits and, for one-sheet formats, may ask for a sheet, and check_lose_data asks again when cells
 * lie beyond the format's limits. The questions return at once and are answered later through
 * callbacks, so the path, format code and sheet wait in records held in the window's dialog slots.
 * The destroy callback of each of the three recorded dialogs frees its record and path.
 */
#include "dialogs/savedialog.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <sys/stat.h>

#include "dialogs/dialog_fields.h"
#include "dialogs/file_dialog_parts.h"
#include "dialogs/helpbrowser.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "window/edit.h"
#include "window/fileopen.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// The type menu's buttons, each with the format code it selects. A new type also needs a case in
// save_pattern, or it gets the QL4 pattern, and one in offered_save_type if windows of that format
// are to start with it.
const FileTypeButton save_types[SAVE_TYPE_COUNT] = {
    {"saveQl4B", FORMAT_NATIVE}, {"saveQl3B", FORMAT_NATIVE_SHEET}, {"saveWk3B", FORMAT_WK3},
    {"saveWk1B", FORMAT_WK1},    {"saveWksB", FORMAT_WKS},          {"saveXlsB", FORMAT_XLS},
};

// The brackets match either letter case, so "*.[Ww][Kk]1" finds both budget.wk1 and BUDGET.WK1.
// FORMAT_NATIVE takes the default.
const char* save_pattern(int code) {
    switch (code) {
        case FORMAT_NATIVE_SHEET: return "*.[Qq][Ll]3";
        case FORMAT_WK3: return "*.[Ww][Kk]3";
        case FORMAT_WK1: return "*.[Ww][Kk]1";
        case FORMAT_WKS: return "*.[Ww][Kk][Ss]";
        case FORMAT_XLS: return "*.[Xx][Ll][Ss]";
        default: return "*.[Qq][Ll]4";
    }
}

// Limits of the foreign formats: 256 columns (A..IV); Lotus files hold
// 8192 rows.
constexpr int FOREIGN_LAST_COLUMN = 255;
constexpr int LOTUS_LAST_ROW = 8192;

SaveDialogRecord* save_record(WorkbookWindow* window) {
    return static_cast<SaveDialogRecord*>(window->dialogs[DIALOG_SAVE]);
}
SheetChoiceRecord* choice_record(WorkbookWindow* window) {
    return static_cast<SheetChoiceRecord*>(window->dialogs[DIALOG_NATIVE_SHEET_SELECT]);
}
LoseDataRecord* lose_record(WorkbookWindow* window) {
    return static_cast<LoseDataRecord*>(window->dialogs[DIALOG_LOSE_DATA]);
}

// The records hold owned paths: they go with their dialogs.
void forget_save_record(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The path is freed before the record that holds the pointer to it. The other two destroy
    // callbacks keep the same order.
    if (SaveDialogRecord* d = save_record(window)) QLfree(d->pending_path);
    free_dialog_record(window, DIALOG_SAVE);
}
void forget_choice_record(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (SheetChoiceRecord* d = choice_record(window)) QLfree(d->path);
    free_dialog_record(window, DIALOG_NATIVE_SHEET_SELECT);
}
void forget_lose_record(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (LoseDataRecord* d = lose_record(window)) QLfree(d->path);
    free_dialog_record(window, DIALOG_LOSE_DATA);
}

// Keeps the menu, the file pattern and d->code in step. Saving reads d->code and not the menu, so
// a change of type has to pass through here.
void choose_save_type(SaveDialogRecord* d, int code) {
    set_option_menu_choice(d->type_menu, file_type_button(d->buttons, SAVE_TYPE_COUNT, code));
    set_file_dialog_pattern(d->dialog, save_pattern(code));
    d->code = code;
}

void save_type_callback(Widget button, XtPointer client_data, XtPointer) {
    if (SaveDialogRecord* d = save_record(static_cast<WorkbookWindow*>(client_data)))
        choose_save_type(d, file_type_code(button));
}

// The type a window's code is offered as: its own, or QL4 for the codes
// without a save type.
int offered_save_type(int code) {
    switch (code) {
        case FORMAT_WK1:
        case FORMAT_WKS:
        case FORMAT_XLS:
        case FORMAT_WK3: return code;
        default: return FORMAT_NATIVE;
    }
}

// The last used row (1-based) and column of a sheet; false for a sheet
// without cells.
bool used_extent(int workbook, int sheet, int* row, int* column) {
    const Workbook* book = workbook_by_number(workbook);
    // Sheet numbers start at 1 and the array at 0. On false the row and column are left untouched,
    // so callers must test the result before using them.
    if (!book || sheet < 1 || sheet > book->sheet_count || book->sheets[sheet - 1].cell_count <= 0) return false;
    RangeRef used;
    sheet_used_range(workbook, sheet, &used);
    *row = used.row2;
    *column = used.col2;
    return true;
}

// Rows count from 1 and columns from 0. With last_row 8192, a sheet ending at row 8192 and column
// 255 (IV) fits, while row 8193 or column 256 (IW) exceeds. An empty or unknown sheet does not
// exceed.
bool sheet_exceeds(int workbook, int sheet, int last_row) {
    int row = 0, column = 0;
    return used_extent(workbook, sheet, &row, &column) && (row > last_row || column > FOREIGN_LAST_COLUMN);
}

}  // namespace

// The widgets are built once, but the type and the name are set again at each opening, so a type
// picked earlier and then cancelled does not carry over.
void open_save_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    SaveDialogRecord* d = save_record(window);
    if (!d) {
        d = static_cast<SaveDialogRecord*>(QLcalloc(1, sizeof(SaveDialogRecord)));
        window->dialogs[DIALOG_SAVE] = d;
        d->dialog = create_file_dialog(window, "saveDialog", save_dialog_callback);
        d->form = XtVaCreateManagedWidget("saveForm", xmFormWidgetClass, d->dialog, nullptr);
        d->type_menu = create_file_type_menu(d->form, "saveType", save_types, SAVE_TYPE_COUNT, &d->pulldown,
                                             d->buttons, save_type_callback, window);
        // Ties the record's life to the widget's: destroying the dialog releases both the record
        // and a path still waiting in it.
        XtAddCallback(d->dialog, XmNdestroyCallback, forget_save_record, window);
    }
    choose_save_type(d, offered_save_type(window->file_format));
    // A window without a file name leaves the dialog's text as it is.
    if (window->file_name) {
        XmString name = XmStringCreateLocalized(window->file_name);
        XtVaSetValues(d->dialog, XmNtextString, name, nullptr);
        // The widget keeps its own copy of the string, so this one is released here.
        XmStringFree(name);
    }
    XtManageChild(d->dialog);
}

void save_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SaveDialogRecord* d = save_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Save Dialog"); break;
        case XmCR_OK: {
            // An entry typed or an overlay drawn while the dialog was up goes
            // in first; an entry that cannot go in keeps the dialog up and
            // nothing is written.
            if (!finish_work_under_way(window)) break;
            std::string path;
            if (!file_dialog_path(window, call_data, &path)) break;
            // Any existing path is asked about, whatever it is: a FIFO or a
            // file the user cannot read is overwritten only when told to.
            // A folder names no file to write.
            struct stat status;
            // stat follows symbolic links, so a link to a folder is refused like the folder
            // itself.
            if (stat(path.c_str(), &status) == 0) {
                if (S_ISDIR(status.st_mode)) {
                    report_error(window->workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), NO_FILE_SPECFD,
                                 path_text(path.c_str()).c_str());
                    break;
                }
                // The question returns before it is answered, when the local path is already gone,
                // so the record keeps a copy. The save dialog stays up behind the question, and
                // after a Cancel there the user can choose another name.
                replace_owned_text(&d->pending_path, path.c_str());
                ask_overwrite(window);
                break;
            }
            // The dialog goes down before the save, which may put up questions of its own.
            XtUnmanageChild(d->dialog);
            save_with_sheet_check_as(window, path.c_str(), d->code);
            break;
        }
        default: break;
    }
}

// The question is created once and kept in window->overWrite. One callback serves its three
// buttons and tells them apart by the reason.
void ask_overwrite(WorkbookWindow* window) {
    if (!window->overWrite) {
        window->overWrite = XmCreateQuestionDialog(window->shell, const_cast<char*>("overWrite"), nullptr, 0);
        XtAddCallback(window->overWrite, XmNokCallback, overwrite_callback, window);
        XtAddCallback(window->overWrite, XmNcancelCallback, overwrite_callback, window);
        XtAddCallback(window->overWrite, XmNhelpCallback, overwrite_callback, window);
    }
    XtManageChild(window->overWrite);
}

void overwrite_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The question goes down on Help too. The save dialog is still up then, so the user returns to
    // the question by pressing OK there again.
    XtUnmanageChild(window->overWrite);
    SaveDialogRecord* d = save_record(window);
    switch (dialog_reason(call_data)) {
        case XmCR_HELP: show_help_topic(window, "Over Write"); break;
        case XmCR_CANCEL: set_message_line(window, message_text(MSG_SAVE_CANCEL)); break;
        case XmCR_OK: {
            if (!d || !d->pending_path) break;
            XtUnmanageChild(d->dialog);
            // The path is taken out of the record before the save, so that a new pending path or
            // the end of the record during the save cannot free it. This function then frees it
            // exactly once.
            char* path = d->pending_path;
            d->pending_path = nullptr;
            save_with_sheet_check_as(window, path, d->code);
            QLfree(path);
            break;
        }
        default: break;
    }
}

// Saves in the window's current format, without passing through the file dialog.
void save_with_sheet_check(WorkbookWindow* window, const char* path) {
    if (window) save_with_sheet_check_as(window, path, window->file_format);
}

void save_with_sheet_check_as(WorkbookWindow* window, const char* path, int code) {
    if (!window || !path) return;
    // The sheet checks look at the cells the file will hold, the entry
    // under way among them.
    if (!finish_work_under_way(window)) return;
    const Workbook* book = workbook_by_number(window->workbook);
    // The formats of one sheet ask which sheet to save; the others are left
    // out by the user's choice.
    const bool one_sheet =
        code == FORMAT_NATIVE_SHEET || code == FORMAT_XLS || code == FORMAT_WK1 || code == FORMAT_WKS;
    // A workbook of three sheets saved as WK1 asks for the sheet; saved as WK3, or with just one
    // sheet, it goes on to the check with the active sheet.
    if (book && book->sheet_count >= 2 && one_sheet) {
        ask_sheet_to_save(window, path, code);
    } else if (code == FORMAT_NATIVE) {
        // save_loses_data has no limits for this format, so the check is skipped, and sheet 0 is
        // passed because no single sheet was chosen.
        save_workbook_as(window, path, code, 0);
    } else {
        check_lose_data(window, path, active_sheet(window), code);
    }
}

void ask_sheet_to_save(WorkbookWindow* window, const char* path, int code) {
    SheetChoiceRecord* d = choice_record(window);
    if (!d) {
        d = static_cast<SheetChoiceRecord*>(QLcalloc(1, sizeof(SheetChoiceRecord)));
        window->dialogs[DIALOG_NATIVE_SHEET_SELECT] = d;
        Arg args[1];
        // Without this Motif would take the dialog down on OK by itself; the callback decides
        // instead, so an answer that matches no sheet leaves it up.
        XtSetArg(args[0], XmNautoUnmanage, False);
        d->dialog = XmCreateSelectionDialog(window->shell, const_cast<char*>("qellSheetSelectDialog"), args, 1);
        // With Apply, the label and the text field out of sight, the user answers by picking from
        // the list.
        XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON));
        XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_SELECTION_LABEL));
        XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT));
        fit_dialog_to_title(d->dialog);
        d->list = XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST);
        for (const char* reason : {XmNcancelCallback, XmNokCallback, XmNhelpCallback, XmNnoMatchCallback})
            XtAddCallback(d->dialog, reason, sheet_to_save_callback, window);
        XtAddCallback(d->dialog, XmNdestroyCallback, forget_choice_record, window);
    }
    // The record needs its own copy, since overwrite_callback frees its path as soon as the save
    // call returns, while this question is still open.
    replace_owned_text(&d->path, path);
    d->code = code;
    d->sheet = 0;
    // The list is rebuilt at each opening because sheets may have been added, removed or renamed
    // since the last one.
    XmListDeleteAllItems(d->list);
    const Workbook* book = workbook_by_number(window->workbook);
    for (int sheet = 1; book && sheet <= book->sheet_count; ++sheet) {
        const char* name = book->sheets[sheet - 1].name;
        XmString item = compound_string_of(name);
        // Position 0 appends at the end, which keeps the items in sheet order;
        // sheet_to_save_callback relies on that order to turn a position into a sheet number.
        XmListAddItemUnselected(d->list, item, 0);
        XmStringFree(item);
    }
    // The text field supplies the value of an OK reply even while unmanaged, so the choice from an
    // earlier opening must not stay in it.
    XmTextFieldSetString(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), const_cast<char*>(""));
    XtManageChild(d->dialog);
}

void sheet_to_save_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SheetChoiceRecord* d = choice_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Save Dialog"); break;
        case XmCR_OK: {
            // The list position of the chosen name (its first one).
            auto* reply = static_cast<XmSelectionBoxCallbackStruct*>(call_data);
            // List positions start at 1 and follow the sheet order, so the third item is sheet 3.
            // A value that is not in the list gives 0 and the dialog stays up.
            const int position = reply->value ? XmListItemPos(d->list, reply->value) : 0;
            if (position <= 0 || !d->path) break;
            XtUnmanageChild(d->dialog);
            d->sheet = position;
            // Unmanaging the dialog does not destroy it, so the record and its path are still
            // there to be passed on.
            check_lose_data(window, d->path, position, d->code);
            break;
        }
        default: break;  // no match: the dialog stays
    }
}

// Returns 1 when cells lie beyond what the format holds, else 0. A sheet whose last used row is
// 9000 exceeds the 8192 rows of WK1 and gives 1. For WK3 the sheet argument is ignored and every
// sheet is measured, so one oversized sheet is enough. The native formats, and a workbook that is
// not found, give 0.
int save_loses_data(int workbook, int sheet, int code) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    switch (code) {
        case FORMAT_WK1:
        case FORMAT_WKS: return sheet_exceeds(workbook, sheet, LOTUS_LAST_ROW);
        case FORMAT_WK3:
            for (int each = 1; each <= book->sheet_count; ++each)
                if (sheet_exceeds(workbook, each, LOTUS_LAST_ROW)) return 1;
            return 0;
        case FORMAT_XLS: return sheet_exceeds(workbook, sheet, MAX_ROWS);
        default: return 0;
    }
}

// The common last step for a chosen or active sheet: it either saves at once or leaves the save to
// lose_data_callback. Note that save_workbook_as takes the code before the sheet, the reverse of
// this function's order.
void check_lose_data(WorkbookWindow* window, const char* path, int sheet, int code) {
    if (save_loses_data(window->workbook, sheet, code))
        ask_lose_data(window, path, sheet, code);
    else
        save_workbook_as(window, path, code, sheet);
}

// Stores all that the save needs before showing the question, replacing what an earlier question
// left. The path may belong to the sheet choice record or to a caller that soon frees it, hence
// the copy.
void ask_lose_data(WorkbookWindow* window, const char* path, int sheet, int code) {
    LoseDataRecord* d = lose_record(window);
    if (!d) {
        d = static_cast<LoseDataRecord*>(QLcalloc(1, sizeof(LoseDataRecord)));
        window->dialogs[DIALOG_LOSE_DATA] = d;
        d->dialog = XmCreateQuestionDialog(window->shell, const_cast<char*>("loseDataDialog"), nullptr, 0);
        for (const char* reason : {XmNcancelCallback, XmNokCallback, XmNhelpCallback})
            XtAddCallback(d->dialog, reason, lose_data_callback, window);
        XtAddCallback(d->dialog, XmNdestroyCallback, forget_lose_record, window);
    }
    replace_owned_text(&d->path, path);
    d->sheet = sheet;
    d->code = code;
    XtManageChild(d->dialog);
}

void lose_data_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    LoseDataRecord* d = lose_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_HELP: show_help_topic(window, "Lose Data Dialog"); break;
        case XmCR_OK: {
            // The widget is read out first so that the record is not touched after the save. The
            // question stays up until the save call returns.
            Widget dialog = d->dialog;
            if (d->path) save_workbook_as(window, d->path, d->code, d->sheet);
            XtUnmanageChild(dialog);
            break;
        }
        // Nothing is written. The path stays in the record until the next question replaces it or
        // the dialog is destroyed.
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        default: break;
    }
}
