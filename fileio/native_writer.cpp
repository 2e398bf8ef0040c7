#include "fileio/native_writer.h"

// The native format cannot be written yet: nothing is written and the
// caller is told so.
int write_native_file(int workbook, const char* path, int save_type, int sheet) {
    (void)workbook;
    (void)path;
    (void)save_type;
    (void)sheet;
    return 0;
}
