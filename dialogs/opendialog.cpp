/*
 * Opens workbook files and links pictures into cells through three dialogs: the open dialog, a
 * worksheet chooser for XLS files and the image dialog. Each is built on first use, kept in a slot
 * of the window and shown again later. OK in the open dialog passes the path to open_file_as, or
 * to the chooser when an XLS file has several sheets, and the chooser then calls open_file_as with
 * the chosen position. The image dialog works on the cursor cell through link_picture, which makes
 * the change one undo step or takes it back.
 */
#include "dialogs/opendialog.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>

#include <cstring>
#include <string>

#include "dialogs/dialog_fields.h"
#include "dialogs/file_dialog_parts.h"
#include "dialogs/filemenu.h"
#include "dialogs/helpbrowser.h"
#include "fileio/file_probe.h"
#include "fileio/xls_reader.h"
#include "formula/recalc.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/undo.h"
#include "window/cell_pictures.h"
#include "window/fileopen.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/view.h"

namespace {

// The types of the open dialog in menu order, with their filter patterns.
const FileTypeButton open_types[OPEN_TYPE_COUNT] = {
    {"openQl4B", FORMAT_NATIVE}, {"openQl3B", FORMAT_NATIVE_SHEET}, {"openQlB", FORMAT_LEGACY},
    {"openWk3B", FORMAT_WK3},    {"openWk1B", FORMAT_WK1},          {"openWksB", FORMAT_WKS},
    {"openXlsB", FORMAT_XLS},
};

// The brackets accept both cases, so the legacy pattern takes "a.ql" as well as "A.QL". The
// default serves FORMAT_NATIVE and any code not listed.
const char* open_pattern(int code) {
    switch (code) {
        case FORMAT_NATIVE_SHEET: return "*.[Qq][Ll]3";
        case FORMAT_LEGACY: return "*.[Qq][Ll]";
        case FORMAT_WK3: return "*.[Ww][Kk]3";
        case FORMAT_WK1: return "*.[Ww][Kk]1";
        case FORMAT_WKS: return "*.[Ww][Kk][Ss]";
        case FORMAT_XLS: return "*.[Xx][Ll][Ss]";
        default: return "*.[Qq][Ll]4";
    }
}

const FileTypeButton image_types[IMAGE_TYPE_COUNT] = {{"openXbmB", 0}, {"openXpmB", 1}};

// The kinds are the codes in image_types; anything but 1 gets the XBM pattern.
const char* image_pattern(int kind) { return kind == 1 ? "*.[Xx][Pp][Mm]" : "*.[Xx][Bb][Mm]"; }

OpenDialogRecord* open_record(WorkbookWindow* window) {
    return static_cast<OpenDialogRecord*>(window->dialogs[DIALOG_OPEN]);
}

SheetSelectRecord* sheet_select_record(WorkbookWindow* window) {
    return static_cast<SheetSelectRecord*>(window->dialogs[DIALOG_XLS_SHEET_SELECT]);
}

// Frees the kept path with the record when the dialog goes.
void free_sheet_select_path(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (SheetSelectRecord* d = sheet_select_record(window)) {
        QLfree(d->path);
        // The record still exists after this, so it must not keep a pointer to freed memory.
        d->path = nullptr;
    }
}

void append_sheet_name(void* data, const char* name) {
    XmString item = compound_string_of(name);
    // Position 0 appends, so the list has the names in the order they are delivered.
    // sheet_select_callback depends on it when it passes a list position on as the sheet.
    XmListAddItemUnselected(static_cast<Widget>(data), item, 0);
    XmStringFree(item);
}

OpenImageRecord* image_record(WorkbookWindow* window) {
    return static_cast<OpenImageRecord*>(window->dialogs[DIALOG_OPEN_IMAGE]);
}

// A type button: its pattern into the dialog, its code recorded.
void choose_open_type(OpenDialogRecord* d, int code) {
    // The option menu is set here too, because open_file_dialog chooses a type without a button
    // having been pressed.
    set_option_menu_choice(d->type_menu, file_type_button(d->buttons, OPEN_TYPE_COUNT, code));
    set_file_dialog_pattern(d->dialog, open_pattern(code));
    d->code = code;
}

void open_type_callback(Widget button, XtPointer client_data, XtPointer) {
    if (OpenDialogRecord* d = open_record(static_cast<WorkbookWindow*>(client_data)))
        choose_open_type(d, file_type_code(button));
}

void choose_image_type(OpenImageRecord* d, int kind) {
    set_option_menu_choice(d->type_menu, file_type_button(d->buttons, IMAGE_TYPE_COUNT, kind));
    set_file_dialog_pattern(d->dialog, image_pattern(kind));
    // Kept in the record, so the dialog comes up with the same type next time.
    d->kind = kind;
}

// The detail of a picture that was not linked: its path and why, such as
// "/tmp/a.xpm: not an XBM file" or "/tmp/b.xbm: No such file or directory".
std::string picture_failure_detail(const char* path, int kind, PictureFailure why, int system_error,
                                   const PictureSize& claimed) {
    std::string detail = path_text(path);
    std::string reason;
    switch (why) {
        case PICTURE_NOT_OPENED:
            // The text of strerror is in the encoding of the locale and is converted before it
            // joins the detail; an error number of 0 has no such text and gets a fixed one.
            if (system_error) locale_to_charset_replacing(strerror(system_error), &reason);
            else reason = "cannot be opened";
            break;
        case PICTURE_NOT_REGULAR: reason = "not a regular file"; break;
        case PICTURE_NOT_OF_KIND: reason = kind == PICTURE_XPM ? "not an XPM file" : "not an XBM file"; break;
        case PICTURE_NO_COLORS: reason = message_text(BAD_COLOR); break;
        case PICTURE_NO_MEMORY: reason = message_text(OUT_OF_MEMORY); break;
        case PICTURE_TOO_LARGE:
            // The claimed size is used in this case alone: a width of 70000 and a height of 5 give
            // "70000 x 5 pixels".
            reason = "picture too large or malformed: its header gives " + std::to_string(claimed.width) + " x " +
                     std::to_string(claimed.height) + " pixels";
            break;
        // Other failures, among them PICTURE_NOT_STORED, have no reason text, and the detail is
        // then the bare path.
        default: break;
    }
    if (!reason.empty()) detail += ": " + reason;
    return detail;
}

void image_type_callback(Widget button, XtPointer client_data, XtPointer) {
    if (OpenImageRecord* d = image_record(static_cast<WorkbookWindow*>(client_data)))
        choose_image_type(d, file_type_code(button));
}

}  // namespace

void open_file_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    OpenDialogRecord* d = open_record(window);
    // The widgets are built once; later openings find the record in its slot and just choose the
    // type and show the dialog.
    if (!d) {
        d = static_cast<OpenDialogRecord*>(QLcalloc(1, sizeof(OpenDialogRecord)));
        window->dialogs[DIALOG_OPEN] = d;
        d->dialog = create_file_dialog(window, "openDialog", open_dialog_callback);
        d->form = XtVaCreateManagedWidget("openForm", xmFormWidgetClass, d->dialog, nullptr);
        d->type_menu = create_file_type_menu(d->form, "openType", open_types, OPEN_TYPE_COUNT, &d->pulldown,
                                             d->buttons, open_type_callback, window);
        free_record_with_dialog(window, d->dialog);
    }
    // The type follows the format of the window's file each time, not the type picked last; a
    // format outside this span starts as FORMAT_NATIVE.
    const int code = window->file_format >= FORMAT_LEGACY && window->file_format <= FORMAT_NATIVE
                         ? window->file_format
                         : FORMAT_NATIVE;
    choose_open_type(d, code);
    XtManageChild(d->dialog);
}

void open_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    OpenDialogRecord* d = open_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Open Dialog"); break;
        case XmCR_OK: {
            std::string path;
            // Without a usable path, or when the replacement is refused below, the dialog stays up
            // for another try.
            if (!file_dialog_path(window, call_data, &path)) break;
            if (!replacement_may_go_on(window, d->dialog)) break;
            XtUnmanageChild(d->dialog);
            // The file is probed just for the XLS type; a file with a single sheet goes straight
            // to open_file_as.
            if (d->code == FORMAT_XLS && (probe_file(path.c_str(), FILE_XLS) & FILE_XLS_MULTI_SHEET)) {
                // Nothing is opened yet. The chooser asks replacement_may_go_on once more, as the
                // workbook can change while it is up.
                open_sheet_select_dialog(window, path.c_str());
                break;
            }
            open_file_as(window, path.c_str(), d->code, 0);
            break;
        }
        default: break;
    }
}

void open_sheet_select_dialog(WorkbookWindow* window, const char* path) {
    if (!window || !window->shell || !path) return;
    SheetSelectRecord* d = sheet_select_record(window);
    if (!d) {
        d = static_cast<SheetSelectRecord*>(QLcalloc(1, sizeof(SheetSelectRecord)));
        window->dialogs[DIALOG_XLS_SHEET_SELECT] = d;
        Arg args[1];
        // Keeps the chooser up when OK is pressed with no sheet selected or the replacement is
        // refused; the callback takes it down itself.
        XtSetArg(args[0], XmNautoUnmanage, False);
        d->dialog = XmCreateSelectionDialog(window->shell, const_cast<char*>("sheetSelectDialog"), args, 1);
        // The no-match reason is registered too, but falls to the default case of the callback and
        // does nothing.
        for (const char* reason :
             {XmNcancelCallback, XmNokCallback, XmNapplyCallback, XmNhelpCallback, XmNnoMatchCallback})
            XtAddCallback(d->dialog, reason, sheet_select_callback, window);
        XtManageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON));
        // The label and text field are hidden, so that a sheet is picked from the list and not
        // typed.
        XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_SELECTION_LABEL));
        XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT));
        fit_dialog_to_title(d->dialog);
        d->list = XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST);
        // The path goes first, then the record with its slot.
        XtAddCallback(d->dialog, XmNdestroyCallback, free_sheet_select_path, window);
        free_record_with_dialog(window, d->dialog);
    }
    // The path of an earlier file is dropped; in a new record it is still null.
    QLfree(d->path);
    // A copy is needed, because the string of open_dialog_callback is gone by the time a sheet is
    // chosen.
    d->path = QLstrdup(path);
    d->sheet = 0;
    XmListDeleteAllItems(d->list);
    list_xls_sheet_names(path, append_sheet_name, d->list);
    // The field is hidden but still there, so the name picked from an earlier file is taken out.
    XmTextSetString(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), const_cast<char*>(""));
    XtManageChild(d->dialog);
}

void sheet_select_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SheetSelectRecord* d = sheet_select_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Open Dialog"); break;
        // Apply opens the file without choosing a sheet: it passes 0, which cannot be a list
        // position because those count from 1.
        case XmCR_APPLY: {
            if (!replacement_may_go_on(window, d->dialog)) break;
            XtUnmanageChild(d->dialog);
            d->sheet = 0;
            // A local copy, so the path does not depend on the record while open_file_as runs.
            const std::string path = d->path ? d->path : "";
            open_file_as(window, path.c_str(), FORMAT_XLS, 0);
            break;
        }
        case XmCR_OK: {
            // The selected position, not the first item of the same name:
            // two worksheets may share a name.
            int* positions = nullptr;
            int count = 0;
            // With nothing selected no array is allocated, so leaving here has nothing to free.
            if (!XmListGetSelectedPos(d->list, &positions, &count) || count < 1) break;
            // With two sheets called "Data" at positions 2 and 4, picking the lower one gives 4,
            // where a search by name would stop at 2.
            const int position = positions[0];
            // Motif allocates the array for the caller, who must free it; it is done before the
            // next exit from this case.
            XtFree(reinterpret_cast<char*>(positions));
            if (!replacement_may_go_on(window, d->dialog)) break;
            XtUnmanageChild(d->dialog);
            d->sheet = position;
            const std::string path = d->path ? d->path : "";
            open_file_as(window, path.c_str(), FORMAT_XLS, position);
            break;
        }
        default: break;
    }
}

void open_image_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    OpenImageRecord* d = image_record(window);
    if (!d) {
        d = static_cast<OpenImageRecord*>(QLcalloc(1, sizeof(OpenImageRecord)));
        window->dialogs[DIALOG_OPEN_IMAGE] = d;
        d->dialog = create_file_dialog(window, "openImageDialog", open_image_callback);
        d->form = XtVaCreateManagedWidget("openImageForm", xmFormWidgetClass, d->dialog, nullptr);
        d->type_menu = create_file_type_menu(d->form, "openImageType", image_types, IMAGE_TYPE_COUNT,
                                             &d->pulldown, d->buttons, image_type_callback, window);
        free_record_with_dialog(window, d->dialog);
    }
    // The record starts zeroed, so the first opening shows XBM; after that it is the kind chosen
    // last.
    choose_image_type(d, d->kind);
    XtManageChild(d->dialog);
}

namespace {

// A picture linked into a cell replaces the cell there as an entry would:
// it keeps the old cell's attributes, and one undo step puts the old cell
// back. A picture that is not read leaves the cell and the undo list as
// they were. 1 when linked.
int link_picture(Widget widget, int workbook, int sheet, int row, int column, const char* path, int kind,
                 PictureFailure* why, int* system_error, PictureSize* claimed) {
    CellAttributes attributes = {};
    // The old cell and its attributes must be taken before load_picture_cell replaces the cell;
    // the attributes are then handed to it for the new one.
    const RangeRef cell =
        record_cell_edit_step(workbook, sheet, row, column, cell_attributes(workbook, sheet, row, column, &attributes));
    const int linked =
        load_picture_cell(widget, workbook, sheet, row, column, path, kind, why, system_error, claimed, &attributes);
    if (!linked) {
        // The cell is put back from the newest step first, because cancelling the step discards
        // what it saved.
        restore_saved_cells(workbook, newest_undo_step(workbook));
        cancel_undo_step(workbook);
    } else {
        // Formulas that refer to the cell are recalculated only when its content really changed.
        add_changed_range(workbook, cell);
        recalc_dependents(workbook);
    }
    // Runs for both outcomes, since the cell has been touched either way.
    update_spill_over(workbook);
    return linked;
}

}  // namespace

void open_image_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    OpenImageRecord* d = image_record(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_HELP: show_help_topic(window, "Open Image Dialog"); break;
        case XmCR_OK: {
            std::string path;
            if (!file_dialog_path(window, call_data, &path)) break;
            const SheetView* view = window->active_view;
            // This value remains when there is no active view and link_picture is not called, and
            // the message then names just the path.
            PictureFailure why = PICTURE_NOT_STORED;
            int system_error = 0;
            PictureSize claimed{0, 0};
            if (view && link_picture(widget, window->workbook, view->sheet, view->cursor_row, view->cursor_column,
                                     path.c_str(), d->kind, &why, &system_error, &claimed))
                // What an earlier link that failed put there is no longer so.
                set_message_line(window, "");
            else
                report_error(window->workbook, 50, REPORT_MESSAGE_LINE | REPORT_HOOK, "", BAD_FILE_READ,
                             picture_failure_detail(path.c_str(), d->kind, why, system_error, claimed).c_str());
            // The dialog closes after a failed link as well; the reason is in the message line.
            XtUnmanageChild(d->dialog);
            break;
        }
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        default: break;
    }
}
