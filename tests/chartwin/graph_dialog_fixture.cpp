/*
 * Drives the graph dialogs with real pointer and key events. make_editor must run first, because
 * it sets the gw_ that graph() reads. Choosing and typing end by reading the widget back, so an
 * event that went astray fails there. An ASSERT leaves only the helper it stands in, and the
 * calling test goes on unless it checks for fatal failure.
 */
#include "tests/chartwin/graph_dialog_fixture.h"

#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_dialog_parts.h"
#include "chartwin/graph_window.h"
#include "window/motif-util.h"

void GraphDialogTest::make_editor(int kind) {
    gw_ = new_graph_editor_window(window_);
    ASSERT_NE(gw_, nullptr);
    // Session graphs have numbers below zero, and 0 marks an editor that is not in use.
    gw_->graph_number = new_session_graph(book());
    ASSERT_LT(gw_->graph_number, 0);
    set_graph_type_with_defaults(book(), gw_->graph_number, kind);
    open_graph_window(gw_);
    wait_until_viewable(gw_->shell);
    // Cleared last, so that nothing done while setting up counts as a change.
    gw_->modified = 0;
}

int GraphDialogTest::graph() const { return gw_ ? gw_->graph_number : 0; }

void GraphDialogTest::pointer_to_object(Widget object) { point_at(object); }

// One press posts the menu, the pointer moves with the button held, and the release over the entry
// picks it.
void GraphDialogTest::choose(Widget option_menu, Widget entry) {
    ASSERT_NE(entry, nullptr);
    point_at(XmOptionButtonGadget(option_menu));
    button(1, true);
    // The entry's parent is the menu pane, and the pane's parent is the shell that pops up.
    Widget menu_shell = XtParent(XtParent(entry));
    wait_until_viewable(menu_shell);
    // A release within the click time would leave the menu posted.
    settle(static_cast<int>(XtGetMultiClickTime(display_)) + 50);
    point_at(entry);
    button(1, false);
    settle(30);
    ASSERT_EQ(option_menu_choice(option_menu), entry) << XtName(entry);
}

std::string GraphDialogTest::text_of(Widget field) {
    if (XmIsTextField(field)) {
        char* t = XmTextFieldGetString(field);
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }
    return text_widget_string(field);
}

void GraphDialogTest::type_into(Widget field, const std::string& text) {
    if (XmIsTextField(field))
        XmTextFieldSetString(field, const_cast<char*>(""));
    else
        XmTextSetString(field, const_cast<char*>(""));
    click(field);
    focus_on(field);
    // Sent one character at a time, so that a newline can go as the Return key.
    for (char c : text) {
        if (c == '\n')
            key(XK_Return);
        else
            type_text(std::string(1, c));
    }
    ASSERT_EQ(text_of(field), text);
}

void GraphDialogTest::press(Widget dialog, unsigned char which) { click(XmSelectionBoxGetChild(dialog, which)); }
void GraphDialogTest::ok(Widget dialog) { press(dialog, XmDIALOG_OK_BUTTON); }
void GraphDialogTest::apply(Widget dialog) { press(dialog, XmDIALOG_APPLY_BUTTON); }
void GraphDialogTest::cancel(Widget dialog) { press(dialog, XmDIALOG_CANCEL_BUTTON); }

void GraphDialogTest::wait_for(Widget dialog) {
    ASSERT_TRUE(XtIsManaged(dialog));
    // The dialog's parent is its shell, the window that gets mapped.
    wait_until_viewable(XtParent(dialog));
}
