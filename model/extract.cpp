/*
 * Filters rows in two passes: the criterion is first tried on the key cell of each source row,
 * then the matching rows are handed to one copy call. Only the first sheet of the source and of
 * the destination is used. Protection and undo are dealt with between the passes, before a cell is
 * written.
 */
#include "model/extract.h"

#include <vector>

#include "model/cell.h"
#include "model/copy.h"
#include "model/find.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }

int refuse(int workbook, int severity, int message) {
    report_error(workbook, severity, REPORT_DIALOG, message_text(EXTRACT_MSG), message, "");
    return -1;
}

}  // namespace

int extract_rows(int workbook, RangeRef source, RangeRef destination, int key_column, int formula,
                 const char* criterion_text, int check, int case_order, int accent_order) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return -1;
    const int sheet = range_sheet1(source);
    SearchCriterion criterion;
    if (const int message = prepare_criterion(workbook, sheet, formula, criterion_text, case_order, accent_order,
                                              EXTRACT_PARSE_ERR, &criterion)) {
        // Needed on failure too: a pattern's text is already allocated when its compilation fails.
        release_criterion(&criterion);
        return refuse(workbook, 50, message);
    }
    // Row numbers are collected before any copying, so a destination overlapping the source cannot
    // change which rows match. A row whose key cell is empty never matches, whatever the
    // condition.
    std::vector<int32_t> rows;
    for (int row = source.row1; row <= source.row2; ++row)
        if (criterion_matches(workbook, &criterion, find_cell(workbook, sheet, row, key_column), nullptr))
            rows.push_back(row);
    release_criterion(&criterion);
    // Nothing matched: nothing is written, and no step is recorded whose
    // undo would clear the destination row.
    if (rows.empty()) return 0;

    const int count = static_cast<int>(rows.size());
    RangeRef area{};
    area.row1 = destination.row1;
    area.row2 = min_of(destination.row1 + count - 1, MAX_ROWS);
    area.col1 = destination.col1;
    // Source columns 2 to 5 extracted to column 10 end at column 13. Columns count from 0, rows
    // from 1, hence the different limits.
    area.col2 = static_cast<uint16_t>(min_of(destination.col1 + source.col2 - source.col1, MAX_COLUMNS - 1));
    area.sheet1 = area.sheet2 = static_cast<uint16_t>(range_sheet1(destination));
    if (check) {
        // Clipping narrows a copy, so the undo step still covers the whole area.
        RangeRef used = area;
        if (book->protection_level != 0 && clip_to_used_range(workbook, &used) &&
            range_has_protection(workbook, used, 2))
            return refuse(workbook, 1000, PROTECT_ALTER_ERR);
        record_undo_step(UndoRequest{workbook, UNDO_EXTRACT, area, area});
    }
    copy_rows_values(workbook, sheet, rows.data(), count, source.col1, source.col2, range_sheet1(area), area.row1,
                     area.col1, 1);
    refresh_scroll_bars(workbook);
    return area.row2 - area.row1 + 1;
}
