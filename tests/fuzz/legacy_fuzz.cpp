// libFuzzer target: whole legacy line files read into a new workbook
// without a window. A file that reads holds cells on its one sheet only.
#include <cstdint>

#include "fileio/legacy_reader.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    int book = create_workbook();
    LegacyViewState view;
    if (load_v2_file(book, path, &view, 0)) {
        Workbook* wb = workbook_by_number(book);
        for (int sheet = 2; sheet <= wb->sheet_count; ++sheet)
            if (wb->sheets[sheet - 1].cell_count > 0) fuzz_fail("a legacy file filled another sheet", fuzz_cells(book));
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
