#include "tests/chartwin/graph_dialog_fixture.h"

#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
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
#include "model/qlalloc.h"
#include "window/motif-util.h"

void GraphDialogTest::SetUp() {
    SheetTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
}

void GraphDialogTest::make_editor(int kind) {
    gw_ = static_cast<GraphWindow*>(QLcalloc(1, sizeof(GraphWindow)));
    gw_->owner = window_;
    gw_->graph_number = new_session_graph(book());
    ASSERT_LT(gw_->graph_number, 0);
    set_graph_type_with_defaults(book(), gw_->graph_number, kind);
    gw_->shell = XtVaAppCreateShell("graphEditor", "Qllite4", applicationShellWidgetClass, display_, XmNwidth, 420,
                                    XmNheight, 340, nullptr);
    gw_->form = XtVaCreateManagedWidget("geForm", xmFormWidgetClass, gw_->shell, nullptr);
    gw_->menuBar = XmCreateMenuBar(gw_->form, const_cast<char*>("geMenuBar"), nullptr, 0);
    XtVaSetValues(gw_->menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(gw_->menuBar);
    Widget cascade = nullptr;
    Widget edit = create_cascade_menu(gw_->menuBar, &cascade, "gedit");
    rotate_entry_ = create_push_gadget(edit, "grotateB", nullptr, nullptr);
    gw_->drawingArea = XtVaCreateManagedWidget("geGraphArea", xmDrawingAreaWidgetClass, gw_->form, XmNwidth, 400,
                                               XmNheight, 300, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                               gw_->menuBar, nullptr);
    XtRealizeWidget(gw_->shell);
    wait_until_viewable(gw_->shell);
}

int GraphDialogTest::graph() const { return gw_ ? gw_->graph_number : 0; }

void GraphDialogTest::TearDown() {
    if (gw_) {
        close_graph_dialogs(gw_);
        settle();
        if (gw_->graph_number) delete_graph(book(), gw_->graph_number);
        XtDestroyWidget(gw_->shell);
        settle();
        // The dialog records live as long as their window record.
        for (void* record : {gw_->general_dialog, gw_->x_axis_dialog, gw_->y_axis_dialog, gw_->aux_y_axis_dialog,
                             gw_->z_axis_dialog, gw_->dataset_dialog, gw_->rotation_dialog})
            QLfree(record);
        QLfree(gw_);
        gw_ = nullptr;
    }
    SheetTest::TearDown();
}

void GraphDialogTest::pointer_to_object(Widget object) {
    Widget holder = XtIsWidget(object) ? object : XtParent(object);
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(object, XmNwidth, &width, XmNheight, &height, nullptr);
    if (!XtIsWidget(object)) XtVaGetValues(object, XmNx, &x, XmNy, &y, nullptr);
    pointer_to(holder, x + width / 2, y + height / 2);
}

void GraphDialogTest::click(Widget object) {
    pointer_to_object(object);
    button(1, true);
    button(1, false);
    settle(30);
}

void GraphDialogTest::choose(Widget option_menu, Widget entry) {
    ASSERT_NE(entry, nullptr);
    pointer_to_object(XmOptionButtonGadget(option_menu));
    button(1, true);
    Widget menu_shell = XtParent(XtParent(entry));
    wait_until_viewable(menu_shell);
    // A release within the click time would leave the menu posted.
    settle(static_cast<int>(XtGetMultiClickTime(display_)) + 50);
    pointer_to_object(entry);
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
    pointer_to_object(field);
    set_keyboard_focus(field);
    settle();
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
    wait_until_viewable(XtParent(dialog));
}
