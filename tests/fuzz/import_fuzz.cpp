// libFuzzer target: text, CSV and TSV files imported into a workbook with
// content. The first byte picks the kind and the destination (near the
// sheet's far corner too).
#include <cstdint>

#include "fileio/file_import.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    const uint8_t how = data[0];
    const auto [sheet, row, column] = fuzz_place(how);
    const char* path = fuzz_file(data + 1, size - 1);
    set_quiet_error_reporting(1);
    int book = fuzz_content_workbook();
    const uint32_t columns = make_columns_word(column, column), sheets = make_sheets_word(sheet, sheet);
    switch ((how >> 3) % 3) {
        case 0: import_text_file(book, path, row, row, columns, sheets); break;
        case 1: import_delimited_file(book, path, row, row, columns, sheets, 0); break;
        default: import_delimited_file(book, path, row, row, columns, sheets, 1); break;
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
