/*
 * Runs a goal seek from a dialog in short slices and reports its progress on the message line.
 * Start checks the typed cells and value, resets the workbook's goal seek state and runs a
 * bracketing slice, then a refining one. Continue fetches that same state from the workbook and
 * resumes the phase that ran out of steps. Only one of the two buttons is sensitive at a time, so
 * a run that ends under Continue has to switch back to Start. The dialog record sits in the
 * window's dialog slot and is looked up there on each use.
 */
#include "dialogs/goalseekdialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "formula/goalseek.h"
#include "model/cell.h"
#include "model/clear.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/widget_text.h"

namespace {

// Gives null without a window or before the dialog is first built. The functions behind Start and
// Continue use the result unchecked, which holds because goal_seek_dialog_callback has tested it
// before calling them.
GoalSeekDialog* dialog_of(WorkbookWindow* window) {
    return window ? static_cast<GoalSeekDialog*>(window->dialogs[DIALOG_GOAL_SEEK]) : nullptr;
}

// The space between a label and the field it names.
constexpr int kLabelGap = 8;

Widget add_label(Widget form, const char* name) {
    return XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, nullptr);
}

// The label spans the field's height: its text is centred on the field's.
void beside(Widget label, Widget field) {
    // Attaches the label's top and bottom to the same sides of the field, so the field must exist
    // before this is called.
    XtVaSetValues(label, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, field, XmNbottomAttachment,
                  XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, field, nullptr);
}

Widget add_text(Widget form, const char* name, int columns) {
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, form, XmNcolumns, columns, nullptr);
}

// The message, with the count in place of its %d, in the message line.
void show_message(WorkbookWindow* window, int message, long count = 0) {
    // The expanded message is limited to this buffer, whose size goes along. The count is left at
    // 0 by callers whose message has no number to show.
    char text[512];
    expand_message(text, sizeof text, message, nullptr, count);
    set_message_line(window, text);
}

// The cell a text names, relative to the active sheet; false (after the
// report) for a text that names no single cell.
bool read_cell(WorkbookWindow* window, Widget field, RangeRef* cell) {
    const std::string text = field_text(field);
    // The comparisons rely on parse_range having filled the cell, hence their place after it. A
    // text naming two rows parses but fails row1 == row2, and one spanning sheets fails the last
    // test. After a false return the cell may hold such a range and must not be used.
    if (parse_range(window->workbook, text.c_str(), active_sheet(window), cell) && cell->row1 == cell->row2 &&
        cell->col1 == cell->col2 && range_sheet1(*cell) == range_sheet2(*cell))
        return true;
    report_error(window->workbook, 50, REPORT_DIALOG, "", BAD_ADDRESS, text.c_str());
    return false;
}

// A variable cell protected under the workbook's protection is refused
// before a trial is stored in it, as the other commands refuse to alter
// protected cells: a message dialog under the dialog's title; true after it.
bool refuse_protected_variable(WorkbookWindow* window, int sheet, int row, int column) {
    if (!cell_is_protected(window->workbook, find_cell(window->workbook, sheet, row, column))) return false;
    XmString title = nullptr;
    // Motif hands out a copy of the title string, so it is freed here once its text has been
    // taken. Without a title the report gets an empty name.
    XtVaGetValues(dialog_of(window)->dialog, XmNdialogTitle, &title, nullptr);
    const std::string name = title ? text_of_compound_string(title) : "";
    if (title) XmStringFree(title);
    report_error(window->workbook, 1000, REPORT_DIALOG, name.c_str(), PROTECT_ALTER_ERR, "");
    return true;
}

// Runs at most GOAL_SEEK_SLICE bracketing steps under the busy cursor. The outcome is read from
// the state's status, which the callers switch on.
int bracket_slice(WorkbookWindow* window, GoalSeek* seek) {
    set_busy_cursor(window, 1);
    bracket_goal_seek(window->workbook, GOAL_SEEK_SLICE, seek);
    set_busy_cursor(window, 0);
    return seek->status;
}

// The same for the refining phase, which works on the state that bracketing leaves behind.
int refine_slice(WorkbookWindow* window, GoalSeek* seek) {
    set_busy_cursor(window, 1);
    refine_goal_seek(window->workbook, GOAL_SEEK_SLICE, seek);
    set_busy_cursor(window, 0);
    return seek->status;
}

void show_reached(WorkbookWindow* window, const GoalSeek* seek) {
    // A single step has its own message, without a number.
    if (seek->solving_steps == 1) show_message(window, MSG_GS_SEEK_OK_1);
    else show_message(window, MSG_GS_SEEK_OK_N, seek->solving_steps);
}

// The refining slice of Start and of Continue: false when the run ended.
bool refine(WorkbookWindow* window, GoalSeek* seek) {
    // The result tells go_on whether to put Start back: each outcome that ends the run gives
    // false, while a run that is out of steps gives true.
    switch (refine_slice(window, seek)) {
    case GOAL_SEEK_OVERFLOW: show_message(window, MSG_GS_SEEK_OVFL); return false;
    case GOAL_SEEK_NOT_NUMERIC: show_message(window, MSG_GS_BAD_TARGET); return false;
    case GOAL_SEEK_SOLVE_STEPS:
        // Needed when Start got here, as Continue is still insensitive then; after Continue it
        // changes nothing.
        enable_goal_seek_continue(window, 1);
        show_message(window, MSG_GS_SEEK_ITER, seek->solving_steps);
        return true;
    case GOAL_SEEK_REACHED: show_reached(window, seek); return false;
    default: return true;
    }
}

// Every check on the input comes before reset_goal_seek, so a refused cell or value leaves the
// state of an earlier run as it was.
void start(WorkbookWindow* window) {
    GoalSeekDialog* d = dialog_of(window);
    RangeRef variable, target;
    // The target is read only after the variable cell proved good, so one press reports one bad
    // address at most.
    if (!read_cell(window, d->variable_text, &variable) || !read_cell(window, d->target_text, &target)) return;
    // A value beyond the doubles (1e400 reads as infinity) or no number
    // at all ("nan") can never be reached: it is refused before a trial.
    const std::string typed = field_text(d->value_text);
    const double value = strtod(typed.c_str(), nullptr);
    if (!std::isfinite(value)) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, GS_TARGET_ERROR, typed.c_str());
        return;
    }
    if (refuse_protected_variable(window, range_sheet1(variable), variable.row1, variable.col1)) return;
    // The state belongs to the workbook, not to this call; go_on finds it again through
    // goal_seek_state.
    GoalSeek* seek = reset_goal_seek(window->workbook);
    if (!seek) return;
    start_goal_seek(window->workbook, range_sheet1(variable), variable.row1, variable.col1, range_sheet1(target),
                    target.row1, target.col1, value, -1, 1, 1, seek);
    // A run can end before its first slice. These returns leave the buttons alone, because Start
    // can be pressed only while Continue is insensitive.
    switch (seek->status) {
    case GOAL_SEEK_NOT_NUMERIC: show_message(window, MSG_GS_BAD_TARGET); return;
    case GOAL_SEEK_BAD_GOAL: show_message(window, MSG_GS_NUM_TGT); return;
    case GOAL_SEEK_BAD_VARIABLE: show_message(window, MSG_GS_NUM_VAR); return;
    case GOAL_SEEK_REACHED: show_message(window, MSG_GS_SEEK_OK_1); return;
    default: break;
    }
    switch (bracket_slice(window, seek)) {
    case GOAL_SEEK_OVERFLOW: show_message(window, MSG_GS_BRKT_OVFL); return;
    case GOAL_SEEK_NOT_NUMERIC: show_message(window, MSG_GS_BAD_TARGET); return;
    case GOAL_SEEK_REACHED: show_message(window, MSG_GS_SEEK_OK_1); return;
    case GOAL_SEEK_BRACKET_STEPS:
        show_message(window, MSG_GS_BRKT_ITER, seek->bracketing_steps);
        // The run is still alive here. Refining has not begun, and go_on sees that from
        // solving_steps being 0.
        enable_goal_seek_continue(window, 1);
        return;
    default: break;
    }
    // The result is not needed: Continue is off at this point, and refine itself turns it on when
    // the steps run out.
    refine(window, seek);
}

// Resumes the run in the phase where it stopped. Each path that ends the run turns Continue off,
// which makes Start available again; paths that merely run out of steps leave it on for the next
// press.
void go_on(WorkbookWindow* window) {
    GoalSeek* seek = goal_seek_state(window->workbook);
    if (!seek) return;
    // The cell may have been protected since the run started.
    if (refuse_protected_variable(window, seek->variable_sheet, seek->variable_row, seek->variable_column)) {
        // The run is given up, and only Start can begin another.
        enable_goal_seek_continue(window, 0);
        return;
    }
    // Zero refining steps means that bracketing is still unfinished. If Start used up its 10
    // bracketing steps, this press runs up to 10 more, and on success goes straight on to refine.
    // Once a refining step has been counted, bracketing is skipped.
    if (seek->solving_steps == 0) {
        switch (bracket_slice(window, seek)) {
        case GOAL_SEEK_OVERFLOW: show_message(window, MSG_GS_BRKT_OVFL); enable_goal_seek_continue(window, 0); return;
        case GOAL_SEEK_NOT_NUMERIC:
            show_message(window, MSG_GS_BAD_TARGET);
            enable_goal_seek_continue(window, 0);
            return;
        case GOAL_SEEK_REACHED: show_message(window, MSG_GS_SEEK_OK_1); enable_goal_seek_continue(window, 0); return;
        case GOAL_SEEK_BRACKET_STEPS: show_message(window, MSG_GS_BRKT_ITER, seek->bracketing_steps); return;
        default: break;
        }
    }
    // The same refining as after Start, but here Continue is already on and has to be taken back
    // at the end of the run.
    if (!refine(window, seek)) enable_goal_seek_continue(window, 0);
}

}  // namespace

GoalSeekDialog* create_goal_seek_dialog(WorkbookWindow* window) {
    auto* d = static_cast<GoalSeekDialog*>(QLcalloc(1, sizeof(GoalSeekDialog)));
    window->dialogs[DIALOG_GOAL_SEEK] = d;
    // The prompt builder returns an allocated holder whose first member is the dialog widget; the
    // widget is kept and the holder freed.
    Widget* holder = create_prompt_dialog(window->shell, "gsShell", goal_seek_dialog_callback, window);
    d->dialog = *holder;
    QLfree(holder);
    // The prompt's own text field and label are hidden, since the form below supplies three
    // fields. They are unmanaged rather than destroyed because they belong to the selection box.
    XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_SELECTION_LABEL));
    d->form = XtVaCreateManagedWidget("gsForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 2, nullptr);
    // Each label stands beside its field, as high as the field so that its
    // text is centred on the field's line, with a gap before the field.
    d->variable_label = add_label(d->form, "gsVariableLabel");
    XtVaSetValues(d->variable_label, XmNleftAttachment, XmATTACH_FORM, nullptr);
    d->variable_text = add_text(d->form, "gsVariableText", 8);
    XtVaSetValues(d->variable_text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, d->variable_label, XmNleftOffset, kLabelGap, nullptr);
    beside(d->variable_label, d->variable_text);
    d->target_label = add_label(d->form, "gsTargetLabel");
    // The gap between the two pairs is 16, twice the 8 inside a pair, so that each label reads
    // with its own field.
    XtVaSetValues(d->target_label, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, d->variable_text,
                  XmNleftOffset, 2 * kLabelGap, nullptr);
    d->target_text = add_text(d->form, "gsTargetText", 8);
    // The attachment to the form's right edge makes this field take up the extra width of a wider
    // dialog.
    XtVaSetValues(d->target_text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, d->target_label, XmNleftOffset, kLabelGap, XmNrightAttachment, XmATTACH_FORM,
                  nullptr);
    beside(d->target_label, d->target_text);
    // (The form places a child after the siblings made before it: the field
    // the label follows comes first.)
    d->value_text = add_text(d->form, "gsValueText", 18);
    // The value field starts at the variable field's left edge and runs to the form's right edge,
    // below both cell fields.
    XtVaSetValues(d->value_text, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->variable_text,
                  XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, d->variable_text, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    d->value_label = add_label(d->form, "gsValueLabel");
    XtVaSetValues(d->value_label, XmNleftAttachment, XmATTACH_FORM, nullptr);
    beside(d->value_label, d->value_text);
    // The two fields that name cells get the window's range translations on top of their own; the
    // value field takes a number and keeps the plain ones.
    XtOverrideTranslations(d->variable_text, window->replace_range_translations);
    XtOverrideTranslations(d->target_text, window->replace_range_translations);
    return d;
}

void open_goal_seek_dialog(WorkbookWindow* window) {
    if (!window) return;
    GoalSeekDialog* d = dialog_of(window);
    if (!d) d = create_goal_seek_dialog(window);
    // Each opening begins with Start, even if an earlier run was left waiting for Continue; that
    // run cannot be resumed afterwards.
    enable_goal_seek_continue(window, 0);
    XtManageChild(d->dialog);
}

void enable_goal_seek_continue(WorkbookWindow* window, int on) {
    GoalSeekDialog* d = dialog_of(window);
    if (!d) return;
    // Motif's Apply button serves as Continue and its OK button as Start; opposite values keep
    // them from being sensitive together.
    set_sensitive(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON), on);
    set_sensitive(XmSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON), !on);
}

void goal_seek_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    GoalSeekDialog* d = dialog_of(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
    case XmCR_HELP: show_help_topic(window, "Goal Seek Dialog"); break;
    // The dialog is only hidden, so the typed cells and value are there again at the next opening.
    case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
    case XmCR_OK: start(window); break;
    case XmCR_APPLY: go_on(window); break;
    default: break;
    }
}

void goal_seek_entry(Widget, XtPointer client_data, XtPointer) {
    open_goal_seek_dialog(static_cast<WorkbookWindow*>(client_data));
}

void free_goal_seek_dialog(WorkbookWindow* window) { free_dialog_record(window, DIALOG_GOAL_SEEK); }
