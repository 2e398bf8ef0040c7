// libFuzzer target: cells texts as the X selection hands them over, pasted
// into a workbook with content and undone (which must give every cell with
// a value back as it was; a format-only cell that the paste made where
// there was none stays), and cell files imported. The
// first byte picks the way and where the first cell goes (near the sheet's
// far corner too).
#include <cstdint>
#include <string>

#include "fileio/cells_text.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/undo.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    const uint8_t how = data[0];
    const auto [sheet, row, column] = fuzz_place(how);
    set_quiet_error_reporting(1);
    int book = fuzz_content_workbook();
    if ((how >> 3) & 1) {
        import_cells_file_at(book, fuzz_file(data + 1, size - 1), sheet, row, column);
    } else {
        const std::string text = fuzz_text(data + 1, size - 1);
        const std::string before = fuzz_cells(book);
        const int steps = undo_step_count(book);
        paste_cells_text(book, text.c_str(), sheet, row, column);
        if (undo_step_count(book) > steps) {
            undo_last_step(book, 0);
            if (fuzz_cells(book) != before)
                fuzz_fail("undo of a paste did not give the cells back", text + "\nbefore:\n" + before + "after:\n" + fuzz_cells(book));
        } else if (fuzz_cells(book) != before) {
            fuzz_fail("a paste without an undo step changed cells", text);
        }
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
