/*
 * Keeps the named ranges of a workbook in one linked list that owns its entries and their name
 * texts. Formula operands point straight at an entry, so giving a known name a new range reaches
 * the formulas that use it without touching them. For the same reason, deleting a name first walks
 * the workbook's formulas and replaces each such pointer with the range itself, and only then
 * frees the entry. Block moves adjust the stored ranges in place, and names written into formula
 * text are quoted where the scanner could misread them.
 */
#include "model/range_name.h"

#include <cstring>

#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_watch.h"
#include "model/scan.h"

namespace {

void mark_modified(int workbook) {
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
}

// The shape the formula scanner reads as a cell reference: an optional "$",
// 1 to 3 letters without a diacritic, an optional "$", 1 to 7 digits, and
// nothing else (the first `length` bytes of text).
bool has_cell_shape(const char* text, size_t length) {
    // One index walks the text through all four parts, and the final test that it reached the
    // length rejects leftovers. AB12 passes with two letters and two digits, ABCD1 fails on its
    // fourth letter, and A1B fails because the index stops at 2 of 3.
    size_t i = 0;
    if (i < length && text[i] == '$') ++i;
    size_t letters = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!is_letter_char(c) || has_diacritic(c)) break;
        ++letters;
        ++i;
    }
    if (letters < 1 || letters > 3) return false;
    if (i < length && text[i] == '$') ++i;
    size_t digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        ++digits;
        ++i;
    }
    return digits >= 1 && digits <= 7 && i == length;
}

// 1 when the name can be written as it is in formula text.
bool name_is_plain(const char* name, int allow_dot) {
    if (name[0] == '.') return false;
    const char* last_dot = nullptr;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (is_letter_char(c) || is_digit_char(c) || c == '$' || c == '_') continue;
        if (c == '.' && allow_dot) {
            // Remembered so that the part behind the last period can be tested alone: for a.b.C7
            // that is C7, which has the shape of a cell. Without allow_dot a period falls through
            // to the refusal below.
            last_dot = p;
            continue;
        }
        return false;
    }
    // The scanner would read these as a number or a cell reference: a word
    // starting with a digit is a number, a cell-shaped word is a cell, a
    // dotted word ending in a cell may be taken as a sheet-qualified cell,
    // and a word with two dots in a row may be cut there as a range whose
    // first corner is what comes before them.
    if (is_digit_char(static_cast<unsigned char>(name[0]))) return false;
    if (has_cell_shape(name, std::strlen(name))) return false;
    if (last_dot && has_cell_shape(last_dot + 1, std::strlen(last_dot + 1))) return false;
    if (std::strstr(name, "..")) return false;
    return true;
}

}  // namespace

void make_operand_plain(FormulaNode* node, int formula_sheet) {
    // Copied out before the payload is rewritten, since the entry is reached through that payload.
    const RangeRef r = node->payload.named->range;
    // The node's kind decides here, not the single-cell mark of the range; corner 2 is ignored.
    if (node->kind == NAMED_CELL) {
        node->kind = CELL;
        node->payload.cell.row = r.row1;
        node->payload.cell.column = r.col1;
        // The mask keeps the sheet number and the absolute marks but drops the single-cell mark.
        node->payload.cell.sheet = static_cast<uint16_t>(r.sheet1 & (RANGE_SHEET_MASK | RANGE_ABS_MARKS));
        return;
    }
    // The compact form has no place for a sheet and only 16 bits for a row, so a range ending at
    // row 65536 takes a record instead.
    bool compact = range_is_valid(r) && range_sheet1(r) == formula_sheet && range_sheet2(r) == formula_sheet &&
                   !((r.sheet1 | r.sheet2) & RANGE_SHEET_ABS) && r.row1 <= 0xffff && r.row2 <= 0xffff;
    if (compact) {
        // Row and column marks sit in the sheet word of a RangeRef but in the column word of a
        // compact range, so they are moved across.
        auto column_word = [](uint16_t column, uint16_t sheet_word) {
            uint16_t word = column & COMPACT_COLUMN_MASK;
            if (sheet_word & RANGE_ROW_ABS) word |= COMPACT_ROW_ABS;
            if (sheet_word & RANGE_COL_ABS) word |= COMPACT_COL_ABS;
            return word;
        };
        node->kind = COMPACT_RANGE;
        node->payload.compact.row1 = static_cast<uint16_t>(r.row1);
        node->payload.compact.column1 = column_word(r.col1, r.sheet1);
        if (r.sheet1 & RANGE_SINGLE_CELL) node->payload.compact.column1 |= COMPACT_SINGLE_CELL;
        node->payload.compact.row2 = static_cast<uint16_t>(r.row2);
        node->payload.compact.column2 = column_word(r.col2, r.sheet2);
        return;
    }
    // The operand gets its own copy because the name's entry may be freed right after this.
    RangeRef* record = new_range_block();
    *record = r;
    node->kind = RANGE;
    node->payload.range = record;
}

int is_valid_range_name(const char* name) { return name && name[0] ? 1 : 0; }

int is_range_name_char(int c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Tested on the int, because the cast above would fold 256 to 0 and -1 to 255.
    if (c < 0 || c > 255) return 0;
    return is_letter_char(u) || is_digit_char(u) || u == '$' || u == '.' || u == '_';
}

int define_range_name(int workbook, const char* name, RangeRef range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !is_valid_range_name(name)) return 0;
    if (NamedRange* entry = find_range_name(workbook, name, nullptr)) {
        // The entry stays at its address, so operands that point at it see the new range at once.
        entry->range = range;
        book->modified = 1;
        return 1;
    }
    NamedRange* entry = static_cast<NamedRange*>(QLcalloc(1, sizeof(NamedRange)));
    entry->name = QLstrdup(name);
    entry->range = range;
    // After every entry that sorts before the name or equal to it.
    NamedRange** link = &book->named_ranges;
    while (*link && compare_ignoring_case((*link)->name, name) <= 0) link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    book->modified = 1;
    return 1;
}

NamedRange* find_range_name(int workbook, const char* name, RangeRef* out) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !name) return nullptr;
    for (NamedRange* entry = book->named_ranges; entry; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) {
            // When no entry matches, out is left untouched.
            if (out) *out = entry->range;
            return entry;
        }
    }
    return nullptr;
}

int delete_range_name(int workbook, const char* name) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !name) return 0;
    NamedRange** link = &book->named_ranges;
    while (*link && std::strcmp((*link)->name, name) != 0) link = &(*link)->next;
    NamedRange* entry = *link;
    // The walk ran off the end of the list, so nothing has been changed yet.
    if (!entry) return 0;
    // Formulas must stop pointing at the entry before it goes.
    unname_references_to(workbook, entry);
    *link = entry->next;
    QLfree(entry->name);
    QLfree(entry);
    book->modified = 1;
    return 1;
}

void unname_references_to(int workbook, NamedRange* entry) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !entry) return;
    PoolIterator iterator;
    init_pool_iterator(&book->formula_pool, &iterator);
    while (CellRecord* cell = next_pool_cell(&iterator)) {
        if (cell_kind(cell) != CELL_FORMULA) continue;
        CompiledFormula* formula = cell_formula(cell);
        if (!formula || !formula->nodes) continue;
        for (int i = 0; i < formula->node_count; ++i) {
            FormulaNode* node = &formula->nodes[i];
            // Compared by address, so a name differing only in case is left alone.
            if ((node->kind == NAMED_CELL || node->kind == NAMED_RANGE) && node->payload.named == entry) {
                make_operand_plain(node, static_cast<int>(cell->sheet));
                book->modified = 1;
            }
        }
    }
}

int unname_formula_references(CellRecord* cell, CompiledFormula* formula) {
    if (!formula) return 0;
    // Without a cell the sheet is 0, which no valid range lies on, so named ranges then become
    // RANGE records rather than compact ones.
    int sheet = cell ? static_cast<int>(cell->sheet) : 0;
    for (int i = 0; i < formula->node_count && formula->nodes; ++i) {
        FormulaNode* node = &formula->nodes[i];
        if ((node->kind == NAMED_CELL || node->kind == NAMED_RANGE) && node->payload.named)
            make_operand_plain(node, sheet);
    }
    // This counts all nodes, not the rewritten ones. The workbook is not marked modified here.
    return formula->node_count;
}

void shift_range_names(int workbook, RangeRef block, int sheet_offset, int row_offset, int column_offset) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    for (NamedRange* entry = book->named_ranges; entry; entry = entry->next) {
        // Moving just one corner can reverse their order: if only the first corner of A1..A5 lies
        // in a block moved down 10 rows, rows 11 and 5 are sorted back to 5 and 11.
        if (shift_range_corners(block, &entry->range, sheet_offset, row_offset, column_offset))
            normalize_range(&entry->range);
    }
    mark_modified(workbook);
}

void free_range_names(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    NamedRange* entry = book->named_ranges;
    // Formula operands are not rewritten here, unlike in delete_range_name, so none that points at
    // an entry may be followed afterwards.
    book->named_ranges = nullptr;
    while (entry) {
        // Read before the entry is freed.
        NamedRange* next = entry->next;
        QLfree(entry->name);
        QLfree(entry);
        entry = next;
    }
}

// Returns either the caller's own pointer or the shared buffer, so the result must not be freed
// and should be used or copied before the next call.
const char* quote_range_name(const char* name, int allow_dot) {
    static char* buffer = nullptr;
    static size_t capacity = 0;
    if (!name) name = "";
    if (!name[0] || name_is_plain(name, allow_dot)) return name;

    // Every byte may need a backslash, plus two quotes and the terminator.
    size_t needed = 2 * std::strlen(name) + 3;
    // The buffer only grows and is kept between calls. A three-byte name such as a'b reserves 9
    // bytes and uses 7: three characters, one backslash, two quotes and the terminator.
    if (needed > capacity) {
        buffer = static_cast<char*>(QLrealloc(buffer, needed));
        capacity = needed;
    }
    char* out = buffer;
    *out++ = '\'';
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '\'') *out++ = '\\';
        *out++ = *p;
    }
    *out++ = '\'';
    *out = '\0';
    return buffer;
}
