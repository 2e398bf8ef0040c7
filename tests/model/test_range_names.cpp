// Named ranges (define, find, delete, order and case, quoting for formula
// text, shifting with block moves, turning named formula operands into plain
// ones) and watched ranges (notifications, visible parts, removal).
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/range_watch.h"

namespace {

// Building a std::string from a null pointer is undefined behaviour, and range_text answers null
// for an invalid range, so null becomes a text that a failed comparison can show.
std::string text_or_null(const char* text) { return text ? text : "(null)"; }

// A workbook of three sheets whose sheets are written as letters (A!, B!, C!).
struct NamesTest : ::testing::Test {
    int book = 0;
    Workbook* wb = nullptr;
    // Cells whose formulas TearDown must free. A test that frees such a formula itself has to take
    // its cell off this list, or the record is used again later.
    std::vector<CellRecord*> formula_cells;

    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, so TearDown
    // has to cope with a book number of 0.
    void SetUp() override {
        book = create_workbook();
        ASSERT_GT(book, 0);
        wb = workbook_by_number(book);
        wb->sheet_count = 3;
        wb->sheet_naming = 0;
    }
    void TearDown() override {
        // The formulas below are built here node by node; they are freed
        // here too, so that the cell store finds none left.
        for (CellRecord* cell : formula_cells) {
            CompiledFormula* formula = cell->formula;
            cell->formula = nullptr;
            free_formula(formula);
        }
        // Watches are looked up by book number, so they go while that number still holds the
        // workbook.
        free_range_watches(book);
        if (book) free_workbook(book);
    }

    // The sheet argument stands for references written without a sheet part. EXPECT is used
    // because ASSERT cannot return from a function with a value; after a failed parse the test
    // therefore runs on with whatever r holds.
    RangeRef parse(const char* text, int sheet = 1) {
        RangeRef r{};
        EXPECT_EQ(parse_range(book, text, sheet, &r), 1) << text;
        return r;
    }
    // The sheet is the one the range is seen from. A range on that sheet is written without sheet
    // parts, so A20..B30 of sheet A reads "A!A20..A!B30" when seen from sheet 2.
    std::string text(RangeRef r, int sheet = 1) { return text_or_null(range_text(book, r, sheet)); }
    // Joins the names in list order with a semicolon after each, so one string comparison checks
    // order, spelling and number of entries at once.
    std::string names() {
        std::string out;
        for (NamedRange* n = wb->named_ranges; n; n = n->next) out += std::string(n->name) + ";";
        return out;
    }

    // A formula cell holding the formula (a header from QLcalloc).
    CellRecord* attach_formula(int sheet, int row, int column, CompiledFormula* formula) {
        CellRecord* cell = alloc_cell_record(&wb->formula_pool);
        cell->sheet = static_cast<uint32_t>(sheet);
        cell->row = static_cast<uint32_t>(row);
        cell->column = static_cast<uint32_t>(column);
        set_cell_type(cell, CELL_FORMULA, VALUE_NONE);
        cell->formula = formula;
        // insert_cell gets only the book and the record, so sheet, row and column must be filled
        // in before this call.
        insert_cell(book, cell);
        formula_cells.push_back(cell);
        return cell;
    }
    // A formula cell whose formula has the given nodes (root 0).
    CellRecord* formula_cell(int sheet, int row, int column, std::vector<FormulaNode> nodes) {
        CompiledFormula* formula = static_cast<CompiledFormula*>(QLcalloc(1, sizeof(CompiledFormula)));
        // Root 0 suits a formula of a single operand. Where the operator sits in slot 1, the test
        // sets the root to 1 afterwards.
        formula->root = 0;
        // Node links are indices and 0 is a real node, so the zeroed memory from QLcalloc would
        // read as a link to the first node; -1 means there is none.
        formula->constraint_root = -1;
        formula->reference_list_head = -1;
        formula->node_count = static_cast<int16_t>(nodes.size());
        formula->nodes = static_cast<FormulaNode*>(QLcalloc(nodes.size(), sizeof(FormulaNode)));
        // The copy is shallow: a named operand keeps pointing at the workbook's own entry, which
        // the formula does not own.
        std::memcpy(formula->nodes, nodes.data(), nodes.size() * sizeof(FormulaNode));
        return attach_formula(sheet, row, column, formula);
    }
    // Only a RANGE node owns a separate block; named nodes point into the workbook's list and
    // compact ones keep the range inside themselves. The blocks are freed first because they are
    // reached through the node array. Nodes that start as names can be RANGE by now, since
    // deleting a name converts them.
    static void free_formula(CompiledFormula* formula) {
        if (!formula) return;
        for (int i = 0; i < formula->node_count; ++i)
            if (formula->nodes[i].kind == RANGE) free_range_block(formula->nodes[i].payload.range);
        QLfree(formula->nodes);
        QLfree(formula);
    }
};

// The links default to -1 for a lone operand. An item of a reference list passes the index of the
// next item as right.
FormulaNode named_node(int kind, NamedRange* entry, int16_t left = -1, int16_t right = -1) {
    FormulaNode node{};
    node.kind = static_cast<uint8_t>(kind);
    node.left = left;
    node.right = right;
    node.payload.named = entry;
    return node;
}

// Left and right are indices into the same node array, so operator_node(OP_ADD, 0, 2) in slot 1
// adds the operands in slots 0 and 2.
FormulaNode operator_node(uint32_t op, int16_t left, int16_t right) {
    FormulaNode node{};
    node.kind = OPERATOR;
    node.left = left;
    node.right = right;
    node.payload.op = op;
    return node;
}

// ---- define, find, delete ----

TEST_F(NamesTest, DefineFindReplaceDelete) {
    RangeRef sales = parse("A1..A10");
    EXPECT_EQ(define_range_name(book, "Sales", sales), 1);
    EXPECT_EQ(wb->modified, 1);

    RangeRef out{};
    NamedRange* entry = find_range_name(book, "Sales", &out);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "Sales");
    EXPECT_EQ(text(out), "A1..A10");
    EXPECT_EQ(find_range_name(book, "Sales", nullptr), entry);
    // The range starts with a known value so that a stray write shows up. "Sale" is a prefix of
    // "Sales", so this also checks that names are compared to their full length.
    RangeRef untouched = parse("C3");
    EXPECT_EQ(find_range_name(book, "Sale", &untouched), nullptr);
    EXPECT_EQ(text(untouched), "C3") << "out is left alone when the name is not found";

    // The same name again replaces the range of the same entry.
    wb->modified = 0;
    EXPECT_EQ(define_range_name(book, "Sales", parse("B!B2..B!D4")), 1);
    // The address of the entry must survive a redefinition, because named formula operands hold a
    // pointer to the entry and not a copy of the range.
    EXPECT_EQ(find_range_name(book, "Sales", &out), entry);
    EXPECT_EQ(text(out), "B!B2..B!D4");
    EXPECT_EQ(wb->modified, 1);
    EXPECT_EQ(names(), "Sales;");

    // Every text that reads as a range or as a name is accepted where ranges are typed.
    EXPECT_EQ(parse_range_or_name(book, "Sales", 1, &out), 1);
    EXPECT_EQ(text(out), "B!B2..B!D4");
    // "sales" is no range, and the look-up by name respects case, so neither reading succeeds.
    EXPECT_EQ(parse_range_or_name(book, "sales", 1, &out), 0);

    wb->modified = 0;
    // A delete that finds nothing must leave the modified mark alone; otherwise an unchanged
    // workbook would count as changed.
    EXPECT_EQ(delete_range_name(book, "sales"), 0);
    EXPECT_EQ(wb->modified, 0);
    EXPECT_EQ(delete_range_name(book, "Sales"), 1);
    EXPECT_EQ(wb->modified, 1);
    EXPECT_EQ(find_range_name(book, "Sales", nullptr), nullptr);
    EXPECT_EQ(delete_range_name(book, "Sales"), 0);
    EXPECT_EQ(wb->named_ranges, nullptr);
}

TEST_F(NamesTest, OrderIgnoresCaseButLookUpDoesNot) {
    RangeRef r = parse("A1");
    // The names come in mixed order. A new one goes behind those that sort equal and before the
    // first greater one: "alpha", defined last, lands behind "Alpha" and before "beta".
    for (const char* name : {"total", "beta", "Total", "Alpha", "TOTAL", "gamma", "alpha"})
        ASSERT_EQ(define_range_name(book, name, r), 1) << name;
    // Case-insensitive order; names equal but for case keep their definition order.
    EXPECT_EQ(names(), "Alpha;alpha;beta;gamma;total;Total;TOTAL;");

    // "Total" stands between two entries that sort equal to it. Redefining it must change that
    // entry alone, so "total" still gives A1 afterwards.
    define_range_name(book, "Total", parse("B2"));
    RangeRef out{};
    ASSERT_NE(find_range_name(book, "Total", &out), nullptr);
    EXPECT_EQ(text(out), "B2");
    ASSERT_NE(find_range_name(book, "total", &out), nullptr);
    EXPECT_EQ(text(out), "A1");
    EXPECT_EQ(find_range_name(book, "ToTaL", nullptr), nullptr);

    // The delete has to pass "total", which sorts equal but is spelled differently, and then
    // unlink an entry from the middle of the list.
    EXPECT_EQ(delete_range_name(book, "Total"), 1);
    EXPECT_EQ(names(), "Alpha;alpha;beta;gamma;total;TOTAL;");
    EXPECT_EQ(delete_range_name(book, "Alpha"), 1);  // the head of the list
    EXPECT_EQ(delete_range_name(book, "TOTAL"), 1);  // its tail
    EXPECT_EQ(names(), "alpha;beta;gamma;total;");
}

TEST_F(NamesTest, TheCaseOnlyTwinsOfTheEdgeCase) {
    define_range_name(book, "Total", parse("A1"));
    define_range_name(book, "TOTAL", parse("A2"));
    EXPECT_EQ(names(), "Total;TOTAL;");
    // A third spelling sorts equal to both entries and still finds neither, because finding needs
    // the exact spelling.
    EXPECT_EQ(find_range_name(book, "total", nullptr), nullptr);
}

TEST_F(NamesTest, WhichNamesCanBeDefined) {
    RangeRef r = parse("A1");
    // Any text may name a range; the empty text may not, since an empty range
    // field would otherwise read as that name.
    for (const char* name : {"my range", "a.b", ".x", "it's", "A1", "12", "x\\y", "\xE9t\xE9"}) {
        EXPECT_EQ(is_valid_range_name(name), 1) << name;
        // A name such as "A1" or "12" may be defined although it also reads as a cell or a number;
        // quoting tells them apart in formula text.
        EXPECT_EQ(define_range_name(book, name, r), 1) << name;
        EXPECT_NE(find_range_name(book, name, nullptr), nullptr) << name;
    }
    EXPECT_EQ(is_valid_range_name(""), 0);
    EXPECT_EQ(is_valid_range_name(nullptr), 0);
    EXPECT_EQ(define_range_name(book, "", r), 0);
    EXPECT_EQ(define_range_name(book, nullptr, r), 0);
    // No workbook has the number 999, and the call answers 0 as it does for a bad name.
    EXPECT_EQ(define_range_name(999, "x", r), 0);
    EXPECT_EQ(find_range_name(book, "", nullptr), nullptr);
    RangeRef out{};
    EXPECT_EQ(parse_range_or_name(book, "", 1, &out), 0);
}

TEST(RangeNameChars, LettersDigitsAndThreeMarks) {
    for (int c : std::initializer_list<int>{'a', 'Z', '0', '9', '$', '.', '_', 0xE9 /* e acute */, 0xC0})
        EXPECT_EQ(is_range_name_char(c), 1) << c;
    // The codes are passed as int because a plain char may be signed and would turn 0xB0 negative.
    // The values -1 and 256 lie just outside the range of a byte and must be answered with 0.
    for (int c : std::initializer_list<int>{' ', '\'', '!', '-', '\\', '"', 0, 0xB0 /* degree sign */, 0xD7 /* times */, -1, 256})
        EXPECT_EQ(is_range_name_char(c), 0) << c;
}

// ---- quoting ----

TEST(QuoteRangeName, PlainOrQuoted) {
    // allow_dot tells whether a period inside the name may stay unquoted: "a.b" is plain with 1
    // and quoted with 0.
    struct Case { const char* name; int allow_dot; const char* written; };
    // The reference-like words sit on both sides of the limits. Up to three letters followed by up
    // to seven digits get quotes, as ZZZ9999999 does; a fourth letter (AAAA1) or an eighth digit
    // (A12345678) leaves the name plain. A leading digit or period also forces quotes, and so does
    // a cell reference behind a period, as in Sales.B5.
    const Case cases[] = {
        {"Sales", 0, "Sales"},
        {"x_1$", 0, "x_1$"},
        {"$rate", 0, "$rate"},
        {"", 0, ""},
        {"Caf\xE9", 0, "Caf\xE9"},
        {"my range", 0, "'my range'"},
        {"a.b", 1, "a.b"},
        {"a.b", 0, "'a.b'"},
        {".ab", 1, "'.ab'"},
        {"it's", 0, "'it\\'s'"},
        {"a\\b", 1, "'a\\\\b'"},
        {"x-y", 1, "'x-y'"},
        {"deg\xB0", 0, "'deg\xB0'"},
        // Words the formula scanner would read as something else.
        {"A1", 0, "'A1'"},
        {"$b$12", 0, "'$b$12'"},
        {"AMJ16383", 0, "'AMJ16383'"},
        {"ZZZ9999999", 0, "'ZZZ9999999'"},
        {"AAAA1", 0, "AAAA1"},
        {"A12345678", 0, "A12345678"},
        {"A1B", 0, "A1B"},
        {"12x", 0, "'12x'"},
        {"7", 0, "'7'"},
        {"Sales.B5", 1, "'Sales.B5'"},
        {"A1..B2", 1, "'A1..B2'"},
        {"Sales.Total", 1, "Sales.Total"},
        {"Q1.2024", 1, "Q1.2024"},  // no cell after the period
        {"x.$B$5", 1, "'x.$B$5'"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(quote_range_name(c.name, c.allow_dot), c.written) << c.name << " " << c.allow_dot;
    EXPECT_STREQ(quote_range_name(nullptr, 0), "");
}

TEST(QuoteRangeName, LongNamesAndTheSharedBuffer) {
    // Each of the 3000 apostrophes gains a backslash and the whole gains two quotes, so 2 * 3000 +
    // 2 = 6002 characters must fit.
    std::string name(3000, '\'');
    // The result is copied into a std::string at once, since the buffer behind it is reused by
    // later calls.
    std::string written = quote_range_name(name.c_str(), 0);
    ASSERT_EQ(written.size(), 2 * name.size() + 2);
    // Starts behind the opening quote and steps by pairs, so i is 1, 3, ... 5999 and the closing
    // quote at 6001 is left out.
    for (size_t i = 1; i + 1 < written.size(); i += 2) {
        ASSERT_EQ(written[i], '\\');
        ASSERT_EQ(written[i + 1], '\'');
    }
    const char* first = quote_range_name("a b", 0);
    EXPECT_STREQ(first, "'a b'");
    quote_range_name("c d", 0);
    // The old pointer now shows the new text, so a caller that needs two quoted names at the same
    // time must copy the first.
    EXPECT_STREQ(first, "'c d'") << "the next call overwrites the copy";
    const char* plain = "plain";
    // This compares addresses, not text. A plain name is not copied into the buffer, so the result
    // lasts only as long as the caller's own string.
    EXPECT_EQ(quote_range_name(plain, 0), plain) << "a plain name is given back as it is";
}

// The locale and the decimal point belong to the whole process, so a changed setting would reach
// the tests that run later. This fixture saves both and puts them back.
struct QuoteCharsetTest : ::testing::Test {
    std::string saved_locale;
    char saved_point = '.';
    void SetUp() override {
        const char* name = setlocale(LC_ALL, nullptr);
        // A later setlocale call may overwrite the string that setlocale returned, so the name is
        // copied here and not kept as a pointer.
        saved_locale = name ? name : "C";
        saved_point = decimal_point_char;
    }
    void TearDown() override {
        // The character set is put back first, so that whatever this call does to the locale or
        // the decimal point is overruled by the two saved values.
        select_charset(1);
        setlocale(LC_ALL, saved_locale.c_str());
        decimal_point_char = saved_point;
    }
};

TEST_F(QuoteCharsetTest, LettersFollowTheCurrentCharacterSet) {
    const char* cyrillic = "\xB0\xD1\xE0";  // three Cyrillic letters in ISO 8859-5
    // Under the character set in force at the start 0xB0 is no letter, so the name needs quotes.
    // After select_charset(5) the same three bytes are letters and the name stays plain.
    EXPECT_STREQ(quote_range_name(cyrillic, 0), "'\xB0\xD1\xE0'");
    select_charset(5);
    EXPECT_STREQ(quote_range_name(cyrillic, 0), cyrillic);
    EXPECT_EQ(is_range_name_char(0xB0), 1);
    // Three letters without diacritic and a row: the shape of a cell reference.
    EXPECT_STREQ(quote_range_name("\xB0\xB1" "5", 0), "'\xB0\xB1" "5'");
}

// ---- shifting with block moves ----

TEST_F(NamesTest, ShiftWithInsertedAndDeletedRowsColumnsAndSheets) {
    // ds, dr and dc are the sheets, rows and columns by which a corner moves if it lies in the
    // block. Each corner is judged alone: with rows from 5 on moving by 3, A2..B6 keeps row 2
    // while row 6 becomes 9.
    struct Case { const char* block; int ds, dr, dc; const char* before; const char* after; };
    const Case cases[] = {
        // Three rows inserted at row 5 of sheet A: everything from row 5 on moves down.
        {"A5..AMJ16383", 0, 3, 0, "A1..B4", "A1..B4"},
        {"A5..AMJ16383", 0, 3, 0, "A5..B8", "A8..B11"},
        {"A5..AMJ16383", 0, 3, 0, "A2..B6", "A2..B9"},       // inside: only the last corner moves
        {"A5..AMJ16383", 0, 3, 0, "$A$10", "$A$13"},         // marks do not matter and stay
        {"A5..AMJ16383", 0, 3, 0, "B!A5..B!B8", "B!A5..B!B8"},
        // Rows 3..4 deleted: the rows from 5 on move up by two.
        {"A5..AMJ16383", 0, -2, 0, "A5..A12", "A3..A10"},
        {"A5..AMJ16383", 0, -2, 0, "A1..A12", "A1..A10"},
        {"A5..AMJ16383", 0, -2, 0, "A3..A4", "A3..A4"},
        {"A5..AMJ16383", 0, -4, 0, "A$2..$A5", "A1..$A$2"},  // corners swap, marks with them
        // Two columns inserted at C.
        {"C1..AMJ16383", 0, 0, 2, "B1..D3", "B1..F3"},
        {"C1..AMJ16383", 0, 0, 2, "$C1", "$E1"},
        {"C1..AMJ16383", 0, 0, 2, "A1..B3", "A1..B3"},
        // A sheet inserted before sheet B.
        {"B!A1..C!AMJ16383", 1, 0, 0, "B!A1..B!C3", "C!A1..C!C3"},
        {"B!A1..C!AMJ16383", 1, 0, 0, "A!A1..B!B2", "A!A1..C!B2"},
        {"B!A1..C!AMJ16383", 1, 0, 0, "$B!D4", "$C!D4"},
        // Sheet B deleted: sheet C moves back.
        {"C!A1..C!AMJ16383", -1, 0, 0, "C!A1..C!B2", "B!A1..B!B2"},
    };
    // In "A$2..$A5" moved by -4, row 2 stays and row 5 becomes 1. The rows are then put in order,
    // and the mark of row 2 goes with it to the second corner. The columns are equal and keep
    // their places, which gives "A1..$A$2".
    for (const Case& c : cases) {
        define_range_name(book, "n", parse(c.before));
        // Defining the name has just set the mark, so it is cleared to show what the shift does by
        // itself.
        wb->modified = 0;
        shift_range_names(book, parse(c.block), c.ds, c.dr, c.dc);
        RangeRef out{};
        ASSERT_NE(find_range_name(book, "n", &out), nullptr);
        EXPECT_EQ(text(out), c.after) << c.before << " in " << c.block;
        // The mark is expected in every case, including those where the range itself does not
        // move.
        EXPECT_EQ(wb->modified, 1);
    }
}

TEST_F(NamesTest, ShiftMovesEveryNameAndKeepsSingleCells) {
    define_range_name(book, "one", parse("B7"));
    define_range_name(book, "two", parse("B3..C9"));
    define_range_name(book, "three", parse("D1..D2"));
    // The cell B7 moves as a whole to B17, B3..C9 only has its last row moved to 19, and D1..D2
    // lies above the block and stays.
    shift_range_names(book, parse("A5..AMJ16383"), 0, 10, 0);
    RangeRef out{};
    find_range_name(book, "one", &out);
    EXPECT_EQ(text(out), "B17");
    EXPECT_TRUE(range_is_single_cell(out)) << "a single cell stays one";
    find_range_name(book, "two", &out);
    EXPECT_EQ(text(out), "B3..C19");
    find_range_name(book, "three", &out);
    EXPECT_EQ(text(out), "D1..D2");
}

TEST_F(NamesTest, CornersPushedPastTheLimitsLeaveAnInvalidRange) {
    struct Case { const char* block; int ds, dr, dc; const char* before; };
    // One corner off the sheet is enough: 16000 + 5 is still a row, but 16383 + 5 = 16388 is past
    // the last one. The shifts by 70000 exceed what 16 bits hold, so a result cut to 16 bits
    // before the check would be a different number.
    const Case cases[] = {
        {"A100..AMJ16383", 0, 5, 0, "A16380..A16383"},
        {"A100..AMJ16383", 0, 5, 0, "A16000..A16383"},
        {"B1..AMJ16383", 0, 0, 2, "AMI1..AMJ5"},
        {"B!A1..C!AMJ16383", 1, 0, 0, "C!A1"},
        {"A1..AMJ16383", 0, -70000, 0, "A5"},          // far above the first row
        {"A1..AMJ16383", 0, 0, -70000, "B5"},          // far left of the first column
        {"A!A1..C!AMJ16383", -5000, 0, 0, "B!A5"},     // a sheet number below 0 must not wrap round
    };
    for (const Case& c : cases) {
        define_range_name(book, "n", parse(c.before));
        shift_range_names(book, parse(c.block), c.ds, c.dr, c.dc);
        RangeRef out{};
        // The name itself stays in the list and can still be found; only its range has become
        // invalid, and it has no text form.
        ASSERT_NE(find_range_name(book, "n", &out), nullptr);
        EXPECT_FALSE(range_is_valid(out)) << c.before;
        EXPECT_EQ(range_text(book, out, 1), nullptr) << c.before;
    }
}

// ---- named formula operands ----

TEST_F(NamesTest, DeletingANameMakesItsOperandsPlain) {
    define_range_name(book, "Sales", parse("A1..A10"));
    define_range_name(book, "Other", parse("B!$B$2..B!C5"));
    define_range_name(book, "Rate", parse("$C$3"));
    define_range_name(book, "Far", parse("A20..B30"));
    // The entries are fetched before the formulas are built because the nodes store their
    // addresses.
    NamedRange* sales = find_range_name(book, "Sales", nullptr);
    NamedRange* other = find_range_name(book, "Other", nullptr);
    NamedRange* rate = find_range_name(book, "Rate", nullptr);
    NamedRange* far = find_range_name(book, "Far", nullptr);

    // =Sales + Rate on sheet A, =Other + Sales on sheet A, =Far on sheet B.
    CellRecord* c1 = formula_cell(1, 1, 5, {named_node(NAMED_RANGE, sales), operator_node(OP_ADD, 0, 2),
                                            named_node(NAMED_CELL, rate)});
    c1->formula->root = 1;
    CellRecord* c2 = formula_cell(1, 2, 5, {named_node(NAMED_RANGE, other), operator_node(OP_ADD, 0, 2),
                                            named_node(NAMED_RANGE, sales)});
    c2->formula->root = 1;
    CellRecord* c3 = formula_cell(2, 1, 0, {named_node(NAMED_RANGE, far)});
    // The flag is set by hand so that the conversion has something to lose: it must change the
    // kind and the payload and nothing else in the node.
    c3->formula->nodes[0].flags = NODE_PARENTHESISED;

    wb->modified = 0;
    ASSERT_EQ(delete_range_name(book, "Sales"), 1);
    EXPECT_EQ(wb->modified, 1);
    // A range on the formula's own sheet is kept inside the node.
    for (FormulaNode* node : {&c1->formula->nodes[0], &c2->formula->nodes[2]}) {
        ASSERT_EQ(node->kind, COMPACT_RANGE);
        EXPECT_EQ(node->payload.compact.row1, 1);
        EXPECT_EQ(node->payload.compact.row2, 10);
        EXPECT_EQ(node->payload.compact.column1, 0);
        EXPECT_EQ(node->payload.compact.column2, 0);
    }
    EXPECT_EQ(c1->formula->nodes[1].kind, OPERATOR);
    EXPECT_EQ(c1->formula->nodes[2].kind, NAMED_CELL) << "operands of other names stay named";
    EXPECT_EQ(c2->formula->nodes[0].kind, NAMED_RANGE);

    // A range on another sheet needs a record of its own, marks and all.
    ASSERT_EQ(delete_range_name(book, "Other"), 1);
    FormulaNode* node = &c2->formula->nodes[0];
    ASSERT_EQ(node->kind, RANGE);
    EXPECT_EQ(text(*node->payload.range), "B!$B$2..B!C5");
    // The node is converted in place, so its links must stay as they were.
    EXPECT_EQ(node->left, -1);

    // A name of one cell becomes a cell operand with its marks.
    ASSERT_EQ(delete_range_name(book, "Rate"), 1);
    node = &c1->formula->nodes[2];
    ASSERT_EQ(node->kind, CELL);
    EXPECT_EQ(node->payload.cell.row, 3);
    EXPECT_EQ(node->payload.cell.column, 2);
    // The sheet word of a cell operand also carries the marks, so $C$3 on sheet A is sheet 1 with
    // the row and column bits added.
    EXPECT_EQ(node->payload.cell.sheet, 1 | RANGE_ROW_ABS | RANGE_COL_ABS);

    // A range on sheet A seen from a formula on sheet B: a RANGE operand; flags stay.
    ASSERT_EQ(delete_range_name(book, "Far"), 1);
    node = &c3->formula->nodes[0];
    ASSERT_EQ(node->kind, RANGE);
    EXPECT_EQ(text(*node->payload.range, 2), "A!A20..A!B30");
    EXPECT_EQ(node->flags, NODE_PARENTHESISED);
    EXPECT_EQ(wb->named_ranges, nullptr);
}

TEST_F(NamesTest, WhenACompactOperandWillDo) {
    // The column words of the compact form also hold the marks, for the row as well: in $B3..C$9
    // the first is column 1 with the column mark and the second is column 2 with the row mark. The
    // compact form stands for the formula's own sheet, so an absolute sheet or a second one needs
    // a RANGE record.
    struct Case { const char* range; bool compact; uint16_t column1, column2; };
    const Case cases[] = {
        {"$B3..C$9", true, 1 | COMPACT_COL_ABS, 2 | COMPACT_ROW_ABS},
        {"A1..A!B2", true, 0, 1},          // a sheet written but not absolute
        {"$A!A1..A!B2", false, 0, 0},      // an absolute sheet keeps its record
        {"A!A1..B!B2", false, 0, 0},       // two sheets
    };
    for (const Case& c : cases) {
        define_range_name(book, "r", parse(c.range));
        CellRecord* cell = formula_cell(1, 40, 0, {named_node(NAMED_RANGE, find_range_name(book, "r", nullptr))});
        ASSERT_EQ(delete_range_name(book, "r"), 1);
        FormulaNode* node = &cell->formula->nodes[0];
        if (!c.compact) {
            ASSERT_EQ(node->kind, RANGE) << c.range;
            EXPECT_TRUE(ranges_equal(*node->payload.range, parse(c.range))) << c.range;
            // The sheet words are compared whole, so the marks stored in them have to match too,
            // not just the sheet numbers.
            EXPECT_EQ(node->payload.range->sheet1, parse(c.range).sheet1) << c.range;
            EXPECT_EQ(node->payload.range->sheet2, parse(c.range).sheet2) << c.range;
        } else {
            ASSERT_EQ(node->kind, COMPACT_RANGE) << c.range;
            EXPECT_EQ(node->payload.compact.column1, c.column1) << c.range;
            EXPECT_EQ(node->payload.compact.column2, c.column2) << c.range;
        }
        // Each pass builds its cell in the same place, A40, so this one must be gone before the
        // next. The formula is detached and freed and the cell taken off the list before the
        // record is deleted; otherwise TearDown would read a dead record.
        CompiledFormula* formula = cell->formula;
        cell->formula = nullptr;
        free_formula(formula);
        formula_cells.pop_back();
        delete_cell(book, cell);
    }
}

TEST_F(NamesTest, UnnamingOneFormulaForTheFileFormats) {
    define_range_name(book, "Cell", parse("D4"));
    define_range_name(book, "Block", parse("D4..E8"));
    NamedRange* cell_name = find_range_name(book, "Cell", nullptr);
    NamedRange* block = find_range_name(book, "Block", nullptr);
    // A reference list of two names: the items stay chained through right.
    CellRecord* cell = formula_cell(1, 1, 0, {named_node(NAMED_CELL, cell_name, -1, 1),
                                              named_node(NAMED_RANGE, block, -1, -1)});
    cell->formula->reference_list_head = 0;
    // The result is the number of operands converted, here both items of the list.
    EXPECT_EQ(unname_formula_references(cell, cell->formula), 2);
    EXPECT_EQ(cell->formula->nodes[0].kind, CELL);
    // This link leads to the second item. If the conversion reset it, the list would end after its
    // first entry.
    EXPECT_EQ(cell->formula->nodes[0].right, 1);
    EXPECT_EQ(cell->formula->nodes[1].kind, COMPACT_RANGE);
    EXPECT_EQ(cell->formula->nodes[1].payload.compact.row2, 8);
    // The names themselves are still there.
    EXPECT_EQ(find_range_name(book, "Block", nullptr), block);
    EXPECT_EQ(unname_formula_references(cell, nullptr), 0);
}

// ---- watched ranges ----

struct WatchTest : NamesTest {
    // The watch functions take rows one by one but both columns and both sheets as one word each,
    // so the parsed range is split up here. The channel is what the actions are later collected
    // by.
    int watch(int actions, const char* range, int channel) {
        RangeRef r = parse(range);
        return add_range_watch(book, actions, r.row1, r.row2, range_columns_word(r), range_sheets_word(r), channel);
    }
    int notify(int actions, const char* range) {
        RangeRef r = parse(range);
        return notify_range_watchers(book, actions, r.row1, r.row2, range_columns_word(r), range_sheets_word(r));
    }
    int count() {
        int n = 0;
        for (WatchedRange* w = wb->watched_ranges; w; w = w->next) ++n;
        return n;
    }
};

TEST_F(WatchTest, AddMergesByRangeAndChannel) {
    EXPECT_EQ(watch(WATCH_CLEAR, "A1..B5", 7), 1);
    EXPECT_EQ(watch(WATCH_COPY, "$A$1..B5", 7), 1);  // an equal range: the bits merge
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(wb->watched_ranges->actions, static_cast<uint32_t>(WATCH_CLEAR | WATCH_COPY));
    EXPECT_EQ(watch(WATCH_CLEAR, "A1..B5", 8), 1);   // another channel
    EXPECT_EQ(watch(WATCH_CLEAR, "A1..B6", 7), 1);   // another range
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(wb->watched_ranges->next->channel, 8) << "new entries go to the end";
    EXPECT_EQ(wb->watched_ranges->visible_part, nullptr);
    EXPECT_EQ(add_range_watch(999, WATCH_CLEAR, 1, 1, 0, 0x10001, 1), 0);
}

TEST_F(WatchTest, NotificationsReachTheWatchesTheyConcern) {
    watch(WATCH_CLEAR | WATCH_COPY, "B2..C4", 1);
    watch(WATCH_SORT, "B2..C4", 2);
    watch(WATCH_CLEAR, "B!A1..B!A1", 3);
    // This is the last cell of the last sheet, so a notice for the whole workbook reaches it only
    // if its range runs to the very end of all three dimensions.
    watch(WATCH_QUIT | WATCH_PRINT, "C!AMJ16383", 4);

    EXPECT_EQ(notify(WATCH_CLEAR, "C4..D9"), 1);  // meets channel 1's range at C4
    EXPECT_EQ(take_range_watch_actions(book, 1), static_cast<uint32_t>(WATCH_CLEAR));
    EXPECT_EQ(take_range_watch_actions(book, 1), 0u) << "taking clears";
    // Channel 2 watches the same cells as channel 1 but asked only for sorts, so meeting the range
    // is not enough.
    EXPECT_EQ(take_range_watch_actions(book, 2), 0u) << "channel 2 does not want clears";
    EXPECT_EQ(take_range_watch_actions(book, 3), 0u) << "channel 3 watches another sheet";

    notify(WATCH_CLEAR, "D5..E9");  // next to the range, not on it
    // One wanted bit lets the notice through, and then all of its bits are recorded: channel 1
    // asked for clear and copy and still collects undo here.
    notify(WATCH_CLEAR | WATCH_UNDO, "A1..B2");
    EXPECT_EQ(take_range_watch_actions(book, 1), static_cast<uint32_t>(WATCH_CLEAR | WATCH_UNDO));

    // The whole workbook: sheets 1..3, rows 1..16383, columns 0..1023.
    EXPECT_EQ(notify_workbook_watchers(book, WATCH_QUIT), 1);
    EXPECT_EQ(take_range_watch_actions(book, 4), static_cast<uint32_t>(WATCH_QUIT));
    EXPECT_EQ(take_range_watch_actions(book, 1), 0u);
    notify_workbook_watchers(book, WATCH_CLEAR);
    EXPECT_EQ(take_range_watch_actions(book, 3), static_cast<uint32_t>(WATCH_CLEAR));
    EXPECT_EQ(take_range_watch_actions(book, 1), static_cast<uint32_t>(WATCH_CLEAR));
    EXPECT_EQ(take_range_watch_actions(book, 2), 0u);

    // Block shifts reach watches that meet the source or the destination.
    RangeRef src = parse("A10..AMJ16380");
    RangeRef dst = parse("A13..AMJ16383");
    EXPECT_EQ(notify_block_shift_watchers(book, WATCH_CLEAR, src.row1, src.row2, range_columns_word(src),
                                          range_sheets_word(src), dst.row1, dst.row2, range_columns_word(dst),
                                          range_sheets_word(dst)),
              0);
    // Source and destination both start below row 4, where channel 1's range ends, so nothing is
    // recorded.
    EXPECT_EQ(take_range_watch_actions(book, 1), 0u);
    src = parse("B4..B9");
    dst = parse("C!A1..C!AMJ16383");
    // The source meets channel 1 at B4 and the destination meets channel 4 at the last cell of
    // sheet C. Each wants just one of the two actions and receives both bits.
    notify_block_shift_watchers(book, WATCH_PRINT | WATCH_CLEAR, src.row1, src.row2, range_columns_word(src),
                                range_sheets_word(src), dst.row1, dst.row2, range_columns_word(dst),
                                range_sheets_word(dst));
    EXPECT_EQ(take_range_watch_actions(book, 1), static_cast<uint32_t>(WATCH_PRINT | WATCH_CLEAR));
    EXPECT_EQ(take_range_watch_actions(book, 4), static_cast<uint32_t>(WATCH_PRINT | WATCH_CLEAR));

    // Without watches, and for a number that holds no workbook, the hooks just answer.
    EXPECT_EQ(notify_workbook_watchers(999, WATCH_QUIT), 1);
    EXPECT_EQ(notify_block_shift_watchers(999, WATCH_CLEAR, 1, 1, 0, 0x10001, 1, 1, 0, 0x10001), 0);
}

TEST_F(WatchTest, RemovedWatchesHearNothing) {
    watch(WATCH_CLEAR, "A1..B2", 5);
    watch(WATCH_CLEAR, "C1..D2", 6);
    watch(WATCH_COPY, "E1..F2", 5);
    // The entries of channel 5 are the first and the third, so removal has to replace the head,
    // step over a kept entry and then unlink the tail.
    EXPECT_EQ(remove_range_watches(book, 5), 2);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(wb->watched_ranges->channel, 6);
    notify_workbook_watchers(book, WATCH_CLEAR | WATCH_COPY);
    EXPECT_EQ(take_range_watch_actions(book, 5), 0u);
    EXPECT_EQ(take_range_watch_actions(book, 6), static_cast<uint32_t>(WATCH_CLEAR | WATCH_COPY));
    EXPECT_EQ(remove_range_watches(book, 5), 0);
    EXPECT_EQ(remove_range_watches(book, 6), 1);
    EXPECT_EQ(wb->watched_ranges, nullptr);
}

TEST_F(WatchTest, VisiblePartsFollowTheVisibleArea) {
    watch(WATCH_CLEAR, "C5..H20", 1);
    WatchedRange* w = wb->watched_ranges;
    // The visible part is the overlap of the watched range and the shown area: C5..H20 and A1..D10
    // share C5..D10. The result is 1 when the stored part changed and 0 when it stayed the same.
    EXPECT_EQ(update_watch_visible_part(w, parse("A1..D10")), 1);  // created
    ASSERT_NE(w->visible_part, nullptr);
    EXPECT_EQ(text(*w->visible_part), "C5..D10");
    EXPECT_EQ(update_watch_visible_part(w, parse("A1..D10")), 0);  // the same
    EXPECT_EQ(update_watch_visible_part(w, parse("D10..A1")), 0);  // the same area given backwards
    EXPECT_EQ(update_watch_visible_part(w, parse("E1..Z12")), 1);  // replaced
    EXPECT_EQ(text(*w->visible_part), "E5..H12");
    // The shown area starts at row 30, below the watched rows, so the part is freed and its
    // pointer becomes null. The same call again has nothing to change and gives 0.
    EXPECT_EQ(update_watch_visible_part(w, parse("A30..Z40")), 1);  // dropped
    EXPECT_EQ(w->visible_part, nullptr);
    EXPECT_EQ(update_watch_visible_part(w, parse("A30..Z40")), 0);
    set_watch_visible_part(w, parse("B!A1..B!Z40"));
    EXPECT_EQ(w->visible_part, nullptr);
    // The two ranges touch in one cell only. That still counts as an overlap, and it is stored and
    // written as a range with two equal corners.
    set_watch_visible_part(w, parse("H20..K30"));
    ASSERT_NE(w->visible_part, nullptr);
    EXPECT_EQ(text(*w->visible_part), "H20..H20");

    // A change of the shown area brings every watch's visible part up to date,
    // whatever actions it wants.
    watch(WATCH_SORT, "A1..B2", 2);
    // The visible parts are updated before wanted actions matter: the second watch asked only for
    // sorts, yet gets B2..B2. No action is recorded for it, as the last check shows.
    notify(WATCH_VISIBLE_AREA, "B2..F8");
    EXPECT_EQ(text(*w->visible_part), "C5..F8");
    ASSERT_NE(wb->watched_ranges->next->visible_part, nullptr);
    EXPECT_EQ(text(*wb->watched_ranges->next->visible_part), "B2..B2");
    EXPECT_EQ(take_range_watch_actions(book, 2), 0u);
}

TEST(RangeWatchHelpers, EqualityByValueIgnoresMarks) {
    RangeRef a{}, b{};
    make_range(&a, 1, 2, 3, 2, 9, 8, MAKE_COL1_ABS | MAKE_SHEET2_ABS);
    make_range(&b, 1, 2, 3, 2, 9, 8, 0);
    auto equal = [](RangeRef x, RangeRef y) {
        return ranges_equal_by_value(x.row1, x.row2, range_columns_word(x), range_sheets_word(x), y.row1, y.row2,
                                     range_columns_word(y), range_sheets_word(y));
    };
    EXPECT_EQ(equal(a, b), 1);
    b.sheet1 |= RANGE_SINGLE_CELL;
    EXPECT_EQ(equal(a, b), 1);
    // Changes one of the six parts per pass, so each part is shown to matter by itself.
    for (int part = 0; part < 6; ++part) {
        RangeRef c = a;
        switch (part) {
        case 0: c.row1 = 3; break;
        case 1: c.row2 = 8; break;
        case 2: c.col1 = 4; break;
        case 3: c.col2 = 9; break;
        // Only the sheet number under the mask is replaced and the marks in the same word stay, so
        // the difference found is the number and nothing else.
        case 4: c.sheet1 = static_cast<uint16_t>((c.sheet1 & ~RANGE_SHEET_MASK) | 2); break;
        case 5: c.sheet2 = static_cast<uint16_t>((c.sheet2 & ~RANGE_SHEET_MASK) | 3); break;
        }
        EXPECT_EQ(equal(a, c), 0) << part;
    }
}

TEST(RangeWatchHelpers, Containment) {
    auto r = [](int s1, int r1, int c1, int s2, int r2, int c2) {
        RangeRef out{};
        make_range(&out, s1, r1, c1, s2, r2, c2, 0);
        return out;
    };
    struct Case { RangeRef a, b; int result; };
    // The result is 1 when a contains b or equals it, -1 when only b contains a, and 0 otherwise.
    // Rows 1..10 against 5..20 overlap, but neither holds the other, so that gives 0.
    const Case cases[] = {
        {r(1, 1, 0, 1, 10, 5), r(1, 2, 1, 1, 9, 4), 1},
        {r(1, 2, 1, 1, 9, 4), r(1, 1, 0, 1, 10, 5), -1},
        {r(1, 1, 0, 1, 10, 5), r(1, 1, 0, 1, 10, 5), 1},
        {r(1, 1, 0, 1, 10, 5), r(1, 5, 3, 1, 20, 9), 0},
        {r(1, 1, 0, 2, 10, 5), r(2, 1, 0, 2, 10, 5), 1},
        {r(1, 1, 0, 1, 10, 5), r(1, 1, 0, 2, 10, 5), -1},
        {r(1, 1, 0, 1, 10, 5), r(2, 30, 8, 2, 40, 9), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(compare_range_containment(c.a, c.b), c.result);
}

TEST(RangeWatchHelpers, ShiftCorners) {
    RangeRef block{}, range{};
    make_range(&block, 1, 5, 0, 1, 16383, 1023, 0);
    make_range(&range, 1, 2, 1, 1, 8, 3, MAKE_ROW2_ABS);
    // The first corner, row 2, lies above the block and stays. The second, row 8 and column 3,
    // moves by 4 rows and 1 column to row 12 and column 4, and keeps its row mark.
    EXPECT_EQ(shift_range_corners(block, &range, 0, 4, 1), 1);
    EXPECT_EQ(range.row1, 2);
    EXPECT_EQ(range.col1, 1);
    EXPECT_EQ(range.row2, 12);
    EXPECT_EQ(range.col2, 4);
    EXPECT_EQ(range.sheet2, 1 | RANGE_ROW_ABS);
    RangeRef before = range;
    make_range(&block, 2, 1, 0, 3, 16383, 1023, 0);
    EXPECT_EQ(shift_range_corners(block, &range, 1, 0, 0), 0);
    // The range is on sheet 1 and the block on sheets 2 to 3, so no corner moves, and not a byte
    // of the range may change.
    EXPECT_EQ(std::memcmp(&before, &range, sizeof range), 0);
    EXPECT_EQ(shift_range_corners(block, nullptr, 1, 0, 0), 0);
}

TEST_F(WatchTest, DumpListsTheWatches) {
    testing::internal::CaptureStdout();
    dump_range_watches(book);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Range Watch List is empty ! \n\n");

    watch(WATCH_CLEAR | WATCH_COPY, "A1..B5", 3);
    watch(WATCH_QUIT, "B!C3", 9);
    testing::internal::CaptureStdout();
    // The actions are printed as one decimal number made of the merged bits, so a new value for a
    // WATCH_ constant changes the expected text. With three sheets in the book, even a range on
    // sheet A is written with its sheet.
    dump_range_watches(book);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Range Watch List :\n"
              "  1. chan = 3, action = 10, range = A!A1..A!B5, \n"
              "  2. chan = 9, action = 1073741824, range = B!C3, \n\n");

    // With one sheet, sheet parts are left out.
    remove_range_watches(book, 9);
    wb->sheet_count = 1;
    testing::internal::CaptureStdout();
    dump_range_watches(book);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Range Watch List :\n  1. chan = 3, action = 10, range = A1..B5, \n\n");
    wb->sheet_count = 3;
}

TEST_F(WatchTest, FreeingTheListFreesVisibleParts) {
    watch(WATCH_CLEAR, "A1..B5", 1);
    watch(WATCH_CLEAR, "C1..D5", 2);
    // Gives the watches visible parts of their own, so that freeing the list has to release those
    // blocks besides the entries.
    notify(WATCH_VISIBLE_AREA, "A1..Z50");
    ASSERT_NE(wb->watched_ranges->visible_part, nullptr);
    // The call must also reset the list head, because the list is freed again below and once more
    // in TearDown.
    free_range_watches(book);
    EXPECT_EQ(wb->watched_ranges, nullptr);
    free_range_watches(book);  // twice is harmless
}

}  // namespace

namespace {

// ---- through the formula parser and printer ----

struct NamedFormulaTest : NamesTest {
    // The header is a member of the fixture and not on the heap, so only its contents may be
    // released, with clear_compiled_formula.
    CompiledFormula compiled{};
    void TearDown() override {
        // Compiled nodes can point at names of the workbook, so the formula is cleared before the
        // base class frees the book.
        clear_compiled_formula(&compiled);
        NamesTest::TearDown();
    }
    std::string print(int sheet = 1) {
        char out[512];
        print_formula(book, sheet, &compiled, out, sizeof out);
        return out;
    }
};

TEST_F(NamedFormulaTest, DeletedNamesPrintAsTheirRanges) {
    define_range_name(book, "Sales", parse("A1..A10"));
    define_range_name(book, "Other", parse("B!B2..B!C5"));
    define_range_name(book, "Rate", parse("$C$3"));
    CompiledFormula* formula = static_cast<CompiledFormula*>(QLcalloc(1, sizeof(CompiledFormula)));
    ASSERT_EQ(compile_formula(book, "=SUM(Sales)+SUM(Other)*Rate", 1, formula), 1) << last_formula_error();
    CellRecord* cell = attach_formula(1, 20, 0, formula);
    // The same formula written with plain ranges serves as the model: after the names are deleted,
    // both must have the same kinds of nodes in the same order and print alike.
    ASSERT_EQ(compile_formula(book, "=SUM(A1..A10)+SUM(B!B2..B!C5)*$C$3", 1, &compiled), 1);

    for (const char* name : {"Sales", "Other", "Rate"}) ASSERT_EQ(delete_range_name(book, name), 1);
    // The formula is now the one written with the ranges themselves.
    ASSERT_EQ(formula->node_count, compiled.node_count);
    for (int i = 0; i < formula->node_count; ++i) EXPECT_EQ(formula->nodes[i].kind, compiled.nodes[i].kind) << i;
    char out[512];
    print_formula(book, 1, formula, out, sizeof out);
    EXPECT_EQ(out, print());
    EXPECT_NE(std::string(out).find("SUM(A1..A10)"), std::string::npos) << out;

    // This formula was built by the compiler and goes back through free_compiled_formula. It is
    // detached and taken off the list first, so that TearDown does not free it a second time.
    cell->formula = nullptr;
    formula_cells.pop_back();
    free_compiled_formula(formula);
}

TEST_F(NamedFormulaTest, QuotedNamesCompileBackToTheSameName) {
    const char* names[] = {"my range", "A1", "it's", "12x", "back\\slash", "plain_1"};
    // All the names get the same range, so the range alone could not tell which name was compiled;
    // the check on the entry's address can.
    for (const char* name : names) define_range_name(book, name, parse("C3..D4"));
    for (const char* name : names) {
        // The text gives three nodes, with the name in slot 2 behind the number and the operator.
        // For "A1" the quotes decide: without them the text would compile to a cell operand.
        std::string text = std::string("=1+") + quote_range_name(name, 0);
        clear_compiled_formula(&compiled);
        ASSERT_EQ(compile_formula(book, text.c_str(), 1, &compiled), 1) << text << " " << last_formula_error();
        ASSERT_EQ(compiled.node_count, 3) << text;
        EXPECT_EQ(compiled.nodes[2].kind, NAMED_RANGE) << text;
        EXPECT_EQ(compiled.nodes[2].payload.named, find_range_name(book, name, nullptr)) << text;
        // Printing must quote by the same rules: 'A1' gets its quotes back and plain_1 stays
        // without any.
        EXPECT_EQ(print(), text);
    }
}

}  // namespace
