#include "dialogs/formatmenu.h"

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

FormatMenuRecord* build_format_menu(WorkbookWindow* window) {
    auto* record = static_cast<FormatMenuRecord*>(QLcalloc(1, sizeof(FormatMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "format");
    return record;
}

FormatPopupRecord* build_format_popup(SheetView*) { return nullptr; }
