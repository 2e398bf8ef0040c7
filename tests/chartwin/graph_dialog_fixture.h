// A graph editor of the main window on the test X server for the graph
// dialogs: a scratch graph of a kind opened in a real editor, its dialogs
// opened through its menu entries, option menus chosen and texts typed
// through the server.
#pragma once
#include "tests/chartwin/graph_fixture.h"

#include <X11/Intrinsic.h>

#include <string>

class GraphDialogTest : public GraphWindows {
  protected:
    // A new editor on a scratch graph of the kind with its defaults, not
    // modified.
    void make_editor(int kind);
    int graph() const;

    // The pointer to the middle of a widget or gadget.
    void pointer_to_object(Widget object);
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
};
