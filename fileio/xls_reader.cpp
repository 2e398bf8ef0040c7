#include "fileio/xls_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/changed_cells.h"
#include "fileio/compound_file.h"
#include "fileio/file_locale.h"
#include "fileio/lotus_meaning.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/text_encoding.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

constexpr int LAST_ROW = MAX_ROWS - 1;  // 0-based rows of a file that fit the sheet
constexpr int LAST_COLUMN = MAX_COLUMNS - 1;
// The program's day number of 1904-01-01, day 0 of the 1904 date system.
constexpr double DAYS_1900_TO_1904 = 1462;

struct SharedFormula {
    int first_row, last_row;  // 1-based
    int first_column, last_column;
    std::vector<uint8_t> tokens;
};

// A shared formula's first cell, waiting for the SHRFMLA record after it.
struct PendingCell {
    bool set = false;
    int row = 0, column = 0;  // 1-based row of the program
    int sheet = 0;
    CellAttributes attributes;
    uint8_t result[8] = {};
};

// An undecodable formula whose text result comes in the STRING record after it.
struct WaitingText {
    bool set = false;
    int row = 0, column = 0, sheet = 0;
    CellAttributes attributes;
};

// A formula whose checks a look at cells settles, with what the file
// holds for its value (a number, a truth value or an error: a text result
// is settled as any formula).
struct LookedFormula {
    int sheet = 0, row = 0, column = 0;
    std::string text;
    std::vector<ExcelCallCheck> checks;
    bool value_known = false;
    double value = 0;
    std::string error;  // the file's error, "" for none
    size_t noted = 0;   // where its place is in noted_places
};

struct Reader {
    int workbook = 0;
    int choice = 0;           // 0 every worksheet, n the n-th
    int metrics_workbook = 0; // whose window sizes the columns
    XlsViewState* view = nullptr;
    CompoundFile* file = nullptr;
    uint8_t buffer[BIFF_RECORD_BUFFER];
    int id = 0;
    int length = 0;
    const uint8_t* body = buffer + 4;

    int version = 0;
    bool first_bof = true;
    int substream = 0;        // type of the substream being read
    int sheet = 0;            // the program's sheet of the worksheet being read
    int worksheets = 0;       // worksheets listed by BOUNDSHEET records
    int loadable = 0;         // of them, those that are read
    int read = 0;             // worksheet substreams read
    long chosen_bof = 0;
    bool sought = false;
    bool expect_worksheet = false;
    // The chosen worksheet is taken as the n-th in the order of the stream
    // when its BOUNDSHEET position misses: from the end of the globals on,
    // counting the worksheets passed.
    long after_globals = 0;
    bool in_order = false;
    int passed = 0;
    bool sheets_exceeded = false;
    PendingCell pending;
    WaitingText waiting_text;
    // The formulas whose operators or calls compute by what their operands
    // hold (settled once the cells are in).
    LotusReadNotes formulas;
    // The formulas whose checks look at cells only (fileio/xls_meaning.h):
    // settled only where a look at the cells, once they are in, does not
    // hold.
    std::vector<LookedFormula> looked;
    std::unordered_map<uint64_t, size_t> formula_places;  // of each (sheet, row, column), its note
    // The place of every formula noted, in turn: a formula looked at is
    // settled only where no later one was noted at its place.
    std::vector<uint64_t> noted_places;
    // The labels stored as numbers.
    ExcelFileCells file_cells;
    // The cell of the formula being read (1-based row).
    int formula_row = 0, formula_column = 0;
    // A text that Excel may read as a number, or a truth value (kept as
    // its text), was read.
    bool number_texts = false;
    void note_text(const char* text) {
        if (!number_texts && excel_may_read_as_number(text)) number_texts = true;
    }
    // The formula among them whose text result the STRING record brings.
    long text_result = -1;
    // A formula whose value the file holds as no number (a text, a truth
    // value, an error): computed only by a recalculation.
    bool results_to_compute = false;
    std::vector<SharedFormula> shared;  // newest last
    // 3-D name definitions wait for the sheets the BOUNDSHEET records list.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> names_3d;
    int default_width = 8;
    int window_width = 0, window_height = 0;
    bool frozen = false;
    bool stop = false;
    // The file counts days from 1904-01-01 (DATEMODE 1).
    bool date1904 = false;

    bool by_number() const { return version >= 1280; }
    // Cells counted as read otherwise than the file holds them name their
    // sheet when the workbook has several.
    bool several_sheets() const {
        const Workbook* book = workbook_by_number(workbook);
        return book && book->sheet_count > 1;
    }
    void note_cell(int row, int column, const std::string& reason) const {
        note_changed_cell(workbook, sheet, row, column, reason, several_sheets());
    }
    bool first_sheet() const { return sheet == 1 && substream == 16; }
    // A look at cells read already (a file's cells come row by row, sheet
    // by sheet) that holds now needs no more: most formulas read cells
    // above and left of them. (Until a text that spells a number or a
    // truth value is read, no cell read holds one.)
    static bool look_holds_now(const void* reader, ExcelValueCheck kind, const ExcelCells& cells) {
        const Reader& r = *static_cast<const Reader*>(reader);
        if (!r.read_already(cells, r.formula_row, r.formula_column)) return false;
        if (kind == ExcelValueCheck::NUMBER_OPERAND && !r.number_texts) return true;
        return excel_look_at_cells(r.workbook, r.sheet, kind, cells, r.file_cells) == ExcelLook::HOLDS;
    }
    // The cells lie before the cell (1-based row) in the order of the
    // file's records: on a sheet read before, or above it, or left of it in
    // its row.
    bool read_already(const ExcelCells& cells, int row, int column) const {
        if (!cells.named) return false;
        const int last_sheet = cells.sheet2 ? cells.sheet2 : sheet;
        if (last_sheet != sheet) return last_sheet < sheet && cells.sheet1 > 0;
        return cells.row2 < row || (cells.row2 == row && cells.column2 < column);
    }

    void fail(int message) {
        report_biff_message(message);
        stop = true;
    }
    // The record's body holds at least n bytes; else "reading record".
    bool need(long n) {
        if (length >= n) return true;
        fail(XLS_READING_RECORD);
        return false;
    }
    unsigned u16(int at) const { return read_u16_le(body + at); }
    bool next_record() {
        if (!read_biff_record(file, buffer)) return false;
        id = static_cast<int>(read_u16_le(buffer));
        length = static_cast<int>(read_u16_le(buffer + 2));
        return true;
    }

    void run();
    void read_in_order();
    void record();
    void bof();
    void eof();
    void cell();
    double day_number(double value, const CellAttributes& attributes) const;
    void store_number(int row, int column, double value, const CellAttributes& attributes);
    void label(int row, int column, CellAttributes* attributes, int xf);
    void formula(int row, int column, const CellAttributes& attributes);
    void store_formula(int row, int column, const CellAttributes& attributes, const uint8_t* result,
                       const uint8_t* tokens, size_t count, int base_row, int base_column);
    void store_result(int row, int column, const CellAttributes& attributes, const uint8_t* result);
    void note_formula(int row, int column, std::string formula, BiffFormulaMeaning& meaning,
                      const uint8_t* result, const CellAttributes& attributes);
    LotusReadNotes::ValuesCheck values_check(int at_sheet, int row, int column, std::vector<ExcelCallCheck> checks,
                                             size_t index);
    void settle_looked_formulas();
    void string_record();
    void shared_formula();
    void name();
    void define_name(const std::string& text, const uint8_t* t, long definition_length, bool later);
    void define_waiting_names();
    void font();
    void format();
    void xf();
    void boundsheet();
    void row_record();
    void column_info();
    void window2();
    void pane();
    void mulrk();
    void mulblank();
    void skip_to_eof();
    void skip_substream();
    int width_for(int characters) const {
        return static_cast<int>(column_width_for_characters(metrics_workbook, characters));
    }
};

// Every attribute the XF sets over the range: the font family always, the
// others where not 0 (colours, pattern and borders in pairs).
void apply_attributes_to_range(int workbook, int sheet, int row1, int row2, int column1, int column2,
                               const CellAttributes& a) {
    const uint32_t columns = make_columns_word(column1, column2);
    const uint32_t sheets = make_sheets_word(sheet, sheet);
    set_range_font_family(workbook, row1, row2, columns, sheets, a.font_family, 0);
    if (a.font_size) set_range_font_size(workbook, row1, row2, columns, sheets, a.font_size, 0);
    if (a.font_style) set_range_font_style(workbook, row1, row2, columns, sheets, a.font_style, 0);
    if (a.foreground || a.background)
        set_range_colors(workbook, row1, row2, columns, sheets, a.foreground, a.background, 0);
    if (a.justification) set_range_justification(workbook, row1, row2, columns, sheets, a.justification, 0);
    if (a.protection) set_range_protection(workbook, row1, row2, columns, sheets, a.protection, 0);
    if (a.wrap) set_range_wrap(workbook, row1, row2, columns, sheets, a.wrap, 0);
    if (a.underline) set_range_underline(workbook, row1, row2, columns, sheets, a.underline, 0);
    if (a.strikethrough) set_range_strikethrough(workbook, row1, row2, columns, sheets, a.strikethrough, 0);
    if (a.vertical_justification)
        set_range_vertical_justification(workbook, row1, row2, columns, sheets, a.vertical_justification, 0);
    if (a.orientation) set_range_orientation(workbook, row1, row2, columns, sheets, a.orientation, 0);
    if (a.format) set_range_format(workbook, row1, row2, columns, sheets, a.format, a.places, 0);
    if (a.pattern_color || a.pattern)
        set_range_pattern(workbook, row1, row2, columns, sheets, a.pattern_color, a.pattern, 0);
    if (a.top_border_color || a.top_border_style)
        set_range_top_border(workbook, row1, row2, columns, sheets, a.top_border_color, a.top_border_style, 0);
    if (a.left_border_color || a.left_border_style)
        set_range_left_border(workbook, row1, row2, columns, sheets, a.left_border_color, a.left_border_style, 0);
    if (a.right_border_color || a.right_border_style)
        set_range_right_border(workbook, row1, row2, columns, sheets, a.right_border_color, a.right_border_style, 0);
    if (a.bottom_border_color || a.bottom_border_style)
        set_range_bottom_border(workbook, row1, row2, columns, sheets, a.bottom_border_color, a.bottom_border_style,
                                0);
}

const char* record_name(int id) {
    switch (id & 0xFF) {
        case 0x00: return "DIMENSIONS";
        case 0x01: return "Blank";
        case 0x03: return "IEEE";
        case 0x04: return "Label";
        case 0x05: return "BOOLERR";
        case 0x06: return "Formu";
        case 0x07: return "STRING";
        case 0x08: return "ROW";
        case 0x09: return "BOF";
        case 0x0A: return "EOF";
        case 0x0B: return "INDEX";
        case 0x0C: return "CALCCOUNT";
        case 0x0D: return "CALCMODE";
        case 0x0F: return "REFMODE";
        case 0x12: return "PROTECT";
        case 0x16: return "EXTCOUNT";
        case 0x17: return "EXTSHEET";
        case 0x18: return "NAME";
        case 0x19: return "WINDOWPROTECT";
        case 0x1C: return "NOTE";
        case 0x1D: return "SELECTION";
        case 0x1E: return "FORMAT";
        case 0x22: return "DATEMODE";
        case 0x23: return "EXTERNNAME";
        case 0x2B: return "PRINTGRID";
        case 0x2F: return "FILEPASS";
        case 0x31: return "FONT";
        case 0x3D: return "WINDOW1";
        case 0x3E: return "WINDOW2";
        case 0x40: return "BACKUP";
        case 0x41: return "PANE";
        case 0x42: return "CODEPAGE";
        case 0x43: return "XF";
        case 0x55: return "DEFCOLWIDTH";
        case 0x56: return "BUILTINFMTCOUNT";
        case 0x59: return "XCT";
        case 0x5A: return "CRN";
        case 0x5C: return "WRITEACCESS";
        case 0x5D: return "OBJ";
        case 0x5E: return "UNCALCED";
        case 0x7D: return "COLINFO";
        case 0x7E: return "Rknum";
        case 0x85: return "BOUNDSHEET";
        case 0x93: return "STYLE";
        case 0x99: return "STANDARDWIDTH";
        case 0xAB: return "GCW";
        case 0xBC: return "SHRFMLA";
        case 0xBD: return "MULRK";
        case 0xBE: return "MULBLANK";
        case 0xE0: return "XF";
        default: return "UNK";
    }
}

void Reader::run() {
    while (!stop) {
        if (!next_record()) {
            if (expect_worksheet) {
                read_in_order();
                continue;
            }
            fail(XLS_READING_RECORD);
            break;
        }
        const char* name = record_name(id);
        trace_record_name(last_record_position(file), name);
        if (std::strcmp(name, "UNK") == 0) trace_text(1, "(%X)", id);
        trace_record_bytes(last_record_position(file), buffer, length + 4);
        if (expect_worksheet) {
            // The position a BOUNDSHEET gave must start a worksheet; where
            // it does not, the worksheets are taken in their order.
            expect_worksheet = false;
            if ((id & 0xFF) != 0x09 || length < 4 || read_u16_le(body + 2) != 16) {
                read_in_order();
                continue;
            }
        }
        record();
    }
}

void Reader::read_in_order() {
    expect_worksheet = false;
    in_order = true;
    passed = 0;
    seek_compound(file, after_globals, 0);
    trace_text(1, "\nsheet position missed: worksheets in order");
}

void Reader::record() {
    // BIFF3 to BIFF5 give their records the high id byte 0, 2, 4 or 8;
    // others (0x013D, ...) only share the low byte.
    const int high = id >> 8;
    if (high != 0 && high != 2 && high != 4 && high != 8) return;
    switch (id & 0xFF) {
        case 0x09: bof(); break;
        case 0x0A: eof(); break;
        case 0x01: case 0x03: case 0x04: case 0x05: case 0x06: case 0x7E: cell(); break;
        case 0x07: string_record(); break;
        case 0x08: row_record(); break;
        case 0x18: name(); break;
        case 0x1C: {
            if (!need(6) || sheet == 0) break;
            const unsigned row = u16(0), column = u16(2), count = u16(4);
            if (row > LAST_ROW || column > LAST_COLUMN || count < 1 || count > 2048) break;
            // A longer note goes on in records that are not joined.
            size_t take = std::min<size_t>(count, static_cast<size_t>(length - 6));
            const std::string text = biff_text(reinterpret_cast<const char*>(body + 6), take);
            set_note(workbook, sheet, static_cast<int>(row) + 1, static_cast<int>(column), text.c_str(), 1);
            break;
        }
        case 0x1D:
            if (!need(5)) break;
            if (first_sheet()) {
                view->cursor_row = std::min<int>(u16(1) + 1, MAX_ROWS);
                view->cursor_column = std::min<int>(u16(3), LAST_COLUMN);
            }
            break;
        case 0x1E: format(); break;
        case 0x22:
            if (need(2)) date1904 = u16(0) == 1;
            break;
        case 0x23: {
            const int at = version >= 1280 ? 6 : 2;
            if (!need(at + 1) || !need(at + 1 + body[at])) break;
            biff_external_names().push_back(biff_text(reinterpret_cast<const char*>(body + at + 1), body[at]));
            break;
        }
        case 0x42:
            // The code page of the texts that follow.
            if (need(2)) set_biff_codepage(static_cast<int>(u16(0)));
            break;
        case 0x2F: fail(XLS_FILE_ENCRYPTED); break;
        case 0x31: font(); break;
        case 0x3D:
            if (!need(8)) break;
            window_width = static_cast<int>(u16(4));
            window_height = static_cast<int>(u16(6));
            break;
        case 0x3E: window2(); break;
        case 0x41: pane(); break;
        case 0x43:
        case 0xE0: xf(); break;
        case 0x55:
            if (!need(2)) break;
            // A width of 0 would divide the view's width by zero.
            if (u16(0) > 0 && u16(0) < 500) {
                default_width = static_cast<int>(u16(0));
                set_default_column_width(workbook, width_for(default_width));
            }
            break;
        case 0x5D:
            if (!need(6)) break;
            if (u16(4) == 5 && substream == 16) skip_to_eof();
            break;
        case 0x7D: column_info(); break;
        case 0x85: boundsheet(); break;
        case 0x93:
            if (length >= 2 && (u16(0) & 0x8000) && length >= 3) trace_text(1, " %s", builtin_style_name(body[2]));
            break;
        case 0xBC: shared_formula(); break;
        case 0xBD: mulrk(); break;
        case 0xBE: mulblank(); break;
        default: break;
    }
}

void Reader::skip_to_eof() {
    while (!stop) {
        if (!next_record()) {
            fail(XLS_READING_RECORD);
            return;
        }
        if (id == 0x000A) return;
    }
}

// Up to the EOF that ends the substream whose BOF was read, past the
// substreams inside it (a worksheet's charts) whole.
void Reader::skip_substream() {
    int depth = 0;
    while (!stop) {
        if (!next_record()) {
            fail(XLS_READING_RECORD);
            return;
        }
        const int high = id >> 8;
        if ((id & 0xFF) == 0x09 && (high == 0 || high == 2 || high == 4 || high == 8)) ++depth;
        if (id == 0x000A && depth-- == 0) return;
    }
}

void Reader::bof() {
    const int high = id >> 8;
    int v;
    switch (high) {
        case 0x00: v = 512; break;
        case 0x02: v = 768; break;
        case 0x04: v = 1024; break;
        case 0x08:
            if (!need(2)) return;
            v = static_cast<int>(u16(0));
            if (v == 1536 && !first_bof) v = 1280;
            break;
        default: v = 0; break;
    }
    first_bof = false;
    if (v < 768 || v > 1280) {
        fail(XLS_UNKNOWN_EXCEL_FORMAT);
        return;
    }
    version = v;
    if (version == 1280 && biff_formats().empty()) load_builtin_formats();
    if (!need(4)) return;
    const int type = static_cast<int>(u16(2));
    if (type == 16) {
        Workbook* book = workbook_by_number(workbook);
        if (choice ? read >= 1 : (loadable && read >= loadable)) {
            // A worksheet beyond those read (more than the sheets allow).
            skip_to_eof();
            return;
        }
        if (in_order && ++passed < choice) {
            // A worksheet before the chosen one, with the charts it holds.
            skip_substream();
            return;
        }
        substream = 16;
        sheet = choice ? 1 : sheet + 1;
        ++read;
        if (book && sheet > book->sheet_count) {
            if (sheet > book->max_sheets) {
                sheets_exceeded = true;
                fail(MAX_SHEETS_ERROR);
                return;
            }
            ensure_sheet_count(workbook, sheet);
        }
        shared.clear();
        pending.set = false;
    } else if (type == 5) {
        substream = 5;
    } else {
        skip_to_eof();
    }
}

void Reader::eof() {
    if (substream == 5) define_waiting_names();
    if (worksheets > 0) {
        if (choice == 0) {
            if (read < loadable) return;
        } else if (read == 0) {
            // The BOUNDSHEET position is sought once, from the end of the
            // globals; one that is none (0) or past the stream gives way to
            // the worksheets in their order, as one that starts no
            // worksheet does (run).
            if (sought) return;
            sought = true;
            after_globals = seek_compound(file, 0, 1);
            if (chosen_bof > 0 && seek_compound(file, chosen_bof, 0) == chosen_bof) expect_worksheet = true;
            else read_in_order();
            return;
        }
    }
    stop = true;
}

void Reader::cell() {
    if (!need(6)) return;
    const unsigned row = u16(0), column = u16(2);
    const int xf = static_cast<int>(u16(4));
    if (row > LAST_ROW || column > LAST_COLUMN || sheet == 0) return;
    set_biff_current_cell(static_cast<int>(row) + 1, static_cast<int>(column));
    trace_xf_use(xf);
    // An XF beyond the table gives the default attributes; the value stays.
    CellAttributes attributes;
    xf_to_attributes(xf, &attributes);
    const int r = static_cast<int>(row) + 1, c = static_cast<int>(column);
    switch (id & 0xFF) {
        case 0x01: apply_attributes_to_range(workbook, sheet, r, r, c, c, attributes); break;
        case 0x03:
            if (need(14)) store_number(r, c, read_double_le(body + 6), attributes);
            break;
        case 0x7E:
            if (need(10)) store_number(r, c, decode_rk_number(body + 6), attributes);
            break;
        case 0x04: label(r, c, &attributes, xf); break;
        case 0x05: {
            if (!need(8)) return;
            const char* text = body[7] ? biff_error_text(body[6]) : message_text(body[6] ? TRUE_MSG : FALSE_MSG);
            if (!body[7]) number_texts = true;
            set_cell_text(workbook, sheet, r, c, text, &attributes);
            break;
        }
        case 0x06: formula(r, c, attributes); break;
        default: break;
    }
}

// A number of a file in the 1904 date system under a date format (or a
// time format, with a date part) is the same calendar day in the program's
// days, which start four years and a day earlier; any other number stays.
double Reader::day_number(double value, const CellAttributes& attributes) const {
    if (!date1904) return value;
    int format = attributes.format, places = 0;
    if (format == NUMBER_FORMAT_DEFAULT) default_format(workbook, &format, &places);
    if (is_date_format(format) || (is_time_format(format) && value >= 1)) return value + DAYS_1900_TO_1904;
    return value;
}

// A number cell; a value that is not finite cannot be one: the cell gets
// Excel's text of the error (#NUM!), and the report names it.
void Reader::store_number(int row, int column, double value, const CellAttributes& attributes) {
    if (!std::isfinite(value)) {
        set_biff_current_cell(row, column);
        report_cell_warning(FN_ERR_IEEE_INF_NAN);
        note_cell(row, column, changed_reason(OPEN_VALUE_NOT_KEPT, message_text(FN_ERR_IEEE_INF_NAN)));
        set_cell_text(workbook, sheet, row, column, biff_error_text(36), &attributes);
        return;
    }
    set_cell_number(workbook, sheet, row, column, day_number(value, attributes), &attributes);
}

void Reader::label(int row, int column, CellAttributes* attributes, int xf) {
    if (!need(8)) return;
    const unsigned count = u16(6);
    if (!need(8 + static_cast<long>(count))) return;
    const std::string read = biff_text(reinterpret_cast<const char*>(body + 8), count);
    std::string text = escape_label_text(read.data(), read.size());
    const std::vector<BiffXfEntry>& xfs = biff_xfs();
    const BiffXfEntry* entry = xf >= 0 && xf < static_cast<int>(xfs.size()) ? &xfs[xf] : nullptr;
    if (entry && entry->horizontal == 4) {
        set_repeat_text_cell(workbook, sheet, row, column, text.c_str(), attributes);
        return;
    }
    if (entry && (entry->align_word & 0x0008)) {
        attributes->wrap = 2;
    } else {
        // A label with the label-prefix bit stays a label ('123).
        double number;
        const bool prefixed = entry && (entry->type_word & 0x0008);
        if (!prefixed && label_reads_as_number(text.c_str(), &number)) {
            if (std::isfinite(number)) {
                attributes->justification = 1;
                if (set_cell_number(workbook, sheet, row, column, day_number(number, *attributes), attributes))
                    file_cells.add_number_label(sheet, row, column);
                return;
            }
            // A number past the largest stays the text it is.
            set_biff_current_cell(row, column);
            report_cell_warning(FN_ERR_IEEE_INF_NAN);
        }
        if (entry && entry->horizontal >= 1 && entry->horizontal <= 3) {
            static const int justification[4] = {0, 1, 3, 2};
            attributes->justification = justification[entry->horizontal];
        }
    }
    note_text(text.c_str());
    set_cell_text(workbook, sheet, row, column, text.c_str(), attributes);
}

// The value Excel computed for an undecodable formula, exactly: a number,
// or the text, boolean or error that the bytes FF FF at 6-7 announce (a
// text comes in the STRING record that follows).
void Reader::store_result(int row, int column, const CellAttributes& attributes, const uint8_t* result) {
    if (result[6] != 0xFF || result[7] != 0xFF) {
        store_number(row, column, read_double_le(result), attributes);
        return;
    }
    switch (result[0]) {
        case 0:
            set_cell_text(workbook, sheet, row, column, "", &attributes);
            waiting_text.set = true;
            waiting_text.row = row;
            waiting_text.column = column;
            waiting_text.sheet = sheet;
            waiting_text.attributes = attributes;
            break;
        case 1:
            number_texts = true;
            set_cell_text(workbook, sheet, row, column, message_text(result[2] ? TRUE_MSG : FALSE_MSG), &attributes);
            break;
        case 2: set_cell_text(workbook, sheet, row, column, biff_error_text(result[2]), &attributes); break;
        default: set_cell_text(workbook, sheet, row, column, "", &attributes); break;
    }
}

void Reader::string_record() {
    // A formula's text that spells a number (whatever formula it is).
    if (!number_texts && length >= 2) {
        const long end = std::min<long>(length, 2 + static_cast<long>(u16(0)));
        for (long i = 2; i < end && !number_texts; ++i) number_texts = body[i] >= '0' && body[i] <= '9';
    }
    const long result = text_result;
    text_result = -1;
    if (!waiting_text.set && result < 0) return;
    const bool waiting = waiting_text.set;
    waiting_text.set = false;
    if (!need(2)) return;
    // A text longer than the record goes on in CONTINUE records, which
    // are not joined: the formula's text is not known then.
    if (length < 2 + static_cast<long>(u16(0))) return;
    const std::string read = biff_text(reinterpret_cast<const char*>(body + 2), u16(0));
    const std::string text = escape_label_text(read.data(), read.size());
    if (result >= 0) formulas.hold_value_text(static_cast<size_t>(result), text);
    if (waiting && waiting_text.sheet == sheet)
        set_cell_text(workbook, sheet, waiting_text.row, waiting_text.column, text.c_str(), &waiting_text.attributes);
}

void Reader::store_formula(int row, int column, const CellAttributes& attributes, const uint8_t* result,
                           const uint8_t* tokens, size_t count, int base_row, int base_column) {
    set_biff_current_cell(row, column);
    std::string text;
    BiffFormulaMeaning meaning;
    formula_row = row;
    formula_column = column;
    meaning.look_holds = look_holds_now;
    meaning.caller = this;
    if (!biff_formula_text(workbook, version, base_row, base_column, tokens, count, &text, &meaning)) {
        note_cell(row, column, changed_reason(OPEN_FORMULA_AS_VALUE, meaning.computed_otherwise));
        store_result(row, column, attributes, result);
        return;
    }
    // A number the file computed counts as current; a text, boolean or
    // error result (FF FF at 6-7), or no finite number, is computed again.
    const bool number = !(result[6] == 0xFF && result[7] == 0xFF) && std::isfinite(read_double_le(result));
    std::string formula = "=" + text;
    if (!number) results_to_compute = true;
    CellValue known = {};
    known.form = VALUE_NUMBER;
    known.number = number ? day_number(read_double_le(result), attributes) : 0.0;
    if (!set_cell_formula(workbook, sheet, row, column, sheet, formula.c_str(), &attributes, number ? &known : nullptr)) {
        note_formula_kept_as_text(workbook, sheet, row, column, formula, several_sheets());
        CellAttributes left = attributes;
        left.justification = 1;
        set_cell_text(workbook, sheet, row, column, formula.c_str(), &left);
        return;
    }
    note_uninstalled_function(workbook, sheet, row, column, several_sheets());
    note_formula(row, column, std::move(formula), meaning, result, attributes);
}

// The check of the values of the formula of the note at the index of
// formulas, its calls' checks in turn (with the cells as the reader stored
// them and the value the file holds for the formula, which the notes hold
// once the file is read).
LotusReadNotes::ValuesCheck Reader::values_check(int at_sheet, int row, int column, std::vector<ExcelCallCheck> checks,
                                                 size_t index) {
    const int book = workbook;
    const ExcelFileCells* cells = &file_cells;
    const LotusReadNotes* notes = &formulas;
    return [book, at_sheet, row, column, cells, notes, index, checks = std::move(checks)](std::string* text) {
        const LotusReadNotes::Note& noted = notes->notes()[index];
        const LotusReadNotes::OwnSyntax* own = notes->own_syntax(noted);
        ExcelFileValue file;
        if (own && own->value_error) {
            file.kind = ExcelFileValue::Kind::ERROR;
        } else if (noted.flags & LotusReadNotes::VALUE_KNOWN) {
            file.kind = ExcelFileValue::Kind::NUMBER;
            file.number = noted.value;
        } else if (own && own->text_known) {
            file.kind = ExcelFileValue::Kind::TEXT;
            file.text = own->value_text;
        }
        for (const ExcelCallCheck& check : checks) {
            const std::string failed = settle_excel_check(book, at_sheet, row, column, check, *cells, file, text);
            if (!failed.empty()) return failed;
        }
        return std::string();
    };
}

// Notes a formula stored, with what the file holds for its value when its
// operators or calls are settled by their operands' values
// (settle_lotus_formulas). A formula whose checks look at cells only, and
// whose value the file holds as no text, waits for the look at its cells
// (settle_looked_formulas).
void Reader::note_formula(int row, int column, std::string formula, BiffFormulaMeaning& meaning,
                          const uint8_t* result, const CellAttributes& attributes) {
    // A formula noted before at the cell is one another record replaced.
    const uint64_t place = (static_cast<uint64_t>(sheet) << 40) | (static_cast<uint64_t>(row) << 16) |
                           static_cast<uint64_t>(column);
    if (!formula_places.empty()) {
        const auto noted = formula_places.find(place);
        if (noted != formula_places.end()) {
            formulas.drop(noted->second);
            formula_places.erase(noted);
        }
    }
    noted_places.push_back(place);
    if (!meaning.operators_to_judge && meaning.checks.empty()) return;
    const bool number = result[6] != 0xFF || result[7] != 0xFF;
    // A number past the largest (a peer's infinity) is kept as Excel's
    // #NUM!, as a text.
    const bool infinite = number && !std::isfinite(read_double_le(result));
    const bool text_value = (!number && result[0] == 0) || infinite;
    const bool cells_only = std::all_of(meaning.checks.begin(), meaning.checks.end(), [](const ExcelCallCheck& c) {
        return c.cells.named && c.kind != ExcelValueCheck::SAME && c.kind != ExcelValueCheck::LOGIC;
    });
    if (!meaning.operators_to_judge && !text_value && cells_only) {
        LookedFormula f;
        f.sheet = sheet;
        f.row = row;
        f.column = column;
        f.text = std::move(formula);
        f.checks = std::move(meaning.checks);
        if (number) {
            f.value = day_number(read_double_le(result), attributes);
            f.value_known = std::isfinite(f.value);
        } else if (result[0] == 1) {
            f.value = result[2] ? 1 : 0;
            f.value_known = true;
        } else if (result[0] == 2) {
            f.error = biff_error_text(result[2]);
        }
        f.noted = noted_places.size() - 1;
        looked.push_back(std::move(f));
        return;
    }
    double value = 0;
    bool value_known = false, text_known = false, error = false, text_follows = false;
    std::string value_text;
    if (infinite) {
        value_text = biff_error_text(36);
        text_known = true;
    } else if (number) {
        value = day_number(read_double_le(result), attributes);
        value_known = std::isfinite(value);
    } else if (result[0] == 1) {
        // A truth value: the program's 1 and 0.
        value = result[2] ? 1 : 0;
        value_known = true;
    } else if (result[0] == 2) {
        value_text = biff_error_text(result[2]);
        text_known = error = true;
    } else if (result[0] == 0) {
        text_follows = true;
    } else {
        text_known = true;
    }
    const size_t index = formulas.notes().size();
    LotusReadNotes::ValuesCheck check;
    if (!meaning.checks.empty()) check = values_check(sheet, row, column, std::move(meaning.checks), index);
    formulas.note_own_syntax(sheet, row, column, formula, value_known ? &value : nullptr, meaning.operators_to_judge,
                             std::move(check));
    // A text result comes in the STRING record that follows.
    if (text_follows) text_result = static_cast<long>(index);
    if (text_known) formulas.hold_value_text(index, value_text, error);
    formula_places[place] = index;
}

// The formulas whose checks look at cells: those whose look holds at every
// check stand as read; the others are noted with the rest.
void Reader::settle_looked_formulas() {
    // Of each place, the last formula noted there (made at the first
    // formula whose look does not hold).
    std::unordered_map<uint64_t, size_t> last;
    for (LookedFormula& f : looked) {
        bool settle = false;
        for (const ExcelCallCheck& check : f.checks)
            if (excel_look_at_cells(workbook, f.sheet, check, file_cells) != ExcelLook::HOLDS) {
                settle = true;
                break;
            }
        if (!settle) continue;
        if (last.empty())
            for (size_t i = 0; i < noted_places.size(); ++i) last[noted_places[i]] = i;
        if (last[noted_places[f.noted]] != f.noted) continue;
        const size_t index = formulas.notes().size();
        formulas.note_own_syntax(f.sheet, f.row, f.column, f.text, f.value_known ? &f.value : nullptr, false,
                                 values_check(f.sheet, f.row, f.column, std::move(f.checks), index));
        if (!f.error.empty()) formulas.hold_value_text(index, f.error, true);
    }
    looked.clear();
}

void Reader::formula(int row, int column, const CellAttributes& attributes) {
    const int head = version >= 1280 ? 22 : 18;
    if (!need(head)) return;
    waiting_text.set = false;
    text_result = -1;
    const uint8_t* result = body + 6;
    const unsigned count = u16(head - 2);
    if (!need(head + static_cast<long>(count))) return;
    const uint8_t* tokens = body + head;
    if (version >= 1280 && (u16(14) & 0x0008) && count >= 5 && tokens[0] == 0x01) {
        if (pending.set) {
            fail(XLS_UNDEFINED_REFERENCE);
            return;
        }
        const int first_row = static_cast<int>(read_u16_le(tokens + 1)) + 1;
        const int first_column = static_cast<int>(read_u16_le(tokens + 3));
        if (first_row == row && first_column == column) {
            // The SHRFMLA record that follows brings the tokens.
            pending.set = true;
            pending.row = row;
            pending.column = column;
            pending.sheet = sheet;
            pending.attributes = attributes;
            std::memcpy(pending.result, result, sizeof pending.result);
            return;
        }
        // The stored shared formulas that end above the first cell are done.
        for (size_t i = shared.size(); i-- > 0;)
            if (shared[i].last_row < first_row) shared.erase(shared.begin() + static_cast<long>(i));
        const SharedFormula* found = nullptr;
        for (size_t i = shared.size(); i-- > 0;) {
            if (shared[i].first_row == first_row && shared[i].first_column == first_column) {
                found = &shared[i];
                break;
            }
        }
        if (!found || row < found->first_row || row > found->last_row || column < found->first_column ||
            column > found->last_column) {
            fail(XLS_UNDEFINED_REFERENCE);
            return;
        }
        store_formula(row, column, attributes, result, found->tokens.data(), found->tokens.size(), row, column);
        return;
    }
    store_formula(row, column, attributes, result, tokens, count, 0, 0);
}

void Reader::shared_formula() {
    if (!need(10)) return;
    SharedFormula formula;
    formula.first_row = static_cast<int>(u16(0)) + 1;
    formula.last_row = static_cast<int>(u16(2)) + 1;
    formula.first_column = body[4];
    formula.last_column = body[5];
    const unsigned count = u16(8);
    if (!need(10 + static_cast<long>(count))) return;
    formula.tokens.assign(body + 10, body + 10 + count);
    shared.push_back(formula);
    if (!pending.set) {
        fail(XLS_MULTIPLY_DEFINED);
        return;
    }
    const SharedFormula& f = shared.back();
    if (pending.row < f.first_row || pending.row > f.last_row || pending.column < f.first_column ||
        pending.column > f.last_column)
        return;
    if (pending.row != f.first_row || pending.column != f.first_column) {
        fail(XLS_UNDEFINED_REFERENCE);
        return;
    }
    pending.set = false;
    store_formula(pending.row, pending.column, pending.attributes, pending.result, f.tokens.data(), f.tokens.size(),
                  pending.row, pending.column);
}

void Reader::name() {
    const int at = version >= 1280 ? 14 : 6;
    if (!need(at)) return;
    const int name_length = body[3];
    const long definition_length = u16(4);
    if (!need(at + name_length + definition_length)) return;
    const std::string text = biff_text(reinterpret_cast<const char*>(body + at), name_length);
    // Every NAME takes a slot: formulas name them by position.
    biff_defined_names().push_back(text);
    if (u16(0) != 0 || text.empty() || definition_length == 0) return;
    define_name(text, body + at + name_length, definition_length, true);
}

void Reader::define_waiting_names() {
    for (const auto& waiting : names_3d)
        define_name(waiting.first, waiting.second.data(), static_cast<long>(waiting.second.size()), false);
    names_3d.clear();
}

void Reader::define_name(const std::string& text, const uint8_t* t, long definition_length, bool later) {
    const int raw = t[0];
    const int id = (raw & 0x40 ? raw | 0x20 : raw) & 0x3F;
    int first_sheet = sheet ? sheet : 1, last_sheet = first_sheet;
    const uint8_t* cell = t + 1;
    long size;
    bool area;
    switch (id) {
        case 0x24: case 0x2C: size = 4; area = false; break;
        case 0x25: case 0x2D: size = 7; area = true; break;
        case 0x3A: case 0x3B: {
            size = id == 0x3A ? 18 : 21;
            area = id == 0x3B;
            if (definition_length < size || !(read_u16_le(t + 1) & 0x8000)) return;
            if (later && substream != 16) {
                names_3d.emplace_back(text, std::vector<uint8_t>(t, t + definition_length));
                return;
            }
            const std::vector<int>& map = biff_sheet_map();
            const unsigned first = read_u16_le(t + 11), last = read_u16_le(t + 13);
            if (first >= map.size() || last >= map.size() || map[first] <= 0 || map[last] <= 0) return;
            first_sheet = map[first];
            last_sheet = map[last];
            cell = t + 15;
            break;
        }
        default: return;
    }
    // Only a definition that is that one reference names a range.
    if (definition_length != size) return;
    const unsigned word1 = read_u16_le(cell);
    const unsigned word2 = area ? read_u16_le(cell + 2) : word1;
    const int column1 = area ? cell[4] : cell[2];
    const int column2 = area ? cell[5] : column1;
    int flags = 0;
    if (!(word1 & 0x4000)) flags |= MAKE_COL1_ABS;
    if (!(word1 & 0x8000)) flags |= MAKE_ROW1_ABS;
    if (!(word2 & 0x4000)) flags |= MAKE_COL2_ABS;
    if (!(word2 & 0x8000)) flags |= MAKE_ROW2_ABS;
    RangeRef range;
    const int row1 = static_cast<int>(word1 & 0x3FFF) + 1, row2 = static_cast<int>(word2 & 0x3FFF) + 1;
    if (!area && first_sheet == last_sheet)
        make_cell_range(&range, first_sheet, row1, column1, flags);
    else
        make_range(&range, first_sheet, row1, column1, last_sheet, row2, column2, flags);
    if (range_is_valid(range)) define_range_name(workbook, text.c_str(), range);
}

void Reader::font() {
    BiffFontEntry entry = {};
    int name_at;
    if (version >= 1280) {
        if (!need(15)) return;
        entry.height = static_cast<int>(u16(0));
        entry.flags = static_cast<int>(u16(2));
        entry.colour = static_cast<int>(u16(4));
        entry.weight = static_cast<int>(u16(6));
        entry.escapement = static_cast<int>(u16(8));
        entry.underline = body[10];
        entry.family = body[11];
        entry.charset = body[12];
        name_at = 14;
    } else {
        if (!need(7)) return;
        entry.height = static_cast<int>(u16(0));
        const int attributes = body[2];
        entry.flags = (attributes & 0x02) | (attributes & 0x08);
        entry.weight = (attributes & 0x01) ? 700 : 400;
        entry.underline = (attributes & 0x04) ? 1 : 0;
        entry.colour = static_cast<int>(u16(4));
        name_at = 6;
    }
    const int count = body[name_at];
    if (!need(name_at + 1 + count)) return;
    std::snprintf(entry.name, sizeof entry.name, "%.*s", std::min(count, 19),
                  reinterpret_cast<const char*>(body + name_at + 1));
    biff_fonts().push_back(entry);
    trace_text(11, "\nAdd fontab[%d]", static_cast<int>(biff_fonts().size()) - 1);
}

void Reader::format() {
    if (version < 1024) {
        if (!need(1) || !need(1 + body[0])) return;
        store_biff_format(0, reinterpret_cast<const char*>(body + 1), body[0], 0);
        return;
    }
    if (!need(3) || !need(3 + body[2])) return;
    store_biff_format(static_cast<int>(u16(0)), reinterpret_cast<const char*>(body + 3), body[2], by_number());
}

void Reader::xf() {
    BiffXfEntry entry = {};
    if ((id & 0xFF) == 0xE0) {
        if (!need(16)) return;
        entry.font = static_cast<int>(u16(0));
        entry.format = static_cast<int>(u16(2));
        entry.type_word = static_cast<int>(u16(4));
        const unsigned align = u16(6);
        entry.align_word = static_cast<int>((align & 0x000F) | (align & 0x0030) | (((align >> 8) & 3) << 6) |
                                            (align & 0xFC00));
        const unsigned colours = u16(8), fill = u16(10), borders = u16(12), sides = u16(14);
        entry.pattern_colour = static_cast<int>(colours & 0x7F);
        entry.background_colour = static_cast<int>((colours >> 7) & 0x7F);
        entry.fill = static_cast<int>(fill & 0x3F);
        entry.bottom_style = static_cast<int>((fill >> 6) & 7);
        entry.bottom_colour = static_cast<int>((fill >> 9) & 0x7F);
        entry.top_style = static_cast<int>(borders & 7);
        entry.left_style = static_cast<int>((borders >> 3) & 7);
        entry.right_style = static_cast<int>((borders >> 6) & 7);
        entry.top_colour = static_cast<int>((borders >> 9) & 0x7F);
        entry.left_colour = static_cast<int>(sides & 0x7F);
        entry.right_colour = static_cast<int>((sides >> 7) & 0x7F);
    } else {
        if (!need(12)) return;
        entry.font = body[0];
        entry.format = body[1];
        const unsigned type = u16(2), align = u16(4);
        if (version < 1024) {
            entry.type_word = static_cast<int>((type & 0x0007) | (align & 0xFFF0));
            entry.align_word = static_cast<int>((align & 0x000F) | (type & 0xFC00));
        } else {
            entry.type_word = static_cast<int>(type);
            entry.align_word = static_cast<int>(align);
        }
        const unsigned fill = u16(6), top_left = u16(8), bottom_right = u16(10);
        entry.fill = static_cast<int>(fill & 0x3F);
        entry.pattern_colour = static_cast<int>((fill >> 6) & 0x1F);
        entry.background_colour = static_cast<int>((fill >> 11) & 0x1F);
        entry.top_style = static_cast<int>(top_left & 7);
        entry.top_colour = static_cast<int>((top_left >> 3) & 0x1F);
        entry.left_style = static_cast<int>((top_left >> 8) & 7);
        entry.left_colour = static_cast<int>((top_left >> 11) & 0x1F);
        entry.bottom_style = static_cast<int>(bottom_right & 7);
        entry.bottom_colour = static_cast<int>((bottom_right >> 3) & 0x1F);
        entry.right_style = static_cast<int>((bottom_right >> 8) & 7);
        entry.right_colour = static_cast<int>((bottom_right >> 11) & 0x1F);
    }
    entry.horizontal = entry.align_word & 7;
    entry.vertical = (entry.align_word >> 4) & 3;
    entry.orientation = (entry.align_word >> 6) & 3;
    biff_xfs().push_back(entry);
    const int n = static_cast<int>(biff_xfs().size()) - 1;
    classify_xf(n, by_number());
    trace_text(11, "\nAdd xftab[%d]=%d=%s %d", n, entry.format, format_code_name(biff_xfs()[n].format_code),
               entry.font);
}

void Reader::boundsheet() {
    if (!need(7) || !need(7 + body[6])) return;
    std::vector<int>& map = biff_sheet_map();
    if ((body[5] & 0x0F) != 0) {
        map.push_back(0);
        return;
    }
    ++worksheets;
    const std::string text = biff_text(reinterpret_cast<const char*>(body + 7), body[6]);
    int target;
    if (choice == 0) {
        target = worksheets;
    } else if (worksheets == choice) {
        target = 1;
        chosen_bof = static_cast<long>(read_u32_le(body));
    } else {
        target = -1;
    }
    Workbook* book = workbook_by_number(workbook);
    if (book && target > book->max_sheets) {
        // The worksheets that fit are still read; the rest are left out.
        if (!sheets_exceeded) report_biff_message(MAX_SHEETS_ERROR);
        sheets_exceeded = true;
        map.push_back(-1);
        return;
    }
    map.push_back(target);
    if (target > 0) {
        loadable = std::max(loadable, target);
        ensure_sheet_count(workbook, target);
        set_sheet_name(workbook, target, text.c_str());
    }
}

void Reader::row_record() {
    if (!need(14) || sheet == 0) return;
    const unsigned row = u16(0);
    if (row > LAST_ROW) return;
    set_row_height(workbook, sheet, static_cast<int>(row) + 1, static_cast<int>((u16(6) / 2) & 0x3FFF));
    if (u16(12) & 0x20) hide_rows(workbook, sheet, static_cast<int>(row) + 1, static_cast<int>(row) + 1, nullptr, nullptr);
}

void Reader::column_info() {
    if (!need(10) || sheet == 0) return;
    const int first = static_cast<int>(u16(0));
    const int last = std::min<int>(static_cast<int>(u16(2)), LAST_COLUMN);
    if (first > last) return;
    const int width = width_for(static_cast<int>(u16(4) / 256));
    for (int column = first; column <= last; ++column) set_column_width(workbook, sheet, column, width);
    if (u16(8) & 1) hide_columns(workbook, sheet, first, last, nullptr, nullptr);
}

void Reader::window2() {
    if (!need(6)) return;
    const unsigned options = u16(0);
    frozen = (options & 0x0008) != 0;
    if (!first_sheet()) return;
    set_grid_display(workbook, (options & 0x0002) ? 1 : 0);
    const int top = std::min<int>(static_cast<int>(u16(2)) + 1, MAX_ROWS);
    const int left = std::min<int>(static_cast<int>(u16(4)), LAST_COLUMN);
    view->first_row = top;
    view->first_column = left;
    // Some writers leave WINDOW1's size at 0: such a view spans 15 rows by
    // 10 columns, as a view from a PANE record does, not a single cell.
    view->last_row = window_height > 0
                         ? std::min(MAX_ROWS, std::max(top, top + (window_height - 700) / 360 - 1))
                         : std::min(MAX_ROWS, top + 14);
    view->last_column = window_width > 0
                            ? std::min(LAST_COLUMN,
                                       std::max(left, left + (window_width - 500) / (120 * default_width) - 1))
                            : std::min(LAST_COLUMN, left + 9);
    view->title_rows_first = view->title_rows_last = 0;
    view->title_columns_first = view->title_columns_last = -1;
    view->known = 1;
}

void Reader::pane() {
    if (!need(8) || sheet == 0) return;
    int columns = std::min<int>(static_cast<int>(u16(0)), LAST_COLUMN);
    int rows = std::min<int>(static_cast<int>(u16(2)), MAX_ROWS - 1);
    const int top = std::min<int>(static_cast<int>(u16(4)) + 1, MAX_ROWS);
    const int left = std::min<int>(static_cast<int>(u16(6)), LAST_COLUMN);
    if (!frozen) columns = rows = 0;
    view->panes.push_back({sheet, top, left, frozen ? 1 : 0, rows, frozen ? 0 : -1, columns - 1});
    if (!first_sheet()) return;
    if (rows) {
        view->title_rows_first = 1;
        view->title_rows_last = rows;
    }
    if (columns) {
        view->title_columns_first = 0;
        view->title_columns_last = columns - 1;
    }
    view->first_row = top;
    view->first_column = left;
    view->last_row = std::min(MAX_ROWS, top + 14);
    view->last_column = std::min(LAST_COLUMN, left + 9);
    view->known = 1;
}

void Reader::mulrk() {
    if (!need(6) || sheet == 0) return;
    const unsigned row = u16(0);
    const int first = static_cast<int>(u16(2));
    if (row > LAST_ROW) return;
    const int pairs = (length - 6) / 6;
    for (int i = 0; i < pairs && first + i <= LAST_COLUMN; ++i) {
        CellAttributes attributes;
        xf_to_attributes(static_cast<int>(read_u16_le(body + 4 + 6 * i)), &attributes);
        store_number(static_cast<int>(row) + 1, first + i, decode_rk_number(body + 6 + 6 * i), attributes);
    }
}

void Reader::mulblank() {
    if (!need(6) || sheet == 0) return;
    const unsigned row = u16(0);
    const int first = static_cast<int>(u16(2));
    if (row > LAST_ROW) return;
    const int count = std::min((length - 6) / 2, LAST_COLUMN + 1 - first);
    for (int i = 0; i < count;) {
        const unsigned xf = read_u16_le(body + 4 + 2 * i);
        int j = i + 1;
        while (j < count && read_u16_le(body + 4 + 2 * j) == xf) ++j;
        CellAttributes attributes;
        xf_to_attributes(static_cast<int>(xf), &attributes);
        apply_attributes_to_range(workbook, sheet, static_cast<int>(row) + 1, static_cast<int>(row) + 1, first + i,
                                  first + j - 1, attributes);
        i = j;
    }
}

// Lays out the spill of the cells centred across their neighbours.
void relayout_centred_cells(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    for (CellPool* pool : {&book->constant_pool, &book->formula_pool, &book->object_pool}) {
        PoolIterator iterator;
        init_pool_iterator(pool, &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator))
            if (cell_in_hash(cell) && cell_justification(cell) == 5 && cell_has_extension(cell))
                layout_cell_spill(workbook, cell);
    }
}

}  // namespace

CompoundFile* open_xls_stream(const char* path, const char* stream_name) {
    detected_biff_version = 0;
    CompoundFile* file = open_compound_stream(path, stream_name);
    if (!file) {
        // A workbook of a later version keeps its records in "Workbook".
        if (CompoundFile* later = open_compound_stream(path, "Workbook")) {
            if (compound_is_document(later)) detected_biff_version = 97;
            close_compound_file(later);
        }
        return nullptr;
    }
    uint8_t buffer[BIFF_RECORD_BUFFER];
    if (!read_biff_record(file, buffer)) {
        close_compound_file(file);
        return nullptr;
    }
    const unsigned id = read_u16_le(buffer);
    const unsigned length = read_u16_le(buffer + 2);
    const bool later = id == 0x0809 && length >= 2 && read_u16_le(buffer + 4) >= 0x0600;
    if ((id == 0x0209 || id == 0x0409 || id == 0x0809) && !later) {
        seek_compound(file, 0, 0);
        return file;
    }
    detected_biff_version = id == 0x0009 ? 2 : 97;
    close_compound_file(file);
    return nullptr;
}

void list_xls_sheet_names(const char* path, void (*callback)(void* data, const char* name), void* data) {
    CompoundFile* file = open_xls_stream(path, "Book");
    if (!file) return;
    uint8_t buffer[BIFF_RECORD_BUFFER];
    int codepage = 0;
    while (read_biff_record(file, buffer)) {
        const unsigned id = read_u16_le(buffer);
        const unsigned length = read_u16_le(buffer + 2);
        if ((id & 0xFF) == 0x0A) break;
        if ((id & 0xFF) == 0x42 && length >= 2) codepage = static_cast<int>(read_u16_le(buffer + 4));
        if ((id & 0xFF) != 0x85 || length < 7 || length < 7u + buffer[4 + 6]) continue;
        if ((buffer[4 + 5] & 0x0F) != 0) continue;
        std::string name(reinterpret_cast<const char*>(buffer + 4 + 7), buffer[4 + 6]);
        if (codepage) {
            std::string converted;
            codepage_to_charset(codepage, name, &converted);
            name = converted;
        }
        callback(data, name.c_str());
    }
    close_compound_file(file);
}

int load_xls_file(int workbook, const char* path, int sheet, XlsViewState* state, int report_workbook,
                  XlsLoadStatus* status) {
    Workbook* book = workbook_by_number(workbook);
    *status = XLS_NOT_OPENED;
    if (!book || !state) return 0;
    *state = XlsViewState();

    // 1-2.
    set_biff_direction(BIFF_READING, BIFF_FILE_EXCEL);
    begin_biff_session(workbook);
    begin_changed_cells(workbook);
    set_biff_report_workbook(report_workbook);
    init_biff_tables();
    trace_text(1, "\nXlsread\n");
    Reader reader;
    reader.workbook = workbook;
    reader.choice = sheet > 0 ? sheet : 0;
    reader.metrics_workbook = report_workbook ? report_workbook : workbook;
    reader.view = state;
    reader.file = open_xls_stream(path, "Book");
    if (!reader.file) {
        end_biff_session();
        free_biff_tables();
        return 0;
    }

    // 3.
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    update_sheet_tabs(workbook, 1, -book->sheet_count);
    const int lotus_mode = book->lotus_mode;
    const int undo_recording = book->undo_recording;
    book->lotus_mode = 1;
    book->undo_recording = 0;
    set_repaint_suppressed(workbook, 1);
    build_import_colour_map();

    // 4.
    reader.run();
    // Texts compare with their trailing blanks, as Excel compares them;
    // then the operators of the formulas read compute what they compute in
    // the file, judged by what their operands hold: as they stand when the
    // file holds the number of every formula, else again after the
    // recalculation that computes the others.
    book->compare_trailing_blanks = 1;
    reader.settle_looked_formulas();
    settle_lotus_formulas(workbook, reader.formulas, reader.results_to_compute, book->sheet_count > 1);

    // End 1-2.
    reader.shared.clear();
    leave_c_locale(workbook, &saved);
    book->lotus_mode = lotus_mode;
    book->undo_recording = undo_recording;
    update_sheet_tabs(workbook, 1, book->sheet_count);
    const int closed = close_compound_file(reader.file);

    // 3-5.
    set_repaint_suppressed(workbook, 0);
    allocate_used_colours();
    relayout_centred_cells(workbook);
    column_sizes_changed(workbook, 0);
    recalc_workbook(workbook);
    book->modified = 0;
    trace_text(1, "\nXlsread Fini\n");
    report_replaced_characters(report_workbook ? report_workbook : workbook, path, biff_replaced_characters());
    const int error = end_biff_session();
    free_biff_tables();
    *status = reader.sheets_exceeded ? XLS_SHEETS_EXCEEDED : error ? XLS_FAILED : XLS_LOADED;
    if (closed < 0) return -1;
    return error ? 0 : 1;
}

void apply_xls_view_state(int workbook, const XlsViewState* state) {
    if (!state) return;
    for (const XlsViewState::SheetPanes& p : state->panes)
        set_sheet_view_state(workbook, p.sheet, p.top_row, p.left_column, p.top_row, p.left_column,
                             p.title_rows_first, p.title_rows_last, p.title_columns_first, p.title_columns_last);
    if (state->known)
        restore_view(workbook, 0, 100, 1, state->first_row, state->first_column, state->last_row,
                     state->last_column, state->title_rows_first, state->title_rows_last,
                     state->title_columns_first, state->title_columns_last, state->cursor_row, state->cursor_column,
                     1);
}

int Xlsread(int workbook, const char* path, int sheet) {
    XlsViewState state;
    XlsLoadStatus status;
    const int result = load_xls_file(workbook, path, sheet, &state, 0, &status);
    apply_xls_view_state(workbook, &state);
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 0;
    return result;
}
