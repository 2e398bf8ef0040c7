#include "window/message_line.h"

#include <Xm/TextF.h>

#include <algorithm>

#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/toolbar.h"
#include "window/widget_text.h"

namespace {

// Characters one turn of the mouse wheel scrolls the line by.
constexpr XmTextPosition WHEEL_STEP = 8;

// The line takes the keyboard focus (and shows where the keys act) only
// between a click into it and its losing the focus again.
void allow_focus(Widget line, bool on) {
    XtVaSetValues(line, XmNtraversalOn, on ? True : False, XmNcursorPositionVisible, on ? True : False, nullptr);
}

// The line and its pending time-out that takes the focus back, freed with it.
struct LineFocus {
    Widget line;
    XtIntervalId timer;
};

void end_focus_later(XtPointer client_data, XtIntervalId*) {
    auto* focus = static_cast<LineFocus*>(client_data);
    focus->timer = 0;
    allow_focus(focus->line, false);
}

// Taken back once the focus has gone: not inside the focus change itself,
// which Motif is still carrying out.
void focus_lost(Widget line, XtPointer client_data, XtPointer) {
    auto* focus = static_cast<LineFocus*>(client_data);
    if (focus->timer) return;
    focus->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(line), 0, end_focus_later, focus);
}

void line_destroyed(Widget, XtPointer client_data, XtPointer) {
    auto* focus = static_cast<LineFocus*>(client_data);
    if (focus->timer) XtRemoveTimeOut(focus->timer);
    delete focus;
}

// The character positions at the line's left and right edges.
void visible_positions(Widget line, XmTextPosition* left, XmTextPosition* right) {
    Dimension width = 0, height = 0, margin = 0, shadow = 0, highlight = 0;
    XtVaGetValues(line, XmNwidth, &width, XmNheight, &height, XmNmarginWidth, &margin, XmNshadowThickness, &shadow,
                  XmNhighlightThickness, &highlight, nullptr);
    const Position inset = static_cast<Position>(margin + shadow + highlight);
    const Position middle = static_cast<Position>(height / 2);
    *left = XmTextFieldXYToPos(line, inset, middle);
    *right = XmTextFieldXYToPos(line, static_cast<Position>(std::max<int>(inset, width - inset - 1)), middle);
}

// Runs before the field's own translations: a click may give it the focus
// (its grab-focus then puts the insertion point where it was clicked); the
// wheel moves the text sideways.
void line_pressed(Widget line, XtPointer, XEvent* event, Boolean* dispatch) {
    if (!event || event->type != ButtonPress) return;
    const unsigned int button = event->xbutton.button;
    if (button == Button1) {
        allow_focus(line, true);
        return;
    }
    const bool left = button == Button4 || button == 6;
    const bool right = button == Button5 || button == 7;
    if (!left && !right) return;
    *dispatch = False;
    XmTextPosition first = 0, last = 0;
    visible_positions(line, &first, &last);
    const XmTextPosition end = XmTextFieldGetLastPosition(line);
    const XmTextPosition target = left ? std::max<XmTextPosition>(0, first - WHEEL_STEP)
                                       : std::min<XmTextPosition>(end, last + WHEEL_STEP);
    XmTextFieldSetInsertionPosition(line, target);
    XmTextFieldShowPosition(line, target);
}

// The tip shows itself only when there is more text than the line shows.
void line_entered(Widget line, XtPointer client_data, XEvent* event, Boolean* dispatch) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (message_line_fits(window)) return;
    tool_tip_enter(line, client_data, event, dispatch);
}

}  // namespace

void prepare_message_line(WorkbookWindow* window) {
    Widget line = window ? window->messageText : nullptr;
    if (!line) return;
    XtInsertEventHandler(line, ButtonPressMask, False, line_pressed, window, XtListHead);
    auto* focus = new LineFocus{line, 0};
    XtAddCallback(line, XmNlosingFocusCallback, focus_lost, focus);
    XtAddCallback(line, XmNdestroyCallback, line_destroyed, focus);
    XtAddEventHandler(line, EnterWindowMask, False, line_entered, window);
    XtAddEventHandler(line, LeaveWindowMask, False, tool_tip_leave, window);
}

std::string message_line_text(WorkbookWindow* window) {
    return window && window->messageText ? widget_text(window->messageText) : std::string();
}

bool message_line_fits(WorkbookWindow* window) {
    Widget line = window ? window->messageText : nullptr;
    if (!line || !XtIsManaged(line)) return true;
    Dimension width = 0, margin = 0, shadow = 0, highlight = 0;
    XmRenderTable table = nullptr;
    XtVaGetValues(line, XmNwidth, &width, XmNmarginWidth, &margin, XmNshadowThickness, &shadow,
                  XmNhighlightThickness, &highlight, XmNrenderTable, &table, nullptr);
    const int room = static_cast<int>(width) - 2 * (margin + shadow + highlight);
    return text_width_in(table, message_line_text(window)) <= room;
}
