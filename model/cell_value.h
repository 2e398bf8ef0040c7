// Cell values, notes and pictures.
#pragma once

struct CellPicture;

void free_cell_picture(CellPicture* picture);
CellPicture* duplicate_cell_picture(const CellPicture* picture);
void free_notes(int workbook);
