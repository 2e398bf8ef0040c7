// libFuzzer target: whole native workbook files read into a new workbook.
// A file that reads whole is written again; what this program writes must
// read back, and read and written once more give the same bytes. (The
// first write need not repeat the input: a cell record before the range
// record over it keeps its own attributes, which the written file, ranges
// first, gives it from the range. The known values of formulas are left
// out of the comparison: a circular formula moves on with every load.)
#include <cstdint>
#include <cstdio>
#include <string>

#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string file_bytes(const char* path) {
    std::string out;
    if (FILE* file = fopen(path, "rb")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0) out.append(block, got);
        fclose(file);
    }
    return out;
}

// The file's lines with the known-value option ("v...") of the formula
// records taken out.
std::string without_formula_values(const std::string& file) {
    std::string out;
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        end = end == std::string::npos ? file.size() : end + 1;
        std::string line = file.substr(start, end - start);
        start = end;
        const size_t options = line.find(':');
        if (line.rfind("Cf@", 0) == 0 && options != std::string::npos) {
            const size_t value = line.find('v', options);
            if (value == options + 1 || (value != std::string::npos && line[value - 1] == '|')) {
                const size_t stop = line.find_first_of("|:", value);
                if (stop != std::string::npos) line.erase(value, stop - value);
            }
        }
        out += line;
    }
    return out;
}

// Writes the workbook into the output file: its bytes without the formulas'
// known values, empty when the write failed.
std::string write_round(int book) {
    set_quiet_error_reporting(1);
    return write_native_file(book, fuzz_output_path(), 6, 0) ? without_formula_values(file_bytes(fuzz_output_path()))
                                                               : std::string();
}

// Reads the output file into a new workbook, which must work.
int read_written() {
    int book = create_workbook();
    set_quiet_error_reporting(1);
    if (!read_native_file(book, fuzz_output_path()))
        fuzz_fail("a file this program wrote does not read", message_text(last_reported_message()));
    return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    set_quiet_error_reporting(1);
    int book = create_workbook();
    if (read_native_file(book, path) && write_round(book).size()) {
        const int again = read_written();
        const std::string second = write_round(again);
        const int third = read_written();
        if (write_round(third) != second)
            fuzz_fail("a file this program wrote, read and written again changed", second);
        free_workbook(again);
        free_workbook(third);
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
