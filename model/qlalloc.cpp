/*
 * Wraps the C allocation functions so that running out of memory is reported in one place and
 * callers need not test for null.
 */
#include "model/qlalloc.h"

#include <cstdlib>
#include <cstring>

#include "model/qlg_error.h"

void* QLmalloc(size_t size) {
    // malloc(0) may return null, which would be taken for a failure, so at least one byte is
    // requested.
    void* block = malloc(size ? size : 1);
    if (!block) report_error(0, 0, REPORT_STDERR, "QLmalloc", OUT_OF_MEMORY, "");
    return block;
}

void* QLcalloc(size_t count, size_t size) {
    void* block = calloc(count ? count : 1, size ? size : 1);
    if (!block) report_error(0, 0, REPORT_STDERR, "QLcalloc", OUT_OF_MEMORY, "");
    return block;
}

void* QLrealloc(void* block, size_t size) {
    // Size 0 frees the block, and the null returned is no error.
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* result = realloc(block, size);
    if (!result) report_error(0, 0, REPORT_STDERR, "QLrealloc", OUT_OF_MEMORY, "");
    return result;
}

void QLfree(void* block) { free(block); }

char* QLstrdup(const char* text) {
    if (!text) return nullptr;
    size_t length = strlen(text);
    char* copy = static_cast<char*>(QLmalloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}
