/*
 * Edits the defaults of a workbook, in one dialog for the general cell attributes and another for
 * the four borders. Both records live in slots of the window: opening a dialog builds it if
 * needed, fills it from the workbook's getters and shows it, and its callback hands answer_dialog
 * a store function that turns the shown entries back into values for the setters. The fill
 * functions are also called from the cell dialogs, after a change to the whole workbook, to keep
 * these dialogs in step. The border getter and setter tables and the two-column border layout are
 * shared with those dialogs too.
 */
#include "dialogs/defaultsdialog.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>

#include <cstdio>

#include "dialogs/helpbrowser.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "window/mainform.h"
#include "window/motif-util.h"

// Indexed by side: top, left, right, bottom. The setters below, the menu stems and the tables of
// the cell border dialog follow the same order, so one side number works for all of them.
const BorderDefaultGetter default_border_getters[BORDER_SIDES] = {default_top_border, default_left_border,
                                                                  default_right_border, default_bottom_border};
const BorderDefaultSetter default_border_setters[BORDER_SIDES] = {
    set_default_top_border, set_default_left_border, set_default_right_border, set_default_bottom_border};

namespace {

// Null for a null window or a dialog not built yet; the open function then builds it and the fill
// function does nothing.
CellDefaultsDialog* defaults_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<CellDefaultsDialog*>(window->dialogs[DIALOG_CELL_DEFAULTS]) : nullptr;
}

BorderDefaultsDialog* border_defaults_of(WorkbookWindow* window) {
    return window ? static_cast<BorderDefaultsDialog*>(window->dialogs[DIALOG_BORDER_DEFAULTS]) : nullptr;
}

// An option menu "<stem>OM" of push buttons without callbacks.
Widget add_small_menu(Widget parent, const char* stem, const char* const* names, int count, Widget* entries) {
    // The caller's array must have room for count widgets. An entry's place in names becomes its
    // index in that array, which shown_index later returns, so reordering the names changes the
    // values stored.
    Widget pulldown = nullptr;
    Widget menu = create_option_menu(parent, &pulldown, stem);
    for (int i = 0; i < count; ++i) entries[i] = create_push_gadget(pulldown, names[i], nullptr, nullptr);
    return menu;
}

// The entry shown by a small menu, as its index; -1 for none of them.
int shown_index(Widget menu, const Widget* entries, int count) {
    // The menu knows only which widget it shows, so the index is found by comparing that widget
    // with the saved entries.
    Widget shown = option_menu_choice(menu);
    for (int i = 0; i < count; ++i)
        if (entries[i] == shown) return i;
    // Callers must allow for -1: store_cell_defaults then skips the orientation, and its other
    // small menus fall to the last branch of their conditional.
    return -1;
}

void build_cell_defaults_dialog(WorkbookWindow* window) {
    auto* d = static_cast<CellDefaultsDialog*>(QLcalloc(1, sizeof(CellDefaultsDialog)));
    window->dialogs[DIALOG_CELL_DEFAULTS] = d;
    d->dialog = create_work_dialog(window, "cellDefaultsDialog", cell_defaults_callback);
    free_record_with_dialog(window, d->dialog);
    // In a horizontal RowColumn with XmPACK_COLUMN, XmNnumColumns counts rows and the children
    // fill row by row. The 18 menus thus stand two to a row in the order they are created: format
    // beside places, font family beside font style, and so on down to the two protection colours.
    Widget form = XtVaCreateManagedWidget("cdefForm", xmRowColumnWidgetClass, d->dialog, XmNorientation,
                                          XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 9, nullptr);
    d->form = form;
    // The with-default flag is 0 throughout this dialog: these menus set the defaults themselves,
    // so they have no Default entry to fall back on.
    build_number_format_menu(&d->format, form, "format", 0, nullptr, nullptr);
    build_places_menu(&d->places, form, "places", nullptr, nullptr);
    // One variable serves several menus in turn. Each create_option_menu call puts its new
    // pulldown here, and the menu's entries must be built before the next call replaces it.
    Widget pulldown = nullptr;
    d->fontFamilyOM = create_option_menu(form, &pulldown, "fontFamily");
    build_font_family_menu(&d->font_family, pulldown, 0, nullptr, nullptr);
    d->fontStyleOM = create_option_menu(form, &pulldown, "fontStyle");
    build_font_style_menu(&d->font_style, pulldown, 0, nullptr, nullptr);
    d->fontSizeOM = create_option_menu(form, &pulldown, "fontSize");
    build_font_size_menu(&d->font_size, pulldown, 0, nullptr, nullptr);
    // Entry i stands for the stored orientation i + 1, so orientationHorzB is 1 and
    // orientationDownB is 4.
    static const char* const orientation[4] = {"orientationHorzB", "orientationVertB", "orientationUpB",
                                               "orientationDownB"};
    d->orientationOM = add_small_menu(form, "orientation", orientation, 4, d->orientation);
    static const char* const underline[3] = {"underlineOffB", "underlineOnB", "underlineDoubleB"};
    d->underlineOM = add_small_menu(form, "underline", underline, 3, d->underline);
    static const char* const strikethru[2] = {"strikethruOffB", "strikethruOnB"};
    d->strikethruOM = add_small_menu(form, "strikethru", strikethru, 2, d->strikethru);
    d->justOM = create_option_menu(form, &pulldown, "just");
    build_justification_menu(&d->just, pulldown, 0, nullptr, nullptr);
    static const char* const vertical[3] = {"vertJustTopB", "vertJustBottomB", "vertJustCenterB"};
    d->vertJustOM = add_small_menu(form, "vertJust", vertical, 3, d->vert_just);
    static const char* const wrap[2] = {"wrapOffB", "wrapOnB"};
    d->wrapOM = add_small_menu(form, "wrap", wrap, 2, d->wrap);
    static const char* const protection[2] = {"dprotOffB", "dprotOnB"};
    d->dprotOM = add_small_menu(form, "dprot", protection, 2, d->dprot);
    build_color_menu(window, &d->cellfg, form, 0, "cellfg", nullptr, nullptr);
    build_color_menu(window, &d->cellbg, form, 0, "cellbg", nullptr, nullptr);
    build_color_menu(window, &d->cellfillfg, form, 0, "cellfillfg", nullptr, nullptr);
    build_pattern_menu(window, &d->cellfillpat, form, 0, "cellfillpat", nullptr, nullptr);
    build_color_menu(window, &d->protfg, form, 0, "protfg", nullptr, nullptr);
    build_color_menu(window, &d->protbg, form, 0, "protbg", nullptr, nullptr);
}

void store_cell_defaults(WorkbookWindow* window, CellDefaultsDialog* d) {
    const int workbook = window->workbook;
    // Every default is written, changed or not. That keeps the untouched ones because the menus
    // were filled with the current values when the dialog was opened.
    set_default_format(workbook, number_format_menu_choice(d->format, option_menu_choice(d->format.option_menu)),
                       places_menu_choice(d->places, option_menu_choice(d->places.option_menu)));
    set_default_font_family(workbook, font_family_menu_choice(d->font_family, option_menu_choice(d->fontFamilyOM)));
    set_default_font_size(workbook, font_size_menu_choice(d->font_size, option_menu_choice(d->fontSizeOM)));
    set_default_font_style(workbook, font_style_menu_choice(d->font_style, option_menu_choice(d->fontStyleOM)));
    set_default_justification(workbook, justification_menu_choice(d->just, option_menu_choice(d->justOM)));
    set_default_colors(workbook, color_menu_choice(&d->cellfg, option_menu_choice(d->cellfg.option_menu)),
                       color_menu_choice(&d->cellbg, option_menu_choice(d->cellbg.option_menu)));
    set_unprotected_colors(workbook, color_menu_choice(&d->protfg, option_menu_choice(d->protfg.option_menu)),
                           color_menu_choice(&d->protbg, option_menu_choice(d->protbg.option_menu)));
    // The on/off defaults are stored as 1 for off and 2 for on, while the entries are 0 and 1.
    set_default_protection(workbook, shown_index(d->dprotOM, d->dprot, 2) == 1 ? 2 : 1);
    set_default_wrap(workbook, shown_index(d->wrapOM, d->wrap, 2) == 1 ? 2 : 1);
    const int underline = shown_index(d->underlineOM, d->underline, 3);
    // Entries 0, 1 and 2 (off, on, double) become 1, 2 and 3; no known entry counts as off.
    set_default_underline(workbook, underline == 1 ? 2 : underline == 2 ? 3 : 1);
    set_default_strikethrough(workbook, shown_index(d->strikethruOM, d->strikethru, 2) == 1 ? 2 : 1);
    const int orientation = shown_index(d->orientationOM, d->orientation, 4);
    // With no known entry, -1 + 1 would store 0, which is outside 1..4, so the old orientation is
    // kept instead.
    if (orientation >= 0) set_default_orientation(workbook, orientation + 1);
    const int vertical = shown_index(d->vertJustOM, d->vert_just, 3);
    // Top, bottom and centre are stored as 1, 2 and 3.
    set_default_vertical_justification(workbook, vertical == 0 ? 1 : vertical == 1 ? 2 : 3);
    set_default_pattern(workbook, color_menu_choice(&d->cellfillfg, option_menu_choice(d->cellfillfg.option_menu)),
                        pattern_menu_choice(&d->cellfillpat, option_menu_choice(d->cellfillpat.option_menu)));
    apply_default_font(window);
}

void build_border_defaults_dialog(WorkbookWindow* window) {
    auto* d = static_cast<BorderDefaultsDialog*>(QLcalloc(1, sizeof(BorderDefaultsDialog)));
    window->dialogs[DIALOG_BORDER_DEFAULTS] = d;
    d->dialog = create_work_dialog(window, "defaultBorderDialog", border_defaults_callback);
    free_record_with_dialog(window, d->dialog);
    // There is no outline here, so a side's number is its index in the colour and style arrays,
    // without the shift by one that the cell border dialog needs.
    static const char* const stems[BORDER_SIDES] = {"top", "left", "right", "bottom"};
    build_border_columns(window, d->dialog, stems, BORDER_SIDES, 0, d->color, d->style);
}

void store_border_defaults(WorkbookWindow* window, BorderDefaultsDialog* d) {
    // Colour and style of a side go to its setter together, so all four pairs are written even if
    // only one menu was changed.
    for (int side = 0; side < BORDER_SIDES; ++side)
        default_border_setters[side](
            window->workbook, color_menu_choice(&d->color[side], option_menu_choice(d->color[side].option_menu)),
            line_style_menu_choice(&d->style[side], option_menu_choice(d->style[side].option_menu)));
    apply_default_font(window);
}

}  // namespace

// Builds one colour menu and one line style menu for each stem. Both arrays must hold at least
// count entries, and entry i of each belongs to stems[i].
void build_border_columns(WorkbookWindow* window, Widget dialog, const char* const* stems, int count,
                          int with_default, ColorMenu* colors, LineStyleMenu* styles) {
    // In a vertical RowColumn, XmNnumColumns does count columns, so the colours stand on the left
    // and the styles on the right.
    Widget rc = XtVaCreateManagedWidget("borderRC", xmRowColumnWidgetClass, dialog, XmNorientation, XmVERTICAL,
                                        XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
    Widget color_form = XtVaCreateManagedWidget("colorForm", xmFormWidgetClass, rc, nullptr);
    // Both forms bear the same name, so an X resource set for colorForm applies to the two alike.
    Widget style_form = XtVaCreateManagedWidget("colorForm", xmFormWidgetClass, rc, nullptr);
    for (int i = 0; i < count; ++i) {
        char stem[WIDGET_NAME_BUFFER_SIZE];
        // The stem "top" gives "topfg" here and "topstyle" below. The buffer is used for both
        // names, so the colour menu has to be built before the second one is written.
        snprintf(stem, sizeof stem, "%sfg", stems[i]);
        build_color_menu(window, &colors[i], color_form, with_default, stem, nullptr, nullptr);
        // Each menu hangs from the one before it in its own form; the first has none above it and
        // passes null.
        attach_below(colors[i].option_menu, i ? colors[i - 1].option_menu : nullptr);
        attach_right(colors[i].option_menu);
        snprintf(stem, sizeof stem, "%sstyle", stems[i]);
        build_line_style_menu(window, &styles[i], style_form, with_default, stem, nullptr, nullptr);
        attach_below(styles[i].option_menu, i ? styles[i - 1].option_menu : nullptr);
        attach_right(styles[i].option_menu);
    }
}

void open_cell_defaults_dialog(WorkbookWindow* window) {
    if (!window) return;
    // An existing dialog is kept and only refilled, so reopening shows the present defaults
    // instead of choices left from last time.
    if (!defaults_dialog_of(window)) build_cell_defaults_dialog(window);
    fill_cell_defaults_dialog(window);
    XtManageChild(defaults_dialog_of(window)->dialog);
}

void fill_cell_defaults_dialog(WorkbookWindow* window) {
    CellDefaultsDialog* d = defaults_dialog_of(window);
    // The cell colour dialog calls this without knowing whether the defaults dialog exists, so a
    // missing one is no error.
    if (!d) return;
    const int workbook = window->workbook;
    // Two scratch variables serve all the getters, so each value has to go to its menu before the
    // next getter overwrites it.
    int a = 0, b = 0;
    default_format(workbook, &a, &b);
    set_number_format_menu(d->format, a);
    set_places_menu(d->places, b);
    default_font_family(workbook, &a);
    set_font_family_menu(d->fontFamilyOM, d->font_family, a);
    default_font_size(workbook, &a);
    set_font_size_menu(d->fontSizeOM, d->font_size, a);
    default_font_style(workbook, &a);
    set_font_style_menu(d->fontStyleOM, d->font_style, a);
    default_justification(workbook, &a);
    set_justification_menu(d->justOM, d->just, a);
    default_colors(workbook, &a, &b);
    set_color_menu(&d->cellfg, a);
    set_color_menu(&d->cellbg, b);
    unprotected_colors(workbook, &a, &b);
    set_color_menu(&d->protfg, a);
    set_color_menu(&d->protbg, b);
    default_protection(workbook, &a);
    // From here on the small menus reverse the mapping of store_cell_defaults, so a change to one
    // side must be made in the other. Protection 2 selects entry 1, dprotOnB.
    set_option_menu_choice(d->dprotOM, d->dprot[a == 2 ? 1 : 0]);
    default_wrap(workbook, &a);
    set_option_menu_choice(d->wrapOM, d->wrap[a == 1 ? 0 : 1]);
    default_underline(workbook, &a);
    // Underline 2 selects entry 1 and 3 selects entry 2; any other value shows off.
    set_option_menu_choice(d->underlineOM, d->underline[a == 2 ? 1 : a == 3 ? 2 : 0]);
    default_strikethrough(workbook, &a);
    set_option_menu_choice(d->strikethruOM, d->strikethru[a == 2 ? 1 : 0]);
    default_orientation(workbook, &a);
    // Orientations 1..3 select entries 0..2. Every other value, 4 included, selects entry 3, so
    // the index stays inside the array.
    set_option_menu_choice(d->orientationOM, d->orientation[a >= 1 && a <= 3 ? a - 1 : 3]);
    default_vertical_justification(workbook, &a);
    // Values 1 and 2 select top and bottom; all others show centre.
    set_option_menu_choice(d->vertJustOM, d->vert_just[a == 1 ? 0 : a == 2 ? 1 : 2]);
    default_pattern(workbook, &a, &b);
    set_color_menu(&d->cellfillfg, a);
    set_pattern_menu(&d->cellfillpat, b);
}

// The client data must be the window that owns the dialog, since the record is looked up through
// it.
void cell_defaults_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, defaults_dialog_of(window), call_data, store_cell_defaults, "Cell Defaults Dialog");
}

void open_border_defaults_dialog(WorkbookWindow* window) {
    if (!window) return;
    if (!border_defaults_of(window)) build_border_defaults_dialog(window);
    fill_border_defaults_dialog(window);
    XtManageChild(border_defaults_of(window)->dialog);
}

void fill_border_defaults_dialog(WorkbookWindow* window) {
    BorderDefaultsDialog* d = border_defaults_of(window);
    // Also reached from the cell border dialog, where this dialog may never have been built.
    if (!d) return;
    for (int side = 0; side < BORDER_SIDES; ++side) {
        // Fresh zeros for each side keep one side's values from carrying over to the next.
        int color = 0, style = 0;
        default_border_getters[side](window->workbook, &color, &style);
        set_color_menu(&d->color[side], color);
        set_line_style_menu(&d->style[side], style);
    }
}

void border_defaults_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, border_defaults_of(window), call_data, store_border_defaults, "Cell Border Defaults Dialog");
}
