#include "dialogs/importdialog.h"

#include "model/cell.h"
#include "model/settings.h"

void reset_import_options(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    const Settings* settings = settings_record();
    book->import_whitespace_threshold = settings->whiteSpaceThreshold;
    book->import_one_word_mode = settings->oneWordPerColumn;
}
