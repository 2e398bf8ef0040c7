// Repaint interface: how the model asks the windows to redraw.
#pragma once

void repaint_cell(int workbook, int sheet, int row, int column);
