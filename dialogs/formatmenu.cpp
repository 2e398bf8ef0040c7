/*
 * Builds one set of Format entries for two places, the menu bar's pulldown and a view's popup, and
 * turns a pressed attribute entry into a change of the cells. Both builders allocate a zeroed
 * record, give it a pane and pass it to add_format_entries, which keeps the new widgets in the
 * record. Attribute entries carry that record as client data, and format_choice_callback finds the
 * pressed widget among the kept ones to learn the attribute and its code. Code, setters and mask
 * then go to apply_attribute. Column, row and dialog entries bypass this path and carry the window
 * instead.
 */
#include "dialogs/formatmenu.h"

#include <Xm/RowColumn.h>

#include "dialogs/colordialog.h"
#include "dialogs/editmenu.h"
#include "dialogs/formatdialog.h"
#include "dialogs/menus.h"
#include "dialogs/prompts.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/settings.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/toolbar.h"
#include "window/view.h"

namespace {

// Upper limit of the span stored in a cell; a cell further than this from the range's last column
// gets exactly this value.
constexpr int MAX_SPAN = 4095;

// One attribute cascade: its setters and mask.
struct AttributeKind {
    DefaultSetter set_default;
    RangeSetter set_range;
    int mask;
};

// format_choice_callback points at these objects and compares addresses (kind == &JUSTIFICATION),
// so each attribute needs its single object; a copy would not compare equal.
const AttributeKind FONT_FAMILY = {set_default_font_family, set_range_font_family, ATTR_FONT_FAMILY};
const AttributeKind FONT_SIZE = {set_default_font_size, set_range_font_size, ATTR_FONT_SIZE};
const AttributeKind FONT_STYLE = {set_default_font_style, set_range_font_style, ATTR_FONT_STYLE};
const AttributeKind UNDERLINE = {set_default_underline, set_range_underline, ATTR_UNDERLINE};
const AttributeKind STRIKETHROUGH = {set_default_strikethrough, set_range_strikethrough, ATTR_STRIKETHROUGH};
const AttributeKind JUSTIFICATION = {set_default_justification, set_range_justification, ATTR_JUSTIFICATION};
const AttributeKind VERTICAL = {set_default_vertical_justification, set_range_vertical_justification,
                                ATTR_VERTICAL_JUSTIFICATION};
const AttributeKind ORIENTATION = {set_default_orientation, set_range_orientation, ATTR_ORIENTATION};
const AttributeKind WRAP = {set_default_wrap, set_range_wrap, ATTR_WRAP};

// Centre across the selection: every cell of the range (format-only cells
// aside) gets justification 5 and the span to the range's last column.
void set_centre_across_spans(WorkbookWindow* window, const RangeRef& range) {
    RangeIterator it;
    init_range_iterator(window->workbook, range.row1, range.row2, range_columns_word(range),
                        range_sheets_word(range), &it, 15);
    while (CellRecord* cell = next_range_cell(&it)) {
        CellAttributes a{};
        // The record starts from the cell's own attributes, so that only justification and span
        // differ when it is packed again.
        unpack_cell_attributes(cell, &a);
        a.justification = JUSTIFY_CENTER_ACROSS;
        // The span counts the columns right of the cell up to the range's end: for a range over
        // columns 2 to 6 the cell in column 3 gets 3 and the one in column 6 gets 0. The cast
        // keeps the subtraction signed, which the test for a negative span needs.
        const int span = range.col2 - static_cast<int>(cell->column);
        // Limits the span to 0..MAX_SPAN: a distance of 5000 columns is stored as 4095.
        a.span = span < 0 ? 0 : span > MAX_SPAN ? MAX_SPAN : span;
        // The span travels under the justification mask; it has no mask of its own here.
        pack_cell_attributes(window->workbook, cell, &a, ATTR_JUSTIFICATION);
    }
}

// Returns the new pulldown for the caller to fill; the button that opens it goes to *cascade.
Widget cascade_pane(Widget pane, Widget* cascade, const char* stem) { return create_cascade_menu(pane, cascade, stem); }

// Sub-entries of a fixed cascade, codes 0.. in order.
void add_choices(Widget pane, Widget* slots, const char* const* names, int count, FormatMenuRecord* record) {
    // The position in names becomes the attribute code, because index_of later turns the slot back
    // into its index. The third underline name, "underlineOnB", sits in slot 2 and so applies code
    // 2; reordering a name list changes what its entries do.
    for (int i = 0; i < count; ++i) slots[i] = create_push_gadget(pane, names[i], format_choice_callback, record);
}

void cell_format_entry(Widget, XtPointer client_data, XtPointer) {
    // Source 1 stands for this menu command and shows the source cell's format; 0 would take over
    // what the tool bar's menus show.
    open_format_dialog(static_cast<WorkbookWindow*>(client_data), 1);
}
void cell_color_entry(Widget, XtPointer client_data, XtPointer) {
    open_cell_color_dialog(static_cast<WorkbookWindow*>(client_data));
}
void cell_border_entry(Widget, XtPointer client_data, XtPointer) {
    open_cell_border_dialog(static_cast<WorkbookWindow*>(client_data));
}
void cell_note_entry(Widget, XtPointer client_data, XtPointer) {
    open_cell_note_dialog(static_cast<WorkbookWindow*>(client_data));
}

// The index found is the attribute code itself. The -1 for a widget that is not in the list lets
// format_choice_callback try its next list.
int index_of(const Widget* slots, int count, Widget widget) {
    for (int i = 0; i < count; ++i)
        if (slots[i] == widget) return i;
    return -1;
}

}  // namespace

FormatMenuRecord* build_format_menu(WorkbookWindow* window) {
    // The zeroed record leaves edit_popup null, which marks the menu bar's record.
    auto* record = static_cast<FormatMenuRecord*>(QLcalloc(1, sizeof(FormatMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "format");
    // The pane must be in the record by now, since add_format_entries reads it from there.
    add_format_entries(window, record);
    return record;
}

FormatPopupRecord* build_format_popup(SheetView* view) {
    // A view without a pane or a window gets no popup, and the caller gets null.
    if (!view || !view->main_pane.widget || !view->window) return nullptr;
    auto* record = static_cast<FormatPopupRecord*>(QLcalloc(1, sizeof(FormatPopupRecord)));
    record->window = view->window;
    // With the popupMenu setting off, neither button 3 nor the menu key
    // posts it.
    Arg args[1];
    Cardinal n = 0;
    // With the setting on, n stays 0 and nothing is read from the unset args.
    if (!settings_record()->popupMenu) XtSetArg(args[n], XmNpopupEnabled, XmPOPUP_DISABLED), ++n;
    record->pane = XmCreatePopupMenu(view->main_pane.widget, const_cast<char*>("formatPU"), args, n);
    // Entries stand in the order they are created, so the range block has to be added before the
    // Format entries.
    record->edit_popup = add_edit_popup_entries(view->window, record->pane);
    add_format_entries(view->window, record);
    return record;
}

// Frees memory only and leaves the widgets alone. The attribute entries hold this record as client
// data, so none of them may be pressed afterwards. Null is accepted.
void free_format_popup(FormatPopupRecord* popup) {
    if (!popup) return;
    // Goes first, because the pointer is read out of the popup record.
    QLfree(popup->edit_popup);
    QLfree(popup);
}

void add_format_entries(WorkbookWindow* window, FormatMenuRecord* record) {
    Widget pane = record->pane;
    // Names, commands and record slots run in parallel: index 2 joins "columnHideB",
    // hide_columns_callback and column_entries[2]. A change to one array needs the same change in
    // the other two, and likewise for the rows.
    static const char* const column_names[5] = {"columnWidthDefB", "columnWidthSnapB", "columnHideB", "columnUnhideB",
                                                "columnWidthDialB"};
    static const char* const row_names[5] = {"rowHeightDefB", "rowHeightSnapB", "rowHideB", "rowUnhideB",
                                             "rowHeightDialB"};
    static const XtCallbackProc column_commands[5] = {default_column_width_callback, snap_column_width_callback,
                                                      hide_columns_callback, unhide_columns_callback,
                                                      column_width_dialog_entry};
    static const XtCallbackProc row_commands[5] = {default_row_height_callback, snap_row_height_callback,
                                                   hide_rows_callback, unhide_rows_callback, row_height_dialog_entry};
    Widget columns = cascade_pane(pane, &record->columnWidthB, "columnWidth");
    for (int i = 0; i < 5; ++i)
        record->column_entries[i] = create_push_gadget(columns, column_names[i], column_commands[i], window);
    Widget rows = cascade_pane(pane, &record->rowHeightB, "rowHeight");
    for (int i = 0; i < 5; ++i)
        record->row_entries[i] = create_push_gadget(rows, row_names[i], row_commands[i], window);
    create_separator_gadget(pane);
    record->cellFormatB = create_push_gadget(pane, "cellFormatB", cell_format_entry, window);
    create_separator_gadget(pane);
    // The three font menus and the justification menu have builders of their own, which fill a
    // sub-record; the fixed cascades below go through add_choices.
    build_font_family_menu(&record->font_family, cascade_pane(pane, &record->fontFamilyB, "fontFamily"), 1,
                           format_choice_callback, record);
    build_font_style_menu(&record->font_style, cascade_pane(pane, &record->fontStyleB, "fontStyle"), 1,
                          format_choice_callback, record);
    build_font_size_menu(&record->font_size, cascade_pane(pane, &record->fontSizeB, "fontSize"), 1,
                         format_choice_callback, record);
    static const char* const underline_names[4] = {"underlineDefB", "underlineOffB", "underlineOnB",
                                                   "underlineDoubleB"};
    add_choices(cascade_pane(pane, &record->underlineB, "underline"), record->underline, underline_names, 4, record);
    static const char* const strike_names[3] = {"strikethruDefB", "strikethruOffB", "strikethruOnB"};
    add_choices(cascade_pane(pane, &record->strikethruB, "strikethru"), record->strikethru, strike_names, 3, record);
    create_separator_gadget(pane);
    build_justification_menu(&record->justification, cascade_pane(pane, &record->justB, "just"), 1,
                             format_choice_callback, record);
    static const char* const vertical_names[4] = {"vertJustDefB", "vertJustTopB", "vertJustBottomB",
                                                  "vertJustCenterB"};
    add_choices(cascade_pane(pane, &record->vertJustB, "vertJust"), record->vert_just, vertical_names, 4, record);
    static const char* const orientation_names[5] = {"orientationDefB", "orientationHorzB", "orientationVertB",
                                                     "orientationUpB", "orientationDownB"};
    add_choices(cascade_pane(pane, &record->orientationB, "orientation"), record->orientation, orientation_names, 5,
                record);
    static const char* const wrap_names[3] = {"wrapDefB", "wrapOffB", "wrapOnB"};
    add_choices(cascade_pane(pane, &record->wrapB, "wrap"), record->wrap, wrap_names, 3, record);
    create_separator_gadget(pane);
    record->cellColorB = create_push_gadget(pane, "cellColorB", cell_color_entry, window);
    record->cellBorderB = create_push_gadget(pane, "cellBorderB", cell_border_entry, window);
    record->cellNoteB = create_push_gadget(pane, "cellNoteB", cell_note_entry, window);
}

void format_choice_callback(Widget widget, XtPointer client_data, XtPointer) {
    // add_format_entries registers the record as a FormatMenuRecord pointer, for a popup too, so
    // this cast back from the untyped pointer names the same type.
    auto* record = static_cast<FormatMenuRecord*>(client_data);
    WorkbookWindow* window = record->window;
    const AttributeKind* kind = nullptr;
    int code = -1;
    Widget parent = XtParent(widget);
    // Justification and font style are recognised by the pane the entry sits in, and their own
    // functions then give the code. The other menus are searched widget by widget. Pressing
    // "wrapOnB" matches neither pane, fails six searches and is found at index 2 of wrap, giving
    // WRAP with code 2.
    if (parent == XtParent(record->justification.autoB)) {
        kind = &JUSTIFICATION;
        code = justification_menu_choice(record->justification, widget);
    } else if (parent == XtParent(record->font_style.normalB)) {
        kind = &FONT_STYLE;
        code = font_style_menu_choice(record->font_style, widget);
    } else if ((code = index_of(record->font_family.entries, FONT_FAMILY_CHOICES, widget)) >= 0) {
        kind = &FONT_FAMILY;
    } else if ((code = index_of(record->font_size.entries, FONT_SIZE_CHOICES, widget)) >= 0) {
        kind = &FONT_SIZE;
    } else if ((code = index_of(record->underline, 4, widget)) >= 0) {
        kind = &UNDERLINE;
    } else if ((code = index_of(record->strikethru, 3, widget)) >= 0) {
        kind = &STRIKETHROUGH;
    } else if ((code = index_of(record->vert_just, 4, widget)) >= 0) {
        kind = &VERTICAL;
    } else if ((code = index_of(record->orientation, 5, widget)) >= 0) {
        kind = &ORIENTATION;
    } else if ((code = index_of(record->wrap, 3, widget)) >= 0) {
        kind = &WRAP;
    }
    // For the two menus recognised by their pane, kind is set before the code is known, so both
    // have to be tested.
    if (!kind || code < 0) return;
    // Centring across needs a span that differs from cell to cell, which one code for the whole
    // range cannot express; for this choice alone a function that works cell by cell goes along.
    const bool across = kind == &JUSTIFICATION && code == JUSTIFY_CENTER_ACROSS;
    apply_attribute(window, code, kind->set_default, kind->set_range, kind->mask,
                    across ? set_centre_across_spans : nullptr);
}
