/*
 * Runs the text prompts of a workbook window, and the commands that size, hide and unhide columns
 * and rows. An open function reaches show_prompt, which builds the dialog on first use and fills
 * its field; the dialog's buttons come back through prompt_callback to apply_prompt, whose result
 * decides whether OK closes the dialog. The dialogs live in one record per window, in its
 * DIALOG_PROMPT_1 slot. Column and row commands share their code through an Axis record and work
 * on the selection or, without one, on the cursor's column or row. They change the sizes first,
 * then lay the window out again, then update the spill-over.
 */
#include "dialogs/prompts.h"

#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/scan.h"
#include "model/sheet_commands.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// What sets one prompt apart from another: its widget name, the topic its Help button shows, the
// callback of its buttons, and whether its field takes references.
struct PromptInfo {
    const char* name;
    const char* help_topic;
    XtCallbackProc callback;
    bool range_field;  // a middle click puts the selection's reference in
};

// Indexed by PromptKind, so the rows must stand in the order of that enum.
const PromptInfo PROMPTS[PROMPT_KIND_COUNT] = {
    {"selectDialog", "Select Dialog", select_dialog_callback, true},
    {"sheetNameDialog", "Sheet Name Dialog", sheet_name_dialog_callback, false},
    {"customZoomDialog", "Custom Zoom Dialog", custom_zoom_callback, false},
    {"gotoDialog", "Goto Dialog", goto_dialog_callback, true},
    {"columnWidthDialog", "Column Width Dialog", column_width_dialog_callback, false},
    {"rowHeightDialog", "Row Height Dialog", row_height_dialog_callback, false},
};

// Null until the window's first prompt has been built, so callers have to test the result.
PromptDialogs* prompts_of(WorkbookWindow* window) {
    return window ? static_cast<PromptDialogs*>(window->dialogs[DIALOG_PROMPT_1]) : nullptr;
}

Widget text_of(Widget dialog) { return dialog ? XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT) : nullptr; }

// Returns the prompt's dialog, creating the record and the dialog when they are missing. The
// window must not be null; the open functions test it first.
Widget build_prompt(WorkbookWindow* window, PromptKind kind) {
    PromptDialogs* prompts = prompts_of(window);
    if (!prompts) {
        // Zeroed memory matters here: a null dialogs entry is the sign that the prompt has not
        // been built.
        prompts = static_cast<PromptDialogs*>(QLcalloc(1, sizeof(PromptDialogs)));
        window->dialogs[DIALOG_PROMPT_1] = prompts;
    }
    if (!prompts->dialogs[kind]) {
        const PromptInfo& info = PROMPTS[kind];
        Widget* holder = create_prompt_dialog(window->shell, info.name, info.callback, window);
        prompts->dialogs[kind] = *holder;
        // The widget is copied out of the allocated holder, so just the holder is released; the
        // dialog itself lives on in the record.
        QLfree(holder);
        if (info.range_field)
            XtOverrideTranslations(text_of(prompts->dialogs[kind]), window->replace_range_translations);
    }
    return prompts->dialogs[kind];
}

// The text is set before the dialog is managed, so it comes up already filled, and the focus is
// set last, when the field is part of a managed dialog.
void show_prompt(WorkbookWindow* window, PromptKind kind, const char* text, bool insertion_at_end) {
    Widget dialog = build_prompt(window, kind);
    set_field_text(text_of(dialog), text, insertion_at_end);
    XtManageChild(dialog);
    prompts_of(window)->shown = dialog;
    set_keyboard_focus(text_of(dialog));
}

// ---- the two axes ----

// What the column and the row commands do alike, told apart by this record.
struct Axis {
    bool rows;
    PromptKind dialog;
    int bad_size;     // the message of a refused size
    // As sizes are kept in hundredths, 25500 is a column width of 255.00 and 2000 a row height of
    // 20.00.
    int size_limit;   // hundredths
    int first_index;  // 0 the first column, 1 the first row
    int beyond;       // the index after the last one
};
// Columns count from 0 and rows from 1, which is why the index after the last is MAX_COLUMNS for
// columns but MAX_ROWS + 1 for rows.
const Axis COLUMNS = {false, PROMPT_COLUMN_WIDTH, BAD_COLUMN_WIDTH, 25500, 0, MAX_COLUMNS};
const Axis ROWS = {true, PROMPT_ROW_HEIGHT, BAD_ROW_HEIGHT, 2000, 1, MAX_ROWS + 1};

int size_of(const WorkbookWindow* window, const Axis& axis, int index) {
    const int sheet = active_sheet(window);
    return axis.rows ? row_height(window->workbook, sheet, index) : column_width(window->workbook, sheet, index);
}
// A size of -1 takes away the index's own size, so that it follows the sheet's default again.
void set_size(const WorkbookWindow* window, const Axis& axis, int index, int size) {
    const int sheet = active_sheet(window);
    if (axis.rows) set_row_height(window->workbook, sheet, index, size);
    else set_column_width(window->workbook, sheet, index, size);
}
int to_pixels(const WorkbookWindow* window, const Axis& axis, int size) {
    return axis.rows ? row_height_to_pixels(window, size) : column_width_to_pixels(window, size);
}
int from_pixels(const WorkbookWindow* window, const Axis& axis, int pixels) {
    return axis.rows ? pixels_to_row_height(window, pixels) : pixels_to_column_width(window, pixels);
}
// The fewest pixels a column (one "0") or a row (6) may have.
int min_pixels(const WorkbookWindow* window, const Axis& axis) { return axis.rows ? 6 : window->zero_width; }
// The grid's last column (row): beyond it a selection counts as whole rows
// (whole columns).
int grid_last(const WorkbookWindow* window, const Axis& axis) {
    // The workbook's own limits are used when it is found, else the largest grid; the column limit
    // is an index, hence MAX_COLUMNS - 1.
    const Workbook* book = workbook_by_number(window->workbook);
    if (axis.rows) return book ? book->max_row : MAX_ROWS;
    return book ? book->max_column : MAX_COLUMNS - 1;
}
void relayout_from(WorkbookWindow* window, const Axis& axis, int first) {
    if (axis.rows) relayout_window_rows_from(window, first);
    else relayout_window_columns_from(window, first);
}
int cursor_index(const SheetView* view, const Axis& axis) { return axis.rows ? view->cursor_row : view->cursor_column; }

// The columns (rows) a command takes: the selected ones, else the cursor's.
struct Span {
    int first, last;
    bool selected;
};
// The selected flag lets callers treat a selection differently from a lone cursor position.
// Without a selection and without an active view the answer is the first column or row.
Span command_span(const WorkbookWindow* window, const Axis& axis) {
    if (window->selection_active) {
        const RangeRef& r = window->selection;
        return axis.rows ? Span{r.row1, r.row2, true} : Span{r.col1, r.col2, true};
    }
    const int index = window->active_view ? cursor_index(window->active_view, axis) : axis.first_index;
    return {index, index, false};
}

// Does nothing until this axis's prompt has been built; it does not matter whether the prompt is
// on screen. A size of 1250 is shown as "12.50".
void show_size_in_dialog(WorkbookWindow* window, const Axis& axis, int size) {
    PromptDialogs* prompts = prompts_of(window);
    if (!prompts || !prompts->dialogs[axis.dialog]) return;
    char text[32];
    snprintf(text, sizeof text, "%.2f", size / 100.0);
    set_field_text(text_of(prompts->dialogs[axis.dialog]), text, true);
}

// The common ending of the default, snap, hide and unhide commands, run after the sizes have
// changed. apply_size makes the same two calls itself because it refreshes its field between them.
void finish(WorkbookWindow* window, const Axis& axis, int first) {
    relayout_from(window, axis, first);
    update_spill_over(window->workbook);
}

// The size a typed text asks for, in hundredths: 1 with *size set, else 0.
// Whatever the text says, nothing is converted that an int cannot hold.
int size_from_text(const WorkbookWindow* window, const Axis& axis, const std::string& text, int* size) {
    if (text.empty()) return 0;
    const double typed = strtod(text.c_str(), nullptr);
    if (!std::isfinite(typed)) return 0;
    // Digits past the hundredths are cut off, not rounded: "12.345" gives 1234.
    const double hundredths = std::trunc(typed * 100);
    // Compared while still a double: "1e300" is refused here, before a conversion to int that
    // could not hold it. A row height of "21" gives 2100, above 2000, and is refused as well.
    if (!(hundredths <= axis.size_limit)) return 0;
    // Negative numbers become 0 without being converted, so "-3" goes on as 0 and is then raised
    // to the smallest size.
    int value = hundredths < 0 ? 0 : static_cast<int>(hundredths);
    const int fewest = min_pixels(window, axis);
    // A size too small to draw is raised instead of refused: a row height that comes to 4 pixels
    // gets the height that stands for 6.
    if (to_pixels(window, axis, value) < fewest) value = from_pixels(window, axis, fewest);
    // Checked again because the value may now come from the pixel conversion and not from the
    // typed text.
    if (value < 1 || value > axis.size_limit) return 0;
    *size = value;
    return 1;
}

// OK and Apply of the width (height) prompt: false when the text is refused.
bool apply_size(WorkbookWindow* window, const Axis& axis, Widget dialog, bool apply) {
    int size = 0;
    // The text is checked before anything is changed, so a refused size leaves the sheet as it
    // was.
    if (!size_from_text(window, axis, field_text(text_of(dialog)), &size)) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, axis.bad_size, nullptr);
        return false;
    }
    // Read when the button is pressed, not when the prompt was opened: a selection changed in
    // between is the one that gets the size.
    const Span span = command_span(window, axis);
    const int last_of_grid = grid_last(window, axis);
    int first = span.first;
    // Whole rows are recognised by their columns running from the first index to the grid's last
    // one or past it. The selected flag keeps a lone cursor from counting as such a selection.
    if (span.selected && span.first == axis.first_index && span.last >= last_of_grid) {
        // Whole rows (whole columns) selected: the size becomes the default.
        if (axis.rows) set_default_row_height(window->workbook, size);
        else set_default_column_width(window->workbook, size);
        // Sizes set one by one would hide the new default, so each index is given back to it. The
        // loop ends at the grid's last index even if the selection goes further.
        for (int i = span.first; i <= std::min(span.last, last_of_grid); ++i) set_size(window, axis, i, -1);
        first = axis.first_index;
    } else {
        for (int i = span.first; i <= span.last; ++i) set_size(window, axis, i, size);
    }
    relayout_from(window, axis, first);
    // Apply leaves the prompt open, so its field is rewritten with the size now in force, which
    // differs from the typed one when that was cut or raised.
    if (apply) show_size_in_dialog(window, axis, size_of(window, axis, first));
    update_spill_over(window->workbook);
    return true;
}

// With several columns or rows selected, the prompt starts with the size of the first.
void open_size_dialog(WorkbookWindow* window, const Axis& axis) {
    if (!window || !window->active_view) return;
    char text[32];
    snprintf(text, sizeof text, "%.2f", size_of(window, axis, command_span(window, axis).first) / 100.0);
    show_prompt(window, axis.dialog, text, true);
}

// Acts at once, without OK. If the prompt has been built, its field is also set to the default
// size, so that it does not keep showing the old one.
void default_size(WorkbookWindow* window, const Axis& axis) {
    if (!window || !window->active_view) return;
    show_size_in_dialog(window, axis, axis.rows ? default_row_height(window->workbook)
                                                : default_column_width(window->workbook));
    const Span span = command_span(window, axis);
    for (int i = span.first; i <= span.last; ++i) set_size(window, axis, i, -1);
    finish(window, axis, span.first);
}

void auto_fit(const WorkbookWindow* window, const Axis& axis, int index) {
    if (axis.rows) auto_fit_row(window->workbook, index);
    else auto_fit_column(window->workbook, index);
}

// Fits columns or rows to their contents. A selection is first cut down to the used range, so
// selecting whole rows does not measure columns outside it: 0 to 200 with a used range of 2 to 5
// leaves 2 to 5. A lone cursor index is fitted without that cut.
void snap_size(WorkbookWindow* window, const Axis& axis) {
    if (!window || !window->active_view) return;
    Span span = command_span(window, axis);
    if (span.selected) {
        RangeRef used;
        // When the sheet has no used range there is nothing to fit, and the sizes stay as they
        // are.
        if (!sheet_used_range(window->workbook, active_sheet(window), &used)) return;
        // The casts give std::max and std::min two arguments of type int, which their templates
        // need.
        span.first = std::max(span.first, axis.rows ? used.row1 : static_cast<int>(used.col1));
        span.last = std::min(span.last, axis.rows ? used.row2 : static_cast<int>(used.col2));
    }
    // A selection wholly outside the used range ends up reversed, such as 8 to 5 from 8 to 10
    // against 2 to 5, and is left alone.
    if (span.first > span.last) return;
    for (int i = span.first; i <= span.last; ++i) auto_fit(window, axis, i);
    show_size_in_dialog(window, axis, size_of(window, axis, span.first));
    finish(window, axis, span.first);
}

// The main pane made to include the cursor's new column (row) for the
// relayout that follows: its last shown index is raised to it, and as the
// layout derives the last shown index from the first, it also becomes the
// first shown one then; so it does when a hidden block reaches left of the
// first shown index (from).
void bring_into_view(SheetView* view, const Axis& axis, int index, int from) {
    SheetPane& pane = view->main_pane;
    int& first_shown = axis.rows ? pane.first_row : pane.first_column;
    int& last_shown = axis.rows ? pane.last_row : pane.last_column;
    // With 0 to 9 shown and index 12, both ends become 12. With the pane starting at 5 and columns
    // 4 to 6 just hidden, from is 3 and index 7, so the pane then starts at 7. The references
    // change the view's pane in place.
    if (last_shown < index) last_shown = first_shown = index;
    else if (from < first_shown) first_shown = index;
}

// Hides the span and moves the cursor off it to a neighbour that can be seen: the one after the
// block, or the one before it when the block reaches the end.
void hide_span(WorkbookWindow* window, const Axis& axis) {
    SheetView* view = window ? window->active_view : nullptr;
    if (!view) return;
    const Span span = command_span(window, axis);
    int before = 0, after = 0;
    if (axis.rows) hide_rows(window->workbook, view->sheet, span.first, span.last, &before, &after);
    else hide_columns(window->workbook, view->sheet, span.first, span.last, &before, &after);
    // A neighbour outside the grid is replaced by the one on the other side. Hiding columns 0 to 2
    // gives before -1 and after 3, so before becomes 3; a block that reaches the end has after
    // equal to beyond and takes before instead. If neither side has one, after stays at beyond and
    // the cursor does not move.
    if (before == axis.first_index - 1) before = after;
    else if (after == axis.beyond) after = before;
    // Every index hidden: the cursor stays where it is.
    const bool moves = after >= axis.first_index && after < axis.beyond;
    // Must come before finish, whose relayout starts from the pane's first shown index.
    if (moves) bring_into_view(view, axis, after, before);
    dimension_change_hook();
    finish(window, axis, moves ? after : span.first);
    // The cursor moves along this axis alone and keeps its other coordinate.
    if (moves) {
        if (axis.rows) set_view_cursor(view, after, view->cursor_column);
        else set_view_cursor(view, view->cursor_row, after);
    }
}

// Tells whether the index is hidden and stores in edge where its hidden block ends, looking
// towards the start when before is 1 and towards the end when it is 0. An edge outside the grid
// means that the block runs up to the border.
int hidden_edge(const WorkbookWindow* window, const Axis& axis, int index, int* edge, int before) {
    const int sheet = active_sheet(window);
    return axis.rows ? hidden_row_edge(window->workbook, sheet, index, edge, before)
                     : hidden_column_edge(window->workbook, sheet, index, edge, before);
}

// Shows the hidden columns or rows inside the span again and puts the cursor on the first of the
// span.
void unhide_span(WorkbookWindow* window, const Axis& axis) {
    SheetView* view = window ? window->active_view : nullptr;
    if (!view) return;
    const Span span = command_span(window, axis);
    int first = span.first, last = span.last;
    const int last_of_grid = grid_last(window, axis);
    // For example, with columns 0 and 1 hidden and the cursor in column 2, the look at column 1
    // gives edge -1, so first becomes 0 and columns 0 to 2 are unhidden.
    int edge = 0;
    // Hidden indexes up to the start (or through the end) of the grid cannot
    // be selected: a span next to them takes them in.
    if (first > axis.first_index && hidden_edge(window, axis, first - 1, &edge, 1) && edge < axis.first_index)
        first = axis.first_index;
    if (last < last_of_grid && hidden_edge(window, axis, last + 1, &edge, 0) && edge > last_of_grid)
        last = last_of_grid;
    if (axis.rows) unhide_rows(window->workbook, view->sheet, first, last);
    else unhide_columns(window->workbook, view->sheet, first, last);
    // With the same index passed twice, the pane moves just when first lies outside it, on either
    // side.
    bring_into_view(view, axis, first, first);
    dimension_change_hook();
    finish(window, axis, first);
    if (axis.rows) set_view_cursor(view, first, view->cursor_column);
    else set_view_cursor(view, view->cursor_row, first);
}

// ---- applying the other prompts ----

bool apply_select(WorkbookWindow* window, const std::string& text) {
    RangeRef range;
    // A window without an active view is reported like a text that is no range, and a false result
    // keeps the prompt open.
    if (!window->active_view || !parse_range_or_name(window->workbook, text.c_str(), active_sheet(window), &range)) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_RANGE, text.c_str());
        ring_bell();
        return false;
    }
    // The old selection is dropped only once the new text has been accepted, so a typing error
    // does not lose it.
    if (window->selection_active) clear_selection(window);
    // The cursor goes to the range's second corner: for B2:D5 that is D5. apply_goto uses the
    // first corner instead.
    goto_cell(window->active_view, range.row2, range.col2);
    select_range(window, range_sheet1(range), range.row1, range.col1, range_sheet2(range), range.row2, range.col2);
    return true;
}

// An empty text counts as blank too, but a tab does not, as only spaces are skipped.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A blank text or the sheet's own name changes nothing and is no error; the
// name of another sheet is refused with the bell and a message dialog that
// names the sheet holding it, the text kept for the user to correct, and so
// is a name with a control character (with its message).
bool apply_sheet_name(WorkbookWindow* window, const std::string& text) {
    const int sheet = active_sheet(window);
    Workbook* book = workbook_by_number(window->workbook);
    if (!book || blank(text)) return true;
    // Sheets are numbered from 1 but stored from 0, so sheet 3 is sheets[2]; the range test keeps
    // a sheet number outside the book from indexing the array.
    const char* own = sheet >= 1 && sheet <= book->sheet_count ? book->sheets[sheet - 1].name : nullptr;
    // This comparison minds case, and the loop below skips the sheet itself, so a change from
    // "budget" to "Budget" passes both and is carried out as a rename.
    if (own && text == own) return true;
    // References read sheet names with case aside: a name another sheet has
    // in any case would make them name the wrong sheet.
    for (int other = 1; other <= book->sheet_count; ++other) {
        const char* name = book->sheets[other - 1].name;
        if (other == sheet || !name || compare_ignoring_case(text.c_str(), name) != 0) continue;
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, SHEET_NAME_TAKEN, name);
        ring_bell();
        return false;
    }
    // The command's own result is handed on, so a rename it refuses keeps the prompt open.
    return rename_sheet_command(window->workbook, sheet, text.c_str());
}

bool apply_zoom(WorkbookWindow* window, const std::string& text) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look wrong.
    errno = 0;
    // Reading stops at the first character that is not part of the number, so "150%" is taken as
    // 150.
    const long zoom = strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || zoom < MIN_ZOOM || zoom > MAX_ZOOM) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, INVALID_ZOOM, nullptr);
        return false;
    }
    // The cast cannot lose anything after the check against MIN_ZOOM and MAX_ZOOM. Without an
    // active view the number is accepted and changes nothing.
    if (window->active_view) set_view_zoom(window->active_view, static_cast<int>(zoom));
    return true;
}

bool apply_goto(WorkbookWindow* window, const std::string& text) {
    RangeRef range;
    const Workbook* book = workbook_by_number(window->workbook);
    SheetView* view = window->active_view;
    // The sheet number is tested last, when range has been filled in: an address on a sheet past
    // the book's last one is refused like an unreadable one.
    if (!view || !book || !parse_range_or_name(window->workbook, text.c_str(), active_sheet(window), &range) ||
        range_sheet1(range) > book->sheet_count) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_ADDRESS, text.c_str());
        ring_bell();
        return false;
    }
    if (window->selection_active) clear_selection(window);
    // The sheet is switched first, so that goto_cell moves the cursor on the sheet the address
    // names.
    if (range_sheet1(range) != view->sheet) show_sheet_in_view(view, range_sheet1(range));
    goto_cell(view, range.row1, range.col1);
    return true;
}

// True means the text was accepted, or that there was nothing to change, and OK may close the
// prompt. The apply flag matters to the two size prompts alone, which then refresh their field.
bool apply_prompt(WorkbookWindow* window, PromptKind kind, Widget dialog, bool apply) {
    const std::string text = field_text(text_of(dialog));
    switch (kind) {
    case PROMPT_SELECT: return apply_select(window, text);
    case PROMPT_SHEET_NAME: return apply_sheet_name(window, text);
    case PROMPT_CUSTOM_ZOOM: return apply_zoom(window, text);
    case PROMPT_GOTO: return apply_goto(window, text);
    case PROMPT_COLUMN_WIDTH: return apply_size(window, COLUMNS, dialog, apply);
    case PROMPT_ROW_HEIGHT: return apply_size(window, ROWS, dialog, apply);
    default: return false;
    }
}

void prompt_callback(PromptKind kind, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // Null for a null window or a prompt that has not been built, which ends the callback before
    // the window is used.
    Widget dialog = prompt_dialog(window, kind);
    if (!dialog) return;
    switch (dialog_reason(call_data)) {
    case XmCR_HELP: show_help_topic(window, PROMPTS[kind].help_topic); break;
    // The dialog is unmanaged, not destroyed, so the next showing uses it again.
    case XmCR_CANCEL: XtUnmanageChild(dialog); break;
    case XmCR_OK:
        // A refused text leaves the prompt open for correction.
        if (apply_prompt(window, kind, dialog, false)) XtUnmanageChild(dialog);
        break;
    // The result is not needed, as Apply keeps the prompt open either way.
    case XmCR_APPLY: apply_prompt(window, kind, dialog, true); break;
    default: break;
    }
}

WorkbookWindow* window_of(XtPointer client_data) { return static_cast<WorkbookWindow*>(client_data); }

}  // namespace

// The kind is checked against the table's bounds before it is used as an index.
Widget prompt_dialog(WorkbookWindow* window, PromptKind kind) {
    PromptDialogs* prompts = prompts_of(window);
    return prompts && kind >= 0 && kind < PROMPT_KIND_COUNT ? prompts->dialogs[kind] : nullptr;
}

// Takes the window's prompts off the screen but keeps them in the record for later showings.
void hide_prompt_dialogs(WorkbookWindow* window) {
    if (PromptDialogs* prompts = prompts_of(window))
        for (Widget dialog : prompts->dialogs)
            if (dialog && XtIsManaged(dialog)) XtUnmanageChild(dialog);
}

void free_prompt_dialogs(WorkbookWindow* window) { free_dialog_record(window, DIALOG_PROMPT_1); }

// The field is emptied on each showing, so a range typed earlier does not come back.
void open_select_dialog(WorkbookWindow* window) {
    if (window) show_prompt(window, PROMPT_SELECT, "", true);
}

// The prompt starts with the sheet's present name, so pressing OK at once meets the own name case
// of apply_sheet_name and changes nothing.
void open_sheet_name_dialog(WorkbookWindow* window) {
    if (!window) return;
    const Workbook* book = workbook_by_number(window->workbook);
    const int sheet = active_sheet(window);
    const char* name = book && sheet <= book->sheet_count ? book->sheets[sheet - 1].name : nullptr;
    show_prompt(window, PROMPT_SHEET_NAME, name ? name : "", true);
}

void open_custom_zoom_dialog(WorkbookWindow* window) {
    if (!window) return;
    char text[16];
    // Without an active view there is no zoom to show, and 100 stands in for it.
    snprintf(text, sizeof text, "%d", window->active_view ? window->active_view->zoom : 100);
    show_prompt(window, PROMPT_CUSTOM_ZOOM, text, true);
}

void open_goto_dialog(WorkbookWindow* window) {
    if (window) show_prompt(window, PROMPT_GOTO, "", true);
}

void open_column_width_dialog(WorkbookWindow* window) { open_size_dialog(window, COLUMNS); }
void open_row_height_dialog(WorkbookWindow* window) { open_size_dialog(window, ROWS); }

// One callback per prompt, because the client data carries just the window: the function itself
// supplies the kind to prompt_callback.
void select_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_SELECT, client_data, call_data);
}
void sheet_name_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_SHEET_NAME, client_data, call_data);
}
void custom_zoom_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_CUSTOM_ZOOM, client_data, call_data);
}
void goto_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_GOTO, client_data, call_data);
}
void column_width_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_COLUMN_WIDTH, client_data, call_data);
}
void row_height_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    prompt_callback(PROMPT_ROW_HEIGHT, client_data, call_data);
}

// The commands from here to unhide_rows_callback act at once on the window in the client data,
// without a prompt; the shared functions they call do nothing for a null window or one without an
// active view.
void default_column_width_callback(Widget, XtPointer client_data, XtPointer) { default_size(window_of(client_data), COLUMNS); }
void snap_column_width_callback(Widget, XtPointer client_data, XtPointer) { snap_size(window_of(client_data), COLUMNS); }
void hide_columns_callback(Widget, XtPointer client_data, XtPointer) { hide_span(window_of(client_data), COLUMNS); }
void unhide_columns_callback(Widget, XtPointer client_data, XtPointer) { unhide_span(window_of(client_data), COLUMNS); }
void default_row_height_callback(Widget, XtPointer client_data, XtPointer) { default_size(window_of(client_data), ROWS); }
void snap_row_height_callback(Widget, XtPointer client_data, XtPointer) { snap_size(window_of(client_data), ROWS); }
void hide_rows_callback(Widget, XtPointer client_data, XtPointer) { hide_span(window_of(client_data), ROWS); }
void unhide_rows_callback(Widget, XtPointer client_data, XtPointer) { unhide_span(window_of(client_data), ROWS); }

// These entries open the prompts, whereas the callbacks named after a dialog, such as
// select_dialog_callback, answer the buttons inside them.
void select_callback(Widget, XtPointer client_data, XtPointer) { open_select_dialog(window_of(client_data)); }
void sheet_name_callback(Widget, XtPointer client_data, XtPointer) { open_sheet_name_dialog(window_of(client_data)); }
void goto_callback(Widget, XtPointer client_data, XtPointer) { open_goto_dialog(window_of(client_data)); }
void column_width_dialog_entry(Widget, XtPointer client_data, XtPointer) {
    open_column_width_dialog(window_of(client_data));
}
void row_height_dialog_entry(Widget, XtPointer client_data, XtPointer) { open_row_height_dialog(window_of(client_data)); }
