// The goal seek dialog "gsShell": the variable cell, the target cell and
// the value the target's formula should take. Start (OK) begins a goal seek
// and runs a slice of up to 10 bracketing and then 10 refining steps;
// Continue (Apply) runs the next slice of a run whose steps ran out.
// Results and failures go to the message line.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// Steps of one slice, bracketing and refining each.
constexpr int GOAL_SEEK_SLICE = 10;

// Kept in the window's dialog slot DIALOG_GOAL_SEEK, built on first use.
struct GoalSeekDialog {
    Widget dialog;  // "gsShell"
    Widget form;    // "gsForm"
    Widget variable_label, variable_text;
    Widget target_label, target_text;
    Widget value_label, value_text;
};

GoalSeekDialog* create_goal_seek_dialog(WorkbookWindow* window);
// Builds on first use, makes Start available and shows the dialog.
void open_goal_seek_dialog(WorkbookWindow* window);
// Continue sensitive when on, Start sensitive when off.
void enable_goal_seek_continue(WorkbookWindow* window, int on);
// Help, Start (OK), Cancel and Continue (Apply); the window as client data.
void goal_seek_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Tools > Goal Seek... (the window as client data).
void goal_seek_entry(Widget widget, XtPointer client_data, XtPointer call_data);
// Frees the record (its widgets go with the window's shell).
void free_goal_seek_dialog(WorkbookWindow* window);
