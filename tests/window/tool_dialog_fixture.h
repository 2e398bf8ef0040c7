// A drawn main window for the tool dialogs (goal seek, named ranges, the
// prompts): their texts typed, their own buttons pressed, reports only
// recorded, cells and formulas put into the workbook.
#pragma once
#include "tests/window/sheet_fixture.h"

#include <Xm/PushBG.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include <string>

#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "window/selection.h"

class ToolDialogTest : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        SheetTest::TearDown();
    }
    // A dialog button pressed as a click presses it: its own activation.
    void press(Widget dialog, unsigned char which) {
        Widget button = XmSelectionBoxGetChild(dialog, which);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(XtIsSensitive(button)) << XtName(button) << " is greyed";
        set_quiet_error_reporting(1);
        XButtonEvent event = {};
        event.type = ButtonRelease;
        event.display = display_;
        event.window = XtWindowOfObject(button);
        if (XmIsGadget(button)) {
            XmPushButtonCallbackStruct activate = {};
            activate.reason = XmCR_ACTIVATE;
            activate.event = reinterpret_cast<XEvent*>(&event);
            XtCallCallbacks(button, XmNactivateCallback, &activate);
        } else {
            XtCallActionProc(button, "ArmAndActivate", reinterpret_cast<XEvent*>(&event), nullptr, 0);
        }
        settle();
    }
    void ok(Widget dialog) { press(dialog, XmDIALOG_OK_BUTTON); }
    void apply(Widget dialog) { press(dialog, XmDIALOG_APPLY_BUTTON); }
    void cancel(Widget dialog) { press(dialog, XmDIALOG_CANCEL_BUTTON); }
    // A menu entry (a gadget) chosen.
    void choose(Widget entry) {
        XmPushButtonCallbackStruct activate = {};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(entry, XmNactivateCallback, &activate);
        settle();
    }
    static Widget text_field(Widget dialog) { return XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT); }
    static void type(Widget field, const std::string& text) {
        XmTextFieldSetString(field, const_cast<char*>(text.c_str()));
    }
    static std::string text(Widget field) {
        char* t = XmTextFieldGetString(field);
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }
    // The range field's window shown, the cells selected, then a middle
    // click in the field through the server.
    void middle_click(Widget dialog, Widget field, int sheet, int row1, int column1, int row2, int column2) {
        wait_until_viewable(dialog);
        select_range(window_, sheet, row1, column1, sheet, row2, column2);
        settle();
        pointer_to(field, 4, 4);
        button(2, true);
        button(2, false);
        settle(50);
    }
    std::string message_line() { return text(window_->messageText); }
    // Reports since the last press: the message number, 0 for none.
    int reported() { return error_was_reported() ? last_reported_message() : 0; }
    void formula(int row, int column, const char* text) {
        ASSERT_EQ(set_cell_formula(book(), 1, row, column, 1, text, nullptr, nullptr), 1) << text;
        recalc_now(book());
    }
    double value(int row, int column) {
        CellValue v;
        CellRecord* cell = get_cell_value(book(), 1, row, column, &v);
        return cell && v.form == VALUE_NUMBER ? v.number : -1e99;
    }
    // The help file of the source tree, whose topics every Help button names.
    void use_source_help_file() { window_->help_file = const_cast<char*>(QELL_SOURCE_DIR "/help/qllite4-help.html"); }
};
