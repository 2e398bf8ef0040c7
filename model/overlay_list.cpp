#include "model/overlay_list.h"

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

bool id_in_use(const Workbook* book, int id) {
    for (const Overlay* overlay = book->overlays; overlay; overlay = overlay->next)
        if (overlay->id == id) return true;
    return false;
}

// Unlinks the overlay; true when it was in the list.
bool unlink_overlay(Workbook* book, Overlay* overlay) {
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
    do {
        ++id;
        if (id == 0) id = 1;
    } while (book->overlays && id_in_use(book, static_cast<int32_t>(id)));
    book->next_overlay_id = static_cast<int32_t>(id);
    return static_cast<int32_t>(id);
}

Overlay* new_overlay(int workbook) {
    auto* overlay = static_cast<Overlay*>(QLcalloc(1, sizeof(Overlay)));
    overlay->id = next_overlay_id(workbook);
    return overlay;
}

void free_overlay(Overlay* overlay) {
    if (!overlay) return;
    bool has_text = overlay->kind == OVERLAY_TEXT || overlay->kind == 5;
    if (has_text && !(overlay->flags & OVERLAY_TEMPORARY)) QLfree(overlay->text.text);
    QLfree(overlay);
}

void put_overlay_on_top(int workbook, Overlay* overlay) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !overlay) return;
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
    UndoRecord* step = count < 0 && book->undo_recording ? newest_undo_step(workbook) : nullptr;
    Overlay** link = &book->overlays;
    // Kept in list order, so that undo brings them back drawn as before.
    Overlay** kept_tail = step ? &step->overlays : nullptr;
    while (kept_tail && *kept_tail) kept_tail = &(*kept_tail)->next;
    while (Overlay* overlay = *link) {
        if (overlay->flags & OVERLAY_ALL_SHEETS) {
            link = &overlay->next;
            continue;
        }
        if (count < 0 && overlay->sheet >= first && overlay->sheet < first - count) {
            *link = overlay->next;
            overlay->next = nullptr;
            if (kept_tail) {
                *kept_tail = overlay;
                kept_tail = &overlay->next;
            } else {
                free_overlay(overlay);
            }
            continue;
        }
        if (overlay->sheet >= first) overlay->sheet = static_cast<int16_t>(overlay->sheet + count);
        link = &overlay->next;
    }
    book->modified = 1;
}
