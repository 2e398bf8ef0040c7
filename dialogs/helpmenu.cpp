/*
 * Hangs a pulldown on the window's menu bar and hands its record to the caller.
 */
#include "dialogs/helpmenu.h"

#include <Xm/RowColumn.h>

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

HelpMenuRecord* build_help_menu(WorkbookWindow* window) {
    auto* record = static_cast<HelpMenuRecord*>(QLcalloc(1, sizeof(HelpMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "help");
    // The call above has filled in record->cascade, so it must come first.
    XtVaSetValues(window->menuBar, XmNmenuHelpWidget, record->cascade, nullptr);
    return record;
}

void show_help_topic(WorkbookWindow*, const char*) {}
