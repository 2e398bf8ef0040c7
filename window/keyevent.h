// Keyboard input of the sheet panes: a command key (a function key, or any
// key with Control or Mod1) moves the cursor by the command table; any
// other key is text that starts or continues a cell entry.
#pragma once
#include <X11/Xlib.h>

struct SheetView;

// A key press or release in a pane or header strip of the view. A release
// whose press did not come to a pane or strip is dropped.
void handle_sheet_key(SheetView* view, XEvent* event);
// Called with every key press from the server before it is dispatched:
// forgets an earlier press of the same key, so that a release counts only
// for a press the panes saw.
void note_key_press(const XEvent* event);
// The event of a pane's or header strip's input callback: a key goes to
// handle_sheet_key and gives null, any other event is returned.
XEvent* sheet_input_event(SheetView* view, void* call_data);
// Takes the queued key events of motion keys (arrows, Prior, Next and the
// Sun keypad's two page keys) off the queue, up to the first other key
// event, so that auto-repeat never piles moves up behind slow repaints.
void drain_repeated_motion_keys(XEvent* event);
// The text of a keypad key ("*", "+", "-", ".", "/", the digits, "="); the
// keypad Enter becomes Return with a carriage return; any other keypad key
// gives the empty text. The buffer holds at least 2 bytes.
void keypad_to_text(KeySym* keysym, char* text);
