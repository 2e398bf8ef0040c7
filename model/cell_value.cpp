#include "model/cell_value.h"

// Pictures and notes are made by the value setters; none exist yet.
void free_cell_picture(CellPicture*) {}
CellPicture* duplicate_cell_picture(const CellPicture*) { return nullptr; }
void free_notes(int) {}
