// A workbook for the formula tests: three sheets named "Sheet1", "My Sheet"
// and "Data_3", sheet letters (naming mode 0), a decimal point, native
// syntax, the C numeric locale and the default display settings.
#pragma once
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "model/cell.h"
#include "model/range_name.h"
#include "model/settings.h"

// Success when two compiled formulas have the same header, comment and
// nodes (payloads compared by kind).
inline testing::AssertionResult same_formula(const CompiledFormula& a, const CompiledFormula& b) {
    // The counts must agree before the loop below, which runs to a.node_count and indexes b.nodes
    // with the same i. The message gives the node counts even when the difference lies in a root
    // or in the reference list.
    if (a.node_count != b.node_count || a.root != b.root || a.constraint_root != b.constraint_root ||
        a.reference_list_head != b.reference_list_head)
        return testing::AssertionFailure() << "headers differ: " << a.node_count << " vs " << b.node_count;
    // One comment set and the other null is caught first, so strcmp runs only when both are set.
    if ((a.comment == nullptr) != (b.comment == nullptr) || (a.comment && std::strcmp(a.comment, b.comment)))
        return testing::AssertionFailure() << "comments differ";
    for (int i = 0; i < a.node_count; i++) {
        const FormulaNode& x = a.nodes[i];
        const FormulaNode& y = b.nodes[i];
        bool same = x.kind == y.kind && x.flags == y.flags && x.left == y.left && x.right == y.right;
        // The kinds must match before a payload is read, because x.kind alone picks the member
        // taken from both nodes.
        if (same) {
            switch (x.kind) {
            case OPERATOR: same = x.payload.op == y.payload.op; break;
            case NUMBER: same = x.payload.number == y.payload.number; break;
            case STRING: same = std::strcmp(x.payload.text, y.payload.text) == 0; break;
            case CELL:
                same = x.payload.cell.row == y.payload.cell.row && x.payload.cell.column == y.payload.cell.column &&
                       x.payload.cell.sheet == y.payload.cell.sheet;
                break;
            // The bytes of the whole RangeRef are compared, so any padding between its fields
            // counts too.
            case RANGE: same = std::memcmp(x.payload.range, y.payload.range, sizeof(RangeRef)) == 0; break;
            case COMPACT_RANGE: same = std::memcmp(&x.payload.compact, &y.payload.compact, 8) == 0; break;
            case NAMED_CELL:
            case NAMED_RANGE: same = x.payload.named == y.payload.named; break;
            case FUNCTION: same = x.payload.function == y.payload.function; break;
            case ARG: same = x.payload.arg_previous == y.payload.arg_previous; break;
            case RELATIVE:
                same = x.payload.relative.row_offset == y.payload.relative.row_offset &&
                       x.payload.relative.column_offset == y.payload.relative.column_offset;
                break;
            case EXTENSION: same = x.payload.extension_owner == y.payload.extension_owner; break;
            // A kind without a case here counts as different even when the nodes are identical, so
            // a new node kind needs its own comparison.
            default: same = false; break;
            }
        }
        if (!same) return testing::AssertionFailure() << "node " << i << " differs";
    }
    return testing::AssertionSuccess();
}

// Googletest builds a new fixture for each test, so each one gets its own workbook. The settings
// record outlives the fixture, which is why two of its fields are saved in SetUp and put back in
// TearDown.
struct FormulaBookTest : ::testing::Test {
    int book = 0;
    Workbook* wb = nullptr;
    int saved_at_sign = 0;
    int saved_lower_case = 0;

    void SetUp() override {
        book = create_workbook();
        ASSERT_GT(book, 0);
        std::setlocale(LC_NUMERIC, "C");
        wb = workbook_by_number(book);
        wb->sheet_count = 3;
        set_sheet_name(book, 1, "Sheet1");
        set_sheet_name(book, 2, "My Sheet");
        set_sheet_name(book, 3, "Data_3");
        wb->sheet_naming = 0;
        wb->lotus_mode = 0;
        wb->allow_named_range_period = 0;
        wb->raw_text = 0;
        std::strcpy(wb->number_locale.decimal_point, ".");
        Settings* s = settings_record();
        // The old values must be taken before display() below overwrites them in the record.
        saved_at_sign = s->displayAtSign;
        saved_lower_case = s->displayLowerCase;
        display(1, 0);
    }
    // The fields are written first and the reload calls follow, as in display(): those calls take
    // no arguments, so they have to find the restored values already in the record.
    void TearDown() override {
        Settings* s = settings_record();
        s->displayAtSign = saved_at_sign;
        s->displayLowerCase = saved_lower_case;
        reload_formula_display_settings();
        reload_display_lower_case();
        // Googletest runs TearDown even after a failed assertion in SetUp, and book is 0 when no
        // workbook was made.
        if (book) free_workbook(book);
    }

    // A test may call this again midway to change the display, since TearDown restores the values
    // saved in SetUp.
    static void display(int at_sign, int lower_case) {
        Settings* s = settings_record();
        s->displayAtSign = at_sign;
        s->displayLowerCase = lower_case;
        reload_formula_display_settings();
        reload_display_lower_case();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // the name.
    void define(const char* name, const char* range_text_on_sheet1) {
        RangeRef r;
        ASSERT_TRUE(parse_range(book, range_text_on_sheet1, 1, &r)) << range_text_on_sheet1;
        ASSERT_TRUE(define_range_name(book, name, r)) << name;
    }

    // The printed text of a formula compiled on the sheet, or "ERROR n @ p".
    std::string reprint(const std::string& text, int sheet = 1) {
        CompiledFormula f;
        // A failure comes back as text, so a test can check the error number and its position with
        // one string comparison.
        if (!compile_formula(book, text.c_str(), sheet, &f)) {
            return "ERROR " + std::to_string(last_formula_error()) + " @ " +
                   std::to_string(last_formula_error_position());
        }
        char out[8192];
        size_t length = print_formula(book, sheet, &f, out, sizeof out);
        clear_compiled_formula(&f);
        // The length must stay below the buffer size to leave room for the terminating zero.
        EXPECT_LT(length, sizeof out);
        return out;
    }
};
