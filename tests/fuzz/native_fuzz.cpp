// libFuzzer target: whole native workbook files read into a new workbook.
// A file that reads whole is written again, and what this program writes
// must read back.
#include <cstdint>

#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    int book = create_workbook();
    if (read_native_file(book, path)) {
        set_quiet_error_reporting(1);
        if (write_native_file(book, fuzz_output_path(), 6, 0)) {
            int again = create_workbook();
            set_quiet_error_reporting(1);
            if (!read_native_file(again, fuzz_output_path()))
                fuzz_fail("a file this program wrote does not read", message_text(last_reported_message()));
            free_workbook(again);
        }
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
