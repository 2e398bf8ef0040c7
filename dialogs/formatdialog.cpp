/*
 * Builds and runs two dialogs from one builder: one sets the number format and decimal places of a
 * range, the other edits the workbook's currency and separator settings. An opening function
 * creates the dialog on first use, keeps its record in the window's dialog slots, fills the fields
 * with their callbacks suspended and then shows it. After that, each menu choice or field edit
 * goes through a callback that reads the widgets back and redraws a negative and a positive
 * example. Nothing reaches the workbook until OK or Apply, when the store functions read the same
 * widgets once more. The callbacks find their record through the window's slot, so they do nothing
 * before that slot is set.
 */
#include "dialogs/formatdialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>

#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/defaultsdialog.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/work_dialog.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/undo.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"
#include "window/toolbar.h"
#include "window/view.h"

namespace {

// The number has a thousands digit and four decimals, so a grouping mark, the sign form and any
// choice of fewer than four places can show in the examples.
constexpr double NEGATIVE_EXAMPLE = -1234.5678;
constexpr double POSITIVE_EXAMPLE = 1234.5678;
// Upper limit in bytes for a currency symbol; read_field lowers it further when the record's array
// has less room.
constexpr int SYMBOL_CHARACTERS = 4;

// The locale dialog has no slot of its own: it shares the builder, and the
// slot, of the cell format dialog's other variant.
constexpr int LOCALE_DIALOG_SLOT = DIALOG_FIRST_CELL_FORMAT;

// The precision bounds the read to the record's array, so a value that fills its array without a
// terminator is not overrun. At most seven bytes are shown, and a field the dialog lacks is
// skipped.
void set_field(Widget field, const char* value, size_t size) {
    if (!field) return;
    char text[8];
    snprintf(text, sizeof text, "%.*s", static_cast<int>(size), value);
    set_widget_text(field, text);
}

// Reads the field's first characters (one byte each in the set) into out
// (a field of the record, size bytes with the terminator).
bool read_field(Widget field, int characters, char* out, size_t size) {
    // A field this dialog does not have counts as read and leaves out as the caller set it.
    if (!field) return true;
    const std::string text = widget_text(field);
    // Takes the smaller of the text and the limit, then keeps one byte for the terminator. With a
    // limit of 4, "ABCDE" gives 4 bytes in an array of 5, but only 3 in an array of 4.
    size_t used = text.size() < static_cast<size_t>(characters) ? text.size() : static_cast<size_t>(characters);
    if (used + 1 > size) used = size - 1;
    memcpy(out, text.data(), used);
    out[used] = '\0';
    return true;
}

// Gives a base for read_locale_fields to write over. The two general separators are set here
// because the cell format dialog has no fields for them, so these values are the ones that remain.
void cleared_locale(NumberLocale* locale) {
    *locale = NumberLocale{};
    strcpy(locale->thousands_sep, ",");
    strcpy(locale->decimal_point, ".");
}

// Maps the shown entry to its position in entries; when none matches, the first position is the
// answer.
int chosen_index(Widget option_menu, const Widget* entries, int count) {
    Widget shown = option_menu_choice(option_menu);
    for (int i = 0; i < count; ++i)
        if (entries[i] == shown) return i;
    return 0;
}

// The format the dialog shows; a menu entry being chosen is taken before
// the menu itself shows it.
int chosen_format(const FormatDialog* d, Widget pressed) {
    // Callers pass null when no entry of this menu is being pressed. The test on pressed keeps
    // that null from matching an entry that is itself null, and the menu's shown choice decides
    // instead.
    for (int code = 0; code < NUMBER_FORMAT_CODES; ++code)
        if (pressed && d->format_menu.entries[code] == pressed) return code;
    return number_format_menu_choice(d->format_menu, option_menu_choice(d->format_menu.option_menu));
}

// Follows the same rule as chosen_format: the pressed entry wins over the choice the menu still
// shows, and the index of the entry is the number of places.
int chosen_places(const FormatDialog* d, Widget pressed) {
    for (int places = 0; places < PLACES_CHOICES; ++places)
        if (pressed && d->places_menu.entries[places] == pressed) return places;
    return places_menu_choice(d->places_menu, option_menu_choice(d->places_menu.option_menu));
}

// default_format hands out both values together; the format is dropped here.
int default_places(int workbook) {
    int format = 0, places = 0;
    default_format(workbook, &format, &places);
    return places;
}

// The dialog's text fields; returns how many it has.
int text_fields(const FormatDialog* d, Widget out[8]) {
    int count = 0;
    // The last two fields exist only in the locale dialog, so the count is 6 for the cell format
    // dialog and 8 for the locale dialog. The caller's array needs room for all eight.
    for (Widget field : {d->monCurr, d->intMonCurr, d->thouSep, d->decChar, d->negSign, d->posSign, d->numdecChar,
                         d->numthouSep})
        if (field) out[count++] = field;
    return count;
}

// A locale menu entry being chosen is shown before the examples are made.
void show_chosen_locale_entry(FormatDialog* d, Widget pressed) {
    if (!pressed) return;
    for (Widget menu : {d->currSymMode, d->currLoc, d->posNegFormat}) {
        Widget pulldown = nullptr;
        // An entry is a child of its menu's pulldown, so comparing parents finds the menu it
        // belongs to. The text fields share this callback path; their parent is a form, so they
        // match no menu and nothing changes.
        XtVaGetValues(menu, XmNsubMenuId, &pulldown, nullptr);
        if (XtParent(pressed) == pulldown) set_option_menu_choice(menu, pressed);
    }
}

// A record counts as a currency as soon as one byte differs from the zeroed one, so a cell with an
// untouched record is told apart from one with its own settings.
bool has_currency(const NumberLocale& currency) {
    static const NumberLocale none{};
    return memcmp(&currency, &none, sizeof none) != 0;
}

// Covers the currency fields and their three menus but not the general separators, which the cell
// format dialog, the one that calls this, does not have.
void set_locale_widgets_sensitive(FormatDialog* d, int on) {
    for (Widget widget : {d->monCurr, d->intMonCurr, d->thouSep, d->decChar, d->negSign, d->posSign,
                          d->currSymMode, d->currLoc, d->posNegFormat})
        set_sensitive(widget, on);
}

// Returns the new row so that the caller can pass it as above for the next one, which stacks the
// rows in the order of creation.
Widget add_field_form(Widget parent, const char* name, Widget above) {
    Widget form = XtVaCreateManagedWidget(name, xmFormWidgetClass, parent, XmNleftAttachment, XmATTACH_FORM,
                                          XmNrightAttachment, XmATTACH_FORM, nullptr);
    attach_below(form, above);
    return form;
}

// Entries are stored in the order of names, so an entry's index can serve as the value it stands
// for. The entries array must have room for count widgets, and all entries share one callback with
// the window as client data.
Widget add_choice_menu(Widget parent, const char* stem, const char* const* names, int count, Widget* entries,
                       XtCallbackProc callback, WorkbookWindow* window, Widget above) {
    Widget pulldown = nullptr;
    Widget menu = create_option_menu(parent, &pulldown, stem);
    for (int i = 0; i < count; ++i) entries[i] = create_push_gadget(pulldown, names[i], callback, window);
    attach_below(menu, above);
    XtVaSetValues(menu, XmNleftAttachment, XmATTACH_FORM, nullptr);
    return menu;
}

// The toolbar's format and places menus show the source cell's again.
void restore_toolbar_menus(WorkbookWindow* window) {
    Toolbar* toolbar = window->toolbar;
    if (!toolbar || !toolbar->format_menu.option_menu) return;
    CellAttributes a{};
    source_cell_attributes(window, &a);
    set_number_format_menu(toolbar->format_menu, a.format);
    set_places_menu(toolbar->places_menu, a.places);
    // The remembered values are set along with the menus, so the toolbar's record agrees with what
    // it displays.
    toolbar->shown_format = a.format;
    toolbar->shown_places = a.places;
}

// The dialog is read in full before the range is looked up, and without a range nothing is stored.
// The currency is read for every format but used only for the custom currency one.
void store_cell_format(WorkbookWindow* window, FormatDialog* d) {
    const int workbook = window->workbook;
    const int code = chosen_format(d, nullptr);
    const int places = chosen_places(d, nullptr);
    NumberLocale currency;
    cleared_locale(&currency);
    read_locale_fields(d, window, &currency);
    RangeRef range;
    if (!action_range(window, &range)) return;
    const uint32_t columns = range_columns_word(range);
    const uint32_t sheets = range_sheets_word(range);
    run_format_command(workbook, range, [&] {
        if (whole_workbook(range)) {
            // A format for the whole workbook becomes its default instead of an attribute of each
            // cell. The cells' own formats are then reset, since they would otherwise keep hiding
            // the new default. With code 0 the default stays as it was and only the reset takes
            // place.
            if (code != 0) {
                set_default_format(workbook, code, places);
                fill_cell_defaults_dialog(window);
            }
            set_range_format(workbook, range.row1, range.row2, columns, sheets, 0, 0, 0);
            clear_range_attributes(workbook, ATTR_FORMAT);
        } else {
            set_range_format(workbook, range.row1, range.row2, columns, sheets, code, places, 0);
        }
        // Comes after both branches, because the reset for the whole workbook would otherwise
        // follow the currency being stored. Other formats leave the currency record alone.
        if (code == NUMBER_FORMAT_CUSTOM_CURRENCY)
            set_range_custom_currency(workbook, range.row1, range.row2, columns, sheets, &currency, code, 0);
    });
    // The tool bar's menus follow the cursor cell again, whatever they show now.
    if (d->opened_from == FORMAT_FROM_TOOLBAR && window->toolbar) window->toolbar->shown_format = -1;
    finish_format_action(window, range);
}

// Edits the workbook's own record in place, so a copy is taken first to tell whether anything
// changed. Pressing OK without an edit does not mark the workbook as modified, though the overflow
// update and the repaint still run.
void store_locale(WorkbookWindow* window, FormatDialog* d) {
    const int workbook = window->workbook;
    NumberLocale* locale = workbook_locale(workbook);
    if (!locale) return;
    const NumberLocale before = *locale;
    read_locale_fields(d, window, locale);
    if (memcmp(&before, locale, sizeof before) != 0)
        if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
    // New symbols or separators can change the length of displayed numbers, so the overflow into
    // neighbouring cells is brought up to date before the repaint draws it.
    update_spill_over(workbook);
    repaint_workbook(workbook);
}

}  // namespace

// Null for a null window and also until open_format_dialog has created the dialog, so callers test
// the result.
FormatDialog* cell_format_dialog(WorkbookWindow* window) {
    return window ? static_cast<FormatDialog*>(window->dialogs[DIALOG_CELL_FORMAT]) : nullptr;
}

FormatDialog* locale_dialog(WorkbookWindow* window) {
    return window ? static_cast<FormatDialog*>(window->dialogs[LOCALE_DIALOG_SLOT]) : nullptr;
}

// Derives both widget names from the stem: "monCurr" gives "monCurrText" and "monCurrLabel". The
// text field is created first because the label's right edge is attached to it.
void create_labelled_text_field(WorkbookWindow* window, FormatDialog*, Widget form, XtCallbackProc field_callback,
                                Widget* text, Widget* label, const char* stem, int columns) {
    char name[WIDGET_NAME_BUFFER_SIZE];
    snprintf(name, sizeof name, "%sText", stem);
    *text = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, form, XmNcolumns, columns, XmNtopAttachment,
                                    XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
                                    XmATTACH_FORM, nullptr);
    snprintf(name, sizeof name, "%sLabel", stem);
    *label = XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                     XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                     XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, *text, XmNalignment,
                                     XmALIGNMENT_BEGINNING, nullptr);
    // The same procedure and client data must be given to suspend_locale_field_callbacks later,
    // since Xt finds a callback to remove by that pair.
    XtAddCallback(*text, XmNvalueChangedCallback, field_callback, window);
    XtAddCallback(*text, XmNlosingFocusCallback, field_callback, window);
}

// with_format selects the variant: nonzero adds the format and places menus at the top, zero adds
// the general separator fields at the bottom. The caller stores the returned record in the
// window's slot and fills it before showing the dialog.
FormatDialog* create_format_dialog(const char* name, XtCallbackProc dialog_callback, WorkbookWindow* window,
                                   XtCallbackProc field_callback, int with_format) {
    // The zeroed record matters: widgets that this variant does not create stay null, and the
    // helpers for filling, reading and listing fields skip them on that basis.
    auto* d = static_cast<FormatDialog*>(QLcalloc(1, sizeof(FormatDialog)));
    d->with_format = with_format;
    d->field_callback = field_callback;
    d->dialog = create_work_dialog(window, name, dialog_callback);
    // Ties the record's lifetime to the dialog widget, so callers must not free it themselves.
    free_record_with_dialog(window, d->dialog);
    Widget form = XtVaCreateManagedWidget("numdForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 4,
                                          XmNhorizontalSpacing, 8, nullptr);
    d->work_area = form;
    Widget above = nullptr;
    if (with_format) {
        build_number_format_menu(&d->format_menu, form, "format", 1, format_menu_activated, window);
        XtVaSetValues(d->format_menu.option_menu, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                      nullptr);
        build_places_menu(&d->places_menu, form, "places", places_menu_activated, window);
        XtVaSetValues(d->places_menu.option_menu, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                      XmATTACH_WIDGET, XmNleftWidget, d->format_menu.option_menu, nullptr);
        above = XtVaCreateManagedWidget("separator1", xmSeparatorWidgetClass, form, XmNleftAttachment,
                                        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        attach_below(above, d->format_menu.option_menu);
    }
    Widget section = XtVaCreateManagedWidget("section2", xmFormWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                             XmNrightAttachment, XmATTACH_FORM, XmNhorizontalSpacing, 8, nullptr);
    attach_below(section, above);
    Widget column1 = XtVaCreateManagedWidget("column1", xmFormWidgetClass, section, XmNtopAttachment, XmATTACH_FORM,
                                             XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget column2 = XtVaCreateManagedWidget("column2", xmFormWidgetClass, section, XmNtopAttachment, XmATTACH_FORM,
                                             XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, column1,
                                             XmNrightAttachment, XmATTACH_FORM, nullptr);
    struct FieldPlace {
        Widget column;
        const char* form;
        const char* stem;
        Widget* field;
    };
    // The order within a column is the order from top to bottom. Each row also names the record
    // member that receives the text widget, so a new field needs an entry here as well as in the
    // fill, read and list functions.
    const FieldPlace places[] = {
        {column1, "monCurrencyForm", "monCurr", &d->monCurr},  {column1, "thouSepForm", "thouSep", &d->thouSep},
        {column1, "decCharForm", "decChar", &d->decChar},      {column1, "posSignForm", "posSign", &d->posSign},
        {column2, "intMonCurrForm", "intMonCurr", &d->intMonCurr}, {column2, "negSignForm", "negSign", &d->negSign},
    };
    // Holds the lowest row so far of each column, so the two columns grow independently although
    // the table mixes them in one loop.
    Widget last_in[2] = {nullptr, nullptr};
    for (const FieldPlace& place : places) {
        Widget& last = last_in[place.column == column1 ? 0 : 1];
        Widget field_form = add_field_form(place.column, place.form, last);
        Widget label = nullptr;
        create_labelled_text_field(window, d, field_form, field_callback, place.field, &label, place.stem, 5);
        last = field_form;
    }
    // Each two-way menu is built into a local array and its entries are then kept in named
    // members, which the fill and read functions compare against.
    static const char* const mode_names[2] = {"currSymLocalB", "currSymIntB"};
    Widget mode_entries[2];
    d->currSymMode = add_choice_menu(column2, "currSymMode", mode_names, 2, mode_entries, field_callback, window,
                                     last_in[1]);
    d->currSymLocalB = mode_entries[0];
    d->currSymIntB = mode_entries[1];
    static const char* const position_names[2] = {"currSymPrecedesB", "currSymSucceedsB"};
    Widget position_entries[2];
    d->currLoc = add_choice_menu(column2, "currLoc", position_names, 2, position_entries, field_callback, window,
                                 d->currSymMode);
    d->currSymPrecedesB = position_entries[0];
    d->currSymSucceedsB = position_entries[1];
    // The position in this list is the value stored in n_sign_posn, so reordering the names would
    // change the meaning of stored settings.
    static const char* const negative_names[NEGATIVE_FORMATS] = {"negformat1B", "negformat2B", "negformat3B",
                                                                 "negformat4B", "negformat5B"};
    d->posNegFormat = add_choice_menu(column1, "posNegFormat", negative_names, NEGATIVE_FORMATS, d->negformat,
                                      field_callback, window, last_in[0]);

    Widget examples = XtVaCreateManagedWidget("exampleForm", xmFormWidgetClass, form, XmNleftAttachment,
                                              XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    attach_below(examples, section);
    Widget example_above = nullptr;
    // The first pass makes the negative example and the second the positive one below it. Both are
    // text fields that cannot be edited and show no cursor, used purely for display.
    for (int i = 0; i < 2; ++i) {
        Widget example = add_field_form(examples, "formatForm", example_above);
        const char* stem = i == 0 ? "negformat" : "posformat";
        char name_text[32];
        snprintf(name_text, sizeof name_text, "%sList", stem);
        Widget list = XtVaCreateManagedWidget(name_text, xmTextFieldWidgetClass, example, XmNcolumns, 30,
                                              XmNeditable, False, XmNcursorPositionVisible, False, XmNtopAttachment,
                                              XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        snprintf(name_text, sizeof name_text, "%sLabel", stem);
        XtVaCreateManagedWidget(name_text, xmLabelWidgetClass, example, XmNtopAttachment, XmATTACH_FORM,
                                XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, list, XmNalignment,
                                XmALIGNMENT_BEGINNING, nullptr);
        (i == 0 ? d->negformatList : d->posformatList) = list;
        example_above = example;
    }
    // Only the locale dialog offers the separators for ordinary numbers; thouSep and decChar above
    // are those for currency amounts.
    if (!with_format) {
        Widget separator = XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, form, XmNleftAttachment,
                                                   XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        attach_below(separator, examples);
        Widget decimal_form = add_field_form(form, "numdecCharForm", separator);
        Widget label = nullptr;
        create_labelled_text_field(window, d, decimal_form, field_callback, &d->numdecChar, &label, "numdecChar", 2);
        Widget thousands_form = add_field_form(form, "numthouSepForm", decimal_form);
        create_labelled_text_field(window, d, thousands_form, field_callback, &d->numthouSep, &label, "numthouSep",
                                   2);
    }
    return d;
}

// The counterpart of read_locale_fields. Setting a text can fire its value-changed callback, so
// the opening functions suspend those callbacks around this call.
void fill_locale_fields(FormatDialog* d, const NumberLocale* locale) {
    if (!d || !locale) return;
    set_field(d->monCurr, locale->currency_symbol, sizeof locale->currency_symbol);
    set_field(d->intMonCurr, locale->int_curr_symbol, sizeof locale->int_curr_symbol);
    set_field(d->thouSep, locale->mon_thousands_sep, sizeof locale->mon_thousands_sep);
    set_field(d->decChar, locale->mon_decimal_point, sizeof locale->mon_decimal_point);
    set_field(d->negSign, locale->negative_sign, sizeof locale->negative_sign);
    set_field(d->posSign, locale->positive_sign, sizeof locale->positive_sign);
    // These two are null in the cell format dialog, where set_field passes over them.
    set_field(d->numdecChar, locale->decimal_point, sizeof locale->decimal_point);
    set_field(d->numthouSep, locale->thousands_sep, sizeof locale->thousands_sep);
    set_option_menu_choice(d->currSymMode, locale->use_int_curr_symbol ? d->currSymIntB : d->currSymLocalB);
    set_option_menu_choice(d->currLoc, locale->cs_precedes ? d->currSymPrecedesB : d->currSymSucceedsB);
    // Keeps the index within the menu's entries: 2 selects the third entry, while NEGATIVE_FORMATS
    // or anything above it falls back to the first. Storing the dialog afterwards writes that 0
    // back.
    const int negative = locale->n_sign_posn < NEGATIVE_FORMATS ? locale->n_sign_posn : 0;
    set_option_menu_choice(d->posNegFormat, d->negformat[negative]);
}

// Overwrites just the members the dialog has widgets for, so the record must already hold sensible
// values: store_locale passes the workbook's live record, the others a cleared one. A null dialog
// or record gives 0 and changes nothing.
int read_locale_fields(FormatDialog* d, WorkbookWindow* window, NumberLocale* locale) {
    if (!d || !locale) return 0;
    const int workbook = window ? window->workbook : 0;
    int all_read = 1;
    auto read = [&](Widget field, int characters, char* out, size_t size, int message) {
        if (read_field(field, characters, out, size)) return;
        report_error(workbook, 1000, REPORT_DIALOG, nullptr, message, nullptr);
        all_read = 0;
    };
    read(d->monCurr, SYMBOL_CHARACTERS, locale->currency_symbol, sizeof locale->currency_symbol,
         LOCALE_ATTRIB_TRUNC);
    read(d->intMonCurr, SYMBOL_CHARACTERS, locale->int_curr_symbol, sizeof locale->int_curr_symbol,
         MONETARY_ATTRIB_TRUNC);
    read(d->thouSep, 1, locale->mon_thousands_sep, sizeof locale->mon_thousands_sep, MONETARY_ATTRIB_TRUNC);
    read(d->decChar, 1, locale->mon_decimal_point, sizeof locale->mon_decimal_point, MONETARY_ATTRIB_TRUNC);
    // With the format menus present the general separators are left as the caller set them, for
    // example the "," and "." of cleared_locale.
    if (!d->with_format) {
        read(d->numthouSep, 1, locale->thousands_sep, sizeof locale->thousands_sep, MONETARY_ATTRIB_TRUNC);
        read(d->numdecChar, 1, locale->decimal_point, sizeof locale->decimal_point, MONETARY_ATTRIB_TRUNC);
    }
    read(d->negSign, 1, locale->negative_sign, sizeof locale->negative_sign, MONETARY_ATTRIB_TRUNC);
    read(d->posSign, 1, locale->positive_sign, sizeof locale->positive_sign, MONETARY_ATTRIB_TRUNC);
    // Any choice other than the local entry counts as the international symbol; in the next line
    // any choice other than the preceding entry puts the symbol after the number.
    locale->use_int_curr_symbol = option_menu_choice(d->currSymMode) == d->currSymLocalB ? 0 : 1;
    locale->cs_precedes = option_menu_choice(d->currLoc) == d->currSymPrecedesB ? 1 : 0;
    locale->n_sign_posn = static_cast<uint8_t>(chosen_index(d->posNegFormat, d->negformat, NEGATIVE_FORMATS));
    return all_read;
}

void update_format_examples(FormatDialog* d, WorkbookWindow* window, int format, int places) {
    if (!d || !window) return;
    const int workbook = window->workbook;
    // The default is resolved before the currency test below, so a workbook whose default is the
    // custom currency also gets examples made from the dialog's fields. The default brings its own
    // places, which replace those passed in.
    if (format == NUMBER_FORMAT_DEFAULT) default_format(workbook, &format, &places);
    const NumberLocale* locale = workbook_locale(workbook);
    // Declared outside the branch because locale may point to it until both examples are
    // formatted.
    NumberLocale fields;
    if (format == NUMBER_FORMAT_CUSTOM_CURRENCY) {
        cleared_locale(&fields);
        read_locale_fields(d, window, &fields);
        locale = &fields;
    }
    set_widget_text(d->negformatList, format_number(workbook, locale, format, places, NEGATIVE_EXAMPLE, nullptr));
    set_widget_text(d->posformatList, format_number(workbook, locale, format, places, POSITIVE_EXAMPLE, nullptr));
}

// Also called by open_format_dialog with a null widget, to refresh everything from the menus as
// they stand. The currency widgets accept input only while the custom currency format is chosen.
void format_menu_activated(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    FormatDialog* d = cell_format_dialog(window);
    if (!d) return;
    const int code = chosen_format(d, widget);
    set_locale_widgets_sensitive(d, code == NUMBER_FORMAT_CUSTOM_CURRENCY);
    update_format_examples(d, window, code, chosen_places(d, nullptr));
}

// The mirror image of format_menu_activated: here the pressed entry gives the places and the
// format comes from what its menu shows.
void places_menu_activated(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    FormatDialog* d = cell_format_dialog(window);
    if (!d) return;
    update_format_examples(d, window, chosen_format(d, nullptr), chosen_places(d, widget));
}

// Serves text fields and currency menus alike. A pressed menu entry must be shown first, because
// read_locale_fields asks the menus for their shown choice when the examples are made.
void format_field_changed(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    FormatDialog* d = cell_format_dialog(window);
    if (!d) return;
    show_chosen_locale_entry(d, widget);
    update_format_examples(d, window, chosen_format(d, nullptr), chosen_places(d, nullptr));
}

void locale_field_changed(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    FormatDialog* d = locale_dialog(window);
    if (!d) return;
    show_chosen_locale_entry(d, widget);
    // Passing the custom currency format makes the examples use the fields being edited instead of
    // the stored settings. This dialog has no places menu, so the workbook's default places apply.
    update_format_examples(d, window, NUMBER_FORMAT_CUSTOM_CURRENCY, default_places(window->workbook));
}

// Without this, filling the fields one by one would remake the examples from a mix of old and new
// values. The losing-focus callbacks stay in place. Each call needs a matching resume with the
// same arguments.
void suspend_locale_field_callbacks(FormatDialog* d, XtCallbackProc callback, WorkbookWindow* window) {
    Widget fields[8];
    const int count = text_fields(d, fields);
    for (int i = 0; i < count; ++i) XtRemoveCallback(fields[i], XmNvalueChangedCallback, callback, window);
}

// Must follow a suspend: Xt does not drop duplicates, so an extra call would make the callback run
// twice for each change.
void resume_locale_field_callbacks(FormatDialog* d, XtCallbackProc callback, WorkbookWindow* window) {
    Widget fields[8];
    const int count = text_fields(d, fields);
    for (int i = 0; i < count; ++i) XtAddCallback(fields[i], XmNvalueChangedCallback, callback, window);
}

// The dialog is created once per window and reused, but its fields and menus are filled again at
// each opening, so edits that were cancelled do not reappear. A source of 1 means the cell; any
// other value means the toolbar.
void open_format_dialog(WorkbookWindow* window, int source) {
    if (!window) return;
    const int workbook = window->workbook;
    FormatDialog* d = cell_format_dialog(window);
    if (!d) {
        d = create_format_dialog("fmtDialog", format_dialog_callback, window, format_field_changed, 1);
        window->dialogs[DIALOG_CELL_FORMAT] = d;
    }
    d->opened_from = source == 1 ? FORMAT_FROM_CELL : FORMAT_FROM_TOOLBAR;
    // A custom-currency cell shows its own currency, any other the workbook's.
    CellAttributes a{};
    source_cell_attributes(window, &a);
    suspend_locale_field_callbacks(d, format_field_changed, window);
    // A custom currency cell whose record is still all zero falls through to the workbook's
    // settings, so the fields do not come up blank for want of a currency.
    if (a.format == NUMBER_FORMAT_CUSTOM_CURRENCY && has_currency(a.custom_currency))
        fill_locale_fields(d, &a.custom_currency);
    else
        fill_locale_fields(d, workbook_locale(workbook));
    resume_locale_field_callbacks(d, format_field_changed, window);
    int format = a.format, places = a.places;
    // Opened from the toolbar, the dialog takes over the format and places chosen there, which may
    // differ from the cell's. The currency fields still come from the cell or the workbook.
    if (d->opened_from == FORMAT_FROM_TOOLBAR && window->toolbar) {
        const Toolbar* toolbar = window->toolbar;
        format = number_format_menu_choice(toolbar->format_menu, option_menu_choice(toolbar->format_menu.option_menu));
        places = places_menu_choice(toolbar->places_menu, option_menu_choice(toolbar->places_menu.option_menu));
    }
    set_number_format_menu(d->format_menu, format);
    set_places_menu(d->places_menu, places);
    // Runs after both menus are set, because the null widget makes it read their shown choices. It
    // brings the examples and the sensitivity up to date, which the suspended callbacks did not do
    // during the filling.
    format_menu_activated(nullptr, window, nullptr);
    XtManageChild(d->dialog);
}

void open_locale_dialog(WorkbookWindow* window) {
    if (!window) return;
    FormatDialog* d = locale_dialog(window);
    if (!d) {
        d = create_format_dialog("mntry", locale_dialog_callback, window, locale_field_changed, 0);
        window->dialogs[LOCALE_DIALOG_SLOT] = d;
    }
    d->opened_from = FORMAT_FROM_LOCALE;
    suspend_locale_field_callbacks(d, locale_field_changed, window);
    fill_locale_fields(d, workbook_locale(window->workbook));
    resume_locale_field_callbacks(d, locale_field_changed, window);
    // The fields were filled with their callbacks suspended, so the examples have to be made here
    // once.
    update_format_examples(d, window, NUMBER_FORMAT_CUSTOM_CURRENCY, default_places(window->workbook));
    XtManageChild(d->dialog);
}

void format_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    FormatDialog* d = cell_format_dialog(window);
    if (!d) return;
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            store_cell_format(window, d);
            XtUnmanageChild(d->dialog);
            break;
        case XmCR_APPLY: store_cell_format(window, d); break;
        case XmCR_CANCEL:
            // The toolbar's menus may still show a choice that was never stored, so cancelling
            // sets them back to the source cell's format and places.
            if (d->opened_from == FORMAT_FROM_TOOLBAR) {
                restore_toolbar_menus(window);
                update_spill_over(window->workbook);
                repaint_workbook(window->workbook);
            }
            XtUnmanageChild(d->dialog);
            break;
        case XmCR_HELP: show_help_topic(window, "Cell Format Dialog"); break;
        default: break;
    }
}

// Leaves the choice of button to answer_dialog and hands it store_locale as the step that saves
// the fields.
void locale_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    answer_dialog(window, locale_dialog(window), call_data, store_locale, "Locale Dialog");
}
