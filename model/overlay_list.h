// Overlays: drawing objects (rectangles, ovals, lines, texts) laid over a
// sheet, each corner either in pixels from the data area's origin or
// anchored to a cell row and column. One list per workbook, drawn in list
// order (later ones on top).
#pragma once
#include <cstdint>

struct UndoRecord;

enum OverlayKind : int16_t { OVERLAY_RECTANGLE = 0, OVERLAY_TEXT = 1, OVERLAY_LINE = 2, OVERLAY_OVAL = 3 };

// Flag bits of an overlay.
enum OverlayFlag : uint16_t {
    OVERLAY_ANCHOR_COLUMN1 = 0x1,  // x1 from the left edge of col1
    OVERLAY_ANCHOR_ROW1 = 0x2,     // y1 from the top edge of row1
    OVERLAY_ANCHOR_COLUMN2 = 0x4,
    OVERLAY_ANCHOR_ROW2 = 0x8,
    OVERLAY_ANCHOR_FLAGS = 0xf,
    OVERLAY_LOCKED = 0x10,         // cannot be selected in the editor
    OVERLAY_ALL_SHEETS = 0x100,
    OVERLAY_TEMPORARY = 0x8000,    // the editor's backup copy; shares its text
};

// One overlay; allocated zeroed with QLmalloc and owned by the workbook's list.
struct Overlay {
    Overlay* next;
    int16_t kind;          // OverlayKind
    uint16_t flags;        // OverlayFlag bits
    int32_t id;            // unique within the workbook, never 0
    int32_t row1;          // anchor rows (0 when not anchored)
    int32_t row2;
    int32_t x1;            // unzoomed pixel offsets of the two corners
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int16_t sheet;
    int16_t col1;          // anchor columns (0 when not anchored)
    int16_t col2;
    int16_t attr_code;     // 1 text, 2 the other kinds
    union {
        struct {
            uint16_t fill;      // bits 0-5 fill foreground, 6-11 fill background, 12-15 line width
            uint8_t pattern;    // fill pattern, 0 no fill
            uint8_t outline;    // bits 0-5 outline colour, 0 no outline
        } shape;                // rectangles and ovals
        struct {
            uint8_t color;      // bits 0-5
            uint8_t width;
        } line;
        struct {
            char* text;         // owned unless the record is a temporary copy
            uint8_t font;       // bits 0-3 family, 4-7 size index
            uint8_t style;      // bits 0-2
            uint8_t color;      // bits 0-5
        } text;
    };
};

// A zeroed overlay with a fresh id of the workbook, not linked.
Overlay* new_overlay(int workbook);
// The next free id: the counter plus 1 (1 after -1, never 0), again while an
// overlay of the list has it; the counter keeps the id given.
int next_overlay_id(int workbook);
// Frees one overlay (and its text, unless it is a temporary copy).
void free_overlay(Overlay* overlay);
// Unlinks the overlay when it is in the list and appends it at the end, so
// that it is drawn last; marks the workbook modified.
void put_overlay_on_top(int workbook, Overlay* overlay);
// Unlinks it when present and puts it at the head (drawn first); marks modified.
void send_overlay_to_back(int workbook, Overlay* overlay);
// Unlinks it without freeing; marks modified.
void remove_overlay(int workbook, Overlay* overlay);
// 1 when the overlay is in the workbook's list.
int overlay_linked(int workbook, const Overlay* overlay);
// Unlinks and frees every temporary copy.
void free_temporary_overlays(int workbook);
Overlay* overlay_by_id(int workbook, int id);
int count_overlays(int workbook);
// x1, y1, x2, y2 as stored.
void overlay_corner_box(const Overlay* overlay, int box[4]);

// The overlays of sheets first.. move by count sheets (count > 0: sheets
// inserted before first). With count < 0 the overlays of the -count deleted
// sheets go to the newest undo step while it saves cells (with their places
// in the list, so that undo puts them back drawn as before), else are freed.
void shift_overlays_for_sheets(int workbook, int first, int count);

// What an undo step keeps to put overlays back as they were: the places in
// the list of the overlays it took out, and the anchored corners that a row
// or column delete (or an insert pushing them past the sheet's end) put on
// an edge, with their lines and offsets before.
struct OverlayUndoMemo;
void free_overlay_undo_memo(OverlayUndoMemo* memo);

// The anchored corners of the sheet's overlays follow rows (columns with
// columns = 1) inserted or deleted on it, as the cells do:
// - count > 0, count lines inserted at first: an anchor on first or a later
//   line moves down (right) by count; one pushed past the sheet's last line
//   stays on that line's edge;
// - count < 0, -count lines deleted from first: an anchor on a later line
//   moves back by -count; one on a deleted line goes to the edge where the
//   deleted lines were (the first line after them, offset 0), so that a
//   shape reaching into them keeps the rest of itself.
// An overlay that lay wholly on the lines that went (both corners anchored
// there; for a text its first corner, where it is drawn) goes with them.
// What goes and the corners put on an edge are kept in the newest undo step
// while it saves cells; without one the overlays that go are freed.
// Overlays shown on every sheet and unanchored corners stay where they are.
// Returns 1 when an overlay changed.
int shift_overlay_anchors(int workbook, int sheet, int columns, int first, int count);
// Undoes shift_overlay_anchors (the same arguments) from the step: the
// anchors shifted back, the corners put on an edge given their lines and
// offsets again. The overlays that went come back with
// restore_saved_overlays.
void undo_overlay_anchor_shift(int workbook, UndoRecord* step, int sheet, int columns, int first, int count);
// The step's saved overlays linked again at the places they were taken
// from (in front of the list when the places are not known).
void restore_overlays_at_places(int workbook, UndoRecord* step);
