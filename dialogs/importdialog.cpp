#include "dialogs/importdialog.h"

#include "model/cell.h"
#include "model/settings.h"
#include "window/mainform.h"

void reset_import_options(WorkbookWindow* window) {
    Workbook* book = window ? workbook_by_number(window->workbook) : nullptr;
    if (!book) return;
    const Settings* settings = settings_record();
    book->import_whitespace_threshold = settings->whiteSpaceThreshold;
    book->import_one_word_mode = settings->oneWordPerColumn;
}
