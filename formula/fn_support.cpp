/*
 * Carries values between the evaluator and the built-ins: arguments are evaluated or copied on
 * demand, text results go through the evaluation's scratch buffer, and numbers become bounded
 * integers or dates. A text result lives in that shared buffer, so the next text written there
 * replaces it. Failures leave through builtin_error, which does not return.
 */
#include "formula/fn_support.h"

#include <cstring>
#include <utility>

#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

void evaluate_lazy_argument(Value* out, const Value& argument) {
    if (argument.tag == VAL_LAZY) {
        evaluate_node(out, argument.lazy.nodes, argument.lazy.index);
        return;
    }
    *out = argument;
    if (argument.tag == VAL_STRING) out->text = QLstrdup(argument.text ? static_cast<char*>(argument.text) : "");
}

void set_scratch_text(Value* result, const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length >= static_cast<size_t>(EVALUATION_SCRATCH_SIZE)) builtin_error(FN_ERR_STR_TOO_LONG);
    char* scratch = evaluation_scratch();
    // The text may already lie partway into the scratch buffer, so memmove is used, as memcpy does
    // not allow overlap.
    if (scratch != text) std::memmove(scratch, text ? text : "", length + 1);
    set_string_value(*result, scratch);
}

void set_result_moving_text(Value* result, Value* value) {
    if (value->tag != VAL_STRING) {
        *result = *value;
        return;
    }
    char* text = value->text;
    size_t length = text ? std::strlen(text) : 0;
    if (length >= static_cast<size_t>(EVALUATION_SCRATCH_SIZE)) {
        // Freed first, because builtin_error does not return.
        QLfree(text);
        builtin_error(FN_ERR_STR_TOO_LONG);
    }
    char* scratch = evaluation_scratch();
    if (length) std::memcpy(scratch, text, length);
    scratch[length] = '\0';
    QLfree(text);
    set_string_value(*result, scratch);
}

int32_t whole_part(double value) {
    // The negated test also catches NaN, which becomes 0 and so fails in checked_date.
    if (!(value < 2147483647.0)) return value != value ? 0 : INT32_MAX;
    if (!(value > -2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

RangeRef ordered_range(const RangeRef& range) {
    RangeRef r = range;
    if (r.row1 > r.row2) std::swap(r.row1, r.row2);
    if (r.col1 > r.col2) std::swap(r.col1, r.col2);
    if (range_sheet1(r) > range_sheet2(r)) std::swap(r.sheet1, r.sheet2);
    return r;
}

int checked_date(double value) {
    int serial = whole_part(value);
    if (serial < FIRST_DATE_SERIAL || serial > LAST_DATE_SERIAL) builtin_error(FN_ERR_INVALID_DATE);
    return serial;
}
