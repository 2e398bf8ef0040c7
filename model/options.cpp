/*
 * Turns the words of the command line into settings and a file name, and prints the usage, help
 * and version texts. One table drives both the matching and the help listing. parse_command_line
 * walks the words, hands each second-pass option to its handler, which writes into the shared
 * settings record, and gives the rest to take_file_argument. Handlers report how many extra words
 * they used so that the walk can skip them. Errors, help and version end the process instead of
 * returning.
 */
#include "model/options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/settings.h"

// Matching is by exact word, so the row order matters only for the help listing. A description
// ending in a newline leaves a blank line after its row, which closes a group of long and short
// forms.
const CommandLineOption command_line_options[COMMAND_LINE_OPTION_COUNT] = {
    {"-cols", set_columns_option, 1, "-cols <c>", "display <c> columns"},
    {"-c", set_columns_option, 1, "-c <c>", "\n"},
    {"-rows", set_rows_option, 1, "-rows <r>", "display <r> rows"},
    {"-r", set_rows_option, 1, "-r <r>", "\n"},
    {"-size", set_size_option, 1, "-size <r> <c>", "display <r> rows by <c> columns"},
    {"-s", set_size_option, 1, "-s <r> <c>", "\n"},
    {"-sheet", nullptr, 0, "-sheet <sheet>", "select sheet number to load\n"},
    {"-position", set_position_option, 1, "-position <x> <y>", "display window at position (<x>,<y>)"},
    {"-pos", set_position_option, 1, "-pos <x> <y>", ""},
    {"-p", set_position_option, 1, "-p <x> <y>", "\n"},
    {"-nolocale", nullptr, 0, "-nolocale", "do not set the locale from the LANG variable\n"},
    {"-class", nullptr, 0, "-class <txt>", "set the class name of this instance\n"},
    {"-verbose", nullptr, 0, "-verbose", "show diagnostic messages at startup\n"},
    {"-version", print_version, 0, "-version", "show version number"},
    {"-v", print_version, 0, "-v", "\n"},
    {"-help", print_usage, 0, "-help", "show this help"},
    {"-h", print_usage, 0, "-h", "\n"},
};

namespace {

constexpr int TITLE_SIZE = 80;

char* g_file_name = nullptr;
// Points into argv without a copy, so those strings must stay alive.
const char* g_command_name = nullptr;  // the first word of the command line
char g_title[TITLE_SIZE];

// Falls back to the name from set_program_name, since help can be asked for before
// parse_command_line has run.
const char* usage_program_name() {
    if (g_command_name) return g_command_name;
    const char* name = program_name();
    return name ? name : "qellite";
}

// A word read as a decimal number the way strtol reads it: leading blanks
// and a sign are taken, reading stops at the first non-digit, no digits give
// 0. Values beyond the range of int stop at its limits.
int decimal_value(const char* word) {
    long value = strtol(word, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

char* parse_command_line(int argc, char** argv) {
    g_file_name = nullptr;
    if (argc > 0 && argv[0]) g_command_name = argv[0];
    for (int i = 1; i < argc; ++i) {
        const CommandLineOption* match = nullptr;
        for (const CommandLineOption& row : command_line_options) {
            // A pass 0 option still among the words matches nothing here and is refused as
            // unknown.
            if (row.pass == 1 && strcmp(argv[i], row.option) == 0) {
                match = &row;
                break;
            }
        }
        // The loop's own step passes the option and the handler's result passes its arguments: for
        // "-size 20 10" at i = 1 the result 2 makes i 3, then 4. Arguments are never matched as
        // options, so "-position -5 10" works.
        if (match) i += match->handler(argc - i, argv + i);
        else take_file_argument(argv[i]);
    }
    return g_file_name;
}

void take_file_argument(char* word) {
    if (word[0] == '-') {
        fprintf(stderr, "unknown option: `%s'\n", word);
        exit(1);
    }
    // A later plain word replaces an earlier one. The pointer is kept, not a copy.
    g_file_name = word;
}

int set_rows_option(int count, char** words) {
    // The count includes the option itself, so one argument needs 2. exit_with_usage does not
    // return, which keeps words[1] within the array.
    if (count < 2) exit_with_usage();
    settings_record()->rows = decimal_value(words[1]);
    return 1;
}

int set_columns_option(int count, char** words) {
    if (count < 2) exit_with_usage();
    settings_record()->columns = decimal_value(words[1]);
    return 1;
}

int set_size_option(int count, char** words) {
    if (count < 3) exit_with_usage();
    Settings* settings = settings_record();
    // Overwrites what an earlier -rows or -columns stored; the last option given wins.
    settings->rows = decimal_value(words[1]);
    settings->columns = decimal_value(words[2]);
    return 2;
}

int set_position_option(int count, char** words) {
    if (count < 3) exit_with_usage();
    Settings* settings = settings_record();
    settings->position[0] = decimal_value(words[1]);
    settings->position[1] = decimal_value(words[2]);
    return 2;
}

void exit_with_usage() {
    fprintf(stderr, "usage: %s [<options>] [<filename>]\n", usage_program_name());
    exit(1);
}

int print_usage(int, char**) {
    int width = 0;
    for (const CommandLineOption& row : command_line_options) {
        // The longest usage text, "-position <x> <y>", makes the column 17 wide.
        int length = static_cast<int>(strlen(row.usage));
        if (length > width) width = length;
    }
    printf("usage: %s [<options>] [<filename>]\n", usage_program_name());
    // A negative width makes printf pad on the right, so the descriptions line up.
    printf("\n %*s    %s\n", -width, "<filename>", "name of spreadsheet file to load");
    printf("\noptions:\n\n");
    for (const CommandLineOption& row : command_line_options)
        printf(" %*s    %s\n", -width, row.usage, row.description);
    fflush(stdout);
    exit(1);
}

int print_version(int, char**) {
    printf(" Version %s\n", QELL_VERSION);
    fflush(stdout);
    exit(1);
}

int set_no_menu_option(int, char**) {
    settings_record()->menuActive = 0;
    // No argument words are used, so the walk would go on with the next word.
    return 0;
}

int set_title_option(int count, char** words) {
    if (count < 2) exit_with_usage();
    snprintf(g_title, sizeof g_title, "%s", words[1]);
    return 1;
}

const char* title_text() {
    // The default is written into the buffer on first use; a title set to an empty text also gives
    // the default.
    if (!g_title[0]) snprintf(g_title, sizeof g_title, "Qell V%s", QELL_VERSION);
    return g_title;
}

namespace {

int g_locale_disabled = 0;
const char* g_program_name = nullptr;

}  // namespace

int locale_disabled() { return g_locale_disabled; }
void set_locale_disabled(int flag) { g_locale_disabled = flag; }
const char* program_name() { return g_program_name; }
void set_program_name(const char* name) { g_program_name = name; }
