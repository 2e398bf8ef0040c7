// The named range dialog "nrDialog": a selection dialog listing the
// workbook's names, one line "name = range" each, in the workbook's order
// (sorted without case). Set (OK) defines or replaces the name typed in
// front of a range text, Clear (Apply) deletes the name the line starts
// with. A name that needs them is written in single quotes, with a
// backslash before every backslash and quote inside.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>

#include "model/range_util.h"

struct WorkbookWindow;

// Longest name and range text read from a line; longer ones are cut.
constexpr size_t NAMED_RANGE_NAME_MAX = 127;
constexpr size_t NAMED_RANGE_TEXT_MAX = 255;

// Kept in the window's dialog slot DIALOG_NAMED_RANGE.
struct NamedRangeDialog {
    Widget dialog;  // "nrDialog"
    Widget list;
    Widget text;
};

// Builds the dialog when the window is built and fills its list.
void create_named_range_dialog(WorkbookWindow* window);
// Empties the list and adds one line per name of the workbook, in its order.
void fill_named_range_list(WorkbookWindow* window);
// Proposes " = " and the range (made absolute, its sheet written) with the
// insertion point in front, so that the user types the name; refills the
// list, shows the dialog and focuses its text.
void open_named_range_dialog(WorkbookWindow* window, RangeRef range);
// Reads a name at *cursor after optional blanks: in single quotes (a
// backslash takes the next character as it is) or a run of letters, digits,
// "$", "." and "_". The name goes into name (NAMED_RANGE_NAME_MAX characters
// at most and the terminator); the cursor moves past the character that
// ended it (for a quoted name past the closing quote and the character after
// it), never past the end of the text. 1 when characters follow the name, 0
// when the text ends with it.
int parse_name_token(const char** cursor, char* name);
// The 1-based line of the list whose name is exactly this one; 0 for none.
int named_range_list_position(int workbook, const char* name);
// Help, Set (OK), Cancel and Clear (Apply); the window as client data.
void named_range_dialog_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Edit > Named Range...: the selection (else the cursor cell) proposed in
// the dialog, then the selection cleared.
void named_range_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Frees the record (its widgets go with the window's shell).
void free_named_range_dialog(WorkbookWindow* window);
