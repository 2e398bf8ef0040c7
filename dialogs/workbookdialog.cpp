/*
 * Runs two dialogs, one for the defaults of a workbook and one for the attributes of the active
 * sheet. Both follow the same path: build once into a window slot, fill from the model on each
 * opening, show, then store on OK or Apply. Menus work by position, so the name lists, the button
 * arrays and the tables that turn an entry into a model value must keep the same order. Storing
 * workbook defaults also recalculates when text comparison changes, then lays out and repaints;
 * storing sheet attributes only redraws the views of that sheet.
 */
#include "dialogs/workbookdialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialogs/helpbrowser.h"
#include "dialogs/settings_dialog_parts.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/wb_options.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/view.h"

namespace {

// Shared by the Help buttons of both dialogs.
constexpr char HELP_TOPIC[] = "Sheet Defaults Dialog";

// The largest default sizes, in hundredths, as the column width and row
// height dialogs take them.
constexpr int MAX_DEFAULT_COLUMN_WIDTH = 25500;
// The fields show hundredths as decimals, so the limits read as 255.00 for a width and 20.00 for a
// height.
constexpr int MAX_DEFAULT_ROW_HEIGHT = 2000;
// The smallest row in pixels.
constexpr int MIN_ROW_PIXELS = 6;

// The AutoMoveDirection of each entry of the Move On Entry menu.
constexpr int AUTO_MOVE_OF_ENTRY[AUTO_MOVE_CHOICES] = {AUTO_MOVE_OFF, AUTO_MOVE_UP, AUTO_MOVE_DOWN, AUTO_MOVE_LEFT,
                                                       AUTO_MOVE_RIGHT};

// Accepts a null window, so a callback has to test only the returned record.
WorkbookDefaultsDialog* workbook_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<WorkbookDefaultsDialog*>(window->dialogs[DIALOG_WORKBOOK_DEFAULTS]) : nullptr;
}

SheetDefaultsDialog* sheet_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<SheetDefaultsDialog*>(window->dialogs[DIALOG_SHEET_DEFAULTS]) : nullptr;
}

// ---- form layout ----

void attach_top_left(Widget child) {
    XtVaSetValues(child, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
}

// Also ties the child to the form's left edge. The widget above must exist here; a child without
// one goes through attach_top_left.
void attach_below(Widget child, Widget above, int offset = 0) {
    XtVaSetValues(child, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, offset,
                  XmNleftAttachment, XmATTACH_FORM, nullptr);
}

Widget create_form(Widget parent, const char* name) {
    return XtVaCreateManagedWidget(name, xmFormWidgetClass, parent, nullptr);
}

// A form <stem>Form holding the label <stem>Label and, right of it, the
// text field <stem>Text of 8 columns, which is returned.
Widget create_size_field(Widget parent, const char* form_name, const char* label_name, const char* text_name) {
    // Only the text field is returned, but a neighbour has to be attached to the form around it.
    // Callers get that form with XtParent, so the field must stay its direct child.
    Widget form = create_form(parent, form_name);
    attach_top_left(form);
    Widget label = XtVaCreateManagedWidget(label_name, xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                           nullptr);
    return XtVaCreateManagedWidget(text_name, xmTextFieldWidgetClass, form, XmNcolumns, 8, XmNtopAttachment,
                                   XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label,
                                   nullptr);
}

// Toggles stacked under the widget, the first offset pixels lower; returns the last.
Widget stack_toggles(Widget parent, Widget above, int offset, const char* const* names, Widget* const* toggles,
                     int count) {
    // The toggles array holds the addresses of record fields, so each new widget lands straight in
    // the record. Names and addresses are paired by index.
    for (int i = 0; i < count; ++i) {
        *toggles[i] = create_toggle_gadget(parent, names[i], nullptr, nullptr);
        attach_below(*toggles[i], above, i == 0 ? offset : 0);
        above = *toggles[i];
    }
    return above;
}

void build_workbook_defaults_dialog(WorkbookWindow* window) {
    auto* d = static_cast<WorkbookDefaultsDialog*>(QLcalloc(1, sizeof(WorkbookDefaultsDialog)));
    // create_settings_dialog fills neither the slot nor the record's first field, so both are done
    // here.
    window->dialogs[DIALOG_WORKBOOK_DEFAULTS] = d;
    d->dialog = create_settings_dialog(window, "workbookDefaultsDialog", workbook_defaults_callback, d);
    Widget form = create_form(d->dialog, "sdefForm");
    // This form wraps both columns. The menus that follow hang under it and so stay clear of
    // whichever column is taller.
    Widget top = create_form(form, "topForm");
    attach_top_left(top);
    Widget left = create_form(top, "leftForm");
    attach_top_left(left);
    Widget right = create_form(top, "rightForm");
    XtVaSetValues(right, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, left,
                  XmNleftOffset, 15, nullptr);

    // Left: the width, the grid colour, four toggles.
    d->column_width = create_size_field(left, "columnWidthForm", "columnWidthLabel", "columnWidthText");
    build_color_menu(window, &d->grid_color, left, 0, "gridColor", nullptr, nullptr);
    // Attached to the parent form because the text field itself isn't a sibling of the menu.
    attach_below(d->grid_color.option_menu, XtParent(d->column_width));
    static const char* const left_toggles[4] = {"sdefGridB", "sdefPrintGridB", "sdefPrintSheetB", "sdefBlankB"};
    Widget* const left_fields[4] = {&d->grid, &d->print_grid, &d->print_sheets, &d->trailing_blanks};
    stack_toggles(left, d->grid_color.option_menu, 5, left_toggles, left_fields, 4);

    // Right: the height, the move on entry, two toggles, the protection.
    d->row_height = create_size_field(right, "rowHeightForm", "rowHeightLabel", "rowHeightText");
    // Same order as AUTO_MOVE_OF_ENTRY, which turns the position in this menu into the stored
    // direction.
    static const char* const moves[AUTO_MOVE_CHOICES] = {"automOffB", "automUpB", "automDownB", "automLeftB",
                                                         "automRightB"};
    d->auto_move_menu = create_choice_menu(right, "autom", moves, AUTO_MOVE_CHOICES, d->auto_move_buttons);
    attach_below(d->auto_move_menu, XtParent(d->row_height));
    static const char* const right_toggles[2] = {"sdefOverlayB", "sdefPrintOverlayB"};
    Widget* const right_fields[2] = {&d->overlays, &d->print_overlays};
    Widget last = stack_toggles(right, d->auto_move_menu, 5, right_toggles, right_fields, 2);
    // No table stands between this menu and the model: the position of the entry, 0 to 3, is the
    // protection level that is stored.
    static const char* const levels[PROTECTION_CHOICES] = {"protOffB", "protWarnB", "protClearB", "protReorderB"};
    d->protection_menu = create_choice_menu(right, "sdefProt", levels, PROTECTION_CHOICES, d->protection_buttons);
    attach_below(d->protection_menu, last);

    // Below both: sheet naming and the text comparison orders.
    static const char* const namings[SHEET_NAMING_CHOICES] = {"sheetNameAlphabeticB", "sheetNameNumericB"};
    d->sheet_name_menu = create_choice_menu(form, "sheetName", namings, SHEET_NAMING_CHOICES, d->sheet_name_buttons);
    attach_below(d->sheet_name_menu, top);
    build_case_order_menu(&d->case_order, form, "caseOrder", nullptr, nullptr);
    attach_below(d->case_order.option_menu, d->sheet_name_menu);
    build_accent_order_menu(&d->accent_order, form, "accentOrder", nullptr, nullptr);
    attach_below(d->accent_order.option_menu, d->case_order.option_menu);
}

// The size in hundredths as "%.2f", the insertion point at the end.
void show_size(Widget field, int hundredths) {
    // 1050 is shown as 10.50. The longest int gives 12 characters, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", hundredths / 100.0);
    XmTextFieldSetString(field, text);
    XmTextFieldSetInsertionPosition(field, XmTextFieldGetLastPosition(field));
}

enum class SizeText { EMPTY, NUMBER, NOT_FINITE };

// A size field read as hundredths, cut toward zero: text that is no number
// and negative numbers give 0; a number too large for an int gives INT_MAX
// (above every limit). NaN and infinities are no size at all.
SizeText read_size(Widget field, int* hundredths) {
    // Motif hands out a copy that the caller must free. Both ways out do so, and XtFree accepts
    // null.
    char* text = XmTextFieldGetString(field);
    if (!text || !*text) {
        XtFree(text);
        return SizeText::EMPTY;
    }
    // strtod stops at the first character that doesn't fit, so "12.5 cm" gives 1250 and "abc"
    // gives 0.
    const double value = std::strtod(text, nullptr) * 100.0;
    XtFree(text);
    // The test is on the product: 1e308 is a finite number, but a hundred times that is infinite
    // and counts as no size.
    if (!std::isfinite(value)) return SizeText::NOT_FINITE;
    // The bounds are tested before the cast, because converting a double outside the range of int
    // is undefined.
    if (value <= 0) *hundredths = 0;
    else if (value >= static_cast<double>(INT_MAX)) *hundredths = INT_MAX;
    else *hundredths = static_cast<int>(value);
    return SizeText::NUMBER;
}

// Describes one size field, so that width and height can share apply_size. The limit and the
// current value are in hundredths, min_pixels is in screen pixels, and the two conversions lead
// from one unit to the other.
struct SizeRule {
    Widget field;
    int (*to_pixels)(const WorkbookWindow*, int);
    int (*from_pixels)(const WorkbookWindow*, int);
    int min_pixels;
    int limit;
    // Read when the rule is made, before anything is stored, so it is still the old default when
    // the new size is compared with it.
    int current;
    void (*store)(int, int);
    // The message number reported when the size isn't accepted.
    int refusal;
};

// One default size from its field: raised to the smallest size, stored when
// within 1..limit or equal to the current default, else refused. Returns
// false after a refusal; *changed tells that a different size was stored.
bool apply_size(WorkbookWindow* window, const SizeRule& rule, bool* changed) {
    int size = 0;
    const SizeText read = read_size(rule.field, &size);
    // An empty field means no change and counts as accepted.
    if (read == SizeText::EMPTY) return true;
    if (read == SizeText::NUMBER) {
        // The smallest size is defined in pixels, so the comparison is made there and the result
        // turned back into hundredths. A row height typed as 0 or -3 reads as 0 and, if that comes
        // out under 6 pixels, becomes the height that matches 6 pixels.
        if (rule.to_pixels(window, size) < rule.min_pixels) size = rule.from_pixels(window, rule.min_pixels);
        // For a width, 256 reads as 25600 and is refused, being above 25500, unless it already is
        // the default. That exception lets a user press OK on a value that the dialog itself
        // filled in.
        if (size == rule.current || (size >= 1 && size <= rule.limit)) {
            // The flag is only raised, never lowered, so the width and height calls can share one
            // variable.
            if (size != rule.current) *changed = true;
            rule.store(window->workbook, size);
            return true;
        }
    }
    // Reached by a size out of range and by text that gives no finite number.
    report_error(window->workbook, 50, REPORT_DIALOG, "", rule.refusal, "");
    return false;
}

// OK and Apply: every setting stored; false when a size was refused.
bool store_workbook_defaults(WorkbookWindow* window) {
    // The record isn't tested here, so callers must have found the dialog first, as
    // workbook_defaults_callback does.
    WorkbookDefaultsDialog* d = workbook_dialog_of(window);
    const int workbook = window->workbook;
    Workbook* book = workbook_by_number(workbook);
    // Without a workbook there is nothing to refuse, so the answer lets OK close the dialog.
    if (!book) return true;
    bool relayout = false, recalculate = false;

    // 1-2. The default sizes.
    const SizeRule width = {d->column_width, column_width_to_pixels, pixels_to_column_width, window->zero_width,
                            MAX_DEFAULT_COLUMN_WIDTH, default_column_width(workbook), set_default_column_width,
                            BAD_COLUMN_WIDTH};
    const SizeRule height = {d->row_height, row_height_to_pixels, pixels_to_row_height, MIN_ROW_PIXELS,
                             MAX_DEFAULT_ROW_HEIGHT, default_row_height(workbook), set_default_row_height,
                             BAD_ROW_HEIGHT};
    // Each size is applied on its own and the answers are joined at the end. A refused width
    // therefore stops neither the height nor the settings below from being stored.
    const bool width_ok = apply_size(window, width, &relayout);
    const bool height_ok = apply_size(window, height, &relayout);

    // 3-5.
    set_auto_move(workbook,
                  AUTO_MOVE_OF_ENTRY[choice_menu_index(d->auto_move_menu, d->auto_move_buttons, AUTO_MOVE_CHOICES, 0)]);
    // The second entry is stored as 2 and anything else as 1; fill_workbook_defaults_dialog makes
    // the reverse step.
    book->sheet_naming =
        choice_menu_index(d->sheet_name_menu, d->sheet_name_buttons, SHEET_NAMING_CHOICES, 0) == 1 ? 2 : 1;
    set_grid_display(workbook, toggle_state(d->grid));
    set_print_grid(workbook, toggle_state(d->print_grid));
    set_grid_color(workbook, color_menu_choice(&d->grid_color, option_menu_choice(d->grid_color.option_menu)));
    set_print_sheets(workbook, toggle_state(d->print_sheets));
    set_display_overlays(workbook, toggle_state(d->overlays));
    set_print_overlays(workbook, toggle_state(d->print_overlays));
    set_protection_level(workbook,
                         choice_menu_index(d->protection_menu, d->protection_buttons, PROTECTION_CHOICES, 0));

    // 6. Trailing blanks, kept in the file.
    const int blanks = toggle_state(d->trailing_blanks);
    // Compared first, so that pressing Apply without a change here neither marks the workbook as
    // modified nor asks for a recalculation.
    if (blanks != book->compare_trailing_blanks) {
        book->compare_trailing_blanks = blanks;
        book->modified = 1;
        recalculate = true;
    }

    // 7. The orders of text comparison and the collation table they make.
    int cases = case_order_menu_choice(d->case_order, option_menu_choice(d->case_order.option_menu));
    int accents = accent_order_menu_choice(d->accent_order, option_menu_choice(d->accent_order.option_menu));
    // A menu without a choice keeps the current order, and the comparison below then sees no
    // change from it.
    if (cases < 0) cases = case_order(workbook);
    if (accents < 0) accents = accent_order(workbook);
    if (cases != case_order(workbook) || accents != accent_order(workbook)) {
        set_case_order(workbook, cases);
        set_accent_order(workbook, accents);
        // Built only after both orders are settled. The accent order comes before the case order
        // in this call, the reverse of the order used in the lines above.
        build_collation_table(book->collation, accents, cases);
        recalculate = true;
    }

    // 8. Text comparisons anywhere may now give other results.
    if (recalculate) {
        RangeRef all;
        // Sheets and rows count from 1 but columns from 0, hence MAX_COLUMNS - 1 as the last
        // column.
        make_range(&all, 1, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1, 0);
        // Cells that compare text haven't changed themselves, so the whole workbook is entered as
        // changed before the recalculation is started.
        add_changed_range(workbook, all);
        recalc_workbook(workbook);
    }
    // 9-10.
    if (relayout) layout_window_views(window);
    // From here on the steps run even after a refused size, because the other settings have been
    // stored by then. The repaint comes last, so that it draws with the new layout.
    update_spill_over(workbook);
    layout_window_rows(window);
    layout_window_columns(window);
    repaint_workbook(workbook);
    return width_ok && height_ok;
}

// ---- sheet attributes ----

void build_sheet_defaults_dialog(WorkbookWindow* window) {
    auto* d = static_cast<SheetDefaultsDialog*>(QLcalloc(1, sizeof(SheetDefaultsDialog)));
    window->dialogs[DIALOG_SHEET_DEFAULTS] = d;
    d->dialog = create_settings_dialog(window, "sheetDefaultsDialog", sheet_defaults_callback, d);
    Widget row = XtVaCreateManagedWidget("sdefForm", xmRowColumnWidgetClass, d->dialog, XmNorientation,
                                         XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 1, nullptr);
    // The row and its two columns share one widget name, so a resource given for that name alone
    // reaches all three.
    Widget display = create_form(row, "sdefForm");
    Widget print = create_form(row, "sdefForm");
    build_color_menu(window, &d->grid_color, display, 1, "gridColor", nullptr, nullptr);
    attach_top_left(d->grid_color.option_menu);
    // Paired by index with SHEET_SWITCH_OF_MENU; a change of order here needs the same change
    // there.
    static const char* const stems[SHEET_SWITCH_MENUS] = {"displayGrid", "displayOverlays", "printSheet",
                                                          "printGrid", "printOverlays"};
    // The lowest widget so far in each column. The print column starts empty, so its first menu
    // goes to the top of its form.
    Widget above[2] = {d->grid_color.option_menu, nullptr};
    for (int i = 0; i < SHEET_SWITCH_MENUS; ++i) {
        char names[3][WIDGET_NAME_BUFFER_SIZE];
        // For displayGrid the three entries are displayGridDefaultB, displayGridOffB and
        // displayGridOnB. Their order has to agree with the SWITCH_ENTRY constants, which index
        // the same buttons when the dialog is filled.
        std::snprintf(names[0], sizeof names[0], "%sDefaultB", stems[i]);
        std::snprintf(names[1], sizeof names[1], "%sOffB", stems[i]);
        std::snprintf(names[2], sizeof names[2], "%sOnB", stems[i]);
        const char* const entries[3] = {names[0], names[1], names[2]};
        // The first two menus are about display, the other three about printing.
        const int column = i < 2 ? 0 : 1;
        d->switch_menus[i] = create_choice_menu(column == 0 ? display : print, stems[i], entries, 3,
                                                d->switch_buttons[i]);
        if (above[column]) attach_below(d->switch_menus[i], above[column]);
        else attach_top_left(d->switch_menus[i]);
        above[column] = d->switch_menus[i];
    }
}

void store_sheet_defaults(WorkbookWindow* window) {
    SheetDefaultsDialog* d = sheet_dialog_of(window);
    const int workbook = window->workbook;
    // Looked up when OK or Apply arrives, and used for all the settings below.
    const int sheet = active_sheet(window);
    set_sheet_grid_color(workbook, sheet, color_menu_choice(&d->grid_color, option_menu_choice(d->grid_color.option_menu)));
    for (int i = 0; i < SHEET_SWITCH_MENUS; ++i) {
        // If none of the three buttons is shown, the sheet is set to follow the workbook.
        const int entry = choice_menu_index(d->switch_menus[i], d->switch_buttons[i], 3, SWITCH_ENTRY_DEFAULT);
        const int value = entry == SWITCH_ENTRY_ON    ? SHEET_OPTION_ON
                          : entry == SWITCH_ENTRY_OFF ? SHEET_OPTION_OFF
                                                      : SHEET_OPTION_WORKBOOK;
        set_sheet_switch(workbook, sheet, SHEET_SWITCH_OF_MENU[i], value);
    }
    // The list may hold null entries. Views on other sheets are passed over, because these
    // attributes belong to one sheet.
    for (SheetView* view : window->views)
        if (view && view->sheet == sheet) redraw_view(view);
}

}  // namespace

// Entry i is the model's switch for menu i, used both to store and to fill: entry 2, for example,
// joins the printSheet menu to SHEET_PRINT.
const int SHEET_SWITCH_OF_MENU[SHEET_SWITCH_MENUS] = {SHEET_DISPLAY_GRID, SHEET_DISPLAY_OVERLAYS, SHEET_PRINT,
                                                      SHEET_PRINT_GRID, SHEET_PRINT_OVERLAYS};

// ---- workbook defaults ----

void workbookDefaultsDialog(WorkbookWindow* window) {
    if (!window) return;
    // The builder returns nothing and leaves the record in the slot, which is why it is looked up
    // again below. Filling comes before managing, so the dialog appears with current values.
    if (!workbook_dialog_of(window)) build_workbook_defaults_dialog(window);
    fill_workbook_defaults_dialog(window);
    XtManageChild(workbook_dialog_of(window)->dialog);
}

void fill_workbook_defaults_dialog(WorkbookWindow* window) {
    WorkbookDefaultsDialog* d = workbook_dialog_of(window);
    // A missing dialog also gives a null workbook, so the one test below covers both cases.
    const Workbook* book = d ? workbook_by_number(window->workbook) : nullptr;
    if (!book) return;
    const int workbook = window->workbook;
    // 1.
    show_size(d->column_width, default_column_width(workbook));
    show_size(d->row_height, default_row_height(workbook));
    // 2.
    int move = 0;
    // The table is searched backwards from value to position: AUTO_MOVE_LEFT gives entry 3. A
    // direction that isn't in the table leaves entry 0, Off.
    for (int i = 0; i < AUTO_MOVE_CHOICES; ++i)
        if (AUTO_MOVE_OF_ENTRY[i] == auto_move(workbook)) move = i;
    set_option_menu_choice(d->auto_move_menu, d->auto_move_buttons[move]);
    // 3.
    set_option_menu_choice(d->sheet_name_menu, d->sheet_name_buttons[book->sheet_naming == 2 ? 1 : 0]);
    // 4.
    set_toggle_state(d->grid, grid_display(workbook));
    set_toggle_state(d->print_grid, print_grid(workbook));
    set_toggle_state(d->print_sheets, book->print_sheets);
    set_toggle_state(d->print_overlays, print_overlays(workbook));
    set_toggle_state(d->overlays, display_overlays(workbook));
    set_toggle_state(d->trailing_blanks, book->compare_trailing_blanks);
    set_color_menu(&d->grid_color, grid_color(workbook));
    // 5.
    const int level = protection_level(workbook);
    // A level outside 1 to 3 is shown as the first entry, so a strange value can't index past the
    // buttons.
    set_option_menu_choice(d->protection_menu, d->protection_buttons[level >= 1 && level <= 3 ? level : 0]);
    // 6.
    set_case_order_menu(d->case_order.option_menu, d->case_order, case_order(workbook));
    set_accent_order_menu(d->accent_order.option_menu, d->accent_order, accent_order(workbook));
}

void workbook_defaults_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    WorkbookDefaultsDialog* d = workbook_dialog_of(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            // A refused size keeps the dialog up with the text as typed.
            if (store_workbook_defaults(window)) XtUnmanageChild(d->dialog);
            break;
        case XmCR_APPLY:
            store_workbook_defaults(window);
            // Filling again shows what the model now holds: a stored width of 1250 appears as
            // 12.50, and text that was refused gives way to the current default.
            fill_workbook_defaults_dialog(window);
            break;
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, HELP_TOPIC); break;
        default: break;
    }
}

// ---- sheet attributes ----

void sheetDefaultsDialog(WorkbookWindow* window) {
    if (!window) return;
    if (!sheet_dialog_of(window)) build_sheet_defaults_dialog(window);
    // Filled on each opening, because the active sheet may be another one than last time.
    fill_sheet_defaults_dialog(window);
    XtManageChild(sheet_dialog_of(window)->dialog);
}

void fill_sheet_defaults_dialog(WorkbookWindow* window) {
    SheetDefaultsDialog* d = sheet_dialog_of(window);
    const Workbook* book = d ? workbook_by_number(window->workbook) : nullptr;
    if (!book) return;
    const int sheet = active_sheet(window);
    int own_color = 0;
    // The sheet's own grid colour sits above the two lowest bits of options1, so a value of 13
    // gives colour 3. Sheets count from 1 and the array from 0; a sheet beyond sheet_count has no
    // entry to read and keeps colour 0.
    if (sheet <= book->sheet_count) own_color = book->sheets[sheet - 1].options1 >> 2;
    set_color_menu(&d->grid_color, own_color);
    for (int i = 0; i < SHEET_SWITCH_MENUS; ++i) {
        const int value = sheet_switch(window->workbook, sheet, SHEET_SWITCH_OF_MENU[i]);
        // The reverse of the mapping in store_sheet_defaults. Any value other than on or off is
        // shown as the Default entry.
        const int entry = value == SHEET_OPTION_ON    ? SWITCH_ENTRY_ON
                          : value == SHEET_OPTION_OFF ? SWITCH_ENTRY_OFF
                                                      : SWITCH_ENTRY_DEFAULT;
        set_option_menu_choice(d->switch_menus[i], d->switch_buttons[i][entry]);
    }
}

void sheet_defaults_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SheetDefaultsDialog* d = sheet_dialog_of(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            // Nothing in this dialog can be refused, so OK closes it without testing a result.
            store_sheet_defaults(window);
            XtUnmanageChild(d->dialog);
            break;
        case XmCR_APPLY:
            store_sheet_defaults(window);
            fill_sheet_defaults_dialog(window);
            break;
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, HELP_TOPIC); break;
        default: break;
    }
}

void workbook_defaults_entry(Widget, XtPointer client_data, XtPointer) {
    workbookDefaultsDialog(static_cast<WorkbookWindow*>(client_data));
}

void sheet_defaults_entry(Widget, XtPointer client_data, XtPointer) {
    sheetDefaultsDialog(static_cast<WorkbookWindow*>(client_data));
}
