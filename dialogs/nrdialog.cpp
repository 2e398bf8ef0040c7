/*
 * Lists the range names of a workbook in a selection dialog and defines, replaces or deletes the
 * name on its text line. The dialog record lives in a slot of the window, where every function
 * here finds it. Opening proposes a range on the line; OK then runs set_name and Apply runs
 * clear_name, both reading the name with parse_name_token. A change empties the line and refills
 * the list, a refusal reports an error and leaves both alone, and in either case the keys return
 * to the line.
 */
#include "dialogs/nrdialog.h"

#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>

#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/selection.h"

namespace {

// Null without a window or before the dialog is built, which the callers that can be reached early
// test for.
NamedRangeDialog* dialog_of(WorkbookWindow* window) {
    return window ? static_cast<NamedRangeDialog*>(window->dialogs[DIALOG_NAMED_RANGE]) : nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every refusal of the dialog: in the error dialog under "Named Range".
void refuse(WorkbookWindow* window, int message, const char* detail) {
    report_error(window->workbook, 1000, REPORT_DIALOG, message_text(NAMED_RANGE_MSG), message, detail);
}

std::string list_line(int workbook, const NamedRange* entry, int allow_dot) {
    std::string line = quote_range_name(entry->name, allow_dot);
    line += " = ";
    const char* range = range_text(workbook, entry->range, 0);
    // A range without a text leaves the line ending after the equals sign.
    line += range ? range : "";
    return line;
}

// The names are done with: the text goes, the list shows the change.
void after_change(WorkbookWindow* window) {
    // The record is used untested: this runs only below named_range_dialog_callback, which has
    // checked it.
    set_field_text(dialog_of(window)->text, "", false);
    fill_named_range_list(window);
}

void set_name(WorkbookWindow* window, const std::string& line) {
    if (line.empty()) {
        refuse(window, BAD_RANGE, message_text(NO_RANGE_SPECIFIED));
        return;
    }
    const char* cursor = line.c_str();
    char name[NAMED_RANGE_NAME_MAX + 1];
    const int follows = parse_name_token(&cursor, name);
    RangeRef range;
    // Refuses a line that ends with the name, an empty name, and a name that itself reads as a
    // range. The range parsed here is discarded; the one that counts is read below.
    if (!follows || !name[0] || parse_range(window->workbook, name, active_sheet(window), &range)) {
        refuse(window, BAD_RANGE_NAME, name);
        return;
    }
    while (is_blank(*cursor)) ++cursor;
    // The equals sign is optional here because parse_name_token may have taken it. In "total = A1"
    // it took the blank and the sign is still to come; in "total=A1" it took the sign itself.
    if (*cursor == '=') ++cursor;
    while (is_blank(*cursor)) ++cursor;
    const std::string text(cursor, strnlen(cursor, NAMED_RANGE_TEXT_MAX));
    if (!parse_range(window->workbook, text.c_str(), active_sheet(window), &range)) {
        refuse(window, BAD_RANGE, text.c_str());
        return;
    }
    // Looked up before the definition, since afterwards the name exists in either case.
    const bool replaced = find_range_name(window->workbook, name, nullptr) != nullptr;
    define_range_name(window->workbook, name, range);
    if (replaced) {
        // The formulas that use the name read the new range.
        set_busy_cursor(window, 1);
        add_changed_range(window->workbook, range);
        recalc_workbook(window->workbook);
        set_busy_cursor(window, 0);
    }
    after_change(window);
}

void clear_name(WorkbookWindow* window, const std::string& line) {
    const char* cursor = line.c_str();
    char name[NAMED_RANGE_NAME_MAX + 1];
    // The result is ignored because Clear needs no range: "total" and "total = A1" both delete
    // total.
    parse_name_token(&cursor, name);
    if (!delete_range_name(window->workbook, name)) {
        refuse(window, BAD_RANGE_NAME, name);
        return;
    }
    after_change(window);
}

// After Set or Clear the keys go to the line again, whatever button was
// pressed: emptied after a change, or with the refused line selected, so
// that the next line is typed at once. Only the dialog's own focus moves,
// so a refusal's error dialog keeps the keys until it is closed.
void refocus_line(WorkbookWindow* window) {
    Widget text = dialog_of(window)->text;
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    const XmTextPosition last = XmTextFieldGetLastPosition(text);
    // An empty line has nothing to select; a refused line of 12 characters is selected from 0 to
    // 12, and typing replaces it.
    if (last > 0) XmTextFieldSetSelection(text, 0, last, XtLastTimestampProcessed(XtDisplay(text)));
}

}  // namespace

void create_named_range_dialog(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    auto* d = static_cast<NamedRangeDialog*>(QLcalloc(1, sizeof(NamedRangeDialog)));
    window->dialogs[DIALOG_NAMED_RANGE] = d;
    Arg args[1];
    // Without this Motif would take the dialog down after OK, but it stays up for the next name
    // until Cancel unmanages it.
    XtSetArg(args[0], XmNautoUnmanage, False);
    d->dialog = XmCreateSelectionDialog(window->shell, const_cast<char*>("nrDialog"), args, 1);
    for (const char* reason : {XmNcancelCallback, XmNokCallback, XmNapplyCallback, XmNhelpCallback})
        XtAddCallback(d->dialog, reason, named_range_dialog_callback, window);
    XtManageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON));
    d->list = XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST);
    d->text = XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    keep_line_keys_in_field(d->text);
    // The window's translations must exist before this dialog is created.
    XtOverrideTranslations(d->text, window->paste_range_translations);
    fill_named_range_list(window);
}

void fill_named_range_list(WorkbookWindow* window) {
    NamedRangeDialog* d = dialog_of(window);
    const Workbook* book = window ? workbook_by_number(window->workbook) : nullptr;
    if (!d || !book) return;
    XmListDeleteAllItems(d->list);
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next) {
        const std::string line = list_line(window->workbook, entry, book->allow_named_range_period);
        XmString item = compound_string_of(line.c_str());
        // Position 0 appends, which keeps the list in the order of named_ranges;
        // named_range_list_position counts on that.
        XmListAddItemUnselected(d->list, item, 0);
        // The list keeps its own copy of the item.
        XmStringFree(item);
    }
}

void open_named_range_dialog(WorkbookWindow* window, RangeRef range) {
    NamedRangeDialog* d = dialog_of(window);
    if (!d) return;
    // The range came by value, so these marks do not reach the caller's selection.
    range.sheet1 |= RANGE_ABS_MARKS;
    range.sheet2 |= RANGE_ABS_MARKS;
    const char* text = range_text(window->workbook, range, 0);
    const std::string proposal = std::string(" = ") + (text ? text : "");
    set_field_text(d->text, proposal.c_str(), false);
    fill_named_range_list(window);
    XtManageChild(d->dialog);
    // Comes after managing, as a widget that is not on the screen cannot take the focus.
    set_keyboard_focus(d->text);
}

// Example: from 'a\'b' = A1 the name is a'b, the blank after the closing quote is taken, the
// cursor stands at the equals sign and the result is 1.
int parse_name_token(const char** cursor, char* name) {
    const char* p = *cursor;
    size_t length = 0;
    while (is_blank(*p)) ++p;
    if (*p == '\'') {
        for (++p; *p && *p != '\''; ++p) {
            // A backslash at the very end has nothing to take.
            if (*p == '\\' && !*++p) break;
            // Characters beyond the limit are read but not stored, so the cursor still reaches the
            // end of a long name.
            if (length < NAMED_RANGE_NAME_MAX) name[length++] = *p;
        }
        if (*p == '\'') ++p;
    } else {
        for (; is_range_name_char(static_cast<unsigned char>(*p)); ++p)
            if (length < NAMED_RANGE_NAME_MAX) name[length++] = *p;
    }
    name[length] = '\0';
    const int follows = *p ? 1 : 0;
    // The terminator is not stepped over, so a caller may go on reading at the cursor.
    if (*p) ++p;
    *cursor = p;
    return follows;
}

int named_range_list_position(int workbook, const char* name) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book || !name) return 0;
    int position = 1;
    // Compares the stored names, not the quoted text shown in the list, and case counts.
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next, ++position)
        if (strcmp(entry->name, name) == 0) return position;
    return 0;
}

void named_range_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    NamedRangeDialog* d = dialog_of(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_HELP: show_help_topic(window, "Named Range Dialog"); break;
    case XmCR_CANCEL:
        // Cancel also ends a selection that was made while the dialog was up.
        clear_selection(window);
        XtUnmanageChild(d->dialog);
        break;
    case XmCR_OK:
        set_name(window, field_text(d->text));
        refocus_line(window);
        break;
    case XmCR_APPLY:
        clear_name(window, field_text(d->text));
        refocus_line(window);
        break;
    default: break;
    }
}

void named_range_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (!window || !window->active_view) return;
    if (!window->selection_active) select_cursor_cell(window);
    open_named_range_dialog(window, window->selection);
    // The dialog already has its own copy of the range as text, so the selection can go.
    clear_selection(window);
}

void free_named_range_dialog(WorkbookWindow* window) { free_dialog_record(window, DIALOG_NAMED_RANGE); }
