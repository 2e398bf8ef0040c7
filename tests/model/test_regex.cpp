// The regular-expression matcher: compiling, matching with groups, back
// references, closures, anchors and word boundaries, case and accent
// folding, the compile errors, and patterns built to hurt.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/regex.h"

namespace {

using uchar = unsigned char;

// The matcher works on state shared by the whole process: the selected character set, the set of
// word characters and the quiet error flag. The fixture sets all three before and again after each
// test, so a test that switches to Cyrillic or makes "-" a word character cannot change the result
// of the next one.
class Regex : public ::testing::Test {
protected:
    void SetUp() override {
        select_charset(1);
        re_set_word_chars(nullptr);
        set_quiet_error_reporting(0);
    }
    void TearDown() override {
        select_charset(1);
        re_set_word_chars(nullptr);
        set_quiet_error_reporting(0);
    }
};

// The tags point into the text that was matched, so that text must still exist when this is
// called. "<unset>" keeps a group that took no part apart from one that matched the empty string,
// which gives "".
std::string tag_text(int n) {
    const char* b = re_tag_start(n);
    const char* e = re_tag_end(n);
    if (!b || !e) return "<unset>";
    return std::string(b, e);
}

// Compiles (asserting success) and matches; returns the match flag.
int compile_and_match(const char* pattern, const char* text, int fold_case = 0, int fold_accents = 0) {
    // EXPECT rather than ASSERT, because ASSERT_ macros contain a bare return and this function
    // returns a value. A failed compile is recorded and the match still runs.
    const char* error = re_compile(pattern);
    EXPECT_EQ(error, nullptr) << pattern << ": " << (error ? error : "");
    return re_exec_folded(text, fold_case, fold_accents);
}

// The length of the element at pc of a compiled program.
int element_size(const uchar* prog, int pc) {
    // The size is the opcode plus its operands. A closure holds its opcode, the repeated element
    // and a closing END, so "x*" takes 1 + 2 + 1 = 4 bytes and "[a]*" takes 1 + 33 + 1 = 35.
    switch (prog[pc]) {
    case RE_CHR: case RE_BOT: case RE_EOT: case RE_REF: return 2;
    case RE_CCL: case RE_NCL: return 1 + RE_CLASS_BYTES;
    case RE_CLO: return element_size(prog, pc + 1) + 2;
    default: return 1;
    }
}

// The compiled program up to and with its closing END.
std::vector<uchar> program_bytes() {
    const uchar* prog = re_program();
    // The walk goes from element to element, since a plain search for END would stop too early: a
    // closure carries an END of its own, and an operand byte may happen to have the same value.
    // For "x+" the offsets are 0, 2 and 6, which gives 7 bytes.
    int n = 0;
    while (n < RE_PROGRAM_SIZE && prog[n] != RE_END) n += element_size(prog, n);
    return std::vector<uchar>(prog, prog + n + 1);
}

// The steady clock cannot jump when the system time is adjusted, so the time limits below measure
// real elapsed time.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// --- matches and groups ------------------------------------------------------

struct MatchCase {
    const char* pattern;
    const char* text;
    // The flag as re_exec returns it. With 0 the fields below are not looked at.
    int matched;
    int start;         // offset of the whole match
    const char* whole; // text of the whole match
    const char* g1;    // group 1, null: not checked
    // Null means not checked, as for g1.
    const char* g2;
};

TEST_F(Regex, MatchTable) {
    // In the second row the group first takes "bb", but only "b" follows the c; with a shorter
    // group the c no longer comes next, so nothing matches. "$" on "abc" and "x*" on "" fail
    // because a pattern without a leading "^" is not tried at the end of the text, while "^" on ""
    // is. In "[a-c-e]" the second dash still makes a range, so d is a member.
    const MatchCase cases[] = {
        // back references
        {"a\\(b*\\)c\\1", "abbcbb", 1, 0, "abbcbb", "bb", nullptr},
        {"a\\(b*\\)c\\1", "abbcb", 0, 0, nullptr, nullptr, nullptr},
        {"\\(a*\\)b\\1", "aaba", 1, 1, "aba", "a", nullptr},
        {"\\(a\\(b\\)c\\)\\2", "xabcb", 1, 1, "abcb", "abc", "b"},
        {"\\(\\(a\\)b\\)", "ab", 1, 0, "ab", "ab", "a"},
        // closures are greedy and the leftmost start wins
        {"ab*c", "abbbc", 1, 0, "abbbc", nullptr, nullptr},
        {"a.*b", "a1b2b3", 1, 0, "a1b2b", nullptr, nullptr},
        {"b+", "abbbcbb", 1, 1, "bbb", nullptr, nullptr},
        {"a*ab", "aaab", 1, 0, "aaab", nullptr, nullptr},
        {"x*", "abc", 1, 0, "", nullptr, nullptr},
        {"\\(x*\\)\\(.*\\)", "xxyz", 1, 0, "xxyz", "xx", "yz"},
        {"\\([a-z]*\\)[0-9]\\([a-z]*\\)", "ab1cd2", 1, 0, "ab1cd", "ab", "cd"},
        // anchors
        {"$", "abc", 0, 0, nullptr, nullptr, nullptr},
        {"c$", "abc", 1, 2, "c", nullptr, nullptr},
        {"^ab", "ab ab", 1, 0, "ab", nullptr, nullptr},
        {"^b", "ab", 0, 0, nullptr, nullptr, nullptr},
        {"^", "", 1, 0, "", nullptr, nullptr},
        {"^$", "", 1, 0, "", nullptr, nullptr},
        {"x*", "", 0, 0, nullptr, nullptr, nullptr},
        {".", "", 0, 0, nullptr, nullptr, nullptr},
        {"a^b", "a^b", 1, 0, "a^b", nullptr, nullptr},
        {"a$b", "xa$b", 1, 1, "a$b", nullptr, nullptr},
        // word boundaries
        {"\\<on\\>", "go on", 1, 3, "on", nullptr, nullptr},
        {"\\<on\\>", "gone", 0, 0, nullptr, nullptr, nullptr},
        {"\\<a", "ba a", 1, 3, "a", nullptr, nullptr},
        {"\\<x", "\xe9x", 0, 0, nullptr, nullptr, nullptr},      // é is a word character
        {"\\<x", "\xd7x", 1, 1, "x", nullptr, nullptr},         // × is not
        {"o\\>", "foo_bar o", 1, 8, "o", nullptr, nullptr},
        // classes
        {"[]a]", "]", 1, 0, "]", nullptr, nullptr},
        {"[^]a]", "]a]b", 1, 3, "b", nullptr, nullptr},
        {"[a-]", "x-", 1, 1, "-", nullptr, nullptr},
        {"[-a]", "x-", 1, 1, "-", nullptr, nullptr},
        {"[a-c]", "xb", 1, 1, "b", nullptr, nullptr},
        {"[^a-c]", "abcd", 1, 3, "d", nullptr, nullptr},
        {"a[^b]", "a", 0, 0, nullptr, nullptr, nullptr},
        {"[a-c-e]", "d", 1, 0, "d", nullptr, nullptr},
        {"[\xe0-\xe5]+", "x\xe1\xe3y", 1, 1, "\xe1\xe3", nullptr, nullptr},
        // escapes: a backslash before another character, one ending the pattern
        {"\\.", "ab.c", 1, 2, ".", nullptr, nullptr},
        {"\\.", "abc", 0, 0, nullptr, nullptr, nullptr},
        {"x\\|y", "x|y", 1, 0, "x|y", nullptr, nullptr},
        {"a\\", "ba\\", 1, 1, "a\\", nullptr, nullptr},
        // the time reader's patterns
        {"^ *[0-9]+:[0-5][0-9]:[0-5][0-9] *[AaPp][Mm] *$", " 12:30:15 pm ", 1, 0, " 12:30:15 pm ", nullptr, nullptr},
        {"^ *[0-9]+:[0-5][0-9] *[AaPp][Mm] *$", "7:61 am", 0, 0, nullptr, nullptr, nullptr},
        {"^ *[0-9]+[.,:][0-5][0-9] *$", "13.45", 1, 0, "13.45", nullptr, nullptr},
        {"^ *[0-9]+h[0-5][0-9]m *$", "9h05m", 1, 0, "9h05m", nullptr, nullptr},
        {"\\.[qQ][lL]4$", "book.QL4", 1, 4, ".QL4", nullptr, nullptr},
        {"\\.[qQ][lL]4$", "book.ql4.bak", 0, 0, nullptr, nullptr, nullptr},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.text + "\"");
        ASSERT_EQ(re_compile(c.pattern), nullptr);
        // ASSERT, since with a wrong flag the checks below could subtract from a null tag pointer.
        ASSERT_EQ(re_exec(c.text), c.matched);
        if (!c.matched) {
            // A failed match must clear the tags, or the pointers of the previous row would still
            // be there.
            EXPECT_EQ(re_tag_start(0), nullptr);
            continue;
        }
        EXPECT_EQ(re_tag_start(0) - c.text, c.start);
        EXPECT_EQ(tag_text(0), c.whole);
        if (c.g1) { EXPECT_EQ(tag_text(1), c.g1); }
        if (c.g2) { EXPECT_EQ(tag_text(2), c.g2); }
    }
}

// "x+" is compiled as the element followed by its closure, and a closure applied to a closure adds
// nothing. "a+*" therefore stays "a+": the star falls on the closure at the end, and one a is
// still required.
TEST_F(Regex, PlusAndRepeatedClosuresCompileToTheSameProgram) {
    const struct {
        const char* a;
        const char* b;
    } same[] = {{"x+", "xx*"}, {"a**", "a*"}, {"a*+", "a*"}, {"a+*", "a+"}, {"[ab]+c", "[ab][ab]*c"}};
    for (const auto& s : same) {
        SCOPED_TRACE(std::string(s.a) + " vs " + s.b);
        ASSERT_EQ(re_compile(s.a), nullptr);
        // A copy is needed here, because the second re_compile writes over the program that
        // re_program gives access to.
        const std::vector<uchar> first = program_bytes();
        ASSERT_EQ(re_compile(s.b), nullptr);
        EXPECT_EQ(program_bytes(), first);
    }
    ASSERT_EQ(re_compile("x+"), nullptr);
    // The first END closes the element inside the closure, the second one ends the program.
    const uchar expected[] = {RE_CHR, 'x', RE_CLO, RE_CHR, 'x', RE_END, RE_END};
    EXPECT_EQ(memcmp(re_program(), expected, sizeof expected), 0);
}

// --- folding ---------------------------------------------------------------------

struct FoldCase {
    // The number given to select_charset, the part after the dash in ISO 8859.
    int charset;
    const char* pattern;
    const char* text;
    int fold_case;
    int fold_accents;
    int matched;
};

TEST_F(Regex, CaseAndAccentFolding) {
    // Folding applies to pattern and text alike, case first and accents second. With accents
    // alone, é becomes e but E stays E, so they differ; with both flags E becomes e as well and
    // they match. For a class the members are folded too: à in "[\xe0]" and the text's A both end
    // up as a.
    const FoldCase cases[] = {
        // ISO 8859-1
        {1, "[A-Z]x", "Bx", 1, 0, 1},
        {1, "[A-Z]x", "bX", 1, 0, 1},
        {1, "[A-Z]x", "bX", 0, 0, 0},
        {1, "Ab", "xxaB", 1, 0, 1},
        {1, "\xe9", "E", 0, 1, 0},      // é against E: the case still counts
        {1, "\xe9", "E", 1, 1, 1},
        {1, "e", "\xc9", 0, 1, 0},      // e against É
        {1, "E", "\xc9", 0, 1, 1},
        {1, "e", "\xc9", 1, 1, 1},
        {1, "\xe9", "\xc9", 1, 0, 1},   // é against É, case only
        {1, "\xe9", "e", 1, 0, 0},
        {1, "[a-e]", "\xc9", 1, 1, 1},
        {1, "[a-e]", "\xc9", 1, 0, 0},
        {1, "[^a-z]", "\xc4", 1, 1, 0}, // Ä folds to a, which the class holds
        {1, "[^a-z]", "\xc4", 0, 0, 1},
        {1, "[\xe0]", "A", 1, 1, 1},    // a member folds too
        {1, "s", "\xdf", 0, 1, 1},      // ß without its diacritic is s
        {1, "\xd0", "\xf0", 1, 1, 1},   // Ð and ð: case partners, no diacritic
        {1, "d", "\xd0", 1, 1, 0},
        // ISO 8859-2
        {2, "\xb1", "\xa1", 1, 0, 1},   // ą and Ą
        {2, "\xb1", "\xa1", 0, 0, 0},
        {2, "A", "\xa1", 0, 1, 1},
        {2, "a", "\xa1", 1, 1, 1},
        {2, "[r-t]", "\xd8", 1, 1, 1},  // Ř
        // ISO 8859-7
        {7, "\xe1", "\xc1", 1, 0, 1},   // α and Α
        {7, "\xe1", "\xdc", 0, 1, 1},   // ά without its accent
        {7, "\xe1", "\xb6", 1, 1, 1},   // Ά
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "set " << c.charset << " pattern " << c.pattern
                                          << " text " << c.text << " fold " << c.fold_case
                                          << c.fold_accents);
        // The selection lasts from row to row, so each row must make its own.
        select_charset(c.charset);
        EXPECT_EQ(compile_and_match(c.pattern, c.text, c.fold_case, c.fold_accents), c.matched);
    }
}

TEST_F(Regex, BackReferencesCompareBytesEvenWhenFolding) {
    // The group takes "a", and \1 then wants that same byte, so "A" fails although both folds are
    // on. The literal a in the next pattern does accept it.
    EXPECT_EQ(compile_and_match("\\(a\\)\\1", "aA", 1, 1), 0);
    EXPECT_EQ(compile_and_match("\\(a\\)a", "aA", 1, 1), 1);
    // The reference stands for the text the group took, not for the group's pattern: the folded A
    // takes "a" from the text, and \1 then finds a second "a".
    EXPECT_EQ(compile_and_match("\\(A\\)\\1", "xaa", 1, 0), 1);
    EXPECT_EQ(tag_text(0), "aa");
}

TEST_F(Regex, FoldingFollowsTheCharacterSetSelectedAfterCompiling) {
    // Compiled once and matched under two character sets. The different results show that folding
    // is done while matching and is not built into the program.
    ASSERT_EQ(re_compile("a"), nullptr);
    EXPECT_EQ(re_exec_folded("\xe0", 0, 1), 1);  // à in Latin-1
    select_charset(5);
    EXPECT_EQ(re_exec_folded("\xe0", 0, 1), 0);  // a Cyrillic letter without diacritic
    ASSERT_EQ(re_compile("\xd0"), nullptr);
    EXPECT_EQ(re_exec_folded("\xb0", 1, 0), 1);  // case partners in Cyrillic
    select_charset(1);
    // The same program and text, but in Latin-1 these bytes are Ð and the degree sign, which are
    // not case partners.
    EXPECT_EQ(re_exec_folded("\xb0", 1, 0), 0);
}

// --- compile errors --------------------------------------------------------------

TEST_F(Regex, CompileErrors) {
    // Some rows differ only in position. A closure at the very start is empty, while one after an
    // anchor, a group, a word boundary or a reference is illegal. In "[]" the bracket right after
    // the opening one is a member, so the class is never closed. "\(a\1\)" refers to the group
    // being filled and is cyclical; "\1" alone refers to a group that never began and is
    // undetermined.
    const struct {
        const char* pattern;
        int message;
    } cases[] = {
        {"[abc", REGEX_MISSING_RBRACKET},
        {"a[", REGEX_MISSING_RBRACKET},
        {"[]", REGEX_MISSING_RBRACKET},
        {"[^", REGEX_MISSING_RBRACKET},
        {"*a", REGEX_EMPTY_CLOSURE},
        {"+", REGEX_EMPTY_CLOSURE},
        {"^*", REGEX_ILLEGAL_CLOSURE},
        {"\\(*a\\)", REGEX_ILLEGAL_CLOSURE},
        {"\\(a\\)*", REGEX_ILLEGAL_CLOSURE},
        {"\\<*", REGEX_ILLEGAL_CLOSURE},
        {"a\\>+", REGEX_ILLEGAL_CLOSURE},
        {"\\(a\\)\\1*", REGEX_ILLEGAL_CLOSURE},
        {"\\(1\\)\\(2\\)\\(3\\)\\(4\\)\\(5\\)\\(6\\)\\(7\\)\\(8\\)\\(9\\)\\(10\\)", REGEX_TOO_MANY_PARENS},
        {"\\(\\)", REGEX_NULL_PATTERN_PARENS},
        {"\\(a\\(\\)\\)", REGEX_NULL_PATTERN_PARENS},
        {"a\\)", REGEX_UNMATCHED_RPAREN},
        {"\\(a\\)\\)", REGEX_UNMATCHED_RPAREN},
        {"\\<\\>", REGEX_NULL_PATTERN_ANGLES},
        {"\\(a\\1\\)", REGEX_CYCLICAL_REFERENCE},
        {"\\1", REGEX_UNDETERMINED_REFERENCE},
        {"\\(a\\)\\2", REGEX_UNDETERMINED_REFERENCE},
        {"\\(a", REGEX_UNMATCHED_LPAREN},
        {"\\(a\\(b\\)", REGEX_UNMATCHED_LPAREN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A good program goes in first, so the checks below prove that the failed compile removed
        // it and did not just find the area empty.
        ASSERT_EQ(re_compile("abc"), nullptr);
        const char* error = re_compile(c.pattern);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, message_text(c.message));
        EXPECT_EQ(re_last_error(), c.message);
        EXPECT_FALSE(re_program_valid());
        EXPECT_EQ(re_program()[0], RE_END);
        EXPECT_EQ(re_exec("abc"), 0);  // the old program is gone
    }
    // Nine groups are allowed, and numbered by their starts.
    ASSERT_EQ(re_compile("\\(1\\)\\(2\\)\\(3\\)\\(4\\)\\(5\\)\\(6\\)\\(7\\)\\(8\\)\\(9\\)"), nullptr);
    ASSERT_EQ(re_exec("123456789"), 1);
    EXPECT_EQ(tag_text(9), "9");
    // A reference to an enclosing group that is still open compiles, and
    // matches nothing there since the group has not ended.
    ASSERT_EQ(re_compile("\\(a\\(b\\1\\)\\)"), nullptr);
    EXPECT_EQ(re_exec("abab"), 0);
}

TEST_F(Regex, EmptyPatternKeepsOnlyAValidProgram) {
    // A failed compile leaves no valid program, so the empty patterns that follow have nothing to
    // fall back on and report an error themselves.
    EXPECT_NE(re_compile("[x"), nullptr);
    EXPECT_STREQ(re_compile(""), message_text(REGEX_NO_PREVIOUS));
    EXPECT_EQ(re_last_error(), REGEX_NO_PREVIOUS);
    EXPECT_STREQ(re_compile(nullptr), message_text(REGEX_NO_PREVIOUS));
    ASSERT_EQ(re_compile("b\\(c\\)"), nullptr);
    // Null and "" both mean "use the program that is there": no error is returned and "b\(c\)"
    // goes on matching, groups included.
    EXPECT_EQ(re_compile(""), nullptr);
    EXPECT_EQ(re_compile(nullptr), nullptr);
    ASSERT_EQ(re_exec("abc"), 1);
    EXPECT_EQ(tag_text(0), "bc");
    EXPECT_EQ(tag_text(1), "c");
}

TEST_F(Regex, ErrorTextsComeFromTheCatalogue) {
    // The literal texts below are those of the catalogue after a reset, so it must come before the
    // first compile.
    reset_message_catalogue();
    const char* before = re_compile("\\(");
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before, "Unmatched \\(");
    EXPECT_STREQ(re_compile("[a"), "Missing ]");
    EXPECT_STREQ(re_compile("\\(\\)"), "Null pattern inside \\(\\)");
}

// --- the program area ------------------------------------------------------------

TEST_F(Regex, PatternsThatDoNotFitTheProgramAreaAreRefused) {
    // Each literal takes two bytes and the program ends with END: 511 fit.
    const struct {
        std::string unit;
        // The counts agree with an area of 1024 bytes that also holds the final END. "a" takes 2
        // bytes, so 511 copies need 1023 and 512 would need 1025. "[a-z]+" takes 33 + 35 = 68, so
        // 15 copies need 1021 and 16 would need 1089. A change to the encoding of an element
        // shifts these limits.
        int fits;  // how many copies still fit
    } cases[] = {
        {"a", 511},                  // CHR c
        {"[a]", 31},                 // CCL + 32 bytes
        {"[a-z]+", 15},              // CCL, then CLO CCL END
        {"x*", 255},                 // CLO CHR c END
        {".", 1023},                 // ANY
        {"\\<a\\>", 255},            // BOW CHR c EOW
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string pattern;
        for (int i = 0; i < c.fits; ++i) pattern += c.unit;
        ASSERT_EQ(re_compile(pattern.c_str()), nullptr);
        EXPECT_TRUE(re_program_valid());
        // One more copy is enough to go over, so both sides of the limit are checked.
        pattern += c.unit;
        const char* error = re_compile(pattern.c_str());
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, message_text(FN_ERR_REGEX));
        EXPECT_EQ(re_last_error(), FN_ERR_REGEX);
        EXPECT_FALSE(re_program_valid());
        // Nothing of the refused pattern may stay behind as a shorter program: a cut-off run of
        // "x*" would match here with an empty string.
        EXPECT_EQ(re_exec("aaa"), 0);
    }
    // The copy that "+" makes needs room of its own: 490 literals and a
    // class fit, and so does its closure, but not the class twice.
    const std::string literals(490, 'a');
    // The literals take 980 bytes. The closure adds 35 and END one more, 1016 in all, which fits.
    // With "+" the class is stored once more in front, and 980 + 33 + 35 + 1 = 1049 does not fit.
    EXPECT_EQ(re_compile((literals + "[b]*").c_str()), nullptr);
    EXPECT_STREQ(re_compile((literals + "[b]+").c_str()), message_text(FN_ERR_REGEX));
    // Far too long: refused the same way.
    const std::string huge(200000, 'q');
    EXPECT_STREQ(re_compile(huge.c_str()), message_text(FN_ERR_REGEX));
    std::string classes;
    for (int i = 0; i < 5000; ++i) classes += "[^a-z]*";
    EXPECT_STREQ(re_compile(classes.c_str()), message_text(FN_ERR_REGEX));
}

TEST_F(Regex, FullProgramStillMatches) {
    std::string pattern(511, 'a');
    ASSERT_EQ(re_compile(pattern.c_str()), nullptr);
    // The match has to begin at the second character and use the whole program. The text is a
    // temporary that is gone after this statement, so the tags must not be read afterwards.
    EXPECT_EQ(re_exec((std::string("x") + pattern + "y").c_str()), 1);
    // One a fewer than the pattern needs.
    EXPECT_EQ(re_exec(pattern.substr(1).c_str()), 0);
}

// --- adversarial patterns ---------------------------------------------------------

TEST_F(Regex, DeepNestingAndRunsOfBrackets) {
    std::string open, close;
    for (int i = 0; i < 5000; ++i) open += "\\(";
    // The tenth opening is refused at once, so the error is about the number of groups and not
    // about the missing closings.
    EXPECT_STREQ(re_compile(open.c_str()), message_text(REGEX_TOO_MANY_PARENS));
    for (int i = 0; i < 5000; ++i) close += "\\)";
    EXPECT_STREQ(re_compile(close.c_str()), message_text(REGEX_UNMATCHED_RPAREN));
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "\\(";
    nine += "x";
    for (int i = 0; i < 9; ++i) nine += "\\)";
    ASSERT_EQ(re_compile(nine.c_str()), nullptr);
    ASSERT_EQ(re_exec("axb"), 1);
    // The nine groups all enclose the same x, and tag 0 is the whole match, so the ten tags must
    // give the same text.
    for (int n = 0; n <= 9; ++n) EXPECT_EQ(tag_text(n), "x") << n;
    std::string brackets(3000, '[');
    // The first bracket opens a class and the other 2999 are members of it, so no closing bracket
    // is ever found.
    EXPECT_STREQ(re_compile(brackets.c_str()), message_text(REGEX_MISSING_RBRACKET));
}

TEST_F(Regex, LongAlternationLikePatterns) {
    // The syntax has no alternation: "\|" is a literal bar. A long chain of
    // them either fits or is refused, and never runs past the program.
    std::string chain = "w0";
    // Each link is three literals, the bar, the w and a digit, or 6 bytes. The 1999 links need
    // nearly 12000 bytes, far more than the area holds.
    for (int i = 1; i < 2000; ++i) chain += "\\|w" + std::to_string(i % 10);
    EXPECT_STREQ(re_compile(chain.c_str()), message_text(FN_ERR_REGEX));
    std::string shorter = "a";
    // Here a link is two literals, so the program takes 2 + 100 * 4 bytes and END, 403 in all, and
    // fits.
    for (int i = 0; i < 100; ++i) shorter += "\\|a";
    ASSERT_EQ(re_compile(shorter.c_str()), nullptr);
    std::string text = "a";
    for (int i = 0; i < 100; ++i) text += "|a";
    EXPECT_EQ(re_exec(text.c_str()), 1);
    // Without its first "a|" the text has 100 letters where the pattern needs 101.
    EXPECT_EQ(re_exec(text.substr(2).c_str()), 0);
}

TEST_F(Regex, PathologicalClosuresRunInLinearTime) {
    // 250 closures of "a" before a "b" that never comes: a backtracking
    // matcher would try some 10^500 ways.
    std::string pattern;
    // Each "a*" takes 4 bytes, so 250 of them with the b and END need 1003 bytes and still fit the
    // program area.
    for (int i = 0; i < 250; ++i) pattern += "a*";
    pattern += "b";
    const std::string text(3000, 'a');
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(re_compile(pattern.c_str()), nullptr);
    EXPECT_EQ(re_exec(text.c_str()), 0);
    // Without this check the 0 above could also mean that the matcher stopped early. Here it has
    // to be a full answer.
    EXPECT_FALSE(re_exec_gave_up());
    const std::string with_b = text + "b";
    EXPECT_EQ(re_exec(with_b.c_str()), 1);
    // The leftmost start wins, so the match covers the whole text from its first a to the b.
    EXPECT_EQ(tag_text(0).size(), text.size() + 1);
    ASSERT_EQ(re_compile(".*.*.*.*.*.*.*.*x"), nullptr);
    const std::string dots(20000, 'y');
    EXPECT_EQ(re_exec(dots.c_str()), 0);
    const std::string with_x = dots + "x" + dots;
    EXPECT_EQ(re_exec(with_x.c_str()), 1);
    EXPECT_EQ(tag_text(0).size(), dots.size() + 1);
    // One clock covers both patterns and all four matches. The bound is wide enough that only a
    // search whose cost explodes should reach it.
    EXPECT_LT(seconds_since(t0), 10.0);
}

TEST_F(Regex, PathologicalBackReferencesGiveUpCleanly) {
    ASSERT_STREQ(re_compile("\\(a*\\)*"), message_text(REGEX_ILLEGAL_CLOSURE));
    // A group cannot be repeated, as the line above checks, so the cost comes from a chain of
    // closures instead. What \1 must match depends on how many letters the group took, so each way
    // of sharing out the a's is a separate case, and the b that would end the search never comes.
    ASSERT_EQ(re_compile("\\(a*\\)a*a*a*a*a*\\1b"), nullptr);
    const std::string text(3000, 'a');
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(re_exec(text.c_str()), 0);
    // Giving up returns 0, just like a plain failure; this flag is what tells the two apart. The
    // tags are cleared in both cases.
    EXPECT_TRUE(re_exec_gave_up());
    EXPECT_EQ(re_tag_start(0), nullptr);
    EXPECT_LT(seconds_since(t0), 10.0);
    // A reference that is cheap to match does not give up.
    ASSERT_EQ(re_compile("\\([a-z]*\\)-\\1$"), nullptr);
    const std::string word(500, 'k');
    const std::string pair = "x" + word + "-" + word;
    // From the first position the group must run up to the dash and so includes the x, which the
    // second word lacks. The match is then found one position later, with the group equal to the
    // word.
    EXPECT_EQ(re_exec(pair.c_str()), 1);
    EXPECT_FALSE(re_exec_gave_up());
    EXPECT_EQ(tag_text(1), word);
}

// --- a reference matcher -----------------------------------------------------------
//
// A direct, recursive reading of the matching rules over the compiled
// program, for small patterns and texts: the matcher must agree with it on
// the match, its start and end, and every group.

struct Reference {
    // Borrowed from re_program, so a Reference is of use only until the next re_compile.
    const uchar* program;
    // The beginning of the text, which must end in NUL. It is also the origin of the offsets kept
    // in the tags.
    const uchar* start;
    int fold_case;
    int fold_accents;

    // Case goes first, so É becomes é and then e. The order matches what the folding table expects
    // of the matcher.
    uchar fold(uchar c) const {
        if (fold_case) c = lower_case_char(c);
        if (fold_accents) c = base_char(c);
        return c;
    }
    // The default word characters only. Characters added with re_set_word_chars are not known
    // here, so the comparison holds just as long as the fixture's reset is in force.
    static bool word(uchar c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_' || (c >= 192 && c != 215 && c != 247);
    }
    bool one(int pc, uchar c) const {
        // The end of the text matches no element, not even "." or a negated class. This is also
        // what stops the closure loop in here() at the terminator.
        if (!c) return false;
        switch (program[pc]) {
        case RE_CHR: return fold(c) == fold(program[pc + 1]);
        case RE_ANY: return true;
        case RE_CCL:
        case RE_NCL: {
            bool in = false;
            // Each member is folded and compared, rather than looking up the bit of c, so that [à]
            // accepts A when both folds are on. Character m is bit m % 8 of class byte m / 8: for
            // 'a', 97, that is bit 1 of byte 12. NUL is left out, as it cannot match.
            for (int m = 1; m < 256 && !in; ++m)
                if ((program[pc + 1 + m / 8] >> (m % 8)) & 1) in = fold(static_cast<uchar>(m)) == fold(c);
            return program[pc] == RE_CCL ? in : !in;
        }
        }
        ADD_FAILURE() << "unexpected element";
        return false;
    }
    // Returns the end of the match from p on, or null. Simple elements are handled in the loop and
    // only a closure recurses, to try the rest of the program. Group n has its start at tags[2n]
    // and its end at tags[2n + 1]; these are written on the way, so after a failure they may hold
    // leftovers that the caller must discard.
    const uchar* here(const uchar* p, int pc, std::vector<ptrdiff_t>& tags) const {
        for (;;) {
            switch (program[pc]) {
            case RE_END: return p;
            case RE_CHR: case RE_ANY: case RE_CCL: case RE_NCL:
                if (!one(pc, *p)) return nullptr;
                ++p;
                break;
            case RE_BOL: if (p != start) return nullptr; break;
            case RE_EOL: if (*p) return nullptr; break;
            case RE_BOT: tags[2 * program[pc + 1]] = p - start; break;
            case RE_EOT: tags[2 * program[pc + 1] + 1] = p - start; break;
            // The character before p is read only when p is not the start, so nothing in front of
            // the text is touched.
            case RE_BOW: if (!word(*p) || (p != start && word(p[-1]))) return nullptr; break;
            case RE_EOW: if (p == start || !word(p[-1]) || word(*p)) return nullptr; break;
            case RE_REF: {
                const int n = program[pc + 1];
                // Both ends of the group must be set by now. PatternMaker sees to that by
                // referring only to groups it has already closed.
                const std::string g(start + tags[2 * n], start + tags[2 * n + 1]);
                // Bytes are compared without folding, as the matcher does for references. strncmp
                // stops at the terminator, so a text shorter than the group is a plain mismatch.
                if (strncmp(reinterpret_cast<const char*>(p), g.c_str(), g.size()) != 0) return nullptr;
                p += g.size();
                break;
            }
            case RE_CLO: {
                // Greedy: q first runs as far as the element matches and then gives back one
                // character at a time. For "a*ab" on "aaab" it takes three a's, the rest fails at
                // the b, and with two taken the rest matches "ab".
                const uchar* q = p;
                while (one(pc + 1, *q)) ++q;
                const int after = pc + element_size(program, pc);
                for (;; --q) {
                    // An attempt that fails may already have recorded groups, so the tags are put
                    // back before the next, shorter one. The test against p comes last, which lets
                    // zero repetitions be tried too and keeps q from moving in front of p.
                    std::vector<ptrdiff_t> saved = tags;
                    if (const uchar* e = here(q, after, tags)) return e;
                    tags = saved;
                    if (q == p) return nullptr;
                }
            }
            }
            pc += element_size(program, pc);
        }
    }
    // The match: start, end and groups; empty when there is none.
    std::vector<ptrdiff_t> exec() const {
        // A program beginning with BOL is tried at the start only, any other
        // at each position but the end.
        for (const uchar* p = start; p == start || *p; ++p) {
            // The loop is entered once even for an empty text, but at the terminator only a
            // program that begins with BOL may go on. That is why "^" matches "" and "x*" does
            // not.
            if (!*p && program[0] != RE_BOL) break;
            // New tags for each start, with -1 for unset, so nothing is left over from a start
            // that failed.
            std::vector<ptrdiff_t> tags(2 * RE_MAX_TAGS, -1);
            if (const uchar* e = here(p, 0, tags)) {
                tags[0] = p - start;
                tags[1] = e - start;
                return tags;
            }
            if (program[0] == RE_BOL) break;
        }
        return {};
    }
};

// A small pattern from a fixed pseudo-random sequence.
struct PatternMaker {
    // The seed fixes the whole sequence. Patterns, texts and fold flags all draw from it, so one
    // extra or missing call to next() changes everything generated afterwards.
    uint32_t state;
    int next(int n) {
        state = state * 1103515245u + 12345u;
        // Gives 0 to n - 1, for n above 0. The upper half of the state is used because the low
        // bits of such a generator repeat after short periods.
        return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
    }
    std::string make(bool references) {
        static const char* atoms[] = {"a", "b", "A", ".", "[ab]", "[^a]", "[a-c]", "\xe1", " "};
        std::string p;
        if (next(5) == 0) p += "^";
        int groups = 0;
        // "open" is a stack of the groups not yet closed, and "closed" lists the numbers a back
        // reference may use.
        std::vector<int> open, closed;
        const int count = 1 + next(6);
        for (int i = 0; i < count; ++i) {
            const int kind = next(10);
            // An atom always follows the opening, so the empty group that the compiler refuses
            // cannot arise. When no group may be opened, or none can be closed below, the step
            // falls through to an ordinary atom.
            if (kind == 0 && groups < 9) {
                p += "\\(";
                open.push_back(++groups);
                p += atoms[next(9)];
                if (next(2)) p += "*";
                continue;
            }
            if (kind == 1 && !open.empty()) {
                p += "\\)";
                closed.push_back(open.back());
                open.pop_back();
                continue;
            }
            if (kind == 2) {
                p += next(2) ? "\\<" : "\\>";
                p += atoms[next(9)];
                continue;
            }
            if (kind == 3 && references && !closed.empty()) {
                // Only closed groups are referred to, which avoids the cyclical and undetermined
                // reference errors.
                p += "\\" + std::to_string(closed[next(static_cast<int>(closed.size()))]);
                continue;
            }
            p += atoms[next(9)];
            const int rep = next(4);
            if (rep == 1) p += "*";
            if (rep == 2) p += "+";
        }
        // Closes what is still open, so patterns are not lost to unmatched parentheses.
        for (size_t i = 0; i < open.size(); ++i) p += "\\)";
        if (next(5) == 0) p += "$";
        return p;
    }
    std::string text() {
        static const char letters[] = {'a', 'b', 'A', 'c', ' ', '\xe1', '\xc1', '_'};
        std::string t;
        // From 0 to 10 characters, so the empty text is covered as well.
        const int n = next(11);
        for (int i = 0; i < n; ++i) t += letters[next(8)];
        return t;
    }
};

void compare_with_reference(bool references) {
    // Each mode has its own fixed seed, so a disagreement shows up again on the next run.
    PatternMaker maker{references ? 4242u : 777u};
    int compiled = 0, matched = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string pattern = maker.make(references);
        // A non-null result is an error text. Such patterns are skipped, and the count at the end
        // makes sure that they stay in the minority.
        if (re_compile(pattern.c_str())) continue;
        ++compiled;
        for (int j = 0; j < 4; ++j) {
            const std::string text = maker.text();
            const int fold_case = maker.next(2);
            const int fold_accents = maker.next(2);
            // The reference and the matcher get the same program and the same buffer, so the
            // offsets from both can be compared directly.
            const Reference ref{re_program(), reinterpret_cast<const uchar*>(text.c_str()), fold_case,
                                fold_accents};
            const std::vector<ptrdiff_t> want = ref.exec();
            const int got = re_exec_folded(text.c_str(), fold_case, fold_accents);
            ASSERT_EQ(got, want.empty() ? 0 : 1)
                << "pattern " << pattern << " text \"" << text << "\" fold " << fold_case << fold_accents;
            if (!got) continue;
            ++matched;
            for (int n = 0; n < RE_MAX_TAGS; ++n) {
                const char* b = re_tag_start(n);
                const char* e = re_tag_end(n);
                // An unset tag is a null pointer in the matcher and -1 in the reference; the
                // conversion makes the two comparable.
                EXPECT_EQ(b ? b - text.c_str() : -1, want[2 * n]) << pattern << " \"" << text << "\" tag " << n;
                EXPECT_EQ(e ? e - text.c_str() : -1, want[2 * n + 1]) << pattern << " \"" << text << "\" tag " << n;
            }
        }
    }
    // Without these lower limits the test could pass having compared next to nothing, if most
    // patterns were refused or few texts matched.
    EXPECT_GT(compiled, 2000);
    EXPECT_GT(matched, 2000);
}

TEST_F(Regex, AgreesWithAReferenceMatcher) { compare_with_reference(false); }

TEST_F(Regex, AgreesWithAReferenceMatcherWithBackReferences) { compare_with_reference(true); }

// --- the other operations ----------------------------------------------------------

TEST_F(Regex, MatchHere) {
    ASSERT_EQ(re_compile("ab*"), nullptr);
    const char text[] = "xxabbz";
    ASSERT_EQ(re_exec(text), 1);
    // The second argument is an offset into the program and the last two are the fold flags. The
    // result is the end of the match, or null.
    EXPECT_EQ(re_match_here(text + 2, 0, 0, 0), text + 5);
    // There is no search for a later start: the a is one character further on, and the call still
    // fails.
    EXPECT_EQ(re_match_here(text + 1, 0, 0, 0), nullptr);
    EXPECT_EQ(re_match_here(text + 2, 1, 0, 0), nullptr);  // inside an element
    // "ab*" is stored as CHR a at offset 0 and the closure at offset 2. Offset 1 is the operand of
    // CHR, where no element begins.
    EXPECT_EQ(re_match_here(text + 3, 2, 0, 0), text + 5);  // from the closure on
    const char upper[] = "ABB";
    EXPECT_EQ(re_match_here(upper, 0, 1, 0), upper + 3);
    EXPECT_EQ(re_match_here(upper, 0, 0, 0), nullptr);
    // The beginning of the text is that of the last re_exec, or the
    // position itself for another text.
    ASSERT_EQ(re_compile("\\<\\(b\\)"), nullptr);
    const char words[] = "ab b";
    ASSERT_EQ(re_exec(words), 1);
    EXPECT_EQ(re_match_here(words + 1, 0, 0, 0), nullptr);
    EXPECT_EQ(re_match_here(words + 3, 0, 0, 0), words + 4);
    const char other[] = "b";
    EXPECT_EQ(re_match_here(other, 0, 0, 0), other + 1);
    // A match at a fixed position records its groups too, here in the new text.
    EXPECT_EQ(re_tag_start(1), other);
}

TEST_F(Regex, Substitute) {
    char out[64];
    ASSERT_EQ(re_compile("\\(a*\\)-\\(b*\\)"), nullptr);
    ASSERT_EQ(re_exec("xaa-bbby"), 1);
    // "&" and "\0" stand for the whole match and a digit for its group. A backslash before another
    // character gives that character, so "\&" is a plain ampersand and "\q" a q, and the lone one
    // at the end gives nothing.
    EXPECT_EQ(re_substitute("<\\2|&|\\1>\\&\\q\\", out, sizeof out), 1);
    EXPECT_STREQ(out, "<bbb|aa-bbb|aa>&q");
    EXPECT_EQ(re_substitute("\\0\\5", out, sizeof out), 1);  // an unset group gives nothing
    EXPECT_STREQ(out, "aa-bbb");
    // Too small a buffer: refused, what fitted is terminated.
    char small[5];
    EXPECT_EQ(re_substitute("&&", small, sizeof small), 0);
    // Four characters of "aa-bbbaa-bbb" and the terminator fill the five bytes.
    EXPECT_STREQ(small, "aa-b");
    // No match, no substitution.
    ASSERT_EQ(re_exec("zzz"), 0);
    EXPECT_EQ(re_substitute("&", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // A text shortened since the match: the group is cut short.
    char changing[] = "aa-bb";
    ASSERT_EQ(re_exec(changing), 1);
    // Group 2 was "bb" at offsets 3 to 5, and the new terminator falls inside it. The groups are
    // read from the caller's text at the time of the substitution, so the text must stay alive and
    // unchanged until then.
    changing[4] = '\0';
    EXPECT_EQ(re_substitute("\\2", out, sizeof out), 0);
}

TEST_F(Regex, WordCharacters) {
    EXPECT_TRUE(re_is_word_char('_'));
    EXPECT_TRUE(re_is_word_char(192));
    EXPECT_TRUE(re_is_word_char(255));
    EXPECT_FALSE(re_is_word_char(215));
    EXPECT_FALSE(re_is_word_char(247));
    EXPECT_FALSE(re_is_word_char('-'));
    ASSERT_EQ(re_compile("\\<b"), nullptr);
    EXPECT_EQ(re_exec("a-b"), 1);
    re_set_word_chars("-");
    re_set_word_chars("+");  // adds to what is there
    EXPECT_TRUE(re_is_word_char('-'));
    EXPECT_TRUE(re_is_word_char('+'));
    // The program is still the one compiled before the set changed, so word boundaries are decided
    // while matching. With "-" a word character, the b no longer begins a word.
    EXPECT_EQ(re_exec("a-b"), 0);
    EXPECT_EQ(re_exec("a+b"), 0);
    // An empty string takes the additions away again, and the same program matches as it did at
    // first.
    re_set_word_chars("");
    EXPECT_FALSE(re_is_word_char('-'));
    EXPECT_EQ(re_exec("a-b"), 1);
}

TEST_F(Regex, ClassBitOnlyWhileAClassIsCompiled) {
    ASSERT_EQ(re_compile("[a]"), nullptr);
    // The whole area is copied, not just the program, so a stray write behind the final END would
    // be noticed too.
    std::vector<uchar> before(re_program(), re_program() + RE_PROGRAM_SIZE);
    re_set_class_bit('z');
    EXPECT_TRUE(std::equal(before.begin(), before.end(), re_program()));
    EXPECT_EQ(re_exec("z"), 0);
}

TEST_F(Regex, FailReportsTheOpcode) {
    set_quiet_error_reporting(1);
    // In quiet mode the call returns and the error is only recorded. The opcode is written in
    // octal, and the message checked below shows it in octal as well, as 15.
    re_fail("bad element", 015);
    EXPECT_TRUE(error_was_reported());
    EXPECT_EQ(last_reported_message(), FN_ERR_REGEX);
    set_quiet_error_reporting(0);
    // With quiet mode off the call ends the process with status 255. EXPECT_EXIT runs it in a
    // child process, so the test program itself goes on, and compares what the child wrote to
    // stderr with the pattern.
    EXPECT_EXIT(re_fail("bad element", 015), ::testing::ExitedWithCode(255),
                "regex - .*bad element \\[opcode 15\\]");
}

}  // namespace
