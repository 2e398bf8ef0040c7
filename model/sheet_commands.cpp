#include "model/sheet_commands.h"

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "window/motif-util.h"

// Appending sheets needs no cell to move; inserting before an existing sheet
// moves every later sheet's cells, which comes with the block move of the
// editing operations. Until then only appending is done, and an insertion
// elsewhere is refused without a change.
int insert_sheets_command(int workbook, int first, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1) return 0;
    if (book->sheet_count + count > book->max_sheets) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(INSERT_SHEETS_MSG), MAX_SHEETS_ERROR, "");
        return 0;
    }
    if (first != book->sheet_count + 1) return 0;
    ensure_sheet_count(workbook, book->sheet_count + count);
    for (int sheet = first; sheet < first + count; ++sheet) {
        char name[SHEET_NAME_BUFFER_SIZE];
        make_default_sheet_name(workbook, name, sheet);
        // The tab of the new sheet comes below, with its name.
        book->sheets[sheet - 1].name = QLstrdup(name);
    }
    update_sheet_tabs(workbook, first, count);
    book->modified = 1;
    return 1;
}
