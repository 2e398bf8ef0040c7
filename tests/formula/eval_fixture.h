// Evaluating formulas on the formula test workbook: the expected outcome of
// a formula and its check, cell setters, an evaluation that checks the
// evaluator is idle again afterwards, and a test entry put into a row of the
// built-in table.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "formula_fixture.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"

// Puts a test entry into a row of the built-in table for the life of the
// object (to call an entry with an argument count its own row forbids, or
// to watch what a call passes).
struct EntryOverride {
    BuiltinFunction* row;
    BuiltinEntry saved;
    EntryOverride(const char* name, BuiltinEntry entry) {
        row = const_cast<BuiltinFunction*>(find_builtin(name));
        saved = row ? row->entry : nullptr;
        if (row) row->entry = entry;
    }
    ~EntryOverride() {
        if (row) row->entry = saved;
    }
};

// The expected outcome of one formula.
struct Expect {
    enum Kind { NUMBER, TEXT, ERROR, RANGE, CELL } kind;
    // NUMBER: the number and how it is compared.
    enum Match { WITHIN_4_ULPS, EXACTLY, WITHIN_TOLERANCE } match;
    double number;
    double tolerance;
    std::string text;     // TEXT
    int error;            // ERROR: the message number
    const char* context;  // ERROR: the error's context, checked when given
};

inline Expect number_result(double n) { return {Expect::NUMBER, Expect::WITHIN_4_ULPS, n, 0, "", 0, nullptr}; }
inline Expect exact_result(double n) { return {Expect::NUMBER, Expect::EXACTLY, n, 0, "", 0, nullptr}; }
inline Expect near_result(double n, double tolerance) {
    return {Expect::NUMBER, Expect::WITHIN_TOLERANCE, n, tolerance, "", 0, nullptr};
}
inline Expect text_result(const std::string& s) { return {Expect::TEXT, Expect::EXACTLY, 0, 0, s, 0, nullptr}; }
inline Expect error_result(int e, const char* context = nullptr) {
    return {Expect::ERROR, Expect::EXACTLY, 0, 0, "", e, context};
}
inline Expect range_result() { return {Expect::RANGE, Expect::EXACTLY, 0, 0, "", 0, nullptr}; }
inline Expect cell_result() { return {Expect::CELL, Expect::EXACTLY, 0, 0, "", 0, nullptr}; }

// The short forms of the tables.
inline Expect N(double n) { return number_result(n); }
inline Expect S(const std::string& s) { return text_result(s); }
inline Expect E(int e) { return error_result(e); }

struct Case {
    const char* formula;
    Expect expect;
};

// What a value is, for the messages of a failed check.
inline std::string describe_value(const Value& v) {
    switch (v.tag) {
    case VAL_NUMBER: return "number " + ::testing::PrintToString(static_cast<double>(v.number));
    case VAL_STRING: return "text \"" + std::string(v.text ? static_cast<const char*>(v.text) : "") + "\"";
    case VAL_ERROR: return "error " + std::to_string(v.error.code);
    default: return "value of tag " + std::to_string(v.tag);
    }
}

// Checks the value against the case's expectation and frees it.
inline void check_result(const Case& c, Value v) {
    SCOPED_TRACE(c.formula);
    const Expect& expect = c.expect;
    switch (expect.kind) {
    case Expect::NUMBER:
        ASSERT_EQ(v.tag, VAL_NUMBER) << describe_value(v);
        if (expect.match == Expect::EXACTLY) {
            EXPECT_EQ(static_cast<double>(v.number), expect.number);
        } else if (expect.match == Expect::WITHIN_TOLERANCE) {
            EXPECT_NEAR(static_cast<double>(v.number), expect.number, expect.tolerance);
        } else {
            EXPECT_DOUBLE_EQ(static_cast<double>(v.number), expect.number);
        }
        break;
    case Expect::TEXT:
        ASSERT_EQ(v.tag, VAL_STRING) << describe_value(v);
        ASSERT_NE(static_cast<const char*>(v.text), nullptr);
        EXPECT_EQ(std::string(v.text), expect.text);
        break;
    case Expect::ERROR:
        ASSERT_EQ(v.tag, VAL_ERROR) << describe_value(v);
        EXPECT_EQ(v.error.code, static_cast<uint32_t>(expect.error));
        if (expect.context) {
            EXPECT_STREQ(v.error.context, expect.context);
        }
        break;
    case Expect::RANGE:
        EXPECT_EQ(v.tag, VAL_RANGE) << describe_value(v);
        break;
    case Expect::CELL:
        EXPECT_EQ(v.tag, VAL_CELL) << describe_value(v);
        break;
    }
    free_value(&v);
}

// The formula test workbook with cell setters and evaluations of formula
// texts at a cell of the suite's choosing.
struct EvalBookTest : FormulaBookTest {
    // Where eval() evaluates: a cell away from the suite's data.
    int eval_row = 1;
    int eval_column = 5;
    // Whether eval() goes through evaluate_formula_text, as the conditions
    // and the formula texts of the program do, rather than compile_formula
    // and evaluate_formula.
    bool eval_through_text = false;

    void number_on(int sheet, int row, int column, double value, const CellAttributes* attributes = nullptr) {
        ASSERT_EQ(set_cell_number(book, sheet, row, column, value, attributes), 1);
    }
    void text_on(int sheet, int row, int column, const std::string& value) {
        ASSERT_EQ(set_cell_text(book, sheet, row, column, value.c_str(), nullptr), 1);
    }
    // Stores the formula (compiled on its own sheet) and evaluates it once.
    void formula_on(int sheet, int row, int column, const std::string& value) {
        ASSERT_EQ(set_cell_formula(book, sheet, row, column, sheet, value.c_str(), nullptr, nullptr), 1) << value;
        evaluate_formula_cell(book, find_cell(book, sheet, row, column));
    }
    // The same on sheet 1.
    void number(int row, int column, double value, const CellAttributes* attributes = nullptr) {
        number_on(1, row, column, value, attributes);
    }
    void text(int row, int column, const std::string& value) { text_on(1, row, column, value); }
    void formula(int row, int column, const std::string& value) { formula_on(1, row, column, value); }

    // Evaluates the text on sheet 1 at the cell; the caller frees a string
    // result (free_value). Afterwards no evaluation is under way, no text
    // is held and the cell pools are released.
    Value eval(const std::string& text, int row, int column) {
        Value v;
        set_error_value(v, 9999, nullptr);
        if (eval_through_text) {
            if (!evaluate_formula_text(book, text.c_str(), 1, row, column, &v)) {
                ADD_FAILURE() << "does not compile: " << text << " (" << last_formula_error() << ")";
                return v;
            }
        } else {
            CompiledFormula f;
            if (!compile_formula(book, text.c_str(), 1, &f)) {
                ADD_FAILURE() << "does not compile: " << text << " (" << last_formula_error() << ")";
                return v;
            }
            evaluate_formula(&v, book, 1, row, column, f.nodes, f.root);
            clear_compiled_formula(&f);
        }
        EXPECT_EQ(held_text_mark(), 0u) << text;
        EXPECT_EQ(evaluating_workbook(), 0) << text;
        EXPECT_EQ(evaluating_builtin_name(), nullptr) << text;
        EXPECT_EQ(wb->constant_pool.held, 0) << text;
        EXPECT_EQ(wb->formula_pool.held, 0) << text;
        return v;
    }
    Value eval(const std::string& text) { return eval(text, eval_row, eval_column); }

    void check(const Case& c, Value v) { check_result(c, v); }
    // Evaluates the case's formula and checks the outcome.
    void check(const Case& c) { check_result(c, eval(c.formula)); }
    void check_all(const std::vector<Case>& cases) {
        for (const Case& c : cases) check(c);
    }
};
