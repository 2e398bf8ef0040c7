// The open dialogs.
#pragma once

struct WorkbookWindow;

// Shows the open dialog of the window.
void open_file_dialog(WorkbookWindow* window);
