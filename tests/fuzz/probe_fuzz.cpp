// libFuzzer target: any bytes as a file whose type is probed. The first
// byte picks the bits asked for (with the directory, readable and writable
// bits always among them). The probe answers only what was asked (the two
// Lotus bits go together, the Excel sheet count with the Excel bit) and a
// native or legacy file is nothing else.
#include <cstdint>
#include <string>

#include "fileio/file_probe.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    const int formats = FILE_NATIVE | FILE_NATIVE_SHEET | FILE_LEGACY | FILE_WKS | FILE_WK1 | FILE_XLS | FILE_WK3;
    int wanted = ((data[0] << 3) & formats) | FILE_READABLE | FILE_WRITABLE;
    if (data[0] == 0) wanted |= formats;
    const char* path = fuzz_file(data + 1, size - 1);
    const int found = probe_file(path, wanted);
    int allowed = wanted | FILE_IS_DIRECTORY;
    if (wanted & (FILE_WKS | FILE_WK1)) allowed |= FILE_WKS | FILE_WK1;
    if (wanted & FILE_XLS) allowed |= FILE_XLS_MULTI_SHEET;
    if (found & ~allowed) fuzz_fail("the probe answered bits that were not asked", std::to_string(found));
    if (!(found & FILE_READABLE)) fuzz_fail("a file of the process is not readable", std::to_string(found));
    const int content = found & (formats | FILE_XLS_MULTI_SHEET);
    const int native = content & (FILE_NATIVE | FILE_NATIVE_SHEET);
    if ((native && (content & ~native)) || ((content & FILE_LEGACY) && (content & ~FILE_LEGACY)))
        fuzz_fail("a native or legacy file was found to be more", std::to_string(found));
    if ((found & FILE_XLS_MULTI_SHEET) && !(found & FILE_XLS))
        fuzz_fail("sheets counted in no Excel file", std::to_string(found));
    file_type_of_name(fuzz_text(data, size).c_str());
    return 0;
}
