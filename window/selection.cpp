#include "window/selection.h"

#include "window/mainform.h"

void clear_selection(WorkbookWindow* window) {
    if (!window) return;
    window->selection_active = 0;
}
