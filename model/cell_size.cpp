/*
 * Stores the widths, heights, page breaks and hidden flags of a sheet as two sorted, doubly linked
 * lists of index intervals; an index in no interval has the defaults. Public calls check the
 * sheet, pick its column or row list and hand it to code shared by both axes. Interval lookups go
 * through locate, which starts at the list's cursor and moves it, so even queries write to the
 * list. Touching hidden intervals form a block whose members point at its two ends, so a change of
 * bounds or hidden flags must be followed by relinking. Custom header labels live in separate,
 * unsorted lists.
 */
#include "model/cell_size.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "model/view_services.h"

namespace {

constexpr int LAST_COLUMN = MAX_COLUMNS - 1;

// The stored flags are 0 or 1, so callers must pass normalised values: a page_break of 2 would
// match no interval. set_dimension reduces both flags before its first comparison.
bool equal_attributes(const DimensionInterval* interval, int size, int page_break, int hidden) {
    return interval->size == size && interval->page_break == page_break && interval->hidden == hidden;
}

// A size has to fit int16_t. The value -1 stands for the default size and lets an entry carry only
// a page break or the hidden flag.
void set_attributes(DimensionInterval* interval, int size, int page_break, int hidden) {
    interval->size = static_cast<int16_t>(size);
    interval->page_break = static_cast<uint8_t>(page_break ? 1 : 0);
    interval->hidden = static_cast<uint8_t>(hidden ? 1 : 0);
}

// QLcalloc clears the record, so the list and block links start out null until link_after and a
// relink fill them in.
DimensionInterval* new_interval(int first, int last, int size, int page_break, int hidden) {
    auto* interval = static_cast<DimensionInterval*>(QLcalloc(1, sizeof(DimensionInterval)));
    interval->first = first;
    interval->last = last;
    set_attributes(interval, size, page_break, hidden);
    return interval;
}

// Links a new interval in after `after` (at the head for null).
void link_after(DimensionList* list, DimensionInterval* after, DimensionInterval* interval) {
    interval->prev = after;
    // The old successor must be read before after->next is overwritten below, or the new interval
    // would become its own successor.
    interval->next = after ? after->next : list->head;
    if (interval->next) interval->next->prev = interval;
    else list->tail = interval;
    if (after) after->next = interval;
    else list->head = interval;
}

// Takes an interval out of the list and frees it, leaving the cursor alone.
void drop_interval(DimensionList* list, DimensionInterval* interval) {
    if (interval->prev) interval->prev->next = interval->next;
    else list->head = interval->next;
    if (interval->next) interval->next->prev = interval->prev;
    else list->tail = interval->prev;
    // The cursor moves only if it points at the interval being freed, so a caller may place it
    // elsewhere beforehand. Block links to the freed record are not repaired here; set_dimension
    // relinks the block after its merges.
    if (list->cursor == interval) list->cursor = interval->next ? interval->next : interval->prev;
    QLfree(interval);
}

bool touching_hidden(const DimensionInterval* a, const DimensionInterval* b) {
    return a && b && a->hidden && b->hidden && a->last + 1 == b->first;
}

// Recomputes the links of the whole hidden block that holds the interval;
// nothing for a visible or null interval.
void relink_block_of(DimensionInterval* interval) {
    if (!interval || !interval->hidden) return;
    // The ends are found by walking over the neighbours and not from the stored block links, which
    // may be stale after a split or merge. The two passes below then overwrite both links in every
    // member.
    DimensionInterval* first = interval;
    while (touching_hidden(first->prev, first)) first = first->prev;
    DimensionInterval* last = interval;
    while (touching_hidden(last, last->next)) last = last->next;
    link_hidden_block_forward(first);
    link_hidden_block_backward(last);
}

// The blocks on both sides of a gap (or a visible interval) between the two.
void relink_around(DimensionInterval* before, DimensionInterval* after) {
    // Both arguments may belong to one block, which is then relinked twice with the same result.
    relink_block_of(before);
    relink_block_of(after);
}

// Where a lookup walk ended: the interval holding the index, or the
// intervals just below and just above it (either may be null).
struct Place {
    DimensionInterval* found = nullptr;
    DimensionInterval* below = nullptr;
    DimensionInterval* above = nullptr;
};

// Walks up or down from the cursor, so a run of nearby indexes costs few steps. This relies on the
// list being sorted and free of overlap. With 2..4 and 8..9 in the list and the cursor on 2..4,
// index 6 stops at 8..9 and gives 2..4 as below and 8..9 as above. An empty list gives three null
// pointers.
Place locate(int index, DimensionList* list) {
    Place place;
    DimensionInterval* current = list->cursor ? list->cursor : list->head;
    if (!current) return place;
    if (current->last < index) {
        while (current && current->last < index) current = current->next;
        // The index lies past the last interval. The cursor parks on the tail, because a walk that
        // ran off the end leaves no interval to remember.
        if (!current) {
            list->cursor = list->tail;
            place.below = list->tail;
            return place;
        }
    } else if (current->first > index) {
        while (current && current->first > index) current = current->prev;
        if (!current) {
            list->cursor = list->head;
            place.above = list->head;
            return place;
        }
    }
    list->cursor = current;
    // The upward walk stops at the first interval that ends at or after the index, the downward
    // walk at the first that starts at or before it. A miss therefore lies in the gap right beside
    // current.
    if (current->first <= index && index <= current->last) {
        place.found = current;
    } else if (current->last < index) {
        place.below = current;
        place.above = current->next;
    } else {
        place.above = current;
        place.below = current->prev;
    }
    return place;
}

Workbook* book_with_sheet(int workbook, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    // Sheet numbers start at 1 and the sheets array at 0, hence the sheet - 1 wherever a record is
    // picked.
    if (!book || sheet < 1 || sheet > book->sheet_count || !book->sheets) return nullptr;
    return book;
}

DimensionList* column_list(int workbook, int sheet) {
    Workbook* book = book_with_sheet(workbook, sheet);
    return book ? &book->sheets[sheet - 1].column_widths : nullptr;
}

DimensionList* row_list(int workbook, int sheet) {
    Workbook* book = book_with_sheet(workbook, sheet);
    return book ? &book->sheets[sheet - 1].row_heights : nullptr;
}

// Columns count from 0 and rows from 1, so the last column is MAX_COLUMNS - 1 but the last row is
// MAX_ROWS itself.
bool valid_column(int column) { return column >= 0 && column <= LAST_COLUMN; }
bool valid_row(int row) { return row >= 1 && row <= MAX_ROWS; }

void mark_modified(int workbook) {
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
}

// Marks the cells of one index of the list's axis for spill relayout.
void mark_index(int workbook, int sheet, const DimensionList* list, int index) {
    // The axis is recognised by the address of the list: if it is not the column list of this
    // sheet, it counts as rows. The sheet number is used unchecked, so the caller must have
    // validated it.
    Workbook* book = workbook_by_number(workbook);
    if (book && list == &book->sheets[sheet - 1].column_widths) mark_spill_in_column(workbook, sheet, index);
    else mark_spill_in_row(workbook, sheet, index);
}

int stored_size(const DimensionList* list, int index) {
    // The const_cast is needed because the lookup moves the cursor; the intervals themselves stay
    // as they are.
    DimensionInterval* interval = find_dimension_interval(index, const_cast<DimensionList*>(list));
    return interval ? interval->size : -1;
}

int stored_page_break(const DimensionList* list, int index) {
    DimensionInterval* interval = find_dimension_interval(index, const_cast<DimensionList*>(list));
    return interval ? interval->page_break : 0;
}

// Returns 0 and leaves *edge alone when the list is missing or the index is visible or has no
// entry. A caller that only wants the hidden state can pass a null edge.
int hidden_edge(DimensionList* list, int index, int* edge, int before) {
    DimensionInterval* interval = list ? find_dimension_interval(index, list) : nullptr;
    if (!interval || !interval->hidden) return 0;
    if (edge) *edge = hidden_block_edge(interval, before);
    return 1;
}

// The size setter shared by both axes: keeps the page break, shows the index.
int set_size(int workbook, int sheet, DimensionList* list, int index, int size, int default_size) {
    mark_index(workbook, sheet, list, index);
    mark_modified(workbook);
    // The old attributes are read first because set_dimension replaces all of them at once, so a
    // page break survives only if it is passed back in.
    DimensionInterval* interval = find_dimension_interval(index, list);
    int page_break = interval ? interval->page_break : 0;
    int hidden = interval ? interval->hidden : 0;
    // With size -1 an entry is worth keeping only if it stores something else. A page break keeps
    // it on both axes. A hidden column also keeps its entry, now visible with size -1, whereas a
    // hidden row without a break loses it.
    bool keeps_entry = page_break || (hidden && list == column_list(workbook, sheet));
    if (size == -1 && !keeps_entry)
        reset_dimension(index, list);
    else
        set_dimension(index, size, page_break, 0, list);
    return size == -1 ? default_size : size;
}

void set_break(int workbook, int sheet, DimensionList* list, int index) {
    mark_index(workbook, sheet, list, index);
    mark_modified(workbook);
    // The fixed 0 for hidden means that setting a page break also shows a hidden index. An index
    // without an entry has a stored size of -1, so its new entry combines the break with the
    // default size.
    set_dimension(index, stored_size(list, index), 1, 0, list);
}

void clear_break(int workbook, int sheet, DimensionList* list, int index, int last_index) {
    Workbook* book = workbook_by_number(workbook);
    bool columns = list == &book->sheets[sheet - 1].column_widths;
    // The marked range is the index and the one after it, capped at the end of the axis: clearing
    // at row 5 marks rows 5 to 6, clearing at the last row marks only that row.
    int end = index + 1 < last_index ? index + 1 : last_index;
    RangeRef range = columns ? range_from_words(1, MAX_ROWS, make_columns_word(index, end), make_sheets_word(sheet, sheet))
                             : range_from_words(index, end, make_columns_word(0, LAST_COLUMN),
                                                make_sheets_word(sheet, sheet));
    mark_spill_in_range(workbook, range);
    mark_modified(workbook);
    // With no size of its own, the index has nothing left to store once the break is gone, so its
    // entry is removed. Either way a hidden index becomes visible.
    int size = stored_size(list, index);
    if (size == -1)
        reset_dimension(index, list);
    else
        set_dimension(index, size, 0, 0, list);
}

// Drops the entries of indexes beyond the axis after a shift moved them there.
void trim_beyond(DimensionList* list, int last_index) {
    while (list->tail && list->tail->first > last_index) unlink_dimension_interval(list, list->tail);
    // An interval that straddles the limit is cut short: with last_index 100, 98..103 becomes
    // 98..100.
    if (list->tail && list->tail->last > last_index) list->tail->last = last_index;
}

void free_labels(HeaderLabel** list) {
    // The head pointer advances before each label is freed, so it ends up null and the list can be
    // filled again.
    while (HeaderLabel* label = *list) {
        *list = label->next;
        QLfree(label->text);
        QLfree(label);
    }
}

const char* find_label(const HeaderLabel* list, int index) {
    for (const HeaderLabel* label = list; label; label = label->next)
        if (label->index == index) return label->text;
    return nullptr;
}

// Gives the address of the head pointer and not the head itself, so callers can insert in front or
// remove the first label.
HeaderLabel** label_list(int workbook, int sheet, bool columns) {
    Workbook* book = book_with_sheet(workbook, sheet);
    if (!book) return nullptr;
    SheetRecord* record = &book->sheets[sheet - 1];
    return columns ? &record->column_labels : &record->row_labels;
}

void clear_labels(int workbook, int sheet, bool columns) {
    HeaderLabel** list = label_list(workbook, sheet, columns);
    if (!list && workbook_by_number(workbook) && sheet >= 1) {
        // A sheet record being freed lies beyond the sheet count already.
        Workbook* book = workbook_by_number(workbook);
        // Bounding by capacity and not by count is what reaches such a record; a larger sheet
        // number still leaves list null.
        if (sheet <= book->sheet_capacity && book->sheets)
            list = columns ? &book->sheets[sheet - 1].column_labels : &book->sheets[sheet - 1].row_labels;
    }
    // An empty list needs neither freeing nor a redraw.
    if (!list || !*list) return;
    free_labels(list);
    redraw_header_label(workbook, sheet, columns, -1);
}

void dump_list(const DimensionList* list, bool columns) {
    for (const DimensionInterval* i = list->head; i; i = i->next) {
        if (columns) {
            // column_letters overwrites its buffer: print one at a time.
            printf("(%s:", column_letters(i->first));
            printf("%s ", column_letters(i->last));
            printf("%d ", i->size);
            printf("<%s ", i->block_start ? column_letters(i->block_start->first) : "?");
            printf("%d %s>) ", i->hidden, i->block_end ? column_letters(i->block_end->last) : "?");
        } else {
            printf("(%d:%d ", i->first, i->last);
            printf("%d ", i->size);
            // A null link prints as 0 here and as "?" for columns. Hidden rows 3..4 of size 10 and
            // 5..7 of size 20 print as (3:4 10 <0 1 7>) (5:7 20 <3 1 0>), because the first member
            // has no block_start and the last no block_end.
            printf("<%d %d %d>) ", i->block_start ? i->block_start->first : 0, i->hidden,
                   i->block_end ? i->block_end->last : 0);
        }
    }
    printf("\n\n");
    fflush(stdout);
}

}  // namespace

void free_header_labels(HeaderLabel** list) { free_labels(list); }

// ---------------------------------------------------------------------------
// List primitives

DimensionInterval* find_dimension_interval(int index, DimensionList* list) { return locate(index, list).found; }

// Gives one index its attributes while keeping the list sorted and free of overlap. The lookup
// leads to one of three cases: an interval of just this index, a longer one that must give the
// index up, or a gap. Whenever something changes, the cursor ends on the interval that now holds
// the index and the hidden blocks around it are relinked.
void set_dimension(int index, int size, int page_break, int hidden, DimensionList* list) {
    page_break = page_break ? 1 : 0;
    hidden = hidden ? 1 : 0;
    Place place = locate(index, list);
    DimensionInterval* interval = place.found;

    if (interval && interval->first == index && interval->last == index) {
        // A one-index interval: equal neighbours absorb it.
        DimensionInterval* prev = interval->prev;
        // Suppose 5..5 takes on the attributes of both 2..4 and 6..8. This merge makes 2..5 and
        // frees 5..5; interval then names the merged record, so the next merge makes 2..8.
        if (prev && prev->last == index - 1 && equal_attributes(prev, size, page_break, hidden)) {
            prev->last = index;
            list->cursor = prev;
            drop_interval(list, interval);
            interval = prev;
        }
        DimensionInterval* next = interval->next;
        if (next && next->first == index + 1 && equal_attributes(next, size, page_break, hidden)) {
            next->first = interval->first;
            list->cursor = next;
            drop_interval(list, interval);
            interval = next;
        }
        set_attributes(interval, size, page_break, hidden);
        list->cursor = interval;
        // Needed even if the hidden flag stays the same, since a merge may have freed an interval
        // that other members of the block point at.
        relink_hidden_block(interval);
        return;
    }

    if (interval) {
        // A longer interval.
        if (equal_attributes(interval, size, page_break, hidden)) return;
        DimensionInterval* prev = interval->prev;
        DimensionInterval* next = interval->next;
        // At an edge, an equal neighbour takes the index over by moving the boundary, with no new
        // record: for 2..4 and 5..9, index 5 gives 2..5 and 6..9. The interval cannot run empty,
        // as it holds at least two indexes here.
        if (index == interval->first && prev && prev->last == index - 1 &&
            equal_attributes(prev, size, page_break, hidden)) {
            ++prev->last;
            ++interval->first;
            list->cursor = prev;
            relink_around(prev, interval);
            return;
        }
        if (index == interval->last && next && next->first == index + 1 &&
            equal_attributes(next, size, page_break, hidden)) {
            --next->first;
            --interval->last;
            list->cursor = next;
            relink_around(interval, next);
            return;
        }
        // Splits 5..9 at index 7 into 5..6, 7..7 and 8..9. The existing record becomes the middle
        // one, so the copies must be made before its bounds and attributes change. An index at
        // either end needs only one copy.
        if (index > interval->first) {
            DimensionInterval* lower =
                new_interval(interval->first, index - 1, interval->size, interval->page_break, interval->hidden);
            link_after(list, interval->prev, lower);
        }
        if (index < interval->last) {
            DimensionInterval* upper =
                new_interval(index + 1, interval->last, interval->size, interval->page_break, interval->hidden);
            link_after(list, interval, upper);
        }
        interval->first = interval->last = index;
        set_attributes(interval, size, page_break, hidden);
        list->cursor = interval;
        relink_hidden_block(interval);
        return;
    }

    // No interval holds the index: grow an equal neighbour, else add one.
    DimensionInterval* below = place.below;
    DimensionInterval* above = place.above;
    // If 2..4 and 6..8 both equal the new attributes, index 5 closes the gap: below grows to 2..5,
    // then takes over the end of above to become 2..8.
    if (below && below->last == index - 1 && equal_attributes(below, size, page_break, hidden)) {
        below->last = index;
        if (above && above->first == index + 1 && equal_attributes(above, size, page_break, hidden)) {
            below->last = above->last;
            drop_interval(list, above);
        }
        interval = below;
    } else if (above && above->first == index + 1 && equal_attributes(above, size, page_break, hidden)) {
        above->first = index;
        interval = above;
    } else {
        interval = new_interval(index, index, size, page_break, hidden);
        // below is the nearest interval under the index, so inserting after it keeps the order; a
        // null below puts the new interval at the head.
        link_after(list, below, interval);
    }
    list->cursor = interval;
    relink_hidden_block(interval);
}

// Returns one index to the defaults by taking it out of its interval, which leaves a gap. An index
// without an entry is left alone.
void reset_dimension(int index, DimensionList* list) {
    DimensionInterval* interval = find_dimension_interval(index, list);
    if (!interval) return;
    DimensionInterval* before;
    DimensionInterval* after;
    if (interval->first == index && interval->last == index) {
        // Both neighbours are saved first, because the unlink frees the interval and they still
        // have to be relinked.
        before = interval->prev;
        after = interval->next;
        unlink_dimension_interval(list, interval);
    } else if (interval->first == index) {
        ++interval->first;
        before = interval->prev;
        after = interval;
    } else if (interval->last == index) {
        --interval->last;
        before = interval;
        after = interval->next;
    } else {
        // An index in the middle splits its interval: 5..9 without 7 leaves 5..6 in a new record
        // and 8..9 in the old one, where the cursor still points.
        DimensionInterval* lower =
            new_interval(interval->first, index - 1, interval->size, interval->page_break, interval->hidden);
        lower->block_start = interval->block_start;
        link_after(list, interval->prev, lower);
        interval->first = index + 1;
        interval->block_start = nullptr;
        before = lower;
        after = interval;
    }
    // The gap ends the block before it and starts the one after it.
    if (before) before->block_end = nullptr;
    if (after) after->block_start = nullptr;
    relink_around(before, after);
}

void unlink_dimension_interval(DimensionList* list, DimensionInterval* interval) {
    DimensionInterval* successor = interval->next;
    DimensionInterval* predecessor = interval->prev;
    if (predecessor) predecessor->next = successor;
    else list->head = successor;
    if (successor) successor->prev = predecessor;
    else list->tail = predecessor;
    // Unlike drop_interval, this moves the cursor in every case, even if it pointed elsewhere.
    // Removing the only interval leaves it null.
    list->cursor = successor ? successor : predecessor;
    QLfree(interval);
}

void free_dimension_list(DimensionList* list) {
    DimensionInterval* interval = list->head;
    while (interval) {
        DimensionInterval* next = interval->next;
        QLfree(interval);
        interval = next;
    }
    // The cursor must be cleared as well, since locate prefers it to the head and would otherwise
    // start from freed memory.
    list->head = list->tail = list->cursor = nullptr;
}

// Must be given the first member of a block, as the walk only goes forward. A null block_start
// marks that member as the start, and the later ones point at it.
void link_hidden_block_forward(DimensionInterval* interval) {
    interval->block_start = nullptr;
    for (DimensionInterval* i = interval; touching_hidden(i, i->next); i = i->next) i->next->block_start = interval;
}

// The mirror image, to be given the last member: its own block_end is null and the earlier members
// point at it.
void link_hidden_block_backward(DimensionInterval* interval) {
    interval->block_end = nullptr;
    for (DimensionInterval* i = interval; touching_hidden(i->prev, i); i = i->prev) i->prev->block_end = interval;
}

void relink_hidden_block(DimensionInterval* interval) {
    if (!interval) return;
    // A hidden interval joins the blocks on both sides into one, so a single relink covers them. A
    // visible one may have cut a block in two, which takes a relink on each side.
    if (interval->hidden) {
        relink_block_of(interval);
        return;
    }
    interval->block_start = interval->block_end = nullptr;
    // A visible interval ends the block before it and starts the one after.
    if (interval->prev) interval->prev->block_end = nullptr;
    if (interval->next) interval->next->block_start = nullptr;
    relink_around(interval->prev, interval->next);
}

// Gives the index just outside the block; a null link means that the interval is itself that end.
// For a block of 3..4 and 5..7 the result is 2 before and 8 after. It may lie off the axis: a
// block starting at column 0 gives -1.
int hidden_block_edge(const DimensionInterval* interval, int before) {
    if (before) return (interval->block_start ? interval->block_start->first : interval->first) - 1;
    return (interval->block_end ? interval->block_end->last : interval->last) + 1;
}

// ---------------------------------------------------------------------------
// Queries

int column_width(int workbook, int sheet, int column) {
    DimensionList* list = column_list(workbook, sheet);
    int size = list ? stored_size(list, column) : -1;
    // An entry that holds only a page break has size -1 and gets the default, just like a missing
    // entry. A hidden column still reports its width.
    return size != -1 ? size : default_column_width(workbook);
}

int row_height(int workbook, int sheet, int row) {
    DimensionList* list = row_list(workbook, sheet);
    int size = list ? stored_size(list, row) : -1;
    return size != -1 ? size : default_row_height(workbook);
}

int stored_column_width(int workbook, int sheet, int column) {
    DimensionList* list = column_list(workbook, sheet);
    return list ? stored_size(list, column) : -1;
}

int stored_row_height(int workbook, int sheet, int row) {
    DimensionList* list = row_list(workbook, sheet);
    return list ? stored_size(list, row) : -1;
}

int column_page_break(int workbook, int sheet, int column) {
    DimensionList* list = column_list(workbook, sheet);
    return list ? stored_page_break(list, column) : 0;
}

int row_page_break(int workbook, int sheet, int row) {
    DimensionList* list = row_list(workbook, sheet);
    return list ? stored_page_break(list, row) : 0;
}

int hidden_column_edge(int workbook, int sheet, int column, int* edge, int before) {
    return hidden_edge(column_list(workbook, sheet), column, edge, before);
}

int hidden_row_edge(int workbook, int sheet, int row, int* edge, int before) {
    return hidden_edge(row_list(workbook, sheet), row, edge, before);
}

int visible_column_width(int workbook, int sheet, int column, int* width) {
    // The width is written for hidden columns too; only the return value, 0 for hidden and 1 for
    // visible, tells them apart.
    if (width) *width = column_width(workbook, sheet, column);
    return hidden_column_edge(workbook, sheet, column, nullptr, 0) ? 0 : 1;
}

int default_column_width(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    return book ? book->default_column_width : 0;
}

int default_row_height(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    return book ? book->default_row_height : 0;
}

// ---------------------------------------------------------------------------
// Setters

int set_column_width(int workbook, int sheet, int column, int width) {
    DimensionList* list = column_list(workbook, sheet);
    // An unknown sheet or a column off the axis changes nothing and returns the default width, so
    // the result does not show whether a width was stored.
    if (!list || !valid_column(column)) return default_column_width(workbook);
    return set_size(workbook, sheet, list, column, width, default_column_width(workbook));
}

int set_row_height(int workbook, int sheet, int row, int height) {
    DimensionList* list = row_list(workbook, sheet);
    if (!list || !valid_row(row)) return default_row_height(workbook);
    return set_size(workbook, sheet, list, row, height, default_row_height(workbook));
}

void set_column_page_break(int workbook, int sheet, int column) {
    DimensionList* list = column_list(workbook, sheet);
    if (list && valid_column(column)) set_break(workbook, sheet, list, column);
}

void set_row_page_break(int workbook, int sheet, int row) {
    DimensionList* list = row_list(workbook, sheet);
    if (list && valid_row(row)) set_break(workbook, sheet, list, row);
}

void clear_column_page_break(int workbook, int sheet, int column) {
    DimensionList* list = column_list(workbook, sheet);
    if (list && valid_column(column)) clear_break(workbook, sheet, list, column, LAST_COLUMN);
}

void clear_row_page_break(int workbook, int sheet, int row) {
    DimensionList* list = row_list(workbook, sheet);
    if (list && valid_row(row)) clear_break(workbook, sheet, list, row, MAX_ROWS);
}

int hide_columns(int workbook, int sheet, int first, int last, int* before, int* after) {
    DimensionList* list = column_list(workbook, sheet);
    if (!list) return 1;
    // Clamping lets callers pass a span that runs over the axis. One wholly outside ends with
    // first above last and hides nothing.
    if (first < 0) first = 0;
    if (last > LAST_COLUMN) last = LAST_COLUMN;
    hide_dimension_range(workbook, sheet, list, first, last, before, after);
    // Only the presence of HIDE_DBG in the environment counts, not its value; the list is then
    // printed to standard output.
    if (getenv("HIDE_DBG")) dump_column_dimensions(workbook, sheet);
    return 1;
}

int hide_rows(int workbook, int sheet, int first, int last, int* before, int* after) {
    DimensionList* list = row_list(workbook, sheet);
    if (!list) return 1;
    if (first < 1) first = 1;
    if (last > MAX_ROWS) last = MAX_ROWS;
    hide_dimension_range(workbook, sheet, list, first, last, before, after);
    if (getenv("HIDE_DBG")) dump_row_dimensions(workbook, sheet);
    return 1;
}

int unhide_columns(int workbook, int sheet, int first, int last) {
    DimensionList* list = column_list(workbook, sheet);
    if (!list) return first;
    // For the whole axis, one pass over the list replaces a lookup per column. The two paths
    // differ in one effect: the list version sets the modified flag even if nothing was hidden.
    if (first <= 0 && last >= LAST_COLUMN)
        unhide_dimension_list(workbook, sheet, list);
    else
        unhide_dimension_range(workbook, sheet, list, first < 0 ? 0 : first, last > LAST_COLUMN ? LAST_COLUMN : last);
    return first;
}

int unhide_rows(int workbook, int sheet, int first, int last) {
    DimensionList* list = row_list(workbook, sheet);
    if (list) unhide_dimension_range(workbook, sheet, list, first < 1 ? 1 : first, last > MAX_ROWS ? MAX_ROWS : last);
    return first;
}

void set_default_column_width(int workbook, int width) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // The modified flag depends on a real change, while the spill cells are marked even when the
    // width stays the same.
    if (book->default_column_width != width) book->modified = 1;
    book->default_column_width = width;
    mark_all_spill_cells(workbook);
}

void set_default_row_height(int workbook, int height) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (book->default_row_height != height) book->modified = 1;
    book->default_row_height = height;
    mark_all_spill_cells(workbook);
}

void hide_dimension_range(int workbook, int sheet, DimensionList* list, int first, int last, int* before,
                          int* after) {
    // An empty range returns before *before and *after are written, so they keep their old values.
    if (first > last) return;
    for (int index = first; index <= last; ++index) {
        mark_index(workbook, sheet, list, index);
        DimensionInterval* interval = find_dimension_interval(index, list);
        // Size and page break are passed back in so that a later unhide brings them back. An index
        // without an entry gets one of size -1 that carries only the hidden flag.
        if (interval)
            set_dimension(index, interval->size, interval->page_break, 1, list);
        else
            set_dimension(index, -1, 0, 1, list);
    }
    mark_modified(workbook);
    // These lookups find an interval, since the loop has just given every index in the range an
    // entry. The block may reach beyond the range: hiding rows 3..5 next to a hidden row 6 gives 2
    // and 7.
    if (before) *before = hidden_block_edge(find_dimension_interval(first, list), 1);
    if (after) *after = hidden_block_edge(find_dimension_interval(last, list), 0);
}

void unhide_dimension_range(int workbook, int sheet, DimensionList* list, int first, int last) {
    bool shown = false;
    for (int index = first; index <= last; ++index) {
        DimensionInterval* interval = find_dimension_interval(index, list);
        if (!interval || !interval->hidden) continue;
        mark_index(workbook, sheet, list, index);
        // Such an entry stored nothing but the hidden flag, so it is removed; otherwise the size
        // and page break stay in a visible entry.
        if (interval->size == -1 && !interval->page_break)
            reset_dimension(index, list);
        else
            set_dimension(index, interval->size, interval->page_break, 0, list);
        shown = true;
    }
    if (shown) mark_modified(workbook);
}

void unhide_dimension_list(int workbook, int sheet, DimensionList* list) {
    DimensionInterval* interval = list->head;
    while (interval) {
        // The successor is saved because the unlink below may free the interval.
        DimensionInterval* next = interval->next;
        if (interval->hidden) {
            for (int index = interval->first; index <= interval->last; ++index)
                mark_index(workbook, sheet, list, index);
            if (interval->size == -1 && !interval->page_break) {
                unlink_dimension_interval(list, interval);
            } else {
                interval->hidden = 0;
                // Clearing the links is enough, with no relinking, because the pass leaves no
                // hidden interval and so no block. Equal neighbours are not merged here.
                interval->block_start = interval->block_end = nullptr;
            }
        }
        interval = next;
    }
    mark_modified(workbook);
}

// ---------------------------------------------------------------------------
// Inserting and deleting

void shift_dimension_list(int first, int count, DimensionList* list) {
    // Opens room for count indexes at first. With first 5 and count 2, an interval 3..8 grows to
    // 3..10, while one that starts at 5 moves to 7 and leaves 5..6 as a gap. Intervals may end up
    // past the axis, which is why the column and row wrappers trim afterwards.
    if (count <= 0) return;
    Place place = locate(first, list);
    DimensionInterval* interval = place.found ? place.found : place.above;
    if (interval && interval->first < first) {
        // The new indexes take the attributes of the interval they fall into.
        interval->last += count;
        interval = interval->next;
    }
    for (; interval; interval = interval->next) {
        interval->first += count;
        interval->last += count;
    }
    // A gap may have opened below the moved intervals.
    relink_around(find_dimension_interval(first - 1, list), find_dimension_interval(first + count, list));
}

void delete_dimension_entries(int first, int count, DimensionList* list) {
    if (count <= 0) return;
    int end = first + count - 1;
    // After these resets no interval overlaps the deleted span, so the later ones can move down
    // whole. With first 5 and count 2, 3..8 becomes 3..4 and 7..8, and the move turns the second
    // into 5..6. The two stay separate intervals even though their attributes are equal.
    for (int index = first; index <= end; ++index) reset_dimension(index, list);
    Place place = locate(end + 1, list);
    DimensionInterval* interval = place.found ? place.found : place.above;
    for (; interval; interval = interval->next) {
        interval->first -= count;
        interval->last -= count;
    }
    // The intervals on both sides of the deleted span may touch now.
    relink_around(find_dimension_interval(first - 1, list), find_dimension_interval(first, list));
}

void insert_dimension_entries(int first, int count, const int16_t* sizes, const uint8_t* page_breaks,
                              DimensionList* list) {
    // The shift must come first, or the new entries would replace those of the indexes that are
    // about to move.
    shift_dimension_list(first, count, list);
    // An entry of size -1 without a break is skipped, so its index keeps what the shift left
    // there: a gap, or the attributes of an interval stretched over it. Entries that are set
    // become visible. Both arrays must hold count elements.
    for (int i = 0; i < count; ++i)
        if (sizes[i] != -1 || page_breaks[i]) set_dimension(first + i, sizes[i], page_breaks[i], 0, list);
}

void shift_column_dimensions(int workbook, int sheet, int first, int count) {
    if (DimensionList* list = column_list(workbook, sheet)) {
        shift_dimension_list(first, count, list);
        // Has to follow the shift, which may have pushed the last intervals over the end of the
        // axis.
        trim_beyond(list, LAST_COLUMN);
    }
}

void shift_row_dimensions(int workbook, int sheet, int first, int count) {
    if (DimensionList* list = row_list(workbook, sheet)) {
        shift_dimension_list(first, count, list);
        trim_beyond(list, MAX_ROWS);
    }
}

void delete_column_dimensions(int workbook, int sheet, int first, int count) {
    if (DimensionList* list = column_list(workbook, sheet)) delete_dimension_entries(first, count, list);
}

void delete_row_dimensions(int workbook, int sheet, int first, int count) {
    if (DimensionList* list = row_list(workbook, sheet)) delete_dimension_entries(first, count, list);
}

void restore_column_dimensions(int workbook, int sheet, int first, int count, const int16_t* sizes,
                               const uint8_t* page_breaks) {
    if (DimensionList* list = column_list(workbook, sheet)) {
        insert_dimension_entries(first, count, sizes, page_breaks, list);
        // Trimming waits until the entries are in, so it also removes restored ones that lie past
        // the last column.
        trim_beyond(list, LAST_COLUMN);
    }
}

void restore_row_dimensions(int workbook, int sheet, int first, int count, const int16_t* sizes,
                            const uint8_t* page_breaks) {
    if (DimensionList* list = row_list(workbook, sheet)) {
        insert_dimension_entries(first, count, sizes, page_breaks, list);
        trim_beyond(list, MAX_ROWS);
    }
}

// ---------------------------------------------------------------------------
// Custom header labels

const char* column_label(int workbook, int sheet, int column) {
    HeaderLabel** list = label_list(workbook, sheet, true);
    const char* text = list ? find_label(*list, column) : nullptr;
    // The result is either the label's own text, valid until that label is changed or removed, or
    // the buffer that column_letters reuses. Callers should copy it if they need it for longer.
    return text ? text : column_letters(column);
}

const char* row_label(int workbook, int sheet, int row) {
    HeaderLabel** list = label_list(workbook, sheet, false);
    const char* text = list ? find_label(*list, row) : nullptr;
    if (text) return text;
    // All calls share this buffer, so the text for one unlabelled row is overwritten by the next
    // such call. Sixteen bytes are enough for a 32-bit int with sign and terminator.
    static char number[16];
    snprintf(number, sizeof number, "%d", row);
    return number;
}

// Keeps at most one label per index. Null text removes the label, or does nothing if there is
// none. `link` points at the pointer that leads to the label, so the first one is unlinked just
// like the others.
void set_label_in_list(HeaderLabel** list, int index, const char* text) {
    for (HeaderLabel** link = list; *link; link = &(*link)->next) {
        HeaderLabel* label = *link;
        if (label->index != index) continue;
        if (text) {
            // The copy is made before the old text is freed, so text may be the label's own
            // string, as returned by column_label.
            char* copy = QLstrdup(text);
            QLfree(label->text);
            label->text = copy;
        } else {
            *link = label->next;
            QLfree(label->text);
            QLfree(label);
        }
        return;
    }
    if (!text) return;
    auto* label = static_cast<HeaderLabel*>(QLcalloc(1, sizeof(HeaderLabel)));
    label->index = index;
    label->text = QLstrdup(text);
    // New labels go in front; the order has no meaning, because find_label compares the index of
    // each label.
    label->next = *list;
    *list = label;
}

void set_column_label(int workbook, int sheet, int column, const char* text) {
    HeaderLabel** list = label_list(workbook, sheet, true);
    if (!list) return;
    set_label_in_list(list, column, text);
    // The redraw comes after the list has changed, and is requested even if a null text found no
    // label to remove.
    redraw_header_label(workbook, sheet, 1, column);
}

void set_row_label(int workbook, int sheet, int row, const char* text) {
    HeaderLabel** list = label_list(workbook, sheet, false);
    if (!list) return;
    set_label_in_list(list, row, text);
    redraw_header_label(workbook, sheet, 0, row);
}

void clear_column_labels(int workbook, int sheet) { clear_labels(workbook, sheet, true); }
void clear_row_labels(int workbook, int sheet) { clear_labels(workbook, sheet, false); }

// ---------------------------------------------------------------------------
// Diagnostics

void dump_column_dimensions(int workbook, int sheet) {
    // An unknown sheet prints nothing, whereas an empty list still prints its closing blank lines.
    if (DimensionList* list = column_list(workbook, sheet)) dump_list(list, true);
}

void dump_row_dimensions(int workbook, int sheet) {
    if (DimensionList* list = row_list(workbook, sheet)) dump_list(list, false);
}
