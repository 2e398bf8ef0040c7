#include "window/edit.h"

#include <X11/keysym.h>
#include <Xm/Text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/date2.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/range_attr.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/undo.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

bool editing(const WorkbookWindow* window) { return (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) != 0; }

bool valid_cell(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

// The text widget the edit view's entry goes into.
Widget edit_widget(const WorkbookWindow* window) {
    const SheetView* view = window->edit_view;
    if (view && view->entry_widget) return view->entry_widget;
    return window->editText;
}

// The in-cell editor goes away once its entry ended.
void drop_in_cell_editor(SheetView* view) {
    if (!view || !view->cell_editor || view->entry_widget != view->cell_editor) return;
    XtUnmanageChild(view->cell_editor);
    XtDestroyWidget(view->cell_editor);
    view->cell_editor = nullptr;
    view->entry_widget = view->window->editText;
}

// A cell protected under the workbook's protection: reported under the
// title, 1.
bool refuse_protected_cell(WorkbookWindow* window, int sheet, int row, int column, int title) {
    const int workbook = window->workbook;
    const Workbook* book = workbook_by_number(workbook);
    if (!book || book->protection_level == 0) return false;
    CellAttributes attributes = {};
    cell_attributes(workbook, sheet, row, column, &attributes);
    apply_default_attributes(workbook, &attributes);
    if (attributes.protection != PROTECTION_ON) return false;
    report_error(workbook, 1000, REPORT_MESSAGE_LINE, message_text(title), PROTECT_EDIT_ERR, nullptr);
    return true;
}

// Step 5 of both starts: the buttons, the widget and the menus ready for
// the entry, and the keyboard focus in the widget.
void open_entry(WorkbookWindow* window, Widget widget) {
    window->pointing_view = nullptr;
    set_sensitive(window->cancelB, 1);
    set_sensitive(window->acceptB, 1);
    set_edit_field_editable(widget, 1);
    set_menus_sensitive(window, 0);
    set_keyboard_focus(widget);
}

// The edit widget of the view: the edit line, or the in-cell editor opened
// over the cursor cell.
Widget choose_edit_widget(WorkbookWindow* window, SheetView* view, bool edit_line) {
    if (edit_line || !window->editText) {
        view->entry_widget = window->editText;
        return window->editText;
    }
    open_in_cell_editor(view);
    return view->cell_editor ? view->cell_editor : window->editText;
}

// The end of an entry, committed or not: the widget no longer editable, the
// buttons insensitive, the menus usable again.
void close_entry(WorkbookWindow* window) {
    window->pointing_view = nullptr;
    if (SheetView* view = window->edit_view) {
        set_edit_field_editable(edit_widget(window), 0);
        drop_in_cell_editor(view);
    }
    set_sensitive(window->acceptB, 0);
    set_sensitive(window->cancelB, 0);
    set_menus_sensitive(window, 1);
}

bool is_date_format(int format) {
    return format == NUMBER_FORMAT_DD_MMM_YY || format == NUMBER_FORMAT_DD_MMM || format == NUMBER_FORMAT_MMM_YY ||
           format == NUMBER_FORMAT_MM_DD_YY || format == NUMBER_FORMAT_YY_MM_DD || format == NUMBER_FORMAT_DD_MM_YY ||
           format == NUMBER_FORMAT_YYYY_MM_DD;
}

bool is_time_format(int format) { return format == NUMBER_FORMAT_HH_MM_SS || format == NUMBER_FORMAT_HH_MM; }

// Reads "//g" followed by a whole number 1..100.
int graph_number_of(const char* text) {
    if (!*text) return 0;
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    return end && !*end && n >= 1 && n <= MAX_GRAPHS ? static_cast<int>(n) : 0;
}

// The outcome of storing one text.
struct Stored {
    bool ok;
    int error_position;  // in the text, -1 when unknown
};

// A formula made from a date or a time typed after "/", its cell given a
// date (time) format unless it has one.
Stored store_date_or_time(int workbook, int sheet, int row, int column, const char* formula,
                          CellAttributes* attributes, bool date) {
    arm_formula_error_report(workbook);
    CellAttributes shown = *attributes;
    apply_default_attributes(workbook, &shown);
    const bool formatted = date ? is_date_format(shown.format) : is_time_format(shown.format);
    if (!formatted) {
        const int format = date ? NUMBER_FORMAT_MM_DD_YY : NUMBER_FORMAT_HH_MM_SS;
        // The format goes into the range lists: the entry's undo step
        // keeps them as they were.
        keep_attribute_lists_for_undo(workbook);
        set_range_format(workbook, row, row, make_columns_word(column, column), make_sheets_word(sheet, sheet),
                         format, 0, 0);
        attributes->format = format;
        attributes->places = 0;
    }
    if (!set_cell_formula(workbook, sheet, row, column, sheet, formula, attributes, nullptr)) return {false, -1};
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    if (cell && cell_kind(cell) == CELL_FORMULA) evaluate_formula_cell(workbook, cell);
    repaint_cell(workbook, sheet, row, column);
    return {true, -1};
}

// Step 3 of the commit: the text stored by its prefix.
Stored store_typed_text(int workbook, int sheet, int row, int column, const char* text, CellAttributes* attributes) {
    auto label = [&](const char* t) {
        return Stored{set_cell_text(workbook, sheet, row, column, t, attributes) != 0, -1};
    };
    if (text[0] == '\'') return label(text + 1);
    if (strncmp(text, "//g", 3) == 0) {
        const int graph = graph_number_of(text + 3);
        if (!graph) return label(text);
        return {set_chart_cell(workbook, sheet, row, column, graph, attributes) != 0, -1};
    }
    if (strncmp(text, "//r", 3) == 0) {
        const size_t length = strlen(text + 3);
        if (length < 1 || length > 8) return label(text);
        return {set_repeat_text_cell(workbook, sheet, row, column, text + 3, attributes) != 0, -1};
    }
    if (strncmp(text, "//", 2) == 0) return label(text);
    if (text[0] == '/') {
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        char formula[96];
        if (parse_date(text + 1, &month, &day, &year)) {
            snprintf(formula, sizeof formula, "=@date(%d,%d,%d)", year, month, day);
            return store_date_or_time(workbook, sheet, row, column, formula, attributes, true);
        }
        if (parse_time(text + 1, &hours, &minutes, &seconds)) {
            snprintf(formula, sizeof formula, "=@time(%d,%d,%d)", hours, minutes, seconds);
            return store_date_or_time(workbook, sheet, row, column, formula, attributes, false);
        }
        return label(text);
    }
    if (text[0] == '=') {
        arm_formula_error_report(workbook);
        if (!set_cell_formula(workbook, sheet, row, column, sheet, text, attributes, nullptr)) {
            report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, last_formula_error(), nullptr);
            return {false, last_formula_error_position()};
        }
        CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (cell && cell_kind(cell) == CELL_FORMULA) {
            const int held = hold_cell_pools(workbook, POOLS_ALL);
            evaluate_formula_cell(workbook, cell);
            release_cell_pools(workbook, held);
        }
        repaint_cell(workbook, sheet, row, column);
        return {true, -1};
    }
    return label(text);
}

// Whether an entry that starts with the character is a formula, "=" going
// before it: a sign, a decimal point, a digit or "@" (a comma when it is the
// workbook's decimal character), unless the cell's format is text and typed
// text is kept as typed there.
bool entry_starts_formula(int workbook, int sheet, int row, int column, unsigned char c) {
    CellAttributes attributes = {};
    cell_attributes(workbook, sheet, row, column, &attributes);
    apply_default_attributes(workbook, &attributes);
    if (settings_record()->smartTextEntry && attributes.format == NUMBER_FORMAT_TEXT) return false;
    const Workbook* book = workbook_by_number(workbook);
    const char decimal = book && book->number_locale.decimal_point[0] ? book->number_locale.decimal_point[0] : '.';
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '@' || (c == ',' && decimal == ',');
}

// Whether the position holds a value (a format-only cell and spilled text
// hold none).
bool holds_value(int workbook, int sheet, int row, int column) {
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS;
}

KeySym key_symbol(XKeyEvent* event) {
    if (!event) return XK_Return;
    char text[10] = {};
    KeySym keysym = NoSymbol;
    XLookupString(event, text, sizeof text - 1, &keysym, nullptr);
    if (keysym >= 0xFF80 && keysym <= 0xFFBD) keypad_to_text(&keysym, text);
    return keysym;
}

}  // namespace

void set_edit_field_editable(Widget text_widget, int on) {
    if (!text_widget) return;
    const Boolean value = on ? True : False;
    XtVaSetValues(text_widget, XmNeditable, value, XmNcursorPositionVisible, value, XmNtraversalOn, value, nullptr);
}

void begin_cell_edit(WorkbookWindow* window, int insertion_point, int force_edit_line) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    const int workbook = window->workbook;
    const int sheet = view->sheet, row = view->cursor_row, column = view->cursor_column;
    if (refuse_protected_cell(window, sheet, row, column, EDIT_MSG)) return;
    window->entry_mode = ENTRY_EDITING;
    window->edit_view = view;
    window->edit_sheet = sheet;
    window->edit_row = row;
    window->edit_column = column;
    const Settings* settings = settings_record();
    const bool edit_line = force_edit_line || (!settings->inCellEditOn && window->editLineOn);
    Widget widget = choose_edit_widget(window, view, edit_line);

    CellRecord* cell = find_cell(workbook, sheet, row, column);
    if (cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS) {
        if (cell_value_form(cell) == VALUE_ERROR) show_cell_message(workbook, cell, 0);
        const XmTextPosition kept = XmTextGetInsertionPosition(widget);
        set_widget_text(widget, cell_edit_text_as_bytes(workbook, cell).c_str());
        const XmTextPosition end = XmTextGetLastPosition(widget);
        XmTextPosition at = insertion_point == EDIT_KEEP_INSERTION_POINT ? kept
                            : insertion_point == EDIT_INSERTION_AT_START ? 0
                            : insertion_point == EDIT_INSERTION_AT_END   ? end
                                                                         : insertion_point;
        if (at > end) at = end;
        if (at < 0) at = 0;
        XmTextSetInsertionPosition(widget, at);
    } else {
        set_widget_text(widget, "");
    }
    open_entry(window, widget);
}

void begin_cell_entry_with_text(WorkbookWindow* window, const char* text, int row, int column) {
    if (!window || !window->active_view || !text || !text[0]) return;
    SheetView* view = window->active_view;
    const int workbook = window->workbook;
    const int sheet = view->sheet;
    if (refuse_protected_cell(window, sheet, row, column, INPUT_MSG)) return;

    const Settings* settings = settings_record();
    const auto c = static_cast<unsigned char>(text[0]);
    // The first character as typed (one byte of the set).
    char start[3] = {text[0], '\0', '\0'};
    if (entry_starts_formula(workbook, sheet, row, column, c)) {
        start[0] = '=';
        start[1] = static_cast<char>(c);
    }

    window->entry_mode = ENTRY_TYPING;
    window->edit_view = view;
    window->edit_sheet = sheet;
    window->edit_row = row;
    window->edit_column = column;
    const bool edit_line = !settings->inCellEditOn && window->editLineOn;
    Widget widget = choose_edit_widget(window, view, edit_line);
    set_widget_text(widget, start);
    XmTextSetInsertionPosition(widget, XmTextGetLastPosition(widget));
    open_entry(window, widget);
}

bool waiting_for_destination(const WorkbookWindow* window) {
    return window && (window->entry_mode & (ENTRY_COPY_FORMULAS | ENTRY_COPY_VALUES | ENTRY_MOVE_WAITING)) != 0;
}

bool typing_under_way(const WorkbookWindow* window) {
    if (!window) return false;
    if (editing(window)) return true;
    return waiting_for_destination(window) && window->editText && XmTextGetEditable(window->editText);
}

Widget typing_widget(const WorkbookWindow* window) {
    if (!window) return nullptr;
    if (editing(window)) return edit_widget(window);
    return typing_under_way(window) ? window->editText : nullptr;
}

void begin_destination_entry(WorkbookWindow* window, const char* text) {
    if (!waiting_for_destination(window) || !window->editText || !XtIsManaged(window->editText) || !text) return;
    window->pointing_view = nullptr;
    set_widget_text(window->editText, text);
    XmTextSetInsertionPosition(window->editText, XmTextGetLastPosition(window->editText));
    set_edit_field_editable(window->editText, 1);
    set_sensitive(window->acceptB, 1);
    set_keyboard_focus(window->editText);
}

namespace {

// The edit line's text taken as the destination of the waiting copy or
// move: a range, an address or a range name on the active view's sheet. A
// text that names none leaves the prompt open with the bell and a message.
void take_typed_destination(WorkbookWindow* window) {
    SheetView* view = window->active_view;
    const std::string text = widget_text(window->editText);
    RangeRef destination = {};
    const bool good = view && !text.empty() &&
                      parse_range_or_name(window->workbook, text.c_str(), view->sheet, &destination);
    if (!good) {
        report_error(window->workbook, 50, REPORT_MESSAGE_LINE, nullptr, BAD_RANGE, text.c_str());
        return;
    }
    set_edit_field_editable(window->editText, 0);
    set_sensitive(window->acceptB, 0);
    select_range(window, range_sheet1(destination), destination.row1, destination.col1, range_sheet2(destination),
                 destination.row2, destination.col2);
    finish_pointing(window);
    set_keyboard_focus(view->main_pane.widget);
    set_view_cursor(view, view->cursor_row, view->cursor_column);
}

// The keys of the edit line while it holds a typed destination.
void destination_field_key(WorkbookWindow* window, XKeyEvent* event) {
    const KeySym keysym = key_symbol(event);
    if (keysym == XK_Escape) {
        cancel_cell_entry(window);
    } else if (keysym == XK_Left || keysym == XK_Right) {
        const char* action = keysym == XK_Left ? "backward-character" : "forward-character";
        XtCallActionProc(window->editText, const_cast<char*>(action), reinterpret_cast<XEvent*>(event), nullptr, 0);
    } else if (keysym == XK_Return) {
        take_typed_destination(window);
    }
}

}  // namespace

void cancel_cell_entry(WorkbookWindow* window) {
    if (!window) return;
    const unsigned mode = window->entry_mode;
    // A destination typed into the edit line goes with the copy or move.
    if (waiting_for_destination(window) && window->editText) {
        set_edit_field_editable(window->editText, 0);
        if (SheetView* view = window->active_view) set_keyboard_focus(view->main_pane.widget);
    }
    if (mode & (ENTRY_EDITING | ENTRY_TYPING)) {
        set_message_line(window, message_text(MSG_EDIT_CANCEL));
        window->entry_mode = ENTRY_READY;
        if (SheetView* view = window->edit_view) {
            activate_view(view);
            goto_cell(view, window->edit_row, window->edit_column);
        }
    } else if (mode & ENTRY_COPY_VALUES) {
        set_message_line(window, message_text(MSG_COPY_V_CANCEL));
    } else if (mode & ENTRY_COPY_FORMULAS) {
        set_message_line(window, message_text(MSG_COPY_F_CANCEL));
    } else if (mode & ENTRY_MOVE_WAITING) {
        set_message_line(window, message_text(MSG_MOVE_CANCEL));
    }
    window->entry_mode = ENTRY_READY;
    close_entry(window);
    // The edit line shows the cursor cell again.
    if (SheetView* view = window->active_view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}

void accept_cell_entry(WorkbookWindow* window) {
    if (window && waiting_for_destination(window) && window->editText) {
        take_typed_destination(window);
        return;
    }
    enter_pending_entry(window);
}

bool enter_pending_entry(WorkbookWindow* window) {
    if (!window || !editing(window)) return true;
    // A reference being pointed at is part of the entry: it goes into the
    // text first, as the Return that ends the pointing would put it.
    if (window->pointing_view) {
        finish_pointing(window);
        if (!editing(window)) return true;
    }
    const std::string text = widget_text(edit_widget(window));
    if (text.empty()) {
        cancel_cell_entry(window);
        return true;
    }
    if (!valid_cell(window->edit_sheet, window->edit_row, window->edit_column)) return false;
    return commit_cell_entry(window, window->edit_sheet, window->edit_row, window->edit_column, text.c_str(), nullptr,
                             XK_Return) != 0;
}

bool finish_work_under_way(WorkbookWindow* window) {
    if (!enter_pending_entry(window)) return false;
    finish_overlay_editing(window);
    return true;
}

void enter_pending_entry_for_rescue(WorkbookWindow* window) {
    if (!window || !editing(window)) return;
    const std::string text = widget_text(edit_widget(window));
    const int workbook = window->workbook;
    const int sheet = window->edit_sheet, row = window->edit_row, column = window->edit_column;
    if (enter_pending_entry(window)) return;
    // The cell by its sheet when the workbook has several.
    std::string address;
    const Workbook* book = workbook_by_number(workbook);
    char prefix[512];
    if (book && book->sheet_count > 1 && sheet_prefix_text(workbook, sheet, prefix, sizeof prefix)) address = prefix;
    const char* cell = cell_address_text(row, column);
    address += cell ? cell : "?";
    char line[4096];
    expand_message(line, sizeof line, RESCUE_ENTRY_LEFT_OUT, address.c_str(), 0);
    const std::string report = std::string(line) + " " + text + "\n";
    fputs(charset_to_locale(report).c_str(), stderr);
    fflush(stderr);
}

void edit_field_key(WorkbookWindow* window, XKeyEvent* event) {
    if (window && waiting_for_destination(window) && !editing(window)) {
        destination_field_key(window, event);
        return;
    }
    if (!window || !editing(window)) return;
    Widget widget = edit_widget(window);
    const KeySym keysym = key_symbol(event);
    if (keysym == XK_Escape) {
        cancel_cell_entry(window);
        return;
    }
    if ((keysym == XK_Left || keysym == XK_Right) && (window->entry_mode & ENTRY_EDITING)) {
        const bool left = keysym == XK_Left;
        const unsigned state = event ? event->state : 0;
        const char* action = (state & ControlMask) ? (left ? "backward-word" : "forward-word")
                             : (state & Mod1Mask)  ? (left ? "beginning-of-line" : "end-of-line")
                                                   : (left ? "backward-character" : "forward-character");
        XtCallActionProc(widget, const_cast<char*>(action), reinterpret_cast<XEvent*>(event), nullptr, 0);
        return;
    }
    if (keysym == XK_F4) {
        cycle_reference_dollars(widget);
        return;
    }
    const std::string text = widget_text(widget);
    const int insertion = static_cast<int>(XmTextGetInsertionPosition(widget));
    if (text.empty()) {
        cancel_cell_entry(window);
        return;
    }
    if (keysym != XK_Return && event && wants_cell_reference(text.c_str(), insertion) && window->active_view) {
        // The user points at a cell whose reference goes into the formula:
        // the keys that follow move in the view until the pointing ends.
        SheetView* view = window->active_view;
        window->pointing_view = view;
        set_keyboard_focus(view->main_pane.widget);
        XEvent copy;
        copy.xkey = *event;
        handle_sheet_key(view, &copy);
        return;
    }
    if (valid_cell(window->edit_sheet, window->edit_row, window->edit_column))
        commit_cell_entry(window, window->edit_sheet, window->edit_row, window->edit_column, text.c_str(), event,
                          keysym);
}

int commit_cell_entry(WorkbookWindow* window, int sheet, int row, int column, const char* text, XKeyEvent* event,
                      KeySym keysym) {
    if (!window || !text) return 0;
    const int workbook = window->workbook;
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    const bool typing = (window->entry_mode & ENTRY_TYPING) != 0;
    // The cell may have been protected while the entry was typed (through a
    // dialog open beside the sheet): refused as the start of the entry would
    // have been, and the entry goes on.
    if (refuse_protected_cell(window, sheet, row, column, typing ? INPUT_MSG : EDIT_MSG)) return 0;
    // An edit begun on a position without a value is a new entry: the text
    // is taken as typing would have started it.
    std::string entered = text;
    const bool prefixed = !typing && !holds_value(workbook, sheet, row, column) &&
                          entry_starts_formula(workbook, sheet, row, column, static_cast<unsigned char>(text[0]));
    if (prefixed) entered.insert(0, 1, '=');
    text = entered.c_str();

    // A text that cannot be stored leaves the workbook as it was, its
    // modified mark included.
    const int was_modified = book->modified;

    // 1-2.
    CellAttributes attributes = {};
    const RangeRef cell_range =
        record_cell_edit_step(workbook, sheet, row, column, cell_attributes(workbook, sheet, row, column, &attributes));

    // 3.
    const Stored stored = store_typed_text(workbook, sheet, row, column, text, &attributes);

    // 4. The entry goes on with the old cell back.
    if (!stored.ok) {
        window->entry_mode = ENTRY_EDITING;
        Widget widget = edit_widget(window);
        if (stored.error_position >= 0 && widget) {
            // The widget holds the text without the "=" put before it.
            XmTextPosition at = stored.error_position - (prefixed && stored.error_position > 0 ? 1 : 0);
            if (at > XmTextGetLastPosition(widget)) at = XmTextGetLastPosition(widget);
            XmTextSetInsertionPosition(widget, at);
        }
        const int mode = book->recalc_mode;
        book->recalc_mode = RECALC_MANUAL;
        withdraw_undo_step(workbook);
        book->recalc_mode = mode;
        book->modified = was_modified;
        return 0;
    }

    // 5.
    notify_range_watchers(workbook, WATCH_CELL_INPUT, row, row, make_columns_word(column, column),
                          make_sheets_word(sheet, sheet));
    close_entry(window);
    // The cursor of the view the entry was typed in goes to the cell and
    // moves on from there; another view's cursor stays where it is, also
    // when that view is active (a label committed by pointing into it).
    SheetView* edit_view = window->edit_view ? window->edit_view : window->active_view;
    if (edit_view) goto_cell(edit_view, row, column);
    if (typing && edit_view) {
        if (keysym == XK_Return || keysym == XK_KP_Enter) {
            switch (auto_move(workbook)) {
                case 1: move_cursor_up(edit_view); break;
                case 2: move_cursor_down(edit_view); break;
                case 3: move_cursor_right(edit_view); break;
                case 4: move_cursor_left(edit_view); break;
                default: window->entry_mode = ENTRY_READY; break;
            }
        } else if (event) {
            // An arrow key or Tab that ended the entry also moves.
            window->entry_mode = ENTRY_READY;
            XEvent copy;
            copy.xkey = *event;
            handle_sheet_key(edit_view, &copy);
        }
    }
    add_changed_range(workbook, cell_range);
    set_busy_cursor(window, 1);
    recalc_dependents(workbook);
    set_busy_cursor(window, 0);
    update_spill_over(workbook);
    window->entry_mode = ENTRY_READY;
    // The keys that follow go where the cursor is drawn.
    if (SheetView* active = window->active_view) {
        set_keyboard_focus(active->main_pane.widget);
        set_view_cursor(active, active->cursor_row, active->cursor_column);
    }
    return 1;
}

int wants_cell_reference(const char* text, int insertion_point) {
    if (!text || text[0] != '=') return 0;
    int i = insertion_point;
    const int length = static_cast<int>(strlen(text));
    if (i > length) i = length;
    while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
    if (i <= 0) return 0;
    return strchr("=(+-*/^&<>,.|!~?:;", text[i - 1]) ? 1 : 0;
}

void cycle_reference_dollars(Widget text_widget) {
    char reference[REFERENCE_BUFFER_SIZE];
    if (!reference_before_cursor(text_widget, reference, 0) || !reference[0]) return;
    int row = 0, column = 0;
    if (!parse_cell_address(reference, &row, &column)) return;
    const bool column_absolute = reference[0] == '$';
    const char* digits = reference;
    while (*digits && !(*digits >= '0' && *digits <= '9')) ++digits;
    const bool row_absolute = digits > reference && digits[-1] == '$';
    // relative -> both -> column -> row -> relative
    bool next_column, next_row;
    if (!column_absolute && !row_absolute) next_column = next_row = true;
    else if (column_absolute && row_absolute) next_column = true, next_row = false;
    else if (column_absolute) next_column = false, next_row = true;
    else next_column = next_row = false;
    const char* letters = column_letters(column);
    if (!letters) return;
    char text[REFERENCE_BUFFER_SIZE];
    snprintf(text, sizeof text, "%s%s%s%d", next_column ? "$" : "", letters, next_row ? "$" : "", row);
    replace_reference_before_cursor(text_widget, text, 0);
}
