// The workbook table and the cell store: workbooks are found by number
// (1..100); the cells of a workbook are 32-byte records allocated 32 at a time
// from five pools and found by position through one hash table, which grows
// with the cells so that its chains stay short.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/page_setup.h"
#include "model/range_util.h"
#include "model/scan.h"

struct CompiledFormula;
struct CellPicture;
struct CellNote;
struct NamedRange;
struct WatchedRange;
struct Overlay;
struct ChangedRange;
struct UndoRecord;
struct GoalSeek;
struct SearchState;
struct GraphDescription;
struct CellBlock;

constexpr int MAX_WORKBOOKS = 100;
// A new workbook's cell hash has 2^CELL_HASH_FIRST_BITS buckets; the table
// doubles whenever the cells outnumber its buckets (up to 2^CELL_HASH_MAX_BITS,
// more than the positions of a workbook) and keeps its size when they go.
constexpr int CELL_HASH_FIRST_BITS = 12;
constexpr int CELL_HASH_MAX_BITS = 27;
constexpr int CELLS_PER_BLOCK = 32;
constexpr int MAX_GRAPHS = 100;
// The modified word of a workbook whose changes the user chose to discard
// (Workbook::modified).
constexpr int MODIFIED_DISCARDED = 2;

// CellKind, the low nibble of a record's type byte.
enum CellKind : uint8_t {
    CELL_FORMAT_ONLY = 0,
    CELL_ALIAS = 1,
    CELL_NUMBER = 2,
    CELL_TEXT = 3,
    CELL_FORMULA = 4,          // dependent formula, recalculated
    CELL_CONSTANT_FORMULA = 5, // formula without references, evaluated once
    CELL_OBJECT = 6,
};

// ValueForm, the high nibble of a record's type byte.
enum ValueForm : uint8_t {
    VALUE_NONE = 0,
    VALUE_NOT_AVAILABLE = 1,
    VALUE_ERROR = 2,
    VALUE_NUMBER = 3,
    VALUE_HEAP_STRING = 4,
    VALUE_INLINE_STRING = 5,
    VALUE_CHART = 6,
    VALUE_REPEAT_TEXT = 7,
    VALUE_PICTURE = 8,
};

// Flag bits of a record's last byte.
enum CellFlag : uint8_t {
    CELL_DIRTY = 0x01,
    CELL_VISITED = 0x02,
    CELL_EVALUATING = 0x04,
    CELL_VALUE_CHANGED = 0x08,
    CELL_CIRCULAR = 0x10,
    CELL_CONSTRAINT_VIOLATED = 0x20,
    CELL_HAS_ALIASES = 0x40,
    CELL_SPILL_RECOMPUTE = 0x80,
};

// PoolMask bits naming the five pools.
enum PoolMask : int {
    POOL_CONSTANT = 1,
    POOL_FORMULA = 2,
    POOL_OBJECT = 4,
    POOL_ALIAS = 8,
    POOL_FORMAT = 16,
    POOLS_WITH_VALUES = 7,
    POOLS_ALL_BUT_ALIASES = 23,
    POOLS_ALL_BUT_FORMAT = 15,
    POOLS_ALL = -1,
};

// The 8-byte value word of a cell, interpreted by its value form.
union CellValueWord {
    double number;               // form 3
    char* text;                  // form 4, owned
    char inline_text[8];         // forms 5 and 7, no terminator when 8 long
    int32_t graph;               // form 6
    CellPicture* picture;        // form 8, owned
    struct {
        int32_t message;         // message number of the error
        uint32_t origin;         // code of the place that raised it
    } error;                     // form 2
    struct {
        int32_t row;
        int16_t column;
        uint16_t sheet;
    } alias;                     // alias cells: the position of the master
};
static_assert(sizeof(CellValueWord) == 8, "the value word is 8 bytes");

// One cell. On a 64-bit machine the record keeps its 32 bytes by linking the
// hash chain through a 32-bit record handle (block id and slot) instead of a
// pointer, and by packing the position into one word: rows need 14 bits and
// columns 10.
struct CellRecord {
    uint32_t next;          // handle of the next record of the hash chain, 0 at the end
    uint32_t row : 14;      // 1..16383
    uint32_t column : 10;   // 0..1023
    uint32_t sheet : 8;     // 1..3, the whole field (no flag bits)
    CellValueWord value;
    union {
        CompiledFormula* formula;       // kinds 4 and 5 without an extension
        AttributeExtension* extension;  // when the has-extension bit is set
    };
    uint8_t type;           // low nibble CellKind, high nibble ValueForm
    uint8_t attr[6];        // packed attributes, bytes 1..6
    uint8_t flags;          // CellFlag bits
};
static_assert(sizeof(CellRecord) == 32, "a cell record is 32 bytes");

// Pool of cell records: blocks with free slots at the front, full ones at the back.
struct CellPool {
    CellBlock* first;
    CellBlock* last;
    int32_t count;        // allocated records
    int32_t held;         // hold flag
    int32_t dirty;        // blocks changed while held; release compacts
    // Allocation hints while the pool is held (reset on every hold and
    // release): every block before scan_start is full or marked, and so is
    // every block from full_from to the end.
    CellBlock* scan_start;
    CellBlock* full_from;
};

struct CellBlock {
    uint32_t mask;        // bit i set when slot i is in use
    uint32_t hold_mark;   // no new record goes here until the pool is released
    CellBlock* next;
    CellBlock* prev;
    CellPool* pool;
    uint32_t id;          // index in the process-wide block table (record handles)
    CellRecord slots[CELLS_PER_BLOCK];
};

// SheetOption values of the per-sheet display and print switches.
enum SheetOption { SHEET_OPTION_OFF = 0, SHEET_OPTION_ON = 1, SHEET_OPTION_WORKBOOK = 2 };

struct SheetRecord {
    char* name;
    HeaderLabel* column_labels;
    HeaderLabel* row_labels;
    DimensionList row_heights;
    DimensionList column_widths;
    SheetExtent saved_extent;
    int32_t cell_count;
    uint8_t options1;     // bits 0-1 display grid; bits 2-7 grid colour (0: the workbook's)
    uint8_t options2;     // bits 0-1 print grid, 2-3 print sheet, 4-5 display overlays, 6-7 print overlays
};

struct HighlightSetting {
    int32_t on;
    int32_t foreground;
    int32_t background;
};

struct Workbook {
    // Cell store
    uint32_t* cell_hash;                 // heads of the hash chains (record handles), owned
    int32_t cell_hash_bits;              // the table has 2^cell_hash_bits buckets
    CellPool constant_pool;              // kinds 2, 3, 5
    CellPool formula_pool;               // kind 4
    CellPool object_pool;                // kind 6
    CellPool alias_pool;                 // kind 1
    CellPool format_pool;                // kind 0
    AttributeExtensionPool extension_pool;
    CellNote* notes;

    // Sheets
    int32_t sheet_count;
    int32_t sheet_capacity;
    SheetRecord* sheets;

    // Attributes
    RangeAttributeList range_attributes[RANGE_ATTRIBUTE_LISTS];
    NamedRange* named_ranges;
    WatchedRange* watched_ranges;
    int32_t next_overlay_id;
    Overlay* overlays;
    int32_t default_attributes[DEFAULT_ATTRIBUTE_COUNT];
    NumberLocale number_locale;
    int32_t default_column_width;
    int32_t default_row_height;

    // Options
    int32_t grid_display;
    int32_t grid_color;
    int32_t print_grid;
    int32_t display_overlays;
    int32_t print_overlays;
    int32_t print_sheets;
    int32_t auto_move;
    int32_t protection_level;
    int32_t case_order;
    int32_t accent_order;
    int32_t sheet_naming;
    int32_t recalc_mode;
    int32_t recalc_method;
    int32_t constraint_checking;
    int32_t iteration_limit;
    int32_t recalc_extra_flag;
    int32_t compare_trailing_blanks;
    PageSettings page_settings;
    PrinterSettings printer_settings;
    int32_t graph_auto_styles[5];
    HighlightSetting error_highlight;
    HighlightSetting negative_highlight;
    HighlightSetting constraint_highlight;
    int32_t import_whitespace_threshold;
    int32_t import_one_word_mode;
    int32_t copy_options;
    int32_t spill_by_rows;
    int32_t lotus_mode;
    int32_t allow_named_range_period;
    int32_t keep_formats_on_clear;
    int32_t max_sheets;
    int32_t max_row;
    int32_t max_column;
    int32_t row_number_digits;

    // State
    // A number of the process's own, taken afresh whenever a record is linked
    // into or taken out of the hash: lookups remembered under it still hold
    // while it stays (FormulaLookups).
    uint32_t cell_stamp;
    int32_t cell_count;
    // 0 when the workbook is as it was last read or saved whole; any change
    // sets 1. MODIFIED_DISCARDED: changed, and the user answered Discard to
    // the question about these changes (the next change sets 1 again).
    int32_t modified;
    int32_t generation;
    uint8_t collation[256];
    ExtentCache extent_cache;
    RangeRef unprotected_range;
    int32_t unprotected_box_set;
    int32_t spill_pending;
    CoveredFormatCells covered_formats;  // format-only cells under alias cells
    ChangedRange* changed_ranges;
    int32_t recalc_pass_flags;
    int32_t formula_error_report;
    int32_t undo_recording;
    UndoRecord* undo_list;
    UndoRecord* redo_list;
    GoalSeek* goal_seek;
    SearchState* search_state;
    GraphDescription* graphs[MAX_GRAPHS];  // slot n is graphs[n - 1]
    int32_t raw_text;
};

// ---- packed attribute bits (bytes 1..6 after the type byte) ----

inline int cell_kind(const CellRecord* c) { return c->type & 0x0f; }
inline int cell_value_form(const CellRecord* c) { return c->type >> 4; }
inline void set_cell_type(CellRecord* c, int kind, int form) {
    c->type = static_cast<uint8_t>((kind & 0x0f) | ((form & 0x0f) << 4));
}
inline int cell_slot(const CellRecord* c) { return c->attr[5] >> 2; }
inline int cell_in_hash(const CellRecord* c) { return (c->attr[2] >> 7) & 1; }
inline void set_cell_in_hash(CellRecord* c, int on) {
    c->attr[2] = static_cast<uint8_t>((c->attr[2] & 0x7f) | (on ? 0x80 : 0));
}
inline int cell_has_extension(const CellRecord* c) { return (c->attr[4] >> 7) & 1; }
inline void set_cell_has_extension(CellRecord* c, int on) {
    c->attr[4] = static_cast<uint8_t>((c->attr[4] & 0x7f) | (on ? 0x80 : 0));
}
inline int cell_wrap(const CellRecord* c) { return c->attr[5] & 0x03; }
// The record's compiled formula, wherever it lives.
inline CompiledFormula* cell_formula(const CellRecord* c) {
    return cell_has_extension(c) ? c->extension->formula : c->formula;
}

// ---- workbook table and workbook ----

int create_workbook();
void free_workbook(int workbook);
Workbook* workbook_by_number(int workbook);
void set_sheet_name(int workbook, int sheet, const char* text);
// Size of the buffer make_default_sheet_name writes into.
constexpr int SHEET_NAME_BUFFER_SIZE = 256;
// Default name of a new sheet by the workbook's sheet naming mode: the
// first name not yet used from number start (the sheet count for 0) on.
// The buffer holds SHEET_NAME_BUFFER_SIZE bytes; longer names are cut.
char* make_default_sheet_name(int workbook, char* buffer, int start);
// Grows the workbook to n sheets when it has fewer: the new sheets start
// cleared with their display and print switches on the workbook's setting,
// each with its default name (none where the naming mode gives none).
void ensure_sheet_count(int workbook, int n);
void free_sheet_record(int workbook, int sheet);
void free_overlays(int workbook);

// ---- cells ----

CellRecord* find_cell(int workbook, int sheet, int row, int column);
CellRecord* alloc_cell_record(CellPool* pool);
void free_cell_record(CellRecord* record);
// Moves the record's formula pointer back from its extension and frees the
// extension; nothing when the record has none.
void drop_attribute_extension(CellRecord* record);
int insert_cell(int workbook, CellRecord* record);
void unlink_cell(int workbook, CellRecord* record);
void delete_cell(int workbook, CellRecord* record);
void delete_alias_cell(int workbook, CellRecord* record);
CellRecord* duplicate_cell(CellRecord* record);
CellRecord* duplicate_cell_in_pool(CellPool* pool, CellRecord* record);
CellRecord* move_cell_to_pool(CellPool* pool, CellRecord* record);
void replace_cell_formula(CellRecord* record, CompiledFormula* formula);
// A new format-only cell at an empty position, carrying every attribute of
// the set given; it is inserted and returned.
CellRecord* create_format_only_cell(int workbook, int sheet, int row, int column, const CellAttributes* attributes);
// The pool of one PoolMask bit (1, 2, 4, 8 or 16), null for any other value.
CellPool* cell_pool_by_bit(Workbook* book, int bit);
int hold_cell_pools(int workbook, int mask);
void release_cell_pools(int workbook, int mask);
int count_pool_cells(int workbook, int mask);
void free_cell_pool(CellPool* pool);

// ---- block and pool helpers ----

// The bucket of a position in a table of 2^bits buckets. The sheet and
// column choose where the column's run starts (Fibonacci hashing spreads
// neighbouring columns evenly over the table) and the rows follow one
// another from there, so a walk down a column reads neighbouring buckets and
// a filled block of columns hardly shares a chain.
unsigned cell_hash_index(int sheet, int row, int column, int bits);
// The bucket of a position in a new workbook's table.
unsigned cell_hash_bucket(int sheet, int row, int column);
void clear_cell_slot(CellBlock* block, int slot);
CellBlock* cell_block_of(const CellRecord* record);
void push_cell_block_front(CellPool* pool, CellBlock* block);
void push_cell_block_back(CellPool* pool, CellBlock* block);
void unlink_cell_block(CellPool* pool, CellBlock* block);
CellBlock* new_cell_block(CellPool* pool);
void free_cell_block(CellPool* pool, CellBlock* block);
CellBlock* first_block_with_space(CellPool* pool);
void compact_cell_pool(CellPool* pool);

// Record handles of the hash chains.
uint32_t cell_handle(const CellRecord* record);
CellRecord* cell_from_handle(uint32_t handle);
// Makes the next cell stamp handed out the one after this (for tests: the
// numbers starting again).
void set_last_cell_stamp(uint32_t stamp);
