#include "formula/file_link.h"

// No linked file is loaded yet.
void release_linked_files(int) {}
