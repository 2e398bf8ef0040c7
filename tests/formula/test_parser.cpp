// The formula parser and compiled formulas: node order and tree shape of
// every precedence level, operands of every kind, calls checked against the
// built-in table, constraints, reference lists and comments, every syntax
// error with its message and position, the node limit, copy and free, and
// the reference and call queries.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/expr_util.h"
#include "formula/functions.h"
#include "formula_fixture.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"

namespace {

// Indexed by payload.op, so the order has to follow the numbering of the operator codes. "u+" and
// "u-" are the prefix signs and "%p" is the postfix percent. tree() writes the entries for the
// conditional and the invalid reference in branches of its own.
const char* const op_names[] = {"+", "-", "u+", "u-", "*", "/", "**", "%", "&&", "||", "!", "&", "|", "^",
                                "~", "<<", ">>", "==", "!=", "<", ">", "<=", ">=", "?", "..", "%p", "??"};

// The tree below a node, written as nested lists.
std::string tree(const CompiledFormula& f, int index) {
    // A link of -1 means there is no node. It shows up as "-" in the expected texts, as in
    // "#{-,-}" for a relative reference without offsets.
    if (index < 0) return "-";
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_LT(index, f.node_count);
    const FormulaNode& n = f.nodes[index];
    std::string s;
    char text[128];
    switch (n.kind) {
    case OPERATOR: {
        const char* name = op_names[n.payload.op];
        if (n.payload.op == OP_INVALID_REF) {
            s = "??";
        } else if (n.payload.op == OP_CONDITIONAL) {
            // A node has two links but a conditional has three operands. The left link holds the
            // condition, and the right one leads to an EXTENSION node whose links hold the two
            // branches. The extension names its operator by index, which is checked here too.
            const FormulaNode& ext = f.nodes[n.right];
            EXPECT_EQ(ext.kind, EXTENSION);
            EXPECT_EQ(ext.payload.extension_owner, index);
            s = "(? " + tree(f, n.left) + " " + tree(f, ext.left) + " " + tree(f, ext.right) + ")";
        } else if (n.left < 0) {
            // Unary operators keep their operand in the right link, the postfix percent included:
            // "=50%" prints as "(%p 50)".
            s = std::string("(") + name + " " + tree(f, n.right) + ")";
        } else {
            s = std::string("(") + name + " " + tree(f, n.left) + " " + tree(f, n.right) + ")";
        }
        break;
    }
    case NUMBER:
        // The "h" shows that the number was written in hexadecimal. Such numbers are read as
        // signed 32-bit values, so 0xFFFFFFFF prints as "-1h".
        std::snprintf(text, sizeof text, "%.15g%s", n.payload.number, (n.flags & NODE_HEXADECIMAL) ? "h" : "");
        s = text;
        break;
    case STRING:
        s = std::string("\"") + n.payload.text + "\"";
        break;
    case CELL:
        // The low 12 bits of the sheet field are the sheet number, and the bits above tell which
        // parts carry a "$": 1 for the row, 2 for the column, 4 for the sheet. Rows count from one
        // and columns from zero, so "$B$12" on sheet 1 gives cell(1,12,1,3).
        std::snprintf(text, sizeof text, "cell(%d,%d,%d,%x)", n.payload.cell.sheet & 0xfff, n.payload.cell.row,
                      n.payload.cell.column, n.payload.cell.sheet >> 12);
        s = text;
        break;
    case COMPACT_RANGE: {
        const FormulaCompactRange& c = n.payload.compact;
        // A compact range has no sheet field. Each column keeps its number in the low 13 bits and
        // its "$" marks above them, 1 for the row and 2 for the column: "A$1..$B5" ends in 1,2.
        std::snprintf(text, sizeof text, "compact(%d,%d,%d,%d,%x,%x)", c.row1, c.column1 & 0x1fff, c.row2,
                      c.column2 & 0x1fff, c.column1 >> 13, c.column2 >> 13);
        s = text;
        break;
    }
    case RANGE: {
        const RangeRef& r = *n.payload.range;
        // A full range is a separate record with a sheet for each corner. Bits 12 to 14 of each
        // sheet field are that corner's "$" marks. The last number shows what lies above them in
        // sheet1, which the expected texts want to be 0.
        std::snprintf(text, sizeof text, "range(%d:%d,%d,%d:%d,%d,%d,%x,%x)", r.sheet1 & 0xfff, r.row1, r.col1,
                      r.sheet2 & 0xfff, r.row2, r.col2, (r.sheet1 >> 12) & 7, (r.sheet2 >> 12) & 7, r.sheet1 >> 15);
        s = text;
        break;
    }
    case NAMED_CELL:
        s = std::string("ncell(") + n.payload.named->name + ")";
        break;
    case NAMED_RANGE:
        s = std::string("nrange(") + n.payload.named->name + ")";
        break;
    case FUNCTION: {
        s = std::string(n.payload.function->name) + "(";
        // The function's right link leads to the first ARG node, and each ARG's right link to the
        // next. An ARG's left link holds the argument's expression. The links back are checked on
        // the way: the first ARG points to the function node, a later one to the ARG before it.
        int previous = index;
        for (int a = n.right; a >= 0; a = f.nodes[a].right) {
            const FormulaNode& arg = f.nodes[a];
            EXPECT_EQ(arg.kind, ARG);
            EXPECT_EQ(arg.payload.arg_previous, previous);
            if (a != n.right) s += ",";
            // The tilde makes the lazy flag visible: "=IF(1,2,3)" prints as IF(1,~2,~3), so the
            // condition is not lazy but both branches are.
            if (arg.flags & NODE_LAZY) s += "~";
            s += tree(f, arg.left);
            previous = a;
        }
        s += ")";
        break;
    }
    case RELATIVE:
        // The column offset comes first. Either offset may be missing, so "#{-1}" prints as "#{(u-
        // 1),-}".
        s = "#{" + tree(f, n.payload.relative.column_offset) + "," + tree(f, n.payload.relative.row_offset) + "}";
        break;
    default:
        s = std::string("?") + formula_node_kind_name(n.kind);
        break;
    }
    // Parentheses are a flag on the node they enclose, not a node of their own. That is why
    // "((1))" prints with a single pair of brackets, as "(1)" would.
    if (n.flags & NODE_PARENTHESISED) s = "[" + s + "]";
    return s;
}

// The kinds of the nodes in array order, as kind names joined by blanks.
std::string kinds(const CompiledFormula& f) {
    std::string s;
    for (int i = 0; i < f.node_count; i++) {
        if (i) s += " ";
        s += formula_node_kind_name(f.nodes[i].kind);
    }
    return s;
}

// Holds one compiled formula that parse() refills, so a test can look into f after each call.
// Anything taken from f's nodes or comment has to be used before the next parse().
struct ParserTest : FormulaBookTest {
    CompiledFormula f{};
    void TearDown() override {
        // parse() frees the earlier formulas, so just the last one is left to free here. The call
        // must also accept a formula that is still zeroed or was already cleared, as happens after
        // a test that clears f itself.
        clear_compiled_formula(&f);
        FormulaBookTest::TearDown();
    }
    // The tree of the value expression, or "ERROR n @ p".
    std::string parse(const std::string& text, int sheet = 1) {
        // Frees the formula of the previous call first. Without this, each further parse() in a
        // test would leak the nodes and strings of the one before.
        clear_compiled_formula(&f);
        if (!compile_formula(book, text.c_str(), sheet, &f)) {
            // A failed compilation must leave an empty formula behind: no nodes, no comment and -1
            // for each index. The partly built tree may not be seen by the caller, and clearing f
            // afterwards has nothing to release.
            EXPECT_EQ(f.node_count, 0);
            EXPECT_EQ(f.nodes, nullptr);
            EXPECT_EQ(f.root, -1);
            EXPECT_EQ(f.constraint_root, -1);
            EXPECT_EQ(f.reference_list_head, -1);
            EXPECT_EQ(f.comment, nullptr);
            EXPECT_TRUE(formula_failed());
            // The position is a zero-based offset into the whole text, counting the equals sign:
            // "=1+" fails at 3, just past its last character.
            return "ERROR " + std::to_string(last_formula_error()) + " @ " +
                   std::to_string(last_formula_error_position());
        }
        // Success also has to wipe the error record, or a later caller would read the error of an
        // earlier formula.
        EXPECT_EQ(last_formula_error(), 0);
        EXPECT_FALSE(formula_failed());
        return tree(f, f.root);
    }
};

// One formula text for sheet 1 and the tree() text it must give.
struct TreeCase {
    const char* text;
    const char* tree;
};

// The sheets are named A, B and C here, so "B!C3" lies on sheet 2. Corners are put in order and
// take their "$" marks with them: "$B$5..A1" has A1 first and the marks 3 on the second corner.
// "$A!A1..B5" needs a full range although it stays on sheet 1, because a compact one has no place
// for the sheet's "$".
const TreeCase tree_cases[] = {
    // Precedence from the lowest level to the highest, and associativity.
    {"=1 + 2 * 3", "(+ 1 (* 2 3))"},
    {"=1 - 2 - 3", "(- (- 1 2) 3)"},
    {"=2 ** 3 ** 2", "(** (** 2 3) 2)"},
    {"=-2 ** 2", "(u- (** 2 2))"},
    {"=1 ? 2 : 3 ? 4 : 5", "(? 1 2 (? 3 4 5))"},
    {"=1 ? 2 ? 3 : 4 : 5", "(? 1 (? 2 3 4) 5)"},
    {"=1 || 2 && 3 | 4 ^ 5 & 6 == 7 < 8 << 9 + 10 * 11 ** 12",
     "(|| 1 (&& 2 (| 3 (^ 4 (& 5 (== 6 (< 7 (<< 8 (+ 9 (* 10 (** 11 12)))))))))))"},
    {"=1 * 2 + 3 >> 4 > 5 != 6 & 7 ^ 8 | 9 && 10 || 11",
     "(|| (&& (| (^ (& (!= (> (>> (+ (* 1 2) 3) 4) 5) 6) 7) 8) 9) 10) 11)"},
    {"=1 = 2 <> 3", "(!= (== 1 2) 3)"},
    {"=1 <= 2 >= 3 < 4", "(< (>= (<= 1 2) 3) 4)"},
    {"=8 / 4 % 3", "(% (/ 8 4) 3)"},
    {"=+1 - !2 * ~3", "(- (u+ 1) (* (! 2) (~ 3)))"},
    {"=#NOT# 1 #AND# 2 #OR# 3", "(|| (&& (! 1) 2) 3)"},
    {"=(1 + 2) * 3", "(* [(+ 1 2)] 3)"},
    {"=((1))", "[1]"},
    // The percent sign: postfix unless an operand follows.
    {"=50%", "(%p 50)"},
    {"=50%3", "(% 50 3)"},
    {"=50%%3", "(% (%p 50) 3)"},
    {"=50%(3)", "(% 50 [3])"},
    {"=50%-3", "(- (%p 50) 3)"},
    {"=-50%", "(u- (%p 50))"},
    {"=2**50%", "(** 2 (%p 50))"},
    // Literals.
    {"=1.5e3", "1500"},
    {"=.25", "0.25"},
    {"=0x1F", "31h"},
    {"=0xFFFFFFFF", "-1h"},
    {"=\"a\\tb\\\"c\"", "\"a\tb\"c\""},
    {"=??", "??"},
    // Cells and ranges.
    {"=A1", "cell(1,1,0,0)"},
    {"=$B$12", "cell(1,12,1,3)"},
    {"=B!C3", "cell(2,3,2,0)"},
    {"=$B!C3", "cell(2,3,2,4)"},
    {"=\"C\"!C3", "cell(3,3,2,0)"},
    {"=A1..B5", "compact(1,0,5,1,0,0)"},
    {"=$B$5..A1", "compact(1,0,5,1,0,3)"},
    {"=A$1..$B5", "compact(1,0,5,1,1,2)"},
    {"=$A!A1..B5", "range(1:1,0,1:5,1,4,0,0)"},
    {"=B!A1..B!B5", "range(2:1,0,2:5,1,0,0,0)"},
    {"=A1..C!B5", "range(1:1,0,3:5,1,0,0,0)"},
    {"=A1..\"B5\"", "compact(1,0,5,1,0,0)"},
    {"=A1..\"B\"!B5", "range(1:1,0,2:5,1,0,0,0)"},
    {"=@CELLREF(2,3)..B5", "(.. CELLREF(2,3) cell(1,5,1,0))"},
    {"=A1..CELLREF(2,3)", "(.. cell(1,1,0,0) CELLREF(2,3))"},
    {"=A1..@CELLREF(2,3)", "(.. cell(1,1,0,0) CELLREF(2,3))"},
    // Relative references.
    {"=#", "#{-,-}"},
    {"=#{-1}", "#{(u- 1),-}"},
    {"=#{0,1}", "#{0,1}"},
    {"=# + #{1;2}", "(+ #{-,-} #{1,2})"},
    // Calls.
    {"=SUM(1,2;3)", "SUM(1,2,3)"},
    {"=sum(A1..A3)", "SUM(compact(1,0,3,0,0,0))"},
    {"=@PI", "PI()"},
    {"=@PI()", "PI()"},
    {"=PI()", "PI()"},
    {"=LOG10(100)", "LOG10(100)"},
    {"=@@(\"A1\")", "@(\"A1\")"},
    {"=IF(1,2,3)", "IF(1,~2,~3)"},
    {"=IF(1,2)", "IF(1,~2)"},
    {"=CAVG(A1..A3,B1..B3,1)", "CAVG(compact(1,0,3,0,0,0),compact(1,1,3,1,0,0),~1)"},
    {"=CAVG(A1..A3,1)", "CAVG(compact(1,0,3,0,0,0),~1)"},
    {"=CHOOSE(1,2,3,4)", "CHOOSE(1,~2,~3,~4)"},
    {"=ISERROR(1/0)", "ISERROR(~(/ 1 0))"},
    {"=FOO(1,2,3,4,5)", "FOO(1,2,3,4,5)"},
    {"=@nothing", "NOTHING()"},
    {"=SUM(1) + @SUM(2)", "(+ SUM(1) SUM(2))"},
};

TEST_F(ParserTest, TreesOfEveryLevelAndOperand) {
    // EXPECT lets the loop go on after a mismatch, and the text after it tells which row failed.
    for (const TreeCase& c : tree_cases) EXPECT_EQ(parse(c.text), c.tree) << c.text;
}

// Nodes are appended as the text is read, so an infix operator sits between its operands in the
// array. The root is therefore often not node 0: for "=1 + 2 * 3" it is the plus at index 1.
TEST_F(ParserTest, NodeOrder) {
    parse("=1 + 2 * 3");
    EXPECT_EQ(kinds(f), "NUMBER OPERATOR NUMBER OPERATOR NUMBER");
    EXPECT_EQ(f.root, 1);
    EXPECT_EQ(f.nodes[1].payload.op, static_cast<uint32_t>(OP_ADD));
    EXPECT_EQ(f.nodes[3].payload.op, static_cast<uint32_t>(OP_MULTIPLY));
    // A call: the function node first, the ARG nodes after the last argument.
    parse("=DATE(95,1,1+2)");
    // The function is node 0, 95 and 1 are nodes 1 and 2, "1+2" takes 3 to 5, and the three ARG
    // nodes follow as 6 to 8.
    EXPECT_EQ(kinds(f), "FUNCTION NUMBER NUMBER NUMBER OPERATOR NUMBER ARG ARG ARG");
    EXPECT_EQ(f.root, 0);
    EXPECT_EQ(f.nodes[1].payload.number, 95);
    // Prefix before, postfix after the operand; "?" and its extension last.
    parse("=-1 ? 2% : 3");
    // The conditional operator is node 5 and its extension node 6, after all three operands. Its
    // position in the array thus differs from that of other infix operators.
    EXPECT_EQ(kinds(f), "OPERATOR NUMBER NUMBER OPERATOR NUMBER OPERATOR EXTENSION");
    EXPECT_EQ(f.root, 5);
    // Two cells joined make one node in the first cell's place.
    parse("=1+A1..B2*C3");
    EXPECT_EQ(kinds(f), "NUMBER OPERATOR COMPACT_RANGE OPERATOR CELL");
    parse("=A1..@CELLREF(2,3)");
    // The right side is a call, so the two cannot be joined into one range node. The range
    // operator stays in the tree and, unlike a plus, is appended after both operands.
    EXPECT_EQ(kinds(f), "CELL FUNCTION NUMBER NUMBER ARG ARG OPERATOR");
    // Every new node starts with both links -1 and no flags but its own.
    for (int i = 0; i < f.node_count; i++) {
        EXPECT_EQ(f.nodes[i].flags & NODE_RESERVED, 0);
        if (f.nodes[i].kind == NUMBER || f.nodes[i].kind == CELL) {
            EXPECT_EQ(f.nodes[i].left, -1);
            EXPECT_EQ(f.nodes[i].right, -1);
        }
    }
}

// What decides is the sheet the cells lie on, not how they are written. On sheet 2, "B!A1..B!B5"
// becomes compact although it names its sheet, while "A!A1..A!B5" needs the full record, since a
// compact range cannot say that it lies elsewhere.
TEST_F(ParserTest, CompactRangeOnlyOnTheFormulasOwnSheet) {
    // The same text on sheet 2: the unqualified cells lie on sheet 2.
    EXPECT_EQ(parse("=A1..B5", 2), "compact(1,0,5,1,0,0)");
    EXPECT_EQ(parse("=A!A1..A!B5", 2), "range(1:1,0,1:5,1,0,0,0)");
    EXPECT_EQ(parse("=B!A1..B!B5", 2), "compact(1,0,5,1,0,0)");
    EXPECT_EQ(parse("=A1", 3), "cell(3,1,0,0)");
}

// A name that contains a blank or an apostrophe is written in single quotes, with a backslash
// before an inner apostrophe. A range with a name at either end keeps its operator node instead of
// being joined, as the two ".." results show.
TEST_F(ParserTest, NamedOperands) {
    define("Total", "B7");
    define("Sales", "A1..A10");
    define("my range", "C1..C2");
    define("it's", "D4");
    EXPECT_EQ(parse("=Total"), "ncell(Total)");
    EXPECT_EQ(parse("=Sales"), "nrange(Sales)");
    EXPECT_EQ(parse("=SUM(Sales) + 'my range'"), "(+ SUM(nrange(Sales)) nrange(my range))");
    EXPECT_EQ(parse("='it\\'s'"), "ncell(it's)");
    EXPECT_EQ(parse("=Total..Sales"), "(.. ncell(Total) nrange(Sales))");
    EXPECT_EQ(parse("=A1..Total"), "(.. cell(1,1,0,0) ncell(Total))");
    // Names are looked up exactly.
    EXPECT_EQ(parse("=total"), "ERROR 267 @ 1");
    // A misspelt name is reported where the word starts: offset 3, after "=1+".
    EXPECT_EQ(parse("=1+TOTAL"), "ERROR 267 @ 3");
}

TEST_F(ParserTest, SheetNamesUnderNamingModes) {
    // In this mode the sheets are found as Sheet1, "My Sheet" and Data_3, numbered 1 to 3. Either
    // "!" or a single dot may separate the sheet from the cell.
    wb->sheet_naming = 2;
    EXPECT_EQ(parse("=Data_3!B2"), "cell(3,2,1,0)");
    EXPECT_EQ(parse("=Data_3.B2"), "cell(3,2,1,0)");
    EXPECT_EQ(parse("=\"My Sheet\"!B2"), "cell(2,2,1,0)");
    EXPECT_EQ(parse("='My Sheet'!B2"), "cell(2,2,1,0)");
    EXPECT_EQ(parse("=$\"My Sheet\"!B2"), "cell(2,2,1,4)");
    EXPECT_EQ(parse("=$Sheet1!B2..Data_3!C4"), "range(1:2,1,3:4,2,4,0,0)");
    // A single dot between two cells is a sheet qualifier.
    EXPECT_EQ(parse("=A1.B5"), "ERROR 212 @ 4");
    // Once sheet 1 is called "A1", the text that failed above is valid and means cell B5 of that
    // sheet. The earlier error stood at 4, the cell after the dot, as it does for "Nosuch!B2" at
    // 8.
    set_sheet_name(book, 1, "A1");
    EXPECT_EQ(parse("=A1.B5"), "cell(1,5,1,0)");
    EXPECT_EQ(parse("=Nosuch!B2"), "ERROR 212 @ 8");
    // With periods in names the scanner cuts the word at the sheet.
    wb->allow_named_range_period = 1;
    EXPECT_EQ(parse("=Data_3.B2..Data_3.B4"), "range(3:2,1,3:4,1,0,0,0)");
    wb->allow_named_range_period = 0;
    // Long sheet names and double quotes inside a quoted name.
    std::string long_name(300, 'x');
    // The name is 300 characters long, so a fixed buffer of 256 bytes for sheet names would fail
    // here, both for the bare word and for the quoted form.
    set_sheet_name(book, 3, long_name.c_str());
    EXPECT_EQ(parse("=" + long_name + "!B2"), "cell(3,2,1,0)");
    EXPECT_EQ(parse("=$'" + long_name + "'.B2"), "cell(3,2,1,4)");
    // Double quotes need no escape inside a name in single quotes, but do need a backslash inside
    // one in double quotes. Both spellings have to find the same sheet.
    set_sheet_name(book, 2, "say \"hi\"");
    EXPECT_EQ(parse("='say \"hi\"'!C1"), "cell(2,1,2,0)");
    EXPECT_EQ(parse("=\"say \\\"hi\\\"\"!C1"), "cell(2,1,2,0)");
}

TEST_F(ParserTest, ConstraintReferenceListAndComment) {
    define("Rate", "C1");
    // After the value come the constraint behind ";", the reference list behind a backslash and
    // the comment behind "//". The doubled backslash is C++ spelling for a single one.
    ASSERT_EQ(parse("=A1*2;A1>0\\B1,C1..D2,Rate,E5.F6 //checked"), "(* cell(1,1,0,0) 2)");
    EXPECT_EQ(tree(f, f.constraint_root), "(> cell(1,1,0,0) 0)");
    std::vector<std::string> items;
    // The list is a chain through the right links, starting at reference_list_head. This works
    // because the cells, ranges and names in it do not use that link for an operand. In the list a
    // single dot may join two cells: "E5.F6" gives the range from E5 to F6.
    for (int i = f.reference_list_head; i >= 0; i = f.nodes[i].right) items.push_back(tree(f, i));
    EXPECT_EQ(items, (std::vector<std::string>{"cell(1,1,1,0)", "compact(1,2,2,3,0,0)", "ncell(Rate)",
                                               "compact(5,4,6,5,0,0)"}));
    EXPECT_STREQ(f.comment, "checked");
    // A reference a move pushed off the sheet is written "??" in the list,
    // one of another sheet with its sheet part; both read back as written.
    ASSERT_EQ(parse("=7\\??,B!B1,??"), "7");
    items.clear();
    for (int i = f.reference_list_head; i >= 0; i = f.nodes[i].right) items.push_back(tree(f, i));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], "cell(2,1,1,0)");
    // The first text has an invalid reference at both ends, the others a cell or range of another
    // sheet, alone and in front of further items.
    for (const char* text : {"=7\\??,B1,??", "=31\\B!C18", "=31\\C!A1..C!B2,B!D4,E5"})
        EXPECT_EQ(reprint(text), text);
    // A backslash followed by anything else leaves the list empty.
    parse("=1\\ //x");
    EXPECT_EQ(f.reference_list_head, -1);
    EXPECT_STREQ(f.comment, "x");
    parse("=1");
    EXPECT_EQ(f.constraint_root, -1);
    EXPECT_EQ(f.reference_list_head, -1);
    EXPECT_EQ(f.comment, nullptr);
}

// With raw_text set, the backslash and the "n" stay two characters; without it they become one
// line feed.
TEST_F(ParserTest, RawTextKeepsEscapes) {
    EXPECT_EQ(parse("=\"a\\nb\""), "\"a\nb\"");
    wb->raw_text = 1;
    EXPECT_EQ(parse("=\"a\\nb\""), "\"a\\nb\"");
}

// A call to an unknown name compiles, but its row has no entry and no argument descriptors. The
// row stays out of find_builtin(), so asking the table still tells whether a function exists.
TEST_F(ParserTest, UnknownFunctionsShareOneRowPerName) {
    parse("=FOO(1)");
    const BuiltinFunction* row = f.nodes[f.root].payload.function;
    EXPECT_STREQ(row->name, "FOO");
    EXPECT_EQ(row->entry, nullptr);
    EXPECT_EQ(row->descriptor_count, 0);
    EXPECT_EQ(find_builtin("FOO"), nullptr);
    parse("=foo()");
    // The name is folded to upper case, so "foo" and "FOO" meet in the same row. The row outlives
    // the first formula, which this parse() has already freed, so it cannot belong to a formula.
    EXPECT_EQ(f.nodes[f.root].payload.function, row);
    parse("=SUM(1)");
    EXPECT_EQ(f.nodes[f.root].payload.function, find_builtin("SUM"));
}

// The lotus field goes into the workbook's lotus_mode before parsing. An error of 0 means that the
// text must compile, and the position is then not looked at.
struct ErrorCase {
    const char* text;
    int lotus;
    int error;
    int position;
};

// Syntax errors point at the token that does not fit: "=1+*2" fails at 3, the star. A wrong number
// of arguments is reported at the closing parenthesis, as in "=IF(1,2,3,4)" at 11. "=@SUM" has no
// parenthesis, so there the position is that of the "@".
const ErrorCase error_cases[] = {
    {"1+2", 0, PARSE_ERR_T_EQUAL, 0},
    {"==1", 0, PARSE_ERR_PRIMARY, 1},
    {"=", 0, PARSE_ERR_PRIMARY, 1},
    {"=- -1", 0, PARSE_ERR_PRIMARY, 3},
    {"=1+*2", 0, PARSE_ERR_PRIMARY, 3},
    {"=2**-1", 0, PARSE_ERR_PRIMARY, 4},
    {"=(1", 0, PARSE_ERR_T_RPAREN, 3},
    {"=1 2", 0, PARSE_ERR_T_END_OF_EXPR, 3},
    {"=1?2", 0, PARSE_ERR_T_COLON, 4},
    {"=#{1", 0, PARSE_ERR_T_RBRACE, 4},
    {"=SUM(1", 0, PARSE_ERR_T_RPAREN, 6},
    {"=A1..", 0, PARSE_ERR_RANGE_RHS, 5},
    {"=A1..3", 0, PARSE_ERR_RANGE_RHS, 5},
    {"=A1..@PI", 0, PARSE_ERR_T_LPAREN, 8},
    {"=\"B\"!+", 0, PARSE_ERR_T_CELL, 5},
    {"=1\\A1,", 0, PARSE_ERR_T_CELL, 6},
    {"=1\\A1..2", 0, PARSE_ERR_T_CELL, 7},
    {"=ZZZ1", 0, PARSE_ERR_BAD_CELL, 1},
    {"=A0", 0, PARSE_ERR_BAD_CELL, 1},
    {"=A1..\"xyz\"", 0, PARSE_ERR_BAD_CELL, 5},
    {"=D!A1", 0, PARSE_ERR_BAD_CELL, 3},
    {"=1e999", 0, PARSE_ERR_BAD_NUM, 1},
    {"=1+0x100000000", 0, PARSE_ERR_BAD_NUM, 3},
    {"=nosuch", 0, PARSE_ERR_BAD_NAME, 1},
    {"=SUM()", 0, PARSE_ERR_TOO_FEW_ARGS, 5},
    {"=@SUM", 0, PARSE_ERR_TOO_FEW_ARGS, 1},
    {"=PI(1)", 0, PARSE_ERR_TOO_MANY_ARGS, 5},
    {"=IF(1)", 0, PARSE_ERR_TOO_FEW_ARGS, 5},
    {"=IF(1,2,3,4)", 0, PARSE_ERR_TOO_MANY_ARGS, 11},
    {"=CAVG(1)", 0, PARSE_ERR_TOO_FEW_ARGS, 7},
    {"=1[", 0, SCAN_ERR_BAD_CHAR, 2},
    {"=(1]", 0, SCAN_ERR_BAD_CHAR, 3},
    {"=1&&2", 1, SCAN_ERR_INVALID_LOTUS, 2},
    {"=1;2", 1, SCAN_ERR_INVALID_LOTUS, 2},
    {"=1 //x", 0, 0, 0},
    {"=1^2", 1, 0, 0},
    {"==1", 1, SCAN_ERR_INVALID_LOTUS, 0},
    {"=-", 0, PARSE_ERR_PRIMARY, 2},
    {"=1 ?? 2", 0, PARSE_ERR_T_END_OF_EXPR, 3},
    // Lotus syntax has no invalid reference and no hexadecimal numbers.
    {"=1+??", 1, SCAN_ERR_INVALID_LOTUS, 3},
    {"=1+0x1F", 1, PARSE_ERR_BAD_NUM, 3},
    {"=1+0x1F", 0, 0, 0},
};

TEST_F(ParserTest, ErrorsWithMessageAndPosition) {
    for (const ErrorCase& c : error_cases) {
        // Set for each row, so that a Lotus row does not change how the next one is read.
        wb->lotus_mode = c.lotus;
        std::string result = parse(c.text);
        if (c.error == 0) {
            // rfind() with position 0 looks at the start of the string alone, so npos means that
            // the result does not begin with "ERROR".
            EXPECT_EQ(result.rfind("ERROR", 0), std::string::npos) << c.text << " -> " << result;
        } else {
            EXPECT_EQ(result, "ERROR " + std::to_string(c.error) + " @ " + std::to_string(c.position)) << c.text;
        }
    }
}

// The parser can get the message from the token's code by addition, so both lists must stay in the
// same order. Adding a token to one of them alone would shift the later messages to the wrong
// token.
TEST_F(ParserTest, ExpectedTokenMessagesFollowTheTokenCodes) {
    // The "expected" message of a token code is PARSE_ERR_T_SEMICOLON + code.
    EXPECT_EQ(PARSE_ERR_T_SEMICOLON + 19, PARSE_ERR_T_RPAREN);
    EXPECT_EQ(PARSE_ERR_T_SEMICOLON + 42, PARSE_ERR_T_DOT);
    EXPECT_NE(std::string(message_text(PARSE_ERR_T_RPAREN)).find(")"), std::string::npos);
}

// "=-1+1+...+1" with n ones has 2n nodes.
std::string sum_of_ones(int n) {
    std::string text = "=-1";
    for (int i = 1; i < n; i++) text += "+1";
    return text;
}

TEST_F(ParserTest, NodeLimitIsTwoHundred) {
    // "=-1" makes two nodes and each further "+1" two more, so a hundred ones fill all 200 places.
    ASSERT_NE(parse(sum_of_ones(100)).rfind("(+", 0), std::string::npos);
    EXPECT_EQ(f.node_count, MAX_FORMULA_NODES);
    // One node more: the 201st is the last "1", at the end of the text.
    std::string text = sum_of_ones(100) + "*1";
    // Offset size() - 2 is the operator in front of the final "1". The 200 nodes before it are
    // allowed, and the operator would need one more.
    EXPECT_EQ(parse(text), "ERROR 266 @ " + std::to_string(text.size() - 2));
    text = sum_of_ones(101);
    EXPECT_EQ(parse(text), "ERROR 266 @ " + std::to_string(text.size() - 2));
    // Strings and range records built before the overflow are given back
    // (the leak checker sees any that are not).
    text = "=\"abc\"&B!A1..C!B2";
    // The start of the text takes three nodes and each of the hundred added strings two, so the
    // array overflows with many strings and one range record already built.
    for (int i = 0; i < 100; i++) text += "&\"s\"";
    EXPECT_EQ(parse(text).rfind("ERROR 266", 0), 0u);
}

// n copies of a text.
std::string repeated(const std::string& text, int n) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; i++) out += text;
    return out;
}

TEST_F(ParserTest, NestingIsBoundedByTheTextOfACell) {
    // Two hundred levels fit: a negation inside each pair of parentheses
    // fills the node array exactly.
    std::string deepest = "=" + repeated("-(", 199) + "1" + repeated(")", 199);
    ASSERT_EQ(parse(deepest).rfind("ERROR", 0), std::string::npos);
    EXPECT_EQ(f.node_count, MAX_FORMULA_NODES);
    // Redundant parentheses add no node: as many as a cell's text of 4095
    // bytes holds are read, and printed once.
    const std::string once = parse("=(A1+1)");
    // 2045 is the most that fits: the equals sign, 2045 parentheses on each side and the four
    // characters of "A1+1" come to exactly 4095.
    for (int levels : {200, 1000, 2045}) {
        const std::string text = "=" + repeated("(", levels) + "A1+1" + repeated(")", levels);
        ASSERT_LE(text.size(), CELL_TEXT_MAX);
        EXPECT_EQ(parse(text), once) << levels;
    }
    // The deepest fits in half the stack a program's main thread starts
    // with, also under the sanitizers.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 4 << 20 is 4 MiB. A pthread is used because std::thread offers no way to choose the stack
    // size.
    pthread_attr_setstacksize(&attributes, 4 << 20);
    pthread_t thread;
    // Carries the text into the thread and the result back out, so that the assertion can be made
    // in the test's own thread.
    struct Deepest {
        std::string text;
        int compiled = 0;
    } deepest_text{"=" + repeated("(", 2045) + "A1+1" + repeated(")", 2045)};
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* data) -> void* {
                      auto* d = static_cast<Deepest*>(data);
                      CompiledFormula compiled;
                      // The lambda has to be without captures to serve as a plain thread function,
                      // so it cannot use the fixture's book and passes 0.
                      d->compiled = compile_formula(0, d->text.c_str(), 1, &compiled);
                      clear_compiled_formula(&compiled);
                      return nullptr;
                  },
                  &deepest_text),
              0);
    // Joining must come before the result is read, and also before deepest_text, which lives on
    // this function's stack, goes away.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(deepest_text.compiled, 1);
    // Deeper than any cell's text nests: refused where the too deep
    // expression starts, with a message of the catalogue.
    EXPECT_EQ(parse("=" + repeated("(", 2048) + "1" + repeated(")", 2048)), "ERROR 146 @ 2049");
    EXPECT_STREQ(message_key(FN_ERR_RECUR_TOO_DEEP), "FN_ERR_RECUR_TOO_DEEP");

    // A hundred thousand levels of every kind of nesting end in an error, not
    // in an overflow of the machine stack, through the compiler and through
    // the cell store that file readers and the clipboard call.
    const int n = 100000;
    // Each text is n times open, then middle, then n times close. Plain parentheses make no node
    // and so run into the depth limit. The other kinds add at least one node per level and fill
    // the 200 places long before that depth, which gives the other error.
    struct Deep {
        std::string open, middle, close;
        int error;
    } cases[] = {
        {"(", "1", ")", FN_ERR_RECUR_TOO_DEEP},
        {"-(", "1", ")", PARSE_ERR_TOK_BUF_OVFL},
        {"ABS(", "1", ")", PARSE_ERR_TOK_BUF_OVFL},
        {"#{", "1", "}", PARSE_ERR_TOK_BUF_OVFL},
        {"(1?", "1", ":1)", PARSE_ERR_TOK_BUF_OVFL},
        {"1?1:", "1", "", PARSE_ERR_TOK_BUF_OVFL},
        {"(", "", "", FN_ERR_RECUR_TOO_DEEP},
    };
    for (const Deep& c : cases) {
        std::string text = "=" + repeated(c.open, n) + c.middle + repeated(c.close, n);
        std::string result = parse(text);
        // Cuts off the position, since this loop compares the error number alone.
        EXPECT_EQ(result.substr(0, result.find(" @")), "ERROR " + std::to_string(c.error)) << c.open;
        // The cell store returns 0 for a formula that does not compile, and the error record still
        // holds the reason.
        EXPECT_EQ(set_cell_formula(book, 1, 5, 5, 1, text.c_str(), nullptr, nullptr), 0) << c.open;
        EXPECT_EQ(last_formula_error(), c.error) << c.open;
    }
    // None of the refused formulas may leave a cell behind, not even an empty one.
    EXPECT_EQ(find_cell(book, 1, 5, 5), nullptr);
}

TEST_F(ParserTest, ArgumentLimitIsOneHundred) {
    auto ones = [](int n) {
        std::string list = "1";
        for (int i = 1; i < n; i++) list += ",1";
        return list;
    };
    // 99 arguments: the function, 99 numbers and 99 ARG nodes fit.
    ASSERT_EQ(parse("=STRCAT(" + ones(99) + ")").rfind("STRCAT(", 0), 0u);
    // One function, 99 numbers and 99 ARG nodes make 199. A hundred arguments would need 201
    // nodes, so 99 is the most a call can have within the node limit.
    EXPECT_EQ(f.node_count, 199);
    // The 101st argument is refused where it starts.
    std::string hundred_and_one = "=STRCAT(" + ones(101) + ")";
    // The argument limit is met before the node limit here. ARG nodes are added after the last
    // argument, so when the 101st begins there are just the function and 100 numbers, 101 nodes in
    // all.
    EXPECT_EQ(parse(hundred_and_one), "ERROR 215 @ " + std::to_string(hundred_and_one.size() - 2));
    // Unknown names too: the evaluator has room for 100 arguments only.
    std::string unknown = "=FOO(" + ones(101) + ")";
    EXPECT_EQ(parse(unknown), "ERROR 215 @ " + std::to_string(unknown.size() - 2));
}

TEST_F(ParserTest, FailureKeepsNothingAndSuccessClearsTheRecord) {
    EXPECT_EQ(parse("=1+"), "ERROR 260 @ 3");
    parse("=1");
    EXPECT_EQ(last_formula_error(), 0);
    EXPECT_EQ(last_formula_error_position(), 0);
    // The setters write the record directly, without a parse. set_formula_failed() hands back the
    // value it was given.
    set_last_formula_error(73);
    set_last_formula_error_position(9);
    EXPECT_EQ(set_formula_failed(1), 1);
    EXPECT_EQ(last_formula_error(), 73);
    EXPECT_EQ(last_formula_error_position(), 9);
    EXPECT_EQ(formula_failed(), 1);
}

TEST_F(ParserTest, CopyIsDeepAndFreeGivesEverythingBack) {
    ASSERT_EQ(parse("=\"text\"&B!A1..C!B2&SUM(A1..A3)&#{1}//note"),
              "(& (& (& \"text\" range(2:1,0,3:2,1,0,0,0)) SUM(compact(1,0,3,0,0,0))) #{1,-})");
    // Given a value other than zero so that the check below can tell a reset generation from a
    // copied one.
    f.generation = 42;
    CompiledFormula* copy = copy_compiled_formula(&f);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->generation, 0u);
    EXPECT_EQ(copy->node_count, f.node_count);
    EXPECT_EQ(copy->root, f.root);
    // Equal contents are not enough: nodes, comment, strings and range records must each have
    // their own memory, or freeing one formula would break the other.
    EXPECT_NE(copy->nodes, f.nodes);
    EXPECT_NE(copy->comment, f.comment);
    EXPECT_STREQ(copy->comment, "note");
    for (int i = 0; i < f.node_count; i++) {
        const FormulaNode& a = f.nodes[i];
        const FormulaNode& b = copy->nodes[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
        if (a.kind == STRING) {
            EXPECT_NE(a.payload.text, b.payload.text);
            EXPECT_STREQ(a.payload.text, b.payload.text);
        } else if (a.kind == RANGE) {
            EXPECT_NE(a.payload.range, b.payload.range);
            EXPECT_TRUE(ranges_equal(*a.payload.range, *b.payload.range));
        } else if (a.kind == FUNCTION) {
            // Function rows are shared by pointer. They belong to the function tables and not to
            // the formula, so freeing a copy must leave them alone.
            EXPECT_EQ(a.payload.function, b.payload.function);
        }
    }
    std::string original = tree(f, f.root);
    // The copy outlives the original.
    clear_compiled_formula(&f);
    EXPECT_EQ(tree(*copy, copy->root), original);
    // Copies the copy and then frees its source, which shows that a copy is as complete as a
    // parsed formula. Null is accepted by both free and copy.
    CompiledFormula* second = copy_compiled_formula(copy);
    free_compiled_formula(copy);
    EXPECT_EQ(tree(*second, second->root), original);
    free_compiled_formula(second);
    free_compiled_formula(nullptr);
    EXPECT_EQ(copy_compiled_formula(nullptr), nullptr);
}

TEST_F(ParserTest, ReferenceAndCallQueries) {
    define("Total", "B7");
    struct {
        const char* text;
        int references;
        int calls;
    } cases[] = {
        {"=1+2", 0, 0},        {"=A1", 1, 0},       {"=A1..B2", 1, 0}, {"=B!A1..C!B2", 1, 0},
        {"=Total", 1, 0},      {"=NOW()", 0, 1},    {"=#", 0, 0},      {"=SUM(A1)", 1, 1},
        {"=1\\A1", 1, 0},      {"=\"A1\"", 0, 0},
    };
    // Both queries go through the node array rather than the tree, so "=1\A1" counts as having a
    // reference although A1 stands in the reference list. A name counts too, but a relative
    // reference or a string that looks like a cell does not.
    for (const auto& c : cases) {
        parse(c.text);
        EXPECT_EQ(formula_has_references(f.nodes, f.node_count), c.references) << c.text;
        EXPECT_EQ(formula_has_builtin_calls(f.nodes, f.node_count), c.calls) << c.text;
    }
}

TEST_F(ParserTest, DumpListsEveryNode) {
    parse("=SUM(A1..B2,B!C3,\"s\",0x10)>#{1,2}?1:2");
    testing::internal::CaptureStdout();
    dump_formula(f.nodes, f.node_count);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ebuf[0]:  type=FUNCTION  left=-1  right="), std::string::npos) << out;
    EXPECT_NE(out.find("func=SUM"), std::string::npos);
    EXPECT_NE(out.find("type=COMPACT_RANGE"), std::string::npos);
    EXPECT_NE(out.find("range=A1..B2"), std::string::npos);
    EXPECT_NE(out.find("cell=B!C3"), std::string::npos);
    EXPECT_NE(out.find("string=s"), std::string::npos);
    // 0x10 is kept as the number 16 with the hexadecimal flag set, which the dump shows as hex=1.
    EXPECT_NE(out.find("hex=1  lazy=0  safe=0  num=16.000000"), std::string::npos);
    // The last nodes are the offsets 1 and 2, the branches 1 and 2, the conditional operator and
    // its extension. Counting back from the end, the row offset 2 is at node_count - 5.
    EXPECT_NE(out.find("dr=" + std::to_string(f.node_count - 5)), std::string::npos) << out;
    EXPECT_NE(out.find("type=EXTENSION"), std::string::npos);
    EXPECT_NE(out.find("ext="), std::string::npos);
    EXPECT_NE(out.find("type=ARG"), std::string::npos);
    // One line for each node and an empty line at the end.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), f.node_count + 1);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST_F(ParserTest, TextOperations) {
    // The texts are arrays and not literals because these functions take writable text. The bytes
    // are Latin-1, where E9 and C9 are the small and capital form of the same letter.
    char text[] = "abc\xe9\xff" "Z1";
    EXPECT_STREQ(uppercase_text(text), "ABC\xc9" "YZ1");  // the upper form of FF is "Y"
    char lower[] = "ABC\xc9z";
    EXPECT_STREQ(lowercase_text(lower), "abc\xe9z");
    char blanks[] = "ab \t ";
    EXPECT_STREQ(strip_trailing_blanks(blanks), "ab");
    char only[] = "   ";
    // A text of blanks alone keeps its first character instead of becoming empty.
    EXPECT_STREQ(strip_trailing_blanks(only), " ");
}

}  // namespace
