// libFuzzer target: Lotus formula byte code decoded at a cell that the
// first three bytes choose (the rest is the code after its length word). A
// decoded text that encodes again at the same cell must decode to the same
// text; the encoder also reads the input as a text of its own.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/worksheet.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    set_quiet_error_reporting(1);
    set_worksheet_quiet(1);
    if (size >= 3) {
        WorksheetStream stream{};
        add_range_name(&stream, "NAME", 1, 1, 3, 9);
        const int column = data[0];
        const int row = (data[1] | (data[2] << 8)) & 8191;
        std::vector<unsigned char> code(size - 1);
        write_lotus_int16(code.data(), static_cast<unsigned>(size - 3));
        memcpy(code.data() + 2, data + 3, size - 3);
        std::vector<char> text(4096);
        if (decode_lotus_formula(&stream, column, row, code.data(), code.size(), text.data(), text.size()) == 0) {
            std::vector<unsigned char> again(WORKSHEET_CODE_MAX + 2);
            if (encode_lotus_formula(&stream, column, row, text.data(), again.data(), again.size()) == 0) {
                std::vector<char> second(4096);
                if (decode_lotus_formula(&stream, column, row, again.data(), again.size(), second.data(),
                                         second.size()) != 0 ||
                    strcmp(second.data(), text.data()) != 0)
                    fuzz_fail("a decoded formula encoded again decodes otherwise",
                              std::string(text.data()) + " / " + second.data());
            }
        }
        const std::string source = fuzz_text(data + 3, size - 3);
        std::vector<unsigned char> out(WORKSHEET_CODE_MAX + 2);
        encode_lotus_formula(&stream, column, row, source.c_str(), out.data(), out.size());
        free_worksheet_range_names();
    }
    set_worksheet_quiet(0);
    take_worksheet_error_flag();
    set_quiet_error_reporting(0);
    return 0;
}
