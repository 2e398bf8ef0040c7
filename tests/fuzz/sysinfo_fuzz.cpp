// libFuzzer target: the /proc scans on arbitrary bytes. The kernel version
// is read from the input as /proc/version, the processor facts as
// /proc/cpuinfo; every text of the record must stay terminated in its field.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "window/sysinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    if (FILE* stream = std::fopen(fuzz_file(data, size), "r")) {
        KernelVersion version{};
        parse_kernel_version(stream, &version);
        std::fclose(stream);
    }
    if (FILE* stream = std::fopen(fuzz_file(data, size), "r")) {
        ProcessorInfo info{};
        parse_cpu_info(stream, &info);
        std::fclose(stream);
        for (const char* text : {info.cpu, info.vendor, info.fpu, info.fdiv})
            if (!std::memchr(text, '\0', PROCESSOR_TEXT_SIZE)) fuzz_fail("a processor text ran past its field", "");
    }
    return 0;
}
