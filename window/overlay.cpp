#include "window/overlay.h"

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/undo.h"

namespace {

bool id_in_use(const Workbook* book, int id) {
    for (const Overlay* overlay = book->overlays; overlay; overlay = overlay->next)
        if (overlay->id == id) return true;
    return false;
}

}  // namespace

int next_overlay_id(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    int id = book->next_overlay_id;
    do {
        id = id == -1 ? 1 : id + 1;
        if (id == 0) id = 1;
    } while (id_in_use(book, id));
    book->next_overlay_id = id;
    return id;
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
    Overlay** link = &book->overlays;
    while (*link && *link != overlay) link = &(*link)->next;
    if (*link) *link = overlay->next;
    overlay->next = nullptr;
    link = &book->overlays;
    while (*link) link = &(*link)->next;
    *link = overlay;
    book->modified = 1;
}

// Overlays are not drawn yet: nothing touches a cell, and there is nothing
// to draw or to erase.
int overlay_touches_cell(SheetView*, SheetPane*, int, int) { return 0; }
void draw_overlays_in_cell(Display*, Drawable, GC, int, int, SheetView*, SheetPane*, int, int) {}
void draw_overlays_in_pane(SheetView*, SheetPane*) {}
void erase_overlays_in_pane(SheetView*, SheetPane*) {}

void shift_overlays_for_sheets(int workbook, int first, int count) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count == 0) return;
    UndoRecord* step = count < 0 && book->undo_recording ? newest_undo_step(workbook) : nullptr;
    Overlay** link = &book->overlays;
    Overlay** kept_tail = step ? &step->overlays : nullptr;
    while (kept_tail && *kept_tail) kept_tail = &(*kept_tail)->next;
    while (Overlay* overlay = *link) {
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
