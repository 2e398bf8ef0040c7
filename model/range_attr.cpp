/*
 * Keeps, for each workbook, one list of boxes per attribute, so that formatting can cover
 * positions that have no cell of their own. A range setter checks its values, packs them into a
 * fixed-size payload, adds a record to the list and then writes the same value into the cells that
 * already exist in the box. The records of a list are kept from overlapping: a new one cuts,
 * absorbs or merges with the older ones it meets, so a lookup has at most one answer. Row, column
 * and sheet shifts, block moves and row permutations rewrite these boxes to follow the grid. The
 * workbook's defaults are stored beside the lists, and the protection tests combine all three:
 * cell, range and default.
 */
#include "model/range_attr.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/qlalloc.h"
#include "model/scan.h"

namespace {

// ---------------------------------------------------------------------------
// Boxes: the extent of a record in its three dimensions, 0 sheets, 1 rows,
// 2 columns, bounds inclusive.

enum { DIM_SHEET = 0, DIM_ROW = 1, DIM_COLUMN = 2 };

// Both arrays are indexed by dimension. Sheets and rows count from 1 but columns from 0, which is
// why only the last column bound is one less than its maximum.
constexpr int kLow[3] = {1, 1, 0};
constexpr int kHigh[3] = {MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1};

// The bounds are plain ints, wider than the 16-bit sheets and columns of a stored range, so a
// shift or move may carry them below 0 or past the grid before they are clamped.
struct Box {
    int lo[3];
    int hi[3];
};

// Drops the flag bits of the sheet words but does not put the bounds in order. Records in a list
// satisfy that already, while a range from outside has to go through caller_box.
Box box_of(const RangeRef& range) {
    Box box;
    box.lo[DIM_SHEET] = range.sheet1 & RANGE_SHEET_MASK;
    box.hi[DIM_SHEET] = range.sheet2 & RANGE_SHEET_MASK;
    box.lo[DIM_ROW] = range.row1;
    box.hi[DIM_ROW] = range.row2;
    box.lo[DIM_COLUMN] = range.col1;
    box.hi[DIM_COLUMN] = range.col2;
    return box;
}

// The box a range given by a caller covers: just corner 1 when it is marked
// as a single cell, bounds put in order.
Box caller_box(const RangeRef& range) {
    // Corner 2 is overwritten before the bounds are compared, so whatever a single-cell range
    // holds there has no effect. The flag is read from sheet1 only.
    RangeRef copy = range;
    if (copy.sheet1 & RANGE_SINGLE_CELL) {
        copy.sheet2 = copy.sheet1;
        copy.row2 = copy.row1;
        copy.col2 = copy.col1;
    }
    Box box = box_of(copy);
    for (int d = 0; d < 3; ++d)
        if (box.lo[d] > box.hi[d]) {
            int t = box.lo[d];
            box.lo[d] = box.hi[d];
            box.hi[d] = t;
        }
    return box;
}

// Stores the box with every absolute and single-cell flag clear.
void store_box(RangeRef* range, const Box& box) {
    // Sheets and columns are narrowed to 16 bits here, so a box that was shifted has to be clamped
    // to the grid before it is stored.
    range->sheet1 = static_cast<uint16_t>(box.lo[DIM_SHEET]);
    range->sheet2 = static_cast<uint16_t>(box.hi[DIM_SHEET]);
    range->row1 = box.lo[DIM_ROW];
    range->row2 = box.hi[DIM_ROW];
    range->col1 = static_cast<uint16_t>(box.lo[DIM_COLUMN]);
    range->col2 = static_cast<uint16_t>(box.hi[DIM_COLUMN]);
}

// Equal boxes count as inside each other. The cutting code depends on this to recognise a
// remainder that n covers exactly.
bool box_inside(const Box& inner, const Box& outer) {
    for (int d = 0; d < 3; ++d)
        if (inner.lo[d] < outer.lo[d] || inner.hi[d] > outer.hi[d]) return false;
    return true;
}

// At least one position lies between the two in some dimension.
bool boxes_apart(const Box& a, const Box& b) {
    // The + 1 makes neighbours count as not apart: rows 1-3 and 4-6 give 4 < 4, false, while rows
    // 1-3 and 5-6 give 4 < 5, true. Merging needs to see such neighbours although they share no
    // position.
    for (int d = 0; d < 3; ++d)
        if (a.hi[d] + 1 < b.lo[d] || b.hi[d] + 1 < a.lo[d]) return true;
    return false;
}

// True only when the two share a position. Boxes that merely touch are neither apart nor
// overlapping, so the two tests are not opposites of each other.
bool boxes_overlap(const Box& a, const Box& b) {
    for (int d = 0; d < 3; ++d)
        if (a.hi[d] < b.lo[d] || b.hi[d] < a.lo[d]) return false;
    return true;
}

bool same_span(const Box& a, const Box& b, int d) { return a.lo[d] == b.lo[d] && a.hi[d] == b.hi[d]; }

bool box_holds(const Box& box, int sheet, int row, int column) {
    return sheet >= box.lo[DIM_SHEET] && sheet <= box.hi[DIM_SHEET] && row >= box.lo[DIM_ROW] &&
           row <= box.hi[DIM_ROW] && column >= box.lo[DIM_COLUMN] && column <= box.hi[DIM_COLUMN];
}

// On false the output is only partly written and must not be used, because the loop stops at the
// first dimension without a common part.
bool intersect_boxes(const Box& a, const Box& b, Box* out) {
    for (int d = 0; d < 3; ++d) {
        out->lo[d] = a.lo[d] > b.lo[d] ? a.lo[d] : b.lo[d];
        out->hi[d] = a.hi[d] < b.hi[d] ? a.hi[d] : b.hi[d];
        if (out->lo[d] > out->hi[d]) return false;
    }
    return true;
}

// The product runs in 64 bits because three extents multiplied can outgrow an int. One sheet, rows
// 2-4 and columns 0-1 give 1 * 3 * 2 = 6 positions.
int64_t box_volume(const Box& box) {
    int64_t volume = 1;
    for (int d = 0; d < 3; ++d) volume *= box.hi[d] - box.lo[d] + 1;
    return volume;
}

// The box of a setter's arguments, its bounds put in order; false when it
// leaves the grid.
bool box_from_words(int row1, int row2, uint32_t columns, uint32_t sheets, Box* box) {
    // Each word packs two bounds, one in its low and one in its high 16 bits. The sheet halves are
    // masked so that flag bits do not look like sheet numbers.
    int values[3][2] = {{static_cast<int>(sheets & RANGE_SHEET_MASK), static_cast<int>((sheets >> 16) & RANGE_SHEET_MASK)},
                        {row1, row2},
                        {static_cast<int>(columns & 0xffff), static_cast<int>(columns >> 16)}};
    for (int d = 0; d < 3; ++d) {
        int lo = values[d][0], hi = values[d][1];
        if (lo > hi) {
            int t = lo;
            lo = hi;
            hi = t;
        }
        // With the bounds already in order, testing the lower one against the minimum and the
        // upper one against the maximum is enough. On false the box may be half filled.
        if (lo < kLow[d] || hi > kHigh[d]) return false;
        box->lo[d] = lo;
        box->hi[d] = hi;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Records and the lists of records put aside while cutting

RangeAttributes* new_record(const Box& box, const uint8_t* payload) {
    // The block comes from QLmalloc and is given back with QLfree by whichever list operation
    // drops the record.
    RangeAttributes* record = static_cast<RangeAttributes*>(QLmalloc(sizeof(RangeAttributes)));
    record->next = nullptr;
    // Cleared first so that any byte of the range that store_box does not write still has a known
    // value.
    memset(&record->range, 0, sizeof(RangeRef));
    store_box(&record->range, box);
    // The whole payload is copied, not just the bytes in use, because merging compares all
    // RANGE_PAYLOAD_SIZE bytes. Callers therefore start from a zeroed payload.
    memcpy(record->payload, payload, RANGE_PAYLOAD_SIZE);
    return record;
}

// A singly linked run of records, kept in the order they were added.
struct RecordRun {
    // Head and tail are null together when the run is empty. append_to_run looks at the tail alone
    // to decide which case it has.
    RangeAttributes* head;
    RangeAttributes* tail;
};

// Overwrites the record's next pointer, so a record must be unlinked from its list before it is
// added to a run.
void append_to_run(RecordRun* run, RangeAttributes* record) {
    record->next = nullptr;
    if (run->tail) run->tail->next = record;
    else run->head = record;
    run->tail = record;
}

// Hands the first record to the caller, or null when the run is empty, which ends the loops that
// drain a run.
RangeAttributes* take_from_run(RecordRun* run) {
    RangeAttributes* record = run->head;
    if (record) {
        run->head = record->next;
        // Without this reset the next append would hang its record on one that has already been
        // handed out.
        if (!run->head) run->tail = nullptr;
        record->next = nullptr;
    }
    return record;
}

// Cuts box r, which overlaps box n without lying inside it, down to its part
// outside n: sheets before n, sheets after, rows above, rows below, columns
// left, columns right. Each slab cut off goes aside with the payload; when a
// slab would be all that is left of r, r becomes that slab. Returns what r
// keeps.
Box cut_outside(Box r, const Box& n, const uint8_t* payload, RecordRun* aside) {
    // Sheets and rows share this loop; columns follow separately. Take r with rows 1-10 and n with
    // rows 4-6, equal otherwise: rows 1-3 go aside and r becomes 4-10, then the slab 7-10 leaves a
    // rest of 4-6 that lies inside n, so 7-10 is returned.
    for (int d = 0; d < 2; ++d) {
        if (r.lo[d] < n.lo[d]) {
            Box slab = r, rest = r;
            slab.hi[d] = n.lo[d] - 1;
            rest.lo[d] = n.lo[d];
            // When the rest is covered by n, the slab is all that remains outside. Returning it
            // instead of putting it aside lets the caller reuse the record it already has.
            if (box_inside(rest, n)) return slab;
            append_to_run(aside, new_record(slab, payload));
            r = rest;
        }
        if (r.hi[d] > n.hi[d]) {
            Box slab = r, rest = r;
            slab.lo[d] = n.hi[d] + 1;
            rest.hi[d] = n.hi[d];
            if (box_inside(rest, n)) return slab;
            append_to_run(aside, new_record(slab, payload));
            r = rest;
        }
    }
    // Sheets and rows of r now lie within n: r reaches beyond n in columns.
    bool left = r.lo[DIM_COLUMN] < n.lo[DIM_COLUMN];
    // If r lay wholly inside n, both flags would be false and r would come back uncut. That is why
    // callers test box_inside before they call this.
    bool right = r.hi[DIM_COLUMN] > n.hi[DIM_COLUMN];
    // Only one side can stay in r, so the left one goes aside and the right one is kept: columns
    // 0-9 cut by 3-5 put 0-2 aside and return 6-9.
    if (left && right) {
        Box slab = r;
        slab.hi[DIM_COLUMN] = n.lo[DIM_COLUMN] - 1;
        append_to_run(aside, new_record(slab, payload));
        r.lo[DIM_COLUMN] = n.hi[DIM_COLUMN] + 1;
    } else if (left) {
        r.hi[DIM_COLUMN] = n.lo[DIM_COLUMN] - 1;
    } else if (right) {
        r.lo[DIM_COLUMN] = n.hi[DIM_COLUMN] + 1;
    }
    return r;
}

// Unlinks the record that *link points at; prev is the record before it
// (null at the head).
void unlink_at(RangeAttributeList* list, RangeAttributes** link, RangeAttributes* prev) {
    // Afterwards *link already points at the following record, so a walking loop continues without
    // advancing link or prev. The record itself is not freed and belongs to the caller.
    RangeAttributes* record = *link;
    *link = record->next;
    // prev has to be the true predecessor, or the tail would point at the wrong record after the
    // last one is removed.
    if (list->tail == record) list->tail = prev;
    record->next = nullptr;
}

// New records go in front, and insert_range_attributes depends on that: it finds everything older
// behind the record it has just linked.
void link_at_head(RangeAttributeList* list, RangeAttributes* record) {
    record->next = list->head;
    list->head = record;
    if (!list->tail) list->tail = record;
}

// ---------------------------------------------------------------------------
// Payloads

void put16(uint8_t* payload, int offset, int value) {
    // Values are copied bytewise because the payload is a plain byte array and promises no
    // alignment for wider types.
    uint16_t v = static_cast<uint16_t>(value);
    memcpy(payload + offset, &v, 2);
}

// The result is zero-extended to 0-65535, so a negative value would not survive the trip through
// put16 and get16.
int get16(const uint8_t* payload, int offset) {
    uint16_t v;
    memcpy(&v, payload + offset, 2);
    return v;
}

void put32(uint8_t* payload, int offset, int value) {
    int32_t v = value;
    memcpy(payload + offset, &v, 4);
}

// Reads the four bytes back with their sign. An attribute must use the same width in its setter,
// its apply function and its reader.
int get32(const uint8_t* payload, int offset) {
    int32_t v;
    memcpy(&v, payload + offset, 4);
    return v;
}

// Format list: format code in bits 0-5 of the first byte, places in bits 6-9
// of the first 16-bit word.
void put_format(uint8_t* payload, int format, int places) {
    // Format 5 with 2 places gives 5 | 2 << 6 = 133; reading back, 133 & 0x3f is 5 and 133 >> 6 is
    // 2. A format code above 63 or more than 15 places would lose its upper bits here.
    put16(payload, 0, (format & 0x3f) | (places & 0xf) << 6);
}

// The currency starts after a 16-bit slot for the format code, so the payload must be at least two
// bytes longer than a NumberLocale.
constexpr int CURRENCY_OFFSET = 2;

// Only the workbook number is checked. The list index is used as it comes and has to be one of the
// RANGE_ constants.
RangeAttributeList* list_of(int workbook, int index) {
    Workbook* book = workbook_by_number(workbook);
    return book ? &book->range_attributes[index] : nullptr;
}

// The pointer leads into the record itself and is good only until the list changes. Null stands
// both for an unknown workbook and for a position that no record covers.
const uint8_t* payload_at(int workbook, int index, int sheet, int row, int column) {
    RangeAttributeList* list = list_of(workbook, index);
    if (!list) return nullptr;
    RangeAttributes* record = find_range_attributes(list, sheet, row, column);
    return record ? record->payload : nullptr;
}

// ---------------------------------------------------------------------------
// The setter frame

using ApplyToCell = void (*)(int workbook, CellRecord* record, const uint8_t* payload);

// What differs from one attribute to the next when a box is set: the list that keeps the record,
// the function that writes the value into a cell, whether neighbours are marked for spilling, and
// whether the workbook becomes modified.
struct SetterFrame {
    int list;
    ApplyToCell apply;
    bool mark_spill;
    bool set_modified;
};

// Records the box with the payload in the frame's list and, without the load
// flag, gives every existing cell of the box the value. False when the box
// leaves the grid (nothing changes).
bool set_range_attribute(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, const uint8_t* payload,
                         int load, const SetterFrame& frame, Box* box_out = nullptr) {
    // A caller that needs the ordered box passes box_out, which is filled as soon as the arguments
    // are accepted, with or without the load flag.
    Workbook* book = workbook_by_number(workbook);
    Box box;
    if (!book || !box_from_words(row1, row2, columns, sheets, &box)) return false;
    if (box_out) *box_out = box;
    if (frame.set_modified) book->modified = 1;
    RangeAttributes* record = new_record(box, payload);
    RangeAttributeList* list = &book->range_attributes[frame.list];
    // While loading, a record only fills positions that no earlier record covers, and the function
    // returns before the cells are touched.
    if (load) {
        add_uncovered_range_attributes(list, record);
        return true;
    }
    // The list owns the record from here on and may merge it into another and free it, so the code
    // below reads the caller's payload and not the record's.
    insert_range_attributes(list, record);

    RangeIterator iterator;
    init_range_iterator(workbook, box.lo[DIM_ROW], box.hi[DIM_ROW],
                        make_columns_word(box.lo[DIM_COLUMN], box.hi[DIM_COLUMN]),
                        make_sheets_word(box.lo[DIM_SHEET], box.hi[DIM_SHEET]), &iterator, POOLS_ALL_BUT_ALIASES);
    // An existing cell carries its own attributes and does not consult the lists, so the value has
    // to be written into each one as well as into the record.
    while (CellRecord* cell = next_range_cell(&iterator)) {
        frame.apply(workbook, cell, payload);
        // Runs after the value has been applied, so the marking works from the cell's new state.
        if (frame.mark_spill) mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
    }
    // The format-only cells under spilled text are the positions' own cells too.
    int slot = 0;
    // The iterator above leaves out the alias pool, so these cells need a pass of their own. slot
    // and alias hold the state of that walk, and it is the alias that tells the position to test
    // against the box.
    CellRecord* alias = nullptr;
    while (CellRecord* cell = next_covered_format_cell(workbook, &slot, &alias))
        if (box_holds(box, alias->sheet, alias->row, alias->column)) frame.apply(workbook, cell, payload);
    return true;
}

// Writes an attribute of the extension through pack_cell_attributes, which
// creates the extension for a value and frees it when nothing needs it.
void pack_one(int workbook, CellRecord* cell, int mask, void (*set)(CellAttributes*, const uint8_t*),
              const uint8_t* payload) {
    // The present attributes are read out first and the callback changes just its own fields. The
    // mask tells pack_cell_attributes which fields those are, so callback and mask have to name
    // the same attributes.
    CellAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    unpack_cell_attributes(cell, &attributes);
    set(&attributes, payload);
    pack_cell_attributes(workbook, cell, &attributes, mask);
}

// These functions share one signature so that a SetterFrame can hold any of them. The ones that
// leave the workbook number unnamed write through a plain cell setter and need no extension.
void apply_font_family(int, CellRecord* cell, const uint8_t* p) { set_cell_font_family(cell, get32(p, 0)); }
void apply_font_size(int, CellRecord* cell, const uint8_t* p) { set_cell_font_size(cell, get32(p, 0)); }
void apply_font_style(int, CellRecord* cell, const uint8_t* p) { set_cell_font_style(cell, get32(p, 0)); }
// The foreground is in the first two bytes and the background in the next two, the order in which
// set_range_colors passes them to set_pair.
void apply_colors(int, CellRecord* cell, const uint8_t* p) {
    set_cell_foreground(cell, get16(p, 0));
    set_cell_background(cell, get16(p, 2));
}
void apply_justification(int, CellRecord* cell, const uint8_t* p) { set_cell_justification(cell, get32(p, 0)); }
void apply_protection(int, CellRecord* cell, const uint8_t* p) { set_cell_protection(cell, get32(p, 0)); }
void apply_wrap(int, CellRecord* cell, const uint8_t* p) { set_cell_wrap(cell, get32(p, 0)); }

// The lambda captures nothing, because pack_one takes a plain function pointer. The payload
// therefore reaches it as an argument.
void apply_underline(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_UNDERLINE, [](CellAttributes* a, const uint8_t* q) { a->underline = get32(q, 0); }, p);
}
void apply_strikethrough(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_STRIKETHROUGH, [](CellAttributes* a, const uint8_t* q) { a->strikethrough = get32(q, 0); },
             p);
}
void apply_vertical_justification(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_VERTICAL_JUSTIFICATION,
             [](CellAttributes* a, const uint8_t* q) { a->vertical_justification = get32(q, 0); }, p);
}
void apply_orientation(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_ORIENTATION, [](CellAttributes* a, const uint8_t* q) { a->orientation = get32(q, 0); }, p);
}
void apply_shadow(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_SHADOW, [](CellAttributes* a, const uint8_t* q) { a->shadow = get32(q, 0); }, p);
}
// The colour comes first in this payload and the pattern second, the reverse of a border payload.
// set_range_pattern and range_pattern_at use the same order.
void apply_pattern(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_PATTERN_COLOR | ATTR_PATTERN,
             [](CellAttributes* a, const uint8_t* q) {
                 a->pattern_color = get16(q, 0);
                 a->pattern = get16(q, 2);
             },
             p);
}
// All four border functions read the style at offset 0 and the colour at offset 2. The mask names
// both halves, so style and colour change together.
void apply_top_border(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_TOP_BORDER_STYLE | ATTR_TOP_BORDER_COLOR,
             [](CellAttributes* a, const uint8_t* q) {
                 a->top_border_style = get16(q, 0);
                 a->top_border_color = get16(q, 2);
             },
             p);
}
void apply_left_border(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_LEFT_BORDER_STYLE | ATTR_LEFT_BORDER_COLOR,
             [](CellAttributes* a, const uint8_t* q) {
                 a->left_border_style = get16(q, 0);
                 a->left_border_color = get16(q, 2);
             },
             p);
}
void apply_right_border(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_RIGHT_BORDER_STYLE | ATTR_RIGHT_BORDER_COLOR,
             [](CellAttributes* a, const uint8_t* q) {
                 a->right_border_style = get16(q, 0);
                 a->right_border_color = get16(q, 2);
             },
             p);
}
void apply_bottom_border(int wb, CellRecord* cell, const uint8_t* p) {
    pack_one(wb, cell, ATTR_BOTTOM_BORDER_STYLE | ATTR_BOTTOM_BORDER_COLOR,
             [](CellAttributes* a, const uint8_t* q) {
                 a->bottom_border_style = get16(q, 0);
                 a->bottom_border_color = get16(q, 2);
             },
             p);
}

// There are three routes for the format: custom currency needs the extension to hold the currency,
// a cell that already has an extension is updated through pack_cell_attributes, and a plain cell
// takes the code directly.
void apply_format(int wb, CellRecord* cell, const uint8_t* p) {
    int word = get16(p, 0);
    int format = word & 0x3f, places = (word >> 6) & 0xf;
    if (format == FORMAT_CUSTOM_CURRENCY) {
        CellAttributes attributes;
        memset(&attributes, 0, sizeof(attributes));
        unpack_cell_attributes(cell, &attributes);
        // The payload of a format record has no currency in it, so it is looked up in the currency
        // list at the cell's position. If no record covers the cell, the currency unpacked from
        // the cell stays in place.
        const uint8_t* currency = payload_at(wb, RANGE_CUSTOM_CURRENCY, cell->sheet, cell->row, cell->column);
        if (currency) memcpy(&attributes.custom_currency, currency + CURRENCY_OFFSET, sizeof(NumberLocale));
        attributes.format = format;
        pack_cell_attributes(wb, cell, &attributes, ATTR_FORMAT);
    } else if (cell_has_extension(cell)) {
        CellAttributes attributes;
        memset(&attributes, 0, sizeof(attributes));
        unpack_cell_attributes(cell, &attributes);
        attributes.format = format;
        pack_cell_attributes(wb, cell, &attributes, ATTR_FORMAT);
    } else {
        set_cell_format(cell, format);
    }
    // The places are set directly on the cell in all three cases, after the format.
    set_cell_places(cell, places);
}

// The currency payload carries the format code in its first two bytes only
// while it is being applied; the bytes are cleared before the record is kept.
void apply_custom_currency(int wb, CellRecord* cell, const uint8_t* p) {
    // Currency and format code go in with one pack call. ATTR_FORMAT is the bit for both;
    // clear_range_attributes pairs the currency list with it too.
    CellAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    unpack_cell_attributes(cell, &attributes);
    memcpy(&attributes.custom_currency, p + CURRENCY_OFFSET, sizeof(NumberLocale));
    attributes.format = get16(p, 0);
    pack_cell_attributes(wb, cell, &attributes, ATTR_FORMAT);
}

// An out-of-range value is dropped without notice: no record is made and the workbook is not
// marked modified. Zero is accepted and later reads back the same as a position without a record.
void set_single(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int value, int max, int load,
                int list, ApplyToCell apply, bool spill) {
    if (value < 0 || value > max) return;
    // All bytes start at zero so that two records with the same value compare equal over the full
    // payload and can merge.
    uint8_t payload[RANGE_PAYLOAD_SIZE] = {};
    put32(payload, 0, value);
    set_range_attribute(workbook, row1, row2, columns, sheets, payload, load, SetterFrame{list, apply, spill, true});
}

// Both values must be in range or neither is stored. Each is kept in 16 bits, so the limits passed
// in have to fit that width.
void set_pair(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int first, int first_max,
              int second, int second_max, int load, int list, ApplyToCell apply, bool spill) {
    if (first < 0 || first > first_max || second < 0 || second > second_max) return;
    uint8_t payload[RANGE_PAYLOAD_SIZE] = {};
    put16(payload, 0, first);
    put16(payload, 2, second);
    set_range_attribute(workbook, row1, row2, columns, sheets, payload, load, SetterFrame{list, apply, spill, true});
}

// ---------------------------------------------------------------------------
// Shifting

// One list: rows (dim 1) or columns (dim 2) from `first` of one sheet move by
// count; records reaching over other sheets are split at the sheet first.
void shift_list_in_sheet(RangeAttributeList* list, int dim, int sheet, int first, int count) {
    // Parts of records that lie on other sheets wait in this run until the walk is over, because
    // inserting relinks and frees records that link and prev may point at.
    RecordRun aside = {};
    const int limit = kHigh[dim];
    RangeAttributes** link = &list->head;
    RangeAttributes* prev = nullptr;
    while (RangeAttributes* record = *link) {
        Box box = box_of(record->range);
        // Nothing changes for a record that does not reach this sheet, or that ends before the
        // first moved row or column.
        if (sheet < box.lo[DIM_SHEET] || sheet > box.hi[DIM_SHEET] || box.hi[dim] < first) {
            prev = record;
            link = &record->next;
            continue;
        }
        // A record over sheets 1-5 shifted on sheet 3 puts 1-2 and 4-5 aside with copies of the
        // payload, and only the part on sheet 3 goes on to be moved.
        if (box.lo[DIM_SHEET] < sheet) {
            Box part = box;
            part.hi[DIM_SHEET] = sheet - 1;
            append_to_run(&aside, new_record(part, record->payload));
            box.lo[DIM_SHEET] = sheet;
        }
        if (box.hi[DIM_SHEET] > sheet) {
            Box part = box;
            part.lo[DIM_SHEET] = sheet + 1;
            append_to_run(&aside, new_record(part, record->payload));
            box.hi[DIM_SHEET] = sheet;
        }
        // The box lies wholly in the moving part. Inserting drops it when its start passes the
        // limit; deleting drops it when its end lands before first, as rows 5-7 do with first 5
        // and count -3 (7 - 3 = 4).
        if (box.lo[dim] >= first) {
            if ((count > 0 && box.lo[dim] + count > limit) || (count < 0 && box.hi[dim] + count < first)) {
                unlink_at(list, link, prev);
                QLfree(record);
                continue;
            }
            int lo = box.lo[dim] + count, hi = box.hi[dim] + count;
            // The clamp to first handles a box whose beginning was deleted: rows 6-9 with first 5
            // and count -3 become 3-6 and then 5-6, which are the former rows 8 and 9.
            box.lo[dim] = lo > first ? lo : first;
            box.hi[dim] = hi < limit ? hi : limit;
        } else {
            // A box that starts before first only changes its end. Inserting 2 rows at 5 turns
            // rows 2-9 into 2-11, so the new rows take the attribute. Deleting 3 rows at 5 turns
            // 2-6 into 2-3, which is raised to 2-4 because row 4 was not deleted.
            int hi = box.hi[dim] + count;
            if (hi > limit) hi = limit;
            if (hi < first - 1) hi = first - 1;
            box.hi[dim] = hi;
        }
        // The shift keeps the order of positions, so records that were disjoint stay disjoint and
        // the box can be rewritten in place without a new insertion.
        store_box(&record->range, box);
        prev = record;
        link = &record->next;
    }
    while (RangeAttributes* part = take_from_run(&aside)) insert_range_attributes(list, part);
}

// The sheet counterpart of shift_list_in_sheet. No record has to be split, because whole sheets
// move with all their rows and columns.
void shift_list_sheets(RangeAttributeList* list, int first, int count) {
    RangeAttributes** link = &list->head;
    RangeAttributes* prev = nullptr;
    while (RangeAttributes* record = *link) {
        Box box = box_of(record->range);
        // lo and hi are references into box, so the changes below reach store_box without being
        // copied back.
        int& lo = box.lo[DIM_SHEET];
        int& hi = box.hi[DIM_SHEET];
        if (hi < first) {
            prev = record;
            link = &record->next;
            continue;
        }
        // The record straddles the first moved sheet and grows or shrinks at its end: sheets 1-4
        // with first 3 and count 2 become 1-6. Deleting cannot pull the end below first - 1.
        if (lo < first) {
            hi += count;
            if (hi > MAX_SHEETS) hi = MAX_SHEETS;
            if (hi < first - 1) hi = first - 1;
        } else {
            // Dropped when inserting pushes it past the last sheet or when each of its sheets is
            // deleted: with first 2 and count -1, sheet 2 alone goes, while sheets 2-3 become
            // sheet 2.
            if ((count > 0 && lo + count > MAX_SHEETS) || (count < 0 && hi + count < first)) {
                unlink_at(list, link, prev);
                QLfree(record);
                continue;
            }
            lo = lo + count > first ? lo + count : first;
            hi = hi + count < MAX_SHEETS ? hi + count : MAX_SHEETS;
        }
        store_box(&record->range, box);
        prev = record;
        link = &record->next;
    }
}

// ---------------------------------------------------------------------------
// Protection

bool protection_passes(int protection, int default_level, int level) {
    // A protection of 0 means no setting of its own, and only then does the default count. For
    // level 2 with default 2, a protection of 0 passes but a protection of 1 does not.
    return protection >= level || (protection == 0 && default_level >= level);
}

// Cells of the box in every pool but the alias pool.
void init_box_iterator(int workbook, const Box& box, RangeIterator* iterator) {
    init_range_iterator(workbook, box.lo[DIM_ROW], box.hi[DIM_ROW],
                        make_columns_word(box.lo[DIM_COLUMN], box.hi[DIM_COLUMN]),
                        make_sheets_word(box.lo[DIM_SHEET], box.hi[DIM_SHEET]), iterator, POOLS_ALL_BUT_ALIASES);
}

// Comparing this count with the volume of the box tells whether some position in it has no cell,
// without looking at each position.
int64_t count_box_cells(int workbook, const Box& box) {
    RangeIterator iterator;
    init_box_iterator(workbook, box, &iterator);
    int64_t count = 0;
    while (next_range_cell(&iterator)) ++count;
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists

void insert_range_attributes(RangeAttributeList* list, RangeAttributes* record) {
    // The newest record wins. Older ones that lie inside it are freed, those with an equal payload
    // are merged when the union is a box, and the others are cut back to what lies outside. The
    // list owns the record afterwards and may free it in a merge, so callers must not use it
    // again.
    Box n = box_of(record->range);
    store_box(&record->range, n);
    link_at_head(list, record);

    // Slabs cut from older records wait here until the passes are finished, since inserting them
    // would put new records at the head and could free ones this walk still holds.
    RecordRun aside = {};
    // One pass is not enough. A merge makes n larger, so records already passed may now touch it,
    // and a cut can leave an older record with a shape that merges. The loop ends with a pass that
    // neither merges nor cuts.
    bool again = true;
    while (again) {
        again = false;
        // The record has just been linked at the head, so starting behind it visits all the others
        // and never compares it with itself.
        RangeAttributes** link = &record->next;
        RangeAttributes* prev = record;
        while (RangeAttributes* older = *link) {
            Box r = box_of(older->range);
            // An older record that is completely covered has nothing left to say, whatever its
            // payload is.
            if (box_inside(r, n)) {
                unlink_at(list, link, prev);
                QLfree(older);
                continue;
            }
            // Only records with a gap between are skipped here. Those that merely touch have to go
            // on, because they may merge.
            if (boxes_apart(r, n)) {
                prev = older;
                link = &older->next;
                continue;
            }
            if (memcmp(older->payload, record->payload, RANGE_PAYLOAD_SIZE) == 0) {
                // Not apart: in every dimension the two overlap or touch, so
                // equal spans in two dimensions make the union a box.
                int merge_dim = -1;
                // 3 is no dimension; it marks the case where the older record with the same
                // payload already contains n, so n takes over that whole box. Otherwise two spans
                // must match: rows 1-3 and 4-6 with the same columns and sheets become rows 1-6.
                if (box_inside(n, r)) merge_dim = 3;
                else if (same_span(r, n, DIM_COLUMN) && same_span(r, n, DIM_SHEET)) merge_dim = DIM_ROW;
                else if (same_span(r, n, DIM_ROW) && same_span(r, n, DIM_COLUMN)) merge_dim = DIM_SHEET;
                else if (same_span(r, n, DIM_ROW) && same_span(r, n, DIM_SHEET)) merge_dim = DIM_COLUMN;
                if (merge_dim >= 0) {
                    if (merge_dim == 3) {
                        n = r;
                    } else {
                        if (r.lo[merge_dim] < n.lo[merge_dim]) n.lo[merge_dim] = r.lo[merge_dim];
                        if (r.hi[merge_dim] > n.hi[merge_dim]) n.hi[merge_dim] = r.hi[merge_dim];
                    }
                    store_box(&record->range, n);
                    unlink_at(list, link, prev);
                    QLfree(older);
                    again = true;
                    continue;
                }
            }
            // Records with an equal payload come here too when their union with n is no box. They
            // are cut like any others, which keeps the list free of overlaps.
            if (boxes_overlap(r, n)) {
                // The older record stays linked and keeps one part of its box; further parts go
                // aside as new records with its payload. r is known not to lie inside n, as
                // cut_outside requires.
                store_box(&older->range, cut_outside(r, n, older->payload, &aside));
                again = true;
            }
            prev = older;
            link = &older->next;
        }
    }
    while (RangeAttributes* part = take_from_run(&aside)) insert_range_attributes(list, part);
}

// The reverse of insert_range_attributes: records already in the list win, and only the parts of
// the new one that none of them covers are added. The function takes the record over and frees it
// if nothing of it is left.
void add_uncovered_range_attributes(RangeAttributeList* list, RangeAttributes* record) {
    // Pieces still to add, taken last-in first-out so that each piece is
    // finished, with the pieces cut from it, before its later siblings.
    RangeAttributes* pending = record;
    record->next = nullptr;
    while (RangeAttributes* piece = pending) {
        pending = piece->next;
        piece->next = nullptr;
        Box n = box_of(piece->range);
        store_box(&piece->range, n);
        RecordRun aside = {};
        bool covered = false;
        // n shrinks as it passes along the list. Since it never grows, it is clear of all the
        // earlier records by the time it reaches the end.
        for (RangeAttributes* existing = list->head; existing; existing = existing->next) {
            Box r = box_of(existing->range);
            // This can also become true after some cuts, when the remainder of the piece lies
            // under a later record. The slabs already set aside are still handled below.
            if (box_inside(n, r)) {
                covered = true;
                break;
            }
            if (boxes_overlap(n, r)) n = cut_outside(n, r, piece->payload, &aside);
        }
        if (covered) {
            QLfree(piece);
        } else {
            store_box(&piece->range, n);
            // n overlaps nothing in the list at this point, so the insertion can merge it with
            // equal neighbours but does not cut any existing record.
            insert_range_attributes(list, piece);
        }
        // The slabs were cut against one record only and may lie under others, so they go in front
        // of the pending pieces and are checked against the whole list in turn.
        if (aside.head) {
            aside.tail->next = pending;
            pending = aside.head;
        }
    }
}

// Walks the list from the newest record and stops at the first that holds the position. Null means
// that no range covers it.
RangeAttributes* find_range_attributes(const RangeAttributeList* list, int sheet, int row, int column) {
    for (RangeAttributes* record = list->head; record; record = record->next)
        if (box_holds(box_of(record->range), sheet, row, column)) return record;
    return nullptr;
}

void free_attribute_list(RangeAttributeList* list) {
    RangeAttributes* record = list->head;
    while (record) {
        // The next pointer has to be read before the record is freed.
        RangeAttributes* next = record->next;
        QLfree(record);
        record = next;
    }
    // With both ends null the list is empty but still usable, and link_at_head sets the tail again
    // on the next insertion.
    list->head = list->tail = nullptr;
}

void clear_range_attributes(int workbook, int mask) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // Pairs each list with the attribute bits it stores. One bit is enough to clear a list, so
    // asking for the foreground alone also removes the background kept in the same records, and
    // ATTR_FORMAT empties both the format and the currency list.
    static const struct {
        int list;
        int mask;
    } kLists[] = {
        {RANGE_FONT_FAMILY, ATTR_FONT_FAMILY},
        {RANGE_FONT_SIZE, ATTR_FONT_SIZE},
        {RANGE_FONT_STYLE, ATTR_FONT_STYLE},
        {RANGE_COLORS, ATTR_FOREGROUND | ATTR_BACKGROUND},
        {RANGE_FORMAT, ATTR_FORMAT},
        {RANGE_JUSTIFICATION, ATTR_JUSTIFICATION},
        {RANGE_PROTECTION, ATTR_PROTECTION},
        {RANGE_WRAP, ATTR_WRAP},
        {RANGE_UNDERLINE, ATTR_UNDERLINE},
        {RANGE_CUSTOM_CURRENCY, ATTR_FORMAT},
        {RANGE_PATTERN, ATTR_PATTERN_COLOR | ATTR_PATTERN},
        {RANGE_VERTICAL_JUSTIFICATION, ATTR_VERTICAL_JUSTIFICATION},
        {RANGE_STRIKETHROUGH, ATTR_STRIKETHROUGH},
        {RANGE_ORIENTATION, ATTR_ORIENTATION},
        {RANGE_TOP_BORDER, ATTR_TOP_BORDER_COLOR | ATTR_TOP_BORDER_STYLE},
        {RANGE_LEFT_BORDER, ATTR_LEFT_BORDER_COLOR | ATTR_LEFT_BORDER_STYLE},
        {RANGE_RIGHT_BORDER, ATTR_RIGHT_BORDER_COLOR | ATTR_RIGHT_BORDER_STYLE},
        {RANGE_BOTTOM_BORDER, ATTR_BOTTOM_BORDER_COLOR | ATTR_BOTTOM_BORDER_STYLE},
        {RANGE_SHADOW, ATTR_SHADOW},
    };
    // Only the range records go. Existing cells keep the attributes that were written into them.
    for (const auto& entry : kLists)
        if (mask & entry.mask) free_attribute_list(&book->range_attributes[entry.list]);
    book->modified = 1;
}

// ---------------------------------------------------------------------------
// Range setters

void set_range_font_family(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int family, int load) {
    set_single(workbook, row1, row2, columns, sheets, family, MAX_FONT_FAMILY, load, RANGE_FONT_FAMILY,
               apply_font_family, true);
}

void set_range_font_size(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int size, int load) {
    set_single(workbook, row1, row2, columns, sheets, size, MAX_FONT_SIZE, load, RANGE_FONT_SIZE, apply_font_size, true);
}

void set_range_font_style(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int style, int load) {
    set_single(workbook, row1, row2, columns, sheets, style, MAX_FONT_STYLE, load, RANGE_FONT_STYLE, apply_font_style,
               true);
}

void set_range_colors(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int foreground,
                      int background, int load) {
    // Colours pass false for the spill flag, so cells in the box are recoloured without marking
    // their neighbours.
    set_pair(workbook, row1, row2, columns, sheets, foreground, MAX_COLOR, background, MAX_COLOR, load, RANGE_COLORS,
             apply_colors, false);
}

void set_range_justification(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int justification,
                             int load) {
    set_single(workbook, row1, row2, columns, sheets, justification, MAX_JUSTIFICATION, load, RANGE_JUSTIFICATION,
               apply_justification, true);
}

void set_range_protection(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int protection,
                          int load) {
    // Calls set_range_attribute itself instead of set_single, because it needs the ordered box for
    // the step that follows.
    if (protection < 0 || protection > MAX_PROTECTION) return;
    uint8_t payload[RANGE_PAYLOAD_SIZE] = {};
    put32(payload, 0, protection);
    Box box;
    if (!set_range_attribute(workbook, row1, row2, columns, sheets, payload, load,
                             SetterFrame{RANGE_PROTECTION, apply_protection, false, true}, &box))
        return;
    // The workbook number needs no second check, as set_range_attribute has already returned true
    // for it.
    int default_level = workbook_by_number(workbook)->default_attributes[DEFAULT_PROTECTION];
    // A protection of 0 follows the default, so the box counts as unprotected also when 0 is set
    // while the default is PROTECTION_OFF. This step runs with the load flag as well.
    if (protection == PROTECTION_OFF || (protection == 0 && default_level == PROTECTION_OFF))
        extend_unprotected_box(workbook, box.lo[DIM_SHEET], box.lo[DIM_ROW], box.lo[DIM_COLUMN], box.hi[DIM_SHEET],
                               box.hi[DIM_ROW], box.hi[DIM_COLUMN]);
}

void set_range_wrap(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int wrap, int load) {
    set_single(workbook, row1, row2, columns, sheets, wrap, MAX_WRAP, load, RANGE_WRAP, apply_wrap, true);
}

void set_range_underline(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int underline, int load) {
    set_single(workbook, row1, row2, columns, sheets, underline, MAX_UNDERLINE, load, RANGE_UNDERLINE, apply_underline,
               true);
}

void set_range_strikethrough(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int strike,
                             int load) {
    set_single(workbook, row1, row2, columns, sheets, strike, MAX_STRIKETHROUGH, load, RANGE_STRIKETHROUGH,
               apply_strikethrough, true);
}

void set_range_vertical_justification(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets,
                                      int justification, int load) {
    set_single(workbook, row1, row2, columns, sheets, justification, MAX_VERTICAL_JUSTIFICATION, load,
               RANGE_VERTICAL_JUSTIFICATION, apply_vertical_justification, true);
}

void set_range_orientation(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int orientation,
                           int load) {
    set_single(workbook, row1, row2, columns, sheets, orientation, MAX_ORIENTATION, load, RANGE_ORIENTATION,
               apply_orientation, true);
}

void set_range_shadow(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int shadow, int load) {
    set_single(workbook, row1, row2, columns, sheets, shadow, MAX_SHADOW, load, RANGE_SHADOW, apply_shadow, true);
}

void set_range_pattern(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int pattern_color,
                       int pattern, int load) {
    // The colour is passed first to match the payload order that apply_pattern and
    // range_pattern_at read.
    set_pair(workbook, row1, row2, columns, sheets, pattern_color, MAX_COLOR, pattern, MAX_PATTERN, load, RANGE_PATTERN,
             apply_pattern, true);
}

// Border payloads hold the style first, then the colour.
void set_range_top_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                          int load) {
    // The caller gives colour then style, but the pair is stored style first, so the arguments
    // cross here. The limits have to cross with them.
    set_pair(workbook, row1, row2, columns, sheets, style, MAX_BORDER_STYLE, color, MAX_COLOR, load, RANGE_TOP_BORDER,
             apply_top_border, true);
}

void set_range_left_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                           int load) {
    set_pair(workbook, row1, row2, columns, sheets, style, MAX_BORDER_STYLE, color, MAX_COLOR, load, RANGE_LEFT_BORDER,
             apply_left_border, true);
}

void set_range_right_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                            int load) {
    set_pair(workbook, row1, row2, columns, sheets, style, MAX_BORDER_STYLE, color, MAX_COLOR, load,
             RANGE_RIGHT_BORDER, apply_right_border, true);
}

void set_range_bottom_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color,
                             int style, int load) {
    set_pair(workbook, row1, row2, columns, sheets, style, MAX_BORDER_STYLE, color, MAX_COLOR, load,
             RANGE_BOTTOM_BORDER, apply_bottom_border, true);
}

void set_range_format(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int format, int places,
                      int load) {
    // Format 0 is accepted for a range, while set_default_format starts at 1. Format and places
    // are both valid or nothing is stored.
    if (format < 0 || format > MAX_FORMAT || places < 0 || places > MAX_PLACES) return;
    uint8_t payload[RANGE_PAYLOAD_SIZE] = {};
    put_format(payload, format, places);
    set_range_attribute(workbook, row1, row2, columns, sheets, payload, load,
                        SetterFrame{RANGE_FORMAT, apply_format, true, true});
}

void set_range_custom_currency(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets,
                               const NumberLocale* currency, int format, int load) {
    // This setter does its own checks because the payload kept in the list and the one applied to
    // the cells differ, which set_range_attribute does not provide for.
    Workbook* book = workbook_by_number(workbook);
    Box box;
    if (!book || !currency || !box_from_words(row1, row2, columns, sheets, &box)) return;
    uint8_t payload[RANGE_PAYLOAD_SIZE] = {};
    // The first two bytes stay zero in the record, so ranges with the same currency compare equal
    // and merge even if they were set with different format codes.
    memcpy(payload + CURRENCY_OFFSET, currency, sizeof(NumberLocale));
    RangeAttributeList* list = &book->range_attributes[RANGE_CUSTOM_CURRENCY];
    // new_record copies the payload, so writing the format code into the local array further down
    // does not reach the list.
    RangeAttributes* record = new_record(box, payload);
    if (load) {
        add_uncovered_range_attributes(list, record);
        return;
    }
    insert_range_attributes(list, record);
    // The cells get the format code with the currency; the record keeps two
    // zero bytes in its place.
    put16(payload, 0, format);
    RangeIterator iterator;
    init_box_iterator(workbook, box, &iterator);
    while (CellRecord* cell = next_range_cell(&iterator)) apply_custom_currency(workbook, cell, payload);
    // The format-only cells under spilled text take it too, as they take the
    // format that goes with it.
    int slot = 0;
    CellRecord* alias = nullptr;
    while (CellRecord* cell = next_covered_format_cell(workbook, &slot, &alias))
        if (box_holds(box, alias->sheet, alias->row, alias->column)) apply_custom_currency(workbook, cell, payload);
}

// ---------------------------------------------------------------------------
// What the ranges set at a position

namespace {

// Gives 0 both for an uncovered position and for an unknown workbook, so the output is always set
// but does not tell the two apart.
void single_at(int workbook, int list, int sheet, int row, int column, int* value) {
    const uint8_t* payload = payload_at(workbook, list, sheet, row, column);
    *value = payload ? get32(payload, 0) : 0;
}

// first and second follow the order in the payload, not that of the caller's parameters. Readers
// whose parameters are in another order swap them in the call.
void pair_at(int workbook, int list, int sheet, int row, int column, int* first, int* second) {
    const uint8_t* payload = payload_at(workbook, list, sheet, row, column);
    *first = payload ? get16(payload, 0) : 0;
    *second = payload ? get16(payload, 2) : 0;
}

}  // namespace

// The readers here and below look only at the range records. They do not consult a cell at the
// position or the workbook default, so 0 leaves that choice to the caller.
void range_font_family_at(int workbook, int sheet, int row, int column, int* family) {
    single_at(workbook, RANGE_FONT_FAMILY, sheet, row, column, family);
}
void range_font_size_at(int workbook, int sheet, int row, int column, int* size) {
    single_at(workbook, RANGE_FONT_SIZE, sheet, row, column, size);
}
void range_font_style_at(int workbook, int sheet, int row, int column, int* style) {
    single_at(workbook, RANGE_FONT_STYLE, sheet, row, column, style);
}
void range_colors_at(int workbook, int sheet, int row, int column, int* foreground, int* background) {
    pair_at(workbook, RANGE_COLORS, sheet, row, column, foreground, background);
}
void range_justification_at(int workbook, int sheet, int row, int column, int* justification) {
    single_at(workbook, RANGE_JUSTIFICATION, sheet, row, column, justification);
}
void range_protection_at(int workbook, int sheet, int row, int column, int* protection) {
    single_at(workbook, RANGE_PROTECTION, sheet, row, column, protection);
}
void range_wrap_at(int workbook, int sheet, int row, int column, int* wrap) {
    single_at(workbook, RANGE_WRAP, sheet, row, column, wrap);
}
void range_underline_at(int workbook, int sheet, int row, int column, int* underline) {
    single_at(workbook, RANGE_UNDERLINE, sheet, row, column, underline);
}
void range_pattern_at(int workbook, int sheet, int row, int column, int* pattern, int* pattern_color) {
    // The two outputs are crossed because the payload holds the colour first while this function
    // lists the pattern first.
    pair_at(workbook, RANGE_PATTERN, sheet, row, column, pattern_color, pattern);
}
void range_vertical_justification_at(int workbook, int sheet, int row, int column, int* justification) {
    single_at(workbook, RANGE_VERTICAL_JUSTIFICATION, sheet, row, column, justification);
}
void range_strikethrough_at(int workbook, int sheet, int row, int column, int* strike) {
    single_at(workbook, RANGE_STRIKETHROUGH, sheet, row, column, strike);
}
void range_orientation_at(int workbook, int sheet, int row, int column, int* orientation) {
    single_at(workbook, RANGE_ORIENTATION, sheet, row, column, orientation);
}
void range_shadow_at(int workbook, int sheet, int row, int column, int* shadow) {
    single_at(workbook, RANGE_SHADOW, sheet, row, column, shadow);
}
void range_top_border_at(int workbook, int sheet, int row, int column, int* style, int* color) {
    // Style and colour come out in payload order, so nothing is swapped here, unlike in the border
    // setters.
    pair_at(workbook, RANGE_TOP_BORDER, sheet, row, column, style, color);
}
void range_left_border_at(int workbook, int sheet, int row, int column, int* style, int* color) {
    pair_at(workbook, RANGE_LEFT_BORDER, sheet, row, column, style, color);
}
void range_right_border_at(int workbook, int sheet, int row, int column, int* style, int* color) {
    pair_at(workbook, RANGE_RIGHT_BORDER, sheet, row, column, style, color);
}
void range_bottom_border_at(int workbook, int sheet, int row, int column, int* style, int* color) {
    pair_at(workbook, RANGE_BOTTOM_BORDER, sheet, row, column, style, color);
}

// Returns 1 when a currency record covers the position, else 0. Format and places are set either
// way and are 0 without a format record.
int range_format_at(int workbook, int sheet, int row, int column, int* format, int* places, NumberLocale* currency) {
    const uint8_t* payload = payload_at(workbook, RANGE_FORMAT, sheet, row, column);
    int word = payload ? get16(payload, 0) : 0;
    *format = word & 0x3f;
    *places = (word >> 6) & 0xf;
    const uint8_t* own = payload_at(workbook, RANGE_CUSTOM_CURRENCY, sheet, row, column);
    // The caller's currency is left untouched on this path, so it may be read only when the result
    // is 1.
    if (!own) return 0;
    if (currency) memcpy(currency, own + CURRENCY_OFFSET, sizeof(NumberLocale));
    // Under a currency record a stored format of 20 is reported as the custom currency format; any
    // other code is returned as it was stored.
    if (*format == 20) *format = FORMAT_CUSTOM_CURRENCY;
    return 1;
}

// ---------------------------------------------------------------------------
// Shifting and moving

void shift_row_attributes(int workbook, int sheet, int first_row, int count) {
    // A positive count inserts rows and a negative one deletes them, in the lists of all
    // attributes. A count of 0 moves nothing but still marks the workbook modified.
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (count != 0)
        for (auto& list : book->range_attributes) shift_list_in_sheet(&list, DIM_ROW, sheet, first_row, count);
    book->modified = 1;
}

// Same as for rows but along the columns, which start at 0.
void shift_column_attributes(int workbook, int sheet, int first_column, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (count != 0)
        for (auto& list : book->range_attributes) shift_list_in_sheet(&list, DIM_COLUMN, sheet, first_column, count);
    book->modified = 1;
}

// Uses the sheet routine, which moves whole sheets and so, unlike the row and column shifts, never
// has to split a record.
void shift_sheet_attributes(int workbook, int first_sheet, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (count != 0)
        for (auto& list : book->range_attributes) shift_list_sheets(&list, first_sheet, count);
    book->modified = 1;
}

void move_range_attributes(int workbook, RangeRef moved, int sheet_offset, int row_offset, int column_offset) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // Clears flags, reduces a single-cell range to its first corner and orders the bounds, so the
    // containment test below can rely on lo <= hi.
    Box block = caller_box(moved);
    const int offsets[3] = {sheet_offset, row_offset, column_offset};
    // The whole grid as one box, against which shifted records are cut.
    const Box grid = {{kLow[0], kLow[1], kLow[2]}, {kHigh[0], kHigh[1], kHigh[2]}};
    for (auto& list : book->range_attributes) {
        // Take the records inside the block out of the list, shift them, and
        // insert them again so that they win over what lies at the destination.
        RecordRun moving = {};
        RangeAttributes** link = &list.head;
        RangeAttributes* prev = nullptr;
        while (RangeAttributes* record = *link) {
            Box box = box_of(record->range);
            // Only a record that lies completely inside the block moves. One that reaches beyond
            // it stays as it is, including its part within the block.
            if (!box_inside(box, block)) {
                prev = record;
                link = &record->next;
                continue;
            }
            unlink_at(&list, link, prev);
            for (int d = 0; d < 3; ++d) {
                box.lo[d] += offsets[d];
                box.hi[d] += offsets[d];
            }
            Box kept;
            // Rows 5-8 moved by -6 become -1 to 2 and are cut to rows 1-2. A record that leaves
            // the grid entirely is freed.
            if (!intersect_boxes(box, grid, &kept)) {
                QLfree(record);
                continue;
            }
            store_box(&record->range, kept);
            // Moved records are collected first and inserted after the walk. Inserted at once, one
            // that lands inside the block could be met again and moved twice.
            append_to_run(&moving, record);
        }
        while (RangeAttributes* record = take_from_run(&moving)) insert_range_attributes(&list, record);
    }
    book->modified = 1;
}

void permute_row_attributes(int workbook, int sheet, int first_row, int last_row, int first_column,
                            int last_column, const int32_t* target_rows) {
    Workbook* book = workbook_by_number(workbook);
    // target_rows is indexed by row - first_row and needs an entry for each row from first_row to
    // last_row.
    if (!book || !target_rows || first_row > last_row || first_column > last_column) return;
    const Box rows = {{sheet, first_row, first_column}, {sheet, last_row, last_column}};
    // Declared outside the loop so that its storage is reused from one record to the next.
    std::vector<std::pair<int, int>> slices;  // target row, source row
    for (auto& list : book->range_attributes) {
        // The records that meet the rows leave the list: their parts outside
        // the box come back as they were, their parts inside it row by row at
        // the rows' targets, runs of consecutive targets as one record.
        RecordRun back = {};
        RangeAttributes** link = &list.head;
        RangeAttributes* prev = nullptr;
        while (RangeAttributes* record = *link) {
            Box box = box_of(record->range);
            Box inside;
            if (!intersect_boxes(box, rows, &inside)) {
                prev = record;
                link = &record->next;
                continue;
            }
            unlink_at(&list, link, prev);
            if (!box_inside(box, rows)) {
                // cut_outside puts the extra slabs into the run but returns the last part, so that
                // one has to be added separately or the attribute would be lost there.
                const Box kept = cut_outside(box, rows, record->payload, &back);
                append_to_run(&back, new_record(kept, record->payload));
            }
            slices.clear();
            // Only the rows the record covers within the box are listed, each with its target
            // first so that sorting orders them by destination.
            for (int row = inside.lo[DIM_ROW]; row <= inside.hi[DIM_ROW]; ++row)
                slices.emplace_back(target_rows[row - first_row], row);
            std::sort(slices.begin(), slices.end());
            // Gathers targets that follow one another into one record. With first_row 3, source
            // rows 3, 4, 5 and targets 7, 3, 8 sort to 3, 7, 8 and give one record for row 3 and
            // one for rows 7-8.
            for (size_t i = 0; i < slices.size();) {
                size_t j = i + 1;
                while (j < slices.size() && slices[j].first == slices[j - 1].first + 1) ++j;
                Box moved = inside;
                moved.lo[DIM_ROW] = slices[i].first;
                moved.hi[DIM_ROW] = slices[j - 1].first;
                append_to_run(&back, new_record(moved, record->payload));
                i = j;
            }
            // Freed only now because its payload was copied into each new record above. The
            // original leaves no part of itself in the list.
            QLfree(record);
        }
        while (RangeAttributes* part = take_from_run(&back)) insert_range_attributes(&list, part);
    }
    book->modified = 1;
}

// ---------------------------------------------------------------------------
// Workbook defaults

namespace {

// A value outside the limits is ignored, and then the modified flag stays as it was. The lower
// limit comes from the caller, since some defaults allow 0 and others start at 1.
void store_default(int workbook, int index, int value, int low, int high) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || value < low || value > high) return;
    book->default_attributes[index] = value;
    book->modified = 1;
}

// Both values are checked before either is written, so a bad one cannot leave half of a pair
// changed.
void store_default_pair(int workbook, int index1, int value1, int low1, int high1, int index2, int value2, int low2,
                        int high2) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || value1 < low1 || value1 > high1 || value2 < low2 || value2 > high2) return;
    book->default_attributes[index1] = value1;
    book->default_attributes[index2] = value2;
    book->modified = 1;
}

// Gives 0 when the number holds no workbook, which for attributes that allow 0 looks the same as a
// stored value.
int read_default(int workbook, int index) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->default_attributes[index] : 0;
}

}  // namespace

// The default starts at 1, although a range setter for the same attribute also accepts 0.
void set_default_font_family(int workbook, int family) {
    store_default(workbook, DEFAULT_FONT_FAMILY, family, 1, MAX_FONT_FAMILY);
}
void default_font_family(int workbook, int* family) { *family = read_default(workbook, DEFAULT_FONT_FAMILY); }

void set_default_font_size(int workbook, int size) { store_default(workbook, DEFAULT_FONT_SIZE, size, 1, MAX_FONT_SIZE); }
void default_font_size(int workbook, int* size) { *size = read_default(workbook, DEFAULT_FONT_SIZE); }

void set_default_font_style(int workbook, int style) {
    store_default(workbook, DEFAULT_FONT_STYLE, style, 1, MAX_FONT_STYLE);
}
void default_font_style(int workbook, int* style) { *style = read_default(workbook, DEFAULT_FONT_STYLE); }

// Colours may be 0, unlike the font defaults above, and the two are stored together or not at all.
void set_default_colors(int workbook, int foreground, int background) {
    store_default_pair(workbook, DEFAULT_FOREGROUND, foreground, 0, MAX_COLOR, DEFAULT_BACKGROUND, background, 0,
                       MAX_COLOR);
}
void default_colors(int workbook, int* foreground, int* background) {
    *foreground = read_default(workbook, DEFAULT_FOREGROUND);
    *background = read_default(workbook, DEFAULT_BACKGROUND);
}

void set_unprotected_colors(int workbook, int foreground, int background) {
    store_default_pair(workbook, DEFAULT_UNPROTECTED_FOREGROUND, foreground, 0, MAX_COLOR,
                       DEFAULT_UNPROTECTED_BACKGROUND, background, 0, MAX_COLOR);
}
void unprotected_colors(int workbook, int* foreground, int* background) {
    *foreground = read_default(workbook, DEFAULT_UNPROTECTED_FOREGROUND);
    *background = read_default(workbook, DEFAULT_UNPROTECTED_BACKGROUND);
}

void set_default_justification(int workbook, int justification) {
    store_default(workbook, DEFAULT_JUSTIFICATION, justification, 1, MAX_JUSTIFICATION);
}
void default_justification(int workbook, int* justification) {
    *justification = read_default(workbook, DEFAULT_JUSTIFICATION);
}

// A default of 0 is allowed here; protection_passes then answers no for cells and ranges without a
// setting of their own at any level above 0.
void set_default_protection(int workbook, int protection) {
    store_default(workbook, DEFAULT_PROTECTION, protection, 0, MAX_PROTECTION);
}
// Returns the value as well as storing it, and a null pointer is allowed when only the result is
// wanted.
int default_protection(int workbook, int* protection) {
    int value = read_default(workbook, DEFAULT_PROTECTION);
    if (protection) *protection = value;
    return value;
}

void set_default_wrap(int workbook, int wrap) { store_default(workbook, DEFAULT_WRAP, wrap, 0, MAX_WRAP); }
void default_wrap(int workbook, int* wrap) { *wrap = read_default(workbook, DEFAULT_WRAP); }

void set_default_underline(int workbook, int underline) {
    store_default(workbook, DEFAULT_UNDERLINE, underline, 0, MAX_UNDERLINE);
}
void default_underline(int workbook, int* underline) { *underline = read_default(workbook, DEFAULT_UNDERLINE); }

void set_default_format(int workbook, int format, int places) {
    // The format has to be at least 1 while the places may be 0, so the two halves of the pair
    // carry different lower limits.
    store_default_pair(workbook, DEFAULT_FORMAT, format, 1, MAX_FORMAT, DEFAULT_PLACES, places, 0, MAX_PLACES);
}
void default_format(int workbook, int* format, int* places) {
    *format = read_default(workbook, DEFAULT_FORMAT);
    *places = read_default(workbook, DEFAULT_PLACES);
}

void set_default_strikethrough(int workbook, int strike) {
    store_default(workbook, DEFAULT_STRIKETHROUGH, strike, 0, MAX_STRIKETHROUGH);
}
void default_strikethrough(int workbook, int* strike) { *strike = read_default(workbook, DEFAULT_STRIKETHROUGH); }

void set_default_orientation(int workbook, int orientation) {
    store_default(workbook, DEFAULT_ORIENTATION, orientation, 0, MAX_ORIENTATION);
}
void default_orientation(int workbook, int* orientation) { *orientation = read_default(workbook, DEFAULT_ORIENTATION); }

void set_default_vertical_justification(int workbook, int justification) {
    store_default(workbook, DEFAULT_VERTICAL_JUSTIFICATION, justification, 0, MAX_VERTICAL_JUSTIFICATION);
}
void default_vertical_justification(int workbook, int* justification) {
    *justification = read_default(workbook, DEFAULT_VERTICAL_JUSTIFICATION);
}

void set_default_shadow(int workbook, int shadow) { store_default(workbook, DEFAULT_SHADOW, shadow, 0, MAX_SHADOW); }
void default_shadow(int workbook, int* shadow) { *shadow = read_default(workbook, DEFAULT_SHADOW); }

void set_default_pattern(int workbook, int pattern_color, int pattern) {
    store_default_pair(workbook, DEFAULT_PATTERN_COLOR, pattern_color, 0, MAX_COLOR, DEFAULT_PATTERN, pattern, 1,
                       MAX_PATTERN);
}
// The outputs are colour first and pattern second, the other way round from range_pattern_at.
void default_pattern(int workbook, int* pattern_color, int* pattern) {
    *pattern_color = read_default(workbook, DEFAULT_PATTERN_COLOR);
    *pattern = read_default(workbook, DEFAULT_PATTERN);
}

void set_default_top_border(int workbook, int color, int style) {
    // For the border defaults the style has to be at least 1 while the colour may be 0.
    store_default_pair(workbook, DEFAULT_TOP_BORDER_COLOR, color, 0, MAX_COLOR, DEFAULT_TOP_BORDER_STYLE, style, 1,
                       MAX_BORDER_STYLE);
}
// Gives colour then style, whereas range_top_border_at gives style then colour; the same holds for
// the other three sides.
void default_top_border(int workbook, int* color, int* style) {
    *color = read_default(workbook, DEFAULT_TOP_BORDER_COLOR);
    *style = read_default(workbook, DEFAULT_TOP_BORDER_STYLE);
}

void set_default_left_border(int workbook, int color, int style) {
    store_default_pair(workbook, DEFAULT_LEFT_BORDER_COLOR, color, 0, MAX_COLOR, DEFAULT_LEFT_BORDER_STYLE, style, 1,
                       MAX_BORDER_STYLE);
}
void default_left_border(int workbook, int* color, int* style) {
    *color = read_default(workbook, DEFAULT_LEFT_BORDER_COLOR);
    *style = read_default(workbook, DEFAULT_LEFT_BORDER_STYLE);
}

void set_default_right_border(int workbook, int color, int style) {
    store_default_pair(workbook, DEFAULT_RIGHT_BORDER_COLOR, color, 0, MAX_COLOR, DEFAULT_RIGHT_BORDER_STYLE, style, 1,
                       MAX_BORDER_STYLE);
}
void default_right_border(int workbook, int* color, int* style) {
    *color = read_default(workbook, DEFAULT_RIGHT_BORDER_COLOR);
    *style = read_default(workbook, DEFAULT_RIGHT_BORDER_STYLE);
}

void set_default_bottom_border(int workbook, int color, int style) {
    store_default_pair(workbook, DEFAULT_BOTTOM_BORDER_COLOR, color, 0, MAX_COLOR, DEFAULT_BOTTOM_BORDER_STYLE, style,
                       1, MAX_BORDER_STYLE);
}
void default_bottom_border(int workbook, int* color, int* style) {
    *color = read_default(workbook, DEFAULT_BOTTOM_BORDER_COLOR);
    *style = read_default(workbook, DEFAULT_BOTTOM_BORDER_STYLE);
}

// ---------------------------------------------------------------------------
// Protection

int cell_protection_at_least(int workbook, int sheet, int row, int column, int level) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    int protection;
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    // An alias stands for a position under another cell's text, so its covered format cell decides
    // instead. If that is null, the position is treated like one without a cell.
    if (cell && cell_kind(cell) == CELL_ALIAS) cell = covered_format_cell(workbook, cell);
    // A cell's own value is final: a 0 here falls back to the workbook default and not to a range
    // record covering the position.
    if (cell) protection = cell_protection(cell);
    else range_protection_at(workbook, sheet, row, column, &protection);
    return protection_passes(protection, book->default_attributes[DEFAULT_PROTECTION], level) ? 1 : 0;
}

// The answer is that of testing every position of the range with
// cell_protection_at_least, found without visiting every position: a cell
// decides by its own protection; the empty positions covered by a protection
// record decide by its value, and those covered by none by the value 0, so
// it is enough to know whether such a group has a position without a cell.
int range_has_protection(int workbook, RangeRef range, int level) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    // The range may reach beyond the grid, so it is cut to it. If nothing is left in some
    // dimension the answer is 0.
    Box box = caller_box(range);
    for (int d = 0; d < 3; ++d) {
        if (box.lo[d] < kLow[d]) box.lo[d] = kLow[d];
        if (box.hi[d] > kHigh[d]) box.hi[d] = kHigh[d];
        if (box.lo[d] > box.hi[d]) return 0;
    }
    const int default_level = book->default_attributes[DEFAULT_PROTECTION];
    const RangeAttributeList* list = &book->range_attributes[RANGE_PROTECTION];

    // Cells decide by their own protection; count those on uncovered positions.
    int64_t uncovered_cells = 0;
    RangeIterator iterator;
    init_box_iterator(workbook, box, &iterator);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        if (protection_passes(cell_protection(cell), default_level, level)) return 1;
        // Cells on positions without a protection record are counted so that they can be
        // subtracted from the uncovered positions at the end.
        if (!find_range_attributes(list, cell->sheet, cell->row, cell->column)) ++uncovered_cells;
    }

    int64_t covered = 0;
    for (RangeAttributes* record = list->head; record; record = record->next) {
        Box part;
        if (!intersect_boxes(box_of(record->range), box, &part)) continue;
        int64_t volume = box_volume(part);
        // The volumes may simply be added because records of one list do not overlap; with
        // overlaps, shared positions would be counted twice.
        covered += volume;
        // The value is tested first, so cells are counted only for records that could settle the
        // answer. Fewer cells than positions means that an empty position takes the record's
        // value.
        if (protection_passes(get32(record->payload, 0), default_level, level) &&
            count_box_cells(workbook, part) < volume)
            return 1;
    }
    // Positions under no record count as protection 0. With 10 positions, 4 of them covered, 6
    // remain: 6 cells there leave no empty position, while 5 cells leave one, and 10 - 4 > 5 gives
    // 1.
    if (protection_passes(0, default_level, level) && box_volume(box) - covered > uncovered_cells) return 1;
    return 0;
}
