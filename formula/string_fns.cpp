// The string built-ins: CHAR, CLEAN, CODE, EXACT, FIND, HEXTONUM, NUMTOHEX,
// LEFT, RIGHT, MID, LENGTH, LOWER, UPPER, PROPER, REPEAT, REPLACE, TRIM,
// VALUE, STRING, S, N, STRLEN, STRCAT and FORMAT.
//
// Text is 8-bit, one byte per character, in the current character set:
// lengths count bytes, positions start at 0, and case mapping and the blank
// and control classes come from the set's class table, never from the
// locale. A text result is built in the evaluation's scratch buffer (the
// evaluator copies it into the result), so it holds at most 4095 bytes; a
// result that would grow beyond that ends the call with
// FN_ERR_STR_TOO_LONG. Number-to-text and text-to-number conversions are
// the C library's and so follow the process's numeric locale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/expr_util.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/scan.h"

namespace {

// Size of a text result with its terminator, and the longest result.
constexpr int RESULT_SIZE = EVALUATION_SCRATCH_SIZE;
constexpr size_t RESULT_MAX = RESULT_SIZE - 1;

// ---- arguments ----

int argument_sheet(const Value& v) { return v.cell.sheet & RANGE_SHEET_MASK; }

void require_arguments(Value* arguments, int count) {
    if (argument_count(arguments) != count) builtin_error(FN_ERR_ARG_CNT_WRONG);
}

void require_some_arguments(Value* arguments) {
    if (argument_count(arguments) < 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
}

// The argument dereferenced; it must be a string (an empty cell or a number
// is not).
const char* text_argument(Value* arguments, int index) {
    Value* v = &arguments[index];
    if (!dereference_argument(v) || v->tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    const char* text = v->text;
    return text ? text : "";
}

// The argument dereferenced; it must be a number (an empty cell is 0).
double number_argument(Value* arguments, int index) {
    Value* v = &arguments[index];
    if (!dereference_argument(v) || v->tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return v->number;
}

// A count or a position: truncated toward zero to a 32-bit integer. Values
// beyond the 32-bit range keep their sign and saturate, so a huge count
// means "all" and a huge negative one is still below zero.
int32_t truncated_integer(double value) {
    if (std::isnan(value)) return 0;
    double whole = std::trunc(value);
    if (whole >= 2147483647.0) return INT32_MAX;
    if (whole <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(whole);
}

int32_t integer_argument(Value* arguments, int index) {
    return truncated_integer(number_argument(arguments, index));
}

// The text of LOWER, UPPER and PROPER: a string as it is, a number (an
// empty cell included) as the empty text; anything else is refused.
const char* text_or_number_argument(Value* arguments, int index) {
    Value* v = &arguments[index];
    if (dereference_argument(v)) {
        if (v->tag == VAL_STRING) return v->text ? static_cast<const char*>(v->text) : "";
        if (v->tag == VAL_NUMBER) return "";
    }
    builtin_error(FN_ERR_IMPROP_ARG_TYPE);
}

// ---- results ----

// A text result being written into the scratch buffer.
struct ResultText {
    char* buffer;
    size_t length;
};

ResultText begin_result() {
    ResultText out{evaluation_scratch(), 0};
    out.buffer[0] = '\0';
    return out;
}

// Appends count bytes; a result longer than 4095 bytes ends the call with
// FN_ERR_STR_TOO_LONG, as append_bounded does for whole texts.
void append_bytes(ResultText* out, const char* bytes, size_t count) {
    if (count > RESULT_MAX - out->length) builtin_error(FN_ERR_STR_TOO_LONG);
    std::memcpy(out->buffer + out->length, bytes, count);
    out->length += count;
    out->buffer[out->length] = '\0';
}

void append_byte(ResultText* out, unsigned char c) {
    char byte = static_cast<char>(c);
    append_bytes(out, &byte, 1);
}

// Appends a whole text through append_bounded.
void append_text(ResultText* out, const char* text) {
    append_bounded(out->buffer, text, RESULT_SIZE);
    out->length += std::strlen(out->buffer + out->length);
}

void return_text(Value* result, const ResultText& out) { set_string_value(*result, out.buffer); }

void return_number(Value* result, double number) { set_number_value(*result, number); }

// ---- cells ----

// The value of the cell at the position, a formula brought up to date
// first; a format-only or alias record holds no value. A text comes as a
// copy the caller frees.
CellRecord* read_cell_value(int sheet, int row, int column, CellValue* value) {
    CellRecord* record = get_cell_value(evaluating_workbook(), sheet, row, column, value);
    if (record && (cell_kind(record) == CELL_FORMAT_ONLY || cell_kind(record) == CELL_ALIAS)) {
        if (value->form == VALUE_HEAP_STRING) QLfree(value->text);
        value->form = VALUE_NONE;
    }
    return record;
}

// The text of S for the cell at the position: its text when it holds one,
// else the empty text. Any cell value, an error included, gives no failure.
void cell_text_into(ResultText* out, int sheet, int row, int column) {
    CellValue value;
    CellRecord* record = read_cell_value(sheet, row, column, &value);
    if (!record) return;
    if (value.form == VALUE_HEAP_STRING) {
        char* text = value.text;
        size_t length = text ? std::strlen(text) : 0;
        // A cell text is at most 4095 bytes and so always fits.
        if (length > RESULT_MAX - out->length) length = RESULT_MAX - out->length;
        if (length) std::memcpy(out->buffer + out->length, text, length);
        out->length += length;
        out->buffer[out->length] = '\0';
        QLfree(text);
    } else if (value.form == VALUE_REPEAT_TEXT) {
        char text[CELL_INLINE_TEXT_MAX + 1];
        copy_cell_text(record, text, sizeof text);
        append_text(out, text);
    }
}

// The number of N for the cell at the position: its number, else 0 (an
// error cell included).
double cell_number(int sheet, int row, int column) {
    CellValue value;
    CellRecord* record = read_cell_value(sheet, row, column, &value);
    if (!record) return 0;
    if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
    return value.form == VALUE_NUMBER ? static_cast<double>(value.number) : 0.0;
}

// The display text of the cell at the position; empty for no cell.
const char* display_text_at(int sheet, int row, int column) {
    int workbook = evaluating_workbook();
    return cell_display_text(workbook, find_cell(workbook, sheet, row, column), nullptr);
}

// ---- making texts ----

void builtin_char(Value* result, Value* arguments) {
    double code = sole_numeric_argument(arguments);
    int32_t byte = truncated_integer(code);
    if (byte < 1 || byte > 255) builtin_error(FN_ERR_OP_OUT_OF_RANGE);
    ResultText out = begin_result();
    append_byte(&out, static_cast<unsigned char>(byte));
    return_text(result, out);
}

void builtin_clean(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const char* text = text_argument(arguments, 1);
    ResultText out = begin_result();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!is_control_char(*p)) append_byte(&out, *p);
    return_text(result, out);
}

void builtin_code(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const char* text = text_argument(arguments, 1);
    return_number(result, static_cast<unsigned char>(text[0]));
}

void builtin_exact(Value* result, Value* arguments) {
    require_arguments(arguments, 2);
    const char* a = text_argument(arguments, 1);
    const char* b = text_argument(arguments, 2);
    return_number(result, std::strcmp(a, b) == 0 ? 1 : 0);
}

// FIND(sub, text, start): the first position at or after start where sub
// occurs in text.
void builtin_find(Value* result, Value* arguments) {
    require_arguments(arguments, 3);
    const char* sub = text_argument(arguments, 1);
    const char* text = text_argument(arguments, 2);
    int32_t start = integer_argument(arguments, 3);
    int64_t sub_length = static_cast<int64_t>(std::strlen(sub));
    int64_t text_length = static_cast<int64_t>(std::strlen(text));
    if (sub_length > text_length) builtin_error(FN_ERR_SUBSTR_GT_STR);
    if (start < 0 || start > text_length - 1) builtin_error(FN_ERR_INDEX_OUT_OF_RNG);
    for (int64_t i = start; i <= text_length - sub_length; ++i)
        if (std::memcmp(text + i, sub, static_cast<size_t>(sub_length)) == 0) {
            return_number(result, static_cast<double>(i));
            return;
        }
    builtin_error(FN_ERR_SUBSTR_NOT_FOUND);
}

// HEXTONUM(text): up to eight hexadecimal digits, blanks around them and
// leading zeros allowed, read as a 32-bit two's complement value.
void builtin_hextonum(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text_argument(arguments, 1));
    while (*p && is_blank_char(*p)) ++p;
    while (*p == '0') ++p;
    uint32_t bits = 0;
    int digits = 0;
    for (; *p && is_hex_char(*p); ++p) {
        if (++digits > 8) builtin_error(FN_ERR_HEX_GT_32B);
        bits = (bits << 4) | static_cast<uint32_t>(hex_digit_value(*p));
    }
    if (*p) {
        if (!is_blank_char(*p)) builtin_error(FN_ERR_NON_HEX_DIGITS);
        while (*p && is_blank_char(*p)) ++p;
        if (*p) builtin_error(FN_ERR_NON_HEX_DIGITS);
    }
    return_number(result, static_cast<int32_t>(bits));
}

// NUMTOHEX(number): lower-case hexadecimal digits of the 32-bit value,
// negative numbers as their two's complement.
void builtin_numtohex(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    double number = std::trunc(number_argument(arguments, 1));
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) builtin_error(FN_ERR_MAGNITUDE);
    uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(number));
    ResultText out = begin_result();
    char digits[16];
    snprintf(digits, sizeof digits, "%x", bits);
    append_text(&out, digits);
    return_text(result, out);
}

// ---- taking texts apart ----

void builtin_left(Value* result, Value* arguments) {
    require_arguments(arguments, 2);
    const char* text = text_argument(arguments, 1);
    int32_t n = integer_argument(arguments, 2);
    if (n < 0) builtin_error(FN_ERR_CNT_LT_0);
    size_t length = std::strlen(text);
    ResultText out = begin_result();
    append_bytes(&out, text, std::min(length, static_cast<size_t>(n)));
    return_text(result, out);
}

void builtin_right(Value* result, Value* arguments) {
    require_arguments(arguments, 2);
    const char* text = text_argument(arguments, 1);
    int32_t n = integer_argument(arguments, 2);
    if (n < 0) builtin_error(FN_ERR_CNT_LT_0);
    size_t length = std::strlen(text);
    size_t count = std::min(length, static_cast<size_t>(n));
    ResultText out = begin_result();
    append_bytes(&out, text + (length - count), count);
    return_text(result, out);
}

// MID(text, start, n): up to n bytes from position start.
void builtin_mid(Value* result, Value* arguments) {
    require_arguments(arguments, 3);
    const char* text = text_argument(arguments, 1);
    int32_t start = integer_argument(arguments, 2);
    int32_t n = integer_argument(arguments, 3);
    int64_t length = static_cast<int64_t>(std::strlen(text));
    if (start < 0 || start > length - 1) builtin_error(FN_ERR_INDEX_OUT_OF_RNG);
    if (n < 0) builtin_error(FN_ERR_CNT_LT_0);
    int64_t count = std::min<int64_t>(n, length - start);
    ResultText out = begin_result();
    append_bytes(&out, text + start, static_cast<size_t>(count));
    return_text(result, out);
}

void builtin_length(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    return_number(result, static_cast<double>(std::strlen(text_argument(arguments, 1))));
}

// ---- case ----

// The text argument with every byte mapped through the current character
// set's table.
void map_text_argument(Value* result, Value* arguments, unsigned char (*map)(unsigned char)) {
    require_arguments(arguments, 1);
    const char* text = text_or_number_argument(arguments, 1);
    ResultText out = begin_result();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) append_byte(&out, map(*p));
    return_text(result, out);
}

void builtin_lower(Value* result, Value* arguments) { map_text_argument(result, arguments, lower_case_char); }

void builtin_upper(Value* result, Value* arguments) { map_text_argument(result, arguments, upper_case_char); }

// PROPER: the first byte and every byte after a blank in upper case, all
// others in lower case.
void builtin_proper(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const char* text = text_or_number_argument(arguments, 1);
    ResultText out = begin_result();
    bool word_start = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        append_byte(&out, word_start ? upper_case_char(*p) : lower_case_char(*p));
        word_start = is_blank_char(*p);
    }
    return_text(result, out);
}

// ---- building texts ----

void builtin_repeat(Value* result, Value* arguments) {
    require_arguments(arguments, 2);
    const char* text = text_argument(arguments, 1);
    int32_t n = integer_argument(arguments, 2);
    if (n < 0) builtin_error(FN_ERR_CNT_LT_0);
    size_t length = std::strlen(text);
    // Tested before any copy, so a huge count costs nothing.
    if (static_cast<uint64_t>(length) * static_cast<uint64_t>(n) > RESULT_MAX) builtin_error(FN_ERR_STR_TOO_LONG);
    ResultText out = begin_result();
    if (length)
        for (int32_t i = 0; i < n; ++i) append_bytes(&out, text, length);
    return_text(result, out);
}

// REPLACE(text, start, n, new): the first start bytes, new, then the text
// after start + n; start and n are clipped to the text.
void builtin_replace(Value* result, Value* arguments) {
    require_arguments(arguments, 4);
    const char* text = text_argument(arguments, 1);
    int32_t start = integer_argument(arguments, 2);
    int32_t n = integer_argument(arguments, 3);
    const char* replacement = text_argument(arguments, 4);
    if (start < 0 || n < 0) builtin_error(FN_ERR_ARG_OUT_OF_RNG);
    size_t length = std::strlen(text);
    size_t head = std::min(length, static_cast<size_t>(start));
    size_t removed = std::min(length - head, static_cast<size_t>(n));
    ResultText out = begin_result();
    append_bytes(&out, text, head);
    append_text(&out, replacement);
    append_text(&out, text + head + removed);
    return_text(result, out);
}

// TRIM: no blanks at either end, every inner run of them one space.
void builtin_trim(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const char* text = text_argument(arguments, 1);
    ResultText out = begin_result();
    bool after_copied = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (!is_blank_char(*p)) {
            append_byte(&out, *p);
            after_copied = true;
        } else if (after_copied) {
            append_byte(&out, ' ');
            after_copied = false;
        }
    }
    if (out.length && out.buffer[out.length - 1] == ' ') out.buffer[--out.length] = '\0';
    return_text(result, out);
}

// ---- conversions ----

// VALUE(text): the number the text begins with (blanks before it skipped,
// anything after it ignored), by the C library's conversion in the current
// numeric locale; 0 when the text does not begin with a number.
void builtin_value(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const char* text = text_argument(arguments, 1);
    char* end = nullptr;
    double number = strtod(text, &end);
    return_number(result, end == text ? 0.0 : number);
}

// STRING(x, places): x in fixed notation with the places ("%.<places>lf"
// in the current numeric locale). Anything but a number counts as 0.
void builtin_string(Value* result, Value* arguments) {
    require_arguments(arguments, 2);
    Value* x = &arguments[1];
    double number = 0;
    if (dereference_argument(x) && x->tag == VAL_NUMBER) number = x->number;
    int32_t places = integer_argument(arguments, 2);
    if (places < 0 || places > 15) builtin_error(FN_ERR_PLACES);
    char format[16];
    snprintf(format, sizeof format, "%%.%dlf", places);
    // At most 309 integer digits, a sign, a point and 15 places: it fits.
    ResultText out = begin_result();
    snprintf(out.buffer, RESULT_SIZE, format, number);
    out.length = std::strlen(out.buffer);
    return_text(result, out);
}

// S(x), x as it is: a string itself; a cell's text (of the top-left cell of
// a range); the empty text for anything else; an error its own code.
void builtin_s(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const Value& v = arguments[1];
    ResultText out = begin_result();
    switch (v.tag) {
    case VAL_STRING:
        append_text(&out, v.text ? static_cast<const char*>(v.text) : "");
        break;
    case VAL_CELL:
        cell_text_into(&out, argument_sheet(v), v.cell.row, v.cell.column);
        break;
    case VAL_RANGE:
        cell_text_into(&out, range_sheet1(v.range), v.range.row1, v.range.col1);
        break;
    case VAL_ERROR:
        builtin_error(static_cast<int>(v.error.code));
    default:
        break;
    }
    return_text(result, out);
}

// N(x), x as it is: a number itself; a cell's number (of the top-left cell
// of a range), else 0; an error its own code; anything else 0.
void builtin_n(Value* result, Value* arguments) {
    require_arguments(arguments, 1);
    const Value& v = arguments[1];
    switch (v.tag) {
    case VAL_NUMBER:
        return_number(result, v.number);
        return;
    case VAL_CELL:
        return_number(result, cell_number(argument_sheet(v), v.cell.row, v.cell.column));
        return;
    case VAL_RANGE:
        return_number(result, cell_number(range_sheet1(v.range), v.range.row1, v.range.col1));
        return;
    case VAL_ERROR:
        builtin_error(static_cast<int>(v.error.code));
    default:
        return_number(result, 0);
        return;
    }
}

// STRLEN(x, ...): the total length of the string arguments and of the
// display texts of the referenced cells.
void builtin_strlen(Value* result, Value* arguments) {
    require_some_arguments(arguments);
    int count = argument_count(arguments);
    double total = 0;
    for (int i = 1; i <= count; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_STRING:
            total += static_cast<double>(v.text ? std::strlen(v.text) : 0);
            break;
        case VAL_CELL:
            total += static_cast<double>(std::strlen(display_text_at(argument_sheet(v), v.cell.row, v.cell.column)));
            break;
        case VAL_ERROR:
            builtin_error(static_cast<int>(v.error.code));
        default:
            builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        }
    }
    return_number(result, total);
}

// Appends the display texts of the cells of the range, sheet by sheet, row
// by row, column by column.
void append_range_texts(ResultText* out, const RangeRef& range) {
    int workbook = evaluating_workbook();
    int sheet1 = std::min(range_sheet1(range), range_sheet2(range));
    int sheet2 = std::max(range_sheet1(range), range_sheet2(range));
    int row1 = std::min(range.row1, range.row2), row2 = std::max(range.row1, range.row2);
    int column1 = std::min(range.col1, range.col2), column2 = std::max(range.col1, range.col2);

    // The positions holding cells, found by the cell walk (which visits them
    // in no useful order) and sorted by a key in sheet, row, column order.
    // Positions rather than records are kept: bringing a formula up to date
    // for its display may replace cells.
    RangeIterator walk;
    init_range_iterator(workbook, row1, row2, make_columns_word(column1, column2), make_sheets_word(sheet1, sheet2),
                        &walk, POOLS_WITH_VALUES);
    size_t capacity = 64, used = 0;
    uint32_t* keys = static_cast<uint32_t*>(QLmalloc(capacity * sizeof *keys));
    while (CellRecord* record = next_range_cell(&walk)) {
        if (used == capacity) {
            capacity *= 2;
            keys = static_cast<uint32_t*>(QLrealloc(keys, capacity * sizeof *keys));
        }
        keys[used++] = (static_cast<uint32_t>(record->sheet) << 24) | (static_cast<uint32_t>(record->row) << 10) |
                       static_cast<uint32_t>(record->column);
    }
    std::sort(keys, keys + used);
    for (size_t i = 0; i < used; ++i) {
        const char* text = display_text_at(static_cast<int>(keys[i] >> 24), static_cast<int>((keys[i] >> 10) & 0x3fff),
                                           static_cast<int>(keys[i] & 0x3ff));
        if (std::strlen(text) > RESULT_MAX - out->length) {
            QLfree(keys);
            builtin_error(FN_ERR_STR_TOO_LONG);
        }
        append_text(out, text);
    }
    QLfree(keys);
}

// STRCAT(x, ...): the arguments joined in order: numbers by "%.15lg",
// strings as they are, cells and ranges by their display texts.
void builtin_strcat(Value* result, Value* arguments) {
    require_some_arguments(arguments);
    int count = argument_count(arguments);
    ResultText out = begin_result();
    for (int i = 1; i <= count; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_NUMBER: {
            char number[64];
            snprintf(number, sizeof number, "%.15lg", static_cast<double>(v.number));
            append_text(&out, number);
            break;
        }
        case VAL_STRING:
            append_text(&out, v.text ? static_cast<const char*>(v.text) : "");
            break;
        case VAL_CELL:
            append_text(&out, display_text_at(argument_sheet(v), v.cell.row, v.cell.column));
            break;
        case VAL_RANGE:
            append_range_texts(&out, v.range);
            break;
        case VAL_ERROR:
            builtin_error(static_cast<int>(v.error.code));
        default:
            builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        }
    }
    return_text(result, out);
}

// ---- FORMAT ----

struct FormatName {
    const char* name;
    int code;
};

// The formats FORMAT knows by name; fraction and the currency formats have none.
const FormatName format_names[] = {
    {"DEFAULT", NUMBER_FORMAT_DEFAULT},   {"SCIENTIFIC", NUMBER_FORMAT_SCIENTIFIC},
    {"FIXED", NUMBER_FORMAT_FIXED},       {"GENERAL", NUMBER_FORMAT_GENERAL},
    {"DOLLARS", NUMBER_FORMAT_DOLLARS},   {"COMMA", NUMBER_FORMAT_COMMA},
    {"HEX", NUMBER_FORMAT_HEX},           {"LOGIC", NUMBER_FORMAT_LOGIC},
    {"DD-MMM-YY", NUMBER_FORMAT_DD_MMM_YY}, {"DD-MMM", NUMBER_FORMAT_DD_MMM},
    {"MMM-YY", NUMBER_FORMAT_MMM_YY},     {"MM/DD/YY", NUMBER_FORMAT_MM_DD_YY},
    {"HIDDEN", NUMBER_FORMAT_HIDDEN},     {"HH:MM:SS", NUMBER_FORMAT_HH_MM_SS},
    {"PERCENT", NUMBER_FORMAT_PERCENT},   {"TEXT", NUMBER_FORMAT_TEXT},
    {"YY-MM-DD", NUMBER_FORMAT_YY_MM_DD}, {"DD.MM.YY", NUMBER_FORMAT_DD_MM_YY},
    {"HH:MM", NUMBER_FORMAT_HH_MM},       {"YYYY-MM-DD", NUMBER_FORMAT_YYYY_MM_DD},
};

// The format code of a name: upper-cased in the current character set,
// spaces at both ends removed, then compared exactly; -1 when unknown.
int format_code_of_name(const char* name) {
    // No known name comes near this length, so a longer one is unknown.
    char copy[64];
    while (*name == ' ') ++name;
    size_t length = std::strlen(name);
    while (length && name[length - 1] == ' ') --length;
    if (length >= sizeof copy) return -1;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    uppercase_text(copy);
    for (const FormatName& entry : format_names)
        if (std::strcmp(copy, entry.name) == 0) return entry.code;
    return -1;
}

// FORMAT(name, places, value): the text the value shows in the named format
// with the places, one trailing space removed.
void builtin_format(Value* result, Value* arguments) {
    require_arguments(arguments, 3);
    const char* name = text_argument(arguments, 1);
    double places_value = number_argument(arguments, 2);

    int workbook = evaluating_workbook();
    int sheet = 0, row = 0, column = 0;
    evaluating_cell(&sheet, &row, &column);

    // The value goes into a temporary cell that lives on this frame and is
    // in no pool or hash; it shares the texts and formula of what it copies
    // and owns nothing, so failing later leaves nothing behind.
    CellRecord cell{};
    cell.sheet = static_cast<uint32_t>(sheet > 0 ? sheet : 1);
    cell.row = static_cast<uint32_t>(row > 0 ? row : 1);
    cell.column = static_cast<uint32_t>(column >= 0 ? column : 0);
    set_cell_type(&cell, CELL_FORMAT_ONLY, VALUE_NONE);
    char text[RESULT_SIZE];
    const Value& v = arguments[3];
    switch (v.tag) {
    case VAL_NUMBER:
        set_cell_type(&cell, CELL_NUMBER, VALUE_NUMBER);
        cell.value.number = v.number;
        set_cell_justification(&cell, JUSTIFY_AUTOMATIC);
        break;
    case VAL_STRING:
        text[0] = '\0';
        append_bounded(text, v.text ? static_cast<const char*>(v.text) : "", RESULT_SIZE);
        set_cell_type(&cell, CELL_TEXT, VALUE_HEAP_STRING);
        cell.value.text = text;
        break;
    case VAL_CELL: {
        // Brought up to date first, so that showing the copy computes nothing.
        CellValue current;
        CellRecord* record = get_cell_value(workbook, argument_sheet(v), v.cell.row, v.cell.column, &current);
        if (current.form == VALUE_HEAP_STRING) QLfree(current.text);
        if (record) {
            std::memcpy(static_cast<void*>(&cell), record, sizeof cell);
            cell.flags |= CELL_VISITED;
        }
        break;
    }
    case VAL_ERROR:
        builtin_error(static_cast<int>(v.error.code));
    default:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }

    int format = format_code_of_name(name);
    if (format < 0) builtin_error(FN_ERR_UNKNOWN_FMT);
    int32_t places = truncated_integer(places_value);
    if (places < 0 || places > 15) builtin_error(FN_ERR_PLACES);

    set_cell_format(&cell, format);
    set_cell_places(&cell, places);
    ResultText out = begin_result();
    append_text(&out, cell_display_text(workbook, &cell, nullptr));
    if (out.length && out.buffer[out.length - 1] == ' ') out.buffer[--out.length] = '\0';
    return_text(result, out);
}

}  // namespace

void register_string_builtins() {
    set_builtin_entry("CHAR", builtin_char);
    set_builtin_entry("CLEAN", builtin_clean);
    set_builtin_entry("CODE", builtin_code);
    set_builtin_entry("EXACT", builtin_exact);
    set_builtin_entry("FIND", builtin_find);
    set_builtin_entry("HEXTONUM", builtin_hextonum);
    set_builtin_entry("NUMTOHEX", builtin_numtohex);
    set_builtin_entry("LEFT", builtin_left);
    set_builtin_entry("RIGHT", builtin_right);
    set_builtin_entry("MID", builtin_mid);
    set_builtin_entry("LENGTH", builtin_length);
    set_builtin_entry("LOWER", builtin_lower);
    set_builtin_entry("UPPER", builtin_upper);
    set_builtin_entry("PROPER", builtin_proper);
    set_builtin_entry("REPEAT", builtin_repeat);
    set_builtin_entry("REPLACE", builtin_replace);
    set_builtin_entry("TRIM", builtin_trim);
    set_builtin_entry("VALUE", builtin_value);
    set_builtin_entry("STRING", builtin_string);
    set_builtin_entry("S", builtin_s);
    set_builtin_entry("N", builtin_n);
    set_builtin_entry("STRLEN", builtin_strlen);
    set_builtin_entry("STRCAT", builtin_strcat);
    set_builtin_entry("FORMAT", builtin_format);
}
