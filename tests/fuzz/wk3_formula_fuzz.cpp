// libFuzzer target: WK3 formula code decoded (the input as code, read
// within its bytes), and formula texts compiled into WK3 code; a text the
// decoder gives compiles again, and compiled code decodes into one text.
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "fileio/wk3_formula.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int fuzz_book() {
    static int book = 0;
    if (book) return book;
    fuzz_setup();
    book = fuzz_content_workbook();
    workbook_by_number(book)->sheet_naming = 0;
    workbook_by_number(book)->lotus_mode = 1;
    return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int book = fuzz_book();
    set_quiet_error_reporting(1);
    set_biff_direction(BIFF_WRITING, BIFF_FILE_WK3);
    begin_biff_session(book);
    const int sheet = 1 + data[0] % 3;
    const size_t room = BIFF_MAX_BODY - 14;

    // The input as code: read only within its bytes (copied so that a read
    // past them is caught).
    const std::vector<uint8_t> code(data + 1, data + size);
    std::string text;
    if (wk3_formula_text(book, code.data(), code.size(), &text)) {
        std::vector<uint8_t> compiled;
        wk3_prsexp(book, sheet, ("=" + text).c_str(), &compiled, room);
        if (compiled.size() > room) fuzz_fail("code past the room", text);
    }
    // The input as a formula text.
    const std::string typed = fuzz_text(data + 1, size - 1);
    std::vector<uint8_t> compiled;
    const int failed = wk3_prsexp(book, sheet, typed.c_str(), &compiled, room);
    if (failed && !compiled.empty()) fuzz_fail("a failed compile with code", typed);
    if (!failed) {
        if (compiled.size() > room) fuzz_fail("code past the room", typed);
        // Parentheses and "@" signs may make a long text's decoding longer
        // than a cell holds; shorter ones always decode.
        std::string back;
        if (typed.size() < 1000 && !wk3_formula_text(book, compiled.data(), compiled.size(), &back))
            fuzz_fail("compiled code that does not decode", typed);
    }
    end_biff_session();
    set_quiet_error_reporting(0);
    return 0;
}
