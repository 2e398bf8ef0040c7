// Lotus WKS and WK1 import and export. Every field is read only within its
// record, and every position and width is checked against the sheet before
// anything is stored: a cell that does not fit is left out and reported, a
// record too short for its fields refuses the file like a cut record.
#include "fileio/wk1_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/call_meaning.h"
#include "fileio/changed_cells.h"
#include "fileio/file_locale.h"
#include "fileio/lotus_aggregates.h"
#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/lotus_meaning.h"
#include "fileio/lotus_syntax.h"
#include "fileio/old_syntax.h"
#include "fileio/worksheet.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "model/view_services.h"
#include "model/wb_options.h"

// ---- format bytes ----

void lotus_format_to_code(int byte, int* code, int* places, int default_places) {
    const int b = byte & 0x7f;
    const int type = b >> 4, low = b & 0x0f;
    *places = low;
    switch (type) {
        case 0: *code = NUMBER_FORMAT_FIXED; return;
        case 1: *code = NUMBER_FORMAT_SCIENTIFIC; return;
        case 2: *code = NUMBER_FORMAT_DOLLARS; return;
        case 3: *code = NUMBER_FORMAT_PERCENT; return;
        case 4: *code = NUMBER_FORMAT_COMMA; return;
        default: break;
    }
    *places = default_places;
    if (type != 7 || low == 0x0f) {
        *code = NUMBER_FORMAT_DEFAULT;
        return;
    }
    switch (low) {
        case 2: *code = NUMBER_FORMAT_DD_MMM_YY; break;
        case 3: *code = NUMBER_FORMAT_DD_MMM; break;
        case 4: *code = NUMBER_FORMAT_MMM_YY; break;
        case 5: *code = NUMBER_FORMAT_TEXT; break;
        case 6: *code = NUMBER_FORMAT_HIDDEN; break;
        case 7:
        case 11: *code = NUMBER_FORMAT_HH_MM_SS; break;
        case 8:
        case 12: *code = NUMBER_FORMAT_HH_MM; break;
        case 9:
        case 10: *code = NUMBER_FORMAT_MM_DD_YY; break;
        default: *code = NUMBER_FORMAT_GENERAL; break;
    }
}

int code_to_lotus_format(int code, int places) {
    const int p = std::clamp(places, 0, 15);
    switch (code) {
        case NUMBER_FORMAT_FIXED: return 0x00 + p;
        case NUMBER_FORMAT_SCIENTIFIC: return 0x10 + p;
        case NUMBER_FORMAT_DOLLARS: return 0x20 + p;
        case NUMBER_FORMAT_PERCENT: return 0x30 + p;
        case NUMBER_FORMAT_COMMA: return 0x40 + p;
        case NUMBER_FORMAT_DD_MMM_YY: return 0x72;
        case NUMBER_FORMAT_DD_MMM: return 0x73;
        case NUMBER_FORMAT_MMM_YY: return 0x74;
        case NUMBER_FORMAT_TEXT: return 0x75;
        case NUMBER_FORMAT_HIDDEN: return 0x76;
        case NUMBER_FORMAT_HH_MM_SS: return 0x7b;
        case NUMBER_FORMAT_HH_MM: return 0x7c;
        case NUMBER_FORMAT_MM_DD_YY: return 0x79;
        case NUMBER_FORMAT_DEFAULT: return 0x7f;
        default: return 0x71;
    }
}

namespace {

// Lotus texts are taken as ISO 8859-1; the characters of one file that the
// other side cannot hold become "?" and are counted here.
size_t g_replaced = 0;

std::string from_lotus(const std::string& text) {
    std::string converted;
    g_replaced += latin1_to_charset(text, &converted);
    return converted;
}

std::string to_lotus(const std::string& text) {
    std::string converted;
    g_replaced += charset_to_latin1(text, &converted);
    return converted;
}


// The longest formula text the decoder writes.
constexpr size_t DECODED_TEXT_SIZE = 4096;
// Widths in characters that a sheet takes.
constexpr int WIDTH_MIN = 1, WIDTH_MAX = 255;

// ---- import ----

struct Reader {
    int workbook;
    WorksheetStream* stream;
    Wk1ViewState* view;
    int default_places = 0;  // of the worksheet's default format, 0 before the window record
    bool format_error = false;
    LotusReadNotes formulas;  // stored, for their operators' meaning
};

int word(const WorksheetStream* s, unsigned offset) { return static_cast<int>(read_lotus_int16(s->body + offset)); }

// 1 when the record has the bytes its fields need; otherwise the file is
// refused.
bool fields(Reader* r, unsigned needed) {
    if (r->stream->length >= needed) return true;
    r->format_error = true;
    return false;
}

// A column of the sheet (0..1023) and a 0-based row whose row number fits
// it (1..16383); else reported.
bool on_sheet(int column, int row) {
    if (column < 0 || column >= MAX_COLUMNS) {
        set_worksheet_error(WKE_CELL_COLUMN_RANGE);
        return false;
    }
    if (row < 0 || row + 1 > MAX_ROWS) {
        set_worksheet_error(WKE_CELL_ROW_RANGE);
        return false;
    }
    return true;
}

void read_window(Reader* r) {
    if (!fields(r, 24)) return;
    const WorksheetStream* s = r->stream;
    int code = 0, places = 0;
    lotus_format_to_code(s->body[4], &code, &places, 8);
    if (code != NUMBER_FORMAT_DEFAULT) {
        set_default_format(r->workbook, code, places);
        r->default_places = places;
    }
    const int width = word(s, 6);
    if (width >= WIDTH_MIN && width <= WIDTH_MAX)
        set_default_column_width(r->workbook, static_cast<int>(column_width_for_characters(r->workbook, width)));
    else
        set_worksheet_error(WKE_WIDTH_RANGE);

    const int cursor_column = word(s, 0), cursor_row = word(s, 2);
    const int columns = word(s, 8), rows = word(s, 10);
    const int left = word(s, 12), top = word(s, 14);
    const int title_columns = word(s, 16), title_rows = word(s, 18);
    const int title_left = word(s, 20), title_top = word(s, 22);
    // Every position of the view within the sheet, or no view.
    const int last_column = left + std::max(columns, 1) - 1, last_row = top + std::max(rows, 1);
    if (!on_sheet(cursor_column, cursor_row) || !on_sheet(left, top) ||
        !on_sheet(std::min(last_column, MAX_COLUMNS - 1), std::min(last_row, MAX_ROWS) - 1) ||
        (title_columns && !on_sheet(title_left + title_columns - 1, 0)) ||
        (title_rows && !on_sheet(0, title_top + title_rows - 1)))
        return;
    Wk1ViewState& v = *r->view;
    v.seen = 1;
    v.cursor_column = cursor_column;
    v.cursor_row = cursor_row + 1;
    v.first_row = top + 1;
    v.last_row = std::min(last_row, MAX_ROWS);
    v.first_column = left;
    v.last_column = std::min(last_column, MAX_COLUMNS - 1);
    v.title_rows_first = title_rows ? title_top + 1 : 0;
    v.title_rows_last = title_rows ? title_top + title_rows : 0;
    v.title_columns_first = title_columns ? title_left : -1;
    v.title_columns_last = title_columns ? title_left + title_columns - 1 : -1;
}

void read_column_width(Reader* r) {
    if (!fields(r, 3)) return;
    const int column = word(r->stream, 0), width = r->stream->body[2];
    if (!on_sheet(column, 0)) return;
    if (width < WIDTH_MIN) {
        set_worksheet_error(WKE_WIDTH_RANGE);
        return;
    }
    set_column_width(r->workbook, 1, column, static_cast<int>(column_width_for_characters(r->workbook, width)));
}

void read_name(Reader* r) {
    if (!fields(r, 24)) return;
    const WorksheetStream* s = r->stream;
    // The name ends at its zero or the end of its 16 bytes.
    char name[17];
    memcpy(name, s->body, 16);
    name[16] = '\0';
    const int c1 = word(s, 16), r1 = word(s, 18), c2 = word(s, 20), r2 = word(s, 22);
    if (!name[0] || !on_sheet(c1, r1) || !on_sheet(c2, r2)) return;
    RangeRef range;
    if (c1 == c2 && r1 == r2)
        make_cell_range(&range, 1, r1 + 1, c1, 0);
    else
        make_range(&range, 1, r1 + 1, c1, 1, r2 + 1, c2, 0);
    define_range_name(r->workbook, from_lotus(name).c_str(), range);
    // Formulas over exactly these corners print the name (the decoded
    // formula text is converted as a whole).
    add_range_name(r->stream, name, c1, r1, c2, r2);
}

std::string respelled(int workbook, const std::string& text, int mode) {
    std::vector<char> out(text.size() * 2 + 64);
    size_t length = respell_formula_old_syntax(workbook, 1, mode, text.c_str(), out.data(), out.size());
    if (length >= out.size()) {
        out.resize(length + 1);
        respell_formula_old_syntax(workbook, 1, mode, text.c_str(), out.data(), out.size());
    }
    return out.data();
}

// The string constants of a formula text in the Lotus spelling (each
// character as its byte, a double quote doubled) from the program's (with
// backslash escapes), and back; the rest of the text as it stands. A
// quoted name keeps its escapes. A character that a Lotus string cannot
// hold (a control character) stays in the string as its byte, for the
// encoder to refuse.
std::string lotus_strings(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i++];
        out += c;
        if (c != '\'' && c != '"') continue;
        while (i < text.size() && text[i] != c) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                if (c == '"') {
                    const auto* end = reinterpret_cast<const unsigned char*>(text.data() + text.size());
                    const auto* at = reinterpret_cast<const unsigned char*>(text.data() + i + 1);
                    const int byte = decode_c_escape(&at, end);
                    i = static_cast<size_t>(reinterpret_cast<const char*>(at) - text.data());
                    if (byte == '"') out += '"';
                    // A zero would end the text: DEL, refused as any control.
                    out += static_cast<char>(byte ? byte : 0x7f);
                    continue;
                }
                out += text[i++];
            }
            out += text[i++];
        }
        if (i < text.size()) out += text[i++];
    }
    return out;
}

std::string escaped_strings(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i++];
        if (c != '"') {
            out += c;
            continue;
        }
        std::string inner;
        while (i < text.size()) {
            if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                inner += '"';
                i += 2;
            } else if (text[i] == '"') {
                break;
            } else {
                inner += text[i++];
            }
        }
        out += '"';
        for (const char ch : inner) {
            if (ch == '\\' || ch == '"') out += '\\';
            out += ch;
        }
        if (i < text.size()) out += text[i++];
    }
    return out;
}

void read_cell(Reader* r) {
    const WorksheetStream* s = r->stream;
    const unsigned opcode = s->opcode;
    const unsigned needed = opcode == WKS_INTEGER ? 7 : opcode == WKS_NUMBER ? 13 : opcode == WKS_LABEL ? 5 : 15;
    if (!fields(r, needed)) return;
    const int column = word(s, 1), row = word(s, 3);
    if (!on_sheet(column, row)) return;
    const int workbook = r->workbook;
    CellAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    cell_attributes(workbook, 1, row + 1, column, &attributes);
    lotus_format_to_code(s->body[0], &attributes.format, &attributes.places, r->default_places);
    attributes.protection = (s->body[0] & 0x80) ? PROTECTION_ON : PROTECTION_OFF;
    set_worksheet_error_cell(column, row);

    switch (opcode) {
        case WKS_INTEGER:
            set_cell_number(workbook, 1, row + 1, column, static_cast<int16_t>(read_lotus_int16(s->body + 5)),
                            &attributes);
            break;
        case WKS_NUMBER: {
            // An infinity or a NaN (as an ERR or NA turned into a value)
            // is no number the cell can hold: left out, reported.
            const double number = read_lotus_double(s->body + 5);
            if (std::isfinite(number)) {
                set_cell_number(workbook, 1, row + 1, column, number, &attributes);
            } else {
                set_worksheet_error(WKE_BAD_REAL);
                note_changed_cell(workbook, 1, row + 1, column,
                                  changed_reason(OPEN_VALUE_NOT_KEPT, worksheet_error_text(WKE_BAD_REAL)), false);
            }
            break;
        }
        case WKS_LABEL: {
            // The text ends at its zero or the end of the record.
            const char* start = reinterpret_cast<const char*>(s->body + 5);
            const std::string text = from_lotus(std::string(start, strnlen(start, s->length - 5)));
            const char prefix = text.empty() ? '\0' : text[0];
            switch (prefix) {
                case '"': attributes.justification = JUSTIFY_RIGHT; break;
                case '\'': attributes.justification = JUSTIFY_LEFT; break;
                case '^': attributes.justification = JUSTIFY_CENTER; break;
                default: break;
            }
            if (prefix == '\\') {
                set_repeat_text_cell(workbook, 1, row + 1, column, text.c_str() + 1, &attributes);
            } else {
                const bool prefixed = prefix == '"' || prefix == '\'' || prefix == '^' || prefix == '|';
                set_cell_text(workbook, 1, row + 1, column, text.c_str() + (prefixed ? 1 : 0), &attributes);
            }
            break;
        }
        case WKS_FORMULA: {
            const unsigned code_length = read_lotus_int16(s->body + 13);
            if (15 + code_length > s->length) {
                r->format_error = true;
                break;
            }
            char decoded[DECODED_TEXT_SIZE];
            const int error =
                decode_lotus_formula(r->stream, column, row, s->body + 13, 2 + code_length, decoded, sizeof decoded);
            if (error != 0) {
                // The cell is left out (reported).
                note_changed_cell(workbook, 1, row + 1, column,
                                  changed_reason(OPEN_VALUE_NOT_KEPT, worksheet_error_text(error)), false);
                break;
            }
            const std::string text = "=" + from_lotus(decoded);
            CellValue cached{};
            cached.form = VALUE_NUMBER;
            cached.number = read_lotus_double(s->body + 5);
            // The strings' escapes are read (the labels' texts are kept raw).
            Workbook* book = workbook_by_number(workbook);
            const int raw_text = book->raw_text;
            book->raw_text = 0;
            std::string old_syntax = escaped_strings(text);
            if (lotus_reading_respells(old_syntax)) old_syntax = program_text_of_lotus_formula(workbook, old_syntax);
            old_syntax = program_text_of_lotus_forms(old_syntax);
            const std::string program = respelled(workbook, old_syntax, RESPELL_FROM_OLD);
            const int stored = set_cell_formula(workbook, 1, row + 1, column, 1, program.c_str(), &attributes, &cached);
            book->raw_text = raw_text;
            if (!stored) {
                note_formula_kept_as_text(workbook, 1, row + 1, column, text, false);
                attributes.justification = JUSTIFY_LEFT;
                set_cell_text(workbook, 1, row + 1, column, text.c_str(), &attributes);
            } else {
                note_uninstalled_function(workbook, 1, row + 1, column, false);
                r->formulas.note(1, row + 1, column, old_syntax, program, text,
                                 std::isfinite(cached.number) ? &cached.number : nullptr);
            }
            break;
        }
        default: break;
    }
    clear_worksheet_error_cell();
}

// The records up to EOF: 1 at EOF, 0 at a read or format error.
int read_records(Reader* r) {
    for (;;) {
        const int got = next_worksheet_record(r->stream);
        if (got == -1) return 1;
        if (got != 0) return 0;
        switch (r->stream->opcode) {
            case WKS_WINDOW: read_window(r); break;
            case WKS_COLUMN_WIDTH: read_column_width(r); break;
            case WKS_NAME: read_name(r); break;
            case WKS_INTEGER:
            case WKS_NUMBER:
            case WKS_LABEL:
            case WKS_FORMULA: read_cell(r); break;
            case WKS_PROTECTION:
                if (fields(r, 1)) set_protection_level(r->workbook, r->stream->body[0] ? 1 : 0);
                break;
            default: break;
        }
        if (r->format_error) return 0;
    }
}

// ---- export ----

// Counts a cell of the sheet the file holds otherwise than the workbook does.
void note_wk1_cell(int workbook, const CellRecord* cell, const std::string& reason) {
    note_changed_cell(workbook, cell->sheet, static_cast<int>(cell->row), cell->column, reason, false);
}

bool wk1_has_function(const char* name) { return lotus_function_by_name(("@" + std::string(name)).c_str()) != nullptr; }

// What the save changed of the user's conventions: the locale bracket and
// Lotus mode, put back for the texts of formulas saved as labels.
SavedLocale* g_locale = nullptr;
int g_user_lotus_mode = 0;

// The formula as the edit line shows it, letters as bytes: in the user's
// Lotus mode, sheet naming and decimal character.
std::string edit_line_text(int workbook, const CellRecord* cell) {
    return user_edit_text(workbook, cell, g_locale, g_user_lotus_mode);
}

// The first named range of the formula the worksheet's name table does not
// hold (its record was not written), "" when it holds them all.
std::string name_not_held(const WorksheetStream* stream, const CompiledFormula* formula) {
    if (!formula) return "";
    for (int i = 0; i < formula->node_count; ++i) {
        const FormulaNode& node = formula->nodes[i];
        if ((node.kind != NAMED_CELL && node.kind != NAMED_RANGE) || !node.payload.named) continue;
        const char* name = node.payload.named->name ? node.payload.named->name : "";
        std::string lotus;
        charset_to_latin1(name, &lotus);
        int corners[4];
        if (!find_worksheet_range_name(stream, lotus.c_str(), corners)) return name;
    }
    return "";
}

int clamp_word(int value, int high) { return std::clamp(value, 0, high); }

// The first view; its titles only when it shows the sheet written (the
// titles of another sheet are not the worksheet's).
void write_window(int workbook, WorksheetStream* stream, int sheet) {
    RangeRef visible{}, titles{};
    int zoom = 100, cursor_row = 1, cursor_column = 0, title_rows = 0, title_columns = 0;
    if (!get_view_state(workbook, 0, &visible, &zoom, &cursor_row, &cursor_column, &title_rows, &title_columns,
                        &titles)) {
        visible = RangeRef{1, 20, 0, 7, 1, 1};
        title_rows = title_columns = 0;
    }
    if (range_sheet1(visible) != sheet) title_rows = title_columns = 0;
    int format = 0, places = 0;
    default_format(workbook, &format, &places);
    const int last_column = WORKSHEET_COLUMNS - 1, last_row = WORKSHEET_ROWS - 1;
    const int values[] = {
        clamp_word(cursor_column, last_column),
        clamp_word(cursor_row - 1, last_row),
        -1,  // the format byte and a zero byte
        std::clamp(default_column_width(workbook) / 100, WIDTH_MIN, WIDTH_MAX),
        clamp_word(visible.col2 - visible.col1 + 1, WORKSHEET_COLUMNS),
        clamp_word(visible.row2 - visible.row1 + 1, WORKSHEET_ROWS),
        clamp_word(visible.col1, last_column),
        clamp_word(visible.row1 - 1, last_row),
        title_columns ? clamp_word(titles.col2 - titles.col1 + 1, WORKSHEET_COLUMNS) : 0,
        title_rows ? clamp_word(titles.row2 - titles.row1 + 1, WORKSHEET_ROWS) : 0,
        title_columns ? clamp_word(titles.col1, last_column) : 0,
        title_rows ? clamp_word(titles.row1 - 1, last_row) : 0,
        4,
        4,
        72,
    };
    unsigned char body[30];
    for (int i = 0; i < 15; ++i) write_lotus_int16(body + 2 * i, static_cast<unsigned>(values[i]));
    body[4] = static_cast<unsigned char>(code_to_lotus_format(format, places));
    body[5] = 0;
    write_worksheet_record(stream, WKS_WINDOW, sizeof body, body);
}

void write_widths(int workbook, WorksheetStream* stream, int sheet) {
    const int standard = default_column_width(workbook) / 100;
    for (int column = 0; column < MAX_COLUMNS - 1; ++column) {
        const int width = column_width(workbook, sheet, column) / 100;
        if (width != standard) write_column_width(stream, column, width);
    }
}

// A position the file holds (0-based row), else reported with the cell.
bool in_worksheet(int column, int row) {
    if (column < WORKSHEET_COLUMNS && row < WORKSHEET_ROWS) return true;
    report_worksheet_message(column >= WORKSHEET_COLUMNS ? XLS_COLUMN_TOO_BIG : XLS_ROW_TOO_BIG);
    return false;
}

// The names on the sheet that the worksheet can hold; the others are
// counted as left out.
void write_names(int workbook, WorksheetStream* stream, int sheet) {
    for (const NamedRange* entry = workbook_by_number(workbook)->named_ranges; entry; entry = entry->next) {
        const RangeRef& range = entry->range;
        const bool single = range_is_single_cell(range);
        const int c2 = single ? range.col1 : range.col2, r2 = single ? range.row1 : range.row2;
        const bool written = range_sheet1(range) == sheet && range_sheet2(range) == sheet && in_worksheet(c2, r2 - 1) &&
                             in_worksheet(range.col1, range.row1 - 1) &&
                             write_range_name(stream, to_lotus(entry->name).c_str(), range.col1, range.row1 - 1, c2,
                                              r2 - 1) == 0;
        if (!written) note_name_left_out(entry, sheet);
    }
}

void write_cell(int workbook, WorksheetStream* stream, CellRecord* cell, int sheet) {
    const int column = cell->column, row = static_cast<int>(cell->row) - 1;
    set_worksheet_error_cell(column, row);
    if (!in_worksheet(column, row)) {
        note_wk1_cell(workbook, cell,
                      changed_reason(SAVE_CELL_LEFT_OUT,
                                     message_text(column >= WORKSHEET_COLUMNS ? XLS_COLUMN_TOO_BIG : XLS_ROW_TOO_BIG)));
        clear_worksheet_error_cell();
        return;
    }
    CellAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    cell_attributes(workbook, sheet, cell->row, column, &attributes);
    int format = code_to_lotus_format(attributes.format, attributes.places);
    apply_default_attributes(workbook, &attributes);
    if (attributes.protection >= PROTECTION_ON) format |= 0x80;

    const int kind = cell_kind(cell);
    if (kind == CELL_NUMBER) {
        write_number_cell(stream, format, column, row, cell->value.number);
    } else if (kind == CELL_TEXT) {
        // The stored text itself: the edit text's escapes are not the label's.
        static char text[CELL_TEXT_BUFFER_SIZE + 1];
        copy_cell_text(cell, text + 1, sizeof text - 1);
        if (cell_value_form(cell) == VALUE_REPEAT_TEXT) {
            text[0] = '\\';
        } else {
            const int justification = attributes.justification;
            text[0] = justification == JUSTIFY_RIGHT ? '"' : justification == JUSTIFY_CENTER ? '^' : '\'';
        }
        write_label_cell(stream, format, column, row, to_lotus(text).c_str());
    } else if (kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) {
        const std::string edit = peer_formula_text(workbook, cell);
        const double value = cell_value_form(cell) == VALUE_NUMBER ? cell->value.number : 0;
        // The worksheet names cells of its own sheet only.
        const std::string other = other_sheet_operand(workbook, cell_formula(cell), sheet);
        const std::string name = other.empty() ? name_not_held(stream, cell_formula(cell)) : "";
        const std::string missing = missing_function(cell_formula(cell), wk1_has_function);
        // The calls 1-2-3 computes otherwise for the values their arguments
        // hold: in their forms, or refused.
        const PeerJudgement judged =
            other.empty() && name.empty() && missing.empty()
                ? judge_formula_for_peer(workbook, cell, PeerFile::WK1)
                : PeerJudgement{};
        std::string refused, lotus_text;
        bool encoded = false;  // the encoder reports its own refusals
        if (!other.empty()) {
            refused = changed_reason(SAVE_OTHER_SHEET_REF, other);
        } else if (!name.empty()) {
            refused = changed_reason(SAVE_NAME_NOT_HELD, name);
        } else if (!missing.empty()) {
            refused = std::string(worksheet_error_text(WKE_UNSUPPORTED_FUNCTION)) + ": " + missing;
        } else if (!judged.refusal.empty()) {
            refused = judged.refusal;
        } else if (lotus_text_of_formula(workbook, sheet,
                                         respelled(workbook, judged.text.empty() ? edit : judged.text, RESPELL_TO_OLD),
                                         lotus_operator_checks(workbook, cell), &lotus_text, &refused,
                                         lotus_aggregate_checks(workbook, cell))) {
            // Named ranges are spelled in the file's encoding, as they are
            // entered in the library's table.
            const std::string lotus = to_lotus(lotus_strings(lotus_text));
            const char* text = lotus.c_str() + (lotus[0] == '=' ? 1 : 0);
            encoded = true;
            const int error = write_formula_cell(stream, format, column, row, text, value);
            if (error && error != WKE_WRITE_FAILED) refused = worksheet_error_text(error);
        }
        if (!refused.empty() && !encoded) report_worksheet_text(WKS_FILE_ERR, refused.c_str());
        // A formula that does not encode goes out as its text.
        if (!refused.empty()) {
            // The label holds the formula as the edit line shows it (its
            // letters as bytes, not as the escapes the encoder reads),
            // converted as every label is.
            note_wk1_cell(workbook, cell, changed_reason(SAVE_FORMULA_AS_TEXT, refused));
            write_label_cell(stream, format, column, row, to_lotus("'" + edit_line_text(workbook, cell)).c_str());
        } else if (const std::string parts = formula_parts_left_out(workbook, cell); !parts.empty()) {
            note_wk1_cell(workbook, cell, parts);
        }
    }
    clear_worksheet_error_cell();
}

// The cells of the pool on the sheet in row and column order.
void write_pool(int workbook, WorksheetStream* stream, int bit, int sheet) {
    std::vector<CellRecord*> cells;
    PoolIterator iterator;
    init_pool_iterator(cell_pool_by_bit(workbook_by_number(workbook), bit), &iterator);
    while (CellRecord* cell = next_pool_cell(&iterator))
        if (cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet) cells.push_back(cell);
    std::sort(cells.begin(), cells.end(), [](const CellRecord* a, const CellRecord* b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    for (CellRecord* cell : cells) write_cell(workbook, stream, cell, sheet);
}

}  // namespace

int load_wk1_file(int workbook, const char* path, Wk1ViewState* view, int report_workbook, int* clean) {
    Workbook* book = workbook_by_number(workbook);
    if (clean) *clean = 0;
    if (!book || !path || !view) return 0;
    *view = Wk1ViewState{};
    set_worksheet_library_workbook(report_workbook ? report_workbook : workbook);
    take_worksheet_error_flag();
    begin_changed_cells(workbook);
    WorksheetStream stream;
    if (!open_worksheet(&stream, path, "")) return 0;
    g_replaced = 0;

    const int lotus_mode = book->lotus_mode, raw_text = book->raw_text, undo = book->undo_recording;
    book->lotus_mode = 1;
    book->raw_text = 1;
    book->undo_recording = 0;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    set_repaint_suppressed(workbook, 1);
    Reader reader{workbook, &stream, view, 0, false, {}};
    const int complete = read_records(&reader);
    close_worksheet(&stream);
    settle_lotus_formulas(workbook, reader.formulas, complete != 0, false);
    set_repaint_suppressed(workbook, 0);

    if (complete) {
        column_sizes_changed(workbook, 0);
        recalc_workbook(workbook);
        restore_lotus_averages(workbook, 1);
        book->modified = 0;
    } else {
        default_font_changed(workbook);
        report_worksheet_message(WKS_FORMAT_ERROR);
    }
    leave_c_locale(workbook, &saved);
    book->lotus_mode = lotus_mode;
    book->raw_text = raw_text;
    book->undo_recording = undo;
    book->compare_trailing_blanks = 0;
    const int reported = take_worksheet_error_flag();
    if (clean) *clean = !reported;
    report_replaced_characters(report_workbook ? report_workbook : workbook, path, g_replaced);
    return complete;
}

void apply_wk1_view_state(int workbook, const Wk1ViewState* view) {
    if (!view || !view->seen) return;
    restore_view(workbook, 0, 100, 1, view->first_row, view->first_column, view->last_row, view->last_column,
                 view->title_rows_first, view->title_rows_last, view->title_columns_first, view->title_columns_last,
                 view->cursor_row, view->cursor_column, 1);
}

int read_wk1_file(int workbook, const char* path) {
    Wk1ViewState view;
    int clean = 0;
    const int complete = load_wk1_file(workbook, path, &view, 0, &clean);
    if (complete) apply_wk1_view_state(workbook, &view);
    return complete && clean;
}

int save_wk1_file(int workbook, const char* path, int sheet, int* written) {
    Workbook* book = workbook_by_number(workbook);
    if (written) *written = 0;
    if (!book || !path) return 0;
    if (sheet <= 0) sheet = 1;
    set_worksheet_library_workbook(workbook);
    take_worksheet_error_flag();
    begin_changed_cells(workbook);
    WorksheetStream stream;
    if (!open_worksheet(&stream, "", path)) {
        take_worksheet_error_flag();
        return 0;
    }
    g_replaced = 0;

    const int lotus_mode = book->lotus_mode;
    g_user_lotus_mode = lotus_mode;
    book->lotus_mode = 1;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    g_locale = &saved;
    const int method = recalc_method(workbook);
    set_recalc_method(workbook, RECALC_NATURAL_ORDER);
    recalc_workbook(workbook);
    set_recalc_method(workbook, method);
    const int escape = escape_high_bytes();
    set_escape_high_bytes(1);

    write_window(workbook, &stream, sheet);
    write_widths(workbook, &stream, sheet);
    write_names(workbook, &stream, sheet);
    write_pool(workbook, &stream, POOL_CONSTANT, sheet);
    write_pool(workbook, &stream, POOL_FORMULA, sheet);

    set_escape_high_bytes(escape);
    g_locale = nullptr;
    leave_c_locale(workbook, &saved);
    book->lotus_mode = lotus_mode;
    const int closed = close_worksheet(&stream) == 0;
    if (written) *written = closed;
    const int reported = take_worksheet_error_flag();
    if (closed) {
        report_replaced_characters(workbook, path, g_replaced);
        // The worksheet holds one sheet with its cells of numbers, texts
        // and formulas, and one view.
        note_sheets_not_saved(workbook, sheet);
        note_parts_left_out(workbook, sheet,
                            LACKS_NOTES | LACKS_SHEET_NAME | LACKS_GRAPHS | LACKS_CHART_CELLS | LACKS_PICTURES |
                                LACKS_OVERLAYS | LACKS_HIDDEN | LACKS_VIEWS | LACKS_UNSHOWN_TITLES,
                            false);
        note_characters_replaced(g_replaced);
        book->modified = save_was_whole() ? 0 : 1;
    }
    return closed && !reported;
}

int write_wk1_file(int workbook, const char* path, int sheet) { return save_wk1_file(workbook, path, sheet, nullptr); }
