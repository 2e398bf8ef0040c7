// libFuzzer target: formula texts compiled into Excel tokens (the first
// byte picks the file form and the formula's sheet) into a buffer of
// exactly the room given, so that a write past it is caught; tokens that
// compile must decode again into one formula text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/biff_compiler.h"
#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int fuzz_book() {
    static int book = 0;
    if (book) return book;
    fuzz_setup();
    book = fuzz_content_workbook();
    workbook_by_number(book)->sheet_naming = 0;
    return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int book = fuzz_book();
    set_quiet_error_reporting(1);
    const int version = data[0] & 1 ? 1024 : 1280;
    const int sheet = 1 + (data[0] >> 1) % 3;
    const std::string text = fuzz_text(data + 1, size - 1);

    set_biff_direction(BIFF_WRITING, BIFF_FILE_EXCEL);
    begin_biff_session(book);
    init_biff_tables();
    BiffCompileContext context;
    context.workbook = book;
    context.version = version;
    context.sheet = sheet;
    context.sheet_externsheets = {0, 1, 2, 3};
    context.addin_externsheet = 4;
    std::vector<std::string> names;
    for (const NamedRange* entry = workbook_by_number(book)->named_ranges; entry; entry = entry->next) {
        names.push_back(entry->name);
        context.name_records.push_back(static_cast<int>(names.size()));
    }
    set_biff_compile_context(context);

    const size_t room = (data[0] >> 3) & 1 ? 64 : 2058;
    std::vector<uint8_t> tokens(room);
    size_t length = 0;
    const int failed = prsexp(text.c_str(), tokens.data(), room, &length);
    if (length > room) fuzz_fail("tokens past the room", text);
    if (failed && length) fuzz_fail("a failed compile with tokens", text);
    if (!failed) {
        biff_sheet_map() = {1, 2, 3};
        biff_defined_names() = names;
        biff_external_names().assign(ExcelAddInNames, ExcelAddInNames + EXCEL_ADD_IN_COUNT);
        std::string decoded;
        if (!biff_formula_text(book, version, 0, 0, tokens.data(), length, &decoded))
            fuzz_fail("compiled tokens that do not decode", text);
    }
    end_biff_session();
    free_biff_tables();
    set_quiet_error_reporting(0);
    return 0;
}
