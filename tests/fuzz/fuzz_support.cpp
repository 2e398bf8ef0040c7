/*
 * Gives the fuzz targets a process-wide setup, a private folder for their files, a workbook with
 * known content and one way to fail. The setup must run before a file helper is used, because it
 * fills the paths that the helpers share. The input file is overwritten by each call, so its path
 * stays the same while its bytes change.
 */
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/scan.h"

namespace {

// The run's files live in a private folder: the input, the output, and
// what the targets write beside the output under names of their own (a
// WK3 file's FM3 file, a copy written again); the whole folder goes at exit.
std::string g_folder, g_input, g_output;

// Deletes plain entries only and does not descend into folders; rmdir then succeeds only if
// nothing is left.
void remove_files() {
    if (g_folder.empty()) return;
    if (DIR* folder = opendir(g_folder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((g_folder + "/" + name).c_str());
        }
        closedir(folder);
    }
    rmdir(g_folder.c_str());
}

std::string private_folder() {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qell-fuzz-XXXXXX";
    // mkdtemp creates the folder and writes its real name over the X characters, so the string
    // must be writable and is itself the result.
    if (!mkdtemp(pattern.data())) fuzz_fail("no temporary folder", pattern);
    return pattern;
}

}  // namespace

void fuzz_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!freopen("/dev/null", "w", stdout)) abort();
    setlocale(LC_ALL, "C");
    g_folder = private_folder();
    g_input = g_folder + "/in";
    g_output = g_folder + "/out";
    // Registered once the path is set. An abort skips exit handlers, so a failing run leaves its
    // folder behind.
    atexit(remove_files);
}

std::string fuzz_text(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find returns npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

const char* fuzz_file(const uint8_t* data, size_t size) {
    FILE* file = fopen(g_input.c_str(), "wb");
    // Opening with "wb" empties the file first, so no bytes of a longer earlier input remain; an
    // empty input skips the write and leaves an empty file.
    if (!file || (size && fwrite(data, 1, size, file) != size) || fclose(file) != 0) fuzz_fail("cannot write", g_input);
    return g_input.c_str();
}

const char* fuzz_output_path() { return g_output.c_str(); }

int fuzz_content_workbook() {
    int book = create_workbook();
    if (!book) fuzz_fail("no workbook", "");
    Workbook* wb = workbook_by_number(book);
    wb->sheet_count = 3;
    set_sheet_name(book, 1, "Income");
    set_sheet_name(book, 2, "My Sheet");
    set_sheet_name(book, 3, "it's");
    for (int sheet = 1; sheet <= 3; ++sheet) {
        for (int row = 1; row <= 4; ++row) {
            set_cell_number(book, sheet, row, 0, row * 1.5, nullptr);
            set_cell_text(book, sheet, row, 1, "text", nullptr);
            set_cell_formula(book, sheet, row, 2, sheet, "=A1+SUM(A1..A4)", nullptr, nullptr);
        }
    }
    RangeRef sales;
    make_range(&sales, 1, 1, 0, 1, 4, 1, 0);
    define_range_name(book, "Sales", sales);
    return book;
}

FuzzPlace fuzz_place(uint8_t choice) {
    const bool far = (choice >> 2) & 1;
    // Rows count from 1 and columns from 0, so the far place leaves four of each up to the edge. A
    // choice of 5 gives sheet 3, far; 3 gives sheet 1, near.
    return FuzzPlace{1 + choice % 3, far ? MAX_ROWS - 3 : 2, far ? MAX_COLUMNS - 4 : 1};
}

std::string fuzz_cells(int book) {
    std::string out;
    RangeIterator it;
    init_range_iterator(book, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                        make_sheets_word(1, workbook_by_number(book)->sheet_count), &it, POOLS_WITH_VALUES);
    while (CellRecord* c = next_range_cell(&it)) {
        // The kind is part of the line so that a number and a text that edit alike still differ.
        out += std::to_string(c->sheet) + "/" + std::to_string(c->row) + "/" + std::to_string(c->column) + " " +
               std::to_string(cell_kind(c)) + " " + cell_edit_text(book, c) + "\n";
    }
    return out;
}

void fuzz_fail(const char* what, const std::string& detail) {
    fprintf(stderr, "fuzz failure: %s: %s\n", what, detail.c_str());
    abort();
}
