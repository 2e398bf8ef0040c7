// What the dialogs share: the callback reason, the text of a text field,
// the active sheet, freeing a dialog record.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

struct WorkbookWindow;

// A prompt dialog of the window's shell without its text and selection
// label, its one callback (window as client data) on OK, Apply, Cancel and
// Help, autoUnmanage off; left unmanaged.
Widget create_work_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback);
// The Motif callback reason of a dialog's callback data (0 without data).
int dialog_reason(XtPointer call_data);
// The whole text of a text field, in the character set.
std::string field_text(Widget field);
// Replaces the field's text by the set's text; the insertion point goes to the start or the end.
void set_field_text(Widget field, const char* text, bool insertion_at_end = true);
// The sheet of the window's active view (1 without one).
int active_sheet(const WorkbookWindow* window);
// Frees the record in the window's dialog slot and empties the slot (the
// dialog's widgets go with the window's shell).
void free_dialog_record(WorkbookWindow* window, int slot);
// When the dialog is destroyed (with the window's shell), the record in the
// window's slots whose first word is the dialog is freed and its slot emptied.
void free_record_with_dialog(WorkbookWindow* window, Widget dialog);
// From now on, a dialog (any dialog shell) comes up with the keyboard focus
// in its initial text, or else in its first text field; and when a dialog
// of a main window (a dialog shell under the main window's shell) closes
// while the keyboard focus is in it or nowhere, the focus goes back to the
// sheet: the active view's pane, or the entry's text widget while an entry
// is open; one shown over another window (a graph window) leaves the keys
// to that window, and one shown over another dialog that is still up (the
// message dialog over the dialog whose text it refused) gives the keys
// back to that dialog, to the widget that had them. Every dialog coming up
// is put over the window the user acts in (put_dialog_over) and kept on
// the screen (fit_dialog_to_screen) once it has taken its focus field; one
// shown again while up comes over that window too. A second call changes
// nothing.
void manage_dialog_focus(Display* display);
