/*
 * Keeps the contents of external files in a table of slots, so that lookups by slot number read
 * memory instead of the file. A caller first gets a slot from open_linked_file, which matches the
 * file by device and inode, loads or reloads it through read_linked_file and stamps it. The
 * workbook bits decide how long a slot lives: clearing the last one frees it. The use stamps pick
 * the slot to reuse when the table is full and the files to release after a recalculation, which
 * has to run between mark_link_generation and age_linked_files. The table, the counter and the
 * mark are globals without a lock, so calls from several threads must not overlap.
 */
#include "formula/file_link.h"

#include <cstring>

#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"

namespace {

LinkedFile* g_slots[LINKED_FILE_SLOTS];
// Raised by one at each successful open; the new value becomes the slot's stamp, so a larger stamp
// means a more recent use.
uint32_t g_use_counter;
// The use counter as it stood when the recalculation began: a stamp not above it belongs to a file
// that was not opened since.
uint32_t g_mark;

constexpr uint16_t LINKED_SHEET_MASK = 0x0fff;

bool valid_slot(int slot) { return slot >= 1 && slot <= LINKED_FILE_SLOTS; }

// Storing and finding must both come through here, or a cell is looked for in the wrong chain.
// Sheet 1, row 5, column 2 gives 5 + 1 + 2 * 16383 = 32772, and 32772 % 499 is bucket 337.
int bucket_of(int sheet, int row, int column) {
    // Masked to 31 bits first, so the index is never negative.
    return static_cast<int>(((static_cast<uint32_t>(row) + static_cast<uint32_t>(sheet) +
                              static_cast<uint32_t>(column) * 16383u) &
                             0x7fffffffu) %
                            LINKED_CELL_BUCKETS);
}

// The sheet word is unsigned, so the shift leaves just the four form bits: 0x3002 is form 3 on
// sheet 2.
int cell_form(const LinkedCell* cell) { return cell->sheet >> 12; }

void free_linked_cell(LinkedCell* cell) {
    // Only the heap form owns a pointer. In the other forms the same union bytes hold a number or
    // characters, and freeing them as a pointer would corrupt the heap.
    if (cell_form(cell) == VALUE_HEAP_STRING) QLfree(cell->value.text);
    QLfree(cell);
}

void free_linked_cell_chain(LinkedCell* cell) {
    while (cell) {
        // The link has to be read before the cell that holds it is freed.
        LinkedCell* next = cell->next;
        free_linked_cell(cell);
        cell = next;
    }
}

// Frees everything the slot holds except its status, stamp and mask; it is
// left with one unnamed sheet, no names and no cells.
void empty_slot(LinkedFile* file) {
    for (LinkedCell*& chain : file->cells) {
        free_linked_cell_chain(chain);
        chain = nullptr;
    }
    for (int i = 0; i < file->sheet_name_count; ++i) QLfree(file->sheet_names[i]);
    QLfree(file->sheet_names);
    while (LinkedName* name = file->names) {
        file->names = name->next;
        QLfree(name->name);
        QLfree(name);
    }
    // Leaves the same one-entry array that new_linked_file makes, so an occupied slot has a name
    // array whose length matches the count.
    file->sheet_names = static_cast<char**>(QLcalloc(1, sizeof(char*)));
    file->sheet_name_count = 1;
}

void free_slot(int slot) {
    LinkedFile* file = g_slots[slot - 1];
    if (!file) return;
    empty_slot(file);
    // empty_slot has just allocated a fresh one-entry array; without this line it would leak with
    // the record.
    QLfree(file->sheet_names);
    QLfree(file);
    g_slots[slot - 1] = nullptr;
}

// The mask has four words of 32 bits, hence 128 workbooks. Numbers outside 0..127 set no bit, and
// release_linked_file ignores them.
bool workbook_bit_valid(int workbook) { return workbook >= 0 && workbook < 128; }

void set_workbook_bit(LinkedFile* file, int workbook) {
    // Workbook 37 is bit 5 of word 1 (37 / 32 = 1, 37 % 32 = 5).
    if (workbook_bit_valid(workbook)) file->workbook_mask[workbook / 32] |= 1u << (workbook % 32);
}

// Tests for equality, not for a later time, so a file replaced by an older copy is reloaded too.
bool same_modification_time(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The slot whose names resolve_linked_reference looks sheet names up in.
int g_lookup_slot;

// The parser's callback has no parameter for a slot, so the slot travels through g_lookup_slot.
int lookup_linked_sheet(Workbook*, const char* name) { return linked_sheet_number(g_lookup_slot, name); }

}  // namespace

LinkedFile* linked_file(int slot) { return valid_slot(slot) ? g_slots[slot - 1] : nullptr; }

uint32_t linked_use_counter() { return g_use_counter; }

// Different paths to one file, such as hard links, find the same slot. On a result of 0 the status
// in out is still filled in, and open_linked_file goes on to use it.
int find_linked_file(const char* path, struct stat* out) {
    if (!path || stat(path, out) != 0) return -1;
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) {
        const LinkedFile* file = g_slots[slot - 1];
        if (file && file->status.st_dev == out->st_dev && file->status.st_ino == out->st_ino) return slot;
    }
    return 0;
}

// The stamp of the new slot stays 0 until open_linked_file sets it. The status is copied, so the
// caller may pass a local.
int new_linked_file(int workbook, const struct stat* status) {
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) {
        if (g_slots[slot - 1]) continue;
        auto* file = static_cast<LinkedFile*>(QLcalloc(1, sizeof(LinkedFile)));
        file->status = *status;
        file->sheet_names = static_cast<char**>(QLcalloc(1, sizeof(char*)));
        file->sheet_name_count = 1;
        set_workbook_bit(file, workbook);
        g_slots[slot - 1] = file;
        return slot;
    }
    return 0;
}

int oldest_linked_file() {
    int oldest = 0;
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) {
        const LinkedFile* file = g_slots[slot - 1];
        // The strict comparison lets the lower slot number win between equal stamps.
        if (file && (!oldest || file->use_stamp < g_slots[oldest - 1]->use_stamp)) oldest = slot;
    }
    return oldest;
}

int open_linked_file(int workbook, const char* path) {
    struct stat status;
    int slot = find_linked_file(path, &status);
    if (slot < 0) return -1;
    // Only regular files are read: opening a FIFO would wait for a writer.
    if (!S_ISREG(status.st_mode)) return -1;
    if (slot == 0) {
        slot = new_linked_file(workbook, &status);
        if (slot == 0) {
            // The table is full here, so an oldest slot exists and the result is not 0. Its former
            // contents are lost to the workbooks that were using them.
            slot = oldest_linked_file();
            LinkedFile* file = g_slots[slot - 1];
            empty_slot(file);
            // The old bits belong to users of the replaced file; left set, they would keep the new
            // file loaded for workbooks that did not open it.
            std::memset(file->workbook_mask, 0, sizeof file->workbook_mask);
            set_workbook_bit(file, workbook);
            file->status = status;
        }
        read_linked_file(workbook, slot, path);
        // The status dates from before the load. If the file is modified while it is being read,
        // its time differs at the next open and it is loaded again.
        g_slots[slot - 1]->status = status;
    } else {
        LinkedFile* file = g_slots[slot - 1];
        set_workbook_bit(file, workbook);
        if (!same_modification_time(file->status, status)) {
            empty_slot(file);
            read_linked_file(workbook, slot, path);
            file->status = status;
        }
    }
    g_slots[slot - 1]->use_stamp = ++g_use_counter;
    return slot;
}

// May free the slot, so a LinkedFile pointer or cell pointer taken earlier must not be used after
// the call.
void release_linked_file(int workbook, int slot) {
    LinkedFile* file = linked_file(slot);
    if (!file || !workbook_bit_valid(workbook)) return;
    file->workbook_mask[workbook / 32] &= ~(1u << (workbook % 32));
    for (uint32_t word : file->workbook_mask)
        if (word) return;
    free_slot(slot);
}

void release_linked_files(int workbook) {
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) release_linked_file(workbook, slot);
}

void mark_link_generation() { g_mark = g_use_counter; }

void age_linked_files(int workbook) {
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) {
        const LinkedFile* file = g_slots[slot - 1];
        // Clears this workbook's bit only; a file that another workbook still uses stays loaded
        // with its old stamp.
        if (file && file->use_stamp <= g_mark) release_linked_file(workbook, slot);
    }
    // Starts from the counter, which no stamp exceeds. With no file left the counter itself is
    // renumbered to 1.
    uint32_t smallest = g_use_counter;
    for (const LinkedFile* file : g_slots)
        if (file && file->use_stamp < smallest) smallest = file->use_stamp;
    // The oldest remaining stamp becomes 1.
    uint32_t shift = 1u - smallest;
    // The shift is unsigned and wraps, which makes the addition a subtraction. With a counter of
    // 120 and stamps 105 and 118, the shift stands for -104, giving a counter of 16 and stamps 1
    // and 14. The order of the stamps is kept for oldest_linked_file.
    g_use_counter += shift;
    for (LinkedFile* file : g_slots)
        if (file) file->use_stamp += shift;
    g_mark += shift;
}

// Drops the cells but keeps the sheet names, the named ranges, the bits and the stamp.
void clear_linked_cells(int slot) {
    LinkedFile* file = linked_file(slot);
    if (!file) return;
    for (LinkedCell*& chain : file->cells) {
        free_linked_cell_chain(chain);
        chain = nullptr;
    }
}

LinkedCell* find_linked_cell(int slot, int sheet, int row, int column) {
    LinkedFile* file = linked_file(slot);
    if (!file) return nullptr;
    // The sheet word also carries the value form, so it is masked before the comparison. The
    // pointer returned belongs to the cache.
    for (LinkedCell* cell = file->cells[bucket_of(sheet, row, column)]; cell; cell = cell->next)
        if (cell->row == row && cell->column == column && (cell->sheet & LINKED_SHEET_MASK) == sheet) return cell;
    return nullptr;
}

void store_linked_cell(int slot, int sheet, int row, int column, const CellValue* value) {
    LinkedFile* file = linked_file(slot);
    // A sheet number outside the three a workbook holds is no cell of it.
    if (!file || sheet < 1 || sheet > LINKED_SHEETS || row < 1 || column < 0 || column > 0xffff) return;
    // There is no search for an existing cell at this position: a second store goes in front of
    // the first and hides it, while the first stays in the chain until the cells are freed.
    auto* cell = static_cast<LinkedCell*>(QLcalloc(1, sizeof(LinkedCell)));
    cell->row = row;
    cell->column = static_cast<uint16_t>(column);
    int form = value->form;
    if (form == VALUE_NUMBER) {
        cell->value.number = value->number;
    } else if (form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING) {
        const char* text = value->text ? value->text : "";
        size_t length = std::strlen(text);
        // The length decides the stored form, whatever form the value came in: "December" with 8
        // bytes is kept inline, "September" with 9 goes to the heap.
        if (length > CELL_INLINE_TEXT_MAX) {
            form = VALUE_HEAP_STRING;
            cell->value.text = QLstrdup(text);
        } else {
            form = VALUE_INLINE_STRING;
            // No terminator is copied. The zeroed record ends a shorter text, and a text of full
            // length has none, which linked_cell_value allows for.
            std::memcpy(cell->value.inline_text, text, length);
        }
    }
    // Sheet 2 with a heap text (form 4) becomes 0x4002.
    cell->sheet = static_cast<uint16_t>((sheet & LINKED_SHEET_MASK) | ((form & 0xf) << 12));
    int bucket = bucket_of(sheet, row, column);
    cell->next = file->cells[bucket];
    file->cells[bucket] = cell;
}

void linked_cell_value(int slot, int sheet, int row, int column, CellValue* out) {
    // Whatever out held is overwritten without being freed, so the caller must not pass a value
    // that still owns a text.
    std::memset(out, 0, sizeof *out);
    const LinkedCell* cell = find_linked_cell(slot, sheet, row, column);
    if (!cell) return;
    out->form = cell_form(cell);
    if (out->form == VALUE_NUMBER) {
        out->number = cell->value.number;
    } else if (out->form == VALUE_HEAP_STRING) {
        out->text = QLstrdup(cell->value.text);
    } else if (out->form == VALUE_INLINE_STRING) {
        // One byte more than the inline text and zeroed, so a text that fills all the inline bytes
        // still ends in a zero.
        char text[CELL_INLINE_TEXT_MAX + 1] = {};
        std::memcpy(text, cell->value.inline_text, CELL_INLINE_TEXT_MAX);
        out->form = VALUE_HEAP_STRING;
        out->text = QLstrdup(text);
    }
}

void set_linked_sheet_name(int slot, int sheet, const char* name) {
    LinkedFile* file = linked_file(slot);
    // A file's sheet 0 or 4 would name no sheet of a workbook.
    if (!file || sheet < 1 || sheet > LINKED_SHEETS || !name) return;
    if (sheet > file->sheet_name_count) {
        file->sheet_names = static_cast<char**>(QLrealloc(file->sheet_names, sheet * sizeof(char*)));
        // The added entries are undefined after the reallocation. Naming sheet 3 first grows the
        // count from 1 to 3, and sheet 2 must read as unnamed, not as a stray pointer.
        for (int i = file->sheet_name_count; i < sheet; ++i) file->sheet_names[i] = nullptr;
        file->sheet_name_count = sheet;
    }
    QLfree(file->sheet_names[sheet - 1]);
    file->sheet_names[sheet - 1] = QLstrdup(name);
}

void add_linked_named_range(int slot, const char* name, const RangeRef& range) {
    LinkedFile* file = linked_file(slot);
    if (!file || !name) return;
    auto* entry = static_cast<LinkedName*>(QLcalloc(1, sizeof(LinkedName)));
    entry->range = range;
    entry->name = QLstrdup(name);
    // Added at the head, so of two ranges with one name the later one is found.
    entry->next = file->names;
    file->names = entry;
}

int linked_sheet_number(int slot, const char* name) {
    const LinkedFile* file = linked_file(slot);
    if (!file || !name) return 0;
    for (int i = 0; i < file->sheet_name_count; ++i)
        if (file->sheet_names[i] && compare_ignoring_case(file->sheet_names[i], name) == 0) return i + 1;
    return 0;
}

int resolve_linked_reference(int slot, const char* text, RangeRef* out) {
    const LinkedFile* file = linked_file(slot);
    if (!file || !text) return 0;
    // Set just for the parse below, which calls back into lookup_linked_sheet; the global makes
    // this function unfit for nested or parallel use.
    g_lookup_slot = slot;
    int found = parse_range_text(lookup_linked_sheet, nullptr, text, 1, out, 1, LINKED_SHEETS, MAX_ROWS, MAX_COLUMNS - 1);
    g_lookup_slot = 0;
    if (found) return 1;
    // Names are tried last, so a name that also parses as a reference is taken as the reference.
    // Unlike sheet names, they must match in case.
    for (const LinkedName* name = file->names; name; name = name->next) {
        if (std::strcmp(name->name, text) == 0) {
            *out = name->range;
            return 1;
        }
    }
    return 0;
}

void linked_value_by_text(int slot, const char* text, CellValue* out) {
    std::memset(out, 0, sizeof *out);
    RangeRef range;
    if (!resolve_linked_reference(slot, text, &range)) return;
    // A wider range has no single value, so out keeps the form 0 set above.
    if (range.row1 != range.row2 || range.col1 != range.col2 || range_sheet1(range) != range_sheet2(range)) return;
    linked_cell_value(slot, range_sheet1(range), range.row1, range.col1, out);
}
