/*
 * Stores the cells of all open workbooks as records in pooled blocks of 32 slots, and finds them
 * by position through a hash table in each workbook whose chains link 32-bit handles instead of
 * pointers. A new cell is allocated from a pool, given its position, type and contents, and only
 * then inserted; deletion unlinks it from the hash before its slot is freed. Every insertion or
 * removal gives the workbook a new stamp. While a pool is held, its blocks are neither freed nor
 * reordered until the hold ends. The block table, the stamp counter and the two alias flags are
 * shared by all workbooks.
 */
#include "model/cell.h"

#include <cstring>

#include "charts/graph_slots.h"
#include "formula/expr_parser.h"
#include "formula/file_link.h"
#include "formula/goalseek.h"
#include "formula/recalc.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/find.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// The mask of a block with all 32 slots in use; bit n of a block's mask stands for slot n.
constexpr uint32_t FULL_MASK = 0xffffffffu;

// Workbook number n lives at index n - 1, so 0 is free to mean "no workbook"; a null entry is a
// slot that create_workbook can use again.
Workbook* g_workbooks[MAX_WORKBOOKS];

// Process-wide table of cell blocks, indexed by block id, through which the
// 32-bit record handles of the hash chains are resolved. Id 0 is never used,
// so handle 0 means "no record".
CellBlock** g_block_table = nullptr;
uint32_t g_block_table_capacity = 0;
uint32_t g_block_ids_used = 1;
// A stack of ids given back by freed blocks. take_block_id empties it before it uses a new number,
// so the block table grows only with the largest number of blocks alive at one time.
uint32_t* g_free_block_ids = nullptr;
uint32_t g_free_block_id_count = 0;
uint32_t g_free_block_id_capacity = 0;

// Set by delete_alias_cell around its delete_cell; tells unlink_cell to
// unlink the alias record itself instead of dropping its master's aliases.
int alias_drop_in_progress = 0;
// Set by unlink_cell when it only dropped the aliases of an alias's master.
int aliases_only_dropped = 0;

// Registers the block and returns its id. Growing the table moves only the array of pointers,
// never a block, so record pointers and handles stay valid. The first id, 1, finds capacity 0 and
// makes room for 1024 entries; id 1024 then doubles that to 2048. The entries added are not
// cleared, since each is written when its id is handed out.
uint32_t take_block_id(CellBlock* block) {
    uint32_t id;
    if (g_free_block_id_count > 0) {
        id = g_free_block_ids[--g_free_block_id_count];
    } else {
        id = g_block_ids_used++;
        if (id >= g_block_table_capacity) {
            uint32_t capacity = g_block_table_capacity ? g_block_table_capacity * 2 : 1024;
            g_block_table = static_cast<CellBlock**>(QLrealloc(g_block_table, capacity * sizeof(CellBlock*)));
            g_block_table_capacity = capacity;
        }
    }
    g_block_table[id] = block;
    return id;
}

// After this the id may soon name another block, so no hash chain may still hold a handle into the
// released one.
void release_block_id(uint32_t id) {
    g_block_table[id] = nullptr;
    if (g_free_block_id_count == g_free_block_id_capacity) {
        uint32_t capacity = g_free_block_id_capacity ? g_free_block_id_capacity * 2 : 256;
        g_free_block_ids = static_cast<uint32_t*>(QLrealloc(g_free_block_ids, capacity * sizeof(uint32_t)));
        g_free_block_id_capacity = capacity;
    }
    g_free_block_ids[g_free_block_id_count++] = id;
}

// The position of the lowest clear bit: mask 0x7 gives slot 3. The mask must not be full, because
// the result for a zero argument is undefined.
int lowest_free_slot(uint32_t mask) { return __builtin_ctz(~mask); }

// With both hints null, the next allocation into a held pool searches from the first block to the
// end of the list.
void reset_allocation_hints(CellPool* pool) {
    pool->scan_start = nullptr;
    pool->full_from = nullptr;
}

// The pools that can be held: every pool but the alias pool.
constexpr int kHoldablePools[] = {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_FORMAT};
constexpr int kAllPools[] = {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_ALIAS, POOL_FORMAT};

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The last cell stamp handed out (0 is never one).
uint32_t g_last_cell_stamp = 0;

// Empties the remembered lookups of every formula of every workbook's pools.
void forget_all_formula_lookups() {
    for (Workbook* book : g_workbooks) {
        if (!book) continue;
        for (int bit : kAllPools) {
            // Clearing the lowest set bit at each step visits just the slots in use: mask 0b1010
            // gives slot 1, then slot 3.
            for (CellBlock* block = cell_pool_by_bit(book, bit)->first; block; block = block->next)
                for (uint32_t mask = block->mask; mask; mask &= mask - 1)
                    if (CompiledFormula* formula = cell_formula(&block->slots[__builtin_ctz(mask)]))
                        formula->lookups = FormulaLookups{};
        }
    }
}

// Gives the workbook a cell stamp that no workbook had before. When the
// numbers run out they start again, after every remembered lookup is
// forgotten and every workbook has a new one.
void renew_cell_stamp(Workbook* book) {
    // The restart runs in this order so that no remembered lookup can meet a repeated number. With
    // three workbooks open, the two others get stamps 1 and 2 and this one gets 3.
    if (g_last_cell_stamp == UINT32_MAX) {
        forget_all_formula_lookups();
        g_last_cell_stamp = 0;
        for (Workbook* other : g_workbooks)
            if (other && other != book) other->cell_stamp = ++g_last_cell_stamp;
    }
    book->cell_stamp = ++g_last_cell_stamp;
}

// The zeroed entries are empty chains, because handle 0 means "no record".
uint32_t* new_hash_table(int bits) { return static_cast<uint32_t*>(QLcalloc(size_t{1} << bits, sizeof(uint32_t))); }

inline unsigned bucket_of(const Workbook* book, int sheet, int row, int column) {
    return cell_hash_index(sheet, row, column, book->cell_hash_bits);
}

// Relinks every hashed record into a table of twice the size. The order
// within a chain is nobody's business: a position has at most one record.
// The heads a few buckets ahead are fetched early, so that the walk is not
// held up by one record after the other.
void grow_cell_hash(Workbook* book) {
    constexpr uint32_t kAhead = 8;
    const uint32_t old_size = 1u << book->cell_hash_bits;
    const int bits = book->cell_hash_bits + 1;
    uint32_t* table = new_hash_table(bits);
    for (uint32_t bucket = 0; bucket < old_size; ++bucket) {
        if (bucket + kAhead < old_size) {
            if (uint32_t ahead = book->cell_hash[bucket + kAhead]) __builtin_prefetch(cell_from_handle(ahead));
        }
        uint32_t handle = book->cell_hash[bucket];
        while (handle) {
            CellRecord* record = cell_from_handle(handle);
            // Read before the relinking below overwrites it, or the rest of the old chain would be
            // lost. The handles themselves stay the same, as they name a block and a slot, not a
            // bucket.
            const uint32_t next = record->next;
            uint32_t* head = &table[cell_hash_index(record->sheet, record->row, record->column, bits)];
            record->next = *head;
            *head = handle;
            handle = next;
        }
    }
    QLfree(book->cell_hash);
    book->cell_hash = table;
    book->cell_hash_bits = bits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Workbook table

int create_workbook() {
    int slot = 0;
    while (slot < MAX_WORKBOOKS && g_workbooks[slot]) ++slot;
    // All slots are taken: the caller gets 0, which workbook_by_number turns into a null pointer.
    if (slot == MAX_WORKBOOKS) return 0;

    Workbook* book = static_cast<Workbook*>(QLcalloc(1, sizeof(Workbook)));
    // Entered in the table early, because make_default_sheet_name and apply_settings_defaults
    // below are given only the workbook's number.
    g_workbooks[slot] = book;
    int number = slot + 1;
    book->cell_hash = new_hash_table(CELL_HASH_FIRST_BITS);
    book->cell_hash_bits = CELL_HASH_FIRST_BITS;
    renew_cell_stamp(book);

    book->sheets = static_cast<SheetRecord*>(QLcalloc(4, sizeof(SheetRecord)));
    book->sheet_capacity = 4;
    // The count and the naming mode must be set before the default name is made: with start 0 the
    // numbering begins at sheet_count, so the pattern "Sheet%d" gives "Sheet1".
    book->sheet_count = 1;

    const Settings* settings = settings_record();
    book->sheet_naming = settings->defaultSheetNameFormat == 1 ? 1 : 2;

    char name[SHEET_NAME_BUFFER_SIZE];
    make_default_sheet_name(number, name, 0);
    SheetRecord* sheet = &book->sheets[0];
    sheet->name = QLstrdup(name);
    sheet->options1 = SHEET_OPTION_WORKBOOK;
    // The same option value is stored four times, at bit positions 0, 2, 4 and 6.
    sheet->options2 = SHEET_OPTION_WORKBOOK | SHEET_OPTION_WORKBOOK << 2 | SHEET_OPTION_WORKBOOK << 4 |
                      SHEET_OPTION_WORKBOOK << 6;

    init_locale_record(&book->number_locale);

    book->allow_named_range_period = settings->allowNamedRangePeriod;
    book->compare_trailing_blanks = settings->compareTrailingBlanks;
    book->max_sheets = settings->maximumSheetNumber > MAX_SHEETS ? MAX_SHEETS : settings->maximumSheetNumber;
    // Settings outside the supported range are pulled to its nearest end: a maximum of 10 rows
    // becomes 24.
    book->max_row = clamp(settings->maximumRowNumber, 24, MAX_ROWS);
    book->max_column = clamp(settings->maximumColumnNumber, 16, MAX_COLUMNS - 1);
    // The number of decimal digits in the largest row number, but at least 3: 800 rows give 3,
    // 5000 give 4.
    book->row_number_digits = book->max_row > 999999 ? 7
                              : book->max_row > 99999 ? 6
                              : book->max_row > 9999  ? 5
                              : book->max_row > 999   ? 4
                                                      : 3;
    // The defaults the settings give, with or without a window (a window
    // then sizes columns and rows by its own font).
    apply_settings_defaults(number);
    // Cleared at the end, so that nothing done during the setup leaves a new workbook marked as
    // modified.
    book->modified = 0;
    return number;
}

// Releases everything the workbook owns. Its entry in the workbook table is cleared last, because
// the helpers called on the way find the workbook by its number.
void free_workbook(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    free_undo_lists(workbook);
    // The pools free their records without unlinking them, so from here on the hash chains hold
    // handles of freed records and must not be followed. The table itself is freed near the end.
    free_cell_pool(&book->constant_pool);
    free_cell_pool(&book->formula_pool);
    free_cell_pool(&book->object_pool);
    free_cell_pool(&book->alias_pool);
    free_cell_pool(&book->format_pool);
    free_covered_format_cells(workbook);  // their records went with the format pool
    clear_range_attributes(workbook, -1);
    for (int sheet = 1; sheet <= book->sheet_count; ++sheet) free_sheet_record(workbook, sheet);
    QLfree(book->sheets);
    book->sheets = nullptr;
    free_overlays(workbook);
    free_range_names(workbook);
    free_range_watches(workbook);
    clear_changed_ranges(workbook);
    release_linked_files(workbook);
    free_notes(workbook);
    free_goal_seek(workbook);
    drop_search_state(workbook);
    delete_all_graphs(workbook);
    QLfree(book->cell_hash);
    QLfree(book);
    g_workbooks[workbook - 1] = nullptr;
}

Workbook* workbook_by_number(int workbook) {
    if (workbook < 1 || workbook > MAX_WORKBOOKS) return nullptr;
    return g_workbooks[workbook - 1];
}

void set_sheet_name(int workbook, int sheet, const char* text) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || sheet < 1 || sheet > book->sheet_count) return;
    SheetRecord* record = &book->sheets[sheet - 1];
    // Copied before the old name is freed, so the text passed in may be the sheet's present name.
    char* copy = QLstrdup(text);
    QLfree(record->name);
    record->name = copy;
    update_sheet_tabs(workbook, sheet, 0);
}

void free_sheet_record(int workbook, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    // The limit is the capacity, not the sheet count: ensure_sheet_count uses this to clear
    // entries beyond the last sheet. The record stays in the array, and only what it points to is
    // freed.
    if (!book || sheet < 1 || sheet > book->sheet_capacity) return;
    SheetRecord* record = &book->sheets[sheet - 1];
    clear_row_labels(workbook, sheet);
    clear_column_labels(workbook, sheet);
    free_dimension_list(&record->column_widths);
    free_dimension_list(&record->row_heights);
    QLfree(record->name);
    record->name = nullptr;
}

void free_overlays(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    while (Overlay* overlay = book->overlays) {
        // The list head moves on before the overlay is freed, since its next pointer cannot be
        // read afterwards.
        book->overlays = overlay->next;
        free_overlay(overlay);
    }
}

// ---------------------------------------------------------------------------
// Record handles and blocks

uint32_t cell_handle(const CellRecord* record) {
    // The low 5 bits hold the slot and the rest the block id: slot 7 of block 3 gives 3 * 32 + 7 =
    // 103, which cell_from_handle splits again.
    return cell_block_of(record)->id << 5 | static_cast<uint32_t>(cell_slot(record));
}

// Returns null only for handle 0. Any other handle must belong to a block still in the table,
// because a released id has a null entry there.
CellRecord* cell_from_handle(uint32_t handle) {
    if (!handle) return nullptr;
    return &g_block_table[handle >> 5]->slots[handle & 31];
}

// Sheet and column are scrambled into a starting bucket and the row is added to it, so the rows of
// one column fill neighbouring buckets: rows 5 and 6 land side by side, wrapping at the table's
// end. Only the low 10 bits of the column count here; find_cell compares the full position. bits
// must be from 1 to 31 for the shifts to be defined.
unsigned cell_hash_index(int sheet, int row, int column, int bits) {
    const uint32_t key = static_cast<uint32_t>(sheet) << 10 | (static_cast<uint32_t>(column) & 0x3ffu);
    const uint32_t start = (key * 0x9e3779b9u) >> (32 - bits);
    return (start + static_cast<uint32_t>(row)) & ((1u << bits) - 1);
}

// The bucket in a table of the initial size. Once a workbook's table has grown its cells sit
// elsewhere, so code that reads cell_hash must go through bucket_of.
unsigned cell_hash_bucket(int sheet, int row, int column) {
    return cell_hash_index(sheet, row, column, CELL_HASH_FIRST_BITS);
}

// The next renewal hands out stamp + 1; after UINT32_MAX it takes the restart path in
// renew_cell_stamp. A value below stamps already in use would let them be handed out twice.
void set_last_cell_stamp(uint32_t stamp) { g_last_cell_stamp = stamp; }

void clear_cell_slot(CellBlock* block, int slot) {
    CellRecord* record = &block->slots[slot];
    memset(static_cast<void*>(record), 0, sizeof(CellRecord));
    // The upper six bits of this byte hold the record's own slot number, which cell_block_of needs
    // to find the block. Code that clears or copies a whole record has to put it back.
    record->attr[5] = static_cast<uint8_t>(slot << 2);
}

// Steps back from the record to slot 0 of its block, then by the offset of the slot array to the
// block's start. This works only for records inside a block, not for one built on the stack.
CellBlock* cell_block_of(const CellRecord* record) {
    const CellRecord* first_slot = record - cell_slot(record);
    return reinterpret_cast<CellBlock*>(
        const_cast<char*>(reinterpret_cast<const char*>(first_slot) - offsetof(CellBlock, slots)));
}

void push_cell_block_front(CellPool* pool, CellBlock* block) {
    block->prev = nullptr;
    block->next = pool->first;
    if (pool->first) pool->first->prev = block;
    pool->first = block;
    if (!pool->last) pool->last = block;
}

void push_cell_block_back(CellPool* pool, CellBlock* block) {
    block->next = nullptr;
    block->prev = pool->last;
    if (pool->last) pool->last->next = block;
    pool->last = block;
    if (!pool->first) pool->first = block;
}

void unlink_cell_block(CellPool* pool, CellBlock* block) {
    if (block->prev) block->prev->next = block->next;
    else pool->first = block->next;
    if (block->next) block->next->prev = block->prev;
    else pool->last = block->prev;
    block->next = block->prev = nullptr;
}

// The block starts empty at the front of the list, where an allocation into a pool that is not
// held looks first.
CellBlock* new_cell_block(CellPool* pool) {
    CellBlock* block = static_cast<CellBlock*>(QLmalloc(sizeof(CellBlock)));
    block->mask = 0;
    block->hold_mark = 0;
    block->pool = pool;
    block->id = take_block_id(block);
    push_cell_block_front(pool, block);
    return block;
}

void free_cell_block(CellPool* pool, CellBlock* block) {
    unlink_cell_block(pool, block);
    // A hint pointing at the freed block would dangle, so both are dropped.
    if (pool->scan_start == block || pool->full_from == block) reset_allocation_hints(pool);
    release_block_id(block->id);
    QLfree(block);
}

// Finds a block for an allocation into a held pool. Marked blocks are passed over even when they
// have free slots.
CellBlock* first_block_with_space(CellPool* pool) {
    // Blocks before scan_start and from full_from on are known to be full or
    // marked, so a long run of allocations into a held pool stays linear.
    CellBlock* block = pool->scan_start ? pool->scan_start : pool->first;
    for (; block && block != pool->full_from; block = block->next) {
        if (block->mask != FULL_MASK && !block->hold_mark) {
            pool->scan_start = block;
            return block;
        }
    }
    CellBlock* old_first = pool->first;
    CellBlock* fresh = new_cell_block(pool);
    // The search has shown that every older block is full or marked, so later searches stop at the
    // old first block. Until a hint is reset, a run of allocations looks only at blocks added
    // since.
    pool->full_from = old_first;
    pool->scan_start = fresh;
    return fresh;
}

// Ends a hold and does the freeing and reordering put off during it, so that blocks with space
// come before full ones again. For a list of full A, partly used B, full C and empty D, the result
// is B, A, C.
void compact_cell_pool(CellPool* pool) {
    pool->held = 0;
    reset_allocation_hints(pool);
    if (!pool->dirty) return;
    if (pool->first) {
        // The walk starts at the second block; the first keeps its place behind those moved ahead
        // of it. The next pointer is saved because freeing or moving a block rewrites its links.
        CellBlock* block = pool->first->next;
        while (block) {
            CellBlock* next = block->next;
            block->hold_mark = 0;
            if (block->mask == 0) {
                free_cell_block(pool, block);
            } else if (block->mask != FULL_MASK) {
                unlink_cell_block(pool, block);
                push_cell_block_front(pool, block);
            }
            block = next;
        }
    }
    pool->dirty = 0;
}

// ---------------------------------------------------------------------------
// Records

void drop_attribute_extension(CellRecord* record) {
    if (!cell_has_extension(record)) return;
    AttributeExtension* extension = record->extension;
    // The formula goes back to the record before the extension is freed, and the extension's
    // pointer to it is cleared, so that the record is its only owner.
    record->formula = extension->formula;
    extension->formula = nullptr;
    set_cell_has_extension(record, 0);
    free_attribute_extension(extension);
}

// Returns a cleared record that is not yet in the hash. In a pool that is not held, blocks with
// space stand before full ones, so looking at the first block is enough.
CellRecord* alloc_cell_record(CellPool* pool) {
    CellBlock* block;
    if (pool->held) {
        block = first_block_with_space(pool);
    } else {
        block = pool->first;
        if (!block || block->mask == FULL_MASK) block = new_cell_block(pool);
    }
    int slot = lowest_free_slot(block->mask);
    block->mask |= 1u << slot;
    // A block that has just filled up goes to the back to keep that order. In a held pool the move
    // is only noted in dirty, for compact_cell_pool to make up for.
    if (block->mask == FULL_MASK && block != pool->last) {
        if (pool->held) {
            pool->dirty = 1;
        } else {
            unlink_cell_block(pool, block);
            push_cell_block_back(pool, block);
        }
    }
    clear_cell_slot(block, slot);
    ++pool->count;
    return &block->slots[slot];
}

// Frees the record and the formula, text or picture it owns. It does not touch the hash, so a
// linked record must go through unlink_cell first. In a pool that is not held, the block itself
// goes with its last record, and the caller must not read it afterwards.
void free_cell_record(CellRecord* record) {
    CellBlock* block = cell_block_of(record);
    CellPool* pool = block->pool;

    // Must come first: it puts the formula back into the record, where the code below looks for
    // it.
    drop_attribute_extension(record);
    int kind = cell_kind(record);
    if (kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) {
        free_compiled_formula(record->formula);
        record->formula = nullptr;
        // Keeps new records out of this block for the time of the hold, so the slot of a freed
        // formula cell is not used again at once.
        if (pool->held) block->hold_mark = 1;
    }
    int form = cell_value_form(record);
    if (form == VALUE_HEAP_STRING) {
        QLfree(record->value.text);
        record->value.text = nullptr;
    } else if (form == VALUE_PICTURE) {
        free_cell_picture(record->value.picture);
        record->value.picture = nullptr;
    }

    block->mask &= ~(1u << cell_slot(record));
    --pool->count;
    // A block that gained a free slot while the pool is held may now be the
    // first with space: the allocation hints no longer hold.
    if (pool->held && !block->hold_mark) reset_allocation_hints(pool);

    if (block->mask == 0) {
        if (!pool->held) free_cell_block(pool, block);
        else pool->dirty = 1;
    } else if (block != pool->first) {
        if (pool->held) {
            pool->dirty = 1;
        } else {
            unlink_cell_block(pool, block);
            push_cell_block_front(pool, block);
        }
    }
}

// Returns a record of any kind, aliases and format-only cells included, so the caller has to check
// the kind. Null means an empty position or no such workbook.
CellRecord* find_cell(int workbook, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    uint32_t handle = book->cell_hash[bucket_of(book, sheet, row, column)];
    while (handle) {
        CellRecord* record = cell_from_handle(handle);
        if (static_cast<int>(record->row) == row && static_cast<int>(record->column) == column &&
            static_cast<int>(record->sheet) == sheet)
            return record;
        handle = record->next;
    }
    return nullptr;
}

// Links a finished record into the hash and returns the result of workbook_used_range. The
// position must be set and hold no other record: duplicates are not checked, and a second record
// would hide the first from find_cell.
int insert_cell(int workbook, CellRecord* record) {
    Workbook* book = workbook_by_number(workbook);
    int sheet = record->sheet, row = record->row, column = record->column;
    // Grows when there are as many cells as buckets, so chains average at most one record until
    // the maximum size is reached. It has to happen before the bucket is worked out, as growing
    // replaces the table.
    if (book->cell_count >= 1 << book->cell_hash_bits && book->cell_hash_bits < CELL_HASH_MAX_BITS)
        grow_cell_hash(book);
    workbook_used_range(workbook);
    uint32_t* head = &book->cell_hash[bucket_of(book, sheet, row, column)];
    record->next = *head;
    *head = cell_handle(record);
    set_cell_in_hash(record, 1);
    renew_cell_stamp(book);
    note_cell_added(workbook, sheet, row, column);
    ++book->cell_count;
    if (sheet >= 1 && sheet <= book->sheet_capacity) ++book->sheets[sheet - 1].cell_count;
    repaint_cell(workbook, sheet, row, column);
    layout_cell_spill(workbook, record);
    book->modified = 1;
    return workbook_used_range(workbook);
}

// Takes the record out of the hash without freeing it. For an alias with a living master it drops
// all of the master's aliases instead and asks for a new spill layout, unless delete_alias_cell is
// at work.
void unlink_cell(int workbook, CellRecord* record) {
    if (!record) return;
    Workbook* book = workbook_by_number(workbook);
    if (!alias_drop_in_progress) {
        if (cell_kind(record) == CELL_ALIAS) {
            CellRecord* master = find_cell(workbook, record->value.alias.sheet, record->value.alias.row,
                                           record->value.alias.column);
            // An alias whose master has gone is taken out like any other record.
            if (master && master != record) {
                drop_spill_aliases(workbook, master);
                master->flags |= CELL_SPILL_RECOMPUTE;
                book->spill_pending = 1;
                // Set after the aliases are dropped, because a delete_cell run in the meantime
                // would reset it. It tells delete_cell to leave the record alone.
                aliases_only_dropped = 1;
                return;
            }
        } else {
            drop_spill_aliases(workbook, record);
        }
    }

    int sheet = record->sheet, row = record->row, column = record->column;
    uint32_t* link = &book->cell_hash[bucket_of(book, sheet, row, column)];
    while (*link) {
        CellRecord* candidate = cell_from_handle(*link);
        if (candidate == record) break;
        link = &candidate->next;
    }
    // A record that is not in the chain leaves the counts, the stamp and the modified mark
    // unchanged.
    if (!*link) return;
    *link = record->next;
    record->next = 0;
    set_cell_in_hash(record, 0);
    renew_cell_stamp(book);
    --book->cell_count;
    if (sheet >= 1 && sheet <= book->sheet_capacity) --book->sheets[sheet - 1].cell_count;
    repaint_cell(workbook, sheet, row, column);
    note_cell_removed(workbook, sheet, row, column);
    book->modified = 1;
}

void delete_cell(int workbook, CellRecord* record) {
    if (!record) return;
    drop_attribute_extension(record);
    aliases_only_dropped = 0;
    unlink_cell(workbook, record);
    if (!aliases_only_dropped) {
        // A deleted alias gives its position back to the format-only cell it covered.
        bool alias = cell_kind(record) == CELL_ALIAS;
        // The handle is computed from the record and its block, so it must be taken before the
        // record is freed. The position is saved for the same reason.
        uint32_t handle = alias ? cell_handle(record) : 0;
        int sheet = record->sheet, row = record->row, column = record->column;
        free_cell_record(record);
        if (alias) restore_covered_format_cell(workbook, handle, sheet, row, column);
    }
    aliases_only_dropped = 0;
}

void delete_alias_cell(int workbook, CellRecord* record) {
    alias_drop_in_progress = 1;
    delete_cell(workbook, record);
    alias_drop_in_progress = 0;
}

// Makes a copy with its own text, formula, extension and picture, so either record can be freed
// without harm to the other. The copy is not in the hash, and inserting it is up to the caller.
CellRecord* duplicate_cell_in_pool(CellPool* pool, CellRecord* record) {
    CellRecord* copy = alloc_cell_record(pool);
    uint8_t own_slot = static_cast<uint8_t>(copy->attr[5] & 0xfc);
    memcpy(static_cast<void*>(copy), record, sizeof(CellRecord));
    // The memcpy also copied the source's slot number, so the copy's own is put back and only the
    // low two bits come from the source. Source byte 0x0e (slot 3, low bits 2) and own slot 5 give
    // 0x16.
    copy->attr[5] = static_cast<uint8_t>(own_slot | (record->attr[5] & 0x03));
    copy->next = 0;
    set_cell_in_hash(copy, 0);

    if (cell_value_form(record) == VALUE_HEAP_STRING) copy->value.text = QLstrdup(record->value.text);
    if (cell_has_extension(record)) {
        copy->extension = duplicate_attribute_extension(record->extension);
        copy->extension->formula = copy_compiled_formula(record->extension->formula);
    } else if (record->formula) {
        copy->formula = copy_compiled_formula(record->formula);
    }
    if (cell_value_form(record) == VALUE_PICTURE) copy->value.picture = duplicate_cell_picture(record->value.picture);
    return copy;
}

CellRecord* duplicate_cell(CellRecord* record) {
    return duplicate_cell_in_pool(cell_block_of(record)->pool, record);
}

// The old record is freed without being unlinked, so the caller must have taken it out of the hash
// and must insert the returned one in its place.
CellRecord* move_cell_to_pool(CellPool* pool, CellRecord* record) {
    CellRecord* copy = duplicate_cell_in_pool(pool, record);
    free_cell_record(record);
    return copy;
}

void replace_cell_formula(CellRecord* record, CompiledFormula* formula) {
    // The copy is made before the old formula is freed, so the record's own formula may be passed
    // in. The caller keeps ownership of its argument.
    CompiledFormula* copy = copy_compiled_formula(formula);
    if (cell_has_extension(record)) {
        free_compiled_formula(record->extension->formula);
        record->extension->formula = copy;
    } else {
        free_compiled_formula(record->formula);
        record->formula = copy;
    }
}

// The position, type and attributes are set before insert_cell, which picks the bucket by position
// and then repaints and lays out the cell.
CellRecord* create_format_only_cell(int workbook, int sheet, int row, int column, const CellAttributes* attributes) {
    Workbook* book = workbook_by_number(workbook);
    CellRecord* record = alloc_cell_record(&book->format_pool);
    record->sheet = static_cast<uint32_t>(sheet);
    record->row = static_cast<uint32_t>(row);
    record->column = static_cast<uint32_t>(column);
    set_cell_type(record, CELL_FORMAT_ONLY, VALUE_NONE);
    pack_cell_attributes(workbook, record, attributes, ATTR_ALL);
    insert_cell(workbook, record);
    return record;
}

// ---------------------------------------------------------------------------
// Pools

CellPool* cell_pool_by_bit(Workbook* book, int bit) {
    // Expects a single pool bit; a combined mask matches no case and gives null.
    switch (bit) {
    case POOL_CONSTANT: return &book->constant_pool;
    case POOL_FORMULA: return &book->formula_pool;
    case POOL_OBJECT: return &book->object_pool;
    case POOL_ALIAS: return &book->alias_pool;
    case POOL_FORMAT: return &book->format_pool;
    }
    return nullptr;
}

// Returns only the pools this call put on hold, so nested users can release just their own: asking
// for constants and formulas while formulas are already held returns the constant bit alone.
int hold_cell_pools(int workbook, int mask) {
    Workbook* book = workbook_by_number(workbook);
    int newly_held = 0;
    for (int bit : kHoldablePools) {
        if (!(mask & bit)) continue;
        CellPool* pool = cell_pool_by_bit(book, bit);
        if (pool->held) continue;
        pool->held = 1;
        reset_allocation_hints(pool);
        newly_held |= bit;
    }
    return newly_held;
}

// Ends the hold whoever began it, so pass the mask that hold_cell_pools returned rather than the
// one requested.
void release_cell_pools(int workbook, int mask) {
    Workbook* book = workbook_by_number(workbook);
    for (int bit : kHoldablePools)
        if (mask & bit) compact_cell_pool(cell_pool_by_bit(book, bit));
}

int count_pool_cells(int workbook, int mask) {
    Workbook* book = workbook_by_number(workbook);
    int count = 0;
    for (int bit : kAllPools)
        if (mask & bit) count += cell_pool_by_bit(book, bit)->count;
    return count;
}

void free_cell_pool(CellPool* pool) {
    // Freeing runs unheld so that every emptied block goes at once.
    pool->held = 0;
    reset_allocation_hints(pool);
    while (CellBlock* block = pool->first) {
        // Blocks left empty by a hold have no last record whose freeing would take them along, so
        // they are freed here.
        if (block->mask == 0) {
            free_cell_block(pool, block);
            continue;
        }
        // The block is freed together with its last record.
        bool last;
        do {
            // True when a single bit is left: 0b0100 & 0b0011 is 0, while 0b0110 & 0b0101 is not.
            // It has to be worked out before the call below, after which the block may be gone.
            last = (block->mask & (block->mask - 1)) == 0;
            free_cell_record(&block->slots[__builtin_ctz(block->mask)]);
        } while (!last);
    }
    pool->count = 0;
    pool->dirty = 0;
}

// ---------------------------------------------------------------------------
// Sheet names and the sheet count

namespace {

// Writes the sheet name pattern with n in place of "%d" ("%%" gives "%");
// every other character, "%" included, is copied as it stands, so a pattern
// from the resources can never act as a format of its own.
void format_sheet_name(char* buffer, size_t size, const char* pattern, int n) {
    expand_template(buffer, size, pattern, nullptr, n);
}

// Case is ignored, so "sheet1" blocks "Sheet1". Entries without a name are skipped, among them the
// new sheet being named.
bool sheet_name_taken(const Workbook* book, const char* name) {
    for (int i = 0; i < book->sheet_count; ++i) {
        const char* existing = book->sheets[i].name;
        if (existing && compare_ignoring_case(existing, name) == 0) return true;
    }
    return false;
}

}  // namespace

// Writes the first unused default name, counting up from start, or from the sheet count when start
// is 0. The buffer must hold SHEET_NAME_BUFFER_SIZE bytes. The result is empty for an unknown
// workbook or when the letters A to C run out.
char* make_default_sheet_name(int workbook, char* buffer, int start) {
    buffer[0] = '\0';
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return buffer;
    const char* pattern = settings_record()->sheetName;
    if (!pattern) pattern = "Sheet%d";
    int n = start != 0 ? start : book->sheet_count;
    for (;; ++n) {
        if (book->sheet_naming == 2) {
            format_sheet_name(buffer, SHEET_NAME_BUFFER_SIZE, pattern, n);
        } else {
            // Letters name sheets 1..3 only; past them every candidate is
            // empty, so there is no point in searching further.
            if (n < 1 || n > 3) {
                buffer[0] = '\0';
                return buffer;
            }
            buffer[0] = static_cast<char>('A' + n - 1);
            buffer[1] = '\0';
        }
        if (!sheet_name_taken(book, buffer)) return buffer;
    }
}

// Adds sheets until there are n and never removes one. The sheet array may move, so SheetRecord
// pointers obtained earlier must be fetched again.
void ensure_sheet_count(int workbook, int n) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || book->sheet_count >= n) return;
    if (n > book->sheet_capacity) {
        int capacity = n + 3;
        book->sheets = static_cast<SheetRecord*>(
            QLrealloc(book->sheets, sizeof(SheetRecord) * static_cast<size_t>(capacity)));
        // The added entries must be zero, because the loop below hands each one to
        // free_sheet_record, which frees the pointers it finds there.
        memset(book->sheets + book->sheet_capacity, 0,
               sizeof(SheetRecord) * static_cast<size_t>(capacity - book->sheet_capacity));
        book->sheet_capacity = capacity;
    }
    int first_new = book->sheet_count + 1;
    for (int sheet = first_new; sheet <= n; ++sheet) {
        free_sheet_record(workbook, sheet);  // whatever a deleted sheet left there
        SheetRecord* record = &book->sheets[sheet - 1];
        memset(record, 0, sizeof *record);
        record->options1 = SHEET_OPTION_WORKBOOK;
        record->options2 = SHEET_OPTION_WORKBOOK | SHEET_OPTION_WORKBOOK << 2 | SHEET_OPTION_WORKBOOK << 4 |
                           SHEET_OPTION_WORKBOOK << 6;
        // Every sheet has a name, so that a reference to it can be written
        // (a file may fill sheets it never names): its default name.
        book->sheet_count = sheet;
        // The count already includes this sheet, so names given earlier in the loop are seen as
        // taken. If "Sheet3" exists, sheet 3 becomes "Sheet4", and sheet 4, starting from 4,
        // becomes "Sheet5".
        char name[SHEET_NAME_BUFFER_SIZE];
        make_default_sheet_name(workbook, name, sheet);
        if (name[0]) record->name = QLstrdup(name);
    }
    book->sheet_count = n;
    insert_view_sheet_states(workbook, first_new, n - first_new + 1);
}
