// Program entry, start-up and the event loop.
#pragma once
#include <X11/Intrinsic.h>

#include <csignal>

#include "model/options.h"

struct WorkbookWindow;

// Interrupts received and not yet handled: the SIGINT handler counts them,
// the event loop handles one per step.
extern volatile sig_atomic_t interrupt_count;

// The whole program; main() only calls it.
int qell_main(int argc, char** argv);
char* preparse_command_line(int* argc, char** argv);
// Starts the toolkit with the fallback resources under the class name and
// keeps the application context and the top-level shell.
Widget initialize_toolkit(int* argc, char** argv, const char* class_name);
// Takes the locale from the environment for the character type, where the X
// library supports it (else "C", the no-locale flag set); a multibyte locale
// makes the widgets' default font list a font set.
void set_up_locale();
void build_system_info_text(const char* class_name, const char* version);
const char* system_info_text();
void process_next_event(Display* display);
void run_event_loop(volatile int* stop);
int drain_pending_events(volatile int* stop);
void report_sigint(int signal_number);
void ask_save_or_exit(WorkbookWindow* window);
int report_x_error(Display* display, XErrorEvent* event);
int report_x_io_error(Display* display);
// Reports the X protocol errors the error handler has queued.
void report_pending_x_errors();
void ignore_shell_focus_event(Widget widget, XtPointer client_data, XEvent* event, Boolean* dispatch);
void ignore_shell_structure_event(Widget widget, XtPointer client_data, XEvent* event, Boolean* dispatch);
XtAppContext* app_context_ref();
Widget top_level_shell();
