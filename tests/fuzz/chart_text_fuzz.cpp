// libFuzzer target: chart text markup parsed into text runs (dumped and
// destroyed), and tick values and labels chosen for arbitrary limits, which
// must end with a bounded count of ticks in order. The first byte picks the
// way; for ticks the next 16 bytes are the two limits, the one after them
// the logarithm switch, the format and the automatic switch.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charts/axes.h"
#include "charts/graph_object.h"
#include "charts/text.h"
#include "model/qlg_error.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    set_quiet_error_reporting(1);
    if (data[0] & 1) {
        const std::string text = fuzz_text(data + 1, size - 1);
        GraphObject* block = create_text_block(0, 0, 1, 0, text.c_str(), colour_slot_by_index(2), 3, 1, 3);
        FILE* sink = fopen("/dev/null", "w");
        if (sink) {
            send_message(block, OBJ_DUMP, {sink});
            fclose(sink);
        }
        obj_destroy(block);
    } else if (size >= 18) {
        double low, high;
        memcpy(&low, data + 1, sizeof low);
        memcpy(&high, data + 9, sizeof high);
        const uint8_t how = data[17];
        const int formats[4] = {3, 8, 13, 1};
        int count = 3 + (how >> 4);
        double step = 0, first = 0, last = 0;
        std::vector<double> ticks;
        choose_ticks(how & 1, formats[(how >> 1) & 3], (how >> 3) & 1, low, high, 10.0, &count, &step, &first, &last,
                     &ticks);
        if (count < 0 || static_cast<size_t>(count) != ticks.size() || ticks.size() > 10000)
            fuzz_fail("tick count", std::to_string(count) + " " + std::to_string(ticks.size()));
        for (size_t i = 1; i < ticks.size(); ++i)
            if (!(ticks[i] >= ticks[i - 1]) && std::isfinite(ticks[i]))
                fuzz_fail("ticks out of order", std::to_string(low) + ".." + std::to_string(high));
        char label[128];
        for (double t : ticks) gr_number_to_string((how >> 2) & 1, (how >> 5) - 1, t, label, sizeof label);
    }
    set_quiet_error_reporting(0);
    return 0;
}
