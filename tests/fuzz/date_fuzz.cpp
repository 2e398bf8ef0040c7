// libFuzzer target: typed dates and times as cell entry and DATEVALUE and
// TIMEVALUE read them; a date that reads is shown in every date format.
#include <cstdint>
#include <string>

#include "model/date.h"
#include "model/date2.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const std::string text = fuzz_text(data, size);
    int month = 0, day = 0, year = 0;
    if (parse_date(text.c_str(), &month, &day, &year)) {
        DateSerial serial = date_serial(expand_two_digit_year(year), month, day);
        char out[64];
        for (int format = 0; format <= 23; ++format) format_date(serial, format, out, sizeof out);
    }
    int hours = 0, minutes = 0, seconds = 0;
    if (parse_time(text.c_str(), &hours, &minutes, &seconds)) {
        double fraction = 0;
        if (!time_fraction(&fraction, hours, minutes, seconds))
            fuzz_fail("a time that reads has no fraction of a day", text);
    }
    return 0;
}
