// Reading a native workbook file into a slot of the linked-file cache: only
// the sheet names, the named ranges and the cell values, never into a
// workbook.
#pragma once

struct RecordStream;
struct CellValue;

// Loads the records of a read stream into the slot until the input ends or
// a record is refused.
void load_linked_file(int slot, RecordStream* stream);
// The address and value of the stream's C record: 1, or 0 when refused.
int read_linked_cell_value(RecordStream* stream, int* row, int* column, CellValue* value);
