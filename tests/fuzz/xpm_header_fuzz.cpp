// libFuzzer target: the XPM header reader on arbitrary bytes, the head of a
// picture file before it is loaded (no display needed). The bytes are read
// where they lie, unterminated, so that a read past them is caught.
//
// What must hold besides that: a size found is final, and so is a refusal
// that did not say the bytes ended. Bytes added after the input never
// change either, and every cut of the input gives no size or the same one
// (a file's head may end anywhere).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "window/cell_pictures.h"

namespace {

struct Found {
    int found;
    unsigned long width, height;
    bool cut;
};

Found header_of(const char* bytes, size_t length) {
    // A buffer of its own size: the reader must stay inside the length.
    std::vector<char> copy(bytes, bytes + length);
    Found f{0, 0, 0, false};
    f.found = xpm_header_size(copy.data(), copy.size(), &f.width, &f.height, &f.cut);
    return f;
}

std::string size_text(const Found& f) {
    return f.found ? std::to_string(f.width) + " x " + std::to_string(f.height) : "none";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const Found whole = header_of(bytes, size);
    if (whole.found && whole.cut) fuzz_fail("a size found with the bytes said to end first", size_text(whole));
    if (whole.found || !whole.cut) {
        const std::string input(bytes, size);
        for (const char* more : {"0", "9 9\"", " 1 1\",\n", "}", "*/{\"1 2 1 1\""}) {
            const std::string longer = input + more;
            const Found after = header_of(longer.data(), longer.size());
            if (after.found != whole.found || after.width != whole.width || after.height != whole.height)
                fuzz_fail("bytes after a decided header changed it", size_text(whole) + " then " + size_text(after));
        }
    }
    // Every cut of a short input, a spread of cuts of a long one.
    const size_t step = size <= 512 ? 1 : size / 256;
    for (size_t length = 0; length < size; length += step) {
        const Found cut = header_of(bytes, length);
        if (cut.found && (!whole.found || cut.width != whole.width || cut.height != whole.height))
            fuzz_fail("a cut header gave another size",
                      std::to_string(length) + " bytes: " + size_text(cut) + ", whole: " + size_text(whole));
    }
    return 0;
}
