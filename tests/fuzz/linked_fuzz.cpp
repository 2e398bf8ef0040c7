// libFuzzer target: any bytes as a native file read into the linked-file
// cache, then asked for by the references the built-ins pass. The cache
// names and fills sheets 1 to 3 only.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "formula/file_link.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    int book = create_workbook();
    // The file was rewritten: its slot reads it again.
    struct stat status;
    int slot = 0;
    if (stat(path, &status) == 0 && (slot = new_linked_file(book, &status)) > 0) {
        read_linked_file(book, slot, path);
        const LinkedFile* file = linked_file(slot);
        if (file->sheet_name_count > LINKED_SHEETS)
            fuzz_fail("a linked file named a sheet beyond the third", std::to_string(file->sheet_name_count));
        for (const char* text : {"A1", "B!C3", "A1..B2", "Sheet1!A1"}) {
            CellValue value;
            linked_value_by_text(slot, text, &value);
            if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
        }
        release_linked_file(book, slot);
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
