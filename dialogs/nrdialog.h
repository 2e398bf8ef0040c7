// The named range dialog.
#pragma once

struct WorkbookWindow;

// Builds the named range dialog "nrDialog" of the window, once, when the
// window is created. The dialog is not built yet: its slot stays empty.
void create_named_range_dialog(WorkbookWindow* window);
