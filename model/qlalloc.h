// Memory wrappers: every module allocates through them. A failed allocation
// is reported as fatal (message OUT_OF_MEMORY) and never returns.
#pragma once
#include <cstddef>

void* QLmalloc(size_t size);
void* QLcalloc(size_t count, size_t size);
void* QLrealloc(void* block, size_t size);
void QLfree(void* block);

// A copy of the text in memory from QLmalloc; null for null.
char* QLstrdup(const char* text);
