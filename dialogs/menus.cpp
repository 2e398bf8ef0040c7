#include "dialogs/menus.h"

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// A zeroed record whose first three words are window, pane and cascade.
template <typename Record>
Record* build_menu(WorkbookWindow* window, const char* name) {
    auto* record = static_cast<Record*>(QLcalloc(1, sizeof(Record)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, name);
    return record;
}

}  // namespace

SearchMenuRecord* build_search_menu(WorkbookWindow* window) { return build_menu<SearchMenuRecord>(window, "search"); }
ViewMenuRecord* build_view_menu(WorkbookWindow* window) { return build_menu<ViewMenuRecord>(window, "view"); }
ToolsMenuRecord* build_tools_menu(WorkbookWindow* window) { return build_menu<ToolsMenuRecord>(window, "tool"); }
OptionsMenuRecord* build_options_menu(WorkbookWindow* window) {
    return build_menu<OptionsMenuRecord>(window, "options");
}
