// libFuzzer target: any file opened as a compound document's "Book" stream
// (or a plain file): every byte of the stream read in steps, a seek back
// and a read again, which must give the same bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "fileio/compound_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_setup();
    const char* path = fuzz_file(data, size);
    for (const char* name : {"Book", "Workbook"}) {
        CompoundFile* file = open_compound_stream(path, name);
        if (!file) continue;
        const long length = compound_stream_size(file);
        if (!compound_is_document(file) && length != static_cast<long>(size))
            fuzz_fail("a plain file is not read whole", std::to_string(length));
        std::string first;
        char block[700];
        long got;
        while ((got = read_compound(file, block, sizeof block)) > 0) first.append(block, got);
        if (static_cast<long>(first.size()) > length) fuzz_fail("read past the stream", std::to_string(first.size()));
        const long middle = length / 3;
        if (seek_compound(file, middle, 0) != middle) fuzz_fail("seek", std::to_string(middle));
        std::string again;
        while ((got = read_compound(file, block, 333)) > 0) again.append(block, got);
        if (first.size() > static_cast<size_t>(middle) && again != first.substr(middle))
            fuzz_fail("a second read differs", std::to_string(middle));
        close_compound_file(file);
    }
    return 0;
}
