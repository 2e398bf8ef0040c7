// The message line of a main window: a read-only text field whose whole
// text can be read. A click puts the keyboard focus into it (it takes none
// otherwise, so that it is never the first field of the window nor a stop
// of Tab), and the keys Home, End and the arrows then move through its
// text; the mouse wheel scrolls it sideways; when the line is too narrow
// for its text, its tip (on the pointer resting on it, or the help key)
// shows the whole text.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

struct WorkbookWindow;

// Adds the pointer, focus and tip handling to the window's message line.
void prepare_message_line(WorkbookWindow* window);
// Whether the message line shows its whole text (it does when it is not
// shown at all).
bool message_line_fits(WorkbookWindow* window);
// The message line's whole text, as its tip shows it.
std::string message_line_text(WorkbookWindow* window);
