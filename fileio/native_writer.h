// Writer of native workbook files: save type 6 the multi-sheet format of
// version 5 ("0::QLV4.0"), any other save type the one-sheet format of
// version 4 ("0::QL4.1"); both can write one sheet only.
//
// A save never leaves a half-written file where the old one was: the file
// is written beside the target under a unique name (mkstemp), every write,
// the flush and the close are checked, and only then is it renamed over the
// target, keeping the old file's permissions; a symbolic link is saved
// through to the file it names. On failure the new file is removed and the
// old one stays.
#pragma once

// Writes the workbook to the path: sheet 0 every sheet (save type 6; other
// types write sheet 1), else that sheet alone. The workbook is recalculated
// in natural order first. 1 when written, 0 when not (reported). What the
// file does not hold is counted (fileio/changed_cells.h): the other sheets
// and the names off the sheet, and in a version-4 file the sheet's notes and
// name; a formula of the sheet that reads another sheet's cells, or a name
// lying there, goes out as its text, each such cell counted; only a file
// holding the whole workbook clears its modified mark.
int write_native_file(int workbook, const char* path, int save_type, int sheet);
// The emergency save of a fatal error: the whole workbook as a type-6 file
// straight into the file at the path (which the caller has just made),
// without recalculating, so that a fault in the recalculation still leaves
// a file. 1 when written; 0 when not, with the system's reason (errno, 0
// when there is none) in system_error. It reports no failure of its own:
// the caller names the file the save was for.
int write_emergency_file(int workbook, const char* path, int* system_error);
