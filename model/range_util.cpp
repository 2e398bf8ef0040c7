// Range references: building, checking and comparing RangeRefs, the free
// list of formula range records, and the text of cells and ranges.
#include "model/range_util.h"

#include <cstdio>
#include <cstring>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/settings.h"

namespace {

using uchar = unsigned char;

const uchar* bytes(const char* text) { return reinterpret_cast<const uchar*>(text); }
const char* chars(const uchar* text) { return reinterpret_cast<const char*>(text); }

bool is_ascii_letter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const uchar* skip_blanks(const uchar* p) {
    while (*p && is_blank_char(*p)) ++p;
    return p;
}

// ---- limits and corners ----

bool sheet_in_limits(int sheet) { return sheet >= 1 && sheet <= MAX_SHEETS; }
bool row_in_limits(int row) { return row >= 1 && row <= MAX_ROWS; }
bool column_in_limits(int column) { return column >= 0 && column < MAX_COLUMNS; }

// The sheet word of a sheet, 0 when out of limits (the mark of an invalid range).
uint16_t limited_sheet(int sheet) { return sheet_in_limits(sheet) ? static_cast<uint16_t>(sheet) : 0; }
int32_t limited_row(int row) { return row_in_limits(row) ? row : 0; }
// Column 0 is column A, so an out-of-limit column is stored as 1024, the
// first column that marks a range invalid.
uint16_t limited_column(int column) {
    return column_in_limits(column) ? static_cast<uint16_t>(column) : static_cast<uint16_t>(MAX_COLUMNS);
}

uint16_t with_sheet(uint16_t word, int sheet) {
    return static_cast<uint16_t>((word & ~RANGE_SHEET_MASK) | (sheet & RANGE_SHEET_MASK));
}

// Puts the corners in order without checking the limits: a single cell gets
// corner 2 equal to corner 1 with its three marks; otherwise each pair is
// sorted and its marks travel with it.
void order_corners(RangeRef* r) {
    if (r->sheet1 & RANGE_SINGLE_CELL) {
        r->row2 = r->row1;
        r->col2 = r->col1;
        r->sheet2 = static_cast<uint16_t>(r->sheet1 & ~RANGE_SINGLE_CELL);
        return;
    }
    if ((r->sheet1 & RANGE_SHEET_MASK) > (r->sheet2 & RANGE_SHEET_MASK)) {
        uint16_t s1 = r->sheet1 & (RANGE_SHEET_MASK | RANGE_SHEET_ABS);
        uint16_t s2 = r->sheet2 & (RANGE_SHEET_MASK | RANGE_SHEET_ABS);
        r->sheet1 = static_cast<uint16_t>((r->sheet1 & ~(RANGE_SHEET_MASK | RANGE_SHEET_ABS)) | s2);
        r->sheet2 = static_cast<uint16_t>((r->sheet2 & ~(RANGE_SHEET_MASK | RANGE_SHEET_ABS)) | s1);
    }
    if (r->row1 > r->row2) {
        int32_t row = r->row1;
        r->row1 = r->row2;
        r->row2 = row;
        uint16_t m1 = r->sheet1 & RANGE_ROW_ABS, m2 = r->sheet2 & RANGE_ROW_ABS;
        r->sheet1 = static_cast<uint16_t>((r->sheet1 & ~RANGE_ROW_ABS) | m2);
        r->sheet2 = static_cast<uint16_t>((r->sheet2 & ~RANGE_ROW_ABS) | m1);
    }
    if (r->col1 > r->col2) {
        uint16_t column = r->col1;
        r->col1 = r->col2;
        r->col2 = column;
        uint16_t m1 = r->sheet1 & RANGE_COL_ABS, m2 = r->sheet2 & RANGE_COL_ABS;
        r->sheet1 = static_cast<uint16_t>((r->sheet1 & ~RANGE_COL_ABS) | m2);
        r->sheet2 = static_cast<uint16_t>((r->sheet2 & ~RANGE_COL_ABS) | m1);
    }
}

// ---- letters ----

int g_lower_case = -1;  // displayLowerCase, taken on first use

bool lower_case_letters() {
    if (g_lower_case < 0) g_lower_case = settings_record()->displayLowerCase ? 1 : 0;
    return g_lower_case != 0;
}

// Writes the letters of a 0-based value in the bijective numbering over the
// current alphabet (A, ..., Z, AA, ...) with a terminator; out holds at least
// 16 bytes, enough for any value below 2^31 in an alphabet of 24 letters or more.
void write_letters(int value, char* out) {
    const CharacterSet* set = current_character_set;
    const unsigned n = static_cast<unsigned>(set->alphabet_length);
    const uchar* alphabet = lower_case_letters() ? set->lower_alphabet : set->upper_alphabet;
    char reversed[16];
    int length = 0;
    for (unsigned c = static_cast<unsigned>(value) + 1; c != 0 && length < 15; c = (c - 1) / n)
        reversed[length++] = static_cast<char>(alphabet[(c - 1) % n]);
    for (int i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
    out[length] = '\0';
}

// Reads column or sheet letters at p as a 0-based value in the bijective
// numbering: ASCII letters in base 26 ignoring case when the first letter is
// one, else letters of the current alphabets in base N by their ordinals.
// Reading stops once the count passes highest. Returns the value, or -1 when
// there is no letter to read, the value exceeds highest, a letter the count
// cannot take is met, or a letter follows the letters read. *end gets the
// position after the letters read.
int read_letters(const uchar* p, int highest, const uchar** end) {
    if (end) *end = p;
    uchar first = *p;
    if (!is_letter_char(first) || has_diacritic(first)) return -1;
    long long value = 0;
    if (first <= 'z') {
        while (is_ascii_letter(*p)) {
            value = value * 26 + ((*p & 0xdf) - 'A' + 1);
            ++p;
            if (value > highest) break;
        }
    } else {
        const int n = current_character_set->alphabet_length;
        while (is_letter_char(*p) && !has_diacritic(*p)) {
            int ordinal = letter_ordinal(*p);
            if (ordinal < 0 || ordinal >= n) return -1;
            value = value * n + ordinal + 1;
            ++p;
            if (value > highest) break;
        }
    }
    if (end) *end = p;
    if (value - 1 > highest || is_letter_char(*p)) return -1;
    return static_cast<int>(value - 1);
}

// ---- sheet parts ----

int naming_mode_of(const Workbook* book) { return book ? book->sheet_naming : 0; }

// A name written without quotes: a letter or "_", then letters, digits, "_".
bool is_plain_sheet_name(const char* name) {
    const uchar* p = bytes(name);
    if (!(is_letter_char(*p) || *p == '_')) return false;
    for (++p; *p; ++p)
        if (!(is_letter_char(*p) || is_digit_char(*p) || *p == '_')) return false;
    return true;
}

// Appends the sheet part of a sheet with its "!"; false (the buffer possibly
// extended) when the sheet cannot be written.
bool append_sheet_prefix(TextBuffer* b, const Workbook* book, int sheet) {
    switch (naming_mode_of(book)) {
        case 0: {
            if (!sheet_in_limits(sheet)) return false;
            char letters[16];
            write_letters(sheet - 1, letters);
            text_append(b, letters);
            break;
        }
        case 1:
        case 2: {
            if (sheet < 1 || sheet > book->sheet_count) return false;
            const char* name = book->sheets[sheet - 1].name;
            if (!name) return false;
            if (is_plain_sheet_name(name)) {
                text_append(b, name);
            } else {
                size_t room = strlen(name) * C_ESCAPE_GROWTH + 1;
                text_reserve(b, room + 2);
                b->data[b->length++] = '"';
                char* end = escape_c_string(b->data + b->length, name, 1, room);
                b->length = static_cast<size_t>(end - b->data);
                text_append(b, '"');
            }
            break;
        }
        default:
            return false;
    }
    text_append(b, '!');
    return true;
}

// Where a sheet name lies in a text.
struct NameSpan {
    const uchar* start;  // first byte of the name (inside the quotes)
    size_t length;       // bytes of the name as written
    bool quoted;
    const uchar* after;  // first byte after the name (after the closing quote)
};

// Finds a double- or single-quoted name (a backslash takes the next
// character with it) or a plain name at p.
bool scan_sheet_name(const uchar* p, NameSpan* span) {
    if (*p == '"' || *p == '\'') {
        uchar quote = *p;
        const uchar* q = p + 1;
        while (*q && *q != quote) {
            if (*q == '\\' && q[1]) ++q;
            ++q;
        }
        if (*q != quote) return false;
        *span = NameSpan{p + 1, static_cast<size_t>(q - (p + 1)), true, q + 1};
        return true;
    }
    if (!(is_letter_char(*p) || *p == '_')) return false;
    const uchar* q = p + 1;
    while (is_letter_char(*q) || is_digit_char(*q) || *q == '_') ++q;
    *span = NameSpan{p, static_cast<size_t>(q - p), false, q};
    return true;
}

// The name of a span with the backslash escapes of a quoted name decoded as
// the writer's escape_c_string made them (a backslash before any other
// character gives that character); out holds span.length + 1 bytes.
void decode_sheet_name(const NameSpan& span, char* out) {
    const uchar* p = span.start;
    const uchar* end = p + span.length;
    size_t n = 0;
    while (p < end) {
        int c = *p++;
        if (span.quoted && c == '\\' && p < end) c = decode_c_escape(&p, end);
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
}

// The sheet a decoded name denotes, or 0.
int resolve_sheet_name(SheetLookup lookup, Workbook* book, const char* name, int naming_mode, int highest_sheet) {
    switch (naming_mode) {
        case 0: {
            if (highest_sheet < 1) return 0;
            int value = read_letters(bytes(name), highest_sheet - 1, nullptr);
            return value < 0 ? 0 : value + 1;
        }
        case 1:
        case 2: {
            if (!lookup) return 0;
            int sheet = lookup(book, name);
            return sheet >= 1 && sheet <= RANGE_SHEET_MASK ? sheet : 0;
        }
        default:
            return 0;
    }
}

// The sheet of a name span, decoding it into a stack buffer or, for a long
// name, a heap block.
int sheet_of_span(SheetLookup lookup, Workbook* book, const NameSpan& span, int naming_mode, int highest_sheet) {
    char local[256];
    char* name = span.length < sizeof local ? local : static_cast<char*>(QLmalloc(span.length + 1));
    decode_sheet_name(span, name);
    int sheet = resolve_sheet_name(lookup, book, name, naming_mode, highest_sheet);
    if (name != local) QLfree(name);
    return sheet;
}

// ---- corners ----

// Reads "$", column letters, "$" and row digits at *cursor; on success
// moves the cursor past the digits and sets the column and row with their
// marks in *marks.
bool read_corner(const uchar** cursor, int highest_column, int highest_row, int* column, int* row, uint16_t* marks) {
    const uchar* p = *cursor;
    uint16_t m = 0;
    if (*p == '$') {
        m |= RANGE_COL_ABS;
        ++p;
    }
    int c = read_letters(p, highest_column, &p);
    if (c < 0) return false;
    if (*p == '$') {
        m |= RANGE_ROW_ABS;
        ++p;
    }
    if (!is_digit_char(*p)) return false;
    long long value = 0;
    for (; is_digit_char(*p); ++p)
        if (value <= highest_row) value = value * 10 + (*p - '0');
    if (value < 1 || value > highest_row) return false;
    *cursor = p;
    *column = c;
    *row = static_cast<int>(value);
    *marks = m;
    return true;
}

// ---- the range record free list ----

constexpr int RANGE_RECORDS_PER_BLOCK = 100;
RangeRef* g_free_ranges = nullptr;
RangeRef** g_range_blocks = nullptr;  // every block ever allocated, kept for the whole run
int g_range_block_count = 0;

RangeRef* next_free_range(const RangeRef* record) {
    RangeRef* next;
    memcpy(&next, record, sizeof next);
    return next;
}

void push_free_range(RangeRef* record) {
    RangeRef* next = g_free_ranges;
    memcpy(reinterpret_cast<unsigned char*>(record), &next, sizeof next);
    g_free_ranges = record;
}

}  // namespace

// ---- building and checking ranges ----

void make_cell_range(RangeRef* out, int sheet, int row, int column, int flags) {
    uint16_t marks = RANGE_SINGLE_CELL;
    if (flags & MAKE_COL1_ABS) marks |= RANGE_COL_ABS;
    if (flags & MAKE_ROW1_ABS) marks |= RANGE_ROW_ABS;
    if (flags & MAKE_SHEET1_ABS) marks |= RANGE_SHEET_ABS;
    out->row1 = out->row2 = limited_row(row);
    out->col1 = out->col2 = limited_column(column);
    out->sheet1 = static_cast<uint16_t>(limited_sheet(sheet) | marks);
    out->sheet2 = static_cast<uint16_t>(limited_sheet(sheet) | (marks & RANGE_ABS_MARKS));
}

void make_range(RangeRef* out, int sheet1, int row1, int column1, int sheet2, int row2, int column2, int flags) {
    if (flags & MAKE_SINGLE_CELL) {
        make_cell_range(out, sheet1, row1, column1, flags);
        return;
    }
    out->row1 = limited_row(row1);
    out->row2 = limited_row(row2);
    out->col1 = limited_column(column1);
    out->col2 = limited_column(column2);
    out->sheet1 = limited_sheet(sheet1);
    out->sheet2 = limited_sheet(sheet2);
    if (flags & MAKE_COL1_ABS) out->sheet1 |= RANGE_COL_ABS;
    if (flags & MAKE_ROW1_ABS) out->sheet1 |= RANGE_ROW_ABS;
    if (flags & MAKE_COL2_ABS) out->sheet2 |= RANGE_COL_ABS;
    if (flags & MAKE_ROW2_ABS) out->sheet2 |= RANGE_ROW_ABS;
    if (flags & MAKE_SHEET1_ABS) out->sheet1 |= RANGE_SHEET_ABS;
    if (flags & MAKE_SHEET2_ABS) out->sheet2 |= RANGE_SHEET_ABS;
    normalize_range(out);
}

int range_is_valid(RangeRef r) {
    if (!row_in_limits(r.row1) || !column_in_limits(r.col1) || !sheet_in_limits(range_sheet1(r))) return 0;
    if (range_is_single_cell(r)) return 1;
    return row_in_limits(r.row2) && column_in_limits(r.col2) && sheet_in_limits(range_sheet2(r));
}

int normalize_range(RangeRef* r) {
    if (!range_is_valid(*r)) return 0;
    order_corners(r);
    return 1;
}

int make_range_relative(RangeRef* r) {
    r->sheet1 &= static_cast<uint16_t>(~(RANGE_ABS_MARKS | RANGE_SINGLE_CELL));
    r->sheet2 &= static_cast<uint16_t>(~(RANGE_ABS_MARKS | RANGE_SINGLE_CELL));
    return normalize_range(r);
}

int ranges_equal(RangeRef a, RangeRef b) {
    return a.row1 == b.row1 && a.row2 == b.row2 && a.col1 == b.col1 && a.col2 == b.col2 &&
           range_sheet1(a) == range_sheet1(b) && range_sheet2(a) == range_sheet2(b);
}

int ranges_intersect(RangeRef a, RangeRef b) {
    auto overlap = [](int a1, int a2, int b1, int b2) { return (a1 > b1 ? a1 : b1) <= (a2 < b2 ? a2 : b2); };
    return overlap(range_sheet1(a), range_sheet2(a), range_sheet1(b), range_sheet2(b)) &&
           overlap(a.row1, a.row2, b.row1, b.row2) && overlap(a.col1, a.col2, b.col1, b.col2);
}

int intersect_ranges(RangeRef a, RangeRef b, RangeRef* out) {
    if (!ranges_intersect(a, b)) return 0;
    auto larger = [](int x, int y) { return x > y ? x : y; };
    auto smaller = [](int x, int y) { return x < y ? x : y; };
    out->row1 = larger(a.row1, b.row1);
    out->row2 = smaller(a.row2, b.row2);
    out->col1 = static_cast<uint16_t>(larger(a.col1, b.col1));
    out->col2 = static_cast<uint16_t>(smaller(a.col2, b.col2));
    out->sheet1 = with_sheet(out->sheet1, larger(range_sheet1(a), range_sheet1(b)));
    out->sheet2 = with_sheet(out->sheet2, smaller(range_sheet2(a), range_sheet2(b)));
    return 1;
}

RangeRef* new_range_block() {
    if (!g_free_ranges) {
        RangeRef* block = static_cast<RangeRef*>(QLcalloc(RANGE_RECORDS_PER_BLOCK, sizeof(RangeRef)));
        g_range_blocks = static_cast<RangeRef**>(
            QLrealloc(g_range_blocks, sizeof(RangeRef*) * static_cast<size_t>(g_range_block_count + 1)));
        g_range_blocks[g_range_block_count++] = block;
        for (int i = RANGE_RECORDS_PER_BLOCK - 1; i >= 0; --i) push_free_range(&block[i]);
    }
    RangeRef* record = g_free_ranges;
    g_free_ranges = next_free_range(record);
    memset(record, 0, sizeof *record);
    return record;
}

void free_range_block(RangeRef* record) {
    if (record) push_free_range(record);
}

// ---- text of ranges ----

void reload_display_lower_case() { g_lower_case = -1; }

const char* column_letters(int column) {
    static char letters[16];
    if (!column_in_limits(column)) return nullptr;
    write_letters(column, letters);
    return letters;
}

const char* cell_address_text(int row, int column) {
    // Letters of a column 0..1023 (at most 3) and a 32-bit row in decimal.
    static char text[32];
    const char* letters = column_letters(column);
    if (!letters) return nullptr;
    // Written by hand: the file writers ask for one address per record.
    size_t length = strlen(letters);
    memcpy(text, letters, length);
    char digits[12];
    int count = 0;
    unsigned value = row < 0 ? 0u - static_cast<unsigned>(row) : static_cast<unsigned>(row);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    if (row < 0) text[length++] = '-';
    while (count) text[length++] = digits[--count];
    text[length] = '\0';
    return text;
}

size_t sheet_prefix_size(int workbook, int sheet) {
    TextBuffer b{};
    text_clear(&b);
    bool ok = append_sheet_prefix(&b, workbook ? workbook_by_number(workbook) : nullptr, sheet);
    size_t size = ok ? b.length + 1 : 0;
    text_free(&b);
    return size;
}

int sheet_prefix_text(int workbook, int sheet, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    out[0] = '\0';
    TextBuffer b{};
    text_clear(&b);
    bool ok = append_sheet_prefix(&b, workbook ? workbook_by_number(workbook) : nullptr, sheet);
    ok = ok && b.length < out_size;
    if (ok) memcpy(out, b.data, b.length + 1);
    text_free(&b);
    return ok ? 1 : 0;
}

const char* range_text(int workbook, RangeRef r, int current_sheet) {
    static TextBuffer text{};
    if (!range_is_valid(r)) return nullptr;
    const Workbook* book = workbook ? workbook_by_number(workbook) : nullptr;
    const bool single = range_is_single_cell(r);
    const int s1 = range_sheet1(r);
    const int s2 = single ? s1 : range_sheet2(r);
    const bool other_sheet = current_sheet != s1 || current_sheet != s2;
    text_clear(&text);

    auto corner = [&](uint16_t word, int sheet, int column, int row) {
        if (other_sheet || (word & RANGE_SHEET_ABS)) {
            if (word & RANGE_SHEET_ABS) text_append(&text, '$');
            if (!append_sheet_prefix(&text, book, sheet)) return false;
        }
        if (word & RANGE_COL_ABS) text_append(&text, '$');
        text_append(&text, column_letters(column));
        if (word & RANGE_ROW_ABS) text_append(&text, '$');
        char digits[16];
        snprintf(digits, sizeof digits, "%d", row);
        text_append(&text, digits);
        return true;
    };
    if (!corner(r.sheet1, s1, r.col1, r.row1)) return nullptr;
    if (single) return text.data;
    text_append(&text, "..");
    if (!corner(r.sheet2, s2, r.col2, r.row2)) return nullptr;
    return text.data;
}

char* normalize_range_text(int workbook, char* buffer, size_t buffer_size, int current_sheet) {
    RangeRef r{};
    if (!parse_range(workbook, buffer, current_sheet, &r)) return nullptr;
    const char* text = range_text(workbook, r, current_sheet);
    if (!text) return nullptr;
    size_t length = strlen(text);
    if (length >= buffer_size) return nullptr;
    memcpy(buffer, text, length + 1);
    return buffer;
}

int parse_column_letters(const char* text, int highest_column) {
    return read_letters(bytes(text), highest_column, nullptr);
}

int column_from_letters(const char* text) { return parse_column_letters(text, MAX_COLUMNS - 1); }

int parse_cell_address(const char* text, int* row, int* column) {
    const uchar* p = bytes(text);
    int c = 0, r = 0;
    uint16_t marks = 0;
    if (!read_corner(&p, MAX_COLUMNS - 1, MAX_ROWS, &c, &r, &marks)) return 0;
    *row = r;
    *column = c;
    return 1;
}

int sheet_number_by_name(Workbook* book, const char* name) {
    if (!book || !name) return 0;
    for (int sheet = 1; sheet <= book->sheet_count; ++sheet) {
        const char* sheet_name = book->sheets[sheet - 1].name;
        if (sheet_name && compare_ignoring_case(sheet_name, name) == 0) return sheet;
    }
    return 0;
}

int parse_sheet_prefix(SheetLookup lookup, Workbook* book, const char** cursor, uint16_t* sheet_word,
                       int naming_mode, int highest_sheet) {
    const uchar* p = skip_blanks(bytes(*cursor));
    bool absolute = false;
    if (*p == '$') {
        absolute = true;
        p = skip_blanks(p + 1);
    }
    NameSpan span;
    if (!scan_sheet_name(p, &span)) return 1;
    p = skip_blanks(span.after);
    if (*p == '!')
        ++p;
    else if (*p == '.' && p[1] != '.')
        ++p;
    else
        return 1;
    p = skip_blanks(p);
    int sheet = sheet_of_span(lookup, book, span, naming_mode, highest_sheet);
    if (sheet <= 0) return 0;
    *sheet_word = static_cast<uint16_t>(sheet | (absolute ? RANGE_SHEET_ABS : 0));
    *cursor = chars(p);
    return 1;
}

int sheet_number_of_text(int workbook, const char* text) {
    Workbook* book = workbook ? workbook_by_number(workbook) : nullptr;
    const uchar* p = skip_blanks(bytes(text));
    NameSpan span;
    if (!scan_sheet_name(p, &span)) return -1;
    p = skip_blanks(span.after);
    if (*p == '!') p = skip_blanks(p + 1);
    if (*p) return -1;
    int sheet = sheet_of_span(sheet_number_by_name, book, span, naming_mode_of(book), MAX_SHEETS);
    return sheet > 0 ? sheet : -1;
}

int parse_range_text(SheetLookup lookup, Workbook* book, const char* text, int current_sheet, RangeRef* out,
                     int naming_mode, int highest_sheet, int highest_row, int highest_column) {
    if (!text) return 0;
    const uint16_t start_word = static_cast<uint16_t>(current_sheet & RANGE_SHEET_MASK);
    const bool start_in_limits = current_sheet >= 1 && current_sheet <= highest_sheet;
    auto sheet_ok = [&](uint16_t word, bool from_part) {
        int sheet = word & RANGE_SHEET_MASK;
        return (from_part || start_in_limits) && sheet >= 1 && sheet <= highest_sheet;
    };

    // Corner 1: a refused sheet part is read again as no sheet part.
    const char* cursor = text;
    uint16_t word1 = start_word;
    if (!parse_sheet_prefix(lookup, book, &cursor, &word1, naming_mode, highest_sheet)) {
        cursor = text;
        word1 = start_word;
    }
    if (!sheet_ok(word1, cursor != text)) return 0;
    const uchar* p = bytes(cursor);
    int column1 = 0, row1 = 0;
    uint16_t marks1 = 0;
    if (!read_corner(&p, highest_column, highest_row, &column1, &row1, &marks1)) return 0;

    RangeRef r{};
    r.row1 = row1;
    r.col1 = static_cast<uint16_t>(column1);
    r.sheet1 = static_cast<uint16_t>(word1 | marks1);
    if (*p == '\0') {
        r.sheet1 |= RANGE_SINGLE_CELL;
        r.row2 = r.row1;
        r.col2 = r.col1;
        r.sheet2 = static_cast<uint16_t>(word1 & RANGE_SHEET_MASK);
    } else {
        if (*p != '.') return 0;
        ++p;
        if (*p == '.') ++p;
        // Corner 2 starts on the current sheet again, and here a refused
        // sheet part fails the whole text.
        cursor = chars(p);
        uint16_t word2 = start_word;
        if (!parse_sheet_prefix(lookup, book, &cursor, &word2, naming_mode, highest_sheet)) return 0;
        if (!sheet_ok(word2, cursor != chars(p))) return 0;
        p = bytes(cursor);
        int column2 = 0, row2 = 0;
        uint16_t marks2 = 0;
        if (!read_corner(&p, highest_column, highest_row, &column2, &row2, &marks2)) return 0;
        if (*p != '\0') return 0;
        r.row2 = row2;
        r.col2 = static_cast<uint16_t>(column2);
        r.sheet2 = static_cast<uint16_t>(word2 | marks2);
    }
    order_corners(&r);
    *out = r;
    return 1;
}

int parse_range(int workbook, const char* text, int current_sheet, RangeRef* out) {
    Workbook* book = workbook ? workbook_by_number(workbook) : nullptr;
    return parse_range_text(sheet_number_by_name, book, text, current_sheet, out, naming_mode_of(book), MAX_SHEETS,
                            MAX_ROWS, MAX_COLUMNS - 1);
}

int parse_range_naming_sheets(int workbook, const char* text, RangeRef* out) {
    // Read from two different sheets, a text whose corners both carry a
    // sheet part gives the same range both times.
    RangeRef one{}, two{};
    if (!parse_range(workbook, text, 1, &one) || !parse_range(workbook, text, 2, &two)) return 0;
    if (std::memcmp(&one, &two, sizeof one) != 0) return 0;
    *out = one;
    return 1;
}

int parse_range_clamped(int workbook, const char* text, int current_sheet, RangeRef* out) {
    Workbook* book = workbook ? workbook_by_number(workbook) : nullptr;
    RangeRef r{};
    if (!parse_range_text(sheet_number_by_name, book, text, current_sheet, &r, naming_mode_of(book), 4095, 9999999,
                          4095))
        return 0;
    bool clamped = false;
    auto clamp_sheet = [&](uint16_t* word) {
        if ((*word & RANGE_SHEET_MASK) > MAX_SHEETS) {
            *word = with_sheet(*word, MAX_SHEETS);
            clamped = true;
        }
    };
    auto clamp_row = [&](int32_t* row) {
        if (*row > MAX_ROWS) {
            *row = MAX_ROWS;
            clamped = true;
        }
    };
    auto clamp_column = [&](uint16_t* column) {
        if (*column > MAX_COLUMNS - 1) {
            *column = MAX_COLUMNS - 1;
            clamped = true;
        }
    };
    clamp_sheet(&r.sheet1);
    clamp_sheet(&r.sheet2);
    clamp_row(&r.row1);
    clamp_row(&r.row2);
    clamp_column(&r.col1);
    clamp_column(&r.col2);
    *out = r;
    return clamped ? 2 : 1;
}

int parse_range_or_name(int workbook, const char* text, int current_sheet, RangeRef* out) {
    if (parse_range(workbook, text, current_sheet, out)) return 1;
    return find_range_name(workbook, text, out) ? 1 : 0;
}

int letter_value(int c) {
    const CharacterSet* set = current_character_set;
    const int last = set->alphabet_length - 1;
    if (c >= set->lower_alphabet[0] && c <= set->lower_alphabet[last]) return c - set->lower_alphabet[0];
    if (c >= set->upper_alphabet[0] && c <= set->upper_alphabet[last]) return c - set->upper_alphabet[0];
    return -1;
}
