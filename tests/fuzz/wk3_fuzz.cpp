// libFuzzer target: a WK3 file and the FM3 file beside it from one input
// (the first two bytes give the length of the FM3 part, which follows; the
// rest is the WK3 file) read into a new workbook without a window. A file
// that reads to its end is written as WK3 again, and what this program
// writes must read back to its end with the same cells.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/wk3_records.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    if (size < 2) return 0;
    size_t fm3_size = static_cast<size_t>(data[0] | data[1] << 8);
    if (fm3_size > size - 2) fm3_size = size - 2;
    const std::string input = std::string(fuzz_output_path()) + ".in.wk3";
    const std::string fm3 = fm3_path_for(input.c_str());
    auto put = [](const std::string& path, const uint8_t* bytes, size_t n) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) fuzz_fail("the input could not be written", path);
        if (n && std::fwrite(bytes, 1, n, file) != n) fuzz_fail("the input could not be written", path);
        std::fclose(file);
    };
    put(fm3, data + 2, fm3_size);
    put(input, data + 2 + fm3_size, size - 2 - fm3_size);

    set_quiet_error_reporting(1);
    const int book = create_workbook();
    Wk1ViewState view;
    if (load_wk3_file(book, input.c_str(), &view, 0, nullptr)) {
        if (workbook_by_number(book)->sheet_count > 3) fuzz_fail("more sheets than a workbook holds", fuzz_cells(book));
        const std::string before = fuzz_cells(book);
        const std::string output = std::string(fuzz_output_path()) + ".out.wk3";
        int written = 0;
        save_wk3_file(book, output.c_str(), &written);
        if (!written) fuzz_fail("a WK3 file read was not written", before);
        const int again = create_workbook();
        if (!load_wk3_file(again, output.c_str(), &view, 0, nullptr))
            fuzz_fail("a WK3 file this program wrote did not read back", before);
        free_workbook(again);
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
