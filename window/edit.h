// Cell entry: editing an existing cell (F2, a click into the edit line) or
// typing a new value into the cursor cell, in the window's edit line or in
// an in-cell editor over the cell, and the commit that classifies the typed
// text by its prefix and stores it: "'" a label, "//g" a chart cell, "//r" a
// repeat-fill text, "/" a date or a time, "=" a formula, anything else a
// label. Typing starts numbers with "=", so they are stored as formulas
// without references.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct WorkbookWindow;

// Insertion point values of begin_cell_edit.
constexpr int EDIT_KEEP_INSERTION_POINT = -3;
constexpr int EDIT_INSERTION_AT_START = -2;
constexpr int EDIT_INSERTION_AT_END = -1;

// Starts editing the active view's cursor cell (mode 2) with the insertion
// point placed as asked; force_edit_line edits in the edit line even when
// cells are edited in place. A protected cell under protection is refused.
void begin_cell_edit(WorkbookWindow* window, int insertion_point, int force_edit_line);
// Starts typing a new entry (mode 4) into the cell with the first typed
// character: "+", "-", ".", a digit or "@" start a formula ("=" before it),
// and so does the decimal comma when the workbook's decimal character is
// the comma.
void begin_cell_entry_with_text(WorkbookWindow* window, const char* text, int row, int column);
// Whether a copy or move waits for its destination (the entry mode's
// 0x20, 0x40 or 0x80).
bool waiting_for_destination(const WorkbookWindow* window);
// Whether text is being typed into an edit widget: a cell's entry or edit
// (mode 2 or 4), or a copy's or move's destination in the edit line.
bool typing_under_way(const WorkbookWindow* window);
// The text widget that takes what is typed now: the edit view's edit widget
// while a cell's entry or edit is under way, the edit line while a copy's or
// move's destination is typed there; null when nothing is typed.
Widget typing_widget(const WorkbookWindow* window);
// A key typed while a copy or move waits for its destination starts the
// destination's text in the edit line; Return there takes it as the
// destination (a range, an address or a range name), Escape cancels.
void begin_destination_entry(WorkbookWindow* window, const char* text);
// Drops the entry under way (Escape, the cancel button) or the copy or move
// waiting for its destination.
void cancel_cell_entry(WorkbookWindow* window);
// Commits the edit widget's text as Return would (the accept button).
void accept_cell_entry(WorkbookWindow* window);
// Before every command that saves the workbook, replaces it, or closes the
// program or a window: an entry under way (typed or edited, in the edit line
// or in an in-cell editor) goes into its cell as Return would put it there,
// so that the file holds what the editor shows and the entry counts as a
// change when the command asks whether to save. True when no entry was under
// way or it went in (an empty one is dropped, as Return drops it). False
// when it could not go in (a formula that does not compile, a cell
// protected meanwhile): the entry stays in its editor, the message line says
// why, and the command stops there.
bool enter_pending_entry(WorkbookWindow* window);
// The gate of every command that saves the workbook, replaces it, or ends
// the program: what is being edited goes into the workbook first, so that
// the file holds what the window shows and it counts as a change when the
// command asks whether to save. The entry under way goes in as
// enter_pending_entry puts it; the overlay the overlay editor holds (a text
// being typed, a shape being drawn or resized) is finished as the editor's
// own finish does it, kept, or dropped when it has no characters or no
// size. False when the entry could not go in: the message line says why,
// and the command stops there.
bool finish_work_under_way(WorkbookWindow* window);
// Before an emergency save, when the program ends whatever happens: the
// entry under way goes in where it can; one that cannot (a formula that
// does not compile) stays out and the cell stays as it was, and standard
// error names the cell and holds the text typed, so that nothing typed is
// lost unsaid.
void enter_pending_entry_for_rescue(WorkbookWindow* window);
// The activate work of the edit widgets: the arrow keys, Return, Escape and
// F4 end or move an entry. The event may be null (taken as Return).
void edit_field_key(WorkbookWindow* window, XKeyEvent* event);
// Stores the text into the cell as one undoable edit, evaluates, repaints,
// moves the cursor and recalculates the dependants. A formula that does not
// compile rings the bell, shows the parser's message, puts the insertion
// point at the error and keeps the old cell (the entry goes on, mode 2). A
// cell that was protected while the entry was typed is refused with the
// bell and "cell is protected"; the entry goes on as it was.
// Returns 1 when the text was stored.
int commit_cell_entry(WorkbookWindow* window, int sheet, int row, int column, const char* text, XKeyEvent* event,
                      KeySym keysym);
// 1 when the text is a formula whose last non-blank character before the
// insertion point asks for an operand ("=(+-*/^&<>,.|!~?:;"): a cursor key
// then points at a cell instead of ending the entry.
int wants_cell_reference(const char* text, int insertion_point);
// F4: the cell reference before the insertion point goes through the cycle
// B7, $B$7, $B7, B$7, B7.
void cycle_reference_dollars(Widget text_widget);
// Editable, with a visible insertion point and keyboard traversal, or none
// of these.
void set_edit_field_editable(Widget text_widget, int on);
