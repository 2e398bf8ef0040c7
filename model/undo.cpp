#include "model/undo.h"

// No undo step is recorded yet, so the lists are always empty.
void free_undo_lists(int) {}
