// Cache of linked external workbook files: the cells, sheet names and named
// ranges of other workbook files, read by XVALUE, XHLOOKUP and XVLOOKUP
// without opening the files as workbooks. 32 slots, shared by every
// workbook, keyed by device and inode, reloaded when the modification time
// changes, dropped when no workbook used them during a full recalculation
// or when their last workbook is freed.
#pragma once
#include <sys/stat.h>

#include <cstdint>

#include "model/range_util.h"

struct CellValue;

constexpr int LINKED_FILE_SLOTS = 32;
constexpr int LINKED_CELL_BUCKETS = 499;
// The sheets of a linked file that can be named and hold cells.
constexpr int LINKED_SHEETS = 3;

// One cell of a linked file. The sheet word keeps the sheet in bits 0..11
// and the value form in bits 12..15 (3 number, 4 heap text, 5 inline text
// of at most 8 bytes, any other form without a value).
struct LinkedCell {
    LinkedCell* next;
    int32_t row;
    uint16_t column;
    uint16_t sheet;
    union {
        double number;
        char* text;
        char inline_text[8];
    } value;
};

struct LinkedName {
    LinkedName* next;
    RangeRef range;
    char* name;  // owned
};

// One cache slot.
struct LinkedFile {
    struct stat status;           // when loaded: device, inode, modification time
    uint32_t workbook_mask[4];    // bit n set while workbook n uses the file
    uint32_t use_stamp;           // the use counter when last opened
    int32_t sheet_name_count;
    char** sheet_names;           // sheet n at index n - 1, owned or null
    LinkedName* names;
    LinkedCell* cells[LINKED_CELL_BUCKETS];
};

// The slot of the file (loaded, or reloaded when it changed on disk),
// stamped with the next use count; -1 when the file cannot be found or is
// not a regular file (a FIFO or a device is never opened).
int open_linked_file(int workbook, const char* path);
// The slot holding the file with the same device and inode as path (its
// status in out), 0 when none, -1 when stat fails.
int find_linked_file(const char* path, struct stat* out);
// The first free slot, made empty for the file with the workbook's bit set;
// 0 when all are taken.
int new_linked_file(int workbook, const struct stat* status);
// The slot with the smallest use stamp; 0 when no slot is taken.
int oldest_linked_file();
// Clears the workbook's bit; frees the slot when no bit is left.
void release_linked_file(int workbook, int slot);
void release_linked_files(int workbook);
// Marks the start of a full recalculation: files not used from here to the
// end of it age (age_linked_files).
void mark_link_generation();
// After a full recalculation of the workbook: releases the files it did
// not open during it and renumbers the remaining stamps from 1.
void age_linked_files(int workbook);

// The slot's record, null for a free slot or a number outside 1..32.
LinkedFile* linked_file(int slot);
// The use counter.
uint32_t linked_use_counter();

void clear_linked_cells(int slot);
LinkedCell* find_linked_cell(int slot, int sheet, int row, int column);
// Adds a cell at the head of its bucket's chain; sheets outside 1..3 are
// ignored.
void store_linked_cell(int slot, int sheet, int row, int column, const CellValue* value);
// The cell's value: a number; a text as a new heap copy with form 4 (the
// caller frees it); form 0 for no cell; other forms without a value.
void linked_cell_value(int slot, int sheet, int row, int column, CellValue* out);
// Names sheet 1..3 (other numbers are ignored), growing the name array.
void set_linked_sheet_name(int slot, int sheet, const char* name);
void add_linked_named_range(int slot, const char* name, const RangeRef& range);
// The first sheet whose name equals the text ignoring case, 0 when none.
int linked_sheet_number(int slot, const char* name);
// A cell or range reference of the file (sheet names of the file, current
// sheet 1), else the first named range of exactly that name: 1, else 0.
int resolve_linked_reference(int slot, const char* text, RangeRef* out);
// The value of the single cell the text names; form 0 otherwise.
void linked_value_by_text(int slot, const char* text, CellValue* out);

// Loads a native workbook file into a slot (fileio/linked_reader.cpp): 1,
// or 0 when it is no native workbook file (the slot stays empty) or a
// record was refused (what was stored before it stays); the stream error is
// reported.
int read_linked_file(int workbook, int slot, const char* path);
