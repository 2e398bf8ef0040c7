// A graph editor record on the test X server for the graph dialogs: its own
// application shell, form, drawing area and a menu bar whose Edit pulldown
// has the Rotate entry, showing a scratch graph of the main window's
// workbook; and the pointer and keyboard helpers that drive the dialogs
// through the server.
#pragma once
#include "tests/window/sheet_fixture.h"

#include <X11/Intrinsic.h>

#include <string>

struct GraphWindow;

class GraphDialogTest : public SheetTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A scratch graph of the kind with the window's defaults, shown by a
    // mapped editor record.
    void make_editor(int kind);
    int graph() const;

    // The pointer to the middle of a widget or gadget; a click of button 1
    // on it.
    void pointer_to_object(Widget object);
    void click(Widget object);
    // The entry chosen from the option menu with the pointer.
    void choose(Widget option_menu, Widget entry);
    // The field's text replaced by the text typed on the keyboard (a text
    // field or a multi-line text; "\n" is the Return key).
    void type_into(Widget field, const std::string& text);
    std::string text_of(Widget field);
    void press(Widget dialog, unsigned char which);
    void ok(Widget dialog);
    void apply(Widget dialog);
    void cancel(Widget dialog);
    void wait_for(Widget dialog);

    GraphWindow* gw_ = nullptr;
    Widget rotate_entry_ = nullptr;
};
