// The message catalogue, the central error reporter and the message file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"

namespace {

// Every test starts and ends with the built-in texts and a clean reporter.
class Messages : public ::testing::Test {
protected:
    // The catalogue and the reporter's state belong to the whole process, so one test's changes
    // would reach the next without this. Passing 0 to set_quiet_error_reporting does two jobs: it
    // leaves quiet mode and it clears the recorded error, which HighSeverityIsOnlyRecorded relies
    // on as well.
    void SetUp() override {
        reset_message_catalogue();
        set_quiet_error_reporting(0);
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qell-messages-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        reset_message_catalogue();
        set_quiet_error_reporting(0);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // Writes a message file and loads it; returns what the loader printed.
    std::string load(const std::string& content) {
        // Repeated calls within a test overwrite the same file, so a loop over cases sees just the
        // content of its own row.
        std::string path = dir + "/messages";
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before the loader opens it; a named stream could leave the text in
        // its buffer. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        testing::internal::CaptureStdout();
        load_message_file(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
    // Reports and returns what went to standard error.
    static std::string report(int severity, const char* name, int message, const char* detail,
                              int destinations = REPORT_STDERR) {
        // Google Test allows one capture of standard error at a time, so a test that has opened
        // its own capture must not call this. The return value is checked here too: report_error
        // hands back the severity it was given, even for reports that print nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(report_error(0, severity, destinations, name, message, detail), severity);
        return testing::internal::GetCapturedStderr();
    }
    std::string dir;
};

// Reads the header as text at run time and holds its enumerators against the key table, so a
// number added, moved or renamed in one place and not the other fails here.
TEST_F(Messages, KeysOfTheHeaderMatchTheCatalogue) {
    std::ifstream header(std::string(QELL_SOURCE_DIR) + "/model/qlg_error.h");
    std::stringstream content;
    content << header.rdbuf();
    // The slice scanned below runs from MessageNumber to ReportDestination, so the header must
    // declare the two enums in that order. In the reverse order the length would wrap around and
    // the rest of the header would be scanned too.
    std::string text = content.str();
    // Enumerator lines read "    KEY = NUMBER,".
    std::istringstream lines(text.substr(text.find("enum MessageNumber"), text.find("enum ReportDestination") - text.find("enum MessageNumber")));
    std::string line;
    std::set<int> numbers;
    std::set<std::string> keys;
    while (std::getline(lines, line)) {
        char key[64];
        int number;
        // Two conversions mean that both a key and a number were read; braces, comments and
        // enumerators without a value give fewer and are skipped. The width 63 leaves room for the
        // terminator in key.
        if (sscanf(line.c_str(), "    %63[A-Z0-9_] = %d,", key, &number) != 2) continue;
        EXPECT_STREQ(message_key(number), key) << "message " << number;
        numbers.insert(number);
    }
    // Numbers are collected in a set, so one used twice counts once and shows up as a shortfall,
    // as does an enumerator line in a layout that the pattern does not match.
    EXPECT_EQ(numbers.size(), size_t(MESSAGE_COUNT));
    for (int n = 0; n < MESSAGE_COUNT; ++n) {
        // insert yields false in second when the key is already there. Keys must be unique because
        // a message file selects the text to replace by key alone.
        EXPECT_TRUE(keys.insert(message_key(n)).second) << "duplicate key " << message_key(n);
        EXPECT_NE(message_text(n), nullptr);
    }
}

// MESSAGE_COUNT is the first number past the end and -1 the last before the start. For both, key
// and text fall back to those of message 0 instead of null, so a caller can print them unchecked.
TEST_F(Messages, TextsByNumberAndOutOfRange) {
    struct Case {
        int number;
        const char* key;
        const char* text;
    } cases[] = {
        {0, "UNKNOWN_ERROR", "unknown error"},
        {5, "OUT_OF_MEMORY", "out of memory"},
        {194, "NO_FILE_ACCESS", "can not access file:"},
        {326, "MSG_SHEET_SAVED", "sheet saved to %s"},
        {519, "MSG_NA", " NA "},
        {660, "PRINT_RANGE_EMPTY", "Print range is empty (or printing disabled for all sheets)"},
        {661, "CHARSET_UNMAPPABLE", "character not in the character set:"},
        {MESSAGE_COUNT, "UNKNOWN_ERROR", "unknown error"},
        {-1, "UNKNOWN_ERROR", "unknown error"},
        {100000, "UNKNOWN_ERROR", "unknown error"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(message_key(c.number), c.key) << c.number;
        EXPECT_STREQ(message_text(c.number), c.text) << c.number;
    }
}

// A line is the key, the severity word, an optional "name - ", the text, one blank and the detail.
// The blank is written even for a null or empty detail, hence "specification \n". The word is
// WARNING at exactly 5000; the neighbours 4999 and 5001 both give ERROR.
TEST_F(Messages, ReportLines) {
    struct Case {
        int severity;
        const char* name;
        int message;
        const char* detail;
        const char* line;
    } cases[] = {
        {50, nullptr, BAD_RANGE, nullptr, "BAD_RANGE: ERROR: illegal range specification \n"},
        {50, nullptr, NO_FILE_ACCESS, "/no/such", "NO_FILE_ACCESS: ERROR: can not access file: /no/such\n"},
        {50, "QLmalloc", OUT_OF_MEMORY, "", "OUT_OF_MEMORY: ERROR: QLmalloc - out of memory \n"},
        {1000, "Find", BAD_RANGE, "A1..", "BAD_RANGE: ERROR: Find - illegal range specification A1..\n"},
        {5000, nullptr, BAD_COLOR, "red", "BAD_COLOR: WARNING: cannot allocate color red\n"},
        {4999, nullptr, BAD_COLOR, "red", "BAD_COLOR: ERROR: cannot allocate color red\n"},
        {5001, nullptr, BAD_COLOR, "red", "BAD_COLOR: ERROR: cannot allocate color red\n"},
        {50, nullptr, MESSAGE_COUNT, nullptr, "UNKNOWN_ERROR: ERROR: unknown error \n"},
        {50, "x", -1, nullptr, "UNKNOWN_ERROR: ERROR: x - unknown error \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(report(c.severity, c.name, c.message, c.detail), c.line);
}

TEST_F(Messages, WithoutWindowEveryDestinationIsStandardError) {
    EXPECT_EQ(report(50, nullptr, BAD_FONT, nullptr, REPORT_DIALOG), "BAD_FONT: ERROR: cannot get font \n");
    // Destinations are bits that can be combined. Two of them falling back to standard error still
    // give one line, not two.
    EXPECT_EQ(report(50, nullptr, BAD_FONT, nullptr, REPORT_MESSAGE_LINE | REPORT_HOOK),
              "BAD_FONT: ERROR: cannot get font \n");
    // A workbook number without a window behaves the same.
    testing::internal::CaptureStderr();
    // Called directly because report() passes workbook number 0.
    report_error(97, 50, REPORT_DIALOG, nullptr, BAD_FONT, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BAD_FONT: ERROR: cannot get font \n");
}

// The reporter remembers the severity of the previous report across calls, and a 1001 is printed
// when that severity was something else.
TEST_F(Messages, Severity1001DirectlyAfter1001IsDropped) {
    const std::string line = "TOO_MANY_IT: ERROR: too many iterations \n";
    // Puts a known severity before the first 1001, whatever earlier tests reported last.
    report(50, nullptr, TOO_MANY_IT, nullptr);
    EXPECT_EQ(report(1001, nullptr, TOO_MANY_IT, nullptr), line);
    EXPECT_EQ(report(1001, nullptr, TOO_MANY_IT, nullptr), "");
    // A dropped report does not end the run: the third 1001 in a row is as silent as the second.
    EXPECT_EQ(report(1001, nullptr, TOO_MANY_IT, nullptr), "");
    EXPECT_EQ(report(50, nullptr, TOO_MANY_IT, nullptr), line);
    EXPECT_EQ(report(1001, nullptr, TOO_MANY_IT, nullptr), line);
    // A recorded report in between counts as a report of its own severity.
    EXPECT_EQ(report(10000, nullptr, TOO_MANY_IT, nullptr), "");
    EXPECT_EQ(report(1001, nullptr, TOO_MANY_IT, nullptr), line);
}

// Severity 10000 prints nothing but leaves a flag and a message number behind, which callers can
// query afterwards.
TEST_F(Messages, HighSeverityIsOnlyRecorded) {
    EXPECT_EQ(error_was_reported(), 0);
    EXPECT_EQ(report(10000, "name", BAD_ADDRESS, "A0"), "");
    EXPECT_EQ(error_was_reported(), 1);
    EXPECT_EQ(last_reported_message(), BAD_ADDRESS);
    // Quiet mode was already off, yet the call still clears the record. The value returned is the
    // mode just set.
    EXPECT_EQ(set_quiet_error_reporting(0), 0);
    EXPECT_EQ(error_was_reported(), 0);
    EXPECT_EQ(last_reported_message(), 0);
}

TEST_F(Messages, QuietModeRecordsEvenFatalReports) {
    EXPECT_EQ(set_quiet_error_reporting(1), 1);
    // Quiet mode has to take effect before the exit for fatal severities, or this call would end
    // the test program instead of returning 0.
    EXPECT_EQ(report(0, "QLmalloc", OUT_OF_MEMORY, nullptr), "");
    EXPECT_EQ(report(50, nullptr, 700, nullptr), "");
    // The result is a flag and not a count: it is 1 after two reports. The message number is that
    // of the later one.
    EXPECT_EQ(error_was_reported(), 1);
    EXPECT_EQ(last_reported_message(), 700);  // the number as given
}

// The limit leaves out the newline, so a cut line has 4095 + 1 = 4096 characters. rfind with
// position 0 can match at the start alone, which makes it a test for a prefix.
TEST_F(Messages, LineIsCutAt4095Characters) {
    std::string detail(5000, 'x');
    std::string line = report(50, "name", BAD_RANGE, detail.c_str());
    ASSERT_EQ(line.size(), 4096u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.rfind("BAD_RANGE: ERROR: name - illegal range specification xxx", 0), 0u);
    // A detail that just fits is kept whole.
    std::string head = "BAD_RANGE: ERROR: illegal range specification ";
    // The head is 46 characters long, so the detail gets 4095 - 46 = 4049 and fills the line
    // exactly. An off-by-one in the limit would cut its text here.
    std::string fits(4095 - head.size(), 'y');
    EXPECT_EQ(report(50, nullptr, BAD_RANGE, fits.c_str()), head + fits + "\n");
}

// A path too long for the line loses its middle: its reason, at the end of
// the detail, is still there.
TEST_F(Messages, LongDetailKeepsItsEnd) {
    const std::string detail = "/tmp/" + std::string(20000, 'a') + ".ql4: File name too long";
    const std::string line = report(50, "Open", NO_FILE_ACCESS, detail.c_str());
    ASSERT_EQ(line.size(), 4096u);
    EXPECT_EQ(line.rfind("NO_FILE_ACCESS: ERROR: Open - can not access file: /tmp/aaa", 0), 0u);
    const std::string end = "aaa.ql4: File name too long\n";
    // Compares the tail of the line, newline included, so the reason must be the last thing
    // printed.
    EXPECT_EQ(line.compare(line.size() - end.size(), end.size(), end), 0);
    // Three dots stand where the middle was taken out, with part of the path on both sides.
    EXPECT_NE(line.find("a...a"), std::string::npos);
}

// A null result here answers a request for zero bytes and is not a failed allocation, so the
// wrapper must look at the size before it reports OUT_OF_MEMORY.
TEST_F(Messages, ReallocOfNullToZeroReportsNothing) {
    EXPECT_EQ(QLrealloc(nullptr, 0), nullptr);
    EXPECT_EQ(error_was_reported(), 0);
}

TEST(Memory, OutOfMemoryIsFatal) {
    // The child is a fresh run of this program; under AddressSanitizer a huge
    // allocation must fail by returning null as it does without it.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the program anew and reads ASAN_OPTIONS at its start, so the
    // variable must be set before the first EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* old = getenv("ASAN_OPTIONS");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards old
    // just tells whether the variable was set at all.
    std::string saved = old ? old : "";
    std::string options = saved + (saved.empty() ? "" : ":") + "allocator_may_return_null=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    // volatile hides the value from the compiler, which could otherwise warn about the impossible
    // size or drop the allocation.
    volatile size_t huge = SIZE_MAX / 4;
    // The pattern lets other output come before the line, but the line itself must be the last
    // thing on standard error.
    EXPECT_EXIT(QLmalloc(huge), testing::ExitedWithCode(255),
                "(^|\n)OUT_OF_MEMORY: ERROR: QLmalloc - out of memory \n$");
    // Twice SIZE_MAX / 4 still fits in size_t, so this is a request that is too large and not an
    // overflowing product.
    EXPECT_EXIT(QLcalloc(huge, 2), testing::ExitedWithCode(255), "QLcalloc - out of memory");
    EXPECT_EXIT(QLrealloc(nullptr, huge), testing::ExitedWithCode(255), "QLrealloc - out of memory");
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (old) setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");
    GTEST_FLAG_SET(death_test_style, style);
}

// The child changes to the temporary directory, so a save file written to its current directory
// would land where the parent looks for it. The parent's own directory is untouched. If chdir
// fails, exit code 3 makes the test fail instead of passing for the wrong reason.
TEST_F(Messages, FatalReportWithoutWindowExitsWithoutSaving) {
    std::string cwd = dir;
    EXPECT_EXIT(
        {
            if (chdir(cwd.c_str()) != 0) _exit(3);
            report_error(0, 5, REPORT_DIALOG, "here", BAD_FILE_READ, "f");
        },
        testing::ExitedWithCode(255), "^BAD_FILE_READ: ERROR: here - cannot read file f\n$");
    EXPECT_NE(access((dir + "/QELL.SAVE").c_str(), F_OK), 0);
}

// --- the message file ------------------------------------------------------

TEST_F(Messages, FileReplacesTextsWithEscapes) {
    // Hexadecimal and octal escapes give a byte, such as \x4a for J and \7 for the bell. A
    // backslash before a character that starts no known escape is dropped, so \q becomes q, and so
    // does \x when no hexadecimal digit follows.
    EXPECT_EQ(load("TOO_MANY_IT \"one\\ntwo \\\"q\\\" \\x41\\x4a \\101 \\q\\\\ \\7\\x\"\n"), "");
    EXPECT_STREQ(message_text(TOO_MANY_IT), "one\ntwo \"q\" AJ A q\\ \ax");
    // Blanks around the tokens, a tab and a missing last newline are fine.
    EXPECT_EQ(load("  \tBAD_FONT\t\"no font\"   "), "");
    EXPECT_STREQ(message_text(BAD_FONT), "no font");
}

// The words ERROR and WARNING are catalogue texts themselves, so a message file can translate
// them, while the key at the start of the line stays the same. Resetting the catalogue brings them
// back too.
TEST_F(Messages, KeyIgnoresCaseAndPrefixChanges) {
    EXPECT_EQ(load("error_prefix_msg \"FEHLER\"\nWarning_Prefix_Msg \"Achtung\"\n"), "");
    EXPECT_EQ(report(50, nullptr, BAD_RANGE, nullptr), "BAD_RANGE: FEHLER: illegal range specification \n");
    EXPECT_EQ(report(5000, nullptr, BAD_RANGE, nullptr), "BAD_RANGE: Achtung: illegal range specification \n");
    reset_message_catalogue();
    EXPECT_EQ(report(50, nullptr, BAD_RANGE, nullptr), "BAD_RANGE: ERROR: illegal range specification \n");
}

// An unknown key or a missing quoted text leaves the catalogue alone, while an extra token after a
// valid text is reported and the text still installed. An unclosed quote runs to the end of the
// line without a warning. An empty line counts as an unknown, empty key, and # is a token of its
// own that starts no comment. With a repeated key the last line wins.
TEST_F(Messages, FileWarnings) {
    struct Case {
        const char* content;
        const char* printed;
        const char* text_of_41;  // TOO_MANY_IT afterwards
    } cases[] = {
        {"\n", "Warning - Unknown error tag found = \n", "too many iterations"},
        {"NO_SUCH_KEY \"x\"\n", "Warning - Unknown error tag found = NO_SUCH_KEY\n", "too many iterations"},
        {"1TOO_MANY_IT \"x\"\n", "Warning - Unknown error tag found = 1TOO_MANY_IT\n", "too many iterations"},
        {"#TOO_MANY_IT \"x\"\n", "Warning - Unknown error tag found = #\n", "too many iterations"},
        {"TOO_MANY_IT text\n", "Warning - Illegal string found = text\n", "too many iterations"},
        {"TOO_MANY_IT\n", "Warning - Illegal string found = \n", "too many iterations"},
        {"TOO_MANY_IT \"new\" more\n", "Warning - Extra token found = more\n", "new"},
        {"TOO_MANY_IT \"new\"\"\n", "Warning - Extra token found = \"\n", "new"},
        {"TOO_MANY_IT \"unclosed text\n", "", "unclosed text"},
        {"TOO_MANY_IT \"a\"\nTOO_MANY_IT \"b\"\n", "", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.content), c.printed) << c.content;
        EXPECT_STREQ(message_text(TOO_MANY_IT), c.text_of_41) << c.content;
        // The fixture resets between tests, not between rows; without this, "new" from one row
        // would still be there for the next.
        reset_message_catalogue();
    }
}

// A replacement must have the same conversions in the same order as the built-in text, because the
// arguments passed for that text stay the same. %% counts as plain text, but a single % at the end
// is refused. Width, flags and length count as well: %-10s and %ld do not pass for %s and %d.
TEST_F(Messages, ReplacementMustKeepTheConversions) {
    struct Case {
        int message;
        const char* text;
        bool accepted;
    } cases[] = {
        {MSG_SHEET_SAVED, "gespeichert in %s", true},       // "sheet saved to %s"
        {MSG_SHEET_SAVED, "saved %d", false},
        {MSG_SHEET_SAVED, "saved %s %s", false},
        {MSG_SHEET_SAVED, "saved", false},
        {MSG_SHEET_SAVED, "100%% saved to %s", true},
        {TOO_MANY_IT, "%s", false},                          // no conversion in the built-in text
        {TOO_MANY_IT, "%n", false},
        {TOO_MANY_IT, "100%%", true},
        {TOO_MANY_IT, "50%", false},
        {QL3_DECODE_ERROR, "bad \\\"%s\\\" in line %d", true},   // "QELL error decoding "%s" at line %d"
        {QL3_DECODE_ERROR, "line %d: bad %s", false},
        {QL3_DECODE_ERROR, "bad %-10s in line %ld", false},
    };
    for (const Case& c : cases) {
        // A copy and not the pointer, so the comparison further down does not depend on what the
        // load does to the stored text.
        std::string before = message_text(c.message);
        std::string printed = load(std::string(message_key(c.message)) + " \"" + c.text + "\"\n");
        if (c.accepted) {
            EXPECT_EQ(printed, "") << c.text;
            // Silence alone would also fit a text that was quietly ignored, so the change itself
            // is checked.
            EXPECT_STRNE(message_text(c.message), before.c_str()) << c.text;
        } else {
            EXPECT_EQ(printed, std::string("Warning - Format mismatch for ") + message_key(c.message) + "\n")
                << c.text;
            EXPECT_EQ(message_text(c.message), before) << c.text;
        }
        reset_message_catalogue();
    }
}

TEST_F(Messages, OverlongTokensAreCut) {
    std::string key(300, 'K');
    // The cut key is still looked up, which is why one long key gives two warnings.
    EXPECT_EQ(load(key + " \"x\"\n"), "Warning - Token too long = " + key.substr(0, 255) +
                                          "\nWarning - Unknown error tag found = " + key.substr(0, 255) + "\n");
    std::string text(300, 't');
    std::string quoted = "\"" + text + "\"";
    // The opening quote counts towards the 255 characters, so 254 of the text remain. The closing
    // quote is lost with the rest, and the token is then accepted like any unclosed text. The part
    // cut off is not reported as an extra token.
    EXPECT_EQ(load("TOO_MANY_IT " + quoted + "\n"), "Warning - Token too long = " + quoted.substr(0, 255) + "\n");
    EXPECT_EQ(message_text(TOO_MANY_IT), text.substr(0, 254));
}

TEST_F(Messages, LongLineIsReadOnAsFurtherLines) {
    // The blanks push BAD_FONT beyond what the reader takes in one go, so it begins a further line
    // and serves as a key. On the same line it would be an extra token. The cut falls among the
    // blanks, so no token is split.
    std::string line = "TOO_MANY_IT \"first\"" + std::string(4100, ' ') + "BAD_FONT \"second\"\n";
    EXPECT_EQ(load(line), "");
    EXPECT_STREQ(message_text(TOO_MANY_IT), "first");
    EXPECT_STREQ(message_text(BAD_FONT), "second");
}

TEST_F(Messages, UnreadableFileIsReported) {
    std::string path = dir + "/missing";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The loader is called directly because load() would create the file. The failure goes through
    // the central reporter to standard error, unlike the warnings about content, which go to
    // standard output.
    load_message_file(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NO_FILE_ACCESS: ERROR: can not access file: " + path + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(message_text(NO_FILE_ACCESS), "can not access file:");
}

TEST_F(Messages, TextsAreInstalledOnlyAtTheEnd) {
    // All lines are read before any text changes, so the warning printed for a
    // line does not depend on replacements made by earlier lines.
    EXPECT_EQ(load("TOO_MANY_IT \"x\"\nBAD_FONT \"y\"\n"), "");
    EXPECT_STREQ(message_text(TOO_MANY_IT), "x");
    EXPECT_STREQ(message_text(BAD_FONT), "y");
    EXPECT_STREQ(message_text(BAD_COLOR), "cannot allocate color");
}

// The message file is the set's bytes, or UTF-8 when it is well-formed
// UTF-8 with a multibyte character; it is read before the set is selected
// (as the settings reader does), and its texts follow the set selected.
TEST_F(Messages, MessageFileInEitherEncodingBecomesTheSetsText) {
    const struct {
        const char* name;
        const char* file;  // the text of BAD_FONT
        int charset;       // selected after the file is read
        const char* text;
        int reports;
    } cases[] = {
        {"Latin1", "Schrift f\xfcr", 1, "Schrift f\xfcr", 0},
        {"Utf8", "Schrift f\xc3\xbcr", 1, "Schrift f\xfcr", 0},
        {"Utf8Cyrillic", "\xd0\x9c\xd0\xb8\xd1\x80", 5, "\xbc\xd8\xe0", 0},
        {"Utf8OutsideTheSet", "5 \xe2\x82\xac \xc3\xa9", 1, "5 ? \xe9", 1},
    };
    // In the first row \xfc followed by r is not well-formed UTF-8, so the bytes are taken as they
    // are. In the Cyrillic row three two-byte letters become three single bytes. In the last, the
    // euro sign is not in set 1 and becomes ?, with one report, while \xc3\xa9 becomes \xe9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_message_catalogue();
        // The capture spans both the load and the selection, because the replacement is reported
        // when the set becomes known. load() captures standard output, so the two do not collide.
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(std::string("BAD_FONT \"") + c.file + "\"\n"), "");
        const char* shown = message_text(BAD_FONT);
        select_charset(c.charset);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(message_text(BAD_FONT), c.text);
        // On char pointers this compares addresses, where the line before compares contents. The
        // text is converted in place, so a pointer fetched before the selection remains usable.
        EXPECT_EQ(message_text(BAD_FONT), shown) << "the text stays where it was";
        int reports = 0;
        for (size_t at = err.find("CHARSET_REPLACED"); at != std::string::npos; at = err.find("CHARSET_REPLACED", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.reports) << err;
        // The fixture does not restore the character set, and Latin1ClassTable expects set 1 to be
        // current.
        select_charset(1);
    }
}

// Once the set is known, a file read then is reported as it is read.
TEST_F(Messages, MessageFileReadAfterTheSetIsSelectedReportsAtOnce) {
    select_charset(1);
    testing::internal::CaptureStderr();
    load("BAD_FONT \"\xe2\x82\xac\xc3\xa9\"\n");
    // No set is selected between the load and this point, so the report must come from reading the
    // file.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CHARSET_REPLACED"), std::string::npos) << err;
    EXPECT_STREQ(message_text(BAD_FONT), "?\xe9");
}

// --- strings -----------------------------------------------------------------

TEST(Strings, UnescapeCases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\x41", "A"}, {"\\x0A", "\n"}, {"\\xg", "xg"}, {"\\101", "A"}, {"\\q", "q"},
        {"a\\", "a"},   {"\\0101", "\b1"}, {"\\777", "\377"}, {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
        {"\\\\\\\"", "\\\""},
    };
    // Octal escapes take at most three digits: \0101 is \010, a backspace, followed by the digit
    // 1. \777 is 511 and keeps its low eight bits, 255. A single backslash at the end of the input
    // is dropped.
    for (const Case& c : cases) {
        char out[64];
        char* end = unescape_c_string(out, c.in, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
        // The function returns the address of the terminator it wrote. No row yields a zero byte
        // inside the text, so strlen finds the same place.
        EXPECT_EQ(end, out + strlen(out));
    }
}

TEST(Strings, UnescapeStaysInsideTheBuffer) {
    char out[8];
    memset(out, '#', sizeof out);
    // The size counts the terminator: with 5, four characters and the zero at out[4] are written,
    // and out[5] keeps its filler.
    char* end = unescape_c_string(out, "abcdefghijkl", 5);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(end, out + 4);
    EXPECT_EQ(out[5], '#');
    std::string big(5000, 'z');
    std::string result(6000, '\0');
    end = unescape_c_string(result.data(), big.c_str(), result.size());
    // A buffer of 6000 could hold all 5000 characters, yet the result stops at 4095, so the
    // function has a limit of its own besides the size passed in.
    EXPECT_EQ(end - result.data(), 4095);
}

// The result is exactly -1, 0 or 1, and a string that is a prefix of the other sorts first. As a
// signed char \xE9 would be negative and sort before f. The last case fixes the direction of
// folding: _ lies below a but above A, so letters are compared in lower case.
TEST(Strings, CompareIgnoringCase) {
    EXPECT_EQ(compare_ignoring_case("Out_Of_Memory", "OUT_OF_MEMORY"), 0);
    EXPECT_EQ(compare_ignoring_case("abc", "ABD"), -1);
    EXPECT_EQ(compare_ignoring_case("abd", "ABC"), 1);
    EXPECT_EQ(compare_ignoring_case("ab", "ABC"), -1);
    EXPECT_EQ(compare_ignoring_case("\xC9t\xC9", "\xE9T\xE9"), 0);  // Latin-1 letters fold too
    EXPECT_EQ(compare_ignoring_case("\xE9", "f"), 1);                // bytes compare unsigned
    EXPECT_EQ(compare_ignoring_case("_", "a"), -1);
}

TEST(Strings, Latin1ClassTable) {
    const CharacterClassEntry* t = charset_latin1.table;
    // Holds as long as earlier tests that select another set return to set 1.
    EXPECT_EQ(current_class_table, t);
    for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0}) EXPECT_TRUE(t[c].classes & CHAR_BLANK) << c;
    for (int c : {0x08, 0x0E, 0x41, 0x5F, 0xA1}) EXPECT_FALSE(t[c].classes & CHAR_BLANK) << c;
    // The capitals of 0xDF and 0xFF do not exist in Latin-1, so the table gives a plain letter
    // instead.
    EXPECT_EQ(t[0xDF].upper, 'S');
    EXPECT_EQ(t[0xFF].upper, 'Y');
    EXPECT_EQ(t[0xC9].lower, 0xE9);
    EXPECT_EQ(t[0xC9].base, 'E');
    EXPECT_FALSE(t[0xD0].classes & CHAR_DIACRITIC);
    EXPECT_TRUE(t[0xD0].classes & CHAR_UPPER);
    // The multiplication sign sits in the middle of the capital letters but is not a letter, so a
    // plain range check on the codes would get it wrong.
    EXPECT_FALSE(t[0xD7].classes & (CHAR_UPPER | CHAR_LOWER));
    EXPECT_EQ(t['_'].classes, 0);
}

// The copy belongs to the caller, who releases it with QLfree. Null is passed through as null, so
// optional strings need no check before the call.
TEST(Strings, DuplicateString) {
    char* copy = duplicate_string("text");
    EXPECT_STREQ(copy, "text");
    QLfree(copy);
    EXPECT_EQ(duplicate_string(nullptr), nullptr);
}

}  // namespace
