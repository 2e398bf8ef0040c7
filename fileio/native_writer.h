// Writer of the native record file format.
#pragma once

// Writes the workbook to the path: save type 6 the multi-sheet format (every
// sheet for sheet 0, else the given sheet), save type 3 one sheet in the
// single-sheet format. Returns 1 when written, 0 when not (the writer reports
// its own failures).
int write_native_file(int workbook, const char* path, int save_type, int sheet);
