// The import options of a workbook.
#pragma once

// Sets the workbook's text import options (whitespace threshold, one word
// per column) from the settings.
void reset_import_options(int workbook);
