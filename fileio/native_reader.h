// Reader of native workbook files (both versions): the records of the file
// fed one by one to the readers of their types, under the "C" locale, then
// the file's number locale adopted, spill-over laid out and the workbook
// recalculated.
#pragma once

struct RecordStream;
struct NativeReadState;

// Reads the file into the workbook; the views, overlays and printer of the
// file reach the workbook's window. 1 when the whole file was read; 0 after
// the error was reported (what was read before it stays).
int read_native_file(int workbook, const char* path);
// The same, with the view records, the overlay offsets of a workbook without
// a window and the printer choice left in the state for the caller
// (apply_native_read_state once the workbook has its window). Reports go to
// the window of report_workbook when it is not 0. When a record stopped
// the reading of a file that opened, the state names its line.
int load_native_file(int workbook, const char* path, NativeReadState* state, int report_workbook);
// Hands a split record to the reader of its type: 1 to go on, 0 to stop.
int read_native_record(int workbook, RecordStream* stream);
// With adopt, the first L record becomes the workbook's number locale; the
// stream's L records are freed.
void install_locale_records(int workbook, RecordStream* stream, int adopt);
