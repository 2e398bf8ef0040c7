#include "window/cutpaste.h"

#include <X11/Xatom.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "fileio/cells_text.h"
#include "fileio/file_import.h"
#include "fileio/text_export.h"
#include "fileio/text_import.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/undo.h"
#include "window/mainform.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

// Plain text travels as UTF8_STRING (UTF-8) and as XA_STRING (ISO 8859-1,
// as the conventions between clients ask), converted from the character
// set; cells in the older ("QL_CELLS") and the current ("QL4_CELLS") cell
// formats of the native record format.
Atom ql_cells_atom = None;
Atom ql4_cells_atom = None;

namespace {

Atom g_targets_atom = None;
Atom g_timestamp_atom = None;
Atom g_utf8_string_atom = None;

// Which text a pending text request asked for (the callback's client data).
constexpr intptr_t kAskedUtf8 = 1;
constexpr intptr_t kAskedString = 2;

WorkbookWindow* g_owner = nullptr;
Time g_owner_time = CurrentTime;

// Answers handed to requesters, each freed when its transfer ends. The done
// procedure names only the target, so the oldest answer of that target goes:
// a large answer is sent in pieces while answers to other targets (TARGETS
// first of all) come and go.
struct Answer {
    Atom target;
    void* value;
};
std::deque<Answer> g_answers;
constexpr size_t kMostAnswersKept = 16;

// Where the pending paste goes.
struct PendingPaste {
    int workbook = 0;
    int sheet = 0;
    int row = 0;
    int column = 0;
};
PendingPaste g_paste;

void keep_answer(Atom target, void* value) {
    g_answers.push_back(Answer{target, value});
    // A requester that never finishes must not make the list grow for ever.
    while (g_answers.size() > kMostAnswersKept) {
        QLfree(g_answers.front().value);
        g_answers.pop_front();
    }
}

Time window_time(const WorkbookWindow* window) {
    if (window->last_event_time != CurrentTime) return window->last_event_time;
    return XtLastTimestampProcessed(XtDisplay(window->shell));
}

// The answer of a text or cells target: a copy the requester gets.
Boolean answer_text(char* text, unsigned long length, Atom answer_type, Atom* type, XtPointer* value,
                    unsigned long* out_length, int* format) {
    if (!text) return False;
    keep_answer(answer_type, text);
    *type = answer_type;
    *value = text;
    *out_length = length;
    *format = 8;
    return True;
}

// A heap copy of the text for an answer (freed with the answer).
char* answer_copy(const std::string& text) {
    auto* copy = static_cast<char*>(QLmalloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void finish_paste(WorkbookWindow* window) {
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    if (Workbook* book = workbook_by_number(window->workbook)) book->modified = 1;
    update_spill_over(window->workbook);
}

}  // namespace

void intern_clipboard_atoms(Display* display) {
    ql_cells_atom = XInternAtom(display, "QL_CELLS", False);
    ql4_cells_atom = XInternAtom(display, "QL4_CELLS", False);
    g_targets_atom = XInternAtom(display, "TARGETS", False);
    g_timestamp_atom = XInternAtom(display, "TIMESTAMP", False);
    g_utf8_string_atom = XInternAtom(display, "UTF8_STRING", False);
}

WorkbookWindow* cell_selection_owner() { return g_owner; }

int own_cell_selection(WorkbookWindow* window) {
    if (!window || !window->shell || !XtIsRealized(window->shell)) {
        g_owner = nullptr;
        return 0;
    }
    if (g_targets_atom == None) intern_clipboard_atoms(XtDisplay(window->shell));
    const Time time = window_time(window);
    if (!XtOwnSelection(window->shell, XA_PRIMARY, time, convert_cell_selection, lose_cell_selection,
                        free_selection_text)) {
        g_owner = nullptr;
        return 0;
    }
    g_owner = window;
    g_owner_time = time;
    return 1;
}

void disown_cell_selection() {
    if (!g_owner) return;
    WorkbookWindow* window = g_owner;
    g_owner = nullptr;
    if (window->shell) XtDisownSelection(window->shell, XA_PRIMARY, g_owner_time);
}

Boolean convert_cell_selection(Widget, Atom* selection, Atom* target, Atom* type, XtPointer* value,
                               unsigned long* length, int* format) {
    if (!g_owner || !selection || *selection != XA_PRIMARY || !target) return False;
    const int workbook = g_owner->workbook;
    const RangeRef& s = g_owner->selection;
    if (*target == g_targets_atom) {
        static const int count = 6;
        auto* atoms = static_cast<Atom*>(QLmalloc(sizeof(Atom) * count));
        atoms[0] = g_targets_atom;
        atoms[1] = g_timestamp_atom;
        atoms[2] = g_utf8_string_atom;
        atoms[3] = XA_STRING;
        atoms[4] = ql_cells_atom;
        atoms[5] = ql4_cells_atom;
        keep_answer(g_targets_atom, atoms);
        *type = XA_ATOM;
        *value = atoms;
        *length = count;
        *format = 32;
        return True;
    }
    if (*target == g_timestamp_atom) {
        auto* stamp = static_cast<long*>(QLmalloc(sizeof(long)));
        *stamp = static_cast<long>(g_owner_time);
        keep_answer(g_timestamp_atom, stamp);
        *type = XA_INTEGER;
        *value = stamp;
        *length = 1;
        *format = 32;
        return True;
    }
    if (*target == XA_STRING || *target == g_utf8_string_atom) {
        char* text = format_range_as_text(workbook, s);
        if (!text) return False;
        std::string inside(text);
        QLfree(text);
        // One row has no final line break (a row of empty cells gives the
        // empty text).
        if (s.row1 == s.row2 && !inside.empty() && inside.back() == '\n') inside.pop_back();
        // STRING is ISO 8859-1 ("?" for what it cannot hold), UTF8_STRING
        // UTF-8.
        std::string sent;
        if (*target == XA_STRING) charset_to_latin1(inside, &sent);
        else charset_to_utf8(inside, &sent);
        return answer_text(answer_copy(sent), sent.size(), *target, type, value, length, format);
    }
    if (*target == ql_cells_atom || *target == ql4_cells_atom) {
        char* text = range_to_cells_text(workbook, s.row1, s.row2, range_columns_word(s), range_sheets_word(s),
                                         *target == ql_cells_atom ? 3 : 4);
        return answer_text(text, text ? strlen(text) + 1 : 0, *target, type, value, length, format);
    }
    return False;
}

void lose_cell_selection(Widget, Atom* selection) {
    if (!g_owner || !selection || *selection != XA_PRIMARY) return;
    WorkbookWindow* window = g_owner;
    g_owner = nullptr;
    clear_selection(window);
}

void free_selection_text(Widget, Atom*, Atom* target) {
    for (auto it = g_answers.begin(); it != g_answers.end(); ++it) {
        if (target && it->target != *target) continue;
        QLfree(it->value);
        g_answers.erase(it);
        return;
    }
}

void paste_selection_at(SheetView* view, int row, int column) {
    if (!view || !view->window || !view->window->shell) return;
    WorkbookWindow* window = view->window;
    g_paste = PendingPaste{window->workbook, view->sheet, row, column};
    if (ql4_cells_atom == None) intern_clipboard_atoms(XtDisplay(window->shell));
    XtGetSelectionValue(window->shell, XA_PRIMARY, ql4_cells_atom, paste_selection_cells, nullptr,
                        window_time(window));
}

void paste_selection_cells(Widget, XtPointer, Atom*, Atom* type, XtPointer value, unsigned long* length,
                           int* format) {
    WorkbookWindow* window = window_by_workbook(g_paste.workbook);
    const bool cells = value && length && *length > 0 && format && *format == 8 && type && *type == ql4_cells_atom;
    if (!window) {
        XtFree(static_cast<char*>(value));
        return;
    }
    if (!cells) {
        // The owner has no cells (another program): its text then, as
        // UTF-8 when it offers that.
        XtFree(static_cast<char*>(value));
        if (g_utf8_string_atom == None) intern_clipboard_atoms(XtDisplay(window->shell));
        XtGetSelectionValue(window->shell, XA_PRIMARY, g_utf8_string_atom, paste_selection_text,
                            reinterpret_cast<XtPointer>(kAskedUtf8), window_time(window));
        return;
    }
    // The answer may come from any client: only its length is trusted.
    const std::string text(static_cast<const char*>(value), *length);
    XtFree(static_cast<char*>(value));
    set_busy_cursor(window, 1);
    paste_cells_text(window->workbook, text.c_str(), g_paste.sheet, g_paste.row, g_paste.column);
    finish_paste(window);
    set_busy_cursor(window, 0);
}

void paste_selection_text(Widget, XtPointer data, Atom*, Atom* type, XtPointer value, unsigned long* length,
                          int* format) {
    WorkbookWindow* window = window_by_workbook(g_paste.workbook);
    const bool text_came = value && length && *length > 0 && format && *format == 8;
    if (window && !text_came && reinterpret_cast<intptr_t>(data) == kAskedUtf8) {
        // No UTF-8 from the owner: its STRING then.
        XtFree(static_cast<char*>(value));
        XtGetSelectionValue(window->shell, XA_PRIMARY, XA_STRING, paste_selection_text,
                            reinterpret_cast<XtPointer>(kAskedString), window_time(window));
        return;
    }
    if (!window || !text_came) {
        XtFree(static_cast<char*>(value));
        return;
    }
    const int workbook = window->workbook;
    std::string sent(static_cast<const char*>(value), *length);
    XtFree(static_cast<char*>(value));
    // Into the character set: UTF-8 as such (a byte-order mark that
    // begins it dropped), STRING (and any other type) as ISO 8859-1; what
    // the set cannot hold becomes "?", with a warning.
    std::string text;
    const bool utf8 = type && *type == g_utf8_string_atom && g_utf8_string_atom != None;
    if (utf8) drop_byte_order_mark(&sent);
    const size_t replaced = utf8 ? utf8_to_charset_replacing(sent, &text) : latin1_to_charset(sent, &text);
    RangeRef destination;
    make_cell_range(&destination, g_paste.sheet, g_paste.row, g_paste.column, 0);
    // Text with tabs is tab-separated fields (as other programs copy a
    // block of cells), each into its own cell; other text is split into
    // columns where its lines have blanks in common.
    const bool tab_separated = text.find('\t') != std::string::npos;
    if (!tab_separated) prepare_text_columns(text.data(), text.size());
    record_undo_step(UndoRequest{workbook, UNDO_PASTE, destination, destination});
    set_busy_cursor(window, 1);
    if (tab_separated) {
        place_tab_separated_text(workbook, text.data(), text.size(), destination);
    } else {
        place_text_in_range(workbook, text.data(), text.size(), destination);
        free_text_columns();
    }
    finish_paste(window);
    set_busy_cursor(window, 0);
    // Told once the cells are in, so that nothing the paste shows hides it.
    if (replaced > 0)
        report_error(workbook, SEVERITY_WARNING, REPORT_MESSAGE_LINE, nullptr, CHARSET_REPLACED,
                     charset_display_name(current_charset()));
}
