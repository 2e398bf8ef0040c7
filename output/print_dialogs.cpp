/*
 * Runs the page options, printer options, print file and print sheet dialogs of a workbook window,
 * and starts the print itself. The dialog records hang in window->dialogs, are made on first use
 * and are brought up to date from the workbook's settings when a dialog opens. Storing reads the
 * current settings into a local copy, changes the fields the dialog covers and writes the whole
 * copy back, so the other fields survive. The print file dialog puts the chosen path into such a
 * copy and hands it to print_range_now, which settles the range and calls print_range.
 * free_print_dialog_records releases the records.
 */
#include "output/print_dialogs.h"

#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/helpbrowser.h"
#include "dialogs/tool_dialog.h"
#include "dialogs/work_dialog.h"
#include "fileio/safe_file.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"
#include "output/print_engine.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// Longest texts accepted for a title range and for the print area. valid_range_text tests them
// before the text is copied with snprintf, which would cut a longer one silently: 19 characters
// pass for a title, 20 are refused.
constexpr int MAX_TITLE_TEXT = 19;
constexpr int MAX_PRINT_AREA = 127;

// The source need not be terminated, since the length alone decides and the terminator is added
// here. A length of 0 gives an empty string, not null. The caller owns the result and releases it
// with QLfree.
char* copy_span(const char* start, size_t length) {
    auto* text = static_cast<char*>(QLmalloc(length + 1));
    memcpy(text, start, length);
    text[length] = '\0';
    return text;
}

// Accepts a null window, so select_printer can pass on the result of window_by_workbook untested.
// The result is also null until the record has been created.
PrinterOptionsDialog* printer_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<PrinterOptionsDialog*>(window->dialogs[DIALOG_PRINTER_OPTIONS]) : nullptr;
}

Widget add_label(Widget parent, const char* name) {
    return XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, nullptr);
}

Widget add_text(Widget parent, const char* name, int columns) {
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, columns, nullptr);
}

// An option menu with its buttons "<stem>1B".."<stem><n>B" (or the given names).
Widget add_option_menu(Widget parent, const char* name, const char* const* button_names, int count, Widget* buttons,
                       XtCallbackProc callback = nullptr, XtPointer data = nullptr) {
    Widget pulldown = nullptr;
    Widget menu = create_option_menu(parent, &pulldown, name);
    // The position in button_names becomes the index that chosen_index returns, and the store
    // functions derive the setting from it. Reordering the names would therefore change what
    // existing settings mean.
    for (int i = 0; i < count; ++i) buttons[i] = create_push_gadget(pulldown, button_names[i], callback, data);
    return menu;
}

// Compares widgets, not labels. A choice that matches none of the buttons counts as the first
// entry.
int chosen_index(Widget menu, const Widget* buttons, int count) {
    Widget chosen = option_menu_choice(menu);
    for (int i = 0; i < count; ++i)
        if (buttons[i] == chosen) return i;
    return 0;
}

void set_text(Widget field, const char* text) { set_widget_text(field, text ? text : ""); }

// The field's text in the set (the caller frees it with XtFree).
char* text_of(Widget field) { return XtNewString(widget_text(field).c_str()); }

// The detail message names the field at fault. Callers return without storing after this, so the
// dialog stays up with the typed text.
void refuse_range(WorkbookWindow* window, int detail_message) {
    report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_RANGE, message_text(detail_message));
    ring_bell();
}

// A title or print-area text: empty, or a reference or range name on the
// window's sheet of at most the given length.
bool valid_range_text(WorkbookWindow* window, const char* text, size_t longest) {
    // Empty is valid and means that no range is set.
    if (!*text) return true;
    if (strlen(text) > longest) return false;
    RangeRef range;
    // Only the success of the parse matters, and the range itself is dropped. The settings keep
    // the text, which print_range_now parses again when the print area is needed, so a range name
    // follows later changes.
    return parse_range_or_name(window->workbook, text, active_sheet(window), &range) != 0;
}

// ---------------------------------------------------------------------------
// Page options

PageOptionsDialog* page_dialog_of(WorkbookWindow* window) {
    return static_cast<PageOptionsDialog*>(window->dialogs[DIALOG_PAGE_OPTIONS]);
}

void show_page_size(PageOptionsDialog* d, int code, int units) {
    // Works on a copy, so trying sizes in the menu leaves d->shown as it was loaded. The copy also
    // carries the custom height and width that belong to code 16.
    PageSettings probe = d->shown;
    probe.size_code = code;
    int height = 0, width = 0;
    page_size_points(&probe, &height, &width);
    show_length_in_unit(d->height, static_cast<float>(height), units);
    show_length_in_unit(d->width, static_cast<float>(width), units);
    // Code 16 is the custom size, the one case in which store_page_options reads these two fields.
    // For the other codes they merely display the size.
    XtVaSetValues(d->height, XmNeditable, code == 16, nullptr);
    XtVaSetValues(d->width, XmNeditable, code == 16, nullptr);
}

void page_size_chosen(Widget button, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PageOptionsDialog* d = page_dialog_of(window);
    // One callback serves all 17 buttons, and the index of the clicked one is the size code.
    // Nothing is stored here; that waits for OK or Apply.
    for (int code = 0; code < 17; ++code)
        if (d->size_buttons[code] == button) show_page_size(d, code, d->shown.units);
}

// The stored modes are 0, 2, 3 and 4 while the menu positions are 0 to 3, so mode 3 shows as entry
// 2. Mode 1 and values outside the range show as the first entry.
int mode_index(int mode) { return mode >= 2 && mode <= 4 ? mode - 1 : 0; }
// The inverse of mode_index: entry 0 gives 0 and entry 3 gives 4. It cannot yield 1, so a stored 1
// turns into 0 at the next store.
int mode_of_index(int index) { return index == 0 ? 0 : index + 1; }

void build_page_options_dialog(WorkbookWindow* window) {
    auto* d = static_cast<PageOptionsDialog*>(QLcalloc(1, sizeof(PageOptionsDialog)));
    // The record goes into its slot at once because page_size_chosen and page_options_callback
    // reach it through the window and not through their client data.
    window->dialogs[DIALOG_PAGE_OPTIONS] = d;
    d->dialog = create_work_dialog(window, "pageOptionsDialog", page_options_callback);
    // Taller than a small screen: its fields scroll there, above the buttons.
    Widget body = create_scrolled_body(d->dialog, "pgopSW");
    Widget rc = XtVaCreateManagedWidget("pgopRC", xmRowColumnWidgetClass, body, XmNorientation, XmVERTICAL,
                                        XmNentryAlignment, XmALIGNMENT_BEGINNING, nullptr);
    // The index in this list is the size code, so "psize17B" stands for code 16, the custom size.
    static const char* const sizes[17] = {"psize1B",  "psize2B",  "psize3B",  "psize4B",  "psize5B",  "psize6B",
                                          "psize7B",  "psize8B",  "psize9B",  "psize10B", "psize11B", "psize12B",
                                          "psize13B", "psize14B", "psize15B", "psize16B", "psize17B"};
    d->size_menu = add_option_menu(rc, "psize", sizes, 17, d->size_buttons, page_size_chosen, window);
    static const char* const orientations[2] = {"pori1B", "pori2B"};
    d->orientation_menu = add_option_menu(rc, "pori", orientations, 2, d->orientation_buttons);
    // Holds the addresses of the record's members, so that the loop can store each new text field
    // in its place. The order has to match field_names row by row.
    Widget* fields[6] = {&d->height, &d->width, &d->top_margin, &d->bottom_margin, &d->left_margin, &d->right_margin};
    static const char* const field_names[6][2] = {
        {"pageHeightLabel", "pageHeightText"}, {"pageWidthLabel", "pageWidthText"},
        {"topMarginLabel", "topMarginText"},   {"bottomMarginLabel", "bottomMarginText"},
        {"leftMarginLabel", "leftMarginText"}, {"rightMarginLabel", "rightMarginText"}};
    for (int i = 0; i < 6; ++i) {
        add_label(rc, field_names[i][0]);
        *fields[i] = add_text(rc, field_names[i][1], 8);
    }
    static const char* const shrinks[4] = {"shrink1B", "shrink2B", "shrink3B", "shrink4B"};
    d->shrink_menu = add_option_menu(rc, "shrink", shrinks, 4, d->shrink_buttons);
    static const char* const centers[4] = {"center1B", "center2B", "center3B", "center4B"};
    d->center_menu = add_option_menu(rc, "center", centers, 4, d->center_buttons);
    add_label(rc, "scaleLabel");
    d->scale = add_text(rc, "scaleText", 8);
    d->graph_expand = create_toggle_gadget(rc, "gexpandB", nullptr, nullptr);
    add_label(rc, "rowTitlesLabel");
    d->row_titles = create_range_text(window, rc, "rowTitlesText", 20);
    add_label(rc, "colTitlesLabel");
    d->column_titles = create_range_text(window, rc, "colTitlesText", 20);
    d->header = create_toggle_gadget(rc, "headerB", nullptr, nullptr);
    d->footer = create_toggle_gadget(rc, "footerB", nullptr, nullptr);
    d->borders = create_toggle_gadget(rc, "borderB", nullptr, nullptr);
}

// The last False tells Motif not to run value-changed callbacks, so filling a dialog does not
// count as a click.
void set_toggle(Widget toggle, int on) { XmToggleButtonGadgetSetState(toggle, on ? True : False, False); }
int toggle_on(Widget toggle) { return XmToggleButtonGadgetGetState(toggle) ? 1 : 0; }

// The page scale the dialog takes, in percent.
constexpr double MIN_PAGE_SCALE = 1, MAX_PAGE_SCALE = 1000;
// The label of the scale field.
constexpr const char* SCALE_FIELD = "Shrink/Expand";

// Adds a refusal to the ones of this OK or Apply, each on a line of its
// own under the message.
void add_refusal(std::string* refusals, const char* detail) {
    *refusals += '\n';
    *refusals += detail;
}

// One length field into *points: a text that holds no length, or a length
// the block cannot hold, is refused (added to the refusals, *points left)
// before it is converted.
void read_page_length(Widget field, PageField which, int units, int32_t* points, std::string* refusals) {
    const std::string typed = widget_text(field);
    const std::string shown = "\"" + typed + "\"";
    char detail[512];
    double value = 0;
    // The value stays a double through both tests, because converting a double outside the range
    // of int32_t is undefined. An accepted value loses its fraction in the conversion: 35.7
    // becomes 35.
    if (!length_text_points(typed.c_str(), units, &value)) {
        snprintf(detail, sizeof detail, "%s: %s is not a length", page_field_name(which), shown.c_str());
        add_refusal(refusals, detail);
    } else if (page_length_refused(which, value, shown.c_str(), units, detail, sizeof detail)) {
        add_refusal(refusals, detail);
    } else {
        *points = static_cast<int32_t>(value);
    }
}

// The scale field: a number of percent (a "%" after it is allowed) from 1
// to 1000; else refused.
void read_page_scale(Widget field, double* scale, std::string* refusals) {
    const std::string typed = widget_text(field);
    const char* text = typed.c_str();
    char* end = nullptr;
    // For "85 %" strtod stops at the space, the blanks and the percent sign are stepped over, and
    // end reaches the terminator, so the result is 85. For "85%x" end stops at the x and the text
    // is refused.
    const double value = strtod(text, &end);
    // When strtod converts nothing it leaves end at the start of the text. This also catches an
    // empty field.
    const bool number = end != text;
    while (number && (*end == ' ' || *end == '\t')) ++end;
    if (number && *end == '%') ++end;
    while (number && (*end == ' ' || *end == '\t')) ++end;
    char detail[512];
    // strtod accepts the word "nan", which has to be turned away by its own test. Infinity counts
    // as a number here and fails the range test that follows.
    if (!number || *end || std::isnan(value)) {
        snprintf(detail, sizeof detail, "%s: \"%s\" is not a number", SCALE_FIELD, text);
        add_refusal(refusals, detail);
    } else if (!(value >= MIN_PAGE_SCALE && value <= MAX_PAGE_SCALE)) {
        // Both limits are allowed, so 1 and 1000 pass and 0.5 is refused. The doubled percent sign
        // prints a single one.
        snprintf(detail, sizeof detail, "%s: \"%s\" is out of range (%g to %g %%)", SCALE_FIELD, text, MIN_PAGE_SCALE,
                 MAX_PAGE_SCALE);
        add_refusal(refusals, detail);
    } else {
        *scale = value;
    }
}

// OK and Apply: false (after the report) when a field is refused; then
// nothing is stored.
bool store_page_options(WorkbookWindow* window) {
    PageOptionsDialog* d = page_dialog_of(window);
    PageSettings page;
    // Starts from the stored settings, so values this dialog has no field for, such as the units,
    // come through unchanged.
    get_page_setup(window->workbook, &page);
    const int units = page.units;
    // 1-2.
    page.size_code = chosen_index(d->size_menu, d->size_buttons, 17);
    page.orientation = chosen_index(d->orientation_menu, d->orientation_buttons, 2) == 1 ? 1 : 0;
    // Every length is checked in points before it becomes the block's int;
    // each refused field is named, all in one message.
    std::string refusals;
    // For a standard size the fields show derived numbers, so they are not read and the stored
    // custom size is kept.
    if (page.size_code == 16) {
        read_page_length(d->height, PAGE_FIELD_HEIGHT, units, &page.custom_height, &refusals);
        read_page_length(d->width, PAGE_FIELD_WIDTH, units, &page.custom_width, &refusals);
    }
    // 3.
    read_page_length(d->top_margin, PAGE_FIELD_TOP_MARGIN, units, &page.top_margin, &refusals);
    read_page_length(d->bottom_margin, PAGE_FIELD_BOTTOM_MARGIN, units, &page.bottom_margin, &refusals);
    read_page_length(d->left_margin, PAGE_FIELD_LEFT_MARGIN, units, &page.left_margin, &refusals);
    read_page_length(d->right_margin, PAGE_FIELD_RIGHT_MARGIN, units, &page.right_margin, &refusals);
    read_page_scale(d->scale, &page.scale, &refusals);
    // Margins that leave no room on the page as it is turned.
    char detail[512];
    // Tested only when all fields were accepted: a refused field leaves its old value in page, and
    // judging a mix of old and new values would produce a misleading message. Size and orientation
    // are already in place at this point.
    if (refusals.empty() && page_settings_fault(&page, detail, sizeof detail) != PAGE_FIELD_NONE)
        add_refusal(&refusals, detail);
    // All refusals so far go out in one report. Up to here only the local copy has changed, so
    // returning leaves the workbook's settings as they were.
    if (!refusals.empty()) {
        report_error(window->workbook, 50, REPORT_DIALOG, nullptr, QL3_OPT_BOUNDS, refusals.c_str());
        ring_bell();
        return false;
    }
    page.shrink_mode = mode_of_index(chosen_index(d->shrink_menu, d->shrink_buttons, 4));
    page.center_mode = mode_of_index(chosen_index(d->center_menu, d->center_buttons, 4));
    page.header_switch = toggle_on(d->header);
    page.footer_switch = toggle_on(d->footer);
    // 4. A title text longer than the field holds is refused, not cut: cut,
    // it could name another range.
    char* columns = text_of(d->column_titles);
    // Both texts are allocated copies. The paths from here on run to the XtFree calls at the end
    // instead of returning early.
    char* rows = text_of(d->row_titles);
    bool ok = true;
    // The column titles are tested first, and the rows only when the columns pass, so at most one
    // of the two is reported at a time.
    if (!valid_range_text(window, columns, MAX_TITLE_TEXT)) {
        refuse_range(window, COLUMN_TITLES_MSG);
        ok = false;
    } else if (!valid_range_text(window, rows, MAX_TITLE_TEXT)) {
        refuse_range(window, ROW_TITLES_MSG);
        ok = false;
    }
    if (ok) {
        snprintf(page.column_titles, sizeof page.column_titles, "%s", columns);
        // The flag follows from the text: an empty field switches the titles off.
        page.column_titles_set = columns[0] ? 1 : 0;
        snprintf(page.row_titles, sizeof page.row_titles, "%s", rows);
        page.row_titles_set = rows[0] ? 1 : 0;
        // 5-6.
        page.headings_switch = toggle_on(d->borders);
        page.graph_expand = toggle_on(d->graph_expand);
        // The single point at which the page settings are written, reached after all the tests
        // have passed.
        set_page_setup(window->workbook, &page);
    }
    XtFree(columns);
    XtFree(rows);
    return ok;
}

// ---------------------------------------------------------------------------
// Printer options

void printer_type_chosen(Widget button, XtPointer client_data, XtPointer) {
    PrinterOptionsDialog* d = printer_dialog_of(static_cast<WorkbookWindow*>(client_data));
    // The second button is text output. Characters and lines per inch can be chosen for that type
    // alone, so both menus follow it. The type itself is stored on OK or Apply.
    const bool text = button == d->type_buttons[1];
    set_sensitive(d->cpi_menu, text);
    set_sensitive(d->lpi_menu, text);
}

void printer_chosen(Widget, XtPointer client_data, XtPointer call_data) {
    PrinterOptionsDialog* d = printer_dialog_of(static_cast<WorkbookWindow*>(client_data));
    // Motif counts list positions from 1, so the third printer arrives as 3 and has index 2 in the
    // record.
    const int position = static_cast<XmListCallbackStruct*>(call_data)->item_position;
    // Ignores positions outside the arrays and slots without a printer before they are used as an
    // index.
    if (position < 1 || position > MAX_PRINTERS || !d->printer_names[position - 1]) return;
    d->selected = position - 1;
    set_text(d->command, d->print_commands[d->selected]);
}

void build_printer_options_widgets(WorkbookWindow* window, PrinterOptionsDialog* d) {
    d->dialog = create_work_dialog(window, "printOptionsDialog", printer_options_callback);
    Widget form = XtVaCreateManagedWidget("ptopForm", xmRowColumnWidgetClass, d->dialog, XmNorientation, XmVERTICAL,
                                          nullptr);
    Widget rc = XtVaCreateManagedWidget("ptopRC", xmRowColumnWidgetClass, form, XmNorientation, XmVERTICAL,
                                        XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
    static const char* const types[2] = {"ptypePsB", "ptypeTextB"};
    d->type_menu = add_option_menu(rc, "ptype", types, 2, d->type_buttons, printer_type_chosen, window);
    static const char* const destinations[3] = {"pdestPrinterB", "pdestFileB", "pdestBothB"};
    d->destination_menu = add_option_menu(rc, "pdest", destinations, 3, d->destination_buttons);
    static const char* const cpis[3] = {"pCpiB0", "pCpiB1", "pCpiB2"};
    d->cpi_menu = add_option_menu(rc, "pCpi", cpis, 3, d->cpi_buttons);
    static const char* const lpis[3] = {"pLpiB0", "pLpiB1", "pLpiB2"};
    d->lpi_menu = add_option_menu(rc, "pLpi", lpis, 3, d->lpi_buttons);
    add_label(form, "printRangeLabel");
    d->print_area = create_range_text(window, form, "printRangeText", 20);
    add_label(form, "printCommandLabel");
    d->command = add_text(form, "printCommandText", 40);
    // The command is for display. It follows the selected printer, and store_printer_options takes
    // it from the record and not from this field.
    XtVaSetValues(d->command, XmNeditable, False, nullptr);
    set_sensitive(d->command, 0);
    add_label(form, "printerListLabel");
    d->list = XmCreateScrolledList(form, const_cast<char*>("printerList"), nullptr, 0);
    XtVaSetValues(d->list, XmNvisibleItemCount, 4, XmNselectionPolicy, XmBROWSE_SELECT, nullptr);
    // The first null name ends the list. create_printer_options_dialog fills the slots without
    // gaps, so list position and array index stay one apart.
    for (int i = 0; i < MAX_PRINTERS && d->printer_names[i]; ++i) {
        XmString item = XmStringCreateLocalized(d->printer_names[i]);
        // Position 0 appends at the end, which keeps the order of the record. The list makes its
        // own copy, so the string can be freed right after.
        XmListAddItemUnselected(d->list, item, 0);
        XmStringFree(item);
    }
    // A single click and a double click run the same handler, so a double click selects a printer
    // and does not close the dialog.
    XtAddCallback(d->list, XmNbrowseSelectionCallback, printer_chosen, window);
    XtAddCallback(d->list, XmNdefaultActionCallback, printer_chosen, window);
    XtManageChild(d->list);
    if (d->printer_names[0]) {
        // False suppresses the selection callback, so printer_chosen does not run and the command
        // has to be filled in separately below.
        XmListSelectPos(d->list, d->selected + 1, False);
        set_text(d->command, d->print_commands[d->selected]);
    }
}

bool store_printer_options(WorkbookWindow* window) {
    PrinterOptionsDialog* d = printer_dialog_of(window);
    PrinterSettings printer;
    get_print_setup(window->workbook, &printer);
    char* area = text_of(d->print_area);
    // Tested before the settings copy is changed. On refusal the text is released first, since
    // this path returns directly.
    if (!valid_range_text(window, area, MAX_PRINT_AREA)) {
        XtFree(area);
        refuse_range(window, PRINT_AREA_MSG);
        return false;
    }
    printer.destination = chosen_index(d->destination_menu, d->destination_buttons, 3);
    printer.output_type = chosen_index(d->type_menu, d->type_buttons, 2);
    printer.cpi_choice = chosen_index(d->cpi_menu, d->cpi_buttons, 3);
    printer.lpi_choice = chosen_index(d->lpi_menu, d->lpi_buttons, 3);
    snprintf(printer.print_area, sizeof printer.print_area, "%s", area);
    XtFree(area);
    // With no printer configured both pointers are null, and empty strings are stored instead. The
    // index is valid even then, because selected starts at 0.
    const char* name = d->printer_names[d->selected];
    const char* command = d->print_commands[d->selected];
    snprintf(printer.printer_name, sizeof printer.printer_name, "%s", name ? name : "");
    snprintf(printer.print_command, sizeof printer.print_command, "%s", command ? command : "");
    set_print_setup(window->workbook, &printer);
    return true;
}

// ---------------------------------------------------------------------------
// Print file and print sheet

PrintFileDialog* print_file_dialog_of(WorkbookWindow* window) {
    return static_cast<PrintFileDialog*>(window->dialogs[DIALOG_PRINT_FILE]);
}

void print_file_buttons(Widget button, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The three buttons share this callback and are told apart by widget name, so these strings
    // must match the names given in open_print_file_dialog.
    const char* name = XtName(button);
    if (strcmp(name, "prtPagOptsB") == 0) open_page_options_dialog(window);
    if (strcmp(name, "prtPrtOptsB") == 0) open_printer_options_dialog(window);
    if (strcmp(name, "prtSheetOptsB") == 0) open_print_sheet_dialog(window);
}

PrintSheetDialog* print_sheet_dialog_of(WorkbookWindow* window) {
    return static_cast<PrintSheetDialog*>(window->dialogs[DIALOG_PRINT_SHEET]);
}

// A print that does not start is reported in the message dialog and in the
// message line, so that the line never keeps the report of an earlier print.
// The path is named as the user typed it, with the system's reason when
// one is given.
void report_print_file(WorkbookWindow* window, int message, const char* path, int reason = 0) {
    // With the default reason of 0 the report carries no system error. Callers pass an errno
    // value, such as ENAMETOOLONG, when they have one.
    report_error(window->workbook, 50, REPORT_DIALOG | REPORT_MESSAGE_LINE, message_text(PRINT_MSG), message,
                 path_with_reason(path, reason).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Printing now

void print_range_now(WorkbookWindow* window, const PrinterSettings* settings) {
    // Settles what to print in order of preference: the active selection, the stored print area,
    // then the whole used range. The result can then be narrowed to one sheet and has to include a
    // sheet that is marked for printing. The settings come in as a parameter and are not read from
    // the workbook, so a caller can print with values it has not stored.
    const int workbook = window->workbook;
    set_busy_cursor(window, 1);
    // 1.
    RangeRef range = {};
    bool have = false;
    if (window->selection_active) {
        range = window->selection;
        // A selection that covers no used cells is passed over, and the print area or the used
        // range takes its place. In that case the selection also stays visible, since it is
        // cleared only when it is used.
        if (clip_to_used_range(workbook, &range)) {
            have = true;
            clear_selection(window);
        }
    }
    if (!have && settings->print_area[0]) {
        char area[sizeof settings->print_area];
        snprintf(area, sizeof area, "%s", settings->print_area);
        // The text was valid when it was stored, but a range name can have been deleted since, so
        // the parse can fail here.
        if (!parse_range_or_name(workbook, area, active_sheet(window), &range) || !normalize_range(&range)) {
            // A print area that no longer reads (its range name is gone).
            const std::string detail = std::string(message_text(PRINT_AREA_MSG)) + " " + area;
            report_error(workbook, 50, REPORT_DIALOG | REPORT_MESSAGE_LINE, message_text(PRINT_MSG), BAD_RANGE,
                         detail.c_str());
            // This early return has to undo the busy cursor itself, because the reset at the end
            // is skipped.
            set_busy_cursor(window, 0);
            return;
        }
        // A print area without used cells leaves have false. There is no fallback to the whole
        // used range, and the empty-range report follows.
        have = clip_to_used_range(workbook, &range);
    } else if (!have) {
        have = workbook_used_range(workbook, &range) != 0;
    }
    // 2.
    if (have && settings->single_sheet > 0) {
        // A value of 0 means all sheets, which is what the Apply button of the print sheet dialog
        // stores.
        const int sheet = settings->single_sheet;
        // With a range over sheets 2 to 5, choosing 3 narrows it to that sheet, while choosing 7
        // leaves nothing to print.
        if (sheet < range_sheet1(range) || sheet > range_sheet2(range)) {
            have = false;
        } else {
            // Replaces the sheet number and keeps the other bits that share the field.
            range.sheet1 = static_cast<uint16_t>((range.sheet1 & ~RANGE_SHEET_MASK) | sheet);
            range.sheet2 = static_cast<uint16_t>((range.sheet2 & ~RANGE_SHEET_MASK) | sheet);
            // Clipped once more because the range now covers a single sheet, whose used cells can
            // be fewer than those of the whole range, or none.
            have = clip_to_used_range(workbook, &range) != 0;
        }
    }
    // 3.
    bool printed_sheet = false;
    // One printable sheet in the range is enough to start. If none is marked for printing, the
    // empty-range report appears instead.
    if (have)
        for (int sheet = range_sheet1(range); sheet <= range_sheet2(range); ++sheet)
            if (sheet_printed(workbook, sheet)) printed_sheet = true;
    if (have && printed_sheet) {
        // The initializer is positional, so its order must match PrintRequest. The settings are
        // copied by value.
        PrintRequest request = {workbook, range, *settings, window->file_name};
        print_range(request);
        notify_workbook_watchers(workbook, 0x8000000);
    } else {
        // 4. (the message line rings the bell)
        report_error(workbook, SEVERITY_WARNING, REPORT_DIALOG | REPORT_MESSAGE_LINE, message_text(PRINT_MSG),
                     PRINT_RANGE_EMPTY, nullptr);
    }
    set_busy_cursor(window, 0);
}

// ---------------------------------------------------------------------------
// Page options

void open_page_options_dialog(WorkbookWindow* window) {
    // The widgets are built once and kept, while the fill runs on each open, so edits left behind
    // by a Cancel do not reappear.
    if (!page_dialog_of(window)) build_page_options_dialog(window);
    fill_page_options_dialog(window);
    XtManageChild(page_dialog_of(window)->dialog);
}

void fill_page_options_dialog(WorkbookWindow* window) {
    PageOptionsDialog* d = page_dialog_of(window);
    if (!d) return;
    // Loaded into the record and not a local, because page_size_chosen later needs the units and
    // the custom size. It has to come before show_page_size, which copies d->shown.
    get_page_setup(window->workbook, &d->shown);
    const PageSettings& p = d->shown;
    // The code indexes size_buttons, which has 17 entries, so a stored value outside 1 to 16 falls
    // back to 0.
    const int code = p.size_code >= 1 && p.size_code <= 16 ? p.size_code : 0;
    set_option_menu_choice(d->size_menu, d->size_buttons[code]);
    show_page_size(d, code, p.units);
    set_option_menu_choice(d->orientation_menu, d->orientation_buttons[p.orientation == 1 ? 1 : 0]);
    show_length_in_unit(d->top_margin, static_cast<float>(p.top_margin), p.units);
    show_length_in_unit(d->bottom_margin, static_cast<float>(p.bottom_margin), p.units);
    show_length_in_unit(d->left_margin, static_cast<float>(p.left_margin), p.units);
    show_length_in_unit(d->right_margin, static_cast<float>(p.right_margin), p.units);
    char scale[64];
    // Prints 85 as "85" with no trailing zeros, and at most six significant digits: 33.33333 shows
    // as 33.3333, and that is the value the next OK or Apply reads back.
    snprintf(scale, sizeof scale, "%g", p.scale);
    set_text(d->scale, scale);
    set_option_menu_choice(d->shrink_menu, d->shrink_buttons[mode_index(p.shrink_mode)]);
    set_option_menu_choice(d->center_menu, d->center_buttons[mode_index(p.center_mode)]);
    char titles[sizeof p.row_titles + 1];
    snprintf(titles, sizeof titles, "%s", p.row_titles);
    set_text(d->row_titles, titles);
    snprintf(titles, sizeof titles, "%s", p.column_titles);
    set_text(d->column_titles, titles);
    set_toggle(d->header, p.header_switch);
    set_toggle(d->footer, p.footer_switch);
    set_toggle(d->borders, p.headings_switch);
    set_toggle(d->graph_expand, p.graph_expand);
}

void page_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PageOptionsDialog* d = page_dialog_of(window);
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            // Closes only after a successful store. After a refusal the dialog stays up with the
            // typed text for correction.
            if (store_page_options(window)) XtUnmanageChild(d->dialog);
            break;
        case XmCR_APPLY:
            // The refill shows the values as stored, for example a length whose fraction of a
            // point was dropped.
            if (store_page_options(window)) fill_page_options_dialog(window);
            break;
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Page Options Dialog"); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Printer options

PrinterOptionsDialog* create_printer_options_dialog(WorkbookWindow* window) {
    // Zeroed memory matters here: null names mark the end of the printer list, selected starts at
    // the first printer, and a null dialog tells that the widgets are not built yet.
    auto* record = static_cast<PrinterOptionsDialog*>(QLcalloc(1, sizeof(PrinterOptionsDialog)));
    const char* list = settings_record()->printers;
    int count = 0;
    // Reads one printer per line as name:command. The text "lp:lpr -Plp", a blank line and "draft"
    // give two entries: "lp" with the command "lpr -Plp", and "draft" with an empty command.
    // Printers beyond MAX_PRINTERS are left out.
    for (const char* line = list ? list : ""; *line && count < MAX_PRINTERS;) {
        const char* end = strchr(line, '\n');
        size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
        if (length > 0) {
            // The first colon separates the two parts, so a command may contain colons of its own.
            // The search is bounded by the line length and cannot pick up a colon from the next
            // line.
            const char* colon = static_cast<const char*>(memchr(line, ':', length));
            size_t name_length = colon ? static_cast<size_t>(colon - line) : length;
            record->printer_names[count] = copy_span(line, name_length);
            record->print_commands[count] =
                colon ? copy_span(colon + 1, length - name_length - 1) : copy_span("", 0);
            ++count;
        }
        // Moves to the line end and then over the newline. The newline step also gets the loop
        // past blank lines, whose length is 0.
        line += length;
        if (*line == '\n') ++line;
    }
    // The stored command becomes that of the first printer, which matches selected at its start
    // value of 0. Without a window or without printers the settings are left alone.
    if (window && record->print_commands[0]) {
        PrinterSettings printer;
        get_print_setup(window->workbook, &printer);
        snprintf(printer.print_command, sizeof printer.print_command, "%s", record->print_commands[0]);
        set_print_setup(window->workbook, &printer);
    }
    return record;
}

void open_printer_options_dialog(WorkbookWindow* window) {
    PrinterOptionsDialog* d = printer_dialog_of(window);
    // Record and widgets are made in separate steps, so a record can exist before its dialog is
    // shown. That lets select_printer work on it without building widgets.
    if (!d) window->dialogs[DIALOG_PRINTER_OPTIONS] = d = create_printer_options_dialog(window);
    if (!d->dialog) build_printer_options_widgets(window, d);
    fill_printer_options_dialog(window);
    XtManageChild(d->dialog);
}

void fill_printer_options_dialog(WorkbookWindow* window) {
    PrinterOptionsDialog* d = printer_dialog_of(window);
    // Called from select_printer too, where the widgets can still be missing. There is nothing to
    // fill then.
    if (!d || !d->dialog) return;
    PrinterSettings printer;
    get_print_setup(window->workbook, &printer);
    const int destination = printer.destination == 1 || printer.destination == 2 ? printer.destination : 0;
    set_option_menu_choice(d->destination_menu, d->destination_buttons[destination]);
    const bool text = printer.output_type == 1;
    set_option_menu_choice(d->type_menu, d->type_buttons[text ? 1 : 0]);
    // The stored choices index three-entry arrays, so values outside 0 to 2 are replaced: by 1 for
    // characters per inch and by 0 for lines per inch.
    set_option_menu_choice(d->cpi_menu, d->cpi_buttons[printer.cpi_choice >= 0 && printer.cpi_choice <= 2
                                                           ? printer.cpi_choice
                                                           : 1]);
    set_option_menu_choice(d->lpi_menu, d->lpi_buttons[printer.lpi_choice >= 0 && printer.lpi_choice <= 2
                                                           ? printer.lpi_choice
                                                           : 0]);
    // Repeats what printer_type_chosen does on a click, so the two menus fit the stored type as
    // soon as the dialog opens.
    set_sensitive(d->cpi_menu, text);
    set_sensitive(d->lpi_menu, text);
    char area[sizeof printer.print_area + 1];
    snprintf(area, sizeof area, "%s", printer.print_area);
    set_text(d->print_area, area);
    // With no printers configured there is no row to select, and the command field is left as it
    // is.
    if (d->printer_names[d->selected]) {
        XmListSelectPos(d->list, d->selected + 1, False);
        set_text(d->command, d->print_commands[d->selected]);
    }
}

void printer_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PrinterOptionsDialog* d = printer_dialog_of(window);
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            if (store_printer_options(window)) XtUnmanageChild(d->dialog);
            break;
        case XmCR_APPLY:
            if (store_printer_options(window)) fill_printer_options_dialog(window);
            break;
        case XmCR_CANCEL: XtUnmanageChild(d->dialog); break;
        case XmCR_HELP: show_help_topic(window, "Printer Options Dialog"); break;
        default: break;
    }
}

void select_printer(int workbook, const char* name) {
    WorkbookWindow* window = window_by_workbook(workbook);
    PrinterOptionsDialog* record = printer_dialog_of(window);
    if (!record) return;
    // A null or unknown name falls back to the first printer.
    int chosen = 0;
    for (int i = 0; i < MAX_PRINTERS; ++i) {
        if (record->printer_names[i] && name && strcmp(record->printer_names[i], name) == 0) {
            chosen = i;
            break;
        }
    }
    PrinterSettings printer;
    get_print_setup(workbook, &printer);
    const char* chosen_name = record->printer_names[chosen];
    const char* chosen_command = record->print_commands[chosen];
    snprintf(printer.printer_name, sizeof printer.printer_name, "%s", chosen_name ? chosen_name : "");
    snprintf(printer.print_command, sizeof printer.print_command, "%s", chosen_command ? chosen_command : "");
    // Set before the fill below, which takes the selected row and the command from this index.
    record->selected = chosen;
    set_print_setup(workbook, &printer);
    fill_printer_options_dialog(window);
}

void free_print_dialog_records(WorkbookWindow* window) {
    if (PrinterOptionsDialog* printers = printer_dialog_of(window)) {
        // Covers all slots, including unused ones that are null. The strings come from copy_span
        // and belong to the record, so they go before it.
        for (int i = 0; i < MAX_PRINTERS; ++i) {
            QLfree(printers->printer_names[i]);
            QLfree(printers->print_commands[i]);
        }
        QLfree(printers);
    }
    const int slots[3] = {DIALOG_PAGE_OPTIONS, DIALOG_PRINT_FILE, DIALOG_PRINT_SHEET};
    // These three records hold no allocated strings of their own, so one QLfree each is enough.
    // The widgets they point to are not destroyed here.
    for (int slot : slots) {
        QLfree(window->dialogs[slot]);
        // An empty slot makes the next open build a new record. A pointer left here would be taken
        // for a live dialog.
        window->dialogs[slot] = nullptr;
    }
    window->dialogs[DIALOG_PRINTER_OPTIONS] = nullptr;
}

// ---------------------------------------------------------------------------
// Print file

void open_print_file_dialog(WorkbookWindow* window) {
    PrintFileDialog* d = print_file_dialog_of(window);
    if (!d) {
        d = static_cast<PrintFileDialog*>(QLcalloc(1, sizeof(PrintFileDialog)));
        window->dialogs[DIALOG_PRINT_FILE] = d;
        Arg args[1];
        // Keeps Motif from closing the dialog after a button press, so the callback can leave it
        // up when a path is refused.
        XtSetArg(args[0], XmNautoUnmanage, False);
        d->dialog = XmCreateFileSelectionDialog(window->shell, const_cast<char*>("prtDialog"), args, 1);
        XtAddCallback(d->dialog, XmNokCallback, print_file_dialog_callback, window);
        XtAddCallback(d->dialog, XmNcancelCallback, print_file_dialog_callback, window);
        XtAddCallback(d->dialog, XmNhelpCallback, print_file_dialog_callback, window);
        Widget rc = XtVaCreateManagedWidget("prtRC", xmRowColumnWidgetClass, d->dialog, XmNorientation,
                                            XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, nullptr);
        create_push_button(rc, "prtPagOptsB", print_file_buttons, window);
        create_push_button(rc, "prtPrtOptsB", print_file_buttons, window);
        create_push_button(rc, "prtSheetOptsB", print_file_buttons, window);
    }
    PrinterSettings printer;
    get_print_setup(window->workbook, &printer);
    const Settings* s = settings_record();
    // Chosen on each open, so the file filter follows an output type changed in the meantime: 1
    // takes the text filter, other values the PostScript one.
    set_file_dialog_pattern(d->dialog, printer.output_type == 1 ? s->txtPrintFileFilter : s->psPrintFileFilter);
    XtManageChild(d->dialog);
}

void print_file_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PrintFileDialog* d = print_file_dialog_of(window);
    const int reason = dialog_reason(call_data);
    if (reason == XmCR_CANCEL) {
        XtUnmanageChild(d->dialog);
        return;
    }
    if (reason == XmCR_HELP) {
        show_help_topic(window, "Print Dialog");
        return;
    }
    if (reason != XmCR_OK) return;
    // 1.
    char* path = nullptr;
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    // On success path is allocated by Motif, and the returns below have to release it with XtFree.
    if (!XmStringGetLtoR(cbs->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &path) || !path) {
        report_print_file(window, NO_FILE_SPECFD, "");
        return;
    }
    // No file is written under a name with a control character, whatever
    // put it into the selection field; the dialog stays up.
    if (path_control_character_refused(window->workbook, path)) {
        XtFree(path);
        return;
    }
    PrinterSettings copy;
    // A working copy for this one print. Whether it also becomes the stored setting is decided
    // further down.
    get_print_setup(window->workbook, &copy);
    // A path cut to fit the settings would name another file.
    if (strlen(path) >= sizeof copy.output_path) {
        // The limit leaves room for the terminator: with a field of N bytes, a path of N - 1
        // characters is the longest accepted.
        report_print_file(window, BAD_FILE_WRITE, path, ENAMETOOLONG);
        XtFree(path);
        return;
    }
    snprintf(copy.output_path, sizeof copy.output_path, "%s", path);
    struct stat status;
    // A failing stat counts as a file that does not exist yet. It is not an error here, since the
    // print may create it.
    const bool exists = stat(path, &status) == 0;
    const bool directory = exists && S_ISDIR(status.st_mode);
    // 2.
    if (directory && copy.destination == 0) {
        XtFree(path);
        // Destination 0 is the printer and needs no file, so a selection that names just a
        // directory means plain printing. The dialog stays up on this path, and the directory is
        // not stored as the output path.
        print_range_now(window, &copy);
        return;
    }
    // 3.
    if (directory) {
        // Destinations 1 and 2 write a file, and a directory alone does not name one.
        report_print_file(window, NO_FILE_SPECFD, path);
        XtFree(path);
        return;
    }
    // Applies to a file that is already there. A new name passes, and trouble creating it can show
    // only when the print runs.
    if (exists && access(path, W_OK) != 0) {
        report_print_file(window, BAD_FILE_WRITE, path);
        XtFree(path);
        return;
    }
    if (copy.destination == 0) {
        // Naming a file while the destination is the printer sends this one print to the file. The
        // change stays in the copy, so the workbook's setting remains the printer; with
        // destination 1 or 2 the path is stored for next time.
        copy.destination = 1;
    } else {
        set_print_setup(window->workbook, &copy);
    }
    XtFree(path);
    // 4.
    print_range_now(window, &copy);
    // print_range_now returns no result, so the dialog closes here whether or not anything was
    // printed. Failures have been reported by then.
    XtUnmanageChild(d->dialog);
}

// ---------------------------------------------------------------------------
// Print sheet

PrintSheetDialog* create_print_sheet_dialog(WorkbookWindow* window) {
    auto* d = static_cast<PrintSheetDialog*>(QLcalloc(1, sizeof(PrintSheetDialog)));
    Arg args[1];
    XtSetArg(args[0], XmNautoUnmanage, False);
    d->dialog = XmCreateSelectionDialog(window->shell, const_cast<char*>("printSheetDialog"), args, 1);
    // Apply serves as the choice of all sheets: print_sheet_callback stores 0 for it, and its
    // label is shown as the text when no single sheet is set.
    XtManageChild(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON));
    // Sheets are picked from the list. A typed name would have no effect, since the callback reads
    // the list position.
    XtVaSetValues(XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT), XmNeditable, False, nullptr);
    XtAddCallback(d->dialog, XmNokCallback, print_sheet_callback, window);
    XtAddCallback(d->dialog, XmNapplyCallback, print_sheet_callback, window);
    XtAddCallback(d->dialog, XmNcancelCallback, print_sheet_callback, window);
    XtAddCallback(d->dialog, XmNhelpCallback, print_sheet_callback, window);
    return d;
}

void open_print_sheet_dialog(WorkbookWindow* window) {
    PrintSheetDialog* d = print_sheet_dialog_of(window);
    if (!d) window->dialogs[DIALOG_PRINT_SHEET] = d = create_print_sheet_dialog(window);
    Workbook* book = workbook_by_number(window->workbook);
    const int count = book->sheet_count;
    // Asks for at least one element, so a workbook without sheets does not lead to an allocation
    // of size zero.
    auto* items = static_cast<XmString*>(QLcalloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(XmString)));
    for (int i = 0; i < count; ++i) items[i] = compound_string_of(book->sheets[i].name ? book->sheets[i].name : "");
    // The list takes copies of the strings, so the array and its items can be released right
    // after. This runs on each open and picks up renamed, added or removed sheets.
    XtVaSetValues(d->dialog, XmNlistItems, items, XmNlistItemCount, count, nullptr);
    for (int i = 0; i < count; ++i) XmStringFree(items[i]);
    QLfree(items);
    PrinterSettings printer;
    get_print_setup(window->workbook, &printer);
    Widget text = XmSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    Widget list = XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST);
    XmListDeselectAllItems(list);
    // Sheet numbers and list positions both count from 1, while book->sheets counts from 0, hence
    // the - 1 for the name. A stored number beyond the present count is shown as all sheets.
    if (printer.single_sheet >= 1 && printer.single_sheet <= count) {
        XmListSelectPos(list, printer.single_sheet, False);
        set_widget_text(text, book->sheets[printer.single_sheet - 1].name);
    } else {
        XmString label = nullptr;
        // Motif hands out a copy of a compound string resource, so the label has to be freed
        // below. It is also the text shown when no single sheet applies.
        XtVaGetValues(d->dialog, XmNapplyLabelString, &label, nullptr);
        char* all = nullptr;
        if (label && XmStringGetLtoR(label, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &all) && all) {
            XmTextFieldSetString(text, all);
            XtFree(all);
        }
        if (label) XmStringFree(label);
    }
    XtManageChild(d->dialog);
}

void print_sheet_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PrintSheetDialog* d = print_sheet_dialog_of(window);
    const int reason = dialog_reason(call_data);
    if (reason == XmCR_HELP) {
        show_help_topic(window, "Print Sheet Dialog");
        return;
    }
    if (reason == XmCR_OK || reason == XmCR_APPLY) {
        PrinterSettings printer;
        get_print_setup(window->workbook, &printer);
        if (reason == XmCR_APPLY) {
            // 0 stands for all sheets; print_range_now narrows the range only for larger values.
            printer.single_sheet = 0;
        } else {
            int* positions = nullptr;
            int count = 0;
            // Without a selected row single_sheet keeps its stored value. The positions array is
            // allocated by Motif and released below; XtFree accepts the null left when there is no
            // selection.
            if (XmListGetSelectedPos(XmSelectionBoxGetChild(d->dialog, XmDIALOG_LIST), &positions, &count) &&
                count > 0)
                printer.single_sheet = positions[0];
            XtFree(reinterpret_cast<char*>(positions));
        }
        set_print_setup(window->workbook, &printer);
    }
    // OK, Apply and Cancel all end here, and only Help returns earlier. The dialog was created
    // with autoUnmanage off, so it has to be closed explicitly.
    XtUnmanageChild(d->dialog);
}
