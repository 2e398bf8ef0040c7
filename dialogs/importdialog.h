// The import options of a window's workbook.
#pragma once

struct WorkbookWindow;

// Sets the workbook's text import options (whitespace threshold, one word
// per column) from the settings.
void reset_import_options(WorkbookWindow* window);
