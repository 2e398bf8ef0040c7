// The formula printer: the printed form of formulas in native and Lotus
// spelling, the display switches, the decimal comma, bounded output, and
// print(compile(text)) round trips over a corpus of every operator, level,
// range form, name and built-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/functions.h"
#include "formula_fixture.h"
#include "model/qlstring.h"
#include "model/range_util.h"

namespace {

// Builds on the shared book fixture and adds five names, chosen for how they must be spelled: two
// plain ones, one with a blank, one with an apostrophe, and one shaped like a cell. Because a name
// A1 exists, a bare A1 means the cell and 'A1' means the name, so the printer has to keep the
// quotes.
struct PrinterTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        define("Sales", "A1..A10");
        define("Total", "B7");
        define("my range", "C1..C2");
        define("it's", "D4");
        define("A1", "E5");
    }

    // print_formula returns the length of the whole text even when the buffer cuts it off, so
    // comparing it with strlen also proves that the text fitted into 8192 bytes.
    std::string print(const CompiledFormula& f, int sheet = 1) {
        char out[8192];
        size_t length = print_formula(book, sheet, &f, out, sizeof out);
        EXPECT_EQ(length, std::strlen(out));
        return out;
    }

    // Compiles the text, prints it, compiles the print and prints again: the
    // second compile must give the same nodes and the second print the same
    // text. Returns the first print.
    std::string round_trip(const std::string& text, int sheet = 1) {
        CompiledFormula first{}, second{};
        if (!compile_formula(book, text.c_str(), sheet, &first)) {
            ADD_FAILURE() << text << " does not compile: " << last_formula_error() << " @ "
                          << last_formula_error_position();
            return "";
        }
        // Both compiles and both prints take the same sheet, because a cell without a sheet name
        // belongs to the sheet the formula is compiled on and is printed bare only there.
        std::string printed = print(first, sheet);
        if (!compile_formula(book, printed.c_str(), sheet, &second)) {
            ADD_FAILURE() << text << " printed as " << printed << " which does not compile: " << last_formula_error()
                          << " @ " << last_formula_error_position();
            clear_compiled_formula(&first);
            return printed;
        }
        // The two checks catch different errors: the node comparison finds a print that means
        // something else, the text comparison a print that changes when repeated. Both are EXPECT,
        // so the formulas are still released after a mismatch.
        EXPECT_TRUE(same_formula(first, second)) << text << " -> " << printed;
        EXPECT_EQ(print(second, sheet), printed) << text;
        clear_compiled_formula(&first);
        clear_compiled_formula(&second);
        return printed;
    }

    // The text compiled in native syntax and printed in the workbook's
    // native and Lotus spellings.
    std::pair<std::string, std::string> both(const char* text) {
        // Compiles once and prints twice from the same nodes, so any difference between the two
        // strings comes from lotus_mode at print time. The mode goes back to 0 before returning,
        // since the next text must again be compiled as native syntax.
        CompiledFormula f{};
        wb->lotus_mode = 0;
        // No expected text is "ERROR", so a text that fails to compile makes both comparisons of
        // the caller fail.
        if (!compile_formula(book, text, 1, &f)) return {"ERROR", "ERROR"};
        std::string native = print(f);
        wb->lotus_mode = 1;
        std::string lotus = print(f);
        wb->lotus_mode = 0;
        clear_compiled_formula(&f);
        return {native, lotus};
    }
};

// One source text, written in native syntax, with the exact print expected in each spelling.
struct PrintCase {
    const char* text;
    const char* native;
    const char* lotus;
};

const PrintCase print_cases[] = {
    {"=1 + 2 * 3", "=1+2*3", "=1+2*3"},
    {"=( 1+2 ) * 3", "=(1+2)*3", "=(1+2)*3"},
    {"=2 ** 3", "=2**3", "=2^3"},
    {"=1 && 2 || !3", "=1&&2||!3", "=1#AND#2#OR##NOT#3"},
    {"=1 #and# 2", "=1&&2", "=1#AND#2"},
    {"=1 ^ 2", "=1^2", "=1/*XOR*/2"},
    {"=1 = 2", "=1==2", "=1=2"},
    {"=1 <> 2", "=1!=2", "=1<>2"},
    {"=1 < 2 > 3 <= 4 >= 5", "=1<2>3<=4>=5", "=1<2>3<=4>=5"},
    {"=~1 | 2 & 3 << 4 >> 5", "=~1|2&3<<4>>5", "=~1|2&3<<4>>5"},
    {"=-1 - +2 / 3 % 4", "=-1-+2/3%4", "=-1-+2/3%4"},
    {"=50%%3", "=50%%3", "=50%%3"},
    {"=A1 ? 1 : 2", "=A1?1:2", "=A1?1:2"},
    {"=??", "=??", "=ERR"},
    {"=0x1f", "=0x1F", "=31"},
    {"=0xffffffff", "=0xFFFFFFFF", "=-1"},
    {"=1.5 + 1e20 + 0.000001 + 123456789012345", "=1.5+1e+20+1e-06+123456789012345",
     "=1.5+1e+20+1e-06+123456789012345"},
    // Seventeen digits where fifteen do not read back as the same number.
    {"=123456789012345678 + 0.30000000000000004", "=1.2345678901234568e+17+0.30000000000000004",
     "=1.2345678901234568e+17+0.30000000000000004"},
    {"=\"a\\tb\\\"c\\\\\"", "=\"a\\tb\\\"c\\\\\"", "=\"a\\tb\\\"c\\\\\""},
    {"=A1..B5 + $A$1..B$5", "=A1..B5+$A$1..B$5", "=A1..B5+$A$1..B$5"},
    {"=B!A1..C3", "=A!A1..B!C3", "=A.A1..B.C3"},
    {"=$B!C3", "=$B!C3", "=$B.C3"},
    {"=#{1,2} + #{-1} + #", "=#{1,2}+#{-1}+#", "=#{1,2}+#{-1}+#"},
    {"=SUM(1, 2)", "=@SUM(1,2)", "=@SUM(1,2)"},
    {"=@PI", "=@PI", "=@PI"},
    {"=PI()", "=@PI", "=@PI"},
    {"=foo(1)", "=@FOO(1)", "=@FOO(1)"},
    {"=A1..CELLREF(1,2)", "=A1..@CELLREF(1,2)", "=A1..@CELLREF(1,2)"},
    {"=1;A1>0\\A1,B1..C2,Sales//note", "=1;A1>0\\A1,B1..C2,Sales//note", "=1;A1>0"},
    {"=Sales + 'my range' + 'it\\'s' + 'A1'", "=Sales+'my range'+'it\\'s'+'A1'", "=Sales+'my range'+'it\\'s'+'A1'"},
};

TEST_F(PrinterTest, NativeAndLotusSpellings) {
    for (const PrintCase& c : print_cases) {
        auto printed = both(c.text);
        EXPECT_EQ(printed.first, c.native) << c.text;
        EXPECT_EQ(printed.second, c.lotus) << c.text;
    }
}

// Texts that used to print as something else: names of calls that are not
// built-ins, calls with "@" and no arguments on the right of "..", a branch
// starting with "??", a name before ".." with periods allowed, arguments in
// Lotus mode with a decimal comma, numbers that need seventeen digits.
TEST_F(PrinterTest, TextsThatReadBackWhateverTheSwitches) {
    // This name starts like a range, so with periods allowed in names its quotes are what tells
    // 'A1..B2x' from the range A1..B2.
    define("A1..B2x", "F2");
    struct Case {
        int lotus, periods, comma, at_sign, lower_case;
        const char* text;
        // The first print. round_trip has by then also checked that it compiles to the same nodes
        // under the same switches.
        const char* printed;
    } cases[] = {
        {0, 0, 0, 1, 0, "='my fn'(1)", "='MY FN'(1)"},
        {0, 0, 0, 0, 0, "='my fn'(1)", "='MY FN'(1)"},
        {0, 0, 0, 1, 0, "='a-b'()", "='A-B'()"},
        {0, 0, 0, 0, 1, "='a-b'()", "='a-b'()"},
        {0, 1, 0, 1, 0, "=S.()", "='S.'()"},
        {0, 1, 0, 0, 0, "=S.X(1)", "='S.X'(1)"},
        {1, 1, 0, 1, 1, "=R..A()", "='r..a'()"},
        {0, 0, 0, 1, 0, "='it\\'s'(1)+'a\\\\b'()", "='IT\\'S'(1)+'A\\\\B'()"},
        {0, 0, 0, 0, 0, "=@123(1)+@a@b()+@@(\"A1\")", "=@123(1)+@A@B()+@@(\"A1\")"},
        {0, 0, 0, 1, 0, "=A1..PI()+@PI..A1", "=A1..@PI()+@PI..A1"},
        {0, 0, 0, 1, 0, "=1? ?\?:2", "=1? ?\?:2"},
        {0, 0, 0, 1, 0, "=1?(?\?):2", "=1?(?\?):2"},
        {0, 1, 0, 1, 0, "=Total .. Sales+Sales ..CELLREF(1,2)", "=Total ..Sales+Sales ..@CELLREF(1,2)"},
        {0, 0, 0, 1, 0, "=Total .. Sales", "=Total..Sales"},
        {1, 0, 1, 1, 0, "=SUM(A1, 2,5, 3)", "=@SUM(A1, 2,5, 3)"},
        {0, 0, 1, 1, 0, "=SUM(A1;2,5;3)", "=@SUM(A1;2,5;3)"},
        {0, 1, 0, 1, 0, "='A1..B2x'", "='A1..B2x'"},
        {0, 0, 0, 1, 0, "=0.1+0.30000000000000004", "=0.1+0.30000000000000004"},
    };
    // Every switch is assigned for each row, zeros included, so no row inherits a setting from the
    // one before it and rows can be added or moved freely.
    for (const Case& c : cases) {
        wb->lotus_mode = c.lotus;
        wb->allow_named_range_period = c.periods;
        std::strcpy(wb->number_locale.decimal_point, c.comma ? "," : ".");
        display(c.at_sign, c.lower_case);
        EXPECT_EQ(round_trip(c.text), c.printed) << c.text;
    }
}

// Without the "@" a call that has no arguments needs "()" to be told from a name, so @PI becomes
// PI(). The function named "@" prints as "@@" in either display.
TEST_F(PrinterTest, DisplaySwitches) {
    display(0, 0);
    EXPECT_EQ(reprint("=@PI + SUM(A1) + @@(\"A1\") + LOG10(A1) + foo()"),
              "=PI()+SUM(A1)+@@(\"A1\")+LOG10(A1)+FOO()");
    display(1, 1);
    EXPECT_EQ(reprint("=@PI + SUM(B!A1..C2)"), "=@pi+@sum(a!a1..b!c2)");
    display(0, 1);
    EXPECT_EQ(reprint("=PI()"), "=pi()");
    char name[32];
    // With 1 as the last argument the spelling stands for a complete call without arguments: it
    // gets "()" when "@" is off and nothing extra when "@" is on.
    EXPECT_STREQ(spell_builtin_name(name, sizeof name, "SUM", 1), "sum()");
    display(1, 0);
    EXPECT_STREQ(spell_builtin_name(name, sizeof name, "SUM", 1), "@SUM");
    // A size of 3 leaves room for two characters and the terminator, so "@SUM" is cut to "@S".
    EXPECT_STREQ(spell_builtin_name(name, 3, "SUM", 0), "@S");
}

TEST_F(PrinterTest, SettingsAreTakenOnceUntilReloaded) {
    // The printer works from a copy of the display settings taken earlier. Writing to the record
    // changes nothing until reload_formula_display_settings copies it again, which the two prints
    // show.
    Settings* s = settings_record();
    s->displayAtSign = 0;  // not reloaded: the printer keeps the "@"
    EXPECT_EQ(reprint("=PI()"), "=@PI");
    reload_formula_display_settings();
    EXPECT_EQ(reprint("=PI()"), "=PI()");
}

TEST_F(PrinterTest, DecimalComma) {
    // Compiled while the decimal point is still ".", then printed after the switch to a comma. The
    // separators of arguments and of the "#{}" list must turn into ";" as well, or "1,5,2" could
    // not be split back into 1.5 and 2.
    CompiledFormula f{};
    ASSERT_TRUE(compile_formula(book, "=SUM(1.5, 2) + #{1,2}", 1, &f));
    std::strcpy(wb->number_locale.decimal_point, ",");
    EXPECT_EQ(print(f), "=@SUM(1,5;2)+#{1;2}");
    clear_compiled_formula(&f);
    // The comma setting is still on here, so this text is read with it as well as printed with it.
    EXPECT_EQ(round_trip("=SUM(1,5;2;A1..B2) + #{1;2} + 0,25"), "=@SUM(1,5;2;A1..B2)+#{1;2}+0,25");
}

TEST_F(PrinterTest, HighBytesInStringsFollowTheEscapeSwitch) {
    EXPECT_EQ(reprint("=\"caf\xe9\""), "=\"caf\xe9\"");
    // With the switch on, a high byte is written as three octal digits: 0xE9 is 233, which is 3*64
    // + 5*8 + 1, so the print shows \351.
    set_escape_high_bytes(1);
    EXPECT_EQ(reprint("=\"caf\xe9\""), "=\"caf\\351\"");
    // The switch is set by a call that names no workbook, so the test puts it back itself. The
    // last check shows that raw_text leaves the printing of a tab as \t unchanged.
    set_escape_high_bytes(0);
    wb->raw_text = 1;
    EXPECT_EQ(reprint("=\"a\\tb\""), "=\"a\\tb\"");
}

TEST_F(PrinterTest, OutputIsBounded) {
    CompiledFormula f{};
    ASSERT_TRUE(compile_formula(book, "=SUM(A1..B2)+\"long text\"", 1, &f));
    // The buffer has 10 bytes but the printer is told 8. The fill of 'x' makes a write beyond the
    // stated size visible at out[8].
    char out[10];
    std::memset(out, 'x', sizeof out);
    size_t length = print_formula(book, 1, &f, out, 8);
    // The result is the length the complete text needs, not what was written, so a caller can
    // detect a cut print by comparing it with the size. Seven characters and the terminator fill
    // the 8 bytes.
    EXPECT_EQ(length, std::strlen("=@SUM(A1..B2)+\"long text\""));
    EXPECT_STREQ(out, "=@SUM(A");
    EXPECT_EQ(out[8], 'x');
    // One node and its operands.
    char part[64];
    // The root is the "+", so its left operand is the call. The node printer writes no leading
    // "=", takes the end of the buffer instead of a size, and returns the position of the
    // terminator.
    char* end = print_formula_node(book, 1, f.nodes, f.nodes[f.root].left, part, part + sizeof part);
    EXPECT_STREQ(part, "@SUM(A1..B2)");
    EXPECT_EQ(end, part + std::strlen(part));
    // An end at part + 4 holds three characters and the terminator, and the returned pointer stays
    // within the part that was written.
    end = print_formula_node(book, 1, f.nodes, f.nodes[f.root].left, part, part + 4);
    EXPECT_STREQ(part, "@SU");
    EXPECT_EQ(end, part + 3);
    clear_compiled_formula(&f);
}

TEST_F(PrinterTest, CellOperandText) {
    // Rows count from 1 but columns from 0, so 27 is AB (25 is Z, 26 is AA). The third field packs
    // the sheet number 2 together with the flags that print as "$".
    FormulaCellOperand cell{12, 27, static_cast<uint16_t>(2 | RANGE_ROW_ABS | RANGE_SHEET_ABS)};
    char out[32];
    // The sheet is written although the formula is on that same sheet, because an absolute sheet
    // keeps its qualifier. Once the flag is gone, below, the qualifier appears only when printing
    // for sheet 1.
    EXPECT_EQ(print_cell_operand(book, 2, &cell, out, sizeof out), 1);
    EXPECT_STREQ(out, "$B!AB$12");
    cell.sheet = 2 | RANGE_COL_ABS;
    EXPECT_EQ(print_cell_operand(book, 2, &cell, out, sizeof out), 1);
    EXPECT_STREQ(out, "$AB12");
    EXPECT_EQ(print_cell_operand(book, 1, &cell, out, sizeof out), 1);
    EXPECT_STREQ(out, "B!$AB12");
    wb->sheet_naming = 2;
    EXPECT_EQ(print_cell_operand(book, 1, &cell, out, sizeof out), 1);
    EXPECT_STREQ(out, "\"My Sheet\"!$AB12");
    // The text needs 16 characters. Unlike print_formula, which leaves a cut text, this function
    // fails with 0 and an empty string when the operand does not fit.
    EXPECT_EQ(print_cell_operand(book, 1, &cell, out, 8), 0);
    EXPECT_STREQ(out, "");
    // Row 0 lies below the first row and column 1024 is one past the last, AMJ, which is 1023.
    // Both are refused with 0.
    cell.row = 0;
    EXPECT_EQ(print_cell_operand(book, 2, &cell, out, sizeof out), 0);
    cell.row = 1;
    cell.column = 1024;
    EXPECT_EQ(print_cell_operand(book, 2, &cell, out, sizeof out), 0);
}

// Every operator, precedence level, range form, literal and operand kind.
const char* const corpus[] = {
    "=1+2*3-4/5%6",
    "=(1+2)*(3-(4/5))%6",
    "=2**3**2+(2**(3**2))",
    "=-2**2+(-2)**2+-(2**2)",
    "=!1+~2-+3--4",
    "=1?2:3?4:5",
    "=(1?2:3)?4:5",
    "=1?(2?3:4):5",
    "=1||2&&3|4^5&6==7!=8<9>10<=11>=12<<13>>14+15*16**17",
    "=((((1||2)&&3)|4)^5)&6",
    "=50%+50%%3+50%(3)+-50%",
    "=0x0+0x7FFFFFFF+0x80000000+0xFFFFFFFF",
    "=0.5+1e-300+1.7976931348623157e308+123.456",
    "=\"\"&\"a\\\"b\"&\"\\\\\"&\"\\n\\t\\001\"&\"caf\xe9\"",
    "=A1+$A1+A$1+$A$1+AMJ16383",
    "=A1..B2+$A1..B$2+B2..A1+A1..A1",
    "=B!A1+$B!A1+C!$C$3",
    "=B!A1..B!C3+A!A1..C!C3+$A!A1..B2",
    "=A1..\"B2\"+A1..\"C\"!B2",
    "=#+#{1}+#{-1,2}+#{A1,A1*2}",
    "=??+1",
    "=Sales+Total+'my range'+'it\\'s'+'A1'",
    "=Total..Sales+A1..Total+Sales..A1",
    "=A1..@CELLREF(1,2)+@CELLREF(1,1)..A1+CELLREF(1,1)..CELLREF(2,2)",
    "=SUM(A1..A3,B!A1..C!C3,Sales,1)",
    "=IF(A1>0,\"pos\",IF(A1<0,\"neg\",\"zero\"))",
    "=@PI+PI()+@NOW",
    "=FOO()+FOO(1,2,3)+@123(1)+@a@b(2)",
    "=@@(\"A1\")+LOG10(100)+LOG2(8)",
    "=1;A1>0",
    "=A1\\A1,B1..C2,Sales,Total,D4.E5",
    "=A1//a comment with \"quotes\" and \\ backslash",
    "=1;2\\A1//c",
    "=(A1)+(((B1)))",
};

// Repeats the corpus under different displays, since a built-in may be spelled @PI, PI() or @pi
// and each spelling must compile to the same nodes. Only agreement between print and source is
// checked here, not the exact text.
TEST_F(PrinterTest, RoundTripsNative) {
    for (const char* text : corpus) round_trip(text);
    display(0, 0);
    for (const char* text : corpus) round_trip(text);
    display(1, 1);
    for (const char* text : corpus) round_trip(text);
    // On another sheet the unqualified cells and ranges are that sheet's.
    display(1, 0);
    for (const char* text : corpus) round_trip(text, 2);
}

TEST_F(PrinterTest, RoundTripsUnderSheetNamesAndPeriods) {
    wb->sheet_naming = 2;
    const char* texts[] = {
        "=Sheet1!A1+\"My Sheet\"!B2+Data_3!C3..D4",
        "=$\"My Sheet\"!B2+$Data_3!A1..B2",
        "=A1..Data_3!B2",
    };
    // In this pass periods are still off; the same texts run again below with periods on, where a
    // name could swallow more of the text.
    for (const char* text : texts) round_trip(text);
    // The sheet in single quotes comes back in double quotes, and both corners keep their sheet
    // because the formula is on sheet 1.
    EXPECT_EQ(round_trip("=Data_3!C3..Data_3!D4+$'My Sheet'!B2", 1), "=Data_3!C3..Data_3!D4+$\"My Sheet\"!B2");
    wb->allow_named_range_period = 1;
    define("tax.rate", "F1");
    for (const char* text : texts) round_trip(text);
    // With periods allowed tax.rate prints bare, while the period in Data_3.B2 is still read as
    // the sheet separator and prints as "!".
    EXPECT_EQ(round_trip("=tax.rate*Data_3.B2+'my range'"), "=tax.rate*Data_3!B2+'my range'");
    wb->allow_named_range_period = 0;
    // The name remains defined after periods are switched off, but can then only be written in
    // quotes.
    EXPECT_EQ(round_trip("='tax.rate'"), "='tax.rate'");
}

// Formulas Lotus syntax can express: compiled, printed and compiled again
// in Lotus mode.
const char* const lotus_corpus[] = {
    "=1+2*3-4/5%6",
    "=2^3^2+(2^(3^2))+-2^2",
    "=1#AND#2#OR##NOT#3",
    "=1=2+(1<>2)+(1<2)+(1>2)+(1<=2)+(1>=2)",
    "=1&2",
    "=50%+50%%3",
    "=16+1.5",
    "=\"text\"&\"a\\\"b\"",
    "=A1..B2+$A$1+B.A1..C.B2+$C.C3",
    "=@SUM(A1..B2,1)+@PI+@IF(1,2,3)",
    "=Sales+'my range'",
    "=A1..@CELLREF(1,2)",
};

TEST_F(PrinterTest, RoundTripsLotus) {
    wb->lotus_mode = 1;
    for (const char* text : lotus_corpus) round_trip(text);
    wb->allow_named_range_period = 1;
    for (const char* text : lotus_corpus) round_trip(text);
    wb->sheet_naming = 2;
    // Compiled on sheet 1, the second corner B2 is on Sheet1 and the first on Data_3. The corners
    // are put in sheet order, and the "$" moves along with Data_3 to the second corner.
    EXPECT_EQ(round_trip("=\"My Sheet\".B2+$Data_3.A1..B2"), "=\"My Sheet\".B2+Sheet1.A1..$Data_3.B2");
}

// One argument written for a descriptor's type.
const char* argument_for(uint32_t descriptor) {
    switch (descriptor_type(descriptor)) {
    case ARG_NUMBER: return "1";
    case ARG_TEXT: return "\"A1\"";
    case ARG_STRING: return "\"s\"";
    case ARG_CELL: return "A1";
    case ARG_LIST:
    case ARG_RANGE:
    case ARG_MATRIX: return "A1..B2";
    default: return "B3";
    }
}

// A call of the row in canonical spelling, with every descriptor given an
// argument (a repeating one two) when full is set, else only the needed ones.
std::string call_of(const BuiltinFunction& row, bool full, bool at_sign) {
    std::string args;
    for (int d = 0; d < row.descriptor_count; d++) {
        uint32_t flags = descriptor_flags(row.descriptors[d]);
        if ((flags & ARG_OPTIONAL) && !full) continue;
        int times = (flags & ARG_REPEATING) && full ? 2 : 1;
        for (int t = 0; t < times; t++) {
            if (!args.empty()) args += ",";
            args += argument_for(row.descriptors[d]);
        }
    }
    // The function named "@" is spelled "@@" in both displays: with at_sign the prefix supplies
    // the extra character, without it the name is replaced outright. The result must match the
    // printer's own spelling exactly, because the test compares the two as strings.
    std::string name = at_sign ? std::string("@") + row.name : (std::string(row.name) == "@" ? "@@" : row.name);
    if (args.empty()) return at_sign ? name : name + "()";
    return name + "(" + args + ")";
}

TEST_F(PrinterTest, EveryBuiltinRoundTrips) {
    for (int at_sign = 1; at_sign >= 0; at_sign--) {
        display(at_sign, 0);
        for (const BuiltinFunction& row : builtin_functions) {
            for (bool full : {false, true}) {
                std::string text = "=" + call_of(row, full, at_sign);
                // The text is already in the printer's form, so the first print must return it
                // unchanged.
                EXPECT_EQ(round_trip(text), text);
                // The lazy flags follow the descriptors.
                CompiledFormula f{};
                ASSERT_TRUE(compile_formula(book, text.c_str(), 1, &f)) << text;
                // The node must point at the very table row the call was built from, so a lookup
                // that lands on another row fails even if the print looks right.
                EXPECT_EQ(f.nodes[f.root].payload.function, &row);
                int count = 0;
                // Arguments form a chain: the call's right is the first argument, each argument's
                // right is the next, and a negative index ends it. The count is needed first
                // because the mapping below works from the end.
                for (int a = f.nodes[f.root].right; a >= 0; a = f.nodes[a].right) count++;
                int i = 0;
                for (int a = f.nodes[f.root].right; a >= 0; a = f.nodes[a].right, i++) {
                    // Arguments after a repeating descriptor meet the last descriptors.
                    int d = i;
                    int repeating = -1;
                    for (int k = 0; k < row.descriptor_count; k++)
                        if (descriptor_flags(row.descriptors[k]) & ARG_REPEATING) repeating = k;
                    if (repeating >= 0 && i >= repeating) {
                        int after = row.descriptor_count - repeating - 1;
                        // With three descriptors of which the second repeats, a call of four
                        // arguments has after = 1. Arguments 1 and 2 both meet descriptor 1, and
                        // argument 3 meets 3 - (4 - 3) = 2, the last one.
                        d = i >= count - after ? row.descriptor_count - (count - i) : repeating;
                    }
                    bool lazy = descriptor_flags(row.descriptors[d]) & ARG_LAZY;
                    EXPECT_EQ((f.nodes[a].flags & NODE_LAZY) != 0, lazy) << text << " argument " << i;
                }
                clear_compiled_formula(&f);
            }
        }
    }
}

}  // namespace
