#include "dialogs/editmenu.h"

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

EditMenuRecord* build_edit_menu(WorkbookWindow* window) {
    auto* record = static_cast<EditMenuRecord*>(QLcalloc(1, sizeof(EditMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "edit");
    return record;
}
