/*
 * Lets the user change the colours and fill, the borders or the note of cells, with one dialog for
 * each. A dialog's record sits in a slot of its window: the first opening builds it, later ones
 * find it there, and each opening refills it from the sheet before showing it. Its callback passes
 * the record to answer_dialog together with a store function, which reads the widgets, writes the
 * result through run_format_command and then redraws. When the range is the whole workbook,
 * colours and sides become workbook defaults instead, and the matching defaults dialog is
 * refilled.
 */
#include "dialogs/colordialog.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>

#include <initializer_list>

#include "dialogs/defaultsdialog.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/work_dialog.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/undo.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"
#include "window/toolbar.h"
#include "window/view.h"

namespace {

using RangeBorderSetter = void (*)(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color,
                                   int style, int load);
// By side: top, left, right, bottom (the border dialog's entries 1..4).
const RangeBorderSetter RANGE_BORDER_SETTERS[BORDER_SIDES] = {set_range_top_border, set_range_left_border,
                                                              set_range_right_border, set_range_bottom_border};
// The colour and style attributes of each side, in the order of the setters above. store_borders
// uses one side number for this table, RANGE_BORDER_SETTERS and the default border getters and
// setters, so all of them must keep the same order.
const int SIDE_MASKS[BORDER_SIDES] = {ATTR_TOP_BORDER_COLOR | ATTR_TOP_BORDER_STYLE,
                                      ATTR_LEFT_BORDER_COLOR | ATTR_LEFT_BORDER_STYLE,
                                      ATTR_RIGHT_BORDER_COLOR | ATTR_RIGHT_BORDER_STYLE,
                                      ATTR_BOTTOM_BORDER_COLOR | ATTR_BOTTOM_BORDER_STYLE};

// Null for a null window or an empty slot, which the open functions take to mean that the dialog
// has yet to be built. The cast is unchecked, so the slot must be the one that the build function
// for this record type fills.
template <typename Record>
Record* dialog_of(WorkbookWindow* window, DialogSlot slot) {
    return window ? static_cast<Record*>(window->dialogs[slot]) : nullptr;
}

// Goes from the widget the option menu shows to its colour index, 0 for Default. For a colour the
// menu does not offer, the result is the index last set, so such a colour survives when the user
// leaves the menu alone.
int shown_color(const ColorMenu& menu) { return color_menu_choice(&menu, option_menu_choice(menu.option_menu)); }

// Passes the same bounds twice, once for the cells themselves and once for what they spill outside
// the range.
void repaint_cells(WorkbookWindow* window, const RangeRef& range) {
    const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
    repaint_range(window->workbook, range.row1, range.row2, columns, sheets);
    repaint_spill_outside_range(window->workbook, range.row1, range.row2, columns, sheets);
}

// The whole grid's words for the setters.
uint32_t all_columns() { return make_columns_word(0, MAX_COLUMNS - 1); }
// Sheets count from 1 up to and including MAX_SHEETS, while columns count from 0 and so end at
// MAX_COLUMNS - 1.
uint32_t all_sheets() { return make_sheets_word(1, MAX_SHEETS); }

// ---- colours ----

void build_color_dialog(WorkbookWindow* window) {
    // The record goes into the window's slot because open_cell_color_dialog looks for it there
    // once this returns. Nothing here frees it; its lifetime is left to free_record_with_dialog.
    auto* d = static_cast<CellColorDialog*>(QLcalloc(1, sizeof(CellColorDialog)));
    window->dialogs[DIALOG_CELL_COLOR] = d;
    d->dialog = create_work_dialog(window, "colDialog", cell_color_callback);
    free_record_with_dialog(window, d->dialog);
    // In a horizontal RowColumn with XmPACK_COLUMN, XmNnumColumns counts rows, so 1 puts the two
    // forms side by side.
    Widget rc = XtVaCreateManagedWidget("colRC", xmRowColumnWidgetClass, d->dialog, XmNorientation, XmHORIZONTAL,
                                        XmNpacking, XmPACK_COLUMN, XmNnumColumns, 1, nullptr);
    Widget first = XtVaCreateManagedWidget("colForm", xmFormWidgetClass, rc, nullptr);
    Widget second = XtVaCreateManagedWidget("colForm", xmFormWidgetClass, rc, nullptr);
    // The flag 1 gives each of the four menus a Default entry, whose value is 0. With null
    // callbacks, a choice changes no cell until the dialog is answered.
    build_color_menu(window, &d->foreground, first, 1, "cellfg", nullptr, nullptr);
    build_color_menu(window, &d->pattern_color, first, 1, "cellfillfg", nullptr, nullptr);
    build_color_menu(window, &d->background, second, 1, "cellbg", nullptr, nullptr);
    build_pattern_menu(window, &d->pattern, second, 1, "cellfillpat", nullptr, nullptr);
    // A Form child can be attached only to the form or to a sibling, so the menus are chained
    // separately in each form, and a menu must exist before another is attached below it.
    attach_below(d->foreground.option_menu, nullptr);
    attach_below(d->pattern_color.option_menu, d->foreground.option_menu);
    attach_below(d->background.option_menu, nullptr);
    attach_below(d->pattern.option_menu, d->background.option_menu);
    for (Widget menu : {d->foreground.option_menu, d->pattern_color.option_menu, d->background.option_menu,
                        d->pattern.option_menu})
        attach_right(menu);
}

void store_colors(WorkbookWindow* window, CellColorDialog* d) {
    const int workbook = window->workbook;
    const int foreground = shown_color(d->foreground);
    const int background = shown_color(d->background);
    const int pattern_color = shown_color(d->pattern_color);
    const int pattern = pattern_menu_choice(&d->pattern, option_menu_choice(d->pattern.option_menu));
    RangeRef range;
    // Without a range to act on, nothing is stored or repainted.
    if (!action_range(window, &range)) return;
    // The lambda captures locals by reference, so it is valid only until this function returns.
    run_format_command(workbook, range, [&] {
        if (whole_workbook(range)) {
            // The whole workbook changes the defaults: a colour or fill chosen
            // there becomes the default, Default leaves the default as it is.
            bool changed = false;
            int default_foreground = 0, default_background = 0;
            default_colors(workbook, &default_foreground, &default_background);
            if (foreground != 0) {
                set_default_colors(workbook, foreground, default_background);
                changed = true;
            }
            if (background != 0) {
                // The defaults are read again because the step above may just have changed the
                // foreground. With defaults 1 and 2 and choices 3 and 4, the first step stores 3
                // and 2, and this one 3 and 4; the values read earlier would put foreground 1
                // back.
                default_colors(workbook, &default_foreground, &default_background);
                set_default_colors(workbook, default_foreground, background);
                changed = true;
            }
            if (pattern_color != 0 || pattern != 0) {
                int default_pattern_color = 0, default_fill = 0;
                default_pattern(workbook, &default_pattern_color, &default_fill);
                // Colour and pattern are stored as a pair, so the half left on Default keeps its
                // present value: pattern colour 5 with pattern 0 changes the colour alone.
                set_default_pattern(workbook, pattern_color ? pattern_color : default_pattern_color,
                                    pattern ? pattern : default_fill);
                // Patterns set on cells would hide the new default, so 0, meaning Default, is
                // written over the whole grid and both pattern attributes are cleared as well.
                set_range_pattern(workbook, 1, MAX_ROWS, all_columns(), all_sheets(), 0, 0, 0);
                clear_range_attributes(workbook, ATTR_PATTERN_COLOR | ATTR_PATTERN);
                changed = true;
            }
            // The defaults dialog may be showing the old values; the call does nothing if that
            // dialog was never built.
            if (changed) fill_cell_defaults_dialog(window);
            set_range_colors(workbook, 1, MAX_ROWS, all_columns(), all_sheets(), 0, 0, 0);
            clear_range_attributes(workbook, ATTR_FOREGROUND | ATTR_BACKGROUND);
        } else {
            const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
            // All four values are written to the whole range, even those left as the first cell
            // supplied them. A 0 goes through as Default.
            set_range_colors(workbook, range.row1, range.row2, columns, sheets, foreground, background, 0);
            set_range_pattern(workbook, range.row1, range.row2, columns, sheets, pattern_color, pattern, 0);
        }
    });
    repaint_cells(window, range);
}

// ---- borders ----

void build_border_dialog(WorkbookWindow* window) {
    auto* d = static_cast<CellBorderDialog*>(QLcalloc(1, sizeof(CellBorderDialog)));
    window->dialogs[DIALOG_CELL_BORDER] = d;
    d->dialog = create_work_dialog(window, "borderDialog", cell_border_callback);
    free_record_with_dialog(window, d->dialog);
    // This order fixes the indexes of the record's colour and style arrays: the outline is 0 and
    // side n is n + 1, as store_borders and open_cell_border_dialog expect.
    static const char* const stems[BORDER_CHOICES] = {"outline", "top", "left", "right", "bottom"};
    build_border_columns(window, d->dialog, stems, BORDER_CHOICES, 1, d->color, d->style);
}

void store_borders(WorkbookWindow* window, CellBorderDialog* d) {
    const int workbook = window->workbook;
    int color[BORDER_CHOICES], style[BORDER_CHOICES];
    for (int i = 0; i < BORDER_CHOICES; ++i) {
        color[i] = shown_color(d->color[i]);
        style[i] = line_style_menu_choice(&d->style[i], option_menu_choice(d->style[i].option_menu));
    }
    RangeRef range;
    if (!action_range(window, &range)) return;
    const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
    run_format_command(workbook, range, [&] {
        if (whole_workbook(range)) {
            // A side chosen for the whole workbook becomes its default border;
            // a side left on Default changes nothing.
            bool changed = false;
            for (int side = 0; side < BORDER_SIDES; ++side) {
                const int c = color[side + 1], s = style[side + 1];
                if (c == 0 && s == 0) continue;
                int default_color = 0, default_style = 0;
                default_border_getters[side](workbook, &default_color, &default_style);
                // Either half may be left on Default: colour 3 with style 0, over a default of
                // colour 1 and style 2, gives 3 and 2.
                default_border_setters[side](workbook, c ? c : default_color, s ? s : default_style);
                RANGE_BORDER_SETTERS[side](workbook, 1, MAX_ROWS, columns, sheets, 0, 0, 0);
                clear_range_attributes(workbook, SIDE_MASKS[side]);
                changed = true;
            }
            if (changed) fill_border_defaults_dialog(window);
        } else {
            for (int side = 0; side < BORDER_SIDES; ++side)
                RANGE_BORDER_SETTERS[side](workbook, range.row1, range.row2, columns, sheets, color[side + 1],
                                           style[side + 1], 0);
        }
        // The outline comes last, so that it wins on the outer edges.
        if (style[0] != 0) {
            // The style alone decides whether there is an outline; a colour with the style on
            // Default adds none.
            const int c = color[0], s = style[0];
            // Each edge is written only to the cells along it. For rows 2..5 and columns 1..3, the
            // top goes to row 2 and the bottom to row 5 across all three columns, then the left to
            // column 1 and the right to column 3 down all four rows. In a range of one cell, all
            // four land on that cell.
            set_range_top_border(workbook, range.row1, range.row1, columns, sheets, c, s, 0);
            set_range_bottom_border(workbook, range.row2, range.row2, columns, sheets, c, s, 0);
            set_range_left_border(workbook, range.row1, range.row2, make_columns_word(range.col1, range.col1), sheets,
                                  c, s, 0);
            set_range_right_border(workbook, range.row1, range.row2, make_columns_word(range.col2, range.col2), sheets,
                                   c, s, 0);
        }
    });
    repaint_cells(window, range);
}

// ---- note ----

void build_note_dialog(WorkbookWindow* window) {
    auto* d = static_cast<CellNoteDialog*>(QLcalloc(1, sizeof(CellNoteDialog)));
    window->dialogs[DIALOG_NOTE_EDITOR] = d;
    d->dialog = create_work_dialog(window, "noteEditorDialog", cell_note_callback);
    free_record_with_dialog(window, d->dialog);
    // Long lines wrap at the field's edge and a note of more lines than it
    // shows scrolls, so that the whole text can be seen.
    Arg args[5];
    int n = 0;
    // The counter is advanced outside the macro because XtSetArg may evaluate its first argument
    // more than once. The five settings fill args exactly, so another one needs a larger array.
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
    XtSetArg(args[n], XmNrows, 5), ++n;
    XtSetArg(args[n], XmNwordWrap, True), ++n;
    // Motif wraps words only when there is no horizontal scroll bar, so this setting and
    // XmNwordWrap belong together.
    XtSetArg(args[n], XmNscrollHorizontal, False), ++n;
    XtSetArg(args[n], XmNscrollVertical, True), ++n;
    d->text = XmCreateScrolledText(d->dialog, const_cast<char*>("noteEditorText"), args, n);
    XtManageChild(d->text);
}

// Writes to the cursor cell of the active view as it stands when the dialog is answered. Without
// an active view there is no such cell, and nothing is stored.
void store_note(WorkbookWindow* window, CellNoteDialog* d) {
    SheetView* view = window->active_view;
    if (!view) return;
    const std::string text = widget_text(d->text);
    RangeRef cell;
    make_cell_range(&cell, view->sheet, view->cursor_row, view->cursor_column, 0);
    run_format_command(window->workbook, cell, [&] {
        set_note(window->workbook, view->sheet, view->cursor_row, view->cursor_column, text.c_str(), 1);
    });
    show_sheet_in_view(view, view->sheet);
}

}  // namespace

void open_cell_color_dialog(WorkbookWindow* window) {
    if (!window) return;
    auto* d = dialog_of<CellColorDialog>(window, DIALOG_CELL_COLOR);
    if (!d) {
        build_color_dialog(window);
        // The build function returns nothing, so the new record is fetched from the slot it
        // filled.
        d = dialog_of<CellColorDialog>(window, DIALOG_CELL_COLOR);
    }
    // Zeroed first, so that an attribute source_cell_attributes does not set shows as Default.
    CellAttributes a{};
    source_cell_attributes(window, &a);
    set_color_menu(&d->foreground, a.foreground);
    set_color_menu(&d->background, a.background);
    set_color_menu(&d->pattern_color, a.pattern_color);
    set_pattern_menu(&d->pattern, a.pattern);
    XtManageChild(d->dialog);
}

// The client data must be the window that owns the dialog, since the record is looked up in its
// slots.
void cell_color_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, dialog_of<CellColorDialog>(window, DIALOG_CELL_COLOR), call_data, store_colors, "Cell Color Dialog");
}

void open_cell_border_dialog(WorkbookWindow* window) {
    if (!window) return;
    auto* d = dialog_of<CellBorderDialog>(window, DIALOG_CELL_BORDER);
    if (!d) {
        build_border_dialog(window);
        d = dialog_of<CellBorderDialog>(window, DIALOG_CELL_BORDER);
    }
    CellAttributes a{};
    source_cell_attributes(window, &a);
    // The outline is not an attribute of a cell, so there is nothing to fill it from. It starts on
    // Default at each opening, and store_borders then leaves it out unless the user picks a style.
    set_color_menu(&d->color[0], 0);
    set_line_style_menu(&d->style[0], 0);
    const int colors[BORDER_SIDES] = {a.top_border_color, a.left_border_color, a.right_border_color,
                                      a.bottom_border_color};
    const int styles[BORDER_SIDES] = {a.top_border_style, a.left_border_style, a.right_border_style,
                                      a.bottom_border_style};
    for (int side = 0; side < BORDER_SIDES; ++side) {
        set_color_menu(&d->color[side + 1], colors[side]);
        set_line_style_menu(&d->style[side + 1], styles[side]);
    }
    XtManageChild(d->dialog);
}

void cell_border_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, dialog_of<CellBorderDialog>(window, DIALOG_CELL_BORDER), call_data, store_borders, "Cell Border Dialog");
}

void open_cell_note_dialog(WorkbookWindow* window) {
    // The note belongs to the cursor cell, so an active view is required here, unlike for the
    // other two dialogs.
    if (!window || !window->active_view) return;
    auto* d = dialog_of<CellNoteDialog>(window, DIALOG_NOTE_EDITOR);
    if (!d) {
        build_note_dialog(window);
        d = dialog_of<CellNoteDialog>(window, DIALOG_NOTE_EDITOR);
    }
    const SheetView* view = window->active_view;
    const CellNote* note = find_note(window->workbook, view->sheet, view->cursor_row, view->cursor_column);
    // A cell without a note sets an empty text; otherwise the field would still show the text of
    // the cell it was last opened on.
    set_widget_text(d->text, note && note->text ? note->text : "");
    XtManageChild(d->dialog);
}

void cell_note_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, dialog_of<CellNoteDialog>(window, DIALOG_NOTE_EDITOR), call_data, store_note, "Cell Note Dialog");
}
