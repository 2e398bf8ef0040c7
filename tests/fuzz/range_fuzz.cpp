// libFuzzer target: range and cell reference texts read under each sheet
// naming mode (the first byte picks it), plainly, clamped, as names, as
// addresses and as sheet parts; a range that reads is written out as text,
// and that text must read back to the same range.
#include <cstdint>
#include <cstring>
#include <string>

#include "model/cell.h"
#include "model/range_util.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void check_round_trip(int book, const RangeRef& range, int sheet, const std::string& text) {
    std::string written = range_text(book, range, sheet);
    RangeRef again;
    if (!parse_range(book, written.c_str(), sheet, &again))
        fuzz_fail("a written range does not read", text + " -> " + written);
    if (!ranges_equal(range, again)) fuzz_fail("a written range reads as another", text + " -> " + written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    static const int book = fuzz_content_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->sheet_naming = data[0] % 3;
    const int sheet = 1 + (data[0] >> 2) % 3;
    const std::string text = fuzz_text(data + 1, size - 1);

    RangeRef range;
    if (parse_range(book, text.c_str(), sheet, &range)) check_round_trip(book, range, sheet, text);
    if (parse_range_clamped(book, text.c_str(), sheet, &range)) check_round_trip(book, range, sheet, text);
    parse_range_or_name(book, text.c_str(), sheet, &range);
    int row = 0, column = 0;
    parse_cell_address(text.c_str(), &row, &column);
    parse_column_letters(text.c_str(), 1023);
    sheet_number_of_text(book, text.c_str());
    // The normalizer rewrites the text in place within its buffer.
    char buffer[512];
    std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    normalize_range_text(book, buffer, sizeof buffer, sheet);
    return 0;
}
