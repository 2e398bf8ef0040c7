// libFuzzer target: formula texts compiled under the workbook's syntax
// switches (the first byte picks them); what compiles is printed, the print
// compiled again and printed again, and the two prints must be the same.
#include <cstdint>
#include <cstring>
#include <string>

#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "model/cell.h"
#include "model/range_name.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The workbook is built on the first call and shared by all later inputs, so what one input sets
// in it stays until the next one sets it again. The name with a period gives the period switch
// something to act on.
int fuzz_book() {
    static int book = 0;
    if (book) return book;
    fuzz_setup();
    book = fuzz_content_workbook();
    RangeRef range;
    make_cell_range(&range, 2, 3, 2, 0);
    define_range_name(book, "tax.rate", range);
    return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int book = fuzz_book();
    Workbook* wb = workbook_by_number(book);
    // The switches overlap in the one byte: 53 gives naming mode 2, Lotus mode on, named-range
    // periods off, a decimal comma and sheet 2.
    const uint8_t switches = data[0];
    wb->sheet_naming = switches % 3;
    wb->lotus_mode = (switches >> 2) & 1;
    wb->allow_named_range_period = (switches >> 3) & 1;
    std::strcpy(wb->number_locale.decimal_point, (switches >> 4) & 1 ? "," : ".");
    const int sheet = 1 + (switches >> 5) % 3;
    std::string text = fuzz_text(data + 1, size - 1);
    if (text.empty() || text[0] != '=') text.insert(0, "=");

    CompiledFormula first{};
    if (compile_formula(book, text.c_str(), sheet, &first)) {
        static char print1[16384], print2[16384];
        size_t length = print_formula(book, sheet, &first, print1, sizeof print1);
        // A length that reaches the buffer size means the print may be cut, so only a shorter one
        // is compiled again.
        if (length < sizeof print1) {
            CompiledFormula second{};
            if (!compile_formula(book, print1, sheet, &second))
                fuzz_fail("the print does not compile", text + " -> " + print1);
            print_formula(book, sheet, &second, print2, sizeof print2);
            if (std::strcmp(print1, print2) != 0)
                fuzz_fail("the print compiles to another print", text + " -> " + print1 + " -> " + print2);
            clear_compiled_formula(&second);
        }
    }
    // Cleared on both paths, after a failed compile too, which is why the record starts zeroed.
    clear_compiled_formula(&first);
    return 0;
}
