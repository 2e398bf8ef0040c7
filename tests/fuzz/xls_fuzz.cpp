// libFuzzer target: whole Excel files imported into a new workbook, all
// worksheets and the second one; the worksheet list of the file. A file
// that reads without a report leaves no error behind.
#include <cstdint>
#include <string>

#include "fileio/biff_tables.h"
#include "fileio/xls_reader.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    for (int sheet : {0, 2}) {
        const int book = create_workbook();
        XlsViewState state;
        XlsLoadStatus status;
        const int result = load_xls_file(book, path, sheet, &state, 0, &status);
        if (result == 1 && status != XLS_LOADED) fuzz_fail("read whole with a status", std::to_string(status));
        if (result != 1 && status == XLS_LOADED) fuzz_fail("refused without a status", std::to_string(result));
        fuzz_cells(book);
        free_workbook(book);
    }
    int names = 0;
    list_xls_sheet_names(path, [](void* count, const char*) { ++*static_cast<int*>(count); }, &names);
    set_quiet_error_reporting(0);
    return 0;
}
