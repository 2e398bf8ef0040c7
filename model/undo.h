// Undo: recorded editing steps of a workbook.
#pragma once

void free_undo_lists(int workbook);
