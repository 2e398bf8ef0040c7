// libFuzzer target: message files read into the catalogue; every message is
// then expanded and reported (quietly) with its replacement text, and the
// catalogue put back.
#include <cstdint>
#include <cstring>

#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    load_message_file(fuzz_file(data, size));
    char out[1024];
    for (int number = 0; number < MESSAGE_COUNT; ++number) {
        expand_message(out, sizeof out, number, "some text", 42);
        if (std::strlen(out) >= sizeof out) fuzz_fail("expansion ran past its buffer", message_key(number));
    }
    set_quiet_error_reporting(1);
    for (int number = 0; number < MESSAGE_COUNT; number += 7)
        report_error(0, 50, REPORT_STDERR, "fuzz", number, "detail");
    set_quiet_error_reporting(0);
    reset_message_catalogue();
    return 0;
}
