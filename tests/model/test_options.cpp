// The command line's second pass: options that override settings, the file
// name, and the refusals, in-process and on the real program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/options.h"
#include "model/settings.h"
#include "tests/support/program_runner.h"

namespace {

// ---------------------------------------------------------------------------
// In-process

struct Words {
    // Owns the characters that argv points into, so it must not be changed once the constructor
    // has finished.
    std::vector<std::string> text;
    // Ends with a null pointer, as the argv of main does. A copied Words would still point into
    // the strings of its source, so the tests build a fresh one for each command line.
    std::vector<char*> argv;
    explicit Words(std::vector<std::string> words) : text(std::move(words)) {
        // The program name goes in before any pointer is taken. Inserting at the front moves the
        // strings, and short ones keep their characters inside the string object, so pointers
        // taken earlier would dangle. The usage text expected in RefusalsExitWithStatusOne bears
        // this name.
        text.insert(text.begin(), "qellprog");
        for (std::string& word : text) argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    // Counts the program name but not the closing null: {"-rows", "40"} gives 3 while argv has
    // four entries.
    int argc() const { return static_cast<int>(text.size()); }
};

// Puts back the four settings the second pass may change. The parser writes to one shared record,
// and the tables below use 24, 10, 50 and 100 to mean "not touched".
void reset_settings() {
    Settings* settings = settings_record();
    settings->rows = 24;
    settings->columns = 10;
    settings->position[0] = 50;
    settings->position[1] = 100;
}

// Options apply from left to right and a later one wins: "-s 7 8 -r 9" first sets 7 rows and 8
// columns, then raises the rows to 9 and leaves the columns at 8. Of several file names the last
// is kept.
TEST(CommandLine, SecondPassSetsRowsColumnsPositionAndFileName) {
    struct Case {
        std::vector<std::string> words;
        int rows, columns, x, y;
        // Null where the command line names no file; the parser must then return null as well.
        const char* file;
    };
    const Case cases[] = {
        {{"-rows", "40", "-cols", "12", "book"}, 40, 12, 50, 100, "book"},
        {{"-size", "40", "12"}, 40, 12, 50, 100, nullptr},
        {{"-s", "7", "8", "-r", "9"}, 9, 8, 50, 100, nullptr},
        {{"book", "-c", "3"}, 24, 3, 50, 100, "book"},
        {{"-rows", "abc"}, 0, 10, 50, 100, nullptr},
        {{"-rows", " +15x"}, 15, 10, 50, 100, nullptr},
        {{"-rows", "-3"}, -3, 10, 50, 100, nullptr},   // no range check
        {{"-rows", "-cols"}, 0, 10, 50, 100, nullptr},  // the argument is taken whatever it looks like
        {{"a", "b"}, 24, 10, 50, 100, "b"},
        {{"-position", "10", "20", "x.ql4"}, 24, 10, 10, 20, "x.ql4"},
        {{"-pos", "-5", "7"}, 24, 10, -5, 7, nullptr},
        {{"-p", "1", "2", "-rows", "5", "-rows", "6"}, 6, 10, 1, 2, nullptr},
        {{}, 24, 10, 50, 100, nullptr},
    };
    for (const Case& c : cases) {
        // Without this, an option of the previous case would show up as an unexpected value in
        // this one.
        reset_settings();
        Words words(c.words);
        // The result points into words, so it may be used only while words is alive, that is
        // within this pass of the loop.
        char* file = parse_command_line(words.argc(), words.argv.data());
        std::string what = ::testing::PrintToString(c.words);
        const Settings* settings = settings_record();
        EXPECT_EQ(settings->rows, c.rows) << what;
        EXPECT_EQ(settings->columns, c.columns) << what;
        EXPECT_EQ(settings->position[0], c.x) << what;
        EXPECT_EQ(settings->position[1], c.y) << what;
        if (c.file) {
            ASSERT_NE(file, nullptr) << what;
            EXPECT_STREQ(file, c.file) << what;
            // The file name is the word itself, not a copy.
            char* word = nullptr;
            // Starts at 1 to pass over the program name.
            for (int i = 1; i < words.argc(); ++i)
                if (strcmp(words.argv[i], c.file) == 0) word = words.argv[i];
            EXPECT_EQ(file, word) << what;
        } else {
            EXPECT_EQ(file, nullptr) << what;
        }
    }
    reset_settings();
}

TEST(CommandLineDeathTest, RefusalsExitWithStatusOne) {
    // In this style the child starts the test binary anew and runs up to the tested statement,
    // instead of carrying on from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A regular expression, hence the escaped brackets. The anchors at both ends make the message
    // the whole of the error output, so an extra line fails the case too.
    const char* usage = "^usage: qellprog \\[<options>\\] \\[<filename>\\]\n$";
    struct Case {
        std::vector<std::string> words;
        std::string stderr_pattern;
    };
    const Case cases[] = {
        {{"-x"}, "^unknown option: `-x'\n$"},
        {{"book", "-ROWS", "4"}, "^unknown option: `-ROWS'\n$"},
        {{"-rowsx", "4"}, "^unknown option: `-rowsx'\n$"},
        {{"-sheet"}, "^unknown option: `-sheet'\n$"},  // left by the pre-parse without its number
        {{"-h"}, "^unknown option: `-h'\n$"},          // the pre-parse's, never the second pass's
        {{"book", "-rows"}, usage},
        {{"-cols"}, usage},
        {{"-size", "40"}, usage},
        {{"-position", "10"}, usage},
        {{"-p"}, usage},
    };
    for (const Case& c : cases) {
        Words words(c.words);
        // The parser ends the process on a refusal, so it runs in a child and the test program
        // itself survives.
        EXPECT_EXIT(parse_command_line(words.argc(), words.argv.data()), ::testing::ExitedWithCode(1),
                    c.stderr_pattern)
            << ::testing::PrintToString(c.words);
    }
}

TEST(CommandLine, UnusedTitleAndMenuHandlers) {
    static bool title_set = false;  // the title lives for the process (repeated runs)
    if (!title_set) {
        EXPECT_STREQ(title_text(), "Qell V4.0.6");
    }
    title_set = true;
    std::string long_title(100, 't');
    long_title[0] = 'T';
    Words words({"-title", long_title});
    // The handlers get the option word first, so the program name is stepped over. The count of 2
    // covers the option and its text.
    EXPECT_EQ(set_title_option(2, words.argv.data() + 1), 1);
    // A title is cut to 79 characters: of the 100 given, the 'T' and the first 78 of the 't'
    // remain.
    EXPECT_EQ(std::string(title_text()), long_title.substr(0, 79));

    // Set first, so that the 0 found afterwards must come from the handler.
    settings_record()->menuActive = 1;
    EXPECT_EQ(set_no_menu_option(1, words.argv.data() + 1), 0);
    EXPECT_EQ(settings_record()->menuActive, 0);
    settings_record()->menuActive = 1;
}

// ---------------------------------------------------------------------------
// The real program

TEST(ProgramCommandLine, HelpListsEveryOptionInOneColumn) {
    ProgramRun run = start_program({"-h"}, false);
    ASSERT_TRUE(wait_for_exit(&run, 60));
    // Asking for help ends with status 1, just like a refusal, but the text goes to standard
    // output and standard error stays empty.
    EXPECT_EQ(run.status, 1);
    // The widest usage text, "-position <x> <y>", sets the column: 17 characters.
    const char* rows[][2] = {
        {"-cols <c>", "display <c> columns"},
        {"-c <c>", "\n"},
        {"-rows <r>", "display <r> rows"},
        {"-r <r>", "\n"},
        {"-size <r> <c>", "display <r> rows by <c> columns"},
        {"-s <r> <c>", "\n"},
        {"-sheet <sheet>", "select sheet number to load\n"},
        {"-position <x> <y>", "display window at position (<x>,<y>)"},
        {"-pos <x> <y>", ""},
        {"-p <x> <y>", "\n"},
        {"-nolocale", "do not set the locale from the LANG variable\n"},
        {"-class <txt>", "set the class name of this instance\n"},
        {"-verbose", "show diagnostic messages at startup\n"},
        {"-version", "show version number"},
        {"-v", "\n"},
        {"-help", "show this help"},
        {"-h", "\n"},
    };
    std::string expected = std::string("usage: ") + QELL_PROGRAM + " [<options>] [<filename>]\n";
    expected += "\n <filename>           name of spreadsheet file to load\n\noptions:\n\n";
    // A description of "\n" leaves an empty line after the group, an empty one lets the next
    // spelling follow directly. For "-c <c>", 6 characters long, 11 blanks fill the column and 4
    // more separate it. A usage text longer than 17 would make the unsigned difference wrap, so
    // the width must grow with it.
    for (const auto& row : rows) {
        std::string usage = row[0];
        expected += " " + usage + std::string(17 - usage.size(), ' ') + "    " + row[1] + "\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    finish_program(&run);
}

class ProgramWithDisplay : public ProgramOnDisplay {
  protected:
    ProgramWithDisplay() : ProgramOnDisplay("qellopts") {}
};

TEST_F(ProgramWithDisplay, OptionsAndFileNameReachTheMainWindow) {
    // The file named last is opened: the window takes its name.
    char pattern[] = "/tmp/qell-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Read only after mkdtemp, which replaces the X characters of the pattern in place.
    const std::string dir = pattern;
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a program starts.
    for (const char* name : {"book.ql4", "a.ql4", "b.ql4"}) std::ofstream(dir + "/" + name) << "0::QLV4.0\n";
    struct Case {
        std::vector<std::string> words;
        std::string title;
        int x, y;
    };
    const Case cases[] = {
        {{"-rows", "40", "-cols", "12", "-position", "10", "20", dir + "/book.ql4"}, dir + "/book.ql4", 10, 20},
        {{"-size", "40", "12", "-pos", "30", "40", dir + "/a.ql4", dir + "/b.ql4"}, dir + "/b.ql4", 30, 40},
    };
    for (const Case& c : cases) {
        Window window = launch(c.words);
        ASSERT_NE(window, 0u) << "no main window; stderr: " << program_.err;
        // The title is set once the shell is realized: wait for it.
        EXPECT_EQ(window_title(display_, window, c.title), c.title);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
        // X reports the position relative to the parent window. It equals the option's values as
        // long as no window manager puts the window into a frame of its own.
        EXPECT_EQ(attributes.x, c.x);
        EXPECT_EQ(attributes.y, c.y);
        send_close_request(display_, window);
        // The program must be gone before the next case launches into the same program_. Closing
        // the main window ends it with status 1 as well.
        ASSERT_TRUE(wait_for_exit(&program_, 60));
        EXPECT_EQ(program_.status, 1);
    }
    const std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(ProgramWithDisplay, BadOptionsEndTheProgramBeforeAnyWindow) {
    std::string usage = std::string("usage: ") + QELL_PROGRAM + " [<options>] [<filename>]\n";
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case cases[] = {
        {{"book", "-x"}, "unknown option: `-x'\n"},
        {{"-sheet"}, "unknown option: `-sheet'\n"},
        {{"-versions"}, "unknown option: `-versions'\n"},
        {{"book", "-rows"}, usage},
        {{"-size", "40"}, usage},
        {{"-position", "10"}, usage},
    };
    for (const Case& c : cases) {
        // A window would show; the program must end by itself instead.
        ASSERT_EQ(launch(c.words), 0u) << ::testing::PrintToString(c.words);
        // A status of 0 or more is taken as an exit already recorded; otherwise the test waits for
        // it, so that the status and output below are final.
        ASSERT_TRUE(program_.status >= 0 || wait_for_exit(&program_, 60));
        std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(program_.status, 1) << what;
        // Nothing else: no file was read, no window reported anything.
        EXPECT_EQ(program_.err, c.err) << what;
        EXPECT_EQ(program_.out, "") << what;
    }
}

}  // namespace
