/*
 * Lets the user draw, select, resize, type, restack and delete overlays on a sheet, from a Motif
 * dialog of tools and attribute menus. Button and key events enter through overlay_editor_input,
 * pointer motion and leaving through a handler installed while an overlay is being edited. They
 * share the window's OverlayEditor record, which holds the tool, the mode bits, the overlay in
 * hand and its view. The overlay in hand is shown by an XOR outline, so its geometry may change
 * just between two outline draws, the first of which erases. finish_overlay_edit ends an edit and
 * may free the overlay.
 */
#include "window/overlay_editor.h"

#include <X11/IntrinsicP.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dialogs/helpbrowser.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "window/headers.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay.h"
#include "window/toolbar.h"
#include "window/view.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

namespace {

// What each tool creates and which mode bits it sets.
struct ToolRecord {
    // The kind given to a new overlay, or -1 for a tool that creates none.
    int kind;
    // Combined by choose_overlay_tool with the overlay flags already held in the editor's mode.
    uint32_t mode;
    // A pointer to member, so the tip text is read from the settings record when the buttons are
    // built.
    char* Settings::*tip;
    const char* name;
};
// The row index is the tool number, shared with the buttons, their pictures and ed->tool. The two
// tools that create nothing must stay first, because is_creation_tool tests for an index of 2 or
// more. Filled and unfilled shapes have the same kind and differ in the mode bit alone.
const ToolRecord kTools[OVERLAY_TOOL_COUNT] = {
    {-1, OVERLAY_MODE_SEND_TO_BACK, &Settings::tipSendToBackLabel, "sendToBackB"},
    {-1, OVERLAY_MODE_SELECT, &Settings::tipSelectOverlayLabel, "selectOverlayB"},
    {OVERLAY_LINE, 0, &Settings::tipLineOverlayLabel, "lineOverlayB"},
    {OVERLAY_TEXT, 0, &Settings::tipTextOverlayLabel, "textOverlayB"},
    {OVERLAY_RECTANGLE, OVERLAY_MODE_UNFILLED, &Settings::tipRectOverlayLabel, "rectOverlayB"},
    {OVERLAY_RECTANGLE, 0, &Settings::tipFilledRectOverlayLabel, "filledRectOverlayB"},
    {OVERLAY_OVAL, OVERLAY_MODE_UNFILLED, &Settings::tipOvalOverlayLabel, "ovalOverlayB"},
    {OVERLAY_OVAL, 0, &Settings::tipFilledOvalOverlayLabel, "filledOvalOverlayB"},
};
// An index into kTools, so it must follow any reordering of the table. open_overlay_editor starts
// with this tool.
constexpr int kFilledRectangleTool = 5;

// The handle codes of the cursor table's rows and their font cursors.
const int kHandleRows[9] = {HANDLE_NONE,
                            HANDLE_TOP | HANDLE_LEFT,
                            HANDLE_TOP,
                            HANDLE_TOP | HANDLE_RIGHT,
                            HANDLE_LEFT,
                            HANDLE_RIGHT,
                            HANDLE_BOTTOM | HANDLE_LEFT,
                            HANDLE_BOTTOM,
                            HANDLE_BOTTOM | HANDLE_RIGHT};
// Parallel to kHandleRows. Row 0 needs no shape, since set_overlay_cursor stops before the lookup
// for rows below 1.
const unsigned kCursorShapes[9] = {0,
                                   XC_top_left_corner,
                                   XC_top_side,
                                   XC_top_right_corner,
                                   XC_left_side,
                                   XC_right_side,
                                   XC_bottom_left_corner,
                                   XC_bottom_side,
                                   XC_bottom_right_corner};

// Made once per program: the cursors and the tool pictures (normal and
// inverted).
Cursor g_cursors[9] = {};
// The first index is 0 for the normal picture and 1 for the inverted one that marks the chosen
// tool. A nonzero [0][0] tells make_tool_pixmaps that the set exists.
Pixmap g_tool_pixmaps[2][OVERLAY_TOOL_COUNT] = {};

// How far from a handle's centre the pointer may be in each direction. A reach of 2 covers 5
// pixels, the same as the square drawn, so the two constants belong together.
constexpr int kHandleReach = 2;
constexpr int kHandleSquare = 5;
// Used both to add and to remove the handler. Xt drops a handler just for the events named in the
// removal, so the masks have to agree.
constexpr long kPointerMask = PointerMotionMask | LeaveWindowMask;

// Turns a handle code into its row in the cursor table. A code that is not listed gives 0, which
// means no special cursor.
int handle_row(int code) {
    for (int row = 0; row < 9; ++row)
        if (kHandleRows[row] == code) return row;
    return 0;
}

// The zoom is a percentage, and zero or less counts as 100.
int zoom_of(const SheetView* view) { return view->zoom > 0 ? view->zoom : 100; }
// Unzoomed pixels of the pane to screen pixels.
int64_t zoomed(const SheetView* view, int value) { return int64_t{value} * zoom_of(view) / 100; }

// X carries coordinates as signed 16-bit numbers, so far values are clamped instead of wrapped.
// 40000 becomes 32767, where a plain cast would give -25536 and put the line on the other side of
// the pane.
short to_short(int64_t v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// The same clamp for widths and heights, which X carries as unsigned 16-bit numbers; a negative
// extent becomes 0.
unsigned short to_extent(int64_t v) { return static_cast<unsigned short>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// False before the first tool is chosen, when ed->tool is -1, and for the send-to-back and select
// tools.
bool is_creation_tool(const OverlayEditor* ed) { return ed->tool >= 2; }
bool select_tool(const OverlayEditor* ed) { return (ed->mode & OVERLAY_MODE_SELECT) != 0; }
// The code of the handle being dragged lives in the mode word from bit 20 up, beside the tool's
// own bits.
int grabbed_handle(const OverlayEditor* ed) { return static_cast<int>((ed->mode & OVERLAY_MODE_HANDLE) >> 20); }
// The old code is masked out before the new one goes in, so the other mode bits stay. Code 5 is
// stored as 0x500000, and 0 lets the handle go.
void set_grabbed_handle(OverlayEditor* ed, int code) {
    ed->mode = (ed->mode & ~static_cast<uint32_t>(OVERLAY_MODE_HANDLE)) | (static_cast<uint32_t>(code & 0xf) << 20);
}

// Compares the pointer with the window's views without following it, so it may be given the
// pointer of a view that has since been closed. The editor keeps ed->view across events and asks
// here before using it.
bool view_alive(const WorkbookWindow* window, const SheetView* view) {
    if (!window || !view) return false;
    for (const SheetView* v : window->views)
        if (v == view) return true;
    return false;
}

// Drawing and cursors need the pane's X window, which does not exist until the widget is realized.
bool pane_ready(const SheetView* view) {
    return view && view->main_pane.widget && XtIsRealized(view->main_pane.widget);
}

Pixel black_pixel(Widget widget) { return BlackPixelOfScreen(XtScreen(widget)); }
Pixel white_pixel(Widget widget) { return WhitePixelOfScreen(XtScreen(widget)); }

// Runs for every new editor, but the first call makes the pictures and later ones return at once,
// so the windows share one set.
void make_tool_pixmaps(Widget widget) {
    if (g_tool_pixmaps[0][0]) return;
    Display* display = XtDisplay(widget);
    const Window root = RootWindowOfScreen(XtScreen(widget));
    const unsigned depth = DefaultDepthOfScreen(XtScreen(widget));
    for (int tool = 0; tool < OVERLAY_TOOL_COUNT; ++tool) {
        // Xlib declares this parameter as a plain char pointer although it just reads the data,
        // hence the casts.
        char* bits = reinterpret_cast<char*>(const_cast<unsigned char*>(overlay_tool_bits[tool]));
        g_tool_pixmaps[0][tool] = XCreatePixmapFromBitmapData(display, root, bits, OVERLAY_ICON_SIZE,
                                                              OVERLAY_ICON_SIZE, black_pixel(widget),
                                                              white_pixel(widget), depth);
        // The same bits with black and white exchanged.
        g_tool_pixmaps[1][tool] = XCreatePixmapFromBitmapData(display, root, bits, OVERLAY_ICON_SIZE,
                                                              OVERLAY_ICON_SIZE, white_pixel(widget),
                                                              black_pixel(widget), depth);
    }
}

// The box of an overlay in the main pane, in screen pixels.
struct ScreenBox {
    // x1 to y2 are the stored corners, used for lines and text, and left to bottom the ordered
    // box, used for rectangles and ovals. 64 bits are needed because zooming can leave the int
    // range: 2^30 at 400 percent is 2^32.
    int64_t x1, y1, x2, y2, left, top, right, bottom;
};

// Zooms every coordinate by itself, with the fraction cut off: at 150 percent, 33 becomes 49.
// Returns false and leaves *s alone when the overlay has no box in this view.
bool screen_box(SheetView* view, const Overlay* o, ScreenBox* s) {
    OverlayBox b;
    if (!overlay_pane_box(view, &view->main_pane, o, &b)) return false;
    *s = {zoomed(view, b.x1),   zoomed(view, b.y1),  zoomed(view, b.x2),    zoomed(view, b.y2),
          zoomed(view, b.left), zoomed(view, b.top), zoomed(view, b.right), zoomed(view, b.bottom)};
    return true;
}

// The handles of an overlay in screen pixels, with their codes; returns
// their number.
int overlay_handles(SheetView* view, const Overlay* o, int64_t xs[8], int64_t ys[8], int codes[8]) {
    ScreenBox s;
    if (!screen_box(view, o, &s)) return 0;
    // A text has one handle, at the start of its baseline. Its second corner follows from the
    // measured text in normalize_overlay, so there is nothing there to drag.
    if (o->kind == OVERLAY_TEXT) {
        xs[0] = s.x1, ys[0] = s.y1, codes[0] = HANDLE_TOP | HANDLE_LEFT;
        return 1;
    }
    // The codes name the stored ends, not where they lie on the screen: top-left is (x1, y1) even
    // when that end is the lower one. resize_overlay moves the ends by the same reading.
    if (o->kind == OVERLAY_LINE) {
        xs[0] = s.x1, ys[0] = s.y1, codes[0] = HANDLE_TOP | HANDLE_LEFT;
        xs[1] = s.x2, ys[1] = s.y2, codes[1] = HANDLE_BOTTOM | HANDLE_RIGHT;
        return 2;
    }
    // These handles sit on the ordered box, while resize_overlay moves stored corners. The two
    // agree once normalize_overlay has put the corners in order.
    const int64_t mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
    const int64_t hx[8] = {s.left, mx, s.right, s.left, s.right, s.left, mx, s.right};
    const int64_t hy[8] = {s.top, s.top, s.top, my, my, s.bottom, s.bottom, s.bottom};
    for (int i = 0; i < 8; ++i) {
        xs[i] = hx[i];
        ys[i] = hy[i];
        // Row 0 of the table is the empty code, so handle i takes row i + 1. The order of hx and
        // hy has to match the table: the top row, the two sides, then the bottom row, from left to
        // right.
        codes[i] = kHandleRows[i + 1];
    }
    return 8;
}

// Undoes the packing of apply_overlay_attributes: the family is in the low four bits and the size
// in the high four, so 0x31 means family 1, size 3.
void text_font_of(const Overlay* o, int* family, int* style, int* size) {
    *family = o->text.font & 0x0f;
    *size = o->text.font >> 4;
    *style = o->text.style & 0x07;
}

// Width and ascent + descent of a text overlay's text in its font.
void text_extent(const Overlay* o, int* width, int* height) {
    int family, style, size;
    text_font_of(o, &family, &style, &size);
    // A text overlay has a null text until its first character is typed; it measures as an empty
    // string.
    const char* text = o->text.text ? o->text.text : "";
    const int length = static_cast<int>(strlen(text));
    *width = *height = 0;
    // draw_overlay_outline makes the same choice between font set and single font, so the measured
    // size fits what is drawn. If neither loads, both results stay 0.
    if (needs_font_set(family, style, size)) {
        if (XFontSet set = load_font_set(family, style, size)) {
            XRectangle ink, logical;
            font_set_extents(set, text, length, &ink, &logical);
            *width = logical.width;
            *height = logical.height;
        }
    } else if (XFontStruct* font = load_font(family, style, size)) {
        *width = XTextWidth(font, text, length);
        *height = font->ascent + font->descent;
    }
}

OverlayEditor* editor_of_view(SheetView* view) { return view ? overlay_editor_of(view->window) : nullptr; }

// ed->handlers makes sure that the handler is not added twice. The view is passed as client data,
// and the removal has to name the same view, since Xt finds a handler by its procedure and data
// together.
void install_pointer_handlers(OverlayEditor* ed, SheetView* view) {
    if (ed->handlers || !view->main_pane.widget) return;
    XtAddEventHandler(view->main_pane.widget, kPointerMask, False, overlay_pointer_motion, view);
    ed->handlers = 1;
}

// The flag is cleared even when the view is gone; the widget is not touched in that case, and the
// next edit can install the handler afresh.
void remove_pointer_handlers(OverlayEditor* ed) {
    if (!ed->handlers) return;
    ed->handlers = 0;
    if (view_alive(ed->window, ed->view) && ed->view->main_pane.widget)
        XtRemoveEventHandler(ed->view->main_pane.widget, kPointerMask, False, overlay_pointer_motion, ed->view);
}

// Expects the previous edit to be finished: a handler still marked as installed on another view
// would keep this view from getting one.
void begin_overlay_edit(OverlayEditor* ed, SheetView* view, Overlay* overlay) {
    WorkbookWindow* window = ed->window;
    int foreground = 0, background = 0;
    default_colors(window->workbook, &foreground, &background);
    // Set before the first outline is drawn. An XOR outline disappears only if it is drawn again
    // with the same pixel value, so this must not change while the edit lasts.
    ed->xor_pixel = contrasting_color_pixel(window, background);
    ed->view = view;
    ed->current = overlay;
    draw_overlay_outline(view, overlay);
    install_pointer_handlers(ed, view);
}

// Ends the edit of the current overlay: the outline erased (unless it is
// already), the overlay normalized and, when a creation tool made it and it
// survives, linked on top. Returns 1 when it was deleted.
int finish_overlay_edit(OverlayEditor* ed, bool erase_outline = true) {
    // Kept in a local because ed->current is cleared before the overlay is normalized and perhaps
    // freed.
    Overlay* overlay = ed->current;
    SheetView* view = view_alive(ed->window, ed->view) ? ed->view : nullptr;
    if (view) set_overlay_cursor(view, 0);
    remove_pointer_handlers(ed);
    ed->current = nullptr;
    ed->typing = 0;
    set_grabbed_handle(ed, 0);
    // With no overlay in hand, the call still resets the cursor, the handler and the typing and
    // handle state. leave relies on this when it drops a new shape.
    if (!overlay) return 0;
    // Has to come before normalize_overlay, which may swap corners, measure the text anew or free
    // the overlay; after that the old outline could no longer be matched.
    if (view && erase_outline) draw_overlay_outline(view, overlay);
    if (normalize_overlay(ed->window, overlay)) return 1;
    // A selected overlay is already in the list and keeps its place in the stack; a newly made one
    // goes on top.
    if (is_creation_tool(ed)) {
        if (Workbook* book = workbook_by_number(ed->window->workbook)) book->modified = 1;
        put_overlay_on_top(ed->window->workbook, overlay);
    }
    return 0;
}

bool may_draw(const WorkbookWindow* window) { return !window->repaint_suppressed; }

// Without erase the overlays are painted over what is shown, which is enough when their order
// alone has changed.
void redraw_sheet_overlays(WorkbookWindow* window, int sheet, bool erase) {
    if (!may_draw(window)) return;
    if (erase) erase_overlays(window, sheet);
    draw_overlays(window, sheet);
}

// Removes and frees the current overlay (Delete).
void delete_current_overlay(OverlayEditor* ed) {
    WorkbookWindow* window = ed->window;
    Overlay* overlay = ed->current;
    SheetView* view = view_alive(window, ed->view) ? ed->view : nullptr;
    if (!overlay) return;
    // Unlike finish_overlay_edit, this marks the workbook as modified whatever the tool.
    if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
    if (view) {
        draw_overlay_outline(view, overlay);
        set_overlay_cursor(view, 0);
    }
    remove_pointer_handlers(ed);
    ed->current = nullptr;
    ed->typing = 0;
    set_grabbed_handle(ed, 0);
    // Sheet 0 stands for every view in erase_overlays and draw_overlays, so a closed view leads to
    // a full redraw.
    const int sheet = view ? view->sheet : 0;
    // The erase comes while the overlay is still in the list, because the positions to repaint are
    // found from the overlays' boxes. Only then is it unlinked and freed, and the remaining ones
    // are drawn.
    if (may_draw(window)) erase_overlays(window, sheet);
    remove_overlay(window->workbook, overlay);
    free_temporary_overlays(window->workbook);
    free_overlay(overlay);
    if (may_draw(window)) draw_overlays(window, sheet);
}

// The pointer's unzoomed pane position: the pixel drawn where it points.
void pointer_position(SheetView* view, int x, int y, int* px, int* py) {
    *px = unzoomed_pixel(view, x);
    *py = unzoomed_pixel(view, y);
}

// Starts a shape with both corners on the pressed pixel. A click without a drag thus leaves equal
// corners, and normalize_overlay deletes such a shape.
void start_new_overlay(OverlayEditor* ed, SheetView* view, int x, int y) {
    WorkbookWindow* window = ed->window;
    Overlay* overlay = new_overlay(window->workbook);
    overlay->kind = static_cast<int16_t>(ed->kind);
    // The flags and the sheet are set before the bases are asked for, since the flags decide
    // whether a corner is measured from an anchor or from the data area.
    overlay->flags = static_cast<uint16_t>(ed->mode & OVERLAY_MODE_FLAGS);
    overlay->sheet = static_cast<int16_t>(view->sheet);
    int px, py;
    pointer_position(view, x, y, &px, &py);
    // Corners are stored relative to their base: a pointer at pane pixel 120 with a base of 50
    // gives 70.
    overlay->x1 = overlay->x2 = px - overlay_base_x(view, &view->main_pane, overlay, 1);
    overlay->y1 = overlay->y2 = py - overlay_base_y(view, &view->main_pane, overlay, 1);
    overlay->attr_code = 0;
    apply_overlay_attributes(ed, overlay);
    // A text is placed by the click and then typed. This flag keeps the button release and the
    // pointer leaving the pane from ending it.
    ed->typing = overlay->kind == OVERLAY_TEXT;
    begin_overlay_edit(ed, view, overlay);
}

// Button 1 pressed. The select tool grabs a handle or picks an overlay, the send-to-back tool
// restacks the one hit, and the other tools start a new shape.
void press(OverlayEditor* ed, SheetView* view, const XButtonEvent& b) {
    WorkbookWindow* window = ed->window;
    // A gesture left on another view ends first.
    if (ed->current && ed->view != view) finish_overlay_editing(window);
    if (select_tool(ed)) {
        const int code = ed->current && !ed->typing ? overlay_handle_at(view, ed->current, b.x, b.y) : HANDLE_NONE;
        if (code != HANDLE_NONE) {
            set_grabbed_handle(ed, code);
            // The backup the pane falls back to when the pointer leaves.
            Overlay* backup = new_overlay(window->workbook);
            // The structure copy overwrites everything, so the backup's own id is saved and put
            // back, and the list link copied from the original is cleared. The text pointer is
            // copied too, so both records refer to one string.
            const int id = backup->id;
            *backup = *ed->current;
            backup->next = nullptr;
            backup->id = id;
            // The mark by which restore_from_backup finds the copy and free_temporary_overlays
            // discards it when the gesture ends.
            backup->flags = static_cast<uint16_t>(backup->flags | OVERLAY_TEMPORARY);
            send_overlay_to_back(window->workbook, backup);
            return;
        }
        // A press away from the handles ends the current edit. It comes before the hit test
        // because it may free the overlay, which must not be found again.
        finish_overlay_edit(ed);
        Overlay* hit = overlay_at_point(view, &view->main_pane, b.x, b.y);
        // A locked overlay counts as no hit, and whatever lies beneath it is not tried.
        if (hit && (hit->flags & OVERLAY_LOCKED)) hit = nullptr;
        set_grabbed_handle(ed, 0);
        if (hit) begin_overlay_edit(ed, view, hit);
        return;
    }
    if (ed->mode & OVERLAY_MODE_SEND_TO_BACK) {
        // The edit in hand is completed first, so the hit test runs on a settled list.
        finish_overlay_editing(window);
        Overlay* hit = overlay_at_point(view, &view->main_pane, b.x, b.y);
        if (!hit) return;
        if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
        send_overlay_to_back(window->workbook, hit);
        free_temporary_overlays(window->workbook);
        redraw_sheet_overlays(window, view->sheet, false);
        return;
    }
    // A text still being typed is finished before the next shape starts.
    if (ed->current) finish_overlay_editing(window);
    start_new_overlay(ed, view, b.x, b.y);
}

// Completes a drag, either of a new shape or of a held handle.
void release(OverlayEditor* ed, SheetView* view, const XButtonEvent& b) {
    if (!ed->current || ed->view != view) return;
    // With the select tool and no handle held, this release belongs to the click that picked the
    // overlay; the overlay stays selected so that its handles can be grabbed next.
    if (!is_creation_tool(ed) && grabbed_handle(ed) == HANDLE_NONE) return;
    if (ed->typing) return;
    WorkbookWindow* window = ed->window;
    // Erase, change, draw: the release point may differ from the last motion event. The outline
    // drawn last is erased again by finish_overlay_edit.
    draw_overlay_outline(view, ed->current);
    resize_overlay(view, ed->current, b.x, b.y, b.state);
    draw_overlay_outline(view, ed->current);
    // The overlay may have been freed here, so nothing below uses it.
    if (!finish_overlay_edit(ed)) {
        if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
    }
    // Erasing comes before the backup is freed, while the list still holds the place the shape had
    // before the drag. The backup has to be gone before the drawing, or the old copy would be in
    // the list being drawn.
    if (may_draw(window)) erase_overlays(window, view->sheet);
    free_temporary_overlays(window->workbook);
    if (may_draw(window)) draw_overlays(window, view->sheet);
}

void key(OverlayEditor* ed, SheetView* view, XKeyEvent* event) {
    // Zero-filled, and the lookup gets one byte less than the size, so the text stays terminated.
    char text[10] = {};
    KeySym keysym = NoSymbol;
    XLookupString(event, text, sizeof text - 1, &keysym, nullptr);
    const bool command = (event->state & (ControlMask | Mod1Mask)) != 0;
    // The range is that of the X keypad keysyms. They are turned into ordinary ones with their
    // text first, so the keypad types like the main keys.
    if (!command && keysym >= 0xFF80 && keysym <= 0xFFBD) keypad_to_text(&keysym, text);
    WorkbookWindow* window = ed->window;
    Overlay* overlay = ed->current;
    if (overlay && overlay->kind == OVERLAY_TEXT && ed->view == view) {
        // While a handle is held the backup shares the text: it stays as it is.
        if (grabbed_handle(ed) != HANDLE_NONE) return;
        // Return ends the text and is not added to it. The sheet is read beforehand, and the list
        // is redrawn once the finished text is in it.
        if (keysym == XK_Return) {
            const int sheet = view->sheet;
            if (may_draw(window)) erase_overlays(window, sheet);
            finish_overlay_edit(ed);
            free_temporary_overlays(window->workbook);
            if (may_draw(window)) draw_overlays(window, sheet);
            return;
        }
        const size_t length = overlay->text.text ? strlen(overlay->text.text) : 0;
        // In a text both keys remove the last character, so Delete does not remove the overlay
        // itself here. The buffer keeps its size and just gets an earlier end.
        if (keysym == XK_BackSpace || keysym == XK_Delete) {
            if (length == 0) return;
            draw_overlay_outline(view, overlay);
            overlay->text.text[length - 1] = '\0';
            draw_overlay_outline(view, overlay);
        } else if (!command && (keysym & 0xFF00) != 0xFF00 && text[0]) {
            // The key's text is the locale's: its character in the set, or
            // a refusal when the set has none.
            std::string typed;
            // Returns before anything is drawn or changed, so a refused key leaves the text and
            // its outline as they were.
            if (!typed_key_text(window->workbook, text, &typed)) return;
            draw_overlay_outline(view, overlay);
            // Two more bytes than the length, for the new character and the terminator: "ab" grows
            // to 4 bytes, with the character at index 2 and the zero at index 3. The old pointer
            // must not be used after this call.
            auto* grown = static_cast<char*>(QLrealloc(overlay->text.text, length + 2));
            grown[length] = typed[0];
            grown[length + 1] = '\0';
            overlay->text.text = grown;
            draw_overlay_outline(view, overlay);
        } else {
            return;
        }
        // A text still being created marks the workbook when finish_overlay_edit puts it on top; a
        // change to an existing text is marked here.
        if (!ed->typing)
            if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
        return;
    }
    // A text edited in this view has returned above, so in that view the Delete key removes lines,
    // rectangles and ovals.
    if (overlay && select_tool(ed) && keysym == XK_Delete) delete_current_overlay(ed);
}

// Puts the overlay back as the backup at the head of the list kept it.
void restore_from_backup(OverlayEditor* ed, Overlay* overlay) {
    // Follows the list from its head to the first overlay marked temporary, the copy that press
    // sent to the back.
    Workbook* book = workbook_by_number(ed->window->workbook);
    Overlay* backup = book ? book->overlays : nullptr;
    while (backup && !(backup->flags & OVERLAY_TEMPORARY)) backup = backup->next;
    // Without a backup the overlay stays as the drag left it.
    if (!backup) return;
    // The link and the id are the overlay's own. Taking the backup's link would lose the overlays
    // that follow this one in the list.
    Overlay* next = overlay->next;
    const int id = overlay->id;
    *overlay = *backup;
    overlay->next = next;
    overlay->id = id;
    // The mark came along with the copy; if it stayed, free_temporary_overlays would free the
    // restored overlay.
    overlay->flags = static_cast<uint16_t>(overlay->flags & ~OVERLAY_TEMPORARY);
}

// The pointer has left the pane: an unfinished drag is cancelled, while a text being typed or a
// plain selection goes on.
void leave(OverlayEditor* ed, SheetView* view) {
    Overlay* overlay = ed->current;
    WorkbookWindow* window = ed->window;
    if (!overlay) {
        set_overlay_cursor(view, 0);
        return;
    }
    if (ed->typing) return;
    if (is_creation_tool(ed)) {
        // The shape being drawn is dropped.
        draw_overlay_outline(view, overlay);
        // With no current overlay, finish_overlay_edit resets the editor but neither normalizes
        // the shape nor puts it on top.
        ed->current = nullptr;
        finish_overlay_edit(ed, false);
        // A shape that never reached the workbook's list has no other owner, so it is freed here.
        if (!overlay_linked(window->workbook, overlay)) free_overlay(overlay);
    } else if (grabbed_handle(ed) != HANDLE_NONE) {
        // The resize is cancelled: the shape comes back as it was before the
        // drag, so that even a drag that made its corners meet keeps it.
        draw_overlay_outline(view, overlay);
        // Restored before finish_overlay_edit, whose normalizing would delete a shape with equal
        // corners. The outline was erased just above with the dragged geometry, hence the false
        // argument.
        restore_from_backup(ed, overlay);
        finish_overlay_edit(ed, false);
    } else {
        // The overlay stays selected, with its outline and handler in place; the handle cursor
        // alone is dropped.
        set_overlay_cursor(view, 0);
        return;
    }
    if (!may_draw(window)) {
        // The backup has to go even when nothing may be painted.
        free_temporary_overlays(window->workbook);
        return;
    }
    // The cancelled drag was visible in this pane alone, so the other views are not repainted.
    erase_overlays_in_pane(view, &view->main_pane);
    free_temporary_overlays(window->workbook);
    draw_overlays_in_pane(view, &view->main_pane);
}

void set_menus_from_workbook(OverlayEditor* ed) {
    const int workbook = ed->window->workbook;
    int family = 1, size = 1, style = 1;
    default_font_family(workbook, &family);
    default_font_size(workbook, &size);
    default_font_style(workbook, &style);
    set_font_family_menu(ed->family_option, ed->family_menu, family);
    set_font_size_menu(ed->size_option, ed->size_menu, size);
    set_font_style_menu(ed->style_option, ed->style_menu, style);
}

// Stacks option menus in a form: the first, with no widget above, hangs from the form's top edge,
// and the following ones hang from the menu before them.
void attach_below(Widget widget, Widget above) {
    if (above)
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                      XmATTACH_FORM, nullptr);
    else
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing

OverlayEditor* overlay_editor_of(WorkbookWindow* window) {
    // Null for a null window or one whose editor has not been created yet.
    return window ? static_cast<OverlayEditor*>(window->dialogs[DIALOG_OVERLAY_EDITOR]) : nullptr;
}

// Builds the dialog without showing it and stores the record in the window's dialog slot. The
// record starts zeroed, so there is no current overlay, GC or handler.
OverlayEditor* create_overlay_editor(WorkbookWindow* window) {
    auto* ed = static_cast<OverlayEditor*>(QLcalloc(1, sizeof(OverlayEditor)));
    window->dialogs[DIALOG_OVERLAY_EDITOR] = ed;
    ed->window = window;
    // 0 would name a real tool, and select_overlay_tool would then try to reset its button.
    ed->tool = -1;
    const Settings* s = settings_record();
    Arg args[1];
    // By default Motif takes a form dialog down when one of its buttons is activated; this keeps
    // it up while tools are chosen.
    XtSetArg(args[0], XmNautoUnmanage, False);
    ed->dialog = XmCreateFormDialog(window->shell, const_cast<char*>("overlayEditor"), args, 1);
    // Ends the editing mode however the dialog is taken down, also by the window manager.
    XtAddCallback(ed->dialog, XmNunmapCallback, overlay_editor_unmapped, window);

    // The tools, two to a row.
    ed->tools_box = XtVaCreateManagedWidget("tools", xmRowColumnWidgetClass, ed->dialog, XmNorientation,
                                            XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 4,
                                            XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                            nullptr);
    // Has to run before the loop, which gives the pictures to the buttons.
    make_tool_pixmaps(ed->dialog);
    for (int tool = 0; tool < OVERLAY_TOOL_COUNT; ++tool) {
        ed->tools[tool] = XtVaCreateManagedWidget(kTools[tool].name, xmPushButtonWidgetClass, ed->tools_box,
                                                  XmNlabelType, XmPIXMAP, XmNlabelPixmap, g_tool_pixmaps[0][tool],
                                                  nullptr);
        XtAddCallback(ed->tools[tool], XmNactivateCallback, choose_overlay_tool, window);
        add_tool_tip_handlers(ed->tools[tool], window, s->*kTools[tool].tip);
    }

    // The colour and pattern menus, then the font menus.
    ed->form1 = XtVaCreateManagedWidget("form1", xmFormWidgetClass, ed->dialog, XmNtopAttachment, XmATTACH_FORM,
                                        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, ed->tools_box, nullptr);
    build_color_menu(window, &ed->foreground_menu, ed->form1, 1, "overlayForegroundColor", nullptr, nullptr);
    attach_below(ed->foreground_menu.option_menu, nullptr);
    build_color_menu(window, &ed->background_menu, ed->form1, 1, "overlayBackgroundColor", nullptr, nullptr);
    attach_below(ed->background_menu.option_menu, ed->foreground_menu.option_menu);
    build_color_menu(window, &ed->fill_foreground_menu, ed->form1, 1, "overlayFillForegroundColor", nullptr,
                     nullptr);
    attach_below(ed->fill_foreground_menu.option_menu, ed->background_menu.option_menu);
    build_pattern_menu(window, &ed->pattern_menu, ed->form1, 0, "overlayFillPattern", nullptr, nullptr);
    attach_below(ed->pattern_menu.option_menu, ed->fill_foreground_menu.option_menu);
    // The colour menus start at 0; a choice below 1 is replaced by a default in
    // apply_overlay_attributes.
    set_color_menu(&ed->foreground_menu, 0);
    set_color_menu(&ed->background_menu, 0);
    set_color_menu(&ed->fill_foreground_menu, 0);

    ed->form2 = XtVaCreateManagedWidget("form2", xmFormWidgetClass, ed->dialog, XmNtopAttachment, XmATTACH_FORM,
                                        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, ed->form1, nullptr);
    // Every create_option_menu call is handed this variable for the new menu's pane, so the
    // matching build call must come before the next creation.
    Widget pane = nullptr;
    ed->family_option = create_option_menu(ed->form2, &pane, "overlayFontFamily");
    build_font_family_menu(&ed->family_menu, pane, 0, nullptr, nullptr);
    attach_below(ed->family_option, nullptr);
    ed->style_option = create_option_menu(ed->form2, &pane, "overlayFontStyle");
    build_font_style_menu(&ed->style_menu, pane, 0, nullptr, nullptr);
    attach_below(ed->style_option, ed->family_option);
    ed->size_option = create_option_menu(ed->form2, &pane, "overlayFontSize");
    build_font_size_menu(&ed->size_menu, pane, 0, nullptr, nullptr);
    attach_below(ed->size_option, ed->style_option);
    // Done once, when the dialog is built. Later openings show the choices last made in it.
    set_menus_from_workbook(ed);

    // Under the tallest of the three: the separator and the action buttons.
    Dimension tools_height = 0, form1_height = 0;
    XtVaGetValues(ed->tools_box, XmNheight, &tools_height, nullptr);
    XtVaGetValues(ed->form1, XmNheight, &form1_height, nullptr);
    Widget tallest = tools_height >= form1_height ? ed->tools_box : ed->form1;
    ed->separator = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, ed->dialog, XmNtopAttachment,
                                            XmATTACH_WIDGET, XmNtopWidget, tallest, XmNleftAttachment,
                                            XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    ed->rowcol = XtVaCreateManagedWidget(
        "rowcol", xmRowColumnWidgetClass, ed->dialog, XmNorientation, XmHORIZONTAL, XmNpacking, XmPACK_COLUMN,
        XmNspacing, 60, XmNmarginWidth, 60, XmNentryAlignment, XmALIGNMENT_CENTER, XmNisAligned, True,
        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, ed->separator, XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // Despite the field's name, this button keeps the work: it closes the editor, which finishes
    // the overlay in hand.
    ed->cancel = create_push_button(ed->rowcol, "overlayEditorOk", overlay_editor_button, window);
    ed->apply = create_push_button(ed->rowcol, "overlayEditorApply", overlay_editor_button, window);
    ed->del = create_push_button(ed->rowcol, "overlayEditorDelete", overlay_editor_button, window);
    ed->help = create_push_button(ed->rowcol, "overlayEditorHelp", overlay_editor_button, window);
    return ed;
}

void open_overlay_editor(WorkbookWindow* window) {
    if (!window) return;
    OverlayEditor* ed = overlay_editor_of(window);
    // The dialog is built on the first opening and then reused.
    if (!ed) ed = create_overlay_editor(window);
    // Whatever the last opening left is finished before the editor starts over.
    finish_overlay_editing(window);
    // overlay_editor_input ignores events while this bit is not set.
    window->entry_mode |= ENTRY_OVERLAY_EDITOR;
    ed->current = nullptr;
    ed->kind = 0;
    // Drops the bits of the last session, a held handle included, before the starting tool's bits
    // are set.
    ed->mode = 0;
    ed->mode |= kTools[kFilledRectangleTool].mode;
    ed->kind = kTools[kFilledRectangleTool].kind;
    select_overlay_tool(ed, kFilledRectangleTool);
    XtManageChild(ed->dialog);
}

void close_overlay_editor(WorkbookWindow* window) {
    if (!window) return;
    // Cleared first, so pane input stops going to the editor even if there is no record or a close
    // is already under way.
    window->entry_mode &= ~static_cast<unsigned>(ENTRY_OVERLAY_EDITOR);
    OverlayEditor* ed = overlay_editor_of(window);
    if (!ed || ed->closing) return;
    // Taking the dialog down can call overlay_editor_unmapped, which comes back here; the flag
    // ends that inner call.
    ed->closing = 1;
    if (ed->dialog && XtIsManaged(ed->dialog)) XtUnmanageChild(ed->dialog);
    // Closing keeps the overlay in hand, unless normalize_overlay finds it empty.
    finish_overlay_editing(window);
    ed->closing = 0;
}

// finish_overlay_edit together with the repaint of every view showing the sheet. Does nothing when
// no overlay is in hand, so callers need not check.
void finish_overlay_editing(WorkbookWindow* window) {
    OverlayEditor* ed = overlay_editor_of(window);
    if (!ed || !ed->current) return;
    SheetView* view = view_alive(window, ed->view) ? ed->view : nullptr;
    // Read before the edit is finished. 0, for every view, is used when the view has been closed.
    const int sheet = view ? view->sheet : 0;
    finish_overlay_edit(ed);
    if (may_draw(window)) erase_overlays(window, sheet);
    free_temporary_overlays(window->workbook);
    if (may_draw(window)) draw_overlays(window, sheet);
}

// The window's shell must still exist, since its display is needed to free the GC.
void free_overlay_editor(WorkbookWindow* window) {
    OverlayEditor* ed = overlay_editor_of(window);
    if (!ed) return;
    close_overlay_editor(window);
    // The dialog widget outlives the record here, so the callback is taken off; a later unmap must
    // not come in with this window.
    if (ed->dialog) XtRemoveCallback(ed->dialog, XmNunmapCallback, overlay_editor_unmapped, window);
    if (ed->gc) XFreeGC(XtDisplay(window->shell), ed->gc);
    window->dialogs[DIALOG_OVERLAY_EDITOR] = nullptr;
    QLfree(ed);
}

void overlay_editor_menu_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (window->entry_mode & ENTRY_OVERLAY_EDITOR)
        close_overlay_editor(window);
    else
        open_overlay_editor(window);
}

void overlay_editor_unmapped(Widget, XtPointer client_data, XtPointer) {
    close_overlay_editor(static_cast<WorkbookWindow*>(client_data));
}

// ---------------------------------------------------------------------------
// Tools and buttons

Widget overlay_tool_button(OverlayEditor* editor, int tool) {
    return editor && tool >= 0 && tool < OVERLAY_TOOL_COUNT ? editor->tools[tool] : nullptr;
}

// Exchanges the button pictures and notes the tool. The mode bits and the kind are left to the
// caller, which has to set them to match.
void select_overlay_tool(OverlayEditor* ed, int tool) {
    if (!ed || tool < 0 || tool >= OVERLAY_TOOL_COUNT) return;
    if (ed->tool >= 0 && ed->tool != tool)
        XtVaSetValues(ed->tools[ed->tool], XmNlabelPixmap, g_tool_pixmaps[0][ed->tool], nullptr);
    XtVaSetValues(ed->tools[tool], XmNlabelPixmap, g_tool_pixmaps[1][tool], nullptr);
    ed->tool = tool;
}

void choose_overlay_tool(Widget button, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    OverlayEditor* ed = overlay_editor_of(window);
    if (!ed) return;
    int tool = -1;
    // The buttons share one callback with the window as its data, so the tool is found by
    // comparing widgets.
    for (int t = 0; t < OVERLAY_TOOL_COUNT; ++t)
        if (ed->tools[t] == button) tool = t;
    if (tool < 0) return;
    hide_tool_tip(window);
    // Must come before the tool changes. finish_overlay_edit uses ed->tool to tell a new shape
    // from a selected one, and the outline shows handles according to the mode, so a switch made
    // earlier would lose the shape and leave marks.
    finish_overlay_editing(window);
    // Only the bits that become an overlay's flags are carried over from the old tool.
    ed->mode = (ed->mode & OVERLAY_MODE_FLAGS) | kTools[tool].mode;
    ed->kind = kTools[tool].kind;
    select_overlay_tool(ed, tool);
}

void overlay_editor_button(Widget button, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    OverlayEditor* ed = overlay_editor_of(window);
    if (!ed) return;
    if (button == ed->cancel) {
        close_overlay_editor(window);
    } else if (button == ed->apply) {
        if (!select_tool(ed) || !ed->current) return;
        // Taken now because finish_overlay_edit clears ed->current.
        Overlay* overlay = ed->current;
        SheetView* view = view_alive(window, ed->view) ? ed->view : nullptr;
        const int sheet = view ? view->sheet : 0;
        // When this is true the overlay has been freed and must not be touched.
        const bool deleted = finish_overlay_edit(ed) != 0;
        if (may_draw(window)) erase_overlays(window, sheet);
        free_temporary_overlays(window->workbook);
        if (!deleted) {
            if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
            const bool shape = overlay->kind == OVERLAY_RECTANGLE || overlay->kind == OVERLAY_OVAL;
            // Apply keeps an unfilled shape unfilled: apply_overlay_attributes goes by the mode
            // bit, so the bit is first set from the shape. Other overlays clear it.
            if (shape && overlay->shape.pattern == 0)
                ed->mode |= OVERLAY_MODE_UNFILLED;
            else
                ed->mode &= ~static_cast<uint32_t>(OVERLAY_MODE_UNFILLED);
            apply_overlay_attributes(ed, overlay);
            // The new font may change a text's width and height, from which its second corner is
            // computed.
            normalize_overlay(window, overlay);
        }
        if (may_draw(window)) draw_overlays(window, sheet);
    } else if (button == ed->del) {
        if (select_tool(ed) && ed->current) delete_current_overlay(ed);
    } else if (button == ed->help) {
        show_help_topic(window, "Overlay-Dialog");
    }
}

// Reads the menus into the editor record, then packs the values that this overlay's kind uses into
// its attribute fields. Geometry and text stay as they are, and the caller repaints.
void apply_overlay_attributes(OverlayEditor* ed, Overlay* overlay) {
    if (!ed || !overlay) return;
    const int foreground = color_menu_choice(&ed->foreground_menu, option_menu_choice(ed->foreground_menu.option_menu));
    const int background = color_menu_choice(&ed->background_menu, option_menu_choice(ed->background_menu.option_menu));
    const int fill = color_menu_choice(&ed->fill_foreground_menu,
                                       option_menu_choice(ed->fill_foreground_menu.option_menu));
    // A choice of 0 or less means that the menu names no colour; colour numbers 2, 1 and 2 then
    // stand in for foreground, background and fill.
    ed->foreground = foreground > 0 ? foreground : 2;
    ed->background = background > 0 ? background : 1;
    ed->fill_foreground = fill > 0 ? fill : 2;
    ed->fill_pattern = pattern_menu_choice(&ed->pattern_menu, option_menu_choice(ed->pattern_menu.option_menu));
    ed->font_family = font_family_menu_choice(ed->family_menu, option_menu_choice(ed->family_option));
    ed->font_size = font_size_menu_choice(ed->size_menu, option_menu_choice(ed->size_option));
    ed->font_style = font_style_menu_choice(ed->style_menu, option_menu_choice(ed->style_option));
    if (ed->font_family < 1) ed->font_family = 1;
    if (ed->font_size < 1) ed->font_size = 1;
    // Styles run from 1 to 4; anything else becomes 1.
    if (ed->font_style < 1 || ed->font_style > 4) ed->font_style = 1;
    ed->line_width = 1;
    switch (overlay->kind) {
    case OVERLAY_RECTANGLE:
    case OVERLAY_OVAL:
        overlay->attr_code = 2;
        overlay->shape.outline = static_cast<uint8_t>(ed->foreground & 0x3f);
        if (ed->mode & OVERLAY_MODE_UNFILLED) {
            // An unfilled shape is known by pattern 0, which the Apply button tests later. Its
            // fill word holds bit 12 and no colours.
            overlay->shape.pattern = 0;
            overlay->shape.fill = static_cast<uint16_t>(1 << 12);
        } else {
            overlay->shape.pattern = static_cast<uint8_t>(ed->fill_pattern);
            // The fill colour takes bits 0 to 5, the background bits 6 to 11, and bit 12 is set.
            // Fill 2 on background 1 gives 2 + 64 + 4096 = 4162.
            overlay->shape.fill = static_cast<uint16_t>((ed->fill_foreground & 0x3f) | (ed->background & 0x3f) << 6 |
                                                        1 << 12);
        }
        break;
    case OVERLAY_TEXT:
        overlay->attr_code = 1;
        overlay->text.color = static_cast<uint8_t>(ed->foreground & 0x3f);
        // Two four-bit numbers in one byte, taken apart by text_font_of: family 1 and size 3 give
        // 0x31.
        overlay->text.font = static_cast<uint8_t>((ed->font_family & 0x0f) | (ed->font_size & 0x0f) << 4);
        overlay->text.style = static_cast<uint8_t>(ed->font_style & 0x07);
        break;
    case OVERLAY_LINE:
        overlay->attr_code = 2;
        overlay->line.color = static_cast<uint8_t>(ed->foreground & 0x3f);
        overlay->line.width = 1;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Geometry of the edit

int overlay_handle_at(SheetView* view, Overlay* overlay, int x, int y) {
    // The pointer and the handles are both in zoomed screen pixels. A handle at 100 is hit from 98
    // to 102. On a tiny shape whose handles overlap, the first in table order wins, so the
    // top-left corner comes before the others.
    if (!view || !overlay) return HANDLE_NONE;
    int64_t xs[8], ys[8];
    int codes[8];
    const int count = overlay_handles(view, overlay, xs, ys, codes);
    for (int i = 0; i < count; ++i)
        if (std::llabs(xs[i] - x) <= kHandleReach && std::llabs(ys[i] - y) <= kHandleReach) return codes[i];
    return HANDLE_NONE;
}

void set_overlay_cursor(SheetView* view, int row) {
    if (!pane_ready(view)) return;
    Display* display = XtDisplay(view->main_pane.widget);
    const Window window = XtWindow(view->main_pane.widget);
    // The pane goes back to its parent's cursor first, so row 0, or a row outside the table,
    // simply removes a handle cursor.
    XUndefineCursor(display, window);
    if (row < 1 || row > 8) return;
    // Created on first use and kept for the rest of the program, one for each row.
    if (!g_cursors[row]) g_cursors[row] = XCreateFontCursor(display, kCursorShapes[row]);
    XDefineCursor(display, window, g_cursors[row]);
}

// Puts a finished overlay into its stored form and deletes it if nothing of it is left. After a
// return of 1 the overlay is freed, and the caller must drop its pointer.
int normalize_overlay(WorkbookWindow* window, Overlay* o) {
    if (!o) return 0;
    // A corner without an anchor has no column or row. Clearing leftovers matters because the
    // comparisons below would otherwise take two corners with the same base for different ones.
    if (!(o->flags & OVERLAY_ANCHOR_COLUMN1)) o->col1 = 0;
    if (!(o->flags & OVERLAY_ANCHOR_ROW1)) o->row1 = 0;
    if (!(o->flags & OVERLAY_ANCHOR_COLUMN2)) o->col2 = 0;
    if (!(o->flags & OVERLAY_ANCHOR_ROW2)) o->row2 = 0;
    bool deleted = false;
    switch (o->kind) {
    case OVERLAY_RECTANGLE:
    case OVERLAY_OVAL: {
        // Corners measured from the same base can be ordered as stored.
        const bool same_x = ((o->flags & OVERLAY_ANCHOR_COLUMN1) != 0) == ((o->flags & OVERLAY_ANCHOR_COLUMN2) != 0) &&
                            o->col1 == o->col2;
        const bool same_y = ((o->flags & OVERLAY_ANCHOR_ROW1) != 0) == ((o->flags & OVERLAY_ANCHOR_ROW2) != 0) &&
                            o->row1 == o->row2;
        // Swapping x and y separately keeps the box of a rectangle or oval. Lines are not treated
        // this way, since it could turn a falling line into a rising one.
        if (same_x && o->x1 > o->x2) std::swap(o->x1, o->x2);
        if (same_y && o->y1 > o->y2) std::swap(o->y1, o->y2);
        // Both sizes have to be zero: a rectangle 0 wide and 10 high is kept.
        deleted = same_x && same_y && o->x1 == o->x2 && o->y1 == o->y2;
        break;
    }
    case OVERLAY_LINE: {
        // The corners share a base when neither is anchored, or when both have the same anchor
        // bits (bits 0 and 1 for the first, 2 and 3 for the second) and the same column and row.
        // Otherwise equal offsets need not be the same point.
        const bool same = (o->flags & OVERLAY_ANCHOR_FLAGS) == 0 ||
                          ((o->flags & 0x3) == ((o->flags >> 2) & 0x3) && o->col1 == o->col2 && o->row1 == o->row2);
        deleted = same && o->x1 == o->x2 && o->y1 == o->y2;
        break;
    }
    case OVERLAY_TEXT:
        if (!o->text.text || !*o->text.text) {
            deleted = true;
        } else {
            // The second corner is measured from the first one's base.
            int width = 0, height = 0;
            text_extent(o, &width, &height);
            // The second corner takes over the first one's anchoring, so the differences below are
            // true sizes.
            o->flags = static_cast<uint16_t>((o->flags & ~(OVERLAY_ANCHOR_COLUMN2 | OVERLAY_ANCHOR_ROW2)) |
                                             (o->flags & OVERLAY_ANCHOR_COLUMN1 ? OVERLAY_ANCHOR_COLUMN2 : 0) |
                                             (o->flags & OVERLAY_ANCHOR_ROW1 ? OVERLAY_ANCHOR_ROW2 : 0));
            o->col2 = o->col1;
            o->row2 = o->row1;
            // The text runs right from x1 and up from the baseline at y1. With x1 = 10, y1 = 40,
            // width 60 and height 14, the second corner is (70, 26). The sums are made in 64 bits
            // and clamped to the 32-bit fields.
            o->x2 = static_cast<int32_t>(int64_t{o->x1} + width > INT32_MAX ? INT32_MAX : int64_t{o->x1} + width);
            o->y2 = static_cast<int32_t>(int64_t{o->y1} - height < INT32_MIN ? INT32_MIN : int64_t{o->y1} - height);
        }
        break;
    default: break;
    }
    if (!deleted) return 0;
    // Without a window there is no workbook list to unlink from, and the overlay is just freed.
    if (window) remove_overlay(window->workbook, o);
    free_overlay(o);
    return 1;
}

// Draws the XOR outline, or erases it when called again with nothing changed. The overlay's
// geometry and text, the view's zoom and position, the XOR pixel and the select mode all have to
// be the same in both calls.
void draw_overlay_outline(SheetView* view, Overlay* o) {
    if (!pane_ready(view) || !o) return;
    OverlayEditor* ed = editor_of_view(view);
    if (!ed) return;
    ScreenBox s;
    if (!screen_box(view, o, &s)) return;
    Display* display = XtDisplay(view->main_pane.widget);
    const Window window = XtWindow(view->main_pane.widget);
    // Made on first use and kept in the editor record until free_overlay_editor.
    if (!ed->gc) ed->gc = XCreateGC(display, window, 0, nullptr);
    GC gc = ed->gc;
    XSetFunction(display, gc, GXxor);
    XSetForeground(display, gc, ed->xor_pixel);
    XSetLineAttributes(display, gc, 0, LineOnOffDash, CapButt, JoinMiter);
    switch (o->kind) {
    case OVERLAY_RECTANGLE:
        XDrawRectangle(display, window, gc, to_short(s.left), to_short(s.top), to_extent(s.right - s.left),
                       to_extent(s.bottom - s.top));
        break;
    case OVERLAY_OVAL:
        // X counts arc angles in 64ths of a degree, so this is the full oval.
        XDrawArc(display, window, gc, to_short(s.left), to_short(s.top), to_extent(s.right - s.left),
                 to_extent(s.bottom - s.top), 0, 360 * 64);
        break;
    case OVERLAY_LINE:
        XDrawLine(display, window, gc, to_short(s.x1), to_short(s.y1), to_short(s.x2), to_short(s.y2));
        break;
    case OVERLAY_TEXT:
        // An empty text has no outline, but with the select tool its handle is still drawn.
        if (o->text.text && *o->text.text) {
            int family, style, size;
            text_font_of(o, &family, &style, &size);
            const int length = static_cast<int>(strlen(o->text.text));
            if (needs_font_set(family, style, size)) {
                if (XFontSet set = load_font_set(family, style, size))
                    draw_font_set_text(display, window, set, gc, to_short(s.x1), to_short(s.y1), o->text.text,
                                       length);
            } else if (XFontStruct* font = load_font(family, style, size)) {
                XSetFont(display, gc, font->fid);
                XDrawString(display, window, gc, to_short(s.x1), to_short(s.y1), o->text.text, length);
            }
        }
        break;
    default: break;
    }
    // Handles appear for the select tool and are part of the XOR picture, so they vanish with the
    // outline. A handle at 100 covers the pixels 98 to 102.
    if (select_tool(ed)) {
        int64_t xs[8], ys[8];
        int codes[8];
        const int count = overlay_handles(view, o, xs, ys, codes);
        for (int i = 0; i < count; ++i)
            XFillRectangle(display, window, gc, to_short(xs[i] - kHandleSquare / 2), to_short(ys[i] - kHandleSquare / 2),
                           kHandleSquare, kHandleSquare);
    }
    // Back to plain copying and solid lines, as the GC is kept for later calls.
    XSetFunction(display, gc, GXcopy);
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
}

// Moves the corners to follow the pointer at screen position (x, y). It neither draws nor
// normalizes, so callers erase the outline before and draw it after, and corners may cross or meet
// meanwhile.
void resize_overlay(SheetView* view, Overlay* o, int x, int y, unsigned state) {
    OverlayEditor* ed = editor_of_view(view);
    if (!ed || !o) return;
    const SheetPane* pane = &view->main_pane;
    int px, py;
    pointer_position(view, x, y, &px, &py);
    // Work in pane pixels, then store each corner from its own base.
    const int bx1 = overlay_base_x(view, pane, o, 1), bx2 = overlay_base_x(view, pane, o, 2);
    const int by1 = overlay_base_y(view, pane, o, 1), by2 = overlay_base_y(view, pane, o, 2);
    // With its base added, a corner becomes a pane pixel, so corners with different anchors can be
    // compared with each other and with the pointer.
    int64_t x1 = int64_t{o->x1} + bx1, x2 = int64_t{o->x2} + bx2;
    int64_t y1 = int64_t{o->y1} + by1, y2 = int64_t{o->y2} + by2;
    const bool shift = (state & ShiftMask) != 0;
    const int handle = grabbed_handle(ed);
    if (select_tool(ed) && handle != HANDLE_NONE) {
        // A corner handle carries two bits and moves both coordinates; a side handle carries one
        // and moves one.
        if (!shift) {
            if (handle & HANDLE_TOP) y1 = py;
            if (handle & HANDLE_LEFT) x1 = px;
            if (handle & HANDLE_RIGHT) x2 = px;
            if (handle & HANDLE_BOTTOM) y2 = py;
        } else {
            // Shift makes a shape held by a corner square. d and e are the distances from the
            // opposite sides, and the larger is used for both. With (100, 100) fixed and the
            // pointer at (130, 150), m is 50 and the corner goes to (150, 150). A side handle has
            // one distance of 0, so it moves as without Shift.
            const int64_t d = handle & HANDLE_TOP ? y2 - py : handle & HANDLE_BOTTOM ? y1 - py : 0;
            const int64_t e = handle & HANDLE_LEFT ? x2 - px : handle & HANDLE_RIGHT ? x1 - px : 0;
            const int64_t m = std::max(std::llabs(d), std::llabs(e));
            // The side of the fixed edge on which the pointer lies decides the direction, so a
            // shape can be dragged through to the other side.
            if (handle & HANDLE_TOP) y1 = py <= y2 ? y2 - m : y2 + m;
            if (handle & HANDLE_BOTTOM) y2 = py >= y1 ? y1 + m : y1 - m;
            if (handle & HANDLE_LEFT) x1 = px <= x2 ? x2 - m : x2 + m;
            if (handle & HANDLE_RIGHT) x2 = px >= x1 ? x1 + m : x1 - m;
        }
    } else if (is_creation_tool(ed)) {
        if (!shift) {
            x2 = px;
            y2 = py;
        } else {
            // The first corner stays where the button went down. From (10, 10) with the pointer at
            // (40, -5), m is 30 and the second corner becomes (40, -20).
            const int64_t m = std::max(std::llabs(x1 - px), std::llabs(y1 - py));
            x2 = px >= x1 ? x1 + m : x1 - m;
            y2 = py >= y1 ? y1 + m : y1 - m;
        }
    } else {
        // No handle held and no shape being made: the overlay stays as it is.
        return;
    }
    // Offsets are kept in 32 bits, so results outside that range are clamped to its ends.
    auto store = [](int64_t v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    // Takes off the same bases that were added above, so a corner that did not move keeps its
    // stored value.
    o->x1 = store(x1 - bx1);
    o->x2 = store(x2 - bx2);
    o->y1 = store(y1 - by1);
    o->y2 = store(y2 - by2);
}

// ---------------------------------------------------------------------------
// Input

void overlay_editor_input(Widget, SheetView* view, XEvent* event) {
    // The way in for pane events. Unless the window's entry mode has the editor bit, they are
    // ignored here, even if an editor record exists.
    if (!view || !event) return;
    OverlayEditor* ed = overlay_editor_of(view->window);
    if (!ed || !(view->window->entry_mode & ENTRY_OVERLAY_EDITOR)) return;
    switch (event->type) {
    case ButtonPress:
        if (event->xbutton.button == Button1) press(ed, view, event->xbutton);
        break;
    case ButtonRelease:
        if (event->xbutton.button == Button1) release(ed, view, event->xbutton);
        break;
    case KeyPress: key(ed, view, &event->xkey); break;
    default: break;
    }
}

void overlay_pointer_motion(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* view = static_cast<SheetView*>(client_data);
    OverlayEditor* ed = editor_of_view(view);
    // The handler belongs to the view being edited; an event for another view is dropped.
    if (!ed || !event || ed->view != view) return;
    if (event->type == MotionNotify) {
        Overlay* overlay = ed->current;
        if (!overlay) return;
        // A drag is under way when a shape is being made, unless it is a text being typed, or when
        // a handle is held.
        if ((is_creation_tool(ed) && !ed->typing) || grabbed_handle(ed) != HANDLE_NONE) {
            draw_overlay_outline(view, overlay);
            resize_overlay(view, overlay, event->xmotion.x, event->xmotion.y, event->xmotion.state);
            draw_overlay_outline(view, overlay);
        } else if (select_tool(ed)) {
            // Mere hovering with the select tool shows which handle a press would grab; away from
            // the handles, row 0 brings the normal cursor back.
            set_overlay_cursor(view, handle_row(overlay_handle_at(view, overlay, event->xmotion.x, event->xmotion.y)));
        }
    } else if (event->type == LeaveNotify && event->xcrossing.mode == NotifyNormal) {
        // Crossings that a pointer grab or its release causes have another mode and do not get
        // here, so they do not cancel a drag.
        leave(ed, view);
    }
}
