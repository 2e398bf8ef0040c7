#include "window/fileopen.h"

#include <Xm/TextF.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "charts/graph_desc.h"
#include "chartwin/graph_window.h"
#include "dialogs/filemenu.h"
#include "fileio/changed_cells.h"
#include "fileio/file_probe.h"
#include "fileio/legacy_reader.h"
#include "fileio/native_reader.h"
#include "fileio/native_records.h"
#include "fileio/native_writer.h"
#include "fileio/safe_file.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "fileio/biff_tables.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/wb_options.h"
#include "model/range_watch.h"
#include "model/text_encoding.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/view.h"
#include "window/xcolor.h"

int format_code_for_file(int bits) {
    static const struct {
        int bit;
        int code;
    } order[] = {
        {FILE_NATIVE, FORMAT_NATIVE}, {FILE_NATIVE_SHEET, FORMAT_NATIVE_SHEET}, {FILE_LEGACY, FORMAT_LEGACY},
        {FILE_WKS, FORMAT_WKS},       {FILE_WK1, FORMAT_WK1},                   {FILE_XLS, FORMAT_XLS},
        {FILE_WK3, FORMAT_WK3},
    };
    for (const auto& entry : order)
        if (bits & entry.bit) return entry.code;
    return -1;
}

namespace {

// The probe bits that a file of the format code has (either one will do).
int bits_of_code(int code) {
    switch (code) {
        case FORMAT_LEGACY: return FILE_LEGACY;
        case FORMAT_WK1:
        case FORMAT_WKS: return FILE_WKS | FILE_WK1;
        case FORMAT_NATIVE_SHEET: return FILE_NATIVE_SHEET;
        case FORMAT_XLS: return FILE_XLS;
        case FORMAT_WK3: return FILE_WK3;
        case FORMAT_NATIVE: return FILE_NATIVE;
        default: return 0;
    }
}

int not_valid_message(int code) {
    switch (code) {
        case FORMAT_LEGACY: return FILE_NOT_QL;
        case FORMAT_WK1: return FILE_NOT_WK1;
        case FORMAT_WKS: return FILE_NOT_WKS;
        case FORMAT_WK3: return FILE_NOT_WK3;
        case FORMAT_XLS: return FILE_NOT_XLS;
        default: return FILE_NOT_QL3;
    }
}

void refresh_views_after_open(WorkbookWindow* window) {
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    for (SheetView* view : window->views)
        if (view) show_sheet_in_view(view, view->sheet);
}

// A new workbook for a file to be read into, with the window's settings;
// 0 (reported) when the workbook table is full.
int new_workbook_for_reading(WorkbookWindow* window) {
    int workbook = create_workbook();
    if (!workbook) {
        report_error(window->workbook, 50, REPORT_DIALOG, message_text(OPEN_MSG), MAX_FORMS_ERROR, nullptr);
        return 0;
    }
    apply_settings_to_book(window, workbook);
    return workbook;
}

// A workbook read whole takes the window's place: the file's name becomes
// the title and file name, the reader's view state is applied, and the
// workbook starts unmodified.
template <typename ApplyViewState>
void adopt_read_workbook(WorkbookWindow* window, int workbook, const char* path, ApplyViewState apply_view_state) {
    // What the reader reported while it read (cells left out, values it
    // could not take) stays in the message line of the window it fills.
    const std::string reported = window->messageText ? widget_text(window->messageText) : std::string();
    // So does a report it showed in the message dialog (characters of the
    // file that the set could not hold, say), which the new workbook's
    // window would otherwise hide with the old workbook's dialogs.
    const bool told_in_dialog = window->messageDialog && XtIsManaged(window->messageDialog);
    XmString told = nullptr;  // a copy
    if (told_in_dialog) XtVaGetValues(window->messageDialog, XmNmessageString, &told, nullptr);
    adopt_window_workbook(window, workbook);
    QLfree(window->file_name);
    window->file_name = QLstrdup(path);
    title_workbook_windows(window);
    set_repaint_suppressed(workbook, 1);
    apply_view_state();
    update_spill_over(workbook);
    reset_window_palette(window);
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 0;
    set_repaint_suppressed(workbook, 0);
    repaint_workbook(workbook);
    refresh_views_after_open(window);
    // When the reader counted cells it read otherwise than the file holds
    // them (a formula kept as text, a function the program lacks, a value
    // left out), the message that stays says how many and names the first.
    const std::string counted = read_message(path);
    set_message_line(window, counted.empty() ? reported.c_str() : counted.c_str());
    if (told_in_dialog) {
        // What the new workbook's first painting reported in the dialog (a
        // chart in a cell too small for it) follows the reader's report
        // instead of hiding it.
        XmString now = nullptr;
        XtVaGetValues(window->messageDialog, XmNmessageString, &now, nullptr);
        if (told && now && !XmStringCompare(told, now))
            told = XmStringConcatAndFree(XmStringConcatAndFree(told, XmStringSeparatorCreate()), now);
        else if (now)
            XmStringFree(now);
        if (told) {
            XtVaSetValues(window->messageDialog, XmNmessageString, told, nullptr);
            XmStringFree(told);
        }
        XtManageChild(window->messageDialog);
    }
}

// Every file is read into a workbook of its own first, so that a file that
// is refused (not a native file, or not to be opened) leaves the window as
// it was: its workbook, title, file name and modified flag. A file whose
// reading stopped at a record it refuses opens with the records read before
// it, under its name; the title and the message that stays say that it was
// read in part, as a save replaces the lines not read.
int open_native_file(WorkbookWindow* window, const char* path) {
    int workbook = new_workbook_for_reading(window);
    if (!workbook) return 0;
    NativeReadState state = {};
    const int whole = load_native_file(workbook, path, &state, window->workbook);
    if (!whole && !state.refused_line) {
        free_native_read_state(&state);
        free_workbook(workbook);
        return 0;
    }
    adopt_read_workbook(window, workbook, path, [&] {
        apply_native_read_state(workbook, &state);
        free_native_read_state(&state);
    });
    if (!whole) {
        const std::string name = path_text(path);
        char text[4096];
        expand_message(text, sizeof text, OPEN_READ_IN_PART_TITLE, path, 0);
        title_workbook_windows(window, text);
        expand_message(text, sizeof text, OPEN_READ_IN_PART, name.c_str(), state.refused_line);
        set_message_line(window, text);
    }
    return 1;
}

// A legacy file refused at any line leaves the window as it was.
int open_legacy_file(WorkbookWindow* window, const char* path) {
    int workbook = new_workbook_for_reading(window);
    if (!workbook) return 0;
    LegacyViewState view;
    if (!load_v2_file(workbook, path, &view, window->workbook)) {
        free_workbook(workbook);
        return 0;
    }
    adopt_read_workbook(window, workbook, path, [&] { apply_legacy_view_state(workbook, &view); });
    return 1;
}

// An Excel file that is not Excel, or that fails halfway, leaves the window
// as it was. Only a workbook with more worksheets than sheets is kept with
// the worksheets that fit (the reader reported it). Comparisons of the
// workbook read fold case and accents.
int open_xls_file(WorkbookWindow* window, const char* path, int sheet) {
    int workbook = new_workbook_for_reading(window);
    if (!workbook) return 0;
    set_case_order(workbook, 2);
    set_accent_order(workbook, 2);
    build_workbook_collation_table(workbook);
    XlsViewState state;
    XlsLoadStatus status;
    load_xls_file(workbook, path, sheet, &state, window->workbook, &status);
    if (status == XLS_NOT_OPENED) report_not_xls(window->workbook, path);
    if (status != XLS_LOADED && status != XLS_SHEETS_EXCEEDED) {
        free_workbook(workbook);
        return 0;
    }
    adopt_read_workbook(window, workbook, path, [&] { apply_xls_view_state(workbook, &state); });
    // The new workbook's window starts with an empty message line: the
    // worksheets left out are told again, with the cells read otherwise.
    if (status == XLS_SHEETS_EXCEEDED) {
        std::string detail = message_text(MAX_SHEETS_ERROR);
        const std::string counted = read_message(path);
        if (!counted.empty()) detail += "; " + counted;
        report_error(window->workbook, 50, REPORT_MESSAGE_LINE, "", XLS_FILE_ERR, detail.c_str());
    }
    return 1;
}

// A Lotus worksheet is read apart from the window as well: a file refused
// at the record level leaves the window as it was. Cells the file could not
// give are left out and reported, and the file opens.
int open_wk1_file(WorkbookWindow* window, const char* path) {
    int workbook = new_workbook_for_reading(window);
    if (!workbook) return 0;
    Wk1ViewState view;
    if (!load_wk1_file(workbook, path, &view, window->workbook, nullptr)) {
        free_workbook(workbook);
        return 0;
    }
    adopt_read_workbook(window, workbook, path, [&] {
        apply_wk1_view_state(workbook, &view);
        column_sizes_changed(workbook, 0);
    });
    return 1;
}

// A WK3 workbook refused at the record level leaves the window as it was;
// a damaged FM3 file beside it is reported and the cells open.
int open_wk3_workbook(WorkbookWindow* window, const char* path) {
    int workbook = new_workbook_for_reading(window);
    if (!workbook) return 0;
    Wk1ViewState view;
    if (!load_wk3_file(workbook, path, &view, window->workbook, nullptr)) {
        free_workbook(workbook);
        return 0;
    }
    adopt_read_workbook(window, workbook, path, [&] {
        apply_wk1_view_state(workbook, &view);
        column_sizes_changed(workbook, 0);
    });
    return 1;
}


// The system's reason why the file cannot be read, 0 when it can be opened.
int read_failure(const char* path) {
    if (!path) return 0;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

}  // namespace

int check_file_type(int workbook, const char* path, int code) {
    int wanted = bits_of_code(code);
    int found = path ? probe_file(path, wanted) : 0;
    if (wanted && (found & wanted)) return 1;
    // A FIFO or a device may be readable, but it is never read as a file.
    struct stat status;
    const bool regular = path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
    int message = (found & FILE_IS_DIRECTORY)            ? NO_FILE_SPECFD
                  : !(found & FILE_READABLE) || !regular ? NO_FILE_ACCESS
                                                         : not_valid_message(code);
    report_error(workbook, 1000, REPORT_DIALOG, message_text(OPEN_MSG), message,
                 path_with_reason(path, message == NO_FILE_ACCESS ? read_failure(path) : 0).c_str());
    return 0;
}

int open_file_in_window(WorkbookWindow* window, const char* path, int sheet) {
    return window ? open_file_as(window, path, window->file_format, sheet) : 0;
}

int open_file_as(WorkbookWindow* window, const char* path, int code, int sheet) {
    if (!window || !path) return 0;
    if (code == FORMAT_XLS) {
        // An Excel file's contents are judged by its reader, which says why
        // it refuses one; here only what cannot be read at all is refused.
        const int found = probe_file(path, FILE_READABLE);
        if (!(found & FILE_READABLE) || (found & FILE_IS_DIRECTORY)) {
            const bool directory = found & FILE_IS_DIRECTORY;
            report_error(window->workbook, 1000, REPORT_DIALOG, message_text(OPEN_MSG),
                         directory ? NO_FILE_SPECFD : NO_FILE_ACCESS,
                         path_with_reason(path, directory ? 0 : read_failure(path)).c_str());
            return 0;
        }
    } else if (!check_file_type(window->workbook, path, code)) {
        return 0;
    }
    set_busy_cursor(window, 1);
    // The message line is the reader's while it reads; the cells counted
    // are this file's.
    set_message_line(window, "");
    begin_changed_cells(window->workbook);
    int result = 0;
    switch (code) {
        case FORMAT_NATIVE:
        case FORMAT_NATIVE_SHEET: result = open_native_file(window, path); break;
        case FORMAT_LEGACY: result = open_legacy_file(window, path); break;
        case FORMAT_WK1:
        case FORMAT_WKS: result = open_wk1_file(window, path); break;
        case FORMAT_XLS: result = open_xls_file(window, path, sheet < 0 ? 0 : sheet); break;
        case FORMAT_WK3: result = open_wk3_workbook(window, path); break;
        default:
            report_error(window->workbook, 1000, REPORT_DIALOG, message_text(OPEN_MSG), not_valid_message(code),
                         path_text(path).c_str());
            break;
    }
    set_busy_cursor(window, 0);
    if (result) window->file_format = code;
    return result;
}

int save_window_workbook(WorkbookWindow* window, const char* path, int sheet) {
    return window ? save_workbook_as(window, path, window->file_format, sheet) : 0;
}

int save_workbook_as(WorkbookWindow* window, const char* path, int code, int sheet) {
    if (!window || !path) return 0;
    // Every save writes what the window shows: an entry under way goes into
    // its cell and an overlay being edited into the sheet first, or nothing
    // is written (the message line says why).
    if (!finish_work_under_way(window)) return 0;
    std::string target = path;
    const int workbook = window->workbook;
    set_busy_cursor(window, 1);
    int saved = 0;
    begin_changed_cells(workbook);
    switch (code) {
        case FORMAT_LEGACY:
            report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), NO_VERSION_2,
                         path_text(target.c_str()).c_str());
            set_busy_cursor(window, 0);
            return 0;
        case FORMAT_NATIVE_SHEET:
            saved = write_native_file(workbook, target.c_str(), 3, sheet);
            break;
        case FORMAT_NATIVE:
            saved = write_native_file(workbook, target.c_str(), 6, sheet);
            break;
        // Cells the format cannot hold were reported; the file is saved all
        // the same once it is written whole. Each writer counts what its
        // file does not hold and leaves the workbook modified then.
        case FORMAT_WK1:
        case FORMAT_WKS:
            save_wk1_file(workbook, target.c_str(), sheet, &saved);
            break;
        case FORMAT_XLS:
        case FORMAT_XLS_WORKBOOK:
            save_xls_file(workbook, target.c_str(), sheet,
                          code == FORMAT_XLS ? XLS_SAVE_WORKSHEET : XLS_SAVE_WORKBOOK, &saved);
            break;
        case FORMAT_WK3:
            save_wk3_file(workbook, target.c_str(), &saved);
            break;
        default:
            report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), BAD_FILE_WRITE,
                         path_text(target.c_str()).c_str());
            break;
    }
    set_busy_cursor(window, 0);
    if (!saved) return 0;

    // The message that stays says what the file holds otherwise than the
    // workbook, or lacks, when anything; graphs whose editors hold unsaved
    // changes are in the file as they were last stored.
    std::string message = saved_message(target.c_str());
    GraphWindow* first_editor = nullptr;
    const int editors = count_modified_graph_editors(window, &first_editor);
    if (editors > 0) {
        const char* name = get_graph_name(workbook, first_editor->graph_number);
        char text[4096];
        expand_message(text, sizeof text, editors == 1 ? SAVE_GRAPH_EDIT_LEFT_OUT : SAVE_GRAPH_EDITS_LEFT_OUT,
                       name, editors);
        message += std::string("; ") + text;
    }
    set_message_line(window, message.c_str());
    notify_workbook_watchers(workbook, WATCH_FILE_WRITTEN);
    window->file_format = code;
    if (window->file_name != path) {
        QLfree(window->file_name);
        window->file_name = QLstrdup(target.c_str());
    }
    title_workbook_windows(window);
    // The action that asked for the save is carried out once, and only
    // after a file that holds the whole workbook: quitting, a new workbook
    // or another file would lose what this one left out, and the message
    // saying so would not be seen. The workbook stays modified, so the
    // next such command asks again.
    if (window->pending_file_action != PENDING_SAVE) {
        if (save_was_whole() && editors == 0) resume_pending_action(window);
        window->pending_file_action = PENDING_SAVE;
    }
    return 1;
}
