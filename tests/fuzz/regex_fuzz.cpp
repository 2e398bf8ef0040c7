// libFuzzer target: regular expressions compiled and matched. The first
// byte picks the folding; the pattern runs to the first NUL, the text after
// it is matched, and a match is substituted into the pattern as template.
#include <cstdint>
#include <cstring>
#include <string>

#include "model/regex.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    const int fold_case = data[0] & 1, fold_accents = (data[0] >> 1) & 1;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = input.find('\0');
    std::string pattern = input.substr(0, split);
    std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    text = text.substr(0, text.find('\0'));

    if (re_compile(pattern.c_str()) != nullptr) return 0;
    int matched = fold_case || fold_accents ? re_exec_folded(text.c_str(), fold_case, fold_accents)
                                            : re_exec(text.c_str());
    if (matched) {
        const char* start = re_tag_start(0);
        const char* end = re_tag_end(0);
        if (!start || !end || start < text.c_str() || end < start || end > text.c_str() + text.size())
            fuzz_fail("the match lies outside the text", pattern + " / " + text);
        char out[256];
        re_substitute(pattern.c_str(), out, sizeof out);
        if (std::strlen(out) >= sizeof out) fuzz_fail("substitution ran past its buffer", pattern);
    }
    return 0;
}
