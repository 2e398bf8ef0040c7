// The reference, selection, date, lookup, message and linked-file
// built-ins: @, ROW, ROWS, COL, COLS, CELLREF, RANGEREF, CHOOSE, INIT, DATE,
// TIME, HOUR, MINUTE, SECOND, DAY, MONTH, YEAR, NOW, TODAY, DATEVALUE,
// TIMEVALUE, VLOOKUP, HLOOKUP, ALARM, SALARM, MESSAGE, REGEX, ANNOTATE,
// XVALUE, XHLOOKUP and XVLOOKUP.
#include <cstdio>
#include <cstring>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/file_link.h"
#include "formula/fn_support.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/date2.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/regex.h"
#include "model/view_services.h"

namespace {

// Built-in arguments start at index 1. A wrong count ends the evaluation in builtin_error, so code
// after this call may read arguments 1 to count without a further check.
void require_count(Value* arguments, int count) {
    if (argument_count(arguments) != count) builtin_error(FN_ERR_ARG_CNT_WRONG);
}

// Only the sheet is wanted; the row and column are there because evaluating_cell fills all three.
// CELLREF, RANGEREF and @ use it as the sheet of references that are built from numbers or text.
int current_sheet() {
    int sheet = 1, row = 1, column = 0;
    evaluating_cell(&sheet, &row, &column);
    return sheet;
}

// ---- references ----

void fn_at(Value* result, Value* arguments) {
    require_count(arguments, 1);
    dereference_argument(&arguments[1]);
    // After dereferencing, the argument may come from a literal or from a cell holding the text;
    // either way it has to be a string before its text pointer may be used.
    if (arguments[1].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    RangeRef range;
    if (!parse_range_or_name(evaluating_workbook(), arguments[1].text, current_sheet(), &range))
        builtin_error(FN_ERR_ARG_CELL_OR_RNG);
    // A single cell on a single sheet becomes a cell value and anything larger a range value. The
    // tag matters to the caller: fn_xvalue takes a cell but no range, while lookup takes a range
    // but no cell.
    if (range.row1 == range.row2 && range.col1 == range.col2 && range_sheet1(range) == range_sheet2(range)) {
        // The mask keeps the sheet number and the absolute marks of the first corner and drops the
        // other bits of the sheet field.
        set_cell_value(*result, range.row1, range.col1, static_cast<uint16_t>(range.sheet1 & (RANGE_SHEET_MASK | RANGE_ABS_MARKS)));
    } else {
        set_range_value(*result, range);
    }
}

// ROW and COL: the first row or column of the argument, of the cell being
// evaluated without one.
void row_or_column(Value* result, Value* arguments, bool row) {
    int count = argument_count(arguments);
    if (count > 1) builtin_error(FN_ERR_TOO_MANY_ARGS);
    if (count == 0) {
        // Rows count from 1 and columns from 0, the same bases that valid_row and valid_column
        // accept, so CELLREF(COL(x), ROW(x)) leads back to the position of x.
        int sheet = 1, r = 1, c = 0;
        evaluating_cell(&sheet, &r, &c);
        set_number_value(*result, row ? r : c);
        return;
    }
    // The argument is not dereferenced, because its position is wanted and not its content. An
    // error value is therefore passed on by hand, and a plain number or string is a type error.
    const Value& v = arguments[1];
    switch (v.tag) {
    case VAL_ERROR: rethrow_error_value(v);
    case VAL_CELL: set_number_value(*result, row ? v.cell.row : v.cell.column); return;
    case VAL_RANGE: set_number_value(*result, row ? v.range.row1 : v.range.col1); return;
    default: builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
}

void fn_row(Value* result, Value* arguments) { row_or_column(result, arguments, true); }
void fn_col(Value* result, Value* arguments) { row_or_column(result, arguments, false); }

void rows_or_columns(Value* result, Value* arguments, bool rows) {
    require_count(arguments, 1);
    const Value& v = arguments[1];
    if (v.tag == VAL_ERROR) rethrow_error_value(v);
    if (v.tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    // Both ends belong to the range, hence the + 1: rows 3 to 7 give 7 - 3 + 1 = 5. The first
    // operand is made a double so that the whole sum is done in floating point.
    double n = rows ? static_cast<double>(v.range.row2) - v.range.row1 + 1
                    : static_cast<double>(v.range.col2) - v.range.col1 + 1;
    set_number_value(*result, n);
}

void fn_rows(Value* result, Value* arguments) { rows_or_columns(result, arguments, true); }
void fn_cols(Value* result, Value* arguments) { rows_or_columns(result, arguments, false); }

// Dereferences the arguments 1..count, each of which must be a number.
void numeric_arguments(Value* arguments, int count, int message) {
    // Arguments are taken from left to right, so when several are unusable the leftmost one
    // decides which error the formula shows.
    for (int i = 1; i <= count; ++i) {
        dereference_argument(&arguments[i]);
        if (arguments[i].tag != VAL_NUMBER) builtin_error(message);
    }
}

// The upper bound is MAX_ROWS + 1, exclusive, because the check sees the number before whole_part
// drops its fraction: MAX_ROWS + 0.5 still means the last row. A NaN fails both comparisons and so
// is refused.
bool valid_row(double row) { return row >= 1 && row < MAX_ROWS + 1; }
// Columns count from 0, so MAX_COLUMNS itself is already outside, while MAX_COLUMNS - 0.5 still
// means the last column.
bool valid_column(double column) { return column >= 0 && column < MAX_COLUMNS; }

void fn_cellref(Value* result, Value* arguments) {
    require_count(arguments, 2);
    numeric_arguments(arguments, 2, FN_ERR_IMPROP_ARG_TYPE);
    // The column comes first in the formula, as in CELLREF(column, row), but set_cell_value takes
    // the row first.
    double column = arguments[1].number, row = arguments[2].number;
    // The range check has to come before the conversions below: a number outside the range of
    // uint16_t would not survive the cast and could name some other cell.
    if (!valid_row(row) || !valid_column(column)) builtin_error(FN_ERR_INVALID_CELL_REF);
    set_cell_value(*result, whole_part(row), static_cast<uint16_t>(whole_part(column)),
                   static_cast<uint16_t>(current_sheet()));
}

void fn_rangeref(Value* result, Value* arguments) {
    require_count(arguments, 4);
    numeric_arguments(arguments, 4, FN_ERR_IMPROP_ARG_TYPE);
    // The four numbers are column and row of one corner, then column and row of the other.
    double c1 = arguments[1].number, r1 = arguments[2].number;
    double c2 = arguments[3].number, r2 = arguments[4].number;
    if (!valid_row(r1) || !valid_row(r2) || !valid_column(c1) || !valid_column(c2))
        builtin_error(FN_ERR_INVALID_RNG_REF);
    // The braces zero the whole structure, so no field that is not set here holds garbage. The
    // corners stay in the order given, and code that walks such a range has to order it first, as
    // table_lookup does with ordered_range.
    RangeRef range{};
    range.row1 = whole_part(r1);
    range.row2 = whole_part(r2);
    range.col1 = static_cast<uint16_t>(whole_part(c1));
    range.col2 = static_cast<uint16_t>(whole_part(c2));
    range.sheet1 = range.sheet2 = static_cast<uint16_t>(current_sheet());
    set_range_value(*result, range);
}

// ---- selection ----

void fn_choose(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 1) builtin_error(FN_ERR_TOO_FEW_ARGS);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_FIRST_NUMERIC);
    double k = arguments[1].number;
    // The count includes the selector, so CHOOSE with three choices has count 4 and accepts k
    // below 3. The comparisons are written negated so that a NaN selector is refused too.
    if (!(k > -1) || !(k < count - 1)) builtin_error(FN_ERR_SEL_OUT_OF_RNG);
    int index = whole_part(k);
    Value chosen;
    // The selector counts from 0 and the choices begin at argument 2, so CHOOSE(1, a, b) takes
    // arguments[3], which is b. Only the chosen argument is evaluated; an error or side effect in
    // another choice does not occur.
    evaluate_lazy_argument(&chosen, arguments[index + 2]);
    set_result_moving_text(result, &chosen);
}

void fn_init(Value* result, Value* arguments) {
    require_count(arguments, 2);
    bool later = recalc_pass_flags(evaluating_workbook()) & 0x40;
    Value chosen;
    // Bit 0x40 of the workbook's recalculation flags picks the second argument, otherwise the
    // first is used. Just the picked one is evaluated, so the other cannot fail the formula.
    evaluate_lazy_argument(&chosen, arguments[later ? 2 : 1]);
    set_result_moving_text(result, &chosen);
}

// ---- dates and times ----

void fn_date(Value* result, Value* arguments) {
    require_count(arguments, 3);
    numeric_arguments(arguments, 3, FN_ERR_ARG_NUMERIC);
    // The arguments are year, month and day, each cut to a whole number first. A serial of 0 is
    // how date_serial reports a date it cannot form.
    DateSerial serial = date_serial(whole_part(arguments[1].number), whole_part(arguments[2].number),
                                    whole_part(arguments[3].number));
    if (serial == 0) builtin_error(FN_ERR_INVALID_DATE);
    set_number_value(*result, serial);
}

void fn_time(Value* result, Value* arguments) {
    require_count(arguments, 3);
    numeric_arguments(arguments, 3, FN_ERR_ARG_NUMERIC);
    double fraction = 0;
    // The arguments are hours, minutes and seconds. time_fraction reports through its return value
    // whether they make a time, and the fraction is used only if they do.
    if (!time_fraction(&fraction, whole_part(arguments[1].number), whole_part(arguments[2].number),
                       whole_part(arguments[3].number)))
        builtin_error(FN_ERR_TIME);
    set_number_value(*result, fraction);
}

enum TimePart { HOURS, MINUTES, SECONDS };

void time_part(Value* result, Value* arguments, TimePart part) {
    double t = sole_numeric_argument(arguments);
    int h = 0, m = 0, s = 0;
    // The number is split once into all three parts and the caller's choice picks one. As a
    // fraction of a day, 0.75 is 18:00:00, so HOUR gives 18 and MINUTE gives 0.
    fraction_to_time(t, &h, &m, &s);
    set_number_value(*result, part == HOURS ? h : part == MINUTES ? m : s);
}

void fn_hour(Value* result, Value* arguments) { time_part(result, arguments, HOURS); }
void fn_minute(Value* result, Value* arguments) { time_part(result, arguments, MINUTES); }
void fn_second(Value* result, Value* arguments) { time_part(result, arguments, SECONDS); }

enum DatePart { DAYS, MONTHS, YEARS };

void date_part(Value* result, Value* arguments, DatePart part) {
    double d = sole_numeric_argument(arguments);
    // The exclusive bound LAST_DATE_SERIAL + 1 lets a time of day ride along on the last date:
    // LAST_DATE_SERIAL + 0.5 is accepted and whole_part then drops the fraction. The negated test
    // also refuses a NaN.
    if (!(d >= 2 && d < LAST_DATE_SERIAL + 1)) builtin_error(FN_ERR_INVALID_DATE);
    int year = 0, month = 0, day = 0;
    serial_to_date(whole_part(d), &year, &month, &day);
    set_number_value(*result, part == DAYS ? day : part == MONTHS ? month : year);
}

void fn_day(Value* result, Value* arguments) { date_part(result, arguments, DAYS); }
void fn_month(Value* result, Value* arguments) { date_part(result, arguments, MONTHS); }
void fn_year(Value* result, Value* arguments) { date_part(result, arguments, YEARS); }

void now_or_today(Value* result, Value* arguments, bool with_time) {
    if (argument_count(arguments) != 0) builtin_error(FN_ERR_NO_ARGS);
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    // The clock is read once for both date and time. Two separate readings around midnight could
    // join the date of one day to the time of the next.
    current_date_time(&year, &month, &day, &hours, &minutes, &seconds);
    double value = date_serial(year, month, day);
    double fraction = 0;
    // TODAY skips this step and stays a whole serial; NOW is the same serial plus the time as a
    // fraction of a day.
    if (with_time && time_fraction(&fraction, hours, minutes, seconds)) value += fraction;
    set_number_value(*result, value);
}

void fn_now(Value* result, Value* arguments) { now_or_today(result, arguments, true); }
void fn_today(Value* result, Value* arguments) { now_or_today(result, arguments, false); }

// The pointer returned is the argument's own text. It stays the property of the argument, so
// callers only read it and do not free it.
const char* sole_string_argument(Value* arguments) {
    require_count(arguments, 1);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return arguments[1].text;
}

void fn_datevalue(Value* result, Value* arguments) {
    const char* text = sole_string_argument(arguments);
    int month = 0, day = 0, year = 0;
    // parse_date fills month, day, year, while date_serial takes year, month, day. Text that does
    // not parse and a date that does not exist both end up as serial 0 and share one error.
    DateSerial serial = parse_date(text, &month, &day, &year) ? date_serial(year, month, day) : 0;
    if (serial == 0) builtin_error(FN_ERR_INVALID_DATE);
    set_number_value(*result, serial);
}

void fn_timevalue(Value* result, Value* arguments) {
    const char* text = sole_string_argument(arguments);
    int hours = 0, minutes = 0, seconds = 0;
    double fraction = 0;
    // The short circuit matters: time_fraction is called only after parse_time has filled the
    // three parts.
    if (!parse_time(text, &hours, &minutes, &seconds) || !time_fraction(&fraction, hours, minutes, seconds))
        builtin_error(FN_ERR_TIME);
    set_number_value(*result, fraction);
}

// ---- table lookup ----

// Reads one cell of a lookup table into out: a number, a text in the
// scratch buffer, else the number 0.
using TableReader = void (*)(Value* out, int slot, int sheet, int row, int column);

// The slot is unused; it is there so that the signature fits TableReader. A cell with neither
// number nor text reads as 0, which means an empty key cell takes part in a numeric lookup as the
// key 0.
void cell_as_value(Value* out, int, int sheet, int row, int column) {
    double number = 0;
    if (numeric_cell_value(sheet, row, column, &number)) {
        set_number_value(*out, number);
        return;
    }
    // One buffer serves every read, so a text from an earlier read is overwritten by the next.
    // table_lookup therefore compares each key before it fetches another.
    char* scratch = evaluation_scratch();
    if (string_cell_value(sheet, row, column, scratch)) {
        set_string_value(*out, scratch);
        return;
    }
    set_number_value(*out, 0);
}

// A value of a linked file as a result: a number, a text in the scratch
// buffer (the copy freed), an error fails with 63, anything else 0.
void linked_value_as_result(Value* out, CellValue& value) {
    if (value.form == VALUE_NUMBER) {
        set_number_value(*out, value.number);
    } else if (value.form == VALUE_HEAP_STRING) {
        // The string came as a heap copy. Moving it into the result releases that copy, so
        // value.text must not be used or freed afterwards.
        Value text;
        set_string_value(text, value.text);
        set_result_moving_text(out, &text);
    } else if (value.form == VALUE_ERROR) {
        builtin_error(FN_ERR_CELL_ERROR);
    } else {
        set_number_value(*out, 0);
    }
}

// Unlike cell_as_value, this fails the formula when the cell holds an error, and that applies to
// each key read during the search as well as to the final value.
void linked_cell_as_value(Value* out, int slot, int sheet, int row, int column) {
    CellValue value;
    linked_cell_value(slot, sheet, row, column, &value);
    linked_value_as_result(out, value);
}

// The VLOOKUP rules (vertical) or the HLOOKUP rules over the table, read
// through the reader; the lookup value is a number or a string.
void table_lookup(Value* result, const Value& value, const RangeRef& table_range, double offset_value,
                  bool vertical, TableReader read, int slot) {
    // After ordering, row1 and col1 are the top left corner whichever way the range was written.
    // The lookup below relies on that for its counts and for the key positions.
    RangeRef table = ordered_range(table_range);
    int sheet = range_sheet1(table);
    // Lines are what the search walks, rows for VLOOKUP and columns for HLOOKUP; width is how far
    // the offset may reach across them.
    int lines = vertical ? table.row2 - table.row1 + 1 : table.col2 - table.col1 + 1;
    int width = vertical ? table.col2 - table.col1 + 1 : table.row2 - table.row1 + 1;
    // Offset 0 is the key line itself, so a table three columns wide accepts offsets 0 to 2, and
    // 2.5 counts as 2.
    if (!(offset_value > -1) || !(offset_value < width))
        builtin_error(vertical ? FN_ERR_OFF_OUT_OF_RNG : FN_ERR_ROW_OUT_OF_RNG);
    int offset = whole_part(offset_value);
    // Keys lie in the first column of a vertical table and in the first row of a horizontal one.
    auto key_at = [&](int i, Value* out) {
        if (vertical)
            read(out, slot, sheet, table.row1 + i, table.col1);
        else
            read(out, slot, sheet, table.row1, table.col1 + i);
    };
    int match = -1;
    for (int i = 0; i < lines && match < 0; ++i) {
        Value key;
        key_at(i, &key);
        if (value.tag == VAL_NUMBER) {
            if (key.tag == VAL_NUMBER && key.number == value.number) {
                match = i;
            } else if (key.tag == VAL_NUMBER && key.number > value.number) {
                // When the very first key is already greater there is no line before it to fall
                // back on.
                if (i == 0) builtin_error(FN_ERR_BAD_LOOKUP);
                match = i - 1;
            } else if (i == lines - 1) {
                match = i;
            }
        } else if (key.tag == VAL_STRING && compare_collated(key.text, value.text) == 0) {
            match = i;
        }
    }
    // Only a string lookup can get here without a match, as a numeric one has either matched by
    // the last line or failed on the first.
    if (match < 0) builtin_error(FN_ERR_BAD_LOOKUP);
    // The result is read through the same reader as the keys, so an empty result cell gives 0 and
    // a text result ends up in the scratch buffer.
    if (vertical)
        read(result, slot, sheet, table.row1 + match, table.col1 + offset);
    else
        read(result, slot, sheet, table.row1 + offset, table.col1 + match);
}

// Checks the lookup value (a number or a string) and the offset of a
// lookup; the table is checked by the caller.
void check_lookup_value_and_offset(Value* value, Value* offset) {
    dereference_argument(value);
    dereference_argument(offset);
    if ((value->tag != VAL_NUMBER && value->tag != VAL_STRING) || offset->tag != VAL_NUMBER)
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
}

void lookup(Value* result, Value* arguments, bool vertical) {
    require_count(arguments, 3);
    // The table is not dereferenced, since its position is needed. Its error is passed on before
    // the other two arguments are looked at, so it takes precedence over theirs.
    if (arguments[2].tag == VAL_ERROR) rethrow_error_value(arguments[2]);
    check_lookup_value_and_offset(&arguments[1], &arguments[3]);
    if (arguments[2].tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    table_lookup(result, arguments[1], arguments[2].range, arguments[3].number, vertical, cell_as_value, 0);
}

void fn_vlookup(Value* result, Value* arguments) { lookup(result, arguments, true); }
void fn_hlookup(Value* result, Value* arguments) { lookup(result, arguments, false); }

// ---- alarms and messages ----

void alarm(Value* result, Value* arguments, bool bell) {
    require_count(arguments, 2);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    // A zero condition returns before the second argument is evaluated, so neither its errors nor
    // its side effects occur while the alarm is off.
    if (arguments[1].number == 0) {
        set_number_value(*result, 0);
        return;
    }
    // The bell rings before the message is evaluated and so is heard even if that evaluation
    // fails.
    if (bell) ring_bell();
    Value message;
    evaluate_lazy_argument(&message, arguments[2]);
    // A result other than a string, such as a number, is the value of the alarm as it stands; a
    // string is taken as formula text and evaluated in turn.
    if (message.tag != VAL_STRING) {
        *result = message;
        return;
    }
    int sheet = 1, row = 1, column = 0;
    evaluating_cell(&sheet, &row, &column);
    Value value;
    // The text is evaluated as if it stood in the cell under evaluation, whose sheet and position
    // are handed over for that. ALARM(1, "2+3") gives 5, not the text.
    int compiled = evaluate_formula_text(evaluating_workbook(), message.text, sheet, row, column, &value);
    // The message text belongs to this function and is released before the check below, because
    // builtin_error does not return and would leave it allocated.
    QLfree(message.text);
    if (!compiled) builtin_error(FN_ERR_COND_STR_PARSE);
    set_result_moving_text(result, &value);
}

void fn_alarm(Value* result, Value* arguments) { alarm(result, arguments, true); }
void fn_salarm(Value* result, Value* arguments) { alarm(result, arguments, false); }

void fn_message(Value* result, Value* arguments) {
    require_count(arguments, 2);
    dereference_argument(&arguments[1]);
    dereference_argument(&arguments[2]);
    if (arguments[1].tag != VAL_NUMBER || arguments[2].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    double condition = arguments[1].number;
    Workbook* book = workbook_by_number(evaluating_workbook());
    // The flag acts as a one-shot permit: the first true condition shows its text and clears the
    // flag, and later ones stay silent until it is set again. The condition is returned whether or
    // not anything was shown.
    if (condition != 0 && book && book->formula_error_report) {
        ring_bell();
        // The text is shown as it stands, never read as a format.
        set_message_line_format(evaluating_workbook(), "%s", static_cast<const char*>(arguments[2].text));
        book->formula_error_report = 0;
    }
    set_number_value(*result, condition);
}

void fn_regex(Value* result, Value* arguments) {
    require_count(arguments, 2);
    dereference_argument(&arguments[1]);
    dereference_argument(&arguments[2]);
    if (arguments[1].tag != VAL_STRING || arguments[2].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    // A nonzero return means the pattern did not compile. re_exec takes no pattern of its own and
    // works on the one compiled last, so the two calls have to stay together in this order.
    if (re_compile(arguments[1].text)) builtin_error(FN_ERR_REGEX);
    set_number_value(*result, re_exec(arguments[2].text) ? 1 : 0);
}

void fn_annotate(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    // A label and two to four numbers are required, which makes three to five arguments.
    if (count <= 2) builtin_error(FN_ERR_TOO_FEW_ARGS);
    if (count > 5) builtin_error(FN_ERR_TOO_MANY_ARGS);
    for (int i = 1; i <= count; ++i) dereference_argument(&arguments[i]);
    if (arguments[1].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    double n[4] = {};
    for (int i = 2; i <= count; ++i) {
        if (arguments[i].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        // The numbers start at argument 2 and are stored from index 0. The formats below use only
        // as many entries as were given.
        n[i - 2] = arguments[i].number;
    }
    const char* label = arguments[1].text;
    char* scratch = evaluation_scratch();
    int length = 0;
    // The numbers go in front of the label: ANNOTATE("peak", 1.5, 2) gives "(1.5,2)peak".
    if (count == 3)
        length = std::snprintf(scratch, EVALUATION_SCRATCH_SIZE, "(%lg,%lg)%s", n[0], n[1], label);
    else if (count == 4)
        length = std::snprintf(scratch, EVALUATION_SCRATCH_SIZE, "(%lg,%lg,%lg)%s", n[0], n[1], n[2], label);
    else
        length = std::snprintf(scratch, EVALUATION_SCRATCH_SIZE, "(%lg,%lg,%lg,%lg)%s", n[0], n[1], n[2], n[3],
                               label);
    // The numbers and a label of up to 4095 bytes may not fit the buffer.
    if (length < 0 || length >= EVALUATION_SCRATCH_SIZE) builtin_error(FN_ERR_STR_TOO_LONG);
    set_string_value(*result, scratch);
}

// ---- linked files ----

// The slot of the file named; a file that cannot be found gives the open
// error. One that is no native workbook has an empty slot (its reader
// reported why), and one whose records stop being readable keeps the
// values read before the record refused.
int open_file_argument(Value* file) {
    int slot = open_linked_file(evaluating_workbook(), file->text);
    if (slot < 0) builtin_error(FN_ERR_X_FILE_OPEN);
    return slot;
}

void fn_xvalue(Value* result, Value* arguments) {
    require_count(arguments, 2);
    dereference_argument(&arguments[1]);
    // The reference is left undereferenced on purpose: a cell here serves as an address inside the
    // linked file, and its content in this workbook is irrelevant.
    const Value& reference = arguments[2];
    if (arguments[1].tag != VAL_STRING || (reference.tag != VAL_CELL && reference.tag != VAL_STRING))
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    int slot = open_file_argument(&arguments[1]);
    CellValue value;
    // A cell reference is looked up on sheet 1 of the linked file, whatever sheet it names here.
    // Text is resolved against the linked file itself.
    if (reference.tag == VAL_CELL)
        linked_cell_value(slot, 1, reference.cell.row, reference.cell.column, &value);
    else
        linked_value_by_text(slot, reference.text, &value);
    linked_value_as_result(result, value);
}

void linked_lookup(Value* result, Value* arguments, bool vertical) {
    require_count(arguments, 4);
    dereference_argument(&arguments[1]);
    const Value& table = arguments[3];
    if (arguments[1].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    check_lookup_value_and_offset(&arguments[2], &arguments[4]);
    // The table is checked before the file is opened, so a call with unusable argument types does
    // not touch the linked file.
    if (table.tag != VAL_RANGE && table.tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    int slot = open_file_argument(&arguments[1]);
    RangeRef range;
    if (table.tag == VAL_RANGE) {
        range = table.range;
        // The sheet numbers of the range belong to this workbook, so both are replaced by sheet 1
        // of the linked file; the rows and columns are kept.
        range.sheet1 = range.sheet2 = 1;
    } else if (!resolve_linked_reference(slot, table.text, &range)) {
        builtin_error(FN_ERR_INVALID_RNG_REF);
    }
    // From here the search is the one VLOOKUP and HLOOKUP use; only the reader and the slot
    // differ.
    table_lookup(result, arguments[2], range, arguments[4].number, vertical, linked_cell_as_value, slot);
}

void fn_xvlookup(Value* result, Value* arguments) { linked_lookup(result, arguments, true); }
void fn_xhlookup(Value* result, Value* arguments) { linked_lookup(result, arguments, false); }

}  // namespace

// The handlers have internal linkage, so this table is their only way out of the file: a handler
// added above cannot be reached by a formula until it is entered here under its name.
void register_misc_builtins() {
    set_builtin_entry("@", fn_at);
    set_builtin_entry("ROW", fn_row);
    set_builtin_entry("COL", fn_col);
    set_builtin_entry("ROWS", fn_rows);
    set_builtin_entry("COLS", fn_cols);
    set_builtin_entry("CELLREF", fn_cellref);
    set_builtin_entry("RANGEREF", fn_rangeref);
    set_builtin_entry("CHOOSE", fn_choose);
    set_builtin_entry("INIT", fn_init);
    set_builtin_entry("DATE", fn_date);
    set_builtin_entry("TIME", fn_time);
    set_builtin_entry("HOUR", fn_hour);
    set_builtin_entry("MINUTE", fn_minute);
    set_builtin_entry("SECOND", fn_second);
    set_builtin_entry("DAY", fn_day);
    set_builtin_entry("MONTH", fn_month);
    set_builtin_entry("YEAR", fn_year);
    set_builtin_entry("NOW", fn_now);
    set_builtin_entry("TODAY", fn_today);
    set_builtin_entry("DATEVALUE", fn_datevalue);
    set_builtin_entry("TIMEVALUE", fn_timevalue);
    set_builtin_entry("VLOOKUP", fn_vlookup);
    set_builtin_entry("HLOOKUP", fn_hlookup);
    set_builtin_entry("ALARM", fn_alarm);
    set_builtin_entry("SALARM", fn_salarm);
    set_builtin_entry("MESSAGE", fn_message);
    set_builtin_entry("REGEX", fn_regex);
    set_builtin_entry("ANNOTATE", fn_annotate);
    set_builtin_entry("XVALUE", fn_xvalue);
    set_builtin_entry("XHLOOKUP", fn_xhlookup);
    set_builtin_entry("XVLOOKUP", fn_xvlookup);
}
