// Motif utility layer: the helpers every window module builds on.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

struct WorkbookWindow;

// The drawing resources of one kind of header or area; a main window holds
// four of them (border buttons, highlighted buttons, data area, title buttons).
// Pixmaps that a widget does not have hold XmUNSPECIFIED_PIXMAP.
struct GcSet {
    Pixel foreground;
    Pixel background;
    Pixel bottom_shadow;
    Pixel top_shadow;
    Pixmap bottom_shadow_pixmap;
    Pixmap top_shadow_pixmap;
    Pixmap background_pixmap;
    XFontStruct* font;    // set by the main window
    GC text_gc;           // foreground, background and font
    GC top_shadow_gc;
    GC bottom_shadow_gc;
    GC fill_gc;           // background on the foreground
    GC highlight_gc;      // rubber-band drawing
    GC plain_gc;          // foreground and background, no font
    GC grid_gc;           // data set only
    GC selection_gc;      // data set only
    GC cursor_gc;         // data set only
};

void ring_bell();
// Replaces the whole message line of the window.
void set_message_line(WorkbookWindow* window, const char* text);
// Shows the window's message dialog with the text; dialog_type is a Motif
// dialog type (XmDIALOG_ERROR, XmDIALOG_WARNING, ...).
void show_message_dialog(WorkbookWindow* window, const char* text, int dialog_type);
// The text and a newline on standard error.
void print_message_to_stderr(const char* text);
// Reserved destination of the error reporter; does nothing.
void extra_report_hook(WorkbookWindow* window, const char* text);
// Size of the buffer make_default_sheet_name writes into.
constexpr int SHEET_NAME_BUFFER_SIZE = 256;

// Default name of a new sheet by the workbook's sheet naming mode: the
// first name not yet used from number start (the sheet count for 0) on.
// The buffer holds SHEET_NAME_BUFFER_SIZE bytes; longer names are cut.
char* make_default_sheet_name(int workbook, char* buffer, int start);
// Refreshes the sheet tabs of every view of the workbook.
void update_sheet_tabs(int workbook, int first, int count);

// Title and icon name of a shell.
void set_shell_title(Widget shell, const char* text);
// One compound string of the lines of the text (lines end at a newline, a
// carriage return or the end); the caller frees it with XmStringFree.
XmString text_to_compound_string(const char* text);
