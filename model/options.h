// The command line: the program's own options, usage, help and version texts.
//
// One table describes every option. The entry's pre-parse handles the rows
// that must act before the toolkit starts (pass 0); after the toolkit has
// taken its own options and the settings have been read, parse_command_line
// handles the rest (pass 1), which override settings, and returns the file
// name.
#pragma once
#include <cstdint>

constexpr char QELL_EDITION[] = "QellLite";
constexpr char QELL_VERSION[] = "4.0.6";

// An option handler gets the number of words from the option to the end of
// the command line and those words (the option first); it returns how many
// words after the option it used.
using OptionHandler = int (*)(int count, char** words);

struct CommandLineOption {
    const char* option;        // the exact word
    OptionHandler handler;     // null: the pre-parse handles the row itself
    int16_t pass;              // 1: parse_command_line handles the row; 0: the pre-parse does
    const char* usage;         // the option with its argument placeholders
    const char* description;   // help line; the short forms have a single newline
};

constexpr int COMMAND_LINE_OPTION_COUNT = 17;
extern const CommandLineOption command_line_options[COMMAND_LINE_OPTION_COUNT];

// The second pass over the words the toolkit left; returns the file name
// given on the command line (the last plain word), or null.
char* parse_command_line(int argc, char** argv);

// Handlers of the second pass; they write the Settings fields rows, columns
// and position.
int set_columns_option(int count, char** words);
int set_rows_option(int count, char** words);
int set_size_option(int count, char** words);
int set_position_option(int count, char** words);

// Records a word as the file name; a word beginning with "-" is refused with
// "unknown option" on standard error and exit status 1.
void take_file_argument(char* word);

// The usage line on standard error, then exit status 1.
[[noreturn]] void exit_with_usage();
// The help text on standard output, then exit status 1.
[[noreturn]] int print_usage(int count, char** words);
// " Version 4.0.6" on standard output, then exit status 1.
[[noreturn]] int print_version(int count, char** words);

// Handlers no row of the table uses: switch the menus off; set the title
// text (at most 79 characters); and the title text itself, "Qell V4.0.6"
// until one is set.
int set_no_menu_option(int count, char** words);
int set_title_option(int count, char** words);
const char* title_text();

// The locale switch of the command line and the environment (-nolocale,
// QELL_NOLOCALE): 1 when the program keeps the "C" locale.
int locale_disabled();
void set_locale_disabled(int flag);
// The first word of the command line (null before the program starts).
const char* program_name();
void set_program_name(const char* name);
