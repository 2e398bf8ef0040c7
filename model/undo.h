// Undo: recorded editing steps of a workbook.
#pragma once

// Kinds of undo step 0..14 (0: nothing to undo); the Edit menu's Undo entry
// has one label per kind.
constexpr int UNDO_KIND_COUNT = 15;

void free_undo_lists(int workbook);
// Reads the fifteen Undo entry labels (undoNoneLabel .. undoGoalSeekLabel)
// from the resources into the settings; a label whose resource is not set
// keeps its default text.
void load_undo_labels();
