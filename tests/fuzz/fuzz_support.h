// What the libFuzzer targets share: reports recorded instead of shown, the
// input handed over as a C string or as a file, a workbook with content, and
// the failure of a broken promise that libFuzzer records as a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: reports recorded quietly, the warnings that readers print
// on standard output dropped, the "C" numeric locale.
void fuzz_setup();
// The bytes up to the first NUL (C-string readers see no further).
std::string fuzz_text(const uint8_t* data, size_t size);
// Writes the bytes into the process's own input file and returns its path.
const char* fuzz_file(const uint8_t* data, size_t size);
// A second file of the process (for what a reader writes back).
const char* fuzz_output_path();
// A new workbook of three sheets named "Income", "My Sheet" and "it's", with
// numbers, texts and formulas on each and the range name "Sales".
int fuzz_content_workbook();
// Where a byte of the input puts the first cell of a paste or import: the
// sheet (1..3) and near the first or the last row and column.
struct FuzzPlace {
    int sheet, row, column;
};
FuzzPlace fuzz_place(uint8_t choice);
// Every cell of the workbook with a value (no format-only or alias cells):
// position, kind and the text a user edits.
std::string fuzz_cells(int workbook);
// Prints the text and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void fuzz_fail(const char* what, const std::string& detail);
