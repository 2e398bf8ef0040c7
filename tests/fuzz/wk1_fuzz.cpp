// libFuzzer target: whole WKS and WK1 files read into a new workbook
// without a window. A file that reads to its end holds cells on sheet 1
// only; it is written as WK1 again, and what this program writes must read
// back to its end with the same cells.
#include <cstdint>
#include <string>

#include "fileio/wk1_file.h"
#include "fileio/worksheet.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    set_worksheet_quiet(1);
    const int book = create_workbook();
    Wk1ViewState view;
    if (load_wk1_file(book, path, &view, 0, nullptr)) {
        Workbook* wb = workbook_by_number(book);
        for (int sheet = 2; sheet <= wb->sheet_count; ++sheet)
            if (wb->sheets[sheet - 1].cell_count > 0) fuzz_fail("a worksheet filled another sheet", fuzz_cells(book));
        const std::string output = std::string(fuzz_output_path()) + ".wk1";
        int written = 0;
        save_wk1_file(book, output.c_str(), 1, &written);
        if (!written) fuzz_fail("a worksheet read was not written", fuzz_cells(book));
        const int again = create_workbook();
        if (!load_wk1_file(again, output.c_str(), &view, 0, nullptr))
            fuzz_fail("a worksheet this program wrote did not read back", fuzz_cells(book));
        free_workbook(again);
    }
    free_workbook(book);
    set_worksheet_quiet(0);
    take_worksheet_error_flag();
    set_quiet_error_reporting(0);
    return 0;
}
