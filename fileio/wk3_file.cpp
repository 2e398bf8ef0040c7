// Lotus WK3 import and export with the FM3 format file. Every field is read
// only within its record: a record cut or too short for its fields refuses
// the WK3 file (the FM3 file is then only reported), and every position is
// checked against the workbook before anything is stored.
#include "fileio/wk3_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/call_meaning.h"
#include "fileio/changed_cells.h"
#include "fileio/compound_file.h"
#include "fileio/file_locale.h"
#include "fileio/lotus_meaning.h"
#include "fileio/old_syntax.h"
#include "fileio/record_stream.h"
#include "fileio/safe_file.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_formula.h"
#include "fileio/wk3_records.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// Widths in characters that a sheet takes.
constexpr int WIDTH_MIN = 1, WIDTH_MAX = 255;
// The longest label body a record holds: the address, the prefix, the zero.
constexpr size_t LABEL_ROOM = BIFF_MAX_BODY - 6;
// Room for formula code after the address and the cached value.
constexpr size_t CODE_ROOM = BIFF_MAX_BODY - 14;

std::string respelled(int workbook, int sheet, const std::string& text, int mode) {
    std::vector<char> out(text.size() * 2 + 64);
    size_t length = respell_formula_old_syntax(workbook, sheet, mode, text.c_str(), out.data(), out.size());
    if (length >= out.size()) {
        out.resize(length + 1);
        respell_formula_old_syntax(workbook, sheet, mode, text.c_str(), out.data(), out.size());
    }
    return out.data();
}

// A text field of a record: up to its zero or the end of the record, and
// at most limit bytes.
std::string record_text(const uint8_t* body, size_t length, size_t limit) {
    const char* start = reinterpret_cast<const char*>(body);
    return std::string(start, strnlen(start, std::min(length, limit)));
}

// A text of the file as text of the character set.
std::string biff_text_of(const std::string& text) { return biff_text(text.data(), text.size()); }

uint32_t columns_word(int first, int last) {
    return static_cast<uint32_t>(first) | static_cast<uint32_t>(last) << 16;
}

uint32_t sheets_word(int sheet) { return static_cast<uint32_t>(sheet) | static_cast<uint32_t>(sheet) << 16; }

// ---- import ----

struct Reader {
    Reader(int number, Workbook* workbook_record, Wk1ViewState* view_state)
        : workbook(number), book(workbook_record), view(view_state) {}
    int workbook;
    Workbook* book;
    CompoundFile* file = nullptr;
    Wk1ViewState* view;
    Fm3Context context;
    uint8_t buffer[BIFF_RECORD_BUFFER] = {};
    int opcode = 0;
    size_t length = 0;
    const uint8_t* body = buffer + 4;
    int fm3_sheet = 0;
    int named_sheets = 0;  // sheets 1..this have their letters
    int visible_columns = 0, visible_rows = 0;
    bool failed = false;             // the WK3 file is refused
    bool fm3_sheet_reported = false;
    LotusReadNotes formulas;  // stored, for their operators' meaning

    bool next(CompoundFile* from) {
        if (!read_biff_record(from, buffer)) return false;
        opcode = static_cast<int>(read_u16_le(buffer));
        length = read_u16_le(buffer + 2);
        return true;
    }
    // The record holds the n bytes its fields need; else the file is refused.
    bool need(size_t n) {
        if (length >= n) return true;
        failed = true;
        return false;
    }
    unsigned u16(size_t at) const { return read_u16_le(body + at); }
};

// ---- the FM3 file ----

// Makes sheets 1..count (at most three), each new one named by its letter
// in place of any name it had (a sheet name record names it afterwards).
void make_sheets(Reader* r, int count) {
    if (count <= r->named_sheets) return;
    ensure_sheet_count(r->workbook, count);
    const int first = r->named_sheets + 1;
    r->named_sheets = count;
    for (int sheet = first; sheet <= count; ++sheet) {
        const char letter[2] = {static_cast<char>('A' + sheet - 1), '\0'};
        set_sheet_name(r->workbook, sheet, letter);
    }
}


// Fonts, colours and row heights from the FM3 file, when there is one; a
// damaged one is reported and what was read before it stays.
void read_fm3(Reader* r, const std::string& fm3_path) {
    CompoundFile* file = open_compound_stream(fm3_path.c_str(), "");
    if (!file) return;
    trace_text(1, "\nFM3 read\n");
    bool ended = false, damaged = compound_is_document(file) != 0;
    while (!damaged && r->next(file)) {
        trace_record_name(last_record_position(file), fm3_record_name(r->opcode));
        const uint8_t* b = r->body;
        const size_t n = r->length;
        if (r->opcode == FM3_EOF) {
            ended = true;
            break;
        }
        switch (r->opcode) {
            case FM3_FONT_FACE:
                if (n >= 1 && b[0] < 8) {
                    const std::string face = record_text(b + 1, n - 1, sizeof r->context.fonts[0].face - 1);
                    std::memcpy(r->context.fonts[b[0]].face, face.c_str(), face.size() + 1);
                }
                break;
            case FM3_FONT_YSIZE:
                for (size_t i = 0; i < 8 && 2 * i + 2 <= n; ++i)
                    r->context.fonts[i].points = static_cast<int>(read_u16_le(b + 2 * i));
                break;
            case FM3_SHEET_INFO:
                if (n >= 1) r->fm3_sheet = b[0];
                break;
            case FM3_ATTR_LINE: {
                if (n < 4) {
                    damaged = true;
                    break;
                }
                const int row = static_cast<int>(read_u16_le(b)), sheet = r->fm3_sheet + 1;
                if (sheet > MAX_SHEETS) {
                    if (!r->fm3_sheet_reported) report_biff_message(WKS_SHEET_TOO_BIG);
                    r->fm3_sheet_reported = true;
                    break;
                }
                make_sheets(r, sheet);
                if (row + 1 > MAX_ROWS) {
                    set_biff_current_cell(row + 1, 0);
                    report_biff_message(FN_ERR_ROW_OUT_OF_RNG);
                    break;
                }
                std::vector<Wk3Run> runs = attribute_line_runs(b + 4, n - 4);
                for (const Wk3Run& run : runs) {
                    // Colour code 0 is black text or a white background,
                    // the sheet's own look: stored as no colour, so that
                    // plain rows cost nothing.
                    const int text = run.bytes[1] & 7, background = run.bytes[2] & 7;
                    if (!text && !background) continue;
                    set_range_colors(r->workbook, row + 1, row + 1, columns_word(run.first, run.last),
                                     sheets_word(sheet), text ? fm3_colour_index(text) : 0,
                                     background ? fm3_background_index(background) : 0, 0);
                }
                if (b[2] != FM3_DEFAULT_HEIGHT_BYTE && b[2] != 0)
                    set_row_height(r->workbook, sheet, row + 1, b[2] * 10);
                store_attribute_row(&r->context, sheet - 1, row, std::move(runs));
                break;
            }
            default: break;
        }
    }
    if (!ended || damaged) report_biff_message(XLS_READING_RECORD);
    trace_text(1, "\nFM3 read Fini\n");
    close_compound_file(file);
}

// ---- the WK3 records ----

// The sheet of a 0-based sheet byte: a sheet past the BOF extent is made
// (writers leave the extent 0), one past what a workbook holds is 0 after a
// report.
int sheet_of(Reader* r, int byte) {
    if (byte + 1 <= MAX_SHEETS) {
        make_sheets(r, byte + 1);
        return byte + 1;
    }
    report_biff_message(WKS_SHEET_TOO_BIG);
    return 0;
}

bool row_fits(int row0) {
    if (row0 + 1 <= MAX_ROWS) return true;
    report_biff_message(FN_ERR_ROW_OUT_OF_RNG);
    return false;
}

void read_bof(Reader* r) {
    if (!r->need(11)) return;
    // An extent past three sheets makes three: what lies on the others is
    // left out and reported when it comes (some writers count the sheets
    // here instead of giving the last one).
    make_sheets(r, std::min(r->body[10] + 1, MAX_SHEETS));
}

void read_sheet_cell_pointer(Reader* r) {
    if (!r->need(16)) return;
    const int cursor_row = static_cast<int>(r->u16(4)), cursor_column = r->body[6];
    const int left = r->body[7], top = static_cast<int>(r->u16(8));
    const int title_top = static_cast<int>(r->u16(10)), title_left = r->body[12];
    const int title_columns = r->body[13], title_rows = static_cast<int>(r->u16(14));
    const int last_row = top + std::max(r->visible_rows, 1);
    const int last_column = left + std::max(r->visible_columns, 1) - 1;
    // A view that leaves the sheet is not taken.
    if (cursor_row + 1 > MAX_ROWS || top + 1 > MAX_ROWS || (title_rows && title_top + title_rows > MAX_ROWS)) return;
    Wk1ViewState& v = *r->view;
    v.seen = 1;
    v.cursor_row = cursor_row + 1;
    v.cursor_column = cursor_column;
    v.first_row = top + 1;
    v.first_column = left;
    v.last_row = std::min(last_row, MAX_ROWS);
    v.last_column = std::min(last_column, MAX_COLUMNS - 1);
    v.title_rows_first = title_rows ? title_top + 1 : 0;
    v.title_rows_last = title_rows ? title_top + title_rows : 0;
    v.title_columns_first = title_columns ? title_left : -1;
    v.title_columns_last = title_columns ? std::min(title_left + title_columns - 1, MAX_COLUMNS - 1) : -1;
}

void read_user_range(Reader* r) {
    if (!r->need(26)) return;
    const std::string name = biff_text_of(record_text(r->body + 2, 16, 16));
    const int r1 = static_cast<int>(r->u16(18)), s1 = r->body[20], c1 = r->body[21];
    const int r2 = static_cast<int>(r->u16(22)), s2 = r->body[24], c2 = r->body[25];
    if (name.empty()) return;
    const int sheet1 = sheet_of(r, s1), sheet2 = sheet_of(r, s2);
    if (!sheet1 || !sheet2 || !row_fits(r1) || !row_fits(r2)) return;
    RangeRef range;
    if (r1 == r2 && c1 == c2 && s1 == s2)
        make_cell_range(&range, sheet1, r1 + 1, c1, 0);
    else
        make_range(&range, sheet1, r1 + 1, c1, sheet2, r2 + 1, c2, 0);
    define_range_name(r->workbook, name.c_str(), range);
}

void read_format(Reader* r) {
    if (!r->need(2)) return;
    const int sheet = r->body[0];
    switch (r->body[1]) {
        case WK3_FORMAT_ROW:
            if (!r->need(4)) return;
            if (!sheet_of(r, sheet) || !row_fits(static_cast<int>(r->u16(2)))) return;
            store_format_row(&r->context, sheet, static_cast<int>(r->u16(2)),
                             format_row_runs(r->body + 4, r->length - 4));
            break;
        case WK3_FORMAT_GLOBAL: {
            if (!r->need(9) || sheet != 0) return;
            int code = 0, places = 0, protection = 0;
            decode_wk3_format(r->body + 4, &code, &places, &protection);
            if (code != NUMBER_FORMAT_DEFAULT) set_default_format(r->workbook, code, places);
            break;
        }
        case WK3_FORMAT_DUPLICATE: {
            if (!r->need(8) || !sheet_of(r, sheet) || !row_fits(static_cast<int>(r->u16(2)))) return;
            const std::vector<Wk3Run>* source = stored_format_row(&r->context, sheet, static_cast<int>(r->u16(6)));
            if (source) store_format_row(&r->context, sheet, static_cast<int>(r->u16(2)), *source);
            break;
        }
        default: break;
    }
}

// The formats of FORMAT runs over positions without a cell become range
// attributes, so that a cell typed there later takes them; the cells read
// took theirs with their records. Runs of the plain default give none.
void apply_formats_of_empty_cells(Reader* r) {
    // Row by row, so that equal boxes of neighbouring rows merge.
    std::vector<uint32_t> keys;
    keys.reserve(r->context.format_rows.size());
    for (const auto& entry : r->context.format_rows) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (const uint32_t key : keys) {
        const std::vector<Wk3Run>& runs = r->context.format_rows[key];
        const int sheet = static_cast<int>(key >> 16) + 1, row = static_cast<int>(key & 0xFFFF) + 1;
        for (const Wk3Run& run : runs) {
            if (run.bytes[0] == 0xFF) continue;
            int code = 0, places = 0, protection = 0;
            decode_wk3_format(run.bytes, &code, &places, &protection);
            for (int column = run.first; column <= run.last;) {
                if (find_cell(r->workbook, sheet, row, column)) {
                    ++column;
                    continue;
                }
                int last = column;
                while (last < run.last && !find_cell(r->workbook, sheet, row, last + 1)) ++last;
                const uint32_t columns = columns_word(column, last);
                set_range_format(r->workbook, row, row, columns, sheets_word(sheet), code, places, 0);
                set_range_protection(r->workbook, row, row, columns, sheets_word(sheet), protection, 0);
                column = last + 1;
            }
        }
    }
}

// Counts a cell read otherwise than the file holds it; its address names
// the sheet when the workbook has several.
void note_read_cell(const Reader* r, int sheet, int row, int column, const std::string& reason) {
    note_changed_cell(r->workbook, sheet, row, column, reason, r->book->sheet_count > 1);
}

void read_cell(Reader* r) {
    static const size_t kNeeded[] = {4, 4, 5, 14, 6, 14, 4};  // ERRCELL .. FORMULASTRING
    if (!r->need(kNeeded[r->opcode - WK3_ERRCELL])) return;
    if (r->opcode == WK3_ERRCELL || r->opcode == WK3_NACELL || r->opcode == WK3_FORMULASTRING) return;
    const uint8_t* b = r->body;
    const int row0 = static_cast<int>(r->u16(0)), column = b[3];
    set_biff_current_cell(row0 + 1, column);
    const int sheet = sheet_of(r, b[2]);
    if (!sheet || !row_fits(row0)) return;
    const int row = row0 + 1, workbook = r->workbook;
    CellAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    cell_attributes(workbook, sheet, row, column, &attributes);
    fm3_cell_attributes(&r->context, sheet - 1, row0, column, &attributes);

    switch (r->opcode) {
        case WK3_LABELCELL: {
            const std::string text = biff_text_of(record_text(b + 5, r->length - 5, r->length));
            switch (b[4]) {
                case '"': attributes.justification = JUSTIFY_RIGHT; break;
                case '\'': attributes.justification = JUSTIFY_LEFT; break;
                case '^': attributes.justification = JUSTIFY_CENTER; break;
                default: break;
            }
            if (b[4] == '\\')
                set_repeat_text_cell(workbook, sheet, row, column, text.c_str(), &attributes);
            else
                set_cell_text(workbook, sheet, row, column, text.c_str(), &attributes);
            break;
        }
        case WK3_NUMBERCELL: {
            // A real past the double's range, or a special value, is no
            // number the cell can hold: left out, reported.
            const double number = read_wk3_real(b + 4);
            if (std::isfinite(number)) {
                set_cell_number(workbook, sheet, row, column, number, &attributes);
            } else {
                report_formula_error(message_text(FN_ERR_IEEE_INF_NAN));
                note_read_cell(r, sheet, row, column,
                               changed_reason(OPEN_VALUE_NOT_KEPT, message_text(FN_ERR_IEEE_INF_NAN)));
            }
            break;
        }
        case WK3_SMALLNUMCELL:
            set_cell_number(workbook, sheet, row, column, smallnum_value(r->u16(4)), &attributes);
            break;
        case WK3_FORMULACELL: {
            // Bytes 12-13 FF FF: the result is no number (a text, an error,
            // a blank); the formula is worked out again.
            const bool no_number = b[12] == 0xFF && b[13] == 0xFF;
            CellValue cached{};
            cached.form = VALUE_NUMBER;
            cached.number = no_number ? 0.0 : read_wk3_real(b + 4);
            const bool finite = std::isfinite(cached.number);
            if (!finite) cached.number = 0;
            const CellValue* known = no_number || !finite ? nullptr : &cached;
            std::string text, old_syntax;
            if (wk3_formula_text(workbook, b + 14, r->length - 14, &text)) {
                old_syntax = program_text_of_lotus_forms("=" + biff_text_of(text));
                text = respelled(workbook, sheet, old_syntax, RESPELL_FROM_OLD);
            } else if (!finite) {
                // Only the result could stand for the formula, and it is
                // no number.
                report_formula_error(message_text(FN_ERR_IEEE_INF_NAN));
                note_read_cell(r, sheet, row, column,
                               changed_reason(OPEN_VALUE_NOT_KEPT, message_text(FN_ERR_IEEE_INF_NAN)));
                break;
            } else {
                note_read_cell(r, sheet, row, column, changed_reason(OPEN_FORMULA_AS_VALUE, ""));
                char number[64];
                format_shortest_number(number, sizeof number, cached.number);
                text = std::string("=") + number;
            }
            // The strings' escapes are read (the labels' texts are kept raw).
            const int raw_text = r->book->raw_text;
            r->book->raw_text = 0;
            const int stored = set_cell_formula(workbook, sheet, row, column, sheet, text.c_str(), &attributes, known);
            r->book->raw_text = raw_text;
            if (!stored) {
                note_formula_kept_as_text(workbook, sheet, row, column, text, r->book->sheet_count > 1);
                attributes.justification = JUSTIFY_LEFT;
                set_cell_text(workbook, sheet, row, column, text.c_str(), &attributes);
            } else {
                note_uninstalled_function(workbook, sheet, row, column, r->book->sheet_count > 1);
                if (!old_syntax.empty())
                    r->formulas.note(sheet, row, column, old_syntax, text, text, known ? &cached.number : nullptr);
            }
            break;
        }
        default: break;
    }
}

// The records up to EOF: true at EOF; false when the file is refused.
bool read_wk3_records(Reader* r) {
    while (r->next(r->file)) {
        trace_record_name(last_record_position(r->file), wk3_record_name(r->opcode));
        switch (r->opcode) {
            case WK3_BOF: read_bof(r); break;
            case WK3_EOF: return true;
            case WK3_WINDOWSET:
                if (r->need(8)) {
                    r->visible_columns = r->body[6];
                    r->visible_rows = r->body[7];
                }
                break;
            case WK3_SHEETCELLPTR: read_sheet_cell_pointer(r); break;
            case WK3_SHEETLAYOUT:
                if (r->need(5) && r->body[0] == 0 && r->body[4] >= WIDTH_MIN)
                    set_default_column_width(r->workbook,
                                             static_cast<int>(column_width_for_characters(r->workbook, r->body[4])));
                break;
            case WK3_COLUMNWIDTH:
                if (!r->need(4)) break;
                for (size_t at = 4; at + 2 <= r->length; at += 2)
                    if (r->body[at + 1] >= WIDTH_MIN)
                        set_column_width(r->workbook, 1, r->body[at],
                                         static_cast<int>(column_width_for_characters(r->workbook, r->body[at + 1])));
                break;
            case WK3_USERRANGE: read_user_range(r); break;
            case WK3_XFORMAT:
                // A sheet's name; other subtypes are passed over.
                if (r->length >= 5 && r->u16(0) == WK3_SHEET_NAME) {
                    const std::string name = biff_text_of(record_text(r->body + 4, r->length - 4, r->length - 4));
                    const int sheet = name.empty() ? 0 : sheet_of(r, static_cast<int>(r->u16(2)));
                    if (sheet) set_sheet_name(r->workbook, sheet, name.c_str());
                }
                break;
            case WK3_FORMAT: read_format(r); break;
            case WK3_ERRCELL:
            case WK3_NACELL:
            case WK3_LABELCELL:
            case WK3_NUMBERCELL:
            case WK3_SMALLNUMCELL:
            case WK3_FORMULACELL:
            case WK3_FORMULASTRING: read_cell(r); break;
            default: break;
        }
        if (r->failed) return false;
    }
    return false;
}

// ---- export ----

// The workbook's own Lotus-mode flag while the writer has it set.
int g_saved_lotus_mode = 0;
// The save's locale bracket, left for the texts of formulas saved as labels.
SavedLocale* g_saved_locale = nullptr;

// The bytes of one file, written whole once they are all made.
struct RecordBuffer {
    std::vector<uint8_t> bytes;

    void record(int opcode, const uint8_t* body, size_t length) {
        uint8_t head[4];
        write_u16_le(head, static_cast<unsigned>(opcode));
        write_u16_le(head + 2, static_cast<unsigned>(length));
        bytes.insert(bytes.end(), head, head + 4);
        bytes.insert(bytes.end(), body, body + length);
    }
    void record(int opcode, const std::vector<uint8_t>& body) { record(opcode, body.data(), body.size()); }
};

// The last sheet written: the workbook's sheets, at most three.
int written_sheets(const Workbook* book) { return std::clamp(book->sheet_count, 1, MAX_SHEETS); }

// Runs of equal four-byte entries over columns 0..last of a row, as the
// pairs (bytes, first column).
struct Entry {
    uint8_t bytes[4];
    int first, last;
};

std::vector<Entry> merge_runs(const std::vector<std::array<uint8_t, 4>>& cells) {
    std::vector<Entry> runs;
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
        if (!runs.empty() && std::memcmp(runs.back().bytes, cells[column].data(), 4) == 0) {
            runs.back().last = column;
            continue;
        }
        Entry e{};
        std::memcpy(e.bytes, cells[column].data(), 4);
        e.first = e.last = column;
        runs.push_back(e);
    }
    return runs;
}

// The last used row and column of a sheet, within what the file holds, and
// for each of its rows the last column whose attributes may be the cell's
// own (-1: none in the row): the last cell, or the last column a range
// attribute of the lists given covers. Columns past it, and rows without
// any, have the workbook's defaults, which the file gives by no run.
struct SheetExtent {
    int last_row = 0, last_column = -1;
    std::vector<int> row_last;  // by row, 1-based
};

SheetExtent extent_of(int workbook, int sheet, std::initializer_list<int> lists) {
    SheetExtent extent;
    RangeRef used{};
    if (!sheet_used_range(workbook, sheet, &used)) return extent;
    extent.last_row = std::min<int>(used.row2, WK3_WRITTEN_ROWS);
    extent.last_column = std::min<int>(used.col2, WK3_LAST_COLUMN);
    extent.row_last.assign(static_cast<size_t>(extent.last_row) + 1, -1);
    Workbook* book = workbook_by_number(workbook);
    auto cover = [&](int row1, int row2, int last_column) {
        last_column = std::min(last_column, extent.last_column);
        for (int row = std::max(row1, 1); row <= std::min(row2, extent.last_row); ++row)
            extent.row_last[row] = std::max(extent.row_last[row], last_column);
    };
    for (int bit : {POOL_CONSTANT, POOL_FORMULA}) {
        PoolIterator iterator;
        init_pool_iterator(cell_pool_by_bit(book, bit), &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator))
            if (cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet)
                cover(static_cast<int>(cell->row), static_cast<int>(cell->row), cell->column);
    }
    for (int list : lists)
        for (const RangeAttributes* box = book->range_attributes[list].head; box; box = box->next)
            if (range_sheet1(box->range) <= sheet && sheet <= range_sheet2(box->range))
                cover(box->range.row1, box->range.row2, box->range.col2);
    return extent;
}

void write_format_rows(int workbook, RecordBuffer* out, int sheets) {
    std::vector<std::array<uint8_t, 4>> cells;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const SheetExtent extent = extent_of(workbook, sheet, {RANGE_FORMAT, RANGE_PROTECTION});
        for (int row = 1; row <= extent.last_row; ++row) {
            const int last_column = extent.row_last[row];
            if (last_column < 0) continue;
            cells.assign(static_cast<size_t>(last_column + 1), {});
            for (int column = 0; column <= last_column; ++column) {
                CellAttributes a;
                std::memset(&a, 0, sizeof a);
                cell_attributes(workbook, sheet, row, column, &a);
                wk3_format_bytes(a.format, a.places, a.protection, cells[column].data());
            }
            std::vector<Entry> runs = merge_runs(cells);
            static const uint8_t kPlain[4] = {0xFF, 0, 0, 0};
            if (!runs.empty() && std::memcmp(runs.back().bytes, kPlain, 4) == 0) runs.pop_back();
            if (runs.empty()) continue;
            std::vector<uint8_t> body = {static_cast<uint8_t>(sheet - 1), WK3_FORMAT_ROW, 0, 0};
            write_u16_le(body.data() + 2, static_cast<unsigned>(row - 1));
            for (const Entry& e : runs) {
                const int count = e.last - e.first;
                body.insert(body.end(), e.bytes, e.bytes + 3);
                body.push_back(static_cast<uint8_t>(e.bytes[3] | (count ? 0x80 : 0)));
                if (count) body.push_back(static_cast<uint8_t>(count));
            }
            out->record(WK3_FORMAT, body);
        }
    }
    CellAttributes defaults;
    std::memset(&defaults, 0, sizeof defaults);
    apply_default_attributes(workbook, &defaults);
    uint8_t body[12] = {0, WK3_FORMAT_GLOBAL};
    wk3_format_bytes(defaults.format, defaults.places, PROTECTION_ON, body + 4);
    body[4] &= 0x7F;
    body[8] = '\'';
    out->record(WK3_FORMAT, body, sizeof body);
}

void write_attribute_rows(int workbook, RecordBuffer* out, int sheets) {
    std::vector<std::array<uint8_t, 4>> cells;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        uint8_t info[34] = {static_cast<uint8_t>(sheet - 1)};
        out->record(FM3_SHEET_INFO, info, sizeof info);
        const SheetExtent extent =
            extent_of(workbook, sheet, {RANGE_FONT_SIZE, RANGE_FONT_STYLE, RANGE_UNDERLINE, RANGE_COLORS});
        int last_row = extent.last_row;
        // Rows of their own height past the cells are written as well.
        for (int row = WK3_WRITTEN_ROWS; row > last_row; --row)
            if (stored_row_height(workbook, sheet, row) >= 0) {
                last_row = row;
                break;
            }
        for (int row = 1; row <= last_row; ++row) {
            const int last_column = row <= extent.last_row ? extent.row_last[row] : -1;
            if (last_column < 0 && stored_row_height(workbook, sheet, row) < 0) continue;
            cells.assign(static_cast<size_t>(last_column + 1), {});
            for (int column = 0; column <= last_column; ++column) {
                CellAttributes a;
                std::memset(&a, 0, sizeof a);
                cell_attributes(workbook, sheet, row, column, &a);
                apply_default_attributes(workbook, &a);
                fm3_attribute_bytes(&a, cells[column].data());
            }
            std::vector<Entry> runs = merge_runs(cells);
            static const uint8_t kZero[4] = {0, 0, 0, 0};
            if (!runs.empty() && std::memcmp(runs.back().bytes, kZero, 4) == 0) runs.pop_back();
            const int height = stored_row_height(workbook, sheet, row);
            if (runs.empty() && height < 0) continue;
            std::vector<uint8_t> body(4);
            write_u16_le(body.data(), static_cast<unsigned>(row - 1));
            body[2] = static_cast<uint8_t>(height < 0 ? FM3_DEFAULT_HEIGHT_BYTE : std::clamp(height / 10, 1, 255));
            int used = 0;
            for (const Entry& e : runs) {
                body.insert(body.end(), e.bytes, e.bytes + 4);
                body.push_back(static_cast<uint8_t>(e.last - e.first));
                used = e.last + 1;
            }
            // The closing entry makes the line 256 columns long.
            body.insert(body.end(), kZero, kZero + 4);
            body.push_back(static_cast<uint8_t>((255 - used) & 0xFF));
            out->record(FM3_ATTR_LINE, body);
        }
    }
}

void write_fm3(int workbook, RecordBuffer* out) {
    uint8_t bof[26] = {};
    write_u16_le(bof, 0x8007);
    write_u16_le(bof + 2, 1);
    bof[8] = bof[10] = 0xFF;
    bof[11] = 0x1F;
    bof[16] = 1;
    out->record(FM3_BOF, bof, sizeof bof);
    const uint8_t zero[32] = {};
    out->record(FM3_LINE_COLOR, zero, 1);
    out->record(FM3_COLOR_NEG, zero, 1);
    out->record(FM3_SHADOW_COLOR, zero, 1);
    for (int font = 0; font < 8; ++font) {
        const uint8_t face[7] = {static_cast<uint8_t>(font), 'A', 'r', 'i', 'a', 'l', 0};
        out->record(FM3_FONT_FACE, face, sizeof face);
    }
    static const int kSizes[8] = {12, 8, 10, 12, 14, 18, 24, 36};
    uint8_t sizes[16];
    for (int i = 0; i < 8; ++i) write_u16_le(sizes + 2 * i, static_cast<unsigned>(kSizes[i]));
    out->record(FM3_FONT_XSIZE, sizes, sizeof sizes);
    out->record(FM3_FONT_TYPE, zero, 16);
    out->record(FM3_FONT_YSIZE, sizes, sizeof sizes);
    const uint8_t view_type[2] = {1, 1};
    out->record(FM3_VIEW_TYPE, view_type, sizeof view_type);
    uint8_t print[79] = {};
    std::memset(print, 0xFF, 24);
    write_u16_le(print + 24, 8500);
    write_u16_le(print + 26, 11000);
    for (int i = 0; i < 4; ++i) write_u16_le(print + 28 + 2 * i, 500);
    print[73] = 1;
    print[75] = 100;
    out->record(FM3_PRSET_INFO, print, sizeof print);
    out->record(FM3_IMPRESS_HDR, zero, 1);
    out->record(FM3_IMPRESS_FTR, zero, 1);
    out->record(FM3_STYLE_TBL, zero, 32);
    write_attribute_rows(workbook, out, written_sheets(workbook_by_number(workbook)));
    out->record(FM3_EOF, zero, 0);
}

// The first view; its titles only when it shows the first sheet, which a
// reader gives the view of the file.
void write_view(int workbook, RecordBuffer* out) {
    RangeRef visible{}, titles{};
    int zoom = 100, cursor_row = 1, cursor_column = 0, title_rows = 0, title_columns = 0;
    if (!get_view_state(workbook, 0, &visible, &zoom, &cursor_row, &cursor_column, &title_rows, &title_columns,
                        &titles)) {
        visible = RangeRef{1, 20, 0, 7, 1, 1};
        title_rows = title_columns = 0;
    }
    if (range_sheet1(visible) != 1) title_rows = title_columns = 0;
    auto byte = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    auto row_word = [](int row) { return static_cast<unsigned>(std::clamp(row - 1, 0, WK3_WRITTEN_ROWS - 1)); };
    uint8_t window[28] = {1, 1, 1};
    window[6] = byte(visible.col2 - visible.col1 + 1);
    window[7] = byte(visible.row2 - visible.row1 + 1);
    out->record(WK3_WINDOWSET, window, sizeof window);
    uint8_t pointer[16] = {};
    write_u16_le(pointer + 4, row_word(cursor_row));
    pointer[6] = byte(cursor_column);
    pointer[7] = byte(visible.col1);
    write_u16_le(pointer + 8, row_word(visible.row1));
    if (title_rows) {
        write_u16_le(pointer + 10, row_word(titles.row1));
        write_u16_le(pointer + 14, static_cast<unsigned>(std::clamp(titles.row2 - titles.row1 + 1, 0, 0xFFFF)));
    }
    if (title_columns) {
        pointer[12] = byte(titles.col1);
        pointer[13] = byte(titles.col2 - titles.col1 + 1);
    }
    out->record(WK3_SHEETCELLPTR, pointer, sizeof pointer);
}

void write_widths(int workbook, RecordBuffer* out) {
    const int standard = default_column_width(workbook) / 100;
    uint8_t layout[5] = {};
    layout[4] = static_cast<uint8_t>(std::clamp(standard, WIDTH_MIN, WIDTH_MAX));
    out->record(WK3_SHEETLAYOUT, layout, sizeof layout);
    // A column byte holds columns 0..255: those past IV have no width here.
    std::vector<uint8_t> body(4);
    for (int column = 0; column <= WK3_LAST_COLUMN; ++column) {
        const int width = column_width(workbook, 1, column) / 100;
        if (width == standard) continue;
        body.push_back(static_cast<uint8_t>(column));
        body.push_back(static_cast<uint8_t>(std::clamp(width, WIDTH_MIN, WIDTH_MAX)));
    }
    if (body.size() > 4) out->record(WK3_COLUMNWIDTH, body);
}

// Counts a cell the file holds otherwise than the workbook does.
void note_wk3_cell(const CellRecord* cell, const std::string& reason) {
    const int workbook = biff_session_workbook();
    const Workbook* book = workbook_by_number(workbook);
    note_changed_cell(workbook, cell->sheet, static_cast<int>(cell->row), cell->column, reason,
                      book && book->sheet_count > 1);
}

bool wk3_has_function(const char* name) { return find_wk3_opcode(name) >= 0 || find_program_function_name(name) >= 0; }

bool position_fits(int column, int row) {
    if (column > WK3_LAST_COLUMN) {
        report_biff_message(XLS_COLUMN_TOO_BIG);
        return false;
    }
    if (row > WK3_WRITTEN_ROWS) {
        report_biff_message(XLS_ROW_TOO_BIG);
        return false;
    }
    return true;
}

void write_names(int workbook, RecordBuffer* out) {
    for (const NamedRange* entry = workbook_by_number(workbook)->named_ranges; entry; entry = entry->next) {
        const RangeRef& range = entry->range;
        const bool single = range_is_single_cell(range);
        const int s1 = range_sheet1(range), s2 = single ? s1 : range_sheet2(range);
        const int c2 = single ? range.col1 : range.col2, r2 = single ? range.row1 : range.row2;
        if (!position_fits(range.col1, range.row1) || !position_fits(c2, r2) || s1 > MAX_SHEETS || s2 > MAX_SHEETS) {
            note_name_left_out(entry, 0);
            continue;
        }
        const std::string name = biff_file_text(entry->name);
        if (name.size() > 15) {
            report_biff_message(FN_ERR_STR_TOO_LONG);
            note_name_left_out(entry, 0);
            continue;
        }
        uint8_t body[26] = {};
        std::memcpy(body + 2, name.data(), name.size());
        write_u16_le(body + 18, static_cast<unsigned>(range.row1 - 1));
        body[20] = static_cast<uint8_t>(s1 - 1);
        body[21] = static_cast<uint8_t>(range.col1);
        write_u16_le(body + 22, static_cast<unsigned>(r2 - 1));
        body[24] = static_cast<uint8_t>(s2 - 1);
        body[25] = static_cast<uint8_t>(c2);
        out->record(WK3_USERRANGE, body, sizeof body);
    }
}

// The address of the cell into the first four body bytes; false (reported)
// when the file cannot hold it.
bool prepare_wk3_cell(uint8_t* body, const CellRecord* cell) {
    const int column = cell->column, row = static_cast<int>(cell->row);
    set_biff_current_cell(row, column);
    if (!position_fits(column, row)) {
        note_wk3_cell(cell, changed_reason(SAVE_CELL_LEFT_OUT, message_text(last_biff_message())));
        return false;
    }
    write_u16_le(body, static_cast<unsigned>(row - 1));
    body[2] = static_cast<uint8_t>(cell->sheet - 1);
    body[3] = static_cast<uint8_t>(column);
    return true;
}

void write_label(RecordBuffer* out, const CellRecord* cell, const uint8_t* address, uint8_t prefix,
                 const std::string& label) {
    const std::string text = biff_file_text(label);
    std::vector<uint8_t> body(address, address + 4);
    body.push_back(prefix);
    if (text.size() > LABEL_ROOM) {
        report_biff_message(FN_ERR_STR_TOO_LONG);
        note_wk3_cell(cell, changed_reason(SAVE_TEXT_CUT, message_text(FN_ERR_STR_TOO_LONG)));
        body.insert(body.end(), text.begin(), text.begin() + LABEL_ROOM);
    } else {
        body.insert(body.end(), text.begin(), text.end());
    }
    body.push_back(0);
    out->record(WK3_LABELCELL, body);
}

void write_cell(int workbook, RecordBuffer* out, CellRecord* cell) {
    uint8_t address[4];
    if (!prepare_wk3_cell(address, cell)) return;
    const int sheet = cell->sheet;
    const int kind = cell_kind(cell);
    if (kind == CELL_NUMBER) {
        uint8_t body[14];
        std::memcpy(body, address, 4);
        write_wk3_real(body + 4, cell->value.number);
        out->record(WK3_NUMBERCELL, body, sizeof body);
    } else if (kind == CELL_TEXT) {
        static char text[CELL_TEXT_BUFFER_SIZE];
        copy_cell_text(cell, text, sizeof text);
        uint8_t prefix = '\'';
        if (cell_value_form(cell) == VALUE_REPEAT_TEXT) {
            prefix = '\\';
        } else {
            CellAttributes a;
            std::memset(&a, 0, sizeof a);
            cell_attributes(workbook, sheet, cell->row, cell->column, &a);
            apply_default_attributes(workbook, &a);
            if (a.justification == JUSTIFY_CENTER) prefix = '^';
            else if (a.justification == JUSTIFY_RIGHT) prefix = '"';
        }
        write_label(out, cell, address, prefix, text);
    } else if (kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA) {
        const std::string edit = peer_formula_text(workbook, cell);
        std::vector<uint8_t> code;
        // The code names cells of the formula's own sheet only.
        const std::string other = other_sheet_operand(workbook, cell_formula(cell), sheet);
        std::string refused;
        if (!other.empty()) {
            refused = changed_reason(SAVE_OTHER_SHEET_REF, other);
            report_formula_error(refused.c_str());
        } else if (const PeerJudgement judged = judge_formula_for_peer(workbook, cell, PeerFile::WK3);
                   !judged.refusal.empty()) {
            // A call 1-2-3 computes otherwise for the values its arguments
            // hold, without a form that computes the program's value.
            refused = judged.refusal;
            report_formula_error(refused.c_str());
        } else {
            const std::string lotus =
                respelled(workbook, sheet, judged.text.empty() ? edit : judged.text, RESPELL_TO_OLD);
            const std::vector<LotusOperatorCheck> checks = lotus_operator_checks(workbook, cell);
            if (wk3_prsexp(workbook, sheet, lotus.c_str(), &code, CODE_ROOM, &checks) != 0) {
                refused = last_biff_formula_error();
                if (refused == message_text(XLS_UNSUPPORTED_FUNCTION))
                    refused = changed_reason(XLS_UNSUPPORTED_FUNCTION, missing_function(cell_formula(cell), wk3_has_function));
            }
        }
        if (!refused.empty()) {
            // Reported: the formula goes out as its text, as the edit line
            // shows it (the user's syntax, sheet names and decimal
            // character), its letters as bytes, not as the escapes the
            // compiler reads.
            note_wk3_cell(cell, changed_reason(SAVE_FORMULA_AS_TEXT, refused));
            write_label(out, cell, address, 0, user_edit_text(workbook, cell, g_saved_locale, g_saved_lotus_mode));
            return;
        }
        std::vector<uint8_t> body(address, address + 4);
        body.resize(14);
        const int form = cell_value_form(cell);
        if (form == VALUE_NUMBER && std::isfinite(cell->value.number)) {
            write_wk3_real(body.data() + 4, cell->value.number);
        } else {
            // No number: the kind of result in byte 11, FF FF after it.
            body[11] = form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING ? 0xE0
                       : form == VALUE_NOT_AVAILABLE                            ? 0xD0
                       : form == VALUE_ERROR || form == VALUE_NUMBER            ? 0xC0
                                                                                : 0;
            body[12] = body[13] = 0xFF;
        }
        body.insert(body.end(), code.begin(), code.end());
        out->record(WK3_FORMULACELL, body);
        if (const std::string parts = formula_parts_left_out(workbook, cell); !parts.empty())
            note_wk3_cell(cell, parts);
    } else {
        trace_text(1, " EMPTY");
    }
}

// The cells of a sheet, those of the constant pool first, each pool in row
// and column order. Sheet by sheet, so that a reader that takes a formula's
// sheet from the cells before it places it right.
void write_sheet_cells(int workbook, RecordBuffer* out, int sheet) {
    for (int bit : {POOL_CONSTANT, POOL_FORMULA}) {
        std::vector<CellRecord*> cells;
        PoolIterator iterator;
        init_pool_iterator(cell_pool_by_bit(workbook_by_number(workbook), bit), &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator))
            if (cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet) cells.push_back(cell);
        std::sort(cells.begin(), cells.end(), [](const CellRecord* a, const CellRecord* b) {
            return a->row != b->row ? a->row < b->row : a->column < b->column;
        });
        for (CellRecord* cell : cells) write_cell(workbook, out, cell);
    }
}

void write_wk3(int workbook, RecordBuffer* out) {
    const int sheets = written_sheets(workbook_by_number(workbook));
    uint8_t bof[26] = {};
    write_u16_le(bof, WK3_VERSION);
    write_u16_le(bof + 2, WK3_BOF_KIND);
    bof[10] = static_cast<uint8_t>(sheets - 1);
    bof[16] = 1;
    out->record(WK3_BOF, bof, sizeof bof);
    // The sheets' names, which readers that know them give the sheets in
    // place of their letters.
    const Workbook* book = workbook_by_number(workbook);
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const char* name = book->sheets[sheet - 1].name;
        if (!name || !*name) continue;
        const std::string text = biff_file_text(name);
        std::vector<uint8_t> body(4);
        write_u16_le(body.data(), WK3_SHEET_NAME);
        write_u16_le(body.data() + 2, static_cast<unsigned>(sheet - 1));
        body.insert(body.end(), text.begin(), text.begin() + static_cast<long>(std::min(text.size(), LABEL_ROOM)));
        body.push_back(0);
        out->record(WK3_XFORMAT, body);
    }
    write_view(workbook, out);
    write_widths(workbook, out);
    write_names(workbook, out);
    write_format_rows(workbook, out, sheets);
    for (int sheet = 1; sheet <= sheets; ++sheet) write_sheet_cells(workbook, out, sheet);
    out->record(WK3_EOF, nullptr, 0);
}

// The file's name and the system's reason; the FM3 file is named with the
// WK3 file it belongs to, the one the user asked for.
std::string file_with_reason(const char* name, int system_error, const char* wk3_path) {
    std::string text = path_with_reason(name, system_error);
    if (wk3_path) {
        char of[4200];
        expand_message(of, sizeof of, WK3_FORMAT_FILE_OF, path_text(wk3_path).c_str(), 0);
        text += std::string(" ") + of;
    }
    return text;
}

// "creating %s" or "closing %s" with the file's name and the system's
// reason (and, for the FM3 file, the WK3 file's name).
void report_file_message(int message, const char* name, int system_error, const char* wk3_path = nullptr) {
    char text[8400];
    expand_message(text, sizeof text, message, file_with_reason(name, system_error, wk3_path).c_str(), 0);
    report_biff_error(text);
}

bool write_all(FILE* file, const std::vector<uint8_t>& bytes) {
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

}  // namespace

int load_wk3_file(int workbook, const char* path, Wk1ViewState* view, int report_workbook, int* clean) {
    Workbook* book = workbook_by_number(workbook);
    if (clean) *clean = 0;
    if (!book || !path || !view) return 0;
    *view = Wk1ViewState{};
    set_biff_direction(BIFF_READING, BIFF_FILE_WK3);
    begin_biff_session(workbook);
    begin_changed_cells(workbook);
    set_biff_report_workbook(report_workbook);
    // Lotus texts are taken as ISO 8859-1.
    set_biff_codepage(LATIN1_CODEPAGE);
    trace_text(1, "\nWK3 read\n");
    trace_text(1, "sizes: short %zu, int %zu, long %zu, double %zu\n", sizeof(short), sizeof(int), sizeof(long),
               sizeof(double));
    Reader reader(workbook, book, view);
    clear_fm3_context(&reader.context);
    reader.file = open_wk3_file(path);
    if (!reader.file) {
        end_biff_session();
        return 0;
    }

    const int lotus_mode = book->lotus_mode, raw_text = book->raw_text, undo = book->undo_recording;
    book->lotus_mode = 1;
    book->raw_text = 1;
    book->undo_recording = 0;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    set_repaint_suppressed(workbook, 1);
    // The FM3 file is read after the BOF record gave the sheets, so that its
    // lines reach every sheet.
    bool complete = false;
    if (reader.next(reader.file) && reader.opcode == WK3_BOF) {
        read_bof(&reader);
        if (!reader.failed) {
            read_fm3(&reader, fm3_path_for(path));
            complete = read_wk3_records(&reader);
            if (complete) apply_formats_of_empty_cells(&reader);
        }
    }
    const int closed = close_compound_file(reader.file);
    settle_lotus_formulas(workbook, reader.formulas, complete, book->sheet_count > 1);
    set_repaint_suppressed(workbook, 0);
    if (complete) {
        column_sizes_changed(workbook, 0);
        recalc_workbook(workbook);
        book->modified = 0;
    } else {
        default_font_changed(workbook);
        report_biff_message(XLS_READING_RECORD);
    }
    leave_c_locale(workbook, &saved);
    book->lotus_mode = lotus_mode;
    book->raw_text = raw_text;
    book->undo_recording = undo;
    book->compare_trailing_blanks = 0;
    trace_text(1, "\nWK3 read Fini\n");
    free_fm3_context(&reader.context);
    report_replaced_characters(report_workbook ? report_workbook : workbook, path, biff_replaced_characters());
    const int reported = end_biff_session();
    if (clean) *clean = !reported && closed >= 0;
    return complete ? 1 : 0;
}

int read_wk3_file(int workbook, const char* path) {
    Wk1ViewState view;
    int clean = 0;
    if (!load_wk3_file(workbook, path, &view, 0, &clean)) return 0;
    apply_wk1_view_state(workbook, &view);
    return clean;
}

int save_wk3_file(int workbook, const char* path, int* written) {
    Workbook* book = workbook_by_number(workbook);
    if (written) *written = 0;
    if (!book || !path) return 0;
    set_biff_direction(BIFF_WRITING, BIFF_FILE_WK3);
    begin_biff_session(workbook);
    begin_changed_cells(workbook);
    set_biff_codepage(LATIN1_CODEPAGE);
    trace_text(1, "\nWK3 write\n");
    const int method = recalc_method(workbook);
    set_recalc_method(workbook, RECALC_NATURAL_ORDER);
    recalc_workbook(workbook);
    set_recalc_method(workbook, method);
    const int lotus_mode = book->lotus_mode;
    g_saved_lotus_mode = lotus_mode;
    book->lotus_mode = 1;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    g_saved_locale = &saved;
    const int escape = escape_high_bytes();
    set_escape_high_bytes(1);

    RecordBuffer fm3, wk3;
    write_fm3(workbook, &fm3);
    write_wk3(workbook, &wk3);

    set_escape_high_bytes(escape);
    g_saved_locale = nullptr;
    book->lotus_mode = lotus_mode;
    leave_c_locale(workbook, &saved);

    // Both files are written whole beside their targets before either
    // replaces its old file.
    const std::string fm3_path = fm3_path_for(path);
    SafeSave fm3_save, wk3_save;
    bool ok = true;
    if (!fm3_save.open(fm3_path.c_str())) {
        report_file_message(XLS_CREATING_MSG, fm3_path.c_str(), fm3_save.system_error(), path);
        ok = false;
    } else if (!wk3_save.open(path)) {
        report_file_message(XLS_CREATING_MSG, path, wk3_save.system_error());
        ok = false;
    }
    if (ok) {
        errno = 0;
        const bool fm3_written = write_all(fm3_save.file(), fm3.bytes) && flush_to_disk(fm3_save.file());
        const int fm3_error = fm3_written ? 0 : errno;
        const bool wk3_written = fm3_written && write_all(wk3_save.file(), wk3.bytes) && flush_to_disk(wk3_save.file());
        if (!wk3_written) {
            // "writing file" with the file that failed and the system's reason.
            const std::string failed = fm3_written ? path_with_reason(path, errno)
                                                   : file_with_reason(fm3_path.c_str(), fm3_error, path);
            report_biff_message_about(XLS_WRITING_FILE, failed);
            ok = false;
        }
    }
    if (ok && !fm3_save.commit(true)) {
        report_file_message(XLS_CLOSING_MSG, fm3_path.c_str(), fm3_save.system_error(), path);
        ok = false;
    }
    if (ok && !wk3_save.commit(true)) {
        report_file_message(XLS_CLOSING_MSG, path, wk3_save.system_error());
        ok = false;
    }
    if (written) *written = ok;
    trace_text(1, "\nWK3 write Fini\n");
    if (ok) {
        report_replaced_characters(workbook, path, biff_replaced_characters());
        // The files hold the sheets with their cells of numbers, texts and
        // formulas, and one view of the first sheet.
        note_parts_left_out(workbook, 0,
                            LACKS_NOTES | LACKS_GRAPHS | LACKS_CHART_CELLS | LACKS_PICTURES | LACKS_OVERLAYS |
                                LACKS_HIDDEN | LACKS_VIEWS | LACKS_UNSHOWN_TITLES | LACKS_TITLES_PAST_FIRST,
                            book->sheet_count > 1);
        note_characters_replaced(biff_replaced_characters());
        book->modified = save_was_whole() ? 0 : 1;
    }
    const int reported = end_biff_session();
    return ok && !reported;
}

int write_wk3_file(int workbook, const char* path) { return save_wk3_file(workbook, path, nullptr); }
