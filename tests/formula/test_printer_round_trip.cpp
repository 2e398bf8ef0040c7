// Printed formulas read back: thousands of generated formulas (every
// operator and level, functions known and unknown, quoted and plain names,
// sheets, ranges, relative and absolute references, strings with quotes and
// escapes, constraints, reference lists and comments) are compiled, printed,
// compiled again and compared node by node, under every combination of the
// workbook's syntax switches: sheet naming, Lotus mode, periods in names,
// decimal comma, and the display of built-in names with "@" and in lower
// case. The generator runs from a fixed seed, so a failure reproduces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula/functions.h"
#include "formula_fixture.h"
#include "model/qlalloc.h"

namespace {

// Counts generated texts, including those that do not compile. With 96 combinations this makes
// 192000 formulas, so raising it lengthens the test noticeably.
constexpr int kFormulasPerCombination = 2000;
constexpr uint32_t kSeed = 20240611;

// One setting of the workbook and display switches. The generator reads it to write text in the
// matching syntax, and the fixture applies the same values to the workbook, so the two must agree.
struct Switches {
    int naming;  // sheet naming mode 0, 1 or 2
    bool lotus;
    bool periods;
    bool comma;  // decimal comma
    bool at_sign;
    bool lower_case;
};

// Lists only the switches that are on, for example "naming 2 lotus comma", so a failure message is
// enough to rebuild the combination.
std::string describe(const Switches& s) {
    return "naming " + std::to_string(s.naming) + (s.lotus ? " lotus" : "") + (s.periods ? " periods" : "") +
           (s.comma ? " comma" : "") + (s.at_sign ? " at-sign" : "") + (s.lower_case ? " lower-case" : "");
}

// Names of ranges the workbook defines, the awkward ones included: shaped
// like cells, starting with a digit, holding periods, quotes, backslashes,
// blanks, high bytes, or spelled like a built-in.
const char* const kRangeNames[] = {
    "Sales", "Total", "my range", "it's", "A1", "tax.rate", "x..y", "A1..B2x", "1abc", "$x",
    "_u",    "caf\xe9", "a\\b",   "SUM",  "AMK1", "e", "S.", "q\"uote", "Z9.z",
};

// Names of calls that are not built-ins.
const char* const kUnknownNames[] = {
    "FOO", "my fn", "a-b", "S.", "R..A", "it's", "123", "a@b", "x y", "AB12", "caf\xe9", "", "$", "A.B1",
    "back\\slash", "q\"uote", "_", "LOG10X", "S.X",
};

// Writes a formula as text from the top down: formula calls expression, which splits into operands
// through unary and primary, and primary may start new expressions inside calls, parentheses and
// lists. Everything random comes from the one engine, so adding or reordering a draw changes all
// formulas after it.
struct Generator {
    std::mt19937 rng;
    Switches sw;
    // Pointers into the builtin_functions table, which is not copied and must outlive the
    // generator.
    std::vector<const BuiltinFunction*> builtins;

    Generator(uint32_t seed, const Switches& s) : rng(seed), sw(s) {
        for (const BuiltinFunction& row : builtin_functions) builtins.push_back(&row);
    }

    // Gives 0 to n - 1, and n must be positive. The slight bias of the remainder does not matter
    // for choosing test text.
    int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string blank() { return chance(15) ? " " : ""; }
    template <size_t N>
    const char* one_of(const char* const (&list)[N]) {
        // The size is deduced from the array type, so a list can grow without a count to update,
        // but a plain pointer cannot be passed.
        return list[pick(static_cast<int>(N))];
    }

    // The separator of call arguments: ";" with a decimal comma outside
    // Lotus mode (where ";" is refused and a blank keeps a digit after the
    // comma from being read as a decimal comma).
    std::string argument_separator() {
        if (sw.comma) return sw.lotus ? ", " : ";";
        return chance(80) ? "," : ";";
    }

    // The values sit at the edges of double: the largest finite one, the smallest above zero,
    // 9007199254740993, which is 2 to the power 53 plus 1 and has no exact double, and some that
    // need all seventeen digits to read back.
    std::string number() {
        static const char* const plain[] = {
            "0",     "1",     "42",        "1.5",   "0.25",  "1e5",   "2.5E-3", "123456789012345678",
            "0.30000000000000004", "1.7976931348623157e308", "4.9e-324", ".5", "1e-300", "3.141592653589793",
            "100",   "7e22",  "9007199254740993",
        };
        static const char* const hex[] = {"0x0", "0x1f", "0X7FFFFFFF", "0x80000000", "0xFFFFFFFF", "0xabc"};
        // Hexadecimal is left to native syntax.
        if (!sw.lotus && chance(15)) return one_of(hex);
        std::string text = one_of(plain);
        // Three times in ten the point stays even though the workbook uses a comma. Numbers
        // without a point, such as 1e5, are the same either way.
        if (sw.comma && chance(70)) {
            size_t point = text.find('.');
            if (point != std::string::npos) text[point] = ',';
        }
        return text;
    }

    std::string string_literal() {
        static const char* const pieces[] = {"a", "text", " ", "\\\"", "\\\\", "\\n", "\\t", "\\001", "\\x41",
                                             "\xe9", "'", "!", ".", "//", "A1", "\\'", ",", ";", "@"};
        // Joins none to three pieces, so the empty string occurs too. The pieces follow each other
        // directly, which puts letters and digits right after an escape, as in \x41 followed by
        // A1.
        std::string text = "\"";
        for (int i = pick(4); i > 0; i--) text += one_of(pieces);
        return text + "\"";
    }

    std::string column() {
        // A quarter of the columns are the last three, 1021 to 1023, so that the edge of the sheet
        // is met often; the others are 0 to 59, which covers one and two letters.
        int c = pick(4) == 0 ? 1023 - pick(3) : pick(60);
        std::string letters;
        // Column letters have no zero digit, hence the step to a count from 1 and the c - 1 in
        // each round. Column 27 becomes 28: 27 % 26 = 1 gives B, 27 / 26 = 1 leaves one round that
        // gives A, so the result is AB.
        for (c++; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        if (chance(20))
            for (char& ch : letters) ch = static_cast<char>(ch - 'A' + 'a');
        return letters;
    }

    std::string cell() {
        // Rows run from 1 to 99, with a quarter of them taken from the three rows up to 16383.
        int row = pick(4) == 0 ? 16383 - pick(3) : 1 + pick(99);
        return std::string(chance(30) ? "$" : "") + column() + (chance(30) ? "$" : "") + std::to_string(row);
    }

    // Returns the qualifier with its separator, so callers just put a cell behind it. Mode 0 names
    // sheets by letter, the other two modes by name. The names must match what SetUp gives the
    // sheets, in either kind of quotes, including names that would not need any.
    std::string sheet_part() {
        std::string part = chance(20) ? "$" : "";
        if (sw.naming == 0) {
            static const char* const letters[] = {"A", "B", "C", "a", "b", "c"};
            part += one_of(letters);
        } else {
            static const char* const names[] = {"Sheet1", "\"My \\\"Sheet\\\"\"", "'My \"Sheet\"'", "X1",
                                                "sheet1", "\"X1\""};
            part += one_of(names);
        }
        return part + (sw.lotus || chance(30) ? "." : "!");
    }

    // The corners are drawn independently, so they may be in the wrong order, lie on different
    // sheets, or be the same cell, and the compiler has to arrange them.
    std::string reference() {
        std::string first = chance(30) ? sheet_part() + cell() : cell();
        if (chance(50)) return first;
        std::string second = chance(30) ? sheet_part() + cell() : cell();
        // Replaces the second corner, sheet included, by a cell in double quotes, as in A1.."B2".
        if (chance(10)) second = "\"" + cell() + "\"";
        return first + blank() + ".." + blank() + second;
    }

    // Only the apostrophe and the backslash need escaping inside single quotes: it's becomes
    // 'it\'s' and a\b becomes 'a\\b', while a double quote passes through.
    std::string quoted(const std::string& name) {
        std::string text = "'";
        for (char c : name) {
            if (c == '\'' || c == '\\') text += '\\';
            text += c;
        }
        return text + "'";
    }

    std::string range_name() {
        std::string name = one_of(kRangeNames);
        // Only names that read as a name without quotes may be written bare. Others, such as A1,
        // would then mean something else or not compile, so a new entry in kRangeNames stays
        // quoted unless it is added here.
        if ((name == "Sales" || name == "Total" || name == "_u" || name == "SUM" || name == "e") && chance(60))
            return name;
        if (sw.periods && name == "tax.rate" && chance(60)) return name;
        return quoted(name);
    }

    std::string arguments(int count, int depth) {
        std::string text;
        for (int i = 0; i < count; i++) {
            if (i > 0) text += argument_separator() + blank();
            text += expression(depth);
        }
        return text;
    }

    // The number of arguments a row accepts: between the needed and, unless
    // a descriptor repeats, all descriptors.
    int argument_count(const BuiltinFunction& row) {
        // With one needed, one optional and one repeating descriptor, needed is 1 and most is 3 +
        // 2 = 5, so the result is 1 + pick(5), from 1 to 5. A repeating descriptor does not count
        // as needed.
        int needed = 0;
        bool repeats = false;
        for (int d = 0; d < row.descriptor_count; d++) {
            uint32_t flags = descriptor_flags(row.descriptors[d]);
            if (flags & ARG_REPEATING) repeats = true;
            else if (!(flags & ARG_OPTIONAL)) needed++;
        }
        int most = repeats ? row.descriptor_count + 2 : row.descriptor_count;
        return needed + pick(most - needed + 1);
    }

    std::string lower(std::string name) {
        // Changes ASCII letters only, so the high byte in "caf\xe9" keeps its value.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    }

    std::string call(int depth) {
        std::string name;
        int count;
        if (chance(70)) {
            const BuiltinFunction& row = *builtins[static_cast<size_t>(pick(static_cast<int>(builtins.size())))];
            name = row.name;
            count = argument_count(row);
        } else {
            name = one_of(kUnknownNames);
            count = pick(4);
        }
        if (chance(30)) name = lower(name);
        std::string arguments_text = arguments(count, depth);
        // The two flags say which unquoted forms the name can take. "@name" may start with a digit
        // or hold an "@", a bare word may not, and a period is accepted only in a bare word while
        // periods are allowed. So a@b can be written @a@b(1) or 'a@b'(1), but not a@b(1).
        bool token_chars = true, word_chars = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
        // The character must be unsigned here: where char is signed, the byte 0xE9 would be
        // negative and fail the test against 160.
        for (unsigned char c : name) {
            bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 160;
            if (!alnum && c != '$' && c != '_' && c != '@') token_chars = false;
            if (!alnum && c != '$' && c != '_' && !(sw.periods && c == '.')) word_chars = false;
        }
        if (name == "@") word_chars = false;
        // A form the name does not qualify for falls through to the quoted one, which fits any
        // name, so quoted calls come up more often than one time in three.
        int form = pick(3);
        if (form == 0 && token_chars) {
            if (count == 0 && chance(50)) return "@" + name;
            return "@" + name + "(" + arguments_text + ")";
        }
        if (form == 1 && word_chars) return name + blank() + "(" + arguments_text + ")";
        return quoted(name) + "(" + arguments_text + ")";
    }

    std::string primary(int depth) {
        // The cases from 8 on are native syntax, so Lotus mode draws only from the first eight. A
        // new case for both syntaxes must go before them and raise both counts.
        switch (pick(sw.lotus ? 8 : 11)) {
        case 0:
        case 1: return number();
        case 2: return string_literal();
        case 3: return reference();
        case 4: return range_name();
        // The depth stops at 0 but calls and parentheses are still possible there, so nesting ends
        // by chance and not by a limit. A new case that starts expressions must stay rare enough
        // for the text to remain finite.
        case 5: return call(depth > 0 ? depth - 1 : 0);
        case 6: return "(" + blank() + expression(depth > 0 ? depth - 1 : 0) + blank() + ")";
        case 7: {
            // ".." between operands that are not both cells.
            static const char* const left[] = {"@CELLREF(1,2)", "CELLREF(3;4)", "Total", "'my range'", "A1"};
            static const char* const right[] = {"@CELLREF(2,1)", "Sales", "B2", "'x y'()", "CELLREF(1;1)"};
            std::string l = one_of(left), r = one_of(right);
            if (sw.comma || sw.lotus) {
                for (char& c : l) c = c == ';' ? ',' : c;
                for (char& c : r) c = c == ';' ? ',' : c;
            }
            // With periods allowed, "Total.." would be read as part of a name, so a blank has to
            // come before the "..".
            return l + (sw.periods ? " " : blank()) + ".." + blank() + r;
        }
        case 8: return "??";
        case 9: {
            if (chance(30)) return "#";
            std::string text = "#{" + expression(0);
            // Outside Lotus mode a decimal comma turns the list separator into ";", as "#{1,2}"
            // would otherwise hold the single number 1.2.
            if (chance(50)) text += (sw.comma ? ";" : ",") + expression(0);
            return text + "}";
        }
        default: return "0x" + std::string(chance(50) ? "FF" : "1");
        }
    }

    std::string unary(int depth) {
        // The percent sign is added before the prefix, so both can occur together, as in -50%, and
        // the printer has to keep their order of binding.
        std::string operand = primary(depth);
        if (chance(10)) operand += "%";
        if (chance(12)) {
            static const char* const native[] = {"-", "+", "!", "~", "#NOT#", "#not#"};
            static const char* const lotus[] = {"-", "+", "#NOT#", "#not#"};
            operand = std::string(sw.lotus ? one_of(lotus) : one_of(native)) + blank() + operand;
        }
        return operand;
    }

    // "^" is in both lists with different meanings, exclusive or in native text and power in
    // Lotus, where "**" is the native power.
    std::string binary_operator() {
        static const char* const native[] = {"||", "#OR#", "&&", "#and#", "|", "^", "&", "=", "==", "!=", "<>", "<",
                                             ">",  "<=",   ">=", "<<",    ">>", "+", "-", "*", "/", "%", "**"};
        static const char* const lotus[] = {"#OR#", "#AND#", "&", "=", "<>", "<", ">", "<=",
                                            ">=",   "+",     "-", "*", "/",  "%", "^"};
        return sw.lotus ? one_of(lotus) : one_of(native);
    }

    // No parentheses are added around the parts, so operators of all levels meet side by side and
    // the compiler decides the grouping; explicit grouping comes from primary. Each level lowers
    // the depth by one, and at 0 a single operand is left.
    std::string expression(int depth) {
        if (depth <= 0 || chance(30)) return unary(depth);
        if (!sw.lotus && chance(10))
            return expression(depth - 1) + blank() + "?" + blank() + expression(depth - 1) + blank() + ":" + blank() +
                   expression(depth - 1);
        return expression(depth - 1) + blank() + binary_operator() + blank() + expression(depth - 1);
    }

    // The order of the parts is fixed by the syntax: expression, ";" constraint, "\" list, and
    // last the "//" comment, which takes the rest of the text.
    std::string formula() {
        std::string text = "=" + blank() + expression(3);
        if (!sw.lotus && chance(10)) text += ";" + expression(1);
        if (!sw.lotus && chance(10)) {
            static const char* const items[] = {"A1", "B1..C2", "B1.C2", "Sales", "'my range'", "$D$4"};
            text += "\\";
            // Counts down so that i is 0 at the last item, which gets no comma: a draw of 2 writes
            // three items and two commas.
            for (int i = pick(3); i >= 0; i--) text += std::string(one_of(items)) + (i ? "," : "");
        }
        if (chance(8)) text += "//" + std::string(chance(50) ? " note \"q\" \\ 'x'" : "");
        return text;
    }
};

struct PrinterRoundTrip : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        // These names are the ones sheet_part writes. The quotes inside the second sheet's name
        // force the printer to escape them, and X1 is shaped like a cell.
        set_sheet_name(book, 2, "My \"Sheet\"");
        set_sheet_name(book, 3, "X1");
        const char* ranges[] = {"A1..A10", "B7", "C1..C2", "D4", "E5", "F1", "B2..C3", "G1", "H1..H2", "I1", "J1",
                                "K1..K3", "L1", "M1", "N1", "O1", "P1", "Q1..Q2", "R1"};
        // The two lists are matched by position, for example "it's" with D4, so a name added to
        // one without a range in the other stops the build.
        static_assert(sizeof ranges / sizeof ranges[0] == sizeof kRangeNames / sizeof kRangeNames[0]);
        for (size_t i = 0; i < sizeof ranges / sizeof ranges[0]; i++) define(kRangeNames[i], ranges[i]);
    }

    // Sets every switch, whatever the previous combination left. It must run before a formula is
    // generated and compiled for the combination, since both compiling and printing depend on
    // these fields.
    void apply(const Switches& s) {
        wb->sheet_naming = s.naming;
        wb->lotus_mode = s.lotus;
        wb->allow_named_range_period = s.periods;
        std::strcpy(wb->number_locale.decimal_point, s.comma ? "," : ".");
        display(s.at_sign, s.lower_case);
    }

    std::string print(const CompiledFormula& f, int sheet) {
        std::vector<char> out(16384);
        size_t length = print_formula(book, sheet, &f, out.data(), out.size());
        // The printer reports the length the whole text needs, so a length that reaches the buffer
        // size means a cut text, which would otherwise look like a failed round trip.
        EXPECT_LT(length, out.size());
        return out.data();
    }
};

TEST_F(PrinterRoundTrip, GeneratedFormulasReadBackUnderEverySwitchCombination) {
    int combination = 0;
    for (int naming = 0; naming <= 2; naming++)
        for (int bits = 0; bits < 32; bits++, combination++) {
            // Each bit of the counter is one switch: bits 5, binary 00101, is Lotus mode with a
            // decimal comma.
            Switches s{naming, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
            apply(s);
            // Every combination has its own seed, so one can be run alone and give the same
            // formulas. Naming 1 with bits 5 is combination 37.
            Generator g(kSeed + static_cast<uint32_t>(combination), s);
            int compiled = 0, failures = 0, i = 0;
            // Five failures end a combination, so one broken switch does not flood the log, and
            // the others still run.
            for (; i < kFormulasPerCombination && failures < 5; i++) {
                std::string text = g.formula();
                // Sheets 1 to 3, drawn from the generator's engine. This draw is part of the
                // sequence and must stay in place for the later formulas to repeat.
                int sheet = 1 + g.pick(3);
                CompiledFormula first{}, second{};
                // Not every generated text is valid, and a refusal is no failure here; the count
                // checked at the end keeps such refusals from hollowing out the test.
                if (!compile_formula(book, text.c_str(), sheet, &first)) continue;
                compiled++;
                std::string printed = print(first, sheet);
                if (s.lotus && first.comment) {
                    // Lotus syntax has no comments: the printer leaves them
                    // out, and the text it prints reads back without one.
                    QLfree(first.comment);
                    // Cleared after the release, because clear_compiled_formula still runs on this
                    // formula below.
                    first.comment = nullptr;
                }
                bool ok = compile_formula(book, printed.c_str(), sheet, &second);
                // The nodes are compared only when the print compiled; otherwise a plain failure
                // stands in, and the message below reports the compile error instead of a
                // difference.
                testing::AssertionResult same = ok ? same_formula(first, second) : testing::AssertionFailure();
                if (ok && same) {
                    EXPECT_EQ(print(second, sheet), printed) << text;
                } else {
                    failures++;
                    ADD_FAILURE() << describe(s) << ", sheet " << sheet << ": " << text << "\n  printed " << printed
                                  << "\n  "
                                  << (ok ? same.message()
                                         : "does not compile: " + std::to_string(last_formula_error()) + " @ " +
                                               std::to_string(last_formula_error_position()));
                }
                clear_compiled_formula(&first);
                clear_compiled_formula(&second);
            }
            // The generator must mostly write formulas that compile, or the
            // property says little.
            if (i == kFormulasPerCombination) {
                // Checked only after a full run, because a combination stopped by its failures has
                // tried too few texts to compare with half of the total.
                EXPECT_GT(compiled, kFormulasPerCombination / 2) << describe(s);
            }
        }
}

}  // namespace
