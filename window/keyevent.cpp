#include "window/keyevent.h"

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>

#include <bitset>

#include "model/cell.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// The page keys of the Sun keypad.
constexpr KeySym kSunPrior = 0xFFDA;
constexpr KeySym kSunNext = 0xFFE0;

bool is_motion_key(KeySym keysym) {
    return (keysym >= XK_Left && keysym <= XK_Next) || keysym == kSunPrior || keysym == kSunNext;
}

bool is_keypad_key(KeySym keysym) { return keysym >= 0xFF80 && keysym <= 0xFFBD; }

// The keys that type no character: function, cursor, modifier and editing
// keys (0xFD00..0xFFFF) and the vendors' keys (0x10000000 and up). Every
// other keysym is a character of some set (Latin 1..9, Greek, Cyrillic,
// the euro sign, Unicode keysyms), whose text decides what it does.
bool is_function_key(KeySym keysym) { return (keysym >= 0xFD00 && keysym <= 0xFFFF) || keysym >= 0x10000000; }

// Set while a key of an extra view goes to the main window's form.
bool g_forwarding = false;

// The main window's form gets the keys of the extra views, so that the menu
// accelerators work there too. The toolkit may hand such a key on to the
// main view's pane: it stays the extra view's key.
void send_to_main_form(SheetView* view, XEvent* event) {
    WorkbookWindow* window = view->window;
    if (view->number == 0 || !window->mainForm || !XtIsRealized(window->mainForm)) return;
    XEvent copy = *event;
    copy.xkey.window = XtWindow(window->mainForm);
    g_forwarding = true;
    XtDispatchEvent(&copy);
    g_forwarding = false;
}

// Set while a key is handed to the widget that takes the typed text.
bool g_handing_to_typing = false;

// A key typed while text is typed into an edit widget and the user is not
// pointing at cells: it is the text's, wherever the window manager put the
// keyboard (a click on a title bar, Alt+Tab, the pointer moved under a
// manager whose focus follows it). It goes to that widget as if the widget
// had had the keyboard, and the widget gets the keyboard back for the keys
// that follow: nothing is lost and no reference goes in unasked.
void hand_key_to_typing(WorkbookWindow* window, XEvent* event) {
    Widget widget = typing_widget(window);
    if (!widget || !XtIsRealized(widget) || g_handing_to_typing) return;
    set_keyboard_focus(widget);
    XEvent copy = *event;
    copy.xkey.window = XtWindow(widget);
    copy.xkey.subwindow = None;
    g_handing_to_typing = true;
    XtDispatchEvent(&copy);
    g_handing_to_typing = false;
}

// The gate of every key that reaches a pane or a header strip: the view
// whose key it is, or null when the key went to the typed text. While text
// is typed the key is the text's, unless the user points at cells for it
// (a click into a view's cells or strips, a cursor key that asks for a
// reference): then it is the pointed view's. Otherwise it is the active
// view's, whose cursor is drawn, whichever window had the keyboard. The
// pane of the view taking the key gets the keyboard for the keys that
// follow.
SheetView* view_taking_key(SheetView* view, XEvent* event) {
    WorkbookWindow* window = view->window;
    SheetView* taker = window->active_view;
    if (typing_under_way(window)) {
        taker = window->pointing_view;
        if (!taker) {
            hand_key_to_typing(window, event);
            return nullptr;
        }
    }
    if (!taker || taker == view) return view;
    if (event->type == KeyPress) set_keyboard_focus(taker->main_pane.widget);
    return taker;
}

// The keys whose press came to a pane or header strip and whose release is
// still to come, by key code: a release acts only after its own press
// there. The press of a key that went elsewhere (closing a pulldown, a
// dialog or a message, ending an entry in an edit widget, grabbed by the
// window manager) leaves its release nothing to do: one key does one
// thing.
std::bitset<256> g_pressed_in_pane;

void command_key(SheetView* view, XEvent* event, KeySym keysym) {
    WorkbookWindow* window = view->window;
    const unsigned state = event->xkey.state;
    const bool control = (state & ControlMask) != 0;
    const bool meta = (state & Mod1Mask) != 0 && !control;
    switch (keysym) {
    case XK_Tab:
    case XK_ISO_Left_Tab: tab_to_next_cell(window, control ? 1 : 0); break;
    case XK_Escape:
        if (window->entry_mode != ENTRY_READY) cancel_cell_entry(window);
        break;
    case XK_Return:
        // Its release ends the pointing or a waiting copy or move.
        break;
    case XK_Left:
        if (control) page_screen_left(view);
        else if (meta) jump_to_run_end(view, keysym);
        else move_cursor_left(view);
        break;
    case XK_Right:
        if (control) page_screen_right(view);
        else if (meta) jump_to_run_end(view, keysym);
        else move_cursor_right(view);
        break;
    case XK_Up:
        if (control) page_up(view);
        else if (meta) jump_to_run_end(view, keysym);
        else move_cursor_up(view);
        break;
    case XK_Down:
        if (control) page_down(view);
        else if (meta) jump_to_run_end(view, keysym);
        else move_cursor_down(view);
        break;
    case XK_Prior:
    case kSunPrior:
        if (control) go_home(view);
        else page_up(view);
        break;
    case XK_Next:
    case kSunNext:
        if (control) goto_cell(view, MAX_ROWS, 0);
        else page_down(view);
        break;
    case XK_F5:
        if (!window->menuOn) {
            window->menuOn = 1;
            apply_display_options(window->workbook, 0, 1);
        }
        clear_selection(window);
        go_home(view);
        break;
    case XK_Home:
    case XK_F4:
        clear_selection(window);
        go_home(view);
        break;
    default:
        window->entry_mode &= ~static_cast<unsigned>(ENTRY_EXTENDING);
        send_to_main_form(view, event);
        return;
    }
    drain_repeated_motion_keys(event);
}

}  // namespace

void keypad_to_text(KeySym* keysym, char* text) {
    text[0] = text[1] = '\0';
    switch (*keysym) {
    case XK_KP_Multiply: text[0] = '*'; break;
    case XK_KP_Add: text[0] = '+'; break;
    case XK_KP_Subtract: text[0] = '-'; break;
    case XK_KP_Decimal: text[0] = '.'; break;
    case XK_KP_Divide: text[0] = '/'; break;
    case XK_KP_Equal: text[0] = '='; break;
    case XK_KP_Enter:
        *keysym = XK_Return;
        text[0] = '\r';
        break;
    default:
        if (*keysym >= XK_KP_0 && *keysym <= XK_KP_9) text[0] = static_cast<char>('0' + (*keysym - XK_KP_0));
        break;
    }
}

void drain_repeated_motion_keys(XEvent* event) {
    if (!event) return;
    Display* display = event->xany.display;
    XEvent next;
    while (XCheckMaskEvent(display, KeyPressMask | KeyReleaseMask, &next)) {
        if (!is_motion_key(XLookupKeysym(&next.xkey, 0))) {
            XPutBackEvent(display, &next);
            return;
        }
    }
}

void note_key_press(const XEvent* event) {
    if (event && event->type == KeyPress) g_pressed_in_pane.reset(event->xkey.keycode & 0xFF);
}

void handle_sheet_key(SheetView* view, XEvent* event) {
    // A key an extra view handed to the main window for its accelerators
    // was that view's, and handled there.
    if (!view || !event || g_forwarding) return;
    const unsigned keycode = event->xkey.keycode & 0xFF;
    if (event->type == KeyPress) {
        g_pressed_in_pane.set(keycode);
    } else if (event->type == KeyRelease) {
        if (!g_pressed_in_pane.test(keycode)) return;
        g_pressed_in_pane.reset(keycode);
    }
    view = view_taking_key(view, event);
    if (!view) return;
    WorkbookWindow* window = view->window;
    char text[10] = {};
    KeySym keysym = NoSymbol;
    XLookupString(&event->xkey, text, sizeof text - 1, &keysym, nullptr);
    if (event->type == KeyRelease) {
        if (keysym == XK_Return) finish_pointing(window);
        else if (keysym == XK_Escape) {
            if (window->entry_mode != ENTRY_READY) cancel_cell_entry(window);
        } else {
            send_to_main_form(view, event);
        }
        return;
    }
    if (event->type != KeyPress) return;
    const unsigned state = event->xkey.state;
    const bool command = (is_function_key(keysym) && !is_keypad_key(keysym)) || (state & (ControlMask | Mod1Mask));
    if (!command) {
        if (is_keypad_key(keysym)) keypad_to_text(&keysym, text);
        if (!text[0]) return;
        // The key's text is the locale's (a letter beyond ASCII is several
        // bytes in a UTF-8 locale); the set's character is taken, and a
        // character the set cannot hold is refused.
        std::string typed;
        if (!typed_key_text(window->workbook, text, &typed)) return;
        if (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) {
            // The key ends the pointing: the reference pointed at goes in
            // before its character.
            finish_pointing(window);
            if (Widget entry = typing_widget(window)) insert_text_at_cursor(entry, typed.c_str());
        } else if (waiting_for_destination(window)) {
            // The text is the destination of the copy or move, not a new
            // entry into the source cell.
            begin_destination_entry(window, typed.c_str());
        } else {
            begin_cell_entry_with_text(window, typed.c_str(), view->cursor_row, view->cursor_column);
        }
        return;
    }
    if (state & ShiftMask) window->entry_mode |= ENTRY_EXTENDING;
    // Only a motion key's own repeats are dropped: a Shift or Control
    // pressed on its own (before an arrow key, to select) is no move, and
    // the arrow keys queued behind it while the window was busy are the
    // user's.
    if (is_motion_key(keysym)) drain_repeated_motion_keys(event);
    command_key(view, event, keysym);
    window->entry_mode &= ~static_cast<unsigned>(ENTRY_EXTENDING);
}

XEvent* sheet_input_event(SheetView* view, void* call_data) {
    auto* reason = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    if (!view || !reason || !reason->event) return nullptr;
    XEvent* event = reason->event;
    if (event->type == KeyPress || event->type == KeyRelease) {
        handle_sheet_key(view, event);
        return nullptr;
    }
    return event;
}
