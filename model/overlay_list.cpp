/*
 * Keeps each workbook's overlays in a singly linked list whose order is the drawing order, and
 * moves them when sheets, rows or columns come or go. The shifting functions first end any overlay
 * editing, then walk the list through a pointer to the link, so that an entry can be taken out in
 * place. What they take out goes with its place to the newest undo step, or is freed without one.
 * In an undo, undo_overlay_anchor_shift must run before restore_overlays_at_places: the saved
 * overlays still hold their old lines and would be shifted too if already linked.
 */
#include "model/overlay_list.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/undo.h"
#include "model/range_util.h"
#include "model/view_services.h"

struct OverlayUndoMemo {
    // A corner's anchor line (row or column) and offset before the step.
    struct Corner {
        // The overlay is kept by id, not by pointer, so that one gone from the list by the time of
        // the undo is simply not found.
        int32_t id;
        int corner;  // 1 or 2
        // Nonzero for a column anchor; the undo of a row shift skips such entries and the other
        // way round.
        int columns;
        int32_t line;
        int32_t offset;
    };
    std::vector<Corner> corners;
    // The places in the list of the step's saved overlays, in their order.
    std::vector<int> places;
};

namespace {

// The memo is made on first use, so a step that touches no overlay carries none.
OverlayUndoMemo* memo_of(UndoRecord* step) {
    if (!step->overlay_memo) step->overlay_memo = new OverlayUndoMemo;
    return step->overlay_memo;
}

// Appends the overlay, taken out at that place of the list, to the step's
// saved overlays.
void keep_in_step(UndoRecord* step, Overlay* overlay, int place) {
    // Appending at the tail keeps the saved list and the places in the same order and of the same
    // length, which restore_overlays_at_places relies on to pair them.
    Overlay** tail = &step->overlays;
    while (*tail) tail = &(*tail)->next;
    overlay->next = nullptr;
    *tail = overlay;
    memo_of(step)->places.push_back(place);
}

bool id_in_use(const Workbook* book, int id) {
    for (const Overlay* overlay = book->overlays; overlay; overlay = overlay->next)
        if (overlay->id == id) return true;
    return false;
}

// Unlinks the overlay; true when it was in the list.
bool unlink_overlay(Workbook* book, Overlay* overlay) {
    // The pointer to the link makes the head an ordinary case: no previous entry has to be
    // remembered.
    Overlay** link = &book->overlays;
    while (*link && *link != overlay) link = &(*link)->next;
    if (!*link) return false;
    *link = overlay->next;
    overlay->next = nullptr;
    return true;
}

}  // namespace

int next_overlay_id(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    // Unsigned steps: after 2147483647 come the negative ids, after -1 comes
    // 1 again; 0 is never given.
    uint32_t id = static_cast<uint32_t>(book->next_overlay_id);
    // The counter moves on before the first test, so the id given last is not offered again at
    // once, even when its overlay is not linked yet. An empty list needs no search.
    do {
        ++id;
        if (id == 0) id = 1;
    } while (book->overlays && id_in_use(book, static_cast<int32_t>(id)));
    book->next_overlay_id = static_cast<int32_t>(id);
    return static_cast<int32_t>(id);
}

// The caller has to link the overlay or free it. Its id is already used up, so several unlinked
// overlays get different ids.
Overlay* new_overlay(int workbook) {
    auto* overlay = static_cast<Overlay*>(QLcalloc(1, sizeof(Overlay)));
    overlay->id = next_overlay_id(workbook);
    return overlay;
}

void free_overlay(Overlay* overlay) {
    if (!overlay) return;
    bool has_text = overlay->kind == OVERLAY_TEXT || overlay->kind == 5;
    // A temporary copy shares the text pointer with its original; freeing it here would leave the
    // original with a dangling one.
    if (has_text && !(overlay->flags & OVERLAY_TEMPORARY)) QLfree(overlay->text.text);
    QLfree(overlay);
}

void put_overlay_on_top(int workbook, Overlay* overlay) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !overlay) return;
    // Without this an overlay already in the list would be appended behind itself and close a
    // loop. One that was not linked must come with a null next, or whatever it points to is
    // appended as well.
    unlink_overlay(book, overlay);
    Overlay** link = &book->overlays;
    while (*link) link = &(*link)->next;
    *link = overlay;
    book->modified = 1;
}

void send_overlay_to_back(int workbook, Overlay* overlay) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !overlay) return;
    unlink_overlay(book, overlay);
    overlay->next = book->overlays;
    book->overlays = overlay;
    book->modified = 1;
}

void remove_overlay(int workbook, Overlay* overlay) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !overlay) return;
    unlink_overlay(book, overlay);
    book->modified = 1;
}

int overlay_linked(int workbook, const Overlay* overlay) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book || !overlay) return 0;
    for (const Overlay* o = book->overlays; o; o = o->next)
        if (o == overlay) return 1;
    return 0;
}

void free_temporary_overlays(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    Overlay** link = &book->overlays;
    // The link stays put after a removal, since it then already points to the following overlay,
    // which has yet to be tested.
    while (Overlay* overlay = *link) {
        if (overlay->flags & OVERLAY_TEMPORARY) {
            *link = overlay->next;
            free_overlay(overlay);
        } else {
            link = &overlay->next;
        }
    }
}

Overlay* overlay_by_id(int workbook, int id) {
    Workbook* book = workbook_by_number(workbook);
    for (Overlay* o = book ? book->overlays : nullptr; o; o = o->next)
        if (o->id == id) return o;
    return nullptr;
}

int count_overlays(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    int count = 0;
    for (const Overlay* o = book ? book->overlays : nullptr; o; o = o->next) ++count;
    return count;
}

void overlay_corner_box(const Overlay* overlay, int box[4]) {
    box[0] = overlay->x1;
    box[1] = overlay->y1;
    box[2] = overlay->x2;
    box[3] = overlay->y2;
}

void shift_overlays_for_sheets(int workbook, int first, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count == 0) return;
    // An overlay the editor holds is finished first: it may be about to go.
    end_overlay_editing(workbook);
    // Only a delete takes overlays out, so an insert needs no step. A null step means that the
    // overlays taken out are freed.
    UndoRecord* step = count < 0 && book->undo_recording ? newest_undo_step(workbook) : nullptr;
    Overlay** link = &book->overlays;
    // The place counts the removed overlays too, so it is the index in the list as it was before
    // the shift.
    for (int place = 0; Overlay* overlay = *link; ++place) {
        if (overlay->flags & OVERLAY_ALL_SHEETS) {
            link = &overlay->next;
            continue;
        }
        // With first 3 and count -2 the overlays of sheets 3 and 4 go, and one on sheet 5 moves to
        // sheet 3 below.
        if (count < 0 && overlay->sheet >= first && overlay->sheet < first - count) {
            *link = overlay->next;
            if (step) keep_in_step(step, overlay, place);
            else free_overlay(overlay);
            continue;
        }
        if (overlay->sheet >= first) overlay->sheet = static_cast<int16_t>(overlay->sheet + count);
        link = &overlay->next;
    }
    book->modified = 1;
}

void free_overlay_undo_memo(OverlayUndoMemo* memo) { delete memo; }

namespace {

// The anchor line and offset of one corner on one axis.
struct AxisCorner {
    // Not owned; set() is const because it writes through this pointer and leaves the AxisCorner
    // itself unchanged.
    Overlay* overlay;
    int corner;
    int columns;

    uint16_t flag() const {
        return columns ? (corner == 1 ? OVERLAY_ANCHOR_COLUMN1 : OVERLAY_ANCHOR_COLUMN2)
                       : (corner == 1 ? OVERLAY_ANCHOR_ROW1 : OVERLAY_ANCHOR_ROW2);
    }
    bool anchored() const { return (overlay->flags & flag()) != 0; }
    int32_t line() const {
        if (columns) return corner == 1 ? overlay->col1 : overlay->col2;
        return corner == 1 ? overlay->row1 : overlay->row2;
    }
    int32_t offset() const {
        if (columns) return corner == 1 ? overlay->x1 : overlay->x2;
        return corner == 1 ? overlay->y1 : overlay->y2;
    }
    void set(int32_t line, int32_t offset) const {
        if (columns) {
            (corner == 1 ? overlay->col1 : overlay->col2) = static_cast<int16_t>(line);
            (corner == 1 ? overlay->x1 : overlay->x2) = offset;
        } else {
            (corner == 1 ? overlay->row1 : overlay->row2) = line;
            (corner == 1 ? overlay->y1 : overlay->y2) = offset;
        }
    }
    // Anchor lines outside the sheet (from a damaged file) are left alone:
    // the screen and the page show them on the nearest line.
    bool on_sheet() const {
        // Columns count from 0 and rows from 1, so row 0, the value of an unanchored corner, is
        // off the sheet while column 0 is on it.
        const int32_t l = line();
        return columns ? l >= 0 && l <= MAX_COLUMNS - 1 : l >= 1 && l <= MAX_ROWS;
    }
};

// Overlays whose anchors follow the lines of the sheet.
bool follows_lines(const Overlay* overlay, int sheet, int columns) {
    if (overlay->flags & (OVERLAY_ALL_SHEETS | OVERLAY_TEMPORARY)) return false;
    if (overlay->sheet != sheet) return false;
    const uint16_t axis = columns ? OVERLAY_ANCHOR_COLUMN1 | OVERLAY_ANCHOR_COLUMN2
                                  : OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2;
    return (overlay->flags & axis) != 0;
}

}  // namespace

int shift_overlay_anchors(int workbook, int sheet, int columns, int first, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count == 0) return 0;
    bool any = false;
    // Looks before acting, so that a shift which concerns no overlay leaves the editor
    // undisturbed.
    for (const Overlay* o = book->overlays; o && !any; o = o->next) any = follows_lines(o, sheet, columns);
    if (!any) return 0;
    // An overlay the editor holds is finished first: it may change or go.
    end_overlay_editing(workbook);
    UndoRecord* step = book->undo_recording ? newest_undo_step(workbook) : nullptr;
    const int last = columns ? MAX_COLUMNS - 1 : MAX_ROWS;
    const int deleted = count < 0 ? -count : 0;
    bool changed = false;
    Overlay** link = &book->overlays;
    for (int place = 0; Overlay* o = *link; ++place) {
        if (!follows_lines(o, sheet, columns)) {
            link = &o->next;
            continue;
        }
        const AxisCorner corners[2] = {{o, 1, columns}, {o, 2, columns}};
        // 64 bits wide, so that adding a large count cannot overflow before the test against the
        // last line.
        int64_t lines[2] = {0, 0};
        bool lost[2] = {false, false};
        // Works out both corners without writing them, because whether the overlay goes depends on
        // the two together, and one that goes must keep its old anchors for the undo. With rows 5
        // to 7 deleted (first 5, count -3), row 4 stays, row 6 is lost and set to 5, and row 9
        // becomes 6.
        for (int k = 0; k < 2; ++k) {
            const AxisCorner& c = corners[k];
            lines[k] = c.line();
            if (!c.anchored() || !c.on_sheet() || lines[k] < first) continue;
            if (count > 0) {
                lines[k] += count;
                if (lines[k] > last) {
                    lost[k] = true;
                    lines[k] = last;
                }
            } else if (lines[k] >= int64_t{first} + deleted) {
                lines[k] -= deleted;
            } else {
                lost[k] = true;
                lines[k] = first;
            }
        }
        // With rows 5 to 7 deleted, a rectangle from row 6 to row 7 goes, but one from row 6 to
        // row 9 stays and then reaches from the top of row 5 into row 6. An insert that pushes the
        // corners past the last line counts in the same way.
        const bool gone = o->kind == OVERLAY_TEXT ? lost[0]
                                                  : corners[0].anchored() && corners[1].anchored() && lost[0] && lost[1];
        if (gone) {
            *link = o->next;
            if (step) keep_in_step(step, o, place);
            else free_overlay(o);
            changed = true;
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            const AxisCorner& c = corners[k];
            if (!c.anchored() || !c.on_sheet()) continue;
            if (lost[k]) {
                // Has to come before set(), which overwrites the line and offset being kept.
                // Corners that merely move are not kept, since the undo can compute them back.
                if (step) memo_of(step)->corners.push_back({o->id, c.corner, columns, c.line(), c.offset()});
                c.set(static_cast<int32_t>(lines[k]), 0);
                changed = true;
            } else if (lines[k] != c.line()) {
                c.set(static_cast<int32_t>(lines[k]), c.offset());
                changed = true;
            }
        }
        link = &o->next;
    }
    if (changed) book->modified = 1;
    return changed ? 1 : 0;
}

// Takes the arguments of the original shift, not reversed ones. A null step still shifts the
// anchors back, but corners put on an edge then do not regain their old lines and offsets.
void undo_overlay_anchor_shift(int workbook, UndoRecord* step, int sheet, int columns, int first, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count == 0) return;
    const int last = columns ? MAX_COLUMNS - 1 : MAX_ROWS;
    // The shift reversed: inserted lines go again, deleted ones come back.
    for (Overlay* o = book->overlays; o; o = o->next) {
        if (!follows_lines(o, sheet, columns)) continue;
        for (int k = 1; k <= 2; ++k) {
            const AxisCorner c = {o, k, columns};
            if (!c.anchored() || !c.on_sheet() || c.line() < first) continue;
            int64_t line = c.line();
            int32_t offset = c.offset();
            // After a delete with first 5 and count -3, row 6 becomes 9 again. A corner that was
            // lost to the edge at row 5 gets 8 for the moment, and its true line from the memo
            // below.
            if (count < 0) {
                line = std::min<int64_t>(line - count, last);
            } else if (line >= int64_t{first} + count) {
                line -= count;
            } else {
                // The anchor sits on one of the inserted lines that now go, so it falls back to
                // the edge where they were.
                line = first;
                offset = 0;
            }
            c.set(static_cast<int32_t>(line), offset);
        }
    }
    // The corners the step put on an edge, as they were.
    if (step && step->overlay_memo) {
        // Must follow the general shift, which would otherwise move the restored lines once more.
        for (const OverlayUndoMemo::Corner& kept : step->overlay_memo->corners) {
            if (kept.columns != columns) continue;
            if (Overlay* o = overlay_by_id(workbook, kept.id)) AxisCorner{o, kept.corner, columns}.set(kept.line, kept.offset);
        }
    }
    book->modified = 1;
}

// The step must not be null. Its saved overlays pass back to the workbook's list, and the step
// keeps none of them.
void restore_overlays_at_places(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !step->overlays) return;
    const std::vector<int>* places = step->overlay_memo ? &step->overlay_memo->places : nullptr;
    int saved = 0;
    for (const Overlay* o = step->overlays; o; o = o->next) ++saved;
    // A count that differs from the saved list cannot be paired with it, so the places are not
    // used at all.
    if (!places || static_cast<int>(places->size()) != saved) {
        // Places unknown: in front of the list, in their order.
        Overlay* last = step->overlays;
        while (last->next) last = last->next;
        last->next = book->overlays;
        book->overlays = step->overlays;
        step->overlays = nullptr;
        return;
    }
    // The places rise along the saved list: each goes back where it was
    // once those before it are back.
    for (int place : *places) {
        Overlay* overlay = step->overlays;
        step->overlays = overlay->next;
        Overlay** link = &book->overlays;
        // Stops at the end of a list that has become shorter, so the overlay is then appended.
        for (int i = 0; i < place && *link; ++i) link = &(*link)->next;
        overlay->next = *link;
        *link = overlay;
    }
    // The saved list is empty now; places left behind would no longer match overlays saved in this
    // step later.
    step->overlay_memo->places.clear();
}
