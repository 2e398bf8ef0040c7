#include "fileio/xls_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileio/biff_compiler.h"
#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/call_meaning.h"
#include "fileio/changed_cells.h"
#include "fileio/compound_file.h"
#include "fileio/file_locale.h"
#include "fileio/formula_grammar.h"
#include "fileio/formula_operands.h"
#include "fileio/safe_file.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

constexpr int BIFF4 = 1024;
constexpr int BIFF5 = 1280;
constexpr int LAST_ROW = 16384;     // the rows a BIFF4 or BIFF5 sheet holds, counted from 1
constexpr int LAST_COLUMN = 255;    // IV
constexpr int MAX_LABEL = 255;
constexpr int MAX_NOTE = 2048;      // what a NOTE record holds (and the reader takes)
constexpr int DEFAULT_CELL_XF = 15;

// Records collected in memory: the BOUNDSHEET records of a workbook name
// the stream positions of worksheets written after them.
struct Records {
    std::vector<uint8_t> bytes;

    size_t begin(unsigned id) {
        const size_t at = bytes.size();
        u16(id);
        u16(0);
        return at;
    }
    void end(size_t at) { write_u16_le(bytes.data() + at + 2, static_cast<unsigned>(bytes.size() - at - 4)); }
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void data(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // A record of a cell: id, length, row (0-based), column, XF and the
    // bytes after them, appended at once.
    void cell(unsigned id, int row, int column, int xf, const uint8_t* rest, size_t n) {
        uint8_t head[10];
        write_u16_le(head, id);
        write_u16_le(head + 2, static_cast<unsigned>(6 + n));
        write_u16_le(head + 4, static_cast<unsigned>(row - 1));
        write_u16_le(head + 6, static_cast<unsigned>(column));
        write_u16_le(head + 8, static_cast<unsigned>(xf));
        bytes.insert(bytes.end(), head, head + sizeof head);
        bytes.insert(bytes.end(), rest, rest + n);
    }
    // An empty record, or one of words.
    void record(unsigned id, std::initializer_list<unsigned> words = {}) {
        const size_t at = begin(id);
        for (unsigned w : words) u16(w);
        end(at);
    }
};

// A cell to write and its XF.
struct Placed {
    const CellRecord* cell;
    int xf;
};

struct Blank {
    int row, column, xf;
};

// One sheet of the file.
struct SheetPlan {
    int sheet = 0;  // the program's sheet
    bool has_cells = false;
    RangeRef used{};
    std::vector<Blank> blanks;
    std::vector<Placed> constants;  // numbers, texts and formulas without references, in pool order
    std::vector<Placed> formulas;
};

// The view a sheet is written with.
struct SheetViewRecords {
    int first_row = 1, first_column = 0, last_row = 15, last_column = 9;
    int cursor_row = 1, cursor_column = 0;
    int title_rows = 0, title_columns = 0;  // how many
};

struct Writer {
    int workbook = 0;
    Workbook* book = nullptr;
    int version = BIFF5;
    std::vector<SheetPlan> plans;
    std::vector<int> plan_of_sheet;  // program sheet -> plan index, -1 not written
    std::unordered_map<uint64_t, int> xf_memo;
    // The named ranges the file holds, in the workbook's order, and the NAME
    // record of each list position (0 when left out).
    std::vector<const NamedRange*> names;
    std::vector<int> name_records;
    int default_characters = 8;
    // The user's conventions while the file is written in the "C" ones and
    // Lotus mode, for formulas saved as labels.
    SavedLocale* user_locale = nullptr;
    int user_lotus_mode = 0;

    bool biff5() const { return version >= BIFF5; }

    void plan(int sheet);
    int cell_xf(const CellRecord* cell);
    void place_cells(CellPool* pool, bool formulas);
    void place_blanks(SheetPlan* plan);
    void choose_names(int sheet);
    void globals(Records* out, std::vector<size_t>* boundsheets);
    void link_table(Records* out);
    void name_records_for(Records* out);
    void tables(Records* out);
    void worksheet(std::vector<Records>* parts, const SheetPlan& plan);
    void cells(Records* out, const SheetPlan& plan);
    void formula(Records* out, const CellRecord* cell, int xf);
    std::string refusal(const CellRecord* cell) const;
    void note_cell(int sheet, int row, int column, const std::string& reason) const;
    int sheet_now = 1;  // the sheet whose records are being made
    void label(Records* out, int row, int column, int xf, const std::string& text);
    void view(Records* out, int sheet);
    void notes(Records* out, int sheet);
    std::string sheet_name(int sheet) const;
};

// The attribute bits of a cell record: the packed word without its slot,
// hash and extension bits.
uint64_t attribute_bits(const CellRecord* cell) {
    uint64_t word = 0;
    for (int i = 5; i >= 0; --i) word = word << 8 | cell->attr[i];
    return word & ((uint64_t{1} << 42) - 1) & ~(uint64_t{1} << 23) & ~(uint64_t{1} << 39);
}

// What of a cell's value its XF depends on: a number, a label (with the
// label-prefix bit or not), a repeat-fill text, anything else.
int value_class(const CellRecord* cell) {
    switch (cell_value_form(cell)) {
        case VALUE_NUMBER: return 1;
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING: {
            char text[CELL_TEXT_BUFFER];
            copy_cell_text(cell, text, sizeof text);
            double number;
            return text[0] == '\'' || label_reads_as_number(text, &number) ? 3 : 2;
        }
        case VALUE_REPEAT_TEXT: return 4;
        default: return 5;
    }
}

int Writer::cell_xf(const CellRecord* cell) {
    const bool memo = !cell_has_extension(cell);
    uint64_t key = 0;
    if (memo) {
        key = attribute_bits(cell) | (static_cast<uint64_t>(value_class(cell)) << 48);
        const auto found = xf_memo.find(key);
        if (found != xf_memo.end()) return found->second;
    }
    CellAttributes attributes{};
    unpack_cell_attributes(cell, &attributes);
    apply_default_attributes(workbook, &attributes);
    attributes_to_xf(&attributes, cell);
    if (memo) xf_memo.emplace(key, current_biff_xf());
    return current_biff_xf();
}

// Cells of the sheets written, each with its XF; a column past IV or a row
// past the format's last is reported and left out.
void Writer::place_cells(CellPool* pool, bool formulas) {
    if (plans.size() == 1) (formulas ? plans[0].formulas : plans[0].constants).reserve(static_cast<size_t>(pool->count));
    PoolIterator iterator;
    init_pool_iterator(pool, &iterator);
    while (CellRecord* cell = next_pool_cell(&iterator)) {
        if (!cell_in_hash(cell)) continue;
        const int sheet = static_cast<int>(cell->sheet);
        if (sheet < 1 || sheet >= static_cast<int>(plan_of_sheet.size()) || plan_of_sheet[sheet] < 0) continue;
        const int kind = cell_kind(cell);
        if (kind != CELL_NUMBER && kind != CELL_TEXT && kind != CELL_FORMULA && kind != CELL_CONSTANT_FORMULA)
            continue;
        set_biff_current_cell(static_cast<int>(cell->row), static_cast<int>(cell->column));
        const int refused = cell->column > LAST_COLUMN                 ? XLS_COLUMN_TOO_BIG
                            : static_cast<int>(cell->row) > LAST_ROW ? XLS_ROW_TOO_BIG
                                                                       : 0;
        if (refused) {
            report_biff_message(refused);
            note_cell(sheet, static_cast<int>(cell->row), cell->column,
                      changed_reason(SAVE_CELL_LEFT_OUT, message_text(refused)));
            continue;
        }
        SheetPlan& plan = plans[plan_of_sheet[sheet]];
        (formulas ? plan.formulas : plan.constants).push_back({cell, cell_xf(cell)});
    }
}

// The empty positions of the used range (no cell, a format-only cell or an
// alias) that show something: a background other than the default's, a
// fill pattern, a border. Only positions that a format-only or alias cell
// or a box of colours, patterns or borders covers can, so only those are
// looked at, row by row.
void Writer::place_blanks(SheetPlan* plan) {
    if (!plan->has_cells) return;
    const int sheet = plan->sheet;
    const int row1 = plan->used.row1, row2 = plan->used.row2;
    const int column1 = plan->used.col1, column2 = std::min<int>(plan->used.col2, LAST_COLUMN);
    std::vector<uint64_t> candidates;  // row << 16 | column
    auto add = [&](int row, int column) {
        if (row >= row1 && row <= row2 && column >= column1 && column <= column2)
            candidates.push_back(static_cast<uint64_t>(row) << 16 | static_cast<uint64_t>(column));
    };
    for (CellPool* pool : {&book->format_pool, &book->alias_pool}) {
        PoolIterator iterator;
        init_pool_iterator(pool, &iterator);
        while (CellRecord* cell = next_pool_cell(&iterator))
            if (cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet)
                add(static_cast<int>(cell->row), static_cast<int>(cell->column));
    }
    for (int list : {RANGE_COLORS, RANGE_PATTERN, RANGE_TOP_BORDER, RANGE_LEFT_BORDER, RANGE_RIGHT_BORDER,
                     RANGE_BOTTOM_BORDER}) {
        for (const RangeAttributes* box = book->range_attributes[list].head; box; box = box->next) {
            const RangeRef& r = box->range;
            if (sheet < range_sheet1(r) || sheet > range_sheet2(r)) continue;
            for (int row = std::max<int>(r.row1, row1); row <= std::min<int>(r.row2, row2); ++row)
                for (int column = std::max<int>(r.col1, column1); column <= std::min<int>(r.col2, column2); ++column)
                    if (!find_cell(workbook, sheet, row, column)) add(row, column);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    int foreground = 0, background = 0;
    default_colors(workbook, &foreground, &background);
    for (uint64_t key : candidates) {
        const int row = static_cast<int>(key >> 16), column = static_cast<int>(key & 0xFFFF);
        const CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS) continue;
        CellAttributes a{};
        cell_attributes(workbook, sheet, row, column, &a);
        apply_default_attributes(workbook, &a);
        const bool shown = a.background != background || a.pattern > 1 || a.top_border_style > 1 ||
                           a.left_border_style > 1 || a.right_border_style > 1 || a.bottom_border_style > 1;
        if (!shown) continue;
        attributes_to_xf(&a, nullptr);
        plan->blanks.push_back({row, column, current_biff_xf()});
    }
}

// The names the file holds: every name of a range within IV in a
// workbook; in a worksheet those on its sheet alone.
void Writer::choose_names(int sheet) {
    int position = 0;
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next, ++position) {
        const RangeRef& r = entry->range;
        const bool single = range_is_single_cell(r);
        const int s1 = range_sheet1(r), s2 = single ? s1 : range_sheet2(r);
        const int c2 = single ? r.col1 : r.col2;
        bool held = entry->name && entry->name[0] && range_is_valid(r) && c2 <= LAST_COLUMN && r.col1 <= LAST_COLUMN;
        if (!biff5()) held = held && s1 == sheet && s2 == sheet;
        name_records.push_back(held ? static_cast<int>(names.size()) + 1 : 0);
        if (held)
            names.push_back(entry);
        else
            note_name_left_out(entry, biff5() ? 0 : sheet);
    }
}

std::string Writer::sheet_name(int sheet) const {
    const char* name = sheet >= 1 && sheet <= book->sheet_count ? book->sheets[sheet - 1].name : nullptr;
    std::string text;
    if (name && *name) {
        text = name;
    } else {
        // A sheet without a name is called by its letters.
        for (int n = sheet; n > 0; n = (n - 1) / 26) text.insert(text.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    if (text.size() > 255) text.resize(255);
    return biff_file_text(text);
}

// The link table: BIFF5 one EXTERNSHEET per sheet (for 3-D references),
// then the add-in functions' EXTERNSHEET with their EXTERNNAME records.
void Writer::link_table(Records* out) {
    const int count = biff5() ? book->sheet_count + 1 : 1;
    out->record(0x0016, {static_cast<unsigned>(count)});
    if (biff5()) {
        for (int sheet = 1; sheet <= book->sheet_count; ++sheet) {
            const std::string name = sheet_name(sheet);
            const size_t at = out->begin(0x0017);
            out->u8(static_cast<unsigned>(std::min<size_t>(name.size(), 253)));
            out->u8(0x03);
            out->data(name.data(), std::min<size_t>(name.size(), 253));
            out->end(at);
        }
    }
    const size_t at = out->begin(0x0017);
    out->u8(0x01);
    out->u8(0x3A);
    out->end(at);
    for (const char* name : ExcelAddInNames) {
        const size_t length = std::strlen(name);
        if (biff5()) {
            const size_t r = out->begin(0x0023);
            out->u16(0);
            out->zeros(4);
            out->u8(static_cast<unsigned>(length));
            out->data(name, length);
            // The definition of an add-in name: #REF!.
            out->u16(2);
            out->u8(0x1C);
            out->u8(0x17);
            out->end(r);
        } else {
            const size_t r = out->begin(0x0223);
            out->u16(0);
            out->u8(static_cast<unsigned>(length));
            out->data(name, length);
            out->end(r);
        }
    }
}

// NAME records: BIFF5 in the globals, each a 3-D reference to its own
// sheets; BIFF4 in the worksheet, a reference to a cell or an area.
void Writer::name_records_for(Records* out) {
    for (const NamedRange* entry : names) {
        std::string name = entry->name;
        if (name.size() > 255) name.resize(255);
        for (char& c : name)
            if (!is_range_name_char(static_cast<unsigned char>(c))) c = '_';
        name = biff_file_text(name);
        const RangeRef& r = entry->range;
        const bool single = range_is_single_cell(r);
        const int row2 = single ? r.row1 : r.row2;
        const int column2 = single ? r.col1 : r.col2;
        // A name stands for the same cells wherever it is used: its
        // references are absolute (relative ones would move with the cell
        // of each formula in the peers).
        auto row_word = [](int row) { return static_cast<unsigned>(row - 1); };
        Records definition;
        if (biff5()) {
            const int s1 = range_sheet1(r), s2 = single ? s1 : range_sheet2(r);
            definition.u8(single ? 0x3A : 0x3B);
            definition.u16(static_cast<unsigned>(-s1) & 0xFFFF);
            definition.zeros(8);
            definition.u16(static_cast<unsigned>(std::min(s1, s2) - 1));
            definition.u16(static_cast<unsigned>(std::max(s1, s2) - 1));
        } else {
            definition.u8(single ? 0x2C : 0x2D);
        }
        definition.u16(row_word(r.row1));
        if (!single) definition.u16(row_word(row2));
        definition.u8(r.col1);
        if (!single) definition.u8(static_cast<unsigned>(column2));

        const size_t at = out->begin(biff5() ? 0x0018 : 0x0218);
        out->u16(0);
        out->u8(0);
        out->u8(static_cast<unsigned>(name.size()));
        out->u16(static_cast<unsigned>(definition.bytes.size()));
        if (biff5()) out->zeros(8);
        out->data(name.data(), name.size());
        out->data(definition.bytes.data(), definition.bytes.size());
        out->end(at);
    }
}

// The character set byte of a BIFF5 FONT for the code page of the texts:
// some peers read the texts shown in a font by it rather than by CODEPAGE.
unsigned font_charset_byte(int codepage) {
    switch (codepage) {
        case 1250: return 238;  // EASTEUROPE_CHARSET
        case 1251: return 204;  // RUSSIAN_CHARSET
        case 1253: return 161;  // GREEK_CHARSET
        default: return 0;      // ANSI_CHARSET
    }
}

// FONT, the link table (and BIFF5 names), FORMAT, XF and STYLE records.
void Writer::tables(Records* out) {
    for (const BiffFontEntry& font : biff_fonts()) {
        const size_t length = std::strlen(font.name);
        if (biff5()) {
            const size_t at = out->begin(0x0031);
            // The attribute word repeats bold and underline as BIFF4 has
            // them, as peers read them.
            out->u16(static_cast<unsigned>(font.height));
            out->u16(static_cast<unsigned>(font.flags | (font.weight > 511 ? 0x01 : 0) | (font.underline ? 0x04 : 0)));
            out->u16(static_cast<unsigned>(font.colour));
            out->u16(static_cast<unsigned>(font.weight));
            out->u16(static_cast<unsigned>(font.escapement));
            out->u8(static_cast<unsigned>(font.underline));
            out->u8(static_cast<unsigned>(font.family));
            out->u8(font_charset_byte(biff_codepage()));
            out->u8(0);
            out->u8(static_cast<unsigned>(length));
            out->data(font.name, length);
            out->end(at);
        } else {
            const size_t at = out->begin(0x0231);
            out->u16(static_cast<unsigned>(font.height));
            out->u16(static_cast<unsigned>(font.flags | (font.weight > 511 ? 0x01 : 0) | (font.underline ? 0x04 : 0)));
            out->u16(static_cast<unsigned>(font.colour));
            out->u8(static_cast<unsigned>(length));
            out->data(font.name, length);
            out->end(at);
        }
    }
    link_table(out);
    if (biff5()) name_records_for(out);
    const std::vector<BiffFormatEntry>& formats = biff_formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string& text = formats[i].text;
        const size_t at = out->begin(0x041E);
        out->u16(static_cast<unsigned>(i));
        out->u8(static_cast<unsigned>(text.size()));
        out->data(text.data(), text.size());
        out->end(at);
    }
    for (const BiffXfEntry& xf : biff_xfs()) {
        if (biff5()) {
            const unsigned align = static_cast<unsigned>(xf.align_word);
            const size_t at = out->begin(0x00E0);
            out->u16(static_cast<unsigned>(xf.font));
            out->u16(static_cast<unsigned>(xf.format));
            out->u16(static_cast<unsigned>(xf.type_word));
            out->u16((align & 0x000F) | (align & 0x0030) | (((align >> 6) & 3) << 8));
            out->u16(static_cast<unsigned>(xf.pattern_colour & 0x7F) |
                     (static_cast<unsigned>(xf.background_colour & 0x7F) << 7));
            out->u16(static_cast<unsigned>(xf.fill & 0x3F) | (static_cast<unsigned>(xf.bottom_style & 7) << 6) |
                     (static_cast<unsigned>(xf.bottom_colour & 0x7F) << 9));
            out->u16(static_cast<unsigned>(xf.top_style & 7) | (static_cast<unsigned>(xf.left_style & 7) << 3) |
                     (static_cast<unsigned>(xf.right_style & 7) << 6) |
                     (static_cast<unsigned>(xf.top_colour & 0x7F) << 9));
            out->u16(static_cast<unsigned>(xf.left_colour & 0x7F) |
                     (static_cast<unsigned>(xf.right_colour & 0x7F) << 7));
            out->end(at);
        } else {
            // Colours have 5 bits here.
            auto colour = [](int c) { return static_cast<unsigned>(biff_colour_within(c, 31)); };
            const size_t at = out->begin(0x0443);
            out->u8(static_cast<unsigned>(xf.font));
            out->u8(static_cast<unsigned>(xf.format));
            out->u16(static_cast<unsigned>(xf.type_word));
            out->u16(static_cast<unsigned>(xf.align_word));
            out->u16(static_cast<unsigned>(xf.fill & 0x3F) | (colour(xf.pattern_colour) << 6) |
                     (colour(xf.background_colour) << 11));
            out->u8(colour(xf.top_colour) * 8 + static_cast<unsigned>(xf.top_style & 7));
            out->u8(colour(xf.left_colour) * 8 + static_cast<unsigned>(xf.left_style & 7));
            out->u8(colour(xf.bottom_colour) * 8 + static_cast<unsigned>(xf.bottom_style & 7));
            out->u8(colour(xf.right_colour) * 8 + static_cast<unsigned>(xf.right_style & 7));
            out->end(at);
        }
    }
    static const unsigned kStyles[6][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
    for (const auto& style : kStyles) {
        const size_t at = out->begin(0x0293);
        out->u16(style[0] | 0x8000);
        out->u8(style[1]);
        out->u8(255);
        out->end(at);
    }
}

// The head of the file: BOF, the file's own records and the tables; a
// workbook's BOUNDSHEET records (whose positions are filled in later) and
// EOF.
void Writer::globals(Records* out, std::vector<size_t>* boundsheets) {
    if (biff5()) {
        out->record(0x0809, {0x0500, 5, 0, 0});
        out->record(0x00E1);
        out->record(0x00E2);
    } else {
        out->record(0x0409, {0, 16, 0});
    }
    const size_t at = out->begin(0x005C);
    out->u8(4);
    out->data("Qell", 4);
    out->bytes.insert(out->bytes.end(), 49, ' ');
    out->end(at);
    // The texts are in the Windows code page of the character set.
    out->record(0x0042, {static_cast<unsigned>(biff_codepage())});
    out->record(0x005E, {0});
    out->record(0x002B, {static_cast<unsigned>(grid_display(workbook) ? 1 : 0)});
    tables(out);
    if (!biff5()) return;
    for (const SheetPlan& plan : plans) {
        const std::string name = sheet_name(plan.sheet);
        const size_t r = out->begin(0x0085);
        boundsheets->push_back(out->bytes.size());
        out->u32(0);
        out->u16(0);
        out->u8(static_cast<unsigned>(name.size()));
        out->data(name.data(), name.size());
        out->end(r);
    }
    out->record(0x000A);
}

void Writer::label(Records* out, int row, int column, int xf, const std::string& label_text) {
    const std::string text = biff_file_text(label_text);
    size_t length = text.size();
    if (length > MAX_LABEL) {
        // A LABEL holds 255 characters.
        set_biff_current_cell(row, column);
        report_formula_error(message_text(FN_ERR_STR_TOO_LONG));
        note_cell(sheet_now, row, column, changed_reason(SAVE_TEXT_CUT, message_text(FN_ERR_STR_TOO_LONG)));
        length = MAX_LABEL;
    }
    const size_t at = out->begin(0x0204);
    out->u16(static_cast<unsigned>(row - 1));
    out->u16(static_cast<unsigned>(column));
    out->u16(static_cast<unsigned>(xf));
    out->u16(static_cast<unsigned>(length));
    out->data(text.data(), length);
    out->end(at);
}

bool biff_has_function(const char* name) {
    int add_in = 0;
    return lookup_biff_function(name, &add_in) >= 0;
}

// Counts a cell the file holds otherwise than the workbook does.
void Writer::note_cell(int sheet, int row, int column, const std::string& reason) const {
    note_changed_cell(workbook, sheet, row, column, reason, biff5() && book->sheet_count > 1);
}

// What of the formula the file cannot hold, named: a reference to another
// sheet in a worksheet of its own, a named range the file has no NAME
// record of; "" for neither.
std::string Writer::refusal(const CellRecord* cell) const {
    const CompiledFormula* compiled = cell_formula(cell);
    if (!compiled) return "";
    // The program's operators Excel has none of, as the user writes them
    // (the edit text spells some of them otherwise), in the formula's value:
    // its constraint is not written.
    std::string invalid;
    walk_formula_tree(compiled->nodes, compiled->node_count, compiled->root, [&](int index) {
        const FormulaNode& node = compiled->nodes[index];
        if (node.kind != OPERATOR || !invalid.empty()) return;
        switch (node.payload.op) {
            case OP_REMAINDER: invalid = invalid_operator_message("%"); break;
            case OP_BIT_OR: invalid = invalid_operator_message("|"); break;
            case OP_BIT_XOR: invalid = invalid_operator_message("^"); break;
            case OP_BIT_NOT: invalid = invalid_operator_message("~"); break;
            case OP_SHIFT_LEFT: invalid = invalid_operator_message("<<"); break;
            case OP_SHIFT_RIGHT: invalid = invalid_operator_message(">>"); break;
            case OP_CONDITIONAL: invalid = invalid_operator_message("?"); break;
            default: break;
        }
    }, [](int) {});
    if (!invalid.empty()) return invalid;
    if (!biff5()) {
        const std::string other = other_sheet_operand(workbook, compiled, static_cast<int>(cell->sheet));
        if (!other.empty()) return changed_reason(SAVE_OTHER_SHEET_REF, other);
    }
    for (int i = 0; i < compiled->node_count; ++i) {
        const FormulaNode& node = compiled->nodes[i];
        if ((node.kind != NAMED_CELL && node.kind != NAMED_RANGE) || !node.payload.named) continue;
        size_t position = 0;
        for (const NamedRange* entry = book->named_ranges; entry && entry != node.payload.named; entry = entry->next)
            ++position;
        if (position >= name_records.size() || name_records[position] == 0)
            return changed_reason(SAVE_NAME_NOT_HELD, node.payload.named->name ? node.payload.named->name : "");
    }
    return "";
}

// A formula: its edit text compiled, the cached number; a text that does
// not compile (reported) goes as a LABEL.
void Writer::formula(Records* out, const CellRecord* cell, int xf) {
    const int row = static_cast<int>(cell->row), column = static_cast<int>(cell->column);
    set_biff_current_cell(row, column);
    std::string text = peer_formula_text(workbook, cell);
    const int head = biff5() ? 22 : 18;
    uint8_t tokens[BIFF_MAX_BODY];
    size_t length = 0;
    std::string refused = refusal(cell);
    if (refused.empty()) {
        // The calls and operators Excel computes otherwise for the values
        // their arguments hold: in their forms, or refused.
        const PeerJudgement judged =
            judge_formula_for_peer(workbook, cell, biff5() ? PeerFile::EXCEL5 : PeerFile::EXCEL4);
        refused = judged.refusal;
        if (!judged.text.empty()) text = judged.text;
    }
    if (!refused.empty()) {
        report_formula_error(refused.c_str());
    } else if (const std::vector<BiffComparisonCheck> checks = biff_comparison_checks(workbook, cell);
               prsexp(text.c_str(), tokens, static_cast<size_t>(BIFF_MAX_BODY - head), &length, &checks)) {
        refused = last_biff_formula_error();
        if (refused == message_text(XLS_UNSUPPORTED_FUNCTION))
            refused = changed_reason(XLS_UNSUPPORTED_FUNCTION, biff_refused_call().empty()
                                                                   ? missing_function(cell_formula(cell), biff_has_function)
                                                                   : biff_refused_call());
        if (refused.empty()) refused = message_text(XLS_PARSE_ERROR);
    }
    if (!refused.empty()) {
        note_cell(static_cast<int>(cell->sheet), row, column, changed_reason(SAVE_FORMULA_AS_TEXT, refused));
        // Its letters as bytes, not as the escapes the compiler reads.
        label(out, row, column, xf, user_edit_text(workbook, cell, user_locale, user_lotus_mode));
        return;
    }
    // The result: a number, or a text (in the STRING record after it) or
    // an error in Excel's form, bytes 6-7 FF FF.
    const int form = cell_value_form(cell);
    char text_result[CELL_TEXT_BUFFER] = {};
    uint8_t result[8] = {};
    if (form == VALUE_NUMBER) {
        write_double_le(result, cell->value.number);
    } else {
        if (form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING) {
            copy_cell_text(cell, text_result, sizeof text_result);
        } else {
            result[0] = 2;
            result[2] = form == VALUE_NOT_AVAILABLE ? 42 : 15;  // #N/A, #VALUE!
        }
        result[6] = result[7] = 0xFF;
    }
    // The result, the option word (calculated on load), BIFF5's 4 unused
    // bytes, the token length, the tokens.
    uint8_t rest[BIFF_MAX_BODY];
    std::memcpy(rest, result, sizeof result);
    write_u16_le(rest + 8, 2);
    const size_t before = biff5() ? 16 : 12;
    if (biff5()) std::memset(rest + 10, 0, 4);
    write_u16_le(rest + before - 2, static_cast<unsigned>(length));
    std::memcpy(rest + before, tokens, length);
    out->cell(biff5() ? 0x0006 : 0x0406, row, column, xf, rest, before + length);
    if (const std::string parts = formula_parts_left_out(workbook, cell); !parts.empty())
        note_cell(static_cast<int>(cell->sheet), row, column, parts);
    if (form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING) {
        const std::string result_text = biff_file_text(text_result);
        const size_t n = std::min<size_t>(result_text.size(), MAX_LABEL);
        const size_t string_at = out->begin(0x0207);
        out->u16(static_cast<unsigned>(n));
        out->data(result_text.data(), n);
        out->end(string_at);
    }
}

void Writer::cells(Records* out, const SheetPlan& plan) {
    for (const Blank& blank : plan.blanks)
        out->record(0x0201, {static_cast<unsigned>(blank.row - 1), static_cast<unsigned>(blank.column),
                             static_cast<unsigned>(blank.xf)});
    char text[CELL_TEXT_BUFFER];
    for (const Placed& placed : plan.constants) {
        const CellRecord* cell = placed.cell;
        const int row = static_cast<int>(cell->row), column = static_cast<int>(cell->column);
        switch (cell_kind(cell)) {
            case CELL_NUMBER: {
                uint8_t value[8];
                write_double_le(value, cell_value_form(cell) == VALUE_NUMBER ? cell->value.number : 0.0);
                out->cell(0x0203, row, column, placed.xf, value, sizeof value);
                break;
            }
            case CELL_TEXT:
                // The label as it is stored (a repeat-fill text without its
                // "//r", whose XF says fill).
                copy_cell_text(cell, text, sizeof text);
                label(out, row, column, placed.xf, text);
                break;
            default: formula(out, cell, placed.xf); break;
        }
    }
    for (const Placed& placed : plan.formulas) formula(out, placed.cell, placed.xf);
}

// WINDOW1, WINDOW2, PANE with titles, SELECTION: the shown sheet from view
// 0, another sheet from what view 0 keeps of it, else the top left.
void Writer::view(Records* out, int sheet) {
    SheetViewRecords v;
    ViewSheetPosition state{};
    const bool kept = get_view_sheet_state(workbook, 0, sheet, &state);
    if (kept && state.shown) {
        RangeRef visible, titles;
        int title_rows = 0, title_columns = 0;
        if (get_view_state(workbook, 0, &visible, nullptr, &v.cursor_row, &v.cursor_column, &title_rows,
                           &title_columns, &titles)) {
            v.first_row = visible.row1;
            v.first_column = visible.col1;
            v.last_row = visible.row2;
            v.last_column = visible.col2;
            if (title_rows) v.title_rows = titles.row2 - titles.row1 + 1;
            if (title_columns) v.title_columns = titles.col2 - titles.col1 + 1;
        }
    } else if (kept) {
        // As many rows and columns as view 0 shows now.
        int rows = 15, columns = 10;
        RangeRef visible;
        if (get_view_state(workbook, 0, &visible, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            rows = visible.row2 - visible.row1 + 1;
            columns = visible.col2 - visible.col1 + 1;
        }
        v.first_row = std::max(1, state.top_row);
        v.first_column = std::max<int>(0, state.left_column);
        v.last_row = v.first_row + rows - 1;
        v.last_column = v.first_column + columns - 1;
        v.cursor_row = std::max(1, state.cursor_row);
        v.cursor_column = std::max<int>(0, state.cursor_column);
        if (state.title_rows) v.title_rows = state.title_rows_last - state.title_rows_first + 1;
        if (state.title_columns)
            v.title_columns = state.title_columns_last - state.title_columns_first + 1;
    }
    v.first_column = std::min(v.first_column, LAST_COLUMN);
    v.last_column = std::max(v.first_column, v.last_column);
    v.last_row = std::max(v.first_row, v.last_row);
    v.cursor_row = std::clamp(v.cursor_row, 1, LAST_ROW);
    v.cursor_column = std::clamp(v.cursor_column, 0, LAST_COLUMN);
    v.title_rows = std::max(0, v.title_rows);
    v.title_columns = std::max(0, v.title_columns);

    const unsigned width =
        ((static_cast<unsigned>(v.last_column - v.first_column + 1) * 120u * static_cast<unsigned>(default_characters)) %
         65536u) + 500u;
    const unsigned height = static_cast<unsigned>(v.last_row - v.first_row + 1) * 360u + 700u;
    size_t at = out->begin(0x003D);
    out->u16(120);
    out->u16(240);
    out->u16(width & 0xFFFF);
    out->u16(height & 0xFFFF);
    out->u8(0);
    out->end(at);

    const bool titles = v.title_rows || v.title_columns;
    unsigned options = titles ? 0x00BE : 0x00B6;
    if (!grid_display(workbook)) options &= ~0x0002u;
    at = out->begin(0x023E);
    out->u16(options);
    out->u16(titles ? 0 : static_cast<unsigned>(v.first_row - 1));
    out->u16(titles ? 0 : static_cast<unsigned>(v.first_column));
    out->zeros(4);
    out->end(at);

    const unsigned pane = v.title_rows && v.title_columns ? 0 : v.title_columns ? 1 : v.title_rows ? 2 : 3;
    if (titles) {
        at = out->begin(0x0041);
        out->u16(static_cast<unsigned>(v.title_columns));
        out->u16(static_cast<unsigned>(v.title_rows));
        out->u16(static_cast<unsigned>(v.first_row - 1));
        out->u16(static_cast<unsigned>(v.first_column));
        out->u8(pane);
        out->u8(0);
        out->end(at);
    }
    at = out->begin(0x001D);
    out->u8(pane);
    out->u16(static_cast<unsigned>(v.cursor_row - 1));
    out->u16(static_cast<unsigned>(v.cursor_column));
    out->u16(0);
    out->u16(1);
    out->u16(static_cast<unsigned>(v.cursor_row - 1));
    out->u16(static_cast<unsigned>(v.cursor_row - 1));
    out->u8(static_cast<unsigned>(v.cursor_column));
    out->u8(static_cast<unsigned>(v.cursor_column));
    out->end(at);
}

// The notes of the sheet; a NOTE holds 2048 characters, a longer note is
// cut there (reported).
void Writer::notes(Records* out, int sheet) {
    std::vector<const CellNote*> list;
    for (const CellNote* note = book->notes; note; note = note->next) {
        if (note->sheet != sheet) continue;
        if (note->column >= 0 && note->column <= LAST_COLUMN && note->row >= 1 && note->row <= LAST_ROW)
            list.push_back(note);
        else
            note_note_left_out(workbook, sheet, note->row, note->column, biff5() && book->sheet_count > 1);
    }
    // The list keeps the newest first; the file, the order they were made in.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const CellNote* note = *it;
        const std::string converted = biff_file_text(note->text ? note->text : "");
        const char* text = converted.c_str();
        size_t length = converted.size();
        if (length > MAX_NOTE) {
            set_biff_current_cell(note->row, note->column);
            report_formula_error(message_text(FN_ERR_STR_TOO_LONG));
            note_cell(sheet, note->row, note->column, changed_reason(SAVE_TEXT_CUT, message_text(FN_ERR_STR_TOO_LONG)));
            length = MAX_NOTE;
        }
        const size_t at = out->begin(0x001C);
        out->u16(static_cast<unsigned>(note->row - 1));
        out->u16(static_cast<unsigned>(note->column));
        out->u16(static_cast<unsigned>(length));
        out->data(text, length);
        out->end(at);
    }
}

// The records of one sheet after its BOF, from DIMENSIONS to the notes. A
// BIFF5 sheet whose formulas hold 3-D references or add-in calls starts
// with the link table they refer to (peers look for it in the sheet).
void Writer::worksheet(std::vector<Records>* parts, const SheetPlan& plan) {
    // The sheet goes in three parts, written one after the other: the
    // records before the cells, the cells, the view and notes.
    parts->resize(parts->size() + 3);
    Records* out = &(*parts)[parts->size() - 3];
    Records* cell_records = &(*parts)[parts->size() - 2];
    Records* tail = &(*parts)[parts->size() - 1];
    const int sheet = plan.sheet;
    sheet_now = sheet;
    BiffCompileContext context;
    context.workbook = workbook;
    context.version = version;
    context.sheet = sheet;
    context.sheet_externsheets.assign(static_cast<size_t>(book->sheet_count) + 1, 0);
    for (int s = 1; s <= book->sheet_count; ++s) context.sheet_externsheets[s] = biff5() ? s : 0;
    context.addin_externsheet = biff5() ? book->sheet_count + 1 : 1;
    context.name_records = name_records;
    set_biff_compile_context(context);
    cell_records->bytes.reserve(plan.constants.size() * 18 + plan.formulas.size() * 40 + plan.blanks.size() * 10);
    cells(cell_records, plan);
    if (biff5()) out->record(0x0809, {0x0500, 16, 0, 0});
    if (biff5() && biff_compiles_used_links()) link_table(out);

    const int first_column = plan.has_cells ? plan.used.col1 : 0;
    const int last_column = plan.has_cells ? std::min<int>(plan.used.col2, LAST_COLUMN) : -1;
    if (plan.has_cells)
        out->record(0x0200, {static_cast<unsigned>(plan.used.row1 - 1), static_cast<unsigned>(plan.used.row2),
                             static_cast<unsigned>(first_column), static_cast<unsigned>(last_column + 1), 0});

    // ROW for every row with a height of its own or hidden.
    const int default_height = default_row_height(workbook);
    for (const DimensionInterval* interval = book->sheets[sheet - 1].row_heights.head; interval;
         interval = interval->next) {
        if (interval->size < 0 && !interval->hidden) continue;
        const int height = interval->size >= 0 ? interval->size : default_height;
        for (int row = std::max(1, interval->first); row <= std::min(LAST_ROW, interval->last); ++row) {
            const size_t at = out->begin(0x0208);
            out->u16(static_cast<unsigned>(row - 1));
            out->u16(static_cast<unsigned>(first_column));
            out->u16(static_cast<unsigned>(last_column + 1));
            out->u16(static_cast<unsigned>(std::min(height * 2, 0x7FFF)));
            out->u16(0);
            out->u16(0);
            out->u16(interval->hidden ? 0x20 : 0);
            out->u16(0);
            out->end(at);
        }
    }

    // Widths in characters; a column of the default width has no COLINFO
    // unless it is hidden.
    out->record(0x0055, {static_cast<unsigned>(default_characters)});
    for (int column = 0; column <= LAST_COLUMN; ++column) {
        const int stored = stored_column_width(workbook, sheet, column);
        const int characters = stored < 0 ? default_characters : stored / 100;
        const bool hidden = hidden_column_edge(workbook, sheet, column, nullptr, 1) != 0;
        if (characters == default_characters && !hidden) continue;
        const size_t at = out->begin(0x007D);
        out->u16(static_cast<unsigned>(column));
        out->u16(static_cast<unsigned>(column));
        out->u16(static_cast<unsigned>(std::min(characters * 256, 0xFFFF)));
        out->u16(DEFAULT_CELL_XF);
        out->u16(hidden ? 1 : 0);
        out->u8(0);
        out->end(at);
    }
    if (!biff5()) name_records_for(out);
    view(tail, sheet);
    notes(tail, sheet);
    tail->record(0x000A);
}

// The sheets written: a workbook's every sheet, a worksheet's one.
void Writer::plan(int sheet) {
    const int first = biff5() ? 1 : sheet, last = biff5() ? book->sheet_count : sheet;
    for (int s = first; s <= last; ++s) {
        plans.emplace_back();
        plans.back().sheet = s;
    }
    plan_of_sheet.assign(static_cast<size_t>(book->sheet_count) + 1, -1);
    for (size_t i = 0; i < plans.size(); ++i) {
        SheetPlan& plan = plans[i];
        plan_of_sheet[plan.sheet] = static_cast<int>(i);
        plan.has_cells = book->sheets[plan.sheet - 1].cell_count > 0;
        sheet_used_range(workbook, plan.sheet, &plan.used);
    }
}

}  // namespace

int save_xls_file(int workbook, const char* path, int sheet, int save_type, int* complete) {
    Workbook* book = workbook_by_number(workbook);
    if (complete) *complete = 0;
    begin_changed_cells(workbook);
    if (!book || !path || book->sheet_count < 1) return 0;
    Writer w;
    w.workbook = workbook;
    w.book = book;
    w.version = save_type == XLS_SAVE_WORKBOOK ? BIFF5 : BIFF4;
    if (sheet < 1 || sheet > book->sheet_count) sheet = 1;

    // 1-2. What the format cannot hold is refused before anything is written.
    w.plan(sheet);
    for (const SheetPlan& plan : w.plans) {
        if (!plan.has_cells) continue;
        const int message = plan.used.row2 > LAST_ROW          ? QL4_TOO_MANY_ROWS
                            : plan.used.col2 > LAST_COLUMN ? QL4_TOO_MANY_COLS
                                                               : 0;
        if (message) {
            report_error(workbook, 1000, REPORT_DIALOG, "", message, nullptr);
            return 0;
        }
    }

    // 3.
    set_biff_direction(BIFF_WRITING, BIFF_FILE_EXCEL);
    begin_biff_session(workbook);
    set_biff_codepage(charset_windows_codepage(text_charset()));
    init_biff_tables();
    trace_text(1, "\nXlswrite\n");
    build_export_colour_map();
    const int lotus_mode = book->lotus_mode;
    book->lotus_mode = 1;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    w.user_locale = &saved;
    w.user_lotus_mode = lotus_mode;
    const int escape = escape_high_bytes();
    set_escape_high_bytes(1);
    // Without a window the workbook has no default width yet: the
    // format's usual 8 characters.
    w.default_characters = default_column_width(workbook) / 100;
    if (w.default_characters < 1) w.default_characters = 8;

    // 4.
    CompoundFile* file = create_compound_file(path, w.biff5() ? 1 : 0);
    bool written = false;
    if (!file) {
        char text[4200];
        expand_message(text, sizeof text, XLS_CREATING_MSG,
                       path_with_reason(path, compound_file_system_error()).c_str(), 0);
        report_biff_error(text);
    } else {
        const int entry = w.biff5() ? add_compound_entry(file, "Book", COMPOUND_STREAM) : 0;

        // 5. The cached results are current.
        const int method = recalc_method(workbook);
        set_recalc_method(workbook, RECALC_NATURAL_ORDER);
        recalc_workbook(workbook);
        set_recalc_method(workbook, method);

        // 6. The tables, filled before they are written.
        CellAttributes defaults{};
        apply_default_attributes(workbook, &defaults);
        attributes_to_xf(&defaults, nullptr);
        biff_xfs()[DEFAULT_CELL_XF].format = current_biff_format();
        w.choose_names(sheet);
        w.place_cells(&book->constant_pool, false);
        w.place_cells(&book->formula_pool, true);
        for (SheetPlan& plan : w.plans) w.place_blanks(&plan);

        // 7. The records, then the stream and the file.
        Records head;
        std::vector<size_t> boundsheets;
        w.globals(&head, &boundsheets);
        std::vector<std::vector<Records>> sheets(w.plans.size());
        for (size_t i = 0; i < w.plans.size(); ++i) w.worksheet(&sheets[i], w.plans[i]);
        // Each BOUNDSHEET holds the stream position of its worksheet's BOF.
        size_t position = head.bytes.size();
        for (size_t i = 0; i < boundsheets.size(); ++i) {
            write_u32_le(head.bytes.data() + boundsheets[i], static_cast<uint32_t>(position));
            for (const Records& part : sheets[i]) position += part.bytes.size();
        }
        written = write_compound(file, entry, head.bytes.data(), static_cast<long>(head.bytes.size())) > 0;
        for (size_t i = 0; written && i < sheets.size(); ++i)
            for (const Records& part : sheets[i])
                if (written && !part.bytes.empty())
                    written = write_compound(file, entry, part.bytes.data(), static_cast<long>(part.bytes.size())) > 0;
        // 8.
        if (written && w.biff5()) written = finish_compound_stream(file, entry) > 0;
        if (!written) {
            // "writing file" with the path and the system's reason.
            report_biff_message_about(XLS_WRITING_FILE, path_with_reason(path, compound_file_system_error()));
        }
        // 9.
        if (close_compound_file(file) < 0) {
            if (written) {
                char text[4200];
                expand_message(text, sizeof text, XLS_CLOSING_MSG,
                               path_with_reason(path, compound_file_system_error()).c_str(), 0);
                report_biff_error(text);
            }
            written = false;
        }
    }

    // 10.
    set_escape_high_bytes(escape);
    leave_c_locale(workbook, &saved);
    book->lotus_mode = lotus_mode;
    trace_text(1, "\nXlswrite Fini\n");
    if (written) {
        report_replaced_characters(workbook, path, biff_replaced_characters());
        // A worksheet holds one sheet, without its name; either file holds
        // the cells of numbers, texts and formulas, and one view.
        if (!w.biff5()) note_sheets_not_saved(workbook, sheet);
        note_parts_left_out(workbook, w.biff5() ? 0 : sheet,
                            (w.biff5() ? 0u : unsigned{LACKS_SHEET_NAME}) | LACKS_GRAPHS | LACKS_CHART_CELLS |
                                LACKS_PICTURES | LACKS_OVERLAYS | LACKS_VIEWS,
                            w.biff5() && book->sheet_count > 1);
        note_characters_replaced(biff_replaced_characters());
        book->modified = save_was_whole() ? 0 : 1;
    }
    const int error = end_biff_session();
    free_biff_tables();
    if (complete) *complete = written ? 1 : 0;
    return error || !written ? 0 : 1;
}

int Xlswrite(int workbook, const char* path, int sheet, int save_type) {
    return save_xls_file(workbook, path, sheet, save_type, nullptr);
}
