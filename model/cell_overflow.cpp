/*
 * Spill-over works in two stages. The mark functions set CELL_SPILL_RECOMPUTE on a cell and
 * spill_pending on its workbook, and update_spill_over later sweeps the valued pools for marked
 * cells. For each one it deletes the old aliases, measures the content, walks outward over empty
 * positions until the measured extent is used up, and fills the resulting rectangle with alias
 * records. The old aliases must go first, because an alias counts as occupied and would stop the
 * walk. A format-only record displaced by an alias waits in a per-workbook hash table keyed by the
 * alias's handle.
 */
#include "model/cell_overflow.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/view_services.h"

namespace {

// Columns are numbered 0 to LAST_COLUMN but rows 1 to MAX_ROWS, so the edge tests for the two
// directions differ throughout.
constexpr int LAST_COLUMN = MAX_COLUMNS - 1;

// Set from the end of the first sweep of update_spill_over until the pass
// ends: marks raised meanwhile are not taken.
int spill_pass_running = 0;

int max_of(int a, int b) { return a > b ? a : b; }
int min_of(int a, int b) { return a < b ? a : b; }

// A position is empty for spill-over when it holds no cell or a format-only cell.
bool position_empty(int workbook, int sheet, int row, int column) {
    // An alias is not empty here, so a text stops where another master already spills. The same
    // holds for a cell's own old aliases.
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return !cell || cell_kind(cell) == CELL_FORMAT_ONLY;
}

bool is_alias_of(const CellRecord* cell, int sheet, int row, int column) {
    // The kind is tested before value.alias is read, since the other kinds keep different content
    // in value.
    return cell && cell_kind(cell) == CELL_ALIAS && cell->value.alias.row == row &&
           cell->value.alias.column == column && cell->value.alias.sheet == sheet;
}

CellRecord* master_of(int workbook, const CellRecord* alias) {
    // The alias stores a position and not a pointer, so the result is whatever cell stands there
    // now. It is null when there is none or when the lookup leads back to the alias itself.
    CellRecord* master = find_cell(workbook, alias->value.alias.sheet, alias->value.alias.row,
                                   alias->value.alias.column);
    return master != alias ? master : nullptr;
}

void set_recompute(Workbook* book, CellRecord* cell) {
    // Flag and spill_pending belong together: update_spill_over returns at once while
    // spill_pending is 0, so a flag set alone would wait until something else is marked.
    cell->flags |= CELL_SPILL_RECOMPUTE;
    book->spill_pending = 1;
}

// ---- the covered format-only cells ----

uint32_t slot_of(uint32_t handle, int capacity) {
    // The mask picks a valid slot only because capacity is a power of two. With capacity 64 it
    // keeps the low six bits, giving slots 0 to 63.
    return (handle * 2654435761u) & static_cast<uint32_t>(capacity - 1);
}

int find_covered_slot(const CoveredFormatCells* table, uint32_t handle) {
    // Without a table there is nothing to probe. The endless loop below is sure to stop, because
    // put_covered keeps at least half of the slots free and a free slot ends the search.
    if (table->capacity == 0) return -1;
    for (uint32_t slot = slot_of(handle, table->capacity);; slot = (slot + 1) & (table->capacity - 1)) {
        if (table->aliases[slot] == handle) return static_cast<int>(slot);
        if (table->aliases[slot] == 0) return -1;
    }
}

// Adds an entry without looking for an existing one, so the handle must not be in the table yet.
// It must not be 0 either, as 0 marks a free slot.
void put_covered(CoveredFormatCells* table, uint32_t handle, CellRecord* cell) {
    // The table is kept at most half full. At capacity 64 the 32nd entry still fits (64 > 64 is
    // false), while the 33rd asks for 66 and doubles the table to 128. An unused table has
    // capacity 0 and starts at 64.
    if ((table->count + 1) * 2 > table->capacity) {
        CoveredFormatCells grown = {};
        grown.capacity = table->capacity ? table->capacity * 2 : 64;
        grown.aliases = static_cast<uint32_t*>(QLcalloc(static_cast<size_t>(grown.capacity), sizeof(uint32_t)));
        grown.cells = static_cast<CellRecord**>(QLcalloc(static_cast<size_t>(grown.capacity), sizeof(CellRecord*)));
        // Every entry is inserted anew because its slot depends on the capacity. The recursion
        // goes one level deep only, since the doubled table has room for all the old entries.
        for (int i = 0; i < table->capacity; ++i)
            if (table->aliases[i]) put_covered(&grown, table->aliases[i], table->cells[i]);
        QLfree(table->aliases);
        QLfree(table->cells);
        *table = grown;
    }
    uint32_t slot = slot_of(handle, table->capacity);
    while (table->aliases[slot]) slot = (slot + 1) & (table->capacity - 1);
    table->aliases[slot] = handle;
    table->cells[slot] = cell;
    ++table->count;
}

// Removes the entry of the handle (backward-shift deletion) and returns its cell.
CellRecord* take_covered(CoveredFormatCells* table, uint32_t handle) {
    // Simply clearing the slot would cut a probe chain, and entries placed further along it could
    // no longer be found. Later entries are therefore moved back until the chain ends at a free
    // slot. With entries of homes 5, 5 and 7 in slots 5, 6 and 7, removing slot 5 moves the second
    // entry back to 5, leaves the third at its home 7, and frees slot 6.
    int found = find_covered_slot(table, handle);
    if (found < 0) return nullptr;
    CellRecord* cell = table->cells[found];
    uint32_t mask = static_cast<uint32_t>(table->capacity - 1);
    uint32_t hole = static_cast<uint32_t>(found);
    for (uint32_t next = (hole + 1) & mask; table->aliases[next]; next = (next + 1) & mask) {
        // The second form of the test below is for a chain that wraps past the end of the table.
        // With the hole at 63 and next at 0, an entry of home 63 moves, while one of home 0 stays
        // where it is.
        uint32_t home = slot_of(table->aliases[next], table->capacity);
        // The entry may fill the hole when its home does not lie in (hole, next].
        bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            table->aliases[hole] = table->aliases[next];
            table->cells[hole] = table->cells[next];
            hole = next;
        }
    }
    table->aliases[hole] = 0;
    table->cells[hole] = nullptr;
    --table->count;
    return cell;
}

// ---- measuring ----

// Positions after the cell on its row that are empty and carry the range
// justification "centre across selection".
int centre_across_span(int workbook, const CellRecord* cell) {
    // The cell itself is not counted, so 0 means that nothing to its right joins the span. A
    // position must be both empty and centre-across, and the first that fails ends the run even if
    // later ones would qualify.
    int span = 0;
    for (int column = cell->column + 1; column <= LAST_COLUMN && span < MAX_SPAN; ++column) {
        if (!position_empty(workbook, cell->sheet, cell->row, column)) break;
        int justification = 0;
        range_justification_at(workbook, cell->sheet, cell->row, column, &justification);
        if (justification != JUSTIFY_CENTER_ACROSS) break;
        ++span;
    }
    return span;
}

void store_span(CellRecord* cell, int span) {
    if (!cell_has_extension(cell)) return;
    AttributeExtension* extension = cell->extension;
    // The span takes bits 3 to 14 of the word, and the mask 0x8007 preserves the other four bits.
    // A span of 5 is stored as 0x28, and values above 4095 would lose their high bits. A cell
    // without an extension has no place for it and is left alone.
    extension->orientation_span =
        static_cast<uint16_t>((extension->orientation_span & 0x8007) | ((span & 0xfff) << 3));
}

// ---- walking the valued pools ----

template <typename Visit>
void for_each_valued_cell(Workbook* book, Visit visit) {
    // Alias and format-only records live in other pools and are not visited. Records that are in a
    // pool but not in the hash are passed over, because they stand at no position of a sheet.
    for (CellPool* pool : {&book->constant_pool, &book->formula_pool, &book->object_pool}) {
        PoolIterator iterator;
        init_pool_iterator(pool, &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator))
            if (cell_in_hash(cell)) visit(cell);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Measuring and laying out

void cell_display_extent(int workbook, CellRecord* cell, int* above_out, int* below_out, int* left_out,
                         int* right_out) {
    *above_out = *below_out = *left_out = *right_out = 0;
    WindowMetrics window{};
    // The outputs are zeroed first, so this return reports no overflow instead of leaving them
    // unset.
    if (!window_metrics(workbook, &window) || !cell || window.zero_width <= 0 || window.line_height <= 0) return;
    const int sheet = cell->sheet, row = cell->row, column = cell->column;
    const int form = cell_value_form(cell);
    int above = 0, below = 0, left = 0, right = 0;

    if (form == VALUE_CHART && graph_by_number(workbook, cell->value.graph)) {
        // Graphs and pictures start at the cell's top left corner, so only right and below are set
        // and they can spill only to the right and downwards. The text justification plays no
        // part.
        graph_pixel_size(workbook, cell->value.graph, &right, &below);
    } else if (form == VALUE_PICTURE && cell->value.picture) {
        right = cell->value.picture->width;
        below = cell->value.picture->height;
    } else {
        CellAttributes a = {};
        const char* text = cell_display_text(workbook, cell, &a);
        const TextExtent e = measure_cell_text(text ? text : "", &a);

        // Vertically, against the row's height and the window's first baseline.
        const int R = size_units_to_pixels(row_height(workbook, sheet, row), window.line_height);
        // All the arithmetic up to the end of the function is in pixels; only the final results
        // are converted to size units.
        const int B = window.baseline_offset;
        if (a.orientation == ORIENTATION_UP) {
            above = max_of(0, e.height - R);
            below = R;
        } else if (a.orientation == ORIENTATION_DOWN) {
            below = max_of(0, e.height);
        } else {
            // The text sits on the window's baseline, so an ascent larger than B sticks out above
            // the row. If the row is tall enough for the whole text, it is moved down instead.
            // With R 30, B 15, ascent 18, descent 4 and height 22, above starts as 3, but 18 + 4 +
            // 3 < 30 turns the result into above 0 and below 25.
            above = max_of(0, e.ascent - B);
            below = B - e.ascent + e.height;
            if (above > 0 && e.ascent + e.descent + 3 < R) {
                above = 0;
                below = e.height + 3;
            }
        }
        if (a.vertical_justification == VJUSTIFY_BOTTOM) {
            // Bottom-justified text keeps its lower edge on the row's, so what hangs out below is
            // turned into overflow above. With R 20, above 0 and below 28 become above 8 and below
            // 20.
            if (below > R) {
                above += below - R;
                below = R;
            }
        } else if (a.vertical_justification == VJUSTIFY_CENTER) {
            // The total height is centred on the row. A height of 40 in a row of 20 gives below
            // (40 + 20) / 2 = 30 and above 30 - 20 = 10, the same excess on both sides.
            below = max_of(0, (below + above + R) / 2);
            above = below - R;
        } else if (above > 0 && a.orientation != ORIENTATION_HORIZONTAL) {
            // Rotated text that is neither bottom nor centre justified starts at the row's top, so
            // its whole excess goes downwards.
            below += above;
            above = 0;
        }

        // Horizontally, against the column's width.
        const int K = size_units_to_pixels(column_width(workbook, sheet, column), window.zero_width);
        switch (a.justification) {
        case JUSTIFY_LEFT:
            right = e.width + 2;
            break;
        case JUSTIFY_CENTER:
            // The excess is split between both sides. A text 100 wide in a column of 60 gives left
            // 20 and right 80 + 2, and right still includes the cell's own column.
            left = max_of(0, (e.width - K) / 2);
            right = (K + e.width) / 2 + 2;
            break;
        case JUSTIFY_CENTER_ACROSS: {
            int span = centre_across_span(workbook, cell);
            store_span(cell, span);
            // The extent is one pixel short of the full span, so that the walk in spill_columns
            // ends on the last column of the span and not one beyond it. With three columns of 50,
            // right is 149; taking off the widths leaves 99, 49 and then -1.
            right = K - 1;
            for (int i = 1; i <= span; ++i)
                right += size_units_to_pixels(column_width(workbook, sheet, column + i), window.zero_width);
            break;
        }
        default:
            // The remaining justifications keep the text at the column's right edge, so it can
            // overflow to the left only and right stays 0.
            left = max_of(0, e.width - K);
            break;
        }
    }
    *above_out = pixels_to_size_units(above, window.line_height);
    *below_out = pixels_to_size_units(below, window.line_height);
    *left_out = pixels_to_size_units(left, window.zero_width);
    *right_out = pixels_to_size_units(right, window.zero_width);
}

void spill_columns(int workbook, int sheet, int row, int column, int left, int right, int* first, int* last) {
    *first = *last = column;
    // The extent to the right is measured from the cell's own left edge, so its own width comes
    // off first. With columns of width 10 and right 25, the remainders are 15, 5 and -5, and the
    // text covers two more columns. The extent to the left is already pure excess and needs no
    // such step.
    right -= column_width(workbook, sheet, column);
    for (int c = column; right > 0;) {
        // A break belongs to the column before it. Going right, the column being left is tested;
        // going left, the column being entered is tested, so neither walk crosses a page edge.
        if (c == LAST_COLUMN || column_page_break(workbook, sheet, c)) break;
        ++c;
        if (!position_empty(workbook, sheet, row, c)) break;
        *last = c;
        right -= column_width(workbook, sheet, c);
    }
    for (int c = column; left > 0 && c > 0;) {
        --c;
        if (column_page_break(workbook, sheet, c) || !position_empty(workbook, sheet, row, c)) break;
        *first = c;
        left -= column_width(workbook, sheet, c);
    }
}

void spill_rows(int workbook, int sheet, int row, int column, int above, int below, int* first, int* last) {
    *first = *last = row;
    // The same walk as in spill_columns, turned to rows: below contains the cell's own row height
    // and above does not.
    below -= row_height(workbook, sheet, row);
    for (int r = row; below > 0;) {
        if (r == MAX_ROWS || row_page_break(workbook, sheet, r)) break;
        ++r;
        if (!position_empty(workbook, sheet, r, column)) break;
        *last = r;
        below -= row_height(workbook, sheet, r);
    }
    for (int r = row; above > 0 && r > 1;) {
        --r;
        if (row_page_break(workbook, sheet, r) || !position_empty(workbook, sheet, r, column)) break;
        *first = r;
        above -= row_height(workbook, sheet, r);
    }
}

void layout_cell_spill(int workbook, CellRecord* cell) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !cell || cell_kind(cell) == CELL_FORMAT_ONLY || !cell_can_spill(cell)) return;
    const int suppressed = repaint_suppressed(workbook);
    // Repainting is held back while the aliases are created one by one. Each way out from here has
    // to put the earlier setting back.
    set_repaint_suppressed(workbook, 1);

    int above, below, left, right;
    cell_display_extent(workbook, cell, &above, &below, &left, &right);
    const int sheet = cell->sheet, row = cell->row, column = cell->column;
    // The bounds start at the whole sheet and are only narrowed. Each walk includes the cell's own
    // row or column, so the intersection always contains the cell.
    int first_row = 1, last_row = MAX_ROWS, first_column = 0, last_column = LAST_COLUMN;
    if (!book->spill_by_rows) {
        // The first direction is walked from the cell alone, then the second from each column
        // reached, and only the rows common to all of them are kept. If one column allows rows 4
        // to 7 and the next only 4 to 5, the aliases fill rows 4 to 5. This gives a full
        // rectangle, on which spill_range_of_cell relies. spill_by_rows swaps the order, which can
        // lead to a different rectangle.
        spill_columns(workbook, sheet, row, column, left, right, &first_column, &last_column);
        for (int c = first_column; c <= last_column; ++c) {
            int r1, r2;
            spill_rows(workbook, sheet, row, c, above, below, &r1, &r2);
            first_row = max_of(first_row, r1);
            last_row = min_of(last_row, r2);
        }
    } else {
        spill_rows(workbook, sheet, row, column, above, below, &first_row, &last_row);
        for (int r = first_row; r <= last_row; ++r) {
            int c1, c2;
            spill_columns(workbook, sheet, r, column, left, right, &c1, &c2);
            first_column = max_of(first_column, c1);
            last_column = min_of(last_column, c2);
        }
    }
    // The mark is cleared even when nothing spills, or the cell would be measured again in every
    // later pass.
    cell->flags &= static_cast<uint8_t>(~CELL_SPILL_RECOMPUTE);

    if (first_row == last_row && first_column == last_column) {
        set_repaint_suppressed(workbook, suppressed);
        return;
    }
    for (int c = first_column; c <= last_column; ++c)
        for (int r = first_row; r <= last_row; ++r)
            if (r != row || c != column) create_alias_cell(workbook, sheet, r, c, row, column);
    cell->flags |= CELL_HAS_ALIASES;
    // The earlier setting comes back before the loop, so that these repaints can take effect with
    // all aliases in place.
    set_repaint_suppressed(workbook, suppressed);
    for (int c = first_column; c <= last_column; ++c)
        for (int r = first_row; r <= last_row; ++r) repaint_cell(workbook, sheet, r, c);
}

void create_alias_cell(int workbook, int sheet, int row, int column, int master_row, int master_column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // The flag is saved here and written back at the end, so that nothing done to the cells in
    // between changes it.
    const int modified = book->modified;
    CellRecord* covered = find_cell(workbook, sheet, row, column);
    if (covered && cell_kind(covered) == CELL_FORMAT_ONLY) {
        // Its attributes stay with the position while the alias lives.
        unlink_cell(workbook, covered);
    } else if (covered) {
        // A cell with content or an older alias is removed for good. Clearing the pointer keeps
        // the deleted record out of the covered table below.
        delete_cell(workbook, covered);
        covered = nullptr;
    }
    CellRecord* alias = alloc_cell_record(&book->alias_pool);
    alias->sheet = static_cast<uint32_t>(sheet);
    alias->row = static_cast<uint32_t>(row);
    alias->column = static_cast<uint32_t>(column);
    set_cell_type(alias, CELL_ALIAS, VALUE_NONE);
    alias->value.alias.row = master_row;
    alias->value.alias.column = static_cast<int16_t>(master_column);
    alias->value.alias.sheet = static_cast<uint16_t>(sheet);
    insert_cell(workbook, alias);
    // The table is keyed by the new alias, so the entry can be made only once the alias record
    // exists.
    if (covered) put_covered(&book->covered_formats, cell_handle(alias), covered);
    book->modified = modified;
}

void drop_spill_aliases(int workbook, CellRecord* master) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !master || !(master->flags & CELL_HAS_ALIASES)) return;
    const int modified = book->modified;
    const int sheet = master->sheet, row = master->row, column = master->column;
    // This has to come before any alias is deleted, because the ring of neighbours is found from
    // the spill rectangle, and that is read from the aliases. The neighbours are marked since they
    // may be able to spill into the space that becomes free.
    mark_spill_neighbours(workbook, sheet, row, column);
    RangeRef range;
    spill_range_of_cell(workbook, master, &range);
    for (int c = range.col1; c <= range.col2; ++c)
        for (int r = range.row1; r <= range.row2; ++r) {
            if (r == row && c == column) continue;
            CellRecord* alias = find_cell(workbook, sheet, r, c);
            // Each position is checked for its owner, so content or another master's alias inside
            // the rectangle is left alone.
            if (is_alias_of(alias, sheet, row, column)) delete_alias_cell(workbook, alias);
        }
    master->flags &= static_cast<uint8_t>(~CELL_HAS_ALIASES);
    repaint_cell(workbook, sheet, row, column);
    book->modified = modified;
}

void take_down_spill_over(int workbook, RangeRef range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // Limits beyond the sheet are pulled in, and a range left with no row, column or sheet ends
    // the call.
    range.row1 = max_of(range.row1, 1);
    range.row2 = min_of(range.row2, MAX_ROWS);
    range.col2 = static_cast<uint16_t>(min_of(range.col2, LAST_COLUMN));
    const int sheet1 = max_of(range_sheet1(range), 1), sheet2 = min_of(range_sheet2(range), MAX_SHEETS);
    if (range.row1 > range.row2 || range.col1 > range.col2 || sheet1 > sheet2) return;
    // Positions only: dropping one master's aliases frees records that the
    // walk would otherwise still hold.
    struct Position {
        int sheet, row, column;
    };
    std::vector<Position> aliases, masters;
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range), make_sheets_word(sheet1, sheet2),
                        &iterator, POOL_ALIAS);
    while (CellRecord* alias = next_range_cell(&iterator)) {
        const int sheet = static_cast<int>(alias->sheet);
        aliases.push_back({sheet, static_cast<int>(alias->row), static_cast<int>(alias->column)});
        masters.push_back({sheet, alias->value.alias.row, alias->value.alias.column});
    }
    if (aliases.empty()) return;
    const int modified = book->modified;
    // A master occurs once for each of its aliases in the range. The first turn drops them all and
    // clears CELL_HAS_ALIASES, so the later turns skip it. Aliases outside the range go too, as a
    // spill-over is taken down as a whole.
    for (const Position& at : masters) {
        CellRecord* master = find_cell(workbook, at.sheet, at.row, at.column);
        if (!master || cell_kind(master) == CELL_ALIAS || cell_kind(master) == CELL_FORMAT_ONLY) continue;
        if (!(master->flags & CELL_HAS_ALIASES)) continue;
        drop_spill_aliases(workbook, master);
        // Set after the drop and directly on the master, so the request stands whatever
        // drop_spill_aliases has marked.
        set_recompute(book, master);
    }
    // What is left is an alias whose master has gone or no longer knows it.
    for (const Position& at : aliases) {
        // The cell is looked up again because the loop above has deleted most of these aliases; a
        // format-only cell may now stand there, and that is kept.
        CellRecord* alias = find_cell(workbook, at.sheet, at.row, at.column);
        if (alias && cell_kind(alias) == CELL_ALIAS) delete_alias_cell(workbook, alias);
    }
    book->modified = modified;
}

void update_spill_over(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->spill_pending) return;
    // Laying a formula cell out may evaluate it, and an evaluation may
    // replace cells: the walked pools are held.
    const int held = hold_cell_pools(workbook, POOLS_WITH_VALUES);
    do {
        // Cleared before the sweep, so that a mark raised during it brings on another one.
        // Dropping aliases in the first sweep marks neighbours, and those the iterator has already
        // passed are laid out in the second.
        book->spill_pending = 0;
        for_each_valued_cell(book, [&](CellRecord* cell) {
            if (!(cell->flags & CELL_SPILL_RECOMPUTE)) return;
            drop_spill_aliases(workbook, cell);
            // When hidden_column_edge returns non-zero the cell is left without aliases. It keeps
            // its mark, since only layout_cell_spill clears that, and the next pass looks at it
            // again.
            if (!hidden_column_edge(workbook, cell->sheet, cell->column, nullptr, 0)) layout_cell_spill(workbook, cell);
        });
        // From the second sweep on, mark_cell_for_spill and mark_master_for_spill do nothing.
        // Otherwise two neighbours could go on marking each other and the loop might not end.
        spill_pass_running = 1;
    } while (book->spill_pending);
    spill_pass_running = 0;
    release_cell_pools(workbook, held);
}

// ---------------------------------------------------------------------------
// Marking

int cell_can_spill(const CellRecord* cell) {
    if (!cell || cell_kind(cell) == CELL_FORMAT_ONLY) return 0;
    switch (cell_value_form(cell)) {
    case VALUE_HEAP_STRING:
    case VALUE_INLINE_STRING:
    case VALUE_ERROR:
    case VALUE_CHART:
    case VALUE_PICTURE:
        return 1;
    default:
        // Other content, such as a plain number, stays inside its cell unless it is centred across
        // a selection.
        return cell_justification(cell) == JUSTIFY_CENTER_ACROSS;
    }
}

void mark_cell_for_spill(int workbook, CellRecord* cell) {
    if (spill_pass_running || !cell) return;
    if (cell_kind(cell) == CELL_ALIAS) {
        mark_master_for_spill(workbook, cell);
        return;
    }
    Workbook* book = workbook_by_number(workbook);
    if (book && cell_can_spill(cell)) set_recompute(book, cell);
}

void mark_master_for_spill(int workbook, CellRecord* alias) {
    Workbook* book = workbook_by_number(workbook);
    if (spill_pass_running || !book || !alias) return;
    if (CellRecord* master = master_of(workbook, alias)) master->flags |= CELL_SPILL_RECOMPUTE;
    book->spill_pending = 1;
}

void mark_spill_neighbours(int workbook, int sheet, int row, int column) {
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    // An empty or format-only position blocks no neighbour's text, so there is nothing to mark
    // around it.
    if (!cell || cell_kind(cell) == CELL_FORMAT_ONLY) return;
    RangeRef r;
    spill_range_of_cell(workbook, cell, &r);
    mark_cell_for_spill(workbook, cell);
    auto mark_at = [&](int at_row, int at_column) {
        mark_cell_for_spill(workbook, find_cell(workbook, sheet, at_row, at_column));
    };
    // The rows above and below are taken with their corners, then the two sides. For a spill over
    // row 3, columns 2 to 4, that is columns 1 to 5 of rows 2 and 4, plus columns 1 and 5 of row
    // 3. At the sheet's edge the missing parts are left out. An alias met on the ring passes the
    // mark on to its master.
    const int left = max_of(r.col1 - 1, 0), right = min_of(r.col2 + 1, LAST_COLUMN);
    for (int c = left; c <= right; ++c) {
        if (r.row1 > 1) mark_at(r.row1 - 1, c);
        if (r.row2 < MAX_ROWS) mark_at(r.row2 + 1, c);
    }
    for (int at_row = r.row1; at_row <= r.row2; ++at_row) {
        if (r.col1 > 0) mark_at(at_row, r.col1 - 1);
        if (r.col2 < LAST_COLUMN) mark_at(at_row, r.col2 + 1);
    }
}

void mark_spill_in_range(int workbook, RangeRef range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !clip_to_used_range(workbook, &range)) return;
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOLS_ALL_BUT_FORMAT);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        if (cell_kind(cell) == CELL_ALIAS) {
            // The master may lie outside the range; its text reaches into it and so has to be laid
            // out again as well.
            if (CellRecord* master = master_of(workbook, cell)) set_recompute(book, master);
        } else if (cell_can_spill(cell)) {
            set_recompute(book, cell);
        }
    }
}

void mark_spill_in_column(int workbook, int sheet, int column) {
    // Because aliases lead to their masters, this also marks cells of other columns whose text
    // runs across this one.
    mark_spill_in_range(workbook,
                        range_from_words(1, MAX_ROWS, make_columns_word(column, column), make_sheets_word(sheet, sheet)));
}

void mark_spill_in_row(int workbook, int sheet, int row) {
    mark_spill_in_range(workbook,
                        range_from_words(row, row, make_columns_word(0, LAST_COLUMN), make_sheets_word(sheet, sheet)));
}

void mark_all_spill_cells(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // Aliases need no visit here, since their masters are in the walked pools.
    for_each_valued_cell(book, [&](CellRecord* cell) {
        if (cell_can_spill(cell)) set_recompute(book, cell);
    });
}

void mark_chart_cells_for_spill(int workbook, int graph) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    PoolIterator iterator;
    // Only the object pool is walked for cells showing a graph. CELL_HAS_ALIASES is not looked at,
    // because a graph that fitted its cell before may have grown.
    init_pool_iterator(&book->object_pool, &iterator);
    while (CellRecord* cell = next_pool_cell(&iterator))
        if (cell_in_hash(cell) && cell_value_form(cell) == VALUE_CHART && cell->value.graph == graph)
            set_recompute(book, cell);
}

// ---------------------------------------------------------------------------
// Queries

void alias_master_position(const CellRecord* alias, int* row, int* column) {
    *row = alias->value.alias.row;
    *column = alias->value.alias.column;
}

int spill_range_of_cell(int workbook, const CellRecord* cell, RangeRef* range) {
    if (!cell) return 0;
    const int sheet = cell->sheet, row = cell->row, column = cell->column;
    *range = range_from_words(row, row, make_columns_word(column, column), make_sheets_word(sheet, sheet));
    if (cell_kind(cell) == CELL_FORMAT_ONLY || !(cell->flags & CELL_HAS_ALIASES)) return 1;
    // Nothing stores the rectangle, so it is found by following the master's aliases along its own
    // row and column. The four arms are enough because layout_cell_spill fills whole rectangles.
    // Once aliases have been deleted the answer shrinks, so callers need it before they remove
    // any.
    auto mine = [&](int r, int c) { return is_alias_of(find_cell(workbook, sheet, r, c), sheet, row, column); };
    while (range->col2 < LAST_COLUMN && mine(row, range->col2 + 1)) ++range->col2;
    while (range->col1 > 0 && mine(row, range->col1 - 1)) --range->col1;
    while (range->row1 > 1 && mine(range->row1 - 1, column)) --range->row1;
    while (range->row2 < MAX_ROWS && mine(range->row2 + 1, column)) ++range->row2;
    return 1;
}

int cell_spans_position(int workbook, const CellRecord* cell, int row, int column) {
    if (!cell) return 0;
    if (static_cast<int>(cell->row) == row && static_cast<int>(cell->column) == column) return 1;
    // An alias answers for itself and its master only, not for the other aliases of the same
    // master.
    if (cell_kind(cell) == CELL_ALIAS) return cell->value.alias.row == row && cell->value.alias.column == column;
    if (!(cell->flags & CELL_HAS_ALIASES)) return 0;
    return is_alias_of(find_cell(workbook, cell->sheet, row, column), cell->sheet, cell->row, cell->column);
}

// ---------------------------------------------------------------------------
// Covered format-only cells

CellRecord* covered_format_cell(int workbook, const CellRecord* alias) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !alias || cell_kind(alias) != CELL_ALIAS || book->covered_formats.count == 0) return nullptr;
    // The entry stays in the table; only restore_covered_format_cell takes it out.
    int slot = find_covered_slot(&book->covered_formats, cell_handle(alias));
    return slot < 0 ? nullptr : book->covered_formats.cells[slot];
}

CellRecord* next_covered_format_cell(int workbook, int* slot, CellRecord** alias) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    const CoveredFormatCells& table = book->covered_formats;
    for (; *slot < table.capacity; ++*slot) {
        if (!table.aliases[*slot]) continue;
        if (alias) *alias = cell_from_handle(table.aliases[*slot]);
        // The slot is moved on before returning, so the next call resumes behind this entry. The
        // table must not change during the walk, since adding may rebuild it and removing may
        // shift entries into slots already passed.
        return table.cells[(*slot)++];
    }
    return nullptr;
}

void restore_covered_format_cell(int workbook, uint32_t alias_handle, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || book->covered_formats.count == 0) return;
    // The entry is taken out first, so it is gone from the table whether the record is put back or
    // freed below.
    CellRecord* cell = take_covered(&book->covered_formats, alias_handle);
    if (!cell) return;
    if (find_cell(workbook, sheet, row, column)) {
        // The position has been given other content meanwhile.
        free_cell_record(cell);
        return;
    }
    // The position comes from the caller, as the alias that held it no longer exists, and it is
    // written into the record before insert_cell enters it in the hash.
    cell->sheet = static_cast<uint32_t>(sheet);
    cell->row = static_cast<uint32_t>(row);
    cell->column = static_cast<uint32_t>(column);
    insert_cell(workbook, cell);
}

void free_covered_format_cells(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    QLfree(book->covered_formats.aliases);
    QLfree(book->covered_formats.cells);
    // Resetting capacity and count along with the pointers leaves a valid empty table, and the
    // next put_covered starts a new one.
    book->covered_formats = CoveredFormatCells{};
}
