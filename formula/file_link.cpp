#include "formula/file_link.h"

// No linked file is loaded yet: there is nothing to release, mark or age.
void release_linked_files(int) {}
void mark_link_generation() {}
void age_linked_files(int) {}
