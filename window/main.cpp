#include "window/main.h"

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>

#include "chartwin/graph_window.h"
#include "dialogs/filemenu.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "window/settings_reader.h"
#include "window/cutpaste.h"
#include "window/edit.h"
#include "window/fallback_resources.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/overlay_editor.h"
#include "window/repaint.h"
#include "window/motif-util.h"
#include "window/splash.h"
#include "window/sun_keyboard.h"
#include "window/sysinfo.h"
#include "window/view.h"
#include "window/widget_text.h"

volatile sig_atomic_t interrupt_count = 0;

namespace {

constexpr int SYSTEM_INFO_LIMIT = 240;

XtAppContext g_app_context = nullptr;
Widget g_top_level = nullptr;
int g_verbose = 0;
int g_start_sheet = -1;
WorkbookWindow* g_main_window = nullptr;
char g_system_info[SYSTEM_INFO_LIMIT + 1] = "(nil)";
char g_default_class[] = "Qllite4";

// X protocol errors wait here until the event loop reports them: the error
// handler itself must not talk to the server, which the message line, the
// bell and the message dialog all do.
constexpr int X_ERROR_QUEUE_SIZE = 16;
constexpr int X_ERROR_TEXT_SIZE = 256;
char g_x_errors[X_ERROR_QUEUE_SIZE][X_ERROR_TEXT_SIZE];
int g_x_error_count = 0;

// Lowers the interrupt count with SIGINT held off, so that an interrupt
// arriving meanwhile is not lost.
void take_one_interrupt() {
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &previous);
    interrupt_count = interrupt_count - 1;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The signals reach the event loop through the toolkit's signal callbacks
// (XtNoticeSignal is safe in a handler); a byte written to a pipe the loop
// watches wakes a loop that was about to wait when the signal came.
XtSignalId g_interrupt_signal = 0;
XtSignalId g_ending_signal = 0;
int g_wake_pipe[2] = {-1, -1};
// SIGTERM or SIGHUP received and not yet acted on; 0 when none.
volatile sig_atomic_t g_ending = 0;
// The crash save was tried once already.
volatile sig_atomic_t g_crash_save_tried = 0;

void install_handler(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

void install_sigint_handler() { install_handler(SIGINT, report_sigint, SA_RESTART); }

void wake_event_loop() {
    if (g_wake_pipe[1] < 0) return;
    const char byte = 0;
    ssize_t written = write(g_wake_pipe[1], &byte, 1);
    (void)written;
}

void write_to_stderr(const char* text) {
    ssize_t written = write(STDERR_FILENO, text, strlen(text));
    (void)written;
}

// Ends the program by the signal itself, so that whoever started it sees
// which signal ended it.
[[noreturn]] void end_by_signal(int signal_number) {
    install_handler(signal_number, SIG_DFL, 0);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

// Inside a handler of a signal that ends the program at once: the work is
// saved once, by a child process of its own (the parent's memory may be in
// any state, and nothing but async-signal-safe calls is made here), then
// the program ends with the signal.
void save_in_child_and_end(int signal_number) {
    if (!g_crash_save_tried && g_main_window) {
        g_crash_save_tried = 1;
        const int workbook = g_main_window->workbook;
        const pid_t child = _Fork();
        if (child == 0) {
            // A save that hangs on a lock the parent held is given up.
            alarm(30);
            save_emergency_file(workbook);
            _exit(0);
        }
        if (child > 0) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    end_by_signal(signal_number);
}

void report_crash_signal(int signal_number) {
    const int saved_errno = errno;
    save_in_child_and_end(signal_number);
    errno = saved_errno;
}

// SIGTERM and SIGHUP: the loop saves the work and ends; a second such signal
// before the loop could act saves at once in a child and ends.
void report_ending_signal(int signal_number) {
    const int saved_errno = errno;
    if (g_ending) save_in_child_and_end(signal_number);
    g_ending = signal_number;
    write_to_stderr(signal_number == SIGHUP ? "received SIGHUP signal ...\n" : "received SIGTERM signal ...\n");
    XtNoticeSignal(g_ending_signal);
    wake_event_loop();
    errno = saved_errno;
}

// The loop's side of an interrupt: one question (or the end) per interrupt.
void handle_interrupt(XtPointer, XtSignalId* id) {
    if (interrupt_count <= 0) return;
    ask_save_or_exit(g_main_window);
    take_one_interrupt();
    if (interrupt_count > 0) XtNoticeSignal(*id);
}

// Before the emergency save of an end the program cannot refuse: what the
// window holds beside the workbook goes into it where it can (the entry
// under way, the overlay being edited, the graphs of editors with unsaved
// changes), and standard error says what could not and what was added.
// Once only: a fatal error on the way saves what the workbook holds.
void gather_work_for_rescue(WorkbookWindow* window) {
    static bool gathering = false;
    if (!window || gathering) return;
    gathering = true;
    enter_pending_entry_for_rescue(window);
    finish_overlay_editing(window);
    rescue_graph_edits(window);
}

void handle_ending_signal(XtPointer, XtSignalId*) {
    const int signal_number = g_ending;
    if (!signal_number) return;
    if (g_main_window) {
        gather_work_for_rescue(g_main_window);
        save_emergency_file(g_main_window->workbook);
    }
    end_by_signal(signal_number);
}

void drain_wake_pipe(XtPointer, int* fd, XtInputId*) {
    char bytes[64];
    while (read(*fd, bytes, sizeof bytes) > 0) {
    }
}

void install_signal_handlers() {
    g_interrupt_signal = XtAppAddSignal(g_app_context, handle_interrupt, nullptr);
    g_ending_signal = XtAppAddSignal(g_app_context, handle_ending_signal, nullptr);
    if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
        XtAppAddInput(g_app_context, g_wake_pipe[0], reinterpret_cast<XtPointer>(XtInputReadMask), drain_wake_pipe,
                      nullptr);
    else
        g_wake_pipe[0] = g_wake_pipe[1] = -1;
    install_sigint_handler();
    install_handler(SIGTERM, report_ending_signal, SA_RESTART);
    install_handler(SIGHUP, report_ending_signal, SA_RESTART);
    // Tried once: a second fault inside the handler takes the default action.
    for (int signal_number : {SIGSEGV, SIGBUS, SIGQUIT})
        install_handler(signal_number, report_crash_signal, SA_RESETHAND);
}

XtErrorMsgHandler g_previous_warning_handler = nullptr;

void drop_missing_charset_warning(String name, String type, String warning_class, String text, String* parameters,
                                  Cardinal* count) {
    if (name && strcmp(name, "missingCharsetList") == 0) return;
    if (g_previous_warning_handler)
        g_previous_warning_handler(name, type, warning_class, text, parameters, count);
}

// In a multibyte locale (UTF-8) the widgets hold the locale's text, which a
// single 8-bit font cannot draw: the font lists of the widgets (the
// default one of the text fields and labels, and the sheet tabs' own) name
// font sets instead, which draw it through the locale's converter. A list
// naming its own tags or sets is left as it is.
void use_font_set_for_font_list(const char* name_path, const char* class_path, const char* specifier) {
    Display* display = XtDisplay(g_top_level);
    XrmDatabase database = XtDatabase(display);
    String name = nullptr, class_name = nullptr;
    XtGetApplicationNameAndClass(display, &name, &class_name);
    if (!database || !name || !class_name) return;
    const std::string resource = std::string(name) + "." + name_path;
    const std::string resource_class = std::string(class_name) + "." + class_path;
    char* type = nullptr;
    XrmValue value = {};
    if (!XrmGetResource(database, resource.c_str(), resource_class.c_str(), &type, &value) || !value.addr) return;
    const std::string list(value.addr, value.size > 0 && value.addr[value.size - 1] == '\0' ? value.size - 1
                                                                                          : value.size);
    if (list.empty() || list.find_first_of(":=,;") != std::string::npos) return;
    const std::string font_set = list + ":";
    XrmPutStringResource(&database, specifier, font_set.c_str());
    // The toolkit warns of every character set of the locale that no font
    // on the server covers (the CJK sets of a UTF-8 locale, as a rule);
    // those characters are simply not drawn. The list is converted once
    // here with that warning dropped, and the widgets get the kept result.
    const XtErrorMsgHandler previous = XtAppSetWarningMsgHandler(g_app_context, drop_missing_charset_warning);
    g_previous_warning_handler = previous;
    XrmValue from = {static_cast<unsigned>(font_set.size() + 1), const_cast<char*>(font_set.c_str())};
    XmFontList converted = nullptr;
    XrmValue to = {sizeof converted, reinterpret_cast<XPointer>(&converted)};
    XtConvertAndStore(g_top_level, XmRString, &from, XmRFontList, &to);
    XtAppSetWarningMsgHandler(g_app_context, previous);
    g_previous_warning_handler = nullptr;
}

void use_font_sets_for_widgets() {
    if (MB_CUR_MAX <= 1 || !g_top_level) return;
    use_font_set_for_font_list("fontList", "FontList", "*fontList");
    use_font_set_for_font_list("tabArea.fontList", "QlwTabs.FontList", "*tabArea.fontList");
}

}  // namespace

void set_up_locale() {
    XtSetLanguageProc(g_app_context, nullptr, nullptr);
    setlocale(LC_ALL, "");
    if (!setlocale(LC_CTYPE, "")) {
        if (g_verbose) fputs("Warning : setlocale () failed!\n", stderr);
        set_locale_disabled(1);
        setlocale(LC_CTYPE, "C");
        note_locale_encoding();
        return;
    }
    if (!XSupportsLocale()) {
        if (g_verbose) fputs("Warning : X does not support this locale\n", stderr);
        set_locale_disabled(1);
        setlocale(LC_CTYPE, "C");
        note_locale_encoding();
        return;
    }
    if (!XSetLocaleModifiers("") && g_verbose) fputs("Warning : cannot set locale modifiers.\n", stderr);
    // The edges convert to and from this encoding from now on, whatever
    // the file code does to the locale for a while.
    note_locale_encoding();
    use_font_sets_for_widgets();
    refuse_unmappable_typing(XtDisplay(g_top_level));
}

namespace {

// The workbook of the main window; 0 before there is one.
int main_workbook() { return g_main_window ? g_main_window->workbook : 0; }

Time event_time(const XEvent& event) {
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            return event.xkey.time;
        case ButtonPress:
        case ButtonRelease:
            return event.xbutton.time;
        case MotionNotify:
            return event.xmotion.time;
        default:
            return CurrentTime;
    }
}

}  // namespace

char* preparse_command_line(int* argc, char** argv) {
    char* class_name = g_default_class;
    g_verbose = 0;
    if (getenv("QELL_NOLOCALE")) set_locale_disabled(1);
    int i = 1;
    while (i < *argc) {
        const char* word = argv[i];
        int consumed = 0;
        bool has_next = i + 1 < *argc;
        if (strcmp(word, "-class") == 0) {
            if (has_next) {
                class_name = argv[i + 1];
                consumed = 2;
            }
        } else if (strcmp(word, "-verbose") == 0) {
            g_verbose = 1;
            consumed = 1;
        } else if (strcmp(word, "-nolocale") == 0) {
            set_locale_disabled(1);
            consumed = 1;
        } else if (strcmp(word, "-version") == 0 || strcmp(word, "-v") == 0) {
            print_version(*argc - i, argv + i);
        } else if (strcmp(word, "-help") == 0 || strcmp(word, "-h") == 0) {
            print_usage(*argc - i, argv + i);
        } else if (strcmp(word, "-sheet") == 0) {
            if (has_next) {
                g_start_sheet = static_cast<int>(strtol(argv[i + 1], nullptr, 10));
                consumed = 2;
            }
        }
        if (consumed == 0) {
            ++i;
            continue;
        }
        // Remove the consumed words, the terminating null entry included.
        memmove(argv + i, argv + i + consumed, sizeof(char*) * static_cast<size_t>(*argc - i - consumed + 1));
        *argc -= consumed;
    }
    return class_name;
}

Widget initialize_toolkit(int* argc, char** argv, const char* class_name) {
    install_window_view_services();
    g_top_level = XtOpenApplication(&g_app_context, class_name, nullptr, 0, argc, argv,
                                    const_cast<String*>(fallback_resources), applicationShellWidgetClass,
                                    nullptr, 0);
    // Dialog fields take no control characters, whatever the locale.
    if (g_top_level) refuse_control_typing(XtDisplay(g_top_level));
    return g_top_level;
}

void build_system_info_text(const char* class_name, const char* version) {
    struct utsname system;
    bool have_system = uname(&system) == 0;
    int length = have_system ? snprintf(nullptr, 0, "%s (version %s) %s %s %s", class_name, version,
                                        system.sysname, system.release, system.machine)
                             : snprintf(nullptr, 0, "%s (version %s)", class_name, version);
    if (length < 0) return;
    auto* text = static_cast<char*>(QLmalloc(static_cast<size_t>(length) + 1));
    if (have_system)
        snprintf(text, static_cast<size_t>(length) + 1, "%s (version %s) %s %s %s", class_name, version,
                 system.sysname, system.release, system.machine);
    else
        snprintf(text, static_cast<size_t>(length) + 1, "%s (version %s)", class_name, version);
    snprintf(g_system_info, sizeof g_system_info, "%s", text);
    QLfree(text);
}

const char* system_info_text() { return g_system_info; }

void process_next_event(Display* display) {
    report_pending_x_errors();

    XEvent event;
    XtAppNextEvent(g_app_context, &event);
    report_pending_x_errors();
    if (splash_takes_event(&event)) return;

    WorkbookWindow* window = g_main_window;
    bool key = event.type == KeyPress || event.type == KeyRelease;
    if (window && (key || event.type == ButtonPress || event.type == ButtonRelease || event.type == MotionNotify))
        window->last_event_time = event_time(event);

    if (key && settings_record()->sunKeyboard && (event.xkey.state & Mod3Mask) && window && window->mainWindow)
        remap_sun_keys(&event.xkey, XtWindow(window->mainWindow));

    // The window clicked in has the active view (a click into the edit line
    // below edits its cursor cell).
    follow_input_to_view(&event);
    note_key_press(&event);

    if (window && window->entry_mode == ENTRY_READY) {
        if (event.type == ButtonPress && window->editText && event.xbutton.window == XtWindow(window->editText))
            begin_cell_edit(window, EDIT_KEEP_INSERTION_POINT, 1);
        if (event.type == KeyPress) {
            // Input-method keys start editing so that composed text goes into an edit widget.
            KeySym keysym = XLookupKeysym(&event.xkey, 0);
            if (keysym == XK_Multi_key || keysym == XK_Kanji || keysym == XK_Mode_switch)
                begin_cell_edit(window, EDIT_KEEP_INSERTION_POINT, window->editLineOn);
        }
    }
    // Alt and a menu bar mnemonic open the pulldown, wherever the keyboard
    // focus is in the main window. The release of that key is the posting
    // key's own and would close the pulldown again: it is dropped.
    static unsigned posting_keycode = 0;
    if (event.type == KeyPress && post_menu_by_mnemonic(&event.xkey)) {
        posting_keycode = event.xkey.keycode;
        return;
    }
    if (event.type == KeyRelease && posting_keycode && event.xkey.keycode == posting_keycode) {
        posting_keycode = 0;
        return;
    }
    if (event.type == KeyPress) posting_keycode = 0;
    (void)display;
    XtDispatchEvent(&event);
    input_dispatched(&event);
}

void run_event_loop(volatile int* stop) {
    Display* display = XtDisplay(g_top_level);
    while (*stop == 0) process_next_event(display);
}

int drain_pending_events(volatile int* stop) {
    Display* display = XtDisplay(g_top_level);
    XtInputMask pending = 0;
    while ((pending = XtAppPending(g_app_context)) != 0 && *stop == 0) {
        if (pending & XtIMXEvent) {
            process_next_event(display);
        } else {
            // Only time-outs or inputs are due: run them without waiting for
            // an X event that may never come.
            XtAppProcessEvent(g_app_context, pending);
        }
    }
    return static_cast<int>(pending);
}

void report_sigint(int) {
    int saved_errno = errno;
    interrupt_count = interrupt_count + 1;
    write_to_stderr("received SIGINT signal ...\n");
    install_sigint_handler();
    if (g_interrupt_signal) XtNoticeSignal(g_interrupt_signal);
    wake_event_loop();
    errno = saved_errno;
}

void ask_save_or_exit(WorkbookWindow* window) {
    // The entry under way and the overlay being edited are changes to ask
    // about; an entry that cannot go into its cell keeps the program
    // running, the message line saying why.
    if (window && !finish_work_under_way(window)) return;
    const Workbook* book = window ? workbook_by_number(window->workbook) : nullptr;
    if (window && (graph_editors_modified(window) || (book && book->modified))) {
        window->pending_file_action = PENDING_QUIT;
        ask_save_or_discard(window);
        return;
    }
    exit(1);
}

int report_x_error(Display* display, XErrorEvent* event) {
    char error_text[81];
    XGetErrorText(display, event->error_code, error_text, sizeof error_text);
    if (g_x_error_count < X_ERROR_QUEUE_SIZE) {
        snprintf(g_x_errors[g_x_error_count++], X_ERROR_TEXT_SIZE,
                 "%s (major op = %02x, minor op = %02x, serial = %u)", error_text, event->request_code,
                 event->minor_code, static_cast<unsigned>(event->serial));
    }
    return 0;
}

void report_pending_x_errors() {
    // Taken out of the queue first: a report may itself cause further errors.
    while (g_x_error_count > 0) {
        char text[X_ERROR_TEXT_SIZE];
        memcpy(text, g_x_errors[0], sizeof text);
        --g_x_error_count;
        memmove(g_x_errors[0], g_x_errors[1], sizeof g_x_errors[0] * static_cast<size_t>(g_x_error_count));
        report_error(main_workbook(), 50, REPORT_STDERR | REPORT_MESSAGE_LINE | REPORT_HOOK | REPORT_DIALOG, "",
                     X_ERROR, text);
    }
}

// The lost connection is fatal: the main window's workbook, whatever its
// number (a file opened replaces the first workbook), is saved first, with
// the work under way in the window (nothing more reaches the lost server).
int report_x_io_error(Display*) {
    gather_work_for_rescue(g_main_window);
    report_error(main_workbook(), 0, REPORT_STDERR | REPORT_MESSAGE_LINE | REPORT_HOOK | REPORT_DIALOG, "",
                 FATAL_X_ERROR, "");
    exit(255);
}

void ignore_shell_focus_event(Widget, XtPointer, XEvent*, Boolean*) {}
void ignore_shell_structure_event(Widget, XtPointer, XEvent*, Boolean*) {}

XtAppContext* app_context_ref() { return &g_app_context; }
Widget top_level_shell() { return g_top_level; }

int qell_main(int argc, char** argv) {
    set_program_name(argv[0]);
    char* class_name = preparse_command_line(&argc, argv);
    if (g_verbose) fprintf(stderr, "Class name = %s\n", class_name);

    initialize_toolkit(&argc, argv, class_name);
    Display* display = XtDisplay(g_top_level);
    read_settings();
    if (!read_system_info()) {
        fputs("Oops ... cannot find CPU information.\nPlease contact BWK technical support.\n", stderr);
        exit(1);
    }
    show_splash_screen(g_top_level);
    build_system_info_text(class_name, QELL_VERSION);
    if (!locale_disabled()) set_up_locale();
    intern_clipboard_atoms(display);
    install_float_exception_trap();
    char* file_name = parse_command_line(argc, argv);

    g_main_window = create_workbook_window(file_name, g_start_sheet, class_name);
    if (!g_main_window) exit(1);

    install_signal_handlers();
    XSetErrorHandler(report_x_error);
    XSetIOErrorHandler(report_x_io_error);

    // The version line, unless the file named on the command line left a
    // message there (what it read otherwise than the file holds, a report).
    char banner[64];
    snprintf(banner, sizeof banner, "%s Version %s", QELL_EDITION, QELL_VERSION);
    if (!g_main_window->messageText || widget_text(g_main_window->messageText).empty())
        set_message_line(g_main_window, banner);

    XtAddEventHandler(g_main_window->shell, FocusChangeMask, False, ignore_shell_focus_event, g_main_window);
    XtAddEventHandler(g_main_window->shell, StructureNotifyMask, False, ignore_shell_structure_event,
                      g_main_window);

    static volatile int never_stop = 0;
    run_event_loop(&never_stop);
    return 0;
}
