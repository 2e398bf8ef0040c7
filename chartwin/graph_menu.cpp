#include "chartwin/graph_menu.h"

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>

#include "model/qlalloc.h"
#include "window/mainform.h"

GraphMenuRecord* create_graph_menu(WorkbookWindow* window) {
    auto* record = static_cast<GraphMenuRecord*>(QLcalloc(1, sizeof(GraphMenuRecord)));
    record->window = window;
    record->pane = XmCreatePulldownMenu(window->menuBar, const_cast<char*>("graph"), nullptr, 0);
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, record->pane);
    record->cascade = XmCreateCascadeButton(window->menuBar, const_cast<char*>("graphB"), args, 1);
    XtManageChild(record->cascade);
    return record;
}
