// What the find, extract, sort and recalculation options dialogs share: a
// prompt dialog whose own text field and label give way to a work area of
// ours, with its record kept in a dialog slot of the window and freed with
// the widget; range fields that take the selection's reference on a
// middle-button release; reading and writing text fields; reporting a
// refusal in the error dialog.
#pragma once
#include <X11/Intrinsic.h>

#include <initializer_list>
#include <string>

#include "dialogs/dialog_fields.h"
#include "window/mainform.h"

// Builds the prompt dialog (OK, Apply, Cancel and Help all calling the
// callback with the window) as the first word of the record, which goes
// into the window's slot; the record is freed and the slot emptied when the
// dialog is destroyed with the window.
Widget create_tool_dialog(WorkbookWindow* window, DialogSlot slot, void* record, const char* name,
                          XtCallbackProc callback);
// A managed label, and a text field of the given width.
Widget create_dialog_label(Widget parent, const char* name);
Widget create_dialog_text(Widget parent, const char* name, int columns);
// A text field whose middle-button release puts the selection's reference
// (or the cursor cell's address) in place of its text.
Widget create_range_text(WorkbookWindow* window, Widget parent, const char* name, int columns);
// The range the field's text names (a reference or a range name, seen from
// the active view's sheet; with one_sheet only a range on one sheet). A text
// that names none is refused with BAD_RANGE and the text, titled with the
// catalogue's message title_message (none for 0): false.
bool range_from_field(WorkbookWindow* window, Widget field, int title_message, RangeRef* range,
                      bool one_sheet = false);
// Hangs the form's children one below the other under above, at the form's
// left edge; returns the last.
Widget stack_at_left(Widget above, std::initializer_list<Widget> children);
// A refusal: the message with the detail in the window's error dialog,
// titled with the catalogue's message title_message (none for 0).
void report_dialog_error(WorkbookWindow* window, int title_message, int message, const char* detail);
// While a selection is active: its text (seen from the active view's sheet)
// goes into the field and the selection is cleared. 1 when it did.
int take_selection_into(WorkbookWindow* window, Widget field);
// The one callback of a tool dialog, by the reason: Help shows the topic,
// Cancel closes the dialog, Apply applies, OK applies and closes when apply
// accepted (a refusal leaves the dialog up with the user's text).
void dispatch_tool_dialog(WorkbookWindow* window, Widget dialog, XtPointer call_data, const char* help_topic,
                          bool (*apply)(WorkbookWindow* window));
